#include "engine/render/TextFit.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/render/Assets.h"
#include "engine/render/GlyphCache.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"

namespace eng {

namespace {

// Pixel size the fonts are opened at for measuring; widths scale linearly from it.
constexpr int kReferencePx = 100;
// Without the font: DejaVu Sans Bold averages a little under two thirds of an em per character.
constexpr float kEstimatedEm = 0.64f;
constexpr size_t kMaxCached = 2048;

size_t codePoints(const std::string& s) {
  size_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The measuring fonts, opened on first use and closed at exit; SDL_ttf counts its users, so this
// neither starts nor stops it for the renderer.
class Measurer {
 public:
  static Measurer& get() {
    static Measurer m;
    return m;
  }
  ~Measurer() {
    for (TTF_Font*& f : fonts_)
      if (f) TTF_CloseFont(f);
    if (up_) TTF_Quit();
  }
  // Width in pixels at kReferencePx; negative when the font cannot be had.
  int width(const std::string& text, bool bold) {
    TTF_Font* f = font(bold);
    // A line the glyph cache lays out is measured from its kept glyphs, to the pixel what SDL_ttf
    // says, without SDL_ttf's allocations for every new score or name.
    if (f && GlyphCache::composable(text)) {
      const GlyphCache::Key key{kReferencePx, bold, 0};
      int w = -1;
      if ((glyphs_.has(key, text) || glyphs_.add(key, f, text)) && glyphs_.width(key, text, w)) return w;
    }
    auto& cache = cache_[bold ? 1 : 0];
    if (auto it = cache.find(text); it != cache.end()) return it->second;
    int w = -1, h = 0;
    if (f && TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) w = -1;
    if (cache.size() >= kMaxCached) cache.clear();
    cache.emplace(text, w);
    return w;
  }

 private:
  TTF_Font* font(bool bold) {
    const int i = bold ? 1 : 0;
    if (tried_[i]) return fonts_[i];
    tried_[i] = true;
    if (!up_ && TTF_Init() == 0) up_ = true;
    if (up_) fonts_[i] = TTF_OpenFont(Assets::fontPath(bold).c_str(), kReferencePx);
    return fonts_[i];
  }
  bool up_ = false;
  bool tried_[2] = {false, false};
  TTF_Font* fonts_[2] = {nullptr, nullptr};
  std::unordered_map<std::string, int> cache_[2];  // what the glyph cache does not lay out
  GlyphCache glyphs_;
};

}  // namespace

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
  if (ellipsis) t->text = cut(t->text, t->fontSize, width, t->bold);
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
