#include "matrix3.h"

#include <cfloat>
#include <cmath>

bool Matrix3::Equals(const Matrix3& b, float eps) const {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Written as "not within" so that a NaN on either side fails.
      if (!(std::fabs(rows_[r][c] - b.rows_[r][c]) <= eps)) return false;
    }
  }
  return true;
}

Matrix3 Inverse(const Matrix3& m) {
  // Work in double: the cofactors of a float matrix are exact or nearly so in
  // double, so ill-conditioned but invertible matrices lose far less.
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];

  // Cofactor matrix; inv[r][c] = cof[c][r] / det.
  double cof[3][3];
  cof[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  cof[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  cof[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  cof[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  cof[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  cof[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  cof[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  cof[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  cof[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  if (det == 0.0 || !std::isfinite(det)) return Matrix3();

  double inv[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inv[r][c] = cof[c][r] / det;

  // p * M = p * A + t, so the inverse maps q to q * A^-1 - t * A^-1.
  const double t[3] = {m[3].x, m[3].y, m[3].z};
  double it[3];
  for (int c = 0; c < 3; ++c) it[c] = -(t[0] * inv[0][c] + t[1] * inv[1][c] + t[2] * inv[2][c]);

  // A nearly singular matrix can have an inverse beyond the float range; it
  // gets the same answer as a singular one rather than infinities.
  const auto fits = [](double v) { return std::fabs(v) <= static_cast<double>(FLT_MAX); };
  Matrix3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!fits(inv[r][c])) return Matrix3();
      out[r][c] = static_cast<float>(inv[r][c]);
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (!fits(it[c])) return Matrix3();
    out[3][c] = static_cast<float>(it[c]);
  }
  return out;
}

Matrix3 Transpose(const Matrix3& m) {
  return Matrix3(Point3(m[0].x, m[1].x, m[2].x), Point3(m[0].y, m[1].y, m[2].y),
                 Point3(m[0].z, m[1].z, m[2].z), Point3());
}
