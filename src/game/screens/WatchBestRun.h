#pragma once
// The menu's "Watch best run" entries, one per mode, each shown only while that mode's best run
// is kept as a recording in the data directory. Pressing one asks the runner to end the menu's
// session and play the recording in the window; the menu comes back after it.
#include <vector>

#include "engine/ui/Controls.h"
#include "engine/core/Object.h"

namespace game {

class WatchBestRun {
 public:
  // The window runner can play a recording; headless runs are never offered one.
  static inline bool offered = false;
  // A replay shows the entries the recorded session showed, and pressing one there changes nothing
  // (the recording ends with that press anyway).
  static inline bool replaying = false;
  // Adds the entries that apply to the menu's canvas; returns them, top first, for the keyboard order.
  static std::vector<eng::Selectable*> build(eng::Object& canvas);
  // The mode asked for (0 endless, 1 timed) and forgets it; -1 when none was.
  static int takeRequest();
  static void request(int mode);
};

}  // namespace game
