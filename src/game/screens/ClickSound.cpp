/*
 * Walks the object tree once at start and hooks play() onto the event of each control it finds
 * there. Whether a click is heard is decided at the moment of use, from the game manager's sound
 * setting, so switching the setting needs no new wiring.
 */
#include "game/screens/ClickSound.h"

#include <functional>

#include "engine/ui/Controls.h"
#include "engine/core/Object.h"
#include "engine/core/Reflect.h"
#include "game/core/GameManager.h"

namespace game {

void ClickSound::awake() {
  audio_ = obj().getComponent<eng::AudioSource>();
  if (!audio_) audio_ = obj().addComponent<eng::AudioSource>();
}

void ClickSound::play() {
  GameManager* gm = GameManager::Instance();
  if (!audio_ || !gm || !gm->soundEnabled) return;
  audio_->playOneShot(clip, volumeScale);
}

void ClickSound::listen(eng::Selectable* control) {
  auto self = refAs<ClickSound>();
  auto sound = [self] {
    if (ClickSound* c = self.get()) c->play();
  };
  // The event differs by kind of control, and the wrappers drop the new value. A selectable of
  // another kind is left silent.
  if (auto* b = dynamic_cast<eng::Button*>(control))
    b->onClick.push_back(sound);
  else if (auto* t = dynamic_cast<eng::Toggle*>(control))
    t->onValueChanged.push_back([sound](bool) { sound(); });
  else if (auto* d = dynamic_cast<eng::Dropdown*>(control))
    d->onValueChanged.push_back([sound](int) { sound(); });
}

void ClickSound::start() {
  std::function<void(eng::Object&)> walk = [&](eng::Object& o) {
    for (const auto& c : o.components()) {
      auto* s = dynamic_cast<eng::Selectable*>(c.get());
      if (!s) continue;
      auto* b = dynamic_cast<eng::Button*>(s);
      // Handlers must therefore be attached before start runs.
      if (b && b->onClick.empty()) continue;  // a veil: it only catches the pointer
      listen(s);
    }
    for (const auto& child : o.children()) walk(*child);
  };
  walk(obj());
}

void ClickSound::reflect(eng::Reflector& r) {
  r.field("clip", clip);
  r.op0("play", [this] { play(); });
}

}  // namespace game
