/*
 * Builds the handler that walks the player to a named object by setting the input stick anew on
 * each call. It looks up target and player every time, so either may vanish midway, and returns
 * true on arrival, failure or timeout to let the script go on.
 */
#include "app/walk_verb.h"

#include <memory>

#include "carriers/player.h"
#include "carriers/steering.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/services/character_motor.h"
#include "platform/services/input.h"

namespace sf {
namespace {

constexpr float kArrived = 0.2f;  // metres from the goal on the floor
constexpr float kPressed = 0.6f;  // or this close and pressed against what stands there

SceneObject* walker(Engine& e) {
  if (Player::instance && !Player::instance->object().destroyed()) return &Player::instance->object();
  if (!e.scene()) return nullptr;
  auto tagged = e.scene()->findWithTag("Player");
  return tagged.empty() ? nullptr : tagged.front();
}

}  // namespace

InputScript::Verb walkVerb() {
  struct State {
    double started = 0;
  };
  // Copies of the handler share this start time, which the first call of each walk resets.
  auto state = std::make_shared<State>();
  InputScript::Verb v;
  v.name = "walk";
  v.minArgs = 1;
  v.maxArgs = 1;
  v.run = [state](Engine& e, const ScriptCommand& c, bool first) {
    const std::string& id = c.args.at(0);
    Input* in = e.service<Input>();
    SceneObject* target = InputScript::findObject(e, id);
    SceneObject* me = walker(e);
    SF_FAIL_IF_V(!in || !target || !me, true, "line {}: walk {}: {}", c.line, id,
                 !in ? "no input" : !target ? "no such object in the scene" : "no player character");
    if (first) state->started = e.now();
    const Steer steer = steerToward(e, *me, target->position());
    const CharacterMotor* motor = me->get<CharacterMotor>();
    const float left = steer.left;
    // An object that blocks the way may keep its centre out of reach. At 0.5 m, a blocked motor
    // whose last step was under 1 mm counts as arrived; one still moving goes on. The first call
    // is excluded because no stick has been set yet.
    if (left <= kArrived || (!first && left <= kPressed && motor && motor->blocked() && motor->lastStep() < 1e-3f)) {
      in->setStick(Vec2(0.f));
      return true;
    }
    if (e.now() - state->started > kWalkTimeout) {
      in->setStick(Vec2(0.f));
      Log::errorf("line {}: walk {}: not reached in {} s", c.line, id, kWalkTimeout);
      return true;
    }
    in->setStick(steer.stick);
    return false;
  };
  return v;
}

}  // namespace sf
