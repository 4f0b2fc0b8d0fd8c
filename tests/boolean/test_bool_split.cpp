// Splitting faces along a segment: the children, wiring and visibility of
// both vertex insertions, every code of the split table, the segment slots
// that move with their edges, the recorded segment and its visible edges,
// the refusals, and long random split sequences that keep every invariant,
// also when two engines split on two threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bool_operands.h"

namespace {

using namespace VornMeshDetail;
using vorn_test::OperandHolder;

BoolSegmentEnd Corner(int c) { return {kBoolEndCorner, c, {0, 0, 0}}; }
BoolSegmentEnd OnEdge(int e, double x, double y, double z = 0) { return {kBoolEndEdge, e, {x, y, z}}; }
BoolSegmentEnd Inside(double x, double y, double z = 0) { return {kBoolEndInside, 0, {x, y, z}}; }

// Two 3 x 3 grids in the plane z = 0 as operands A and B of an engine whose
// tables exist and whose current planes are that plane, as inside a run.
//
// Face 8 of the grid is (v5, v6, v10) = ((1,1), (2,1), (2,2)); across its
// edge 0 lies face 3 = (v1, v6, v5), whose edge 1 it is; across its edge 1
// face 11, across its edge 2 (the diagonal) face 9.
struct SplitFixture {
  OperandHolder a, b;
  BoolEngine engine;
  explicit SplitFixture(int n = 3, const std::vector<BYTE>& vis = {}) {
    vorn_test::BuildGrid(a.op, n, 0.0, vis);
    vorn_test::BuildGrid(b.op, n, 0.0, vis);
    engine.A = &a.op;
    engine.B = &b.op;
    SetBoolTolerance(engine, a.op, b.op);
    engine.segments = BoolArrayCreate(sizeof(BoolSegment));
    engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
    engine.planeA = engine.planeB = BoolPlane{{0, 0, 1}, 0};
  }
  BoolOperand& A() { return a.op; }
  const BoolFace& FA(DWORD f) { return BoolFaceAt(a.op, f); }
};

void ExpectFace(const BoolFace& f, std::array<DWORD, 3> v, std::array<DWORD, 3> nbr, BYTE vis,
                const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(f.v[0], v[0]);
  EXPECT_EQ(f.v[1], v[1]);
  EXPECT_EQ(f.v[2], v[2]);
  EXPECT_EQ(f.nbr[0], nbr[0]);
  EXPECT_EQ(f.nbr[1], nbr[1]);
  EXPECT_EQ(f.nbr[2], nbr[2]);
  EXPECT_EQ(f.flags, vis);
}

// ---- vertex insertion -----------------------------------------------------------------

TEST(InsertVertexOnEdge, SplitsTheFaceAndItsNeighbourIntoFourWiredChildren) {
  std::vector<BYTE> vis(18, 0x07);
  vis[8] = 0x05;  // edges 0 and 2 visible
  vis[3] = 0x06;  // edges 0 and 1 visible
  SplitFixture t(3, vis);
  const DWORD n = 18;
  const DWORD v = InsertVertexOnEdge(t.engine, t.A(), 8, OnEdge(0, 1.5, 1));
  ASSERT_FALSE(t.engine.aborted);
  EXPECT_EQ(v, 16u);
  EXPECT_EQ(BoolVertexAt(t.A(), v).flags, kBoolVertMade | kBoolVertOnVisibleEdge);
  EXPECT_EQ(BoolVertexAt(t.A(), v).p.x, 1.5);
  ASSERT_EQ(BoolFaceCount(t.A()), 22u);
  ExpectFace(t.FA(n), {5, v, 10}, {n + 3, n + 1, 9}, 0x05, "n");
  ExpectFace(t.FA(n + 1), {v, 6, 10}, {n + 2, 11, n}, 0x04, "n+1");
  ExpectFace(t.FA(n + 2), {6, v, 1}, {n + 1, n + 3, 2}, 0x05, "n+2");
  ExpectFace(t.FA(n + 3), {v, 5, 1}, {n, 0, n + 2}, 0x04, "n+3");
  // The outside neighbours now link to the children.
  EXPECT_EQ(t.FA(9).nbr[0], n);
  EXPECT_EQ(t.FA(11).nbr[2], n + 1);
  EXPECT_EQ(t.FA(2).nbr[2], n + 2);
  EXPECT_EQ(t.FA(0).nbr[1], n + 3);
  // Both parents are split with two children each.
  for (DWORD p : {8u, 3u}) {
    ASSERT_NE(t.FA(p).flags & kBoolFaceSplit, 0) << p;
    const BoolFaceSplit& rec = BoolSplitAt(t.engine, t.FA(p).split);
    EXPECT_EQ(rec.childCount, 2u);
    EXPECT_EQ(rec.firstChild, p == 8 ? n : n + 2);
  }
  EXPECT_EQ(t.FA(n).split, kBoolNone);
  EXPECT_EQ(t.FA(n).material, t.FA(8).material);
  EXPECT_EQ(t.FA(n).smGroup, t.FA(8).smGroup);
  EXPECT_EQ(t.FA(n + 1).box.lo.x, 1.5);
  EXPECT_EQ(t.FA(n + 1).box.hi.y, 2.0);
  EXPECT_EQ(vorn_test::NeighbourViolation(t.A()), "");
  EXPECT_DOUBLE_EQ(vorn_test::UnsplitArea2(t.A()), 18.0);
}

TEST(InsertVertexOnEdge, TheNewVertexIsOnAVisibleEdgeWhenEitherSideShowsIt) {
  const struct {
    BYTE f8, f3;
    WORD flags;
  } cases[] = {
      {0x00, 0x00, kBoolVertMade},
      {0x04, 0x00, kBoolVertMade | kBoolVertOnVisibleEdge},
      {0x00, 0x02, kBoolVertMade | kBoolVertOnVisibleEdge},  // face 3's edge 1 is the shared one
      {0x03, 0x05, kBoolVertMade},                           // other edges visible only
  };
  for (const auto& c : cases) {
    std::vector<BYTE> vis(18, 0x07);
    vis[8] = c.f8;
    vis[3] = c.f3;
    SplitFixture t(3, vis);
    const DWORD v = InsertVertexOnEdge(t.engine, t.A(), 8, OnEdge(0, 1.5, 1));
    EXPECT_EQ(BoolVertexAt(t.A(), v).flags, c.flags) << int(c.f8) << " " << int(c.f3);
  }
}

TEST(InsertVertexOnEdge, AnEdgeOnAnOpenBorderMakesTwoChildren) {
  SplitFixture t;
  // Face 0 = (v0, v1, v5): its edge 0 from (0,0) to (1,0) lies on the border.
  const DWORD v = InsertVertexOnEdge(t.engine, t.A(), 0, OnEdge(0, 0.5, 0));
  ASSERT_FALSE(t.engine.aborted);
  ASSERT_EQ(BoolFaceCount(t.A()), 20u);
  ExpectFace(t.FA(18), {0, v, 5}, {kBoolNone, 19, 1}, 0x05, "n");
  ExpectFace(t.FA(19), {v, 1, 5}, {kBoolNone, 3, 18}, 0x06, "n+1");
  EXPECT_EQ(BoolSplitAt(t.engine, t.FA(0).split).childCount, 2u);
  EXPECT_EQ(vorn_test::NeighbourViolation(t.A()), "");
}

TEST(InsertVertexInFace, SplitsTheFaceIntoThreeAroundTheNewVertex) {
  std::vector<BYTE> vis(18, 0x07);
  vis[8] = 0x06;  // edges 0 and 1 visible, edge 2 not
  SplitFixture t(3, vis);
  const DWORD n = 18;
  const DWORD v = InsertVertexInFace(t.engine, t.A(), 8, {1.7, 1.3, 0});
  ASSERT_FALSE(t.engine.aborted);
  EXPECT_EQ(BoolVertexAt(t.A(), v).flags, kBoolVertMade);
  ASSERT_EQ(BoolFaceCount(t.A()), 21u);
  ExpectFace(t.FA(n), {5, 6, v}, {3, n + 1, n + 2}, 0x04, "child 0");
  ExpectFace(t.FA(n + 1), {6, 10, v}, {11, n + 2, n}, 0x04, "child 1");
  ExpectFace(t.FA(n + 2), {10, 5, v}, {9, n, n + 1}, 0x00, "child 2");
  EXPECT_EQ(t.FA(3).nbr[1], n);
  EXPECT_EQ(t.FA(11).nbr[2], n + 1);
  EXPECT_EQ(t.FA(9).nbr[0], n + 2);
  const BoolFaceSplit& rec = BoolSplitAt(t.engine, t.FA(8).split);
  EXPECT_EQ(rec.childCount, 3u);
  EXPECT_EQ(rec.firstChild, n);
  EXPECT_EQ(vorn_test::NeighbourViolation(t.A()), "");
  EXPECT_DOUBLE_EQ(vorn_test::UnsplitArea2(t.A()), 18.0);
}

// ---- segment slots --------------------------------------------------------------------

// Records a segment along the diagonal of quad (1, 1) in both grids: faces 8
// and 9 of A and of B.
DWORD RecordDiagonal(SplitFixture& t) {
  const BoolSegment rec{{8, 9}, {8, 9}};
  const DWORD s = AddIntersectionSegment(t.engine, rec);
  EXPECT_EQ(s, 0u);
  return s;
}

TEST(AddIntersectionSegment, WritesTheSlotsOfTheSharedEdgesAndShowsThem) {
  SplitFixture t(3, std::vector<BYTE>(18, 0x00));
  const DWORD s = RecordDiagonal(t);
  ASSERT_FALSE(t.engine.aborted);
  EXPECT_EQ(BoolSplitAt(t.engine, t.FA(8).split).segment[2], s);
  EXPECT_EQ(BoolSplitAt(t.engine, t.FA(9).split).segment[0], s);
  EXPECT_EQ(BoolSplitAt(t.engine, t.FA(8).split).segment[0], kBoolNone);
  EXPECT_EQ(FindSegmentEdge(t.engine, t.FA(8), s), 2);
  EXPECT_EQ(FindSegmentEdge(t.engine, t.FA(9), s), 0);
  EXPECT_EQ(FindSegmentEdge(t.engine, t.FA(7), s), 0);  // no record: 0
  EXPECT_EQ(t.FA(8).flags, BoolEdgeVisBit(2));
  EXPECT_EQ(t.FA(9).flags, BoolEdgeVisBit(0));
  EXPECT_EQ(BoolFaceAt(t.b.op, 8).flags, BoolEdgeVisBit(2));
  EXPECT_EQ(vorn_test::SegmentViolation(t.engine), "");
  EXPECT_EQ(IsSegmentRecorded(t.engine, {{8, 9}, {0, 1}}, 1), 1);
  EXPECT_EQ(IsSegmentRecorded(t.engine, {{0, 1}, {8, 9}}, 2), 1);
  EXPECT_EQ(IsSegmentRecorded(t.engine, {{0, 1}, {8, 9}}, 1), 0);
  EXPECT_EQ(IsSegmentRecorded(t.engine, {{2, 3}, {2, 3}}, 3), 0);
}

TEST(AddIntersectionSegment, FacesThatAreNotNeighboursAbort) {
  SplitFixture t;
  EXPECT_EQ(AddIntersectionSegment(t.engine, {{8, 12}, {8, 9}}), kBoolNone);
  EXPECT_EQ(t.engine.error, kBoolErrorNotNeighbours);
}

TEST(SegmentSlots, MoveToTheChildThatNowHoldsTheirEdge) {
  {
    SplitFixture t;
    const DWORD s = RecordDiagonal(t);
    InsertVertexOnEdge(t.engine, t.A(), 8, OnEdge(0, 1.5, 1));  // the diagonal is edge 2 = prev(0)
    ASSERT_FALSE(t.engine.aborted);
    EXPECT_EQ(BoolSplitAt(t.engine, t.FA(8).split).segment[2], kBoolNone);
    EXPECT_EQ(BoolSplitAt(t.engine, t.FA(18).split).segment[2], s);
    const BoolSegment& seg = BoolSegmentAt(t.engine, s);
    EXPECT_EQ(seg.faceA[0], 9u);
    EXPECT_EQ(seg.faceA[1], 18u);
    EXPECT_EQ(seg.faceB[0], 8u);  // B untouched
    EXPECT_EQ(vorn_test::SegmentViolation(t.engine), "");
  }
  {
    // Face 9 = (v5, v10, v9) holds the diagonal as edge 0 = prev(1); its
    // edge 1 runs along the top of the quad, towards face 14.
    SplitFixture t;
    const DWORD s = RecordDiagonal(t);
    InsertVertexOnEdge(t.engine, t.A(), 9, OnEdge(1, 1.5, 2));
    ASSERT_FALSE(t.engine.aborted);
    EXPECT_EQ(BoolSplitAt(t.engine, t.FA(18).split).segment[2], s);
    EXPECT_EQ(BoolSegmentAt(t.engine, s).faceA[0], 8u);
    EXPECT_EQ(BoolSegmentAt(t.engine, s).faceA[1], 18u);
    EXPECT_EQ(vorn_test::SegmentViolation(t.engine), "");
    EXPECT_EQ(vorn_test::NeighbourViolation(t.A()), "");
  }
  {
    SplitFixture t;
    const DWORD s = RecordDiagonal(t);
    InsertVertexInFace(t.engine, t.A(), 8, {1.7, 1.3, 0});
    ASSERT_FALSE(t.engine.aborted);
    EXPECT_EQ(BoolSplitAt(t.engine, t.FA(20).split).segment[0], s);  // child 2 holds edge 2
    EXPECT_EQ(t.FA(18).split, kBoolNone);
    EXPECT_EQ(BoolSegmentAt(t.engine, s).faceA[1], 20u);
    EXPECT_EQ(vorn_test::SegmentViolation(t.engine), "");
  }
}

TEST(SegmentSlots, AnEdgeThatCarriesASegmentIsNotSplit) {
  SplitFixture t;
  RecordDiagonal(t);
  const std::size_t faces = BoolFaceCount(t.A());
  const std::size_t verts = BoolVertexCount(t.A());
  EXPECT_EQ(InsertVertexOnEdge(t.engine, t.A(), 8, OnEdge(2, 1.5, 1.5)), 0u);
  EXPECT_EQ(t.engine.error, kBoolErrorSegmentOnSplitEdge);
  EXPECT_EQ(BoolFaceCount(t.A()), faces);
  EXPECT_EQ(BoolVertexCount(t.A()), verts);
  // Also on an open border.
  SplitFixture u;
  ASSERT_NE(AddIntersectionSegment(u.engine, {{0, kBoolNone}, {8, 9}}), kBoolNone);
  EXPECT_EQ(BoolSplitAt(u.engine, BoolFaceAt(u.a.op, 0).split).segment[0], 0u);
  EXPECT_EQ(InsertVertexOnEdge(u.engine, u.A(), 0, OnEdge(0, 0.5, 0)), 0u);
  EXPECT_EQ(u.engine.error, kBoolErrorSegmentOnSplitEdge);
}

// ---- the split table ----------------------------------------------------------------

// Position of an end on face `f`: the corner's position for a corner end.
BoolVec EndPoint(const BoolOperand& op, DWORD f, const BoolSegmentEnd& end) {
  if (end.type != kBoolEndCorner) return end.p;
  BoolVec c[3];
  GetBoolFacePoints(op, f, c);
  return c[end.index];
}

bool SamePoint(const BoolVec& a, const BoolVec& b) {
  return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12 && std::fabs(a.z - b.z) < 1e-12;
}

// The pair must be two unsplit faces that meet along an edge running between
// the two end points.
std::string PairViolation(const BoolOperand& op, const DWORD pair[2], const BoolVec& p0, const BoolVec& p1) {
  if (pair[0] == kBoolNone || pair[1] == kBoolNone) return "pair not filled";
  const BoolFace& f = BoolFaceAt(op, pair[0]);
  if ((f.flags | BoolFaceAt(op, pair[1]).flags) & kBoolFaceSplit) return "a face of the pair is split";
  for (int k = 0; k < 3; ++k) {
    if (f.nbr[k] != pair[1]) continue;
    const BoolVec a = BoolVertexAt(op, f.v[k]).p;
    const BoolVec b = BoolVertexAt(op, f.v[BoolNext(k)]).p;
    if ((SamePoint(a, p0) && SamePoint(b, p1)) || (SamePoint(a, p1) && SamePoint(b, p0))) return "";
    return "the shared edge does not run between the ends";
  }
  return "the faces of the pair are not neighbours";
}

TEST(SplitFaceAlongSegment, EveryCodeOfTheTableMakesItsChildrenAndTheFacesOnEitherSide) {
  // Face 8 = ((1,1), (2,1), (2,2)), with neighbours across every edge.
  const struct {
    const char* what;
    BoolSegmentEnd e0, e1;
    std::size_t made;
  } cases[] = {
      {"1 edge-corner", OnEdge(0, 1.5, 1), Corner(2), 4},
      {"1 edge-corner at the edge's own end", OnEdge(0, 1.5, 1), Corner(1), 4},
      {"2 inside-corner", Inside(1.7, 1.3), Corner(0), 3},
      {"4 corner-edge", Corner(0), OnEdge(1, 2, 1.5), 4},
      {"5 edge-edge on two edges", OnEdge(0, 1.5, 1), OnEdge(1, 2, 1.5), 8},
      {"5 edge-edge on two edges the other way", OnEdge(1, 2, 1.5), OnEdge(2, 1.4, 1.4), 8},
      {"5 edge-edge on one edge", OnEdge(0, 1.25, 1), OnEdge(0, 1.75, 1), 8},
      {"5 edge-edge on one edge, second end first", OnEdge(0, 1.75, 1), OnEdge(0, 1.25, 1), 8},
      {"6 inside-edge", Inside(1.7, 1.3), OnEdge(1, 2, 1.5), 7},
      {"8 corner-inside", Corner(1), Inside(1.7, 1.3), 3},
      {"9 edge-inside", OnEdge(2, 1.5, 1.5), Inside(1.7, 1.3), 7},
      {"10 inside-inside", Inside(1.7, 1.3), Inside(1.9, 1.6), 6},
      {"10 inside-inside, the second on an edge to the first", Inside(1.7, 1.3), Inside(1.85, 1.15), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SplitFixture t;
    const BoolSegmentEnd ends[2] = {c.e0, c.e1};
    const BoolVec p0 = EndPoint(t.A(), 8, c.e0);
    const BoolVec p1 = EndPoint(t.A(), 8, c.e1);
    DWORD pair[2] = {8, kBoolNone};
    const std::size_t count = SplitFaceAlongSegment(t.engine, t.A(), 8, ends, pair);
    ASSERT_FALSE(t.engine.aborted) << t.engine.error;
    EXPECT_EQ(count, BoolFaceCount(t.A()));
    EXPECT_EQ(BoolFaceCount(t.A()) - 18, c.made);
    EXPECT_EQ(PairViolation(t.A(), pair, p0, p1), "");
    EXPECT_EQ(vorn_test::NeighbourViolation(t.A()), "");
    EXPECT_DOUBLE_EQ(vorn_test::UnsplitArea2(t.A()), 18.0);
    // Every split face left exactly its children in its place.
    int split = 0;
    for (DWORD f = 0; f < BoolFaceCount(t.A()); ++f) split += (t.FA(f).flags & kBoolFaceSplit) ? 1 : 0;
    EXPECT_EQ(vorn_test::CountUnsplit(t.A()), static_cast<int>(BoolFaceCount(t.A())) - split);
    for (DWORD f = 18; f < BoolFaceCount(t.A()); ++f) {
      const BoolFace& child = t.FA(f);
      EXPECT_GT(vorn_test::ProjectedArea2(t.A(), f), 0.0) << f;  // no child turned over or flat
      EXPECT_EQ(child.box.lo.x, std::min({BoolVertexAt(t.A(), child.v[0]).p.x, BoolVertexAt(t.A(), child.v[1]).p.x,
                                          BoolVertexAt(t.A(), child.v[2]).p.x}));
    }
  }
}

TEST(SplitFaceAlongSegment, TwoCornersSplitNothingAndLeaveThePair) {
  SplitFixture t;
  const BoolSegmentEnd ends[2] = {Corner(0), Corner(1)};
  DWORD pair[2] = {8, 3};
  EXPECT_EQ(SplitFaceAlongSegment(t.engine, t.A(), 8, ends, pair), 0u);
  EXPECT_FALSE(t.engine.aborted);
  EXPECT_EQ(pair[0], 8u);
  EXPECT_EQ(pair[1], 3u);
  EXPECT_EQ(BoolFaceCount(t.A()), 18u);
}

TEST(SplitFaceAlongSegment, RefusesEndsItCannotPlace) {
  const struct {
    const char* what;
    BoolSegmentEnd e0, e1;
    DWORD face;
    int error;
  } cases[] = {
      {"unknown type", {0, 0, {1.5, 1, 0}}, Corner(2), 8, kBoolErrorBadSegmentEnd},
      {"type 4", {4, 0, {1.5, 1, 0}}, Corner(2), 8, kBoolErrorBadSegmentEnd},
      {"corner 3", Corner(3), Inside(1.7, 1.3), 8, kBoolErrorBadSegmentEnd},
      {"edge -1", OnEdge(-1, 1.5, 1), Corner(2), 8, kBoolErrorBadSegmentEnd},
      {"face beyond the table", Corner(0), Inside(1, 1), 18, kBoolErrorBadFace},
  };
  for (const auto& c : cases) {
    SplitFixture t;
    const BoolSegmentEnd ends[2] = {c.e0, c.e1};
    DWORD pair[2] = {c.face, kBoolNone};
    EXPECT_EQ(SplitFaceAlongSegment(t.engine, t.A(), c.face, ends, pair), 0u) << c.what;
    EXPECT_EQ(t.engine.error, c.error) << c.what;
    EXPECT_EQ(BoolFaceCount(t.A()), 18u) << c.what;
  }
}

TEST(SplitFaceAlongSegment, ASegmentAlongAnOpenBorderHasOneFaceAndAborts) {
  SplitFixture t;
  // Face 0 = (v0, v1, v5): from corner 0 to the middle of its border edge 0.
  const BoolSegmentEnd ends[2] = {OnEdge(0, 0.5, 0), Corner(0)};
  DWORD pair[2] = {0, kBoolNone};
  EXPECT_EQ(SplitFaceAlongSegment(t.engine, t.A(), 0, ends, pair), 0u);
  EXPECT_EQ(t.engine.error, kBoolErrorSegmentFaces);
}

TEST(VertexInsertion, BrokenLinksAndSplitFacesAbortBeforeAnythingChanges) {
  const struct {
    const char* what;
    std::function<void(SplitFixture&)> damage;
    bool onEdge;
    int error;
  } cases[] = {
      {"neighbour does not link back", [](SplitFixture& t) { BoolFaceAt(t.a.op, 3).nbr[1] = 7; }, true,
       kBoolErrorNotNeighbours},
      {"outside neighbour does not link back", [](SplitFixture& t) { BoolFaceAt(t.a.op, 9).nbr[0] = 7; }, true,
       kBoolErrorNotNeighbours},
      {"outside neighbour does not link back, in face", [](SplitFixture& t) { BoolFaceAt(t.a.op, 11).nbr[2] = 7; },
       false, kBoolErrorNotNeighbours},
      {"neighbour beyond the table", [](SplitFixture& t) { BoolFaceAt(t.a.op, 8).nbr[0] = 500; }, true,
       kBoolErrorNotNeighbours},
      {"face is its own neighbour", [](SplitFixture& t) { BoolFaceAt(t.a.op, 8).nbr[0] = 8; }, true,
       kBoolErrorNotNeighbours},
      {"one neighbour across two edges", [](SplitFixture& t) { BoolFaceAt(t.a.op, 8).nbr[1] = 9; }, false,
       kBoolErrorSharedEdges},
      {"one outside neighbour across both other edges", [](SplitFixture& t) { BoolFaceAt(t.a.op, 8).nbr[1] = 9; },
       true, kBoolErrorSharedEdges},
      {"the face is split already", [](SplitFixture& t) { BoolFaceAt(t.a.op, 8).flags |= kBoolFaceSplit; }, true,
       kBoolErrorBadFace},
  };
  for (const auto& c : cases) {
    SplitFixture t;
    c.damage(t);
    const std::size_t faces = BoolFaceCount(t.A());
    const std::size_t verts = BoolVertexCount(t.A());
    const DWORD v = c.onEdge ? InsertVertexOnEdge(t.engine, t.A(), 8, OnEdge(0, 1.5, 1))
                             : InsertVertexInFace(t.engine, t.A(), 8, {1.7, 1.3, 0});
    EXPECT_EQ(v, 0u) << c.what;
    EXPECT_EQ(t.engine.error, c.error) << c.what;
    EXPECT_EQ(BoolFaceCount(t.A()), faces) << c.what;
    EXPECT_EQ(BoolVertexCount(t.A()), verts) << c.what;
    EXPECT_EQ(BoolArrayCount(t.engine.splits), 0u) << c.what;
  }
}

TEST(VertexInsertion, TwoFacesOverTheSameThreeCornersAreRefused) {
  // A closed pillow: each face is the other's neighbour across all three edges.
  OperandHolder h;
  vorn_test::BuildOperand(h.op, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  BoolEngine engine;
  engine.A = engine.B = &h.op;
  engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
  engine.planeA = engine.planeB = BoolPlane{{0, 0, 1}, 0};
  EXPECT_EQ(InsertVertexOnEdge(engine, h.op, 0, OnEdge(0, 0.5, 0)), 0u);
  EXPECT_EQ(engine.error, kBoolErrorSharedEdges);
  engine.aborted = false;
  EXPECT_EQ(InsertVertexInFace(engine, h.op, 0, {0.2, 0.2, 0}), 0u);
  EXPECT_EQ(engine.error, kBoolErrorSharedEdges);
  EXPECT_EQ(BoolFaceCount(h.op), 2u);
}

TEST(SubFaceSearch, ContainingEdgeAndPointQueries) {
  SplitFixture t;
  InsertVertexInFace(t.engine, t.A(), 8, {1.7, 1.3, 0});
  // Children 18 (v5, v6, s), 19 (v6, v10, s), 20 (v10, v5, s).
  EXPECT_EQ(FindSubFaceContaining(t.engine, t.A(), 18, 3, {1.9, 1.5, 0}), 19u);
  EXPECT_EQ(FindSubFaceContaining(t.engine, t.A(), 18, 3, {1.5, 1.1, 0}), 18u);
  EXPECT_EQ(FindSubFaceContaining(t.engine, t.A(), 18, 3, {2.2, 1.5, 0}), 19u);  // outside: the least far out
  EXPECT_EQ(FindSubFaceContaining(t.engine, t.A(), 18, 0, {1, 1, 0}), kBoolNone);
  EXPECT_DOUBLE_EQ(BoolDistanceOutsideFace(t.engine, t.A(), 8, {1.5, 0.5, 0}), 0.5);
  EXPECT_EQ(BoolDistanceOutsideFace(t.engine, t.A(), 8, {1.9, 1.5, 0}), 0.0);
  DWORD child = kBoolNone;
  EXPECT_EQ(FindSubFaceWithEdge(t.A(), 8, 1, 18, 3, child), 0);
  EXPECT_EQ(child, 19u);
  EXPECT_EQ(FindSubFaceWithEdge(t.A(), 8, 1, 18, 1, child), -1);
  EXPECT_EQ(FindBoolEdgeThroughPoint(t.engine, t.A(), 19, {2, 1.5, 0}), 0);
  EXPECT_EQ(FindBoolEdgeThroughPoint(t.engine, t.A(), 18, {1.85, 1.15, 0}), 1);
  EXPECT_EQ(FindBoolEdgeThroughPoint(t.engine, t.A(), 18, {1.6, 1.25, 0}), -1);
  DWORD pair[2] = {kBoolNone, kBoolNone};
  EXPECT_EQ(CollectSegmentFace(t.A(), 8, 5, 6, pair), 1);  // split: skipped
  EXPECT_EQ(pair[0], kBoolNone);
  EXPECT_EQ(CollectSegmentFace(t.A(), 18, 5, 16, pair), 1);
  EXPECT_EQ(CollectSegmentFace(t.A(), 19, 5, 16, pair), 1);  // lacks v5: skipped
  EXPECT_EQ(CollectSegmentFace(t.A(), 20, 5, 16, pair), 1);
  EXPECT_EQ(pair[0], 18u);
  EXPECT_EQ(pair[1], 20u);
  EXPECT_EQ(CollectSegmentFace(t.A(), 18, 5, 16, pair), 0);  // a third face
}

// ---- both operands ------------------------------------------------------------------

// A grid A in z = 0 (every edge invisible) and B a single upright triangle in
// the plane x = 1.5 that crosses it: B's crossing with A's plane runs from
// (1.5, 1, 0) to (1.5, 2.25, 0), A's face 8 crosses B's plane from (1.5, 1, 0)
// on its edge 0 to (1.5, 1.5, 0) on its diagonal; their common stretch ends
// inside B.
struct CrossingFixture {
  OperandHolder a, b;
  BoolEngine engine;
  BoolSegmentEnd ends[4] = {OnEdge(0, 1.5, 1), OnEdge(2, 1.5, 1.5), OnEdge(2, 1.5, 1, 0), Inside(1.5, 1.5, 0)};
  CrossingFixture() {
    vorn_test::BuildGrid(a.op, 3, 0.0, std::vector<BYTE>(18, 0x00));
    vorn_test::BuildOperand(b.op, {{1.5, 0.5, -1}, {1.5, 3, -1}, {1.5, 1.5, 1}}, {{0, 1, 2}}, {0x00});
    engine.A = &a.op;
    engine.B = &b.op;
    SetBoolTolerance(engine, a.op, b.op);
    engine.segments = BoolArrayCreate(sizeof(BoolSegment));
    engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
    GetBoolFacePlane(a.op, 8, engine.planeA);
    GetBoolFacePlane(b.op, 0, engine.planeB);
  }
};

TEST(SplitFacesAtSegment, SplitsBothOperandsAndRecordsTheSegmentOnVisibleEdges) {
  CrossingFixture t;
  BoolSegment record{{8, kBoolNone}, {0, kBoolNone}};
  SplitFacesAtSegment(t.engine, 0, record, t.ends);
  ASSERT_FALSE(t.engine.aborted) << t.engine.error;
  ASSERT_EQ(BoolArrayCount(t.engine.segments), 1u);
  EXPECT_EQ(BoolFaceCount(t.a.op), 18u + 8u);  // code 5 on two edges
  EXPECT_EQ(BoolFaceCount(t.b.op), 1u + 3u + 2u);  // code 9, B's edge open
  EXPECT_LT(record.faceA[0], record.faceA[1]);
  EXPECT_LT(record.faceB[0], record.faceB[1]);
  const BoolSegment& seg = BoolSegmentAt(t.engine, 0);
  EXPECT_EQ(seg.faceA[0], record.faceA[0]);
  EXPECT_EQ(seg.faceB[1], record.faceB[1]);
  EXPECT_EQ(PairViolation(t.a.op, record.faceA, {1.5, 1, 0}, {1.5, 1.5, 0}), "");
  EXPECT_EQ(PairViolation(t.b.op, record.faceB, {1.5, 1, 0}, {1.5, 1.5, 0}), "");
  // Visible on all four faces although every input edge was invisible.
  EXPECT_EQ(vorn_test::SegmentViolation(t.engine), "");
  EXPECT_EQ(vorn_test::NeighbourViolation(t.a.op), "");
  EXPECT_EQ(vorn_test::NeighbourViolation(t.b.op), "");

  // The same edge again, as the case with a shared edge reaches it: nothing.
  BoolSegment again{{record.faceA[0], record.faceA[1]}, {record.faceB[0], record.faceB[1]}};
  const BoolSegmentEnd corners[4] = {Corner(0), Corner(1), Corner(0), Corner(1)};
  SplitFacesAtSegment(t.engine, 3, again, corners);
  EXPECT_FALSE(t.engine.aborted);
  EXPECT_EQ(BoolArrayCount(t.engine.segments), 1u);
  EXPECT_EQ(BoolFaceCount(t.a.op), 26u);
}

TEST(SplitFacesAtSegment, FullTablesAbortBeforeAnySplit) {
  for (int which = 0; which < 3; ++which) {
    CrossingFixture t;
    BoolArray* table = which == 0 ? t.engine.splits : which == 1 ? t.a.op.faces : t.b.op.faces;
    const std::size_t held = table->count;
    table->count = kBoolTableLimit;  // only the count is read before the refusal
    BoolSegment record{{8, kBoolNone}, {0, kBoolNone}};
    SplitFacesAtSegment(t.engine, 0, record, t.ends);
    table->count = held;
    EXPECT_EQ(t.engine.error, kBoolErrorTableFull) << which;
    EXPECT_EQ(BoolFaceCount(t.a.op), 18u);
    EXPECT_EQ(BoolArrayCount(t.engine.segments), 0u);
  }
}

TEST(SplitFacesAtSegment, AFailureInTheSecondOperandAbortsWithoutRecording) {
  CrossingFixture t;
  BoolSegment record{{8, kBoolNone}, {0, kBoolNone}};
  BoolSegmentEnd ends[4] = {t.ends[0], t.ends[1], t.ends[2], t.ends[3]};
  ends[3].type = 7;
  SplitFacesAtSegment(t.engine, 0, record, ends);
  EXPECT_EQ(t.engine.error, kBoolErrorBadSegmentEnd);
  EXPECT_EQ(BoolArrayCount(t.engine.segments), 0u);
}

// ---- random split sequences -----------------------------------------------------------

// An end of the given type on face f: a corner, a point on an edge (away from
// its ends) or a point well inside.
BoolSegmentEnd RandomEnd(std::mt19937& rng, const BoolOperand& op, DWORD f, int type, double lo, double hi) {
  BoolVec c[3];
  GetBoolFacePoints(op, f, c);
  std::uniform_real_distribution<double> u(lo, hi);
  if (type == kBoolEndCorner) return Corner(std::uniform_int_distribution<int>(0, 2)(rng));
  if (type == kBoolEndEdge) {
    const int e = std::uniform_int_distribution<int>(0, 2)(rng);
    return {kBoolEndEdge, e, BoolVecLerp(c[e], c[BoolNext(e)], u(rng))};
  }
  double w[3] = {0.15 + u(rng), 0.15 + u(rng), 0.15 + u(rng)};
  const double sum = w[0] + w[1] + w[2];
  BoolVec p{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    p.x += c[k].x * w[k] / sum;
    p.y += c[k].y * w[k] / sum;
    p.z += c[k].z * w[k] / sum;
  }
  return {kBoolEndInside, 0, p};
}

DWORD RandomUnsplitFace(std::mt19937& rng, const BoolOperand& op) {
  for (;;) {
    const auto f = static_cast<DWORD>(std::uniform_int_distribution<std::size_t>(0, BoolFaceCount(op) - 1)(rng));
    if ((BoolFaceAt(op, f).flags & kBoolFaceSplit) == 0) return f;
  }
}

// The edge of the face that a segment between the two ends runs along, or -1
// when it crosses the face.
int EdgeAlong(const BoolSegmentEnd& a, const BoolSegmentEnd& b) {
  if (a.type == kBoolEndCorner && b.type == kBoolEndCorner) return BoolEdgeFromCorners(a.index, b.index);
  if (a.type == kBoolEndEdge && b.type == kBoolEndEdge) return a.index == b.index ? a.index : -1;
  const BoolSegmentEnd* corner = a.type == kBoolEndCorner ? &a : b.type == kBoolEndCorner ? &b : nullptr;
  const BoolSegmentEnd* edge = a.type == kBoolEndEdge ? &a : b.type == kBoolEndEdge ? &b : nullptr;
  if (corner == nullptr || edge == nullptr) return -1;
  return corner->index == edge->index || corner->index == BoolNext(edge->index) ? edge->index : -1;
}

// Chooses two ends on face f for a split of one operand, avoiding what the
// engine refuses on purpose: splitting an edge that carries a segment, and a
// segment along an open border (it has no face on the far side). Fills the
// face's pair: the face and, for two corners, its neighbour across the edge
// between them; sets `along` then.
void RandomEnds(std::mt19937& rng, BoolEngine& engine, const BoolOperand& op, DWORD f, BoolSegmentEnd out[2],
                DWORD pair[2], bool& along) {
  const BoolFace& face = BoolFaceAt(op, f);
  auto carries = [&](int e) {
    return face.split != kBoolNone && BoolSplitAt(engine, face.split).segment[e] != kBoolNone;
  };
  for (;;) {
    const int t0 = std::uniform_int_distribution<int>(1, 3)(rng);
    const int t1 = std::uniform_int_distribution<int>(1, 3)(rng);
    out[0] = RandomEnd(rng, op, f, t0, 0.2, 0.4);
    out[1] = RandomEnd(rng, op, f, t1, 0.6, 0.8);
    if (t0 == kBoolEndCorner && t1 == kBoolEndCorner && out[0].index == out[1].index) continue;
    if (t0 == kBoolEndEdge && carries(out[0].index)) continue;
    if (t1 == kBoolEndEdge && carries(out[1].index)) continue;
    const int e = EdgeAlong(out[0], out[1]);
    if (e >= 0 && face.nbr[e] == kBoolNone) continue;
    pair[0] = f;
    pair[1] = kBoolNone;
    along = t0 == kBoolEndCorner && t1 == kBoolEndCorner;
    if (along) pair[1] = face.nbr[e];
    return;
  }
}

// Runs `steps` random splits of both operands of a fresh pair of n x n grids
// and answers a fingerprint of the result (and whether every invariant held
// after every step).
struct SequenceResult {
  std::size_t facesA = 0, facesB = 0, vertsA = 0, vertsB = 0, segments = 0;
  double checksum = 0.0;
  std::string violation;
  int error = 0;
};

SequenceResult RunRandomSplits(unsigned seed, int n, int steps, bool checkEachStep) {
  SplitFixture t(n);
  std::mt19937 rng(seed);
  SequenceResult r;
  // A whole run first (it flips both operands and back), then the splits on
  // the same engine, as the pair loop makes them.
  if (RunBoolEngine(t.engine, t.a.op, t.b.op, kBoolIntersection, nullptr, nullptr) != 0) r.violation = "run";
  t.engine.segments = BoolArrayCreate(sizeof(BoolSegment));
  t.engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
  t.engine.planeA = t.engine.planeB = BoolPlane{{0, 0, 1}, 0};
  for (int step = 0; step < steps && !t.engine.aborted; ++step) {
    BoolSegment record{};
    BoolSegmentEnd ends[4];
    bool alongA = false, alongB = false;
    RandomEnds(rng, t.engine, t.a.op, RandomUnsplitFace(rng, t.a.op), &ends[0], record.faceA, alongA);
    RandomEnds(rng, t.engine, t.b.op, RandomUnsplitFace(rng, t.b.op), &ends[2], record.faceB, alongB);
    SplitFacesAtSegment(t.engine, (alongA ? 1 : 0) | (alongB ? 2 : 0), record, ends);
    if (checkEachStep || step + 1 == steps) {
      for (const std::string& v : {vorn_test::NeighbourViolation(t.a.op), vorn_test::NeighbourViolation(t.b.op),
                                   vorn_test::SegmentViolation(t.engine)}) {
        if (!v.empty() && r.violation.empty()) r.violation = "step " + std::to_string(step) + ": " + v;
      }
      const double area = 2.0 * n * n;
      for (const BoolOperand* op : {&t.a.op, &t.b.op})
        if (std::fabs(vorn_test::UnsplitArea2(*op) - area) > 1e-9 * area && r.violation.empty())
          r.violation = "step " + std::to_string(step) + ": area changed";
      if (!r.violation.empty()) break;
    }
  }
  r.error = t.engine.error;
  r.facesA = BoolFaceCount(t.a.op);
  r.facesB = BoolFaceCount(t.b.op);
  r.vertsA = BoolVertexCount(t.a.op);
  r.vertsB = BoolVertexCount(t.b.op);
  r.segments = BoolArrayCount(t.engine.segments);
  for (DWORD v = 0; v < r.vertsA; ++v) r.checksum += BoolVertexAt(t.a.op, v).p.x * (v % 7 + 1);
  for (DWORD f = 0; f < r.facesA; ++f)
    r.checksum += (BoolFaceAt(t.a.op, f).v[0] + 3.0 * BoolFaceAt(t.a.op, f).nbr[1]) * (f % 5 + 1);
  for (DWORD f = 0; f < r.facesB; ++f) r.checksum += BoolFaceAt(t.b.op, f).flags * (f % 3 + 1);
  return r;
}

TEST(RandomSplits, LongSequencesKeepLinksSegmentsAndAreaAfterEveryStep) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    const SequenceResult r = RunRandomSplits(seed, 4, 150, true);
    EXPECT_EQ(r.violation, "") << "seed " << seed;
    EXPECT_EQ(r.error, kBoolErrorNone) << "seed " << seed;
    EXPECT_GT(r.segments, 100u) << "seed " << seed;
  }
}

TEST(RandomSplits, TwoEnginesOnTwoThreadsGetWhatEachGetsAlone) {
  // Different grid sizes give the engines different tolerances as well.
  const SequenceResult alone1 = RunRandomSplits(11, 5, 400, false);
  const SequenceResult alone2 = RunRandomSplits(12, 9, 400, false);
  ASSERT_EQ(alone1.violation, "");
  ASSERT_EQ(alone2.violation, "");
  ASSERT_EQ(alone1.error, kBoolErrorNone);
  ASSERT_EQ(alone2.error, kBoolErrorNone);
  for (int round = 0; round < 3; ++round) {
    SequenceResult r1, r2;
    std::thread t1([&] { r1 = RunRandomSplits(11, 5, 400, false); });
    std::thread t2([&] { r2 = RunRandomSplits(12, 9, 400, false); });
    t1.join();
    t2.join();
    for (const auto& [got, want] : {std::pair{&r1, &alone1}, std::pair{&r2, &alone2}}) {
      EXPECT_EQ(got->facesA, want->facesA);
      EXPECT_EQ(got->facesB, want->facesB);
      EXPECT_EQ(got->vertsA, want->vertsA);
      EXPECT_EQ(got->segments, want->segments);
      EXPECT_EQ(got->checksum, want->checksum);
      EXPECT_EQ(got->error, want->error);
    }
  }
}

}  // namespace
