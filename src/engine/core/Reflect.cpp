/*
 * Reads, writes and calls a component's named entries by handing a short-lived visitor to its
 * reflect(), which reports the entries back one at a time. Each visitor keeps what it needs from
 * that pass: a JSON copy of the values, the outcome of one assignment, a matching callable or a
 * method's name. The free functions at the end build a visitor, run the pass and turn what it
 * holds into a result. Text given to setField goes through JSON first, so the field's own type
 * decides whether the value fits.
 */
#include "engine/core/Reflect.h"

#include "engine/core/Component.h"

namespace eng {

Json toJson(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
Json toJson(const Vec2& v) { return Json::array({v.x, v.y}); }
Json toJson(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }

namespace {

class Dumper : public Reflector {
 public:
  Json out = Json::object();
  void field(const char* n, bool& v) override { out[n] = v; }
  void field(const char* n, int& v) override { out[n] = v; }
  void field(const char* n, float& v) override { out[n] = v; }
  void field(const char* n, double& v) override { out[n] = v; }
  void field(const char* n, std::string& v) override { out[n] = v; }
  void field(const char* n, Color& v) override { out[n] = toJson(v); }
  void field(const char* n, Vec2& v) override { out[n] = toJson(v); }
  void field(const char* n, Vec3& v) override { out[n] = toJson(v); }
  // The getter runs during the pass, so a dump holds its result as of that moment.
  void readonly(const char* n, std::function<Json()> get) override { out[n] = get(); }
  void op(const char*, std::function<void(const Args&)>) override {}
};

// Parses the text form of a value; plain words are taken as strings.
bool parseValue(const std::string& text, Json& out) {
  try {
    out = Json::parse(text);
    return true;
  } catch (...) {
    // JSON knows only lowercase true and false, so the capitalised words fail to parse and would
    // otherwise end up as strings, which a bool field refuses.
    if (text == "True") {
      out = true;
      return true;
    }
    if (text == "False") {
      out = false;
      return true;
    }
    out = text;
    return true;
  }
}

// May leave dst partly filled on failure, so callers read into a local array and copy it only on
// success. The length must match exactly: [1,0,0] is refused for a Color, which needs four
// numbers.
bool readFloats(const Json& j, float* dst, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    dst[i] = j[i].get<float>();
  }
  return true;
}

// Assigns to the first entry with the given name. found without ok means that the entry exists but
// did not take the value.
class Setter : public Reflector {
 public:
  Setter(std::string name, Json value) : name_(std::move(name)), value_(std::move(value)) {}
  bool found = false, ok = false, readOnly = false;
  void field(const char* n, bool& v) override {
    if (!match(n)) return;
    if (value_.is_boolean()) v = value_.get<bool>(), ok = true;
    else if (value_.is_number_integer()) v = value_.get<long long>() != 0, ok = true;
  }
  void field(const char* n, int& v) override {
    if (!match(n)) return;
    // Only whole numbers fit: 3 is stored, true becomes 1, and 1.5 leaves the field unchanged with
    // ok false.
    if (value_.is_number_integer()) v = value_.get<int>(), ok = true;
    else if (value_.is_boolean()) v = value_.get<bool>() ? 1 : 0, ok = true;
  }
  void field(const char* n, float& v) override {
    if (match(n) && value_.is_number()) v = value_.get<float>(), ok = true;
  }
  void field(const char* n, double& v) override {
    if (match(n) && value_.is_number()) v = value_.get<double>(), ok = true;
  }
  void field(const char* n, std::string& v) override {
    if (!match(n)) return;
    // Text that parsed as something other than a string is written back as compact JSON, so 3 is
    // stored as "3" but 1.50 becomes "1.5". Quote the value to keep its exact spelling.
    v = value_.is_string() ? value_.get<std::string>() : value_.dump();
    ok = true;
  }
  void field(const char* n, Color& v) override {
    if (!match(n)) return;
    float f[4];
    if (readFloats(value_, f, 4)) v = {f[0], f[1], f[2], f[3]}, ok = true;
  }
  void field(const char* n, Vec2& v) override {
    if (!match(n)) return;
    float f[2];
    if (readFloats(value_, f, 2)) v = {f[0], f[1]}, ok = true;
  }
  void field(const char* n, Vec3& v) override {
    if (!match(n)) return;
    float f[3];
    if (readFloats(value_, f, 3)) v = {f[0], f[1], f[2]}, ok = true;
  }
  void readonly(const char* n, std::function<Json()>) override {
    if (match(n)) readOnly = true;
  }
  void op(const char*, std::function<void(const Args&)>) override {}

 private:
  // Claims the name once, so a later entry with the same name is ignored.
  bool match(const char* n) {
    if (found || name_ != n) return false;
    found = true;
    return true;
  }
  std::string name_;
  Json value_;
};

// Hears nothing: the finders below listen for one kind of entry only.
class DeafReflector : public Reflector {
 public:
  void field(const char*, bool&) override {}
  void field(const char*, int&) override {}
  void field(const char*, float&) override {}
  void field(const char*, double&) override {}
  void field(const char*, std::string&) override {}
  void field(const char*, Color&) override {}
  void field(const char*, Vec2&) override {}
  void field(const char*, Vec3&) override {}
  void readonly(const char*, std::function<Json()>) override {}
  void op(const char*, std::function<void(const Args&)>) override {}
};

class OpFinder : public DeafReflector {
 public:
  explicit OpFinder(std::string name) : name_(std::move(name)) {}
  std::function<void(const Args&)> fn;
  void op(const char* n, std::function<void(const Args&)> f) override {
    // Keeps the first operation of that name without running it; callOp runs it once the pass is
    // over.
    if (!fn && name_ == n) fn = std::move(f);
  }

 private:
  std::string name_;
};

class MethodNamer : public DeafReflector {
 public:
  explicit MethodNamer(const MethodKey& key) : key_(key) {}
  const char* name = nullptr;
  void method(const char* n, const MethodKey& k) override {
    if (!name && k == key_) name = n;
  }

 private:
  MethodKey key_;
};

}  // namespace

std::string opNameOf(Component& c, const MethodKey& key) {
  MethodNamer n(key);
  c.reflect(n);
  return n.name ? std::string(n.name) : std::string();
}

Json dumpFields(Component& c) {
  Dumper d;
  c.reflect(d);
  return d.out;
}

Json getField(Component& c, const std::string& name) {
  // Reads through a full dump, so every read-only getter runs even when one field is wanted.
  Json all = dumpFields(c);
  return all.contains(name) ? all[name] : Json();
}

bool setField(Component& c, const std::string& name, const std::string& value, std::string* why) {
  Json v;
  parseValue(value, v);
  Setter s(name, v);
  c.reflect(s);
  if (!s.found) {
    if (why) *why = std::string("no field '") + name + "' on " + c.typeName();
    return false;
  }
  // Must come before the ok test: a read-only entry never sets ok and would be reported as a value
  // that does not fit.
  if (s.readOnly) {
    if (why) *why = std::string("field '") + name + "' is read-only";
    return false;
  }
  if (!s.ok) {
    if (why) *why = std::string("value '") + value + "' does not fit field '" + name + "'";
    return false;
  }
  return true;
}

bool callOp(Component& c, const std::string& name, const Args& args) {
  OpFinder f(name);
  c.reflect(f);
  if (!f.fn) return false;
  f.fn(args);
  return true;
}

bool hasOp(Component& c, const std::string& name) {
  OpFinder f(name);
  c.reflect(f);
  return static_cast<bool>(f.fn);
}

}  // namespace eng
