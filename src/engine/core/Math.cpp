/*
 * Formats a colour as text and blends two colours channel by channel, alpha included.
 */
#include "engine/core/Math.h"

#include <cstdio>

namespace eng {

std::string Color::str() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", r, g, b, a);
  return buf;
}

Color Color::lerp(const Color& a, const Color& b, float k) {
  // A k of 1.5 counts as 1, so no channel overshoots b.
  k = clamp01(k);
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

}  // namespace eng
