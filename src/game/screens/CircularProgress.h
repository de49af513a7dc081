#pragma once
// The ten-second countdown ring of the game-over panel: the player continues the lost run (same value
// and score) or gives up; when the ring runs out, giving up happens by itself. Runs only while the
// panel is shown; its time is reset by a continue, so a later game over in the same run starts a
// fresh ten seconds.
//
// Scene: on the ring object inside the play screen's `gameOverPanel`, with an eng::Image
// (radialFill on, sprite "ring_progress") on the same object; needs `timeText` (the seconds label)
// and `psm` (the play screen's controller, whose `mainBall` it reads). The panel's continue button
// calls continuePressed and its give-up button giveUpPressed.
#include "engine/core/Component.h"
#include "engine/render/Image.h"
#include "engine/render/Text.h"

namespace game {

class MainBallMovement;
class PlaySceneManager;

class CircularProgress : public eng::Component {
 public:
  static constexpr const char* kTypeName = "CircularProgress";
  const char* typeName() const override { return kTypeName; }

  // --- links
  eng::Image* fillImg = nullptr;  // taken from the own object at start
  eng::Text* timeText = nullptr;
  PlaySceneManager* psm = nullptr;
  MainBallMovement* mbm = nullptr;  // looked up on psm's mainBall each time a button is used

  // --- settings and state (seconds of game time that pass while the window has the focus)
  float timeAmt = 10;
  float time = 10;

  void continuePressed();
  void giveUpPressed();

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

 private:
  MainBallMovement* lookUpMainBall();
  // Operations of the play screen reached by their names.
  void callPlayScreen(const char* op);
};

}  // namespace game
