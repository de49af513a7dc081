/*
 * Checks the easing curves in two ways. The parameterized tests put every curve through the rules
 * they share: exact ends, clamped input, no jumps, and a name that converts back to the same
 * curve. The plain tests then cover what differs between curves, such as known values, staying in
 * range or overshooting, and how unknown names are handled.
 */
#include "engine/time/Easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/Log.h"

namespace eng {
namespace {

// Relies on the enumerators running without gaps from 0 to EaseInOutBounce as the last. A curve
// added after that one would be left out of the parameterized tests until this bound is moved.
std::vector<Ease> allEases() {
  std::vector<Ease> out;
  for (int i = 0; i <= static_cast<int>(Ease::EaseInOutBounce); ++i) out.push_back(static_cast<Ease>(i));
  return out;
}

class EasingCurve : public testing::TestWithParam<Ease> {};

TEST_P(EasingCurve, EndsAreExactAndInputIsClamped) {
  const Ease e = GetParam();
  EXPECT_EQ(evaluate(e, 0.0f), 0.0f);
  EXPECT_EQ(evaluate(e, 1.0f), 1.0f);
  EXPECT_EQ(evaluate(e, -0.5f), 0.0f);
  EXPECT_EQ(evaluate(e, 1.5f), 1.0f);
  // NaN compares false with everything, so a clamp made of plain comparisons could let it through;
  // it must come out as 0.
  EXPECT_EQ(evaluate(e, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_P(EasingCurve, HasNoJumps) {
  // A wrong branch constant in a piecewise curve shows as a step between close samples.
  const Ease e = GetParam();
  float previous = evaluate(e, 0.0f);
  for (int i = 1; i <= 1000; ++i) {
    float v = evaluate(e, static_cast<float>(i) / 1000.0f);
    ASSERT_TRUE(std::isfinite(v));
    // Samples lie 0.001 apart, so the limit allows a slope of up to 50, enough for the steep parts
    // of the elastic curves.
    ASSERT_LT(std::fabs(v - previous), 0.05f) << toString(e) << " at t=" << static_cast<float>(i) / 1000.0f;
    previous = v;
  }
}

TEST_P(EasingCurve, NameRoundTrips) {
  const Ease e = GetParam();
  EXPECT_EQ(easeFromName(toString(e), Ease::Linear), e) << toString(e);
}

// The curve's name becomes part of the test's name, so toString() must give each curve a distinct
// name of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, EasingCurve, testing::ValuesIn(allEases()),
                         [](const testing::TestParamInfo<Ease>& p) { return std::string(toString(p.param)); });

TEST(Easing, KnownPoints) {
  struct {
    Ease e;
    float t, expected;
  } cases[] = {
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::EaseOutQuad, 0.5f, 0.75f},
      {Ease::EaseInQuad, 0.5f, 0.25f},
      {Ease::EaseOutCubic, 0.5f, 0.875f},
      {Ease::EaseInExpo, 0.5f, 0.03125f},   // 2^-5
      {Ease::EaseOutExpo, 0.5f, 0.96875f},  // 1 - 2^-5
      {Ease::EaseOutSine, 1.0f / 3.0f, 0.5f},
      // Symmetric in-out curves pass through the middle.
      {Ease::EaseInOutSine, 0.5f, 0.5f},
      {Ease::EaseInOutQuad, 0.5f, 0.5f},
      {Ease::EaseInOutCubic, 0.5f, 0.5f},
      {Ease::EaseInOutExpo, 0.5f, 0.5f},
      {Ease::EaseInOutBack, 0.5f, 0.5f},
      {Ease::EaseInOutElastic, 0.5f, 0.5f},
      {Ease::EaseInOutBounce, 0.5f, 0.5f},
      {Ease::EaseOutBounce, 1.0f / 2.75f, 1.0f},  // first landing
  };
  // The tolerance covers float rounding in inputs such as 1/3 and 1/2.75. EaseOutCubic at 0.5, for
  // example, is 1 - 0.5^3 = 0.875.
  for (const auto& c : cases) EXPECT_NEAR(evaluate(c.e, c.t), c.expected, 1e-5f) << toString(c.e) << " " << c.t;
}

TEST(Easing, MonotoneCurvesStayInRange) {
  for (Ease e : {Ease::Linear, Ease::EaseOutExpo, Ease::EaseInExpo, Ease::EaseInOutExpo, Ease::EaseOutQuad,
                 Ease::EaseInOutSine, Ease::EaseInCubic, Ease::EaseOutSine}) {
    // Starting from 0 makes the first comparison check the lower bound too.
    float previous = 0.0f;
    for (int i = 1; i <= 200; ++i) {
      float v = evaluate(e, static_cast<float>(i) / 200.0f);
      ASSERT_GE(v, previous) << toString(e);
      ASSERT_LE(v, 1.0f) << toString(e);
      previous = v;
    }
  }
}

TEST(Easing, BackAndElasticOvershoot) {
  auto extremes = [](Ease e) {
    // Starting from the normal range means that a curve without overshoot returns exactly 0 and 1.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i <= 1000; ++i) {
      float v = evaluate(e, static_cast<float>(i) / 1000.0f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return std::pair{lo, hi};
  };
  EXPECT_GT(extremes(Ease::EaseOutBack).second, 1.05f);
  EXPECT_LT(extremes(Ease::EaseInBack).first, -0.05f);
  auto [elLo, elHi] = extremes(Ease::EaseInOutElastic);
  EXPECT_LT(elLo, -0.05f);
  EXPECT_GT(elHi, 1.05f);
  EXPECT_GT(extremes(Ease::EaseOutElastic).second, 1.2f);
}

TEST(Easing, NamesAreCaseInsensitiveAndUnknownFallsBack) {
  EXPECT_EQ(easeFromName("easeOutExpo", Ease::Linear), Ease::EaseOutExpo);
  EXPECT_EQ(easeFromName("EASEINOUTELASTIC"), Ease::EaseInOutElastic);
  EXPECT_EQ(easeFromName("linear"), Ease::Linear);
  // The capture starts after the valid names, so the count of 3 comes from the three failed
  // lookups below. Without a second argument the fallback is EaseOutExpo.
  LogCapture log;
  EXPECT_EQ(easeFromName("wobbly"), Ease::EaseOutExpo);
  EXPECT_EQ(easeFromName("easeOutExp", Ease::Linear), Ease::Linear);
  EXPECT_EQ(easeFromName(""), Ease::EaseOutExpo);
  EXPECT_EQ(log.count(LogLevel::Warning, "easing"), 3u);
}

}  // namespace
}  // namespace eng
