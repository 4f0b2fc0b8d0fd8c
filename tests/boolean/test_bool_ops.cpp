// CalcBoolOp and the Mesh operators on closed solids: results are closed,
// consistently oriented, share their seam vertices, have the volumes that
// inclusion-exclusion gives, and pass the validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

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

// ---- property test over random rigid placements ------------------------------

namespace {

enum class Shape { Cube, Sphere, Torus };

void BuildShape(Mesh& mesh, Shape s) {
  switch (s) {
    case Shape::Cube:
      BuildBoxMesh(mesh, {-0.8f, -0.8f, -0.8f}, {0.8f, 0.8f, 0.8f});
      break;
    case Shape::Sphere:
      vorn_test::BuildGeodesicSphere(mesh, 4, vorn_test::SphereStyle::Patches);  // 320 faces
      break;
    case Shape::Torus:
      vorn_test::BuildTorusMesh(mesh, 1.0, 0.45, 20, 12);  // 480 faces
      break;
  }
}

// A small deterministic generator, so that every run places the same pairs.
struct Lcg {
  std::uint64_t state;
  double Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double In(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

}  // namespace

// Every boolean that answers 1, welded or not, gives a closed, consistently
// oriented, valid solid whose volume holds inclusion-exclusion to 1e-6
// relative; a boolean that answers 0 leaves the result untouched.
TEST(CalcBoolOp, RandomRigidPlacementsKeepInclusionExclusion) {
  const Shape shapes[] = {Shape::Cube, Shape::Sphere, Shape::Torus};
  for (int weld : {0, 1}) {
    Lcg rng{20261229};
    int runs = 0, refused = 0;
    for (int trial = 0; trial < 60; ++trial) {
      Mesh a, b;
      BuildShape(a, shapes[trial % 3]);
      BuildShape(b, shapes[(trial / 3) % 3]);
      const double volA = SignedVolume(a);
      const double volB = SignedVolume(b);
      const double ax = rng.In(-1, 1), ay = rng.In(-1, 1), az = rng.In(-1, 1);
      const double len = std::sqrt(ax * ax + ay * ay + az * az) + 1e-12;
      const double angle = rng.In(0, 6.28);
      const Point3 shift(static_cast<float>(rng.In(-0.9, 0.9)), static_cast<float>(rng.In(-0.9, 0.9)),
                         static_cast<float>(rng.In(-0.9, 0.9)));
      Matrix3 tmB = vorn_test::RigidMatrix(ax / len, ay / len, az / len, angle, shift);
      double vol[4] = {0, 0, 0, 0};
      bool answered[4] = {false, false, false, false};
      for (int op = kMeshBoolUnion; op <= kMeshBoolSubtraction; ++op) {
        SCOPED_TRACE("weld " + std::to_string(weld) + " trial " + std::to_string(trial) + " op " +
                     std::to_string(op));
        Mesh result;
        BuildBoxMesh(result, {7, 7, 7}, {8, 8, 8});
        ++runs;
        if (CalcBoolOp(result, a, b, op, nullptr, nullptr, &tmB, 2, weld) != 1) {
          ++refused;
          EXPECT_EQ(result.numFaces, 12);
          EXPECT_EQ(result.numVerts, 8);
          EXPECT_NEAR(SignedVolume(result), 1.0, 1e-9);
          continue;
        }
        answered[op] = true;
        vol[op] = SignedVolume(result);
        EXPECT_EQ(ClosedSolidViolation(result), "");
        EXPECT_MESH_VALID(result);
      }
      const double tol = 1e-6 * std::max(volA, volB);
      if (answered[kMeshBoolIntersection]) {
        const double inter = vol[kMeshBoolIntersection];
        if (answered[kMeshBoolUnion]) EXPECT_NEAR(vol[kMeshBoolUnion], volA + volB - inter, tol) << trial;
        if (answered[kMeshBoolSubtraction]) EXPECT_NEAR(vol[kMeshBoolSubtraction], volA - inter, tol) << trial;
      }
    }
    std::printf("random placements, weld %d: %d of %d booleans answered 0\n", weld, refused, runs);
  }
}
