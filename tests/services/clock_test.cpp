/*
 * Checks wall-clock dates and their conversion to instants, then a clock that runs on engine
 * frames. Text is parsed into a LocalTime, moved by calendar days, and turned into seconds since
 * 1970 and back. The results of the conversion depend on the time zone, so tests that convert set
 * up a Zone first and keep it until they end.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/services/clock.h"
#include "tests/support/zone.h"

using namespace sf;
using sf::test::kBerlin;
using sf::test::Zone;

namespace {
// The text must be a valid date, because the parse result is dereferenced without a check.
LocalTime at(const char* s) { return *LocalTime::parse(s); }
}  // namespace

TEST(LocalTime, ParsesOnlyWholeDatesWithEveryFieldInRange) {
  struct Case {
    const char* text;
    std::optional<LocalTime> parsed;
  };
  // The year 2000 is a leap year because 400 divides it; 1900 is not, as 100 divides it and 400
  // does not. The "+027" case has the right length and would get past a number parser that accepts
  // a sign.
  const Case cases[] = {
      {"2027-01-05T09:00", LocalTime{2027, 1, 5, 9, 0, 0}},
      {"2027-01-05T09:00:07", LocalTime{2027, 1, 5, 9, 0, 7}},
      {"2028-02-29T23:59:59", LocalTime{2028, 2, 29, 23, 59, 59}},
      {"2000-02-29T00:00", LocalTime{2000, 2, 29, 0, 0, 0}},
      {"2027-02-29T09:00", std::nullopt},  // not a leap year
      {"1900-02-29T09:00", std::nullopt},
      {"2027-04-31T09:00", std::nullopt},
      {"2027-13-01T09:00", std::nullopt},
      {"2027-00-01T09:00", std::nullopt},
      {"2027-01-00T09:00", std::nullopt},
      {"2027-01-05T24:00", std::nullopt},
      {"2027-01-05T09:60", std::nullopt},
      {"2027-01-05T09:00:60", std::nullopt},
      {"2027-01-05 09:00", std::nullopt},
      {"2027-1-05T09:00", std::nullopt},
      {"+027-01-05T09:00", std::nullopt},
      {"2027-01-05T09:00Z", std::nullopt},
      {"2027-01-05T09:0a", std::nullopt},
      {"2027-01-05", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalTime::parse(c.text), c.parsed) << c.text;
  // Seconds are written out even when the parsed text had none.
  EXPECT_EQ(at("2027-01-05T09:00").text(), "2027-01-05T09:00:00");
}

TEST(LocalTime, PlusDaysCountsCalendarDays) {
  struct Case {
    const char* from;
    int days;
    const char* to;
  };
  // The last case adds 400 days: 365 lead to 2038-12-31, 31 more to 2039-01-31 and the last 4 to
  // 2039-02-04.
  const Case cases[] = {
      {"2027-01-05T09:00", 1, "2027-01-06T09:00"},     {"2027-01-31T20:00", 1, "2027-02-01T20:00"},
      {"2027-12-31T23:59:59", 1, "2028-01-01T23:59:59"}, {"2028-02-28T10:00", 1, "2028-02-29T10:00"},
      {"2027-02-28T10:00", 1, "2027-03-01T10:00"},     {"2027-03-01T10:00", -1, "2027-02-28T10:00"},
      {"2027-01-05T09:00", 365, "2028-01-05T09:00"},   {"2037-12-31T12:00", 400, "2039-02-04T12:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.from).plusDays(c.days), at(c.to)) << c.from << " + " << c.days;
}

// A day later on the wall clock is 23 hours later in spring and 25 in autumn.
TEST(LocalTime, ADayLaterIsTheSameWallTimeAcrossDaylightSaving) {
  Zone zone(kBerlin);
  const LocalTime spring = at("2027-03-27T20:00");
  const int64_t before = toInstant(spring);
  // 20:00 on the 27th is 19:00 UTC, and 20:00 on the 28th is 18:00 UTC, hence 23 hours.
  EXPECT_EQ(toInstant(spring.plusDays(1)) - before, 23 * 3600);
  EXPECT_EQ(localTimeAt(toInstant(spring.plusDays(1))), at("2027-03-28T20:00"));
  const LocalTime autumn = at("2027-10-30T20:00");
  EXPECT_EQ(toInstant(autumn.plusDays(1)) - toInstant(autumn), 25 * 3600);

  // 02:30 on the morning summer time starts never shows on the clock.
  EXPECT_FALSE(exactInstant(at("2027-03-28T02:30")));
  // Where exactInstant gives nothing, toInstant still answers, moved on by the missing hour.
  EXPECT_EQ(localTimeAt(toInstant(at("2027-03-28T02:30"))), at("2027-03-28T03:30"));
  EXPECT_TRUE(exactInstant(at("2027-03-28T03:30")));
  // Winter and summer offsets from UTC.
  EXPECT_EQ(toInstant(at("2027-01-05T09:00")), 1799136000);  // 08:00 UTC
  // Summer time is two hours ahead of UTC, so 09:00 is 07:00 UTC, or 25200 seconds into the day.
  EXPECT_EQ(toInstant(at("2027-07-05T09:00")) % 86400, (9 - 2) * 3600);
}

TEST(LocalTime, InstantsPast2038DoNotOverflow) {
  Zone zone("UTC");
  const LocalTime t = at("2040-06-01T12:00");
  const int64_t instant = toInstant(t);
  // The largest 32-bit value is 2147483647, so this instant needs the 64-bit type all the way.
  EXPECT_GT(instant, int64_t(INT32_MAX));
  EXPECT_EQ(instant, 2222164800);
  EXPECT_EQ(localTimeAt(instant), t);
  EXPECT_EQ(localTimeAt(instant).plusDays(1), at("2040-06-02T12:00"));
}

TEST(SimulatedClock, AdvancesWithUnscaledTimeAndCanBeSet) {
  Zone zone("UTC");
  Engine engine;
  engine.setSpeed(4.f);  // game time runs fast; the wall clock does not
  SimulatedClock clock(engine, toInstant(at("2027-01-05T09:00")));
  EXPECT_EQ(clock.localNow(), at("2027-01-05T09:00"));
  engine.frames(59, 1.f / 60.f);
  EXPECT_EQ(clock.localNow(), at("2027-01-05T09:00")) << "59 frames are less than a second";
  engine.frames(1, 1.f / 60.f);
  EXPECT_EQ(clock.localNow(), at("2027-01-05T09:00:01"));
  engine.frames(120, 1.f / 60.f);
  EXPECT_EQ(clock.localNow(), at("2027-01-05T09:00:03"));

  clock.set(at("2027-03-01T08:00"));
  EXPECT_EQ(clock.localNow(), at("2027-03-01T08:00"));
  // Half a second, an hour and another half second add up to 09:00:01. Had advance dropped the
  // fraction, the clock would still show 09:00:00.
  engine.frames(30, 1.f / 60.f);
  clock.advance(3600);
  engine.frames(30, 1.f / 60.f);
  EXPECT_EQ(clock.localNow(), at("2027-03-01T09:00:01")) << "advancing keeps the part of a second already run";
}
