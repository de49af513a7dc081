// Waves at score milestones with the background's rush, and the colour-switch operations.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/render/Image.h"
#include "engine/core/Log.h"
#include "game/effects/ScrollingBackground.h"
#include "game/spawning/SpecialsRig.h"

namespace {

using gametest::SpecialsRig;

// Shared helpers for the wave tests: the background whose speed shows the rush, the trigger of a
// wave, and the balls that make it up.
class Wave : public SpecialsRig {
 protected:
  game::ScrollingBackground& background() { return *find("background").getComponent<game::ScrollingBackground>(); }
  // The main ball's milestone bookkeeping at a score of 200, as a scoring contact runs it.
  void reachMilestone() {
    // The score is set first because the bookkeeping called next reads the milestone from it.
    // Calling that directly spares the test a real contact.
    gm().score = 200;
    mbm().divChangeActivate();
  }
  // Keeps the order of the wave's children, which the tests rely on when they match ball i with
  // waveChildPosX[i].
  std::vector<game::FallingBall*> waveBalls() {
    std::vector<game::FallingBall*> out;
    eng::Object* wave = spawner().wave;
    for (size_t i = 0; i < wave->childCount(); ++i) out.push_back(wave->child(i)->getComponent<game::FallingBall>());
    return out;
  }
};

// The second tile is a child of the first and hangs one tile below it, so moving the first moves
// both. Near y = 10 the second covers the screen, at y = 0 the first does.
TEST_F(Wave, TheBackgroundIsTwoStackedTilesThatScrollDownAndWrap) {
  startWith(true, false, false, false);
  eng::Object& back = find("background");
  auto& sb = background();
  EXPECT_FLOAT_EQ(sb.scrollOffset, 10);
  EXPECT_EQ(sb.backImage, back.getComponent<eng::Image>());
  eng::Object& second = find("background2");
  EXPECT_EQ(second.parent(), &back);
  EXPECT_EQ(sb.backImage2, second.getComponent<eng::Image>());
  EXPECT_EQ(sb.backImage2->sprite, sb.backImage->sprite);
  EXPECT_NEAR(second.anchoredPosition().y, -1920, 1e-3);
  EXPECT_FLOAT_EQ(second.rect.h, 1920);
  // One unit per second, downwards, wrapping within one tile.
  const float y0 = back.worldPosition().y;
  frames(30);
  const float y1 = back.worldPosition().y;
  // Adding one tile before the remainder allows for a wrap between the two readings: from 0.2 to
  // 9.7 gives 0.2 - 9.7 + 10 = 0.5, the true distance.
  const float moved = std::fmod(y0 - y1 + 10.0f, 10.0f);
  EXPECT_NEAR(moved, 0.5f, 1e-3);
  // About 12 seconds at one unit per second cover more than one 10-unit tile, so at least one wrap
  // is included.
  for (int i = 0; i < 12 * 60; i += 7) {
    frames(7);
    const float y = back.worldPosition().y;
    ASSERT_GE(y, 0.0f);
    ASSERT_LT(y, 10.0f) << "the two tiles always cover the screen";
  }
}

struct Flags {
  const char* name;
  bool rainbowFirst, killerFirst;
  bool wave;
};

void PrintTo(const Flags& f, std::ostream* os) { *os << f.name; }

class WaveMilestone : public Wave, public ::testing::WithParamInterface<Flags> {};

// A milestone reached while either introduction is still due must not start a wave. The flags are
// raised after the start, so that the timetable itself holds no introductions.
TEST_P(WaveMilestone, StartsAWaveOnlyOnceBothIntroductionsAreOver) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  gm().rainbowFirstTime = GetParam().rainbowFirst;
  gm().killerFirstTime = GetParam().killerFirst;
  runUntil(3);
  reachMilestone();
  // The manager's flag and the wave object have to agree, since a wave needs both.
  EXPECT_EQ(gm().waveEnabled, GetParam().wave);
  EXPECT_EQ(spawner().wave->activeSelf(), GetParam().wave);
  gm().rainbowFirstTime = gm().killerFirstTime = false;
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveMilestone,
                         ::testing::Values(Flags{"BothOver", false, false, true},
                                           Flags{"RainbowStillDue", true, false, false},
                                           Flags{"KillerStillDue", false, true, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Follows a wave from its first frame to the calm after it: the old balls vanish, thirteen take
// their places, the background rushes, and after five seconds ordinary play returns.
TEST_F(Wave, ReplacesEveryNumberedBallWithThirteenFallingFromTheirPlacesForFiveSeconds) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  runUntil(4);
  std::vector<eng::Object*> before;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) before.push_back(&fb->obj());
  // Without balls on screen the check that they vanish would pass without testing anything.
  ASSERT_FALSE(before.empty());
  const double t0 = engine->time;
  reachMilestone();
  frames(1);
  // The pointers collected before the wave are used again here, so the replaced balls must be
  // hidden and not destroyed.
  for (eng::Object* o : before) EXPECT_FALSE(o->activeInHierarchy()) << "a ball falling when the wave began is gone";
  const auto balls = waveBalls();
  ASSERT_EQ(balls.size(), 13u);
  const std::string picture = "ball_color_" + std::to_string(gm().spriteIndex);
  for (size_t i = 0; i < balls.size(); ++i) {
    eng::Object& b = balls[i]->obj();
    SCOPED_TRACE(i);
    ASSERT_TRUE(b.activeInHierarchy());
    EXPECT_EQ(b.tag(), "colorballwave");
    EXPECT_FLOAT_EQ(b.worldPosition().x, spawner().waveChildPosX[i]);
    // One frame has passed since the wave began, so each ball is 3 / 60 = 0.05 units below the
    // spawn line.
    EXPECT_NEAR(b.worldPosition().y, kSpawnLine - 3 * kFrame, 1e-4);
    EXPECT_FLOAT_EQ(balls[i]->fallSpeed, 3);
    EXPECT_FALSE(b.child(0)->activeSelf()) << "a wave ball shows no number";
    EXPECT_EQ(b.getComponent<eng::Image>()->sprite, picture);
  }
  // The trace must agree with the scene: one record for each of the thirteen.
  EXPECT_EQ(ballsTagged("colorballwave").size(), 13u);

  // Throughout the wave only wave balls are shown, even those the loop goes on spawning.
  double endedAt = -1;
  float fastest = 0;
  // Runs half a second past the wave's five, so that its end falls inside the loop.
  while (engine->time - t0 < 5.5) {
    frames(1);
    if (gm().waveEnabled) {
      // A ball the loop built in this frame is still on the spawn line; it retires on its first.
      for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) {
        if (fb->obj().tag() != "colorballwave") {
          ASSERT_FLOAT_EQ(fb->obj().worldPosition().y, kSpawnLine) << "at " << engine->time - t0;
        }
      }
      // Records the highest speed over the whole wave; the upper limit of 30 is checked after the
      // loop.
      fastest = std::max(fastest, background().scrollSpeed);
    } else if (endedAt < 0) {
      endedAt = engine->time - t0;
    }
    // The window is half a frame to either side, so the speed is sampled on the one frame nearest
    // to 0.5 s.
    if (std::abs(engine->time - t0 - 0.5) < kFrame / 2) {
      EXPECT_GE(background().scrollSpeed, 25) << "the rush";
    }
  }
  EXPECT_NEAR(endedAt, 5, kFrame + 1e-6);
  EXPECT_LE(fastest, 30);
  EXPECT_FALSE(spawner().wave->activeSelf());
  for (game::FallingBall* fb : balls) EXPECT_FALSE(fb->falling);

  // Afterwards the background settles and ordinary balls come again.
  runUntil(engine->time - startTime + 1.5);
  // Ordinary scrolling is one unit per second, so the speed has to be nearly back there 1.5
  // seconds later.
  EXPECT_LT(background().scrollSpeed, 1.05f);
  int numbered = 0;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) numbered += fb->number() > 0;
  EXPECT_GT(numbered, 0);
}

// Measures the middle ball over 60 frames, one second, so the distance equals the speed.
TEST_F(Wave, WaveBallsFallAtThreeUnitsPerSecond) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  reachMilestone();
  frames(1);
  const float y0 = waveBalls()[6]->obj().worldPosition().y;
  frames(60);
  EXPECT_NEAR(y0 - waveBalls()[6]->obj().worldPosition().y, 3, 1e-3);
}

// Starts a second wave two seconds into the first. The balls go back to the top, but the end
// already scheduled for the first still applies, so everything stops at 5 seconds and not at 7.
TEST_F(Wave, ASecondWaveRestartsTheBallsAndTheFirstEndEndsBoth) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  const double t0 = engine->time;
  // Set by hand because createWave is called directly here, without the milestone bookkeeping.
  gm().waveEnabled = true;
  spawner().createWave();
  runUntil(engine->time - startTime + 2);
  spawner().createWave();
  // Read before any frame runs. After two seconds at speed 3 the balls were 6 units lower, so only
  // a restart puts them back on the line.
  EXPECT_NEAR(waveBalls()[0]->obj().worldPosition().y, kSpawnLine, 1e-4);
  while (gm().waveEnabled) frames(1);
  EXPECT_NEAR(engine->time - t0, 5, kFrame + 1e-6);
  EXPECT_FALSE(spawner().wave->activeSelf());
}

// ------------------------------------------------------------------ colour switching

class ColourSwitch : public SpecialsRig {
 protected:
  void SetUp() override {
    SpecialsRig::SetUp();
    startWith(true, false, false, false);
    mainBallOutOfReach();
    // Ends the spawning loop, so that colours and log lines come only from the calls the tests
    // make.
    spawner().stopAllRoutines();
  }
  eng::Image& disc() { return *find("colorDisc").getComponent<eng::Image>(); }
};

// The percentage is already at 100, where an enabled switch would swap the colours, so only the
// flag holds it back.
TEST_F(ColourSwitch, DoesNothingWhileNoSwitchIsEnabled) {
  eng::LogCapture log;
  gm().switchColorEnabled = false;
  spawner().switchPerc = 100;
  const eng::Color before = spawner().primaryColor;
  spawner().createSwitchColor();
  EXPECT_EQ(spawner().primaryColor, before);
  EXPECT_FALSE(log.contains("Switch Perc = "));
}

TEST_F(ColourSwitch, BelowOneHundredOnlyLogsTheProgressOncePerSecond) {
  eng::LogCapture log;
  gm().switchColorEnabled = true;
  spawner().switchPerc = 0;
  spawner().createSwitchColor();
  EXPECT_EQ(spawner().primaryColor, spawner().ballColor);
  EXPECT_TRUE(gm().switchColorEnabled);
  EXPECT_EQ(log.count("Switch Perc = 0"), 1u);
  // Three and a half seconds: the line logged at the call is followed by those after 1, 2 and 3
  // seconds, four in all. The extra half second keeps the count away from the moment a line is
  // due.
  frames(60 * 3 + 30);
  EXPECT_EQ(log.count("Switch Perc = 0"), 4u);
}

// Two rounds show that the swap is reversible. Each swap sets the percentage to 0 and clears the
// flag, so both are set again for every round.
TEST_F(ColourSwitch, AtOneHundredSwapsTheColourInFrontAndBackAgain) {
  auto& fbs = spawner();
  for (int round = 0; round < 2; ++round) {
    gm().switchColorEnabled = true;
    fbs.switchPerc = 100;
    fbs.createSwitchColor();
    EXPECT_EQ(fbs.primaryColor, round == 0 ? fbs.ballColor2 : fbs.ballColor);
    EXPECT_FLOAT_EQ(fbs.switchPerc, 0);
    EXPECT_FALSE(gm().switchColorEnabled);
  }
}

TEST_F(ColourSwitch, TheMainBallsDiscAndTrailSwapAndSwapBack) {
  auto& fbs = spawner();
  // Gives the disc a known starting colour, so that the first swap has to lead to the second
  // colour.
  disc().color = fbs.ballColor;
  fbs.switchMainBallColor();
  EXPECT_EQ(disc().color, fbs.ballColor2);
  EXPECT_EQ(mbm().mainBallPS->startColor, fbs.ballColor2);
  fbs.switchMainBallColor();
  EXPECT_EQ(disc().color, fbs.ballColor);
  EXPECT_EQ(mbm().mainBallPS->startColor, fbs.ballColor);
}

TEST_F(ColourSwitch, ColouredBallsLogTheColourTheyWouldTakeWhileASwitchIsEnabled) {
  struct Case {
    bool enabled;
    float perc;
    const char* line;  // null: no colour line at all
  };
  // At 0 and at 100 the outcome is fixed, so all twenty balls must log the same line. At 50 the
  // switch is off and nothing may be logged.
  const Case cases[] = {{false, 50, nullptr}, {true, 0, "BALL COLOR = PRIMARY COLOR"}, {true, 100, "BALL COLOR = SEC COLOR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perc);
    // A new capture for each case makes its counts start from zero.
    eng::LogCapture log;
    gm().switchColorEnabled = c.enabled;
    spawner().switchPerc = c.perc;
    for (int i = 0; i < 20; ++i) spawner().createColoredBall();
    // The grey ball must add no line: the counts below stay at 20 although 21 balls are made.
    spawner().createGreyBallFast();
    if (!c.line) {
      EXPECT_FALSE(log.contains("SWITCH PERC = "));
      EXPECT_FALSE(log.contains("BALL COLOR = "));
      continue;
    }
    EXPECT_EQ(log.count("SWITCH PERC = "), 20u) << "coloured balls only";
    EXPECT_EQ(log.count(c.line), 20u);
  }
  gm().switchColorEnabled = false;
}

}  // namespace
