// How the logic's cost grows with the crowd: the grown mall (every shop, shelf and counter open,
// all staff hired) with its designer data scaled to hold 50 to 800 customers at once (more
// standing places and queue places, bigger pools), let in until that many are in the mall and
// kept there, the autopilot playing. The figure is the median wall time of a headless frame
// (every hook, physics step, the crowd and the autopilot), then the growth exponent from 100 to
// 800 customers. Three runs of each, every run printed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/services/nav_agent.h"
#include "store/customer.h"
#include "store/customer_spawner.h"
#include "store/room_manager.h"
#include "tests/support/grown_mall.h"

using namespace sf;

namespace {

constexpr float kDt = 1.f / 60;

struct Figure {
  double medianMs = -1, meanMs = -1;
  int customers = 0;  // in the mall while timed, on average
  int agents = 0;     // in the crowd
  int standing = 0;   // of them out of the crowd's update, on average
  // What the customers were doing, on average: so that the figure is a mall at work.
  int going = 0, atShelf = 0, queueing = 0, leaving = 0, still = 0;
};

void take(Engine& e, Figure& sum) {
  e.forEachOfType<Customer>([&](Customer& c) {
    if (!c.object().activeInHierarchy()) return;
    ++sum.customers;
    if (c.doneBilling)
      ++sum.leaving;
    else if (c.doneShopping)
      ++sum.queueing;
    else if (c.waitingStart)
      ++sum.atShelf;
    else
      ++sum.going;
    if (NavAgent* a = c.set; a && a->speed() < 0.05f) ++sum.still;
  });
}

// One attempt per room by each room's own spawner (which keeps every rule of letting in).
void letIn(Engine& e, const std::vector<CustomerSpawner*>& spawners, int want) {
  for (CustomerSpawner* s : spawners)
    if (test::customersIn(e) < want) s->spwan();
}

Figure measure(const std::string& assets, const std::string& dir, const std::string& cache, int want) {
  LogCapture quiet;
  Figure f;
  {
    Engine e;
    e.random().setSeed(5);
    GameSetup setup{assets, dir};
    setup.cacheDir = cache;
    if (Status st = test::startGrownMall(e, setup); !st) {
      std::fprintf(stderr, "the grown mall did not start: %s\n", st.error().message().c_str());
      return f;
    }
    Autopilot pilot(e, MenuPilotOptions{.homeAfterMin = 0, .homeAfterMax = 0});
    pilot.attach();
    std::vector<CustomerSpawner*> spawners;
    for (RoomManager* r : e.scene()->findAll<RoomManager>())
      if (SceneObject* s = r->spawner)
        if (auto* sp = s->get<CustomerSpawner>()) spawners.push_back(sp);
    // In until the mall holds them, then a minute to settle into shopping, queueing and leaving.
    const double start = e.now();
    while (test::customersIn(e) < want && e.now() - start < 240) {
      letIn(e, spawners, want);
      e.frame(kDt);
    }
    for (int i = 0; i < 60 * 60; ++i) {
      letIn(e, spawners, want);
      e.frame(kDt);
    }
    const NavWorld* nav = e.service<NavWorld>();
    constexpr int kFrames = 30 * 60;
    std::vector<double> ms;
    Figure census;
    for (int i = 0; i < kFrames; ++i) {
      letIn(e, spawners, want);
      const auto t0 = std::chrono::steady_clock::now();
      e.frame(kDt);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      take(e, census);
      if (NavCrowd* c = nav ? nav->builtCrowd() : nullptr) census.standing += c->standingAgents();
    }
    double sum = 0;
    for (double m : ms) sum += m;
    std::sort(ms.begin(), ms.end());
    f.medianMs = ms[ms.size() / 2];
    f.meanMs = sum / double(ms.size());
    auto avg = [](int total) { return int(std::lround(double(total) / kFrames)); };
    f.customers = avg(census.customers);
    f.standing = avg(census.standing);
    f.going = avg(census.going);
    f.atShelf = avg(census.atShelf);
    f.queueing = avg(census.queueing);
    f.leaving = avg(census.leaving);
    f.still = avg(census.still);
    if (NavCrowd* c = nav ? nav->builtCrowd() : nullptr) f.agents = c->agentCount();
  }
  std::filesystem::remove_all(dir);
  return f;
}

// The targets: at most half of what a general-purpose engine costs on the same workload.
double targetMs(int customers) {
  switch (customers) {
    case 200: return 0.12;
    case 400: return 0.25;
    case 800: return 0.6;
    default: return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // `bench_scale 400` times one crowd alone (once), for profiling it; `bench_scale --write 400
  // DIR` writes the designer data scaled for 400 into DIR, to play it in the window (--assets DIR).
  std::vector<int> counts = {50, 100, 200, 400, 800};
  int runs = 3;
  if (argc == 4 && std::string(argv[1]) == "--write") {
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (*end || n < 1 || n > 5000) {
      std::fprintf(stderr, "bench_scale --write: customers must be 1..5000\n");
      return 2;
    }
    if (Status st = test::writeScaledAssets(SHOPFLOOR_ASSETS, argv[3], test::scaleFor(int(n))); !st) {
      std::fprintf(stderr, "%s\n", st.error().message().c_str());
      return 1;
    }
    return 0;
  }
  if (argc > 1) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (argc > 2 || *end || n < 1 || n > 5000) {
      std::fprintf(stderr, "usage: bench_scale [customers (1..5000)] | --write customers DIR\n");
      return 2;
    }
    counts = {int(n)};
    runs = 1;
  }
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string base = (tmp / ("sf-bench-scale-" + std::to_string(::getpid()))).string();
  const std::string cache = base + "-cache";
  std::map<int, std::vector<Figure>> figures;
  for (int n : counts) {
    const std::string assets = base + "-assets-" + std::to_string(n);
    if (Status st = test::writeScaledAssets(SHOPFLOOR_ASSETS, assets, test::scaleFor(n)); !st) {
      std::fprintf(stderr, "%s\n", st.error().message().c_str());
      return 1;
    }
  }
  for (int run = 0; run < runs; ++run)
    for (int n : counts) {
      const Figure f = measure(base + "-assets-" + std::to_string(n), base + "-data", cache, n);
      if (f.medianMs < 0) return 1;
      figures[n].push_back(f);
      std::printf("run %d, %4d customers: median %.4f ms, mean %.4f ms a frame; %d in (%d going in, %d at shelves, "
                  "%d queueing, %d leaving; %d still), %d agents, %d of them out of the crowd's update\n",
                  run + 1, n, f.medianMs, f.meanMs, f.customers, f.going, f.atShelf, f.queueing, f.leaving, f.still,
                  f.agents, f.standing);
      std::fflush(stdout);
    }
  for (int n : counts) std::filesystem::remove_all(base + "-assets-" + std::to_string(n));
  std::filesystem::remove_all(cache);

  std::map<int, double> median;
  for (auto& [n, fs] : figures) {
    std::vector<double> v;
    for (const Figure& f : fs) v.push_back(f.medianMs);
    std::sort(v.begin(), v.end());
    median[n] = v[v.size() / 2];
    std::string all;
    for (const Figure& f : fs) all += (all.empty() ? "" : ", ") + std::to_string(f.medianMs).substr(0, 6);
    const double t = targetMs(n);
    if (t > 0)
      std::printf("logic per frame, %d customers, autopilot on: %.4f ms, median of %zu (%s)   target <= %.2f ms   %s\n", n,
                  median[n], fs.size(), all.c_str(), t, median[n] <= t ? "OK" : "OVER");
    else
      std::printf("logic per frame, %d customers, autopilot on: %.4f ms, median of %zu (%s)\n", n, median[n], fs.size(),
                  all.c_str());
  }
  if (median.count(100) && median.count(800) && median[100] > 0) {
    const double exponent = std::log(median[800] / median[100]) / std::log(8.0);
    std::printf("growth exponent from 100 to 800 customers: %.2f   target <= 1.1   %s\n", exponent,
                exponent <= 1.1 ? "OK" : "OVER");
  }
  return 0;
}
