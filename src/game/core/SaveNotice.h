#pragma once
// Tells the player, once, that progress is not being kept: a short line over every screen, in the
// selected language. It hangs under the game-wide manager's object, which outlives scene loads, and
// goes away by itself after a few seconds of real time, so a paused or slowed game still loses it.
// It takes no pointer input.
//
// Scene: made by GameManager when the store cannot take a save; named "saveNotice".
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"

namespace game {

class SaveNotice : public eng::Component {
 public:
  static constexpr const char* kTypeName = "SaveNotice";
  const char* typeName() const override { return kTypeName; }

  static constexpr const char* kTable = "GTStringTable";
  static constexpr const char* kKey = "save_unavailable";
  // Real seconds the notice stays up.
  static constexpr double kShowSeconds = 6;
  // Above every layer the screens use.
  static constexpr int kLayer = 10000;

  // Builds the notice under parent and shows it.
  static SaveNotice* create(eng::Object& parent);

  eng::Text* line = nullptr;  // set by create

  // The line as shown now, in the selected language.
  std::string currentText() const;

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

 private:
  double shownAt_ = -1;  // real seconds
};

}  // namespace game
