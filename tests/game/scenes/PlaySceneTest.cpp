// The play scene's objects: the structure reached by index, the links, what starts hidden, the draw
// order, and the runners' state and put hooks.
#include <gtest/gtest.h>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/render/DrawList.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Text.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MonoSoundPlayer.h"
#include "game/scenes/PlayFieldFixture.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/Preferences.h"

namespace {

using gametest::PlayFieldFixture;

// Adds fresh lookups of the two main behaviours and the draw position of an object. The lookups
// dereference what they find, so a test calls startPlay first.
class PlaySceneTest : public PlayFieldFixture {
 protected:
  game::MainBallMovement& mbm() { return *engine->findFirst<game::MainBallMovement>(false); }
  game::PlaySceneManager& psm() { return *engine->findFirst<game::PlaySceneManager>(false); }
  // Position of an object in a depth-first walk of the scene: the draw order.
  int drawIndex(const eng::Object* target) {
    // Counts parents before children and earlier siblings before later ones. For a root with
    // children A (holding a1) and B, the indices are 0 for the root, 1 for A, 2 for a1 and 3 for
    // B. A higher index is drawn later, and -1 means the object is not under the root.
    int i = 0, found = -1;
    // A std::function rather than a plain lambda, because the walk has to call itself by name.
    std::function<void(eng::Object*)> walk = [&](eng::Object* o) {
      if (o == target) found = i;
      ++i;
      for (size_t k = 0; k < o->childCount(); ++k) walk(o->child(k));
    };
    walk(engine->sceneRoot());
    return found;
  }
};

TEST_F(PlaySceneTest, MainBallHasTheStructureItsBehaviourReachesByIndex) {
  startPlay();
  eng::Object& ball = find("mainBall");
  EXPECT_EQ(ball.getComponent<game::MainBallMovement>(), &mbm());
  ASSERT_NE(ball.getComponent<eng::Image>(), nullptr);
  ASSERT_NE(ball.getComponent<eng::CircleCollider2D>(), nullptr);
  ASSERT_NE(ball.getComponent<eng::Rigidbody2D>(), nullptr);
  EXPECT_EQ(ball.getComponent<eng::Rigidbody2D>()->bodyType, eng::BodyType::Dynamic);
  EXPECT_FALSE(ball.getComponent<eng::CircleCollider2D>()->isTrigger);

  // Three levels of first children lead to the colour disc, and its own first child is the plate.
  // Wrapping or reordering any of these breaks index lookups such as childAt({0, 0, 0}).
  eng::Object* disc = ball.childAt({0, 0, 0});
  ASSERT_NE(disc, nullptr);
  ASSERT_NE(disc->getComponent<eng::Image>(), nullptr);
  // The disc takes 60/80 of the ball's side, so side 88 gives 66.
  EXPECT_FLOAT_EQ(disc->rect.w, 88 * 60 / 80.0f);
  eng::Object* plate = disc->child(0);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate, &find("foodItem"));
  // The plate's picture follows the sprite set in use: set 3 shows plate_3.
  EXPECT_EQ(plate->getComponent<eng::Image>()->sprite, "plate_" + std::to_string(gm().spriteIndex));

  eng::Text* value = ball.child(1)->getComponent<eng::Text>();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text, "1");
  EXPECT_EQ(mbm().getMainBallNum(), 1);
  // The ring is child 8, the index the size test uses for it too, so a child inserted before it
  // would shift that lookup.
  EXPECT_EQ(ball.child(8), &find("rainbowRing"));
  EXPECT_FALSE(ball.child(8)->activeSelf());

  // initUpdateSize has applied value 1.
  EXPECT_FLOAT_EQ(ball.rect.w, 88);
  EXPECT_EQ(ball.getComponent<eng::Image>()->color, mbm().colorWeak);
}

TEST_F(PlaySceneTest, MainBallLinksPointAtTheirOwnObjects) {
  startPlay();
  game::MainBallMovement& m = mbm();
  EXPECT_EQ(m.psm, &psm()) << "found among the ball's ancestors";
  EXPECT_EQ(m.spawner(), &spawner());
  EXPECT_EQ(m.scoreText, find("scoreText").getComponent<eng::Text>());
  EXPECT_EQ(m.popupObj, &find("popupObj"));
  EXPECT_EQ(m.popupText, find("popupText").getComponent<eng::Text>());
  EXPECT_EQ(m.praiseText1, find("praiseText1").getComponent<eng::Text>());
  EXPECT_EQ(m.praiseText2, find("praiseText2").getComponent<eng::Text>());
  EXPECT_FALSE(m.praiseText1->enabled());
  EXPECT_EQ(m.colorBallEffectObject, &find("colorBallEffectObject"));
  EXPECT_EQ(m.colorBallEffectObject2, &find("colorBallEffectObject2"));
  EXPECT_EQ(m.mainBallPS, find("mainBallPS").getComponent<eng::ParticleSystem>());
  // updateSize moves trailAnchor in proportion to the ball's side. As its child, the trail's
  // particle system moves along with it.
  EXPECT_EQ(m.mainBallPS->obj().parent(), &find("trailAnchor"));
  EXPECT_TRUE(find("trailAnchor").hasRect);
  EXPECT_EQ(m.rainbowPs, &find("rainbowPs"));
  EXPECT_NE(m.rainbowPs->getComponent<eng::ParticleSystem>(), nullptr);
  EXPECT_EQ(m.voraxParticles, find("voraxParticles").getComponent<eng::ParticleSystem>());
  EXPECT_EQ(m.gameOverParticles, find("gameOverParticles").getComponent<eng::ParticleSystem>());
  EXPECT_EQ(m.monoSoundPlayer, find("monoSoundPlayer").getComponent<game::MonoSoundPlayer>());
  // The explosion is a template key rather than a scene object, so the check asks the engine
  // whether that template is registered.
  EXPECT_TRUE(engine->hasTemplate(m.explosion));
  EXPECT_EQ(m.possiblePlateFood.size(), 7u);
  EXPECT_EQ(m.ballDisappearingImage1, "burst_1");
  EXPECT_EQ(m.ballDisappearingImage5, "burst_5");
  EXPECT_FALSE(m.greyBallImage.empty());
  // The three lesson panels must be linked while hidden, because code that shows one later goes
  // through these handles.
  for (eng::Object* tut : {m.rainbowTut, m.killerTut, m.jellyTut}) {
    ASSERT_NE(tut, nullptr);
    EXPECT_FALSE(tut->activeSelf());
  }
  EXPECT_EQ(spawner().killerTutImage->parent(), m.killerTut);
  EXPECT_EQ(spawner().foodItem, &find("foodItem"));
}

TEST_F(PlaySceneTest, PlayScreenLinksAndWhatStartsHidden) {
  startPlay();
  game::PlaySceneManager& p = psm();
  struct Link {
    eng::Object* link;
    const char* name;
    // Expected activeSelf, which is the object's own flag and not whether it can be seen. The home
    // and resume buttons are true although their parent, the pause panel, starts hidden, so
    // activating the panel is enough to bring them up.
    bool shown;
  };
  const Link links[] = {{p.mainBall, "mainBall", true},         {p.pausePanel, "pausePanel", false},
                        {p.homeButton, "homeButton", true},     {p.resumeButton, "resumeButton", true},
                        {p.pauseButton, "pauseButton", true},   {p.gameOverPanel, "gameOverPanel", false},
                        {p.goDots, "goDots", false},            {p.timerPanel, "timerPanel", false},
                        {p.alertPanel, "alertPanel", true},     {p.topPanel, "topPanel", true},
                        {p.leaderboardPanel, "leaderboardPanel", false}};
  for (const Link& l : links) {
    SCOPED_TRACE(l.name);
    // Stops before the dereference below if a link was never set.
    ASSERT_NE(l.link, nullptr);
    EXPECT_EQ(l.link, &find(l.name));
    EXPECT_EQ(l.link->activeSelf(), l.shown);
  }
  EXPECT_NE(p.pausePanel->getComponent<eng::CanvasGroup>(), nullptr);
  EXPECT_NE(p.gameOverPanel->getComponent<eng::CanvasGroup>(), nullptr);
  EXPECT_NE(p.alertPanel->getComponent<eng::Image>(), nullptr);
  EXPECT_EQ(p.alertPanel->getComponent<eng::Image>()->sprite, "alert_panel");
  EXPECT_NE(find("timeText").getComponent<eng::Text>(), nullptr);
  EXPECT_EQ(find("timeText").parent(), p.timerPanel);
  for (const char* b : {"homeButton", "resumeButton", "pauseButton"})
    EXPECT_NE(find(b).getComponent<eng::Button>(), nullptr) << b;
  EXPECT_EQ(p.homeButton->parent(), p.pausePanel);
  EXPECT_EQ(p.resumeButton->parent(), p.pausePanel);
  EXPECT_EQ(p.goDots->parent(), p.gameOverPanel);
  // startPlay's defaults mark the tutorial as done; the first-run test passes false and expects
  // the opposite.
  EXPECT_FALSE(p.tutorialPanel->activeSelf()) << "a normal run shows no first-run hint";
}

TEST_F(PlaySceneTest, SpawnerFieldAndPoolAreWiredAsTheLoopNeedsThem) {
  startPlay();
  game::FallingBallSpawner& s = spawner();
  EXPECT_EQ(s.mainBall, &find("mainBall"));
  EXPECT_EQ(s.mbm, &mbm());
  EXPECT_GE(s.possibleColors.size(), 4u);
  EXPECT_EQ(s.possibleSprites.size(), 7u);
  EXPECT_EQ(s.possibleFoulSprites.size(), 7u);
  EXPECT_EQ(s.possibleKillerSprites.size(), 7u);
  EXPECT_EQ(s.colorBallObj, &find("colorBallObj"));
  // The spawner and the pool must share one colorBallObj, whose height is checked below as the
  // spawn line.
  EXPECT_EQ(pool().colorBallObj, s.colorBallObj);
  EXPECT_NE(s.colorBallObj->getComponent<eng::CircleCollider2D>(), nullptr);
  // The spawn line sits just above the top edge.
  const float line = s.colorBallObj->worldPosition().y;
  EXPECT_GT(line, 5.0f);
  EXPECT_LT(line, 5.6f);
  // The rainbow and killer start objects share the coloured ball's height, so the special balls
  // enter at the same line.
  EXPECT_NEAR(find("rainbowObj").worldPosition().y, line, 1e-5);
  EXPECT_NEAR(find("killerObj").worldPosition().y, line, 1e-5);
  // The wave: 13 balls with the wave tag and the falling-ball structure.
  ASSERT_EQ(s.wave, &find("wave"));
  EXPECT_FALSE(s.wave->activeSelf());
  ASSERT_EQ(s.wave->childCount(), 13u);
  for (size_t i = 0; i < 13; ++i) {
    eng::Object* w = s.wave->child(i);
    EXPECT_EQ(w->tag(), "colorballwave");
    EXPECT_NE(w->getComponent<game::FallingBall>(), nullptr);
    EXPECT_NE(w->getComponent<eng::CircleCollider2D>(), nullptr);
    // The wave balls need a first child as well, since code reaches a ball's label holder as child
    // 0.
    EXPECT_NE(w->child(0), nullptr);
  }
  // The jelly, hidden, with its three children.
  ASSERT_EQ(s.jelly, &find("jelly"));
  EXPECT_FALSE(s.jelly->activeSelf());
  EXPECT_EQ(s.jelly->tag(), "jelly");
  EXPECT_NE(s.jelly->getComponent<eng::CanvasGroup>(), nullptr);
  EXPECT_NE(s.jelly->getComponent<eng::CircleCollider2D>(), nullptr);
  ASSERT_EQ(s.jelly->childCount(), 3u);
  EXPECT_NE(s.jelly->child(0)->getComponent<eng::ParticleSystem>(), nullptr);
  EXPECT_NE(s.jelly->child(0)->getComponent<eng::AudioSource>(), nullptr);
  EXPECT_NE(s.jelly->child(1)->getComponent<eng::ParticleSystem>(), nullptr);
  // Two pool rows, one per kind, built at the scene's start.
  ASSERT_EQ(pool().itemsToPool.size(), 2u);
  // The rows are checked by position, coloured first and grey second, so swapping them fails even
  // with both kinds present.
  EXPECT_EQ(pool().itemsToPool[0].tag, "colorball");
  EXPECT_EQ(pool().itemsToPool[1].tag, "greyball");
  EXPECT_GE(pool().pooledObjects.size(), 80u);
  // A ball finds the spawner and the play screen among its ancestors.
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) {
    // getComponentInParent searches upwards, so a ball has to sit below both the spawner and the
    // play screen in the tree. Moving the balls to another branch would break these lookups.
    EXPECT_EQ(fb->obj().getComponentInParent<game::FallingBallSpawner>(), &s);
    EXPECT_EQ(fb->obj().getComponentInParent<game::PlaySceneManager>(), &psm());
  }
}

TEST_F(PlaySceneTest, DrawOrderIsBackgroundBallsMainBallThenUi) {
  startPlay();
  // Two seconds at 60 frames a second give the spawner time to bring balls into the field.
  frames(120);
  const int background = drawIndex(&find("background"));
  const int main = drawIndex(&find("mainBall"));
  const int ui = drawIndex(&find("topPanel"));
  const int pause = drawIndex(&find("pausePanel"));
  EXPECT_LT(background, main);
  EXPECT_LT(main, ui);
  EXPECT_LT(ui, pause);
  int balls = 0;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) {
    // Wave balls are left out, so the count below stands for balls that came from elsewhere.
    if (fb->obj().tag() == "colorballwave") continue;
    ++balls;
    EXPECT_GT(drawIndex(&fb->obj()), background);
    EXPECT_LT(drawIndex(&fb->obj()), main);
  }
  // Without this the loop could pass by comparing nothing at all.
  EXPECT_GT(balls, 0);
}

// The lesson panels never hide the balls they introduce (nor any other ball): they are drawn under
// the play field. Praise lines are drawn over every panel of the play field.
TEST_F(PlaySceneTest, LessonPanelsDrawUnderTheBallsAndPraiseOverEveryPanel) {
  // Both flags matter: an unfinished tutorial brings up the first-run panel, and the first-time
  // flags let the special balls bring theirs.
  startPlay(/*tutorialDone=*/false, /*firstTimeSpecials=*/true);
  spawner().createRainbowSlow();
  spawner().createKillerSlow();
  spawner().createJellySlow();
  frames(90);  // the lesson panels come in a second after their balls
  for (const char* panel : {"tutorialPanel", "rainbowTut", "killerTut"}) ASSERT_TRUE(find(panel).activeInHierarchy()) << panel;
  // This panel and the leaderboard are switched on by hand, as are the praise lines, so that all
  // the layers are present in a single frame.
  find("jellyTut").setActive(true);
  find("leaderboardPanel").setActive(true);
  mbm().praiseText1->setEnabled(true);
  mbm().praiseText2->setEnabled(true);

  // Climbs from the object to the top of the tree. The root itself counts as inside, so a panel's
  // own picture is covered as well as its children's.
  auto within = [](const eng::Object* o, const eng::Object* root) {
    for (; o; o = o->parent())
      if (o == root) return true;
    return false;
  };
  // Uses the collected draw items rather than drawIndex, because the particles of an object must
  // be told apart from its picture.
  const std::vector<eng::DrawItem> items = eng::DrawList::collect(*engine);
  // The panel indices keep the last match and the other two the first. firstBall starts one past
  // the final item so that std::min takes the first ball met.
  int lastPanelPart = -1, firstBall = static_cast<int>(items.size()), firstPraise = -1, lastPanelOnTop = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const eng::Object* o = items[static_cast<size_t>(i)].object;
    for (const char* panel : {"tutorialPanel", "rainbowTut", "killerTut", "jellyTut"})
      if (within(o, &find(panel))) lastPanelPart = i;
    if (within(o, &find("leaderboardPanel"))) lastPanelOnTop = i;
    const std::string tag = o->tag();
    // The main ball's trail streams behind everything on purpose; the balls themselves must not.
    const bool trail = items[static_cast<size_t>(i)].kind == eng::DrawItem::Kind::Particles;
    // Falling balls are recognised by their own tag, the main ball by ancestry so that its disc,
    // plate and label count too.
    const bool ball = !trail && (tag == "rainbowball" || tag == "killerball" || tag == "jelly" || tag == "tutorialcolorball" ||
                      tag == "colorball" || tag == "greyball" || within(o, &find("mainBall")));
    if (ball) firstBall = std::min(firstBall, i);
    // Takes the earlier of the two praise lines; if that one is over the panels, so is the other.
    if ((o == &find("praiseText1") || o == &find("praiseText2")) && firstPraise < 0) firstPraise = i;
  }
  ASSERT_GE(lastPanelPart, 0);
  ASSERT_GE(lastPanelOnTop, 0);
  ASSERT_GE(firstPraise, 0);
  // Comparing the last panel part with the first ball covers every pair at once: if these two are
  // in order, so are all the others.
  EXPECT_LT(lastPanelPart, firstBall) << "a lesson panel is drawn over a ball";
  EXPECT_GT(firstPraise, lastPanelPart);
  EXPECT_GT(firstPraise, lastPanelOnTop) << "the leaderboard panel is drawn over a praise line";
}

// "Larger numbers on the balls": every number the field shows, the main ball's value too, is drawn
// 1.3 times as large; off, at the size the art was built for.
class LargeNumbers : public PlaySceneTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The preference is shared state that outlasts the fixture, so it is put back here, where it
  // runs even after a failed assertion.
  void TearDown() override {
    game::Preferences::get().largeNumbers = false;
    PlaySceneTest::TearDown();
  }
};

TEST_P(LargeNumbers, ScaleEveryNumberOnTheField) {
  // Set before the scene loads, so the main ball is built and the falling balls are spawned with
  // the choice already in force.
  game::Preferences::get().largeNumbers = GetParam();
  const float k = GetParam() ? 1.3f : 1.0f;
  startPlay();
  frames(240);
  // The label is already scaled by 2.3 in the normal setting, and the preference multiplies that:
  // 2.3 * 1.3 = 2.99. For the falling balls below it is 1.9 * 1.3 = 2.47.
  EXPECT_NEAR(find("mainBallText").localScale.x, 2.3f * k, 1e-4);
  int shown = 0;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(false)) {
    // Specials and wave balls carry no number, so the scale is checked on the two ordinary kinds.
    if (fb->obj().tag() != "colorball" && fb->obj().tag() != "greyball") continue;
    ++shown;
    EXPECT_NEAR(fb->obj().child(0)->localScale.x, 1.9f * k, 1e-4) << fb->obj().name();
  }
  EXPECT_GT(shown, 0);
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, LargeNumbers, ::testing::Bool());

TEST_F(PlaySceneTest, FirstRunShowsTheHintAndTheFirstTimeJellyHighlight) {
  startPlay(/*tutorialDone=*/false, /*firstTimeSpecials=*/true);
  EXPECT_TRUE(find("tutorialPanel").activeSelf());
  EXPECT_TRUE(find("jellyHighlight").activeSelf());
}

TEST_F(PlaySceneTest, StateReportShowsTheMainBallAndEveryShownBall) {
  // Asked before startPlay on purpose: with no play field the report is empty, so a caller can
  // tell the two situations apart.
  EXPECT_TRUE(game::playStateReport(*engine).empty()) << "no play field in the menu";
  startPlay();
  frames(30);
  nlohmann::json j = game::playStateReport(*engine);
  ASSERT_TRUE(j.contains("mainBall"));
  EXPECT_EQ(j["mainBall"]["value"], 1);
  EXPECT_EQ(j["mainBall"]["score"], 0);
  EXPECT_EQ(j["mainBall"]["side"], 88);
  EXPECT_EQ(j["mainBall"]["visible"], true);
  EXPECT_EQ(j["mainBall"]["trigger"], false);
  EXPECT_EQ(j["mainBall"]["tint"].size(), 4u);
  ASSERT_TRUE(j["balls"].is_array());
  // The report must list as many balls as the engine finds with the same search, so none is
  // dropped or listed twice unnoticed.
  EXPECT_EQ(j["balls"].size(), engine->findAll<game::FallingBall>(true).size());
  ASSERT_FALSE(j["balls"].empty());
  for (const auto& b : j["balls"]) {
    for (const char* k : {"tag", "number", "x", "y", "fallSpeed", "side", "pulsing"}) EXPECT_TRUE(b.contains(k)) << k;
    // A ball without a label has number 0, so this also shows that the balls out after half a
    // second of a normal run are numbered ones.
    EXPECT_GE(b["number"].get<int>(), 1);
  }
}

// One kind of ball to place, with the size and label expected of it.
struct PutCase {
  const char* tag;
  int number;
  float side;  // side the number gives
  bool label;  // carries a number label
};

TEST_F(PlaySceneTest, PutPlacesAStillBallOfEveryKind) {
  startPlay();
  // The sides follow the same scale as the main ball: 10 gives 165 here and in the main ball's
  // size table. The last two kinds show no number, yet 2 still sets their side to 97.
  const PutCase cases[] = {{"colorball", 9, 157, true},         {"greyball", 10, 165, true},
                           {"tutorialcolorball", 9, 157, true}, {"tutorialgreyball", 3, 105, true},
                           {"killerball", 2, 97, false},        {"rainbowball", 2, 97, false}};
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.tag);
    std::string why;
    ASSERT_TRUE(game::putBallInPlay(c.tag, c.number, eng::Vec2{1.0f, 2.0f}, why)) << why;
    eng::Object* put = nullptr;
    for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) {
      eng::Vec3 p = fb->obj().worldPosition();
      // putBallInPlay returns just success or failure, so the ball is searched for by tag and
      // place. The position is needed because the spawner may have other balls with the same tag
      // in the field.
      if (fb->obj().tag() == c.tag && std::abs(p.x - 1) < 1e-4f && std::abs(p.y - 2) < 1e-4f) put = &fb->obj();
    }
    ASSERT_NE(put, nullptr);
    EXPECT_FLOAT_EQ(put->rect.w, c.side);
    auto* fb = put->getComponent<game::FallingBall>();
    if (c.label) {
      EXPECT_EQ(fb->number(), c.number);
    }
    frames(10);
    // A ball that fell would have left y = 2 within these ten frames, so the tight tolerance
    // proves it stands still.
    EXPECT_NEAR(put->worldPosition().y, 2.0f, 1e-5) << "put balls wait where they were put";
    EXPECT_TRUE(put->activeInHierarchy());
    // All the cases use the same place, so each ball is retired before the next one is put there.
    put->getComponent<game::FallingBall>()->retire();
  }
  std::string why;
  // The jelly takes 0 as its number, and with no position given it lands on the main ball, as
  // checked below.
  ASSERT_TRUE(game::putBallInPlay("jelly", 0, std::nullopt, why)) << why;
  eng::Object& jelly = find("jelly");
  EXPECT_TRUE(jelly.activeInHierarchy());
  EXPECT_NEAR(jelly.worldPosition().x, find("mainBall").worldPosition().x, 1e-5) << "on the main ball by default";
  EXPECT_NEAR(jelly.worldPosition().y, find("mainBall").worldPosition().y, 1e-5);
  EXPECT_FLOAT_EQ(jelly.getComponent<eng::CanvasGroup>()->alpha, 1);

  // An unknown tag is refused, and the reason has to name it so that the caller can see what was
  // mistyped.
  EXPECT_FALSE(game::putBallInPlay("spikyball", 1, std::nullopt, why));
  EXPECT_NE(why.find("spikyball"), std::string::npos);
}

TEST_F(PlaySceneTest, PutOutsideThePlaySceneSaysWhy) {
  std::string why;
  // The tag and number would be accepted in play, as the test above shows for this kind, so the
  // refusal comes from the absent play scene.
  EXPECT_FALSE(game::putBallInPlay("colorball", 3, std::nullopt, why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
