/*
 * Sets a vertical velocity once at start and leaves the motion to physics; a later change of
 * scrollSpeed does not reach the body.
 */
#include "game/effects/ScrollerObject.h"

#include "engine/core/Object.h"

namespace game {

void ScrollerObject::start() {
  rb2d = obj().getComponent<eng::Rigidbody2D>();
  if (rb2d) rb2d->velocity = {0, scrollSpeed};
}

void ScrollerObject::reflect(eng::Reflector& r) {
  r.field("scrollSpeed", scrollSpeed);
  r.readonly("rb2d", [this] { return rb2d && rb2d->object() ? eng::Json(rb2d->object()->name()) : eng::Json(); });
}

}  // namespace game
