/*
 * Works in two stages across updates: requests the rows once, then waits for the client's load
 * counter to change before filling the menu's panel and disabling itself.
 */
#include "game/screens/MenuLeaderboard.h"

#include "game/screens/MainSceneManager.h"
#include "game/services/AndroidLeaderboardManager.h"

namespace game {

void MenuLeaderboard::update() {
  AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance();
  if (!lb || !menu) return;
  if (!requested_) {
    if (!lb->isAuthenticated()) return;
    requested_ = true;
    // Noted before the request, so a load completing inside that call still counts as new.
    loadsBefore_ = lb->rowLoads;
    lb->ShowScoresInGame(0);
    return;
  }
  // With 3 noted, the wait lasts until the counter differs, say 4.
  if (lb->rowLoads == loadsBefore_) return;
  menu->displayLocalLeaderboard();
  if (hideWhenShown) hideWhenShown->setActive(false);
  if (hideWhenShown2) hideWhenShown2->setActive(false);
  if (showWhenShown) showWhenShown->setActive(true);
  // One showing per visit of the menu.
  setEnabled(false);
}

void MenuLeaderboard::reflect(eng::Reflector& r) {
  r.readonly("requested", [this] { return eng::Json(requested_); });
}

}  // namespace game
