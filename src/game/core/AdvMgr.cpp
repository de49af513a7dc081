/*
 * Turns a raised flag into one music resume followed by one run resume; the request is dropped
 * when there is no GameManager.
 */
#include "game/core/AdvMgr.h"

#include "engine/core/Log.h"
#include "game/core/GameManager.h"

namespace game {

void AdvMgr::update() {
  if (!resumeBackMusic) return;
  eng::Log::info("resumeBackMusic called");
  GameManager* gm = GameManager::Instance();
  if (gm) gm->resumeBackMusic();
  resumeBackMusic = false;
  if (gm) gm->continueRun();
}

void AdvMgr::reflect(eng::Reflector& r) { r.field("resumeBackMusic", resumeBackMusic); }

}  // namespace game
