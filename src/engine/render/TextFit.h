#pragma once
// Shrink to fit: keeps the label on its object on one line inside the object's rectangle by
// lowering the font size from the size the label was built with (never above it, never below
// minFontSize), each frame the text or the rectangle changes. Long names, long numbers and the
// longer languages shrink rather than wrap or spill out of their panel.
//
// Measuring needs no window (headless runs and tests measure the same): widths are SDL_ttf's at one
// reference size, and scale with the font size. Printable ASCII, and the game's own lines beyond it,
// are measured from glyph numbers kept in the data directory or shipped with the build
// (GlyphMetrics.h), so that a headless start loads no SDL_ttf; other text, or a start without
// numbers that fit the font, opens the label's font through SDL_ttf on its own. Without the
// font a width is estimated from the number of characters.
//
// Scene: on an object with an eng::Text and a layout rectangle. Main thread only.
#include <string>

#include "engine/core/Component.h"

namespace eng {

class Text;

class TextFit : public Component {
 public:
  const char* typeName() const override { return "TextFit"; }
  // Canvas units; the size the label was built with is the ceiling.
  float minFontSize = 12;
  // Share of the rectangle's width the text may take (room for the renderer's rounding).
  float widthShare = 0.96f;
  // Still too wide at minFontSize: the end of the text gives way to "…" (else it would wrap).
  bool ellipsis = true;

  // Fits at once (builders call it after setting a text, so the first frame is right).
  void fit();
  // A new size for the label as built (the ceiling), fitted at once.
  void setFontSize(float size);
  void awake() override;
  void update() override;
  void reflect(Reflector& r) override;

  // Width in canvas units of one line of text at fontSize (canvas units).
  static float measure(const std::string& text, float fontSize, bool bold);
  // The largest size in [minSize, maxSize] at which the line is at most `width` wide.
  static float fitSize(const std::string& text, float maxSize, float width, bool bold, float minSize);
  // Writes what was measured through SDL_ttf since the start to the data directory (GlyphMetrics.h),
  // for the next start to read. Once, at the end of a session: each write is flushed to the disk.
  static void keepMeasurements();
  // The text, or as much of its start as fits in `width` at fontSize followed by "…".
  static std::string cut(const std::string& text, float fontSize, float width, bool bold);

 private:
  Text* label() const;
  float baseSize_ = 0;
  std::string fittedText_;  // what the label showed after the latest fit (the cut text, if cut)
  float fittedWidth_ = -1;
};

}  // namespace eng
