#include <gtest/gtest.h>

#include <memory>

#include "carriers/worker.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "state/inventory.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"

namespace sf::test {
namespace {

constexpr float kDt = 1.f / 60.f;

// A room with one toys section: a container at x = 0 and shelves 10 m apart from x = 10; the
// worker starts between them. Shelves and containers are trigger volumes; shelf i's worker
// point is its own centre.
class WorkerTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::unique_ptr<Engine> e = makeEngine(tmp.path);
  DefaultObject toy;
  std::vector<std::unique_ptr<InventoryObject>> records;
  Scene* sc = nullptr;
  RoomManager* room = nullptr;
  ObjectContainer* box = nullptr;
  SceneObject* boxPos = nullptr;
  std::vector<InventoryStack*> shelves;
  Worker* w = nullptr;
  NavAgent* agent = nullptr;

  static void volume(SceneObject* o, Vec3 size, bool trigger) {
    Collider* c = o->add<Collider>();
    c->isTrigger = trigger;
    c->center = Vec3(0, size.y / 2, 0);
    c->size = size;
  }
  InventoryObject* record(const std::string& path, int amount) {
    auto r = std::make_unique<InventoryObject>();
    r->savePath = path;
    if (amount) {
      (*r->Container.Items)[0]->ID = 0;
      (*r->Container.Items)[0]->item = std::make_shared<Item>(toy.CreateItem());
      (*r->Container.Items)[0]->amount = amount;
    }
    records.push_back(std::move(r));
    return records.back().get();
  }
  ObjectContainer* container(const std::string& name, StackTpye kind, float x) {
    SceneObject* o = sc->create(name);
    o->tag = "container";
    o->setPosition({x, 0, 0});
    volume(o, {3, 2, 3}, true);
    auto* c = o->add<ObjectContainer>();
    c->objectContainedType = kind;
    c->maxObjs = 4;
    for (int i = 0; i < 4; ++i) c->objs.push_back(sc->create(name + ".o" + std::to_string(i), o));
    return c;
  }

  // `shelfPlan`: capacity, stored amount and saved open flag of each shelf.
  struct ShelfPlan {
    int capacity, stored;
    bool open = true;
  };
  void build(std::vector<ShelfPlan> plan, int pile = 7) {
    sc = &e->beginScene("T");
    SceneObject* ro = sc->create("room");
    room = ro->add<RoomManager>();
    room->savePath = "/room.save";
    box = container("box", StackTpye::toys, 0);
    boxPos = sc->create("boxPos");
    boxPos->setPosition({0, 0, 0});
    Stacks sec;
    sec.theseStackContains = StackTpye::toys;
    sec.containerPos = {boxPos};
    auto saved = std::make_shared<SavedStacks>();
    for (size_t i = 0; i < plan.size(); ++i) {
      const std::string name = "shelf" + std::to_string(i);
      SceneObject* o = sc->create(name);
      o->tag = "dropper";
      o->setPosition({10.f * float(i + 1), 0, 0});
      volume(o, {3, 2, 3}, true);
      auto* s = o->add<InventoryStack>();
      s->type = StackTpye::toys;
      s->item = &toy;
      s->totalCapcity = plan[i].capacity;
      s->inventory = record("/" + name + ".save", plan[i].stored);
      for (int v = 0; v < plan[i].capacity; ++v) s->stackOjects.push_back(sc->create(name + ".v" + std::to_string(v), o));
      s->workerPoint = sc->create(name + ".wp", o);
      shelves.push_back(s);
      sec.stacks.push_back({s, false, nullptr, 2});
      auto flag = std::make_shared<SubSavedStacks>();
      flag->isAvailable = plan[i].open;
      saved->stacks->push_back(flag);
    }
    SceneObject* wo = sc->create("worker");
    wo->setPosition({5, 0, 3});
    volume(wo, {0.4f, 2, 0.4f}, false);
    agent = wo->add<NavAgent>();
    agent->acceleration = 0;  // instant: these tests are about the work, not the walk
    sc->create("model", wo)->add<Animator>();
    w = wo->add<Worker>();
    w->workerType = StackTpye::toys;
    w->roomManager = room;
    w->CapacityLevels = {3, 4, 5, 6, 7};
    w->speedLevels = {20, 21, 22, 23, 24};
    w->pickTime = 0.1f;
    w->dropTime = 0.1f;
    for (int i = 0; i < pile; ++i) {
      w->pickedobjs.push_back(sc->create("carried" + std::to_string(i), wo));
      w->pickedobjs.back()->setActive(false);
    }
    sec.worker = w;
    room->rooms.push_back(sec);
    room->saving.rooms->push_back(saved);
  }
  void start() { e->startScene(); }
  bool runUntil(const std::function<bool()>& done, double limit = 10) {
    const double until = e->now() + limit;
    while (!done()) {
      if (e->now() >= until) return false;
      e->frame(kDt);
    }
    return true;
  }
  SceneObject* target() const { return agent->target; }
  int shownCarried() const {
    int n = 0;
    for (SceneObject* o : w->pickedobjs) n += o->activeSelf();
    return n;
  }
};

// Activated, the worker takes its level-0 values at once, knows its section's open shelves
// (the room tells it while restoring) and heads for the container; there it fills its pile
// one unit per pickTime, then makes for the first shelf.
TEST_F(WorkerTest, SetsOffOnLevelZeroAndFillsItsPile) {
  build({{5, 0}, {5, 0}});
  start();
  EXPECT_EQ(w->currentCapacity, 3);
  EXPECT_FLOAT_EQ(agent->maxSpeed, 20.f);
  ASSERT_EQ(w->stackForMe.size(), 2u);
  EXPECT_EQ(w->stackForMe[0], shelves[0]);
  EXPECT_EQ(w->stackForMe[1], shelves[1]);
  EXPECT_EQ(w->containerDestination, boxPos);
  EXPECT_EQ(target(), boxPos);
  EXPECT_EQ(w->anim, w->object().children().front()->get<Animator>());

  std::vector<double> picks;
  int last = 0;
  while (e->now() < 5 && target() == boxPos) {
    e->frame(kDt);
    if (w->pickedCapcity != last) picks.push_back(e->now());
    last = w->pickedCapcity;
  }
  ASSERT_EQ(picks.size(), 3u);
  for (size_t i = 1; i < picks.size(); ++i) EXPECT_NEAR(picks[i] - picks[i - 1], 0.1, 0.03);
  EXPECT_EQ(target(), shelves[0]->workerPoint);
  EXPECT_EQ(shownCarried(), 3);
  EXPECT_EQ(w->pickedObjType, StackTpye::toys);
  EXPECT_TRUE(w->anim->getBool("pick"));
  EXPECT_EQ(box->currentObjNo, 0);
}

// Capacity 4 at a shelf with 2 free places: 2 go there, the worker moves on with 2 to the next
// shelf that is not full, empties its pile and goes back to the container.
TEST_F(WorkerTest, DropsPartOfAPileAndMovesOn) {
  build({{2, 0}, {5, 0}});
  start();
  w->currentCapacityLevel = 1;
  w->CapacitySetter();
  e->frame(kDt);
  w->PickingChecking();
  ASSERT_TRUE(runUntil([&] { return target() == shelves[0]->workerPoint; }));
  EXPECT_EQ(w->pickedCapcity, 4);
  ASSERT_TRUE(runUntil([&] { return target() == shelves[1]->workerPoint; }));
  EXPECT_EQ(shelves[0]->capcityUsed, 2);
  EXPECT_EQ(w->pickedCapcity, 2);
  EXPECT_EQ(shownCarried(), 2);
  ASSERT_TRUE(runUntil([&] { return target() == boxPos; }));
  EXPECT_EQ(shelves[1]->capcityUsed, 2);
  EXPECT_EQ(w->pickedCapcity, 0);
  EXPECT_EQ(w->pickedObjType, StackTpye::none);
  EXPECT_FALSE(w->anim->getBool("pick"));
  EXPECT_EQ(shelves[1]->inventory->firstAmount(), 2);
}

// Every shelf full: the worker waits at the last one and looks again once a second, with a
// single look pending however many paced attempts found the shelves full; a shelf that frees
// up gets the pile.
TEST_F(WorkerTest, WaitsAtTheLastShelfWithOnePendingLook) {
  build({{2, 2}, {2, 2}});
  start();
  ASSERT_TRUE(runUntil([&] { return target() == shelves[1]->workerPoint; }));
  EXPECT_TRUE(w->isScheduled("Checking"));
  e->runFor(1.5);  // in the last shelf's volume: a paced attempt every dropTime finds it full
  ASSERT_EQ(w->stack, shelves[1]);
  ASSERT_EQ(w->pickedCapcity, 3);

  // Out of every volume and standing still, only the pending looks remain: count them.
  agent->setEnabled(false);
  w->object().setPosition({0, 0, 50});
  e->frames(2);
  ASSERT_EQ(w->stack, nullptr);
  int looks = 0;
  const double from = e->now();
  while (e->now() - from < 3) {
    agent->target = nullptr;
    e->frame(kDt);
    if (agent->target) ++looks;
  }
  EXPECT_GE(looks, 2);
  EXPECT_LE(looks, 4);

  shelves[0]->RemoveObject();
  EXPECT_TRUE(runUntil([&] { return target() == shelves[0]->workerPoint; }, 1.1));
}

// A shelf opened during play joins the list at once and is stocked when those before it are
// full.
TEST_F(WorkerTest, AShelfOpenedInPlayJoinsTheList) {
  build({{2, 2}, {5, 0, false}});
  start();
  ASSERT_EQ(w->stackForMe.size(), 1u);
  room->StackUnlocked(0, 1);
  ASSERT_EQ(w->stackForMe.size(), 2u);
  EXPECT_EQ(w->stackForMe[1], shelves[1]);
  room->StackUnlocked(0, 1);  // opened already: no second entry, no second capacity
  EXPECT_EQ(w->stackForMe.size(), 2u);
  EXPECT_EQ(room->currentCustomersCapicity, 4);
  ASSERT_TRUE(runUntil([&] { return shelves[1]->capcityUsed == 3; }));
  EXPECT_EQ(shelves[0]->capcityUsed, 2);
}

// A container of another kind gives the worker nothing: goods it could never drop would leave
// it standing with them for good. With no open shelf it fills its pile and stays.
TEST_F(WorkerTest, PicksOnlyItsOwnKind) {
  build({{5, 0, false}});
  ObjectContainer* laptops = container("laptops", StackTpye::laptop, -10);
  boxPos->setPosition({-10, 0, 0});
  start();
  e->runFor(2);
  EXPECT_NEAR(w->object().position().x, -10.f, 0.2f);
  EXPECT_EQ(w->pickedCapcity, 0);
  EXPECT_EQ(laptops->currentObjNo, 3);
  EXPECT_EQ(w->obj, nullptr);

  boxPos->setPosition({0, 0, 0});
  e->runFor(2);
  EXPECT_EQ(w->pickedCapcity, 3);
  EXPECT_EQ(target(), boxPos);  // no shelf to go to
}

// The level tables through the setters; a level or a pile place outside the tables is an
// error line and never read.
TEST_F(WorkerTest, LevelTablesAndIndexesOutOfRange) {
  build({{9, 0}}, 2);
  start();
  w->currentSpeed = 3;
  w->SpeedSetter();
  EXPECT_FLOAT_EQ(agent->maxSpeed, 23.f);
  w->currentCapacityLevel = 2;
  w->CapacitySetter();
  EXPECT_EQ(w->currentCapacity, 5);
  for (int bad : {-1, 5}) {
    LogCapture log;
    w->currentSpeed = bad;
    w->SpeedSetter();
    w->currentCapacityLevel = bad;
    w->CapacitySetter();
    EXPECT_FLOAT_EQ(agent->maxSpeed, 23.f);
    EXPECT_EQ(w->currentCapacity, 5);
    EXPECT_EQ(log.errors().size(), 2u);
  }
  LogCapture log;
  ASSERT_TRUE(runUntil([&] { return shelves[0]->capcityUsed == 5; }));
  EXPECT_EQ(log.errors().size(), 6u);  // units 3 to 5 have no carried visual, picked and dropped
}

}  // namespace
}  // namespace sf::test
