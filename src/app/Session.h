#pragma once
// Everything one run of the game owns: the engine, its systems and the game's registrations.
// The window and headless runners differ only in the platform half (window, renderer, audio device).
#include <fstream>
#include <memory>

#include "app/Options.h"
#include "app/Replay.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/render/ParticleModule.h"
#include "engine/physics/Physics.h"
#include "engine/time/TweenModule.h"
#include "engine/ui/UISystem.h"

namespace app {

class Session {
 public:
  // Sets up paths, seed, log echo and the systems; registers the game; boots the game manager and
  // loads "MainScene". openAudioDevice false: silent audio with exact state.
  Session(const Options& opts, bool openAudioDevice, std::unique_ptr<SessionReplay> playback = nullptr);
  ~Session();
  eng::Engine& engine() { return engine_; }
  // The session's recording, or the recording it plays back.
  SessionReplay& replay() { return *replay_; }
  // Ends the game the way a normal quit does: settings written, every object torn down.
  void shutdown();

 private:
  eng::Engine engine_;
  eng::Physics physics_;
  eng::TweenModule tweens_;
  eng::ParticleModule particles_;
  eng::UISystem ui_;
  std::unique_ptr<eng::AudioSystem> audio_;
  std::unique_ptr<SessionReplay> replay_;
  int logSink_ = -1;
  bool down_ = false;
};

}  // namespace app
