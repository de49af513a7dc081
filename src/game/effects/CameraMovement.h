#pragma once
// Lets the main camera drift upward by a fixed step per physics step (60 per game second), so it
// stands still while the game is frozen and crawls during the slow-motion burst.
//
// The camera is shared by the whole game: everything placed in screen terms (the drag, the spawn
// line, the screen bounds) moves with it. Keep it out of the play scene.
#include "engine/core/Component.h"

namespace game {

class CameraMovement : public eng::Component {
 public:
  static constexpr const char* kTypeName = "CameraMovement";
  const char* typeName() const override { return kTypeName; }

  float cameraSpeed = 0.04f;  // world units per physics step

  void fixedUpdate() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
