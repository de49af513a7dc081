#pragma once
// Whether the game's window has the focus, as the platform's focus events report it (through
// game::onFocusLost and game::onFocusGained). The clocks that can end a run by themselves (the
// continue countdown and the timed-play clock) count with delta(), so they stand still while the
// window is in the background or minimised, where the player cannot answer them.
//
// One flag for the whole game, main thread only; it starts focused (a runner without focus events,
// such as the headless one, counts as always focused). A press of the pointer also counts as the
// focus being back: a window takes the focus when it is clicked, so a player who clicks is there
// even if the platform's focus-gained event went astray.
namespace game {

class AppFocus {
 public:
  static bool focused();
  static void setFocused(bool on);
  // The frame's step in game seconds while focused; 0 while not.
  static float delta();
};

}  // namespace game
