#pragma once
// The device's safe area: the part of the screen free of notches and rounded corners. On this desktop
// build the safe area is the whole window, so nothing is inset and safeAreaApplied() is false.
namespace eng {

class SafeArea {
 public:
  static SafeArea& global();

  // True when the safe area ends below the top edge of the screen (a top inset above 0 px).
  bool safeAreaApplied() const { return topInsetPx_ > 0.0f; }
  // Screen pixels cut from the top of the screen; 0 on this platform.
  float topInsetPx() const { return topInsetPx_; }

  // For tests and a future device backend. Negative values count as 0.
  void setInsetsForTesting(float topPx) { topInsetPx_ = topPx > 0.0f ? topPx : 0.0f; }

 private:
  float topInsetPx_ = 0.0f;
};

}  // namespace eng
