#pragma once
// A scene's loaded form, kept between loads: its objects with their components and fields,
// every template placed and every reference named by the object it reaches, and the data
// assets it reaches. A load of a scene whose files are all as they were builds it from here,
// reading no JSON and placing no template: a return to a scene from memory, a later launch
// from the cache folder. The form is checked against every file it came from (their sizes and
// contents), the types it was packed with and a checksum; anything else is loaded from the
// files again and kept anew.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/cache_store.h"
#include "platform/data/loader_objects.h"
#include "platform/data/registry.h"
#include "platform/engine/engine.h"

namespace sf {

// A file as a load read it.
struct FileStamp {
  std::string rel;  // inside the assets folder
  std::uint64_t size = 0, hash = 0;
};

class CachedScene;

// The loaded forms of one assets folder's scenes and assets, for one engine (an engine
// service). Scenes are kept in memory and, when the engine has a CacheStore, in it.
class SceneCache {
 public:
  explicit SceneCache(std::string assetsDir);
  ~SceneCache();
  const std::string& assetsDir() const { return dir_; }

  // A name an asset's row adds to an enumeration.
  struct AddedName {
    std::string enumeration, name;
    std::int64_t value = 0;
  };
  // A data asset just read from `file` (none for one written in place), its fields set and
  // nothing else done with it yet; `held` are the values it holds alone, each with where it is
  // written, and `names` those it adds to enumerations.
  void keepAsset(const std::string& path, const TypeInfo& type, const Asset& asset, const FileStamp& file,
                 const std::vector<std::pair<std::string, std::string>>& held, const std::vector<AddedName>& names,
                 const Registry& reg);
  // After the scene file `rel` was loaded from its files: the objects it made, in the order of
  // its plan, fields set and no hook run. `files` are those the load read.
  void keepScene(Engine& engine, const std::string& rel, const std::vector<FileStamp>& files, const loading::Plan& plan,
                 const std::vector<SceneObject*>& objects, const Registry& reg);
  // The scene `rel` made from its kept form, the assets it brings already in the engine's store;
  // null when none is kept or it no longer fits its files. `templateDocs` is what the scene's
  // template fields place copies from.
  std::unique_ptr<CachedScene> take(Engine& engine, const std::string& rel, const Registry& reg,
                                    std::shared_ptr<void> templateDocs);

  // The name of the scene's entry in the CacheStore.
  std::string entryName(const std::string& rel) const;

 private:
  struct KeptAsset {
    std::string type;
    FileStamp file;
    std::vector<std::uint8_t> fields;
    std::vector<std::string> refers;  // the assets its fields name
    std::vector<std::pair<std::string, std::string>> held;
    std::vector<AddedName> names;
    std::uint64_t order = 0;          // when it was loaded: assets hear onLoaded in this order
  };
  friend class SceneReader;
  std::optional<std::vector<std::uint8_t>> bytesOf(Engine& engine, const std::string& rel);

  std::string dir_;
  std::uint64_t loaded_ = 0;
  std::map<std::string, KeptAsset> assets_;
  std::map<std::string, std::vector<std::uint8_t>> scenes_;  // rel -> the whole entry
};

// A scene read from its kept form: its components made with their fields, waiting for their
// objects. Building it cannot fail.
class CachedScene {
 public:
  ~CachedScene();
  // Makes the objects in `scene` and hands them their components.
  void build(Scene& scene);
  // Sets the references to the scene's objects, then finishes what waited for them.
  void link();

 private:
  friend class SceneReader;
  friend class SceneCache;
  struct Obj : loading::ObjectParts {
    std::vector<std::unique_ptr<Component>> comps;
    std::vector<const TypeInfo*> types;  // of each component
  };
  std::vector<Obj> objs_;
  std::vector<SceneObject*> made_;
  std::vector<std::pair<int, std::function<void(SceneObject*)>>> objectRefs_;
  std::vector<std::function<void()>> later_;
  std::shared_ptr<void> templateDocs_;
};

}  // namespace sf
