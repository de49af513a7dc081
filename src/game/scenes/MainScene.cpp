#include "game/scenes/MainScene.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Localization.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Text.h"
#include "engine/render/TextFit.h"
#include "engine/time/Tween.h"
#include "game/effects/PlayAnimate.h"
#include "game/effects/floater.h"
#include "engine/ui/InputField.h"
#include "game/screens/ClickSound.h"
#include "game/screens/LocaleDropdown.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/WatchBestRun.h"
#include "game/screens/MainSceneManager.h"
#include "game/screens/PlayerNameField.h"
#include "game/screens/MenuLeaderboard.h"
#include "game/screens/SettingsManager.h"
#include "game/screens/TextBoxFit.h"

namespace game {

namespace {

using SettingsHandler = void (SettingsManager::*)();

using ui::addButton;
using ui::bind;
using ui::hoverPair;

// A round white button with an icon (or nothing, for a label to sit on).
eng::Button* addRoundButton(eng::Object& parent, const std::string& name, const std::string& icon, float size,
                            float x, float y) {
  eng::Button* b = addButton(parent, name, "button_round", size, size, x, y);
  if (!icon.empty()) ui::addImage(b->obj(), "icon", icon, size * 0.56f, size * 0.56f, 0, 0);
  return b;
}

// The grow-on-hover of the panel's controls: 0.1 s, the tweening package's default easing.
void growOnHover(eng::Object* o, float scale) {
  eng::TweenParams p;
  p.time = 0.1f;
  eng::Tween::scaleTo(o, {scale, scale}, p);
}

// The keyboard's focus ring: drawn behind the focused control (built before the controls it
// rings), bright on the menu's dark sky and on the pale cards alike.
eng::Object* addFocusRing(eng::Object& parent, const std::string& name) {
  eng::Object* ring = ui::addImage(parent, name, "panel", 100, 100, 0, 0);
  auto* img = ring->getComponent<eng::Image>();
  img->color = eng::Color::from255(255, 190, 40);
  img->raycastTarget = false;
  ring->setActive(false);
  return ring;
}

eng::Object* buildHelpPanel(eng::Object& canvas, MainSceneManager* msm) {
  eng::Object* panel = canvas.addChild("helpPanel");
  panel->addComponent<eng::CanvasGroup>()->alpha = 0;  // the fades start from here
  ui::addVeil(*panel, 0.8f);
  ui::addCard(*panel, "helpCard", 980, 1420, 0, 0);
  msm->helpFocusRing = addFocusRing(*panel, "helpFocusRing");
  ui::fitLine(ui::addLabel(*panel, "helpTitle", "help_title", 76, ui::kInk, 880, 110, 0, 610), 40);
  ui::addImage(*panel, "helpDots", "dots", 200, 56, 0, 530);
  ui::addHowToPlayRows(*panel, 390, 200, 38, ui::kInk);
  eng::Button* close = addRoundButton(*panel, "helpCloseButton", "", 150, 0, -580);
  ui::addLabel(close->obj(), "cross", "", 80, ui::kInk, 150, 150, 0, 0)->text = "\u2715";
  close->onClick.push_back(bind(msm, &MainSceneManager::helpPanelClosePressed));
  msm->helpControls = {close};
  panel->setActive(false);
  return panel;
}

// The five toggles, each with its on and off pictures and its caption beside it; the haptics one
// with the note of why it may change nothing.
void buildSettingsToggles(eng::Object* panel, SettingsManager* sm) {
  struct Row {
    const char* name;  // of the toggle object; its pictures are named after the fields
    const char* onName;
    const char* offName;
    const char* key;  // caption
    const char* onIcon;
    const char* offIcon;
    eng::Toggle** toggle;
    eng::Object** on;
    eng::Object** off;
    SettingsHandler changed, enter, exit;
  };
  const Row rows[] = {
      {"musicToggle", "musicOn", "musicOff", "music", "icon_music_on", "icon_music_off", &sm->musicToggle,
       &sm->musicOn, &sm->musicOff, &SettingsManager::toggleMusic, &SettingsManager::onPointerEnterMusicToggle,
       &SettingsManager::onPointerExitMusicToggle},
      {"soundToggle", "soundOn", "soundOff", "sound", "icon_sound_on", "icon_sound_off", &sm->soundToggle,
       &sm->soundOn, &sm->soundOff, &SettingsManager::toggleSound, &SettingsManager::onPointerEnterSoundToggle,
       &SettingsManager::onPointerExitSoundToggle},
      {"hapticToggle", "hapticOn", "hapticOff", "haptics", "icon_haptic_on", "icon_haptic_off", &sm->hapticToggle,
       &sm->hapticOn, &sm->hapticOff, &SettingsManager::toggleHaptic, &SettingsManager::onPointerEnterHapticToggle,
       &SettingsManager::onPointerExitHapticToggle},
      // Accessibility: kept in the preferences file; hover by the same rule (no handlers of their own).
      {"reduceMotionToggle", "reduceMotionOn", "reduceMotionOff", "reduce_motion", "icon_calm_on", "icon_calm_off",
       &sm->reduceMotionToggle, &sm->reduceMotionOn, &sm->reduceMotionOff, &SettingsManager::toggleReduceMotion,
       nullptr, nullptr},
      {"largeNumbersToggle", "largeNumbersOn", "largeNumbersOff", "large_numbers", "icon_numbers_on",
       "icon_numbers_off", &sm->largeNumbersToggle, &sm->largeNumbersOn, &sm->largeNumbersOff,
       &SettingsManager::toggleLargeNumbers, nullptr, nullptr},
  };
  constexpr float kToggleSide = 120, kRowStep = 128;
  float y = 350;
  for (const Row& r : rows) {
    eng::Object* t = ui::addImage(*panel, r.name, "button_round", kToggleSide, kToggleSide, -300, y);
    auto* toggle = t->addComponent<eng::Toggle>();
    *r.toggle = toggle;
    *r.on = ui::addImage(*t, r.onName, r.onIcon, 72, 72, 0, 0);
    *r.off = ui::addImage(*t, r.offName, r.offIcon, 72, 72, 0, 0);
    (*r.off)->setActive(false);
    auto ref = sm->refAs<SettingsManager>();
    SettingsHandler changed = r.changed;
    toggle->onValueChanged.push_back([ref, changed](bool) {
      if (SettingsManager* p = ref.get()) (p->*changed)();
    });
    if (r.enter)
      hoverPair(toggle, bind(sm, r.enter), bind(sm, r.exit));
    else
      hoverPair(toggle, [t] { growOnHover(t, 1.2f); }, [t] { growOnHover(t, 1.0f); });
    const bool haptics = r.toggle == &sm->hapticToggle;
    // Up to two lines beside the toggle (the haptics one leaves its second line to the note).
    eng::Text* caption = ui::addLabel(*panel, std::string(r.name) + "Label", r.key, 46, ui::kInk, 560,
                                      haptics ? 60 : 112, 60, haptics ? y + 18 : y);
    caption->align = eng::TextAlign::Left;
    ui::fitBox(caption, 26);
    if (haptics) {
      // Why the toggle changes nothing on a computer: shown only where no haptic device answers.
      eng::Text* note = ui::addLabel(*panel, "hapticNote", "haptics_unavailable", 30,
                                     eng::Color(ui::kInk.r, ui::kInk.g, ui::kInk.b, 0.75f), 560, 44, 60, y - 30);
      note->align = eng::TextAlign::Left;
      note->bold = false;
      ui::fitLine(note, 18);
      sm->hapticNote = note->object();
    }
    y -= kRowStep;
  }

}

// The language drop-down: the caption between its two arrows.
LocaleDropdown* buildLanguageDropdown(eng::Object* panel) {
  ui::fitLine(ui::addLabel(*panel, "languageLabel", "language", 46, ui::kInk, 700, 70, 0, -290), 28);
  eng::Object* dd = ui::addImage(*panel, "languageDropdown", "panel", 560, 120, 0, -385);
  dd->getComponent<eng::Image>()->color = eng::Color::from255(226, 218, 255);
  dd->addComponent<eng::Dropdown>();
  eng::Text* caption = ui::fitLine(ui::addLabel(*dd, "captionText", "", 50, ui::kInk, 400, 100, 0, 0), 28);
  eng::Text* previous = ui::addLabel(*dd, "previous", "", 56, ui::kInk, 90, 110, -225, 0);
  previous->text = "\u2039";
  eng::Text* next = ui::addLabel(*dd, "next", "", 56, ui::kInk, 90, 110, 225, 0);
  next->text = "\u203A";
  auto* locales = dd->addComponent<LocaleDropdown>();
  locales->captionText = caption;
  locales->previousButton = previous->object()->addComponent<eng::Button>();
  locales->nextButton = next->object()->addComponent<eng::Button>();
  return locales;

}

eng::Object* buildSettingsPanel(eng::Object& canvas, MainSceneManager* msm) {
  eng::Object* panel = canvas.addChild("settingsPanel");
  panel->addComponent<eng::CanvasGroup>()->alpha = 0;
  auto* sm = panel->addComponent<SettingsManager>();
  ui::addVeil(*panel, 0.8f);
  // Built for a card of 1420; the name field below opens its gap under the title and moves the rest.
  ui::addCard(*panel, "settingsCard", 900, 1420, 0, 0);
  msm->settingsFocusRing = addFocusRing(*panel, "settingsFocusRing");
  ui::addImage(*panel, "settingsIcon", "icon_settings", 110, 110, 0, 600);
  ui::fitLine(ui::addLabel(*panel, "settingsTitle", "settings", 72, ui::kInk, 820, 100, 0, 495), 40);
  buildSettingsToggles(panel, sm);
  LocaleDropdown* locales = buildLanguageDropdown(panel);

  eng::Button* home = addRoundButton(*panel, "homeButton", "icon_home", 160, 0, -585);
  sm->homeButton = home;
  home->onClick.push_back(bind(msm, &MainSceneManager::settingsClosePressed));
  hoverPair(home, bind(sm, &SettingsManager::onPointerEnterHomeButton),
            bind(sm, &SettingsManager::onPointerExitHomeButton));
  addPlayerNameField(*panel);
  // Keyboard order, top to bottom: the name, the five toggles, the language's arrows, home.
  eng::Object* nameField = panel->findDescendant("playerNameField");
  if (auto* field = nameField ? nameField->getComponent<eng::InputField>() : nullptr)
    msm->settingsControls.push_back(field);
  for (eng::Selectable* c : std::initializer_list<eng::Selectable*>{
           sm->musicToggle, sm->soundToggle, sm->hapticToggle, sm->reduceMotionToggle, sm->largeNumbersToggle,
           locales->previousButton, locales->nextButton, home})
    msm->settingsControls.push_back(c);
  panel->setActive(false);
  return panel;
}

// Ten rows between the small title and the last run's result: a header, then each row's name
// label with the score and the rank beside it.
eng::Object* buildLeaderboardPanel(eng::Object& canvas, MainSceneManager* msm) {
  constexpr float kRow = 42, kTop = 265;
  eng::Object* panel = ui::addImage(canvas, "leaderboardPanel", "panel", 860, 2 * kTop, 0, 478);
  eng::Object* header = ui::addImage(*panel, "header", "icon_leaderboard", 56, 56, -150, kTop - 38);
  eng::Text* caption = ui::addLabel(*header, "headerText", "leaderboard_title", 36, ui::kInk, 300, 56, 190, 0);
  caption->align = eng::TextAlign::Left;
  ui::fitLine(caption, 22);
  for (int i = 0; i < 10; ++i) {
    const float y = kTop - 68 - kRow / 2 - kRow * static_cast<float>(i);
    eng::Text* name = ui::addLabel(*panel, "row" + std::to_string(i), "", 32, ui::kInk, 440, kRow, -30, y);
    name->align = eng::TextAlign::Left;
    ui::fitLine(name, 20);
    eng::Object* row = name->object();
    eng::Text* score = ui::addLabel(*row, "score", "", 32, ui::kInk, 200, kRow, 330, 0);
    score->align = eng::TextAlign::Right;
    ui::fitLine(score, 20);
    eng::Text* rank = ui::addLabel(*row, "rank", "", 32, ui::kInk, 90, kRow, -310, 0);
    rank->align = eng::TextAlign::Right;
    row->setActive(false);
    msm->leaderboardRows.push_back({name, score, rank});
  }
  panel->setActive(false);
  return panel;
}

// Soft bubbles drifting out from behind the title while the menu is idle.
void buildIdleBubbles(eng::Object* canvas, MainSceneManager* msm) {
  eng::Object* bubbles = canvas->addChild("idlePs");
  bubbles->setAnchoredPosition({0, 600});
  auto* ps = bubbles->addComponent<eng::ParticleSystem>();
  ps->shapeRadius = 1.1f;
  ps->maxParticles = 40;
  ps->startSize = 0.14f;
  ps->startColor = eng::Color(0.62f, 0.85f, 1.0f, 0.55f);
  ps->startSpeed = 0.35f;
  ps->lifetime = 3.0f;
  ps->emissionRate = 5;
  ps->burstCount = 0;
  ps->loop = true;
  ps->playOnAwake = true;
  msm->idlePs = ps;
}

// The two title pictures (the small one while the leaderboard rows are up) and the title text.
eng::Text* buildTitle(eng::Object* canvas, MainSceneManager* msm) {
  msm->ColorVoraxImage_large = ui::addImage(*canvas, "ColorVoraxImage_large", "title", 440, 440, 0, 610);
  msm->ColorVoraxImage_small = ui::addImage(*canvas, "ColorVoraxImage_small", "title", 180, 180, 0, 837);
  msm->ColorVoraxImage_small->setActive(false);
  // The title pictures bob gently; our positions are world units, so a small strength.
  for (eng::Object* title : {msm->ColorVoraxImage_large, msm->ColorVoraxImage_small})
    title->addComponent<floater>()->floatStrength = 0.08f;
  msm->menuFocusRing = addFocusRing(*canvas, "menuFocusRing");
  eng::Text* title = ui::addLabel(*canvas, "titleText", "", 170, ui::kGold, 960, 210, 0, 330);
  title->text = "Gobble";
  title->outline = 8;
  return title;
}

// Last run: best of the mode and the run's score, or the badge when the run set a new best.
void buildLastRun(eng::Object* canvas, MainSceneManager* msm) {
  using ui::addImage;
  using ui::addLabel;
  eng::Object* best = addImage(*canvas, "bestScorePanel", "panel", 800, 250, 0, 85);
  ui::fitLine(addLabel(*best, "bestCaption", "best", 46, ui::kInk, 340, 70, -200, 62), 28);
  msm->bestScoreText = ui::fitLine(addLabel(*best, "bestScoreText", "", 96, ui::kInk, 340, 120, -200, -30), 40);
  addImage(*best, "divider", "", 6, 170, 0, 0)->getComponent<eng::Image>()->color = eng::Color(0.24f, 0.18f, 0.42f, 0.2f);
  ui::fitLine(addLabel(*best, "scoreCaption", "score", 46, ui::kInk, 340, 70, 200, 62), 28);
  msm->currScoreText = ui::fitLine(addLabel(*best, "currScoreText", "", 96, ui::kInk, 340, 120, 200, -30), 40);
  msm->bestScorePanel = best;

  eng::Object* badge = addImage(*canvas, "newHighScore", "panel", 800, 250, 0, 85);
  addImage(*badge, "medal", "badge_highscore", 190, 230, -290, 0);
  ui::fitLine(addLabel(*badge, "badgeCaption", "new_high_score", 52, eng::Color::from255(224, 120, 0), 560, 80, 90, 58),
              30);
  msm->highScoreText = ui::fitLine(addLabel(*badge, "highScoreText", "", 110, ui::kInk, 560, 130, 90, -36), 40);
  msm->newHighScore = badge;

  eng::Object* timeUp = addImage(*canvas, "timeUpPanel", "panel", 600, 110, 0, -110);
  timeUp->getComponent<eng::Image>()->color = eng::Color::from255(255, 112, 88);
  ui::fitLine(addLabel(*timeUp, "timeUpText", "time_up", 54, eng::Color(1, 1, 1, 1), 560, 100, 0, 0), 30)->outline = 3;
  msm->timeUpPanel = timeUp;
  // Hidden until the manager's start has read the last run.
  best->setActive(false);
  badge->setActive(false);
  timeUp->setActive(false);
}

// The ways into play: the large and small play buttons and timed play with its caption.
void buildPlayButtons(eng::Object* canvas, MainSceneManager* msm) {
  eng::Button* play = addButton(*canvas, "playButton", "button_play", 600, 225, 0, -340);
  play->onClick.push_back(bind(msm, &MainSceneManager::playButtonPressed));
  hoverPair(play, bind(msm, &MainSceneManager::onPointerEnterPlayButton),
            bind(msm, &MainSceneManager::onPointerExitPlayButton));
  msm->playButton = play->object();
  play->object()->addComponent<PlayAnimate>();
  eng::Button* playSmall = addButton(*canvas, "PlayButtonSmall", "button_play", 420, 158, 0, -340);
  playSmall->onClick.push_back(bind(msm, &MainSceneManager::playButtonPressed));
  msm->PlayButtonSmall = playSmall->object();
  playSmall->object()->setActive(false);

  eng::Button* timed = addButton(*canvas, "timedPlayButton", "button_timed", 470, 176, 0, -565);
  timed->onClick.push_back(bind(msm, &MainSceneManager::timedPlayButtonPressed));
  eng::Text* timedCaption = ui::addLabel(*canvas, "timedPlayCaption", "timed_play", 42, eng::Color(1, 1, 1, 1), 700,
                                         60, 0, -680);
  timedCaption->outline = 3;
  timedCaption->object()->getComponent<LocalizedLabel>()->suffix = "  \u00B7  5:00";
  timedCaption->text = timedCaption->object()->getComponent<LocalizedLabel>()->currentText();
  ui::fitLine(timedCaption, 26);
  msm->menuControls = {play, playSmall, timed};
}

// The round buttons: settings and leaderboard at the bottom (`loadDelay` moves their holder up or
// down a little), help and rating in the top corners. Each is added to the keyboard order after
// the ways into play.
void buildMenuButtons(eng::Object* canvas, MainSceneManager* msm) {
  eng::Object* bottom = canvas->addChild("bottomBar");
  bottom->setAnchoredPosition({0, -520});
  eng::Object* pair = bottom->addChild("settingsPanelMain");
  pair->setRectSize(320, 150);
  pair->setAnchoredPosition({0, -300});
  msm->settingsPanelMain = pair;
  eng::Button* settings = addRoundButton(*pair, "settingsButton", "icon_settings", 140, -80, 0);
  settings->onClick.push_back(bind(msm, &MainSceneManager::settingsPressed));
  hoverPair(settings, bind(msm, &MainSceneManager::onPointerEnterSettingsButton),
            bind(msm, &MainSceneManager::onPointerExitSettingsButton));
  msm->settingsButton = settings;
  eng::Button* board = addRoundButton(*pair, "leaderboardButton", "icon_leaderboard", 140, 80, 0);
  board->onClick.push_back(bind(msm, &MainSceneManager::leaderboardPressed));
  hoverPair(board, bind(msm, &MainSceneManager::onPointerEnterLeaderboardButton),
            bind(msm, &MainSceneManager::onPointerExitLeaderboardButton));
  msm->leaderboardButton = board;

  eng::Button* info = addRoundButton(*canvas, "infoButton", "icon_info", 124, -440, 840);
  info->onClick.push_back(bind(msm, &MainSceneManager::helpPanelPressed));
  hoverPair(info, bind(msm, &MainSceneManager::onPointerEnterInfoButton),
            bind(msm, &MainSceneManager::onPointerExitInfoButton));
  msm->infoButton = info;
  eng::Button* rate = addRoundButton(*canvas, "rateButton", "icon_rate", 124, 440, 840);
  rate->onClick.push_back(bind(msm, &MainSceneManager::rateApp));
  hoverPair(rate, bind(msm, &MainSceneManager::onPointerEnterRateButton),
            bind(msm, &MainSceneManager::onPointerExitRateButton));
  msm->rateButton = rate;
  for (eng::Selectable* b : std::initializer_list<eng::Selectable*>{settings, board, info, rate})
    msm->menuControls.push_back(b);
}

}  // namespace

void buildMainScene(eng::Object& root) {
  ui::addImage(root, "background", "background_tile", eng::kReferenceWidth, eng::kReferenceHeight, 0, 0);

  eng::Object* canvas = root.addChild("MainCanvas");
  auto* msm = canvas->addComponent<MainSceneManager>();
  buildIdleBubbles(canvas, msm);
  eng::Text* title = buildTitle(canvas, msm);
  buildLastRun(canvas, msm);
  // Keyboard order: the ways into play first, then the round buttons.
  buildPlayButtons(canvas, msm);
  buildMenuButtons(canvas, msm);
  // Then the recorded best runs, under the panels like the rest of the menu.
  for (eng::Selectable* entry : WatchBestRun::build(*canvas)) msm->menuControls.push_back(entry);

  msm->leaderboardPanel = buildLeaderboardPanel(*canvas, msm);
  msm->rowColor = ui::kInk;
  auto* rows = canvas->addComponent<MenuLeaderboard>();
  rows->menu = msm;
  rows->hideWhenShown = msm->ColorVoraxImage_large;
  rows->hideWhenShown2 = title->object();
  rows->showWhenShown = msm->ColorVoraxImage_small;

  // Panels last: they draw over the whole menu.
  msm->helpPanel = buildHelpPanel(*canvas, msm);
  msm->settingsPanel = buildSettingsPanel(*canvas, msm);
  // Every control of the menu and its panels clicks (the leaderboard screen has its own).
  canvas->addComponent<ClickSound>();
}

}  // namespace game
