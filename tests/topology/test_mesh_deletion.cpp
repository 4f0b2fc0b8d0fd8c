// The deletions of Mesh on small stated meshes: face order and renumbering,
// selections, map and normal faces, the flagged deletion, degenerate and
// illegal faces, isolated vertices, deleting the selection at each level,
// and the all-or-nothing rule for a bad corner and for storage running out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "delta_fixtures.h"
#include "face_data.h"
#include "face_data_doubles.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_checks.h"
#include "validator_checks.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "util_exceptions.h"

namespace {

using vorn_test::CaptureChannels;
using vorn_test::Bits;
using vorn_test::ChannelDifference;
using vorn_test::SetBits;

std::vector<std::vector<DWORD>> CornersOf(const Mesh& mesh) {
  std::vector<std::vector<DWORD>> out;
  for (int f = 0; f < mesh.numFaces; ++f) out.push_back({mesh.faces[f].v[0], mesh.faces[f].v[1], mesh.faces[f].v[2]});
  return out;
}

// An open fan of five faces (0, i+1, i+2) in smoothing groups 1 << i, with
// map channel 1 laid out like the faces and map face i of channel 2 (i, i, i),
// specified normals (corner 0 of face i names normal i), faces 1 and 2 and
// edges 3, 7 and 10 selected.
class FiveFaceFan : public testing::Test {
 protected:
  void SetUp() override {
    vorn_test::BuildFan(mesh, {1, 2, 4, 8, 16}, {}, false);
    mesh.setMapSupport(1, 1);
    mesh.MakeMapPlanar(1);
    mesh.setNumMaps(3, 1);
    mesh.setMapSupport(2, 1);
    mesh.setNumMapVerts(2, 5);
    for (DWORD f = 0; f < 5; ++f) mesh.mapFaces(2)[f] = TVFace{{f, f, f}};
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    spec->SetNumNormals(5);
    spec->SetNumFaces(5);
    for (int f = 0; f < 5; ++f) spec->faces[f].SpecifyNormalID(0, f);
    mesh.FaceSel().Set(1);
    mesh.FaceSel().Set(2);
    for (int e : {3, 7, 10}) mesh.EdgeSel().Set(e);
  }

  std::vector<std::string> log;  // outlives the mesh, whose channels write to it
  Mesh mesh;
};

TEST_F(FiveFaceFan, DeletingFacesOneAndThreeKeepsZeroTwoFourWithWhatTheyCarry) {
  mesh.DeleteFaceSet(Bits(5, {1, 3}));
  EXPECT_EQ(CornersOf(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {0, 3, 4}, {0, 5, 6}}));
  EXPECT_EQ(mesh.faces[1].smGroup, 4u);
  EXPECT_EQ(SetBits(mesh.FaceSel()), std::vector<int>{1});
  // Edge 7 was edge 1 of face 2, now face 1; edges 3 and 10 went with faces
  // 1 and 3.
  EXPECT_EQ(SetBits(mesh.EdgeSel()), std::vector<int>{4});
  EXPECT_EQ(mesh.mapFaces(1)[2].t[1], 5u);
  EXPECT_EQ(mesh.mapFaces(2)[1].t[0], 2u);
  EXPECT_EQ(mesh.getNumMapVerts(2), 5) << "map vertices stay";
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_EQ(spec->numFaces, 3);
  EXPECT_EQ(spec->faces[2].normalId[0], 4);
  for (int mp : {1, 2}) EXPECT_EQ(mesh.getNumMapFaces(mp), 3);
  EXPECT_EQ(mesh.numFaces, 3);
  EXPECT_EQ(mesh.FaceSel().GetSize(), 3);
  EXPECT_EQ(mesh.EdgeSel().GetSize(), 9);
  EXPECT_MESH_VALID(mesh);
}

TEST_F(FiveFaceFan, AnEmptySetChangesNoFaceButSizesIsoVertAndDropsTheCaches) {
  const vorn_test::ChannelModel before = CaptureChannels(mesh);
  mesh.buildBoundingBox();
  mesh.meshFlags &= ~MeshFlagRenderNormalsInvalid;
  BitArray iso = Bits(2, {0, 1});
  mesh.DeleteFaceSet(BitArray(5), &iso);
  EXPECT_EQ(ChannelDifference(CaptureChannels(mesh), before), "");
  EXPECT_EQ(iso, BitArray(7));
  EXPECT_TRUE(mesh.boundingBox.IsEmpty());
  EXPECT_TRUE(mesh.meshFlags & MeshFlagRenderNormalsInvalid);

  mesh.buildBoundingBox();
  mesh.DeleteVertSet(BitArray(7));
  EXPECT_EQ(ChannelDifference(CaptureChannels(mesh), before), "");
  EXPECT_FALSE(mesh.boundingBox.IsEmpty()) << "an empty vertex set does nothing at all";
}

TEST_F(FiveFaceFan, IsoVertHoldsTheVerticesOnlyTheDeletedFacesUsed) {
  // Faces 3 and 4 are (0, 4, 5) and (0, 5, 6): vertices 5 and 6 go with
  // them, 4 and 0 are still used. Bits past the faces are not read.
  BitArray iso;
  mesh.DeleteFaceSet(Bits(100, {3, 4, 60, 99}), &iso);
  EXPECT_EQ(SetBits(iso), (std::vector<int>{5, 6}));
  EXPECT_EQ(mesh.numFaces, 3);
  EXPECT_EQ(mesh.numVerts, 7) << "vertices are not deleted";
}

TEST_F(FiveFaceFan, RecordsShorterThanTheFacesGiveTheKeptFacesBeyondThemNewRecords) {
  // Three normal records and two map faces of channel 2 for five faces.
  mesh.GetSpecifiedNormals()->SetNumFaces(3);
  mesh.setNumMapFaces(2, 2, 1);
  mesh.DeleteFaceSet(Bits(5, {0}));
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_EQ(spec->numFaces, 4);
  EXPECT_EQ(spec->faces[0].normalId[0], 1);
  EXPECT_EQ(spec->faces[1].normalId[0], 2);
  for (int f : {2, 3}) {
    EXPECT_EQ(spec->faces[f].normalId[0], -1) << "face " << f << " had no record";
    EXPECT_EQ(spec->faces[f].specified, 0);
  }
  ASSERT_EQ(mesh.getNumMapFaces(2), 4);
  EXPECT_EQ(mesh.mapFaces(2)[0].t[0], 1u);
  for (int f = 1; f < 4; ++f) EXPECT_EQ(mesh.mapFaces(2)[f].t[2], 0u) << "face " << f;
  EXPECT_MESH_VALID(mesh);
}

TEST(DeleteVertSet, DeletingVertexTwoOfFourRenumbersCornerThreeAndDropsItsFaces) {
  Mesh mesh;
  vorn_test::BuildTopology(mesh, 4, {{{0, 1, 3}}, {{1, 2, 3}}, {{3, 2, 0}}, {{3, 1, 0}}});
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);
  const Point3 last = mesh.verts[3];
  mesh.DeleteVertSet(Bits(4, {2}));
  EXPECT_EQ(CornersOf(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {2, 1, 0}}));
  EXPECT_EQ(mesh.numVerts, 3);
  EXPECT_EQ(mesh.verts[2], last);
  EXPECT_EQ(mesh.getNumMapVerts(1), 4) << "map vertices stay";
  EXPECT_EQ(mesh.mapFaces(1)[0].t[2], 3u) << "and are not renumbered";
  EXPECT_MESH_VALID(mesh);
}

TEST(DeleteVertSet, AKeptFaceNamingNoVertexThrowsBeforeAnythingChanges) {
  std::vector<std::string> log;
  Mesh mesh;
  vorn_test::BuildEveryChannelMesh(mesh, &log);
  mesh.faces[7].v[1] = static_cast<DWORD>(mesh.numVerts);  // face 7 uses none of the deleted vertices
  const vorn_test::ChannelModel before = CaptureChannels(mesh);
  try {
    mesh.DeleteVertSet(Bits(mesh.numVerts, {0, 12}));
    ADD_FAILURE() << "no exception";
  } catch (const VornSDK::Util::TabOutOfRangeException& e) {
    EXPECT_STREQ(e.what(), "Invalid index passed into a Vorn SDK Tab::operator[]");
  }
  EXPECT_EQ(ChannelDifference(CaptureChannels(mesh), before), "");
}

// Every allocation a deletion makes, failed in turn: the mesh is either
// fully deleted or exactly as it was.
TEST(Deletion, StorageRunningOutLeavesTheMeshAsItWas) {
  using VornSDK::Testing::ClearAllocationFailure;
  using VornSDK::Testing::FailNthAllocation;
  struct Step {
    const char* name;
    void (*run)(Mesh&);
  };
  const Step steps[] = {
      {"faces", [](Mesh& m) { m.DeleteFaceSet(Bits(m.numFaces, {1, 5, 6})); }},
      {"vertices", [](Mesh& m) { m.DeleteVertSet(Bits(m.numVerts, {2, 12})); }},
      {"flagged", [](Mesh& m) {
         m.faces[3].flags |= FaceWorkMark;
         m.DeleteFlaggedFaces();
       }},
  };
  for (const Step& step : steps) {
    std::vector<std::string> log;
    Mesh done;
    vorn_test::BuildEveryChannelMesh(done, &log);
    step.run(done);
    const vorn_test::ChannelModel after = CaptureChannels(done);
    for (int n = 1;; ++n) {
      Mesh mesh;
      vorn_test::BuildEveryChannelMesh(mesh, &log);
      Mesh copy;
      copy.ShallowCopy(&mesh, MeshChannelAll);  // the private copies are made too
      if (step.run == steps[2].run) mesh.faces[3].flags |= FaceWorkMark;
      const vorn_test::ChannelModel before = CaptureChannels(mesh);
      FailNthAllocation(n);
      bool threw = false;
      try {
        step.run(mesh);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      ClearAllocationFailure();
      if (threw) {
        ASSERT_EQ(ChannelDifference(CaptureChannels(mesh), before), "") << step.name << ", allocation " << n;
        continue;
      }
      ASSERT_EQ(ChannelDifference(CaptureChannels(mesh), after), "") << step.name << ", allocation " << n;
      EXPECT_GT(n, 5) << step.name << " needs storage";
      break;
    }
  }
}

TEST_F(FiveFaceFan, FlaggedDeletionWithoutMarksChangesNothing) {
  const vorn_test::ChannelModel before = CaptureChannels(mesh);
  EXPECT_EQ(mesh.DeleteFlaggedFaces(), 0);
  EXPECT_EQ(ChannelDifference(CaptureChannels(mesh), before), "");
}

TEST_F(FiveFaceFan, FlaggedDeletionAnswersTheCountAndClearsBothSelections) {
  auto* mgr = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
  auto* channel = new vorn_test::RecordingFaceDataChannel(Class_ID(1, 2), "c", &log, {0, 10, 20, 30, 40});
  ASSERT_TRUE(mgr->AddFaceDataChan(channel));
  mesh.faces[0].flags |= FaceWorkMark;
  mesh.faces[2].flags |= FaceWorkMark;
  EXPECT_EQ(mesh.DeleteFlaggedFaces(), 2);
  EXPECT_EQ(CornersOf(mesh), (std::vector<std::vector<DWORD>>{{0, 2, 3}, {0, 4, 5}, {0, 5, 6}}));
  EXPECT_EQ(mesh.FaceSel(), BitArray(3));
  EXPECT_EQ(mesh.EdgeSel(), BitArray(9));
  EXPECT_EQ(mesh.GetSpecifiedNormals()->faces[0].normalId[0], 1);
  // The face-data channels lose the same faces.
  EXPECT_EQ(channel->values, (std::vector<int>{10, 30, 40}));
  EXPECT_MESH_VALID(mesh);
}

TEST(RemoveFaces, DegenerateAndIllegalFacesGoAndTheKeptOnesEndUnmarked) {
  Mesh mesh;
  vorn_test::BuildTopology(mesh, 8, {{{0, 1, 2}}, {{4, 4, 7}}, {{1, 2, 3}}, {{0, 1, 8}}, {{5, 6, 7}}});
  mesh.faces[0].flags |= FaceWorkMark;  // a stale mark on a face that stays

  EXPECT_EQ(mesh.RemoveDegenerateFaces(), 1);
  EXPECT_EQ(CornersOf(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {1, 2, 3}, {0, 1, 8}, {5, 6, 7}}));
  EXPECT_EQ(mesh.RemoveIllegalFaces(), 1);
  EXPECT_EQ(CornersOf(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {1, 2, 3}, {5, 6, 7}}));
  EXPECT_MESH_VALID(mesh);

  mesh.faces[1].flags |= FaceWorkMark;
  EXPECT_EQ(mesh.RemoveDegenerateFaces(), 0);
  EXPECT_EQ(mesh.RemoveIllegalFaces(), 0);
  EXPECT_EQ(mesh.numFaces, 3);
  for (int f = 0; f < 3; ++f) EXPECT_FALSE(mesh.faces[f].flags & FaceWorkMark) << "face " << f;
}

TEST(RemoveFaces, AMeshSharingItsFacesKeepsThemAndTheirMarks) {
  Mesh mesh;
  vorn_test::BuildTopology(mesh, 8, {{{0, 1, 2}}, {{4, 4, 7}}, {{1, 2, 3}}});
  mesh.faces[2].flags |= FaceWorkMark;
  Mesh copy;
  copy.ShallowCopy(&mesh, MeshChannelAll);
  EXPECT_EQ(mesh.RemoveDegenerateFaces(), 1);
  EXPECT_EQ(mesh.numFaces, 2);
  ASSERT_EQ(copy.numFaces, 3);
  EXPECT_EQ(copy.faces[1].v[0], 4u);
  EXPECT_EQ(copy.faces[1].flags & FaceWorkMark, 0u);
  EXPECT_EQ(copy.faces[2].flags & FaceWorkMark, FaceWorkMark);
}

TEST(IsolatedVertices, AreFoundAndDeletedWithTheCornersRenumbered) {
  Mesh mesh;
  vorn_test::BuildTopology(mesh, 7, {{{1, 3, 5}}, {{5, 3, 6}}});
  EXPECT_EQ(SetBits(mesh.GetIsoVerts()), (std::vector<int>{0, 2, 4}));
  mesh.DeleteIsoVerts();
  EXPECT_EQ(mesh.numVerts, 4);
  EXPECT_EQ(CornersOf(mesh), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {2, 1, 3}}));
  EXPECT_EQ(mesh.GetIsoVerts(), BitArray(4));
  EXPECT_MESH_VALID(mesh);
}

// DeleteSelected on a 3 x 3 grid (9 vertices, 8 faces; face 2c is (a, a+1,
// a+4) and face 2c+1 (a, a+4, a+3) for cell c at corner a), read by exact
// level.
struct SelectedCase {
  const char* name;
  int level;
  void (*select)(Mesh&);
  int faces;
  int verts;
};

void PrintTo(const SelectedCase& c, std::ostream* os) { *os << c.name; }

class DeleteSelected : public testing::TestWithParam<SelectedCase> {};

TEST_P(DeleteSelected, DeletesWhatTheLevelNames) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 3);
  GetParam().select(mesh);
  mesh.selLevel = GetParam().level;
  mesh.DeleteSelected();
  EXPECT_EQ(mesh.numFaces, GetParam().faces);
  EXPECT_EQ(mesh.numVerts, GetParam().verts);
  EXPECT_MESH_VALID(mesh);
}

const SelectedCase kSelectedCases[] = {
    {"ObjectDeletesEverything", MESH_OBJECT, [](Mesh&) {}, 0, 0},
    // Vertex 4 is the centre, used by six faces.
    {"VertexDeletesTheFacesOfTheSelectedVertices", MESH_VERTEX, [](Mesh& m) { m.VertSel().Set(4); }, 2, 8},
    // Faces 0 and 1 form the first cell: vertex 0 only they used.
    {"FaceDeletesTheFacesAndTheVerticesOnlyTheyUsed", MESH_FACE,
     [](Mesh& m) {
       m.FaceSel().Set(0);
       m.FaceSel().Set(1);
     },
     6, 8},
    {"EdgeDeletesTheFacesOfTheSelectedEdges", MESH_EDGE, [](Mesh& m) { m.EdgeSel().Set(3 * 7 + 2); }, 7, 9},
    {"ExactLevelsOnlyFaceAndVertexTogetherDeleteNothing", MESH_FACE | MESH_VERTEX,
     [](Mesh& m) {
       m.FaceSel().SetAll();
       m.VertSel().SetAll();
     },
     8, 9},
    {"NothingSelectedDeletesNothing", MESH_FACE, [](Mesh&) {}, 8, 9},
};

INSTANTIATE_TEST_SUITE_P(Levels, DeleteSelected, testing::ValuesIn(kSelectedCases),
                         [](const testing::TestParamInfo<SelectedCase>& info) { return info.param.name; });

}  // namespace
