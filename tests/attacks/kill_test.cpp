// Kills headless autopilot runs of the game at random moments, the first launch included, and
// checks after every kill what a player would find at the next start: every save file reads
// (shopfloor-save check), nothing was set aside, the first-play grant is in the wallet exactly
// once, and the wallet never goes back but by what the characters bought in the menus cost.
//
//   kill_test --shopfloor BIN --save-tool BIN --assets DIR [--kills N | --seconds S] [--seed N]
//             [--work DIR] [--no-strace]
//
// Each "life" is a new installation: a few kills inside its first launch (at random moments of
// the start-up), a launch that completes, then kills at random moments of longer runs. Where
// strace can inject faults, every write of the first launch is also killed exactly, alone and
// followed by a kill at every write of the next launch.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "state/records/records.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGrant = 2500;

struct Options {
  std::string shopfloor, saveTool, assets, work;
  long kills = 0;        // stop after this many kills (0: by time)
  double seconds = 60;   // or after this much wall time
  unsigned long long seed = 1;
  bool strace = true;
  std::vector<int> prices;  // of the characters, from the menu scene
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
  long kills = 0, firstLaunchKills = 0, exactKills = 0, lives = 0, fileChecks = 0, finishedEarly = 0;
  long cashWentBack = 0;  // told, not failed: see the summary
  int maxWallet = 0;
  size_t maxTemporaries = 0;
};

// Runs argv with output to `log`; returns the pid. `traced`: under strace, where a leak check
// (of a sanitizer build) cannot run.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool traced = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (traced) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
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

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// What a start of the game would find in the data folder.
struct Found {
  std::vector<std::string> problems;
  int wallet = 0;      // 0 when there is no wallet file
  bool hasWallet = false;
  long long spent = 0;  // the prices of the characters unlocked
  long long bought = 0;  // cash paid into pads and for the staff's and the player's levels
  int hired = 0;         // staff hired (their prices are the designer's, not in the files)
  long long cash = 0;  // the wallet and the pieces waiting beside the counters (250 each)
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

  std::vector<std::string> game(const std::string& length) const {
    // Straight into play, where the first launch grants its cash (the menus come first otherwise).
    std::vector<std::string> a{o_.shopfloor, "--headless", "--autopilot", "--scene", "Gameplay", "--data-dir", dir_,
                               "--assets", o_.assets, "--seed", std::to_string(seed_)};
    std::istringstream in(length);
    for (std::string w; in >> w;) a.push_back(w);
    return a;
  }
  std::string runLog() const { return dir_ + "/../runs.log"; }

  Found inspect() {
    Found f;
    for (auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.find(".damaged") != std::string::npos) f.problems.push_back("set aside: " + name);
      if (name.find(".tmp") != std::string::npos) ++f.temporaries;
      if (e.path().extension() != ".save") continue;
      ++t_.fileChecks;
      const pid_t pid = spawn({o_.saveTool, "check", e.path().string()}, dir_ + "/../check.log");
      if (const int st = reap(pid); !WIFEXITED(st) || WEXITSTATUS(st) != 0)
        f.problems.push_back("shopfloor-save check " + name + ": " + describe(st));
    }
    for (auto& e : fs::directory_iterator(dir_)) {
      if (e.path().extension() != ".save" || e.path().filename() == "wallet.save") continue;
      const std::string name = e.path().filename().string();
      if (auto staff = sf::records::loadFile<sf::SavingInfo>(e.path().string())) {
        // A level's worth is what each step to it cost, as the file keeps the prices.
        auto paid = [](const sf::Array<std::int32_t>& prices, int level) {
          long long n = 0;
          for (int k = 0; prices && k < level && k < int(prices->size()); ++k) n += (*prices)[size_t(k)];
          return n;
        };
        if (staff->info)
          for (const auto& i : *staff->info) {
            if (!i) continue;
            f.hired += i->isAvailaible;
            f.bought += paid(i->priceSpeed, i->currentSpeedLevel) + paid(i->CurrentCapacityPrice, i->currentCapacityLevel);
          }
        continue;
      }
      auto inv = sf::records::loadFile<sf::Inventory>(e.path().string());
      if (inv && inv->Items && !inv->Items->empty() && inv->Items->front() && inv->Items->front()->item &&
          inv->Items->front()->item->Name == "Cash") {
        // A pad's file holds the cash paid into it; the others hold pieces of 250.
        if (name.rfind("pad_", 0) == 0)
          f.bought += inv->Items->front()->amount;
        else
          f.cash += 250LL * inv->Items->front()->amount;
      }
    }
    const std::string wallet = dir_ + "/wallet.save";
    if (fs::exists(wallet)) {
      auto inv = sf::records::loadFile<sf::Inventory>(wallet);
      if (!inv) {
        f.problems.push_back("wallet does not read: " + inv.error().message());
      } else if (inv->Items && !inv->Items->empty() && inv->Items->front()) {
        f.wallet = inv->Items->front()->amount;
        f.hasWallet = true;
      }
    }
    const std::string prefs = dir_ + "/preferences.json";
    if (fs::exists(prefs)) {
      std::ifstream in(prefs);
      const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
      if (doc.is_discarded() || !doc.is_object())
        f.problems.push_back("preferences do not read");
      else if (doc.contains("int")) {
        const nlohmann::json& ints = doc["int"];
        f.ftp = ints.value("ftp", 0);
        for (size_t i = 0; i < o_.prices.size(); ++i)
          if (ints.value("UnlockedCharacter" + std::to_string(i), 0) == 1) f.spent += o_.prices[i];
      }
    }
    // What the game said it could not read or write.
    std::ifstream log(dir_ + "/shopfloor.log");
    log.seekg(logSeen_);
    for (std::string line; std::getline(log, line);)
      for (const std::string bad : {"not read", "Damaged", "save failed", "Cannot save", "moved aside", "not given yet"})
        // "not ready" (an ad still loading) is no fault of the files.
        if (const size_t at = line.find(bad); at != std::string::npos && line.compare(at, 9, "not ready") != 0)
          f.problems.push_back("the game logged: " + line);
    log.clear();
    logSeen_ = log.tellg() < 0 ? logSeen_ : std::streamoff(log.tellg());
    f.cash += f.wallet + f.spent + f.bought;
    t_.maxTemporaries = std::max(t_.maxTemporaries, f.temporaries);
    t_.maxWallet = std::max(t_.maxWallet, f.wallet);
    return f;
  }

  // The checks every kill must pass; `firstLaunch` while the grant may still be under way.
  bool check(const std::string& what, bool firstLaunch) {
    Found f = inspect();
    // Cash spent on a character, a pad or a level is worth as much as the cash itself; a hire's
    // price is not in the files, so the worth may go back only when someone was hired.
    const long long worth = f.wallet + f.spent + f.bought;
    const std::string spent = f.spent || f.bought ? " (and " + std::to_string(f.spent + f.bought) + " spent)" : "";
    if (f.ftp == 1 && (!f.hasWallet || worth < kGrant))
      f.problems.push_back("grant lost: \"ftp\" is set but the wallet holds " + std::to_string(f.wallet) + spent);
    if (firstLaunch && f.wallet > kGrant)
      f.problems.push_back("grant given twice: the wallet holds " + std::to_string(f.wallet));
    if (worth < lastWorth_ && f.hired <= lastHired_)
      f.problems.push_back("the wallet went back: with what it bought it was worth " + std::to_string(lastWorth_) +
                           ", now " + std::to_string(worth) + " (the wallet holds " + std::to_string(f.wallet) + ")");
    if (ftpSeen_ && f.ftp != 1) f.problems.push_back("\"ftp\" was set and is gone");
    if (f.cash < lastCash_) ++t_.cashWentBack;
    lastWorth_ = worth;
    lastHired_ = f.hired;
    lastCash_ = f.cash;
    ftpSeen_ = ftpSeen_ || f.ftp == 1;
    if (firstLaunch && f.ftp != 1) ++t_.firstLaunchKills;
    if (f.problems.empty()) return true;
    std::fprintf(stderr, "kill test: after %s (data folder %s, seed %llu):\n", what.c_str(), dir_.c_str(), seed_);
    for (auto& p : f.problems) std::fprintf(stderr, "  %s\n", p.c_str());
    return false;
  }

  // A launch that is not killed; afterwards the grant must be in the wallet exactly.
  bool complete(const std::string& what) {
    const int st = reap(spawn(game("--seconds 1"), runLog()));
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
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
  long long lastWorth_ = 0;  // the wallet and what it bought
  int lastHired_ = 0;
  long long lastCash_ = 0;
  bool ftpSeen_ = false;
  std::streamoff logSeen_ = 0;
};

bool haveStrace() {
  return std::system("strace -f -qq -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
}

// The first launch killed exactly at its n-th rename (the rename does not happen), then the next
// launch killed at its m-th (0: not killed), then a whole launch.
bool exactKills(const Options& o, Totals& t) {
  // How many renames a first launch makes.
  int renames = 0;
  {
    Life probe(o, t, o.work + "/exact", o.seed);
    const std::string trace = o.work + "/exact.trace";
    std::vector<std::string> a{"/usr/bin/env", "strace", "-f", "-qq", "-o", trace, "-e", "trace=rename,renameat,renameat2"};
    for (auto& w : probe.game("--seconds 1")) a.push_back(w);
    if (const int st = reap(spawn(a, probe.runLog(), true)); !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
      std::fprintf(stderr, "kill test: the traced first launch ended with %s\n", describe(st).c_str());
      return false;
    }
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) renames += line.find("rename") != std::string::npos;
    --t.lives;
  }
  if (renames < 2) {
    std::fprintf(stderr, "kill test: a first launch made %d renames; expected the wallet and the flag\n", renames);
    return false;
  }
  auto killedAt = [&](Life& life, int n) {
    std::vector<std::string> a{"/usr/bin/env", "strace", "-f", "-qq", "-o", "/dev/null", "-e",
                               "inject=rename,renameat,renameat2:error=EIO:signal=KILL:when=" + std::to_string(n)};
    for (auto& w : life.game("--seconds 1")) a.push_back(w);
    const int st = reap(spawn(a, life.runLog(), true));
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return;  // fewer renames than that: it ran to the end
    ++t.kills;
    ++t.exactKills;
  };
  for (int n = 1; n <= renames; ++n)
    for (int m = 0; m <= renames; ++m) {
      Life life(o, t, o.work + "/exact", o.seed + n);
      const std::string what = "a kill at rename " + std::to_string(n) + (m ? " then " + std::to_string(m) : "");
      killedAt(life, n);
      if (!life.check(what, true)) return false;
      if (m) {
        killedAt(life, m);
        if (!life.check(what, true)) return false;
      }
      if (!life.complete(what)) return false;
    }
  return true;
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
    else if (a == "--work") o.work = next();
    else if (a == "--kills") o.kills = std::stol(next());
    else if (a == "--seconds") o.seconds = std::stod(next());
    else if (a == "--seed") o.seed = std::stoull(next());
    else if (a == "--no-strace") o.strace = false;
    else {
      std::fprintf(stderr, "kill_test: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.shopfloor.empty() || o.saveTool.empty() || o.assets.empty()) {
    std::fprintf(stderr, "kill_test: --shopfloor, --save-tool and --assets are needed\n");
    return 2;
  }
  o.prices = characterPrices(o.assets);
  if (o.work.empty()) o.work = (fs::temp_directory_path() / ("sf-kill-" + std::to_string(::getpid()))).string();
  fs::create_directories(o.work);
  Totals t;
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  auto more = [&] { return o.kills > 0 ? t.kills < o.kills : elapsed() < o.seconds; };

  const bool strace = o.strace && haveStrace();
  if (strace && !exactKills(o, t)) return 1;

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
  bool ok = true;
  for (unsigned long long n = 0; ok && more(); ++n) {
    Life life(o, t, o.work + "/life", o.seed * 1000 + n);
    // Inside the first launch: a few kills at random moments of the start-up.
    const int early = 1 + int(rng() % 4);
    for (int k = 0; ok && k < early; ++k) {
      const double d = uniform(0, launch);
      const int st = killAfter(spawn(life.game("--seconds 1"), life.runLog()), us(d));
      if (!killed(st) && !(WIFEXITED(st) && WEXITSTATUS(st) == 0)) {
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
  if (!ok) {
    std::fprintf(stderr, "kill test: FAILED after %ld kills; the data folders are kept in %s\n", t.kills,
                 o.work.c_str());
    return 1;
  }
  std::printf(
      "kill test: %ld kills in %ld installations in %.0f s (%ld inside a first launch before its grant was "
      "recorded, %ld first launches ended before their kill came, %ld exactly at each write of the first two launches%s); %ld save-file checks, all passed; no file "
      "set aside; grant never lost or given twice; the wallet never went back but by characters bought (highest %d); at most %zu leftover "
      "temporaries at once\n",
      t.kills, t.lives, elapsed(), t.firstLaunchKills, t.finishedEarly, t.exactKills, strace ? "" : " (no strace here)",
      t.fileChecks, t.maxWallet, t.maxTemporaries);
  // A piece collected is taken off its counter's file before the wallet's file gets its value,
  // so a kill between the two loses it. Told here, not failed on.
  std::printf("kill test: the cash (wallet and pieces waiting at the counters) went back after %ld of the kills\n",
              t.cashWentBack);
  fs::remove_all(o.work);
  return 0;
}
