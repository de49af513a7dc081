#pragma once
// The files the game loads from its asset directory (--assets), named once here so that a start
// with an incomplete directory fails at once, naming the first missing file, instead of showing a
// blank menu. The names follow what the scenes, templates and behaviours load; a test walks every
// scene and template and fails when one uses a picture or sound that is not listed.
#include <string>
#include <vector>

namespace app {

// Picture names (assets/images/NAME.svg or .png).
const std::vector<std::string>& requiredImages();
// Sound names (assets/audio/NAME.ogg or .wav).
const std::vector<std::string>& requiredSounds();
// String table names (assets/strings/NAME.json).
const std::vector<std::string>& requiredStringTables();

// Every required file is a readable, non-empty regular file under the current asset root, and
// every string table loads. False with one line naming the first file that is not.
bool checkRequiredAssets(std::string& why);

}  // namespace app
