#pragma once
// Small value types shared by the engine and the game. World units: y up, 1 unit = 192 canvas units.
#include <cmath>
#include <string>

namespace eng {

constexpr float kCanvasUnitsPerWorldUnit = 192.0f;
// The portrait reference screen: pointer pixels and canvas units are measured on it.
constexpr float kReferenceWidth = 1080.0f;
constexpr float kReferenceHeight = 1920.0f;

struct Vec2 {
  float x = 0, y = 0;
  Vec2() = default;
  Vec2(float x_, float y_) : x(x_), y(y_) {}
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float k) const { return {x * k, y * k}; }
  bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3() = default;
  Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
  bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec2 xy() const { return {x, y}; }
};

// RGBA, each 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  Color() = default;
  Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  static Color from255(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
  }
  bool operator==(const Color&) const = default;
  // The engine's text form, used in log lines: "RGBA(1.000, 0.000, 0.000, 1.000)".
  std::string str() const;
  static Color lerp(const Color& a, const Color& b, float k);
};

// A layout rectangle: size in canvas units, centred on the object's position.
struct RectSize {
  float w = 0, h = 0;
  bool operator==(const RectSize&) const = default;
};

inline float clamp01(float k) { return k < 0 ? 0 : (k > 1 ? 1 : k); }
inline float lerpf(float a, float b, float k) { return a + (b - a) * clamp01(k); }

}  // namespace eng
