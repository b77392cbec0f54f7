// The headless autopilot run of the default mall at 60 frames a second, with save files written
// as the game writes them: how many game seconds pass per wall second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "state/stats.h"

using namespace sf;

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-bench-mall-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  double ratio = 0;
  int served = 0;
  {
    LogCapture quiet;
    Engine e;
    e.random().setSeed(5);
    if (!setUpGame(e, {SHOPFLOOR_ASSETS, dir}).empty() || !e.loadScene("Gameplay").empty()) {
      std::fprintf(stderr, "the default mall did not load\n");
      return 1;
    }
    Autopilot pilot(e);
    pilot.attach();
    const double gameSeconds = 600;
    const auto t0 = std::chrono::steady_clock::now();
    while (e.now() < gameSeconds) e.frame(1.f / 60);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ratio = e.now() / wall;
    served = storeStats(e).served;
  }
  std::filesystem::remove_all(dir);
  std::printf("autopilot run of the default mall, 60 fps, saves on: %.0fx real time (%d customers served in 10 game minutes)   target >= 100x   %s\n",
              ratio, served, ratio >= 100 ? "OK" : "UNDER");
  return 0;
}
