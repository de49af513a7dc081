// Rainbow and killer balls and the jelly: their first-time introductions on the start's timetable,
// the random ones of the band events with their refusals, and the jelly's fades.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/BuildInfo.h"
#include "engine/render/Image.h"
#include "engine/ui/Localization.h"
#include "engine/render/Text.h"
#include "engine/render/ParticleSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/time/Tween.h"
#include "game/spawning/SpecialsRig.h"

namespace {

using gametest::SpecialsRig;

// ------------------------------------------------------------------ first-time introductions

struct Introduction {
  // Doubles as the generated test's suffix and as the text shown for a failing row.
  const char* name;
  // Pointer to the manager's flag for the kind. startIntroducing compares it to decide which flag
  // to raise, and the tests read the live value through it with gm().*in.flag.
  bool game::GameManager::*flag;
  const char* tag;  // null: the jelly, which does not fall
  // Game seconds since startTime, like the panel times and leaveAt. It has to lie before panelTo,
  // because appearances() drops whatever comes later.
  double appearAt;
  float x, fallSpeed;
  const char* panel;
  // The panel follows a ball by one second (ball at 50, panel from 51 to 61), but it opens four
  // seconds ahead of the jelly (panel at 146, jelly at 150).
  double panelFrom, panelTo;
  double leaveAt;  // a moment inside the panel's time
};

// The position and speed of the jelly row are placeholders: the branches for a null tag do not
// read them.
const Introduction kIntroductions[] = {
    {"Rainbow", &game::GameManager::rainbowFirstTime, "rainbowball", 50, 0, 1.4f, "rainbowTut", 51, 61, 55},
    {"Killer", &game::GameManager::killerFirstTime, "killerball", 100, -1, 1.5f, "killerTut", 101, 111, 105},
    {"Jelly", &game::GameManager::jellyFirstTime, nullptr, 150, 0, 0, "jellyTut", 146, 152, 149},
};

// GoogleTest finds PrintTo through the argument's namespace, so it must stay next to the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Introduction& in, std::ostream* os) { *os << in.name; }

class FirstTime : public SpecialsRig, public ::testing::WithParamInterface<Introduction> {
 protected:
  // Raises just the flag of the row's own kind, so the other two introductions are not on the
  // timetable and cannot mix their panels or balls into the trace.
  void startIntroducing(const Introduction& in) {
    startWith(true, in.flag == &game::GameManager::rainbowFirstTime, in.flag == &game::GameManager::killerFirstTime,
              in.flag == &game::GameManager::jellyFirstTime);
    // Must come after the load, since it moves the main ball of the scene that has just started.
    mainBallOutOfReach();
  }
  // Before the panel closes, while random ones of the kind are still refused.
  std::vector<nlohmann::json> appearances(const Introduction& in) const {
    // startWith clears the trace, so only records of the latest scene are collected. The strict
    // bound keeps out random ones that become possible once the flag clears, for example a rainbow
    // ball after second 61.
    std::vector<nlohmann::json> out;
    // A ball leaves a "ball" record under its tag, while the jelly leaves a "shown" event. Both
    // come back as the same kind of list, so the callers need no branch.
    for (const auto& r : in.tag ? ballsTagged(in.tag) : jellyEvents("shown"))
      if (since(r) < in.panelTo) out.push_back(r);
    return out;
  }
};

// Steps frame by frame and notes the first frame in which each change is seen, then compares those
// moments with the row. Checking only at the end would miss a panel that opened or closed at the
// wrong time.
TEST_P(FirstTime, ComesOnceAtItsTimeWithItsPanel) {
  const Introduction& in = GetParam();
  startIntroducing(in);
  eng::Object& panel = find(in.panel);
  // Minus one stands for "not seen yet". A change that does not happen keeps it and fails the
  // comparison below, as all expected times are positive.
  double shownAt = -1, hiddenAt = -1, clearedAt = -1;
  // One second beyond the close leaves room for the hiding and the clearing of the flag to be
  // observed.
  while (engine->time - startTime < in.panelTo + 1) {
    frames(1);
    const double t = engine->time - startTime;
    if (panel.activeSelf() && shownAt < 0) shownAt = t;
    // The panel is also hidden before it opens, so a hidden panel counts as closed only after it
    // has been seen open.
    if (!panel.activeSelf() && shownAt >= 0 && hiddenAt < 0) hiddenAt = t;
    if (!(gm().*in.flag) && clearedAt < 0) clearedAt = t;
  }
  // A timed call takes effect on a frame, which can be up to one frame away from the exact time.
  // The extra 1e-6 absorbs rounding in the summed frame times.
  EXPECT_NEAR(shownAt, in.panelFrom, kFrame + 1e-6);
  EXPECT_NEAR(hiddenAt, in.panelTo, kFrame + 1e-6);
  EXPECT_NEAR(clearedAt, in.panelTo, kFrame + 1e-6) << "the flag clears when the panel closes";

  const auto seen = appearances(in);
  // Exactly one also shows that no random one slipped in while the flag was up. It is an ASSERT
  // because seen[0] is read next.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(since(seen[0]), in.appearAt, kFrame + 1e-6);
  if (in.tag) {
    EXPECT_FLOAT_EQ(seen[0]["x"].get<float>(), in.x);
    EXPECT_NEAR(seen[0]["y"].get<float>(), kSpawnLine, 1e-4);
    EXPECT_FLOAT_EQ(seen[0]["fallSpeed"].get<float>(), in.fallSpeed);
    EXPECT_EQ(seen[0]["number"], 2);
    // Agrees with the size rule for killer balls further down: for number 2, 80 + 2 * 100 * 300 /
    // 3500 is 80 + 17 = 97 in whole numbers.
    EXPECT_FLOAT_EQ(seen[0]["side"].get<float>(), 97);
    EXPECT_TRUE(seen[0]["pulsing"]);
  }
}

// The jelly is checked in the first branch, which returns early; the rest measures a falling ball
// over one second.
TEST_P(FirstTime, FallsStraightAndSlowlyOrShowsNearTheCentre) {
  const Introduction& in = GetParam();
  startIntroducing(in);
  // Half a second after the appearance: a ball is already falling but its panel is not open yet,
  // while the jelly's panel is still open until 152.
  runUntil(in.appearAt + 0.5);
  if (!in.tag) {
    ASSERT_TRUE(jelly().activeInHierarchy());
    // An introduced jelly has full opacity, unlike a random one, whose fade-in stops at about 0.9.
    EXPECT_FLOAT_EQ(jellyAlpha(), 1);
    EXPECT_LE(std::abs(jelly().worldPosition().x), 0.5f);
    EXPECT_LE(std::abs(jelly().worldPosition().y), 0.5f);
    // Children are addressed by position, so reordering the jelly's children in the scene breaks
    // the test: 1 holds the vanishing particles and 2 the highlight.
    eng::Object* highlight = jelly().child(2);
    EXPECT_TRUE(highlight->activeSelf());
    EXPECT_GT(eng::Tween::countOn(highlight), 0) << "the first-time jelly's highlight pulses";
    EXPECT_TRUE(jelly().getComponent<eng::CircleCollider2D>()->enabled());
    // At 152.1 the panel has closed but the jelly, shown at 150, still has almost three seconds
    // left, so the highlight must go without the jelly.
    runUntil(in.panelTo + 0.1);
    EXPECT_FALSE(highlight->activeSelf()) << "closing the panel hides the highlight";
    EXPECT_TRUE(jelly().activeSelf());
    // Uneaten, it fades out five seconds after it came.
    runUntil(in.appearAt + 5 + 0.3 + 2 * kFrame);
    // At one unit of opacity per 0.3 s, going from 1 down to about 0.1 takes 0.27 s, so 0.3 s and
    // two frames are enough for the jelly to be gone.
    EXPECT_FALSE(jelly().activeSelf());
    ASSERT_EQ(jellyEvents("fadeOut").size(), 1u);
    EXPECT_NEAR(since(jellyEvents("fadeOut")[0]), in.appearAt + 5, kFrame + 1e-6);
    return;
  }
  // Other balls are falling too, so the tag picks the right one. Random ones of this kind are
  // refused while its flag is up, which leaves a single match.
  game::FallingBall* ball = nullptr;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true))
    if (fb->obj().tag() == in.tag) ball = fb;
  ASSERT_NE(ball, nullptr);
  const eng::Vec3 a = ball->obj().worldPosition();
  // Sixty frames of 1/60 s make one second, so the distance fallen equals the speed: 1.4 units for
  // the rainbow ball and 1.5 for the killer.
  frames(60);
  const eng::Vec3 b = ball->obj().worldPosition();
  EXPECT_FLOAT_EQ(b.x, in.x);
  EXPECT_NEAR(a.y - b.y, in.fallSpeed, 1e-3) << "one second at its speed";
  EXPECT_EQ(ball->obj().parent(), spawner().ballParent);
  // Wrapped in a string so that the characters are compared and not the pointers. The pulse sits
  // on child 1 of a killer ball but on child 2 of a rainbow ball.
  if (std::string(in.tag) == "killerball") {
    EXPECT_EQ(ball->obj().getComponent<eng::Image>()->sprite, "ball_killer_" + std::to_string(gm().spriteIndex));
    EXPECT_GT(eng::Tween::countOn(ball->obj().child(1)), 0);
  } else {
    EXPECT_GT(eng::Tween::countOn(ball->obj().child(2)), 0);
  }
}

// Loads the scene twice. The manager keeps its flags across the load, so an introduction that was
// cut short has to be played again from the start.
TEST_P(FirstTime, ASceneLeftBeforeThePanelClosesKeepsTheFlagAndIntroducesAgain) {
  const Introduction& in = GetParam();
  startIntroducing(in);
  runUntil(in.leaveAt);
  EXPECT_TRUE(find(in.panel).activeSelf());
  // The next startWith passes the live flags back in, so a flag cleared too early here would take
  // the introduction off the second scene's timetable.
  EXPECT_TRUE(gm().*in.flag);
  // Leaving the scene drops the panel's delayed close.
  startWith(true, gm().rainbowFirstTime, gm().killerFirstTime, gm().jellyFirstTime);
  EXPECT_TRUE(gm().*in.flag);
  mainBallOutOfReach();
  // Times count from the second start. A close left over from the first scene would come early in
  // this one: for the rainbow ball, left at 55 with the close due at 61, after only 6 seconds.
  runUntil(in.appearAt + 0.1);
  // The second startWith emptied the trace, so the ball that already fell in the first scene is
  // not counted.
  const auto seen = appearances(in);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(since(seen[0]), in.appearAt, kFrame + 1e-6);
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, and they must be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Kinds, FirstTime, ::testing::ValuesIn(kIntroductions),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// With the tutorial not done, several speed limits are held at 5 until the jelly's panel closes at
// 152. The test reads them one second before that moment and one frame after it.
TEST_F(SpecialsRig, ClosingTheJellyPanelEndsTheFirstRunsFlatFastSpeeds) {
  startWith(/*tutorialDone=*/false, false, false, /*jellyFirst=*/true);
  mainBallOutOfReach();
  runUntil(151);
  auto& fbs = spawner();
  for (float v : {fbs.nextHighFBSpeedMax, fbs.nextVHighFBSpeedMin, fbs.nextVHighFBSpeedMax, fbs.nextVVHighFBSpeedMin,
                  fbs.nextVVHighFBSpeedMax})
    EXPECT_FLOAT_EQ(v, 5);
  // The extra frame gives the delayed close time to run. From here on the three ranges differ: 5
  // to 9, 10 to 15 and 20 to 25.
  runUntil(152 + kFrame);
  EXPECT_FLOAT_EQ(fbs.nextHighFBSpeedMin, 5);
  EXPECT_FLOAT_EQ(fbs.nextHighFBSpeedMax, 9);
  EXPECT_FLOAT_EQ(fbs.nextVHighFBSpeedMin, 10);
  EXPECT_FLOAT_EQ(fbs.nextVHighFBSpeedMax, 15);
  EXPECT_FLOAT_EQ(fbs.nextVVHighFBSpeedMin, 20);
  EXPECT_FLOAT_EQ(fbs.nextVVHighFBSpeedMax, 25);
}

// Looks at the pending calls right after the start, which avoids playing 150 seconds. The jelly
// accounts for two of the names, one for its panel and one for itself.
TEST_F(SpecialsRig, WithoutFirstTimeFlagsTheTimetableHasNoSpecialsAndTheJellyNoHighlight) {
  startWith(true, false, false, false);
  for (const char* op : {"createRainbowSlow", "createKillerSlow", "jellyTutorial", "createJellySlow"})
    EXPECT_FALSE(spawner().isInvoking(op)) << op;
  EXPECT_FALSE(jelly().child(2)->activeSelf());
  startWith(true, true, true, true);
  // The same names must be pending with the flags up. Without this half, a renamed operation would
  // make the first half pass for nothing.
  for (const char* op : {"createRainbowSlow", "createKillerSlow", "jellyTutorial", "createJellySlow"})
    EXPECT_TRUE(spawner().isInvoking(op)) << op;
  EXPECT_TRUE(jelly().child(2)->activeSelf());
}

TEST_F(SpecialsRig, EachLessonPanelIsAPictureAndASentenceInThePlayersLanguage) {
  eng::Localization& l10n = eng::Localization::global();
  // The localization is shared by the whole process, so it is emptied before the table is loaded
  // and again at the end, which keeps other tests independent of it.
  l10n.clear();
  ASSERT_TRUE(l10n.loadTable("GTStringTable", std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json"));
  startWith(true, false, false, false);
  struct Panel {
    const char* name;
    const char* picture;
    const char* key;
  };
  const Panel panels[] = {{"rainbowTut", "tut_rainbow", "tut_rainbow"},
                          {"killerTut", "tut_killer", "tut_killer"},
                          {"jellyTut", "tut_jelly", "tut_jelly"}};
  // With a single language the comparison between languages below would have nothing to check.
  ASSERT_GE(l10n.availableLocales().size(), 2u);
  for (const Panel& p : panels) {
    SCOPED_TRACE(p.name);
    eng::Object& panel = find(p.name);
    EXPECT_EQ(find(std::string(p.name) + "Picture").getComponent<eng::Image>()->sprite, p.picture);
    eng::Text* line = find(std::string(p.name) + "Text").getComponent<eng::Text>();
    // Opened by hand, because with all flags down the timetable does not open it.
    panel.setActive(true);
    std::string english;
    for (const auto& locale : l10n.availableLocales()) {
      l10n.selectLocale(locale.code);
      // Gives the shown line a frame to take over the newly selected language before it is read.
      frames(1);
      const std::string text = l10n.get("GTStringTable", p.key);
      // A missing key yields a placeholder text and no error. The line on screen could show the
      // same placeholder, so comparing the two would not reveal the gap.
      EXPECT_NE(text, eng::Localization::notFoundText("GTStringTable", p.key)) << locale.code;
      EXPECT_EQ(line->text, text) << locale.code;
      if (locale.code == "en") {
        english = text;
      } else {
        EXPECT_NE(text, english) << locale.code << " has its own sentence";
      }
    }
    panel.setActive(false);
    // Each panel starts out in English, whichever language the loop ended with.
    l10n.selectLocale("en");
  }
  l10n.clear();
}

// ------------------------------------------------------------------ random ones and their refusals

struct Ask {
  const char* name;
  // The state that may refuse the call. It is written straight into the manager and the spawner
  // after the scene has started.
  bool rainbowFirst, killerFirst, jellyFirst, rainbowDropped, jellyHit;
  int score;
  // Name of the spawner operation handed to callOp. It also decides whether the jelly or balls of
  // a tag are counted.
  const char* op;
  int calls;
  int made;  // balls of the tag shown (or 1: the jelly shown) after the calls
};

// Three asks show the difference in limits: the rainbow ball comes once, the killer ball three
// times. The two score rows sit on either side of the jelly's limit, refused at 0 and allowed at
// 1.
const Ask kAsks[] = {
    {"RainbowDuringItsIntroduction", true, false, false, false, false, 50, "createRainbowFast", 1, 0},
    {"RainbowOncePerScene", false, false, false, false, false, 50, "createRainbowFast", 3, 1},
    {"RainbowAfterOneDropped", false, false, false, true, false, 50, "createRainbowFast", 1, 0},
    {"RainbowNotHeldBackByTheOthers", false, true, true, false, false, 50, "createRainbowFast", 1, 1},
    {"KillerDuringItsIntroduction", false, true, false, false, false, 50, "createKillerFast", 1, 0},
    {"KillerAsOftenAsAsked", false, false, false, false, false, 50, "createKillerFast", 3, 3},
    {"JellyDuringItsIntroduction", false, false, true, false, false, 50, "jellyActivate", 1, 0},
    {"JellyWhileOneIsEaten", false, false, false, false, true, 50, "jellyActivate", 1, 0},
    {"JellyAtScoreZero", false, false, false, false, false, 0, "jellyActivate", 1, 0},
    {"JellyAtScoreOne", false, false, false, false, false, 1, "jellyActivate", 1, 1},
};

void PrintTo(const Ask& a, std::ostream* os) { *os << a.name; }

class RandomSpecial : public SpecialsRig, public ::testing::WithParamInterface<Ask> {};

// Starts the scene with all flags down, so that no introduction is scheduled, and raises the row's
// flags only afterwards. What appears can then come only from the calls made here.
TEST_P(RandomSpecial, AppearsOnlyWhenAllowed) {
  const Ask& a = GetParam();
  startWith(true, false, false, false);
  mainBallOutOfReach();
  spawner().stopAllRoutines();  // only the calls of this test
  gm().rainbowFirstTime = a.rainbowFirst;
  gm().killerFirstTime = a.killerFirst;
  gm().jellyFirstTime = a.jellyFirst;
  gm().score = a.score;
  spawner().rainbowDropped = a.rainbowDropped;
  spawner().jellyHit = a.jellyHit;
  for (int i = 0; i < a.calls; ++i) eng::callOp(spawner(), a.op);
  frames(1);
  const std::string op = a.op;
  // There is one jelly object, reused for each showing, so its count is 0 or 1. Balls are separate
  // objects and are counted by tag.
  if (op == "jellyActivate")
    EXPECT_EQ(jelly().activeSelf() ? 1 : 0, a.made);
  else
    EXPECT_EQ(shown(op == "createRainbowFast" ? "rainbowball" : "killerball"), a.made);
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomSpecial, ::testing::ValuesIn(kAsks),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Calls the operations directly and reads the trace without running a frame, so the records
// describe the balls as they were created.
TEST_F(SpecialsRig, RandomRainbowAndKillerBallsTakeTheirSizesSpeedsAndPlaces) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  spawner().stopAllRoutines();
  const float edge = spawner().screenBounds.x;
  ASSERT_NEAR(edge, 2.8125f, 1e-4);
  spawner().createRainbowFast();
  // Number, speed and place vary from ball to ball, so many are needed to test the limits and to
  // meet all six numbers.
  for (int i = 0; i < 40; ++i) spawner().createKillerFast();
  const auto rainbow = ballsTagged("rainbowball");
  ASSERT_EQ(rainbow.size(), 1u);
  EXPECT_EQ(rainbow[0]["number"], 2);
  EXPECT_FLOAT_EQ(rainbow[0]["side"].get<float>(), 97);
  EXPECT_GE(rainbow[0]["fallSpeed"].get<float>(), 2);
  EXPECT_LE(rainbow[0]["fallSpeed"].get<float>(), 6);
  // Only the introduced ball pulses, which tells the two kinds of appearance apart in the trace.
  EXPECT_FALSE(rainbow[0]["pulsing"]);
  const auto killers = ballsTagged("killerball");
  ASSERT_EQ(killers.size(), 40u);
  // Seven slots let the numbers 1 to 6 serve as indexes directly; slot 0 stays unused.
  std::vector<int> numbers(7, 0);
  for (const auto& k : killers) {
    const int n = k["number"];
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 6);
    ++numbers[static_cast<size_t>(n)];
    // Whole-number division drops the fraction before the sum becomes a float: number 1 gives 80 +
    // 8 = 88 and number 6 gives 80 + 51 = 131. Dividing in floats would no longer match.
    EXPECT_FLOAT_EQ(k["side"].get<float>(), static_cast<float>(80 + n * 100 * 300 / 3500));
    EXPECT_GE(k["fallSpeed"].get<float>(), 5);
    EXPECT_LE(k["fallSpeed"].get<float>(), 12);
    EXPECT_LE(std::abs(k["x"].get<float>()), edge);
    EXPECT_NEAR(k["y"].get<float>(), kSpawnLine, 1e-4);
    EXPECT_FALSE(k["pulsing"]);
  }
  for (int n = 1; n <= 6; ++n) EXPECT_GT(numbers[static_cast<size_t>(n)], 0) << "number " << n << " never drawn in 40";
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) {
    if (fb->obj().tag() == "killerball") {
      EXPECT_EQ(fb->obj().getComponent<eng::Image>()->sprite, "ball_killer_" + std::to_string(gm().spriteIndex));
    }
  }
}

// Compares what each pass of the loop asked for with what appeared at the same moment. Killers and
// jellies must match one to one, while of all the rainbow requests only the first may succeed.
TEST_F(SpecialsRig, TheLoopsBandEventsBringTheSpecialsTheyAskFor) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  gm().score = 150;  // the band with the most jellies; nothing eats them, so none is ever blocked
  runUntil(400);
  int killersAsked = 0, rainbowsAsked = 0, jelliesAsked = 0;
  const auto killers = ballsTagged("killerball");
  const auto rainbows = ballsTagged("rainbowball");
  const auto fadeIns = jellyEvents("fadeIn");
  // Comparing the times exactly works because a pass and the things it brings are expected to
  // carry the very same game time.
  auto countAt = [](const std::vector<nlohmann::json>& v, double t) {
    int n = 0;
    for (const auto& r : v) n += r["t"].get<double>() == t;
    return n;
  };
  for (const auto& pass : records("pass")) {
    const double t = pass["t"];
    int k = 0, r = 0, j = 0;
    for (const auto& e : pass["events"]) {
      // Adds one for each matching name, as a true comparison counts as 1.
      k += e == "createKillerFast";
      r += e == "createRainbowFast";
      j += e == "jellyActivate";
    }
    killersAsked += k, rainbowsAsked += r, jelliesAsked += j;
    EXPECT_EQ(countAt(killers, t), k) << "pass at " << t;
    EXPECT_EQ(countAt(fadeIns, t), j) << "pass at " << t;
  }
  ASSERT_GT(killersAsked, 0);
  // At least two requests are needed; with only one, the limit of one per scene would not be put
  // to the test.
  ASSERT_GT(rainbowsAsked, 1);
  ASSERT_GT(jelliesAsked, 0);
  ASSERT_EQ(rainbows.size(), 1u) << "one random rainbow ball per scene";
  for (const auto& pass : records("pass")) {
    bool asked = false;
    // Rainbow balls are checked apart from the others, since later passes may ask for one without
    // getting it. The loop stops at the first pass that asked.
    for (const auto& e : pass["events"]) asked |= e == "createRainbowFast";
    if (asked) {
      EXPECT_EQ(pass["t"], rainbows[0]["t"]) << "the first ask brings it";
      break;
    }
  }
}

// ------------------------------------------------------------------ the jelly

class JellyFades : public SpecialsRig {
 protected:
  void SetUp() override {
    SpecialsRig::SetUp();
    startWith(true, false, false, false);
    mainBallOutOfReach();
    spawner().stopAllRoutines();  // no random jelly besides the test's own
    // Above zero, because a random jelly is refused at score 0. Both objects hold a score, and
    // both must start at 7 for the doubling to 14 to show in each.
    gm().score = 7;
    mbm().score = 7;
  }
  // Frames until the jelly is hidden (at most `limit` game seconds); the game time it took.
  double untilHidden(double limit) {
    // The limit keeps a jelly that stays visible from hanging the test. The result is then about
    // the limit, which fails the callers' comparisons.
    const double from = engine->time;
    while (jelly().activeSelf() && engine->time - from < limit) frames(1);
    return engine->time - from;
  }
};

TEST_F(JellyFades, ARandomOneFadesInAnywhereShowsThreeSecondsAndFadesOut) {
  const double t0 = engine->time;
  spawner().jellyActivate();
  ASSERT_TRUE(jelly().activeSelf());
  const eng::Vec3 p = jelly().worldPosition();
  EXPECT_LE(std::abs(p.x), 2.8125f);
  EXPECT_LE(std::abs(p.y), 5.0f);
  EXPECT_TRUE(jelly().getComponent<eng::CircleCollider2D>()->enabled());
  // In at about 0.45 s; it stops there, short of full opacity.
  double inAt = -1;
  // Stops short of second 3, when the fade-out begins, so the opacity read afterwards is the one
  // the fade-in settled on.
  while (engine->time - t0 < 2.9) {
    frames(1);
    if (inAt < 0 && jellyAlpha() >= 0.9f) inAt = engine->time - t0;
  }
  // Opacity grows by 1 per 0.5 s, so 0.9 is reached after 0.9 * 0.5 = 0.45 s.
  EXPECT_NEAR(inAt, 0.45, 2 * kFrame);
  // The last step may overshoot 0.9. Two frames' worth is 2 / 60 / 0.5, about 0.07, so the opacity
  // has to stay below about 0.97.
  EXPECT_LT(jellyAlpha(), 0.9f + 2 * kFrame / 0.5f);
  EXPECT_TRUE(jelly().activeSelf());
  const double hiddenAfter = (engine->time - t0) + untilHidden(1);
  ASSERT_EQ(jellyEvents("fadeOut").size(), 1u);
  EXPECT_NEAR(jellyEvents("fadeOut")[0]["t"].get<double>() - t0, 3, kFrame + 1e-6);
  EXPECT_NEAR(hiddenAfter, 3 + 0.8 * 0.3, 3 * kFrame) << "out from about 0.9 to 0.1 at 1 per 0.3 s";
  EXPECT_FALSE(spawner().jellyHit);
}

// The main ball eats the jelly at this many seconds after its fade-in began.
class EatenJelly : public ::testing::WithParamInterface<double>, public JellyFades {};

// Puts the main ball on the jelly and lets the physics find the contact. Eating doubles both
// scores and hides the jelly after a fixed half second, in place of the usual fade.
TEST_P(EatenJelly, DoublesTheScoreAndIsHiddenHalfASecondLaterWithoutFading) {
  const double t0 = engine->time;
  spawner().jellyActivate();
  while (engine->time - t0 < GetParam()) frames(1);
  find("mainBall").setWorldPosition(jelly().worldPosition());
  double eatenAt = -1;
  // Waits up to 30 frames, half a second, for the contact to be reported.
  for (int i = 0; i < 30 && eatenAt < 0; ++i) {
    frames(1);
    if (spawner().jellyHit) eatenAt = engine->time;
  }
  ASSERT_GT(eatenAt, 0) << "the main ball never touched the jelly";
  EXPECT_EQ(mbm().score, 14);
  EXPECT_EQ(gm().score, 14);
  EXPECT_GE(jellyAlpha(), 0.9f) << "still fully in when eaten";
  EXPECT_NEAR(untilHidden(2), 0.5, 2 * kFrame);
  EXPECT_EQ(jellyEvents("hiddenAtOnce").size(), 1u);
  EXPECT_FALSE(spawner().jellyHit);
  // Past its own fade-out time: that call found the jelly eaten or already gone.
  runUntil(engine->time - startTime + 3);
  // Eaten at about 1.0 s, the jelly is gone by 1.5, before its fade-out is due at 3. Eaten at
  // about 2.8 s, it is still visible at 3, so there the call has to be refused because the jelly
  // was eaten.
  EXPECT_TRUE(jellyEvents("fadeOut").empty()) << "an eaten jelly is not faded out";
  EXPECT_FALSE(jelly().activeSelf());
  // A jelly can come again once the eaten one is gone.
  spawner().jellyActivate();
  EXPECT_TRUE(jelly().activeSelf());
}

// Once fully in, and just before its own fade-out would begin.
INSTANTIATE_TEST_SUITE_P(Moments, EatenJelly, ::testing::Values(1.0, 2.8));

// Interrupts a fade-in twice, first with the hiding that has no effect and then with the fade-out.
// Each time the earlier fade must stop, or both would write the opacity in turn.
TEST_F(JellyFades, TheLatestOfItsFadesWins) {
  spawner().jellyActivate();
  frames(10);
  spawner().jellyDeactivateNoEffect();
  // The interrupted fade-in had run for 0.17 s of its 0.45 s. Half a second more is enough for it
  // to show itself if it were still alive.
  frames(30);
  EXPECT_FALSE(jelly().activeSelf()) << "a fade-in still running must not bring it back";
  EXPECT_FLOAT_EQ(jellyAlpha(), 0);

  spawner().jellyActivate();
  frames(10);
  const float a = jellyAlpha();
  spawner().jellyDeactivate();  // as the pause panel does while it fades in
  float last = a;
  while (jelly().activeSelf()) {
    frames(1);
    // Equal values are allowed, but one rising step would mean that the fade-in is still at work.
    ASSERT_LE(jellyAlpha(), last) << "only the fade-out moves it now";
    last = jellyAlpha();
  }
}

// A fade asked for after the run is lost ends at once and leaves the fade under way alone.
TEST_F(JellyFades, AFadeRefusedAtGameOverLeavesTheRunningOneToFinish) {
  spawner().jellyActivate();
  // Forty frames are 0.67 s, past the 0.45 s of the fade-in. The three frames after the next call
  // then leave the fade-out in mid-course.
  frames(40);
  spawner().jellyDeactivate();
  frames(3);
  ASSERT_TRUE(jelly().activeSelf());
  gm().gameOver = true;
  eng::callOp(spawner(), "FadeInJelly");
  untilHidden(1);
  EXPECT_FALSE(jelly().activeSelf()) << "the fade-out still hides the jelly";
  EXPECT_EQ(jellyEvents("hidden").size(), 1u);

  // Lifted first, because a fade-in is refused while the game is over.
  gm().gameOver = false;
  spawner().jellyActivate();
  frames(3);
  gm().gameOver = true;
  eng::callOp(spawner(), "FadeOutJelly");
  frames(40);
  EXPECT_TRUE(jelly().activeSelf());
  EXPECT_GE(jellyAlpha(), 0.9f) << "the fade-in still brings the jelly fully in";
  gm().gameOver = false;
}

TEST_F(JellyFades, VanishesWithParticlesOnlyWhenShownAndANewShowingStartsClean) {
  auto* vanish = jelly().child(1)->getComponent<eng::ParticleSystem>();
  spawner().jellyActivate();
  // runUntil counts from the scene start, so the time already played is added to wait 3 seconds
  // from now. The extra frame lets the fade-out begin, which is what plays the particles.
  runUntil(engine->time - startTime + 3 + kFrame);
  EXPECT_EQ(vanish->playCount(), 1);
  frames(2);
  EXPECT_FALSE(vanish->particles().empty());
  untilHidden(1);
  ASSERT_FALSE(jelly().activeSelf());
  // The pause panel ends any jelly as it opens, shown or not.
  spawner().jellyDeactivate();
  EXPECT_EQ(vanish->playCount(), 1) << "nothing to see vanish";
  runUntil(engine->time - startTime + 1);
  spawner().jellyActivate();
  frames(1);
  // The system was stopped in mid-burst when its jelly was hidden, so the particles have to be
  // cleared on the next showing.
  EXPECT_TRUE(vanish->particles().empty()) << "the last jelly's particles do not come back with the new one";
}

// Whatever the jelly does, a pause or the end-of-run burst keeps its game speed.
enum class Hold { None, Paused, Burst };
struct SpeedCase {
  const char* name;
  Hold hold;
  // Spawner operation called while the hold is in place.
  const char* op;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class JellySpeed : public JellyFades, public ::testing::WithParamInterface<SpeedCase> {};

// Each operation may put the game speed back to 1 only when there is neither a pause nor a burst.
// The speed is set to a value other than 1 beforehand, so that a reset can be seen.
TEST_P(JellySpeed, SetsTheGameSpeedToOneOnlyWhenNothingHoldsIt) {
  const SpeedCase& c = GetParam();
  // A jelly fully in, so that a fade-out has something to fade.
  spawner().jellyActivate();
  frames(40);
  // Half speed serves two cases: with no hold it must change to 1, and under a pause it must stay.
  // A burst sets its own 0.1, which replaces the expected value.
  float held = 0.5f;
  if (c.hold == Hold::Paused) gm().paused = true;
  if (c.hold == Hold::Burst) {
    eng::callOp(mbm(), "instantiateCollisionEffect");
    ASSERT_TRUE(mbm().burstRunning());
    held = 0.1f;
  } else {
    eng::Time::setTimeScale(held);
  }
  eng::callOp(spawner(), c.op);
  frames(3);  // the fades act on every frame
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), c.hold == Hold::None ? 1.0f : held);
  if (c.hold == Hold::Burst) {
    // Lets the burst run to its end, so that it does not change the speed again after the reset
    // below.
    runUntil(engine->time - startTime + 0.2);
    EXPECT_FALSE(mbm().burstRunning()) << "the burst is over after its last step";
  }
  // The time scale is global, so it is put back by hand for the tests that follow.
  gm().paused = false;
  eng::Time::setTimeScale(1);
}

// Covers three operations under each of the three holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, JellySpeed,
    ::testing::Values(SpeedCase{"FadeInFree", Hold::None, "FadeInJelly"},
                      SpeedCase{"FadeInPaused", Hold::Paused, "FadeInJelly"},
                      SpeedCase{"FadeInBurst", Hold::Burst, "FadeInJelly"},
                      SpeedCase{"FadeOutFree", Hold::None, "FadeOutJelly"},
                      SpeedCase{"FadeOutPaused", Hold::Paused, "FadeOutJelly"},
                      SpeedCase{"FadeOutBurst", Hold::Burst, "FadeOutJelly"},
                      SpeedCase{"QuietHideFree", Hold::None, "jellyDeactivateNoEffect"},
                      SpeedCase{"QuietHidePaused", Hold::Paused, "jellyDeactivateNoEffect"},
                      SpeedCase{"QuietHideBurst", Hold::Burst, "jellyDeactivateNoEffect"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
