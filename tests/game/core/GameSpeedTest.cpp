/*
 * Checks how requests for slow and full speed combine into one game speed and the engine's time
 * scale. Slow requests are held in the order they were made and the latest one sets the speed,
 * while a full-speed request ends them all. One test compares every short sequence with a plain
 * rule of the last write, and a table then checks the held requests as well. The state is reached
 * through static calls, so the tests make a new engine to start again with nothing held.
 */
#include "game/core/GameSpeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/time/Time.h"

namespace {

using game::GameSpeed;
using Slow = GameSpeed::Slow;
using Full = GameSpeed::Full;
using Request = std::variant<Slow, Full>;

// The variant lets slow and full requests stand in one table and one sequence, although they are
// separate enums.
struct Named {
  Request request;
  const char* name;
  float written;  // what the game wrote to the time scale for this request before it had one owner
};

const Named kRequests[] = {
    {Slow::PausePanel, "pausePanel", 0.0f}, {Slow::Halt, "halt", 0.0f},
    {Slow::Burst, "burst", 0.1f},           {Full::PauseClosing, "pauseClosing", 1.0f},
    {Full::Unpause, "unpause", 1.0f},       {Full::BurstOver, "burstOver", 1.0f},
    {Full::Jelly, "jelly", 1.0f},           {Full::GameOverPanel, "gameOverPanel", 1.0f},
    {Full::LeavingPlay, "leavingPlay", 1.0f},
};

// Sends the request to the call that fits its type; whatever is not a Slow must be a Full.
void ask(const Request& r) {
  if (const Slow* s = std::get_if<Slow>(&r))
    GameSpeed::slow(*s);
  else
    GameSpeed::full(std::get<Full>(r));
}

class GameSpeedTest : public ::testing::Test {
 protected:
  void SetUp() override { engine = std::make_unique<eng::Engine>(); }
  std::unique_ptr<eng::Engine> engine;
};

TEST_F(GameSpeedTest, NoRequestIsFullSpeed) {
  EXPECT_EQ(GameSpeed::speed(), 1.0f);
  EXPECT_TRUE(GameSpeed::held().empty());
}

// Every sequence of up to three requests: the speed, and the engine's time scale, are what the
// game's last write made them when each caller wrote the time scale itself.
TEST_F(GameSpeedTest, EverySequenceOfUpToThreeRequestsGivesTheSpeedOfTheLastWrite) {
  // Nine requests give 9 + 81 + 729 = 819 sequences.
  const int n = static_cast<int>(std::size(kRequests));
  for (int len = 1; len <= 3; ++len) {
    int combos = 1;
    for (int i = 0; i < len; ++i) combos *= n;
    // The code is read as a number in base n, lowest digit first. With n = 9 and two requests,
    // code 11 gives 11 % 9 = 2, burst, and then 1, halt, so the expected speed is 0.
    for (int code = 0; code < combos; ++code) {
      // The old engine is destroyed before the new one is made. Assigning alone would build the
      // new one first and then run the old one's destructor after it.
      engine.reset();
      engine = std::make_unique<eng::Engine>();
      std::string seq;
      // Full speed is the starting value, and each request simply replaces it, with no regard to
      // the ones before.
      float last = 1.0f;
      for (int i = 0, c = code; i < len; ++i, c /= n) {
        const Named& r = kRequests[c % n];
        ask(r.request);
        seq += std::string(seq.empty() ? "" : ", ") + r.name;
        last = r.written;
      }
      // The sequence is added to the message, as the loop indexes alone would not tell which
      // requests failed.
      ASSERT_EQ(GameSpeed::speed(), last) << seq;
      ASSERT_EQ(eng::Time::timeScale(), last) << seq;
    }
  }
}

// A list of requests in the order they are made, with the speed and the held requests expected at
// the end.
struct Case {
  const char* what;
  std::vector<Request> requests;
  float speed;
  std::vector<Slow> held;  // the latest last
};

class GameSpeedRuleTest : public GameSpeedTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GameSpeedRuleTest, SpeedAndRequestsInForce) {
  const Case& c = GetParam();
  for (const Request& r : c.requests) ask(r);
  EXPECT_EQ(GameSpeed::speed(), c.speed) << c.what;
  EXPECT_EQ(eng::Time::timeScale(), c.speed) << c.what;
  EXPECT_EQ(GameSpeed::held(), c.held) << c.what;
  // Asks for each slow request singly too, so inForce() and held() cannot disagree.
  for (Slow s : {Slow::PausePanel, Slow::Halt, Slow::Burst}) {
    const bool listed = std::find(c.held.begin(), c.held.end(), s) != c.held.end();
    EXPECT_EQ(GameSpeed::inForce(s), listed) << c.what;
  }
}

// The latest slow request wins, not the slowest: a burst asked for during a halt gives 0.1,
// although the halt is still held. Asking again moves an entry instead of adding a second. The
// cases have no generated names, so the text in each one is what identifies a failure.
INSTANTIATE_TEST_SUITE_P(
    Rule, GameSpeedRuleTest,
    ::testing::Values(
        Case{"a burst plays at a tenth", {Slow::Burst}, 0.1f, {Slow::Burst}},
        Case{"the pause panel fully shown freezes", {Slow::PausePanel}, 0.0f, {Slow::PausePanel}},
        Case{"the controls' pause freezes", {Slow::Halt}, 0.0f, {Slow::Halt}},
        Case{"the panel shown during a burst freezes", {Slow::Burst, Slow::PausePanel}, 0.0f,
             {Slow::Burst, Slow::PausePanel}},
        Case{"a burst asked of a frozen game plays at a tenth", {Slow::Halt, Slow::Burst}, 0.1f,
             {Slow::Halt, Slow::Burst}},
        Case{"asking again moves a request to the latest", {Slow::Burst, Slow::Halt, Slow::Burst}, 0.1f,
             {Slow::Halt, Slow::Burst}},
        Case{"closing the panel during a burst resumes at full speed",
             {Slow::Burst, Slow::PausePanel, Full::PauseClosing}, 1.0f, {}},
        Case{"the end of a burst ends it", {Slow::Burst, Full::BurstOver}, 1.0f, {}},
        Case{"the controls' unpause ends the pause panel's freeze", {Slow::PausePanel, Full::Unpause}, 1.0f, {}},
        Case{"a jelly ends the controls' pause", {Slow::Halt, Full::Jelly}, 1.0f, {}},
        Case{"the game-over panel ends a burst", {Slow::Burst, Full::GameOverPanel}, 1.0f, {}},
        Case{"leaving the play ends every request", {Slow::Halt, Slow::Burst, Slow::PausePanel, Full::LeavingPlay},
             1.0f, {}},
        Case{"a slowdown after a full-speed request holds", {Full::PauseClosing, Slow::Burst}, 0.1f, {Slow::Burst}}));

TEST_F(GameSpeedTest, ANewEngineStartsWithNoRequestInForce) {
  GameSpeed::slow(Slow::PausePanel);
  // Makes sure there is a freeze to get rid of before the engine is replaced.
  ASSERT_EQ(eng::Time::timeScale(), 0.0f);
  engine.reset();
  engine = std::make_unique<eng::Engine>();
  EXPECT_EQ(eng::Time::timeScale(), 1.0f);
  EXPECT_TRUE(GameSpeed::held().empty());
  EXPECT_EQ(GameSpeed::speed(), 1.0f);
}

}  // namespace
