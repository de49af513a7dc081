#include "game/mainball/MainBallTemplates.h"

#include "engine/AudioSource.h"

namespace game {

namespace {

// Silent until a rainbow ball is eaten; it loops for the whole mode and stops with it.
void rainbowMusic(eng::Object& root) {
  auto* src = root.addComponent<eng::AudioSource>();
  src->clip = "music_rainbow";
  src->loop = true;
}

}  // namespace

void registerMainBallTemplates(eng::Engine& engine) { engine.registerTemplate("audio/AudioSource_rainbow", rainbowMusic); }

}  // namespace game
