/*
 * Gives the save tests their input bytes and a way to locate places in them. fromHex turns hex
 * text into bytes, and find passes its pattern through it, so a test can name a spot by its
 * encoded bytes instead of a fixed offset. readAll uses a plain stream and not the save code under
 * test, so it shows what is really on disk.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sf::test {

// Characters outside 0-9 and a-f are skipped, capitals included, which lets kWalletHex hold spaces
// and line breaks. "c4" gives 12 * 16 + 4 = 196; an odd last digit is dropped.
inline std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string corpus(const std::string& name) { return std::string(SF_SAVE_CORPUS) + "/" + name; }

// Offset of the first occurrence of `pattern` at or after `from`.
inline std::size_t find(const std::vector<std::uint8_t>& bytes, std::string_view patternHex, std::size_t from = 0) {
  const auto p = fromHex(patternHex);
  // Adding on the left avoids an unsigned subtraction that would wrap when the pattern is longer
  // than the bytes.
  for (std::size_t i = from; i + p.size() <= bytes.size(); ++i)
    if (std::equal(p.begin(), p.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return std::string::npos;
}

// The reference writer's bytes for a two-slot wallet under library "t, ...".
inline const char* kWalletHex = R"(
00010000 00ffffff ff010000 00000000 000c0200 00003874 2c205665 7273696f
6e3d302e 302e302e 302c2043 756c7475 72653d6e 65757472 616c2c20 5075626c
69634b65 79546f6b 656e3d6e 756c6c05 01000000 09496e76 656e746f 72790100
00000549 74656d73 040f496e 76656e74 6f727953 6c6f745b 5d020000 00020000
00090300 00000703 00000000 01000000 02000000 040d496e 76656e74 6f727953
6c6f7402 00000009 04000000 09050000 00050400 00000d49 6e76656e 746f7279
536c6f74 03000000 02494404 6974656d 06616d6f 756e7400 04000804 4974656d
02000000 08020000 00000000 00090600 0000c409 00000105 00000004 000000ff
ffffff0a 00000000 05060000 00044974 656d0300 0000044e 616d6502 49640562
75666673 01000408 0a497465 6d427566 665b5d02 00000002 00000006 07000000
04436173 68000000 00090800 00000708 00000000 01000000 00000000 04084974
656d4275 66660200 00000b)";

// The same 56 characters as the library name inside kWalletHex (length byte 0x38), so the two must
// change together.
inline constexpr std::string_view kTestLibrary = "t, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

}  // namespace sf::test
