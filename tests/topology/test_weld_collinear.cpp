// Collinear welding: which vertices of the set weld and where, the faces the
// welds drop, and everything that runs parallel to the vertices and faces
// (map faces, specified normals, face data, vertex data, selections, caches,
// blocks shared with another mesh).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "face_data.h"
#include "face_data_doubles.h"
#include "mesh.h"
#include "mesh_checks.h"
#include "validator_checks.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;

BitArray SetOf(int size, std::initializer_list<int> bits) {
  BitArray set(size);
  for (int b : bits) set.Set(b);
  return set;
}

std::vector<std::vector<DWORD>> Corners(const Mesh& mesh) {
  std::vector<std::vector<DWORD>> out;
  for (int f = 0; f < mesh.numFaces; ++f) out.push_back({mesh.faces[f].v[0], mesh.faces[f].v[1], mesh.faces[f].v[2]});
  return out;
}

std::vector<Point3> Positions(const Mesh& mesh) {
  return std::vector<Point3>(static_cast<Point3*>(mesh.verts), static_cast<Point3*>(mesh.verts) + mesh.numVerts);
}

// ---- stated cases ---------------------------------------------------------------

TEST(WeldCollinear, TwoTrianglesOnALineLoseTheMiddleVertexAndTheFaceOnTheCollapsedEdge) {
  // 0, 1, 2 on the x axis, 3 above: faces (0, 1, 3) and (1, 2, 3).
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(1, 1, 0)}, {{{0, 1, 3}}, {{1, 2, 3}}});
  BitArray set = SetOf(4, {0, 1, 2});
  mesh.WeldCollinear(set);
  EXPECT_MESH_VALID(mesh);
  // Vertex 1 welds onto 0 along edge (0, 1), the first of its qualifying
  // pair; face 0 lies on that edge.
  EXPECT_EQ(Positions(mesh), (std::vector<Point3>{Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, 1, 0)}));
  EXPECT_EQ(Corners(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 2}}));
}

// A run a - m - n - b along the x axis (0 .. 3) under three apexes (4, 5, 6):
//
//     4     5     6
//    / \   / \   / \        faces 0 (0, 1, 4), 1 (1, 2, 5), 2 (2, 3, 6),
//   0---1-----2-----3             3 (1, 5, 4), 4 (2, 6, 5)
void BuildRun(Mesh& mesh) {
  BuildMesh(mesh,
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0), Point3(0.5f, 1, 0),
             Point3(1.5f, 1, 0), Point3(2.5f, 1, 0)},
            {{{0, 1, 4}}, {{1, 2, 5}}, {{2, 3, 6}}, {{1, 5, 4}}, {{2, 6, 5}}});
}

TEST(WeldCollinear, AStraightRunLosesItsInnerVerticesAndKeepsItsEnds) {
  Mesh mesh;
  BuildRun(mesh);
  BitArray set = SetOf(7, {0, 1, 2, 3});
  mesh.WeldCollinear(set);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(Positions(mesh), (std::vector<Point3>{Point3(0, 0, 0), Point3(3, 0, 0), Point3(0.5f, 1, 0),
                                                  Point3(1.5f, 1, 0), Point3(2.5f, 1, 0)}));
  // Faces 0 and 1 lay on the collapsed edges (0, 1) and (1, 2).
  EXPECT_EQ(Corners(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 4}, {0, 3, 2}, {0, 4, 3}}));
}

TEST(WeldCollinear, AFaceWhoseCornersAChainOfWeldsJoinsGoesToo) {
  // The run of BuildRun, and below it a face from vertex 2 back to vertex 0
  // (the kind of sliver a boolean's seam leaves): it lies on no collapsed
  // edge, but 2 welds onto 1 and 1 onto 0.
  for (bool withSliver : {false, true}) {
    SCOPED_TRACE(withSliver);
    Mesh mesh;
    std::vector<TriFace> tris{{{0, 1, 4}}, {{1, 2, 5}}, {{2, 3, 6}}, {{1, 5, 4}}, {{2, 6, 5}}};
    if (withSliver) tris.push_back({{2, 0, 7}});
    BuildMesh(mesh,
              {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0), Point3(0.5f, 1, 0),
               Point3(1.5f, 1, 0), Point3(2.5f, 1, 0), Point3(1, -1, 0)},
              tris);
    BitArray set = SetOf(8, {0, 1, 2, 3});
    mesh.WeldCollinear(set);
    EXPECT_MESH_VALID(mesh);
    EXPECT_EQ(mesh.numVerts, 6);
    EXPECT_EQ(mesh.numFaces, 3);
    for (const auto& c : Corners(mesh)) EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]);
  }
  // Corners equal before the weld are left as they were.
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}, {{0, 0, 2}}});
  BitArray none(3);
  mesh.WeldCollinear(none);
  EXPECT_EQ(mesh.numFaces, 2);
}

struct NotWeldedCase {
  const char* name;
  Point3 end;   // vertex 2; vertex 0 is at the origin, vertex 1 at (1, 0, 0)
  std::vector<int> set;
};

void PrintTo(const NotWeldedCase& c, std::ostream* os) { *os << c.name; }

class WeldCollinearLeaves : public ::testing::TestWithParam<NotWeldedCase> {};

TEST_P(WeldCollinearLeaves, TheMiddleVertexInPlace) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), GetParam().end, Point3(1, 1, 0)}, {{{0, 1, 3}}, {{1, 2, 3}}});
  BitArray set(4);
  for (int b : GetParam().set) set.Set(b);
  mesh.WeldCollinear(set);
  EXPECT_EQ(mesh.numVerts, 4);
  EXPECT_EQ(mesh.numFaces, 2);
  EXPECT_MESH_VALID(mesh);
}

// cos of the bend at vertex 1, formed as the weld forms it.
float BendCosine(const Point3& end) {
  const Point3 d1 = Point3(0, 0, 0) - Point3(1, 0, 0);
  const Point3 d2 = Point3(1, 0, 0) - end;
  return DotProd(d1, d2) / (d1.Length() * d2.Length());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeldCollinearLeaves,
    ::testing::Values(NotWeldedCase{"ANeighbourOutsideTheSet", Point3(2, 0, 0), {0, 1}},
                      NotWeldedCase{"TheVertexOutsideTheSet", Point3(2, 0, 0), {0, 2}},
                      // 2 lies back towards 0: the run turns on itself, c = -1.
                      NotWeldedCase{"ARunThatTurnsBack", Point3(0.5f, 0, 0), {0, 1, 2}},
                      // c = cos(0.02) = 1 - 0.0002.
                      NotWeldedCase{"ABendJustOverTheTolerance", Point3(1 + std::cos(0.02f), std::sin(0.02f), 0), {0, 1, 2}},
                      // 1 coincides with 2: a zero-length edge.
                      NotWeldedCase{"AZeroLengthEdge", Point3(1, 0, 0), {0, 1, 2}}),
    [](const ::testing::TestParamInfo<NotWeldedCase>& info) { return std::string(info.param.name); });

TEST(WeldCollinear, ABendJustWithinTheToleranceIsWelded) {
  // c = cos(0.01) = 1 - 0.00005.
  const Point3 end(1 + std::cos(0.01f), std::sin(0.01f), 0);
  ASSERT_LT(std::fabs(BendCosine(end) - 1.0f), 0.0001f);
  ASSERT_GT(std::fabs(BendCosine(Point3(1 + std::cos(0.02f), std::sin(0.02f), 0)) - 1.0f), 0.0001f);
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), end, Point3(1, 1, 0)}, {{{0, 1, 3}}, {{1, 2, 3}}});
  BitArray set = SetOf(4, {0, 1, 2});
  mesh.WeldCollinear(set);
  EXPECT_EQ(mesh.numVerts, 3);
  EXPECT_EQ(mesh.numFaces, 1);
}

TEST(WeldCollinear, AnEmptySetOnlyResetsTheSelections) {
  Mesh mesh;
  BuildRun(mesh);
  const auto corners = Corners(mesh);
  const auto positions = Positions(mesh);
  mesh.VertSel().Set(2);
  mesh.VertHide().Set(5);
  mesh.FaceSel().Set(1);
  mesh.EdgeSel().Set(7);
  mesh.VertSel().SetSize(3, 1);  // even a wrongly sized set comes out sized to the mesh
  BitArray set;
  mesh.WeldCollinear(set);
  EXPECT_EQ(Corners(mesh), corners);
  EXPECT_EQ(Positions(mesh), positions);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.VertSel().GetSize(), 7);
  EXPECT_FALSE(mesh.VertSel().AnyBitSet());
  EXPECT_FALSE(mesh.VertHide().AnyBitSet());
  EXPECT_FALSE(mesh.FaceSel().AnyBitSet());
  EXPECT_FALSE(mesh.EdgeSel().AnyBitSet());
}

// ---- what runs parallel to the vertices and faces -------------------------------

// The run with two planar map channels (1 and hidden -1), vertex data
// channel 0 holding 10 * v, vertex flags v, specified normals (corner 0 of
// face f names normal f), a face-data channel holding 100 * f, and
// selections everywhere.
class WeldCollinearOnARun : public ::testing::Test {
 protected:
  static inline const Class_ID kChannelId{0x4321, 0x8765};

  void SetUp() override {
    BuildRun(mesh);
    for (int mp : {-1, 1}) {
      mesh.setMapSupport(mp, 1);
      mesh.MakeMapPlanar(mp);
    }
    mesh.setVDataSupport(0, 1);
    for (int v = 0; v < 7; ++v) {
      static_cast<float*>(mesh.GetVD(0)->data)[v] = 10.0f * v;
      mesh.vertFlags[v] = v;
    }
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    spec->SetNumFaces(5);
    spec->SetNumNormals(5);
    for (int f = 0; f < 5; ++f) spec->faces[f].SpecifyNormalID(0, f);
    auto* mgr = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
    channel = new vorn_test::RecordingFaceDataChannel(kChannelId, "c", &log, {0, 100, 200, 300, 400});
    ASSERT_TRUE(mgr->AddFaceDataChan(channel));
    for (int v : {1, 4}) mesh.VertSel().Set(v);
    mesh.FaceSel().Set(3);
    mesh.EdgeSel().Set(4);
  }

  static vorn_test::RecordingFaceDataChannel* ChannelOf(Mesh& m) {
    auto* mgr = static_cast<IFaceDataMgr*>(m.GetInterface(FACEDATAMGR_INTERFACE_ID));
    return dynamic_cast<vorn_test::RecordingFaceDataChannel*>(mgr->GetFaceDataChan(kChannelId));
  }

  void Weld() {
    BitArray set = SetOf(7, {0, 1, 2, 3});
    mesh.WeldCollinear(set);
  }

  std::vector<std::string> log;  // outlives the mesh, whose channel writes to it
  Mesh mesh;
  vorn_test::RecordingFaceDataChannel* channel = nullptr;
};

TEST_F(WeldCollinearOnARun, MapFacesNormalsAndFaceDataFollowTheKeptFaces) {
  Weld();
  EXPECT_MESH_VALID(mesh);
  ASSERT_EQ(mesh.numFaces, 3);
  // The kept faces are 2, 3 and 4; their map faces still name the map
  // vertices they named (planar: the old corners).
  const std::vector<std::vector<DWORD>> kept = {{2, 3, 6}, {1, 5, 4}, {2, 6, 5}};
  for (int mp : {-1, 1}) {
    ASSERT_EQ(mesh.getNumMapFaces(mp), 3) << mp;
    for (int f = 0; f < 3; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.mapFaces(mp)[f].t[k], kept[f][k]) << mp;
  }
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_EQ(spec->numFaces, 3);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(spec->faces[f].normalId[0], f + 2);
  EXPECT_EQ(channel->values, (std::vector<int>{200, 300, 400}));
}

TEST_F(WeldCollinearOnARun, VertexDataAndFlagsFollowTheKeptVertices) {
  Weld();
  ASSERT_EQ(mesh.numVerts, 5);
  const float* data = static_cast<const float*>(mesh.GetVD(0)->data);
  ASSERT_EQ(mesh.GetVD(0)->count, 5);
  const int keptVerts[5] = {0, 3, 4, 5, 6};
  for (int v = 0; v < 5; ++v) {
    EXPECT_EQ(data[v], 10.0f * keptVerts[v]);
    EXPECT_EQ(mesh.vertFlags[v], keptVerts[v]);
  }
}

TEST_F(WeldCollinearOnARun, SelectionsAreResetAndTheCachesInvalidated) {
  mesh.buildNormals();
  mesh.buildBoundingBox();
  ASSERT_NE(mesh.getFaceNormalPtr(0), nullptr);
  Weld();
  EXPECT_MESH_VALID(mesh);
  EXPECT_FALSE(mesh.VertSel().AnyBitSet());
  EXPECT_FALSE(mesh.FaceSel().AnyBitSet());
  EXPECT_FALSE(mesh.EdgeSel().AnyBitSet());
  EXPECT_TRUE(mesh.meshFlags & MeshFlagFaceNormalsInvalid);
  // Normals rebuilt for the new faces, without reading past any array.
  mesh.buildNormals();
  ASSERT_NE(mesh.getFaceNormalPtr(2), nullptr);
  EXPECT_EQ(mesh.getFaceNormalPtr(2)->z, 1.0f);
}

TEST_F(WeldCollinearOnARun, LeavesAMeshThatSharesItsBlocksAsItWas) {
  Mesh other;
  other.ShallowCopy(&mesh, MeshChannelAll);
  const auto corners = Corners(other);
  const auto positions = Positions(other);
  Weld();
  EXPECT_EQ(mesh.numFaces, 3);
  EXPECT_EQ(Corners(other), corners);
  EXPECT_EQ(Positions(other), positions);
  EXPECT_EQ(other.getNumMapFaces(1), 5);
  EXPECT_EQ(other.GetVD(0)->count, 7);
  EXPECT_EQ(other.VertSel()[4], 1);
  ASSERT_NE(other.GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(other.GetSpecifiedNormals()->numFaces, 5);
  EXPECT_EQ(other.GetSpecifiedNormals()->faces[1].normalId[0], 1);
  // Each mesh holds its own face-data values now.
  EXPECT_EQ(ChannelOf(other)->values, (std::vector<int>{0, 100, 200, 300, 400}));
  EXPECT_EQ(ChannelOf(mesh)->values, (std::vector<int>{200, 300, 400}));
  EXPECT_MESH_VALID(other);
}

TEST(WeldCollinear, ACornerNamingNoVertexThrowsAndChangesNothing) {
  Mesh mesh;
  BuildRun(mesh);
  mesh.faces[4].v[1] = 99;
  mesh.VertSel().Set(1);
  const auto corners = Corners(mesh);
  BitArray set = SetOf(7, {0, 1, 2, 3});
  try {
    mesh.WeldCollinear(set);
    ADD_FAILURE() << "no exception";
  } catch (const VornSDK::Util::TabOutOfRangeException& e) {
    EXPECT_STREQ(e.what(), VornSDK::Util::kTabIndexMessage);
  }
  EXPECT_EQ(Corners(mesh), corners);
  EXPECT_EQ(mesh.numVerts, 7);
  EXPECT_EQ(mesh.VertSel()[1], 1);
}

TEST(WeldCollinear, ALongRunOfAStripWeldsOntoItsFirstVertex) {
  // A strip of 200 quads along x: the bottom row is one straight run.
  constexpr int n = 200;
  std::vector<Point3> pts;
  std::vector<TriFace> tris;
  for (int i = 0; i <= n; ++i) {
    pts.push_back(Point3(float(i), 0, 0));
    pts.push_back(Point3(float(i), 1, 0.001f * float(i % 2)));
  }
  for (int i = 0; i < n; ++i) {
    tris.push_back({{2 * i, 2 * i + 2, 2 * i + 3}});
    tris.push_back({{2 * i, 2 * i + 3, 2 * i + 1}});
  }
  Mesh mesh;
  BuildMesh(mesh, pts, tris);
  BitArray set(mesh.numVerts);
  for (int i = 0; i <= n; ++i) set.Set(2 * i);
  mesh.WeldCollinear(set);
  EXPECT_MESH_VALID(mesh);
  // Every inner bottom vertex goes with the face on its collapsed edge.
  EXPECT_EQ(mesh.numVerts, 2 * (n + 1) - (n - 1));
  EXPECT_EQ(mesh.numFaces, 2 * n - (n - 1));
}

TEST(WeldCollinear, SurvivesEveryAdversarialMesh) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh mesh;
    c.build(mesh);
    const bool sound = vorn_test::MeshErrorTexts(mesh).empty();
    BitArray set(mesh.numVerts);
    set.SetAll();
    try {
      mesh.WeldCollinear(set);
      if (sound) {
        EXPECT_MESH_VALID(mesh) << c.name;
      }
    } catch (const VornSDK::Util::TabOutOfRangeException&) {
      // Only a face corner naming no vertex is refused.
      bool badCorner = false;
      for (int f = 0; f < mesh.numFaces; ++f)
        for (DWORD v : mesh.faces[f].v) badCorner = badCorner || v >= static_cast<DWORD>(mesh.numVerts);
      EXPECT_TRUE(badCorner) << c.name;
    }
  }
}

}  // namespace
