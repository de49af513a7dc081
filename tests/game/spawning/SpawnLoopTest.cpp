// The spawner's start and its loop in the real play scene, read through the developer trace.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/render/Image.h"
#include "engine/core/Log.h"
#include "engine/render/Text.h"
#include "game/core/Constants.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/PlayFieldFixture.h"

namespace {

using game::Constants;
using gametest::PlayFieldFixture;

constexpr double kFrame = 1.0 / 60;

class SpawnLoop : public PlayFieldFixture {
 protected:
  // The ball records of regular balls: each follows its pass record directly.
  struct Split {
    std::vector<nlohmann::json> passes, regular, other;
  };
  Split split() const {
    Split s;
    const auto& all = eng::Trace::captured();
    for (size_t i = 0; i < all.size(); ++i) {
      const auto& r = all[i];
      if (r["kind"] == "pass") {
        s.passes.push_back(r);
      } else if (r["kind"] == "ball") {
        const bool afterPass = i > 0 && all[i - 1]["kind"] == "pass" && all[i - 1]["rate"].get<float>() > 0;
        (afterPass ? s.regular : s.other).push_back(r);
      }
    }
    return s;
  }
  void setValue(int v) {
    auto* mbm = engine->findFirst<game::MainBallMovement>(false);
    mbm->obj().child(1)->getComponent<eng::Text>()->text = std::to_string(v);
  }
};

TEST_F(SpawnLoop, NormalRunOpensWithFourBallsAtTheirTimes) {
  startPlay(/*tutorialDone=*/true);
  frames(6 * 60);
  Split s = split();
  // Opening balls: small-coloured-slow and medium-coloured-medium, not built by a pass. The extras
  // a pass may ask for are large or very large, so they cannot be mistaken for them.
  std::vector<nlohmann::json> opening;
  for (const auto& b : s.other)
    if (b["number"].get<int>() <= 6) opening.push_back(b);
  ASSERT_EQ(opening.size(), 4u);
  const double at[] = {0, 2, 3.5, 5};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(since(opening[i]), at[i], kFrame + 1e-6);
    EXPECT_EQ(opening[i]["tag"], "colorball");
    const int n = opening[i]["number"];
    const float v = opening[i]["fallSpeed"];
    const bool medium = i % 2 == 1;
    EXPECT_GE(n, medium ? 4 : 1);
    EXPECT_LE(n, medium ? 6 : 3);
    EXPECT_GE(v, medium ? 3.0f : 0.3f);
    EXPECT_LE(v, medium ? 6.0f : 3.0f);
  }
}

TEST_F(SpawnLoop, FirstPassBuildsNothingAndTheSecondFollowsAtOnce) {
  gm().score = 1500;  // the last run's score: the new run starts from 0
  startPlay(true);
  Split s = split();
  ASSERT_GE(s.passes.size(), 2u);
  EXPECT_NEAR(since(s.passes[0]), 0, 1e-9);
  EXPECT_NEAR(since(s.passes[1]), 0, 1e-9);
  EXPECT_FLOAT_EQ(s.passes[0]["rate"].get<float>(), 0.0f);
  EXPECT_FLOAT_EQ(s.passes[1]["rate"].get<float>(), 0.8f) << "the wait after the first regular ball";
  EXPECT_EQ(s.passes[0]["score"], 0);
  EXPECT_EQ(s.passes[0]["value"], 1);
  ASSERT_EQ(s.regular.size(), 1u);
  EXPECT_EQ(spawner().start_, 0);
  EXPECT_EQ(spawner().spawnNum, 1);
}

TEST_F(SpawnLoop, WaitsStayWithinOneSecondAndSettleAtHalfASecond) {
  startPlay(true);
  frames(300 * 60);
  Split s = split();
  ASSERT_GT(s.passes.size(), 300u);
  EXPECT_FLOAT_EQ(s.passes[1]["rate"].get<float>(), 0.8f);
  float previous = 0.8f;
  for (size_t i = 1; i < s.passes.size(); ++i) {
    const float rate = s.passes[i]["rate"];
    SCOPED_TRACE("pass " + std::to_string(i));
    ASSERT_LE(rate, 1.0f);
    ASSERT_GE(rate, 0.5f);
    ASSERT_LE(rate, previous) << "the wait only shrinks";
    // It shrinks by 1 to 5 percent, once every fifth regular ball, or stays at the floor.
    if (rate < previous) {
      EXPECT_TRUE(rate == 0.5f || (rate >= previous * 0.95f - 1e-6f && rate <= previous * 0.99f + 1e-6f));
      EXPECT_EQ(i % 5, 0u) << "after every fifth regular ball";
    }
    previous = rate;
    // The next pass comes after this wait (rounded up to the next frame).
    if (i + 1 < s.passes.size()) {
      const double gap = s.passes[i + 1]["t"].get<double>() - s.passes[i]["t"].get<double>();
      EXPECT_GE(gap, rate - 1e-6);
      EXPECT_LT(gap, rate + kFrame + 1e-6);
    }
  }
  EXPECT_FLOAT_EQ(s.passes.back()["rate"].get<float>(), 0.5f);
  EXPECT_EQ(s.regular.size(), s.passes.size() - 1);
}

TEST_F(SpawnLoop, RegularBallsFallStraightDownAndRetireBelowTheBottom) {
  startPlay(true);
  frames(3 * 60);
  int checked = 0;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) {
    const eng::Vec3 p = fb->obj().worldPosition();
    const float v = fb->fallSpeed;
    if (p.y - v * 0.5f < -4.9f) continue;  // about to leave
    eng::Object* o = &fb->obj();
    frames(30);
    if (!o->activeInHierarchy()) continue;
    EXPECT_FLOAT_EQ(o->worldPosition().x, p.x);
    EXPECT_NEAR(p.y - o->worldPosition().y, v * 0.5f, 1e-3);
    ++checked;
    break;
  }
  EXPECT_EQ(checked, 1);
  // After long enough every ball of the opening seconds has left the screen and been retired.
  std::vector<eng::Object*> early;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) early.push_back(&fb->obj());
  frames(40 * 60);
  for (eng::Object* o : early) {
    if (o->activeInHierarchy()) {
      // Only a ball handed out again since may be shown, and then it is back near the top.
      EXPECT_GT(o->worldPosition().y, -5.0f);
    }
  }
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true))
    EXPECT_GE(fb->obj().worldPosition().y, -5.0f - fb->fallSpeed * kFrame - 1e-4f);
}

TEST_F(SpawnLoop, FirstRunWaitsSevenSecondsBeforeAndTwoAndAHalfAfterEachBall) {
  startPlay(/*tutorialDone=*/false);
  // Hold the lesson so the first-run pace shows pass after pass.
  spawner().cancelInvoke("setTutorialDone");
  frames(60 * 60);
  Split s = split();
  ASSERT_GE(s.passes.size(), 6u);
  EXPECT_NEAR(since(s.passes[0]), 7, kFrame + 1e-6);
  EXPECT_FLOAT_EQ(s.passes[0]["rate"].get<float>(), 0.0f);
  EXPECT_NEAR(since(s.passes[1]), 14, 2 * kFrame + 1e-6);
  for (size_t i = 1; i < s.passes.size(); ++i) {
    EXPECT_FLOAT_EQ(s.passes[i]["rate"].get<float>(), 2.5f);
    if (i + 1 < s.passes.size()) {
      EXPECT_NEAR(s.passes[i + 1]["t"].get<double>() - s.passes[i]["t"].get<double>(), 9.5, 2 * kFrame + 1e-6);
    }
  }
  // Every fast class falls at a flat 5 in a first run.
  EXPECT_FLOAT_EQ(spawner().nextHighFBSpeedMin, 5);
  EXPECT_FLOAT_EQ(spawner().nextHighFBSpeedMax, 5);
  EXPECT_FLOAT_EQ(spawner().nextVHighFBSpeedMin, 5);
  EXPECT_FLOAT_EQ(spawner().nextVHighFBSpeedMax, 5);
  EXPECT_FLOAT_EQ(spawner().nextVVHighFBSpeedMax, 5);
}

TEST_F(SpawnLoop, FirstRunEndsItsLessonAtSixteenSeconds) {
  eng::LogCapture log;
  startPlay(false);
  EXPECT_EQ(gm().spriteIndex, 1) << "every first run uses set 1";
  frames(20 * 60);
  EXPECT_TRUE(gm().tutorialDone);
  EXPECT_TRUE(gm().gamePlayedOnce);
  Split s = split();
  ASSERT_GE(s.passes.size(), 3u);
  EXPECT_NEAR(since(s.passes[1]), 14, 2 * kFrame + 1e-6);
  // The pass after the lesson no longer waits 7 s and caps its wait at 1 s.
  EXPECT_NEAR(since(s.passes[2]), 16.5, 3 * kFrame + 1e-6);
  EXPECT_FLOAT_EQ(s.passes[2]["rate"].get<float>(), 1.0f);
  EXPECT_TRUE(log.contains("GameManager.Instance.tutorialDone = False"));
}

TEST_F(SpawnLoop, StartPicksTheRunsSpritesAndTwoColoursFromBothGroups) {
  for (int run = 0; run < 8; ++run) {
    gm().spriteIndex = 5;
    eng::LogCapture log;
    startPlay(true);
    EXPECT_EQ(gm().spriteIndex, 6);
    auto& fbs = spawner();
    int a = -1, b = -1;
    for (size_t i = 0; i < fbs.possibleColors.size(); ++i) {
      if (fbs.possibleColors[i] == fbs.ballColor) a = static_cast<int>(i);
      if (fbs.possibleColors[i] == fbs.ballColor2) b = static_cast<int>(i);
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a <= 2, b <= 2) << "one colour from each group";
    EXPECT_EQ(fbs.primaryColor, fbs.ballColor);
    EXPECT_TRUE(log.contains("BALL COLOR = " + fbs.ballColor.str()));
    EXPECT_TRUE(log.contains("BALL COLOR2 = " + fbs.ballColor2.str()));
    EXPECT_EQ(find("foodItem").getComponent<eng::Image>()->sprite, "plate_6");
    EXPECT_EQ(find("killerTutImage").getComponent<eng::Image>()->sprite, "ball_killer_6");
    ASSERT_EQ(fbs.waveChildPosX.size(), 13u);
    EXPECT_NEAR(fbs.waveChildPosX.front(), -2.6f, 1e-4);
    EXPECT_NEAR(fbs.waveChildPosX.back(), 2.6f, 1e-4);
    EXPECT_FLOAT_EQ(fbs.nextVHighFBSpeedMin, 10);
    EXPECT_FLOAT_EQ(fbs.nextVHighFBSpeedMax, 15);
    EXPECT_FLOAT_EQ(fbs.nextVVHighFBSpeedMin, 20);
    EXPECT_FLOAT_EQ(fbs.nextVVHighFBSpeedMax, 25);
    EXPECT_FALSE(find("jellyHighlight").activeSelf()) << "only a first-time jelly shows its highlight";
  }
  gm().spriteIndex = 6;
  startPlay(true);
  EXPECT_EQ(gm().spriteIndex, 0) << "the sets go round";
}

TEST_F(SpawnLoop, PauseOrWaveAddsOneWaitBeforeThePassAndStillSpawns) {
  startPlay(true);
  frames(5 * 60);
  eng::Trace::captured().clear();
  gm().waveEnabled = true;
  frames(5 * 60);
  Split s = split();
  ASSERT_GE(s.passes.size(), 3u);
  for (size_t i = 0; i + 1 < s.passes.size(); ++i) {
    const double gap = s.passes[i + 1]["t"].get<double>() - s.passes[i]["t"].get<double>();
    const float rate = s.passes[i]["rate"];
    EXPECT_NEAR(gap, 2 * rate, 2 * kFrame + 1e-6);
  }
  EXPECT_EQ(s.regular.size(), s.passes.size());
  // Balls built during a wave retire on their first frame: any still shown was built in this
  // frame and has not moved from the spawn line.
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true))
    EXPECT_NEAR(fb->obj().worldPosition().y, 1018 / eng::kCanvasUnitsPerWorldUnit, 1e-4);
  gm().waveEnabled = false;
}

TEST_F(SpawnLoop, GameOverResetsTheWaitToItsFirstValue) {
  startPlay(true);
  frames(120 * 60);
  ASSERT_LT(split().passes.back()["rate"].get<float>(), 0.8f);
  gm().gameOver = true;
  eng::Trace::captured().clear();
  frames(3 * 60);
  Split s = split();
  ASSERT_GE(s.passes.size(), 3u);
  // Each pass starts again from 0.8; one that is a fifth regular ball may shave it once more.
  int atStart = 0;
  for (const auto& p : s.passes) {
    const float rate = p["rate"];
    EXPECT_GE(rate, 0.8f * 0.95f - 1e-6f);
    EXPECT_LE(rate, 0.8f);
    atStart += rate == 0.8f;
  }
  EXPECT_GE(atStart, static_cast<int>(s.passes.size()) - 1);
  gm().gameOver = false;
}

// Shares of the regular ball's colour, size class and speed class, and the band events, per score
// band and main-ball value, against the tables written out here by hand.
struct Band {
  int score, value;
  int greyUpTo;                  // table D
  int smallFrom, mediumFrom;     // table E: small c >= smallFrom, medium c >= mediumFrom
  int lowFrom, mediumSpeedFrom;  // low q >= lowFrom, medium q >= mediumSpeedFrom
  std::map<std::string, std::pair<int, int>> eventN;  // table C: the N (both ends included) asking for it
};

TEST_F(SpawnLoop, ClassAndEventSharesMatchTheTables) {
  const std::pair<int, int> none{1, 0};
  const std::vector<Band> bands = {
      {100, 10, 50, 30, 11, 20, 11,
       {{"createKillerFast", {991, 999}}, {"createRainbowFast", {0, 19}}, {"jellyActivate", {921, 999}},
        {"createColoredBallFast", {221, 249}}, {"createGreyBallFast", {321, 349}},
        {"createColoredBallVFastVLarge", none}, {"createGreyBallVFastVLarge", none}}},
      {300, 10, 70, 40, 11, 30, 11,
       {{"createKillerFast", {991, 999}}, {"createRainbowFast", {0, 19}}, {"jellyActivate", {941, 999}},
        {"createColoredBallFast", {271, 299}}, {"createGreyBallFast", {371, 399}},
        {"createColoredBallVFastVLarge", {511, 519}}, {"createGreyBallVFastVLarge", {611, 619}},
        {"createColoredBallVVFastVLarge", none}}},
      {300, 50, 40, 40, 11, 30, 11, {}},
      {300, 70, 30, 40, 11, 30, 11, {}},
      {500, 10, 70, 60, 31, 50, 21,
       {{"createColoredBallVFastVLarge", {541, 559}}, {"createGreyBallVFastVLarge", {641, 659}}}},
      {700, 10, 65, 70, 51, 50, 21,
       {{"createKillerFast", {986, 999}}, {"createRainbowFast", {0, 24}}, {"jellyActivate", {961, 999}},
        {"createColoredBallVFastVLarge", {546, 559}}, {"createGreyBallVFastVLarge", {646, 659}},
        {"createGreyBallVVFastVLarge", none}}},
      {900, 50, 40, 70, 51, 50, 21,
       {{"createColoredBallVVFastVLarge", {836, 839}}, {"createGreyBallVVFastVLarge", {816, 819}}}},
      {900, 70, 40, 70, 51, 50, 21, {}},
      {1500, 10, 65, 80, 61, 60, 31,
       {{"createKillerFast", {976, 999}}, {"createRainbowFast", {0, 24}}, {"jellyActivate", {981, 999}},
        {"createColoredBallFast", {266, 299}}, {"createGreyBallFast", {366, 399}},
        {"createColoredBallVFastVLarge", {636, 659}}, {"createGreyBallVFastVLarge", {786, 809}},
        {"createColoredBallVVFastVLarge", {831, 839}}, {"createGreyBallVVFastVLarge", {811, 819}}}},
      {1500, 30, 60, 80, 61, 60, 31, {}},
      {1500, 50, 40, 80, 61, 60, 31, {}},
      {1500, 60, 40, 80, 61, 60, 31, {}},
      {1500, 80, 35, 80, 61, 60, 31, {}},
  };
  startPlay(true);
  constexpr size_t kPasses = 4000;
  for (const Band& b : bands) {
    SCOPED_TRACE("score " + std::to_string(b.score) + " value " + std::to_string(b.value));
    gm().score = b.score;
    setValue(b.value);
    eng::Trace::captured().clear();
    // The loop itself, resumed at each of its waits at once instead of after them: thousands of
    // passes without thousands of seconds of frames.
    eng::Routine loop = spawner().spawn(0.8f, Constants::SMALL, Constants::COLOR, Constants::LOW_SPEED);
    auto h = loop.release();
    size_t passes = 0, seen = 0;
    while (passes < kPasses && !h.done()) {
      h.resume();
      const auto& all = eng::Trace::captured();
      for (; seen < all.size(); ++seen) passes += all[seen]["kind"] == "pass";
      // Without frames no ball falls out of sight: put them back so the pool stays small.
      if (passes % 100 == 0)
        for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) fb->retire();
    }
    h.destroy();
    double n = 0;
    double grey = 0, small = 0, medium = 0, large = 0, low = 0, mid = 0, high = 0;
    std::map<std::string, int> events;
    for (const auto& p : eng::Trace::captured()) {
      if (p["kind"] != "pass") continue;
      ++n;
      ASSERT_EQ(p["score"], b.score);
      ASSERT_EQ(p["value"], b.value);
      const int size = p["size"], speed = p["speed"];
      grey += p["color"] == Constants::GREY;
      small += size == Constants::SMALL, medium += size == Constants::MEDIUM, large += size == Constants::LARGE;
      low += speed == Constants::LOW_SPEED, mid += speed == Constants::MEDIUM_SPEED, high += speed == Constants::HIGH_SPEED;
      // The pass's own draws lead to the classes the tables give.
      const int c = p["c"], q = p["q"];
      ASSERT_EQ(p["color"] == Constants::GREY, p["r"].get<int>() <= b.greyUpTo) << "r = " << p["r"];
      ASSERT_EQ(size, c >= b.smallFrom ? Constants::SMALL : c >= b.mediumFrom ? Constants::MEDIUM : Constants::LARGE)
          << "c = " << c;
      ASSERT_EQ(speed, q >= b.lowFrom           ? Constants::LOW_SPEED
                       : q >= b.mediumSpeedFrom ? Constants::MEDIUM_SPEED
                                                : Constants::HIGH_SPEED)
          << "q = " << q;
      // Each operation of the band is asked for exactly when N lies in its range.
      const int N = p["N"];
      for (const auto& [op, range] : b.eventN) {
        bool asked = false;
        for (const auto& e : p["events"]) asked |= e == op;
        ASSERT_EQ(asked, N >= range.first && N <= range.second) << op << " N = " << N;
        events[op] += asked;
      }
    }
    // 4000 passes: one standard error of a share is at most 0.0079; 0.03 is nearly four of them,
    // while neighbouring table rows differ by 0.05 or more. The seed is fixed, so the outcome is too.
    constexpr double tol = 0.03;
    EXPECT_NEAR(grey / n, (b.greyUpTo + 1) / 100.0, tol);
    EXPECT_NEAR(small / n, (100 - b.smallFrom) / 100.0, tol);
    EXPECT_NEAR(medium / n, (b.smallFrom - b.mediumFrom) / 100.0, tol);
    EXPECT_NEAR(large / n, b.mediumFrom / 100.0, tol);
    EXPECT_NEAR(low / n, (100 - b.lowFrom) / 100.0, tol);
    EXPECT_NEAR(mid / n, (b.lowFrom - b.mediumSpeedFrom) / 100.0, tol);
    EXPECT_NEAR(high / n, b.mediumSpeedFrom / 100.0, tol);
    // And N is uniform: each operation comes up about as often as its share of the 1000 values.
    for (const auto& [op, range] : b.eventN) {
      const double expected = n * (range.second - range.first + 1) / 1000.0;
      EXPECT_NEAR(events[op], expected, 4 * std::sqrt(expected) + 2) << op;
    }
  }
}

}  // namespace
