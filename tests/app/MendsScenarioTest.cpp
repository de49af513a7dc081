// Faults that the game must not have, checked through the built binary.
#include <gtest/gtest.h>

#include <fstream>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;

std::vector<nlohmann::json> passes(const std::string& traceFile) {
  std::vector<nlohmann::json> out;
  std::ifstream in(traceFile);
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line);
    if (j["kind"] == "pass") out.push_back(j);
  }
  return out;
}

// The music setting must not change the difficulty: with music off nothing halts the music, so
// nothing may keep the run paused and slow the spawn loop down.
TEST(Mends, MusicOffPacesTheSpawnLoopExactlyAsMusicOn) {
  gametest::TempDir d;
  std::vector<std::vector<nlohmann::json>> runs;
  for (const char* music : {"true", "false"}) {
    std::string dir = d.str() + "/" + music;
    std::string trace = dir + ".trace";
    auto r = runGobble("--headless --seed 77 --data-dir " + dir + " --trace " + trace + " --script -",
                       // The menu is shown for a moment first, so the music object exists.
                       std::string("frames 40\nset GameManager.tutorialDone true\nset GameManager.musicEnabled ") + music +
                           "\nscene PlayScene\nseconds 30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    runs.push_back(passes(trace));
  }
  ASSERT_GT(runs[0].size(), 15u);
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) {
    EXPECT_EQ(runs[0][i]["t"], runs[1][i]["t"]) << "pass " << i;
    EXPECT_EQ(runs[0][i]["N"], runs[1][i]["N"]) << "pass " << i;
    EXPECT_EQ(runs[0][i]["rate"], runs[1][i]["rate"]) << "pass " << i;
  }
}

// A setting changed and the game closed normally comes back; the launch count is not written, so a
// first launch closed without playing still starts with the tutorial.
TEST(Mends, SettingsSurviveANormalQuitWithoutMarkingTheTutorialDone) {
  gametest::TempDir d;
  std::string args = "--headless --data-dir " + d.str() + " --script -";
  auto first = runGobble(args, "frames 2\nset GameManager.musicEnabled false\nset GameManager.soundEnabled false\nquit\n");
  ASSERT_EQ(first.status, 0) << first.err;
  auto second = runGobble(args, "frames 2\nstate\n");
  ASSERT_EQ(second.status, 0) << second.err;
  auto gm = second.json().at(0)["gm"];
  EXPECT_EQ(gm["musicEnabled"], false);
  EXPECT_EQ(gm["soundEnabled"], false);
  EXPECT_EQ(gm["hapticEnabled"], true);
  EXPECT_EQ(gm["tutorialDone"], false);
  EXPECT_EQ(gm["timesGamePlayed"], 1);
}

}  // namespace
