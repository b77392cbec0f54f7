#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace sf {

class DataFolder;

// Integer and float values under string keys, 0 when absent. Kept in one file in the data
// folder that is replaced atomically on every change, so a crash never leaves half a file.
// A key holds one kind at a time: reading it as the other kind gives 0.
class PreferenceStore {
 public:
  static constexpr const char* kFileName = "preferences.json";

  // Reads the store's file from the folder. A value that cannot be used (of the wrong kind, out
  // of range) is logged with its key and dropped, the rest stands; only a file that is not a
  // JSON object at all is logged, moved aside and the store starts empty. A folder or other
  // non-file at the path is logged and left alone; a file that cannot be read stops the game
  // (stopOnUnreadableFile, data_folder.h).
  explicit PreferenceStore(const DataFolder& folder, std::string fileName = kFileName);
  // A store kept only in memory (nothing is written).
  PreferenceStore() = default;

  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0.f) const;
  bool hasKey(std::string_view key) const;

  // Each returns false (with an error line) when the value cannot be kept on disk; the value
  // still holds for this run.
  bool setInt(std::string_view key, int value);
  bool setFloat(std::string_view key, float value);
  bool deleteKey(std::string_view key);
  bool deleteAll();

  // Empty for a store kept in memory.
  const std::string& filePath() const { return path_; }
  size_t size() const { return values_.size(); }
  // Where the last damaged file was moved ("" when none).
  const std::string& movedAside() const { return movedAside_; }
  // Whether an unset key is known never to have been set: the store's file was there and read
  // and did not lose the key's value (always, for a store kept in memory). A key absent from a
  // new installation, from a file set aside or not read, or dropped from it, may have held a
  // value that is gone.
  bool remembers(std::string_view key) const;

 private:
  using Value = std::variant<int, float>;
  bool store(std::string_view key, Value v);
  bool write();
  void read();
  void setAside(const std::string& why);

  std::string path_;
  std::string movedAside_;
  std::map<std::string, Value, std::less<>> values_;
  bool read_ = false;  // the file was there and read
  std::set<std::string, std::less<>> dropped_;
};

}  // namespace sf
