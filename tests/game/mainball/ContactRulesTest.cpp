// The contact rules of every kind of falling ball, in and out of rainbow mode.
#include <gtest/gtest.h>

#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// One contact, with the state before it and the results expected after. The score starts at 100 in
// each case, so scoreGain is what the contact adds to that.
struct ContactCase {
  const char* name;
  const char* tag;
  int number;
  int value;     // the main ball's value before the contact
  bool rainbow;  // rainbow mode on
  int valueAfter;
  int scoreGain;
  bool ends;        // the life ends
  bool ballHidden;  // the touched ball leaves the screen at once
  int alertAfter;   // GameManager.alertEnabled afterwards (starting from 0)
};

// The value must stay above 0 and below 50. A plain ball that would break this ends the life and
// leaves value and score alone: 40 + 10 = 50 keeps 40. A tutorial colour ball is applied first, at
// twice its number: 40 + 20 = 60 stands, 20 points are given, and then the life ends. In rainbow
// mode the value does not move, so the alert there follows from the starting value: 40 raises the
// high one whatever the ball's number, and 10 raises none.
const ContactCase kCases[] = {
    {"ColourAddsAndRaisesHighAlert", "colorball", 9, 40, false, 49, 9, false, true, 2},
    {"ColourToFiftyEndsUneaten", "colorball", 10, 40, false, 40, 0, true, false, 0},
    {"GreyToZeroEnds", "greyball", 10, 10, false, 10, 0, true, false, 0},
    {"GreyLeavesOneAndRaisesLowAlert", "greyball", 9, 10, false, 1, 0, false, true, 1},
    {"TutorialGreyCountsTwice", "tutorialgreyball", 3, 10, false, 4, 0, false, true, 1},
    {"TutorialColourCountsTwice", "tutorialcolorball", 3, 10, false, 16, 6, false, true, 0},
    {"TutorialColourPastFiftyEndsAndIsStillEaten", "tutorialcolorball", 10, 40, false, 60, 20, true, true, 2},
    {"KillerEnds", "killerball", 3, 20, false, 20, 0, true, false, 0},
    {"WaveBallCountsNothing", "colorballwave", 7, 20, false, 20, 0, false, true, 0},
    {"UnknownTagChangesNothing", "Untagged", 7, 20, false, 20, 0, false, false, 0},
    {"RainbowColourOnlyScores", "colorball", 5, 20, true, 20, 5, false, true, 0},
    {"RainbowGreyOnlyScores", "greyball", 5, 20, true, 20, 5, false, true, 0},
    {"RainbowColourPastFiftyIsSafe", "colorball", 24, 40, true, 40, 24, false, true, 2},
    {"RainbowGreyToZeroIsSafe", "greyball", 24, 10, true, 10, 24, false, true, 0},
    {"RainbowKillerDoesNothing", "killerball", 3, 20, true, 20, 0, false, false, 0},
    {"RainbowTutorialGreyHasNoRule", "tutorialgreyball", 3, 20, true, 20, 0, false, false, 0},
    {"RainbowTutorialColourScoresTwice", "tutorialcolorball", 3, 20, true, 20, 6, false, true, 0},
};

class ContactRule : public MainBallRig, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactRule, ChangesValueScoreLifeAndBallAsTheTagSays) {
  const ContactCase& c = GetParam();
  setValue(c.value);
  mbm->score = 100;
  // This brings the manager's score and the shown text to 100 as well, so the rows that gain
  // nothing can be checked in all three places.
  mbm->updateScore(100);
  gm().rainbowEnabled = c.rainbow;
  eng::Object* o = makeBall(c.tag, c.number);

  touch(o);

  EXPECT_EQ(value(), c.valueAfter);
  EXPECT_EQ(mbm->score, 100 + c.scoreGain);
  EXPECT_EQ(gm().score, 100 + c.scoreGain);
  EXPECT_EQ(mbm->scoreText->text, std::to_string(100 + c.scoreGain));
  EXPECT_EQ(lifeEnded(), c.ends);
  EXPECT_EQ(!o->activeSelf(), c.ballHidden);
  EXPECT_EQ(gm().alertEnabled, c.alertAfter);
  // An ended life is reported exactly once, and a contact that leaves the life running reports
  // nothing.
  EXPECT_EQ(reports(), c.ends ? 1 : 0);
  if (c.ends) {
    // The end of a life slows game time to a tenth.
    EXPECT_FLOAT_EQ(eng::Time::timeScale(), 0.1f);
  }
}

// The row names become part of the test names, so each must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(AllTags, ContactRule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ContactCase>& i) { return std::string(i.param.name); });

TEST_F(MainBallRig, ScoringAbsorbShowsPointsFlashesAndHidesTheBall) {
  setValue(5);
  eng::Object* o = makeBall("colorball", 4);
  touch(o);
  EXPECT_EQ(mbm->popupText->text, "+4");
  EXPECT_TRUE(mbm->popupText->enabled());
  EXPECT_TRUE(mbm->colorBallEffectObject->activeSelf());
  EXPECT_EQ(voraxSounds(), 1);
  EXPECT_GT(mbm->voraxParticles->playCount(), 0);
  EXPECT_FALSE(o->activeSelf());
  // The flash lasts 0.1 s, the pop-up 0.5 s.
  seconds(0.2);
  EXPECT_TRUE(mbm->popupText->enabled());
  // Together with the 0.2 s above this makes 0.6 s, past the end of the pop-up as well as the
  // flash.
  seconds(0.4);
  EXPECT_FALSE(mbm->popupText->enabled());
  EXPECT_FALSE(mbm->colorBallEffectObject->activeSelf());
  // The size follows the new value: 9 gives 80 + 77.
  EXPECT_FLOAT_EQ(ball->rect.w, 157);
}

TEST_F(MainBallRig, GreyAbsorbToALowValueRaisesTheAlertAndTheNextScoringAbsorbClearsIt) {
  setValue(9);
  // 9 - 4 = 5 lies right on the low limit, which already counts as low. Outside rainbow mode a
  // grey ball gives no points, so the score stays at 0.
  touch(makeBall("greyball", 4));
  EXPECT_EQ(gm().alertEnabled, 1);
  EXPECT_EQ(alertColour(), eng::Color(1, 235 / 255.0f, 4 / 255.0f, 1));
  EXPECT_EQ(mbm->score, 0);
  // 5 + 2 = 7 is back between the limits, so this absorb has an alert to take down.
  touch(makeBall("colorball", 2));
  EXPECT_EQ(gm().alertEnabled, 0);
  EXPECT_EQ(alertColour(), eng::Color(0, 1, 0, 1));
  EXPECT_EQ(value(), 7);
}

// The danger limits are hundredths of the value: low at 5 or less, high at 35 or more, whichever
// kind of ball left the value there.
struct AlertCase {
  const char* tag;
  int value, number;
  int level;  // alertEnabled afterwards, starting from the other level's alert (or none)
  // Starting with the wrong alert raised shows that a contact also clears a stale level, and
  // starting with the right one shows that it is kept.
  int startLevel;
};

class DangerAlert : public MainBallRig, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(DangerAlert, MeasuresTheValueAgainstTheLimitsInHundredths) {
  const AlertCase& c = GetParam();
  setValue(c.value);
  gm().alertEnabled = c.startLevel;
  touch(makeBall(c.tag, c.number));
  EXPECT_FALSE(lifeEnded());
  EXPECT_EQ(gm().alertEnabled, c.level) << c.tag << " " << c.value << " " << c.number;
  const eng::Color calm(0, 1, 0, 1), raised(1, 235 / 255.0f, 4 / 255.0f, 1);
  // The panel colour is compared only where an alert is up or has just been cleared. With neither,
  // the contact leaves the panel as it was and there is no set colour to expect.
  if (c.level > 0) {
    EXPECT_EQ(alertColour(), raised);
  } else if (c.startLevel > 0) {
    EXPECT_EQ(alertColour(), calm);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, DangerAlert,
                         ::testing::Values(AlertCase{"greyball", 12, 6, 0, 2},    // 6: safe, a high alert calms down
                                           AlertCase{"greyball", 12, 7, 1, 0},    // 5: low
                                           AlertCase{"greyball", 12, 11, 1, 0},   // 1: low
                                           AlertCase{"colorball", 20, 14, 0, 1},  // 34: safe, the low alert calms down
                                           AlertCase{"colorball", 20, 15, 2, 0},  // 35: high
                                           AlertCase{"colorball", 40, 6, 2, 0},   // 46: one ball from bursting
                                           AlertCase{"greyball", 46, 6, 2, 2},    // 40 after a grey ball: still high
                                           AlertCase{"colorball", 1, 3, 1, 1}));  // 4 after a coloured ball: still low

TEST_F(MainBallRig, ScoringAbsorbWithoutARaisedAlertLeavesThePanelAlone) {
  // This grey is neither the calm nor the raised colour, so a write of either would show. The
  // value goes to 10 + 2 = 12, between the limits, with no alert up beforehand.
  psm->alertPanel->getComponent<eng::Image>()->color = eng::Color(0.5f, 0.5f, 0.5f, 1);
  setValue(10);
  touch(makeBall("colorball", 2));
  EXPECT_EQ(alertColour(), eng::Color(0.5f, 0.5f, 0.5f, 1));
}

class Jelly : public MainBallRig, public ::testing::WithParamInterface<bool> {};

TEST_P(Jelly, DoublesTheScoreAndIsLeftToFadeOut) {
  gm().rainbowEnabled = GetParam();
  setValue(12);
  mbm->score = 100;
  eng::Object* j = makeBall("jelly", 0);
  touch(j);
  EXPECT_EQ(mbm->score, 200);
  EXPECT_EQ(gm().score, 200);
  // The pop-up shows the doubled total, 200, and not the 100 points that were gained.
  EXPECT_EQ(mbm->popupText->text, "+200");
  EXPECT_EQ(value(), 12);
  // A jelly stays active after the contact, so its collider must be off or it could be touched
  // again and double the score once more.
  EXPECT_FALSE(j->getComponent<eng::CircleCollider2D>()->enabled());
  EXPECT_EQ(j->child(0)->getComponent<eng::ParticleSystem>()->playCount(), 1);
  EXPECT_TRUE(j->child(0)->getComponent<eng::AudioSource>()->isPlaying());
  // The fade-out is a delayed call: still waiting right after the contact, and already run once
  // the 0.6 s below have passed.
  EXPECT_TRUE(mbm->isInvoking("fadeOutJelly"));
  seconds(0.6);
  // The pop-up does not hide a jelly; the spawner fades it out.
  EXPECT_TRUE(j->activeSelf());
  EXPECT_FALSE(mbm->isInvoking("fadeOutJelly"));
  EXPECT_FALSE(lifeEnded());
}

INSTANTIATE_TEST_SUITE_P(InAndOutOfRainbow, Jelly, ::testing::Bool());

// A score that would pass the 32-bit range stops at its top instead of wrapping negative.
TEST_F(MainBallRig, TheScoreStopsAtItsTopInsteadOfWrapping) {
  setValue(12);
  // Doubled, this is 3,000,000,000, above the 2,147,483,647 a signed 32-bit integer can hold.
  mbm->score = 1500000000;
  touch(makeBall("jelly", 0));
  EXPECT_EQ(mbm->score, 2147483647);
  // Adding to a score already at the top must leave it there too, while the value still grows
  // normally, 12 + 3 = 15.
  touch(makeBall("colorball", 3));
  EXPECT_EQ(mbm->score, 2147483647);
  EXPECT_EQ(value(), 15);
}

TEST_F(MainBallRig, OnceTheLifeHasEndedFurtherContactsChangeNothing) {
  setValue(10);
  mbm->score = 50;
  touch(makeBall("killerball", 1));
  ASSERT_TRUE(lifeEnded());
  // The count is taken after the fatal contact, so only sounds from the later ones could change
  // it.
  const int sounds = voraxSounds();
  // Naming the type of the first pair fixes the element type, which lets the others be written as
  // bare braces.
  for (auto [tag, n] : {std::pair{"colorball", 5}, {"greyball", 3}, {"jelly", 0}, {"rainbowball", 1}, {"killerball", 1}}) {
    eng::Object* o = makeBall(tag, n);
    touch(o);
    EXPECT_TRUE(o->activeSelf()) << tag;
  }
  EXPECT_EQ(value(), 10);
  EXPECT_EQ(mbm->score, 50);
  EXPECT_FALSE(gm().rainbowEnabled);
  EXPECT_EQ(voraxSounds(), sounds);
  // The list holds a second killer ball, so a life that could end twice would show up here as a
  // second report.
  EXPECT_EQ(reports(), 1);
}

TEST_F(MainBallRig, PhysicsContactReachesTheHandlerOncePerContact) {
  setValue(5);
  // The ball starts three units away, so the first frame must find no contact. This test never
  // calls touch(): the contact has to come from the physics step.
  eng::Object* o = makeBall("colorball", 3, {0, 3});
  frames(1);
  EXPECT_EQ(value(), 5);
  o->setWorldPosition({0, 0.1f, 0});
  // Two frames give a repeated contact the chance to happen; counted twice, the value would be 11
  // instead of 8.
  frames(2);
  EXPECT_EQ(value(), 8);
  EXPECT_EQ(mbm->score, 3);
  EXPECT_FALSE(o->activeSelf());
}

TEST_F(MainBallRig, TriggerColliderGetsNoContactFromThePhysics) {
  setValue(5);
  // The ball is put where the previous test gets its contact, so the trigger setting is what keeps
  // the value at 5.
  ball->getComponent<eng::CircleCollider2D>()->isTrigger = true;
  eng::Object* o = makeBall("colorball", 3, {0, 0.1f});
  frames(3);
  EXPECT_EQ(value(), 5);
  EXPECT_TRUE(o->activeSelf());
}

struct HapticCase {
  const char* tag;
  int number;
  int value;
  bool rainbow;
  // The pulses are compared as a whole list, so their number and order matter as well as their
  // kinds.
  std::vector<eng::HapticKind> pulses;
};

class Haptic : public MainBallRig, public ::testing::WithParamInterface<HapticCase> {};

TEST_P(Haptic, EachRulePulsesItsKindWhenTheDeviceAndTheSettingAllow) {
  const HapticCase& c = GetParam();
  eng::Haptics& h = eng::Haptics::global();
  // The rig is loaded afresh for each mode, because the contact before changed the value and score
  // and may have ended the life.
  for (int mode = 0; mode < 3; ++mode) {
    // 0: no haptic device; 1: device, setting off; 2: device and setting on.
    loadRig();
    h.setSupportedForTesting(mode > 0);
    gm().hapticEnabled = mode == 2;
    gm().rainbowEnabled = c.rainbow;
    // A life ended in the mode before leaves time at a tenth of its speed, so full speed is set
    // again.
    eng::Time::setTimeScale(1);
    setValue(c.value);
    // The haptics object is shared and keeps its record between modes. Clearing it just before the
    // contact leaves only that contact's pulses to compare.
    h.clearPlayed();
    touch(makeBall(c.tag, c.number));
    if (mode == 2) {
      EXPECT_EQ(h.played(), c.pulses) << c.tag;
    } else {
      EXPECT_TRUE(h.played().empty()) << c.tag << " mode " << mode;
    }
  }
}

using HK = eng::HapticKind;
// A colour ball that is absorbed, 10 + 3 = 13, pulses twice, but one that brings the value to 50
// ends the life with a single pulse. A grey ball pulses once whether it is absorbed, ends the life
// at 0 or is met in rainbow mode.
INSTANTIATE_TEST_SUITE_P(
    ByRule, Haptic,
    ::testing::Values(HapticCase{"colorball", 3, 10, false, {HK::MediumImpact, HK::MediumImpact}},
                      HapticCase{"colorball", 40, 10, false, {HK::MediumImpact}},
                      HapticCase{"greyball", 3, 10, false, {HK::MediumImpact}},
                      HapticCase{"greyball", 10, 10, false, {HK::MediumImpact}},
                      HapticCase{"killerball", 1, 10, false, {HK::HeavyImpact}},
                      HapticCase{"jelly", 0, 10, false, {HK::Success}},
                      HapticCase{"rainbowball", 1, 10, false, {HK::RigidImpact}},
                      HapticCase{"colorballwave", 1, 10, false, {HK::SoftImpact}},
                      HapticCase{"greyball", 3, 10, true, {HK::MediumImpact}}));

}  // namespace
