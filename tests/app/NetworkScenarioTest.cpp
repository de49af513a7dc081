// The game against a real leaderboard server on loopback: two devices sign in, a run's score
// reaches the server, and the other device's rows fill from it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::RunResult;
using nlohmann::json;

// The server beside the game's binary, started on a free port with a file of its own.
class Server {
 public:
  explicit Server(const std::string& dir) {
    const std::string bin = std::filesystem::path(GOBBLE_BINARY).parent_path() / "gobble-server";
    if (!std::filesystem::exists(bin)) return;
    log_ = dir + "/server.log";
    pid_ = fork();
    if (pid_ == 0) {
      FILE* f = std::freopen(log_.c_str(), "w", stderr);
      (void)f;
      execl(bin.c_str(), bin.c_str(), "--db", (dir + "/server.db").c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      std::ifstream in(log_);
      std::stringstream ss;
      ss << in.rdbuf();
      std::smatch m;
      const std::string text = ss.str();
      if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_;
};

const char* kPlayReady =
    "set GameManager.tutorialDone true\nset GameManager.gamePlayedOnce true\n"
    "set GameManager.rainbowFirstTime false\nset GameManager.killerFirstTime false\n"
    "set GameManager.jellyFirstTime false\n";

class NetworkScenario : public ::testing::Test {
 protected:
  RunResult run(const gametest::TempDir& data, const std::string& script) {
    return apptest::runGobble("--headless --services " + server.url() + " --data-dir " + apptest::quote(data.str()) +
                                  " --script -",
                              script);
  }
  json lastState(const RunResult& r) {
    auto lines = r.json();
    EXPECT_FALSE(lines.empty()) << r.err;
    return lines.empty() ? json::object() : lines.back();
  }
  gametest::TempDir serverDir, alice, bob;
  Server server{serverDir.str()};
};

TEST_F(NetworkScenario, ARunsScoreReachesTheServerAndAnotherDeviceSeesIt) {
  if (server.port() == 0) GTEST_SKIP() << "gobble-server is not built beside the game";
  // Alice plays a run that ends at 17 through the pause panel's way home.
  std::string play = std::string("frames 70\nservices settle\n") + kPlayReady +
                     "scene PlayScene\nframes 3\nservices settle\n"
                     "put colorball 10\nframes 1\nput colorball 7\nframes 1\n"
                     "call PlaySceneManager.loadMainScene\nframes 3\nservices settle\nstate\nquit\n";
  RunResult a = run(alice, play);
  ASSERT_EQ(a.status, 0) << a.err;
  const json aliceState = lastState(a);
  ASSERT_EQ(aliceState["lb"]["authenticated"], true) << a.err;
  const std::string aliceName = aliceState["localPlayer"]["name"];

  // Bob, on another device, reports less and loads the rows around him.
  RunResult b = run(bob, "frames 70\nservices settle\ncall AndroidLeaderboardManager.reportScore 5\n"
                         "services settle\nset GameManager.userRank 2\n"
                         "call AndroidLeaderboardManager.ShowScoresInGame 0\nservices settle\nstate\nquit\n");
  ASSERT_EQ(b.status, 0) << b.err;
  const json lb = lastState(b)["lb"];
  EXPECT_NE(lastState(b)["localPlayer"]["id"], aliceState["localPlayer"]["id"]);
  ASSERT_EQ(lb["maxScores"], 2);
  EXPECT_EQ(lb["displayScoresRank"][0], 1);
  EXPECT_EQ(lb["displayScoresFormatted"][0], "17");
  EXPECT_EQ(lb["displayScoresRank"][1], 2);
  EXPECT_EQ(lb["displayScoresFormatted"][1], "5");

  // The same device signs in to the same player next time.
  RunResult again = run(alice, "frames 70\nservices settle\nstate\nquit\n");
  EXPECT_EQ(lastState(again)["localPlayer"]["id"], aliceState["localPlayer"]["id"]);
  EXPECT_EQ(lastState(again)["localPlayer"]["name"], aliceName);
}

}  // namespace
