/*
 * Decides where the game's save and cache files live, turns save names into full paths inside the
 * data folder, and guards that folder with a lock. At startup openForGame() first completes a
 * commit that was cut off, then notes which files are present. Failures that make the saves
 * unusable end in stopGame(), which halts writing before it asks the engine to quit. Cache
 * failures are milder: a failed read is just a miss, and a failed write is logged and reported as
 * false.
 */
#include "platform/services/data_folder.h"

#include "platform/save/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <system_error>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace fs = std::filesystem;

namespace sf {
namespace {

// Works on the text of the path, so the folder need not exist and symbolic links are not resolved.
// Should the absolute path be unavailable, the relative one is kept.
std::string normalised(const std::string& p) {
  fs::path path(p.empty() ? std::string(".") : p);
  std::error_code ec;
  if (path.is_relative()) {
    fs::path abs = fs::absolute(path, ec);
    if (!ec) path = abs;
  }
  // lexically_normal() keeps a trailing slash, which would add an empty last component and upset
  // the comparison in inside(). "/a/./b/" becomes "/a/b", while the root "/" stays.
  std::string s = path.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The game's folder under a base directory of the user's: the variable's value when it is
// absolute (relative values are invalid by the base-directory rules and are ignored), else
// under the home folder.
std::string userFolder(const char* variable, const char* underHome, const char* fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg && *xdg == '/') return normalised(std::string(xdg) + "/shopfloor");
  // An empty HOME counts as unset. The fallback names are relative, so they end up under the
  // current directory.
  const char* home = std::getenv("HOME");
  if (home && *home) return normalised(std::string(home) + underHome + "/shopfloor");
  return normalised(fallback);
}

// True when `candidate` names something strictly inside `folder` (both lexically normal).
bool inside(const fs::path& folder, const fs::path& candidate) {
  // Comparing whole components rather than characters keeps "/data/shop2" from passing as inside
  // "/data/shop".
  auto f = folder.begin();
  auto c = candidate.begin();
  for (; f != folder.end(); ++f, ++c) {
    if (c == candidate.end() || *f != *c) return false;
  }
  for (; c != candidate.end(); ++c)
    if (!c->empty()) return true;  // at least one real component below the folder
  return false;
}

}  // namespace

std::string DataFolder::defaultPath() { return userFolder("XDG_DATA_HOME", "/.local/share", ".shopfloor"); }

DataFolder::DataFolder(std::string path) : path_(normalised(path)) {}

DataFolder::~DataFolder() { save::finishWrites(); }

bool DataFolder::ensure() const {
  std::error_code ec;
  if (fs::is_directory(path_, ec)) return true;
  fs::create_directories(path_, ec);
  SF_FAIL_IF_V(ec || !fs::is_directory(path_), false, "Cannot create the data folder {}: {}", path_,
               ec ? ec.message() : "not a folder");
  return true;
}

std::optional<std::string> DataFolder::savePathFor(std::string_view savePath) const {
  // Plain joining, so savePath has to bring its own leading slash; fileNamed() adds one for bare
  // names.
  const std::string joined = path_ + std::string(savePath);
  // System calls end a path at the first NUL, so the file opened would differ from the path
  // checked here.
  const bool clean = savePath.find('\0') == std::string_view::npos;
  const fs::path folder(path_);
  const fs::path target = fs::path(joined).lexically_normal();
  // The lexical check catches "..", "/../x" and names glued to the folder's own name
  // ("x.dat" would land beside the folder, not in it).
  SF_FAIL_IF_V(!clean || !inside(folder, target), std::nullopt,
               "Refused save path \"{}\": it leaves the data folder {}", std::string(savePath), path_);
  // Runs only after the name is accepted, so a refused name creates nothing on disk.
  ensure();
  std::string out = target.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> DataFolder::fileNamed(std::string_view name) const {
  std::string rel(1, '/');
  rel.append(name);
  return savePathFor(rel);
}

void DataFolder::openForGame() {
  const Result<save::Recovery> r = save::completeInterruptedCommit(path_);
  std::error_code ec;
  // Listed after the recovery, so atStart_ reflects the folder as the recovery left it, and it is
  // filled even when the recovery failed.
  for (auto it = fs::directory_iterator(path_, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) atStart_.insert(it->path().string());
  if (!r) return stopGame("cannot complete the save an earlier run was making when it stopped: " + r.error().message());
  auto names = [&](const std::vector<std::string>& files) {
    std::string out;
    // Drops the folder and its slash: with path_ "/d", "/d/a.dat" is shown as "a.dat". The min()
    // keeps substr() from throwing on a shorter string.
    for (const std::string& f : files) out += (out.empty() ? "" : ", ") + f.substr(std::min(f.size(), path_.size() + 1));
    return out;
  };
  if (!r->completed.empty())
    Log::infof("Completed the save an earlier run was making when it stopped: {}", names(r->completed));
  if (!r->lost.empty())
    Log::errorf("The save an earlier run was making when it stopped was cut short: {} kept their earlier contents",
                names(r->lost));
  if (r->discarded) Log::info("An earlier run stopped before its last save began; the files stand as before it");
}

// The lock lives as long as the descriptor, so the kernel drops it even if the game crashes.
// O_CLOEXEC keeps programs the game starts from holding it on, and LOCK_NB returns at once instead
// of waiting.
Result<FolderLock> FolderLock::take(const std::string& folder, bool* inUse) {
  if (inUse) *inUse = false;
  // The folder itself is locked: no lock file to make, so a second game touches nothing, and a
  // read-only folder can be locked too.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error(fmt::format("the data folder {} cannot be opened: {}", folder, std::strerror(errno)));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close() may change errno.
    const int err = errno;
    ::close(fd);
    // Lets the caller tell a folder held elsewhere from other failures; it stays false for those.
    if (inUse) *inUse = err == EWOULDBLOCK;
    if (err == EWOULDBLOCK) return Error(fmt::format("the data folder {} is in use by another game", folder));
    return Error(fmt::format("the data folder {} cannot be locked: {}", folder, std::strerror(err)));
  }
  return FolderLock(fd);
}

// The source is left at -1, so its destructor closes nothing and the lock has one owner.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  // Without this check, moving a lock onto itself would close the descriptor and then keep its
  // stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void stopGame(const std::string& why) {
  save::stopWriting(Error(why));
  Log::errorf("The game stops: {}. It writes nothing more, so the files stay as they are; check the storage and "
              "start again", why);
  // There may be no current engine, in which case only the writing is stopped.
  if (Engine* e = Engine::current()) e->quit();
}

void stopOnUnreadableFile(const Error& error) { stopGame("cannot read " + error.message()); }

std::string CacheFolder::defaultPath() { return userFolder("XDG_CACHE_HOME", "/.cache", ".shopfloor-cache"); }

CacheFolder::CacheFolder(std::string path) : path_(normalised(path)) {}

std::optional<std::vector<std::uint8_t>> CacheFolder::read(std::string_view name) const {
  auto bytes = save::readFile(path_ + "/" + std::string(name));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool CacheFolder::write(std::string_view name, std::span<const std::uint8_t> bytes) const {
  // ec keeps create_directories() from throwing; whether the entry was kept is judged by the write
  // alone.
  std::error_code ec;
  fs::create_directories(path_, ec);
  const Status st = save::writeFileAtomic(path_ + "/" + std::string(name), bytes);
  if (!st) Log::infof("cache entry not kept: {}", st.error().message());
  return bool(st);
}

}  // namespace sf
