/*
 * Claims no command: handled becomes false and why stays untouched.
 */
#include "app/ServicesCommands.h"

namespace app {

bool runServicesCommand(const std::vector<std::string>& w, std::string& why, bool& handled) {
  handled = false;
  (void)w;
  (void)why;
  return false;
}

}  // namespace app
