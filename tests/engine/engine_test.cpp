/*
 * Drives an Engine with made-up frame lengths and checks what its components, scenes, routines,
 * services and log did, so a test that covers minutes of game time needs no waiting. A test either
 * fills a scene by hand between beginScene and startScene, or registers a scene source and lets
 * loadScene or loadSceneAsync build and start it. Small components then append to the shared list
 * g_events, and comparing that whole list checks both which hooks ran and their order across
 * objects. The EngineTest fixture empties the list before a test body. Log settings belong to the
 * process rather than to an engine, so the log tests put back what they change.
 */
#include <gtest/gtest.h>

// Index: hooks in order; physics steps; frame time; routines and scheduled calls; pause;
// scenes (background loads, kept objects, failures, switches, closing, frame-end calls);
// observers; components by type; random numbers; the log.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/counts.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

// Shared by the probes of a test so that one list shows how the hooks of different objects
// interleave. It must be cleared after the setup steps whose events a test doesn't want to
// compare.
std::vector<std::string> g_events;

// Records every hook it gets as "name:hook".
class Probe : public Component {
  SF_COMPONENT(Probe)
 public:
  explicit Probe(std::string n) : n_(std::move(n)) {}
  // Runs inside the first activation, after "first" is recorded, so whatever it sets off appears
  // in g_events behind this object's own entry.
  std::function<void()> onStart;
  // Runs after "created" is recorded. It has to be set before the hook comes: that works for
  // objects built into a scene that has not started, while in a running scene add() itself already
  // sends created.
  std::function<void()> onCreatedHook;
  void onCreated() override {
    rec("created");
    if (onCreatedHook) onCreatedHook();
  }
  void onActivated() override { rec("activated"); }
  void onFirstActivated() override {
    rec("first");
    if (onStart) onStart();
  }
  void onFrame() override {
    ++frames;
    // Frames are counted in every case but recorded on request, so tests about activation order
    // can run frames without "frame" entries in their lists.
    if (logFrames) rec("frame");
  }
  void onPhysicsStep() override { ++steps; }
  void onDeactivated() override { rec("deactivated"); }
  void onQuit() override { rec("quit"); }
  void onDestroyed() override { rec("destroyed"); }
  int frames = 0;
  int steps = 0;
  bool logFrames = false;

 private:
  void rec(const char* h) { g_events.push_back(n_ + ":" + h); }
  std::string n_;
};

struct EngineTest : ::testing::Test {
  // Clearing here also drops whatever the previous test's engine recorded while it was being torn
  // down, since that fixture is gone before this one is set up.
  void SetUp() override { g_events.clear(); }
  Engine engine;
};

TEST_F(EngineTest, LoadRunsCreatedForAllThenActivatedThenFirstActivated) {
  Scene& s = engine.beginScene("t");
  SceneObject* a = s.create("a");
  a->add<Probe>("a");
  SceneObject* b = s.create("b");
  b->add<Probe>("b");
  // Switched off before the start, b still gets its created hook with the others but neither
  // activation hook.
  b->setActive(false);
  SceneObject* c = s.create("c", a);
  c->add<Probe>("c");
  engine.startScene();
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:created", "b:created", "c:created", "a:activated", "c:activated",
                                                "a:first", "c:first"}));
  g_events.clear();
  b->setActive(true);  // activation runs synchronously; first activation waits for the next frame
  EXPECT_EQ(g_events, (std::vector<std::string>{"b:activated"}));
  // Recording frames from here on shows that the delayed first activation comes before onFrame
  // within the same frame.
  b->get<Probe>()->logFrames = true;
  engine.frame(1.f / 60);
  EXPECT_EQ(g_events, (std::vector<std::string>{"b:activated", "b:first", "b:frame"}));
}

TEST_F(EngineTest, DeactivatingAParentDeactivatesTheSubtreeAndReactivationSkipsFirstActivation) {
  Scene& s = engine.beginScene("t");
  SceneObject* a = s.create("a");
  a->add<Probe>("a");
  SceneObject* c = s.create("c", a);
  c->add<Probe>("c");
  SceneObject* off = s.create("off", a);
  off->add<Probe>("off");
  // This child is off by its own switch, not through its parent, so switching the parent back on
  // must leave it off.
  off->setActive(false);
  engine.startScene();
  g_events.clear();
  a->setActive(false);
  // activeInHierarchy takes the ancestors into account, activeSelf is the object's own switch. c
  // keeps its switch on, which is why it comes back with a.
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_TRUE(c->activeSelf());
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:deactivated", "c:deactivated"}));
  g_events.clear();
  a->setActive(true);
  // The frame gives a pending first activation the chance to run; the list staying at two entries
  // shows that none was queued a second time.
  engine.frame(1.f / 60);
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:activated", "c:activated"}));
  EXPECT_FALSE(off->activeInHierarchy());
}

TEST_F(EngineTest, FirstActivationCascadeCompletesBeforeTheFirstFrame) {
  Scene& s = engine.beginScene("t");
  SceneObject* a = s.create("a");
  auto* pa = a->add<Probe>("a");
  pa->logFrames = true;
  SceneObject* b = s.create("b");
  auto* pb = b->add<Probe>("b");
  pb->logFrames = true;
  b->setActive(false);
  SceneObject* c = s.create("c");
  auto* pc = c->add<Probe>("c");
  pc->logFrames = true;
  c->setActive(false);
  // Two links of a chain: a's first activation switches b on, and b's switches c on. Both
  // follow-ups are worked off inside startScene, so no object enters the first frame without
  // having had its first activation.
  pa->onStart = [&] { b->setActive(true); };
  pb->onStart = [&] { c->setActive(true); };
  engine.startScene();
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:created", "b:created", "c:created", "a:activated", "a:first",
                                                "b:activated", "b:first", "c:activated", "c:first"}));
  g_events.clear();
  engine.frame(1.f / 60);
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:frame", "b:frame", "c:frame"}));
}

TEST_F(EngineTest, ComponentsAddedAtRunTimeGetTheirHooksAtOnce) {
  engine.beginScene("t");
  engine.startScene();
  SceneObject* o = engine.create("late");
  o->add<Probe>("late");
  EXPECT_EQ(g_events, (std::vector<std::string>{"late:created", "late:activated"}));
  engine.frame(1.f / 60);
  // Checking the last entry is enough here because logFrames is off: the onFrame call that follows
  // in the same frame leaves no entry.
  EXPECT_EQ(g_events.back(), "late:first");
}

// Each overrides only the per-frame hooks it names; the base's others leave the walks.
class FrameOnly : public Component {
  SF_COMPONENT(FrameOnly)
 public:
  explicit FrameOnly(std::string n) : n_(std::move(n)) {}
  // Runs from within the frame walk, after this component's own entry, so a test can change the
  // set of components while the engine is going through it.
  std::function<void()> during;
  void onFrame() override {
    g_events.push_back(n_ + ":frame");
    if (during) during();
  }

 private:
  std::string n_;
};

class LateOnly : public Component {
  SF_COMPONENT(LateOnly)
 public:
  explicit LateOnly(std::string n) : n_(std::move(n)) {}
  void onLateFrame() override { g_events.push_back(n_ + ":late"); }

 private:
  std::string n_;
};

class FrameAndLate : public Component {
  SF_COMPONENT(FrameAndLate)
 public:
  explicit FrameAndLate(std::string n) : n_(std::move(n)) {}
  void onFrame() override { g_events.push_back(n_ + ":frame"); }
  void onLateFrame() override { g_events.push_back(n_ + ":late"); }

 private:
  std::string n_;
};

TEST_F(EngineTest, FrameHooksRunInTheOrderTheirBehavioursCameToLifeAgain) {
  Scene& s = engine.beginScene("t");
  auto* a = s.create("a")->add<FrameAndLate>("a");
  s.create("b")->add<LateOnly>("b");
  auto* c = s.create("c")->add<FrameOnly>("c");
  auto* d = s.create("d")->add<FrameAndLate>("d");
  engine.startScene();
  g_events.clear();
  engine.frame(1.f / 60);
  // The frame hooks run for the whole scene before the first late hook. b is missing from the
  // first half and c from the second because they don't override those hooks.
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:frame", "c:frame", "d:frame", "a:late", "b:late", "d:late"}));
  // Switched off and on again, a behaviour comes last; one switched on again during the frame
  // walk gets its hooks later in the same frame.
  a->setEnabled(false);
  a->setEnabled(true);
  c->during = [&] {
    c->during = nullptr;
    d->setEnabled(false);
    d->setEnabled(true);
  };
  // Toggling a has left the order c, d, a. In the first pass c toggles d in mid-walk, which moves
  // d behind a, giving c, a, d and for the late hooks b, a, d. The second pass has no toggle and
  // shows that the new order stays.
  for (int frame = 0; frame < 2; ++frame) {
    g_events.clear();
    engine.frame(1.f / 60);
    EXPECT_EQ(g_events, (std::vector<std::string>{"c:frame", "a:frame", "d:frame", "b:late", "a:late", "d:late"}));
  }
}

TEST_F(EngineTest, DestroyAndQuitHooks) {
  Scene& s = engine.beginScene("t");
  SceneObject* a = s.create("a");
  a->add<Probe>("a");
  SceneObject* b = s.create("b");
  b->add<Probe>("b");
  engine.startScene();
  g_events.clear();
  engine.destroy(a);
  // Both hooks have run by the time destroy returns, deactivation before destruction.
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:deactivated", "a:destroyed"}));
  g_events.clear();
  engine.quit();
  EXPECT_TRUE(engine.quitRequested());
  // a was destroyed before and hears nothing of the quit. b gets onQuit without being deactivated
  // or destroyed by this call.
  EXPECT_EQ(g_events, (std::vector<std::string>{"b:quit"}));
}

// One run of the physics clock: this many frames of 1/fps seconds at the given speed must give
// expectedSteps fixed steps.
struct StepCase {
  float fps;
  float speed;
  int frames;
  int expectedSteps;
};

class PhysicsSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(PhysicsSteps, StepsFollowScaledTime) {
  const StepCase p = GetParam();
  Engine engine;
  Scene& s = engine.beginScene("t");
  auto* probe = s.create("p")->add<Probe>("p");
  engine.startScene();
  engine.setSpeed(p.speed);
  engine.frames(p.frames, 1.f / p.fps);
  EXPECT_EQ(probe->steps, p.expectedSteps);
  // The engine's own counter has to agree with the number of hook calls the probe received.
  EXPECT_EQ(int(engine.time().physicsSteps), p.expectedSteps);
}

// The first row fixes the step length: 50 steps in 1 s is one per 0.02 s of game time. At speed
// 0.5 the same 60 frames make 0.5 s, hence 25 steps, and at speed 0 no time gathers, so there are
// none.
INSTANTIATE_TEST_SUITE_P(Rates, PhysicsSteps,
                         ::testing::Values(StepCase{60, 1, 60, 50},   // 1 s at 60 fps
                                           StepCase{30, 1, 30, 50},   // 1 s at 30 fps
                                           StepCase{60, 2, 60, 100},  // double speed
                                           StepCase{60, 0.5f, 60, 25},
                                           StepCase{60, 0, 60, 0},
                                           StepCase{1, 1, 3, 48}));  // 1 s frames are capped at 0.333 s

TEST_F(EngineTest, FrameTimeIsScaledAndCapped) {
  engine.beginScene("t");
  engine.startScene();
  engine.setSpeed(3);
  engine.frame(0.05f);
  EXPECT_FLOAT_EQ(engine.deltaTime(), 0.15f);
  // The cap applies after scaling: 0.5 s at speed 3 would be 1.5 s and is cut to 0.333 s. Capping
  // first would give 0.999 s. The unscaled delta keeps the full 0.5 s.
  engine.frame(0.5f);
  EXPECT_FLOAT_EQ(engine.deltaTime(), 0.333f);
  EXPECT_FLOAT_EQ(engine.time().unscaledDelta, 0.5f);
}

// ---------------------------------------------------------------- routines and scheduled calls

class Timed : public Component {
  SF_COMPONENT(Timed)
 public:
  std::vector<std::string> log;
  // Goes through the three kinds of wait in turn. Times are logged in 60ths of a second, with 0.5
  // added so the cast rounds to the nearest: 1.0 s gives int(60.5), which is 60.
  Routine counter() {
    log.push_back("begin");
    co_await waitSeconds(1.0);
    log.push_back("after 1s @" + std::to_string(int(engine().now() * 60 + 0.5)));
    co_await nextFrame();
    log.push_back("next frame @" + std::to_string(int(engine().now() * 60 + 0.5)));
    // Reads the member through this, so the test can release the routine from outside by setting
    // flag.
    co_await waitUntil([this] { return flag; });
    log.push_back("flag");
  }
  bool flag = false;
};

TEST_F(EngineTest, RoutineWaitsSecondsFramesAndConditions) {
  Scene& s = engine.beginScene("t");
  auto* t = s.create("t")->add<Timed>();
  engine.startScene();
  t->startRoutine(t->counter());
  EXPECT_EQ(t->log, (std::vector<std::string>{"begin"}));  // runs at once up to its first wait
  // 59 frames make 59/60 s, just short of the 1 s wait. The 60th frame completes it and the 61st
  // ends the one-frame wait.
  engine.frames(59);
  EXPECT_EQ(t->log.size(), 1u);
  engine.frame(1.f / 60);
  engine.frame(1.f / 60);
  EXPECT_EQ(t->log, (std::vector<std::string>{"begin", "after 1s @60", "next frame @61"}));
  // With flag still false the routine stays parked through these frames and goes on counting as
  // running. Once it has run to its end, the count drops to 0.
  engine.frames(5);
  EXPECT_EQ(t->runningRoutines(), 1);
  t->flag = true;
  engine.frame(1.f / 60);
  EXPECT_EQ(t->log.back(), "flag");
  EXPECT_EQ(t->runningRoutines(), 0);
}

TEST_F(EngineTest, RoutineStoppedByDeactivationIsNeverResumed) {
  Scene& s = engine.beginScene("t");
  SceneObject* parent = s.create("parent");
  auto* t = s.create("t", parent)->add<Timed>();
  engine.startScene();
  t->startRoutine(t->counter());
  // Half a second in, the routine stands in the middle of its 1 s wait. Switching off the parent
  // is enough to drop it, and the count is 0 at once, without another frame.
  engine.frames(30);
  parent->setActive(false);
  EXPECT_EQ(t->runningRoutines(), 0);
  parent->setActive(true);
  // Two seconds, well past the rest of the wait, so a routine that had outlived the deactivation
  // would have logged its second entry.
  engine.frames(120);
  EXPECT_EQ(t->log, (std::vector<std::string>{"begin"}));
}

class SelfStopper : public Component {
  SF_COMPONENT(SelfStopper)
 public:
  // Tells how far the routine got: 1 means it ran on after stopping itself and was dropped at the
  // following co_await, 2 would mean it was resumed.
  int after = 0;
  Routine run() {
    co_await nextFrame();
    object().setActive(false);  // stops this very routine
    // Still runs, because a coroutine gives up control only at a wait. Touching the member is fine
    // here since the object is switched off, not destroyed.
    ++after;
    co_await nextFrame();
    ++after;
  }
};

TEST_F(EngineTest, RoutineThatDeactivatesItsObjectEndsAtItsNextWait) {
  Scene& s = engine.beginScene("t");
  auto* st = s.create("s")->add<SelfStopper>();
  engine.startScene();
  st->startRoutine(st->run());
  engine.frames(10);
  EXPECT_EQ(st->after, 1);
  // The count over the whole engine shows that the stopped routine was let go and not merely left
  // asleep.
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(EngineTest, ScheduledCallSurvivesDeactivationAndCanBeCancelled) {
  Scene& s = engine.beginScene("t");
  SceneObject* o = s.create("o");
  auto* p = o->add<Probe>("o");
  engine.startScene();
  int ran = 0;
  // The name is the handle by which isScheduled and cancelScheduled find the call later. Adding
  // 100 in the other call makes a failed cancel stand out from a repeated first call.
  p->schedule("ObjectReOnner", 4.0, [&] { ++ran; });
  p->schedule("Other", 1.0, [&] { ran += 100; });
  EXPECT_TRUE(p->isScheduled("ObjectReOnner"));
  o->setActive(false);
  // Cancelling works while the object is switched off, as does the countdown itself. This is where
  // scheduled calls differ from routines, which end with a deactivation.
  p->cancelScheduled("Other");
  engine.runFor(3.9);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(p->isScheduled("ObjectReOnner"));
  // Brings the total to 4.1 s, past the 4 s delay that 3.9 s had not reached. The further 10 s
  // show that the call runs once and doesn't repeat.
  engine.runFor(0.2);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(p->isScheduled("ObjectReOnner"));
  engine.runFor(10);
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineTest, ScheduledCallIsCancelledByDestruction) {
  Scene& s = engine.beginScene("t");
  SceneObject* o = s.create("o");
  auto* p = o->add<Probe>("o");
  engine.startScene();
  int ran = 0;
  p->schedule("x", 0.5, [&] { ++ran; });
  engine.destroy(o);
  // Runs past the 0.5 s at which the call was due.
  engine.runFor(1);
  EXPECT_EQ(ran, 0);
}

TEST_F(EngineTest, PausedFramesStopTheGameButNotRealTimeOrTheObservers) {
  Scene& s = engine.beginScene("t");
  SceneObject* o = s.create("o");
  auto* p = o->add<Probe>("o");
  auto* t = s.create("t")->add<Timed>();
  engine.startScene();
  engine.setSpeed(2);
  int ran = 0, observed = 0;
  p->schedule("later", 0.5, [&] { ++ran; });
  t->startRoutine(t->counter());
  engine.addFrameObserver([&] { ++observed; });
  engine.frames(6);  // 0.2 s of game time at speed 2
  // Taken just before the pause, to measure against both while it lasts and after it ends.
  const int frames = p->frames, steps = p->steps;
  const double gameTime = engine.now(), realTime = engine.time().unscaledTime;

  engine.setPaused(true);
  SceneObject* late = engine.create("late");
  auto* lp = late->add<Probe>("late");  // its first activation waits for the pause to end
  // 120 frames of 1/60 s add 2 s of real time and none of game time. The observer has then run 6 +
  // 120 = 126 times, while the scheduled call and the routine's wait have not moved.
  engine.frames(120);
  EXPECT_EQ(p->frames, frames);
  EXPECT_EQ(p->steps, steps);
  EXPECT_EQ(lp->frames, 0);
  EXPECT_DOUBLE_EQ(engine.now(), gameTime);
  EXPECT_FLOAT_EQ(engine.deltaTime(), 0.f);
  EXPECT_NEAR(engine.time().unscaledTime, realTime + 2.0, 1e-6);
  EXPECT_EQ(observed, 126);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(t->log.size(), 1u);
  // The pause is kept apart from the speed: the delta is 0 but the speed still reads 2, so
  // unpausing needs nothing restored.
  EXPECT_FLOAT_EQ(engine.speed(), 2.f);

  engine.setPaused(false);
  engine.frames(9);  // the game goes on where it stood: 0.3 s more reaches the call at 0.5 s
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(p->frames, frames + 9);
  // The late object takes part from the first unpaused frame on, so its first activation costs it
  // none of the 9 frames.
  EXPECT_EQ(lp->frames, 9);
  EXPECT_NEAR(engine.now(), gameTime + 0.3, 1e-6);
}

// ---------------------------------------------------------------- scenes

struct CountingSource : SceneSource {
  std::string name;
  bool failLink = false;
  Status build(Scene& s) override {
    s.create(name + "-root")->add<Probe>(name);
    return {};
  }
  Status link(Scene&) override {
    // An error from here fails the whole load, and its message is what the caller of loadScene or
    // the load operation gets.
    if (failLink) return Error("dangling reference");
    return {};
  }
};

// Services that step with the frame come after its physics steps and before its hooks, not
// while paused.
TEST_F(EngineTest, SteppersComeBetweenPhysicsAndHooks) {
  Scene& s = engine.beginScene("t");
  auto* p = s.create("o")->add<Probe>("o");
  engine.startScene();
  std::vector<std::string> order;
  engine.addFrameStepper([&] { order.push_back("stepper after " + std::to_string(p->steps) + " steps, " +
                                               std::to_string(p->frames) + " frames"); });
  // 0.035 s holds one step of 0.02 s and leaves 0.015 s over. The stepper sees that step counted
  // but no onFrame yet.
  engine.frame(0.035f);
  EXPECT_EQ(order, std::vector<std::string>{"stepper after 1 steps, 0 frames"});
  engine.setPaused(true);
  engine.frames(3);
  engine.setPaused(false);
  EXPECT_EQ(order.size(), 1u);
  // 0.015 s + 0.01 s makes 0.025 s, enough for the second step. The remainder came through the
  // paused frames unchanged, and those frames didn't call the stepper.
  engine.frame(0.01f);
  EXPECT_EQ(order.back(), "stepper after 2 steps, 1 frames") << "0.015 s were left over";
}

TEST_F(EngineTest, BackgroundLoadProgressRisesToPointNineThenTheSceneTakesOver) {
  // A scene is registered as a factory, so a load gets a fresh source instead of one that an
  // earlier load has used.
  engine.registerScene("Gameplay", [] {
    auto s = std::make_unique<CountingSource>();
    s->name = "game";
    return s;
  });
  engine.registerScene("MainMenu", [] {
    auto s = std::make_unique<CountingSource>();
    s->name = "menu";
    return s;
  });
  // The load below asks for the alias, yet the scene that results carries the registered name.
  engine.registerAlias("GamePlay", "Gameplay");
  ASSERT_TRUE(succeeded(engine.loadScene("MainMenu")));
  SceneObject* survivor = engine.create("ads");
  survivor->add<Probe>("ads");
  survivor->keepAcrossLoads();
  // Gets the kept object's first activation out of the way, so "ads:first" can't turn up in the
  // list compared below.
  engine.frame(1.f / 60);
  g_events.clear();

  auto op = engine.loadSceneAsync("GamePlay");
  std::vector<float> seen;
  while (!op->done()) {
    // Read before the frame is run, so four values mean four frames: three to reach 0.9 and a
    // fourth in which the scenes change places. Until then the old scene stays current.
    seen.push_back(op->progress());
    EXPECT_EQ(engine.scene()->name(), op->done() ? "Gameplay" : "MainMenu");
    engine.frame(1.f / 60);
  }
  EXPECT_EQ(seen, (std::vector<float>{0.f, 0.3f, 0.6f, 0.9f}));
  EXPECT_FLOAT_EQ(op->progress(), 1.f);
  EXPECT_EQ(engine.scene()->name(), "Gameplay");
  EXPECT_TRUE(engine.scene()->find("game-root"));
  EXPECT_FALSE(engine.scene()->find("menu-root"));
  // The old scene is taken down completely before the new one gets its first hook, even though the
  // new objects were built earlier. The kept object appears nowhere, as it isn't switched off for
  // the change.
  EXPECT_EQ(g_events, (std::vector<std::string>{"menu:deactivated", "menu:destroyed", "game:created",
                                                "game:activated", "game:first"}));
  EXPECT_TRUE(survivor->activeInHierarchy());
  EXPECT_EQ(engine.keptObjects().size(), 1u);
}

// A behaviour that keeps its object across loads from its created hook (a manager of the whole
// run) still starts with its scene, and stays through the next load.
TEST_F(EngineTest, AnObjectKeptInItsCreatedHookStartsWithItsScene) {
  struct KeepSelf : SceneSource {
    Status build(Scene& s) override {
      SceneObject* o = s.create("keeper");
      // The hook can be set after add() because created waits for the scene to start. It captures
      // the pointer by value, since build has returned by the time it runs.
      o->add<Probe>("keeper")->onCreatedHook = [o] { o->keepAcrossLoads(); };
      s.create("plain")->add<Probe>("plain");
      return {};
    }
  };
  engine.registerScene("First", [] { return std::make_unique<KeepSelf>(); });
  engine.registerScene("Next", [] {
    auto s = std::make_unique<CountingSource>();
    s->name = "next";
    return s;
  });
  ASSERT_TRUE(succeeded(engine.loadScene("First")));
  EXPECT_EQ(g_events, (std::vector<std::string>{"keeper:created", "plain:created", "keeper:activated", "plain:activated",
                                                "keeper:first", "plain:first"}));
  ASSERT_EQ(engine.keptObjects().size(), 1u);
  // The engine's list owns the object, so this plain pointer stays good through the next load and
  // can be used to check it afterwards.
  SceneObject* keeper = engine.keptObjects().front().get();
  EXPECT_TRUE(keeper->activeInHierarchy());
  g_events.clear();
  ASSERT_TRUE(succeeded(engine.loadScene("Next")));
  EXPECT_EQ(g_events, (std::vector<std::string>{"plain:deactivated", "plain:destroyed", "next:created", "next:activated",
                                                "next:first"}));
  EXPECT_TRUE(keeper->activeInHierarchy());
}

TEST_F(EngineTest, FailedOrUnknownLoadKeepsTheCurrentScene) {
  engine.registerScene("A", [] {
    auto s = std::make_unique<CountingSource>();
    s->name = "a";
    return s;
  });
  engine.registerScene("Broken", [] {
    auto s = std::make_unique<CountingSource>();
    s->name = "broken";
    s->failLink = true;
    return s;
  });
  ASSERT_TRUE(succeeded(engine.loadScene("A")));
  // Opened after the good load, so it counts just the errors of the three attempts below.
  LogCapture cap;
  EXPECT_EQ(engine.loadScene("Broken").error().message(), "dangling reference");
  EXPECT_EQ(engine.loadScene("Nowhere").error().message(), "unknown scene \"Nowhere\"");
  // With a background load the failure arrives through the operation: it becomes done and holds
  // the error as its status. Nothing is returned at the point of the call.
  auto op = engine.loadSceneAsync("Broken");
  engine.frames(5);
  EXPECT_TRUE(op->done());
  EXPECT_EQ(op->status().error().message(), "dangling reference");
  EXPECT_EQ(engine.scene()->name(), "A");
  EXPECT_TRUE(engine.scene()->find("a-root")->activeInHierarchy());
  // One error for each attempt: the broken scene, the unknown one, and the broken one in the
  // background.
  EXPECT_EQ(cap.errors().size(), 3u);
}

class Loader : public Component {
  SF_COMPONENT(Loader)
 public:
  void onFrame() override {
    // Asks on the second frame exactly, so the request is made once. Success here means the
    // request was accepted; this component's scene still exists for the line after it.
    if (++n == 2) {
      EXPECT_TRUE(succeeded(engine().loadScene("B")));
    }
    after.push_back(n);
  }
  int n = 0;
  std::vector<int> after;
};

TEST_F(EngineTest, LoadRequestedInsideAFrameSwitchesAtTheEndOfThatFrame) {
  engine.registerScene("A", [] { return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("x")->add<Loader>(); }); });
  engine.registerScene("B", [] { return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("y"); }); });
  ASSERT_TRUE(succeeded(engine.loadScene("A")));
  // The second frame makes the request, and the switch is done before frames returns, so no third
  // frame is needed to see B.
  engine.frames(2);
  EXPECT_EQ(engine.scene()->name(), "B");
}

// A deactivation hook can tell a scene going away from a switch-off in play.
class ClosingProbe : public Component {
  SF_COMPONENT(ClosingProbe)
 public:
  // The null check comes first because an object need not belong to a scene; such a deactivation
  // counts as not closing.
  void onDeactivated() override { seen.push_back(object().scene() && object().scene()->closing()); }
  // Static because the component is destroyed with its scene, and the last entry is read after
  // that. As it outlives a test, the test has to clear it.
  static inline std::vector<bool> seen;
};

TEST_F(EngineTest, DeactivationKnowsWhenItsSceneIsClosing) {
  ClosingProbe::seen.clear();
  engine.registerScene("A", [] {
    return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("x")->add<ClosingProbe>(); });
  });
  engine.registerScene("B", [] { return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("y"); }); });
  ASSERT_TRUE(succeeded(engine.loadScene("A")));
  SceneObject* x = engine.scene()->find("x");
  x->setActive(false);
  x->setActive(true);
  EXPECT_FALSE(engine.scene()->closing());
  ASSERT_TRUE(succeeded(engine.loadScene("B")));
  // The first entry comes from setActive(false) in play, the second from the load of B taking A
  // down.
  EXPECT_EQ(ClosingProbe::seen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(engine.scene()->closing());
}

// A call at the end of the frame comes after every hook and frame observer, before a scene
// asked for in that frame takes over; destruction cancels it, and outside a frame it runs at once.
TEST_F(EngineTest, FrameEndCallsComeAfterHooksAndObserversAndBeforeASceneSwitch) {
  engine.registerScene("B", [] { return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("y")->add<Probe>("b"); }); });
  Scene& s = engine.beginScene("A");
  auto* p = s.create("p")->add<Probe>("p");
  auto* gone = s.create("gone")->add<Probe>("gone");
  p->logFrames = true;
  engine.startScene();
  engine.addFrameObserver([] { g_events.push_back("observer"); });
  g_events.clear();
  // Its first activation comes at the start of the next frame.
  s.create("asker")->add<Probe>("asker")->onStart = [&] {
    // Being asked for inside the frame is what makes this call wait. It runs while A is still the
    // current scene, as the entry "end:A" shows.
    p->atFrameEnd([&] {
      g_events.push_back("end:" + engine.scene()->name());
      // A call added while the frame-end calls are being run still belongs to the same frame end,
      // and comes before the scene switch requested right after it.
      p->atFrameEnd([] { g_events.push_back("end again"); });
      EXPECT_TRUE(succeeded(engine.loadScene("B")));
    });
    gone->atFrameEnd([] { g_events.push_back("never"); });
    // Takes effect at once: gone's two hooks are listed before p's frame hook. Its frame-end call
    // is dropped with it, so "never" must not appear.
    engine.destroy(&gone->object());
  };
  engine.frame(1.f / 60);
  EXPECT_EQ(g_events, (std::vector<std::string>{"asker:created", "asker:activated", "asker:first",
                                                "gone:deactivated", "gone:destroyed", "p:frame", "observer", "end:A",
                                                "end again", "p:deactivated", "p:destroyed", "asker:deactivated",
                                                "asker:destroyed", "b:created", "b:activated", "b:first"}));
  int ran = 0;
  engine.scene()->objects().front()->get<Probe>()->atFrameEnd([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

// ---------------------------------------------------------------- random

TEST_F(EngineTest, SceneObserversRunOnceEachSceneHasStartedUp) {
  engine.addSceneObserver([](Scene& s) { g_events.push_back("observer:" + s.name()); });
  // The number returned is the handle for taking the observer off again. Removed before a scene
  // starts, it must leave no entry.
  const int gone = engine.addSceneObserver([](Scene&) { g_events.push_back("removed"); });
  engine.removeSceneObserver(gone);
  engine.registerScene("shop", [] {
    return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("a")->add<Probe>("a"); });
  });
  ASSERT_TRUE(succeeded(engine.loadScene("shop")));
  EXPECT_EQ(g_events, (std::vector<std::string>{"a:created", "a:activated", "a:first", "observer:shop"}));
  engine.frames(3);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "observer:shop"), 1);
}

// Inherits everything from Probe and exists to be a different type, so that a listing of Probe
// which lets derived types in would be noticed.
class ProbeKin : public Probe {
  SF_COMPONENT(ProbeKin)
 public:
  using Probe::Probe;
};

// The engine's lists by exact type: in the order attached, without derived types, without
// destroyed objects or those of a scene still loading, with kept objects.
TEST_F(EngineTest, ComponentsOfATypeAreListedWithoutCasts) {
  engine.registerScene("next", [] {
    return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("staged")->add<Probe>("staged"); });
  });
  SceneObject* a = engine.create("a");
  SceneObject* b = engine.create("b");
  a->add<Probe>("a1");
  b->add<ProbeKin>("kin");
  b->add<Probe>("b1");
  a->add<Probe>("a2");
  SceneObject* kept = engine.create("kept");
  kept->add<Probe>("k");
  kept->keepAcrossLoads();
  // Gives the names of the objects, not of the probes, so an object with two probes is listed
  // twice. The order a, b, a shows that the listing follows the order of attachment and isn't
  // grouped by object.
  auto names = [&] {
    std::vector<std::string> out;
    engine.forEachOfType<Probe>([&](Probe& p) { out.push_back(p.object().name); });
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "a", "kept"}));
  EXPECT_EQ(engine.allOfType<ProbeKin>().size(), 1u);
  engine.destroy(b);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "a", "kept"}));
  EXPECT_TRUE(engine.allOfType<ProbeKin>().empty());
  auto load = engine.loadSceneAsync("next");
  // One frame is not enough to finish the load: "staged" is still held back, and a is still there
  // because the old scene goes at the switch.
  engine.frame(0.02f);  // built, not yet running
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "a", "kept"}));
  while (!load->done()) engine.frame(0.02f);
  // The kept object's probe was attached before the new scene's came in, so it stays in front.
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "staged"}));
}

TEST(RandomTest, SameSeedSameDrawsAndBoundsHold) {
  // a and b share a seed and must stay equal draw by draw, through whole numbers and fractions
  // mixed. c differs in its seed alone.
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const int x = a.range(40, 190);
    EXPECT_EQ(x, b.range(40, 190));
    EXPECT_GE(x, 40);
    // The upper bound is left out for whole numbers, while the check for fractions below allows
    // it.
    EXPECT_LT(x, 190);
    if (x != c.range(40, 190)) differs = true;
    const float f = a.range(1.f, 2.f);
    EXPECT_EQ(f, b.range(1.f, 2.f));
    EXPECT_GE(f, 1.f);
    EXPECT_LE(f, 2.f);
    // The result is dropped; the draw keeps c in step with a and b, so the difference found comes
    // from the seed and not from a shifted sequence.
    c.range(1.f, 2.f);
  }
  EXPECT_TRUE(differs);
  // An empty range gives back its lower bound.
  EXPECT_EQ(a.range(5, 5), 5);
  a.setSeed(7);
  const int first = a.range(0, 1000000);
  a.setSeed(7);
  EXPECT_EQ(a.range(0, 1000000), first);
}

TEST(RandomTest, WholeNumbersAreUniform) {
  Random r(1);
  int counts[6] = {};
  for (int i = 0; i < 60000; ++i) ++counts[r.range(0, 6)];
  // 60000 draws over six values make 10000 each, with a standard deviation of about 91, so 400
  // leaves over four deviations. The seed is fixed, so the outcome doesn't vary from run to run.
  for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

TEST(LogTest, CaptureSeesLevelsAndTexts) {
  LogCapture cap;
  Log::info("sp1");
  Log::errorf("bad {}", 3);
  EXPECT_TRUE(cap.contains("sp1"));
  // The capture holds the formatted text without the "error: " that the log file puts in front.
  EXPECT_EQ(cap.errors(), (std::vector<std::string>{"bad 3"}));
  EXPECT_EQ(cap.count("sp1"), 1);
}

// The log file's lines start with the running engine's game time, in minutes, seconds and
// hundredths; a line said with no engine has none, and captures see the text alone.
TEST(LogTest, FileLinesStartWithTheGameTime) {
  const std::string path = ::testing::TempDir() + "/sf-log-time.log";
  std::remove(path.c_str());
  LogCapture cap;
  ASSERT_TRUE(Log::openFile(path));
  {
    Engine e;
    e.beginScene("t");
    e.startScene();
    Log::info("at the start");
    e.setSpeed(2.f);
    // 3780 frames of 1/120 s at speed 2 advance the game by 1/60 s each, which makes 63 s, or
    // 01:03.00. Real time would be 31.5 s, so the stamp shows which clock is used.
    for (int i = 0; i < 60 * 63; ++i) e.frame(1.f / 120);
    Log::error("a minute on");
  }
  Log::info("after");
  // Closed before reading, so the lines are complete on disk. The engine went out of scope above,
  // which is why "after" carries no stamp.
  Log::closeFile();
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{"at the start", "a minute on", "after"}));
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"[00:00.00] at the start", "[01:03.00] error: a minute on", "after"}));
  // 3725.456 s is 62 minutes and 5.456 s. Minutes run on past 60 instead of turning into hours,
  // and the hundredths are rounded.
  EXPECT_EQ(Log::timeStamp(3725.456), "[62:05.46] ");
  std::remove(path.c_str());
}

// A terminal that shows only errors leaves out the expected ones; the log file and the sinks
// keep every line at its level.
TEST(LogTest, ExpectedErrorsStayOffATerminalThatShowsOnlyErrors) {
  const std::string dir = ::testing::TempDir();
  // The process id keeps test processes that run side by side from writing to the same file.
  const std::string file = dir + "/sf_log_" + std::to_string(::getpid()) + ".log";
  const std::string err = file + ".stderr";
  std::remove(file.c_str());
  LogCapture cap(true);
  ASSERT_TRUE(Log::openFile(file));
  // Flushed before descriptor 2 is redirected, so text already waiting goes to the real terminal.
  // The copy made next is what lets the descriptor be put back.
  std::fflush(stderr);
  const int saved = ::dup(2);
  FILE* sink = std::fopen(err.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  ::dup2(::fileno(sink), 2);
  // From here until the descriptor is restored, use no ASSERT macro: it would return from the test
  // with stderr still going to the file.
  Log::setStderrErrorsOnly(true);
  Log::info("an ordinary line");
  Log::error("a fault");
  Log::expectedError("no ad to give");
  // Goes back to showing every line, both for the next call, which must now appear, and for the
  // tests that follow in this process.
  Log::setStderrErrorsOnly(false);
  Log::expectedError("shown where every line is");
  // Must come before the descriptor is restored, or text still buffered would miss the file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(sink);
  Log::closeFile();
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    // A file that can't be opened reads as an empty string, so its absence shows up as a failed
    // comparison.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(err), "error: a fault\nerror: shown where every line is\n");
  EXPECT_EQ(read(file), "an ordinary line\nerror: a fault\nerror: no ad to give\nerror: shown where every line is\n");
  // Expected errors count as errors for a capture. The flag on the single lines is what tells "no
  // ad to give" from "a fault".
  EXPECT_EQ(cap.errors(), (std::vector<std::string>{"a fault", "no ad to give", "shown where every line is"}));
  ASSERT_EQ(cap.lines().size(), 4u);
  EXPECT_FALSE(cap.lines()[1].expected);
  EXPECT_TRUE(cap.lines()[2].expected);
  std::remove(file.c_str());
  std::remove(err.c_str());
}

}  // namespace

namespace {

// Asks for another scene, or destroys an object, from inside the start of a scene.
class StartMeddler : public sf::Component {
  SF_COMPONENT(StartMeddler)
 public:
  std::string load;
  sf::SceneObject* victim = nullptr;
  // Makes both requests while the engine is still going through the first activations. With no
  // victim and an empty load it does nothing, which is how the third object of the test is used.
  void onFirstActivated() override {
    if (victim) engine().destroy(victim);
    if (!load.empty()) {
      EXPECT_TRUE(succeeded(engine().loadScene(load)));
    }
  }
};

TEST(EngineStartTest, LoadsAndDestroysAskedForDuringAStartWaitUntilItIsDone) {
  sf::Engine engine;
  engine.registerScene("A", [] {
    return std::make_unique<sf::FunctionSceneSource>([](sf::Scene& s) {
      sf::SceneObject* victim = s.create("victim");
      auto* m = s.create("m")->add<StartMeddler>();
      m->victim = victim;
      m->load = "B";
      s.create("after")->add<StartMeddler>();  // still started, after the request
    });
  });
  engine.registerScene("B", [] {
    return std::make_unique<sf::FunctionSceneSource>([](sf::Scene& s) { s.create("b-root"); });
  });
  // Returns with B running: A is started to its end, including the object after the one that
  // asked, and then the switch is made before control comes back.
  EXPECT_TRUE(succeeded(engine.loadScene("A")));
  ASSERT_TRUE(engine.scene());
  EXPECT_EQ(engine.scene()->name(), "B");
  EXPECT_TRUE(engine.scene()->find("b-root"));
  // Has no check of its own; it runs frames after the switch, where a leftover reference to one of
  // A's objects would be used.
  engine.frames(2);
}

// Services are looked up many times a frame; setting one again shows at once, in every engine.
TEST(EngineServiceTest, TheLatestSetServiceIsTheOneAskedFor) {
  struct Clockwork {
    int ticks = 0;
  };
  Engine a;
  EXPECT_EQ(a.service<Clockwork>(), nullptr);
  auto first = std::make_shared<Clockwork>();
  a.setService<Clockwork>(first);
  EXPECT_EQ(a.service<Clockwork>(), first.get());
  // first is still held here, so the two objects must have different addresses and comparing
  // pointers tells them apart.
  auto second = std::make_shared<Clockwork>();
  a.setService<Clockwork>(second);
  EXPECT_EQ(a.service<Clockwork>(), second.get());
  {
    // A second engine alive at the same time starts without the service although the first has
    // one, and setting it here must not change what the first answers.
    Engine b;
    EXPECT_EQ(b.service<Clockwork>(), nullptr);
    b.setService<Clockwork>(first);
    EXPECT_EQ(b.service<Clockwork>(), first.get());
  }
  EXPECT_EQ(a.service<Clockwork>(), second.get());
  // Setting a null pointer takes the service away again.
  a.setService<Clockwork>(nullptr);
  EXPECT_EQ(a.service<Clockwork>(), nullptr);
}

// A log that grows past its limit becomes "<file>.1" (replacing the one before) and begins again:
// a game that logs on a full disk never takes more than twice the limit.
TEST(LogTest, TheFileRotatesAtItsLimitKeepingOneOldFile) {
  const std::string file = ::testing::TempDir() + "/sf_rotate_" + std::to_string(::getpid()) + ".log";
  std::remove(file.c_str());
  std::remove((file + ".1").c_str());
  LogCapture quiet;
  // The limit holds for the whole process, so it is put back to the default once the file is
  // closed.
  Log::setFileLimit(100);
  ASSERT_TRUE(Log::openFile(file));
  // The two-digit number keeps every line at 19 bytes, and with no engine running no time stamp is
  // added. Five lines are 95 bytes and a sixth would make 114, so the 40 lines fall into eight
  // groups of five. The last, 35 to 39, is in the current file.
  for (int i = 0; i < 40; ++i) Log::infof("line {:02} of the log", i);
  Log::closeFile();
  Log::setFileLimit(Log::kDefaultFileLimit);
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto lines = [](int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += fmt::format("line {:02} of the log\n", i);
    return out;
  };
  // Five lines of 19 bytes fit under 100.
  EXPECT_EQ(read(file), lines(35, 39));
  // Holds the group just before the current one; the six older groups were replaced one after
  // another.
  EXPECT_EQ(read(file + ".1"), lines(30, 34));
  std::remove(file.c_str());
  std::remove((file + ".1").c_str());
}

// Counts stop at the limits of their type instead of wrapping round.
TEST(CountsTest, CountsStopAtTheirLimits) {
  // The sum is 2147484000, above the largest 32-bit value of 2147483647. The LL suffix makes the
  // addition itself run in 64 bits, so the value reaches saturated() whole.
  EXPECT_EQ(saturated(2'147'483'000LL + 1'000), INT32_MAX);
  EXPECT_EQ(saturated(-3'000'000'000LL), INT32_MIN);
  EXPECT_EQ(saturated(-5), -5);
  int n = INT32_MAX - 1;
  // The first call reaches the limit exactly, the second has to leave it there.
  countUp(n);
  countUp(n);
  EXPECT_EQ(n, INT32_MAX);
  long long cash = LLONG_MIN + 5;
  // A negative amount counts down and stops at the lower end: five above the minimum less ten
  // would fall below it.
  countUp(cash, -10LL);
  EXPECT_EQ(cash, LLONG_MIN);
}

}  // namespace
