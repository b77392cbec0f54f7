// The default mall played by the autopilot, headless, with the store's rules checked every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "autopilot/spending.h"
#include "carriers/player.h"
#include "carriers/worker.h"
#include "checkout/invariants.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widgets.h"
#include "progression/onner_objects.h"
#include "progression/player_upgrade_manager.h"
#include "progression/rewarded_video.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "state/records/records.h"
#include "state/stats.h"
#include "store/customer.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

struct MallTest : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-mall-" + std::to_string(::getpid()))).string();
  void SetUp() override { sf::test::removeFolder(dir); }
  void TearDown() override { sf::test::removeFolder(dir); }

  // The autopilot at the controls and the store's rules checked after every frame, for as long
  // as this lives (the check writes into `broken`, so it must not outlive it).
  struct Watched {
    Engine& e;
    std::vector<std::string> broken;
    int watch;
    Autopilot pilot;
    explicit Watched(Engine& engine)
        : e(engine), watch(watchInvariants(engine, [this](const std::vector<std::string>& p) {
            if (broken.empty()) broken = p;
          })),
          pilot(engine, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0}) {  // these runs stay in play
      pilot.attach();
    }
    ~Watched() { e.removeFrameObserver(watch); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    // Plays until game time `until` or a broken rule; `everySecond` is called once a game second.
    void playUntil(double until, const std::function<void()>& everySecond = {}) {
      double next = std::floor(e.now()) + 1;
      while (e.now() < until && broken.empty()) {
        e.frame(1.f / 60);
        if (e.now() >= next) {
          next += 1;
          if (everySecond) everySecond();
        }
      }
    }
  };

  // The shipped play scene over this test's folder, drawing from `seed`.
  ::testing::AssertionResult startMall(Engine& e, unsigned long long seed) {
    e.random().setSeed(seed);
    if (auto r = succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})); !r) return r;
    return succeeded(e.loadScene("Gameplay"));
  }

  // One run of the play scene for `minutes` of game time; returns the problems the watch saw.
  std::vector<std::string> play(Engine& e, double minutes, std::function<void()> everySecond = {}) {
    EXPECT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
    EXPECT_TRUE(succeeded(e.loadScene("Gameplay")));
    Watched run(e);
    run.playUntil(minutes * 60, everySecond);
    return run.broken;
  }
};

TEST_F(MallTest, AutopilotRunsTheStoreForThirtyMinutes) {
  LogCapture quiet;
  Engine e;
  e.random().setSeed(5);
  // Nobody is stuck for ever: a customer on its way out is back in the pool within a minute,
  // and billing goes on in every five minutes of play.
  std::map<const Customer*, double> leavingSince;
  double longestExit = 0;
  std::vector<int> servedByFiveMinutes;
  const auto broken = play(e, 30, [&] {
    for (Customer* c : e.scene()->findAll<Customer>()) {
      if (!c->object().activeInHierarchy() || !c->doneBilling) {
        leavingSince.erase(c);
        continue;
      }
      auto it = leavingSince.emplace(c, e.now()).first;
      longestExit = std::max(longestExit, e.now() - it->second);
    }
    if (int(e.now() + 0.5) % 300 == 0) servedByFiveMinutes.push_back(storeStats(e).served);
  });
  EXPECT_TRUE(broken.empty()) << broken.front();
  const StoreStats& st = storeStats(e);
  EXPECT_GT(st.served, 60);
  EXPECT_GT(st.stocked, 100);
  EXPECT_GT(st.collected, 50);
  ASSERT_TRUE(GameManager::instance);
  // What came in and went out, and the wallet that holds the difference.
  EXPECT_GT(st.earnedInPlay(), 50 * 250);
  EXPECT_GT(st.spentTotal(), 0);
  EXPECT_EQ(GameManager::instance->playerCoins, GameManager::kFirstPlayGrant + st.earnedInPlay() - st.spentTotal());
  EXPECT_LT(longestExit, 60) << "a customer took " << longestExit << " s to leave";
  ASSERT_EQ(servedByFiveMinutes.size(), 6u);
  for (size_t i = 1; i < servedByFiveMinutes.size(); ++i)
    EXPECT_GT(servedByFiveMinutes[i], servedByFiveMinutes[i - 1]) << "nobody billed in minutes " << 5 * i << " to " << 5 * (i + 1);
}

// A new game in short: the autopilot follows the tutorial to its end, opens the shelf it points
// at by standing on its pad, and hires a worker by pressing the staff station's button.
TEST_F(MallTest, TheAutopilotFollowsTheTutorialOpensAPadAndHires) {
  LogCapture log;
  Engine e;
  ASSERT_TRUE(startMall(e, 7));
  ASSERT_TRUE(TutorialManager::instance);
  std::vector<int> tasks{TutorialManager::instance->currentTutroialno};
  Watched run(e);
  run.playUntil(10 * 60, [&] {
    if (TutorialManager::instance->currentTutroialno != tasks.back()) tasks.push_back(TutorialManager::instance->currentTutroialno);
  });
  ASSERT_TRUE(run.broken.empty()) << run.broken.front();
  EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "the tasks came one by one";
  const Ledger& l = run.pilot.ledger();
  EXPECT_TRUE(l.tutorialComplete);
  ASSERT_TRUE(l.tutorialDone);
  auto saved = records::loadFile<Savingtutdata>(dir + "/tutorial.save");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->isCompleted);
  ASSERT_FALSE(l.opened.empty());
  EXPECT_EQ(l.opened.front().pad, "mall.left.pad2") << "the shelf the tutorial points at";
  EXPECT_LT(l.opened.front().at, *l.tutorialDone);
  EXPECT_FALSE(e.scene()->findByKey("mall.left.pad2")->activeSelf());
  EXPECT_TRUE(e.scene()->findByKey("mall.left.shelf2")->activeInHierarchy());
  EXPECT_GE(l.hired, 1);
  EXPECT_TRUE(e.scene()->findByKey("mall.left.worker")->activeInHierarchy());
  EXPECT_TRUE(log.contains("autopilot: bought staff_mall.r0 hire for 2000")) << "hired through the panel";
  const StoreStats& st = storeStats(e);
  EXPECT_GE(st.spentTotal(), 1000 + 2000);
  EXPECT_EQ(GameManager::instance->playerCoins, GameManager::kFirstPlayGrant + st.earnedInPlay() - st.spentTotal());
}

TEST_F(MallTest, ASecondRunResumesFromTheSaveFiles) {
  int walletAfterFirst = 0;
  {
    LogCapture quiet;
    Engine e;
    ASSERT_TRUE(play(e, 5).empty());
    walletAfterFirst = GameManager::instance->playerCoins;
    EXPECT_GT(storeStats(e).earnedInPlay(), 0);
    EXPECT_EQ(walletAfterFirst, GameManager::kFirstPlayGrant + storeStats(e).earnedInPlay() - storeStats(e).spentTotal());
  }
  for (const char* f : {"/wallet.save", "/shelf_toys_1.save", "/cash_toys.save"})
    EXPECT_TRUE(save::fileExists(dir + f)) << f;
  auto wallet = records::loadFile<Inventory>(dir + "/wallet.save");
  ASSERT_TRUE(wallet);
  EXPECT_EQ((*wallet->Items)[0]->amount, walletAfterFirst);
  LogCapture quiet;
  Engine e;
  EXPECT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
  EXPECT_TRUE(succeeded(e.loadScene("Gameplay")));
  EXPECT_EQ(GameManager::instance->playerCoins, walletAfterFirst);  // no second grant
}

// A scene loaded under the autopilot: it lets go of what the old scene held and finds its work
// in the new one.
TEST_F(MallTest, AutopilotLetsGoOfTheOldSceneOnALoad) {
  LogCapture quiet;
  Engine e;
  ASSERT_TRUE(startMall(e, 2));
  Autopilot pilot(e);
  pilot.attach();
  while (!pilot.target() && e.now() < 60) e.frame(1.f / 60);
  ASSERT_NE(pilot.target(), nullptr) << "no task in the first minute";
  const Scene* before = e.scene();
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  ASSERT_NE(e.scene(), before);
  auto inScene = [&](const SceneObject* o) {
    for (const auto& x : e.scene()->objects())
      if (x.get() == o) return true;
    return false;
  };
  e.frame(1.f / 60);
  EXPECT_TRUE(!pilot.target() || inScene(pilot.target())) << "still heading for an object of the old scene";
  while (!pilot.target() && e.now() < 120) e.frame(1.f / 60);
  ASSERT_NE(pilot.target(), nullptr);
  EXPECT_TRUE(inScene(pilot.target()));
  const int stockedBefore = storeStats(e).stocked;
  e.runFor(60);
  EXPECT_GT(storeStats(e).stocked, stockedBefore);
}

// The grown mall as a player spends in it: a shop opened at the door's pad (its door sinks
// away), a shelf and a counter there, a worker hired and a level bought at its staff room, a
// level of the player's own, a vending machine for a video. The next run has them all, and
// every file the runs wrote reads back with the save tool.
TEST_F(MallTest, WhatIsBoughtInTheGrownMallIsThereInTheNextRun) {
  {
    LogCapture quiet;
    Event<> granted;
    int asked = 0;
    setRewardedVideoHook({&granted, [] { return true; }, [&] { ++asked; }});
    Engine e;
    ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
    ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
    Scene& s = *e.scene();
    GameManager& gm = *GameManager::instance;
    gm.AddPlayerCash(1000000);
    SceneObject* player = s.findByKey("player");
    ASSERT_NE(player, nullptr);
    const Vec3 aside = player->position();
    auto standOn = [&](const std::string& key) {
      SceneObject* pad = s.findByKey(key);
      ASSERT_NE(pad, nullptr) << key;
      ASSERT_TRUE(pad->activeInHierarchy()) << key << " is not shown";
      player->setPosition(pad->position());
      for (double until = e.now() + 30; pad->activeInHierarchy() && e.now() < until;) e.frame(1.f / 60);
      EXPECT_FALSE(pad->activeInHierarchy()) << key << " did not complete";
      e.runFor(2.5);  // the pull towards the pad's standing point ends
      player->setPosition(aside);
      e.frames(2);
    };
    SceneObject* door = s.findByKey("doorClothes");
    ASSERT_TRUE(door && door->activeInHierarchy());
    standOn("padClothes");
    EXPECT_TRUE(s.findByKey("clothes")->activeInHierarchy());
    EXPECT_FALSE(door->activeInHierarchy()) << "the door into the new shop is still shut";
    EXPECT_TRUE(s.findByKey("padSports")->activeInHierarchy()) << "the next shop's pad";
    standOn("clothes.left.pad2");
    EXPECT_TRUE(s.findByKey("clothes.left.shelf2")->activeInHierarchy());
    standOn("clothes.counterPad");
    EXPECT_TRUE(s.findByKey("clothes.right.counter")->activeInHierarchy());

    SceneObject* station = s.findByKey("clothes.station");
    player->setPosition(station->position());
    e.frames(3);
    ASSERT_TRUE(s.findByKey("staff_clothes")->activeInHierarchy()) << "the staff list opens in the staff room";
    ASSERT_TRUE(s.findByKey("staff_clothes.r0.unlock")->get<Button>()->click());
    auto* worker = s.findByKey("clothes.left.worker")->get<Worker>();
    EXPECT_TRUE(worker->object().activeInHierarchy());
    ASSERT_TRUE(s.findByKey("staff_clothes.r0.speedBuy")->get<Button>()->click());
    EXPECT_EQ(worker->currentSpeed, 1);
    ASSERT_TRUE(gm.playerUpgradeBtn->click());
    ASSERT_TRUE(s.findByKey("playerList")->activeInHierarchy());
    ASSERT_TRUE(s.findByKey("playerRow.capacityBuy")->get<Button>()->click());
    EXPECT_EQ(Player::instance->currentCapacityNo, 1);
    // The one-row page leaves the floor below it to the stick; the staff page's back takes it.
    const Rect panel = s.findByKey("upgradePanel")->get<RectTransform>()->screenRect();
    const Vec2 low{panel.centre().x, panel.min.y + 0.1f * panel.size().y};
    PointerDispatcher pointer(e);
    EXPECT_EQ(pointer.hitTest(low), nullptr);
    ASSERT_TRUE(gm.customerUpgradeBtn->click());
    EXPECT_NE(pointer.hitTest(low), nullptr);
    player->setPosition(aside);
    e.frames(3);
    EXPECT_FALSE(s.findByKey("upgradePanel")->activeSelf()) << "leaving the staff room closes the panel";

    SceneObject* vendingPad = s.findByKey("padVending1");
    player->setPosition(vendingPad->position());
    e.frames(3);
    EXPECT_EQ(asked, 1);
    granted.raise();
    EXPECT_TRUE(s.findByKey("vending1")->activeInHierarchy());
    EXPECT_FALSE(vendingPad->activeInHierarchy());
    player->setPosition(aside);
    e.runFor(1);
    clearRewardedVideoHook();
  }
  {
    LogCapture quiet;
    Engine e;
    ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
    ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
    Scene& s = *e.scene();
    e.frames(2);
    EXPECT_TRUE(s.findByKey("clothes")->activeInHierarchy());
    EXPECT_FALSE(s.findByKey("doorClothes")->activeInHierarchy());
    EXPECT_FALSE(s.findByKey("padClothes")->activeInHierarchy());
    EXPECT_TRUE(s.findByKey("padSports")->activeInHierarchy());
    EXPECT_TRUE(s.findByKey("clothes.left.shelf2")->activeInHierarchy());
    EXPECT_FALSE(s.findByKey("clothes.left.pad2")->activeInHierarchy());
    EXPECT_TRUE(s.findByKey("clothes.left.pad3")->activeInHierarchy());
    EXPECT_TRUE(s.findByKey("clothes.right.counter")->activeInHierarchy());
    EXPECT_FALSE(s.findByKey("clothes.counterPad")->activeInHierarchy());
    auto* worker = s.findByKey("clothes.left.worker")->get<Worker>();
    EXPECT_TRUE(worker->object().activeInHierarchy());
    EXPECT_EQ(worker->currentSpeed, 1);
    EXPECT_FALSE(s.findByKey("clothes.right.worker")->activeSelf());
    EXPECT_EQ(Player::instance->currentCapacityNo, 1) << "the player's level applies without the panel";
    EXPECT_TRUE(s.findByKey("vending1")->activeInHierarchy());
    EXPECT_FALSE(s.findByKey("padVending1")->activeInHierarchy());
    EXPECT_FALSE(s.findByKey("sports")->activeInHierarchy());
  }
  int files = 0;
  for (auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.path().extension() != ".save") continue;
    ++files;
    const std::string cmd = std::string(SF_SAVE_TOOL) + " check '" + f.path().string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f.path().filename() << " does not read back";
  }
  for (const char* f : {"/gamemanager.save", "/wallet.save", "/room_clothes.save", "/pad_room_clothes.save",
                        "/pad_menCloth_2.save", "/pad_femaleCloth_counter.save", "/staff_clothes.save",
                        "/player_upgrades.save"})
    EXPECT_TRUE(save::fileExists(dir + f)) << f;
  EXPECT_GE(files, 8);
}

// Switched on in play, the reset deletes every save file and the mall starts again as a new
// game (the first-play grant stays given), with the store's rules holding throughout.
TEST_F(MallTest, TheResetDeletesEverySaveFileOfTheMallAndPlayGoesOnFromNothing) {
  LogCapture quiet;
  Engine e;
  ASSERT_TRUE(startMall(e, 3));
  Watched run(e);
  run.playUntil(300);
  ASSERT_TRUE(run.broken.empty()) << run.broken.front();
  auto saves = [&] {
    int n = 0;
    for (auto& f : std::filesystem::directory_iterator(dir)) n += f.path().extension() == ".save";
    return n;
  };
  ASSERT_GT(saves(), 3);
  ASSERT_GT(storeStats(e).earnedInPlay(), 0);
  const int servedBefore = storeStats(e).served, earnedBefore = storeStats(e).earnedInPlay();
  ASSERT_GT(servedBefore, 0);
  SceneObject* reset = e.scene()->findByKey("reset");
  ASSERT_TRUE(reset);
  const Scene* before = e.scene();
  reset->setActive(true);
  e.frame(1.f / 60);
  EXPECT_TRUE(run.broken.empty()) << run.broken.front();
  EXPECT_EQ(saves(), 0);
  EXPECT_NE(e.scene(), before);
  ASSERT_TRUE(GameManager::instance);
  EXPECT_EQ(GameManager::instance->playerCoins, 0);
  run.playUntil(e.now() + 300);
  EXPECT_TRUE(run.broken.empty()) << run.broken.front();
  EXPECT_GT(storeStats(e).served, servedBefore);
  EXPECT_GT(storeStats(e).earnedInPlay(), earnedBefore);
}

}  // namespace
