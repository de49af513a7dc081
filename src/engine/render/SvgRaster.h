#pragma once
// Rasterises an SVG document at an exact pixel size, stretching it to that box (a picture drawn
// at 540 x 960 is rasterised at 540 x 960, so the frame copies it without scaling).
#include <string>

struct SDL_Surface;

namespace eng {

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
SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h);

}  // namespace eng
