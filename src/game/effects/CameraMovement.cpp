/*
 * Adds cameraSpeed to the main camera's y each physics step, without scaling by delta time.
 */
#include "game/effects/CameraMovement.h"

#include "engine/ui/Input.h"

namespace game {

void CameraMovement::fixedUpdate() { eng::Camera::main().position.y += cameraSpeed; }

void CameraMovement::reflect(eng::Reflector& r) { r.field("cameraSpeed", cameraSpeed); }

}  // namespace game
