#pragma once
// A text label drawn centred in its object's layout rectangle. The rendered texture is cached by the
// renderer and rebuilt only when the text, size, colour or style changes.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/RenderNote.h"
#include "engine/core/WatchedString.h"

namespace eng {

enum class TextAlign { Center, Left, Right };

class Text : public Component {
 public:
  const char* typeName() const override { return "Text"; }
  WatchedString text;
  float fontSize = 14;  // canvas units
  Color color{1, 1, 1, 1};
  bool bold = true;
  // Outline width in canvas units (0: none), drawn in outlineColor behind the glyphs.
  float outline = 0;
  Color outlineColor{0, 0, 0, 0.85f};
  TextAlign align = TextAlign::Center;
  // The glyphs are never drawn smaller than this share of the screen's height (0: no floor): a
  // label the layout makes smaller is drawn at that height, centred where it was, on a badge in
  // outlineColor that grows with it. The layout (rectangle, font size, scale) is left as it is.
  float minHeightShare = 0;
  int layer = 0;
  mutable RenderNote renderNote;  // the renderer's (see RenderNote.h)
  void reflect(Reflector& r) override {
    r.field("text", text.edit());
    r.field("fontSize", fontSize);
    r.field("color", color);
  }
};

}  // namespace eng
