/*
 * Looks the text up afresh on each refresh and writes it into the Text on the same object.
 * Refreshes come from being enabled and from the locale listener, which skips a label that is not
 * active.
 */
#include "game/screens/LocalizedLabel.h"

#include <sstream>

#include "engine/ui/Localization.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"

namespace game {

std::string LocalizedLabel::currentText() const {
  std::string text = eng::Localization::global().get(table, key);
  if (line >= 0) {
    std::istringstream in(text);
    std::string part;
    for (int i = 0; i <= line; ++i)
      if (!std::getline(in, part)) part.clear();
    text = part;
  }
  return prefix + text + suffix;
}

void LocalizedLabel::refresh() {
  if (auto* t = obj().getComponent<eng::Text>()) t->text = currentText();
}

void LocalizedLabel::onEnable() { refresh(); }

void LocalizedLabel::awake() {
  auto self = refAs<LocalizedLabel>();
  listenerId_ = eng::Localization::global().addLocaleListener([self](const std::string&) {
    LocalizedLabel* me = self.get();
    if (me && me->isActiveAndEnabled()) me->refresh();
  });
}

void LocalizedLabel::onDestroy() {
  if (listenerId_) eng::Localization::global().removeLocaleListener(listenerId_);
  listenerId_ = 0;
}

void LocalizedLabel::reflect(eng::Reflector& r) {
  r.field("key", key);
  r.field("line", line);
  r.readonly("text", [this] { return eng::Json(currentText()); });
}

}  // namespace game
