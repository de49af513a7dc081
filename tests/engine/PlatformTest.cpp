/*
 * Checks the engine's platform services as a desktop build sees them: haptic pulses, store review
 * requests, tracking consent and the safe area. The desktop lacks these features, so the tests
 * first pin down its plain refusals and then use the ForTesting setters to reach the supported
 * states. Review calls hand back an operation that stays unfinished until poll() runs, so those
 * tests go through request, poll and then read. The tests work on instances of their own, which
 * leaves the shared global() ones untouched for the last test.
 */
#include "engine/platform/Platform.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Log.h"

namespace eng {
namespace {

class PlatformHaptics : public testing::Test {
 protected:
  void TearDown() override {
    h.setSupportedForTesting(false);
    h.clearPlayed();
  }
  Haptics h;
};

TEST_F(PlatformHaptics, DesktopHasNoneAndPlaysNothing) {
  EXPECT_FALSE(h.isSupported());
  LogCapture log;
  h.play(HapticKind::Success);
  // A second pulse of another kind, so that the single log line counted below cannot come from a
  // once-per-kind rule.
  h.play(HapticKind::HeavyImpact);
  EXPECT_TRUE(h.played().empty());
  EXPECT_EQ(log.count(LogLevel::Info, "Haptics"), 1u);  // said once, not per pulse
}

TEST_F(PlatformHaptics, SupportedRecordsEachPulseInOrder) {
  h.setSupportedForTesting(true);
  EXPECT_TRUE(h.isSupported());
  h.play(HapticKind::MediumImpact);
  h.play(HapticKind::RigidImpact);
  h.play(HapticKind::MediumImpact);
  // The repeated MediumImpact matters: a record that merged duplicates or sorted them would not
  // match.
  EXPECT_EQ(h.played(),
            (std::vector<HapticKind>{HapticKind::MediumImpact, HapticKind::RigidImpact, HapticKind::MediumImpact}));
  // The three earlier pulses must go first, or the empty check at the end would fail whatever the
  // unsupported play did.
  h.clearPlayed();
  h.setSupportedForTesting(false);
  h.play(HapticKind::SoftImpact);
  EXPECT_TRUE(h.played().empty());
}

TEST(PlatformNames, KindsAndErrors) {
  EXPECT_STREQ(toString(HapticKind::Success), "Success");
  EXPECT_STREQ(toString(HapticKind::MediumImpact), "MediumImpact");
  EXPECT_STREQ(toString(HapticKind::HeavyImpact), "HeavyImpact");
  EXPECT_STREQ(toString(HapticKind::RigidImpact), "RigidImpact");
  EXPECT_STREQ(toString(HapticKind::SoftImpact), "SoftImpact");
  EXPECT_STREQ(toString(ReviewError::NoError), "NoError");
  EXPECT_STREQ(toString(ReviewError::PlayStoreNotFound), "PlayStoreNotFound");
  EXPECT_STREQ(toString(ReviewError::ServiceUnavailable), "ServiceUnavailable");
  EXPECT_STREQ(toString(ReviewError::InvalidRequest), "InvalidRequest");
  EXPECT_STREQ(toString(ReviewError::InternalError), "InternalError");
}

class PlatformReviewService : public testing::Test {
 protected:
  ReviewService rs;
};

TEST_F(PlatformReviewService, DesktopRequestFailsOnTheNextPoll) {
  auto op = rs.requestReviewFlow();
  // Even a failure known in advance is delivered by poll(), so callers meet the same order of
  // events as with a success.
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(rs.pendingCount(), 1u);
  rs.poll();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->error(), ReviewError::PlayStoreNotFound);
  EXPECT_EQ(op->info(), nullptr);
  EXPECT_EQ(rs.pendingCount(), 0u);
}

TEST_F(PlatformReviewService, LaunchWithoutInfoIsAnInvalidRequest) {
  // A null info is not refused at the call: an operation still comes back, and the error arrives
  // through it after the poll.
  auto op = rs.launchReviewFlow(nullptr);
  rs.poll();
  ASSERT_TRUE(op->isDone());
  EXPECT_EQ(op->error(), ReviewError::InvalidRequest);
}

TEST_F(PlatformReviewService, SuccessfulRequestYieldsInfoForALaunch) {
  // With the desktop's own outcome info() stays null, and there would be nothing to launch with.
  rs.setOutcomesForTesting(ReviewError::NoError, ReviewError::NoError);
  auto request = rs.requestReviewFlow();
  rs.poll();
  ASSERT_EQ(request->error(), ReviewError::NoError);
  ASSERT_NE(request->info(), nullptr);
  auto launch = rs.launchReviewFlow(request->info());
  EXPECT_FALSE(launch->isDone());
  rs.poll();
  EXPECT_TRUE(launch->isDone());
  EXPECT_EQ(launch->error(), ReviewError::NoError);

  auto second = rs.requestReviewFlow();
  rs.poll();
  // The outcomes set at the top still hold here; otherwise info() would be null and this line
  // would dereference it.
  EXPECT_NE(second->info()->id, request->info()->id);  // each request yields its own information
}

TEST_F(PlatformReviewService, OperationMadeDuringCompletionWaitsForTheNextPoll) {
  auto first = rs.requestReviewFlow();
  auto second = rs.requestReviewFlow();  // several may be pending at once
  // One poll finishes both pending operations, not just the oldest.
  rs.poll();
  EXPECT_TRUE(first->isDone());
  EXPECT_TRUE(second->isDone());
  auto late = rs.requestReviewFlow();
  EXPECT_FALSE(late->isDone());
  rs.poll();
  EXPECT_TRUE(late->isDone());
}

TEST_F(PlatformReviewService, ResetRestoresThePlatformOutcome) {
  rs.setOutcomesForTesting(ReviewError::NoError, ReviewError::NoError);
  auto dropped = rs.requestReviewFlow();
  rs.reset();
  EXPECT_EQ(rs.pendingCount(), 0u);
  auto op = rs.requestReviewFlow();
  rs.poll();
  // The dropped operation can still be read but never finishes: reset() took it off the pending
  // list, so the later poll passed it by.
  EXPECT_FALSE(dropped->isDone());
  EXPECT_EQ(op->error(), ReviewError::PlayStoreNotFound);
}

TEST(PlatformTrackingConsent, DesktopSaysItCannotReadAStatus) {
  TrackingConsent tc;
  EXPECT_FALSE(tc.isAvailable());
  LogCapture log;
  EXPECT_EQ(tc.requestStatus(), "unavailable");
  EXPECT_EQ(log.count(LogLevel::Info, "Tracking consent: no status can be read on this platform"), 1u);

  tc.setAvailableForTesting(true, "denied");
  // Clears the line logged by the unavailable request, so the check below sees just what the
  // available one writes.
  log.clear();
  EXPECT_TRUE(tc.isAvailable());
  EXPECT_EQ(tc.requestStatus(), "denied");
  EXPECT_FALSE(log.contains("Tracking consent"));
}

TEST(PlatformSafeArea, WholeWindowUnlessInset) {
  SafeArea sa;
  EXPECT_FALSE(sa.safeAreaApplied());
  EXPECT_EQ(sa.topInsetPx(), 0.0f);
  struct {
    float topPx;
    // An inset counts when it is above zero: 0.5 must not be rounded away, and -10 is neither
    // applied nor reported as negative. The same object takes the cases in turn, so 0 after 0.5
    // also shows the flag going back to false.
    bool applied;
  } cases[] = {{44.0f, true}, {0.5f, true}, {0.0f, false}, {-10.0f, false}};
  for (auto c : cases) {
    sa.setInsetsForTesting(c.topPx);
    EXPECT_EQ(sa.safeAreaApplied(), c.applied) << c.topPx;
    EXPECT_GE(sa.topInsetPx(), 0.0f);
  }
}

TEST(PlatformGlobals, StartInThisPlatformsState) {
  EXPECT_FALSE(Haptics::global().isSupported());
  EXPECT_FALSE(TrackingConsent::global().isAvailable());
  EXPECT_FALSE(SafeArea::global().safeAreaApplied());
}

}  // namespace
}  // namespace eng
