// Welding a vertex set, welding by distance and collapsing edge clusters:
// survivors and their moves, the faces that collapse, visible outlines
// carried over, non-transitive groups, and the degenerate inputs.
#include <gtest/gtest.h>

#include <vector>

#include "adjacency.h"
#include "topology_edit_checks.h"

namespace {

using vorn_test::ApplyToCopy;
using vorn_test::Bits;
using vorn_test::BuildMesh;
using vorn_test::Corners;
using vorn_test::Fids;
using vorn_test::RecordsNothing;
using vorn_test::SetBits;
using vorn_test::Vids;

using Corner3 = std::vector<DWORD>;

// A unit square split along 0-2: f0 (0, 1, 2) and f1 (0, 2, 3), the
// diagonal invisible on both sides.
void Square(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}, {{0, 2, 3}}});
  mesh.faces[0].flags &= ~FaceEdgeVis2;
  mesh.faces[1].flags &= ~FaceEdgeVis0;
}

TEST(WeldVertSet, TwoVerticesOfAnEdgeCollapseItsFaceAndKeepTheOutline) {
  Mesh mesh;
  Square(mesh);
  MeshDelta d(mesh);
  d.WeldVertSet(mesh, Bits(4, {1, 2}), nullptr);
  ASSERT_EQ(d.vMove.Count(), 1);
  EXPECT_EQ(d.vMove[0].vid, 1u);
  EXPECT_EQ(d.vMove[0].dv, Point3(0, 0.5f, 0)) << "to the mean of the set";
  EXPECT_EQ(SetBits(d.fDelete), (std::vector<int>{0})) << "the face on the welded edge";
  EXPECT_EQ(SetBits(d.vDelete), (std::vector<int>{2}));
  ASSERT_EQ(Fids(d.fRemap), (std::vector<DWORD>{1}));
  EXPECT_EQ(d.fRemap[0].flags, 0x2u);
  EXPECT_EQ(d.fRemap[0].v[1], 1u);
  // The deleted face's visible edge 0-1 is the outline: f1's edge 0-2, now
  // 0 to the merged point, becomes visible.
  ASSERT_EQ(Fids(d.fChange), (std::vector<DWORD>{1}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  ASSERT_EQ(out.numFaces, 1);
  EXPECT_EQ(Corners(out.faces[0]), (Corner3{0, 1, 2}));
  EXPECT_EQ(out.faces[0].flags & FaceEdgeVisAll, FaceEdgeVisAll);
}

TEST(WeldVertSet, TargetPointAndTooSmallSets) {
  Mesh mesh;
  Square(mesh);
  MeshDelta d(mesh);
  Point3 at = mesh.verts[1];
  d.WeldVertSet(mesh, Bits(4, {1, 3}), &at);
  EXPECT_EQ(d.vMove.Count(), 0) << "the target is the survivor's own position";
  EXPECT_EQ(SetBits(d.vDelete), (std::vector<int>{3}));
  Mesh out;
  ApplyToCopy(mesh, d, out);

  d.WeldVertSet(mesh, Bits(4, {2}), nullptr);
  EXPECT_TRUE(RecordsNothing(d));
  EXPECT_EQ(d.WeldByThreshold(mesh, Bits(4, {2}), 10.0f), 0);
  EXPECT_TRUE(RecordsNothing(d));
}

// Vertices 0, 1, 2 in a row 0.6 apart, each the corner of a triangle of its
// own (the other corners 3 .. 8 far from the row).
void Row(Mesh& mesh) {
  std::vector<Point3> p = {Point3(0, 0, 0), Point3(0.6f, 0, 0), Point3(1.2f, 0, 0)};
  std::vector<vorn_test::TriFace> tris;
  for (int i = 0; i < 3; ++i) {
    p.push_back(Point3(0.6f * i, 5, 0));
    p.push_back(Point3(0.6f * i - 0.5f, 5, 0));
    tris.push_back({{i, 3 + 2 * i, 4 + 2 * i}});
  }
  BuildMesh(mesh, p, tris);
}

TEST(WeldByThreshold, GroupsAreNotTransitive) {
  Mesh mesh;
  Row(mesh);
  MeshDelta d(mesh);
  EXPECT_EQ(d.WeldByThreshold(mesh, Bits(9, {0, 1, 2}), 1.0f), 1);
  // The first and second weld at their midpoint; the third lies 1.2 from the
  // first and stays, though it lies within 1.0 of the second.
  ASSERT_EQ(Vids(d.vMove), (std::vector<DWORD>{0}));
  EXPECT_NEAR(d.vMove[0].dv.x, 0.3f, 1e-6f);
  EXPECT_EQ(SetBits(d.vDelete), (std::vector<int>{1}));
  // Face 2's vertex, a seed without neighbours, gets no record at all.
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(d.fRemap[1].v[0], 0u);
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(out.numVerts, 8);
}

TEST(WeldByThreshold, PointsFartherApartThanTheThresholdStayAndTheThresholdItselfCounts) {
  Mesh mesh;
  Row(mesh);
  MeshDelta d(mesh);
  EXPECT_EQ(d.WeldByThreshold(mesh, Bits(9, {0, 1, 2}), 0.5f), 0);
  EXPECT_TRUE(RecordsNothing(d));
  EXPECT_EQ(d.WeldByThreshold(mesh, Bits(9, {0, 1, 2}), -1.0f), 0);
  EXPECT_TRUE(RecordsNothing(d));
  // The distance test is inclusive: points exactly the threshold apart weld.
  EXPECT_EQ(d.WeldByThreshold(mesh, Bits(9, {0, 1}), 0.6f), 1);
}

TEST(WeldByThreshold, WeldsAnUnweldedSoupBackIntoTheMesh) {
  Mesh grid;
  vorn_test::BuildQuadGrid(grid, 6, 5);
  // Every face with three vertices of its own, at the grid's positions.
  std::vector<Point3> p;
  std::vector<vorn_test::TriFace> tris;
  for (int f = 0; f < grid.numFaces; ++f) {
    vorn_test::TriFace t;
    for (int k = 0; k < 3; ++k) {
      t.v[k] = static_cast<int>(p.size());
      p.push_back(grid.verts[grid.faces[f].v[k]]);
    }
    tris.push_back(t);
  }
  Mesh soup;
  BuildMesh(soup, p, tris);
  BitArray all(soup.numVerts);
  all.SetAll();
  MeshDelta d(soup);
  EXPECT_EQ(d.WeldByThreshold(soup, all, 0.01f), 1);
  Mesh out;
  ApplyToCopy(soup, d, out);
  EXPECT_EQ(out.numVerts, grid.numVerts);
  EXPECT_EQ(out.numFaces, grid.numFaces);
  AdjEdgeList edges(out);
  int borders = 0;
  for (int i = 0; i < edges.edges.Count(); ++i) borders += edges.edges[i].f[1] == UNDEFINED ? 1 : 0;
  EXPECT_EQ(borders, 2 * (5 + 4)) << "only the grid's outline is open again";
}

// a (0), b (1), c (2) in a row with x (3) above a-b, y (4) above b-c: faces
// (a, b, x), (b, c, y) and (b, y, x) between them.
void Chain(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(0.5f, 1, 0), Point3(1.5f, 1, 0)},
            {{{0, 1, 3}}, {{1, 2, 4}}, {{1, 4, 3}}});
}

TEST(CollapseEdges, AChainOfTwoEdgesCollapsesToItsCentroid) {
  Mesh mesh;
  Chain(mesh);
  for (int given = 0; given < 2; ++given) {
    SCOPED_TRACE(given ? "edge list given" : "edge list built");
    AdjEdgeList edges(mesh);
    MeshDelta d(mesh);
    d.CollapseEdges(mesh, Bits(9, {0, 3}), given ? &edges : nullptr);
    ASSERT_EQ(Vids(d.vMove), (std::vector<DWORD>{0}));
    EXPECT_EQ(d.vMove[0].dv, Point3(1, 0, 0)) << "each vertex weighs 1";
    EXPECT_EQ(SetBits(d.fDelete), (std::vector<int>{0, 1}));
    EXPECT_EQ(SetBits(d.vDelete), (std::vector<int>{1, 2})) << "the two vertices that are not the root";
    Mesh out;
    ApplyToCopy(mesh, d, out);
    ASSERT_EQ(out.numFaces, 1);
    EXPECT_EQ(Corners(out.faces[0]), (Corner3{0, 2, 1}));
    EXPECT_EQ(out.verts[0], Point3(1, 0, 0));
  }
}

TEST(CollapseEdges, AnEmptyEdgeSetLeavesAResetDelta) {
  Mesh mesh;
  Chain(mesh);
  MeshDelta d(mesh);
  d.Move(0, Point3(1, 0, 0));
  d.CollapseEdges(mesh, BitArray(9), nullptr);
  EXPECT_TRUE(RecordsNothing(d));
}

// Collapsing the whole bottom row of a long strip links thousands of
// vertices into one cluster; every search for a root still ends at the
// root.
TEST(CollapseEdges, ALongChainEndsAtItsRoot) {
  Mesh mesh;
  vorn_test::BuildStrip(mesh, 30001);
  BitArray edges(3 * mesh.numFaces);
  for (int f = 0; f < mesh.numFaces; f += 2) edges.Set(3 * f + 2);  // (i + 2, i) along the even vertices
  MeshDelta d(mesh);
  d.CollapseEdges(mesh, edges, nullptr);
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(out.numVerts, 15001);
}

}  // namespace
