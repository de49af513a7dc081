#include "game/scenes/Templates.h"

#include "engine/audio/AudioSource.h"

namespace game {

namespace {

void backgroundMusic(eng::Object& root) {
  auto* src = root.addComponent<eng::AudioSource>();
  src->clip = "music_back";
  src->loop = true;
  // Starts at the halted level; the play screen's fade-up brings it to 0.8.
  src->volume = 0.2f;
  src->playOnAwake = true;
}

}  // namespace

void registerTemplates(eng::Engine& engine) { engine.registerTemplate("audio/AudioSource_2", backgroundMusic); }

}  // namespace game
