/*
 * Works out a client rectangle that fits a screen together with its frame, and turns a window's
 * place into JSON text and back. On the way in, a file's text passes through the parser's range
 * checks, and only a complete result comes out as a rectangle that placeWindow can take as its
 * saved place. On the way out, the text is written atomically once the data directory is there.
 * Nothing is kept between calls.
 */
#include "engine/platform/WindowGeometry.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/store/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"

namespace eng {

namespace {

// A window file holds a few dozen bytes.
constexpr size_t kMaxFileBytes = 4096;
// Past any desktop: a size or place beyond this is a damaged file, not a screen.
constexpr int kMaxCoordinate = 1 << 16;

// Both sides must be positive before multiplying, since two negative gaps would give a positive
// area. Rectangles that only touch count as 0.
long long overlap(const ScreenRect& a, const ScreenRect& b) {
  const long long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const long long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Low when the window cannot reach the minimum there: the screen wins then.
int clampSide(int v, int lo, int hi) { return hi < lo ? hi : std::clamp(v, lo, hi); }

// The start that keeps [start, start + size) within [lo, hi), the low edge first (the title bar
// is the part to keep reachable).
int clampStart(int start, int size, int lo, int hi) { return std::max(lo, std::min(start, hi - size)); }

}  // namespace

ScreenRect placeWindow(const std::vector<ScreenRect>& usable, const WindowFrame& frame,
                       const std::optional<ScreenRect>& saved, int preferredW, int preferredH) {
  if (usable.empty()) return {0, 0, preferredW, preferredH};
  const ScreenRect* screen = &usable.front();
  // The strict comparison leaves a tie with the earlier screen, and a saved place that overlaps
  // none with the primary.
  if (saved) {
    long long best = 0;
    for (const ScreenRect& s : usable)
      if (long long o = overlap(s, *saved); o > best) best = o, screen = &s;
  }
  // The room for the client area once the frame is around it.
  const ScreenRect room{screen->x + frame.left, screen->y + frame.top, std::max(1, screen->w - frame.left - frame.right),
                        std::max(1, screen->h - frame.top - frame.bottom)};
  ScreenRect out;
  // Sizes are settled before positions, because clampStart needs the final size. With a room from
  // y 40 to 1040, a saved y of 500 and height of 960 moves up to 80.
  if (saved) {
    out.w = clampSide(saved->w, kMinWindowWidth, room.w);
    out.h = clampSide(saved->h, kMinWindowHeight, room.h);
    out.x = clampStart(saved->x, out.w, room.x, room.x + room.w);
    out.y = clampStart(saved->y, out.h, room.y, room.y + room.h);
    return out;
  }
  // Height leads and width follows the preferred ratio: 540 x 960 in a room 728 high becomes 409 x
  // 728. If that is too wide, the width leads instead.
  out.h = std::min(preferredH, room.h);
  out.w = static_cast<int>(static_cast<long long>(out.h) * preferredW / preferredH);
  if (out.w > room.w) {
    out.w = room.w;
    out.h = static_cast<int>(static_cast<long long>(out.w) * preferredH / preferredW);
  }
  // The minimum may override the ratio: a room 400 high first gives 225 x 400, then 270 x 400.
  out.w = clampSide(out.w, kMinWindowWidth, room.w);
  out.h = clampSide(out.h, kMinWindowHeight, room.h);
  out.x = room.x + (room.w - out.w) / 2;
  out.y = room.y + (room.h - out.h) / 2;
  return out;
}

std::string formatSavedWindow(const SavedWindow& s) {
  nlohmann::json j{{"x", s.rect.x}, {"y", s.rect.y}, {"width", s.rect.w}, {"height", s.rect.h}, {"fullscreen", s.fullscreen}};
  return j.dump(2) + "\n";
}

// Parsing without exceptions turns malformed text into a value that is not an object, so the first
// check rejects it too.
std::optional<SavedWindow> parseSavedWindow(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  // Fractions and quoted numbers are refused, and the range is checked before narrowing to int.
  auto whole = [&](const char* key, int& out, int lo) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const long long v = it->get<long long>();
    if (v < lo || v > kMaxCoordinate) return false;
    out = static_cast<int>(v);
    return true;
  };
  SavedWindow s;
  if (!whole("x", s.rect.x, -kMaxCoordinate) || !whole("y", s.rect.y, -kMaxCoordinate) || !whole("width", s.rect.w, 1) ||
      !whole("height", s.rect.h, 1))
    return std::nullopt;
  // The key may be absent, which means windowed, but a value of another type rejects the whole
  // text.
  if (auto it = j.find("fullscreen"); it != j.end()) {
    if (!it->is_boolean()) return std::nullopt;
    s.fullscreen = it->get<bool>();
  }
  return s;
}

std::string savedWindowPath() { return Paths::dataDir() + "/window.json"; }

// A failed read gives nothing and logs nothing here; only text that was read but not accepted is
// warned about.
std::optional<SavedWindow> loadSavedWindow(const std::string& path) {
  std::string text;
  if (!readSmallFile(path, kMaxFileBytes, text)) return std::nullopt;
  auto s = parseSavedWindow(text);
  if (!s) Log::warning("Window: " + path + " cannot be read; the window opens at its default place");
  return s;
}

// If the directory cannot be made, the write is not tried. A failed write adds no reason of its
// own to the warning.
bool storeSavedWindow(const std::string& path, const SavedWindow& s) {
  std::string why;
  if (!Paths::ensureDataDir(&why) || !writeFileAtomically(path, formatSavedWindow(s))) {
    Log::warning("Window: cannot keep the window's place in " + path + (why.empty() ? "" : ": " + why));
    return false;
  }
  return true;
}

}  // namespace eng
