#pragma once
// Rasterises an SVG document at an exact pixel size, stretching it to that box (a picture drawn
// at 540 x 960 is rasterised at 540 x 960, so the frame copies it without scaling).
#include <memory>
#include <string>

struct SDL_Surface;

namespace eng {

namespace svgdoc {
struct Parsed;
}

// A picture made only of smooth shades (gradients, glows, vignettes) may say so on its root element,
// data-raster-scale="0.25": it is then rasterised at that share of its drawn size and stretched,
// which cannot be seen in such a picture but saves most of its memory. The share; 1 when the root
// says nothing or something other than a number in (0, 1]; never below kMinRasterScale.
inline constexpr const char* kRasterScaleAttribute = "data-raster-scale";
inline constexpr float kMinRasterScale = 0.125f;
float svgRasterScale(const std::string& svg);

// The document with its root element sized w x h pixels and told to fill that box. False when the
// root cannot be read (no <svg> element, or no viewBox and no plain width and height).
bool sizeSvgRoot(const std::string& svg, int w, int h, std::string& out);

// A w x h surface of the document (the caller frees it), or null when its root cannot be sized or
// it cannot be rasterised (IMG_GetError says why).
//
// nanosvg pays for every row of the raster for every shape, and about as much for a two-pixel star
// as for a large bubble, so a document made of plain shapes is drawn more cheaply, with the same
// pixels to within a few levels: circles, ellipses and polygons in plain colours are filled here as
// nanosvg fills them, and what is left to nanosvg goes in bands of rows, each band given only the
// shapes that reach it. A document with anything else (groups, paths, transforms, styles, paint on
// the root) is handed to nanosvg whole.
//
// The first thing a document draws may be a group of smooth shades under the rest,
// <g data-raster-scale="0.25">: that group alone is rasterised at its share and stretched smoothly,
// and the rest, at full size, is laid over it (a starry sky: the sky is nearly free). Only defs may
// come before it; they serve both layers.
SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h);

// What rasteriseSvg reads of a document (its root, its children's extents and plain shapes), read
// once: a picture drawn at a new size is then rasterised without reading its text again, and the
// sized text handed to nanosvg is written into a buffer kept for the thread, so that a new size
// costs the game's own code no allocation once the buffers have grown. It holds offsets into the
// text, not the text: it goes with the text it was read from (another text, told by its size and
// hash, is read afresh for each raster).
class ParsedSvg {
 public:
  ParsedSvg();
  explicit ParsedSvg(const std::string& svg);
  ~ParsedSvg();
  ParsedSvg(ParsedSvg&&) noexcept;
  ParsedSvg& operator=(ParsedSvg&&) noexcept;
  // Made without a text (nothing read yet).
  bool empty() const { return !p_; }

 private:
  friend SDL_Surface* rasteriseSvg(const std::string& svg, const ParsedSvg& parsed, int w, int h);
  std::unique_ptr<svgdoc::Parsed> p_;
};

// As rasteriseSvg above, from a text and what was read of it (the same pixels).
SDL_Surface* rasteriseSvg(const std::string& svg, const ParsedSvg& parsed, int w, int h);

// A smooth (bilinear, premultiplied) stretch of a 32-bit surface to w x h, in its format; null
// when it is not 32-bit or cannot be made.
SDL_Surface* stretchSmooth(const SDL_Surface& src, int w, int h);

// `top` laid over `under` (straight alpha, as nanosvg gives), when both are 32-bit with alpha, of
// one format and size; otherwise `under` is left as it is.
void blendOver(const SDL_Surface& top, SDL_Surface& under);

}  // namespace eng
