// The play field through the built binary: the opening balls, the spawn loop's pace, falling and
// retiring balls, ball sizes, and the first run's slow pace, read from `state` and the trace file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;
using nlohmann::json;

constexpr double kFrame = 1.0 / 60;

std::vector<json> readTrace(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

struct PlayRun {
  apptest::RunResult result;
  std::vector<json> trace;
  std::vector<json> states;
};

PlayRun play(const std::string& script, const std::string& seed = "7") {
  gametest::TempDir d;
  const std::string tracePath = (d.path() / "trace.jsonl").string();
  PlayRun r;
  r.result = runGobble("--headless --seed " + seed + " --data-dir " + d.str() + " --trace " + tracePath + " --script -",
                       script);
  r.trace = readTrace(tracePath);
  for (const json& j : r.result.json())
    if (j.contains("scene")) r.states.push_back(j);
  return r;
}

// A normal run: the manager has made its music (so the play screen's start can clear `pause`), the
// tutorial is done, and rainbow mode keeps the main ball alive whatever it touches.
const char* kNormalRunStart =
    "frames 60\n"
    "set GameManager.tutorialDone true\n"
    "set GameManager.rainbowFirstTime false\n"
    "set GameManager.killerFirstTime false\n"
    "set GameManager.jellyFirstTime false\n"
    "scene PlayScene\n"
    "set GameManager.rainbowEnabled true\n";

TEST(PlayField, NormalRunOpensOnTimeAndKeepsThePace) {
  PlayRun r = play(std::string(kNormalRunStart) + "seconds 60\nstate\nquit\n");
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_EQ(r.states[0]["scene"], "PlayScene");

  std::vector<json> passes, opening;
  for (size_t i = 0; i < r.trace.size(); ++i) {
    const json& t = r.trace[i];
    if (t["kind"] == "pass") passes.push_back(t);
    // Opening balls come from delayed calls, not from a pass; the extras of a pass are large.
    const bool afterPass = i > 0 && r.trace[i - 1]["kind"] == "pass";
    if (t["kind"] == "ball" && !afterPass && t["number"].get<int>() <= 6) opening.push_back(t);
  }
  ASSERT_GT(passes.size(), 50u);
  const double t0 = passes[0]["t"];
  // The first pass builds nothing and the second follows at once.
  EXPECT_FLOAT_EQ(passes[0]["rate"].get<float>(), 0.0f);
  EXPECT_DOUBLE_EQ(passes[1]["t"].get<double>(), t0);
  EXPECT_FLOAT_EQ(passes[1]["rate"].get<float>(), 0.8f);
  for (size_t i = 1; i < passes.size(); ++i) {
    const float rate = passes[i]["rate"];
    EXPECT_LE(rate, 1.0f);
    EXPECT_GE(rate, 0.5f);
    for (const char* k : {"score", "value", "N", "c", "q", "r", "color", "size", "speed", "events"})
      EXPECT_TRUE(passes[i].contains(k)) << k;
  }
  ASSERT_GE(opening.size(), 4u);
  const double at[] = {0, 2, 3.5, 5};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(opening[i]["t"].get<double>() - t0, at[i], kFrame + 1e-6) << i;
    EXPECT_EQ(opening[i]["tag"], "colorball");
    const int n = opening[i]["number"];
    EXPECT_EQ(n >= 4, i % 2 == 1) << "small, medium, small, medium";
  }
}

TEST(PlayField, BallsFallStraightDownAndRetireBelowTheBottom) {
  PlayRun r = play(std::string(kNormalRunStart) + "seconds 4\nstate\nframes 30\nstate\nseconds 40\nstate\nquit\n");
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 3u);
  const json& a = r.states[0]["balls"];
  const json& b = r.states[1]["balls"];
  ASSERT_FALSE(a.empty());
  int followed = 0;
  for (const json& x : a) {
    for (const json& y : b) {
      if (x["x"] != y["x"] || x["fallSpeed"] != y["fallSpeed"] || x["number"] != y["number"]) continue;
      // Half a second later: the same x, lower by half its speed.
      EXPECT_NEAR(x["y"].get<double>() - y["y"].get<double>(), 0.5 * x["fallSpeed"].get<double>(), 1e-3);
      ++followed;
    }
  }
  EXPECT_GT(followed, 0);
  // Forty seconds on, even the slowest of them (0.3 units per second) has left and been retired.
  for (const json& x : a)
    for (const json& z : r.states[2]["balls"])
      EXPECT_FALSE(x["x"] == z["x"] && x["fallSpeed"] == z["fallSpeed"]) << x.dump();
  for (const json& z : r.states[2]["balls"]) EXPECT_GE(z["y"].get<double>(), -5.2);
}

TEST(PlayField, EveryNumberHasItsSide) {
  // Side d = min(80 + floor(N * 100 * 300 / 3500), 600), worked out by hand for 1 to 24.
  const int sides[] = {88,  97,  105, 114, 122, 131, 140, 148, 157, 165, 174, 182,
                       191, 200, 208, 217, 225, 234, 242, 251, 260, 268, 277, 285};
  std::string script = std::string(kNormalRunStart) + "frames 2\n";
  for (int n = 1; n <= 24; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "put %s %d %.2f 3.5\n", n % 2 ? "colorball" : "greyball", n, -2.6 + 0.22 * n);
    script += line;
  }
  script += "frames 1\nstate\nquit\n";
  PlayRun r = play(script);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 1u);
  int found = 0;
  for (const json& b : r.states[0]["balls"]) {
    if (std::abs(b["y"].get<double>() - 3.5) > 1e-4) continue;
    const int n = b["number"];
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 24);
    EXPECT_NEAR(b["x"].get<double>(), -2.6 + 0.22 * n, 1e-4);
    EXPECT_EQ(b["side"].get<int>(), sides[n - 1]) << "N = " << n;
    EXPECT_EQ(b["tag"], n % 2 ? "colorball" : "greyball");
    EXPECT_EQ(b["fallSpeed"].get<double>(), 0.0) << "a put ball waits where it was put";
    ++found;
  }
  EXPECT_EQ(found, 24);
}

TEST(PlayField, FirstRunWaitsSevenSecondsBeforeEachPassAndTwoAndAHalfAfterItsBall) {
  // A fresh data directory: the first launch, so the tutorial is not done.
  PlayRun r = play("frames 60\nscene PlayScene\nseconds 20\nstate\nquit\n");
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_EQ(r.states[0]["gm"]["tutorialDone"], true) << "the lesson ends at 16 s";
  std::vector<json> passes;
  for (const json& t : r.trace)
    if (t["kind"] == "pass") passes.push_back(t);
  ASSERT_GE(passes.size(), 3u);
  // Two scene frames stand between the load and the spawner's start; the first pass waits 7 s.
  const double start = passes[0]["t"].get<double>() - 7;
  EXPECT_FLOAT_EQ(passes[0]["rate"].get<float>(), 0.0f);
  EXPECT_NEAR(passes[1]["t"].get<double>() - start, 14, 2 * kFrame + 1e-6);
  EXPECT_FLOAT_EQ(passes[1]["rate"].get<float>(), 2.5f);
  // After the lesson the next pass neither waits 7 s nor more than 1 s after its ball.
  EXPECT_NEAR(passes[2]["t"].get<double>() - start, 16.5, 3 * kFrame + 1e-6);
  EXPECT_FLOAT_EQ(passes[2]["rate"].get<float>(), 1.0f);
}

TEST(PlayField, StateOutsideThePlaySceneHasNoPlayField) {
  PlayRun r = play("frames 2\nstate\nquit\n");
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_FALSE(r.states[0].contains("mainBall"));
  EXPECT_FALSE(r.states[0].contains("balls"));
  gametest::TempDir d;
  auto put = runGobble("--headless --data-dir " + d.str() + " --script -", "frames 2\nput colorball 3\n");
  EXPECT_EQ(put.status, 2) << "put needs a play field";
}

}  // namespace
