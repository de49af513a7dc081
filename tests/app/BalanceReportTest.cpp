// The balance report (--balance) through the built binary: small runs, a comparison with another
// build that fails in every way a child can, and a machine without gnuplot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;
using apptest::runShell;
using nlohmann::json;

// Each life ends with exactly one of these strings. A child that gave no usable result counts
// under "failed", so the six counts add up to the number of lives, not to the number of lives
// played.
const std::vector<std::string> kCauses{"grey", "colour", "killer", "other", "notEnded", "failed"};

// A file that is missing or empty makes json::parse throw, which gtest reports as a failure of the
// calling test.
json readJson(const std::filesystem::path& p) {
  std::ifstream f(p);
  return json::parse(f);
}

// The figures of one column must hang together whatever the bot did.
void expectConsistent(const json& s, int lives, const std::string& where) {
  // Adds the column's name to each failure below, since the same checks run for several columns of
  // one report.
  SCOPED_TRACE(where);
  // An ASSERT in a helper returns from the helper only; the calling test goes on with its own
  // checks.
  ASSERT_EQ(s["lives"], lives);
  ASSERT_EQ(s["runs"].size(), static_cast<size_t>(lives));
  int causeSum = 0;
  // Each cause must be present in the report, with 0 when no life ended that way: a null would
  // make get<int>() throw.
  for (const std::string& c : kCauses) causeSum += s["endedBy"][c].get<int>();
  EXPECT_EQ(causeSum, lives);
  // Each life has exactly one cause, and the counts are those of the lives.
  std::map<std::string, int> seen;
  std::set<int> seeds;
  for (const json& r : s["runs"]) {
    ASSERT_TRUE(std::count(kCauses.begin(), kCauses.end(), r["cause"].get<std::string>())) << r.dump();
    ++seen[r["cause"]];
    seeds.insert(r["seed"].get<int>());
  }
  // seen[c] yields 0 for a cause no life had, so the report's zeros are compared too.
  for (const std::string& c : kCauses) EXPECT_EQ(seen[c], s["endedBy"][c].get<int>()) << c;
  // These three checks together prove that the seeds are 1 to lives without a gap or a repeat:
  // four different whole numbers with smallest 1 and largest 4 can only be 1, 2, 3, 4. They need
  // lives to be at least 1, or begin() would have nothing to point at.
  EXPECT_EQ(seeds.size(), static_cast<size_t>(lives));
  EXPECT_EQ(*seeds.begin(), 1);
  EXPECT_EQ(*seeds.rbegin(), lives);
  EXPECT_EQ(s["failed"]["total"], s["endedBy"]["failed"]);
  // A life is either played or failed. The base column of the comparison test, for example, has 1
  // played and 3 failed out of 4.
  EXPECT_EQ(s["played"].get<int>() + s["failed"]["total"].get<int>(), lives);
  // With no life played there is no score or duration to rank. With a single one all the
  // percentiles coincide, hence "less or equal" throughout.
  if (s["played"].get<int>() > 0) {
    for (const char* key : {"score", "lifeSeconds"}) {
      const json& q = s[key];
      EXPECT_LE(q["min"].get<double>(), q["p10"].get<double>()) << key;
      EXPECT_LE(q["p10"].get<double>(), q["median"].get<double>()) << key;
      EXPECT_LE(q["median"].get<double>(), q["p90"].get<double>()) << key;
      EXPECT_LE(q["p90"].get<double>(), q["max"].get<double>()) << key;
      EXPECT_GE(q["mean"].get<double>(), q["min"].get<double>()) << key;
      EXPECT_LE(q["mean"].get<double>(), q["max"].get<double>()) << key;
    }
    EXPECT_GT(s["realtimeFactor"]["overall"].get<double>(), 0);
  }
  // jelly is null as a whole for a build that does not report the figure; within the object either
  // share may still be null on its own.
  if (s["jelly"].is_object()) {
    for (const char* key : {"share", "medianLifeShare"}) {
      if (s["jelly"][key].is_null()) continue;
      EXPECT_GE(s["jelly"][key].get<double>(), 0) << key;
      EXPECT_LE(s["jelly"][key].get<double>(), 1) << key;
    }
    EXPECT_LE(s["jelly"]["livesWithJelly"].get<int>(), s["played"].get<int>());
  }
  for (const json& b : s["pace"]) {
    EXPECT_LE(b["lives"].get<int>(), lives);
    EXPECT_GE(b["ballsPerSecond"].get<double>(), 0);
  }
}

TEST(BalanceReport, SmallRunWritesConsistentFiguresOfTheLivesItPlayed) {
  gametest::TempDir d;
  const std::string out = (d.path() / "report").string();
  auto r = runGobble("--balance 4 --jobs 2 --balance-dir " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = readJson(d.path() / "report" / "report.json");
  EXPECT_EQ(j["lives"], 4);
  EXPECT_EQ(j["jobs"], 2);
  EXPECT_FALSE(j["builds"].contains("base"));
  for (const char* v : {"lesson", "noLesson"}) {
    const json& s = j["results"]["current"][v];
    expectConsistent(s, 4, v);
    // expectConsistent accepts failed lives as long as they are counted; here none may fail.
    EXPECT_EQ(s["played"], 4) << v;
    ASSERT_TRUE(s["jelly"].is_object()) << v;  // this build reports its jelly points
    ASSERT_FALSE(s["pace"].empty()) << v;
    EXPECT_GT(s["pace"][0]["ballsPerSecond"].get<double>(), 0) << v;
    EXPECT_GT(s["pace"][0]["meanFallSpeed"].get<double>(), 0) << v;
  }
  // A life in the report is the life the bot plays alone on that seed, with or without the lesson.
  gametest::TempDir one, two;
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // the game reads it.
  std::ofstream(one.path() / "no-lesson") << "set GameManager.tutorialDone true\n";
  // Each lone run has its own data dir, so nothing kept by one can change the other. A new dir
  // leaves the lesson on; the second run turns it off by script.
  auto alone = runGobble("--headless --autoplay --seed 3 --data-dir " + one.str() + "/data");
  auto aloneNoLesson = runGobble("--headless --autoplay --seed 3 --data-dir " + two.str() + " --script " +
                                 (one.path() / "no-lesson").string());
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(aloneNoLesson.status, 0) << aloneNoLesson.err;
  // The lives stand in seed order whichever job finished first, so index 2 is seed 3.
  EXPECT_EQ(j["results"]["current"]["lesson"]["runs"][2]["score"], alone.json().at(0)["autoplay"]["score"]);
  EXPECT_EQ(j["results"]["current"]["noLesson"]["runs"][2]["score"], aloneNoLesson.json().at(0)["autoplay"]["score"]);
  EXPECT_TRUE(std::filesystem::exists(d.path() / "report" / "report.html"));
  // A plot's value is its file name, or null when it was not drawn. Skipping nulls lets this test
  // pass on a machine without gnuplot.
  for (const auto& [name, file] : j["plots"].items()) {
    if (!file.is_string()) continue;
    EXPECT_TRUE(std::filesystem::exists(d.path() / "report" / file.get<std::string>())) << name;
  }
}

// A base build that crashes on seed 1, hangs on seed 2, prints nothing on seed 3, and on seed 4
// prints the bot's line as an older build does (no jelly points).
TEST(BalanceReport, ComparisonCountsEveryFailingChildAndShowsBothColumns) {
  gametest::TempDir d;
  const auto base = d.path() / "base-gobble";
  // The loop remembers the previous argument, so seed becomes the word after --seed. exec puts
  // sleep in the shell's own process, so ending the child ends the sleep and leaves no grandchild
  // behind.
  std::ofstream(base) << "#!/bin/sh\n"
                         "seed=; prev=\n"
                         "for a in \"$@\"; do [ \"$prev\" = --seed ] && seed=$a; prev=$a; done\n"
                         "case $seed in\n"
                         "1) kill -SEGV $$ ;;\n"
                         "2) exec sleep 60 ;;\n"
                         "3) exit 0 ;;\n"
                         "*) echo '{\"autoplay\":{\"endedBy\":\"killerball\",\"finished\":true,\"lifeSeconds\":12.5,\"score\":77}}' ;;\n"
                         "esac\n";
  ::chmod(base.c_str(), 0755);
  const std::string out = (d.path() / "report").string();
  // The limit ends the hung base child; it is generous enough for the real game's lives under a
  // sanitizer build on a loaded machine (about 2 s each there).
  auto r = runGobble("--balance 4 --jobs 4 --balance-timeout 10 --balance-dir " + out + " --base " + base.string());
  // Failing children are results to report, not an error of the report itself, so the status stays
  // 0.
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = readJson(d.path() / "report" / "report.json");
  EXPECT_EQ(j["builds"]["base"], base.string());
  // Seed to status and cause. The three kinds of failure keep their own status but share one
  // cause, and the bot's "killerball" is reported as "killer".
  const std::map<int, std::pair<std::string, std::string>> expected{
      {1, {"crashed", "failed"}}, {2, {"timedOut", "failed"}}, {3, {"badOutput", "failed"}}, {4, {"ended", "killer"}}};
  for (const char* v : {"lesson", "noLesson"}) {
    const json& cur = j["results"]["current"][v];
    const json& old = j["results"]["base"][v];
    expectConsistent(cur, 4, std::string("current ") + v);
    expectConsistent(old, 4, std::string("base ") + v);
    EXPECT_EQ(cur["played"], 4);
    for (const json& run : old["runs"]) {
      const auto& [status, cause] = expected.at(run["seed"].get<int>());
      EXPECT_EQ(run["status"], status) << run.dump();
      EXPECT_EQ(run["cause"], cause) << run.dump();
      // 20 lies between the 10-second limit and the 60-second sleep, with room for a slow machine.
      EXPECT_LT(run["wallSeconds"].get<double>(), 20) << run.dump();  // a hung child is ended, not waited for
    }
    // Index 0 is seed 1, and 11 is SIGSEGV, which the script sends to itself.
    EXPECT_EQ(old["runs"][0]["signal"], 11);
    EXPECT_EQ(old["failed"]["crashed"], 1);
    EXPECT_EQ(old["failed"]["timedOut"], 1);
    EXPECT_EQ(old["failed"]["badOutput"], 1);
    // Only the played life enters the figures. Counting the failed ones as 0 would give 0, 0, 0,
    // 77 and a median of 0.
    EXPECT_EQ(old["score"]["median"], 77);
    EXPECT_TRUE(old["jelly"].is_null()) << "an older build's missing figure is n/a, not 0";
  }
  std::ifstream page(d.path() / "report" / "report.html");
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("base, with the lesson"), std::string::npos);
  EXPECT_NE(html.find("this build, without the lesson"), std::string::npos);
  EXPECT_NE(html.find("n/a"), std::string::npos);
  EXPECT_NE(html.find("timedOut"), std::string::npos);
}

TEST(BalanceReport, WithoutGnuplotTheTablesAndTheJsonStillComeOut) {
  gametest::TempDir d;
  const std::string out = (d.path() / "report").string();
  // The game is started by its full path; only gnuplot is looked up on PATH.
  auto r = runShell("PATH=" + d.str() + "/empty GOBBLE --balance 2 --jobs 2 --balance-dir " + apptest::quote(out));
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = readJson(d.path() / "report" / "report.json");
  EXPECT_EQ(j["plotsNote"], "gnuplot is not installed");
  // The plots keep their names in the JSON, with null in place of a file.
  for (const auto& [name, file] : j["plots"].items()) EXPECT_TRUE(file.is_null()) << name;
  expectConsistent(j["results"]["current"]["lesson"], 2, "lesson");
  std::ifstream page(d.path() / "report" / "report.html");
  const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("gnuplot is not installed"), std::string::npos);
  // A plot that was not drawn must leave no broken image on the page.
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("<table>"), std::string::npos);
}

TEST(BalanceReport, BadBalanceOptionsStopWithStatusTwo) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"--balance 0", "--balance needs a whole number"},
      {"--balance x", "--balance needs a whole number"},
      {"--balance 2 --jobs 0", "--jobs needs a whole number"},
      {"--jobs 2", "go with --balance"},
      {"--base /bin/true", "go with --balance"},
      {"--balance 2 --balance-timeout 0", "--balance-timeout needs"},
      {"--balance 2 --base /nonexistent/gobble", "is not an executable file"},
  };
  for (const auto& [args, message] : cases) {
    // The folder cannot be expected to exist, and each case must be refused for its own option,
    // not for this path. EXPECT rather than ASSERT lets the remaining cases run after a failure.
    auto r = runGobble(args + " --balance-dir /nonexistent/never-written");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
  }
}

}  // namespace
