// Small vector value types of the host geometry library.
//
// Point3 is the workhorse: three floats, laid out exactly as three consecutive
// floats with nothing else, so arrays of it and records holding it can be
// written to and read from files as they lie in memory. Point2 and Point4 are
// its two- and four-float companions; IPoint2 and IPoint3 hold integer window
// positions (IPoint3 carries a depth in z).
//
// Conventions shared by every type here:
// - The default constructor gives all components 0.
// - operator[] takes a component index; an index below 0 reads the first
//   component and one past the last reads the last (never out of the object).
// - Comparisons are exact, component by component (so -0 equals 0 and a NaN
//   component never compares equal).
#pragma once

#include <cmath>
#include <type_traits>

// ---------------------------------------------------------------------------
// Point3
// ---------------------------------------------------------------------------

struct Point3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  // (0, 0, 0).
  constexpr Point3() = default;
  // Takes any arithmetic arguments (floats, doubles, ints) through one
  // constructor, so that mixed argument types never make a call ambiguous.
  // Doubles are rounded to the nearest float.
  constexpr Point3(double ax, double ay, double az)
      : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)) {}

  // Component i (0 = x, 1 = y, 2 = z); i < 0 reads x, i > 2 reads z.
  constexpr float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : z); }
  constexpr const float& operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : z); }

  constexpr Point3 operator-() const { return Point3(-x, -y, -z); }
  constexpr Point3& operator+=(const Point3& b) { x += b.x; y += b.y; z += b.z; return *this; }
  constexpr Point3& operator-=(const Point3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
  constexpr Point3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  // Divides each component by s (IEEE rules: s == 0 gives infinities or NaN).
  constexpr Point3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

  // x^2 + y^2 + z^2 in single precision (exact comparisons with 0 and 1 are
  // meaningful on this value; it underflows to 0 for components below ~1e-19).
  constexpr float LengthSquared() const { return x * x + y * y + z * z; }
  // The Euclidean length, summed in double precision so that neither very
  // small nor very large vectors underflow or overflow before the root.
  // 0 exactly for the zero vector.
  float Length() const {
    const double dx = x, dy = y, dz = z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  // The single-precision length sqrt(LengthSquared()): faster, but 0 for
  // vectors whose squared length underflows and infinite when it overflows.
  float FLength() const { return std::sqrt(LengthSquared()); }

  // The unit vector along this one; *this is not changed. The zero vector
  // (and any vector whose Length() is 0) answers (0, 0, 0), never NaN. A
  // non-finite component gives a non-finite result.
  [[nodiscard]] Point3 Normalize() const {
    const double dx = x, dy = y, dz = z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len == 0.0) return Point3();
    return Point3(dx / len, dy / len, dz / len);
  }
  // Normalize() computed in single precision with FLength(); a vector whose
  // FLength() is 0 answers (0, 0, 0). *this is not changed.
  [[nodiscard]] Point3 FNormalize() const {
    const float len = FLength();
    if (len == 0.0f) return Point3();
    return Point3(x / len, y / len, z / len);
  }

  // Dot product this . b (the same as the operator %).
  constexpr float DotProd(const Point3& b) const { return x * b.x + y * b.y + z * b.z; }
  // Cross product this x b (the same as the operator ^).
  constexpr Point3 CrossProd(const Point3& b) const {
    return Point3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
  }

  // Index (0, 1, 2) of the component with the largest absolute value; on a
  // tie the lower index wins, so (0, 0, 0) answers 0 and (1, -1, 0) answers 0.
  // A NaN component counts as smaller than any number (all NaN answers 0).
  int ZorComponent() const {
    const auto mag = [](float v) {
      const float a = std::fabs(v);
      return a == a ? a : -1.0f;
    };
    int k = 0;
    float best = mag(x);
    if (mag(y) > best) { k = 1; best = mag(y); }
    if (mag(z) > best) k = 2;
    return k;
  }
};

// Records holding Point3 are stored as raw memory images: keep it three packed
// floats.
static_assert(sizeof(Point3) == 12, "Point3 must be three packed floats");
static_assert(std::is_standard_layout_v<Point3>, "Point3 must be standard layout");
static_assert(std::is_trivially_copyable_v<Point3>, "Point3 must be trivially copyable");

constexpr Point3 operator+(const Point3& a, const Point3& b) { return Point3(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr Point3 operator-(const Point3& a, const Point3& b) { return Point3(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr Point3 operator*(const Point3& a, float s) { return Point3(a.x * s, a.y * s, a.z * s); }
constexpr Point3 operator*(float s, const Point3& a) { return Point3(a.x * s, a.y * s, a.z * s); }
// Divides each component by s (IEEE rules: s == 0 gives infinities or NaN).
constexpr Point3 operator/(const Point3& a, float s) { return Point3(a.x / s, a.y / s, a.z / s); }
// Component-wise product (a.x * b.x, a.y * b.y, a.z * b.z).
constexpr Point3 operator*(const Point3& a, const Point3& b) { return Point3(a.x * b.x, a.y * b.y, a.z * b.z); }
// Dot product.
constexpr float operator%(const Point3& a, const Point3& b) { return a.DotProd(b); }
// Cross product a x b.
constexpr Point3 operator^(const Point3& a, const Point3& b) { return a.CrossProd(b); }
constexpr bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(const Point3& a, const Point3& b) { return !(a == b); }

// Free forms of the members above.
constexpr float DotProd(const Point3& a, const Point3& b) { return a.DotProd(b); }
constexpr Point3 CrossProd(const Point3& a, const Point3& b) { return a.CrossProd(b); }
inline float Length(const Point3& v) { return v.Length(); }
// The unit vector along v; (0, 0, 0) for the zero vector (see Point3::Normalize).
inline Point3 Normalize(const Point3& v) { return v.Normalize(); }
// Single-precision normalisation; (0, 0, 0) for the zero vector.
inline Point3 FNormalize(const Point3& v) { return v.FNormalize(); }

// ---------------------------------------------------------------------------
// Point2, Point4
// ---------------------------------------------------------------------------

struct Point2 {
  float x = 0.0f;
  float y = 0.0f;

  // (0, 0).
  constexpr Point2() = default;
  // Any arithmetic arguments; doubles are rounded to the nearest float.
  constexpr Point2(double ax, double ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}

  // Component i (0 = x, 1 = y); i < 0 reads x, i > 1 reads y.
  constexpr float& operator[](int i) { return i <= 0 ? x : y; }
  constexpr const float& operator[](int i) const { return i <= 0 ? x : y; }

  constexpr Point2 operator-() const { return Point2(-x, -y); }
};
static_assert(sizeof(Point2) == 8 && std::is_standard_layout_v<Point2>);

constexpr Point2 operator+(const Point2& a, const Point2& b) { return Point2(a.x + b.x, a.y + b.y); }
constexpr Point2 operator-(const Point2& a, const Point2& b) { return Point2(a.x - b.x, a.y - b.y); }
constexpr Point2 operator*(const Point2& a, float s) { return Point2(a.x * s, a.y * s); }
constexpr Point2 operator*(float s, const Point2& a) { return Point2(a.x * s, a.y * s); }
constexpr bool operator==(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const Point2& a, const Point2& b) { return !(a == b); }

// Four floats: homogeneous (clip-space) positions and RGBA colours.
struct Point4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  // (0, 0, 0, 0).
  constexpr Point4() = default;
  // Any arithmetic arguments; doubles are rounded to the nearest float.
  constexpr Point4(double ax, double ay, double az, double aw)
      : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)),
        w(static_cast<float>(aw)) {}
  // (p.x, p.y, p.z, aw).
  constexpr Point4(const Point3& p, float aw) : x(p.x), y(p.y), z(p.z), w(aw) {}

  // Component i (0 = x .. 3 = w); i < 0 reads x, i > 3 reads w.
  constexpr float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr const float& operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};
static_assert(sizeof(Point4) == 16 && std::is_standard_layout_v<Point4>);

constexpr bool operator==(const Point4& a, const Point4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(const Point4& a, const Point4& b) { return !(a == b); }

// ---------------------------------------------------------------------------
// IPoint2, IPoint3: integer window positions (IPoint3::z is a depth)
// ---------------------------------------------------------------------------

struct IPoint2 {
  int x = 0;
  int y = 0;

  // (0, 0).
  constexpr IPoint2() = default;
  constexpr IPoint2(int ax, int ay) : x(ax), y(ay) {}

  // Component i (0 = x, 1 = y); i < 0 reads x, i > 1 reads y.
  constexpr int& operator[](int i) { return i <= 0 ? x : y; }
  constexpr const int& operator[](int i) const { return i <= 0 ? x : y; }
};
static_assert(sizeof(IPoint2) == 8 && std::is_standard_layout_v<IPoint2>);

// Plain int arithmetic: callers keep window coordinates far from the int
// limits, where a sum or difference would overflow.
constexpr IPoint2 operator+(const IPoint2& a, const IPoint2& b) { return IPoint2(a.x + b.x, a.y + b.y); }
constexpr IPoint2 operator-(const IPoint2& a, const IPoint2& b) { return IPoint2(a.x - b.x, a.y - b.y); }
constexpr bool operator==(const IPoint2& a, const IPoint2& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const IPoint2& a, const IPoint2& b) { return !(a == b); }

struct IPoint3 {
  int x = 0;
  int y = 0;
  int z = 0;

  // (0, 0, 0).
  constexpr IPoint3() = default;
  constexpr IPoint3(int ax, int ay, int az) : x(ax), y(ay), z(az) {}

  // Component i (0 = x, 1 = y, 2 = z); i < 0 reads x, i > 2 reads z.
  constexpr int& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : z); }
  constexpr const int& operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : z); }
};
static_assert(sizeof(IPoint3) == 12 && std::is_standard_layout_v<IPoint3>);

constexpr IPoint3 operator+(const IPoint3& a, const IPoint3& b) { return IPoint3(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr IPoint3 operator-(const IPoint3& a, const IPoint3& b) { return IPoint3(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr bool operator==(const IPoint3& a, const IPoint3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(const IPoint3& a, const IPoint3& b) { return !(a == b); }
