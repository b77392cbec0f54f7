#include "platform/save/file_io.h"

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

std::string sysError(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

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

void setRenameHookForTests(std::function<bool(const std::string& path)> hook) {
  finishWrites();
  std::lock_guard lock(hookMutex());
  renameHook() = std::move(hook);
}

namespace {

Status writeNow(const std::string& path, std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options) {
  sweepTemporaries(path);
  std::string tmp;
  int created = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = temporaryName(path);
    created = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (created >= 0 || errno != EEXIST) break;
  }
  Fd fd(created);
  if (fd.get() < 0) return ioError(path, sysError("cannot create " + tmp));
  auto abandon = [&](std::string reason) {
    ::close(fd.release());
    ::unlink(tmp.c_str());
    return ioError(path, std::move(reason));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(sysError("cannot write " + tmp));
    }
    done += static_cast<std::size_t>(n);
  }
  // Nothing is synced unless asked: the rename alone means a killed or crashed
  // game leaves the old or the new file. A power cut may lose the latest saves;
  // ext4 writes the data of a file renamed over another before the rename
  // commits, so what is left is whole. Syncing would double a per-frame save.
  if (options.durable && ::fdatasync(fd.get()) != 0) return abandon(sysError("cannot flush " + tmp));
  if (::close(fd.release()) != 0) {
    ::unlink(tmp.c_str());
    return ioError(path, sysError("cannot close " + tmp));
  }
  bool go = !options.beforeRename || options.beforeRename();
  if (go) {
    std::function<bool(const std::string&)> hook;
    {
      std::lock_guard lock(hookMutex());
      hook = renameHook();
    }
    go = !hook || hook(path);
  }
  if (!go) {
    ::unlink(tmp.c_str());
    return ioError(path, "write abandoned before replacing the file");
  }
  // O_PATH opens nothing (no FIFO waits, no device acts): it only keeps the old file alive.
  const int old = ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string reason = sysError("cannot replace the file with " + tmp);
    if (old >= 0) ::close(old);
    ::unlink(tmp.c_str());
    return ioError(path, reason);
  }
  if (old >= 0) LateCloser::instance().close(old);
  sf_files_changed();
  if (options.durable) {
    // Makes the rename itself survive a power cut; the new file is whole either way.
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0 || ::fsync(d.get()) != 0)
      return ioError(path, sysError("replaced, but cannot flush the folder " + dir));
  }
  return {};
}

// The writer thread of writeFileSoon. Writes are not merged: two saves of one file are both
// made, so that what stands on disk after a kill is always a moment of the game.
class Writer {
 public:
  static Writer& instance() {
    static Writer* w = new Writer;  // never destroyed: the thread may outlive main
    return *w;
  }

  void hand(std::string path, std::vector<std::uint8_t> bytes) {
    if (forked()) {
      if (Status st = writeNow(path, bytes, {}); !st) childFailures_.push_back(st.error());
      return;
    }
    std::unique_lock lock(m_);
    room_.wait(lock, [this] { return jobs_.size() < kMaxWaiting; });
    jobs_.push_back({std::move(path), std::move(bytes)});
    ++handed_;
    // A thread between saves is woken only when it sleeps or enough waits to be worth a call.
    if (waiting_ && (asleep_ || jobs_.size() >= kWakeFor)) {
      waiting_ = false;
      work_.notify_one();
    }
  }

  // The bytes the file will hold once the writes handed over are done, if one of them is its.
  std::optional<std::vector<std::uint8_t>> pending(const std::string& path) {
    if (forked()) return std::nullopt;
    std::lock_guard lock(m_);
    for (auto j = jobs_.rbegin(); j != jobs_.rend(); ++j)
      if (j->path == path) return j->bytes;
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
    return std::exchange(failures_, {});
  }

 private:
  struct Job {
    std::string path;
    std::vector<std::uint8_t> bytes;
  };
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
      // The job stays in the queue while it is written: until the rename its bytes are not
      // yet what a read of the file finds.
      Job& job = jobs_.front();
      lock.unlock();
      Status st = writeNow(job.path, job.bytes, {});
      lock.lock();
      jobs_.pop_front();
      room_.notify_one();
      if (!st) failures_.push_back(st.error());
      ++ended_;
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
};

}  // namespace

Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
  if (auto bytes = Writer::instance().pending(path)) return std::move(*bytes);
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
  if (static_cast<std::size_t>(st.st_size) > kMaxFileSize)
    return ioError(path, "file of " + std::to_string(st.st_size) + " bytes is too large for a save file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // The size can change under us; read until end of file, within the limit.
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() >= kMaxFileSize) {
        std::uint8_t probe;
        const auto n = ::read(fd.get(), &probe, 1);
        if (n == 0) break;
        return ioError(path, "file is too large for a save file");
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

Status writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes,
                       const AtomicWriteOptions& options) {
  finishWrites();
  return writeNow(path, bytes, options);
}

void writeFileSoon(std::string path, std::vector<std::uint8_t> bytes) {
  Writer::instance().hand(std::move(path), std::move(bytes));
}

void finishWrites() { Writer::instance().finish(); }

std::vector<Error> takeWriteFailures() { return Writer::instance().takeFailures(); }

Result<bool> removeFile(const std::string& path) {
  finishWrites();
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
