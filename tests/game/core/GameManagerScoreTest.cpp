/*
 * Checks how a score passed to updateScore changes the best of the current mode, the new-best
 * flag, the run count, the reports and the stored values. Each test starts from a booted,
 * signed-in game with a normal best of 500 and a timed best of 800. A final call closes a run,
 * while a call during play may raise the best but counts no run. markRunStart, called before the
 * scores of a run, fixes the best that the final call compares with.
 */
#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/core/GameManager.h"

namespace {

class ScoreBook : public gametest::GameFixture {
 protected:
  // The bests are set after the first frame, because the manager reads its stored values in that
  // frame. They exist only in memory until something saves.
  void SetUp() override {
    GameFixture::SetUp();
    game::boot(*engine);
    frames(1);
    signIn();
    gm().maxScoreAchieved = 500;
    gm().maxScoreAchieved_5min = 800;
  }
  // The fallback of -1 differs from every score used here, so a key that was never written cannot
  // pass as a 0.
  int stored(const char* key) { return gm().store().get(key, -1); }
};

// One final score and the state expected after it, from the starting bests of 500 and 800.
struct FinalScore {
  const char* name;
  bool timedPlay;
  int score;
  int normalBest, timedBest;  // afterwards
  bool newHighScore;
};

class ScoreBookFinal : public ScoreBook, public ::testing::WithParamInterface<FinalScore> {};

TEST_P(ScoreBookFinal, KeepsTheBestOfTheModeCountsTheRunReportsAndSaves) {
  const FinalScore& c = GetParam();
  gm().timedPlay = c.timedPlay;
  // Starting from the opposite value makes a call that leaves the flag alone fail.
  gm().newHighScore = !c.newHighScore;  // the flag reflects only this call
  const int before = reports();
  gm().updateScore(c.score, true);
  EXPECT_EQ(gm().maxScoreAchieved, c.normalBest);
  EXPECT_EQ(gm().maxScoreAchieved_5min, c.timedBest);
  EXPECT_EQ(gm().newHighScore, c.newHighScore);
  EXPECT_EQ(gm().lastBestScore, c.score);
  EXPECT_EQ(gm().numgames, 1);
  EXPECT_EQ(reports(), before + 1);
  // The best is stored even when the score did not beat it: 500 was only in memory before this
  // call.
  EXPECT_EQ(stored("maxScoreAchieved"), c.normalBest);
  EXPECT_EQ(stored("maxScoreAchieved_5min"), c.timedBest);
}

// The best must be exceeded, not equalled: 500 leaves the flag off and 501 sets it. A normal 900
// is above both bests but leaves the timed 800 alone.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreBookFinal,
                         ::testing::Values(FinalScore{"NormalBelow", false, 499, 500, 800, false},
                                           FinalScore{"NormalEqualIsNoNewBest", false, 500, 500, 800, false},
                                           FinalScore{"NormalAbove", false, 501, 501, 800, true},
                                           FinalScore{"NormalAboveTheTimedBestToo", false, 900, 900, 800, true},
                                           FinalScore{"TimedBelow", true, 799, 500, 800, false},
                                           FinalScore{"TimedEqualIsNoNewBest", true, 800, 500, 800, false},
                                           FinalScore{"TimedAbove", true, 801, 500, 801, true},
                                           FinalScore{"Zero", false, 0, 500, 800, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ScoreBook, DuringPlayItReportsAndSavesButCountsNothing) {
  // A marker value that only a final call would replace.
  gm().lastBestScore = 33;
  const int before = reports();
  gm().updateScore(650, false);
  EXPECT_EQ(gm().maxScoreAchieved, 650);
  EXPECT_TRUE(gm().newHighScore);
  EXPECT_EQ(gm().lastBestScore, 33);
  EXPECT_EQ(gm().numgames, 0);
  EXPECT_EQ(reports(), before + 1);
  EXPECT_EQ(stored("maxScoreAchieved"), 650);
  // 600 is below the 650 just reached, so the flag goes off again, yet the score is still
  // reported.
  gm().updateScore(600, false);
  EXPECT_FALSE(gm().newHighScore);
  EXPECT_EQ(reports(), before + 2);
}

// A best raised by the periodic updates of the run itself is still this run's new best.
struct RunBest {
  const char* name;
  bool marked;
  std::vector<int> during;
  int final;
  bool newHighScore;
};

class ScoreBookRun : public ScoreBook, public ::testing::WithParamInterface<RunBest> {};

TEST_P(ScoreBookRun, FinalCallComparesWithTheBestAsTheRunBegan) {
  const RunBest& c = GetParam();
  if (c.marked) gm().markRunStart();
  for (int s : c.during) gm().updateScore(s, false);
  gm().updateScore(c.final, true);
  EXPECT_EQ(gm().newHighScore, c.newHighScore);
  // The last score of the run stands for its highest, so the lists in the table must rise. With
  // 300, 450 and a final 480 the result stays at 500.
  EXPECT_EQ(gm().maxScoreAchieved, std::max(500, std::max(c.final, c.during.empty() ? 0 : c.during.back())));
}

// In the first case the best is already 600 when the final 600 arrives, so only the marked 500
// makes it a new best. The unmarked case has the same numbers but compares 600 with 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreBookRun,
    ::testing::Values(RunBest{"RaisedDuringTheRunAndNoHigherSince", true, {520, 600}, 600, true},
                      RunBest{"RaisedDuringTheRunAndGrownSince", true, {600}, 640, true},
                      RunBest{"NeverAboveTheOldBest", true, {300, 450}, 480, false},
                      RunBest{"EqualToTheOldBest", true, {}, 500, false},
                      // Without a marked start only the call itself counts.
                      RunBest{"UnmarkedRunRaisedDuringPlay", false, {600}, 600, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ScoreBook, TheMarkLastsOneRun) {
  gm().markRunStart();
  gm().updateScore(600, false);
  gm().updateScore(600, true);
  ASSERT_TRUE(gm().newHighScore);
  // The next run does not start with a mark of its own (no play screen), so the old one is gone.
  gm().updateScore(600, true);
  // With the old mark of 500 still in force, 600 would count as a new best; against the current
  // best of 600 it does not.
  EXPECT_FALSE(gm().newHighScore);
  EXPECT_EQ(gm().numgames, 2);
}

TEST_F(ScoreBook, TheMarkBelongsToTheModeOfTheRun) {
  // The mode is set before the mark, because the mark takes the best of the mode in force.
  gm().timedPlay = true;
  gm().markRunStart();  // timed best 800 at the start
  gm().updateScore(700, true);
  EXPECT_FALSE(gm().newHighScore) << "700 beats the normal best, not the timed one";
  EXPECT_EQ(gm().maxScoreAchieved, 500);
}

}  // namespace
