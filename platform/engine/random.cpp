/*
 * Spreads one 64-bit seed over four words of state, which next() steps and the other draws reduce
 * to an index, a whole number or a fraction.
 */
#include "platform/engine/random.h"

namespace sf {

namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::setSeed(uint64_t seed) {
  seed_ = seed;
  uint64_t x = seed;
  for (auto& s : s_) s = splitmix(x);
}

// xoshiro256**: fast, and the same sequence on every platform for a seed.
uint64_t Random::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

size_t Random::index(size_t n) {
  // Returns without a draw, so the sequence that follows is unchanged.
  if (n <= 1) return 0;
  // Rejection keeps every index equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  // The limit is a multiple of n: for n = 10 it is UINT64_MAX - 5, and the six values from there
  // up are drawn again.
  uint64_t v;
  do v = next();
  while (v >= limit);
  return size_t(v % n);
}

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  return lo + int(index(size_t(int64_t(hi) - int64_t(lo))));
}

// The top 53 bits, as many as a double holds exactly, times 2^-53: the largest result stays below
// 1.
double Random::unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

float Random::range(float lo, float hi) {
  if (hi <= lo) return lo;
  // 24 random bits over [0, 1] inclusive.
  const float t = float(next() >> 40) / float((1u << 24) - 1);
  return lo + (hi - lo) * t;
}

}  // namespace sf
