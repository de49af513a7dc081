/*
 * Names the pictures, sounds and string tables the game cannot do without and checks that each is
 * present. checkRequiredAssets turns each name into a path through eng::Assets, tests it with
 * usable and stops at the first fault, putting the kind of asset before the reason. String tables
 * are also loaded once, as a readable file may still not parse.
 */
#include "app/RequiredAssets.h"

#include <filesystem>
#include <fstream>

#include "engine/render/Assets.h"
#include "engine/ui/Localization.h"

namespace app {

namespace {

// Each run draws its balls and plate from one of this many sprite sets (GameManager.spriteIndex),
// so every set must be there.
constexpr int kSpriteSets = 7;

// A readable, non-empty regular file; else why not.
bool usable(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  // With an error code the filesystem calls report trouble here instead of throwing.
  std::error_code ec;
  const auto st = fs::status(path, ec);
  // The comma sets the reason and then returns false; the same form is used throughout.
  if (ec || !fs::exists(st)) return why = "'" + path + "' is missing", false;
  if (!fs::is_regular_file(st)) return why = "'" + path + "' is not a file", false;
  std::ifstream in(path, std::ios::binary);
  char c;
  // Reading one byte catches both empty and unreadable files, and the size then tells them apart.
  // If the size cannot be had, file_size gives the largest value, not 0, so the message is "cannot
  // be read".
  if (!in || !in.get(c)) return why = fs::file_size(path, ec) == 0 ? "'" + path + "' is empty" : "'" + path + "' cannot be read", false;
  return true;
}

}  // namespace

const std::vector<std::string>& requiredImages() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = {
        // menu, panels and controls
        "title", "panel", "button_play", "button_timed", "button_round", "badge_highscore", "dots", "icon_home",
        "icon_info", "icon_leaderboard", "icon_music_off", "icon_music_on", "icon_sound_off", "icon_sound_on",
        "icon_haptic_off", "icon_haptic_on", "icon_calm_off", "icon_calm_on", "icon_numbers_off", "icon_numbers_on", "icon_pause", "icon_rate", "icon_resume", "icon_settings",
        "ring_progress", "alert_panel", "alert_edge", "alert_sign", "background_tile",
        // the play field: special balls, effects, lessons
        "ball_rainbow", "ring_rainbow", "jelly", "killer_pulse", "highlight", "hint_ring", "flash", "explosion",
        "wave_ball", "tut_rainbow", "tut_killer", "tut_jelly",
        // the burst frames the end of a life shows (the fourth is never shown)
        "burst_1", "burst_2", "burst_3", "burst_5",
    };
    // Adds 4 x 7 = 28 names, from "ball_color_0" to "plate_6".
    for (const char* stem : {"ball_color_", "ball_grey_", "ball_killer_", "plate_"})
      for (int k = 0; k < kSpriteSets; ++k) v.push_back(stem + std::to_string(k));
    return v;
  }();
  return names;
}

const std::vector<std::string>& requiredSounds() {
  static const std::vector<std::string> names = {"music_back", "music_rainbow", "vorax1", "vorax2",
                                                 "vorax3",     "crash",         "jelly", "click"};
  return names;
}

const std::vector<std::string>& requiredStringTables() {
  static const std::vector<std::string> names = {"GTStringTable"};
  return names;
}

// why is written only on failure.
bool checkRequiredAssets(std::string& why) {
  std::string fault;
  for (const std::string& n : requiredImages())
    if (!usable(eng::Assets::image(n), fault)) return why = "the game's pictures are incomplete: " + fault, false;
  for (const std::string& n : requiredSounds())
    if (!usable(eng::Assets::audio(n), fault)) return why = "the game's sounds are incomplete: " + fault, false;
  for (const std::string& n : requiredStringTables()) {
    const std::string path = eng::Assets::strings(n);
    if (!usable(path, fault)) return why = "the game's string tables are incomplete: " + fault, false;
    // A new object for each table, dropped after the check; only whether the load succeeds
    // matters.
    eng::Localization scratch;
    if (!scratch.loadTable(n, path, &fault)) return why = "the string table '" + path + "' cannot be loaded: " + fault, false;
  }
  return true;
}

}  // namespace app
