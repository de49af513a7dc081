#pragma once
// A busy play screen for the benchmarks: the game as the runners build it, past the first-run
// lesson, twenty seconds into a run, kept alive in rainbow mode (which makes no contact fatal), with
// optional extra falling balls, an optional software renderer drawing into a 540 x 960 surface, and
// optionally a held, moving pointer (the way the bot plays).
#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Options.h"
#include "app/Session.h"
#include "engine/core/Engine.h"
#include "engine/ui/Input.h"
#include "engine/core/Object.h"
#include "engine/render/Renderer.h"
#include "game/core/AdvMgr.h"
#include "game/core/GameManager.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/services/LeaderboardManager.h"
#include "game/scenes/PlayTemplates.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"

namespace bench {

// The game-wide managers forget the session that ended, so that the next one starts like a new
// process.
inline void resetGame() {
  game::GameManager::resetForNewSession();
  game::AndroidLeaderboardManager::resetForNewSession();
  game::LeaderboardManager::resetForNewSession();
  game::AdvMgr::resetForNewSession();
  eng::Input::get().reset();
}

struct RigOptions {
  int extraBalls = 0;
  bool renderer = false;  // draw every frame through SDL's software renderer
  bool pointerHeld = false;
  double warmSeconds = 20;  // game seconds played before measuring
  unsigned seed = 5;
};

class PlayRig {
 public:
  explicit PlayRig(RigOptions o = {}) : opts_(o) {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() / ("gobble-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::remove_all(dir_);
    resetGame();
    app::Options ao;
    ao.dataDir = dir_.string();
    ao.seed = o.seed;
    session_ = std::make_unique<app::Session>(ao, false);
    if (o.renderer) {
      surface_ = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
      sdl_ = SDL_CreateSoftwareRenderer(surface_);
      // Rasters kept on disk in the run's data directory, as the game keeps them.
      renderer_ = std::make_unique<eng::Renderer>(sdl_, (dir_ / "rasters").string());
      engine().addSystem(renderer_.get());
    }
    for (int i = 0; i < 40; ++i) engine().frame(1.0 / 60);
    if (auto* gm = game::GameManager::Instance()) gm->tutorialDone = true;
    engine().loadScene("PlayScene");
    engine().frame(1.0 / 60);
    addExtras(o.extraBalls);
    if (o.pointerHeld) eng::Input::get().feedPress({540, 700});
    for (int i = 0; i < static_cast<int>(o.warmSeconds * 60); ++i) frame();
  }
  ~PlayRig() {
    if (renderer_) engine().removeSystem(renderer_.get());
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
    session_.reset();
    resetGame();
    std::filesystem::remove_all(dir_);
  }
  PlayRig(const PlayRig&) = delete;
  PlayRig& operator=(const PlayRig&) = delete;

  eng::Engine& engine() { return session_->engine(); }
  eng::Renderer* renderer() { return renderer_.get(); }
  SDL_Renderer* sdlRenderer() { return sdl_; }
  bool playing() { return engine().sceneName() == "PlayScene"; }
  bool isExtra(const eng::Object* o) const {
    for (auto& r : extras_)
      if (r.get() == o) return true;
    return false;
  }

  // One frame of play. Before it, the extra balls that fell past the lower edge go back to the top
  // (they stay on screen, above the main ball) and a held pointer moves a little, as a dragging
  // finger does.
  void frame() {
    if (auto* gm = game::GameManager::Instance()) gm->rainbowEnabled = true;
    keepExtras();
    if (opts_.pointerHeld) {
      ++tick_;
      eng::Input::get().feedMove({540 + 120 * std::sin(static_cast<float>(tick_) * 0.05f), 700 + 40 * std::cos(static_cast<float>(tick_) * 0.031f)});
    }
    engine().frame(1.0 / 60);
  }

  // The extra balls' vertical range (world units) and their fall speed.
  static constexpr float kTop = 4.6f, kBottom = -1.2f;

 private:
  void addExtras(int n) {
    auto* fbs = engine().findFirst<game::FallingBallSpawner>(false);
    eng::Object* parent = fbs ? (fbs->ballParent ? fbs->ballParent : fbs->object()) : nullptr;
    for (int i = 0; i < n; ++i) {
      eng::Object* b = engine().instantiate(game::kColorBallTemplate, parent);
      if (!b) break;
      const int cols = 10;
      const float x = -2.4f + 4.8f * static_cast<float>(i % cols) / (cols - 1);
      const float y = kBottom + (kTop - kBottom) * std::fmod(0.37f * static_cast<float>(i / cols) + 0.05f * static_cast<float>(i % cols), 1.0f);
      b->setWorldPosition({x, y, 0});
      b->setActive(true);
      if (auto* fb = b->getComponent<game::FallingBall>()) {
        fb->fallSpeed = 0.6f + 0.2f * static_cast<float>(i % 7);
        fb->falling = true;
      }
      extras_.push_back(b->ref());
    }
  }

  void keepExtras() {
    for (auto& r : extras_) {
      eng::Object* b = r.get();
      if (!b) continue;
      eng::Vec3 p = b->worldPosition();
      if (p.y < kBottom) b->setWorldPosition({p.x, kTop, 0});
      if (!b->activeSelf()) {
        b->setActive(true);
        if (auto* fb = b->getComponent<game::FallingBall>()) fb->falling = true;
      }
    }
  }

  RigOptions opts_;
  std::filesystem::path dir_;
  std::unique_ptr<app::Session> session_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<eng::Renderer> renderer_;
  std::vector<eng::Ref<eng::Object>> extras_;
  long tick_ = 0;
};

}  // namespace bench
