#pragma once
// The main ball's two sounds: an absorb sound picked from three clips, and the crash of a lost life.
// Both obey the player's sound setting.
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

namespace game {

class MonoSoundPlayer : public eng::Component {
 public:
  static constexpr const char* kTypeName = "MonoSoundPlayer";
  const char* typeName() const override { return kTypeName; }
  std::string ballVoraxSound1 = "vorax1", ballVoraxSound2 = "vorax2", ballVoraxSound3 = "vorax3";
  std::string ballCrashSound = "crash";
  eng::AudioSource* audio = nullptr;

  void playBallVoraxSound();
  void playBallCrashSound();
  void awake() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
