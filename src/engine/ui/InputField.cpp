/*
 * Edits one line of UTF-8 text from the frame's input. While focused, update() passes typed text
 * and key presses to the editing methods, which change text_, redraw the label through refresh()
 * and only then tell the listeners. One field at a time has the focus, recorded in g_focused and,
 * in Input, as a capture holder and the text focus; focus() takes all three, and release() or
 * onDestroy() gives them back.
 */
#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/render/DrawList.h"
#include "engine/ui/Input.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "engine/render/TextFit.h"
#include "engine/time/Time.h"

namespace eng {

namespace {

// The one field that has the keyboard; cleared by the field itself when it lets go or goes away.
InputField* g_focused = nullptr;

constexpr const char* kCaret = "|";

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid or overlong sequences give U+FFFD and
// advance by one byte, so a broken byte never swallows the characters after it.
char32_t decode(const std::string& s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // The high bits of the lead byte give the length; 0 marks a byte that cannot start a sequence,
  // such as a lone continuation byte.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Smallest code point for each length, indexed by n. The bytes C0 80 decode to 0 with n = 2,
  // which is below 0x80, so they are refused as overlong.
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n;
  return cp;
}

// Expects a code point that decode() accepted; nothing is checked here. U+00E9 becomes C3 A9: 0xC0
// | 3, then 0x80 | 0x29.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// C0, DEL, C1, and the line and paragraph separators: nothing a one-line name may hold.
bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029; }

void notify(const std::vector<std::function<void(const std::string&)>>& cbs, const std::string& text) {
  // A listener may add or remove listeners while this runs, so the loop goes over a copy.
  auto copy = cbs;
  for (auto& c : copy)
    if (c) c(text);
}

}  // namespace

size_t InputField::length(const std::string& utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) decode(utf8, i);
  return n;
}

std::string InputField::clean(const std::string& utf8, size_t maxChars, const std::function<bool(char32_t)>& accept) {
  std::string out;
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = decode(utf8, i);
    // Skipped characters do not count towards maxChars. A real U+FFFD in the input is dropped as
    // well, since decode() returns the same value for broken bytes.
    if (cp == 0xFFFD || isControl(cp) || (accept && !accept(cp))) continue;
    if (maxChars > 0 && n >= maxChars) break;
    encode(cp, out);
    ++n;
  }
  return out;
}

void InputField::setTextWithoutNotify(const std::string& utf8) {
  text_ = clean(utf8, maxLength > 0 ? static_cast<size_t>(maxLength) : 0, accept);
  refresh();
}

void InputField::focus() {
  if (focused_ || !isActiveAndEnabled()) return;
  // The other field commits its text and runs its onEndEdit before this one takes the keyboard.
  if (g_focused && g_focused != this) g_focused->blur();
  focused_ = true;
  g_focused = this;
  before_ = text_;
  blinkFrom_ = Time::realTime();
  Input::get().capture(this);
  Input::get().setTextFocus(this);
  refresh();
}

void InputField::release(bool commit) {
  if (!focused_) return;
  // Cleared before the listeners run, so a listener that calls blur() again returns at once
  // instead of ending the edit twice.
  focused_ = false;
  if (g_focused == this) g_focused = nullptr;
  Input::get().release(this);
  Input::get().clearTextFocus(this);
  refresh();
  if (commit) notify(onEndEdit, text_);
}

void InputField::blur() { release(true); }

// Restores the text held when the focus came. onEndEdit does not run, and onValueChanged runs only
// if the text really differs.
void InputField::cancel() {
  if (!focused_) return;
  const bool changed = text_ != before_;
  text_ = before_;
  release(false);
  if (changed) notify(onValueChanged, text_);
}

void InputField::type(const std::string& utf8) {
  const size_t have = length(text_);
  // A full field must stop here: the room left would be 0, which clean() takes as no limit. With a
  // maxLength of 10 and 8 characters present, it is passed 2.
  if (maxLength > 0 && have >= static_cast<size_t>(maxLength)) return;
  std::string add = clean(utf8, maxLength > 0 ? static_cast<size_t>(maxLength) - have : 0, accept);
  if (add.empty()) return;
  text_ += add;
  blinkFrom_ = Time::realTime();
  refresh();
  notify(onValueChanged, text_);
}

void InputField::backspace() {
  if (text_.empty()) return;
  // Back over continuation bytes to the lead byte of the last character.
  size_t i = text_.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
  text_.erase(i);
  blinkFrom_ = Time::realTime();
  refresh();
  notify(onValueChanged, text_);
}

bool InputField::pointerInside() const {
  const Object& o = obj();
  RectSize size = DrawList::drawSize(o);
  Vec2 sc = o.worldScale();
  Vec2 p = Input::get().pointerPosition();
  Vec3 w = Camera::main().screenToWorld({p.x, p.y, 0});
  Vec3 c = o.worldPosition();
  // The position is the centre of the rectangle, so each side reaches half the size. The absolute
  // value keeps the test working under a negative scale.
  return std::fabs(w.x - c.x) <= std::fabs(size.w * sc.x) / kCanvasUnitsPerWorldUnit / 2 &&
         std::fabs(w.y - c.y) <= std::fabs(size.h * sc.y) / kCanvasUnitsPerWorldUnit / 2;
}

void InputField::update() {
  if (focused_) {
    Input& in = Input::get();
    if (in.pointerPressed() && !pointerInside()) {
      blur();
      return;
    }
    // Text goes in before the backspaces, and both before Escape and Enter, so a submit includes
    // what was typed this frame.
    if (!in.text().empty()) type(in.text());
    for (int n = in.keyPressesFor(this, Key::Backspace); n > 0; --n) backspace();
    if (in.keyPressedFor(this, Key::Escape)) {
      cancel();
      return;
    }
    if (in.keyPressedFor(this, Key::Enter)) {
      // onSubmit runs while the field still has the focus; onEndEdit follows from blur(), which
      // does nothing if a listener has already ended the edit.
      notify(onSubmit, text_);
      blur();
      return;
    }
  }
  refresh();
}

void InputField::refresh() {
  // The caret shows for the first half of each blink period. Edits restart the period, so it is
  // visible right after a keystroke.
  bool caretOn = focused_ && std::fmod(Time::realTime() - blinkFrom_, 2 * kBlinkSeconds) < kBlinkSeconds;
  // Built only when the text or the caret changed: a field at rest costs nothing per frame.
  if (label && (text_ != shownText_ || caretOn != shownCaret_ || label->text != shown_)) {
    shownText_ = text_;
    shownCaret_ = caretOn;
    std::string shown = text_ + (caretOn ? kCaret : "");
    if (minFontSize > 0 && label->object() && label->object()->hasRect) {
      // The label's first size is remembered as the size to fit from; starting from an already
      // reduced one would lose the original.
      if (labelSize_ <= 0) labelSize_ = label->fontSize;
      const float width = label->object()->rect.w * 0.96f;
      // The caret is measured even while it is hidden, so the font size does not jump as it
      // blinks.
      label->fontSize = TextFit::fitSize(text_ + kCaret, labelSize_, width, label->bold, minFontSize);
      // Still too wide at the smallest size: the end, where the typing happens, stays in view.
      if (TextFit::measure(text_ + kCaret, label->fontSize, label->bold) > width) {
        std::string tail = text_;
        // Drops whole characters from the front until the ellipsis, the rest and the caret fit, or
        // nothing is left.
        while (!tail.empty() && TextFit::measure("\u2026" + tail + kCaret, label->fontSize, label->bold) > width) {
          size_t i = 0;
          decode(tail, i);
          tail.erase(0, i);
        }
        shown = "\u2026" + tail + (caretOn ? kCaret : "");
      }
    }
    label->text = shown;
    shown_ = std::move(shown);
  }
  if (placeholder) {
    bool want = text_.empty() && !focused_;
    if (placeholder->enabled() != want) placeholder->setEnabled(want);
  }
}

// A disabled field must not keep the keyboard; its text is committed as with any blur.
void InputField::onDisable() { blur(); }

void InputField::onDestroy() {
  // Gone without a word: nothing may be called back from a field being freed.
  if (!focused_) return;
  focused_ = false;
  if (g_focused == this) g_focused = nullptr;
  Input::get().release(this);
  Input::get().clearTextFocus(this);
}

void InputField::reflect(Reflector& r) {
  r.readonly("text", [this] { return Json(text_); });
  r.readonly("focused", [this] { return Json(focused_); });
  r.field("maxLength", maxLength);
  r.op0("focus", [this] { focus(); });
  r.op0("blur", [this] { blur(); });
  r.op("type", [this](const Args& a) {
    std::string s;
    // Arguments are joined with single spaces, so "a" and "b" type "a b".
    for (size_t i = 0; i < a.size(); ++i) s += (i ? " " : "") + a[i];
    type(s);
  });
}

}  // namespace eng
