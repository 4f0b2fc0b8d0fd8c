// Barycentric coordinates of a point with respect to a triangle.
#pragma once

#include "point.h"

// The barycentric coordinates (b0, b1, b2) of p in the triangle (p0, p1, p2),
// so that p's projection onto the triangle's plane is b0 p0 + b1 p1 + b2 p2
// with b0 + b1 + b2 = 1.
// - The triangle is projected along the dominant axis k of its normal
//   n = (p1 - p0) ^ (p2 - p0) (Point3::ZorComponent) and solved in the other
//   two axes, in single precision.
// - A degenerate triangle (n[k] == 0: coincident or collinear corners)
//   answers (-1, 1, 1).
// - A b0 just below zero (-1e-6 < b0 < 0, rounding on the edge p1-p2) is
//   added to the largest of (b0, b1, b2) by absolute value and set to 0.
//   Other negative coordinates are answered as they are: p lies outside.
// Corners answer (1, 0, 0), (0, 1, 0) and (0, 0, 1).
Point3 BaryCoords(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p);

// The same in the plane: the 2D points are taken as (x, y, 0), so the
// answers, the degenerate rule and the rounding rule are those above.
Point3 BaryCoords(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p);
