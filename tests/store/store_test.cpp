#include <gtest/gtest.h>

#include "carriers/player.h"
#include "platform/engine/log.h"
#include "platform/services/animator.h"
#include "platform/services/device.h"
#include "state/inventory.h"
#include "state/records/records.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"

namespace sf::test {
namespace {

struct Shelf {
  InventoryStack* s;
  std::vector<SceneObject*> v;
  int shown() const {
    int n = 0;
    for (auto* o : v) n += o->activeSelf();
    return n;
  }
};

class StoreTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::unique_ptr<Engine> e = makeEngine(tmp.path);
  DefaultObject toy;
  std::vector<std::unique_ptr<InventoryObject>> records;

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
  Shelf shelf(Scene& sc, const std::string& name, int capacity, int visuals, int stored, SceneObject* parent = nullptr) {
    SceneObject* o = sc.create(name, parent);
    Shelf sh{o->add<InventoryStack>(), {}};
    sh.s->totalCapcity = capacity;
    sh.s->item = &toy;
    sh.s->inventory = record("/" + name + ".save", stored);
    for (int i = 0; i < visuals; ++i) {
      SceneObject* v = sc.create(name + "v" + std::to_string(i), o);
      v->setActive(false);
      sh.s->stackOjects.push_back(v);
      sh.v.push_back(v);
    }
    return sh;
  }
  int saved(const std::string& path) {
    auto r = records::loadFile<Inventory>(tmp.file(path));
    return r ? (*r->Items)[0]->amount : -1;
  }
};

// Restore from the record: count, flags and visuals agree; impossible amounts are shown
// clamped and logged once, never read past the visuals.
TEST_F(StoreTest, ShelfRestoresFromItsRecord) {
  struct Case {
    int capacity, visuals, stored, shown;
    bool full, available, logged;
  } cases[] = {
      {5, 5, 0, 0, false, false, false}, {5, 5, 5, 5, true, true, false}, {0, 0, 0, 0, true, false, false},
      {5, 5, 3, 3, false, true, false},  {5, 5, 9, 5, false, true, true}, {5, 3, 4, 3, false, true, true},
      {5, 5, -2, 0, false, false, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    e = makeEngine(tmp.path);
    Scene& sc = e->beginScene("T");
    Shelf sh = shelf(sc, "s", c.capacity, c.visuals, c.stored);
    e->startScene();
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " cap " << c.capacity << " visuals " << c.visuals);
    EXPECT_EQ(sh.s->capcityUsed, c.stored);
    EXPECT_EQ(sh.shown(), c.shown);
    EXPECT_EQ(sh.s->fullCapcity, c.full);
    EXPECT_EQ(sh.s->itemAvailaible, c.available);
    EXPECT_EQ(log.errors().size(), c.logged ? 1u : 0u);
    if (c.stored > c.capacity) {  // taking does nothing while over capacity
      sh.s->RemoveObject();
      EXPECT_EQ(sh.s->capcityUsed, c.stored);
    }
  }
}

// Units leave in the reverse of their arrival, every unit is saved, a full shelf refuses.
TEST_F(StoreTest, ShelfStocksAndTakesUnitByUnit) {
  Scene& sc = e->beginScene("T");
  Shelf sh = shelf(sc, "s", 3, 3, 0);
  e->startScene();
  for (int i = 0; i < 3; ++i) sh.s->AddObject();
  EXPECT_TRUE(sh.s->fullCapcity);
  sh.s->AddObject();
  EXPECT_EQ(sh.s->capcityUsed, 3);
  EXPECT_EQ(saved("/s.save"), 3);
  sh.s->RemoveObject();
  EXPECT_TRUE(sh.v[0]->activeSelf());
  EXPECT_TRUE(sh.v[1]->activeSelf());
  EXPECT_FALSE(sh.v[2]->activeSelf());
  EXPECT_EQ(saved("/s.save"), 2);
  sh.s->RemoveObject();
  sh.s->RemoveObject();
  EXPECT_FALSE(sh.s->itemAvailaible);
  EXPECT_FALSE(sh.v[0]->activeSelf());
  EXPECT_EQ(saved("/s.save"), 0);
}

struct Pile {
  ObjectContainer* c;
  std::vector<SceneObject*> objs;
  int shown() const {
    int n = 0;
    for (auto* o : objs) n += o->activeSelf();
    return n;
  }
};

Pile pile(Scene& sc, int n) {
  SceneObject* o = sc.create("box");
  Pile p{o->add<ObjectContainer>(), {}};
  p.c->maxObjs = n;
  for (int i = 0; i < n; ++i) {
    SceneObject* m = sc.create("m" + std::to_string(i), o);
    m->setLocalPosition(Vec3(0, 0.2f * float(i), 0));
    SceneObject* v = sc.create("o" + std::to_string(i), o);
    v->setActive(false);
    p.c->spawnpoint.push_back(m);
    p.c->objs.push_back(v);
    p.objs.push_back(v);
  }
  return p;
}

// One refill 4 s after the first pick that followed a full pile, never postponed or doubled;
// picks that outrun the pile stay sound and the refill restores everything.
TEST_F(StoreTest, ContainerRefillsOnceAfterTheFirstPick) {
  Scene& sc = e->beginScene("T");
  Pile p = pile(sc, 3);
  e->startScene();
  EXPECT_EQ(p.shown(), 3);
  EXPECT_EQ(p.c->currentObjNo, 2);
  EXPECT_FLOAT_EQ(p.objs[2]->position().y, 0.4f);
  for (int i = 0; i < 5; ++i) {  // more picks than the pile holds
    p.c->ObjectRemover();
    e->runFor(0.5);
  }
  EXPECT_EQ(p.shown(), 0);
  EXPECT_EQ(p.c->currentObjNo, -1);
  EXPECT_TRUE(p.c->isScheduled("ObjectReOnner"));
  e->runFor(1.55);  // 4.05 s after the first pick
  EXPECT_EQ(p.shown(), 3);
  EXPECT_EQ(p.c->currentObjNo, 2);
  EXPECT_FALSE(p.c->refiilling);
  EXPECT_FALSE(p.c->isScheduled("ObjectReOnner"));
  e->runFor(1.0);
  p.c->ObjectRemover();  // a new wait starts
  e->runFor(3.9);
  EXPECT_EQ(p.shown(), 2);
  e->runFor(0.2);
  EXPECT_EQ(p.shown(), 3);
}

// New game, one section of four shelves with turn-by-turn pads; then unlocking shelf 1 and
// the last one.
TEST_F(StoreTest, RoomRestoresTurnByTurnAndUnlocks) {
  Scene& sc = e->beginScene("T");
  SceneObject* ro = sc.create("room");
  RoomManager* room = ro->add<RoomManager>();
  room->savePath = "/room.save";
  room->turnByTurnOnnerStacks = true;
  SceneObject* spawner = sc.create("spawner");
  spawner->setActive(false);
  room->spawner = spawner;
  auto saved = std::make_shared<SavedStacks>();
  Stacks section;
  std::vector<SceneObject*> pads;
  for (int j = 0; j < 4; ++j) {
    Shelf sh = shelf(sc, "shelf" + std::to_string(j), 2, 2, 0, ro);
    SceneObject* pad = sc.create("pad" + std::to_string(j));
    pads.push_back(pad);
    section.stacks.push_back({sh.s, false, pad, 10 + j});
    saved->stacks->push_back(std::make_shared<SubSavedStacks>(SubSavedStacks{j == 0}));
  }
  room->rooms.push_back(section);
  room->saving.rooms->push_back(saved);
  e->startScene();
  auto active = [&](int j) { return room->rooms[0].stacks[size_t(j)].stack->object().activeSelf(); };
  EXPECT_TRUE(active(0));
  EXPECT_FALSE(active(1));
  EXPECT_FALSE(pads[0]->activeSelf());
  EXPECT_TRUE(pads[1]->activeSelf());
  EXPECT_FALSE(pads[2]->activeSelf());
  EXPECT_FALSE(pads[3]->activeSelf());
  EXPECT_EQ(room->totalStacks, 4);
  EXPECT_EQ(room->currentStackUnlockedNo, 1);
  EXPECT_EQ(room->currentCustomersCapicity, 10);
  EXPECT_TRUE(spawner->activeSelf());

  room->StackUnlocked(0, 1);
  room->Save();
  EXPECT_TRUE(active(1));
  EXPECT_TRUE(pads[2]->activeSelf());
  EXPECT_EQ(room->currentCustomersCapicity, 21);
  auto file = records::loadFile<RoomSlotSaving>(tmp.file("/room.save"));
  ASSERT_TRUE(file);
  std::vector<bool> flags;
  for (auto& s : *(*file->rooms)[0]->stacks) flags.push_back(s->isAvailable);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false}));

  room->StackUnlocked(0, 2);
  room->StackUnlocked(0, 3);
  EXPECT_EQ(room->currentStackUnlockedNo, 4);
  LogCapture log;
  room->StackUnlocked(3, 0);  // no such section: refused with a line
  EXPECT_EQ(log.errors().size(), 1u);
  room->StackUnlocked(0, 1);  // open already: a line, and nothing counted twice
  EXPECT_EQ(log.count("Room room: shelf 1 of section 0 is open already"), 1);
  EXPECT_EQ(room->currentStackUnlockedNo, 4);
  EXPECT_EQ(room->currentCustomersCapicity, 10 + 11 + 12 + 13);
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
  Scene& sc = e->beginScene("T");
  SceneObject* ro = sc.create("room");
  RoomManager* room = ro->add<RoomManager>();
  room->savePath = "/room.save";
  std::vector<Counting*> workers;
  for (int i = 0; i < 2; ++i) {
    auto saved = std::make_shared<SavedStacks>();
    Stacks section;
    workers.push_back(sc.create("worker" + std::to_string(i))->add<Counting>());
    section.worker = workers.back();
    for (int j = 0; j < 2; ++j) {
      Shelf sh = shelf(sc, "shelf" + std::to_string(i) + std::to_string(j), 2, 2, 0, ro);
      section.stacks.push_back({sh.s, i == 1 && j == 1, nullptr, 5});
      saved->stacks->push_back(std::make_shared<SubSavedStacks>(SubSavedStacks{j == 0}));
    }
    room->rooms.push_back(section);
    room->saving.rooms->push_back(saved);
  }
  e->startScene();
  EXPECT_EQ(workers[0]->looks, 1);
  EXPECT_EQ(workers[1]->looks, 1);
  EXPECT_EQ(room->currentCustomersCapicity, 10);
  room->StackUnlocked(0, 1);
  EXPECT_EQ(workers[0]->looks, 2);
  EXPECT_EQ(workers[1]->looks, 1);
  room->StackUnlocked(0, 1);
  EXPECT_EQ(workers[0]->looks, 2);
  room->StackUnlocked(1, 1);  // open by design, not yet in the save
  EXPECT_EQ(workers[1]->looks, 2);
  EXPECT_EQ(room->currentCustomersCapicity, 20);
  EXPECT_TRUE((*(*room->saving.rooms)[1]->stacks)[1]->isAvailable);
}

}  // namespace
}  // namespace sf::test
