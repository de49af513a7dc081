/*
 * Decides what falls during a run and when: ordinary balls from a pool, rainbow, killer and lesson
 * balls from templates, the jelly and the wave. start() picks colours and pictures, schedules the
 * opening or the lesson as delayed calls, and starts the spawn() routine. Each turn of that loop
 * draws random numbers, lets score tables turn them into extra events and the next ball's classes,
 * makes the ball and waits. Score, lesson flags and game over live in GameManager, while the speed
 * ranges, the jelly fade and the list of kept specials are shared between the methods here.
 */
#include "game/spawning/FallingBallSpawner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/time/Fade.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/render/Text.h"
#include "engine/time/Time.h"
#include "engine/core/Trace.h"
#include "engine/time/Tween.h"
#include "game/core/Constants.h"
#include "game/core/GameManager.h"
#include "game/core/GameSpeed.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/PlayTemplates.h"
#include "game/screens/Preferences.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/ObjectPooler.h"

namespace game {

namespace {

using C = Constants;

// Floats in log lines the short way ("0.8", not "0.800000").
std::string num(float f) {
  // A default stream writes at most six significant digits and drops trailing zeros, which is what
  // keeps the text short.
  std::ostringstream s;
  s << f;
  return s.str();
}

// Entry i of a picture array; empty (no picture) when the array is too short, a configuration fault.
const std::string& entry(const std::vector<std::string>& v, int i) {
  // Static because a reference is returned: a local empty string would be gone by the time the
  // caller reads it.
  static const std::string none;
  return (i >= 0 && i < static_cast<int>(v.size())) ? v[static_cast<size_t>(i)] : none;
}

// The first match wins, and -1 means absent. updateSize relies on that: a picture in no list
// matches none of its special cases and takes the general label height.
int indexOf(const std::vector<std::string>& v, const std::string& s) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) return static_cast<int>(i);
  return -1;
}

// A null object or one without an Image is ignored, so callers can pass optional scene parts such
// as killerTutImage untested.
void setSprite(eng::Object* o, const std::string& sprite) {
  if (!o) return;
  // The same name again is no change (and no new stamp for the renderer to resolve).
  if (auto* img = o->getComponent<eng::Image>(); img && img->sprite.str() != sprite) img->sprite = sprite;
}

// Callers use the result as half extents, drawing x between -x and +x, which fits a camera centred
// on the world origin.
eng::Vec2 topRightCorner() {
  return eng::Camera::main().screenToWorld({eng::kReferenceWidth, eng::kReferenceHeight, 0}).xy();
}

}  // namespace

// ------------------------------------------------------------------ tables

int FallingBallSpawner::eventBand(int s) {
  // Upper limits are included: a score of 200 is still band 0, 201 is band 1, and 1001 is the
  // first of band 3.
  if (s <= 200) return 0;
  if (s <= 600) return 1;
  if (s <= 1000) return 2;
  return 3;
}

// The four texts stand in the order of eventBand's results, so a new band needs a new text here as
// well as a new row in the specials table of bandEvents.
const char* FallingBallSpawner::bandLine(int s) {
  static const char* lines[] = {"200 Score = ", "200, 600 Score = ", "600, 1000 Score = ", "1000 Score = "};
  return lines[eventBand(s)];
}

// Turns one draw N into the extra events of a pass, in the order spawnPass runs them. One N can
// ask for two: at score 150, N = 995 reaches both killerFrom 991 and jellyFrom 921, giving a
// killer and then the jelly. Most draws ask for nothing. The order matters because the events
// themselves take numbers from the shared random generator.
FallingBallSpawner::BandEventList FallingBallSpawner::bandEvents(int s, int N) {
  static constexpr std::string_view colouredExtra = " (n > 200) && (n <300) = ";
  static constexpr std::string_view greyExtra = " (n > 300) && (n <400) = ";
  struct Range {
    int lo, hi;  // both included; lo > hi: never
    bool has(int n) const { return n >= lo && n <= hi; }
  };
  static constexpr Range none{1, 0};
  // One row per sub-band of the extra balls: coloured fast, grey fast, coloured and grey very
  // fast very large, then the "VV" pair.
  struct Extras {
    // The field order is the order of the initialisers in the rows below, so moving a field
    // silently gives its range to another kind of ball.
    Range cf, gf, cv, gv, cvv, gvv;
  };
  // Range widths are chances in a thousand. Here the coloured fast ball has 221 to 249, 29 draws
  // in 1000; above a score of 1000 it has 266 to 299, 34 in 1000.
  static constexpr Extras upTo200{{221, 249}, {321, 349}, none, none, none, none};
  static constexpr Extras upTo399{{271, 299}, {371, 399}, {511, 519}, {611, 619}, none, none};
  static constexpr Extras upTo600{{271, 299}, {371, 399}, {541, 559}, {641, 659}, none, none};
  static constexpr Extras upTo799{{271, 299}, {371, 399}, {546, 559}, {646, 659}, none, none};
  static constexpr Extras upTo1000{{271, 299}, {371, 399}, {541, 559}, {641, 659}, {836, 839}, {816, 819}};
  static constexpr Extras above1000{{266, 299}, {366, 399}, {636, 659}, {786, 809}, {831, 839}, {811, 819}};
  struct Specials {
    int killerFrom;
    const char* killerLine;
    int rainbowUpTo;
    const char* rainbowLine;
    int jellyFrom;
  };
  // Indexed directly by eventBand, one row for each band. The log texts are labels and take no
  // part in the choice; the numbers beside them do.
  static constexpr Specials specials[] = {
      {991, " < 200 > 998 N = ", 19, " < 200 < 2 N = ", 921},
      {991, " < 600 > 98 N = ", 19, " < 600 < 2 N = ", 941},
      {986, " < 1000 > 98 N = ", 24, " < 1000 < 2 N = ", 961},
      {976, " > 1000 > 97 N = ", 24, " > 1000 < 2 N = ", 981},
  };

  // The extras are split more finely than the bands: band 1 changes rows after 399 and band 2
  // after 799. Bands 0 and 3 are tested first, so the plain score comparisons see only 201 to
  // 1000. A score of 400 therefore takes upTo600, and 800 takes upTo1000.
  const int band = eventBand(s);
  const Extras& x = band == 0   ? upTo200
                    : band == 3 ? above1000
                    : s <= 399  ? upTo399
                    : s <= 600  ? upTo600
                    : s <= 799  ? upTo799
                                : upTo1000;
  const Specials& sp = specials[band];
  BandEventList out;
  // Killer and rainbow cannot both come from one N, as one needs a draw of at least 976 and the
  // other one of at most 24.
  if (N >= sp.killerFrom) out.push_back({"createKillerFast", sp.killerLine, &FallingBallSpawner::createKillerFast});
  if (N <= sp.rainbowUpTo) out.push_back({"createRainbowFast", sp.rainbowLine, &FallingBallSpawner::createRainbowFast});
  // Below 200 the jelly comes after the extras; in the other bands before them.
  if (band != 0 && N >= sp.jellyFrom) out.push_back({"jellyActivate", "", &FallingBallSpawner::jellyActivate});
  if (x.cf.has(N)) out.push_back({"createColoredBallFast", colouredExtra, &FallingBallSpawner::createColoredBallFast});
  if (x.gf.has(N)) out.push_back({"createGreyBallFast", greyExtra, &FallingBallSpawner::createGreyBallFast});
  if (x.cv.has(N)) out.push_back({"createColoredBallVFastVLarge", colouredExtra, &FallingBallSpawner::createColoredBallVFastVLarge});
  if (x.gv.has(N)) out.push_back({"createGreyBallVFastVLarge", greyExtra, &FallingBallSpawner::createGreyBallVFastVLarge});
  if (x.cvv.has(N)) out.push_back({"createColoredBallVVFastVLarge", colouredExtra, &FallingBallSpawner::createColoredBallVVFastVLarge});
  if (x.gvv.has(N)) out.push_back({"createGreyBallVVFastVLarge", greyExtra, &FallingBallSpawner::createGreyBallVVFastVLarge});
  if (band == 0 && N >= sp.jellyFrom) out.push_back({"jellyActivate", "", &FallingBallSpawner::jellyActivate});
  return out;
}

// The highest draw r that still makes the next ball grey, so the value itself counts as grey: 50
// means r from 0 to 50, 51 draws in 100. In the bands above 200 the limit falls as the main ball's
// number v rises: at score 500 it is 70 for v = 20, 40 for v = 50 and 30 for v = 80.
int FallingBallSpawner::greyUpTo(int s, int v) {
  switch (eventBand(s)) {
    case 0: return 50;
    case 1: return v < 35 ? 70 : v <= 65 ? 40 : 30;
    case 2: return v < 40 ? 65 : 40;
    default: return v < 25 ? 65 : v <= 44 ? 60 : v <= 75 ? 40 : 35;
  }
}

// Log text for a pass that chose a coloured ball. Null in band 0 means no line, which spawnPass
// tests before using it. The splits are separate from those of greyUpTo, so changing one does not
// change the other.
const char* FallingBallSpawner::colouredLine(int s, int v) {
  switch (eventBand(s)) {
    case 0: return nullptr;
    case 1: return v < 35 ? " mainVal < 35 = " : v <= 65 ? " mainVal > 65 else = " : " mainVal > 65 = ";
    case 2: return v < 40 ? " mainVal < 35  = " : v <= 60 ? " mainVal > 60 else = " : " mainVal > 60  = ";
    default:
      return v < 25    ? " mainVal < 35  = "
             : v <= 44 ? " mainVal < 40  = "
             : v <= 55 ? " mainVal > 55 else = "
             : v <= 75 ? " mainVal > 60  = "
                       : " mainVal > 65 = ";
  }
}

namespace {
// Bands of the size and speed table: up to 200, 400, 600, 1000, above.
int classBand(int s) { return s <= 200 ? 0 : s <= 400 ? 1 : s <= 600 ? 2 : s <= 1000 ? 3 : 4; }
}  // namespace

// Maps the draw c to a size class. At score 500 the band is 2, so c = 60 and up is small, 31 to 59
// medium and 0 to 30 large. As the score climbs the limits rise, so large balls grow more common.
int FallingBallSpawner::sizeClassFor(int s, int c) {
  // Smallest c that is still small, smallest c that is medium; below that large.
  static constexpr int smallFrom[] = {30, 40, 60, 70, 80};
  // These tables and the two in speedClassFor have one entry for each result of classBand; another
  // band needs a value in all four, or the lookup runs past the end.
  static constexpr int mediumFrom[] = {11, 11, 31, 51, 61};
  const int b = classBand(s);
  return c >= smallFrom[b] ? C::SMALL : c >= mediumFrom[b] ? C::MEDIUM : C::LARGE;
}

// The same scheme for the draw q, with its own limits. At score 500, q = 45 is below 50 but not
// below 21, so the speed is medium; q = 20 gives high speed. Size and speed come from separate
// draws, so any size can meet any of the three speeds.
int FallingBallSpawner::speedClassFor(int s, int q) {
  static constexpr int lowFrom[] = {20, 30, 50, 50, 60};
  static constexpr int mediumFrom[] = {11, 11, 21, 21, 31};
  const int b = classBand(s);
  return q >= lowFrom[b] ? C::LOW_SPEED : q >= mediumFrom[b] ? C::MEDIUM_SPEED : C::HIGH_SPEED;
}

// ------------------------------------------------------------------ construction

eng::Object* FallingBallSpawner::holder() { return ballParent ? ballParent : &obj(); }

// Takes a ball from the pool, dresses it in the run's picture set and shows it. Anything other
// than COLOR takes a grey ball. Null comes back when there is no pool or it gives none, and the
// caller then skips this ball. Size, label and speed are still those of the ball's last use until
// updateColorBallFeatures sets them.
eng::Object* FallingBallSpawner::createFBObject(int color) {
  ObjectPooler* pool = ObjectPooler::SharedInstance;
  GameManager* gm = GameManager::Instance();
  const int set = gm ? gm->spriteIndex : 0;
  eng::Object* ball = nullptr;
  if (color == C::COLOR) {
    ball = pool ? pool->GetPooledObject("colorball") : nullptr;
    if (ball) {
      setSprite(ball, entry(possibleSprites, set));
      // Which of the run's two colours the ball would take; nothing on the ball changes.
      if (gm && gm->switchColorEnabled) {
        // Drawn outside the log tests, so the shared random sequence stays the same whether or not
        // somebody listens to the log.
        const int r = eng::Random::global().range(0, 100);
        if (eng::Log::listened()) eng::Log::info("SWITCH PERC = " + num(switchPerc));
        if (eng::Log::listened()) eng::Log::info(switchPerc > static_cast<float>(r) ? "BALL COLOR = SEC COLOR" : "BALL COLOR = PRIMARY COLOR");
      }
    }
  } else {
    ball = pool ? pool->GetPooledObject("greyball") : nullptr;
    if (ball) setSprite(ball, entry(possibleFoulSprites, set));
  }
  if (!ball) return nullptr;
  ball->setParent(holder(), /*keepWorld=*/false);
  // Nothing is traced yet: the record is written once per fall, and size and speed are not settled
  // at this point.
  if (auto* fb = ball->getComponent<FallingBall>()) fb->falling = true;
  ball->setActive(true);
  return ball;
}

// Picks the ball's whole number and works in hundredths from there on. A range of 9 to 9 gives n =
// 900: the label reads "9" and updateSize receives 900. Rainbow and killer balls get a size but no
// label text.
eng::Object* FallingBallSpawner::updateFBSize(eng::Object* newFB, int min, int max, int color) {
  if (!newFB) return nullptr;
  const int n = eng::Random::global().range(min, max) * 100;
  if (color == C::GREY || color == C::COLOR)
    if (auto* fb = newFB->getComponent<FallingBall>(); fb && fb->numberLabel)
      fb->numberLabel->text = std::to_string(n / 100);
  updateSize(n, newFB, color);
  return newFB;
}

// Equal bounds give a fixed speed, which the slow rainbow and killer use. A null ball is passed
// through as null, as in updateFBSize.
eng::Object* FallingBallSpawner::updateFBSpeed(eng::Object* newFB, float min, float max) {
  if (!newFB) return nullptr;
  if (auto* fb = newFB->getComponent<FallingBall>()) fb->fallSpeed = eng::Random::global().range(min, max);
  return newFB;
}

// Derives everything that depends on the ball's number: side, collider, and for coloured and grey
// balls the place and size of the label. newNum is the number times 100. Measurements are
// proportions of a side of 80, so each is multiplied by d / 80.
void FallingBallSpawner::updateSize(int newNum, eng::Object* t, int color) {
  if (!t) return;
  if (eng::Log::listened()) eng::Log::info("w = " + num(t->rect.w));
  // Integer division before the sum: 100 gives 88, not 88.57.
  const int64_t q = static_cast<int64_t>(newNum) * 300 / 3500;
  // For the number 9, 900 * 300 / 3500 is 77 after truncation, so the side is min_ball_size + 77
  // unless max_ball_size is smaller. Beyond the cap bigger numbers look alike, and the label alone
  // tells them apart.
  const float d = std::min(static_cast<float>(C::min_ball_size) + static_cast<float>(q),
                           static_cast<float>(C::max_ball_size));
  t->setRectSize(d, d);
  // Kept beside the label because the trace falls back on it when number() gives 0, as it does for
  // a ball without a label.
  if (auto* fb = t->getComponent<FallingBall>()) fb->sizeNumber = newNum / 100;
  if (auto* col = t->getComponent<eng::CircleCollider2D>()) {
    eng::Vec2 o;
    // The unscaled offset comes from the reference ball, not from t: a pooled ball is resized
    // again and again, and scaling its own offset each time would compound.
    if (colorBallObj)
      if (auto* ref = colorBallObj->getComponent<eng::CircleCollider2D>()) o = ref->offset;
    // A side of 160 gives a radius of 34, so the collider is smaller than the picture's half side
    // of 80.
    col->radius = d * 17 / 80;
    col->offset = {o.x * d / 80, o.y * d / 80};
  }
  // Rainbow and killer balls are finished here; what follows concerns the number on the picture.
  if (color != C::GREY && color != C::COLOR) return;

  auto* fb = t->getComponent<FallingBall>();
  eng::Object* holderObj = fb ? fb->labelHolder : nullptr;
  if (!holderObj) return;
  // The label sits on the calm part of each picture, which differs between sprite sets.
  const std::string picture = t->getComponent<eng::Image>() ? t->getComponent<eng::Image>()->sprite : std::string();
  float y = d * 28 / 80;
  // Heights go by the picture's index in its list, so reordering either sprite list moves labels.
  // For a grey ball of side 160, picture 1 gives 34, pictures 5 and 6 give 44, and the others,
  // including a picture not in the list, give 40.
  if (color == C::GREY) {
    const int i = indexOf(possibleFoulSprites, picture);
    y = i == 1 ? d * 17 / 80 : (i == 5 || i == 6) ? d * 22 / 80 : d * 20 / 80;
  } else {
    const int i = indexOf(possibleSprites, picture);
    // For a coloured ball of side 160: pictures 0 and 1 give 74, picture 4 gives 46, pictures 5
    // and 6 give 60, and the rest 56.
    y = (i == 0 || i == 1) ? d * 37 / 80 : i == 4 ? d * 23 / 80 : (i == 5 || i == 6) ? d * 30 / 80 : d * 28 / 80;
  }
  holderObj->setAnchoredPosition({d * 10 / 80, y});

  // The number 10 arrives as 1000 and keeps the small box and font; 11 arrives as 1100 and takes
  // the large ones.
  const bool large = newNum > 1000;  // numbers of 11 and more
  const float w = large ? 80.0f : 40.0f, h = large ? 70.0f : 35.0f;
  holderObj->setRectSize(w, h);
  if (eng::Text* text = fb->numberLabel) {
    // The text has a rect of its own under the holder, so both are resized together; otherwise the
    // number would be laid out in the box of the ball's previous size.
    text->obj().setRectSize(w, h);
    text->fontSize = large ? 24.0f : 14.0f;
    // White on any picture: the dark outline keeps the number readable on light and busy rims.
    text->outline = text->fontSize * 0.15f;
  }
}

// Makes one pooled ball from its three classes. The classes select ranges held in fields, so the
// lesson can slow the fast balls by changing those fields without touching the tables.
void FallingBallSpawner::updateColorBallFeatures(int size, int color, int speed) {
  eng::Object* ball = createFBObject(color);
  if (!ball) return;
  switch (size) {
    case C::SMALL: updateFBSize(ball, nextSmallFBSizeMin, nextSmallFBSizeMax, color); break;
    case C::MEDIUM: updateFBSize(ball, nextMediumFBSizeMin, nextMediumFBSizeMax, color); break;
    case C::LARGE: updateFBSize(ball, nextBigFBSizeMin, nextBigFBSizeMax, color); break;
    case C::VLARGE: updateFBSize(ball, nextVBigFBSizeMin, nextVBigFBSizeMax, color); break;
    // Leaves before the speed and the trace as well. The ball is already shown and falling, so its
    // first falling frame writes the trace record instead.
    default: return;  // falls as it was last configured
  }
  switch (speed) {
    case C::LOW_SPEED: updateFBSpeed(ball, nextLowFBSpeedMin, nextLowFBSpeedMax); break;
    case C::MEDIUM_SPEED: updateFBSpeed(ball, nextMediumFBSpeedMin, nextMediumFBSpeedMax); break;
    case C::HIGH_SPEED: updateFBSpeed(ball, nextHighFBSpeedMin, nextHighFBSpeedMax); break;
    case C::V_HIGH_SPEED: updateFBSpeed(ball, nextVHighFBSpeedMin, nextVHighFBSpeedMax); break;
    // VV_HIGH_SPEED has no case of its own and lands here. For a very large ball the range runs
    // from the very-high minimum to the very-very-high maximum: 10 to 25 with the normal ranges,
    // and a flat 5 while the lesson's ranges hold.
    default:
      if (size == C::VLARGE)
        updateFBSpeed(ball, nextVHighFBSpeedMin, nextVVHighFBSpeedMax);
      else
        updateFBSpeed(ball, nextVHighFBSpeedMin, nextVHighFBSpeedMax);
  }
  // Last on purpose: the record is written once per fall, so number, side and speed must be final.
  if (auto* fb = ball->getComponent<FallingBall>()) fb->traceStart();
}

// These wrappers take no arguments so that they can be scheduled with invoke() and stored as the
// run pointer of a BandEvent. The argument order is size, colour, speed; all three are plain
// integers, so the compiler will not notice a swap.
void FallingBallSpawner::createColoredBall() { updateColorBallFeatures(C::SMALL, C::COLOR, C::LOW_SPEED); }
void FallingBallSpawner::createColoredBallMedium() { updateColorBallFeatures(C::MEDIUM, C::COLOR, C::MEDIUM_SPEED); }
void FallingBallSpawner::createColoredBallFast() { updateColorBallFeatures(C::LARGE, C::COLOR, C::HIGH_SPEED); }
void FallingBallSpawner::createGreyBallFast() { updateColorBallFeatures(C::LARGE, C::GREY, C::HIGH_SPEED); }
void FallingBallSpawner::createColoredBallVFastVLarge() { updateColorBallFeatures(C::VLARGE, C::COLOR, C::V_HIGH_SPEED); }
void FallingBallSpawner::createColoredBallVVFastVLarge() {
  updateColorBallFeatures(C::VLARGE, C::COLOR, C::VV_HIGH_SPEED);
}
void FallingBallSpawner::createGreyBallVFastVLarge() { updateColorBallFeatures(C::VLARGE, C::GREY, C::V_HIGH_SPEED); }
void FallingBallSpawner::createGreyBallVVFastVLarge() { updateColorBallFeatures(C::VLARGE, C::GREY, C::VV_HIGH_SPEED); }

// ------------------------------------------------------------------ start and loop

void FallingBallSpawner::askFor(const BandEvent& ev, std::vector<std::string>& events) {
  // Only the trace reads the list.
  if (eng::Trace::enabled()) events.emplace_back(ev.op);
  // The name is listed before the call and does not prove that something appeared:
  // createRainbowFast, for one, may return at once.
  if (ev.run) (this->*ev.run)();
}

// Pooled balls move under the holder as they fall: room for all of them at once, and for the
// special balls beside them, is made before play rather than the first time that many fall (as is
// the list of specials kept for reuse).
void FallingBallSpawner::makeHolderRoom() {
  // Done before the pool test, so the list has its room even in a scene without a pool.
  keptSpecials_.reserve(kKeptSpecials * 8);  // the specials and lesson balls, kept for reuse
  ObjectPooler* pool = ObjectPooler::SharedInstance;
  if (!pool) return;
  // The pool has to be built before its objects are counted in the reservation below.
  pool->build();
  constexpr size_t kSpecialRoom = 8;
  holder()->reserveChildren(holder()->childCount() + pool->pooledObjects.size() + kSpecialRoom);
}

// Order matters here: the picture set is advanced before its index is read, and bounds, main ball
// and holder room are ready before the spawn routine starts. Without a game manager nothing is set
// up and nothing falls.
void FallingBallSpawner::start() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  eng::Random& rnd = eng::Random::global();
  const int colours = static_cast<int>(possibleColors.size());

  // The result indexes possibleColors, so the upper bound must stay excluded. The guard on the
  // next line covers an empty list.
  const int a = rnd.range(0, colours);
  if (colours > 0) ballColor = possibleColors[static_cast<size_t>(a)];
  if (!possibleSprites.empty())
    gm->nextSpriteSet(static_cast<int>(possibleSprites.size()));
  // Equal at first so that the loop below runs at least once; with three colours or fewer there is
  // no second group, and the two colours simply stay the same.
  ballColor2 = ballColor;
  // Scene data guarantees the two groups differ; the bound only keeps a broken scene from hanging.
  for (int tries = 0; colours > 3 && ballColor2 == ballColor && tries < 10000; ++tries) {
    // The second colour comes from the other group: if a is 1, b is drawn from 3 upwards; if a is
    // 4, from 0 to 2.
    const int b = a <= 2 ? rnd.range(3, colours) : rnd.range(0, 3);
    ballColor2 = possibleColors[static_cast<size_t>(b)];
  }
  primaryColor = ballColor;
  if (eng::Log::listened()) eng::Log::info("BALL COLOR = " + ballColor.str());
  if (eng::Log::listened()) eng::Log::info("BALL COLOR2 = " + ballColor2.str());

  setSprite(killerTutImage, entry(possibleKillerSprites, gm->spriteIndex));
  mbm = mainBall ? mainBall->getComponent<MainBallMovement>() : nullptr;
  // Kept beside the plain pointer for jellyGameSpeedToOne, which looks the main ball up through it
  // and tests the result before use.
  mbmRef_ = mbm ? mbm->refAs<MainBallMovement>() : eng::Ref<MainBallMovement>();
  if (mbm) {
    setSprite(foodItem, entry(mbm->possiblePlateFood, gm->spriteIndex));
    mbm->initUpdateSize();
  }
  screenBounds = topRightCorner();
  makeHolderRoom();

  // These balls come on top of the spawn loop's own. In a lesson the calls are a timetable in
  // seconds: lesson balls at 0, 4, 8 and 9, the end of the lesson at 16, ordinary balls again from
  // 18. The lesson calls check lessonOver(), so those left after an early finish do nothing.
  if (gm->tutorialDone) {
    invoke(&FallingBallSpawner::createColoredBall, 0);
    invoke(&FallingBallSpawner::createColoredBallMedium, 2);
    invoke(&FallingBallSpawner::createColoredBall, 3.5);
    invoke(&FallingBallSpawner::createColoredBallMedium, 5);
  } else {
    invoke(&FallingBallSpawner::createTutorialBall, 0);
    invoke(&FallingBallSpawner::createTutorialBall, 4);
    invoke(&FallingBallSpawner::createTutorialBallRotten, 8);
    invoke(&FallingBallSpawner::createTutorialBallTogether, 9);
    invoke(&FallingBallSpawner::setTutorialDone, 16);
    invoke(&FallingBallSpawner::createColoredBall, 18);
    invoke(&FallingBallSpawner::createColoredBallMedium, 20);
  }

  // Copied once so that the loop's starting wait and the speed ranges below are chosen from the
  // same answer.
  const bool tutorialDone = gm->tutorialDone;
  startRoutine(spawn(tutorialDone ? 0.8f : 1.5f, C::SMALL, C::COLOR, C::LOW_SPEED));
  gm = GameManager::Instance();
  if (!gm) return;

  // The normal ranges set here appear again in disableJellyTutorialPanel, which restores them; a
  // change to one belongs in the other.
  nextHighFBSpeedMin = 5;
  if (tutorialDone) {
    nextHighFBSpeedMax = 9;
    nextVHighFBSpeedMin = 10, nextVHighFBSpeedMax = 15;
    nextVVHighFBSpeedMin = 20, nextVVHighFBSpeedMax = 25;
  } else {
    // A flat 5 for every fast class until the jelly lesson restores the ranges.
    nextHighFBSpeedMax = 5;
    nextVHighFBSpeedMin = nextVHighFBSpeedMax = 5;
    nextVVHighFBSpeedMin = nextVVHighFBSpeedMax = 5;
  }

  // Remembers where each wave ball stands across the screen so that createWave can line them up
  // again. Slots without a ball stay 0, and a ball beyond the thirteenth has no slot and keeps the
  // x it has.
  waveChildPosX.assign(13, 0.0f);
  if (wave)
    for (size_t i = 0; i < waveBalls.size() && i < waveChildPosX.size(); ++i)
      waveChildPosX[i] = waveBalls[i]->obj().worldPosition().x;

  // Each special is introduced on its own schedule, in seconds from the start. The rainbow falls
  // at 50 and its panel opens a second later. The jelly is the other way round: its panel opens at
  // 146, the jelly appears at 150 and the panel closes at 152.
  if (gm->rainbowFirstTime) {
    if (eng::Log::listened()) eng::Log::info("Rainbow FIRST TIME = " + eng::boolText(gm->rainbowFirstTime));
    invoke(&FallingBallSpawner::createRainbowSlow, 50);
  }
  if (gm->killerFirstTime) invoke(&FallingBallSpawner::createKillerSlow, 100);
  if (gm->jellyFirstTime) {
    invoke(&FallingBallSpawner::jellyTutorial, 146);
    invoke(&FallingBallSpawner::createJellySlow, 150);
  } else if (jelly && jellyHighlight) {
    // No jelly lesson is due, and FadeInJelly does not touch the highlight, so it is switched off
    // here once.
    jellyHighlight->setActive(false);
  }
}

eng::Routine FallingBallSpawner::spawn(float rate, int size, int color, int speed) {
  // Kept because rate is shortened as the run goes on, and game over has to bring back the
  // starting pace.
  const float initial_rate = rate;
  for (;;) {
    if (eng::Log::listened()) eng::Log::info("Inside spawn");
    GameManager* gm = GameManager::Instance();
    if (!gm) co_return;
    if (gm->rainbowFirstTime) {
      if (eng::Log::listened()) eng::Log::info("Went into Rainbow FIRST TIME");
      size = C::SMALL;
    }
    // The loop does not end at game over. Balls it still makes are retired by FallingBall::update,
    // which checks the same flag.
    if (gm->gameOver) {
      if (eng::Log::listened()) eng::Log::info("gameover is true");
      rate = initial_rate;
    }
    // One extra wait, not a wait until the state ends: the pass below still follows. During a
    // wave, FallingBall::update retires a ball not tagged colorballwave, so what is made here does
    // not mix with the wave.
    if (gm->pause || gm->waveEnabled) {
      if (eng::Log::listened()) eng::Log::info("pause true or wave enabled true");
      co_await eng::WaitForSeconds(rate);
      // After a wait the earlier pointer may be stale, so the manager is fetched again, and the
      // routine ends if it is gone.
      if (!(gm = GameManager::Instance())) co_return;
    }
    if (!gm->tutorialDone) {
      if (eng::Log::listened()) eng::Log::info("GameManager.Instance.tutorialDone = " + eng::boolText(gm->tutorialDone));
      // While the lesson runs, this wait comes before every pass and adds to the wait after a
      // ball, keeping ordinary balls rare beside the lesson's own.
      co_await eng::WaitForSeconds(7);
      if (!(gm = GameManager::Instance())) co_return;
    }

    // A false result leads straight back to the top with no wait in between. That is fine for the
    // single first pass, but a spawnPass that kept returning false would spin here and never give
    // the frame back.
    const bool spawnNow = spawnPass(*gm, rate, size, color, speed);
    if (spawnNow) {
      updateColorBallFeatures(size, color, speed);
      co_await eng::WaitForSeconds(rate);
    }
  }
}

// One pass of the spawn loop, from its draws to its trace record; it never waits, so nothing else
// runs between its draws. The next ball's
// classes land in size, color and speed, the wait after it in rate. True when a ball is due now.
bool FallingBallSpawner::spawnPass(GameManager& gm, float& rate, int& size, int& color, int& speed) {
  // The draws are taken in a fixed order: c, q, N, whatever the events use, r, and at times one
  // more in paceSpawn. Adding, removing or moving one changes what every later draw yields for the
  // same random sequence.
  eng::Random& rnd = eng::Random::global();
  const int c = rnd.range(0, 100);
  const int q = rnd.range(0, 100);
  // Without a main ball v is 0, which selects the highest grey limit of the score's band.
  const int v = mbm ? mbm->getMainBallNum() : 0;
  // Read once, before the events run, so that every table in this pass judges the same score.
  const int s = gm.score;

  const int N = rnd.range(0, 1000);
  const std::string n = std::to_string(N);
  if (eng::Log::listened()) eng::Log::info(bandLine(s) + std::to_string(s) + " N = " + n);
  std::vector<std::string> events;
  // The events run before the ordinary ball is chosen and do not replace it: a pass can bring a
  // killer and an ordinary ball together.
  for (const BandEvent& ev : bandEvents(s, N)) {
    if (!ev.log.empty() && eng::Log::listened()) eng::Log::info(std::string(ev.log) + n);
    askFor(ev, events);
  }

  const int r = rnd.range(0, 100);
  // At score 150 the limit is 50, so r = 50 is grey and r = 51 is coloured.
  if (r <= greyUpTo(s, v)) {
    color = C::GREY;
  } else {
    color = C::COLOR;
    if (const char* line = colouredLine(s, v); line && eng::Log::listened()) eng::Log::info(line + n);
  }
  size = sizeClassFor(s, c);
  speed = speedClassFor(s, q);
  // Called before the trace record is filled in, so the record holds the wait that really follows,
  // already shortened if this was a fifth ball.
  const bool spawnNow = paceSpawn(gm, rate);

  if (eng::Trace::enabled()) {
    nlohmann::json rec = nlohmann::json::object();
    rec["kind"] = "pass";
    rec["t"] = eng::Time::time();
    rec["score"] = s;
    rec["value"] = v;
    rec["N"] = N;
    rec["c"] = c;
    rec["q"] = q;
    rec["r"] = r;
    rec["color"] = color;
    rec["size"] = size;
    rec["speed"] = speed;
    rec["rate"] = spawnNow ? rate : 0.0f;  // the wait after this pass
    rec["events"] = std::move(events);
    eng::Trace::write(rec);
  }
  return spawnNow;
}

// The wait after this pass, once a ball may be spawned; false for the very first pass, which only
// notes the speed.
bool FallingBallSpawner::paceSpawn(GameManager& gm, float& rate) {
  // Clearing start_ makes this branch run once. The first pass makes no ordinary ball, but its
  // extra events have already been run.
  if (start_ != 0) {
    start_ = 0;
    if (eng::Log::listened()) eng::Log::info("current speed is " + num(rate));
    return false;
  }
  ++spawnNum;
  if (eng::Log::listened()) eng::Log::info("IN current speed is " + num(rate));
  if (gm.tutorialDone) {
    // A run that began with the lesson arrives with the lesson's 2.5 seconds; this brings it down
    // to 1 as soon as the lesson is over.
    if (rate > 1) rate = 1;
    if (eng::Log::listened()) eng::Log::info("wait = " + num(rate));
    // Every fifth ball shortens the wait by a few percent, never below half a second. With k = 95,
    // 0.8 becomes 0.76, and five balls later another 95 makes it 0.722. The new value goes back
    // through the reference, so the cuts add up.
    if (spawnNum % 5 == 0) {
      const int k = eng::Random::global().range(95, 100);
      rate = std::max(rate * static_cast<float>(k) / 100.0f, 0.5f);
      spawnNum = 0;
      if (eng::Log::listened()) eng::Log::info("new wait = " + num(rate));
    }
  } else {
    if (eng::Log::listened()) eng::Log::info("wait = " + num(rate));
    rate = 2.5f;
  }
  if (eng::Log::listened()) eng::Log::info("RATE = " + num(rate));
  return true;
}

// ------------------------------------------------------------------ special balls

float FallingBallSpawner::worldHeight(const eng::Object* marker) const {
  // The marker's height is used if the scene has one, then that of the ordinary balls' reference
  // object, and 0 if both are missing.
  if (marker) return marker->worldPosition().y;
  return colorBallObj ? colorBallObj->worldPosition().y : 0.0f;
}

// Returns a special ball at the given place, reusing a retired one of the same template if there
// is one. The caller still has to show it, size it, set its speed and start its fall. Null means
// that no engine is running or that the template gave no object.
eng::Object* FallingBallSpawner::createFromTemplate(const char* path, float x, float y) {
  eng::Object* ball = reuseSpecial(path);
  if (!ball) {
    eng::Engine* e = eng::Engine::current();
    if (!e) return nullptr;
    ball = e->instantiate(path, holder());
    if (!ball) return nullptr;
    // Only a newly made ball is registered; a reused one is in the list already and would
    // otherwise be entered twice.
    keepSpecial(path, *ball);
  }
  ball->setWorldPosition({x, y, 0});
  return ball;
}

// Decides a new special's fate at retirement: kept for another fall, or destroyed. The list stores
// the path pointer and not a copy of the text, so callers must pass strings that outlive it, as
// the template constants do.
void FallingBallSpawner::keepSpecial(const char* path, eng::Object& ball) {
  auto* fb = ball.getComponent<FallingBall>();
  if (!fb) return;
  // Entries whose ball is gone are dropped before counting, or they would use up places meant for
  // live balls of that template.
  std::erase_if(keptSpecials_, [](const KeptSpecial& k) { return !k.ball.get() || k.ball->isDestroyed(); });
  const auto kept = std::count_if(keptSpecials_.begin(), keptSpecials_.end(),
                                  [&](const KeptSpecial& k) { return std::strcmp(k.path, path) == 0; });
  if (static_cast<size_t>(kept) >= kKeptSpecials) {
    fb->destroyWhenRetired = true;  // one fall only: more of its kind than are kept fell at once
    return;
  }
  fb->keptForReuse = true;
  // The shown state of the parts is noted now, while the ball is as the template made it. Later a
  // lesson may hide the highlight, and reuseSpecial could no longer tell what to restore.
  keptSpecials_.push_back({path, ball.ref(), fb->aura && fb->aura->activeSelf(), fb->highlight && fb->highlight->activeSelf()});
}

// A retired special of the template, put back as the template made it: what its last fall changed
// (a pulse, the turn of a fatal contact, a lesson's hidden highlight) is undone; the caller sets
// its picture, size, speed and pulse as for a new one.
eng::Object* FallingBallSpawner::reuseSpecial(const char* path) {
  for (const KeptSpecial& k : keptSpecials_) {
    eng::Object* ball = k.ball.get();
    // The ball's own active flag decides: one hidden merely because an ancestor is hidden is still
    // in its fall and must not be taken.
    if (!ball || ball->isDestroyed() || ball->activeSelf() || std::strcmp(k.path, path) != 0) continue;
    auto* fb = ball->getComponent<FallingBall>();
    if (!fb) continue;
    // A leftover turn would do more than look wrong: FallingBall moves along the ball's own down
    // axis, so the next fall would go off at a slant.
    ball->localEuler = {};
    ball->localScale = {1, 1, 1};
    for (auto [part, shown] : {std::pair{fb->aura, k.auraShown}, std::pair{fb->highlight, k.highlightShown}}) {
      if (!part) continue;
      // Stopped before the scale is reset; a pulse still running would write its own scale over
      // it.
      eng::Tween::stopAll(part);
      part->localScale = {1, 1, 1};
      part->setActive(shown);
    }
    eng::Tween::stopAll(ball);
    // Covers a ball that was hidden by something other than retire(), which would still be marked
    // as falling. startFalling sets it again once size and speed are known.
    fb->falling = false;
    return ball;
  }
  return nullptr;
}

// Accepts null, so callers can hand over a highlight or aura without testing it. The loop has no
// end of its own: it runs until the part's tweens are stopped, by FallingBall::onDisable for a
// kept ball or by reuseSpecial.
void FallingBallSpawner::pulse(eng::Object* part) {
  // Reduced motion: the highlight or aura shows, still.
  if (!part || Preferences::get().reduceMotion) return;
  eng::TweenParams p;
  p.time = 0.2f;
  p.delay = 0.3f;
  p.loop = eng::LoopType::Loop;
  p.ease = eng::Ease::Linear;
  eng::Tween::scaleFrom(part, {1.6f, 1.4f}, p);
}

namespace {
// To be called last, after size, speed and picture: traceStart records the ball as it stands, once
// per fall.
void startFalling(eng::Object* ball) {
  if (auto* fb = ball->getComponent<FallingBall>()) {
    fb->falling = true;
    fb->traceStart();
  }
}
}  // namespace

// The introductory rainbow: straight down the middle, pulsing, always number 2 and speed 1.4, so
// the player has time to see it before the panel opens a second later.
void FallingBallSpawner::createRainbowSlow() {
  eng::Log::info("creating Rainbow SLOW");
  eng::Object* ball = createFromTemplate(kRainbowTemplate, 0, worldHeight(rainbowObj));
  if (!ball) return;
  pulse(ball->getComponent<FallingBall>()->highlight);
  ball->setActive(true);
  updateFBSize(ball, 2, 2, C::RAINBOW);
  updateFBSpeed(ball, 1.4f, 1.4f);
  startFalling(ball);
  GameManager* gm = GameManager::Instance();
  if (gm && gm->rainbowFirstTime) invoke(&FallingBallSpawner::rainbowTutorial, 1);
}

void FallingBallSpawner::createRainbowFast() {
  GameManager* gm = GameManager::Instance();
  // Refused until the rainbow has been introduced, and while rainbowDropped is set. The flag is
  // set by this method, so a rainbow drawn by the score table is not followed by another as long
  // as it stays set.
  if (!gm || gm->rainbowFirstTime || rainbowDropped) return;
  rainbowDropped = true;
  eng::Log::info("creating Rainbow");
  const float x = eng::Random::global().range(-screenBounds.x, screenBounds.x);
  eng::Object* ball = createFromTemplate(kRainbowTemplate, x, worldHeight(rainbowObj));
  if (!ball) return;
  ball->setActive(true);
  updateFBSize(ball, 2, 3, C::RAINBOW);
  updateFBSpeed(ball, 2, 6);
  startFalling(ball);
}

// As for the slow rainbow, but left of the middle, with the aura pulsing, and with the picture
// taken from the run's set, since the template knows nothing of spriteIndex.
void FallingBallSpawner::createKillerSlow() {
  eng::Log::info("creating Killer SLOW");
  eng::Object* ball = createFromTemplate(kKillerTemplate, -1, worldHeight(killerObj));
  if (!ball) return;
  pulse(ball->getComponent<FallingBall>()->aura);
  ball->setActive(true);
  updateFBSize(ball, 2, 2, C::KILLER);
  updateFBSpeed(ball, 1.5f, 1.5f);
  GameManager* gm = GameManager::Instance();
  setSprite(ball, entry(possibleKillerSprites, gm ? gm->spriteIndex : 0));
  startFalling(ball);
  if (gm && gm->killerFirstTime) invoke(&FallingBallSpawner::killerTutorial, 1);
}

// Held back until the killer has been introduced. Unlike the fast rainbow it has no once-only
// flag, so several can fall in one run.
void FallingBallSpawner::createKillerFast() {
  GameManager* gm = GameManager::Instance();
  if (!gm || gm->killerFirstTime) return;
  eng::Log::info("creating Killer");
  const float x = eng::Random::global().range(-screenBounds.x, screenBounds.x);
  eng::Object* ball = createFromTemplate(kKillerTemplate, x, worldHeight(killerObj));
  if (!ball) return;
  ball->setActive(true);
  updateFBSize(ball, 1, 7, C::KILLER);
  updateFBSpeed(ball, 5, 12);
  setSprite(ball, entry(possibleKillerSprites, gm->spriteIndex));
  startFalling(ball);
}

void FallingBallSpawner::rainbowTutorial() {
  if (mbm && mbm->rainbowTut) mbm->rainbowTut->setActive(true);
  // The panel closes by itself after 10 seconds, and closing it is what reports the lesson as
  // seen; leaving early means it has not been reported.
  invoke(&FallingBallSpawner::disableRainbowTutorialPanel, 10);
}

void FallingBallSpawner::disableRainbowTutorialPanel() {
  if (mbm && mbm->rainbowTut) mbm->rainbowTut->setActive(false);
  // Reported even when there is no panel to hide, so a scene without one does not hold the fast
  // rainbows back.
  if (GameManager* gm = GameManager::Instance()) gm->rainbowTutorialSeen();
}

void FallingBallSpawner::killerTutorial() {
  if (mbm && mbm->killerTut) mbm->killerTut->setActive(true);
  invoke(&FallingBallSpawner::disableKillerTutorialPanel, 10);
}

void FallingBallSpawner::disableKillerTutorialPanel() {
  if (mbm && mbm->killerTut) mbm->killerTut->setActive(false);
  if (GameManager* gm = GameManager::Instance()) gm->killerTutorialSeen();
}

void FallingBallSpawner::jellyTutorial() {
  if (mbm && mbm->jellyTut) mbm->jellyTut->setActive(true);
  invoke(&FallingBallSpawner::disableJellyTutorialPanel, 6);
}

// Ends the jelly lesson. Besides hiding panel and highlight, it lifts the flat speed of 5 that
// start() set for the lesson, so fast balls are truly fast from here on.
void FallingBallSpawner::disableJellyTutorialPanel() {
  if (mbm && mbm->jellyTut) mbm->jellyTut->setActive(false);
  if (jelly && jellyHighlight) jellyHighlight->setActive(false);
  if (GameManager* gm = GameManager::Instance()) gm->jellyTutorialSeen();
  nextHighFBSpeedMin = 5, nextHighFBSpeedMax = 9;
  nextVHighFBSpeedMin = 10, nextVHighFBSpeedMax = 15;
  nextVVHighFBSpeedMin = 20, nextVVHighFBSpeedMax = 25;
}

// ------------------------------------------------------------------ the jelly

void FallingBallSpawner::jellyGameSpeedToOne() {
  GameManager* gm = GameManager::Instance();
  if (gm && gm->paused) return;
  if (MainBallMovement* m = mbmRef_.get(); m && m->burstRunning()) return;
  GameSpeed::full(GameSpeed::Full::Jelly);
}

namespace {
eng::CanvasGroup* groupOf(eng::Object* o) { return o ? o->getComponent<eng::CanvasGroup>() : nullptr; }
// The fades hold the group across frames, so they keep a reference that is looked up again each
// frame, not a bare pointer.
eng::Ref<eng::CanvasGroup> refOf(eng::CanvasGroup* g) { return g ? g->refAs<eng::CanvasGroup>() : eng::Ref<eng::CanvasGroup>(); }
// The developer trace's "jelly" record: one per showing, fade-out and hiding, so that its timing can
// be read as the balls' is.
void traceJelly(eng::Object* jelly, const char* event) {
  if (!eng::Trace::enabled() || !jelly) return;
  nlohmann::json rec = nlohmann::json::object();
  rec["kind"] = "jelly";
  rec["t"] = eng::Time::time();
  rec["event"] = event;
  const eng::Vec3 p = jelly->worldPosition();
  rec["x"] = p.x;
  rec["y"] = p.y;
  eng::Trace::write(rec);
}
// A collider switched off during an earlier showing would leave the new jelly visible but
// impossible to touch.
void enableCollider(eng::Object* o) {
  if (!o) return;
  if (auto* col = o->getComponent<eng::CircleCollider2D>()) col->setEnabled(true);
}
// Emitters under a hidden object stand still with what they hold; a new showing of the jelly must
// not bring back the last one's eating or vanishing particles.
void clearJellyParticles(eng::Object* eat, eng::Object* vanish) {
  for (eng::Object* part : {eat, vanish})
    if (part)
      if (auto* ps = part->getComponent<eng::ParticleSystem>()) {
        // Both calls are needed: stop ends the emission, and clear removes the particles already
        // in the air.
        ps->stop();
        ps->clear();
      }
}
}  // namespace

// Shows the jelly near the middle at once and without a fade, for its lesson. It does nothing
// while a jelly counts as eaten.
void FallingBallSpawner::createJellySlow() {
  eng::Log::info("Creating Jelly SLOW");
  if (jellyHit || !jelly) return;
  jellyFade_.cancel();  // this showing replaces any fade still running
  enableCollider(jelly);
  // Only a hidden jelly is cleaned, and before it is shown; on a visible one the particles belong
  // to what the player is watching.
  if (!jelly->activeSelf()) clearJellyParticles(jellyEat, jellyVanish);
  eng::Random& rnd = eng::Random::global();
  const float x = rnd.range(-0.5f, 0.5f);
  const float y = rnd.range(-0.5f, 0.5f);
  jelly->setWorldPosition({x, y, 0});
  if (eng::Object* highlight = jellyHighlight) {
    highlight->setActive(true);
    pulse(highlight);
  }
  jelly->setActive(true);
  // An earlier fade-out or instant hiding leaves the group nearly or fully transparent, so the
  // opacity has to be restored.
  if (auto* g = groupOf(jelly)) g->alpha = 1;
  traceJelly(jelly, "shown");
  invoke(&FallingBallSpawner::jellyDeactivate, 5);
}

// The ordinary showing asked for by the score tables. It is refused before the jelly has been
// introduced, while one counts as eaten, and at a score below 1. The 3 seconds until it leaves are
// counted from the start of the fade, not from its end.
void FallingBallSpawner::jellyActivate() {
  GameManager* gm = GameManager::Instance();
  if (!gm || gm->jellyFirstTime || jellyHit || gm->score < 1 || !jelly) return;
  enableCollider(jelly);
  startJellyFade(&FallingBallSpawner::FadeInJelly);
  invoke(&FallingBallSpawner::jellyDeactivate, 3);
}

// The single way in for both fades: the new routine replaces the one in jellyFade_, so two fades
// never pull at the same opacity. It also tests jelly, which the fade routines then use without a
// test of their own.
void FallingBallSpawner::startJellyFade(eng::Routine (FallingBallSpawner::*fadeFn)()) {
  GameManager* gm = GameManager::Instance();
  // A fade refused at game over replaces nothing: a fade-out under way still hides the jelly.
  if (!gm || gm->gameOver || !jelly) return;
  replaceRoutine(jellyFade_, (this->*fadeFn)());
}

// Places the jelly anywhere on the screen and fades it in. Full speed is asked for again on every
// frame of the fade, so a slowdown that begins meanwhile does not stretch it, unless it is a pause
// or a burst.
eng::Routine FallingBallSpawner::FadeInJelly() {
  jellyGameSpeedToOne();
  eng::Random& rnd = eng::Random::global();
  const float x = rnd.range(-screenBounds.x, screenBounds.x);
  const float y = rnd.range(-screenBounds.y, screenBounds.y);
  jelly->setWorldPosition({x, y, 0});
  if (!jelly->activeSelf()) clearJellyParticles(jellyEat, jellyVanish);
  jelly->setActive(true);
  traceJelly(jelly, "fadeIn");
  const eng::Ref<eng::CanvasGroup> g = refOf(groupOf(jelly));
  while (eng::fadeStep(g.get(), 0.9f, 0.5f)) {
    jellyGameSpeedToOne();
    co_await eng::NextFrame{};
  }
}

void FallingBallSpawner::jellyDeactivate() {
  // An eaten jelly is the main ball's to hide.
  if (jellyHit || !jelly) return;
  // A hidden jelly has nothing to show vanishing; a burst asked of its emitter would wait for the
  // next showing.
  if (eng::Object* vanish = jellyVanish; vanish && jelly->activeInHierarchy())
    if (auto* ps = vanish->getComponent<eng::ParticleSystem>()) ps->play();
  // A burst from the emitter plays under the fade; the object is hidden only when the fade has
  // finished, so the particles have that long to show.
  startJellyFade(&FallingBallSpawner::FadeOutJelly);
}

eng::Routine FallingBallSpawner::FadeOutJelly() {
  eng::Log::info("FBS FadeOutJelly invoked");
  jellyGameSpeedToOne();
  if (jelly->activeSelf()) traceJelly(jelly, "fadeOut");
  const eng::Ref<eng::CanvasGroup> g = refOf(groupOf(jelly));
  while (eng::fadeStep(g.get(), 0.1f, 0.3f)) {
    if (eng::Log::listened()) eng::Log::info("FadeOutJelly  = " + num(g->alpha));
    co_await eng::NextFrame{};
  }
  // Cleared at the end and not at the start, so createJellySlow and jellyActivate stay blocked for
  // an eaten jelly until it is really gone.
  jellyHit = false;
  // Tested before hiding, so a jelly that was hidden already leaves no second record.
  if (jelly->activeSelf()) traceJelly(jelly, "hidden");
  jelly->setActive(false);
  eng::Log::info("Jelly status set");
}

// Hides the jelly in one step, with no particles and no fade. Like the end of FadeOutJelly it
// clears jellyHit, which lets the next jelly come.
void FallingBallSpawner::jellyDeactivateNoEffect() {
  eng::Log::info("FBS jellyDeactivateNoEffect invoked");
  eng::Log::info("FBS FadeOutJelly invoked");
  jellyGameSpeedToOne();
  jellyFade_.cancel();  // a fade still running must not show the jelly again
  if (auto* g = groupOf(jelly)) g->alpha = 0;
  jellyHit = false;
  if (jelly && jelly->activeSelf()) traceJelly(jelly, "hiddenAtOnce");
  if (jelly) jelly->setActive(false);
  eng::Log::info("Jelly status set");
}

// ------------------------------------------------------------------ waves and colours

void FallingBallSpawner::createWave() {
  if (!wave) return;
  GameManager* gm = GameManager::Instance();
  const eng::Vec3 at = wave->worldPosition();
  // The parent is moved first: the balls get world positions afterwards, and moving the parent
  // later would carry them away from those.
  wave->setWorldPosition({at.x, 0, 0});
  wave->setActive(true);
  const std::string& picture = entry(possibleSprites, gm ? gm->spriteIndex : 0);
  const float y = worldHeight(colorBallObj);
  for (size_t i = 0; i < waveBalls.size(); ++i) {
    FallingBall* fb = waveBalls[i];
    eng::Object* ball = &fb->obj();
    setSprite(ball, picture);
    fb->falling = true;
    const float x = i < waveChildPosX.size() ? waveChildPosX[i] : ball->worldPosition().x;
    ball->setWorldPosition({x, y, 0});
    ball->setActive(true);
    if (eng::Object* holderObj = fb->labelHolder) holderObj->setActive(false);
    fb->fallSpeed = 3;
    fb->traceStart();
  }
  // The wave ends by time, not when its last ball has left the screen.
  invoke(&FallingBallSpawner::disableWave, 5);
}

// Tells the manager first, even if the scene has no wave object, so that the game does not stay in
// its wave state.
void FallingBallSpawner::disableWave() {
  if (GameManager* gm = GameManager::Instance()) gm->endWave();
  if (!wave) return;
  wave->setActive(false);
  // Hiding the parent leaves each ball's own active flag alone, so none of them is retired by it;
  // without this they would still be marked as falling.
  for (FallingBall* fb : waveBalls) fb->falling = false;
}

void FallingBallSpawner::createSwitchColor() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !gm->switchColorEnabled) return;
  startRoutine(incrSwitch());
  // At 100 percent the count starts over and the primary colour changes to the other of the run's
  // two colours.
  if (switchPerc >= 100) {
    switchPerc = 0;
    gm->colorSwitchDone();
    primaryColor = primaryColor == ballColor ? ballColor2 : ballColor;
  }
}

eng::Routine FallingBallSpawner::incrSwitch() {
  while (switchPerc < 100) {
    if (eng::Log::listened()) eng::Log::info("Switch Perc = " + num(switchPerc));
    co_await eng::WaitForSeconds(1);
  }
}

void FallingBallSpawner::switchMainBallColor() {
  MainBallMovement* ball = mainBall ? mainBall->getComponent<MainBallMovement>() : nullptr;
  eng::Object* disc = ball ? ball->colorDisc : nullptr;
  auto* img = disc ? disc->getComponent<eng::Image>() : nullptr;
  if (!img) return;
  // Goes by the colour the disc shows now and not by primaryColor. Any colour other than
  // ballColor, even one outside the pair, leads back to ballColor.
  const eng::Color next = img->color == ballColor ? ballColor2 : ballColor;
  img->color = next;
  if (mainBallPS) mainBallPS->startColor = next;
}

// ------------------------------------------------------------------ the first-run lesson

namespace {
// Also true without a manager, so lesson calls scheduled earlier come to nothing once the game is
// gone.
bool lessonOver() {
  GameManager* gm = GameManager::Instance();
  return !gm || gm->tutorialDone;
}
}  // namespace

// Drops one lesson ball with a fixed number. Without the pulse the highlight is hidden altogether;
// reuseSpecial shows it again when the ball is next used, since the template's state was noted.
void FallingBallSpawner::createTutorial(const char* path, float x, int number, int color, bool pulsing) {
  eng::Log::info("Create Tutorial Ball");
  eng::Object* ball = createFromTemplate(path, x, worldHeight(colorBallObj));
  if (!ball) return;
  eng::Object* highlight = ball->getComponent<FallingBall>()->highlight;
  if (pulsing)
    pulse(highlight);
  else if (highlight)
    highlight->setActive(false);
  ball->setActive(true);
  updateFBSize(ball, number, number, color);
  updateFBSpeed(ball, 1.5f, 1.9f);
  startFalling(ball);
}

void FallingBallSpawner::createTutorialBall() {
  if (lessonOver()) return;
  createTutorial(kTutorialColorBallTemplate, eng::Random::global().range(-0.4f, 0.4f), 9, C::COLOR, true);
}

void FallingBallSpawner::createTutorialBallRotten() {
  if (lessonOver()) return;
  // This grey 9 on the right comes at 8 seconds and the coloured 8 on the left at 9, so the two
  // are on the screen side by side for comparison.
  createTutorial(kTutorialGreyBallTemplate, 1.5f, 9, C::GREY, true);
}

void FallingBallSpawner::createTutorialBallTogether() {
  if (lessonOver()) return;
  createTutorial(kTutorialColorBallTemplate, -1.5f, 8, C::COLOR, false);
}


void FallingBallSpawner::pause() { GameSpeed::slow(GameSpeed::Slow::Halt); }

// Refused at game over, so a late call cannot set the finished game running again.
void FallingBallSpawner::unpause() {
  GameManager* gm = GameManager::Instance();
  if (gm && gm->gameOver) return;
  GameSpeed::full(GameSpeed::Full::Unpause);
}

void FallingBallSpawner::setTutorialDone() {
  if (GameManager* gm = GameManager::Instance()) gm->tutorialFinished();
}

// Opens the spawner's state and operations by name. The operations bound by member pointer are the
// ones this class also schedules with invoke(); the rest are wrapped in lambdas.
void FallingBallSpawner::reflect(eng::Reflector& r) {
  r.field("ballColor", ballColor);
  r.field("ballColor2", ballColor2);
  r.field("primaryColor", primaryColor);
  r.field("screenBounds", screenBounds);
  r.field("start", start_);
  r.field("spawnNum", spawnNum);
  r.field("rainbowDropped", rainbowDropped);
  r.field("jellyHit", jellyHit);
  r.field("switchPerc", switchPerc);
  r.field("nextSmallFBSizeMin", nextSmallFBSizeMin);
  r.field("nextSmallFBSizeMax", nextSmallFBSizeMax);
  r.field("nextMediumFBSizeMin", nextMediumFBSizeMin);
  r.field("nextMediumFBSizeMax", nextMediumFBSizeMax);
  r.field("nextBigFBSizeMin", nextBigFBSizeMin);
  r.field("nextBigFBSizeMax", nextBigFBSizeMax);
  r.field("nextVBigFBSizeMin", nextVBigFBSizeMin);
  r.field("nextVBigFBSizeMax", nextVBigFBSizeMax);
  r.field("nextLowFBSpeedMin", nextLowFBSpeedMin);
  r.field("nextLowFBSpeedMax", nextLowFBSpeedMax);
  r.field("nextMediumFBSpeedMin", nextMediumFBSpeedMin);
  r.field("nextMediumFBSpeedMax", nextMediumFBSpeedMax);
  r.field("nextHighFBSpeedMin", nextHighFBSpeedMin);
  r.field("nextHighFBSpeedMax", nextHighFBSpeedMax);
  r.field("nextVHighFBSpeedMin", nextVHighFBSpeedMin);
  r.field("nextVHighFBSpeedMax", nextVHighFBSpeedMax);
  r.field("nextVVHighFBSpeedMin", nextVVHighFBSpeedMin);
  r.field("nextVVHighFBSpeedMax", nextVVHighFBSpeedMax);
  r.readonly("waveChildPosX", [this] { return eng::Json(waveChildPosX); });
  r.readonly("possibleSprites", [this] { return eng::Json(possibleSprites); });
  r.readonly("possibleFoulSprites", [this] { return eng::Json(possibleFoulSprites); });
  r.readonly("possibleKillerSprites", [this] { return eng::Json(possibleKillerSprites); });
  r.readonly("canSpawn", [] { return eng::Json(true); });  // kept for inspect: every pass may spawn

  // With no argument a coloured ball is made. std::stoi throws on text that is not a number.
  r.op("createFBObject", [this](const eng::Args& a) { createFBObject(a.empty() ? C::COLOR : std::stoi(a[0])); });
  r.op("updateColorBallFeatures", [this](const eng::Args& a) {
    // Fewer than three arguments do nothing. The order is size, colour, speed, as in the method.
    if (a.size() >= 3) updateColorBallFeatures(std::stoi(a[0]), std::stoi(a[1]), std::stoi(a[2]));
  });
  r.op0("createColoredBall", this, &FallingBallSpawner::createColoredBall);
  r.op0("createColoredBallMedium", this, &FallingBallSpawner::createColoredBallMedium);
  r.op0("createColoredBallFast", [this] { createColoredBallFast(); });
  r.op0("createGreyBallFast", [this] { createGreyBallFast(); });
  r.op0("createColoredBallVFastVLarge", [this] { createColoredBallVFastVLarge(); });
  r.op0("createColoredBallVVFastVLarge", [this] { createColoredBallVVFastVLarge(); });
  r.op0("createGreyBallVFastVLarge", [this] { createGreyBallVFastVLarge(); });
  r.op0("createGreyBallVVFastVLarge", [this] { createGreyBallVVFastVLarge(); });
  r.op0("pause", [this] { pause(); });
  r.op0("unpause", [this] { unpause(); });
  r.op0("setTutorialDone", this, &FallingBallSpawner::setTutorialDone);

  r.op0("createRainbowSlow", this, &FallingBallSpawner::createRainbowSlow);
  r.op0("rainbowTutorial", this, &FallingBallSpawner::rainbowTutorial);
  r.op0("disableRainbowTutorialPanel", this, &FallingBallSpawner::disableRainbowTutorialPanel);
  r.op0("createRainbowFast", [this] { createRainbowFast(); });
  r.op0("createKillerSlow", this, &FallingBallSpawner::createKillerSlow);
  r.op0("killerTutorial", this, &FallingBallSpawner::killerTutorial);
  r.op0("disableKillerTutorialPanel", this, &FallingBallSpawner::disableKillerTutorialPanel);
  r.op0("createKillerFast", [this] { createKillerFast(); });
  r.op0("jellyTutorial", this, &FallingBallSpawner::jellyTutorial);
  r.op0("createJellySlow", this, &FallingBallSpawner::createJellySlow);
  r.op0("disableJellyTutorialPanel", this, &FallingBallSpawner::disableJellyTutorialPanel);
  r.op0("jellyActivate", [this] { jellyActivate(); });
  r.op0("jellyDeactivate", this, &FallingBallSpawner::jellyDeactivate);
  r.op0("jellyDeactivateNoEffect", [this] { jellyDeactivateNoEffect(); });
  // Both go through startJellyFade, so a fade asked for by name also replaces the running one and
  // is refused at game over.
  r.op0("FadeInJelly", [this] { startJellyFade(&FallingBallSpawner::FadeInJelly); });
  r.op0("FadeOutJelly", [this] { startJellyFade(&FallingBallSpawner::FadeOutJelly); });

  r.op0("createWave", [this] { createWave(); });
  r.op0("disableWave", this, &FallingBallSpawner::disableWave);
  r.op0("createSwitchColor", [this] { createSwitchColor(); });
  r.op0("incrSwitch", [this] { startRoutine(incrSwitch()); });
  r.op0("switchMainBallColor", [this] { switchMainBallColor(); });

  r.op0("createTutorialBall", this, &FallingBallSpawner::createTutorialBall);
  r.op0("createTutorialBallRotten", this, &FallingBallSpawner::createTutorialBallRotten);
  r.op0("createTutorialBallTogether", this, &FallingBallSpawner::createTutorialBallTogether);
}

}  // namespace game
