#pragma once
// Whole-file reading and crash-safe replacing of save files, one at a time or several as one
// commit.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/result.h"

namespace sf::save {

// Save files are a few hundred bytes; anything past this is not one of ours.
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// What follows a file's name in the name of its temporary during a write.
inline constexpr const char* kTemporaryMark = ".tmp-";

// The name of the intent record of a commit of several files (see CommitGroup).
inline constexpr const char* kIntentName = "commit.intent";

// How many times an open or read that fails (EIO, EMFILE, EACCES, ...) is tried in all before
// readFile gives up with an error of kind Io.
inline constexpr int kReadTries = 4;

// Reads the whole file. A missing file gives an error of kind NotFound; a folder, FIFO,
// device or socket at the path one of kind NotRegular, without waiting on it. A failing open or
// read is tried again a few times; an error of kind Io means the bytes could not be read, which
// says nothing about them: only bytes that were read and do not decode are damage.
Result<std::vector<std::uint8_t>> readFile(const std::string& path);

struct AtomicWriteOptions {
  // Called after the new contents are written, just before they replace the
  // old file; returning false abandons the write (tests simulate a crash here).
  std::function<bool()> beforeRename;
  // Also survive a power cut or system crash: the contents are flushed to disk
  // before the rename and the folder after it. Costs a few milliseconds on this
  // machine's disk, so it is for rare saves, not per-frame ones.
  bool durable = false;
};

// Writes to a temporary file of a fresh name ("<path>.tmp-" and 16 hex digits) in
// the same folder and renames it over `path`. A crash or kill of the game at any
// moment leaves the old or the new file, never a torn one; any failure before the
// rename leaves the old file as it was. The first write of a path in a run removes
// the temporaries that killed runs left of it. Inside a commit group on this thread the
// write joins the group instead (and `options` do not apply): it is done when the group is.
Status writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options = {});

// One file's new contents.
struct FileWrite {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// Saves made every frame go through a writer thread of their own: the call returns once the
// bytes are handed over, and the thread replaces the files one commit after another in the
// order they were handed over, each file as writeFileAtomic does. So a kill or crash at any
// moment leaves on disk the game's saves as they stood at some earlier moment, never a newer
// file beside an older one that was written before it. When the commits waiting for the thread
// write a file more than once, the thread writes them all as one commit, each file once with its
// latest bytes: a kill then leaves the moment before them all or the one after. Every other call of this file (reads,
// synchronous writes, deletes, moves) first waits for the writes handed over before it, so the
// game always reads back what it wrote and the order of all writes is the order of the calls.
// The thread is left behind by at most a few hundred commits; past that the call waits. A
// forked child writes at once. Inside a commit group on this thread the write joins the group.
void writeFileSoon(std::string path, std::vector<std::uint8_t> bytes);

// How far a commit must survive.
enum class Durability {
  // A kill or crash of the game: for actions made many times a second (a cash piece
  // collected, a pad's step), where flushing each commit would cost far more than the save.
  kill,
  // Also a power cut or system crash: the new files and the intent record are flushed before
  // the renames and the folder after them (a few flushes, some milliseconds each). For the rare
  // actions a player pays for or is given.
  powerCut,
};

// One game action that changes several files is one commit: while a group lives on a thread,
// every write handed over on that thread (writeFileSoon, writeFileAtomic, so the preferences
// too) joins it, and when the outermost group on the thread ends its files go to the save thread
// as one commit that reaches the disk whole or not at all. A file written twice in a group is
// written once, with its last bytes. Groups nest: an inner group joins the outer one (and makes
// it durable if it asks to be). Reads inside a group find the group's bytes. Deletes and moves
// are not part of groups; they wait for the commits handed over before them, not for the open
// group.
//
// A commit of several files writes each under a fresh temporary name, then the intent record
// (kIntentName in the deepest folder that holds them all: the temporaries' names, sizes and
// checksums, closed by a checksum of its own), then renames the temporaries over the files and
// removes the record. A kill before the record is whole leaves the old files (the temporaries
// are swept later); after it, completeInterruptedCommit at the next start finishes the renames.
// A commit of one file is a plain atomic replace.
class CommitGroup {
 public:
  explicit CommitGroup(Durability durability = Durability::powerCut);
  ~CommitGroup();
  CommitGroup(const CommitGroup&) = delete;
  CommitGroup& operator=(const CommitGroup&) = delete;

  // Commits the group now, on this thread, after the writes handed over before it, and says how
  // it went (the first file that did not get its bytes): for an action that must know its
  // files are on disk before it goes on. Later writes start a new group of this scope. Inside
  // another group it only says that the outer group will carry it.
  Status commitAndWait();

 private:
  bool outer_ = false;
};

// Whether a commit group is open on the calling thread.
bool inCommitGroup();

// What completeInterruptedCommit found.
struct Recovery {
  std::vector<std::string> completed;  // files a killed run's commit had not yet replaced, now replaced
  std::vector<std::string> lost;       // files of that commit whose new bytes did not survive (a power cut)
  bool discarded = false;              // the intent record was not whole: the commit never began
  bool found() const { return discarded || !completed.empty() || !lost.empty(); }
};

// Finishes a commit that a killed run left in `folder` (or a folder below it): renames the
// temporaries its intent record names that are still there and whole, then removes the record.
// Run at the start, before anything of the folder is read or written, and by one process at a
// time (the data folder's lock). Nothing found gives an empty Recovery.
Result<Recovery> completeInterruptedCommit(const std::string& folder);

// Waits until every write handed over so far has replaced its file (or failed).
void finishWrites();

// How many files have been replaced since the program started (renames of new contents over a
// file), and how many file writes were handed to the save thread (each a file replaced, were
// none merged), for benchmarks.
std::uint64_t filesReplaced();
std::uint64_t filesHandedOver();

// The failures of writes handed over that have ended since the last call, in their order: one
// per file, and only the first of a file since it was last written (a full disk fails every
// save of a file; one line says so until the file is written again).
std::vector<Error> takeWriteFailures();

// Whether a failure of writing `path` is the first since the file was last written (or since the
// run began): what the callers of writeFileAtomic tell the player once, not at every save.
bool firstFailureSinceWritten(const std::string& path);

// How saving goes, for the player's screen and a run's summary: what the game is told of failing
// saves besides the log.
struct SaveHealth {
  std::uint64_t failedWrites = 0;  // file writes that failed since the program started, repeats included
  bool deviceFull = false;         // the latest failure was for want of room (else of leave to write)
  std::size_t unsavedFiles = 0;    // files whose latest write failed (and not deleted since): progress
                                   // that is not on disk
};
SaveHealth saveHealth();

// Stops every write from now on: what is handed over later (or written at once) is refused with
// `why`; commits handed over before still go to disk. For a start that could not read a file:
// the game must not replace it with what it runs on instead.
void stopWriting(const Error& why);
// Why writing was stopped, if it was.
std::optional<Error> writingStopped();
// Tests only: writes go through again.
void resumeWritingForTests();

// Tests only: called with the path before every rename of writeFileAtomic; returning false
// abandons that write as a kill just before the rename would. An empty function clears it.
// Setting it first waits for the writes handed over (they run under the hook they were given
// under). In a commit of several files it is called before each file's rename, after the
// intent record is whole.
void setRenameHookForTests(std::function<bool(const std::string& path)> hook);

// Deletes the file; a missing file is not an error. Returns whether one existed.
Result<bool> removeFile(const std::string& path);

bool fileExists(const std::string& path);

// Renames a damaged file to "<path>.damaged" (or ".damaged.N", never over an earlier copy) so
// that the user's data stays recoverable. Returns the new path.
Result<std::string> moveAside(const std::string& path);

}  // namespace sf::save
