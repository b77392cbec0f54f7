// What recording a session costs: the state check (taken every few frames) against a 60 fps
// window's frame, the whole recording's cost per frame of an autopilot run, the file's size per
// game minute, and how fast a recording replays headless.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/recording.h"
#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/data/fingerprint.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "tests/support/grown_mall.h"

using namespace sf;
namespace fs = std::filesystem;

namespace {

constexpr double kFrameUs = 1e6 / 60;  // a 60 fps window's frame

// Runs the game quietly (its progress lines and log are not the benchmark's).
int quietly(const RunOptions& o, RunReport& r) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = ::dup(1), err = ::dup(2), null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  const int code = runGame(o, &r);
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  ::close(null);
  return code;
}

struct Check {
  double us = 0;
  size_t groups = 0, objects = 0;
};

// The state check of the grown mall (every shop open, all staff hired) five minutes into play,
// the shops full of customers, `takes` times over; false when the mall does not load.
bool timeChecks(const std::string& dir, int takes, Check& out) {
  Log::setStderr(false);
  Engine engine;
  engine.random().setSeed(5);
  if (!test::startGrownMall(engine, {SHOPFLOOR_ASSETS, dir})) return false;
  Autopilot pilot(engine, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0});
  pilot.attach();
  engine.runFor(300);
  Fingerprinter fp;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < takes; ++i) out.groups = fp.take(engine).size();
  out.us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / takes;
  out.objects = engine.allObjects().size();
  Log::setStderr(true);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = (fs::temp_directory_path() / ("sf-bench-replay-" + std::to_string(::getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);

  // `bench_replay check` times the state check alone, for profiling it.
  const bool checkOnly = argc > 1 && std::string(argv[1]) == "check";
  if (argc > 1 && !checkOnly) {
    std::fprintf(stderr, "usage: bench_replay [check]\n");
    return 2;
  }
  Check check;
  if (!timeChecks(dir + "/check", checkOnly ? 3000 : 300, check)) {
    std::fprintf(stderr, "the mall does not load\n");
    return 1;
  }
  const double takeUs = check.us;
  const size_t groups = check.groups, objects = check.objects;
  if (checkOnly) {
    std::printf("state check of the grown mall (%zu objects, %zu groups): %.0f us a check\n", objects, groups, takeUs);
    fs::remove_all(dir);
    return 0;
  }

  // A five-minute autopilot run, plain and recorded, then the recording replayed.
  RunOptions o;
  o.headless = true;
  o.autopilot = true;
  o.seconds = 300;
  o.seed = 4;
  o.assetsDir = SHOPFLOOR_ASSETS;
  RunReport plain, recorded, replayed;
  o.dataDir = dir + "/plain";
  const int a = quietly(o, plain);
  o.dataDir = dir + "/recorded";
  o.record = dir + "/run.rec";
  const int b = quietly(o, recorded);
  RunOptions r;
  r.headless = true;
  r.replay = o.record;
  r.dataDir = dir + "/replayed";
  const int c = quietly(r, replayed);
  if (a != 0 || b != 0 || c != 0) {
    std::fprintf(stderr, "a run failed: exit codes %d, %d, %d\n", a, b, c);
    return 1;
  }
  const Result<replay::Recording> read = replay::readRecording(o.record);
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().message().c_str());
    return 1;
  }
  const replay::Recording& rec = *read;
  const double frames = double(rec.frames);
  const double perFrameUs = (recorded.wallSeconds - plain.wallSeconds) * 1e6 / frames;
  const double mbPerMinute = double(fs::file_size(o.record)) / 1e6 / (recorded.gameSeconds / 60);
  const double replaySpeed = replayed.gameSeconds / replayed.wallSeconds;
  fs::remove_all(dir);

  const double amortised = takeUs / replay::kCheckEvery;
  constexpr double kCheckUs = 1500;
  std::printf("state check of the grown mall (%zu objects, %zu groups): %.0f us a check   target <= %.0f us   %s\n",
              objects, groups, takeUs, kCheckUs, takeUs <= kCheckUs ? "OK" : "OVER");
  std::printf("  every %d frames: %.0f us a frame   target <= %.0f us (1%% of a 60 fps frame)   %s\n",
              replay::kCheckEvery, amortised, kFrameUs / 100, amortised <= kFrameUs / 100 ? "OK" : "OVER");
  std::printf(
      "recording an autopilot run (5 game minutes, %.0f frames): %.0f us a frame more than the plain run   "
      "target <= %.0f us (1%% of a 60 fps frame)   %s\n",
      frames, perFrameUs, kFrameUs / 100, perFrameUs <= kFrameUs / 100 ? "OK" : "OVER");
  std::printf("recording's size: %.2f MB a game minute of autopilot play   target <= 1 MB   %s\n", mbPerMinute,
              mbPerMinute <= 1 ? "OK" : "OVER");
  std::printf("headless replay: %.0fx real time   target >= 60x   %s\n", replaySpeed,
              replaySpeed >= 60 ? "OK" : "UNDER");
  return 0;
}
