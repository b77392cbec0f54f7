// The machine under the game turns against it: a second game on the same data folder, opens and
// reads of a good file that fail (once, or for good), preferences with one value out of range or
// lost. Each time the player's progress must stand: nothing set aside that is whole, no grant
// paid twice, nothing written over what could not be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "state/records/records.h"

namespace fs = std::filesystem;
using namespace sf;

namespace {

struct GameRun {
  int code = -1;  // exit code; -1 when it did not exit
  std::string out;
};

// Runs the game with `args` and `env` added; stops it after `limit`.
GameRun game(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
         std::chrono::seconds limit = std::chrono::seconds(60)) {
  const std::string outFile = fs::temp_directory_path() / ("sf-machine-out-" + std::to_string(::getpid()));
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<std::string> all{SHOPFLOOR_BIN, "--headless", "--assets", SHOPFLOOR_ASSETS};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  GameRun r;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  std::ifstream in(outFile);
  r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(outFile);
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the folder and its bytes, the log left out (a game may say what it did).
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "shopfloor.log") out[e.path().filename().string()] = slurp(e.path());
  return out;
}

int walletIn(const fs::path& dir) {
  auto inv = records::loadFile<Inventory>((dir / "wallet.save").string());
  return inv ? inv->Items->front()->amount : -1;
}

nlohmann::json prefsIn(const fs::path& dir) {
  return nlohmann::json::parse(slurp(dir / "preferences.json"), nullptr, false);
}

class HostileMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sf-machine-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A game played once: the grant given, then 5000 more in the wallet and a character bought.
  void played() {
    ASSERT_EQ(game({"--scene", "Gameplay", "--seconds", "0.5", "--data-dir", dir.string()}).code, 0);
    const fs::path script = dir.string() + ".script";
    std::ofstream(script) << "call gm AddPlayerCash 5000\n";
    ASSERT_EQ(game({"--scene", "Gameplay", "--seconds", "0.5", "--script", script.string(), "--data-dir", dir.string()}).code, 0);
    fs::remove(script);
    nlohmann::json prefs = prefsIn(dir);
    prefs["int"]["UnlockedCharacter2"] = 1;
    std::ofstream(dir / "preferences.json") << prefs.dump(1);
    ASSERT_EQ(walletIn(dir), 7500);
  }

  std::vector<std::string> start(const char* scene = "Gameplay") const {
    return {"--scene", scene, "--seconds", "0", "--data-dir", dir.string()};
  }

  fs::path dir;
};

bool setAsideIn(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged") != std::string::npos) return true;
  return false;
}

// One game plays on a folder at a time: a second says so and goes without touching anything,
// and a lock left by a killed game does not keep the next one out.
TEST_F(HostileMachine, ASecondGameOnTheFolderTouchesNothing) {
  played();
  const auto before = contents(dir);
  const std::string logBefore = slurp(dir / "shopfloor.log");
  {
    // Held as a game holds it.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const GameRun second = game(start());
    ::close(fd);
    EXPECT_EQ(second.code, 5) << second.out;
    EXPECT_NE(second.out.find("shopfloor: the data folder " + dir.string() + " is in use by another game; this one "
                              "stops without touching it"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(contents(dir), before);
    EXPECT_EQ(slurp(dir / "shopfloor.log"), logBefore) << "not even the log";
  }
  // A real game playing: the second one is turned away while it plays.
  const pid_t first = ::fork();
  if (first == 0) {
    ::execl(SHOPFLOOR_BIN, SHOPFLOOR_BIN, "--headless", "--autopilot", "--scene", "Gameplay", "--minutes", "600",
            "--data-dir", dir.c_str(), "--assets", SHOPFLOOR_ASSETS, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Once it has started (its log says so), a second start is refused.
  for (int i = 0; i < 500 && slurp(dir / "shopfloor.log").size() == logBefore.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const GameRun turnedAway = game(start());
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  EXPECT_EQ(turnedAway.code, 5) << turnedAway.out;
  // Killed, it holds nothing: the next start plays.
  const GameRun after = game(start());
  EXPECT_EQ(after.code, 0) << after.out;
  EXPECT_FALSE(setAsideIn(dir));
}

// A good file whose open or read fails is not damage. Failing once, it is read again and the
// game plays on it; failing every time, the game stops, names it, and writes nothing: the wallet
// keeps its cash, the preferences their grant and characters.
TEST_F(HostileMachine, AReadErrorIsTriedAgainAndThenStopsTheGameBeforeItWrites) {
  played();
  struct Case {
    const char* file;
    const char* on;
    const char* err;
    const char* says;
  } cases[] = {
      {"wallet.save", "read", "EIO", "Input/output error"},
      {"wallet.save", "open", "EMFILE", "Too many open files"},
      {"preferences.json", "open", "EACCES", "Permission denied"},
      {"preferences.json", "read", "EIO", "Input/output error"},
  };
  for (const Case& c : cases)
    for (const char* times : {"1", "-1"}) {
      SCOPED_TRACE(std::string(c.file) + " " + c.on + " " + c.err + " " + times);
      const auto before = contents(dir);
      const std::vector<std::pair<std::string, std::string>> env{{"LD_PRELOAD", SHOPFLOOR_FAULT_INJECT},
                                                                 {"SF_FAULT_READ", (dir / c.file).string()},
                                                                 {"SF_FAULT_READ_ON", c.on},
                                                                 {"SF_FAULT_ERRNO", c.err},
                                                                 {"SF_FAULT_TIMES", times}};
      const GameRun r = game(start(), env);
      EXPECT_FALSE(setAsideIn(dir)) << r.out;
      if (std::string(times) == "1") {
        EXPECT_EQ(r.code, 0) << r.out;
      } else {
        EXPECT_EQ(r.code, 6) << r.out;
        EXPECT_NE(r.out.find("shopfloor: stopped: cannot read " + (dir / c.file).string()), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(contents(dir), before) << "nothing is written in place of what could not be read";
      }
      EXPECT_EQ(walletIn(dir), 7500);
      EXPECT_EQ(prefsIn(dir)["int"].value("UnlockedCharacter2", 0), 1);
      EXPECT_EQ(prefsIn(dir)["int"].value("ftp", 0), 1);
    }
}

// A full device or a folder that cannot be written (injected: the tests may run as root, whom
// chmod does not stop): the game plays on, says so on the screen, leaves the old files as they
// were, and a run that ends with progress not on disk is not a success. A save that fails once
// is told once, and the line goes when the next save goes through.
TEST_F(HostileMachine, SavesThatFailAreToldOnScreenAndFailTheRun) {
  played();
  const fs::path script = dir.string() + ".script", services = dir.string() + ".services.json";
  std::ofstream(script) << "call gm AddPlayerCash 100\nwait 0.5\ncall gm AddPlayerCash 100\nwait 0.5\nservices "
                        << services.string() << "\n";
  const std::vector<std::string> args{"--scene", "Gameplay", "--seconds", "1.5", "--script", script.string(),
                                      "--data-dir", dir.string()};
  auto warning = [&] {
    return nlohmann::json::parse(slurp(services), nullptr, false).value("saveWarning", nlohmann::json::object());
  };
  struct Case {
    const char* err;
    const char* says;
  } cases[] = {
      {"ENOSPC", "Progress cannot be saved: the device is full"},
      {"EROFS", "Progress cannot be saved: the game's folder cannot be written"},
      {"EACCES", "Progress cannot be saved: the game's folder cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const auto before = contents(dir);
    const GameRun r = game(args, {{"LD_PRELOAD", SHOPFLOOR_FAULT_INJECT}, {"SF_FAULT_SAVE", dir.string() + "/"},
                                  {"SF_FAULT_ERRNO", c.err}});
    EXPECT_EQ(r.code, 7) << r.out;
    EXPECT_NE(r.out.find("shopfloor: saves failed: "), std::string::npos) << r.out;
    const nlohmann::json w = warning();
    EXPECT_EQ(w.value("shown", 0), 1) << w << " once: the run is shorter than a minute";
    EXPECT_EQ(w.value("text", ""), c.says) << w;
    EXPECT_EQ(contents(dir), before) << "the old files stand and no temporary is left";
  }
  // The wallet's first save fails; its next one, half a second on, goes through.
  // Far enough apart that the save thread has ended the first before the second comes, however
  // fast the frames go.
  std::ofstream(script) << "call gm AddPlayerCash 100\nwait 120\ncall gm AddPlayerCash 100\nwait 0.5\nservices "
                        << services.string() << "\n";
  std::vector<std::string> longer = args;
  longer[3] = "121";
  const GameRun once = game(longer, {{"LD_PRELOAD", SHOPFLOOR_FAULT_INJECT}, {"SF_FAULT_SAVE", (dir / "wallet.save").string()},
                                   {"SF_FAULT_ERRNO", "ENOSPC"}, {"SF_FAULT_TIMES", "1"}});
  EXPECT_EQ(once.code, 0) << once.out << " every file is saved in the end";
  EXPECT_NE(once.out.find("shopfloor: saves failed: 1 (files not saved at the end: 0)"), std::string::npos) << once.out;
  const nlohmann::json w = warning();
  EXPECT_EQ(w.value("shown", 0), 1) << w;
  EXPECT_EQ(w.value("last", ""), "Progress cannot be saved: the device is full") << w;
  EXPECT_EQ(w.value("text", "?"), "") << w << " gone once a save went through";
  EXPECT_EQ(walletIn(dir), 7700);
  fs::remove(script);
  fs::remove(services);
}

// One value out of range costs that key only: the grant is not paid again, the characters bought
// stay unlocked. A wallet's file is proof of the first play when the preferences cannot tell.
TEST_F(HostileMachine, PreferencesKeepWhatIsGoodAndAWalletProvesTheFirstPlay) {
  played();
  nlohmann::json prefs = prefsIn(dir);
  prefs["float"]["Sound"] = 1e308;
  std::ofstream(dir / "preferences.json") << prefs.dump(1);
  const GameRun r = game(start());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(setAsideIn(dir));
  EXPECT_EQ(walletIn(dir), 7500) << "no second grant";
  EXPECT_EQ(prefsIn(dir)["int"].value("UnlockedCharacter2", 0), 1);
  EXPECT_NE(slurp(dir / "shopfloor.log").find("Preference \"Sound\" in " + (dir / "preferences.json").string() + " dropped"),
            std::string::npos);
  for (const char* lost : {"missing", "not JSON"}) {
    SCOPED_TRACE(lost);
    if (std::string(lost) == "missing")
      fs::remove(dir / "preferences.json");
    else
      std::ofstream(dir / "preferences.json") << "{ not json";
    const GameRun again = game(start());
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(walletIn(dir), 7500) << "the wallet's file shows the grant was given";
    EXPECT_EQ(prefsIn(dir)["int"].value("ftp", 0), 1);
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".damaged") != std::string::npos) fs::remove(e.path());
  }
}

}  // namespace
