#pragma once
// The game speed (the engine's global time scale: 1 in play, 0.1 during a burst, 0 frozen) has one
// writer in the game: this. Every part asks for a speed with its reason; the rule below decides and
// writes the result to the engine at once. Nothing else in the game may call eng::Time::setTimeScale.
//
// The rule:
// - A slowing request (the pause panel fully shown: 0; the controls' pause: 0; a burst: 0.1) stays
//   in force until the next full-speed request.
// - With several slowing requests in force the latest one decides: the pause panel shown during a
//   burst freezes the game, and a burst asked of a frozen game (only a script can: no contact
//   happens at speed 0) plays at 0.1.
// - A full-speed request, whatever its reason, ends every slowing request: closing the pause panel
//   during a burst resumes at 1, not at 0.1, and the end of a burst also ends a pause in force.
// - No request in force: 1.
// Requests that must not end a pause or a burst (the jelly's) are not made; that is the caller's rule.
#include <vector>

namespace game {

class GameSpeed {
 public:
  enum class Slow {
    PausePanel,  // the pause panel has faded fully in
    Halt,        // the controls' pause
    Burst,       // the burst after a fatal contact
  };
  enum class Full {
    PauseClosing,   // the pause panel starts to fade out
    Unpause,        // the controls' unpause
    BurstOver,      // the burst's last step
    Jelly,          // a jelly fading in or out
    GameOverPanel,  // the game-over panel starts to fade in
    LeavingPlay,    // the play scene hands over to the menu
  };

  static constexpr float kFrozen = 0.0f;
  static constexpr float kBurst = 0.1f;
  static constexpr float kFull = 1.0f;

  static void slow(Slow why);
  static void full(Full why);
  // The speed the rule gives for the requests in force.
  static float speed();
  static bool inForce(Slow why);
  // The slowing requests in force, the latest last.
  static const std::vector<Slow>& held();
  static float speedOf(Slow why);
};

}  // namespace game
