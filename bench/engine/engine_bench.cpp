// Engine frame cost and how the trigger broad phase scales.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/engine/engine.h"

using namespace sf;

namespace {

class Accumulate : public Component {
  SF_COMPONENT(Accumulate)
 public:
  float total = 0;
  void onFrame() override { total += engine().deltaTime(); }
};

class Wander : public Component {
  SF_COMPONENT(Wander)
 public:
  float phase = 0;
  void onFrame() override {
    phase += engine().deltaTime();
    Vec3 p = object().localPosition();
    p.x += std::sin(phase) * 0.05f;
    p.z += std::cos(phase) * 0.05f;
    object().setLocalPosition(p);
  }
};

// A floor of colliders spread over a square, a fifth of them moving and a quarter triggers.
std::unique_ptr<Engine> makeWorld(int behaviours, int colliders, float density = 1.f) {
  auto e = std::make_unique<Engine>();
  Scene& s = e->beginScene("bench");
  for (int i = 0; i < behaviours; ++i) s.create("b")->add<Accumulate>();
  const float side = std::sqrt(float(colliders)) * 3.f / density;
  Random r(5);
  for (int i = 0; i < colliders; ++i) {
    SceneObject* o = s.create("c");
    o->setPosition({r.range(0.f, side), 0, r.range(0.f, side)});
    auto* c = o->add<Collider>();
    c->shape = i % 3 == 0 ? ColliderShape::box : i % 3 == 1 ? ColliderShape::sphere : ColliderShape::capsule;
    c->isTrigger = i % 4 == 0;
    if (i % 5 == 0) o->add<Wander>()->phase = float(i);
  }
  e->startScene();
  return e;
}

void BM_Frame5000Behaviours1000Colliders(benchmark::State& st) {
  auto e = makeWorld(5000, 1000);
  // Every frame of the measurement runs exactly one physics step (the heavier case at 50 Hz).
  for (auto _ : st) e->frame(Engine::kPhysicsStep);
  st.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_Frame5000Behaviours1000Colliders)->Unit(benchmark::kMillisecond);

void BM_PhysicsStep(benchmark::State& st) {
  auto e = makeWorld(0, int(st.range(0)));
  for (auto _ : st) e->frame(Engine::kPhysicsStep);
  st.counters["colliders"] = double(st.range(0));
}
BENCHMARK(BM_PhysicsStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Milliseconds per frame of `n` frames, the least of `rounds` tries: the machine's other work
// only ever adds time, so the least is the figure that repeats.
double msPerFrame(Engine& e, int n) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) e.frame(Engine::kPhysicsStep);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
}

double timeFrame() {
  auto e = makeWorld(5000, 1000);
  for (int i = 0; i < 20; ++i) e->frame(Engine::kPhysicsStep);
  double best = 1e9;
  for (int r = 0; r < 5; ++r) best = std::min(best, msPerFrame(*e, 200));
  return best;
}

// The two worlds are timed in turn, so that a busy spell of the machine falls on both.
std::pair<double, double> timeSteps(int small, int big) {
  auto a = makeWorld(0, small), b = makeWorld(0, big);
  for (int i = 0; i < 20; ++i) a->frame(Engine::kPhysicsStep), b->frame(Engine::kPhysicsStep);
  double bestA = 1e9, bestB = 1e9;
  for (int r = 0; r < 7; ++r) {
    bestA = std::min(bestA, msPerFrame(*a, 200));
    bestB = std::min(bestB, msPerFrame(*b, 100));
  }
  return {bestA, bestB};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double frame = timeFrame();
  const auto [small, big] = timeSteps(1000, 10000);
  std::printf("\nengine frame, 5000 behaviours + 1000 colliders (200 moving): %.3f ms   target <= 1.0 ms   %s\n", frame,
              frame <= 1.0 ? "OK" : "OVER");
  std::printf("physics step, 1000 colliders: %.3f ms; 10000 colliders: %.3f ms\n", small, big);
  std::printf("broad phase 10x colliders costs %.1fx   target <= 15x   %s\n", big / small,
              big / small <= 15 ? "OK" : "OVER");
  benchmark::Shutdown();
  return 0;
}
