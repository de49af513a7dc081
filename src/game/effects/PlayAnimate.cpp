#include "game/effects/PlayAnimate.h"

#include <memory>
#include <optional>

#include "engine/core/Object.h"
#include "engine/time/Tween.h"
#include "game/screens/Preferences.h"

namespace game {

void PlayAnimate::start() {
  eng::Ref<PlayAnimate> self = refAs<PlayAnimate>();
  eng::TweenParams beat;
  beat.time = kBeat;
  beat.delay = 0;
  beat.ease = eng::Ease::Linear;
  beat.loop = eng::LoopType::Loop;
  beat.onComplete = [self] {
    if (PlayAnimate* p = self.get()) p->anim();
  };
  eng::Tween::rotateBy(&obj(), {0, 0, 0}, beat);
}

namespace {

// Moves only the x scale to `to`, from the x the object has when the move begins (after the
// delay). A value tween, not a scale tween: a scale tween would stop a hover's tween on the same
// button and write back a y read before it, so the pulse would freeze or undo the hover's height.
void widthTo(eng::Object* o, float to, float delay) {
  eng::Ref<eng::Object> target = o->ref();
  auto from = std::make_shared<std::optional<float>>();
  eng::TweenParams p;
  p.time = PlayAnimate::kHalfPulse;
  p.delay = delay;
  p.ease = eng::Ease::Linear;
  eng::Tween::valueTo(
      o, 0, 1,
      [target, from, to](float k) {
        eng::Object* obj = target.get();
        if (!obj) return;
        if (!*from) *from = obj->localScale.x;
        obj->localScale.x = **from + (to - **from) * k;
      },
      p);
}

}  // namespace

void PlayAnimate::anim() {
  if (Preferences::get().reduceMotion) return;  // no pulsing with reduced motion
  // The way back is queued now and begins as the widening ends.
  widthTo(&obj(), kWide, 0);
  widthTo(&obj(), 1.0f, kHalfPulse);
}

void PlayAnimate::reflect(eng::Reflector& r) { r.op0("anim", [this] { anim(); }); }

}  // namespace game
