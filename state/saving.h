#pragma once
// The one way every saving object writes, reads and deletes its own file in the data folder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/records/records.h"

namespace sf {

class Engine;

class Component;

// An object with a save file of its own that the reset clears (rooms, staff stations, item
// containers, ...).
class SavingBehaviour {
 public:
  virtual ~SavingBehaviour() = default;
  virtual const std::string& saveFile() const = 0;  // the owner's savePath
  virtual void Clear() = 0;
};

namespace saving {

// Every saving object tells the save layer its file when it is loaded: a behaviour when its
// scene is made (it leaves the list when destroyed), a data asset for the whole run. The reset
// clears them all, whatever its designer lists name.
void registerOwner(Component& behaviour, SavingBehaviour& owner);
void registerOwner(SavingBehaviour& asset);
// The owners registered with the engine and still there, in the order they were loaded.
std::vector<SavingBehaviour*> owners(Engine& engine);

// The file of an owner's savePath inside the data folder, or nothing (logged) when the path
// would leave the folder or no data folder is set up.
std::optional<std::string> fileFor(std::string_view savePath);

// The library name written into every save file.
std::string_view libraryName();
void setLibraryName(std::string name);

// Logs a failed save (the first failure of a file since it was last written); returns whether
// `st` is a success.
bool saved(const Status& st);
// A file that could not be loaded: a damaged one (its bytes do not decode) is logged and moved
// aside; one whose bytes could not be read stops the game before anything is written
// (stopOnUnreadableFile); a missing file is a new game, not logged.
void notRead(const std::string& file, const Error& error);

// Failures of saves handed to the save thread that have ended by now, logged; returns whether
// there were none.
bool reportFailedWrites();
// Waits until every save handed over is on disk, then as reportFailedWrites.
bool finishWrites();

// Writes the record over the owner's file, through the save thread (platform/save/file_io.h):
// the game goes on at once and its writes reach the disk in their order. Failures are logged
// when they are known, here for earlier saves or at finishWrites; the game goes on.
template <class T>
bool save(std::string_view savePath, const T& record) {
  const auto file = fileFor(savePath);
  return file && saved(records::saveFileSoon(*file, record, libraryName())) && reportFailedWrites();
}

// Reads the owner's file. A missing file gives nothing (a new game). A file that does not decode,
// or whose root is another record, is logged, moved aside next to where it was (never deleted)
// and gives nothing, so the owner keeps its designer defaults. One that cannot be read stops the
// game (notRead).
template <class T>
std::optional<T> load(std::string_view savePath) {
  const auto file = fileFor(savePath);
  if (!file) return std::nullopt;
  Result<T> r = records::loadFile<T>(*file);
  if (r) return std::move(r.value());
  notRead(*file, r.error());
  return std::nullopt;
}

// Deletes the owner's file if it exists and logs "File Deleted". Returns whether it existed.
bool clear(std::string_view savePath);

// Copies each shelf's unlocked flag of `from` over `into`, index by index, as far as both go
// (a file written before the room grew keeps what it has).
void overlayShelfFlags(RoomSlotSaving& into, const RoomSlotSaving& from);

}  // namespace saving
}  // namespace sf
