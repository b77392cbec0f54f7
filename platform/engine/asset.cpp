/*
 * Owns assets by path and hands out plain pointers; putting a second asset at a path frees the
 * first, so pointers to it die.
 */
#include "platform/engine/asset.h"

namespace sf {

Asset* AssetStore::find(const std::string& path) const {
  auto it = assets_.find(path);
  return it == assets_.end() ? nullptr : it->second.get();
}

Asset* AssetStore::put(const std::string& path, std::unique_ptr<Asset> a) {
  a->path_ = path;
  auto& slot = assets_[path];
  slot = std::move(a);
  return slot.get();
}

std::vector<Asset*> AssetStore::all() const {
  std::vector<Asset*> out;
  for (auto& [k, v] : assets_) out.push_back(v.get());
  return out;
}

}  // namespace sf
