/*
 * Multiplies the group alphas from an object up through its parents, starting at 1.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/Object.h"

namespace eng {

float effectiveAlpha(const Object& o) {
  float a = 1;
  for (const Object* p = &o; p; p = p->parent())
    if (auto* g = p->getComponent<CanvasGroup>()) a *= g->alpha;
  return a;
}

}  // namespace eng
