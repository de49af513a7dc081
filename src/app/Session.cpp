#include "app/Session.h"

#include <iostream>

#include "app/ServicesSetup.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "engine/Trace.h"
#include "game/effects/ShakeScript.h"
#include "game/scenes/Scenes.h"

namespace app {

Session::Session(const Options& opts, bool openAudioDevice) {
  if (!opts.dataDir.empty()) eng::Paths::setDataDir(opts.dataDir);
  if (!opts.assetsDir.empty()) eng::Assets::setRoot(opts.assetsDir);
  eng::Log::setEcho(opts.log);
  game::ShakeScript::debugControls = opts.debug;
  eng::Random::global().seed(opts.seed ? *opts.seed : 20261223ULL);
  if (!opts.trace.empty() && !eng::Trace::open(opts.trace))
    eng::Log::error("cannot write the trace file '" + opts.trace + "'");
  engine_.addSystem(&physics_);
  engine_.addSystem(&ui_);
  engine_.addSystem(&tweens_);
  engine_.addSystem(&particles_);
  audio_ = std::make_unique<eng::AudioSystem>(openAudioDevice);
  engine_.addSystem(audio_.get());
  eng::Localization::global().loadTable("GTStringTable", eng::Assets::strings("GTStringTable"));
  game::registerAll(engine_);
  setupServices(opts, eng::Paths::dataDir());
  game::boot(engine_);
  engine_.loadSceneNow("MainScene");
}

Session::~Session() { shutdown(); }

void Session::shutdown() {
  if (down_) return;
  down_ = true;
  game::onQuit();
  engine_.shutdown();
  shutdownServices();
  eng::Trace::close();
}

}  // namespace app
