#pragma once
// The language drop-down of the settings panel: its whole behaviour is the localization package's
// locale selection. Until the package has started it shows "Loading..." and takes no clicks; then it
// lists every available locale by display name in the package's order, selects the current one
// without firing a change, and takes clicks; with no locale it shows "No Locales Available" and stays
// shut. Choosing an entry selects that locale for the whole game; a change made elsewhere moves the
// drop-down to the matching entry. The choice is kept across launches (Preferences).
//
// The two arrows step through the list, wrapping round: "‹" (previousButton) back to the entry
// before, "›" (nextButton) on to the next; a click on the drop-down itself goes on, as the engine's
// drop-down does.
//
// Scene: on an object with an eng::Dropdown; `captionText` shows the chosen option; the arrows are
// buttons on the drop-down's children (drawn over it, so they take their clicks).
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/render/Text.h"

namespace game {

class LocaleDropdown : public eng::Component {
 public:
  static constexpr const char* kTypeName = "LocaleDropdown";
  const char* typeName() const override { return kTypeName; }

  eng::Text* captionText = nullptr;
  eng::Button* previousButton = nullptr;
  eng::Button* nextButton = nullptr;

  // One entry back (-1) or on (+1), wrapping round; nothing while the list is not ready.
  void step(int by);

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void reflect(eng::Reflector& r) override;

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
