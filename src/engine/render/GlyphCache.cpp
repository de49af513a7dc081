/*
 * Keeps each glyph's alpha coverage and layout numbers per face, and builds one-line labels from
 * them without calling SDL_ttf. add fills a face; compose and width go on only once has confirms
 * every character, and both take their geometry from extent. add and wantLetters also queue
 * characters in wants_, which pending hands out in chunks for the caller to pass back to add.
 */
#include "engine/render/GlyphCache.h"

#include <algorithm>

namespace eng {

namespace {
// A byte of 0x80 or more fails one of the two tests whether char is signed or not, so c - kFirst
// stays within the glyph array.
bool printable(char c) { return c >= 0x20 && c <= 0x7e; }
}  // namespace

bool GlyphCache::composable(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), printable); }

// An empty s passes for a face that exists, so compose and width test composable first.
bool GlyphCache::has(const Key& k, std::string_view s) const {
  auto it = faces_.find(k);
  if (it == faces_.end()) return false;
  for (char c : s)
    if (!printable(c) || !it->second.glyphs[c - kFirst].kept) return false;
  return true;
}

// A failure returns at once, but characters kept before it stay kept and the face stays in faces_.
bool GlyphCache::add(const Key& k, TTF_Font* f, std::string_view s) {
  if (!f || !composable(s)) return false;
  Face& face = faces_[k];
  if (!face.digitsNoted && std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    face.digitsNoted = true;
    wants_.push_back({k, kDigits});
  }
  bool added = false;
  for (char c : s) {
    Glyph& g = face.glyphs[c - kFirst];
    if (g.kept) continue;
    added = true;
    const auto ch = static_cast<Uint32>(static_cast<unsigned char>(c));
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, ch, &minx, &maxx, &miny, &maxy, &advance) != 0) return false;
    SDL_Surface* surf = TTF_RenderGlyph32_Blended(f, ch, SDL_Color{255, 255, 255, 255});
    if (!surf) return false;
    if (surf->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_LockSurface(surf) != 0) {
      SDL_FreeSurface(surf);
      return false;
    }
    g.w = surf->w;
    g.h = surf->h;
    g.origin = -std::min(0, minx);
    g.advance = advance;
    // An offset rather than a pointer, since the resize may move the whole store.
    g.at = face.coverage.size();
    face.coverage.resize(g.at + static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
    uint8_t* alpha = face.coverage.data() + g.at;
    for (int y = 0; y < g.h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surf->pixels) + y * surf->pitch);
      for (int x = 0; x < g.w; ++x) alpha[y * g.w + x] = static_cast<uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(surf);
    SDL_FreeSurface(surf);
    // Set last, so a glyph that failed on the way is not taken for a kept one.
    g.kept = true;
  }
  // SDL_ttf keeps its own copy of every glyph it rendered, in the font: setting the outline again
  // (the same) empties that copy, which only duplicates what is kept here.
  if (added) TTF_SetFontOutline(f, TTF_GetFontOutline(f));
  return true;
}

bool GlyphCache::compose(const Key& k, std::string_view s, int wrapPx, Align align, std::vector<uint32_t>& pixels, int& w, int& h) const {
  if (!composable(s) || !has(k, s)) return false;
  const Face& face = faces_.find(k)->second;
  int left = 0, right = 0, tall = 0;
  extent(face, s, left, right, tall);
  const int lineW = right - left;
  h = tall;
  if (lineW <= 0 || h <= 0 || (wrapPx > 0 && lineW >= wrapPx)) return false;
  w = wrapPx > 0 && align != Align::Left ? wrapPx : lineW;
  // Lowering left moves the line to the right. Centring a 61 pixel line in 200 gives 100 - 30 = 70
  // blank columns before it; right alignment gives 139.
  left -= align == Align::Right ? w - lineW : align == Align::Center ? w / 2 - lineW / 2 : 0;
  // Transparent white, as SDL_ttf clears its surface.
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0x00FFFFFFu);
  int pen = 0;
  for (char c : s) {
    const Glyph& g = face.glyphs[c - kFirst];
    // Not negative, because left is the smallest pen - origin of this same line.
    const int x0 = pen - g.origin - left;
    for (int y = 0; y < g.h; ++y) {
      const uint8_t* src = face.coverage.data() + g.at + static_cast<size_t>(y * g.w);
      uint32_t* dst = pixels.data() + static_cast<size_t>(y * w + x0);
      for (int x = 0; x < g.w; ++x) dst[x] |= static_cast<uint32_t>(src[x]) << 24;
    }
    pen += g.advance;
  }
  return true;
}

// Two glyphs with origin 2, width 10 and advance 9 cover -2..8 and 7..17, so the width is 19.
void GlyphCache::extent(const Face& face, std::string_view s, int& left, int& right, int& tall) {
  int pen = 0;
  left = right = tall = 0;
  for (char c : s) {
    const Glyph& g = face.glyphs[c - kFirst];
    left = std::min(left, pen - g.origin);
    right = std::max(right, pen - g.origin + g.w);
    tall = std::max(tall, g.h);
    pen += g.advance;
  }
}

bool GlyphCache::width(const Key& k, std::string_view s, int& w) const {
  if (!composable(s) || !has(k, s)) return false;
  int left = 0, right = 0, tall = 0;
  extent(faces_.find(k)->second, s, left, right, tall);
  w = right - left;
  return true;
}

void GlyphCache::wantLetters(const Key& k) {
  auto it = faces_.find(k);
  if (it == faces_.end() || it->second.lettersNoted) return;
  it->second.lettersNoted = true;
  wants_.push_back({k, kLetters});
}

// chars points into chunk_, which the next call overwrites. With nothing kept yet, the 59
// characters of kLetters go out as 16, 16, 16 and 11, provided each chunk is added in between.
bool GlyphCache::pending(Key& k, std::string_view& chars) {
  while (!wants_.empty()) {
    const Want& w = wants_.back();
    size_t n = 0;
    auto it = faces_.find(w.k);
    if (it != faces_.end())
      for (char c : w.chars)
        if (!it->second.glyphs[c - kFirst].kept && n < kChunk) chunk_[n++] = c;
    if (n == 0) {
      wants_.pop_back();
      continue;
    }
    k = w.k;
    chars = std::string_view(chunk_, n);
    return true;
  }
  return false;
}

void GlyphCache::forget(const Key& k) {
  // Key has only operator<, so equal means neither is less. The face's noted flags stay set, so it
  // is not queued again.
  wants_.erase(std::remove_if(wants_.begin(), wants_.end(), [&](const Want& w) { return !(w.k < k) && !(k < w.k); }), wants_.end());
}

size_t GlyphCache::glyphCount() const {
  size_t n = 0;
  for (const auto& [k, face] : faces_)
    for (const Glyph& g : face.glyphs) n += g.kept ? 1 : 0;
  return n;
}

}  // namespace eng
