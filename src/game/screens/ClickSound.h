#pragma once
// The click of the screen's controls: every button with a handler, every toggle and every
// drop-down under this object sounds the "click" clip when it is used (by pointer, keyboard or
// script), as long as sound effects are on. Buttons without a handler (a panel's veil, which only
// catches the pointer) stay silent.
//
// Scene: on a screen's canvas, beside an eng::AudioSource (added if missing). The controls are
// collected at start, so a control made later sounds only if it is added through listen().
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

namespace eng {
class Selectable;
}

namespace game {

class ClickSound : public eng::Component {
 public:
  static constexpr const char* kTypeName = "ClickSound";
  const char* typeName() const override { return kTypeName; }

  std::string clip = "click";
  float volumeScale = 0.6f;

  // Plays the click (nothing with sound effects off).
  void play();
  // Makes one control sound.
  void listen(eng::Selectable* control);

  void awake() override;
  void start() override;
  void reflect(eng::Reflector& r) override;

 private:
  eng::AudioSource* audio_ = nullptr;
};

}  // namespace game
