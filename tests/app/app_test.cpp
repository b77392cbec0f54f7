#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/ads_verbs.h"
#include "app/options.h"
#include "app/runner.h"
#include "app/script.h"
#include "platform/ads/simulated.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/notify/notifications.h"
#include "platform/services/clock.h"
#include "platform/services/input.h"
#include "platform/ui/widgets.h"
#include "state/records/records.h"
#include "tests/ads_sdk/fixture.h"
#include "tests/support/status.h"
#include "tests/support/run_game.h"
#include "tests/support/fixture.h"

using namespace sf;

namespace {

using test::RunResult;

// Runs the game with the given options; standard error is folded into the output.
RunResult shopfloor(const std::string& args, const std::string& prefix = "") {
  // The prefix stands before the program's path, for environment settings or a time limit, and the
  // callers end it with a space.
  return test::runGame(SHOPFLOOR_BIN, args, prefix);
}

// The folder is named here but not created, and the date test relies on its absence. TearDown also
// runs after a failed assertion, so nothing in the folder reaches the next test. Files placed
// beside it, such as the "-assets" copies and the dumps, are not covered and each test has to
// remove its own.
struct AppTest : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("sf-app-" + std::to_string(::getpid()))).string();
  std::string common() const { return "--headless --data-dir " + dir + " --assets " + SHOPFLOOR_ASSETS; }
  void TearDown() override { sf::test::removeFolder(dir); }
};

TEST_F(AppTest, HelpListsTheOptions) {
  const RunResult r = shopfloor("--help");
  EXPECT_EQ(r.code, 0);
  // The last entries are not options but phrases from the help on ads and scripts, so a help text
  // that drops those parts fails too.
  for (const char* opt : {"--headless", "--fps", "--data-dir", "--seed", "--scene", "--seconds", "--minutes", "--speed",
                          "--dump-state", "--script", "--date", "--window", "--screenshot", "--ads", "--metrics",
                          "simulated phone ads SDK", "closead", "fill: 0 to 1"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST_F(AppTest, BadOptionsAreClearErrors) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {{"--bogus", "--bogus"},
               {"--fps 0", "--fps"},
               {"--fps many", "--fps"},
               {"--seconds -3", "--seconds"},
               {"--seconds 2 --minutes 1", "excludes"},
               {"--speed fast", "--speed"},
               {"--script /nonexistent/script.txt", "script"},
               // A run of NaN or endless seconds would never stop.
               {"--seconds nan", "--seconds"},
               {"--seconds NaN", "--seconds"},
               {"--seconds -nan", "--seconds"},
               {"--minutes nan", "--minutes"},
               {"--minutes inf", "--minutes"},
               {"--minutes 1e308", "--minutes"},
               // Seeds must not wrap round to another seed.
               {"--seed -1", "--seed"},
               {"--seed 99999999999999999999", "--seed"},
               {"--seed 18446744073709551616", "--seed"},
               {"--seed 3x", "--seed"},
               // An empty value must not fall back to the default (the real data folder).
               {"--data-dir ''", "--data-dir"},
               {"--assets ''", "--assets"},
               {"--scene ''", "--scene"},
               {"--dump-state ''", "--dump-state"},
               // The state's file is written at the end: one that cannot be is refused at the start.
               {"--headless --seconds 1 --dump-state /tmp", "/tmp is a folder; --dump-state needs a file name"},
               {"--headless --seconds 1 --dump-state /etc/hostname/more/s.json",
                "no folder /etc/hostname/more to hold /etc/hostname/more/s.json"},
               // The figures' file: refused before anything runs, never a crash at the first row.
               {"--metrics ''", "--metrics"},
               {"--metrics /tmp", "/tmp is a folder; --metrics needs a file name"},
               // Nor what is not a regular file: a FIFO would keep the run waiting for a reader.
               {"--metrics /dev/zero", "/dev/zero is not a regular file; --metrics needs a file name"},
               {"--metrics FIFO", "fifo.csv is not a regular file; --metrics needs a file name"},
               {"--headless --seconds 1 --metrics /nonexistent/folder/m.csv",
                "the metrics file /nonexistent/folder/m.csv cannot be written: No such file or directory"},
               {"--window 540", "WIDTHxHEIGHT"},
               {"--window 540x", "WIDTHxHEIGHT"},
               {"--window 10x960", "each 64 to 8192"},
               {"--window 540x960x2", "WIDTHxHEIGHT"},
               {"--headless --screenshot shot.png", "--screenshot needs a window"}};

  std::filesystem::create_directories(dir);
  const std::string fifo = dir + "/fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const Case& c : cases) {
    // Bounded, and in a scratch home: before these were refused some ran for ever, one in the
    // real data folder.
    std::string args = c.args;
    if (const size_t at = args.find("FIFO"); at != std::string::npos) args.replace(at, 4, fifo);
    const RunResult r = shopfloor(args, "env HOME=" + dir + " XDG_DATA_HOME=" + dir + " timeout 20 ");
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST(WindowSize, TakesWidthByHeight) {
  int w = 0, h = 0;
  EXPECT_TRUE(parseWindowSize("540x960", w, h));
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);
  // 63 and 8193 lie one step outside the accepted 64 to 8192. 5e2 catches a parser that reads
  // floating point, and the leading blank one that skips white space as strtol does.
  for (const char* bad : {"", "x", "540", "540x", "x960", "63x960", "540x8193", "5e2x960", "540X960", " 540x960", "99999x64"})
    EXPECT_FALSE(parseWindowSize(bad, w, h)) << bad;
  EXPECT_EQ(w, 540) << "a bad size changes nothing";
}

// --date fixes where the clock starts; a date that is no date, or a time the local clock skips,
// is refused before anything runs.
TEST_F(AppTest, DateStartsTheClockAndABadDateIsAnError) {
  // 2027-02-30 has the right shape but is no day of the calendar. On 2027-03-28 the clocks in
  // Berlin jump from 02:00 to 03:00, so 02:30 never occurs there; that row holds only because the
  // runs below fix the time zone.
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {{"--date tomorrow", "YYYY-MM-DDTHH:MM"},
               {"--date 2027-02-30T09:00", "2027-02-30T09:00"},
               {"--date 2027-01-05", "YYYY-MM-DDTHH:MM"},
               {"--date 2027-01-05T09:00Z", "YYYY-MM-DDTHH:MM"},
               {"--date 2027-03-28T02:30", "does not exist in local time"}};
  for (const Case& c : cases) {
    const RunResult r = shopfloor(common() + " --seconds 1 " + c.args, "env TZ=Europe/Berlin ");
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.out.find("--date"), std::string::npos) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir)) << "nothing ran";
  }
  // The good date comes after the loop, because a run that starts creates the data folder whose
  // absence the loop checks.
  const RunResult r = shopfloor(common() + " --seconds 2 --date 2027-01-05T09:00", "env TZ=Europe/Berlin ");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("the clock reads 2027-01-05T09:00:00"), std::string::npos) << r.out;
}

// Every run has a clock and the notification service; a date given starts the clock there, and
// it advances with the frames.
TEST_F(AppTest, EveryRunHasAClockAndNotifications) {
  Engine engine;
  const LocalTime start = *LocalTime::parse("2027-01-05T09:00");
  ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, dir, start})));
  ASSERT_NE(engine.service<LocalNotifications>(), nullptr);
  const Clock* clock = engine.service<Clock>();
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->localNow(), start);
  // 90 frames take the clock from 09:00:00 to 09:00:01, which fits 60 frames a second: 1.5 seconds
  // have passed and the time compared shows whole ones.
  engine.frames(90);
  EXPECT_EQ(clock->localNow(), *LocalTime::parse("2027-01-05T09:00:01"));

  Engine other;
  ASSERT_TRUE(succeeded(setUpGame(other, {SHOPFLOOR_ASSETS, dir})));
  // The two clocks are read one after the other, so the second may change in between; the margin
  // of 2 absorbs that.
  EXPECT_LE(std::abs(other.service<Clock>()->now() - SystemClock().now()), 2) << "without a date: now";
}

TEST_F(AppTest, TheAdsSettingsComeFromTheirAssetAndTheCommandLine) {
  EXPECT_EQ(shopfloor(common() + " --seconds 1 --ads fill=0.5,rewarded.latency=2,region=other").code, 0);
  // The same kind of mistake ends in different codes by its source: a bad --ads value is a refused
  // option and gives 2, a bad value in the asset fails the start and gives 1.
  const RunResult bad = shopfloor(common() + " --seconds 1 --ads fill=2");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.out.find("--ads: fill is 2, expected 0 to 1"), std::string::npos) << bad.out;
  // A wrong value in the asset stops the start and names the file.
  const std::string assets = dir + "-assets";
  // The whole tree is copied so that one file alone is wrong and the shipped assets stay
  // untouched.
  std::filesystem::copy(SHOPFLOOR_ASSETS, assets, std::filesystem::copy_options::recursive);
  std::ofstream(assets + "/ads/simulation.json") << R"({"type": "AdsSimulation", "fields": {"videoLength": -5}})";
  const RunResult broken = shopfloor("--headless --data-dir " + dir + " --assets " + assets + " --seconds 1");
  // This folder lies beside dir, where TearDown does not reach, so it goes before the checks.
  std::filesystem::remove_all(assets);
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.out.find("ads/simulation.json: videoLength is -5, expected 0 to 3600"), std::string::npos) << broken.out;
}

TEST_F(AppTest, WindowCheckSaysWhyWithoutADisplay) {
  // Both display variables are taken out of the environment, so the result is the same on a
  // desktop as on a machine without a screen.
  const RunResult r = shopfloor("--check-window", "env -u DISPLAY -u WAYLAND_DISPLAY ");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("no window"), std::string::npos) << r.out;
}

TEST_F(AppTest, UnknownSceneNamesTheScenesThereAre) {
  const RunResult r = shopfloor(common() + " --scene Nowhere --seconds 1");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("unknown scene \"Nowhere\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Gameplay"), std::string::npos) << r.out;
}

TEST_F(AppTest, ABrokenDesignerFileStopsTheStartWithItsPlace) {
  const std::string assets = dir + "-assets";
  std::filesystem::create_directories(assets + "/scenes");
  {
    std::ofstream(assets + "/scenes/Gameplay.json")
        << R"({"objects": [{"id": "gm", "components": [{"type": "GameManager", "fields": {"turnbyturnOnner": "yes"}}]}]})";
  }
  const RunResult r = shopfloor("--headless --data-dir " + dir + " --assets " + assets + " --seconds 1");
  std::filesystem::remove_all(assets);
  EXPECT_EQ(r.code, 1) << r.out;
  // The place is the file's name followed by a path into the JSON: the first object, its first
  // component, then the field that holds the wrong value.
  EXPECT_NE(r.out.find("Gameplay.json: $.objects[0].components[0].fields.turnbyturnOnner"), std::string::npos) << r.out;
}

// Nobody is there to press Play again under the autopilot: a play scene that does not load
// ends the run as a failure instead of leaving it in the menu with exit 0.
TEST_F(AppTest, UnderTheAutopilotASceneThatDoesNotLoadFailsTheRun) {
  const std::string assets = dir + "-assets";
  std::filesystem::remove_all(assets);
  std::filesystem::copy(SHOPFLOOR_ASSETS, assets, std::filesystem::copy_options::recursive);
  std::ofstream(assets + "/scenes/Gameplay.json") << R"({"objects": [{"id": "gm", "components": [{"type": "Nothing"}]}]})";
  const RunResult r =
      shopfloor("--headless --autopilot --scene MainMenu --minutes 2 --data-dir " + dir + " --assets " + assets);
  std::filesystem::remove_all(assets);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("shopfloor: stopped: scene \"Gameplay\" not loaded: "), std::string::npos) << r.out;
}

// Standard error that cannot be written stops the run with a line that names it, in the log file
// where it can still be read.
TEST_F(AppTest, AStandardErrorThatCannotBeWrittenIsNamed) {
  const std::string cmd = std::string(SHOPFLOOR_BIN) + " " + common() + " --seconds 2 >/dev/null 2>/dev/full";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string log = test::readFile(dir + "/shopfloor.log");
  EXPECT_NE(log.find("shopfloor: stopped: cannot write to standard error: No space left on device"), std::string::npos)
      << log;
}

TEST_F(AppTest, HeadlessRunDumpsStateAndRepeatsForASeed) {
  auto runOnce = [&](const std::string& tag) {
    // Each run starts from an empty data folder; otherwise the second could load what the first
    // saved and differ for that reason. The dump is written beside the folder, under a name of its
    // own.
    sf::test::removeFolder(dir);
    const std::string dump = dir + "-" + tag + ".json";
    const RunResult r = shopfloor(common() + " --scene GamePlay --seconds 3 --seed 9 --dump-state " + dump);
    EXPECT_EQ(r.code, 0) << r.out;
    std::ifstream in(dump);
    nlohmann::json j = nlohmann::json::parse(in);
    std::filesystem::remove(dump);
    return j;
  };
  const nlohmann::json a = runOnce("a"), b = runOnce("b");
  EXPECT_EQ(a, b);
  // Without this flag the coin check would pass unnoticed if the dump held no GameManager at all.
  bool sawManager = false;
  for (auto& o : a["objects"])
    for (auto& c : o["components"])
      if (c["type"] == "GameManager") {
        sawManager = true;
        EXPECT_EQ(c["fields"]["playerCoins"], 2500);
      }
  EXPECT_TRUE(sawManager);
  EXPECT_TRUE(std::filesystem::exists(dir + "/shopfloor.log"));
}

// The game opens on its splash; with the autopilot a headless run goes through the menu into
// play and prints its progress, as the README's first command does.
TEST_F(AppTest, TheAutopilotGoesFromTheSplashIntoPlay) {
  const std::string dump = dir + "-splash.json";
  // 120 game seconds are just enough for the progress line stamped [02:00], minutes then seconds,
  // that is looked for below.
  const RunResult r = shopfloor(common() + " --autopilot --seconds 120 --seed 4 --date 2027-03-01T09:00 --dump-state " + dump);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("[02:00] wallet "), std::string::npos) << r.out;
  // It follows the tutorial and buys its first shelf, and the summary says when.
  EXPECT_NE(r.out.find(", tutorial "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("summary: pads opened at: mall.left.pad2 00:"), std::string::npos) << r.out;
  std::ifstream in(dump);
  const nlohmann::json j = nlohmann::json::parse(in);
  std::filesystem::remove(dump);
  // The dump tells where the run ended and the log below tells that it played Splash; it takes
  // both to show that the game moved from one to the other.
  EXPECT_EQ(j["scene"], "Gameplay");
  std::ifstream logFile(dir + "/shopfloor.log");
  // The parentheses around the first iterator are needed: without them the line would declare a
  // function, not build a string.
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("playing \"Splash\""), std::string::npos) << log;
  std::ifstream prefs(dir + "/preferences.json");
  EXPECT_EQ(nlohmann::json::parse(prefs)["int"]["ftmm"], 1) << "the menu's play button was pressed";
}

// Every component and asset type is named by the files the game ships.
void typesNamedIn(const nlohmann::json& j, bool topLevel, std::set<std::string>& out) {
  if (j.is_array()) {
    for (const auto& x : j) typesNamedIn(x, false, out);
  } else if (j.is_object()) {
    // A type key counts in two places only: in a file's outermost object and directly in an
    // element of a components array. Elsewhere it may be plain data, so {"type": "AdsSimulation",
    // "fields": {"type": "x"}} yields AdsSimulation and not x.
    if (topLevel && j.contains("type") && j["type"].is_string()) out.insert(j["type"].get<std::string>());
    for (const auto& [k, v] : j.items()) {
      if (k == "components" && v.is_array()) {
        for (const auto& c : v)
          if (c.is_object() && c.contains("type") && c["type"].is_string()) out.insert(c["type"].get<std::string>());
      }
      // The walk goes on into every value, so components nested at any depth are found. Elements
      // of a components array are visited again here, but with topLevel false their own type is
      // not taken a second time.
      typesNamedIn(v, false, out);
    }
  }
}

// Types register from their own files, which nothing else may refer to: a file left out of
// the link leaves its types unknown to the shipped data.
TEST(LinkedTypes, EveryTypeTheShippedFilesNameIsRegistered) {
  std::set<std::string> named;
  for (const auto& e : std::filesystem::recursive_directory_iterator(SHOPFLOOR_ASSETS)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    // The first true makes a malformed file throw and fail the test, the second lets files contain
    // comments, and the last is topLevel for the outermost value.
    typesNamedIn(nlohmann::json::parse(in, nullptr, true, true), true, named);
  }
  // Guards the loop below, which would pass without checking anything if the folder gave no names.
  EXPECT_GT(named.size(), 20u);
  for (const auto& n : named) EXPECT_NE(Registry::global().find(n), nullptr) << n;
}

TEST(ScriptTest, ParseErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {{"wait 1\njump 3\n", "s.txt:2: unknown command 'jump'"},
               {"wait soon", "s.txt:1: 'soon' is not a number of seconds"},
               {"press Nokey", "s.txt:1: unknown key 'Nokey'"},
               {"click", "s.txt:1: 'click' takes an object id"},
               {"# only a comment\n\npointer 1", "s.txt:3: 'pointer' takes x and y"},
               {"move a", "s.txt:1: 'move' takes two object ids"},
               {"pointer down 1", "s.txt:1: 'pointer' takes down, x and y"},
               {"pointer down x 2", "s.txt:1: pointer position must be two numbers"},
               {"pointer up now", "s.txt:1: 'pointer up' takes nothing more"},
               {"drag 1 2 3 4", "s.txt:1: 'drag' takes x1 y1 x2 y2 and seconds"},
               {"drag 1 2 3 4 -1", "s.txt:1: '-1' is not a number of seconds"},
               {"drag 1 two 3 4 1", "s.txt:1: 'two' is not a number"},
               {"services", "s.txt:1: 'services' takes a file name"}};
  for (const Case& c : cases) {
    InputScript s;
    EXPECT_EQ(s.parse(c.text, "s.txt").error().message(), c.error);
  }
  InputScript ok;
  EXPECT_TRUE(
      succeeded(ok.parse("wait 0.5 # settle\npress Space\nhold Right 1\nclick b\npointer 10 20\nmove a b\n", "s.txt")));
  EXPECT_EQ(ok.commands().size(), 6u);
  EXPECT_TRUE(succeeded(
      ok.parse("pointer down 10 20\npointer 30 40\npointer up\ndrag 1 2 3 4 0.5\nservices s.json\n", "s.txt")));
  EXPECT_EQ(ok.commands().size(), 5u);
}

TEST(ScriptTest, CommandsRunInTimeAgainstTheScene) {
  Engine e;
  e.setService<Input>(std::make_shared<Input>(e));
  Scene& s = e.beginScene("t");
  SceneObject* a = s.create("a");
  a->setKey("a");
  SceneObject* b = s.create("b");
  b->setKey("b");
  b->setPosition({4, 0, 2});
  int clicks = 0;
  s.create("btn")->setKey("btn");
  s.findByKey("btn")->add<Button>()->onClick.add([&] { ++clicks; });
  e.startScene();
  InputScript script;
  // The commands fall due as follows: the click and the move at about 1 second, then Right goes
  // down for half a second. The pointer command does not wait for the key's release, since below
  // the pointer is already at 3, 4 while Right is still held.
  ASSERT_TRUE(succeeded(script.parse("wait 1\nclick btn\nmove a b\nhold Right 0.5\npointer 3 4\n", "s.txt")));
  script.attach(e);
  e.runFor(0.9);
  EXPECT_EQ(clicks, 0);
  // This brings the total to 1.1 seconds, just past the wait, so the click and the move have both
  // happened.
  e.runFor(0.2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(a->position(), b->position());
  e.frame(1.f / 60);
  EXPECT_TRUE(e.service<Input>()->key(Key::right));
  EXPECT_EQ(e.service<Input>()->pointer(), Vec2(3, 4));
  // By now more than 1.7 seconds have passed, beyond the release of Right at roughly 1.5.
  e.runFor(0.6);
  EXPECT_FALSE(e.service<Input>()->key(Key::right));
  EXPECT_TRUE(script.finished());
  // The capture has to exist before the script runs, or the message would be written unheard.
  LogCapture cap;
  InputScript bad;
  // Parsing succeeds because the parser does not look at the scene; an id that matches no button
  // is reported only when the command runs, still with its file and line.
  ASSERT_TRUE(succeeded(bad.parse("click nobody", "s.txt")));
  bad.attach(e);
  e.frame(1.f / 60);
  EXPECT_TRUE(cap.contains("s.txt:1: no button on an object 'nobody'"));
}

TEST(ScriptTest, BackgroundAndForegroundReachTheAdsSdk) {
  Engine e;
  e.beginScene("t");
  e.startScene();
  auto sdk = std::make_shared<ads::SimulatedAds>(e, ads::AdsSettings{}, 1, nullptr);
  ads::installSimulatedAds(e, sdk);
  // The verbs have to be registered before the parse, which refuses commands it does not know.
  // Each test that needs them registers them itself so that it can run alone, so repeated calls in
  // one process have to work.
  registerAdsScriptVerbs();
  std::vector<std::string> heard;
  sdk->addAppStateListener([&](ads::AppState s) { heard.push_back(ads::appStateName(s)); });
  InputScript script;
  ASSERT_TRUE(succeeded(script.parse("background\nwait 1\nforeground\n", "s.txt")));
  EXPECT_EQ(InputScript().parse("background now", "s.txt").error().message(),
            "s.txt:1: 'background' takes 0 to 0 arguments");
  script.attach(e);
  // Half a second lies inside the wait, so only the first change has been heard; the next 0.6
  // seconds carry the script past it.
  e.runFor(0.5);
  EXPECT_EQ(heard, (std::vector<std::string>{"Background"}));
  e.runFor(0.6);
  EXPECT_EQ(heard, (std::vector<std::string>{"Background", "Foreground"}));
  EXPECT_TRUE(script.finished());
}

// A script answers the consent form and closes full-screen ads, waiting for each in real frames
// (the game stands still under an ad).
TEST(ScriptTest, ConsentAndCloseadAnswerTheFormAndCloseTheAd) {
  registerAdsScriptVerbs();
  EXPECT_EQ(InputScript().parse("consent maybe", "s.txt").error().message(),
            "s.txt:1: 'consent' takes accept or decline");
  EXPECT_EQ(InputScript().parse("closead now", "s.txt").error().message(), "s.txt:1: 'closead' takes 0 to 0 arguments");
  ads::test::AdsWorld w;
  InputScript script;
  ASSERT_TRUE(succeeded(script.parse("consent decline\nclosead\n", "s.txt")));
  // Asked before the script is attached, so the answer comes from the parsed commands and not from
  // an ad having been closed.
  EXPECT_TRUE(scriptClosesAds(script));
  // The script is attached before there is a form or an ad, so both commands have to wait for
  // theirs to appear.
  script.attach(w.engine);
  w.sdk->gatherConsent([](const std::optional<ads::AdError>&) {});
  w.wait(1);
  EXPECT_EQ(w.sdk->consentChoice(), ads::ConsentChoice::doNotConsent);
  w.initialise();
  auto ad = w.loadOne<ads::InterstitialAd>(ads::testAdUnitId(ads::Format::interstitial));
  // Ends the test on a failed load, since show would otherwise be called through a null pointer.
  ASSERT_TRUE(ad);
  ad->show();
  // The two waits bracket the moment of closing: the ad is still up 4.9 seconds after show and
  // gone at 5.1, although closead was the next command long before.
  w.wait(4.9);
  EXPECT_TRUE(w.sdk->fullScreen());
  EXPECT_FALSE(script.finished());
  w.wait(0.2);
  EXPECT_FALSE(w.sdk->fullScreen());
  EXPECT_TRUE(script.finished());
}

// Headless and without the autopilot, a run whose consent allows ads still ends on time: the
// full-screen ads that would stop the game are closed once they can be. The interstitials start
// once the tutorial is done, so the folder is a player's who has done it.
TEST_F(AppTest, AHeadlessRunClosesItsFullScreenAdsAndEnds) {
  // The save is written before the game has run, so the test has to create the folder itself.
  std::filesystem::create_directories(dir);
  Savingtutdata done;
  done.isCompleted = true;
  ASSERT_TRUE(succeeded(records::saveFile(dir + "/tutorial.save", done)));
  // The region is overridden because the shipped asset sets eea. There is no script and no
  // autopilot here, so the run has to close its ads by itself.
  const RunResult r = shopfloor(common() + " --scene Gameplay --seconds 420 --seed 9 --ads region=other");
  EXPECT_EQ(r.code, 0) << r.out;
  std::ifstream in(dir + "/shopfloor.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Interstitial ad full screen content opened."), std::string::npos) << log;
  EXPECT_NE(log.find("Interstitial ad full screen content closed."), std::string::npos);
  // The full 420 seconds of game time show that no ad held the run up for good.
  EXPECT_NE(log.find("stopped after 420.0 game seconds"), std::string::npos);
}

}  // namespace
