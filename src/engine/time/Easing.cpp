/*
 * Turns linear progress into eased progress and maps curve names to enumerators and back. evaluate
 * settles NaN and everything at or beyond the ends itself, so curve sees only values strictly
 * between 0 and 1, and the double result is narrowed to float once. Both name lookups scan one
 * constant table; nothing here keeps mutable state, so calls may come in any order.
 */
#include "engine/time/Easing.h"

#include <cctype>
#include <cmath>
#include <numbers>

#include "engine/core/Log.h"

namespace eng {

namespace {

struct Named {
  Ease ease;
  const char* name;
};

// An enumerator without a row here would print as "linear" and could not be found by name, so a
// new curve needs a row as well as a case in curve().
constexpr Named kNames[] = {
    {Ease::Linear, "linear"},
    {Ease::EaseOutExpo, "easeOutExpo"},
    {Ease::EaseInOutElastic, "easeInOutElastic"},
    {Ease::EaseInExpo, "easeInExpo"},
    {Ease::EaseInOutExpo, "easeInOutExpo"},
    {Ease::EaseOutQuad, "easeOutQuad"},
    {Ease::EaseInOutSine, "easeInOutSine"},
    {Ease::EaseOutBack, "easeOutBack"},
    {Ease::EaseOutElastic, "easeOutElastic"},
    {Ease::EaseInQuad, "easeInQuad"},
    {Ease::EaseInOutQuad, "easeInOutQuad"},
    {Ease::EaseInCubic, "easeInCubic"},
    {Ease::EaseOutCubic, "easeOutCubic"},
    {Ease::EaseInOutCubic, "easeInOutCubic"},
    {Ease::EaseInSine, "easeInSine"},
    {Ease::EaseOutSine, "easeOutSine"},
    {Ease::EaseInBack, "easeInBack"},
    {Ease::EaseInOutBack, "easeInOutBack"},
    {Ease::EaseInElastic, "easeInElastic"},
    {Ease::EaseInBounce, "easeInBounce"},
    {Ease::EaseOutBounce, "easeOutBounce"},
    {Ease::EaseInOutBounce, "easeInOutBounce"},
};

bool equalNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    // tolower is undefined for negative values other than EOF, so a char that may be signed goes
    // through unsigned char first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  // Both must end together, or a prefix would match: "easeIn" stops at i = 6 while "easeInQuad"
  // still has characters left.
  return i == a.size() && b[i] == '\0';
}

// Curves are computed in double so the endpoints and the overshoot peaks do not drift.
constexpr double kPi = std::numbers::pi;
constexpr double kBack = 1.70158;            // overshoot of the back curves: about 10 %
constexpr double kBackInOut = kBack * 1.525;
constexpr double kElasticPeriod = 2.0 * kPi / 3.0;
constexpr double kElasticPeriodInOut = 2.0 * kPi / 4.5;

// Four parabolas of equal steepness, each shifted to its own lowest point. Since n = d * d,
// neighbours meet at 1: at t = 2/d the second gives 0.25 + 0.75 and the third 0.0625 + 0.9375.
double outBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

double curve(Ease e, double t) {
  switch (e) {
    case Ease::Linear: return t;
    case Ease::EaseInQuad: return t * t;
    case Ease::EaseOutQuad: return 1.0 - (1.0 - t) * (1.0 - t);
    case Ease::EaseInOutQuad: return t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 2) / 2.0;
    case Ease::EaseInCubic: return t * t * t;
    case Ease::EaseOutCubic: return 1.0 - std::pow(1.0 - t, 3);
    case Ease::EaseInOutCubic: return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3) / 2.0;
    case Ease::EaseInSine: return 1.0 - std::cos(t * kPi / 2.0);
    case Ease::EaseOutSine: return std::sin(t * kPi / 2.0);
    case Ease::EaseInOutSine: return -(std::cos(kPi * t) - 1.0) / 2.0;
    case Ease::EaseInExpo: return std::pow(2.0, 10.0 * t - 10.0);
    case Ease::EaseOutExpo: return 1.0 - std::pow(2.0, -10.0 * t);
    case Ease::EaseInOutExpo:
      return t < 0.5 ? std::pow(2.0, 20.0 * t - 10.0) / 2.0 : (2.0 - std::pow(2.0, -20.0 * t + 10.0)) / 2.0;
    case Ease::EaseInBack: return (kBack + 1.0) * t * t * t - kBack * t * t;
    case Ease::EaseOutBack: {
      const double u = t - 1.0;
      return 1.0 + (kBack + 1.0) * u * u * u + kBack * u * u;
    }
    case Ease::EaseInOutBack:
      return t < 0.5 ? (std::pow(2.0 * t, 2) * ((kBackInOut + 1.0) * 2.0 * t - kBackInOut)) / 2.0
                     : (std::pow(2.0 * t - 2.0, 2) * ((kBackInOut + 1.0) * (t * 2.0 - 2.0) + kBackInOut) + 2.0) / 2.0;
    case Ease::EaseInElastic:
      return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((t * 10.0 - 10.75) * kElasticPeriod);
    case Ease::EaseOutElastic: return std::pow(2.0, -10.0 * t) * std::sin((t * 10.0 - 0.75) * kElasticPeriod) + 1.0;
    // The halves join only if wave is -1 at t = 0.5: there the sine's argument is -1.125 * 2 * pi
    // / 4.5 = -pi/2, and both give 0.5.
    case Ease::EaseInOutElastic: {
      const double wave = std::sin((20.0 * t - 11.125) * kElasticPeriodInOut);
      return t < 0.5 ? -(std::pow(2.0, 20.0 * t - 10.0) * wave) / 2.0 : (std::pow(2.0, -20.0 * t + 10.0) * wave) / 2.0 + 1.0;
    }
    // The in form is the out curve turned half a circle about its centre, so the segments live in
    // outBounce alone.
    case Ease::EaseInBounce: return 1.0 - outBounce(1.0 - t);
    case Ease::EaseOutBounce: return outBounce(t);
    case Ease::EaseInOutBounce:
      return t < 0.5 ? (1.0 - outBounce(1.0 - 2.0 * t)) / 2.0 : (1.0 + outBounce(2.0 * t - 1.0)) / 2.0;
  }
  // Reached only by a value outside the enumerators, which then eases linearly.
  return t;
}

}  // namespace

const char* toString(Ease e) {
  for (const Named& n : kNames)
    if (n.ease == e) return n.name;
  return "linear";
}

Ease easeFromName(const std::string& name, Ease fallback) {
  for (const Named& n : kNames)
    if (equalNoCase(name, n.name)) return n.ease;
  Log::warning("Easing: unknown easing '" + name + "'; using " + toString(fallback));
  return fallback;
}

float evaluate(Ease e, float t) {
  // The expo and elastic formulas only approach their ends (2^-10 away), so the ends are pinned.
  if (!(t > 0.0f)) return 0.0f;  // also catches NaN
  if (t >= 1.0f) return 1.0f;
  return static_cast<float>(curve(e, t));
}

}  // namespace eng
