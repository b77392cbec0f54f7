// The run the README starts: `shopfloor --headless --autopilot --minutes 10` on the default
// mall, 60 frames a second, the store's rules and the stall check on after every frame, save
// files written as the game writes them. The figure is game seconds per wall second. Then the
// grown mall: every shop, shelf and counter open, every worker and cashier hired, a frame of it
// at work and the autopilot playing in it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/runner.h"
#include "tests/support/grown_mall.h"
#include "autopilot/autopilot.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "store/room_manager.h"

using namespace sf;

namespace {

// Opens everything through the game's own operations.
bool openEverything(Engine& e, const std::string& dir) {
  e.random().setSeed(5);
  GameSetup setup{SHOPFLOOR_ASSETS, dir};
  setup.cacheDir = dir + "-cache";
  return bool(test::startGrownMall(e, setup));
}

double fullMallFrameMs(const std::string& dir, int& customers) {
  LogCapture quiet;
  Engine e;
  if (!openEverything(e, dir)) return -1;
  e.runFor(300);  // the shops fill with customers and the workers settle into their rounds
  std::vector<double> ms;
  for (int i = 0; i < 3600; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    e.frame(1.f / 60);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  customers = 0;
  for (RoomManager* r : e.scene()->findAll<RoomManager>()) customers += r->customerNo;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The autopilot at work in the grown mall: game seconds per wall second over an hour of play.
double grownMallRatio(const std::string& dir, double minutes) {
  LogCapture quiet;
  Engine e;
  if (!openEverything(e, dir)) return -1;
  Autopilot pilot(e, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0});  // the grown mall, not the menus
  pilot.attach();
  const double start = e.now();
  const auto t0 = std::chrono::steady_clock::now();
  while (e.now() - start < minutes * 60) e.frame(1.f / 60);
  return (e.now() - start) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Files the save thread replaces in the first five game minutes of the grown mall's autopilot
// run, and the file writes the game hands it meanwhile (one replace each, merging none).
std::pair<std::uint64_t, std::uint64_t> grownMallReplaces(const std::string& dir) {
  LogCapture quiet;
  Engine e;
  if (!openEverything(e, dir)) return {0, 0};
  Autopilot pilot(e, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0});
  pilot.attach();
  save::finishWrites();
  const std::uint64_t replaced = save::filesReplaced(), handed = save::filesHandedOver();
  const double start = e.now();
  while (e.now() - start < 300) e.frame(1.f / 60);
  save::finishWrites();
  return {save::filesReplaced() - replaced, save::filesHandedOver() - handed};
}

// The README's run, timed `runs` times after one first launch; false when a run fails.
bool readmeRuns(const std::string& dir, const std::string& cache, int runs) {
  std::vector<double> ratios;
  double firstLaunch = 0;
  int served = 0;
  for (int i = 0; i < runs + 1; ++i) {
    std::filesystem::remove_all(dir);  // each run starts as a first launch of its save files
    RunOptions o;
    o.cacheDir = cache;
    o.headless = true;
    o.autopilot = true;
    o.seconds = 10 * 60.0;
    o.dataDir = dir;
    o.assetsDir = SHOPFLOOR_ASSETS;
    RunReport r;
    // The run's progress lines are not the benchmark's.
    std::fflush(stdout);
    const int out = ::dup(1), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    const int code = runGame(o, &r);
    std::fflush(stdout);
    ::dup2(out, 1);
    ::close(out);
    ::close(null);
    if (code != 0 || r.wallSeconds <= 0) {
      std::fprintf(stderr, "the run ended with exit code %d%s%s\n", code, r.broken.empty() ? "" : ": ",
                   r.broken.empty() ? "" : r.broken.front().c_str());
      std::filesystem::remove_all(dir);
      return false;
    }
    const double ratio = r.gameSeconds / r.wallSeconds;
    if (i == 0)
      firstLaunch = ratio;
    else
      ratios.push_back(ratio);
    served = r.served;
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[runs / 2];
  std::printf("autopilot run as the README starts it (10 game minutes, rules checked, saves on): %.0fx real time, "
              "median of %d (%.0f..%.0f; %d customers served)   target >= 1000x   %s\n",
              median, runs, ratios.front(), ratios.back(), served, median >= 1000 ? "OK" : "UNDER");
  std::printf("  the same run with the navigation mesh built first (the very first launch): %.0fx real time\n", firstLaunch);
  std::filesystem::remove_all(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // `bench_mall grown` times the grown mall's autopilot run alone, for profiling it.
  // `bench_mall grown 1` runs it once (under a profiler); `bench_mall grown 1 2` plays two game
  // minutes of it, short enough for an instruction count.
  const bool grownOnly = argc > 1 && std::string(argv[1]) == "grown";
  const int grownRuns = grownOnly && argc > 2 ? std::atoi(argv[2]) : 3;
  const int minutes = grownOnly && argc > 3 ? std::atoi(argv[3]) : 60;
  if ((argc > 1 && !grownOnly) || argc > 4 || grownRuns < 1 || grownRuns > 99 || minutes < 1 || minutes > 600) {
    std::fprintf(stderr, "usage: bench_mall [grown [runs (1..99) [game minutes (1..600)]]]\n");
    return 2;
  }
  constexpr int kRuns = 5;
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-bench-mall-" + std::to_string(::getpid()))).string();
  // The first run builds the navigation mesh and keeps it, as a player's first launch does; the
  // others read it back, as every later launch does.
  const std::string cache = dir + "-cache";
  std::filesystem::remove_all(cache);
  if (!grownOnly) {
    if (!readmeRuns(dir, cache, kRuns)) return 1;
    int customers = 0;
    const double frame = fullMallFrameMs(dir, customers);
    std::filesystem::remove_all(dir);
    std::printf("a frame of the whole mall at work (every shop open, all staff hired, %d customers in): median %.3f ms   target <= 1 ms   %s\n",
                customers, frame, frame >= 0 && frame <= 1.0 ? "OK" : "OVER");
  }
  if (!grownOnly) {
    constexpr int kReplaceRuns = 3;
    std::vector<std::uint64_t> replaced, handed;
    for (int i = 0; i < kReplaceRuns; ++i) {
      const auto [r, h] = grownMallReplaces(dir);
      replaced.push_back(r);
      handed.push_back(h);
      std::filesystem::remove_all(dir);
    }
    std::string all;
    for (int i = 0; i < kReplaceRuns; ++i) all += fmt::format("{}{} of {}", i ? ", " : "", replaced[size_t(i)], handed[size_t(i)]);
    std::sort(replaced.begin(), replaced.end());
    std::sort(handed.begin(), handed.end());
    const std::uint64_t r = replaced[kReplaceRuns / 2], h = handed[kReplaceRuns / 2];
    std::printf("files replaced in the grown mall's first five game minutes: %llu for %llu written (median; runs: %s)   "
                "target <= a third, %llu   %s\n",
                static_cast<unsigned long long>(r), static_cast<unsigned long long>(h), all.c_str(),
                static_cast<unsigned long long>(h / 3), r <= h / 3 ? "OK" : "OVER");
  }
  std::vector<double> grown;
  for (int i = 0; i < grownRuns; ++i) {
    grown.push_back(grownMallRatio(dir, minutes));
    std::filesystem::remove_all(dir);
  }
  std::filesystem::remove_all(cache);
  std::string runs;
  for (double g : grown) runs += fmt::format("{}{:.0f}", runs.empty() ? "" : ", ", g);
  std::sort(grown.begin(), grown.end());
  const double median = grown[grownRuns / 2];
  std::printf("autopilot run of the grown mall (%d game minutes, everything open and hired): %.0fx real time, "
              "median of %d (runs: %s)   target >= 1000x   %s\n",
              minutes, median, grownRuns, runs.c_str(), median >= 1000 ? "OK" : "UNDER");
  return 0;
}
