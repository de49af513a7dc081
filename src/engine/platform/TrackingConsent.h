#pragma once
// The platform's tracking-consent service. This desktop build has none: isAvailable() is false and
// requestStatus() answers "unavailable" with a notice in the log; it never invents a consent.
#include <string>

namespace eng {

class TrackingConsent {
 public:
  static TrackingConsent& global();

  bool isAvailable() const { return available_; }
  // The consent status text of the platform, or "unavailable" (and an Info line
  // "Tracking consent: no status can be read on this platform") where there is no service.
  std::string requestStatus();

  // For tests and a future device backend: a service that answers `status`.
  void setAvailableForTesting(bool available, std::string status = "authorized");

 private:
  bool available_ = false;
  std::string status_;
};

}  // namespace eng
