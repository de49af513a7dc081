/*
 * Keeps the panel's toggles, their pictures and the stored flags in agreement. Data flows two
 * ways: initialize() pushes the flags out to the controls, while the toggle handlers pull a
 * control's new state back into its flag through applyToggle. Both ways end in showState, so the
 * pictures are set from the flag and not from the toggle. The music, sound and haptic flags live
 * in the game manager, the accessibility flags in Preferences, whose handlers also save.
 */
#include "game/screens/SettingsManager.h"

#include <string>

#include "engine/platform/Haptics.h"
#include "engine/core/Log.h"
#include "engine/time/Tween.h"
#include "game/core/GameManager.h"
#include "game/screens/Preferences.h"

namespace game {

namespace {

// Shows the picture that matches the flag and hides the other; logs "<name> on" / "<name> off".
void showState(const char* name, bool on, eng::Object* onPicture, eng::Object* offPicture) {
  // Each picture is checked separately, so a row with only one of the two linked still shows or
  // hides that one.
  if (onPicture) onPicture->setActive(on);
  if (offPicture) offPicture->setActive(!on);
  eng::Log::info(std::string(name) + (on ? " on" : " off"));
}

// A toggle's value-changed step: the flag follows the toggle, the pictures follow the flag.
void applyToggle(const char* name, eng::Toggle* toggle, bool& flag, eng::Object* onPicture, eng::Object* offPicture) {
  // With no toggle there is no new state to read, so the flag, the pictures and the log are left
  // alone.
  if (!toggle) return;
  // flag is a reference into the game manager or the preferences, so this assignment is the actual
  // change of the setting.
  flag = toggle->isOn;
  showState(name, flag, onPicture, offPicture);
}

}  // namespace

void SettingsManager::start() { initialize(); }

void SettingsManager::initialize() {
  GameManager* gm = GameManager::Instance();
  // Without a game manager the whole panel is left as it was, the accessibility rows below
  // included, although their flags come from Preferences.
  if (!gm) return;
  struct Row {
    const char* name;
    eng::Toggle* toggle;
    // A copy, unlike applyToggle's reference: this direction only reads the setting.
    bool flag;
    eng::Object* on;
    eng::Object* off;
  };
  const Row rows[] = {{"music", musicToggle, gm->musicEnabled, musicOn, musicOff},
                      {"sound", soundToggle, gm->soundEnabled, soundOn, soundOff},
                      {"haptic", hapticToggle, gm->hapticEnabled, hapticOn, hapticOff}};
  // A missing toggle skips only its own update; the pictures are still set from the flag.
  for (const Row& row : rows) {
    // Without notifying: bringing the toggle in line is not a change by the player.
    if (row.toggle) row.toggle->setIsOnWithoutNotify(row.flag);
    showState(row.name, row.flag, row.on, row.off);
  }
  const Preferences& prefs = Preferences::get();
  const Row accessibility[] = {
      {"reduce motion", reduceMotionToggle, prefs.reduceMotion, reduceMotionOn, reduceMotionOff},
      {"large numbers", largeNumbersToggle, prefs.largeNumbers, largeNumbersOn, largeNumbersOff}};
  // Same silent update as above: a notification here could run the value-changed handlers, which
  // write the preferences file.
  for (const Row& row : accessibility) {
    if (row.toggle) row.toggle->setIsOnWithoutNotify(row.flag);
    showState(row.name, row.flag, row.on, row.off);
  }
}

void SettingsManager::toggleMusic() {
  // Passes the game manager's own field by reference, so the new value is in place as soon as
  // applyToggle returns.
  if (GameManager* gm = GameManager::Instance()) applyToggle("music", musicToggle, gm->musicEnabled, musicOn, musicOff);
}

void SettingsManager::toggleSound() {
  if (GameManager* gm = GameManager::Instance()) applyToggle("sound", soundToggle, gm->soundEnabled, soundOn, soundOff);
}

void SettingsManager::toggleHaptic() {
  if (GameManager* gm = GameManager::Instance())
    applyToggle("haptic", hapticToggle, gm->hapticEnabled, hapticOn, hapticOff);
}

void SettingsManager::toggleReduceMotion() {
  Preferences& prefs = Preferences::get();
  applyToggle("reduce motion", reduceMotionToggle, prefs.reduceMotion, reduceMotionOn, reduceMotionOff);
  // Must follow applyToggle, which writes the flag through the reference; saving first would store
  // the previous value.
  prefs.save();
}

void SettingsManager::toggleLargeNumbers() {
  Preferences& prefs = Preferences::get();
  applyToggle("large numbers", largeNumbersToggle, prefs.largeNumbers, largeNumbersOn, largeNumbersOff);
  prefs.save();
}

void SettingsManager::onEnable() {
  // Support can come and go with the device: asked at every opening.
  if (hapticNote) hapticNote->setActive(!eng::Haptics::global().isSupported());
  if (homeButton) {
    eng::TweenParams p;
    p.time = 0.1f;
    eng::Tween::scaleTo(homeButton->object(), {1.0f, 1.0f}, p);
  }
}

void SettingsManager::hover(eng::Component* control, float scale) {
  // An unlinked control arrives here as null, so the pointer handlers need no checks of their own.
  if (!control || !control->object()) return;
  eng::TweenParams p;
  p.time = 0.1f;  // default easing (easeOutExpo), no delay, no loop
  // The scale is an absolute target, not a factor: two enters in a row still end at 1.2, not 1.44,
  // and an exit leads back to 1.
  eng::Tween::scaleTo(control->object(), {scale, scale}, p);
}

void SettingsManager::onPointerEnterMusicToggle() { hover(musicToggle, 1.2f); }
void SettingsManager::onPointerExitMusicToggle() { hover(musicToggle, 1.0f); }
void SettingsManager::onPointerEnterSoundToggle() { hover(soundToggle, 1.2f); }
void SettingsManager::onPointerExitSoundToggle() { hover(soundToggle, 1.0f); }
void SettingsManager::onPointerEnterHapticToggle() { hover(hapticToggle, 1.2f); }
void SettingsManager::onPointerExitHapticToggle() { hover(hapticToggle, 1.0f); }
void SettingsManager::onPointerEnterHomeButton() { hover(homeButton, 1.2f); }
void SettingsManager::onPointerExitHomeButton() { hover(homeButton, 1.0f); }

void SettingsManager::reflect(eng::Reflector& r) {
  // The strings are the names these operations are called by, so renaming a method does not
  // require changing its string, but changing a string breaks callers that use it.
  r.op0("initialize", [this] { initialize(); });
  r.op0("toggleMusic", [this] { toggleMusic(); });
  r.op0("toggleSound", [this] { toggleSound(); });
  r.op0("toggleHaptic", [this] { toggleHaptic(); });
  r.op0("toggleReduceMotion", [this] { toggleReduceMotion(); });
  r.op0("toggleLargeNumbers", [this] { toggleLargeNumbers(); });
  r.op0("onPointerEnterMusicToggle", [this] { onPointerEnterMusicToggle(); });
  r.op0("onPointerExitMusicToggle", [this] { onPointerExitMusicToggle(); });
  r.op0("onPointerEnterSoundToggle", [this] { onPointerEnterSoundToggle(); });
  r.op0("onPointerExitSoundToggle", [this] { onPointerExitSoundToggle(); });
  r.op0("onPointerEnterHapticToggle", [this] { onPointerEnterHapticToggle(); });
  r.op0("onPointerExitHapticToggle", [this] { onPointerExitHapticToggle(); });
  r.op0("onPointerEnterHomeButton", [this] { onPointerEnterHomeButton(); });
  r.op0("onPointerExitHomeButton", [this] { onPointerExitHomeButton(); });
}

}  // namespace game
