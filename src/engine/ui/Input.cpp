/*
 * Gathers pointer, key and text events as they are fed and hands them over in one batch per frame:
 * the feed methods fill the pending fields, and beginFrame() moves these into the fields the
 * queries read. The held flag and the pointer position skip that step and change at once. The list
 * of capture holders decides who may read the keys. The camera conversions at the end relate
 * reference pixels to world units.
 */
#include "engine/ui/Input.h"

#include <algorithm>
#include <cctype>

namespace eng {

Input& Input::get() {
  static Input input;
  return input;
}

bool Input::keyPressed(Key k) const {
  return holders_.empty() && std::find(keys_.begin(), keys_.end(), k) != keys_.end();
}

bool Input::keyPressedFor(const void* holder, Key k) const {
  return holds(holder) && std::find(keys_.begin(), keys_.end(), k) != keys_.end();
}

int Input::keyPressesFor(const void* holder, Key k) const {
  return holds(holder) ? static_cast<int>(std::count(keys_.begin(), keys_.end(), k)) : 0;
}

// Null is refused and a listed holder is not added again, so one release() undoes any number of
// captures.
void Input::capture(const void* holder) {
  if (holder && !holds(holder)) holders_.push_back(holder);
}

void Input::release(const void* holder) {
  holders_.erase(std::remove(holders_.begin(), holders_.end(), holder), holders_.end());
}

bool Input::holds(const void* holder) const {
  return holder && std::find(holders_.begin(), holders_.end(), holder) != holders_.end();
}

void Input::clearTextFocus(const void* field) {
  if (textFocus_ == field) textFocus_ = nullptr;
}

void Input::feedPress(Vec2 p) {
  pos_ = p;
  held_ = true;
  pendingPress_ = true;
}

void Input::feedMove(Vec2 p) { pos_ = p; }

// A release with no press before it is dropped, so a stray one never gives a released edge.
void Input::feedRelease() {
  if (!held_ && !pendingPress_) return;
  held_ = false;
  pendingRelease_ = true;
}

void Input::feedKey(Key k) { pendingKeys_.push_back(k); }

void Input::feedText(const std::string& utf8) { pendingText_ += utf8; }

void Input::beginFrame() {
  pressed_ = pendingPress_;
  released_ = pendingRelease_;
  pendingPress_ = pendingRelease_ = false;
  // A moved-from container has no guaranteed content, so the pending keys and text are also
  // cleared; otherwise old input could show up again next frame.
  keys_ = std::move(pendingKeys_);
  pendingKeys_.clear();
  text_ = std::move(pendingText_);
  pendingText_.clear();
}

Input::Pending Input::pending() const {
  return {pendingPress_, pendingRelease_, held_, pos_, pendingKeys_, pendingText_};
}

void Input::setPending(const Pending& p) {
  pendingPress_ = p.press;
  pendingRelease_ = p.release;
  held_ = p.held;
  pos_ = p.pos;
  pendingKeys_ = p.keys;
  pendingText_ = p.text;
}

// The pointer position is the one thing that stays as it was.
void Input::reset() {
  pressed_ = released_ = held_ = false;
  pendingPress_ = pendingRelease_ = false;
  keys_.clear();
  pendingKeys_.clear();
  text_.clear();
  pendingText_.clear();
  holders_.clear();
  textFocus_ = nullptr;
}

std::optional<Key> Input::keyNamed(std::string_view name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Named {
    const char* name;
    Key key;
  };
  static const Named kNames[] = {{"escape", Key::Escape},
                                 {"esc", Key::Escape},
                                 {"p", Key::P},
                                 {"f11", Key::F11},
                                 {"enter", Key::Enter},
                                 {"return", Key::Enter},
                                 {"backspace", Key::Backspace},
                                 {"tab", Key::Tab},
                                 {"shift+tab", Key::BackTab},
                                 {"backtab", Key::BackTab},
                                 {"left", Key::Left},
                                 {"right", Key::Right},
                                 {"up", Key::Up},
                                 {"down", Key::Down}};
  for (const Named& k : kNames)
    if (n == k.name) return k.key;
  return std::nullopt;
}

Camera& Camera::main() {
  static Camera cam;
  return cam;
}

// The screen centre maps to the camera's x and y. With a half-height of 5, a unit is 1920 / 10 =
// 192 pixels, so x = 732 is (732 - 540) / 192 = 1 unit right of the camera. The z given is
// ignored.
Vec3 Camera::screenToWorld(Vec3 s) const {
  float ppu = pixelsPerUnit();
  return {position.x + (s.x - kReferenceWidth / 2) / ppu, position.y + (s.y - kReferenceHeight / 2) / ppu, 0};
}

Vec3 Camera::worldToScreen(Vec3 w) const {
  float ppu = pixelsPerUnit();
  return {(w.x - position.x) * ppu + kReferenceWidth / 2, (w.y - position.y) * ppu + kReferenceHeight / 2, 0};
}

}  // namespace eng
