#include "engine/core/Random.h"

#include <algorithm>
#include <limits>

namespace eng {

namespace {
constexpr uint32_t kFloatSteps = (1u << 24) - 1;  // a float's 24-bit significand keeps these steps distinct
}

Random::Random() {
  std::random_device rd;
  seed((static_cast<uint64_t>(rd()) << 32) ^ rd());
}

Random& Random::global() {
  static Random r;
  return r;
}

void Random::seed(uint64_t s) {
  seed_ = s;
  engine_.seed(s);
}

int Random::range(int lo, int hi) {
  if (lo >= hi) return lo;
  // Span fits in 32 bits even for [INT_MIN, INT_MAX).
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
  // Reject the top partial block of the 2^64 outputs so every residue is equally likely.
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const uint64_t partial = (kMax % span + 1) % span;  // 2^64 mod span
  const uint64_t maxAccepted = kMax - partial;
  uint64_t x;
  do {
    x = engine_();
  } while (x > maxAccepted);
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(x % span));
}

float Random::unitFrom(uint64_t raw) {
  const uint32_t bits = static_cast<uint32_t>(raw >> 40);  // top 24 bits, the best mixed
  // 2^24 outcomes over 2^24 - 1 steps: both 0 and 1 are reachable.
  return static_cast<float>(bits) / static_cast<float>(kFloatSteps);
}

float Random::between(float lo, float hi, float u) {
  // This form yields exactly lo at u = 0 and exactly hi at u = 1, unlike lo + (hi - lo) * u.
  const float v = lo * (1.0f - u) + hi * u;
  return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
}

float Random::value() { return unitFrom(engine_()); }

float Random::range(float lo, float hi) {
  if (lo == hi) return lo;
  return between(lo, hi, value());
}

}  // namespace eng
