#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script.h"
#include "app/walk_verb.h"
#include "carriers/player.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/render/mesh.h"
#include "platform/services/animator.h"
#include "platform/services/device.h"
#include "state/goods.h"
#include "state/inventory.h"
#include "state/saving.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/status.h"
#include "tests/support/world.h"

namespace sf::test {
namespace {

// Every activation and deactivation of the objects that carry a probe, in order.
std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

class ActivationProbe : public Component {
  SF_COMPONENT(ActivationProbe)
 public:
  void onActivated() override { events().push_back(object().key() + " on"); }
  void onDeactivated() override { events().push_back(object().key() + " off"); }
};

const Registry& reg() { return registryWith<ActivationProbe>(); }

// A fixture scene of the shipped templates, loaded headless over a data folder that outlives
// restarts.
struct Floor {
  std::string folder;
  std::string scene;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<RecordingHaptics> haptics;
  std::unique_ptr<World> world;

  explicit Floor(std::string dataFolder, std::string sceneName = "Floor")
      : folder(std::move(dataFolder)), scene(std::move(sceneName)) {
    start();
  }

  void start() {
    world.reset();
    engine.reset();
    engine = makeEngine(folder);
    haptics = std::make_shared<RecordingHaptics>();
    engine->setService<Haptics>(haptics);
    installNavigation(*engine);
    ownAssets(*engine, SF_FLOOR_FIXTURES);
    events().clear();
    std::ifstream in(std::string(SF_FLOOR_FIXTURES) + "/scenes/" + scene + ".json");
    std::stringstream text;
    text << in.rdbuf();
    world = std::make_unique<World>(*engine, text.str(), scene, reg());
  }
  template <class T>
  T* get(const std::string& key) const {
    return world->get<T>(key);
  }
  SceneObject* obj(const std::string& key) const { return world->obj(key); }
  Player& player() const { return *get<Player>("player"); }

  // Runs a script to its end (bounded) at 60 frames per second.
  void play(const std::string& text, double limit = 120) {
    InputScript script;
    ASSERT_TRUE(succeeded(script.parse(text, "floor.script")));
    script.attach(*engine);
    const double until = engine->now() + limit;
    while (!script.finished() && engine->now() < until) engine->frame(1.f / 60.f);
    ASSERT_TRUE(script.finished()) << "script did not finish";
  }
  // "1" for every object that is active itself, "0" for the others.
  std::string pattern(std::initializer_list<const char*> keys) const {
    std::string out;
    for (const char* k : keys) out += obj(k)->activeSelf() ? '1' : '0';
    return out;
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
// shelves' files hold the counts and a restart shows them again. Two piles of five fill the
// shipped shelf and spill over.
TEST_F(FloorRun, PickStockAndRestart) {
  LogCapture log;
  Floor f(tmp.path);
  InventoryStack& a = *f.get<InventoryStack>("shelfA");
  InventoryStack& b = *f.get<InventoryStack>("shelfB");
  Player& p = f.player();
  ASSERT_TRUE(f.obj("shelfA")->activeInHierarchy());
  ASSERT_NE(f.engine->service<NavWorld>()->mesh(), nullptr);
  const int full = a.totalCapcity;
  ASSERT_GT(full, 5);
  ASSERT_LT(full, 10);
  const std::string fileA = a.inventory->savePath, fileB = b.inventory->savePath;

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
  EXPECT_EQ(savedAmount(tmp.path, fileA), 5);

  f.play("walk toysBox\nwait 1.5\nwalk shelfA\nwait 1.5\nwalk shelfB\nwait 1.5\n");
  EXPECT_EQ(a.capcityUsed, full);
  EXPECT_TRUE(a.fullCapcity);
  EXPECT_EQ(b.capcityUsed, 10 - full);
  EXPECT_EQ(savedAmount(tmp.path, fileA), full);
  EXPECT_EQ(savedAmount(tmp.path, fileB), 10 - full);
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();

  f.start();
  InventoryStack& a2 = *f.get<InventoryStack>("shelfA");
  InventoryStack& b2 = *f.get<InventoryStack>("shelfB");
  EXPECT_EQ(a2.capcityUsed, full);
  EXPECT_TRUE(a2.fullCapcity);
  EXPECT_EQ(f.shown(a2), full);
  EXPECT_EQ(b2.capcityUsed, 10 - full);
  EXPECT_EQ(f.shown(b2), 10 - full);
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
  EXPECT_EQ(p.currentCapacity, p.capacityLevels[4]);
  ASSERT_GT(p.currentCapacity, 5);
  EXPECT_EQ(p.pickedCapcity, 5);
  f.play("wait 0.3\n");
  ASSERT_GE(p.pickedCapcity, 6);
  EXPECT_EQ(p.pickedObjType, StackTpye::laptop);
  EXPECT_EQ(p.previousPickedType, StackTpye::laptop);
  ASSERT_NE(p.goods, nullptr);
  const GoodsKind* laptop = p.goods->find(StackTpye::laptop);
  ASSERT_TRUE(laptop && laptop->material);
  for (SceneObject* c : p.pickedobjs) {
    EXPECT_EQ(c->get<MeshRenderer>()->material, laptop->material);
    EXPECT_EQ(c->get<MeshRenderer>()->model, laptop->model);
  }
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

// The probe events of the objects whose keys start with `prefix`.
std::vector<std::string> eventsOf(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : events())
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

std::vector<bool> savedShelves(const std::string& file) {
  std::vector<bool> flags;
  auto r = records::loadFile<RoomSlotSaving>(file);
  if (!r) return flags;
  for (auto& s : *(*r->rooms)[0]->stacks) flags.push_back(s->isAvailable);
  return flags;
}

// A new game in a room of four shelves with turn-by-turn pads, then unlocking shelf by shelf:
// the unlock holds across a restart only once the room has saved it; the last unlock shows no
// further pad; a damaged room file falls back to the designer record.
TEST_F(FloorRun, TurnByTurnRoomRestoresAndUnlocks) {
  const std::string file = tmp.file("/room_tbt.save");
  Floor f(tmp.path, "Rooms");
  auto room = [&] { return f.get<RoomManager>("tbtRoom"); };
  EXPECT_EQ(f.pattern({"tbt0", "tbt1", "tbt2", "tbt3"}), "1000");
  EXPECT_EQ(f.pattern({"tbtPad0", "tbtPad1", "tbtPad2", "tbtPad3"}), "0100");
  EXPECT_EQ(f.pattern({"tbtCounter", "tbtCounterPad"}), "01");  // locked, pad as designed
  EXPECT_FALSE(room()->rooms[0].isCounterAvailable);
  EXPECT_EQ(room()->totalStacks, 4);
  EXPECT_EQ(room()->currentStackUnlockedNo, 1);
  EXPECT_EQ(room()->currentCustomersCapicity, 2);
  std::vector<std::string> order = eventsOf("tbt");
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), "tbtSpawner on");  // customers only once the room is restored
  EXPECT_EQ(std::count(order.begin(), order.end(), "tbtSpawner on"), 1);

  room()->StackUnlocked(0, 1);
  EXPECT_EQ(f.pattern({"tbt0", "tbt1", "tbt2", "tbt3"}), "1100");
  EXPECT_TRUE(f.obj("tbtPad2")->activeSelf());
  EXPECT_EQ(room()->currentCustomersCapicity, 5);
  EXPECT_FALSE(save::fileExists(file));  // the pad saves, not the room
  f.start();
  EXPECT_EQ(f.pattern({"tbt0", "tbt1", "tbt2", "tbt3"}), "1000");

  room()->StackUnlocked(0, 1);
  room()->Save();
  EXPECT_EQ(savedShelves(file), (std::vector<bool>{true, true, false, false}));
  f.start();
  EXPECT_EQ(f.pattern({"tbt0", "tbt1", "tbt2", "tbt3"}), "1100");
  EXPECT_EQ(f.pattern({"tbtPad0", "tbtPad1", "tbtPad2", "tbtPad3"}), "0010");
  EXPECT_EQ(room()->currentStackUnlockedNo, 2);
  EXPECT_EQ(room()->currentCustomersCapicity, 5);
  EXPECT_EQ(f.get<InventoryStack>("tbt1")->capcityUsed, 0);

  {
    LogCapture log;
    room()->StackUnlocked(0, 2);
    EXPECT_TRUE(f.obj("tbtPad3")->activeSelf());
    f.obj("tbtPad2")->setActive(false);  // as the finished pad does
    f.obj("tbtPad3")->setActive(false);
    room()->StackUnlocked(0, 3);
    EXPECT_EQ(room()->currentStackUnlockedNo, 4);
    EXPECT_EQ(f.pattern({"tbtPad0", "tbtPad1", "tbtPad2", "tbtPad3"}), "0000");
    EXPECT_TRUE(log.errors().empty());
  }
  room()->Save();
  EXPECT_EQ(savedShelves(file), (std::vector<bool>{true, true, true, true}));
  f.start();
  EXPECT_EQ(f.pattern({"tbt0", "tbt1", "tbt2", "tbt3"}), "1111");
  EXPECT_EQ(f.pattern({"tbtPad0", "tbtPad1", "tbtPad2", "tbtPad3"}), "0000");
  EXPECT_EQ(room()->currentCustomersCapicity, 14);

  {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a room";
    LogCapture log;
    f.start();
    EXPECT_EQ(f.pattern({"tbt0", "tbt1", "tbt2", "tbt3"}), "1000");
    EXPECT_EQ(f.pattern({"tbtPad0", "tbtPad1", "tbtPad2", "tbtPad3"}), "0100");
    EXPECT_FALSE(log.errors().empty());
  }
}

// Without turn-by-turn every locked shelf shows its pad; a saved counter flag opens the
// counter and hides its pad; a shelf the designer marked available but the record does not
// is switched off and on again and adds nothing to the capacity.
TEST_F(FloorRun, OpenRoomShowsEveryPadAndItsCounter) {
  Floor f(tmp.path, "Rooms");
  RoomManager& room = *f.get<RoomManager>("openRoom");
  EXPECT_EQ(f.pattern({"openPad0", "openPad1", "openPad2"}), "111");
  EXPECT_EQ(f.pattern({"open0", "open1", "open2"}), "001");
  EXPECT_EQ(eventsOf("open2"), (std::vector<std::string>{"open2 on", "open2 off", "open2 on"}));
  EXPECT_EQ(room.currentCustomersCapicity, 0);
  EXPECT_EQ(room.currentStackUnlockedNo, 0);
  EXPECT_EQ(room.totalStacks, 3);
  EXPECT_EQ(f.pattern({"openCounter", "openCounterPad"}), "10");
  EXPECT_TRUE(room.rooms[0].isCounterAvailable);
  EXPECT_EQ(eventsOf("open").back(), "openSpawner on");

  room.StackUnlocked(0, 0);
  room.Save();
  f.start();
  EXPECT_EQ(f.pattern({"open0", "open1", "open2"}), "101");
  EXPECT_EQ(f.pattern({"openPad0", "openPad1", "openPad2"}), "011");
  EXPECT_EQ(f.get<RoomManager>("openRoom")->currentCustomersCapicity, 2);
}

}  // namespace
}  // namespace sf::test
