// Labels put together from kept glyphs must be the very pixels SDL_ttf renders for them (they are
// drawn in place of SDL_ttf's), and what SDL_ttf would lay out differently must be refused.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "engine/render/Assets.h"
#include "engine/render/GlyphCache.h"

using namespace eng;

namespace {

struct Case {
  const char* text;
  int px;
  bool bold;
  int outlinePx;
  int wrapPx;
  GlyphCache::Align align = GlyphCache::Align::Left;
};

class GlyphCacheTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }
  static TTF_Font* open(const Case& c) {
    TTF_Font* f = TTF_OpenFont(Assets::fontPath(c.bold).c_str(), c.px);
    if (f && c.outlinePx > 0) TTF_SetFontOutline(f, c.outlinePx);
    if (f)
      TTF_SetFontWrappedAlign(f, c.align == GlyphCache::Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                 : c.align == GlyphCache::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                       : TTF_WRAPPED_ALIGN_CENTER);
    return f;
  }
};

TEST_P(GlyphCacheTest, ComposedLabelIsSdlTtfsRendering) {
  const Case c = GetParam();
  TTF_Font* f = open(c);
  ASSERT_NE(f, nullptr) << TTF_GetError();
  GlyphCache cache;
  const GlyphCache::Key key{c.px, c.bold, c.outlinePx};
  EXPECT_FALSE(cache.has(key, c.text));
  ASSERT_TRUE(cache.add(key, f, c.text));
  EXPECT_TRUE(cache.has(key, c.text));
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(cache.compose(key, c.text, c.wrapPx, c.align, pixels, w, h));

  SDL_Surface* ref = TTF_RenderUTF8_Blended_Wrapped(f, c.text, SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(c.wrapPx));
  ASSERT_NE(ref, nullptr);
  ASSERT_EQ(ref->format->format, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_EQ(w, ref->w);
  ASSERT_EQ(h, ref->h);
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t want = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(ref->pixels) + y * ref->pitch)[x];
      const uint32_t got = pixels[static_cast<size_t>(y * w + x)];
      // Colour only matters where something shows.
      if ((want >> 24) != (got >> 24) || ((want >> 24) != 0 && want != got)) ++differing;
    }
  EXPECT_EQ(differing, 0) << "of " << w * h << " pixels";
  SDL_FreeSurface(ref);
  TTF_CloseFont(f);
}

// Digits and short words as the game shows them; glyphs with negative bearings and descenders
// ('j', 'y'), pairs a kerning font would pull together ("AVATo"), outlines that make glyphs
// overlap, small and large sizes, and a wrap width the line fits in: a centred or right-aligned
// line then sits in a picture as wide as the wrap width (odd and even remainders round apart).
INSTANTIATE_TEST_SUITE_P(Labels, GlyphCacheTest,
                         ::testing::Values(Case{"0123456789", 24, true, 0, 0}, Case{"47", 64, true, 3, 0},
                                           Case{"Score 4711", 19, false, 0, 0}, Case{"AVAToday jig", 12, false, 1, 0},
                                           Case{"AVAToday jig", 37, true, 2, 0}, Case{"x2!", 48, true, 4, 400},
                                           Case{"BEST: 98", 30, true, 1, 1000}, Case{"1 + 1 = 2", 9, false, 0, 200},
                                           Case{"19", 20, true, 3, 139, GlyphCache::Align::Center},
                                           Case{"+18", 6, true, 1, 31, GlyphCache::Align::Center},
                                           Case{"+18", 6, true, 1, 30, GlyphCache::Align::Center},
                                           Case{"Score 40", 20, true, 0, 101, GlyphCache::Align::Center},
                                           Case{"7", 44, true, 4, 81, GlyphCache::Align::Right}));

// Shrinking labels to fit measures them through the kept glyphs; a width that differs from
// SDL_ttf's by one pixel would fit a label at another size than measuring through SDL_ttf did.
TEST(GlyphCache, LineWidthIsSdlTtfsSize) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  const char* texts[] = {"0123456789", "Score 4711", "AVAToday jig", "x2!", "BEST: 98", " ", "  ",
                         " 7", "7 ", "Game Over   ", "j", "/|\\_~`", "WWWWWWWWWWWWWWWWWWWW", "iiiiii.,;:'"};
  for (const bool bold : {false, true})
    for (const int px : {9, 24, 100}) {
      TTF_Font* f = TTF_OpenFont(Assets::fontPath(bold).c_str(), px);
      ASSERT_NE(f, nullptr) << TTF_GetError();
      GlyphCache cache;
      const GlyphCache::Key key{px, bold, 0};
      int w = -1;
      EXPECT_FALSE(cache.width(key, texts[0], w)) << "not kept yet";
      for (const char* t : texts) {
        ASSERT_TRUE(cache.add(key, f, t)) << t;
        ASSERT_TRUE(cache.width(key, t, w)) << t;
        int want = 0, h = 0;
        ASSERT_EQ(TTF_SizeUTF8(f, t, &want, &h), 0);
        EXPECT_EQ(w, want) << "'" << t << "' at " << px << (bold ? " bold" : "");
      }
      for (const char* s : {"1\n2", "caf\xc3\xa9", ""}) EXPECT_FALSE(cache.width(key, s, w)) << s;
      TTF_CloseFont(f);
    }
  TTF_Quit();
}

TEST(GlyphCache, RefusesWhatSdlTtfWouldLayOutOtherwise) {
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* f = TTF_OpenFont(Assets::fontPath(true).c_str(), 24);
  ASSERT_NE(f, nullptr);
  GlyphCache cache;
  const GlyphCache::Key key{24, true, 0};
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  // Not kept yet.
  EXPECT_FALSE(cache.compose(key, "12", 0, GlyphCache::Align::Left, pixels, w, h));
  ASSERT_TRUE(cache.add(key, f, "12 Score"));
  ASSERT_TRUE(cache.compose(key, "12 Score", 0, GlyphCache::Align::Left, pixels, w, h));
  const int wide = w;
  // A line SDL_ttf might break (at or past its wrap width) is left to it; narrower is fine.
  EXPECT_FALSE(cache.compose(key, "12 Score", wide, GlyphCache::Align::Center, pixels, w, h));
  EXPECT_FALSE(cache.compose(key, "12 Score", wide - 5, GlyphCache::Align::Left, pixels, w, h));
  EXPECT_TRUE(cache.compose(key, "12 Score", wide + 1, GlyphCache::Align::Right, pixels, w, h));
  // Line breaks, characters outside printable ASCII and the empty label are not for this path.
  for (const char* s : {"1\n2", "caf\xc3\xa9", "a\tb", ""}) {
    EXPECT_FALSE(GlyphCache::composable(s)) << s;
    EXPECT_FALSE(cache.add(key, f, s)) << s;
    EXPECT_FALSE(cache.compose(key, s, 0, GlyphCache::Align::Left, pixels, w, h)) << s;
  }
  // Another size or outline is another face.
  EXPECT_FALSE(cache.has(GlyphCache::Key{24, true, 1}, "12"));
  EXPECT_FALSE(cache.has(GlyphCache::Key{25, true, 0}, "12"));
  TTF_CloseFont(f);
  TTF_Quit();
}

// A face that has shown a digit is handed back, a few characters at a time, until its digits are
// all kept; a face noted for its letters likewise. A face without digits, or with all of them kept
// by its turn, is not; nor one SDL_ttf failed for.
TEST(GlyphCache, NotedFacesAreHandedBackUntilTheyHaveTheirCharacters) {
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* f = TTF_OpenFont(Assets::fontPath(true).c_str(), 24);
  ASSERT_NE(f, nullptr);
  GlyphCache cache;
  const GlyphCache::Key words{24, true, 0}, score{24, true, 2}, full{25, true, 0};
  GlyphCache::Key k;
  std::string_view chars;
  ASSERT_TRUE(cache.add(words, f, "Best"));
  EXPECT_FALSE(cache.pending(k, chars));
  ASSERT_TRUE(cache.add(score, f, "+7"));
  ASSERT_TRUE(cache.add(full, f, "0123456789"));
  ASSERT_TRUE(cache.pending(k, chars));
  EXPECT_EQ(k.outlinePx, score.outlinePx);
  EXPECT_EQ(chars, "012345689") << "the digits it lacks";
  ASSERT_TRUE(cache.add(k, f, chars));
  EXPECT_TRUE(cache.has(score, GlyphCache::kDigits));
  EXPECT_FALSE(cache.pending(k, chars)) << "the full face has its digits already";
  ASSERT_TRUE(cache.add(score, f, "42"));
  EXPECT_FALSE(cache.pending(k, chars)) << "noted once";

  cache.wantLetters(GlyphCache::Key{30, true, 0});  // no such face: nothing to note
  EXPECT_FALSE(cache.pending(k, chars));
  cache.wantLetters(words);
  size_t handed = 0;
  while (cache.pending(k, chars)) {
    ASSERT_LE(chars.size(), GlyphCache::kChunk);
    ASSERT_TRUE(cache.add(k, f, chars));
    handed += chars.size();
    ASSERT_LT(handed, 100u) << "handed back forever";
  }
  EXPECT_TRUE(cache.has(words, GlyphCache::kLetters));
  EXPECT_EQ(handed, GlyphCache::kLetters.size() - 4) << "B, e, s and t were kept already";

  ASSERT_TRUE(cache.add(full, f, "x"));
  cache.wantLetters(full);
  ASSERT_TRUE(cache.pending(k, chars));
  cache.forget(full);
  EXPECT_FALSE(cache.pending(k, chars));
  TTF_CloseFont(f);
  TTF_Quit();
}

}  // namespace
