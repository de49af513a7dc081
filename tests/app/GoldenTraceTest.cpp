// A seeded bot run, hashed: any change to what the game simulates (spawning, falling, eating, the
// bot's play, the timing of any of them) changes the trace and so the hash. A changed hash is to be
// taken on purpose, never to make the test pass: see kUpdateHow.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "RunGobble.h"
#include "game/GameFixture.h"

using apptest::runGobble;
using nlohmann::json;

namespace {

// 64-bit FNV-1a: small, stable across platforms, and enough to tell two traces apart (it is not
// meant to resist anyone forging a trace).
std::uint64_t fnv1a64(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hex(std::uint64_t h) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016" PRIx64, h);
  return buf;
}

struct Golden {
  int seed;
  int frames;  // at 1/60 s of game time each
  std::uint64_t hash;
  bool lifeEnds;  // the bot loses its life within the frames, so the end of a run is in the trace
};

// The trace holds game time only (headless frames are exactly 1/60 s), the bot's and the spawner's
// draws come from the seeded engine, and no record carries a wall-clock time, an address or a
// thread's timing, so the bytes are hashed as written: nothing needs filtering out.
const Golden kGoldens[] = {
    {7, 10800, 0x8dd86e33e57580ccULL, true},   // three minutes; the life ends on a grey ball
    {3, 10800, 0x007e217207dec8aaULL, false},  // three minutes with twice the jellies and four killers
};

void PrintTo(const Golden& g, std::ostream* os) { *os << "seed " << g.seed << ", " << g.frames << " frames"; }

const char* const kUpdateHow =
    "A changed hash means the simulation changed: the same seed no longer plays the same game. If "
    "that was the intent (a balance, spawning, physics or bot change), put the new hash in "
    "kGoldens in tests/app/GoldenTraceTest.cpp and say in the commit what changed and why. If it "
    "was not, compare the traces of the two builds: build/gobble --headless --autoplay --seed S "
    "--frames F --data-dir $(mktemp -d) --trace T.jsonl, then diff the two T.jsonl.";

struct TraceRun {
  std::string trace;
  json summary;
};

TraceRun play(const Golden& g) {
  gametest::TempDir dir;
  const std::string trace = dir.str() + "/trace.jsonl";
  // A fresh data directory: the first run (with its lesson) every time, nothing carried over.
  auto r = runGobble("--headless --autoplay --seed " + std::to_string(g.seed) + " --frames " +
                     std::to_string(g.frames) + " --data-dir " + apptest::quote(dir.str() + "/data") +
                     " --trace " + apptest::quote(trace));
  EXPECT_EQ(r.status, 0) << r.err;
  TraceRun run;
  std::ifstream in(trace, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  run.trace = ss.str();
  auto lines = r.json();
  if (lines.size() == 1 && lines[0].contains("autoplay")) run.summary = lines[0]["autoplay"];
  return run;
}

// The published test vectors, so that a pinned hash can be checked with any FNV-1a tool.
TEST(Fnv1a64, MatchesTheReferenceValues) {
  const struct {
    const char* text;
    std::uint64_t hash;
  } cases[] = {{"", 0xcbf29ce484222325ULL}, {"a", 0xaf63dc4c8601ec8cULL}, {"foobar", 0x85944171f73967e8ULL}};
  for (const auto& c : cases) EXPECT_EQ(hex(fnv1a64(c.text)), hex(c.hash)) << '"' << c.text << '"';
}

class GoldenTrace : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTrace, SeededBotRunHashesToThePinnedValue) {
  const Golden& g = GetParam();
  const TraceRun first = play(g);
  const TraceRun second = play(g);
  ASSERT_FALSE(first.trace.empty());
  // Two runs of one build must agree before a hash can mean anything; if they do not, something
  // outside the seed (time, addresses, threads) leaks into the simulation.
  ASSERT_EQ(first.trace, second.trace) << "two runs of the same build with seed " << g.seed
                                       << " wrote different traces: the simulation is not deterministic";

  // What the run covered, so that a pinned hash cannot stand for a run that did nearly nothing.
  std::set<std::string> kinds, tags;
  std::istringstream lines(first.trace);
  for (std::string line; std::getline(lines, line);) {
    const json rec = json::parse(line);
    kinds.insert(rec.at("kind").get<std::string>());
    if (rec.contains("tag")) tags.insert(rec["tag"].get<std::string>());
  }
  for (const char* k : {"ball", "pass", "jelly"}) EXPECT_TRUE(kinds.count(k)) << "no '" << k << "' record";
  for (const char* t : {"colorball", "greyball", "killerball", "rainbowball", "tutorialcolorball"})
    EXPECT_TRUE(tags.count(t)) << "no '" << t << "' ball";
  ASSERT_TRUE(first.summary.is_object()) << "no autoplay summary";
  EXPECT_EQ(first.summary.at("finished").get<bool>(), g.lifeEnds) << first.summary.dump();

  EXPECT_EQ(hex(fnv1a64(first.trace)), hex(g.hash))
      << "seed " << g.seed << ", " << g.frames << " frames. " << kUpdateHow;
}

INSTANTIATE_TEST_SUITE_P(Seeds, GoldenTrace, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& p) {
                           return "Seed" + std::to_string(p.param.seed);
                         });

}  // namespace
