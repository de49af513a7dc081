#include "app/Session.h"

#include <iostream>

#include "app/ServicesSetup.h"
#include "engine/render/Assets.h"
#include "engine/render/TextFit.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/platform/Media.h"
#include "engine/platform/Paths.h"
#include "engine/store/SqliteMemory.h"
#include "engine/core/Random.h"
#include "engine/core/Trace.h"
#include "game/core/AdvMgr.h"
#include "game/core/GameManager.h"
#include "game/effects/ShakeScript.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/Scenes.h"
#include "game/screens/Preferences.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/services/LeaderboardManager.h"

namespace app {

Session::Session(const Options& opts, bool openAudioDevice, std::unique_ptr<SessionReplay> playback)
    : replay_(playback ? std::move(playback) : std::make_unique<SessionReplay>(opts)) {
  // SQLite's memory comes from the game's pool (a save then allocates nothing), which must be chosen
  // before the first database opens: the boards below open theirs before the game's store.
  eng::installSqliteMemory();
  // A session is a launch of its own, even as the window's second one (a best run watched from the
  // menu, the menu after it): the managers the last session tore down must be made again, not
  // refused as if the application were ending.
  game::GameManager::resetForNewSession();
  game::AdvMgr::resetForNewSession();
  game::LeaderboardManager::resetForNewSession();
  game::AndroidLeaderboardManager::resetForNewSession();
  if (!opts.dataDir.empty()) eng::Paths::setDataDir(opts.dataDir);
  // A first launch in a window speaks the system's language when the game has it; headless runs
  // stay in English on every machine, so that scripts and tests read the same texts everywhere.
  game::Preferences::systemLanguages = nullptr;
  if (!opts.headless)
    if (const eng::media::Backends* media = eng::media::get(); media && media->preferredLocales)
      game::Preferences::systemLanguages = media->preferredLocales;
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
  replay_->begin(engine_);
}

Session::~Session() { shutdown(); }

void Session::shutdown() {
  if (down_) return;
  down_ = true;
  // Closing the game in a run ends the run as giving up does, so its best is saved.
  replay_->beforeShutdown(engine_);
  game::MainBallMovement::endRunOnQuit();
  replay_->afterRunClosed(engine_);
  game::onQuit();
  engine_.shutdown();
  // What the labels were measured with, for the next start to measure without SDL_ttf.
  eng::TextFit::keepMeasurements();
  shutdownServices();
  eng::Trace::close();
}

}  // namespace app
