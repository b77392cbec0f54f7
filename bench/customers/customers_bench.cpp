// One frame of a busy room: 100 active customers with their agents, 6 full shelves with 17
// places each, 2 counters, all from the shipped templates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "platform/nav/nav_world.h"
#include "platform/services/data_folder.h"
#include "platform/services/headless.h"
#include "tests/support/store_scene.h"

using namespace sf;
using namespace sf::test;

namespace {

// The room as the game has it, optionally with its floor made into a navigation mesh so the
// agents walk through the crowd.
void roomFrame(benchmark::State& state, bool navMesh) {
  const std::string dir = (std::filesystem::temp_directory_path() / "sf-bench-customers").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto engine = std::make_unique<Engine>();
    engine->random().setSeed(3);
    installHeadlessServices(*engine, std::make_shared<DataFolder>(dir));
    if (navMesh) installNavigation(*engine);
    std::vector<ShelfPlan> shelves(3, ShelfPlan{true, 8, 17});
    std::vector<CustomerPlan> pool;
    for (int i = 0; i < 100; ++i) pool.push_back({i % 2 ? StackTpye::pizza : StackTpye::toys, 200, 1.f});
    // The pool lines up along z up to 100 m.
    json floor = json::array();
    if (navMesh)
      floor.push_back(json::parse(R"({"id": "floor", "components": [
          {"type": "NavFloor", "fields": {"center": [0, 0, 45], "size": [50, 0, 120]}}]})"));
    ShopFloor f(*engine, {{StackTpye::toys, shelves, true}, {StackTpye::pizza, shelves, true}}, pool, false,
                json::object(), floor);
    for (auto* c : f.customers) {
      f.activate(c);
      c->set->maxSpeed = 1.f;  // still walking, turning and waiting while measured
    }
    engine->runFor(2);
    for (auto _ : state) engine->frame(1.f / 60.f);
    if (const NavWorld* w = engine->service<NavWorld>(); navMesh && w)
      state.counters["crowd_agents"] = w->crowd() ? w->crowd()->agentCount() : 0;
  }
  std::filesystem::remove_all(dir);
}

void BM_RoomFrame100Customers(benchmark::State& state) { roomFrame(state, false); }
void BM_RoomFrame100CustomersOnNavMesh(benchmark::State& state) { roomFrame(state, true); }
BENCHMARK(BM_RoomFrame100CustomersOnNavMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomFrame100Customers)->Unit(benchmark::kMillisecond);

class TargetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double ms = r.GetAdjustedRealTime();  // in the benchmark's unit (ms)
      std::printf("%-40s %.4f ms per frame (target: at most 1 ms) %s\n", r.benchmark_name().c_str(), ms,
                  ms <= 1.0 ? "OK" : "OVER");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
