// The face-pair intersection and the seam classification on small rigs: a
// triangle against a plane in every class combination, the stated edge
// cases of two crossing faces, flood barriers next to open edges, and seam
// vertices that must coincide to share a number.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bool_operands.h"

namespace {

using namespace VornMeshDetail;
using vorn_test::OperandHolder;

// ---- a triangle against a plane ----------------------------------------------------

TEST(IntersectTriangleWithPlane, EveryClassCombination) {
  BoolEngine engine;
  engine.tol = 1e-9;
  const BoolPlane plane{{0, 0, 1}, 0};  // z = 0
  const struct {
    const char* name;
    double z[3];
    int result;
    int types[2];
    int indices[2];
  } cases[] = {
      {"all above", {1, 2, 3}, -1, {}, {}},
      {"all below", {-1, -2, -3}, -1, {}, {}},
      {"all on", {0, 0, 0}, -1, {}, {}},
      {"one on, two above", {0, 1, 2}, -1, {}, {}},
      {"one on, two below", {-1, 0, -2}, -1, {}, {}},
      {"edge 0 on", {0, 0, 1}, 1, {kBoolEndCorner, kBoolEndCorner}, {0, 1}},
      {"edge 1 on", {-1, 0, 0}, 1, {kBoolEndCorner, kBoolEndCorner}, {1, 2}},
      {"edge 2 on", {0, 1, 0}, 1, {kBoolEndCorner, kBoolEndCorner}, {0, 2}},
      {"corner 0 apart", {1, -1, -1}, 0, {kBoolEndEdge, kBoolEndEdge}, {0, 2}},
      {"corner 1 apart", {-1, 1, -1}, 0, {kBoolEndEdge, kBoolEndEdge}, {0, 1}},
      {"corner 2 apart", {1, 1, -1}, 0, {kBoolEndEdge, kBoolEndEdge}, {1, 2}},
      {"corner 0 on, through edge 1", {0, 1, -1}, 0, {kBoolEndCorner, kBoolEndEdge}, {0, 1}},
      {"corner 2 on, through edge 0", {1, -1, 0}, 0, {kBoolEndCorner, kBoolEndEdge}, {2, 0}},
      {"within tolerance counts as on", {5e-10, -5e-10, 1}, 1, {kBoolEndCorner, kBoolEndCorner}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BoolVec p[3] = {{0, 0, c.z[0]}, {1, 0, c.z[1]}, {0, 1, c.z[2]}};
    BoolSegmentEnd ends[2]{};
    int edge = -1;
    ASSERT_EQ(IntersectTriangleWithPlane(engine, p, plane, ends, edge), c.result);
    OperandHolder h;
    vorn_test::BuildOperand(h.op, {p[0], p[1], p[2]}, {{0, 1, 2}});
    EXPECT_EQ(FaceCrossesPlane(engine, h.op, 0, plane), c.result >= 0);
    if (c.result < 0) continue;
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(ends[e].type, c.types[e]) << e;
      EXPECT_EQ(ends[e].index, c.indices[e]) << e;
      EXPECT_NEAR(ends[e].p.z, 0.0, 1e-9) << e;
    }
    if (c.result == 1) {
      EXPECT_EQ(edge, BoolEdgeFromCorners(c.indices[0], c.indices[1]));
    }
  }
}

// ---- two crossing faces ----------------------------------------------------------------

// A's faces and B's faces with the engine set up as the pair loop leaves it
// before a face pair.
struct PairRig {
  OperandHolder a, b;
  BoolEngine engine;
  PairRig(const std::vector<BoolVec>& pa, const std::vector<std::array<DWORD, 3>>& ta, const std::vector<BoolVec>& pb,
          const std::vector<std::array<DWORD, 3>>& tb) {
    vorn_test::BuildOperand(a.op, pa, ta);
    vorn_test::BuildOperand(b.op, pb, tb);
    SetBoolTolerance(engine, a.op, b.op);
    engine.A = &a.op;
    engine.B = &b.op;
    engine.segments = BoolArrayCreate(sizeof(BoolSegment));
    engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
    IntStackInit(engine.work);
  }
  int Intersect(DWORD i, DWORD j) {
    GetBoolFacePlane(a.op, i, engine.planeA);
    GetBoolFacePlane(b.op, j, engine.planeB);
    engine.line.direction = BoolVecNormalize(BoolVecCross(engine.planeA.n, engine.planeB.n));
    return IntersectFacePairs(engine, i, j);
  }
  std::size_t Segments() const { return BoolArrayCount(engine.segments); }
};

// A in z = 0 crosses y = 0 over x in [-0.5, 0.5]; B in y = 0 crosses z = 0
// from x = `from` on, over a stretch of 0.5.
TEST(IntersectTriangles, CrossingsThatOnlyTouchMakeNoSegment) {
  const struct {
    double from;
    int result;
    std::size_t segments;
  } cases[] = {{0.5, 0, 0}, {0.6, 0, 0}, {0.3, 1, 1}, {-0.2, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    PairRig rig({{0, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}},
                {{c.from, 0, -1}, {c.from + 1, 0, -1}, {c.from, 0, 1}}, {{0, 1, 2}});
    EXPECT_EQ(rig.Intersect(0, 0), c.result);
    EXPECT_FALSE(rig.engine.aborted);
    EXPECT_EQ(rig.Segments(), c.segments);
    EXPECT_EQ(vorn_test::NeighbourViolation(rig.a.op), "");
    EXPECT_EQ(vorn_test::SegmentViolation(rig.engine), "");
  }
}

// A: two faces meeting along the x axis, which lies in B's plane y = 0; the
// corner of the second face off the axis lies on the same side of B as the
// first's (no crossing) or on the other (a crossing along the axis).
TEST(IntersectTriangles, AnEdgeInTheOtherPlaneCrossesOnlyWhereItsFacesLieOnBothSides) {
  const struct {
    const char* name;
    double y;  // of the second face's corner off the axis
    std::size_t segments;
  } cases[] = {{"same side", 1, 0}, {"both sides", -1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PairRig rig({{-1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, c.y, -1}}, {{0, 1, 2}, {1, 0, 3}},
                {{0, 0, -1}, {0.5, 0, 1}, {-0.5, 0, 1}}, {{0, 1, 2}});
    EXPECT_EQ(rig.Intersect(0, 0), 1);
    EXPECT_FALSE(rig.engine.aborted);
    EXPECT_EQ(rig.Segments(), c.segments);
    EXPECT_EQ(vorn_test::SegmentViolation(rig.engine), "");
  }
}

TEST(IntersectTriangles, BothEndsAtCornersOfAFaceLeaveItWholeWithItsNeighbourAsPartner) {
  // B reaches past both ends of A's edge along the axis.
  PairRig rig({{-1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, -1, -1}}, {{0, 1, 2}, {1, 0, 3}},
              {{0, 0, -3}, {3, 0, 3}, {-3, 0, 3}}, {{0, 1, 2}});
  EXPECT_EQ(rig.Intersect(0, 0), 1);
  ASSERT_EQ(rig.Segments(), 1u);
  EXPECT_EQ(BoolFaceCount(rig.a.op), 2u);  // nothing split in A
  EXPECT_EQ(vorn_test::CountUnsplit(rig.a.op), 2);
  const BoolSegment s = BoolSegmentAt(rig.engine, 0);
  EXPECT_EQ(s.faceA[0], 0u);
  EXPECT_EQ(s.faceA[1], 1u);
  EXPECT_GT(BoolFaceCount(rig.b.op), 1u);  // B split along it
  EXPECT_EQ(vorn_test::SegmentViolation(rig.engine), "");
  EXPECT_EQ(vorn_test::NeighbourViolation(rig.b.op), "");
}

TEST(IntersectTriangles, AnEndWithinAFewTolerancesOfACornerIsThatCorner) {
  // A in z = 0; B in the plane x = eps, reaching past A's crossing on both
  // sides. A's crossing runs from (eps, 0, 0) on its edge 0, eps from its
  // corner 0, to its edge 1. The tolerance is 4e-9 (B's extent of 4): at
  // eps = 1e-8 the end is taken as corner 0 and only the other end makes a
  // vertex.
  const struct {
    double eps;
    std::size_t vertsOfA;  // after the split
  } cases[] = {{1e-8, 4}, {1e-6, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eps);
    PairRig rig({{0, 0, 0}, {1, 0, 0}, {-0.5, 1, 0}}, {{0, 1, 2}},
                {{c.eps, -1, -1}, {c.eps, 3, -1}, {c.eps, -1, 3}}, {{0, 1, 2}});
    ASSERT_NEAR(rig.engine.tol, 4e-9, 1e-12);
    EXPECT_EQ(rig.Intersect(0, 0), 1);
    ASSERT_EQ(rig.Segments(), 1u);
    EXPECT_EQ(BoolVertexCount(rig.a.op), c.vertsOfA);
    EXPECT_EQ(vorn_test::SegmentViolation(rig.engine), "");
    EXPECT_EQ(vorn_test::NeighbourViolation(rig.a.op), "");
  }
  // Both ends near corners: the face meets B's plane along its open edge 2,
  // and without a face across it nothing crosses.
  PairRig rig({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{1e-8, -1, -1}, {1e-8, 3, -1}, {1e-8, -1, 3}},
              {{0, 1, 2}});
  EXPECT_EQ(rig.Intersect(0, 0), 1);
  EXPECT_EQ(rig.Segments(), 0u);
  EXPECT_EQ(BoolVertexCount(rig.a.op), 3u);
}

TEST(IntersectFacePairs, ASplitFaceIsReplacedByItsChildren) {
  // Two faces of B in one plane cross A's face; after the first, A's face is
  // split and the second pair goes through its children.
  PairRig rig({{-2, -1, 0}, {2, -1, 0}, {0, 2, 0}}, {{0, 1, 2}},
              {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {{0, 1, 2}, {0, 2, 3}});
  EXPECT_EQ(rig.Intersect(0, 0), 1);
  EXPECT_EQ(rig.Intersect(0, 1), 1);
  EXPECT_NE(BoolFaceAt(rig.a.op, 0).flags & kBoolFaceSplit, 0);
  EXPECT_EQ(rig.Segments(), 2u);
  EXPECT_EQ(vorn_test::SegmentViolation(rig.engine), "");
  EXPECT_EQ(vorn_test::NeighbourViolation(rig.a.op), "");
  EXPECT_EQ(rig.engine.work.count, 0u);
}

// ---- the seam -----------------------------------------------------------------------

TEST(MarkFloodBarriers, AFaceWithTwoSeamCornersStopsAFillUnlessTheFaceAcrossHoldsTwoSegments) {
  // Faces 0 (0, 1, 2) and 1 (1, 3, 2) share edge 1-2; corners 1 and 2 are
  // seam vertices, edge 1-2 is not a seam edge.
  const struct {
    const char* name;
    bool neighbour;    // face 1 exists
    int heldByOther;   // segments in face 1's slots
    bool barrier;
  } cases[] = {{"open edge", false, 0, true}, {"neighbour with one", true, 1, true},
               {"neighbour with two", true, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OperandHolder h;
    std::vector<std::array<DWORD, 3>> tris{{0, 1, 2}};
    if (c.neighbour) tris.push_back({1, 3, 2});
    vorn_test::BuildOperand(h.op, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, tris);
    BoolVertexAt(h.op, 1).flags |= kBoolVertSeam;
    BoolVertexAt(h.op, 2).flags |= kBoolVertSeam;
    BoolEngine engine;
    engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
    if (c.neighbour) {
      BoolFace& g = BoolFaceAt(h.op, 1);
      g.split = NewFaceSplitRecord(engine);
      g.flags |= kBoolFaceSeam;  // a seam face is never a barrier itself
      for (int k = 0; k < c.heldByOther; ++k) BoolSplitAt(engine, g.split).segment[k] = 7;
    }
    MarkFloodBarriers(engine, h.op);
    EXPECT_EQ((BoolFaceAt(h.op, 0).flags & kBoolFaceBarrier) != 0, c.barrier);
    // Across a face holding two segments the mark stays as it was.
    BoolFaceAt(h.op, 0).flags |= kBoolFaceBarrier;
    MarkFloodBarriers(engine, h.op);
    EXPECT_NE(BoolFaceAt(h.op, 0).flags & kBoolFaceBarrier, 0);
    // Another count of seam corners clears the mark.
    BoolVertexAt(h.op, 0).flags |= kBoolVertSeam;
    BoolFaceAt(h.op, 0).flags |= kBoolFaceBarrier;
    MarkFloodBarriers(engine, h.op);
    EXPECT_EQ(BoolFaceAt(h.op, 0).flags & kBoolFaceBarrier, 0);
  }
}

TEST(FloodFillFaceClass, MarksTheRegionUpToSegmentEdgesAndStopsAtBarriers) {
  // A 2 x 2 grid (faces 0-7, quad (x, y) holds faces 2 (2y + x) and one
  // more) filled from face 0, with face 3 (the upper face of quad (1, 0)) a
  // barrier: it is marked, and face 2, whose only neighbour it is, is not.
  OperandHolder h;
  vorn_test::BuildGrid(h.op, 2);
  BoolEngine engine;
  engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
  BoolFaceAt(h.op, 3).flags |= kBoolFaceBarrier;
  engine.flooded = &h.op;
  engine.classMark = kBoolFaceDrop;
  ASSERT_EQ(FloodFillFaceClass(engine, 0), 1);
  int marked = 0;
  for (DWORD f = 0; f < 8; ++f)
    if (BoolFaceAt(h.op, f).flags & kBoolFaceDrop) ++marked;
  EXPECT_NE(BoolFaceAt(h.op, 3).flags & kBoolFaceDrop, 0);  // the barrier is marked
  EXPECT_EQ(BoolFaceAt(h.op, 2).flags & kBoolFaceDrop, 0);
  EXPECT_EQ(marked, 7);
  // A face with a segment on an edge does not pass the fill across it.
  OperandHolder g;
  vorn_test::BuildGrid(g.op, 1);  // faces 0 and 1 share the diagonal (edge 2 of 0, edge 0 of 1)
  BoolFace& f0 = BoolFaceAt(g.op, 0);
  f0.split = NewFaceSplitRecord(engine);
  BoolSplitAt(engine, f0.split).segment[2] = 0;
  engine.flooded = &g.op;
  engine.classMark = kBoolFaceKeep;
  ASSERT_EQ(FloodFillFaceClass(engine, 0), 1);
  EXPECT_NE(BoolFaceAt(g.op, 0).flags & kBoolFaceKeep, 0);
  EXPECT_EQ(BoolFaceAt(g.op, 1).flags & kBoolFaceKeep, 0);
}

// Two grids of one quad: A's seam edge is A's diagonal, B's is B's; the
// segment names both pairs.
struct SeamRig {
  OperandHolder a, b;
  BoolEngine engine;
  explicit SeamRig(double bShift) {
    vorn_test::BuildGrid(a.op, 1);
    vorn_test::BuildGrid(b.op, 1);
    for (DWORD v = 0; v < BoolVertexCount(b.op); ++v) BoolVertexAt(b.op, v).p.x += bShift;
    SetBoolTolerance(engine, a.op, b.op);
    engine.A = &a.op;
    engine.B = &b.op;
    engine.segments = BoolArrayCreate(sizeof(BoolSegment));
    engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
    const BoolSegment s{{0, 1}, {0, 1}};
    AddIntersectionSegment(engine, s);
  }
};

TEST(ShareSeamVertexIds, CoincidingEndsShareANumberAndOthersFailTheBoolean) {
  {
    SeamRig rig(0.0);
    BoolVertexAt(rig.a.op, 0).result = 5;  // one end of the diagonal 0-3
    BoolVertexAt(rig.b.op, 3).result = 9;  // the other end, numbered in B only
    ShareSeamVertexIds(rig.engine, 0);
    EXPECT_FALSE(rig.engine.aborted);
    EXPECT_EQ(BoolVertexAt(rig.b.op, 0).result, 5u);
    EXPECT_EQ(BoolVertexAt(rig.a.op, 3).result, 9u);
  }
  {
    // B's seam edge lies elsewhere: no number may be shared.
    SeamRig rig(0.5);
    BoolVertexAt(rig.a.op, 0).result = 5;
    ShareSeamVertexIds(rig.engine, 0);
    EXPECT_TRUE(rig.engine.aborted);
    EXPECT_EQ(rig.engine.error, kBoolErrorSeamEnds);
    EXPECT_EQ(BoolVertexAt(rig.b.op, 0).result, kBoolNone);
  }
}

TEST(ClassifyFaceAtSegment, TheOtherOperandsFacesMustRunTheSeamOppositeWays) {
  // B's two faces folded along the diagonal into a ridge above A's plane,
  // then into a valley below it: A's flat faces lie on one side of B, then
  // on the other.
  WORD marks[2];
  for (int fold = 0; fold < 2; ++fold) {
    SeamRig rig(0.0);
    BoolVertexAt(rig.b.op, 1).p.z = fold == 0 ? 1 : -1;
    BoolVertexAt(rig.b.op, 2).p.z = fold == 0 ? 1 : -1;
    marks[fold] = ClassifyFaceAtSegment(rig.engine, 0, 0, 0);
    EXPECT_FALSE(rig.engine.aborted);
    EXPECT_EQ(ClassifyFaceAtSegment(rig.engine, 0, 0, 1), marks[fold]);
  }
  EXPECT_NE(marks[0], marks[1]);
  SeamRig rig(0.0);
  BoolVertexAt(rig.b.op, 1).p.z = 1;
  BoolVertexAt(rig.b.op, 2).p.z = 1;
  // B's face 1 turned over: both of B's faces run the diagonal one way.
  std::swap(BoolFaceAt(rig.b.op, 1).v[0], BoolFaceAt(rig.b.op, 1).v[1]);
  ClassifyFaceAtSegment(rig.engine, 0, 0, 0);
  EXPECT_TRUE(rig.engine.aborted);
  EXPECT_EQ(rig.engine.error, kBoolErrorOrientation);
}

}  // namespace
