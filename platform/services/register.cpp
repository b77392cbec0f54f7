/*
 * Fills a registry with the members of the service components, so they can be reached by text
 * name. Each component gets one chain of calls, in which a string is paired with a pointer to a
 * data member or, for an operation, to a method. The two are independent: renaming a member in C++
 * leaves its registered name as it was, while editing the string changes the name it is found
 * under.
 */
#include "platform/services/register.h"

#include "platform/data/registry.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/services/character_motor.h"
#include "platform/services/follow_camera.h"
#include "platform/services/nav_agent.h"
#include "platform/services/particles.h"

namespace sf {

void registerServiceTypes(Registry& reg) {
  reg.type<AudioSource>()
      .field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("mute", &AudioSource::mute)
      .field("loop", &AudioSource::loop)
      .field("playOnActivation", &AudioSource::playOnActivation)
      .op("play", &AudioSource::play)
      .op("playOneShot", &AudioSource::playOneShot)
      .op("stop", &AudioSource::stop);
  // These are the same fields and operations that ParticleEffect::describe lists. The lists are
  // separate, so a member added to one does not appear in the other.
  reg.type<ParticleEffect>()
      .field("playOnActivation", &ParticleEffect::playOnActivation)
      .field("loop", &ParticleEffect::loop)
      .field("duration", &ParticleEffect::duration)
      .op("play", &ParticleEffect::play)
      .op("stop", &ParticleEffect::stop);
  reg.type<Animator>()
      .field("controller", &Animator::controller)
      .field("avatar", &Animator::avatar);
  reg.type<FollowCamera>()
      .field("follow", &FollowCamera::follow)
      .field("lookAt", &FollowCamera::lookAt)
      .field("priority", &FollowCamera::priority)
      .field("offset", &FollowCamera::offset)
      .field("damping", &FollowCamera::damping)
      .field("worldOffset", &FollowCamera::worldOffset)
      .field("lookOffset", &FollowCamera::lookOffset);
  reg.type<CameraBrain>()
      .field("blendTime", &CameraBrain::blendTime)
      .field("fieldOfView", &CameraBrain::fieldOfView)
      .field("minHorizontalFieldOfView", &CameraBrain::minHorizontalFieldOfView)
      .field("keepVerticals", &CameraBrain::keepVerticals);
  reg.type<CharacterMotor>()
      .field("speed", &CharacterMotor::speed)
      .field("speedIncrease", &CharacterMotor::speedIncrease)
      .field("turnSpeed", &CharacterMotor::turnSpeed)
      .field("radius", &CharacterMotor::radius)
      .field("floorHeight", &CharacterMotor::floorHeight)
      .field("readInput", &CharacterMotor::readInput);
  // setDestination and warp are not registered here, so by these names an agent is steered through
  // its target. The stop operation also forgets that target.
  reg.type<NavAgent>()
      .field("target", &NavAgent::target)
      .field("maxSpeed", &NavAgent::maxSpeed)
      .field("acceleration", &NavAgent::acceleration)
      .field("angularSpeed", &NavAgent::angularSpeed)
      .field("stoppingDistance", &NavAgent::stoppingDistance)
      .field("updateRotation", &NavAgent::updateRotation)
      .op("stop", &NavAgent::stop);
  // agent and animator may stay null, in which case they are looked up around the component's own
  // object.
  reg.type<AgentAnimatorSpeed>()
      .field("parameter", &AgentAnimatorSpeed::parameter)
      .field("agent", &AgentAnimatorSpeed::agent)
      .field("animator", &AgentAnimatorSpeed::animator)
      .field("scale", &AgentAnimatorSpeed::scale);
}

}  // namespace sf
