#include "game/screens/CircularProgress.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Reflect.h"
#include "game/screens/AppFocus.h"
#include "game/mainball/MainBallMovement.h"
#include "game/screens/PlaySceneManager.h"

namespace game {

void CircularProgress::start() {
  fillImg = obj().getComponent<eng::Image>();
  time = timeAmt;
}

void CircularProgress::update() {
  if (!(time > 0)) {
    giveUpPressed();
    return;
  }
  // Stands still while the window is in the background: a player who switched away keeps the run.
  time -= AppFocus::delta();
  if (fillImg) fillImg->fillAmount = time / timeAmt;
  int left = static_cast<int>(std::ceil(time));
  if (timeText) timeText->text = left > 0 ? std::to_string(left) : std::string();
}

MainBallMovement* CircularProgress::lookUpMainBall() {
  mbm = (psm && psm->mainBall) ? psm->mainBall->getComponent<MainBallMovement>() : nullptr;
  return mbm;
}

void CircularProgress::callPlayScreen(const char* op) {
  if (!psm || !eng::callOp(*psm, op)) eng::Log::error(std::string("CircularProgress: the play screen has no ") + op);
}

void CircularProgress::giveUpPressed() {
  MainBallMovement* ball = lookUpMainBall();
  // The run may already have been left in this frame (the timed clock ran out): leaving destroys the
  // main ball at the end of the frame and marks it at once. The run must not end twice.
  if (!ball || ball->obj().isDestroyed()) return;
  callPlayScreen("gameOverDeactivate");
  ball->loadMainScene();
}

void CircularProgress::continuePressed() {
  time = timeAmt;
  callPlayScreen("showAdToContinue");
  callPlayScreen("hideGOPanel");
  if (MainBallMovement* ball = lookUpMainBall()) ball->setBallAppear();
}

void CircularProgress::reflect(eng::Reflector& r) {
  r.field("timeAmt", timeAmt);
  r.field("time", time);
  r.op0("continuePressed", [this] { continuePressed(); });
  r.op0("giveUpPressed", [this] { giveUpPressed(); });
}

}  // namespace game
