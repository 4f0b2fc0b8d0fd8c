// The boolean engine's driver: orientation flips and their undoing per
// operation, the keep marks of untouched regions, the progress sequence and
// cancelling, refusal of unknown operations, and engine state that belongs
// to one call.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bool_operands.h"

namespace {

using namespace VornMeshDetail;
using vorn_test::OperandHolder;

using vorn_test::RecordingProgress;
using vorn_test::ReportTo;

// Checks how a run of the boolean engine changes its operands and what it reports. The tests build
// operands, set the tolerance from both, take snapshots, run one operation and compare the face
// records afterwards. A finished run gives 1 when the surfaces cross and 0 when they do not, while
// -1 stands for a cancel or a refusal, which only the engine's error code tells apart. Orientation
// is the state to watch: a finished subtraction leaves B reversed, and a cancelled one leaves A
// reversed.
struct Corners {
  DWORD v[3];
  DWORD nbr[3];
  BYTE flags;
};

// Copies the values out, because a run rewrites face records in place and appends new ones to the
// same array.
std::vector<Corners> Snapshot(const BoolOperand& op) {
  std::vector<Corners> out;
  for (DWORD f = 0; f < BoolFaceCount(op); ++f) {
    const BoolFace& face = BoolFaceAt(op, f);
    out.push_back({{face.v[0], face.v[1], face.v[2]}, {face.nbr[0], face.nbr[1], face.nbr[2]}, face.flags});
  }
  return out;
}

// Reversing a face exchanges corners 0 and 1, so (10, 11, 12) becomes (11, 10, 12). Edge 0 keeps
// its two ends, while edges 1 and 2 change places, and their neighbours with them. Flags are not
// compared here; tests that care about them check them separately.
void ExpectSameFaces(const std::vector<Corners>& a, const std::vector<Corners>& b, bool reversed) {
  // A fatal failure here returns from this helper only, and the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t f = 0; f < a.size(); ++f) {
    const Corners& x = a[f];
    const Corners& y = b[f];
    if (!reversed) {
      EXPECT_EQ(x.v[0], y.v[0]) << f;
      EXPECT_EQ(x.v[1], y.v[1]) << f;
      EXPECT_EQ(x.nbr[1], y.nbr[1]) << f;
    } else {
      EXPECT_EQ(x.v[0], y.v[1]) << f;
      EXPECT_EQ(x.v[1], y.v[0]) << f;
      EXPECT_EQ(x.nbr[1], y.nbr[2]) << f;
      EXPECT_EQ(x.nbr[2], y.nbr[1]) << f;
    }
    EXPECT_EQ(x.v[2], y.v[2]) << f;
  }
}

// ---- flips ------------------------------------------------------------------------

TEST(FlipBoolEdgeFlags, ExchangesTheBitsOfEdges1And2AndKeepsTheRest) {
  // Bit 4 is edge 0, bit 2 is edge 1 and bit 1 is edge 2. So 0x05, edges 0 and 2 visible, becomes
  // 0x06, edges 0 and 1, and the upper five bits pass through unchanged.
  const struct {
    BYTE in, out;
  } cases[] = {{0x00, 0x00}, {0x01, 0x02}, {0x02, 0x01}, {0x03, 0x03}, {0x04, 0x04},
               {0x05, 0x06}, {0xFD, 0xFE}, {0xF8, 0xF8}, {0x97, 0x97}};
  for (const auto& c : cases) EXPECT_EQ(FlipBoolEdgeFlags(c.in), c.out) << int(c.in);
}

TEST(FlipMeshOrientation, SwapsCorners01Neighbours12VisibilityAndSegmentSlots12) {
  OperandHolder h;
  CreateBoolOperand(h.op);
  BoolEngine engine;
  engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
  const DWORD rec = NewFaceSplitRecord(engine);
  // The three slots follow the face's edges, so a flip must move them along with the neighbours:
  // slot 0 stays, slots 1 and 2 change places.
  BoolSplitAt(engine, rec).segment[0] = 30;
  BoolSplitAt(engine, rec).segment[1] = 31;
  BoolSplitAt(engine, rec).segment[2] = 32;
  // Corners, neighbours and segments all get different numbers, so a value that lands in the wrong
  // slot shows up.
  BoolFace f = MakeBoolFace(10, 11, 12, 0x04 | 0x02, 3, 9);
  f.flags |= kBoolFaceSeam;
  f.nbr[0] = 20;
  f.nbr[1] = 21;
  f.nbr[2] = 22;
  f.split = rec;
  BoolArrayAppend(1, &f, &h.op.faces);

  FlipMeshOrientation(engine, h.op);
  const BoolFace& g = BoolFaceAt(h.op, 0);
  EXPECT_EQ(g.v[0], 11u);
  EXPECT_EQ(g.v[1], 10u);
  EXPECT_EQ(g.v[2], 12u);
  EXPECT_EQ(g.nbr[0], 20u);
  EXPECT_EQ(g.nbr[1], 22u);
  EXPECT_EQ(g.nbr[2], 21u);
  EXPECT_EQ(g.flags, 0x04 | 0x01 | kBoolFaceSeam);
  EXPECT_EQ(BoolSplitAt(engine, rec).segment[0], 30u);
  EXPECT_EQ(BoolSplitAt(engine, rec).segment[1], 32u);
  EXPECT_EQ(BoolSplitAt(engine, rec).segment[2], 31u);
  EXPECT_EQ(g.material, 3);
  EXPECT_EQ(g.smGroup, 9u);

  // A flip is its own inverse, which is what lets the engine restore an operand by flipping it a
  // second time.
  FlipMeshOrientation(engine, h.op);
  EXPECT_EQ(BoolFaceAt(h.op, 0).v[0], 10u);
  EXPECT_EQ(BoolFaceAt(h.op, 0).nbr[1], 21u);
  EXPECT_EQ(BoolFaceAt(h.op, 0).flags, 0x04 | 0x02 | kBoolFaceSeam);
  EXPECT_EQ(BoolSplitAt(engine, rec).segment[1], 31u);
}

TEST(FlipMeshOrientation, AFlippedClosedBoxKeepsItsLinksAndFacesInwards) {
  OperandHolder h;
  vorn_test::BuildBox(h.op, {0, 0, 0}, {1, 1, 1});
  BoolEngine engine;
  FlipMeshOrientation(engine, h.op);
  EXPECT_EQ(vorn_test::NeighbourViolation(h.op), "");
  BoolPlane pl;
  GetBoolFacePlane(h.op, 0, pl);  // the bottom face now looks up
  EXPECT_DOUBLE_EQ(pl.n.z, 1.0);
}

// A split face is represented by its children, and a face already marked keep or drop has been
// decided, so neither may change. Visibility, seam and barrier bits do not stop a face from being
// marked.
TEST(MarkKeptFaces, MarksOnlyFacesWithoutSplitKeepOrDrop) {
  OperandHolder h;
  CreateBoolOperand(h.op);
  const BYTE flags[] = {0x00, 0x07, kBoolFaceSplit, kBoolFaceKeep, kBoolFaceDrop, kBoolFaceSeam | kBoolFaceBarrier};
  for (BYTE fl : flags) {
    BoolFace f = MakeBoolFace(0, 0, 0, 0, 0, 0);
    f.flags = fl;
    BoolArrayAppend(1, &f, &h.op.faces);
  }
  MarkKeptFaces(h.op);
  const BYTE want[] = {kBoolFaceKeep, 0x07 | kBoolFaceKeep, kBoolFaceSplit, kBoolFaceKeep, kBoolFaceDrop,
                       kBoolFaceSeam | kBoolFaceBarrier | kBoolFaceKeep};
  for (DWORD f = 0; f < 6; ++f) EXPECT_EQ(BoolFaceAt(h.op, f).flags, want[f]) << f;
}

TEST(SetBoolError, RecordsTheCodeAndSetsTheAbortFlag) {
  BoolEngine engine;
  // Both fields matter to callers: a cancelled run also sets the abort flag but leaves the error
  // at kBoolErrorNone.
  SetBoolError(engine, kBoolErrorSeamEnds);
  EXPECT_TRUE(engine.aborted);
  EXPECT_EQ(engine.error, kBoolErrorSeamEnds);
}

TEST(BoolProgressPercent, IsComputedIn64BitsForEveryFaceCount) {
  EXPECT_EQ(BoolProgressPercent(0, 7), 0);
  // The division rounds down: 600 / 7 is 85.7 and gives 85.
  EXPECT_EQ(BoolProgressPercent(6, 7), 85);
  EXPECT_EQ(BoolProgressPercent(30000000, 30000001), 99);  // i * 100 overflows 32 bits
  // Here the product is 400,000,000,000, beyond unsigned 32 bits as well, and the face numbers
  // themselves no longer fit in a signed int.
  EXPECT_EQ(BoolProgressPercent(4000000000u, 4000000001u), 99);
  // A total of zero answers 0 instead of dividing by it.
  EXPECT_EQ(BoolProgressPercent(0, 0), 0);
}

// ---- RunBoolEngine ---------------------------------------------------------------------

// Two closed boxes, A at the origin and B `offset` along x, with their boxes
// and the engine's tolerance set as the front end sets them.
struct TwoBoxes {
  OperandHolder a, b;
  BoolEngine engine;
  explicit TwoBoxes(double offset) {
    vorn_test::BuildBox(a.op, {0, 0, 0}, {1, 1, 1});
    // B is half as thick as A in y and z. At offset 0.5 it sticks out through A's side at x = 1
    // with no faces of the two in a common plane; at 5.0 the boxes are well apart.
    vorn_test::BuildBox(b.op, {offset, 0.25, 0.25}, {offset + 1, 0.75, 0.75});
    SetBoolTolerance(engine, a.op, b.op);
  }
  int Run(int op, RecordingProgress* progress) {
    return RunBoolEngine(engine, a.op, b.op, op, progress ? ReportTo : nullptr, progress);
  }
};

TEST(RunBoolEngine, OperandsApartGiveNoCrossingAndProgressStillRunsOverEveryFaceOfA) {
  TwoBoxes t(5.0);
  RecordingProgress progress;
  EXPECT_EQ(t.Run(kBoolUnion, &progress), 0);
  // A box has 12 faces and face i reports i * 100 / 12, so the last call says 91 and 100 is never
  // reported.
  EXPECT_EQ(progress.percents, (std::vector<int>{0, 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91}));
  EXPECT_FALSE(t.engine.aborted);
  EXPECT_EQ(t.engine.segments, nullptr);  // the tables live for the run only
  EXPECT_EQ(t.engine.splits, nullptr);
  EXPECT_EQ(t.engine.work.data, nullptr);
}

TEST(RunBoolEngine, ProgressIsCalledOncePerFaceOfAWithIntegerPercentages) {
  for (int n : {1, 3, 7, 250}) {
    OperandHolder a, b;
    std::vector<BoolVec> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Every face is the same triangle, which gives A any wanted face count without a real mesh.
    std::vector<std::array<DWORD, 3>> tris(static_cast<std::size_t>(n), {0, 1, 2});
    vorn_test::BuildOperand(a.op, pts, tris);
    vorn_test::BuildBox(b.op, {0, 0, 4.5}, {1, 1, 5.5});  // apart: the count does not hang on a crossing
    BoolEngine engine;
    SetBoolTolerance(engine, a.op, b.op);
    RecordingProgress progress;
    EXPECT_EQ(RunBoolEngine(engine, a.op, b.op, kBoolSubtraction, ReportTo, &progress), 0);
    ASSERT_EQ(progress.percents.size(), static_cast<std::size_t>(n));
    // With 250 faces the sequence begins 0, 0, 0, 1: a percentage that has not changed is still
    // reported, once for each face.
    for (int i = 0; i < n; ++i) EXPECT_EQ(progress.percents[i], i * 100 / n);
  }
}

TEST(RunBoolEngine, AProgressAnswerOfZeroStopsAfterThatFaceAndAborts) {
  for (int stopAt : {1, 5}) {
    TwoBoxes t(0.5);
    RecordingProgress progress;
    progress.stopAt = stopAt;
    const auto a0 = Snapshot(t.a.op);
    EXPECT_EQ(t.Run(kBoolSubtraction, &progress), -1);
    // The call that answers zero is itself recorded, so the count equals stopAt.
    EXPECT_EQ(progress.percents.size(), static_cast<std::size_t>(stopAt));
    EXPECT_TRUE(t.engine.aborted);
    EXPECT_EQ(t.engine.error, kBoolErrorNone);  // cancelled, not failed
    // An aborted run classifies nothing and does not flip back.
    ExpectSameFaces(Snapshot(t.a.op), a0, /*reversed=*/true);
    for (DWORD f = 0; f < 12; ++f) EXPECT_EQ(BoolFaceAt(t.a.op, f).flags & kBoolFaceKeep, 0);
  }
}

TEST(RunBoolEngine, EachOperationFlipsAndRestoresOrientationAndMarksUntouchedRegions) {
  const struct {
    int op;
    // What remains of B's surface after a subtraction bounds the hollow cut into A, so it has to
    // face the other way.
    bool bReversed;
    bool aKept, bKept;
  } cases[] = {
      {kBoolUnion, false, true, true},
      {kBoolIntersection, false, false, false},
      {kBoolSubtraction, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    {
      // Nothing crosses here, so each box is one untouched region kept or left out as a whole:
      // union keeps both, intersection neither, subtraction only A.
      TwoBoxes t(5.0);
      const auto a0 = Snapshot(t.a.op);
      const auto b0 = Snapshot(t.b.op);
      EXPECT_EQ(t.Run(c.op, nullptr), 0);
      ExpectSameFaces(Snapshot(t.a.op), a0, false);
      ExpectSameFaces(Snapshot(t.b.op), b0, c.bReversed);
      EXPECT_EQ(vorn_test::NeighbourViolation(t.b.op), "");
      for (DWORD f = 0; f < 12; ++f) {
        EXPECT_EQ((BoolFaceAt(t.a.op, f).flags & kBoolFaceKeep) != 0, c.aKept) << f;
        EXPECT_EQ((BoolFaceAt(t.b.op, f).flags & kBoolFaceKeep) != 0, c.bKept) << f;
        // Only the keep mark is added; visibility goes through both flips.
        EXPECT_EQ(BoolFaceAt(t.b.op, f).flags & ~kBoolFaceKeep, c.bReversed ? FlipBoolEdgeFlags(b0[f].flags) : b0[f].flags);
      }
    }
    {
      // Crossing boxes: the loaded face records (split ones among them) go
      // through the flips back with the faces the run appends, so each ends
      // with its loaded corners, reversed in B for a subtraction; the links
      // the splits rewired stay sound.
      TwoBoxes t(0.5);
      const auto a0 = Snapshot(t.a.op);
      const auto b0 = Snapshot(t.b.op);
      EXPECT_EQ(t.Run(c.op, nullptr), 1);
      const auto a1 = Snapshot(t.a.op);
      const auto b1 = Snapshot(t.b.op);
      // Split faces stay in the array and new ones go behind them, so the first 12 indices still
      // name the loaded faces in the comparison below.
      ASSERT_GT(a1.size(), a0.size());
      ASSERT_GT(b1.size(), b0.size());
      for (std::size_t f = 0; f < a0.size(); ++f) {
        EXPECT_EQ(a1[f].v[0], a0[f].v[0]) << f;
        EXPECT_EQ(a1[f].v[1], a0[f].v[1]) << f;
        // For a subtraction, corner 0 of B must now hold what was loaded as corner 1, and the next
        // line checks the opposite.
        EXPECT_EQ(b1[f].v[0], b0[f].v[c.bReversed ? 1 : 0]) << f;
        EXPECT_EQ(b1[f].v[1], b0[f].v[c.bReversed ? 0 : 1]) << f;
      }
      EXPECT_EQ(vorn_test::NeighbourViolation(t.a.op), "");
      EXPECT_EQ(vorn_test::NeighbourViolation(t.b.op), "");
    }
  }
}

TEST(RunBoolEngine, AnUnknownOperationIsRefusedBeforeTheOperandsAreTouched) {
  for (int op : {0, 4, -1}) {
    TwoBoxes t(0.5);
    const auto a0 = Snapshot(t.a.op);
    const auto b0 = Snapshot(t.b.op);
    RecordingProgress progress;
    EXPECT_EQ(t.Run(op, &progress), -1);
    EXPECT_EQ(t.engine.error, kBoolErrorBadOperation);
    EXPECT_TRUE(progress.percents.empty());
    ExpectSameFaces(Snapshot(t.a.op), a0, false);
    ExpectSameFaces(Snapshot(t.b.op), b0, false);
    // The snapshot comparison skips flags, so stray keep marks or changed visibility bits in A are
    // looked for here.
    for (DWORD f = 0; f < 12; ++f) EXPECT_EQ(BoolFaceAt(t.a.op, f).flags, a0[f].flags);
  }
}

TEST(RunBoolEngine, AnEngineRunsAgainFromAFreshState) {
  TwoBoxes t(5.0);
  // Leaves a stale abort flag, error code and vertex count behind; if the run did not clear them,
  // it would look aborted from the start.
  SetBoolError(t.engine, kBoolErrorOrientation);
  t.engine.resultVerts = 99;
  EXPECT_EQ(t.Run(kBoolIntersection, nullptr), 0);
  EXPECT_FALSE(t.engine.aborted);
  EXPECT_EQ(t.engine.error, kBoolErrorNone);
  EXPECT_EQ(t.engine.resultVerts, 0u);
  // The same operands can be used again because the intersection restored their orientation and,
  // with the boxes apart, set no keep marks. After a subtraction B would still be reversed.
  EXPECT_EQ(t.Run(kBoolUnion, nullptr), 0);
}

TEST(RunBoolEngine, AnOperandWithoutFacesRunsNoPairsAndNoProgress) {
  OperandHolder a, b;
  CreateBoolOperand(a.op);
  vorn_test::BuildBox(b.op, {0, 0, 0}, {1, 1, 1});
  BoolEngine engine;
  RecordingProgress progress;
  EXPECT_EQ(RunBoolEngine(engine, a.op, b.op, kBoolUnion, ReportTo, &progress), 0);
  EXPECT_TRUE(progress.percents.empty());
  // With nothing in A to cross, B is one untouched region, and a union keeps all of it.
  for (DWORD f = 0; f < 12; ++f) EXPECT_NE(BoolFaceAt(b.op, f).flags & kBoolFaceKeep, 0);
}

}  // namespace
