#pragma once
// Draws the scene through an SDL renderer (owned by the Window): pictures, text labels and
// particles, in DrawList order, with the camera's 10-unit-high view of the 1080 x 1920 reference
// screen letterboxed into the output without distortion (black bars, dark navy play area).
//
// Pictures: an SVG is rasterised at the size it is drawn (in output pixels, so a change of the
// window's scale brings new rasters), and a picture drawn at its raster's size and upright is
// copied without scaling. Rasters are kept per picture and size and reused: a size the picture has
// not been drawn at is served by the nearest raster, stretched, while it keeps changing (a scale
// tween); once it has held for kSettleFrames frames, or when the nearest raster would have to be
// stretched by more than kMaxUpscale or shrunk by more than kMaxDownscale, a raster of that size is
// made. Rasters unused for kRasterKeepSeconds of real time are freed (large ones after
// kLargeRasterKeepSeconds), and the least recently drawn go first when all of them would take more
// than 10 MB. A large raster that is mostly clear or repeats itself (a frame round the screen, a
// flat panel) keeps only its distinct squares that show anything, drawn with the same pixels. A
// picture given a new size drops its sizes not drawn for kStaleSizeSeconds, and the first frame of
// a new scene drops the rasters it does not draw. A picture asked again for a size it dropped
// during the scene (balls of a few sizes falling in turn) keeps its ball-sized sizes (64 KB at
// most) from then until the scene ends, rather than rasterising them at each return. The texture
// of a small raster that is freed waits (1 MB of them at most) for the next small raster that fits
// in it, which is written into its top-left part: a size that comes back, read from the disk cache
// into a kept buffer, then costs neither SDL nor the heap anything.
// A picture whose root says data-raster-scale (see
// SvgRaster.h) is rasterised at that share of its size and stretched. PNG files load once as they are. Nothing
// is rasterised before it is first drawn, and a raster kept on disk by an earlier run (same file
// contents, same size) is read rather than rasterised again. A picture that cannot be read (missing, a
// directory, damaged) is logged once and drawn as a placeholder: magenta, crossed.
//
// Text textures are built once per (text, pixel size, style, wrap width) and dropped after
// kTextKeepSeconds of real time unused; colour and alpha are applied at draw time, so fades and
// tints never rebuild them. A label is built at its scale rounded to half octaves (a pop tween
// passing through reuses a few textures), and once its scale has held for kTextSettleFrames at that
// very scale, so that it is copied without stretching.
//
// On SDL's software renderer, textures filter nearest: it stretches with linear filtering through
// temporary surfaces (heap allocations for every stretched copy), and what is settled is copied at
// its own size anyway; particles get a disc of their own size for the same reason. There a
// picture drawn both at full and at partial alpha (a pulse) draws the full-alpha frames from a
// copy of its texture: SDL maps a texture's blit anew, allocating, whenever its alpha turns. For
// the same reason a label there has textures for each way it is copied (at its own size,
// stretched, or as triangles), each copied that way only.
//
// A steady frame allocates nothing: pictures and labels are resolved when their name or text
// changes (WatchedString stamps), not looked up per frame. On SDL's software renderer, rotated,
// mirrored and plain-colour shapes, and stretched copies past the output's edge, are drawn as
// textured triangles cut at the edge: its own ways of drawing them allocate temporary surfaces.
// A null SDL renderer draws nothing (headless runs simply do not create one). The textures live in
// the SDL renderer: destroy this before it (before the Window).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Letterbox.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

class Renderer : public System {
 public:
  static constexpr double kTextKeepSeconds = 3.0;
  static constexpr double kRasterKeepSeconds = 15.0;
  // A raster of at least kLargeRasterBytes (a screen-sized panel) is freed sooner: it weighs as
  // much as dozens of small ones, and is read back from the disk cache in a millisecond or two.
  static constexpr size_t kLargeRasterBytes = 512u << 10;
  static constexpr double kLargeRasterKeepSeconds = 3.0;
  // A raster of at least kSparseRasterBytes is kept as its distinct kTileSide-pixel squares that
  // show anything (equal squares share a texture) when that keeps at most half of its squares.
  static constexpr size_t kSparseRasterBytes = 256u << 10;
  static constexpr int kTileSide = 64;
  // A picture's size not drawn for this long goes when the picture gets a new size.
  static constexpr double kStaleSizeSeconds = 2.0;
  static constexpr int kSettleFrames = 8;
  static constexpr int kTextSettleFrames = 30;
  static constexpr float kMaxUpscale = 1.25f;
  static constexpr float kMaxDownscale = 2.0f;

  // rasterCacheDir: where SVG rasters are kept between runs (see RasterCache.h); empty: nowhere.
  explicit Renderer(SDL_Renderer* sdl, const std::string& rasterCacheDir = "");
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The engine's draw step: renders the frame and presents it.
  void draw() override;
  // The rasters of the scene left are freed during the next frame, but for those it draws too.
  void sceneUnloaded() override;
  // Renders the current state without presenting it.
  void render();
  // Drawn over every frame, screenshots included, by a runner that shows controls of its own (the
  // replay's): given the SDL renderer and where the reference screen lands in the output.
  void setOverlay(std::function<void(SDL_Renderer*, const Letterbox&)> overlay);
  // Saves the scene as last drawn to a PNG of the output's size (the frame is drawn again, without
  // presenting it, from the same state). False, logged, when it cannot.
  bool screenshot(const std::string& pngPath);
  // The same at w x h pixels whatever the output's size (drawn into a texture of that size, with
  // the letterbox of that size).
  bool screenshot(const std::string& pngPath, int w, int h);

  // Where the reference screen lands in the output, in output pixels (as of the latest render).
  Letterbox viewport() const;
  long textTextureBuilds() const;  // text textures built since construction
  size_t textCacheSize() const;
  long imageTextureLoads() const;  // picture rasters made (or files loaded) since construction
  long rasterCacheHits() const;    // of those, rasters read from the cache on disk
  // Of those, small rasters written into the texture of one that went (see Renderer.cpp's spares).
  long pictureTexturesReused() const;
  size_t rasterCount() const;      // picture rasters alive now
  size_t rasterBytes() const;      // the pixels they hold, in bytes
  // Sizes of the live rasters of one picture, in pixels.
  std::vector<std::pair<int, int>> rastersOf(const std::string& picture) const;

  // One SDL call of a frame, as recorded for the benchmarks (a bare SDL program replays them).
  struct DrawCall {
    enum class Kind { Picture, Texture, Geometry, Placeholder };
    Kind kind = Kind::Texture;
    std::string picture;             // Picture: its name; the replay rasterises it at dst's size
    SDL_Texture* texture = nullptr;  // Texture: the texture drawn (text, particles)
    int srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // Texture: the part of it drawn, in texels (srcW 0: all)
    float x = 0, y = 0, w = 0, h = 0;
    double angle = 0;
    int flip = 0;
    unsigned char r = 255, g = 255, b = 255, a = 255;
    // Geometry: x, y, r, g, b, a (0..255), u, v per vertex, and the triangles' indices.
    std::vector<float> vertices;
    std::vector<int> indices;
  };
  // While set, render() appends every call of the frame here (null: stop).
  void recordDrawCalls(std::vector<DrawCall>* sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
