#pragma once
// The order in which the scene is drawn, shared by the renderer and the UI system's hit testing so
// that what looks on top is what takes the pointer.
// Tree order (depth first, parents before children) over the persistent root and then the current
// scene; then a stable sort by ascending layer. Hidden, destroyed or disabled parts are left out.
//
// The walk also works out each item's world placement and canvas-group alpha on the way down (the
// same arithmetic as Object::worldPosition and effectiveAlpha, once per object instead of once per
// ancestor and question), so neither the renderer nor the hit test climbs the tree per item.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class Engine;
class Object;
class Component;

struct DrawItem {
  enum class Kind { Image, Text, Particles, Control };  // Control: a Selectable drawing nothing itself
  Kind kind = Kind::Image;
  Component* component = nullptr;
  Object* object = nullptr;
  int layer = 0;
  // The object's world placement as of the walk (Object::worldPosition, worldRotationZ in
  // degrees, worldScale) and the product of the canvas-group alphas on it and its ancestors.
  Vec3 worldPosition;
  float worldRotationZ = 0;
  Vec2 worldScale{1, 1};
  float alpha = 1;
  uint32_t treeOrder = 0;  // position in tree order (the tie-break of the sort by layer)
};

class DrawList {
 public:
  // withControls adds a Control item for each enabled Selectable on an object that has a layout
  // rectangle but no enabled Image, so picture-less controls can still be hit.
  static std::vector<DrawItem> collect(Engine& engine, bool withControls = false);
  // The same into a buffer the caller keeps: no allocation once it has room.
  static void collect(Engine& engine, bool withControls, std::vector<DrawItem>& out);
  // The size, in canvas units, an object is drawn and hit at: its rectangle, or 100 x 100.
  static RectSize drawSize(const Object& o);
  // The item's rectangle as drawn (world size, rotation and scale) holds the world point.
  static bool contains(const DrawItem& item, Vec2 world);
  // The topmost item that takes the pointer at a world point, as the collected list (withControls)
  // walked from its end would find it: a picture whose Image is a raycast target, or a picture-less
  // control, that contains the point and is not under a canvas group of alpha 0. Found in one walk
  // of the tree, without the list. False when there is none.
  static bool topmostAt(Engine& engine, Vec2 world, DrawItem& out);
};

}  // namespace eng
