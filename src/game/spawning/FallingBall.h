#pragma once
// A falling ball moves straight down at its speed and retires itself (hidden, not falling) when it
// leaves the bottom of the screen, when the run is over, or when a wave begins.
//
// Object structure (all falling balls, pooled or made from a template): a square layout rect
// (side d), Image (picture), CircleCollider2D, this, one kind tag, and the parts below, which the
// builder that made the ball links here.
#include "engine/core/Component.h"
#include "engine/render/Text.h"

namespace game {

class FallingBall : public eng::Component {
 public:
  static constexpr const char* kTypeName = "FallingBall";
  const char* typeName() const override { return kTypeName; }
  // --- parts (set by the builder; null where the kind has none)
  eng::Object* labelHolder = nullptr;  // rect that places the number on the picture
  eng::Text* numberLabel = nullptr;    // under the holder; the kinds whose number the main ball reads
  eng::Object* aura = nullptr;         // the killer's pulsing part
  eng::Object* highlight = nullptr;    // rainbow and lesson balls

  float fallSpeed = 0.4f;  // world units per second
  bool falling = false;
  eng::Vec2 screenBounds;  // world position of the screen's top-right corner
  // The whole number its size was last derived from (special balls carry no label, only a size).
  int sizeNumber = 0;
  // A ball made for one fall (a rainbow, killer or lesson ball from its template) is destroyed
  // when it is retired, that is when it is hidden itself; pooled and wave balls wait to be reused.
  // A ball hidden only because an ancestor is stays.
  bool destroyWhenRetired = false;
  // A special kept hidden for the next of its template once retired: its parts' tweens stop then
  // (a hidden pulse would run on every frame until it is used again).
  bool keptForReuse = false;

  void retire();
  // The number its label shows (0 when it has none).
  int number() const;
  // Writes the developer trace's "ball" record once per fall. Builders call it when the ball is
  // ready; a ball started by any other code is caught on its first falling frame.
  void traceStart();
  void awake() override;
  void update() override;
  void onDisable() override;
  void reflect(eng::Reflector& r) override;

 private:
  bool traced_ = false;
};

}  // namespace game
