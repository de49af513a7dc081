/*
 * Holds the shared safe area instance.
 */
#include "engine/render/SafeArea.h"

namespace eng {

// Built on the first call, with no inset.
SafeArea& SafeArea::global() {
  static SafeArea s;
  return s;
}

}  // namespace eng
