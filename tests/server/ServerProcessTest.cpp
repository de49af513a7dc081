// build/gobble-server as a process: its command line, its log, and SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RawConnection.h"
#include "TempDir.h"

namespace server::testing {
namespace {

// The server's process with its standard error read through a pipe.
class ServerProcess {
 public:
  // Forks and runs the binary with both output streams on one pipe. args is taken by value so that
  // argv can point at writable strings, which live on in the child until execv() replaces it. If
  // pipe() fails, pid_ and out_ stay -1.
  explicit ServerProcess(std::vector<std::string> args) {
    int err[2];
    if (::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(err[1], STDERR_FILENO);
      ::dup2(err[1], STDOUT_FILENO);
      ::close(err[0]);
      ::close(err[1]);
      std::vector<char*> argv{const_cast<char*>(GOBBLE_SERVER_BINARY)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(GOBBLE_SERVER_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    // With the parent's write end closed, the read end reports end of file once the child is gone.
    out_ = err[0];
  }
  // Kills only a child that exitStatus() has not reaped; after that its pid may belong to another
  // process. The waitpid() keeps a killed child from staying a zombie.
  ~ServerProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Reads output until `pattern` matches or `ms` pass; returns the first group of the match.
  std::string waitFor(const std::string& pattern, int ms) {
    const std::regex re(pattern);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::smatch m;
      if (std::regex_search(text_, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      // End of file also ends the wait, so a server that dies early fails the test at once rather
      // than after ms.
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return "";
    }
  }

  // The exit status, or -1 if it has not exited within `ms`.
  int exitStatus(int ms) {
    // Asks every 10 ms without blocking; ms = 0 asks exactly once.
    for (int waited = 0; waited <= ms; waited += 10) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // What the child wrote before it exited may still sit in the pipe; it is read here so that
        // output() includes it.
        while (readSome(50)) {
        }
        // A death by signal is reported as shells do it: SIGKILL, number 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return text_; }

 private:
  // Does one poll and one read. Timeout, end of file and error all return false, so a caller's
  // loop stops on any of them.
  bool readSome(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    text_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string text_;
};

TEST(ServerProcess, HelpListsEveryOption) {
  ServerProcess p({"--help"});
  EXPECT_EQ(p.exitStatus(5000), 0);
  // The blanks on both sides keep a name from being found as part of a longer word.
  for (const char* option : {"--db", "--redis", "--host", "--port", "--threads", "--max-score", "--rate", "--burst",
                             "--token-days", "--read-timeout", "--write-timeout", "--request-timeout", "--keep-alive",
                             "--max-requests", "--help", "--version"})
    EXPECT_NE(p.output().find(std::string("  ") + option + " "), std::string::npos) << option;
}

TEST(ServerProcess, ABadCommandLineExitsWithStatusTwo) {
  // 70000 is past the 16-bit port range, 8o ends in a letter, and 9007199254740993 is 2^53 + 1,
  // one past the highest score limit accepted.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},           {"--port"},          {"--port", "70000"},        {"--port", "8o"},
      {"--redis", "nohost"}, {"--redis", ":80"},  {"--max-score", "9007199254740993"},
      {"--rate", "0"},       {"--burst", "0.5"},  {"--threads", "0"},
  };
  for (const auto& args : cases) {
    ServerProcess p(args);
    EXPECT_EQ(p.exitStatus(5000), 2) << args[0] << ": " << p.output();
    EXPECT_NE(p.output().find("gobble-server: "), std::string::npos) << p.output();
  }
}

TEST(ServerProcess, SigtermFinishesTheRequestInFlightAndExitsZero) {
  TempDir dir;
  ServerProcess p({"--db", dir.file("s.db"), "--port", "0", "--threads", "4"});
  const std::string port = p.waitFor("listening on 127\\.0\\.0\\.1:([0-9]+)", 5000);
  ASSERT_FALSE(port.empty()) << p.output();

  const std::string body = "{\"deviceId\": \"process-test-device-1\", \"name\": \"Term\"}";
  RawConnection c(std::stoi(port));
  // The header announces the full body but only 5 bytes of it follow, which leaves the request
  // unfinished when SIGTERM arrives.
  ASSERT_TRUE(c.send("POST /v1/sessions/device HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body.substr(0, 5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(p.exitStatus(0), -1) << "it waits for the request in flight";
  ASSERT_TRUE(c.send(body.substr(5)));
  const std::string got = c.readUntil("\"token\"", 1, 3000);
  EXPECT_NE(got.find("HTTP/1.1 200"), std::string::npos) << got;
  EXPECT_EQ(p.exitStatus(5000), 0) << p.output();
  // exitStatus() has drained the pipe by now, so the access log line for this request can be
  // looked up in output().
  EXPECT_TRUE(std::regex_search(p.output(), std::regex(" POST /v1/sessions/device 200 [0-9.]+ms\n")))
      << p.output();
}

TEST(ServerProcess, AStorageItCannotOpenIsReportedAndExitsOne) {
  TempDir dir;
  ServerProcess p({"--db", dir.path(), "--port", "0"});  // a directory, not a file
  EXPECT_EQ(p.exitStatus(5000), 1);
  EXPECT_NE(p.output().find("cannot open storage"), std::string::npos) << p.output();
}

}  // namespace
}  // namespace server::testing
