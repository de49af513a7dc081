#pragma once
// Routes the primary pointer to the UI controls: hover (enter/exit) and clicks.
// Runs after the behaviours' updates and uses no time at all, so menus work while the game is
// frozen (game speed 0). Needs no window: the headless runner feeds Input and gets the same clicks.
//
// The pointer hits the topmost picture under it (draw order: later drawn is on top) whose Image is a
// raycast target, or a picture-less control's rectangle; the control is the first Selectable on that
// object or its ancestors. A hit on a picture with no control above it blocks what lies beneath.
// Parts under a CanvasGroup with alpha 0 are not hit; controls under a non-interactable group, or
// not interactable themselves, take neither hover nor clicks.
// A click is a press and a release over the same control. Nothing is hovered before the pointer has
// first moved or pressed (a headless run, or a touch screen, has no pointer resting anywhere).
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace eng {

class Selectable;

class UISystem : public System {
 public:
  void afterUpdate(float dt, float unscaledDt) override;
  void sceneUnloaded() override;

  // The control that takes a pointer at this reference-screen position (pixels, origin bottom
  // left), or null.
  Selectable* controlAt(Vec2 referencePixel);
  Selectable* hovered() const;
  Selectable* pressed() const;

 private:
  Ref<Selectable> hovered_;
  Ref<Selectable> pressed_;
  bool pointerSeen_ = false;
  Vec2 last_{kReferenceWidth / 2, kReferenceHeight / 2};  // where Input starts
};

}  // namespace eng
