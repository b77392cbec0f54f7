/*
 * Takes a snapshot of a folder, compares two snapshots and writes one back to disk. readFolder
 * hashes the files one by one, sorts them by path and then hashes the sorted list, so the order in
 * which the disk lists them does not matter. Contents are optional: describeChanges works from the
 * hashes alone, while restoreFolder needs the bytes and checks each path with safeRelativePath
 * before it writes. The base64 pair turns raw bytes into plain letters and back.
 */
#include "app/folder_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace sf {

namespace fs = std::filesystem;

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  }
  std::string hex() const { return fmt::format("{:016x}", h); }
};

}  // namespace

// True for an empty folder as well, which has no contents to miss.
bool FolderState::bytesKept() const {
  return std::all_of(files.begin(), files.end(), [](const FolderFile& f) { return f.bytes.has_value(); });
}

std::string hashBytes(std::string_view bytes) {
  Fnv f;
  f.add(bytes);
  return f.hex();
}

std::string folderHash(const std::vector<FolderFile>& files) {
  Fnv f;
  for (const FolderFile& file : files) {
    f.add(file.path);
    // The zero byte marks where a path ends. Without it, files a and b could feed the same bytes
    // as a single file whose name contained a's hash. The hash needs no mark after it, being 16
    // digits long.
    f.add(std::string_view("\0", 1));
    f.add(file.hash);
  }
  return f.hex();
}

Result<FolderState> readFolder(const std::string& dir, bool keepBytes, const std::set<std::string>& skip,
                               size_t keepUpTo) {
  FolderState out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    out.hash = folderHash(out.files);
    return out;
  }
  if (!fs::is_directory(dir, ec)) return Error(dir + " is not a folder");
  size_t total = 0;
  // The walk reports trouble through ec instead of throwing; a failed step ends the loop and the
  // check after it returns the error.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string rel = fs::relative(it->path(), dir, ec).generic_string();
    if (ec) break;
    // Compared with the whole relative path: skipping log.txt still reads sub/log.txt.
    if (skip.count(rel)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // Looks at the file's stream, not at ss: copying an empty file sets the failure flag on ss
    // although nothing went wrong.
    if (!in && !in.eof()) return Error(it->path().string() + " cannot be read");
    FolderFile f{rel, hashBytes(ss.str()), std::nullopt};
    total += ss.str().size();
    if (keepBytes) f.bytes = ss.str();
    out.files.push_back(std::move(f));
  }
  if (ec) return Error(dir + " cannot be read: " + ec.message());
  std::sort(out.files.begin(), out.files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.path < b.path; });
  // Too much to carry: only the hashes, which still tell a replay whether its folder is the same.
  if (total > keepUpTo)
    for (FolderFile& f : out.files) f.bytes.reset();
  // Built from paths and hashes, so dropping the bytes above does not change it.
  out.hash = folderHash(out.files);
  return out;
}

std::string describeChanges(const FolderState& was, const FolderState& now, size_t upTo) {
  std::map<std::string, std::string> before, after;
  for (const FolderFile& f : was.files) before[f.path] = f.hash;
  for (const FolderFile& f : now.files) after[f.path] = f.hash;
  std::vector<std::string> said;
  for (const auto& [path, hash] : before) {
    auto it = after.find(path);
    if (it == after.end())
      said.push_back(path + " gone");
    else if (it->second != hash)
      said.push_back(path + " changed");
  }
  for (const auto& [path, hash] : after)
    if (!before.count(path)) said.push_back(path + " added");
  std::string out;
  // With 7 changes and upTo 5, five are named and " and 2 more" follows. Files gone or changed
  // come first, in path order, then the added ones.
  for (size_t i = 0; i < said.size() && i < upTo; ++i) out += (i ? ", " : "") + said[i];
  if (said.size() > upTo) out += fmt::format(" and {} more", said.size() - upTo);
  return out;
}

// Files already in dir that the state does not name stay as they are. An error stops the work at
// that file, and those written before it remain.
Status restoreFolder(const FolderState& state, const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error(dir + " cannot be created: " + ec.message());
  for (const FolderFile& f : state.files) {
    if (!f.bytes) return Error("the recording keeps no contents of " + f.path);
    // Checked before the join, because joining an absolute path would replace dir altogether.
    if (!safeRelativePath(f.path)) return Error("the recording names a file outside the folder: " + f.path);
    const fs::path target = fs::path(dir) / f.path;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(f.bytes->data(), std::streamsize(f.bytes->size()));
    if (!out) return Error(target.string() + " cannot be written");
  }
  return {};
}

bool safeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  size_t at = 0;
  // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the size, finds
  // an empty part and refuses the path.
  while (at <= path.size()) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // Three bytes make 24 bits, cut into four letters of 6 bits. The single byte "M" (77) gives 19
    // and 16, so "TQ", and two '=' fill the group.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (n > 1) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (n > 2) v |= uint32_t(uint8_t(bytes[i + 2]));
    out += kLetters[(v >> 18) & 63];
    out += kLetters[(v >> 12) & 63];
    out += n > 1 ? kLetters[(v >> 6) & 63] : '=';
    out += n > 2 ? kLetters[v & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Empty text passes and decodes to an empty string, not to none.
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    const char* p = std::find(kLetters, kLetters + 64, c);
    return p == kLetters + 64 ? -1 : int(p - kLetters);
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts only at the end of the last group. An '=' anywhere else goes through value,
    // which finds no such letter, and the whole text is refused.
    const int pad = last ? int(text[i + 3] == '=') + int(text[i + 2] == '=' && text[i + 3] == '=') : 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = k >= 4 - pad ? 0 : value(text[i + size_t(k)]);
      if (d < 0) return std::nullopt;
      v = v << 6 | uint32_t(d);
    }
    // "TQ==" has pad 2, so only the first byte, 77, is written.
    out += char(v >> 16);
    if (pad < 2) out += char((v >> 8) & 255);
    if (pad < 1) out += char(v & 255);
  }
  return out;
}

}  // namespace sf
