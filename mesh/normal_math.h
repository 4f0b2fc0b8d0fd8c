// Internal: the face-normal and corner-angle formulas shared by the
// normal-data generator and the specified normals, so that both compute the
// same floats from the same positions. Not installed.
#pragma once

#include <algorithm>
#include <cmath>

#include "point.h"

namespace VornMeshDetail {

// The unit vector along v with one reciprocal of the length and three
// products (a division per component costs far more in the normal passes);
// (0, 0, 0) for the zero vector, never NaN from it. Within a rounding or two
// of Point3::Normalize: in single precision while the squared length is well
// inside the float range, where nothing is lost, and in double precision for
// tiny and huge vectors, whose squares would underflow or overflow.
inline Point3 UnitVector(const Point3& v) {
  const float squareF = v.x * v.x + v.y * v.y + v.z * v.z;
  if (squareF > 1e-30f && squareF < 1e30f) {
    const float inverse = 1.0f / std::sqrt(squareF);
    return Point3(v.x * inverse, v.y * inverse, v.z * inverse);
  }
  const double x = v.x, y = v.y, z = v.z;
  const double square = x * x + y * y + z * z;
  if (square == 0.0) return Point3();
  const double inverse = 1.0 / std::sqrt(square);
  return Point3(static_cast<float>(x * inverse), static_cast<float>(y * inverse), static_cast<float>(z * inverse));
}

// The unit normal of the triangle (p0, p1, p2): unit((p2 - p1) x (p0 - p1))
// (UnitVector); zero for a degenerate triangle.
inline Point3 TriangleNormal(const Point3& p0, const Point3& p1, const Point3& p2) {
  return UnitVector((p2 - p1) ^ (p0 - p1));
}

// The unit direction from `from` to `to`, normalised in single precision
// with one reciprocal of the length; zero when the two points coincide (or
// the length underflows).
inline Point3 EdgeDirection(const Point3& from, const Point3& to) {
  const Point3 d = to - from;
  const float length = d.FLength();
  if (length == 0.0f) return Point3();
  const float inverse = 1.0f / length;
  return Point3(d.x * inverse, d.y * inverse, d.z * inverse);
}

// The angle at a corner between the unit direction `in` of the edge arriving
// there and the unit direction `out` of the edge leaving it:
// acos(-(in . out)), the cosine clamped to [-1, 1] so that rounding never
// gives NaN.
inline float CornerAngle(const Point3& in, const Point3& out) {
  return std::acos(std::clamp(-(in % out), -1.0f, 1.0f));
}

}  // namespace VornMeshDetail
