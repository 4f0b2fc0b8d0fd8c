// Face and edge extrusion: what the delta records on small meshes where every
// clone and face can be named, and the meshes Apply makes from it.
#include <gtest/gtest.h>

#include <vector>

#include "adjacency.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"
#include "refine_fixtures.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildCube;
using vorn_test::BuildMesh;
using vorn_test::BuildQuadGrid;
using vorn_test::refine::ApplyChecked;
using vorn_test::refine::Bits;

void BuildTriangle(Mesh& m) { BuildMesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}); }

// Map channel 1 with one map vertex per vertex (continuous everywhere).
void AddVertexMap(Mesh& m) {
  m.setMapSupport(1, 1);
  m.setNumMapVerts(1, m.numVerts);
  m.setNumMapFaces(1, m.numFaces);
  for (int v = 0; v < m.numVerts; ++v) m.mapVerts(1)[v] = m.verts[v] * 0.5f;
  for (int f = 0; f < m.numFaces; ++f)
    for (int k = 0; k < 3; ++k) m.mapFaces(1)[f].t[k] = m.faces[f].v[k];
}

TEST(ExtrudeFaces, IsolatedTriangleGetsThreeClonesAndThreeSideQuads) {
  Mesh m;
  BuildTriangle(m);
  AddVertexMap(m);
  MeshDelta d(m);
  d.ExtrudeFaces(m, Bits(1, {0}), nullptr);
  ASSERT_EQ(d.vClone.Count(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.vClone[k].vid, static_cast<DWORD>(k)) << "clones follow their sources";
  ASSERT_EQ(d.fCreate.Count(), 6);
  ASSERT_EQ(d.fRemap.Count(), 1);
  EXPECT_EQ(d.fRemap[0].flags, 0x7u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.fRemap[0].v[k], static_cast<DWORD>(3 + k));
  for (int q = 0; q < 6; ++q) {
    EXPECT_EQ(d.fCreate[q].sourceFace, 0u);
    EXPECT_EQ(d.fCreate[q].face.smGroup, 0u);
    EXPECT_EQ(d.fCreate[q].face.flags & FaceEdgeVisAll, FaceEdgeVis0 | FaceEdgeVis1) << "the diagonal is hidden";
  }
  // The side quad of edge (0, 1): (a, b, b', a') runs along the triangle.
  const Face& first = d.fCreate[0].face;
  EXPECT_EQ(first.v[0], 0u);
  EXPECT_EQ(first.v[1], 1u);
  EXPECT_EQ(first.v[2], 4u);
  EXPECT_EQ(d.Map(1).vCreate.Count(), 3);
  EXPECT_EQ(d.Map(1).fCreate.Count(), 6);

  // Lifted off the plane, the result is a closed prism without a bottom.
  d.Move(3, Point3(0, 0, 1));
  d.Move(4, Point3(0, 0, 1));
  d.Move(5, Point3(0, 0, 1));
  ApplyChecked(d, m);
  EXPECT_EQ(m.numVerts, 6);
  EXPECT_EQ(m.numFaces, 7);
  EXPECT_EQ(m.faces[0].v[0], 3u);
  EXPECT_EQ(m.getNumMapVerts(1), 6);
}

TEST(ExtrudeFaces, NothingToDoLeavesTheDeltaReset) {
  struct Case {
    const char* what;
    bool wholeCube;
  };
  for (const Case& c : {Case{"an empty set", false}, Case{"a closed surface", true}}) {
    SCOPED_TRACE(c.what);
    Mesh m;
    BuildCube(m, true);
    MeshDelta d(m);
    const DWORD v = 0;
    d.VClone(&v, 1);  // forgotten by the reset
    BitArray faces(12);
    if (c.wholeCube) faces.SetAll();
    d.ExtrudeFaces(m, faces, nullptr);
    EXPECT_EQ(d.vClone.Count(), 0);
    EXPECT_EQ(d.fCreate.Count(), 0);
    EXPECT_EQ(d.fRemap.Count(), 0);
    EXPECT_EQ(d.vnum, 8u);
  }
  Mesh empty;
  MeshDelta d(empty);
  d.ExtrudeFaces(empty, Bits(4, {0, 1}), nullptr);
  EXPECT_EQ(d.fCreate.Count(), 0);
}

TEST(ExtrudeFaces, BoxTopWithAGivenEdgeListAndMapCopiesAroundTheBorder) {
  Mesh m;
  BuildCube(m, true);
  AddVertexMap(m);
  // The top side: the two faces whose corners all lie at z = 1.
  BitArray top(12);
  for (int f = 0; f < 12; ++f) {
    bool up = true;
    for (int k = 0; k < 3; ++k) up = up && m.verts[m.faces[f].v[k]].z == 1.0f;
    if (up) top.Set(f);
  }
  ASSERT_EQ(top.NumberSet(), 2);
  AdjEdgeList edges(m);
  MeshDelta d(m);
  d.ExtrudeFaces(m, top, &edges);
  EXPECT_EQ(d.vClone.Count(), 4);
  EXPECT_EQ(d.fCreate.Count(), 8);
  // Each border vertex is on the map with a single map vertex, and the map
  // vertices of the member faces' edges at border vertices all lie on the
  // border: four copies, as many as clones.
  EXPECT_EQ(d.Map(1).vCreate.Count(), 4);
  for (int k = 0; k < 4; ++k) d.Move(8 + k, Point3(0, 0, 0.5f));
  ApplyChecked(d, m);
  EXPECT_EQ(m.numVerts, 12);
  EXPECT_EQ(m.numFaces, 20);
  for (int k = 8; k < 12; ++k) EXPECT_EQ(m.verts[k].z, 1.5f);
}

TEST(ExtrudeFaces, MapVerticesNextToTheBorderAreCopiedToo) {
  // A 4 x 4 grid; the set is the eight faces of the four cells around
  // vertex 5, which is inside the set and not cloned. Its map vertex is the
  // far end of member edges at border vertices, so it is copied as well,
  // and no face of the result uses that copy.
  Mesh m;
  BuildQuadGrid(m, 4, 4);
  AddVertexMap(m);
  const BitArray set = Bits(m.numFaces, {0, 1, 2, 3, 6, 7, 8, 9});
  MeshDelta d(m);
  d.ExtrudeFaces(m, set, nullptr);
  EXPECT_EQ(d.vClone.Count(), 8);
  for (int k = 0; k < d.vClone.Count(); ++k) EXPECT_NE(d.vClone[k].vid, 5u);
  EXPECT_EQ(d.Map(1).vCreate.Count(), 9);
  EXPECT_EQ(d.fCreate.Count(), 16);
  ApplyChecked(d, m);
  EXPECT_EQ(m.getNumMapVerts(1), 16 + 9);
}

TEST(ExtrudeFaces, FacesTouchingAtOneVertexShareItsClone) {
  // Two triangles meeting only at vertex 0, both in the set.
  Mesh m;
  BuildMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{{0, 1, 2}}, {{0, 3, 4}}});
  MeshDelta d(m);
  d.ExtrudeFaces(m, Bits(2 + 7, {0, 1, 8}), nullptr);  // bit 8: beyond the faces, ignored
  EXPECT_EQ(d.vClone.Count(), 5) << "one clone of the shared vertex";
  EXPECT_EQ(d.fCreate.Count(), 12);
  ApplyChecked(d, m);
}

TEST(ExtrudeEdges, OneOpenEdgeOfATriangle) {
  Mesh m;
  BuildTriangle(m);
  AddVertexMap(m);
  MeshDelta d(m);
  Tab<Point3> dirs;
  d.ExtrudeEdges(m, Bits(3 + 9, {1, 7}), &dirs);  // bit 7: beyond 3 x faces, ignored and not counted
  ASSERT_EQ(d.vClone.Count(), 2);
  EXPECT_EQ(d.vClone[0].vid, 1u);
  EXPECT_EQ(d.vClone[1].vid, 2u);
  ASSERT_EQ(d.fCreate.Count(), 2);
  const Face& f1 = d.fCreate[0].face;
  const Face& f2 = d.fCreate[1].face;
  EXPECT_EQ(f1.v[0], 3u);
  EXPECT_EQ(f1.v[1], 4u);
  EXPECT_EQ(f1.v[2], 2u);
  EXPECT_EQ(f2.v[0], 2u);
  EXPECT_EQ(f2.v[1], 1u);
  EXPECT_EQ(f2.v[2], 3u);
  EXPECT_EQ(f1.flags & FaceEdgeVisAll, FaceEdgeVis0 | FaceEdgeVis1);
  EXPECT_TRUE(d.esel[3]) << "edge 0 of the first new face";
  EXPECT_FALSE(d.esel[1]);
  ASSERT_EQ(dirs.Count(), 9);
  const Point3 n = m.FaceNormal(0, 1);
  EXPECT_EQ(dirs[1], n);
  EXPECT_EQ(dirs[3], n);
  for (int i : {0, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(dirs[i], Point3(0, 0, 0)) << i;
  EXPECT_EQ(d.Map(1).vCreate.Count(), 2);
  d.Move(3, n);
  d.Move(4, n);
  ApplyChecked(d, m);
  EXPECT_EQ(m.numFaces, 3);
  EXPECT_TRUE(m.EdgeSel()[3]);
}

TEST(ExtrudeEdges, BothFaceEdgesOfAnInnerEdgeShareTheClones) {
  Mesh m;
  BuildMesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2}}, {{0, 2, 3}}});
  MeshDelta d(m);
  // Edge 1 of face 0 runs 1 -> 2, edge 2 of face 1 runs 3 -> 0; edge 2 of
  // face 0 (2 -> 0) and edge 0 of face 1 (0 -> 2) are the shared edge.
  d.ExtrudeEdges(m, Bits(6, {2, 3}), nullptr);
  EXPECT_EQ(d.vClone.Count(), 2);
  EXPECT_EQ(d.fCreate.Count(), 4);
  EXPECT_EQ(d.fCreate[0].face.v[0], d.fCreate[2].face.v[1]) << "opposite windings over the same clones";
  d.Apply(m);
  EXPECT_EQ(m.numFaces, 6);
}

TEST(ExtrudeEdges, EmptySetAndNoFaces) {
  Mesh m;
  BuildTriangle(m);
  MeshDelta d(m);
  Tab<Point3> dirs;
  dirs.SetCount(4);
  d.ExtrudeEdges(m, BitArray(3), &dirs);
  EXPECT_EQ(d.fCreate.Count(), 0);
  EXPECT_EQ(dirs.Count(), 4) << "an empty set returns before the table is touched";
  Mesh empty;
  d.ExtrudeEdges(empty, Bits(3, {0}), &dirs);
  EXPECT_EQ(dirs.Count(), 0);
  EXPECT_EQ(d.fCreate.Count(), 0);
}

}  // namespace
