#pragma once
// Leaves the first-run scene "test_yellow" for the play scene. Bound to a control of that scene;
// no code calls it.
#include "engine/core/Component.h"

namespace game {

class unload : public eng::Component {
 public:
  static constexpr const char* kTypeName = "unload";
  const char* typeName() const override { return kTypeName; }

  // "PlayScene" replaces every loaded scene (persistent objects stay) at the end of the frame.
  void loadPlayScene();

  void reflect(eng::Reflector& r) override;
};

}  // namespace game
