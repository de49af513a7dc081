#include "engine/render/SvgRaster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace eng {

namespace {

struct Attr {
  std::string_view name, value;
};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The attributes of the tag text between "<svg" and its ">" (quoted values, either quote).
bool parseAttrs(std::string_view tag, std::vector<Attr>& out) {
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/') break;
    size_t n0 = i;
    while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i])) ++i;
    std::string_view name = tag.substr(n0, i - n0);
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') return false;
    ++i;
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return false;
    const char q = tag[i++];
    size_t v0 = i;
    while (i < tag.size() && tag[i] != q) ++i;
    if (i >= tag.size()) return false;
    out.push_back({name, tag.substr(v0, i - v0)});
    ++i;
  }
  return true;
}

// A plain length ("256" or "256px"); false for percentages, other units or junk.
bool plainLength(std::string_view v, double& out) {
  std::string s(v);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !(out > 0)) return false;
  std::string_view rest(end);
  while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
  return rest.empty() || rest == "px";
}

// The root's start tag: `at` where "<svg" begins, `end` at its '>', `tag` the text between the
// two (a self-closing '/' included). False when there is no complete <svg> start tag.
bool findRoot(const std::string& svg, size_t& at, size_t& end, std::string_view& tag) {
  at = 0;
  for (;;) {
    at = svg.find("<svg", at);
    if (at == std::string::npos) return false;
    const size_t after = at + 4;
    if (after < svg.size() && (isSpace(svg[after]) || svg[after] == '>' || svg[after] == '/')) break;
    at = after;
  }
  // The end of the start tag, skipping '>' inside quoted values.
  size_t i = at + 4;
  char quote = 0;
  for (; i < svg.size(); ++i) {
    const char c = svg[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (i >= svg.size()) return false;
  end = i;
  tag = std::string_view(svg.data() + at + 4, i - (at + 4));
  return true;
}

}  // namespace

float svgRasterScale(const std::string& svg) {
  size_t at = 0, end = 0;
  std::string_view tag;
  std::vector<Attr> attrs;
  if (!findRoot(svg, at, end, tag)) return 1;
  if (!tag.empty() && tag.back() == '/') tag.remove_suffix(1);
  if (!parseAttrs(tag, attrs)) return 1;
  for (const Attr& a : attrs) {
    if (a.name != kRasterScaleAttribute) continue;
    const std::string v(a.value);
    char* stop = nullptr;
    const double k = std::strtod(v.c_str(), &stop);
    // Anything but a plain number in (0, 1] leaves the picture at full resolution.
    if (stop == v.c_str() || *stop != '\0' || !(k > 0) || k > 1) return 1;
    return std::max(static_cast<float>(k), kMinRasterScale);
  }
  return 1;
}

bool sizeSvgRoot(const std::string& svg, int w, int h, std::string& out) {
  if (w <= 0 || h <= 0) return false;
  size_t at = 0, i = 0;
  std::string_view tag;
  if (!findRoot(svg, at, i, tag)) return false;
  const bool selfClosing = !tag.empty() && tag.back() == '/';
  if (selfClosing) tag.remove_suffix(1);
  std::vector<Attr> attrs;
  if (!parseAttrs(tag, attrs)) return false;
  std::string_view viewBox;
  double ow = 0, oh = 0;
  bool haveW = false, haveH = false;
  for (const Attr& a : attrs) {
    if (a.name == "viewBox") viewBox = a.value;
    if (a.name == "width") haveW = plainLength(a.value, ow);
    if (a.name == "height") haveH = plainLength(a.value, oh);
  }
  std::string box;
  if (viewBox.empty()) {
    if (!haveW || !haveH) return false;
    box = "0 0 " + std::to_string(ow) + " " + std::to_string(oh);
  }
  out.clear();
  out.reserve(svg.size() + 96);
  out.append(svg, 0, at);
  out += "<svg";
  for (const Attr& a : attrs) {
    if (a.name == "width" || a.name == "height" || a.name == "preserveAspectRatio") continue;
    out += ' ';
    out.append(a.name);
    out += "=\"";
    out.append(a.value);
    out += '"';
  }
  out += " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" preserveAspectRatio=\"none\"";
  if (!box.empty()) out += " viewBox=\"" + box + "\"";
  if (selfClosing) out += '/';
  out.append(svg, i, std::string::npos);
  return true;
}

SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  std::string sized;
  // A document whose root cannot be sized is not handed to SDL_image: it keeps (leaks) what it
  // parsed of a picture without a size.
  if (!sizeSvgRoot(svg, w, h, sized)) {
    IMG_SetError("not an SVG picture with a size (no <svg> root with a viewBox, or a width and height in pixels)");
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  return s;
}

}  // namespace eng
