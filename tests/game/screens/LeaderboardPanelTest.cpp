// The play screen's leaderboard panel on the real play scene, over a fake provider: the refresh
// schedule, when the panel comes and goes, and the rows it shows.
#include <gtest/gtest.h>

#include "engine/ui/CanvasGroup.h"
#include "engine/render/Text.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/PlayFieldFixture.h"
#include "game/screens/PlaySceneManager.h"

namespace {

using gametest::PlayFieldFixture;

// Sets up twelve rivals scoring 950 down to 400 in steps of 50, with the player between the second
// and the third. Tests sign in first, then call play, then move on by game seconds.
class LeaderboardPanel : public PlayFieldFixture {
 protected:
  void SetUp() override {
    PlayFieldFixture::SetUp();
    for (int k = 1; k <= 12; ++k) provider->put("endless", "r" + std::to_string(k), 1000 - 50 * k, "R" + std::to_string(k));
    provider->put("endless", provider->me.id, 880);  // rank 3 (950, 900 above)
  }
  // Starts a run with nothing falling, so the idle ball lives as long as the test needs.
  void play() {
    startPlay();
    spawner().stopAllRoutines();
    spawner().cancelInvoke();
    spawner().setEnabled(false);
    psm = engine->findFirst<game::PlaySceneManager>(false);
  }
  // Steps whole frames until the run is at least t seconds old, so it stops on the first frame at
  // or after t. Times count from the start of the run, not from the last call, and a time already
  // past returns at once.
  void untilGameSecond(double t) {
    while (engine->time - startTime < t) frames(1);
  }
  eng::Object* panel() { return &find("leaderboardPanel"); }
  bool panelShown() { return panel()->activeSelf(); }
  float alpha() { return panel()->getComponent<eng::CanvasGroup>()->alpha; }
  // The panel's first child is not a row, hence row + 1. Rank and name share one text two levels
  // below the row; the score is the row's second child.
  eng::Text* rankName(int row) { return panel()->child(static_cast<size_t>(row + 1))->child(0)->child(0)->getComponent<eng::Text>(); }
  eng::Text* score(int row) { return panel()->child(static_cast<size_t>(row + 1))->child(1)->getComponent<eng::Text>(); }
  game::PlaySceneManager* psm = nullptr;
};

TEST_F(LeaderboardPanel, ASignedInRunShowsTheRowsAt30SecondsForTenSeconds) {
  signIn();
  play();
  EXPECT_EQ(psm->userRank, -1) << "the rank arrives later";
  frames(1);
  EXPECT_EQ(lb().userRank, 3);
  EXPECT_EQ(gm().userRank, 3);
  // Just short of the half minute the panel must still be hidden; the 0.3 seconds allowed past it
  // give the fade time to reach 0.9.
  untilGameSecond(29.9);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(lb().usersLoaded) << "rows loaded by the 10-second refresh";
  untilGameSecond(30.3);
  EXPECT_TRUE(panelShown());
  EXPECT_GE(alpha(), 0.9f);
  EXPECT_FALSE(psm->leaderboardFaded);
  EXPECT_EQ(rankName(0)->text, "1   R1");
  EXPECT_EQ(rankName(2)->text, "3   Me");
  EXPECT_EQ(score(2)->text, "880");
  EXPECT_EQ(rankName(2)->color, eng::Color(0, 1, 1, 1));
  EXPECT_EQ(rankName(1)->color, psm->leaderboardRowColor);
  untilGameSecond(39.9);
  EXPECT_TRUE(panelShown());
  untilGameSecond(40.3);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(psm->leaderboardFaded);
  // By now the marks at 10, 20, 30 and 40 seconds have passed; three reports are enough for the
  // check.
  EXPECT_GE(provider->reports.size(), 3u) << "the score is reported at every 10-second refresh";
}

TEST_F(LeaderboardPanel, APraiseOnScreenKeepsThePanelAwayButTheRowsAreFilled) {
  signIn();
  play();
  untilGameSecond(29.5);
  auto* mbm = engine->findFirst<game::MainBallMovement>(false);
  ASSERT_NE(mbm->praiseText2, nullptr);
  // Switched on half a second before the panel is due, so it is already there when the panel would
  // come up.
  mbm->praiseText2->setEnabled(true);
  untilGameSecond(31);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(psm->leaderboardFaded);
  EXPECT_EQ(rankName(2)->text, "3   Me");
}

TEST_F(LeaderboardPanel, NoPanelAfterTheRunIsLost) {
  signIn();
  play();
  untilGameSecond(20);
  gm().gameOver = true;
  // Runs past both 30 and 60 seconds, so neither showing may happen after the loss at 20.
  untilGameSecond(61);
  EXPECT_FALSE(panelShown());
}

TEST_F(LeaderboardPanel, APlayerWhoIsNotSignedInNeverSeesItAndNoScoreIsUpdated) {
  services::Platform::get().signOut();
  provider->signInOk = false;  // the game's own attempt fails too
  play();
  untilGameSecond(65);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(provider->reports.empty());
  EXPECT_EQ(gm().maxScoreAchieved, 0);
}

TEST_F(LeaderboardPanel, ARowThatNoLongerHoldsThePlayerLosesItsCyan) {
  signIn();
  play();
  untilGameSecond(30.3);
  ASSERT_EQ(rankName(2)->color, eng::Color(0, 1, 1, 1));
  // 920 falls between R1's 950 and R2's 900, so R2 drops into the row the player held. That row
  // was painted cyan at 30 seconds and must get its plain colour back when it is filled again at
  // 60.
  provider->put("endless", provider->me.id, 920);  // now second
  untilGameSecond(60.3);
  EXPECT_EQ(rankName(1)->text, "2   Me");
  EXPECT_EQ(rankName(1)->color, eng::Color(0, 1, 1, 1));
  EXPECT_EQ(rankName(2)->text, "3   R2");
  EXPECT_EQ(rankName(2)->color, psm->leaderboardRowColor);
  EXPECT_EQ(score(2)->color, psm->leaderboardRowColor);
}

TEST_F(LeaderboardPanel, WithSixEntriesSixRowsAreWrittenAndTheRestKeepWhatTheyHad) {
  provider->boards["endless"].resize(5);  // R1..R4 and R5: five rivals
  // The cut to five also dropped the player's entry, so it is put back, making six in all.
  provider->put("endless", provider->me.id, 880);
  signIn();
  play();
  untilGameSecond(30.3);
  ASSERT_TRUE(panelShown());
  EXPECT_EQ(lb().maxScores, 6);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(panel()->child(static_cast<size_t>(i + 1))->activeSelf()) << i;
  for (int i = 6; i < 10; ++i) EXPECT_FALSE(panel()->child(static_cast<size_t>(i + 1))->activeSelf()) << i;
}

TEST_F(LeaderboardPanel, AWaveSendsThePanelAway) {
  signIn();
  play();
  untilGameSecond(30.3);
  ASSERT_TRUE(panelShown());
  // Called early in the ten seconds the panel would stay, so only this call can explain its going
  // within ten frames.
  psm->fadeOutLeaderboard();
  frames(10);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(psm->leaderboardFaded);
}

}  // namespace
