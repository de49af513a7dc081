#pragma once
// Rasters of SVG pictures kept on disk between runs, so that a start draws its first frame without
// rasterising what an earlier run already did (the full-screen background alone is tens of
// milliseconds of nanosvg).
//
// A raster is found by the hash of the picture file's bytes and the raster's size, so an edited
// picture or a new window size simply misses. Every file carries the format version, the size, the
// picture's hash and a checksum of its pixels; a file that does not match all of them (damaged,
// cut short, of another version, another program's) is ignored and written again. Writes go to a
// temporary file renamed into place, so a reader never sees half a raster. The directory is kept
// under a byte budget by deleting the least recently used files. A directory that cannot be
// created or written only costs the time to rasterise: nothing is reported.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace eng {

class RasterCache {
 public:
  static constexpr uint32_t kFormatVersion = 1;
  static constexpr uintmax_t kDefaultMaxBytes = 64u << 20;

  // An empty directory turns the cache off (every lookup misses, stores do nothing).
  explicit RasterCache(std::string dir = "", uintmax_t maxBytes = kDefaultMaxBytes);

  bool enabled() const { return !dir_.empty(); }
  const std::string& dir() const { return dir_; }

  // A 64-bit hash of a picture file's contents (the cache key's first half).
  static uint64_t contentHash(const std::string& bytes);

  // A w x h surface (the caller frees it) of the picture whose contents hash to `hash`, or null
  // when none is kept or the kept one does not pass the checks.
  SDL_Surface* load(uint64_t hash, int w, int h) const;
  // The same raster's pixels, rows of w * 4 bytes with no gap, into `pixels` (resized; a buffer
  // kept by the caller allocates nothing once it has room), and their SDL pixel format. False, with
  // `pixels` unspecified, where load() would give null.
  bool loadPixels(uint64_t hash, int w, int h, std::vector<unsigned char>& pixels, uint32_t& format) const;
  // Keeps a copy of a 32-bit surface; false when it could not be written (nothing else happens).
  // The directory is brought under its budget at a run's first store and then each time another
  // sixteenth of the budget has been written.
  bool store(uint64_t hash, const SDL_Surface& s) const;

  // The file a raster of that picture and size lives in.
  std::string pathOf(uint64_t hash, int w, int h) const;

 private:
  void trim() const;
  // The file's path written into a buffer kept for it (no allocation once it has room).
  const char* pathInto(std::string& buf, uint64_t hash, int w, int h) const;
  // Opens a kept raster and checks its header against what is asked; -1 when it does not match.
  int openChecked(uint64_t hash, int w, int h, uint32_t& format, uint64_t& pixelSum) const;

  std::string dir_;
  uintmax_t maxBytes_;
  mutable std::string path_, temp_;
  mutable bool dirMade_ = false, trimmed_ = false;
  mutable uintmax_t sinceTrim_ = 0;
};

}  // namespace eng
