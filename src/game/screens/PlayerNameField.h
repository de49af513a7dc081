#pragma once
// The settings panel's display-name row: a caption, a text field showing the local player's name
// as the game services know it, and a one-line message under it. The name is saved through the
// platform when the player presses Enter or leaves the field (a press elsewhere, the panel
// closing). A name that is empty after trimming, or longer than 24 characters, is refused with a
// message and the field goes back to the saved name; so does a save the platform turns down.
// Escape gives the field its saved name back. While nobody is signed in the field is read-only and
// says so.
//
// Scene: on the row's object, inside the settings panel (see addPlayerNameField).
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/InputField.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"

namespace game {

class PlayerNameField : public eng::Component {
 public:
  static constexpr const char* kTypeName = "PlayerNameField";
  const char* typeName() const override { return kTypeName; }

  static constexpr int kMaxNameLength = 24;  // characters, after trimming
  // Real seconds a message stays.
  static constexpr double kMessageSeconds = 3.0;

  enum class Verdict { Ok, Empty, TooLong };
  // Trims spaces at both ends into `trimmed` and judges what is left.
  static Verdict validate(const std::string& name, std::string* trimmed = nullptr);

  // --- links
  eng::InputField* field = nullptr;
  eng::Text* message = nullptr;

  // What the field holds now: refused, or sent to the platform (the message says which).
  void commit(const std::string& text);
  // Every edit: a name past the limit is said at once.
  void typed(const std::string& text);
  // The message's string-table key, empty when none is shown.
  const std::string& messageKey() const { return messageKey_; }
  bool saving() const { return saving_; }

  void update() override;
  void onEnable() override;
  void reflect(eng::Reflector& r) override;

 private:
  void say(const std::string& key);
  void sync();
  std::string messageKey_;
  double messageUntil_ = 0;
  bool saving_ = false;
};

// Adds the row to the settings panel `panel` (the object holding "settingsCard"): opens a gap for
// it under the panel's title, moving what is above up and what is below down and growing the card
// by as much, so the panel's own controls keep their order and spacing.
PlayerNameField* addPlayerNameField(eng::Object& panel);

}  // namespace game
