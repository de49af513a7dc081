// The committed ball pictures against the labels the game draws on them: every picture can be
// rasterised, every number sits on a dark badge wherever and however large the game draws it, and
// a grey ball differs from the coloured ball of its set in outline, not in colour alone.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/Assets.h"
#include "engine/render/DrawList.h"
#include "engine/render/Image.h"
#include "engine/render/SvgRaster.h"
#include "engine/render/Text.h"
#include "game/core/Constants.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/PlayFieldFixture.h"

namespace {

namespace fs = std::filesystem;
using game::Constants;

constexpr int kSets = 7;

std::string readPicture(const std::string& name) {
  std::ifstream in(eng::Assets::image(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Relative luminance (WCAG) of an sRGB colour given in 0..255.
double luminance(double r, double g, double b) {
  auto lin = [](double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// Contrast ratio of the white label against a backdrop of this luminance.
double whiteContrast(double backdrop) { return 1.05 / (backdrop + 0.05); }

// A picture rasterised as the renderer does, read back as RGBA bytes.
struct Raster {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  bool load(const std::string& name, int side) {
    SDL_Surface* s = eng::rasteriseSvg(readPicture(name), side, side);
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    w = c->w;
    h = c->h;
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
      std::copy_n(static_cast<unsigned char*>(c->pixels) + static_cast<size_t>(y) * static_cast<size_t>(c->pitch), w * 4,
                  rgba.begin() + static_cast<std::ptrdiff_t>(y) * w * 4);
    SDL_FreeSurface(c);
    return true;
  }
  int alpha(int x, int y) const { return rgba[static_cast<size_t>(y * w + x) * 4 + 3]; }
  // Luminance of the picture at (x, y) over the play field's background; outside it, the background.
  double over(int x, int y, const double bg[3]) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return luminance(bg[0], bg[1], bg[2]);
    const unsigned char* p = &rgba[static_cast<size_t>(y * w + x) * 4];
    const double a = p[3] / 255.0;
    return luminance(p[0] * a + bg[0] * (1 - a), p[1] * a + bg[1] * (1 - a), p[2] * a + bg[2] * (1 - a));
  }
};

// The lightest colour of the play field's sky (background_tile), behind any see-through part.
const double kSky[3] = {0x34, 0x20, 0x5f};

struct Backdrop {
  double mean = 0;      // mean luminance under the glyphs
  double brightest = 0;  // luminance that only a tenth of the glyph pixels exceed
  int pixels = 0;
};

// What lies under the white glyphs of TEXT, drawn FONT pixels high with its centre at (cx, cy)
// pixels of the raster (y down), as the renderer centres a label in its rectangle.
Backdrop underLabel(const Raster& pic, const std::string& text, int font, double cx, double cy) {
  Backdrop b;
  TTF_Font* f = TTF_OpenFont(eng::Assets::fontPath(true).c_str(), std::max(1, font));
  if (!f) return b;
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
  TTF_CloseFont(f);
  if (!glyphs) return b;
  SDL_Surface* g = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(glyphs);
  std::vector<double> under;
  const int x0 = static_cast<int>(std::lround(cx - g->w / 2.0)), y0 = static_cast<int>(std::lround(cy - g->h / 2.0));
  for (int y = 0; y < g->h; ++y)
    for (int x = 0; x < g->w; ++x)
      if (static_cast<unsigned char*>(g->pixels)[static_cast<size_t>(y * g->pitch + x * 4 + 3)] > 128)
        under.push_back(pic.over(x0 + x, y0 + y, kSky));
  SDL_FreeSurface(g);
  if (under.empty()) return b;
  std::sort(under.begin(), under.end());
  for (double v : under) b.mean += v;
  b.mean /= static_cast<double>(under.size());
  b.brightest = under[under.size() * 9 / 10];
  b.pixels = static_cast<int>(under.size());
  return b;
}

class BallPictures : public gametest::PlayFieldFixture {
 protected:
  void SetUp() override {
    PlayFieldFixture::SetUp();
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    startPlay();
  }
  void TearDown() override {
    TTF_Quit();
    PlayFieldFixture::TearDown();
  }
};

// Small and large numbers of both label sizes (up to 10, from 11), the smallest and largest ball.
const int kNumbers[] = {1, 2, 5, 9, 10, 11, 12, 17, 24, 36, 49};

// White on the badge reads at 4.5 : 1 or better on average (the usual bar for text), and even the
// brightest tenth of what lies under the glyphs leaves 3 : 1.
constexpr double kMeanContrast = 4.5;
constexpr double kWorstContrast = 3.0;

TEST_F(BallPictures, EveryBallsNumberSitsOnADarkBadge) {
  for (int set = 0; set < kSets; ++set)
    for (int colour : {Constants::COLOR, Constants::GREY}) {
      gm().spriteIndex = set;
      for (int n : kNumbers) {
        eng::Object* ball = spawner().createFBObject(colour);
        ASSERT_NE(ball, nullptr);
        spawner().updateFBSize(ball, n, n, colour);
        const std::string picture = ball->getComponent<eng::Image>()->sprite;
        SCOPED_TRACE(picture + " with " + std::to_string(n));
        // Rasterised at up to two pixels per canvas unit, as large as a tall screen draws it.
        const float side = ball->rect.w;
        const float k = std::min(2.0f, 512.0f / side);
        Raster pic;
        ASSERT_TRUE(pic.load(picture, static_cast<int>(std::lround(side * k))));
        eng::Object* holder = ball->child(0);
        const eng::Text* label = holder->child(0)->getComponent<eng::Text>();
        ASSERT_EQ(label->text, std::to_string(n));
        const eng::Vec2 at = holder->anchoredPosition();  // from the ball's centre, y up
        const float scale = holder->localScale.x;
        const Backdrop b = underLabel(pic, label->text, static_cast<int>(std::lround(label->fontSize * scale * k)),
                                      (side / 2 + at.x) * k, (side / 2 - at.y) * k);
        ASSERT_GT(b.pixels, 0);
        EXPECT_GE(whiteContrast(b.mean), kMeanContrast) << "mean luminance under the number " << b.mean;
        EXPECT_GE(whiteContrast(b.brightest), kWorstContrast) << "brightest tenth " << b.brightest;
        ball->setActive(false);
      }
    }
}

TEST_F(BallPictures, TheMainBallsValueSitsOnTheDarkMiddleOfItsPlate) {
  game::MainBallMovement& mbm = *engine->findFirst<game::MainBallMovement>(false);
  eng::Object& ball = mbm.obj();
  eng::Object* plate = engine->find("foodItem");
  ASSERT_NE(plate, nullptr);
  for (int set = 0; set < kSets; ++set)
    for (int value : {1, 5, 9, 12, 30, 49}) {
      const std::string picture = "plate_" + std::to_string(set);
      SCOPED_TRACE(picture + " at " + std::to_string(value));
      mbm.updateSize(value, &ball);
      const eng::Text* label = ball.child(1)->getComponent<eng::Text>();
      const float side = eng::DrawList::drawSize(*plate).w;  // the plate's drawn size, canvas units
      const float k = std::min(2.0f, 512.0f / side);
      Raster pic;
      ASSERT_TRUE(pic.load(picture, static_cast<int>(std::lround(side * k))));
      const float scale = ball.child(1)->localScale.x;
      const std::string text = std::to_string(value);
      const Backdrop b =
          underLabel(pic, text, static_cast<int>(std::lround(label->fontSize * scale * k)), pic.w / 2.0, pic.h / 2.0);
      ASSERT_GT(b.pixels, 0);
      EXPECT_GE(whiteContrast(b.mean), kMeanContrast) << "mean luminance under the value " << b.mean;
      EXPECT_GE(whiteContrast(b.brightest), kWorstContrast) << "brightest tenth " << b.brightest;
    }
}

// The share of the coloured ball's area where the two pictures' outlines disagree.
TEST(BallPictureOutlines, GreyAndColouredBallsOfASetDifferInOutline) {
  constexpr int kSide = 160;
  for (int set = 0; set < kSets; ++set) {
    SCOPED_TRACE("set " + std::to_string(set));
    Raster colour, grey;
    ASSERT_TRUE(colour.load("ball_color_" + std::to_string(set), kSide));
    ASSERT_TRUE(grey.load("ball_grey_" + std::to_string(set), kSide));
    int area = 0, differ = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool c = colour.alpha(x, y) > 128, g = grey.alpha(x, y) > 128;
        area += c;
        differ += c != g;
      }
    ASSERT_GT(area, kSide * kSide / 2);
    // A bite of a tenth of the diameter or so takes some 5% off; colour alone takes nothing.
    EXPECT_GE(static_cast<double>(differ) / area, 0.04);
  }
}

TEST(BallPictureFiles, EveryPictureRasterisesWithSomethingToSee) {
  const fs::path dir = fs::path(eng::Assets::image("x")).parent_path();
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    ++pictures;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    Raster r;
    ASSERT_TRUE(r.load(name, 64)) << SDL_GetError();
    int opaque = 0;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) opaque += r.alpha(x, y) > 0;
    EXPECT_GT(opaque, 0);
  }
  EXPECT_GT(pictures, 0) << dir;
}

}  // namespace
