#pragma once
// The balance report behind --balance: bot lives over the seeds 1 to N, each with and without the
// lesson, played by child processes of this binary (and of a second build to compare with, --base),
// at most --jobs at once. It writes DIR/report.json and DIR/report.html with gnuplot plots.
//
// Everything a life gives is read from what the game prints anyway: the bot's one JSON line and the
// developer trace (its "ball" records). A figure a build does not print (an older build's
// jellyPoints) is null in the JSON and "n/a" in the page.
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"

namespace app {

int runBalance(const Options& opts);

namespace balance {

// One falling ball as the trace showed it, at play seconds `t` (from the first record of the life).
struct BallSeen {
  float t = 0;
  float fallSpeed = 0;  // world units per second
  int number = 0;
  bool numbered = false;  // a coloured or grey ball, whose number matters for the sums
};

struct LifeRun {
  int seed = 0;
  // "ended", "notEnded" (the bot's frame limit came first), or a failure: "crashed", "timedOut",
  // "badOutput" (exited without the bot's line), "notStarted".
  std::string status;
  int exitCode = -1;
  int signal = 0;
  double wallSeconds = 0;
  std::optional<double> score;
  std::optional<double> lifeSeconds;  // game seconds of play
  std::optional<double> jellyPoints;
  std::string endedBy;  // tag of the fatal ball, empty when none
  // One of grey, colour, killer, other, notEnded, failed: every life has exactly one.
  std::string cause;
  std::vector<BallSeen> balls;
  std::string errorTail;  // the end of a failed child's standard error
  bool played() const { return score.has_value() && lifeSeconds.has_value(); }
};

// The lives of one build in one variant (with or without the lesson).
struct Column {
  std::string build;    // "current" or "base"
  std::string variant;  // "lesson" or "noLesson"
  std::vector<LifeRun> runs;
};

struct Report {
  int lives = 0;
  int jobs = 0;
  double timeoutSeconds = 0;
  std::string dir;
  std::string currentBinary;
  std::string baseBinary;  // empty: no comparison
  std::vector<Column> columns;
};

constexpr double kPaceBinSeconds = 30;
const char* const kCauses[] = {"grey", "colour", "killer", "other", "notEnded", "failed"};

// Writes report.json, the plots and report.html into report.dir. False (with a reason) when a file
// cannot be written; a missing gnuplot is not a failure, the page says so instead.
bool writeReport(const Report& report, std::string& why);

}  // namespace balance
}  // namespace app
