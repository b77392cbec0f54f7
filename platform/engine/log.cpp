#include "platform/engine/log.h"

#include <algorithm>
#include <map>

namespace sf {

namespace {
struct LogState {
  std::mutex mu;
  FILE* file = nullptr;
  bool toStderr = true;
  bool stderrErrorsOnly = false;
  std::map<int, Log::Sink> sinks;
  int lastId = 0;
};
LogState& state() {
  static LogState s;
  return s;
}
}  // namespace

void Log::info(std::string_view text) { write(LogLevel::info, text); }
void Log::error(std::string_view text) { write(LogLevel::error, text); }
void Log::expectedError(std::string_view text) { write(LogLevel::error, text, true); }

void Log::write(LogLevel level, std::string_view text, bool expected) {
  LogState& s = state();
  std::map<int, Sink> sinks;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    const char* prefix = level == LogLevel::error ? "error: " : "";
    const bool shown = !s.stderrErrorsOnly || (level == LogLevel::error && !expected);
    if (s.toStderr && shown) fmt::print(stderr, "{}{}\n", prefix, text);
    if (s.file) {
      fmt::print(s.file, "{}{}\n", prefix, text);
      std::fflush(s.file);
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
  s.file = std::fopen(path.c_str(), "a");
  return s.file != nullptr;
}

void Log::closeFile() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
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

void Log::removeSink(int id) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.sinks.erase(id);
}

LogCapture::LogCapture(bool echo) {
  {
    std::lock_guard<std::mutex> lock(state().mu);
    restoreEcho_ = state().toStderr;
  }
  if (!echo) Log::setStderr(false);
  id_ = Log::addSink([this](const LogLine& l) { lines_.push_back(l); });
}

LogCapture::~LogCapture() {
  Log::removeSink(id_);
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
