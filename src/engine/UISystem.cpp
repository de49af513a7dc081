/*
 * Turns the pointer's position and button into hover, exit, enter and click events on controls.
 * Each frame afterUpdate() asks controlAt() what lies under the pointer and compares it with the
 * remembered hovered_ and pressed_. controlAt() walks the draw list backwards, so what is drawn
 * last, on top, is met first.
 */
#include "engine/UISystem.h"

#include <cmath>

#include "engine/CanvasGroup.h"
#include "engine/Controls.h"
#include "engine/DrawList.h"
#include "engine/Image.h"
#include "engine/Input.h"

namespace eng {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// The pointer inside the object's rectangle as drawn: world size, rotation and scale included.
bool contains(const Object& o, Vec2 world) {
  RectSize size = DrawList::drawSize(o);
  Vec2 sc = o.worldScale();
  // A mirrored object has a negative scale; fabs keeps its half extents positive.
  float hw = std::fabs(size.w / kCanvasUnitsPerWorldUnit * sc.x) / 2;
  float hh = std::fabs(size.h / kCanvasUnitsPerWorldUnit * sc.y) / 2;
  Vec3 c = o.worldPosition();
  float dx = world.x - c.x, dy = world.y - c.y;
  // Turning the offset back by the object's rotation puts it on the object's own axes. With half
  // extents 2 by 1 and a 90 degree turn, offset (0, 1.5) becomes (1.5, 0), which is inside.
  float a = -o.worldRotationZ() * kDegToRad;
  float lx = std::cos(a) * dx - std::sin(a) * dy;
  float ly = std::sin(a) * dx + std::cos(a) * dy;
  return std::fabs(lx) <= hw && std::fabs(ly) <= hh;
}

bool groupsInteractable(const Object& o) {
  for (const Object* p = &o; p; p = p->parent())
    for (auto& c : p->components())
      if (auto* g = dynamic_cast<CanvasGroup*>(c.get()); g && g->enabled() && !g->interactable) return false;
  return true;
}

// The nearest enabled control at or above the object wins, so a picture inside a button acts for
// the button.
Selectable* controlOf(Object* o) {
  for (Object* p = o; p; p = p->parent())
    for (auto& c : p->components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->enabled()) return s;
  return nullptr;
}

}  // namespace

Selectable* UISystem::controlAt(Vec2 referencePixel) {
  Engine* e = Engine::current();
  if (!e) return nullptr;
  Vec3 w = Camera::main().screenToWorld({referencePixel.x, referencePixel.y, 0});
  auto items = DrawList::collect(*e, /*withControls=*/true);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->kind == DrawItem::Kind::Image) {
      if (!static_cast<Image*>(it->component)->raycastTarget) continue;
    } else if (it->kind != DrawItem::Kind::Control) {
      continue;
    }
    Object& o = *it->object;
    if (!o.activeInHierarchy() || effectiveAlpha(o) <= 0 || !contains(o, w.xy())) continue;
    Selectable* s = controlOf(&o);
    // The topmost hit decides: a picture without a control, or a control that cannot be used,
    // blocks what lies beneath it.
    if (!s || !s->interactable || !s->isActiveAndEnabled() || !groupsInteractable(*s->object())) return nullptr;
    return s;
  }
  return nullptr;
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
      // Cleared before the callbacks run, so hovered() no longer reports the old control to them.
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

  // Handled before the release, so a press and release within one frame still click.
  if (in.pointerPressed()) pressed_ = target ? target->refAs<Selectable>() : Ref<Selectable>{};
  if (in.pointerReleased()) {
    Selectable* p = pressed_.get();
    pressed_ = {};
    // Only the control that was pressed can be clicked, and only if the pointer is over it at
    // release; sliding off and back in between does not matter.
    if (p && p == target && p->isActiveAndEnabled()) p->click();
  }
}

void UISystem::sceneUnloaded() {
  hovered_ = {};
  pressed_ = {};
}

}  // namespace eng
