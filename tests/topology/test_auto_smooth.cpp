// Smoothing groups from angles and consistent facing: the cube at 45
// degrees and at 0, selected faces only, the second pass on a cone fan, a
// vertex with more faces than there are groups, boxes with flipped faces,
// the orientation tests, the real scanned meshes with shuffled orientation,
// and every broken mesh of the shared table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "debug_print.h"
#include "face_clusters.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "off_mesh.h"
#include "topology/facing.h"
#include "topology_fixtures.h"
#include "util_exceptions.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;
namespace detail = VornMeshDetail;

constexpr float kDeg = 3.14159265f / 180.0f;

bool ShareVertex(const Face& a, const Face& b) {
  for (DWORD u : a.v)
    for (DWORD w : b.v)
      if (u == w) return true;
  return false;
}

bool ShareEdge(const Face& a, const Face& b) {
  int common = 0;
  for (DWORD u : a.v)
    for (DWORD w : b.v)
      if (u == w) ++common;
  return common == 2;
}

bool SingleBit(DWORD m) { return m != 0 && (m & (m - 1)) == 0; }

// The cube's faces point away from its centre.
int InwardFaces(const Mesh& mesh) {
  int inward = 0;
  const Point3 centre(0.5f, 0.5f, 0.5f);
  for (int f = 0; f < mesh.numFaces; ++f)
    if (mesh.FaceNormal(f, 0) % (mesh.FaceCenter(f) - centre) < 0) ++inward;
  return inward;
}

// Directed edges that two faces run the same way: with one orientation for
// a whole manifold surface there are none.
int EdgesRunTwiceOneWay(const Mesh& mesh) {
  std::map<std::pair<DWORD, DWORD>, int> runs;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int j = 0; j < 3; ++j) ++runs[{mesh.faces[f].v[j], mesh.faces[f].v[(j + 1) % 3]}];
  int twice = 0;
  for (const auto& [edge, n] : runs)
    if (n > 1) ++twice;
  return twice;
}

// ---- AutoSmooth ---------------------------------------------------------------------

TEST(AutoSmooth, ACubeAt45DegreesGetsOneGroupPerSideAndTouchingSidesNeverShare) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  mesh.AutoSmooth(45 * kDeg, 0, 0);
  EXPECT_MESH_VALID(mesh);
  // Sides in cluster order: bottom, top, front, back, left, right. Each
  // takes the lowest group its touching lower sides left free; opposite
  // sides share.
  const DWORD want[6] = {1, 1, 2, 2, 4, 4};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(mesh.faces[2 * s].smGroup, want[s]) << "side " << s;
    EXPECT_EQ(mesh.faces[2 * s + 1].smGroup, want[s]) << "side " << s;
  }
  for (int f = 0; f < 12; ++f)
    for (int g = 0; g < 12; ++g)
      if (f / 2 != g / 2 && ShareVertex(mesh.faces[f], mesh.faces[g])) {
        EXPECT_EQ(mesh.faces[f].smGroup & mesh.faces[g].smGroup, 0u) << f << " and " << g;
      }
}

TEST(AutoSmooth, AngleZeroGivesEveryFaceTheLowestGroupFreeAroundIt) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  mesh.AutoSmooth(0.0f, 0, 0);
  EXPECT_MESH_VALID(mesh);
  for (int f = 0; f < 12; ++f) {
    const DWORD m = mesh.faces[f].smGroup;
    ASSERT_TRUE(SingleBit(m)) << "face " << f;
    DWORD lower = 0;
    for (int g = 0; g < f; ++g)
      if (ShareVertex(mesh.faces[f], mesh.faces[g])) lower |= mesh.faces[g].smGroup;
    EXPECT_EQ(m, (lower + 1) & ~lower) << "face " << f << ": the lowest group its lower neighbours left";
  }
}

TEST(AutoSmooth, SelectedOnlyKeepsOtherMasksAndDoesNotAvoidThem) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);  // side s has group 1 << s
  mesh.FaceSel().SetSize(12);
  mesh.FaceSel().ClearAll();
  for (int f : {4, 5, 6, 7}) mesh.FaceSel().Set(f);  // front and back
  for (int prevent : {0, 1}) {
    mesh.AutoSmooth(45 * kDeg, 1, prevent);
    EXPECT_MESH_VALID(mesh);
    for (int f = 0; f < 12; ++f) {
      const DWORD want = f >= 4 && f < 8 ? 1u : 1u << (f / 2);
      EXPECT_EQ(mesh.faces[f].smGroup, want) << "face " << f << " preventIndirect " << prevent;
    }
  }
}

// A cone fan: six faces around the apex over 300 degrees of the rim, each
// 50 degrees wide. Neighbours meet at about 35 degrees, faces two apart at
// about 70, all share the apex.
void BuildConeFan(Mesh& mesh, int faces) {
  std::vector<Point3> pts{Point3(0, 0, 1)};
  for (int i = 0; i <= faces; ++i) pts.push_back(Point3(std::cos(50 * kDeg * i), std::sin(50 * kDeg * i), 0));
  std::vector<TriFace> tris;
  for (int i = 0; i < faces; ++i) tris.push_back(TriFace{{0, i + 1, i + 2}});
  BuildMesh(mesh, pts, tris);
}

TEST(AutoSmooth, PreventIndirectSeparatesFacesThatMeetOnlyAtAVertexAtTheAngle) {
  Mesh mesh;
  BuildConeFan(mesh, 6);
  const float angle = 45 * kDeg;
  mesh.AutoSmooth(angle, 0, 0);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(mesh.faces[f].smGroup, 1u) << "one cluster";
  mesh.AutoSmooth(angle, 0, 1);
  EXPECT_MESH_VALID(mesh);
  for (int f = 0; f < 6; ++f) {
    for (int g = 0; g < 6; ++g) {
      if (f == g) continue;
      const bool shares = (mesh.faces[f].smGroup & mesh.faces[g].smGroup) != 0;
      if (mesh.AngleBetweenFaces(f, g) >= angle) {
        EXPECT_FALSE(shares) << f << " and " << g << " meet at the apex beyond the angle";
      } else if (ShareEdge(mesh.faces[f], mesh.faces[g])) {
        EXPECT_TRUE(shares) << f << " and " << g << " still smooth across their edge";
      }
    }
  }
}

// Under selectedOnly the second pass gives its new group to the selected
// faces only: face 0 smooths with face 1 but is not selected, so it keeps
// its mask while face 1 moves away from face 3.
TEST(AutoSmooth, PreventIndirectUnderSelectedOnlyLeavesUnselectedFacesAlone) {
  Mesh mesh;
  BuildConeFan(mesh, 6);
  mesh.FaceSel().SetSize(6);
  mesh.FaceSel().ClearAll();
  for (int f : {1, 2, 3}) mesh.FaceSel().Set(f);
  mesh.AutoSmooth(45 * kDeg, 1, 1);
  EXPECT_MESH_VALID(mesh);
  for (int f : {0, 4, 5}) EXPECT_EQ(mesh.faces[f].smGroup, 1u) << "unselected face " << f;
  EXPECT_EQ(mesh.faces[1].smGroup & mesh.faces[3].smGroup, 0u);
  EXPECT_NE(mesh.faces[1].smGroup & mesh.faces[2].smGroup, 0u);
  EXPECT_NE(mesh.faces[2].smGroup & mesh.faces[3].smGroup, 0u);
}

// Forty faces around one vertex all touch each other there: with angle 0
// the first 32 take the 32 groups and the others find none.
TEST(AutoSmooth, ClustersThatFindEveryGroupTakenGetNone) {
  Mesh mesh;
  std::vector<DWORD> groups(40, 7);
  vorn_test::BuildFan(mesh, groups, {}, true);
  mesh.AutoSmooth(0.0f, 0, 1);
  EXPECT_MESH_VALID(mesh);
  for (int f = 0; f < 40; ++f) EXPECT_EQ(mesh.faces[f].smGroup, f < 32 ? 1u << f : 0u) << "face " << f;
}

// ---- orientation tests ------------------------------------------------------------------

TEST(FacingTests, FaceSideOfFacePlane) {
  // Face 0 in z = 0 facing +z; the others lie behind, in front, across,
  // on it, or 0.005 in front: that reads as behind for the first corner
  // only, and a later corner above 0 then makes it both sides.
  Mesh mesh;
  BuildMesh(mesh,
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, -1), Point3(1, 0, -1), Point3(0, 1, -1),
             Point3(0, 0, 1), Point3(1, 0, 1), Point3(0, 1, 1), Point3(2, 0, 0.005f), Point3(3, 0, 0.005f),
             Point3(2, 1, 0.005f)},
            {TriFace{{0, 1, 2}}, TriFace{{3, 4, 5}}, TriFace{{6, 7, 8}}, TriFace{{3, 7, 8}}, TriFace{{6, 4, 5}},
             TriFace{{1, 0, 2}}, TriFace{{9, 10, 11}}, TriFace{{9, 7, 8}}, TriFace{{9, 1, 2}}});
  const int want[] = {1, 1, 2, 3, 3, 1, 3, 3, 1};
  for (int g = 0; g < 9; ++g) EXPECT_EQ(detail::FaceSideOfFacePlane(mesh, 0, g), want[g]) << "face " << g;
}

TEST(FacingTests, SharedEdgeDirectionAndElementFacing) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(5, 5, 5)},
            {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{1, 2, 3}}, TriFace{{2, 0, 1}}, TriFace{{0, 4, 3}}});
  EXPECT_EQ(detail::SharedEdgeDirection(mesh, 0, 1), 0) << "edge 1-2 runs both ways: they agree";
  EXPECT_EQ(detail::SharedEdgeDirection(mesh, 0, 2), 1) << "edge 1-2 runs one way in both";
  EXPECT_EQ(detail::SharedEdgeDirection(mesh, 0, 3), 0) << "three common corners";
  EXPECT_EQ(detail::SharedEdgeDirection(mesh, 0, 4), 0) << "one common corner";
  EXPECT_EQ(detail::SharedEdgeDirection(mesh, 2, 0), 1) << "the same from the other face";

  Mesh cube;
  vorn_test::BuildCube(cube, false);
  cube.FlipNormal(3);
  vorn_test::MeshAdjacency adj(cube);
  FaceElementList elements(cube, adj.faces);
  std::vector<DWORD> all;
  for (DWORD f = 0; f < 12; ++f) all.push_back(f);
  for (int f = 0; f < 12; ++f) {
    const int want = f == 3 ? 2 : 1;
    EXPECT_EQ(detail::ElementFacingTest(cube, f, 0, elements), want) << "face " << f;
    EXPECT_EQ(detail::ElementFacingTest(cube, f, all.data(), 12), want) << "face " << f;
  }
}

// ---- UnifyNormals -------------------------------------------------------------------------

TEST(UnifyNormals, RestoresOneFlippedFaceAndTurnsAnInsideOutBoxOutward) {
  for (int flipped : {0, 1, 3, 11, -1}) {
    Mesh mesh;
    vorn_test::BuildCube(mesh, false);
    for (int f = 0; f < 12; ++f)
      if (flipped == -1 || f == flipped) mesh.FlipNormal(f);
    mesh.UnifyNormals(0);
    EXPECT_MESH_VALID(mesh);
    EXPECT_EQ(InwardFaces(mesh), 0) << "flipped " << flipped;
    EXPECT_EQ(EdgesRunTwiceOneWay(mesh), 0);
  }
}

TEST(UnifyNormals, SelectedOnlyNeverFlipsAnUnselectedFace) {
  struct Case {
    int inward;
    std::vector<int> selected;
    int inwardAfter;
  } cases[] = {
      {3, {3}, 0},           // the selected inward face turns
      {3, {5}, 1},           // it is not selected: it stays, and nothing else turns
      {3, {}, 1},            // nothing selected: the element is left alone
      {-1, {0, 1, 2}, 9},    // an inside-out box: only the selected faces turn
  };
  for (const Case& c : cases) {
    Mesh mesh;
    vorn_test::BuildCube(mesh, false);
    for (int f = 0; f < 12; ++f)
      if (c.inward == -1 || f == c.inward) mesh.FlipNormal(f);
    mesh.FaceSel().SetSize(12);
    mesh.FaceSel().ClearAll();
    for (int f : c.selected) mesh.FaceSel().Set(f);
    const Face* first = mesh.faces;
    std::vector<Face> before(first, first + 12);
    mesh.UnifyNormals(1);
    EXPECT_MESH_VALID(mesh);
    EXPECT_EQ(InwardFaces(mesh), c.inwardAfter) << "inward " << c.inward;
    for (int f = 0; f < 12; ++f) {
      if (mesh.FaceSel()[f]) continue;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.faces[f].v[k], before[f].v[k]) << "unselected face " << f;
    }
  }
}

TEST(UnifyNormals, EveryElementIsTurnedOnItsOwn) {
  // Two boxes, the second inside out, and a lone triangle.
  Mesh a, b;
  vorn_test::BuildCube(a, false);
  vorn_test::BuildCube(b, false);
  std::vector<Point3> pts;
  std::vector<TriFace> tris;
  for (int v = 0; v < 8; ++v) pts.push_back(a.verts[v]);
  for (int v = 0; v < 8; ++v) pts.push_back(b.verts[v] + Point3(3, 0, 0));
  for (int f = 0; f < 12; ++f) tris.push_back(TriFace{{int(a.faces[f].v[0]), int(a.faces[f].v[1]), int(a.faces[f].v[2])}});
  for (int f = 0; f < 12; ++f)
    tris.push_back(TriFace{{int(b.faces[f].v[1]) + 8, int(b.faces[f].v[0]) + 8, int(b.faces[f].v[2]) + 8}});
  pts.insert(pts.end(), {Point3(9, 0, 0), Point3(10, 0, 0), Point3(9, 1, 0)});
  tris.push_back(TriFace{{16, 17, 18}});
  Mesh mesh;
  BuildMesh(mesh, pts, tris);
  mesh.UnifyNormals(0);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(EdgesRunTwiceOneWay(mesh), 0);
  for (int f = 0; f < 24; ++f) {
    const Point3 centre = f < 12 ? Point3(0.5f, 0.5f, 0.5f) : Point3(3.5f, 0.5f, 0.5f);
    EXPECT_GT(mesh.FaceNormal(f, 0) % (mesh.FaceCenter(f) - centre), 0.0f) << "face " << f;
  }
}

// ---- real scanned meshes ---------------------------------------------------------------------

class ScannedMeshes : public testing::TestWithParam<const char*> {};

TEST_P(ScannedMeshes, UnifyNormalsLeavesNoEdgeRunTwiceOneWay) {
  const std::string path = vorn_test::SampleMeshPath(GetParam());
  if (path.empty()) GTEST_SKIP() << "built without the sample meshes";
  Mesh mesh;
  ASSERT_EQ(vorn_test::LoadOffMesh(path, mesh), "");
  vorn_test::MeshAdjacency adj(mesh);
  FaceElementList elements(mesh, adj.faces);
  const int before = EdgesRunTwiceOneWay(mesh);
  mesh.UnifyNormals(0);
  EXPECT_MESH_VALID(mesh);
  const int after = EdgesRunTwiceOneWay(mesh);
  RecordProperty("edgesRunTwiceOneWayBefore", before);
  RecordProperty("edgesRunTwiceOneWayAfter", after);
  std::printf("%s: %d faces, %u elements, edges run twice one way: %d before, %d after\n", GetParam(),
              static_cast<int>(mesh.numFaces), elements.count, before, after);
  EXPECT_GT(before, 0) << "the shuffled mesh starts inconsistent";
  EXPECT_EQ(after, 0);
}

TEST_P(ScannedMeshes, AutoSmoothGroupsFollowTheAngleClusters) {
  const std::string path = vorn_test::SampleMeshPath(GetParam());
  if (path.empty()) GTEST_SKIP() << "built without the sample meshes";
  Mesh mesh;
  ASSERT_EQ(vorn_test::LoadOffMesh(path, mesh), "");
  mesh.UnifyNormals(0);
  const float angle = 30 * kDeg;
  mesh.AutoSmooth(angle, 0, 0);
  EXPECT_MESH_VALID(mesh);
  vorn_test::MeshAdjacency adj(mesh);
  FaceClusterList clusters(&mesh, adj.faces, angle);
  // Faces of one cluster share its one group; faces of clusters that touch
  // never share one.
  int checked = 0;
  for (int f = 0; f < mesh.numFaces; ++f) {
    ASSERT_TRUE(SingleBit(mesh.faces[f].smGroup)) << "face " << f;
    for (DWORD v : mesh.faces[f].v) {
      const DWORDTab& at = adj.edges.list[v];
      for (int i = 0; i < at.Count(); ++i) {
        for (DWORD g : adj.edges.edges[static_cast<int>(at[i])].f) {
          if (g == UNDEFINED || g == static_cast<DWORD>(f)) continue;
          const bool same = clusters.clust[f] == clusters.clust[static_cast<int>(g)];
          ASSERT_EQ(mesh.faces[f].smGroup == mesh.faces[g].smGroup, same) << "faces " << f << " and " << g;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Shuffled, ScannedMeshes, testing::Values("blobby-shuffled.off", "oblong-shuffled.off"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('-'));
                           return name;
                         });

// ---- broken meshes ---------------------------------------------------------------------------

class SmoothingOnBrokenMeshes : public testing::TestWithParam<vorn_test::AdversarialCase> {};

TEST_P(SmoothingOnBrokenMeshes, StayInsideTheirArrays) {
  VornSDK::Testing::DebugPrintCapture quiet;
  for (int selectedOnly : {0, 1}) {
    Mesh mesh;
    GetParam().build(mesh);
    mesh.AutoSmooth(30 * kDeg, selectedOnly, 1);
    mesh.AutoSmooth(0.0f, selectedOnly, 1);
    mesh.UnifyNormals(selectedOnly);
  }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, SmoothingOnBrokenMeshes, testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<vorn_test::AdversarialCase>& info) {
                           return info.param.name;
                         });

}  // namespace
