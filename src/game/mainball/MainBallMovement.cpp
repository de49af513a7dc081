/*
 * Decides what each contact does to the player's ball: its value, size and score, and the end of
 * its life. onCollisionEnter sorts contacts by tag; the value itself is kept as the text of
 * valueLabel, and updateSize has to follow each change of it. A fatal contact goes through
 * runEndingSequence and instantiateCollisionEffect to a timed burst that ends in gameOverActivate.
 * After that setBallAppear can revive the same ball, or timedGameOver and loadMainScene leave the
 * scene. The fields tmp and leavingScene_, and the collider's trigger flag, keep an ending from
 * being handled twice.
 */
#include "game/mainball/MainBallMovement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "game/core/Constants.h"
#include "game/core/GameManager.h"
#include "game/core/GameSpeed.h"
#include "game/mainball/MonoSoundPlayer.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/Preferences.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"

namespace game {

namespace {

// The score is a 32-bit number; a long run of jellies must stop at the top rather than wrap into
// a negative score (signed overflow is undefined behaviour besides).
int addCapped(int a, int b) {
  // The sum is made in 64 bits and only then capped: 1,500,000,000 doubled is 3,000,000,000, which
  // comes back as 2,147,483,647. Only the upper end is capped.
  int64_t sum = static_cast<int64_t>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

constexpr const char* kStringTable = "GTStringTable";
// The value at which a coloured absorb ends the life: in play the value stays within 1..49.
constexpr int kOverfedValue = 50;

// Number labels are written only by the game, always as decimal integers.
int parseNumber(const std::string& text) {
  // Stays 0 when the text is empty, holds no number or holds one too large for an int, because
  // from_chars then leaves v untouched.
  int v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && *b == ' ') ++b;
  // from_chars takes neither leading spaces nor a plus sign, so both are stepped over first: "
  // +12" gives 12.
  if (b < e && *b == '+') ++b;
  std::from_chars(b, e, v);
  return v;
}

// The danger limits are hundredths of the value (500: value 5, 3500: value 35).
int64_t alertMeasure(int value) { return static_cast<int64_t>(value) * 100; }

// After every absorb the alert tells the danger of the value the ball is left with, whichever
// kind of ball brought it there: 1 low (a grey ball can end the life), 2 high (a coloured ball can).
// The panel is painted with 1 for either level and calmed with 0 only when it was raised.
void updateDangerAlert(int value, GameManager& gm, PlaySceneManager* playScreen) {
  // With limits of 500 and 3500, value 5 is still low (level 1), 6 to 34 are calm (0) and 35 is
  // already high (2).
  const int64_t m = alertMeasure(value);
  const int level = m <= Constants::MIN_SIZE_APPRROACHING ? 1 : m >= Constants::MAX_SIZE_APPROACHING ? 2 : 0;
  // Read before setAlertLevel, so that it is the level from before this absorb; the panel is
  // calmed only on the way down from a raised level. Without a play screen the manager's level is
  // still kept up to date.
  const int previous = gm.alertEnabled;
  gm.setAlertLevel(level);
  if (!playScreen) return;
  if (level > 0)
    playScreen->dangerAlert(1);
  else if (previous > 0)
    playScreen->dangerAlert(0);
}

bool isGrey(const std::string& t) { return t == "greyball" || t == "tutorialgreyball"; }
bool isColour(const std::string& t) { return t == "colorball" || t == "tutorialcolorball"; }

std::string rectText(const eng::Object& o) {
  eng::Vec2 a = o.anchoredPosition();
  char buf[128];
  std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", a.x, a.y, o.rect.w, o.rect.h);
  return buf;
}

std::string speedText() { return std::to_string(eng::Time::timeScale()); }

void setSquare(eng::Object* o, float side) {
  if (o) o->setRectSize(side, side);
}

// The label holder of a falling ball (null for anything else).
eng::Object* labelHolderOf(eng::Object* ball) {
  auto* fb = ball ? ball->getComponent<FallingBall>() : nullptr;
  return fb ? fb->labelHolder : nullptr;
}

void show(eng::Object* o, bool on) {
  if (o) o->setActive(on);
}

void setSprite(eng::Object* o, const std::string& sprite) {
  if (!o) return;
  if (auto* img = o->getComponent<eng::Image>()) img->sprite = sprite;
}

// The absorb flash, at full strength, or softened with reduced motion and flashes.
constexpr float kSoftFlash = 0.35f;
void showFlash(eng::Object* flash) {
  if (!flash) return;
  // The strength is written at each flash, in both cases, so a change of the setting shows at the
  // next flash.
  if (auto* img = flash->getComponent<eng::Image>()) img->color.a = Preferences::get().reduceMotion ? kSoftFlash : 1.0f;
  flash->setActive(true);
}

void play(eng::ParticleSystem* ps) {
  if (ps) ps->play();
}

// Degrees about z that turn an object's up direction onto n.
float upOnto(eng::Vec2 n) { return std::atan2(n.y, n.x) * 180.0f / 3.14159265358979f - 90.0f; }

}  // namespace

// ------------------------------------------------------------------ value and size

void MainBallMovement::updateSize(int newNum, eng::Object* t) {
  // Sizes the ball and everything attached to it for the given value; a null t means the ball's
  // own object. The parts are fractions of the side s written over 80, so they keep their
  // proportions as the ball grows. Value 1 gives a side of 88, and with it a colorDisc of 66, a
  // rainbowRing of 93.5, a flash of 110 and a collider radius of 22. The value label's text is not
  // written here: callers set it themselves.
  eng::Object& root = t ? *t : obj();
  // Integer division first: value 1 gives 88, not 88.57. Widened so a direct call with a huge
  // value cannot overflow; the cap makes the result the same.
  const int64_t q = static_cast<int64_t>(newNum) * 30000 / 3500;
  const float s = static_cast<float>(std::min<int64_t>(Constants::min_ball_size + q, Constants::max_ball_size));

  root.setRectSize(s, s);
  setSquare(colorDisc, s * 60 / 80);
  if (popupText) {
    eng::Vec2 a = popupText->obj().anchoredPosition();
    popupText->obj().setAnchoredPosition({a.x, s * 30 / 80});
  }
  auto* body = root.getComponent<eng::Image>();
  if (body) body->color = eng::Color(1, 0, 0, 1);
  if (eng::Log::listened()) eng::Log::info("NEWNUM = " + std::to_string(newNum));

  // One band of values: it starts at from and runs up to the next higher entry. The tint points at
  // the component's own colour field, so an edited colour is used from the next call on. A null
  // line logs nothing.
  struct Tier {
    int from;
    const eng::Color* tint;
    const char* line;
  };
  const Tier tiers[] = {
      {46, &colorOverfed, "Went into NEWNUM = 4500 "}, {41, &colorOverfed, "Went into NEWNUM = 4000 "},
      {36, &colorOverfed, "Went into NEWNUM = 3500 "}, {31, &colorHealthy, "Went into NEWNUM = 3000 "},
      {26, &colorHealthy, "Went into NEWNUM = 2500 "}, {21, &colorHealthy, "Went into NEWNUM = 2000 "},
      {16, &colorHealthy, "Went into NEWNUM = 1500 "}, {11, &colorWeak, "Went into NEWNUM = 1000 "},
      {6, &colorWeak, "Went into NEWNUM = 500 "},      {1, &colorWeak, nullptr},
  };
  // Values of 0 and below (direct calls only) keep the pure red.
  for (const Tier& tier : tiers) {
    // The first match wins, so the table must stay sorted from the highest start down. Value 37
    // fails 46 and 41 and stops at 36, colorOverfed. Taken together, 1 to 15 are weak, 16 to 35
    // healthy and 36 upwards overfed.
    if (newNum < tier.from) continue;
    if (body) body->color = *tier.tint;
    if (tier.line && eng::Log::listened()) eng::Log::info(tier.line + tier.tint->str());
    break;
  }

  setSquare(rainbowRing, s * 85 / 80);
  if (rainbowPs)
    if (auto* ps = rainbowPs->getComponent<eng::ParticleSystem>()) {
      ps->shapeRadius = s * 0.4f / 80;
      ps->maxParticles = static_cast<int>(std::nearbyint(s * 30 / 80));  // halves go to the even neighbour
    }
  // The collider grows with the picture; if it were left behind, contacts would no longer match
  // the size the player sees.
  if (auto* col = root.getComponent<eng::CircleCollider2D>()) col->radius = s * 20 / 80;
  eng::Object* label = valueLabel ? &valueLabel->obj() : nullptr;
  if (label) label->setRectSize(s * 40 / 80, s * 35 / 80);
  setSquare(colorBallEffectObject, s * 100 / 80);
  if (label)
    if (auto* text = label->getComponent<eng::Text>()) {
      const int f = static_cast<int>(17.0f + static_cast<float>(newNum) * 103.0f / 6000.0f);
      text->fontSize = static_cast<float>(std::min(f, Constants::max_font));
    }
  if (mainBallPS) {
    mainBallPS->startSize = s * 0.23f / 80;
    mainBallPS->startColor = lerpedColor;
    if (eng::Object* anchor = mainBallPS->obj().parent()) {
      if (eng::Log::listened()) {
        eng::Log::info("trailT = " + anchor->name());
        eng::Log::info("trail_rt = " + rectText(*anchor));
      }
      // The trail's anchor keeps its place relative to the side: at 88 it sits at (-15.4, 19.25).
      anchor->setAnchoredPosition({s * -14 / 80, s * 17.5f / 80});
    }
  }
}

// Puts size and tint back to those of value 1, but leaves the label, and so the value itself, as
// it is.
void MainBallMovement::initUpdateSize() { updateSize(1, &obj()); }

int MainBallMovement::getMainBallNum() const {
  // The label's text is the only store of the value. Without a label the value reads as 0, and
  // then a grey ball with any number from 0 up ends the life.
  return valueLabel ? parseNumber(valueLabel->text) : 0;
}

int MainBallMovement::ballNumber(eng::Object* ball) const {
  auto* fb = ball ? ball->getComponent<FallingBall>() : nullptr;
  const eng::Text* text = fb ? fb->numberLabel : nullptr;
  int n = text ? parseNumber(text->text) : 0;
  // Tutorial balls count double: a label of 5 is worth 10, for the value as well as for the score.
  // A ball with no FallingBall or no label is worth 0.
  if (ball && (ball->tag() == "tutorialcolorball" || ball->tag() == "tutorialgreyball")) {
    n *= 2;
    eng::Log::info("NUM = " + std::to_string(n));
  }
  return n;
}

FallingBallSpawner* MainBallMovement::spawner() const { return obj().getComponentInParent<FallingBallSpawner>(); }

// ------------------------------------------------------------------ start and per frame

void MainBallMovement::start() {
  psm = obj().getComponentInParent<PlaySceneManager>();
  GameManager* gm = GameManager::Instance();
  // The game manager outlives the scene, so this run's starting score and fresh milestones must
  // replace what the run before left there.
  if (gm) gm->setScore(score);
  if (popupText) popupText->setEnabled(false);
  if (gm) gm->resetMilestones();
  eng::Localization::global().initialize();
  if (gm && !gm->tutorialDone) startRoutine(mainBallEffectRoutine());
  instantiateRainbowMusic();
  // colorWeak is also the tint updateSize picks for the lowest values, 1 to 15.
  if (auto* body = obj().getComponent<eng::Image>()) body->color = colorWeak;
}

void MainBallMovement::update() {
  const eng::Input& in = eng::Input::get();
  // A press anywhere on the screen counts, not only one on the ball. Presses while the game is
  // paused or over are ignored. update only raises the two flags; mainBallTouched is what ends the
  // hint loop below.
  if (!(in.pointerPressed() || in.pointerHeld())) return;
  GameManager* gm = GameManager::Instance();
  if (!gm || gm->gameOver || gm->paused) return;
  dragging = true;
  mainBallTouched = true;
}

eng::Routine MainBallMovement::mainBallEffectRoutine() {
  for (;;) {
    GameManager* gm = GameManager::Instance();
    // Checked once per pass, so the hint can stay up to 0.4 s after the first touch before it is
    // taken away.
    if (!gm || gm->tutorialDone || mainBallTouched) {
      show(colorBallEffectObject2, false);  // a still hint is still up
      co_return;
    }
    // With reduced motion the hint stays, still: no blinking, no growing.
    const bool still = Preferences::get().reduceMotion;
    if (colorBallEffectObject2) {
      colorBallEffectObject2->setActive(true);
      eng::TweenParams p;
      p.time = 0.3f;
      p.ease = eng::Ease::EaseOutExpo;
      if (!still) eng::Tween::scaleFrom(colorBallEffectObject2, {1.5f, 1.5f}, p);
    }
    // Longer than the 0.3 s tween above, so one pass has finished growing before the next one
    // starts its own.
    co_await eng::WaitForSeconds(0.4);
    if (!still) show(colorBallEffectObject2, false);
  }
}

void MainBallMovement::mainBallEffect() { startRoutine(mainBallEffectRoutine()); }

// ------------------------------------------------------------------ contacts

void MainBallMovement::voraxHaptic(eng::HapticKind kind) {
  eng::Haptics& h = eng::Haptics::global();
  GameManager* gm = GameManager::Instance();
  // Asked on every call: support can appear or vanish with the device.
  if (h.isSupported() && gm && gm->hapticEnabled) h.play(kind);
}

void MainBallMovement::onCollisionEnter(const eng::Collision2D& c) {
  eng::Object* o = c.other;
  GameManager* gm = GameManager::Instance();
  if (!o || !gm) return;
  // A life that has ended turns the collider into a trigger; a contact recorded in the same physics
  // step as the fatal one still arrives and must change nothing either.
  if (auto* own = obj().getComponent<eng::CircleCollider2D>(); own && own->isTrigger) return;
  const std::string t = o->tag();

  if (t == "jelly") jellyContact(o);
  bool colourEndedLife = false;
  const bool numberRule = isGrey(t) || isColour(t) || t == "killerball";
  // The rainbow mode switches this rule off: a grey ball then goes to scoringContact as food, and
  // a killer ball does nothing at all. Outside it a coloured ball passes through both calls:
  // numberContact only decides whether it is fatal, and scoringContact does the eating. Value 30
  // meeting a 12 becomes 42; value 40 meeting a 10 reaches 50 and ends the life.
  if (numberRule && !gm->rainbowEnabled) colourEndedLife = numberContact(o, c, t, *gm);
  // A coloured ball that ended the life is not eaten; a tutorial one still is (the one way the
  // value can pass 49).
  const bool scoring = (t == "colorball" && !colourEndedLife) || t == "tutorialcolorball" ||
                       (t == "greyball" && gm->rainbowEnabled);
  if (scoring) scoringContact(o, *gm);
  if (t == "rainbowball") rainbowContact(o, *gm);
  if (t == "colorballwave") waveContact(o);
}

void MainBallMovement::jellyContact(eng::Object* o) {
  // The jelly stays in the scene while it fades, so its collider goes off at once; a second
  // contact would double the score again.
  if (auto* col = o->getComponent<eng::CircleCollider2D>()) col->setEnabled(false);
  if (FallingBallSpawner* ballSpawner = spawner()) ballSpawner->jellyHit = true;
  if (eng::Object* inner = jellyEat) {
    play(inner->getComponent<eng::ParticleSystem>());
    if (auto* a = inner->getComponent<eng::AudioSource>()) a->play();
  }
  // A jelly doubles the score: 150 becomes 300, and 0 stays 0. The ball's value and size do not
  // change.
  score = addCapped(score, score);
  startRoutine(popupPoints("+" + std::to_string(score), 0.5f, o, popupObj));
  updateScore(score);
  // Half a second, the same time the pop-up stays. popupPoints leaves a jelly alone, so this call
  // is what clears it away.
  invoke(&MainBallMovement::fadeOutJelly, 0.5);
  play(voraxParticles);
  voraxHaptic(eng::HapticKind::Success);
}

// Applies the number rules outside the rainbow mode. Returns true only when a coloured ball has
// ended the life, which tells the caller not to eat it; grey and killer balls return false even
// when they are fatal, since they are not scored here anyway.
bool MainBallMovement::numberContact(eng::Object* o, const eng::Collision2D& c, const std::string& t, GameManager& gm) {
  // Stored before anything else, because the burst steps repaint and reset whichever ball this
  // handle names.
  lastContactedBall = o->ref();
  int n = 0, v = 0, d = 0;
  if (t != "killerball") {
    n = ballNumber(o);
    v = getMainBallNum();
    d = v - n;
    play(voraxParticles);
  }
  if (isGrey(t)) {
    // Equal numbers are already fatal: value 5 against a grey 5 leaves 0 and ends the life,
    // against a grey 3 it leaves 2 and play goes on. On the fatal path the label and size keep
    // their old value.
    if (d <= 0) {
      lifeEnd = LifeEnd::Starved;
      runEndingSequence(o, c);
      voraxHaptic(eng::HapticKind::MediumImpact);
    } else {
      voraxHaptic(eng::HapticKind::MediumImpact);
      if (valueLabel) valueLabel->text = std::to_string(d);
      updateSize(d, &obj());
      play(voraxParticles);
      if (monoSoundPlayer) monoSoundPlayer->playBallVoraxSound();
      o->setActive(false);
      updateDangerAlert(d, gm, psm);
    }
  } else if (t == "killerball") {
    lifeEnd = LifeEnd::Killer;
    runEndingSequence(o, c);
    voraxHaptic(eng::HapticKind::HeavyImpact);
  } else {
    voraxHaptic(eng::HapticKind::MediumImpact);
    // The sum is only tested here. When it stays below the limit, scoringContact reads both
    // numbers again and writes the new value.
    if (v + n >= kOverfedValue) {
      lifeEnd = LifeEnd::Overfed;
      runEndingSequence(o, c);
      return true;
    }
  }
  return false;
}

void MainBallMovement::scoringContact(eng::Object* o, GameManager& gm) {
  const int n = ballNumber(o);
  const int v = getMainBallNum();
  // In rainbow mode the score still grows but the value stands still: value 12 eating a 5 stays 12
  // there, and becomes 17 otherwise. The score rises by 5 both times.
  const int w = gm.rainbowEnabled ? v : v + n;
  score = addCapped(score, n);
  if (monoSoundPlayer) monoSoundPlayer->playBallVoraxSound();
  play(voraxParticles);
  // This routine hides the flash after 0.1 s, well before popupPoints would at 0.5 s. A jelly
  // starts only popupPoints, so its flash stays for the full half second.
  startRoutine(colorBallHitEffect());
  startRoutine(popupPoints("+" + std::to_string(n), 0.5f, o, popupObj));
  // Must come before divChangeActivate below, which reads the score from the game manager and not
  // from this component.
  updateScore(score);
  updateDangerAlert(w, gm, psm);
  voraxHaptic(eng::HapticKind::MediumImpact);
  if (eng::Log::listened()) eng::Log::info("redNewVal = " + std::to_string(w));
  if (valueLabel) valueLabel->text = std::to_string(w);
  updateSize(w, &obj());
  o->setActive(false);
  divChangeActivate();
  divSmallChangeActivate();
}

void MainBallMovement::rainbowContact(eng::Object* o, GameManager& gm) {
  eng::Log::info("hit rainbow ball!");
  show(rainbowPs, true);
  gm.startRainbow();
  show(rainbowRing, true);
  eng::Log::info("rainbow ring set active!");
  if (monoSoundPlayer) monoSoundPlayer->playBallVoraxSound();
  // Music, like the background music: the music setting decides (the sound setting does not).
  if (rAudio && gm.musicEnabled) rAudio->play();
  o->setActive(false);
  // The first rainbow lasts 6 s and later ones 10 s; rainbowStop then switches off the ring, the
  // particles and the music started above.
  startRoutine(rainbowdelay(gm.rainbowFirstTime ? 6.0f : 10.0f));
  voraxHaptic(eng::HapticKind::RigidImpact);
}

void MainBallMovement::waveContact(eng::Object* o) {
  // Wave balls give sound, particles and a light haptic only; score and value stay as they were.
  if (monoSoundPlayer) monoSoundPlayer->playBallVoraxSound();
  play(voraxParticles);
  o->setActive(false);
  voraxHaptic(eng::HapticKind::SoftImpact);
}

void MainBallMovement::runEndingSequence(eng::Object* o, const eng::Collision2D& contact) {
  show(rainbowTut, false);
  show(killerTut, false);
  if (GameManager* gm = GameManager::Instance()) gm->pauseBackMusicNow(0);
  // As a trigger the ball no longer takes part in contacts: onCollisionEnter returns at once when
  // it sees this flag. setBallAppear takes it back.
  if (auto* col = obj().getComponent<eng::CircleCollider2D>()) col->isTrigger = true;
  // tmp is 1 once this life's ending has begun. What follows reports the score and starts the
  // burst, so it may happen only once per life; setBallAppear sets tmp back to 0.
  if (tmp != 0) return;
  // The burst paints the plate with its frames; a continue brings back the picture it had.
  if (auto* img = plate ? plate->getComponent<eng::Image>() : nullptr) plateBeforeBurst_ = img->sprite;
  reportScoresLB();
  if (monoSoundPlayer) monoSoundPlayer->playBallCrashSound();
  play(gameOverParticles);
  instantiateCollisionEffect(o, contact);
  tmp = 1;
  // The best is kept now, not only back in the menu: the game may be closed or killed during the
  // burst or the countdown.
  if (GameManager* gm = GameManager::Instance()) gm->keepBest(score);
}

// ------------------------------------------------------------------ score, pop-ups and praise

void MainBallMovement::updateScore(int n) {
  // Shows n and passes it to the game manager, but does not change the score field, so callers
  // change that first. The two must agree, because the milestones and the leaderboard use the
  // manager's copy.
  if (scoreText) scoreText->text = std::to_string(n);
  if (GameManager* gm = GameManager::Instance()) gm->setScore(n);
}

// The message is taken by value because it has to live in the routine's own frame: a reference to
// the caller's temporary string could not be kept by a routine that waits. The popup is a plain
// pointer, which is enough as it is used only before the wait.
eng::Routine MainBallMovement::popupPoints(std::string message, float delaySeconds, eng::Object* ball,
                                           eng::Object* popup) {
  // Held by handle: the ball may go back to the pool, or the scene away, during the wait.
  eng::Ref<eng::Object> ballRef = ball ? ball->ref() : eng::Ref<eng::Object>();
  if (popupText) popupText->text = message;
  showFlash(colorBallEffectObject);
  if (popupText) popupText->setEnabled(true);
  if (popup) {
    // Back to full size first, since a new pop-up can start while the one before is still growing.
    popup->localScale = {1, 1, 1};
    eng::TweenParams p;
    p.time = 0.3f;
    p.ease = eng::Ease::EaseInOutElastic;
    if (!Preferences::get().reduceMotion) eng::Tween::scaleFrom(popup, {0, 0}, p);
  }
  co_await eng::WaitForSeconds(delaySeconds);
  if (popupText) popupText->setEnabled(false);
  show(colorBallEffectObject, false);
  // Puts the eaten ball away; a jelly is left for fadeOutJelly.
  if (eng::Object* b = ballRef.get(); b && b->tag() != "jelly") b->setActive(false);
}

eng::Routine MainBallMovement::colorBallHitEffect() {
  showFlash(colorBallEffectObject);
  co_await eng::WaitForSeconds(0.1);
  show(colorBallEffectObject, false);
}

void MainBallMovement::divChangeActivate() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  const int s = gm->score;
  bool milestone = false;
  int u = 100;
  auto reach = [&](int band, int unit) {
    if (!gm->passMilestone(band, s)) return;
    if (eng::Log::listened()) eng::Log::info("GameManager.Instance.score = " + std::to_string(s % band));
    u = unit;
    milestone = true;
  };
  // The band widens with the score: 200 below 400, 500 below 1000 and 1000 from there on. The
  // second number is the unit popupPraise rounds down to. passMilestone has the last word on
  // whether the band counts as crossed, so one call yields at most one milestone.
  if (s < 400)
    reach(200, 100);
  else if (s < 1000)
    reach(500, 100);
  else
    reach(1000, 1000);

  bool switchDue = false;
  if (gm->passColorStep(s)) {
    if (eng::Log::listened()) eng::Log::info("GameManager.Instance.score = " + std::to_string(s % 100));
    switchDue = true;
  }
  // A new player's first milestones pass without a wave until the special-ball tutorials are over.
  if (milestone && !gm->killerFirstTime && !gm->rainbowFirstTime) {
    gm->startWave();
    if (FallingBallSpawner* ballSpawner = spawner()) ballSpawner->createWave();
    if (psm) psm->fadeOutLeaderboard();
    startRoutine(delay(u));
  }
  // Separate from the milestone: the colour switch is armed even when the special-ball tutorials
  // hold the wave back.
  if (switchDue) {
    gm->armColorSwitch();
    eng::Log::info("SWITCH COLOR ENABLED");
  }
}

void MainBallMovement::divSmallChangeActivate() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  // The hit is counted during a wave too; only the praise is left out then.
  gm->countColorHit();
  if (gm->waveEnabled) return;
  if (gm->passSmallPraise()) {
    if (psm && psm->leaderboardFaded) startRoutine(popupSmallPraise());
  }
}

std::string MainBallMovement::getLocalizedString(const std::string& key) const {
  return eng::Localization::global().get(kStringTable, key);
}

const char* MainBallMovement::randomPraiseKey() {
  static const char* const keys[] = {"Superb", "Well_done", "Excellent", "Perfect", "Incredible", "Fantastic", "Awesome"};
  // The upper end, 8, must be excluded: 1 to 7 become the indices 0 to 6. Whoever adds a key has
  // to raise the 8 as well.
  const int r = eng::Random::global().range(1, 8);
  return keys[r - 1];
}

std::string MainBallMovement::getRandomPraiseText() const { return getLocalizedString(randomPraiseKey()); }

eng::Routine MainBallMovement::delay(int u) {
  // The same half second the points pop-up stays, so the praise appears as that one goes.
  co_await eng::WaitForSeconds(0.5);
  startRoutine(popupPraise(u));
}

eng::Routine MainBallMovement::popupPraise(int u) {
  GameManager* gm = GameManager::Instance();
  // Read when the praise is shown, half a second after the milestone, so points won in between are
  // included before the rounding.
  const int s = gm ? gm->score : score;
  // Keeps the division below from dividing by zero when it is called by name with 0.
  const int unit = u > 0 ? u : 1;
  // Both lines are written into the labels' own texts, so that a milestone costs no allocation
  // once they have room.
  const eng::Localization& loc = eng::Localization::global();
  if (praiseText2) {
    praiseText2->text.clear();
    loc.appendTo(praiseText2->text, kStringTable, randomPraiseKey());
  }
  if (praiseText1) {
    std::string& line = praiseText1->text;
    line.clear();
    loc.appendTo(line, kStringTable, "crossed_score_long_praise");
    line += ' ';
    // Whole-number division rounds down to the unit: 1234 with a unit of 1000 shows 1000, and 640
    // with a unit of 100 shows 600.
    line += std::to_string(s / unit * unit);
  }
  if (praiseText1) praiseText1->setEnabled(true);
  if (praiseText2) praiseText2->setEnabled(true);
  if (popupObj) popupObj->localScale = {1, 1, 1};
  eng::TweenParams p;
  p.time = 1.5f;
  p.ease = eng::Ease::EaseOutExpo;
  // With reduced motion the lines just appear.
  const bool zoom = !Preferences::get().reduceMotion;
  if (praiseText2 && zoom) eng::Tween::scaleFrom(&praiseText2->obj(), {0, 0}, p);
  if (psm) psm->fadeOutLeaderboard();
  // Set only now, so that the first tween starts at once and this one a second later. It ends at
  // 2.5 s, inside the 3 s both lines stay up.
  p.delay = 1.0f;
  if (praiseText1 && zoom) eng::Tween::scaleFrom(&praiseText1->obj(), {0, 0}, p);
  co_await eng::WaitForSeconds(3);
  if (praiseText1) praiseText1->setEnabled(false);
  if (praiseText2) praiseText2->setEnabled(false);
}

// Writes the same label as popupPraise, but without a score line and for one second.
// divSmallChangeActivate does not start it during a wave.
eng::Routine MainBallMovement::popupSmallPraise() {
  if (praiseText2) {
    praiseText2->text = getRandomPraiseText();
    praiseText2->setEnabled(true);
  }
  if (popupObj) popupObj->localScale = {1, 1, 1};
  if (praiseText2 && !Preferences::get().reduceMotion) {
    eng::TweenParams p;
    p.time = 0.5f;
    p.ease = eng::Ease::EaseOutExpo;
    eng::Tween::scaleFrom(&praiseText2->obj(), {0, 0}, p);
  }
  co_await eng::WaitForSeconds(1);
  if (praiseText2) praiseText2->setEnabled(false);
}

// ------------------------------------------------------------------ rainbow mode

void MainBallMovement::instantiateRainbowMusic() {
  eng::Engine* e = eng::Engine::current();
  if (!e) return;
  GameManager* gm = GameManager::Instance();
  eng::Object* music = e->instantiate("audio/AudioSource_rainbow", gm ? &gm->obj() : nullptr);
  if (!music) return;
  music->setName("rMusic");
  rMusic = music;
  // The source hangs under another object and could be destroyed apart from the ball. The handle
  // tells whether rAudio may still be used, and rainbowStop asks it before stopping the music.
  rMusicRef_ = music->ref();
  rAudio = music->getComponent<eng::AudioSource>();
}

eng::Routine MainBallMovement::rainbowdelay(float seconds) {
  co_await eng::WaitForSeconds(seconds);
  rainbowStop();
}

// Called by the timer and also when the scene is left, whether or not a rainbow is running, so
// each step has to be harmless when there is nothing to stop.
void MainBallMovement::rainbowStop() {
  eng::Log::info("rainbow hit in delay!");
  if (GameManager* gm = GameManager::Instance()) gm->endRainbow();
  show(rainbowPs, false);
  show(rainbowRing, false);
  if (rMusicRef_ && rAudio) rAudio->stop();
  eng::Log::info("rainbow set false!");
}

void MainBallMovement::fadeOutJelly() {
  eng::Log::info("MBM fadeoutjelly invoked");
  if (FallingBallSpawner* ballSpawner = spawner()) ballSpawner->jellyDeactivateNoEffect();
}

// ------------------------------------------------------------------ end of a life and of a run

void MainBallMovement::reportScoresLB() {
  AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance();
  if (!lb || lb->showScoresInvoked) return;
  // Sends the game manager's copy of the score, the one last set through updateScore.
  if (GameManager* gm = GameManager::Instance()) lb->reportScore(static_cast<int64_t>(gm->score));
}

void MainBallMovement::instantiateCollisionEffect(eng::Object* o, const eng::Collision2D& contact) {
  GameManager* gm = GameManager::Instance();
  const eng::Vec3 p = obj().worldPosition();
  if (gm) gm->haltMusic();
  burstRunning_ = true;
  if (popupText) popupText->setEnabled(false);
  eng::Log::info("collision effect instantiated");
  if (!explosion.empty())
    if (eng::Engine* e = eng::Engine::current())
      if (eng::Object* burst = e->instantiate(explosion, obj().parent())) {
        burst->setWorldPosition({p.x, p.y, 0});
        // Taken before the ball is turned below, so the burst keeps the angle the ball had at the
        // contact.
        burst->setWorldRotationZ(obj().worldRotationZ());
      }
  if (eng::Log::listened()) eng::Log::info("collision effect TIME Scale = " + speedText());

  const eng::Vec2 nrm = contact.normal;
  // A zero normal gives no direction, and both balls keep their angles. For a normal of (0, 1)
  // upOnto gives 0, so the other ball stands at 0 degrees and this one at 180, facing opposite
  // ways along the line of contact.
  if (nrm.x != 0 || nrm.y != 0) {
    obj().setWorldRotationZ(upOnto(nrm) + 180.0f);
    if (o) o->setWorldRotationZ(upOnto(nrm));
  }

  eng::TweenParams shake;
  shake.time = 0.01f;
  eng::Tween::shakePosition(&obj(), {0.2f, 0.2f}, shake);
  if (o) eng::Tween::shakePosition(o, {0.2f, 0.2f}, shake);

  // Started before the game speed drops: the burst's times are game seconds after the contact.
  startRoutineOwnedBy(burstOwner(), burst(eng::Time::time()));
  GameSpeed::slow(GameSpeed::Slow::Burst);
}

// At a game speed of 0.1 the whole burst lasts 1.3 real seconds.
const MainBallMovement::BurstStep MainBallMovement::kBurstSteps[10] = {
    {0.02, "setBallDisappear11", &MainBallMovement::burstFadeContacted1, true, false},
    {0.03, "setBallDisappear1", &MainBallMovement::burstPlate1, false, false},
    {0.06, "setBallDisappear2", &MainBallMovement::burstPlate2, false, false},
    {0.06, "setBallDisappear21", &MainBallMovement::burstContacted2, false, false},
    {0.09, "setBallDisappear3", &MainBallMovement::burstPlate3, false, false},
    {0.09, "setBallDisappear31", &MainBallMovement::burstContacted3, false, false},
    {0.11, "setBallDisappear5", &MainBallMovement::burstPlate5, false, false},
    {0.11, "setBallDisappear51", &MainBallMovement::burstContacted5, false, false},
    {0.13, "setBallDisappear6", &MainBallMovement::burstHideBall, false, false},
    {0.13, "setBallDisappear61", &MainBallMovement::burstEnd, false, true},
};

eng::Routine MainBallMovement::burst(double contactTime) {
  for (const BurstStep& step : kBurstSteps) {
    // Each step waits for a fixed time counted from the contact, so one late frame does not push
    // back the rest. A contact at 12.00 gives steps from 12.02 to 12.13. The table must stay in
    // order of time; two steps may share one.
    co_await eng::WaitUntilGameTime(contactTime + step.at);
    runBurstStep(step);
  }
}

// The play scene's manager (an ancestor of the ball) or the game manager: the routine must outlive
// the ball's hiding; the ball's destruction still ends it.
eng::Component& MainBallMovement::burstOwner() {
  if (psm && psm->isActiveAndEnabled()) return *psm;
  if (GameManager* gm = GameManager::Instance(); gm && gm->isActiveAndEnabled()) return *gm;
  return *this;
}

void MainBallMovement::runBurstStep(const BurstStep& step) {
  if (eng::Log::listened()) eng::Log::info(std::string(step.name) + " effect TIME Scale = " + speedText());
  // Cleared even if the step itself is skipped below, since no further step will come.
  if (step.last) burstRunning_ = false;
  GameManager* gm = GameManager::Instance();
  // Only the first step is marked as always; the others, burstEnd included, act only while the
  // game manager's pause flag is set.
  if (step.always || (gm && gm->pause)) (this->*step.act)();
}

void MainBallMovement::burstFadeContacted1() {
  eng::Object* o = lastContactedBall.get();
  setSprite(o, ballDisappearingImage1);
  // The number would otherwise stay on top of the vanishing picture; burstEnd shows it again.
  if (o) show(labelHolderOf(o), false);
}
void MainBallMovement::burstPlate1() { setSprite(plate, ballDisappearingImage1); }
void MainBallMovement::burstPlate2() { setSprite(plate, ballDisappearingImage2); }
void MainBallMovement::burstContacted2() { setSprite(lastContactedBall.get(), ballDisappearingImage2); }
void MainBallMovement::burstPlate3() { setSprite(plate, ballDisappearingImage3); }
void MainBallMovement::burstContacted3() { setSprite(lastContactedBall.get(), ballDisappearingImage3); }
void MainBallMovement::burstPlate5() { setSprite(plate, ballDisappearingImage5); }
void MainBallMovement::burstContacted5() { setSprite(lastContactedBall.get(), ballDisappearingImage5); }
// Hiding the ball also brings onDisable, which clears the pop-ups and praise. setBallAppear shows
// it again.
void MainBallMovement::burstHideBall() { obj().setActive(false); }

void MainBallMovement::burstEnd() {
  eng::Log::info("Inside setBallDisappear61");
  // Undoes the slowdown from instantiateCollisionEffect before the game-over screen comes up. That
  // screen follows even when the contacted ball no longer exists.
  GameSpeed::full(GameSpeed::Full::BurstOver);
  if (eng::Object* o = lastContactedBall.get()) {
    // Back to the pool's shape: grey sprite, label shown, upright, not falling, hidden.
    setSprite(o, greyBallImage);
    show(labelHolderOf(o), true);
    o->localEuler.z = 0;
    if (auto* fb = o->getComponent<FallingBall>()) fb->falling = false;
    o->setActive(false);
  }
  gameOverActivate();
}

void MainBallMovement::gameOverActivate() {
  eng::Log::info("Inside gameOverActivate");
  if (psm) psm->gameOverActivate();
  if (GameManager* gm = GameManager::Instance()) gm->endRun();
  fadeOutJelly();
}

// Brings the ball back after a burst by undoing, piece by piece, what the ending changed:
// visibility, trigger flag, angle, plate picture and the markers of the ended life. Score and
// value label are not touched, so a ball of value 5 that met a grey 7 goes on with 5.
void MainBallMovement::setBallAppear() {
  eng::Log::info("Set Ball Appear");
  fadeOutJelly();
  obj().setActive(true);
  if (auto* col = obj().getComponent<eng::CircleCollider2D>()) col->isTrigger = false;
  auto* body = obj().getComponent<eng::Image>();
  eng::Log::info("Ball image = " + (body ? body->sprite : std::string()));
  if (popupText) popupText->setEnabled(false);
  show(colorBallEffectObject, false);
  show(colorBallEffectObject2, false);
  if (psm) show(psm->pauseButton, true);
  obj().localEuler.z = 0;
  // Empty means that no picture was saved, and the plate is left as it is.
  if (!plateBeforeBurst_.empty()) setSprite(plate, plateBeforeBurst_);
  lifeEnd = LifeEnd::None;
  // If this stayed 1, the next fatal contact would turn the ball into a trigger and then stop in
  // runEndingSequence, with no burst and no game over.
  tmp = 0;
  if (AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance()) lb->clearFlags();
}

void MainBallMovement::timedGameOver() {
  GameManager* gm = GameManager::Instance();
  if (gm) gm->timerRanOut();
  show(rainbowTut, false);
  show(killerTut, false);
  if (gm) gm->pauseBackMusicNow(0);
  // After a burst the score has already been reported and tmp is 1; only a life that ended without
  // one is reported here.
  if (tmp == 0) {
    reportScoresLB();
    tmp = 1;
  }
  if (gm) gm->endRun();
  loadMainScene();
}

void MainBallMovement::loadMainScene() {
  // A second call, or endRunOnQuit after this one, must not book the same run again, so the flag
  // is raised before anything else happens.
  if (leavingScene_) return;
  leavingScene_ = true;
  rainbowStop();
  updateMaxScore();
  // The score has to be handed over before this. What follows uses none of the ball's own fields.
  obj().destroy();
  if (eng::Engine* e = eng::Engine::current()) e->loadScene("MainScene");
}

void MainBallMovement::updateMaxScore() {
  if (GameManager* gm = GameManager::Instance()) gm->updateScore(score, true);
}

void MainBallMovement::endRunOnQuit() {
  eng::Engine* e = eng::Engine::current();
  if (!e) return;
  // Hidden during the burst and the countdown, so inactive ones count too.
  for (MainBallMovement* m : e->findAll<MainBallMovement>(false)) {
    // The same flag as in loadMainScene: a ball that has already booked its score is passed over.
    // The rest repeats that method's work without destroying the ball or loading a scene.
    if (m->leavingScene_ || m->obj().isDestroyed()) continue;
    m->leavingScene_ = true;
    m->rainbowStop();
    m->updateMaxScore();
  }
}

void MainBallMovement::keepBestOnFocusLoss() {
  eng::Engine* e = eng::Engine::current();
  GameManager* gm = GameManager::Instance();
  if (!e || !gm) return;
  // Only the best score is kept. leavingScene_ stays as it was, because the run may go on when the
  // player returns.
  for (MainBallMovement* m : e->findAll<MainBallMovement>(false))
    if (!m->leavingScene_ && !m->obj().isDestroyed()) gm->keepBest(m->score);
}

// The pop-up and praise routines belong to the ball and stop when it is hidden, so what they would
// have hidden at their end is hidden here.
void MainBallMovement::onDisable() {
  if (popupText) popupText->setEnabled(false);
  show(colorBallEffectObject, false);
  show(colorBallEffectObject2, false);
  if (praiseText1) praiseText1->setEnabled(false);
  if (praiseText2) praiseText2->setEnabled(false);
}

void MainBallMovement::onDestroy() {
  // The rainbow music hangs under the game-wide manager, which outlives the scene: it goes with
  // the ball that made it, so runs do not pile up silent sources.
  if (eng::Object* m = rMusicRef_.get()) m->destroy();
  rMusic = nullptr;
  rAudio = nullptr;
}

// ------------------------------------------------------------------ names

void MainBallMovement::reflect(eng::Reflector& r) {
  r.field("score", score);
  r.field("colorWeak", colorWeak);
  r.field("colorHealthy", colorHealthy);
  r.field("colorOverfed", colorOverfed);
  r.field("lerpedColor", lerpedColor);
  r.field("mainBallTouched", mainBallTouched);
  r.field("dragging", dragging);
  r.field("tmp", tmp);
  r.field("explosion", explosion);
  r.field("greyBallImage", greyBallImage);
  r.field("ballDisappearingImage1", ballDisappearingImage1);
  r.field("ballDisappearingImage2", ballDisappearingImage2);
  r.field("ballDisappearingImage3", ballDisappearingImage3);
  r.field("ballDisappearingImage4", ballDisappearingImage4);
  r.field("ballDisappearingImage5", ballDisappearingImage5);
  // Read-only because there is no field behind it: the number is parsed from the label each time.
  r.readonly("value", [this] { return eng::Json(getMainBallNum()); });
  r.readonly("lastContactedBall",
             [this] { return lastContactedBall ? eng::Json(lastContactedBall->name()) : eng::Json(); });

  // A missing argument takes the fallback. One that is given must begin with a number in range,
  // because stoi and stof throw otherwise.
  auto intArg = [](const eng::Args& a, size_t i, int fallback) { return a.size() > i ? std::stoi(a[i]) : fallback; };
  auto floatArg = [](const eng::Args& a, size_t i, float fallback) { return a.size() > i ? std::stof(a[i]) : fallback; };
  r.op("updateSize", [this, intArg](const eng::Args& a) { updateSize(intArg(a, 0, getMainBallNum()), &obj()); });
  r.op0("initUpdateSize", [this] { initUpdateSize(); });
  r.op0("getMainBallNum", [this] { eng::Log::info("getMainBallNum = " + std::to_string(getMainBallNum())); });
  r.op0("mainBallEffect", [this] { mainBallEffect(); });
  r.op("voraxHaptic", [this](const eng::Args& a) {
    const std::string k = a.empty() ? "MediumImpact" : a[0];
    for (eng::HapticKind kind : {eng::HapticKind::Success, eng::HapticKind::MediumImpact, eng::HapticKind::HeavyImpact,
                                 eng::HapticKind::RigidImpact, eng::HapticKind::SoftImpact})
      if (k == eng::toString(kind)) voraxHaptic(kind);
  });
  r.op("updateScore", [this, intArg](const eng::Args& a) { updateScore(intArg(a, 0, score)); });
  r.op("popupPoints", [this, floatArg](const eng::Args& a) {
    startRoutine(popupPoints(a.empty() ? std::string("+0") : a[0], floatArg(a, 1, 0.5f), nullptr, popupObj));
  });
  r.op0("colorBallHitEffect", [this] { startRoutine(colorBallHitEffect()); });
  r.op0("divChangeActivate", [this] { divChangeActivate(); });
  r.op0("divSmallChangeActivate", [this] { divSmallChangeActivate(); });
  // Both answer with text; called by name they write it to the log.
  r.op("getLocalizedString", [this](const eng::Args& a) {
    const std::string key = a.empty() ? std::string() : a[0];
    eng::Log::info("getLocalizedString " + key + " = " + getLocalizedString(key));
  });
  r.op0("getRandomPraiseText", [this] { eng::Log::info("getRandomPraiseText = " + getRandomPraiseText()); });
  r.op("delay", [this, intArg](const eng::Args& a) { startRoutine(delay(intArg(a, 0, 100))); });
  r.op("popupPraise", [this, intArg](const eng::Args& a) { startRoutine(popupPraise(intArg(a, 0, 100))); });
  r.op0("popupSmallPraise", [this] { startRoutine(popupSmallPraise()); });
  r.op0("instantiateRainbowMusic", [this] { instantiateRainbowMusic(); });
  r.op("rainbowdelay", [this, floatArg](const eng::Args& a) { startRoutine(rainbowdelay(floatArg(a, 0, 10))); });
  r.op0("rainbowStop", [this] { rainbowStop(); });
  r.op0("fadeOutJelly", this, &MainBallMovement::fadeOutJelly);
  r.op0("reportScoresLB", [this] { reportScoresLB(); });
  r.op("instantiateCollisionEffect", [this](const eng::Args& a) {
    eng::Engine* e = eng::Engine::current();
    // Called by name there is no real contact: the ball is looked up by the given name, or the
    // last one touched is used. The normal is fixed at (0, 1), so that ball stands upright and the
    // player's is turned by 180 degrees.
    eng::Object* o = (e && !a.empty()) ? e->find(a[0]) : lastContactedBall.get();
    if (o) lastContactedBall = o->ref();
    instantiateCollisionEffect(o, eng::Collision2D{o, {}, {0, 1}});
  });
  // Makes each burst step callable by its name. Capturing step by reference is sound because it
  // refers to an entry of the static table, which outlives the loop. The pause check in
  // runBurstStep applies here too.
  for (const BurstStep& step : kBurstSteps) r.op0(step.name, [this, &step] { runBurstStep(step); });
  r.op0("gameOverActivate", [this] { gameOverActivate(); });
  r.op0("setBallAppear", [this] { setBallAppear(); });
  r.op0("timedGameOver", [this] { timedGameOver(); });
  r.op0("loadMainScene", [this] { loadMainScene(); });
  r.op0("updateMaxScore", [this] { updateMaxScore(); });
}

}  // namespace game
