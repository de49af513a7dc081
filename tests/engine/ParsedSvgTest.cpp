// A document read once and kept for all its sizes (as a picture's is) must give, at every size and
// in any order, exactly the pixels of the same document read afresh for each raster: nothing of one
// raster (the sized text written for nanosvg, the rows of a plain shape) may reach the next.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/SvgRaster.h"

using namespace eng;

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// Both null, or of one size and format with the same bytes in every row. Frees both.
bool samePixels(SDL_Surface* a, SDL_Surface* b) {
  bool same = (a == nullptr) == (b == nullptr);
  if (a && b) {
    same = a->w == b->w && a->h == b->h && a->format->format == b->format->format;
    for (int y = 0; same && y < a->h; ++y)
      same = std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch, static_cast<const Uint8*>(b->pixels) + y * b->pitch,
                         static_cast<size_t>(a->w) * 4) == 0;
  }
  if (a) SDL_FreeSurface(a);
  if (b) SDL_FreeSurface(b);
  return same;
}

const std::string kTall = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="400" viewBox="0 0 200 400">)svg";

struct DocCase {
  const char* name;
  std::string svg;
};
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

class ParsedOnce : public ::testing::TestWithParam<DocCase> {};

TEST_P(ParsedOnce, GivesThePixelsOfAFreshReadAtEverySize) {
  const std::string& svg = GetParam().svg;
  const ParsedSvg parsed(svg);
  // Small and large, in bands and not, and a size met again after others.
  const Sizes sizes{{200, 400}, {37, 74}, {300, 700}, {1, 1}, {64, 48}, {200, 400}};
  for (const auto& [w, h] : sizes) {
    SDL_Surface* kept = rasteriseSvg(svg, parsed, w, h);
    ASSERT_NE(kept, nullptr) << w << " x " << h << ": " << SDL_GetError();
    EXPECT_TRUE(samePixels(kept, rasteriseSvg(svg, w, h))) << w << " x " << h;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsedOnce,
    ::testing::Values(
        DocCase{"PlainShapesAndBands",
                kTall + R"svg(<!-- a sky --><rect width="200" height="400" fill="#203060"/>)svg"
                        R"svg(<circle cx="20" cy="30" r="3" fill="#ffffff" fill-opacity="0.6"/><circle cx="150" cy="330" r="9" fill="#ffcc00" stroke="#804000" stroke-width="2"/>)svg"
                        R"svg(<ellipse cx="100" cy="200" rx="40" ry="12" fill="#00ff80" opacity="0.5"/><polygon points="10,390 60,300 110,390" fill="#ff0000"/></svg>)svg"},
        DocCase{"SoftLayerUnderShapes",
                kTall + R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#000040"/><stop offset="1" stop-color="#4060a0"/></linearGradient></defs>)svg"
                        R"svg(<g data-raster-scale="0.25"><rect width="200" height="400" fill="url(#g)"/></g><circle cx="50" cy="60" r="4" fill="#ffffff"/><rect x="90" y="250" width="30" height="20" fill="#ff8000"/></svg>)svg"},
        DocCase{"WholeByNanosvg",
                kTall + R"svg(<g transform="translate(10 20)"><path d="M0 0 L120 40 L40 200 Z" fill="#3080ff" stroke="#000000" stroke-width="3"/></g></svg>)svg"},
        DocCase{"SizedByWidthAndHeightAlone",
                R"svg(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="64" height="32px"><circle cx="32" cy="16" r="12" fill="#ff0000"/></svg>)svg"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ParsedSvg, TwoDocumentsInTurnKeepTheirOwnPixels) {
  const std::string a = kTall + R"svg(<circle cx="100" cy="100" r="60" fill="#ff0000"/><path d="M0 300 L200 400 L0 400 Z" fill="#00ff00"/></svg>)svg";
  const std::string b = kTall + R"svg(<rect x="20" y="20" width="160" height="360" fill="#0000ff"/></svg>)svg";
  const ParsedSvg pa(a), pb(b);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(samePixels(rasteriseSvg(a, pa, 100, 200), rasteriseSvg(a, 100, 200))) << round;
    EXPECT_TRUE(samePixels(rasteriseSvg(b, pb, 150, 300), rasteriseSvg(b, 150, 300))) << round;
  }
}

// A read that does not go with the text (never made, or of another text of the same length) is not
// trusted: the text is read afresh.
TEST(ParsedSvg, AReadOfAnotherTextIsNotUsed) {
  const std::string red = kTall + R"svg(<circle cx="100" cy="200" r="80" fill="#ff0000"/></svg>)svg";
  const std::string blue = kTall + R"svg(<circle cx="100" cy="200" r="80" fill="#0000ff"/></svg>)svg";
  ASSERT_EQ(red.size(), blue.size());
  EXPECT_TRUE(samePixels(rasteriseSvg(blue, ParsedSvg(red), 50, 100), rasteriseSvg(blue, 50, 100)));
  EXPECT_TRUE(samePixels(rasteriseSvg(red, ParsedSvg(), 50, 100), rasteriseSvg(red, 50, 100)));
  SDL_Surface* s = rasteriseSvg(blue, ParsedSvg(red), 50, 100);
  ASSERT_NE(s, nullptr);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  const Uint8* centre = static_cast<const Uint8*>(rgba->pixels) + 50 * rgba->pitch + 25 * 4;
  EXPECT_EQ(centre[0], 0);
  EXPECT_EQ(centre[2], 255);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(s);
}

TEST(ParsedSvg, NotAPictureStaysNull) {
  const std::string junk = "not a picture";
  const ParsedSvg parsed(junk);
  EXPECT_EQ(rasteriseSvg(junk, parsed, 10, 10), nullptr);
  const std::string noSize = R"svg(<svg width="100%" height="100%"><rect/></svg>)svg";
  EXPECT_EQ(rasteriseSvg(noSize, ParsedSvg(noSize), 10, 10), nullptr);
  const std::string fine = kTall + "</svg>";
  EXPECT_EQ(rasteriseSvg(fine, ParsedSvg(fine), 0, 10), nullptr);
}

}  // namespace
