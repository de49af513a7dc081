/*
 * Flattens the object trees into items sorted for drawing, and finds the item under a point
 * without building that list. Both jobs go down from the persistent root and then the scene root,
 * handing each parent's placement and alpha to its children. The two walks must keep the same
 * rules for skipping objects and choosing controls, or the picture on top and the one taking the
 * pointer would differ. Items hold plain pointers to objects and components, so they must not be
 * used after those are gone.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Text.h"

namespace eng {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// An object's world placement, written exactly as Object::worldPosition, worldRotationZ and
// worldScale compute it (same operations in the same order, so the same floats).
struct Placement {
  Vec3 position;
  float rotation = 0;  // degrees
  Vec2 scale{1, 1};
  float alpha = 1;
  float cosR = 1, sinR = 0;  // of rotation, for the children
};

// Leaves alpha, cosine and sine at their defaults for topPlacement to fill in. Adding 0 turns a
// rotation of -0 into +0.
Placement rootPlacement(const Object& root) {
  Placement p;
  p.position = root.localPosition;
  p.rotation = root.localEuler.z + 0;
  p.scale = {root.localScale.x, root.localScale.y};
  return p;
}

// The local offset is scaled, then rotated, then added to the parent's position; z is only added.
// With a parent at (10, 0), scale 2 and rotation 90, a child at (3, 0) lands at (10, 6). The
// caller must still set alpha, and the cosine and sine before placing any children.
Placement childPlacement(const Placement& parent, const Object& o) {
  Placement p;
  const float lx = o.localPosition.x * parent.scale.x, ly = o.localPosition.y * parent.scale.y;
  const float c = parent.cosR, s = parent.sinR;
  p.position = {parent.position.x + c * lx - s * ly, parent.position.y + s * lx + c * ly,
                parent.position.z + o.localPosition.z};
  p.rotation = o.localEuler.z + parent.rotation;
  p.scale = {o.localScale.x * parent.scale.x, o.localScale.y * parent.scale.y};
  return p;
}

// effectiveAlpha's factor for one object: its first canvas group, enabled or not.
float groupAlpha(const Object& o) {
  for (auto& c : o.components())
    if (c->kinds() & kind::kCanvasGroup) return static_cast<const CanvasGroup*>(c.get())->alpha;
  return 1;
}

// An inactive or destroyed object ends the walk for its whole subtree. Its items are appended
// before those of its children, which gives the tree order.
void walk(Object* o, const Placement& parent, bool withControls, std::vector<DrawItem>& out) {
  if (!o->activeSelf() || o->isDestroyed()) return;
  Placement here = childPlacement(parent, *o);
  here.alpha = parent.alpha * groupAlpha(*o);
  // Marks where this object's own items begin, so the layer correction below leaves earlier
  // objects alone.
  const size_t first = out.size();
  bool hasImage = false;
  Component* control = nullptr;
  int imageLayer = 0;
  auto add = [&](DrawItem::Kind k, Component* c, int layer) {
    DrawItem item;
    item.kind = k;
    item.component = c;
    item.object = o;
    item.layer = layer;
    item.worldPosition = here.position;
    item.worldRotationZ = here.rotation;
    item.worldScale = here.scale;
    item.alpha = here.alpha;
    item.treeOrder = static_cast<uint32_t>(out.size());
    out.push_back(item);
  };
  for (auto& up : o->components()) {
    Component* c = up.get();
    if (!c->enabled()) continue;
    const uint32_t k = c->kinds();
    if (k & kind::kImage) {
      auto* img = static_cast<Image*>(c);
      if (!hasImage) imageLayer = img->layer;
      hasImage = true;
      add(DrawItem::Kind::Image, c, img->layer);
    } else if (k & kind::kText) {
      add(DrawItem::Kind::Text, c, static_cast<Text*>(c)->layer);
    } else if (k & kind::kParticles) {
      // The 0 is provisional: an image may come later in the component list, so the layer is
      // corrected after the loop.
      auto* ps = static_cast<ParticleSystem*>(c);
      // Without a layer of their own, particles go with their object's picture, if any.
      add(DrawItem::Kind::Particles, c, ps->hasOwnLayer ? ps->layer : 0);
    } else if ((k & kind::kSelectable) && !control) {
      control = c;
    }
  }
  // Particles listed before an image on layer 5 move to 5 as well. With several enabled images,
  // the first one's layer counts.
  if (hasImage)
    for (size_t i = first; i < out.size(); ++i)
      if (out[i].kind == DrawItem::Kind::Particles && !static_cast<ParticleSystem*>(out[i].component)->hasOwnLayer)
        out[i].layer = imageLayer;
  // Decided only after the loop, since an image listed after the control still rules the control
  // item out.
  if (withControls && control && !hasImage && o->hasRect) add(DrawItem::Kind::Control, control, 0);
  const size_t n = o->childCount();
  if (n == 0) return;
  const float rad = here.rotation * kDegToRad;
  // As Object::worldPosition: cos 0 is 1 and sin(+-0) is +-0 exactly.
  here.cosR = rad == 0 ? 1.0f : std::cos(rad);
  // Using rad itself keeps the sign of a zero, as the sine would.
  here.sinR = rad == 0 ? rad : std::sin(rad);
  for (size_t i = 0; i < n; ++i) walk(o->child(i), here, withControls, out);
}

// The hit test's walk: the same tree, placements and candidates as walk() with controls, keeping
// only the best candidate so far. Later in tree order wins a tie of layers, as in the stable sort.
struct Hit {
  Vec2 world;
  bool found = false;
  DrawItem best;
};

// Must mirror walk() in what it prunes and how it picks a control. A change to one needs the same
// change in the other.
void hitWalk(Object* o, const Placement& parent, Hit& hit) {
  if (!o->activeSelf() || o->isDestroyed()) return;
  Placement here = childPlacement(parent, *o);
  here.alpha = parent.alpha * groupAlpha(*o);
  bool hasImage = false;
  Component* control = nullptr;
  auto consider = [&](Component* c, int layer) {
    // Only a strictly lower layer is dropped early; an equal one goes on and may replace the best,
    // because it comes later in tree order.
    if (hit.found && layer < hit.best.layer) return;
    DrawItem item;
    item.kind = (c->kinds() & kind::kImage) ? DrawItem::Kind::Image : DrawItem::Kind::Control;
    item.component = c;
    item.object = o;
    item.layer = layer;
    item.worldPosition = here.position;
    item.worldRotationZ = here.rotation;
    item.worldScale = here.scale;
    item.alpha = here.alpha;
    // Tested before the best is overwritten, so a transparent or missed item cannot displace a
    // valid hit beneath it.
    if (item.alpha <= 0 || !DrawList::contains(item, hit.world)) return;
    hit.best = item;
    hit.found = true;
  };
  for (auto& up : o->components()) {
    Component* c = up.get();
    if (!c->enabled()) continue;
    const uint32_t k = c->kinds();
    if (k & kind::kImage) {
      // Set even when the image is no raycast target: such a picture still keeps the object's
      // control from being considered by its rectangle.
      hasImage = true;
      auto* img = static_cast<Image*>(c);
      if (img->raycastTarget) consider(c, img->layer);
    } else if ((k & (kind::kText | kind::kParticles)) == 0 && (k & kind::kSelectable) && !control) {
      control = c;
    }
  }
  if (control && !hasImage && o->hasRect) consider(control, 0);
  const size_t n = o->childCount();
  if (n == 0) return;
  const float rad = here.rotation * kDegToRad;
  here.cosR = rad == 0 ? 1.0f : std::cos(rad);
  here.sinR = rad == 0 ? rad : std::sin(rad);
  for (size_t i = 0; i < n; ++i) hitWalk(o->child(i), here, hit);
}

// The root's alpha and rotation reach its descendants through this, while the callers walk only
// its children, so components on the root itself yield no items.
Placement topPlacement(const Object& root) {
  Placement top = rootPlacement(root);
  top.alpha = groupAlpha(root);
  const float rad = top.rotation * kDegToRad;
  top.cosR = rad == 0 ? 1.0f : std::cos(rad);
  top.sinR = rad == 0 ? rad : std::sin(rad);
  return top;
}

}  // namespace

// Turns the offset from the item's centre back by its rotation and compares it with the half
// sizes, edges included. For half sizes of 100 x 50 rotated by 90 degrees, an offset of (0, 80)
// becomes (80, 0) and is inside. The absolute values keep mirrored items, with a negative scale,
// hittable.
bool DrawList::contains(const DrawItem& it, Vec2 world) {
  RectSize size = drawSize(*it.object);
  Vec2 sc = it.worldScale;
  float hw = std::fabs(size.w / kCanvasUnitsPerWorldUnit * sc.x) / 2;
  float hh = std::fabs(size.h / kCanvasUnitsPerWorldUnit * sc.y) / 2;
  Vec3 c = it.worldPosition;
  float dx = world.x - c.x, dy = world.y - c.y;
  float a = -it.worldRotationZ * kDegToRad;
  float lx = std::cos(a) * dx - std::sin(a) * dy;
  float ly = std::sin(a) * dx + std::cos(a) * dy;
  return std::fabs(lx) <= hw && std::fabs(ly) <= hh;
}

// One Hit serves both roots, so on equal layers the scene wins over the persistent tree. Without a
// hit, out is left unchanged.
bool DrawList::topmostAt(Engine& engine, Vec2 world, DrawItem& out) {
  Hit hit;
  hit.world = world;
  for (Object* root : {engine.persistentRoot(), engine.sceneRoot()}) {
    if (!root) continue;
    const Placement top = topPlacement(*root);
    for (size_t i = 0; i < root->childCount(); ++i) hitWalk(root->child(i), top, hit);
  }
  if (hit.found) out = hit.best;
  return hit.found;
}

void DrawList::collect(Engine& engine, bool withControls, std::vector<DrawItem>& out) {
  // Must come before the walk, which takes each item's tree order from the list's current length.
  out.clear();
  for (Object* root : {engine.persistentRoot(), engine.sceneRoot()}) {
    if (!root) continue;
    const Placement top = topPlacement(*root);
    for (size_t i = 0; i < root->childCount(); ++i) walk(root->child(i), top, withControls, out);
  }
  // Stable by layer: tree order breaks ties. Most frames come out of the walk already in order.
  auto byLayer = [](const DrawItem& a, const DrawItem& b) { return a.layer < b.layer || (a.layer == b.layer && a.treeOrder < b.treeOrder); };
  // No two items share a tree order, so the plain sort gives the same result as a stable one.
  if (!std::is_sorted(out.begin(), out.end(), byLayer)) std::sort(out.begin(), out.end(), byLayer);
}

std::vector<DrawItem> DrawList::collect(Engine& engine, bool withControls) {
  std::vector<DrawItem> out;
  collect(engine, withControls, out);
  return out;
}

RectSize DrawList::drawSize(const Object& o) {
  if (o.stretchWithParent > 0 && o.parent()) {
    RectSize p = drawSize(*o.parent());
    return {p.w * o.stretchWithParent, p.h * o.stretchWithParent};
  }
  return o.hasRect ? o.rect : RectSize{100, 100};
}

}  // namespace eng
