/*
 * Asks the current engine for the play scene, doing nothing if there is no engine; reflect()
 * exposes the request by name.
 */
#include "game/screens/unload.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace game {

void unload::loadPlayScene() {
  eng::Engine* e = eng::Engine::current();
  if (!e) return;
  eng::Log::info("Unloading test_yellow, loading PlayScene");
  e->loadScene("PlayScene");
}

void unload::reflect(eng::Reflector& r) { r.op0("loadPlayScene", [this] { loadPlayScene(); }); }

}  // namespace game
