// The portrait reference screen fitted into windows of any shape: bars on the long sides, no
// distortion, and pixels (y down) to reference pixels (y up) and back.
#include <gtest/gtest.h>

#include "engine/render/Letterbox.h"

using namespace eng;

namespace {

struct Case {
  const char* what;
  float winW, winH;  // window pixels
  float px, py;      // a window pixel
  float rx, ry;      // its reference pixel
};

class LetterboxCases : public ::testing::TestWithParam<Case> {};

TEST_P(LetterboxCases, WindowPixelToReference) {
  const Case& c = GetParam();
  Letterbox b = Letterbox::fit(c.winW, c.winH);
  Vec2 r = b.toReference(c.px, c.py);
  EXPECT_NEAR(r.x, c.rx, 1e-3) << c.what;
  EXPECT_NEAR(r.y, c.ry, 1e-3) << c.what;
  Vec2 back = b.toPixels(r);
  EXPECT_NEAR(back.x, c.px, 1e-3) << c.what;
  EXPECT_NEAR(back.y, c.py, 1e-3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LetterboxCases,
    ::testing::Values(
        // Exact portrait window at half size: corners and middle.
        Case{"portrait top left", 540, 960, 0, 0, 0, 1920}, Case{"portrait bottom right", 540, 960, 540, 960, 1080, 0},
        Case{"portrait middle", 540, 960, 270, 480, 540, 960},
        // Wide window: bars left and right, 270 pixels each.
        Case{"wide, left edge of the play area", 1080, 960, 270, 0, 0, 1920},
        Case{"wide, right edge", 1080, 960, 810, 960, 1080, 0},
        Case{"wide, in the left bar", 1080, 960, 100, 480, -340, 960},
        // Tall window: bars above and below, 480 pixels each.
        Case{"tall, top of the play area", 540, 1920, 0, 480, 0, 1920},
        Case{"tall, middle", 540, 1920, 270, 960, 540, 960},
        Case{"tall, in the bottom bar", 540, 1920, 270, 1800, 540, -720},
        // Full size and a high-DPI drawable.
        Case{"reference size", 1080, 1920, 1080, 0, 1080, 1920}, Case{"double size", 2160, 3840, 1080, 1920, 540, 960}));

TEST(Letterbox, KeepsTheAspectAndCentres) {
  struct Fit {
    float w, h, x, y, bw, bh;
  } fits[] = {{540, 960, 0, 0, 540, 960}, {1000, 960, 230, 0, 540, 960}, {540, 1200, 0, 120, 540, 960}, {1920, 1080, 656.25f, 0, 607.5f, 1080}};
  for (const Fit& f : fits) {
    Letterbox b = Letterbox::fit(f.w, f.h);
    EXPECT_FLOAT_EQ(b.x, f.x) << f.w << "x" << f.h;
    EXPECT_FLOAT_EQ(b.y, f.y) << f.w << "x" << f.h;
    EXPECT_FLOAT_EQ(b.w, f.bw) << f.w << "x" << f.h;
    EXPECT_FLOAT_EQ(b.h, f.bh) << f.w << "x" << f.h;
    EXPECT_FLOAT_EQ(b.w / b.h, 1080.0f / 1920.0f);
  }
}

TEST(Letterbox, EmptyWindowMapsToTheMiddle) {
  Letterbox b = Letterbox::fit(0, 0);
  Vec2 r = b.toReference(10, 10);
  EXPECT_FLOAT_EQ(r.x, 540);
  EXPECT_FLOAT_EQ(r.y, 960);
}

}  // namespace
