#pragma once
// Whole-file reading and crash-safe replacing of save files.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/result.h"

namespace sf::save {

// Save files are a few hundred bytes; anything past this is not one of ours.
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// What follows a file's name in the name of its temporary during a write.
inline constexpr const char* kTemporaryMark = ".tmp-";

// Reads the whole file. A missing file gives an error of kind NotFound; a folder, FIFO,
// device or socket at the path one of kind NotRegular, without waiting on it.
Result<std::vector<std::uint8_t>> readFile(const std::string& path);

struct AtomicWriteOptions {
  // Called after the new contents are written, just before they replace the
  // old file; returning false abandons the write (tests simulate a crash here).
  std::function<bool()> beforeRename;
  // Also survive a power cut or system crash: the contents are flushed to disk
  // before the rename and the folder after it. Costs a few hundred microseconds
  // or far more on slow disks, so it is for rare saves, not per-frame ones.
  bool durable = false;
};

// Writes to a temporary file of a fresh name ("<path>.tmp-" and 16 hex digits) in
// the same folder and renames it over `path`. A crash or kill of the game at any
// moment leaves the old or the new file, never a torn one; any failure before the
// rename leaves the old file as it was. The first write of a path in a run removes
// the temporaries that killed runs left of it.
Status writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options = {});

// Saves made every frame go through a writer thread of their own: the call returns once the
// bytes are handed over, and the thread replaces the files one after another in the order they
// were handed over, each as writeFileAtomic does. So a kill or crash at any moment leaves on
// disk the game's saves as they stood at some earlier moment, never a newer file beside an
// older one that was written before it. Every other call of this file (reads, synchronous
// writes, deletes, moves) first waits for the writes handed over before it, so the game always
// reads back what it wrote and the order of all writes is the order of the calls. The thread
// is left behind by at most a few hundred writes; past that the call waits. A forked child
// writes at once.
void writeFileSoon(std::string path, std::vector<std::uint8_t> bytes);

// Waits until every write handed over so far has replaced its file (or failed).
void finishWrites();

// The failures of writes handed over that have ended since the last call, one per write, in
// their order.
std::vector<Error> takeWriteFailures();

// Tests only: called with the path before every rename of writeFileAtomic; returning false
// abandons that write as a kill just before the rename would. An empty function clears it.
// Setting it first waits for the writes handed over (they run under the hook they were given
// under).
void setRenameHookForTests(std::function<bool(const std::string& path)> hook);

// Deletes the file; a missing file is not an error. Returns whether one existed.
Result<bool> removeFile(const std::string& path);

bool fileExists(const std::string& path);

// Renames a damaged file to "<path>.damaged" (or ".damaged.N", never over an earlier copy) so
// that the user's data stays recoverable. Returns the new path.
Result<std::string> moveAside(const std::string& path);

}  // namespace sf::save
