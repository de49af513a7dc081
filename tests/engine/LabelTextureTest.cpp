// Label textures are reused across labels of other sizes (drawn through their top-left part), are
// copied one way each (own size, stretched, or as triangles) and keep their modulation once tinted
// or faded: none of it may change what a label looks like, whatever path SDL's software renderer
// takes for it (own size, stretched, turned, mirrored, past the edge). Nor may the sizes and
// outlines the one font of each weight served before.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/Text.h"
#include "engine/ui/Input.h"
#include "SoftwareRig.h"

using namespace eng;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Pose {
  const char* name;
  float x, y;            // world units (96 pixels each at 540 x 960)
  float scaleX, scaleY;  // on the label's object
  float turn;            // degrees
};

class LabelTexture : public ::testing::Test, public SoftwareRig {
 protected:
  void SetUp() override {
    Camera::main() = Camera{};
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
  }
  void TearDown() override { close(); }
  void open() { ASSERT_TRUE(openRig(engine, 540, 960)) << SDL_GetError(); }
  void close() { closeRig(engine); }
  // Wrapped to `width` canvas units (half a pixel each): its texture is that wide.
  Text* label(const std::string& s, const Pose& p, float width = 800) {
    Object* o = engine.createObject("label");
    o->localPosition = {p.x, p.y, 0};
    o->localScale = {p.scaleX, p.scaleY, 1};
    o->localEuler = {0, 0, p.turn};
    o->setRectSize(width, 200);
    auto* t = o->addComponent<Text>();
    t->text = s;
    t->fontSize = 120;
    t->outline = 4;
    return t;
  }
  // One frame, with its texture copies.
  std::vector<Renderer::DrawCall> frame() {
    std::vector<Renderer::DrawCall> calls;
    renderer->recordDrawCalls(&calls);
    engine.frame(kFrame);
    renderer->recordDrawCalls(nullptr);
    std::vector<Renderer::DrawCall> copies;
    for (auto& c : calls)
      if (c.kind == Renderer::DrawCall::Kind::Texture) copies.push_back(c);
    return copies;
  }
  static int largestDifference(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? most : 256;
  }

  Engine engine;
};

class LabelPoses : public LabelTexture, public ::testing::WithParamInterface<Pose> {};

TEST_P(LabelPoses, ALabelInALargerReusedTextureLooksAsInOneOfItsOwn) {
  const Pose pose = GetParam();

  open();
  // Popping twice from its own size, upright, to the pose the next label will have: its textures
  // for each way of copying it go to the spare pool, and the next label must get the one copied
  // its way.
  Text* wider = label("Score 1000", Pose{"", pose.x, pose.y, 1, 1, 0}, 900);
  auto posed = [&](bool on) {
    wider->obj().localScale = on ? Vec3{pose.scaleX, pose.scaleY, 1} : Vec3{1, 1, 1};
    wider->obj().localEuler = {0, 0, on ? pose.turn : 0};
  };
  std::set<SDL_Texture*> its;  // every texture it was drawn from
  for (bool on : {false, true, false}) {
    posed(on);
    for (const Renderer::DrawCall& c : frame()) its.insert(c.texture);
  }
  posed(true);
  const std::vector<Renderer::DrawCall> first = frame();
  ASSERT_EQ(first.size(), 2u);  // outline, then fill
  for (const Renderer::DrawCall& c : first) its.insert(c.texture);
  wider->obj().destroy();
  // Unused past the keep time: its textures go to the spare pool.
  for (int i = 0; i < static_cast<int>((Renderer::kTextKeepSeconds + 1) / kFrame); ++i) engine.frame(kFrame);
  Text* shorter = label("Score 10", pose);
  const std::vector<Renderer::DrawCall> reused = frame();
  const std::vector<Uint8> drawnReused = pixels();
  ASSERT_EQ(reused.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "outline" : "fill");
    EXPECT_TRUE(its.count(reused[i].texture));  // one of its textures, now partly drawn
    int tw = 0, th = 0;
    ASSERT_EQ(SDL_QueryTexture(reused[i].texture, nullptr, nullptr, &tw, &th), 0);
    EXPECT_LT(reused[i].srcW, tw);
    EXPECT_LE(reused[i].srcH, th);
  }
  shorter->obj().destroy();
  engine.frame(kFrame);

  open();  // nothing to reuse
  label("Score 10", pose);
  const std::vector<Renderer::DrawCall> fresh = frame();
  ASSERT_EQ(fresh.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fresh[i].srcW, reused[i].srcW);
    EXPECT_EQ(fresh[i].srcH, reused[i].srcH);
  }
  EXPECT_EQ(largestDifference(pixels(), drawnReused), 0);
}

INSTANTIATE_TEST_SUITE_P(Drawn, LabelPoses,
                         ::testing::Values(Pose{"OwnSize", 0, 1, 1, 1, 0}, Pose{"Stretched", 0, 1, 1.1f, 1.1f, 0},
                                           Pose{"Turned", 0, 1, 1, 1, 30}, Pose{"Mirrored", 0, 1, -1, 1, 0},
                                           Pose{"StretchedPastTheEdge", -2.5f, 1, 1.1f, 1.1f, 0},
                                           Pose{"TurnedPastTheEdge", 2.5f, -4.5f, 0.9f, 0.9f, -20}),
                         [](const ::testing::TestParamInfo<Pose>& p) { return std::string(p.param.name); });

// One frame of a label's motion: its scale, turn (degrees) and place.
struct Move {
  float scale, turn, x;
  int frames;
};

// SDL's software renderer maps a texture's copy anew (heap allocations) whenever it turns between
// own-size copies, stretched copies and triangles (turned, or stretched past the output's edge).
// Through pops that settle, a wobble through upright and a stretch past the edge, every label
// texture is copied one way only, and never stretched by under a pixel (which SDL copies one way
// or the other as the size rounds).
TEST_F(LabelTexture, EachLabelTextureIsCopiedOneWayOnly) {
  open();
  Text* t = label("+7", Pose{"", 0, 1, 1, 1, 0});
  const std::vector<Move> moves = {
      {0.3f, 0, 0, 1}, {0.45f, 0, 0, 1}, {0.6f, 0, 0, 1}, {0.75f, 0, 0, 1}, {0.9f, 0, 0, 1}, {0.97f, 0, 0, 1},
      {0.999f, 0, 0, 1}, {1, 0, 0, 40},                                                     // a pop in, settled
      {1.1f, 0, 0, 1}, {1.2f, 0, 0, 1}, {1.1f, 0, 0, 1}, {1.02f, 0, 0, 1}, {1.001f, 0, 0, 1}, {1, 0, 0, 40},  // a pop from its size
      {1, 8, 0, 2}, {1, 0, 0, 2}, {1, -8, 0, 2}, {1, 0, 0, 2}, {1, 8, 0, 1}, {1, 0, 0, 1},     // a wobble
      {1.1f, 0, -2.6f, 3}, {1.1f, 0, 0, 3}, {1.1f, 0, -2.6f, 3}, {1, 0, 0, 40}};              // past the edge and back
  enum Way { OwnSize, Stretched, Triangles, UnderAPixel };
  std::map<SDL_Texture*, std::set<int>> ways;
  int copies = 0;
  for (const Move& m : moves)
    for (int i = 0; i < m.frames; ++i) {
      t->obj().localScale = {m.scale, m.scale, 1};
      t->obj().localEuler = {0, 0, m.turn};
      t->obj().localPosition = {m.x, 1, 0};
      const std::vector<Renderer::DrawCall> calls = frame();
      // A label stretched past the edge goes as triangles whole, its fill with its outline.
      bool past = false;
      for (const Renderer::DrawCall& c : calls) past = past || c.x < 0 || c.y < 0 || c.x + c.w > 540 || c.y + c.h > 960;
      for (const Renderer::DrawCall& c : calls) {
        ++copies;
        const float dw = c.w - static_cast<float>(c.srcW), dh = c.h - static_cast<float>(c.srcH);
        const Way way = c.angle != 0 || c.flip != 0                ? Triangles
                        : dw == 0 && dh == 0                       ? OwnSize
                        : std::fabs(dw) < 1 && std::fabs(dh) < 1   ? UnderAPixel
                        : past                                     ? Triangles
                                                                   : Stretched;
        EXPECT_NE(way, UnderAPixel) << "scale " << m.scale << ": " << c.w << " x " << c.h << " from " << c.srcW << " x " << c.srcH;
        ways[c.texture].insert(way);
      }
    }
  EXPECT_EQ(copies, 2 * std::accumulate(moves.begin(), moves.end(), 0, [](int n, const Move& m) { return n + m.frames; }));
  std::set<int> seen;
  for (const auto& [tex, w] : ways) {
    EXPECT_EQ(w.size(), 1u) << "a texture copied " << w.size() << " ways";
    seen.insert(w.begin(), w.end());
  }
  // Every way was met, so the motion did test each turn.
  EXPECT_EQ(seen, (std::set<int>{OwnSize, Stretched, Triangles}));
}

struct Look {
  Color color;
  float alpha;
};

struct History {
  const char* name;
  std::vector<Look> before;  // drawn one frame each before the last look
  Look last;
  int tolerance;  // levels, against the last look drawn by a fresh renderer
};

class LabelHistories : public LabelTexture, public ::testing::WithParamInterface<History> {};

// What a label looked like in earlier frames leaves its next frame as it should be: the same as a
// fresh label's, or within a level for each modulation kept on (colour, alpha) where it is drawn
// white or at full alpha again.
TEST_P(LabelHistories, ALabelLooksAsItsLatestColourAndAlphaSay) {
  const History& h = GetParam();
  open();
  engine.frame(kFrame);
  const std::vector<Uint8> empty = pixels();
  Text* t = label("Fade 42", Pose{"", 0, 0, 1, 1, 0});
  auto show = [&](const Look& l) {
    t->color = l.color;
    t->color.a = l.alpha;
    engine.frame(kFrame);
  };
  for (const Look& l : h.before) {
    show(l);
    if (l.alpha == 0) EXPECT_EQ(largestDifference(pixels(), empty), 0) << "drawn at alpha 0";
    else EXPECT_GT(largestDifference(pixels(), empty), 20) << "not drawn";
  }
  show(h.last);
  const std::vector<Uint8> drawn = pixels();
  open();  // the same label and look through textures made anew
  engine.frame(kFrame);
  EXPECT_LE(largestDifference(drawn, pixels()), h.tolerance);
}

const Color kWhite{1, 1, 1, 1}, kYellow{1, 0.85f, 0.1f, 1}, kRed{1, 0.2f, 0.2f, 1};

INSTANTIATE_TEST_SUITE_P(
    Drawn, LabelHistories,
    ::testing::Values(History{"AlwaysWhite", {{kWhite, 1}, {kWhite, 1}}, {kWhite, 1}, 0},
                      History{"FadedOutAndBackToFull", {{kWhite, 1}, {kWhite, 0.5f}, {kWhite, 0}, {kWhite, 0.3f}}, {kWhite, 1}, 1},
                      History{"FadedToHalf", {{kWhite, 1}, {kWhite, 0.2f}}, {kWhite, 0.5f}, 0},
                      History{"TintedThenWhite", {{kYellow, 1}}, {kWhite, 1}, 1},
                      History{"TintedAndFadedThenWhiteAtFull", {{kYellow, 0.5f}}, {kWhite, 1}, 2},
                      History{"WhiteThenTintedAndFaded", {{kWhite, 1}}, {kRed, 0.7f}, 0},
                      History{"TintedBackAndForth", {{kYellow, 1}, {kWhite, 1}, {kYellow, 1}}, {kRed, 1}, 0}),
    [](const ::testing::TestParamInfo<History>& p) { return std::string(p.param.name); });

struct Lettering {
  const char* text;
  float fontSize;
  bool bold;
  float outline;
};

struct FontHistory {
  const char* name;
  std::vector<Lettering> before;  // each drawn for a frame, then gone, before the last
  Lettering last;
};

class LabelFonts : public LabelTexture, public ::testing::WithParamInterface<FontHistory> {
 protected:
  Text* lettered(const Lettering& l) {
    Text* t = label(l.text, Pose{"", 0, 0, 1, 1, 0});
    t->fontSize = l.fontSize;
    t->bold = l.bold;
    t->outline = l.outline;
    return t;
  }
};

// One font of each weight serves every size and outline, set anew for each: glyphs made after the
// font served other sizes and outlines are the glyphs a freshly opened font gives.
TEST_P(LabelFonts, ALabelLooksTheSameWhateverSizesItsFontServedBefore) {
  const FontHistory& h = GetParam();
  auto drawnAfter = [&](const std::vector<Lettering>& before) {
    open();
    engine.frame(kFrame);
    for (const Lettering& l : before) {
      Text* t = lettered(l);
      engine.frame(kFrame);
      t->obj().destroy();
    }
    engine.frame(kFrame);
    const std::vector<Uint8> empty = pixels();
    Text* last = lettered(h.last);
    engine.frame(kFrame);
    EXPECT_GT(largestDifference(pixels(), empty), 20) << "not drawn";
    const std::vector<Uint8> shown = pixels();
    last->obj().destroy();
    engine.frame(kFrame);
    return shown;
  };
  const std::vector<Uint8> drawn = drawnAfter(h.before);
  EXPECT_EQ(largestDifference(drawn, drawnAfter({})), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, LabelFonts,
    ::testing::Values(FontHistory{"LargerAndSmallerBefore", {{"Big 1", 200, true, 6}, {"small 2", 40, true, 2}}, {"Gobble 42", 90, true, 4}},
                      FontHistory{"OutlinedBeforeAPlainOne", {{"Ring 3", 90, true, 5}}, {"Plain 42", 90, true, 0}},
                      FontHistory{"OtherWeightBefore", {{"Bold 4", 70, true, 3}, {"Thin 5", 110, false, 0}}, {"Regular 42", 70, false, 2}},
                      // Beyond ASCII: drawn by SDL_ttf whole rather than from the glyph cache.
                      FontHistory{"WholeLabelAfterOtherSizes", {{"Caf\xc3\xa9 6", 150, true, 4}, {"Score 7", 50, true, 2}}, {"D\xc3\xa9j\xc3\xa0 42", 100, true, 3}}),
    [](const ::testing::TestParamInfo<FontHistory>& p) { return std::string(p.param.name); });

}  // namespace
