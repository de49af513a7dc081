#pragma once
// The portrait reference screen (1080 x 1920) fitted into a window or drawable area of any size,
// keeping its aspect: uniform scale, centred, bars wherever the window has room to spare.
// Pixels here are SDL's: origin top left, y down. Reference pixels: origin bottom left, y up.
#include "engine/core/Math.h"

namespace eng {

struct Letterbox {
  float x = 0, y = 0;  // top-left corner of the reference area, in pixels
  float w = 0, h = 0;  // its size in pixels
  float scale = 0;     // pixels per reference pixel

  // Zero or negative sizes give an empty box that maps everything to the reference centre.
  static Letterbox fit(float pixelWidth, float pixelHeight);
  Vec2 toReference(float px, float py) const;
  Vec2 toPixels(Vec2 reference) const;
};

}  // namespace eng
