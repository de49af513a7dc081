// The engine's bookkeeping of what is live: the cached active-in-the-scene state, the component sets
// the frame phases and systems walk, and the kept answers of type searches. Each must agree, at all
// times, with what a walk over everything would find.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/ComponentSet.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Text.h"
#include "Journal.h"

using namespace eng;
using enginetest::Journal;
using enginetest::kFrame;
using enginetest::Recorder;
using Lines = std::vector<std::string>;

namespace {

// Active in the scene as the definition reads: it and every ancestor active, under a scene root.
bool activeByWalk(const Object& o) {
  for (const Object* p = &o;; p = p->parent()) {
    if (!p->activeSelf()) return false;
    if (!p->parent()) return p->isSceneRoot();
  }
}

void collect(Object* o, std::vector<Object*>& out) {
  out.push_back(o);
  for (size_t i = 0; i < o->childCount(); ++i) collect(o->child(i), out);
}

bool inSet(const ComponentSet& set, const Component* c) {
  for (Component* m : set)
    if (m == c) return true;
  return false;
}

// Random shows, hides, moves, enables, disables, additions and destructions over a small tree;
// after every step the cache and the live set agree with the definitions.
TEST(Bookkeeping, CachedActivityAndLiveSetFollowEveryChange) {
  Journal j;
  Engine engine;
  ComponentSet& live = engine.componentSet(kind::kAny, ComponentSet::When::Live);
  ComponentSet& inScene = engine.componentSet(kind::kAny, ComponentSet::When::InScene);
  std::vector<Object*> all;
  std::vector<Recorder*> recorders;
  for (int i = 0; i < 6; ++i) {
    Object* o = engine.createObject("top" + std::to_string(i));
    recorders.push_back(o->addComponent<Recorder>(j, "r"));
  }
  std::mt19937 rng(7);
  auto pick = [&](const std::vector<Object*>& v) { return v[rng() % v.size()]; };
  Object* detachedParent = nullptr;
  std::unique_ptr<Object> detached = engine.build("detached", [](Object& root) { root.addChild("inner"); });
  detachedParent = detached.get();
  for (int step = 0; step < 3000; ++step) {
    all.clear();
    collect(engine.sceneRoot(), all);
    all.erase(all.begin());  // never the root itself
    if (all.empty()) {
      recorders.push_back(engine.createObject("again")->addComponent<Recorder>(j, "r"));
      continue;
    }
    Object* o = pick(all);
    switch (rng() % 8) {
      case 0:
      case 1: o->setActive(!o->activeSelf()); break;
      case 2: {
        Object* to = pick(all);
        if (!o->isAncestorOf(to)) o->setParent(to, rng() % 2 == 0);
        break;
      }
      case 3: recorders.push_back(o->addChild("c" + std::to_string(step))->addComponent<Recorder>(j, "r")); break;
      case 4:
        if (!o->components().empty()) {
          Component* c = o->components()[rng() % o->components().size()].get();
          c->setEnabled(!c->enabled());
        }
        break;
      case 5:
        if (all.size() > 8 && rng() % 4 == 0) o->destroy();
        break;
      case 6: recorders.push_back(o->addComponent<Recorder>(j, "r")); break;
      case 7:
        if (rng() % 50 == 0) engine.frame(kFrame);  // frees what was destroyed
        break;
    }
    all.clear();
    collect(engine.sceneRoot(), all);
    for (Object* x : all) {
      ASSERT_EQ(x->activeInHierarchy(), activeByWalk(*x)) << "step " << step << ", " << x->name();
      for (auto& c : x->components()) {
        ASSERT_EQ(inSet(live, c.get()), c->isActiveAndEnabled()) << "step " << step;
        ASSERT_EQ(inSet(inScene, c.get()), x->activeInHierarchy() && !x->isDestroyed()) << "step " << step;
      }
    }
    size_t members = 0;
    for (Object* x : all)
      for (auto& c : x->components()) members += c->isActiveAndEnabled();
    ASSERT_EQ(live.size(), members) << "nothing else is in the live set (step " << step << ")";
  }
  EXPECT_FALSE(detachedParent->activeInHierarchy());
  EXPECT_FALSE(detachedParent->child(0)->activeInHierarchy());
}

// Sets keep creation order whatever order components join them in.
TEST(Bookkeeping, SetsKeepCreationOrder) {
  Journal j;
  Engine engine;
  std::vector<Recorder*> r;
  for (int i = 0; i < 5; ++i) r.push_back(engine.createObject("o")->addComponent<Recorder>(j, "r"));
  ComponentSet& live = engine.componentSet(kind::kAny, ComponentSet::When::Live);
  for (int i : {3, 0, 4}) r[static_cast<size_t>(i)]->obj().setActive(false);
  for (int i : {4, 3, 0}) r[static_cast<size_t>(i)]->obj().setActive(true);
  ASSERT_EQ(live.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(live[i], r[i]);
}

// An update that shows another behaviour: one created after it still updates in the same frame (its
// turn has not come), one created before it waits for the next frame, and one created during the
// pass waits too: as a walk over every behaviour in creation order would have it.
TEST(Bookkeeping, ChangesDuringTheUpdatePassActLikeAWalkOverEverything) {
  Journal j;
  Engine engine;
  struct Shower : Component {
    std::vector<Object*> show;
    Journal* j = nullptr;
    Object* spawnUnder = nullptr;
    bool done = false;
    void update() override {
      if (done) return;
      done = true;
      for (Object* o : show) o->setActive(true);
      spawnUnder->addChild("made")->addComponent<Recorder>(*j, "made", true);
    }
  };
  Object* before = engine.createObject("before");
  before->addComponent<Recorder>(j, "before", true);
  auto* shower = engine.createObject("shower")->addComponent<Shower>();
  shower->done = true;
  Object* after = engine.createObject("after");
  after->addComponent<Recorder>(j, "after", true);
  engine.frame(kFrame);  // every one has started
  before->setActive(false);
  after->setActive(false);
  engine.frame(kFrame);
  shower->show = {before, after};
  shower->j = &j;
  shower->spawnUnder = engine.sceneRoot();
  shower->done = false;
  j.clear();
  engine.frame(kFrame);
  EXPECT_EQ(j.lines, (Lines{"before.onEnable", "after.onEnable", "made.awake", "made.onEnable", "after.update"}));
  j.clear();
  engine.frame(kFrame);
  EXPECT_EQ(j.lines, (Lines{"before.fixedUpdate", "after.fixedUpdate", "made.start", "before.update", "after.update",
                            "made.update"}));
}

// A behaviour that inherits update() unchanged is not in the update set; one that overrides it is.
TEST(Bookkeeping, OnlyOverriddenPerFrameCallbacksAreWalked) {
  Journal j;
  Engine engine;
  Object* o = engine.createObject("o");
  auto* img = o->addComponent<Image>();
  auto* rec = o->addComponent<Recorder>(j, "r");
  ComponentSet& updates = engine.componentSet(kind::kHookUpdate, ComponentSet::When::Live);
  ComponentSet& fixed = engine.componentSet(kind::kHookFixedUpdate, ComponentSet::When::Live);
  EXPECT_FALSE(inSet(updates, img));
  EXPECT_FALSE(inSet(fixed, img));
  EXPECT_TRUE(inSet(updates, rec));
  EXPECT_TRUE(inSet(fixed, rec));
  EXPECT_TRUE(img->kinds() & kind::kImage);
  EXPECT_FALSE(rec->kinds() & kind::kImage);
}

// Searches by type answer from kept lists: components added or freed since are seen.
TEST(Bookkeeping, TypeSearchesSeeEveryAdditionAndRemoval) {
  Engine engine;
  Object* a = engine.createObject("a");
  EXPECT_EQ(engine.findFirst<Text>(false), nullptr);
  EXPECT_EQ(a->getComponent<Text>(), nullptr);
  auto* t1 = a->addComponent<Text>();
  EXPECT_EQ(a->getComponent<Text>(), t1) << "a kept miss is forgotten when a component is added";
  EXPECT_EQ(engine.findFirst<Text>(), t1);
  Object* b = engine.createObject("b");
  auto* t2 = b->addComponent<Text>();
  EXPECT_EQ(engine.findAll<Text>().size(), 2u);
  b->setActive(false);
  EXPECT_EQ(engine.findAll<Text>(true), (std::vector<Text*>{t1}));
  EXPECT_EQ(engine.findAll<Text>(false), (std::vector<Text*>{t1, t2}));
  a->destroy();
  engine.frame(kFrame);
  EXPECT_EQ(engine.findAll<Text>(false), (std::vector<Text*>{t2}));
  // A base type finds the derived one.
  auto* col = b->addComponent<CircleCollider2D>();
  EXPECT_EQ(b->getComponent<Component>(), t2);
  EXPECT_EQ(engine.findFirst<CircleCollider2D>(false), col);
}

}  // namespace
