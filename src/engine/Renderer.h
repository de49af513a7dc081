#pragma once
// Draws the scene through an SDL renderer (owned by the Window): pictures, text labels and
// particles, in DrawList order, with the camera's 10-unit-high view of the 1080 x 1920 reference
// screen letterboxed into the output without distortion (black bars, dark navy play area).
//
// Pictures are SVGs rasterised at the drawn size rounded up to a power of two (PNG files load as
// they are), each (name, size) once. Text textures are built once per (text, pixel size, style,
// wrap width) and dropped after kTextKeepSeconds of real time unused; colour and alpha are applied
// at draw time, so fades and tints never rebuild them.
// A null SDL renderer draws nothing (headless runs simply do not create one). The textures live in
// the SDL renderer: destroy this before it (before the Window).
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Letterbox.h"

struct SDL_Renderer;

namespace eng {

class Renderer : public System {
 public:
  static constexpr double kTextKeepSeconds = 3.0;

  explicit Renderer(SDL_Renderer* sdl);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The engine's draw step: renders the frame and presents it.
  void draw() override;
  // Renders the current state without presenting it.
  void render();
  // Saves the scene as last drawn to a PNG of the output's size (the frame is drawn again, without
  // presenting it, from the same state). False, logged, when it cannot.
  bool screenshot(const std::string& pngPath);

  // Where the reference screen lands in the output, in output pixels (as of the latest render).
  Letterbox viewport() const;
  long textTextureBuilds() const;  // text textures built since construction
  size_t textCacheSize() const;
  long imageTextureLoads() const;  // picture textures made since construction

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
