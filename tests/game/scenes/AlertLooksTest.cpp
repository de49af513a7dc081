// How the danger alert looks on the real play screen: under the falling balls, and with a second
// cue besides its tint (a striped edge and a warning sign that pulse) while the value is in danger.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/render/DrawList.h"
#include "engine/render/Image.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "engine/time/TweenModule.h"
#include "game/core/Constants.h"
#include "game/scenes/PlayFieldFixture.h"
#include "game/screens/PlaySceneManager.h"

namespace {

using game::Constants;

class AlertLooks : public gametest::PlayFieldFixture {
 protected:
  void SetUp() override {
    PlayFieldFixture::SetUp();
    engine->addSystem(&tweens);
    startPlay();
    psm = engine->findFirst<game::PlaySceneManager>(false);
    ASSERT_NE(psm, nullptr);
    ASSERT_NE(psm->alertPanel, nullptr);
    cue = psm->alertPanel->findChild("alertCue");
    ASSERT_NE(cue, nullptr);
  }
  void TearDown() override {
    eng::Time::setTimeScale(1);
    PlayFieldFixture::TearDown();
  }
  // Position of a picture in this frame's draw order, or -1 when it is not drawn.
  int drawn(const eng::Object* o) {
    const std::vector<eng::DrawItem> items = eng::DrawList::collect(*engine);
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].object == o && items[i].kind == eng::DrawItem::Kind::Image) return static_cast<int>(i);
    return -1;
  }
  // The lowest and highest opacity of the cue over these many frames of 1/60 s.
  std::pair<float, float> cueOpacityOver(int n) {
    float lo = 2, hi = -1;
    for (int i = 0; i < n; ++i) {
      frames(1);
      const float a = eng::effectiveAlpha(*cue);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    return {lo, hi};
  }
  eng::Color tint(const eng::Object* o) { return o->getComponent<eng::Image>()->color; }

  eng::TweenModule tweens;
  game::PlaySceneManager* psm = nullptr;
  eng::Object* cue = nullptr;
};

TEST_F(AlertLooks, GlowAndCueDrawOverTheBackgroundAndUnderEveryBall) {
  eng::Object* grey = spawner().createFBObject(Constants::GREY);
  eng::Object* colour = spawner().createFBObject(Constants::COLOR);
  ASSERT_TRUE(grey && colour);
  spawner().updateFBSize(grey, 5, 5, Constants::GREY);
  spawner().updateFBSize(colour, 5, 5, Constants::COLOR);
  psm->dangerAlert(1);
  const int background = drawn(&find("background"));
  const int balls[] = {drawn(grey), drawn(colour), drawn(psm->mainBall)};
  for (const eng::Object* part : {psm->alertPanel, cue, cue->findChild("alertSign")}) {
    SCOPED_TRACE(part->name());
    const int at = drawn(part);
    ASSERT_GE(at, 0) << "drawn while in danger";
    EXPECT_GT(at, background);
    for (int ball : balls) {
      ASSERT_GE(ball, 0);
      EXPECT_LT(at, ball);
    }
  }
}

struct Level {
  int lowHigh;
  bool cueShown;
};

class AlertLookLevels : public AlertLooks, public ::testing::WithParamInterface<Level> {};

TEST_P(AlertLookLevels, TheCueShowsOnlyInDangerInThePanelsTint) {
  psm->dangerAlert(GetParam().lowHigh);
  EXPECT_EQ(cue->activeSelf(), GetParam().cueShown);
  EXPECT_EQ(eng::Tween::countOn(cue) > 0, GetParam().cueShown) << "pulsing";
  if (GetParam().cueShown) {
    EXPECT_EQ(tint(cue), tint(psm->alertPanel));
    EXPECT_EQ(tint(cue->findChild("alertSign")), tint(psm->alertPanel));
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, AlertLookLevels,
                         ::testing::Values(Level{1, true}, Level{2, true}, Level{0, false}, Level{5, false}));

TEST_F(AlertLooks, TheCuePulsesOnceASecondEvenWhenTheGameIsSlowed) {
  psm->dangerAlert(1);
  auto [lo, hi] = cueOpacityOver(60);
  EXPECT_LT(lo, 0.5f);
  EXPECT_GT(hi, 0.9f);
  // A jelly or the end of a life slows the game tenfold; the alarm keeps its beat.
  eng::Time::setTimeScale(0.1f);
  std::tie(lo, hi) = cueOpacityOver(60);
  EXPECT_LT(lo, 0.5f);
  EXPECT_GT(hi, 0.9f);
}

TEST_F(AlertLooks, RepeatedDangerKeepsOnePulseAndSafetyEndsIt) {
  psm->dangerAlert(1);
  frames(10);
  psm->dangerAlert(1);
  psm->dangerAlert(2);
  EXPECT_EQ(eng::Tween::countOn(cue), 1);
  EXPECT_EQ(tint(cue), eng::Color(1, 0, 0, 1)) << "the cue follows the tint";
  psm->dangerAlert(0);
  EXPECT_FALSE(cue->activeSelf());
  EXPECT_EQ(eng::Tween::countOn(cue), 0);
  EXPECT_EQ(drawn(cue), -1);
  EXPECT_GE(drawn(psm->alertPanel), 0) << "the green glow stays, under the balls";
  // Shown again, it starts from full strength rather than where the last pulse left it.
  psm->dangerAlert(1);
  EXPECT_FLOAT_EQ(eng::effectiveAlpha(*cue), 1.0f);
}

}  // namespace
