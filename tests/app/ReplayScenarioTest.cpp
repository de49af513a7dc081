// Recordings through the binary: a run recorded with --record plays back to the same state, and a
// file that was changed, comes from another version, or diverges is refused with its own status.
#include <gtest/gtest.h>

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

  auto format = bytes;
  format[8] = 9;  // the format version, with the checksum left as it was
  spit(path("format.gobrec"), format);
  const auto f = runGobble("--headless --data-dir " + path("play") + " --replay " + path("format.gobrec"));
  EXPECT_EQ(f.status, 4);
  EXPECT_NE(f.err.find("format 9"), std::string::npos) << f.err;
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
