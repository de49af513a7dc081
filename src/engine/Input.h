#pragma once
// The primary pointer (mouse button or first touch) and the few keys a desktop game needs.
// Positions are pixels of the 1080 x 1920 reference screen, origin bottom left, y up.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace eng {

enum class Key { Escape, P, F11, Other };

class Input {
 public:
  static Input& get();
  // Frame-edge queries, valid for the whole frame in which the platform reported them.
  bool pointerPressed() const { return pressed_; }
  bool pointerReleased() const { return released_; }
  bool pointerHeld() const { return held_; }
  Vec2 pointerPosition() const { return pos_; }
  bool keyPressed(Key k) const;

  // Fed by the runners before each frame.
  void feedPress(Vec2 p);
  void feedMove(Vec2 p);
  void feedRelease();
  void feedKey(Key k);
  void beginFrame();  // forgets the previous frame's edges (called by the engine)

 private:
  bool pressed_ = false, released_ = false, held_ = false;
  Vec2 pos_{kReferenceWidth / 2, kReferenceHeight / 2};
  std::vector<Key> keys_;
  // A press and release fed between two frames still count as both in the next frame.
  bool pendingPress_ = false, pendingRelease_ = false;
  std::vector<Key> pendingKeys_;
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
