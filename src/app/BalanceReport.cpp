// The balance report's numbers, report.json, the gnuplot plots and report.html.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/Balance.h"

// Turns the lives collected for each column into one JSON summary and renders it as data, pictures
// and a page. writeReport summarises the columns first, into results[build][variant]; the tables,
// the ends plot and the pace plot read that JSON, while the distribution plots go back to the runs
// themselves. Drawing comes before both output files because its outcome is written into them. A
// figure with nothing behind it is null in the JSON, and the page's formatters turn null into
// "n/a". A plot's name ties its script, its picture and its section of the page together, so it
// must be spelled the same in all of them.
extern char** environ;

namespace app::balance {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// ------------------------------------------------------------------ numbers

double quantile(std::vector<double> v, double q) {
  // Sorts its own copy, so callers may pass values in any order. The list must not be empty:
  // size() - 1 would wrap around. Callers test for that first.
  std::sort(v.begin(), v.end());
  // The quantile lies between two neighbours and is interpolated. For 10, 20, 30, 40 and q = 0.25,
  // at is 0.75, so lo is 0, hi is 1 and the result is 10 + 10 * 0.75 = 17.5.
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(at));
  // At q = 1 lo is already the last index; the clamp keeps hi inside the list, and the
  // interpolation then adds nothing.
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// Null rather than zeros for an empty list, so that a column in which no life was played shows
// "n/a" instead of a score of 0.
json spread(const std::vector<double>& v) {
  if (v.empty()) return nullptr;
  double sum = 0;
  for (double x : v) sum += x;
  return {{"min", quantile(v, 0)},    {"p10", quantile(v, 0.1)},    {"p25", quantile(v, 0.25)},
          {"median", quantile(v, 0.5)}, {"p75", quantile(v, 0.75)}, {"p90", quantile(v, 0.9)},
          {"max", quantile(v, 1)},    {"mean", sum / static_cast<double>(v.size())}};
}

// Keeps an unknown figure apart from a real 0 in the JSON.
json optional(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

// What one pass over a column's lives gathers.
struct Tally {
  // Counts all lives, failed ones included, so the causes add up to the number of runs.
  std::map<std::string, int> causes;
  // Starts with the four failure statuses at 0, so that report.json lists them even when no child
  // failed.
  std::map<std::string, int> failed{{"crashed", 0}, {"timedOut", 0}, {"badOutput", 0}, {"notStarted", 0}};
  // One entry per played life that has the figure. lifeShares leaves out lives that scored 0, and
  // realtime those without a measured wall time, so the lists can differ in length.
  std::vector<double> scores, lives, lifeShares, realtime;
  double scoreSum = 0, jellySum = 0, lifeSum = 0, wallSum = 0;
  bool jellyKnown = true;  // false once a life's build did not report its jelly points
  int withJelly = 0;
};

// Counts the cause before the played() test, so a failed life still appears under "failed" there;
// past that test score and lifeSeconds are known to hold values and can be dereferenced.
void addLife(Tally& t, const LifeRun& r) {
  ++t.causes[r.cause];
  if (!r.played()) {
    ++t.failed[r.status];
    return;
  }
  t.scores.push_back(*r.score);
  t.lives.push_back(*r.lifeSeconds);
  t.scoreSum += *r.score;
  // Play time and wall time are summed over the same lives. Adding one without the other would
  // skew the overall factor, and a wall time of 0 would divide by zero.
  if (r.wallSeconds > 0) {
    t.realtime.push_back(*r.lifeSeconds / r.wallSeconds);
    t.lifeSum += *r.lifeSeconds;
    t.wallSum += r.wallSeconds;
  }
  if (!r.jellyPoints) {
    t.jellyKnown = false;
  } else {
    // The cap keeps a life's share within 1 even if the jelly points reported exceed the final
    // score.
    const double j = std::min(*r.jellyPoints, *r.score);
    t.jellySum += j;
    if (j > 0) ++t.withJelly;
    if (*r.score > 0) t.lifeShares.push_back(j / *r.score);
  }
}

Tally tally(const Column& col) {
  Tally t;
  // endsPlot and endsRows read the causes through a const json, whose operator[] needs the key to
  // exist. A cause that ended no life must therefore be present with a count of 0.
  for (const char* c : kCauses) t.causes[c] = 0;
  for (const LifeRun& r : col.runs) addLife(t, r);
  return t;
}

// "share" weighs lives by their points, the median treats them alike. With scores 100 and 300 and
// jelly points 50 and 30, share is 80 / 400 = 0.2, while the life shares 0.5 and 0.1 have the
// median 0.3. One life without jelly points makes the whole object null, since a partial sum would
// understate the share.
json jellyOf(const Tally& t) {
  if (!t.jellyKnown || t.scores.empty()) return nullptr;
  return {{"share", t.scoreSum > 0 ? t.jellySum / t.scoreSum : 0.0},
          {"medianLifeShare", t.lifeShares.empty() ? json(nullptr) : json(quantile(t.lifeShares, 0.5))},
          {"livesWithJelly", t.withJelly}};
}

// "overall" divides total play by total wall time, so slow lives weigh more than in the median.
// Two lives of 60 s that took 1 s and 3 s give 120 / 4 = 30 overall, but a median of 40. A
// non-empty list means wallSum is above 0.
json realtimeOf(const Tally& t) {
  if (t.realtime.empty()) return nullptr;
  return {{"overall", t.lifeSum / t.wallSum}, {"median", quantile(t.realtime, 0.5)}, {"min", quantile(t.realtime, 0)}};
}

// One bin of the pace, or null when too few lives reach it.
json paceBin(const Column& col, int bin, size_t needed) {
  // Bins are half open: bin 1 covers 30 up to but not including 60 seconds, so a ball at exactly
  // 30 s counts there and not in bin 0.
  const double from = bin * kPaceBinSeconds, to = from + kPaceBinSeconds;
  double exposure = 0, fall = 0, number = 0;
  size_t alive = 0, balls = 0, numbered = 0;
  for (const LifeRun& r : col.runs) {
    // A life that ended exactly at the bin's start spent no time in it and does not count as
    // reaching it.
    if (!r.played() || *r.lifeSeconds <= from) continue;
    ++alive;
    // A life adds only the time it spent in the bin: one of 70 s adds 10 s to the bin from 60 to
    // 90. Dividing by the full 30 s would make the pace seem to drop wherever lives end.
    exposure += std::min(*r.lifeSeconds, to) - from;
    for (const BallSeen& b : r.balls) {
      if (b.t < from || b.t >= to) continue;
      ++balls;
      fall += b.fallSpeed;
      // The number is averaged over coloured and grey balls only, the fall speed over all balls,
      // hence two counters.
      if (b.numbered) ++numbered, number += b.number;
    }
  }
  // needed is at least 1, so this also ends the series once no life reaches the bin.
  if (alive < needed || exposure <= 0) return nullptr;
  // The rate is balls over the summed exposure: 12 balls in 40 s of play by several lives is 0.3
  // per second. The two means are null when the bin had no ball to average.
  return {{"fromSeconds", from},
          {"toSeconds", to},
          {"lives", alive},
          {"ballsPerSecond", static_cast<double>(balls) / exposure},
          {"meanNumber", numbered ? json(number / static_cast<double>(numbered)) : json(nullptr)},
          {"meanFallSpeed", balls ? json(fall / static_cast<double>(balls)) : json(nullptr)}};
}

// The pace over play time: balls per second of play by the lives still playing in each bin,
// with the mean number of the coloured and grey ones and the mean fall speed of all. A bin is
// shown while a tenth of the lives (at least one) still reach it, so that one long life does not
// draw the tail alone.
json paceOf(const Column& col, size_t played) {
  // An explicit array, so that a column without any bin gives an empty list and not null.
  json pace = json::array();
  // A tenth of the played lives, rounded up: 25 lives need 3, 20 need 2, and 0 still needs 1.
  const size_t needed = std::max<size_t>(1, (played + 9) / 10);
  // Needs no upper bound: the number of lives reaching a bin can only fall as bins get later.
  // Stopping at the first null also leaves no gaps, so a bin's place in the array is its number,
  // which paceRows relies on.
  for (int bin = 0;; ++bin) {
    json b = paceBin(col, bin, needed);
    if (b.is_null()) break;
    pace.push_back(std::move(b));
  }
  return pace;
}

// Keeps the figures of single lives beside the summary. The balls are given only as a count, and
// "stderr" appears only where a life has an error tail.
json runsOf(const Column& col) {
  json runs = json::array();
  for (const LifeRun& r : col.runs) {
    runs.push_back({{"seed", r.seed},
                    {"status", r.status},
                    {"cause", r.cause},
                    {"exitCode", r.exitCode},
                    {"signal", r.signal},
                    {"wallSeconds", r.wallSeconds},
                    {"score", optional(r.score)},
                    {"lifeSeconds", optional(r.lifeSeconds)},
                    {"jellyPoints", optional(r.jellyPoints)},
                    {"endedBy", r.endedBy.empty() ? json(nullptr) : json(r.endedBy)},
                    {"balls", r.balls.size()}});
    if (!r.errorTail.empty()) runs.back()["stderr"] = r.errorTail;
  }
  return runs;
}

// Builds the object found at results[build][variant]. Its keys are looked up by name in the plots
// and the table rows, so renaming one here means changing those too.
json summarise(const Column& col) {
  const Tally t = tally(col);
  json s;
  s["lives"] = col.runs.size();
  s["played"] = t.scores.size();
  int failedTotal = 0;
  // The total is summed from the tally before it is stored next to the single statuses, so it does
  // not count itself.
  for (const auto& [k, n] : t.failed) failedTotal += n;
  s["failed"] = t.failed;
  s["failed"]["total"] = failedTotal;
  s["endedBy"] = t.causes;
  s["score"] = spread(t.scores);
  s["lifeSeconds"] = spread(t.lives);
  s["jelly"] = jellyOf(t);
  s["realtimeFactor"] = realtimeOf(t);
  s["pace"] = paceOf(col, t.lives.size());
  s["runs"] = runsOf(col);
  return s;
}

// ------------------------------------------------------------------ plots

std::string label(const std::string& build, const std::string& variant, bool compare) {
  // The build is named only when there is a base to compare with; otherwise the variant alone
  // tells the columns apart.
  std::string v = variant == "lesson" ? "with the lesson" : "without the lesson";
  return compare ? (build == "current" ? "this build, " : "base, ") + v : v;
}

// Colour by variant, dashes for the base build: a comparison reads as pairs of like lines.
std::string lineStyle(const std::string& build, const std::string& variant) {
  const char* colour = variant == "lesson" ? "#1f6fb4" : "#e07b00";
  return std::string("lc rgb '") + colour + "' lw 2" + (build == "base" ? " dt (8,5)" : "");
}

// Quotes text for a gnuplot script. In a single-quoted gnuplot string backslashes stay as they are
// and a quote is written twice, so it's becomes 'it''s'. File paths and titles go through here.
std::string gpString(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

// One line of a plot: the data file it reads, its name in the key and its gnuplot style options.
struct Series {
  std::string file, title, style;
};

// A cumulative distribution: each value against the share of lives at or below it.
bool writeCdf(const std::string& path, std::vector<double> v) {
  // After sorting, the value at index i has i + 1 values at or below it. For 9, 5, 7 the lines are
  // 5 at 0.333, 7 at 0.667 and 9 at 1. Equal values give several lines at one x, the last of which
  // holds their true share.
  std::sort(v.begin(), v.end());
  std::ofstream f(path);
  for (size_t i = 0; i < v.size(); ++i) f << v[i] << ' ' << static_cast<double>(i + 1) / static_cast<double>(v.size()) << '\n';
  return static_cast<bool>(f);
}

// noenhanced makes gnuplot print text as it stands; otherwise characters such as _ and ^ would be
// taken as markup.
std::string terminal(const fs::path& png, int width, int height) {
  return "set terminal pngcairo size " + std::to_string(width) + "," + std::to_string(height) +
         " font 'DejaVu Sans,11' noenhanced\nset output " + gpString(png.string()) + "\n";
}

// "with steps" holds the share level until the next value and then jumps, which is how a
// distribution of single lives behaves; joined points would suggest values in between. Backslash
// and newline continue the one plot command over several lines.
std::string plotLines(const std::vector<Series>& series, const std::string& using_) {
  std::string s = "plot ";
  for (size_t i = 0; i < series.size(); ++i) {
    if (i) s += ", \\\n     ";
    s += gpString(series[i].file) + " using " + using_ + " with steps " + series[i].style + " title " + gpString(series[i].title);
  }
  return s + "\n";
}

// Runs gnuplot on a script, argv only, at most 30 seconds. "" when it drew; else why not.
std::string runGnuplot(const fs::path& script) {
  // The strings are named variables because argv points into them; they must live until the spawn
  // call has returned.
  const std::string prog = "gnuplot", arg = script.string();
  char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // Only standard error is captured, beside the script, and the failure message below names this
  // file.
  const std::string err = script.string() + ".err";
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, prog.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawnp returns the error number instead of setting errno. drawPlots compares the "not
  // installed" text word for word to stop trying, so change both together.
  if (rc != 0) return rc == ENOENT ? "gnuplot is not installed" : std::string("gnuplot did not start: ") + std::strerror(rc);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs, so the loop can watch the clock
  // between short sleeps.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "gnuplot took longer than 30 seconds";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The status can be read as an exit code only if the child exited by itself; death by a signal
  // counts as failure as well.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "gnuplot failed (see " + fs::path(err).filename().string() + ")";
  return "";
}

struct Plot {
  std::string name;  // file stem: NAME.gp, NAME.png
  std::string script;
};

// What every plot needs: where its files go and how its columns are named.
struct PlotFrame {
  // The frame only refers to the report, the folder and the results, so it must not outlive the
  // call to plots() that builds it.
  const Report& report;
  const fs::path& dir;
  const json& results;
  bool compare;

  std::string dataFile(const std::string& what, const Column& c) const {
    // Build and variant are part of the name, as in score-current-lesson.dat, so the columns do
    // not overwrite each other's data.
    return (dir / (what + "-" + c.build + "-" + c.variant + ".dat")).string();
  }
  Series series(const std::string& file, const Column& c) const {
    return {file, label(c.build, c.variant, compare), lineStyle(c.build, c.variant)};
  }
};

// A distribution line per column that has values; a column with none is left out.
std::vector<Series> cdfSeries(const PlotFrame& pf, const std::string& what,
                              const std::function<std::vector<double>(const Column&)>& values) {
  std::vector<Series> series;
  // The data files are written at once, while the script that names them is run later by
  // drawPlots. An empty list is skipped, which also spares writeCdf a file without lines.
  for (const Column& c : pf.report.columns) {
    const std::vector<double> v = values(c);
    if (v.empty()) continue;
    const std::string file = pf.dataFile(what, c);
    writeCdf(file, v);
    series.push_back(pf.series(file, c));
  }
  return series;
}

// Scores and life lengths, as distributions.
void distributionPlots(const PlotFrame& pf, std::vector<Plot>& out) {
  for (const char* what : {"score", "life"}) {
    // The word serves as data file prefix, picture name and plot name, and it also chooses which
    // figure of a life is taken.
    const bool score = std::string(what) == "score";
    const std::vector<Series> series = cdfSeries(pf, what, [score](const Column& c) {
      // Scores below 1 are raised to 1 because a log axis has no place for 0. The lift affects the
      // drawing only; the tables are made from the summary.
      std::vector<double> v;
      for (const LifeRun& r : c.runs)
        if (r.played()) v.push_back(score ? std::max(1.0, *r.score) : *r.lifeSeconds);
      return v;
    });
    if (series.empty()) continue;
    std::string s = terminal(pf.dir / (std::string(what) + ".png"), 900, 520);
    s += "set grid\nset key bottom right\nset yrange [0:1]\nset ylabel 'share of lives at or below'\n";
    if (score) {
      // The format prints axis numbers with a unit letter, 20000 as 20k.
      s += "set logscale x\nset format x '%.0s%c'\nset xlabel 'score at the end of the life (log scale; 0 drawn at 1)'\n"
           "set title 'Score distribution'\n";
    } else {
      s += "set xlabel 'life length (seconds of play)'\nset title 'Life length'\n";
    }
    out.push_back({what, s + plotLines(series, "1:2")});
  }
}

// What ended each life: the share of lives per cause, one bar per column.
Plot endsPlot(const PlotFrame& pf) {
  // One line per cause and one field per report column, the layout gnuplot's histogram style
  // expects. Unlike the other plots this one is made even when no life was played.
  const std::string file = (pf.dir / "ends.dat").string();
  std::ofstream f(file);
  for (const char* cause : kCauses) {
    f << cause;
    for (const Column& c : pf.report.columns) {
      const json& s = pf.results[c.build][c.variant];
      const double lives = s["lives"].get<double>();
      // Failed lives are part of the total, so the bars of one column add up to 1 over the causes.
      f << ' ' << (lives > 0 ? s["endedBy"][cause].get<double>() / lives : 0.0);
    }
    f << '\n';
  }
  std::string s = terminal(pf.dir / "ends.png", 900, 420);
  s += "set style data histograms\nset style histogram clustered gap 1\nset style fill solid 0.85 border -1\n"
       "set boxwidth 0.9\nset grid ytics\nset yrange [0:1]\nset ylabel 'share of lives'\n"
       "set title 'What ended each life'\nset key top right\n";
  s += "plot ";
  for (size_t i = 0; i < pf.report.columns.size(); ++i) {
    const Column& c = pf.report.columns[i];
    // The variant sets the hue as in the line plots; the base build gets the paler shade.
    const char* colour = c.variant == "lesson" ? (c.build == "base" ? "#9cc3e6" : "#1f6fb4")
                                               : (c.build == "base" ? "#f3c186" : "#e07b00");
    if (i) s += ", \\\n     ";
    // Field 1 holds the cause, so report column i is in field i + 2. Only the first series reads
    // the axis labels through xtic(1), as the causes are the same for all.
    s += gpString(file) + " using " + std::to_string(i + 2) + (i == 0 ? ":xtic(1)" : "") + " lc rgb '" + colour +
         "' title " + gpString(label(c.build, c.variant, pf.compare));
  }
  return {"ends", s + "\n"};
}

// The jellies' share of each life's score; a column whose build does not report jellies has none.
void jellyPlot(const PlotFrame& pf, std::vector<Plot>& out) {
  const std::vector<Series> series = cdfSeries(pf, "jelly", [](const Column& c) {
    std::vector<double> v;
    for (const LifeRun& r : c.runs) {
      if (!r.played()) continue;
      // One life without jelly points empties the list for the whole column, so cdfSeries leaves
      // it out, in line with jellyOf giving null.
      if (!r.jellyPoints) return std::vector<double>();
      // A life that scored 0 has no share to speak of and would divide by zero.
      if (*r.score > 0) v.push_back(std::min(*r.jellyPoints, *r.score) / *r.score);
    }
    return v;
  });
  if (series.empty()) return;
  std::string s = terminal(pf.dir / "jelly.png", 900, 420);
  // The doubled quote in life''s is an escaped quote inside gnuplot's single-quoted string.
  s += "set grid\nset key bottom right\nset xrange [0:1]\nset yrange [0:1]\n"
       "set xlabel 'share of the life''s score that came from jellies'\nset ylabel 'share of lives at or below'\n"
       "set title 'Score from jellies'\n";
  out.push_back({"jelly", s + plotLines(series, "1:2")});
}

// One panel of the pace plot: data column `column` of every series.
std::string pacePanel(const std::vector<Series>& series, const std::string& column, const std::string& ylabel, bool last) {
  std::string p = "set ylabel " + gpString(ylabel) + "\n";
  // The panels are stacked on one time axis, so only the lowest names it. The label has to be
  // unset for the others because gnuplot settings carry over from panel to panel.
  p += last ? "set xlabel 'seconds of play'\n" : "unset xlabel\n";
  p += "plot ";
  for (size_t i = 0; i < series.size(); ++i) {
    if (i) p += ", \\\n     ";
    p += gpString(series[i].file) + " using 1:" + column + " with linespoints pt 7 ps 0.5 " + series[i].style +
         " title " + gpString(series[i].title);
  }
  return p + "\n";
}

// The pace over play time, three panels on one time axis.
void pacePlot(const PlotFrame& pf, std::vector<Plot>& out) {
  std::vector<Series> series;
  for (const Column& c : pf.report.columns) {
    // Reads the finished bins from the summary instead of computing them again, so plot and table
    // show the same numbers.
    const json& pace = pf.results[c.build][c.variant]["pace"];
    if (pace.empty()) continue;
    const std::string file = pf.dataFile("pace", c);
    std::ofstream f(file);
    // A null mean is written as NaN, which gnuplot leaves undrawn. An empty field would shift the
    // later columns and put the fall speed where the mean number belongs.
    auto cell = [](const json& v) { return v.is_number() ? std::to_string(v.get<double>()) : std::string("NaN"); };
    for (const json& b : pace)
      f << (b["fromSeconds"].get<double>() + kPaceBinSeconds / 2) << ' ' << cell(b["ballsPerSecond"]) << ' '
        << cell(b["meanNumber"]) << ' ' << cell(b["meanFallSpeed"]) << '\n';
    series.push_back(pf.series(file, c));
  }
  if (series.empty()) return;
  std::string s = terminal(pf.dir / "pace.png", 900, 860);
  // The fixed left margin lines the three panels up although their axis numbers differ in width.
  s += "set multiplot layout 3,1 title 'Pace over play time (" + std::to_string(static_cast<int>(kPaceBinSeconds)) +
       " s bins)'\nset grid\nset key top left\nset lmargin 10\n";
  s += pacePanel(series, "2", "balls per second", false);
  // The key is switched off after the first panel, whose line styles hold for the other two.
  s += "set key off\n" + pacePanel(series, "3", "mean number", false) + pacePanel(series, "4", "fall speed (units/s)", true);
  out.push_back({"pace", s + "unset multiplot\n"});
}

// Realtime factor per life.
void realtimePlot(const PlotFrame& pf, std::vector<Plot>& out) {
  const std::vector<Series> series = cdfSeries(pf, "realtime", [](const Column& c) {
    std::vector<double> v;
    // Lives of length 0 are left out here because the factor is drawn on a log axis.
    for (const LifeRun& r : c.runs)
      if (r.played() && r.wallSeconds > 0 && *r.lifeSeconds > 0) v.push_back(*r.lifeSeconds / r.wallSeconds);
    return v;
  });
  if (series.empty()) return;
  std::string s = terminal(pf.dir / "realtime.png", 900, 420);
  s += "set grid\nset key top left\nset logscale x\nset format x '%.0s%c'\nset yrange [0:1]\n"
       "set xlabel 'seconds of play per second of wall time (log scale)'\nset ylabel 'share of lives at or below'\n"
       "set title 'Realtime factor'\n";
  out.push_back({"realtime", s + plotLines(series, "1:2")});
}

// A plot without data adds nothing to the list, and section() then shows neither picture nor note
// for it. Making the list already writes the data files.
std::vector<Plot> plots(const Report& report, const fs::path& dir, const json& results) {
  const PlotFrame pf{report, dir, results, !report.baseBinary.empty()};
  std::vector<Plot> out;
  distributionPlots(pf, out);
  out.push_back(endsPlot(pf));
  jellyPlot(pf, out);
  pacePlot(pf, out);
  realtimePlot(pf, out);
  return out;
}

// ------------------------------------------------------------------ page

std::string html(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '&': o += "&amp;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

// Accepts any JSON value, so callers can hand over a figure without testing it for null. Rounds to
// the given decimals: 12.34 with 1 gives 12.3.
std::string number(const json& v, int decimals = 0) {
  if (!v.is_number()) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v.get<double>());
  return buf;
}

// Takes a share from 0 to 1: 0.256 becomes 25.6%.
std::string percent(const json& v) {
  if (!v.is_number()) return "n/a";
  return number(v.get<double>() * 100, 1) + "%";
}

// A table of one figure: a row per measure, a column per build and variant.
struct Row {
  std::string name;
  // Receives the summary of one column and returns plain text; table() does the escaping, so
  // markup returned here would show up literally.
  std::function<std::string(const json& summary)> cell;
};

std::string table(const Report& report, const json& results, const std::vector<Row>& rows) {
  const bool compare = !report.baseBinary.empty();
  std::string t = "<table><tr><th></th>";
  for (const Column& c : report.columns) t += "<th>" + html(label(c.build, c.variant, compare)) + "</th>";
  t += "</tr>\n";
  for (const Row& r : rows) {
    t += "<tr><td>" + html(r.name) + "</td>";
    for (const Column& c : report.columns) t += "<td>" + html(r.cell(results[c.build][c.variant])) + "</td>";
    t += "</tr>\n";
  }
  return t + "</table>\n";
}

std::vector<Row> spreadRows(const std::string& key, int decimals) {
  std::vector<Row> rows;
  for (const char* q : {"min", "p10", "p25", "median", "p75", "p90", "max", "mean"})
    rows.push_back({q, [key, q, decimals](const json& s) {
                      // The lambda outlives this loop: key is copied, and q points to a string
                      // literal, which lasts as long as the program. The spread is null when the
                      // column had no played life.
                      return s[key].is_object() ? number(s[key][q], decimals) : std::string("n/a");
                    }});
  return rows;
}

std::string section(const std::string& title, const std::string& plot, const std::map<std::string, std::string>& drawn,
                    const std::string& explain, const std::string& tables) {
  // The title is escaped, but explain and tables go in as ready HTML.
  std::string s = "<h2>" + html(title) + "</h2>\n<p>" + explain + "</p>\n<div class=\"fig\">";
  // Three cases: an empty reason means the picture exists, a filled one is shown as a note, and a
  // name that is absent had no data to plot.
  auto it = drawn.find(plot);
  if (it != drawn.end() && it->second.empty())
    s += "<img src=\"" + html(plot) + ".png\" alt=\"" + html(title) + "\">";
  else if (it != drawn.end())
    s += "<p class=\"note\">No plot: " + html(it->second) + ".</p>";
  return s + "<div>" + tables + "</div></div>\n";
}

// Writes every plot's script and draws it. Plot name -> "" when drawn, else why not; a missing
// gnuplot is said once in `gnuplotMissing` and not looked for again.
std::map<std::string, std::string> drawPlots(const Report& report, const fs::path& dir, const json& results,
                                             std::string& gnuplotMissing) {
  std::map<std::string, std::string> drawn;
  std::error_code ec;
  // Pictures from an earlier run go first. A leftover one would pass the existence test below and
  // be shown as this run's result. A new plot's name has to be added to this list.
  for (const char* stale : {"score", "life", "ends", "jelly", "pace", "realtime"}) fs::remove(dir / (std::string(stale) + ".png"), ec);
  for (const Plot& p : plots(report, dir, results)) {
    const fs::path script = dir / (p.name + ".gp");
    // The temporary stream is closed at the end of this statement, so gnuplot finds the complete
    // script. It is written even without gnuplot, which leaves script and data ready to be drawn
    // later.
    std::ofstream(script) << p.script;
    if (!gnuplotMissing.empty()) {
      drawn[p.name] = gnuplotMissing;
      continue;
    }
    std::string r = runGnuplot(script);
    if (r == "gnuplot is not installed") gnuplotMissing = r;
    // A zero exit code alone does not prove that there is a picture, and the page must not link to
    // a file that does not exist.
    if (r.empty() && !fs::exists(dir / (p.name + ".png"))) r = "gnuplot wrote no picture";
    drawn[p.name] = r;
  }
  return drawn;
}

json reportJson(const Report& report, const json& results, const std::map<std::string, std::string>& drawn,
                const std::string& gnuplotMissing) {
  json j;
  j["lives"] = report.lives;
  // The JSON library reads a braced list as an object when each element is a pair starting with a
  // string, as here. The plain strings given to "variants" below become an array.
  j["seeds"] = {{"from", 1}, {"to", report.lives}};
  j["jobs"] = report.jobs;
  j["timeoutSeconds"] = report.timeoutSeconds;
  j["paceBinSeconds"] = kPaceBinSeconds;
  j["builds"] = {{"current", report.currentBinary}};
  if (!report.baseBinary.empty()) j["builds"]["base"] = report.baseBinary;
  j["variants"] = {"lesson", "noLesson"};
  j["plots"] = json::object();
  // A plot that was tried but not drawn is null; one that had no data does not appear at all.
  for (const auto& [name, r] : drawn) j["plots"][name] = r.empty() ? json(name + ".png") : json(nullptr);
  if (!gnuplotMissing.empty()) j["plotsNote"] = gnuplotMissing;
  j["results"] = results;
  return j;
}

// A file that cannot be opened leaves the stream in a failed state, so the one test after writing
// covers that case too.
bool writeFile(const fs::path& path, const std::string& text, std::string& why) {
  std::ofstream f(path);
  f << text;
  if (!f) {
    why = "cannot write " + path.string();
    return false;
  }
  return true;
}

// gnuplotMissing is filled only when the program was not found; other drawing errors appear in the
// section of the plot concerned.
std::string pageHead(const Report& report, const std::string& gnuplotMissing) {
  const bool compare = !report.baseBinary.empty();
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Gobble balance report</title>\n<style>\n"
      "body{font-family:sans-serif;margin:2em;max-width:1500px}table{border-collapse:collapse;margin:0 0 1em 0}"
      "td,th{border:1px solid #ccc;padding:2px 8px;text-align:right}th{background:#f3f3f3}td:first-child{text-align:left}"
      ".fig{display:flex;gap:1.5em;align-items:flex-start;flex-wrap:wrap}.fig img{max-width:900px;border:1px solid #ddd}"
      ".note{color:#a33}\n</style></head><body>\n<h1>Gobble balance report</h1>\n";
  page += "<p>" + std::to_string(report.lives) + " bot lives per column, seeds 1 to " + std::to_string(report.lives) +
          ", each with the lesson (a first launch) and without it (<code>tutorialDone</code> set); " +
          std::to_string(report.jobs) + " at once, each stopped after " + number(report.timeoutSeconds) +
          " s. This build: <code>" + html(report.currentBinary) + "</code>" +
          (compare ? "; base: <code>" + html(report.baseBinary) + "</code>" : std::string()) + ".</p>\n";
  if (!gnuplotMissing.empty())
    page += "<p class=\"note\">" + html(gnuplotMissing) + " (Debian: gnuplot-nox): the figures are in the tables only.</p>\n";
  return page;
}

std::vector<Row> endsRows() {
  std::vector<Row> rows;
  // Shows plain counts, where the plot shows shares; the "lives" row below gives the total to
  // relate them to.
  for (const char* cause : kCauses)
    rows.push_back({cause, [cause](const json& s) { return number(s["endedBy"][cause]); }});
  rows.push_back({"lives", [](const json& s) { return number(s["lives"]); }});
  return rows;
}

// A row of one figure of an object in the summary that is null for some columns.
Row objectRow(const std::string& name, const char* object, const char* key, std::function<std::string(const json&)> show) {
  // The object and key pointers are kept in the lambda, so pass string literals. A null object
  // gives "n/a" directly, while a null value inside it, such as medianLifeShare, is left to show.
  return {name, [object, key, show](const json& s) { return s[object].is_object() ? show(s[object][key]) : std::string("n/a"); }};
}

// Needed because number() cannot be passed as a one-argument function: its default for decimals
// does not apply through std::function.
std::string wholeNumber(const json& v) { return number(v); }

// The pace table: every other bin of the first few minutes, enough to read beside the plot.
std::vector<Row> paceRows() {
  std::vector<Row> rows;
  // Takes bins 0, 2, 4 and so on up to 10, which are 0-30 s, 60-90 s and finally 300-330 s.
  for (int bin = 0; bin < 12; bin += 2) {
    const std::string at = std::to_string(static_cast<int>(bin * kPaceBinSeconds)) + "-" +
                           std::to_string(static_cast<int>((bin + 1) * kPaceBinSeconds)) + " s";
    auto get = [bin](const json& s, const char* key, int decimals) {
      const json& pace = s["pace"];
      // The position in the array is the bin number, as paceOf leaves no gaps. A column whose
      // lives ended earlier has a shorter array and shows "n/a".
      return static_cast<size_t>(bin) < pace.size() ? number(pace[static_cast<size_t>(bin)][key], decimals) : std::string("n/a");
    };
    rows.push_back({at + ": balls/s", [get](const json& s) { return get(s, "ballsPerSecond", 2); }});
    rows.push_back({at + ": mean number", [get](const json& s) { return get(s, "meanNumber", 1); }});
    rows.push_back({at + ": fall speed", [get](const json& s) { return get(s, "meanFallSpeed", 2); }});
  }
  return rows;
}

std::string figureSections(const Report& report, const json& results, const std::map<std::string, std::string>& drawn) {
  // The second argument of each section must equal the name its plot was given, or the section
  // appears without its picture and without a note.
  std::string page = section("Score", "score", drawn,
                             "Each line climbs through the lives' final scores: where it crosses 0.5 is the median; a line "
                             "further right means higher scores.",
                             table(report, results, spreadRows("score", 0)));
  page += section("Life length", "life", drawn, "Seconds of play from the first frame in the play field to the fatal contact.",
                  table(report, results, spreadRows("lifeSeconds", 1)));
  page += section("What ended each life", "ends", drawn,
                  "grey: a grey ball took the value to 0 or below; colour: a coloured ball took it to 50 or more; "
                  "killer: a killer ball; notEnded: still alive at the bot's frame limit; failed: the child crashed, "
                  "timed out or printed no result.",
                  table(report, results, endsRows()));
  page += section("Score from jellies", "jelly", drawn,
                  "The points each jelly brought (it doubles the score it finds) over the life's score; n/a for a "
                  "build that does not report them.",
                  table(report, results,
                        {objectRow("share of all points", "jelly", "share", percent),
                         objectRow("median share per life", "jelly", "medianLifeShare", percent),
                         objectRow("lives with a jelly", "jelly", "livesWithJelly", wholeNumber)}));
  page += section("Pace", "pace", drawn,
                  "Balls that came into play per second of play, the mean number on the coloured and grey ones, and "
                  "the mean fall speed (world units per second), over the lives still playing in each bin.",
                  table(report, results, paceRows()));
  page += section("Realtime factor", "realtime", drawn,
                  "Seconds of play per second of wall time, start-up and the game-over burst included, with the trace "
                  "being written; it depends on the machine's load.",
                  table(report, results,
                        {objectRow("overall", "realtimeFactor", "overall", wholeNumber),
                         objectRow("median life", "realtimeFactor", "median", wholeNumber),
                         objectRow("slowest life", "realtimeFactor", "min", wholeNumber)}));
  return page;
}

// The lives that gave no figures, with how their child ended; their output stays under runs/.
std::string failuresSection(const Report& report) {
  // A signal of 0 means that the child was not ended by one, so the exit code is shown instead.
  // For a child that never started this is the default, "exit -1".
  const bool compare = !report.baseBinary.empty();
  std::string failures;
  for (const Column& c : report.columns)
    for (const LifeRun& r : c.runs)
      if (!r.played())
        failures += "<tr><td>" + html(label(c.build, c.variant, compare)) + "</td><td>" + std::to_string(r.seed) +
                    "</td><td>" + html(r.status) + "</td><td>" +
                    (r.signal ? "signal " + std::to_string(r.signal) : "exit " + std::to_string(r.exitCode)) +
                    "</td><td style=\"text-align:left\"><code>" + html(r.errorTail) + "</code></td></tr>\n";
  std::string s = "<h2>Failed children</h2>\n";
  s += failures.empty() ? "<p>None.</p>\n"
                        : "<p>Kept with their output under <code>runs/</code>.</p><table><tr><th>column</th><th>seed</th>"
                          "<th>status</th><th>end</th><th>standard error (end)</th></tr>\n" + failures + "</table>\n";
  return s;
}

}  // namespace

bool writeReport(const Report& report, std::string& why) {
  // The data and picture paths in the gnuplot scripts are built from this folder; being absolute,
  // they do not depend on the directory gnuplot is run from.
  const fs::path dir = fs::absolute(report.dir);
  json results = json::object();
  for (const Column& c : report.columns) results[c.build][c.variant] = summarise(c);

  // Plots first: whether they were drawn goes into the JSON and the page.
  std::string gnuplotMissing;
  const std::map<std::string, std::string> drawn = drawPlots(report, dir, results, gnuplotMissing);
  // If the JSON cannot be written the page is not attempted, and why holds the reason. Plots that
  // could not be drawn do not make the report fail.
  if (!writeFile(dir / "report.json", reportJson(report, results, drawn, gnuplotMissing).dump(1) + "\n", why)) return false;

  const std::string page = pageHead(report, gnuplotMissing) + figureSections(report, results, drawn) +
                           failuresSection(report) + "</body></html>\n";
  return writeFile(dir / "report.html", page, why);
}

}  // namespace app::balance
