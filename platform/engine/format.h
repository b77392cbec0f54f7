#pragma once
// Numbers as the game's texts show them, after the .NET standard formats its designers write.
#include <string>

namespace sf {

// "n0": whole number with "," between thousands, no decimals; a half rounds away from zero
// (2.5 -> "3", -2.5 -> "-3"). A value that rounds to zero is "0", never "-0". Not a number and
// the infinities read "NaN", "Infinity" and "-Infinity".
std::string formatN0(long long value);
std::string formatN0(double value);
inline std::string formatN0(int value) { return formatN0(static_cast<long long>(value)); }
inline std::string formatN0(float value) { return formatN0(static_cast<double>(value)); }

}  // namespace sf
