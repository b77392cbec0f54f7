#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "state/inventory.h"
#include "state/records/records.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "store/section_worker.h"
#include "tests/support/fixture.h"
#include "tests/support/store_scene.h"

namespace sf::test {
namespace {

int shown(const std::vector<Handle<SceneObject>>& visuals) {
  int n = 0;
  for (SceneObject* o : visuals) n += o->activeSelf();
  return n;
}

class StoreTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::unique_ptr<Engine> e = makeEngine(tmp.path);

  int saved(const std::string& path) {
    auto r = records::loadFile<Inventory>(tmp.file(path));
    return r ? (*r->Items)[0]->amount : -1;
  }
};

// The shipped shelf with `capacity` and its first `visuals` goods visuals; -1 keeps the
// template's.
json shelfWith(int capacity, int visuals) {
  json s = place("Shelf", "s", {{"params", {{"inv", "@inventory/shelf_toys_1.json"}}}});
  if (capacity >= 0) s["fields"]["InventoryStack"]["totalCapcity"] = capacity;
  if (visuals >= 0) {
    json v = json::array();
    for (int i = 0; i < visuals; ++i) v.push_back("#s.v" + std::to_string(i));
    s["fields"]["InventoryStack"]["stackOjects"] = v;
  }
  return json::array({s});
}

// Restore from the record: count, flags and visuals agree; impossible amounts are shown
// clamped and logged once, never read past the visuals.
TEST_F(StoreTest, ShelfRestoresFromItsRecord) {
  struct Case {
    int capacity, visuals, stored, shown;  // capacity and visuals -1: as shipped (8 and 8)
    bool full, available, logged;
  } cases[] = {
      {-1, -1, 0, 0, false, false, false}, {-1, -1, 8, 8, true, true, false}, {0, 0, 0, 0, true, false, false},
      {-1, -1, 3, 3, false, true, false},  {-1, -1, 9, 8, false, true, true}, {-1, 3, 4, 3, false, true, true},
      {-1, -1, -2, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " cap " << c.capacity << " visuals " << c.visuals);
    LogCapture log;
    e = makeEngine(tmp.path);
    stock(*e, "inventory/shelf_toys_1.json", c.stored);
    World w(*e, shelfWith(c.capacity, c.visuals).dump());
    InventoryStack* s = w.get<InventoryStack>("s");
    EXPECT_EQ(s->capcityUsed, c.stored);
    EXPECT_EQ(shown(s->stackOjects), c.shown);
    EXPECT_EQ(s->fullCapcity, c.full);
    EXPECT_EQ(s->itemAvailaible, c.available);
    EXPECT_EQ(log.errors().size(), c.logged ? 1u : 0u);
    if (c.stored > s->totalCapcity) {  // taking does nothing while over capacity
      s->RemoveObject();
      EXPECT_EQ(s->capcityUsed, c.stored);
    }
  }
}

// Units leave in the reverse of their arrival, every unit is saved, a full shelf refuses.
TEST_F(StoreTest, ShelfStocksAndTakesUnitByUnit) {
  World w(*e, R"([{ "id": "s", "template": "Shelf" }])");
  InventoryStack* s = w.get<InventoryStack>("s");
  const int cap = s->totalCapcity;
  ASSERT_GE(cap, 2);
  ASSERT_EQ(s->stackOjects.size(), size_t(cap));
  const std::string file = s->inventory->savePath;
  for (int i = 0; i < cap; ++i) s->AddObject();
  EXPECT_TRUE(s->fullCapcity);
  s->AddObject();
  EXPECT_EQ(s->capcityUsed, cap);
  EXPECT_EQ(saved(file), cap);
  s->RemoveObject();
  EXPECT_TRUE(s->stackOjects[0]->activeSelf());
  EXPECT_TRUE(s->stackOjects[size_t(cap - 2)]->activeSelf());
  EXPECT_FALSE(s->stackOjects[size_t(cap - 1)]->activeSelf());
  EXPECT_EQ(saved(file), cap - 1);
  for (int i = 1; i < cap; ++i) s->RemoveObject();
  EXPECT_FALSE(s->itemAvailaible);
  EXPECT_FALSE(s->stackOjects[0]->activeSelf());
  EXPECT_EQ(saved(file), 0);
}

// One refill 4 s after the first pick that followed a full pile, never postponed or doubled;
// picks that outrun the pile stay sound and the refill restores everything.
TEST_F(StoreTest, ContainerRefillsOnceAfterTheFirstPick) {
  World w(*e, R"([{ "id": "box", "template": "Container" }])");
  ObjectContainer* c = w.get<ObjectContainer>("box");
  const int n = c->maxObjs;
  ASSERT_GE(n, 2);
  ASSERT_EQ(c->objs.size(), size_t(n));
  ASSERT_EQ(c->spawnpoint.size(), size_t(n));
  EXPECT_EQ(shown(c->objs), n);
  EXPECT_EQ(c->currentObjNo, n - 1);
  for (int i = 0; i < n; ++i) EXPECT_EQ(c->objs[size_t(i)]->position(), c->spawnpoint[size_t(i)]->position()) << i;
  const double first = e->now();
  for (int i = 0; i < n + 2; ++i) {  // more picks than the pile holds
    c->ObjectRemover();
    w.runFor(0.25);
  }
  EXPECT_EQ(shown(c->objs), 0);
  EXPECT_EQ(c->currentObjNo, -1);
  EXPECT_TRUE(c->isScheduled("ObjectReOnner"));
  w.runFor(4.05 - (e->now() - first));  // 4.05 s after the first pick
  EXPECT_EQ(shown(c->objs), n);
  EXPECT_EQ(c->currentObjNo, n - 1);
  EXPECT_FALSE(c->refiilling);
  EXPECT_FALSE(c->isScheduled("ObjectReOnner"));
  w.runFor(1.0);
  c->ObjectRemover();  // a new wait starts
  w.runFor(3.9);
  EXPECT_EQ(shown(c->objs), n - 1);
  w.runFor(0.2);
  EXPECT_EQ(shown(c->objs), n);
}

// The shipped shelves `ids` as children of a room, each with its own shipped record.
json roomShelves(const std::vector<std::string>& ids) {
  static const char* const records[] = {"/shelf_toys_1.save", "/shelf_toys_2.save", "/shelf_toys_3.save",
                                        "/shelf_pizza_1.save"};
  json out = json::array();
  for (size_t j = 0; j < ids.size(); ++j)
    out.push_back(place("Shelf", ids[j], {{"position", {4.f * float(j), 0, 0}}, {"params", {{"save", records[j]}}}}));
  return out;
}

// New game, one section of four shelves with turn-by-turn pads; then unlocking shelf 1 and
// the last one.
TEST_F(StoreTest, RoomRestoresTurnByTurnAndUnlocks) {
  json room = json::parse(R"({ "id": "room", "components": [{ "type": "RoomManager", "fields": {
      "savePath": "/room.save", "turnByTurnOnnerStacks": true, "spawner": "#spawner",
      "saving": { "rooms": [{ "stacks": [{ "isAvailable": true }, { "isAvailable": false },
                                         { "isAvailable": false }, { "isAvailable": false }] }] },
      "rooms": [{ "stacks": [{ "stack": "#shelf0", "onner": "#pad0", "customerCapacity": 10 },
                             { "stack": "#shelf1", "onner": "#pad1", "customerCapacity": 11 },
                             { "stack": "#shelf2", "onner": "#pad2", "customerCapacity": 12 },
                             { "stack": "#shelf3", "onner": "#pad3", "customerCapacity": 13 }] }] } }] })");
  room["children"] = roomShelves({"shelf0", "shelf1", "shelf2", "shelf3"});
  json scene = json::parse(R"([{ "id": "spawner", "active": false },
                               { "id": "pad0" }, { "id": "pad1" }, { "id": "pad2" }, { "id": "pad3" }])");
  scene.insert(scene.begin(), room);
  World w(*e, scene.dump());
  RoomManager* r = w.get<RoomManager>("room");
  auto active = [&](int j) { return w.obj("shelf" + std::to_string(j))->activeSelf(); };
  auto pad = [&](int j) { return w.obj("pad" + std::to_string(j))->activeSelf(); };
  EXPECT_TRUE(active(0));
  EXPECT_FALSE(active(1));
  EXPECT_FALSE(pad(0));
  EXPECT_TRUE(pad(1));
  EXPECT_FALSE(pad(2));
  EXPECT_FALSE(pad(3));
  EXPECT_EQ(r->totalStacks, 4);
  EXPECT_EQ(r->currentStackUnlockedNo, 1);
  EXPECT_EQ(r->currentCustomersCapicity, 10);
  EXPECT_TRUE(w.obj("spawner")->activeSelf());

  r->StackUnlocked(0, 1);
  r->Save();
  EXPECT_TRUE(active(1));
  EXPECT_TRUE(pad(2));
  EXPECT_EQ(r->currentCustomersCapicity, 21);
  auto file = records::loadFile<RoomSlotSaving>(tmp.file("/room.save"));
  ASSERT_TRUE(file);
  std::vector<bool> flags;
  for (auto& s : *(*file->rooms)[0]->stacks) flags.push_back(s->isAvailable);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false}));

  r->StackUnlocked(0, 2);
  r->StackUnlocked(0, 3);
  EXPECT_EQ(r->currentStackUnlockedNo, 4);
  LogCapture log;
  r->StackUnlocked(3, 0);  // no such section: refused with a line
  EXPECT_EQ(log.errors().size(), 1u);
  r->StackUnlocked(0, 1);  // open already: a line, and nothing counted twice
  EXPECT_EQ(log.count("Room room: shelf 1 of section 0 is open already"), 1);
  EXPECT_EQ(r->currentStackUnlockedNo, 4);
  EXPECT_EQ(r->currentCustomersCapicity, 10 + 11 + 12 + 13);
}

// A worker that counts the room's requests to look for shelves.
class Counting : public Component, public SectionWorker {
  SF_COMPONENT(Counting)
 public:
  int looks = 0;
  void StackForMeadder() override { ++looks; }
};

// What the room asks of its sections' workers: to look again after the room has restored each
// section, and after a shelf opens (not when the shelf was open already). A shelf the designer
// opened but the save has not counted is counted when its pad is paid.
TEST_F(StoreTest, RoomTellsItsWorkersAboutShelves) {
  json room = json::parse(R"({ "id": "room", "components": [{ "type": "RoomManager", "fields": {
      "savePath": "/room.save",
      "saving": { "rooms": [{ "stacks": [{ "isAvailable": true }, { "isAvailable": false }] },
                            { "stacks": [{ "isAvailable": true }, { "isAvailable": false }] }] },
      "rooms": [{ "worker": "#worker0/Counting",
                  "stacks": [{ "stack": "#shelf00", "customerCapacity": 5 },
                             { "stack": "#shelf01", "customerCapacity": 5 }] },
                { "worker": "#worker1/Counting",
                  "stacks": [{ "stack": "#shelf10", "customerCapacity": 5 },
                             { "stack": "#shelf11", "customerCapacity": 5, "isAvailable": true }] }] } }] })");
  room["children"] = roomShelves({"shelf00", "shelf01", "shelf10", "shelf11"});
  json scene = json::parse(R"([{ "id": "worker0", "components": [{ "type": "Counting" }] },
                               { "id": "worker1", "components": [{ "type": "Counting" }] }])");
  scene.insert(scene.begin(), room);
  World w(*e, scene.dump(), "Test", registryWith<Counting>());
  RoomManager* r = w.get<RoomManager>("room");
  std::vector<Counting*> workers{w.get<Counting>("worker0"), w.get<Counting>("worker1")};
  EXPECT_EQ(workers[0]->looks, 1);
  EXPECT_EQ(workers[1]->looks, 1);
  EXPECT_EQ(r->currentCustomersCapicity, 10);
  r->StackUnlocked(0, 1);
  EXPECT_EQ(workers[0]->looks, 2);
  EXPECT_EQ(workers[1]->looks, 1);
  r->StackUnlocked(0, 1);
  EXPECT_EQ(workers[0]->looks, 2);
  r->StackUnlocked(1, 1);  // open by design, not yet in the save
  EXPECT_EQ(workers[1]->looks, 2);
  EXPECT_EQ(r->currentCustomersCapicity, 20);
  EXPECT_TRUE((*(*r->saving.rooms)[1]->stacks)[1]->isAvailable);
}

}  // namespace
}  // namespace sf::test
