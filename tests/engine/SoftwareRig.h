#pragma once
// A renderer drawing through SDL's software renderer into a surface in memory, for the tests that
// look at pixels: a fixture derives from it beside ::testing::Test and keeps its own Engine.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

struct SoftwareRig {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<eng::Renderer> renderer;

  // A new renderer of w x h pixels added to the engine, in place of any earlier one; false (and
  // nothing open) when SDL cannot make it (SDL_GetError says why).
  bool openRig(eng::Engine& engine, int w, int h, const std::string& rasterCacheDir = "") {
    closeRig(engine);
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) {
      closeRig(engine);
      return false;
    }
    renderer = std::make_unique<eng::Renderer>(sdl, rasterCacheDir);
    engine.addSystem(renderer.get());
    return true;
  }
  void closeRig(eng::Engine& engine) {
    if (renderer) engine.removeSystem(renderer.get());
    renderer.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
    sdl = nullptr;
    surface = nullptr;
  }
  // The surface's bytes, RGBA row after row.
  std::vector<Uint8> pixels() const {
    const auto* p = static_cast<const Uint8*>(surface->pixels);
    return {p, p + static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h)};
  }
};
