#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "carriers/player.h"
#include "platform/data/loader.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_world.h"
#include "platform/services/data_folder.h"
#include "platform/services/headless.h"
#include "store/inventory_stack.h"
#include "store/object_container.h"
#include "tests/support/world.h"

namespace sf {
namespace {

// A fixture scene of the shipped templates (tests/e2e_floor), or null when it does not load.
std::unique_ptr<Engine> floorScene(const std::string& folder, const std::string& scene = "Floor") {
  auto e = std::make_unique<Engine>();
  installHeadlessServices(*e, std::make_shared<DataFolder>(folder));
  installNavigation(*e);
  std::ifstream in(std::string(SF_FLOOR_FIXTURES) + "/scenes/" + scene + ".json");
  std::stringstream text;
  text << in.rdbuf();
  try {
    test::ownAssets(*e, SF_FLOOR_FIXTURES);
    test::World w(*e, text.str(), scene);
  } catch (const std::exception&) {
    return nullptr;
  }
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

// One frame of a full room: 10 shelves, 4 containers and the carrier standing in a volume,
// picking at a container or dropping onto a shelf. The pile or the shelf is put back between
// timed frames when it runs out, so every timed frame has the carrier at work. Target: at most
// 0.05 ms.
void BM_RoomFrame(benchmark::State& state) {
  const bool dropping = state.range(0) != 0;
  LogCapture quiet;
  std::filesystem::remove_all(tempFolder());
  auto e = floorScene(tempFolder(), "BenchRoom");
  if (!e) {
    state.SkipWithError("fixture scene did not load");
    return;
  }
  Scene& sc = *e->scene();
  Player& p = *sc.findByKey("player")->get<Player>();
  InventoryStack& shelf = *sc.findByKey("shelf4")->get<InventoryStack>();
  auto fillPile = [&] {
    for (std::int32_t i = 0; i < p.currentCapacity; ++i) p.pickedobjs[size_t(i)]->setActive(true);
    p.pickedCapcity = p.currentCapacity;
    p.pickedObjType = p.previousPickedType = StackTpye::toys;
  };
  auto emptyPile = [&] {
    for (SceneObject* o : p.pickedobjs) o->setActive(false);
    p.pickedCapcity = 0;
    p.pickedObjType = p.previousPickedType = StackTpye::none;
  };
  if (dropping) fillPile();
  p.object().setPosition((dropping ? sc.findByKey("shelf4") : sc.findByKey("box0"))->position());
  e->frames(10);
  std::int64_t moved = 0;
  double movedSeconds = 0;
  int last = p.pickedCapcity;
  for (auto _ : state) {
    if (dropping && p.pickedCapcity == 0) fillPile();
    if (dropping && shelf.fullCapcity)
      while (shelf.capcityUsed > 0) shelf.RemoveObject();
    if (!dropping && p.pickedCapcity == p.currentCapacity) emptyPile();
    last = p.pickedCapcity;
    const auto t0 = std::chrono::steady_clock::now();
    e->frame(1.f / 60.f);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    if (p.pickedCapcity != last) {
      ++moved;
      movedSeconds += seconds;
    }
  }
  // Game-time rate of units moved, and the cost of the frames that moved one (a drop saves
  // the shelf's record).
  state.counters["units_per_s"] = double(moved) / (double(state.iterations()) / 60.0);
  state.counters["unit_frame_ms"] = moved ? movedSeconds * 1e3 / double(moved) : 0.0;
  state.counters["target_ms"] = 0.05;
}
BENCHMARK(BM_RoomFrame)->ArgName("dropping")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sf

BENCHMARK_MAIN();
