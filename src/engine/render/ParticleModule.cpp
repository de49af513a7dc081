#include "engine/render/ParticleModule.h"

#include "engine/render/ParticleSystem.h"

namespace eng {

void ParticleModule::afterUpdate(float dt, float unscaledDt) {
  Engine* e = Engine::current();
  if (!e) return;
  // Simulating calls no game code, so the set stays as it is during the walk.
  for (Component* c : e->componentSet(kind::kParticles, ComponentSet::When::Live)) {
    auto* ps = static_cast<ParticleSystem*>(c);
    ps->simulate(ps->useUnscaledTime ? unscaledDt : dt);
  }
}

}  // namespace eng
