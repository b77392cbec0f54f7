#include <gtest/gtest.h>

#include <memory>

#include "carriers/worker.h"
#include "platform/engine/log.h"
#include "platform/services/animator.h"
#include "platform/services/nav_agent.h"
#include "state/inventory.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/store_scene.h"

namespace sf::test {
namespace {

// A room with one toys section: the shipped container at x = 0 and shipped shelves 10 m apart
// from x = 10; the worker starts between them. The game has no worker template yet, so the
// worker is written here as a designer would.
class WorkerTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::unique_ptr<Engine> e = makeEngine(tmp.path);
  json scene;
  std::unique_ptr<World> world;
  RoomManager* room = nullptr;
  ObjectContainer* box = nullptr;
  SceneObject* boxPos = nullptr;
  std::vector<InventoryStack*> shelves;
  Worker* w = nullptr;
  NavAgent* agent = nullptr;

  // Capacity (-1: as shipped), stored amount and saved open flag of each shelf.
  struct ShelfPlan {
    int capacity, stored;
    bool open = true;
  };
  void build(std::vector<ShelfPlan> plan, int pile = 7) {
    static const char* const records[] = {"inventory/shelf_toys_1.json", "inventory/shelf_toys_2.json"};
    json stacks = json::array(), flags = json::array(), shelfObjects = json::array();
    for (size_t i = 0; i < plan.size(); ++i) {
      const std::string id = "shelf" + std::to_string(i);
      stock(*e, records[i], plan[i].stored);
      json s = place("Shelf", id,
                     {{"position", {10.f * float(i + 1), 0, 0}}, {"params", {{"inv", std::string("@") + records[i]}}}});
      if (plan[i].capacity >= 0) s["fields"]["InventoryStack"]["totalCapcity"] = plan[i].capacity;
      shelfObjects.push_back(s);
      stacks.push_back({{"stack", "#" + id + "/InventoryStack"}, {"customerCapacity", 2}});
      flags.push_back({{"isAvailable", plan[i].open}});
    }
    json carried = json::array({{{"id", "model"}, {"components", {{{"type", "Animator"}}}}}}), pileRefs = json::array();
    for (int i = 0; i < pile; ++i) {
      carried.push_back({{"id", "carried" + std::to_string(i)}, {"active", false}});
      pileRefs.push_back("#carried" + std::to_string(i));
    }
    scene = json::array();
    scene.push_back(json::parse(R"({ "id": "room", "components": [{ "type": "RoomManager", "fields": {
        "savePath": "/room.save",
        "rooms": [{ "theseStackContains": "toys", "containerPos": ["#boxPos"], "worker": "#worker/Worker" }] } }] })"));
    scene[0]["components"][0]["fields"]["rooms"][0]["stacks"] = stacks;
    scene[0]["components"][0]["fields"]["saving"] = {{"rooms", {{{"theseStackContains", "toys"}, {"stacks", flags}}}}};
    scene.push_back(place("Container", "box"));
    scene.push_back(json::parse(R"({ "id": "boxPos" })"));
    for (const json& s : shelfObjects) scene.push_back(s);
    // Instant agent: these tests are about the work, not the walk.
    scene.push_back(json::parse(R"({ "id": "worker", "position": [5, 0, 3], "components": [
        { "type": "Collider", "fields": { "center": [0, 1, 0], "size": [0.4, 2, 0.4] } },
        { "type": "NavAgent", "fields": { "acceleration": 0 } },
        { "type": "Worker", "fields": { "workerType": "toys", "roomManager": "#room",
            "CapacityLevels": [3, 4, 5, 6, 7], "speedLevels": [20, 21, 22, 23, 24],
            "pickTime": 0.1, "dropTime": 0.1 } }] })"));
    scene.back()["components"][2]["fields"]["pickedobjs"] = pileRefs;
    scene.back()["children"] = carried;
  }
  void start() {
    world = std::make_unique<World>(*e, scene.dump());
    room = world->get<RoomManager>("room");
    box = world->get<ObjectContainer>("box");
    boxPos = world->obj("boxPos");
    for (size_t i = 0; world->scene().findByKey("shelf" + std::to_string(i)); ++i)
      shelves.push_back(world->get<InventoryStack>("shelf" + std::to_string(i)));
    w = world->get<Worker>("worker");
    agent = world->get<NavAgent>("worker");
  }
  bool runUntil(const std::function<bool()>& done, double limit = 10) {
    return world->runUntil(done, limit).has_value();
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
  ASSERT_GT(box->maxObjs, 3);

  std::vector<double> picks;
  int last = 0;
  while (e->now() < 5 && target() == boxPos) {
    e->frame(kFrame);
    if (w->pickedCapcity != last) picks.push_back(e->now());
    last = w->pickedCapcity;
  }
  ASSERT_EQ(picks.size(), 3u);
  for (size_t i = 1; i < picks.size(); ++i) EXPECT_NEAR(picks[i] - picks[i - 1], 0.1, 0.03);
  EXPECT_EQ(target(), shelves[0]->workerPoint);
  EXPECT_EQ(shownCarried(), 3);
  EXPECT_EQ(w->pickedObjType, StackTpye::toys);
  EXPECT_TRUE(w->anim->getBool("pick"));
  EXPECT_EQ(box->currentObjNo, box->maxObjs - 1 - 3);
}

// Capacity 4 at a shelf with 2 free places: 2 go there, the worker moves on with 2 to the next
// shelf that is not full, empties its pile and goes back to the container.
TEST_F(WorkerTest, DropsPartOfAPileAndMovesOn) {
  build({{2, 0}, {5, 0}});
  start();
  w->currentCapacityLevel = 1;
  w->CapacitySetter();
  e->frame(kFrame);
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
    e->frame(kFrame);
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
  scene.push_back(place("Container", "laptops", {{"position", {-10, 0, 0}}, {"params", {{"kind", "laptop"}}}}));
  scene[2]["position"] = {-10, 0, 0};  // the section's container place, at the laptops
  start();
  ObjectContainer* laptops = world->get<ObjectContainer>("laptops");
  e->runFor(2);
  EXPECT_NEAR(w->object().position().x, -10.f, 0.2f);
  EXPECT_EQ(w->pickedCapcity, 0);
  EXPECT_EQ(laptops->currentObjNo, laptops->maxObjs - 1);
  EXPECT_EQ(w->obj, nullptr);

  boxPos->setPosition({0, 0, 0});
  e->runFor(2);
  EXPECT_EQ(w->pickedCapcity, 3);
  EXPECT_EQ(target(), boxPos);  // no shelf to go to
}

// The level tables through the setters; a level or a pile place outside the tables is an
// error line and never read.
// Levels run 0 to 4 and each level table holds one value for each: a file that says otherwise
// is refused where it says it, so the setters never look outside a table.
TEST_F(WorkerTest, LevelTablesAndLevelsOutsideTheirLimitsAreRefusedAtLoad) {
  build({{-1, 0}}, 2);
  const json good = scene;
  start();
  w->currentSpeed = 3;
  w->SpeedSetter();
  EXPECT_FLOAT_EQ(agent->maxSpeed, 23.f);
  w->currentCapacityLevel = 2;
  w->CapacitySetter();
  EXPECT_EQ(w->currentCapacity, 5);
  const struct {
    const char* field;
    json value;
    const char* error;
  } cases[] = {
      {"currentSpeed", 5, "currentSpeed is 5, outside its limits (level, 0 to 4)"},
      {"currentCapacityLevel", -1, "currentCapacityLevel is -1, outside its limits (level, 0 to 4)"},
      {"speedLevels", {20, 21, 22, 23}, "speedLevels has 4 entries, outside its limits (metres a second, > 0, at least 5 entries)"},
      {"CapacityLevels", {3, 4, 0, 6, 7}, "CapacityLevels is 0, outside its limits (units, 1 or more, at least 5 entries)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    json bad = good;
    for (json& o : bad)
      if (o["id"] == "worker") o["components"][2]["fields"][c.field] = c.value;
    auto other = makeEngine(tmp.path);
    container(*other, "inventory/shelf_toys_1.json");
    LogCapture quiet;
    try {
      World refused(*other, bad.dump());
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& err) {
      EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << err.what();
    }
  }
  LogCapture log;
  ASSERT_TRUE(runUntil([&] { return shelves[0]->capcityUsed == 5; }));
  EXPECT_EQ(log.errors().size(), 6u);  // units 3 to 5 have no carried visual, picked and dropped
}

}  // namespace
}  // namespace sf::test
