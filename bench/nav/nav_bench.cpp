// Navigation figures for a mall room: mesh build time and crowd update cost.

#include "platform/nav/nav_crowd.h"
#include "platform/nav/nav_mesh.h"

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A fixed step rather than measured time, so a frame simulates the same amount of walking on a
// fast or slow machine.
constexpr float kDt = 1.0f / 60.0f;

// 40 x 30 m floor with 25 shelves in five rows and five counters along one wall.
sf::NavGeometry mallRoom() {
  sf::NavGeometry g;
  const int cells = 10;
  // Vertices go row by row, 11 to a row, so the one at column i of row j has index j * 11 + i; the
  // triangles below rely on that order.
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i)
      g.vertices.emplace_back(-20.0f + 40.0f * static_cast<float>(i) / cells, 0.0f,
                              -15.0f + 30.0f * static_cast<float>(j) / cells);
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // For i = 2, j = 1 the corners are a = 13, b = 14, d = 24, c = 25. Both triangles are wound
      // so that their normals point up (+y); swapping two indices would turn one face down.
      const auto a = static_cast<std::uint32_t>(j * (cells + 1) + i);
      const auto b = a + 1, d = a + static_cast<std::uint32_t>(cells + 1), c = d + 1;
      g.indices.insert(g.indices.end(), {a, d, c, a, c, b});
    }
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 5; ++col)
      g.obstacles.push_back({{-14.0f + 7.0f * col, 1.0f, -10.0f + 5.0f * row}, {1.5f, 1.0f, 0.5f}, 0.1f * row});
  for (int i = 0; i < 5; ++i)
    g.obstacles.push_back({{-16.0f + 8.0f * i, 0.6f, 13.0f}, {1.0f, 0.6f, 0.5f}, 0.7f});
  return g;
}

void BM_BuildMallMesh(benchmark::State& state) {
  // Made once outside the loop, so only the mesh build is timed.
  const sf::NavGeometry g = mallRoom();
  for (auto _ : state) {
    auto built = sf::NavMesh::build(g, {});
    if (!built) state.SkipWithError(built.error().message().c_str());
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_BuildMallMesh)->Unit(benchmark::kMillisecond);

// 200 shoppers, each following a target that circles slowly round its own centre.
void BM_Crowd200MovingTargets(benchmark::State& state) {
  const auto built = sf::NavMesh::build(mallRoom(), {});
  // A failed mesh build is passed on as the crowd's error, so the one check below covers both
  // steps.
  auto made = built ? sf::NavCrowd::create(*built) : sf::Result<sf::NavCrowd>(built.error());
  if (!made) {
    state.SkipWithError(made.error().message().c_str());
    return;
  }
  sf::NavCrowd& crowd = *made;
  // The fixed seed gives the same starts, centres and phases each time the library calls this
  // function.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(-19.0f, 19.0f), z(-14.0f, 14.0f), phase(0.0f, 6.283f);
  struct Walker {
    sf::NavAgentId id;
    glm::vec3 centre;
    float phase;
  };
  std::vector<Walker> walkers;
  // Counts agents accepted, not tries: a draw with no nearby mesh point or a refused agent is
  // simply drawn again.
  while (walkers.size() < 200) {
    const auto at = crowd.nearestPoint({x(rng), 0.0f, z(rng)});
    const auto centre = crowd.nearestPoint({x(rng), 0.0f, z(rng)});
    if (!at || !centre) continue;
    if (const auto id = crowd.addAgent(*at, {})) walkers.push_back({*id, *centre, phase(rng)});
  }
  float t = 0.0f;
  auto frame = [&] {
    for (const Walker& w : walkers) {
      const float a = w.phase + 0.3f * t;  // about 1 m/s on a 3 m circle
      // The target is not snapped to the mesh, so it can leave the floor: a centre at x = 18 sends
      // it to x = 21, past the edge at 20.
      crowd.followTarget(w.id, w.centre + 3.0f * glm::vec3(std::cos(a), 0.0f, std::sin(a)));
    }
    crowd.update(kDt);
    t += kDt;
  };
  for (int i = 0; i < 120; ++i) frame();  // past the first burst of path searches
  for (auto _ : state) frame();
  // Shows the crowd was really walking while it was timed.
  float speed = 0.0f;
  // A single reading after the last timed frame, not an average over the run.
  for (const Walker& w : walkers) speed += crowd.speed(w.id);
  state.counters["mean_speed_mps"] = speed / static_cast<float>(walkers.size());
}
BENCHMARK(BM_Crowd200MovingTargets)->Unit(benchmark::kMillisecond);

// Prints each figure beside its target after the usual table.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) figures_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The keys must match the benchmark function names, or the figure is silently left out.
    const std::map<std::string, std::pair<const char*, double>> targets = {
        {"BM_BuildMallMesh", {"nav mesh build, 40x30 m, 30 obstacles", 100.0}},
        {"BM_Crowd200MovingTargets", {"crowd update, 200 agents, moving targets, per frame", 0.5}},
    };
    std::printf("\n");
    for (const auto& [name, target] : targets) {
      const auto it = figures_.find(name);
      // A benchmark that was filtered out or ended in an error has no figure to compare.
      if (it == figures_.end()) continue;
      std::printf("%-55s %8.3f ms  (target <= %.1f ms)  %s\n", target.first, it->second, target.second,
                  it->second <= target.second ? "ok" : "MISSED");
    }
  }

 private:
  std::map<std::string, double> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A mistyped flag stops the program here, before any time is spent measuring.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
