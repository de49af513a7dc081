// Recordings through the binary: a run recorded with --record plays back to the same state, and a
// file that was changed, comes from another version, or diverges is refused with its own status.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RunGobble.h"
#include "app/ReplayFormat.h"

namespace {

using apptest::runGobble;
namespace fs = std::filesystem;
namespace rp = app::replay;

class ReplayScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gobble-replay-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::vector<uint8_t> slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void spit(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A short scripted run: the menu's play button, a drag, a release.
  std::string recordScripted() {
    const std::string rec = path("scripted.gobrec");
    const auto r = runGobble("--headless --script - --seed 7 --data-dir " + path("data") + " --record " + rec,
                             "frames 20\nclick playButton\nframes 200\npress 540 900\nmove 700 850\nframes 30\nmove 300 "
                             "700\nframes 150\nrelease\nframes 10\n");
    EXPECT_EQ(r.status, 0) << r.err;
    return rec;
  }
  fs::path dir_;
};
// Every launch names its data directory: another game may hold the default one.

TEST_F(ReplayScenario, RecordedRunsReplayToTheSameFinalState) {
  struct Case {
    const char* name;
    std::string args;
  };
  const std::vector<Case> cases = {
      {"scripted", ""},
      {"bot", "--headless --autoplay --seed 11 --frames 1500 --data-dir " + path("botdata") + " --record " + path("bot.gobrec")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rec;
    if (c.args.empty()) {
      rec = recordScripted();
    } else {
      rec = path("bot.gobrec");
      ASSERT_EQ(runGobble(c.args).status, 0);
    }
    rp::Recording r;
    std::string why;
    const auto bytes = slurp(rec);
    ASSERT_EQ(rp::decode(bytes.data(), bytes.size(), r, why), rp::ReadResult::Ok) << why;
    EXPECT_GT(r.frameCount, 200u);
    EXPECT_FALSE(r.frames.empty());
    const auto played = runGobble("--headless --data-dir " + path("play") + " --replay " + rec);
    EXPECT_EQ(played.status, 0) << played.err;
    // A replay in the window (offscreen) steps the same recorded times.
    const auto window = runGobble("--data-dir " + path("play") + " --replay " + rec);
    EXPECT_EQ(window.status, 0) << window.err;
  }
}

TEST_F(ReplayScenario, AChangedByteIsRefused) {
  const std::string rec = recordScripted();
  const auto good = slurp(rec);
  for (size_t at : {size_t{20}, good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(at);
    auto bad = good;
    bad[at] ^= 0x20;
    spit(path("bad.gobrec"), bad);
    const auto r = runGobble("--headless --data-dir " + path("play") + " --replay " + path("bad.gobrec"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
  }
  spit(path("short.gobrec"), std::vector<uint8_t>(good.begin(), good.begin() + 30));
  EXPECT_EQ(runGobble("--headless --data-dir " + path("play") + " --replay " + path("short.gobrec")).status, 2);
}

TEST_F(ReplayScenario, ARecordingOfAnotherVersionIsRefusedPlainly) {
  const std::string rec = recordScripted();
  const auto bytes = slurp(rec);
  rp::Recording r;
  std::string why;
  ASSERT_EQ(rp::decode(bytes.data(), bytes.size(), r, why), rp::ReadResult::Ok);
  r.gameVersion = "0.0.1";
  spit(path("old.gobrec"), rp::encode(r));
  const auto played = runGobble("--headless --data-dir " + path("play") + " --replay " + path("old.gobrec"));
  EXPECT_EQ(played.status, 4);
  EXPECT_NE(played.err.find("made by gobble 0.0.1 and cannot be replayed"), std::string::npos) << played.err;

  // The first format (the pointer stored as changed bits) and one from a later game.
  for (uint8_t version : {uint8_t{1}, uint8_t{9}}) {
    SCOPED_TRACE(int{version});
    auto format = bytes;
    format[8] = version;  // the format version, with the checksum left as it was
    spit(path("format.gobrec"), format);
    const auto f = runGobble("--headless --data-dir " + path("play") + " --replay " + path("format.gobrec"));
    EXPECT_EQ(f.status, 4);
    EXPECT_NE(f.err.find("it is in recording format " + std::to_string(version) + " and this game reads only format " +
                         std::to_string(rp::kFormatVersion)),
              std::string::npos)
        << f.err;
  }
}

TEST_F(ReplayScenario, ABotRunRecordsInAFewKilobytesAMinute) {
  // The bot moves the pointer in every frame, as a player does: the worst case for the size.
  const std::string rec = path("minute.gobrec");
  ASSERT_EQ(runGobble("--headless --autoplay --seed 5 --frames 3600 --data-dir " + path("data") + " --record " + rec).status, 0);
  const auto bytes = slurp(rec);
  rp::Recording r;
  std::string why;
  ASSERT_EQ(rp::decode(bytes.data(), bytes.size(), r, why), rp::ReadResult::Ok) << why;
  ASSERT_GT(r.frames.size(), 2000u) << "the pointer moved in most frames";
  // Five minutes in well under 100 KB: 12 KB a minute is 60 KB for five.
  EXPECT_LT(bytes.size() * 3600 / r.frameCount, 12u * 1024u) << bytes.size() << " bytes for " << r.frameCount << " frames";
  EXPECT_EQ(runGobble("--headless --data-dir " + path("play") + " --replay " + rec).status, 0);
}

TEST_F(ReplayScenario, WindowReplaysAgreeHoweverTheirFramesArePaced) {
  // A bot recording replayed in the window by several games at once, each given its frames at its
  // own pace by a shared processor: every one must end in the recorded state.
  const std::string rec = path("bot.gobrec");
  ASSERT_EQ(runGobble("--headless --autoplay --seed 11 --frames 900 --data-dir " + path("botdata") + " --record " + rec).status, 0);
  constexpr int kRuns = 4;
  std::string parallel;
  for (int i = 0; i < kRuns; ++i)
    parallel += "( SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + apptest::quote(apptest::gobbleBinary()) + " --data-dir " +
                path("w" + std::to_string(i)) + " --replay " + rec + " > /dev/null 2> " + path("w" + std::to_string(i) + ".err") +
                "; echo $? > " + path("w" + std::to_string(i) + ".status") + " ) & ";
  std::ofstream(path("parallel.sh")) << parallel << "wait\n";
  ASSERT_EQ(std::system(("bash " + apptest::quote(path("parallel.sh"))).c_str()), 0);
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    std::ifstream status(path("w" + std::to_string(i) + ".status"));
    int code = -1;
    status >> code;
    std::ifstream err(path("w" + std::to_string(i) + ".err"));
    const std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_EQ(code, 0) << text;
  }
}

TEST_F(ReplayScenario, ADivergingReplayNamesTheFrame) {
  const std::string rec = recordScripted();
  const auto bytes = slurp(rec);
  rp::Recording r;
  std::string why;
  ASSERT_EQ(rp::decode(bytes.data(), bytes.size(), r, why), rp::ReadResult::Ok);
  ASSERT_GE(r.checkpoints.size(), 2u);
  r.checkpoints[1] ^= 1;  // as if the game had played differently between frames 120 and 240
  spit(path("astray.gobrec"), rp::encode(r));
  const auto played = runGobble("--headless --data-dir " + path("play") + " --replay " + path("astray.gobrec"));
  EXPECT_EQ(played.status, 3);
  EXPECT_NE(played.err.find("first differs at frame 240"), std::string::npos) << played.err;

  ASSERT_EQ(rp::decode(bytes.data(), bytes.size(), r, why), rp::ReadResult::Ok);
  r.finalHash ^= 1;
  spit(path("end.gobrec"), rp::encode(r));
  const auto end = runGobble("--headless --data-dir " + path("play") + " --replay " + path("end.gobrec"));
  EXPECT_EQ(end.status, 3);
  EXPECT_NE(end.err.find("by the last frame"), std::string::npos) << end.err;
}

TEST_F(ReplayScenario, TheBestRunsRecordingSurvivesARestartAndReplays) {
  const std::string data = path("data");
  ASSERT_EQ(runGobble("--headless --autoplay --seed 3 --frames 3000 --data-dir " + data).status, 0);
  const std::string best = data + "/best-endless.gobrec";
  ASSERT_TRUE(fs::exists(best));
  const auto kept = slurp(best);
  // A later launch that sets no new best leaves it as it was.
  ASSERT_EQ(runGobble("--headless --frames 30 --data-dir " + data).status, 0);
  EXPECT_EQ(slurp(best), kept);
  rp::Recording r;
  std::string why;
  ASSERT_EQ(rp::decode(kept.data(), kept.size(), r, why), rp::ReadResult::Ok) << why;
  EXPECT_EQ(r.watchMode, 0);
  EXPECT_GT(r.watchScore, 0);
  EXPECT_LT(r.watchFrom, r.frameCount);
  EXPECT_EQ(runGobble("--headless --data-dir " + path("play") + " --replay " + best).status, 0);
  EXPECT_FALSE(fs::exists(data + "/best-timed.gobrec"));
}

}  // namespace

namespace {

// A JSON line's "position" for an object, as `inspect` prints it.
std::string positionIn(const std::string& line) {
  const size_t at = line.find("\"position\":");
  return at == std::string::npos ? "" : line.substr(at, line.find(']', at) - at);
}

class WatchEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gobble-watch-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WatchEntries, TheKeyboardReachesEachKeptBestRunAfterTheOtherControls) {
  const std::string data = (dir_ / "data").string();
  ASSERT_EQ(runGobble("--headless --autoplay --seed 3 --frames 3000 --data-dir " + data).status, 0);
  ASSERT_TRUE(fs::exists(data + "/best-endless.gobrec"));
  fs::copy_file(data + "/best-endless.gobrec", data + "/best-timed.gobrec");
  // The menu's six controls (two ways into play, four round buttons), then the two entries, then
  // round again to the play button.
  std::string script = "frames 10\ninspect watchBestEndlessButton\ninspect watchBestTimedButton\ninspect playButton\n";
  for (int i = 0; i < 9; ++i) script += "call MainSceneManager.focusNext\nframes 1\ninspect menuFocusRing\n";
  const auto r = runGobble("--data-dir " + data + " --script -", script);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> pos;
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);)
    if (!positionIn(l).empty()) pos.push_back(positionIn(l));
  ASSERT_EQ(pos.size(), 12u) << r.out;
  const std::string endless = pos[0], timed = pos[1], play = pos[2];
  EXPECT_NE(endless, timed);
  for (int step = 0; step < 6; ++step) {
    EXPECT_NE(pos[3 + static_cast<size_t>(step)], endless) << step;
    EXPECT_NE(pos[3 + static_cast<size_t>(step)], timed) << step;
  }
  EXPECT_EQ(pos[3], play);
  EXPECT_EQ(pos[9], endless);
  EXPECT_EQ(pos[10], timed);
  EXPECT_EQ(pos[11], play);
}

}  // namespace

namespace {

TEST_F(WatchEntries, AReplayShowsTheEntriesTheRecordedMenuShowed) {
  // The entries move the menu's keyboard order: with one of them, eight steps go round to the play
  // button; without, they would end on the timed play button and the replay would play another mode.
  const std::string data = (dir_ / "data").string(), rec = (dir_ / "menu.gobrec").string();
  ASSERT_EQ(runGobble("--headless --autoplay --seed 3 --frames 3000 --data-dir " + data).status, 0);
  ASSERT_TRUE(fs::exists(data + "/best-endless.gobrec"));
  std::string script = "frames 10\n";
  for (int i = 0; i < 8; ++i) script += "call MainSceneManager.focusNext\nframes 1\n";
  script += "call MainSceneManager.activateFocused\nframes 250\nstate\n";
  const auto recorded = runGobble("--data-dir " + data + " --script - --record " + rec, script);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_NE(recorded.out.find("\"timedPlay\":false"), std::string::npos) << "the endless run started";
  for (const char* runner : {"", "--headless "}) {
    SCOPED_TRACE(runner);
    const auto played = runGobble(std::string(runner) + "--data-dir " + (dir_ / "play").string() + " --replay " + rec);
    EXPECT_EQ(played.status, 0) << played.err;
  }
}

TEST_F(WatchEntries, AReplayInTheWindowShowsItsWayOutAndItsSpeed) {
  const std::string rec = (dir_ / "bot.gobrec").string(), shot = (dir_ / "shot.png").string();
  ASSERT_EQ(runGobble("--headless --autoplay --seed 11 --frames 600 --data-dir " + (dir_ / "bot").string() + " --record " + rec).status, 0);
  const auto r = runGobble("--data-dir " + (dir_ / "play").string() + " --replay " + rec +
                           " --frames 300 --screenshot-size 1080x1920 --screenshot " + shot);
  ASSERT_TRUE(fs::exists(shot)) << r.err;
  SDL_Surface* raw = IMG_Load(shot.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  ASSERT_NE(s, nullptr);
  // Screenshot pixels: origin top left. The controls sit along the bottom, 70 to 170 reference
  // pixels up: the way out at the left, the speeds 1x, 2x, 4x at the right, 112 pixels apiece.
  auto brightness = [&](int x, int y) {
    const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return (p[0] + p[1] + p[2]) / 3;
  };
  const int y = 1920 - 86;  // inside the boxes, below their labels, clear of the rounded corners
  EXPECT_GT(brightness(740, y), 200) << "the current speed, 1x, is lit";
  EXPECT_LT(brightness(740 + 112, y), 120) << "2x is not";
  EXPECT_LT(brightness(740 + 224, y), 120) << "nor 4x";
  EXPECT_LT(brightness(190, y), 120) << "the way out is a dark panel";
  SDL_FreeSurface(s);
}

}  // namespace

namespace {

// The window plays a best run watched from the menu in the same process, after the menu's own
// session: it must play exactly as a fresh --replay of the file does, and a scripted launch ends
// after it instead of running the menu on for ever.
TEST_F(WatchEntries, ABestRunWatchedFromTheMenuPlaysAsAFreshReplayThenAScriptedLaunchEnds) {
  const std::string data = (dir_ / "data").string();
  ASSERT_EQ(runGobble("--headless --autoplay --seed 3 --frames 1500 --data-dir " + data).status, 0);
  ASSERT_TRUE(fs::exists(data + "/best-endless.gobrec"));
  struct Case {
    const char* name;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"asked at once", "click watchBestEndlessButton\n"},
      // A menu session that has played and left a run behind before it asks.
      {"asked after a run",
       "frames 30\nclick playButton\nframes 200\npress 540 900\nmove 700 850\nframes 30\nrelease\nframes 50\n"
       "scene MainScene\nframes 60\nclick watchBestEndlessButton\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A process that does not end by itself is stopped here and fails with status 124.
    const auto r = apptest::runShell("timeout 90 GOBBLE --data-dir " + data + " --script -", c.script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("differs"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("stopped at frame"), std::string::npos) << r.err;
    // What was watched is the best run kept now, and a fresh process replays it as recorded.
    EXPECT_EQ(runGobble("--data-dir " + (dir_ / "play").string() + " --replay " + data + "/best-endless.gobrec").status, 0);
  }
}

}  // namespace
