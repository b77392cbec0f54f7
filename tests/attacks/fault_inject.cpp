// Preloaded into the game by the attack tests (LD_PRELOAD) to stop it or fail its file calls at
// exact points, counted over the whole process (every thread):
//
//   SF_FAULT_KILL_AT=N      SIGKILL at the entry of the N-th counted call (it does not happen)
//   SF_FAULT_COUNT=kinds    what is counted, of "rename" and "fsync" (default both; fsync takes
//                           fdatasync too)
//   SF_FAULT_TRACE=FILE     appends "N rename NEWPATH" or "N fsync PATH" for each counted call
//   SF_FAULT_READ=PATH      opens (O_RDONLY) of PATH fail, or reads of it, with SF_FAULT_ERRNO
//   SF_FAULT_READ_ON=open|read   which of the two fails (default open)
//   SF_FAULT_SAVE=PREFIX    creating a save's temporary (a name with ".tmp-") whose path begins
//                           with PREFIX ("DIR/" for a whole folder) fails with SF_FAULT_ERRNO: a
//                           full device or a folder that cannot be written, as the root user
//                           meets them too (root ignores chmod)
//   SF_FAULT_ERRNO=EIO      EIO, EMFILE, EACCES, ENOSPC, EROFS or a number
//   SF_FAULT_TIMES=K        only the first K such calls fail (default: every one)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct Settings {
  long killAt = 0;
  bool renames = true, syncs = true;
  std::string trace;
  std::string readPath, savePath;
  bool onRead = false;
  int err = EIO;
  long times = -1;

  Settings() {
    if (const char* v = std::getenv("SF_FAULT_KILL_AT")) killAt = std::atol(v);
    if (const char* v = std::getenv("SF_FAULT_COUNT")) {
      renames = std::strstr(v, "rename") != nullptr;
      syncs = std::strstr(v, "fsync") != nullptr;
    }
    if (const char* v = std::getenv("SF_FAULT_TRACE")) trace = v;
    if (const char* v = std::getenv("SF_FAULT_READ")) readPath = v;
    if (const char* v = std::getenv("SF_FAULT_SAVE")) savePath = v;
    if (const char* v = std::getenv("SF_FAULT_READ_ON")) onRead = std::strcmp(v, "read") == 0;
    if (const char* v = std::getenv("SF_FAULT_TIMES")) times = std::atol(v);
    if (const char* v = std::getenv("SF_FAULT_ERRNO")) {
      err = std::strcmp(v, "EIO") == 0      ? EIO
            : std::strcmp(v, "EMFILE") == 0 ? EMFILE
            : std::strcmp(v, "EACCES") == 0 ? EACCES
            : std::strcmp(v, "ENOSPC") == 0 ? ENOSPC
            : std::strcmp(v, "EROFS") == 0  ? EROFS
                                            : std::atoi(v);
    }
  }
};

const Settings& settings() {
  static const Settings s;
  return s;
}

std::atomic<long> counted{0};
std::atomic<long> failed{0};
std::mutex fdsMutex;
std::set<int>& faultyFds() {
  static auto* s = new std::set<int>;
  return *s;
}

std::string pathOf(int fd) {
  char link[64], out[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, out, sizeof out - 1);
  return n > 0 ? std::string(out, size_t(n)) : std::string("?");
}

// Counts one call; stops the process when it is the one asked for.
void count(const char* kind, const std::string& what) {
  const Settings& s = settings();
  const long n = ++counted;
  if (!s.trace.empty()) {
    if (FILE* f = std::fopen(s.trace.c_str(), "a")) {
      std::fprintf(f, "%ld %s %s\n", n, kind, what.c_str());
      std::fclose(f);
    }
  }
  if (s.killAt > 0 && n == s.killAt) ::kill(::getpid(), SIGKILL);
}

bool failNow() {
  const Settings& s = settings();
  return s.times < 0 || ++failed <= s.times;
}

bool isFaulty(const char* path) { return !settings().readPath.empty() && path && settings().readPath == path; }

int opened(const char* path, int flags, int fd) {
  if (fd >= 0 && settings().onRead && isFaulty(path) && (flags & O_ACCMODE) == O_RDONLY) {
    std::lock_guard lock(fdsMutex);
    faultyFds().insert(fd);
  }
  return fd;
}

bool isSaveTemporary(const char* path, int flags) {
  const std::string& dir = settings().savePath;
  return !dir.empty() && path && (flags & O_CREAT) && std::strncmp(path, dir.c_str(), dir.size()) == 0 &&
         std::strstr(path + dir.size(), ".tmp-") != nullptr;
}

bool refuseOpen(const char* path, int flags) {
  if (isSaveTemporary(path, flags)) return failNow();
  return !settings().onRead && isFaulty(path) && (flags & O_ACCMODE) == O_RDONLY && failNow();
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  if (settings().renames) count("rename", to);
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (settings().renames) count("rename", to);
  return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (settings().renames) count("rename", to);
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
  if (settings().syncs) count("fsync", pathOf(fd));
  return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  if (settings().syncs) count("fsync", pathOf(fd));
  return real<int (*)(int)>("fdatasync")(fd);
}

// open and open64 alike: the mode is there only when a file may be made.
#define SF_FAULT_OPEN(name)                                                                   \
  int name(const char* path, int flags, ...) {                                                \
    mode_t mode = 0;                                                                          \
    if (flags & (O_CREAT | O_TMPFILE)) {                                                      \
      va_list ap;                                                                             \
      va_start(ap, flags);                                                                    \
      mode = va_arg(ap, mode_t);                                                              \
      va_end(ap);                                                                             \
    }                                                                                         \
    if (refuseOpen(path, flags)) {                                                            \
      errno = settings().err;                                                                 \
      return -1;                                                                              \
    }                                                                                         \
    return opened(path, flags, real<int (*)(const char*, int, ...)>(#name)(path, flags, mode)); \
  }
SF_FAULT_OPEN(open)
SF_FAULT_OPEN(open64)
#undef SF_FAULT_OPEN

ssize_t read(int fd, void* buf, size_t n) {
  if (settings().onRead) {
    bool faulty = false;
    {
      std::lock_guard lock(fdsMutex);
      faulty = faultyFds().count(fd) > 0;
    }
    if (faulty && failNow()) {
      errno = settings().err;
      return -1;
    }
  }
  return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

int close(int fd) {
  if (settings().onRead) {
    std::lock_guard lock(fdsMutex);
    faultyFds().erase(fd);
  }
  return real<int (*)(int)>("close")(fd);
}

}  // extern "C"
