// The shipped mall's designer data, checked for what the code takes on trust: pads that can
// open what they name and keep what is paid in a file of their own, queues long enough for the
// customers that reach them, every kind of goods on sale, a tutorial whose every task can be
// reported, the courier's tables for every number of shops open, a reset that misses no file,
// one walkable floor joining every shop, and a name for everything the balance report names.
// Index: pads, display names, save files, queues, staff, the first pad, the tutorial, the
// courier, the floor, sprites, and pads reached from every side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/support/status.h"
#include "app/runner.h"
#include "carriers/player.h"
#include "carriers/worker.h"
#include "checkout/cash_counter.h"
#include "checkout/cash_stack.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widgets.h"
#include "platform/nav/nav_world.h"
#include "platform/services/character_motor.h"
#include "platform/services/input.h"
#include "progression/cash_man.h"
#include "progression/onner_objects.h"
#include "progression/player_upgrade_manager.h"
#include "progression/rewarded_video.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/data_clear.h"
#include "state/saving.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "store/customer.h"
#include "store/customer_spawner.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

std::string keyOf(const SceneObject* o) { return o ? o->key() : std::string("null"); }
std::string keyOf(const Component* c) { return c ? c->object().key() : std::string("null"); }

// The play scene of a new game, loaded once for every test here.
class MallData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = (std::filesystem::temp_directory_path() / ("sf-mall-data-" + std::to_string(::getpid()))).string();
    sf::test::removeFolder(dir_);
    quiet_ = new LogCapture();
    e_ = new Engine();
    ASSERT_TRUE(succeeded(setUpGame(*e_, {SHOPFLOOR_ASSETS, dir_})));
    ASSERT_TRUE(succeeded(e_->loadScene("Gameplay")));
  }
  static void TearDownTestSuite() {
    delete e_;
    delete quiet_;
    sf::test::removeFolder(dir_);
  }
  Scene& s() { return *e_->scene(); }
  GameManager& gm() { return *GameManager::instance; }
  std::vector<RoomManager*> rooms() {
    std::vector<RoomManager*> out;
    for (const TotalRooms& r : gm().roomManagers) out.push_back(r.room ? r.room->get<RoomManager>() : nullptr);
    return out;
  }
  // Known to the save layer, so that the reset clears its file.
  bool registered(const SavingBehaviour* owner) {
    const auto all = saving::owners(*e_);
    return std::find(all.begin(), all.end(), owner) != all.end();
  }

  static inline std::string dir_;
  static inline LogCapture* quiet_ = nullptr;
  static inline Engine* e_ = nullptr;
};

TEST_F(MallData, EveryPadOpensWhatItNamesAndKeepsItsOwnFile) {
  std::map<const InventoryObject*, const OnnerObjects*> owner;
  const std::vector<RoomManager*> rs = rooms();
  int pads = 0;
  for (OnnerObjects* pad : s().findAll<OnnerObjects>()) {
    ++pads;
    SCOPED_TRACE(keyOf(pad));
    ASSERT_NE(pad->cashInventory, nullptr);
    auto [it, fresh] = owner.emplace(pad->cashInventory, pad);
    EXPECT_TRUE(fresh) << "shares its container with " << keyOf(it->second);
    EXPECT_TRUE(registered(pad->cashInventory)) << pad->cashInventory->savePath << " is unknown to the reset";
    EXPECT_EQ(pad->item.Name, "Cash");
    switch (pad->typeOfObj) {
      case OnnerType::stack: {
        ASSERT_NE(pad->room, nullptr);
        ASSERT_LT(size_t(pad->roomNo), pad->room->rooms.size());
        const Stacks& section = pad->room->rooms[size_t(pad->roomNo)];
        ASSERT_LT(size_t(pad->StackNo), section.stacks.size());
        EXPECT_EQ(section.stacks[size_t(pad->StackNo)].onner, &pad->object());
        EXPECT_GT(pad->price, 0);
        break;
      }
      case OnnerType::counter: {
        ASSERT_NE(pad->room, nullptr);
        ASSERT_LT(size_t(pad->roomNo), pad->room->rooms.size());
        EXPECT_EQ(pad->room->rooms[size_t(pad->roomNo)].cashOnner, &pad->object());
        EXPECT_GT(pad->price, 0);
        break;
      }
      case OnnerType::room:
        ASSERT_LT(size_t(pad->roomNoToUnlock), gm().roomManagers.size());
        EXPECT_EQ(gm().roomManagers[size_t(pad->roomNoToUnlock)].roomOnner, &pad->object());
        EXPECT_GT(pad->price, 0);
        break;
      case OnnerType::adVending:
        ASSERT_LT(size_t(pad->VendingMachineOnnerNo), gm().VendingMachinesOnners.size());
        EXPECT_EQ(gm().VendingMachinesOnners[size_t(pad->VendingMachineOnnerNo)], &pad->object());
        EXPECT_EQ(pad->price, 0) << "a video pad takes no cash";
        break;
    }
  }
  // Each locked shelf and counter has its pad; each room after the first and each vending machine too.
  int expected = int(gm().roomManagers.size()) - 1 + int(gm().VendingMachines.size());
  for (RoomManager* r : rs) {
    ASSERT_NE(r, nullptr);
    for (const Stacks& section : r->rooms) {
      for (const SubStacks& shelf : section.stacks) expected += shelf.onner != nullptr;
      for (const SubStacks& shelf : section.stacks) EXPECT_TRUE(shelf.isAvailable || shelf.onner) << keyOf(r);
      expected += section.cashOnner != nullptr;
      EXPECT_TRUE(section.isCounterAvailable || section.cashOnner) << keyOf(r);
    }
  }
  EXPECT_EQ(pads, expected);
}

// The balance report speaks of what the player sees: every pad, shop and staff row has a name of
// its own, and a shop's pad bears the shop's name (which is how the report finds when it opened).
TEST_F(MallData, EveryPadShopAndRowHasADisplayNameOfItsOwn) {
  std::map<std::string, std::string> taken;  // name -> the key that has it
  auto named = [&](const std::string& name, const std::string& key) {
    EXPECT_FALSE(name.empty()) << key << " has no display name";
    auto [it, fresh] = taken.emplace(name, key);
    EXPECT_TRUE(fresh) << key << " and " << it->second << " are both \"" << name << "\"";
    EXPECT_EQ(name.find_first_of(";="), std::string::npos) << name << ": ';' and '=' separate the report's names";
  };
  for (OnnerObjects* pad : s().findAll<OnnerObjects>()) {
    named(pad->displayName, keyOf(pad));
    if (pad->typeOfObj == OnnerType::room) {
      const TotalRooms& opened = gm().roomManagers.at(size_t(pad->roomNoToUnlock));
      ASSERT_NE(opened.room, nullptr);
      EXPECT_EQ(pad->displayName, opened.room->get<RoomManager>()->displayName) << keyOf(pad);
    }
  }
  for (RoomManager* r : rooms()) {
    ASSERT_NE(r, nullptr);
    if (!r->displayName.empty() && taken.count(r->displayName)) continue;  // its pad's name
    named(r->displayName, keyOf(r));
  }
  for (UpgradeManager* m : s().findAll<UpgradeManager>())
    for (const Workers& w : m->workers) {
      ASSERT_NE(w.uiInfo, nullptr) << keyOf(m);
      named(w.uiInfo->displayName, keyOf(w.uiInfo.get()));
    }
  ASSERT_NE(PlayerUpgradeManager::instance, nullptr);
  for (const Players& p : PlayerUpgradeManager::instance->player) {
    ASSERT_NE(p.uiInfo, nullptr);
    named(p.uiInfo->displayName, keyOf(p.uiInfo.get()));
  }
}

// Every container of the play scene belongs to one holder and one file, every saving object has
// a file name of its own, and each is known to the save layer, which the reset clears.
TEST_F(MallData, EverySaveFileIsOneOwnersAndTheResetKnowsThemAll) {
  std::map<std::string, std::string> paths;  // save path -> owner
  auto claim = [&](const SavingBehaviour* owner, const std::string& who) {
    ASSERT_NE(owner, nullptr) << who;
    ASSERT_FALSE(owner->saveFile().empty()) << who;
    auto [it, fresh] = paths.emplace(owner->saveFile(), who);
    EXPECT_TRUE(fresh) << who << " and " << it->second << " share " << owner->saveFile();
    EXPECT_TRUE(registered(owner)) << who << ": " << owner->saveFile() << " is unknown to the reset";
  };
  std::map<const InventoryObject*, std::string> holder;
  auto hold = [&](const InventoryObject* inv, const std::string& who) {
    ASSERT_NE(inv, nullptr) << who;
    auto [it, fresh] = holder.emplace(inv, who);
    EXPECT_TRUE(fresh) << who << " and " << it->second << " share " << inv->savePath;
    if (fresh) claim(inv, who);
  };
  hold(gm().cashInventory, "wallet");
  for (Player* p : s().findAll<Player>()) hold(p->inventory, "player");
  for (InventoryStack* shelf : s().findAll<InventoryStack>()) hold(shelf->inventory, keyOf(shelf));
  for (CashStack* cash : s().findAll<CashStack>()) hold(cash->inventory, keyOf(cash));
  for (OnnerObjects* pad : s().findAll<OnnerObjects>()) hold(pad->cashInventory, keyOf(pad));
  claim(&gm(), "game manager");
  for (UpgradeManager* station : s().findAll<UpgradeManager>()) claim(station, keyOf(station));
  ASSERT_NE(PlayerUpgradeManager::instance, nullptr);
  claim(PlayerUpgradeManager::instance, "player upgrades");
  for (RoomManager* r : rooms()) claim(r, keyOf(r));
  ASSERT_NE(TutorialManager::instance, nullptr);
  EXPECT_EQ(gm().tutorialManger.get(), static_cast<TutorialLink*>(TutorialManager::instance));
  claim(TutorialManager::instance, "tutorial");
  // And nothing else saves: every file the save layer knows has its owner above.
  for (SavingBehaviour* o : saving::owners(*e_)) {
    auto* inv = dynamic_cast<InventoryObject*>(o);
    if (inv && !holder.count(inv)) {
      EXPECT_EQ(o->saveFile(), "/carried_items.save") << "nobody's";
    }
  }
}

// A queue holds every customer who can reach its counter: those of the room's pool who want the
// section's kind, as far as the section's standing places let them in.
TEST_F(MallData, EveryCounterHasAPlaceInItsQueueForEveryCustomerWhoCanReachIt) {
  std::set<StackTpye> sold;
  for (RoomManager* r : rooms()) {
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->spawner, nullptr) << keyOf(r);
    const CustomerSpawner* spawner = r->spawner->get<CustomerSpawner>();
    ASSERT_NE(spawner, nullptr) << keyOf(r);
    std::map<StackTpye, int> wanting;
    for (const Customer* c : spawner->customers) {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->roomManager, r) << keyOf(c) << " is pooled in " << keyOf(r) << " but shops elsewhere";
      ++wanting[c->customerWants];
    }
    std::set<StackTpye> kinds;
    int places = 0;
    for (const Stacks& section : r->rooms) {
      SCOPED_TRACE(keyOf(r) + " " + std::to_string(int(section.theseStackContains)));
      EXPECT_TRUE(kinds.insert(section.theseStackContains).second) << "two sections of one kind share its customers";
      sold.insert(section.theseStackContains);
      int sectionPlaces = 0;
      for (const SubStacks& shelf : section.stacks) {
        ASSERT_NE(shelf.stack, nullptr);
        EXPECT_EQ(shelf.stack->type, section.theseStackContains);
        sectionPlaces += int(shelf.stack->points.size());
        EXPECT_EQ(shelf.customerCapacity, int(shelf.stack->points.size())) << "capacity and places disagree";
      }
      places += sectionPlaces;
      auto* counter = dynamic_cast<CashCounter*>(section.cashCounter.get());
      ASSERT_NE(counter, nullptr);
      const int reach = std::min(wanting[section.theseStackContains], sectionPlaces);
      EXPECT_GE(int(counter->positons.size()), reach) << keyOf(counter);
      EXPECT_GT(wanting[section.theseStackContains], 0) << "nobody comes for it";
      for (const SceneObject* q : counter->positons) EXPECT_NE(q, nullptr);
      // A pool larger than what can be in the room at once, so that a customer can always be drawn.
      ASSERT_FALSE(section.containerPos.empty());
      const ObjectContainer* box = section.containerPos.front()->get<ObjectContainer>();
      ASSERT_NE(box, nullptr) << "the worker's pick-up point is no supply container";
      EXPECT_EQ(box->objectContainedType, section.theseStackContains);
    }
    for (const auto& [kind, n] : wanting) EXPECT_TRUE(kinds.count(kind)) << keyOf(r) << " pools customers for a kind it does not sell";
    EXPECT_GE(int(spawner->customers.size()), 1);
    EXPECT_LE(places, r->maxCustomersCapicity);
  }
  for (StackTpye kind : {StackTpye::toys, StackTpye::pizza, StackTpye::menCloth, StackTpye::femaleCloth,
                         StackTpye::basketBall, StackTpye::RugyBall, StackTpye::mobile, StackTpye::laptop})
    EXPECT_TRUE(sold.count(kind)) << "kind " << int(kind) << " is sold nowhere";
}

// Every section has a worker of its kind, and one station hires it and its counter's cashier.
TEST_F(MallData, EverySectionHasItsWorkerAndAStationHiresItAndItsCashier) {
  std::map<const Worker*, int> workers;
  std::map<const CashCounter*, int> cashiers;
  for (UpgradeManager* st : s().findAll<UpgradeManager>()) {
    EXPECT_NE(st->uiParent, nullptr) << keyOf(st);
    EXPECT_NE(st->upgrdationpanel, nullptr) << keyOf(st);
    for (const Workers& w : st->workers) {
      ASSERT_NE(w.uiInfo, nullptr) << keyOf(st);
      EXPECT_NE(w.uiInfo->unlockBtn, nullptr);
      EXPECT_GE(w.info->priceSpeed ? w.info->priceSpeed->size() : 0u, 4u) << keyOf(st);
      EXPECT_GE(w.info->CurrentCapacityPrice ? w.info->CurrentCapacityPrice->size() : 0u, 4u) << keyOf(st);
      EXPECT_GT(w.unlockPrice, 0);
      EXPECT_FALSE(w.info->isAvailaible) << "staff are hired, not given";
      if (w.toUpgrade == Upgradeable::customer) ++workers[w.worker];
      else ++cashiers[w.cashUpgrade];
    }
  }
  ASSERT_NE(PlayerUpgradeManager::instance, nullptr);
  EXPECT_TRUE(PlayerUpgradeManager::instance->object().activeInHierarchy()) << "the player's levels apply from the start";
  ASSERT_EQ(PlayerUpgradeManager::instance->player.size(), 1u);
  EXPECT_EQ(PlayerUpgradeManager::instance->player[0].player.get(), Player::instance);
  EXPECT_GE(PlayerUpgradeManager::instance->player[0].info->priceSpeed->size(), 4u);
  for (RoomManager* r : rooms())
    for (const Stacks& section : r->rooms) {
      auto* w = dynamic_cast<Worker*>(section.worker.get());
      ASSERT_NE(w, nullptr) << keyOf(r);
      EXPECT_EQ(workers[w], 1) << keyOf(w);
      EXPECT_EQ(cashiers[dynamic_cast<CashCounter*>(section.cashCounter.get())], 1) << keyOf(r);
      EXPECT_EQ(w->workerType, section.theseStackContains) << keyOf(w);
      EXPECT_EQ(w->roomManager.get(), r) << keyOf(w);
      EXPECT_EQ(w->CapacityLevels.size(), 5u) << keyOf(w);
      EXPECT_EQ(w->speedLevels.size(), 5u) << keyOf(w);
      const int most = *std::max_element(w->CapacityLevels.begin(), w->CapacityLevels.end());
      EXPECT_GE(int(w->pickedobjs.size()), most) << keyOf(w) << " has too few carried visuals";
      EXPECT_FALSE(w->object().activeSelf()) << keyOf(w) << " works before it is hired";
    }
}

TEST_F(MallData, ANewGameCanPayItsFirstPadFromTheGrant) {
  int cheapest = INT32_MAX;
  for (OnnerObjects* pad : s().findAll<OnnerObjects>())
    if (pad->object().activeInHierarchy() && pad->typeOfObj != OnnerType::adVending) cheapest = std::min(cheapest, pad->price);
  EXPECT_LE(cheapest, 2500);
  EXPECT_EQ(gm().playerCoins, 2500);
}

// Each task is reported by an object of the mall with its id. What reports only once (a pad,
// which is gone when paid; a staff room's hire of a worker) must not be the task's only
// reporter: a player who pays it before the task comes would wait at that task for ever, and
// with it the courier and the interstitials. No task hides what an owner switches.
TEST_F(MallData, EveryTutorialTaskHasItsReporterAndHidesNoOwnersObject) {
  TutorialManager* tut = TutorialManager::instance;
  ASSERT_NE(tut, nullptr);
  ASSERT_GE(tut->tutorials.size(), 6u);
  struct Reports {
    int again = 0;  // reporters that report every time (a shelf, a crate, a cashier area)
    int once = 0;   // chances that are spent when used (pads, workers to hire)
  };
  std::map<int, Reports> reporters;
  for (auto* x : s().findAll<OnnerObjects>())
    if (x->tutorialLink) ++reporters[x->tutTaskId].once;
  for (auto* x : s().findAll<UpgradeManager>())
    if (x->tutorialLink)
      for (const Workers& w : x->workers) reporters[x->tutTaskNo1].once += w.toUpgrade == Upgradeable::customer;
  for (auto* x : s().findAll<InventoryStack>())
    if (x->tutorialLink) ++reporters[x->tutTaskNo].again;
  for (auto* x : s().findAll<ObjectContainer>())
    if (x->tutorialLink) ++reporters[x->tutTaskNo].again;
  for (auto* x : s().findAll<PlayerAsAcashier>())
    if (x->tutorialLink) ++reporters[x->tutTaskNo].again;
  std::set<const SceneObject*> owned;
  for (const TotalRooms& r : gm().roomManagers) {
    owned.insert(r.room);
    owned.insert(r.roomOnner);
    owned.insert(r.roomWalls.begin(), r.roomWalls.end());
  }
  owned.insert(gm().VendingMachines.begin(), gm().VendingMachines.end());
  owned.insert(gm().cashMan);
  // Switching an object switches what it holds: neither it nor anything under it may be one
  // an owner switches, nor a staff room, whose every activation hands the counters back to the
  // player and would stop one he stands behind.
  std::function<bool(const SceneObject*)> ownerManaged = [&](const SceneObject* o) {
    if (owned.count(o) || o->get<OnnerObjects>() || o->get<RoomManager>() || o->get<CashCounter>() ||
        o->get<InventoryStack>() || o->get<Worker>() || o->get<CashMan>() || o->get<CustomerSpawner>() ||
        o->get<UpgradeManager>() || o->get<PlayerUpgradeManager>())
      return true;
    return std::any_of(o->children().begin(), o->children().end(), ownerManaged);
  };
  std::set<int> ids;
  for (size_t i = 0; i < tut->tutorials.size(); ++i) {
    const Tutorials& t = tut->tutorials[i];
    SCOPED_TRACE("task " + std::to_string(i) + " id " + std::to_string(t.taskId));
    EXPECT_TRUE(ids.insert(t.taskId).second) << "two tasks share an id";
    const Reports r = reporters.count(t.taskId) ? reporters[t.taskId] : Reports{};
    EXPECT_TRUE(r.again > 0 || r.once > 1) << "reported " << r.again << " times over and " << r.once << " times once";
    EXPECT_FALSE(t.toOnObjs.empty()) << "a task shows where to go";
    for (const SceneObject* o : t.toOnObjs) {
      ASSERT_NE(o, nullptr);
      // The first task is on from the start; the others wait for their turn.
      EXPECT_EQ(o->activeSelf(), i == 0) << keyOf(o);
      EXPECT_FALSE(ownerManaged(o)) << keyOf(o);
    }
    for (const SceneObject* o : t.toOfObjs) EXPECT_FALSE(ownerManaged(o)) << keyOf(o);
    if (t.cameraeffect) {
      EXPECT_NE(t.targetofcam, nullptr);
    }
    EXPECT_GE(t.nexttaskOnnerTime, 0.f);
  }
  for (const auto& [id, r] : reporters) EXPECT_TRUE(ids.count(id)) << "task " << id << " is reported but no task has it";
  EXPECT_NE(tut->vcam, nullptr);
  EXPECT_NE(tut->PizaTutCompleteCam, nullptr);
  EXPECT_NE(tut->upgrdationpanel, nullptr);
  EXPECT_EQ(tut->currentTutroialno, 0);
}

// The courier has a gift and somewhere to wait for every number of shops that can be open, the
// spots in shops that are open then, and a way out into an "exit" volume.
TEST_F(MallData, TheCourierHasAGiftAndASpotForEveryNumberOfShopsOpen) {
  ASSERT_NE(gm().cashMan, nullptr);
  CashMan* c = gm().cashMan->get<CashMan>();
  ASSERT_NE(c, nullptr);
  const size_t shops = gm().roomManagers.size();
  ASSERT_GE(c->roomUnlockCashRange.size(), shops + 1);
  ASSERT_GE(c->pos.size(), shops + 1);
  std::map<const SceneObject*, size_t> roomIndex;
  for (size_t i = 0; i < shops; ++i) roomIndex[gm().roomManagers[i].room] = i;
  int lastMin = 0;
  for (size_t open = 1; open <= shops; ++open) {
    const cashRange& g = c->roomUnlockCashRange[open];
    EXPECT_GT(g.minCashGive, 0);
    EXPECT_GE(g.maxCashGive, g.minCashGive);
    EXPECT_GE(g.minCashGive, lastMin) << "the gift grows with the mall";
    lastMin = g.minCashGive;
    ASSERT_FALSE(c->pos[open].positions.empty());
    for (const SceneObject* spot : c->pos[open].positions) {
      ASSERT_NE(spot, nullptr);
      const SceneObject* room = spot;
      while (room && !roomIndex.count(room)) room = room->parent();
      ASSERT_NE(room, nullptr) << keyOf(spot) << " is in no shop";
      EXPECT_LT(roomIndex[room], open) << keyOf(spot) << " waits in a shop that is still shut";
    }
  }
  ASSERT_NE(c->outPos, nullptr);
  bool inExit = false;
  for (const std::unique_ptr<SceneObject>& o : s().objects())
    if (o->tag == "exit")
      for (const Collider* col : o->getAll<Collider>()) {
        const Vec3 p = o->inverseTransformPoint(c->outPos->position()) - col->center;
        inExit = inExit || (col->isTrigger && std::fabs(p.x) < col->size.x / 2 && std::fabs(p.z) < col->size.z / 2);
      }
  EXPECT_TRUE(inExit) << "the courier's way out is in no exit volume";
  // The offer's buttons: one asks for a video, the other only closes the offer.
  ASSERT_NE(c->videoPanel, nullptr);
  Event<> granted;
  int asked = 0;
  setRewardedVideoHook({&granted, [] { return true; }, [&] { ++asked; }});
  std::vector<int> asks;
  for (Button* b : s().findAll<Button>()) {
    if (!c->videoPanel->isAncestorOf(&b->object())) continue;
    c->videoPanel->setActive(true);
    const int before = asked;
    EXPECT_TRUE(b->click()) << keyOf(b);
    EXPECT_FALSE(c->videoPanel->activeSelf()) << keyOf(b) << " leaves the offer open";
    asks.push_back(asked - before);
  }
  clearRewardedVideoHook();
  std::sort(asks.begin(), asks.end());
  EXPECT_EQ(asks, (std::vector<int>{0, 1}));
}

// One walkable floor: from where the player starts, every shop's standing places, queue
// places, cashier areas, cash stacks, supply crates, pads and staff rooms can be walked to.
// The doors of locked shops are no part of the mesh (it is built once, with every shop open),
// so the shops hang together as a tree: no way between open shops leads through a shut one,
// where its door would stop the walker.
TEST_F(MallData, TheFloorIsOneIslandAndNoWayBetweenOpenShopsCrossesAShutOne) {
  NavWorld* nav = e_->service<NavWorld>();
  ASSERT_NE(nav, nullptr);
  const NavMesh* mesh = nav->mesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(Player::instance, nullptr);
  const Vec3 start = Player::instance->object().position();
  const std::vector<RoomManager*> rs = rooms();
  // A shop's floor, as the Room template lays it out: 36 x 26 m around the shop's object.
  auto inShop = [&](size_t i, const Vec3& p, float margin) {
    const Vec3 local = rs[i]->object().inverseTransformPoint(p);
    return std::fabs(local.x) < 18.f - margin && std::fabs(local.z) < 13.f - margin;
  };
  std::vector<const SceneObject*> goals;
  for (RoomManager* r : rs)
    for (const Stacks& section : r->rooms) {
      for (const SubStacks& shelf : section.stacks) {
        for (const Slots& place : shelf.stack->points) goals.push_back(place.point);
        goals.push_back(shelf.stack->workerPoint);
        goals.push_back(shelf.onner);
      }
      auto* counter = dynamic_cast<CashCounter*>(section.cashCounter.get());
      goals.insert(goals.end(), counter->positons.begin(), counter->positons.end());
      goals.push_back(counter->playerCashierCollider);
      goals.push_back(counter->cashStack ? &counter->cashStack->object() : nullptr);
      goals.push_back(section.cashOnner);
      goals.push_back(section.containerPos.front());
    }
  for (UpgradeManager* st : s().findAll<UpgradeManager>()) goals.push_back(&st->object());
  for (const TotalRooms& r : gm().roomManagers) goals.push_back(r.roomOnner);
  for (SceneObject* p : gm().VendingMachinesOnners) goals.push_back(p);
  if (CashMan* c = gm().cashMan ? gm().cashMan->get<CashMan>() : nullptr)
    for (const Positions& p : c->pos) goals.insert(goals.end(), p.positions.begin(), p.positions.end());
  size_t checked = 0;
  for (const SceneObject* g : goals) {
    if (!g) continue;
    ++checked;
    const std::optional<glm::vec3> there = mesh->nearestPoint(g->position(), {2.f, 2.f, 2.f});
    ASSERT_TRUE(there) << keyOf(g) << " is off the floor";
    const std::vector<glm::vec3> path = mesh->findPath(start, *there);
    ASSERT_FALSE(path.empty()) << keyOf(g);
    EXPECT_LT(glm::distance(path.back(), *there), 0.25f) << keyOf(g) << " cannot be walked to from the start";
    // The first shop the goal stands in; with fewer shops open, the way there stays in open ones.
    size_t shop = rs.size();
    for (size_t i = 0; i < rs.size() && shop == rs.size(); ++i)
      if (inShop(i, g->position(), 0.f)) shop = i;
    ASSERT_LT(shop, rs.size()) << keyOf(g) << " stands in no shop";
    for (size_t shut = shop + 1; shut < rs.size(); ++shut)
      for (size_t k = 1; k < path.size(); ++k)
        for (float t = 0; t <= 1.f; t += 0.05f) {
          const Vec3 p = path[k - 1] + (path[k] - path[k - 1]) * t;
          ASSERT_FALSE(inShop(shut, p, 0.5f)) << "the way to " << keyOf(g) << " crosses " << keyOf(rs[shut])
                                              << ", still shut while the goal's shop is open";
        }
  }
  EXPECT_GT(checked, 150u);
}

}  // namespace

namespace {

// The sprite names the shipped files give: images' "sprite", items' "uiDisplay" and any field
// named "...Sprite", with the file each first appears in.
void spritesNamedIn(const nlohmann::json& j, const std::string& file, std::map<std::string, std::string>& out) {
  if (j.is_array()) {
    for (const auto& x : j) spritesNamedIn(x, file, out);
    return;
  }
  if (!j.is_object()) return;
  for (const auto& [k, v] : j.items()) {
    const bool names = k == "sprite" || k == "uiDisplay" || (k.size() > 6 && k.ends_with("Sprite"));
    if (names && v.is_string() && !v.get<std::string>().empty()) out.emplace(v.get<std::string>(), file);
    spritesNamedIn(v, file, out);
  }
}

}  // namespace

// A picture the data names but the assets lack draws nothing, with one line at run time: here
// it is an error before anyone plays.
TEST(ShippedData, EverySpriteTheFilesNameIsShipped) {
  std::map<std::string, std::string> named;
  for (const auto& f : std::filesystem::recursive_directory_iterator(SHOPFLOOR_ASSETS)) {
    if (f.path().extension() != ".json" || f.path().parent_path().filename() == "sprites") continue;
    std::ifstream in(f.path());
    spritesNamedIn(nlohmann::json::parse(in, nullptr, true, true), f.path().lexically_relative(SHOPFLOOR_ASSETS).string(),
                   named);
  }
  EXPECT_GT(named.size(), 15u);
  Engine e;
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, ::testing::TempDir() + "/sf-sprites"})));
  SpriteLibrary sprites(e, SHOPFLOOR_ASSETS);
  for (const auto& [name, file] : named) {
    LogCapture log;
    EXPECT_NE(sprites.find(name), nullptr) << file << " names the sprite \"" << name << "\"";
    EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  }
}

namespace {

// Whether a point lies on one of the scene's floors.
bool onAFloor(Engine& e, const Vec3& p) {
  bool on = false;
  e.forEachOfType<NavFloor>([&](NavFloor& f) {
    const Vec3 local = f.object().inverseTransformPoint(p) - f.center;
    on = on || (std::fabs(local.x) < f.size.x * 0.5f && std::fabs(local.z) < f.size.z * 0.5f);
  });
  return on;
}

}  // namespace

// Every pad of the grown mall, with every shop open and every pad shown but nothing bought in
// them, is reached by walking straight at it from each side a player would come from: where
// nothing solid stands between. A fixture still locked (the counter a pad sells) is no obstacle,
// on the floor or in the navigation mesh.
TEST(MallFloor, EveryPadIsReachedFromEverySideAPlayerComesFrom) {
  const std::string dir = ::testing::TempDir() + "/sf-pad-sides-" + std::to_string(::getpid());
  sf::test::removeFolder(dir);
  LogCapture quiet;
  Engine e;
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  GameManager& gm = *GameManager::instance;
  for (int r = 1; r < int(gm.roomManagers.size()); ++r) gm.unlockRoom(r);
  gm.spendCash(gm.playerCoins, Spending::other);  // stepping on pays nothing in, opens nothing
  e.forEachOfType<CustomerSpawner>([](CustomerSpawner& s) { s.setEnabled(false); });
  std::vector<OnnerObjects*> pads = e.scene()->findAll<OnnerObjects>();
  for (OnnerObjects* p : pads) p->object().setActive(true);
  e.runFor(0.5);
  SceneObject& player = Player::instance->object();
  const float body = player.get<CharacterMotor>()->radius;
  Input& in = *e.service<Input>();

  int sides = 0;
  for (OnnerObjects* pad : pads) {
    const Vec3 centre = pad->object().position();
    int reachable = 0;
    for (const Vec3 dir : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)}) {
      const Vec3 start = centre + dir * 3.f;  // 2 m off the pad's edge
      bool clear = onAFloor(e, start);
      for (float t = 0; clear && t <= 2.1f; t += 0.1f)
        for (Collider* c : e.physics().overlapSphere(start - dir * t + kUp * body, body, true))
          clear = clear && (&c->object() == &player || player.isAncestorOf(&c->object()));
      if (!clear) continue;
      ++reachable;
      player.setPose(start, lookRotation(-dir, kUp));
      e.frames(2);
      pad->collecting = false;
      in.setStick(Vec2(-dir.x, -dir.z));
      for (int f = 0; f < 150 && !pad->collecting; ++f) e.frame(1.f / 60);
      in.setStick(Vec2(0.f));
      EXPECT_TRUE(pad->collecting) << keyOf(pad) << " not reached from (" << dir.x << ", " << dir.z
                                   << "): stopped at (" << player.position().x << ", " << player.position().z << ")";
      player.setPosition({0.f, 0.f, -60.f});
      e.frames(2);
    }
    EXPECT_GT(reachable, 0) << keyOf(pad) << " has no side to come from";
    sides += reachable;
  }
  EXPECT_GE(pads.size(), 20u);
  EXPECT_GT(sides, int(pads.size()) * 2);
  sf::test::removeFolder(dir);
}
