#include "engine/render/SvgRaster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// ' name="value"', as the sized documents write an attribute.
void appendAttr(std::string& out, const Attr& a) {
  out += ' ';
  out.append(a.name);
  out += "=\"";
  out.append(a.value);
  out += '"';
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

// Where the tag running from `from` ends: its '>', skipping any inside quoted values; svg.size()
// when it does not end.
size_t tagEnd(std::string_view svg, size_t from) {
  char quote = 0;
  for (size_t i = from; i < svg.size(); ++i) {
    const char c = svg[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return svg.size();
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
  const size_t i = tagEnd(svg, at + 4);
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

namespace {

// nanosvg walks every row of the raster for every shape it draws, however small the shape: a tall
// picture of many small shapes (a starry background) costs its height times its shape count. Such a
// picture is rasterised in bands of this many rows, each band given only the shapes that reach it.
constexpr int kBandRows = 128;

bool number(std::string_view v, double& out) {
  std::string s(v);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return false;
  std::string_view rest(end);
  while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
  return rest.empty() || rest == "px";
}

const std::string_view* attrOf(const std::vector<Attr>& attrs, std::string_view name) {
  for (const Attr& a : attrs)
    if (a.name == name) return &a.value;
  return nullptr;
}

}  // namespace

namespace svgdoc {

// One child of the root, as the fast paths see it.
struct Child {
  enum class Kind : uint8_t { Shared, Shape, SoftGroup, Other };
  size_t begin = 0, end = 0;  // its text
  Kind kind = Kind::Other;
  // Shape: the box it may touch, in user units, stroke included.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // A Shape simple enough to be filled here rather than by nanosvg, which spends about as long on a
  // two-pixel star as on a bubble: a circle or ellipse with a plain fill and a plain stroke, or a
  // polygon with a plain fill.
  bool plain = false;
  bool round = false;  // a circle or ellipse (see ellipse()); otherwise a polygon (points)
  std::vector<double> points;  // x, y, x, y... in user units
  struct Paint {
    bool on = false;
    Uint8 rgb[3] = {0, 0, 0};
    double alpha = 1;  // its opacity times the element's
  } fill, stroke;
  double strokeWidth = 1;
  // A round plain shape's centre and radii, in user units (kept as its box: a picture keeps its
  // children as long as it lives).
  void ellipse(double& cx, double& cy, double& rx, double& ry) const {
    const double pad = stroke.on ? strokeWidth * 2 : 0;
    cx = (x0 + x1) / 2;
    cy = (y0 + y1) / 2;
    rx = (x1 - x0) / 2 - pad;
    ry = (y1 - y0) / 2 - pad;
  }
};

struct Doc {
  size_t rootAt = 0;  // where "<svg" begins (what is before it is kept as it is)
  // The root's attributes but its size, aspect and viewBox, as the sized documents repeat them:
  // ' name="value"' each.
  std::string rootAttrs;
  double box[4] = {0, 0, 0, 0};  // viewBox
  std::vector<Child> children;
  bool flat = true;  // every drawn child is a Shape, and the root passes no paint down to them
  float softScale = 1;  // of the SoftGroup, when there is one
};

// A whole document sized by its root alone (sizeSvgRoot): the text around the root's start tag is
// kept as it is, the tag itself rewritten.
struct WholeRoot {
  bool ok = false;  // the root could be read and sized
  size_t at = 0, end = 0;  // "<svg" and its '>'
  bool selfClosing = false;
  std::string attrs;  // ' name="value"' but width, height and preserveAspectRatio
  std::string box;  // the viewBox made from width and height, when the root has none
};

struct Parsed {
  // The text it was read from, told apart from another by its size and hash (FNV-1a).
  size_t textSize = 0;
  uint64_t textHash = 0;
  bool banded = false;  // `doc` was read: the picture goes by its children
  Doc doc;
  WholeRoot whole;  // otherwise
};

}  // namespace svgdoc

namespace {

using svgdoc::Child;
using svgdoc::Doc;

// The extent of a plain shape; false for anything whose extent these attributes do not settle
// (transforms, styles, classes, references, units other than px).
bool shapeBounds(std::string_view name, const std::vector<Attr>& attrs, double& x0, double& x1, double& y0, double& y1) {
  for (const Attr& a : attrs)
    if (a.name == "transform" || a.name == "style" || a.name == "class" || a.name == "clip-path" || a.name == "mask" ||
        a.name == "filter")
      return false;
  auto num = [&](std::string_view n, double fallback, double& out) {
    const std::string_view* v = attrOf(attrs, n);
    if (!v) {
      out = fallback;
      return true;
    }
    return number(*v, out);
  };
  double pad = 0;
  if (const std::string_view* stroke = attrOf(attrs, "stroke"); stroke && *stroke != "none") {
    double sw = 1;
    if (!num("stroke-width", 1, sw)) return false;
    pad = std::fabs(sw) * 2;  // half the width, times the miter limit's reach (4)
  }
  if (name == "circle" || name == "ellipse") {
    double cx = 0, cy = 0, rx = 0, ry = 0;
    const bool circle = name == "circle";
    if (!num("cx", 0, cx) || !num("cy", 0, cy) || !num(circle ? "r" : "rx", 0, rx) || !num(circle ? "r" : "ry", 0, ry)) return false;
    x0 = cx - std::fabs(rx);
    x1 = cx + std::fabs(rx);
    y0 = cy - std::fabs(ry);
    y1 = cy + std::fabs(ry);
  } else if (name == "rect") {
    double x = 0, y = 0, wid = 0, hgt = 0;
    if (!num("x", 0, x) || !num("y", 0, y) || !num("width", 0, wid) || !num("height", 0, hgt)) return false;
    x0 = x;
    x1 = x + wid;
    y0 = y;
    y1 = y + hgt;
  } else if (name == "line") {
    double ax = 0, bx = 0, a = 0, b = 0;
    if (!num("x1", 0, ax) || !num("x2", 0, bx) || !num("y1", 0, a) || !num("y2", 0, b)) return false;
    x0 = std::min(ax, bx);
    x1 = std::max(ax, bx);
    y0 = std::min(a, b);
    y1 = std::max(a, b);
  } else if (name == "polygon" || name == "polyline") {
    const std::string_view* pts = attrOf(attrs, "points");
    if (!pts) return false;
    const std::string text(*pts);
    const char* c = text.c_str();
    bool any = false;
    for (int i = 0;; ++i) {
      while (*c && (isSpace(*c) || *c == ',')) ++c;
      if (!*c) break;
      char* stop = nullptr;
      const double v = std::strtod(c, &stop);
      if (stop == c) return false;
      c = stop;
      if (i % 2 == 0) {
        x0 = any ? std::min(x0, v) : v;
        x1 = any ? std::max(x1, v) : v;
      } else {
        y0 = any ? std::min(y0, v) : v;
        y1 = any ? std::max(y1, v) : v;
        any = true;
      }
    }
    if (!any) return false;
  } else {
    return false;
  }
  x0 -= pad;
  x1 += pad;
  y0 -= pad;
  y1 += pad;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hexColour(std::string_view v, Uint8 rgb[3]) {
  if ((v.size() != 4 && v.size() != 7) || v.front() != '#') return false;
  const bool shortForm = v.size() == 4;
  for (size_t i = 0; i < 3; ++i) {
    const int hi = hexDigit(v[shortForm ? 1 + i : 1 + i * 2]);
    const int lo = shortForm ? hi : hexDigit(v[2 + i * 2]);
    if (hi < 0 || lo < 0) return false;
    rgb[i] = static_cast<Uint8>(hi * 16 + lo);
  }
  return true;
}

// A shape `c` can fill itself: a circle or ellipse with plain colours (a fill, a stroke, or both),
// or a polygon with a plain fill and no stroke, and no attribute but these. False leaves it to
// nanosvg.
bool readPlain(std::string_view name, const std::vector<Attr>& attrs, Child& c) {
  c.round = name == "circle" || name == "ellipse";
  if (!c.round && name != "polygon") return false;
  std::string_view fill, stroke;
  double fillOpacity = 1, strokeOpacity = 1, opacity = 1;
  bool haveFill = false;
  for (const Attr& a : attrs) {
    if (a.name == "cx" || a.name == "cy" || a.name == "r" || a.name == "rx" || a.name == "ry" || a.name == "points" || a.name == "id")
      continue;
    if (a.name == "fill") {
      fill = a.value;
      haveFill = true;
    } else if (a.name == "stroke") {
      stroke = a.value;
    } else if (a.name == "fill-opacity" || a.name == "stroke-opacity" || a.name == "opacity" || a.name == "stroke-width") {
      double k = 0;
      if (!number(a.value, k)) return false;
      if (a.name == "stroke-width") {
        if (!(k > 0)) return false;
        c.strokeWidth = k;
      } else {
        (a.name == "opacity" ? opacity : a.name == "fill-opacity" ? fillOpacity : strokeOpacity) = std::clamp(k, 0.0, 1.0);
      }
    } else {
      return false;  // a style, a join, a dash, anything else: nanosvg draws it
    }
  }
  if (!haveFill) return false;  // black by default: not worth following
  if (fill != "none" && !(c.fill.on = hexColour(fill, c.fill.rgb))) return false;
  if (!stroke.empty() && stroke != "none" && !(c.stroke.on = hexColour(stroke, c.stroke.rgb))) return false;
  if (c.stroke.on && !c.round) return false;  // a polygon's corners: nanosvg's joins
  // As nanosvg takes them: each opacity cut to a byte, then the element's.
  c.fill.alpha = std::floor(fillOpacity * 255) / 255 * opacity;
  c.stroke.alpha = std::floor(strokeOpacity * 255) / 255 * opacity;
  if (c.round) {
    double cx = 0, cy = 0, rx = 0, ry = 0;
    c.ellipse(cx, cy, rx, ry);
    if (!(rx > 0) || !(ry > 0)) return false;
  } else {
    const std::string text(*attrOf(attrs, "points"));
    const char* at = text.c_str();
    for (;;) {
      while (*at && (isSpace(*at) || *at == ',')) ++at;
      if (!*at) break;
      char* stop = nullptr;
      c.points.push_back(std::strtod(at, &stop));
      at = stop;
    }
    if (c.points.size() < 6 || c.points.size() % 2 != 0) return false;
  }
  c.plain = true;
  return true;
}

size_t elementEnd(const std::string& svg, std::string_view name, size_t from) {
  const std::string open = "<" + std::string(name), close = "</" + std::string(name);
  int depth = 1;
  size_t i = from;
  while (depth > 0) {
    const size_t o = svg.find(open, i), c = svg.find(close, i);
    if (c == std::string::npos) return std::string::npos;
    if (o != std::string::npos && o < c) {
      const size_t after = o + open.size();
      if (after < svg.size() && (isSpace(svg[after]) || svg[after] == '>' || svg[after] == '/')) {
        const size_t gt = svg.find('>', after);
        if (gt == std::string::npos) return std::string::npos;
        if (svg[gt - 1] != '/') ++depth;
        i = gt + 1;
      } else {
        i = after;
      }
      continue;
    }
    const size_t after = c + close.size();
    if (after < svg.size() && svg[after] != '>' && !isSpace(svg[after])) {
      i = after;  // another name that starts the same
      continue;
    }
    const size_t gt = svg.find('>', c);
    if (gt == std::string::npos) return std::string::npos;
    --depth;
    i = gt + 1;
  }
  return i;
}

// The root's start tag: its attributes and viewBox, and whether it passes paint down. `end` is
// left at its '>'. False when there is no viewBox to band by.
bool readRoot(const std::string& svg, Doc& d, size_t& end) {
  std::string_view tag;
  if (!findRoot(svg, d.rootAt, end, tag) || (!tag.empty() && tag.back() == '/')) return false;
  std::vector<Attr> root;
  if (!parseAttrs(tag, root)) return false;
  const std::string_view* vb = attrOf(root, "viewBox");
  if (!vb) return false;
  for (const Attr& a : root) {
    if (a.name == "width" || a.name == "height" || a.name == "preserveAspectRatio" || a.name == "viewBox") continue;
    appendAttr(d.rootAttrs, a);
  }
  // A fill, stroke or opacity on the root reaches every shape that does not say its own.
  for (const Attr& a : root) {
    const std::string_view n = a.name;
    if (!(n == "xmlns" || n.substr(0, 6) == "xmlns:" || n.substr(0, 5) == "data-" || n == "width" || n == "height" || n == "viewBox" ||
          n == "version" || n == "id" || n == "preserveAspectRatio" || n == "baseProfile"))
      d.flat = false;
  }
  const std::string text(*vb);
  const char* c = text.c_str();
  for (double& v : d.box) {
    while (*c && (isSpace(*c) || *c == ',')) ++c;
    char* stop = nullptr;
    v = std::strtod(c, &stop);
    if (stop == c) return false;
    c = stop;
  }
  return d.box[2] > 0 && d.box[3] > 0;
}

// The root's children, read far enough to band or layer the picture. False when the document
// holds anything this reading does not follow (the picture is then rasterised whole).
bool readDoc(const std::string& svg, Doc& d) {
  size_t end = 0;
  if (!readRoot(svg, d, end)) return false;
  bool drawn = false;
  for (size_t i = end + 1;;) {
    while (i < svg.size() && isSpace(svg[i])) ++i;
    if (i >= svg.size()) return false;
    if (svg.compare(i, 4, "<!--") == 0) {
      const size_t c = svg.find("-->", i + 4);
      if (c == std::string::npos) return false;
      i = c + 3;
      continue;
    }
    if (svg.compare(i, 6, "</svg>") == 0) return true;
    if (svg[i] != '<' || i + 1 >= svg.size() || !std::isalpha(static_cast<unsigned char>(svg[i + 1]))) return false;
    size_t n = i + 1;
    while (n < svg.size() && !isSpace(svg[n]) && svg[n] != '>' && svg[n] != '/') ++n;
    const std::string_view name(svg.data() + i + 1, n - i - 1);
    const size_t gt = tagEnd(svg, n);
    if (gt >= svg.size()) return false;
    const bool selfClosing = svg[gt - 1] == '/';
    std::vector<Attr> attrs;
    if (!parseAttrs(std::string_view(svg.data() + n, gt - n - (selfClosing ? 1 : 0)), attrs)) return false;
    Child ch;
    ch.begin = i;
    ch.end = selfClosing ? gt + 1 : elementEnd(svg, name, gt + 1);
    if (ch.end == std::string::npos) return false;
    if (name == "style" || name == "use") return false;  // could move or restyle any shape
    if (name == "defs" || name == "linearGradient" || name == "radialGradient") {
      ch.kind = Child::Kind::Shared;
    } else {
      if (name == "g" && !drawn && attrs.size() == 1 && attrs[0].name == kRasterScaleAttribute) {
        std::string root = "<svg " + std::string(kRasterScaleAttribute) + "=\"" + std::string(attrs[0].value) + "\">";
        d.softScale = svgRasterScale(root);
        if (d.softScale < 1) ch.kind = Child::Kind::SoftGroup;
      }
      if (ch.kind != Child::Kind::SoftGroup) {
        if (selfClosing && shapeBounds(name, attrs, ch.x0, ch.x1, ch.y0, ch.y1)) {
          ch.kind = Child::Kind::Shape;
          ch.plain = readPlain(name, attrs, ch);
        }
        else
          d.flat = false;
      }
      drawn = true;
    }
    i = ch.end;
    d.children.push_back(std::move(ch));
  }
}

void appendNumber(std::string& out, double v) {
  char b[32];
  const int n = std::snprintf(b, sizeof b, "%.9g", v);
  out.append(b, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof b) - 1)));
}

void appendInt(std::string& out, int v) {
  char b[16];
  const int n = std::snprintf(b, sizeof b, "%d", v);
  out.append(b, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof b) - 1)));
}

// What comes before the root, then the root's opening tag up to its size and aspect, for the
// caller to go on: a viewBox, the end of the tag.
void openSizedRoot(std::string& out, const std::string& svg, size_t rootAt, const std::string& rootAttrs, int w, int h) {
  out.append(svg, 0, rootAt);
  out += "<svg";
  out += rootAttrs;
  out += " width=\"";
  appendInt(out, w);
  out += "\" height=\"";
  appendInt(out, h);
  out += "\" preserveAspectRatio=\"none\"";
}

// The sized documents are written here, one at a time per thread, and handed to nanosvg before the
// next is written: after the first few pictures it has grown to the largest and allocates no more.
std::string& sizedScratch() {
  thread_local std::string s;
  return s;
}

// A document of the root's children `keep` says yes to, sized w x h pixels over the part of the
// viewBox from user row `top`, `rows` user units tall. In the thread's scratch buffer: good until
// the next document is written.
template <class Keep>
const std::string& docOf(const std::string& svg, const Doc& d, int w, int h, double top, double rows, Keep keep) {
  std::string& out = sizedScratch();
  out.clear();
  out.reserve(svg.size() + 160);
  openSizedRoot(out, svg, d.rootAt, d.rootAttrs, w, h);
  out += " viewBox=\"";
  appendNumber(out, d.box[0]);
  out += ' ';
  appendNumber(out, top);
  out += ' ';
  appendNumber(out, d.box[2]);
  out += ' ';
  appendNumber(out, rows);
  out += "\">";
  for (const Child& c : d.children)
    if (c.kind == Child::Kind::Shared || keep(c)) out.append(svg, c.begin, c.end - c.begin);
  out += "</svg>";
  return out;
}

// An SDL_RWops over text in memory, on the caller's stack: SDL_RWFromConstMem would allocate one.
struct TextReader {
  SDL_RWops ops{};
  explicit TextReader(const std::string& text) {
    ops.type = SDL_RWOPS_MEMORY_RO;
    ops.hidden.mem.base = reinterpret_cast<Uint8*>(const_cast<char*>(text.data()));
    ops.hidden.mem.here = ops.hidden.mem.base;
    ops.hidden.mem.stop = ops.hidden.mem.base + text.size();
    ops.size = [](SDL_RWops* rw) -> Sint64 { return rw->hidden.mem.stop - rw->hidden.mem.base; };
    ops.seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
      Uint8* from = whence == RW_SEEK_SET ? rw->hidden.mem.base : whence == RW_SEEK_CUR ? rw->hidden.mem.here : rw->hidden.mem.stop;
      const Sint64 at = std::clamp<Sint64>((from - rw->hidden.mem.base) + offset, 0, rw->hidden.mem.stop - rw->hidden.mem.base);
      rw->hidden.mem.here = rw->hidden.mem.base + at;
      return at;
    };
    ops.read = [](SDL_RWops* rw, void* ptr, size_t size, size_t maxnum) -> size_t {
      if (size == 0) return 0;
      const size_t left = static_cast<size_t>(rw->hidden.mem.stop - rw->hidden.mem.here);
      const size_t n = std::min(maxnum, left / size);
      if (n > 0) std::memcpy(ptr, rw->hidden.mem.here, n * size);
      rw->hidden.mem.here += n * size;
      return n;
    };
    ops.write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    ops.close = [](SDL_RWops*) { return 0; };
  }
};

SDL_Surface* rasteriseSized(const std::string& sized, int w, int h) {
  TextReader reader(sized);
  return IMG_LoadSizedSVG_RW(&reader.ops, w, h);
}

// nanosvg's flattening of one cubic Bezier (the same halving and the same flatness test, in
// floats), so that a small disc has the same few sides it would have had.
void flattenCubic(std::vector<SDL_FPoint>& pts, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int level) {
  constexpr float kTolerance = 0.25f;
  if (level > 10) return;
  const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f, x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
  const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f, x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
  const float dx = x4 - x1, dy = y4 - y1;
  const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx), d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  if ((d2 + d3) * (d2 + d3) < kTolerance * (dx * dx + dy * dy)) {
    pts.push_back({x4, y4});
    return;
  }
  const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f, x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
  flattenCubic(pts, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
  flattenCubic(pts, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

using Contour = std::vector<SDL_FPoint>;

struct Crossing {
  int x;  // fixed point
  int dir;
};
// A fill's coverage of a row and its outlines' crossings of a sample row, kept for the thread: a
// raster fills many shapes, and the next raster as many again.
thread_local std::vector<int> fillCover;
thread_local std::vector<Crossing> fillCrossings;

// Closed outlines laid over `out` (straight alpha) in one colour, filled as nanosvg fills a shape:
// non-zero winding, five rows of samples per pixel, fixed-point coverage, the same rounding.
// `inner` may be null (a fill has one outline, a stroke two).
void fillContours(SDL_Surface& out, const Contour& outline, const Contour* inner, const Uint8 rgb[3], double alpha) {
  constexpr int kSamples = 5, kFixShift = 10, kFix = 1 << kFixShift, kWeight = 255 / kSamples;
  const Contour* const contours[] = {&outline, inner ? inner : &outline};
  const size_t contourCount = inner ? 2 : 1;
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (size_t n = 0; n < contourCount; ++n)
    for (const SDL_FPoint& p : *contours[n]) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
  const int px0 = std::max(0, static_cast<int>(std::floor(minX)) - 1), px1 = std::min(out.w, static_cast<int>(std::ceil(maxX)) + 1);
  const int py0 = std::max(0, static_cast<int>(std::floor(minY)) - 1), py1 = std::min(out.h, static_cast<int>(std::ceil(maxY)) + 1);
  if (px0 >= px1 || py0 >= py1) return;
  const int alphaAt = out.format->Ashift / 8;
  const int colour[3] = {static_cast<int>(out.format->Rshift / 8), static_cast<int>(out.format->Gshift / 8),
                         static_cast<int>(out.format->Bshift / 8)};
  const int ca = static_cast<int>(std::lround(alpha * 255));
  auto div255 = [](int v) { return ((v + 1) * 257) >> 16; };
  std::vector<int>& cover = fillCover;
  std::vector<Crossing>& cross = fillCrossings;
  cover.assign(static_cast<size_t>(px1 - px0), 0);
  auto span = [&](int f0, int f1) {
    if (f1 <= f0) return;
    int i = f0 >> kFixShift, j = f1 >> kFixShift;  // j may be past the span, given nothing
    auto add = [&](int x, int v) {
      if (x >= px0 && x < px1) cover[static_cast<size_t>(x - px0)] += v;
    };
    if (i == j) {
      add(i, ((f1 - f0) * kWeight) >> kFixShift);
      return;
    }
    add(i, ((kFix - (f0 & (kFix - 1))) * kWeight) >> kFixShift);
    add(j, ((f1 & (kFix - 1)) * kWeight) >> kFixShift);
    for (++i; i < j; ++i) add(i, kWeight);
  };
  for (int y = py0; y < py1; ++y) {
    std::fill(cover.begin(), cover.end(), 0);
    for (int k = 0; k < kSamples; ++k) {
      // The sample row in nanosvg's units (a fifth of a pixel), and where the outlines cross it.
      const float scan = static_cast<float>(y * kSamples + k) + 0.5f;
      cross.clear();
      for (size_t n = 0; n < contourCount; ++n)
        for (size_t i = 0, cn = contours[n]->size(); i < cn; ++i) {
          const Contour& c = *contours[n];
          const SDL_FPoint& a = c[i];
          const SDL_FPoint& b = c[(i + 1) % c.size()];
          const float ya = a.y * kSamples, yb = b.y * kSamples;
          if (ya == yb) continue;
          const bool down = ya < yb;
          const float x0 = down ? a.x : b.x, y0 = down ? ya : yb, x1 = down ? b.x : a.x, y1 = down ? yb : ya;
          if (!(y0 <= scan && scan < y1)) continue;
          // Where nanosvg has the edge: placed at the first sample row it reaches, then stepped by
          // a fixed-point slope row by row.
          const float slope = (x1 - x0) / (y1 - y0);
          const float first = std::ceil(y0 - 0.5f) + 0.5f;
          const int step = slope < 0 ? static_cast<int>(-std::floor(kFix * -slope)) : static_cast<int>(std::floor(kFix * slope));
          const int at = static_cast<int>(std::floor(kFix * (x0 + slope * (first - y0)))) + static_cast<int>(scan - first) * step;
          cross.push_back({at, down ? 1 : -1});
        }
      std::sort(cross.begin(), cross.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
      int wind = 0, from = 0;
      for (const Crossing& c : cross) {
        if (wind == 0) from = c.x;
        wind += c.dir;
        if (wind == 0) span(from, c.x);
      }
    }
    Uint8* row = static_cast<Uint8*>(out.pixels) + static_cast<size_t>(y) * static_cast<size_t>(out.pitch);
    for (int x = px0; x < px1; ++x) {
      const int a = div255(std::min(255, cover[static_cast<size_t>(x - px0)]) * ca);
      if (a <= 0) continue;
      Uint8* d = row + static_cast<size_t>(x) * 4;
      // Over, in straight alpha: out = (s*a + d*da*(1-a)) / outA.
      const int keep = d[alphaAt] * (255 - a), oa = a * 255 + keep;
      for (int i = 0; i < 3; ++i) d[colour[i]] = static_cast<Uint8>((rgb[i] * a * 255 + d[colour[i]] * keep + oa / 2) / oa);
      d[alphaAt] = static_cast<Uint8>((oa + 127) / 255);
    }
  }
}

// A circle's outline as nanosvg flattens it: four Bezier quarters, in output pixels, into `pts`.
void flatEllipse(Contour& pts, float cx, float cy, float rx, float ry) {
  constexpr float kKappa = 0.5522847493f;
  pts.assign(1, SDL_FPoint{cx + rx, cy});
  flattenCubic(pts, cx + rx, cy, cx + rx, cy + ry * kKappa, cx + rx * kKappa, cy + ry, cx, cy + ry, 0);
  flattenCubic(pts, cx, cy + ry, cx - rx * kKappa, cy + ry, cx - rx, cy + ry * kKappa, cx - rx, cy, 0);
  flattenCubic(pts, cx - rx, cy, cx - rx, cy - ry * kKappa, cx - rx * kKappa, cy - ry, cx, cy - ry, 0);
  flattenCubic(pts, cx, cy - ry, cx + rx * kKappa, cy - ry, cx + rx, cy - ry * kKappa, cx + rx, cy, 0);
  pts.pop_back();  // the last point closes onto the first
}

// The outline moved `by` pixels along its outward normals, corners mitred (nanosvg's default join,
// never near its limit on a circle's shallow corners), into `out`.
void offsetOutline(const Contour& c, float cx, float cy, float by, Contour& out) {
  const size_t n = c.size();
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const SDL_FPoint& p = c[(i + n - 1) % n];
    const SDL_FPoint& q = c[i];
    const SDL_FPoint& r = c[(i + 1) % n];
    auto normal = [&](SDL_FPoint a, SDL_FPoint b) {
      float nx = b.y - a.y, ny = a.x - b.x;
      const float len = std::sqrt(nx * nx + ny * ny);
      if (len > 0) nx /= len, ny /= len;
      // Outward: away from the centre.
      if (nx * ((a.x + b.x) / 2 - cx) + ny * ((a.y + b.y) / 2 - cy) < 0) nx = -nx, ny = -ny;
      return SDL_FPoint{nx, ny};
    };
    const SDL_FPoint n1 = normal(p, q), n2 = normal(q, r);
    float mx = n1.x + n2.x, my = n1.y + n2.y;
    const float ml = std::sqrt(mx * mx + my * my);
    if (ml > 0) mx /= ml, my /= ml;
    const float cosHalf = std::max(0.25f, mx * n1.x + my * n1.y);
    out[i] = {q.x + mx * by / cosHalf, q.y + my * by / cosHalf};
  }
}

// A plain shape laid over `out` as nanosvg would draw it: its fill, then its stroke.
void drawPlain(SDL_Surface& out, const Child& c, double sx, double sy, double ox, double oy) {
  // Kept for the thread, as fillContours' rows are.
  thread_local Contour line, outer, inner;
  if (c.round) {
    double ecx = 0, ecy = 0, erx = 0, ery = 0;
    c.ellipse(ecx, ecy, erx, ery);
    const float cx = static_cast<float>((ecx - ox) * sx), cy = static_cast<float>((ecy - oy) * sy);
    flatEllipse(line, cx, cy, static_cast<float>(erx * sx), static_cast<float>(ery * sy));
    if (c.fill.on) fillContours(out, line, nullptr, c.fill.rgb, c.fill.alpha);
    if (c.stroke.on) {
      // nanosvg scales a stroke by the mean of the two scales.
      const float half = static_cast<float>(c.strokeWidth * (sx + sy) / 4);
      offsetOutline(line, cx, cy, -half, inner);
      std::reverse(inner.begin(), inner.end());
      offsetOutline(line, cx, cy, half, outer);
      fillContours(out, outer, &inner, c.stroke.rgb, c.stroke.alpha);
    }
    return;
  }
  line.clear();
  for (size_t i = 0; i + 1 < c.points.size(); i += 2)
    line.push_back({static_cast<float>((c.points[i] - ox) * sx), static_cast<float>((c.points[i + 1] - oy) * sy)});
  fillContours(out, line, nullptr, c.fill.rgb, c.fill.alpha);
}

// `top` laid over the rows of `under` from `atRow` down (see blendOver).
void blendAt(const SDL_Surface& top, SDL_Surface& under, int atRow);

// A clear pixel takes the mean colour of its shown neighbours, as nanosvg leaves its rasters: a
// stretched copy that blends it with them (linear filtering) then has no dark fringe.
void defringe(SDL_Surface& s) {
  const int alpha = s.format->Ashift / 8;
  for (int y = 0; y < s.h; ++y) {
    Uint8* row = static_cast<Uint8*>(s.pixels) + static_cast<size_t>(y) * static_cast<size_t>(s.pitch);
    for (int x = 0; x < s.w; ++x) {
      Uint8* p = row + static_cast<size_t>(x) * 4;
      if (p[alpha] != 0) continue;
      int sum[4] = {0, 0, 0, 0}, n = 0;
      auto take = [&](const Uint8* q) {
        if (q[alpha] == 0) return;
        for (int c = 0; c < 4; ++c) sum[c] += q[c];
        ++n;
      };
      if (x > 0) take(p - 4);
      if (x + 1 < s.w) take(p + 4);
      if (y > 0) take(p - s.pitch);
      if (y + 1 < s.h) take(p + s.pitch);
      if (n == 0) continue;
      for (int c = 0; c < 4; ++c)
        if (c != alpha) p[c] = static_cast<Uint8>(sum[c] / n);
    }
  }
}

bool overlaps(const Child& a, const Child& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// The children `keep` says yes to, w x h. When they are all simple shapes, nanosvg draws the ones
// that are not plain, band by band, and the plain ones are laid over its raster here.
// Laid over `onto` when given (of that size, 32-bit with alpha; returned), else on a clear surface.
template <class Keep>
SDL_Surface* rasteriseChildren(const std::string& svg, const Doc& d, int w, int h, Keep keep, SDL_Surface* onto = nullptr) {
  const bool flat = d.flat && std::all_of(d.children.begin(), d.children.end(), [&](const Child& c) {
    return c.kind == Child::Kind::Shared || !keep(c) || c.kind == Child::Kind::Shape;
  });
  if (!flat) {
    SDL_Surface* whole = rasteriseSized(docOf(svg, d, w, h, d.box[1], d.box[3], keep), w, h);
    if (!onto || !whole) return whole;
    if (whole->format->format != onto->format->format) {
      SDL_Surface* same = SDL_ConvertSurfaceFormat(whole, onto->format->format, 0);
      SDL_FreeSurface(whole);
      if (!(whole = same)) return nullptr;
    }
    blendAt(*whole, *onto, 0);
    SDL_FreeSurface(whole);
    return onto;
  }
  // Plain shapes are laid over after everything nanosvg draws, so one that something nanosvg draws
  // later would cover is left to nanosvg (and so, in turn, are the plain ones under that one).
  const size_t n = d.children.size();
  std::vector<bool> here(n, false);
  for (size_t i = 0; i < n; ++i) here[i] = keep(d.children[i]) && d.children[i].kind == Child::Kind::Shape && d.children[i].plain;
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < n; ++i) {
      if (!here[i]) continue;
      for (size_t j = i + 1; j < n && here[i]; ++j)
        if (!here[j] && keep(d.children[j]) && d.children[j].kind == Child::Kind::Shape && overlaps(d.children[i], d.children[j]))
          here[i] = false, moved = true;
    }
  }
  auto byNanosvg = [&](const Child& c) { return keep(c) && !here[static_cast<size_t>(&c - d.children.data())]; };
  SDL_Surface* out = onto ? onto : SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);  // cleared
  if (!out) return nullptr;
  const double perRow = d.box[3] / h;
  // Anti-aliasing reaches a pixel past an edge; a shape this near a band is given to it too.
  const double reach = 2 * perRow;
  const int bandRows = h >= 2 * kBandRows ? kBandRows : h;
  for (int y = 0; y < h; y += bandRows) {
    const int rows = std::min(bandRows, h - y);
    const double top = d.box[1] + y * perRow, bottom = d.box[1] + (y + rows) * perRow;
    bool any = false;
    auto inBand = [&](const Child& c) { return byNanosvg(c) && c.y1 >= top - reach && c.y0 <= bottom + reach; };
    for (const Child& c : d.children) any = any || (c.kind == Child::Kind::Shape && inBand(c));
    if (!any) continue;
    SDL_Surface* band = rasteriseSized(docOf(svg, d, w, rows, top, rows * perRow, inBand), w, rows);
    if (band && band->format->format != out->format->format) {
      SDL_Surface* same = SDL_ConvertSurfaceFormat(band, out->format->format, 0);
      SDL_FreeSurface(band);
      band = same;
    }
    if (!band || band->w != w || band->h != rows) {
      if (band) SDL_FreeSurface(band);
      if (out != onto) SDL_FreeSurface(out);
      return nullptr;
    }
    if (onto) {
      blendAt(*band, *out, y);
      SDL_FreeSurface(band);
      continue;
    }
    for (int r = 0; r < rows; ++r)
      std::memcpy(static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y + r) * static_cast<size_t>(out->pitch),
                  static_cast<const Uint8*>(band->pixels) + static_cast<size_t>(r) * static_cast<size_t>(band->pitch),
                  static_cast<size_t>(w) * 4);
    SDL_FreeSurface(band);
  }
  const double sx = w / d.box[2], sy = h / d.box[3];
  bool drawn = false;
  for (size_t i = 0; i < n; ++i)
    if (here[i]) drawPlain(*out, d.children[i], sx, sy, d.box[0], d.box[1]), drawn = true;
  if (drawn && !onto) defringe(*out);
  return out;
}

}  // namespace

SDL_Surface* stretchSmooth(const SDL_Surface& src, int w, int h) {
  if (w <= 0 || h <= 0 || !src.format || src.format->BytesPerPixel != 4 || src.w <= 0 || src.h <= 0) return nullptr;
  const int alpha = src.format->Amask ? src.format->Ashift / 8 : -1;
  // Premultiplied, so that a clear pixel's colour does not bleed into its neighbours (nothing to do
  // for an opaque picture, the usual case: a sky).
  SDL_Surface* pm = SDL_CreateRGBSurfaceWithFormat(0, src.w, src.h, 32, src.format->format);
  if (!pm) return nullptr;
  bool opaque = true;
  for (int y = 0; y < src.h; ++y) {
    const Uint8* row = static_cast<const Uint8*>(src.pixels) + static_cast<size_t>(y) * static_cast<size_t>(src.pitch);
    Uint8* to = static_cast<Uint8*>(pm->pixels) + static_cast<size_t>(y) * static_cast<size_t>(pm->pitch);
    for (int i = 0; i < src.w * 4; i += 4) {
      const unsigned a = alpha < 0 ? 255 : row[i + alpha];
      opaque = opaque && a == 255;
      for (int c = 0; c < 4; ++c)
        to[i + c] = c == alpha ? static_cast<Uint8>(a) : static_cast<Uint8>((row[i + c] * a + 127) / 255);
    }
  }
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, src.format->format);
  if (!out || SDL_SoftStretchLinear(pm, nullptr, out, nullptr) != 0) {
    SDL_FreeSurface(pm);
    if (out) SDL_FreeSurface(out);
    return nullptr;
  }
  SDL_FreeSurface(pm);
  if (opaque) return out;
  for (int y = 0; y < h; ++y) {
    Uint8* to = static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y) * static_cast<size_t>(out->pitch);
    for (int i = 0; i < w * 4; i += 4) {
      const unsigned av = to[i + alpha];
      if (av == 255) continue;
      for (int c = 0; c < 4; ++c)
        if (c != alpha) to[i + c] = av ? static_cast<Uint8>(std::min(255u, (to[i + c] * 255 + av / 2) / av)) : 0;
    }
  }
  return out;
}

namespace {

void blendAt(const SDL_Surface& top, SDL_Surface& under, int atRow) {
  if (!top.format || !under.format || top.format->format != under.format->format || top.format->BytesPerPixel != 4 ||
      !top.format->Amask || top.w != under.w || atRow < 0 || atRow + top.h > under.h)
    return;
  const int alpha = top.format->Ashift / 8;
  for (int y = 0; y < top.h; ++y) {
    const Uint8* s = static_cast<const Uint8*>(top.pixels) + static_cast<size_t>(y) * static_cast<size_t>(top.pitch);
    Uint8* d = static_cast<Uint8*>(under.pixels) + static_cast<size_t>(y + atRow) * static_cast<size_t>(under.pitch);
    for (int x = 0; x < top.w * 4; x += 4) {
      const unsigned sa = s[x + alpha];
      if (sa == 0) continue;
      if (sa == 255) {
        std::memcpy(d + x, s + x, 4);
        continue;
      }
      // Straight (not premultiplied) colour on both sides: out = (s*sa + d*da*(1-sa)) / outA.
      const unsigned da = d[x + alpha];
      const unsigned keep = da * (255 - sa);  // in 1/65025
      const unsigned oa = sa * 255 + keep;
      for (int c = 0; c < 4; ++c)
        if (c != alpha) d[x + c] = static_cast<Uint8>((s[x + c] * sa * 255 + d[x + c] * keep + oa / 2) / oa);
      d[x + alpha] = static_cast<Uint8>((oa + 127) / 255);
    }
  }
}

}  // namespace

void blendOver(const SDL_Surface& top, SDL_Surface& under) {
  if (top.h == under.h) blendAt(top, under, 0);
}

namespace {

// The root of a document handed to nanosvg whole; `r.ok` false when it cannot be sized.
void readWholeRoot(const std::string& svg, svgdoc::WholeRoot& r) {
  r = {};
  std::string_view tag;
  if (!findRoot(svg, r.at, r.end, tag)) return;
  r.selfClosing = !tag.empty() && tag.back() == '/';
  if (r.selfClosing) tag.remove_suffix(1);
  std::vector<Attr> attrs;
  if (!parseAttrs(tag, attrs)) return;
  std::string_view viewBox;
  double ow = 0, oh = 0;
  bool haveW = false, haveH = false;
  for (const Attr& a : attrs) {
    if (a.name == "viewBox") viewBox = a.value;
    if (a.name == "width") haveW = plainLength(a.value, ow);
    if (a.name == "height") haveH = plainLength(a.value, oh);
  }
  if (viewBox.empty()) {
    if (!haveW || !haveH) return;
    r.box = "0 0 " + std::to_string(ow) + " " + std::to_string(oh);
  }
  for (const Attr& a : attrs)
    if (a.name != "width" && a.name != "height" && a.name != "preserveAspectRatio") appendAttr(r.attrs, a);
  r.ok = true;
}

void writeWhole(const std::string& svg, const svgdoc::WholeRoot& r, int w, int h, std::string& out) {
  out.clear();
  out.reserve(svg.size() + 96);
  openSizedRoot(out, svg, r.at, r.attrs, w, h);
  if (!r.box.empty()) {
    out += " viewBox=\"";
    out += r.box;
    out += '"';
  }
  if (r.selfClosing) out += '/';
  out.append(svg, r.end, std::string::npos);
}

uint64_t textHash(const std::string& svg) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : svg) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

void parse(const std::string& svg, svgdoc::Parsed& p) {
  p.textSize = svg.size();
  p.textHash = textHash(svg);
  p.banded = readDoc(svg, p.doc);
  if (p.banded) {
    // Kept as long as the picture is, so without room to grow.
    p.doc.children.shrink_to_fit();
    p.doc.rootAttrs.shrink_to_fit();
    return;
  }
  p.doc = {};
  readWholeRoot(svg, p.whole);
}

}  // namespace

bool sizeSvgRoot(const std::string& svg, int w, int h, std::string& out) {
  if (w <= 0 || h <= 0) return false;
  svgdoc::WholeRoot r;
  readWholeRoot(svg, r);
  if (!r.ok) return false;
  writeWhole(svg, r, w, h, out);
  return true;
}

ParsedSvg::ParsedSvg() = default;
ParsedSvg::ParsedSvg(const std::string& svg) : p_(std::make_unique<svgdoc::Parsed>()) { parse(svg, *p_); }
ParsedSvg::~ParsedSvg() = default;
ParsedSvg::ParsedSvg(ParsedSvg&&) noexcept = default;
ParsedSvg& ParsedSvg::operator=(ParsedSvg&&) noexcept = default;

SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  return rasteriseSvg(svg, ParsedSvg(svg), w, h);
}

SDL_Surface* rasteriseSvg(const std::string& svg, const ParsedSvg& parsed, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  // Read from another text (or never read): read this one now, for this raster only.
  if (!parsed.p_ || parsed.p_->textSize != svg.size() || parsed.p_->textHash != textHash(svg))
    return rasteriseSvg(svg, ParsedSvg(svg), w, h);
  const svgdoc::Parsed& p = *parsed.p_;
  if (p.banded) {
    const Doc& d = p.doc;
    const bool layered = std::any_of(d.children.begin(), d.children.end(), [](const Child& c) { return c.kind == Child::Kind::SoftGroup; });
    if (!layered) return rasteriseChildren(svg, d, w, h, [](const Child&) { return true; });
    const int sw = std::max(1, static_cast<int>(std::ceil(static_cast<float>(w) * d.softScale)));
    const int sh = std::max(1, static_cast<int>(std::ceil(static_cast<float>(h) * d.softScale)));
    SDL_Surface* soft = rasteriseSized(docOf(svg, d, sw, sh, d.box[1], d.box[3], [](const Child& c) { return c.kind == Child::Kind::SoftGroup; }), sw, sh);
    SDL_Surface* base = soft ? stretchSmooth(*soft, w, h) : nullptr;
    if (soft) SDL_FreeSurface(soft);
    if (!base) return nullptr;
    const bool sharp = std::any_of(d.children.begin(), d.children.end(), [](const Child& c) {
      return c.kind == Child::Kind::Shape || c.kind == Child::Kind::Other;
    });
    if (!sharp) return base;
    // Laying one over the other after the other is the same as laying them over one by one.
    if (!rasteriseChildren(svg, d, w, h, [](const Child& c) { return c.kind != Child::Kind::SoftGroup; }, base)) {
      SDL_FreeSurface(base);
      return nullptr;
    }
    return base;
  }
  // A document whose root cannot be sized is not handed to SDL_image: it keeps (leaks) what it
  // parsed of a picture without a size.
  if (!p.whole.ok) {
    IMG_SetError("not an SVG picture with a size (no <svg> root with a viewBox, or a width and height in pixels)");
    return nullptr;
  }
  std::string& sized = sizedScratch();
  writeWhole(svg, p.whole, w, h, sized);
  return rasteriseSized(sized, w, h);
}

}  // namespace eng
