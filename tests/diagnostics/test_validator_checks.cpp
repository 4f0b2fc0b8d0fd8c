// The shared check that a result mesh is sound: silent for a sound mesh,
// and otherwise a failure that lists the text of every error found.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "tests/diagnostics/validator_test_support.h"
#include "validator_checks.h"

namespace {

// Compares the lists of error texts, the joined report and the pass or fail of the two assertion
// macros against exact strings. A sound cube must give nothing, damaged meshes must give their
// texts in order, and the mesh's own validator must stay untouched by the check.
Mesh& BrokenMesh() {
  static Mesh mesh;
  // The comma expression runs the fixture and yields true, so the static initializer damages the
  // mesh once however often this is called. The mesh is static because the statement inside
  // EXPECT_FATAL_FAILURE cannot use a local of the test.
  static const bool built = (vorn_test::adversarial::CornersFarBeyondNumVerts(mesh), true);
  (void)built;
  return mesh;
}

TEST(MeshErrorTexts, OfASoundMeshAreNone) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  EXPECT_EQ(vorn_test::MeshErrorTexts(cube), std::vector<std::string>{});
  EXPECT_EQ(vorn_test::MeshErrorReport(cube), "");
  EXPECT_MESH_VALID(cube);
  ASSERT_MESH_VALID(cube);
}

TEST(MeshErrorTexts, ListEveryErrorAndThenTheBrokenInvariant) {
  Mesh mesh;
  vorn_test::adversarial::NaNCoordinate(mesh);
  mesh.setVDataSupport(0, 1);
  // Channel 0 loses one entry, so its count is one below numVerts, which the list reports last.
  mesh.GetVD(0)->Delete(0, 1);
  const std::string nan = "kBadVertValue (repairing may cause a topology change) channel Geom vert(s)";
  EXPECT_EQ(vorn_test::MeshErrorTexts(mesh),
            (std::vector<std::string>{nan, nan, nan,
                                      "invariant: vertex-data channel 0 count differs from the vertices"}));
}

TEST(MeshErrorTexts, LeaveTheMeshsOwnValidatorAlone) {
  Mesh mesh;
  vorn_test::adversarial::CornerAtNumVerts(mesh);
  MeshDiagnostics::IMeshValidator* own = vorn_test::ValidatorOf(mesh);
  EXPECT_EQ(vorn_test::ValidatorErrorTexts(mesh).size(), 1u);
  EXPECT_FALSE(own->IsValid());
  // The check found one error, yet none of it lands in this list.
  EXPECT_EQ(own->foundList.Count(), 0);
}

TEST(ExpectMeshValid, FailsWithTheTextOfEachError) {
  EXPECT_NONFATAL_FAILURE(EXPECT_MESH_VALID(BrokenMesh()),
                          "BrokenMesh() has errors:\n"
                          "  kFaceIndexOutOfBounds (repairing may cause a topology change) channel Geom face index 0 "
                          "ith vert 0\n"
                          "  kFaceIndexOutOfBounds (repairing may cause a topology change) channel Geom face index 2 "
                          "ith vert 1\n"
                          "  kFaceIndexOutOfBounds (repairing may cause a topology change) channel Geom face index 3 "
                          "ith vert 2\n"
                          "  invariant: face 0 names missing vertex 1000\n");
  EXPECT_FATAL_FAILURE(ASSERT_MESH_VALID(BrokenMesh()), "face index 3 ith vert 2");
}

}  // namespace
