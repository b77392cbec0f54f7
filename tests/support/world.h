#pragma once
// The one way tests build a world: a scene written in the test as a few lines of JSON that
// places the templates the game ships (assets/templates) with the test's own overrides, read by
// the game's own loader over the shipped assets, so a change to a real template is tested.
// Lookups by key and frame stepping come with it. Problems (a scene that does not load, a key
// that names nothing) throw, naming what is wrong, and so fail the test that hit them.
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/data/registry.h"
#include "platform/engine/asset.h"
#include "platform/engine/describe.h"
#include "platform/engine/engine.h"

namespace sf::test {

using json = nlohmann::json;

inline constexpr float kFrame = 1.f / 60.f;

// The shipped assets folder.
const std::string& shippedAssets();

class World {
 public:
  // Loads and starts `scene`: a scene file's text, or only the array of its objects (a json
  // built in code goes in as its dump()). A scene that names no template files ("uses") gets
  // every file of assets/templates. The scene is registered under `name`, so that reload() or
  // the game itself can load it again.
  World(Engine& engine, std::string_view scene, std::string name = "Test",
        const Registry& registry = Registry::global());

  Engine& engine() const { return engine_; }
  Scene& scene() const;

  // The object of `key` ("shelf", "shelf.spot0" inside a placed template).
  SceneObject* obj(std::string_view key) const;
  // The first T on the object of `key`.
  template <class T>
  T* get(std::string_view key) const {
    if (T* c = obj(key)->get<T>()) return c;
    throw std::runtime_error("test world: object \"" + std::string(key) + "\" has no such component");
  }

  void frame(float dt = kFrame) const { engine_.frame(dt); }
  void frames(int n, float dt = kFrame) const { engine_.frames(n, dt); }
  void runFor(double seconds, float dt = kFrame) const { engine_.runFor(seconds, dt); }
  // Runs frames until `done` holds, for at most `limit` seconds; the game time at which it
  // held, or nothing.
  template <class F>
  std::optional<double> runUntil(F&& done, double limit, float dt = kFrame) const {
    const double end = engine_.now() + limit;
    while (!done()) {
      if (engine_.now() >= end) return std::nullopt;
      engine_.frame(dt);
    }
    return engine_.now();
  }

  // Loads the scene again over the same data folder: a restart.
  void reload() const;

 private:
  Engine& engine_;
  std::string name_;
};

// Data assets of the test's own, for what the shipped ones have no counterpart for: every file
// under `dir` except its scenes, read under its path there ("inventory/x.json"). They may refer
// to shipped assets.
void ownAssets(Engine& engine, const std::string& dir);

// The game's types and the test's own `Extra` components, for scenes that place both.
template <class... Extra>
const Registry& registryWith() {
  static const Registry* r = [] {
    auto* x = new Registry();
    x->addLinked();
    (x->add<Extra>(), ...);
    return x;
  }();
  return *r;
}

// A shipped data asset ("inventory/wallet.json"), loaded now, before the scene that refers to
// it, so that a test can set what it holds.
Asset* shippedAsset(Engine& engine, const std::string& path);
template <class T>
T* shippedAsset(Engine& engine, const std::string& path) {
  if (T* a = dynamic_cast<T*>(shippedAsset(engine, path))) return a;
  throw std::runtime_error("test world: asset " + path + " is of another type");
}

// An enumeration's value as files write it.
template <DescribedEnum E>
std::string enumName(E value) {
  for (const auto& [name, v] : enumValues<E>().values)
    if (v == static_cast<std::int64_t>(value)) return name;
  throw std::runtime_error("test world: no name for a value of " + std::string(enumValues<E>().name));
}

// A placement of the shipped template `tmpl` as `id`; `more` adds the placement's other parts
// ("params", "position", "fields", "overrides", ...).
json place(std::string_view tmpl, std::string_view id, json more = json::object());

// The play scene's camera "mainCam" where the play scene has it: the shipped counters, cash
// stacks and customers turn their signs to it, so a scene that places them has one.
json mainCamera();

}  // namespace sf::test
