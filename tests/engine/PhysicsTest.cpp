// Contacts between circle colliders: who hears about them, when, with which normal, and that a
// seeded run produces the same contacts every time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Journal.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/core/Random.h"
#include "engine/time/Time.h"

using namespace eng;
using enginetest::Journal;
using enginetest::kFrame;
using enginetest::Recorder;

namespace {

// None means a collider with no Rigidbody2D at all, which differs from Kinematic in how the object
// is built.
enum class Body { None, Dynamic, Kinematic, Static };

// Gives each test a fresh engine with physics registered as a system, so contacts come only from
// running frames. Tests place balls, call frames(), then read what each Recorder collected.
class PhysicsFixture : public ::testing::Test {
 protected:
  void SetUp() override { engine.addSystem(&physics); }

  // A ball of `radius` canvas units (192 per world unit) at (x, y) world units.
  Recorder* ball(const std::string& name, float x, float y, Body body, float radius = 96, bool trigger = false) {
    Object* o = engine.createObject(name);
    o->localPosition = {x, y, 0};
    auto* col = o->addComponent<CircleCollider2D>();
    // The default of 96 canvas units is 96 / 192 = 0.5 world units, so two default balls touch
    // when their centres are less than 1 apart.
    col->radius = radius;
    col->isTrigger = trigger;
    if (body != Body::None) {
      auto* rb = o->addComponent<Rigidbody2D>();
      rb->bodyType = body == Body::Dynamic ? BodyType::Dynamic
                     : body == Body::Static ? BodyType::Static
                                            : BodyType::Kinematic;
    }
    // The recorder is returned rather than the object because most checks read its collisions; the
    // object is reached through object().
    return o->addComponent<Recorder>(j, name);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }

  Journal j;  // outlives the engine, whose shutdown still calls back
  Engine engine;
  Physics physics;
};

TEST_F(PhysicsFixture, DynamicAndKinematicOverlapReportOneContactEachSide) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);       // radius 0.5 world units
  Recorder* falling = ball("falling", 0.8f, 0, Body::Kinematic);  // overlaps by 0.2
  frames(1);
  ASSERT_EQ(mainBall->collisions.size(), 1u);
  ASSERT_EQ(falling->collisions.size(), 1u);

  const Collision2D& m = mainBall->collisions[0];
  EXPECT_EQ(m.other, falling->object());
  EXPECT_NEAR(m.normal.x, -1, 1e-5) << "points from the other ball towards this one";
  EXPECT_NEAR(m.normal.y, 0, 1e-5);
  ASSERT_EQ(m.points.size(), 1u);
  EXPECT_NEAR(m.points[0].x, 0.4f, 1e-4) << "midway between the two surfaces";
  EXPECT_NEAR(m.points[0].y, 0, 1e-5);

  // The other side gets the same point but the opposite normal, since each normal is given from
  // the listener's point of view.
  const Collision2D& f = falling->collisions[0];
  EXPECT_EQ(f.other, mainBall->object());
  EXPECT_NEAR(f.normal.x, 1, 1e-5);
  ASSERT_EQ(f.points.size(), 1u);
  EXPECT_NEAR(f.points[0].x, m.points[0].x, 1e-6);

  frames(30);
  EXPECT_EQ(mainBall->collisions.size(), 1u) << "a lasting overlap is one contact";
  // The counter goes up once per contact, not once per callback: both balls heard about it, yet it
  // stays 1.
  EXPECT_EQ(physics.dispatchedContacts(), 1);
}

// The frames between the moves matter: physics has to see the balls apart at x = 3 before an
// overlap at -0.7 can count as a new contact. Without them the jump from one side to the other
// might look like one lasting overlap.
TEST_F(PhysicsFixture, SeparatingAndTouchingAgainIsANewContact) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  Recorder* other = ball("other", 0.8f, 0, Body::Kinematic);
  frames(2);
  other->object()->localPosition.x = 3;
  frames(2);
  other->object()->localPosition.x = -0.7f;
  frames(2);
  ASSERT_EQ(mainBall->collisions.size(), 2u);
  EXPECT_NEAR(mainBall->collisions[1].normal.x, 1, 1e-5) << "the other ball is now on the left";
}

// One combination of bodies and triggers. The expected count is shared because a contact is
// reported to both sides or to neither.
struct PairCase {
  const char* name;
  Body a, b;
  bool triggerA, triggerB;
  size_t contacts;  // seen by each side
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ContactPairs : public PhysicsFixture, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ContactPairs, Reported) {
  const PairCase& c = GetParam();
  Recorder* a = ball("a", 0, 0, c.a, 96, c.triggerA);
  // The distance is sqrt(0.25 + 0.09), about 0.58, well under the 1.0 of the two radii. The balls
  // therefore overlap in every case, and only body types and trigger flags decide the count.
  Recorder* b = ball("b", 0.5f, 0.3f, c.b, 96, c.triggerB);
  frames(5);
  EXPECT_EQ(a->collisions.size(), c.contacts);
  EXPECT_EQ(b->collisions.size(), c.contacts);
}

// Box2D only reports pairs with a dynamic body in them; a trigger reports nothing.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ContactPairs,
    ::testing::Values(PairCase{"DynamicKinematic", Body::Dynamic, Body::Kinematic, false, false, 1},
                      PairCase{"DynamicNoRigidbody", Body::Dynamic, Body::None, false, false, 1},
                      PairCase{"DynamicDynamic", Body::Dynamic, Body::Dynamic, false, false, 1},
                      PairCase{"DynamicStatic", Body::Dynamic, Body::Static, false, false, 1},
                      PairCase{"KinematicKinematic", Body::Kinematic, Body::Kinematic, false, false, 0},
                      PairCase{"KinematicNoRigidbody", Body::Kinematic, Body::None, false, false, 0},
                      PairCase{"OtherIsTrigger", Body::Dynamic, Body::Kinematic, false, true, 0},
                      PairCase{"SelfIsTrigger", Body::Dynamic, Body::Kinematic, true, false, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Both side balls overlap the main one from the start, so only their being switched off keeps
// contacts away. One is hidden as an object, the other keeps its object active and loses just its
// collider. They are switched back on one at a time so that each new contact can be matched to its
// cause.
TEST_F(PhysicsFixture, HiddenObjectOrDisabledColliderReportsNone) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  Recorder* hidden = ball("hidden", 0.5f, 0, Body::Kinematic);
  Recorder* off = ball("off", -0.5f, 0, Body::Kinematic);
  hidden->object()->setActive(false);
  off->object()->getComponent<CircleCollider2D>()->setEnabled(false);
  frames(3);
  EXPECT_TRUE(mainBall->collisions.empty());

  hidden->object()->setActive(true);
  frames(1);
  ASSERT_EQ(mainBall->collisions.size(), 1u) << "shown while overlapping: a new contact";
  EXPECT_EQ(mainBall->collisions[0].other, hidden->object());

  off->object()->getComponent<CircleCollider2D>()->setEnabled(true);
  frames(1);
  ASSERT_EQ(mainBall->collisions.size(), 2u);
  EXPECT_EQ(mainBall->collisions[1].other, off->object());
}

// Two recorders share one object. The disabled one must miss the contact without stopping delivery
// to the next component on that object.
TEST_F(PhysicsFixture, DisabledBehaviourIsSkippedOthersOnTheObjectStillHear) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  auto* second = mainBall->object()->addComponent<Recorder>(j, "main2");
  mainBall->setEnabled(false);
  ball("other", 0.6f, 0, Body::Kinematic);
  frames(1);
  EXPECT_TRUE(mainBall->collisions.empty());
  EXPECT_EQ(second->collisions.size(), 1u);
}

TEST_F(PhysicsFixture, TriggerTurnedOffWhileOverlappingStartsAContact) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic, 96, true);
  ball("other", 0.6f, 0, Body::Kinematic);
  frames(3);
  EXPECT_TRUE(mainBall->collisions.empty());
  // The flag is changed directly on the component while neither ball moves, so physics has to
  // notice the change by itself on the next frame.
  mainBall->object()->getComponent<CircleCollider2D>()->isTrigger = false;
  frames(1);
  EXPECT_EQ(mainBall->collisions.size(), 1u);
}

// Hides the other ball and makes a new collider object from inside its contact callback, and
// notes whether Box2D was still stepping.
class Absorber : public Component {
 public:
  int calls = 0;
  bool calledDuringStep = false, calledOutsideDispatch = false;
  void onCollisionEnter(const Collision2D& c) override {
    ++calls;
    // The flags gather with |= so that one bad call among several stays visible when the test
    // reads them after the frame.
    calledDuringStep |= Physics::live()->stepping();
    calledOutsideDispatch |= !Physics::live()->dispatching();
    // Hiding the other object here also silences its own side of this contact, which has not been
    // delivered yet.
    c.other->setActive(false);
    Object* spawned = Engine::get().createObject("spawned");
    spawned->addComponent<CircleCollider2D>();
  }
};

// Both side balls touch the main ball in the same step, at distance 0.6 on either side. The
// absorber hears both contacts, and neither side ball hears any because it is hidden before its
// turn.
TEST_F(PhysicsFixture, ContactsAreDispatchedAfterTheStepAndMayChangeTheScene) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  auto* absorber = mainBall->object()->addComponent<Absorber>();
  Recorder* first = ball("first", 0.6f, 0, Body::Kinematic);
  Recorder* second = ball("second", -0.6f, 0, Body::Kinematic);
  frames(1);
  EXPECT_EQ(absorber->calls, 2);
  EXPECT_FALSE(absorber->calledDuringStep);
  EXPECT_FALSE(absorber->calledOutsideDispatch);
  // The main ball's body is the oldest, so it hears first and hides the other before its turn.
  EXPECT_EQ(first->collisions.size() + second->collisions.size(), 0u);
  EXPECT_FALSE(first->object()->activeSelf());
  EXPECT_FALSE(second->object()->activeSelf());
  frames(2);
  EXPECT_EQ(physics.enabledBodyCount(), 3u) << "main and the two spawned colliders";
}

TEST_F(PhysicsFixture, HiddenBeforeItsTurnInTheQueueIsSkipped) {
  // The main ball hides itself on its first contact: the second contact of the same step is dropped.
  struct HideSelf : Component {
    int calls = 0;
    void onCollisionEnter(const Collision2D&) override {
      ++calls;
      object()->setActive(false);
    }
  };
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  auto* hider = mainBall->object()->addComponent<HideSelf>();
  ball("first", 0.6f, 0, Body::Kinematic);
  ball("second", -0.6f, 0, Body::Kinematic);
  frames(1);
  // Both contacts arise in one step, but the first callback hides the listener. The dropped one is
  // left out of dispatchedContacts() too, so callers must not read that number as contacts found
  // by the step.
  EXPECT_EQ(hider->calls, 1);
  EXPECT_EQ(physics.dispatchedContacts(), 1);
}

// Covers both directions of the link between object and body. Without a velocity the object's
// position drives the body, and the solver's result is discarded; with a velocity the movement is
// written to the object.
TEST_F(PhysicsFixture, ObjectsAreTheAuthorityUnlessTheyHaveAVelocity) {
  Recorder* pushed = ball("pushed", 0, 0, Body::Dynamic);
  ball("wall", 0.5f, 0, Body::Kinematic);
  Object* slider = engine.createObject("slider");
  // No collider is added, so the slider can't touch anything and its movement comes from the
  // velocity alone.
  slider->addComponent<Rigidbody2D>()->velocity = {0, -1.5f};
  frames(60);
  EXPECT_EQ(pushed->object()->localPosition, (Vec3{0, 0, 0})) << "the solver's push is not written back";
  EXPECT_NEAR(slider->localPosition.y, -1.5f, 1e-3) << "1.5 units per second for one second";

  // Moving the object by hand must carry its body along within one frame.
  pushed->object()->localPosition = {2, 3, 0};
  frames(1);
  EXPECT_NEAR(physics.bodyPosition(pushed->object()).x, 2, 1e-6);
  EXPECT_NEAR(physics.bodyPosition(pushed->object()).y, 3, 1e-6);
}

TEST_F(PhysicsFixture, RadiusFollowsTheWorldScale) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic, 48);  // 0.25 world units
  Object* parent = engine.createObject("parent");
  Recorder* other = ball("other", 0.7f, 0, Body::Kinematic, 48);
  other->object()->setParent(parent, true);
  frames(2);
  EXPECT_TRUE(mainBall->collisions.empty()) << "0.25 + 0.25 < 0.7";
  // The ball lies at y = 0, so stretching its parent along y leaves it in place and only its
  // radius grows, from 48 / 192 = 0.25 to 0.5.
  parent->localScale = {1, 2, 1};  // the larger axis counts: 0.5
  frames(1);
  EXPECT_EQ(mainBall->collisions.size(), 1u) << "0.25 + 0.5 > 0.7";
}

// The balls start 0.9 apart with radii adding up to 1.0, so they touch throughout. The radius and
// the scale both change over the 20 frames, ending at 136 / 192 * 1.19, about 0.84 world units.
// Resizing must not end the contact and begin another, or listeners would hear a second hit.
TEST_F(PhysicsFixture, GrowingWhileTouchingKeepsTheSameContact) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  ball("other", 0.9f, 0, Body::Kinematic);
  auto* col = mainBall->object()->getComponent<CircleCollider2D>();
  for (int i = 0; i < 20; ++i) {
    col->radius += 2;
    mainBall->object()->localScale = {1 + static_cast<float>(i) * 0.01f, 1 + static_cast<float>(i) * 0.01f, 1};
    frames(1);
  }
  EXPECT_EQ(mainBall->collisions.size(), 1u);
}

// Hiding an object keeps its body but disables it, while destroying the object or loading another
// scene removes the body. A frame is run after each change before the counts are read.
TEST_F(PhysicsFixture, BodiesFollowTheirObjectsLife) {
  Recorder* a = ball("a", 0, 0, Body::Dynamic);
  ball("b", 5, 0, Body::Kinematic);
  frames(1);
  EXPECT_EQ(physics.bodyCount(), 2u);
  a->object()->setActive(false);
  frames(1);
  EXPECT_EQ(physics.bodyCount(), 2u);
  EXPECT_EQ(physics.enabledBodyCount(), 1u);
  a->object()->destroy();
  frames(1);
  EXPECT_EQ(physics.bodyCount(), 1u);
  engine.registerScene("Empty", [](Object&) {});
  engine.loadSceneNow("Empty");
  frames(1);
  EXPECT_EQ(physics.bodyCount(), 0u);
}

// The first ball is deliberately unlike its successor: dynamic, a trigger and four times the
// radius. Anything left over from it would show in the type, radius or sensor flag checked below.
TEST_F(PhysicsFixture, ABodyMadeAfterOneWasFreedStartsCleanAndLast) {
  Recorder* a = ball("a", 0, 0, Body::Dynamic, 192, /*trigger=*/true);
  Recorder* b = ball("b", 5, 0, Body::Kinematic);
  frames(1);
  a->object()->destroy();
  frames(1);
  Recorder* c = ball("c", -3, 1, Body::None, 48);
  frames(1);
  std::vector<Physics::BodyView> v = physics.bodies();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].object, b->object());
  EXPECT_EQ(v[1].object, c->object()) << "the newest body comes last, whatever slot it reuses";
  // The ball was made without a Rigidbody2D, and such a collider gets a kinematic body.
  EXPECT_EQ(v[1].type, BodyType::Kinematic);
  EXPECT_FLOAT_EQ(v[1].position.x, -3);
  EXPECT_FLOAT_EQ(v[1].position.y, 1);
  ASSERT_EQ(v[1].circles.size(), 1u) << "nothing of the freed body's fixtures is carried over";
  EXPECT_FLOAT_EQ(v[1].circles[0].radius, 0.25f);
  EXPECT_FALSE(v[1].circles[0].sensor);
  EXPECT_TRUE(physics.hasBody(c->object()));

  // It touches the dynamic ball made after it like any body: the older side, c, hears first.
  const Journal::Mark m = j.mark();
  // The distance to c is 0.2, well within 0.25 + 0.5, while b is far away at x = 5. So exactly one
  // contact is expected.
  Recorder* d = ball("d", -3.2f, 1, Body::Dynamic);
  frames(1);
  EXPECT_EQ(physics.dispatchedContacts(), 1);
  std::vector<std::string> heard;
  // The journal also holds other callbacks, so only the contact lines are kept, in the order they
  // were heard.
  for (const std::string& line : j.since(m))
    if (line.find("onCollisionEnter") != std::string::npos) heard.push_back(line);
  EXPECT_EQ(heard, (std::vector<std::string>{"c.onCollisionEnter", "d.onCollisionEnter"}));
  ASSERT_EQ(d->collisions.size(), 1u);
  EXPECT_EQ(d->collisions[0].other, c->object());
}

// The balls overlap from the start, so a single step during the 120 frozen frames would have
// reported them. The one frame after time resumes shows that the contact was held back, not lost.
TEST_F(PhysicsFixture, NoStepsNoContactsWhileTheGameIsFrozen) {
  Recorder* mainBall = ball("main", 0, 0, Body::Dynamic);
  ball("other", 0.6f, 0, Body::Kinematic);
  engine.timeScale = 0;
  frames(120);
  EXPECT_TRUE(mainBall->collisions.empty());
  engine.timeScale = 1;
  frames(1);
  EXPECT_EQ(mainBall->collisions.size(), 1u);
}

// ---------------------------------------------------------------- determinism

// Moves its object down at a constant speed, like a falling ball.
class Faller : public Component {
 public:
  float speed = 0;
  // Uses game time, so the path depends only on the speed and the frame lengths fed to the engine,
  // never on how fast the test runs.
  void update() override { object()->localPosition.y -= speed * Time::delta(); }
};

// Steers its object from side to side, like a player's finger.
class Weaver : public Component {
 public:
  // Swings between -2 and 2 world units, with a full cycle of about 3.7 seconds (2 * pi / 1.7).
  // The position is computed from the clock instead of added up, so no rounding error builds up.
  void update() override { object()->localPosition.x = 2.0f * std::sin(static_cast<float>(Time::time()) * 1.7f); }
};

// Turns each contact into one line with frame number, both names, point and normal. Comparing two
// lists of lines thus compares timing, order and geometry at once, to five decimals.
class ContactLog : public Component {
 public:
  // Borrowed and used without a null check, so it has to be set before the first frame that can
  // bring a contact.
  std::vector<std::string>* out = nullptr;
  void onCollisionEnter(const Collision2D& c) override {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%ld %s<-%s p=(%.5f,%.5f) n=(%.5f,%.5f)", Time::frameCount(), object()->name().c_str(),
                  c.other->name().c_str(), c.points.empty() ? 0.0f : c.points[0].x,
                  c.points.empty() ? 0.0f : c.points[0].y, c.normal.x, c.normal.y);
    out->push_back(buf);
  }
};

// Plays one scene from a given seed and returns its contact lines. Seeding comes before any draw,
// and the engine and physics are new for each call, so two runs start alike.
std::vector<std::string> seededRun(uint64_t seed) {
  Random::global().seed(seed);
  Engine engine;
  Physics physics;
  engine.addSystem(&physics);
  std::vector<std::string> contacts;
  Object* player = engine.createObject("player");
  player->addComponent<CircleCollider2D>()->radius = 60;
  // The player has the only dynamic body. The falling balls are kinematic and report nothing among
  // themselves, so every logged contact involves the player.
  player->addComponent<Rigidbody2D>()->bodyType = BodyType::Dynamic;
  player->addComponent<Weaver>();
  player->addComponent<ContactLog>()->out = &contacts;
  for (int i = 0; i < 40; ++i) {
    Object* o = engine.createObject("ball" + std::to_string(i));
    // Each ball takes four draws in a fixed order: x, y, radius, speed. Braces evaluate left to
    // right, which keeps x before y. Adding or moving a draw changes the layout of everything
    // after it.
    o->localPosition = {Random::global().range(-2.5f, 2.5f), Random::global().range(2.0f, 30.0f), 0};
    o->addComponent<CircleCollider2D>()->radius = Random::global().range(20.0f, 70.0f);
    o->addComponent<Rigidbody2D>()->bodyType = BodyType::Kinematic;
    o->addComponent<Faller>()->speed = Random::global().range(1.0f, 4.0f);
    o->addComponent<ContactLog>()->out = &contacts;
  }
  // 900 frames are 15 seconds of game time. A ball starting at the top, y = 30, needs a speed of 2
  // to come down to y = 0 in that time, so some slow ones never get there.
  for (int f = 0; f < 900; ++f) engine.frame(kFrame);
  return contacts;
}

TEST(PhysicsDeterminism, SameSeedSameContacts) {
  std::vector<std::string> first = seededRun(42);
  std::vector<std::string> second = seededRun(42);
  ASSERT_GE(first.size(), 10u) << "the scene must produce contacts to compare";
  EXPECT_EQ(first, second);
  // Guards against a run that ignores its seed, which would pass the equality check above without
  // proving anything.
  EXPECT_NE(seededRun(43), first) << "the contacts depend on the seeded layout";
}

}  // namespace
