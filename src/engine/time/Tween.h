#pragma once
// Value tweens on scene objects: scale-to, scale-from, shake-position, rotate-by and value-to, with
// named easings, loop types, a delay and an option to ignore the game speed. Run by the tween module
// after routines each frame. A tween lapses when its object is destroyed; it keeps running while the
// object is hidden (a hidden object simply is not drawn).
#include <functional>
#include <string>

#include "engine/time/Easing.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace eng {

class Object;

enum class LoopType { None, Loop, PingPong };

struct TweenParams {
  float time = 1.0f;  // seconds per run
  float delay = 0.0f;
  Ease ease = Ease::EaseOutExpo;  // the package's default easing
  LoopType loop = LoopType::None;
  bool ignoreTimeScale = false;
  std::function<void()> onComplete;  // at the end of every loop for looping tweens
};

using TweenId = long;

class Tween {
 public:
  // Scale x and y to (x, y); z unchanged.
  static TweenId scaleTo(Object* o, Vec2 target, TweenParams p);
  // Sets the scale to (x, y) at once, then eases back to the scale the object had.
  static TweenId scaleFrom(Object* o, Vec2 from, TweenParams p);
  // Shakes the local position by up to amount in x and y, returning to the start at the end.
  static TweenId shakePosition(Object* o, Vec2 amount, TweenParams p);
  // Rotates by the given degrees about x, y and z over the time.
  static TweenId rotateBy(Object* o, Vec3 degrees, TweenParams p);
  // Calls onUpdate with a value from `from` to `to`.
  static TweenId valueTo(Object* o, float from, float to, std::function<void(float)> onUpdate, TweenParams p);
  // Stops every tween on the object (without completing it).
  static void stopAll(Object* o);
  static void stop(TweenId id);
  static int countOn(const Object* o);
  static bool isRunning(TweenId id);
};

}  // namespace eng
