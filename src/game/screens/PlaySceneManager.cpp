#include "game/screens/PlaySceneManager.h"

#include <algorithm>
#include <string>

#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/time/Fade.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/render/SafeArea.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "game/core/AdvMgr.h"
#include "game/core/GameManager.h"
#include "game/core/GameSpeed.h"
#include "game/mainball/MainBallMovement.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/Preferences.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/services/LeaderboardManager.h"
#include "game/spawning/FallingBallSpawner.h"

namespace game {

namespace {

// Pixels of finger motion per world unit of ball motion; depth moves at half that rate (the
// ball's z is reset to 0 by the clamp anyway).
constexpr float kPixelsPerUnit = 50.0f;
constexpr float kDepthPixelsPerUnit = 100.0f;
constexpr float kTutorialPanelSeconds = 6.0f;
// Canvas units the top bar moves up when the safe area ends below the screen's top edge.
constexpr float kSafeAreaRaise = 25.0f;
// Fade durations: seconds of game time for the whole 0..1 range; the fades stop at 0.9 and 0.1.
constexpr float kLeaderboardFadeSeconds = 0.1f;
constexpr float kPauseFadeSeconds = 0.3f;
constexpr float kGameOverFadeInSeconds = 0.5f;
constexpr float kGameOverFadeOutSeconds = 0.2f;
constexpr float kFadeInStop = 0.9f;
constexpr float kFadeOutStop = 0.1f;
// The music's fade rate handed over when a panel comes in (the halt is immediate anyway).
constexpr float kPanelMusicRate = 0.3f;
// Pause-panel buttons grow under the pointer; real seconds, because the panel freezes the game.
constexpr float kHoverScale = 1.2f;
constexpr float kHoverSeconds = 0.1f;
// The leaderboard refresh, in seconds of game time.
constexpr double kScoresRefreshSeconds = 10;
constexpr double kPanelRefreshSeconds = 30;
constexpr double kPanelShownSeconds = 10;
const eng::Color kLocalRowColor(0, 1, 1, 1);

eng::Vec3 pointer() {
  eng::Vec2 p = eng::Input::get().pointerPosition();
  return {p.x, p.y, 0};
}

eng::CanvasGroup* groupOf(eng::Object* o) { return o ? o->getComponent<eng::CanvasGroup>() : nullptr; }

void show(eng::Object* o, bool on) {
  if (o) o->setActive(on);
}

void scaleButton(eng::Object* button, float to) {
  if (!button) return;
  eng::TweenParams p;
  p.time = kHoverSeconds;
  p.ignoreTimeScale = true;
  eng::Tween::scaleTo(button, {to, to}, p);
}

}  // namespace

void PlaySceneManager::start() {
  if (GameManager* gm = GameManager::Instance()) {
    gm->beginPlay();
    gm->resumeBackMusic();
  }
  eng::Camera& cam = eng::Camera::main();
  screenBounds = cam.screenToWorld({eng::kReferenceWidth, eng::kReferenceHeight, cam.position.z});
  GameManager* gm = GameManager::Instance();
  if (gm && !gm->tutorialDone && tutorialPanel) {
    tutorialPanel->setActive(true);
    invoke(&PlaySceneManager::disableTutorialPanel, kTutorialPanelSeconds);
  }
  if (timerPanel) timerPanel->setActive(gm && gm->timedPlay);
  if (topPanel && eng::SafeArea::global().safeAreaApplied()) {
    eng::Vec2 a = topPanel->anchoredPosition();
    topPanel->setAnchoredPosition({a.x, a.y + kSafeAreaRaise});
  }
  // The final best-score check compares with the best as it stood now.
  if (gm) gm->markRunStart();
  startLeaderboardRefresh();
}

void PlaySceneManager::update() {
  dragStep();
  const eng::Input& in = eng::Input::get();
  if (in.keyPressed(eng::Key::Escape) || in.keyPressed(eng::Key::P)) togglePause();
}

MainBallMovement* PlaySceneManager::ballBehaviour() const {
  return mainBall ? mainBall->getComponent<MainBallMovement>() : nullptr;
}

// ------------------------------------------------------------------ dragging

void PlaySceneManager::dragStep() {
  // Deliberately blind to pause and game over: a drag across the pause panel still moves the
  // (hidden) ball, which reappears where the finger left it.
  const eng::Input& in = eng::Input::get();
  // An overlay (the leaderboard screen) has the pointer: the ball stays where it is.
  if (in.captured()) {
    dragging = false;
    return;
  }
  if (in.pointerPressed()) {
    dragging = true;
    lastMousePoint = pointer();
  } else if (in.pointerReleased()) {
    dragging = false;
    return;
  }
  if (!dragging || !mainBall) return;
  const eng::Vec3 now = pointer();
  const eng::Vec3 d = now - lastMousePoint;
  eng::Vec3 p = mainBall->worldPosition();
  p = {p.x + d.x / kPixelsPerUnit, p.y + d.y / kPixelsPerUnit, p.z + d.z / kDepthPixelsPerUnit};
  // The centre stops at the edge; half of the ball may hang outside the screen.
  p.x = std::clamp(p.x, -screenBounds.x, screenBounds.x);
  p.y = std::clamp(p.y, -screenBounds.y, screenBounds.y);
  p.z = 0;
  mainBall->setWorldPosition(p);
  lastMousePoint = now;
}

void PlaySceneManager::onPressOnController() {
  if (!mainBall) return;
  const eng::Camera& cam = eng::Camera::main();
  screenPoint1 = cam.worldToScreen(obj().worldPosition());
  oldPosition = mainBall->worldPosition();
  const eng::Vec2 p = eng::Input::get().pointerPosition();
  offset1 = oldPosition - cam.screenToWorld({p.x, p.y, screenPoint1.z});
  distance = offset1.length() * dist_multiplier;
}

void PlaySceneManager::onDragFromController() {
  if (!dragging || !mainBall) return;
  const eng::Camera& cam = eng::Camera::main();
  oldPosition = mainBall->worldPosition();
  const eng::Vec2 p = eng::Input::get().pointerPosition();
  mainBall->setWorldPosition(cam.screenToWorld({p.x, p.y, screenPoint1.z}));
  mainBall->setWorldPosition(obj().worldPosition() + offset1 * distance);
}

// ------------------------------------------------------------------ pause panel

bool PlaySceneManager::canPause() const {
  if (leaving_) return false;
  GameManager* gm = GameManager::Instance();
  if (!gm || gm->gameOver) return false;
  if (gameOverPanel && gameOverPanel->activeSelf()) return false;
  if (MainBallMovement* ballMovement = ballBehaviour(); ballMovement && (ballMovement->tmp != 0 || ballMovement->obj().isDestroyed())) return false;
  return true;
}

void PlaySceneManager::togglePause() {
  if (!canPause()) return;
  if (pauseOpen_)
    pauseClosePressed();
  else
    pausePressed();
}

bool PlaySceneManager::applicationPaused() {
  eng::Engine* e = eng::Engine::current();
  PlaySceneManager* playScreen = e ? e->findFirst<PlaySceneManager>(true) : nullptr;
  if (!playScreen || playScreen->pauseOpen_ || !playScreen->canPause()) return false;
  eng::Log::info("focus lost: pausing the run");
  playScreen->pausePressed();
  return true;
}

void PlaySceneManager::pausePressed() {
  if (!canPause()) return;
  pauseOpen_ = true;
  GameManager* gm = GameManager::Instance();
  if (gm) gm->enterPause();
  show(mainBall, false);
  show(pausePanel, true);
  replaceRoutine(pauseFade_, FadeIn());
  if (gm) gm->pauseBackMusicNow(kPanelMusicRate);
  if (MainBallMovement* ballMovement = ballBehaviour()) ballMovement->rainbowStop();
}

void PlaySceneManager::endJelly() {
  // By name: the spawner answers once jellies are part of the play field.
  if (FallingBallSpawner* ballSpawner = obj().getComponentInParent<FallingBallSpawner>()) eng::callOp(*ballSpawner, "jellyDeactivate");
}

eng::Routine PlaySceneManager::FadeIn() {
  endJelly();
  co_await eng::fade(groupOf(pausePanel), kFadeInStop, kPauseFadeSeconds);
  GameSpeed::slow(GameSpeed::Slow::PausePanel);
}

void PlaySceneManager::pauseClosePressed() {
  eng::Log::info("Pause closed invoked");
  pauseOpen_ = false;
  replaceRoutine(pauseFade_, FadeOut());
  if (GameManager* gm = GameManager::Instance()) gm->resumeBackMusic();
}

eng::Routine PlaySceneManager::FadeOut() {
  GameSpeed::full(GameSpeed::Full::PauseClosing);
  show(mainBall, true);
  if (MainBallMovement* ballMovement = ballBehaviour()) ballMovement->dragging = false;
  co_await eng::fade(groupOf(pausePanel), kFadeOutStop, kPauseFadeSeconds);
  show(pausePanel, false);
  scaleButton(resumeButton, 1);
  if (GameManager* gm = GameManager::Instance()) gm->leavePause();
}

void PlaySceneManager::loadMainScene() {
  // A pause fade still coming in must not freeze the menu after the speed is back to 1.
  pauseFade_.cancel();
  leaving_ = true;
  GameSpeed::full(GameSpeed::Full::LeavingPlay);
  if (MainBallMovement* ballMovement = ballBehaviour()) ballMovement->loadMainScene();
}

void PlaySceneManager::onPointerEnterHomeButton() { scaleButton(homeButton, kHoverScale); }
void PlaySceneManager::onPointerExitHomeButton() { scaleButton(homeButton, 1); }
void PlaySceneManager::onPointerEnterResumeButton() { scaleButton(resumeButton, kHoverScale); }
void PlaySceneManager::onPointerExitResumeButton() { scaleButton(resumeButton, 1); }

// ------------------------------------------------------------------ danger alert

void PlaySceneManager::dangerAlert(int lowHigh) {
  if (!alertPanel) return;
  auto* img = alertPanel->getComponent<eng::Image>();
  if (!img) return;
  // Only the colour changes; nothing shows or hides the panel.
  if (lowHigh == 1)
    img->color = eng::Color(1, 235 / 255.0f, 4 / 255.0f, 1);
  else if (lowHigh == 2)
    img->color = eng::Color(1, 0, 0, 1);
  else
    img->color = eng::Color(0, 1, 0, 1);

  // The second cue, for players who cannot tell the tints apart: in danger the striped edge and
  // the warning sign show in the same tint and pulse, once a second of real time so that a slowed
  // game still reads as an alarm; when safe again they go. A later danger keeps the running pulse.
  eng::Object* cue = alertPanel->findChild("alertCue");
  if (!cue) return;
  const bool danger = lowHigh == 1 || lowHigh == 2;
  for (eng::Object* part : {cue, cue->findChild("alertSign")})
    if (auto* partImage = part ? part->getComponent<eng::Image>() : nullptr) partImage->color = img->color;
  cue->setActive(danger);
  if (!danger) {
    eng::Tween::stopAll(cue);
    if (auto* group = cue->getComponent<eng::CanvasGroup>()) group->alpha = 1;
    return;
  }
  // Reduced motion: the edge and the sign show, steady.
  if (eng::Tween::countOn(cue) > 0 || Preferences::get().reduceMotion) return;
  eng::TweenParams beat;
  beat.time = 0.5f;  // seconds each way: strong to faint and back in one second
  beat.ease = eng::Ease::EaseInOutSine;
  beat.loop = eng::LoopType::PingPong;
  beat.ignoreTimeScale = true;
  eng::Ref<eng::Object> target = cue->ref();
  eng::Tween::valueTo(
      cue, 0, 1,
      [target](float k) {
        eng::Object* o = target.get();
        if (!o) return;
        if (auto* group = o->getComponent<eng::CanvasGroup>()) group->alpha = 1.0f - 0.65f * k;
        if (eng::Object* sign = o->findChild("alertSign")) sign->localScale = {1.15f - 0.15f * k, 1.15f - 0.15f * k, 1};
      },
      beat);
}

// ------------------------------------------------------------------ leaderboard panel

void PlaySceneManager::startLeaderboardRefresh() {
  if (AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance()) {
    lb->clearFlags();
    userRank = lb->getStartRank();
  }
  eng::Log::info("User Rank = " + std::to_string(userRank));
  invokeRepeating(&PlaySceneManager::updateScores, kScoresRefreshSeconds, kScoresRefreshSeconds);
  invokeRepeating(&PlaySceneManager::getUserRank, kScoresRefreshSeconds, kScoresRefreshSeconds);
  invokeRepeating(&PlaySceneManager::displayLocalLeaderboard, kPanelRefreshSeconds, kPanelRefreshSeconds);
}

void PlaySceneManager::updateScores() {
  AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance();
  if (!lb || lb->userRank <= 0) return;
  if (GameManager* gm = GameManager::Instance()) gm->updateScore(gm->score, false);
  lb->ShowScoresInGame(userRank);
}

void PlaySceneManager::getUserRank() {
  if (LeaderboardManager* social = LeaderboardManager::Instance()) userRank = social->getStartRank();
}

void PlaySceneManager::displayLocalLeaderboard() {
  eng::Log::info("displayLocalLeaderboard Invoked");
  GameManager* gm = GameManager::Instance();
  AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance();
  if (!gm || !lb || gm->gameOver || gm->userRank <= 0 || !lb->usersLoaded) return;
  eng::Log::info("displayLocalLeaderboard not GameOver");
  if (lb->userRank <= 0) return;
  eng::Log::info("displayLocalLeaderboard userRank > 0");
  fadeInLeaderboard();
  invoke(&PlaySceneManager::fadeOutLeaderboard, kPanelShownSeconds);
  eng::Log::info("AndroidLeaderboardManager.Instance.maxScores = " + std::to_string(lb->maxScores));
  if (!leaderboardPanel) return;
  for (int i = 0; i < lb->maxScores && i < kLeaderboardRows; ++i) {
    eng::Log::info("i = " + std::to_string(i));
    const size_t k = static_cast<size_t>(i);
    if (k >= leaderboardRows.size() || !leaderboardRows[k].row) break;  // a panel with too few rows is a scene fault
    eng::Object* row = leaderboardRows[k].row;
    const std::optional<std::string>& name = lb->displayScoresUserID[k];
    const std::string nameText = name.value_or("");
    eng::Text* rankName = leaderboardRows[k].rankName;
    eng::Text* scoreText = leaderboardRows[k].score;
    if (rankName) rankName->text = std::to_string(lb->displayScoresRank[k]) + "   " + nameText;
    if (scoreText) scoreText->text = lb->displayScoresFormatted[k].value_or("");
    row->setActive(true);
    eng::Log::info("AndroidLeaderboardManager.Instance.displayScoresUserID[i] = " + nameText);
    eng::Log::info("AndroidLeaderboardManager.Instance.localUserName = " + lb->localUserName);
    // An absent name is nobody, not even a local player whose name is still unknown.
    const bool local = name && *name == lb->localUserName;
    const eng::Color c = local ? kLocalRowColor : leaderboardRowColor;
    if (rankName) rankName->color = c;
    if (scoreText) scoreText->color = c;
  }
}

bool PlaySceneManager::fadeInLeaderboard() {
  if (!leaderboardFaded) return true;
  MainBallMovement* ball = ballBehaviour();
  if (ball && ball->praiseText2 && ball->praiseText2->isActiveAndEnabled()) return false;
  if (!leaderboardPanel) return false;
  leaderboardPanel->setActive(true);
  replaceRoutine(leaderboardFade_, FadeInLB());
  leaderboardFaded = false;
  return true;
}

void PlaySceneManager::fadeLeaderboardInOut() {
  if (!leaderboardFaded)
    fadeOutLeaderboard();
  else
    fadeInLeaderboard();
}

eng::Routine PlaySceneManager::FadeInLB() {
  co_await eng::fade(groupOf(leaderboardPanel), kFadeInStop, kLeaderboardFadeSeconds);
  leaderboardFaded = false;
}

void PlaySceneManager::fadeOutLeaderboard() {
  if (eng::Log::listened()) eng::Log::info("fde out leaderboard leaderboardFADED = " + eng::boolText(leaderboardFaded));
  if (!leaderboardFaded) replaceRoutine(leaderboardFade_, FadeOutLB());
}

eng::Routine PlaySceneManager::FadeOutLB() {
  co_await eng::fade(groupOf(leaderboardPanel), kFadeOutStop, kLeaderboardFadeSeconds);
  if (leaderboardPanel) leaderboardPanel->setActive(false);
  leaderboardFaded = true;
  eng::Log::info("FadeOutLB fde out leaderboard leaderboardFADED = " + eng::boolText(leaderboardFaded));
}

// ------------------------------------------------------------------ game-over panel

void PlaySceneManager::gameOverActivate() {
  if (GameManager* gm = GameManager::Instance()) {
    if (goScoreText) goScoreText->text = std::to_string(gm->score);
    // The best as it stands now: the fatal contact has already counted this run for it.
    if (goBestText) goBestText->text = std::to_string(gm->timedPlay ? gm->maxScoreAchieved_5min : gm->maxScoreAchieved);
  }
  if (goCauseText) {
    const MainBallMovement* ballMovement = ballBehaviour();
    const MainBallMovement::LifeEnd why = ballMovement ? ballMovement->lifeEnd : MainBallMovement::LifeEnd::None;
    const char* key = why == MainBallMovement::LifeEnd::Overfed   ? "go_cause_overfed"
                      : why == MainBallMovement::LifeEnd::Starved ? "go_cause_starved"
                      : why == MainBallMovement::LifeEnd::Killer  ? "go_cause_killer"
                                                                  : "";
    // Through its label's key, so the line follows the language like every other text; no cause
    // known (the panel asked for by name), no line.
    auto* l = goCauseText->object()->getComponent<LocalizedLabel>();
    if (l) l->setEnabled(*key != '\0');
    if (l && *key) {
      l->key = key;
      l->refresh();
    } else {
      goCauseText->text = "";
    }
  }
  show(gameOverPanel, true);
  fadeOutLeaderboard();
  replaceRoutine(goFade_, FadeInGOPanel());
  show(pauseButton, false);
  endJelly();
  if (GameManager* gm = GameManager::Instance()) gm->pauseBackMusicNow(kPanelMusicRate);
}

eng::Routine PlaySceneManager::FadeInGOPanel() {
  GameSpeed::full(GameSpeed::Full::GameOverPanel);
  co_await eng::fade(groupOf(gameOverPanel), kFadeInStop, kGameOverFadeInSeconds);
  show(goDots, true);
}

void PlaySceneManager::gameOverDeactivate() {
  eng::Log::info("gameOver closed invoked");
  show(pauseButton, true);
  replaceRoutine(goFade_, FadeOutGOPanel());
}

eng::Routine PlaySceneManager::FadeOutGOPanel() {
  co_await eng::fade(groupOf(gameOverPanel), kFadeOutStop, kGameOverFadeOutSeconds);
  show(goDots, false);
  show(gameOverPanel, false);
}

void PlaySceneManager::hideGOPanel() {
  // Ends a fade-in still running, so a continue pressed early is not undone by it; the dots go
  // too, so that the next game over brings them in only once its panel is in.
  goFade_.cancel();
  if (eng::CanvasGroup* g = groupOf(gameOverPanel)) g->alpha = 0;
  show(goDots, false);
  show(gameOverPanel, false);
}

void PlaySceneManager::showAdToContinue() {
  if (AdvMgr* adv = AdvMgr::Instance()) {
    adv->resumeBackMusic = true;
    return;
  }
  // No manager to carry the request (the application is ending): resume at once instead.
  eng::Log::warning("showAdToContinue: no AdvMgr, resuming at once");
  if (GameManager* gm = GameManager::Instance()) {
    gm->resumeBackMusic();
    gm->continueRun();
  }
}

void PlaySceneManager::disableTutorialPanel() {
  if (tutorialPanel) tutorialPanel->setActive(false);
}

// ------------------------------------------------------------------ names

void PlaySceneManager::reflect(eng::Reflector& r) {
  r.field("screenBounds", screenBounds);
  r.field("dragging", dragging);
  r.field("lastMousePoint", lastMousePoint);
  r.field("screenPoint1", screenPoint1);
  r.field("offset1", offset1);
  r.field("oldPosition", oldPosition);
  r.field("distance", distance);
  r.field("dist_multiplier", dist_multiplier);
  r.field("userRank", userRank);
  r.field("leaderboardFaded", leaderboardFaded);
  r.op0("dragStep", [this] { dragStep(); });
  r.op0("onPressOnController", [this] { onPressOnController(); });
  r.op0("onDragFromController", [this] { onDragFromController(); });
  r.op0("pausePressed", [this] { pausePressed(); });
  r.op0("pauseClosePressed", [this] { pauseClosePressed(); });
  r.op0("loadMainScene", [this] { loadMainScene(); });
  r.op0("FadeIn", [this] { replaceRoutine(pauseFade_, FadeIn()); });
  r.op0("FadeOut", [this] { replaceRoutine(pauseFade_, FadeOut()); });
  r.op0("onPointerEnterHomeButton", [this] { onPointerEnterHomeButton(); });
  r.op0("onPointerExitHomeButton", [this] { onPointerExitHomeButton(); });
  r.op0("onPointerEnterResumeButton", [this] { onPointerEnterResumeButton(); });
  r.op0("onPointerExitResumeButton", [this] { onPointerExitResumeButton(); });
  r.op0("togglePause", [this] { togglePause(); });
  r.op("dangerAlert", [this](const eng::Args& a) { dangerAlert(a.empty() ? 0 : std::stoi(a[0])); });
  r.field("leaderboardRowColor", leaderboardRowColor);
  r.op0("updateScores", this, &PlaySceneManager::updateScores);
  r.op0("getUserRank", this, &PlaySceneManager::getUserRank);
  r.op0("displayLocalLeaderboard", this, &PlaySceneManager::displayLocalLeaderboard);
  r.op0("fadeInLeaderboard", [this] { fadeInLeaderboard(); });
  r.op0("fadeLeaderboardInOut", [this] { fadeLeaderboardInOut(); });
  r.op0("FadeInLB", [this] { replaceRoutine(leaderboardFade_, FadeInLB()); });
  r.op0("FadeOutLB", [this] { replaceRoutine(leaderboardFade_, FadeOutLB()); });
  r.op0("fadeOutLeaderboard", this, &PlaySceneManager::fadeOutLeaderboard);
  r.op0("gameOverActivate", [this] { gameOverActivate(); });
  r.op0("gameOverDeactivate", [this] { gameOverDeactivate(); });
  r.op0("hideGOPanel", [this] { hideGOPanel(); });
  r.op0("showAdToContinue", [this] { showAdToContinue(); });
  r.op0("FadeInGOPanel", [this] { replaceRoutine(goFade_, FadeInGOPanel()); });
  r.op0("FadeOutGOPanel", [this] { replaceRoutine(goFade_, FadeOutGOPanel()); });
  r.op0("disableTutorialPanel", this, &PlaySceneManager::disableTutorialPanel);
}

}  // namespace game
