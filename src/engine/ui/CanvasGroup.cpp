#include "engine/CanvasGroup.h"

#include "engine/Object.h"

namespace eng {

float effectiveAlpha(const Object& o) {
  float a = 1;
  for (const Object* p = &o; p; p = p->parent())
    if (auto* g = p->getComponent<CanvasGroup>()) a *= g->alpha;
  return a;
}

}  // namespace eng
