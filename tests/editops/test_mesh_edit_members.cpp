// The Mesh members that run one editing operation and apply it at once.
#include <gtest/gtest.h>

#include <vector>

#include "mesh.h"
#include "mesh_shapes.h"
#include "mesh_temp_data.h"
#include "topology_fixtures.h"
#include "validator_checks.h"

namespace {

// A 5 x 5 grid at face level with the four cells around the centre vertex
// 12 selected: its border runs through the eight vertices around it.
void SelectedPatch(Mesh& mesh) {
  vorn_test::BuildQuadGrid(mesh, 5, 5);
  mesh.selLevel = MESH_FACE;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Point3 c = mesh.FaceCenter(static_cast<DWORD>(f));
    if (c.x > 1 && c.x < 3 && c.y > 1 && c.y < 3) mesh.FaceSel().Set(f);
  }
}

TEST(MeshIndentSelFaces, MovesTheBorderAlongTheOutlineDirections) {
  Mesh mesh;
  SelectedPatch(mesh);
  Mesh reference;
  SelectedPatch(reference);
  MeshTempData temp(&reference);
  const Tab<Point3>& outline = *temp.OutlineDir(2);
  const BitArray moved = reference.VertexTempSel();
  ASSERT_EQ(moved.NumberSet(), 9);

  mesh.IndentSelFaces(0.25f);
  for (int v = 0; v < mesh.numVerts; ++v) {
    const Point3 want = reference.verts[v] + (moved[v] ? outline[v] * 0.25f : Point3(0, 0, 0));
    EXPECT_TRUE(vorn_test::PointNear(mesh.verts[v], want)) << v;
  }
  EXPECT_EQ(mesh.verts[12], reference.verts[12]) << "the centre is on no border";
  EXPECT_NE(mesh.verts[6], reference.verts[6]) << "a border corner moves";
  EXPECT_MESH_VALID(mesh);
}

TEST(MeshIndentSelFaces, AnAmountOfZeroMovesNothing) {
  Mesh mesh;
  SelectedPatch(mesh);
  Mesh reference;
  SelectedPatch(reference);
  mesh.IndentSelFaces(0.0f);
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_EQ(mesh.verts[v], reference.verts[v]) << v;
  EXPECT_MESH_VALID(mesh);

  Mesh empty;
  empty.IndentSelFaces(1.0f);
  EXPECT_MESH_VALID(empty);
}

}  // namespace
