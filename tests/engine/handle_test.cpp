/*
 * Exercises what happens to handles and event listeners when the objects behind them are
 * destroyed. The fixture starts an empty scene, and each test adds objects to it while it runs.
 * Handles are read after a destroy, and events are raised around one, with counters and traces
 * showing who was still called. Listeners tied to a component go away with it, while those added
 * without an owner stay.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

using namespace sf;

namespace {

class Listener : public Component {
  SF_COMPONENT(Listener)
 public:
  int heard = 0;
};

// Destroys its victim in its first frame.
class Killer : public Component {
  SF_COMPONENT(Killer)
 public:
  SceneObject* victim = nullptr;
  void onFrame() override {
    // Clearing the pointer keeps later frames from destroying the same object again.
    if (victim) engine().destroy(victim), victim = nullptr;
  }
};

struct HandleTest : ::testing::Test {
  Engine engine;
  Scene* scene = nullptr;
  void SetUp() override {
    scene = &engine.beginScene("t");
    engine.startScene();
  }
  SceneObject* make(const char* name) { return engine.create(name); }
};

TEST_F(HandleTest, ReadsEmptyOnceTheTargetIsDestroyedAndSlotReuseDoesNotBringItBack) {
  SceneObject* shelf = make("shelf");
  auto* comp = shelf->add<Listener>();
  Handle<SceneObject> object = shelf;
  Handle<Listener> component = comp;
  Handle<Component> base = component;
  EXPECT_EQ(object.get(), shelf);
  EXPECT_EQ(component->heard, 0);
  EXPECT_EQ(base.get(), comp);

  engine.destroy(shelf);  // outside a frame: freed at once
  EXPECT_EQ(object.get(), nullptr);
  EXPECT_EQ(component.get(), nullptr);
  EXPECT_EQ(base.get(), nullptr);
  EXPECT_TRUE(object.expired());
  // A default handle never had a target, so it is empty but not expired.
  EXPECT_FALSE(Handle<SceneObject>().expired());

  // New objects take the freed slots with a new generation.
  for (int i = 0; i < 8; ++i) make("other")->add<Listener>();
  EXPECT_EQ(object.get(), nullptr);
  EXPECT_EQ(component.get(), nullptr);
}

TEST_F(HandleTest, DestroyInsideAFrameEmptiesHandlesAtOnceAndChildrenToo) {
  SceneObject* parent = make("parent");
  SceneObject* child = engine.create("child", parent);
  Handle<SceneObject> h = child;
  Handle<Listener> l = child->add<Listener>();
  // The victim is the parent, while both handles point into the child, so the destroy has to reach
  // down the hierarchy.
  make("killer")->add<Killer>()->victim = parent;
  engine.frame(1.f / 60);
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_EQ(l.get(), nullptr);
}

TEST_F(HandleTest, ListenersOfADestroyedComponentAreNeverCalled) {
  Event<int> reward;
  SceneObject* pad = make("pad");
  auto* a = pad->add<Listener>();
  auto* b = make("courier")->add<Listener>();
  reward.add(*a, [a](int n) { a->heard += n; });
  reward.add(*b, [b](int n) { b->heard += n; });
  int free = 0;
  reward.add([&free](int n) { free += n; });
  reward.raise(2);
  EXPECT_EQ(b->heard, 2);
  EXPECT_EQ(free, 2);
  EXPECT_EQ(reward.size(), 3u);

  // Takes the listener of `a` with it, so the size falls from 3 to 2: the courier's and the one
  // without an owner.
  engine.destroy(pad);
  EXPECT_EQ(reward.size(), 2u);
  reward.raise(3);  // under the address sanitizer, a call into `a` would read freed memory
  EXPECT_EQ(b->heard, 5);
  EXPECT_EQ(free, 5);
}

TEST_F(HandleTest, RaiseRunsOverASnapshotSoListenersMayAddAndRemoveOthers) {
  Event<> e;
  std::vector<std::string> trace;
  // Declared ahead of the first listener, which captures it by reference and reads the real id
  // only when raised.
  Event<>::Id second = 0;
  e.add([&] {
    trace.push_back("first");
    e.remove(second);                              // already in this raise's snapshot
    e.add([&] { trace.push_back("late"); });      // joins from the next raise
  });
  second = e.add([&] { trace.push_back("second"); });
  e.raise();
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
  // In the second raise the remove meets an id that is already gone, and another "late" is added,
  // which again has to wait for the following raise.
  trace.clear();
  e.raise();
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "late"}));
}

TEST_F(HandleTest, AListenerDestroyedDuringARaiseIsSkipped) {
  Event<> e;
  SceneObject* victimObject = make("victim");
  auto* victim = victimObject->add<Listener>();
  // Added first so that it runs before the victim's listener; in the other order the victim would
  // be called once before it is destroyed.
  e.add([&] { engine.destroy(victimObject); });
  int calls = 0;
  e.add(*victim, [&calls, victim] { ++calls, ++victim->heard; });
  e.raise();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(e.size(), 1u);
}

TEST_F(HandleTest, RemoveAllDropsOnlyThatOwnersListeners) {
  Event<> e;
  auto* a = make("a")->add<Listener>();
  auto* b = make("b")->add<Listener>();
  e.add(*a, [a] { ++a->heard; });
  // Two listeners for one owner, so that removing just the first match would leave `a` hearing
  // one.
  e.add(*a, [a] { ++a->heard; });
  e.add(*b, [b] { ++b->heard; });
  e.removeAll(*a);
  e.raise();
  EXPECT_EQ(a->heard, 0);
  EXPECT_EQ(b->heard, 1);
}

}  // namespace
