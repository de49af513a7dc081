// SDL_ttf's side of measuring text, in the media module.
#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <utility>

#include "engine/render/GlyphMetrics.h"

namespace eng {

namespace {

// The measuring fonts, opened on first use and closed at exit; SDL_ttf counts its users, so this
// neither starts nor stops it for the renderer.
class SdlTextMeasurer final : public TextMeasurer {
 public:
  ~SdlTextMeasurer() override {
    for (auto& [key, f] : fonts_)
      if (f) TTF_CloseFont(f);
    if (up_) TTF_Quit();
  }

  bool glyphMetrics(const std::string& fontFile, int px, GlyphMetrics& out) override {
    TTF_Font* f = font(fontFile, px);
    if (!f) return false;
    // The same calls, and the same numbers, as the glyph cache keeps for a label it lays out.
    for (int c = GlyphMetrics::kFirst; c <= GlyphMetrics::kLast; ++c) {
      GlyphMetrics::Glyph& g = out.glyphs[c - GlyphMetrics::kFirst];
      g = {};
      const auto ch = static_cast<Uint32>(c);
      int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
      if (TTF_GlyphMetrics32(f, ch, &minx, &maxx, &miny, &maxy, &advance) != 0) continue;
      SDL_Surface* surf = TTF_RenderGlyph32_Blended(f, ch, SDL_Color{255, 255, 255, 255});
      if (!surf) continue;
      if (surf->format->format == SDL_PIXELFORMAT_ARGB8888) {
        g.kept = true;
        g.w = surf->w;
        g.origin = -std::min(0, minx);
        g.advance = advance;
      }
      SDL_FreeSurface(surf);
    }
    return true;
  }

  int width(const std::string& fontFile, int px, const std::string& text) override {
    TTF_Font* f = font(fontFile, px);
    int w = -1, h = 0;
    if (!f || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return -1;
    return w;
  }

 private:
  TTF_Font* font(const std::string& file, int px) {
    auto [it, fresh] = fonts_.try_emplace({file, px}, nullptr);
    if (!fresh) return it->second;
    if (!up_ && TTF_Init() == 0) up_ = true;
    if (up_) it->second = TTF_OpenFont(file.c_str(), px);
    return it->second;
  }
  bool up_ = false;
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;  // null: could not be opened
};

}  // namespace

TextMeasurer* sdlTextMeasurer() {
  static SdlTextMeasurer m;
  return &m;
}

}  // namespace eng
