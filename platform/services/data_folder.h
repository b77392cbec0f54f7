#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sf {

// The application's private data folder. Save files live at the folder's path followed by
// their owner's savePath (plain concatenation: designer values start with "/").
class DataFolder {
 public:
  // "$XDG_DATA_HOME/shopfloor", else "~/.local/share/shopfloor".
  static std::string defaultPath();

  explicit DataFolder(std::string path = defaultPath());
  // Waits for the saves handed to the save thread: whoever removes or copies the folder next
  // finds them written.
  ~DataFolder();
  DataFolder(const DataFolder&) = default;
  DataFolder& operator=(const DataFolder&) = default;

  // Absolute, normalised, without a trailing separator.
  const std::string& path() const { return path_; }

  // Creates the folder if needed; logs an error and returns false when it cannot.
  bool ensure() const;

  // The file for an owner's savePath, or nothing (with an error line naming the path) when
  // the result would not be a file inside the folder.
  std::optional<std::string> savePathFor(std::string_view savePath) const;

  // Same check for a plain file name inside the folder ("prefs.json").
  std::optional<std::string> fileNamed(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace sf
