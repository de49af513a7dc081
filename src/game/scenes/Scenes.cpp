#include "game/scenes/Scenes.h"

#include "engine/Reflect.h"
#include "game/core/GameManager.h"
#include "game/mainball/MainBallTemplates.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/PlayScene.h"
#include "game/scenes/PlayTemplates.h"
#include "game/scenes/Templates.h"
#include "game/scenes/TestYellowScene.h"
#include "game/screens/PlaySceneManager.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/services/LeaderboardManager.h"
#include "game/services/LeaderboardScreen.h"
#include "game/services/ServicesPump.h"
#include "services/Platform.h"

namespace game {

void registerAll(eng::Engine& engine) {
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
  if (GameManager* gm = GameManager::Instance()) gm->saveSettings();
  // As a phone app going to the background: a run in play waits behind the pause panel.
  PlaySceneManager::applicationPaused();
}

}  // namespace game
