#pragma once
// Fields and operations a behaviour exposes by name: delayed calls name operations, and the
// headless runner's `set`, `call`, `state` and `inspect` reach fields and operations through this.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Method.h"

namespace eng {

using Json = nlohmann::json;
using Args = std::vector<std::string>;

class Reflector {
 public:
  virtual ~Reflector() = default;
  virtual void field(const char* name, bool& v) = 0;
  virtual void field(const char* name, int& v) = 0;
  virtual void field(const char* name, float& v) = 0;
  virtual void field(const char* name, double& v) = 0;
  virtual void field(const char* name, std::string& v) = 0;
  virtual void field(const char* name, Color& v) = 0;
  virtual void field(const char* name, Vec2& v) = 0;
  virtual void field(const char* name, Vec3& v) = 0;
  // A read-only value computed on demand (shown by `state`, refused by `set`).
  virtual void readonly(const char* name, std::function<Json()> get) = 0;
  virtual void op(const char* name, std::function<void(const Args&)> fn) = 0;

  // Convenience for operations without arguments.
  void op0(const char* name, std::function<void()> fn) {
    op(name, [fn = std::move(fn)](const Args&) { fn(); });
  }
  // An operation that is a member of the behaviour: callable by name like any other, and the name
  // that a typed delayed call of it (Component::invoke(&T::op, ...)) answers to.
  template <class T>
  void op0(const char* name, T* self, void (T::*fn)()) {
    method(name, MethodKey::of(fn));
    op(name, [self, fn](const Args&) { (self->*fn)(); });
  }
  // Seen for every member operation registered as above, before its op().
  virtual void method(const char* /*name*/, const MethodKey& /*key*/) {}
};

// Converts JSON values to and from the field types.
Json toJson(const Color& c);
Json toJson(const Vec2& v);
Json toJson(const Vec3& v);

class Component;

// Every exposed field as one JSON object.
Json dumpFields(Component& c);
// Sets a field from its text form ("true", "3", "1.5", "[1,0,0,1]", "\"text\""). Returns false with a
// reason when the field is unknown, read-only or the value does not parse.
bool setField(Component& c, const std::string& name, const std::string& value, std::string* why = nullptr);
// Reads one field; null when unknown.
Json getField(Component& c, const std::string& name);
// Runs a registered operation. Returns false when none has that name.
bool callOp(Component& c, const std::string& name, const Args& args = {});
bool hasOp(Component& c, const std::string& name);
// The name a member operation was registered under (see Reflector::op0); empty when none.
std::string opNameOf(Component& c, const MethodKey& key);

}  // namespace eng
