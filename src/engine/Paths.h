#pragma once
// Where the game writes: everything goes under one data directory.
#include <string>

namespace eng {

class Paths {
 public:
  // $XDG_DATA_HOME/gobble, else ~/.local/share/gobble, unless set.
  static std::string dataDir();
  static void setDataDir(const std::string& dir);
  // Creates the directory (and parents). False with a reason when it cannot.
  static bool ensureDataDir(std::string* why = nullptr);
  static std::string storePath();  // dataDir()/store.db
};

}  // namespace eng
