#pragma once
// The controls over a replay in the window: a way out and the speed (1x, 2x, 4x, the current one
// lit). They are drawn by the runner over the scene and answer the live pointer, which a replay
// otherwise ignores; they are no part of the scene, so the replayed game never sees them.
//
// Positions are reference pixels (1080 x 1920, origin bottom left, y up).
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>

#include "engine/render/Letterbox.h"
#include "engine/core/Math.h"

namespace app {

class WatchOverlay {
 public:
  struct Box {
    float x, y, w, h;  // bottom-left corner and size
    bool contains(eng::Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  };
  static constexpr int kSpeeds[3] = {1, 2, 4};
  // Along the bottom, over the hazard stripe's inner edge: the top holds the score and the pause button.
  static constexpr Box kLeave{40, 70, 300, 100};
  static Box speedBox(int i) { return {1080.0f - 40.0f - 3 * 112.0f + 112.0f * static_cast<float>(i), 70, 112, 100}; }

  enum class Hit { None, Leave, Speed };
  // What a press at `p` asks for; `speed` is set for Hit::Speed.
  static Hit hit(eng::Vec2 p, int& speed);

  WatchOverlay() = default;
  ~WatchOverlay();
  WatchOverlay(const WatchOverlay&) = delete;
  WatchOverlay& operator=(const WatchOverlay&) = delete;

  void draw(SDL_Renderer* r, const eng::Letterbox& box, int speed);

 private:
  SDL_Texture* label(SDL_Renderer* r, const std::string& text, int px, SDL_Color color, int& w, int& h);
  TTF_Font* font(int px);
  bool ttf_ = false;
  SDL_Renderer* owner_ = nullptr;
  std::map<int, TTF_Font*> fonts_;
  struct Label {
    SDL_Texture* tex;
    int w, h;
  };
  std::map<std::pair<std::string, int>, Label> labels_;
};

}  // namespace app
