// The quick ways a tall picture is rasterised: a soft first layer at a share of the size and
// stretched, plain shapes filled without nanosvg, the rest in bands. Each must give what nanosvg
// gives for the whole document, to within a few levels; a document wrapped in a plain <g> is one
// they do not follow, so it is the reference.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/render/SvgRaster.h"

using namespace eng;

namespace {

// The view box has the same size as the document, so at 200 x 400 a coordinate in a test body is
// also a pixel position. The tag is left open: each user appends a body and its own closing tag.
const std::string kRoot = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="400" viewBox="0 0 200 400">)";

struct Diff {
  int max = 0;  // the largest difference of a premultiplied channel, in levels of 255
  // Counts pixels, not channels: one that differs in all four still adds one.
  long differing = 0;
};

// Premultiplied, so that the colour of an all but clear pixel counts for as little as it shows.
Diff compare(SDL_Surface* a, SDL_Surface* b) {
  Diff d;
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
  // returns a Diff. The zero Diff returned for a null surface would pass a limit check, but the
  // failure is already recorded here.
  EXPECT_TRUE(a && b);
  if (!a || !b) return d;
  EXPECT_EQ(a->w, b->w);
  EXPECT_EQ(a->h, b->h);
  // RGBA32 puts the bytes in memory as r, g, b, a on any platform, so the channel indexes below
  // hold whatever format came in.
  SDL_Surface* ca = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_Surface* cb = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_RGBA32, 0);
  // A size mismatch has been reported but does not stop the run, so the loop keeps to the area
  // both surfaces have.
  for (int y = 0; y < std::min(ca->h, cb->h); ++y)
    for (int x = 0; x < std::min(ca->w, cb->w); ++x) {
      const Uint8* p = static_cast<const Uint8*>(ca->pixels) + y * ca->pitch + x * 4;
      const Uint8* q = static_cast<const Uint8*>(cb->pixels) + y * cb->pitch + x * 4;
      int m = std::abs(p[3] - q[3]);
      // Colour is weighted by its own alpha before comparing: red 255 against 0, both at alpha 2,
      // gives 2 against 0, a difference of 2 and not 255.
      for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(p[c] * p[3] / 255 - q[c] * q[3] / 255));
      d.max = std::max(d.max, m);
      if (m > 0) ++d.differing;
    }
  SDL_FreeSurface(ca);
  SDL_FreeSurface(cb);
  // Takes ownership of both arguments, which lets callers pass fresh results straight in. A caller
  // must read what it needs from a surface before handing it over.
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
  return d;
}

// The body rasterised the quick way and, wrapped in a <g>, by nanosvg alone.
Diff quickAgainstWhole(const std::string& body, int w, int h) {
  return compare(rasteriseSvg(kRoot + body + "</svg>", w, h), rasteriseSvg(kRoot + "<g>" + body + "</g></svg>", w, h));
}

// Expects four bytes a pixel and checks no bounds. The pointer is valid until the surface is
// freed.
const Uint8* pixel(const SDL_Surface* s, int x, int y) { return static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4; }

struct ShapeCase {
  const char* name;
  const char* body;
  // The output size, which need not be the document's size or keep its proportions.
  int w, h;
  int maxLevels;
};

class PlainShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PlainShape, IsFilledAsNanosvgFillsIt) {
  const ShapeCase& c = GetParam();
  const Diff d = quickAgainstWhole(c.body, c.w, c.h);
  EXPECT_LE(d.max, c.maxLevels) << d.differing << " pixels differ";
}

// The sizes matter as much as the shapes: at 100 x 200 the 1.5 radius disc shrinks to 0.75 of a
// pixel, both AcrossBands shapes straddle row 256, and 120 x 600 has other proportions than the
// document. The case names become part of the gtest names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainShape,
    ::testing::Values(
        ShapeCase{"TinyDiscs", R"(<circle cx="20" cy="30" r="1.5" fill="#ffffff" fill-opacity="0.7"/><circle cx="61.3" cy="90.2" r="3" fill="#fc8" fill-opacity="0.45"/>)", 100, 200, 2},
        ShapeCase{"LargeDisc", R"(<circle cx="100" cy="200" r="80" fill="#3366cc"/>)", 200, 400, 2},
        ShapeCase{"Ellipse", R"(<ellipse cx="90" cy="120" rx="60" ry="25" fill="#80ff40" opacity="0.5"/>)", 200, 400, 2},
        ShapeCase{"StrokedBubble", R"(<circle cx="70" cy="150" r="40" fill="#9ad8ff" fill-opacity="0.05" stroke="#c8ecff" stroke-opacity="0.5" stroke-width="3"/>)", 100, 200, 6},
        ShapeCase{"Star", R"(<polygon points="100,100 104,124 128,128 104,132 100,156 96,132 72,128 96,124" fill="#ffffff" fill-opacity="0.55"/>)", 200, 400, 2},
        ShapeCase{"AcrossBands", R"(<circle cx="100" cy="256" r="30" fill="#ff0000"/><polygon points="20,250 180,250 100,262" fill="#00ff00"/>)", 200, 400, 2},
        ShapeCase{"Stretched", R"(<circle cx="100" cy="200" r="50" fill="#ffcc00"/><polygon points="10,10 60,20 20,70" fill="#0000ff"/>)", 120, 600, 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SvgLayers, ASoftFirstLayerStretchedUnderTheRestLooksLikeTheWhole) {
  // The gradients use document coordinates and stand outside the groups, so both documents share
  // them unchanged. The glow fades to nothing at radius 90, the radius of the disc it fills, so
  // the soft layer has no hard edge to blur.
  const std::string defs =
      R"(<defs><linearGradient id="sky" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="400">)"
      R"(<stop offset="0" stop-color="#17143d"/><stop offset="1" stop-color="#34205f"/></linearGradient>)"
      R"(<radialGradient id="glow" gradientUnits="userSpaceOnUse" cx="60" cy="100" r="90">)"
      R"(<stop offset="0" stop-color="#7a4bd6" stop-opacity="0.2"/><stop offset="1" stop-color="#7a4bd6" stop-opacity="0"/></radialGradient></defs>)";
  // The svg delimiter is needed because the text contains a bracket followed by a quote, after
  // #sky and #glow, which would end a plain raw string.
  const std::string soft = R"svg(<rect width="200" height="400" fill="url(#sky)"/><circle cx="60" cy="100" r="90" fill="url(#glow)"/>)svg";
  const std::string sharp =
      R"(<circle cx="120" cy="300" r="20" fill="#9ad8ff" fill-opacity="0.05" stroke="#c8ecff" stroke-opacity="0.22" stroke-width="3"/>)"
      R"(<circle cx="30" cy="40" r="2" fill="#ffffff" fill-opacity="0.6"/>)"
      R"(<path d="M150 50 L170 60 L150 70 Z" fill="#ffd6f2"/>)";
  // At 200 x 400 a scale of 0.25 means a soft layer of 50 x 100.
  const std::string layered = kRoot + defs + R"(<g data-raster-scale="0.25">)" + soft + "</g>" + sharp + "</svg>";
  const std::string whole = kRoot + defs + "<g>" + soft + "</g>" + sharp + "</svg>";
  for (auto [w, h] : {std::pair{200, 400}, {270, 480}, {100, 200}}) {
    SDL_Surface* s = rasteriseSvg(layered, w, h);
    ASSERT_NE(s, nullptr);
    // The sky rectangle is opaque and covers the document, so stretching must not lower the alpha.
    // This is read before compare, which frees s.
    EXPECT_EQ(pixel(s, w / 2, h / 2)[3], 255) << "the sky under everything";
    const Diff d = compare(s, rasteriseSvg(whole, w, h));
    EXPECT_LE(d.max, 4) << w << " x " << h << ": " << d.differing << " pixels differ";
  }
}

TEST(SvgLayers, APlainShapeStaysUnderWhatNanosvgDrawsAfterIt) {
  // The disc could be filled here, but the path drawn after it covers its right half.
  const std::string doc = kRoot + R"(<circle cx="100" cy="200" r="60" fill="#ff0000"/><path d="M100 100 H200 V300 H100 Z" fill="#0000ff"/></svg>)";
  SDL_Surface* s = rasteriseSvg(doc, 200, 400);
  ASSERT_NE(s, nullptr);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  // x 130 is 30 from the centre, inside the disc of radius 60 and also inside the path, which
  // starts at x 100. x 70 below is in the disc but left of the path.
  EXPECT_EQ(pixel(rgba, 130, 200)[0], 0) << "blue over red, as written";
  EXPECT_EQ(pixel(rgba, 130, 200)[2], 255);
  EXPECT_EQ(pixel(rgba, 70, 200)[0], 255) << "red where nothing covers it";
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(s);
  EXPECT_EQ(quickAgainstWhole(R"(<circle cx="100" cy="200" r="60" fill="#ff0000"/><path d="M100 100 H200 V300 H100 Z" fill="#0000ff"/>)", 200, 400).max, 0);
}

// compare cannot see this: at alpha 0 every colour premultiplies to 0. So the bytes are read
// directly, walking down column 100 to the first pixel that is not clear and looking at the one
// above it.
TEST(SvgLayers, AClearPixelBesideAShapeHasItsColour) {
  // As nanosvg leaves them, so that a copy stretched with linear filtering has no dark fringe.
  SDL_Surface* s = rasteriseSvg(kRoot + R"(<circle cx="100" cy="200" r="50" fill="#ff8000"/></svg>)", 200, 400);
  ASSERT_NE(s, nullptr);
  int y = 0;
  while (y < s->h && pixel(s, 100, y)[3] == 0) ++y;
  // Guards the read at y - 1, and with the next check proves that the walk met the disc.
  ASSERT_GT(y, 0);
  ASSERT_LT(y, s->h);
  const Uint8* p = pixel(s, 100, y - 1);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 128);
  SDL_FreeSurface(s);
}

TEST(SvgLayers, PaintOnTheRootReachesTheShapes) {
  const std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="400" viewBox="0 0 200 400" stroke="#0000ff" stroke-width="20">)"
                          R"(<circle cx="100" cy="200" r="50" fill="#ff0000"/></svg>)";
  SDL_Surface* s = rasteriseSvg(doc, 200, 400);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pixel(s, 100, 200)[0], 255) << "the fill";
  // A stroke of 20 centred on radius 50 covers 40 to 60 from the centre, so x 150 is in its middle
  // and x 158 just inside its outer edge.
  EXPECT_EQ(pixel(s, 150, 200)[2], 255) << "the stroke the root gives it";
  EXPECT_EQ(pixel(s, 158, 200)[3], 255) << "its full width";
  SDL_FreeSurface(s);
}

TEST(SvgLayers, ASoftGroupAnywhereButFirstIsDrawnAsWritten) {
  // Under something drawn before it, a stretched layer would be wrong: nanosvg draws it whole.
  const std::string body = R"(<rect width="200" height="400" fill="#ffffff"/><g data-raster-scale="0.25"><circle cx="100" cy="200" r="50" fill="#000000"/></g>)";
  SDL_Surface* s = rasteriseSvg(kRoot + body + "</svg>", 200, 400);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pixel(s, 100, 200)[0], 0) << "the black disc over the white";
  EXPECT_EQ(pixel(s, 10, 10)[0], 255);
  SDL_FreeSurface(s);
}

// One pixel high, so the bytes can be written in a single run without regard to pitch. The caller
// frees the surface.
SDL_Surface* row(std::initializer_list<SDL_Color> px) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(px.size()), 1, 32, SDL_PIXELFORMAT_RGBA32);
  Uint8* p = static_cast<Uint8*>(s->pixels);
  for (const SDL_Color& c : px) *p++ = c.r, *p++ = c.g, *p++ = c.b, *p++ = c.a;
  return s;
}

TEST(StretchSmooth, RampsBetweenPixelsAndKeepsTheEnds) {
  SDL_Surface* src = row({{0, 0, 0, 255}, {255, 255, 255, 255}});
  SDL_Surface* out = stretchSmooth(*src, 8, 3);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->w, 8);
  EXPECT_EQ(out->h, 3);
  EXPECT_EQ(out->format->format, src->format->format);
  EXPECT_EQ(pixel(out, 0, 1)[0], 0);
  EXPECT_EQ(pixel(out, 7, 1)[0], 255);
  for (int x = 1; x < 8; ++x) EXPECT_GE(pixel(out, x, 1)[0], pixel(out, x - 1, 1)[0]) << x;
  // These two bounds keep the ramp centred. Linear weights between pixel centres would give about
  // 96 at x 3 and 159 at x 4.
  EXPECT_GT(pixel(out, 4, 1)[0], 64);
  EXPECT_LT(pixel(out, 3, 1)[0], 192);
  EXPECT_EQ(pixel(out, 3, 1)[3], 255);
  SDL_FreeSurface(out);
  SDL_FreeSurface(src);
}

TEST(StretchSmooth, AClearPixelsColourDoesNotBleed) {
  // The second pixel is green but fully clear. Averaging colours without weighting them by alpha
  // would let that green into the pixels between.
  SDL_Surface* src = row({{255, 0, 0, 255}, {0, 255, 0, 0}});
  SDL_Surface* out = stretchSmooth(*src, 8, 1);
  ASSERT_NE(out, nullptr);
  for (int x = 0; x < 8; ++x) {
    const Uint8* p = pixel(out, x, 0);
    // With alpha 0 the colour does not show, so none is required.
    if (p[3] == 0) continue;
    EXPECT_EQ(p[1], 0) << "no green at " << x;
    EXPECT_GE(p[0], 250) << "red as far as it shows, at " << x;
  }
  EXPECT_LT(pixel(out, 7, 0)[3], 8);
  EXPECT_GT(pixel(out, 3, 0)[3], 100);
  SDL_FreeSurface(out);
  SDL_FreeSurface(src);
}

struct BlendCase {
  const char* name;
  SDL_Color top, under, expect;
};

class BlendOver : public ::testing::TestWithParam<BlendCase> {};

// The result is written into under, in place. The tolerance of 1 leaves room for rounding.
TEST_P(BlendOver, StraightAlphaOver) {
  const BlendCase& c = GetParam();
  SDL_Surface* top = row({c.top});
  SDL_Surface* under = row({c.under});
  blendOver(*top, *under);
  const Uint8* p = pixel(under, 0, 0);
  EXPECT_NEAR(p[0], c.expect.r, 1);
  EXPECT_NEAR(p[1], c.expect.g, 1);
  EXPECT_NEAR(p[2], c.expect.b, 1);
  EXPECT_NEAR(p[3], c.expect.a, 1);
  SDL_FreeSurface(top);
  SDL_FreeSurface(under);
}

// HalfOverHalf, worked through: alpha is 128 + 128 * 127 / 255, about 192; red is 255 * 128 / 192
// = 170, and blue gets the remaining 85. In HalfOverClear the green below has alpha 0, so it adds
// nothing and the red stays at 255.
INSTANTIATE_TEST_SUITE_P(Cases, BlendOver,
                         ::testing::Values(BlendCase{"ClearLeavesIt", {255, 255, 255, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},
                                           BlendCase{"OpaqueReplacesIt", {200, 100, 50, 255}, {10, 20, 30, 128}, {200, 100, 50, 255}},
                                           BlendCase{"HalfOverOpaque", {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},
                                           BlendCase{"HalfOverClear", {255, 0, 0, 128}, {0, 255, 0, 0}, {255, 0, 0, 128}},
                                           BlendCase{"HalfOverHalf", {255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
