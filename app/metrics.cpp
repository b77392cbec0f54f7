#include "app/metrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "ads/mobile_ads_manager.h"
#include "checkout/cash_counter.h"
#include "frontend/main_menu.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "progression/onner_objects.h"
#include "progression/player_upgrade_manager.h"
#include "progression/progress_stats.h"
#include "progression/tutorial_manager.h"
#include "progression/upgrade_manager.h"
#include "state/game_manager.h"
#include "state/goods.h"
#include "state/stats.h"
#include "store/inventory_stack.h"
#include "store/room_manager.h"

namespace sf {

namespace {

using GoodsColumns = std::vector<std::pair<StackTpye, std::string>>;

// The goods kinds a section can hold, each with the name of its columns, in the order of their
// numbers: the goods table's rows, or in data without one every kind of the enumeration but
// the empty hand.
GoodsColumns goodsKinds(const Engine* e = nullptr) {
  GoodsColumns out;
  if (const GoodsKinds* table = e ? GoodsKinds::loaded(const_cast<Engine*>(e)->assets()) : nullptr) {
    for (const GoodsKind& k : table->kinds) out.emplace_back(k.stackType(), k.column.empty() ? k.kind : k.column);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }
  for (const auto& [name, value] : enumValues<StackTpye>().values)
    if (StackTpye(value) != StackTpye::none) out.emplace_back(StackTpye(value), name);
  return out;
}

template <class E>
std::vector<std::pair<E, std::string>> namesOf() {
  std::vector<std::pair<E, std::string>> out;
  for (const auto& [name, value] : enumValues<E>().values) out.emplace_back(E(value), name);
  return out;
}

template <class K>
long long at(const std::map<K, long long>& m, K k) {
  // A use that has no entry yet counts as 0, and the lookup adds none to the map.
  auto it = m.find(k);
  return it == m.end() ? 0 : it->second;
}

// No value gives a blank cell, which a reader can tell from a real 0.
std::string cell(const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string(); }

// What the designer data calls a thing, else its place in the scene.
std::string nameOf(const std::string& displayName, const SceneObject& o) {
  if (!displayName.empty()) return displayName;
  return o.key().empty() ? o.name : o.key();
}

}  // namespace

// One row of a staff station or of the player's list, as it stands.
struct RowLevels {
  std::string name;  // as the row's title says it
  bool hired = false;
  int speed = 0, capacity = 0;
};

// What the counts stand at, at one moment.
struct MetricsCounts {
  GoodsColumns kinds = goodsKinds();
  std::string scene;
  std::optional<long long> wallet;
  StoreStats store;
  AdCounts ads;
  std::vector<std::string> padsOpened;
  // Read from the play scene; none elsewhere.
  bool inPlay = false;
  int padsInScene = 0;
  std::map<StackTpye, int> queue;
  int queueLongest = 0;
  std::vector<std::pair<std::string, int>> queueByShop;  // open shops in scene order, by name
  std::map<std::string, RowLevels> rows;  // every station's and the player's rows, by their place
  bool rowsSeen = false;  // read in play now or before (the menus keep the last ones read)
  std::map<StackTpye, std::pair<long long, long long>> shelves;  // units on open shelves, their room
  std::optional<long long> staffHired, staffLevels, playerLevels;
  std::optional<long long> tutorialTask, tutorialDone;
};

namespace {

using Cells = std::vector<std::pair<std::string, std::string>>;

void readPlayScene(Engine& e, MetricsCounts& t) {
  t.inPlay = true;
  e.forEachOfType<OnnerObjects>([&](OnnerObjects&) { ++t.padsInScene; });
  std::set<const CashCounter*> counted;
  e.forEachOfType<RoomManager>([&](RoomManager& room) {
    if (!room.object().activeInHierarchy()) return;
    int inShop = 0;
    for (const Stacks& section : room.rooms) {
      const StackTpye kind = section.theseStackContains;
      if (const auto* counter = dynamic_cast<const CashCounter*>(section.cashCounter.get());
          counter && counted.insert(counter).second) {
        int waiting = 0;
        for (const auto& c : counter->cust)
          if (c) ++waiting;
        t.queue[kind] += waiting;
        t.queueLongest = std::max(t.queueLongest, waiting);
        inShop += waiting;
      }
      for (const SubStacks& shelf : section.stacks) {
        if (!shelf.isAvailable || !shelf.stack) continue;
        auto& [units, room] = t.shelves[kind];
        units += shelf.stack->capcityUsed;
        room += shelf.stack->totalCapcity;
      }
    }
    t.queueByShop.emplace_back(nameOf(room.displayName, room.object()), inShop);
  });
  bool stations = false;
  long long hired = 0, levels = 0;
  // A row's levels by its place (station and index), named as its title calls it.
  auto noteRow = [&](const SceneObject& list, size_t i, const Info& info, const Upgradeinfo* row, bool hire) {
    const std::string place = nameOf({}, list) + "/" + std::to_string(i);
    const std::string name = row ? nameOf(row->displayName, row->object()) : place;
    t.rows[place] = RowLevels{name, hire && info.isAvailaible, info.currentSpeedLevel, info.currentCapacityLevel};
  };
  e.forEachOfType<UpgradeManager>([&](UpgradeManager& m) {
    stations = true;
    for (size_t i = 0; i < m.workers.size(); ++i) {
      const Workers& w = m.workers[i];
      if (!w.info) continue;
      hired += w.info->isAvailaible ? 1 : 0;
      levels += w.info->currentSpeedLevel + w.info->currentCapacityLevel;
      noteRow(m.object(), i, *w.info, w.uiInfo.get(), true);
    }
  });
  if (stations) {
    t.staffHired = hired;
    t.staffLevels = levels;
  }
  bool players = false;
  long long playerLevels = 0;
  e.forEachOfType<PlayerUpgradeManager>([&](PlayerUpgradeManager& m) {
    players = true;
    for (size_t i = 0; i < m.player.size(); ++i) {
      const Players& p = m.player[i];
      if (!p.info) continue;
      playerLevels += p.info->currentSpeedLevel + p.info->currentCapacityLevel;
      noteRow(m.object(), i, *p.info, p.uiInfo.get(), false);
    }
  });
  if (players) t.playerLevels = playerLevels;
  if (const TutorialManager* tut = TutorialManager::instance) {
    t.tutorialTask = tut->currentTutroialno;
    t.tutorialDone = tut->tutCompleted ? 1 : 0;
  }
}

// What a row bought between two moments: "Toys worker: hired", "You: speed 2", ... in order.
std::vector<std::string> bought(const std::map<std::string, RowLevels>& now, const std::map<std::string, RowLevels>& before) {
  std::vector<std::string> out;
  for (const auto& [place, row] : now) {
    auto it = before.find(place);
    const RowLevels was = it == before.end() ? RowLevels{} : it->second;
    if (row.hired && !was.hired) out.push_back(row.name + ": hired");
    for (int l = was.speed + 1; l <= row.speed; ++l) out.push_back(fmt::format("{}: speed {}", row.name, l));
    for (int l = was.capacity + 1; l <= row.capacity; ++l) out.push_back(fmt::format("{}: capacity {}", row.name, l));
  }
  return out;
}

// A text cell, quoted when it holds what would split it.
std::string csvText(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  // A quote inside the text is doubled: 5" pipe becomes "5"" pipe".
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The row's cells by column, from the counts at its start and its end. Every column is there
// whatever the counts hold, so the header comes from the same list.
Cells cells(int minute, const MetricsCounts& now, const MetricsCounts& before) {
  Cells c;
  auto add = [&](std::string name, std::string value) { c.emplace_back(std::move(name), std::move(value)); };
  auto num = [&](std::string name, long long v) { add(std::move(name), std::to_string(v)); };
  auto play = [&](std::string name, long long v) { add(std::move(name), now.inPlay ? std::to_string(v) : ""); };
  num("minute", minute);
  add("scene", csvText(now.scene));
  add("wallet", cell(now.wallet));
  // The minute's flows: how much a count grew.
  auto cash = [&](std::string name, const auto& book, auto use) {
    num(std::move(name), at(book(now), use) - at(book(before), use));
  };
  auto store = [&](std::string name, int StoreStats::*count) { num(std::move(name), now.store.*count - before.store.*count); };
  auto ads = [&](std::string name, int AdCounts::*count) { num(std::move(name), now.ads.*count - before.ads.*count); };
  auto earned = [](const MetricsCounts& t) -> const auto& { return t.store.earned; };
  auto spent = [](const MetricsCounts& t) -> const auto& { return t.store.spent; };
  auto total = [](const auto& book) {
    long long sum = 0;
    for (const auto& [use, amount] : book) sum += amount;
    return sum;
  };
  num("earned", total(earned(now)) - total(earned(before)));
  num("spent", total(spent(now)) - total(spent(before)));
  for (const auto& [use, name] : namesOf<Income>()) cash("earned_" + name, earned, use);
  for (const auto& [use, name] : namesOf<Spending>()) cash("spent_" + name, spent, use);
  store("arrived", &StoreStats::arrived);
  store("served", &StoreStats::served);
  store("gone", &StoreStats::gaveUp);
  store("stocked", &StoreStats::stocked);
  store("stocked_player", &StoreStats::stockedByPlayer);
  store("stocked_workers", &StoreStats::stockedByWorkers);
  store("cash_collected", &StoreStats::collected);
  long long queued = 0;
  for (const auto& [kind, n] : now.queue) queued += n;
  play("queue_total", queued);
  play("queue_longest", now.queueLongest);
  for (const auto& [kind, name] : now.kinds) {
    auto it = now.queue.find(kind);
    play("queue_" + name, it == now.queue.end() ? 0 : it->second);
  }
  std::string shops;
  for (const auto& [shop, waiting] : now.queueByShop) shops += fmt::format("{}{}={}", shops.empty() ? "" : ";", shop, waiting);
  add("queue_shops", csvText(shops));
  // The share of the open shelves' room that holds goods; none without an open shelf.
  for (const auto& [kind, name] : now.kinds) {
    auto it = now.shelves.find(kind);
    const bool open = it != now.shelves.end() && it->second.second > 0;
    add("fill_" + name, open ? fmt::format("{:.3f}", double(it->second.first) / double(it->second.second)) : "");
  }
  num("pads_opened", (long long)now.padsOpened.size());
  play("pads_in_scene", now.padsInScene);
  std::string names;
  for (size_t i = before.padsOpened.size(); i < now.padsOpened.size(); ++i)
    names += (names.empty() ? "" : ";") + now.padsOpened[i];
  add("pads_opened_names", csvText(names));
  std::string levelNames;
  if (before.rowsSeen)
    for (const std::string& b : bought(now.rows, before.rows)) levelNames += (levelNames.empty() ? "" : ";") + b;
  add("levels_bought_names", csvText(levelNames));
  add("staff_hired", cell(now.staffHired));
  add("staff_levels", cell(now.staffLevels));
  add("player_levels", cell(now.playerLevels));
  ads("ads_interstitial", &AdCounts::interstitials);
  ads("ads_rewarded", &AdCounts::rewardedVideos);
  ads("ads_app_open", &AdCounts::appOpens);
  ads("ads_banner", &AdCounts::bannerImpressions);
  ads("ads_rectangle", &AdCounts::rectangleImpressions);
  ads("rewards", &AdCounts::rewards);
  add("tutorial_task", cell(now.tutorialTask));
  add("tutorial_done", cell(now.tutorialDone));
  return c;
}

std::string joined(const std::vector<std::string>& cells) {
  std::string out;
  // The comma is left out while out is still empty, so the first cell must hold text. Header and
  // rows both begin with the minute, which does.
  for (const std::string& s : cells) out += (out.empty() ? "" : ",") + s;
  return out + "\n";
}

MetricsCounts countsNow(Engine& e, InventoryObject*& wallet) {
  MetricsCounts t;
  t.kinds = goodsKinds(&e);
  if (const Scene* scene = e.scene()) t.scene = scene->name();
  t.store = storeStats(e);
  t.ads = adCounts(e);
  t.padsOpened = progressStats(e).padsOpened;
  // The wallet is an asset that lives for the whole run: once a scene names it, it stays known.
  if (GameManager* gm = GameManager::instance; gm && gm->cashInventory) wallet = gm->cashInventory;
  if (!wallet)
    e.forEachOfType<MainMenu>([&](MainMenu& m) {
      if (!wallet && m.cashInventory) wallet = m.cashInventory;
    });
  if (wallet) t.wallet = wallet->firstAmount();
  if (GameManager::instance) readPlayScene(e, t);
  return t;
}

}  // namespace

std::vector<std::string> metricsColumns() {
  std::vector<std::string> out;
  for (auto& [name, value] : cells(0, MetricsCounts{}, MetricsCounts{})) out.push_back(name);
  return out;
}

// The previous counts start out empty, so the first row measures growth from 0.
MetricsFile::MetricsFile(std::FILE* f, std::string path)
    : file_(f), path_(std::move(path)), last_(std::make_unique<MetricsCounts>()) {}

MetricsFile::~MetricsFile() {
  if (file_) std::fclose(file_);
}

Result<std::unique_ptr<MetricsFile>> MetricsFile::open(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Error("the metrics file " + path + " is a folder");
  // A FIFO would keep the open waiting for a reader, a device would take the rows: only a
  // regular file (or none yet) is written, as at a save path. O_NONBLOCK covers one swapped in.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return Error(fmt::format("the metrics file {} cannot be written: {}", path, std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return Error(fmt::format("the metrics file {} is not a regular file", path));
  }
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    return Error(fmt::format("the metrics file {} cannot be written: {}", path, std::strerror(errno)));
  }
  std::unique_ptr<MetricsFile> m(new MetricsFile(f, path));
  // The header comes with the first row, once the designer data has said which kinds of goods
  // there are; a file that cannot take a line is known now.
  if (std::fflush(f) != 0)
    return Error(fmt::format("the metrics file {} cannot be written: {}", path, std::strerror(errno)));
  return m;
}

void MetricsFile::afterFrame(Engine& engine) {
  // The rows as play first finds them are where the run starts (a saved game's levels), not
  // what it bought.
  if (!last_->rowsSeen && GameManager::instance) {
    last_->rows = countsNow(engine, wallet_).rows;
    last_->rowsSeen = true;
  }
  while (engine.now() + 1e-9 >= 60.0 * (minute_ + 1)) writeRow(engine);
}

void MetricsFile::writeRow(Engine& engine) {
  ++minute_;
  MetricsCounts now = countsNow(engine, wallet_);
  if (now.inPlay) {
    now.rowsSeen = true;
  } else {
    now.rows = last_->rows;
    now.rowsSeen = last_->rowsSeen;
  }
  std::vector<std::string> names, values;
  for (auto& [name, value] : cells(minute_, now, *last_)) {
    names.push_back(std::move(name));
    values.push_back(std::move(value));
  }
  *last_ = std::move(now);
  if (!failed_.empty()) return;
  if (!headerWritten_) writeHeader(names);
  // Each row reaches the file at once: a run stopped early keeps the minutes it played.
  const std::string row = joined(values);
  if (std::fputs(row.c_str(), file_) < 0 || std::fflush(file_) != 0)
    failed_ = fmt::format("the metrics file {} stopped at minute {}: {}", path_, minute_, std::strerror(errno));
}

void MetricsFile::writeHeader(const std::vector<std::string>& names) {
  headerWritten_ = true;
  if (std::fputs(joined(names).c_str(), file_) < 0 || std::fflush(file_) != 0)
    failed_ = fmt::format("the metrics file {} cannot be written: {}", path_, std::strerror(errno));
}

Status MetricsFile::close() {
  if (file_ && !headerWritten_ && failed_.empty()) writeHeader(metricsColumns());
  if (file_ && std::fclose(file_) != 0 && failed_.empty())
    failed_ = fmt::format("the metrics file {} cannot be closed: {}", path_, std::strerror(errno));
  file_ = nullptr;
  if (!failed_.empty()) return Error(failed_);
  return {};
}

}  // namespace sf
