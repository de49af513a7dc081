#pragma once
// A one-line text field. A click (or focus()) gives it the keyboard: it captures the keys (see
// Input), takes the typed text at its end, shows a blinking caret there, and lets go on Enter
// (submit), Escape (the text goes back to what it was when the field was focused), a press
// anywhere outside it, hiding, or blur(). Backspace removes the last character, a whole UTF-8
// sequence. Control characters and what `accept` refuses are dropped; maxLength counts characters
// (code points), not bytes.
//
// Drawing: `label` shows the text (with the caret while focused), `placeholder` the hint while the
// field is empty and not focused. Both are ordinary Text components the builder places; the field
// only sets their text and shows or hides them. Caret blink and everything else run in real time,
// so a field works while the game is frozen.
//
// Scene: on an object with a layout rectangle (and usually an Image as its background).
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Controls.h"

namespace eng {

class Text;

class InputField : public Selectable {
 public:
  const char* typeName() const override { return "InputField"; }

  Text* label = nullptr;
  Text* placeholder = nullptr;
  // Characters (code points); 0: no limit.
  int maxLength = 0;
  // Above 0: a long text shrinks the label's font (down to this, canvas units) to stay on one line
  // in the label's rectangle; the caret is counted in, so the size holds still while it blinks.
  float minFontSize = 0;
  // Extra filter on each typed code point (control characters are always refused).
  std::function<bool(char32_t)> accept;
  static constexpr double kBlinkSeconds = 0.5;  // real seconds on, then off

  // Every change by typing or Backspace.
  std::vector<std::function<void(const std::string&)>> onValueChanged;
  // Enter.
  std::vector<std::function<void(const std::string&)>> onSubmit;
  // The field let go of the keyboard other than by Escape (Enter, a press outside, Tab moving the
  // focus away, hiding): the place to commit what was typed.
  std::vector<std::function<void(const std::string&)>> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text (cut to maxLength, control characters dropped) without notifying anybody.
  void setTextWithoutNotify(const std::string& utf8);
  bool focused() const { return focused_; }
  void focus();
  // Lets go of the keyboard; onEndEdit runs.
  void blur();
  // Lets go of the keyboard and puts back the text the field had when it was focused.
  void cancel();
  // Inserts text as if typed (filtered and cut like typing).
  void type(const std::string& utf8);
  void backspace();

  void click() override {
    if (interactable) focus();
  }
  void update() override;
  void onDisable() override;
  void onDestroy() override;
  void reflect(Reflector& r) override;

  // UTF-8 helpers, exposed for the tests and for validation elsewhere.
  static size_t length(const std::string& utf8);
  // Drops control characters and invalid sequences, keeps at most maxChars code points (0: all).
  static std::string clean(const std::string& utf8, size_t maxChars, const std::function<bool(char32_t)>& accept = {});

 private:
  void release(bool commit);
  void refresh();
  bool pointerInside() const;
  std::string text_;
  std::string before_;  // the text when focused, for cancel()
  bool focused_ = false;
  double blinkFrom_ = 0;
  float labelSize_ = 0;    // the label's size as built: the ceiling of the shrinking
  std::string shown_;      // what was last put on the label
  std::string shownText_;  // the text and caret state it was made from
  bool shownCaret_ = false;
};

}  // namespace eng
