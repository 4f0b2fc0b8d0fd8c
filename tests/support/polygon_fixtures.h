// Test fixture: meshes for face mapping by polygons, whose polygons are the
// faces joined across edges invisible on both sides.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "mesh.h"
#include "mesh_shapes.h"

namespace vorn_test {

// Makes every edge that exactly two faces share invisible in both, so that
// the faces joined across them read as one polygon.
inline void HideSharedEdges(Mesh& mesh) {
  std::map<std::pair<DWORD, DWORD>, std::vector<int>> edges;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int j = 0; j < 3; ++j) {
      const DWORD a = mesh.faces[f].v[j], b = mesh.faces[f].v[(j + 1) % 3];
      edges[{a < b ? a : b, a < b ? b : a}].push_back(3 * f + j);
    }
  for (const auto& [key, faceEdges] : edges)
    if (faceEdges.size() == 2)
      for (int fe : faceEdges) mesh.faces[fe / 3].setEdgeVis(fe % 3, 0);
}

// The unit square as two faces (0, 1, 2) and (0, 2, 3) joined across their
// invisible diagonal, which face 1, (2, 0, 0), also lies on: a face with two
// equal corners.
inline void BuildQuadOverADegenerateFace(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)},
            {{{0, 1, 2}}, {{2, 0, 0}}, {{0, 2, 3}}});
  mesh.faces[0].setEdgeVis(2, 0);
  mesh.faces[2].setEdgeVis(0, 0);
}

}  // namespace vorn_test
