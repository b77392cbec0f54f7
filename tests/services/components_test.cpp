/*
 * Drives the sound, particle, animator and camera components through short scenes and checks what
 * they report. Each test builds an engine and a scene, adds its components, starts the scene and
 * then steps frames of fixed length, so that times can be worked out by counting frames. Sound
 * goes to a recording service, which must be installed before the source plays, and its log is
 * compared with the calls made.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/services/animator.h"
#include "platform/services/audio.h"
#include "platform/services/follow_camera.h"
#include "platform/services/particles.h"

using namespace sf;

namespace {
// Sixty frames make a second, so 6 frames are 0.1 s.
constexpr float kDt = 1.f / 60.f;
}

TEST(AudioSource, OneShotsOverlapAndTheMainClipRestarts) {
  Engine engine;
  auto out = std::make_shared<RecordingAudio>();
  out->setClipLength("pick", 0.5f);
  out->setClipLength("cash", 0.3f);
  engine.setService<Audio>(out);
  Scene& s = engine.beginScene("t");
  auto* src = s.create("sfx")->add<AudioSource>();
  engine.startScene();

  src->playOneShot("pick");
  engine.frames(6, kDt);  // 0.1 s
  src->playOneShot("pick");
  EXPECT_EQ(src->voices().size(), 2u) << "the second pick does not cut the first";
  // By now 33 frames or 0.55 s have passed: the first pick is over and the second has 0.05 s left.
  engine.frames(27, kDt);  // the first ends at 0.5 s, the second at 0.6 s
  EXPECT_EQ(src->voices().size(), 1u);
  engine.frames(12, kDt);
  EXPECT_FALSE(src->isPlaying());

  src->clip = "cash";
  src->loop = true;
  src->play();
  src->play();  // restart, not a second voice
  EXPECT_EQ(src->voices().size(), 1u);
  engine.frames(120, kDt);
  EXPECT_TRUE(src->isPlaying()) << "a looping clip plays until stopped";
  src->stop();
  EXPECT_FALSE(src->isPlaying());

  src->play();
  src->object().setActive(false);
  EXPECT_FALSE(src->isPlaying()) << "deactivation stops the sound";
  // The log has two picks and three starts of "cash": play, its restart, and play after stop. The
  // two stops are the explicit one and the deactivation; neither a clip that runs out nor a
  // restart is logged as a stop.
  EXPECT_EQ(out->count("start", "pick"), 2);
  EXPECT_EQ(out->count("start", "cash"), 3);
  EXPECT_EQ(out->count("stop"), 2);

  out->setMasterVolume(1.7f);
  // The master volume is clamped to 1.
  EXPECT_EQ(out->masterVolume(), 1.f);
  out->setMasterVolume(0.4f);
  src->volume = 0.5f;
  // The source's 0.5 times the master's 0.4 gives 0.2.
  EXPECT_FLOAT_EQ(src->effectiveVolume(), 0.2f);
  src->mute = true;
  EXPECT_EQ(src->effectiveVolume(), 0.f);
}

TEST(ParticleEffect, RestartsOnActivationAndEndsAfterItsDuration) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* o = s.create("fx");
  auto* fx = o->add<ParticleEffect>();
  fx->duration = 0.5f;
  engine.startScene();
  // Starting the scene sets the effect going; nobody called play.
  EXPECT_TRUE(fx->isPlaying());
  engine.runFor(0.6, kDt);
  EXPECT_FALSE(fx->isPlaying());
  o->setActive(false);
  o->setActive(true);
  EXPECT_TRUE(fx->isPlaying());
  // The scene start and the reactivation count as one play each.
  EXPECT_EQ(fx->playCount(), 2);
  fx->stop();
  EXPECT_FALSE(fx->isPlaying());
  // The explicit stop alone is counted. Running out is not a stop, and the effect had already
  // ended when its object was deactivated.
  EXPECT_EQ(fx->stopCount(), 1);
}

TEST(Animator, RecordsWhatWasSet) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  auto* anim = s.create("c")->add<Animator>();
  engine.startScene();
  anim->setBool("pick", true);
  anim->setTrigger("collect");
  anim->setTrigger("collect");
  anim->setFloat("speed", 2.5f);
  anim->setAvatar("femaleAvatar");
  EXPECT_TRUE(anim->getBool("pick"));
  // A flag that was never set reads as false.
  EXPECT_FALSE(anim->getBool("sitting"));
  // The count goes up with each set, even if the trigger is still waiting. Consuming it clears the
  // waiting state.
  EXPECT_EQ(anim->triggerCount("collect"), 2);
  EXPECT_TRUE(anim->consumeTrigger("collect"));
  EXPECT_FALSE(anim->isTriggerSet("collect"));
  EXPECT_EQ(anim->getFloat("speed"), 2.5f);
  EXPECT_EQ(anim->avatar, "femaleAvatar");
  // One entry for each of the five calls above, the repeated trigger and the avatar included.
  ASSERT_EQ(anim->history().size(), 5u);
  EXPECT_EQ(anim->history()[0].kind, Animator::Change::Kind::flag);
  // History values are numbers, so a flag is kept as 1 or 0.
  EXPECT_EQ(anim->lastChange("pick")->value, 1.f);
  // Setting what a parameter already holds is no change.
  anim->setBool("pick", true);
  anim->setFloat("speed", 2.5f);
  EXPECT_EQ(anim->history().size(), 5u);
  anim->setBool("pick", false);
  EXPECT_EQ(anim->history().size(), 6u);
  EXPECT_EQ(anim->lastChange("pick")->value, 0.f);

  // Damped: most of the way after the damp time, never past the goal.
  for (int i = 0; i < 6; ++i) anim->setFloat("Forward", 1.f, 0.1f, kDt);
  // Six frames add up to 0.1 s, the damp time itself.
  const float f = anim->getFloat("Forward");
  EXPECT_GT(f, 0.5f);
  EXPECT_LT(f, 1.f);

  // Each value differs from the one before, so each is recorded. With room for H entries and
  // values 0 to 3H-1, the last H stay: 2H up to 3H-1.
  for (size_t i = 0; i < 3 * Animator::kHistory; ++i) anim->setFloat("speed", float(i));
  ASSERT_EQ(anim->history().size(), Animator::kHistory);
  EXPECT_EQ(anim->history()[0].value, float(2 * Animator::kHistory));  // the oldest kept
  EXPECT_EQ(anim->history()[Animator::kHistory - 1].value, float(3 * Animator::kHistory - 1));
  EXPECT_EQ(anim->lastChange("speed")->value, float(3 * Animator::kHistory - 1));
  EXPECT_EQ(anim->lastChange("pick"), nullptr);  // gone with the oldest
}

TEST(FollowCamera, SitsBehindItsTargetAndTheHighestPriorityGivesTheView) {
  Engine engine;
  Scene& s = engine.beginScene("t");
  SceneObject* target = s.create("player");
  auto* cam = s.create("vcam")->add<FollowCamera>();
  cam->setTargets(target);
  cam->offset = {0.f, 3.f, -5.f};
  auto* other = s.create("vcam2")->add<FollowCamera>();
  other->priority = 5;
  engine.startScene();

  target->setPosition({10.f, 0.f, 0.f});
  target->setEuler({0.f, 90.f, 0.f});  // facing +x
  engine.frame(kDt);
  const Vec3 p = cam->object().position();
  // The offset turns with the target. Facing +x, five units behind means x = 10 - 5 = 5, with the
  // height of 3 unchanged.
  EXPECT_NEAR(p.x, 5.f, 1e-4f);
  EXPECT_NEAR(p.y, 3.f, 1e-4f);
  EXPECT_NEAR(p.z, 0.f, 1e-4f);
  EXPECT_GT(glm::dot(cam->object().forward(), glm::normalize(target->position() - p)), 0.999f);

  // A world offset keeps the view's angle whichever way the target turns.
  cam->worldOffset = true;
  engine.frame(kDt);
  const Vec3 w = cam->object().position();
  // Now the offset is added without turning: x stays 10 and z becomes 0 - 5 = -5.
  EXPECT_NEAR(w.x, 10.f, 1e-4f);
  EXPECT_NEAR(w.z, -5.f, 1e-4f);

  EXPECT_EQ(FollowCamera::live(engine), cam);
  cam->object().setActive(false);
  // An inactive camera drops out of the choice, and the view passes to the one with the next
  // priority.
  EXPECT_EQ(FollowCamera::live(engine), other);
}
