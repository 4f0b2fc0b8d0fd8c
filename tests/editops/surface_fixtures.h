// Fixtures and checks shared by the cut and slice tests: a torus, grids
// whose every edge is visible, map channels whose values follow the
// positions (so interpolated map vertices can be checked against the
// vertices they belong to), and counts of border edges.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "adjacency.h"
#include "mesh.h"
#include "mesh_shapes.h"

namespace vorn_test::surface {

// A torus of major radius R and minor radius r around the z axis, nu x nv
// vertices, every edge visible.
inline void BuildTorus(Mesh& mesh, int nu, int nv, float R, float r) {
  std::vector<Point3> pts;
  std::vector<TriFace> tris;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
      pts.emplace_back(static_cast<float>((R + r * std::cos(v)) * std::cos(u)),
                       static_cast<float>((R + r * std::cos(v)) * std::sin(u)), static_cast<float>(r * std::sin(v)));
    }
  auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      tris.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1)}});
      tris.push_back({{id(i, j), id(i + 1, j + 1), id(i, j + 1)}});
    }
  BuildMesh(mesh, pts, tris);
}

// BuildQuadGrid with every edge visible (no quads: every crossed face is
// divided).
inline void BuildVisibleGrid(Mesh& mesh, int cols, int rows) {
  BuildQuadGrid(mesh, cols, rows);
  for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].flags |= FaceEdgeVisAll;
}

// Channel 1: one map vertex per vertex at its position (continuous).
// Channel 2: three map vertices per face at the corner's position plus
// (10 f, 0, 0) (a seam along every edge, with a different offset on each
// side).
inline void AddPositionMaps(Mesh& mesh) {
  const int nv = mesh.numVerts, nf = mesh.numFaces;
  mesh.setNumMaps(3, 1);
  mesh.setMapSupport(1, 1);
  mesh.setNumMapVerts(1, nv);
  for (int v = 0; v < nv; ++v) mesh.mapVerts(1)[v] = mesh.verts[v];
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) mesh.mapFaces(1)[f].t[k] = mesh.faces[f].v[k];
  mesh.setMapSupport(2, 1);
  mesh.setNumMapVerts(2, 3 * nf);
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) {
      mesh.mapFaces(2)[f].t[k] = static_cast<DWORD>(3 * f + k);
      mesh.mapVerts(2)[3 * f + k] = mesh.verts[mesh.faces[f].v[k]] + Point3(10.0f * f, 0, 0);
    }
}

// What AddPositionMaps promised, checked on an edited mesh: channel 1 holds
// each corner's position, channel 2 its position plus one offset per face.
// Answers the first face that breaks it, or an empty string.
inline std::string PositionMapViolation(const Mesh& mesh, float tol = 1e-4f) {
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& fc = mesh.faces[f];
    const TVFace& t1 = mesh.mapFaces(1)[f];
    const TVFace& t2 = mesh.mapFaces(2)[f];
    const Point3 off = mesh.mapVerts(2)[t2.t[0]] - mesh.verts[fc.v[0]];
    for (int k = 0; k < 3; ++k) {
      const Point3 p = mesh.verts[fc.v[k]];
      if ((mesh.mapVerts(1)[t1.t[k]] - p).Length() > tol)
        return "channel 1, face " + std::to_string(f) + " corner " + std::to_string(k);
      if ((mesh.mapVerts(2)[t2.t[k]] - p - off).Length() > tol)
        return "channel 2, face " + std::to_string(f) + " corner " + std::to_string(k);
    }
  }
  return {};
}

// Edges with one face only.
inline int BorderEdges(const Mesh& mesh) {
  AdjEdgeList el(mesh);
  int n = 0;
  for (int e = 0; e < el.edges.Count(); ++e)
    if (el.edges[e].f[1] == UNDEFINED) ++n;
  return n;
}

// The vertices that lie at p (within tol).
inline int VertsAt(const Mesh& mesh, const Point3& p, float tol = 1e-4f) {
  int n = 0;
  for (int v = 0; v < mesh.numVerts; ++v)
    if ((mesh.verts[v] - p).Length() < tol) ++n;
  return n;
}

}  // namespace vorn_test::surface
