/*
 * Picks the leaderboard provider at start and hands it to the platform, which holds it until
 * shutdownServices. A choice on the command line goes before the kept one, and the embedded
 * provider serves when neither exists or the network one cannot be opened.
 */
#include "app/ServicesSetup.h"

#include "app/NetworkModule.h"
#include "engine/core/Log.h"
#include "services/EmbeddedProvider.h"
#include "services/Platform.h"
#include "services/ServicesSetting.h"

namespace app {

namespace {

std::unique_ptr<services::Provider> embedded(const std::string& dataDir) {
  auto p = std::make_unique<services::EmbeddedProvider>(dataDir);
  // Problems with the stored boards are only logged; the provider is returned all the same.
  if (!p->movedAside().empty())
    eng::Log::error("the leaderboard file was unreadable; kept aside as '" + p->movedAside() + "', boards start empty");
  if (!p->lastError().empty()) eng::Log::warning("leaderboards: " + p->lastError());
  return p;
}

}  // namespace

void setupServices(const Options& opts, const std::string& dataDir) {
  services::Platform& platform = services::Platform::get();
  std::string choice = opts.services;
  if (!choice.empty()) {
    // A failed save only warns, and the choice still holds for this run.
    if (!services::saveServicesSetting(dataDir, choice))
      eng::Log::warning("could not keep the leaderboard choice in '" + services::servicesSettingPath(dataDir) + "'");
  } else if (auto kept = services::loadServicesSetting(dataDir)) {
    choice = *kept;
  }
  if (choice.empty() || choice == "embedded") {
    platform.setProvider(embedded(dataDir));
    return;
  }
  std::string reason;
  // The choice was saved before this attempt, so falling back below does not erase it and the next
  // launch tries the server again.
  auto network = openNetworkProvider(choice, dataDir, &reason);
  if (!network) {
    eng::Log::error("leaderboard server '" + choice + "' not usable (" + reason + "); using this computer's boards");
    platform.setProvider(embedded(dataDir));
    return;
  }
  eng::Log::info("leaderboards from " + choice);
  platform.setProvider(std::move(network));
}

void shutdownServices() { services::Platform::get().reset(); }

}  // namespace app
