// The first run's scripted lesson: four tutorial balls on the timetable, then ordinary play.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/Text.h"
#include "engine/time/Time.h"
#include "game/spawning/SpecialsRig.h"

namespace {

using gametest::SpecialsRig;

// Plays the opening seconds of a scene and compares the traced balls with a fixed timetable at 0,
// 4, 8 and 9 seconds. Each test calls startWith first, which begins the scene and sets the start
// that since() and runUntil() count from, then steps frames and reads the records. The lesson ends
// at 16 seconds by setting tutorialDone, and ordinary balls follow at 18 and 20. The remaining
// tests cover a finished tutorial, a frozen game and a scene left early.
struct LessonBall {
  double at;
  const char* tag;
  // Equal bounds pin the ball to one place: the grey nine must stand at exactly 1.5, while the
  // coloured nines may land anywhere from -0.4 to 0.4.
  float xMin, xMax;
  int number;
  float side;
  bool highlight, pulsing;
};

// Sides: 80 + floor(N * 100 * 300 / 3500).
const LessonBall kLesson[] = {
    {0, "tutorialcolorball", -0.4f, 0.4f, 9, 157, true, true},
    {4, "tutorialcolorball", -0.4f, 0.4f, 9, 157, true, true},
    {8, "tutorialgreyball", 1.5f, 1.5f, 9, 157, true, true},
    {9, "tutorialcolorball", -1.5f, -1.5f, 8, 148, false, false},
};

class Lesson : public SpecialsRig {
 protected:
  // Keeps the order of the trace, so entry i can be compared with kLesson[i].
  std::vector<nlohmann::json> lessonBalls() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : records("ball"))
      if (r["tag"] == "tutorialcolorball" || r["tag"] == "tutorialgreyball") out.push_back(r);
    return out;
  }
};

TEST_F(Lesson, AFirstRunShowsTheFourLessonBallsInOrderThenOrdinaryPlay) {
  startWith(/*tutorialDone=*/false, false, false, false);
  mainBallOutOfReach();
  double doneAt = -1;
  // Runs one second past the second ordinary ball, due at 20, so a late or surplus ball would also
  // show.
  while (engine->time - startTime < 21) {
    frames(1);
    // Keeps only the first frame on which the flag is set; -1 stands for not yet seen.
    if (doneAt < 0 && gm().tutorialDone) doneAt = engine->time - startTime;
  }
  EXPECT_NEAR(doneAt, 16, kFrame + 1e-6);
  EXPECT_TRUE(gm().gamePlayedOnce);

  const auto balls = lessonBalls();
  ASSERT_EQ(balls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const LessonBall& want = kLesson[i];
    const auto& b = balls[i];
    // Balls appear on whole frames, so a time may be off by one frame from the timetable.
    EXPECT_NEAR(since(b), want.at, kFrame + 1e-6);
    EXPECT_EQ(b["tag"], want.tag);
    EXPECT_GE(b["x"].get<float>(), want.xMin);
    EXPECT_LE(b["x"].get<float>(), want.xMax);
    EXPECT_NEAR(b["y"].get<float>(), kSpawnLine, 1e-4);
    EXPECT_EQ(b["number"], want.number);
    // For 9 the formula gives 270000 / 3500 = 77.14, cut to 77, hence 157; for 8 it gives 68,
    // hence 148.
    EXPECT_FLOAT_EQ(b["side"].get<float>(), want.side);
    EXPECT_EQ(b["highlight"], want.highlight);
    EXPECT_EQ(b["pulsing"], want.pulsing);
    EXPECT_GE(b["fallSpeed"].get<float>(), 1.5f);
    EXPECT_LE(b["fallSpeed"].get<float>(), 1.9f);
  }
  EXPECT_NE(balls[0]["x"], balls[1]["x"]) << "each coloured 9 draws its own place";

  // The ordinary opening of the lesson's end: a small slow and a medium coloured ball, built by the
  // timetable (not right after a pass).
  std::vector<nlohmann::json> opening;
  const auto& all = eng::Trace::captured();
  // Walks by index because each ball is judged by the record before it; the first record has none,
  // which the i > 0 test covers.
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i]["kind"] == "ball" && all[i]["tag"] == "colorball" && !(i > 0 && all[i - 1]["kind"] == "pass"))
      opening.push_back(all[i]);
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_NEAR(since(opening[0]), 18, kFrame + 1e-6);
  EXPECT_LE(opening[0]["number"].get<int>(), 3);
  EXPECT_LE(opening[0]["fallSpeed"].get<float>(), 3.0f);
  EXPECT_NEAR(since(opening[1]), 20, kFrame + 1e-6);
  EXPECT_GE(opening[1]["number"].get<int>(), 4);
  EXPECT_LE(opening[1]["number"].get<int>(), 6);
}

TEST_F(Lesson, TheGreyNineTakesTheGreyLabelLayoutAndTheMainBallCountsItTwice) {
  startWith(false, false, false, false);
  mainBallOutOfReach();
  // Half a second after the grey nine and half a second before the coloured 8, while the grey ball
  // is still falling.
  runUntil(8.5);
  game::FallingBall* grey = nullptr;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true))
    if (fb->obj().tag() == "tutorialgreyball") grey = fb;
  ASSERT_NE(grey, nullptr);
  const float d = 157;
  EXPECT_EQ(grey->number(), 9);
  // Sprite set 1 of the grey pictures puts the label lower than the coloured balls'.
  EXPECT_NEAR(grey->obj().child(0)->anchoredPosition().y, d * 17 / 80, 1e-3);
  // The doubling happens when the main ball's manager reads the grey ball; the ball itself still
  // says 9.
  EXPECT_EQ(mbm().ballNumber(&grey->obj()), 18);
}

// Checks two barriers: none of the creators is scheduled, and calling them directly builds nothing
// either.
TEST_F(Lesson, TheLessonCreatorsRefuseOnceTheTutorialIsDone) {
  startWith(true, false, false, false);
  for (const char* op : {"createTutorialBall", "createTutorialBallRotten", "createTutorialBallTogether"})
    EXPECT_FALSE(spawner().isInvoking(op)) << op;
  spawner().createTutorialBall();
  spawner().createTutorialBallRotten();
  spawner().createTutorialBallTogether();
  EXPECT_TRUE(lessonBalls().empty());
}

TEST_F(Lesson, ItsTimetableStandsStillWhileTheGameIsFrozen) {
  startWith(false, false, false, false);
  mainBallOutOfReach();
  runUntil(3);
  eng::Time::setTimeScale(0);
  // Ten seconds' worth of frames would bring out the balls due at 4, 8 and 9 if the timetable ran
  // on real time.
  frames(10 * 60);
  EXPECT_EQ(lessonBalls().size(), 1u);
  eng::Time::setTimeScale(1);
  // One frame beyond 4 seconds, since the second ball may come on the frame after its due time.
  runUntil(4 + kFrame);
  EXPECT_EQ(lessonBalls().size(), 2u);
}

TEST_F(Lesson, ASceneLeftBeforeItsSixteenthSecondRunsTheLessonAgain) {
  startWith(false, false, false, false);
  mainBallOutOfReach();
  runUntil(12);
  // Hands over the flag as the first scene left it. At 12 seconds it is still false, because it is
  // set only at 16, so the lesson starts from its first ball.
  startWith(gm().tutorialDone, false, false, false);
  EXPECT_FALSE(gm().tutorialDone);
  runUntil(0.1);
  // All four lesson balls were out by 12 seconds in the first scene; a count of one shows that
  // only the new scene's ball is listed.
  ASSERT_EQ(lessonBalls().size(), 1u);
  EXPECT_NEAR(since(lessonBalls()[0]), 0, kFrame + 1e-6);
}

}  // namespace
