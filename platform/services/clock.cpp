/*
 * Does zone-free calendar arithmetic and strict parsing for local times, and runs a simulated
 * clock on the engine's unscaled time. Date shifts go through a day count and back, while anything
 * that depends on the time zone is left to toInstant() and localTimeAt().
 */
#include "platform/services/clock.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "platform/engine/engine.h"

namespace sf {

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last: 1970-01-01 is handled as month 10
  // of 1969 and comes out as day 0.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

// The digit check is needed because from_chars would accept a minus sign; a value too large for
// int also fails.
bool number(std::string_view s, int& out) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc{};
}

}  // namespace

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::string LocalTime::text() const {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
}

std::optional<LocalTime> LocalTime::parse(std::string_view s) {
  // Settling the length first keeps the fixed positions read below within the text.
  if (s.size() != 16 && s.size() != 19) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || (s.size() == 19 && s[16] != ':'))
    return std::nullopt;
  LocalTime t;
  if (!number(s.substr(0, 4), t.year) || !number(s.substr(5, 2), t.month) || !number(s.substr(8, 2), t.day) ||
      !number(s.substr(11, 2), t.hour) || !number(s.substr(14, 2), t.minute))
    return std::nullopt;
  if (s.size() == 19 && !number(s.substr(17, 2), t.second)) return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 59)
    return std::nullopt;
  return t;
}

LocalTime LocalTime::plusDays(int days) const {
  LocalTime out = *this;
  civilFromDays(daysFromCivil(year, month, day) + days, out.year, out.month, out.day);
  return out;
}

std::optional<int64_t> exactInstant(const LocalTime& t) {
  const int64_t at = toInstant(t);
  // A skipped 02:30 comes back as 03:30, and the mismatch shows that it does not exist.
  if (localTimeAt(at) != t) return std::nullopt;
  return at;
}

SimulatedClock::SimulatedClock(const Engine& engine, int64_t start) : engine_(engine) { set(start); }

double SimulatedClock::elapsed() const { return engine_.time().unscaledTime - setAt_; }

// The small addition keeps rounding in summed frame times from losing a second: 2.9999999 elapsed
// counts as 3.
int64_t SimulatedClock::now() const { return base_ + int64_t(std::floor(elapsed() + 1e-6)); }

void SimulatedClock::set(int64_t instant) {
  base_ = instant;
  setAt_ = engine_.time().unscaledTime;
}

}  // namespace sf
