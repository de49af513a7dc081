#include "game/scenes/PlayScene.h"

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Reflect.h"
#include "engine/render/Text.h"
#include "engine/time/Tween.h"
#include "game/core/Constants.h"
#include "game/core/GameManager.h"
#include "game/effects/ScrollingBackground.h"
#include "game/effects/ShakeScript.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MainBallTemplates.h"
#include "game/mainball/MonoSoundPlayer.h"
#include "game/scenes/Build.h"
#include "game/scenes/PlayTemplates.h"
#include "game/screens/CircularProgress.h"
#include "game/screens/ClickSound.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/TimedPlayTimer.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"
#include "game/spawning/ObjectPooler.h"

namespace game {

namespace {

using ui::bind;
using ui::image;
using ui::label;
using ui::localized;
using ui::node;

// Canvas height of the spawn line: a small ball's centre just above the top edge (960), so that
// balls slide into view instead of popping up.
constexpr float kSpawnLineY = 1018;

// Enough balls of each kind for an ordinary busy screen: a low-speed ball (0.3 to 3 units per
// second, 1.65 on average) needs about 6 s to cross the 10.6 units from the spawn line to below the
// bottom edge, and the loop spawns at most two per second, so some 12 to 15 balls of one kind are in
// the air at once, plus the extras. 40 covers that with room to spare and is built once, at the
// scene's start. A run of very slow balls (down to 0.3 units per second, 35 s on screen) could still
// need up to about 70; rather than build that many for a rare case, each row may expand, and the
// pool then grows by one ball per request that finds none free, so a spawn never comes up empty.
constexpr int kPoolPerKind = 40;
constexpr bool kPoolExpands = true;

const eng::Color kWhite = ui::kWhite;
const eng::Color kPanelTint{0.16f, 0.12f, 0.32f, 0.92f};
// Captions under the panel buttons: softer than the titles.
const eng::Color kCaption{1, 0.9f, 0.62f, 1};

eng::Text* fitted(eng::Text* t, float min = 20) { return ui::fitLine(t, min); }
eng::Text* boxed(eng::Text* t, float min = 24) { return ui::fitBox(t, min); }

// The rows around the player, slid in now and then during a run: a header, then ten rows, each a
// holder with the rank-and-name text and the score text beside it.
eng::Object* buildLeaderboardPanel(eng::Object* hud, PlaySceneManager* playScreen) {
  constexpr float kWidth = 500, kRowHeight = 50, kHeader = 70;
  eng::Object* panel = node(hud, "leaderboardPanel", {250, 330}, {kWidth, kHeader + 10 * kRowHeight + 30});
  image(panel, "panel", kPanelTint);
  const float top = (kHeader + 10 * kRowHeight + 30) / 2;
  eng::Object* header = node(panel, "lbHeader", {0, top - kHeader / 2 - 8}, {kWidth - 40, kHeader});
  label(header, "", 40, kCaption);
  fitted(localized(header->getComponent<eng::Text>(), "leaderboard_title"));
  for (int i = 0; i < 10; ++i) {
    const float y = top - kHeader - 12 - kRowHeight * (static_cast<float>(i) + 0.5f);
    eng::Object* row = node(panel, "lbRow" + std::to_string(i), {0, y}, {kWidth - 40, kRowHeight});
    eng::Object* holder = node(row, "lbRankName", {-70, 0}, {kWidth - 160, kRowHeight});
    eng::Text* name = label(node(holder, "lbRankNameText", {0, 0}, {kWidth - 160, kRowHeight}), "", 30);
    name->align = eng::TextAlign::Left;
    fitted(name, 18);
    eng::Text* score = label(node(row, "lbScore", {150, 0}, {150, kRowHeight}), "", 30);
    score->align = eng::TextAlign::Right;
    fitted(score, 18);
    row->setActive(false);
    playScreen->leaderboardRows.push_back({row, name, score});
  }
  panel->addComponent<eng::CanvasGroup>()->alpha = 0;
  panel->setActive(false);
  return panel;
}

// A round button with an icon, bound to the play screen's handlers.
eng::Object* roundButton(eng::Object* parent, const std::string& name, eng::Vec2 pos, float side, const char* icon,
                         eng::Callback onClick, eng::Callback onEnter = nullptr, eng::Callback onExit = nullptr) {
  eng::Object* b = node(parent, name, pos, {side, side});
  image(b, "button_round");
  auto* button = b->addComponent<eng::Button>();
  button->onClick.push_back(std::move(onClick));
  if (onEnter) button->onPointerEnter.push_back(std::move(onEnter));
  if (onExit) button->onPointerExit.push_back(std::move(onExit));
  eng::Object* i = node(b, name + "Icon", {0, 0}, {side * 0.55f, side * 0.55f});
  image(i, icon)->raycastTarget = false;
  return b;
}

// A full-screen panel that fades by its group opacity, hidden until its screen shows it.
eng::Object* fadingPanel(eng::Object* parent, const std::string& name) {
  eng::Object* p = node(parent, name, {0, 0}, {eng::kReferenceWidth, eng::kReferenceHeight});
  // The fades start from whatever the panel has; 0.1 is where a fade out leaves it.
  p->addComponent<eng::CanvasGroup>()->alpha = 0.1f;
  // A plain tinted quad over the whole screen, not the panel picture: stretched past the screen's
  // edges that would show only its flat face, and its raster at that size takes about 3 MB while it
  // is made (the largest block a long session makes).
  eng::Object* shade = node(p, name + "Shade", {0, 0}, {eng::kReferenceWidth + 240, eng::kReferenceHeight + 240});
  image(shade, "", {0.03f, 0.02f, 0.08f, 0.72f});
  p->setActive(false);
  return p;
}

// Lesson panels are drawn under the play field: the ball a panel introduces, and every other ball,
// passes over its words instead of vanishing behind them (a layer above the background's, below
// the balls').
constexpr int kUnderPlayFieldLayer = -1;

void drawUnderPlayField(eng::Object* o) {
  if (!o) return;
  if (auto* img = o->getComponent<eng::Image>()) img->layer = kUnderPlayFieldLayer;
  if (auto* t = o->getComponent<eng::Text>()) t->layer = kUnderPlayFieldLayer;
  for (const auto& child : o->children()) drawUnderPlayField(child.get());
}

// A special-ball lesson panel of the main ball: a picture and one localized sentence. In the upper
// part of the field, clear of the middle where the first jelly shows (within half a unit of the
// centre), under the top bar.
eng::Object* lessonPanel(eng::Object* parent, const std::string& name, const char* picture, const char* key,
                         eng::Object** pictureOut = nullptr) {
  eng::Object* p = node(parent, name, {0, 420}, {900, 700});
  image(p, "panel", kPanelTint);
  // The pictures are drawn 4 : 3.
  eng::Object* pic = node(p, name + "Picture", {0, 110}, {520, 390});
  image(pic, picture);
  eng::Object* line = node(p, name + "Text", {0, -215}, {820, 210});
  boxed(localized(label(line, "", 44), key));
  if (pictureOut) *pictureOut = pic;
  p->setActive(false);
  return p;
}

// Two copies of the tile, one above the other, slide down and wrap every tile height, so the wrap
// is never seen; they rush while a wave runs.
void buildBackground(eng::Object* canvas) {
  eng::Object* background = node(canvas, "background", {0, 0}, {eng::kReferenceWidth, eng::kReferenceHeight});
  eng::Image* backImage = image(background, "background_tile");
  backImage->layer = -2;  // under everything, the main ball's trail included
  backImage->raycastTarget = false;
  eng::Object* background2 =
      node(background, "background2", {0, -eng::kReferenceHeight}, {eng::kReferenceWidth, eng::kReferenceHeight});
  eng::Image* backImage2 = image(background2, "background_tile");
  backImage2->layer = -2;
  backImage2->raycastTarget = false;
  auto* scroller = background->addComponent<ScrollingBackground>();
  scroller->scrollOffset = eng::kReferenceHeight / eng::kCanvasUnitsPerWorldUnit;  // one tile: 10 units
  scroller->backImage = backImage;
  scroller->backImage2 = backImage2;
}

// What the spawner is linked to: the pool's reference ball, the spawn lines, the falling balls'
// holder, the wave and the jelly.
struct PlayField {
  eng::Object* colorBallObj = nullptr;
  eng::Object* rainbowObj = nullptr;
  eng::Object* killerObj = nullptr;
  eng::Object* balls = nullptr;
  eng::Object* wave = nullptr;
  std::vector<FallingBall*> waveBalls;
  JellyParts jelly;
};

PlayField buildPlayField(eng::Object* canvas) {
  PlayField f;
  // The pool and the falling balls share one placement (the origin): a ball keeps its local
  // placement when it moves from one to the other.
  eng::Object* poolObj = node(canvas, "ObjectPooler", {0, 0});
  auto* pool = poolObj->addComponent<ObjectPooler>();
  pool->itemsToPool = {{kColorBallTemplate, "colorball", kPoolPerKind, kPoolExpands},
                       {kGreyBallTemplate, "greyball", kPoolPerKind, kPoolExpands}};

  // Reference of the spawn line and of the ball collider's offset; never shown.
  f.colorBallObj = node(canvas, "colorBallObj", {0, kSpawnLineY}, {88, 88});
  auto* refCollider = f.colorBallObj->addComponent<eng::CircleCollider2D>();
  refCollider->radius = 88 * 17 / 80.0f;
  refCollider->offset = {0, 0};  // the pictures are centred in their squares
  f.colorBallObj->setActive(false);
  pool->colorBallObj = f.colorBallObj;
  f.rainbowObj = node(canvas, "rainbowObj", {0, kSpawnLineY});
  f.killerObj = node(canvas, "killerObj", {0, kSpawnLineY});

  f.balls = node(canvas, "ballParent", {0, 0});

  f.wave = node(canvas, "wave", {0, 0});
  for (int i = 0; i < kWaveBalls; ++i) f.waveBalls.push_back(buildWaveBall(*f.wave, i));
  f.wave->setActive(false);

  f.jelly = buildJelly(*canvas);
  return f;
}

// The danger alert draws on layer -1: over the background, under the falling balls, so that a
// grey ball at the screen's edge keeps its own colour under the tint. The vignette is clear until
// the first danger paints it, and soft in its picture, so that the green it returns to afterwards
// frames the field instead of flooding it. While in danger a second cue that needs no colour
// vision shows with it: a striped edge and a warning sign, pulsing (PlaySceneManager::dangerAlert).
eng::Object* buildAlert(eng::Object* hud) {
  eng::Object* alert = node(hud, "alertPanel", {0, 0}, {eng::kReferenceWidth, eng::kReferenceHeight});
  eng::Image* alertGlow = image(alert, "alert_panel", {0, 1, 0, 0});
  alertGlow->raycastTarget = false;
  alertGlow->layer = -1;
  eng::Object* alertCue = node(alert, "alertCue", {0, 0}, {eng::kReferenceWidth, eng::kReferenceHeight});
  alertCue->addComponent<eng::CanvasGroup>();
  eng::Image* alertEdge = image(alertCue, "alert_edge");
  alertEdge->raycastTarget = false;
  alertEdge->layer = -1;
  // Below the top bar on the right, clear of the timed-play clock on the left.
  eng::Image* alertSign = image(node(alertCue, "alertSign", {400, 690}, {130, 130}), "alert_sign");
  alertSign->raycastTarget = false;
  alertSign->layer = -1;
  alertCue->setActive(false);
  return alert;
}

// The score bar with the pause button, and the timed-play clock under it on the left.
void buildTopBar(eng::Object* hud, PlaySceneManager* playScreen, MainBallMovement* ballMovement) {
  eng::Object* top = node(hud, "topPanel", {0, 960 - 90}, {eng::kReferenceWidth, 180});
  image(top, "panel", {0.05f, 0.03f, 0.14f, 0.55f})->raycastTarget = false;
  // Debugging aid: with --debug a "Shake" button shakes the score bar.
  top->addComponent<ShakeScript>();
  eng::Object* score = node(top, "scoreText", {0, -4}, {560, 130});
  ballMovement->scoreText = fitted(label(score, "0", 88), 40);
  playScreen->pauseButton =
      roundButton(top, "pauseButton", {430, -4}, 124, "icon_pause", bind(playScreen, &PlaySceneManager::pausePressed));
  playScreen->topPanel = top;

  eng::Object* timerPanel = node(hud, "timerPanel", {-380, 700}, {270, 100});
  image(timerPanel, "panel", kPanelTint);
  eng::Text* timeText = fitted(label(node(timerPanel, "timeText", {0, 0}, {250, 90}), "05:00", 54), 30);
  // The clock runs only while its panel is shown, that is in timed play.
  auto* timer = timerPanel->addComponent<TimedPlayTimer>();
  timer->timeText = timeText;
  timer->mbm = ballMovement;
  timerPanel->setActive(false);
  playScreen->timerPanel = timerPanel;
}

// The first run's lesson in words: how to steer, which balls to eat (the pulsing ones, the grey
// one among them), and the two ends of the value. It sits under the main ball, out of the way of
// the lesson's balls falling from the top.
eng::Object* buildTutorialPanel(eng::Object* hud) {
  eng::Object* tutorialPanel = node(hud, "tutorialPanel", {0, -770}, {960, 330});
  image(tutorialPanel, "panel", kPanelTint);
  fitted(localized(label(node(tutorialPanel, "tutorialText1", {0, 112}, {900, 76}), "", 50), "tutorial_hint"));
  fitted(localized(label(node(tutorialPanel, "tutorialText2", {0, 38}, {900, 66}), "", 42, {1, 0.9f, 0.55f, 1}),
                   "lesson_eat"));
  for (int i = 0; i < 2; ++i) {
    eng::Object* line = node(tutorialPanel, i == 0 ? "tutorialText3" : "tutorialText4",
                             {0, -36.0f - 64.0f * static_cast<float>(i)}, {900, 60});
    eng::Text* t = label(line, "", 38);
    auto* l = line->addComponent<LocalizedLabel>();
    l->key = "lesson_limits";
    l->line = i;
    t->text = l->currentText();
    fitted(t);
  }
  tutorialPanel->setActive(false);
  return tutorialPanel;
}

// The three special-ball lessons of the main ball.
eng::Object* buildLessons(eng::Object* hud, MainBallMovement* ballMovement) {
  ballMovement->rainbowTut = lessonPanel(hud, "rainbowTut", "tut_rainbow", "tut_rainbow");
  eng::Object* killerPicture = nullptr;
  ballMovement->killerTut = lessonPanel(hud, "killerTut", "tut_killer", "tut_killer", &killerPicture);
  // The run's own killer ball over the drawn one (centre (290, 95), spikes 67 out, in the 400 x 300
  // picture drawn 1.3 times as large), so the panel warns of the ball that will actually fall; the
  // spawner's start sets its picture.
  const eng::Vec2 drawnKiller = killerPicture->anchoredPosition() + eng::Vec2{(290 - 200) * 1.3f, (150 - 95) * 1.3f};
  eng::Object* killerTutImage = node(ballMovement->killerTut, "killerTutImage", drawnKiller, {2 * 67 * 1.3f, 2 * 67 * 1.3f});
  image(killerTutImage, "ball_killer_1");
  ballMovement->jellyTut = lessonPanel(hud, "jellyTut", "tut_jelly", "tut_jelly");
  return killerTutImage;
}

// Praise lines after every panel of the play field, so none is ever drawn over them (the pause
// and game-over panels come later, but a praise ends when they come in: they hide the ball).
void buildPraise(eng::Object* hud, MainBallMovement* ballMovement) {
  eng::Object* praise2 = node(hud, "praiseText2", {0, 430}, {1000, 130});
  ballMovement->praiseText2 = label(praise2, "", 96, {1, 0.86f, 0.25f, 1});
  ballMovement->praiseText2->setEnabled(false);
  fitted(ballMovement->praiseText2, 40);
  eng::Object* praise1 = node(hud, "praiseText1", {0, 310}, {1000, 90});
  ballMovement->praiseText1 = label(praise1, "", 58);
  ballMovement->praiseText1->setEnabled(false);
  fitted(ballMovement->praiseText1, 30);
}

// The pause panel: a title and the two ways on, each button with its caption under it.
void buildPausePanel(eng::Object* hud, PlaySceneManager* playScreen) {
  using P = PlaySceneManager;
  eng::Object* pausePanel = fadingPanel(hud, "pausePanel");
  image(node(pausePanel, "pauseBox", {0, 0}, {760, 720}), "panel", kPanelTint);
  fitted(localized(label(node(pausePanel, "pauseTitle", {0, 220}, {700, 140}), "Paused", 100), "paused"), 40);
  playScreen->homeButton = roundButton(pausePanel, "homeButton", {-170, -40}, 210, "icon_home", bind(playScreen, &P::loadMainScene),
                                bind(playScreen, &P::onPointerEnterHomeButton), bind(playScreen, &P::onPointerExitHomeButton));
  playScreen->resumeButton =
      roundButton(pausePanel, "resumeButton", {170, -40}, 210, "icon_resume", bind(playScreen, &P::pauseClosePressed),
                  bind(playScreen, &P::onPointerEnterResumeButton), bind(playScreen, &P::onPointerExitResumeButton));
  fitted(localized(label(node(pausePanel, "homeCaption", {-170, -205}, {320, 70}), "Home", 44, kCaption), "home"));
  fitted(localized(label(node(pausePanel, "resumeCaption", {170, -205}, {320, 70}), "Resume", 44, kCaption), "resume"));
  playScreen->pausePanel = pausePanel;
}

// The run's score beside the mode's best, each under its caption.
void buildGameOverScores(eng::Object* panel, PlaySceneManager* playScreen) {
  fitted(localized(label(node(panel, "goScoreCaption", {-175, 252}, {330, 56}), "Score", 38, kCaption), "score"));
  playScreen->goScoreText = fitted(label(node(panel, "goScoreText", {-175, 188}, {330, 90}), "0", 76), 30);
  fitted(localized(label(node(panel, "goBestCaption", {175, 252}, {330, 56}), "Best", 38, kCaption), "best"));
  playScreen->goBestText = fitted(label(node(panel, "goBestText", {175, 188}, {330, 90}), "0", 76), 30);
}

// The continue countdown: a ring that empties over ten seconds, then gives up by itself; its
// button, and the quiet way out.
void buildContinue(eng::Object* panel, PlaySceneManager* playScreen) {
  eng::Object* ring = node(panel, "goRing", {0, -20}, {300, 300});
  auto* ringImage = image(ring, "ring_progress", {1, 0.8f, 0.3f, 1});
  ringImage->radialFill = true;
  auto* countdown = ring->addComponent<CircularProgress>();
  countdown->timeText = label(node(ring, "goTimeText", {0, 0}, {240, 160}), "10", 110);
  countdown->psm = playScreen;
  eng::Object* continueButton = node(panel, "continueButton", {0, -260}, {400, 140});
  image(continueButton, "button_play");
  continueButton->addComponent<eng::Button>()->onClick.push_back(bind(countdown, &CircularProgress::continuePressed));
  fitted(localized(label(node(panel, "continueCaption", {0, -368}, {600, 64}), "Continue", 42, kCaption), "continue"));
  eng::Object* giveUpButton = node(panel, "giveUpButton", {-85, -462}, {100, 100});
  image(giveUpButton, "button_round");
  image(node(giveUpButton, "giveUpIcon", {0, 0}, {58, 58}), "icon_home")->raycastTarget = false;
  giveUpButton->addComponent<eng::Button>()->onClick.push_back(bind(countdown, &CircularProgress::giveUpPressed));
  eng::Text* giveUp = label(node(panel, "giveUpCaption", {145, -462}, {310, 64}), "Give up", 36, kCaption);
  giveUp->align = eng::TextAlign::Left;
  fitted(localized(giveUp, "give_up"));
}

// The game-over panel, top to bottom: title, why the life ended, dots, the scores, the continue
// ring with its button, and the quiet way out.
void buildGameOverPanel(eng::Object* hud, PlaySceneManager* playScreen) {
  eng::Object* panel = fadingPanel(hud, "gameOverPanel");
  image(node(panel, "gameOverBox", {0, 0}, {820, 1100}), "panel", kPanelTint);
  fitted(localized(label(node(panel, "gameOverTitle", {0, 455}, {740, 130}), "Game Over", 100), "game_over"), 40);
  playScreen->goCauseText = label(node(panel, "goCauseText", {0, 370}, {740, 64}), "", 38, kCaption);
  playScreen->goCauseText->object()->addComponent<LocalizedLabel>()->setEnabled(false);  // keyed when the panel comes in
  fitted(playScreen->goCauseText);
  playScreen->goDots = node(panel, "goDots", {0, 310}, {200, 60});
  image(playScreen->goDots, "dots");
  playScreen->goDots->setActive(false);
  buildGameOverScores(panel, playScreen);
  buildContinue(panel, playScreen);
  playScreen->gameOverPanel = panel;
}

// The spawner's scene data and links.
void linkSpawner(FallingBallSpawner* ballSpawner, const MainBallParts& mb, const PlayField& f, eng::Object* killerTutImage) {
  ballSpawner->mainBall = mb.ball;
  // Two groups of three: warm (0..2) and cool (3..5); a run takes one colour from each.
  ballSpawner->possibleColors = {eng::Color::from255(255, 140, 26), eng::Color::from255(255, 77, 148),
                         eng::Color::from255(255, 214, 51),  eng::Color::from255(51, 170, 255),
                         eng::Color::from255(64, 212, 110),  eng::Color::from255(160, 90, 255)};
  ballSpawner->possibleSprites = ui::spriteSet("ball_color_");
  ballSpawner->possibleFoulSprites = ui::spriteSet("ball_grey_");
  ballSpawner->possibleKillerSprites = ui::spriteSet("ball_killer_");
  ballSpawner->killerTutImage = killerTutImage;
  ballSpawner->foodItem = mb.plate;
  ballSpawner->wave = f.wave;
  ballSpawner->waveBalls = f.waveBalls;
  ballSpawner->jelly = f.jelly.jelly;
  ballSpawner->jellyEat = f.jelly.eat;
  ballSpawner->jellyVanish = f.jelly.vanish;
  ballSpawner->jellyHighlight = f.jelly.highlight;
  ballSpawner->colorBallObj = f.colorBallObj;
  ballSpawner->rainbowObj = f.rainbowObj;
  ballSpawner->killerObj = f.killerObj;
  ballSpawner->ballParent = f.balls;
  ballSpawner->mainBallPS = mb.movement->mainBallPS;
}

}  // namespace

void buildPlayScene(eng::Object& root) {
  eng::Object* canvas = root.addChild("PlayCanvas");
  // Behaviours start in creation order. The controller comes first: its start clears the run flags
  // that the spawner's first pass reads.
  auto* playScreen = canvas->addComponent<PlaySceneManager>();
  buildBackground(canvas);
  const PlayField field = buildPlayField(canvas);

  MainBallDef ball;
  ball.explosion = kExplosionTemplate;
  const MainBallParts mb = buildMainBall(*canvas, ball);
  MainBallMovement* ballMovement = mb.movement;
  ballMovement->jellyEat = field.jelly.eat;
  // After the main ball, whose start puts the new run's score (0) into the game manager before the
  // spawner's first pass reads it, and after the pool, which is built by then.
  auto* ballSpawner = canvas->addComponent<FallingBallSpawner>();

  eng::Object* sounds = node(canvas, "monoSoundPlayer", {0, 0});
  sounds->addComponent<eng::AudioSource>();
  ballMovement->monoSoundPlayer = sounds->addComponent<MonoSoundPlayer>();

  // The UI, in drawing order.
  eng::Object* hud = node(canvas, "UI", {0, 0});
  playScreen->alertPanel = buildAlert(hud);
  buildTopBar(hud, playScreen, ballMovement);
  playScreen->tutorialPanel = buildTutorialPanel(hud);
  playScreen->leaderboardPanel = buildLeaderboardPanel(hud, playScreen);
  eng::Object* killerTutImage = buildLessons(hud, ballMovement);
  for (eng::Object* lesson : {playScreen->tutorialPanel, ballMovement->rainbowTut, ballMovement->killerTut, ballMovement->jellyTut})
    drawUnderPlayField(lesson);
  buildPraise(hud, ballMovement);
  buildPausePanel(hud, playScreen);
  buildGameOverPanel(hud, playScreen);

  playScreen->mainBall = mb.ball;
  playScreen->leaderboardRowColor = kWhite;
  linkSpawner(ballSpawner, mb, field, killerTutImage);
  // The pause, home, resume, continue and give-up buttons click.
  canvas->addComponent<ClickSound>();
}

// ------------------------------------------------------------------ runner hooks

nlohmann::json playStateReport(eng::Engine& engine) {
  nlohmann::json j = nlohmann::json::object();
  if (engine.sceneName() != "PlayScene") return j;
  auto* ballMovement = engine.findFirst<MainBallMovement>(false);
  if (!ballMovement) return j;
  eng::Object& ball = ballMovement->obj();
  auto* img = ball.getComponent<eng::Image>();
  auto* col = ball.getComponent<eng::CircleCollider2D>();
  j["mainBall"] = {{"value", ballMovement->getMainBallNum()},
                   {"score", ballMovement->score},
                   {"side", ball.rect.w},
                   {"tint", img ? eng::toJson(img->color) : nlohmann::json()},
                   {"visible", ball.activeInHierarchy()},
                   {"trigger", col ? col->isTrigger : false}};
  nlohmann::json balls = nlohmann::json::array();
  for (FallingBall* fb : engine.findAll<FallingBall>(true)) {
    eng::Object& o = fb->obj();
    const eng::Vec3 p = o.worldPosition();
    const int n = fb->number();
    // What draws the player's eye: the highlight or the killer's aura pulsing.
    bool pulsing = false;
    for (eng::Object* part : {fb->aura, fb->highlight})
      if (part && part->activeSelf() && eng::Tween::countOn(part) > 0) pulsing = true;
    balls.push_back({{"tag", o.tag()},
                     {"pulsing", pulsing},
                     {"number", n != 0 ? n : fb->sizeNumber},
                     {"x", p.x},
                     {"y", p.y},
                     {"fallSpeed", fb->fallSpeed},
                     {"falling", fb->falling},
                     {"side", o.rect.w}});
  }
  j["balls"] = balls;
  return j;
}

namespace {
void setNumber(eng::Object* ball, int number) {
  if (auto* fb = ball->getComponent<FallingBall>(); fb && fb->numberLabel) fb->numberLabel->text = std::to_string(number);
}
}  // namespace

bool putBallInPlay(const std::string& tag, int number, std::optional<eng::Vec2> at, std::string& why) {
  eng::Engine* e = eng::Engine::current();
  FallingBallSpawner* ballSpawner = e ? e->findFirst<FallingBallSpawner>(false) : nullptr;
  if (!e || e->sceneName() != "PlayScene" || !ballSpawner) {
    why = "the current scene has no play field";
    return false;
  }
  eng::Vec2 where;
  if (at) {
    where = *at;
  } else if (ballSpawner->mainBall) {
    where = ballSpawner->mainBall->worldPosition().xy();
  }
  GameManager* gm = GameManager::Instance();
  const int set = gm ? gm->spriteIndex : 0;
  auto pick = [set](const std::vector<std::string>& v) {
    return (set >= 0 && set < static_cast<int>(v.size())) ? v[static_cast<size_t>(set)] : std::string();
  };
  eng::Object* holder = ballSpawner->ballParent ? ballSpawner->ballParent : &ballSpawner->obj();
  auto fromTemplate = [&](const char* path) -> eng::Object* { return e->instantiate(path, holder); };

  eng::Object* ball = nullptr;
  if (tag == "colorball" || tag == "greyball") {
    const int color = tag == "colorball" ? Constants::COLOR : Constants::GREY;
    ball = ballSpawner->createFBObject(color);
    if (!ball) {
      why = "the pool has no free " + tag;
      return false;
    }
    setNumber(ball, number);
    ballSpawner->updateSize(number * 100, ball, color);
  } else if (tag == "tutorialcolorball" || tag == "tutorialgreyball") {
    const bool colour = tag == "tutorialcolorball";
    ball = fromTemplate(colour ? kTutorialColorBallTemplate : kTutorialGreyBallTemplate);
    if (!ball) return why = "no template for " + tag, false;
    setNumber(ball, number);
    ballSpawner->updateSize(number * 100, ball, colour ? Constants::COLOR : Constants::GREY);
  } else if (tag == "killerball" || tag == "rainbowball") {
    const bool killer = tag == "killerball";
    ball = fromTemplate(killer ? kKillerTemplate : kRainbowTemplate);
    if (!ball) return why = "no template for " + tag, false;
    if (killer)
      if (auto* img = ball->getComponent<eng::Image>()) img->sprite = pick(ballSpawner->possibleKillerSprites);
    ballSpawner->updateSize(number * 100, ball, Constants::KILLER);
  } else if (tag == "colorballwave") {
    ball = fromTemplate(kColorBallTemplate);
    if (!ball) return why = "no template for " + tag, false;
    ball->setTag("colorballwave");
    if (auto* img = ball->getComponent<eng::Image>()) img->sprite = pick(ballSpawner->possibleSprites);
    if (auto* fb = ball->getComponent<FallingBall>(); fb && fb->labelHolder) fb->labelHolder->setActive(false);
  } else if (tag == "jelly") {
    eng::Object* j = ballSpawner->jelly;
    if (!j) return why = "the play field has no jelly", false;
    ballSpawner->jellyHit = false;
    if (auto* col = j->getComponent<eng::CircleCollider2D>()) col->setEnabled(true);
    if (auto* g = j->getComponent<eng::CanvasGroup>()) g->alpha = 1;
    j->setWorldPosition({where.x, where.y, 0});
    j->setActive(true);
    return true;
  } else {
    why = "unknown ball tag '" + tag + "'";
    return false;
  }

  ball->setWorldPosition({where.x, where.y, 0});
  ball->setActive(true);
  if (auto* fb = ball->getComponent<FallingBall>()) {
    // Placed, not dropped: it waits where it was put.
    fb->fallSpeed = 0;
    fb->falling = true;
    fb->traceStart();
  }
  return true;
}

}  // namespace game
