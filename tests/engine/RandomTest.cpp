/*
 * Checks the seeded random generator: equal seeds give equal sequences, integer ranges leave out
 * their upper bound and float ranges may include it. The static helpers unitFrom and between are
 * fed chosen inputs, because random draws would hardly ever land exactly on the ends. The
 * statistical checks use fixed seeds, so they give the same result on each run. Only the last test
 * touches the shared global generator, and it seeds it before comparing draws.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

namespace eng {
namespace {

TEST(Random, SameSeedSameSequence) {
  Random a(12345), b(12345), c(12346);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    int x = a.range(0, 1000);
    EXPECT_EQ(x, b.range(0, 1000));
    float f = a.range(-2.0f, 5.0f);
    EXPECT_EQ(f, b.range(-2.0f, 5.0f));
    // The |= always evaluates its right side, so c draws on each pass even after a difference was
    // found.
    differs |= (x != c.range(0, 1000));
    // The result is thrown away; the draw keeps c at the same position in its sequence as a and b.
    c.range(-2.0f, 5.0f);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.seedValue(), 12345u);
}

TEST(Random, ReseedRestartsTheSequence) {
  Random r(7);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(r.range(0, 100));
  r.seed(7);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.range(0, 100), first[static_cast<size_t>(i)]) << i;
}

struct IntCase {
  int lo, hi;
};

class RandomIntRange : public testing::TestWithParam<IntCase> {};

TEST_P(RandomIntRange, LowerIncludedUpperExcluded) {
  const IntCase c = GetParam();
  Random r(99);
  for (int i = 0; i < 2000; ++i) {
    int v = r.range(c.lo, c.hi);
    ASSERT_GE(v, c.lo);
    ASSERT_LT(v, c.hi);
  }
}

// The extremes are here for overflow: INT_MAX - INT_MIN does not fit an int. In the ranges one
// wide, such as -10 to -9, the lower bound is the only legal result.
INSTANTIATE_TEST_SUITE_P(Bounds, RandomIntRange,
                         testing::Values(IntCase{0, 100}, IntCase{1, 8}, IntCase{-5, 5}, IntCase{-10, -9},
                                         IntCase{INT_MIN, INT_MAX}, IntCase{INT_MAX - 3, INT_MAX},
                                         IntCase{INT_MIN, INT_MIN + 1}));

TEST(Random, IntRangeReturnsLowerWhenEmpty) {
  Random r(1);
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(9, 3), 9);
  // Reversed bounds return the first argument, even where their difference would overflow.
  EXPECT_EQ(r.range(INT_MAX, INT_MIN), INT_MAX);
}

TEST(Random, IntRangeHitsEveryValueEvenly) {
  // Seeded, so the counts are fixed; a bias or an unreachable end shows up far beyond 5 %.
  Random r(2024);
  std::map<int, int> counts;
  const int n = 70000;
  for (int i = 0; i < n; ++i) counts[r.range(1, 8)]++;
  ASSERT_EQ(counts.size(), 7u);
  for (auto [value, count] : counts) {
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 7);
    // 70000 / 7 is 10000 and a twentieth of that is 500, so each value must come up 9500 to 10500
    // times.
    EXPECT_NEAR(count, n / 7, n / 7 / 20) << value;
  }
}

TEST(Random, UnitMapReachesBothEnds) {
  EXPECT_EQ(Random::unitFrom(0), 0.0f);
  EXPECT_EQ(Random::unitFrom(UINT64_MAX), 1.0f);
  // The top 24 bits of this input are 2^23 = 8388608. Dividing by 2^24 - 1 rather than 2^24 is
  // what lets the largest input reach exactly 1.
  EXPECT_EQ(Random::unitFrom(uint64_t{1} << 63), 8388608.0f / 16777215.0f);
  // Low bits do not move the result: it comes from the top 24.
  EXPECT_EQ(Random::unitFrom(0xFFFFFFFFFFull), 0.0f);
}

TEST(Random, BetweenHitsBoundsExactly) {
  struct {
    float lo, hi;
  } cases[] = {{0.0f, 1.0f}, {-3.3f, 7.1f}, {0.1f, 0.3f}, {5.0f, -5.0f}, {1e6f, 1e6f + 1.0f}};
  // Computing lo + (hi - lo) * t in floats can miss hi by a rounding step, hence the exact
  // comparisons. The pair 5, -5 runs downwards, so the midpoint check needs min and max.
  for (auto c : cases) {
    EXPECT_EQ(Random::between(c.lo, c.hi, 0.0f), c.lo);
    EXPECT_EQ(Random::between(c.lo, c.hi, 1.0f), c.hi);
    float mid = Random::between(c.lo, c.hi, 0.5f);
    EXPECT_GE(mid, std::min(c.lo, c.hi));
    EXPECT_LE(mid, std::max(c.lo, c.hi));
  }
}

TEST(Random, FloatRangeStaysInsideAndSpreads) {
  Random r(5);
  // Both start inside the range, so the draws themselves must carry them out to the ends. The last
  // 0.05 at either end is 1/80 of the width, about 250 of the 20000 draws.
  float lo = 1.0f, hi = 0.0f;
  double sum = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    float v = r.range(-1.5f, 2.5f);
    ASSERT_GE(v, -1.5f);
    ASSERT_LE(v, 2.5f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
  }
  EXPECT_LT(lo, -1.45f);
  EXPECT_GT(hi, 2.45f);
  EXPECT_NEAR(sum / n, 0.5, 0.05);
  EXPECT_EQ(r.range(3.0f, 3.0f), 3.0f);
  // Unlike the integer version, reversed float bounds still give a value between the two.
  float reversed = r.range(2.0f, 1.0f);
  EXPECT_GE(reversed, 1.0f);
  EXPECT_LE(reversed, 2.0f);
}

TEST(Random, GlobalIsOneSharedEngine) {
  Random::global().seed(42);
  int a = Random::global().range(0, 1 << 30);
  Random::global().seed(42);
  EXPECT_EQ(&Random::global(), &Random::global());
  EXPECT_EQ(Random::global().range(0, 1 << 30), a);
  EXPECT_EQ(Random::global().seedValue(), 42u);
  // Draws through engine() move the same sequence on.
  Random::global().seed(42);
  // One raw draw moves the sequence on, so the next range() no longer gives the first value after
  // the seed.
  Random::global().engine()();
  EXPECT_NE(Random::global().range(0, 1 << 30), a);
}

}  // namespace
}  // namespace eng
