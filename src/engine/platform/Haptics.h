#pragma once
// Haptic pulses of named kinds. This desktop build has no haptic device: isSupported() says so and
// play() does nothing (no fallback to any other kind of feedback). A device backend or a test turns
// support on with setSupportedForTesting; every pulse played while supported is recorded.
#include <vector>

namespace eng {

enum class HapticKind { Success, MediumImpact, HeavyImpact, RigidImpact, SoftImpact };

// "Success", "MediumImpact", "HeavyImpact", "RigidImpact", "SoftImpact".
const char* toString(HapticKind k);

class Haptics {
 public:
  static Haptics& global();

  bool isSupported() const { return supported_; }
  // Unsupported: a no-op (the first such call says once in the log that pulses are skipped).
  void play(HapticKind k);

  void setSupportedForTesting(bool s) { supported_ = s; }
  const std::vector<HapticKind>& played() const { return played_; }
  void clearPlayed() { played_.clear(); }

 private:
  bool supported_ = false;
  bool toldUnsupported_ = false;
  std::vector<HapticKind> played_;
};

}  // namespace eng
