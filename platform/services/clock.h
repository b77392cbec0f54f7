#pragma once
// Local wall-clock time. Instants are 64-bit seconds since 1970-01-01 00:00 UTC, so nothing
// overflows in 2038; the local calendar follows the C library's time-zone rules (TZ respected,
// daylight saving included).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sf {

class Engine;

// A local date and time as a wall clock shows it, without a zone.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  auto operator<=>(const LocalTime&) const = default;

  // "2027-01-05T09:00:00".
  std::string text() const;
  // "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" with every field in range (the day within its
  // month); anything else is none. Says nothing about whether the time exists locally.
  static std::optional<LocalTime> parse(std::string_view s);
  // The same wall time `days` calendar days later (or earlier): 20:00 stays 20:00 across a
  // daylight-saving change.
  LocalTime plusDays(int days) const;
};

// Days in the month of that year (0 for a month outside 1..12).
int daysInMonth(int year, int month);

// The instant a local wall time stands for. A time skipped by a change to summer time does not
// exist and gives the instant as far past the start of the gap as the time is (02:30 -> 03:30);
// a time that occurs twice gives one of the two.
int64_t toInstant(const LocalTime& t);
// The local wall time at an instant.
LocalTime localTimeAt(int64_t instant);
// The instant of a local wall time only when that wall time exists as written.
std::optional<int64_t> exactInstant(const LocalTime& t);

// Local wall time (service).
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual int64_t now() const = 0;
  LocalTime localNow() const { return localTimeAt(now()); }
};

// The machine's clock.
class SystemClock : public Clock {
 public:
  int64_t now() const override;
};

// A clock that starts where it is set and then advances with the engine's unscaled time, so a
// headless run at a fixed frame rate sees the same times on every run. Tests set and advance it.
class SimulatedClock : public Clock {
 public:
  SimulatedClock(const Engine& engine, int64_t start);
  int64_t now() const override;
  // From now on the clock reads `instant`, then goes on advancing.
  void set(int64_t instant);
  void set(const LocalTime& t) { set(toInstant(t)); }
  void advance(int64_t seconds) { base_ += seconds; }

 private:
  double elapsed() const;
  const Engine& engine_;
  int64_t base_ = 0;
  double setAt_ = 0;  // engine's unscaled time when base_ was set
};

}  // namespace sf
