// The front end played by the autopilot as the game's command runs it: headless, from the
// splash, over one data folder kept between runs. The first run claims the first day of the daily
// reward (into the wallet file, with its reminder one day later); a run later that day claims
// nothing and goes home from play to the menu and back; a run the next day claims the second day
// and not the third.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "state/records/records.h"
#include "tests/support/run_game.h"
#include "tests/support/fixture.h"

namespace {

struct MenuRuns : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-e2e-menus-" + std::to_string(::getpid()))).string();
  void SetUp() override { sf::test::removeFolder(dir); }
  void TearDown() override { sf::test::removeFolder(dir); }

  sf::test::RunResult run(const std::string& args) const {
    return sf::test::runGame(SHOPFLOOR_BIN,
                             "--headless --autopilot --seed 4 --data-dir " + dir + " --assets " SHOPFLOOR_ASSETS " " + args,
                             "TZ=Europe/Berlin ");
  }
  nlohmann::json file(const std::string& name) const {
    std::ifstream in(dir + "/" + name);
    return nlohmann::json::parse(in, nullptr, false);
  }
  int prefInt(const std::string& key) const {
    const nlohmann::json prefs = file("preferences.json");
    return prefs.value("int", nlohmann::json::object()).value(key, 0);
  }
  int wallet() const {
    auto w = sf::records::loadFile<sf::Inventory>(dir + "/wallet.save");
    return w && w->Items && !w->Items->empty() ? (*w->Items)[0]->amount : -1;
  }
  // The reminders scheduled and not yet delivered: their fire times.
  std::vector<std::string> reminders() const {
    std::vector<std::string> out;
    const nlohmann::json f = file("notifications.json");
    for (const auto& n : f.value("notifications", nlohmann::json::array()))
      if (!n.value("delivered", false)) out.push_back(n.value("fireTime", ""));
    return out;
  }
  std::string log() const {
    std::ifstream in(dir + "/shopfloor.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

}  // namespace

TEST_F(MenuRuns, ADayIsClaimedOnceADayOnTheWayIntoPlay) {
  // The first day, seconds after the splash.
  const auto first = run("--seconds 12 --date 2027-03-01T09:00");
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_TRUE(has(log(), "playing \"Splash\"")) << log();
  EXPECT_TRUE(has(first.out, "menus: claimed day 1 of the daily reward: You got 250 Cash!")) << first.out;
  // The day's cash, and the first play's grant if play began already.
  EXPECT_EQ(wallet(), 250 + (prefInt("ftp") ? 2500 : 0));
  ASSERT_EQ(reminders().size(), 1u);
  EXPECT_EQ(reminders()[0].substr(0, 16), "2027-03-02T09:00");

  // Later that day there is nothing to claim; play, home to the menu, and back into play.
  const auto later = run("--minutes 10 --date 2027-03-01T10:00");
  ASSERT_EQ(later.code, 0) << later.out;
  EXPECT_FALSE(has(later.out, "claimed day")) << later.out;
  EXPECT_TRUE(has(later.out, "menus: home to the menu")) << later.out;
  EXPECT_TRUE(has(later.out, "menus: back in the menu (visit 2)")) << later.out;
  std::smatch m;
  const std::regex summary("menus: (\\d+) visits \\((\\d+) from play\\), plays (\\d+),");
  ASSERT_TRUE(std::regex_search(later.out, m, summary)) << later.out;
  EXPECT_GE(std::stoi(m[2]), 1);
  EXPECT_GE(std::stoi(m[3]), 2);
  EXPECT_TRUE(has(later.out, "summary: daily reward: days claimed 0\n")) << later.out;
  EXPECT_EQ(prefInt("DailyReward.day"), 1);
  EXPECT_EQ(reminders().size(), 1u);

  // The next morning: the second day and no more.
  const auto next = run("--seconds 40 --date 2027-03-02T09:30");
  ASSERT_EQ(next.code, 0) << next.out;
  EXPECT_TRUE(has(next.out, "menus: claimed day 2 of the daily reward: You got 500 Cash!")) << next.out;
  EXPECT_FALSE(has(next.out, "claimed day 3")) << next.out;
  EXPECT_TRUE(has(next.out, "days claimed 1 (day 2)")) << next.out;
  EXPECT_EQ(prefInt("DailyReward.day"), 2);
  ASSERT_EQ(reminders().size(), 1u) << "the first one was delivered while the game was closed";
  EXPECT_EQ(reminders()[0].substr(0, 16), "2027-03-03T09:30");
}
