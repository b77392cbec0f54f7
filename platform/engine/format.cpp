/*
 * Turns numbers into text with comma-separated thousands: fmt prints the digits, then one helper
 * puts in the separators.
 */
#include "platform/engine/format.h"

#include <fmt/format.h>

#include <cmath>

namespace sf {
namespace {

// "-1234567" -> "-1,234,567".
std::string grouped(const std::string& digits) {
  const bool negative = !digits.empty() && digits[0] == '-';
  const size_t first = negative ? 1 : 0;
  std::string out = negative ? "-" : "";
  const size_t n = digits.size() - first;
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in wherever the digits left are a multiple of three: for 1234567, n is 7, so
    // before i = 1 and i = 4.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[first + i];
  }
  return out;
}

}  // namespace

std::string formatN0(long long value) { return grouped(fmt::format("{}", value)); }

std::string formatN0(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const double whole = std::round(value);  // halves away from zero
  if (whole == 0) return "0";
  return grouped(fmt::format("{:.0f}", whole));
}

}  // namespace sf
