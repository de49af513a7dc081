#pragma once
// The game-services platform's fixed point in the frame: after the routines, tweens and particles,
// before drawing. Every completion of a leaderboard request reaches the game here.
#include "engine/core/Engine.h"

namespace game {

class ServicesPump : public eng::System {
 public:
  void afterUpdate(float, float) override;
  // Adds the pump to the engine once, and keeps the platform's score texts in the game's language.
  static void install(eng::Engine& engine);
};

}  // namespace game
