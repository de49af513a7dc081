// Fields and operations by name: set, get, call, and the reasons a bad value is refused.
#include <gtest/gtest.h>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"

using namespace eng;

namespace {

// Carries one field of each kind the cases below set, plus a computed value and two operations.
// The tests count on the starting values: count is 3, so one bump gives 4.
class Exposed : public Component {
 public:
  const char* typeName() const override { return "Exposed"; }
  bool flag = false;
  int count = 3;
  float speed = 1.5f;
  double time = 0;
  std::string label = "x";
  Color tint;
  Vec2 where;
  Vec3 place;
  Args lastArgs;
  int calls = 0;
  void reflect(Reflector& r) override {
    r.field("flag", flag);
    r.field("count", count);
    r.field("speed", speed);
    r.field("time", time);
    r.field("label", label);
    r.field("tint", tint);
    r.field("where", where);
    r.field("place", place);
    // Worked out from count each time it is read, so a count of 5 reads as 10. There is nothing to
    // store into, which is why setting it is refused.
    r.readonly("doubled", [this] { return Json(count * 2); });
    // The arguments are copied, so a test can compare them after the call has returned, and the
    // counter shows how often the body ran.
    r.op("record", [this](const Args& a) {
      lastArgs = a;
      ++calls;
    });
    r.op0("bump", [this] { ++count; });
  }
};

// One accepted assignment: the text goes in as typed, and the value read back is compared with the
// parsed JSON.
struct SetCase {
  const char* field;
  const char* text;
  const char* expectJson;  // the field afterwards, as JSON text
};

class ReflectSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(ReflectSet, Accepted) {
  Engine engine;
  auto* c = engine.createObject("o")->addComponent<Exposed>();
  std::string why;
  // Stops here on refusal, since reading the field back would then only show its old value.
  ASSERT_TRUE(setField(*c, GetParam().field, GetParam().text, &why)) << why;
  EXPECT_EQ(getField(*c, GetParam().field), Json::parse(GetParam().expectJson));
}

// Conversions worth keeping: a flag takes True and 1, an int takes false as 0, and a string takes
// either bare text or a JSON string, whose outer quotes are not stored.
INSTANTIATE_TEST_SUITE_P(Values, ReflectSet,
                         ::testing::Values(SetCase{"flag", "true", "true"}, SetCase{"flag", "True", "true"},
                                           SetCase{"flag", "1", "true"}, SetCase{"count", "-4", "-4"},
                                           SetCase{"count", "false", "0"}, SetCase{"speed", "2", "2.0"},
                                           SetCase{"speed", "0.25", "0.25"}, SetCase{"time", "12.5", "12.5"},
                                           SetCase{"label", "\"two words\"", "\"two words\""},
                                           SetCase{"label", "plain", "\"plain\""},
                                           SetCase{"tint", "[1,0,0.5,1]", "[1.0,0.0,0.5,1.0]"},
                                           SetCase{"where", "[3,-2]", "[3.0,-2.0]"},
                                           SetCase{"place", "[1,2,3]", "[1.0,2.0,3.0]"}));

struct RejectCase {
  const char* field;
  const char* text;
  const char* reasonPart;
};

class ReflectReject : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ReflectReject, RefusedWithAReasonAndUnchanged) {
  Engine engine;
  auto* c = engine.createObject("o")->addComponent<Exposed>();
  // A snapshot of the whole component, so a half-applied value is caught too: for where, [1,"a"]
  // must not leave x at 1.
  Json before = dumpFields(*c);
  std::string why;
  EXPECT_FALSE(setField(*c, GetParam().field, GetParam().text, &why));
  // Only a part of the reason is matched, so the wording around it is free to change.
  EXPECT_NE(why.find(GetParam().reasonPart), std::string::npos) << why;
  EXPECT_EQ(dumpFields(*c), before);
}

// Conversion is not symmetric: an int accepts false in the cases above, yet a float refuses true.
// A fraction is refused for an int, not cut to 1, and a colour needs all four numbers.
INSTANTIATE_TEST_SUITE_P(Values, ReflectReject,
                         ::testing::Values(RejectCase{"nope", "1", "no field 'nope'"},
                                           RejectCase{"doubled", "8", "read-only"},
                                           RejectCase{"count", "1.5", "does not fit"},
                                           RejectCase{"count", "many", "does not fit"},
                                           RejectCase{"speed", "true", "does not fit"},
                                           RejectCase{"flag", "maybe", "does not fit"},
                                           RejectCase{"tint", "[1,0,0]", "does not fit"},
                                           RejectCase{"where", "[1,\"a\"]", "does not fit"}));

TEST(Reflect, DumpShowsFieldsAndReadOnlyValues) {
  Engine engine;
  auto* c = engine.createObject("o")->addComponent<Exposed>();
  // Written straight to the member, past setField, to show that the dump reads the live values.
  c->count = 5;
  Json all = dumpFields(*c);
  EXPECT_EQ(all["count"], 5);
  EXPECT_EQ(all["doubled"], 10);
  EXPECT_EQ(all["label"], "x");
  EXPECT_FALSE(all.contains("record")) << "operations are not fields";
  EXPECT_TRUE(getField(*c, "missing").is_null());
}

TEST(Reflect, CallPassesArgumentsAndRefusesUnknownNames) {
  Engine engine;
  auto* c = engine.createObject("o")->addComponent<Exposed>();
  EXPECT_TRUE(callOp(*c, "record", {"a", "2"}));
  EXPECT_EQ(c->lastArgs, (Args{"a", "2"}));
  EXPECT_TRUE(callOp(*c, "bump"));
  EXPECT_EQ(c->count, 4);
  EXPECT_FALSE(callOp(*c, "missing"));
  EXPECT_FALSE(callOp(*c, "count")) << "a field is not an operation";
  EXPECT_TRUE(hasOp(*c, "bump"));
  EXPECT_FALSE(hasOp(*c, "speed"));
  // One record call was made, so neither bump nor the refused names ended up in it.
  EXPECT_EQ(c->calls, 1);
}

TEST(Reflect, FindByTypeNamePrefersAnActiveComponent) {
  Engine engine;
  Object* hidden = engine.createObject("hidden");
  // Created first and then hidden, so a search that simply took the earliest match would return
  // the wrong component.
  auto* first = hidden->addComponent<Exposed>();
  hidden->setActive(false);
  auto* second = engine.createObject("shown")->addComponent<Exposed>();
  EXPECT_EQ(engine.findByTypeName("Exposed"), second);
  second->object()->setActive(false);
  EXPECT_EQ(engine.findByTypeName("Exposed"), first) << "any one when none is active";
  EXPECT_EQ(engine.findByTypeName("Nothing"), nullptr);
}

}  // namespace
