// Test fixtures for specified normals: small meshes with smoothing groups
// (a closed box, fans, coplanar faces), and a value snapshot of a spec that
// tests compare against a model.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "mesh.h"
#include "mesh_normal_spec.h"

namespace vorn_test {

using Tri = std::array<DWORD, 3>;

// Gives `mesh` these vertices and faces (smoothing groups per face, 0 when
// `groups` is shorter). Faces the sizing setters cannot make fail the test.
inline void BuildMesh(Mesh& mesh, const std::vector<Point3>& points, const std::vector<Tri>& tris,
                      const std::vector<DWORD>& groups = {}) {
  ASSERT_EQ(mesh.setNumVerts(static_cast<int>(points.size())), 1);
  ASSERT_EQ(mesh.setNumFaces(static_cast<int>(tris.size())), 1);
  for (std::size_t i = 0; i < points.size(); ++i) mesh.verts[i] = points[i];
  for (std::size_t f = 0; f < tris.size(); ++f) {
    Face& face = mesh.faces[f];
    face.setVerts(tris[f].data());
    face.smGroup = f < groups.size() ? groups[f] : 0;
    face.flags = 0;
  }
}

// The unit cube [0,1]^3: vertex i has x = bit 0, y = bit 1, z = bit 2 of i;
// 12 outward triangles, two per side, sides in the order -z, +z, -y, +y, -x,
// +x (faces 2s and 2s+1 are side s).
inline std::vector<Point3> BoxPoints() {
  std::vector<Point3> p;
  for (int i = 0; i < 8; ++i) p.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  return p;
}
inline std::vector<Tri> BoxTris() {
  return {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
          {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
}
// Outward normal of side s.
inline Point3 BoxSideNormal(int s) {
  static const Point3 n[6] = {Point3(0, 0, -1), Point3(0, 0, 1), Point3(0, -1, 0),
                              Point3(0, 1, 0),  Point3(-1, 0, 0), Point3(1, 0, 0)};
  return n[s];
}
// Smoothing groups: each side its own group, or every face in group 1.
inline std::vector<DWORD> BoxSixGroups() {
  std::vector<DWORD> g;
  for (int f = 0; f < 12; ++f) g.push_back(1u << (f / 2));
  return g;
}
inline void BuildBox(Mesh& mesh, bool sixGroups) {
  BuildMesh(mesh, BoxPoints(), BoxTris(), sixGroups ? BoxSixGroups() : std::vector<DWORD>(12, 1));
}

// The normal spec of `mesh`, created and bound when missing.
inline MeshNormalSpec& SpecOf(Mesh& mesh) {
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  EXPECT_NE(spec, nullptr);
  return *spec;
}

// What a spec holds, as plain values.
struct SpecSnapshot {
  std::vector<Point3> normals;
  std::vector<int> explicitBits;
  std::vector<int> selBits;
  std::vector<std::array<int, 4>> faces;  // three ids and the specified byte

  static SpecSnapshot Of(const MeshNormalSpec& s) {
    SpecSnapshot r;
    for (int i = 0; i < s.numNormals; ++i) {
      r.normals.push_back(s.normals[i]);
      r.explicitBits.push_back(s.normalExplicit[i]);
      r.selBits.push_back(s.normalSel[i]);
    }
    for (int f = 0; f < s.numFaces; ++f) {
      const MeshNormalFace& m = s.faces[f];
      r.faces.push_back({m.normalId[0], m.normalId[1], m.normalId[2], m.specified});
    }
    return r;
  }
  bool operator==(const SpecSnapshot& o) const {
    if (normals.size() != o.normals.size()) return false;
    for (std::size_t i = 0; i < normals.size(); ++i)
      if (!(normals[i] == o.normals[i])) return false;
    return explicitBits == o.explicitBits && selBits == o.selBits && faces == o.faces;
  }
};

inline std::ostream& operator<<(std::ostream& os, const SpecSnapshot& s) {
  os << s.normals.size() << " normals:";
  for (std::size_t i = 0; i < s.normals.size(); ++i)
    os << " (" << s.normals[i].x << "," << s.normals[i].y << "," << s.normals[i].z << (s.explicitBits[i] ? " e" : "")
       << (s.selBits[i] ? " s" : "") << ")";
  os << "; " << s.faces.size() << " faces:";
  for (const auto& f : s.faces) os << " [" << f[0] << " " << f[1] << " " << f[2] << " /" << f[3] << "]";
  return os;
}

}  // namespace vorn_test
