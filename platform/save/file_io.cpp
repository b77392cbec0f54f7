#include "platform/save/file_io.h"

// Index
//   files            descriptors, refusals of what is no regular file, the rename hook
//   temporaries      fresh names, sweeping what a killed run left, closing late
//   checksums        of temporaries and intent records
//   outcomes         failed writes, told once per file
//   one file         staged beside it, renamed over it
//   commits          several files as one: the intent record, its recovery at the next start
//   the save thread  the queue, the order of writes, waiting and failures
//   reads and moves  readFile, moveAside, removeFile, fileExists

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <condition_variable>
#include <deque>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sf::save {
namespace {

#ifdef __EMSCRIPTEN__
// A page served over plain http has no threads: the web build writes every save at once, and
// the page copies the data folder to the browser's storage a moment after it changed.
constexpr bool kThreads = false;
EM_JS(void, sf_files_changed, (), {
  if (Module["sfFilesChanged"]) Module["sfFilesChanged"]();
});
#else
constexpr bool kThreads = true;
void sf_files_changed() {}
#endif

// The errno of the latest failed system call of this thread: whether a failing save wants room
// or leave to write.
thread_local int lastErrno = 0;

std::string sysError(std::string_view what) {
  lastErrno = errno;
  return std::string(what) + ": " + std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Error notRegular(const std::string& path, const struct stat& st) {
  const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "something else";
  return ioError(path, std::string("not a regular file but ") + what, Error::Kind::NotRegular);
}

// What the save thread uses is never destroyed: it may still be writing while the game's
// statics go at exit.
// Files replaced, and files handed to the save thread, since the start, for the benchmarks.
std::atomic<std::uint64_t>& replaced() {
  static auto* n = new std::atomic<std::uint64_t>(0);
  return *n;
}
std::atomic<std::uint64_t>& handedFiles() {
  static auto* n = new std::atomic<std::uint64_t>(0);
  return *n;
}

std::mutex& hookMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::function<bool(const std::string&)>& renameHook() {
  static auto* hook = new std::function<bool(const std::string&)>;
  return *hook;
}

// A fresh name per write: whatever stands at an earlier name (a leftover of a killed run, a
// link put there) is neither written through nor in the way.
std::string temporaryName(const std::string& path) {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = (std::uint64_t(::getpid()) << 32) ^ counter.fetch_add(1) ^
                    std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  // splitmix64: neighbouring inputs give unrelated names.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  x ^= x >> 31;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(x));
  return path + kTemporaryMark + suffix;
}

// A killed run leaves its temporary behind; the first write of a path in a run removes those
// of that path (regular files only: anything else was not made by us).
void sweepTemporaries(const std::string& path) {
  static auto* m = new std::mutex;
  static auto* swept = new std::set<std::string>;
  {
    std::lock_guard lock(*m);
    if (!swept->insert(path).second) return;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string older = base + ".tmp";  // the one fixed name of earlier builds
  const std::string prefix = base + kTemporaryMark;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    const bool ours = name == older || (name.size() == prefix.size() + 16 && name.substr(0, prefix.size()) == prefix);
    if (!ours) continue;
    const std::string full = dir + "/" + std::string(name);
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
  }
  ::closedir(d);
}

// Replacing a file frees the old one's blocks, and on ext4 that waits for the disk: far the
// dearest part of a per-frame save. A handle kept on the old file moves the freeing to its
// last close, which this thread does; the file that stands at the path is the same either way.
class LateCloser {
 public:
  static LateCloser& instance() {
    static LateCloser* c = new LateCloser;  // never destroyed: the thread may outlive main
    return *c;
  }
  void close(int fd) {
    // A forked child has no such thread, and the lock may have been held at the fork.
    if (!kThreads || ::getpid() != owner_) {
      ::close(fd);
      return;
    }
    {
      std::lock_guard lock(m_);
      if (fds_.size() < kMaxWaiting) {
        fds_.push_back(fd);
        if (fds_.size() == 1) wake_.notify_one();  // with more waiting the thread is awake
        return;
      }
    }
    ::close(fd);  // the thread is behind: no more handles pile up
  }

 private:
  static constexpr std::size_t kMaxWaiting = 64;
  LateCloser() {
    if (!kThreads) return;
    std::thread([this] {
      std::unique_lock lock(m_);
      for (;;) {
        wake_.wait(lock, [this] { return !fds_.empty(); });
        const int fd = fds_.front();
        fds_.pop_front();
        lock.unlock();
        ::close(fd);
        lock.lock();
      }
    }).detach();
  }
  const pid_t owner_ = ::getpid();
  std::mutex m_;
  std::condition_variable wake_;
  std::deque<int> fds_;
};

}  // namespace

namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// FNV-1a over 64 bits: enough to tell a whole temporary or intent record from a torn one.
std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}
std::uint64_t checksum(std::string_view text) {
  return checksum(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string hex16(std::uint64_t v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

Status syncFolder(const std::string& dir, const std::string& forPath) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() < 0 || ::fsync(d.get()) != 0) return ioError(forPath, sysError("cannot flush the folder " + dir));
  return {};
}

// Reads a small file of our own (a temporary, an intent record) without the checks readFile
// makes for the player's files; NotFound when it is gone.
Result<std::vector<std::uint8_t>> readOwn(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0)
    return ioError(path, sysError("cannot open"), errno == ENOENT ? Error::Kind::NotFound : Error::Kind::Io);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ioError(path, sysError("cannot inspect"));
  if (!S_ISREG(st.st_mode)) return notRegular(path, st);
  if (static_cast<std::size_t>(st.st_size) > kMaxFileSize) return ioError(path, "too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ioError(path, sysError("cannot read"));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// Which files failed to be written and whether that was told: one line per file while the
// disk stays full, not one per save.
class Outcomes {
 public:
  static Outcomes& instance() {
    static auto* o = new Outcomes;  // used by the save thread, which may outlive main
    return *o;
  }
  void written(const std::string& path) {
    std::lock_guard lock(m_);
    failing_.erase(path);
  }
  void failed(const std::string& path) {
    std::lock_guard lock(m_);
    failing_.emplace(path, false);
  }
  bool firstFailure(const std::string& path) {
    std::lock_guard lock(m_);
    auto it = failing_.find(path);
    if (it == failing_.end()) return true;
    return !std::exchange(it->second, true);
  }
  // One commit's outcome: `failed` of its files did not get their bytes, `err` the errno why.
  void committed(std::size_t failed, int err) {
    if (failed == 0) return;
    std::lock_guard lock(m_);
    health_.failedWrites += failed;
    health_.deviceFull = err == ENOSPC || err == EDQUOT;
  }
  SaveHealth health() {
    std::lock_guard lock(m_);
    SaveHealth h = health_;
    h.unsavedFiles = failing_.size();
    return h;
  }

 private:
  std::mutex m_;
  std::map<std::string, bool> failing_;  // path -> told
  SaveHealth health_;
};

bool renameAllowed(const std::string& path) {
  std::function<bool(const std::string&)> hook;
  {
    std::lock_guard lock(hookMutex());
    hook = renameHook();
  }
  return !hook || hook(path);
}

// The new bytes of one file, written beside it under a fresh name.
struct Staged {
  std::string path, tmp;
  std::size_t size = 0;
  std::uint64_t sum = 0;
};

Result<Staged> stage(const std::string& path, std::span<const std::uint8_t> bytes, bool durable) {
  sweepTemporaries(path);
  Staged s{path, {}, bytes.size(), checksum(bytes)};
  int created = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    s.tmp = temporaryName(path);
    created = ::open(s.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (created >= 0 || errno != EEXIST) break;
  }
  Fd fd(created);
  if (fd.get() < 0) return ioError(path, sysError("cannot create " + s.tmp));
  auto abandon = [&](std::string reason) {
    ::close(fd.release());
    ::unlink(s.tmp.c_str());
    return ioError(path, std::move(reason));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(sysError("cannot write " + s.tmp));
    }
    done += static_cast<std::size_t>(n);
  }
  // Nothing is synced unless asked: the rename alone means a killed or crashed game leaves the
  // old or the new file. A power cut may lose the latest saves; ext4 writes the data of a file
  // renamed over another before the rename commits, so what is left is whole.
  if (durable && ::fdatasync(fd.get()) != 0) return abandon(sysError("cannot flush " + s.tmp));
  if (::close(fd.release()) != 0) {
    ::unlink(s.tmp.c_str());
    return ioError(path, sysError("cannot close " + s.tmp));
  }
  return s;
}

// Puts the staged bytes in place. The hook may stop it, as a kill just before would.
Status replace(const Staged& s) {
  if (!renameAllowed(s.path)) return ioError(s.path, "write abandoned before replacing the file");
  // O_PATH opens nothing (no FIFO waits, no device acts): it only keeps the old file alive.
  const int old = ::open(s.path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  if (::rename(s.tmp.c_str(), s.path.c_str()) != 0) {
    const std::string reason = sysError("cannot replace the file with " + s.tmp);
    if (old >= 0) ::close(old);
    return ioError(s.path, reason);
  }
  if (old >= 0) LateCloser::instance().close(old);
  replaced().fetch_add(1, std::memory_order_relaxed);
  sf_files_changed();
  return {};
}

// One file: the temporary renamed over it.
Status writeOne(const std::string& path, std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options) {
  Result<Staged> s = stage(path, bytes, options.durable);
  if (!s) return s.error();
  if (options.beforeRename && !options.beforeRename()) {
    ::unlink(s->tmp.c_str());
    return ioError(path, "write abandoned before replacing the file");
  }
  if (Status st = replace(*s); !st) {
    ::unlink(s->tmp.c_str());
    return st;
  }
  // Makes the rename itself survive a power cut; the new file is whole either way.
  if (options.durable)
    if (Status st = syncFolder(folderOf(path), path); !st) {
      Error e = st.error();
      e.reason = "replaced, but " + e.reason;
      return e;
    }
  return {};
}

// The deepest folder that holds every one of the paths.
std::string commonFolder(const std::vector<FileWrite>& files) {
  std::string common = folderOf(files.front().path);
  for (const FileWrite& f : files) {
    const std::string dir = folderOf(f.path);
    while (!(dir == common || (dir.size() > common.size() && dir.compare(0, common.size(), common) == 0 &&
                               (common == "/" || dir[common.size()] == '/'))))
      common = folderOf(common);
  }
  return common;
}

std::string relativeTo(const std::string& root, const std::string& path) {
  return root == "/" ? path.substr(1) : path.substr(root.size() + 1);
}

// The intent record: what the renames of a commit will be, closed by its own checksum so that
// one torn by a kill while it was written reads as none.
//   shopfloor commit 1
//   <count>
//   <size> <checksum> <temporary's 16 hex digits> <length>:<name relative to the record's folder>
//   end <checksum of everything before "end">
constexpr std::string_view kIntentHeader = "shopfloor commit 1\n";

std::string intentText(const std::string& root, const std::vector<Staged>& staged) {
  std::string text(kIntentHeader);
  text += std::to_string(staged.size()) + "\n";
  for (const Staged& s : staged) {
    const std::string name = relativeTo(root, s.path);
    text += std::to_string(s.size) + " " + hex16(s.sum) + " " + s.tmp.substr(s.path.size() + std::strlen(kTemporaryMark)) +
            " " + std::to_string(name.size()) + ":" + name + "\n";
  }
  text += "end " + hex16(checksum(text)) + "\n";
  return text;
}

struct IntentEntry {
  std::string path, tmp;
  std::size_t size = 0;
  std::uint64_t sum = 0;
};

std::optional<std::vector<IntentEntry>> parseIntent(const std::string& root, std::string_view text) {
  const auto end = text.rfind("end ");
  if (text.substr(0, kIntentHeader.size()) != kIntentHeader || end == std::string_view::npos ||
      text.substr(end) != "end " + hex16(checksum(text.substr(0, end))) + "\n")
    return std::nullopt;
  std::string_view rest = text.substr(kIntentHeader.size(), end - kIntentHeader.size());
  auto number = [&](char stop) -> std::optional<unsigned long long> {
    const auto at = rest.find(stop);
    if (at == std::string_view::npos || at == 0 || at > 20) return std::nullopt;
    unsigned long long v = 0;
    for (char c : rest.substr(0, at)) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + unsigned(c - '0');
    }
    rest.remove_prefix(at + 1);
    return v;
  };
  auto word = [&](std::size_t n) -> std::optional<std::string> {
    if (rest.size() < n + 1 || rest[n] != ' ') return std::nullopt;
    std::string w(rest.substr(0, n));
    rest.remove_prefix(n + 1);
    return w;
  };
  const auto count = number('\n');
  if (!count || *count > 4096) return std::nullopt;
  std::vector<IntentEntry> out;
  for (unsigned long long i = 0; i < *count; ++i) {
    const auto size = number(' ');
    const auto sum = word(16);
    const auto suffix = word(16);
    const auto length = number(':');
    if (!size || !sum || !suffix || !length || rest.size() < *length + 1 || rest[*length] != '\n') return std::nullopt;
    const std::string name(rest.substr(0, *length));
    rest.remove_prefix(*length + 1);
    // A name that leaves the record's folder is not one this writer made.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
      return std::nullopt;
    IntentEntry e;
    e.path = (root == "/" ? "/" : root + "/") + name;
    e.tmp = e.path + kTemporaryMark + *suffix;
    e.size = *size;
    e.sum = std::strtoull(sum->c_str(), nullptr, 16);
    out.push_back(std::move(e));
  }
  if (!rest.empty()) return std::nullopt;
  return out;
}

Result<Recovery> recoverOne(const std::string& root) {
  Recovery r;
  const std::string intent = root + "/" + kIntentName;
  Result<std::vector<std::uint8_t>> bytes = readOwn(intent);
  if (!bytes) return bytes.error().kind == Error::Kind::NotFound ? Result<Recovery>(r) : Result<Recovery>(bytes.error());
  const auto entries =
      parseIntent(root, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!entries) {
    // Torn while it was written: no rename had begun. Its temporaries go with the next sweep.
    ::unlink(intent.c_str());
    r.discarded = true;
    return r;
  }
  std::vector<const IntentEntry*> whole, torn;
  bool begun = false;  // a temporary is gone: its rename was made
  for (const IntentEntry& e : *entries) {
    Result<std::vector<std::uint8_t>> t = readOwn(e.tmp);
    if (!t && t.error().kind == Error::Kind::NotFound) {
      begun = true;
      continue;
    }
    if (!t) return t.error();
    (t->size() == e.size && checksum(*t) == e.sum ? whole : torn).push_back(&e);
  }
  if (!torn.empty() && !begun) {
    // A power cut took bytes of a commit that was not flushed, before any rename: none of it.
    for (const IntentEntry& e : *entries) ::unlink(e.tmp.c_str());
    ::unlink(intent.c_str());
    r.discarded = true;
    return r;
  }
  std::set<std::string> folders{root};
  for (const IntentEntry* e : whole) {
    if (Status st = replace(Staged{e->path, e->tmp, e->size, e->sum}); !st) return st.error();
    r.completed.push_back(e->path);
    folders.insert(folderOf(e->path));
  }
  for (const IntentEntry* e : torn) {
    ::unlink(e->tmp.c_str());
    r.lost.push_back(e->path);
  }
  for (const std::string& f : folders)
    if (Status st = syncFolder(f, intent); !st) return st.error();
  ::unlink(intent.c_str());
  return r;
}

// Where a commit that did not end (a rename failed, or a test's hook stopped it) left its intent
// record: the next commit completes it first.
std::mutex& leftoverMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<std::string>& leftovers() {
  static auto* s = new std::set<std::string>;
  return *s;
}

void completeLeftovers() {
  std::set<std::string> roots;
  {
    std::lock_guard lock(leftoverMutex());
    roots.swap(leftovers());
  }
  for (const std::string& root : roots) {
    if (!recoverOne(root)) {
      std::lock_guard lock(leftoverMutex());
      leftovers().insert(root);
    }
  }
}

// Writes the files as one commit now; one error per file that did not get its new bytes.
// `began`, when given, tells whether the commit began (its intent record whole, or its one
// file replaced): a failure after that leaves it for the next commit or the next start to
// complete.
std::vector<Error> commitNow(const std::vector<FileWrite>& files, bool durable, const AtomicWriteOptions& options = {},
                             bool* began = nullptr) {
  completeLeftovers();
  if (began) *began = false;
  std::vector<Error> failed;
  // One error per file, the one that stopped the commit first.
  auto all = [&](const Error& e) {
    failed.push_back(e);
    for (const FileWrite& f : files)
      if (f.path != e.file) failed.push_back(ioError(f.path, "not written: " + e.message()));
    return failed;
  };
  if (files.size() == 1) {
    AtomicWriteOptions o = options;
    o.durable = durable;
    if (Status st = writeOne(files[0].path, files[0].bytes, o); !st) failed.push_back(st.error());
    if (began) *began = failed.empty();
    return failed;
  }
  // A rename cannot put a file where a folder stands: found now, before the commit begins,
  // rather than half way through its renames.
  for (const FileWrite& f : files) {
    struct stat st {};
    if (::lstat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return all(ioError(f.path, "a folder stands where the file goes"));
  }
  std::vector<Staged> staged;
  auto unstage = [&] {
    for (const Staged& s : staged) ::unlink(s.tmp.c_str());
  };
  for (const FileWrite& f : files) {
    Result<Staged> s = stage(f.path, f.bytes, durable);
    if (!s) {
      unstage();
      return all(s.error());
    }
    staged.push_back(std::move(*s));
  }
  const std::string root = commonFolder(files);
  const std::string intent = root + "/" + kIntentName;
  {
    const std::string text = intentText(root, staged);
    Fd fd(::open(intent.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    bool ok = fd.get() >= 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
      const auto n = ::write(fd.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && (!durable || ::fdatasync(fd.get()) == 0);
    if (!ok) {
      const Error e = ioError(intent, sysError("cannot write the commit record"));
      if (fd.get() >= 0) ::close(fd.release());
      ::unlink(intent.c_str());
      unstage();
      return all(e);
    }
    if (::close(fd.release()) != 0) {
      const Error e = ioError(intent, sysError("cannot close the commit record"));
      ::unlink(intent.c_str());
      unstage();
      return all(e);
    }
  }
  std::set<std::string> folders{root};
  for (const Staged& s : staged) folders.insert(folderOf(s.path));
  if (durable)
    for (const std::string& f : folders)
      if (Status st = syncFolder(f, intent); !st) {
        ::unlink(intent.c_str());
        unstage();
        return all(st.error());
      }
  // From here the commit is made: what a kill leaves, the next start completes.
  if (began) *began = true;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (Status st = replace(staged[i]); !st) {
      std::lock_guard lock(leftoverMutex());
      leftovers().insert(root);
      for (std::size_t k = i; k < staged.size(); ++k)
        failed.push_back(k == i ? st.error() : ioError(staged[k].path, "not written yet: " + st.error().message()));
      return failed;
    }
  }
  if (durable)
    for (const std::string& f : folders)
      if (Status st = syncFolder(f, intent); !st) {
        // The files are in place; only the record stays, and the next commit or start removes it.
        std::lock_guard lock(leftoverMutex());
        leftovers().insert(root);
        return failed;
      }
  ::unlink(intent.c_str());
  return failed;
}

// Commits and tells the failures apart from their repeats.
std::vector<Error> commitAndNote(const std::vector<FileWrite>& files, bool durable,
                                 const AtomicWriteOptions& options = {}, bool* began = nullptr) {
  lastErrno = 0;
  std::vector<Error> failed = commitNow(files, durable, options, began);
  Outcomes& o = Outcomes::instance();
  o.committed(failed.size(), lastErrno);
  for (const FileWrite& f : files) {
    const bool bad = std::any_of(failed.begin(), failed.end(), [&](const Error& e) { return e.file == f.path; });
    if (bad)
      o.failed(f.path);
    else
      o.written(f.path);
  }
  return failed;
}

// The writes of the commit group open on this thread.
struct OpenGroup {
  int depth = 0;
  bool durable = false;
  std::vector<FileWrite> files;

  void add(std::string path, std::vector<std::uint8_t> bytes) {
    for (FileWrite& f : files)
      if (f.path == path) {
        f.bytes = std::move(bytes);
        return;
      }
    files.push_back({std::move(path), std::move(bytes)});
  }
  const std::vector<std::uint8_t>* find(const std::string& path) const {
    for (const FileWrite& f : files)
      if (f.path == path) return &f.bytes;
    return nullptr;
  }
};
thread_local OpenGroup openGroup;

// One commit handed to the save thread.
struct Job {
  std::vector<FileWrite> files;
  bool durable = false;
};

// The commits waiting, as one: each file once, with the bytes of its last commit, durable if any
// of them is. Files keep the order they first came in.
Job mergedJob(const std::deque<Job>& jobs) {
  Job all;
  for (const Job& j : jobs) {
    all.durable = all.durable || j.durable;
    for (const FileWrite& f : j.files) {
      auto same = std::find_if(all.files.begin(), all.files.end(), [&](const FileWrite& g) { return g.path == f.path; });
      if (same != all.files.end())
        same->bytes = f.bytes;
      else
        all.files.push_back(f);
    }
  }
  return all;
}

// The writer thread of writeFileSoon. When the commits waiting save a file more than once, they
// are written as one commit (mergedJob): what stands on disk after a kill is still a moment of
// the game, the one after the last of them, or the one before the first.
class Writer {
 public:
  static Writer& instance() {
    static Writer* w = new Writer;  // never destroyed: the thread may outlive main
    return *w;
  }

  void hand(std::vector<FileWrite> files, bool durable) {
    if (files.empty()) return;
    if (std::optional<Error> stop = stopped()) {
      std::lock_guard lock(m_);
      for (const FileWrite& f : files) {
        Outcomes::instance().failed(f.path);
        if (Outcomes::instance().firstFailure(f.path))
          refused_.push_back(ioError(f.path, "not written: " + stop->message()));
      }
      return;
    }
    if (forked()) {
      for (Error& e : commitAndNote(files, durable))
        if (Outcomes::instance().firstFailure(e.file)) childFailures_.push_back(std::move(e));
      return;
    }
    handedFiles().fetch_add(files.size(), std::memory_order_relaxed);
    std::unique_lock lock(m_);
    room_.wait(lock, [this] { return jobs_.size() < kMaxWaiting; });
    jobs_.push_back({std::move(files), durable});
    ++handed_;
    // A thread between saves is woken only when it sleeps or enough waits to be worth a call.
    if (waiting_ && (asleep_ || jobs_.size() >= kWakeFor)) {
      waiting_ = false;
      work_.notify_one();
    }
  }

  // The bytes the file will hold once the writes handed over are done, if one of them is its.
  std::optional<std::vector<std::uint8_t>> pending(const std::string& path) {
    if (const std::vector<std::uint8_t>* mine = openGroup.find(path)) return *mine;
    if (forked()) return std::nullopt;
    std::lock_guard lock(m_);
    for (auto j = jobs_.rbegin(); j != jobs_.rend(); ++j)
      for (auto f = j->files.rbegin(); f != j->files.rend(); ++f)
        if (f->path == path) return f->bytes;
    return std::nullopt;
  }

  void finish() {
    if (forked() || std::this_thread::get_id() == thread_) return;
    std::unique_lock lock(m_);
    const std::uint64_t upTo = handed_;
    work_.notify_one();  // a thread between saves writes these now rather than when it looks again
    done_.wait(lock, [&] { return ended_ >= upTo; });
  }

  std::vector<Error> takeFailures() {
    if (forked()) return std::exchange(childFailures_, {});
    std::lock_guard lock(m_);
    std::vector<Error> out = std::exchange(failures_, {});
    for (Error& e : std::exchange(refused_, {})) out.push_back(std::move(e));
    return out;
  }

  void stop(const Error& why) {
    std::lock_guard lock(stopMutex_);
    if (!stopped_) stopped_ = why;
  }
  std::optional<Error> stopped() {
    std::lock_guard lock(stopMutex_);
    return stopped_;
  }
  void resume() {
    std::lock_guard lock(stopMutex_);
    stopped_.reset();
  }

 private:
  static constexpr std::size_t kMaxWaiting = 512;
  static constexpr std::chrono::milliseconds kLookAgain{4};
  static constexpr std::size_t kWakeFor = 8;  // saves waiting that are worth waking the thread for

  Writer() {
    if (!kThreads) return;
    std::thread t([this] { run(); });
    thread_ = t.get_id();
    t.detach();
    // Saves handed over in the last frames still reach the disk when the game ends normally.
    std::atexit([] { instance().finish(); });
  }

  void run() {
    std::unique_lock lock(m_);
    const auto waiting = [this] { return !jobs_.empty(); };
    for (;;) {
      // The game saves in bursts. Between saves the thread looks again a moment later by
      // itself, so that a save made then costs the game no wake-up call to another core (dear
      // next to the save itself); only once nothing came for that long does it sleep until woken.
      waiting_ = true;
      if (!work_.wait_for(lock, kLookAgain, waiting)) {
        asleep_ = true;
        work_.wait(lock, waiting);
        asleep_ = false;
      }
      waiting_ = false;
      // The jobs stay in the queue while they are written: until the renames their bytes are not
      // yet what a read of the file finds. Jobs handed over meanwhile wait for the next round.
      std::size_t taken = 1;
      Job merged;
      if (jobs_.size() > 1) {
        merged = mergedJob(jobs_);
        std::size_t writes = 0;
        for (const Job& j : jobs_) writes += j.files.size();
        if (merged.files.size() < writes) taken = jobs_.size();
      }
      const Job& job = taken > 1 ? merged : jobs_.front();
      lock.unlock();
      bool began = false;
      std::vector<Error> failed = commitAndNote(job.files, job.durable, {}, &began);
      if (taken > 1 && !failed.empty() && !began) {
        // One file that cannot be written stops its own commit, not the others merged with it:
        // they go one by one, as they were handed over. (Once begun, the merged commit is the
        // next start's to complete: going back to older bytes would show a mix.)
        failed.clear();
        for (std::size_t i = 0; i < taken; ++i)
          for (Error& e : commitAndNote(jobs_[i].files, jobs_[i].durable)) failed.push_back(std::move(e));
      }
      lock.lock();
      for (std::size_t i = 0; i < taken; ++i) jobs_.pop_front();
      room_.notify_all();
      for (Error& e : failed)
        if (Outcomes::instance().firstFailure(e.file)) failures_.push_back(std::move(e));
      ended_ += taken;
      done_.notify_all();
    }
  }

  // A forked child has no such thread, and the lock may have been held at the fork: it writes
  // at once and keeps its failures apart, as a build without threads does.
  bool forked() const { return !kThreads || ::getpid() != owner_; }

  const pid_t owner_ = ::getpid();
  std::vector<Error> childFailures_;
  std::thread::id thread_;
  std::mutex m_;
  std::condition_variable work_, room_, done_;
  std::deque<Job> jobs_;  // deque: the front stays where it is while others are added
  std::uint64_t handed_ = 0, ended_ = 0;
  bool waiting_ = false;  // the thread waits for saves and has not been woken yet
  bool asleep_ = false;   // and it waits to be woken, not looking again by itself
  std::vector<Error> failures_;
  std::vector<Error> refused_;  // writes refused after writing was stopped
  std::mutex stopMutex_;
  std::optional<Error> stopped_;
};

// Only the open and the read of a file can fail in passing: another process holding the file
// (EACCES on some file systems), too many open files, a flaky medium.
Result<std::vector<std::uint8_t>> readOnce(const std::string& path) {
  // The kind is checked before the open: opening a FIFO waits for a writer for ever, and
  // opening a device can act on it. O_NONBLOCK covers one swapped in between the two.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const auto kind = errno == ENOENT ? Error::Kind::NotFound
                      : errno == ELOOP ? Error::Kind::NotRegular  // links that lead round in a circle
                                       : Error::Kind::Io;
    return ioError(path, sysError("cannot open"), kind);
  }
  if (!S_ISREG(st.st_mode)) return notRegular(path, st);
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const auto kind = errno == ENOENT ? Error::Kind::NotFound : Error::Kind::Io;
    return ioError(path, sysError("cannot open"), kind);
  }
  if (::fstat(fd.get(), &st) != 0) return ioError(path, sysError("cannot inspect"));
  if (!S_ISREG(st.st_mode)) return notRegular(path, st);
  // Too large is what the file is, not a failure in passing: Invalid, never tried again.
  if (static_cast<std::size_t>(st.st_size) > kMaxFileSize)
    return ioError(path, "file of " + std::to_string(st.st_size) + " bytes is too large for a save file",
                   Error::Kind::Invalid);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // The size can change under us; read until end of file, within the limit.
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() >= kMaxFileSize) {
        std::uint8_t probe;
        const auto n = ::read(fd.get(), &probe, 1);
        if (n == 0) break;
        return ioError(path, "file is too large for a save file", Error::Kind::Invalid);
      }
      bytes.resize(std::min(kMaxFileSize, bytes.size() + 4096));
    }
    const auto n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ioError(path, sysError("cannot read"));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

void setRenameHookForTests(std::function<bool(const std::string& path)> hook) {
  finishWrites();
  std::lock_guard lock(hookMutex());
  renameHook() = std::move(hook);
}

CommitGroup::CommitGroup(Durability durability) : outer_(openGroup.depth == 0) {
  ++openGroup.depth;
  openGroup.durable = openGroup.durable || durability == Durability::powerCut;
}

CommitGroup::~CommitGroup() {
  if (--openGroup.depth > 0) return;
  std::vector<FileWrite> files = std::move(openGroup.files);
  const bool durable = openGroup.durable;
  openGroup = {};
  Writer::instance().hand(std::move(files), durable);
}

Status CommitGroup::commitAndWait() {
  if (!outer_) return {};
  std::vector<FileWrite> files = std::move(openGroup.files);
  openGroup.files.clear();
  finishWrites();
  if (files.empty()) return {};
  if (std::optional<Error> stop = Writer::instance().stopped())
    return ioError(files.front().path, "not written: " + stop->message());
  std::vector<Error> failed = commitAndNote(files, openGroup.durable);
  if (!failed.empty()) return failed.front();
  return {};
}

bool inCommitGroup() { return openGroup.depth > 0; }

Result<Recovery> completeInterruptedCommit(const std::string& folder) {
  finishWrites();
  Recovery all;
  // The record lies in the deepest folder of its commit's files: the folder or one below it.
  constexpr int kDepth = 3;     // save paths go no deeper
  constexpr std::size_t kMost = 256;  // folders looked into
  std::vector<std::pair<std::string, int>> folders{{folder, 0}};
  for (std::size_t i = 0; i < folders.size() && folders.size() < kMost; ++i) {
    if (folders[i].second >= kDepth) continue;
    DIR* d = ::opendir(folders[i].first.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      const std::string full = folders[i].first + "/" + std::string(name);
      struct stat st {};
      if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.emplace_back(full, folders[i].second + 1);
    }
    ::closedir(d);
  }
  for (const auto& [f, depth] : folders) {
    Result<Recovery> r = recoverOne(f);
    if (!r) return r.error();
    all.discarded = all.discarded || r->discarded;
    all.completed.insert(all.completed.end(), r->completed.begin(), r->completed.end());
    all.lost.insert(all.lost.end(), r->lost.begin(), r->lost.end());
  }
  return all;
}

Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
  if (auto bytes = Writer::instance().pending(path)) return std::move(*bytes);
  Result<std::vector<std::uint8_t>> r = readOnce(path);
  for (int tries = 1; !r && r.error().kind == Error::Kind::Io && tries < kReadTries; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2 << (2 * tries)));  // 8, 32, 128 ms
    r = readOnce(path);
  }
  if (!r && r.error().kind == Error::Kind::Io) {
    Error e = r.error();
    e.reason += " (tried " + std::to_string(kReadTries) + " times)";
    return e;
  }
  return r;
}

Status writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options) {
  if (inCommitGroup()) {
    openGroup.add(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return {};
  }
  finishWrites();
  if (std::optional<Error> stop = Writer::instance().stopped()) return ioError(path, "not written: " + stop->message());
  std::vector<Error> failed = commitAndNote({FileWrite{path, {bytes.begin(), bytes.end()}}}, options.durable, options);
  if (!failed.empty()) return failed.front();
  return {};
}

void writeFileSoon(std::string path, std::vector<std::uint8_t> bytes) {
  if (inCommitGroup()) return openGroup.add(std::move(path), std::move(bytes));
  std::vector<FileWrite> one;
  one.push_back({std::move(path), std::move(bytes)});
  Writer::instance().hand(std::move(one), false);
}

void finishWrites() { Writer::instance().finish(); }

std::uint64_t filesReplaced() { return replaced().load(std::memory_order_relaxed); }
std::uint64_t filesHandedOver() { return handedFiles().load(std::memory_order_relaxed); }

std::vector<Error> takeWriteFailures() { return Writer::instance().takeFailures(); }

bool firstFailureSinceWritten(const std::string& path) { return Outcomes::instance().firstFailure(path); }

SaveHealth saveHealth() { return Outcomes::instance().health(); }

void stopWriting(const Error& why) { Writer::instance().stop(why); }

std::optional<Error> writingStopped() { return Writer::instance().stopped(); }

void resumeWritingForTests() { Writer::instance().resume(); }

Result<bool> removeFile(const std::string& path) {
  finishWrites();
  // A deleted file holds nothing that failed to reach it.
  Outcomes::instance().written(path);
  if (::unlink(path.c_str()) == 0) {
    sf_files_changed();
    return true;
  }
  if (errno == ENOENT) return false;
  return ioError(path, sysError("cannot delete"));
}

bool fileExists(const std::string& path) {
  if (Writer::instance().pending(path)) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> moveAside(const std::string& path) {
  finishWrites();
  std::string aside = path + ".damaged";
  struct stat st {};
  for (int n = 1; ::lstat(aside.c_str(), &st) == 0; ++n) aside = path + ".damaged." + std::to_string(n);
  if (::rename(path.c_str(), aside.c_str()) != 0) return ioError(path, sysError("cannot move aside"));
  sf_files_changed();
  return aside;
}

}  // namespace sf::save
