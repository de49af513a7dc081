#pragma once
// Where the game writes (one data directory) and where an installed game keeps what it reads.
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

  // The directory of the running binary, resolved through symbolic links; empty when the system
  // does not say (no /proc).
  static std::string executableDir();
  // EXE_DIR/../share/gobble/assets, the place the install rules put the assets relative to the
  // binary, when it is a directory; empty otherwise (a binary in the build tree has none).
  static std::string installedAssetDir(const std::string& exeDir);
  // The assets beside this binary when it was installed with them, else SOURCE_DIR (the source
  // tree the build recorded). Looked up once: the binary does not move while it runs.
  static std::string defaultAssetDir(const std::string& sourceDir);
};

}  // namespace eng
