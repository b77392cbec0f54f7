/*
 * Turns plain values into a compact byte stream and back, and hashes runs of bytes. PackedBytes
 * appends to its buffer, and PackedReader walks a span with one position that each read moves
 * forward. The stream holds no type marks, so values must be read in the order and kinds they were
 * written. Faults found on the way go through fail(), which throws PackError with the position
 * reached.
 */
#include "platform/data/field_values.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sf {

void PackedReader::fail(const std::string& what) const {
  throw PackError(what + " at byte " + std::to_string(pos_));
}

std::uint64_t PackedReader::varint() {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos_ >= bytes_.size()) fail("packed values end inside a number");
    const std::uint8_t b = bytes_[pos_++];
    // Seven bits per byte, lowest first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
    v |= std::uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  fail("a packed number runs past 64 bits");
}

std::int64_t PackedReader::integer() {
  const std::uint64_t z = varint();
  // Undoes the zig-zag, where the low bit carries the sign: 0, 1, 2, 3 become 0, -1, 1, -2.
  return std::int64_t(z >> 1) ^ -std::int64_t(z & 1);
}

std::int32_t PackedReader::int32() {
  const std::int64_t v = integer();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    fail("a packed int out of range");
  return std::int32_t(v);
}

double PackedReader::real() {
  if (left() < 8) fail("packed values end inside a number");
  double d;
  std::memcpy(&d, bytes_.data() + pos_, 8);
  pos_ += 8;
  return d;
}

float PackedReader::real32() {
  const double d = real();
  // The value was a float when packed; anything else is damage.
  if (double(float(d)) != d && !std::isnan(d)) fail("a packed float out of range");
  return float(d);
}

bool PackedReader::flag() {
  if (left() < 1) fail("packed values end inside a flag");
  const std::uint8_t b = bytes_[pos_++];
  if (b > 1) fail("a packed flag of value " + std::to_string(b));
  return b == 1;
}

std::string_view PackedReader::textView() {
  const std::size_t n = count();
  // count() has already checked that n bytes are left. The view points into the reader's bytes and
  // must not outlive them.
  std::string_view v(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return v;
}

std::span<const std::uint8_t> PackedReader::take(std::size_t n) {
  if (n > left()) fail("packed values end early");
  const auto b = bytes_.subspan(pos_, n);
  pos_ += n;
  return b;
}

std::string PackedReader::text() { return std::string(textView()); }

std::size_t PackedReader::count(std::size_t minBytes) {
  const std::uint64_t n = varint();
  // Dividing what is left, rather than multiplying n, cannot overflow on a huge length.
  if (minBytes > 0 && n > left() / minBytes) fail("a packed length of " + std::to_string(n) + " runs past the end");
  if (minBytes == 0 && n > (std::size_t{1} << 24)) fail("a packed length of " + std::to_string(n) + " is too large");
  return std::size_t(n);
}

std::uint64_t contentHash(std::span<const std::byte> bytes) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  };
  const std::byte* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    mix(w);
  }
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  // The length tells apart tails that load the same word, such as {1} and {1, 0}.
  mix(w ^ (std::uint64_t(bytes.size()) << 56));
  return h;
}

void PackedBytes::varint(std::uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(std::uint8_t(v) | 0x80);
    v >>= 7;
  }
  out_.push_back(std::uint8_t(v));
}

void PackedBytes::real(double v) {
  std::uint8_t b[8];
  std::memcpy(b, &v, 8);
  out_.insert(out_.end(), b, b + 8);
}

void PackedBytes::text(std::string_view v) {
  count(v.size());
  out_.insert(out_.end(), v.begin(), v.end());
}

}  // namespace sf
