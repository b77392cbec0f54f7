// Recording a session and replaying it: the replay ends in the state the session ended in, a
// replay that parts ways says where and what, and a damaged or foreign file is a clear error.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/folder_state.h"
#include "app/recording.h"
#include "platform/engine/random.h"
#include "tests/support/run_game.h"
#include "tests/support/fixture.h"

using namespace sf;
namespace fs = std::filesystem;

namespace {

using test::readFile;

using test::writeFile;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

struct Replay : ::testing::Test {
  std::string dir = (fs::temp_directory_path() / ("sf-replay-" + std::to_string(::getpid()))).string();
  void SetUp() override {
    sf::test::removeFolder(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { sf::test::removeFolder(dir); }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  test::RunResult shopfloor(const std::string& args) const {
    return test::runGame(SHOPFLOOR_BIN, args, "TZ=Europe/Berlin ");
  }
  // Records a headless session on a fresh data folder, in play unless the args name a scene;
  // returns the recording's path.
  std::string record(const std::string& name, const std::string& args, const std::string& assets = SHOPFLOOR_ASSETS) {
    const std::string rec = at(name + ".rec");
    const std::string scene = args.find("--scene") == std::string::npos ? " --scene Gameplay" : "";
    const test::RunResult r = shopfloor("--headless --data-dir " + at(name + "-data") + " --assets " + assets +
                                        " --record " + rec + " --dump-state " + at(name + ".json") + scene + " " + args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("recorded "), std::string::npos) << r.out;
    return rec;
  }
};

// A scripted session (keys, the pointer, the walk verb that steers through the stick, the
// consent form, the app leaving the screen, commands that act on the scene) and a session the
// autopilot played (the stick, widget taps and drags, ads closed, rewarded videos taken) each replay
// without their script or autopilot, in a data folder of their own, to the identical dump.
TEST_F(Replay, ARecordedSessionReplaysToTheIdenticalState) {
  // Back from the background, an app-open ad greets the player, who closes it.
  writeFile(at("play.txt"),
            "consent accept\nhold w 1.2\npointer 300 400\nwalk mall.left.box\nwait 1\nhold d 0.5\nbackground\nwait 1\n"
            "foreground\nclosead\nmove player mall.left.shelf1\ncall gm AddPlayerCash 150\nwalk mall.left.shelf1\nwait 2\n");
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"scripted", "--seconds 25 --seed 7 --date 2027-01-05T09:00 --ads region=eea --script " + at("play.txt")},
      {"autopilot", "--autopilot --seconds 90 --seed 4 --ads region=eea"},
      // From the splash through the menus (the daily reward, the characters, the volume slider
      // dragged) into play.
      {"menus", "--autopilot --scene Splash --seconds 40 --seed 4 --date 2027-03-01T09:00 --ads region=eea"},
  };
  for (const Case& c : cases) {
    const std::string rec = record(c.name, c.args);
    const test::RunResult r =
        shopfloor("--headless --replay " + rec + " --dump-state " + at(std::string(c.name) + "-replayed.json"));
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find("the state matched the recording at every one of its"), std::string::npos) << c.name << r.out;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << c.name << r.out;
    const std::string recorded = readFile(at(std::string(c.name) + ".json"));
    ASSERT_FALSE(recorded.empty()) << c.name;
    EXPECT_TRUE(recorded == readFile(at(std::string(c.name) + "-replayed.json"))) << c.name << ": the dumps differ";
    // What the session did is in the file, at the level the game was fed it.
    const std::string text = readFile(rec);
    for (const char* what : {"\"ad\",\"answer\",\"consent\"", "\"stick\""})
      EXPECT_NE(text.find(what), std::string::npos) << c.name << ": " << what;
    if (std::string(c.name) == "scripted") {
      for (const char* what :
           {"\"key\",\"down\",\"w\"", "\"pointer\",300,400", "\"app\",\"background\"", "\"ad\",\"press\"",
            "\"command\",\"move player mall.left.shelf1\"", "\"command\",\"call gm AddPlayerCash 150\""})
        EXPECT_NE(text.find(what), std::string::npos) << what;
    }
  }
}

// A designer value edited after the recording: said up front, and the state differs as soon as
// the scene has loaded, naming the field.
TEST_F(Replay, AnEditedDesignerValueIsWarnedAndFoundAtTheFirstFrame) {
  const std::string assets = at("assets");
  fs::copy(SHOPFLOOR_ASSETS, assets, fs::copy_options::recursive);
  const std::string rec = record("edited", "--seconds 5 --seed 2", assets);
  std::string store = readFile(assets + "/templates/store.json");
  const auto pos = store.find("\"pickTime\": 1.5");
  ASSERT_NE(pos, std::string::npos);
  store.replace(pos, 15, "\"pickTime\": 1.25");
  writeFile(assets + "/templates/store.json", store);

  const test::RunResult r = shopfloor("--headless --replay " + rec);
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_NE(r.out.find("warning: the designer data is not the recording's (templates/store.json changed)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("the state differs from the recording as the scene loaded (frame 0): Customer.pickTime differs"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("first as the scene loaded"), std::string::npos) << r.out;
}

// Input that is not what was recorded (here the stick at one frame of the autopilot's walk): the
// report names the first check after the frame whose state it changed, and the check before,
// which still matched.
TEST_F(Replay, ChangedInputIsFoundAtTheFirstCheckAfterIt) {
  const std::string rec = record("walk", "--autopilot --seconds 20 --seed 3");
  std::vector<std::string> lines = linesOf(readFile(rec));
  const uint64_t every = nlohmann::json::parse(lines.front())["run"]["checkEvery"].get<uint64_t>();
  uint64_t changed = 0;
  for (std::string& l : lines) {
    const nlohmann::json a = nlohmann::json::parse(l);
    if (!a.is_array() || a[1] != "stick") continue;
    const uint64_t f = a[0].get<uint64_t>();
    if (f < 300 || f % every < 1 || f % every > every / 2 || a[2].get<double>() == 0) continue;
    l = nlohmann::json::array({f, "stick", 0, 0}).dump();
    changed = f;
    break;
  }
  ASSERT_GT(changed, 0u) << "the autopilot walked";
  writeFile(rec, joinLines(lines));
  // Fed while frame F ran, the stick moves the player in frame F + 1: the next check sees it.
  const uint64_t firstCheck = (changed + 1 + every - 1) / every * every;

  const test::RunResult r = shopfloor("--headless --replay " + rec);
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  const std::string said = fmt::format("the state differs from the recording after frame {} (", firstCheck);
  EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  EXPECT_NE(r.out.find(fmt::format("; it matched after frame {}: ", firstCheck - every)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("position of 'player': recorded [["), std::string::npos) << r.out;
}

// A data folder that does not start as the recorded one did: said up front, and what it
// changes found (without the first-play mark the recorded session had not, no first-play grant).
TEST_F(Replay, ADifferentStartingDataFolderIsWarnedAndFound) {
  const std::string rec = record("first", "--seconds 3 --seed 5");
  const std::string other = at("other-data");
  fs::create_directories(other);
  writeFile(other + "/preferences.json", R"({"float": {}, "int": {"ftp": 1}})");

  const test::RunResult r = shopfloor("--headless --replay " + rec + " --data-dir " + other);
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_NE(r.out.find("warning: the data folder does not start as the recorded one did (preferences.json added)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("GameManager.playerCoins: recorded [2500], replayed [0]"), std::string::npos) << r.out;

  // An empty folder is made as the recorded one started, and kept.
  const std::string fresh = at("fresh-data");
  const test::RunResult again = shopfloor("--headless --replay " + rec + " --data-dir " + fresh);
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(fs::exists(fresh + "/wallet.save"));
}

// Damaged, foreign or cut files: one clear line and exit code 2, never a crash; a file cut off
// mid-line by a game that stopped is replayed as far as it goes.
TEST_F(Replay, DamagedOrForeignFilesAreClearErrors) {
  writeFile(at("keys.txt"), "hold w 0.5\npress space\n");
  const std::string rec = record("small", "--seconds 4 --seed 1 --script " + at("keys.txt"));
  const std::vector<std::string> good = linesOf(readFile(rec));
  ASSERT_GT(good.size(), 5u);
  auto with = [&](size_t index, const std::string& line) {
    std::vector<std::string> l = good;
    l[index] = line;
    return joinLines(l);
  };
  nlohmann::json header = nlohmann::json::parse(good[0]);
  auto headerWith = [&](const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json h = header;
    change(h);
    return with(0, h.dump());
  };
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "empty, not a recording of this game"},
      {"PK\x03\x04 binary garbage\n", ":1: not a recording of this game"},
      {"{\"format\": \"something else\"}\n", ":1: not a recording of this game"},
      {headerWith([](auto& h) { h["version"] = 2; }), ":1: a recording of format version 2; this game reads version 1"},
      {headerWith([](auto& h) { h.erase("run"); }), ":1: the header has no \"run\""},
      {headerWith([](auto& h) { h["run"]["speed"] = "fast"; }), ":1: run.speed must be a number"},
      {headerWith([](auto& h) { h["run"]["colour"] = 1; }), ":1: run has an unknown member \"colour\""},
      {headerWith([](auto& h) {
         h["dataFolder"]["files"] =
             nlohmann::json::array({{{"path", "../../etc/passwd"}, {"hash", "0000000000000000"}}});
       }),
       ":1: dataFolder names a file outside the folder: \"../../etc/passwd\""},
      {headerWith([](auto& h) { h["dataFolder"]["hash"] = "0123456789abcdef"; }),
       ":1: dataFolder.hash does not match its files"},
      {with(2, "[1,\"frame\""), ":3: not a JSON value"},
      {with(2, "[1,\"jump\",3]"), ":3: unknown entry 'jump'"},
      {with(2, "[5,\"frame\",0.0166666675]"), ":3: frame 5 after frame 0"},
      {with(2, "[1,\"frame\",\"soon\"]"), ":3: the frame's duration must be a number"},
      {with(2, "[9,\"key\",\"down\",\"w\"]"), ":3: an event of frame 9 after frame 0"},
      {with(2, "[1,\"key\",\"down\",\"hyperspace\"]"), ":3: unknown key \"hyperspace\""},
      {with(2, "[1,\"widget\",3,\"down\",1,2,0]"), ":3: dispatcher 3 comes before dispatcher 1"},
      {with(2, "[1,\"command\",\"dump /tmp/x.json\"]"), ":3: a recorded command is one click, move or call"},
      {with(1, "[0,\"check\",{\"time\":\"5\"}]"), ":2: the value of time must start with = or #"},
      {joinLines(good) + "[1,\"frame\",0.5]\n", "nothing may follow the end line"},
      // What no session can hold: a frame past a minute (its conversion to clock ticks would
      // overflow), frames past the limit, a screen or a place out of any screen, a clock
      // outside the calendar.
      {with(2, "[1,\"frame\",1e10]"), ":3: the frame's duration must be from 0 to 60, not 10000000000"},
      {with(2, "[1,\"frame\",0.0166666675,2000000000000]"), ":3: the number of frames must be from 1 to 1099511627776"},
      {with(2, "[1,\"screen\",1e30,1920,3]"), ":3: the screen's width must be from 1 to 16384, not 1e+30"},
      {with(2, "[1,\"pointer\",5e9,1]"), ":3: x must be from -1000000 to 1000000, not 5000000000"},
      {headerWith([](auto& h) { h["run"]["instant"] = 1000000000000000000LL; }), ":1: run.instant must be from -62135596800 to 253402300799"},
  };
  for (const Case& c : cases) {
    const std::string bad = at("bad.rec");
    writeFile(bad, c.text);
    const test::RunResult r = shopfloor("--headless --replay " + bad);
    EXPECT_EQ(r.code, 2) << c.says << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.says << "\n" << r.out;
  }
  const test::RunResult missing = shopfloor("--headless --replay " + at("nothing.rec"));
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.out.find("nothing.rec: cannot be read"), std::string::npos) << missing.out;
  // Only a regular file of a recording's size is read: /dev/zero never ends, a FIFO waits for a
  // writer, and a file past the limit is not read into memory.
  const std::string fifo = at("fifo.rec");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string huge = at("huge.rec");
  { std::ofstream(huge) << good[0] << "\n"; }
  std::filesystem::resize_file(huge, replay::kMostBytes + 1);
  for (const auto& [file, says] : std::vector<std::pair<std::string, std::string>>{
           {"/dev/zero", "/dev/zero: not a regular file, so not a recording"},
           {fifo, "fifo.rec: not a regular file, so not a recording"},
           {huge, fmt::format("huge.rec: {} bytes, more than a recording may hold", replay::kMostBytes + 1)}}) {
    const test::RunResult r = shopfloor("--headless --replay " + file);
    EXPECT_EQ(r.code, 2) << file << "\n" << r.out;
    EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
  }

  // Cut inside its last line, as when the game is killed while it writes.
  const std::string whole = readFile(rec);
  const std::string cut = at("cut.rec");
  const uint64_t every = nlohmann::json::parse(whole.substr(0, whole.find('\n')))["run"]["checkEvery"].get<uint64_t>();
  const size_t frames = whole.find(fmt::format("[{},\"check\"", 3 * every));
  ASSERT_NE(frames, std::string::npos);
  writeFile(cut, whole.substr(0, frames + 9));
  const test::RunResult r = shopfloor("--headless --replay " + cut);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("has no end line (the recorded game stopped without ending the session)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(fmt::format("replay: {} frames; the state matched the recording at every one of its 3 checks", 3 * every)),
            std::string::npos)
      << r.out;
}

// Random damage anywhere in a recording is read as an error or as a recording, never a crash.
TEST_F(Replay, RandomDamageIsNeverACrash) {
  writeFile(at("keys.txt"), "hold w 0.3\nhold d 0.3\n");
  const std::string whole = readFile(record("fuzz", "--seconds 0.5 --seed 1 --script " + at("keys.txt")));
  Random rng(11);
  int errors = 0;
  for (int i = 0; i < 300; ++i) {
    std::string text = whole;
    for (int k = rng.range(1, 4); k > 0; --k) {
      const size_t at = rng.index(text.size());
      switch (rng.range(0, 3)) {
        case 0: text[at] = char(rng.range(0, 256)); break;
        case 1: text.erase(at, size_t(rng.range(1, 40))); break;
        default: text.insert(at, text.substr(rng.index(text.size()), size_t(rng.range(1, 40)))); break;
      }
    }
    writeFile(at("fuzz-damaged.rec"), text);
    if (!replay::readRecording(at("fuzz-damaged.rec"))) ++errors;
  }
  EXPECT_GT(errors, 200) << "most damage is found";
}

// The options --replay decides itself are refused beside it.
TEST_F(Replay, ReplayRefusesTheOptionsTheRecordingDecides) {
  const test::RunResult help = shopfloor("--help");
  for (const char* opt : {"--record", "--replay", "exit code 4"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  writeFile(at("x.rec"), "");
  for (const std::string& opt :
       std::vector<std::string>{"--seed 3", "--speed 2", "--date 2027-01-05T09:00", "--autopilot", "--seconds 3",
                                "--fps 30", "--record " + at("y.rec")}) {
    const test::RunResult r = shopfloor("--headless --replay " + at("x.rec") + " " + opt);
    EXPECT_EQ(r.code, 2) << opt << r.out;
    EXPECT_NE(r.out.find("--replay"), std::string::npos) << opt << r.out;
  }
}

TEST(FolderState, Base64AndPathsAreStrict) {
  for (const std::string& bytes :
       std::vector<std::string>{"", "a", "ab", "abc", std::string("\0\xff\x10 binary", 10)}) {
    const std::string text = base64Encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64Decode(text), bytes);
  }
  for (const char* bad : {"abc", "ab=c", "a===", "ab!d", "YQ==YQ=="}) EXPECT_FALSE(base64Decode(bad)) << bad;
  for (const char* ok : {"wallet.save", "saves/slot1/a.bin"}) EXPECT_TRUE(safeRelativePath(ok)) << ok;
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a\\b"})
    EXPECT_FALSE(safeRelativePath(bad)) << bad;
}

}  // namespace
