// The spawn loop's tables at their band edges, including the scores 200, 600 and 1000 that sit
// between bands: each joins the band below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/Constants.h"
#include "game/spawning/FallingBallSpawner.h"

namespace {

using game::Constants;
using Spawner = game::FallingBallSpawner;

// Reduces the events for one score and N to their operation names, in the order bandEvents gives
// them, so a test can compare a whole row at once and leave the log texts to BandEventLines.
std::vector<std::string> ops(int s, int N) {
  std::vector<std::string> out;
  for (const auto& e : Spawner::bandEvents(s, N)) out.emplace_back(e.op);
  return out;
}

// One row of the event table: the score picks the band and N is the draw within it. An empty list
// is a real expectation, that this N asks for nothing.
struct EventCase {
  int score, N;
  std::vector<std::string> ops;
};

class BandEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(BandEvents, AskForExactlyTheTablesOperationsInOrder) {
  const EventCase& c = GetParam();
  // Comparing whole vectors makes an extra event, a missing one or a changed order fail alike;
  // checking for each name separately would miss the first and the last.
  EXPECT_EQ(ops(c.score, c.N), c.ops) << "score " << c.score << " N " << c.N;
}

// Short names keep the table below readable. Each must match the text in an event's op exactly.
const std::string K = "createKillerFast", R = "createRainbowFast", J = "jellyActivate";
const std::string CF = "createColoredBallFast", GF = "createGreyBallFast";
const std::string CV = "createColoredBallVFastVLarge", GV = "createGreyBallVFastVLarge";
const std::string CVV = "createColoredBallVVFastVLarge", GVV = "createGreyBallVVFastVLarge";

// Cases sit in pairs on either side of a range's end. Below 200 the killer starts at 991 and the
// jelly at 921, so N 991 asks for both, killer first, and 990 for the jelly alone. Above 1000 the
// killer starts first, at 976, so 980 gives it alone and 981 gives both. Two bands also change
// inside: N 545 gives nothing at score 399 but CV at 400, and N 541 gives CV at 800 while 799
// needs 546.
INSTANTIATE_TEST_SUITE_P(
    Table, BandEvents,
    ::testing::Values(
        // below 200 (and 200 itself)
        EventCase{0, 995, {K, J}}, EventCase{150, 991, {K, J}}, EventCase{150, 990, {J}},
        EventCase{150, 921, {J}}, EventCase{150, 920, {}}, EventCase{150, 19, {R}}, EventCase{150, 20, {}},
        EventCase{150, 221, {CF}}, EventCase{150, 249, {CF}}, EventCase{150, 220, {}}, EventCase{150, 250, {}},
        EventCase{150, 321, {GF}}, EventCase{150, 349, {GF}}, EventCase{150, 350, {}}, EventCase{150, 515, {}},
        EventCase{200, 230, {CF}}, EventCase{200, 925, {J}}, EventCase{200, 280, {}},
        // 201 to 600
        EventCase{201, 925, {}}, EventCase{201, 941, {J}}, EventCase{201, 992, {K, J}}, EventCase{201, 280, {CF}},
        EventCase{201, 230, {}}, EventCase{201, 380, {GF}}, EventCase{201, 511, {CV}}, EventCase{399, 519, {CV}},
        EventCase{399, 545, {}}, EventCase{201, 611, {GV}}, EventCase{201, 836, {}}, EventCase{400, 545, {CV}},
        EventCase{400, 650, {GV}}, EventCase{400, 515, {}}, EventCase{600, 559, {CV}}, EventCase{600, 995, {K, J}},
        EventCase{600, 20, {}}, EventCase{600, 19, {R}},
        // 601 to 1000
        EventCase{601, 545, {}}, EventCase{601, 546, {CV}}, EventCase{799, 641, {}}, EventCase{799, 646, {GV}},
        EventCase{601, 987, {K, J}}, EventCase{601, 985, {J}}, EventCase{601, 960, {}}, EventCase{601, 24, {R}},
        EventCase{800, 541, {CV}}, EventCase{800, 836, {CVV}}, EventCase{800, 816, {GVV}}, EventCase{800, 835, {}},
        EventCase{1000, 839, {CVV}}, EventCase{1000, 819, {GVV}}, EventCase{1000, 986, {K, J}},
        EventCase{1000, 25, {}},
        // above 1000
        EventCase{1001, 986, {K, J}}, EventCase{1001, 980, {K}}, EventCase{1001, 981, {K, J}},
        EventCase{1001, 975, {}}, EventCase{1001, 24, {R}}, EventCase{1001, 266, {CF}}, EventCase{1001, 265, {}},
        EventCase{1001, 366, {GF}}, EventCase{1001, 636, {CV}}, EventCase{1001, 635, {}},
        EventCase{1001, 786, {GV}}, EventCase{1001, 809, {GV}}, EventCase{1001, 831, {CVV}},
        EventCase{1001, 811, {GVV}}, EventCase{5000, 820, {}}));

TEST(BandEventLines, EachEventCarriesItsBandsLine) {
  struct Case {
    int score, N;
    const char* op;
    const char* line;
  };
  // Each N lies well inside its event's range, since the edges are covered above. The texts are
  // matched whole, spaces included, and one text may serve several bands: the fast coloured ball
  // at 150 and the very fast one at 2000 share theirs.
  const Case cases[] = {
      {150, 995, "createKillerFast", " < 200 > 998 N = "},  {150, 3, "createRainbowFast", " < 200 < 2 N = "},
      {500, 995, "createKillerFast", " < 600 > 98 N = "},   {500, 3, "createRainbowFast", " < 600 < 2 N = "},
      {900, 995, "createKillerFast", " < 1000 > 98 N = "},  {900, 3, "createRainbowFast", " < 1000 < 2 N = "},
      {2000, 995, "createKillerFast", " > 1000 > 97 N = "}, {2000, 3, "createRainbowFast", " > 1000 < 2 N = "},
      {150, 230, "createColoredBallFast", " (n > 200) && (n <300) = "},
      {2000, 640, "createColoredBallVFastVLarge", " (n > 200) && (n <300) = "},
      {2000, 790, "createGreyBallVFastVLarge", " (n > 300) && (n <400) = "},
      {150, 999, "jellyActivate", ""},
  };
  for (const Case& c : cases) {
    // Without this flag a case whose event never came would pass, because the text check inside
    // the loop would not run. Other events for the same N are skipped: 995 at score 150 also
    // brings the jelly.
    bool seen = false;
    for (const auto& e : Spawner::bandEvents(c.score, c.N))
      if (e.op == c.op) {
        seen = true;
        EXPECT_EQ(e.log, c.line) << c.op << " at " << c.score;
      }
    EXPECT_TRUE(seen) << c.op << " at " << c.score;
  }
  // Each upper bound belongs to its own band, so the text changes between 200 and 201 and between
  // 1000 and 1001.
  EXPECT_STREQ(Spawner::bandLine(200), "200 Score = ");
  EXPECT_STREQ(Spawner::bandLine(201), "200, 600 Score = ");
  EXPECT_STREQ(Spawner::bandLine(600), "200, 600 Score = ");
  EXPECT_STREQ(Spawner::bandLine(1000), "600, 1000 Score = ");
  EXPECT_STREQ(Spawner::bandLine(1001), "1000 Score = ");
}

// greyUpTo is the highest colour roll that still gives grey. Rolls start at 0, so 50 means 51
// rolls out of 100.
struct ColourCase {
  int score, value, greyUpTo;
  const char* line;  // null: none
};

class ColourRule : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourRule, ThresholdAndLineFollowScoreAndValue) {
  const ColourCase& c = GetParam();
  EXPECT_EQ(Spawner::greyUpTo(c.score, c.value), c.greyUpTo) << c.score << "/" << c.value;
  const char* line = Spawner::colouredLine(c.score, c.value);
  // Null is a result of its own here: up to score 200 the main ball's value plays no part and
  // there is no line to log.
  if (!c.line) {
    EXPECT_EQ(line, nullptr);
  } else {
    EXPECT_STREQ(line, c.line);
  }
}

// Where neighbouring rows share a threshold, the line alone tells them apart: at score 1000,
// values 60 and 61 both give 40 but log different texts. Elsewhere the threshold moves too, as at
// 600, where value 65 gives 40 and 66 gives 30.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourRule,
    ::testing::Values(ColourCase{0, 1, 50, nullptr}, ColourCase{200, 80, 50, nullptr},
                      ColourCase{201, 34, 70, " mainVal < 35 = "}, ColourCase{201, 35, 40, " mainVal > 65 else = "},
                      ColourCase{600, 65, 40, " mainVal > 65 else = "}, ColourCase{600, 66, 30, " mainVal > 65 = "},
                      ColourCase{601, 39, 65, " mainVal < 35  = "}, ColourCase{601, 40, 40, " mainVal > 60 else = "},
                      ColourCase{1000, 60, 40, " mainVal > 60 else = "}, ColourCase{1000, 61, 40, " mainVal > 60  = "},
                      ColourCase{1001, 24, 65, " mainVal < 35  = "}, ColourCase{1001, 25, 60, " mainVal < 40  = "},
                      ColourCase{1001, 44, 60, " mainVal < 40  = "}, ColourCase{1001, 45, 40, " mainVal > 55 else = "},
                      ColourCase{1001, 55, 40, " mainVal > 55 else = "}, ColourCase{1001, 56, 40, " mainVal > 60  = "},
                      ColourCase{1001, 75, 40, " mainVal > 60  = "}, ColourCase{1001, 76, 35, " mainVal > 65 = "}));

// The expected cls is a size constant in one suite and a speed constant in the other.
struct ClassCase {
  int score, roll, cls;
};

// Two fixtures share one parameter type because values are bound to a suite by its name; with a
// single fixture, the size rows would also run against the speed rule.
class SizeClass : public ::testing::TestWithParam<ClassCase> {};
class SpeedClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(SizeClass, FollowsTheScoreBand) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(Spawner::sizeClassFor(c.score, c.roll), c.cls) << c.score << "/" << c.roll;
}

TEST_P(SpeedClass, FollowsTheScoreBand) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(Spawner::speedClassFor(c.score, c.roll), c.cls) << c.score << "/" << c.roll;
}

constexpr int S = Constants::SMALL, M = Constants::MEDIUM, L = Constants::LARGE;
constexpr int LO = Constants::LOW_SPEED, MS = Constants::MEDIUM_SPEED, HI = Constants::HIGH_SPEED;

// A higher roll gives a smaller ball, and the edges climb with the score. Roll 39 is small at 200
// but medium at 201, where small starts at 40. Large takes rolls 0 to 10 at first and 0 to 60
// above 1000.
INSTANTIATE_TEST_SUITE_P(Table, SizeClass,
                         ::testing::Values(ClassCase{0, 99, S}, ClassCase{0, 30, S}, ClassCase{0, 29, M},
                                           ClassCase{0, 11, M}, ClassCase{0, 10, L}, ClassCase{0, 0, L},
                                           ClassCase{200, 39, S}, ClassCase{201, 39, M}, ClassCase{201, 40, S},
                                           ClassCase{400, 11, M}, ClassCase{400, 10, L}, ClassCase{401, 60, S},
                                           ClassCase{401, 59, M}, ClassCase{401, 31, M}, ClassCase{401, 30, L},
                                           ClassCase{600, 30, L}, ClassCase{601, 70, S}, ClassCase{601, 69, M},
                                           ClassCase{601, 51, M}, ClassCase{601, 50, L}, ClassCase{1000, 50, L},
                                           ClassCase{1001, 80, S}, ClassCase{1001, 79, M}, ClassCase{1001, 61, M},
                                           ClassCase{1001, 60, L}));

// A higher roll gives a slower ball. From 200 to 201 just the low edge moves, from 20 to 30, so
// roll 29 turns from low to medium while 10 stays high. Score 1000 still has the edges of 401: low
// from 50, high up to 20.
INSTANTIATE_TEST_SUITE_P(Table, SpeedClass,
                         ::testing::Values(ClassCase{0, 20, LO}, ClassCase{0, 19, MS}, ClassCase{0, 11, MS},
                                           ClassCase{0, 10, HI}, ClassCase{200, 29, LO}, ClassCase{201, 29, MS},
                                           ClassCase{201, 30, LO}, ClassCase{201, 10, HI}, ClassCase{401, 50, LO},
                                           ClassCase{401, 49, MS}, ClassCase{401, 21, MS}, ClassCase{401, 20, HI},
                                           ClassCase{1000, 50, LO}, ClassCase{1000, 20, HI}, ClassCase{1001, 59, MS},
                                           ClassCase{1001, 60, LO}, ClassCase{1001, 31, MS},
                                           ClassCase{1001, 30, HI}));

}  // namespace
