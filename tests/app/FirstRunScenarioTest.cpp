// A new player's first run, played by a test that does what the lesson's words say: it steers the
// ball onto every pulsing ball as it comes (the grey one among them) and out of the way of every
// other ball, and must still be alive when the lesson is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "LiveGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::LiveGobble;
using nlohmann::json;

// The drag rule: the ball moves one world unit per 50 pixels of pointer motion.
constexpr double kPixelsPerUnit = 50;
constexpr double kHalfWidth = 2.6;  // world units the ball may go to either side

// Sends lines that print `answers` JSON lines and waits for them; returns the first. Each request
// ends with the inspection of an object that does not exist, whose answer names it, so the test
// knows when the game has answered all of it.
class Player {
 public:
  explicit Player(LiveGobble& g) : g_(g) {}
  json ask(const std::string& lines, size_t answers = 1) {
    const std::string marker = "answer" + std::to_string(++requests_);
    g_.send(lines + "inspect " + marker + "\n");
    if (!g_.waitFor("\"" + marker + "\"")) {
      ADD_FAILURE() << "the game stopped answering:\n" << g_.err();
      return json();
    }
    const size_t before = got_.size();
    const std::string& out = g_.out();
    for (size_t nl; (nl = out.find('\n', seen_)) != std::string::npos; seen_ = nl + 1) {
      const std::string line = out.substr(seen_, nl - seen_);
      if (line.empty() || line[0] != '{') continue;
      json j = json::parse(line);
      if (j.value("name", "") != marker) got_.push_back(std::move(j));
    }
    EXPECT_EQ(got_.size() - before, answers);
    return got_.size() >= before + answers ? got_[before] : json();
  }
  // The n-th line of the latest answer, from the end.
  const json& answer(size_t n) const { return got_.at(got_.size() - 1 - n); }

 private:
  LiveGobble& g_;
  int requests_ = 0;
  size_t seen_ = 0;
  std::vector<json> got_;
};

TEST(FirstRun, EatingThePulsingBallsTheLessonPointsAtEndsTheLessonAlive) {
  gametest::TempDir d;
  LiveGobble g("--headless --seed 5 --data-dir " + d.str() + " --script -");
  Player p(g);
  // The menu's play button leads a new player through the how-to card into the play field.
  json s = p.ask("frames 2\nclick playButton\nframes 2\nclick playButton\nframes 2\nstate\n");
  ASSERT_EQ(s["scene"], "PlayScene");
  ASSERT_EQ(s["gm"]["tutorialDone"], false);
  // What the lesson says: which balls to eat, and the two ends of the value.
  p.ask("inspect tutorialPanel\ninspect tutorialText2\ninspect tutorialText3\ninspect tutorialText4\n", 4);
  EXPECT_EQ(p.answer(3)["active"], true);
  EXPECT_EQ(p.answer(2)["text"], "Eat the pulsing balls, grey ones too!");
  EXPECT_EQ(p.answer(1)["text"], "Grey balls shrink you.");
  EXPECT_EQ(p.answer(0)["text"], "Reach 50 and you burst!");

  double pointerX = 540, pointerY = 600;
  g.send("press 540 600\n");
  int lastValue = 1;
  std::vector<int> values;
  const double start = s["time"].get<double>();
  double now = start;
  while (now - start < 17) {
    s = p.ask("frames 3\nstate\ninspect mainBall\n", 2);
    const json ball = p.answer(0);
    ASSERT_TRUE(s.contains("mainBall")) << s;
    ASSERT_EQ(s["mainBall"]["trigger"], false) << "the life ended at " << now - start << " s, value "
                                                << s["mainBall"]["value"];
    now = s["time"].get<double>();
    const double x = ball["position"][0], y = ball["position"][1];
    const int value = s["mainBall"]["value"];
    if (value != lastValue) {
      values.push_back(value);
      lastValue = value;
    }

    // The pulsing ball that will reach the ball first, if any is still above it.
    const json* target = nullptr;
    for (const json& b : s["balls"])
      if (b["pulsing"] == true && b["y"].get<double>() > y - 0.2 &&
          (!target || b["y"].get<double>() < (*target)["y"].get<double>()))
        target = &b;
    double goal = x;
    if (target) {
      goal = (*target)["x"];
    } else {
      // Nothing to eat: the place farthest from every other ball that is on its way down.
      double best = -1;
      for (double c = -kHalfWidth; c <= kHalfWidth + 1e-9; c += 0.2) {
        double room = 10;
        for (const json& b : s["balls"]) {
          const double by = b["y"].get<double>();
          if (by > y - 1 && by < y + 6) room = std::min(room, std::abs(b["x"].get<double>() - c));
        }
        room -= 0.05 * std::abs(c - x);  // rather stay than wander
        if (room > best) best = room, goal = c;
      }
    }
    const double step = std::clamp(goal - x, -0.35, 0.35);
    pointerX += step * kPixelsPerUnit;
    std::ostringstream move;
    move << "move " << pointerX << " " << pointerY << "\n";
    g.send(move.str());
  }
  s = p.ask("release\nframes 1\nstate\n");
  g.send("quit\n");
  g.closeInput();
  EXPECT_EQ(g.wait(), 0) << g.err();

  EXPECT_EQ(s["gm"]["tutorialDone"], true);
  EXPECT_EQ(s["mainBall"]["trigger"], false) << "alive";
  EXPECT_EQ(s["mainBall"]["visible"], true);
  // Two coloured 9s and the grey 9, each counting twice: 1 + 18 + 18 - 18.
  EXPECT_EQ(values, (std::vector<int>{19, 37, 19})) << "values along the way";
  EXPECT_EQ(s["mainBall"]["score"], 36);
}

}  // namespace
