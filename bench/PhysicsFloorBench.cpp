// The busy play frame against its floor: a bare Box2D world holding the same bodies (types,
// circles, positions), moved the way the frame moves them and stepped with the same iterations
// (8 velocity, 3 position) once per frame, as the frame does at 60 frames per second. Also with
// 10, 50, 100 and 200 extra falling balls, with the pointer held (the bot's way of playing), and
// after 1 and 40 minutes of play (the frame must not drift as a session goes on).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <map>

#include "PlayRig.h"
#include "Results.h"
#include "engine/physics/Physics.h"

namespace {

using bench::PlayRig;
using bench::RigOptions;

eng::Physics* physics() { return eng::Physics::live(); }

void BM_PlayFrame(benchmark::State& state) {
  RigOptions o;
  o.extraBalls = static_cast<int>(state.range(0));
  o.pointerHeld = state.range(1) != 0;
  PlayRig rig(o);
  if (!rig.playing()) {
    state.SkipWithError("the run ended before the measurement");
    return;
  }
  for (auto _ : state) rig.frame();
  state.counters["bodies"] = static_cast<double>(physics() ? physics()->enabledBodyCount() : 0);
  state.counters["components"] = static_cast<double>(rig.engine().components().size());
}
BENCHMARK(BM_PlayFrame)
    ->ArgNames({"extra", "held"})
    ->Args({0, 0})
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

// A bare world with the play frame's bodies, each moving by what it moved in one frame of play.
class BareWorld {
 public:
  explicit BareWorld(PlayRig& rig) : world_(b2Vec2(0, 0)) {
    eng::Physics* p = physics();
    std::vector<eng::Physics::BodyView> before = p->bodies();
    rig.frame();
    std::map<const eng::Object*, eng::Vec2> after;
    for (const auto& v : p->bodies()) after[v.object] = v.position;
    for (const auto& v : before) {
      if (!v.enabled || v.circles.empty()) continue;
      b2BodyDef def;
      def.type = v.type == eng::BodyType::Dynamic ? b2_dynamicBody : v.type == eng::BodyType::Static ? b2_staticBody : b2_kinematicBody;
      def.position.Set(v.position.x, v.position.y);
      def.angle = v.angle;
      def.allowSleep = false;
      b2Body* b = world_.CreateBody(&def);
      for (const auto& c : v.circles) {
        b2CircleShape shape;
        shape.m_radius = c.radius;
        shape.m_p.Set(c.offset.x, c.offset.y);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 1;
        fd.isSensor = c.sensor;
        b->CreateFixture(&fd);
      }
      Mover m{b, {0, 0}, rig.isExtra(v.object)};
      if (auto it = after.find(v.object); it != after.end() && def.type != b2_dynamicBody)
        m.step = {it->second.x - v.position.x, it->second.y - v.position.y};
      movers_.push_back(m);
    }
  }
  // One frame's physics: the moving bodies go where the frame would put them, then one step.
  void step() {
    for (Mover& m : movers_) {
      if (m.step.x == 0 && m.step.y == 0) continue;
      b2Vec2 p = m.body->GetPosition() + m.step;
      // Where the game retires a ball at the bottom and drops a new one at the top (the rig
      // lifts its extra balls back up the same way).
      if (m.extra ? p.y < PlayRig::kBottom : p.y < -5.3f) p.y = m.extra ? PlayRig::kTop : 5.3f;
      m.body->SetTransform(p, m.body->GetAngle());
    }
    world_.Step(1.0f / 60, 8, 3);
  }
  size_t bodyCount() const { return movers_.size(); }

 private:
  struct Mover {
    b2Body* body;
    b2Vec2 step;
    bool extra;
  };
  b2World world_;
  std::vector<Mover> movers_;
};

void BM_Box2DFloor(benchmark::State& state) {
  RigOptions o;
  o.extraBalls = static_cast<int>(state.range(0));
  PlayRig rig(o);
  if (!rig.playing() || !physics()) {
    state.SkipWithError("the run ended before the measurement");
    return;
  }
  BareWorld world(rig);
  for (auto _ : state) world.step();
  state.counters["bodies"] = static_cast<double>(world.bodyCount());
}
BENCHMARK(BM_Box2DFloor)->ArgName("extra")->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same busy frame after a minute and after forty minutes of play.
void BM_PlayFrameAfter(benchmark::State& state) {
  RigOptions o;
  o.warmSeconds = 60.0 * static_cast<double>(state.range(0));
  PlayRig rig(o);
  if (!rig.playing()) {
    state.SkipWithError("the run ended before the measurement");
    return;
  }
  for (auto _ : state) rig.frame();
  state.counters["bodies_in_world"] = static_cast<double>(physics() ? physics()->bodyCount() : 0);
  state.counters["components"] = static_cast<double>(rig.engine().components().size());
}
BENCHMARK(BM_PlayFrameAfter)->ArgName("minutes")->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
