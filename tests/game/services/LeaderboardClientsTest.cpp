// The two leaderboard clients over a fake provider: the rows they fill, the flags, the rank, the
// board by mode, and the edge cases of their row algorithms.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/GameFixture.h"

namespace {

using gametest::GameFixture;

// Boots the whole game over the fake provider and ends SetUp with the player signed in, because
// the clients send nothing for a signed-out player. social() and lb() reach the two clients, and
// provider plays the server: it holds the boards and records each query and report.
class Clients : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    game::boot(*engine);
    // At 1/60 s a frame, the second takes 60 frames; the other two leave room for the attempt and
    // its answer.
    frames(62);  // the game's own sign-in, one second after the start
    ASSERT_TRUE(services::Platform::get().authenticated());
  }
  game::LeaderboardManager& social() { return *game::LeaderboardManager::Instance(); }
  // n rivals "p1".."pn" with scores 1000, 990, ... so that rival k holds rank k before the player.
  void rivals(int n, const std::string& board = "endless") {
    // Scores fall by 10, so no two rivals tie. The player's +5 in playerAt() lands halfway:
    // playerAt(3) gives 985, between rival 2 with 990 and rival 3 with 980, and rival 3 and those
    // below it move down one rank.
    for (int k = 1; k <= n; ++k)
      provider->put(board, "p" + std::to_string(k), 1000 - 10 * (k - 1), "Rival" + std::to_string(k));
  }
  // Puts the local player at `rank` among rivals placed by rivals(): just below rival rank-1.
  void playerAt(int rank) { provider->put("endless", provider->me.id, 1000 - 10 * (rank - 1) + 5); }
  void addFriend(const std::string& id) {
    services::Platform::get().addFriend(id);
    frames(2);
  }
  // Tells a cleared row, which holds no value, from a row that holds an empty name.
  std::string row(const std::array<std::optional<std::string>, 10>& a, int i) { return a[static_cast<size_t>(i)].value_or("<absent>"); }
};

// --- the social-platform client: top and friends

TEST_F(Clients, TodayWithFiveEntriesFillsFiveRowsWithNames) {
  rivals(4);
  // The board now reads Rival1, Rival2, Me, Rival3, Rival4, which is why index 4 below is Rival4
  // although it is the fifth row.
  playerAt(3);
  social().ShowScoresForToday();
  // Checked before a frame has run: the request is marked as made at once, while its result
  // arrives only in later frames.
  EXPECT_TRUE(social().showScoresInvoked);
  EXPECT_FALSE(social().scoresLoaded);
  frames(3);
  EXPECT_EQ(social().maxScores, 5);
  EXPECT_EQ(social().scoresLength, 5);
  EXPECT_EQ(row(social().displayScoresUserID, 0), "Rival1");
  EXPECT_EQ(row(social().displayScoresUserID, 2), "Me");
  EXPECT_EQ(social().displayScoresRank[2], 3);
  EXPECT_EQ(row(social().displayScoresUserID, 4), "Rival4");
  EXPECT_EQ(social().localUserName, "Me");
  EXPECT_TRUE(social().scoresLoaded && social().scoresAvailable && social().usersLoaded);
}

// Ten entries is the upper edge of the case that the top rows cover alone. The player scores 915
// here, just below Rival9 with 920, and so takes the last row.
TEST_F(Clients, TodayWithExactlyTenEntriesIsTopOnly) {
  rivals(9);
  playerAt(10);
  social().ShowScoresForToday();
  frames(3);
  EXPECT_EQ(social().maxScores, 10);
  EXPECT_EQ(row(social().displayScoresUserID, 9), "Me");
  EXPECT_EQ(provider->queries.back().userScope, services::UserScope::Global) << "no friends query";
}

// With 24 rivals and the player there are more entries than rows, so a friends query follows the
// global one. It starts only after the first answer, hence four frames here instead of three.
TEST_F(Clients, TodayWith25EntriesNoFriendsAndThePlayerThirdFillsTenTopRows) {
  rivals(24);
  playerAt(3);
  eng::LogCapture log;
  social().ShowScoresForToday();
  frames(4);
  EXPECT_EQ(provider->queries.back().userScope, services::UserScope::FriendsOnly);
  EXPECT_TRUE(log.contains("In else"));
  // Rank i + 1 in every row shows that neither a friend nor a second copy of the player replaced a
  // top row.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(social().displayScoresRank[static_cast<size_t>(i)], i + 1) << i;
  EXPECT_EQ(row(social().displayScoresUserID, 2), "Me");
  EXPECT_TRUE(log.contains("Users loaded successfully maxScore > 6"));
  EXPECT_TRUE(social().usersLoaded);
}

TEST_F(Clients, TodayMergesFriendsAndThePlayerAndDropsWhatDoesNotFit) {
  // With playerAt(20) the player scores 815, between p19 with 820 and p20 with 810. The q entries
  // then fill ranks 26 to 29 and b30 comes last, 30 entries in all.
  rivals(24);    // p1..p24
  playerAt(20);  // the player at rank 20, p20..p24 at 21..25
  for (int k = 26; k <= 29; ++k) provider->put("endless", "q" + std::to_string(k), 5, "Low");
  provider->put("endless", "b30", 1, "Bea");  // rank 30
  addFriend("p2");   // A, rank 2
  addFriend("b30");  // B, rank 30
  // With no friends on the list the request would take the path of the test above and fill ten top
  // rows, so the list must have arrived first.
  ASSERT_EQ(services::Platform::get().friends().size(), 2u);
  social().ShowScoresForToday();
  frames(4);
  // b = 7, c = 1 (A among the first 7), so the top 8 rows, then A, then the player; B is dropped.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(social().displayScoresRank[static_cast<size_t>(i)], i + 1) << i;
  // Rank 2 appears twice: once among the top rows at index 1 and again here as the friend's own
  // row.
  EXPECT_EQ(social().displayScoresRank[8], 2);
  EXPECT_EQ(row(social().displayScoresUserID, 8), "Rival2") << "friends show by their friend-list names";
  EXPECT_EQ(social().displayScoresRank[9], 20);
  EXPECT_EQ(row(social().displayScoresUserID, 9), "Me");
}

TEST_F(Clients, TodayWithFriendsButNoFriendEntriesPutsThePlayerAfterTheTopRows) {
  // The player scores 965 at rank 5. The two friends added below have no entry on the board, so
  // the friend list is filled while the friends query finds none of them.
  rivals(24);
  playerAt(5);
  addFriend("nobody1");
  addFriend("nobody2");
  // Marker values in the one row this case leaves unused, to show what a request resets: the id is
  // cleared, the rank is not.
  social().displayScoresUserID[9] = "before";
  social().displayScoresRank[9] = 99;
  social().ShowScoresForToday();
  frames(4);
  // b = 7, c = 1 (the player ranks 5 < 7): eight top rows, then the player's row at row 8.
  EXPECT_EQ(social().displayScoresRank[8], 5);
  EXPECT_EQ(row(social().displayScoresUserID, 8), "Me");
  EXPECT_EQ(social().displayScoresRank[9], 99) << "row 9 keeps its rank";
  EXPECT_EQ(row(social().displayScoresUserID, 9), "<absent>") << "ids were cleared by the request";
}

TEST_F(Clients, TodayOnAnEmptyBoardSaysSoAndMakesNothingAvailable) {
  eng::LogCapture log;
  social().ShowScoresForToday();
  frames(3);
  EXPECT_TRUE(log.contains("No scores loaded"));
  EXPECT_FALSE(social().scoresAvailable);
  EXPECT_FALSE(social().usersLoaded);
}

// Finding no entry for the player must not hold up the load: usersLoaded still turns true, and
// only the name stays empty.
TEST_F(Clients, TodayWithoutAnEntryOfThePlayerWritesNoRowForThePlayer) {
  rivals(24);
  social().ShowScoresForToday();
  frames(4);
  for (int i = 0; i < 10; ++i) EXPECT_NE(row(social().displayScoresUserID, i), "Me");
  EXPECT_EQ(social().localUserName, "");
  EXPECT_TRUE(social().usersLoaded);
}

// --- ranks

TEST_F(Clients, StartRankIsUnknownAtTheCallAndArrivesInBothFieldsLater) {
  rivals(6);
  playerAt(4);
  // The return value is the rank known at the call, not the answer to it. The answer is written to
  // the client's field and to the game manager's a frame later.
  EXPECT_EQ(social().getStartRank(), -1);
  EXPECT_EQ(gm().userRank, -1);
  frames(1);
  EXPECT_EQ(social().userRank, 4);
  EXPECT_EQ(gm().userRank, 4);

  // Set back to unknown so that the 4 expected below must come from the second client and is not
  // left over from the first.
  gm().userRank = -1;
  EXPECT_EQ(lb().getStartRank(), -1);
  EXPECT_EQ(lb().userRank, -1);
  frames(1);
  EXPECT_EQ(lb().userRank, 4);
  EXPECT_EQ(gm().userRank, 4);
}

TEST_F(Clients, StartRankWithoutAnEntryOfThePlayerStaysUnknown) {
  rivals(6);
  lb().getStartRank();
  frames(1);
  EXPECT_EQ(lb().userRank, -1);
  // Six entries read proves that the answer did arrive, so the -1 means there is no entry and not
  // a read still under way.
  EXPECT_EQ(lb().scoresLength, 6);
  EXPECT_EQ(gm().userRank, -1);
}

TEST_F(Clients, RankReadsInFlightTogetherAndReadsAgainEachAnswerTheirOwnBoard) {
  rivals(6);
  playerAt(4);
  provider->put("timed", provider->me.id, 50);
  rivals(2, "timed");  // the player third there
  // The start and the sign-in may have queried already, so the two reads are found by their
  // position after this count.
  const size_t before = provider->queries.size();
  lb().getStartRank();
  gm().timedPlay = true;
  lb().getStartRank();  // while the first is still under way
  frames(1);
  ASSERT_EQ(provider->queries.size(), before + 2);
  // The board is fixed when the read is made: this one stays on the endless board although the
  // mode changed before its answer came.
  EXPECT_EQ(provider->queries[before].boardId, lb().leaderboardID);
  EXPECT_EQ(provider->queries[before + 1].boardId, lb().leaderboardID_5);
  EXPECT_EQ(lb().userRank, 3) << "the later read's answer came last";

  // Again, on the query the client keeps: a changed board shows in the next read.
  gm().timedPlay = false;
  // 2000 beats the best rival's 1000, which moves the player from rank 4 to rank 1.
  provider->put("endless", provider->me.id, 2000);
  lb().getStartRank();
  frames(1);
  EXPECT_EQ(lb().userRank, 1);
  EXPECT_EQ(gm().userRank, 1);
  EXPECT_EQ(provider->queries.back().range.count, services::Range{}.count);
}

// --- the game-services client: the window around the player

struct WindowCase {
  const char* name;
  int players;     // rivals, then the player placed at `rank`
  int rank;
  // The last known rank less 50, but not below 1: rank 120 gives 70, rank 30 gives 1.
  int firstRank;   // of the query's range
  int lastRowRank; // rank shown in the last row in use
  int rowsInUse;
};

class RankWindow : public Clients, public ::testing::WithParamInterface<WindowCase> {};

// The rows start at the window's first rank, and a player who falls past the tenth row takes over
// the last one. For Rank120 the window is 70 to 119, rows 0 to 8 show 70 to 78, and row 9 shows
// 120. For Rank7 the player already has row 6, so the last row keeps rank 10. Large boards give
// negative scores, which does no harm, as just the order counts.
TEST_P(RankWindow, LoadsFiftyRanksFromFiftyAboveTheLastKnownRank) {
  const WindowCase& c = GetParam();
  rivals(c.players - 1);
  playerAt(c.rank);
  // Set by hand in place of a getStartRank() call; the window is computed from this field.
  gm().userRank = c.rank;
  lb().ShowScoresInGame(12345);  // the argument is not used
  frames(2);
  EXPECT_EQ(provider->queries.back().range.from, c.firstRank);
  EXPECT_EQ(provider->queries.back().range.count, 50);
  EXPECT_EQ(lb().maxScores, c.rowsInUse);
  EXPECT_EQ(lb().displayScoresRank[0], c.firstRank);
  EXPECT_EQ(lb().displayScoresRank[static_cast<size_t>(c.rowsInUse - 1)], c.lastRowRank);
  EXPECT_EQ(lb().localUserName, "Me");
  EXPECT_TRUE(lb().usersLoaded && lb().scoresAvailable && lb().scoresLoaded);
}

INSTANTIATE_TEST_SUITE_P(Cases, RankWindow,
                         ::testing::Values(WindowCase{"Rank120", 150, 120, 70, 120, 10},
                                           WindowCase{"Rank30", 60, 30, 1, 30, 10},
                                           WindowCase{"Rank7", 60, 7, 1, 10, 10},
                                           WindowCase{"FourPlayers", 4, 4, 1, 4, 4}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Clients, RowsInUseFollowEachLoadSoABoardThatGrowsFillsMoreRows) {
  rivals(3);
  playerAt(2);
  gm().userRank = 2;
  lb().ShowScoresInGame(0);
  frames(2);
  EXPECT_EQ(lb().maxScores, 4);
  // Ten more entries make 14, more than the ten rows, so maxScores rises from 4 and stops at 10.
  for (int k = 10; k < 20; ++k) provider->put("endless", "n" + std::to_string(k), 1);
  lb().ShowScoresInGame(0);
  frames(2);
  EXPECT_EQ(lb().maxScores, 10);
  EXPECT_EQ(lb().displayScoresRank[9], 10);
}

TEST_F(Clients, AWindowWithoutThePlayerOverwritesNoRow) {
  rivals(30);
  // A known rank with no entry behind it: the window starts at 1, and with no player found the
  // last row keeps Rival10.
  gm().userRank = 20;
  lb().ShowScoresInGame(0);
  frames(2);
  EXPECT_EQ(lb().maxScores, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lb().displayScoresRank[static_cast<size_t>(i)], i + 1);
  EXPECT_EQ(row(lb().displayScoresUserID, 9), "Rival10");
  EXPECT_EQ(lb().localUserName, "");
}

// --- reports, boards by mode, sign-in

TEST_F(Clients, ReportsGoToTheBoardOfTheMode) {
  // All three reports are made before a frame runs, so the first shows that the mode is read at
  // the call: it goes to the endless board even though timedPlay is set straight after.
  lb().reportScore(120);
  gm().timedPlay = true;
  lb().reportScore(80);
  social().reportScore(70);
  frames(1);
  ASSERT_EQ(provider->reports.size(), 3u);
  EXPECT_EQ(provider->reports[0].board, "endless");
  EXPECT_EQ(provider->reports[1].board, "timed");
  EXPECT_EQ(provider->reports[2].board, "timed");
  EXPECT_EQ(social().leaderboardID2, "VoraxIt_Leaderboard_2");
  EXPECT_TRUE(social().scoresReported);
  EXPECT_FALSE(lb().scoresReported) << "the game-services client never sets it";
}

TEST_F(Clients, NoReportAndNoLogWhileNobodyIsSignedIn) {
  services::Platform::get().signOut();
  // Starts after the sign-out, so the capture holds just what the report itself would write.
  eng::LogCapture log;
  lb().reportScore(500);
  frames(1);
  EXPECT_TRUE(provider->reports.empty());
  EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(Clients, TwoLoginsLessThanASecondApartMakeTwoAttempts) {
  // Counts from here because the fixture's own sign-in was an attempt too.
  const int before = provider->authenticateCalls;
  lb().Login();
  frames(30);
  lb().Login();
  // Frame 61 is past the first login's second but not the second's, which was asked for at frame
  // 30 and falls due around frame 90. A new login neither cancels nor restarts the one that is
  // waiting.
  frames(31);
  EXPECT_EQ(provider->authenticateCalls, before + 1);
  frames(30);
  EXPECT_EQ(provider->authenticateCalls, before + 2);
}

TEST_F(Clients, AFailedSignInIsLoggedAndLeavesNobodySignedIn) {
  services::Platform::get().signOut();
  provider->signInOk = false;
  eng::LogCapture log;
  lb().Login();
  // This client waits a second before it tries, whereas the social client below gets its refusal
  // within one frame. Each logs the same text, which makes the count of two.
  frames(62);
  EXPECT_TRUE(log.contains("Failed to authenticate"));
  EXPECT_FALSE(lb().isAuthenticated());
  social().Login();
  frames(1);
  EXPECT_EQ(log.count(eng::LogLevel::Info, "Failed to authenticate"), 2u);
}

}  // namespace
