#include "engine/render/TextFit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/Media.h"
#include "engine/platform/Paths.h"
#include "engine/render/Assets.h"
#include "engine/render/GlyphMetrics.h"
#include "engine/render/Text.h"

namespace eng {

namespace {

constexpr int kReferencePx = GlyphMetrics::kMeasuringPx;
// Without the font: DejaVu Sans Bold averages a little under two thirds of an em per character.
constexpr float kEstimatedEm = 0.64f;
constexpr size_t kMaxCached = 2048;

size_t codePoints(const std::string& s) {
  size_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// A one-line width comes from the glyph numbers kept in the data directory, or else from those the
// build measured and shipped beside the binary (SDL_ttf's own either way); a line neither holds, and
// everything when neither fits the font, is SDL_ttf's, the media module opened for it.
class Measurer {
 public:
  static Measurer& get() {
    static Measurer m;
    return m;
  }
  // Width in pixels at kReferencePx; negative when the font cannot be had.
  int width(const std::string& text, bool bold) {
    const int i = bold ? 1 : 0;
    GlyphMetrics* m = metrics(bold);
    int w = -1;
    if (m && m->width(text, w)) return w;
    auto& cache = cache_[i];
    if (auto it = cache.find(text); it != cache.end()) return it->second;
    TextMeasurer* t = measurer();
    w = t ? t->width(Assets::fontPath(bold), kReferencePx, text) : -1;
    if (m && w >= 0 && !GlyphMetrics::composable(text) && m->lines.size() < GlyphMetrics::kMaxLines) {
      m->lines.emplace(text, w);
      dirty_[i] = true;
      return w;
    }
    if (cache.size() >= kMaxCached) cache.clear();
    cache.emplace(text, w);
    return w;
  }

  void keep() {
    for (int i = 0; i < 2; ++i) {
      if (!dirty_[i] || file_[i].empty()) continue;
      dirty_[i] = false;
      metrics_[i].store(file_[i], font_[i], kReferencePx);
    }
  }

 private:
  GlyphMetrics* metrics(bool bold) {
    const int i = bold ? 1 : 0;
    if (tried_[i]) return have_[i] ? &metrics_[i] : nullptr;
    tried_[i] = true;
    font_[i] = Assets::fontPath(bold);
    // Kept only in a data directory the game has made: measuring alone never creates one.
    std::error_code ec;
    const std::string dir = Paths::dataDir();
    if (std::filesystem::is_directory(dir, ec)) file_[i] = dir + "/" + GlyphMetrics::fileName(bold);
    if (!file_[i].empty() && metrics_[i].load(file_[i], font_[i], kReferencePx)) return have_[i] = true, &metrics_[i];
    // The build's numbers are for the font it found: another font, or this one since updated, is
    // not theirs. The data directory gets a copy only of what is measured beyond them, or in place
    // of a file of its own that no longer fits.
    for (const std::string& shipped : media::shippedFileCandidates(GlyphMetrics::fileName(bold))) {
      if (!metrics_[i].load(shipped, font_[i], kReferencePx)) continue;
      have_[i] = true;
      dirty_[i] = !file_[i].empty() && std::filesystem::exists(file_[i], ec);
      return &metrics_[i];
    }
    TextMeasurer* t = measurer();
    if (!t || !t->glyphMetrics(font_[i], kReferencePx, metrics_[i])) return nullptr;
    have_[i] = dirty_[i] = true;
    return &metrics_[i];
  }
  TextMeasurer* measurer() {
    if (!triedBackend_) {
      triedBackend_ = true;
      std::string error;
      const media::Backends* b = media::get(&error);
      if (b && b->measurer) backend_ = b->measurer();
      if (!backend_) Log::warning("TextFit: text cannot be measured with the font (" + error + "); widths are estimated");
    }
    return backend_;
  }
  bool tried_[2] = {false, false};
  bool have_[2] = {false, false};
  bool dirty_[2] = {false, false};  // measured since read: to be written
  std::string font_[2], file_[2];
  GlyphMetrics metrics_[2];
  bool triedBackend_ = false;
  TextMeasurer* backend_ = nullptr;
  std::unordered_map<std::string, int> cache_[2];  // what the kept numbers do not cover
};

}  // namespace

void TextFit::keepMeasurements() { Measurer::get().keep(); }

float TextFit::measure(const std::string& text, float fontSize, bool bold) {
  if (text.empty() || fontSize <= 0) return 0;
  int w = Measurer::get().width(text, bold);
  if (w < 0) return static_cast<float>(codePoints(text)) * kEstimatedEm * fontSize;
  return static_cast<float>(w) * fontSize / static_cast<float>(kReferencePx);
}

float TextFit::fitSize(const std::string& text, float maxSize, float width, bool bold, float minSize) {
  minSize = std::min(minSize, maxSize);
  float w = measure(text, maxSize, bold);
  if (w <= width || w <= 0) return maxSize;
  // Widths are linear in the size: one division, rounded down to a tenth so it never overshoots.
  float s = std::floor(maxSize * width / w * 10.0f) / 10.0f;
  return std::clamp(s, minSize, maxSize);
}

std::string TextFit::cut(const std::string& text, float fontSize, float width, bool bold) {
  if (measure(text, fontSize, bold) <= width) return text;
  // Whole characters off the end until the rest and the ellipsis fit.
  std::string head = text;
  while (!head.empty()) {
    size_t i = head.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(head[i]) & 0xC0) == 0x80) --i;
    head.erase(i);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    if (measure(head + "\u2026", fontSize, bold) <= width) break;
  }
  return head + "\u2026";
}

Text* TextFit::label() const { return object() ? object()->getComponent<Text>() : nullptr; }

void TextFit::fit() {
  Text* t = label();
  if (!t || !object()->hasRect) return;
  if (baseSize_ <= 0) baseSize_ = t->fontSize;
  const float width = object()->rect.w * widthShare;
  if (t->text == fittedText_ && width == fittedWidth_) return;
  fittedWidth_ = width;
  t->fontSize = fitSize(t->text, baseSize_, width, t->bold, minFontSize);
  // A text that fits is left as it is (not copied through cut: a long line would allocate).
  if (ellipsis && measure(t->text, t->fontSize, t->bold) > width) t->text = cut(t->text, t->fontSize, width, t->bold);
  fittedText_ = t->text;
}

void TextFit::setFontSize(float size) {
  baseSize_ = size;
  fittedWidth_ = -1;
  fit();
}

void TextFit::awake() { fit(); }

void TextFit::update() { fit(); }

void TextFit::reflect(Reflector& r) {
  r.field("minFontSize", minFontSize);
  r.field("widthShare", widthShare);
}

}  // namespace eng
