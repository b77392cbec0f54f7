#include "platform/save/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace sf::save {
namespace {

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

}  // namespace

Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const auto kind = errno == ENOENT ? Error::Kind::NotFound : Error::Kind::Io;
    return ioError(path, sysError("cannot open"), kind);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ioError(path, sysError("cannot inspect"));
  if (!S_ISREG(st.st_mode)) return ioError(path, "not a regular file");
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
  const std::string tmp = path + ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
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
  if (options.beforeRename && !options.beforeRename()) {
    ::unlink(tmp.c_str());
    return ioError(path, "write abandoned before replacing the file");
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string reason = sysError("cannot replace the file with " + tmp);
    ::unlink(tmp.c_str());
    return ioError(path, reason);
  }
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

Result<bool> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  return ioError(path, sysError("cannot delete"));
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> moveAside(const std::string& path) {
  std::string aside = path + ".damaged";
  struct stat st {};
  for (int n = 1; ::lstat(aside.c_str(), &st) == 0; ++n) aside = path + ".damaged." + std::to_string(n);
  if (::rename(path.c_str(), aside.c_str()) != 0) return ioError(path, sysError("cannot move aside"));
  return aside;
}

}  // namespace sf::save
