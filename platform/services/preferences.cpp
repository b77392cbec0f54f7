#include "platform/services/preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/services/data_folder.h"
#include "platform/services/json_file.h"

namespace sf {

using nlohmann::json;

PreferenceStore::PreferenceStore(const DataFolder& folder, std::string fileName) {
  // path_ is set only for a usable name. Left empty, it marks a memory-only store, for which
  // write() reports success without touching the disk.
  if (auto p = folder.fileNamed(fileName)) {
    path_ = *p;
    read();
  } else {
    Log::errorf("Preferences are kept in memory only: no usable file name \"{}\"", fileName);
  }
}

void PreferenceStore::read() {
  const auto file = readJsonObjectFile(path_);
  if (!file) {
    // Not a file of ours (a folder, a FIFO): left where it is, as at a save path.
    SF_FAIL_IF(file.error().kind == Error::Kind::NotRegular,
               "Preference file not read: {}; left where it is, starting empty", file.error().message());
    // Bytes that could not be read say nothing about the file: the game stops rather than
    // run on without its keys.
    if (file.error().kind == Error::Kind::Io) return stopOnUnreadableFile(file.error());
    return setAside(file.error().message());
  }
  if (!*file) return;  // a new installation
  const json& doc = **file;
  // A value that cannot be used costs its own key, not the file: the key reads as unset and the
  // next change writes the file without it.
  auto drop = [&](const std::string& key, const std::string& why) {
    dropped_.insert(key);
    Log::errorf("Preference \"{}\" in {} dropped: {}; it reads as unset", key, path_, why);
  };
  std::map<std::string, Value, std::less<>> loaded;
  std::map<std::string, int, std::less<>> kinds;  // how many of "int" and "float" hold the key
  for (const char* kind : {"int", "float"}) {
    auto it = doc.find(kind);
    if (it == doc.end()) continue;
    if (!it->is_object()) {
      Log::errorf("Preference file {}: \"{}\" is not an object; its values are dropped", path_, kind);
      continue;
    }
    for (auto& [key, v] : it->items()) {
      ++kinds[key];
      const std::string shown = v.dump().substr(0, 40);
      if (kind[0] == 'i') {
        if (!v.is_number_integer()) {
          drop(key, "int " + shown + " is not a whole number");
          continue;
        }
        // Past the signed range a whole number is kept unsigned and must not wrap round.
        const bool huge = v.is_number_unsigned() && v.get<unsigned long long>() > unsigned(std::numeric_limits<int>::max());
        const auto n = huge ? 0LL : v.get<long long>();
        if (huge || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
          drop(key, "int " + shown + " is out of range");
          continue;
        }
        loaded[key] = int(n);
      } else {
        const double d = v.is_number() ? v.get<double>() : 0.0;
        if (!v.is_number() || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
          drop(key, "float " + shown + (v.is_number() ? " is out of range" : " is not a number"));
          continue;
        }
        loaded[key] = float(d);
      }
    }
  }
  for (const auto& [key, n] : kinds)
    if (n > 1) {
      loaded.erase(key);
      drop(key, "it is stored both as an int and as a float");
    }
  for (auto& [key, v] : doc.items())
    if (key != "int" && key != "float") Log::errorf("Preference file {}: unknown entry \"{}\" ignored", path_, key);
  values_ = std::move(loaded);
  read_ = true;
}

bool PreferenceStore::remembers(std::string_view key) const {
  if (path_.empty()) return true;  // kept in memory: nothing was lost
  return read_ && dropped_.find(key) == dropped_.end();
}

void PreferenceStore::setAside(const std::string& why) {
  values_.clear();
  movedAside_ = setAsideDamagedFile(path_, "preference file", why);
}

bool PreferenceStore::write() {
  if (path_.empty()) return true;
  json ints = json::object(), floats = json::object();
  for (auto& [k, v] : values_) {
    if (auto* i = std::get_if<int>(&v))
      ints[k] = *i;
    else
      floats[k] = std::get<float>(v);
  }
  return writeJsonFile(path_, json{{"int", ints}, {"float", floats}}, "preferences");
}

int PreferenceStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // The fallback is for absent keys; a key holding a float gives 0 here, whatever fallback was
  // passed.
  auto* i = std::get_if<int>(&it->second);
  return i ? *i : 0;
}

float PreferenceStore::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  auto* f = std::get_if<float>(&it->second);
  return f ? *f : 0.f;
}

bool PreferenceStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool PreferenceStore::store(std::string_view key, Value v) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    // Variants of different kinds compare unequal, so storing int 1 over float 1 replaces the
    // value and writes the file.
    if (it->second == v) return true;  // no change, no write
    it->second = v;
  } else {
    values_.emplace(std::string(key), v);
  }
  return write();
}

bool PreferenceStore::setInt(std::string_view key, int value) { return store(key, value); }

bool PreferenceStore::setFloat(std::string_view key, float value) {
  // JSON has no form for infinity or NaN, and NaN differs from itself, so the no-change test in
  // store() would never match it.
  SF_FAIL_IF_V(!std::isfinite(value), false, "Refused to store \"{}\": {} is not a finite number", std::string(key),
               value);
  return store(key, value);
}

bool PreferenceStore::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return true;
  values_.erase(it);
  return write();
}

bool PreferenceStore::deleteAll() {
  if (values_.empty()) return true;
  values_.clear();
  return write();
}

}  // namespace sf
