#pragma once
// Script commands, one per line ('#' starts a comment). A bad line stops the run with status 2.
#include <istream>
#include <string>

#include "app/Host.h"

namespace app {

struct ScriptCommand;

class Script {
 public:
  explicit Script(Host& host) : host_(host) {}
  // Runs every line. Returns the exit status: 0, or 2 after a bad line (the reason on stderr).
  int run(std::istream& in);
  // Runs a script file, or standard input for "-". An unreadable file is status 2 as well.
  int runSource(const std::string& source);
  // Runs one line; returns false with a reason for a bad line. Sets quit() on `quit`.
  bool runLine(const std::string& line, std::string& why);
  bool quit() const { return quit_; }

 private:
  // click, call, set and put
  bool runObjectCommand(const ScriptCommand& c, std::string& why);
  Host& host_;
  bool quit_ = false;
};

// The `state` and `inspect` reports.
std::string stateJson(eng::Engine& engine);
std::string inspectJson(eng::Engine& engine, const std::string& name);

}  // namespace app
