#include "platform/engine/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace sf {

namespace {
struct LogState {
  std::mutex mu;
  FILE* file = nullptr;
  std::string path;
  long fileBytes = 0;  // what the file holds, as far as this run knows
  long fileLimit = Log::kDefaultFileLimit;
  bool toStderr = true;
  std::optional<std::string> stderrFailure;
  bool stderrErrorsOnly = false;
  std::map<int, Log::Sink> sinks;
  int lastId = 0;
  // Written by the engine's thread, read by any that logs (the save thread too).
  std::atomic<double> gameTime{-1.0};
};
// Built on first use, so other static objects can log while they are being constructed.
LogState& state() {
  static LogState s;
  return s;
}
}  // namespace

void Log::info(std::string_view text) { write(LogLevel::info, text); }
void Log::error(std::string_view text) { write(LogLevel::error, text); }
void Log::expectedError(std::string_view text) { write(LogLevel::error, text, true); }

namespace {

// Past its limit the file becomes "<path>.1" (replacing the one before) and a new one begins,
// so a game that logs a line per failed save on a full disk cannot take the room its saves need.
void rotate(LogState& s) {
  std::fclose(s.file);
  const std::string old = s.path + ".1";
  // Without the rename the file starts again empty: bounded either way.
  const bool kept = std::rename(s.path.c_str(), old.c_str()) == 0;
  s.file = std::fopen(s.path.c_str(), kept ? "a" : "w");
  s.fileBytes = 0;
}

}  // namespace

void Log::write(LogLevel level, std::string_view text, bool expected) {
  LogState& s = state();
  std::map<int, Sink> sinks;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    const double t = s.gameTime.load(std::memory_order_relaxed);
    const std::string stamp = t >= 0 ? timeStamp(t) : std::string();
    const char* prefix = level == LogLevel::error ? "error: " : "";
    const std::string line = fmt::format("{}{}{}\n", stamp, prefix, text);
    const bool shown = !s.stderrErrorsOnly || (level == LogLevel::error && !expected);
    if (s.toStderr && shown && !s.stderrFailure) {
      // A standard error that cannot be written (a full disk behind it, a closed pipe) is told
      // once and written no more; the run decides what that means (stderrFailure).
      if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size() || std::fflush(stderr) != 0) {
        s.stderrFailure = std::strerror(errno);
        std::clearerr(stderr);
      }
    }
    if (s.file) {
      if (s.fileBytes + long(line.size()) > s.fileLimit && s.fileBytes > 0) rotate(s);
      if (s.file) {
        std::fwrite(line.data(), 1, line.size(), s.file);
        std::fflush(s.file);
        s.fileBytes += long(line.size());
      }
    }
    sinks = s.sinks;
  }
  const LogLine line{level, std::string(text), expected};
  for (auto& [id, sink] : sinks) sink(line);
}

bool Log::openFile(const std::string& path) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.file) std::fclose(s.file);
  s.path = path;
  s.file = std::fopen(path.c_str(), "a");
  s.fileBytes = s.file && std::fseek(s.file, 0, SEEK_END) == 0 ? std::max(0L, std::ftell(s.file)) : 0;
  if (s.file && s.fileBytes > s.fileLimit) rotate(s);
  return s.file != nullptr;
}

void Log::closeFile() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

void Log::setFileLimit(long bytes) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fileLimit = std::max(1L, bytes);
}

std::optional<std::string> Log::stderrFailure() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.stderrFailure;
}

void Log::setStderr(bool on) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.toStderr = on;
}

void Log::setStderrErrorsOnly(bool on) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.stderrErrorsOnly = on;
}

int Log::addSink(Sink sink) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.sinks[++s.lastId] = std::move(sink);
  return s.lastId;
}

void Log::setGameTime(double seconds) {
  state().gameTime.store(std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0, std::memory_order_relaxed);
}

void Log::clearGameTime() { state().gameTime.store(-1.0, std::memory_order_relaxed); }

std::string Log::timeStamp(double seconds) {
  const long long hundredths = std::llround(seconds * 100.0);
  return fmt::format("[{:02}:{:02}.{:02}] ", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

void Log::removeSink(int id) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.sinks.erase(id);
}

LogCapture::LogCapture(bool echo) {
  {
    // The block frees the mutex before setStderr and addSink take it, as it is not recursive.
    std::lock_guard<std::mutex> lock(state().mu);
    restoreEcho_ = state().toStderr;
  }
  if (!echo) Log::setStderr(false);
  id_ = Log::addSink([this](const LogLine& l) { lines_.push_back(l); });
}

LogCapture::~LogCapture() {
  Log::removeSink(id_);
  // This restores the setting saved at construction, so nested captures must end in reverse order.
  Log::setStderr(restoreEcho_);
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (auto& l : lines_) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.level == LogLevel::error) out.push_back(l.text);
  return out;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

int LogCapture::count(std::string_view text) const {
  return int(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace sf
