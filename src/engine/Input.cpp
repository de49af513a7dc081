/*
 * Collects pointer and key events between frames and publishes them as one frame's edges in
 * beginFrame(); also converts between screen and world positions for the camera.
 */
#include "engine/Input.h"

#include <algorithm>

namespace eng {

Input& Input::get() {
  static Input input;
  return input;
}

bool Input::keyPressed(Key k) const { return std::find(keys_.begin(), keys_.end(), k) != keys_.end(); }

void Input::feedPress(Vec2 p) {
  pos_ = p;
  held_ = true;
  pendingPress_ = true;
}

void Input::feedMove(Vec2 p) { pos_ = p; }

void Input::feedRelease() {
  // A release with no press before it is ignored, so it raises no edge.
  if (!held_ && !pendingPress_) return;
  held_ = false;
  pendingRelease_ = true;
}

void Input::feedKey(Key k) { pendingKeys_.push_back(k); }

void Input::beginFrame() {
  pressed_ = pendingPress_;
  released_ = pendingRelease_;
  pendingPress_ = pendingRelease_ = false;
  keys_ = std::move(pendingKeys_);
  pendingKeys_.clear();
}

Camera& Camera::main() {
  static Camera cam;
  return cam;
}

Vec3 Camera::screenToWorld(Vec3 s) const {
  // With the default size this is 1920 / 10 = 192, so the right screen edge lies 540 / 192 =
  // 2.8125 units from the camera.
  float ppu = pixelsPerUnit();
  return {position.x + (s.x - kReferenceWidth / 2) / ppu, position.y + (s.y - kReferenceHeight / 2) / ppu, 0};
}

Vec3 Camera::worldToScreen(Vec3 w) const {
  float ppu = pixelsPerUnit();
  return {(w.x - position.x) * ppu + kReferenceWidth / 2, (w.y - position.y) * ppu + kReferenceHeight / 2, 0};
}

}  // namespace eng
