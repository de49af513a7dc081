#pragma once
// Where the game's committed pictures, sounds, string tables and fonts are found.
// The root is, in order of precedence: setRoot() (--assets), the GOBBLE_ASSETS environment
// variable, the installed assets beside the binary (BINDIR/../share/gobble/assets), and the
// directory the build recorded (sourceAssetDir()). An installed game reads the assets installed
// with it even where its source tree still exists, so that it never mixes its code with newer
// pictures; a binary in the build tree has no installed assets beside it and reads the source tree.
// Lookups never fail: a missing file still yields the path it would have, so the caller's error
// names the file it wanted.
#include <string>

namespace eng {

class Assets {
 public:
  static std::string root();
  // An empty directory goes back to the environment or build default.
  static void setRoot(const std::string& dir);

  // "ball_color_0" -> ROOT/images/ball_color_0.svg (or .png when only that exists).
  static std::string image(const std::string& name);
  // "vorax1" -> ROOT/audio/vorax1.ogg (or .wav when only that exists).
  static std::string audio(const std::string& name);
  // "GTStringTable" -> ROOT/strings/GTStringTable.json.
  static std::string strings(const std::string& name);
  // DejaVu Sans (Bold): the usual Debian file where it exists, else as fontconfig finds it.
  static std::string fontPath(bool bold);
};

}  // namespace eng
