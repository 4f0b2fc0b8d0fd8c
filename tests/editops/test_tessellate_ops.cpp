// Centre and edge tessellation: counts, positions, visibility, selection and
// the progress protocol, on small meshes and on a closed sphere.
#include <gtest/gtest.h>

#include <vector>

#include "adjacency.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_op_progress.h"
#include "mesh_shapes.h"
#include "refine_fixtures.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildCube;
using vorn_test::BuildGeodesicSphere;
using vorn_test::BuildMesh;
using vorn_test::refine::ApplyChecked;
using vorn_test::refine::BuildSeamSquare;
using vorn_test::refine::RecordingProgress;
using vorn_test::SphereStyle;

// A triangle (face 0) with a neighbour across each of its edges.
void BuildStar(Mesh& m) {
  BuildMesh(m, {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, -1, 0}, {2.2f, 1.3f, 0}, {-0.2f, 1.3f, 0}},
            {{{0, 1, 2}}, {{1, 0, 3}}, {{2, 1, 4}}, {{0, 2, 5}}});
}

TEST(DivideFaces, SelectedFaceBecomesThreeAroundItsCentroid) {
  Mesh m;
  BuildStar(m);
  m.faces[0].flags &= ~FaceEdgeVisAll;
  m.faces[0].flags |= FaceEdgeVis0;
  m.FaceSel().Set(0);
  m.VertSel().Set(0);
  MeshDelta d(m);
  BitArray set(4);
  set.Set(0);
  d.DivideFaces(m, set, nullptr);
  ASSERT_EQ(d.vClone.Count(), 1);
  EXPECT_EQ(d.vClone[0].vid, 0u);
  ASSERT_EQ(d.fCreate.Count(), 2);
  EXPECT_TRUE(d.vsel[6]) << "the new vertex takes corner 0's selection";
  EXPECT_TRUE(d.fsel[4]);
  EXPECT_TRUE(d.fsel[5]);
  ApplyChecked(d, m);
  const float k = 0.33333334f;
  const Point3 c = (Point3(0, 0, 0) * k + Point3(2, 0, 0) * k) + Point3(1, 2, 0) * k;
  EXPECT_EQ(m.verts[6], c);
  const Face expect[3] = {{{0, 1, 6}, 0, 0}, {{6, 1, 2}, 0, 0}, {{0, 6, 2}, 0, 0}};
  const int at[3] = {0, 4, 5};
  // Outer edges keep their bits (only edge 0 of the face was visible), every
  // edge at the centre is visible.
  const DWORD vis[3] = {FaceEdgeVis0 | FaceEdgeVis1 | FaceEdgeVis2, FaceEdgeVis0 | FaceEdgeVis2,
                        FaceEdgeVis0 | FaceEdgeVis1};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.faces[at[i]].v[j], expect[i].v[j]) << i;
    EXPECT_EQ(m.faces[at[i]].flags & FaceEdgeVisAll, vis[i]) << i;
  }
  EXPECT_EQ(m.FaceSel().NumberSet(), 3);
}

TEST(DivideFaces, ProgressAndCancel) {
  Mesh m;
  BuildStar(m);
  BitArray set(4);
  set.Set(1);
  set.Set(3);
  {
    RecordingProgress p;
    MeshDelta d(m);
    d.DivideFaces(m, set, &p);
    EXPECT_EQ(p.totals, std::vector<int>({4}));
    EXPECT_EQ(p.reports, std::vector<int>({1, 3}));
    EXPECT_EQ(d.fCreate.Count(), 4);
  }
  {
    RecordingProgress p(0);
    MeshDelta d(m);
    d.DivideFaces(m, set, &p);
    EXPECT_EQ(d.vClone.Count(), 0);
    EXPECT_EQ(d.fCreate.Count(), 0);
    EXPECT_EQ(d.fRemap.Count(), 0);
    EXPECT_EQ(d.fChange.Count(), 0);
    ApplyChecked(d, m);
    EXPECT_EQ(m.numFaces, 4);
  }
  // An empty set makes no progress call, in either mode.
  for (bool edge : {false, true}) {
    RecordingProgress p;
    MeshDelta d(m);
    if (edge)
      d.EdgeTessellate(m, BitArray(4), 0.0625f, nullptr, nullptr, &p);
    else
      d.DivideFaces(m, BitArray(4), &p);
    EXPECT_TRUE(p.totals.empty() && p.reports.empty()) << (edge ? "edge" : "centre");
  }
}

TEST(EdgeTessellate, OneTriangleOfAClosedMesh) {
  Mesh m;
  BuildCube(m, false);
  AdjEdgeList edges(m);
  const int ne = edges.edges.Count();
  BitArray set(12);
  set.Set(0);
  RecordingProgress p;
  MeshDelta d(m);
  d.EdgeTessellate(m, set, 1.0f / 16.0f, nullptr, nullptr, &p);
  EXPECT_EQ(d.vClone.Count(), 3);
  EXPECT_EQ(d.fCreate.Count(), 3 + 3) << "three corner faces, one per neighbour";
  ASSERT_EQ(p.totals, std::vector<int>({12 + ne}));
  ASSERT_EQ(static_cast<int>(p.reports.size()), ne + 12);
  for (int i = 0; i < ne + 12; ++i) EXPECT_EQ(p.reports[i], i);
  ApplyChecked(d, m);
  EXPECT_EQ(m.numFaces, 18);
  EXPECT_EQ(m.numVerts, 11);
}

TEST(EdgeTessellate, FacesOutsideTheSetSplitAlongTheEdgesTheyShareWithIt) {
  struct Case {
    const char* what;
    std::vector<int> set;
    int newVerts;
    int newFaces;
    DWORD face0Vis;  // edge visibility of face 0 in the result
  };
  // Face 0 shares its edges 0, 1, 2 with faces 1, 2, 3.
  const Case cases[] = {
      {"one neighbour in the set: face 0 in two", {1}, 3, 3 + 1, FaceEdgeVis0 | FaceEdgeVis2},
      {"two: face 0 in three", {1, 2}, 6, 6 + 2, FaceEdgeVis0 | FaceEdgeVis1},
      {"three: face 0 in four, its centre face's edges invisible", {1, 2, 3}, 9, 9 + 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m;
    BuildStar(m);
    BitArray set(4);
    for (int f : c.set) set.Set(f);
    MeshDelta d(m);
    d.EdgeTessellate(m, set, 0.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.vClone.Count(), c.newVerts);
    EXPECT_EQ(d.fCreate.Count(), c.newFaces);
    ApplyChecked(d, m);
    EXPECT_EQ(m.faces[0].flags & FaceEdgeVisAll, c.face0Vis);
    EXPECT_EQ(m.faces[1].flags & FaceEdgeVisAll, FaceEdgeVisAll) << "a centre face of the set";
    // No T-junction: the only open edges are the star's rim, whose six
    // edges gain one piece for each of the two rim edges of a set face.
    AdjEdgeList edges(m);
    int open = 0;
    for (int e = 0; e < edges.edges.Count(); ++e) open += edges.edges[e].f[1] == UNDEFINED ? 1 : 0;
    EXPECT_EQ(open, 6 + 2 * static_cast<int>(c.set.size()));
  }
}

TEST(EdgeTessellate, TensionZeroUsesTheButterflyPointsForZero) {
  Mesh m;
  BuildGeodesicSphere(m, 2, SphereStyle::Patches);
  BitArray set(m.numFaces);
  set.Set(3);
  set.Set(7);
  AdjEdgeList edges(m);
  AdjFaceList faces(m, edges);
  MeshDelta d(m);
  d.EdgeTessellate(m, set, 0.0f, &edges, &faces, nullptr);
  int k = 0;
  for (int e = 0; e < edges.edges.Count(); ++e) {
    if (!edges.edges[e].AFaceSelected(set)) continue;
    ASSERT_LT(k, d.vClone.Count());
    EXPECT_EQ(d.vClone[k].dv, edges.edges[e].ButterFlySubdivide(&m, &faces, 0.0f)) << e;
    ++k;
  }
  EXPECT_EQ(k, d.vClone.Count());
  ApplyChecked(d, m);
}

TEST(EdgeTessellate, MapSeamsGetTwoMapVerticesAndOpenEdgesOne) {
  // Channel 1 is continuous, channel 2 has a seam along the shared edge.
  Mesh m;
  BuildSeamSquare(m, 1.0f);
  BitArray set(2);
  set.SetAll();
  MeshDelta d(m);
  d.EdgeTessellate(m, set, 1.0f / 16.0f, nullptr, nullptr, nullptr);
  EXPECT_EQ(d.vClone.Count(), 5);
  EXPECT_EQ(d.Map(1).vCreate.Count(), 5);
  EXPECT_EQ(d.Map(2).vCreate.Count(), 6) << "the seam edge is split";
  ApplyChecked(d, m);
  EXPECT_EQ(m.numFaces, 8);
}

TEST(EdgeTessellate, CancelInTheEdgePhaseKeepsOnlyTheNewVertices) {
  Mesh m;
  BuildCube(m, false);
  BitArray set(12);
  set.SetAll();
  RecordingProgress p(5);
  MeshDelta d(m);
  d.EdgeTessellate(m, set, 1.0f / 16.0f, nullptr, nullptr, &p);
  EXPECT_EQ(d.vClone.Count(), 5);
  EXPECT_EQ(d.fCreate.Count(), 0);
  EXPECT_EQ(d.fRemap.Count(), 0);
  ApplyChecked(d, m);
  EXPECT_EQ(m.numFaces, 12);
}

TEST(EdgeTessellate, WholeSphereStaysClosed) {
  Mesh m;
  BuildGeodesicSphere(m, 3, SphereStyle::Patches);
  const int nf = m.numFaces;
  BitArray set(nf);
  set.SetAll();
  MeshDelta d(m);
  d.EdgeTessellate(m, set, 1.0f / 16.0f, nullptr, nullptr, nullptr);
  ApplyChecked(d, m);
  EXPECT_EQ(m.numFaces, 4 * nf);
}

}  // namespace
