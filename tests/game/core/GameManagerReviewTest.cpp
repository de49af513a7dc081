/*
 * Drives GameManager's two ways of asking for a store review and reads the result from the log,
 * the saved statistics and the review service. rateApp asks only when the launch and run counts
 * allow it, while rateAppOnDemand skips that check. Both lead to a request that completes in a
 * later frame and, if it succeeds, to a launch. Tests therefore have to run frames before they
 * look at outcomes.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/platform/ReviewService.h"
#include "game/GameFixture.h"
#include "game/core/GameManager.h"

namespace {

class Review : public gametest::GameFixture {
 protected:
  void SetUp() override {
    eng::ReviewService::global().reset();
    // Fixes the day so that the recorded value can be compared with 23; the service and this day
    // outlive a test, so both are set back in TearDown.
    game::GameManager::setDayOfMonthForTests(23);
    GameFixture::SetUp();
    game::boot(*engine);
    frames(1);
  }
  void TearDown() override {
    GameFixture::TearDown();
    eng::ReviewService::global().reset();
    game::GameManager::setDayOfMonthForTests(0);
  }
};

struct Opening {
  int launch, runs;
  bool asks;
};

class ReviewOnMenuOpening : public Review, public ::testing::WithParamInterface<Opening> {};

TEST_P(ReviewOnMenuOpening, AsksOnEvenLaunchesFromTheFourthAfterAnEvenNumberOfRuns) {
  const Opening& c = GetParam();
  // Set directly, in place of real launches and runs. Launch 4 with 2 runs asks; launch 4 with 0
  // runs does not, although 0 is even, and launch 2 is too early.
  gm().timesGamePlayed = c.launch;
  gm().numgames = c.runs;
  eng::LogCapture log;
  gm().rateApp();
  EXPECT_TRUE(log.contains("GameManager.Instance.numgames = " + std::to_string(c.runs)));
  EXPECT_TRUE(log.contains("GameManager.Instance.timesGamePlayed = " + std::to_string(c.launch)));
  EXPECT_EQ(log.contains("Inside RateApp"), c.asks);
  EXPECT_EQ(log.contains("requestFlowOperationRoutine"), c.asks);
  // 0 is the value of a day never recorded.
  EXPECT_EQ(gm().reviewPromptedOn, c.asks ? 23 : 0);
  // The data directory is new for each test, so the key can exist only if this call saved it.
  EXPECT_EQ(gm().store().has("timesGamePlayed"), c.asks) << "a request saves the statistics";
  if (c.asks) {
    EXPECT_EQ(gm().store().get("reviewPromptedOn"), 23);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReviewOnMenuOpening,
                         ::testing::Values(Opening{3, 2, false}, Opening{3, 4, false}, Opening{2, 2, false},
                                           Opening{4, 0, false}, Opening{4, 1, false}, Opening{4, 2, true},
                                           Opening{4, 3, false}, Opening{4, 4, true}, Opening{6, 2, true},
                                           Opening{5, 2, false}, Opening{10, 8, true}));

TEST_F(Review, OnDemandAsksEvenOnTheFirstLaunchAndLogsTheStoreErrorThenGoesOn) {
  // Booting counted as the first launch, for which rateApp would stay silent.
  ASSERT_EQ(gm().timesGamePlayed, 1);
  eng::LogCapture log;
  gm().rateAppOnDemand();
  EXPECT_TRUE(log.contains("Inside RateApp"));
  EXPECT_TRUE(log.contains("requestFlowOperationRoutine"));
  EXPECT_TRUE(gm().store().has("timesGamePlayed"));
  EXPECT_EQ(gm().reviewPromptedOn, 0) << "only the automatic request records the day";
  EXPECT_FALSE(log.contains("review info error")) << "the request completes at a later frame";
  frames(2);
  // No outcomes were set after the reset, so this is the service's default answer. The failed
  // request must end the flow without a launch and leave nothing pending.
  EXPECT_EQ(log.count("review info error: PlayStoreNotFound"), 1u);
  EXPECT_FALSE(log.contains("launchFlowOperationRoutine"));
  EXPECT_EQ(eng::ReviewService::global().pendingCount(), 0u);
}

// The results the service is told to give for the two steps, with the log texts that must and must
// not appear. When the request fails, the launch result is never used.
struct Outcome {
  const char* name;
  eng::ReviewError request, launch;
  std::vector<std::string> logged, notLogged;
};

class ReviewFlow : public Review, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ReviewFlow, LaunchesWithTheRequestsInformationAndLogsOnlyFailures) {
  const Outcome& c = GetParam();
  // Set before the call, so that the request already meets the chosen outcome.
  eng::ReviewService::global().setOutcomesForTesting(c.request, c.launch);
  eng::LogCapture log;
  gm().rateAppOnDemand();
  frames(4);
  for (const auto& l : c.logged) EXPECT_TRUE(log.contains(l)) << l;
  for (const auto& l : c.notLogged) EXPECT_FALSE(log.contains(l)) << l;
  EXPECT_EQ(eng::ReviewService::global().pendingCount(), 0u);
  // A routine still waiting here would mean that a failure or a success had left the flow hanging.
  EXPECT_EQ(engine->routineCount(), 0u) << "both routines have ended";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewFlow,
    ::testing::Values(Outcome{"Shown", eng::ReviewError::NoError, eng::ReviewError::NoError,
                              {"launchFlowOperationRoutine"}, {"review info error", "review launch error"}},
                      Outcome{"LaunchFails", eng::ReviewError::NoError, eng::ReviewError::ServiceUnavailable,
                              {"launchFlowOperationRoutine", "review launch error: ServiceUnavailable"},
                              {"review info error"}},
                      Outcome{"RequestFails", eng::ReviewError::InternalError, eng::ReviewError::NoError,
                              {"review info error: InternalError"}, {"launchFlowOperationRoutine"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Review, RequestsRunSideBySideWithoutKnowingOfEachOther) {
  // Launch 4 after 2 runs satisfies rateApp, so both calls below start a request before any frame
  // runs. Each one logs its own start and its own error, which gives two of both.
  gm().timesGamePlayed = 4;
  gm().numgames = 2;
  eng::LogCapture log;
  gm().rateApp();
  gm().rateAppOnDemand();
  frames(3);
  EXPECT_EQ(log.count("requestFlowOperationRoutine"), 2u);
  EXPECT_EQ(log.count("review info error: PlayStoreNotFound"), 2u);
}

TEST_F(Review, OperationsAreReachableByName) {
  eng::LogCapture log;
  ASSERT_TRUE(eng::callOp(gm(), "rateAppOnDemand"));
  ASSERT_TRUE(eng::callOp(gm(), "rateApp"));
  ASSERT_TRUE(eng::callOp(gm(), "requestFlowOperationRoutine"));
  // rateApp is found by name but asks nothing on the first launch, so the two lines come from the
  // on-demand call and from the routine called directly.
  EXPECT_EQ(log.count("requestFlowOperationRoutine"), 2u);
}

}  // namespace
