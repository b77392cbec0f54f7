#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/cache_store.h"
#include "platform/engine/result.h"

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

  // Run once at a game's start, before anything of the folder is read: finishes the commit of
  // several files that a game killed in the middle of it left here, so that what the game reads
  // is one moment of play (save::completeInterruptedCommit), logging what it did (a record that
  // cannot be read stops the game: stopOnUnreadableFile); then notes which files the folder
  // holds.
  void openForGame();
  // Whether the file was in the folder when the game opened it (openForGame).
  bool heldAtStart(const std::string& file) const { return atStart_.count(file) > 0; }

 private:
  std::string path_;
  std::set<std::string> atStart_;
};

// The data folder taken for one game: while one is held, another game on the same folder gets
// none. The kernel lets it go when the game ends in any way, a kill too.
class FolderLock {
 public:
  // The folder's lock, or an error; `inUse` tells whether another game holds it.
  static Result<FolderLock> take(const std::string& folder, bool* inUse = nullptr);
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The game cannot go on without losing what the data folder holds (`why`, a sentence without
// its full stop: "cannot read <file>: ..."): logs it, stops every write (save::stopWriting) so
// that nothing replaces the player's files with what the game would run on instead, and asks
// the current engine to quit.
void stopGame(const std::string& why);
// A file of the player's data that could not be read (an error while reading, not damage).
void stopOnUnreadableFile(const Error& error);

// A folder for what the game can make again from its designer data (the navigation mesh, the
// scenes' loaded forms), kept between launches so that a launch need not make it again.
// Anything in it may be missing, old or damaged: readers check what they find and make it again.
class CacheFolder : public CacheStore {
 public:
  // "$XDG_CACHE_HOME/shopfloor", else "~/.cache/shopfloor".
  static std::string defaultPath();

  explicit CacheFolder(std::string path = defaultPath());
  const std::string& path() const { return path_; }

  // The bytes of the entry, or nothing when it is missing or cannot be read.
  std::optional<std::vector<std::uint8_t>> read(std::string_view name) const override;
  // Replaces the entry atomically, making the folder if needed; false when it cannot. A cache
  // that cannot be written costs time, not data: the failure is one info line.
  bool write(std::string_view name, std::span<const std::uint8_t> bytes) const override;

 private:
  std::string path_;
};

}  // namespace sf
