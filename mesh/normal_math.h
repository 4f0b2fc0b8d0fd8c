// Internal: the face-normal and corner-angle formulas shared by the
// normal-data generator and the specified normals, so that both compute the
// same floats from the same positions. Not installed.
#pragma once

#include <algorithm>
#include <cmath>

#include "point.h"

namespace VornMeshDetail {

// The unit normal of the triangle (p0, p1, p2): unit((p2 - p1) x (p0 - p1)),
// normalised in double precision; zero for a degenerate triangle.
inline Point3 TriangleNormal(const Point3& p0, const Point3& p1, const Point3& p2) {
  return ((p2 - p1) ^ (p0 - p1)).Normalize();
}

// The unit direction from `from` to `to`, normalised in single precision;
// zero when the two points coincide.
inline Point3 EdgeDirection(const Point3& from, const Point3& to) { return (to - from).FNormalize(); }

// The angle at a corner between the unit direction `in` of the edge arriving
// there and the unit direction `out` of the edge leaving it:
// acos(-(in . out)), the cosine clamped to [-1, 1] so that rounding never
// gives NaN.
inline float CornerAngle(const Point3& in, const Point3& out) {
  return std::acos(std::clamp(-(in % out), -1.0f, 1.0f));
}

}  // namespace VornMeshDetail
