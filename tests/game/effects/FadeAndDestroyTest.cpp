/*
 * Runs one object through a half-second fade in a bare engine, stepping frames by hand, and checks
 * its alpha halfway, its survival while time is frozen and its removal at the end.
 */
#include "game/effects/FadeAndDestroy.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Image.h"

namespace {

TEST(FadeAndDestroy, FadesOverItsGameTimeThenGoes) {
  eng::Engine engine;
  eng::Object* o = engine.createObject("burst");
  auto* img = o->addComponent<eng::Image>();
  o->addComponent<game::FadeAndDestroy>()->lifetime = 0.5f;
  auto ref = o->ref();
  for (int i = 0; i < 15; ++i) engine.frame(1.0 / 60);  // a quarter second
  ASSERT_TRUE(ref);
  EXPECT_NEAR(img->color.a, 0.5f, 0.05f);
  engine.timeScale = 0;
  for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60);  // frozen: nothing moves on
  ASSERT_TRUE(ref);
  engine.timeScale = 1;
  // With the 15 frames before the freeze this makes 31/60 s, just past the lifetime.
  for (int i = 0; i < 16; ++i) engine.frame(1.0 / 60);
  EXPECT_FALSE(ref);
}

}  // namespace
