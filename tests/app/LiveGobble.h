#pragma once
// A running game for scenario tests that must act while it runs: script lines go in one by one,
// the test waits for a line on standard output, then signals, kills or quits it.
//
//   LiveGobble g("--headless --data-dir " + dir + " --script -");
//   g.send("scene PlayScene\nframes 2\ninspect ready\n");
//   ASSERT_TRUE(g.waitFor("\"ready\""));
//   g.signal(SIGKILL);
//   g.wait();
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RunGobble.h"

namespace apptest {

class LiveGobble {
 public:
  explicit LiveGobble(const std::string& args) {
    static int n = 0;
    errPath_ = "/tmp/gobble-live-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".err";
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    const std::string cmd = "exec env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + quote(gobbleBinary()) + " " +
                            args + " 2> " + quote(errPath_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toGame_ = in[1];
    fromGame_ = out[0];
    ::fcntl(fromGame_, F_SETFL, ::fcntl(fromGame_, F_GETFL) | O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~LiveGobble() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (toGame_ >= 0) ::close(toGame_);
    if (fromGame_ >= 0) ::close(fromGame_);
    std::remove(errPath_.c_str());
  }
  LiveGobble(const LiveGobble&) = delete;
  LiveGobble& operator=(const LiveGobble&) = delete;

  pid_t pid() const { return pid_; }
  void send(const std::string& text) {
    if (toGame_ >= 0 && ::write(toGame_, text.data(), text.size()) < 0) {
      // The game has gone; wait() tells how.
    }
  }
  // Ends standard input, as the end of a script file does.
  void closeInput() {
    if (toGame_ >= 0) ::close(toGame_);
    toGame_ = -1;
  }
  // Reads standard output until it holds `text`. False after `seconds` or when the game ends first.
  bool waitFor(const std::string& text, double seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const bool open = drain();
      if (out_.find(text) != std::string::npos) return true;
      if (!open || std::chrono::steady_clock::now() > until) return false;
      pollfd p{fromGame_, POLLIN, 0};
      ::poll(&p, 1, 50);
    }
  }
  void signal(int sig) {
    if (pid_ > 0 && status_ == kRunning) ::kill(pid_, sig);
  }
  // The exit status, or 128 + the signal that ended it.
  int wait() {
    if (status_ != kRunning || pid_ <= 0) return status_;
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    drain();
    return status_;
  }
  const std::string& out() const { return out_; }
  std::string err() const {
    std::ifstream f(errPath_, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

 private:
  // Takes what standard output holds now; false once it has ended.
  bool drain() {
    char buf[4096];
    for (;;) {
      const ssize_t got = ::read(fromGame_, buf, sizeof buf);
      if (got > 0) {
        out_.append(buf, static_cast<size_t>(got));
        continue;
      }
      return got < 0;  // EAGAIN: still open, nothing more now; 0: the end
    }
  }
  static constexpr int kRunning = -1000;
  pid_t pid_ = -1;
  int toGame_ = -1, fromGame_ = -1;
  int status_ = kRunning;
  std::string out_;
  std::string errPath_;
};

}  // namespace apptest
