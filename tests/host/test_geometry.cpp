// Host geometry library: Point3 and companions, Matrix3, Box3, BaryCoords.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/barycentric.h"
#include "host/box3.h"
#include "host/matrix3.h"
#include "host/point.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void ExpectNear3(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A general affine transform: rotation, non-uniform scale, shear and a
// translation, invertible and without mirroring.
Matrix3 Skewed() {
  return Matrix3(Point3(2.0f, 0.5f, 0.0f), Point3(-0.25f, 1.5f, 0.3f), Point3(0.1f, -0.2f, 3.0f),
                 Point3(5.0f, -7.0f, 11.0f));
}

Matrix3 Translation(const Point3& t) {
  Matrix3 m;
  m.SetTrans(t);
  return m;
}

Matrix3 Scaling(float sx, float sy, float sz) {
  return Matrix3(Point3(sx, 0, 0), Point3(0, sy, 0), Point3(0, 0, sz), Point3());
}

// 90 degrees about z: x goes to y, y to -x.
Matrix3 RotZ90() { return Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3()); }

}  // namespace

// ---------------------------------------------------------------------------
// Point3
// ---------------------------------------------------------------------------

TEST(Point3, LayoutIsThreePackedFloats) {
  // Vertex arrays are written to files as they lie in memory.
  const Point3 pts[2] = {Point3(1, 2, 3), Point3(4, 5, 6)};
  float raw[6];
  std::memcpy(raw, pts, sizeof(pts));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw[i], static_cast<float>(i + 1));
}

TEST(Point3, ConstructionAndIndexing) {
  const Point3 zero;
  EXPECT_EQ(zero, Point3(0, 0, 0));
  const Point3 fromDoubles(0.1, 2.5, -3.0);
  EXPECT_EQ(fromDoubles.x, 0.1f);  // rounded to the nearest float
  EXPECT_EQ(fromDoubles.y, 2.5f);
  const Point3 mixed(1, 2.0f, 3.0);  // ints, floats and doubles together
  EXPECT_EQ(mixed, Point3(1.0f, 2.0f, 3.0f));

  Point3 p(7, 8, 9);
  EXPECT_EQ(p[0], 7.0f);
  EXPECT_EQ(p[1], 8.0f);
  EXPECT_EQ(p[2], 9.0f);
  p[1] = -1.0f;
  EXPECT_EQ(p.y, -1.0f);
  // Out-of-range indices stay inside the object.
  EXPECT_EQ(p[-5], 7.0f);
  EXPECT_EQ(p[3], 9.0f);
}

TEST(Point3, ArithmeticOperators) {
  const Point3 a(1, -2, 3);
  const Point3 b(4, 5, -6);
  struct Case {
    const char* what;
    Point3 got;
    Point3 want;
  } cases[] = {
      {"a + b", a + b, Point3(5, 3, -3)},
      {"a - b", a - b, Point3(-3, -7, 9)},
      {"-a", -a, Point3(-1, 2, -3)},
      {"a * 2", a * 2.0f, Point3(2, -4, 6)},
      {"2 * a", 2.0f * a, Point3(2, -4, 6)},
      {"a / 2", a / 2.0f, Point3(0.5f, -1, 1.5f)},
      {"a * b component-wise", a * b, Point3(4, -10, -18)},
      {"a ^ b", a ^ b, Point3(-3, 18, 13)},
      {"CrossProd(a, b)", CrossProd(a, b), Point3(-3, 18, 13)},
      {"a.CrossProd(b)", a.CrossProd(b), Point3(-3, 18, 13)},
      {"b ^ a", b ^ a, Point3(3, -18, -13)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  EXPECT_EQ(a % b, -24.0f);
  EXPECT_EQ(DotProd(a, b), -24.0f);
  EXPECT_EQ(a.DotProd(b), -24.0f);
  // The cross product is perpendicular to both operands.
  EXPECT_EQ((a ^ b) % a, 0.0f);
  EXPECT_EQ((a ^ b) % b, 0.0f);
  // Right-handed: x ^ y = z.
  EXPECT_EQ(Point3(1, 0, 0) ^ Point3(0, 1, 0), Point3(0, 0, 1));

  Point3 c = a;
  c += b;
  EXPECT_EQ(c, a + b);
  c -= b;
  EXPECT_EQ(c, a);
  c *= 3.0f;
  EXPECT_EQ(c, Point3(3, -6, 9));
  c /= 3.0f;
  EXPECT_EQ(c, a);
}

TEST(Point3, EqualityIsExact) {
  EXPECT_TRUE(Point3(0.0f, 1, 2) == Point3(-0.0f, 1, 2));
  EXPECT_FALSE(Point3(1, 2, 3) == Point3(1, 2, std::nextafter(3.0f, 4.0f)));
  EXPECT_TRUE(Point3(1, 2, 3) != Point3(1, 2, std::nextafter(3.0f, 4.0f)));
  const Point3 withNaN(kNaN, 0, 0);
  EXPECT_FALSE(withNaN == withNaN);
  EXPECT_TRUE(withNaN != withNaN);
}

TEST(Point3, Lengths) {
  const Point3 v(3, 4, 12);
  EXPECT_EQ(v.LengthSquared(), 169.0f);
  EXPECT_EQ(v.Length(), 13.0f);
  EXPECT_EQ(Length(v), 13.0f);
  EXPECT_EQ(v.FLength(), 13.0f);
  EXPECT_EQ(Point3().Length(), 0.0f);

  // Length() sums in double: tiny and huge vectors keep their length where
  // the single-precision formula underflows or overflows.
  const Point3 tiny(3e-30f, 4e-30f, 0);
  EXPECT_EQ(tiny.LengthSquared(), 0.0f);
  EXPECT_EQ(tiny.FLength(), 0.0f);
  EXPECT_NEAR(tiny.Length(), 5e-30f, 1e-35f);
  const Point3 huge(3e30f, 4e30f, 0);
  EXPECT_EQ(huge.FLength(), kInf);
  EXPECT_NEAR(huge.Length(), 5e30f, 1e25f);
}

TEST(Point3, NormalizeGivesUnitVectorsAndZeroForZero) {
  struct Case {
    Point3 in;
    Point3 want;
  } cases[] = {
      {Point3(0, 0, 0), Point3(0, 0, 0)},
      {Point3(-0.0f, 0, -0.0f), Point3(0, 0, 0)},
      {Point3(5, 0, 0), Point3(1, 0, 0)},
      {Point3(0, -2, 0), Point3(0, -1, 0)},
      {Point3(3, 0, 4), Point3(0.6f, 0, 0.8f)},
      {Point3(1e-30f, 0, 0), Point3(1, 0, 0)},  // squared length underflows in float
      {Point3(0, 3e30f, 4e30f), Point3(0, 0.6f, 0.8f)},
  };
  for (const Case& c : cases) {
    const Point3 n = c.in.Normalize();
    ExpectNear3(n, c.want, 1e-6f);
    EXPECT_EQ(Normalize(c.in), n);
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
  }
  // Normalize does not change its operand.
  const Point3 v(0, 0, 7);
  const Point3 u = v.Normalize();
  EXPECT_EQ(v, Point3(0, 0, 7));
  EXPECT_EQ(u, Point3(0, 0, 1));
}

TEST(Point3, FNormalizeNeverAnswersNaN) {
  EXPECT_EQ(Point3().FNormalize(), Point3());
  EXPECT_EQ(FNormalize(Point3()), Point3());
  ExpectNear3(FNormalize(Point3(3, 0, 4)), Point3(0.6f, 0, 0.8f), 1e-6f);
  // The single-precision form gives up on vectors whose squared length
  // underflows, but answers zero rather than NaN.
  const Point3 n = Point3(1e-30f, 0, 0).FNormalize();
  EXPECT_EQ(n, Point3());
}

TEST(Point3, ZorComponentIsLargestMagnitudeLowerIndexOnTies) {
  struct Case {
    Point3 v;
    int want;
  } cases[] = {
      {Point3(0, 0, 0), 0},    {Point3(1, 2, 3), 2},   {Point3(3, 2, 1), 0},
      {Point3(1, -5, 3), 1},   {Point3(-9, 5, 8), 0},  {Point3(0, 0, -1e-30f), 2},
      {Point3(2, 2, 1), 0},    {Point3(1, -2, 2), 1},  {Point3(-4, 1, 4), 0},
      {Point3(kNaN, 1, 0), 1}, {Point3(1, kNaN, 0), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.v.ZorComponent(), c.want) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(PointCompanions, Point2Point4IPoints) {
  EXPECT_EQ(Point2(), Point2(0, 0));
  EXPECT_EQ(Point2(1, 2) + Point2(3, 4), Point2(4, 6));
  EXPECT_EQ(Point2(1, 2) - Point2(3, 5), Point2(-2, -3));
  EXPECT_EQ(Point2(1, 2) * 2.0f, Point2(2, 4));
  EXPECT_EQ(Point2(1, 2)[1], 2.0f);

  const Point4 clip(Point3(1, 2, 3), 4.0f);
  EXPECT_EQ(clip, Point4(1, 2, 3, 4));
  EXPECT_NE(clip, Point4(1, 2, 3, 5));
  EXPECT_EQ(clip[3], 4.0f);
  EXPECT_EQ(clip[9], 4.0f);

  EXPECT_EQ(IPoint3(), IPoint3(0, 0, 0));
  EXPECT_EQ(IPoint3(1, 2, 3) - IPoint3(1, 1, 1), IPoint3(0, 1, 2));
  EXPECT_EQ(IPoint3(1, 2, 3) + IPoint3(1, 1, 1), IPoint3(2, 3, 4));
  EXPECT_EQ(IPoint3(1, 2, 3)[2], 3);
  EXPECT_NE(IPoint3(1, 2, 3), IPoint3(1, 2, 4));
  EXPECT_EQ(IPoint2(5, 6) - IPoint2(1, 1), IPoint2(4, 5));
  EXPECT_EQ(IPoint2(5, 6)[1], 6);
}

// ---------------------------------------------------------------------------
// Matrix3
// ---------------------------------------------------------------------------

TEST(Matrix3, DefaultIsIdentity) {
  const Matrix3 m;
  EXPECT_TRUE(m.IsIdentity());
  EXPECT_EQ(m.GetRow(0), Point3(1, 0, 0));
  EXPECT_EQ(m.GetRow(1), Point3(0, 1, 0));
  EXPECT_EQ(m.GetRow(2), Point3(0, 0, 1));
  EXPECT_EQ(m.GetTrans(), Point3(0, 0, 0));
  EXPECT_EQ(Point3(3, -4, 5) * m, Point3(3, -4, 5));
}

TEST(Matrix3, RowAccess) {
  Matrix3 m = Skewed();
  EXPECT_EQ(m[1], Point3(-0.25f, 1.5f, 0.3f));
  EXPECT_EQ(m.GetRow(3), m.GetTrans());
  m.SetRow(2, Point3(7, 8, 9));
  EXPECT_EQ(m[2], Point3(7, 8, 9));
  m[0] = Point3(1, 1, 1);
  EXPECT_EQ(m.GetRow(0), Point3(1, 1, 1));

  // Rows outside 0-3: GetRow answers zero, SetRow ignores, [] clamps.
  const Matrix3 before = m;
  m.SetRow(4, Point3(99, 99, 99));
  m.SetRow(-1, Point3(99, 99, 99));
  EXPECT_EQ(m, before);
  EXPECT_EQ(m.GetRow(4), Point3());
  EXPECT_EQ(m.GetRow(-1), Point3());
  EXPECT_EQ(m[7], m[3]);
  EXPECT_EQ(m[-2], m[0]);
}

TEST(Matrix3, TranslationMembers) {
  Matrix3 m = Skewed();
  EXPECT_EQ(m.GetTrans(), Point3(5, -7, 11));
  m.NoTrans();
  EXPECT_EQ(m.GetTrans(), Point3());
  EXPECT_EQ(m[0], Skewed()[0]);  // the axes are untouched
  m.SetTrans(Point3(1, 2, 3));
  EXPECT_EQ(Point3() * m, Point3(1, 2, 3));
  m.IdentityMatrix();
  EXPECT_TRUE(m.IsIdentity());
  m.Zero();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(m[r], Point3());
  EXPECT_FALSE(m.IsIdentity());
}

TEST(Matrix3, PointAndVectorTransform) {
  const Matrix3 m = Skewed();
  const Point3 p(1, 2, 3);
  // p * M = p.x row0 + p.y row1 + p.z row2 + row3.
  const Point3 want = m[0] * 1.0f + m[1] * 2.0f + m[2] * 3.0f + m[3];
  ExpectNear3(p * m, want);
  EXPECT_EQ(m.PointTransform(p), p * m);
  // A direction ignores the translation.
  ExpectNear3(m.VectorTransform(p), want - m[3]);
  // The difference of two transformed points is the transformed difference.
  const Point3 q(-4, 0.5f, 2);
  ExpectNear3(p * m - q * m, m.VectorTransform(p - q), 1e-4f);
}

TEST(Matrix3, CompositionAppliesLeftOperandFirst) {
  const Matrix3 t = Translation(Point3(10, 0, 0));
  const Matrix3 r = RotZ90();
  const Point3 p(1, 0, 0);
  // Translate then rotate: (11, 0, 0) turns to (0, 11, 0).
  EXPECT_EQ(p * (t * r), Point3(0, 11, 0));
  // Rotate then translate: (0, 1, 0) moves to (10, 1, 0).
  EXPECT_EQ(p * (r * t), Point3(10, 1, 0));

  // (p * A) * B == p * (A * B) for general matrices.
  const Matrix3 a = Skewed();
  const Matrix3 b = Scaling(0.5f, -2.0f, 1.0f) * Translation(Point3(1, 2, 3));
  const Point3 q(0.3f, -1.2f, 2.5f);
  ExpectNear3((q * a) * b, q * (a * b), 1e-4f);
  Matrix3 c = a;
  c *= b;
  EXPECT_EQ(c, a * b);
  EXPECT_TRUE((Matrix3() * a) == a);
  EXPECT_TRUE((a * Matrix3()) == a);
}

TEST(Matrix3, InverseUndoesTheTransform) {
  const Matrix3 cases[] = {
      Skewed(),
      RotZ90() * Translation(Point3(-3, 4, 100)),
      Scaling(1e-3f, 1e3f, -2.0f),  // mirroring is invertible too
      Translation(Point3(1, 2, 3)),
  };
  const Point3 pts[] = {Point3(0, 0, 0), Point3(1, 2, 3), Point3(-50, 0.25f, 7)};
  for (const Matrix3& m : cases) {
    const Matrix3 inv = Inverse(m);
    EXPECT_TRUE((m * inv).Equals(Matrix3(), 1e-4f));
    EXPECT_TRUE((inv * m).Equals(Matrix3(), 1e-4f));
    for (const Point3& p : pts) ExpectNear3((p * m) * inv, p, 1e-3f);
  }
  EXPECT_TRUE(Inverse(Matrix3()).IsIdentity());
  EXPECT_EQ(Inverse(Translation(Point3(1, 2, 3))).GetTrans(), Point3(-1, -2, -3));
}

TEST(Matrix3, InverseOfSingularIsIdentity) {
  Matrix3 zero;
  zero.Zero();
  const Matrix3 flat = Scaling(1, 1, 0) * Translation(Point3(5, 5, 5));
  const Matrix3 collinearRows(Point3(1, 2, 3), Point3(2, 4, 6), Point3(0, 0, 1), Point3(1, 0, 0));
  // Invertible in exact arithmetic, but the inverse does not fit in floats.
  const Matrix3 nearlyFlat = Scaling(1, 1, 1e-39f);
  const Matrix3 withNaN(Point3(kNaN, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3());
  const Matrix3 infTrans(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(kInf, 0, 0));
  const Matrix3 cases[] = {zero, flat, collinearRows, nearlyFlat, withNaN, infTrans};
  for (const Matrix3& m : cases) EXPECT_TRUE(Inverse(m).IsIdentity());
  // Small but representable scales still invert.
  const Matrix3 small = Inverse(Scaling(1e-20f, 1, 1));
  EXPECT_FLOAT_EQ(small[0].x, 1e20f);
}

TEST(Matrix3, TransposeCarriesNormals) {
  const Matrix3 m = Skewed();
  const Matrix3 t = Transpose(m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t[r][c], m[c][r]);
  EXPECT_EQ(t.GetTrans(), Point3());

  // The normal of a plane, carried by Transpose(Inverse(m)), stays
  // perpendicular to the plane's transformed directions.
  const Point3 u(1, 0, 0);
  const Point3 v(0, 1, 1);
  const Point3 n = u ^ v;
  const Matrix3 normalMatrix = Transpose(Inverse(m));
  const Point3 n2 = normalMatrix.VectorTransform(n);
  EXPECT_NEAR(n2 % m.VectorTransform(u), 0.0f, 1e-5f);
  EXPECT_NEAR(n2 % m.VectorTransform(v), 0.0f, 1e-5f);
}

TEST(Matrix3, ParityTellsMirroring) {
  struct Case {
    const char* what;
    Matrix3 m;
    bool want;
  } cases[] = {
      {"identity", Matrix3(), false},
      {"rotation", RotZ90(), false},
      {"skewed", Skewed(), false},
      {"x negated", Scaling(-1, 1, 1), true},
      {"z negated", Scaling(1, 1, -1), true},
      {"two axes negated", Scaling(-1, -1, 1), false},
      {"all three negated", Scaling(-1, -1, -1), true},
      {"rows swapped", Matrix3(Point3(0, 1, 0), Point3(1, 0, 0), Point3(0, 0, 1), Point3()), true},
      {"flat", Scaling(1, 1, 0), false},
      {"mirror with translation", Scaling(1, -2, 1) * Translation(Point3(5, 5, 5)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.m.Parity(), c.want) << c.what;
}

TEST(Matrix3, IdentityFlagFollowsTheValues) {
  // Rows written directly: the identity test reads the values.
  Matrix3 m = Skewed();
  EXPECT_FALSE(m.IsIdentity());
  m[0] = Point3(1, 0, 0);
  m[1] = Point3(0, 1, 0);
  m[2] = Point3(0, 0, 1);
  m[3] = Point3(0, 0, 0);
  m.ValidateFlags();
  EXPECT_TRUE(m.IsIdentity());
  m[3].z = 1e-30f;
  m.ValidateFlags();
  EXPECT_FALSE(m.IsIdentity());
  m[3].z = -0.0f;
  EXPECT_TRUE(m.IsIdentity());

  // A product that rounds to exactly the identity is the identity.
  const Matrix3 twice = Scaling(2, 2, 2) * Scaling(0.5f, 0.5f, 0.5f);
  EXPECT_TRUE(twice.IsIdentity());
}

TEST(Matrix3, EqualityAndEquals) {
  const Matrix3 a = Skewed();
  Matrix3 b = a;
  EXPECT_TRUE(a == b);
  b[2].y = std::nextafter(b[2].y, 1.0f);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a.Equals(b));

  Matrix3 c = a;
  c[3].x += 1e-5f;  // 5 + 1e-5: beyond 1e-6
  EXPECT_FALSE(a.Equals(c));
  EXPECT_TRUE(a.Equals(c, 1e-4f));

  Matrix3 d = a;
  d[1].x = kNaN;
  EXPECT_FALSE(d == d);
  EXPECT_FALSE(d.Equals(d, 1.0f));

  Matrix3 e;
  e[1].z = -0.0f;
  EXPECT_TRUE(e == Matrix3());
}

// ---------------------------------------------------------------------------
// Box3
// ---------------------------------------------------------------------------

TEST(Box3, NewBoxIsEmpty) {
  Box3 b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_GT(b.pmin.x, b.pmax.x);
  EXPECT_EQ(b.Center(), Point3());
  EXPECT_EQ(b.Width(), Point3());
  EXPECT_FALSE(b.Contains(Point3()));
  b.EnlargeBy(10.0f);
  EXPECT_TRUE(b.IsEmpty());

  b += Point3(1, 2, 3);
  EXPECT_FALSE(b.IsEmpty());
  b.Init();
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Box3, AddingPointsGrowsTheBox) {
  Box3 b;
  b += Point3(1, 2, 3);
  EXPECT_EQ(b.pmin, Point3(1, 2, 3));
  EXPECT_EQ(b.pmax, Point3(1, 2, 3));
  EXPECT_EQ(b.Width(), Point3());
  EXPECT_TRUE(b.Contains(Point3(1, 2, 3)));

  b += Point3(-1, 5, 3);
  b += Point3(0, 0, 10);
  EXPECT_EQ(b.pmin, Point3(-1, 0, 3));
  EXPECT_EQ(b.pmax, Point3(1, 5, 10));
  EXPECT_EQ(b.Center(), Point3(0, 2.5f, 6.5f));
  EXPECT_EQ(b.Width(), Point3(2, 5, 7));
  EXPECT_TRUE(b.Contains(Point3(-1, 0, 3)));
  EXPECT_TRUE(b.Contains(Point3(0.5f, 4, 9)));
  EXPECT_FALSE(b.Contains(Point3(0.5f, 4, 10.5f)));

  // Far points, even near the float limits, are taken in.
  Box3 far;
  far += Point3(3e38f, -3e38f, 0);
  EXPECT_EQ(far.pmin, Point3(3e38f, -3e38f, 0));
  EXPECT_EQ(far.pmax, Point3(3e38f, -3e38f, 0));

  // A NaN coordinate is ignored on its axis only.
  Box3 n;
  n += Point3(kNaN, 1, 1);
  EXPECT_TRUE(n.IsEmpty());
  n += Point3(2, kNaN, 2);
  EXPECT_FALSE(n.IsEmpty());
  EXPECT_EQ(n.pmin, Point3(2, 1, 1));
  EXPECT_EQ(n.pmax, Point3(2, 1, 2));
}

TEST(Box3, FromTwoPointsInAnyOrder) {
  const Box3 a(Point3(0, 5, -1), Point3(2, 1, 3));
  EXPECT_EQ(a.pmin, Point3(0, 1, -1));
  EXPECT_EQ(a.pmax, Point3(2, 5, 3));
  const Box3 b(Point3(2, 1, 3), Point3(0, 5, -1));
  EXPECT_EQ(b.pmin, a.pmin);
  EXPECT_EQ(b.pmax, a.pmax);
  EXPECT_FALSE(Box3(Point3(1, 1, 1), Point3(1, 1, 1)).IsEmpty());
}

TEST(Box3, Union) {
  const Box3 a(Point3(0, 0, 0), Point3(1, 1, 1));
  const Box3 b(Point3(2, -1, 0.5f), Point3(3, 0.5f, 0.75f));
  Box3 u = a;
  u += b;
  EXPECT_EQ(u.pmin, Point3(0, -1, 0));
  EXPECT_EQ(u.pmax, Point3(3, 1, 1));

  // Empty operands on either side.
  Box3 e;
  e += a;
  EXPECT_EQ(e.pmin, a.pmin);
  EXPECT_EQ(e.pmax, a.pmax);
  Box3 f = a;
  f += Box3();
  EXPECT_EQ(f.pmin, a.pmin);
  EXPECT_EQ(f.pmax, a.pmax);
  Box3 g;
  g += Box3();
  EXPECT_TRUE(g.IsEmpty());

  // A box empty on one axis only contributes nothing, not its other axes.
  Box3 partly(Point3(-100, -100, -100), Point3(100, 100, 100));
  partly.pmin.y = 200.0f;
  ASSERT_TRUE(partly.IsEmpty());
  Box3 h = a;
  h += partly;
  EXPECT_EQ(h.pmin, a.pmin);
  EXPECT_EQ(h.pmax, a.pmax);

  // The union of boxes equals the box of all their points.
  Box3 direct;
  for (int i = 0; i < 8; ++i) {
    direct += a[i];
    direct += b[i];
  }
  EXPECT_EQ(direct.pmin, u.pmin);
  EXPECT_EQ(direct.pmax, u.pmax);
}

TEST(Box3, EnlargeBy) {
  Box3 b(Point3(0, 0, 0), Point3(1, 2, 3));
  b.EnlargeBy(0.5f);
  EXPECT_EQ(b.pmin, Point3(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(b.pmax, Point3(1.5f, 2.5f, 3.5f));
  b.EnlargeBy(-1.0f);
  EXPECT_EQ(b.pmin, Point3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(b.pmax, Point3(0.5f, 1.5f, 2.5f));
  b.EnlargeBy(-0.25f);  // shrinks past itself on x
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Box3, CornerOrder) {
  const Box3 b(Point3(0, 10, 100), Point3(1, 20, 200));
  const Point3 want[8] = {
      Point3(0, 10, 100), Point3(1, 10, 100), Point3(0, 20, 100), Point3(1, 20, 100),
      Point3(0, 10, 200), Point3(1, 10, 200), Point3(0, 20, 200), Point3(1, 20, 200),
  };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], want[i]) << i;
  EXPECT_EQ(b[8], want[0]);
  EXPECT_EQ(b[-1], want[7]);
}

TEST(Box3, TransformIsBoxOfTransformedCorners) {
  const Box3 b(Point3(0, 0, 0), Point3(2, 1, 1));
  const Box3 r = b * (RotZ90() * Translation(Point3(10, 0, 0)));
  EXPECT_EQ(r.pmin, Point3(9, 0, 0));
  EXPECT_EQ(r.pmax, Point3(10, 2, 1));

  // A rotation that is not axis-aligned grows the box to hold all corners.
  const float c = std::sqrt(0.5f);
  const Matrix3 rot45(Point3(c, c, 0), Point3(-c, c, 0), Point3(0, 0, 1), Point3());
  const Box3 unit(Point3(-1, -1, -1), Point3(1, 1, 1));
  const Box3 t = unit * rot45;
  EXPECT_NEAR(t.pmax.x, 2 * c, 1e-6f);
  EXPECT_NEAR(t.pmin.y, -2 * c, 1e-6f);
  EXPECT_EQ(t.pmax.z, 1.0f);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(t.Contains(unit[i] * rot45)) << i;

  EXPECT_TRUE((Box3() * Skewed()).IsEmpty());
}

// ---------------------------------------------------------------------------
// BaryCoords
// ---------------------------------------------------------------------------

namespace {

// Triangles whose normals point along each axis, both ways, and one tilted,
// so that every projection axis and sign of the solver is exercised.
struct Tri {
  const char* what;
  Point3 p0, p1, p2;
};
const Tri kTriangles[] = {
    {"xy plane", Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)},
    {"xy plane reversed", Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)},
    {"yz plane", Point3(2, 0, 0), Point3(2, 3, 0), Point3(2, 0, 3)},
    {"zx plane", Point3(0, 1, 0), Point3(0, 1, 2), Point3(2, 1, 0)},
    {"zx plane reversed", Point3(0, 1, 0), Point3(2, 1, 0), Point3(0, 1, 2)},
    {"tilted", Point3(1, 2, 3), Point3(4, 0, 1), Point3(-2, 5, 2)},
};

}  // namespace

TEST(BaryCoords, CornersCentroidAndReconstruction) {
  for (const Tri& t : kTriangles) {
    SCOPED_TRACE(t.what);
    ExpectNear3(BaryCoords(t.p0, t.p1, t.p2, t.p0), Point3(1, 0, 0), 1e-6f);
    ExpectNear3(BaryCoords(t.p0, t.p1, t.p2, t.p1), Point3(0, 1, 0), 1e-6f);
    ExpectNear3(BaryCoords(t.p0, t.p1, t.p2, t.p2), Point3(0, 0, 1), 1e-6f);
    const Point3 centroid = (t.p0 + t.p1 + t.p2) / 3.0f;
    ExpectNear3(BaryCoords(t.p0, t.p1, t.p2, centroid), Point3(1, 1, 1) / 3.0f, 1e-5f);

    // Weights, inside and outside, come back from the point they make.
    const Point3 weights[] = {Point3(0.2f, 0.3f, 0.5f), Point3(-0.5f, 0.75f, 0.75f),
                              Point3(1.5f, 0.25f, -0.75f), Point3(0.5f, 0.5f, 0.0f)};
    for (const Point3& w : weights) {
      const Point3 p = t.p0 * w.x + t.p1 * w.y + t.p2 * w.z;
      const Point3 b = BaryCoords(t.p0, t.p1, t.p2, p);
      ExpectNear3(b, w, 1e-5f);
      EXPECT_NEAR(b.x + b.y + b.z, 1.0f, 1e-5f);
    }
  }
}

TEST(BaryCoords, PointOffThePlaneIsProjectedAlongTheDominantAxis) {
  // The xy triangle: a point lifted along z has the coordinates of its foot.
  const Tri& t = kTriangles[0];
  ExpectNear3(BaryCoords(t.p0, t.p1, t.p2, Point3(0.25f, 0.25f, 7.0f)),
              Point3(0.5f, 0.25f, 0.25f), 1e-6f);
}

TEST(BaryCoords, OutsidePointsKeepNegativeCoordinates) {
  const Tri& t = kTriangles[0];
  const Point3 b = BaryCoords(t.p0, t.p1, t.p2, Point3(2, 2, 0));
  EXPECT_FLOAT_EQ(b.x, -3.0f);
  EXPECT_FLOAT_EQ(b.y, 2.0f);
  EXPECT_FLOAT_EQ(b.z, 2.0f);
  // A clearly negative b0 (beyond -1e-6) is not snapped.
  const Point3 c = BaryCoords(t.p0, t.p1, t.p2, Point3(0.5f + 1e-4f, 0.5f, 0));
  EXPECT_LT(c.x, -1e-5f);
}

TEST(BaryCoords, TinyNegativeB0IsFoldedIntoTheLargestCoordinate) {
  // A point just beyond the edge p1-p2, by less than 1e-6 in b0.
  const Point3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  const Point3 p(0.7f, 0.3f + 4e-7f, 0.0f);
  const Point3 b = BaryCoords(p0, p1, p2, p);
  // Unsnapped b0 would be 1 - 0.7 - (0.3 + 4e-7), about -4e-7.
  EXPECT_EQ(b.x, 0.0f);
  const float rawB0 = 1.0f - 0.7f - (0.3f + 4e-7f);
  ASSERT_LT(rawB0, 0.0f);
  // b1 = 0.7 is the largest and absorbed the remainder; b2 is unchanged.
  EXPECT_EQ(b.y, 0.7f + rawB0);
  EXPECT_EQ(b.z, 0.3f + 4e-7f);
}

TEST(BaryCoords, DegenerateTriangles) {
  const Point3 want(-1, 1, 1);
  const Point3 a(1, 2, 3);
  EXPECT_EQ(BaryCoords(a, a, a, a), want);                              // one point
  EXPECT_EQ(BaryCoords(a, a, Point3(4, 5, 6), Point3(0, 0, 0)), want);  // two coincide
  EXPECT_EQ(BaryCoords(Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2), Point3(1, 1, 1)),
            want);  // collinear
  EXPECT_EQ(BaryCoords(Point2(0, 0), Point2(1, 1), Point2(3, 3), Point2(0, 1)), want);
}

TEST(BaryCoords, PlanarFormMatchesTheSpatialOne) {
  const Point2 s0(10, 10), s1(50, 12), s2(20, 40);
  const Point2 probes[] = {Point2(10, 10), Point2(50, 12), Point2(20, 40), Point2(26, 20),
                           Point2(0, 0), Point2(35, 11)};
  for (const Point2& p : probes) {
    const Point3 b2 = BaryCoords(s0, s1, s2, p);
    const Point3 b3 = BaryCoords(Point3(s0.x, s0.y, 0), Point3(s1.x, s1.y, 0),
                                 Point3(s2.x, s2.y, 0), Point3(p.x, p.y, 0));
    EXPECT_EQ(b2, b3);
    // And the coordinates rebuild the point.
    ExpectNear3(Point3(s0.x, s0.y, 0) * b2.x + Point3(s1.x, s1.y, 0) * b2.y +
                    Point3(s2.x, s2.y, 0) * b2.z,
                Point3(p.x, p.y, 0), 1e-4f);
  }
  // Either winding on screen gives the same weights per corner.
  const Point3 ccw = BaryCoords(s0, s1, s2, Point2(26, 20));
  const Point3 cw = BaryCoords(s0, s2, s1, Point2(26, 20));
  ExpectNear3(cw, Point3(ccw.x, ccw.z, ccw.y), 1e-6f);
}
