/*
 * Ties a drop-down to the localization package in both directions: a choice in the list goes out
 * through Preferences, and a locale change from elsewhere comes back through a listener. Nothing
 * is passed on until filled_ is set, which happens in start or, if the package is not ready by
 * then, in a later update. List indices and locale indices are the same, because the options are
 * filled in the order of availableLocales.
 */
#include "game/screens/LocaleDropdown.h"

#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Reflect.h"
#include "game/screens/Preferences.h"

namespace game {

void LocaleDropdown::awake() {
  dropdown_ = obj().getComponent<eng::Dropdown>();
  if (!dropdown_) return;
  dropdown_->options = {"Loading..."};
  dropdown_->setValueWithoutNotify(0);
  dropdown_->interactable = false;
  showCaption();
  auto self = refAs<LocaleDropdown>();
  dropdown_->onValueChanged.push_back([self](int index) {
    LocaleDropdown* me = self.get();
    // Before the fill, the only option is a placeholder whose index names no locale.
    if (!me || !me->filled_) return;
    const auto& locales = eng::Localization::global().availableLocales();
    if (index < 0 || index >= static_cast<int>(locales.size())) return;
    me->selecting_ = true;
    Preferences::chooseLanguage(locales[static_cast<size_t>(index)].code);
    me->selecting_ = false;
    // The listener ignored this change because selecting_ was set, so the caption has to be
    // renewed here.
    me->showCaption();
  });
  // The init-capture copies by, since a structured binding cannot portably be captured directly in
  // a lambda.
  for (auto [button, by] : {std::pair{previousButton, -1}, std::pair{nextButton, 1}})
    if (button)
      button->onClick.push_back([self, by = by] {
        if (LocaleDropdown* me = self.get()) me->step(by);
      });
  listenerId_ = eng::Localization::global().addLocaleListener([self](const std::string&) {
    LocaleDropdown* me = self.get();
    if (me && me->filled_ && !me->selecting_) me->selectCurrent();
  });
}

void LocaleDropdown::start() {
  // Idempotent: the package may already be running.
  eng::Localization::global().initialize();
  if (eng::Localization::global().isReady()) fillFromLocales();
}

void LocaleDropdown::update() {
  if (!filled_ && eng::Localization::global().isReady()) fillFromLocales();
}

void LocaleDropdown::step(int by) {
  if (!dropdown_ || !filled_ || !dropdown_->interactable || dropdown_->options.empty()) return;
  const int n = static_cast<int>(dropdown_->options.size());
  // The second modulo keeps the index in range when stepping back: with 5 options, value 0 and by
  // -1, (-1 % 5 + 5) % 5 gives 4.
  dropdown_->setValue(((dropdown_->value + by) % n + n) % n);
}

void LocaleDropdown::reflect(eng::Reflector& r) {
  r.op0("previous", [this] { step(-1); });
  r.op0("next", [this] { step(1); });
}

void LocaleDropdown::onDestroy() {
  if (listenerId_) eng::Localization::global().removeLocaleListener(listenerId_);
  listenerId_ = 0;
}

void LocaleDropdown::fillFromLocales() {
  if (!dropdown_) return;
  // Set even when the list turns out empty, so update does not try again each frame.
  filled_ = true;
  const auto& locales = eng::Localization::global().availableLocales();
  if (locales.empty()) {
    dropdown_->options = {"No Locales Available"};
    dropdown_->setValueWithoutNotify(0);
    dropdown_->interactable = false;
    showCaption();
    return;
  }
  dropdown_->options.clear();
  for (const auto& l : locales) dropdown_->options.push_back(l.name);
  selectCurrent();
  dropdown_->interactable = true;
}

void LocaleDropdown::selectCurrent() {
  if (!dropdown_) return;
  const auto& locales = eng::Localization::global().availableLocales();
  const std::string current = eng::Localization::global().selectedLocale();
  // If no code matches, the value stays as it was and only the caption is renewed.
  for (size_t i = 0; i < locales.size(); ++i)
    if (locales[i].code == current) dropdown_->setValueWithoutNotify(static_cast<int>(i));
  showCaption();
}

void LocaleDropdown::showCaption() {
  if (!captionText || !dropdown_) return;
  int v = dropdown_->value;
  captionText->text = (v >= 0 && v < static_cast<int>(dropdown_->options.size()))
                          ? dropdown_->options[static_cast<size_t>(v)]
                          : std::string();
}

}  // namespace game
