// Rainbow and killer balls are made for one fall: once retired (off the bottom, eaten, at game
// over) they are destroyed, so a long session gathers none; a pooled ball stays for reuse, and a
// special hidden only with its parent is kept.
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "game/core/Constants.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/ObjectPooler.h"
#include "game/spawning/SpecialsRig.h"

namespace {

using gametest::SpecialsRig;

int countTagged(eng::Engine& e, const std::string& tag) {
  int n = 0;
  for (game::FallingBall* fb : e.findAll<game::FallingBall>(false)) n += fb->obj().tag() == tag && !fb->obj().isDestroyed();
  return n;
}

class RetiredSpecials : public SpecialsRig {
 protected:
  int specialBodies() {
    int n = 0;
    for (const auto& b : physics.bodies())
      n += b.object && (b.object->tag() == "killerball" || b.object->tag() == "rainbowball");
    return n;
  }
};

TEST_F(RetiredSpecials, AreDestroyedWhilePooledBallsAreKept) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  spawner().stopAllRoutines();
  for (int i = 0; i < 30; ++i) spawner().createKillerFast();
  spawner().createRainbowFast();
  game::FallingBall* pooled = nullptr;
  if (eng::Object* b = spawner().createFBObject(game::Constants::COLOR)) pooled = b->getComponent<game::FallingBall>();
  ASSERT_NE(pooled, nullptr);
  frames(1);
  EXPECT_EQ(countTagged(*engine, "killerball"), 30);
  EXPECT_EQ(specialBodies(), 31);
  // Long enough for the slowest of them (5 units per second) to leave the screen.
  for (int i = 0; i < 60 * 4; ++i) frames(1);
  EXPECT_EQ(countTagged(*engine, "killerball"), 0);
  EXPECT_EQ(countTagged(*engine, "rainbowball"), 0);
  EXPECT_EQ(specialBodies(), 0) << "their bodies went with them";
  eng::Ref<eng::Object> kept = pooled->obj().ref();
  pooled->retire();
  frames(2);
  ASSERT_TRUE(kept.get()) << "a pooled ball waits in the pool";
  EXPECT_FALSE(kept->isDestroyed());
}

TEST_F(RetiredSpecials, OneHiddenWithItsParentIsKept) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  spawner().stopAllRoutines();
  spawner().createKillerFast();
  frames(1);
  ASSERT_EQ(countTagged(*engine, "killerball"), 1);
  eng::Object* holder = spawner().ballParent ? spawner().ballParent : spawner().object();
  holder->setActive(false);
  frames(2);
  holder->setActive(true);
  frames(1);
  EXPECT_EQ(countTagged(*engine, "killerball"), 1);
}

}  // namespace
