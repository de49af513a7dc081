/*
 * Advances each particle system found after the update, by scaled or unscaled time as it asks.
 */
#include "engine/ParticleModule.h"

#include "engine/ParticleSystem.h"

namespace eng {

void ParticleModule::afterUpdate(float dt, float unscaledDt) {
  Engine* e = Engine::current();
  if (!e) return;
  for (ParticleSystem* ps : e->findAll<ParticleSystem>(true)) ps->simulate(ps->useUnscaledTime ? unscaledDt : dt);
}

}  // namespace eng
