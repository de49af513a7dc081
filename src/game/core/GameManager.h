#pragma once
// The one game-wide manager: settings, statistics kept between launches, the run-wide flags through
// which every part of the game talks, the background music and its fades, and best-score bookkeeping.
// Reached only through GameManager::Instance(), which is null once the application is ending.
#include <memory>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/platform/ReviewService.h"
#include "engine/time/Routine.h"
#include "engine/store/Store.h"
#include "game/core/Singleton.h"

namespace game {

class GameManager : public Singleton<GameManager> {
 public:
  static constexpr const char* kTypeName = "GameManager";
  const char* typeName() const override { return kTypeName; }

  // --- settings (stored)
  bool soundEnabled = true;
  bool musicEnabled = true;
  bool hapticEnabled = true;
  // --- statistics and scores
  int maxScoreAchieved = 0;
  int maxScoreAchieved_5min = 0;
  int lastBestScore = 0;
  int score = 0;
  bool newHighScore = false;
  int timesGamePlayed = 0;
  int numgames = 0;
  int reviewPromptedOn = 0;
  int userRank = -1;
  // --- first-time and tutorial flags
  bool tutorialDone = false;
  bool gamePlayedOnce = false;
  bool rainbowFirstTime = true;
  bool killerFirstTime = true;
  bool jellyFirstTime = true;
  // --- run state
  bool timedPlay = false;
  bool timerDone = false;
  bool paused = false;
  bool pause = true;
  bool gameOver = false;
  bool waveEnabled = false;
  bool rainbowEnabled = false;
  bool switchColorEnabled = false;
  int alertEnabled = 0;
  int spriteIndex = 0;
  // --- milestone counters
  int scoreDiv200 = 0, scoreDiv500 = 0, scoreDiv1000 = 0, scoreDivSmall = 0;
  int colorDiv = 0, colorHits = 0;
  // --- music
  eng::Object* backMusic = nullptr;
  eng::AudioSource* backAudio = nullptr;
  float ratePauseMusic = 1.07f;

  // Writes all ten stored entries in one transaction. When the store cannot take them the log
  // says why and the player is told once on screen; a failed write is tried again every few
  // seconds. Nothing is written in a session whose stored progress could not be read.
  void Save();
  // Writes only the three settings: a normal quit or going to the background must not lose a
  // setting, and must not write the launch count (its presence marks the tutorial as done).
  void saveSettings();
  // Raises the current mode's best to runScore and saves at once, when that is a new best: a lost
  // life or the game going to the background must not wait for the menu to keep it. None of the
  // end-of-run bookkeeping of updateScore (report, last score, run count) happens here.
  void keepBest(int runScore);
  // Empty while progress can be saved; else why it is not (the store is missing, read-only,
  // locked, or could not be read at the start).
  const std::string& saveBlockedWhy() const { return saveBlocked_; }
  // A save failed and is to be tried again.
  bool savePending() const { return savePending_; }
  void instantiateBackMusic();
  void pauseBackMusic(float rate);
  void pauseBackMusicNow(float rate);
  void resumeBackMusic();

  // --- the run's flags. Other classes read the fields; they change them only through these.
  // The menu's choice of mode; a timed run starts with its clock not yet run out.
  void chooseEndlessPlay() { timedPlay = false; }
  void chooseTimedPlay() {
    timedPlay = true;
    timerDone = false;
  }
  // The play screen opens: not paused, not over.
  void beginPlay() {
    paused = false;
    gameOver = false;
  }
  // The pause panel opens, and has faded out again.
  void enterPause() { paused = true; }
  void leavePause() { paused = false; }
  // The fatal contact: the music starts fading out from the next frame on.
  void haltMusic() { pause = true; }
  // The burst is over (the game-over panel), or a timed run's clock ran out.
  void endRun() { gameOver = true; }
  void timerRanOut() { timerDone = true; }
  // The player continues after the game-over panel: the run is on again and the music may play.
  void continueRun() {
    gameOver = false;
    pause = false;
  }
  // A new main ball: no milestone counted yet and no wave.
  void resetMilestones() {
    scoreDiv200 = scoreDiv500 = scoreDiv1000 = scoreDivSmall = 0;
    waveEnabled = false;
  }
  void setScore(int runScore) { score = runScore; }
  // Each counter holds the last multiple of its band the score has passed (bands 200, 500 and
  // 1000; colour steps of 100); true when runScore passes a new one.
  bool passMilestone(int band, int runScore) {
    int& counter = band == 200 ? scoreDiv200 : band == 500 ? scoreDiv500 : scoreDiv1000;
    if (counter >= runScore / band) return false;
    counter = runScore / band;
    return true;
  }
  bool passColorStep(int runScore) {
    if (colorDiv >= runScore / 100) return false;
    colorDiv = runScore / 100;
    return true;
  }
  void countColorHit() { colorHits += 1; }
  // Every fifth coloured ball absorbed earns a small praise; true when the hits reach a new fifth.
  bool passSmallPraise() {
    if (scoreDivSmall >= colorHits / 5) return false;
    scoreDivSmall = colorHits / 5;
    return true;
  }
  // 0 calm, 1 low (a grey ball can end the life), 2 high (a coloured ball can).
  void setAlertLevel(int level) { alertEnabled = level; }
  void startWave() { waveEnabled = true; }
  void endWave() { waveEnabled = false; }
  void startRainbow() { rainbowEnabled = true; }
  void endRainbow() { rainbowEnabled = false; }
  void armColorSwitch() { switchColorEnabled = true; }
  void colorSwitchDone() { switchColorEnabled = false; }
  // Each play scene after the tutorial moves on to the next of setCount ball picture sets; the
  // tutorial always shows set 1.
  void nextSpriteSet(int setCount) { spriteIndex = tutorialDone ? (spriteIndex + 1) % setCount : 1; }
  void rainbowTutorialSeen() { rainbowFirstTime = false; }
  void killerTutorialSeen() { killerFirstTime = false; }
  void jellyTutorialSeen() { jellyFirstTime = false; }
  void tutorialFinished() {
    tutorialDone = true;
    gamePlayedOnce = true;
  }

  // Best-score bookkeeping at the end of a run (gameOver true) and during play (false).
  void updateScore(int runScore, bool gameOver);
  // The play screen marks the start of a run: the final updateScore compares with the best as it
  // stood then, so a best already raised during the run still earns the new-high-score badge.
  void markRunStart();

  // --- review prompt. The store decides whether a rating card is shown; the game only asks and
  // logs what went wrong. Each request runs its own pair of routines; they do not know of each other.
  // On some openings of the menu: from the 3rd launch on, on even launches, after an even number
  // (at least 2) of runs of this launch.
  void rateApp();
  // From the menu's rate control, without conditions.
  void rateAppOnDemand();
  eng::Routine requestFlowOperationRoutine();
  // reviewInfo serves this one launch only and is let go once the launch completes.
  eng::Routine launchFlowOperationRoutine(eng::ReviewService* reviewManager,
                                          std::shared_ptr<const eng::ReviewInfo> reviewInfo);

  // The day of the month the game believes it is (tests may pin it).
  static int todayDayOfMonth();
  static void setDayOfMonthForTests(int day);

  eng::Store& store() { return store_; }

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void reflect(eng::Reflector& r) override;

 private:
  void initialize();
  void load();
  bool write(const eng::Store::Entries& entries, bool full);
  void saveFailed(const std::string& why);
  void showSaveNotice();
  std::string saveBlocked_;
  std::string lastSaveError_;  // the reason last logged, so that a retry does not repeat it
  bool savePending_ = false;
  bool pendingFull_ = false;
  bool saveNoticeShown_ = false;
  double nextSaveRetry_ = 0;  // real seconds
  int bestAtRunStart_ = 0;
  bool runStartMarked_ = false;
  eng::Store store_;
  // The saves' rows, keys made once: a save comes with every new best in play, and the longer keys
  // would be allocated anew each time.
  eng::Store::Entries fullSave_, settingsSave_;
  eng::Ref<eng::Object> backMusicRef_;
};

}  // namespace game
