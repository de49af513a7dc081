#pragma once
// The settings panel over the menu: three on/off toggles (music, sound effects, haptics), each with
// an on and an off picture of which exactly one is shown and matches the game manager's flag, a
// language drop-down (see LocaleDropdown) and a home button that closes the panel.
// A toggle changes only the flag in memory: the store gets it at the game manager's next save, and
// nothing is started or stopped here; the parts that honour a flag read it when they act.
//
// Two accessibility toggles follow: "reduce motion and flashes" and "larger numbers on the balls".
// They belong to the preferences file (Preferences), which a toggle writes at once; the screens read
// them when they are built or shown. Under the haptics toggle a note says why it has no effect where
// the device cannot vibrate (asked each time the panel opens).
#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/core/Object.h"

namespace game {

class SettingsManager : public eng::Component {
 public:
  static constexpr const char* kTypeName = "SettingsManager";
  const char* typeName() const override { return kTypeName; }

  // --- links
  eng::Toggle* musicToggle = nullptr;
  eng::Toggle* soundToggle = nullptr;
  eng::Toggle* hapticToggle = nullptr;
  eng::Button* homeButton = nullptr;  // its click closes the panel through the menu
  eng::Object* musicOn = nullptr;
  eng::Object* musicOff = nullptr;
  eng::Object* soundOn = nullptr;
  eng::Object* soundOff = nullptr;
  eng::Object* hapticOn = nullptr;
  eng::Object* hapticOff = nullptr;
  eng::Toggle* reduceMotionToggle = nullptr;
  eng::Toggle* largeNumbersToggle = nullptr;
  eng::Object* reduceMotionOn = nullptr;
  eng::Object* reduceMotionOff = nullptr;
  eng::Object* largeNumbersOn = nullptr;
  eng::Object* largeNumbersOff = nullptr;
  eng::Object* hapticNote = nullptr;  // shown only without a haptic device

  // Toggles and pictures in line with the flags; runs at the panel's first activation in a visit.
  void initialize();
  // Value-changed handlers: read the toggle's new state.
  void toggleMusic();
  void toggleSound();
  void toggleHaptic();
  void toggleReduceMotion();
  void toggleLargeNumbers();

  // --- hover feedback: 1.2 x 1.2 on enter, 1 x 1 on exit, 0.1 s each
  void onPointerEnterMusicToggle();
  void onPointerExitMusicToggle();
  void onPointerEnterSoundToggle();
  void onPointerExitSoundToggle();
  void onPointerEnterHapticToggle();
  void onPointerExitHapticToggle();
  void onPointerEnterHomeButton();
  void onPointerExitHomeButton();

  void start() override;
  // Undoes a hover growth of the home button left from the previous opening.
  void onEnable() override;
  void reflect(eng::Reflector& r) override;

 private:
  static void hover(eng::Component* control, float scale);
};

}  // namespace game
