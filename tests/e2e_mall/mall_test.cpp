// The default mall played by the autopilot, headless, with the store's rules checked every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "checkout/invariants.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "state/game_manager.h"
#include "state/records/records.h"
#include "state/stats.h"
#include "store/customer.h"
#include "tests/support/status.h"

using namespace sf;

namespace {

struct MallTest : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-mall-" + std::to_string(::getpid()))).string();
  void SetUp() override { std::filesystem::remove_all(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }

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
          pilot(engine) {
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
  EXPECT_GT(GameManager::instance->playerCoins, 2500 + 50 * 250);
  EXPECT_LT(longestExit, 60) << "a customer took " << longestExit << " s to leave";
  ASSERT_EQ(servedByFiveMinutes.size(), 6u);
  for (size_t i = 1; i < servedByFiveMinutes.size(); ++i)
    EXPECT_GT(servedByFiveMinutes[i], servedByFiveMinutes[i - 1]) << "nobody billed in minutes " << 5 * i << " to " << 5 * (i + 1);
}

TEST_F(MallTest, ASecondRunResumesFromTheSaveFiles) {
  int walletAfterFirst = 0;
  {
    LogCapture quiet;
    Engine e;
    ASSERT_TRUE(play(e, 5).empty());
    walletAfterFirst = GameManager::instance->playerCoins;
    EXPECT_GT(walletAfterFirst, 2500);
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
  e.random().setSeed(2);
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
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

// Switched on in play, the reset deletes every save file and the mall starts again as a new
// game (the first-play grant stays given), with the store's rules holding throughout.
TEST_F(MallTest, TheResetDeletesEverySaveFileOfTheMallAndPlayGoesOnFromNothing) {
  LogCapture quiet;
  Engine e;
  e.random().setSeed(3);
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  Watched run(e);
  run.playUntil(300);
  ASSERT_TRUE(run.broken.empty()) << run.broken.front();
  auto saves = [&] {
    int n = 0;
    for (auto& f : std::filesystem::directory_iterator(dir)) n += f.path().extension() == ".save";
    return n;
  };
  ASSERT_GT(saves(), 3);
  ASSERT_GT(GameManager::instance->playerCoins, 2500);
  const int servedBefore = storeStats(e).served;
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
  EXPECT_GT(GameManager::instance->playerCoins, 0);
}

}  // namespace
