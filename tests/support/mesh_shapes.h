// Test and benchmark fixture: small named meshes (a fan around a vertex, a
// cube) and large ones (a geodesic sphere with smoothing groups, a faceted
// one where every edge is hard), built through the mesh's sizing setters.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh.h"

namespace vorn_test {

struct TriFace {
  int v[3];
  DWORD smGroup = 1;
  USHORT mtl = 0;
};

// Makes `mesh` hold exactly `points` and `tris` (all edges visible). Face
// corners are written as given, so a corner may name no vertex.
inline void BuildMesh(Mesh& mesh, const std::vector<Point3>& points, const std::vector<TriFace>& tris) {
  mesh.setNumVerts(static_cast<int>(points.size()), 0, 1);
  mesh.setNumFaces(static_cast<int>(tris.size()), 0, 1);
  for (std::size_t i = 0; i < points.size(); ++i) mesh.verts[i] = points[i];
  for (std::size_t i = 0; i < tris.size(); ++i) {
    Face& f = mesh.faces[i];
    for (int k = 0; k < 3; ++k) f.v[k] = static_cast<DWORD>(tris[i].v[k]);
    f.smGroup = tris[i].smGroup;
    f.flags = FaceEdgeVisAll | (static_cast<DWORD>(tris[i].mtl) << FaceMatIdShift);
  }
  mesh.InvalidateTopologyCache();
}

// A flat grid of cols x rows vertices (vertex j * cols + i at (i, j, 0)) with
// every cell split into two faces, 2 (cols - 1)(rows - 1) in all, written
// straight into the mesh's arrays so that meshes of millions of faces build
// quickly.
inline void BuildQuadGrid(Mesh& mesh, int cols, int rows) {
  const int cells = (cols - 1) * (rows - 1);
  mesh.setNumVerts(cols * rows, 0, 1);
  mesh.setNumFaces(2 * cells, 0, 1);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) mesh.verts[j * cols + i] = Point3(i, j, 0);
  int f = 0;
  for (int j = 0; j + 1 < rows; ++j) {
    for (int i = 0; i + 1 < cols; ++i) {
      const DWORD a = static_cast<DWORD>(j * cols + i), b = a + 1, c = a + static_cast<DWORD>(cols) + 1, d = c - 1;
      mesh.faces[f++] = Face{{a, b, c}, 1, FaceEdgeVis0 | FaceEdgeVis1};
      mesh.faces[f++] = Face{{a, c, d}, 1, FaceEdgeVis1 | FaceEdgeVis2};
    }
  }
  mesh.InvalidateTopologyCache();
}

// Makes `mesh` hold `numVerts` vertices on a spiral (vertex i at (cos i,
// sin i, 0.1 i), no two alike) and `tris`, for tests where only the faces'
// corners matter. Corners are written as given.
inline void BuildTopology(Mesh& mesh, int numVerts, const std::vector<TriFace>& tris) {
  std::vector<Point3> pts;
  for (int i = 0; i < numVerts; ++i) pts.push_back(Point3(std::cos(i), std::sin(i), 0.1f * i));
  BuildMesh(mesh, pts, tris);
}

// A fan of `groups.size()` faces around vertex 0, the apex at (0, 0, 1).
// Ring vertex i (1-based) lies on the unit circle at an uneven angle, so
// every face has its own normal and corner angle at the apex. Face i is
// (0, i+1, i+2); a closed fan's last face ends on ring vertex 1.
inline void BuildFan(Mesh& mesh, const std::vector<DWORD>& groups, const std::vector<USHORT>& mtls, bool closed) {
  const int n = static_cast<int>(groups.size());
  const int ring = closed ? n : n + 1;
  std::vector<Point3> pts{Point3(0, 0, 1)};
  double angle = 0.0;
  for (int i = 0; i < ring; ++i) {
    pts.push_back(Point3(std::cos(angle), std::sin(angle), 0.1 * (i % 3)));
    angle += (closed ? 2.0 * 3.14159265358979 / n : 0.5) * (0.7 + 0.6 * ((i * 7) % 5) / 4.0);
  }
  std::vector<TriFace> tris;
  for (int i = 0; i < n; ++i) {
    TriFace t;
    t.v[0] = 0;
    t.v[1] = 1 + i;
    t.v[2] = 1 + (i + 1) % ring;
    t.smGroup = groups[i];
    t.mtl = mtls.empty() ? 0 : mtls[i];
    tris.push_back(t);
  }
  BuildMesh(mesh, pts, tris);
}

// The unit cube, 8 vertices and 12 counter-clockwise faces (2 per side).
// Side s (0..5) has material s and smoothing group 1 << s when
// `hardSides`, else group 1 everywhere.
inline void BuildCube(Mesh& mesh, bool hardSides) {
  std::vector<Point3> pts;
  for (int i = 0; i < 8; ++i) pts.push_back(Point3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<TriFace> tris;
  for (int s = 0; s < 6; ++s) {
    const int* q = quads[s];
    TriFace a{{q[0], q[1], q[2]}, hardSides ? (1u << s) : 1u, static_cast<USHORT>(s)};
    TriFace b{{q[0], q[2], q[3]}, hardSides ? (1u << s) : 1u, static_cast<USHORT>(s)};
    tris.push_back(a);
    tris.push_back(b);
  }
  BuildMesh(mesh, pts, tris);
}

// How the faces of a geodesic sphere get their smoothing groups and
// materials.
enum class SphereStyle {
  // Each of the 20 base triangles is one smoothing group (1 << (t % 4)) and
  // material t % 3: smooth patches with hard seams along the base edges.
  Patches,
  // Face f has group 1 << (f % 32) and material 0: every edge is hard, and a
  // vertex has one render normal per face around it.
  Faceted,
};

// A geodesic sphere of radius 1: every triangle of an icosahedron split into
// `frequency`^2 triangles (20 * frequency^2 faces, 10 * frequency^2 + 2
// vertices, frequency <= 255), vertices shared.
inline void BuildGeodesicSphere(Mesh& mesh, int frequency, SphereStyle style) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  const double base[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int ico[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  const int k = frequency;
  std::vector<Point3> pts;
  std::unordered_map<std::uint64_t, int> ids;
  // A grid point is named by its base corners with non-zero weight, sorted,
  // so that the faces sharing a base edge or corner find the same vertex.
  auto vertexAt = [&](const int c[3], const int w[3]) {
    std::uint64_t parts[3] = {};
    int n = 0;
    for (int j = 0; j < 3; ++j) {
      if (w[j] != 0) parts[n++] = (static_cast<std::uint64_t>(c[j]) << 8) | static_cast<std::uint64_t>(w[j]);
    }
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        if (parts[b] < parts[a]) std::swap(parts[a], parts[b]);
    std::uint64_t key = 0;
    for (int j = 0; j < n; ++j) key = (key << 12) | parts[j];
    auto [it, fresh] = ids.emplace(key, static_cast<int>(pts.size()));
    if (fresh) {
      double p[3] = {0, 0, 0};
      for (int j = 0; j < 3; ++j)
        for (int d = 0; d < 3; ++d) p[d] += base[c[j]][d] * w[j];
      const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      pts.push_back(Point3(p[0] / len, p[1] / len, p[2] / len));
    }
    return it->second;
  };
  std::vector<TriFace> tris;
  tris.reserve(static_cast<std::size_t>(20) * k * k);
  for (int b = 0; b < 20; ++b) {
    const int* c = ico[b];
    // Rows i (weight of corner 0 is k - i), columns j along the row.
    auto at = [&](int i, int j) {
      const int w[3] = {k - i, i - j, j};
      return vertexAt(c, w);
    };
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j <= i; ++j) {
        tris.push_back(TriFace{{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, 0, 0});
        if (j < i) tris.push_back(TriFace{{at(i, j), at(i + 1, j + 1), at(i, j + 1)}, 0, 0});
      }
    }
    for (std::size_t f = tris.size() - static_cast<std::size_t>(k) * k; f < tris.size(); ++f) {
      if (style == SphereStyle::Patches) {
        tris[f].smGroup = 1u << (b % 4);
        tris[f].mtl = static_cast<USHORT>(b % 3);
      } else {
        tris[f].smGroup = 1u << (f % 32);
        tris[f].mtl = 0;
      }
    }
  }
  BuildMesh(mesh, pts, tris);
}

}  // namespace vorn_test
