// One frame of SDL's software renderer drawing the busy play screen (540 x 960), against the floor:
// a bare SDL program drawing the same frame into the same software renderer (the game is frozen
// while both run, so both draw the very same list, recorded from one frame of the game).
//
// The floor is what a hand-written SDL program showing that screen would hold and do, with none
// of the game's bookkeeping (no lookups, settling, caches or budgets per frame: a flat list of SDL
// calls made ready beforehand). Every picture is rasterised once at the size it is drawn and
// copied unscaled on whole pixels, but for the same two shapes the game uses: a smooth shade whose
// root says data-raster-scale (the danger vignette) is rasterised at that share of its size and
// stretched to its rect, and a picture the game keeps in 64-pixel squares (the striped danger
// edge, a shade's flat face: recorded without a texture) is cut into its squares that show
// anything, equal squares sharing a texture, each square one unscaled copy. Labels and particles
// are copied from the game's own textures at whole pixels, shapes are the recorded triangles
// drawn as they are (SDL clips them), rotated or mirrored pictures are SDL_RenderCopyEx.
//
// Before timing, one frame of each is read back and compared: px_max_diff and px_mean_diff are the
// largest and mean difference of a channel (0..255), px_differing_pct the share of pixels that
// differ at all. They differ where a picture's size is still moving (the pulsing warning sign: the
// game stretches its nearest raster, the floor has one of the drawn size) and by a step or two in
// plain-colour shapes (the game fills them from a white texel). GOBBLE_BENCH_FRAMES=DIR also
// writes both frames there (render-game.png, render-floor.png); GOBBLE_BENCH_DUMP=1 lists the
// recorded calls.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "PlayRig.h"
#include "Results.h"
#include "engine/render/Assets.h"
#include "engine/render/SvgRaster.h"

namespace {

using bench::PlayRig;
using bench::RigOptions;

RigOptions drawingRig() {
  RigOptions o;
  o.renderer = true;
  return o;
}

void BM_RenderFrame(benchmark::State& state) {
  PlayRig rig(drawingRig());
  if (!rig.playing() || !rig.renderer()) {
    state.SkipWithError("no busy screen to draw");
    return;
  }
  for (auto _ : state) rig.renderer()->render();
  state.counters["rasters"] = static_cast<double>(rig.renderer()->rasterCount());
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// The floor: the recorded frame as ready-made SDL calls on textures of its own.
class BareReplay {
 public:
  static constexpr int kSquare = 64;

  BareReplay(SDL_Renderer* r, const std::vector<eng::Renderer::DrawCall>& calls) : r_(r) {
    for (const auto& c : calls) {
      if (c.kind == eng::Renderer::DrawCall::Kind::Geometry) {
        Op op;
        op.geometry = true;
        op.texture = c.texture;
        for (size_t i = 0; i + 7 < c.vertices.size(); i += 8)
          op.vertices.push_back({{c.vertices[i], c.vertices[i + 1]},
                                 {static_cast<Uint8>(c.vertices[i + 2]), static_cast<Uint8>(c.vertices[i + 3]),
                                  static_cast<Uint8>(c.vertices[i + 4]), static_cast<Uint8>(c.vertices[i + 5])},
                                 {c.vertices[i + 6], c.vertices[i + 7]}});
        op.indices = c.indices;
        ops_.push_back(std::move(op));
        continue;
      }
      if (c.kind == eng::Renderer::DrawCall::Kind::Placeholder) continue;
      Op op;
      op.r = c.r, op.g = c.g, op.b = c.b, op.a = c.a;
      op.angle = c.angle;
      op.flip = c.flip;
      op.dst = {c.x, c.y, c.w, c.h};
      if (c.kind == eng::Renderer::DrawCall::Kind::Texture) {
        op.texture = c.texture;
        if (c.srcW > 0) op.src = {c.srcX, c.srcY, c.srcW, c.srcH};
        // Copied at its own size: on whole pixels, so the copy needs no scaling.
        if (op.angle == 0 && op.flip == 0 && op.dst.w == std::round(op.dst.w) && op.dst.h == std::round(op.dst.h))
          op.dst.x = std::round(op.dst.x), op.dst.y = std::round(op.dst.y);
        ops_.push_back(std::move(op));
        continue;
      }
      addPicture(c, op);
    }
  }
  ~BareReplay() {
    for (SDL_Texture* t : owned_) SDL_DestroyTexture(t);
  }
  BareReplay(const BareReplay&) = delete;
  BareReplay& operator=(const BareReplay&) = delete;

  void frame() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(r_, &ow, &oh);
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
    SDL_RenderClear(r_);
    SDL_Rect vp{0, 0, ow, oh};
    SDL_SetRenderDrawColor(r_, 14, 18, 44, 255);
    SDL_RenderFillRect(r_, &vp);
    SDL_RenderSetClipRect(r_, &vp);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    for (const Op& op : ops_) {
      if (op.geometry) {
        SDL_RenderGeometry(r_, op.texture, op.vertices.data(), static_cast<int>(op.vertices.size()), op.indices.data(),
                           static_cast<int>(op.indices.size()));
        continue;
      }
      SDL_SetTextureColorMod(op.texture, op.r, op.g, op.b);
      SDL_SetTextureAlphaMod(op.texture, op.a);
      const SDL_Rect* src = op.src.w > 0 ? &op.src : nullptr;
      if (op.angle == 0 && op.flip == 0)
        SDL_RenderCopyF(r_, op.texture, src, &op.dst);
      else
        SDL_RenderCopyExF(r_, op.texture, src, &op.dst, op.angle, nullptr, static_cast<SDL_RendererFlip>(op.flip));
    }
    SDL_RenderSetClipRect(r_, nullptr);
  }
  size_t copies() const { return ops_.size(); }
  int squares() const { return squares_; }
  int smallStretched() const { return smallStretched_; }

 private:
  struct Op {
    bool geometry = false;
    SDL_Texture* texture = nullptr;
    SDL_FRect dst{};
    SDL_Rect src{};  // w 0: all of the texture
    double angle = 0;
    int flip = 0;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
  };
  struct Square {
    SDL_Texture* texture;
    int x, y;
  };
  // A picture's textures at one size: whole, or its visible squares placed in the whole.
  struct Shape {
    SDL_Texture* whole = nullptr;
    std::vector<Square> squares;
  };

  // A picture drawn at its own size from a texture of exactly that size; a smooth shade (its root
  // says data-raster-scale) from one that share of it, stretched; a picture the game keeps in
  // squares (recorded without a texture) drawn upright as its visible squares.
  void addPicture(const eng::Renderer::DrawCall& c, Op op) {
    const std::string svg = svgOf(c.picture);
    const int w = std::max(1, static_cast<int>(std::lround(c.w))), h = std::max(1, static_cast<int>(std::lround(c.h)));
    const float scale = eng::svgRasterScale(svg);
    const bool upright = c.angle == 0 && c.flip == 0;
    if (scale < 1) {
      const int sw = static_cast<int>(std::ceil(static_cast<float>(w) * scale));
      const int sh = static_cast<int>(std::ceil(static_cast<float>(h) * scale));
      op.texture = shape(c.picture, svg, sw, sh, false).whole;
      if (!op.texture) return;
      ++smallStretched_;
      ops_.push_back(std::move(op));
      return;
    }
    op.dst = {std::round(c.x), std::round(c.y), static_cast<float>(w), static_cast<float>(h)};
    if (!c.texture && upright) {
      for (const Square& q : shape(c.picture, svg, w, h, true).squares) {
        Op piece = op;
        int qw = 0, qh = 0;
        SDL_QueryTexture(q.texture, nullptr, nullptr, &qw, &qh);
        piece.texture = q.texture;
        piece.dst = {op.dst.x + static_cast<float>(q.x), op.dst.y + static_cast<float>(q.y), static_cast<float>(qw), static_cast<float>(qh)};
        ops_.push_back(std::move(piece));
        ++squares_;
      }
      return;
    }
    op.texture = shape(c.picture, svg, w, h, false).whole;
    if (op.texture) ops_.push_back(std::move(op));
  }

  std::string svgOf(const std::string& name) {
    std::ifstream in(eng::Assets::image(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  const Shape& shape(const std::string& name, const std::string& svg, int w, int h, bool squares) {
    auto key = std::make_tuple(name, w, h, squares);
    if (auto it = shapes_.find(key); it != shapes_.end()) return it->second;
    Shape& made = shapes_[key];
    SDL_Surface* s = eng::rasteriseSvg(svg, w, h);
    if (!s) return made;
    if (squares) {
      cut(*s, made);
    } else if ((made.whole = SDL_CreateTextureFromSurface(r_, s))) {
      SDL_SetTextureBlendMode(made.whole, SDL_BLENDMODE_BLEND);
      owned_.push_back(made.whole);
    }
    SDL_FreeSurface(s);
    return made;
  }

  // The surface's kSquare squares that are not wholly clear, one texture per distinct square.
  void cut(SDL_Surface& s, Shape& out) {
    SDL_LockSurface(&s);
    const Uint32 amask = s.format->Amask;
    auto at = [&](int x, int y) {
      return static_cast<Uint8*>(s.pixels) + static_cast<size_t>(y) * static_cast<size_t>(s.pitch) + static_cast<size_t>(x) * 4;
    };
    struct Kept {
      SDL_Rect at;
      SDL_Texture* texture;
    };
    std::vector<Kept> kept;
    for (int y0 = 0; y0 < s.h; y0 += kSquare)
      for (int x0 = 0; x0 < s.w; x0 += kSquare) {
        const SDL_Rect q{x0, y0, std::min(kSquare, s.w - x0), std::min(kSquare, s.h - y0)};
        bool shows = false;
        for (int y = q.y; y < q.y + q.h && !shows; ++y)
          for (int x = 0; x < q.w && !shows; ++x) shows = (reinterpret_cast<const Uint32*>(at(q.x, y))[x] & amask) != 0;
        if (!shows) continue;
        SDL_Texture* tex = nullptr;
        for (const Kept& k : kept) {
          if (k.at.w != q.w || k.at.h != q.h) continue;
          bool same = true;
          for (int y = 0; y < q.h && same; ++y)
            same = std::memcmp(at(k.at.x, k.at.y + y), at(q.x, q.y + y), static_cast<size_t>(q.w) * 4) == 0;
          if (same) {
            tex = k.texture;
            break;
          }
        }
        if (!tex) {
          SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(at(q.x, q.y), q.w, q.h, 32, s.pitch, s.format->format);
          tex = part ? SDL_CreateTextureFromSurface(r_, part) : nullptr;
          if (part) SDL_FreeSurface(part);
          if (!tex) continue;
          SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
          owned_.push_back(tex);
          kept.push_back({q, tex});
        }
        out.squares.push_back({tex, q.x, q.y});
      }
    SDL_UnlockSurface(&s);
  }

  SDL_Renderer* r_;
  std::vector<Op> ops_;
  std::map<std::tuple<std::string, int, int, bool>, Shape> shapes_;
  std::vector<SDL_Texture*> owned_;
  int squares_ = 0, smallStretched_ = 0;
};

// The output's pixels as RGBA bytes.
std::vector<Uint8> readPixels(SDL_Renderer* r) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  std::vector<Uint8> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) != 0) px.clear();
  return px;
}

void savePng(SDL_Renderer* r, const std::vector<Uint8>& px, const std::string& path) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Uint8*>(px.data()), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  if (IMG_SavePNG(s, path.c_str()) != 0) std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), IMG_GetError());
  SDL_FreeSurface(s);
}

void BM_BareSdlFrame(benchmark::State& state) {
  PlayRig rig(drawingRig());
  if (!rig.playing() || !rig.renderer()) {
    state.SkipWithError("no busy screen to draw");
    return;
  }
  std::vector<eng::Renderer::DrawCall> calls;
  rig.renderer()->recordDrawCalls(&calls);
  rig.renderer()->render();
  rig.renderer()->recordDrawCalls(nullptr);
  const std::vector<Uint8> game = readPixels(rig.sdlRenderer());
  int turned = 0;
  for (const auto& c : calls)
    if (c.kind != eng::Renderer::DrawCall::Kind::Geometry && (c.angle != 0 || c.flip != 0)) ++turned;
  if (std::getenv("GOBBLE_BENCH_DUMP"))
    for (const auto& c : calls) {
      int tw = 0, th = 0;
      if (c.texture) SDL_QueryTexture(c.texture, nullptr, nullptr, &tw, &th);
      std::fprintf(stderr, "%d %s %.2fx%.2f at %.2f,%.2f from %dx%d a=%d angle=%.1f\n", static_cast<int>(c.kind), c.picture.c_str(), c.w, c.h,
                   c.x, c.y, tw, th, c.a, c.angle);
    }
  BareReplay replay(rig.sdlRenderer(), calls);
  // The same frame from both, compared channel by channel (0..255).
  replay.frame();
  const std::vector<Uint8> bare = readPixels(rig.sdlRenderer());
  if (game.empty() || game.size() != bare.size()) {
    state.SkipWithError("cannot read the frames back");
    return;
  }
  if (const char* dir = std::getenv("GOBBLE_BENCH_FRAMES")) {
    savePng(rig.sdlRenderer(), game, std::string(dir) + "/render-game.png");
    savePng(rig.sdlRenderer(), bare, std::string(dir) + "/render-floor.png");
  }
  int maxDiff = 0;
  double sum = 0;
  size_t differing = 0;
  for (size_t i = 0; i < game.size(); i += 4) {
    int worst = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = std::abs(static_cast<int>(game[i + k]) - static_cast<int>(bare[i + k]));
      worst = std::max(worst, d);
      sum += d;
    }
    maxDiff = std::max(maxDiff, worst);
    if (worst > 0) ++differing;
  }
  for (auto _ : state) replay.frame();
  state.counters["turned"] = turned;
  state.counters["squares"] = replay.squares();
  state.counters["small_stretched"] = replay.smallStretched();
  state.counters["copies"] = static_cast<double>(replay.copies());
  state.counters["px_max_diff"] = maxDiff;
  state.counters["px_mean_diff"] = sum / static_cast<double>(game.size());
  state.counters["px_differing_pct"] = 100.0 * static_cast<double>(differing) / static_cast<double>(game.size() / 4);
}
BENCHMARK(BM_BareSdlFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
