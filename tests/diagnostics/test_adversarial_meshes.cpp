// The adversarial fixtures themselves: the table is well formed, and the
// mesh data model's own operations (copies, sharing, saving and loading,
// bounding boxes, normals) survive every case. Run under AddressSanitizer
// this is the proof that a broken mesh from a plug-in cannot make the mesh
// read or write outside its arrays.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "adversarial_meshes.h"
#include "chunk_file.h"
#include "mesh.h"
#include "mesh_checks.h"

namespace {

using vorn_test::AdversarialCase;

class AdversarialMesh : public ::testing::TestWithParam<AdversarialCase> {};

TEST(AdversarialMeshes, HaveUniqueIdentifierNames) {
  std::set<std::string> seen;
  for (const AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    const std::string name = c.name;
    ASSERT_FALSE(name.empty());
    for (char ch : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " twice";
    EXPECT_NE(c.what, nullptr);
    EXPECT_NE(c.build, nullptr);
  }
}

TEST_P(AdversarialMesh, SurvivesCopiesAndSharing) {
  Mesh mesh;
  GetParam().build(mesh);
  Mesh assigned;
  assigned = mesh;
  EXPECT_EQ(assigned.numFaces, mesh.numFaces);
  EXPECT_EQ(assigned.numVerts, mesh.numVerts);

  Mesh deep;
  deep.DeepCopy(&mesh, MeshChannelAll);
  Mesh shallow;
  shallow.ShallowCopy(&mesh, MeshChannelAll);
  shallow.NewAndCopyChannels(MeshChannelAll);
  EXPECT_EQ(shallow.numFaces, mesh.numFaces);
}

TEST_P(AdversarialMesh, SurvivesBoxesAndNormals) {
  Mesh mesh;
  GetParam().build(mesh);
  mesh.buildBoundingBox();
  mesh.checkNormals(1);
  mesh.buildNormals();
  mesh.InvalidateVertexCache(0);
  mesh.checkNormals(1);
}

TEST_P(AdversarialMesh, SavesAndLoadsIntoAMeshThatKeepsItsInvariants) {
  Mesh mesh;
  GetParam().build(mesh);
  MemorySave save;
  ASSERT_EQ(mesh.Save(&save), IO_OK);
  ASSERT_EQ(save.Finish(), IO_OK);
  MemoryLoad load;
  ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
  Mesh loaded;
  loaded.Load(&load);
  // The loader repairs what would break an invariant.
  EXPECT_EQ(vorn_test::MeshInvariantViolation(loaded), "");
}

INSTANTIATE_TEST_SUITE_P(EveryCase, AdversarialMesh, ::testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const ::testing::TestParamInfo<AdversarialCase>& info) { return std::string(info.param.name); });

}  // namespace
