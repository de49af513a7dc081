#include "game/scenes/PlayScene.h"

#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/CanvasGroup.h"
#include "engine/Controls.h"
#include "engine/Image.h"
#include "engine/Localization.h"
#include "engine/ParticleSystem.h"
#include "engine/Physics2D.h"
#include "engine/Reflect.h"
#include "engine/Text.h"
#include "engine/TextFit.h"
#include "engine/Tween.h"
#include "game/core/Constants.h"
#include "game/core/GameManager.h"
#include "game/effects/NumberScale.h"
#include "game/effects/ScrollingBackground.h"
#include "game/effects/ShakeScript.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MonoSoundPlayer.h"
#include "game/scenes/PlayTemplates.h"
#include "game/screens/CircularProgress.h"
#include "game/screens/ClickSound.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/TextBoxFit.h"
#include "game/screens/TimedPlayTimer.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"
#include "game/spawning/ObjectPooler.h"

namespace game {

namespace {

// Number of sprite sets: every picture array holds one entry per set.
constexpr int kSpriteSets = 7;
// Canvas height of the spawn line: a small ball's centre just above the top edge (960), so that
// balls slide into view instead of popping up.
constexpr float kSpawnLineY = 1018;
constexpr int kWaveBalls = 13;

// Enough balls of each kind for an ordinary busy screen: a low-speed ball (0.3 to 3 units per
// second, 1.65 on average) needs about 6 s to cross the 10.6 units from the spawn line to below the
// bottom edge, and the loop spawns at most two per second, so some 12 to 15 balls of one kind are in
// the air at once, plus the extras. 40 covers that with room to spare and is built once, at the
// scene's start. A run of very slow balls (down to 0.3 units per second, 35 s on screen) could still
// need up to about 70; rather than build that many for a rare case, each row may expand, and the
// pool then grows by one ball per request that finds none free, so a spawn never comes up empty.
constexpr int kPoolPerKind = 40;
constexpr bool kPoolExpands = true;

const eng::Color kWhite{1, 1, 1, 1};
const eng::Color kOutline{0.08f, 0.05f, 0.12f, 0.9f};
const eng::Color kPanelTint{0.16f, 0.12f, 0.32f, 0.92f};
// Captions under the panel buttons: softer than the titles.
const eng::Color kCaption{1, 0.9f, 0.62f, 1};

eng::Object* node(eng::Object* parent, const char* name, eng::Vec2 pos, eng::Vec2 size = {0, 0}) {
  eng::Object* o = parent->addChild(name);
  if (size.x > 0 || size.y > 0) o->setRectSize(size.x, size.y);
  o->setAnchoredPosition(pos);
  return o;
}

eng::Image* image(eng::Object* o, const std::string& sprite, eng::Color tint = kWhite) {
  auto* img = o->addComponent<eng::Image>();
  img->sprite = sprite;
  img->color = tint;
  return img;
}

eng::Text* label(eng::Object* o, const std::string& text, float size, eng::Color color = kWhite) {
  auto* t = o->addComponent<eng::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  t->bold = true;
  t->outline = size * 0.08f;
  t->outlineColor = kOutline;
  return t;
}

eng::ParticleSystem* particles(eng::Object* o, eng::Color c, int burst, float speed, float size, float life) {
  auto* ps = o->addComponent<eng::ParticleSystem>();
  ps->startColor = c;
  ps->burstCount = burst;
  ps->startSpeed = speed;
  ps->startSize = size;
  ps->lifetime = life;
  return ps;
}

eng::Text* localized(eng::Text* t, const char* key);
eng::Text* fitted(eng::Text* t, float min = 20);

// The rows around the player, slid in now and then during a run: a header, then ten rows, each a
// holder with the rank-and-name text and the score text beside it.
eng::Object* buildLeaderboardPanel(eng::Object* ui) {
  constexpr float kWidth = 500, kRowHeight = 50, kHeader = 70;
  eng::Object* panel = node(ui, "leaderboardPanel", {250, 330}, {kWidth, kHeader + 10 * kRowHeight + 30});
  image(panel, "panel", kPanelTint);
  const float top = (kHeader + 10 * kRowHeight + 30) / 2;
  eng::Object* header = node(panel, "lbHeader", {0, top - kHeader / 2 - 8}, {kWidth - 40, kHeader});
  label(header, "", 40, kCaption);
  fitted(localized(header->getComponent<eng::Text>(), "leaderboard_title"));
  for (int i = 0; i < 10; ++i) {
    const float y = top - kHeader - 12 - kRowHeight * (static_cast<float>(i) + 0.5f);
    eng::Object* row = node(panel, ("lbRow" + std::to_string(i)).c_str(), {0, y}, {kWidth - 40, kRowHeight});
    eng::Object* holder = node(row, "lbRankName", {-70, 0}, {kWidth - 160, kRowHeight});
    eng::Text* name = label(node(holder, "lbRankNameText", {0, 0}, {kWidth - 160, kRowHeight}), "", 30);
    name->align = eng::TextAlign::Left;
    fitted(name, 18);
    eng::Text* score = label(node(row, "lbScore", {150, 0}, {150, kRowHeight}), "", 30);
    score->align = eng::TextAlign::Right;
    fitted(score, 18);
    row->setActive(false);
  }
  panel->addComponent<eng::CanvasGroup>()->alpha = 0;
  panel->setActive(false);
  return panel;
}

// The play screen's handlers are reached by name, so a button works as soon as its handler exists.
void callPlayScreen(const char* op) {
  eng::Engine* e = eng::Engine::current();
  if (!e) return;
  if (auto* psm = e->findFirst<PlaySceneManager>(false)) eng::callOp(*psm, op);
}

eng::Object* roundButton(eng::Object* parent, const char* name, eng::Vec2 pos, float side, const char* icon,
                         const char* onClick, const char* onEnter = nullptr, const char* onExit = nullptr) {
  eng::Object* b = node(parent, name, pos, {side, side});
  image(b, "button_round");
  auto* button = b->addComponent<eng::Button>();
  button->onClick.push_back([onClick] { callPlayScreen(onClick); });
  if (onEnter) button->onPointerEnter.push_back([onEnter] { callPlayScreen(onEnter); });
  if (onExit) button->onPointerExit.push_back([onExit] { callPlayScreen(onExit); });
  eng::Object* i = node(b, (std::string(name) + "Icon").c_str(), {0, 0}, {side * 0.55f, side * 0.55f});
  image(i, icon)->raycastTarget = false;
  return b;
}

// A full-screen panel that fades by its group opacity, hidden until its screen shows it.
eng::Object* fadingPanel(eng::Object* parent, const char* name) {
  eng::Object* p = node(parent, name, {0, 0}, {eng::kReferenceWidth, eng::kReferenceHeight});
  // The fades start from whatever the panel has; 0.1 is where a fade out leaves it.
  p->addComponent<eng::CanvasGroup>()->alpha = 0.1f;
  // Larger than the screen, so that the panel picture's rounded corners stay out of sight.
  eng::Object* shade = node(p, (std::string(name) + "Shade").c_str(), {0, 0},
                            {eng::kReferenceWidth + 240, eng::kReferenceHeight + 240});
  image(shade, "panel", {0.03f, 0.02f, 0.08f, 0.72f});
  p->setActive(false);
  return p;
}

// Keeps a label in the player's language: the first text is in place before it is first drawn,
// and the component follows the language drop-down.
eng::Text* localized(eng::Text* t, const char* key) {
  t->text = eng::Localization::global().get("GTStringTable", key);
  t->object()->addComponent<LocalizedLabel>()->key = key;
  return t;
}

// One line that shrinks to fit its rectangle rather than wrap or spill out of its panel (long words,
// longer languages); min: the smallest font size it may take, in canvas units.
eng::Text* fitted(eng::Text* t, float min) {
  auto* fit = t->object()->addComponent<eng::TextFit>();
  fit->minFontSize = min;
  fit->fit();
  return t;
}

// Lesson panels are drawn under the play field: the ball a panel introduces, and every other ball,
// passes over its words instead of vanishing behind them (a layer above the background's, below
// the balls').
constexpr int kUnderPlayFieldLayer = -1;

void drawUnderPlayField(eng::Object* o) {
  if (!o) return;
  if (auto* img = o->getComponent<eng::Image>()) img->layer = kUnderPlayFieldLayer;
  if (auto* t = o->getComponent<eng::Text>()) t->layer = kUnderPlayFieldLayer;
  for (size_t i = 0; i < o->childCount(); ++i) drawUnderPlayField(o->child(i));
}

// Wrapped text that shrinks until each word fits the width whole and the lines fit the height.
eng::Text* boxed(eng::Text* t, float min = 24) {
  auto* fit = t->object()->addComponent<TextBoxFit>();
  fit->minFontSize = min;
  fit->fit();
  return t;
}

// A special-ball lesson panel of the main ball: a picture and one localized sentence. In the upper
// part of the field, clear of the middle where the first jelly shows (within half a unit of the
// centre), under the top bar.
eng::Object* lessonPanel(eng::Object* parent, const char* name, const char* picture, const char* key,
                         eng::Object** pictureOut = nullptr) {
  eng::Object* p = node(parent, name, {0, 420}, {900, 700});
  image(p, "panel", kPanelTint);
  // The pictures are drawn 4 : 3.
  eng::Object* pic = node(p, (std::string(name) + "Picture").c_str(), {0, 110}, {520, 390});
  image(pic, picture);
  eng::Object* line = node(p, (std::string(name) + "Text").c_str(), {0, -215}, {820, 210});
  boxed(localized(label(line, "", 44), key));
  if (pictureOut) *pictureOut = pic;
  p->setActive(false);
  return p;
}

std::vector<std::string> spriteSet(const char* stem) {
  std::vector<std::string> v;
  for (int k = 0; k < kSpriteSets; ++k) v.push_back(std::string(stem) + std::to_string(k));
  return v;
}

// One unnumbered wave ball: the falling-ball structure with the label holder kept empty.
void waveBall(eng::Object* wave, int i) {
  const float side = 80;
  const float x = -2.6f * eng::kCanvasUnitsPerWorldUnit + static_cast<float>(i) * (5.2f * eng::kCanvasUnitsPerWorldUnit / (kWaveBalls - 1));
  eng::Object* b = node(wave, ("waveBall" + std::to_string(i)).c_str(), {x, 0}, {side, side});
  b->setTag("colorballwave");
  image(b, "wave_ball");
  b->addComponent<eng::CircleCollider2D>()->radius = side * 17 / 80;
  b->addComponent<eng::Rigidbody2D>()->bodyType = eng::BodyType::Kinematic;
  b->addComponent<FallingBall>()->fallSpeed = 3;
  node(b, "labelHolder", {side * 10 / 80, side * 28 / 80}, {40, 35})->setActive(false);
  node(b, "pulse", {0, 0})->setActive(false);
  node(b, "highlight", {0, 0})->setActive(false);
}

eng::Object* buildJelly(eng::Object* field) {
  eng::Object* j = node(field, "jelly", {0, 0}, {170, 170});
  j->setTag("jelly");
  image(j, "jelly");
  j->addComponent<eng::CircleCollider2D>()->radius = 52;
  j->addComponent<eng::Rigidbody2D>()->bodyType = eng::BodyType::Kinematic;
  j->addComponent<eng::CanvasGroup>()->alpha = 0;
  eng::Object* eat = node(j, "jellyEat", {0, 0});
  particles(eat, {1.0f, 0.45f, 0.75f, 1}, 40, 2.5f, 0.14f, 0.8f);
  eat->addComponent<eng::AudioSource>()->clip = "jelly";
  eng::Object* vanish = node(j, "jellyVanish", {0, 0});
  particles(vanish, {0.7f, 1.0f, 0.7f, 0.9f}, 24, 1.2f, 0.1f, 0.6f);
  image(node(j, "jellyHighlight", {0, 0}, {240, 240}), "highlight");
  j->setActive(false);
  return j;
}

struct MainBallParts {
  eng::Object* ball = nullptr;
  eng::Object* plate = nullptr;
  MainBallMovement* mbm = nullptr;
};

// The structure MainBallMovement reaches by index: child 0 -> 0 -> 0 the colour disc with the plate
// under it, child 1 the value label, child 8 the rainbow ring.
MainBallParts buildMainBall(eng::Object* field) {
  MainBallParts out;
  const float s = 88;  // value 1; the spawner's start applies the value again
  eng::Object* ball = node(field, "mainBall", {0, -560}, {s, s});
  out.ball = ball;
  image(ball, "button_round", eng::Color::from255(245, 245, 43));
  ball->addComponent<eng::CircleCollider2D>()->radius = s * 20 / 80;
  auto* body = ball->addComponent<eng::Rigidbody2D>();
  body->bodyType = eng::BodyType::Dynamic;
  body->gravityScale = 0;
  body->neverSleep = true;

  eng::Object* inner = node(ball, "ballInner", {0, 0});                                      // 0
  eng::Object* mask = node(inner, "foodMask", {0, 0});
  eng::Object* disc = node(mask, "colorDisc", {0, 0}, {s * 60 / 80, s * 60 / 80});
  image(disc, "button_round");
  out.plate = node(disc, "foodItem", {0, 0}, {s * 54 / 80, s * 54 / 80});
  image(out.plate, "plate_1");
  // The plate is never resized by the value's rules: its rectangle stretches with the disc.
  out.plate->stretchWithParent = 54.0f / 60.0f;

  eng::Object* value = node(ball, "mainBallText", {0, 0}, {s * 40 / 80, s * 35 / 80});        // 1
  label(value, "1", 17)->outline = 2.5f;
  // The label's rectangle and font size follow the value's rules; its scale is ours, so that the
  // value reads at a glance on a phone-sized screen.
  value->localScale = {2.3f, 2.3f, 1};
  value->addComponent<NumberScale>();

  eng::Object* trail = node(ball, "trailAnchor", {s * -14 / 80, s * 17.5f / 80}, {20, 20});  // 2
  eng::Object* trailPs = node(trail, "mainBallPS", {0, 0});
  auto* trailSystem = particles(trailPs, eng::Color::from255(13, 171, 13), 0, 0.25f, s * 0.23f / 80, 0.45f);
  trailSystem->emissionRate = 40;
  trailSystem->loop = true;
  trailSystem->playOnAwake = true;
  trailSystem->maxParticles = 60;
  // The trail streams out behind the ball, not over its face.
  trailSystem->hasOwnLayer = true;
  trailSystem->layer = -1;

  eng::Object* flash = node(ball, "colorBallEffectObject", {0, 0}, {s * 100 / 80, s * 100 / 80});  // 3
  image(flash, "flash");
  flash->setActive(false);
  eng::Object* hint = node(ball, "colorBallEffectObject2", {0, 0}, {s * 1.6f, s * 1.6f});  // 4
  image(hint, "hint_ring");
  hint->setActive(false);

  eng::Object* popupObj = node(ball, "popupObj", {0, 0});                                   // 5
  eng::Object* popupText = node(popupObj, "popupText", {0, s * 30 / 80}, {240, 70});
  label(popupText, "+1", 44, {1, 0.92f, 0.35f, 1});

  eng::Object* vorax = node(ball, "voraxParticles", {0, 0});                               // 6
  particles(vorax, {1, 0.95f, 0.6f, 1}, 16, 1.6f, 0.1f, 0.4f);
  eng::Object* over = node(ball, "gameOverParticles", {0, 0});                              // 7
  particles(over, {1, 0.35f, 0.2f, 1}, 48, 3.0f, 0.16f, 1.0f);

  eng::Object* ring = node(ball, "rainbowRing", {0, 0}, {s * 85 / 80, s * 85 / 80});        // 8
  image(ring, "ring_rainbow");
  ring->setActive(false);

  eng::Object* rainbowPs = node(ball, "rainbowPs", {0, 0});                                 // 9
  auto* rps = particles(rainbowPs, {1, 0.6f, 1, 1}, 0, 0.8f, 0.12f, 0.7f);
  rps->emissionRate = 50;
  rps->loop = true;
  rps->playOnAwake = true;
  rps->shapeRadius = s * 0.4f / 80;
  rps->maxParticles = 33;
  rainbowPs->setActive(false);

  auto* mbm = ball->addComponent<MainBallMovement>();
  out.mbm = mbm;
  mbm->popupText = popupText->getComponent<eng::Text>();
  mbm->popupObj = popupObj;
  mbm->colorBallEffectObject = flash;
  mbm->colorBallEffectObject2 = hint;
  mbm->mainBallPS = trailSystem;
  mbm->rainbowPs = rainbowPs;
  mbm->voraxParticles = vorax->getComponent<eng::ParticleSystem>();
  mbm->gameOverParticles = over->getComponent<eng::ParticleSystem>();
  mbm->explosion = kExplosionTemplate;
  mbm->greyBallImage = "ball_grey_1";
  mbm->ballDisappearingImage1 = "burst_1";
  mbm->ballDisappearingImage2 = "burst_2";
  mbm->ballDisappearingImage3 = "burst_3";
  mbm->ballDisappearingImage4 = "burst_4";
  mbm->ballDisappearingImage5 = "burst_5";
  mbm->possiblePlateFood = spriteSet("plate_");
  return out;
}

}  // namespace

void buildPlayScene(eng::Object& root) {
  eng::Object* canvas = root.addChild("PlayCanvas");
  // Behaviours start in creation order. The controller comes first: its start clears the run flags
  // that the spawner's first pass reads.
  auto* psm = canvas->addComponent<PlaySceneManager>();

  // Two copies of the tile, one above the other, slide down and wrap every tile height, so the wrap
  // is never seen; they rush while a wave runs.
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

  // The pool and the falling balls share one placement (the origin): a ball keeps its local
  // placement when it moves from one to the other.
  eng::Object* poolObj = node(canvas, "ObjectPooler", {0, 0});
  auto* pool = poolObj->addComponent<ObjectPooler>();
  pool->itemsToPool = {{kColorBallTemplate, "colorball", kPoolPerKind, kPoolExpands},
                       {kGreyBallTemplate, "greyball", kPoolPerKind, kPoolExpands}};

  // Reference of the spawn line and of the ball collider's offset; never shown.
  eng::Object* colorBallObj = node(canvas, "colorBallObj", {0, kSpawnLineY}, {88, 88});
  auto* refCollider = colorBallObj->addComponent<eng::CircleCollider2D>();
  refCollider->radius = 88 * 17 / 80.0f;
  refCollider->offset = {0, 0};  // the pictures are centred in their squares
  colorBallObj->setActive(false);
  pool->colorBallObj = colorBallObj;
  eng::Object* rainbowObj = node(canvas, "rainbowObj", {0, kSpawnLineY});
  eng::Object* killerObj = node(canvas, "killerObj", {0, kSpawnLineY});

  eng::Object* balls = node(canvas, "ballParent", {0, 0});

  eng::Object* wave = node(canvas, "wave", {0, 0});
  for (int i = 0; i < kWaveBalls; ++i) waveBall(wave, i);
  wave->setActive(false);

  eng::Object* jelly = buildJelly(canvas);

  MainBallParts mb = buildMainBall(canvas);
  MainBallMovement* mbm = mb.mbm;
  // After the main ball, whose start puts the new run's score (0) into the game manager before the
  // spawner's first pass reads it, and after the pool, which is built by then.
  auto* fbs = canvas->addComponent<FallingBallSpawner>();

  eng::Object* sounds = node(canvas, "monoSoundPlayer", {0, 0});
  sounds->addComponent<eng::AudioSource>();
  mbm->monoSoundPlayer = sounds->addComponent<MonoSoundPlayer>();

  // ---------------------------------------------------------------- UI
  eng::Object* ui = node(canvas, "UI", {0, 0});

  // The danger alert draws on layer -1: over the background, under the falling balls, so that a
  // grey ball at the screen's edge keeps its own colour under the tint. The vignette is clear until
  // the first danger paints it, and soft in its picture, so that the green it returns to afterwards
  // frames the field instead of flooding it. While in danger a second cue that needs no colour
  // vision shows with it: a striped edge and a warning sign, pulsing (PlaySceneManager::dangerAlert).
  eng::Object* alert = node(ui, "alertPanel", {0, 0}, {eng::kReferenceWidth, eng::kReferenceHeight});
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

  eng::Object* top = node(ui, "topPanel", {0, 960 - 90}, {eng::kReferenceWidth, 180});
  image(top, "panel", {0.05f, 0.03f, 0.14f, 0.55f})->raycastTarget = false;
  // Debugging aid: with --debug a "Shake" button shakes the score bar.
  top->addComponent<ShakeScript>();
  eng::Object* score = node(top, "scoreText", {0, -4}, {560, 130});
  auto* scoreText = fitted(label(score, "0", 88), 40);
  eng::Object* pauseButton = roundButton(top, "pauseButton", {430, -4}, 124, "icon_pause", "pausePressed");


  eng::Object* timerPanel = node(ui, "timerPanel", {-380, 700}, {270, 100});
  image(timerPanel, "panel", kPanelTint);
  eng::Text* timeText = fitted(label(node(timerPanel, "timeText", {0, 0}, {250, 90}), "05:00", 54), 30);
  // The clock runs only while its panel is shown, that is in timed play.
  auto* timer = timerPanel->addComponent<TimedPlayTimer>();
  timer->timeText = timeText;
  timerPanel->setActive(false);

  // The first run's lesson in words: how to steer, which balls to eat (the pulsing ones, the grey
  // one among them), and the two ends of the value. It sits under the main ball, out of the way of
  // the lesson's balls falling from the top.
  eng::Object* tutorialPanel = node(ui, "tutorialPanel", {0, -770}, {960, 330});
  image(tutorialPanel, "panel", kPanelTint);
  fitted(localized(label(node(tutorialPanel, "tutorialText1", {0, 112}, {900, 76}), "", 50), "tutorial_hint"));
  fitted(localized(label(node(tutorialPanel, "tutorialText2", {0, 38}, {900, 66}), "", 42, {1, 0.9f, 0.55f, 1}),
                   "lesson_eat"));
  for (int i = 0; i < 2; ++i) {
    eng::Object* line = node(tutorialPanel, i == 0 ? "tutorialText3" : "tutorialText4", {0, -36.0f - 64.0f * static_cast<float>(i)}, {900, 60});
    eng::Text* t = label(line, "", 38);
    auto* l = line->addComponent<LocalizedLabel>();
    l->key = "lesson_limits";
    l->line = i;
    t->text = l->currentText();
    fitted(t);
  }
  tutorialPanel->setActive(false);

  eng::Object* leaderboard = buildLeaderboardPanel(ui);

  eng::Object* rainbowTut = lessonPanel(ui, "rainbowTut", "tut_rainbow", "tut_rainbow");
  eng::Object* killerPicture = nullptr;
  eng::Object* killerTut = lessonPanel(ui, "killerTut", "tut_killer", "tut_killer", &killerPicture);
  // The run's own killer ball over the drawn one (centre (290, 95), spikes 67 out, in the 400 x 300
  // picture drawn 1.3 times as large), so the panel warns of the ball that will actually fall; the
  // spawner's start sets its picture.
  const eng::Vec2 drawnKiller = killerPicture->anchoredPosition() + eng::Vec2{(290 - 200) * 1.3f, (150 - 95) * 1.3f};
  eng::Object* killerTutImage = node(killerTut, "killerTutImage", drawnKiller, {2 * 67 * 1.3f, 2 * 67 * 1.3f});
  image(killerTutImage, "ball_killer_1");
  eng::Object* jellyTut = lessonPanel(ui, "jellyTut", "tut_jelly", "tut_jelly");
  for (eng::Object* lesson : {tutorialPanel, rainbowTut, killerTut, jellyTut}) drawUnderPlayField(lesson);

  // Praise lines after every panel of the play field, so none is ever drawn over them (the pause
  // and game-over panels come later, but a praise ends when they come in: they hide the ball).
  eng::Object* praise2 = node(ui, "praiseText2", {0, 430}, {1000, 130});
  auto* praiseText2 = label(praise2, "", 96, {1, 0.86f, 0.25f, 1});
  praiseText2->setEnabled(false);
  fitted(praiseText2, 40);
  eng::Object* praise1 = node(ui, "praiseText1", {0, 310}, {1000, 90});
  auto* praiseText1 = label(praise1, "", 58);
  praiseText1->setEnabled(false);
  fitted(praiseText1, 30);

  // The pause panel: a title and the two ways on, each button with its caption under it.
  eng::Object* pausePanel = fadingPanel(ui, "pausePanel");
  image(node(pausePanel, "pauseBox", {0, 0}, {760, 720}), "panel", kPanelTint);
  fitted(localized(label(node(pausePanel, "pauseTitle", {0, 220}, {700, 140}), "Paused", 100), "paused"), 40);
  eng::Object* homeButton = roundButton(pausePanel, "homeButton", {-170, -40}, 210, "icon_home", "loadMainScene",
                                        "onPointerEnterHomeButton", "onPointerExitHomeButton");
  eng::Object* resumeButton = roundButton(pausePanel, "resumeButton", {170, -40}, 210, "icon_resume",
                                          "pauseClosePressed", "onPointerEnterResumeButton", "onPointerExitResumeButton");
  fitted(localized(label(node(pausePanel, "homeCaption", {-170, -205}, {320, 70}), "Home", 44, kCaption), "home"));
  fitted(localized(label(node(pausePanel, "resumeCaption", {170, -205}, {320, 70}), "Resume", 44, kCaption), "resume"));

  // The game-over panel, top to bottom: title, why the life ended, dots, the run's score beside the
  // mode's best, the continue ring with its button, and the quiet way out.
  eng::Object* gameOverPanel = fadingPanel(ui, "gameOverPanel");
  image(node(gameOverPanel, "gameOverBox", {0, 0}, {820, 1100}), "panel", kPanelTint);
  fitted(localized(label(node(gameOverPanel, "gameOverTitle", {0, 455}, {740, 130}), "Game Over", 100), "game_over"),
         40);
  eng::Text* goCauseText = label(node(gameOverPanel, "goCauseText", {0, 370}, {740, 64}), "", 38, kCaption);
  goCauseText->object()->addComponent<LocalizedLabel>()->setEnabled(false);  // keyed when the panel comes in
  fitted(goCauseText);
  eng::Object* goDots = node(gameOverPanel, "goDots", {0, 310}, {200, 60});
  image(goDots, "dots");
  goDots->setActive(false);
  fitted(localized(label(node(gameOverPanel, "goScoreCaption", {-175, 252}, {330, 56}), "Score", 38, kCaption), "score"));
  eng::Text* goScoreText = label(node(gameOverPanel, "goScoreText", {-175, 188}, {330, 90}), "0", 76);
  fitted(goScoreText, 30);
  fitted(localized(label(node(gameOverPanel, "goBestCaption", {175, 252}, {330, 56}), "Best", 38, kCaption), "best"));
  eng::Text* goBestText = label(node(gameOverPanel, "goBestText", {175, 188}, {330, 90}), "0", 76);
  fitted(goBestText, 30);
  // The continue countdown: a ring that empties over ten seconds, then gives up by itself.
  eng::Object* ring = node(gameOverPanel, "goRing", {0, -20}, {300, 300});
  auto* ringImage = image(ring, "ring_progress", {1, 0.8f, 0.3f, 1});
  ringImage->radialFill = true;
  auto* countdown = ring->addComponent<CircularProgress>();
  countdown->timeText = label(node(ring, "goTimeText", {0, 0}, {240, 160}), "10", 110);
  countdown->psm = psm;
  eng::Object* continueButton = node(gameOverPanel, "continueButton", {0, -260}, {400, 140});
  image(continueButton, "button_play");
  eng::Ref<CircularProgress> countdownRef = countdown->refAs<CircularProgress>();
  continueButton->addComponent<eng::Button>()->onClick.push_back([countdownRef] {
    if (CircularProgress* c = countdownRef.get()) c->continuePressed();
  });
  fitted(localized(label(node(gameOverPanel, "continueCaption", {0, -368}, {600, 64}), "Continue", 42, kCaption),
                   "continue"));
  eng::Object* giveUpButton = node(gameOverPanel, "giveUpButton", {-85, -462}, {100, 100});
  image(giveUpButton, "button_round");
  image(node(giveUpButton, "giveUpIcon", {0, 0}, {58, 58}), "icon_home")->raycastTarget = false;
  giveUpButton->addComponent<eng::Button>()->onClick.push_back([countdownRef] {
    if (CircularProgress* c = countdownRef.get()) c->giveUpPressed();
  });
  eng::Text* giveUp = label(node(gameOverPanel, "giveUpCaption", {145, -462}, {310, 64}), "Give up", 36, kCaption);
  giveUp->align = eng::TextAlign::Left;
  fitted(localized(giveUp, "give_up"));

  // ---------------------------------------------------------------- links
  psm->mainBall = mb.ball;
  psm->pausePanel = pausePanel;
  psm->homeButton = homeButton;
  psm->resumeButton = resumeButton;
  psm->pauseButton = pauseButton;
  psm->gameOverPanel = gameOverPanel;
  psm->goDots = goDots;
  psm->goScoreText = goScoreText;
  psm->goCauseText = goCauseText;
  psm->goBestText = goBestText;
  psm->tutorialPanel = tutorialPanel;
  psm->timerPanel = timerPanel;
  psm->alertPanel = alert;
  psm->topPanel = top;
  psm->leaderboardPanel = leaderboard;
  psm->leaderboardRowColor = kWhite;

  mbm->scoreText = scoreText;
  timer->mbm = mbm;
  mbm->praiseText1 = praiseText1;
  mbm->praiseText2 = praiseText2;
  mbm->rainbowTut = rainbowTut;
  mbm->killerTut = killerTut;
  mbm->jellyTut = jellyTut;

  fbs->mainBall = mb.ball;
  // Two groups of three: warm (0..2) and cool (3..5); a run takes one colour from each.
  fbs->possibleColors = {eng::Color::from255(255, 140, 26), eng::Color::from255(255, 77, 148),
                         eng::Color::from255(255, 214, 51),  eng::Color::from255(51, 170, 255),
                         eng::Color::from255(64, 212, 110),  eng::Color::from255(160, 90, 255)};
  fbs->possibleSprites = spriteSet("ball_color_");
  fbs->possibleFoulSprites = spriteSet("ball_grey_");
  fbs->possibleKillerSprites = spriteSet("ball_killer_");
  fbs->killerTutImage = killerTutImage;
  fbs->foodItem = mb.plate;
  fbs->wave = wave;
  fbs->jelly = jelly;
  fbs->colorBallObj = colorBallObj;
  fbs->rainbowObj = rainbowObj;
  fbs->killerObj = killerObj;
  fbs->ballParent = balls;
  fbs->mainBallPS = mbm->mainBallPS;
  // The pause, home, resume, continue and give-up buttons click.
  canvas->addComponent<ClickSound>();
}

// ------------------------------------------------------------------ runner hooks

nlohmann::json playStateReport(eng::Engine& engine) {
  nlohmann::json j = nlohmann::json::object();
  if (engine.sceneName() != "PlayScene") return j;
  auto* mbm = engine.findFirst<MainBallMovement>(false);
  if (!mbm) return j;
  eng::Object& ball = mbm->obj();
  auto* img = ball.getComponent<eng::Image>();
  auto* col = ball.getComponent<eng::CircleCollider2D>();
  j["mainBall"] = {{"value", mbm->getMainBallNum()},
                   {"score", mbm->score},
                   {"side", ball.rect.w},
                   {"tint", img ? eng::toJson(img->color) : nlohmann::json()},
                   {"visible", ball.activeInHierarchy()},
                   {"trigger", col ? col->isTrigger : false}};
  nlohmann::json balls = nlohmann::json::array();
  for (FallingBall* fb : engine.findAll<FallingBall>(true)) {
    eng::Object& o = fb->obj();
    const eng::Vec3 p = o.worldPosition();
    const int n = fb->number();
    // What draws the player's eye: the highlight (child 2) or the killer's aura (child 1) pulsing.
    bool pulsing = false;
    for (size_t i : {size_t{1}, size_t{2}})
      if (eng::Object* part = o.child(i); part && part->activeSelf() && eng::Tween::countOn(part) > 0) pulsing = true;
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

bool putBallInPlay(const std::string& tag, int number, std::optional<eng::Vec2> at, std::string& why) {
  eng::Engine* e = eng::Engine::current();
  FallingBallSpawner* fbs = e ? e->findFirst<FallingBallSpawner>(false) : nullptr;
  if (!e || e->sceneName() != "PlayScene" || !fbs) {
    why = "the current scene has no play field";
    return false;
  }
  eng::Vec2 where;
  if (at) {
    where = *at;
  } else if (fbs->mainBall) {
    where = fbs->mainBall->worldPosition().xy();
  }
  GameManager* gm = GameManager::Instance();
  const int set = gm ? gm->spriteIndex : 0;
  auto pick = [set](const std::vector<std::string>& v) {
    return (set >= 0 && set < static_cast<int>(v.size())) ? v[static_cast<size_t>(set)] : std::string();
  };
  eng::Object* holder = fbs->ballParent ? fbs->ballParent : &fbs->obj();
  auto fromTemplate = [&](const char* path) -> eng::Object* { return e->instantiate(path, holder); };

  eng::Object* ball = nullptr;
  if (tag == "colorball" || tag == "greyball") {
    const int color = tag == "colorball" ? Constants::COLOR : Constants::GREY;
    ball = fbs->createFBObject(color);
    if (!ball) {
      why = "the pool has no free " + tag;
      return false;
    }
    if (eng::Object* l = ball->childAt({0, 0}))
      if (auto* t = l->getComponent<eng::Text>()) t->text = std::to_string(number);
    fbs->updateSize(number * 100, ball, color);
  } else if (tag == "tutorialcolorball" || tag == "tutorialgreyball") {
    const bool colour = tag == "tutorialcolorball";
    ball = fromTemplate(colour ? kTutorialColorBallTemplate : kTutorialGreyBallTemplate);
    if (!ball) return why = "no template for " + tag, false;
    if (eng::Object* l = ball->childAt({0, 0}))
      if (auto* t = l->getComponent<eng::Text>()) t->text = std::to_string(number);
    fbs->updateSize(number * 100, ball, colour ? Constants::COLOR : Constants::GREY);
  } else if (tag == "killerball" || tag == "rainbowball") {
    const bool killer = tag == "killerball";
    ball = fromTemplate(killer ? kKillerTemplate : kRainbowTemplate);
    if (!ball) return why = "no template for " + tag, false;
    if (killer)
      if (auto* img = ball->getComponent<eng::Image>()) img->sprite = pick(fbs->possibleKillerSprites);
    fbs->updateSize(number * 100, ball, Constants::KILLER);
  } else if (tag == "colorballwave") {
    ball = fromTemplate(kColorBallTemplate);
    if (!ball) return why = "no template for " + tag, false;
    ball->setTag("colorballwave");
    if (auto* img = ball->getComponent<eng::Image>()) img->sprite = pick(fbs->possibleSprites);
    if (eng::Object* h = ball->child(0)) h->setActive(false);
  } else if (tag == "jelly") {
    eng::Object* j = fbs->jelly;
    if (!j) return why = "the play field has no jelly", false;
    fbs->jellyHit = false;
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
