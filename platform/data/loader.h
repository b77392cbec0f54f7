#pragma once
// Reads designer files (scenes, templates, data assets) through the type registry. Loading is
// strict: the first problem stops it with one line naming the file, the JSON path and the fault,
// and nothing half-read is kept. The format is described in FORMAT.md next to this file.
#include <memory>
#include <string>
#include <vector>

#include "platform/data/registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace sf {

struct TemplateData;
class TemplateRef;
template <>
struct Codec<TemplateRef>;

// A designer-set "template object" field: a template that code places at run time (for
// instance an upgrade image spawned over a worker).
class TemplateRef {
 public:
  TemplateRef() = default;
  explicit operator bool() const { return data_ != nullptr; }
  const std::string& name() const;
  // Places a new copy in the running scene under `parent`; its keys get a fresh prefix so copies
  // never clash. Returns the copy's root, or the error (which is logged too).
  Result<SceneObject*> instantiate(Engine& engine, SceneObject* parent = nullptr) const;

 private:
  friend struct Codec<TemplateRef>;
  std::shared_ptr<const TemplateData> data_;
};

template <>
struct Codec<TemplateRef> {
  static std::string name(const Registry&) { return "template"; }
  static Setter<TemplateRef> read(const Val& v, ReadContext& ctx);
  static json write(const TemplateRef& f, const DumpContext&) {
    return f ? json(f.name()) : json(nullptr);
  }
  static void visit(const TemplateRef& f, ValueSink& s) {
    s.flag(bool(f));
    if (f) s.text(f.name());
  }
  static void unpack(TemplateRef& f, PackedReader& in);
};

// A scene read from `<assetsDir>/<relPath>`; `text`, when given, stands in for the file's
// contents (tests, tools).
std::unique_ptr<SceneSource> sceneFileSource(Engine& engine, std::string assetsDir, std::string relPath,
                                             const Registry& reg = Registry::global(),
                                             std::shared_ptr<const std::string> text = nullptr);

// Registers every <assetsDir>/scenes/*.json as a scene named by its file name (without
// ".json"). Returns the names registered; a missing folder is logged and registers none. The
// scenes' loaded forms are kept (scene_cache.h): in memory, and in the engine's CacheStore when
// it has one.
std::vector<std::string> registerSceneFiles(Engine& engine, const std::string& assetsDir,
                                            const Registry& reg = Registry::global());

// Loads the data asset at `path` (relative to assetsDir) and every asset it refers to into
// engine.assets(), unless already there, and returns it. On error nothing is added.
Result<Asset*> loadAsset(Engine& engine, const std::string& assetsDir, const std::string& path,
                         const Registry& reg = Registry::global());

}  // namespace sf
