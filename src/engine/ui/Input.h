#pragma once
// The primary pointer (mouse button or first touch), the few keys a desktop game needs, and typed
// text. Positions are pixels of the 1080 x 1920 reference screen, origin bottom left, y up.
//
// Capture: a modal screen over the scene, or a focused text field, holds the keyboard while it is
// up. While anyone holds it, keyPressed() answers false, so the play screen's Escape and P (and
// the letter P typed into a field) never reach the game; the holders read the keys through
// keyPressedFor(), all of them the same keys. The pointer itself is not filtered: the UI system
// still routes it to the controls, and what is on top takes it. Game code that steers by the
// pointer directly, rather than through a control, must leave it alone while captured() is true.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// Enter is Return or the keypad's Enter; BackTab is Tab with Shift held.
enum class Key { Escape, P, F11, Enter, Backspace, Tab, BackTab, Left, Right, Up, Down, Other };

class Input {
 public:
  static Input& get();
  // Frame-edge queries, valid for the whole frame in which the platform reported them.
  bool pointerPressed() const { return pressed_; }
  bool pointerReleased() const { return released_; }
  bool pointerHeld() const { return held_; }
  Vec2 pointerPosition() const { return pos_; }
  // The keys of this frame as the game sees them: none while the keyboard is captured.
  bool keyPressed(Key k) const;
  // The keys of this frame for a holder of the capture (false for anyone else).
  bool keyPressedFor(const void* holder, Key k) const;
  // How many times k was pressed this frame (repeats of a held key count), for a holder.
  int keyPressesFor(const void* holder, Key k) const;
  // Text typed this frame, UTF-8, in typing order (control characters included as the platform
  // sent them: a text field filters what it takes).
  const std::string& text() const { return text_; }

  // --- capture (see above). Holders are compared by address; capturing twice holds once.
  void capture(const void* holder);
  void release(const void* holder);
  bool captured() const { return !holders_.empty(); }
  bool holds(const void* holder) const;

  // The text field that takes typed text, or null. The window keeps the platform's text input (an
  // on-screen keyboard, an input method) on exactly while there is one.
  const void* textFocus() const { return textFocus_; }
  void setTextFocus(const void* field) { textFocus_ = field; }
  // Clears the focus only if `field` has it (a field losing it late must not take it from another).
  void clearTextFocus(const void* field);

  // Fed by the runners before each frame.
  void feedPress(Vec2 p);
  void feedMove(Vec2 p);
  void feedRelease();
  void feedKey(Key k);
  void feedText(const std::string& utf8);
  void beginFrame();  // forgets the previous frame's edges (called by the engine)

  // What the runners have fed since the last frame, with the pointer as it stands: a recording
  // keeps it, and a replay puts it back in place of whatever the platform fed meanwhile.
  struct Pending {
    bool press = false, release = false, held = false;
    Vec2 pos;
    std::vector<Key> keys;
    std::string text;
  };
  Pending pending() const;
  void setPending(const Pending& p);

  // Forgets edges, held pointer, capture holders and the text focus (tests, between engines).
  void reset();

  // Key names for scripts, case-insensitive: "Escape", "P", "F11", "Enter" (or "Return"),
  // "Backspace", "Tab", "Shift+Tab" (or "BackTab"), "Left", "Right", "Up", "Down".
  static std::optional<Key> keyNamed(std::string_view name);

 private:
  bool pressed_ = false, released_ = false, held_ = false;
  Vec2 pos_{kReferenceWidth / 2, kReferenceHeight / 2};
  std::vector<Key> keys_;
  std::string text_;
  // A press and release fed between two frames still count as both in the next frame.
  bool pendingPress_ = false, pendingRelease_ = false;
  std::vector<Key> pendingKeys_;
  std::string pendingText_;
  std::vector<const void*> holders_;
  const void* textFocus_ = nullptr;
};

// The orthographic main camera: 10 world units high, centred on its position.
class Camera {
 public:
  static Camera& main();
  Vec3 position{0, 0, -10};
  float orthographicSize = 5;  // half the height in world units
  // Screen pixels (reference screen, origin bottom left) to world units at z = 0.
  Vec3 screenToWorld(Vec3 screen) const;
  Vec3 worldToScreen(Vec3 world) const;
  float pixelsPerUnit() const { return kReferenceHeight / (2 * orthographicSize); }
};

}  // namespace eng
