// The pool: built hidden, handed out in rotation, exhausted or grown one ball at a time.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Log.h"
#include "game/spawning/SpawnRig.h"

namespace {

using gametest::SpawnRig;

// Builds small pools and asks them for balls, directly or through the spawner's creators.
// GetPooledObject looks for a hidden ball with the wanted tag, places it on the spawn line and
// returns it still hidden; it counts as in use only once the caller shows it. The search goes
// round the row instead of restarting at the front. With no ball free, the row's expand flag
// decides between a null result and one added ball.
class ObjectPoolerTest : public SpawnRig {};

TEST_F(ObjectPoolerTest, BuildsEveryRowHiddenUnderThePooler) {
  build({row("colorball", 3, false), row("greyball", 2, false)});
  ASSERT_EQ(pooler().pooledObjects.size(), 5u);
  int colour = 0, grey = 0;
  for (eng::Object* o : pooler().pooledObjects) {
    EXPECT_FALSE(o->activeInHierarchy());
    EXPECT_EQ(o->parent(), &pooler().obj());
    colour += o->tag() == "colorball";
    grey += o->tag() == "greyball";
  }
  EXPECT_EQ(colour, 3);
  EXPECT_EQ(grey, 2);
  EXPECT_EQ(game::ObjectPooler::SharedInstance, &pooler());
}

TEST_F(ObjectPoolerTest, HandsOutAHiddenBallOnTheSpawnLine) {
  build({row("colorball", 4, false)});
  // No ball is ever shown, so all four stay free, and twenty requests go round the row several
  // times, each checked for its place.
  for (int i = 0; i < 20; ++i) {
    eng::Object* b = pooler().GetPooledObject("colorball");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->activeInHierarchy()) << "returned still hidden";
    eng::Vec3 p = b->worldPosition();
    EXPECT_NEAR(p.y, kSpawnLineY / eng::kCanvasUnitsPerWorldUnit, 1e-4);
    EXPECT_LE(std::abs(p.x), pooler().screenBounds.x + 1e-4f);
  }
  // The bounds are half extents in world units; 2.8125 to 5 is a 9 to 16 portrait screen.
  EXPECT_NEAR(pooler().screenBounds.x, 2.8125f, 1e-4);
  EXPECT_NEAR(pooler().screenBounds.y, 5.0f, 1e-4);
}

TEST_F(ObjectPoolerTest, ExhaustedRowWithoutExpansionGivesNoneAndBuildsNothing) {
  build({row("colorball", 2, false), row("greyball", 2, false)});
  eng::LogCapture log;
  spawner().createColoredBall();
  spawner().createColoredBall();
  EXPECT_FALSE(log.contains("WENT INTO NULL"));
  const size_t traced = eng::Trace::captured().size();

  // Both colour balls are falling and the row may not grow, so this third request finds nothing
  // and must leave the trace and the pool as they were.
  spawner().createColoredBall();
  EXPECT_EQ(log.count("WENT INTO NULL"), 1u);
  EXPECT_EQ(eng::Trace::captured().size(), traced) << "no ball may start falling";
  EXPECT_EQ(pooler().pooledObjects.size(), 4u);
  EXPECT_EQ(pooler().GetPooledObject("colorball"), nullptr);

  // The grey row is untouched by the exhausted colour row.
  spawner().createGreyBallFast();
  EXPECT_EQ(lastBall().value("tag", ""), "greyball");
  // The second message belongs to the direct request for a colour ball above; the grey ball adds
  // none.
  EXPECT_EQ(log.count("WENT INTO NULL"), 2u);
}

TEST_F(ObjectPoolerTest, ExpandableRowGrowsByExactlyOneBallPerRequest) {
  build({row("colorball", 1, true), row("greyball", 1, false)});
  eng::Object* first = pooler().GetPooledObject("colorball");
  // Without this the ball would still count as free and the next request would have no reason to
  // grow the row.
  first->setActive(true);
  const int last = pooler().lastInstanceUsed;

  eng::LogCapture log;
  eng::Object* grown = pooler().GetPooledObject("colorball");
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, first);
  EXPECT_EQ(pooler().pooledObjects.size(), 3u);
  // New balls join at the end of the list, so the existing ones keep their positions.
  EXPECT_EQ(pooler().pooledObjects.back(), grown) << "the new ball is the one returned";
  EXPECT_FALSE(grown->activeInHierarchy());
  EXPECT_EQ(grown->tag(), "colorball");
  EXPECT_TRUE(log.contains("Went into expand"));
  EXPECT_TRUE(log.contains("should expand ball Instance ID = " + std::to_string(grown->instanceId())));
  EXPECT_EQ(pooler().lastInstanceUsed, last + 1) << "counted up by the request, not moved to the new ball";

  // A second exhausted request grows it by one more; the grey row never grows.
  grown->setActive(true);
  pooler().GetPooledObject("colorball");
  EXPECT_EQ(pooler().pooledObjects.size(), 4u);
  // The grey row's single ball is shown at once, so the following request meets an exhausted row
  // without the expand flag.
  pooler().GetPooledObject("greyball")->setActive(true);
  EXPECT_EQ(pooler().GetPooledObject("greyball"), nullptr);
  EXPECT_EQ(pooler().pooledObjects.size(), 4u);
}

TEST_F(ObjectPoolerTest, BallsGoRoundSoAJustRetiredBallIsNotFirst) {
  build({row("colorball", 3, false)});
  eng::Object* a = pooler().GetPooledObject("colorball");
  a->setActive(true);
  // The ball is free again, yet the search has moved past it, so the two requests that follow get
  // the other two balls first.
  a->setActive(false);  // retired at once
  eng::Object* b = pooler().GetPooledObject("colorball");
  EXPECT_NE(b, a);
  b->setActive(true);
  eng::Object* c = pooler().GetPooledObject("colorball");
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  c->setActive(true);
  // Only a is free now, so it comes back.
  EXPECT_EQ(pooler().GetPooledObject("colorball"), a);

  std::set<eng::Object*> seen;
  // The returned ball is never shown, so it remains the only free one and each of the six requests
  // finds it again.
  for (int i = 0; i < 6; ++i) seen.insert(pooler().GetPooledObject("colorball"));
  EXPECT_EQ(seen.size(), 1u) << "b and c are still in use";
}

TEST_F(ObjectPoolerTest, LogsTheTagAndTheInstanceHandedOut) {
  build({row("greyball", 1, false)});
  eng::LogCapture log;
  eng::Object* g = pooler().GetPooledObject("greyball");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(log.contains("getPooled object tag = greyball"));
  EXPECT_TRUE(log.contains("ball Instance ID = " + std::to_string(g->instanceId())));
  // An unknown tag gives null even though the pool still holds a free ball of another tag.
  EXPECT_EQ(pooler().GetPooledObject("killerball"), nullptr) << "no row carries that tag";
}

}  // namespace
