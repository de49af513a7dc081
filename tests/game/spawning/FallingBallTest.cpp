// A falling ball moves straight down at its speed in game time and retires itself.
#include <gtest/gtest.h>

#include "engine/time/Time.h"
#include "game/core/Constants.h"
#include "game/spawning/SpawnRig.h"

namespace {

using game::Constants;
using gametest::SpawnRig;

// Drops balls from small rows that cannot grow and steps the engine frame by frame, 60 frames to a
// game second. While its falling flag is set, a ball moves itself down. It retires, which hides it
// and clears the flag, once it is below the bottom edge, when the game is over, or when a wave
// starts and it is no wave ball. Tests steer it through the flags in gm() and the time scale, and
// put these back at the end.
class FallingBallTest : public SpawnRig {
 protected:
  void SetUp() override {
    SpawnRig::SetUp();
    build({row("colorball", 3, false), row("greyball", 1, false)});
  }
  // The ball is already falling when it is returned; the speed is replaced before any frame runs.
  // It is never sized, so it keeps the template's side of 88.
  game::FallingBall* drop(float speed, int color = Constants::COLOR) {
    eng::Object* b = spawner().createFBObject(color);
    EXPECT_NE(b, nullptr);
    auto* fb = b->getComponent<game::FallingBall>();
    fb->fallSpeed = speed;
    return fb;
  }
};

TEST_F(FallingBallTest, FallsStraightDownAtItsSpeed) {
  game::FallingBall* fb = drop(1.5f);
  const eng::Vec3 from = fb->obj().worldPosition();
  frames(60);  // one game second
  const eng::Vec3 to = fb->obj().worldPosition();
  EXPECT_FLOAT_EQ(to.x, from.x);
  EXPECT_NEAR(from.y - to.y, 1.5f, 1e-3);
}

TEST_F(FallingBallTest, FollowsTheGameSpeed) {
  game::FallingBall* fb = drop(2);
  eng::Time::setTimeScale(0);
  const float y0 = fb->obj().worldPosition().y;
  frames(30);
  EXPECT_FLOAT_EQ(fb->obj().worldPosition().y, y0);
  eng::Time::setTimeScale(0.1f);
  // 60 frames at a tenth of the speed make 0.1 game seconds, and 2 units per second then give a
  // drop of 0.2.
  frames(60);
  EXPECT_NEAR(y0 - fb->obj().worldPosition().y, 0.2f, 1e-3);
  eng::Time::setTimeScale(1);
}

TEST_F(FallingBallTest, RetiresBelowTheBottomEdgeAndIsReusedLater) {
  game::FallingBall* fb = drop(6);
  const float spawnY = fb->obj().worldPosition().y;
  // From 5.3 to below -5: 10.3 units at 6 per second.
  int n = 0;
  // About 103 frames are expected, 10.3 / 6 seconds at 60 per second. The limit of 200 ends the
  // loop if the ball never retires.
  while (fb->obj().activeInHierarchy() && n < 200) {
    frames(1);
    ++n;
  }
  EXPECT_FALSE(fb->obj().activeInHierarchy());
  EXPECT_FALSE(fb->falling);
  EXPECT_LT(fb->obj().worldPosition().y, -5.0f);
  // Retirement comes on the first frame past the edge, so the frame count may run slightly over
  // the exact time.
  EXPECT_NEAR(static_cast<float>(n) / 60.0f, (spawnY + 5) / 6, 2 / 60.0f);
  // Every other colour ball is taken first, then the retired one comes round again.
  drop(1);
  drop(1);
  // With three balls in the row, two other drops use up the rest. A pool that took the first free
  // ball would have returned this one at the first drop.
  EXPECT_EQ(drop(1), fb);
}

TEST_F(FallingBallTest, GameOverRetiresEveryBall) {
  game::FallingBall* a = drop(0.5f);
  game::FallingBall* b = drop(0.5f, Constants::GREY);
  gm().gameOver = true;
  frames(1);
  EXPECT_FALSE(a->obj().activeInHierarchy());
  EXPECT_FALSE(b->obj().activeInHierarchy());
  EXPECT_FALSE(a->falling);
  gm().gameOver = false;
}

// Both balls come from the same call at the same speed, so the tag alone decides which one
// survives.
TEST_F(FallingBallTest, AWaveRetiresAllButWaveBalls) {
  game::FallingBall* plain = drop(0.5f);
  game::FallingBall* waveBall = drop(0.5f);
  waveBall->obj().setTag("colorballwave");
  gm().waveEnabled = true;
  frames(2);
  EXPECT_FALSE(plain->obj().activeInHierarchy());
  EXPECT_TRUE(waveBall->obj().activeInHierarchy());
  EXPECT_TRUE(waveBall->falling);
  gm().waveEnabled = false;
}

// Clearing the flag by hand only halts the ball; unlike retiring, it leaves it shown.
TEST_F(FallingBallTest, AStoppedBallStaysPut) {
  game::FallingBall* fb = drop(3);
  fb->falling = false;
  const eng::Vec3 p = fb->obj().worldPosition();
  frames(30);
  EXPECT_EQ(fb->obj().worldPosition(), p);
  EXPECT_TRUE(fb->obj().activeInHierarchy());
}

TEST_F(FallingBallTest, TracesEachFallOnce) {
  game::FallingBall* fb = drop(2);
  eng::Trace::captured().clear();
  // Started by other code than the builders: caught on its first falling frame, once.
  frames(5);
  // A reference to the live list, so the last check also sees the record added by the second fall.
  auto& all = eng::Trace::captured();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["kind"], "ball");
  EXPECT_EQ(all[0]["tag"], "colorball");
  EXPECT_FLOAT_EQ(all[0]["fallSpeed"].get<float>(), 2.0f);
  EXPECT_FLOAT_EQ(all[0]["side"].get<float>(), 88.0f);
  // A fall never changes x, so the recorded value still matches after five frames.
  EXPECT_NEAR(all[0]["x"].get<float>(), fb->obj().worldPosition().x, 1e-5);
  // A new fall after the ball was hidden is traced again.
  fb->retire();
  // Hiding ended the first fall. Showing the ball and setting the flag again starts a new one, and
  // three frames of it add a single record.
  fb->obj().setActive(true);
  fb->falling = true;
  frames(3);
  EXPECT_EQ(all.size(), 2u);
}

}  // namespace
