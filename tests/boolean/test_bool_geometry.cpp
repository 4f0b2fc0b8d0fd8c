// The geometric operations of the boolean engine: boxes (with NaN corners),
// planes of degenerate faces, edge numbering, the neighbour search and the
// tolerance tests with their strict and closed sides.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bool_operands.h"

namespace {

using namespace VornMeshDetail;
using vorn_test::OperandHolder;

// Any ordered comparison with a NaN is false, so a corner holding one neither lowers a minimum nor
// raises a maximum written as a plain less-than test.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes the corners as given and does not sort them, because some rows below need an inverted box
// or one with NaN corners.
BoolBox Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return {{x0, y0, z0}, {x1, y1, z1}};
}

TEST(BoolBounds, ResetIsTheInvertedBoxOf1e300) {
  BoolBox b;
  BoolResetBounds(b);
  EXPECT_EQ(b.lo.x, 1e300);
  EXPECT_EQ(b.lo.z, 1e300);
  EXPECT_EQ(b.hi.y, -1e300);
  BoolBox c = Box(-1, 2, 3, 4, 5, 6);
  // The reset box is the neutral element of extension: lo.x becomes min(1e300, -1) = -1 and hi.z
  // becomes max(-1e300, 6) = 6, so the first extension simply yields c.
  BoolExtendBounds(b, c);
  EXPECT_EQ(b.lo.x, -1);
  EXPECT_EQ(b.hi.z, 6);
}

TEST(BoolBounds, FaceBoxesIgnoreNaNCornersAndTheOperandBoxIsTheirUnion) {
  OperandHolder h;
  vorn_test::BuildOperand(h.op, {{0, 0, 0}, {2, 1, 0}, {1, 3, 5}, {kNaN, -4, 1}}, {{0, 1, 2}, {0, 1, 3}});
  const BoolBox& f0 = BoolFaceAt(h.op, 0).box;
  EXPECT_EQ(f0.lo.x, 0);
  EXPECT_EQ(f0.hi.x, 2);
  EXPECT_EQ(f0.hi.y, 3);
  EXPECT_EQ(f0.hi.z, 5);
  const BoolBox& f1 = BoolFaceAt(h.op, 1).box;
  EXPECT_EQ(f1.lo.x, 0);  // the NaN corner counts on y and z only
  EXPECT_EQ(f1.hi.x, 2);
  EXPECT_EQ(f1.lo.y, -4);
  // Neither face alone has these bounds: lo.y = -4 comes from face 1, while hi.y = 3 and hi.z = 5
  // come from face 0.
  EXPECT_EQ(h.op.box.lo.y, -4);
  EXPECT_EQ(h.op.box.hi.y, 3);
  EXPECT_EQ(h.op.box.hi.z, 5);
}

TEST(BoolBounds, OverlapIsClosedAndFailsOnAnySeparatedAxis) {
  const BoolBox unit = Box(0, 0, 0, 1, 1, 1);
  const struct {
    BoolBox other;
    bool overlap;
  } cases[] = {
      {Box(1, 0, 0, 2, 1, 1), true},              // touching faces
      {Box(1, 1, 1, 2, 2, 2), true},              // touching corners
      {Box(0.2, 0.2, 0.2, 0.3, 0.3, 0.3), true},  // inside
      {Box(1.0000001, 0, 0, 2, 1, 1), false},
      {Box(0, -2, 0, 1, -0.5, 1), false},
      {Box(0, 0, 1.5, 1, 1, 2), false},
      {Box(-kInf, -kInf, -kInf, kInf, kInf, kInf), true},
      {Box(1e300, 1e300, 1e300, -1e300, -1e300, -1e300), false},  // a reset box meets nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BoolBoxesOverlap(unit, c.other), c.overlap) << c.other.lo.x << " " << c.other.lo.y;
    // Overlap must not depend on the argument order, so each pair is asked both ways round.
    EXPECT_EQ(BoolBoxesOverlap(c.other, unit), c.overlap);
  }
}

TEST(BoolPlanes, PlaneOfATriangleAndTheDegenerateNormal) {
  BoolPlane pl;
  // Edges (1, 0, 0) and (0, 1, 0) give the normal (0, 0, 1). The offset d is minus the normal
  // times a corner, -2, so a point at z = 3 lies at 3 - 2 = 1.
  BoolTrianglePlane(pl, {0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  EXPECT_DOUBLE_EQ(pl.n.z, 1.0);
  EXPECT_DOUBLE_EQ(pl.d, -2.0);
  EXPECT_DOUBLE_EQ(BoolPlaneDistance({5, 5, 3}, pl), 1.0);
  // Collinear corners and a point face have no area: normal (1, 0, 0).
  BoolTrianglePlane(pl, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  EXPECT_EQ(pl.n.x, 1.0);
  EXPECT_EQ(pl.n.y, 0.0);
  EXPECT_EQ(pl.d, -0.0);
  BoolTrianglePlane(pl, {3, 4, 5}, {3, 4, 5}, {3, 4, 5});
  EXPECT_EQ(pl.n.x, 1.0);
  // The substitute normal (1, 0, 0) still passes through the corner (3, 4, 5), hence d = -3.
  EXPECT_DOUBLE_EQ(pl.d, -3.0);
  const BoolVec z = BoolVecNormalize({0, 0, 0});
  EXPECT_EQ(z.x, 1.0);
  EXPECT_EQ(z.y, 0.0);
}

TEST(BoolPlanes, EdgePlanePointAndLinePoint) {
  BoolPlane pl{{0, 0, 1}, -1};  // z = 1
  const BoolVec p0{0, 0, 0}, p1{2, 4, 4};
  // The caller hands in the distance of p0, here -1. That of p1 is 3, so the crossing lies at 1 /
  // (1 + 3) = 0.25 of the way: (0.5, 1, 1).
  const BoolVec m = BoolEdgePlanePoint(p0, p1, pl, BoolPlaneDistance(p0, pl));
  EXPECT_DOUBLE_EQ(m.x, 0.5);
  EXPECT_DOUBLE_EQ(m.y, 1.0);
  EXPECT_DOUBLE_EQ(m.z, 1.0);
  BoolEngine engine;
  engine.line = {{1, 2, 3}, {0, 1, 0}};
  const BoolVec q = BoolLinePointAt(engine, 2.5);
  EXPECT_EQ(q.y, 4.5);
  EXPECT_EQ(q.z, 3.0);
  // std::acos gives NaN outside [-1, 1], which rounding can reach for a cosine, so the argument is
  // first clamped to the nearer end.
  EXPECT_DOUBLE_EQ(BoolClampedAcos(1.0000001), 0.0);
  EXPECT_DOUBLE_EQ(BoolClampedAcos(-3.0), std::acos(-1.0));
}

// Edge i runs from corner i to the next one, so 2-0 is edge 2. Equal corners or a corner above 2
// give -1.
TEST(BoolEdges, EdgeFromCornersInEitherOrder) {
  EXPECT_EQ(BoolEdgeFromCorners(0, 1), 0);
  EXPECT_EQ(BoolEdgeFromCorners(1, 0), 0);
  EXPECT_EQ(BoolEdgeFromCorners(1, 2), 1);
  EXPECT_EQ(BoolEdgeFromCorners(2, 1), 1);
  EXPECT_EQ(BoolEdgeFromCorners(0, 2), 2);
  EXPECT_EQ(BoolEdgeFromCorners(2, 0), 2);
  EXPECT_EQ(BoolEdgeFromCorners(1, 1), -1);
  EXPECT_EQ(BoolEdgeFromCorners(0, 3), -1);
  EXPECT_EQ(BoolNext(2), 0);
  EXPECT_EQ(BoolPrev(0), 2);
  // The visibility bits run against the edge numbers: edge 0 has bit 4 and edge 2 has bit 1.
  EXPECT_EQ(BoolEdgeVisBit(0), 4);
  EXPECT_EQ(BoolEdgeVisBit(2), 1);
}

TEST(BoolEdges, EdgeToAFaceThatIsNoNeighbourAbortsTheEngine) {
  BoolEngine engine;
  BoolFace f = MakeBoolFace(0, 1, 2, 7, 0, 0);
  f.nbr[1] = 12;
  EXPECT_EQ(FindBoolEdgeToFace(engine, 12, f), 1);
  EXPECT_FALSE(engine.aborted);
  // The 0 returned on failure is also a valid edge number, so only the aborted flag tells the two
  // apart.
  EXPECT_EQ(FindBoolEdgeToFace(engine, 13, f), 0);
  EXPECT_TRUE(engine.aborted);
  EXPECT_EQ(engine.error, kBoolErrorNotNeighbours);
}

TEST(BoolTolerance, ComparisonsAreStrictAndTheCornerClassIsClosed) {
  BoolEngine engine;
  // One half is exact in binary, so 1.5 - 1.0 hits the limit exactly and shows which side it
  // belongs to.
  engine.tol = 0.5;
  EXPECT_TRUE(BoolNearlyEqual(engine, 1.0, 1.25));
  EXPECT_FALSE(BoolNearlyEqual(engine, 1.0, 1.5));
  EXPECT_FALSE(BoolNearlyEqual(engine, 1.5, 1.0));
  // The test goes axis by axis: this offset is about 0.53 long, more than the tolerance, yet no
  // single coordinate differs by 0.5.
  EXPECT_TRUE(BoolPointsEqual(engine, {0, 0, 0}, {0.25, -0.25, 0.4}));
  EXPECT_FALSE(BoolPointsEqual(engine, {0, 0, 0}, {0.25, -0.25, 0.5}));
  EXPECT_TRUE(BoolPointOnLine(engine, {5, 0.4, 0}, {0, 0, 0}, {1, 0, 0}));  // beyond the segment still counts
  EXPECT_FALSE(BoolPointOnLine(engine, {5, 0.5, 0}, {0, 0, 0}, {1, 0, 0}));
  EXPECT_EQ(BoolCornerClass(engine, 0.5), kBoolOnPlane);
  EXPECT_EQ(BoolCornerClass(engine, -0.5), kBoolOnPlane);
  EXPECT_EQ(BoolCornerClass(engine, 0.50001), kBoolAbovePlane);
  EXPECT_EQ(BoolCornerClass(engine, -0.50001), kBoolBelowPlane);
  // With a zero tolerance the strict test rejects even equal values, while the closed corner class
  // still puts distance 0 on the plane.
  engine.tol = 0.0;
  EXPECT_FALSE(BoolNearlyEqual(engine, 1.0, 1.0));
  EXPECT_EQ(BoolCornerClass(engine, 0.0), kBoolOnPlane);
}

TEST(BoolTolerance, OneBillionthOfTheLargestExtentOfEitherOperand) {
  const struct {
    BoolBox a, b;
    double tol;
  } cases[] = {
      {Box(0, 0, 0, 1, 2, 3), Box(0, 0, 0, 1, 1, 1), 3e-9},
      {Box(0, 0, 0, 1, 1, 1), Box(-5, 0, 0, 5, 0, 0), 10e-9},
      {Box(2, 2, 2, 2, 2, 2), Box(-1, -1, -1, -1, -1, -1), 0.0},
      {Box(0, 0, 0, 4, 1, 1), Box(0, kNaN, 0, 1, kNaN, 1), 4e-9},
  };
  for (const auto& c : cases) {
    BoolOperand a, b;
    a.box = c.a;
    b.box = c.b;
    BoolEngine engine;
    // The second row takes its 10 from the x extent of b. Two point boxes give 0, and the NaN
    // extent on y is passed over, which leaves the 4 of a.
    SetBoolTolerance(engine, a, b);
    EXPECT_DOUBLE_EQ(engine.tol, c.tol);
  }
}

TEST(BoolOperands, AppendedVerticesCarryNoResultNumberAndCreatedOperandsAreEmpty) {
  OperandHolder h;
  CreateBoolOperand(h.op);
  EXPECT_EQ(BoolFaceCount(h.op), 0u);
  EXPECT_EQ(h.op.faces->growStep, 30u);
  EXPECT_EQ(h.op.verts->growStep, 30u);
  EXPECT_EQ(h.op.box.lo.x, 1e300);
  EXPECT_EQ(AppendBoolVertex(h.op, {1, 2, 3}, kBoolVertMade), 0u);
  EXPECT_EQ(AppendBoolVertex(h.op, {4, 5, 6}, 0), 1u);
  // A new vertex has no place in the result mesh yet, and kBoolNone marks that.
  EXPECT_EQ(BoolVertexAt(h.op, 0).result, kBoolNone);
  EXPECT_EQ(BoolVertexAt(h.op, 0).flags, kBoolVertMade);
  EXPECT_EQ(BoolVertexAt(h.op, 1).p.z, 6.0);
  FreeBoolOperand(h.op);
  EXPECT_EQ(h.op.faces, nullptr);
  EXPECT_EQ(h.op.verts, nullptr);
}

}  // namespace
