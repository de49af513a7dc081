// The value label as the only store of the value, and everything updateSize derives from it.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// One row of the table. The side is the expected width and height, and the test derives the other
// measures from it as fractions of 80, the side at value 0. The font has its own column because it
// does not grow in proportion: sides 88 and 500 both give 17.
struct SizeCase {
  int value;
  float side;
  int tint;          // 0 weak, 1 healthy, 2 overfed, 3 pure red
  const char* tier;  // the tier's log line, or null
  float font;
};

// Neighbouring rows bracket the steps: 5 and 6 where the tier lines begin, 15 and 16 where weak
// turns healthy, 35 and 36 where healthy turns overfed. Zero and below give pure red and no tier
// line.
const SizeCase kSizes[] = {
    {1, 88, 0, nullptr, 17},
    {5, 122, 0, nullptr, 17},
    {6, 131, 0, "Went into NEWNUM = 500 ", 17},
    {10, 165, 0, "Went into NEWNUM = 500 ", 17},
    {15, 208, 0, "Went into NEWNUM = 1000 ", 17},
    {16, 217, 1, "Went into NEWNUM = 1500 ", 17},
    {25, 294, 1, "Went into NEWNUM = 2000 ", 17},
    {35, 380, 1, "Went into NEWNUM = 3000 ", 17},
    {36, 388, 2, "Went into NEWNUM = 3500 ", 17},
    {45, 465, 2, "Went into NEWNUM = 4000 ", 17},
    {49, 500, 2, "Went into NEWNUM = 4500 ", 17},
    {59, 585, 2, "Went into NEWNUM = 4500 ", 18},
    {61, 600, 2, "Went into NEWNUM = 4500 ", 18},
    {0, 80, 3, nullptr, 17},
    {-3, 55, 3, nullptr, 16},
};

class Size : public MainBallRig, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Size, FollowsTheValue) {
  const SizeCase& c = GetParam();
  eng::LogCapture log;
  mbm->updateSize(c.value, ball);
  const float s = c.side;
  EXPECT_FLOAT_EQ(ball->rect.w, s);
  EXPECT_FLOAT_EQ(ball->rect.h, s);
  // Value 1 gives s = 88, hence a disc of 66, a ring of 93.5, a label box of 44 by 38.5 and a
  // collider radius of 22.
  EXPECT_FLOAT_EQ(ball->childAt({0, 0, 0})->rect.w, s * 60 / 80);
  EXPECT_FLOAT_EQ(ball->child(8)->rect.w, s * 85 / 80);
  EXPECT_FLOAT_EQ(ball->child(1)->rect.w, s * 40 / 80);
  EXPECT_FLOAT_EQ(ball->child(1)->rect.h, s * 35 / 80);
  EXPECT_FLOAT_EQ(mbm->colorBallEffectObject->rect.w, s * 100 / 80);
  EXPECT_FLOAT_EQ(ball->getComponent<eng::CircleCollider2D>()->radius, s * 20 / 80);
  EXPECT_FLOAT_EQ(mbm->popupText->obj().anchoredPosition().y, s * 30 / 80);
  auto* rps = mbm->rainbowPs->getComponent<eng::ParticleSystem>();
  EXPECT_FLOAT_EQ(rps->shapeRadius, s * 0.4f / 80);
  // The count is whole while the product may not be: s = 380 gives 142.5, which becomes the even
  // 142 in the default rounding mode.
  EXPECT_EQ(rps->maxParticles, static_cast<int>(std::nearbyint(s * 30 / 80)));
  EXPECT_FLOAT_EQ(mbm->mainBallPS->startSize, s * 0.23f / 80);
  EXPECT_EQ(mbm->mainBallPS->startColor, mbm->lerpedColor);
  EXPECT_FLOAT_EQ(ball->findChild("trailAnchor")->anchoredPosition().x, s * -14 / 80);
  EXPECT_FLOAT_EQ(ball->findChild("trailAnchor")->anchoredPosition().y, s * 17.5f / 80);
  EXPECT_FLOAT_EQ(ball->child(1)->getComponent<eng::Text>()->fontSize, c.font);
  // Indexed by SizeCase::tint, so the order here has to match the codes listed at that field.
  const eng::Color tints[] = {mbm->colorWeak, mbm->colorHealthy, mbm->colorOverfed, eng::Color(1, 0, 0, 1)};
  EXPECT_EQ(ball->getComponent<eng::Image>()->color, tints[c.tint]);
  EXPECT_TRUE(log.contains("NEWNUM = " + std::to_string(c.value)));
  // Counting the lines, besides matching the text, catches a value that enters a second tier.
  EXPECT_EQ(log.count("Went into NEWNUM"), c.tier ? 1u : 0u);
  if (c.tier) {
    // The table's texts end in a space because the tint's string follows directly in the same log
    // line.
    EXPECT_TRUE(log.contains(std::string(c.tier) + tints[c.tint].str()));
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, Size, ::testing::ValuesIn(kSizes));

TEST_F(MainBallRig, HalfParticlesRoundToTheEvenNeighbour) {
  // Value 7: s = 140 and 140 * 30 / 80 = 52.5, which goes to 52, not 53.
  mbm->updateSize(7, ball);
  // A literal, so the rounding rule is pinned apart from the nearbyint call that FollowsTheValue
  // repeats.
  EXPECT_EQ(mbm->rainbowPs->getComponent<eng::ParticleSystem>()->maxParticles, 52);
}

TEST_F(MainBallRig, TheLabelIsTheValueAndWritingItAloneLeavesTheSizeStale) {
  EXPECT_EQ(mbm->getMainBallNum(), 1);
  mbm->initUpdateSize();
  EXPECT_FLOAT_EQ(ball->rect.w, 88);
  // Writes the text without updateSize. Resizing for 30 would have given the healthy tint and a
  // side far above 88, so code that changes the label has to call updateSize as well.
  ball->child(1)->getComponent<eng::Text>()->text = "30";
  EXPECT_EQ(mbm->getMainBallNum(), 30);
  EXPECT_FLOAT_EQ(ball->rect.w, 88);
  EXPECT_EQ(ball->getComponent<eng::Image>()->color, mbm->colorWeak);
}

TEST_F(MainBallRig, StartResetsTheRunButKeepsColourCounters) {
  gm().scoreDiv200 = 3;
  gm().scoreDiv500 = 2;
  gm().scoreDiv1000 = 1;
  gm().scoreDivSmall = 4;
  gm().waveEnabled = true;
  gm().colorDiv = 7;
  gm().colorHits = 23;
  gm().score = 999;
  // The load comes after the counters are dirtied, so the checks below see what starting the ball
  // does to them.
  loadRig();
  EXPECT_EQ(gm().score, 0);
  EXPECT_EQ(gm().scoreDiv200 + gm().scoreDiv500 + gm().scoreDiv1000 + gm().scoreDivSmall, 0);
  EXPECT_FALSE(gm().waveEnabled);
  EXPECT_EQ(gm().colorDiv, 7);
  EXPECT_EQ(gm().colorHits, 23);
  EXPECT_EQ(mbm->psm, psm);
  EXPECT_FALSE(mbm->popupText->enabled());
  EXPECT_EQ(ball->getComponent<eng::Image>()->color, mbm->colorWeak);
  ASSERT_NE(mbm->rAudio, nullptr);
  EXPECT_EQ(mbm->rAudio->clip, "music_rainbow");
  EXPECT_TRUE(mbm->rAudio->loop);
  EXPECT_FALSE(mbm->rAudio->isPlaying());
}

TEST_F(MainBallRig, EachPlaySceneLeavesNoRainbowMusicBehind) {
  for (int i = 0; i < 3; ++i) loadRig();
  frames(1);
  int sources = 0;
  // Searches the whole engine because mbm->rAudio shows one source and would not reveal a leftover
  // from an earlier load.
  for (auto* a : engine->findAll<eng::AudioSource>(false))
    if (a->clip == "music_rainbow" && !a->object()->isDestroyed()) ++sources;
  EXPECT_EQ(sources, 1);
}

}  // namespace
