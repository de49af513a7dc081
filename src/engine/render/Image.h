#pragma once
// A picture drawn in its object's layout rectangle (or a 100 x 100 square without one), tinted.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/RenderNote.h"
#include "engine/core/WatchedString.h"

namespace eng {

class Image : public Component {
 public:
  const char* typeName() const override { return "Image"; }
  WatchedString sprite;  // picture name: a file under assets/images without ".svg" ("ball_color_0")
  Color color{1, 1, 1, 1};
  // Radial fill (the continue ring): the share of the circle drawn, clockwise from the top.
  bool radialFill = false;
  float fillAmount = 1.0f;
  // Pointer hits on this picture reach controls on the same object.
  bool raycastTarget = true;
  // Draw order among siblings is tree order; a higher layer draws over lower ones anywhere.
  int layer = 0;
  mutable RenderNote renderNote;  // the renderer's (see RenderNote.h)
  void reflect(Reflector& r) override {
    r.field("sprite", sprite.edit());
    r.field("color", color);
    r.field("fillAmount", fillAmount);
  }
};

}  // namespace eng
