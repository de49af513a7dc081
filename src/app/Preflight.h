#pragma once
// Checks made before the game starts, so that a bad command line or an incomplete installation
// ends at once with status 2 and one line naming the fault, rather than a blank or silent game:
// --script must be a readable file, --trace and (in a window) --screenshot writable files,
// --data-dir a directory (made if missing), the asset directory complete (RequiredAssets.h), and the
// data directory free: a second instance on it is refused (InstanceLock.h).
#include <string>

#include "app/InstanceLock.h"
#include "app/Options.h"

namespace app {

// True when the game may start; `lock` then holds the data directory (when it can be locked at all).
// False with the one-line reason.
bool preflight(const Options& opts, InstanceLock& lock, std::string& why);

}  // namespace app
