#pragma once
// The layout numbers of the printable ASCII glyphs of one font at one pixel size: what a one-line
// width needs (advance, the pen's x in the glyph's picture, the picture's width), and exactly what
// the glyph cache lays a label out with, so widths from here are TTF_SizeUTF8's to the pixel
// (glyphs at their advances, no kerning).
//
// Lines beyond printable ASCII ("Timed Play  ·  5:00", the other languages) are kept whole, with
// the width TTF_SizeUTF8 gave them, up to kMaxLines of them.
//
// The build measures both weights of the font it finds, with every such line of the game's own
// tables, and ships the files beside the binary (tools/GlyphSeed.cpp): a first start reads those
// when the data directory has none, under the same checks, so it needs no SDL_ttf either.
//
// They are kept in a small text file in the data directory, so that measuring a label in a
// headless run needs no SDL_ttf: the file names the font file with its size and modification
// time, the pixel size and a format version, and ends with a checksum of all that comes before.
// A file that does not match every one of them (another font, an edited font, damaged, cut short)
// is ignored and written again; writes go to a temporary file renamed into place.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace eng {

struct GlyphMetrics {
  static constexpr int kFormatVersion = 1;
  static constexpr int kFirst = 0x20, kLast = 0x7e;
  // The size the fonts are measured at; widths scale linearly from it.
  static constexpr int kMeasuringPx = 100;
  struct Glyph {
    bool kept = false;  // false: SDL_ttf could not give this one
    int w = 0;          // pixels
    int origin = 0;     // x of the pen in the glyph's own picture (its left bearing when negative)
    int advance = 0;    // pixels
  };
  Glyph glyphs[kLast - kFirst + 1];
  // The build's own lines are about 200 (every text of the tables, its lines and its words).
  static constexpr size_t kMaxLines = 1024;
  std::map<std::string, int, std::less<>> lines;  // text -> pixels, as SDL_ttf measured it

  // The file's name for one weight, in the data directory and where the build's copy ships.
  static const char* fileName(bool bold) { return bold ? "glyph-metrics-bold.txt" : "glyph-metrics-regular.txt"; }
  // Whether s is for this path at all (printable ASCII, not empty).
  static bool composable(std::string_view s);
  // Width in pixels of s laid out on one line; false when a character is not kept (or, beyond
  // printable ASCII, when the line is not kept).
  bool width(std::string_view s, int& w) const;

  // Reads `file`; true only when it is whole and was written for fontFile as it is now, at px.
  bool load(const std::string& file, const std::string& fontFile, int px);
  // False (nothing replaced) when the font cannot be looked at or the file cannot be written.
  bool store(const std::string& file, const std::string& fontFile, int px) const;
};

// SDL_ttf's measuring, behind which the media module sits.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Every printable ASCII glyph of the font at px (those SDL_ttf cannot give are not kept); false
  // when the font cannot be opened.
  virtual bool glyphMetrics(const std::string& fontFile, int px, GlyphMetrics& out) = 0;
  // TTF_SizeUTF8's width of one line; -1 when the font cannot be opened or the text measured.
  virtual int width(const std::string& fontFile, int px, const std::string& text) = 0;
};

// SDL_ttf's own, for the process's life.
TextMeasurer* sdlTextMeasurer();

}  // namespace eng
