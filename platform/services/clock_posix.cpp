// The local calendar and the machine's time through the C library (the zone rules of TZ).
#include <ctime>

#include "platform/services/clock.h"

namespace sf {

static_assert(sizeof(std::time_t) >= 8, "times past 2038 need a 64-bit time_t");

namespace {
std::tm toTm(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;  // the zone's rules decide
  return tm;
}
}  // namespace

int64_t toInstant(const LocalTime& t) {
  ::tzset();  // TZ may have changed since the last call
  std::tm tm = toTm(t);
  return int64_t(std::mktime(&tm));
}

LocalTime localTimeAt(int64_t instant) {
  ::tzset();
  const std::time_t tt = std::time_t(instant);
  std::tm tm{};
  if (!::localtime_r(&tt, &tm)) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t SystemClock::now() const { return int64_t(std::time(nullptr)); }

}  // namespace sf
