// The local calendar and the machine's time through the browser's Date, which keeps the zone
// rules of the device (in node, of TZ). The C library's time_t is 32 bits here and would stop
// in 2038; Date's milliseconds reach far past that, and seconds fit a double exactly.
#include <emscripten.h>

#include <cmath>

#include "platform/services/clock.h"

namespace sf {
namespace {

// clang-format off
EM_JS(double, sf_clock_local_to_instant, (int y, int mo, int d, int h, int mi, int s), {
  // setFullYear, since the constructor reads years 0 to 99 as 1900 to 1999.
  var t = new Date(2000, 0, 1, 0, 0, 0, 0);
  t.setFullYear(y, mo - 1, d);
  t.setHours(h, mi, s, 0);
  return Math.floor(t.getTime() / 1000);
});

EM_JS(void, sf_clock_instant_to_local, (double instant, int* out), {
  var t = new Date(instant * 1000);
  var v = [t.getFullYear(), t.getMonth() + 1, t.getDate(), t.getHours(), t.getMinutes(), t.getSeconds()];
  for (var i = 0; i < 6; i++) HEAP32[(out >> 2) + i] = v[i];
});

EM_JS(double, sf_clock_now, (), { return Math.floor(Date.now() / 1000); });
// clang-format on

}  // namespace

int64_t toInstant(const LocalTime& t) {
  return int64_t(sf_clock_local_to_instant(t.year, t.month, t.day, t.hour, t.minute, t.second));
}

LocalTime localTimeAt(int64_t instant) {
  int v[6] = {};
  sf_clock_instant_to_local(double(instant), v);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

int64_t SystemClock::now() const { return int64_t(sf_clock_now()); }

}  // namespace sf
