// Frames of the window on the default mall with every room open and the customers in, drawn
// by software OpenGL (llvmpipe) on one core at 1280 x 720 under a virtual display of its own:
// frames a second, and each frame's time split between the game's logic and the drawing.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/runner.h"
#include "autopilot/autopilot.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/window.h"
#include "state/game_manager.h"
#include "store/customer.h"
#include "store/room_manager.h"
#include "tests/render/virtual_display.h"

using namespace sf;

namespace {

using Wall = std::chrono::steady_clock;
double ms(Wall::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Processor time of the whole process (every thread), in milliseconds: unlike the wall clock it
// does not count the time other programs on the machine take.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}

// Every room open and every shelf and counter unlocked, as late in a game.
void openEverything(Engine& e) {
  if (GameManager* gm = GameManager::instance)
    for (size_t i = 0; i < gm->roomManagers.size(); ++i)
      if (!gm->roomManagers[i].isAvailable) gm->unlockRoom(int(i));
  e.frames(2);
  for (SceneObject* o : e.allObjects())
    if (RoomManager* room = o->get<RoomManager>(); room && o->activeInHierarchy())
      for (size_t i = 0; i < room->rooms.size(); ++i)
        for (size_t j = 0; j < room->rooms[i].stacks.size(); ++j)
          if (!room->rooms[i].stacks[j].isAvailable) room->StackUnlocked(int(i), int(j));
}

int customersIn(const Engine& e) {
  int n = 0;
  for (SceneObject* o : e.allObjects())
    if (o->get<Customer>() && o->activeInHierarchy()) ++n;
  return n;
}

int customersAll(const Engine& e) {
  int n = 0;
  for (SceneObject* o : e.allObjects())
    if (o->get<Customer>()) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int width = 1280, height = 720;
  const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 600;
  // Software GL on one core, whatever the machine offers.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LP_NUM_THREADS", "1", 1);
  VirtualX x;
  if (std::string why = x.start("1280x720x24"); !why.empty()) {
    std::fprintf(stderr, "bench_render: %s\n", why.c_str());
    return 1;
  }
  const std::string dir = (std::filesystem::temp_directory_path() / ("sf-bench-render-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::vector<double> logic, draw, total, cpu;
  int present = 0, pool = 0;
  double cpuPerFrame = 0;
  size_t shapes = 0;
  {
    LogCapture quiet;
    Engine e;
    e.random().setSeed(7);
    // Without ads: a full-screen ad would stand the game still and cover the mall being measured.
    if (!setUpGame(e, {SHOPFLOOR_ASSETS, dir, std::nullopt, "consentUpdateFails=true"}) || !e.loadScene("Gameplay")) {
      std::fprintf(stderr, "bench_render: the default mall did not load\n");
      return 1;
    }
    openEverything(e);
    Autopilot pilot(e);
    pilot.attach();
    // Two game minutes headless first, so the customers are in and the counters busy.
    e.runFor(120);
    Window window(e);
    WindowOptions wo;
    wo.width = width;
    wo.height = height;
    wo.resizable = false;
    wo.vsync = false;
    if (Status st = window.open(wo); !st) {
      std::fprintf(stderr, "bench_render: no window: %s\n", st.error().message().c_str());
      return 1;
    }
    for (int i = 0; i < 30; ++i) {  // warm up: shaders, buffers, glyphs
      window.pollEvents();
      e.frame(1.f / 60);
      window.draw();
    }
    const double cpu0 = cpuMs();
    for (int i = 0; i < frames; ++i) {
      window.pollEvents();
      const double c0 = cpuMs();
      const auto t0 = Wall::now();
      e.frame(1.f / 60);
      const auto t1 = Wall::now();
      window.draw();
      window.finish();
      const auto t2 = Wall::now();
      logic.push_back(ms(t1 - t0));
      draw.push_back(ms(t2 - t1));
      total.push_back(ms(t2 - t0));
      cpu.push_back(cpuMs() - c0);
    }
    cpuPerFrame = (cpuMs() - cpu0) / frames;
    present = customersIn(e);
    pool = customersAll(e);
    shapes = window.shapesDrawn();
  }
  std::filesystem::remove_all(dir);
  const double fps = 1000.0 / mean(total);
  std::printf("window frames of the default mall, %dx%d, software GL (llvmpipe) on one core, %d frames, "
              "%d of %d customers in, %zu shapes drawn\n",
              width, height, frames, present, pool, shapes);
  std::printf("  frames a second      %7.1f        target >= 60   %s\n", fps, fps >= 60 ? "OK" : "UNDER");
  std::printf("  frame time (mean)    %7.2f ms     target <= 16.7 ms\n", mean(total));
  const double p95 = percentile(total, 0.95), p99 = percentile(total, 0.99);
  std::printf("  frame time (95th %%)  %7.2f ms     target <= 14 ms     %s\n", p95, p95 <= 14 ? "OK" : "OVER");
  std::printf("  frame time (99th %%)  %7.2f ms     target <= 16.7 ms   %s\n", p99, p99 <= 16.7 ? "OK" : "OVER");
  std::printf("  frames over 16.7 ms  %7zu of %d\n",
              size_t(std::count_if(total.begin(), total.end(), [](double t) { return t > 16.7; })), frames);
  // What the process itself spent on each frame: unlike the wall clock, not what other programs
  // on the machine take; a slow frame of its own work shows here.
  std::printf("  processor time a frame (95th %%, 99th %%, most)  %.2f, %.2f, %.2f ms\n", percentile(cpu, 0.95),
              percentile(cpu, 0.99), percentile(cpu, 1.0));
  std::printf("    logic  (mean)      %7.2f ms     95th %%: %.2f ms\n", mean(logic), percentile(logic, 0.95));
  std::printf("    drawing (mean)     %7.2f ms     95th %%: %.2f ms\n", mean(draw), percentile(draw, 0.95));
  // The slowest frames, where their time went, for whoever hunts what makes them slow.
  if (std::getenv("SF_RENDER_SLOWEST")) {
    std::vector<size_t> order(total.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total[a] > total[b]; });
    for (size_t k = 0; k < std::min<size_t>(10, order.size()); ++k) {
      const size_t i = order[k];
      std::printf("    frame %4zu: %6.2f ms (logic %.2f, drawing %.2f, processor %.2f)\n", i, total[i], logic[i], draw[i], cpu[i]);
    }
  }
  std::printf("  processor time a frame %5.2f ms     (every thread; what other programs on the machine take is not in it)\n",
              cpuPerFrame);
  return 0;
}
