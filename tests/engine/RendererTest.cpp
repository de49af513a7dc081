// The renderer draws pictures, text and particles into a software SDL renderer on a plain surface:
// placement through the camera and letterbox, tint and group alpha, layers, radial fill, the text
// texture cache and screenshots.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/render/Assets.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Text.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Rgb {
  int r, g, b;
};

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    Camera::main() = Camera{};
    dir = fs::temp_directory_path() / ("gobble-render-" + std::to_string(::getpid()));
    fs::create_directories(dir / "images");
    std::ofstream(dir / "images" / "white.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#ffffff"/></svg>)";
    std::ofstream(dir / "images" / "red.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#ff0000"/></svg>)";
    Assets::setRoot(dir.string());
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    open(540, 960);
  }
  void TearDown() override {
    engine.removeSystem(renderer.get());
    renderer.reset();
    closeSurface();
    Assets::setRoot("");
    fs::remove_all(dir);
  }
  void open(int w, int h) {
    if (renderer) engine.removeSystem(renderer.get());
    renderer.reset();
    closeSurface();
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    renderer = std::make_unique<Renderer>(sdl);
    engine.addSystem(renderer.get());
  }
  void closeSurface() {
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
    sdl = nullptr;
    surface = nullptr;
  }
  Rgb at(int x, int y) const {
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  // A picture one world unit square (192 canvas units) at a world position.
  Image* picture(const std::string& sprite, float x, float y, Color tint = {1, 1, 1, 1}) {
    Object* o = engine.createObject(sprite.empty() ? "panel" : sprite);
    o->localPosition = {x, y, 0};
    o->setRectSize(192, 192);
    auto* img = o->addComponent<Image>();
    img->sprite = sprite;
    img->color = tint;
    return img;
  }
  Text* label(const std::string& s, float x, float y) {
    Object* o = engine.createObject("label");
    o->localPosition = {x, y, 0};
    o->setRectSize(800, 200);
    auto* t = o->addComponent<Text>();
    t->text = s;
    t->fontSize = 120;
    return t;
  }
  static bool near(Rgb a, Rgb b, int tol = 6) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
  }

  fs::path dir;
  Engine engine;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<Renderer> renderer;
};

const Rgb kNavy{14, 18, 44};
const Rgb kBlack{0, 0, 0};

::testing::AssertionResult Is(Rgb got, Rgb want, int tol = 6) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << "), wanted (" << want.r << ", "
                                       << want.g << ", " << want.b << ")";
}

TEST_F(Render, PictureLandsWhereTheCameraPutsIt) {
  // 540 x 960 output: half the reference, so one world unit is 96 pixels; world (1, 2) is at
  // pixel (270 + 96, 480 - 192).
  picture("red", 1, 2);
  engine.frame(kFrame);
  EXPECT_TRUE(Is(at(366, 288), {255, 0, 0}));
  EXPECT_TRUE(Is(at(366 + 45, 288 - 45), {255, 0, 0}));
  EXPECT_TRUE(Is(at(366 + 52, 288), kNavy));
  EXPECT_TRUE(Is(at(366, 288 + 52), kNavy));
  EXPECT_TRUE(Is(at(5, 5), kNavy));
}

TEST_F(Render, WideOutputIsLetterboxedWithBlackBars) {
  open(1080, 960);  // play area 540 wide, bars of 270 on each side
  picture("red", 0, 0);
  engine.frame(kFrame);
  EXPECT_TRUE(Is(at(540, 480), {255, 0, 0}));
  EXPECT_TRUE(Is(at(100, 480), kBlack));
  EXPECT_TRUE(Is(at(1000, 480), kBlack));
  EXPECT_TRUE(Is(at(280, 480), kNavy));
  EXPECT_FLOAT_EQ(renderer->viewport().x, 270);
  EXPECT_FLOAT_EQ(renderer->viewport().scale, 0.5f);
}

TEST_F(Render, TintAndGroupAlpha) {
  struct Case {
    Color tint;
    float group;
    Rgb expected;
  } cases[] = {
      {{1, 1, 1, 1}, 1, {255, 255, 255}},
      {{0, 1, 0, 1}, 1, {0, 255, 0}},
      {{1, 1, 1, 0.5f}, 1, {135, 137, 150}},  // half over navy
      {{1, 1, 1, 1}, 0.5f, {135, 137, 150}},
      {{1, 0, 0, 1}, 0, kNavy},
  };
  for (const Case& c : cases) {
    engine.loadSceneNow("S");
    Image* img = picture("white", 0, 0, c.tint);
    img->obj().addComponent<CanvasGroup>()->alpha = c.group;
    engine.frame(kFrame);
    EXPECT_TRUE(Is(at(270, 480), c.expected)) << c.tint.str() << " group " << c.group;
  }
}

TEST_F(Render, PlainPanelWithoutSprite) {
  Image* img = picture("", 0, 0, {0, 0, 1, 1});
  img->obj().localEuler = {0, 0, 45};
  engine.frame(kFrame);
  EXPECT_TRUE(Is(at(270, 480 - 62), {0, 0, 255})) << "a turned square reaches further along the axes";
  EXPECT_TRUE(Is(at(270 + 44, 480 - 44), kNavy)) << "and no longer covers its old corner";
}

TEST_F(Render, LaterSiblingAndHigherLayerDrawOnTop) {
  struct Case {
    int layerRed, layerGreen;
    Rgb expected;
  } cases[] = {{0, 0, {0, 255, 0}}, {1, 0, {255, 0, 0}}, {0, -1, {255, 0, 0}}};
  for (const Case& c : cases) {
    engine.loadSceneNow("S");
    picture("white", 0, 0, {1, 0, 0, 1})->layer = c.layerRed;
    picture("white", 0.25f, 0, {0, 1, 0, 1})->layer = c.layerGreen;
    engine.frame(kFrame);
    EXPECT_TRUE(Is(at(270 + 12, 480), c.expected)) << c.layerRed << " vs " << c.layerGreen;
  }
}

TEST_F(Render, ChildrenDrawOverParentsAndHiddenOnesNot) {
  Image* parent = picture("white", 0, 0, {1, 0, 0, 1});
  Object* child = parent->obj().addChild("child");
  child->setRectSize(96, 96);
  child->addComponent<Image>()->color = {0, 0, 1, 1};
  engine.frame(kFrame);
  EXPECT_TRUE(Is(at(270, 480), {0, 0, 255}));
  EXPECT_TRUE(Is(at(270 + 40, 480), {255, 0, 0}));
  child->setActive(false);
  engine.frame(kFrame);
  EXPECT_TRUE(Is(at(270, 480), {255, 0, 0}));
}

TEST_F(Render, RadialFillDrawsClockwiseFromTheTop) {
  Image* img = picture("white", 0, 0);
  img->radialFill = true;
  struct Probe {
    int dx, dy;  // from the centre, pixels, y down
  };
  const Probe upperRight{20, -30}, lowerRight{20, 30}, lowerLeft{-20, 30}, upperLeft{-20, -30};
  struct Case {
    float fill;
    bool ur, lr, ll, ul;
  } cases[] = {{0.25f, true, false, false, false},
               {0.5f, true, true, false, false},
               {0.75f, true, true, true, false},
               {1.0f, true, true, true, true},
               {0.0f, false, false, false, false}};
  for (const Case& c : cases) {
    img->fillAmount = c.fill;
    engine.frame(kFrame);
    const Probe probes[] = {upperRight, lowerRight, lowerLeft, upperLeft};
    const bool want[] = {c.ur, c.lr, c.ll, c.ul};
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(Is(at(270 + probes[i].dx, 480 + probes[i].dy), want[i] ? Rgb{255, 255, 255} : kNavy))
          << "fill " << c.fill << " probe " << i;
  }
}

TEST_F(Render, TextIsDrawnInItsColour) {
  Text* t = label("HH", 0, 0);
  t->color = {1, 1, 0, 1};
  engine.frame(kFrame);
  // The glyph stems of "HH" at 60 pixels: some pixel on the middle row is pure yellow.
  int yellow = 0;
  for (int x = 150; x < 390; ++x)
    if (near(at(x, 480), {255, 255, 0}, 10)) ++yellow;
  EXPECT_GT(yellow, 10);
  EXPECT_TRUE(Is(at(100, 480), kNavy));
}

TEST_F(Render, TextTexturesAreBuiltOnceAndDroppedWhenUnused) {
  Text* t = label("Score 12", 0, 0);
  t->outline = 4;
  for (int i = 0; i < 10; ++i) engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 1);

  t->color = {1, 0, 0, 0.5f};  // colour and alpha are applied at draw time
  t->obj().addComponent<CanvasGroup>()->alpha = 0.7f;
  // Within the same half octave: stretched, not rebuilt at another size. SDL's software renderer
  // copies a texture stretched and at its own size only at a cost (it maps it anew at each turn),
  // so its stretched copies come from textures of their own, built once.
  t->obj().localScale = {1.1f, 1.1f, 1};
  for (int i = 0; i < 10; ++i) engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 2);
  t->obj().localScale = {1, 1, 1};
  engine.frame(kFrame);
  t->obj().localScale = {1.15f, 1.15f, 1};
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 2);
  t->obj().localScale = {1, 1, 1};

  t->text = "Score 13";
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 3);
  t->text = "Score 12";  // still cached
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 3);
  EXPECT_EQ(renderer->textCacheSize(), 2u);

  // "Score 13" unused for longer than the keep time goes; the one on screen stays.
  for (int i = 0; i < static_cast<int>((Renderer::kTextKeepSeconds + 1) * 60); ++i) engine.frame(kFrame);
  EXPECT_EQ(renderer->textCacheSize(), 1u);
  EXPECT_EQ(renderer->textTextureBuilds(), 3);
}

// A label on an object scaled up is built at the larger size (crisp), once per half octave.
TEST_F(Render, ScaledTextIsBuiltAtItsDrawnSize) {
  Text* t = label("7", 0, 0);
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 1);
  t->obj().localScale = {2, 2, 1};
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 2);
  // The same half octave: the same size, stretched (from textures of its own, see above).
  t->obj().localScale = {2.1f, 2.1f, 1};
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 3);
  t->obj().localScale = {2.2f, 2.2f, 1};
  engine.frame(kFrame);
  EXPECT_EQ(renderer->textTextureBuilds(), 3);
}

TEST_F(Render, SvgIsRasterisedOncePerSizeBucket) {
  Image* img = picture("red", 0, 0);
  engine.frame(kFrame);  // 96 pixels wide: the 128 bucket
  img->obj().localScale = {1.2f, 1.2f, 1};
  engine.frame(kFrame);  // 115 pixels: same bucket
  EXPECT_EQ(renderer->imageTextureLoads(), 1);
  img->obj().localScale = {3, 3, 1};
  engine.frame(kFrame);  // 288 pixels: the 512 bucket
  img->obj().localScale = {1, 1, 1};
  engine.frame(kFrame);
  EXPECT_EQ(renderer->imageTextureLoads(), 2);
  EXPECT_TRUE(Is(at(270, 480), {255, 0, 0}));
}

TEST_F(Render, ParticlesShowAsSoftDiscs) {
  Object* o = engine.createObject("sparks");
  auto* ps = o->addComponent<ParticleSystem>();
  ps->shapeRadius = 0;
  ps->startSpeed = 0;
  ps->startSize = 1;
  ps->startColor = {0, 1, 0, 1};
  ps->lifetime = 10;
  ps->burstCount = 1;
  ps->play();
  ps->simulate(0);  // no particle module here: emit by hand
  ASSERT_EQ(ps->particles().size(), 1u);
  engine.frame(kFrame);
  // Sizes vary around startSize; the disc's radius in pixels at 96 pixels per unit:
  int radius = static_cast<int>(ps->particles()[0].size * 96 / 2);
  Rgb centre = at(270, 480), rim = at(270 + radius * 4 / 5, 480);
  EXPECT_GT(centre.g, 200);
  EXPECT_LT(centre.r, 40);
  EXPECT_LT(rim.g, centre.g - 60) << "soft towards the rim";
  EXPECT_TRUE(Is(at(270 + radius + 3, 480), kNavy));
}

TEST_F(Render, ScreenshotWritesTheFrameAsPng) {
  picture("red", 0, 0);
  label("Gobble", 0, -3);
  engine.frame(kFrame);
  fs::path png = dir / "shot.png";
  ASSERT_TRUE(renderer->screenshot(png.string()));
  SDL_Surface* raw = IMG_Load(png.string().c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w, 540);
  EXPECT_EQ(img->h, 960);
  auto px = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_TRUE(Is(px(270, 480), {255, 0, 0}));
  EXPECT_TRUE(Is(px(10, 10), kNavy));
  int bright = 0;  // the label, three units below the middle
  for (int x = 100; x < 440; ++x)
    if (px(x, 480 + 288).r > 200) ++bright;
  EXPECT_GT(bright, 10);
  SDL_FreeSurface(img);
}

TEST(RendererWithoutSdl, DrawsNothingAndTakesNoScreenshot) {
  Renderer r(nullptr);  // outlives the engine, which calls it while shutting down
  Engine engine;
  engine.addSystem(&r);
  engine.registerScene("S", [](Object& root) { root.addChild("x")->addComponent<Image>(); });
  engine.loadSceneNow("S");
  engine.frame(kFrame);
  EXPECT_FALSE(r.screenshot("/tmp/never-written.png"));
  EXPECT_FALSE(fs::exists("/tmp/never-written.png"));
}

}  // namespace

namespace {

// The drawn height of a label's glyph texture this frame, in output pixels (largest copy).
float drawnTextHeight(Renderer& r, Engine& e) {
  std::vector<Renderer::DrawCall> calls;
  r.recordDrawCalls(&calls);
  e.frame(kFrame);
  r.recordDrawCalls(nullptr);
  float h = 0;
  for (const auto& c : calls)
    if (c.kind == Renderer::DrawCall::Kind::Texture) h = std::max(h, c.h);
  return h;
}

TEST_F(Render, AFlooredLabelIsDrawnAtLeastItsShareOfTheScreenAndItsDataStay) {
  struct Case {
    float fontSize, share;
    bool floored;
  };
  // 540 x 960: 3% is 28.8 pixels; a canvas unit is half a pixel.
  const Case table[] = {{14, 0.03f, true}, {40, 0.03f, true}, {80, 0.03f, false}, {14, 0, false}};
  for (const Case& c : table) {
    SCOPED_TRACE(std::to_string(c.fontSize) + " / " + std::to_string(c.share));
    Text* t = label("12", 0, 0);
    t->fontSize = c.fontSize;
    t->outline = 2;
    t->minHeightShare = c.share;
    const float h = drawnTextHeight(*renderer, engine);
    if (c.floored) {
      EXPECT_GE(h, 0.03f * 960);
      EXPECT_LT(h, 0.03f * 960 * 1.5f) << "raised to the floor, not past it";
    } else {
      EXPECT_LT(h, 0.03f * 960 * (c.share > 0 ? 3.0f : 1.0f));
    }
    EXPECT_FLOAT_EQ(t->fontSize, c.fontSize) << "the label's data stay";
    EXPECT_FLOAT_EQ(t->obj().localScale.x, 1);
    t->obj().destroy();
    engine.frame(kFrame);
  }
}

TEST_F(Render, AScreenshotOfAGivenSizeDoesNotDependOnTheOutput) {
  open(300, 400);
  picture("red", 0, 0);
  engine.frame(kFrame);
  fs::path png = dir / "big.png";
  ASSERT_TRUE(renderer->screenshot(png.string(), 1080, 1920));
  SDL_Surface* img = IMG_Load(png.string().c_str());
  ASSERT_NE(img, nullptr) << IMG_GetError();
  EXPECT_EQ(img->w, 1080);
  EXPECT_EQ(img->h, 1920);
  SDL_FreeSurface(img);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl, &w, &h);
  EXPECT_EQ(w, 300) << "the output is drawn to again afterwards";
  EXPECT_EQ(renderer->viewport().w, 225);
}

}  // namespace
