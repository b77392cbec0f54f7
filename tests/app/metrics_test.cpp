// The balance report's figures (--metrics) and the script that draws them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/metrics.h"
#include "checkout/cash_stack.h"
#include "tests/support/run_game.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

using Row = std::map<std::string, std::string>;

// One CSV line's cells; a quoted cell may hold commas and doubled quotes.
std::vector<std::string> split(const std::string& line) {
  // Starting with one empty cell means a line with n unquoted commas gives n + 1 cells, and an
  // empty line gives one empty cell.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The doubled quote has to be tested before the single one, which would otherwise close the
    // cell: "a""b" in quotes reads as a"b, with i stepping over the second quote.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Rows are keyed by column name and so lose the file's column order; the header keeps it, which
// lets the tests compare it with metricsColumns().
struct Csv {
  std::vector<std::string> header;
  std::vector<Row> rows;
};

// A file that cannot be opened or is empty gives an empty Csv without failing here, so callers
// check the header or the row count themselves. Rows are read line by line, so a quoted cell
// cannot hold a line break.
Csv readCsv(const std::string& path) {
  Csv csv;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return csv;
  csv.header = split(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line);
    EXPECT_EQ(cells.size(), csv.header.size()) << line;
    Row r;
    for (size_t i = 0; i < cells.size() && i < csv.header.size(); ++i) r[csv.header[i]] = cells[i];
    csv.rows.push_back(r);
  }
  return csv;
}

// A missing column fails the test and reads as 0, while an empty cell is quietly 0. Text that does
// not start with a number makes stoll throw.
long long num(const Row& r, const std::string& column) {
  auto it = r.find(column);
  EXPECT_NE(it, r.end()) << column;
  if (it == r.end() || it->second.empty()) return 0;
  return std::stoll(it->second);
}

// The sum of the row's columns that start with `prefix`.
long long sumOf(const Row& r, const std::string& prefix) {
  long long s = 0;
  for (const auto& [k, v] : r)
    if (k.rfind(prefix, 0) == 0) s += num(r, k);
  return s;
}

// The process id keeps test processes running side by side out of each other's files. This only
// builds the path; creating and removing it is the caller's job.
std::string scratch(const std::string& what) {
  return (std::filesystem::temp_directory_path() / ("sf-metrics-" + what + "-" + std::to_string(::getpid()))).string();
}

std::string fixture() { return std::string(SHOPFLOOR_SOURCE) + "/tests/app/fixtures/metrics.csv"; }

using test::readFile;

}  // namespace

// Four game minutes of the autopilot at work from a fresh folder, with a script that spends
// 300 in the second minute: four rows whose cash adds up to the wallet, minute by minute.
TEST(Metrics, AShortRunWritesOneConsistentRowPerGameMinute) {
  const std::string dir = scratch("run"), file = dir + "/figures.csv", script = dir + "/spend.txt";
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which writes the script out and
  // closes it before the game starts.
  std::ofstream(script) << "wait 70\ncall gm RemovePlayerCash 300\n";
  const test::RunResult r =
      test::runGame(SHOPFLOOR_BIN, "--headless --autopilot --scene Gameplay --minutes 4.5 --seed 3 --date 2027-03-01T09:00 "
                                   "--assets " SHOPFLOOR_ASSETS " --data-dir " + dir + "/data --script " + script +
                                       " --metrics " + file);
  ASSERT_EQ(r.code, 0) << r.out;
  const Csv csv = readCsv(file);
  EXPECT_EQ(csv.header, metricsColumns());
  ASSERT_EQ(csv.rows.size(), 4u) << "one row per whole game minute";

  long long wallet = 0;  // a fresh folder starts with an empty wallet
  // Each row counts its own minute only, and a customer may arrive in one minute and be served in
  // a later one, so arrivals and departures are compared as running totals.
  long long arrived = 0, served = 0, gone = 0, stockedByPlayer = 0;
  // The hire and level counts run on from row to row, unlike the per-minute figures, so the
  // previous sum is kept to find what a single minute added.
  long long levelsBefore = 0;  // hires and levels: none in a fresh folder
  for (size_t i = 0; i < csv.rows.size(); ++i) {
    const Row& row = csv.rows[i];
    SCOPED_TRACE("minute " + row.at("minute"));
    EXPECT_EQ(num(row, "minute"), long(i + 1));
    EXPECT_EQ(row.at("scene"), "Gameplay");
    EXPECT_EQ(num(row, "earned"), sumOf(row, "earned_"));
    EXPECT_EQ(num(row, "spent"), sumOf(row, "spent_"));
    // The wallet is the balance at the end of the minute: from 2500, a minute that earns 100 and
    // spends 300 must end at 2300.
    EXPECT_EQ(num(row, "wallet") - wallet, num(row, "earned") - num(row, "spent"));
    wallet = num(row, "wallet");
    // The collected cash is counted in pieces, not money, hence the factor.
    EXPECT_EQ(num(row, "earned_sales"), CashStack::kPieceValue * num(row, "cash_collected"));
    // The script waits 70 seconds, which falls between 60 and 120, so the spending belongs to the
    // second row, index 1.
    EXPECT_EQ(num(row, "spent_other"), i == 1 ? 300 : 0);
    EXPECT_EQ(num(row, "earned_firstPlayGrant"), i == 0 ? 2500 : 0);
    arrived += num(row, "arrived");
    served += num(row, "served");
    gone += num(row, "gone");
    EXPECT_LE(served + gone, arrived);
    EXPECT_LE(num(row, "stocked_player") + num(row, "stocked_workers"), num(row, "stocked"));
    stockedByPlayer += num(row, "stocked_player");
    long long byKind = 0, byShop = 0;
    // The three excluded columns share the prefix but are not kinds: two are summary figures and
    // queue_shops is text, on which stoll would throw.
    for (const auto& [k, v] : row)
      if (k.rfind("queue_", 0) == 0 && k != "queue_total" && k != "queue_longest" && k != "queue_shops") byKind += num(row, k);
    std::stringstream shops(row.at("queue_shops"));
    // Entries look like name=count and are separated by semicolons; taking what follows the last
    // equals sign leaves the shop's name free to contain one.
    for (std::string shop; std::getline(shops, shop, ';');) byShop += std::stoll(shop.substr(shop.rfind('=') + 1));
    EXPECT_EQ(num(row, "queue_total"), byKind);
    EXPECT_EQ(num(row, "queue_total"), byShop) << row.at("queue_shops");
    EXPECT_EQ(row.at("queue_shops").rfind("Toys & pizza shop=", 0), 0u) << "the open shop, by its name";
    // Every level and hire the counts show is named once, by its row's title.
    std::stringstream bought(row.at("levels_bought_names"));
    // In a minute without purchases the cell is empty, the loop does not run and the count stays
    // 0.
    long long named = 0;
    for (std::string what; std::getline(bought, what, ';');) {
      ++named;
      EXPECT_TRUE(what.find(" worker: ") != std::string::npos || what.find(" cashier: ") != std::string::npos ||
                  what.rfind("You: ", 0) == 0)
          << what;
    }
    // If the three counts summed to 3 after the last row and 5 after this one, exactly two names
    // must be listed.
    EXPECT_EQ(named, num(row, "staff_hired") + num(row, "staff_levels") + num(row, "player_levels") - levelsBefore);
    levelsBefore = num(row, "staff_hired") + num(row, "staff_levels") + num(row, "player_levels");
    EXPECT_LE(num(row, "queue_longest"), num(row, "queue_total"));
    EXPECT_FALSE(row.at("pads_in_scene").empty()) << "read in the play scene";
    EXPECT_FALSE(row.at("fill_toys").empty());
    for (const auto& [k, v] : row)
      if (k.rfind("fill_", 0) == 0 && !v.empty()) {
        EXPECT_GE(std::stod(v), 0.0) << k;
        EXPECT_LE(std::stod(v), 1.0) << k;
      }
  }
  // The checks in the loop would also hold for a run in which nobody was served and nothing
  // stocked, so these two prove that the autopilot worked.
  EXPECT_GT(served, 0);
  EXPECT_GT(stockedByPlayer, 0);
  sf::test::removeFolder(dir);
}

// The report's fixture is a file the writer could have written.
TEST(Metrics, TheReportFixtureHasTheWritersColumns) { EXPECT_EQ(readCsv(fixture()).header, metricsColumns()); }

// The script draws the fixture's five minutes, as two seeds, into a page of plots, the shops
// across the seeds and a summary in the designers' words: pads apart from staff and levels, the
// longest wait between two pads; files it cannot draw are clear errors.
TEST(BalanceReport, DrawsAPageAndItsTimeline) {
  if (std::system("/usr/bin/python3 -c 'import matplotlib' 2>/dev/null") != 0)
    GTEST_SKIP() << "no matplotlib (Debian python3-matplotlib, listed in scripts/packages.txt)";
  const std::string out = scratch("report");
  const std::string script = std::string(SHOPFLOOR_SOURCE) + "/scripts/balance-report.sh ";
  // The same fixture stands in for both runs, so the summary's totals are twice the file's own:
  // 6,500 spent is 3,250 for each seed.
  const test::RunResult r = test::runGame(script, fixture() + " " + fixture() + " " + out + " --seeds 3,7");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* picture : {"/balance.png", "/shops.png"}) {
    const std::string png = readFile(out + picture);
    ASSERT_GT(png.size(), 5000u) << picture;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << picture;
  }
  const std::string md = readFile(out + "/balance.md");
  // The wait before the first pad counts too: 0:00 to 0:03 is 3 minutes and 0:03 to 0:05 is 2, so
  // the longest is 3.
  for (const char* line : {"| 1 | 0:03 | Toys: second shelf | 2,250 | 3 min |", "| 2 | 0:05 | Pizza: counter | 500 | 2 min |",
                           "| 0:04 | Toys worker: hired, You: speed 1 | 1,000 |", "| 0:05 | Toys worker: speed 1 | 500 |",
                           "| 3 | not yet | 2 of 6 | 3 min (0:00 to 0:03, then Toys: second shelf) |",
                           "| 7 | not yet | 2 of 6 |",
                           "- Spent 6,500: on content 2,500 (shelfPad 1,500, counterPad 1,000); on staff and levels 4,000 "
                           "(staffHire 2,000, staffLevel 1,000, playerLevel 1,000); else 0 (nothing).",
                           "- Customers: 18 arrived, 15 served, 1 left unserved.", "- Staff and levels: 3 hires and levels bought."})
    EXPECT_NE(md.find(line), std::string::npos) << line << "\n" << md;

  std::ofstream(out + "/nowallet.csv") << "minute,earned\n1,0\n";
  // Keeping the text up to and including the first line break leaves a valid header with no rows
  // under it.
  std::ofstream(out + "/empty.csv") << readFile(fixture()).substr(0, readFile(fixture()).find('\n') + 1);
  struct Case {
    std::string args, says;
  } cases[] = {{out + "/nowallet.csv " + out, "has no column wallet, spent"},
               {out + "/empty.csv " + out, "has no rows: the run was shorter than a game minute"},
               {out + "/missing.csv " + out, "cannot be read"},
               {fixture() + " " + out + "/balance.md", "is a file; the report needs a folder"},
               {fixture() + " " + out + " --seeds 1,2", "--seeds names 2 runs for 1 files"},
               {fixture(), "scripts/balance-report.sh FILE... OUT"},
               {"--seeds x", "--seeds takes whole numbers"}};
  // One case names the balance.md written by the successful run above as its output folder, so
  // these must run after that and before the folder is removed.
  for (const Case& c : cases) {
    const test::RunResult bad = test::runGame(script, c.args);
    EXPECT_NE(bad.code, 0) << c.args;
    EXPECT_NE(bad.out.find(c.says), std::string::npos) << c.args << ": " << bad.out;
  }
  std::filesystem::remove_all(out);
}
