#pragma once
// Runs the built game binary for scenario tests and collects what it printed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  // Every stdout line that is a JSON object.
  std::vector<nlohmann::json> json() const {
    std::vector<nlohmann::json> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] == '{') v.push_back(nlohmann::json::parse(line));
    return v;
  }
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The game under test: the build's own binary, or GOBBLE_UNDER_TEST (to show that a scenario
// fails on an older build).
inline std::string gobbleBinary() {
  const char* other = std::getenv("GOBBLE_UNDER_TEST");
  return other && *other ? other : GOBBLE_BINARY;
}

// Runs a shell command line in which GOBBLE stands for the game under test, with SCRIPT on
// standard input, and collects what it printed.
inline RunResult runShell(std::string command, const std::string& script = "", const std::string& tmpDir = "/tmp") {
  static int n = 0;
  std::string base = tmpDir + "/gobble-shell-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
  std::string in = base + ".in", out = base + ".out", err = base + ".err";
  std::ofstream(in, std::ios::binary) << script;
  for (size_t at = command.find("GOBBLE"); at != std::string::npos; at = command.find("GOBBLE", at + 1))
    command.replace(at, 6, quote(gobbleBinary()));
  const std::string cmd = "export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy; { " + command + " ; } < " + quote(in) +
                          " > " + quote(out) + " 2> " + quote(err);
  RunResult r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// Runs `gobble ARGS` with SCRIPT on standard input (when not empty).
inline RunResult runGobble(const std::string& args, const std::string& script = "", const std::string& tmpDir = "/tmp") {
  static int n = 0;
  std::string base = tmpDir + "/gobble-run-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
  std::string in = base + ".in", out = base + ".out", err = base + ".err";
  std::ofstream(in) << script;
  std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + quote(gobbleBinary()) + " " + args +
                    " < " + quote(in) + " > " + quote(out) + " 2> " + quote(err);
  RunResult r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

}  // namespace apptest
