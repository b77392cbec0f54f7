#pragma once
// The loader's data assets: each asset file a load names is read once and its fields read; the
// new assets get their fields and reach the engine's store only when the whole load has
// succeeded, and then each hears onLoaded. Internal to the loader.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/loader_files.h"
#include "platform/data/registry.h"
#include "platform/engine/asset.h"

namespace sf {
class SceneCache;
}

namespace sf::loading {

// How the names of the assets written in place begin.
inline constexpr const char* kInPlaceAsset = "inline:";

class AssetLoader {
 public:
  // `keep`, when set, keeps each new asset's fields for later loads.
  AssetLoader(AssetStore& store, DataFiles& files, ReadContext& ctx, SceneCache* keep = nullptr)
      : store_(store), files_(files), ctx_(ctx), keep_(keep) {}

  // The asset at `path`, named at `from`: from the store, or read now (not yet in the store).
  Asset* get(const Val& from, const std::string& path);
  // The asset written in place at `v`, its parameters already given (`body`): one asset for
  // one text, kept under a name made of its type, the value it holds alone and its text.
  Asset* getInline(const Val& v, json body);
  // True while an asset's fields are read: assets cannot refer to scene objects.
  bool readingFields() const { return depth_ > 0; }
  // A value held alone (a save file) claimed by the asset whose fields are read.
  void claimed(const std::string& value, const std::string& where);
  // A name a new asset's row adds to an enumeration, where the row is written.
  struct AddedName {
    const EnumInfo* enumeration;
    std::string name;
    std::int64_t value;
    Val at;  // the row
    std::string nameKey, valueKey;
    std::string asset;  // whose row it is
  };
  const std::vector<AddedName>& addedNames() const { return added_; }
  // Sets the new assets' fields and hands them to the store.
  void commit();

 private:
  struct Pending {
    std::unique_ptr<Asset> asset;
    const TypeInfo* type = nullptr;
    std::vector<ErasedSetter> fields;
    bool inPlace = false;  // written in place, not read from a file of its own
    std::vector<std::pair<std::string, std::string>> claims;  // values it holds alone, and where
  };
  // Reads the fields of a new asset at `root` ({"type", "fields"}) into pending_[path].
  Asset* readNew(const Val& root, const std::string& path);
  AssetStore& store_;
  DataFiles& files_;
  ReadContext& ctx_;
  SceneCache* keep_;
  std::map<std::string, Pending> pending_;
  std::vector<std::string> order_;  // as first named
  std::vector<std::string> reading_;  // the assets whose fields are being read, innermost last
  std::deque<json> inline_;         // the texts of the assets written in place
  std::vector<AddedName> added_;
  int depth_ = 0;
};

}  // namespace sf::loading
