#include "game/scenes/Scenes.h"

#include "engine/core/Reflect.h"
#include "game/core/GameManager.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MainBallTemplates.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/PlayScene.h"
#include "game/scenes/PlayTemplates.h"
#include "game/scenes/Templates.h"
#include "game/scenes/TestYellowScene.h"
#include "game/screens/AppFocus.h"
#include "game/screens/Preferences.h"
#include "game/screens/PlaySceneManager.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/services/LeaderboardManager.h"
#include "game/services/LeaderboardScreen.h"
#include "game/services/ServicesPump.h"
#include "services/Platform.h"

namespace game {

void registerAll(eng::Engine& engine) {
  // A launch starts in the foreground; the platform reports a loss of focus when there is one.
  AppFocus::setFocused(true);
  // This launch's preferences (data directory set by now), before any scene reads them.
  Preferences::get().load();
  registerTemplates(engine);
  registerPlayTemplates(engine);
  registerMainBallTemplates(engine);
  engine.registerScene("MainScene", buildMainScene);
  engine.registerScene("PlayScene", buildPlayScene);
  engine.registerScene("test_yellow", buildTestYellowScene);
  ServicesPump::install(engine);
  // The platform's leaderboard screen is ours to draw, over whatever scene is up.
  services::Platform::get().setScreenPresenter([] { LeaderboardScreen::open(); });
}

void boot(eng::Engine&) {
  // The string tables are loaded by now: the chosen language, or the system's, or English.
  Preferences::applyLanguage();
  GameManager::Instance();
  // Both leaderboard clients exist from the start, so that every operation of theirs can be asked
  // for at any time (the game-services one is made by the manager's start anyway).
  LeaderboardManager::Instance();
}

nlohmann::json stateReport(eng::Engine& engine) {
  nlohmann::json j = playStateReport(engine);
  if (!j.is_object()) j = nlohmann::json::object();
  if (GameManager* gm = GameManager::Instance()) j["gm"] = eng::dumpFields(*gm);
  if (AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance()) j["lb"] = lb->report();
  if (LeaderboardManager* social = LeaderboardManager::Instance()) j["lbSocial"] = social->report();
  const services::UserProfile& me = services::Platform::get().localUser();
  j["localPlayer"] = {{"id", me.id.empty() ? nlohmann::json(nullptr) : nlohmann::json(me.id)},
                      {"name", me.userName.empty() ? nlohmann::json(nullptr) : nlohmann::json(me.userName)}};
  return j;
}

bool putBall(const std::string& tag, int number, std::optional<eng::Vec2> at, std::string& why) {
  return putBallInPlay(tag, number, at, why);
}

void onQuit() {
  if (GameManager* gm = GameManager::Instance()) gm->saveSettings();
}

void onFocusLost() {
  // In the background a phone may end the game without a word: the run's best is kept first.
  MainBallMovement::keepBestOnFocusLoss();
  AppFocus::setFocused(false);
  if (GameManager* gm = GameManager::Instance()) gm->saveSettings();
  // As a phone app going to the background: a run in play waits behind the pause panel.
  PlaySceneManager::applicationPaused();
}

void onFocusGained() {
  // The pause panel opened by the loss stays up: the player resumes when ready.
  AppFocus::setFocused(true);
}

}  // namespace game
