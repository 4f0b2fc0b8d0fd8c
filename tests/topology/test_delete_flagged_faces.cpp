// Deleting the faces that carry the work mark: the kept faces keep their
// order, and every array that runs parallel to the faces (map faces,
// specified-normal records, face-data values) loses the same entries, also
// when another mesh shares the blocks.
#include <gtest/gtest.h>

#include <vector>

#include "adversarial_meshes.h"
#include "face_data.h"
#include "face_data_doubles.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "validator_checks.h"

namespace {

// An open fan of five faces (0, i+1, i+2) with two texture channels,
// hidden map -1 laid out like the faces, specified normals (corner 0 of face
// i names normal i), a face-data channel holding 10 * i, and face 4 and
// edge 3f+1 of every face selected.
class DeleteFlaggedFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn_test::BuildFan(mesh, {1, 2, 4, 8, 16}, {}, false);
    for (int mp : {-1, 1, 2}) {
      mesh.setMapSupport(mp, 1);
      mesh.MakeMapPlanar(mp);
    }
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    spec->SetNumFaces(5);
    spec->SetNumNormals(5);
    for (int f = 0; f < 5; ++f) spec->faces[f].SpecifyNormalID(0, f);
    auto* mgr = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
    channel = new vorn_test::RecordingFaceDataChannel(Class_ID(0x1234, 0x5678), "c", &log, {0, 10, 20, 30, 40});
    ASSERT_TRUE(mgr->AddFaceDataChan(channel));
    mesh.FaceSel().Set(4);
    for (int f = 0; f < 5; ++f) mesh.EdgeSel().Set(3 * f + 1);
  }

  void Mark(std::initializer_list<int> faces) {
    for (int f : faces) mesh.faces[f].flags |= FaceWorkMark;
  }

  std::vector<std::string> log;  // outlives the mesh, whose channel writes to it
  Mesh mesh;
  vorn_test::RecordingFaceDataChannel* channel = nullptr;
};

TEST_F(DeleteFlaggedFaces, WithoutMarkedFacesChangesNothing) {
  EXPECT_EQ(mesh.DeleteFlaggedFaces(), 0);
  EXPECT_EQ(mesh.numFaces, 5);
  EXPECT_EQ(mesh.FaceSel()[4], 1);
  EXPECT_EQ(mesh.EdgeSel().NumberSet(), 5);
  EXPECT_TRUE(log.empty());
}

TEST_F(DeleteFlaggedFaces, DropsTheMarkedFacesFromEveryParallelArray) {
  Mark({1, 3});
  const int numVerts = mesh.numVerts;
  EXPECT_EQ(mesh.DeleteFlaggedFaces(), 2);
  ASSERT_EQ(mesh.numFaces, 3);
  const int kept[] = {0, 2, 4};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(mesh.faces[j].v[1], static_cast<DWORD>(kept[j] + 1));
    EXPECT_EQ(mesh.faces[j].smGroup, 1u << kept[j]);
    for (int mp : {-1, 1, 2}) EXPECT_EQ(mesh.Map(mp).faces[j].t[1], static_cast<DWORD>(kept[j] + 1)) << mp;
    EXPECT_EQ(mesh.GetSpecifiedNormals()->faces[j].normalId[0], kept[j]);
  }
  for (int mp : {-1, 1, 2}) EXPECT_EQ(mesh.Map(mp).numFaces, 3);
  EXPECT_EQ(mesh.GetSpecifiedNormals()->numFaces, 3);
  EXPECT_EQ(channel->values, (std::vector<int>{0, 20, 40}));
  EXPECT_EQ(mesh.numVerts, numVerts);
  EXPECT_EQ(mesh.FaceSel().GetSize(), 3);
  EXPECT_EQ(mesh.EdgeSel().GetSize(), 9);
  EXPECT_FALSE(mesh.FaceSel().AnyBitSet());
  EXPECT_FALSE(mesh.EdgeSel().AnyBitSet());
  EXPECT_MESH_VALID(mesh);
}

TEST_F(DeleteFlaggedFaces, DeletingEveryFaceLeavesAnEmptyFaceList) {
  Mark({0, 1, 2, 3, 4});
  EXPECT_EQ(mesh.DeleteFlaggedFaces(), 5);
  EXPECT_EQ(mesh.numFaces, 0);
  EXPECT_EQ(mesh.faces, nullptr);
  EXPECT_EQ(mesh.Map(1).numFaces, 0);
  EXPECT_TRUE(channel->values.empty());
  EXPECT_MESH_VALID(mesh);
}

TEST_F(DeleteFlaggedFaces, LeavesAMeshSharingTheBlocksAsItWas) {
  Mesh other;
  other.ShallowCopy(&mesh, MeshChannelAll);
  const Face* sharedFaces = other.faces;
  Mark({0});
  EXPECT_EQ(mesh.DeleteFlaggedFaces(), 1);
  EXPECT_EQ(mesh.numFaces, 4);
  // The copy still has its five faces and map faces, unmarked but for the
  // in-place mark, which it shares.
  EXPECT_EQ(other.faces, sharedFaces);
  EXPECT_EQ(other.numFaces, 5);
  EXPECT_EQ(other.Map(1).numFaces, 5);
  EXPECT_EQ(other.Map(1).faces[4].t[2], 6u);
  EXPECT_EQ(static_cast<const TVFace*>(other.tvFace), other.Map(1).faces);
  EXPECT_EQ(mesh.Map(1).faces[0].t[1], 2u);
}

TEST(DeleteFlaggedFacesOnAdversarialMeshes, ReadsNothingOutsideTheArrays) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh mesh;
    c.build(mesh);
    const int nf = mesh.numFaces;
    for (int f = 0; f < nf; f += 2) mesh.faces[f].flags |= FaceWorkMark;
    EXPECT_EQ(mesh.DeleteFlaggedFaces(), (nf + 1) / 2) << c.name;
    EXPECT_EQ(mesh.numFaces, nf / 2) << c.name;
  }
}

}  // namespace
