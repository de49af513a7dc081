#include "app/Balance.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/ScriptParser.h"
#include "app/Signals.h"

extern char** environ;

namespace app {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace balance {
namespace {

// The lesson is what a first launch gets; a player who has played once has it done. The same
// script command works on any build that has the `set` command, so a base build is told the same.
constexpr const char* kNoLessonScript = "set GameManager.tutorialDone true\n";

struct Task {
  size_t column = 0;
  int seed = 0;
  std::string binary;
  std::string runDir;
  std::vector<std::string> argv;
};

struct Running {
  Task task;
  pid_t pid = -1;
  Clock::time_point started;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Children get a process group of their own, so that a timed-out one is ended with whatever it
// started; standard input is /dev/null so that no child waits on the terminal.
pid_t spawnChild(const Task& t, std::string& why) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = t.runDir + "/out.txt", err = t.runDir + "/err.txt";
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> argv;
  for (const std::string& a : t.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, t.binary.c_str(), &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    why = std::string("cannot start ") + t.binary + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

// Reads the bot's line and the trace of a child that exited.
void readLife(LifeRun& life, const std::string& runDir) {
  std::istringstream out(slurp(runDir + "/out.txt"));
  std::optional<nlohmann::json> bot;
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("{\"autoplay\"", 0) != 0) continue;
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j["autoplay"].is_object()) bot = j["autoplay"];
  }
  if (!bot || !(*bot)["score"].is_number() || !(*bot)["lifeSeconds"].is_number()) {
    life.status = "badOutput";
    return;
  }
  const nlohmann::json& b = *bot;
  life.score = b["score"].get<double>();
  life.lifeSeconds = b["lifeSeconds"].get<double>();
  if (b.contains("jellyPoints") && b["jellyPoints"].is_number()) life.jellyPoints = b["jellyPoints"].get<double>();
  if (b["endedBy"].is_string()) life.endedBy = b["endedBy"].get<std::string>();
  life.status = b.value("finished", false) || !life.endedBy.empty() ? "ended" : "notEnded";

  std::ifstream trace(runDir + "/trace.jsonl");
  std::optional<double> start;
  for (std::string line; std::getline(trace, line);) {
    auto r = nlohmann::json::parse(line, nullptr, false);
    if (r.is_discarded() || !r.is_object() || !r["t"].is_number()) continue;  // a cut-off last line
    const double t = r["t"].get<double>();
    if (!start) start = t;  // play starts with the spawner's first pass or ball
    if (r.value("kind", "") != "ball") continue;
    const double at = t - *start;
    if (at > *life.lifeSeconds) continue;  // the burst and the countdown are not play
    BallSeen s;
    s.t = static_cast<float>(at);
    s.fallSpeed = r["fallSpeed"].is_number() ? r["fallSpeed"].get<float>() : 0.0f;
    s.number = r["number"].is_number_integer() ? r["number"].get<int>() : 0;
    const std::string tag = r.value("tag", "");
    s.numbered = tag == "colorball" || tag == "greyball" || tag == "tutorialcolorball" || tag == "tutorialgreyball";
    life.balls.push_back(s);
  }
}

std::string causeOf(const LifeRun& life) {
  if (!life.played()) return "failed";
  const std::string& t = life.endedBy;
  if (t.empty()) return "notEnded";
  if (t.find("grey") != std::string::npos) return "grey";
  if (t.find("killer") != std::string::npos) return "killer";
  if (t.find("color") != std::string::npos) return "colour";
  return "other";
}

void finish(Report& report, const Running& r, int status, bool timedOut) {
  Column& col = report.columns[r.task.column];
  LifeRun life;
  life.seed = r.task.seed;
  life.wallSeconds = std::chrono::duration<double>(Clock::now() - r.started).count();
  if (WIFEXITED(status)) life.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) life.signal = WTERMSIG(status);
  if (timedOut) {
    life.status = "timedOut";
  } else if (life.signal != 0 || life.exitCode != 0) {
    life.status = "crashed";
  } else {
    readLife(life, r.task.runDir);
  }
  life.cause = causeOf(life);
  if (life.played()) {
    // The figures are read; what is left of a good life is only its two lines of output.
    std::error_code ec;
    fs::remove_all(r.task.runDir + "/data", ec);
    fs::remove(r.task.runDir + "/trace.jsonl", ec);
  } else {
    std::string err = slurp(r.task.runDir + "/err.txt");
    if (err.size() > 400) err = err.substr(err.size() - 400);
    life.errorTail = printable(err, 400);
  }
  col.runs.push_back(std::move(life));
}

std::string selfBinary() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool runnable(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The report's settings from the options. 0, or the exit code once the reason is printed.
int configure(const Options& opts, Report& report) {
  report.lives = opts.balance;
  report.jobs = opts.jobs > 0 ? opts.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  report.timeoutSeconds = opts.balanceTimeout;
  report.dir = opts.balanceDir.empty() ? std::string("build/balance") : opts.balanceDir;
  report.currentBinary = selfBinary();
  if (report.currentBinary.empty()) {
    std::cerr << "gobble: --balance cannot find its own binary (/proc/self/exe)" << std::endl;
    return 1;
  }
  if (!opts.balanceBase.empty()) {
    if (!runnable(opts.balanceBase)) {
      std::cerr << "gobble: --base '" << printable(opts.balanceBase, 300) << "' is not an executable file" << std::endl;
      return 2;
    }
    report.baseBinary = fs::absolute(opts.balanceBase).string();
  }
  return 0;
}

// Makes the report folder, without the lives of an earlier run, and writes the script that skips
// the lesson into it. The script's path, or "" (with the reason printed) when the folder is unusable.
std::string prepareDir(const Report& report) {
  std::error_code ec;
  fs::create_directories(report.dir, ec);
  const fs::path dir = fs::absolute(report.dir);
  fs::remove_all(dir / "runs", ec);
  const std::string noLesson = (dir / "no-lesson.script").string();
  std::ofstream(noLesson) << kNoLessonScript;
  if (!fs::is_directory(dir) || !fs::exists(noLesson)) {
    std::cerr << "gobble: cannot write the balance report into '" << printable(report.dir, 300) << "'" << std::endl;
    return "";
  }
  return noLesson;
}

void addColumns(Report& report) {
  std::vector<std::pair<std::string, std::string>> builds{{"current", report.currentBinary}};
  if (!report.baseBinary.empty()) builds.emplace_back("base", report.baseBinary);
  for (const auto& b : builds)
    for (const char* v : {"lesson", "noLesson"}) report.columns.push_back(Column{b.first, v, {}});
}

Task taskFor(const Report& report, size_t column, int seed, const fs::path& dir, const std::string& noLesson,
             const std::string& assetsDir) {
  const Column& col = report.columns[column];
  Task t;
  t.column = column;
  t.seed = seed;
  t.binary = col.build == "current" ? report.currentBinary : report.baseBinary;
  t.runDir = (dir / "runs" / col.build / col.variant / std::to_string(seed)).string();
  t.argv = {t.binary, "--headless", "--autoplay", "--seed", std::to_string(seed),
            "--data-dir", t.runDir + "/data", "--trace", t.runDir + "/trace.jsonl"};
  if (col.variant == "noLesson") t.argv.insert(t.argv.end(), {"--script", noLesson});
  if (col.build == "current" && !assetsDir.empty()) t.argv.insert(t.argv.end(), {"--assets", assetsDir});
  return t;
}

// Seed by seed, every column in turn: both builds run under the same load, which keeps their
// realtime factors comparable.
std::vector<Task> makeTasks(const Report& report, const std::string& noLesson, const std::string& assetsDir) {
  const fs::path dir = fs::absolute(report.dir);
  std::vector<Task> tasks;
  for (int seed = 1; seed <= report.lives; ++seed)
    for (size_t c = 0; c < report.columns.size(); ++c) tasks.push_back(taskFor(report, c, seed, dir, noLesson, assetsDir));
  return tasks;
}

// Starts tasks from `next` on while fewer than --jobs children run. A child that cannot start is
// a failed life of its own.
void startMore(Report& report, std::vector<Task>& tasks, size_t& next, std::vector<Running>& running) {
  while (next < tasks.size() && running.size() < static_cast<size_t>(report.jobs)) {
    Task t = std::move(tasks[next++]);
    std::error_code ec;
    fs::create_directories(t.runDir, ec);
    std::string why;
    Running r{t, -1, Clock::now()};
    r.pid = spawnChild(t, why);
    if (r.pid < 0) {
      LifeRun life;
      life.seed = t.seed;
      life.status = "notStarted";
      life.cause = "failed";
      life.errorTail = printable(why, 400);
      report.columns[t.column].runs.push_back(std::move(life));
      continue;
    }
    running.push_back(std::move(r));
  }
}

// Reaps the children that exited and ends those past the timeout. After an interruption they are
// only reaped, not recorded. True when any was reaped.
bool reap(Report& report, std::vector<Running>& running, bool interrupted) {
  const auto limit = std::chrono::duration<double>(report.timeoutSeconds);
  bool reaped = false;
  for (auto it = running.begin(); it != running.end();) {
    int status = 0;
    pid_t done = ::waitpid(it->pid, &status, WNOHANG);
    bool timedOut = false;
    if (done == 0 && Clock::now() - it->started > limit) {
      ::kill(-it->pid, SIGKILL);
      done = ::waitpid(it->pid, &status, 0);
      timedOut = true;
    }
    if (done == 0) {
      ++it;
      continue;
    }
    if (!interrupted) finish(report, *it, status, timedOut);
    it = running.erase(it);
    reaped = true;
  }
  return reaped;
}

// Runs every task, at most --jobs at once. False when a quit signal came first: the children are
// then killed and reaped, and no more start.
bool runTasks(Report& report, std::vector<Task>& tasks) {
  installQuitSignals();
  std::vector<Running> running;
  size_t next = 0;
  bool interrupted = false;
  while (next < tasks.size() || !running.empty()) {
    if (quitSignalled() && !interrupted) {
      interrupted = true;
      for (const Running& r : running) ::kill(-r.pid, SIGKILL);
    }
    if (!interrupted) startMore(report, tasks, next, running);
    if (!reap(report, running, interrupted)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return !interrupted;
}

}  // namespace
}  // namespace balance

int runBalance(const Options& opts) {
  using namespace balance;
  Report report;
  if (const int code = configure(opts, report); code != 0) return code;
  const std::string noLesson = prepareDir(report);
  if (noLesson.empty()) return 1;
  addColumns(report);
  std::vector<Task> tasks = makeTasks(report, noLesson, opts.assetsDir);
  if (!runTasks(report, tasks)) {
    std::cerr << "gobble: the balance run was interrupted; no report written" << std::endl;
    return 1;
  }
  for (Column& col : report.columns)
    std::sort(col.runs.begin(), col.runs.end(), [](const LifeRun& a, const LifeRun& b) { return a.seed < b.seed; });

  std::string why;
  if (!writeReport(report, why)) {
    std::cerr << "gobble: " << printable(why, 600) << std::endl;
    return 1;
  }
  std::cout << "balance: " << report.lives << " seeds, " << report.columns.size() << " columns; report in "
            << (fs::absolute(report.dir) / "report.html").string() << std::endl;
  return 0;
}

}  // namespace app
