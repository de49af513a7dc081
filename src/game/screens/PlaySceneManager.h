#pragma once
// The play screen's controller: prepares a run, runs the main ball's drag step each frame, the pause
// panel (freeze, resume, the way home), the danger alert and the game-over panel, and the desktop
// keys beside the touch controls (Escape or P pause and resume).
//
// Fades: each of the two panels has one fade at a time. Starting a fade on a panel ends the one
// already running on it (FadeOut ends FadeIn and the other way round, hideGOPanel and the game-over
// fades likewise), so the newest request always finishes, from the opacity the panel has: resume
// pressed while the pause panel is still coming in fades it straight out with no freeze, and pause
// pressed while it is going out brings it back in and freezes the game. Leaving for the menu ends a
// pause fade too, so the menu never starts frozen.
//
// Pausing is refused while a life is over (from the fatal contact until a continue brings the ball
// back) and while the game-over panel is up: the burst runs at a tenth of the speed, and a pause
// there would freeze it and then resume it at full speed.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"

namespace game {

class MainBallMovement;

class PlaySceneManager : public eng::Component {
 public:
  static constexpr const char* kTypeName = "PlaySceneManager";
  const char* typeName() const override { return kTypeName; }

  // --- links
  eng::Object* mainBall = nullptr;
  eng::Object* pausePanel = nullptr;
  eng::Object* homeButton = nullptr;
  eng::Object* resumeButton = nullptr;
  eng::Object* pauseButton = nullptr;
  eng::Object* gameOverPanel = nullptr;
  eng::Object* goDots = nullptr;
  // The run's score on the game-over panel, written when the panel comes in (may be unset).
  eng::Text* goScoreText = nullptr;
  // Why the life ended (a localized line chosen by the main ball's lifeEnd) and the best score of
  // the mode being played, both written when the panel comes in (may be unset).
  eng::Text* goCauseText = nullptr;
  eng::Text* goBestText = nullptr;
  eng::Object* tutorialPanel = nullptr;
  eng::Object* timerPanel = nullptr;
  eng::Object* alertPanel = nullptr;
  eng::Object* topPanel = nullptr;
  eng::Object* leaderboardPanel = nullptr;
  struct LeaderboardRow {
    eng::Object* row = nullptr;
    eng::Text* rankName = nullptr;  // "rank   name"
    eng::Text* score = nullptr;
  };
  std::vector<LeaderboardRow> leaderboardRows;  // top first, kLeaderboardRows of them

  // --- state
  eng::Vec3 screenBounds;
  bool dragging = false;
  eng::Vec3 lastMousePoint;
  // Press-and-drag on the controller's own object (world units). The play scene gives that object
  // no collider, so the engine never routes a press to it; the handlers stay callable by name.
  eng::Vec3 screenPoint1, offset1, oldPosition;
  float distance = 0;
  float dist_multiplier = 1.0f;
  int userRank = -1;
  bool leaderboardFaded = true;
  // Text colour of a leaderboard row that does not hold the local player (scene data); the local
  // player's row is cyan while it holds the player and gets this colour back when refilled.
  eng::Color leaderboardRowColor = eng::Color(1, 1, 1, 1);

  // The drag step: the ball follows the pointer's motion at 1/50 world unit per pixel.
  void dragStep();
  void onPressOnController();
  void onDragFromController();

  // --- pause panel (buttons and keys)
  void pausePressed();
  void pauseClosePressed();
  void loadMainScene();
  eng::Routine FadeIn();
  eng::Routine FadeOut();
  void onPointerEnterHomeButton();
  void onPointerExitHomeButton();
  void onPointerEnterResumeButton();
  void onPointerExitResumeButton();
  // True while a run is in play: a life in progress, no game-over panel, the scene not being left.
  bool canPause() const;
  // Escape and P: pause when playing, resume when the panel is up or coming in.
  void togglePause();
  // The window lost the focus (the desktop's "app went to the background"): opens the pause panel of
  // the running play screen, if any, when it may pause and is not paused already. True if it did.
  static bool applicationPaused();

  void dangerAlert(int lowHigh);

  // --- in-game leaderboard panel: refreshed every 10 s of game time, shown every 30 s for 10 s.
  void startLeaderboardRefresh();
  void updateScores();
  void getUserRank();
  void displayLocalLeaderboard();
  // False (and nothing shown) while a praise is on screen.
  bool fadeInLeaderboard();
  void fadeOutLeaderboard();
  void fadeLeaderboardInOut();
  eng::Routine FadeInLB();
  eng::Routine FadeOutLB();

  // --- game-over panel
  void gameOverActivate();
  void gameOverDeactivate();
  void hideGOPanel();
  void showAdToContinue();
  eng::Routine FadeInGOPanel();
  eng::Routine FadeOutGOPanel();

  void disableTutorialPanel();

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

 private:
  MainBallMovement* ballBehaviour() const;
  void endJelly();
  // The fade running on each panel; a new one replaces it (replaceRoutine).
  eng::RoutineHandle pauseFade_;
  eng::RoutineHandle goFade_;
  // The leaderboard panel follows the same rule: a fade-out asked for while it is still coming in
  // (a wave or a praise right at the 30-second mark) takes over instead of fighting the fade-in.
  eng::RoutineHandle leaderboardFade_;
  // Set by pausePressed, cleared by pauseClosePressed: the way the pause panel is going.
  bool pauseOpen_ = false;
  bool leaving_ = false;
};

}  // namespace game
