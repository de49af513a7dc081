/*
 * Stores rendered pictures on disk as a header and tightly packed pixels, named by content hash
 * and size. load and loadPixels both go through openChecked, which tests the header, and then
 * compare the pixels with its checksum; a miss or a damaged file just reports failure. store
 * writes a temporary file, renames it into place and now and then calls trim, which deletes the
 * least recently used rasters. These const methods share the path_ buffer, so calls on one object
 * must not overlap.
 */
#include "engine/render/RasterCache.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace eng {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'G', 'O', 'B', 'R', 'A', 'S', 'T', '\n'};
constexpr const char* kSuffix = ".raster";
constexpr const char* kTempMark = ".tmp-";
// A temporary file this old belongs to a run that died while writing it.
constexpr auto kStaleTemp = std::chrono::minutes(10);

// Written and read as raw memory, in the machine's own byte order. A change to the fields needs a
// new kFormatVersion, or old files would be misread.
struct Header {
  char magic[8];
  uint32_t version;
  uint32_t format;  // SDL_PixelFormatEnum of the pixels
  uint32_t w, h;
  uint64_t contentHash;
  uint64_t pixelSum;
};
// 8 + 4 * 4 + 2 * 8 bytes, so there is no padding between the fields.
static_assert(sizeof(Header) == 40);

// Keeps temporary names apart within one process; the process id in the name does so between
// processes.
std::atomic<unsigned> g_tempSerial{0};

// k must be from 1 to 63, as shifting by 64 is undefined.
constexpr uint64_t rotl(uint64_t v, int k) { return (v << k) | (v >> (64 - k)); }

// Four independent lanes over 8-byte words (a full-screen raster is checked in a fraction of a
// millisecond); not cryptographic: it catches damage and stray files, not forgery.
uint64_t hashBytes(const void* data, size_t n) {
  constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t lane[4] = {k1, k2, k1 ^ 0x5bd1e995ull, k2 ^ 0x27d4eb2full};
  size_t i = 0;
  // Whole blocks of 32 bytes only: of 70 bytes, 64 go through the lanes and the last 6 through the
  // byte loop below.
  for (; i + 32 <= n; i += 32)
    for (int l = 0; l < 4; ++l) {
      uint64_t v;
      // memcpy because the data need not be aligned for 8-byte reads.
      std::memcpy(&v, p + i + static_cast<size_t>(l) * 8, 8);
      lane[l] = rotl(lane[l] ^ (v * k2), 31) * k1;
    }
  uint64_t h = static_cast<uint64_t>(n) * k1;
  for (uint64_t l : lane) h = rotl(h ^ l, 27) * k2 + k1;
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  return h;
}

// read may return less than asked, hence the loop. The end of the file before n bytes counts as
// failure.
bool readAll(int fd, void* dst, size_t n) {
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* src, size_t n) {
  const auto* p = static_cast<const char*>(src);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// The size arithmetic here takes four bytes per pixel for granted, so other formats are turned
// away on both loading and storing.
bool usableFormat(uint32_t format) {
  return SDL_BITSPERPIXEL(format) == 32 && SDL_BYTESPERPIXEL(format) == 4 && !SDL_ISPIXELFORMAT_INDEXED(format);
}

}  // namespace

RasterCache::RasterCache(std::string dir, uintmax_t maxBytes) : dir_(std::move(dir)), maxBytes_(maxBytes) {}

uint64_t RasterCache::contentHash(const std::string& bytes) { return hashBytes(bytes.data(), bytes.size()); }

std::string RasterCache::pathOf(uint64_t hash, int w, int h) const {
  std::string out;
  pathInto(out, hash, w, h);
  return out;
}

// The result points into buf and lasts until buf next changes. Hash 0x2a at 64 x 32 gives
// "/000000000000002a-64x32.raster" after the directory.
const char* RasterCache::pathInto(std::string& buf, uint64_t hash, int w, int h) const {
  char name[64];
  std::snprintf(name, sizeof name, "/%016llx-%dx%d", static_cast<unsigned long long>(hash), w, h);
  buf.assign(dir_).append(name).append(kSuffix);
  return buf.c_str();
}

// On success the caller owns the descriptor and must close it; it stands at the first pixel byte,
// just past the header.
int RasterCache::openChecked(uint64_t hash, int w, int h, uint32_t& format, uint64_t& pixelSum) const {
  if (!enabled() || w <= 0 || h <= 0) return -1;
  const int fd = ::open(pathInto(path_, hash, w, h), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const size_t pixels = static_cast<size_t>(w) * 4 * static_cast<size_t>(h);
  struct stat st{};
  Header hd{};
  // The exact size is tested before anything is read: a 64 x 32 raster must be 40 + 8192 = 8232
  // bytes.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == sizeof hd + pixels &&
      readAll(fd, &hd, sizeof hd) && std::memcmp(hd.magic, kMagic, sizeof kMagic) == 0 && hd.version == kFormatVersion &&
      hd.w == static_cast<uint32_t>(w) && hd.h == static_cast<uint32_t>(h) && hd.contentHash == hash && usableFormat(hd.format)) {
    format = hd.format;
    pixelSum = hd.pixelSum;
    return fd;
  }
  ::close(fd);
  return -1;
}

// The caller owns the returned surface. Null means the raster has to be made again.
SDL_Surface* RasterCache::load(uint64_t hash, int w, int h) const {
  uint32_t format = 0;
  uint64_t sum = 0;
  const int fd = openChecked(hash, w, h, format, sum);
  if (fd < 0) return nullptr;
  const size_t row = static_cast<size_t>(w) * 4;
  const size_t pixels = row * static_cast<size_t>(h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  bool ok = s != nullptr;
  // Without padding at the row ends the pixels are read straight into the surface; otherwise they
  // go through a packed buffer, since the checksum covers packed rows only.
  if (ok && static_cast<size_t>(s->pitch) == row) {
    ok = readAll(fd, s->pixels, pixels) && hashBytes(s->pixels, pixels) == sum;
  } else if (ok) {
    std::vector<unsigned char> buf(pixels);
    ok = readAll(fd, buf.data(), pixels) && hashBytes(buf.data(), pixels) == sum;
    for (int y = 0; ok && y < h; ++y)
      std::memcpy(static_cast<char*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                  buf.data() + static_cast<size_t>(y) * row, row);
  }
  // Marks it recently used for the trim (fails quietly where the directory is read-only).
  if (ok) ::futimens(fd, nullptr);
  ::close(fd);
  if (!ok && s) {
    SDL_FreeSurface(s);
    s = nullptr;
  }
  return s;
}

// Only a true result makes pixels usable: on a failed read or checksum the buffer has already been
// resized and overwritten.
bool RasterCache::loadPixels(uint64_t hash, int w, int h, std::vector<unsigned char>& pixels, uint32_t& format) const {
  uint64_t sum = 0;
  const int fd = openChecked(hash, w, h, format, sum);
  if (fd < 0) return false;
  pixels.resize(static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
  const bool ok = readAll(fd, pixels.data(), pixels.size()) && hashBytes(pixels.data(), pixels.size()) == sum;
  if (ok) ::futimens(fd, nullptr);
  ::close(fd);
  return ok;
}

bool RasterCache::store(uint64_t hash, const SDL_Surface& s) const {
  if (!enabled() || !s.format || !usableFormat(s.format->format) || s.w <= 0 || s.h <= 0) return false;
  if (!dirMade_) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    // Stays false after a failure, so the next store tries again.
    dirMade_ = !ec;
  }
  const size_t row = static_cast<size_t>(s.w) * 4;
  const size_t pixels = row * static_cast<size_t>(s.h);
  const auto* src = static_cast<const unsigned char*>(s.pixels);
  std::vector<unsigned char> packed;
  // Padding at the row ends must reach neither the file nor the checksum.
  if (static_cast<size_t>(s.pitch) != row) {
    packed.resize(pixels);
    for (int y = 0; y < s.h; ++y)
      std::memcpy(packed.data() + static_cast<size_t>(y) * row, src + static_cast<size_t>(y) * static_cast<size_t>(s.pitch), row);
    src = packed.data();
  }
  Header hd{};
  std::memcpy(hd.magic, kMagic, sizeof kMagic);
  hd.version = kFormatVersion;
  hd.format = s.format->format;
  hd.w = static_cast<uint32_t>(s.w);
  hd.h = static_cast<uint32_t>(s.h);
  hd.contentHash = hash;
  hd.pixelSum = hashBytes(src, pixels);
  const char* path = pathInto(path_, hash, s.w, s.h);
  char mark[48];
  std::snprintf(mark, sizeof mark, "%s%ld-%u", kTempMark, static_cast<long>(::getpid()), g_tempSerial++);
  const char* tmp = temp_.assign(path_).append(mark).c_str();
  // O_EXCL refuses an existing file, so two writers cannot share one temporary file.
  const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // No fsync: a raster lost or cut short by a crash fails its checks and is simply made again,
  // and a start should not wait for the disk.
  bool ok = writeAll(fd, &hd, sizeof hd) && writeAll(fd, src, pixels);
  // close comes first in the condition so that it runs even after a failed write; its own error
  // also counts.
  ok = ::close(fd) == 0 && ok;
  // The temporary file is in the same directory, so the rename replaces the raster in one step and
  // a reader never opens a half-written one under the final name.
  if (!ok || std::rename(tmp, path) != 0) {
    std::remove(tmp);
    return false;
  }
  // Listing the directory costs far more than a write: it is done at the run's first store (which
  // also clears a dead run's temporary files) and then once per sixteenth of the budget written.
  sinceTrim_ += sizeof hd + pixels;
  // With a budget of 64 MB, that is one listing per 4 MB written.
  if (!trimmed_ || sinceTrim_ >= maxBytes_ / 16) {
    trimmed_ = true;
    sinceTrim_ = 0;
    trim();
  }
  return true;
}

// Makes a single pass that drops stale temporary files and adds up the rasters, then deletes the
// oldest until the total fits the budget.
void RasterCache::trim() const {
  struct Entry {
    fs::path path;
    uintmax_t size;
    fs::file_time_type used;
  };
  std::vector<Entry> kept;
  uintmax_t total = 0;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool temp = name.find(kTempMark) != std::string::npos;
    const bool raster = !temp && name.size() > std::strlen(kSuffix) &&
                        name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0;
    std::error_code e2;
    if ((!temp && !raster) || !it->is_regular_file(e2)) continue;  // not ours: left alone
    const auto size = it->file_size(e2);
    const auto used = it->last_write_time(e2);
    // Another process may have removed the file since it was listed.
    if (e2) continue;
    if (temp) {
      // A younger one may still be in the middle of being written by another process.
      if (now - used > kStaleTemp) fs::remove(it->path(), e2);
      continue;
    }
    kept.push_back({it->path(), size, used});
    total += size;
  }
  if (total <= maxBytes_) return;
  // Oldest first by modification time, which a successful load renews.
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& e : kept) {
    if (total <= maxBytes_) break;
    std::error_code e2;
    // A file that could not be removed still counts, so the loop goes on to the next.
    if (fs::remove(e.path, e2)) total -= e.size;
  }
}

}  // namespace eng
