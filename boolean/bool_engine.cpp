// The boolean engine's driver: the tolerance, the orientation flips that turn
// intersection and subtraction into the one rule of keeping what lies outside
// the other operand, the keep marks of untouched regions, and RunBoolEngine
// with its face-pair loop, progress and abort.
//
// The pair loop itself is VisitBoolFacePairs (bool_pair_search.h).
#include <utility>

#include "bool_engine.h"
#include "bool_pair_search.h"

namespace VornMeshDetail {

BoolEngine::~BoolEngine() {
  BoolArrayFree(&segments);
  BoolArrayFree(&splits);
  IntStackFree(work);
}

void SetBoolError(BoolEngine& engine, int code) {
  engine.error = code;
  engine.aborted = true;
}

// ---- tolerance ------------------------------------------------------------------------

void SetBoolTolerance(BoolEngine& engine, const BoolOperand& A, const BoolOperand& B) {
  double largest = 0.0;
  for (const BoolOperand* op : {&A, &B}) {
    const double extents[3] = {op->box.hi.x - op->box.lo.x, op->box.hi.y - op->box.lo.y,
                               op->box.hi.z - op->box.lo.z};
    for (double e : extents) {
      const double a = e < 0.0 ? -e : e;
      if (a > largest) largest = a;
    }
  }
  engine.tol = 1e-9 * largest;
}

// ---- orientation -----------------------------------------------------------------------

BYTE FlipBoolEdgeFlags(BYTE flags) {
  return static_cast<BYTE>((flags & ~0x03) | ((flags & 0x02) >> 1) | ((flags & 0x01) << 1));
}

void FlipMeshOrientation(BoolEngine& engine, BoolOperand& operand) {
  const std::size_t n = BoolFaceCount(operand);
  const std::size_t splits = BoolArrayCount(engine.splits);
  for (std::size_t i = 0; i < n; ++i) {
    BoolFace& f = BoolFaceAt(operand, static_cast<DWORD>(i));
    // Corners (v1, v0, v2): edge 0 runs back along the old edge 0, edge 1
    // along the old edge 2 and edge 2 along the old edge 1.
    std::swap(f.v[0], f.v[1]);
    std::swap(f.nbr[1], f.nbr[2]);
    f.flags = FlipBoolEdgeFlags(f.flags);
    if (f.split != kBoolNone && f.split < splits) {
      BoolFaceSplit& s = BoolSplitAt(engine, f.split);
      std::swap(s.segment[1], s.segment[2]);
    }
  }
}

void MarkKeptFaces(BoolOperand& operand) {
  const std::size_t n = BoolFaceCount(operand);
  for (std::size_t i = 0; i < n; ++i) {
    BoolFace& f = BoolFaceAt(operand, static_cast<DWORD>(i));
    if ((f.flags & (kBoolFaceSplit | kBoolFaceKeep | kBoolFaceDrop)) == 0) f.flags |= kBoolFaceKeep;
  }
}

// ---- driver -----------------------------------------------------------------------------

int BoolProgressPercent(std::size_t i, std::size_t n) {
  if (n == 0) return 0;
  return static_cast<int>(static_cast<unsigned long long>(i) * 100ull / static_cast<unsigned long long>(n));
}

namespace {

// Frees the tables and the work stack of a run on every way out, also when
// an allocation failure leaves the engine as an exception.
struct RunTables {
  BoolEngine& engine;
  ~RunTables() {
    IntStackFree(engine.work);
    BoolArrayFree(&engine.splits);
    BoolArrayFree(&engine.segments);
  }
};

BoolArray* NewTable(std::size_t elementSize) {
  BoolArray* a = BoolArrayCreate(elementSize);
  BoolArraySetGrowStep(a, 30);
  return a;
}

}  // namespace

int RunBoolEngine(BoolEngine& engine, BoolOperand& A, BoolOperand& B, int op, BoolProgressFn progress,
                  MeshOpProgress* progressArg) {
  BoolArrayFree(&engine.segments);
  BoolArrayFree(&engine.splits);
  IntStackFree(engine.work);
  engine.A = &A;
  engine.B = &B;
  engine.aborted = false;
  engine.error = kBoolErrorNone;
  engine.resultVerts = engine.resultFaces = 0;
  engine.usedGroupsA = engine.usedGroupsB = 0;
  engine.flooded = nullptr;
  // Any other code would be flipped back at the end without having been
  // flipped, leaving both operands reversed.
  if (op != kBoolUnion && op != kBoolIntersection && op != kBoolSubtraction) {
    SetBoolError(engine, kBoolErrorBadOperation);
    return -1;
  }

  RunTables tables{engine};
  engine.segments = NewTable(sizeof(BoolSegment));
  engine.splits = NewTable(sizeof(BoolFaceSplit));

  if (op == kBoolIntersection) {
    FlipMeshOrientation(engine, B);
    FlipMeshOrientation(engine, A);
  } else if (op == kBoolSubtraction) {
    FlipMeshOrientation(engine, A);
  }

  int found = 0;
  if (!IntStackInit(engine.work)) {
    SetBoolError(engine, kBoolErrorWorkStack);
  } else {
    found = VisitBoolFacePairs(engine, A, B, progress, progressArg,
                               [&engine](DWORD i, DWORD j) { return IntersectFacePairs(engine, i, j); });
  }
  IntStackFree(engine.work);

  if (!engine.aborted) MarkSeamFaces(engine);
  if (!engine.aborted) ClassifyFaces(engine);
  if (!engine.aborted) {
    if (op == kBoolUnion) {
      MarkKeptFaces(A);
      MarkKeptFaces(B);
    } else if (op == kBoolSubtraction) {
      MarkKeptFaces(A);
    }
    CollectResultCounts(engine);
    if (op != kBoolUnion) {
      FlipMeshOrientation(engine, B);
      FlipMeshOrientation(engine, A);
    }
  }
  return engine.aborted ? -1 : found;
}

}  // namespace VornMeshDetail
