#include "engine/render/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "engine/render/Assets.h"
#include "engine/render/DrawList.h"
#include "engine/render/GlyphCache.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RasterCache.h"
#include "engine/render/SvgRaster.h"
#include "engine/render/Text.h"

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr SDL_Color kNavy{14, 18, 44, 255};
constexpr SDL_Color kPlaceholder{255, 0, 255, 255};
constexpr SDL_Color kPlaceholderCross{40, 0, 40, 255};
constexpr size_t kMaxTextEntries = 512;
// Label textures and map entries of freed labels kept for the next labels of about the same size:
// a score that counts up needs a new texture of about the same size at every change.
constexpr size_t kMaxSpareTextTextures = 64;
// Label textures are made a whole number of steps across and down and drawn from their top left, so
// that a spare one serves the next labels of about its size (a score that gains a digit, a word of
// other letters).
constexpr int kTextTextureStep = 4;
// A spare serves a label only if at most this many times the area of the label's own texture: a
// new texture costs less than the memory a larger spare would hold.
constexpr int kMaxSpareTextWaste = 2;
// A ball picture is drawn at a dozen sizes or more in one run (its size follows its number): they
// are kept rather than made again and again.
constexpr size_t kMaxRastersPerPicture = 32;
// All rasters together stay under this; past it the least recently drawn go first.
constexpr size_t kMaxRasterBytes = 10u << 20;
constexpr size_t kSparePictureBytes = 1u << 20;
constexpr int kMaxRasterSide = 4096;
// New rasters held for the disk cache past this are written at once rather than after a frame.
constexpr size_t kMaxPendingStoreBytes = 8u << 20;
// A picture file larger than this is taken as damaged rather than read into memory.
constexpr uintmax_t kMaxPictureBytes = 32u << 20;
constexpr int kDiscSize = 64;
constexpr double kTrimSeconds = 5;
constexpr int kMaxExactDisc = 48;  // particles up to this many pixels across get a disc of their own size

std::atomic<uint64_t> g_rendererSerial{0};

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(clamp01(v) * 255.0f)); }

SDL_Color sdlColor(const Color& c, float alpha) { return {byte(c.r), byte(c.g), byte(c.b), byte(alpha)}; }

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
    float x = u * hx, y = v * hy;
    float c = std::cos(rot), s = std::sin(rot);
    return {centre.x + c * x - s * y, centre.y - (s * x + c * y)};
  }
};

}  // namespace

struct Renderer::Impl {
  // How SDL's software renderer is asked to copy a label texture (see noteCopy).
  enum class CopyWay : uint8_t { OwnSize, Stretched, Triangles };
  struct TextEntry {
    struct Textures {
      SDL_Texture* fill = nullptr;
      SDL_Texture* outline = nullptr;
      bool composed = false;  // made here from the glyph cache (ARGB8888, reusable)
      bool drawn = false;     // copied at least once (the way of its slot)
      double lastUsed = 0;
    };
    // By CopyWay: on SDL's software renderer each texture is copied one way only; elsewhere only
    // the first is used. Each has the same pixels and sizes.
    std::array<Textures, 3> ways;
    int w = 0, h = 0, ow = 0, oh = 0;
    double lastUsed = 0;
  };
  // A square of a raster kept in pieces, placed at (x, y) pixels of the whole; squares with the
  // same pixels share one texture.
  struct Tile {
    SDL_Texture* tex = nullptr;  // one of the raster's pieces
    int x = 0, y = 0, w = 0, h = 0;
  };
  struct Raster {
    SDL_Texture* tex = nullptr;  // null when the raster is kept in pieces
    int w = 0, h = 0;
    // The part of tex that holds it: all of it, or the top-left part of a larger spare (below).
    SDL_Rect part() const { return {0, 0, w, h}; }
    int texW = 0, texH = 0;
    double lastUsed = 0;
    std::vector<SDL_Texture*> pieces;  // owned: the distinct squares that show anything
    std::vector<Tile> tiles;           // where each square lies (clear ones are left out)
    size_t bytes = 0;
    const void* key() const { return tex ? static_cast<const void*>(tex) : pieces.empty() ? nullptr : pieces.front(); }
  };
  // One picture name, resolved once: its file, its contents (SVG text, re-rasterised per size) and
  // its rasters. Never freed while the renderer lives (notes on components point here).
  struct Picture {
    std::string name;
    std::string path;
    bool svg = false;
    bool failed = false;  // cannot be drawn: the placeholder stands in (logged once)
    bool noTiles = false;  // drawn as a radial fill somewhere: its rasters are whole textures
    std::string svgText;
    ParsedSvg svgParsed;  // of svgText, read once for all its sizes when first rasterised here
    uint64_t svgHash = 0;  // of svgText, for the raster cache on disk
    float rasterScale = 1;  // rasters are made at this share of the drawn size (smooth pictures)
    std::vector<Raster> rasters;
    // The latest sizes dropped since the scene began (pixels, a ring). When one is asked for
    // again, the picture's sizes come and go in play (balls of a few sizes falling one after
    // another): from then on they all stay while the scene lasts, rather than being rasterised at
    // each return.
    bool sizesRecur = false;
    struct Size {
      int w = 0, h = 0;
    };
    std::array<Size, 8> dropped{};
    size_t droppedAt = 0;
    bool comesBack(int w, int h) const {
      return std::any_of(dropped.begin(), dropped.end(), [&](const Size& z) { return z.w == w && z.h == h; });
    }
    void noteDropped(const Raster& ras) {
      dropped[droppedAt] = {ras.w, ras.h};
      droppedAt = (droppedAt + 1) % dropped.size();
    }
  };
  // Sizes that come back stay for the scene's life when they are ball-sized: a button's sizes
  // passed through in its pop, or a panel's, would weigh megabytes.
  static constexpr size_t kKeptSizeBytes = 64u << 10;
  static bool keptForScene(const Picture& p, const Raster& ras) { return p.sizesRecur && ras.bytes <= kKeptSizeBytes; }

  SDL_Renderer* r = nullptr;
  uint64_t serial = 0;
  bool ttf = false;
  // SDL's software renderer stretches with linear filtering through temporary surfaces (heap
  // allocations on every stretched copy); with nearest filtering it stretches in place. Its
  // textures filter nearest: pictures and settled labels are copied at their own size anyway, so
  // only a size in motion (a tween) is stretched.
  bool software = false;
  SDL_ScaleMode scaleMode = SDL_ScaleModeLinear;
  Letterbox box;
  float pxPerWorld = 0, pxPerCanvas = 0;
  std::unordered_map<std::string, std::unique_ptr<Picture>> pictures;
  size_t rasterBytes = 0;
  // Whole textures of small rasters that went (a size dropped, a scene left) wait here for the next
  // small raster that fits in them, which is written into their top-left part: a size that comes
  // back (the main ball's, as its value goes up and down) then costs SDL nothing, and read from
  // the disk cache into a kept buffer, the heap nothing either. At most kSparePictureBytes; the
  // oldest go first.
  struct SparePicture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    Uint32 format = 0;
  };
  std::vector<SparePicture> sparePictures;
  size_t spareBytes = 0;
  long sparesTaken = 0;
  std::vector<unsigned char> rasterRows;  // a small raster read from the disk cache
  RasterCache diskCache;
  long diskHits = 0;
  // Rasters made this run and not yet written to the disk cache: written one per quiet frame (one
  // that made no raster, so never the first: a start shows its first frames before paying for the
  // writes), after it is shown; the rest when the renderer goes.
  struct PendingStore {
    uint64_t hash = 0;
    SDL_Surface* surface = nullptr;
  };
  std::vector<PendingStore> pendingStores;
  size_t pendingBytes = 0;
  long loadsAtFrameStart = 0;
  bool presented = false;  // a frame has been shown: the start is over
  // One open font per weight, set to each pixel size and outline as it is asked for. Every open
  // TTF_Font holds its own copy of the face's tables and HarfBuzz's (about 0.18 MB: the two dozen
  // sizes and outlines of a session's labels and pops came to 4.5 MB), while changing a font's
  // size or outline costs microseconds, and the glyphs drawn are kept in the glyph cache anyway.
  struct FontFace {
    TTF_Font* font = nullptr;
    bool tried = false;  // opened, or failed to open (logged once)
    int px = 0, outlinePx = 0;  // what it is set to (px 0: unknown, set it again)
  };
  std::array<FontFace, 2> fontFaces;  // regular, bold
  std::unordered_map<std::string, TextEntry> texts;
  std::vector<std::unordered_map<std::string, TextEntry>::node_type> spareTextNodes;
  std::vector<SDL_Texture*> spareTextTextures;
  CopyWay labelWay = CopyWay::OwnSize;  // of the label being drawn
  GlyphCache glyphs;
  std::vector<uint32_t> glyphPixels;
  std::vector<uint32_t> clearPixels;  // zeros, to clear a reused label texture past its label
  uint64_t textGeneration = 1;  // moves whenever a text entry is freed: notes holding one go stale
  std::string keyScratch;
  std::vector<DrawItem> items;
  std::vector<float> angles;
  std::vector<SDL_Vertex> verts;
  std::vector<int> idx;
  std::vector<DrawCall>* record = nullptr;
  SDL_Texture* disc = nullptr;
  SDL_Texture* white = nullptr;  // 1 x 1, for untextured triangles on the software renderer
  float outW = 0, outH = 0;      // the output's size, in pixels (as of the latest render)
  std::vector<SDL_Vertex> poly, cutScratch, cutVerts;
  std::vector<int> cutIdx;
  std::unordered_map<SDL_Texture*, SDL_Texture*> opaqueTwins;  // see tinted
  // By diameter in pixels, each made at its first particle and kept (about 150 KB for all of them):
  // each burst spreads its sizes at random, so a size freed would soon be made again.
  std::vector<SDL_Texture*> discs;
  double lastTrim = -1e9;
  long textBuilds = 0, imageLoads = 0;
  double now = 0, lastSweep = 0;
  // Set when a scene goes; its rasters are dropped during the next frame (see dropUndrawn).
  enum class SceneStep { None, Unloaded, FirstFrame };
  SceneStep newScene = SceneStep::None;

  ~Impl() {
    while (!pendingStores.empty()) storeOnePending();
    for (auto& [k, p] : pictures)
      for (Raster& ras : p->rasters) destroy(ras);
    for (SparePicture& s : sparePictures) SDL_DestroyTexture(s.tex);
    for (auto& [k, e] : texts) freeText(e);
    for (SDL_Texture* t : spareTextTextures) SDL_DestroyTexture(t);
    for (FontFace& f : fontFaces)
      if (f.font) TTF_CloseFont(f.font);
    if (disc) SDL_DestroyTexture(disc);
    if (white) SDL_DestroyTexture(white);
    for (SDL_Texture* t : discs)
      if (t) SDL_DestroyTexture(t);
    if (ttf) TTF_Quit();
  }

  void destroy(Raster& ras) {
    if (ras.tex && !keepSpare(ras)) destroyPictureTexture(ras.tex);
    for (SDL_Texture* t : ras.pieces) destroyPictureTexture(t);
    ras.tex = nullptr;
    ras.pieces.clear();
    ras.tiles.clear();
  }

  // A small raster's whole texture into the spares (true), unless it has a twin (see tinted).
  bool keepSpare(const Raster& ras) {
    if (!ras.pieces.empty() || ras.texW <= 0 || spareSize(ras.texW, ras.texH) >= Renderer::kSparseRasterBytes) return false;
    if (!opaqueTwins.empty() && opaqueTwins.count(ras.tex)) return false;
    Uint32 format = 0;
    if (SDL_QueryTexture(ras.tex, &format, nullptr, nullptr, nullptr) != 0) return false;
    spareBytes += spareSize(ras.texW, ras.texH);
    sparePictures.push_back({ras.tex, ras.texW, ras.texH, format});
    while (spareBytes > kSparePictureBytes && !sparePictures.empty()) {
      spareBytes -= spareSize(sparePictures.front().w, sparePictures.front().h);
      SDL_DestroyTexture(sparePictures.front().tex);
      sparePictures.erase(sparePictures.begin());
    }
    return true;
  }
  static size_t spareSize(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) * 4; }

  // The smallest spare of that format that holds w x h and wastes at most a quarter of itself,
  // taken from the spares; null when none does.
  SDL_Texture* takeSpare(Uint32 format, int w, int h, int& texW, int& texH) {
    size_t best = sparePictures.size();
    for (size_t i = 0; i < sparePictures.size(); ++i) {
      const SparePicture& s = sparePictures[i];
      if (s.format != format || s.w < w || s.h < h || spareSize(w, h) * 4 < spareSize(s.w, s.h) * 3) continue;
      if (best == sparePictures.size() || spareSize(s.w, s.h) < spareSize(sparePictures[best].w, sparePictures[best].h)) best = i;
    }
    if (best == sparePictures.size()) return nullptr;
    SparePicture s = sparePictures[best];
    sparePictures.erase(sparePictures.begin() + static_cast<long>(best));
    spareBytes -= spareSize(s.w, s.h);
    texW = s.w;
    texH = s.h;
    // As a new texture is: untinted and opaque (see tinted, which reads its alpha).
    SDL_SetTextureColorMod(s.tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(s.tex, 255);
    return s.tex;
  }

  // A picture's texture, and its full-alpha twin if it has one (see tinted).
  void destroyPictureTexture(SDL_Texture* t) {
    if (!opaqueTwins.empty()) {
      auto it = opaqueTwins.find(t);
      if (it != opaqueTwins.end()) {
        SDL_DestroyTexture(it->second);
        opaqueTwins.erase(it);
      }
    }
    SDL_DestroyTexture(t);
  }

  // A picture's texture tinted by col, ready to draw: the texture itself, or its twin (below).
  // SDL's software renderer maps a texture's blit anew (a heap allocation) whenever its alpha
  // modulation turns from full to partial or back. A picture drawn both ways (a pulse that reaches
  // full opacity) gets a twin with the same pixels at the first such turn: from then on the twin
  // takes the full-alpha draws and the picture's own texture the others, and neither turns again.
  SDL_Texture* tinted(SDL_Texture* tex, SDL_Color col) {
    if (software && col.a == 255) {
      SDL_Texture* twin = nullptr;
      if (!opaqueTwins.empty()) {
        auto it = opaqueTwins.find(tex);
        if (it != opaqueTwins.end()) twin = it->second;
      }
      Uint8 was = 255;
      if (!twin && SDL_GetTextureAlphaMod(tex, &was) == 0 && was < 255 && (twin = makeTwin(tex))) opaqueTwins.emplace(tex, twin);
      if (twin) {
        SDL_SetTextureColorMod(twin, col.r, col.g, col.b);
        return twin;
      }
    }
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    return tex;
  }

  // A copy of tex's pixels (alpha included) in a texture of its own, or null.
  SDL_Texture* makeTwin(SDL_Texture* tex) {
    Uint32 format = 0;
    int w = 0, h = 0;
    if (SDL_QueryTexture(tex, &format, nullptr, &w, &h) != 0) return nullptr;
    SDL_Texture* twin = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!twin) return nullptr;
    // Coming back to a texture target (a screenshot at another size) SDL does not restore the
    // viewport and clip it had: they are put back here.
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_Rect viewport{}, clip{};
    SDL_RenderGetViewport(r, &viewport);
    SDL_RenderGetClipRect(r, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(r) == SDL_TRUE;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
    SDL_GetTextureBlendMode(tex, &blend);
    SDL_GetTextureColorMod(tex, &cr, &cg, &cb);
    SDL_GetTextureAlphaMod(tex, &ca);
    bool copied = false;
    if (SDL_SetRenderTarget(r, twin) == 0) {
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
      SDL_SetTextureColorMod(tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(tex, 255);
      copied = SDL_RenderCopy(r, tex, nullptr, nullptr) == 0;
      SDL_SetTextureBlendMode(tex, blend);
      SDL_SetTextureColorMod(tex, cr, cg, cb);
      SDL_SetTextureAlphaMod(tex, ca);
      SDL_SetRenderTarget(r, target);
      SDL_RenderSetViewport(r, &viewport);
      SDL_RenderSetClipRect(r, clipped ? &clip : nullptr);
    }
    if (!copied) {
      SDL_DestroyTexture(twin);
      return nullptr;
    }
    SDL_SetTextureBlendMode(twin, blend);
    SDL_SetTextureScaleMode(twin, scaleMode);
    return twin;
  }

  void freeText(TextEntry& e) {
    for (TextEntry::Textures& x : e.ways) freeTextures(x);
  }
  void freeTextures(TextEntry::Textures& x) {
    for (SDL_Texture* t : {x.fill, x.outline}) {
      if (!t) continue;
      if (x.composed && spareTextTextures.size() < kMaxSpareTextTextures)
        spareTextTextures.push_back(t);
      else
        SDL_DestroyTexture(t);
    }
    x = {};
  }

  // SDL's software renderer maps a texture's copy anew (heap allocations) whenever it turns
  // between own-size copies, stretched copies and triangles, as a label would in a pop that
  // settles back on its size, or in a wobble that passes through upright. So a label has textures
  // for each way it is copied (TextEntry::ways), each only ever copied that way. The way is kept in
  // the texture's user data, so that a spare texture goes to a label to be copied as it was (see
  // composedTexture).
  static inline char copyTags[3];  // by CopyWay
  // The way tex was last copied, or -1 when it has not been yet.
  static int copiedWay(SDL_Texture* tex) {
    void* const tag = SDL_GetTextureUserData(tex);
    for (int i = 0; i < 3; ++i)
      if (tag == &copyTags[i]) return i;
    return -1;
  }
  static void noteCopy(SDL_Texture* tex, CopyWay way) {
    char* const tag = &copyTags[static_cast<int>(way)];
    if (SDL_GetTextureUserData(tex) != tag) SDL_SetTextureUserData(tex, tag);
  }

  static int stepped(int n) { return (n + kTextTextureStep - 1) / kTextTextureStep * kTextTextureStep; }

  // A label texture holding the w x h `pixels` at its top left: the smallest spare that holds them
  // within the waste bound, else a new one of stepped size. Spares whose modulation is as the
  // label's colour wants (see keepModulation: a label never tinted nor faded stays exact), and
  // that were copied the way this label will be (see noteCopy), come first.
  // Texels just past the label are cleared so that a filtered copy of its part blends into clear,
  // as at the edge of a texture of its own.
  SDL_Texture* composedTexture(const std::vector<uint32_t>& pixels, int w, int h, const Color& colour) {
    const long most = static_cast<long>(kMaxSpareTextWaste) * stepped(w) * stepped(h);
    const SDL_Color want = sdlColor(colour, colour.a);
    SDL_Texture* t = nullptr;
    size_t at = 0;
    long area = 0;
    int mismatched = 0;
    for (size_t i = 0; i < spareTextTextures.size(); ++i) {
      int tw = 0, th = 0;
      SDL_QueryTexture(spareTextTextures[i], nullptr, nullptr, &tw, &th);
      const long a = static_cast<long>(tw) * th;
      if (tw < w || th < h || a > most) continue;
      Uint8 mr = 255, mg = 255, mb = 255, ma = 255;
      SDL_GetTextureColorMod(spareTextTextures[i], &mr, &mg, &mb);
      SDL_GetTextureAlphaMod(spareTextTextures[i], &ma);
      const int mis = (((mr & mg & mb) == 255) == ((want.r & want.g & want.b) == 255) && (ma == 255) == (want.a == 255) ? 0 : 2) +
                      (copiedWay(spareTextTextures[i]) == static_cast<int>(labelWay) ? 0 : 1);
      if (!t || mis < mismatched || (mis == mismatched && a < area)) t = spareTextTextures[i], at = i, area = a, mismatched = mis;
    }
    if (t) {
      spareTextTextures[at] = spareTextTextures.back();
      spareTextTextures.pop_back();
    } else {
      t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, stepped(w), stepped(h));
      if (!t) return nullptr;
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(t, scaleMode);
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    const SDL_Rect part{0, 0, w, h};
    bool ok = SDL_UpdateTexture(t, &part, pixels.data(), w * 4) == 0;
    const SDL_Rect right{w, 0, 1, std::min(h + 1, th)}, below{0, h, std::min(w + 1, tw), 1};
    if (w < tw || h < th)
      if (clearPixels.size() < static_cast<size_t>(std::max(tw, th))) clearPixels.assign(static_cast<size_t>(std::max(tw, th)), 0);
    if (ok && (w < tw || h < th)) {
      if (w < tw) ok = SDL_UpdateTexture(t, &right, clearPixels.data(), 4) == 0;
      if (ok && h < th) ok = SDL_UpdateTexture(t, &below, clearPixels.data(), static_cast<int>(clearPixels.size()) * 4) == 0;
    }
    if (!ok) {
      SDL_DestroyTexture(t);
      return nullptr;
    }
    return t;
  }

  // The label's textures from the glyph cache, when it can stand in for SDL_ttf (see GlyphCache.h).
  bool composeText(const Text& t, int px, int outlinePx, int wrapPx, TextEntry& e, TextEntry::Textures& out) {
    if (!GlyphCache::composable(t.text)) return false;
    const GlyphCache::Key fillKey{px, t.bold, 0}, outlineKey{px, t.bold, outlinePx};
    if (!glyphs.has(fillKey, t.text) && !glyphs.add(fillKey, font(px, t.bold, 0), t.text)) return false;
    if (outlinePx > 0 && !glyphs.has(outlineKey, t.text) && !glyphs.add(outlineKey, font(px, t.bold, outlinePx), t.text))
      return false;
    const GlyphCache::Align align = t.align == TextAlign::Left    ? GlyphCache::Align::Left
                                    : t.align == TextAlign::Right ? GlyphCache::Align::Right
                                                                  : GlyphCache::Align::Center;
    if (!glyphs.compose(fillKey, t.text, wrapPx, align, glyphPixels, e.w, e.h)) return false;
    out.composed = true;
    out.fill = composedTexture(glyphPixels, e.w, e.h, t.color);
    if (out.fill && outlinePx > 0) {
      if (glyphs.compose(outlineKey, t.text, wrapPx > 0 ? wrapPx + 2 * outlinePx : 0, align, glyphPixels, e.ow, e.oh))
        out.outline = composedTexture(glyphPixels, e.ow, e.oh, t.outlineColor);
      if (!out.outline) freeTextures(out);
    }
    return out.fill != nullptr;
  }

  // The label's textures for one way of copying them, into `out` (its sizes into e): from the
  // glyph cache where it can stand in for SDL_ttf, else by SDL_ttf.
  bool buildText(const Text& t, int px, int outlinePx, int wrapPx, TextEntry& e, TextEntry::Textures& out) {
    if (!composeText(t, px, outlinePx, wrapPx, e, out)) {
      out = {};
      TTF_Font* f = font(px, t.bold, 0);
      if (!f) return false;
      out.fill = renderText(f, t.text, wrapPx, t.align, e.w, e.h);
      if (!out.fill) return false;
      if (outlinePx > 0)
        if (TTF_Font* of = font(px, t.bold, outlinePx))
          out.outline = renderText(of, t.text, wrapPx > 0 ? wrapPx + 2 * outlinePx : 0, t.align, e.ow, e.oh);
    }
    ++textBuilds;
    out.lastUsed = now;
    return true;
  }

  // The entry's textures for labelWay: those it has, else ones made for another way but never
  // drawn (the way guessed before the label's size was known), else built now.
  TextEntry::Textures* texturesFor(TextEntry& e, const Text& t, int px, int outlinePx, int wrapPx) {
    TextEntry::Textures& want = e.ways[static_cast<size_t>(labelWay)];
    if (!want.fill) {
      for (TextEntry::Textures& other : e.ways)
        if (other.fill && !other.drawn) {
          std::swap(want, other);
          break;
        }
      if (!want.fill && !buildText(t, px, outlinePx, wrapPx, e, want)) return nullptr;
    }
    want.lastUsed = now;
    return &want;
  }

  Vec2 toPixels(Vec2 world) const {
    Vec3 s = Camera::main().worldToScreen({world.x, world.y, 0});
    return box.toPixels({s.x, s.y});
  }

  Quad quadOf(const DrawItem& it, RectSize size) const {
    Vec2 sc = it.worldScale;
    Quad q;
    q.centre = toPixels(it.worldPosition.xy());
    q.hx = size.w * pxPerCanvas * sc.x / 2;
    q.hy = size.h * pxPerCanvas * sc.y / 2;
    q.rot = it.worldRotationZ * kDegToRad;
    return q;
  }

  // ------------------------------------------------------------------ recording (benchmarks)

  void recordCopy(DrawCall::Kind kind, const Picture* pic, SDL_Texture* tex, const SDL_FRect& dst, double angle, int flip,
                  SDL_Color col, const SDL_Rect* part = nullptr) {
    if (!record) return;
    DrawCall c;
    c.kind = kind;
    if (pic) c.picture = pic->name;
    c.texture = tex;
    if (part) c.srcX = part->x, c.srcY = part->y, c.srcW = part->w, c.srcH = part->h;
    c.x = dst.x, c.y = dst.y, c.w = dst.w, c.h = dst.h;
    c.angle = angle;
    c.flip = flip;
    c.r = col.r, c.g = col.g, c.b = col.b, c.a = col.a;
    record->push_back(std::move(c));
  }

  void recordGeometry(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* ix, int ni) {
    if (!record) return;
    DrawCall c;
    c.kind = DrawCall::Kind::Geometry;
    c.texture = tex;
    for (int i = 0; i < nv; ++i)
      c.vertices.insert(c.vertices.end(), {v[i].position.x, v[i].position.y, static_cast<float>(v[i].color.r),
                                           static_cast<float>(v[i].color.g), static_cast<float>(v[i].color.b),
                                           static_cast<float>(v[i].color.a), v[i].tex_coord.x, v[i].tex_coord.y});
    c.indices.assign(ix, ix + ni);
    record->push_back(std::move(c));
  }

  void geometry(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* ix, int ni) {
    recordGeometry(tex, v, nv, ix, ni);
    triangles(tex, v, nv, ix, ni);
  }

  // SDL's software renderer makes a temporary surface (four heap allocations) for every untextured
  // triangle, and for every triangle that reaches past the output's edge; textured triangles inside
  // it are filled in place. So there, untextured triangles sample a white texel (the vertex colour
  // alone shows), and triangles are cut at the output's edge first. With `part`, texture
  // coordinates span that part of the texture rather than all of it.
  void triangles(SDL_Texture* tex, const SDL_Vertex* v, int nv, const int* ix, int ni, const SDL_Rect* part = nullptr) {
    SDL_Texture* texel = software && !tex ? whiteTexel() : nullptr;
    if (!software || (!tex && !texel)) {
      SDL_RenderGeometry(r, tex, v, nv, ix, ni);
      return;
    }
    const bool plain = !tex;
    if (plain) tex = texel;
    cutVerts.clear();
    cutIdx.clear();
    const int n = ix ? ni : nv;
    for (int t = 0; t + 2 < n; t += 3) {
      poly.clear();
      for (int k = 0; k < 3; ++k) {
        SDL_Vertex p = v[ix ? ix[t + k] : t + k];
        if (plain) p.tex_coord = {0.5f, 0.5f};
        poly.push_back(p);
      }
      cutToOutput();
      const int base = static_cast<int>(cutVerts.size());
      cutVerts.insert(cutVerts.end(), poly.begin(), poly.end());
      for (int k = 1; k + 1 < static_cast<int>(poly.size()); ++k) cutIdx.insert(cutIdx.end(), {base, base + k, base + k + 1});
    }
    if (part && !plain) toPart(tex, *part);
    if (!cutIdx.empty())
      SDL_RenderGeometry(r, tex, cutVerts.data(), static_cast<int>(cutVerts.size()), cutIdx.data(), static_cast<int>(cutIdx.size()));
  }

  // The software renderer takes a vertex to texel (int)(u * width) of its texture. Coordinates over
  // a texture of part's size are moved onto the same texels of part within tex, so that the copy
  // reads exactly what a texture of its own would give.
  void toPart(SDL_Texture* tex, const SDL_Rect& part) {
    int tw = 0, th = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0 || (tw == part.w && th == part.h && part.x == 0 && part.y == 0)) return;
    auto onto = [](float u, int from, int offset, int size) {
      const int n = static_cast<int>(u * static_cast<float>(from)) + offset;
      float moved = static_cast<float>(n) / static_cast<float>(size);
      while (static_cast<int>(moved * static_cast<float>(size)) < n) moved = std::nextafter(moved, 2.0f);
      return moved;
    };
    for (SDL_Vertex& p : cutVerts) {
      p.tex_coord.x = onto(p.tex_coord.x, part.w, part.x, tw);
      p.tex_coord.y = onto(p.tex_coord.y, part.h, part.y, th);
    }
  }

  // Clips the convex polygon in `poly` to the output rectangle (Sutherland-Hodgman), carrying the
  // colour and texture coordinates along; empty when nothing of it is inside.
  void cutToOutput() {
    const float lim[4] = {0, 0, outW, outH};
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
      // 0: x >= 0, 1: y >= 0, 2: x <= outW, 3: y <= outH
      auto dist = [&](const SDL_Vertex& p) {
        const float c = edge % 2 == 0 ? p.position.x : p.position.y;
        return edge < 2 ? c - lim[edge] : lim[edge] - c;
      };
      bool allIn = true;
      for (const SDL_Vertex& p : poly) allIn = allIn && dist(p) >= 0;
      if (allIn) continue;
      cutScratch.clear();
      for (size_t i = 0; i < poly.size(); ++i) {
        const SDL_Vertex& a = poly[i];
        const SDL_Vertex& b = poly[(i + 1) % poly.size()];
        const float da = dist(a), db = dist(b);
        if (da >= 0) cutScratch.push_back(a);
        if ((da >= 0) != (db >= 0)) {
          const float k = da / (da - db);
          auto mix = [k](float x, float y) { return x + (y - x) * k; };
          auto mixByte = [&](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(mix(x, y))); };
          SDL_Vertex m;
          m.position = {mix(a.position.x, b.position.x), mix(a.position.y, b.position.y)};
          m.color = {mixByte(a.color.r, b.color.r), mixByte(a.color.g, b.color.g), mixByte(a.color.b, b.color.b), mixByte(a.color.a, b.color.a)};
          m.tex_coord = {mix(a.tex_coord.x, b.tex_coord.x), mix(a.tex_coord.y, b.tex_coord.y)};
          cutScratch.push_back(m);
        }
      }
      poly.swap(cutScratch);
    }
    if (poly.size() < 3) poly.clear();
  }

  SDL_Texture* whiteTexel() {
    if (white) return white;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    white = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (white) SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
    return white;
  }

  // ------------------------------------------------------------------ pictures

  // The picture a component names, through the note it carries: looked up by name only when the
  // name has changed since (or another renderer wrote the note).
  Picture* pictureOf(const Image& img) {
    RenderNote& n = img.renderNote;
    if (n.renderer == serial && n.stamp == img.sprite.stamp()) return static_cast<Picture*>(n.entry);
    Picture* p = img.sprite.empty() ? nullptr : resolve(img.sprite);
    n.renderer = serial;
    n.stamp = img.sprite.stamp();
    n.entry = p;
    n.lastW = n.lastH = n.steadyFrames = 0;
    return p;
  }

  Picture* resolve(const std::string& name) {
    auto it = pictures.find(name);
    if (it != pictures.end()) return it->second.get();
    auto p = std::make_unique<Picture>();
    p->name = name;
    p->path = Assets::image(name);
    p->svg = endsWith(p->path, ".svg");
    std::error_code ec;
    // Only a regular file is handed to the decoders: a directory or a device in its place is refused
    // here rather than read.
    if (!std::filesystem::is_regular_file(p->path, ec)) {
      fail(*p, "not a readable file");
    } else if (std::filesystem::file_size(p->path, ec) > kMaxPictureBytes || ec) {
      fail(*p, ec ? ec.message() : "larger than any picture of the game");
    } else if (p->svg) {
      std::ifstream in(p->path, std::ios::binary);
      p->svgText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) fail(*p, "cannot be read");
      else {
        p->rasterScale = svgRasterScale(p->svgText);
        if (diskCache.enabled()) p->svgHash = RasterCache::contentHash(p->svgText);
      }
    }
    return pictures.emplace(name, std::move(p)).first->second.get();
  }

  void fail(Picture& p, const std::string& why) {
    if (p.failed) return;
    p.failed = true;
    p.svgText.clear();
    p.svgParsed = ParsedSvg();
    Log::warning("Image: cannot load '" + p.name + "' from " + p.path + ": " + why + "; drawing a placeholder");
  }

  Raster* makeRaster(Picture& p, int w, int h) {
    if (newScene == SceneStep::Unloaded) {
      dropUndrawn();
      newScene = SceneStep::FirstFrame;
    }
#ifdef __GLIBC__
    // A large raster is built in a surface of its full size (and, kept in pieces, beside them): the
    // pages the heap holds free go back first, so that the peak is what is alive, not what was.
    if (p.svg && static_cast<size_t>(w) * static_cast<size_t>(h) * 4 >= Renderer::kLargeRasterBytes) malloc_trim(0);
#endif
    // What this size displaces goes first, so that a texture it frees can take the new raster.
    if (p.svg && p.comesBack(w, h)) p.sizesRecur = true;
    dropStaleSizes(p);
    if (p.rasters.size() >= kMaxRastersPerPicture) {
      auto oldest = std::min_element(p.rasters.begin(), p.rasters.end(), [](auto& a, auto& b) { return a.lastUsed < b.lastUsed; });
      rasterBytes -= bytesOf(*oldest);
      destroy(*oldest);
      p.rasters.erase(oldest);
    }
    SDL_Texture* tex = nullptr;
    Raster made;
    int tw = 0, th = 0;
    if (p.svg && spareSize(w, h) < Renderer::kSparseRasterBytes) {
      tex = smallRaster(p, w, h, made);
      tw = w;
      th = h;
    } else if (p.svg) {
      tex = largeRaster(p, w, h, made, tw, th);
    } else if (SDL_RWops* rw = SDL_RWFromFile(p.path.c_str(), "rb")) {
      tex = IMG_LoadTexture_RW(r, rw, 1);
      if (tex) SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    }
    if (!tex && made.pieces.empty()) {
      fail(p, IMG_GetError());
      return nullptr;
    }
    made.w = tw;
    made.h = th;
    if (made.texW == 0) made.texW = tw, made.texH = th;
    made.lastUsed = now;
    if (tex) {
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(tex, scaleMode);
      made.tex = tex;
      made.bytes = static_cast<size_t>(tw) * static_cast<size_t>(th) * 4;
    }
    ++imageLoads;
    p.rasters.push_back(std::move(made));
    rasterBytes += bytesOf(p.rasters.back());
    const void* keep = p.rasters.back().key();
    if (rasterBytes > kMaxRasterBytes) evictRasters(keep);
    // Evicting never takes `keep`, but may move it within its picture's list.
    for (Raster& ras : p.rasters)
      if (ras.key() == keep) return &ras;
    return nullptr;
  }

  // A large raster: its texture, or null with out's pieces filled (see inPieces); tw x th its size.
  SDL_Texture* largeRaster(Picture& p, int w, int h, Raster& out, int& tw, int& th) {
    bool fresh = false;  // a new raster, for the disk cache
    SDL_Surface* s = diskCache.load(p.svgHash, w, h);
    if (s) {
      ++diskHits;
    } else {
      // Read at the first raster not found on disk, then kept for the picture's other sizes.
      if (p.svgParsed.empty()) p.svgParsed = ParsedSvg(p.svgText);
      if ((s = rasteriseSvg(p.svgText, p.svgParsed, w, h)) && diskCache.enabled()) fresh = true;
    }
    if (!s) return nullptr;
    SDL_Texture* tex = nullptr;
    if (!p.noTiles) inPieces(*s, out);
    if (out.pieces.empty()) tex = SDL_CreateTextureFromSurface(r, s);
    tw = s->w;
    th = s->h;
    const size_t surfaceBytes = static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h);
    if (fresh && presented && surfaceBytes >= Renderer::kLargeRasterBytes) {
      // Held back, a large raster's surface would stay resident beside its own textures until
      // a quiet frame: a screen that brings a few panels would briefly hold each of them twice.
      // Once the start is on screen it is written at once (about 1 ms for a full-screen
      // raster, in a frame that has just spent far longer making it).
      diskCache.store(p.svgHash, *s);
      SDL_FreeSurface(s);
    } else if (fresh) {
      pendingStores.push_back({p.svgHash, s});
      pendingBytes += surfaceBytes;
      // Never more than a few screens' worth held back (a run that renders without showing).
      while (pendingBytes > kMaxPendingStoreBytes) storeOnePending();
    } else {
      SDL_FreeSurface(s);
    }
    return tex;
  }

  // A small raster's texture (never kept in pieces): read from the disk cache into a kept buffer,
  // or rasterised, and written into a spare texture when one fits (sets out's texture size).
  SDL_Texture* smallRaster(Picture& p, int w, int h, Raster& out) {
    Uint32 format = 0;
    const void* pixels = nullptr;
    int pitch = 0;
    SDL_Surface* s = nullptr;
    if (diskCache.loadPixels(p.svgHash, w, h, rasterRows, format)) {
      ++diskHits;
      pixels = rasterRows.data();
      pitch = w * 4;
    } else {
      if (p.svgParsed.empty()) p.svgParsed = ParsedSvg(p.svgText);
      if (!(s = rasteriseSvg(p.svgText, p.svgParsed, w, h))) return nullptr;
      pixels = s->pixels;
      pitch = s->pitch;
      format = s->format->format;
    }
    SDL_Texture* tex = takeSpare(format, w, h, out.texW, out.texH);
    if (tex) ++sparesTaken;
    if (!tex && (tex = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_STATIC, w, h))) out.texW = w, out.texH = h;
    const SDL_Rect part{0, 0, w, h};
    if (tex && SDL_UpdateTexture(tex, &part, pixels, pitch) != 0) {
      SDL_DestroyTexture(tex);
      tex = nullptr;
    }
    if (s && tex && diskCache.enabled()) {
      pendingStores.push_back({p.svgHash, s});
      pendingBytes += static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h);
      while (pendingBytes > kMaxPendingStoreBytes) storeOnePending();
    } else if (s) {
      SDL_FreeSurface(s);
    }
    return tex;
  }

  // The oldest raster not yet on disk written there (about 1 ms for a full-screen raster).
  void storeOnePending() {
    if (pendingStores.empty()) return;
    PendingStore next = pendingStores.front();
    pendingStores.erase(pendingStores.begin());
    pendingBytes -= static_cast<size_t>(next.surface->pitch) * static_cast<size_t>(next.surface->h);
    diskCache.store(next.hash, *next.surface);
    SDL_FreeSurface(next.surface);
  }

  // A large raster that is mostly clear or repeats itself (a frame round the screen, a panel's
  // flat face) kept as its distinct kTileSide squares that show anything: clear squares are neither
  // kept nor blended every frame, and equal ones share a texture. Fills `out`'s pieces, tiles and
  // bytes; leaves it empty when the raster is small, when more than half of its squares would be
  // kept (it is kept whole), or when a piece cannot be made.
  void inPieces(SDL_Surface& s, Raster& out) {
    const size_t whole = static_cast<size_t>(s.w) * static_cast<size_t>(s.h) * 4;
    if (whole < Renderer::kSparseRasterBytes || !s.format || s.format->BytesPerPixel != 4 || s.format->Amask == 0) return;
    if (SDL_MUSTLOCK(&s) && SDL_LockSurface(&s) != 0) return;
    const Uint32 amask = s.format->Amask;
    const int side = Renderer::kTileSide;
    const int across = (s.w + side - 1) / side, down = (s.h + side - 1) / side;
    auto rowOf = [&](int x, int y) {
      return static_cast<const Uint8*>(s.pixels) + static_cast<size_t>(y) * static_cast<size_t>(s.pitch) + static_cast<size_t>(x) * 4;
    };
    auto same = [&](const SDL_Rect& a, const SDL_Rect& b) {
      if (a.w != b.w || a.h != b.h) return false;
      for (int y = 0; y < a.h; ++y)
        if (std::memcmp(rowOf(a.x, a.y + y), rowOf(b.x, b.y + y), static_cast<size_t>(a.w) * 4) != 0) return false;
      return true;
    };
    struct Square {
      SDL_Rect at;
      uint64_t hash;
      size_t piece;  // index of the first square with these pixels
    };
    std::vector<Square> shown;
    size_t distinct = 0;
    const size_t squares = static_cast<size_t>(across) * static_cast<size_t>(down);
    // Past half distinct it is kept whole whatever the rest holds (an opaque sky): the scan stops.
    for (int ty = 0; ty < down && distinct * 2 <= squares; ++ty)
      for (int tx = 0; tx < across && distinct * 2 <= squares; ++tx) {
        const SDL_Rect t{tx * side, ty * side, std::min(side, s.w - tx * side), std::min(side, s.h - ty * side)};
        bool any = false;
        uint64_t hash = 1469598103934665603ull;  // FNV-1a over the square's pixels
        for (int y = t.y; y < t.y + t.h; ++y) {
          const auto* row = reinterpret_cast<const Uint32*>(rowOf(t.x, y));
          for (int x = 0; x < t.w; ++x) {
            any = any || (row[x] & amask) != 0;
            hash = (hash ^ row[x]) * 1099511628211ull;
          }
        }
        if (!any) continue;
        size_t piece = shown.size();
        for (const Square& q : shown)
          if (q.hash == hash && q.piece == static_cast<size_t>(&q - shown.data()) && same(q.at, t)) {
            piece = q.piece;
            break;
          }
        if (piece == shown.size()) ++distinct;
        shown.push_back({t, hash, piece});
      }
    // Worth it only where at most half of the squares are kept.
    if (distinct * 2 <= squares) {
      std::vector<SDL_Texture*> texOf(shown.size(), nullptr);
      for (size_t i = 0; i < shown.size(); ++i) {
        const Square& q = shown[i];
        if (q.piece != i) {
          texOf[i] = texOf[q.piece];
        } else {
          SDL_Texture* tex = SDL_CreateTexture(r, s.format->format, SDL_TEXTUREACCESS_STATIC, q.at.w, q.at.h);
          if (!tex || SDL_UpdateTexture(tex, nullptr, rowOf(q.at.x, q.at.y), s.pitch) != 0) {
            if (tex) SDL_DestroyTexture(tex);
            destroy(out);
            break;
          }
          SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
          SDL_SetTextureScaleMode(tex, scaleMode);
          out.pieces.push_back(tex);
          out.bytes += static_cast<size_t>(q.at.w) * static_cast<size_t>(q.at.h) * 4;
          texOf[i] = tex;
        }
        out.tiles.push_back({texOf[i], q.at.x, q.at.y, q.at.w, q.at.h});
      }
      if (out.pieces.empty()) out.bytes = 0;
    }
    if (SDL_MUSTLOCK(&s)) SDL_UnlockSurface(&s);
  }

  // A picture given a new size has usually left the old one for good (a ball that grew, a button
  // that settled after its pop): its sizes not drawn lately go now rather than after
  // kRasterKeepSeconds. Sizes still drawn (other balls of the same picture) stay.
  void dropStaleSizes(Picture& p) {
    p.rasters.erase(std::remove_if(p.rasters.begin(), p.rasters.end(),
                                   [&](Raster& ras) {
                                     if (now - ras.lastUsed <= Renderer::kStaleSizeSeconds || keptForScene(p, ras)) return false;
                                     p.noteDropped(ras);
                                     rasterBytes -= bytesOf(ras);
                                     destroy(ras);
                                     return true;
                                   }),
                    p.rasters.end());
  }

  // Rasters not drawn since the frame began: called on the first frame of a new scene, before its
  // first new raster and again at its end, so that the screen left does not stay resident beside
  // the one shown (pictures both scenes draw were drawn by then and stay).
  void dropUndrawn() {
    bool freed = false;
    for (auto& [name, p] : pictures) {
      p->dropped = {};
      p->sizesRecur = false;
      p->rasters.erase(std::remove_if(p->rasters.begin(), p->rasters.end(),
                                      [&](Raster& ras) {
                                        if (ras.lastUsed >= now) return false;
                                        rasterBytes -= bytesOf(ras);
                                        destroy(ras);
                                        freed = true;
                                        return true;
                                      }),
                       p->rasters.end());
    }
#ifdef __GLIBC__
    if (freed) malloc_trim(0);
#endif
  }

  static size_t bytesOf(const Raster& r) { return r.bytes; }

  // The least recently drawn rasters go until all of them fit the budget again (never `keep`).
  void evictRasters(const void* keep) {
    while (rasterBytes > kMaxRasterBytes) {
      Picture* owner = nullptr;
      size_t at = 0;
      for (auto& [name, p] : pictures)
        for (size_t i = 0; i < p->rasters.size(); ++i) {
          const Raster& ras = p->rasters[i];
          if (ras.key() == keep) continue;
          if (!owner || ras.lastUsed < owner->rasters[at].lastUsed) owner = p.get(), at = i;
        }
      if (!owner) return;
      rasterBytes -= bytesOf(owner->rasters[at]);
      destroy(owner->rasters[at]);
      owner->rasters.erase(owner->rasters.begin() + static_cast<long>(at));
    }
  }

  // The raster to draw a picture from at w x h pixels (see Renderer.h for the rule).
  Raster* rasterFor(Picture& p, int w, int h, RenderNote& note) {
    if (p.failed) return nullptr;
    if (!p.svg) {
      Raster* ras = p.rasters.empty() ? makeRaster(p, 0, 0) : &p.rasters.front();
      if (ras) ras->lastUsed = now;
      return ras;
    }
    if (p.rasterScale < 1) {
      w = static_cast<int>(std::ceil(static_cast<float>(w) * p.rasterScale));
      h = static_cast<int>(std::ceil(static_cast<float>(h) * p.rasterScale));
    }
    w = std::clamp(w, 1, kMaxRasterSide);
    h = std::clamp(h, 1, kMaxRasterSide);
    if (note.lastW == w && note.lastH == h) {
      ++note.steadyFrames;
    } else {
      note.lastW = w;
      note.lastH = h;
      note.steadyFrames = 1;
    }
    Raster* best = nullptr;
    float bestCost = 0;
    for (Raster& ras : p.rasters) {
      if (p.noTiles && !ras.tex) continue;
      if (ras.w == w && ras.h == h) {
        ras.lastUsed = now;
        return &ras;
      }
      // Shrinking looks better than stretching: a raster above the size is preferred.
      const float q = static_cast<float>(ras.w) / static_cast<float>(w);
      const float cost = q >= 1 ? q : 4.0f / q;
      if (!best || cost < bestCost) best = &ras, bestCost = cost;
    }
    if (best) {
      const float q = static_cast<float>(best->w) / static_cast<float>(w);
      if (q * kMaxUpscale >= 1 && q <= kMaxDownscale && note.steadyFrames < kSettleFrames) {
        best->lastUsed = now;
        return best;
      }
    }
    return makeRaster(p, w, h);
  }

  void drawPlaceholder(const Quad& q, float alpha) {
    SDL_FPoint p[4] = {q.at(-1, 1), q.at(1, 1), q.at(1, -1), q.at(-1, -1)};
    SDL_Color fill = kPlaceholder, line = kPlaceholderCross;
    fill.a = byte(alpha);
    line.a = byte(alpha);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {p[i], fill, {0, 0}};
    const int quad[6] = {0, 1, 2, 0, 2, 3};
    geometry(nullptr, v, 4, quad, 6);
    SDL_SetRenderDrawColor(r, line.r, line.g, line.b, line.a);
    SDL_RenderDrawLineF(r, p[0].x, p[0].y, p[2].x, p[2].y);
    SDL_RenderDrawLineF(r, p[1].x, p[1].y, p[3].x, p[3].y);
    if (record) {
      DrawCall c;
      c.kind = DrawCall::Kind::Placeholder;
      record->push_back(c);
    }
  }

  void drawImage(const Image& img, const DrawItem& it) {
    float alpha = img.color.a * it.alpha;
    if (alpha <= 0) return;
    Quad q = quadOf(it, DrawList::drawSize(*it.object));
    if (q.hx == 0 || q.hy == 0) return;
    SDL_Color col = sdlColor(img.color, alpha);
    float fill = img.radialFill ? clamp01(img.fillAmount) : 1.0f;
    if (fill <= 0) return;
    Picture* pic = pictureOf(img);
    if (!pic) {
      // A plain tinted panel.
      SDL_FPoint p[4] = {q.at(-1, 1), q.at(1, 1), q.at(1, -1), q.at(-1, -1)};
      SDL_Vertex v[4];
      for (int i = 0; i < 4; ++i) v[i] = {p[i], col, {0, 0}};
      const int quad[6] = {0, 1, 2, 0, 2, 3};
      geometry(nullptr, v, 4, quad, 6);
      return;
    }
    float w = std::fabs(q.hx) * 2, h = std::fabs(q.hy) * 2;
    const int wantW = std::max(1, static_cast<int>(std::lround(w)));
    const int wantH = std::max(1, static_cast<int>(std::lround(h)));
    if (fill < 1) pic->noTiles = true;
    Raster* ras = rasterFor(*pic, wantW, wantH, img.renderNote);
    if (!ras) {
      drawPlaceholder(q, alpha);
      return;
    }
    if (!ras->tex) {
      drawTiles(*pic, *ras, q, col, wantW, wantH);
      return;
    }
    SDL_Texture* tex = ras->tex;
    const SDL_Rect part = ras->part();
    if (fill < 1) {
      drawRadial(tex, q, col, fill, static_cast<float>(ras->w) / static_cast<float>(ras->texW),
                 static_cast<float>(ras->h) / static_cast<float>(ras->texH));
      return;
    }
    SDL_Texture* drawn = tinted(tex, col);
    int flip = (q.hx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (q.hy < 0 ? SDL_FLIP_VERTICAL : 0);
    double angle = -q.rot / kDegToRad;
    if (angle == 0 && flip == 0 && ras->w == wantW && ras->h == wantH) {
      // At its raster's size, upright: on whole pixels, so the copy needs no scaling.
      SDL_FRect dst{std::round(q.centre.x - static_cast<float>(wantW) / 2), std::round(q.centre.y - static_cast<float>(wantH) / 2),
                    static_cast<float>(wantW), static_cast<float>(wantH)};
      recordCopy(DrawCall::Kind::Picture, pic, tex, dst, 0, 0, col);
      SDL_RenderCopyF(r, drawn, &part, &dst);
      return;
    }
    SDL_FRect dst{q.centre.x - w / 2, q.centre.y - h / 2, w, h};
    recordCopy(DrawCall::Kind::Picture, pic, tex, dst, angle, flip, col);
    if (pic->rasterScale < 1 && angle == 0 && flip == 0 && (!software || insideOutput(dst))) {
      // A smooth picture kept small: always stretched, so the software renderer's stretching
      // copy (in place, nearest) serves it; its pixels are blocks too small to see in it.
      SDL_RenderCopyF(r, drawn, &part, &dst);
      return;
    }
    if (software && angle == 0 && flip == 0 && insideOutput(dst) &&
        (static_cast<float>(ras->w) >= kFarLarger * w || static_cast<float>(ras->h) >= kFarLarger * h)) {
      // A raster made for a larger output (a screenshot drawn bigger than the window, a window
      // just made smaller), until one of the drawn size is made: SDL's software triangles read
      // past such a texture as they shrink it (a crash at 1080 x 1920 into 540 x 960); its
      // stretching copy does not, and needs no temporary surface inside the output.
      SDL_RenderCopyF(r, drawn, &part, &dst);
      return;
    }
    copyTurned(drawn, dst, angle, flip, col, &part);
  }
  // How much larger than its drawn size a raster must be to be shrunk by the stretching copy; the
  // nearest raster of a size still changing (a pop, a pulse) is far closer than this.
  static constexpr float kFarLarger = 1.5f;

  // A raster kept as tiles: each piece where it lies in the whole, copied unscaled when the whole
  // is upright at its own size (the same pixels as one copy of the whole), else as its own quad.
  void drawTiles(const Picture& pic, const Raster& ras, const Quad& q, SDL_Color col, int wantW, int wantH) {
    const bool upright = q.rot == 0 && q.hx > 0 && q.hy > 0 && ras.w == wantW && ras.h == wantH;
    const float x0 = std::round(q.centre.x - static_cast<float>(wantW) / 2), y0 = std::round(q.centre.y - static_cast<float>(wantH) / 2);
    if (record) {
      const float w = std::fabs(q.hx) * 2, h = std::fabs(q.hy) * 2;
      const SDL_FRect whole = upright ? SDL_FRect{x0, y0, static_cast<float>(wantW), static_cast<float>(wantH)}
                                      : SDL_FRect{q.centre.x - w / 2, q.centre.y - h / 2, w, h};
      const int flip = (q.hx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (q.hy < 0 ? SDL_FLIP_VERTICAL : 0);
      recordCopy(DrawCall::Kind::Picture, &pic, nullptr, whole, upright ? 0 : -q.rot / kDegToRad, upright ? 0 : flip, col);
    }
    const float fw = static_cast<float>(ras.w), fh = static_cast<float>(ras.h);
    for (const Tile& t : ras.tiles) {
      SDL_Texture* tex = tinted(t.tex, col);
      if (upright) {
        const SDL_FRect dst{x0 + static_cast<float>(t.x), y0 + static_cast<float>(t.y), static_cast<float>(t.w), static_cast<float>(t.h)};
        SDL_RenderCopyF(r, tex, nullptr, &dst);
        continue;
      }
      // The tile's corners in the quad's (u, v), v up; signed half extents mirror it as the whole.
      const float u0 = -1 + 2 * static_cast<float>(t.x) / fw, u1 = -1 + 2 * static_cast<float>(t.x + t.w) / fw;
      const float v0 = 1 - 2 * static_cast<float>(t.y) / fh, v1 = 1 - 2 * static_cast<float>(t.y + t.h) / fh;
      SDL_Vertex v[4] = {{q.at(u0, v0), col, {0, 0}}, {q.at(u1, v0), col, {1, 0}}, {q.at(u1, v1), col, {1, 1}}, {q.at(u0, v1), col, {0, 1}}};
      const int quad[6] = {0, 1, 2, 0, 2, 3};
      triangles(tex, v, 4, quad, 6);
    }
  }

  bool insideOutput(const SDL_FRect& d) const { return d.x >= 0 && d.y >= 0 && d.x + d.w <= outW && d.y + d.h <= outH; }

  // A copy into dst turned by `angle` degrees (clockwise on screen) about its centre and mirrored
  // by `flip`, tinted by col (already set on the texture). SDL's software renderer makes two
  // temporary surfaces for every such copy (a mirrored copy, then a rotated one), and one for a
  // stretched copy past the output's edge, so there the texture is drawn as a quad of two
  // triangles instead (cut at the edge, filled in place). `part`: of the texture (null: all of it).
  void copyTurned(SDL_Texture* tex, const SDL_FRect& dst, double angle, int flip, SDL_Color col, const SDL_Rect* part = nullptr) {
    if (!software) {
      SDL_RenderCopyExF(r, tex, part, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
      return;
    }
    const float a = static_cast<float>(angle) * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    const float cx = dst.x + dst.w / 2, cy = dst.y + dst.h / 2, hw = dst.w / 2, hh = dst.h / 2;
    const float u0 = (flip & SDL_FLIP_HORIZONTAL) ? 1.0f : 0.0f, v0 = (flip & SDL_FLIP_VERTICAL) ? 1.0f : 0.0f;
    // Corners clockwise from the top left, in y-down screen space.
    const float px[4] = {-hw, hw, hw, -hw}, py[4] = {-hh, -hh, hh, hh};
    const float tu[4] = {u0, 1 - u0, 1 - u0, u0}, tv[4] = {v0, v0, 1 - v0, 1 - v0};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {{cx + c * px[i] - s * py[i], cy + s * px[i] + c * py[i]}, col, {tu[i], tv[i]}};
    const int quad[6] = {0, 1, 2, 0, 2, 3};
    triangles(tex, v, 4, quad, 6, part);
  }

  // The filled share of the picture, clockwise from the top, as a fan of triangles whose outer
  // points lie on the rectangle's edge (the corners included, so the cut is exact).
  // (us, vs): the share of the texture's width and height the picture takes (from its top left).
  void drawRadial(SDL_Texture* tex, const Quad& q, SDL_Color col, float fill, float us, float vs) {
    const float end = fill * 2 * kPi;
    angles.clear();
    const int steps = std::max(2, static_cast<int>(std::ceil(fill * 96)));
    for (int i = 0; i <= steps; ++i) angles.push_back(end * static_cast<float>(i) / static_cast<float>(steps));
    for (float corner : {0.25f * kPi, 0.75f * kPi, 1.25f * kPi, 1.75f * kPi})
      if (corner < end) angles.push_back(corner);
    std::sort(angles.begin(), angles.end());
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    verts.clear();
    verts.push_back({q.at(0, 0), col, {0.5f * us, 0.5f * vs}});
    for (float a : angles) {
      float s = std::sin(a), c = std::cos(a);
      float t = 1.0f / std::max(std::fabs(s), std::fabs(c));
      float u = s * t, w = c * t;
      verts.push_back({q.at(u, w), col, {(u + 1) / 2 * us, (1 - w) / 2 * vs}});
    }
    idx.clear();
    for (int i = 1; i + 1 < static_cast<int>(verts.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
    geometry(tex, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
  }

  // ------------------------------------------------------------------ text

  // The font of that weight set to px and outlinePx, or null. Set anew at each call: use it before
  // asking for another size.
  TTF_Font* font(int px, bool bold, int outlinePx) {
    FontFace& f = fontFaces[bold ? 1 : 0];
    if (!f.tried) {
      f.tried = true;
      const std::string path = Assets::fontPath(bold);
      f.font = TTF_OpenFont(path.c_str(), px);
      if (!f.font) {
        Log::error("Text: cannot open the font " + path + ": " + TTF_GetError());
        return nullptr;
      }
      f.px = px;
    }
    if (!f.font) return nullptr;
    if (f.px != px) {
      if (TTF_SetFontSize(f.font, px) != 0) {
        f.px = 0;
        return nullptr;
      }
      f.px = px;
    }
    if (f.outlinePx != outlinePx) {
      TTF_SetFontOutline(f.font, outlinePx);
      f.outlinePx = outlinePx;
    }
    return f.font;
  }

  SDL_Texture* renderText(TTF_Font* f, const std::string& s, int wrapPx, TextAlign align, int& w, int& h) {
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
      SDL_SetTextureScaleMode(t, scaleMode);
    }
    return t;
  }

  // The label's entry: through its note while neither the text, the size nor the style has
  // changed; else by key (built into a kept buffer, so a hit allocates nothing). A new entry gets
  // its textures for labelWay.
  TextEntry* text(const Text& t, int px, int outlinePx, int wrapPx) {
    RenderNote& n = t.renderNote;
    const int key[5] = {px, outlinePx, wrapPx, static_cast<int>(t.align), t.bold ? 1 : 0};
    if (n.renderer == serial && n.generation == textGeneration && n.stamp == t.text.stamp() && std::equal(key, key + 5, n.key)) {
      auto* e = static_cast<TextEntry*>(n.entry);
      e->lastUsed = now;
      return e;
    }
    n.renderer = 0;
    keyScratch.assign(t.text);
    keyScratch += '\x1f';
    for (int k : key) {
      char buf[16];
      int len = std::snprintf(buf, sizeof buf, "%d/", k);
      keyScratch.append(buf, static_cast<size_t>(std::max(0, len)));
    }
    TextEntry* entry = nullptr;
    auto it = texts.find(keyScratch);
    if (it != texts.end()) {
      entry = &it->second;
    } else {
      if (texts.bucket_count() < kMaxTextEntries) {
        texts.reserve(kMaxTextEntries);
        spareTextNodes.reserve(kMaxSpareTextTextures);
        spareTextTextures.reserve(kMaxSpareTextTextures);
      }
      TextEntry e;
      if (!buildText(t, px, outlinePx, wrapPx, e, e.ways[static_cast<size_t>(labelWay)])) return nullptr;
      if (spareTextNodes.empty()) {
        // Room for a longer key: the node comes back as a spare for other labels' keys.
        std::string roomy;
        roomy.reserve(std::max<size_t>(64, keyScratch.size()));
        roomy.assign(keyScratch);
        entry = &texts.emplace(std::move(roomy), e).first->second;
      } else {
        auto node = std::move(spareTextNodes.back());
        spareTextNodes.pop_back();
        node.key().assign(keyScratch);
        node.mapped() = e;
        entry = &texts.insert(std::move(node)).position->second;
      }
    }
    entry->lastUsed = now;
    n.renderer = serial;
    n.generation = textGeneration;
    n.stamp = t.text.stamp();
    std::copy(key, key + 5, n.key);
    n.entry = entry;
    return entry;
  }

  // A word whose scale moves (a pop) passes through faces the next word to pop will pass through
  // too: the faces it leaves and reaches get their letters in the frames to come.
  void notePop(const Text& t, int wasPx, int wasOutlinePx, int px, int outlinePx) {
    if (std::none_of(t.text.begin(), t.text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) return;
    for (const GlyphCache::Key& face : {GlyphCache::Key{wasPx, t.bold, 0}, GlyphCache::Key{wasPx, t.bold, wasOutlinePx},
                                        GlyphCache::Key{px, t.bold, 0}, GlyphCache::Key{px, t.bold, outlinePx}})
      glyphs.wantLetters(face);
  }

  // What a label's drawn scale is raised by so that its letters reach their floor height (the
  // object's own scale and rectangle stay).
  float textFloor(const Text& t, float scale) const {
    if (t.minHeightShare <= 0 || t.fontSize <= 0) return 1;
    const float drawnPx = t.fontSize * pxPerCanvas * scale;
    const float floorPx = t.minHeightShare * box.h;
    return drawnPx < floorPx ? floorPx / drawnPx : 1;
  }

  // The scale a label is built at: its own rounded to half octaves, so a label on a scaled object
  // stays crisp while a pop tween passing through scales reuses a handful of textures instead of
  // rebuilding the text every frame (the remainder stretches the texture); its very scale once
  // that has held for kTextSettleFrames frames, so that it is copied without stretching.
  // `moving`: the scale is not the previous frame's.
  static float textBucket(RenderNote& note, float scale, bool& moving) {
    const int scaleKey = static_cast<int>(std::lround(scale * 1024));
    moving = note.lastW != 0 && note.lastW != scaleKey;
    if (note.lastW == scaleKey && note.lastH == 0) {
      ++note.steadyFrames;
    } else {
      note.lastW = scaleKey;
      note.lastH = 0;
      note.steadyFrames = 1;
    }
    if (note.steadyFrames >= kTextSettleFrames) return std::clamp(scale, 0.25f, 8.0f);
    return std::clamp(std::pow(2.0f, std::round(std::log2(scale) * 2) / 2), 0.25f, 8.0f);
  }

  // One of a label's textures into dst; a reused one may be larger than the label: its top-left
  // partW x partH is drawn. `copied`: by SDL's copy, else as triangles (see copyTurned).
  void blitLabel(SDL_Texture* tex, int partW, int partH, const SDL_FRect& dst, double angle, int flip, SDL_Color col, bool copied) {
    const SDL_Rect part{0, 0, partW, partH};
    if (software) noteCopy(tex, labelWay);
    keepModulation(tex, col);
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    recordCopy(DrawCall::Kind::Texture, nullptr, tex, dst, angle, flip, col, &part);
    if (copied)
      SDL_RenderCopyF(r, tex, &part, &dst);
    else
      copyTurned(tex, dst, angle, flip, col, &part);
  }

  void drawText(const Text& t, const DrawItem& it) {
    if (!ttf || t.text.empty()) return;
    float alpha = t.color.a * it.alpha;
    if (alpha <= 0) return;
    const Object& o = *it.object;
    Vec2 sc = it.worldScale;
    float sx = std::fabs(sc.x), sy = std::fabs(sc.y);
    if (sx == 0 || sy == 0) return;
    const float floorK = textFloor(t, std::max(sx, sy));
    sx *= floorK;
    sy *= floorK;
    RenderNote& note = t.renderNote;
    bool moving = false;
    const float bucket = textBucket(note, std::max(sx, sy), moving);
    float k = pxPerCanvas * bucket;
    int px = std::max(1, static_cast<int>(std::lround(t.fontSize * k)));
    int outlinePx = t.outline > 0 ? std::max(1, static_cast<int>(std::lround(t.outline * k))) : 0;
    int wrapPx = o.hasRect ? std::max(1, static_cast<int>(std::lround(o.rect.w * k))) : 0;
    const int wasPx = note.renderer == serial ? note.key[0] : 0, wasOutlinePx = note.key[1];
    Quad q = quadOf(it, DrawList::drawSize(o));
    const int flip = (q.hx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (q.hy < 0 ? SDL_FLIP_VERTICAL : 0);
    const double angle = -q.rot / kDegToRad;
    // Stretched unless drawn at its bucket in both directions. Only the software renderer needs
    // the ways apart (see noteCopy); which way a stretched copy takes is known once the label's
    // size is, below.
    const bool upright = angle == 0 && flip == 0;
    bool stretched = bucket != sx || bucket != sy;
    labelWay = !software ? CopyWay::OwnSize : !upright ? CopyWay::Triangles : stretched ? CopyWay::Stretched : CopyWay::OwnSize;
    TextEntry* e = text(t, px, outlinePx, wrapPx);
    if (moving && wasPx != px) notePop(t, wasPx, wasOutlinePx, px, outlinePx);
    if (!e) return;
    sx /= bucket;
    sy /= bucket;
    if (software && upright && stretched && std::fabs(static_cast<float>(e->w) * (sx - 1)) < 1 && std::fabs(static_cast<float>(e->h) * (sy - 1)) < 1) {
      // Stretched by less than a pixel (a pop's last frames): SDL would copy it unstretched in some
      // frames and not in others as the size rounds. It is drawn at its own size instead.
      sx = sy = 1;
      stretched = false;
      labelWay = CopyWay::OwnSize;
    }
    float fw = static_cast<float>(e->w) * sx, fh = static_cast<float>(e->h) * sy;
    float rw = o.hasRect ? std::fabs(q.hx) : 0;
    float off = t.align == TextAlign::Left ? -rw + fw / 2 : t.align == TextAlign::Right ? rw - fw / 2 : 0;
    Quad at = q;
    at.hx = std::fabs(q.hx);
    at.hy = std::fabs(q.hy);
    SDL_FPoint c = at.at(at.hx != 0 ? off / at.hx : 0, 0);
    auto dstOf = [&](float w, float h) {
      SDL_FRect dst{c.x - w / 2, c.y - h / 2, w, h};
      // Upright at its own size: on whole pixels, so the copy needs no scaling.
      if (upright && !stretched) dst.x = std::round(dst.x), dst.y = std::round(dst.y);
      return dst;
    };
    const float ow = static_cast<float>(e->ow) * sx, oh = static_cast<float>(e->oh) * sy;
    // A stretched copy past the output's edge goes as triangles (see copyTurned).
    if (software && upright && stretched && (!insideOutput(dstOf(fw, fh)) || (outlinePx > 0 && !insideOutput(dstOf(ow, oh)))))
      labelWay = CopyWay::Triangles;
    TextEntry::Textures* tx = texturesFor(*e, t, px, outlinePx, wrapPx);
    if (!tx) return;
    tx->drawn = true;
    const bool copied = upright && labelWay != CopyWay::Triangles;
    if (floorK > 1) drawBadge(c, t.text.size(), fh, sdlColor(t.outlineColor, t.outlineColor.a * alpha));
    if (tx->outline) blitLabel(tx->outline, e->ow, e->oh, dstOf(ow, oh), angle, flip, sdlColor(t.outlineColor, t.outlineColor.a * alpha), copied);
    blitLabel(tx->fill, e->w, e->h, dstOf(fw, fh), angle, flip, sdlColor(t.color, alpha), copied);
  }

  // SDL's software renderer maps a texture's copy anew (heap allocations) whenever its
  // colour modulation turns between white and tinted, or its alpha modulation between full and
  // partial. A label texture once drawn tinted or faded stays so: a draw in white or at full alpha
  // then goes one step below (blue 254, alpha 254), which cannot be seen. Labels never tinted nor
  // faded keep the unmodulated copy. (A texture from the spare pool carries its modulation over.)
  void keepModulation(SDL_Texture* tex, SDL_Color& col) const {
    if (!software) return;
    Uint8 wasR = 255, wasG = 255, wasB = 255, wasA = 255;
    SDL_GetTextureColorMod(tex, &wasR, &wasG, &wasB);
    SDL_GetTextureAlphaMod(tex, &wasA);
    if ((wasR & wasG & wasB) != 255 && (col.r & col.g & col.b) == 255) col.b = 254;
    if (wasA != 255 && col.a == 255) col.a = 254;
  }

  // A rounded dark plate behind a label of `chars` characters, `h` pixels high, centred at c, so
  // that a number drawn larger than the ball's own badge still reads on any ball. Sized from the
  // characters: a wrapped label's texture is as wide as its rectangle, not as its glyphs.
  void drawBadge(SDL_FPoint c, size_t chars, float h, SDL_Color col) {
    constexpr int kCornerSteps = 5;
    const float hw = h * (0.31f * static_cast<float>(chars) + 0.2f), hh = h * 0.42f;
    const float rad = std::min(hw, hh) * 0.6f;
    verts.clear();
    idx.clear();
    verts.push_back({c, col, {0, 0}});
    const float cx[4] = {hw - rad, -(hw - rad), -(hw - rad), hw - rad};
    const float cy[4] = {-(hh - rad), -(hh - rad), hh - rad, hh - rad};
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i <= kCornerSteps; ++i) {
        const float a = (static_cast<float>(k) + static_cast<float>(i) / kCornerSteps) * kPi / 2;
        verts.push_back({{c.x + cx[k] + rad * std::cos(a), c.y + cy[k] - rad * std::sin(a)}, col, {0, 0}});
      }
    const int n = static_cast<int>(verts.size()) - 1;
    for (int i = 0; i < n; ++i) idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
    geometry(nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
  }

  // Removes a text entry, keeping its map node for the next label (freeing and making one again is
  // two heap allocations per changed label).
  std::unordered_map<std::string, TextEntry>::iterator dropText(std::unordered_map<std::string, TextEntry>::iterator it) {
    auto next = std::next(it);
    auto node = texts.extract(it);
    if (spareTextNodes.size() < kMaxSpareTextTextures) spareTextNodes.push_back(std::move(node));
    return next;
  }

  // Least recently used first; whatever has not been drawn for a while goes.
  void sweep() {
    if (now - lastSweep < 0.5 && texts.size() <= kMaxTextEntries) return;
    lastSweep = now;
    bool freed = false;
    for (auto it = texts.begin(); it != texts.end();) {
      if (now - it->second.lastUsed > kTextKeepSeconds) {
        freeText(it->second);
        it = dropText(it);
        freed = true;
      } else {
        // A way the label is no longer copied (its pop is over) goes as a whole label would.
        for (TextEntry::Textures& x : it->second.ways)
          if (x.fill && now - x.lastUsed > kTextKeepSeconds) freeTextures(x);
        ++it;
      }
    }
    while (texts.size() > kMaxTextEntries) {
      auto oldest = std::min_element(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.second.lastUsed < b.second.lastUsed; });
      freeText(oldest->second);
      dropText(oldest);
      freed = true;
    }
    if (freed) ++textGeneration;
    bool released = freed;
    for (auto& [name, p] : pictures)
      p->rasters.erase(std::remove_if(p->rasters.begin(), p->rasters.end(),
                                      [&](Raster& ras) {
                                        const double keep = bytesOf(ras) >= kLargeRasterBytes ? kLargeRasterKeepSeconds : kRasterKeepSeconds;
                                        if (now - ras.lastUsed <= keep || keptForScene(*p, ras)) return false;
                                        p->noteDropped(ras);
                                        rasterBytes -= bytesOf(ras);
                                        destroy(ras);
                                        released = true;
                                        return true;
                                      }),
                       p->rasters.end());
#ifdef __GLIBC__
    // Textures are large and come and go with the screens: hand the pages they leave back to the
    // system now and then, so that the resident size follows what is drawn, not what once was.
    if (released && now - lastTrim >= kTrimSeconds) {
      lastTrim = now;
      malloc_trim(0);
    }
#endif
  }

  // ------------------------------------------------------------------ particles

  // A soft white disc `size` pixels across.
  SDL_Texture* makeDisc(int size) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint8*>(s->pixels);
    const float half = static_cast<float>(size) / 2.0f;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        float d = std::hypot(static_cast<float>(x) + 0.5f - half, static_cast<float>(y) + 0.5f - half) / half;
        float k = d >= 1 ? 0 : 1 - d;  // 1 at the centre, 0 at the rim
        float a = k * k * (3 - 2 * k);
        Uint8* p = px + y * s->pitch + x * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = byte(a);
      }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (t) {
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(t, scaleMode);
    }
    return t;
  }

  SDL_Texture* discTexture() {
    if (!disc) disc = makeDisc(kDiscSize);
    return disc;
  }

  // The disc at a whole number of pixels (null past kMaxExactDisc, or when it cannot be made): a
  // copy at its own size needs no scaling (a scaled copy costs the software renderer two temporary
  // surfaces).
  SDL_Texture* discOfSize(int d) {
    if (d < 1 || d > kMaxExactDisc) return nullptr;
    if (discs.empty()) discs.resize(static_cast<size_t>(kMaxExactDisc) + 1, nullptr);
    SDL_Texture*& t = discs[static_cast<size_t>(d)];
    if (!t) t = makeDisc(d);
    return t;
  }

  void drawParticles(const ParticleSystem& ps, const DrawItem& it) {
    if (ps.particles().empty()) return;
    SDL_Texture* tex = discTexture();
    if (!tex) return;
    float group = it.alpha;
    if (group <= 0) return;
    for (const auto& p : ps.particles()) {
      float life = p.life > 0 ? clamp01(1 - p.age / p.life) : 0;
      float a = p.color.a * life * group;
      if (a <= 0) continue;
      float d = std::fabs(p.size) * pxPerWorld;
      Vec2 c = toPixels(p.pos);
      // Modulation stays on for every particle: SDL re-maps (and allocates for) a texture whose
      // modulation switches on or off, and discs are shared by every emitter. One step below full
      // is invisible.
      SDL_Color col{byte(p.color.r), byte(p.color.g), std::min<Uint8>(byte(p.color.b), 254), std::min<Uint8>(byte(a), 254)};
      const int whole = static_cast<int>(std::lround(d));
      SDL_Texture* t = discOfSize(whole);
      if (t) d = static_cast<float>(whole);
      else t = tex;
      SDL_SetTextureColorMod(t, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(t, col.a);
      SDL_FRect dst{std::round(c.x - d / 2), std::round(c.y - d / 2), d, d};
      recordCopy(DrawCall::Kind::Texture, nullptr, t, dst, 0, 0, col);
      if (t == tex && software && !insideOutput(dst))
        copyTurned(t, dst, 0, 0, col);  // stretched past the edge
      else
        SDL_RenderCopyF(r, t, nullptr, &dst);
    }
  }

  // ------------------------------------------------------------------ frame

  void render() {
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
    box = Letterbox::fit(static_cast<float>(ow), static_cast<float>(oh));
    outW = static_cast<float>(ow);
    outH = static_cast<float>(oh);
    pxPerWorld = Camera::main().pixelsPerUnit() * box.scale;
    pxPerCanvas = pxPerWorld / kCanvasUnitsPerWorldUnit;
    Engine* e = Engine::current();
    now = e ? e->realTime : static_cast<double>(SDL_GetTicks64()) / 1000.0;
    // Faces noted for the characters likely to follow get a few of them a frame (see GlyphCache.h).
    GlyphCache::Key face;
    std::string_view chars;
    if (ttf && glyphs.pending(face, chars) && !glyphs.add(face, font(face.px, face.bold, face.outlinePx), chars)) glyphs.forget(face);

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
      DrawList::collect(*e, false, items);
      for (const DrawItem& it : items) {
        switch (it.kind) {
          case DrawItem::Kind::Image: drawImage(*static_cast<Image*>(it.component), it); break;
          case DrawItem::Kind::Text: drawText(*static_cast<Text*>(it.component), it); break;
          case DrawItem::Kind::Particles: drawParticles(*static_cast<ParticleSystem*>(it.component), it); break;
          case DrawItem::Kind::Control: break;
        }
      }
    }
    if (overlay) overlay(r, box);
    SDL_RenderSetClipRect(r, nullptr);
    if (newScene != SceneStep::None) {
      dropUndrawn();
      newScene = SceneStep::None;
    }
    sweep();
  }
  std::function<void(SDL_Renderer*, const Letterbox&)> overlay;
};

Renderer::Renderer(SDL_Renderer* sdl, const std::string& rasterCacheDir) : impl_(std::make_unique<Impl>()) {
  impl_->r = sdl;
  impl_->diskCache = RasterCache(rasterCacheDir);
  impl_->serial = ++g_rendererSerial;
  if (!sdl) return;
#ifdef __GLIBC__
  // A picture's raster is up to a few megabytes: mapped on its own above this size, given back
  // whole when freed (glibc would otherwise raise the threshold past it and keep such blocks in the
  // heap, where they fragment it as screens come and go).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
    impl_->software = true;
    impl_->scaleMode = SDL_ScaleModeNearest;
  }
  if (TTF_Init() == 0)
    impl_->ttf = true;
  else
    Log::error(std::string("Text: SDL_ttf cannot start: ") + TTF_GetError());
  IMG_Init(IMG_INIT_PNG);
}

Renderer::~Renderer() = default;

void Renderer::setOverlay(std::function<void(SDL_Renderer*, const Letterbox&)> overlay) { impl_->overlay = std::move(overlay); }

void Renderer::sceneUnloaded() { impl_->newScene = Impl::SceneStep::Unloaded; }

void Renderer::render() {
  if (impl_->r) impl_->render();
}

void Renderer::draw() {
  if (!impl_->r) return;
  impl_->loadsAtFrameStart = impl_->imageLoads;
  impl_->render();
  SDL_RenderPresent(impl_->r);
  impl_->presented = true;
  if (impl_->imageLoads == impl_->loadsAtFrameStart) impl_->storeOnePending();
}

bool Renderer::screenshot(const std::string& pngPath) { return screenshot(pngPath, 0, 0); }

bool Renderer::screenshot(const std::string& pngPath, int w, int h) {
  SDL_Renderer* r = impl_->r;
  if (!r) return false;
  SDL_Texture* target = nullptr;
  if (w > 0 && h > 0) {
    target = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!target || SDL_SetRenderTarget(r, target) != 0) {
      Log::error(std::string("Screenshot: cannot draw at ") + std::to_string(w) + " x " + std::to_string(h) + ": " + SDL_GetError());
      if (target) SDL_DestroyTexture(target);
      return false;
    }
  }
  impl_->render();
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) {
    Log::error("Screenshot: the renderer has no output");
    w = h = 0;
  }
  SDL_Surface* s = w > 0 ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24) : nullptr;
  bool ok = s && SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0 &&
            IMG_SavePNG(s, pngPath.c_str()) == 0;
  if (!ok && w > 0) Log::error("Screenshot: cannot write " + pngPath + ": " + SDL_GetError());
  if (s) SDL_FreeSurface(s);
  if (target) {
    SDL_SetRenderTarget(r, nullptr);
    SDL_DestroyTexture(target);
    // The next frame is drawn at the window's size again.
    impl_->render();
  }
  return ok;
}

Letterbox Renderer::viewport() const { return impl_->box; }
long Renderer::textTextureBuilds() const { return impl_->textBuilds; }
size_t Renderer::textCacheSize() const { return impl_->texts.size(); }
long Renderer::imageTextureLoads() const { return impl_->imageLoads; }
long Renderer::rasterCacheHits() const { return impl_->diskHits; }

long Renderer::pictureTexturesReused() const { return impl_->sparesTaken; }

size_t Renderer::rasterBytes() const { return impl_->rasterBytes; }

size_t Renderer::rasterCount() const {
  size_t n = 0;
  for (auto& [name, p] : impl_->pictures) n += p->rasters.size();
  return n;
}

std::vector<std::pair<int, int>> Renderer::rastersOf(const std::string& picture) const {
  std::vector<std::pair<int, int>> out;
  auto it = impl_->pictures.find(picture);
  if (it != impl_->pictures.end())
    for (auto& ras : it->second->rasters) out.emplace_back(ras.w, ras.h);
  return out;
}

void Renderer::recordDrawCalls(std::vector<DrawCall>* sink) { impl_->record = sink; }

}  // namespace eng
