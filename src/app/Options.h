#pragma once
// The command line of build/gobble.
#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct Options {
  bool headless = false;
  std::string script;      // file, or "-" for standard input
  std::string dataDir;     // empty: the XDG data directory
  std::string assetsDir;   // empty: the built-in asset directory
  std::optional<uint64_t> seed;
  bool log = false;
  bool help = false;
  bool version = false;
  long frames = -1;        // quit after this many frames (-1: no limit)
  std::string screenshot;  // PNG of the last frame (window runner)
  int screenshotWidth = 0, screenshotHeight = 0;  // its size in pixels (0: the window's)
  bool autoplay = false;
  std::string trace;       // developer trace, one JSON object per line
  bool debug = false;      // debugging aids on screen
  std::string services;    // leaderboard server URL, "embedded", or empty: the kept setting
  std::string record;      // write the session's recording here at its end
  std::string replay;      // play this recording back
  bool watch = false;      // a replay watched from the menu (not a command-line option)
  // The balance report (app/Balance.h): lives per column (0: no report), children at once (0: one
  // per CPU), a second build to compare with, where the report goes, seconds a child may take.
  int balance = 0;
  int jobs = 0;
  std::string balanceBase;
  std::string balanceDir;
  double balanceTimeout = 60;
};

// Parses argv. On a bad option returns nullopt and puts a one-line reason in `error`.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
std::string usage();

}  // namespace app
