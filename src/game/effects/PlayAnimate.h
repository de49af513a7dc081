#pragma once
// Makes a button pulse: every 0.8 s of game time its x scale widens to 1.07 and comes back to 1,
// for as long as the object exists. Only the x scale moves. No pulse while the player has asked for
// reduced motion (Preferences).
//
// The beat is a looping rotation by 0 (the tween package has no plain timer). While it runs, the
// object's rotation stays pinned to the one it had when the beat began, so do not put this on an
// object that something else rotates.
//
// Scene: on the menu's play button.
#include "engine/core/Component.h"

namespace game {

class PlayAnimate : public eng::Component {
 public:
  static constexpr const char* kTypeName = "PlayAnimate";
  const char* typeName() const override { return kTypeName; }

  static constexpr float kBeat = 0.8f;        // seconds between pulses
  static constexpr float kWide = 1.07f;       // x scale at the top of a pulse
  static constexpr float kHalfPulse = 0.4f;   // seconds to widen, to wait, and to come back

  // One pulse: widen, then come back after a pause.
  void anim();

  void start() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
