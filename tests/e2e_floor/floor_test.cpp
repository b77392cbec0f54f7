#include <gtest/gtest.h>

#include <filesystem>

#include "app/script.h"
#include "carriers/material.h"
#include "carriers/player.h"
#include "carriers/register.h"
#include "carriers/walk_verb.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/nav/register.h"
#include "platform/services/animator.h"
#include "platform/services/device.h"
#include "platform/services/register.h"
#include "platform/ui/register.h"
#include "state/inventory.h"
#include "state/register.h"
#include "state/saving.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/register.h"
#include "store/room_manager.h"
#include "tests/state/fixture.h"

namespace sf::test {
namespace {

const Registry& reg() {
  static Registry* r = [] {
    auto* x = new Registry();
    registerServiceTypes(*x);
    registerUiTypes(*x);
    registerStateTypes(*x);
    registerNavTypes(*x);
    registerStoreTypes(*x);
    registerCarrierTypes(*x);
    return x;
  }();
  return *r;
}

// The fixture floor, loaded headless over a data folder that outlives restarts.
struct Floor {
  std::string folder;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<RecordingHaptics> haptics;

  explicit Floor(std::string dataFolder) : folder(std::move(dataFolder)) { start(); }

  void start() {
    engine.reset();
    engine = makeEngine(folder);
    haptics = std::make_shared<RecordingHaptics>();
    engine->setService<Haptics>(haptics);
    installNavigation(*engine);
    registerSceneFiles(*engine, SF_FLOOR_FIXTURES, reg());
    const std::string err = engine->loadScene("Floor");
    ASSERT_EQ(err, "");
  }
  template <class T>
  T* get(const std::string& key) const {
    SceneObject* o = engine->scene()->findByKey(key);
    return o ? o->get<T>() : nullptr;
  }
  SceneObject* obj(const std::string& key) const { return engine->scene()->findByKey(key); }
  Player& player() const { return *get<Player>("player"); }

  // Runs a script to its end (bounded) at 60 frames per second.
  void play(const std::string& text, double limit = 120) {
    InputScript script;
    ASSERT_EQ(script.parse(text, "floor.script"), "");
    script.attach(*engine);
    const double until = engine->now() + limit;
    while (!script.finished() && engine->now() < until) engine->frame(1.f / 60.f);
    ASSERT_TRUE(script.finished()) << "script did not finish";
  }
  int shown(const InventoryStack& s) const {
    int n = 0;
    for (SceneObject* v : s.stackOjects) n += v->activeSelf() ? 1 : 0;
    return n;
  }
};

int savedAmount(const std::string& folder, const std::string& savePath) {
  auto r = records::loadFile<Inventory>(folder + savePath);
  if (!r) return -1;
  return (*r->Items)[0]->amount;
}

class FloorRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerWalkVerb(); }
  TempFolder tmp;
};

// The whole slice: walk to the container, fill the pile (the fifth unit buzzes), stock the
// first shelf until it is full, go back for more, put the rest on the second shelf; the
// shelves' files hold the counts and a restart shows them again.
TEST_F(FloorRun, PickStockAndRestart) {
  LogCapture log;
  Floor f(tmp.path);
  InventoryStack& a = *f.get<InventoryStack>("shelfA");
  InventoryStack& b = *f.get<InventoryStack>("shelfB");
  Player& p = f.player();
  ASSERT_TRUE(f.obj("shelfA")->activeInHierarchy());
  ASSERT_NE(f.engine->service<NavWorld>()->mesh(), nullptr);

  f.play("walk toysBox\nwait 1.5\n");
  EXPECT_EQ(p.pickedCapcity, 5);
  EXPECT_EQ(p.pickedObjType, StackTpye::toys);
  ASSERT_EQ(f.haptics->pulses.size(), 1u);  // with the fifth unit
  EXPECT_FLOAT_EQ(f.haptics->pulses[0].intensity, 0.25f);
  EXPECT_FLOAT_EQ(f.haptics->pulses[0].sharpness, 0.7f);
  EXPECT_TRUE(p.anim->getBool("pick"));

  // Walking there and not teleporting: the character was on its way for a while.
  f.play("walk shelfA\nwait 1.5\n");
  EXPECT_EQ(a.capcityUsed, 5);
  EXPECT_EQ(f.shown(a), 5);
  EXPECT_EQ(p.pickedCapcity, 0);
  EXPECT_EQ(p.pickedObjType, StackTpye::none);
  EXPECT_FALSE(p.anim->getBool("pick"));
  EXPECT_EQ(f.haptics->pulses.size(), 2u);  // the last unit dropped
  EXPECT_EQ(savedAmount(tmp.path, "/shelf_a.save"), 5);

  f.play("walk toysBox\nwait 1.5\nwalk shelfA\nwait 1.5\nwalk shelfB\nwait 1.5\n");
  EXPECT_EQ(a.capcityUsed, 7);
  EXPECT_TRUE(a.fullCapcity);
  EXPECT_EQ(b.capcityUsed, 3);
  EXPECT_EQ(savedAmount(tmp.path, "/shelf_a.save"), 7);
  EXPECT_EQ(savedAmount(tmp.path, "/shelf_b.save"), 3);
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();

  f.start();
  InventoryStack& a2 = *f.get<InventoryStack>("shelfA");
  InventoryStack& b2 = *f.get<InventoryStack>("shelfB");
  EXPECT_EQ(a2.capcityUsed, 7);
  EXPECT_TRUE(a2.fullCapcity);
  EXPECT_EQ(f.shown(a2), 7);
  EXPECT_EQ(b2.capcityUsed, 3);
  EXPECT_EQ(f.shown(b2), 3);
  EXPECT_EQ(f.player().pickedCapcity, 0);  // the carried pile is not saved
}

// Carrying toys into the laptop container: the next pick changes the kind for the whole pile
// and dresses every carried visual in the laptop material; a toys shelf then refuses it.
TEST_F(FloorRun, LaptopPickRedressesThePile) {
  Floor f(tmp.path);
  Player& p = f.player();
  f.play("walk toysBox\nwait 1.5\nwalk laptopBox\nwait 0.5\n");
  ASSERT_EQ(p.pickedCapcity, 5);
  EXPECT_EQ(p.pickedObjType, StackTpye::toys);  // full: nothing picked here
  // A bigger pile (a higher capacity level) leaves what is carried alone.
  p.currentCapacityNo = 4;
  p.CapacitySetter();
  EXPECT_EQ(p.currentCapacity, 9);
  EXPECT_EQ(p.pickedCapcity, 5);
  f.play("wait 0.3\n");
  ASSERT_GE(p.pickedCapcity, 6);
  EXPECT_EQ(p.pickedObjType, StackTpye::laptop);
  EXPECT_EQ(p.previousPickedType, StackTpye::laptop);
  const Material* laptop = p.matsPicObjs[0];
  for (SceneObject* c : p.pickedobjs) EXPECT_EQ(c->get<MeshRenderer>()->material, laptop);
  const int carried = p.pickedCapcity;
  f.play("walk shelfA\nwait 1\n");
  EXPECT_EQ(f.get<InventoryStack>("shelfA")->capcityUsed, 0);
  EXPECT_GE(p.pickedCapcity, carried);  // nothing dropped (it may pick on its way out)
}

// The pizza room: pizza travels in its own pile.
TEST_F(FloorRun, PizzaUsesItsOwnPile) {
  Floor f(tmp.path);
  Player& p = f.player();
  f.play("walk pizzaBox\nwait 0.5\n");
  ASSERT_GE(p.pickedCapcity, 1);
  EXPECT_TRUE(p.pickedPizas[0]->activeSelf());
  EXPECT_FALSE(p.pickedobjs[0]->activeSelf());
  const int carried = p.pickedCapcity;
  f.play("walk pizzaShelf\nwait 1.5\n");
  EXPECT_GE(f.get<InventoryStack>("pizzaShelf")->capcityUsed, carried);
  EXPECT_EQ(p.pickedCapcity, 0);
  EXPECT_FALSE(p.pickedPizas[0]->activeSelf());
}

// A walk to something that is not there ends at once with an error line, and the script
// goes on.
TEST_F(FloorRun, WalkToAMissingObjectIsAnError) {
  LogCapture log;
  Floor f(tmp.path);
  f.play("walk nowhere\nwait 0.1\n");
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("walk nowhere: no such object"), std::string::npos);
}

// Room restore with saved flags: a room whose file says the second shelf is locked keeps it
// inactive after a restart, while the designer record opens it on a new game.
TEST_F(FloorRun, RoomFileDecidesAtRestart) {
  Floor f(tmp.path);
  RoomManager& room = *f.get<RoomManager>("toysRoom");
  EXPECT_EQ(room.totalStacks, 2);
  EXPECT_EQ(room.currentStackUnlockedNo, 2);
  EXPECT_EQ(room.currentCustomersCapicity, 4);
  EXPECT_TRUE(f.obj("toysSpawner")->activeSelf());
  (*(*room.saving.rooms)[0]->stacks)[1]->isAvailable = false;
  room.Save();
  f.start();
  RoomManager& again = *f.get<RoomManager>("toysRoom");
  EXPECT_FALSE(f.obj("shelfB")->activeSelf());
  EXPECT_TRUE(f.obj("shelfA")->activeSelf());
  EXPECT_EQ(again.currentCustomersCapicity, 2);
  EXPECT_EQ(again.currentStackUnlockedNo, 1);
}

}  // namespace
}  // namespace sf::test
