#include "barycentric.h"

Point3 BaryCoords(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p) {
  const Point3 e1 = p1 - p0;
  const Point3 e2 = p2 - p0;
  const Point3 d = p - p0;
  const Point3 n = e1 ^ e2;
  const int k = n.ZorComponent();
  // n[k] is the largest component by magnitude, so it is 0 only when the
  // whole normal is: the triangle has no area.
  if (n[k] == 0.0f) return Point3(-1.0f, 1.0f, 1.0f);

  // Solve in the two axes that follow k cyclically, which keeps the sign of
  // n[k] as the sign of the projected area.
  const int i = (k + 1) % 3;
  const int j = (k + 2) % 3;
  Point3 b;
  b.y = (d[i] * e2[j] - d[j] * e2[i]) / n[k];
  b.z = (e1[i] * d[j] - e1[j] * d[i]) / n[k];
  b.x = 1.0f - b.y - b.z;
  if (b.x < 0.0f && b.x > -1e-6f) {
    const int m = b.ZorComponent();
    b[m] += b.x;
    b.x = 0.0f;
  }
  return b;
}

Point3 BaryCoords(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p) {
  return BaryCoords(Point3(p0.x, p0.y, 0.0f), Point3(p1.x, p1.y, 0.0f), Point3(p2.x, p2.y, 0.0f),
                    Point3(p.x, p.y, 0.0f));
}
