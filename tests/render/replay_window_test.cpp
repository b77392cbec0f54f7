// A window session recorded as a person plays it (keys, a mouse drag that steers, a finger's
// drag, the window losing the focus and getting it back), replayed headless and in a window:
// both end in the state the session ended in. Runs under the test program's virtual display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/folder_state.h"
#include "app/recording.h"
#include "app/runner.h"
#include "platform/data/dump.h"
#include "platform/engine/engine.h"
#include "platform/render/window.h"
#include "platform/services/clock.h"
#include "tests/support/run_game.h"
#include "tests/support/status.h"
#include "tests/support/fixture.h"

using namespace sf;
namespace fs = std::filesystem;

namespace {

using test::readFile;

// SDL_PushEvent copies the event into SDL's queue and returns 1 only when it was queued; 0 means
// an event filter dropped it. A failed ASSERT returns from this helper alone, so the test is
// marked as failed but its body runs on.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Nothing reacts yet: the event waits in SDL's queue until the next frames() call polls the
// window.
void key(SDL_Keycode k, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = k;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
  push(e);
}

// Motion and button events fill different members of the SDL_Event union, so the type decides
// which one gets the position.
void mouse(Uint32 type, Vec2 at) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = int(at.x), e.motion.y = int(at.y);
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x), e.button.y = int(at.y);
  }
  push(e);
}

// SDL gives touch positions as fractions of the window, 0 to 1, where the mouse uses pixels. The
// same finger id in down, motion and up makes them one touch.
void finger(Uint32 type, Vec2 fraction) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = 5;
  e.tfinger.x = fraction.x, e.tfinger.y = fraction.y;
  push(e);
}

void focus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
}

TEST(WindowReplay, AWindowSessionReplaysHeadlessAndInAWindowToItsState) {
  // The process id keeps test programs running at the same time out of each other's folders.
  const std::string dir = (fs::temp_directory_path() / ("sf-window-replay-" + std::to_string(::getpid()))).string();
  sf::test::removeFolder(dir);
  fs::create_directories(dir);
  const std::string data = dir + "/data", rec = dir + "/window.rec";

  replay::Header h;
  h.game = gameVersion();
  h.assetsPath = SHOPFLOOR_ASSETS;
  // Both folders are read before the game is set up, so the header describes them as the session
  // found them. The data folder doesn't exist yet, and reading it must still succeed.
  const Result<FolderState> assets = readFolder(SHOPFLOOR_ASSETS, false);
  const Result<FolderState> folder = readFolder(data, true);
  ASSERT_TRUE(succeeded(assets));
  ASSERT_TRUE(succeeded(folder));
  h.assets = *assets;
  h.dataFolder = *folder;
  h.seed = 3;
  h.instant = toInstant({2027, 1, 5, 9, 0, 0});
  h.clock = localTimeAt(h.instant).text();
  h.ads = "region=eea";
  h.scene = "Gameplay";
  h.window = true;

  std::string recorded;
  {
    Engine engine;
    // Seed, ads and instant come from the header itself, so what the recording states and what the
    // engine runs with can't drift apart.
    engine.random().setSeed(h.seed);
    ASSERT_TRUE(succeeded(setUpGame(engine, {SHOPFLOOR_ASSETS, data, std::nullopt, h.ads, h.instant})));
    auto recorder = std::make_shared<replay::SessionRecorder>(engine);
    ASSERT_TRUE(succeeded(recorder->open(rec, h)));
    engine.setService<InputRecorder>(recorder);
    Window window(engine);
    ASSERT_TRUE(succeeded(window.open({960, 540, false, false, "recorded"})));
    ASSERT_TRUE(succeeded(engine.loadScene("Gameplay")));
    recorder->sceneLoaded();
    int frame = 0;
    // Frames as long as a window's are: never quite the same.
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i, ++frame) {
        window.pollEvents();
        // The counter carries on across calls, so the lengths cycle through seven values, from
        // about 16.7 ms at frame 0 to about 24.5 ms at frame 6.
        const float dt = 1.f / 60.f + float(frame % 7) * 0.0013f;
        recorder->beginFrame(dt);
        engine.frame(dt);
        recorder->endFrame();
        window.draw();
      }
    };
    frames(5);
    key(SDLK_w, true);
    frames(20);
    key(SDLK_w, false);
    key(SDLK_d, true);
    frames(10);
    key(SDLK_d, false);
    // A drag on the floor steers; it goes through the widgets' dispatcher on its way.
    const Vec2 floor{600.f, 400.f};
    mouse(SDL_MOUSEMOTION, floor);
    mouse(SDL_MOUSEBUTTONDOWN, floor);
    frames(2);
    for (int i = 1; i <= 6; ++i) {
      // Offsets count from the starting point, not from the last move: the first goes to (588,
      // 409), the sixth to (528, 454), which is where the button is then released.
      mouse(SDL_MOUSEMOTION, floor + Vec2(-12.f * float(i), 9.f * float(i)));
      frames(3);
    }
    mouse(SDL_MOUSEBUTTONUP, floor + Vec2(-72.f, 54.f));
    frames(5);
    // The focus lost while a key is held lets go of it.
    key(SDLK_a, true);
    // These frames let the press reach the game before the focus goes; the key's own release comes
    // only after the focus is back.
    frames(3);
    focus(false);
    frames(4);
    focus(true);
    key(SDLK_a, false);
    frames(4);
    // A finger's drag, the other way.
    finger(SDL_FINGERDOWN, {0.5f, 0.7f});
    frames(2);
    for (int i = 1; i <= 5; ++i) {
      // The fifth step reaches (0.6, 0.625), the point where the finger lifts: right and up, where
      // the mouse went left and down.
      finger(SDL_FINGERMOTION, {0.5f + 0.02f * float(i), 0.7f - 0.015f * float(i)});
      frames(3);
    }
    finger(SDL_FINGERUP, {0.6f, 0.625f});
    frames(10);
    engine.quit();
    ASSERT_TRUE(succeeded(recorder->finish()));
    // The indent and the closing newline matter, as this text is compared byte for byte with the
    // file that --dump-state writes.
    recorded = dumpState(engine).dump(2) + "\n";
  }

  const std::string text = readFile(rec);
  // A recording that missed some of the input could still replay to a matching state, so each kind
  // of input is looked for in the file first.
  for (const char* what : {"\"key\",\"down\",\"w\"", "\"stick\"", "\"widget\",1,\"down\"", "\"widget\",1,\"move\"",
                           "\"releaseAll\"", "\"app\",\"background\"", "\"app\",\"foreground\"", "\"screen\""})
    EXPECT_NE(text.find(what), std::string::npos) << what;

  struct Case {
    const char* how;
    const char* option;
  } cases[] = {{"headless", "--headless"}, {"in a window", ""}};
  for (const Case& c : cases) {
    const std::string out = dir + "/replayed.json";
    // Without this, the second case could pass on the file left by the first.
    fs::remove(out);
    const test::RunResult r =
        test::runGame(SHOPFLOOR_BIN, std::string(c.option) + " --replay " + rec + " --dump-state " + out);
    EXPECT_EQ(r.code, 0) << c.how << ": " << r.out;
    EXPECT_NE(r.out.find("the state matched the recording at every one of its"), std::string::npos) << c.how << r.out;
    EXPECT_EQ(r.out.find("no window"), std::string::npos) << c.how << r.out;
    // Comparing inside EXPECT_TRUE keeps two whole dumps out of the failure message.
    EXPECT_TRUE(readFile(out) == recorded) << c.how << ": the replay ends in another state";
  }
  sf::test::removeFolder(dir);
}

// A headless session that closed an ad, replayed in a window: the window's own screen, of
// another size, does not move where the recorded press lands.
TEST(WindowReplay, AHeadlessSessionReplaysInAWindow) {
  const std::string dir = (fs::temp_directory_path() / ("sf-window-replay2-" + std::to_string(::getpid()))).string();
  sf::test::removeFolder(dir);
  fs::create_directories(dir);
  {
    std::ofstream script(dir + "/ad.txt");
    // The waits add up to 2.3, which fits within the 3 given to --seconds.
    script << "consent accept\nwait 1.5\nbackground\nwait 0.3\nforeground\nclosead\nwait 0.5\n";
  }
  const std::string fast = "region=eea,closeDelay=0.5,latency=0.3,initLatency=0.2,consentLatency=0.1,formLatency=0.1";
  const test::RunResult rec = test::runGame(
      SHOPFLOOR_BIN, "--headless --seconds 3 --seed 7 --ads " + fast + " --data-dir " + dir + "/data --script " + dir +
                         "/ad.txt --record " + dir + "/ad.rec --dump-state " + dir + "/recorded.json");
  ASSERT_EQ(rec.code, 0) << rec.out;
  // Without a recorded press the replay would show nothing about where it lands, so the test stops
  // here.
  ASSERT_NE(readFile(dir + "/ad.rec").find("\"ad\",\"press\""), std::string::npos) << "the ad was closed";
  // Seed, ads and script aren't passed again: the replay has only the recording to take them from.
  const test::RunResult r =
      test::runGame(SHOPFLOOR_BIN, "--replay " + dir + "/ad.rec --dump-state " + dir + "/replayed.json");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("no window"), std::string::npos) << r.out;
  EXPECT_TRUE(readFile(dir + "/recorded.json") == readFile(dir + "/replayed.json")) << r.out;
  sf::test::removeFolder(dir);
}

// A window session recorded by the game itself, in landscape and upright, replays headless: the
// recording carries the window's size from before the scene loads, so the replay lays the
// edge-held widgets out for that screen from the first check on. A recording without the size
// (as older ones are) still reads, and replays as it always did, for the reference screen.
TEST(WindowReplay, ASessionRecordedInAWindowOfEitherShapeReplaysHeadless) {
  const std::string dir = (fs::temp_directory_path() / ("sf-window-shape-" + std::to_string(::getpid()))).string();
  sf::test::removeFolder(dir);
  fs::create_directories(dir);
  for (const char* size : {"960x540", "540x960"}) {
    const std::string rec = dir + "/" + size + ".rec";
    const test::RunResult recorded =
        test::runGame(SHOPFLOOR_BIN, std::string("--window ") + size + " --scene Gameplay --seconds 1 --seed 5 --data-dir " +
                                         dir + "/data-" + size + " --record " + rec);
    ASSERT_EQ(recorded.code, 0) << size << ": " << recorded.out;
    ASSERT_EQ(recorded.out.find("no window"), std::string::npos) << size << recorded.out;
    const std::string text = readFile(rec);
    const size_t x = std::string(size).find('x');
    const std::string told = "[0,\"window\"," + std::string(size).substr(0, x) + "," + std::string(size).substr(x + 1) + "]";
    EXPECT_NE(text.find(told), std::string::npos) << size << ": the window's size is not in the recording";

    const test::RunResult r = test::runGame(SHOPFLOOR_BIN, "--replay " + rec + " --headless");
    EXPECT_EQ(r.code, 0) << size << ": " << r.out;
    EXPECT_NE(r.out.find("the state matched the recording at every one of its"), std::string::npos) << size << r.out;

    // The same session without the size: the edge-held widgets stand for the reference screen.
    std::string old = text;
    old.erase(old.find(told), told.size() + 1);
    const std::string oldRec = dir + "/" + size + "-old.rec";
    test::writeFile(oldRec, old);
    const test::RunResult o = test::runGame(SHOPFLOOR_BIN, "--replay " + oldRec + " --headless");
    if (std::string(size) == "540x960") {
      EXPECT_EQ(o.code, 0) << "the reference shape: " << o.out;
    } else {
      EXPECT_EQ(o.code, 4) << o.out;
      EXPECT_NE(o.out.find("the state differs from the recording as the scene loaded (frame 0): position of "
                           "'bagButton'"),
                std::string::npos)
          << o.out;
    }
  }
  sf::test::removeFolder(dir);
}

}  // namespace
