/*
 * Registers a scene's text with the engine as a source and loads it through the loader, which
 * finds templates and data under the shipped folder. World keeps only the engine and the scene's
 * name, so loading again means asking the engine for that name. Data assets take another path:
 * each is loaded into the engine directly, after the assets it refers to, and has to be there
 * before the scene that uses it. A Status or Result that reports an error becomes a
 * std::runtime_error, which ends the test.
 */
#include "tests/support/world.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "platform/data/loader.h"
#include "platform/engine/scene.h"

namespace sf::test {

namespace fs = std::filesystem;

const std::string& shippedAssets() {
  static const std::string dir = SF_SHIPPED_ASSETS;
  return dir;
}

namespace {

// "uses" naming every shipped template file.
std::string shippedUses() {
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(fs::path(shippedAssets()) / "templates"))
    if (f.is_regular_file() && f.path().extension() == ".json")
      files.push_back("templates/" + f.path().filename().string());
  // Directory iteration has no defined order; sorting gives every machine the same list.
  std::sort(files.begin(), files.end());
  return "\"uses\": " + json(files).dump();
}

// The test's text, given the shipped templates when it names none. The text itself stays as
// written and no line is added before it, so the loader's lines still point into it.
std::string withTemplates(std::string_view text) {
  // With exceptions off and comments allowed, bad JSON comes back as a discarded value instead of
  // a throw.
  const json parsed = json::parse(text, nullptr, false, true);
  if (parsed.is_discarded()) return std::string(text);  // the loader says what is wrong
  if (parsed.is_array()) return "{" + shippedUses() + ", \"objects\": " + std::string(text) + "\n}";
  // An empty object must not reach the insertion below: the comma put after "uses" needs another
  // member to follow it.
  if (!parsed.is_object() || parsed.contains("uses") || parsed.empty()) return std::string(text);
  std::string out(text);
  out.insert(out.find('{') + 1, shippedUses() + ", ");
  return out;
}

}  // namespace

World::World(Engine& engine, std::string_view scene, std::string name, const Registry& registry)
    : engine_(engine), name_(std::move(name)) {
  // The source shares ownership of the text, so the engine can load the scene again after the
  // caller's string and this World are gone. The registry is held by pointer only and must outlive
  // the engine's use of the scene.
  auto doc = std::make_shared<const std::string>(withTemplates(scene));
  const std::string rel = "scenes/" + name_ + ".json";
  engine_.registerScene(name_, [&engine, doc, rel, reg = &registry] {
    return sceneFileSource(engine, shippedAssets(), rel, *reg, doc);
  });
  reload();
}

Scene& World::scene() const {
  if (Scene* s = engine_.scene()) return *s;
  throw std::runtime_error("test world: no scene is running");
}

SceneObject* World::obj(std::string_view key) const {
  if (SceneObject* o = scene().findByKey(std::string(key))) return o;
  throw std::runtime_error("test world: no object \"" + std::string(key) + "\"");
}

void World::reload() const {
  if (const Status s = engine_.loadScene(name_); !s) throw std::runtime_error("test world: " + s.error().message());
}

Asset* shippedAsset(Engine& engine, const std::string& path) {
  const Result<Asset*> a = loadAsset(engine, shippedAssets(), path, Registry::global());
  if (!a) throw std::runtime_error("test world: " + a.error().message());
  if (!*a) throw std::runtime_error("test world: " + path + " did not load");
  return *a;
}

namespace {

// Reads the asset `rel` of `dir` after what it refers to: its own first, the shipped otherwise.
void ownAsset(Engine& engine, const fs::path& dir, const std::string& rel, std::set<std::string>& reading) {
  // Marking a file before following its references ends cycles: if a names b and b names a, the
  // second visit to a returns, so b is loaded first and then a.
  if (engine.assets().find(rel) || !reading.insert(rel).second) return;
  std::ifstream in(dir / rel);
  const json doc = json::parse(in, nullptr, true, true);
  std::vector<std::string> refs;
  auto collect = [&](auto& self, const json& j) -> void {
    // A string starting with "@" is a reference; the rest is the path, so "@items/x.json" gives
    // "items/x.json". Arrays and objects are searched at any depth.
    if (j.is_string() && j.get_ref<const std::string&>().starts_with("@"))
      refs.push_back(j.get<std::string>().substr(1));
    if (j.is_structured())
      for (const json& v : j) self(self, v);
  };
  collect(collect, doc);
  for (const std::string& r : refs) {
    if (fs::exists(dir / r))
      ownAsset(engine, dir, r, reading);
    else
      shippedAsset(engine, r);
  }
  if (const Result<Asset*> a = loadAsset(engine, dir.string(), rel, Registry::global()); !a)
    throw std::runtime_error("test world: " + a.error().message());
}

}  // namespace

void ownAssets(Engine& engine, const std::string& dir) {
  std::set<std::string> reading;
  for (const auto& f : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(f.path(), dir).generic_string();
    if (f.is_regular_file() && f.path().extension() == ".json" && !rel.starts_with("scenes/"))
      ownAsset(engine, dir, rel, reading);
  }
}

json place(std::string_view tmpl, std::string_view id, json more) {
  json p = {{"id", id}, {"template", tmpl}};
  // The merge is shallow: a key in `more` replaces the whole value here, including "id" or
  // "template".
  p.update(more);
  return p;
}

json mainCamera() { return {{"id", "mainCam"}, {"position", {0, 14, -14}}, {"rotation", {45, 0, 0}}}; }

}  // namespace sf::test
