/*
 * Answers consent queries from one shared object, giving the stored status only while the service
 * is marked available.
 */
#include "engine/platform/TrackingConsent.h"

#include <utility>

#include "engine/core/Log.h"

namespace eng {

TrackingConsent& TrackingConsent::global() {
  static TrackingConsent t;
  return t;
}

std::string TrackingConsent::requestStatus() {
  if (!available_) {
    // Logged on every such call, not just the first.
    Log::info("Tracking consent: no status can be read on this platform");
    return "unavailable";
  }
  return status_;
}

void TrackingConsent::setAvailableForTesting(bool available, std::string status) {
  available_ = available;
  status_ = std::move(status);
}

}  // namespace eng
