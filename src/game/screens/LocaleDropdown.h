#pragma once
// The language drop-down of the settings panel: its whole behaviour is the localization package's
// locale selection. Until the package has started it shows "Loading..." and takes no clicks; then it
// lists every available locale by display name in the package's order, selects the current one
// without firing a change, and takes clicks; with no locale it shows "No Locales Available" and stays
// shut. Choosing an entry selects that locale for the whole game; a change made elsewhere moves the
// drop-down to the matching entry.
//
// Scene: on an object with an eng::Dropdown; `captionText` shows the chosen option.
#include <string>

#include "engine/Component.h"
#include "engine/Controls.h"
#include "engine/Text.h"

namespace game {

class LocaleDropdown : public eng::Component {
 public:
  static constexpr const char* kTypeName = "LocaleDropdown";
  const char* typeName() const override { return kTypeName; }

  eng::Text* captionText = nullptr;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  void fillFromLocales();
  void selectCurrent();
  void showCaption();

  eng::Dropdown* dropdown_ = nullptr;
  bool filled_ = false;
  int listenerId_ = 0;
  bool selecting_ = false;  // our own choice is being applied: its echo must not move the list
};

}  // namespace game
