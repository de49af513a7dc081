// Special balls, the first-run lesson, rainbow mode, waves and the jelly through the built binary,
// read from `state`, `inspect` and the trace file.
//
// Most scripts park the main ball in the bottom-left corner and keep GameManager.rainbowEnabled set,
// so that nothing it meets there ends the run while a timetable of minutes plays out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;
using nlohmann::json;

// Events land on frame boundaries, so timing checks allow one frame plus 1e-6 for rounding: an
// event due at 4 s passes anywhere within about 0.0167 s of it.
constexpr double kFrame = 1.0 / 60;
constexpr double kSpawnLine = 1018.0 / 192;  // world y of the spawn line

// Builds a script whose times count from the frame that loads the play scene.
class Script {
 public:
  // These frames come before playScene zeroes the count, so they are in no script time; flags set
  // afterwards are set on a manager that has already loaded its store.
  std::string text = "frames 60\n";  // the manager has loaded the store and made its music
  // Renew rainbow mode's flag every half second: a rainbow ball eaten by chance ends the mode.
  bool keepRainbow = false;

  // Adds a command without touching frame_. Anything that runs frames should go through to() or
  // frames(), or later times drift by that many frames.
  void line(const std::string& l) { text += l + "\n"; }
  void flags(bool tutorialDone, bool rainbowFirst, bool killerFirst, bool jellyFirst) {
    set("tutorialDone", tutorialDone);
    set("rainbowFirstTime", rainbowFirst);
    set("killerFirstTime", killerFirst);
    set("jellyFirstTime", jellyFirst);
  }
  void set(const std::string& field, bool on) { line("set GameManager." + field + (on ? " true" : " false")); }
  // Loads the play scene and drags the main ball into the bottom-left corner.
  void playScene(bool park = true) {
    line("scene PlayScene");
    frame_ = 0;
    if (keepRainbow) line("set GameManager.rainbowEnabled true");
    if (park) {
      // The drag needs a frame after the press and another after the move, and these two are
      // counted by hand below because line() does not count them.
      line("press 540 960\nframes 1\nmove 0 0\nframes 1\nrelease");
      frame_ = 2;
    }
  }
  // Runs frames until t seconds after the scene's load.
  void to(double t) {
    // Rounds instead of truncating, since a product such as 15.8 * 60 may fall just under 948. A
    // time already passed gives a target not above frame_, and the loop writes nothing: the script
    // cannot go back.
    const int target = static_cast<int>(std::lround(t * 60));
    while (frame_ < target) {
      // With renewal on, a step stops at the next multiple of 30. From frame 2 to 948 that gives
      // 28 frames, then thirties up to 930, then 18; the next call runs 12 to reach 960, so the
      // rhythm holds across calls.
      const int step = keepRainbow ? std::min(target - frame_, 30 - frame_ % 30) : target - frame_;
      line("frames " + std::to_string(step));
      frame_ += step;
      if (keepRainbow && frame_ % 30 == 0) line("set GameManager.rainbowEnabled true");
    }
  }
  // Goes through to() so that the count and the renewals stay right; the rounding there gives back
  // the whole frame number.
  void frames(int n) { to((frame_ + n) / 60.0); }

 private:
  // Frames run since the last playScene, not since the launch.
  int frame_ = 0;
};

// What one run left behind. The three lists keep the order of output, so a test finds the answer
// to its n-th `state` or `inspect` command at index n - 1 of states or inspects.
struct Outcome {
  apptest::RunResult result;
  std::vector<json> trace, states, inspects;
  // Copies the matching records in trace order. Each record must have a "kind": reading a missing
  // key of a const json is undefined.
  std::vector<json> kind(const std::string& k) const {
    std::vector<json> out;
    for (const json& r : trace)
      if (r["kind"] == k) out.push_back(r);
    return out;
  }
  std::vector<json> balls(const std::string& tag) const {
    std::vector<json> out;
    for (const json& r : kind("ball"))
      if (r["tag"] == tag) out.push_back(r);
    return out;
  }
  std::vector<json> jelly(const std::string& event) const {
    std::vector<json> out;
    for (const json& r : kind("jelly"))
      if (r["event"] == event) out.push_back(r);
    return out;
  }
  // Game time of the first spawn-loop pass: the spawner's start.
  double start() const { return kind("pass").at(0)["t"].get<double>(); }
};

// Runs the script in a data directory of its own and sorts the output into an Outcome. The seed is
// fixed so that random choices repeat from run to run. The trace has to be read before d goes out
// of scope, as it lies in that directory.
Outcome play(const Script& s, const std::string& seed = "11") {
  gametest::TempDir d;
  const std::string tracePath = (d.path() / "trace.jsonl").string();
  Outcome r;
  // "quit" is added to the copy sent to the game, so s.text stays open for more commands.
  r.result = runGobble("--headless --seed " + seed + " --data-dir " + d.str() + " --trace " + tracePath + " --script -",
                       s.text + "quit\n");
  // If the game wrote no trace, nothing is read and the list stays empty; start() then throws from
  // at(0).
  std::ifstream in(tracePath);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) r.trace.push_back(json::parse(line));
  // The two kinds of answer are told apart by their keys alone: an object with "scene" is a
  // `state`, and anything else counts as an `inspect`.
  for (const json& j : r.result.json()) (j.contains("scene") ? r.states : r.inspects).push_back(j);
  return r;
}

// ------------------------------------------------------------------ the first run's lesson

TEST(SpecialBalls, AFirstRunPlaysTheLessonInOrderThenOrdinaryBalls) {
  Script s;  // a fresh data directory: the tutorial is not done
  s.keepRainbow = true;
  s.playScene();
  // This look and the next fall on frames 948 and 978, either side of frame 960, where 16 s lies.
  s.to(15.8);
  s.line("state");
  s.to(16.3);
  s.line("state");
  s.to(21);
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 2u);
  EXPECT_EQ(r.states[0]["gm"]["tutorialDone"], false);
  EXPECT_EQ(r.states[1]["gm"]["tutorialDone"], true) << "the lesson is done from 16 s";

  std::vector<json> lesson;
  for (const json& b : r.kind("ball"))
    if (b["tag"] == "tutorialcolorball" || b["tag"] == "tutorialgreyball") lesson.push_back(b);
  ASSERT_EQ(lesson.size(), 4u);
  // Times are measured from the first lesson ball, which cancels whatever passed between the
  // launch and the lesson's start.
  const double t0 = lesson[0]["t"];
  struct Want {
    double at;
    const char* tag;
    double xMin, xMax;
    int number;
    bool pulsing;
  };
  // Equal xMin and xMax ask for one exact place, within 1e-6; the wider range leaves room for a
  // random x.
  const Want want[] = {{0, "tutorialcolorball", -0.4, 0.4, 9, true},
                       {4, "tutorialcolorball", -0.4, 0.4, 9, true},
                       {8, "tutorialgreyball", 1.5, 1.5, 9, true},
                       {9, "tutorialcolorball", -1.5, -1.5, 8, false}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const json& b = lesson[i];
    EXPECT_NEAR(b["t"].get<double>() - t0, want[i].at, kFrame + 1e-6);
    EXPECT_EQ(b["tag"], want[i].tag);
    EXPECT_GE(b["x"].get<double>(), want[i].xMin - 1e-6);
    EXPECT_LE(b["x"].get<double>(), want[i].xMax + 1e-6);
    EXPECT_EQ(b["number"], want[i].number);
    EXPECT_EQ(b["pulsing"], want[i].pulsing);
    EXPECT_EQ(b["highlight"], want[i].pulsing);
    EXPECT_GE(b["fallSpeed"].get<double>(), 1.5);
    EXPECT_LE(b["fallSpeed"].get<double>(), 1.9 + 1e-6);
  }
  // The ordinary opening at 18 and 20 s: built by the timetable, not right after a pass.
  std::vector<json> opening;
  // A ball the spawn loop makes follows its "pass" record directly, so a colorball after any other
  // record is the timetable's. The index starts at 1 because each step looks at the record before.
  for (size_t i = 1; i < r.trace.size(); ++i)
    if (r.trace[i]["kind"] == "ball" && r.trace[i]["tag"] == "colorball" && r.trace[i - 1]["kind"] != "pass")
      opening.push_back(r.trace[i]);
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_NEAR(opening[0]["t"].get<double>() - t0, 18, kFrame + 1e-6);
  EXPECT_LE(opening[0]["number"].get<int>(), 3);
  EXPECT_NEAR(opening[1]["t"].get<double>() - t0, 20, kFrame + 1e-6);
  EXPECT_GE(opening[1]["number"].get<int>(), 4);
}

// ------------------------------------------------------------------ first-time special balls

struct Intro {
  const char* name;
  const char* flag;
  const char* tag;  // null: the jelly
  // Seconds from the first spawn-loop pass, as checked against the trace. The panel times and
  // leaveAt are script times, counted from the scene's load.
  double appearAt;
  double x, fallSpeed;
  const char* panel;
  double panelFrom, panelTo;
  // A moment while the panel is open. For the two balls it is after appearAt, for the jelly before
  // it (149 against 150), which decides how many appearances the second test expects.
  double leaveAt;
};

// The balls come a second before their panel, the jelly four seconds after its panel opens. The
// jelly's x and fallSpeed are placeholders: the test returns before it reads them.
const Intro kIntros[] = {
    {"Rainbow", "rainbowFirstTime", "rainbowball", 50, 0, 1.4, "rainbowTut", 51, 61, 55},
    {"Killer", "killerFirstTime", "killerball", 100, -1, 1.5, "killerTut", 101, 111, 105},
    {"Jelly", "jellyFirstTime", nullptr, 150, 0, 0, "jellyTut", 146, 152, 149},
};

// GoogleTest finds this by its argument's type and prints the name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const Intro& in, std::ostream* os) { *os << in.name; }

class Introduction : public ::testing::TestWithParam<Intro> {
 protected:
  // Turns on only the first-time flag of the kind under test and marks the lesson done, so the
  // other introductions do not mix with this one.
  static Script opening(const Intro& in) {
    Script s;
    s.keepRainbow = true;
    // Held as a std::string so that == below compares the text and not two pointers.
    const std::string f = in.flag;
    s.flags(true, f == "rainbowFirstTime", f == "killerFirstTime", f == "jellyFirstTime");
    s.playScene();
    return s;
  }
  static std::vector<json> appearances(const Outcome& r, const Intro& in) {
    return in.tag ? r.balls(in.tag) : r.jelly("shown");
  }
};

TEST_P(Introduction, ComesAtItsTimeWithItsPanelAndClearsItsFlag) {
  const Intro& in = GetParam();
  // The looks of this test, in the order of their times.
  enum Look { Panel, Ball, Jelly };
  std::vector<std::pair<double, Look>> looks;
  // Each edge of the panel is looked at 0.15 s (9 frames) before and after. For the rainbow ball
  // that is 50.85, 51.15, 60.85 and 61.15 s.
  for (double t : {in.panelFrom - 0.15, in.panelFrom + 0.15, in.panelTo - 0.15, in.panelTo + 0.15})
    looks.push_back({t, Panel});
  if (in.tag) {
    looks.push_back({in.appearAt + 0.5, Ball});
  } else {
    looks.push_back({in.appearAt + 0.2, Jelly});
    looks.push_back({in.appearAt + 5.5, Jelly});
  }
  // The script can only move forward, so looks must be in time order: the rainbow's ball look at
  // 50.5 s was added last but has to run first.
  std::sort(looks.begin(), looks.end());
  Script s = opening(in);
  for (const auto& [t, look] : looks) {
    s.to(t);
    if (look == Panel) s.line(std::string("inspect ") + in.panel);
    if (look != Jelly) s.line("state");
    if (look == Jelly) s.line("inspect jelly");
  }
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  std::vector<json> panels, panelStates, jellies;
  json ballState;
  size_t nextState = 0, nextInspect = 0;
  // Walks the same sorted list again to hand out the answers: a Panel look takes one inspect and
  // one state, a Ball look one state, a Jelly look one inspect. A change to the commands written
  // above needs the same change here.
  for (const auto& [t, look] : looks) {
    if (look == Panel) {
      panels.push_back(r.inspects.at(nextInspect++));
      panelStates.push_back(r.states.at(nextState++));
    }
    if (look == Ball) ballState = r.states.at(nextState++);
    if (look == Jelly) jellies.push_back(r.inspects.at(nextInspect++));
  }
  const bool shown[] = {false, true, true, false};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(panels[i]["active"], shown[i]);
    // True at the first three looks and false only at the fourth, 0.15 s after panelTo.
    EXPECT_EQ(panelStates[i]["gm"][in.flag], i < 3) << "cleared when the panel closes";
    EXPECT_EQ(panelStates[i]["gm"]["gameOver"], false);
  }

  const double t0 = r.start();
  std::vector<json> seen;
  // Only appearances before the panel closes count, since later ones may be ordinary balls or
  // jellies.
  for (const json& a : appearances(r, in))
    if (a["t"].get<double>() - t0 < in.panelTo) seen.push_back(a);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0]["t"].get<double>() - t0, in.appearAt, kFrame + 1e-6);
  if (!in.tag) {
    ASSERT_EQ(jellies.size(), 2u);
    EXPECT_EQ(jellies[0]["active"], true);
    EXPECT_DOUBLE_EQ(jellies[0]["alpha"].get<double>(), 1);
    EXPECT_LE(std::abs(jellies[0]["position"][0].get<double>()), 0.5);
    EXPECT_LE(std::abs(jellies[0]["position"][1].get<double>()), 0.5);
    EXPECT_EQ(jellies[1]["active"], false) << "gone five seconds later, uneaten";
    return;
  }
  EXPECT_DOUBLE_EQ(seen[0]["x"].get<double>(), in.x);
  EXPECT_NEAR(seen[0]["fallSpeed"].get<double>(), in.fallSpeed, 1e-6);
  EXPECT_EQ(seen[0]["pulsing"], true);
  // Half a second later it is half a second's fall below the spawn line, straight down.
  int found = 0;
  // For the rainbow ball the expected y is about 5.302 - 0.5 * 1.4 = 4.602, give or take three
  // frames of fall (0.07). Other balls with the same tag but another x are passed over.
  for (const json& b : ballState["balls"]) {
    if (b["tag"] != in.tag || std::abs(b["x"].get<double>() - in.x) > 1e-6) continue;
    EXPECT_NEAR(b["y"].get<double>(), kSpawnLine - 0.5 * in.fallSpeed, 3 * kFrame * in.fallSpeed);
    ++found;
  }
  EXPECT_EQ(found, 1);
}

// Leaves the scene while the panel is open, then loads it again: the flag must still be set in the
// menu and the introduction must come at the same time in the new scene.
TEST_P(Introduction, ASceneLeftDuringItsPanelKeepsTheFlagAndTheNextSceneIntroducesItAgain) {
  const Intro& in = GetParam();
  Script s = opening(in);
  s.to(in.leaveAt);
  s.line("state");
  s.line("scene MainScene");
  // Written with line(), so uncounted; that does no harm, because playScene starts the count
  // again.
  s.line("frames 5");
  s.line("state");
  s.playScene();
  s.to(in.appearAt + 0.5);
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 2u);
  EXPECT_EQ(r.states[0]["gm"]["gameOver"], false);
  EXPECT_EQ(r.states[1]["scene"], "MainScene");
  EXPECT_EQ(r.states[1]["gm"][in.flag], true);
  const auto seen = appearances(r, in);
  // The jelly's panel comes before the jelly itself: a scene left during it has shown none.
  const bool bothShowed = in.leaveAt > in.appearAt;
  ASSERT_EQ(seen.size(), bothShowed ? 2u : 1u);
  const double first = r.start();
  double second = -1;
  // Trace time runs on across scenes, so the first pass later than the moment of leaving belongs
  // to the second scene and serves as its start.
  for (const json& p : r.kind("pass"))
    if (p["t"].get<double>() > first + in.leaveAt) {
      second = p["t"];
      break;
    }
  ASSERT_GT(second, 0);
  if (bothShowed) {
    EXPECT_NEAR(seen[0]["t"].get<double>() - first, in.appearAt, kFrame + 1e-6);
  }
  EXPECT_NEAR(seen.back()["t"].get<double>() - second, in.appearAt, kFrame + 1e-6);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, Introduction, ::testing::ValuesIn(kIntros),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ------------------------------------------------------------------ rainbow mode

struct Mode {
  const char* name;
  bool rainbowFirst;
  double lasts;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class RainbowMode : public ::testing::TestWithParam<Mode> {};

// The music plays with the music setting on, whatever the sound setting says (off, it stays silent:
// see the playability scenarios).
TEST_P(RainbowMode, LastsItsTimeWithItsMusic) {
  const Mode& m = GetParam();
  // keepRainbow stays off here, as a renewed flag would outlast the mode being timed.
  Script s;
  s.flags(true, m.rainbowFirst, false, false);
  s.set("soundEnabled", false);
  s.set("musicEnabled", true);
  s.playScene();
  s.line("put rainbowball 2");
  s.frames(2);
  s.line("state");
  s.line("inspect rMusic");
  // The ball is put at frame 2, so a six-second mode ends near frame 362 to 364. The looks at 5.8
  // s (frame 348) and 6.2 s (frame 372) leave room for that late start.
  s.to(m.lasts - 0.2);
  s.line("state");
  s.line("inspect rMusic");
  s.to(m.lasts + 0.2);
  s.line("state");
  s.line("inspect rMusic");
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 3u);
  ASSERT_EQ(r.inspects.size(), 3u);
  const bool on[] = {true, true, false};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.states[i]["gm"]["rainbowEnabled"], on[i]);
    EXPECT_EQ(r.inspects[i]["playing"], on[i]);
  }
  EXPECT_EQ(r.states[0]["gm"]["soundEnabled"], false);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RainbowMode,
                         ::testing::Values(Mode{"WhileStillNew", true, 6}, Mode{"Afterwards", false, 10}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The whole script lasts about three seconds after the ball is put, well under the ten the mode
// lasts by itself, so a flag found off is the pause's doing.
TEST(SpecialBalls, PausingEndsRainbowModeAndTheGameResumesOutsideIt) {
  Script s;
  s.flags(true, false, false, false);
  s.playScene();
  s.line("put rainbowball 2");
  s.frames(60);
  s.line("state");
  s.line("click pauseButton");
  s.frames(60);
  s.line("state");
  s.line("inspect rMusic");
  s.line("click resumeButton");
  s.frames(60);
  s.line("state");
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 3u);
  EXPECT_EQ(r.states[0]["gm"]["rainbowEnabled"], true);
  EXPECT_EQ(r.states[1]["gm"]["rainbowEnabled"], false);
  ASSERT_EQ(r.inspects.size(), 1u);
  EXPECT_EQ(r.inspects[0]["playing"], false);
  EXPECT_EQ(r.states[2]["gm"]["rainbowEnabled"], false);
  EXPECT_DOUBLE_EQ(r.states[2]["timeScale"].get<double>(), 1);
}

// ------------------------------------------------------------------ waves

double backgroundY(const json& inspect) { return inspect["position"][1].get<double>(); }
// How far the background moved down between two looks, within its 10-unit tile.
double movedDown(const json& a, const json& b) { return std::fmod(backgroundY(a) - backgroundY(b) + 20.0, 10.0); }

TEST(SpecialBalls, AMilestoneBringsAWaveThatRushesTheBackgroundThenPlayGoesOn) {
  Script s;
  s.keepRainbow = true;
  s.flags(true, false, false, false);
  s.playScene();
  s.to(0.5);
  // Reads the wave balls' places before the wave starts; these fill inspects 0 to 12 and are later
  // compared with where the wave really spawns. The background looks follow as 13 to 16.
  for (int i = 0; i < 13; ++i) s.line("inspect waveBall" + std::to_string(i));
  s.line("set MainBallMovement.score 199");
  s.line("put colorball 1");  // on the main ball: the score reaches 200
  s.frames(2);
  s.line("state");
  s.frames(60);
  s.line("state");
  s.to(2.5);
  // Two looks one frame apart give the speed: 25 units a second shows as about 0.417 between them,
  // 1 unit a second as about 0.0167.
  s.line("inspect background");
  s.frames(1);
  s.line("inspect background");
  s.to(6.0);
  s.line("state");
  s.to(9.5);
  s.line("state");
  s.line("inspect background");
  s.frames(1);
  s.line("inspect background");
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 4u);
  ASSERT_EQ(r.inspects.size(), 17u);

  const json& during = r.states[0];
  EXPECT_EQ(during["gm"]["waveEnabled"], true);
  EXPECT_EQ(during["mainBall"]["score"], 200);
  std::vector<double> stored;
  for (size_t i = 0; i < 13; ++i) stored.push_back(r.inspects[i]["position"][0].get<double>());
  std::vector<double> xs;
  for (const json& b : during["balls"]) {
    if (b["tag"] == "colorballwave") {
      xs.push_back(b["x"]);
      EXPECT_EQ(b["number"], 0);
      EXPECT_DOUBLE_EQ(b["fallSpeed"].get<double>(), 3);
    } else {
      // Only a ball the loop built in this very frame, still on the spawn line; it retires on its first.
      EXPECT_NEAR(b["y"].get<double>(), kSpawnLine, 1e-4) << b.dump();
    }
  }
  // Both lists are sorted because the live balls need not be listed in the order of their names.
  std::sort(xs.begin(), xs.end());
  std::sort(stored.begin(), stored.end());
  ASSERT_EQ(xs.size(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_NEAR(xs[i], stored[i], 1e-4);

  // A second on, each wave ball is three units lower.
  double y0 = 0, y1 = 0;
  // Keeps the last wave ball's height, and the loop below does the same a second later. They need
  // not be the same ball, so this relies on the wave being a level row falling at one speed.
  for (const json& b : during["balls"])
    if (b["tag"] == "colorballwave") y0 = b["y"];
  int waveLater = 0;
  for (const json& b : r.states[1]["balls"])
    if (b["tag"] == "colorballwave") y1 = b["y"], ++waveLater;
  EXPECT_GT(waveLater, 0);
  EXPECT_NEAR(y0 - y1, 3, 1e-3);

  // The rush: well over 25 units per second against 1 once it has settled.
  EXPECT_GT(movedDown(r.inspects[13], r.inspects[14]), 25.0 / 60 - 1e-3);
  EXPECT_NEAR(movedDown(r.inspects[15], r.inspects[16]), 1.0 / 60, 1e-3);

  const json& after = r.states[2];
  EXPECT_EQ(after["gm"]["waveEnabled"], false);
  for (const json& b : after["balls"]) EXPECT_NE(b["tag"], "colorballwave");
  int numbered = 0;
  // Counts balls with a number above 0. Wave balls carry 0, so a leftover one could not pass for
  // ordinary spawning.
  for (const json& b : r.states[3]["balls"]) numbered += b["number"].get<int>() > 0;
  EXPECT_GT(numbered, 0) << "spawning goes on after the wave";
  EXPECT_EQ(r.states[3]["gm"]["gameOver"], false);
}

// ------------------------------------------------------------------ the jelly

TEST(SpecialBalls, RandomJelliesShowForThreeSecondsFromTheirFadeInToTheirFadeOut) {
  Script s;
  s.keepRainbow = true;
  s.flags(true, false, false, false);
  s.playScene();
  s.line("set MainBallMovement.score 5");  // jellies come only once something has been scored
  s.line("set GameManager.score 5");
  // Long enough for several random jellies, as the test needs at least three that overlap with no
  // other.
  s.to(150);
  s.line("state");
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_EQ(r.states[0]["gm"]["gameOver"], false);
  const auto events = r.kind("jelly");
  const double end = r.trace.back()["t"];
  int checked = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i]["event"] != "fadeIn") continue;
    const double t = events[i]["t"];
    // A showing this close to the end may not have its fade-out and hiding in the trace yet.
    // Events are in time order, so the rest are later still and the loop can stop.
    if (t > end - 4) break;
    // One on its own: no other showing of the jelly and no eating within its time.
    bool alone = true;
    for (const json& e : events) {
      const double dt = e["t"].get<double>() - t;
      // Compares addresses to leave out the event itself. Another fade-in within four seconds on
      // either side would mix its events with this one's.
      if (&e != &events[i] && e["event"] == "fadeIn" && std::abs(dt) < 4) alone = false;
      if (e["event"] == "hiddenAtOnce" && dt >= 0 && dt < 4) alone = false;
    }
    if (!alone) continue;
    // A lone showing is followed directly by its own fadeOut and hidden, so the next two events
    // are read by position.
    ASSERT_LT(i + 2, events.size());
    EXPECT_EQ(events[i + 1]["event"], "fadeOut");
    EXPECT_NEAR(events[i + 1]["t"].get<double>() - t, 3, kFrame + 1e-6);
    EXPECT_EQ(events[i + 2]["event"], "hidden");
    const double out = events[i + 2]["t"].get<double>() - events[i + 1]["t"].get<double>();
    EXPECT_GT(out, 0.2);
    EXPECT_LT(out, 0.35);
    EXPECT_LE(std::abs(events[i]["x"].get<double>()), 2.8125 + 1e-6);
    EXPECT_LE(std::abs(events[i]["y"].get<double>()), 5 + 1e-6);
    ++checked;
  }
  // Without this the test would pass with nothing checked if every showing had been skipped.
  EXPECT_GE(checked, 3) << "too few lone jellies to judge";
}

// Only the main ball's score is set by the script, so 42 in both places shows that eating also
// brings GameManager's score up to date.
TEST(SpecialBalls, AnEatenJellyDoublesTheScoreAndIsHiddenHalfASecondLater) {
  Script s;
  s.flags(true, false, false, false);
  s.playScene();
  s.line("set MainBallMovement.score 21");
  s.line("put jelly 0");
  s.frames(2);
  s.line("state");
  s.line("inspect jelly");
  // The looks come 24 and 34 frames after the jelly is put, either side of the 30 frames that make
  // half a second.
  s.frames(22);
  s.line("inspect jelly");
  s.frames(10);
  s.line("inspect jelly");
  Outcome r = play(s);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.states.size(), 1u);
  ASSERT_EQ(r.inspects.size(), 3u);
  EXPECT_EQ(r.states[0]["mainBall"]["score"], 42);
  EXPECT_EQ(r.states[0]["gm"]["score"], 42);
  EXPECT_EQ(r.inspects[0]["active"], true);
  EXPECT_EQ(r.inspects[1]["active"], true) << "0.4 s after";
  EXPECT_EQ(r.inspects[2]["active"], false) << "0.57 s after";
  // An eaten jelly is hidden outright and never goes through the fade of one left uneaten.
  EXPECT_TRUE(r.jelly("fadeOut").empty());
}

}  // namespace
