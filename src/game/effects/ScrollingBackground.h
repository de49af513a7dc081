#pragma once
// The endless background behind the play field: it slides down, rushes while a wave of balls runs
// (not with reduced motion) and settles back afterwards, gliding all the way. It can also cross-fade the tint of its two sprites to the next colour
// of a list (nothing in the game asks for that; a scene may bind changeBackgroundColor to a control).
//
// Scene: on the background holder, which carries two copies of the tile stacked vertically (the
// second one scrollOffset below the first), so the wrap of the position is never seen.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Image.h"
#include "engine/time/Routine.h"

namespace game {

class ScrollingBackground : public eng::Component {
 public:
  static constexpr const char* kTypeName = "ScrollingBackground";
  const char* typeName() const override { return kTypeName; }

  // --- settings and state
  float scrollSpeed = 1;    // world units per second
  float scrollOffset = 10;  // world units after which the position wraps: one tile. Must be > 0.
  eng::Vec2 startPos;       // world position at start
  float newPos = 0;         // displacement above startPos, in [0, scrollOffset); moves on smoothly
  std::vector<eng::Color> possibleColors;  // tints, cycled in order
  int colorIndex = 0;       // tint shown
  int next = 0;             // tint being faded to
  int pColorsLen = 0;       // length of possibleColors, taken at start

  // --- links
  eng::Image* backImage = nullptr;
  eng::Image* backImage2 = nullptr;

  // Starts a fade of both sprites from possibleColors[colorIndex] to the next colour (5 s of game
  // time). Without colours it does nothing.
  void changeBackgroundColor();

  // x - floor(x / length) * length: in [0, length) for length > 0, whatever the sign of x.
  static double repeat(double x, double length);

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

 private:
  eng::Routine fadeToNext();
  eng::Routine idleWait();
  double travelled_ = 0;  // newPos, kept in double so that a long run does not drift
};

}  // namespace game
