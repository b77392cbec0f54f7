#pragma once
// What a folder holds, as a recording keeps it: every file's path and a hash of its bytes, and
// for the data folder the bytes themselves, so that a replay can start where the recorded
// session started.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/result.h"

namespace sf {

struct FolderFile {
  std::string path;  // relative, '/' between the parts
  std::string hash;  // 16 hex digits
  std::optional<std::string> bytes;
};

struct FolderState {
  std::string hash;               // of every path and its bytes, in path order
  std::vector<FolderFile> files;  // sorted by path
  bool bytesKept() const;
};

// 64-bit FNV-1a of the bytes, as 16 hex digits.
std::string hashBytes(std::string_view bytes);

// Reads the regular files under `dir` (a folder that does not exist holds nothing), leaving
// out those named in `skip` at its top. With `keepBytes` the contents are kept too, unless they
// come to more than `keepUpTo` bytes. The error says what could not be read.
Result<FolderState> readFolder(const std::string& dir, bool keepBytes, const std::set<std::string>& skip = {},
                               size_t keepUpTo = 16u << 20);
// The hash of a folder state's files.
std::string folderHash(const std::vector<FolderFile>& files);

// What changed from `was` to `now`: "scenes/Gameplay.json changed, items/new.json added", at
// most `upTo` names and then how many more; "" when nothing did.
std::string describeChanges(const FolderState& was, const FolderState& now, size_t upTo = 5);

// Writes the kept files into `dir` (created when missing); the error says what failed.
Status restoreFolder(const FolderState& state, const std::string& dir);

// A path a recording may name inside a folder: relative, no "." or ".." parts, no empty part.
bool safeRelativePath(std::string_view path);

std::string base64Encode(std::string_view bytes);
// Strict: anything but the 64 letters, with '=' padding to a multiple of 4, is none.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace sf
