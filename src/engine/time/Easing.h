#pragma once
// Named easing curves for tweens: progress t in [0, 1] -> eased progress. Every curve starts at
// exactly 0 and ends at exactly 1; back and elastic curves leave [0, 1] in between (overshoot).
#include <string>

namespace eng {

enum class Ease {
  Linear,
  EaseOutExpo,
  EaseInOutElastic,
  EaseInExpo,
  EaseInOutExpo,
  EaseOutQuad,
  EaseInOutSine,
  EaseOutBack,
  EaseOutElastic,
  EaseInQuad,
  EaseInOutQuad,
  EaseInCubic,
  EaseOutCubic,
  EaseInOutCubic,
  EaseInSine,
  EaseOutSine,
  EaseInBack,
  EaseInOutBack,
  EaseInElastic,
  EaseInBounce,
  EaseOutBounce,
  EaseInOutBounce,
};

// The lower-camel name used in scene data: "linear", "easeOutExpo", "easeInOutElastic", ...
const char* toString(Ease e);
// Names match without regard to case. An unknown name logs a Warning and gives the fallback.
Ease easeFromName(const std::string& name, Ease fallback = Ease::EaseOutExpo);
// t is clamped to [0, 1]; evaluate(e, 0) == 0 and evaluate(e, 1) == 1 exactly.
float evaluate(Ease e, float t);

}  // namespace eng
