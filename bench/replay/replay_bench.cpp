// What recording a session costs a frame: the state check (fingerprint) taken every few
// frames, against the frame itself and a 60 fps window's frame budget.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/data/fingerprint.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

using namespace sf;

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-bench-replay-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  Log::setStderr(false);
  Engine engine;
  if (std::string e = setUpGame(engine, {SHOPFLOOR_ASSETS, dir}); !e.empty() || !engine.loadScene("Gameplay").empty()) {
    std::fprintf(stderr, "the mall does not load\n");
    return 1;
  }
  Autopilot pilot(engine);
  pilot.attach();
  engine.frames(60 * 120);  // two minutes in: customers on the floor, shelves stocked
  using clock = std::chrono::steady_clock;
  auto t0 = clock::now();
  constexpr int kFrames = 600;
  engine.frames(kFrames);
  const double frameUs = std::chrono::duration<double, std::micro>(clock::now() - t0).count() / kFrames;
  Fingerprinter fp;
  size_t groups = 0;
  constexpr int kTakes = 200;
  t0 = clock::now();
  for (int i = 0; i < kTakes; ++i) groups = fp.take(engine).size();
  const double takeUs = std::chrono::duration<double, std::micro>(clock::now() - t0).count() / kTakes;
  std::printf("fingerprint of the mall (%zu objects, %zu groups): %.0f us a take; a headless frame %.0f us\n",
              engine.allObjects().size(), groups, takeUs, frameUs);
  std::filesystem::remove_all(dir);
  return 0;
}
