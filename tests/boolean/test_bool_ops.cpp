// CalcBoolOp and the Mesh operators on closed solids: results are closed,
// consistently oriented, share their seam vertices, have the volumes that
// inclusion-exclusion gives, and pass the validator.
#include <gtest/gtest.h>

#include "mesh_boolean.h"
#include "solid_checks.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildBoxMesh;
using vorn_test::ClosedSolidViolation;
using vorn_test::SignedVolume;

struct PlacementCase {
  const char* name;
  Point3 lo, hi;                // the second unit box; the first is [0, 1]^3
  double unionV, interV, subV;  // expected volumes
};

// Shifted along x only (the side faces lie in common planes), and shifted on
// all three axes (every crossing is a proper one).
const PlacementCase kCubePlacements[] = {
    {"shared planes", {0.5f, 0, 0}, {1.5f, 1, 1}, 1.5, 0.5, 0.5},
    {"general", {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f}, 1.71875, 0.28125, 0.71875},
};

TEST(CalcBoolOp, OverlappingUnitCubesGiveClosedSolidsOfTheRightVolume) {
  for (const PlacementCase& c : kCubePlacements) {
    const struct {
      int op;
      double volume;
    } ops[] = {{kMeshBoolUnion, c.unionV}, {kMeshBoolIntersection, c.interV}, {kMeshBoolSubtraction, c.subV}};
    for (const auto& o : ops) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(o.op));
      Mesh a, b, result;
      BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
      BuildBoxMesh(b, c.lo, c.hi);
      ASSERT_EQ(CalcBoolOp(result, a, b, o.op, nullptr, nullptr, nullptr, 0, 1), 1);
      EXPECT_EQ(ClosedSolidViolation(result), "");
      EXPECT_EQ(vorn_test::CoincidentVertexPairs(result), 0);
      EXPECT_NEAR(SignedVolume(result), o.volume, 1e-6);
      EXPECT_MESH_VALID(result);
    }
  }
}

}  // namespace
