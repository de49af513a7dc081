/*
 * Flattens the object tree into one list of drawable parts, back to front. walk() appends an
 * object's own items and then its children's, and collect() runs it over both roots before sorting
 * by layer. The sort has to be stable, since tree order decides between items of equal layer.
 */
#include "engine/DrawList.h"

#include <algorithm>

#include "engine/Controls.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/ParticleSystem.h"
#include "engine/Text.h"

namespace eng {

namespace {

void walk(Object* o, bool withControls, std::vector<DrawItem>& out) {
  if (!o->activeSelf() || o->isDestroyed()) return;
  // Children are walked last, so from this index on the list holds just this object's items while
  // the particle layers are corrected: an image on layer 3 pulls them from 0 to 3.
  const size_t first = out.size();
  bool hasImage = false;
  Selectable* control = nullptr;
  int imageLayer = 0;
  for (auto& up : o->components()) {
    Component* c = up.get();
    if (!c->enabled()) continue;
    if (auto* img = dynamic_cast<Image*>(c)) {
      if (!hasImage) imageLayer = img->layer;
      hasImage = true;
      out.push_back({DrawItem::Kind::Image, c, o, img->layer});
    } else if (auto* t = dynamic_cast<Text*>(c)) {
      out.push_back({DrawItem::Kind::Text, c, o, t->layer});
    } else if (auto* ps = dynamic_cast<ParticleSystem*>(c)) {
      // Without a layer of their own, particles go with their object's picture, if any.
      out.push_back({DrawItem::Kind::Particles, c, o, ps->hasOwnLayer ? ps->layer : 0});
    } else if (auto* s = dynamic_cast<Selectable*>(c); s && !control) {
      control = s;
    }
  }
  if (hasImage)
    for (size_t i = first; i < out.size(); ++i)
      if (out[i].kind == DrawItem::Kind::Particles && !static_cast<ParticleSystem*>(out[i].component)->hasOwnLayer)
        out[i].layer = imageLayer;
  if (withControls && control && !hasImage && o->hasRect) out.push_back({DrawItem::Kind::Control, control, o, 0});
  for (size_t i = 0; i < o->childCount(); ++i) walk(o->child(i), withControls, out);
}

}  // namespace

std::vector<DrawItem> DrawList::collect(Engine& engine, bool withControls) {
  std::vector<DrawItem> out;
  for (Object* root : {engine.persistentRoot(), engine.sceneRoot()}) {
    if (!root) continue;
    for (size_t i = 0; i < root->childCount(); ++i) walk(root->child(i), withControls, out);
  }
  std::stable_sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) { return a.layer < b.layer; });
  return out;
}

RectSize DrawList::drawSize(const Object& o) {
  // Stretching follows the chain upwards: a factor of 0.5 under a 400 x 200 parent gives 200 x
  // 100, whatever the object's own rectangle says.
  if (o.stretchWithParent > 0 && o.parent()) {
    RectSize p = drawSize(*o.parent());
    return {p.w * o.stretchWithParent, p.h * o.stretchWithParent};
  }
  return o.hasRect ? o.rect : RectSize{100, 100};
}

}  // namespace eng
