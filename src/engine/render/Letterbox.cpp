/*
 * Fits the reference screen into a pixel area and converts points between the two, flipping y each
 * way.
 */
#include "engine/render/Letterbox.h"

#include <algorithm>

namespace eng {

Letterbox Letterbox::fit(float pw, float ph) {
  Letterbox b;
  if (pw <= 0 || ph <= 0) return b;
  // An area of 1080 x 2400 gives min(1, 1.25) = 1, with bars of 240 pixels above and below.
  b.scale = std::min(pw / kReferenceWidth, ph / kReferenceHeight);
  b.w = kReferenceWidth * b.scale;
  b.h = kReferenceHeight * b.scale;
  b.x = (pw - b.w) / 2;
  b.y = (ph - b.h) / 2;
  return b;
}

Vec2 Letterbox::toReference(float px, float py) const {
  if (scale <= 0) return {kReferenceWidth / 2, kReferenceHeight / 2};
  return {(px - x) / scale, kReferenceHeight - (py - y) / scale};
}

Vec2 Letterbox::toPixels(Vec2 r) const { return {x + r.x * scale, y + (kReferenceHeight - r.y) * scale}; }

}  // namespace eng
