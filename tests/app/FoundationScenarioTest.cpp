// The runner's options, script commands and the game state core, through the built binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;

// Both launches share one data dir, so the second sees what the first saved. The state is printed
// before Save and shows the defaults of a new store.
TEST(Foundation, FirstAndSecondLaunchThroughTheStore) {
  gametest::TempDir d;
  std::string args = "--headless --data-dir " + d.str() + " --script -";
  auto first = runGobble(args, "frames 2\nstate\ncall GameManager.Save\n");
  ASSERT_EQ(first.status, 0) << first.err;
  auto s1 = first.json();
  ASSERT_EQ(s1.size(), 1u);
  auto gm = s1[0]["gm"];
  EXPECT_EQ(s1[0]["scene"], "MainScene");
  EXPECT_EQ(gm["timesGamePlayed"], 1);
  EXPECT_EQ(gm["soundEnabled"], true);
  EXPECT_EQ(gm["musicEnabled"], true);
  EXPECT_EQ(gm["hapticEnabled"], true);
  EXPECT_EQ(gm["rainbowFirstTime"], true);
  EXPECT_EQ(gm["killerFirstTime"], true);
  EXPECT_EQ(gm["jellyFirstTime"], true);
  EXPECT_EQ(gm["tutorialDone"], false);
  EXPECT_EQ(gm["gamePlayedOnce"], false);

  auto second = runGobble(args, "frames 2\nstate\n");
  ASSERT_EQ(second.status, 0) << second.err;
  auto g2 = second.json().at(0)["gm"];
  EXPECT_EQ(g2["timesGamePlayed"], 2);
  // Both flags are true now although the first launch never left the menu: a second launch alone
  // is enough to count as a returning player.
  EXPECT_EQ(g2["tutorialDone"], true);
  EXPECT_EQ(g2["gamePlayedOnce"], true);
}

TEST(Foundation, GarbageStoreStartsFromDefaultsSaysSoAndKeepsTheFile) {
  gametest::TempDir d;
  {
    // The inner block closes the stream, so all the bytes are on file before the game opens the
    // store.
    std::ofstream f(d.path() / "store.db", std::ios::binary);
    f << std::string(3000, '\x7f') << "garbage";
  }
  auto r = runGobble("--headless --log --data-dir " + d.str() + " --script -", "frames 2\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // 1 is what a launch on an empty data dir reports, so nothing was taken from the garbage.
  EXPECT_EQ(r.json().at(0)["gm"]["timesGamePlayed"], 1);
  bool aside = false;
  // rfind with position 0 matches only at the start, so this accepts the set-aside file whatever
  // follows "corrupt" in its name.
  for (auto& e : std::filesystem::directory_iterator(d.path()))
    aside |= e.path().filename().string().rfind("store.db.corrupt", 0) == 0;
  EXPECT_TRUE(aside);
  EXPECT_NE(r.err.find("corrupt"), std::string::npos) << r.err;
}

TEST(Foundation, MusicFadesAreReadableThroughInspect) {
  gametest::TempDir d;
  auto r = runGobble("--headless --data-dir " + d.str() + " --script -",
                     "frames 40\ninspect backMusic\ncall GameManager.resumeBackMusic\nseconds 0.5\ninspect backMusic\n"
                     "call GameManager.pauseBackMusicNow 0\ninspect backMusic\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = r.json();
  ASSERT_EQ(j.size(), 3u);
  // Indexing a non-const json with an absent key gives null. An object that exists is answered
  // without "found"; an unknown name gets false.
  EXPECT_EQ(j[0]["found"].is_null(), true);
  EXPECT_EQ(j[0]["playing"], false);
  EXPECT_EQ(j[1]["playing"], true);
  // From 0.2, half a second at 0.5 per second leads to about 0.45, so the bound of 0.4 leaves 0.05
  // to spare for frame steps.
  EXPECT_GT(j[1]["volume"].get<double>(), 0.2 + 0.2);  // faded up at 0.5 per second
  // No frame passes between the call and this inspection: the pause and the return to 0.2 must
  // happen within the call itself.
  EXPECT_EQ(j[2]["paused"], true);
  EXPECT_NEAR(j[2]["volume"].get<double>(), 0.2, 1e-6);
}

TEST(Foundation, BadOptionsAndBadScriptLinesExitWithStatus2) {
  gametest::TempDir d;
  // says is a piece of the expected error text, so the rest of the message may change freely.
  struct Case { std::string args, script, says; };
  const Case cases[] = {
      {"--bogus", "", "unknown option"},
      {"--seed banana --headless --script -", "", "--seed"},
      {"--frames", "", "needs a value"},
      {"--headless", "", "--headless needs"},
      {"--headless --data-dir " + d.str() + " --script -", "frames 1\nfly away\n", "script line 2"},
      {"--headless --data-dir " + d.str() + " --script -", "frames x\n", "script line 1"},
      {"--headless --data-dir " + d.str() + " --script -", "set GameManager.score banana\n", "does not fit"},
      {"--headless --data-dir " + d.str() + " --script -", "call Nobody.Save\n", "no component"},
      {"--headless --data-dir " + d.str() + " --script -", "call GameManager.updateScore x y\n", "bad arguments"},
      {"--headless --data-dir " + d.str() + " --script /nonexistent/script.txt", "", "cannot read script"},
  };
  for (const Case& c : cases) {
    auto r = runGobble(c.args, c.script);
    EXPECT_EQ(r.status, 2) << c.args << " / " << c.script;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " / " << c.script << " -> " << r.err;
  }
}

TEST(Foundation, ScriptCommandsSetCallAndInspect) {
  gametest::TempDir d;
  auto r = runGobble("--headless --data-dir " + d.str() + " --script -",
                     "# a comment line\n\nset GameManager.tutorialDone true\nset GameManager.score 42\nframes 1\nstate\n"
                     "inspect nothing_by_this_name\nquit\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = r.json();
  // The comment and the blank line give no answer either, so only the first state and the
  // inspection are left.
  ASSERT_EQ(j.size(), 2u);  // nothing runs after quit
  EXPECT_EQ(j[0]["gm"]["tutorialDone"], true);
  EXPECT_EQ(j[0]["gm"]["score"], 42);
  // Inspecting an unknown name is an ordinary answer and the status stays 0, whereas calling an
  // unknown component ends the game with status 2.
  EXPECT_EQ(j[1]["found"], false);
}

TEST(Foundation, HelpAndVersion) {
  auto h = runGobble("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--headless"), std::string::npos);
  auto v = runGobble("--version");
  EXPECT_EQ(v.status, 0);
  // Position 0 means the output must begin with the program's name; the version after it is left
  // open.
  EXPECT_EQ(v.out.rfind("gobble ", 0), 0u);
}

}  // namespace
