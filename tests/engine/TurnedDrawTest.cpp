// Pictures turned, mirrored or reaching past the output's edge land where they should through SDL's
// software renderer (which draws them as textured triangles rather than through temporary
// surfaces), and so do plain panels.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/render/Assets.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/render/Renderer.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kNavy{14, 18, 44};

class Turned : public ::testing::Test {
 protected:
  void SetUp() override {
    Camera::main() = Camera{};
    dir = fs::temp_directory_path() / ("gobble-turned-" + std::to_string(::getpid()));
    fs::create_directories(dir / "images");
    // Top left red, top right blue, bottom half green.
    std::ofstream(dir / "images" / "quarters.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)"
        << R"(<rect x="0" y="0" width="32" height="32" fill="#ff0000"/><rect x="32" y="0" width="32" height="32" fill="#0000ff"/>)"
        << R"(<rect x="0" y="32" width="64" height="32" fill="#00ff00"/></svg>)";
    Assets::setRoot(dir.string());
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    renderer = std::make_unique<Renderer>(sdl);
    engine.addSystem(renderer.get());
  }
  void TearDown() override {
    engine.removeSystem(renderer.get());
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    Assets::setRoot("");
    fs::remove_all(dir);
  }
  // One world unit square (96 pixels at 540 x 960), centred at world (x, y).
  Object* picture(const std::string& sprite, float x, float y) {
    Object* o = engine.createObject("pic");
    o->localPosition = {x, y, 0};
    o->setRectSize(192, 192);
    auto* img = o->addComponent<Image>();
    img->sprite = sprite;
    return o;
  }
  Rgb at(int x, int y) const {
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }

  fs::path dir;
  Engine engine;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<Renderer> renderer;
};

struct Pose {
  const char* what;
  float degrees;  // counter-clockwise, y up
  float sx, sy;
  Rgb topLeft, topRight, bottomLeft, bottomRight;
};

void PrintTo(const Pose& p, std::ostream* os) { *os << p.what; }

class TurnedPoses : public Turned, public ::testing::WithParamInterface<Pose> {};

TEST_P(TurnedPoses, QuartersLandWhereThePoseTakesThem) {
  const Pose& p = GetParam();
  Object* o = picture("quarters", 0, 0);
  o->localEuler = {0, 0, p.degrees};
  o->localScale = {p.sx, p.sy, 1};
  engine.frame(kFrame);
  // The picture spans pixels 222..318 x 432..528; the quarters' centres are 24 pixels off its own.
  EXPECT_EQ(at(246, 456), p.topLeft) << p.what;
  EXPECT_EQ(at(294, 456), p.topRight) << p.what;
  EXPECT_EQ(at(246, 504), p.bottomLeft) << p.what;
  EXPECT_EQ(at(294, 504), p.bottomRight) << p.what;
  EXPECT_EQ(at(270, 420), kNavy) << p.what << ": nothing above it";
  EXPECT_EQ(at(330, 480), kNavy) << p.what << ": nothing beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Poses, TurnedPoses,
    ::testing::Values(Pose{"upright", 0, 1, 1, kRed, kBlue, kGreen, kGreen}, Pose{"mirrored left to right", 0, -1, 1, kBlue, kRed, kGreen, kGreen},
                      Pose{"mirrored top to bottom", 0, 1, -1, kGreen, kGreen, kRed, kBlue},
                      Pose{"a quarter turn", 90, 1, 1, kBlue, kGreen, kRed, kGreen}, Pose{"a half turn", 180, 1, 1, kGreen, kGreen, kBlue, kRed},
                      Pose{"a half turn of a mirrored one", 180, -1, 1, kGreen, kGreen, kRed, kBlue}),
    [](const auto& param) { return std::to_string(param.index); });

TEST_F(Turned, APictureTurnedPastTheEdgeKeepsWhatIsInside) {
  // Centred on the left edge (world x -2.8125 is pixel 0) and turned a half turn: the half inside
  // shows green over red (the turned bottom and top left quarters).
  Object* o = picture("quarters", -2.8125f, 0);
  o->localEuler = {0, 0, 180};
  engine.frame(kFrame);
  EXPECT_EQ(at(24, 456), kGreen);
  EXPECT_EQ(at(24, 504), kRed);
  EXPECT_EQ(at(60, 480), kNavy);
  // Centred on the bottom right corner, a quarter turn: the quarter inside is drawn.
  o->localPosition = {2.8125f, -5, 0};
  o->localEuler = {0, 0, 90};
  engine.frame(kFrame);
  EXPECT_EQ(at(540 - 24, 960 - 24), kBlue) << "the top right quarter, turned to the top left";
  EXPECT_EQ(at(540 - 60, 960 - 24), kNavy);
}

TEST_F(Turned, APlainPanelPastTheEdgeIsFilledUpToIt) {
  Object* o = picture("", -2.8125f, 0);
  o->getComponent<Image>()->color = {1, 0.5f, 0, 1};
  o->localEuler = {0, 0, 30};
  engine.frame(kFrame);
  const Rgb orange{255, 128, 0};
  EXPECT_EQ(at(1, 480), orange);
  EXPECT_EQ(at(30, 480), orange);
  EXPECT_EQ(at(120, 480), kNavy);
}

}  // namespace
