#pragma once
// The menu scene's trigger for its leaderboard rows: once the player is signed in it asks the
// game-services client for the rows around the player's last known rank (the top of the board
// before any rank is known) and, when they arrive, has the menu show them in place of the big
// title. Nobody signed in, or an empty board: the menu stays as it is.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace game {

class MainSceneManager;

class MenuLeaderboard : public eng::Component {
 public:
  static constexpr const char* kTypeName = "MenuLeaderboard";
  const char* typeName() const override { return kTypeName; }

  MainSceneManager* menu = nullptr;
  // Hidden while the rows show (the big title), shown instead (the small title).
  eng::Object* hideWhenShown = nullptr;
  eng::Object* hideWhenShown2 = nullptr;
  eng::Object* showWhenShown = nullptr;

  void update() override;
  void reflect(eng::Reflector& r) override;

 private:
  bool requested_ = false;
  int loadsBefore_ = 0;
};

}  // namespace game
