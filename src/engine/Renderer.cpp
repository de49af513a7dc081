/*
 * Draws the scene with SDL: pictures, text and particles, letterboxed into the output. Each frame
 * render() works out the scales from the output size, clears, and hands the items from DrawList to
 * the matching draw method in order. Pictures, fonts and rendered text are kept in caches keyed by
 * size, because building them is far dearer than drawing; textures are white or untinted and get
 * their colour at draw time. draw() also presents the frame, while screenshot() renders again and
 * reads the pixels back.
 */
#include "engine/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/Assets.h"
#include "engine/CanvasGroup.h"
#include "engine/DrawList.h"
#include "engine/Image.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Text.h"

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr SDL_Color kNavy{14, 18, 44, 255};
constexpr int kMinBucket = 16;
constexpr int kMaxBucket = 2048;
constexpr size_t kMaxTextEntries = 512;
constexpr int kDiscSize = 64;

// Rounds to nearest: 0.5 becomes 127.5 and so 128.
Uint8 byte(float v) { return static_cast<Uint8>(std::lround(clamp01(v) * 255.0f)); }

SDL_Color sdlColor(const Color& c, float alpha) { return {byte(c.r), byte(c.g), byte(c.b), byte(alpha)}; }

// Smallest power of two at least the size, within the bucket bounds.
int bucketFor(float px) {
  // 100 px gives 128 and 5000 px gives 2048. Rounding up means a picture is shrunk when drawn, not
  // blown up, until the upper bound is reached.
  int b = kMinBucket;
  while (b < kMaxBucket && static_cast<float>(b) < px) b *= 2;
  return b;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A rectangle as drawn: centre in output pixels, signed half extents (negative scale mirrors),
// rotation counter-clockwise in the y-up world.
struct Quad {
  Vec2 centre;
  float hx = 0, hy = 0;
  float rot = 0;  // radians
  // (u, v) in [-1, 1], v up, to output pixels.
  SDL_FPoint at(float u, float v) const {
    // Rotates in y-up space and subtracts y at the end, since output pixels run downwards. At 90
    // degrees with hx = 10, (1, 0) lands 10 pixels above the centre.
    float x = u * hx, y = v * hy;
    float c = std::cos(rot), s = std::sin(rot);
    return {centre.x + c * x - s * y, centre.y - (s * x + c * y)};
  }
};

}  // namespace

struct Renderer::Impl {
  struct TextEntry {
    SDL_Texture* fill = nullptr;
    SDL_Texture* outline = nullptr;
    // The outline texture has its own size because its border makes it larger than the fill.
    int w = 0, h = 0, ow = 0, oh = 0;
    double lastUsed = 0;
  };

  SDL_Renderer* r = nullptr;
  bool ttf = false;
  Letterbox box;
  // Output pixels per world unit and per canvas unit, set anew at the start of each frame; the
  // draw methods rely on them.
  float pxPerWorld = 0, pxPerCanvas = 0;
  std::map<std::string, SDL_Texture*> images;  // "name#bucket"; null: failed (logged once)
  std::map<std::tuple<int, bool, int>, TTF_Font*> fonts;  // (pixel size, bold, outline px)
  std::set<std::string> fontFailures;
  std::unordered_map<std::string, TextEntry> texts;
  SDL_Texture* disc = nullptr;
  long textBuilds = 0, imageLoads = 0;
  double now = 0, lastSweep = 0;

  // The textures belong to the SDL renderer, so this has to run while that renderer still exists.
  // Fonts are closed before TTF_Quit().
  ~Impl() {
    for (auto& [k, t] : images)
      if (t) SDL_DestroyTexture(t);
    for (auto& [k, e] : texts) freeText(e);
    for (auto& [k, f] : fonts)
      if (f) TTF_CloseFont(f);
    if (disc) SDL_DestroyTexture(disc);
    if (ttf) TTF_Quit();
  }

  static void freeText(TextEntry& e) {
    if (e.fill) SDL_DestroyTexture(e.fill);
    if (e.outline) SDL_DestroyTexture(e.outline);
    e.fill = e.outline = nullptr;
  }

  Vec2 toPixels(Vec2 world) const {
    Vec3 s = Camera::main().worldToScreen({world.x, world.y, 0});
    return box.toPixels({s.x, s.y});
  }

  Quad quadOf(const Object& o, RectSize size) const {
    Vec2 sc = o.worldScale();
    Quad q;
    q.centre = toPixels(o.worldPosition().xy());
    // Keeps the sign of the scale: a 100 unit wide object at scale -1 gets hx = -50 * pxPerCanvas,
    // which the draw methods turn into a flip.
    q.hx = size.w * pxPerCanvas * sc.x / 2;
    q.hy = size.h * pxPerCanvas * sc.y / 2;
    q.rot = o.worldRotationZ() * kDegToRad;
    return q;
  }

  // ------------------------------------------------------------------ pictures

  SDL_Texture* image(const std::string& name, float widthPx) {
    std::string path = Assets::image(name);
    bool svg = endsWith(path, ".svg");
    // Only SVGs are rasterised per size; other pictures share bucket 0, so each name has one
    // texture. An SVG drawn 100 px wide is cached under its name plus "#128".
    int bucket = svg ? bucketFor(widthPx) : 0;
    std::string key = name + "#" + std::to_string(bucket);
    auto it = images.find(key);
    if (it != images.end()) return it->second;
    SDL_Texture* tex = nullptr;
    if (svg) {
      if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) {
        // Height 0: the picture keeps its own aspect; the draw stretches it to the rectangle.
        SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, bucket, 0);
        SDL_RWclose(rw);
        if (s) {
          tex = SDL_CreateTextureFromSurface(r, s);
          SDL_FreeSurface(s);
        }
      }
    } else {
      tex = IMG_LoadTexture(r, path.c_str());
    }
    if (tex) {
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
      ++imageLoads;
    } else if (std::none_of(images.begin(), images.end(), [&](auto& kv) { return kv.first.rfind(name + "#", 0) == 0; })) {
      // Reached only if no size of this name has been tried yet, so an SVG that fails in several
      // buckets is logged once.
      Log::warning("Image: cannot load '" + name + "' from " + path + ": " + IMG_GetError());
    }
    // Failures are stored as null as well, which stops a missing picture from being read again
    // every frame.
    images[key] = tex;
    return tex;
  }

  void drawImage(const Image& img, const Object& o) {
    float alpha = img.color.a * effectiveAlpha(o);
    if (alpha <= 0) return;
    Quad q = quadOf(o, DrawList::drawSize(o));
    if (q.hx == 0 || q.hy == 0) return;
    SDL_Color col = sdlColor(img.color, alpha);
    float fill = img.radialFill ? clamp01(img.fillAmount) : 1.0f;
    if (fill <= 0) return;
    if (img.sprite.empty()) {
      // A plain tinted panel.
      SDL_FPoint p[4] = {q.at(-1, 1), q.at(1, 1), q.at(1, -1), q.at(-1, -1)};
      // The colour sits in the vertices, so no texture is needed; the two triangles share the
      // diagonal from corner 0 to corner 2.
      SDL_Vertex v[4];
      for (int i = 0; i < 4; ++i) v[i] = {p[i], col, {0, 0}};
      const int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
      return;
    }
    SDL_Texture* tex = image(img.sprite, std::fabs(q.hx) * 2);
    if (!tex) return;
    if (fill < 1) {
      drawRadial(tex, q, col, fill);
      return;
    }
    // The texture is shared by all images of this sprite and size, so the tint is set before every
    // draw.
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    // The target rectangle needs positive sizes, so mirroring goes into the flip flags.
    float w = std::fabs(q.hx) * 2, h = std::fabs(q.hy) * 2;
    SDL_FRect dst{q.centre.x - w / 2, q.centre.y - h / 2, w, h};
    int flip = (q.hx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (q.hy < 0 ? SDL_FLIP_VERTICAL : 0);
    // SDL turns clockwise for positive angles, the world counter-clockwise, hence the minus sign.
    SDL_RenderCopyExF(r, tex, nullptr, &dst, -q.rot / kDegToRad, nullptr, static_cast<SDL_RendererFlip>(flip));
  }

  // The filled share of the picture, clockwise from the top, as a fan of triangles whose outer
  // points lie on the rectangle's edge (the corners included, so the cut is exact).
  void drawRadial(SDL_Texture* tex, const Quad& q, SDL_Color col, float fill) {
    const float end = fill * 2 * kPi;
    std::vector<float> angles;
    // A full circle would take 96 steps and half of one takes 48; at least 2 keep a thin slice
    // well formed.
    const int steps = std::max(2, static_cast<int>(std::ceil(fill * 96)));
    for (int i = 0; i <= steps; ++i) angles.push_back(end * static_cast<float>(i) / static_cast<float>(steps));
    // The picture's corners as seen from its centre. At fill 0.5 the end is 180 degrees, so those
    // at 45 and 135 join the 49 regular angles. A corner that coincides with a step only adds a
    // triangle without area.
    for (float corner : {0.25f * kPi, 0.75f * kPi, 1.25f * kPi, 1.75f * kPi})
      if (corner < end) angles.push_back(corner);
    // The fan joins neighbouring points, so the added corners have to be put in angular order.
    std::sort(angles.begin(), angles.end());
    // Here the tint travels in the vertices, so the modulation left by an earlier drawImage() is
    // put back to neutral.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    std::vector<SDL_Vertex> v;
    v.push_back({q.at(0, 0), col, {0.5f, 0.5f}});
    for (float a : angles) {
      // Sine gives x and cosine gives y, so angle 0 points up and grows clockwise. Dividing by the
      // larger of the two pushes the point out to the edge: 45 degrees gives (0.707, 0.707), then
      // (1, 1), the top right corner with texture coordinates (1, 0).
      float s = std::sin(a), c = std::cos(a);
      float t = 1.0f / std::max(std::fabs(s), std::fabs(c));
      float u = s * t, w = c * t;
      v.push_back({q.at(u, w), col, {(u + 1) / 2, (1 - w) / 2}});
    }
    std::vector<int> idx;
    for (int i = 1; i + 1 < static_cast<int>(v.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
    SDL_RenderGeometry(r, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
  }

  // ------------------------------------------------------------------ text

  TTF_Font* font(int px, bool bold, int outlinePx) {
    // The outline width is a setting of the font handle, so each width gets a handle of its own.
    auto key = std::make_tuple(px, bold, outlinePx);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    std::string path = Assets::fontPath(bold);
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    if (f && outlinePx > 0) TTF_SetFontOutline(f, outlinePx);
    if (!f && fontFailures.insert(path).second) Log::error("Text: cannot open the font " + path + ": " + TTF_GetError());
    // A null is kept too, so a font that cannot be opened is not tried again for this key.
    fonts[key] = f;
    return f;
  }

  SDL_Texture* renderText(TTF_Font* f, const std::string& s, int wrapPx, TextAlign align, int& w, int& h) {
    // Alignment is also stored in the shared font handle, so it is set before each rendering.
    TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_CENTER);
    // White glyphs: the colour is a modulation at draw time.
    SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapPx));
    if (!surf) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, surf);
    w = surf->w;
    h = surf->h;
    SDL_FreeSurface(surf);
    if (t) {
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
  }

  TextEntry* text(const Text& t, int px, int outlinePx, int wrapPx) {
    // The key covers what shapes the pixels: text, size, weight, outline, wrap width and
    // alignment. Colour is left out, so a fade or tint reuses the same texture.
    std::string key = t.text;
    key += '\x1f';
    key += std::to_string(px) + '/' + (t.bold ? 'b' : 'r') + '/' + std::to_string(outlinePx) + '/' +
           std::to_string(wrapPx) + '/' + std::to_string(static_cast<int>(t.align));
    auto it = texts.find(key);
    if (it != texts.end()) {
      it->second.lastUsed = now;
      return &it->second;
    }
    TTF_Font* f = font(px, t.bold, 0);
    if (!f) return nullptr;
    TextEntry e;
    e.fill = renderText(f, t.text, wrapPx, t.align, e.w, e.h);
    if (!e.fill) return nullptr;
    if (outlinePx > 0)
      if (TTF_Font* of = font(px, t.bold, outlinePx))
        e.outline = renderText(of, t.text, wrapPx > 0 ? wrapPx + 2 * outlinePx : 0, t.align, e.ow, e.oh);
    e.lastUsed = now;
    ++textBuilds;
    // The pointer stays valid when the map grows; entries are freed only by sweepTexts(), which
    // runs after the frame's drawing.
    return &texts.emplace(key, e).first->second;
  }

  void drawText(const Text& t, const Object& o) {
    if (!ttf || t.text.empty()) return;
    float alpha = t.color.a * effectiveAlpha(o);
    if (alpha <= 0) return;
    Vec2 sc = o.worldScale();
    float sx = std::fabs(sc.x), sy = std::fabs(sc.y);
    if (sx == 0 || sy == 0) return;
    // Built at the object's scale rounded to half octaves, so a label on a scaled object stays
    // crisp while a pop tween passing through scales reuses a handful of textures instead of
    // rebuilding the text every frame; the remainder stretches the texture.
    float bucket = std::clamp(std::pow(2.0f, std::round(std::log2(std::max(sx, sy)) * 2) / 2), 0.25f, 8.0f);
    // For scale 1.3, log2 is 0.379, doubled and rounded 1, halved 0.5, so the bucket is 1.414.
    float k = pxPerCanvas * bucket;
    int px = std::max(1, static_cast<int>(std::lround(t.fontSize * k)));
    int outlinePx = t.outline > 0 ? std::max(1, static_cast<int>(std::lround(t.outline * k))) : 0;
    // 0 means no wrapping by width: without a rectangle only line breaks in the text start new
    // lines.
    int wrapPx = o.hasRect ? std::max(1, static_cast<int>(std::lround(o.rect.w * k))) : 0;
    TextEntry* e = text(t, px, outlinePx, wrapPx);
    if (!e) return;
    Quad q = quadOf(o, DrawList::drawSize(o));
    // What the bucket did not cover, here 1.3 / 1.414 = 0.92, is applied by stretching the
    // texture.
    sx /= bucket;
    sy /= bucket;
    float fw = static_cast<float>(e->w) * sx, fh = static_cast<float>(e->h) * sy;
    float rw = o.hasRect ? std::fabs(q.hx) : 0;
    // Offset of the text's centre from the object's. With a half width of 200 and text 100 wide,
    // left gives -150, so both left edges meet. Without a rectangle, left-aligned text starts at
    // the object's position.
    float off = t.align == TextAlign::Left ? -rw + fw / 2 : t.align == TextAlign::Right ? rw - fw / 2 : 0;
    Quad at = q;
    // Absolute extents keep the text on its aligned side when the object is mirrored; only the
    // glyphs flip.
    at.hx = std::fabs(q.hx);
    at.hy = std::fabs(q.hy);
    // at() takes a fraction of the half width and applies the rotation, so the offset turns with
    // the object.
    SDL_FPoint c = at.at(at.hx != 0 ? off / at.hx : 0, 0);
    int flip = (q.hx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (q.hy < 0 ? SDL_FLIP_VERTICAL : 0);
    double angle = -q.rot / kDegToRad;
    auto blit = [&](SDL_Texture* tex, float w, float h, SDL_Color col) {
      SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(tex, col.a);
      SDL_FRect dst{c.x - w / 2, c.y - h / 2, w, h};
      SDL_RenderCopyExF(r, tex, nullptr, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
    };
    // Drawn first so that the fill lies on top. Its alpha includes the text's own, so both fade
    // together.
    if (e->outline) blit(e->outline, static_cast<float>(e->ow) * sx, static_cast<float>(e->oh) * sy,
                         sdlColor(t.outlineColor, t.outlineColor.a * alpha));
    blit(e->fill, fw, fh, sdlColor(t.color, alpha));
  }

  // Least recently used first; whatever has not been drawn for a while goes.
  void sweepTexts() {
    // Runs at most twice a second, unless the cache has outgrown its limit.
    if (now - lastSweep < 0.5 && texts.size() <= kMaxTextEntries) return;
    lastSweep = now;
    for (auto it = texts.begin(); it != texts.end();) {
      if (now - it->second.lastUsed > kTextKeepSeconds) {
        freeText(it->second);
        it = texts.erase(it);
      } else {
        ++it;
      }
    }
    while (texts.size() > kMaxTextEntries) {
      auto oldest = std::min_element(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.second.lastUsed < b.second.lastUsed; });
      freeText(oldest->second);
      texts.erase(oldest);
    }
  }

  // ------------------------------------------------------------------ particles

  SDL_Texture* discTexture() {
    if (disc) return disc;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kDiscSize, kDiscSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint8*>(s->pixels);
    const float half = kDiscSize / 2.0f;
    for (int y = 0; y < kDiscSize; ++y)
      for (int x = 0; x < kDiscSize; ++x) {
        // Measured from pixel centres, hence the 0.5, and scaled so that the rim is at 1.
        float d = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
        float k = d >= 1 ? 0 : 1 - d;  // 1 at the centre, 0 at the rim
        // A smooth step with no visible edge at centre or rim: k = 0.25 gives 0.156, 0.5 gives
        // 0.5.
        float a = k * k * (3 - 2 * k);
        Uint8* p = px + y * s->pitch + x * 4;
        // RGBA32 fixes the byte order in memory, so this works on either endianness. White lets
        // each particle's colour come from modulation.
        p[0] = p[1] = p[2] = 255;
        p[3] = byte(a);
      }
    disc = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (disc) {
      SDL_SetTextureBlendMode(disc, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(disc, SDL_ScaleModeLinear);
    }
    return disc;
  }

  void drawParticles(const ParticleSystem& ps, const Object& o) {
    if (ps.particles().empty()) return;
    SDL_Texture* tex = discTexture();
    if (!tex) return;
    float group = effectiveAlpha(o);
    if (group <= 0) return;
    for (const auto& p : ps.particles()) {
      // Fades evenly with age: a life of 2 at age 0.5 leaves 0.75. A particle with no positive
      // life is not drawn.
      float life = p.life > 0 ? clamp01(1 - p.age / p.life) : 0;
      float a = p.color.a * life * group;
      if (a <= 0) continue;
      // Size and position are already in world units, so the object's own scale plays no part
      // here.
      float d = std::fabs(p.size) * pxPerWorld;
      Vec2 c = toPixels(p.pos);
      SDL_SetTextureColorMod(tex, byte(p.color.r), byte(p.color.g), byte(p.color.b));
      SDL_SetTextureAlphaMod(tex, byte(a));
      SDL_FRect dst{c.x - d / 2, c.y - d / 2, d, d};
      SDL_RenderCopyF(r, tex, nullptr, &dst);
    }
  }

  // ------------------------------------------------------------------ frame

  void render() {
    int ow = 0, oh = 0;
    // Nothing to draw into, for example at zero size; the scales below would be meaningless.
    if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
    box = Letterbox::fit(static_cast<float>(ow), static_cast<float>(oh));
    pxPerWorld = Camera::main().pixelsPerUnit() * box.scale;
    pxPerCanvas = pxPerWorld / kCanvasUnitsPerWorldUnit;
    Engine* e = Engine::current();
    // Real time drives only the ageing of cached text; SDL's clock stands in when there is no
    // engine.
    now = e ? e->realTime : static_cast<double>(SDL_GetTicks64()) / 1000.0;

    // The clip is lifted so that the black clear reaches the bars, then set to the picture area so
    // that no item spills into them.
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect vp{static_cast<int>(std::lround(box.x)), static_cast<int>(std::lround(box.y)),
                static_cast<int>(std::lround(box.w)), static_cast<int>(std::lround(box.h))};
    SDL_SetRenderDrawColor(r, kNavy.r, kNavy.g, kNavy.b, kNavy.a);
    SDL_RenderFillRect(r, &vp);
    SDL_RenderSetClipRect(r, &vp);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

    if (e) {
      for (const DrawItem& it : DrawList::collect(*e)) {
        switch (it.kind) {
          case DrawItem::Kind::Image: drawImage(*static_cast<Image*>(it.component), *it.object); break;
          case DrawItem::Kind::Text: drawText(*static_cast<Text*>(it.component), *it.object); break;
          case DrawItem::Kind::Particles: drawParticles(*static_cast<ParticleSystem*>(it.component), *it.object); break;
          case DrawItem::Kind::Control: break;
        }
      }
    }
    SDL_RenderSetClipRect(r, nullptr);
    // After drawing, so that the text used in this frame counts as fresh.
    sweepTexts();
  }
};

Renderer::Renderer(SDL_Renderer* sdl) : impl_(std::make_unique<Impl>()) {
  // A null renderer is allowed: render(), draw() and screenshot() then do nothing, and neither
  // SDL_ttf nor SDL_image is started.
  impl_->r = sdl;
  if (!sdl) return;
  if (TTF_Init() == 0)
    impl_->ttf = true;
  else
    Log::error(std::string("Text: SDL_ttf cannot start: ") + TTF_GetError());
  IMG_Init(IMG_INIT_PNG);
}

Renderer::~Renderer() = default;

void Renderer::render() {
  // Draws without presenting; draw() does both.
  if (impl_->r) impl_->render();
}

void Renderer::draw() {
  if (!impl_->r) return;
  impl_->render();
  SDL_RenderPresent(impl_->r);
}

bool Renderer::screenshot(const std::string& pngPath) {
  SDL_Renderer* r = impl_->r;
  if (!r) return false;
  // Drawn afresh because the back buffer's content is undefined once a frame has been presented.
  impl_->render();
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) {
    Log::error("Screenshot: the renderer has no output");
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  // Each step runs only if the one before it worked, so a failed surface is never read into. The
  // picture covers the whole output, bars included.
  bool ok = s && SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, pngPath.c_str()) == 0;
  if (!ok) Log::error("Screenshot: cannot write " + pngPath + ": " + SDL_GetError());
  if (s) SDL_FreeSurface(s);
  return ok;
}

// As of the last render(); before the first one it is a default Letterbox.
Letterbox Renderer::viewport() const { return impl_->box; }
long Renderer::textTextureBuilds() const { return impl_->textBuilds; }
size_t Renderer::textCacheSize() const { return impl_->texts.size(); }
long Renderer::imageTextureLoads() const { return impl_->imageLoads; }

}  // namespace eng
