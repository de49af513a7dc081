#pragma once
// The one random engine behind every draw of the game. A run is repeatable when the runner seeds it
// (--seed N): the draws below are computed here from the raw 64-bit engine output, not through the
// standard distributions, whose results differ between standard libraries.
#include <cstdint>
#include <random>

namespace eng {

class Random {
 public:
  // Until seeded, the engine starts from a seed taken from std::random_device; seedValue() tells it,
  // so a runner can log it and a surprising run can be replayed.
  Random();
  explicit Random(uint64_t s) { seed(s); }

  static Random& global();

  void seed(uint64_t s);
  uint64_t seedValue() const { return seed_; }

  // Uniform whole number with lo included and hi excluded; lo when lo >= hi.
  // range(0, 100) is the game's "uniform from 0 to 99".
  int range(int lo, int hi);
  // Uniform in [lo, hi] with both bounds reachable; lo when they are equal. Bounds may come in
  // either order (the draw then lies between them).
  float range(float lo, float hi);
  // Uniform in [0, 1], both ends included, in 2^24 - 1 equal steps.
  float value();

  // The maps the draws above use, from one raw engine output and from a unit value u in [0, 1].
  // unitFrom(0) == 0 and unitFrom(UINT64_MAX) == 1; between(lo, hi, 0) == lo and between(lo, hi, 1) == hi.
  static float unitFrom(uint64_t raw);
  static float between(float lo, float hi, float u);

  // For draws this class does not offer. Anything drawn here moves the shared sequence on.
  std::mt19937_64& engine() { return engine_; }

 private:
  uint64_t seed_ = 0;
  std::mt19937_64 engine_;
};

}  // namespace eng
