// Test fixture: what the topology tests of points and adjacency share: a
// Point3 comparison with a tolerance that prints both points, and both
// adjacency tables of a mesh built together.
#pragma once

#include <gtest/gtest.h>

#include "adjacency.h"
#include "mesh.h"
#include "point.h"

namespace vorn_test {

// Success when |got - want| <= tol.
inline ::testing::AssertionResult PointNear(const Point3& got, const Point3& want, float tol = 1e-5f) {
  if ((got - want).Length() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") instead of (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// The edge table of a mesh and the face table built from it.
struct MeshAdjacency {
  AdjEdgeList edges;
  AdjFaceList faces;
  explicit MeshAdjacency(Mesh& mesh) : edges(mesh), faces(mesh, edges) {}
};

}  // namespace vorn_test
