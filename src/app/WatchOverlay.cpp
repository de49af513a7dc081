#include "app/WatchOverlay.h"

#include <cmath>
#include <vector>

#include "engine/render/Assets.h"
#include "engine/ui/Localization.h"

namespace app {

namespace {

// The menu's "Watch best run" entries: dark, see-through, white bold text; the lit speed inverts.
constexpr SDL_Color kPanel{13, 8, 36, 150};
constexpr SDL_Color kLit{255, 255, 255, 235};
constexpr SDL_Color kText{255, 255, 255, 255};
constexpr SDL_Color kInk{62, 47, 107, 255};
constexpr float kCorner = 28;     // reference pixels
constexpr float kTextPx = 40;     // reference pixels
constexpr int kCornerSteps = 6;   // segments per rounded corner

std::string text(const char* key) { return eng::Localization::global().get("GTStringTable", key); }

// A rounded rectangle as a triangle fan around its centre, in output pixels.
void fillRounded(SDL_Renderer* r, const SDL_FRect& rc, float radius, SDL_Color c) {
  radius = std::min(radius, std::min(rc.w, rc.h) / 2);
  std::vector<SDL_Vertex> v;
  const SDL_FPoint centre{rc.x + rc.w / 2, rc.y + rc.h / 2};
  v.push_back({centre, c, {0, 0}});
  const SDL_FPoint corners[4] = {{rc.x + rc.w - radius, rc.y + radius},
                                 {rc.x + radius, rc.y + radius},
                                 {rc.x + radius, rc.y + rc.h - radius},
                                 {rc.x + rc.w - radius, rc.y + rc.h - radius}};
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s <= kCornerSteps; ++s) {
      // Screen y grows downwards: the corners go top right, top left, bottom left, bottom right.
      const float a = static_cast<float>(M_PI) / 2 * (static_cast<float>(k) + static_cast<float>(s) / kCornerSteps);
      v.push_back({{corners[k].x + radius * std::cos(a), corners[k].y - radius * std::sin(a)}, c, {0, 0}});
    }
  std::vector<int> idx;
  const int ring = static_cast<int>(v.size()) - 1;
  for (int i = 0; i < ring; ++i) {
    idx.push_back(0);
    idx.push_back(1 + i);
    idx.push_back(1 + (i + 1) % ring);
  }
  SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

SDL_FRect toPixels(const eng::Letterbox& box, const WatchOverlay::Box& b) {
  const eng::Vec2 topLeft = box.toPixels({b.x, b.y + b.h});
  return {topLeft.x, topLeft.y, b.w * box.scale, b.h * box.scale};
}

}  // namespace

WatchOverlay::Hit WatchOverlay::hit(eng::Vec2 p, int& speed) {
  if (kLeave.contains(p)) return Hit::Leave;
  for (int i = 0; i < 3; ++i)
    if (speedBox(i).contains(p)) {
      speed = kSpeeds[i];
      return Hit::Speed;
    }
  return Hit::None;
}

WatchOverlay::~WatchOverlay() {
  for (auto& [key, l] : labels_) SDL_DestroyTexture(l.tex);
  for (auto& [px, f] : fonts_)
    if (f) TTF_CloseFont(f);
  if (ttf_) TTF_Quit();
}

TTF_Font* WatchOverlay::font(int px) {
  if (!ttf_) {
    if (TTF_Init() != 0) return nullptr;
    ttf_ = true;
  }
  auto [it, fresh] = fonts_.try_emplace(px, nullptr);
  if (fresh) it->second = TTF_OpenFont(eng::Assets::fontPath(true).c_str(), px);
  return it->second;
}

SDL_Texture* WatchOverlay::label(SDL_Renderer* r, const std::string& s, int px, SDL_Color color, int& w, int& h) {
  // Texts are few (the way out and three speeds, in one language): built once per size and colour.
  const std::string key = s + '\x1f' + std::to_string(color.r);
  auto it = labels_.find({key, px});
  if (it == labels_.end()) {
    TTF_Font* f = font(px);
    SDL_Surface* surface = f ? TTF_RenderUTF8_Blended(f, s.c_str(), color) : nullptr;
    SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(r, surface) : nullptr;
    Label l{tex, surface ? surface->w : 0, surface ? surface->h : 0};
    if (surface) SDL_FreeSurface(surface);
    it = labels_.emplace(std::make_pair(key, px), l).first;
  }
  w = it->second.w;
  h = it->second.h;
  return it->second.tex;
}

void WatchOverlay::draw(SDL_Renderer* r, const eng::Letterbox& box, int speed) {
  if (box.scale <= 0) return;
  if (owner_ != r) {
    // Textures belong to one SDL renderer.
    for (auto& [key, l] : labels_) SDL_DestroyTexture(l.tex);
    labels_.clear();
    owner_ = r;
  }
  const int px = std::max(8, static_cast<int>(std::lround(kTextPx * box.scale)));
  auto centred = [&](const SDL_FRect& rc, const std::string& s, SDL_Color color) {
    int w = 0, h = 0;
    SDL_Texture* t = label(r, s, px, color, w, h);
    if (!t) return;
    // Never wider than its box: a long translation shrinks rather than spills.
    const float fit = std::min(1.0f, (rc.w - 16 * box.scale) / static_cast<float>(std::max(1, w)));
    const SDL_FRect dst{rc.x + (rc.w - static_cast<float>(w) * fit) / 2, rc.y + (rc.h - static_cast<float>(h) * fit) / 2,
                        static_cast<float>(w) * fit, static_cast<float>(h) * fit};
    SDL_RenderCopyF(r, t, nullptr, &dst);
  };
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  const SDL_FRect leave = toPixels(box, kLeave);
  fillRounded(r, leave, kCorner * box.scale, kPanel);
  centred(leave, text("watch_leave"), kText);

  // One bar for the three speeds, the current one lit.
  const Box first = speedBox(0), last = speedBox(2);
  const SDL_FRect bar = toPixels(box, {first.x, first.y, last.x + last.w - first.x, first.h});
  fillRounded(r, bar, kCorner * box.scale, kPanel);
  for (int i = 0; i < 3; ++i) {
    const SDL_FRect seg = toPixels(box, speedBox(i));
    const bool lit = kSpeeds[i] == speed;
    if (lit) fillRounded(r, {seg.x + 6 * box.scale, seg.y + 6 * box.scale, seg.w - 12 * box.scale, seg.h - 12 * box.scale},
                         (kCorner - 6) * box.scale, kLit);
    centred(seg, std::to_string(kSpeeds[i]) + "x", lit ? kInk : kText);
  }
}

}  // namespace app
