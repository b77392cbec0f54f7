// Damaged, truncated, foreign and special files at every save path of the shipped game and at
// the preference path: the game starts, sets aside the files it cannot read (and only those),
// leaves what is not a file where it is, never waits on anything, and plays on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "state/records/records.h"

namespace fs = std::filesystem;
using namespace sf;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every save file the shipped designer data names, with the record it holds.
struct SavePath {
  std::string path;    // "/wallet.save"
  std::string record;  // "Inventory"
};

void findSavePaths(const nlohmann::json& j, std::vector<SavePath>& out) {
  static const std::map<std::string, std::string> kRecordOf = {
      {"InventoryObject", "Inventory"}, {"GameManager", "RoomManagerSaving"}, {"RoomManager", "RoomSlotSaving"}};
  if (j.is_object()) {
    if (j.contains("type") && j["type"].is_string() && j.contains("fields") && j["fields"].is_object() &&
        j["fields"].contains("savePath")) {
      auto it = kRecordOf.find(j["type"].get<std::string>());
      out.push_back({j["fields"]["savePath"].get<std::string>(), it == kRecordOf.end() ? "" : it->second});
    }
    for (auto& [k, v] : j.items()) findSavePaths(v, out);
  } else if (j.is_array()) {
    for (auto& v : j) findSavePaths(v, out);
  }
}

// The save paths the play scene's objects and assets hold once loaded (templates make most of
// them from where a copy stands), read from the state dump of a run that stops at once.
std::vector<SavePath> shippedSavePaths() {
  const fs::path work = fs::temp_directory_path() / ("sf-hostile-paths-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string dump = (work / "dump.json").string();
  const std::string cmd = std::string(SHOPFLOOR_BIN) + " --headless --scene Gameplay --seconds 0 --data-dir '" +
                          (work / "data").string() + "' --assets '" + SHOPFLOOR_ASSETS + "' --dump-state '" + dump +
                          "' > /dev/null 2>&1";
  std::vector<SavePath> out;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(dump);
    const nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
    findSavePaths(d["objects"], out);
    findSavePaths(d["assets"], out);
  }
  fs::remove_all(work);
  return out;
}

// A whole file of the record `name`, or of another record when `foreign`.
Bytes genuine(const std::string& name, bool foreign) {
  const bool inventory = name == "Inventory";
  if (foreign) return inventory ? records::encode(RoomManagerSaving{}) : records::encode(Inventory{});
  if (name == "RoomManagerSaving") return records::encode(RoomManagerSaving{});
  if (name == "RoomSlotSaving") return records::encode(RoomSlotSaving{});
  return records::encode(Inventory{});
}

void writeBytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Regular files only: opening a FIFO here would wait as the game must not.
Bytes readBytes(const fs::path& p) {
  if (!fs::is_regular_file(p)) return {};
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct GameRun {
  int status = 0;
  bool hung = false;
  std::string out;
};

// Runs the game for a few game minutes with the autopilot; stops it if it takes over 90 s.
// Whether the run's summary lists the pad among those it opened.
bool opened(const std::string& out, const std::string& pad) {
  const auto at = out.find("summary: pads opened at:");
  return at != std::string::npos && std::regex_search(out.substr(at), std::regex("[ :,]" + pad + " [0-9]"));
}

GameRun play(const std::string& data) {
  const std::string outFile = data + ".out";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* f = std::freopen(outFile.c_str(), "w", stdout);
    if (!f || ::dup2(::fileno(stdout), 2) < 0) ::_exit(126);
    ::execl(SHOPFLOOR_BIN, SHOPFLOOR_BIN, "--headless", "--autopilot", "--minutes", "4", "--seed", "7", "--data-dir",
            data.c_str(), "--assets", SHOPFLOOR_ASSETS, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  GameRun r;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (::waitpid(pid, &r.status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &r.status, 0);
      r.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(outFile);
  r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(outFile);
  return r;
}

enum class Expect { SetAside, LeftAlone, NewGame };

struct Kind {
  const char* name;
  Expect expect;
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class HostileFiles : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sf-hostile-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(dir);
    data = dir / "data";
    fs::create_directories(data);
    fs::create_directories(dir / "outside");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Puts the kind's file at `p`; returns the bytes that must turn up set aside (if any).
  Bytes plant(const fs::path& p, const std::string& record, size_t index) {
    const std::string kind = GetParam().name;
    std::mt19937 rng(unsigned(index) + 1);
    Bytes b;
    if (kind == "damaged") {
      b.resize(200 + index * 7);
      for (auto& x : b) x = std::uint8_t(rng());
    } else if (kind == "truncated") {
      b = genuine(record, false);
      b.resize(b.size() / 2 + index);
    } else if (kind == "foreign") {
      b = genuine(record, true);
    } else if (kind == "empty") {
      b.clear();
    } else if (kind == "fifo") {
      EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
      return {};
    } else if (kind == "folder") {
      fs::create_directories(p / "inside");
      return {};
    } else if (kind == "device") {
      // A character device like /dev/zero, or a link to it where nodes cannot be made.
      if (::mknod(p.c_str(), S_IFCHR | 0644, ::makedev(1, 5)) != 0) fs::create_symlink("/dev/zero", p);
      return {};
    } else if (kind == "link-loop") {
      fs::create_symlink(p, p);
      return {};
    } else if (kind == "dangling-link") {
      fs::create_symlink(outside(index), p);
      return {};
    } else if (kind == "link-to-damaged") {
      b = Bytes(64, std::uint8_t(0xA5 + index));
      writeBytes(outside(index), b);
      fs::create_symlink(outside(index), p);
      return b;
    }
    writeBytes(p, b);
    return b;
  }

  // Where the links of path number `index` lead.
  fs::path outside(size_t index) const { return dir / "outside" / ("target" + std::to_string(index)); }

  fs::path dir, data;
};

TEST_P(HostileFiles, TheGameStartsSetsAsideWhatItShouldAndPlaysOn) {
  const Kind kind = GetParam();
  std::vector<SavePath> paths = shippedSavePaths();
  ASSERT_GE(paths.size(), 5u) << "the shipped designer data names fewer save files than expected";
  paths.push_back({"/preferences.json", "preferences"});
  std::map<std::string, Bytes> planted;
  for (size_t i = 0; i < paths.size(); ++i) {
    const fs::path p = data.string() + paths[i].path;
    planted[paths[i].path] = plant(p, paths[i].record == "preferences" ? "Inventory" : paths[i].record, i);
  }

  const GameRun r = play(data.string());
  ASSERT_FALSE(r.hung) << "the game did not end within 90 s:\n" << r.out;
  ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
  // A folder at a save path is not ours to move, so that file cannot be saved: the run says so
  // and is no success.
  const bool unsaved = std::string(kind.name) == "folder";
  EXPECT_EQ(WEXITSTATUS(r.status), unsaved ? 7 : 0) << r.out;
  EXPECT_EQ(r.out.find("summary: saves failed: ") != std::string::npos, unsaved) << r.out;
  // It played: the summary shows customers served and goods stocked.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("summary: .* served (\\d+), gave up \\d+, stocked (\\d+)"))) << r.out;
  EXPECT_GT(std::stoi(m[1]), 0) << r.out;
  EXPECT_GT(std::stoi(m[2]), 0) << r.out;

  const std::string name = kind.name;
  size_t setAside = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    const SavePath& sp = paths[i];
    SCOPED_TRACE(sp.path);
    const fs::path p = data.string() + sp.path;
    const fs::path aside = p.string() + ".damaged";
    switch (kind.expect) {
      case Expect::SetAside:
        // Kept next to where it was, never deleted, and named in an error line; a file that the
        // game never reads in play (the carried goods) stays as it is.
        if (fs::exists(fs::symlink_status(aside))) {
          EXPECT_EQ(readBytes(aside), planted[sp.path]);
          EXPECT_NE(r.out.find(p.string()), std::string::npos) << r.out;
          ++setAside;
        } else {
          EXPECT_EQ(readBytes(p), planted[sp.path]);
          EXPECT_TRUE(sp.path != "/wallet.save" && sp.path != "/gamemanager.save" && sp.path != "/preferences.json")
              << "read at every start, so it must have been set aside";
        }
        break;
      case Expect::LeftAlone: {
        EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
        if (name == "folder") {
          EXPECT_TRUE(fs::is_directory(p));
        }
        // Every save of it fails, as on a full disk: one line says so, not one per save, so the
        // log does not take the room the saves need.
        size_t told = 0;
        for (size_t at = r.out.find("save failed: " + p.string() + ":"); at != std::string::npos;
             at = r.out.find("save failed: " + p.string() + ":", at + 1))
          ++told;
        EXPECT_LE(told, 1u) << r.out;
        break;
      }
      case Expect::NewGame:
        EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
        break;
    }
    // What a link leads to is never written through.
    if (name == "link-to-damaged") {
      EXPECT_EQ(readBytes(outside(i)), planted[sp.path]);
    }
    if (name == "dangling-link") {
      EXPECT_FALSE(fs::exists(outside(i)));
    }
  }
  if (kind.expect == Expect::SetAside) {
    // What a clean run of the same length writes is what play reads (the shops still locked
    // and their pads read nothing): each of those files must have been set aside.
    const fs::path clean = dir / "clean";
    fs::create_directories(clean);
    const GameRun c = play(clean.string());
    ASSERT_TRUE(!c.hung && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0) << c.out;
    size_t used = 0;
    for (const SavePath& sp : paths) {
      if (!fs::exists(clean.string() + sp.path)) continue;
      // A vending machine's stack reads its file once the machine is open, which a video the
      // autopilot may or may not take decides: the two runs need not agree on it.
      const std::smatch vending = [&] {
        std::smatch v;
        std::regex_search(sp.path, v, std::regex("^/cash_vending_(\\d+)\\.save$"));
        return v;
      }();
      if (!vending.empty() && !opened(r.out, "padVending" + vending[1].str())) continue;
      ++used;
      EXPECT_TRUE(fs::exists(fs::symlink_status(data.string() + sp.path + ".damaged")))
          << sp.path << " is used in play but was not set aside";
    }
    EXPECT_GE(used, 5u) << "a clean run wrote fewer files than the first shop has";
    EXPECT_GE(setAside, used);
  }
  // Nothing else was set aside, and what the game wrote reads.
  for (auto& e : fs::directory_iterator(data)) {
    const std::string file = e.path().string();
    if (file.find(".damaged") != std::string::npos) {
      EXPECT_EQ(kind.expect, Expect::SetAside) << file;
    }
    if (e.path().extension() != ".save" || !fs::is_regular_file(fs::symlink_status(e.path()))) continue;
    // A file the game never read is still what was put there.
    const auto untouched = planted.find(file.substr(data.string().size()));
    if (untouched != planted.end() && readBytes(file) == untouched->second) continue;
    const bool reads = records::loadFile<Inventory>(file) || records::loadFile<RoomSlotSaving>(file) ||
                       records::loadFile<RoomManagerSaving>(file) || records::loadFile<SavingInfo>(file) ||
                       records::loadFile<Savingtutdata>(file);
    EXPECT_TRUE(reads) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileFiles,
    ::testing::Values(Kind{"damaged", Expect::SetAside}, Kind{"truncated", Expect::SetAside},
                      Kind{"foreign", Expect::SetAside}, Kind{"empty", Expect::SetAside},
                      Kind{"link-to-damaged", Expect::SetAside}, Kind{"fifo", Expect::LeftAlone},
                      Kind{"folder", Expect::LeftAlone}, Kind{"device", Expect::LeftAlone},
                      Kind{"link-loop", Expect::LeftAlone}, Kind{"dangling-link", Expect::NewGame}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& c : n)
        if (c == '-') c = '_';
      return n;
    });

}  // namespace
