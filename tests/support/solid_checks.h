// Test fixture: closed solids for the boolean (boxes, spheres, a torus,
// rigid placements of them) and the checks their results must pass.
//
//   Mesh box;
//   vorn_test::BuildBoxMesh(box, {0, 0, 0}, {1, 1, 1});
//   EXPECT_EQ(vorn_test::ClosedSolidViolation(box), "");
//   EXPECT_NEAR(vorn_test::SignedVolume(box), 1.0, 1e-12);
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "matrix3.h"
#include "mesh.h"
#include "mesh_shapes.h"

namespace vorn_test {

// The box [lo, hi]: BuildCube's twelve outward faces, one smoothing group
// and material per side.
inline void BuildBoxMesh(Mesh& mesh, Point3 lo, Point3 hi) {
  BuildCube(mesh, true);
  for (int v = 0; v < mesh.numVerts; ++v) {
    Point3& p = mesh.verts[v];
    p = Point3(p.x != 0.0f ? hi.x : lo.x, p.y != 0.0f ? hi.y : lo.y, p.z != 0.0f ? hi.z : lo.z);
  }
  mesh.InvalidateGeomCache();
}

// A torus about the z axis: `rings` x `sides` quads, each two outward faces.
inline void BuildTorusMesh(Mesh& mesh, double major, double minor, int rings, int sides) {
  std::vector<Point3> pts;
  const double kTwoPi = 6.283185307179586;
  for (int i = 0; i < rings; ++i) {
    const double u = kTwoPi * i / rings;
    for (int j = 0; j < sides; ++j) {
      const double w = kTwoPi * j / sides;
      const double r = major + minor * std::cos(w);
      pts.push_back(Point3(static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
                           static_cast<float>(minor * std::sin(w))));
    }
  }
  std::vector<TriFace> tris;
  auto at = [&](int i, int j) { return ((i % rings) * sides) + (j % sides); };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      tris.push_back(TriFace{{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, 1, 0});
      tris.push_back(TriFace{{at(i, j), at(i + 1, j + 1), at(i, j + 1)}, 1, 0});
    }
  }
  BuildMesh(mesh, pts, tris);
}

// Signed volume by the divergence theorem, in double: positive for a closed
// mesh whose faces turn outwards.
inline double SignedVolume(const Mesh& mesh) {
  double sum = 0.0;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& face = mesh.faces[f];
    const Point3& a = mesh.verts[face.v[0]];
    const Point3& b = mesh.verts[face.v[1]];
    const Point3& c = mesh.verts[face.v[2]];
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z, cx = c.x, cy = c.y, cz = c.z;
    sum += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
  }
  return sum / 6.0;
}

// "" when every edge of the mesh is used exactly once in each direction (a
// closed, consistently oriented surface, with no two vertices where one
// belongs); else the first edge that is not, in words.
inline std::string ClosedSolidViolation(const Mesh& mesh) {
  std::map<std::pair<DWORD, DWORD>, int> uses;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& face = mesh.faces[f];
    for (int k = 0; k < 3; ++k) ++uses[{face.v[k], face.v[(k + 1) % 3]}];
  }
  for (const auto& [edge, n] : uses) {
    const auto back = uses.find({edge.second, edge.first});
    const int m = back == uses.end() ? 0 : back->second;
    if (n != 1 || m != 1)
      return "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " used " +
             std::to_string(n) + " times, its reverse " + std::to_string(m) + " times";
  }
  return "";
}

// Vertices with the same position (the seam would be open there).
inline int CoincidentVertexPairs(const Mesh& mesh) {
  std::map<std::tuple<float, float, float>, int> seen;
  int pairs = 0;
  for (int v = 0; v < mesh.numVerts; ++v) pairs += seen[{mesh.verts[v].x, mesh.verts[v].y, mesh.verts[v].z}]++;
  return pairs;
}

// A rotation about the unit axis (x, y, z) by `angle` radians, then a shift.
inline Matrix3 RigidMatrix(double x, double y, double z, double angle, Point3 shift) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  auto f = [](double v) { return static_cast<float>(v); };
  return Matrix3(Point3(f(t * x * x + c), f(t * x * y + s * z), f(t * x * z - s * y)),
                 Point3(f(t * x * y - s * z), f(t * y * y + c), f(t * y * z + s * x)),
                 Point3(f(t * x * z + s * y), f(t * y * z - s * x), f(t * z * z + c)), shift);
}

// The mesh with every vertex times m.
inline void TransformMesh(Mesh& mesh, const Matrix3& m) {
  for (int v = 0; v < mesh.numVerts; ++v) mesh.verts[v] = mesh.verts[v] * m;
  mesh.InvalidateGeomCache();
}

}  // namespace vorn_test
