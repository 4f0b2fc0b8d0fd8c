#include "box3.h"

#include <cfloat>

Box3::Box3(const Point3& a, const Point3& b) {
  for (int k = 0; k < 3; ++k) {
    pmin[k] = a[k] < b[k] ? a[k] : b[k];
    pmax[k] = a[k] < b[k] ? b[k] : a[k];
  }
}

void Box3::Init() {
  pmin = Point3(FLT_MAX, FLT_MAX, FLT_MAX);
  pmax = Point3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

Box3& Box3::operator+=(const Point3& p) {
  // Each comparison fails for NaN, which leaves that axis as it was.
  for (int k = 0; k < 3; ++k) {
    if (p[k] < pmin[k]) pmin[k] = p[k];
    if (p[k] > pmax[k]) pmax[k] = p[k];
  }
  return *this;
}

Box3& Box3::operator+=(const Box3& b) {
  // Tested explicitly: a box can be empty on one axis only, and a per-axis
  // union would take the other axes of it.
  if (b.IsEmpty()) return *this;
  if (IsEmpty()) {
    *this = b;
    return *this;
  }
  for (int k = 0; k < 3; ++k) {
    if (b.pmin[k] < pmin[k]) pmin[k] = b.pmin[k];
    if (b.pmax[k] > pmax[k]) pmax[k] = b.pmax[k];
  }
  return *this;
}

void Box3::EnlargeBy(float s) {
  if (IsEmpty()) return;
  const Point3 d(s, s, s);
  pmin -= d;
  pmax += d;
}

Point3 Box3::Center() const {
  if (IsEmpty()) return Point3();
  // Halves first so that boxes near the float limits do not overflow.
  return pmin * 0.5f + pmax * 0.5f;
}

Point3 Box3::Width() const {
  if (IsEmpty()) return Point3();
  return pmax - pmin;
}

bool Box3::Contains(const Point3& p) const {
  return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y && p.z >= pmin.z &&
         p.z <= pmax.z;
}

Point3 Box3::operator[](int i) const {
  return Point3((i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z);
}

Box3 operator*(const Box3& box, const Matrix3& m) {
  Box3 out;
  if (box.IsEmpty()) return out;
  for (int i = 0; i < 8; ++i) out += box[i] * m;
  return out;
}
