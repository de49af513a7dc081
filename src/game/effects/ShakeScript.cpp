/*
 * Moves and twists an object for a short while on request, and looks after a debug button that
 * makes the request. Shake stores the pose and the starting intensity, and the shaking routine
 * then works from those fields frame by frame until the intensity is used up. The button is a
 * child of the shaken object, so placeButton has to follow each change of pose to hold it still on
 * the screen.
 */
#include "game/effects/ShakeScript.h"

#include <cmath>

#include "engine/ui/Controls.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/render/Text.h"
#include "game/screens/Preferences.h"

namespace game {

namespace {

constexpr float kRotationShare = 0.2f;  // share of the intensity added to each quaternion component
constexpr float kPi = 3.14159265358979f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr int kButtonLayer = 1000;      // over everything else on the screen

// Uniform in the unit ball (its inside, not only its surface), by rejection.
eng::Vec3 insideUnitSphere() {
  // Points are drawn in the cube from -1 to 1 and thrown away outside the ball; a little over half
  // are kept (pi/6), so about two tries are enough on average.
  eng::Random& rng = eng::Random::global();
  for (;;) {
    eng::Vec3 p{rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f)};
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
  }
}

}  // namespace

float ShakeScript::twistedZ(float originZ, float dz, float dw) {
  const float half = originZ / kRadToDeg / 2;
  const float qz = std::sin(half) + dz, qw = std::cos(half) + dw;
  float turned = 2 * std::atan2(qz, qw) * kRadToDeg;
  // The half angle loses whole turns, so only the difference, reduced to -180..180, is added back:
  // for an origin of 370 and no draws, turned is -350, the difference of -720 becomes 0 and 370
  // comes back.
  float delta = std::remainder(turned - originZ, 360.0f);
  return originZ + delta;
}

void ShakeScript::Shake() {
  if (Preferences::get().reduceMotion) return;  // no screen shake with reduced motion
  originPosition = obj().localPosition;
  originRotation = obj().localEuler;
  shake_intensity = shakeStrength;
  startRoutine(shaking());
}

eng::Routine ShakeScript::shaking() {
  for (;;) {
    eng::Object& o = obj();
    if (!(shake_intensity > 0)) {
      o.localPosition = originPosition;
      o.localEuler = originRotation;
      placeButton();
      co_return;
    }
    eng::Log::info("f");
    o.localPosition = originPosition + insideUnitSphere() * shake_intensity;
    eng::Random& rng = eng::Random::global();
    const float i = shake_intensity;
    // The result is dropped, but the draw still moves the shared generator on, so leaving it out
    // would change the numbers drawn after it.
    rng.range(-i, i);  // x: a tilt out of the screen's plane, not shown
    rng.range(-i, i);  // y: likewise
    const float dz = kRotationShare * rng.range(-i, i);
    const float dw = kRotationShare * rng.range(-i, i);
    o.localEuler = {originRotation.x, originRotation.y, twistedZ(originRotation.z, dz, dw)};
    // Lost per frame, not per second, so the length of a shake in seconds depends on the frame
    // rate.
    shake_intensity -= shakeDecay;
    placeButton();
    co_await eng::NextFrame{};
  }
}

void ShakeScript::onEnable() { showButton(debugControls); }

void ShakeScript::onDisable() { showButton(false); }

void ShakeScript::update() {
  eng::Object* b = button_.get();
  const bool shown = b && b->activeSelf();
  if (shown != debugControls) showButton(debugControls);
  placeButton();
}

void ShakeScript::showButton(bool on) {
  if (on && !button_) {
    eng::Object* b = obj().addChild("shakeButton");
    b->setRectSize(kButtonWidth, kButtonHeight);
    auto* img = b->addComponent<eng::Image>();  // no sprite: a plain panel
    img->color = eng::Color(0.93f, 0.93f, 0.93f, 0.9f);
    img->layer = kButtonLayer;
    auto* label = b->addComponent<eng::Text>();
    label->text = "Shake";
    label->fontSize = 14;
    label->color = eng::Color(0.1f, 0.1f, 0.1f, 1);
    label->bold = false;
    label->layer = kButtonLayer;
    auto* button = b->addComponent<eng::Button>();
    // The click holds a handle instead of this, so a click after the component is gone does
    // nothing.
    eng::Ref<ShakeScript> self = refAs<ShakeScript>();
    button->onClick.push_back([self] {
      if (ShakeScript* s = self.get()) s->Shake();
    });
    button_ = b->ref();
  }
  if (eng::Object* b = button_.get()) {
    b->setActive(on);
    if (on) placeButton();
  }
}

void ShakeScript::placeButton() {
  eng::Object* b = button_.get();
  if (!b || !b->activeSelf()) return;
  const eng::Camera& cam = eng::Camera::main();
  const eng::Vec3 centre = cam.screenToWorld({kButtonLeft + kButtonWidth / 2,
                                              eng::kReferenceHeight - (kButtonTop + kButtonHeight / 2), 0});
  // The rectangle is in canvas units; one reference pixel is 1/pixelsPerUnit world units.
  const float size = eng::kCanvasUnitsPerWorldUnit / cam.pixelsPerUnit();
  // The child inherits this scale, so it is divided out: at a parent scale of 2 the button gets
  // size / 2. A zero scale skips the division.
  const eng::Vec2 parent = obj().worldScale();
  b->localScale = {parent.x != 0 ? size / parent.x : size, parent.y != 0 ? size / parent.y : size, 1};
  b->setWorldRotationZ(0);
  b->setWorldPosition({centre.x, centre.y, obj().worldPosition().z});
}

void ShakeScript::reflect(eng::Reflector& r) {
  r.field("shakeStrength", shakeStrength);
  r.field("shakeDecay", shakeDecay);
  r.field("shake_intensity", shake_intensity);
  r.field("originPosition", originPosition);
  r.field("originRotation", originRotation);
  r.field("debugControls", debugControls);
  r.op0("Shake", [this] { Shake(); });
}

}  // namespace game
