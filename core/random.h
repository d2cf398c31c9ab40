// The program's one pseudo-random generator. Tests seed it; the real program
// seeds it differently on every run. Draws are uniform and independent of
// the standard library's distributions, so a seed replays the same anywhere.
#pragma once

#include <cstdint>
#include <random>

namespace tavi {

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  static Random fromEntropy() {
    std::random_device rd;
    return Random((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  }

  // Uniform in [0, n); 0 when n is 0.
  std::uint64_t below(std::uint64_t n) {
    if (n == 0) return 0;
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t x;
    do {
      x = engine_();
    } while (x >= limit);
    return x % n;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(engine_() >> 32); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace tavi
