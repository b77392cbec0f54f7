#include <benchmark/benchmark.h>

#include <filesystem>

#include "carriers/register.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/nav/register.h"
#include "platform/services/data_folder.h"
#include "platform/services/headless.h"
#include "platform/services/register.h"
#include "platform/ui/register.h"
#include "state/register.h"
#include "store/register.h"

namespace sf {
namespace {

const Registry& reg() {
  static Registry* r = [] {
    auto* x = new Registry();
    registerServiceTypes(*x);
    registerUiTypes(*x);
    registerStateTypes(*x);
    registerNavTypes(*x);
    registerStoreTypes(*x);
    registerCarrierTypes(*x);
    return x;
  }();
  return *r;
}

std::unique_ptr<Engine> floorScene(const std::string& folder) {
  auto e = std::make_unique<Engine>();
  installHeadlessServices(*e, std::make_shared<DataFolder>(folder));
  installNavigation(*e);
  registerSceneFiles(*e, SF_FLOOR_FIXTURES, reg());
  if (!e->loadScene("Floor").empty()) return nullptr;
  return e;
}

std::string tempFolder() {
  auto p = std::filesystem::temp_directory_path() / "sf-bench-store";
  std::filesystem::create_directories(p);
  return p.string();
}

// Building the navigation mesh of the largest fixture scene. Target: at most 100 ms.
void BM_FloorNavBuild(benchmark::State& state) {
  LogCapture quiet;
  auto e = floorScene(tempFolder());
  if (!e) {
    state.SkipWithError("fixture scene did not load");
    return;
  }
  NavWorld& w = *e->service<NavWorld>();
  for (auto _ : state) {
    w.invalidate();
    benchmark::DoNotOptimize(w.mesh());
  }
  state.counters["target_ms"] = 100;
}
BENCHMARK(BM_FloorNavBuild)->Unit(benchmark::kMillisecond);

// One frame of the fixture floor (3 shelves, 4 containers, the carrier standing in a
// container's volume, picking). Target: at most 0.05 ms.
void BM_FloorFrame(benchmark::State& state) {
  LogCapture quiet;
  auto e = floorScene(tempFolder());
  if (!e) {
    state.SkipWithError("fixture scene did not load");
    return;
  }
  e->scene()->findByKey("player")->setPosition(Vec3(-11.f, 0.f, -4.f));
  e->frames(10);
  for (auto _ : state) e->frame(1.f / 60.f);
  state.counters["target_ms"] = 0.05;
}
BENCHMARK(BM_FloorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sf

BENCHMARK_MAIN();
