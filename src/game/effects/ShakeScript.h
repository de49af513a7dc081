#pragma once
// Shakes its object on request: each frame the local position jumps to a random point around the
// pose it had when asked, and the rotation twists a little, both shrinking as the intensity decays;
// at the end the pose is put back. With the defaults a shake lasts about 100 frames.
//
// Asking again during a shake starts a second shake beside the first: the pose to return to becomes
// the already shaken one, and the intensity falls twice as fast while both run.
//
// Rotation: the twist is worked out the way a quaternion would take it. The pose's rotation about z
// is the quaternion (0, 0, sin(a/2), cos(a/2)); each of its four components gets 0.2 x a uniform
// draw in [-intensity, intensity], and the shaken angle is the twist of that (unnormalised)
// quaternion about z, 2 atan2(qz, qw). For a small draw that is a turn of about 0.4 x draw radians
// (up to some 11 degrees at the default strength). The x and y parts would tilt the picture out of
// the screen's plane, which a 2D picture cannot show: they are drawn and dropped, and the x and y
// Euler angles stay as they were.
//
// Debug control: while the component is enabled and debugControls is set (the runner's --debug), a
// plain "Shake" button sits at x 20, y 40 reference pixels from the top left of the screen, 80 x 20,
// as a child object named "shakeButton" (added last, so the object's other children keep their
// indices). It is built on first use; without debugControls nothing is added.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

namespace game {

class ShakeScript : public eng::Component {
 public:
  static constexpr const char* kTypeName = "ShakeScript";
  const char* typeName() const override { return kTypeName; }

  // Set once by the runner from --debug, before scenes are built.
  static inline bool debugControls = false;

  float shakeStrength = 0.5f;   // starting intensity: world units of position offset
  float shakeDecay = 0.005f;    // intensity lost per frame (per running shake); must be > 0
  float shake_intensity = 0;    // current intensity
  eng::Vec3 originPosition;     // local position to return to
  eng::Vec3 originRotation;     // local Euler angles (degrees) to return to

  // The "Shake" button's rectangle, reference pixels from the top left of the screen.
  static constexpr float kButtonLeft = 20, kButtonTop = 40, kButtonWidth = 80, kButtonHeight = 20;

  // Does nothing while the player has asked for reduced motion (Preferences).
  void Shake();

  // The z angle (degrees) of a pose at `originZ` twisted by the quaternion draws dz and dw (already
  // scaled by 0.2), kept within half a turn of originZ.
  static float twistedZ(float originZ, float dz, float dw);

  // The debug button, or null when it has not been built.
  eng::Object* shakeButton() const { return button_.get(); }

  void onEnable() override;
  void update() override;
  void onDisable() override;
  void reflect(eng::Reflector& r) override;

 private:
  eng::Routine shaking();
  void showButton(bool on);
  // Pins the button to its place on the screen, at its own size, whatever the pose of the object.
  void placeButton();

  eng::Ref<eng::Object> button_;
};

}  // namespace game
