// Score milestones, the colour switch, praise lines and the small praise.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/Reflect.h"
#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// Checks what a rising score sets off: waves, colour switches, milestone lines and the small
// praise after every fifth scoring absorb. reach() places the run just below a threshold with
// earlier milestones used up, and absorb() then scores through a real contact. The milestone
// counters and flags in gm() change at once, while the milestone line appears on the labels about
// half a second later, so tests advance time before reading it. The set holds the English texts
// that a random praise may show.
const std::set<std::string> kEnglishPraise = {"Superb!",  "Well done!", "Excellent!", "Perfect!",
                                              "Incredible!", "Fantastic!", "Awesome!"};

class Score : public MainBallRig {
 protected:
  // Puts the run at score s as if it had got there: every milestone and hundred up to s used up.
  void reach(int s) {
    mbm->score = s;
    mbm->updateScore(s);
    // While this flag is set, a milestone is used up without a wave. Turning it on around
    // divChangeActivate() lets the counters catch up with s quietly, and the flags cleared after
    // it leave nothing pending for the test.
    gm().killerFirstTime = true;
    mbm->divChangeActivate();
    gm().killerFirstTime = false;
    gm().switchColorEnabled = false;
    gm().waveEnabled = false;
    setValue(2);
  }
  // The value goes back to 2 each time, so repeated absorbs start from the same ball and only the
  // score adds up.
  void absorb(int n) {
    setValue(2);
    touch(makeBall("colorball", n));
  }
  // Packs the three counters into one number so that a change in one shows: 4, 2 and 1 give 40201.
  // This stays unambiguous while the last two are below 100.
  int milestoneCounters() { return gm().scoreDiv200 * 10000 + gm().scoreDiv500 * 100 + gm().scoreDiv1000; }
};

struct MilestoneCase {
  int from, gain;
  int praised;  // the number on the praise line, 0 for none
  // Kept apart from the praise because a colour switch can come without a wave, as from 390 to
  // 410.
  bool colourSwitch;
};

class Milestone : public Score, public ::testing::WithParamInterface<MilestoneCase> {};

TEST_P(Milestone, BringsAWaveAndAPraiseLineOrPassesQuietly) {
  const MilestoneCase& c = GetParam();
  reach(c.from);
  const int before = milestoneCounters();
  absorb(c.gain);
  EXPECT_EQ(gm().score, c.from + c.gain);
  EXPECT_EQ(gm().switchColorEnabled, c.colourSwitch);
  EXPECT_EQ(gm().waveEnabled, c.praised != 0);
  EXPECT_EQ(milestoneCounters() != before, c.praised != 0);
  // The line is up by 0.55 seconds and must be gone 3 seconds later.
  seconds(0.55);
  if (c.praised) {
    EXPECT_TRUE(mbm->praiseText1->enabled());
    EXPECT_EQ(mbm->praiseText1->text, "You crossed " + std::to_string(c.praised));
    EXPECT_TRUE(kEnglishPraise.count(mbm->praiseText2->text)) << mbm->praiseText2->text;
    seconds(3.0);
    EXPECT_FALSE(mbm->praiseText1->enabled());
    EXPECT_FALSE(mbm->praiseText2->enabled());
  } else {
    EXPECT_FALSE(mbm->praiseText1->enabled());
  }
}

// Going from 390 to 410 passes 400, which switches the colour but moves no milestone counter. The
// last two cases pass no threshold at all; 1500 itself was already used up by reach().
INSTANTIATE_TEST_SUITE_P(Bands, Milestone,
                         ::testing::Values(MilestoneCase{195, 10, 200, true}, MilestoneCase{390, 20, 0, true},
                                           MilestoneCase{480, 25, 500, true}, MilestoneCase{980, 25, 1000, true},
                                           MilestoneCase{2990, 15, 3000, true}, MilestoneCase{150, 10, 0, false},
                                           MilestoneCase{1500, 5, 0, false}));

// The jelly doubles 1900 to 3800 without looking at milestones, so the counter stays at 1. The
// next absorb makes 3805 and takes it straight to 3: only 3000 is announced, and 2000 is passed
// over.
TEST_F(Score, AJellyDoublingPastAMilestoneWaitsForTheNextScoringAbsorb) {
  reach(1900);
  touch(makeBall("jelly", 0));
  EXPECT_EQ(gm().score, 3800);
  EXPECT_EQ(gm().scoreDiv1000, 1);
  EXPECT_FALSE(gm().waveEnabled);
  seconds(0.6);
  EXPECT_FALSE(mbm->praiseText1->enabled());
  absorb(5);
  EXPECT_EQ(gm().scoreDiv1000, 3);
  EXPECT_TRUE(gm().waveEnabled);
  seconds(0.55);
  EXPECT_EQ(mbm->praiseText1->text, "You crossed 3000");
}

// 205 crosses 200 while the flag is set, so the counter moves to 1 without a wave. At 210 the
// counter has nothing new to find, and the milestone does not come back.
TEST_F(Score, AMilestoneDuringTheSpecialBallTutorialsIsUsedUpWithoutAWave) {
  reach(195);
  gm().killerFirstTime = true;
  absorb(10);
  EXPECT_EQ(gm().scoreDiv200, 1);
  EXPECT_FALSE(gm().waveEnabled);
  gm().killerFirstTime = false;
  absorb(5);
  EXPECT_FALSE(gm().waveEnabled);
  seconds(1);
  EXPECT_FALSE(mbm->praiseText1->enabled());
}

// Five hits make one step of scoreDivSmall. Only the second label is used, as the first belongs to
// the milestone line.
TEST_F(Score, EveryFifthScoringAbsorbBringsASmallPraiseWhileTheLeaderboardIsAway) {
  gm().colorHits = 0;
  for (int i = 1; i <= 4; ++i) absorb(1);
  EXPECT_FALSE(mbm->praiseText2->enabled());
  absorb(1);
  EXPECT_TRUE(mbm->praiseText2->enabled());
  EXPECT_TRUE(kEnglishPraise.count(mbm->praiseText2->text));
  EXPECT_FALSE(mbm->praiseText1->enabled());
  seconds(1.05);
  EXPECT_FALSE(mbm->praiseText2->enabled());
  EXPECT_EQ(gm().scoreDivSmall, 1);
}

// The two obstacles differ. In a wave the fifth hit leaves the counter at 0, so the praise is
// still due; with the leaderboard shown the sixth hit raises it to 1 and the praise is lost.
TEST_F(Score, NoSmallPraiseDuringAWaveOrWithTheLeaderboardShown) {
  gm().colorHits = 4;
  gm().waveEnabled = true;
  absorb(1);
  EXPECT_FALSE(mbm->praiseText2->enabled());
  EXPECT_EQ(gm().scoreDivSmall, 0);  // the wave keeps it for later
  gm().waveEnabled = false;
  psm->leaderboardFaded = false;
  absorb(1);
  EXPECT_EQ(gm().scoreDivSmall, 1);  // used up unseen
  EXPECT_FALSE(mbm->praiseText2->enabled());
}

// The 15th hit makes 15 / 5 = 3, so the counter jumps from 0 to 3 with a single praise.
TEST_F(Score, ColourHitsCarriedOverFromEarlierRunsBringAnEarlySmallPraise) {
  gm().colorHits = 14;  // left by an earlier run; scoreDivSmall starts at 0 with each run
  absorb(1);
  EXPECT_TRUE(mbm->praiseText2->enabled());
  EXPECT_EQ(gm().scoreDivSmall, 3);
}

TEST_F(Score, PraiseSpeaksTheSelectedLanguage) {
  eng::Localization::global().selectLocale("de");
  reach(195);
  absorb(10);
  seconds(0.55);
  EXPECT_EQ(mbm->praiseText1->text, "Du bist über 200");
}

TEST_F(Score, AMissingEntryShowsAHarmlessText) {
  gametest::TempDir d;
  const std::string path = d.str() + "/table.json";
  std::ofstream(path) << R"({"locales": [{"code": "en", "name": "English"}], "entries": {"Superb": {"en": "Superb!"}}})";
  // The rig's full table has to go first, or its entries could still answer the missing keys.
  eng::Localization::global().clear();
  ASSERT_TRUE(eng::Localization::global().loadTable("GTStringTable", path));
  reach(195);
  absorb(10);
  seconds(0.55);
  EXPECT_EQ(mbm->praiseText1->text, eng::Localization::notFoundText("GTStringTable", "crossed_score_long_praise") + " 200");
  // The second label is a random pick, either the one entry present or a not-found text, so only
  // its not being empty can be checked.
  EXPECT_FALSE(mbm->praiseText2->text.empty());
}

// With seven keys, 700 draws give about 100 each, so missing one by chance is practically
// impossible. Comparing whole sets also rules out any text outside the seven.
TEST_F(Score, RandomPraiseUsesAllSevenKeys) {
  std::set<std::string> seen;
  for (int i = 0; i < 700; ++i) seen.insert(mbm->getRandomPraiseText());
  EXPECT_EQ(seen, kEnglishPraise);
}

TEST_F(Score, TheTextLookupsAnswerByNameInTheLog) {
  eng::LogCapture log;
  ASSERT_TRUE(eng::callOp(*mbm, "getLocalizedString", {"Superb"}));
  EXPECT_TRUE(log.contains("getLocalizedString Superb = Superb!"));
  ASSERT_TRUE(eng::callOp(*mbm, "getRandomPraiseText"));
  bool praised = false;
  // The draw is random, so each log line is compared with every possible praise.
  for (const std::string& line : log.lines())
    for (const std::string& p : kEnglishPraise) praised = praised || line.find("getRandomPraiseText = " + p) != std::string::npos;
  EXPECT_TRUE(praised);
}

// Pausing hides the ball and ends its routines mid-way: what they showed must not outlive them.
TEST_F(Score, APauseInTheMiddleOfAnAbsorbLeavesNoPopUpFlashOrPraiseBehind) {
  absorb(4);
  // Started on mbm so that this praise runs as one of the ball's own routines, which the pause
  // cuts off.
  mbm->startRoutine(mbm->popupPraise(100));
  frames(2);
  ASSERT_TRUE(mbm->popupText->enabled());
  ASSERT_TRUE(mbm->colorBallEffectObject->activeSelf());
  ASSERT_TRUE(mbm->praiseText2->enabled());
  psm->pausePressed();
  frames(2);
  psm->pauseClosePressed();
  frames(1);
  // Makes sure the checks below look at resumed play and not at a ball that is still hidden.
  ASSERT_TRUE(ball->activeInHierarchy());
  EXPECT_FALSE(mbm->popupText->enabled());
  EXPECT_FALSE(mbm->colorBallEffectObject->activeSelf());
  EXPECT_FALSE(mbm->praiseText1->enabled());
  EXPECT_FALSE(mbm->praiseText2->enabled());
  // And nothing comes back later either: the routines that would have hidden them are gone.
  seconds(4);
  EXPECT_FALSE(mbm->popupText->enabled());
  EXPECT_FALSE(mbm->praiseText2->enabled());
}

// An absorb that is not interrupted keeps its pop-up for its half second.
TEST_F(Score, AnUninterruptedAbsorbKeepsItsPopUp) {
  absorb(4);
  // Ten frames are a sixth of a second, well inside the pop-up's time.
  frames(10);
  EXPECT_TRUE(mbm->popupText->enabled());
  EXPECT_EQ(mbm->popupText->text, "+4");
}

}  // namespace
