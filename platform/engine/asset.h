#pragma once
// Designer data assets (item containers, the item database, character records) and the store
// that keeps them for the whole run.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/describe.h"

namespace sf {

// A designer data asset (an item container, the item database, a character record). Assets are
// loaded once and live for the whole run, shared by every scene that refers to them.
class Asset {
 public:
  virtual ~Asset() = default;
  virtual const char* typeName() const = 0;
  // Called once after the asset and every asset it refers to are loaded.
  virtual void onLoaded() {}
  // False for data only drawing reads (a picture): a window loads it as it draws, a headless
  // run never does, so it is no part of the game's state.
  virtual bool partOfPlay() const { return true; }
  const std::string& assetPath() const { return path_; }

 private:
  friend class AssetStore;
  std::string path_;
};

#define SF_ASSET(Name)                                        \
 public:                                                      \
  using Self = Name;                                          \
  static constexpr const char* kTypeName = #Name;             \
  const char* typeName() const override { return kTypeName; } \
                                                              \
 private:

class AssetStore {
 public:
  Asset* find(const std::string& path) const;
  Asset* put(const std::string& path, std::unique_ptr<Asset> a);
  template <class T>
  T* findAs(const std::string& path) const { return dynamic_cast<T*>(find(path)); }
  std::vector<Asset*> all() const;
  void clear() {
    assets_.clear();
    held_.clear();
    added_.clear();
  }
  // The values no other asset or object may hold (a save file), each with where the asset
  // holding it was written: kept for the run, as the assets are.
  const std::string* heldBy(const std::string& value) const {
    auto it = held_.find(value);
    return it == held_.end() ? nullptr : &it->second;
  }
  void hold(const std::string& value, std::string where) { held_.emplace(value, std::move(where)); }
  // The names the run's designer data has added to an enumeration (a kind of goods its goods
  // table brings), by the enumeration's name, each with its value.
  const std::map<std::string, std::int64_t>* addedNames(const std::string& enumeration) const {
    auto it = added_.find(enumeration);
    return it == added_.end() ? nullptr : &it->second;
  }
  void addName(const std::string& enumeration, const std::string& name, std::int64_t value) {
    added_[enumeration][name] = value;
  }

 private:
  std::map<std::string, std::unique_ptr<Asset>> assets_;
  std::map<std::string, std::string> held_;
  std::map<std::string, std::map<std::string, std::int64_t>> added_;
};

}  // namespace sf
