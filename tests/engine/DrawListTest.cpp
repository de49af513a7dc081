/*
 * Checks how the draw list sizes a child stretched with its parent and how it orders particles
 * against the picture of the object above them.
 */
#include "engine/render/DrawList.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleSystem.h"

namespace {

TEST(DrawList, StretchedChildFollowsItsParentsSize) {
  eng::Engine engine;
  eng::Object* parent = engine.createObject("disc");
  parent->setRectSize(120, 80);
  eng::Object* child = parent->addChild("plate");
  child->setRectSize(10, 10);  // ignored while stretched
  // A factor of 0.9 on 120 by 80 gives 108 by 72. The size is worked out at each call, so resizing
  // the parent shows at once, and a factor of 0 restores the child's own size.
  child->stretchWithParent = 0.9f;
  eng::RectSize s = eng::DrawList::drawSize(*child);
  EXPECT_FLOAT_EQ(s.w, 108);
  EXPECT_FLOAT_EQ(s.h, 72);
  parent->setRectSize(200, 200);
  EXPECT_FLOAT_EQ(eng::DrawList::drawSize(*child).w, 180);
  child->stretchWithParent = 0;
  EXPECT_FLOAT_EQ(eng::DrawList::drawSize(*child).w, 10);
}

TEST(DrawList, ParticlesWithTheirOwnLayerDrawBehindTheirEmitter) {
  eng::Engine engine;
  eng::Object* ball = engine.createObject("ball");
  ball->addComponent<eng::Image>();
  eng::Object* trail = ball->addChild("trail");
  auto* ps = trail->addComponent<eng::ParticleSystem>();
  // Collects afresh on each call, so the layer change below is seen; the front item is drawn
  // first, behind the rest.
  auto order = [&] {
    auto items = eng::DrawList::collect(engine);
    return items.front().kind;
  };
  EXPECT_EQ(order(), eng::DrawItem::Kind::Image);  // tree order: the parent's picture first
  ps->hasOwnLayer = true;
  ps->layer = -1;
  EXPECT_EQ(order(), eng::DrawItem::Kind::Particles);
}

}  // namespace
