// The run the README starts: `shopfloor --headless --autopilot --minutes 10` on the default
// mall, 60 frames a second, the store's rules and the stall check on after every frame, save
// files written as the game writes them. The figure is game seconds per wall second.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/runner.h"

using namespace sf;

int main() {
  constexpr int kRuns = 5;
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-bench-mall-" + std::to_string(::getpid()))).string();
  std::vector<double> ratios;
  int served = 0;
  for (int i = 0; i < kRuns; ++i) {
    std::filesystem::remove_all(dir);  // each run starts as a first launch
    RunOptions o;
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
      return 1;
    }
    ratios.push_back(r.gameSeconds / r.wallSeconds);
    served = r.served;
  }
  std::filesystem::remove_all(dir);
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[kRuns / 2];
  std::printf("autopilot run as the README starts it (10 game minutes, rules checked, saves on): %.0fx real time, "
              "median of %d (%.0f..%.0f; %d customers served)   target >= 1000x   %s\n",
              median, kRuns, ratios.front(), ratios.back(), served, median >= 1000 ? "OK" : "UNDER");
  return 0;
}
