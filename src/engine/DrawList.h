#pragma once
// The order in which the scene is drawn, shared by the renderer and the UI system's hit testing so
// that what looks on top is what takes the pointer.
// Tree order (depth first, parents before children) over the persistent root and then the current
// scene; then a stable sort by ascending layer. Hidden, destroyed or disabled parts are left out.
#include <vector>

#include "engine/Math.h"

namespace eng {

class Engine;
class Object;
class Component;

struct DrawItem {
  enum class Kind { Image, Text, Particles, Control };  // Control: a Selectable drawing nothing itself
  Kind kind;
  Component* component;
  Object* object;
  int layer;
};

class DrawList {
 public:
  // withControls adds a Control item for each enabled Selectable on an object that has a layout
  // rectangle but no enabled Image, so picture-less controls can still be hit.
  static std::vector<DrawItem> collect(Engine& engine, bool withControls = false);
  // The size, in canvas units, an object is drawn and hit at: its rectangle, or 100 x 100.
  static RectSize drawSize(const Object& o);
};

}  // namespace eng
