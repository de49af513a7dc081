// The embedded provider as the game meets it: through the platform, its completions delivered in
// pump(), its boards in <dataDir>/boards.db.
#include "services/EmbeddedProvider.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "boards/Catalog.h"
#include "services/Platform.h"

namespace services {
namespace {

namespace fs = std::filesystem;

// 2026-12-24 12:00:00 UTC, a Thursday.
constexpr int64_t kThu = 1'798'113'600'000;
constexpr int64_t kDay = 86'400'000;

// Reads the bytes unchanged. A path that cannot be opened gives an empty string, so callers
// compare the result with content that is known not to be empty.
std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own temporary directory and a reset platform. The platform is one shared
// object, so it is reset on both sides of a test to keep a provider or a queued completion from
// reaching the next one.
class EmbeddedProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    Platform::get().reset();
    std::string tmpl = (fs::temp_directory_path() / "gobble-services-XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why it gets the string's own writable buffer;
    // dir_ takes the name only once the directory exists.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The reset comes before the removal, so the directory is not deleted under an installed
    // provider. It also ends the use of the clock callback, which points into this fixture.
    Platform::get().reset();
    fs::remove_all(dir_);
  }

  Platform& platform() { return Platform::get(); }

  // A new provider over `dir` (the test's own by default) in place of any earlier one.
  EmbeddedProvider* open(const std::string& dir = "") {
    platform().reset();
    auto p = std::make_unique<EmbeddedProvider>(dir.empty() ? dir_ : dir);
    EmbeddedProvider* raw = p.get();
    // The callback reads now_ at each call, so a test moves time by changing now_, without
    // reopening. The platform takes ownership below; the returned pointer is good only until the
    // next reset or open().
    raw->setClock([this] { return now_; });
    platform().setProvider(std::move(p));
    platform().activate();
    return raw;
  }

  // Runs one request: its completion must not run inside the call, and must run in the next pump.
  template <typename Result>
  Result ask(const std::function<void(std::function<void(Result)>)>& request) {
    // The completion writes to these locals by reference, so it has to run before ask returns. The
    // three checks pin it down: not during the request, exactly once, and within the one pump.
    bool called = false;
    // Starts as false or an empty list, so a completion that never comes reads as a failed request
    // as well as failing the check below.
    Result result{};
    request([&](Result r) {
      EXPECT_FALSE(called) << "completed twice";
      called = true;
      result = std::move(r);
    });
    EXPECT_FALSE(called) << "completed inside the call";
    platform().pump();
    EXPECT_TRUE(called) << "not completed in the next pump";
    return result;
  }

  // Sign-in takes two pumps: the first delivers the answer, the second the friend list that the
  // sign-in itself requests. Without the second, friends() could still be out of date when a test
  // looks at it.
  bool signIn() {
    bool ok = ask<bool>([&](auto done) { platform().authenticate(done); });
    platform().pump();  // the friends asked for at sign-in
    return ok;
  }
  // The default name and "endless", the default in seed(), mean the same board, so seeded rivals
  // and reported scores meet there without either being named.
  bool report(int64_t value, const std::string& board = "VoraxIt_Leaderboard_1") {
    return ask<bool>([&](auto done) { platform().reportScore(value, board, done); });
  }
  // Runs a query through the platform and returns it for inspection. A failed load also has to
  // mark the query as loaded, so success is not checked here: a test that cares passes okOut.
  std::shared_ptr<LeaderboardQuery> load(const std::string& board = "VoraxIt_Leaderboard_1",
                                         TimeScope time = TimeScope::AllTime, UserScope users = UserScope::Global,
                                         Range range = {}, bool* okOut = nullptr) {
    auto q = platform().createQuery();
    q->spec.boardId = board;
    q->spec.timeScope = time;
    q->spec.userScope = users;
    q->spec.range = range;
    bool ok = ask<bool>([&](auto done) { platform().loadScores(q, done); });
    if (okOut) *okOut = ok;
    EXPECT_TRUE(q->loaded);
    return q;
  }
  // The player's own best in the given window, or nullopt when the answer holds no entry for them.
  // Tests compare the optional directly with a number, so a missing score fails the check instead
  // of being dereferenced.
  std::optional<int64_t> myBest(const std::string& board = "VoraxIt_Leaderboard_1",
                                TimeScope time = TimeScope::AllTime) {
    auto q = load(board, time);
    if (!q->localUserScore()) return std::nullopt;
    return q->localUserScore()->value;
  }
  // Writes straight into the provider, past the platform, so no pump is needed. The ASSERT returns
  // from this helper only; the calling test goes on.
  void seed(EmbeddedProvider* p, const std::string& id, const std::string& name, int64_t score,
            const std::string& board = "endless") {
    std::string why;
    ASSERT_TRUE(p->seedScore(board, id, name, score, &why)) << why;
  }
  // A signed-in player with 500 between "top" (900, a friend) and "low" (20).
  EmbeddedProvider* openWithTopAndLow() {
    // ASSERT macros need a function returning void, so this one uses EXPECT and carries on after a
    // failure. Callers check HasFailure() before relying on the board.
    EmbeddedProvider* p = open();
    EXPECT_TRUE(signIn());
    seed(p, "top", "Top", 900);
    seed(p, "low", "Low", 20);
    EXPECT_TRUE(report(500));
    std::string why;
    EXPECT_TRUE(p->seedFriend("top", "Top", &why)) << why;
    return p;
  }
  // Keeps the order of the answer, so comparing the ids also checks the ranking.
  static std::vector<std::string> userIds(const std::vector<Score>& ss) {
    std::vector<std::string> out;
    for (const Score& s : ss) out.push_back(s.userID);
    return out;
  }
  static std::vector<int> ranks(const std::vector<Score>& ss) {
    std::vector<int> out;
    for (const Score& s : ss) out.push_back(s.rank);
    return out;
  }

  std::string dir_;
  // Milliseconds since the epoch, read by the provider through its clock.
  int64_t now_ = kThu;
};

TEST_F(EmbeddedProviderTest, EveryCompletionWaitsForThePump) {
  open();
  ASSERT_TRUE(signIn());
  auto q = platform().createQuery();
  q->spec.boardId = "endless";
  // Each entry wraps a request and reduces its callback to a plain done(), so one loop can drive
  // them all despite their different results. Whether a request succeeds is not looked at, only
  // when and how often it completes.
  std::vector<std::pair<const char*, std::function<void(std::function<void()>)>>> requests = {
      {"authenticate", [&](auto done) { platform().authenticate([done](bool) { done(); }); }},
      {"refreshFriends", [&](auto done) { platform().refreshFriends([done](bool) { done(); }); }},
      {"addFriend", [&](auto done) { platform().addFriend("nobody", [done](bool) { done(); }); }},
      {"removeFriend", [&](auto done) { platform().removeFriend("nobody", [done](bool) { done(); }); }},
      {"loadScores", [&](auto done) { platform().loadScores(q, [done](bool) { done(); }); }},
      {"reportScore", [&](auto done) { platform().reportScore(5, "timed", [done](bool) { done(); }); }},
      {"loadProfiles", [&](auto done) { platform().loadProfiles({"x"}, [done](std::vector<UserProfile>) { done(); }); }},
      {"setDisplayName", [&](auto done) { platform().setDisplayName("Ann", [done](bool) { done(); }); }},
  };
  for (auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    int calls = 0;
    request([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    platform().pump();
    EXPECT_EQ(calls, 1);
    platform().pump();  // whatever the completion asked for in turn
  }
}

// The id lives in the data directory: reopening the same directory brings the same player back,
// and a different directory makes a new one.
TEST_F(EmbeddedProviderTest, TheLocalPlayerKeepsOneIdPerDataDir) {
  open();
  ASSERT_TRUE(signIn());
  const UserProfile first = platform().localUser();
  // At least 16 characters, all ASCII letters, digits, underscores or hyphens.
  EXPECT_TRUE(std::regex_match(first.id, std::regex("[A-Za-z0-9_-]{16,}"))) << first.id;
  EXPECT_EQ(first.userName, defaultDisplayName());
  EXPECT_TRUE(platform().authenticated());

  open();
  ASSERT_TRUE(signIn());
  EXPECT_EQ(platform().localUser().id, first.id);

  // Nothing has created this subdirectory yet, so the sign-in also needs the provider to make it.
  // Lying under dir_, it goes away with the rest in TearDown.
  const std::string other = dir_ + "/other";
  open(other);
  ASSERT_TRUE(signIn());
  EXPECT_NE(platform().localUser().id, first.id);
}

TEST_F(EmbeddedProviderTest, AReportRaisesTheBestAndALowerOneLeavesIt) {
  open();
  ASSERT_TRUE(signIn());
  EXPECT_FALSE(myBest().has_value()) << "no score yet";
  struct Step {
    int64_t report;
    int64_t best;
  };
  // The steps cover a first score, a lower one, an equal one, a higher one and zero. Every report
  // succeeds, even one that changes nothing: 300 after 500 is accepted and the best stays 500.
  for (Step s : {Step{500, 500}, Step{300, 500}, Step{500, 500}, Step{800, 800}, Step{0, 800}}) {
    ASSERT_TRUE(report(s.report));
    EXPECT_EQ(myBest(), s.best) << "after reporting " << s.report;
  }
  EXPECT_FALSE(myBest("VoraxIt_Leaderboard_2").has_value()) << "the other board is untouched";
  // A negative score is refused outright, unlike a merely lower one, and leaves the 800 in place.
  EXPECT_FALSE(report(-1)) << "no game ends below zero";
  EXPECT_EQ(myBest(), 800);
}

TEST_F(EmbeddedProviderTest, ScoresNamesAndFriendsSurviveReopening) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  // One board is used under three names here: written as "CgkIgb0bLe0Timd5", read back below as
  // "VoraxIt_Leaderboard_2", and seeded and loaded as "timed".
  ASSERT_TRUE(report(1200, "CgkIgb0bLe0Timd5"));
  ASSERT_TRUE(ask<bool>([&](auto done) { platform().setDisplayName("  Kept Name ", done); }));
  std::string why;
  // The friend is added before having any score, so a friendship does not depend on an entry on a
  // board.
  ASSERT_TRUE(p->seedFriend("pal", "Pal", &why)) << why;
  seed(p, "pal", "Pal", 3000, "timed");

  open();
  ASSERT_TRUE(signIn());
  EXPECT_EQ(platform().localUser().userName, "Kept Name");
  EXPECT_EQ(myBest("VoraxIt_Leaderboard_2"), 1200);
  ASSERT_EQ(platform().friends().size(), 1u);
  EXPECT_EQ(platform().friends()[0].id, "pal");
  auto q = load("timed");
  // The rival's 3000 stands above the player's 1200, which shows that both scores came back and
  // are still ranked.
  EXPECT_EQ(userIds(q->scores()), (std::vector<std::string>{"pal", platform().localUser().id}));
}

TEST_F(EmbeddedProviderTest, EqualScoresRankByWhoReachedThemFirst) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  const std::string me = platform().localUser().id;
  // "early" gets 500 at the starting time, the player one second later and "late" two seconds
  // later. The three equal scores therefore rank 2, 3 and 4 in that order; ties do not share a
  // rank.
  seed(p, "top", "Top", 900);
  seed(p, "early", "Early", 500);
  now_ += 1000;
  ASSERT_TRUE(report(500));
  now_ += 1000;
  seed(p, "late", "Late", 500);
  seed(p, "low", "Low", 20);

  auto q = load();
  EXPECT_EQ(userIds(q->scores()), (std::vector<std::string>{"top", "early", me, "late", "low"}));
  EXPECT_EQ(ranks(q->scores()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(q->result.total, 5);
  ASSERT_TRUE(q->localUserScore().has_value());
  EXPECT_EQ(q->localUserScore()->rank, 3);
  EXPECT_EQ(q->localUserScore()->userID, me);
  EXPECT_EQ(q->localUserScore()->value, 500);
  // The entry carries the board name the query used, although the rivals were seeded under
  // "endless".
  EXPECT_EQ(q->scores()[0].leaderboardID, "VoraxIt_Leaderboard_1");
  EXPECT_EQ(q->scores()[0].formattedValue, "900");
}

TEST_F(EmbeddedProviderTest, RangesPickRanksFromTheBoard) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  // Scores run from 9999 for r1 down to 9975 for r25, so the number in each id is also its rank.
  for (int i = 1; i <= 25; ++i) seed(p, "r" + std::to_string(i), "Rival " + std::to_string(i), 10'000 - i);
  EXPECT_EQ(load()->scores().size(), 25u) << "a plain query brings every entry up to its wide default";
  // A range is a first rank and a count: {11, 10} covers ranks 11 to 20. The total still counts
  // the whole board, 25, not the ten entries returned.
  auto q = load("endless", TimeScope::AllTime, UserScope::Global, Range{11, 10});
  EXPECT_EQ(ranks(q->scores()), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(q->scores().front().userID, "r11");
  EXPECT_EQ(q->result.total, 25);
  EXPECT_FALSE(q->localUserScore().has_value());
  // A range that starts past the last rank, 30 on a board of 25, gives an empty list.
  EXPECT_TRUE(load("endless", TimeScope::AllTime, UserScope::Global, Range{30, 10})->scores().empty());
}

TEST_F(EmbeddedProviderTest, FriendsOnlyHoldsTheFriendsWithTheirRanksButNotThePlayer) {
  // 25 rivals, friend A at rank 2, the player at rank 20 and friend B last, at 28.
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  // r1 gets 9900, r2 9800 and so on down to 7500 for r25. Friend A's 9850 falls between r1 and r2,
  // hence rank 2.
  for (int i = 1; i <= 25; ++i) seed(p, "r" + std::to_string(i), "Rival", 10'000 - 100 * i);
  // 10000 - 1800 - 50 is 8150, below r18's 8200 and above r19's 8100. With eighteen rivals and
  // friend A ahead, the player is 20th.
  ASSERT_TRUE(report(10'000 - 100 * 18 - 50));  // between r18 and r19
  std::string why;
  ASSERT_TRUE(p->seedFriend("friendA", "A", &why)) << why;
  ASSERT_TRUE(p->seedFriend("friendB", "B", &why)) << why;
  seed(p, "friendA", "A", 9'850);
  seed(p, "friendB", "B", 5);

  auto q = load("endless", TimeScope::AllTime, UserScope::FriendsOnly);
  EXPECT_EQ(userIds(q->scores()), (std::vector<std::string>{"friendA", "friendB"}));
  // Ranks are those on the whole board, not positions within the short list: friend B is 28th
  // behind 25 rivals, friend A and the player. Only the total is narrowed to the friends.
  EXPECT_EQ(ranks(q->scores()), (std::vector<int>{2, 28}));
  EXPECT_EQ(q->result.total, 2);
  // The player is left out of the list but still gets their own entry, with the whole-board rank.
  ASSERT_TRUE(q->localUserScore().has_value());
  EXPECT_EQ(q->localUserScore()->rank, 20);

  // The platform's list follows the store once it is asked again.
  ASSERT_TRUE(ask<bool>([&](auto done) { platform().refreshFriends(done); }));
  EXPECT_EQ(platform().friends().size(), 2u);
  ASSERT_TRUE(ask<bool>([&](auto done) { platform().removeFriend("friendA", done); }));
  // The shortened friend list arrives one pump after the removal is confirmed.
  platform().pump();
  ASSERT_EQ(platform().friends().size(), 1u);
  EXPECT_EQ(platform().friends()[0].userName, "B");
  EXPECT_EQ(userIds(load("endless", TimeScope::AllTime, UserScope::FriendsOnly)->scores()),
            (std::vector<std::string>{"friendB"}));
}

TEST_F(EmbeddedProviderTest, WeekAndTodayFollowTheClock) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(report(700));
  seed(p, "rival", "Rival", 100);
  now_ = kThu + kDay;  // Friday, same week
  // Friday's 300 is below Thursday's 700, yet it has to be recorded as the best of its own day.
  // Keeping only the all-time best would leave today without an entry.
  ASSERT_TRUE(report(300));
  EXPECT_EQ(myBest("endless", TimeScope::Today), 300);
  EXPECT_EQ(myBest("endless", TimeScope::Week), 700);
  EXPECT_EQ(myBest("endless", TimeScope::AllTime), 700);
  EXPECT_EQ(load("endless", TimeScope::Today)->result.total, 1) << "the rival played yesterday";
  // Four days on is Monday, in a new week, so Thursday's and Friday's scores both drop out of the
  // week and only the all-time best remains.
  now_ = kThu + 4 * kDay;  // Monday
  EXPECT_FALSE(myBest("endless", TimeScope::Week).has_value());
  EXPECT_EQ(load("endless", TimeScope::Week)->result.total, 0);
  EXPECT_EQ(myBest("endless", TimeScope::AllTime), 700);
}

TEST_F(EmbeddedProviderTest, OfflineFailsEverythingAndReachesNothing) {
  open();
  ASSERT_TRUE(signIn());
  platform().setOffline(true);
  EXPECT_FALSE(report(999));
  // Starts as true, so the false expected below can only have been written by load().
  bool ok = true;
  auto q = load("endless", TimeScope::AllTime, UserScope::Global, {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(q->scores().empty());
  EXPECT_FALSE(ask<bool>([&](auto done) { platform().setDisplayName("Offline", done); }));
  // This request has no success flag; failure shows as an empty list. It asks for the player's own
  // id, which would be found if the request reached the provider.
  EXPECT_TRUE(ask<std::vector<UserProfile>>([&](auto done) {
                platform().loadProfiles({platform().localUser().id}, done);
              }).empty());
  EXPECT_FALSE(ask<bool>([&](auto done) { platform().authenticate(done); }));

  platform().setOffline(false);
  ASSERT_TRUE(signIn());
  // The 999 was dropped, not queued: it does not turn up once the platform is online again.
  EXPECT_FALSE(myBest().has_value()) << "the offline report never reached the boards";
  EXPECT_NE(platform().localUser().userName, "Offline");
}

TEST_F(EmbeddedProviderTest, AFailedSignInSwitchFailsOnlyTheNextSignIn) {
  open();
  // The switch is used up by one attempt, so the signIn() below succeeds without setting it back.
  platform().setNextSignIn(false);
  EXPECT_FALSE(ask<bool>([&](auto done) { platform().authenticate(done); }));
  EXPECT_FALSE(platform().authenticated());
  EXPECT_FALSE(report(10)) << "nobody is signed in";
  EXPECT_TRUE(signIn());
  EXPECT_TRUE(report(10));
}

TEST_F(EmbeddedProviderTest, AGarbageBoardsFileIsKeptAsideAndTheBoardsStartEmpty) {
  {
    EmbeddedProvider* p = open();
    ASSERT_TRUE(signIn());
    seed(p, "old", "Old", 50);
  }
  // Resetting before the file is overwritten takes the provider off it; the block above likewise
  // keeps its pointer from being used afterwards.
  platform().reset();
  const std::string path = dir_ + "/boards.db";
  // An SQLite database begins with a fixed header, which a run of '#' does not match, so the file
  // cannot be opened as one.
  const std::string garbage(10'000, '#');
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << garbage;
  }
  EmbeddedProvider* p = open();
  // The move is already known before any sign-in. The damaged file is kept byte for byte, and the
  // error text names its new place so that it can be found.
  ASSERT_FALSE(p->movedAside().empty()) << p->lastError();
  EXPECT_EQ(readAll(p->movedAside()), garbage);
  EXPECT_NE(p->lastError().find(p->movedAside()), std::string::npos) << p->lastError();
  ASSERT_TRUE(signIn());
  auto q = load();
  // The 50 seeded earlier is gone with the old file; the report that follows shows that the
  // replacement can be written to.
  EXPECT_TRUE(q->scores().empty());
  EXPECT_EQ(q->result.total, 0);
  ASSERT_TRUE(report(40));
  EXPECT_EQ(myBest(), 40);
}

TEST_F(EmbeddedProviderTest, WithoutAUsableFileSignInFailsAndSaysWhy) {
  fs::create_directory(dir_ + "/boards.db");  // a directory where the file belongs
  EmbeddedProvider* p = open();
  EXPECT_FALSE(ask<bool>([&](auto done) { platform().authenticate(done); }));
  EXPECT_FALSE(p->lastError().empty());
  // Unlike a garbage file, a directory is not moved aside: it stays where it is, and both sign-in
  // and seeding fail with a reason.
  EXPECT_TRUE(p->movedAside().empty());
  EXPECT_TRUE(p->localPlayer().id.empty());
  std::string why;
  EXPECT_FALSE(p->seedScore("endless", "x", "X", 1, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(fs::is_directory(dir_ + "/boards.db"));

  // Once the obstacle is gone, the next request opens the file.
  fs::remove(dir_ + "/boards.db");
  EXPECT_TRUE(ask<bool>([&](auto done) { platform().authenticate(done); }));
}

// The expected texts for 1234567 and 12345 in one language.
struct LanguageCase {
  const char* language;
  const char* rival;
  const char* mine;
};

class ScoreTexts : public EmbeddedProviderTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(ScoreTexts, FollowTheLanguage) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  seed(p, "rival", "Rival", 1'234'567);
  ASSERT_TRUE(report(12'345));
  // The language is set after both scores are stored, so the texts have to be made when the board
  // is read. The list and the player's own entry must agree.
  platform().setLanguage(GetParam().language);
  auto q = load();
  ASSERT_EQ(q->scores().size(), 2u);
  EXPECT_EQ(q->scores()[0].formattedValue, GetParam().rival);
  EXPECT_EQ(q->scores()[1].formattedValue, GetParam().mine);
  ASSERT_TRUE(q->localUserScore().has_value());
  EXPECT_EQ(q->localUserScore()->formattedValue, GetParam().mine);
}

// French groups digits with U+202F, the narrow no-break space, written as an escape because it
// looks like an ordinary space. The language codes also serve as the test names.
INSTANTIATE_TEST_SUITE_P(Languages, ScoreTexts,
                         testing::Values(LanguageCase{"en", "1,234,567", "12,345"},
                                         LanguageCase{"de", "1.234.567", "12.345"},
                                         LanguageCase{"es", "1.234.567", "12.345"},
                                         LanguageCase{"fr", "1\u202F234\u202F567", "12\u202F345"}),
                         [](const testing::TestParamInfo<LanguageCase>& i) { return std::string(i.param.language); });

TEST_F(EmbeddedProviderTest, UnknownBoardsAndSignedOutRequestsFail) {
  open();
  ASSERT_TRUE(signIn());
  bool ok = true;
  // The name has the shape of a real one but belongs to no board, so the form of a name alone is
  // not enough.
  load("VoraxIt_Leaderboard_9", TimeScope::AllTime, UserScope::Global, {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(report(10, "nope"));

  // The provider itself, without the platform's own checks in front of it.
  EmbeddedProvider direct(dir_ + "/direct");
  bool answered = false;
  // Called directly, the provider answers before the call returns, so no pump follows. Holding
  // completions back for the pump is the platform's part.
  direct.reportScore("endless", 10, [&](bool r) { answered = true, ok = r; });
  EXPECT_TRUE(answered);
  EXPECT_FALSE(ok) << "nobody signed in yet";
  direct.authenticate([&](bool r, UserProfile) { ok = r; });
  ASSERT_TRUE(ok);
  direct.reportScore("nope", 10, [&](bool r) { ok = r; });
  EXPECT_FALSE(ok);
  EXPECT_NE(direct.lastError().find("nope"), std::string::npos) << direct.lastError();
  QuerySpec spec;
  spec.boardId = "nope";
  direct.loadScores(spec, [&](bool r, QueryResult) { ok = r; });
  EXPECT_FALSE(ok);
  direct.signOut();
  // The spec now names a real board, so being signed out is the only reason left for the failure.
  spec.boardId = "endless";
  direct.loadScores(spec, [&](bool r, QueryResult) { ok = r; });
  EXPECT_FALSE(ok) << "signed out";
  direct.reportScore("endless", 10, [&](bool r) { ok = r; });
  EXPECT_FALSE(ok) << "signed out";
}

TEST_F(EmbeddedProviderTest, ProfilesOfKnownIdsOnly) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  seed(p, "b", "Bea", 1);
  seed(p, "a", "Al", 2);
  auto profiles = ask<std::vector<UserProfile>>([&](auto done) {
    // Answers come in the order asked, b, the player, a, and not by score or name. The unknown
    // "ghost" is left out without failing the rest, and the player is found without having any
    // score.
    platform().loadProfiles({"b", "ghost", platform().localUser().id, "a"}, done);
  });
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[0].id, "b");
  EXPECT_EQ(profiles[0].userName, "Bea");
  EXPECT_EQ(profiles[1].id, platform().localUser().id);
  EXPECT_EQ(profiles[2].userName, "Al");
}

// One typed name, whether it is accepted, and the name that must be in place afterwards.
struct NameCase {
  const char* typed;
  bool ok;
  const char* kept;  // the name afterwards
};

class DisplayNames : public EmbeddedProviderTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DisplayNames, AreCheckedThenKept) {
  open();
  ASSERT_TRUE(signIn());
  // A known name goes in first, so that a refusal can be seen to leave the old name untouched and
  // not merely blank.
  ASSERT_TRUE(ask<bool>([&](auto done) { platform().setDisplayName("Before", done); }));
  EXPECT_EQ(ask<bool>([&](auto done) { platform().setDisplayName(GetParam().typed, done); }), GetParam().ok);
  EXPECT_EQ(platform().localUser().userName, GetParam().kept);
  // Reopening makes the name come from the file, so a refused name must not have been stored
  // either.
  open();
  ASSERT_TRUE(signIn());
  EXPECT_EQ(platform().localUser().userName, GetParam().kept) << "after reopening";
}

// Outer spaces are trimmed, the no-break space included, and what is left must not be empty. The
// limit is 24 characters, not bytes: 24 letters pass and 25 fail, while the accented name passes
// although each letter takes two bytes in UTF-8. Control characters and bytes that are not valid
// UTF-8 are refused. Names cannot serve as test names, so the index does.
INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNames,
    testing::Values(NameCase{"Ann", true, "Ann"}, NameCase{"  Ann Lee \u00A0", true, "Ann Lee"},
                    NameCase{"abcdefghijklmnopqrstuvwx", true, "abcdefghijklmnopqrstuvwx"},
                    NameCase{"abcdefghijklmnopqrstuvwxy", false, "Before"},
                    NameCase{"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                             "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                             true,
                             "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                             "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
                    NameCase{"", false, "Before"}, NameCase{"   ", false, "Before"},
                    NameCase{"Tab\there", false, "Before"}, NameCase{"bad\xff", false, "Before"}),
    [](const testing::TestParamInfo<NameCase>& i) { return "Case" + std::to_string(i.index); });

// One seed and whether it must be accepted. The label in `what` is more than a description: the
// test compares it to decide whether the friend check applies.
struct SeedCase {
  const char* what;
  const char* board;
  const char* id;
  const char* name;
  int64_t score;
  bool ok;
};

class Seeds : public EmbeddedProviderTest, public testing::WithParamInterface<SeedCase> {};

TEST_P(Seeds, AreCheckedBeforeTheyReachTheBoards) {
  // Seeding comes before any sign-in here, so it must work without a signed-in player.
  EmbeddedProvider* p = open();
  const SeedCase& c = GetParam();
  std::string why;
  EXPECT_EQ(p->seedScore(c.board, c.id, c.name, c.score, &why), c.ok) << why;
  // The reason is filled in exactly when the seed is refused.
  EXPECT_EQ(why.empty(), c.ok) << why;
  std::string friendWhy;
  // A friend has no board or score to get wrong; the id and name rules are the same.
  if (std::string(c.what) != "bad board" && std::string(c.what) != "negative score") {
    EXPECT_EQ(p->seedFriend(c.id, c.name, &friendWhy), c.ok) << friendWhy;
  }
  ASSERT_TRUE(signIn());
  // An accepted seed must be the only entry on its own board. A refused one is looked for on
  // "endless", since its own board name may be the invalid part.
  EXPECT_EQ(load(c.ok ? c.board : "endless")->scores().size(), c.ok ? 1u : 0u);
}

// The longest id allowed and one character more. The cases keep only c_str() pointers into these
// strings, so they must live as long as the tests and stay unchanged.
const std::string k64(64, 'a');
const std::string k65(65, 'a');

// The limits sit side by side: an id of 64 characters passes and 65 fails, a score of 0 passes and
// -1 fails, and a name of 25 characters is one too long. Board names are case-sensitive, so
// "Endless" is unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, Seeds,
    testing::Values(SeedCase{"fine", "endless", "rival_1-X", "Rival", 100, true},
                    SeedCase{"console id", "CgkIgb0bLe0Timd5", "r", "R", 0, true},
                    SeedCase{"readable id", "VoraxIt_Leaderboard_1", k64.c_str(), "R", 1, true},
                    SeedCase{"bad board", "Endless", "r", "R", 1, false},
                    SeedCase{"empty id", "endless", "", "R", 1, false},
                    SeedCase{"long id", "endless", k65.c_str(), "R", 1, false},
                    SeedCase{"space in id", "endless", "a b", "R", 1, false},
                    SeedCase{"accent in id", "endless", "r\u00e9", "R", 1, false},
                    SeedCase{"empty name", "endless", "r", " ", 1, false},
                    SeedCase{"long name", "endless", "r", "1234567890123456789012345", 1, false},
                    SeedCase{"control in name", "endless", "r", "R\n", 1, false},
                    SeedCase{"negative score", "endless", "r", "R", -1, false}),
    [](const testing::TestParamInfo<SeedCase>& i) { return "Case" + std::to_string(i.index); });

TEST_F(EmbeddedProviderTest, ASeedRenamesThePlayerAndKeepsTheirBest) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  seed(p, "r", "First", 500);
  // A second seed for the same id takes the new name but not the lower score: one entry remains,
  // named "Second", with 500.
  seed(p, "r", "Second", 200);
  auto profiles = ask<std::vector<UserProfile>>([&](auto done) { platform().loadProfiles({"r"}, done); });
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].userName, "Second");
  auto q = load();
  ASSERT_EQ(q->scores().size(), 1u);
  EXPECT_EQ(q->scores()[0].value, 500);

  std::string why;
  // Players cannot be their own friend.
  EXPECT_FALSE(p->seedFriend(platform().localUser().id, "Me", &why));
  EXPECT_FALSE(why.empty());
}

// Everything a read answers, as one text, so that two answers compare at once.
std::string answerText(const LeaderboardQuery& q) {
  auto one = [](const Score& s) {
    return s.leaderboardID + "|" + std::to_string(s.value) + "|" + s.formattedValue + "|" + s.userID + "|" +
           std::to_string(s.rank);
  };
  std::string out = "total " + std::to_string(q.result.total) + ";";
  for (const Score& s : q.scores()) out += one(s) + ";";
  out += q.localUserScore() ? "me " + one(*q.localUserScore()) : std::string("no me");
  return out;
}

TEST_F(EmbeddedProviderTest, AnUnchangedBoardIsAnsweredFromTheLastReadAsAFreshReadWould) {
  EmbeddedProvider* p = openWithTopAndLow();
  ASSERT_FALSE(HasFailure());

  const std::string first = answerText(*load());
  // The count is taken after the first load, so the repeat has to leave it exactly where it is.
  const long reads = p->boardReads();
  const std::string again = answerText(*load());
  EXPECT_EQ(p->boardReads(), reads) << "the same read of an unwritten board is not asked of SQLite";
  EXPECT_EQ(again, first);

  // Any other request is a read of its own: another name of the board, a range, friends only.
  struct Other {
    const char* what;
    std::string board;
    UserScope users;
    Range range;
  };
  // Even another name for the same board needs its own read, because the entries carry the name
  // that was asked for. The range {2, 1} holds just rank 2, the player's 500.
  for (const Other& o : {Other{"other name", "endless", UserScope::Global, {}},
                         Other{"range", "VoraxIt_Leaderboard_1", UserScope::Global, Range{2, 1}},
                         Other{"friends", "VoraxIt_Leaderboard_1", UserScope::FriendsOnly, {}}}) {
    const long before = p->boardReads();
    const std::string kept = answerText(*load(o.board, TimeScope::AllTime, o.users, o.range));
    EXPECT_EQ(p->boardReads(), before + 1) << o.what;
    // A provider opened afresh on the same file has nothing kept: it reads, and must agree.
    EmbeddedProvider* fresh = open();
    ASSERT_TRUE(signIn());
    EXPECT_EQ(answerText(*load(o.board, TimeScope::AllTime, o.users, o.range)), kept) << o.what;
    // One read for the load alone: signing in and fetching friends do not add to this count.
    EXPECT_EQ(fresh->boardReads(), 1) << o.what;
    // open() has replaced the earlier provider, so the old pointer must not be used in the next
    // round.
    p = fresh;
  }
}

TEST_F(EmbeddedProviderTest, EveryWriteToTheBoardsMakesTheNextReadAskSQLite) {
  // A change to the stored data, with the user scope of the read that is checked around it.
  struct Write {
    const char* what;
    std::function<void(EmbeddedProvider*)> act;
    UserScope users;
  };
  // Most of these change the answer itself: 950 passes the 900 of "top", and a friend joins or
  // leaves the friends list. The rename does not show in answerText, but it still has to raise the
  // revision and cause a read.
  const std::vector<Write> writes = {
      {"own report", [this](EmbeddedProvider*) { ASSERT_TRUE(report(950)); }, UserScope::Global},
      {"rival seeded",
       [this](EmbeddedProvider* p) { seed(p, "new", "New", 5000); },
       UserScope::Global},
      {"friend added",
       [](EmbeddedProvider* p) {
         std::string why;
         ASSERT_TRUE(p->seedFriend("low", "Low", &why)) << why;
       },
       UserScope::FriendsOnly},
      {"friend removed",
       [this](EmbeddedProvider*) {
         ASSERT_TRUE(ask<bool>([&](auto done) { platform().removeFriend("top", done); }));
       },
       UserScope::FriendsOnly},
      {"renamed",
       [this](EmbeddedProvider*) {
         ASSERT_TRUE(ask<bool>([&](auto done) { platform().setDisplayName("Other", done); }));
       },
       UserScope::Global},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    // Each write starts from an empty directory, so earlier ones cannot affect it. The platform is
    // reset before the files are deleted.
    Platform::get().reset();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    EmbeddedProvider* p = openWithTopAndLow();
    ASSERT_FALSE(HasFailure());
    // Reads the board once so that there is a kept answer for the write to make stale.
    load("VoraxIt_Leaderboard_1", TimeScope::AllTime, w.users);

    const uint64_t revision = p->revision();
    w.act(p);
    EXPECT_GT(p->revision(), revision);
    const long reads = p->boardReads();
    const std::string after = answerText(*load("VoraxIt_Leaderboard_1", TimeScope::AllTime, w.users));
    EXPECT_EQ(p->boardReads(), reads + 1);
    EmbeddedProvider* fresh = open();
    ASSERT_TRUE(signIn());
    // A provider on the same file with nothing kept must give the same answer, which shows that
    // the read after the write was up to date.
    EXPECT_EQ(answerText(*load("VoraxIt_Leaderboard_1", TimeScope::AllTime, w.users)), after);
    (void)fresh;
  }
}

TEST_F(EmbeddedProviderTest, WeekAndDayReadsAreNotKept) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(report(500));
  // After the first round the clock is already a week on, so today's board is empty both before
  // and after the next jump. There the read count, not the answer, is what shows that nothing was
  // kept.
  for (TimeScope t : {TimeScope::Week, TimeScope::Today}) {
    load("VoraxIt_Leaderboard_1", t);
    const long reads = p->boardReads();
    now_ += 7 * kDay;  // the next week: the window moved without a write
    EXPECT_FALSE(myBest("VoraxIt_Leaderboard_1", t).has_value());
    EXPECT_EQ(p->boardReads(), reads + 1);
  }
}

TEST_F(EmbeddedProviderTest, LoadsInFlightTogetherEachGetTheirOwnAnswer) {
  EmbeddedProvider* p = open();
  ASSERT_TRUE(signIn());
  seed(p, "top", "Top", 900);
  ASSERT_TRUE(report(500));
  ASSERT_TRUE(report(70, "timed"));
  // Twice over: the second round runs on the records the first one left.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    struct Ask {
      std::string board;
      Range range;
      std::vector<std::string> ids;
    };
    const std::string me = platform().localUser().id;
    // The three expected answers differ, so a mix-up between loads would show: both players on the
    // first board, only the player's 70 on "timed", and only rank 2 on "endless".
    std::vector<Ask> asks = {{"VoraxIt_Leaderboard_1", {}, {"top", me}},
                             {"timed", {}, {me}},
                             {"endless", Range{2, 1}, {me}}};
    std::vector<std::shared_ptr<LeaderboardQuery>> qs;
    std::vector<int> calls(asks.size(), 0);
    for (size_t i = 0; i < asks.size(); ++i) {
      auto q = platform().createQuery();
      q->spec.boardId = asks[i].board;
      q->spec.range = asks[i].range;
      // The index is captured by value because i moves on before the completions run; the counters
      // are captured by reference and the vector is not resized.
      platform().loadScores(q, [&calls, i](bool ok) {
        EXPECT_TRUE(ok);
        ++calls[i];
      });
      qs.push_back(q);
    }
    // One pump has to deliver all three loads, which were queued before it began.
    platform().pump();
    for (size_t i = 0; i < asks.size(); ++i) {
      EXPECT_EQ(calls[i], 1) << asks[i].board;
      EXPECT_EQ(userIds(qs[i]->scores()), asks[i].ids) << asks[i].board;
      ASSERT_FALSE(qs[i]->scores().empty());
      EXPECT_EQ(qs[i]->scores()[0].leaderboardID, asks[i].board);
    }
  }
}

TEST_F(EmbeddedProviderTest, AResetInsideACompletionLetsThatPumpFinishAndDropsTheRest) {
  open();
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(report(500));
  auto first = platform().createQuery();
  auto second = platform().createQuery();
  auto late = platform().createQuery();
  // The list holds copies of the shared pointers, but they refer to the same three queries, so the
  // board is set on the originals.
  for (auto& q : {first, second, late}) q->spec.boardId = "endless";
  int secondCalls = 0, lateCalls = 0;
  platform().loadScores(first, [&](bool) {
    // Queued during this pump: waits for the next one, which the reset takes away.
    platform().loadScores(late, [&](bool) { ++lateCalls; });
    // The reset happens while the pump is still working through its completions. The second load
    // was queued before that pump, so it must still succeed with its result.
    platform().reset();
  });
  platform().loadScores(second, [&](bool ok) {
    EXPECT_TRUE(ok);
    ++secondCalls;
  });
  platform().pump();
  EXPECT_EQ(secondCalls, 1) << "taken by the pump before the reset";
  EXPECT_EQ(second->scores().size(), 1u);
  // The load queued inside the first completion would have its turn here; the reset removed it, so
  // its counter stays at zero.
  platform().pump();
  EXPECT_EQ(lateCalls, 0);

  // The records are usable again after the reset.
  open();
  ASSERT_TRUE(signIn());
  // The score comes back from the file, and the repeated reads run on records that the reset had
  // interrupted.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(myBest(), 500);
}

}  // namespace
}  // namespace services
