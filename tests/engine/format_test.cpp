/*
 * Table-driven checks of formatN0: grouping by thousands, rounding to whole numbers, and the texts
 * for NaN and the infinities, with doubles first and then integer and float arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/format.h"

using namespace sf;

TEST(FormatN0, GroupsThousandsAndRoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    const char* text;
  };
  // Ties tell the rounding apart: 2.5 gives 3, where half-to-even would give 2. 999.5 gains a
  // separator by rounding up, and -0.4 loses its sign.
  const Case cases[] = {
      {0, "0"},           {7, "7"},
      {999, "999"},       {1000, "1,000"},
      {12345, "12,345"},  {1234567, "1,234,567"},
      {-1234567, "-1,234,567"},
      {0.5, "1"},         {1.5, "2"},
      {2.5, "3"},         {-2.5, "-3"},
      {999.5, "1,000"},   {2.4999, "2"},
      {-0.4, "0"},        {-0.0, "0"},
      {1e15, "1,000,000,000,000,000"},
      {1e21, "1,000,000,000,000,000,000,000"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatN0(c.value), c.text) << c.value;

  EXPECT_EQ(formatN0(2500), "2,500");
  EXPECT_EQ(formatN0(-100), "-100");
  EXPECT_EQ(formatN0(std::numeric_limits<long long>::min()), "-9,223,372,036,854,775,808");
  EXPECT_EQ(formatN0(2.5f), "3");
}
