// Kills headless runs of the game and checks after every kill what a player would find at the
// next start: every save file reads (shopfloor-save check), nothing was set aside, the
// first-play grant is in the wallet exactly once, and the cash (the wallet, the pieces waiting
// at the counters and what the wallet bought) never goes back.
//
//   kill_test --shopfloor BIN --save-tool BIN --assets DIR --preload LIB [--kills N | --seconds S]
//             [--seed N] [--work DIR] [--action NAME]   (only the exact kills of that action)
//
// Three parts, each on new installations:
// - exact kills of the first launch: at every rename and every flush it makes (the preloaded
//   LIB counts them over the whole process and stops it at the entry of the one asked for),
//   each followed by a kill at every rename of the next launch;
// - exact kills of the game's actions: a purchase (a hire and a level), a daily-reward claim, a
//   pad's completion, a skin bought and a courier's gift (with the vending machine the same
//   rewarded video opens), each made by a script on a folder
//   prepared for it, killed at every rename and flush of the run; the next start must show the
//   whole action or none of it;
// - kills at random moments of autopilot runs, the first launch included.
// Index
//   Options, Totals   the command line and what the runs add up to
//   Found             what a start finds in the folder after a kill
//   Life              one run of the game, killed at a chosen write
//   Folder            the data folder's files and what they hold
//   Action            each kind of write a kill may stop, and what must stand after it
//   main              kills at random moments for the time given, then at every write of each action
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/save/file_io.h"
#include "platform/save/nrbf.h"
#include "state/records/records.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr int kGrant = 2500;
constexpr int kPiece = 250;  // a cash piece at a counter

struct Options {
  std::string shopfloor, saveTool, assets, work, preload;
  long kills = 0;        // stop after this many random kills (0: by time)
  double seconds = 60;   // or after this much wall time
  unsigned long long seed = 1;
  std::string only;  // run only the exact kills of this action
  std::vector<int> prices;                        // of the characters, from the menu scene
  std::map<std::string, std::vector<int>> hires;  // a station's file name -> each entry's unlock price
};

// What the characters cost: the autopilot goes home to the menu now and then and buys them
// there with wallet cash.
std::vector<int> characterPrices(const std::string& assets) {
  std::ifstream in(assets + "/scenes/MainMenu.json");
  const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
  std::vector<int> out;
  if (scene.is_discarded()) return out;
  for (const auto& o : scene.value("objects", nlohmann::json::array()))
    for (const auto& c : o.value("components", nlohmann::json::array()))
      if (c.value("type", "") == "PlayerSelection")
        for (const auto& ch : c.value("fields", nlohmann::json::object()).value("character", nlohmann::json::array()))
          out.push_back(ch.value("price", 0));
  return out;
}

struct Totals {
  long kills = 0, firstLaunchKills = 0, exactKills = 0, actionKills = 0, lives = 0, fileChecks = 0, finishedEarly = 0;
  long completed = 0;  // kills after which the next start completed an action's commit
  long fewerCalls = 0;  // action runs that ended before their kill came: the save thread merged commits
  int maxWallet = 0;
  size_t maxTemporaries = 0;
};

// Runs argv with output to `log` and `env` added; returns the pid.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, const Env& env = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the child; returns its wait status.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Kills the child after `delay` unless it ended first; returns its wait status.
int killAfter(pid_t pid, std::chrono::microseconds delay) {
  const auto until = Clock::now() + delay;
  int status = 0;
  while (Clock::now() < until) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::min<std::chrono::microseconds>(std::chrono::microseconds(200),
                                                                    std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now())));
  }
  ::kill(pid, SIGKILL);
  return reap(pid);
}

bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
bool whole(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Every value of the folder's save files and integer preferences, by where it is:
// "wallet.save:Items.0.amount", "staff_mall.save:info.0.isAvailaible", "prefs:ftp".
using Values = std::map<std::string, long long>;

void flatten(const sf::save::Graph& g, sf::save::NodeRef at, const std::string& key, Values& out, int depth = 0) {
  if (at == sf::save::kNull || depth > 16) return;
  const sf::save::Node& n = g.nodes[size_t(at)];
  switch (n.kind) {
    case sf::save::NodeKind::Record:
      for (size_t i = 0; i < n.members.size() && i < n.cls->members.size(); ++i) {
        const auto& m = n.cls->members[i];
        const std::string k = key + (key.back() == ':' ? "" : ".") + m.name;
        if (m.kind == sf::save::Kind::Int32 || m.kind == sf::save::Kind::Bool || m.kind == sf::save::Kind::Enum)
          out[k] = n.members[i].i;
        else if (m.kind != sf::save::Kind::String)
          flatten(g, n.members[i].ref, k, out, depth + 1);
      }
      break;
    case sf::save::NodeKind::RecordArray:
      for (size_t i = 0; i < n.elements.size(); ++i) flatten(g, n.elements[i], key + "." + std::to_string(i), out, depth + 1);
      break;
    case sf::save::NodeKind::BoolArray:
    case sf::save::NodeKind::Int32Array:
      for (size_t i = 0; i < n.values.size(); ++i) out[key + "." + std::to_string(i)] = n.values[i];
      break;
    case sf::save::NodeKind::String:
      break;
  }
}

Values valuesOf(const std::string& dir) {
  Values out;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".save") continue;
    auto bytes = sf::save::readFile(e.path().string());
    if (!bytes) continue;
    auto g = sf::save::decode(*bytes, sf::records::schema(), e.path().string());
    if (g) flatten(*g, g->root, e.path().filename().string() + ":", out);
  }
  std::ifstream in(dir + "/preferences.json");
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_discarded() && doc.is_object() && doc.contains("int") && doc["int"].is_object())
    for (auto& [k, v] : doc["int"].items())
      if (v.is_number_integer()) out["prefs:" + k] = v.get<long long>();
  return out;
}

long long valueAt(const Values& v, const std::string& key) {
  auto it = v.find(key);
  return it == v.end() ? 0 : it->second;
}

// What a start of the game would find in the data folder.
struct Found {
  std::vector<std::string> problems;
  int wallet = 0;      // 0 when there is no wallet file
  bool hasWallet = false;
  long long worth = 0;   // the wallet and what it bought: characters, pads, hires, levels
  long long cash = 0;    // and the pieces waiting beside the counters
  int ftp = 0;
  size_t temporaries = 0;
};

class Life {
 public:
  Life(const Options& o, Totals& t, std::string dir, unsigned long long seed)
      : o_(o), t_(t), dir_(std::move(dir)), seed_(seed) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ++t_.lives;
  }

  std::vector<std::string> game(const std::string& length, const std::string& scene = "Gameplay",
                                bool autopilot = true) const {
    // Straight into play, where the first launch grants its cash (the menus come first otherwise).
    std::vector<std::string> a{o_.shopfloor, "--headless", "--scene", scene, "--data-dir", dir_,
                               "--assets", o_.assets, "--seed", std::to_string(seed_)};
    if (autopilot) a.push_back("--autopilot");
    std::istringstream in(length);
    for (std::string w; in >> w;) a.push_back(w);
    return a;
  }
  std::string runLog() const { return dir_ + "/../runs.log"; }
  Env killAt(long n) const { return {{"LD_PRELOAD", o_.preload}, {"SF_FAULT_KILL_AT", std::to_string(n)}}; }
  const std::string& preload() const { return o_.preload; }

  // What the next start finds: it first completes a commit the kill left (the same call the
  // game makes at its start), then reads the files.
  Found inspect() {
    Found f;
    if (auto r = sf::save::completeInterruptedCommit(dir_); !r)
      f.problems.push_back("the interrupted commit cannot be completed: " + r.error().message());
    else if (!r->completed.empty())
      ++t_.completed;
    for (auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.find(".damaged") != std::string::npos) f.problems.push_back("set aside: " + name);
      if (name.find(".tmp") != std::string::npos) ++f.temporaries;
      if (e.path().extension() != ".save") continue;
      ++t_.fileChecks;
      const pid_t pid = spawn({o_.saveTool, "check", e.path().string()}, dir_ + "/../check.log");
      if (const int st = reap(pid); !whole(st)) f.problems.push_back("shopfloor-save check " + name + ": " + describe(st));
    }
    const Values v = valuesOf(dir_);
    const auto& wallet = v.find("wallet.save:Items.0.amount");
    f.hasWallet = wallet != v.end();
    f.wallet = f.hasWallet ? int(wallet->second) : 0;
    f.ftp = int(valueAt(v, "prefs:ftp"));
    long long pieces = 0, bought = 0, spent = 0;
    for (size_t i = 0; i < o_.prices.size(); ++i)
      if (valueAt(v, "prefs:UnlockedCharacter" + std::to_string(i)) == 1) spent += o_.prices[i];
    for (const auto& [key, value] : v) {
      const std::string file = key.substr(0, key.find(':'));
      const std::string member = key.substr(key.find(':') + 1);
      // A pad's file holds the cash paid into it; the counters' files hold pieces.
      if (file != "wallet.save" && member == "Items.0.amount" && valueAt(v, file + ":Items.0.item.Id") == 0 &&
          v.count(file + ":Items.0.item.Id"))
        (file.rfind("pad_", 0) == 0 ? bought : pieces) += value;
      // A level's worth is what each step to it cost, as the file keeps the prices; a hire's is
      // the station's unlock price.
      for (const char* stat : {"currentSpeedLevel", "currentCapacityLevel"}) {
        const std::string suffix = std::string(".") + stat;
        if (member.size() > suffix.size() && member.compare(member.size() - suffix.size(), suffix.size(), suffix) == 0) {
          const std::string entry = key.substr(0, key.size() - suffix.size());
          const std::string prices = entry + (stat[7] == 'S' ? ".priceSpeed." : ".CurrentCapacityPrice.");
          for (long long k = 0; k < value; ++k) bought += valueAt(v, prices + std::to_string(k));
        }
      }
      const std::string hired = ".isAvailaible";
      if (value && member.rfind("info.", 0) == 0 && member.size() > hired.size() &&
          member.compare(member.size() - hired.size(), hired.size(), hired) == 0) {
        auto station = o_.hires.find(file);
        const size_t entry = std::stoul(member.substr(5));
        if (station != o_.hires.end() && entry < station->second.size()) bought += station->second[entry];
      }
    }
    if (fs::exists(dir_ + "/preferences.json")) {
      std::ifstream in(dir_ + "/preferences.json");
      const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
      if (doc.is_discarded() || !doc.is_object()) f.problems.push_back("preferences do not read");
    }
    // What the game said it could not read or write.
    std::ifstream log(dir_ + "/shopfloor.log");
    log.seekg(logSeen_);
    for (std::string line; std::getline(log, line);)
      for (const std::string bad : {"not read", "Damaged", "save failed", "Cannot save", "moved aside", "not given yet",
                                    "The game stops", "cut short"})
        // "not ready" (an ad still loading) is no fault of the files.
        if (const size_t at = line.find(bad); at != std::string::npos && line.compare(at, 9, "not ready") != 0)
          f.problems.push_back("the game logged: " + line);
    log.clear();
    logSeen_ = log.tellg() < 0 ? logSeen_ : std::streamoff(log.tellg());
    f.worth = f.wallet + spent + bought;
    f.cash = f.worth + kPiece * pieces;
    t_.maxTemporaries = std::max(t_.maxTemporaries, f.temporaries);
    t_.maxWallet = std::max(t_.maxWallet, f.wallet);
    return f;
  }

  // The checks every kill must pass; `firstLaunch` while the grant may still be under way.
  bool check(const std::string& what, bool firstLaunch) {
    Found f = inspect();
    const std::string spent = f.worth != f.wallet ? " (and " + std::to_string(f.worth - f.wallet) + " spent)" : "";
    if (f.ftp == 1 && (!f.hasWallet || f.worth < kGrant))
      f.problems.push_back("grant lost: \"ftp\" is set but the wallet holds " + std::to_string(f.wallet) + spent);
    if (firstLaunch && f.wallet > kGrant)
      f.problems.push_back("grant given twice: the wallet holds " + std::to_string(f.wallet));
    // Cash spent on a character, a pad, a hire or a level is worth as much as the cash itself,
    // and a piece collected moves from a counter into the wallet: none of it may go back.
    if (f.cash < lastCash_)
      f.problems.push_back("the cash went back: the wallet, the pieces at the counters and what the wallet bought were " +
                           std::to_string(lastCash_) + ", now " + std::to_string(f.cash) + " (the wallet holds " +
                           std::to_string(f.wallet) + spent + ")");
    if (ftpSeen_ && f.ftp != 1) f.problems.push_back("\"ftp\" was set and is gone");
    lastCash_ = f.cash;
    ftpSeen_ = ftpSeen_ || f.ftp == 1;
    if (firstLaunch && f.ftp != 1) ++t_.firstLaunchKills;
    return report(what, f.problems);
  }

  bool report(const std::string& what, const std::vector<std::string>& problems) const {
    if (problems.empty()) return true;
    std::fprintf(stderr, "kill test: after %s (data folder %s, seed %llu):\n", what.c_str(), dir_.c_str(), seed_);
    for (auto& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
    return false;
  }

  // A launch that is not killed; afterwards the grant must be in the wallet exactly.
  bool complete(const std::string& what) {
    const int st = reap(spawn(game("--seconds 1"), runLog()));
    if (!whole(st)) {
      std::fprintf(stderr, "kill test: the launch after %s ended with %s (%s)\n", what.c_str(), describe(st).c_str(),
                   dir_.c_str());
      return false;
    }
    if (!check("the launch after " + what, true)) return false;
    const Found f = inspect();
    if (f.ftp != 1 || f.wallet != kGrant) {
      std::fprintf(stderr, "kill test: after %s and a whole launch: \"ftp\" %d, wallet %d (want 1 and %d) in %s\n",
                   what.c_str(), f.ftp, f.wallet, kGrant, dir_.c_str());
      return false;
    }
    return true;
  }

  const std::string& dir() const { return dir_; }

 private:
  const Options& o_;
  Totals& t_;
  std::string dir_;
  unsigned long long seed_;
  long long lastCash_ = 0;
  bool ftpSeen_ = false;
  std::streamoff logSeen_ = 0;
};

// The renames and flushes of a run, in order ("rename /.../wallet.save").
std::vector<std::string> traced(const Life& life, const std::vector<std::string>& argv, const Env& more = {}) {
  const std::string trace = life.dir() + "/../calls.trace";
  fs::remove(trace);
  Env env{{"LD_PRELOAD", life.preload()}, {"SF_FAULT_TRACE", trace}};
  env.insert(env.end(), more.begin(), more.end());
  const int st = reap(spawn(argv, life.runLog(), env));
  std::vector<std::string> calls;
  if (!whole(st)) {
    std::fprintf(stderr, "kill test: the traced run %s ended with %s\n", argv.back().c_str(), describe(st).c_str());
    return calls;
  }
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) calls.push_back(line.substr(line.find(' ') + 1));
  return calls;
}

// The first launch killed exactly at its n-th rename or flush (which does not happen), then the
// next launch at its m-th rename (0: not killed), then a whole launch.
bool exactFirstLaunchKills(const Options& o, Totals& t) {
  std::vector<std::string> calls;
  {
    Life probe(o, t, o.work + "/exact", o.seed);
    calls = traced(probe, probe.game("--seconds 1"));
    --t.lives;
  }
  long renames = 0;
  for (const std::string& c : calls) renames += c.rfind("rename", 0) == 0;
  if (renames < 2) {
    std::fprintf(stderr, "kill test: a first launch made %ld renames; expected the wallet and the flag\n", renames);
    return false;
  }
  auto killedAt = [&](Life& life, long n, bool renamesOnly) {
    Env env = life.killAt(n);
    if (renamesOnly) env.emplace_back("SF_FAULT_COUNT", "rename");
    const int st = reap(spawn(life.game("--seconds 1"), life.runLog(), env));
    if (whole(st)) return true;  // fewer calls than that: it ran to the end
    ++t.kills;
    ++t.exactKills;
    return killed(st);
  };
  for (long n = 1; n <= long(calls.size()); ++n)
    for (long m = 0; m <= (calls[size_t(n - 1)].rfind("rename", 0) == 0 ? renames : 0); ++m) {
      Life life(o, t, o.work + "/exact", o.seed + n);
      const std::string what = "a kill at the " + calls[size_t(n - 1)] + " (call " + std::to_string(n) + ")" +
                               (m ? " then at rename " + std::to_string(m) : "");
      if (!killedAt(life, n, false) || !life.check(what, true)) return false;
      if (m && (!killedAt(life, m, true) || !life.check(what, true))) return false;
      if (!life.complete(what)) return false;
    }
  return true;
}

// --- the game's actions ---

// A folder as a grown game leaves it, written file by file.
class Folder {
 public:
  explicit Folder(std::string dir) : dir_(std::move(dir)) {}
  template <class T>
  void save(const std::string& name, const T& record) {
    if (sf::Status st = sf::records::saveFile(dir_ + "/" + name, record); !st)
      std::fprintf(stderr, "kill test: cannot prepare %s: %s\n", name.c_str(), st.error().message().c_str());
  }
  // A cash container: the wallet, a pad's or a counter's.
  void cash(const std::string& name, int amount) {
    sf::Inventory inv;
    auto& slot = *inv.Items->front();
    slot.ID = 0;
    slot.item = std::make_shared<sf::Item>();
    slot.item->Name = "Cash";
    slot.amount = amount;
    save(name, inv);
  }
  void prefs(const nlohmann::json& ints) {
    std::ofstream(dir_ + "/preferences.json") << nlohmann::json{{"int", ints}, {"float", nlohmann::json::object()}}.dump(1);
  }
  // A game played for a while: cash in the wallet, the tutorial done (or at `task`).
  void grown(int wallet = 1'000'000, int task = -1) {
    cash("wallet.save", wallet);
    save("tutorial.save", sf::Savingtutdata{task < 0 ? 6 : task, task < 0});
    prefs(task < 0 ? nlohmann::json{{"ftp", 1}, {"tutcomp", 1}} : nlohmann::json{{"ftp", 1}});
  }

 private:
  std::string dir_;
};

// One action of the game made by a script on a folder prepared for it.
struct Action {
  const char* name;
  const char* scene;  // where it is made, and where the next start opens
  double seconds;     // of game time for the run that makes it
  std::vector<const char*> script;
  std::function<void(Folder&)> prepare;
  // Where its values are ("wallet.save:Items.0.amount", or the start of several); each must
  // change, and after any kill they show all the action or none of it.
  std::vector<const char*> changes;
};

const std::vector<Action>& actions() {
  static const std::vector<Action> list{
      {"a hire", "Gameplay", 1.5, {"wait 0.5", "call mall.station UnlockCustomer 0"}, [](Folder& f) { f.grown(); },
       {"wallet.save:Items.0.amount", "staff_mall.save:info.0.isAvailaible"}},
      {"a level bought", "Gameplay", 1.5, {"wait 0.5", "call mall.station UpgradeSpeed 0"},
       [](Folder& f) {
         f.grown();
         sf::SavingInfo staff;
         for (int i = 0; i < 4; ++i) staff.info->push_back(std::make_shared<sf::Info>(sf::Info{i == 0, 0, {}, 0, {}}));
         f.save("staff_mall.save", staff);
       },
       {"wallet.save:Items.0.amount", "staff_mall.save:info.0.currentSpeedLevel"}},
      {"a daily-reward claim", "MainMenu", 1.5, {"wait 0.5", "call dailyPanel claim"}, [](Folder& f) { f.grown(); },
       {"wallet.save:Items.0.amount", "prefs:DailyReward.day"}},
      // Paid in full before: the player walks on and the shelf opens, and the tutorial's task
      // of opening a shelf is done with it.
      {"a pad's completion", "Gameplay", 20, {"walk mall.left.pad2", "wait 1"},
       [](Folder& f) {
         f.grown(1'000'000, 3);
         f.cash("pad_toys_2.save", 1000);
       },
       {"room_mall.save:", "tutorial.save:tuttaskno"}},
      {"a skin bought", "MainMenu", 5,
       {"wait 0.5", "call menu CharacterSelection", "wait 3", "call selection ToggleCharacter 1", "call selection BuyBtn"},
       [](Folder& f) { f.grown(); }, {"wallet.save:Items.0.amount", "prefs:UnlockedCharacter1"}},
      // The courier is in the store when the player walks onto the vending machine's pad, whose
      // rewarded video is granted: the one grant pays the gift and opens the machine.
      {"a courier's gift", "Gameplay", 300, {"consent accept", "wait 240", "walk padVending1", "wait 30"},
       [](Folder& f) { f.grown(); }, {"wallet.save:Items.0.amount", "gamemanager.save:isVendingAvaiLaible.0"}},
  };
  return list;
}

// Where the action's values are: each key `changes` names, and of those that only start one,
// the keys whose values differ before and after it.
std::vector<std::string> changedKeys(const Action& a, const Values& before, const Values& after) {
  std::map<std::string, bool> keys;
  for (const auto* m : {&before, &after})
    for (const auto& [k, _] : *m) keys[k] = true;
  std::vector<std::string> out;
  for (const char* c : a.changes) {
    const bool start = std::string(c).back() == ':';
    if (!start) out.push_back(c);
    for (const auto& [k, _] : keys)
      if (start && k.rfind(c, 0) == 0 && valueAt(before, k) != valueAt(after, k)) out.push_back(k);
  }
  return out;
}

Values pick(const Values& v, const std::vector<std::string>& keys) {
  Values out;
  for (const std::string& k : keys) out[k] = valueAt(v, k);
  return out;
}

std::string shown(const Values& v) {
  std::string out;
  for (const auto& [k, n] : v) out += (out.empty() ? "" : ", ") + k + " " + std::to_string(n);
  return out;
}

// Each action killed at every rename and flush its run makes; the next start shows the whole
// action or none of it.
bool exactActionKills(const Options& o, Totals& t) {
  for (const Action& a : actions()) {
    if (!o.only.empty() && o.only != a.name) continue;
    const std::string dir = o.work + "/action";
    const std::string script = o.work + "/action.script";
    {
      std::ofstream out(script);
      for (const char* line : a.script) out << line << "\n";
    }
    auto fresh = [&](unsigned long long seed) {
      Life life(o, t, dir, seed);
      Folder f(dir);
      a.prepare(f);
      return life;
    };
    const std::vector<std::string> make{"--seconds", std::to_string(a.seconds), "--script", script};
    auto makeArgs = [&](const Life& life) {
      std::vector<std::string> args = life.game("", a.scene, false);
      args.insert(args.end(), make.begin(), make.end());
      return args;
    };
    Values before, after;
    std::vector<std::string> calls;
    {
      Life probe = fresh(o.seed);
      before = valuesOf(dir);
      calls = traced(probe, makeArgs(probe));
      after = valuesOf(dir);
      --t.lives;
    }
    const std::vector<std::string> keys = changedKeys(a, before, after);
    const Values was = pick(before, keys), is = pick(after, keys);
    for (const char* c : a.changes) {
      bool moved = false;
      for (const auto& [k, v] : is) moved = moved || (k.rfind(c, 0) == 0 && v != valueAt(was, k));
      if (!moved || calls.empty()) {
        std::fprintf(stderr, "kill test: %s did not change %s (the run made %zu renames and flushes); before: %s; after: %s\n",
                     a.name, c, calls.size(), shown(was).c_str(), shown(is).c_str());
        return false;
      }
    }
    for (long n = 1; n <= long(calls.size()); ++n) {
      std::optional<Life> kept;
      const std::string what = a.name + std::string(" killed at the ") + calls[size_t(n - 1)] + " (call " + std::to_string(n) + ")";
      // A save thread that falls behind (a busy machine) writes the commits waiting as one, so
      // a run may make fewer calls than the traced one: it is tried again, and one that still
      // ends by itself must stand as the whole action.
      int st = 0;
      for (int attempt = 0; attempt < 3; ++attempt) {
        kept.emplace(o, t, dir, o.seed);
        if (attempt) --t.lives;
        Folder f(dir);
        a.prepare(f);
        st = reap(spawn(makeArgs(*kept), kept->runLog(), kept->killAt(n)));
        if (!whole(st)) break;
      }
      Life& life = *kept;
      if (whole(st)) {
        ++t.fewerCalls;
        std::vector<std::string> problems = life.inspect().problems;
        const Values now = pick(valuesOf(dir), keys);
        if (now != is) problems.push_back("a whole run left " + shown(now) + "; the action makes " + shown(is));
        if (!life.report(what + ", which ended before the kill came", problems)) return false;
        continue;
      }
      if (!killed(st)) {
        std::fprintf(stderr, "kill test: %s: the run ended with %s instead\n", what.c_str(), describe(st).c_str());
        return false;
      }
      ++t.kills;
      ++t.actionKills;
      // The next start, as the player makes it: it completes what the kill left and reads it all.
      const int next = reap(spawn(life.game("--seconds 0", a.scene, false), life.runLog()));
      if (!whole(next)) {
        std::fprintf(stderr, "kill test: the start after %s ended with %s (%s)\n", what.c_str(), describe(next).c_str(),
                     dir.c_str());
        return false;
      }
      std::vector<std::string> problems = life.inspect().problems;
      const Values now = pick(valuesOf(dir), keys);
      if (now != was && now != is)
        problems.push_back("part of the action stands: " + shown(now) + "; before it: " + shown(was) + "; after it: " + shown(is));
      if (!life.report(what, problems)) return false;
    }
  }
  return true;
}

// The unlock prices of the staff stations, by file: the price of a hire is designer data, not
// in the files, so a start of the game is asked for them.
std::map<std::string, std::vector<int>> hirePrices(const Options& o, Totals& t) {
  std::map<std::string, std::vector<int>> out;
  Life probe(o, t, o.work + "/prices", o.seed);
  --t.lives;
  const std::string dump = o.work + "/prices.json";
  if (!whole(reap(spawn(probe.game("--seconds 0 --dump-state " + dump, "Gameplay", false), probe.runLog())))) return out;
  std::ifstream in(dump);
  const nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
  if (state.is_discarded()) return out;
  for (const auto& obj : state.value("objects", nlohmann::json::array()))
    for (const auto& c : obj.value("components", nlohmann::json::array())) {
      if (c.value("type", "") != "UpgradeManager") continue;
      const auto& f = c["fields"];
      std::vector<int>& prices = out[f.value("savePath", "/").substr(1)];
      for (const auto& w : f.value("workers", nlohmann::json::array())) prices.push_back(w.value("unlockPrice", 0));
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kill_test: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--shopfloor") o.shopfloor = next();
    else if (a == "--save-tool") o.saveTool = next();
    else if (a == "--assets") o.assets = next();
    else if (a == "--preload") o.preload = next();
    else if (a == "--work") o.work = next();
    else if (a == "--kills") o.kills = std::stol(next());
    else if (a == "--seconds") o.seconds = std::stod(next());
    else if (a == "--seed") o.seed = std::stoull(next());
    else if (a == "--action") o.only = next();
    else {
      std::fprintf(stderr, "kill_test: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.shopfloor.empty() || o.saveTool.empty() || o.assets.empty() || o.preload.empty()) {
    std::fprintf(stderr, "kill_test: --shopfloor, --save-tool, --assets and --preload are needed\n");
    return 2;
  }
  o.prices = characterPrices(o.assets);
  if (o.work.empty()) o.work = (fs::temp_directory_path() / ("sf-kill-" + std::to_string(::getpid()))).string();
  fs::create_directories(o.work);
  Totals t;
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  o.hires = hirePrices(o, t);
  if (o.hires.empty()) {
    std::fprintf(stderr, "kill test: no staff station's prices could be read from a start of the game\n");
    return 1;
  }
  auto fail = [&] {
    std::fprintf(stderr, "kill test: FAILED after %ld kills; the data folders are kept in %s\n", t.kills, o.work.c_str());
    return 1;
  };
  if (!o.only.empty()) {
    if (std::none_of(actions().begin(), actions().end(), [&](const Action& a) { return o.only == a.name; })) {
      std::fprintf(stderr, "kill_test: no action \"%s\"\n", o.only.c_str());
      return 2;
    }
    if (!exactActionKills(o, t)) return fail();
    std::printf("kill test: %s stood whole or not at all after each of %ld kills (%ld runs made fewer calls than "
                "traced and stood whole)\n",
                o.only.c_str(), t.actionKills, t.fewerCalls);
    return 0;
  }
  if (!exactFirstLaunchKills(o, t) || !exactActionKills(o, t)) return fail();
  const double exactSeconds = elapsed();

  // How long a first launch takes here, so that kills land inside it.
  double launch = 0;
  {
    Life probe(o, t, o.work + "/probe", o.seed);
    const auto t0 = Clock::now();
    reap(spawn(probe.game("--seconds 1"), probe.runLog()));
    launch = std::chrono::duration<double>(Clock::now() - t0).count();
    --t.lives;
  }

  std::mt19937_64 rng(o.seed);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto us = [](double s) { return std::chrono::microseconds(static_cast<long long>(s * 1e6)); };
  const long exactKills = t.kills;
  auto more = [&] { return o.kills > 0 ? t.kills - exactKills < o.kills : elapsed() < o.seconds; };
  bool ok = true;
  for (unsigned long long n = 0; ok && more(); ++n) {
    Life life(o, t, o.work + "/life", o.seed * 1000 + n);
    // Inside the first launch: a few kills at random moments of the start-up.
    const int early = 1 + int(rng() % 4);
    for (int k = 0; ok && k < early; ++k) {
      const double d = uniform(0, launch);
      const int st = killAfter(spawn(life.game("--seconds 1"), life.runLog()), us(d));
      if (!killed(st) && !whole(st)) {
        std::fprintf(stderr, "kill test: a first launch ended with %s (%s)\n", describe(st).c_str(), life.dir().c_str());
        ok = false;
        break;
      }
      ++t.kills;
      if (!killed(st)) ++t.finishedEarly;
      ok = life.check("a kill " + std::to_string(int(d * 1000)) + " ms into a first launch", true);
    }
    ok = ok && life.complete("the kills inside the first launch");
    // Then kills at random moments of longer runs.
    const int later = 2 + int(rng() % 6);
    for (int k = 0; ok && k < later && more(); ++k) {
      const double d = uniform(0, 2.0);
      if (const int st = killAfter(spawn(life.game("--minutes 600"), life.runLog()), us(d)); !killed(st)) {
        std::fprintf(stderr, "kill test: a run of 600 game minutes ended by itself within %.2f s with %s (%s)\n", d,
                     describe(st).c_str(), life.dir().c_str());
        ok = false;
        break;
      }
      ++t.kills;
      ok = life.check("a kill " + std::to_string(int(d * 1000)) + " ms into a run", false);
    }
  }
  if (!ok) return fail();
  std::printf(
      "kill test: %ld kills in %ld installations in %.0f s: %ld exactly at each rename and flush of a first launch "
      "(and at each rename of the next), %ld exactly at each rename and flush of %zu actions (%.0f s for both), %ld "
      "inside a first launch before its grant was recorded (%ld first launches ended before their kill came, %ld "
      "action runs made fewer calls than traced); the next start completed an interrupted commit %ld times; %ld save-file checks, all passed; no file set aside; "
      "grant never lost or given twice; the cash never went back (highest wallet %d); at most %zu leftover "
      "temporaries at once\n",
      t.kills, t.lives, elapsed(), t.exactKills, t.actionKills, actions().size(), exactSeconds, t.firstLaunchKills,
      t.finishedEarly, t.fewerCalls, t.completed, t.fileChecks, t.maxWallet, t.maxTemporaries);
  fs::remove_all(o.work);
  return 0;
}
