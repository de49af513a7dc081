#pragma once
// Opacity of a whole panel: multiplies the alpha of everything drawn under its object.
#include "engine/core/Component.h"

namespace eng {

class CanvasGroup : public Component {
 public:
  const char* typeName() const override { return "CanvasGroup"; }
  float alpha = 1.0f;
  // Controls under a group with interactable false take no clicks.
  bool interactable = true;
  void reflect(Reflector& r) override { r.field("alpha", alpha); }
};

// The product of every CanvasGroup alpha on the object and its ancestors.
float effectiveAlpha(const Object& o);

}  // namespace eng
