#include "game/effects/ScrollingBackground.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/time/Time.h"
#include "game/core/GameManager.h"
#include "game/screens/Preferences.h"

namespace game {

namespace {

// The rush while a wave runs: eased towards kRushTarget, but no longer raised once past kRushCap.
constexpr float kRushTarget = 30;
constexpr float kRushCap = 25;
constexpr float kCalmSpeed = 1;
constexpr float kEaseRate = 5;       // share of the gap closed per second (times the frame step)
constexpr float kFadeRate = 0.2f;    // blend gained per game second: a fade lasts 5 s
constexpr float kSameColour = 1e-5f;  // distance under which two tints count as equal

bool sameColour(const eng::Color& a, const eng::Color& b) {
  float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da < kSameColour * kSameColour;
}

eng::Json linkName(const eng::Component* c) {
  return c && c->object() ? eng::Json(c->object()->name()) : eng::Json();
}

}  // namespace

double ScrollingBackground::repeat(double x, double length) { return x - std::floor(x / length) * length; }

void ScrollingBackground::start() {
  eng::Vec3 p = obj().worldPosition();
  startPos = {p.x, p.y};
  pColorsLen = static_cast<int>(possibleColors.size());
}

void ScrollingBackground::update() {
  const float dt = eng::Time::delta();
  GameManager* gm = GameManager::Instance();
  // With reduced motion the background keeps its calm pace through a wave: no rush.
  const bool wave = gm && gm->waveEnabled && !Preferences::get().reduceMotion;
  if (wave && scrollSpeed < kRushCap) scrollSpeed = eng::lerpf(scrollSpeed, kRushTarget, dt * kEaseRate);
  if (!wave && scrollSpeed > kCalmSpeed) scrollSpeed = eng::lerpf(scrollSpeed, kCalmSpeed, dt * kEaseRate);

  // Moved on by this frame's distance at this frame's speed. (Worked out from the total game time
  // times the current speed instead, every change of speed would throw the tile back and forth
  // within itself: a flicker at the start and end of each rush.)
  if (scrollOffset > 0) {
    travelled_ = repeat(travelled_ - static_cast<double>(dt) * scrollSpeed, scrollOffset);
    newPos = static_cast<float>(travelled_);
    if (newPos >= scrollOffset) newPos = 0;  // rounded up to the tile length: the same picture
  } else {
    newPos = 0;
  }
  obj().setWorldPosition({startPos.x, startPos.y + newPos, 0});
}

void ScrollingBackground::changeBackgroundColor() {
  if (pColorsLen <= 0) pColorsLen = static_cast<int>(possibleColors.size());  // called before start
  if (pColorsLen <= 0) return;
  next = (colorIndex + 1) % pColorsLen;
  startRoutine(fadeToNext());
  startRoutine(idleWait());
}

eng::Routine ScrollingBackground::fadeToNext() {
  float k = 0;
  eng::Log::info("IN CHANCE BACK COLOR");
  for (;;) {
    const int n = static_cast<int>(possibleColors.size());
    if (!backImage || next < 0 || next >= n || colorIndex < 0 || colorIndex >= n) co_return;
    if (sameColour(backImage->color, possibleColors[static_cast<size_t>(next)])) {
      colorIndex = next;
      co_return;
    }
    k += eng::Time::delta() * kFadeRate;
    // From the current index's colour, whatever the sprites show now.
    const eng::Color c = eng::Color::lerp(possibleColors[static_cast<size_t>(colorIndex)], possibleColors[static_cast<size_t>(next)], k);
    backImage->color = c;
    if (backImage2) backImage2->color = c;
    // Every frame of a fade: the lines are made only for someone reading them.
    if (eng::Log::listened()) {
      eng::Log::info("LERPED COLOR = " + backImage->color.str());
      eng::Log::info("LERPED COLOR 2 = " + (backImage2 ? backImage2->color : c).str());
    }
    co_await eng::NextFrame{};
  }
}

// Started beside every fade; it only waits and changes nothing.
eng::Routine ScrollingBackground::idleWait() { co_await eng::WaitForSeconds(2); }

void ScrollingBackground::reflect(eng::Reflector& r) {
  r.field("scrollSpeed", scrollSpeed);
  r.field("scrollOffset", scrollOffset);
  r.field("startPos", startPos);
  r.field("newPos", newPos);
  r.readonly("possibleColors", [this] {
    eng::Json a = eng::Json::array();
    for (const eng::Color& c : possibleColors) a.push_back(eng::toJson(c));
    return a;
  });
  r.field("colorIndex", colorIndex);
  r.field("next", next);
  r.field("pColorsLen", pColorsLen);
  r.readonly("backImage", [this] { return linkName(backImage); });
  r.readonly("backImage2", [this] { return linkName(backImage2); });
  r.op0("changeBackgroundColor", [this] { changeBackgroundColor(); });
}

}  // namespace game
