#pragma once
// Glyph coverage kept per font (pixel size, weight, outline), so that a one-line label whose
// characters have been drawn before is put together again without SDL_ttf: no shaping, no glyph
// loading or stroking, no heap allocation. The result is the same ARGB pixels (white, coverage in
// alpha) that TTF_RenderUTF8_Blended_Wrapped makes for such a label: glyphs side by side at their
// advances without kerning (SDL_ttf's default), coverage of overlapping glyphs OR-ed, the line as
// high as its tallest glyph. What that does not cover (other than printable ASCII, a line break, a
// line at or past its wrap width) is left to SDL_ttf.
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

namespace eng {

class GlyphCache {
 public:
  struct Key {
    int px = 0;
    bool bold = false;
    int outlinePx = 0;
    bool operator<(const Key& o) const { return std::tie(px, bold, outlinePx) < std::tie(o.px, o.bold, o.outlinePx); }
  };

  // Whether s is for this path at all (printable ASCII, not empty).
  static bool composable(std::string_view s);
  // Whether every character of s is kept for k.
  bool has(const Key& k, std::string_view s) const;
  // Keeps the characters of s for k that are not kept yet, rendered with f (f's size, weight and
  // outline must be k's). False when SDL_ttf could not render one.
  bool add(const Key& k, TTF_Font* f, std::string_view s);
  enum class Align { Left, Center, Right };
  // Puts s together for k into `pixels` (w x h, ARGB8888, pitch w * 4; the buffer is reused).
  // With a wrap width (> 0) a centred or right-aligned line sits in a picture that wide, as
  // SDL_ttf's wrapped rendering does; a left-aligned one is as wide as its glyphs. False when a
  // character is not kept or when the line is not narrower than wrapPx, since SDL_ttf might break it.
  bool compose(const Key& k, std::string_view s, int wrapPx, Align align, std::vector<uint32_t>& pixels, int& w, int& h) const;
  // Width in pixels of s laid out for k on one line, the width TTF_SizeUTF8 gives; false when a
  // character is not kept.
  bool width(const Key& k, std::string_view s, int& w) const;

  size_t glyphCount() const;

 private:
  static constexpr int kFirst = 0x20, kLast = 0x7e;
  struct Glyph {
    bool kept = false;
    int w = 0, h = 0;
    int origin = 0;   // x of the pen in the glyph's own picture (its left bearing when negative)
    int advance = 0;  // pixels
    std::vector<uint8_t> alpha;  // w x h coverage
  };
  struct Face {
    Glyph glyphs[kLast - kFirst + 1];
  };
  // From the first pen position: where the line's leftmost and rightmost glyph pixels are, and how
  // tall its tallest glyph is.
  static void extent(const Face& face, std::string_view s, int& left, int& right, int& tall);
  std::map<Key, Face> faces_;
};

}  // namespace eng
