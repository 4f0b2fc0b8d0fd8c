// Dividing one edge, a set of edges and one face: the vertices and faces
// recorded, where the new points lie, how map channels are divided, and the
// checks on the caller's face and weights.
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

using vorn_test::BuildMesh;
using vorn_test::refine::ApplyChecked;
using vorn_test::refine::BuildSeamSquare;

void BuildSquare(Mesh& m) { BuildSeamSquare(m, 4.0f); }

TEST(DivideEdge, VerticesAndFacesByEdgeKind) {
  struct Case {
    const char* what;
    DWORD edge;
    bool divideOther;
    bool split;
    int verts;
    int faces;
  };
  const Case cases[] = {
      {"border edge, other side asked for", 0, true, false, 1, 1},
      {"inner edge", 2, true, false, 1, 2},
      {"inner edge, split", 2, true, true, 2, 2},
      {"inner edge, this side only", 2, false, false, 1, 1},
      {"face beyond the mesh", 3 * 2 + 1, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m;
    BuildSquare(m);
    MeshDelta d(m);
    d.DivideEdge(m, c.edge, 0.5f, nullptr, true, c.divideOther, true, c.split);
    EXPECT_EQ(d.vClone.Count(), c.verts);
    EXPECT_EQ(d.fCreate.Count(), c.faces);
    ApplyChecked(d, m);
    if (c.split) {
      EXPECT_EQ(m.verts[4], m.verts[5]) << "two vertices at one place";
    }
  }
}

TEST(DivideEdge, WithoutTheOtherSideTheEdgeListIsNotRead) {
  // The list given describes another mesh, in which face 1 would be across
  // edge 0 of face 0: it must not be consulted.
  Mesh m, other;
  BuildSquare(m);
  BuildMesh(other, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{{0, 1, 2}}, {{1, 0, 2}}});
  AdjEdgeList wrong(other);
  MeshDelta d(m);
  d.DivideEdge(m, 0, 0.5f, &wrong, true, false, true, false);
  EXPECT_EQ(d.fCreate.Count(), 1);
  ASSERT_EQ(d.fRemap.Count(), 1);
  EXPECT_EQ(d.fRemap[0].fid, 0u);
}

TEST(DivideEdge, QuarterPointAndMapEdgesOfBothFaces) {
  Mesh m;
  BuildSquare(m);
  AdjEdgeList edges(m);
  MeshDelta d(m);
  // Edge 2 of face 0 runs from 2 to 0; face 1 holds it as 0 -> 2.
  d.DivideEdge(m, 2, 0.25f, &edges, false, true, false, false);
  ApplyChecked(d, m);
  ASSERT_EQ(m.numVerts, 5);
  EXPECT_EQ(m.verts[4], Point3(3, 3, 0)) << "a quarter of the way from vertex 2";
  // Continuous channel: one map vertex, shared by both sides.
  EXPECT_EQ(m.getNumMapVerts(1), 5);
  EXPECT_EQ(m.mapVerts(1)[4], Point3(0.75f, 0.75f, 0));
  // Seam channel: one per side, each on its face's own map edge, a quarter
  // of the way from the map vertex of vertex 2.
  ASSERT_EQ(m.getNumMapVerts(2), 8);
  EXPECT_EQ(m.mapVerts(2)[6], Point3(0.75f, 0.75f, 0));
  EXPECT_EQ(m.mapVerts(2)[7], Point3(1.75f, 0.75f, 0));
  // The diagonals asked to be invisible are; the halves of the divided
  // edge keep its visibility.
  for (int f = 0; f < m.numFaces; ++f) {
    const Face& face = m.faces[f];
    for (int j = 0; j < 3; ++j) {
      const DWORD a = face.v[j], b = face.v[(j + 1) % 3];
      const bool diagonal = (a == 4 && (b == 1 || b == 3)) || (b == 4 && (a == 1 || a == 3));
      EXPECT_EQ((face.flags >> j) & 1u, diagonal ? 0u : 1u) << "face " << f << " edge " << j;
    }
  }
}

TEST(DivideEdges, SharedEdgeOnceAndTheFourFaceSplit) {
  {
    Mesh m;
    BuildSquare(m);
    BitArray edges(6);
    edges.Set(2);  // face 0's side of (0, 2)
    edges.Set(3);  // face 1's side
    MeshDelta d(m);
    d.DivideEdges(m, edges, nullptr);
    EXPECT_EQ(d.vClone.Count(), 1);
    EXPECT_EQ(d.fCreate.Count(), 2);
    EXPECT_EQ(d.Map(1).vCreate.Count(), 1) << "a continuous map edge gets one map vertex";
    EXPECT_EQ(d.Map(2).vCreate.Count(), 2) << "a seam gets one per side";
    ApplyChecked(d, m);
    EXPECT_EQ(m.verts[4], Point3(2, 2, 0));
  }
  {
    Mesh m;
    BuildMesh(m, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{{0, 1, 2}}});
    BitArray edges(3);
    edges.SetAll();
    MeshDelta d(m);
    d.DivideEdges(m, edges, nullptr);
    ApplyChecked(d, m);
    ASSERT_EQ(m.numFaces, 4);
    const Face& centre = m.faces[3];
    EXPECT_EQ(centre.v[0], 4u);  // m_1 is the midpoint of edge 1, made second
    EXPECT_EQ(centre.flags & FaceEdgeVisAll, FaceEdgeVisAll);
  }
  {
    Mesh m;
    BuildSquare(m);
    MeshDelta d(m);
    d.DivideEdges(m, BitArray(6), nullptr);
    EXPECT_EQ(d.vClone.Count(), 0);
    EXPECT_EQ(d.fCreate.Count(), 0);
  }
}

TEST(DivideEdges, EveryEdgeOfAGridKeepsTheMeshSound) {
  Mesh m;
  vorn_test::BuildQuadGrid(m, 5, 4);
  BitArray edges(3 * m.numFaces);
  for (int e = 0; e < edges.GetSize(); e += 2) edges.Set(e);
  MeshDelta d(m);
  d.DivideEdges(m, edges, nullptr);
  ApplyChecked(d, m);
}

TEST(DivideFace, WeightsPlaceAndChooseTheVertex) {
  Mesh m;
  BuildSquare(m);
  m.VertSel().Set(1);
  {
    MeshDelta d(m);
    d.DivideFace(m, 0, nullptr);
    ASSERT_EQ(d.vClone.Count(), 1);
    EXPECT_EQ(d.vClone[0].vid, 0u) << "equal weights: a clone of corner 0";
    EXPECT_FALSE(d.vsel[4]);
  }
  float w[3] = {1, 2, 1};
  Mesh r;
  BuildSquare(r);
  r.VertSel().Set(1);
  MeshDelta d(r);
  d.DivideFace(r, 0, w);
  EXPECT_EQ(w[0], 0.25f);
  EXPECT_EQ(w[1], 0.5f);
  EXPECT_EQ(w[2], 0.25f);
  ASSERT_EQ(d.vClone.Count(), 1);
  EXPECT_EQ(d.vClone[0].vid, 1u);
  EXPECT_TRUE(d.vsel[4]) << "the clone takes the selection of corner 1";
  ApplyChecked(d, r);
  EXPECT_EQ(r.verts[4], (Point3(0, 0, 0) + Point3(4, 0, 0) * 2.0f + Point3(4, 4, 0)) * 0.25f);
  EXPECT_EQ(r.mapVerts(1)[4], r.verts[4] * 0.25f);
  EXPECT_EQ(r.numFaces, 4);
  for (int f : {0, 2, 3}) {
    int atCentre = 0;
    for (int j = 0; j < 3; ++j) atCentre += r.faces[f].v[j] == 4 ? 1 : 0;
    EXPECT_EQ(atCentre, 1) << f;
  }
}

TEST(DivideFace, BadFaceAndZeroWeights) {
  Mesh m;
  BuildSquare(m);
  {
    MeshDelta d(m);
    const DWORD v = 0;
    d.VClone(&v, 1);
    d.DivideFace(m, 2, nullptr);
    EXPECT_EQ(d.vClone.Count(), 0) << "reset, then nothing for a face the mesh lacks";
    EXPECT_EQ(d.fCreate.Count(), 0);
    d.DivideFace(m, UNDEFINED, nullptr);
    EXPECT_EQ(d.fCreate.Count(), 0);
  }
  float w[3] = {0, 0, 0};
  MeshDelta d(m);
  d.DivideFace(m, 1, w);
  for (float x : w) EXPECT_FLOAT_EQ(x, 1.0f / 3.0f);
  ApplyChecked(d, m);
  const Point3 c = (m.verts[0] + m.verts[2] + m.verts[3]) * (1.0f / 3.0f);
  EXPECT_NEAR(m.verts[4].x, c.x, 1e-5);
  EXPECT_NEAR(m.verts[4].y, c.y, 1e-5);
  // Equal weights from a null array leave nothing behind for the next call.
  MeshDelta d2(m);
  d2.DivideFace(m, 0, nullptr);
  EXPECT_EQ(d2.vClone.Count(), 1);
}

}  // namespace
