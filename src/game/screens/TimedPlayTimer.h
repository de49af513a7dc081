#pragma once
// The clock of timed play: counts the run's seconds down in game time (so it stands still while the
// pause panel freezes the game and runs on behind the game-over panel), and only while the window
// has the focus (AppFocus), so a run is not lost in the background; shows them as "mm:ss", and
// ends the run through the main ball when they are used up. The end of the time offers no continue.
//
// Scene: on the play screen's `timerPanel`, which the play screen shows only in timed play; needs
// `timeText` (a label, usually a child of the panel) and `mbm` (the main ball's behaviour).
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Text.h"

namespace game {

class MainBallMovement;

class TimedPlayTimer : public eng::Component {
 public:
  static constexpr const char* kTypeName = "TimedPlayTimer";
  const char* typeName() const override { return kTypeName; }

  // --- links
  eng::Text* timeText = nullptr;
  MainBallMovement* mbm = nullptr;

  // --- settings and state (seconds of game time that pass while the window has the focus)
  float timeAmt = 300;  // length of a timed run
  float time = 300;     // left; set to timeAmt at start
  int minutes = 0;      // as last shown
  int secs = 0;

  // "{0:00}:{1:00}": minutes and seconds with at least two digits each ("04:59", "123:05").
  static std::string format(int minutes, int secs);

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

 private:
  // Ends the run unless it has already been left in this frame (by giving up on the game-over
  // panel), so that a give-up is never also counted as the time running out.
  void endRun();
};

}  // namespace game
