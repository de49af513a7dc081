/*
 * Names the haptic kinds and holds the one shared Haptics object, whose play() either records a
 * pulse or drops it, depending on the support flag.
 */
#include "engine/platform/Haptics.h"

#include "engine/core/Log.h"

namespace eng {

const char* toString(HapticKind k) {
  switch (k) {
    case HapticKind::Success: return "Success";
    case HapticKind::MediumImpact: return "MediumImpact";
    case HapticKind::HeavyImpact: return "HeavyImpact";
    case HapticKind::RigidImpact: return "RigidImpact";
    case HapticKind::SoftImpact: return "SoftImpact";
  }
  return "Unknown";
}

Haptics& Haptics::global() {
  static Haptics h;
  return h;
}

void Haptics::play(HapticKind k) {
  if (!supported_) {
    if (!toldUnsupported_) Log::info("Haptics: no haptic device on this platform; haptic pulses are skipped");
    // Switching support on and off again does not bring the notice back.
    toldUnsupported_ = true;
    return;
  }
  played_.push_back(k);
}

}  // namespace eng
