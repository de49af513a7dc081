#include "game/services/ServicesPump.h"

#include <algorithm>

#include "engine/ui/Localization.h"
#include "services/Platform.h"

namespace game {

void ServicesPump::afterUpdate(float, float) { services::Platform::get().pump(); }

void ServicesPump::install(eng::Engine& engine) {
  static ServicesPump pump;
  const auto& systems = engine.systems();
  if (std::find(systems.begin(), systems.end(), &pump) == systems.end()) engine.addSystem(&pump);
  // One listener at a time: a cleared string table forgets its listeners, so add ours afresh.
  static int listener = -1;
  eng::Localization& loc = eng::Localization::global();
  if (listener >= 0) loc.removeLocaleListener(listener);
  listener = loc.addLocaleListener([](const std::string& code) { services::Platform::get().setLanguage(code); });
  services::Platform::get().setLanguage(loc.selectedLocale());
}

}  // namespace game
