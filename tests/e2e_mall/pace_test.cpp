// The default mall played by the autopilot at the fastest game speed, where every frame is the
// longest one the engine allows: the player must still reach what it heads for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/services/character_motor.h"
#include "carriers/player.h"
#include "checkout/invariants.h"
#include "state/stats.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

struct Pace : ::testing::TestWithParam<unsigned> {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-pace-" + std::to_string(::getpid()))).string();
  void SetUp() override { sf::test::removeFolder(dir); }
  void TearDown() override { sf::test::removeFolder(dir); }

  // Plays `minutes` at `speed`; returns the customers served by the end of each ten minutes.
  std::vector<int> play(Engine& e, Autopilot& pilot, double minutes, float speed, std::vector<std::string>& broken) {
    watchInvariants(e, [&](const std::vector<std::string>& p) {
      if (broken.empty()) broken = p;
    });
    pilot.onStall([&](const std::string& why) {
      if (broken.empty()) broken = {why};
    });
    pilot.attach();
    e.setSpeed(speed);
    std::vector<int> served;
    while (e.now() < minutes * 60 && broken.empty()) {
      e.frame(1.f / 60);
      if (e.now() >= 600.0 * double(served.size() + 1)) served.push_back(storeStats(e).served);
    }
    return served;
  }
};

TEST_P(Pace, AtAHundredTimesSpeedCustomersAreServedInEveryTenMinutes) {
  LogCapture quiet;
  Engine e;
  e.random().setSeed(GetParam());
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  Autopilot pilot(e);
  std::vector<std::string> broken;
  const std::vector<int> served = play(e, pilot, 60, 100, broken);
  ASSERT_TRUE(broken.empty()) << broken.front();
  ASSERT_EQ(served.size(), 6u);
  for (size_t i = 0; i < served.size(); ++i)
    EXPECT_GT(served[i], i ? served[i - 1] : 0) << "nobody billed in minutes " << 10 * i << " to " << 10 * (i + 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Pace, ::testing::Values(1u, 6u, 11u));

// A player who cannot move while customers queue and shelves empty is a stall: it is reported
// once, a few game minutes in, naming what the autopilot was doing.
TEST_F(Pace, APlayerWhoCannotMoveIsAStall) {
  LogCapture log;
  Engine e;
  e.random().setSeed(3);
  ASSERT_TRUE(succeeded(setUpGame(e, {SHOPFLOOR_ASSETS, dir})));
  ASSERT_TRUE(succeeded(e.loadScene("Gameplay")));
  ASSERT_TRUE(Player::instance);
  CharacterMotor* motor = Player::instance->object().get<CharacterMotor>();
  ASSERT_TRUE(motor);
  Autopilot pilot(e);
  int heard = 0;
  std::vector<std::string> broken;
  play(e, pilot, 1, 20, broken);  // a minute of play first: the stall clock starts afresh
  ASSERT_TRUE(broken.empty()) << broken.front();
  motor->speed = 0;
  const double stuckAt = e.now();
  pilot.onStall([&](const std::string&) { ++heard; });
  while (e.now() < stuckAt + 2 * Autopilot::kStallAfter && heard == 0) e.frame(1.f / 60);
  EXPECT_EQ(heard, 1);
  // Counted from the last progress, which may come shortly before the motor stopped.
  EXPECT_GT(e.now() - stuckAt, Autopilot::kStallAfter - 30);
  EXPECT_NE(pilot.stall().find("no progress for 3 game minutes"), std::string::npos) << pilot.stall();
  EXPECT_TRUE(log.contains("rule broken: " + pilot.stall()));
  e.runFor(10);
  EXPECT_EQ(heard, 1) << "a stall is told once";
}

// The game itself stops on a stall as on any broken rule: exit code 3. Its player here is
// designed without legs (a motor of speed 0).
TEST_F(Pace, TheGameEndsAStalledRunWithExitCodeThree) {
  const std::string assets = dir + "-assets";
  std::filesystem::remove_all(assets);
  std::filesystem::copy(SHOPFLOOR_ASSETS, assets, std::filesystem::copy_options::recursive);
  const std::string scene = assets + "/scenes/Gameplay.json";
  nlohmann::json j = nlohmann::json::parse(std::ifstream(scene));
  int players = 0;  // the shipped player, its motor stopped by the placement
  for (auto& o : j["objects"])
    if (o.value("template", std::string()) == "Player") o["fields"][CharacterMotor::kTypeName]["speed"] = 0, ++players;
  ASSERT_EQ(players, 1);
  std::ofstream(scene) << j.dump(1);
  RunOptions o;
  o.headless = o.autopilot = true;
  o.assetsDir = assets;
  o.dataDir = dir;
  o.seed = 4;
  o.seconds = 20 * 60;
  o.speed = 20;
  o.scene = "Gameplay";
  const int code = runGame(o);
  std::filesystem::remove_all(assets);
  EXPECT_EQ(code, 3);
}

}  // namespace
