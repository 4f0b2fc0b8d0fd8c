// Matrix3: the host's 4x3 affine transform.
//
// Rows 0-2 are the images of the x, y and z axes, row 3 the translation.
// Points are row vectors transformed as p * M:
//   p * M = p.x * row0 + p.y * row1 + p.z * row2 + row3,
// and a composition M1 * M2 applies M1 first, then M2: (p * M1) * M2 ==
// p * (M1 * M2).
//
// The matrix holds its twelve floats and nothing else: every property
// (identity, parity) is computed from the values when asked, so writing rows
// directly through operator[] never leaves stale state behind. ValidateFlags()
// is kept for code that follows the host's "validate, then ask IsIdentity()"
// habit; it changes nothing.
#pragma once

#include <type_traits>

#include "point.h"

class Matrix3 {
 public:
  // The identity.
  constexpr Matrix3() : rows_{Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)} {}
  // The matrix with the given axis rows and translation row.
  constexpr Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& trans)
      : rows_{row0, row1, row2, trans} {}

  // Row i (0-2 the axes, 3 the translation); i < 0 gives row 0 and i > 3
  // row 3.
  constexpr Point3& operator[](int i) { return rows_[Clamp(i)]; }
  constexpr const Point3& operator[](int i) const { return rows_[Clamp(i)]; }
  // Row i, or (0, 0, 0) for i outside 0-3.
  constexpr Point3 GetRow(int i) const { return (i >= 0 && i <= 3) ? rows_[i] : Point3(); }
  // Sets row i; does nothing for i outside 0-3.
  constexpr void SetRow(int i, const Point3& r) {
    if (i >= 0 && i <= 3) rows_[i] = r;
  }

  // The translation (row 3).
  constexpr Point3 GetTrans() const { return rows_[3]; }
  constexpr void SetTrans(const Point3& t) { rows_[3] = t; }
  // Removes the translation (row 3 becomes (0, 0, 0)).
  constexpr void NoTrans() { rows_[3] = Point3(); }

  // Makes this the identity.
  constexpr void IdentityMatrix() { *this = Matrix3(); }
  // Sets all twelve values to 0.
  constexpr void Zero() { *this = Matrix3(Point3(), Point3(), Point3(), Point3()); }

  // True when all twelve values equal those of the identity exactly.
  constexpr bool IsIdentity() const { return *this == Matrix3(); }
  // No effect: the matrix keeps no derived state (see the file comment).
  constexpr void ValidateFlags() {}

  // True when the 3x3 part mirrors (odd handedness): (row0 ^ row1) % row2 < 0,
  // computed in single precision. A singular 3x3 part answers false.
  constexpr bool Parity() const { return ((rows_[0] ^ rows_[1]) % rows_[2]) < 0.0f; }

  // p * M, translation included.
  constexpr Point3 PointTransform(const Point3& p) const {
    return Point3(p.x * rows_[0].x + p.y * rows_[1].x + p.z * rows_[2].x + rows_[3].x,
                  p.x * rows_[0].y + p.y * rows_[1].y + p.z * rows_[2].y + rows_[3].y,
                  p.x * rows_[0].z + p.y * rows_[1].z + p.z * rows_[2].z + rows_[3].z);
  }
  // v * M without the translation: transforms a direction.
  constexpr Point3 VectorTransform(const Point3& v) const {
    return Point3(v.x * rows_[0].x + v.y * rows_[1].x + v.z * rows_[2].x,
                  v.x * rows_[0].y + v.y * rows_[1].y + v.z * rows_[2].y,
                  v.x * rows_[0].z + v.y * rows_[1].z + v.z * rows_[2].z);
  }

  // *this = *this * b (this transform first, then b).
  constexpr Matrix3& operator*=(const Matrix3& b) {
    Matrix3 r(b.VectorTransform(rows_[0]), b.VectorTransform(rows_[1]), b.VectorTransform(rows_[2]),
              b.PointTransform(rows_[3]));
    *this = r;
    return *this;
  }

  // True when every one of the twelve values differs from b's by at most eps
  // (a NaN value never compares within eps).
  bool Equals(const Matrix3& b, float eps = 1e-6f) const;

  // All twelve values equal exactly (-0 equals 0; NaN never equals).
  friend constexpr bool operator==(const Matrix3& a, const Matrix3& b) {
    return a.rows_[0] == b.rows_[0] && a.rows_[1] == b.rows_[1] && a.rows_[2] == b.rows_[2] &&
           a.rows_[3] == b.rows_[3];
  }
  friend constexpr bool operator!=(const Matrix3& a, const Matrix3& b) { return !(a == b); }

 private:
  static constexpr int Clamp(int i) { return i < 0 ? 0 : (i > 3 ? 3 : i); }

  Point3 rows_[4];
};

static_assert(sizeof(Matrix3) == 48, "Matrix3 is twelve packed floats");
static_assert(std::is_standard_layout_v<Matrix3> && std::is_trivially_copyable_v<Matrix3>);

// The composition a * b: applies a first, then b.
constexpr Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  Matrix3 r = a;
  r *= b;
  return r;
}

// p * M: the point transformed, translation included.
constexpr Point3 operator*(const Point3& p, const Matrix3& m) { return m.PointTransform(p); }

// The inverse transform, computed in double precision: p * m * Inverse(m) == p
// up to rounding. When m cannot be inverted (the determinant of its 3x3 part
// is 0 or not finite, or an entry of the inverse does not fit in a float)
// the answer is the identity, so callers always get finite values.
Matrix3 Inverse(const Matrix3& m);

// The matrix whose 3x3 part is the transpose of m's and whose translation is
// (0, 0, 0). Transpose(Inverse(m)) is the matrix that carries m's normals.
Matrix3 Transpose(const Matrix3& m);
