#pragma once
// Glyph coverage kept per font (pixel size, weight, outline), so that a one-line label whose
// characters have been drawn before is put together again without SDL_ttf: no shaping, no glyph
// loading or stroking, no heap allocation. The result is the same ARGB pixels (white, coverage in
// alpha) that TTF_RenderUTF8_Blended_Wrapped makes for such a label: glyphs side by side at their
// advances without kerning (SDL_ttf's default), coverage of overlapping glyphs OR-ed, the line as
// high as its tallest glyph. What that does not cover (other than printable ASCII, a line break, a
// line at or past its wrap width) is left to SDL_ttf.
//
// A face that has shown a digit will show the others (a score counting up, a ball's number): it is
// noted, and pending hands it back so that its ten digits can be kept in later frames rather than
// one new digit at a time in the middle of play. The same for the letters of a face the caller
// notes (one a word popped through on its way to its size, which the next word will pass too).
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
  // Notes k's face (when it exists) for kLetters.
  void wantLetters(const Key& k);
  // A face noted (see above) that still lacks some of its characters, with up to kChunk of them
  // for the caller to add; false when none is left. A face is handed back until it has them all.
  bool pending(Key& k, std::string_view& chars);
  // Takes k off the list (SDL_ttf could not render for it).
  void forget(const Key& k);
  static constexpr std::string_view kDigits = "0123456789";
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz !',.-?";
  static constexpr size_t kChunk = 16;  // characters a call hands back: a frame's share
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
    size_t at = 0;    // where its w x h coverage starts in the face's store
  };
  struct Face {
    Glyph glyphs[kLast - kFirst + 1];
    std::vector<uint8_t> coverage;  // every kept glyph's, one after another
    bool digitsNoted = false, lettersNoted = false;
  };
  struct Want {
    Key k;
    std::string_view chars;
  };
  std::vector<Want> wants_;
  char chunk_[kChunk] = {};
  // From the first pen position: where the line's leftmost and rightmost glyph pixels are, and how
  // tall its tallest glyph is.
  static void extent(const Face& face, std::string_view s, int& left, int& right, int& tall);
  std::map<Key, Face> faces_;
};

}  // namespace eng
