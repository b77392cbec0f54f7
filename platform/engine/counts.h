#pragma once
// Counts that can grow without bound (the wallet, items, statistics) stop at the limits of
// their type instead of wrapping round: a long soak of a grown mall reaches 2^31 cash in hours.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace sf {

// `v` held to the range of a saved 32-bit int.
constexpr std::int32_t saturated(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// n += by, held to the range of n's type.
template <class T>
constexpr void countUp(T& n, T by = 1) {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
  if (by > 0 && n > std::numeric_limits<T>::max() - by)
    n = std::numeric_limits<T>::max();
  else if (by < 0 && n < std::numeric_limits<T>::min() - by)
    n = std::numeric_limits<T>::min();
  else
    n += by;
}

}  // namespace sf
