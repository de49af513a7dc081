#include "game/spawning/FallingBall.h"

#include <charconv>
#include <cmath>

#include "engine/ui/Input.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "engine/time/Time.h"
#include "engine/core/Trace.h"
#include "engine/time/Tween.h"
#include "game/core/GameManager.h"

namespace game {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

void FallingBall::awake() {
  screenBounds = eng::Camera::main().screenToWorld({eng::kReferenceWidth, eng::kReferenceHeight, 0}).xy();
}

void FallingBall::retire() {
  obj().setActive(false);
  falling = false;
}

int FallingBall::number() const {
  const eng::Text* text = numberLabel;
  if (!text) return 0;
  int n = 0;
  const std::string& s = text->text;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() ? n : 0;
}

void FallingBall::traceStart() {
  if (traced_) return;
  traced_ = true;
  if (!eng::Trace::enabled()) return;
  int n = number();
  nlohmann::json rec = nlohmann::json::object();
  rec["kind"] = "ball";
  rec["t"] = eng::Time::time();
  rec["tag"] = obj().tag();
  rec["number"] = n != 0 ? n : sizeNumber;
  rec["side"] = obj().rect.w;
  rec["fallSpeed"] = fallSpeed;
  rec["x"] = obj().worldPosition().x;
  rec["y"] = obj().worldPosition().y;
  // The special and lesson balls draw the eye with a shown highlight (child 2) or aura (child 1)
  // that may pulse.
  rec["highlight"] = highlight && highlight->activeSelf();
  rec["pulsing"] = (aura && aura->activeSelf() && eng::Tween::countOn(aura) > 0) ||
                   (highlight && highlight->activeSelf() && eng::Tween::countOn(highlight) > 0);
  eng::Trace::write(rec);
}

void FallingBall::onDisable() {
  traced_ = false;
  // Deferred to the end of the frame: whoever hid it still finds it until then.
  if (obj().activeSelf()) return;
  if (destroyWhenRetired) obj().destroy();
  if (keptForReuse)
    for (eng::Object* part : {aura, highlight})
      if (part) eng::Tween::stopAll(part);
}

void FallingBall::update() {
  if (!falling) {
    traced_ = false;
    return;
  }
  traceStart();
  // Along the ball's own down axis, so a ball turned by the burst keeps its own direction.
  const float a = obj().worldRotationZ() * kDegToRad;
  const float step = fallSpeed * eng::Time::delta();
  eng::Vec3 p = obj().worldPosition();
  obj().setWorldPosition({p.x + std::sin(a) * step, p.y - std::cos(a) * step, p.z});

  // The checks run in this order; a ball retired by one is retired again harmlessly by the next.
  if (obj().worldPosition().y < -screenBounds.y) retire();
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  if (gm->gameOver) retire();
  if (gm->waveEnabled && obj().tag() != "colorballwave") retire();
}

void FallingBall::reflect(eng::Reflector& r) {
  r.field("fallSpeed", fallSpeed);
  r.field("falling", falling);
  r.field("screenBounds", screenBounds);
  r.readonly("number", [this] { return eng::Json(number()); });
  r.op0("retire", [this] { retire(); });
}

}  // namespace game
