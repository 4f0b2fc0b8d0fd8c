// The pair loop finds the overlapping faces of B through a box tree: on
// random operands, with NaN, infinite, inverted and repeated boxes and across
// many query blocks, it must visit exactly the pairs, in exactly the order,
// of the loop that tests every face of A against every face of B, with the
// same planes, line direction, progress reports and abort behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <tbb/global_control.h>

#include "bool_operands.h"
#include "boolean/bool_pair_search.h"

namespace {

using namespace VornMeshDetail;
using vorn_test::OperandHolder;
using Pair = std::pair<DWORD, DWORD>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A box drawn from `rng`: mostly small boxes in a cube of side `span`, with
// some of the odd kinds outside code can produce.
BoolBox RandomBox(std::mt19937& rng, double span, bool odd, double sizeFraction = 0.1) {
  std::uniform_real_distribution<double> pos(0.0, span);
  std::uniform_real_distribution<double> size(0.0, span * sizeFraction);
  BoolBox b;
  b.lo = {pos(rng), pos(rng), pos(rng)};
  b.hi = {b.lo.x + size(rng), b.lo.y + size(rng), b.lo.z + size(rng)};
  if (!odd) return b;
  switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
    case 0: b.lo.x = kNaN; break;
    case 1: b.hi.y = kNaN; break;
    case 2: b.lo.z = -kInf; break;
    case 3: b.hi.x = kInf; break;
    case 4: BoolResetBounds(b); break;   // a face whose corners are all NaN
    case 5: std::swap(b.lo, b.hi); break; // inverted
    case 6: b.hi = b.lo; break;           // a point
    case 7: b = {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}; break;
    default: break;
  }
  return b;
}

// An operand of n faces on one triangle (the loop reads planes from the
// corners), each face's box then overwritten with a random box.
void RandomOperand(BoolOperand& op, std::size_t n, std::mt19937& rng, double span, bool odd,
                   double sizeFraction = 0.1) {
  std::vector<std::array<DWORD, 3>> tris(n, {0, 1, 2});
  vorn_test::BuildOperand(op, {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, tris);
  BoolResetBounds(op.box);
  for (DWORD f = 0; f < n; ++f) {
    BoolFaceAt(op, f).box = RandomBox(rng, span, odd, sizeFraction);
    BoolExtendBounds(op.box, BoolFaceAt(op, f).box);
  }
}

// The loop the tree replaces: every face of B against every face of A.
std::vector<Pair> LiteralPairs(const BoolOperand& A, const BoolOperand& B) {
  std::vector<Pair> out;
  for (DWORD i = 0; i < BoolFaceCount(A); ++i) {
    const BoolBox& bi = BoolFaceAt(A, i).box;
    if (!BoolBoxesOverlap(B.box, bi)) continue;
    for (DWORD j = 0; j < BoolFaceCount(B); ++j)
      if (BoolBoxesOverlap(bi, BoolFaceAt(B, j).box)) out.push_back({i, j});
  }
  return out;
}

std::vector<Pair> VisitedPairs(BoolOperand& A, BoolOperand& B) {
  BoolEngine engine;
  std::vector<Pair> out;
  VisitBoolFacePairs(engine, A, B, nullptr, nullptr, [&](DWORD i, DWORD j) {
    out.push_back({i, j});
    return 0;
  });
  return out;
}

TEST(BoolPairSearch, VisitsTheLiteralPairsInOrderOnRandomOperands) {
  const struct {
    std::size_t nA, nB;
    double span;
    bool odd;
    double sizeFraction;
  } cases[] = {
      {1, 1, 1, false, 0.1},        {0, 5, 1, false, 0.1},      {5, 0, 1, false, 0.1},
      {40, 30, 2, false, 0.1},      {300, 500, 10, false, 0.1}, {300, 500, 10, true, 0.1},
      {2000, 1500, 20, false, 0.1}, {5000, 64, 3, true, 0.1},   {64, 5000, 3, true, 0.1},
      {1500, 1500, 1, false, 1.0},  // dense: every face of A meets hundreds of B
  };
  std::mt19937 rng(20240611);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nA << " x " << c.nB << (c.odd ? " odd" : ""));
    OperandHolder a, b;
    RandomOperand(a.op, c.nA, rng, c.span, c.odd, c.sizeFraction);
    RandomOperand(b.op, c.nB, rng, c.span, c.odd, c.sizeFraction);
    const std::vector<Pair> literal = LiteralPairs(a.op, b.op);
    EXPECT_EQ(VisitedPairs(a.op, b.op), literal);
  }
}

TEST(BoolPairSearch, TheOperandBoxOfBStillPrunesFacesOfA) {
  std::mt19937 rng(7);
  OperandHolder a, b;
  RandomOperand(a.op, 200, rng, 10, false);
  RandomOperand(b.op, 200, rng, 10, false);
  // A smaller operand box than its faces (as a caller may set it) hides the
  // faces of A outside it, exactly as the literal loop does.
  b.op.box = {{0, 0, 0}, {5, 5, 5}};
  EXPECT_EQ(VisitedPairs(a.op, b.op), LiteralPairs(a.op, b.op));
  b.op.box.lo.x = kNaN;
  EXPECT_EQ(VisitedPairs(a.op, b.op), LiteralPairs(a.op, b.op));
  BoolResetBounds(b.op.box);
  EXPECT_TRUE(VisitedPairs(a.op, b.op).empty());
}

TEST(BoolPairSearch, ResultsDoNotDependOnTheThreadCount) {
  std::mt19937 rng(99);
  OperandHolder a, b;
  // B big enough that its tree is built in parallel, A over many query blocks.
  RandomOperand(a.op, 1200, rng, 15, false);
  RandomOperand(b.op, 40000, rng, 15, false);
  for (DWORD j = 0; j < 40000; j += 4001) BoolFaceAt(b.op, j).box.hi.y = j % 2 ? kNaN : kInf;
  const std::vector<Pair> literal = LiteralPairs(a.op, b.op);
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(VisitedPairs(a.op, b.op), literal);
  }
  EXPECT_EQ(VisitedPairs(a.op, b.op), literal);
}

TEST(BoolPairSearch, EachVisitSeesThePlanesOfItsFacesAndTheirLine) {
  OperandHolder a, b;
  vorn_test::BuildBox(a.op, {0, 0, 0}, {1, 1, 1});
  vorn_test::BuildBox(b.op, {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
  BoolEngine engine;
  int visits = 0;
  VisitBoolFacePairs(engine, a.op, b.op, nullptr, nullptr, [&](DWORD i, DWORD j) {
    BoolPlane pa, pb;
    GetBoolFacePlane(a.op, i, pa);
    GetBoolFacePlane(b.op, j, pb);
    EXPECT_EQ(engine.planeA.n.x, pa.n.x);
    EXPECT_EQ(engine.planeA.d, pa.d);
    EXPECT_EQ(engine.planeB.n.z, pb.n.z);
    EXPECT_EQ(engine.planeB.d, pb.d);
    const BoolVec dir = BoolVecNormalize(BoolVecCross(pa.n, pb.n));
    EXPECT_EQ(engine.line.direction.x, dir.x);
    EXPECT_EQ(engine.line.direction.y, dir.y);
    EXPECT_EQ(engine.line.direction.z, dir.z);
    ++visits;
    return 0;
  });
  EXPECT_EQ(static_cast<std::size_t>(visits), LiteralPairs(a.op, b.op).size());
  EXPECT_GT(visits, 0);
}

TEST(BoolPairSearch, AnAbortInAVisitStopsThePairsAndTheFacesAfterIt) {
  std::mt19937 rng(3);
  OperandHolder a, b;
  RandomOperand(a.op, 500, rng, 4, false);
  RandomOperand(b.op, 500, rng, 4, false);
  const std::vector<Pair> literal = LiteralPairs(a.op, b.op);
  ASSERT_GT(literal.size(), 40u);
  const std::size_t stopAfter = literal.size() / 2;
  BoolEngine engine;
  std::vector<Pair> seen;
  vorn_test::RecordingProgress progress;
  const int found = VisitBoolFacePairs(
      engine, a.op, b.op, vorn_test::ReportTo, &progress, [&](DWORD i, DWORD j) {
        seen.push_back({i, j});
        if (seen.size() == stopAfter) SetBoolError(engine, kBoolErrorSegmentFaces);
        return 1;
      });
  EXPECT_EQ(found, 1);
  ASSERT_EQ(seen.size(), stopAfter);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), literal.begin()));
  // The face of A whose pair aborted still reports its progress; no later one does.
  EXPECT_EQ(progress.percents.size(), static_cast<std::size_t>(seen.back().first) + 1);
}

TEST(BoolFaceBoxTree, QueriesAnswerExactlyTheOverlappingBoxesAscending) {
  std::mt19937 rng(11);
  std::vector<std::size_t> sizes{1000, 4097};
  for (std::size_t n = 0; n <= 70; ++n) sizes.push_back(n);
  for (std::size_t n : sizes) {
    std::vector<BoolBox> boxes;
    for (std::size_t k = 0; k < n; ++k) boxes.push_back(RandomBox(rng, 10, true));
    const BoolFaceBoxTree tree(boxes.data(), boxes.size());
    EXPECT_EQ(tree.Size(), n);
    for (int q = 0; q < (n > 70 ? 200 : 20); ++q) {
      BoolBox query = RandomBox(rng, 10, true);
      if (q % 50 == 0) query.lo.y = kNaN;  // such a query prunes nothing on y
      std::vector<DWORD> want;
      for (DWORD k = 0; k < n; ++k)
        if (BoolBoxesOverlap(query, boxes[k])) want.push_back(k);
      std::vector<DWORD> got{12345};  // answers are appended after what is there
      tree.Query(query, got);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), 12345u);
      got.erase(got.begin());
      EXPECT_EQ(got, want) << "n " << n << " query " << q;
    }
  }
}

}  // namespace
