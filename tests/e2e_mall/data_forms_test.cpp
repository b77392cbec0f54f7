// The mall's designer data in the forms a designer may write it: as it was first written (every
// container a file, every list spelled out) and as it is shipped now (containers written where
// they are used, lists built from the shops). Both name the same save files and play the same,
// and a reset of the grown mall leaves none of its files behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "progression/player_upgrade_manager.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "state/saving.h"
#include "store/room_manager.h"
#include "tests/support/fixture.h"
#include "tests/support/run_game.h"
#include "tests/support/status.h"

namespace fs = std::filesystem;
using namespace sf;

namespace {

const std::string kFixtures = std::string(SHOPFLOOR_SOURCE) + "/tests/e2e_mall/fixtures";

// A folder of designer data: the shipped assets with `over` laid on them, file by file.
struct Assets {
  std::string dir;
  explicit Assets(const std::string& name, const std::vector<std::string>& over = {}) {
    dir = (fs::temp_directory_path() / ("sf-forms-" + name + "-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::copy(SHOPFLOOR_ASSETS, dir, fs::copy_options::recursive);
    for (const std::string& layer : over)
      fs::copy(layer, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ~Assets() { fs::remove_all(dir); }
};

// The play scene over `assets` in a fresh engine and data folder.
struct Mall {
  LogCapture quiet;
  sf::test::TempFolder data;
  Engine e;
  Mall(const std::string& assets, unsigned long long seed = 7) {
    e.random().setSeed(seed);
    EXPECT_TRUE(succeeded(setUpGame(e, {assets, data.path})));
    EXPECT_TRUE(succeeded(e.loadScene("Gameplay")));
  }
  std::vector<std::string> savePaths() {
    std::vector<std::string> out;
    for (SavingBehaviour* o : saving::owners(e)) out.push_back(o->saveFile());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> filesLeft() const {
    std::vector<std::string> out;
    for (auto& f : fs::directory_iterator(data.path))
      if (f.path().extension() == ".save") out.push_back(f.path().filename().string());
    return out;
  }
};

// The summary of a seeded autopilot run over `assets`, without the wall-clock figures.
std::string summary(const std::string& assets, int minutes) {
  const std::string data = assets + "-data";
  fs::remove_all(data);
  const sf::test::RunResult r =
      sf::test::runGame(SHOPFLOOR_BIN, "--headless --autopilot --seed 11 --date 2026-03-02T10:00 --minutes " +
                                           std::to_string(minutes) + " --data-dir '" + data + "' --assets '" + assets + "'");
  fs::remove_all(data);
  EXPECT_EQ(r.code, 0) << r.out;
  std::string out;
  std::smatch m;
  for (std::string rest = r.out; std::regex_search(rest, m, std::regex("summary: [^\n]*")); rest = m.suffix())
    out += std::regex_replace(m.str(), std::regex(" in [0-9.]+ s \\([0-9]+x real time\\)"), "") + "\n";
  return out;
}

TEST(DataForms, TheShippedMallSavesToTheFilesItsFirstFormNamed) {
  Assets today("today", {kFixtures + "/today"});
  Mall before(today.dir);
  Mall now(SHOPFLOOR_ASSETS);
  const std::vector<std::string> paths = now.savePaths();
  EXPECT_EQ(paths, before.savePaths());
  // One owner each, and the shipped shops' files as they have always been called.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
  for (const char* p : {"/room_mall.save", "/staff_tech.save", "/shelf_RugyBall_3.save", "/cash_laptop.save",
                        "/pad_femaleCloth_counter.save", "/pad_room_sports.save", "/pad_vending_2.save",
                        "/cash_vending_1.save", "/wallet.save", "/tutorial.save", "/gamemanager.save"})
    EXPECT_TRUE(std::binary_search(paths.begin(), paths.end(), p)) << p;
}

TEST(DataForms, DataInItsFirstFormPlaysAsTheShippedForm) {
  Assets today("today-run", {kFixtures + "/today"});
  const std::string first = summary(today.dir, 50);
  ASSERT_NE(first.find("pads opened at: "), std::string::npos) << first;
  EXPECT_EQ(first, summary(SHOPFLOOR_ASSETS, 50));
}

// Every shop open and everything saved at once: then the reset, which the shipped data lists
// no shop in, leaves no file of the game behind.
TEST(DataForms, TheResetOfAGrownMallLeavesNoFileBehind) {
  Mall m(SHOPFLOOR_ASSETS);
  Scene& s = *m.e.scene();
  GameManager& gm = *GameManager::instance;
  for (int room = 1; room < int(gm.roomManagers.size()); ++room) gm.unlockRoom(room);
  for (UpgradeManager* station : s.findAll<UpgradeManager>()) station->Save();
  for (RoomManager* room : s.findAll<RoomManager>()) room->Save();
  for (SavingBehaviour* o : saving::owners(m.e))
    if (auto* inv = dynamic_cast<InventoryObject*>(o)) inv->Save();
  PlayerUpgradeManager::instance->Save();
  TutorialManager::instance->Save();
  m.e.frames(2);
  saving::finishWrites();
  const std::vector<std::string> written = m.filesLeft();
  ASSERT_EQ(written.size(), m.savePaths().size()) << "every saving object wrote its file";
  s.findByKey("reset")->setActive(true);
  m.e.frame(1.f / 60);
  saving::finishWrites();
  EXPECT_EQ(m.filesLeft(), std::vector<std::string>{});
}

}  // namespace
