#pragma once
// Steps every active particle emitter once per frame, after the tweens' turn in the frame.
// Emitters count game time (frozen with the game) unless they ask for real time.
#include "engine/core/Engine.h"

namespace eng {

class ParticleModule : public System {
 public:
  void afterUpdate(float dt, float unscaledDt) override;
};

}  // namespace eng
