// Box3: an axis-aligned box of two corners.
//
// The empty box is a well-defined state: pmin = (+FLT_MAX, ...) and pmax =
// (-FLT_MAX, ...), so that adding any finite point makes it the box of that
// point. A box counts as empty when pmin exceeds pmax on any axis. A new box
// is empty, and the union of no points is the empty box.
#pragma once

#include <type_traits>

#include "matrix3.h"
#include "point.h"

class Box3 {
 public:
  Point3 pmin;
  Point3 pmax;

  // The empty box.
  Box3() { Init(); }
  // The smallest box holding both points (per axis the smaller and the larger
  // coordinate), so the order of the two does not matter.
  Box3(const Point3& a, const Point3& b);

  // Makes the box empty.
  void Init();
  // True when pmin exceeds pmax on some axis.
  bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

  // Enlarges the box to hold p. A NaN coordinate is ignored on its axis.
  Box3& operator+=(const Point3& p);
  // Enlarges the box to hold b; an empty b changes nothing, and an empty box
  // becomes b.
  Box3& operator+=(const Box3& b);
  // Moves every side outwards by s (inwards for s < 0, which may leave the
  // box empty). An empty box stays empty.
  void EnlargeBy(float s);

  // The middle of the box; (0, 0, 0) for an empty box.
  Point3 Center() const;
  // pmax - pmin, the extent on each axis; (0, 0, 0) for an empty box.
  Point3 Width() const;
  // True when p lies inside or on the box; an empty box contains nothing.
  bool Contains(const Point3& p) const;

  // Corner i (i taken modulo 8): bit 0 set takes x from pmax (else pmin),
  // bit 1 y, bit 2 z. Corner 0 is pmin, corner 7 pmax. Meaningless for an
  // empty box.
  Point3 operator[](int i) const;
};

// Arrays of boxes are handed to the spatial-acceleration code with a byte
// stride: keep the two corners packed.
static_assert(sizeof(Box3) == 24 && std::is_standard_layout_v<Box3> &&
              std::is_trivially_copyable_v<Box3>);

// The smallest box holding the eight corners of box transformed by m (as
// points, translation included); an empty box stays empty.
Box3 operator*(const Box3& box, const Matrix3& m);
