// Pictures are rasterised at the size they are drawn, per output scale, and kept; a damaged or
// missing picture is logged once and drawn as a placeholder. Also the SVG sizing the rasters use.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/render/Assets.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Reflect.h"
#include "engine/render/Renderer.h"
#include "engine/render/SvgRaster.h"
#include "SoftwareRig.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// One frame lasts a sixtieth of a second, which is why the tests turn seconds into frames by
// multiplying by 60.
constexpr double kFrame = 1.0 / 60.0;
using Sizes = std::vector<std::pair<int, int>>;

struct Rgb {
  int r, g, b;
};

// Gives each test a temporary asset folder with two plain pictures, an engine with an empty scene
// and a software renderer whose pixels can be read back. The window is 540 x 960, where one canvas
// unit covers half a pixel: a picture 192 units wide is rasterised 96 pixels wide.
class Raster : public ::testing::Test, public SoftwareRig {
 protected:
  void SetUp() override {
    Camera::main() = Camera{};
    // The process id keeps test programs running at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("gobble-raster-" + std::to_string(::getpid()));
    fs::create_directories(dir / "images");
    svg("red", "#ff0000");
    svg("white", "#ffffff");
    // Set before the first frame, since pictures are looked up under this root by their bare
    // names.
    Assets::setRoot(dir.string());
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    open(540, 960);
  }
  void TearDown() override {
    // The renderer goes first, while the root and the folder it draws from still exist.
    close();
    Assets::setRoot("");
    fs::remove_all(dir);
  }
  void svg(const std::string& name, const std::string& fill) {
    std::ofstream(dir / "images" / (name + ".svg"))
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><rect width="64" height="64" fill=")"
        << fill << R"("/></svg>)";
  }
  // Calling it again with another size replaces the renderer, which starts with no rasters. The
  // ASSERT returns from this helper only, not from the test that called it.
  void open(int w, int h) { ASSERT_TRUE(openRig(engine, w, h)) << SDL_GetError(); }
  void close() { closeRig(engine); }
  // A picture of w x h canvas units at the centre.
  Image* picture(const std::string& sprite, float w = 192, float h = 192) {
    // The object takes the sprite's name, so engine.find can look it up by that. The engine keeps
    // the object; the returned pointer is good only while the object lives.
    Object* o = engine.createObject(sprite);
    o->setRectSize(w, h);
    auto* img = o->addComponent<Image>();
    img->sprite = sprite;
    return img;
  }
  Rgb at(int x, int y) const {
    // Rows are pitch bytes apart, which may be more than the width times 4. The coordinates are
    // not checked, so they must lie inside the window.
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }

  fs::path dir;
  Engine engine;
};

TEST_F(Raster, AtTheDrawnSizeWhateverItsAspect) {
  picture("red", 192, 96);  // at 540 x 960: 96 x 48 pixels
  frames(1);
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{96, 48}}));
  Rgb c = at(270, 480);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0);
  // The picture is 48 pixels high around row 480, so it covers rows 456 to 503, and row 450 lies
  // just above it.
  EXPECT_EQ(at(270, 480 - 30).r, 14) << "the navy field above the picture";
}

TEST_F(Raster, AChangingSizeStretchesTheNearestUntilItSettles) {
  Image* img = picture("red");
  frames(1);
  img->obj().localScale = {1.1f, 1.1f, 1};  // 106 pixels: close enough to stretch the 96
  frames(Renderer::kSettleFrames - 1);
  EXPECT_EQ(renderer->imageTextureLoads(), 1) << "no raster while the size may still be changing";
  // The frame that completes kSettleFrames at one size is the one that makes the 106 raster.
  frames(1);
  EXPECT_EQ(renderer->imageTextureLoads(), 2);
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{96, 96}, {106, 106}}));
  // Back at a size it has: no new raster.
  img->obj().localScale = {1, 1, 1};
  // Twice the settle time would be ample for a new raster; none is made because the 96 one was
  // kept.
  frames(Renderer::kSettleFrames * 2);
  EXPECT_EQ(renderer->imageTextureLoads(), 2);
}

TEST_F(Raster, AFarSizeIsRasterisedAtOnce) {
  Image* img = picture("red");
  frames(1);
  img->obj().localScale = {2, 2, 1};
  // A single frame, fewer than the settle count, shows that doubling the size does not wait.
  frames(1);
  EXPECT_EQ(renderer->imageTextureLoads(), 2) << "192 pixels from a 96 raster would be blurred";
}

TEST_F(Raster, ANewWindowScaleGetsItsOwnRasters) {
  picture("red");
  frames(1);
  open(1080, 1920);
  frames(1);
  // At 1080 x 1920 one unit is one pixel. The 96 raster belonged to the earlier renderer and is
  // not listed.
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{192, 192}}));
}

TEST_F(Raster, UnusedRastersAreFreed) {
  Image* img = picture("red");
  frames(1);
  img->obj().localScale = {2, 2, 1};
  // One second past the keep time. The 96 raster was last drawn before the scale changed; the 192
  // one is drawn in each of these frames.
  frames(static_cast<int>((Renderer::kRasterKeepSeconds + 1) * 60));
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{192, 192}}));
}

TEST_F(Raster, ANewNameIsFollowedHoweverItIsSet) {
  Image* img = picture("red");
  frames(1);
  img->sprite = "white";
  frames(1);
  // Green tells the two pictures apart: 255 in white, 0 in red.
  EXPECT_EQ(at(270, 480).g, 255);
  // Sets the field by its name through reflection; the value is written as a quoted string, hence
  // the inner quotes.
  ASSERT_TRUE(setField(*img, "sprite", "\"red\""));
  frames(1);
  EXPECT_EQ(at(270, 480).g, 0);
  img->sprite += "";  // a change that changes nothing still looks again
  // Changes the string in place, without an assignment to the field, and must still be noticed.
  img->sprite.clear();
  frames(1);
  EXPECT_EQ(at(270, 480).r, 255) << "an empty name draws the plain white panel";
  EXPECT_EQ(at(270, 480).g, 255);
}

// Damaged pictures found during play: none crashes, each is logged once and shows a placeholder.
struct Damage {
  const char* name;
  void (*make)(const fs::path& file);
};

// Raster is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class DamagedPicture : public Raster, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedPicture, IsLoggedOnceAndDrawnAsAPlaceholder) {
  GetParam().make(dir / "images" / "hurt.svg");
  LogCapture log;
  picture("hurt");
  // Three frames, so that a picture tried again on each of them would log more than once.
  frames(3);
  Rgb c = at(270 + 20, 480 + 5);  // off the cross
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 255);
  EXPECT_EQ(log.count("cannot load 'hurt'"), 1u);
  // The placeholder does not count as a raster.
  EXPECT_EQ(renderer->rasterCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPicture,
    ::testing::Values(Damage{"Directory", [](const fs::path& f) { fs::create_directories(f); }},
                      Damage{"Missing", [](const fs::path&) {}},
                      Damage{"Empty", [](const fs::path& f) { std::ofstream{f}; }},
                      Damage{"Garbage",
                             [](const fs::path& f) {
                               std::ofstream o(f, std::ios::binary);
                               // The bytes are the same on each run. 7919 is odd, so the low byte
                               // goes through all 256 values before repeating.
                               for (int i = 0; i < 4096; ++i) o.put(static_cast<char>((i * 7919) & 0xff));
                             }},
                      Damage{"NotAnSvg", [](const fs::path& f) { std::ofstream(f) << "hello, I am a picture"; }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A PNG under an .svg name, or a directory under a .png name, must not reach the decoders wrongly.
TEST_F(Raster, ADirectoryWhereAPngShouldBeIsAPlaceholderToo) {
  // The name exists on disk, so checking for existence alone would take it for a picture.
  fs::create_directories(dir / "images" / "hole.png");
  LogCapture log;
  picture("hole");
  frames(2);
  EXPECT_EQ(at(270 + 20, 480 + 5).g, 0);
  EXPECT_EQ(log.count("cannot load 'hole'"), 1u);
}

struct SizeCase {
  const char* name;
  const char* svg;
  // What sizeSvgRoot must return; when it is false the test stops there and expectIn is not read.
  bool sized;
  const char* expectIn;  // a piece the sized document holds
};

class SvgRoot : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SvgRoot, IsSizedToFillTheBox) {
  std::string out;
  ASSERT_EQ(sizeSvgRoot(GetParam().svg, 30, 20, out), GetParam().sized);
  if (!GetParam().sized) return;
  EXPECT_NE(out.find("width=\"30\" height=\"20\" preserveAspectRatio=\"none\""), std::string::npos) << out;
  EXPECT_NE(out.find(GetParam().expectIn), std::string::npos) << out;
  // A leftover width would give the root the same attribute twice, which is not well-formed XML.
  EXPECT_EQ(out.find("width=\"64\""), std::string::npos) << "the old size is gone: " << out;
}

// A document without a viewBox gets one made from its width and height, so percentages leave
// nothing to build it from and it is refused. A > inside quotes must not end the tag, and <svgx
// must not pass for <svg.
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgRoot,
    ::testing::Values(
        SizeCase{"WithViewBox", R"(<svg width="64" height="64" viewBox="0 0 64 64"><rect/></svg>)", true, "viewBox=\"0 0 64 64\""},
        SizeCase{"WithoutViewBox", R"(<?xml version="1.0"?><svg width='64' height='32px'><rect/></svg>)", true, "viewBox=\"0 0 64"},
        SizeCase{"QuotedBracket", R"(<svg data-x="a>b" width="64" height="64" viewBox="0 0 64 64"/>)", true, "data-x=\"a>b\""},
        SizeCase{"PercentSize", R"(<svg width="100%" height="100%"><rect/></svg>)", false, ""},
        SizeCase{"NoRoot", R"(<svgx width="64" height="64"/>)", false, ""},
        SizeCase{"Unterminated", R"(<svg width="64" height="64)", false, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SvgRaster, GivesASurfaceOfExactlyTheBox) {
  const std::string doc =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><rect width="32" height="64" fill="#ff0000"/><rect x="32" width="32" height="64" fill="#0000ff"/></svg>)";
  // The square document is squeezed into 40 x 10 without keeping its aspect: its red half fills
  // columns 0 to 19 and its blue half 20 to 39.
  SDL_Surface* s = rasteriseSvg(doc, 40, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 40);
  EXPECT_EQ(s->h, 10);
  // Converted so that byte 0 is red and byte 2 is blue, whatever format the rasteriser returned.
  // The caller frees both surfaces.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  auto px = [&](int x, int y) { return static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4; };
  EXPECT_EQ(px(5, 5)[0], 255) << "left half red, stretched";
  EXPECT_EQ(px(35, 5)[2], 255) << "right half blue";
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(s);
  EXPECT_EQ(rasteriseSvg("not a picture", 10, 10), nullptr);
}

}  // namespace

// What a picture's root says about the share of its drawn size it is rasterised at.
struct ScaleCase {
  const char* name;
  const char* root;
  float scale;
};

class RasterScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(RasterScale, IsReadFromTheRoot) {
  // The rect carries a scale of its own as a decoy: a search through the whole document would
  // return 0.5 where the root says nothing, and the answer must be 1.
  const std::string doc = std::string("<?xml version=\"1.0\"?><svg ") + GetParam().root + "><rect data-raster-scale=\"0.5\"/></svg>";
  EXPECT_FLOAT_EQ(svgRasterScale(doc), GetParam().scale) << doc;
}

// Values that are not a plain number above 0 and up to 1 fall back to full size. The exception is
// a tiny positive one, which is raised to kMinRasterScale instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterScale,
    ::testing::Values(ScaleCase{"Quarter", R"(width="64" height="64" data-raster-scale="0.25")", 0.25f},
                      ScaleCase{"SingleQuotes", R"(data-raster-scale='0.5' viewBox="0 0 8 8")", 0.5f},
                      ScaleCase{"Whole", R"(data-raster-scale="1")", 1.0f},
                      ScaleCase{"NotSaidOnTheRoot", R"(width="64" height="64")", 1.0f},
                      ScaleCase{"AboveOne", R"(data-raster-scale="2")", 1.0f},
                      ScaleCase{"Zero", R"(data-raster-scale="0")", 1.0f},
                      ScaleCase{"Negative", R"(data-raster-scale="-0.5")", 1.0f},
                      ScaleCase{"WithAUnit", R"(data-raster-scale="0.5px")", 1.0f},
                      ScaleCase{"NotANumber", R"(data-raster-scale="half")", 1.0f},
                      ScaleCase{"TinyIsRaisedToTheFloor", R"(data-raster-scale="0.001")", kMinRasterScale}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Adds pictures drawn on a 1080 x 1920 box, the size of the canvas, to measure how much memory
// their rasters take. Shown at that size, such a picture fills the window exactly.
class RasterMemory : public Raster {
 protected:
  void write(const std::string& name, const std::string& body, const std::string& rootExtra = "") {
    std::ofstream(dir / "images" / (name + ".svg"))
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1080" height="1920" viewBox="0 0 1080 1920" )" << rootExtra << ">"
        << body << "</svg>";
  }
  // The cost of one whole window-sized raster at 4 bytes a pixel: 2,073,600 bytes.
  static constexpr size_t kScreenBytes = 540u * 960u * 4u;
  // Shades across the corner-to-corner line: every square of the raster differs from the others.
  static constexpr const char* kDiagonal =
      R"(<defs><linearGradient id="d" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="1080" y2="1920">)"
      R"(<stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs>)"
      R"svg(<rect width="1080" height="1920" fill="url(#d)"/>)svg";
};

TEST_F(RasterMemory, ASmoothPictureIsRasterisedAtItsShareAndStretchedOverItsBox) {
  write("glow", R"(<rect width="1080" height="1920" fill="#00ff00"/>)", R"(data-raster-scale="0.25")");
  picture("glow", 540, 960);  // 270 x 480 pixels, at the centre
  frames(1);
  // A quarter of 270 x 480 is 67.5 x 120, and the half pixel is rounded up.
  EXPECT_EQ(renderer->rastersOf("glow"), (Sizes{{68, 120}}));
  // The box covers columns 135 to 404 and rows 240 to 719. The samples sit at its centre and near
  // two opposite corners, where a raster drawn at its own small size would not reach.
  for (auto [x, y] : {std::pair{136, 241}, {270, 480}, {404, 719}}) EXPECT_EQ(at(x, y).g, 255) << x << "," << y;
  EXPECT_EQ(at(130, 480).g, 18) << "the navy field beside it";
  EXPECT_EQ(at(270, 235).g, 18) << "and above it";
}

TEST_F(RasterMemory, AMostlyClearScreenKeepsOnlyThePiecesThatShow) {
  // A band 20 canvas units (10 pixels) wide down the left edge, the rest clear.
  write("edge", R"(<rect width="20" height="1920" fill="#ff0000"/>)");
  Image* img = picture("edge", 1080, 1920);
  frames(1);
  EXPECT_LT(renderer->rasterBytes(), kScreenBytes / 4) << "one column of tiles";
  for (int y : {0, 480, 959}) {
    EXPECT_EQ(at(5, y).r, 255) << y;
    EXPECT_EQ(at(15, y).r, 14) << "navy past the band, " << y;
  }
  // Mirrored, the pieces go with it: the band is on the right.
  img->obj().localScale = {-1, 1, 1};
  frames(1);
  // The band now covers columns 530 to 539.
  EXPECT_EQ(at(534, 480).r, 255);
  EXPECT_EQ(at(5, 480).r, 14);
  // The size listed is that of the full picture, not of the pieces kept, and mirroring did not add
  // a second raster.
  EXPECT_EQ(renderer->rastersOf("edge"), (Sizes{{540, 960}}));
}

TEST_F(RasterMemory, AScreenThatShowsEverywhereIsKeptWhole) {
  write("sky", kDiagonal);
  picture("sky", 1080, 1920);
  frames(1);
  EXPECT_EQ(renderer->rasterBytes(), kScreenBytes) << "no two of its squares are alike";
}

TEST_F(RasterMemory, EqualSquaresShareOnePiece) {
  write("flat", R"(<rect width="1080" height="1920" fill="#0000ff"/>)");
  picture("flat", 1080, 1920);
  frames(1);
  // A fiftieth of the screen is 41,472 bytes, so storing the repeated squares separately would go
  // far over it.
  EXPECT_LT(renderer->rasterBytes(), kScreenBytes / 50) << "a square, the cut ones at the right edge";
  // The points reach both far corners, so a shared piece that was misplaced or left out somewhere
  // would show the navy field.
  for (auto [x, y] : {std::pair{0, 0}, {270, 480}, {539, 959}, {520, 100}, {63, 64}}) {
    const Rgb c = at(x, y);
    EXPECT_EQ(c.b, 255) << x << "," << y;
    EXPECT_EQ(c.r, 0) << x << "," << y;
  }
}

// A pulse that reaches full opacity draws its full frames from a copy of the texture (see
// Renderer.h): the frames before and after the first partial one must be the very same pixels,
// for a picture kept whole and one kept in pieces, tinted, with soft edges of its own.
TEST_F(RasterMemory, APulseReachingFullAlphaDrawsTheSamePixels) {
  struct Case {
    const char* name;
    const char* body;
    float w, h;
  };
  // The first is a translucent disc with a stroked edge, drawn at 150 x 200 pixels; the second is
  // a strip 20 pixels wide on an otherwise clear screen, the kind that is kept in pieces.
  const Case cases[] = {
      {"soft", R"(<circle cx="540" cy="960" r="500" fill="#40c0ff" fill-opacity="0.6" stroke="#ffffff" stroke-width="40"/>)", 300, 400},
      {"band", R"(<rect width="40" height="1920" fill="#ff8000" fill-opacity="0.7"/>)", 1080, 1920}};
  for (const Case& c : cases) {
    write(c.name, c.body);
    Image* img = picture(c.name, c.w, c.h);
    img->color = {1, 0.9f, 0.2f, 1};
    auto pixels = [&] {
      const auto* p = static_cast<const Uint8*>(surface->pixels);
      // A copy is needed because the next frame draws over the same surface.
      return std::vector<Uint8>(p, p + static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
    };
    frames(1);
    const std::vector<Uint8> full = pixels();
    img->color.a = 0.6f;
    frames(1);
    const std::vector<Uint8> faint = pixels();
    EXPECT_NE(faint, full) << c.name;
    // The first beat is the first return to full opacity after a partial frame; the second repeats
    // it once that path has already been taken.
    for (int beat = 0; beat < 2; ++beat) {
      img->color.a = 1;
      frames(1);
      EXPECT_EQ(pixels(), full) << c.name << ", beat " << beat;
      img->color.a = 0.6f;
      frames(1);
      EXPECT_EQ(pixels(), faint) << c.name << ", beat " << beat;
    }
    img->obj().destroy();
    // Draws a frame without the destroyed picture, so the next case starts on a clean field.
    frames(1);
  }
}

TEST_F(RasterMemory, ARadialFillOfASparsePictureIsWhole) {
  write("edge", R"(<rect width="20" height="1920" fill="#ff0000"/>)");
  Image* img = picture("edge", 1080, 1920);
  img->radialFill = true;
  img->fillAmount = 0.9f;
  frames(1);
  // The same picture took under a quarter of this as a plain image; with a radial fill it is kept
  // whole, clear parts included.
  EXPECT_EQ(renderer->rasterBytes(), kScreenBytes);
  // Seen from the centre, this point is about 0.64 of a turn clockwise from the top, or 0.36 the
  // other way, so a fill of 0.9 covers it in either direction.
  EXPECT_EQ(at(5, 700).r, 255) << "the left edge, past the fill's start at the top";
}

TEST_F(RasterMemory, ANewSceneDropsTheRastersItDoesNotDraw) {
  auto scene = [this](std::vector<std::string> sprites) {
    // The list is captured by copy because this function outlives the call that made it: the
    // engine runs it later, when the scene loads.
    return [this, sprites](Object& root) {
      for (const std::string& s : sprites) {
        Object* o = root.addChild(s);
        o->setRectSize(192, 192);
        o->addComponent<Image>()->sprite = s;
      }
    };
  };
  engine.registerScene("Both", scene({"red", "white"}));
  engine.registerScene("WhiteOnly", scene({"white"}));
  engine.loadScene("Both");
  // The first frame loads the scene at its end and the second draws it, which makes both rasters.
  frames(2);
  ASSERT_EQ(renderer->rasterCount(), 2u);
  const long loads = renderer->imageTextureLoads();
  engine.loadScene("WhiteOnly");
  frames(1);  // loads it at its end
  // Nothing of the new scene has been drawn yet, so red's raster is still there.
  ASSERT_EQ(renderer->rasterCount(), 2u);
  frames(1);  // the new scene's first frame
  EXPECT_EQ(renderer->rastersOf("red"), Sizes{}) << "left with the scene";
  EXPECT_EQ(renderer->rastersOf("white"), (Sizes{{96, 96}}));
  EXPECT_EQ(renderer->imageTextureLoads(), loads) << "what both draw is kept, not made again";
}

TEST_F(RasterMemory, ANewSizeDropsTheSizesNotDrawnLately) {
  Image* img = picture("red");
  frames(1);
  img->obj().localScale = {2, 2, 1};
  frames(1);
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{96, 96}, {192, 192}})) << "the old size was drawn a frame ago";
  // Half a second past the stale limit: 96 has gone undrawn for that long, while 192 is drawn up
  // to the frame before the third size arrives and therefore stays.
  frames(static_cast<int>((Renderer::kStaleSizeSeconds + 0.5) * 60));
  img->obj().localScale = {3, 3, 1};
  frames(1);
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{192, 192}, {288, 288}}));
}

// Balls of a few sizes fall in turn: once a dropped size is asked for again, the picture's
// ball-sized sizes stay for the rest of the scene instead of being rasterised at each return.
TEST_F(RasterMemory, SizesThatComeBackStayUntilTheSceneEnds) {
  Image* img = picture("red", 96, 96);  // 48 pixels
  const int stale = static_cast<int>((Renderer::kStaleSizeSeconds + 0.5) * 60);
  // The picture is 48 pixels wide at scale 1, so k gives 48 * k: 72 at 1.5 and 96 at 2. Holding
  // each size for the stale time makes the one before it old enough to be dropped at the next
  // change.
  auto drawAt = [&](float k) {
    img->obj().localScale = {k, k, 1};
    frames(stale);
  };
  // Sorted so that the comparisons do not depend on the order in which the renderer lists its
  // rasters.
  auto sorted = [&] {
    Sizes s = renderer->rastersOf("red");
    std::sort(s.begin(), s.end());
    return s;
  };
  frames(1);
  drawAt(1.5f);
  drawAt(2);
  EXPECT_EQ(sorted(), (Sizes{{72, 72}, {96, 96}})) << "48 went with the new size, as before";
  drawAt(1);
  // The four are 48, 72, 96 and 48 once more. This return is what makes the renderer hold on to
  // the picture's small sizes from here on.
  EXPECT_EQ(renderer->imageTextureLoads(), 4) << "48 rasterised again";
  drawAt(1.5f);
  drawAt(2);
  // Only 96 is drawn during this wait, which is longer than the normal keep time, yet 48 and 72
  // must survive it.
  frames(static_cast<int>((Renderer::kRasterKeepSeconds + 1) * 60));
  drawAt(1);
  EXPECT_EQ(renderer->imageTextureLoads(), 4) << "nothing rasterised after the return";
  EXPECT_EQ(sorted(), (Sizes{{48, 48}, {72, 72}, {96, 96}}));
  // A size past ball size (147 KB) still goes when another comes.
  drawAt(4);
  drawAt(1.25f);
  drawAt(1.75f);
  EXPECT_EQ(sorted(), (Sizes{{48, 48}, {60, 60}, {72, 72}, {84, 84}, {96, 96}}));

  // A new scene starts over: it keeps what its first frame draws, and a size left goes again.
  engine.registerScene("Next", [](Object& root) {
    Object* o = root.addChild("red");
    o->setRectSize(96, 96);
    o->addComponent<Image>()->sprite = "red";
  });
  engine.loadScene("Next");
  frames(2);
  EXPECT_EQ(sorted(), (Sizes{{48, 48}}));
  // img belongs to the scene just left, so the new object is looked up by name.
  Object* next = engine.find("red");
  ASSERT_NE(next, nullptr);
  next->localScale = {1.5f, 1.5f, 1};
  frames(stale);
  next->localScale = {2, 2, 1};
  frames(1);
  // 48 is dropped as it was at the very start: the earlier return no longer counts in the new
  // scene.
  EXPECT_EQ(sorted(), (Sizes{{72, 72}, {96, 96}}));
}

TEST_F(RasterMemory, ALargeRasterGoesSoonerThanASmallOne) {
  write("sky", kDiagonal);
  // The diagonal shading keeps this raster whole at about 2 MB, against 36,864 bytes for the 96 x
  // 96 one.
  Image* sky = picture("sky", 1080, 1920);
  Image* small = picture("red");
  frames(1);
  sky->obj().setActive(false);
  small->obj().setActive(false);
  // Both were last drawn in the same frame, so only their size can tell them apart. This relies on
  // kRasterKeepSeconds being longer than the wait here.
  frames(static_cast<int>((Renderer::kLargeRasterKeepSeconds + 1) * 60));
  EXPECT_EQ(renderer->rastersOf("sky"), Sizes{});
  EXPECT_EQ(renderer->rastersOf("red"), (Sizes{{96, 96}}));
}
