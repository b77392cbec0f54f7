#include <gtest/gtest.h>

// Index: the first launch and its grant; saved rooms and pads; damaged files; the balance
// label; the interstitial countdown; the courier's timer; the home button and loading panel;
// vibration; the reset.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "tests/support/fixture.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/data_folder.h"
#include "platform/services/device.h"
#include "platform/services/preferences.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"
#include "state/data_clear.h"
#include "state/game_manager.h"
#include "state/saving.h"
#include "tests/support/sounds.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

// The play scene's state objects, made in code: three rooms with pads and a wall each, two
// vending machines with pads, the courier, the advert notice and the loading panel.
struct Play {
  Engine& engine;
  GameManager* gm = nullptr;
  InventoryObject* wallet = nullptr;
  std::vector<SceneObject*> rooms, pads, walls, vending, vendingPads;
  SceneObject *cashMan = nullptr, *adImage = nullptr, *panel = nullptr;
  Text *coins = nullptr, *adText = nullptr;
  Slider* bar = nullptr;
  test::CountingSounds* sounds = nullptr;

  Play(Engine& e, std::vector<bool> designOpen, bool turnByTurn, int walletStart = 0) : engine(e) {
    auto w = std::make_unique<InventoryObject>();
    w->savePath = "/wallet.save";
    (*w->Container.Items)[0]->ID = 0;
    (*w->Container.Items)[0]->item = std::make_shared<Item>(cashItem());
    (*w->Container.Items)[0]->amount = walletStart;
    wallet = static_cast<InventoryObject*>(e.assets().find("wallet") ? e.assets().find("wallet")
                                                                       : e.assets().put("wallet", std::move(w)));
    Scene& s = e.beginScene("Gameplay");
    SceneObject* gmObj = s.create("gm");
    gm = gmObj->add<GameManager>();
    gm->savePath = "/gm.save";
    gm->turnbyturnOnner = turnByTurn;
    gm->item = cashItem();
    gm->cashInventory = wallet;
    for (size_t i = 0; i < designOpen.size(); ++i) {
      SceneObject* room = s.create("room" + std::to_string(i));
      room->setActive(false);
      SceneObject* pad = s.create("pad" + std::to_string(i));
      pad->setActive(false);
      SceneObject* wall = s.create("wall" + std::to_string(i));
      wall->add<ObjectTween>()->kind = TweenKind::scale;
      rooms.push_back(room);
      pads.push_back(pad);
      walls.push_back(wall);
      gm->roomManagers.push_back({room, designOpen[i], pad, {wall}});
    }
    for (int i = 0; i < 2; ++i) {
      SceneObject* m = s.create("vending" + std::to_string(i));
      m->setActive(false);
      SceneObject* p = s.create("vendingPad" + std::to_string(i));
      p->setActive(false);
      vending.push_back(m);
      vendingPads.push_back(p);
    }
    gm->VendingMachines.assign(vending.begin(), vending.end());
    gm->VendingMachinesOnners.assign(vendingPads.begin(), vendingPads.end());
    cashMan = s.create("cashMan");
    cashMan->setActive(false);
    gm->cashMan = cashMan;
    adImage = s.create("adImage");
    adImage->setActive(false);
    adText = s.create("adText", adImage)->add<Text>();
    adText->text = "Ad";
    gm->adImage = adImage;
    gm->adText = adText;
    coins = s.create("coins")->add<Text>();
    gm->playerCoinText = coins;
    panel = s.create("panel");
    panel->setActive(false);
    bar = s.create("bar")->add<Slider>();
    bar->maxValue = 112;
    bar->wholeNumbers = true;
    gm->loadingpanel = panel;
    gm->loadingbar = bar;
    sounds = test::CountingSounds::on(s.create("sounds"));
    e.startScene();
  }
  static Inventory walletOf(int amount) {
    Inventory inv;
    InventorySlot& slot = *inv.Items->front();
    slot.ID = 0;
    slot.item = std::make_shared<Item>(cashItem());
    slot.amount = amount;
    return inv;
  }
  static Item cashItem() {
    Item i;
    i.Name = "Cash";
    i.Id = 0;
    return i;
  }
  std::vector<bool> shownPads() const {
    std::vector<bool> v;
    for (auto* p : pads) v.push_back(p->activeSelf());
    return v;
  }
};

struct GameManagerTest : ::testing::Test {
  test::TempFolder dir;
};

TEST_F(GameManagerTest, FirstLaunchGrantsOnceShowsDesignerRoomsAndOnePad) {
  {
    auto e = test::makeEngine(dir.path);
    Play p(*e, {true, false, false}, true, 40);
    EXPECT_EQ(p.gm->playerCoins, 2540);
    EXPECT_EQ(p.coins->text, "2540");  // shown at once
    EXPECT_EQ(e->service<PreferenceStore>()->getInt("ftp"), 1);
    EXPECT_TRUE(p.rooms[0]->activeSelf());
    EXPECT_FALSE(p.walls[0]->activeSelf());
    EXPECT_EQ(p.gm->roomUnlocked, 1);
    EXPECT_EQ(p.shownPads(), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(save::fileExists(dir.file("/gm.save")));  // nothing changed yet
    p.gm->RemovePlayerCash(540);
  }
  auto e = test::makeEngine(dir.path);
  e->assets().clear();
  Play p(*e, {true, false, false}, true, 40);
  EXPECT_EQ(p.gm->playerCoins, 2000);  // the saved balance, no second grant
}

// A kill at any moment of the first launch, and again of the next: every write from the n-th
// on never reaches the disk, as when the process dies just before that rename. Whatever the
// moments, the launch after them shows the grant in the wallet exactly once.
TEST_F(GameManagerTest, AKillAnywhereInTheFirstLaunchNeitherLosesNorRepeatsTheGrant) {
  constexpr int kNever = 1000;
  int writes = 0;
  auto launch = [&](int killAt) {
    writes = 0;
    save::resumeWritingForTests();  // a new process: a start the kill stopped stopped only itself
    save::setRenameHookForTests([&](const std::string&) { return ++writes < killAt; });
    LogCapture quiet;
    auto e = test::makeEngine(dir.path);
    e->assets().clear();
    Play p(*e, {true}, false, 40);
    const int shown = p.gm->playerCoins;
    save::setRenameHookForTests({});
    return shown;
  };
  ASSERT_EQ(launch(kNever), 2540);
  const int firstLaunchWrites = writes;
  ASSERT_GE(firstLaunchWrites, 2);  // the wallet and the flag at least
  for (int first = 1; first <= firstLaunchWrites; ++first)
    for (int second = 1; second <= firstLaunchWrites + 1; ++second) {
      SCOPED_TRACE(testing::Message() << "killed at write " << first << ", then at " << second);
      sf::test::removeFolder(dir.path);
      std::filesystem::create_directories(dir.path);
      launch(first);
      launch(second);
      EXPECT_EQ(launch(kNever), 2540);
      EXPECT_EQ(PreferenceStore(DataFolder(dir.path)).getInt("ftp"), 1);
      EXPECT_FALSE(PreferenceStore(DataFolder(dir.path)).hasKey(GameManager::kGrantNote));
    }
}

// The menus of a first run may make the wallet before play (a daily reward claimed): with the
// preferences whole that is no proof of a first play, and the grant comes. With them lost, a
// wallet's file from before the start is.
TEST_F(GameManagerTest, AWalletFileProvesTheFirstPlayOnlyWhenThePreferencesCannotTell) {
  {
    PreferenceStore prefs{DataFolder(dir.path)};
    ASSERT_TRUE(prefs.setInt("DailyReward.day", 1));
  }
  ASSERT_TRUE(saving::saved(records::saveFile(dir.file("/wallet.save"), Play::walletOf(250))));
  {
    auto e = test::makeEngine(dir.path);
    e->assets().clear();
    Play p(*e, {true}, false, 0);
    EXPECT_EQ(p.gm->playerCoins, 2750) << "the menu's wallet is no first play";
  }
  std::filesystem::remove(dir.file("/preferences.json"));
  auto e = test::makeEngine(dir.path);
  e->assets().clear();
  LogCapture log;
  Play p(*e, {true}, false, 0);
  EXPECT_EQ(p.gm->playerCoins, 2750) << "no second grant";
  EXPECT_EQ(e->service<PreferenceStore>()->getInt("ftp"), 1);
  EXPECT_TRUE(log.contains("first-play grant found in the wallet (the preferences had lost its flag)"));
}

// The wallet holds a 32-bit int: cash past its top stays at the top, in play and in the file,
// instead of wrapping round to a debt.
TEST_F(GameManagerTest, TheWalletStopsAtItsLargestValue) {
  auto e = test::makeEngine(dir.path);
  e->service<PreferenceStore>()->setInt("ftp", 1);
  Play p(*e, {true}, false, 2'147'483'000);
  p.gm->AddPlayerCash(1'000);
  EXPECT_EQ(p.gm->playerCoins, 2'147'483'647);
  save::finishWrites();
  EXPECT_EQ(records::loadFile<Inventory>(dir.file("/wallet.save")).value().Items.value()[0]->amount, 2'147'483'647);
}

// A start that cannot keep the grant gives none: without the preferences it could not remember
// it and would give it at every start; without the wallet's file the grant would live in memory
// only. The first start where both can be kept gives it.
TEST_F(GameManagerTest, TheGrantWaitsForAStartThatCanKeepIt) {
  struct Case {
    std::string inTheWay;
    const char* says;
  } cases[] = {{PreferenceStore::kFileName, "first-play grant not given yet: the preferences cannot be stored"},
               {"wallet.save", "first-play grant not given yet: the wallet cannot be saved"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inTheWay);
    sf::test::removeFolder(dir.path);
    const std::string blocked = dir.path + "/" + c.inTheWay;
    std::filesystem::create_directories(blocked + "/in-the-way");
    for (int start = 0; start < 2; ++start) {
      LogCapture cap;
      auto e = test::makeEngine(dir.path);
      e->assets().clear();
      Play p(*e, {true}, false, 40);
      EXPECT_EQ(p.gm->playerCoins, 40);
      EXPECT_EQ(p.coins->text, "40");
      const std::vector<std::string> errors = cap.errors();
      EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [&](const std::string& l) { return l.rfind(c.says, 0) == 0; }),
                1);
      EXPECT_EQ(e->service<PreferenceStore>()->getInt("ftp"), 0);
    }
    std::filesystem::remove_all(blocked);
    auto e = test::makeEngine(dir.path);
    e->assets().clear();
    Play p(*e, {true}, false, 40);
    EXPECT_EQ(p.gm->playerCoins, 2540);
    e.reset();
    auto again = test::makeEngine(dir.path);
    again->assets().clear();
    Play q(*again, {true}, false, 40);
    EXPECT_EQ(q.gm->playerCoins, 2540);
  }
}

TEST_F(GameManagerTest, SavedRoomsRestoreAndUnlockingShowsTheNextPad) {
  auto e = test::makeEngine(dir.path);
  saving::save("/gm.save", RoomManagerSaving{std::vector<bool>{true, false, false}, std::vector<bool>{false, true}});
  Play p(*e, {false, false, false}, true);
  EXPECT_TRUE(p.rooms[0]->activeInHierarchy());
  EXPECT_FALSE(p.walls[0]->activeSelf());
  EXPECT_EQ(p.gm->roomUnlocked, 1);
  EXPECT_EQ(p.shownPads(), (std::vector<bool>{false, true, false}));
  // Vending machines: the saved one shown with its pad hidden, the other's pad shown.
  EXPECT_FALSE(p.vending[0]->activeSelf());
  EXPECT_TRUE(p.vendingPads[0]->activeSelf());
  EXPECT_TRUE(p.vending[1]->activeSelf());
  EXPECT_FALSE(p.vendingPads[1]->activeSelf());

  p.gm->unlockRoom(1);
  EXPECT_TRUE(p.rooms[1]->activeInHierarchy());
  EXPECT_TRUE(p.walls[1]->activeSelf());  // walls play their tween and stay until the next start
  EXPECT_TRUE(p.walls[1]->get<ObjectTween>()->running());
  EXPECT_EQ(p.gm->roomUnlocked, 2);
  EXPECT_TRUE(p.pads[2]->activeSelf());
  auto saved = saving::load<RoomManagerSaving>("/gm.save");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved->isAvailable, (std::vector<bool>{true, true, false}));

  {
    LogCapture log;
    p.gm->unlockRoom(1);  // open already: a line, and no room or pad counted twice
    EXPECT_EQ(log.count("unlockRoom: room 1 is open already"), 1);
    EXPECT_EQ(p.gm->roomUnlocked, 2);
    EXPECT_TRUE(p.pads[2]->activeSelf());
  }

  p.gm->VendingMachineUnlocked(0);
  EXPECT_TRUE(p.vending[0]->activeSelf());
  EXPECT_FALSE(p.vendingPads[0]->activeSelf());
  EXPECT_EQ(*saving::load<RoomManagerSaving>("/gm.save")->isVendingAvaiLaible, (std::vector<bool>{true, true}));
}

TEST_F(GameManagerTest, AllRoomsOpenShowNoPadAndTurnByTurnOffHidesThemAll) {
  {
    auto e = test::makeEngine(dir.path);
    Play p(*e, {true, true}, true);
    EXPECT_EQ(p.gm->roomUnlocked, 2);
    EXPECT_EQ(p.shownPads(), (std::vector<bool>{false, false}));
  }
  auto e = test::makeEngine(dir.path);
  e->assets().clear();
  Play p(*e, {true, false, false}, false);
  EXPECT_EQ(p.shownPads(), (std::vector<bool>{false, false, false}));
}

TEST_F(GameManagerTest, AShortOrDamagedFileKeepsDesignerDefaults) {
  {
    auto e = test::makeEngine(dir.path);
    saving::save("/gm.save", RoomManagerSaving{std::vector<bool>{false}, std::vector<bool>{}});
    Play p(*e, {true, true, false}, true);  // the file was written before two rooms were added
    EXPECT_FALSE(p.rooms[0]->activeSelf());
    EXPECT_TRUE(p.rooms[1]->activeSelf());
    // Pads follow the count of open rooms, so with rooms open out of order room 1's pad shows.
    EXPECT_EQ(p.shownPads(), (std::vector<bool>{true, true, false}));
  }
  {
    std::FILE* f = std::fopen(dir.file("/gm.save").c_str(), "wb");
    std::fputs("\x00\x01\x02garbage", f);
    std::fclose(f);
  }
  LogCapture cap;
  auto e = test::makeEngine(dir.path);
  e->assets().clear();
  Play p(*e, {true, false}, true);
  EXPECT_TRUE(p.rooms[0]->activeSelf());
  EXPECT_EQ(cap.errors().size(), 1u);
  EXPECT_TRUE(save::fileExists(dir.file("/gm.save.damaged")));
}

TEST_F(GameManagerTest, BalanceLabelScramblesForTwoSecondsThenShowsTheNumber) {
  auto e = test::makeEngine(dir.path);
  Play p(*e, {true}, false);
  p.gm->AddPlayerCash(250);
  EXPECT_EQ(p.gm->playerCoins, 2750);
  EXPECT_EQ(p.wallet->firstAmount(), 2750);
  e->runFor(1.0);
  EXPECT_NE(p.coins->text, "2750");
  e->runFor(1.05);
  EXPECT_EQ(p.coins->text, "2750");
  p.gm->RemovePlayerCash(3000);  // no floor: callers check first
  EXPECT_EQ(p.gm->playerCoins, -250);
  auto again = saving::load<Inventory>("/wallet.save");
  EXPECT_EQ((*again->Items)[0]->amount, -250);
}

TEST_F(GameManagerTest, InterstitialCountdownShowsFiveToOneAtOneSecondIntervals) {
  auto e = test::makeEngine(dir.path, 11);
  Play p(*e, {true}, false);
  const int wait = p.gm->randomTime();
  EXPECT_GE(wait, 240);
  EXPECT_LT(wait, 400);
  e->runFor(wait - 0.05);
  EXPECT_FALSE(p.adImage->activeSelf());
  e->runFor(0.1);
  EXPECT_TRUE(p.adImage->activeSelf());
  EXPECT_EQ(p.adText->text, "Ad");  // the first second keeps the designer text
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i) {
    e->runFor(1.0);
    shown.push_back(p.adText->text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_TRUE(p.adImage->activeSelf());
  e->runFor(1.0);
  EXPECT_FALSE(p.adImage->activeSelf());
  EXPECT_GE(p.gm->randomTime(), 240);  // the next run is already waiting
}

TEST_F(GameManagerTest, CourierArrivesBetween150And239Seconds) {
  std::set<int> arrivals;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    auto e = test::makeEngine(dir.path, seed);
    e->assets().clear();
    Play p(*e, {true}, false);
    int t = 0;
    while (!p.cashMan->activeSelf() && t < 300) {
      e->runFor(1.0);
      ++t;
    }
    EXPECT_GE(t, 150);
    EXPECT_LE(t, 240);
    arrivals.insert(t);
  }
  EXPECT_GT(arrivals.size(), 1u);
}

TEST_F(GameManagerTest, HomeButtonFillsTheBarFromTheBackgroundLoad) {
  auto e = test::makeEngine(dir.path);
  e->registerScene("MainMenu", [] { return std::make_unique<FunctionSceneSource>([](Scene& s) { s.create("menu"); }); });
  Play p(*e, {true}, false);
  Slider* bar = p.bar;
  p.gm->HomeBtn();
  EXPECT_TRUE(p.panel->activeSelf());
  EXPECT_EQ(p.sounds->count("click"), 1);
  std::vector<float> values;
  auto op = p.gm->homeLoad();
  while (!op->done()) {
    e->frame(1.f / 60);
    if (!op->done()) values.push_back(bar->value);
  }
  EXPECT_EQ(values, (std::vector<float>{0, 33, 67}));
  EXPECT_EQ(e->scene()->name(), "MainMenu");
}

// A main menu that cannot be loaded says why and gives the play scene back, rather than leaving
// the player on the loading panel.
TEST_F(GameManagerTest, AHomeButtonWhoseMenuFailsToLoadHidesTheLoadingPanel) {
  struct Broken : SceneSource {
    Status prepare() override { return Error("the menu's file is damaged"); }
    Status build(Scene&) override { return {}; }
  };
  auto e = test::makeEngine(dir.path);
  e->registerScene("MainMenu", [] { return std::make_unique<Broken>(); });
  Play p(*e, {true}, false);
  LogCapture log;
  p.gm->HomeBtn();
  e->frames(5);
  EXPECT_TRUE(p.gm->homeLoad()->done());
  EXPECT_FALSE(p.panel->activeSelf());
  EXPECT_EQ(e->scene()->name(), "Gameplay");
  EXPECT_TRUE(log.contains("HomeBtn: the main menu did not load (the menu's file is damaged); play goes on"));
}

TEST_F(GameManagerTest, LoadingAnimationShowsThePanelForTwoSeconds) {
  auto e = test::makeEngine(dir.path);
  Play p(*e, {true}, false);
  SceneObject* target = e->create("target");
  target->setActive(false);
  p.gm->DoLoadingAnimation(target);
  EXPECT_TRUE(p.panel->activeSelf());
  e->runFor(1.0);
  EXPECT_GT(p.bar->value, 40);
  EXPECT_LT(p.bar->value, 72);
  EXPECT_FALSE(target->activeSelf());
  e->runFor(1.05);
  EXPECT_TRUE(target->activeSelf());
  EXPECT_FALSE(p.panel->activeSelf());
  EXPECT_EQ(p.bar->value, 112);
}

TEST_F(GameManagerTest, VibrateSendsOneTransientPulse) {
  auto e = test::makeEngine(dir.path);
  auto haptics = std::make_shared<RecordingHaptics>();
  e->setService<Haptics>(haptics);
  Play p(*e, {true}, false);
  p.gm->Vibrate();
  ASSERT_EQ(haptics->pulses.size(), 1u);
  EXPECT_FLOAT_EQ(haptics->pulses[0].intensity, 0.25f);
  EXPECT_FLOAT_EQ(haptics->pulses[0].sharpness, 0.7f);
}

// A room-like owner of a save file, as the reset sees rooms.
class SavedRoom : public Component, public SavingBehaviour {
  SF_COMPONENT(SavedRoom)
 public:
  std::string savePath = "/room.save";
  int clears = 0;
  const std::string& saveFile() const override { return savePath; }
  void Clear() override {
    ++clears;
    saving::clear(savePath);
  }
};

TEST_F(GameManagerTest, ResetDeletesTheFilesButNotTheFirstPlayGrant) {
  auto e = test::makeEngine(dir.path);
  Play p(*e, {true, false}, true);
  p.gm->unlockRoom(1);
  ASSERT_TRUE(save::fileExists(dir.file("/gm.save")));
  ASSERT_TRUE(save::fileExists(dir.file("/wallet.save")));
  LogCapture cap;
  SceneObject* resetObj = e->create("reset");
  resetObj->setActive(false);
  auto* reset = resetObj->add<DataClear>();
  reset->gm = p.gm;
  reset->inventoryObjects = {p.wallet};
  auto* room = e->create("room")->add<SavedRoom>();
  saving::save(room->savePath, RoomSlotSaving{});
  reset->roomManagers = {room};
  for (const char* path : {"/station1.save", "/station2.save", "/players.save"}) {
    auto* owner = e->create(path)->add<SavedRoom>();
    owner->savePath = path;
    saving::save(path, SavingInfo{});
    if (std::string(path) == "/players.save")
      reset->playerUpgrade = owner;
    else
      reset->upgrades.push_back(owner);
  }
  resetObj->setActive(true);
  e->frame(1.f / 60);
  for (const char* path : {"/gm.save", "/wallet.save", "/room.save", "/station1.save", "/players.save"})
    EXPECT_FALSE(save::fileExists(dir.file(path))) << path;
  EXPECT_EQ(room->clears, 1);
  EXPECT_EQ(reset->savePaths, (std::vector<std::string>{"/station1.save", "/station2.save", "/players.save", "/gm.save",
                                                         "/wallet.save", "/room.save"}));
  EXPECT_EQ(cap.count("File Deleted"), 12);  // each owner's clear, then once per listed path
  EXPECT_EQ(p.wallet->slots().size(), 1u);
  EXPECT_EQ(e->service<PreferenceStore>()->getInt("ftp"), 1);

  // A new start after the reset: no second grant, the wallet starts from 0.
  auto e2 = test::makeEngine(dir.path);
  e2->assets().clear();
  Play p2(*e2, {true, false}, true);
  EXPECT_EQ(p2.gm->playerCoins, 0);
}

// Switched on in play, the reset clears at the end of the frame and starts its scene again; a
// reset that is on when its scene starts clears at once and starts nothing again (it would
// otherwise clear and reload for ever).
TEST_F(GameManagerTest, TheResetStartsItsSceneAgainOnlyWhenSwitchedOnInPlay) {
  auto e = test::makeEngine(dir.path);
  auto* wallet = static_cast<InventoryObject*>(e->assets().put("wallet", std::make_unique<InventoryObject>()));
  wallet->savePath = "/wallet.save";
  for (bool onAtStart : {false, true}) {
    SCOPED_TRACE(onAtStart ? "on at the start" : "switched on in play");
    e->registerScene("Shop", [&, onAtStart] {
      return std::make_unique<FunctionSceneSource>([&, onAtStart](Scene& s) {
        SceneObject* o = s.create("reset");
        o->setKey("reset");
        o->setActive(onAtStart);
        o->add<DataClear>()->inventoryObjects = {wallet};
      });
    });
    ASSERT_TRUE(wallet->Save());
    ASSERT_TRUE(succeeded(e->loadScene("Shop")));
    const Scene* first = e->scene();
    EXPECT_EQ(save::fileExists(dir.file("/wallet.save")), !onAtStart);
    if (!onAtStart) e->scene()->findByKey("reset")->setActive(true);
    e->frame(1.f / 60);
    EXPECT_FALSE(save::fileExists(dir.file("/wallet.save")));
    EXPECT_EQ(e->scene() != first, !onAtStart);
    const Scene* second = e->scene();
    e->frames(3, 1.f / 60);
    EXPECT_EQ(e->scene(), second);
  }
}

TEST_F(GameManagerTest, ResetSaysSoWhenAFileCannotBeDeleted) {
  auto e = test::makeEngine(dir.path);
  Play p(*e, {true}, false);
  // Something that unlink refuses stands where the game manager's file goes.
  std::filesystem::create_directories(dir.file("/gm.save") + "/inside");
  LogCapture cap;
  SceneObject* resetObj = e->create("reset");
  resetObj->setActive(false);
  resetObj->add<DataClear>()->gm = p.gm;
  resetObj->setActive(true);
  e->frame(1.f / 60);
  EXPECT_EQ(cap.count("File Deleted"), 0);
  ASSERT_EQ(cap.errors().size(), 2u);  // the owner's clear, then the final pass
  EXPECT_NE(cap.errors()[1].find("gm.save"), std::string::npos) << cap.errors()[1];
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("/gm.save")));
}

}  // namespace
