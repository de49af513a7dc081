/*
 * Turns the pointer state held by Input into hover and click events on controls. Once per frame it
 * finds the control under the pointer, settles hovered_ with its exit and enter callbacks, and
 * then handles press and release against pressed_, so a click is judged after the hover callbacks
 * have run.
 */
#include "engine/ui/UISystem.h"

#include <cmath>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/render/DrawList.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"

namespace eng {

namespace {

bool groupsInteractable(const Object& o) {
  for (const Object* p = &o; p; p = p->parent())
    for (auto& c : p->components())
      if (c->kinds() & kind::kCanvasGroup)
        if (auto* g = static_cast<const CanvasGroup*>(c.get()); g->enabled() && !g->interactable) return false;
  return true;
}

// A disabled control is passed over in favour of an ancestor, but one that is merely not
// interactable is returned, and controlAt() then yields null instead of trying further up.
Selectable* controlOf(Object* o) {
  for (Object* p = o; p; p = p->parent())
    for (auto& c : p->components())
      if ((c->kinds() & kind::kSelectable) && c->enabled()) return static_cast<Selectable*>(c.get());
  return nullptr;
}

}  // namespace

Selectable* UISystem::controlAt(Vec2 referencePixel) {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  Vec3 w = Camera::main().screenToWorld({referencePixel.x, referencePixel.y, 0});
  DrawItem top;
  if (!DrawList::topmostAt(*e, w.xy(), top)) return nullptr;
  Selectable* s = controlOf(top.object);
  if (!s || !s->interactable || !s->isActiveAndEnabled() || !groupsInteractable(*s->object())) return nullptr;
  return s;
}

Selectable* UISystem::hovered() const { return hovered_.get(); }
Selectable* UISystem::pressed() const { return pressed_.get(); }

void UISystem::afterUpdate(float, float) {
  Input& in = Input::get();
  Vec2 pos = in.pointerPosition();
  if (!pointerSeen_) {
    pointerSeen_ = in.pointerPressed() || in.pointerHeld() || in.pointerReleased() || !(pos == last_);
    last_ = pos;
    if (!pointerSeen_) return;
  }
  Selectable* target = controlAt(pos);

  Selectable* was = hovered_.get();
  if (target != was) {
    // Exit before enter, so a control's grow/shrink pair never overlaps with its neighbour's.
    if (was) {
      was->hovered = false;
      hovered_ = {};
      Selectable::fire(was->onPointerExit);
    }
    // The exit callbacks may have hidden or destroyed the new target: look again.
    target = controlAt(pos);
    if (target) {
      target->hovered = true;
      hovered_ = target->refAs<Selectable>();
      Selectable::fire(target->onPointerEnter);
    }
  }

  // The press is recorded before the release is looked at, so a tap that begins and ends within
  // one frame still clicks.
  if (in.pointerPressed()) pressed_ = target ? target->refAs<Selectable>() : Ref<Selectable>{};
  if (in.pointerReleased()) {
    Selectable* p = pressed_.get();
    // Cleared before click() runs, so its code sees nothing pressed.
    pressed_ = {};
    if (p && p == target && p->isActiveAndEnabled()) p->click();
  }
}

void UISystem::sceneUnloaded() {
  hovered_ = {};
  pressed_ = {};
}

}  // namespace eng
