#pragma once
// Keeps a wrapped label inside its rectangle: lowers the font size from the size the label was
// built with (never above it, never below minFontSize) until every word fits the width on its own,
// so that a long word shrinks rather than breaks in the middle, and the wrapped lines fit the
// rectangle's height. Refits whenever the text or the rectangle changes (a language switch).
//
// The wrap is worked out as the renderer does it: words kept whole, broken at spaces and at line
// breaks of the text; widths come from eng::TextFit::measure, so headless runs and tests fit alike.
// For one-line labels use eng::TextFit instead.
//
// Scene: on an object with an eng::Text and a layout rectangle. Main thread only.
#include <string>

#include "engine/core/Component.h"

namespace eng {
class Text;
}

namespace game {

class TextBoxFit : public eng::Component {
 public:
  static constexpr const char* kTypeName = "TextBoxFit";
  const char* typeName() const override { return kTypeName; }

  float minFontSize = 16;  // canvas units
  // Share of the rectangle the text may take each way (room for the outline and rounding).
  float widthShare = 0.94f;
  float heightShare = 0.96f;
  // Line height as a share of the font size (the game's font puts lines 1.164 em apart).
  static constexpr float kLineHeight = 1.17f;

  void fit();
  void awake() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

  // Lines the text takes at fontSize when wrapped at `width` (0 for an empty text); a word wider than
  // the width counts as a line of its own.
  static int wrappedLines(const std::string& text, float fontSize, float width, bool bold);
  // The widest word at fontSize.
  static float widestWord(const std::string& text, float fontSize, bool bold);
  // The largest size in [minSize, maxSize], in tenths, at which the text fits width x height.
  static float fitSize(const std::string& text, float maxSize, float width, float height, bool bold, float minSize);

 private:
  eng::Text* label() const;
  float baseSize_ = 0;
  std::string fittedText_;
  float fittedW_ = -1, fittedH_ = -1;
};

}  // namespace game
