// Playing the real play scene through the headless runner: contact rules, milestones and the bot.
// Each script moves the main ball to the bottom-left corner first and puts its balls right on it,
// so that the spawner's own balls are still far up the screen while a scenario runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "RunGobble.h"
#include "app/Autoplay.h"
#include "game/GameFixture.h"
#include "game/mainball/MainBallRig.h"

namespace {

using apptest::runGobble;
using nlohmann::json;

// Script lines that build the run up to a given score with coloured, grey and jelly balls, keeping
// the value within 1..49 and tracking it, the way a careful player would get there.
class Plan {
 public:
  std::string text;
  int value = 1;
  int score = 0;

  void colour(int n) {
    put("colorball", n);
    value += n;
    score += n;
  }
  void grey(int n) {
    put("greyball", n);
    value -= n;
  }
  // A coloured ball of n, after enough grey ones to leave room for it.
  void eat(int n) {
    while (value + n > 49) grey(std::min(24, value - 1));
    colour(n);
  }
  // One more frame after a jelly: its collider, switched off by the contact, must be seen off by a
  // physics step before the next put switches it on again, or the physics takes the two for one
  // continuing contact.
  void jelly() {
    put("jelly", 0);
    line("frames 1");
    score *= 2;
  }
  void line(const std::string& l) { text += l + "\n"; }
  // Reaches `target` exactly; large even targets go through a jelly.
  void reach(int target) {
    if (target >= 96 && target % 2 == 0 && target / 2 >= score) {
      reach(target / 2);
      jelly();
      return;
    }
    while (score < target) {
      if (49 - value < 3) grey(std::min(24, value - 1));
      colour(std::min({24, target - score, 49 - value}));
    }
  }

 private:
  void put(const char* tag, int n) {
    line(std::string("put ") + tag + " " + std::to_string(n));
    line("frames 1");
  }
};

// A play scene with the ball in a corner, the tutorial done and the first-time tutorials of the
// special balls still ahead (so milestones pass without waves until a scenario clears them).
std::string opening() {
  return "set GameManager.tutorialDone true\n"
         "scene PlayScene\n"
         "frames 1\n"
         "press 540 960\nframes 1\nmove 0 0\nframes 1\nrelease\nframes 1\n";
}

struct Run {
  std::vector<json> states;  // every `state` line, in order
  std::vector<json> inspects;
};

Run play(const std::string& script, const std::string& extraArgs = "") {
  gametest::TempDir d;
  auto r = runGobble("--headless --seed 7 --data-dir " + d.str() + " " + extraArgs + " --script -", opening() + script);
  EXPECT_EQ(r.status, 0) << r.err;
  Run out;
  for (const json& j : r.json()) (j.contains("scene") ? out.states : out.inspects).push_back(j);
  return out;
}

const json& ball(const json& state) { return state.at("mainBall"); }

bool showsBall(const json& state, const std::string& tag, int number) {
  for (const json& b : state.at("balls"))
    // Near the corner: the burst shakes the fatal ball by up to 0.2.
    if (b["tag"] == tag && b["number"] == number && std::abs(b["x"].get<double>() + 2.8125) < 0.3) return true;
  return false;
}

TEST(Playing, AColourBallAddsUpToFortyNineAndTheFiftiethEndsTheLifeUneaten) {
  Plan p;
  p.colour(24);
  p.colour(15);
  p.line("state");
  p.colour(9);
  p.line("state");
  auto a = play(p.text);
  ASSERT_EQ(a.states.size(), 2u);
  EXPECT_EQ(ball(a.states[0])["value"], 40);
  EXPECT_EQ(ball(a.states[1])["value"], 49);
  EXPECT_EQ(ball(a.states[1])["score"], 48);

  Plan q;
  q.colour(24);
  q.colour(15);
  q.colour(10);
  q.line("state");
  q.line("seconds 1.5");
  q.line("state");
  q.line("inspect gameOverPanel");
  auto b = play(q.text);
  ASSERT_EQ(b.states.size(), 2u);
  const json& ended = b.states[0];
  EXPECT_EQ(ball(ended)["value"], 40);
  EXPECT_EQ(ball(ended)["score"], 39);
  EXPECT_EQ(ball(ended)["trigger"], true);
  EXPECT_TRUE(showsBall(ended, "colorball", 10));  // not eaten
  EXPECT_NEAR(ended["timeScale"].get<double>(), 0.1, 1e-6);
  const json& over = b.states[1];
  EXPECT_EQ(ball(over)["visible"], false);
  EXPECT_EQ(over["gm"]["gameOver"], true);
  EXPECT_NEAR(over["timeScale"].get<double>(), 1.0, 1e-6);
  ASSERT_EQ(b.inspects.size(), 1u);
  EXPECT_EQ(b.inspects[0]["active"], true);
}

TEST(Playing, GreyBallsLowerTheValueRaiseTheLowAlertAndEndTheLifeAtZero) {
  Plan p;
  p.colour(9);
  p.grey(9);
  p.line("state");
  p.line("inspect alertPanel");
  auto a = play(p.text);
  ASSERT_EQ(a.states.size(), 1u);
  EXPECT_EQ(ball(a.states[0])["value"], 1);
  EXPECT_EQ(ball(a.states[0])["score"], 9);
  EXPECT_EQ(ball(a.states[0])["trigger"], false);
  EXPECT_EQ(a.states[0]["gm"]["alertEnabled"], 1);
  ASSERT_EQ(a.inspects.size(), 1u);
  EXPECT_NEAR(a.inspects[0]["tint"][1].get<double>(), 235 / 255.0, 1e-4);  // yellow

  Plan q;
  q.colour(9);
  q.grey(10);
  q.line("state");
  auto b = play(q.text);
  EXPECT_EQ(ball(b.states.at(0))["value"], 10);
  EXPECT_EQ(ball(b.states.at(0))["trigger"], true);
}

TEST(Playing, ATutorialGreyBallSubtractsTwiceItsNumber) {
  Plan p;
  p.colour(9);
  p.line("put tutorialgreyball 3");
  p.line("frames 1");
  p.line("state");
  auto a = play(p.text);
  EXPECT_EQ(ball(a.states.at(0))["value"], 4);
  EXPECT_EQ(ball(a.states.at(0))["score"], 9);
}

TEST(Playing, InRainbowModeColourAndGreyBallsOnlyScoreAndAKillerDoesNothing) {
  Plan p;
  p.colour(20);
  p.line("put rainbowball 1");
  p.line("frames 1");
  p.line("state");
  p.colour(5);
  p.grey(5);
  p.line("put killerball 1");
  p.line("frames 1");
  p.line("state");
  auto a = play(p.text);
  ASSERT_EQ(a.states.size(), 2u);
  EXPECT_EQ(a.states[0]["gm"]["rainbowEnabled"], true);
  const json& s = a.states[1];
  EXPECT_EQ(ball(s)["value"], 21);
  EXPECT_EQ(ball(s)["score"], 30);
  EXPECT_EQ(ball(s)["trigger"], false);
  EXPECT_TRUE(showsBall(s, "killerball", 1));
}

TEST(Playing, AJellyDoublesTheScoreAndLeavesTheValue) {
  Plan p;
  p.colour(24);
  p.colour(15);
  p.jelly();
  p.line("state");
  auto a = play(p.text);
  EXPECT_EQ(ball(a.states.at(0))["score"], 78);
  EXPECT_EQ(a.states.at(0)["gm"]["score"], 78);
  EXPECT_EQ(ball(a.states.at(0))["value"], 40);
}

TEST(Playing, OnceTheLifeHasEndedFurtherContactsChangeNothing) {
  Plan p;
  p.colour(10);
  p.line("put killerball 1");
  p.line("frames 1");
  p.line("state");
  p.colour(5);
  p.grey(3);
  p.jelly();
  p.line("put rainbowball 1");
  p.line("frames 1");
  p.line("state");
  auto a = play(p.text);
  ASSERT_EQ(a.states.size(), 2u);
  for (const json& s : a.states) {
    EXPECT_EQ(ball(s)["value"], 11);
    EXPECT_EQ(ball(s)["score"], 10);
    EXPECT_EQ(s["gm"]["rainbowEnabled"], false);
  }
}

struct MilestoneScenario {
  const char* name;
  int from;       // the score the run reaches first (milestones on the way pass silently)
  int gain;       // then one coloured ball of this number
  int praised;    // the praise line's number, 0 for none
  int colourDiv;  // hundreds reached afterwards
};

class PlayingMilestone : public ::testing::TestWithParam<MilestoneScenario> {};

TEST_P(PlayingMilestone, PraiseAndColourSwitchFollowTheScore) {
  const MilestoneScenario& c = GetParam();
  Plan p;
  p.reach(c.from);
  while (p.value + c.gain > 49) p.grey(std::min(24, p.value - 1));
  p.line("state");
  p.line("set GameManager.killerFirstTime false");
  p.line("set GameManager.rainbowFirstTime false");
  p.colour(c.gain);
  p.line("state");
  p.line("seconds 0.55");
  p.line("inspect praiseText1");
  auto a = play(p.text);
  ASSERT_EQ(a.states.size(), 2u);
  ASSERT_EQ(ball(a.states[0])["score"], c.from);
  const json& gm = a.states[1]["gm"];
  EXPECT_EQ(ball(a.states[1])["score"], c.from + c.gain);
  EXPECT_EQ(gm["colorDiv"], c.colourDiv);
  EXPECT_EQ(gm["waveEnabled"], c.praised != 0);
  const json& praise = a.inspects.at(0);
  if (c.praised) {
    EXPECT_EQ(praise["textEnabled"], true);
    EXPECT_EQ(praise["text"], "You crossed " + std::to_string(c.praised));
  } else {
    EXPECT_EQ(praise["textEnabled"], false);
  }
}

INSTANTIATE_TEST_SUITE_P(Scores, PlayingMilestone,
                         ::testing::Values(MilestoneScenario{"From195By10", 195, 10, 200, 2},
                                           MilestoneScenario{"From390By20", 390, 20, 0, 4},
                                           MilestoneScenario{"From980By25", 980, 25, 1000, 10}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Playing, AJellyDoublingPastAMilestoneWaitsForTheNextScoringAbsorb) {
  Plan p;
  p.reach(1896);
  p.eat(4);  // 1900: milestone 1000 used up on the way
  p.line("set GameManager.killerFirstTime false");
  p.line("set GameManager.rainbowFirstTime false");
  p.jelly();
  p.line("state");
  p.line("seconds 0.55");
  p.line("inspect praiseText1");
  p.eat(5);
  p.line("state");
  p.line("seconds 0.55");
  p.line("inspect praiseText1");
  auto a = play(p.text);
  ASSERT_EQ(a.states.size(), 2u);
  EXPECT_EQ(ball(a.states[0])["score"], 3800);
  EXPECT_EQ(a.states[0]["gm"]["scoreDiv1000"], 1);
  EXPECT_EQ(a.states[0]["gm"]["waveEnabled"], false);
  EXPECT_EQ(a.inspects.at(0)["textEnabled"], false);
  EXPECT_EQ(ball(a.states[1])["score"], 3805);
  EXPECT_EQ(a.states[1]["gm"]["scoreDiv1000"], 3);
  EXPECT_EQ(a.inspects.at(1)["text"], "You crossed 3000");
}

// ------------------------------------------------------------------ the bot

TEST(Autoplay, PlaysOneLifeToItsEndAndSaysHowItWent) {
  gametest::TempDir d;
  // Twenty minutes of play at most; every seed tried so far ends well before.
  auto r = runGobble("--headless --autoplay --seed 6 --frames 72000 --data-dir " + d.str());
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.json();
  ASSERT_EQ(lines.size(), 1u) << r.out;
  const json& res = lines[0].at("autoplay");
  EXPECT_EQ(res["finished"], true);
  EXPECT_GT(res["lifeSeconds"].get<double>(), 1.0);
  EXPECT_GE(res["score"].get<int>(), 0);
  const std::set<std::string> fatal = {"colorball", "greyball", "killerball", "tutorialcolorball", "tutorialgreyball"};
  EXPECT_TRUE(fatal.count(res["endedBy"].get<std::string>())) << res.dump();
}

TEST(Autoplay, TheSameSeedPlaysTheSameGame) {
  std::string out[2];
  for (auto& o : out) {
    gametest::TempDir d;
    auto r = runGobble("--headless --autoplay --seed 11 --frames 2400 --data-dir " + d.str());
    ASSERT_EQ(r.status, 0) << r.err;
    o = r.out;
  }
  EXPECT_EQ(out[0], out[1]);
  EXPECT_NE(out[0].find("\"autoplay\""), std::string::npos);
}

// In-process: the bot on the main ball's small play field, with slips turned off.
class Bot : public gametest::MainBallRig {
 protected:
  app::Autoplay::Settings careful() {
    app::Autoplay::Settings s;
    s.misreadSums = 0;
    s.misreadKillers = 0;
    return s;
  }
  void play(app::Autoplay& bot, double secs) {
    for (int i = 0; i < static_cast<int>(secs * 60); ++i) {
      bot.beforeFrame(*engine);
      frames(1);
    }
  }
  eng::Object* falling(const std::string& tag, int n, eng::Vec2 at, float speed) {
    eng::Object* o = makeBall(tag, n, at);
    auto* fb = o->getComponent<game::FallingBall>();
    fb->fallSpeed = speed;
    fb->falling = speed > 0;
    return o;
  }
};

TEST_F(Bot, StepsAsideFromAKillerFallingOntoIt) {
  ball->setWorldPosition({0, -2, 0});
  app::Autoplay bot(careful());
  falling("killerball", 1, {0, 4}, 3.0f);
  play(bot, 3.5);
  EXPECT_FALSE(lifeEnded());
  EXPECT_FALSE(bot.lifeEnded());
  EXPECT_GT(std::abs(ball->worldPosition().x), 0.2f);
}

TEST_F(Bot, WithALowValueItEatsTheColouredBallAndLeavesTheGreyOne) {
  setValue(8);
  app::Autoplay bot(careful());
  eng::Object* c = falling("colorball", 5, {1.5f, 2}, 0);
  eng::Object* g = falling("greyball", 5, {-1.5f, 2}, 0);
  play(bot, 3);
  EXPECT_FALSE(c->activeSelf());
  EXPECT_TRUE(g->activeSelf());
  EXPECT_EQ(value(), 13);
}

TEST_F(Bot, WithAHighValueItEatsTheGreyBallAndLeavesTheColouredOne) {
  setValue(40);
  app::Autoplay bot(careful());
  eng::Object* c = falling("colorball", 12, {1.5f, 2}, 0);
  eng::Object* g = falling("greyball", 12, {-1.5f, 2}, 0);
  play(bot, 3);
  EXPECT_TRUE(c->activeSelf());
  EXPECT_FALSE(g->activeSelf());
  EXPECT_EQ(value(), 28);
  EXPECT_FALSE(lifeEnded());
}

TEST_F(Bot, ReportsTheLifeItLost) {
  setValue(10);
  mbm->score = 42;
  app::Autoplay bot(careful());
  play(bot, 0.5);
  touch(makeBall("killerball", 1));
  play(bot, 2);
  EXPECT_TRUE(bot.lifeEnded());
  EXPECT_TRUE(bot.finished());
  EXPECT_EQ(bot.score(), 42);
  EXPECT_EQ(bot.resultJson()["endedBy"], "killerball");
  EXPECT_NEAR(bot.lifeSeconds(), 0.5, 0.05);
}

}  // namespace
