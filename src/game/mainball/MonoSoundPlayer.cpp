#include "game/mainball/MonoSoundPlayer.h"

#include "engine/core/Random.h"
#include "game/core/GameManager.h"

namespace game {

namespace {

// Absorbs sit on top of the music; the crash is softer so the burst does not clip.
constexpr float kVoraxVolumeScale = 1.5f;
constexpr float kCrashVolumeScale = 0.7f;

bool soundOn() {
  GameManager* gm = GameManager::Instance();
  return gm && gm->soundEnabled;
}

}  // namespace

void MonoSoundPlayer::awake() {
  audio = obj().getComponent<eng::AudioSource>();
  if (!audio) audio = obj().addComponent<eng::AudioSource>();
}

void MonoSoundPlayer::playBallVoraxSound() {
  if (!soundOn() || !audio) return;
  // One of three clips, so that eating in quick succession does not sound mechanical.
  const int r = eng::Random::global().range(1, 4);
  const std::string& clip = r == 1 ? ballVoraxSound1 : (r == 2 ? ballVoraxSound2 : ballVoraxSound3);
  audio->playOneShot(clip, kVoraxVolumeScale);
}

void MonoSoundPlayer::playBallCrashSound() {
  if (!soundOn() || !audio) return;
  audio->playOneShot(ballCrashSound, kCrashVolumeScale);
}

void MonoSoundPlayer::reflect(eng::Reflector& r) {
  r.field("ballVoraxSound1", ballVoraxSound1);
  r.field("ballVoraxSound2", ballVoraxSound2);
  r.field("ballVoraxSound3", ballVoraxSound3);
  r.field("ballCrashSound", ballCrashSound);
  r.op0("playBallVoraxSound", [this] { playBallVoraxSound(); });
  r.op0("playBallCrashSound", [this] { playBallCrashSound(); });
}

}  // namespace game
