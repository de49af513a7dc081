// Rainbow and killer balls come from their templates; once retired (off the bottom, eaten, at game
// over) a few of each kind wait hidden for the next of their kind and come back as they were made,
// and the rest are destroyed, so a long session holds a bounded few; a pooled ball stays for
// reuse, and a special hidden only with its parent is kept.
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "engine/time/Tween.h"
#include "game/core/Constants.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"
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
  // The one shown ball of a tag, or null.
  game::FallingBall* shownBall(const std::string& tag) {
    for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true))
      if (fb->obj().tag() == tag) return fb;
    return nullptr;
  }
  // Long enough for the slowest of them (5 units per second) to leave the screen.
  void letThemLeave() {
    for (int i = 0; i < 60 * 4; ++i) frames(1);
  }
};

constexpr int kKept = static_cast<int>(game::FallingBallSpawner::kKeptSpecials);

TEST_F(RetiredSpecials, AFewOfEachKindWaitForReuseWhilePooledBallsAreKept) {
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
  letThemLeave();
  EXPECT_EQ(shown("killerball"), 0);
  EXPECT_EQ(countTagged(*engine, "killerball"), kKept) << "a few wait, the rest went";
  EXPECT_EQ(countTagged(*engine, "rainbowball"), 1);
  EXPECT_EQ(specialBodies(), kKept + 1) << "the bodies of those that went went with them";
  // A second crowd reuses the kept ones and leaves no more behind.
  for (int i = 0; i < 30; ++i) spawner().createKillerFast();
  frames(1);
  EXPECT_EQ(shown("killerball"), 30);
  letThemLeave();
  EXPECT_EQ(countTagged(*engine, "killerball"), kKept);
  eng::Ref<eng::Object> kept = pooled->obj().ref();
  pooled->retire();
  frames(2);
  ASSERT_TRUE(kept.get()) << "a pooled ball waits in the pool";
  EXPECT_FALSE(kept->isDestroyed());
}

TEST_F(RetiredSpecials, AKeptOneComesBackAsItWasMade) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  spawner().stopAllRoutines();
  spawner().createKillerSlow();
  frames(20);  // into its aura's pulse
  game::FallingBall* slow = shownBall("killerball");
  ASSERT_NE(slow, nullptr);
  ASSERT_GT(eng::Tween::countOn(slow->aura), 0) << "the slow killer's aura pulses";
  slow->obj().setWorldRotationZ(40);  // as the fatal contact turns it
  const eng::Ref<eng::Object> first = slow->obj().ref();
  slow->retire();
  frames(1);
  ASSERT_TRUE(first.get());
  EXPECT_EQ(eng::Tween::countOn(slow->aura), 0) << "no pulse runs on while it waits hidden";

  spawner().createKillerFast();
  frames(1);
  game::FallingBall* fast = shownBall("killerball");
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(&fast->obj(), first.get()) << "the kept one came back";
  EXPECT_EQ(countTagged(*engine, "killerball"), 1);
  EXPECT_FLOAT_EQ(fast->obj().worldRotationZ(), 0);
  EXPECT_FLOAT_EQ(fast->aura->localScale.x, 1);
  EXPECT_FLOAT_EQ(fast->aura->localScale.y, 1);
  EXPECT_TRUE(fast->aura->activeSelf());
  EXPECT_EQ(eng::Tween::countOn(fast->aura), 0) << "a fast killer does not pulse";
  EXPECT_TRUE(fast->falling);
  EXPECT_GE(fast->fallSpeed, 5);
  EXPECT_LE(fast->fallSpeed, 12);
}

TEST_F(RetiredSpecials, APartHiddenInItsLastFallIsShownAgain) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  spawner().stopAllRoutines();
  spawner().createRainbowSlow();
  frames(1);
  game::FallingBall* rainbow = shownBall("rainbowball");
  ASSERT_NE(rainbow, nullptr);
  ASSERT_TRUE(rainbow->highlight->activeSelf());
  rainbow->highlight->setActive(false);
  rainbow->retire();
  frames(1);
  spawner().createRainbowSlow();
  frames(1);
  game::FallingBall* again = shownBall("rainbowball");
  ASSERT_EQ(again, rainbow);
  EXPECT_TRUE(again->highlight->activeSelf()) << "as the template shows it";
  EXPECT_GT(eng::Tween::countOn(again->highlight), 0) << "and pulsing, as a slow rainbow's does";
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
