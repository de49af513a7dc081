// One frame of SDL's software renderer drawing the busy play screen (540 x 960), against a bare SDL
// loop drawing the same calls with every picture in a texture of exactly its drawn size (the floor:
// nothing but the copies themselves). Both draw into the same software renderer; the game is frozen
// while they run, so both draw the very same list.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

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

class BareReplay {
 public:
  BareReplay(SDL_Renderer* r, std::vector<eng::Renderer::DrawCall> calls) : r_(r), calls_(std::move(calls)) {
    for (auto& c : calls_) {
      if (c.kind != eng::Renderer::DrawCall::Kind::Picture) continue;
      c.w = std::round(c.w), c.h = std::round(c.h);
      c.x = std::round(c.x), c.y = std::round(c.y);
      c.texture = texture(c.picture, static_cast<int>(c.w), static_cast<int>(c.h));
    }
    for (auto& c : calls_) {
      if (c.kind != eng::Renderer::DrawCall::Kind::Geometry) continue;
      std::vector<SDL_Vertex> v;
      for (size_t i = 0; i + 7 < c.vertices.size(); i += 8)
        v.push_back({{c.vertices[i], c.vertices[i + 1]},
                     {static_cast<Uint8>(c.vertices[i + 2]), static_cast<Uint8>(c.vertices[i + 3]), static_cast<Uint8>(c.vertices[i + 4]),
                      static_cast<Uint8>(c.vertices[i + 5])},
                     {c.vertices[i + 6], c.vertices[i + 7]}});
      geometry_.push_back(std::move(v));
    }
  }
  ~BareReplay() {
    for (auto& [k, t] : textures_)
      if (t) SDL_DestroyTexture(t);
  }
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
    size_t g = 0;
    for (const auto& c : calls_) {
      if (c.kind == eng::Renderer::DrawCall::Kind::Geometry) {
        const auto& v = geometry_[g++];
        SDL_RenderGeometry(r_, c.texture, v.data(), static_cast<int>(v.size()), c.indices.data(), static_cast<int>(c.indices.size()));
        continue;
      }
      if (!c.texture) continue;
      SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
      SDL_SetTextureAlphaMod(c.texture, c.a);
      SDL_FRect dst{c.x, c.y, c.w, c.h};
      if (c.angle == 0 && c.flip == 0)
        SDL_RenderCopyF(r_, c.texture, nullptr, &dst);
      else
        SDL_RenderCopyExF(r_, c.texture, nullptr, &dst, c.angle, nullptr, static_cast<SDL_RendererFlip>(c.flip));
    }
    SDL_RenderSetClipRect(r_, nullptr);
  }
  size_t calls() const { return calls_.size(); }

 private:
  SDL_Texture* texture(const std::string& name, int w, int h) {
    auto key = std::make_tuple(name, w, h);
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    std::ifstream in(eng::Assets::image(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    SDL_Texture* t = nullptr;
    if (SDL_Surface* s = eng::rasteriseSvg(ss.str(), w, h)) {
      t = SDL_CreateTextureFromSurface(r_, s);
      SDL_FreeSurface(s);
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    }
    textures_[key] = t;
    return t;
  }
  SDL_Renderer* r_;
  std::vector<eng::Renderer::DrawCall> calls_;
  std::vector<std::vector<SDL_Vertex>> geometry_;
  std::map<std::tuple<std::string, int, int>, SDL_Texture*> textures_;
};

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
  int turned = 0, stretched = 0;
  for (const auto& c : calls) {
    if (c.kind == eng::Renderer::DrawCall::Kind::Geometry || !c.texture) continue;
    int tw = 0, th = 0;
    SDL_QueryTexture(c.texture, nullptr, nullptr, &tw, &th);
    if (c.angle != 0 || c.flip != 0) ++turned;
    else if (static_cast<float>(tw) != c.w || static_cast<float>(th) != c.h) ++stretched;
  }
  if (std::getenv("GOBBLE_BENCH_DUMP"))
    for (const auto& c : calls)
      std::fprintf(stderr, "%d %s %.0fx%.0f at %.0f,%.0f a=%d angle=%.1f\n", static_cast<int>(c.kind), c.picture.c_str(), c.w, c.h, c.x, c.y, c.a, c.angle);
  state.counters["turned"] = turned;
  state.counters["stretched"] = stretched;
  BareReplay replay(rig.sdlRenderer(), std::move(calls));
  for (auto _ : state) replay.frame();
  state.counters["calls"] = static_cast<double>(replay.calls());
}
BENCHMARK(BM_BareSdlFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
