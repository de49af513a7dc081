/*
 * Runs the main menu: start picks the score panels from the last run's results in GameManager, and
 * the button handlers choose a mode and load a scene, or open and close the help and settings
 * panels. Two flags, helpOpen_ and settingsOpen_, say which panel is up; update derives the
 * keyboard layer from them each frame and moves the focus to that layer's controls. Each panel has
 * one routine slot shared by its two fades. Leaderboard rows are copied from the leaderboard
 * manager before they are drawn.
 */
#include "game/screens/MainSceneManager.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/time/Fade.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "game/core/GameManager.h"
#include "game/services/AndroidLeaderboardManager.h"

namespace game {

namespace {

void setText(eng::Text* t, int value) {
  if (t) t->text = std::to_string(value);
}

void show(eng::Object* o, bool on) {
  if (o) o->setActive(on);
}

// The local player's row turns red; a refilled row that no longer holds the player gets its
// normal colour back (a row left red after the player moved would point at somebody else).
void setLabel(eng::Text* t, const std::string& text, bool red, const eng::Color& normal) {
  if (!t) return;
  t->text = text;
  t->color = red ? eng::Color(1, 0, 0, 1) : normal;
}

// Entry i of one of the parallel row arrays; a shorter array reads as empty.
template <class T>
T entryAt(const std::vector<T>& v, int i) {
  return i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : T{};
}

}  // namespace

// Each mode keeps its own best, so the figure follows the mode chosen last. Without a manager it
// is 0.
int MainSceneManager::modeBest() const {
  GameManager* gm = GameManager::Instance();
  if (!gm) return 0;
  return gm->timedPlay ? gm->maxScoreAchieved_5min : gm->maxScoreAchieved;
}

void MainSceneManager::start() {
  if (GameManager* gm = GameManager::Instance()) {
    // Three cases: after a run with a new record only the record panel shows; after another run
    // the best and the last score show side by side; before the first run neither panel does. The
    // time-up panel also needs timed play and a clock that ran out.
    if (gm->gamePlayedOnce) {
      if (gm->newHighScore) {
        show(bestScorePanel, false);
        show(newHighScore, true);
        setText(highScoreText, modeBest());
      } else {
        show(newHighScore, false);
        show(bestScorePanel, true);
        setText(bestScoreText, modeBest());
        setText(currScoreText, gm->lastBestScore);
      }
      show(timeUpPanel, gm->timedPlay && gm->timerDone);
    } else {
      show(bestScorePanel, false);
      show(newHighScore, false);
      show(timeUpPanel, false);
    }
  }
  eng::Log::info("gameObject = " + obj().str());
  eng::Log::info("MainSceneManager mgr = " + obj().name() + " (" + kTypeName + ")");
  // Only x is set here; the height given by the scene is kept.
  if (eng::Object* lb = objectOf(leaderboardButton))
    lb->setAnchoredPosition({80, lb->anchoredPosition().y});
  if (eng::Object* sb = objectOf(settingsButton))
    sb->setAnchoredPosition({-80, sb->anchoredPosition().y});
  if (GameManager* gm = GameManager::Instance()) gm->rateApp();
}

// Both play buttons end here. A player who has not yet played is sent through the first-run scene,
// others go straight to play.
void MainSceneManager::startScene() {
  GameManager* gm = GameManager::Instance();
  eng::Engine* e = eng::Engine::current();
  if (!gm || !e) return;
  e->loadScene(gm->gamePlayedOnce ? "PlayScene" : "test_yellow");
}

void MainSceneManager::playButtonPressed() {
  // The mode is stored before the scene is requested, so it is already settled when the next scene
  // is built.
  if (GameManager* gm = GameManager::Instance()) gm->chooseEndlessPlay();
  startScene();
}

void MainSceneManager::timedPlayButtonPressed() {
  if (GameManager* gm = GameManager::Instance()) gm->chooseTimedPlay();
  startScene();
}

void MainSceneManager::leaderboardPressed() {
  if (AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance()) lb->displayLeaderboard();
}

void MainSceneManager::rateApp() {
  if (GameManager* gm = GameManager::Instance()) gm->rateAppOnDemand();
}

void MainSceneManager::helpPanelPressed() {
  // layer() reads this flag, so the next update hands the keyboard to the panel's controls.
  helpOpen_ = true;
  if (idlePs) idlePs->stop();
  show(helpPanel, true);
  // Opening and closing use the same slot, so a close during the fade-in replaces it and the two
  // do not pull the alpha in opposite directions.
  replaceRoutine(helpFade_, hpFadeIn());
}

void MainSceneManager::helpPanelClosePressed() {
  eng::Log::info("helpPanel closed invoked");
  // Cleared at once, not after the fade: the menu has the keyboard back while the panel is still
  // fading.
  helpOpen_ = false;
  replaceRoutine(helpFade_, hpFadeOut());
  if (idlePs) idlePs->play();
}

void MainSceneManager::settingsPressed() {
  settingsOpen_ = true;
  if (idlePs) idlePs->stop();
  show(settingsPanel, true);
  replaceRoutine(settingsFade_, FadeIn());
}

void MainSceneManager::settingsClosePressed() {
  eng::Log::info("Settings closed invoked");
  settingsOpen_ = false;
  replaceRoutine(settingsFade_, FadeOut());
  if (idlePs) idlePs->play();
}

eng::Routine MainSceneManager::hpFadeIn() {
  co_await eng::fade(helpPanel ? helpPanel->getComponent<eng::CanvasGroup>() : nullptr, 0.9f, kFadeSeconds);
}

eng::Routine MainSceneManager::hpFadeOut() {
  eng::CanvasGroup* g = helpPanel ? helpPanel->getComponent<eng::CanvasGroup>() : nullptr;
  if (!g) co_return;
  co_await eng::fade(g, 0.1f, kFadeSeconds);
  // The fade ends at 0.1, not 0, so the panel would remain faintly visible and active without
  // this.
  helpPanel->setActive(false);
}

eng::Routine MainSceneManager::FadeIn() {
  co_await eng::fade(settingsPanel ? settingsPanel->getComponent<eng::CanvasGroup>() : nullptr, 0.9f, kFadeSeconds);
}

eng::Routine MainSceneManager::FadeOut() {
  eng::CanvasGroup* g = settingsPanel ? settingsPanel->getComponent<eng::CanvasGroup>() : nullptr;
  if (!g) co_return;
  // Steps the fade by hand, one step a frame, so that each frame can be logged; the help panel
  // leaves the same loop to eng::fade.
  while (eng::fadeStep(g, 0.1f, kFadeSeconds)) {
    eng::Log::info("Settings fading out");
    co_await eng::NextFrame{};
  }
  settingsPanel->setActive(false);
}

// Takes a snapshot of the manager's arrays and draws from that. All kLeaderboardRows slots are
// copied, while maxScores, capped to that number, tells how many of them are drawn.
void MainSceneManager::displayLocalLeaderboard() {
  AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance();
  if (!lb) return;
  LeaderboardRows rows;
  rows.maxScores = std::min(lb->maxScores, kLeaderboardRows);
  for (int i = 0; i < kLeaderboardRows; ++i) {
    const size_t k = static_cast<size_t>(i);
    rows.displayScoresUserID.push_back(lb->displayScoresUserID[k]);
    rows.displayScoresFormatted.push_back(lb->displayScoresFormatted[k].value_or(""));
    rows.displayScoresRank.push_back(lb->displayScoresRank[k]);
  }
  rows.localUserName = lb->localUserName;
  displayLocalLeaderboard(rows);
}

// Fills the panel from the given rows alone, without asking the manager. Panel rows from maxScores
// on keep what they showed before.
void MainSceneManager::displayLocalLeaderboard(const LeaderboardRows& rows) {
  if (!leaderboardPanel) return;
  leaderboardPanel->setActive(true);
  eng::Log::info("AndroidLeaderboardManager.Instance.maxScores = " + std::to_string(rows.maxScores));
  for (int i = 0; i < rows.maxScores; ++i) {
    eng::Log::info("i = " + std::to_string(i));
    if (static_cast<size_t>(i) >= leaderboardRows.size()) break;  // a panel with too few rows is a scene fault
    const LeaderboardRow& row = leaderboardRows[static_cast<size_t>(i)];
    const std::optional<std::string> entry = entryAt(rows.displayScoresUserID, i);
    const std::string name = entry.value_or("");
    // The optional itself is tested first: an absent id is never the local player's, whatever
    // localUserName holds.
    const bool local = entry && *entry == rows.localUserName;
    setLabel(row.name, name, local, rowColor);
    setLabel(row.score, entryAt(rows.displayScoresFormatted, i), local, rowColor);
    setLabel(row.rank, std::to_string(entryAt(rows.displayScoresRank, i)), local, rowColor);
    if (row.name) row.name->obj().setActive(true);
    eng::Log::info("AndroidLeaderboardManager.Instance.displayScoresUserID[i] = " + name);
    eng::Log::info("AndroidLeaderboardManager.Instance.localUserName = " + rows.localUserName);
  }
}

void MainSceneManager::atTracking() {
  eng::Log::info("atTracking invoked");
  eng::TrackingConsent::global().requestStatus();
  startRoutine(LoadSceneContinue());
}

eng::Routine MainSceneManager::LoadSceneContinue() { co_await eng::NextFrame{}; }

// Waits n seconds for the scores to arrive, then settles the menu's layout once. Results that come
// in later do not change it until this is run again.
eng::Routine MainSceneManager::loadDelay(float n) {
  co_await eng::WaitForSeconds(n);
  AndroidLeaderboardManager* f = AndroidLeaderboardManager::Instance();
  // All four flags must be up by now; a single one still down selects the layout without scores.
  if (f && f->scoresReported && f->scoresLoaded && f->usersLoaded && f->scoresAvailable) {
    eng::Log::info("Scores for today available");
    show(ColorVoraxImage_large, false);
    show(ColorVoraxImage_small, true);
    show(playButton, false);
    if (settingsPanelMain) settingsPanelMain->setAnchoredPosition({settingsPanelMain->anchoredPosition().x, -320});
  } else {
    eng::Log::info("Scores for today NOT available");
    show(ColorVoraxImage_large, true);
    show(ColorVoraxImage_small, false);
    show(PlayButtonSmall, false);
    if (settingsPanelMain) settingsPanelMain->setAnchoredPosition({settingsPanelMain->anchoredPosition().x, -300});
    show(bestScorePanel, true);
    setText(bestScoreText, modeBest());
    if (GameManager* gm = GameManager::Instance()) setText(currScoreText, gm->lastBestScore);
  }
}

// ------------------------------------------------------------------ keyboard

MainSceneManager::Layer MainSceneManager::layer() const {
  // Settings is tested first, so it takes the keyboard if both flags are set.
  if (settingsOpen_) return Layer::Settings;
  if (helpOpen_) return Layer::Help;
  return Layer::Menu;
}

const std::vector<eng::Selectable*>& MainSceneManager::controlsOf(Layer l) const {
  return l == Layer::Settings ? settingsControls : l == Layer::Help ? helpControls : menuControls;
}

eng::Object* MainSceneManager::ringOf(Layer l) const {
  return l == Layer::Settings ? settingsFocusRing : l == Layer::Help ? helpFocusRing : menuFocusRing;
}

// The control that holds the visible focus, or null when the focus is hidden, the index is out of
// range, or the control has since been disabled. The callers rely on this check instead of testing
// focus_ themselves.
eng::Selectable* MainSceneManager::focused() const {
  const auto& all = controlsOf(focusLayer_);
  if (!focusShown_ || focus_ < 0 || focus_ >= static_cast<int>(all.size())) return nullptr;
  eng::Selectable* s = all[static_cast<size_t>(focus_)];
  return s && s->isActiveAndEnabled() ? s : nullptr;
}

void MainSceneManager::setFocus(int index) {
  // Read before focus_ changes, because focused() works from the current index; afterwards the
  // control being left could no longer be found.
  eng::Selectable* before = focused();
  focus_ = index;
  focusShown_ = true;
  eng::Selectable* now = focused();
  // The focused control grows as under the pointer, the one left goes back.
  if (before && before != now) eng::Selectable::fire(before->onPointerExit);
  if (now && now != before) eng::Selectable::fire(now->onPointerEnter);
  placeRing();
}

void MainSceneManager::hideFocus() {
  // The exit event must be fired before the flag drops, since focused() answers null from then on.
  if (eng::Selectable* s = focused()) eng::Selectable::fire(s->onPointerExit);
  focusShown_ = false;
  placeRing();
}

// Steps to the next usable control in the given direction, wrapping round and passing over those
// that are null, inactive or not interactable. If none is usable the focus stays where it is.
void MainSceneManager::moveFocus(int step) {
  const auto& all = controlsOf(focusLayer_);
  const int n = static_cast<int>(all.size());
  if (n == 0) return;
  // From nothing, the first step lands on the first control (or the last, going back).
  const int from = focusShown_ && focus_ >= 0 ? focus_ : (step > 0 ? -1 : n);
  // Runs to n inclusive, so the last one tried is the starting control itself and a sole usable
  // control keeps the focus.
  for (int k = 1; k <= n; ++k) {
    // With 4 controls, going on from 3 gives (4 % 4 + 4) % 4 = 0, and going back from 0 gives (-1
    // % 4 + 4) % 4 = 3. Going back from nothing starts at 4 and lands on 3.
    const int i = ((from + step * k) % n + n) % n;
    eng::Selectable* s = all[static_cast<size_t>(i)];
    if (s && s->isActiveAndEnabled() && s->interactable) {
      setFocus(i);
      return;
    }
  }
}

void MainSceneManager::activateFocused() {
  if (eng::Selectable* s = focused()) s->click();
}

// Each layer has its own ring, and at most the one of focusLayer_ is shown; the others are
// switched off on every call.
void MainSceneManager::placeRing() {
  for (Layer l : {Layer::Menu, Layer::Settings, Layer::Help}) {
    eng::Object* ring = ringOf(l);
    if (!ring) continue;
    eng::Selectable* s = l == focusLayer_ ? focused() : nullptr;
    ring->setActive(s != nullptr);
    if (!s) continue;
    const eng::Object& o = s->obj();
    ring->setWorldPosition(o.worldPosition());
    const float grow = o.localScale.x;  // a hover growth shows in the ring too
    // The ring is 28 units larger than the control as drawn: a 200 by 100 control grown to 1.5
    // gets a ring of 328 by 178.
    ring->setRectSize(o.rect.w * grow + 28, o.rect.h * grow + 28);
    // Round controls get a round ring, the others a rounded rectangle.
    auto* picture = o.getComponent<eng::Image>();
    const bool round = picture && picture->sprite == "button_round";
    if (auto* img = ring->getComponent<eng::Image>()) img->sprite = round ? "button_round" : "panel";
  }
}

void MainSceneManager::update() {
  eng::Input& in = eng::Input::get();
  const Layer now = layer();
  if (now != focusLayer_) {
    // A panel opened or closed: the focus starts again on what is up, shown if it was.
    const bool shown = focusShown_;
    // Must come before focusLayer_ changes: the exit event has to reach the control of the old
    // layer, and focused() looks it up through that field. It also clears focusShown_, hence the
    // copy above.
    hideFocus();
    focusLayer_ = now;
    focus_ = -1;
    if (shown) moveFocus(1);
  }
  // A press of the pointer takes over from the keyboard; the next arrow key starts again from the
  // first or last control.
  if (in.pointerPressed() && focusShown_) hideFocus();
  // keyPressed answers false while the leaderboard screen or a text field holds the keyboard.
  if (in.keyPressed(eng::Key::Escape)) {
    if (now == Layer::Settings)
      settingsClosePressed();
    else if (now == Layer::Help)
      helpPanelClosePressed();
    // Escape uses up the frame, on the bare menu too. After a close, the change of layer is picked
    // up by the next update.
    return;
  }
  const bool forward = in.keyPressed(eng::Key::Down) || in.keyPressed(eng::Key::Right) || in.keyPressed(eng::Key::Tab);
  const bool back = in.keyPressed(eng::Key::Up) || in.keyPressed(eng::Key::Left) || in.keyPressed(eng::Key::BackTab);
  if (forward) moveFocus(1);
  if (back) moveFocus(-1);
  if (in.keyPressed(eng::Key::Enter)) {
    if (focused())
      activateFocused();
    else
      moveFocus(1);  // the first Enter shows where the focus is
  }
  // Repeated each frame because the control may be growing, moving or getting disabled while it
  // has the focus.
  placeRing();
}

void MainSceneManager::hover(eng::Object* o, float scale) {
  if (!o) return;
  eng::TweenParams p;
  p.time = kHoverSeconds;  // default easing (easeOutExpo), no delay, no loop, scaled time
  eng::Tween::scaleTo(o, {scale, scale}, p);
}

// playButton is held as an object, while the other buttons go through objectOf.
void MainSceneManager::onPointerEnterPlayButton() { hover(playButton, kHoverScale); }
void MainSceneManager::onPointerExitPlayButton() { hover(playButton, 1.0f); }
void MainSceneManager::onPointerEnterSettingsButton() { hover(objectOf(settingsButton), kHoverScale); }
void MainSceneManager::onPointerExitSettingsButton() { hover(objectOf(settingsButton), 1.0f); }
void MainSceneManager::onPointerEnterLeaderboardButton() { hover(objectOf(leaderboardButton), kHoverScale); }
void MainSceneManager::onPointerExitLeaderboardButton() { hover(objectOf(leaderboardButton), 1.0f); }
void MainSceneManager::onPointerEnterInfoButton() { hover(objectOf(infoButton), kHoverScale); }
void MainSceneManager::onPointerExitInfoButton() { hover(objectOf(infoButton), 1.0f); }
void MainSceneManager::onPointerEnterRateButton() { hover(objectOf(rateButton), kHoverScale); }
void MainSceneManager::onPointerExitRateButton() { hover(objectOf(rateButton), 1.0f); }

void MainSceneManager::reflect(eng::Reflector& r) {
  r.op0("playButtonPressed", [this] { playButtonPressed(); });
  r.op0("focusNext", [this] { moveFocus(1); });
  r.op0("focusPrevious", [this] { moveFocus(-1); });
  r.op0("activateFocused", [this] { activateFocused(); });
  // Reports the name of the focused object, or a null value when no focus is shown.
  r.readonly("focused", [this] {
    eng::Selectable* s = focused();
    return s ? eng::Json(s->obj().name()) : eng::Json();
  });
  r.op0("timedPlayButtonPressed", [this] { timedPlayButtonPressed(); });
  r.op0("leaderboardPressed", [this] { leaderboardPressed(); });
  r.op0("rateApp", [this] { rateApp(); });
  r.op0("helpPanelPressed", [this] { helpPanelPressed(); });
  r.op0("helpPanelClosePressed", [this] { helpPanelClosePressed(); });
  r.op0("settingsPressed", [this] { settingsPressed(); });
  r.op0("settingsClosePressed", [this] { settingsClosePressed(); });
  r.op0("displayLocalLeaderboard", [this] { displayLocalLeaderboard(); });
  r.op0("atTracking", [this] { atTracking(); });
  // These run the fades alone: the open flags, and with them the keyboard layer, stay as they are.
  r.op0("hpFadeIn", [this] { replaceRoutine(helpFade_, hpFadeIn()); });
  r.op0("hpFadeOut", [this] { replaceRoutine(helpFade_, hpFadeOut()); });
  r.op0("FadeIn", [this] { replaceRoutine(settingsFade_, FadeIn()); });
  r.op0("FadeOut", [this] { replaceRoutine(settingsFade_, FadeOut()); });
  // The first argument is the wait in seconds; without one it is 0.
  r.op("loadDelay", [this](const eng::Args& a) { startRoutine(loadDelay(a.empty() ? 0.f : std::stof(a[0]))); });
  r.op0("LoadSceneContinue", [this] { startRoutine(LoadSceneContinue()); });
  r.op0("onPointerEnterPlayButton", [this] { onPointerEnterPlayButton(); });
  r.op0("onPointerExitPlayButton", [this] { onPointerExitPlayButton(); });
  r.op0("onPointerEnterSettingsButton", [this] { onPointerEnterSettingsButton(); });
  r.op0("onPointerExitSettingsButton", [this] { onPointerExitSettingsButton(); });
  r.op0("onPointerEnterLeaderboardButton", [this] { onPointerEnterLeaderboardButton(); });
  r.op0("onPointerExitLeaderboardButton", [this] { onPointerExitLeaderboardButton(); });
  r.op0("onPointerEnterInfoButton", [this] { onPointerEnterInfoButton(); });
  r.op0("onPointerExitInfoButton", [this] { onPointerExitInfoButton(); });
  r.op0("onPointerEnterRateButton", [this] { onPointerEnterRateButton(); });
  r.op0("onPointerExitRateButton", [this] { onPointerExitRateButton(); });
}

}  // namespace game
