/*
 * Loads int and float values from a JSON file that holds one object per kind, and writes the whole
 * file again when a value changes. The constructor reads the file once; after that the getters
 * answer from the map in memory. Setters and deleters change the map first and then call write(),
 * so a failed write still leaves the new value readable.
 */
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
    return setAside(file.error().message());
  }
  if (!*file) return;  // a new installation
  const json& doc = **file;
  // Values are gathered here and moved into values_ after the last check, so a file that fails
  // halfway through contributes nothing.
  std::map<std::string, Value, std::less<>> loaded;
  for (const char* kind : {"int", "float"}) {
    auto it = doc.find(kind);
    if (it == doc.end()) continue;
    if (!it->is_object()) return setAside(std::string("\"") + kind + "\" is not an object");
    for (auto& [key, v] : it->items()) {
      // Keys are unique within one JSON object, so a hit here means the key stood under "int" and
      // appears again under "float".
      if (loaded.count(key)) return setAside("key \"" + key + "\" is stored twice");
      if (kind[0] == 'i') {
        if (!v.is_number_integer()) return setAside("int \"" + key + "\" is not a whole number");
        // Past the signed range a whole number is kept unsigned and must not wrap round.
        const bool huge = v.is_number_unsigned() && v.get<unsigned long long>() > unsigned(std::numeric_limits<int>::max());
        // A huge value is not converted, since 18446744073709551615 read as a signed number could
        // come out as -1 and pass the range test.
        const auto n = huge ? 0LL : v.get<long long>();
        if (huge || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
          return setAside("int \"" + key + "\" is out of range");
        loaded[key] = int(n);
      } else {
        if (!v.is_number()) return setAside("float \"" + key + "\" is not a number");
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
          return setAside("float \"" + key + "\" is out of range");
        loaded[key] = float(d);
      }
    }
  }
  for (auto& [key, v] : doc.items())
    if (key != "int" && key != "float") return setAside("unknown entry \"" + key + "\"");
  values_ = std::move(loaded);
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
