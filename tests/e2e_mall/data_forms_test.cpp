// The mall's designer data in the forms a designer may write it: as it was first written (every
// container a file, every list spelled out) and as it is shipped now (containers written where
// they are used, lists built from the shops). Both name the same save files and play the same,
// and a reset of the grown mall leaves none of its files behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "progression/cash_man.h"
#include "progression/player_upgrade_manager.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "state/inventory.h"
#include "state/saving.h"
#include "store/customer.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"
#include "state/records/records.h"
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

// A JSON file read, changed and written back.
template <class F>
void edit(const std::string& path, F&& change) {
  std::ifstream in(path);
  nlohmann::json j = nlohmann::json::parse(in);
  change(j);
  std::ofstream(path) << j.dump(1) << "\n";
}
nlohmann::json readJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

// The shipped data with a fifth shop and a new kind of goods, added as ARCHITECTURE.md's recipes
// say: the kind's picture, model and material as files of their own and its row at the end of
// the goods table; the shop's entries at the end of the play scene.
struct Grown : Assets {
  Grown() : Assets("grown", {kFixtures + "/books/files"}) {
    edit(dir + "/goods.json", [](nlohmann::json& t) {
      t["fields"]["kinds"].push_back(readJson(kFixtures + "/books/row.json")["row"]);
    });
    edit(dir + "/scenes/Gameplay.json", [](nlohmann::json& scene) {
      const nlohmann::json shop = readJson(kFixtures + "/fifth_shop/shop.json");
      for (const nlohmann::json& o : shop["objects"]) scene["objects"].push_back(o);
    });
  }
};

// The play scene over `assets` in a fresh engine and data folder (or `dataDir`, kept).
struct Mall {
  LogCapture quiet;
  sf::test::TempFolder folder;
  std::string dataDir;
  Engine e;
  explicit Mall(const std::string& assets, std::string keep = "") : dataDir(keep.empty() ? folder.path : keep) {
    e.random().setSeed(7);
    EXPECT_TRUE(succeeded(setUpGame(e, {assets, dataDir})));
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
    for (auto& f : fs::directory_iterator(dataDir))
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

// The fifth shop and the new kind are data only: the shop brings its containers, named from
// its place and its own file stems, its rows of the game manager's, the courier's and its
// station's lists, and the new kind, which its shelves, crates, customers and files hold as the
// number its row gives. Grown to four shops open, the autopilot opens the fifth and plays it.
TEST(DataForms, AFifthShopAndANewKindAreDataOnlyAndTheAutopilotPlaysThem) {
  Grown grown;
  const std::string data = grown.dir + "-data";
  fs::remove_all(data);
  {
    Mall m(grown.dir, data);
    Scene& s = *m.e.scene();
    GameManager& gm = *GameManager::instance;
    ASSERT_EQ(gm.roomManagers.size(), 5u);
    EXPECT_EQ(gm.roomManagers[4].room, s.findByKey("books"));
    EXPECT_EQ(gm.roomManagers[4].roomOnner, s.findByKey("padBooks"));
    const auto* courier = s.findFirst<CashMan>();
    ASSERT_EQ(courier->roomUnlockCashRange.size(), 6u);
    EXPECT_EQ(courier->roomUnlockCashRange[5].minCashGive, 50000);
    EXPECT_EQ(courier->pos[5].positions.size(), 5u);
    auto* station = s.findByKey("books.station")->get<UpgradeManager>();
    ASSERT_EQ(station->workers.size(), 4u);
    EXPECT_EQ(station->workers[0].unlockPrice, 4000);
    EXPECT_EQ(station->workers[3].uiInfo, s.findByKey("staff_books.r3")->get<Upgradeinfo>());
    auto* shelf = s.findByKey("books.left.shelf1")->get<InventoryStack>();
    EXPECT_EQ(int(shelf->type), 11);
    EXPECT_EQ(shelf->inventory->savePath, "/shelf_books_1.save");
    EXPECT_EQ(s.findByKey("books.right.shelf1")->get<InventoryStack>()->inventory->savePath,
              "/shelf_bookshop_toys_1.save");
    EXPECT_EQ(int(s.findByKey("books.shopper1")->get<Customer>()->customerWants), 11);
    // Grown: the four shipped shops open, the tutorial done, and cash to spend.
    for (int room = 1; room < 4; ++room) gm.unlockRoom(room);
    TutorialManager::instance->savings.isCompleted = true;
    TutorialManager::instance->Save();
    gm.AddPlayerCash(2000000);
    saving::finishWrites();
  }
  const sf::test::RunResult r = sf::test::runGame(
      SHOPFLOOR_BIN, "--headless --autopilot --scene Gameplay --seed 5 --minutes 15 --data-dir '" + data + "' --assets '" +
                         grown.dir + "'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("padBooks"), std::string::npos) << "the fifth shop did not open:\n" << r.out;
  EXPECT_NE(r.out.find("books.left.pad2"), std::string::npos) << "nothing bought in it:\n" << r.out;
  // Books on its shelves and takings at its counter, in files of the shop's own.
  const Result<Inventory> shelf = records::loadFile<Inventory>(data + "/shelf_books_1.save");
  ASSERT_TRUE(succeeded(shelf)) << r.out;
  EXPECT_EQ((*shelf->Items)[0]->item->Name, "Book");
  EXPECT_TRUE(save::fileExists(data + "/cash_books.save")) << "no customer paid for books";
  fs::remove_all(data);
}

// Every shop open and everything saved at once, a fifth shop and a new kind among them: then
// the reset, which the shipped data lists no shop in, leaves no file of the game behind.
TEST(DataForms, TheResetOfAGrownMallLeavesNoFileBehind) {
  Grown grown;
  Mall m(grown.dir);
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
  ASSERT_TRUE(std::find(written.begin(), written.end(), "shelf_books_3.save") != written.end());
  s.findByKey("reset")->setActive(true);
  m.e.frame(1.f / 60);
  saving::finishWrites();
  EXPECT_EQ(m.filesLeft(), std::vector<std::string>{});
}

}  // namespace
