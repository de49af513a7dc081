// SVG rasters kept on disk between runs: found by the picture's contents and the raster's size,
// checked on the way in, rewritten when damaged, bounded in size, harmless where nothing can be
// written; and a renderer that starts with them draws the same pixels without rasterising.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/render/Assets.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/render/RasterCache.h"
#include "engine/render/Renderer.h"
#include "SoftwareRig.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A surface whose every pixel differs from its neighbours, so a moved or lost byte shows.
SDL_Surface* pattern(int w, int h, Uint8 seed) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = static_cast<Uint8>(x + seed), p[1] = static_cast<Uint8>(y * 3), p[2] = static_cast<Uint8>(x ^ y), p[3] = static_cast<Uint8>(200 + seed);
    }
  return s;
}

bool samePixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch, static_cast<const Uint8*>(b->pixels) + y * b->pitch,
                    static_cast<size_t>(a->w) * 4) != 0)
      return false;
  return true;
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gobble-raster-cache-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    src = pattern(40, 30, 7);
  }
  void TearDown() override {
    SDL_FreeSurface(src);
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir);
  }
  // True when the kept raster came back with the source's pixels, both as a surface and as bare
  // rows (the two ways of reading it).
  bool hit(const RasterCache& c, uint64_t hash, int w = 40, int h = 30) {
    SDL_Surface* s = c.load(hash, w, h);
    const bool ok = s && samePixels(s, src);
    if (s) SDL_FreeSurface(s);
    std::vector<unsigned char> rows(3, 0xEE);  // what was in the buffer before does not matter
    uint32_t format = 0;
    if (!c.loadPixels(hash, w, h, rows, format) || format != src->format->format || rows.size() != static_cast<size_t>(w * h * 4))
      return false;
    for (int y = 0; y < h; ++y)
      if (std::memcmp(rows.data() + static_cast<size_t>(y * w * 4), static_cast<const Uint8*>(src->pixels) + y * src->pitch,
                      static_cast<size_t>(w) * 4) != 0)
        return false;
    return ok;
  }
  bool gone(const RasterCache& c, uint64_t hash, int w = 40, int h = 30) {
    SDL_Surface* s = c.load(hash, w, h);
    if (s) SDL_FreeSurface(s);
    std::vector<unsigned char> rows;
    uint32_t format = 0;
    return s == nullptr && !c.loadPixels(hash, w, h, rows, format);
  }

  fs::path dir;
  SDL_Surface* src = nullptr;
};

TEST_F(Cache, KeepsARasterByContentsAndSize) {
  RasterCache c(dir.string());
  const uint64_t hash = RasterCache::contentHash("<svg/>");
  EXPECT_TRUE(gone(c, hash)) << "nothing kept yet";
  ASSERT_TRUE(c.store(hash, *src));
  EXPECT_TRUE(hit(c, hash));
  EXPECT_TRUE(hit(RasterCache(dir.string()), hash)) << "another run reads what this one kept";
  EXPECT_TRUE(gone(c, RasterCache::contentHash("<svg />"))) << "other contents";
  EXPECT_TRUE(gone(c, hash, 41, 30)) << "another width";
  EXPECT_TRUE(gone(c, hash, 40, 60)) << "another height";
  EXPECT_NE(RasterCache::contentHash("a"), RasterCache::contentHash("b"));
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(Cache, AnOffDiskCacheKeepsNothing) {
  RasterCache off;
  EXPECT_FALSE(off.enabled());
  EXPECT_FALSE(off.store(1, *src));
  EXPECT_TRUE(gone(off, 1));
}

struct Damage {
  const char* what;
  void (*apply)(const fs::path&);
};

void flipPixelByte(const fs::path& p) {
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(-7, std::ios::end);
  char c = 0;
  f.read(&c, 1);
  f.seekp(-7, std::ios::end);
  c = static_cast<char>(c ^ 0x10);
  f.write(&c, 1);
}
void cutShort(const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 4); }
void grow(const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << 'x'; }
void empty(const fs::path& p) { std::ofstream(p, std::ios::trunc); }
void otherVersion(const fs::path& p) {
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(8);  // the version follows the 8-byte magic
  const uint32_t v = RasterCache::kFormatVersion + 1;
  f.write(reinterpret_cast<const char*>(&v), sizeof v);
}
void foreign(const fs::path& p) {
  const auto size = fs::file_size(p);
  std::ofstream f(p, std::ios::trunc | std::ios::binary);
  for (uintmax_t i = 0; i < size; ++i) f << static_cast<char>('a' + i % 26);
}

class DamagedCache : public Cache, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCache, IsIgnoredAndWrittenAgain) {
  RasterCache c(dir.string());
  const uint64_t hash = 42;
  ASSERT_TRUE(c.store(hash, *src));
  const fs::path file = c.pathOf(hash, 40, 30);
  ASSERT_TRUE(fs::exists(file));
  GetParam().apply(file);
  EXPECT_TRUE(gone(c, hash)) << GetParam().what;
  ASSERT_TRUE(c.store(hash, *src));
  EXPECT_TRUE(hit(c, hash)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCache,
                         ::testing::Values(Damage{"a pixel byte changed", flipPixelByte}, Damage{"cut short", cutShort},
                                           Damage{"a byte too many", grow}, Damage{"empty", empty},
                                           Damage{"another format version", otherVersion},
                                           Damage{"another program's file of the same size", foreign}),
                         [](const auto& param) { return std::to_string(param.index); });

TEST_F(Cache, ADirectoryThatCannotBeMadeOnlyMisses) {
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "a file where the cache's parent would be";
  RasterCache c((dir / "file" / "rasters").string());
  EXPECT_FALSE(c.store(1, *src));
  EXPECT_TRUE(gone(c, 1));
}

TEST_F(Cache, AReadOnlyDirectoryIsReadButNotWritten) {
  RasterCache c(dir.string());
  ASSERT_TRUE(c.store(1, *src));
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  if (std::ofstream(dir / "probe")) GTEST_SKIP() << "this user writes into read-only directories (root)";
  EXPECT_TRUE(hit(c, 1)) << "what is kept is still used";
  EXPECT_FALSE(c.store(2, *src));
  EXPECT_TRUE(gone(c, 2));
}

TEST_F(Cache, StaysUnderItsBudgetDroppingTheLeastRecentlyUsed) {
  // Each file is a 40-byte header and 40 x 30 x 4 bytes of pixels: room for two.
  const uintmax_t one = 40 + 40 * 30 * 4;
  RasterCache c(dir.string(), 2 * one + one / 2);
  ASSERT_TRUE(c.store(1, *src));
  ASSERT_TRUE(c.store(2, *src));
  // Timestamps a second apart, so that the order does not rest on the clock's resolution.
  const auto t0 = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::last_write_time(c.pathOf(1, 40, 30), t0);
  fs::last_write_time(c.pathOf(2, 40, 30), t0 + std::chrono::seconds(1));
  ASSERT_TRUE(hit(c, 1)) << "used now: the most recent";
  std::ofstream(dir / "notes.txt") << "not a raster: never counted nor removed";
  ASSERT_TRUE(c.store(3, *src));
  EXPECT_TRUE(hit(c, 1));
  EXPECT_TRUE(gone(c, 2)) << "the least recently used goes";
  EXPECT_TRUE(hit(c, 3));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

TEST_F(Cache, LeftoverTemporaryFilesOfADeadRunAreCleared) {
  RasterCache c(dir.string());
  ASSERT_TRUE(c.store(1, *src));
  const fs::path stale = c.pathOf(9, 40, 30) + ".tmp-99999-0", fresh = c.pathOf(8, 40, 30) + ".tmp-99999-1";
  std::ofstream(stale) << "half a raster";
  std::ofstream(fresh) << "being written by another run";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  RasterCache nextRun(dir.string());  // a run's first store clears what a dead one left
  ASSERT_TRUE(nextRun.store(2, *src));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
}

// ------------------------------------------------------------------ through the renderer

class RendererCache : public ::testing::Test, public SoftwareRig {
 protected:
  void SetUp() override {
    Camera::main() = Camera{};
    dir = fs::temp_directory_path() / ("gobble-renderer-cache-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "images");
    picture("#ff8000");
    Assets::setRoot(dir.string());
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    Object* o = engine.createObject("pic");
    o->setRectSize(192, 96);
    o->addComponent<Image>()->sprite = "pic";
  }
  void TearDown() override {
    close();
    Assets::setRoot("");
    fs::remove_all(dir);
  }
  void picture(const std::string& fill) {
    std::ofstream(dir / "images" / "pic.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 32"><circle cx="32" cy="16" r="14" fill=")" << fill
        << R"("/></svg>)";
  }
  // A new renderer (as a new run makes) drawing one frame; the frame's pixels.
  std::vector<Uint8> run() {
    EXPECT_TRUE(openRig(engine, 540, 960, (dir / "rasters").string())) << SDL_GetError();
    if (!renderer) return {};
    engine.frame(kFrame);
    return pixels();
  }
  void close() { closeRig(engine); }
  // Raster files in the cache directory.
  size_t keptRasters() const {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir / "rasters", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".raster") ++n;
    return n;
  }

  fs::path dir;
  Engine engine;
};

TEST_F(RendererCache, ALaterRunDrawsTheKeptRasterAndAnEditedPictureAnew) {
  const std::vector<Uint8> first = run();
  EXPECT_EQ(renderer->imageTextureLoads(), 1);
  EXPECT_EQ(renderer->rasterCacheHits(), 0) << "the first run rasterises";
  const std::vector<Uint8> second = run();
  EXPECT_EQ(renderer->rasterCacheHits(), 1);
  EXPECT_TRUE(first == second) << "the kept raster draws the same frame";
  picture("#0080ff");
  const std::vector<Uint8> edited = run();
  EXPECT_EQ(renderer->rasterCacheHits(), 0) << "new contents, a new raster";
  EXPECT_FALSE(edited == first);
  run();
  EXPECT_EQ(renderer->rasterCacheHits(), 1);
}

// A picture's small size that went (not drawn for a while when the picture took a new size) leaves
// its texture for the next size that fits in it, whose raster (read from disk or made anew) is
// written into its top-left part and drawn from there: the frame is the one a fresh texture gives.
TEST_F(RendererCache, ASmallSizeIsWrittenIntoTheTextureOfOneThatWent) {
  Object* pic = engine.find("pic");
  auto drawnAt = [&](float w, float h, int frames) {
    pic->setRectSize(w, h);
    for (int i = 0; i < frames; ++i) engine.frame(kFrame);
  };
  run();  // 96 x 48 pixels
  drawnAt(184, 92, 10);  // 92 x 46: made beside it
  EXPECT_EQ(renderer->pictureTexturesReused(), 0);
  drawnAt(184, 92, 60 * 3);
  const long loads = renderer->imageTextureLoads();
  drawnAt(180, 90, 10);  // 90 x 45 (92 x 46 stands in meanwhile): 96 x 48 goes, stale, and its texture takes it
  EXPECT_EQ(renderer->imageTextureLoads(), loads + 1);
  EXPECT_EQ(renderer->pictureTexturesReused(), 1);
  const auto sizes = renderer->rastersOf("pic");
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), std::pair{96, 48}), 0);
  const std::vector<Uint8> reused = pixels();
  drawnAt(184, 92, 60 * 3);
  drawnAt(120, 60, 10);  // 60 x 30: 90 x 45 went, but a spare that much larger is not taken
  EXPECT_EQ(renderer->pictureTexturesReused(), 1);
  close();
  // A new run draws 90 x 45 into a texture of its own size.
  engine.find("pic")->setRectSize(180, 90);
  const std::vector<Uint8> fresh = run();
  EXPECT_EQ(renderer->pictureTexturesReused(), 0);
  EXPECT_TRUE(reused == fresh) << "drawn from the spare's top-left part, the same pixels";
}

// The rasters of the first frame are written to disk only after frames come that make none, so
// that a start shows its screen first; whatever is left is written when the renderer goes.
TEST_F(RendererCache, ANewRasterIsWrittenOnALaterQuietFrame) {
  run();
  EXPECT_EQ(keptRasters(), 0u) << "not during the frame that made it";
  engine.frame(kFrame);
  EXPECT_EQ(keptRasters(), 1u) << "the next frame made nothing new";
  fs::remove_all(dir / "rasters");
  run();
  close();
  EXPECT_EQ(keptRasters(), 1u) << "written when the renderer goes";
}

// A raster held back for the disk beside its own textures weighs twice until a quiet frame: once
// the start is on screen, a large one is written in the frame that makes it. A small one, and a
// large one of the very first frame, still wait.
TEST_F(RendererCache, OnceAFrameIsShownALargeNewRasterIsWrittenAtOnce) {
  std::ofstream(dir / "images" / "sheet.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" fill="#208040"/></svg>)";
  struct Case {
    const char* what;
    float side;       // canvas units, square
    bool afterStart;  // added after the first frame was shown
    size_t keptAfterItsFrame;
  };
  const Case cases[] = {
      {"large, after the start", 1000, true, 1},
      {"small, after the start", 40, true, 0},
      {"large, in the first frame", 1000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    close();  // the case before writes what it still holds
    fs::remove_all(dir / "rasters");
    engine.loadSceneNow("S");
    Object* pic = engine.createObject("pic");
    pic->setRectSize(192, 96);
    pic->addComponent<Image>()->sprite = "pic";
    auto addSheet = [&] {
      Object* o = engine.createObject("sheet");
      o->setRectSize(c.side, c.side);
      o->addComponent<Image>()->sprite = "sheet";
    };
    if (!c.afterStart) addSheet();
    run();
    if (c.afterStart) {
      EXPECT_EQ(keptRasters(), 0u) << "the first frame's rasters wait";
      addSheet();
      engine.frame(kFrame);
    }
    EXPECT_EQ(keptRasters(), c.keptAfterItsFrame);
    engine.frame(kFrame);
    EXPECT_EQ(keptRasters(), c.keptAfterItsFrame + 1) << "the quiet frame after it writes one held back";
  }
}

}  // namespace
