#pragma once
// The one random number generator of a run, with a settable seed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sf {

// The one random generator of a run. Same seed, same draws.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { setSeed(seed); }
  void setSeed(uint64_t seed);
  uint64_t seed() const { return seed_; }

  uint64_t next();
  // Whole number in [lo, hi); returns lo when hi <= lo.
  int range(int lo, int hi);
  // Float in [lo, hi].
  float range(float lo, float hi);
  // Float in [0, 1).
  double unit();
  // Uniform index into a list of n (n > 0).
  size_t index(size_t n);
  template <class T>
  const T& choice(const std::vector<T>& v) { return v[index(v.size())]; }

 private:
  uint64_t seed_ = 1;
  uint64_t s_[4]{};
};

}  // namespace sf
