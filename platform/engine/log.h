#pragma once
// The game's log (plain lines at two levels), the capture that tests read it through, and
// SF_FAIL_IF, the rule "log an error line and change nothing" in one line.
#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

enum class LogLevel { info, error };

struct LogLine {
  LogLevel level;
  std::string text;
  // An error the run expects now and then (an ad network with no ad to give): kept off a
  // terminal that shows only errors, since nobody there has anything to do about it.
  bool expected = false;
};

// The game's log: plain text lines at two levels, to standard error, an optional file and
// any number of sinks (tests capture lines through one).
class Log {
 public:
  using Sink = std::function<void(const LogLine&)>;

  static void info(std::string_view text);
  static void error(std::string_view text);
  // An error line that is an everyday outcome rather than a fault (see LogLine::expected): the
  // log file and the sinks have it as an error, a terminal that shows only errors does not.
  static void expectedError(std::string_view text);
  template <class... A>
  static void infof(fmt::format_string<A...> f, A&&... a) { info(fmt::format(f, std::forward<A>(a)...)); }
  template <class... A>
  static void errorf(fmt::format_string<A...> f, A&&... a) { error(fmt::format(f, std::forward<A>(a)...)); }

  static void write(LogLevel level, std::string_view text, bool expected = false);

  // The size at which the log file is set aside as "<path>.1" (one old file kept) and begun
  // again.
  static constexpr long kDefaultFileLimit = 4L << 20;

  // Opens (appends to) the log file; returns false when it cannot be opened.
  static bool openFile(const std::string& path);
  static void closeFile();
  static void setFileLimit(long bytes);
  // Why standard error could not be written, once a line failed there ("No space left on
  // device"); nothing more goes there after it.
  static std::optional<std::string> stderrFailure();
  static void setStderr(bool on);
  // Only error lines that are not expected reach standard error (the file still gets every line).
  static void setStderrErrorsOnly(bool on);
  static int addSink(Sink sink);
  static void removeSink(int id);
  // The game time the lines to standard error and the file start with ("[02:05.30] "), kept
  // by the running engine; without one they start with their text. Sinks get the text alone.
  static void setGameTime(double seconds);
  static void clearGameTime();
  // The prefix for a game time.
  static std::string timeStamp(double seconds);
};

// Collects log lines while it lives; the standard error echo is silenced meanwhile unless asked.
class LogCapture {
 public:
  explicit LogCapture(bool echo = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  std::vector<std::string> texts() const;
  std::vector<std::string> errors() const;
  bool contains(std::string_view text) const;
  int count(std::string_view text) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
  int id_;
  bool restoreEcho_;
};

}  // namespace sf

// When `cond` holds, logs one error line (a format string and its arguments, as Log::errorf)
// and returns from the calling function; SF_FAIL_IF_V returns `value`:
//   SF_FAIL_IF(!room, "unlockRoom: no room {}", roomNo);
//   SF_FAIL_IF_V(i >= n, nullptr, "Station {}: no entry {}", name, i);
// For the faults a caller must hear about, return a Status or Result (result.h) instead.
#define SF_FAIL_IF(cond, ...)         \
  do {                                \
    if (cond) {                       \
      ::sf::Log::errorf(__VA_ARGS__); \
      return;                         \
    }                                 \
  } while (false)
#define SF_FAIL_IF_V(cond, value, ...) \
  do {                                 \
    if (cond) {                        \
      ::sf::Log::errorf(__VA_ARGS__);  \
      return value;                    \
    }                                  \
  } while (false)
