#include "game/effects/PlayAnimate.h"

#include "engine/Object.h"
#include "engine/Tween.h"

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

void PlayAnimate::anim() {
  eng::Object* o = &obj();
  // scaleTo moves x and y together: y is held where it is, so only x changes.
  const float y = o->localScale.y;
  eng::TweenParams widen;
  widen.time = kHalfPulse;
  widen.ease = eng::Ease::Linear;
  eng::Tween::scaleTo(o, {kWide, y}, widen);
  // Queued now, it starts after the widening has ended; a scale tween that begins stops any other
  // running on the object, so the two never fight.
  eng::TweenParams back = widen;
  back.delay = kHalfPulse;
  eng::Tween::scaleTo(o, {1.0f, y}, back);
}

void PlayAnimate::reflect(eng::Reflector& r) { r.op0("anim", [this] { anim(); }); }

}  // namespace game
