// Seam classification and result numbering: after the pair loop has split
// both operands along every intersection segment, mark the faces and vertices
// along the seam, decide for the faces on either side of each segment
// whether they lie outside the other operand (keep) or inside it (drop),
// spread each decision over the connected region up to the seam, and number
// the result vertices and faces, one result vertex per seam point.
#include <algorithm>
#include <utility>
#include <vector>

#include "bool_engine.h"

namespace VornMeshDetail {

namespace {

constexpr double kBoolFullTurn = 6.283185307;

BoolOperand& SideOperand(BoolEngine& engine, int side) { return side == 0 ? *engine.A : *engine.B; }

const DWORD* SidePair(const BoolSegment& s, int side) { return side == 0 ? s.faceA : s.faceB; }

bool IsFace(const BoolOperand& op, DWORD f) { return f != kBoolNone && f < BoolFaceCount(op); }

int SegmentsHeld(BoolEngine& engine, const BoolFace& face) {
  if (face.split == kBoolNone || face.split >= BoolArrayCount(engine.splits)) return 0;
  const BoolFaceSplit& s = BoolSplitAt(engine, face.split);
  int n = 0;
  for (DWORD seg : s.segment)
    if (seg != kBoolNone) ++n;
  return n;
}

// The unit normal of the face's plane.
BoolVec FaceNormal(const BoolOperand& op, DWORD f) {
  BoolVec p[3];
  GetBoolFacePoints(op, f, p);
  BoolPlane plane;
  BoolTrianglePlane(plane, p[0], p[1], p[2]);
  return plane.n;
}

// The unit vector from the axis (origin s, unit direction u) to p, square to it.
BoolVec WingFromAxis(const BoolVec& p, const BoolVec& s, const BoolVec& u) {
  const BoolVec rel = BoolVecSub(p, s);
  const double t = BoolVecDot(rel, u);
  return BoolVecNormalize(BoolVecSub(rel, {u.x * t, u.y * t, u.z * t}));
}

double AngleAroundAxis(const BoolVec& from, const BoolVec& to, const BoolVec& u) {
  const double a = BoolClampedAcos(BoolVecDot(from, to));
  return BoolVecDot(BoolVecCross(from, to), u) < 0.0 ? kBoolFullTurn - a : a;
}

}  // namespace

void MarkFloodBarriers(BoolEngine& engine, BoolOperand& operand) {
  const std::size_t n = BoolFaceCount(operand);
  for (std::size_t i = 0; i < n; ++i) {
    BoolFace& face = BoolFaceAt(operand, static_cast<DWORD>(i));
    if (face.flags & (kBoolFaceSplit | kBoolFaceSeam)) continue;
    int corners[3];
    int count = 0;
    for (int k = 0; k < 3; ++k)
      if (BoolVertexAt(operand, face.v[k]).flags & kBoolVertSeam) corners[count++] = k;
    if (count != 2) {
      face.flags = static_cast<BYTE>(face.flags & ~kBoolFaceBarrier);
      continue;
    }
    // Two seam corners without a seam edge between them: the face stops a
    // fill unless the face across that edge carries two segments or more. A
    // missing neighbour (an open edge) carries none.
    const DWORD g = face.nbr[BoolEdgeFromCorners(corners[0], corners[1])];
    const int held = IsFace(operand, g) ? SegmentsHeld(engine, BoolFaceAt(operand, g)) : 0;
    if (held < 2) face.flags = static_cast<BYTE>(face.flags | kBoolFaceBarrier);
  }
}

void MarkSeamFaces(BoolEngine& engine) {
  const std::size_t n = BoolArrayCount(engine.segments);
  for (std::size_t s = 0; s < n; ++s) {
    const BoolSegment seg = BoolSegmentAt(engine, static_cast<DWORD>(s));
    for (int side = 0; side < 2; ++side) {
      BoolOperand& op = SideOperand(engine, side);
      DWORD start[2] = {kBoolNone, kBoolNone};
      DWORD end[2] = {kBoolNone, kBoolNone};
      for (int t = 0; t < 2; ++t) {
        const DWORD f = SidePair(seg, side)[t];
        if (!IsFace(op, f)) continue;
        BoolFace& face = BoolFaceAt(op, f);
        const int edge = FindSegmentEdge(engine, face, static_cast<DWORD>(s));
        face.flags = static_cast<BYTE>(face.flags | kBoolFaceSeam);
        start[t] = face.v[edge];
        end[t] = face.v[BoolNext(edge)];
        BoolVertexAt(op, start[t]).flags |= kBoolVertSeam;
        BoolVertexAt(op, end[t]).flags |= kBoolVertSeam;
      }
      // The two faces of an operand at a seam edge must run it opposite
      // ways. Faces turned against each other elsewhere on the seam may all
      // be settled by fills before any of them is classified, so the test
      // is made here, for every segment.
      if (start[1] != kBoolNone && start[0] == start[1] && end[0] == end[1]) {
        SetBoolError(engine, kBoolErrorOrientation);
        return;
      }
    }
  }
  MarkFloodBarriers(engine, *engine.A);
  MarkFloodBarriers(engine, *engine.B);
}

void ClearFaceClasses(BoolOperand& operand) {
  const std::size_t n = BoolFaceCount(operand);
  for (std::size_t i = 0; i < n; ++i) {
    BoolFace& face = BoolFaceAt(operand, static_cast<DWORD>(i));
    face.flags = static_cast<BYTE>(face.flags & ~(kBoolFaceKeep | kBoolFaceDrop));
  }
}

WORD ClassifyFaceAtSegment(BoolEngine& engine, DWORD segment, int side, int k) {
  const BoolSegment seg = BoolSegmentAt(engine, segment);
  const BoolOperand& own = SideOperand(engine, side);
  const BoolOperand& other = SideOperand(engine, 1 - side);
  const DWORD* otherPair = SidePair(seg, 1 - side);
  const DWORD o0 = otherPair[0];
  const DWORD o1 = otherPair[1];
  const DWORD f = SidePair(seg, side)[k];
  // Without both faces of the other operand at the seam (an open edge there)
  // there is no inside to measure against.
  if (!IsFace(other, o0) || !IsFace(other, o1) || !IsFace(own, f)) {
    SetBoolError(engine, kBoolErrorOpenSeam);
    return kBoolFaceDrop;
  }
  const BoolFace& face0 = BoolFaceAt(other, o0);
  const BoolFace& face1 = BoolFaceAt(other, o1);
  const BoolFace& faceF = BoolFaceAt(own, f);
  const int c0 = FindSegmentEdge(engine, face0, segment);
  const int c1 = FindSegmentEdge(engine, face1, segment);
  const int cF = FindSegmentEdge(engine, faceF, segment);

  // The axis runs along O0's own seam edge in O0's winding.
  const BoolVec s = BoolVertexAt(other, face0.v[c0]).p;
  const BoolVec u = BoolVecNormalize(BoolVecSub(BoolVertexAt(other, face0.v[BoolNext(c0)]).p, s));
  const BoolVec w0 = WingFromAxis(BoolVertexAt(other, face0.v[BoolPrev(c0)]).p, s, u);
  const BoolVec w1 = WingFromAxis(BoolVertexAt(other, face1.v[BoolPrev(c1)]).p, s, u);
  const BoolVec wF = WingFromAxis(BoolVertexAt(own, faceF.v[BoolPrev(cF)]).p, s, u);
  const BoolVec n0 = FaceNormal(other, o0);
  const BoolVec n1 = FaceNormal(other, o1);
  const double t0 = BoolVecDot(u, BoolVecCross(n0, w0));
  const double t1 = BoolVecDot(u, BoolVecCross(n1, w1));
  if ((t0 >= 0.0) == (t1 >= 0.0)) {
    // The other operand's two faces run the seam edge the same way.
    SetBoolError(engine, kBoolErrorOrientation);
    return kBoolFaceDrop;
  }
  const BoolVec& wStart = t0 < 0.0 ? w0 : w1;
  const BoolVec& wEnd = t0 < 0.0 ? w1 : w0;
  const double aF = AngleAroundAxis(wStart, wF, u);
  const double aE = AngleAroundAxis(wStart, wEnd, u);
  if (aF > aE) return kBoolFaceDrop;

  DWORD coincident = kBoolNone;
  if (aF < engine.tol) coincident = o0;
  else if (aE - aF < engine.tol && aF - aE < engine.tol) coincident = o1;
  if (coincident == kBoolNone) return kBoolFaceKeep;
  // A face lying on a face of the other operand: facing opposite ways, both
  // go; facing the same way, the first operand's survives.
  if (BoolVecDot(FaceNormal(own, f), FaceNormal(other, coincident)) < 0.0) return kBoolFaceDrop;
  return side == 0 ? kBoolFaceKeep : kBoolFaceDrop;
}

int FloodFillFaceClass(BoolEngine& engine, DWORD face) {
  BoolOperand& op = *engine.flooded;
  IntStack stack;
  if (!IntStackInit(stack) || !IntStackPush(stack, face)) {
    IntStackFree(stack);
    SetBoolError(engine, kBoolErrorWorkStack);
    return 0;
  }
  DWORD f = 0;
  while (IntStackPop(stack, f)) {
    if (!IsFace(op, f)) continue;
    BoolFace& rec = BoolFaceAt(op, f);
    if (rec.flags & (kBoolFaceDrop | kBoolFaceKeep | kBoolFaceSplit)) continue;
    rec.flags = static_cast<BYTE>(rec.flags | engine.classMark);
    if (rec.flags & kBoolFaceBarrier) continue;
    const BoolFaceSplit* split =
        rec.split != kBoolNone && rec.split < BoolArrayCount(engine.splits) ? &BoolSplitAt(engine, rec.split) : nullptr;
    const DWORD nbr[3] = {rec.nbr[0], rec.nbr[1], rec.nbr[2]};
    for (int k = 0; k < 3; ++k) {
      if (split != nullptr && split->segment[k] != kBoolNone) continue;
      if (!IntStackPush(stack, nbr[k])) {
        IntStackFree(stack);
        SetBoolError(engine, kBoolErrorWorkStack);
        return 0;
      }
    }
  }
  IntStackFree(stack);
  return 1;
}

void ClassifyFaces(BoolEngine& engine) {
  ClearFaceClasses(*engine.A);
  ClearFaceClasses(*engine.B);
  const std::size_t n = BoolArrayCount(engine.segments);
  // Segments where the two surfaces cross steeply go first: their wings lie
  // far apart and classify safely, and their fills settle the regions
  // before a segment where the surfaces nearly touch, whose angles sit
  // within rounding of each other, can mark one. Where every segment
  // classifies safely the order changes no mark.
  std::vector<std::pair<double, DWORD>> order(n);
  for (std::size_t s = 0; s < n; ++s) {
    const BoolSegment seg = BoolSegmentAt(engine, static_cast<DWORD>(s));
    double steep = 0.0;
    if (IsFace(*engine.A, seg.faceA[0]) && IsFace(*engine.B, seg.faceB[0]))
      steep = BoolVecLength(BoolVecCross(FaceNormal(*engine.A, seg.faceA[0]), FaceNormal(*engine.B, seg.faceB[0])));
    order[s] = {-steep, static_cast<DWORD>(s)};
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const std::pair<double, DWORD>& x, const std::pair<double, DWORD>& y) { return x.first < y.first; });
  for (const auto& [key, s] : order) {
    for (int side = 0; side < 2; ++side) {
      BoolOperand& op = SideOperand(engine, side);
      engine.flooded = &op;
      for (int k = 0; k < 2; ++k) {
        const DWORD f = SidePair(BoolSegmentAt(engine, s), side)[k];
        if (!IsFace(op, f)) continue;
        if (BoolFaceAt(op, f).flags & (kBoolFaceDrop | kBoolFaceKeep)) continue;
        engine.classMark = ClassifyFaceAtSegment(engine, s, side, k);
        if (engine.aborted) return;
        if (FloodFillFaceClass(engine, f) == 0) return;
      }
    }
  }
}

void ShareSeamVertexIds(BoolEngine& engine, DWORD segment) {
  const BoolSegment seg = BoolSegmentAt(engine, segment);
  DWORD v[2][2];  // [side][end]
  for (int side = 0; side < 2; ++side) {
    const BoolOperand& op = SideOperand(engine, side);
    const DWORD f = SidePair(seg, side)[0];
    if (!IsFace(op, f)) {
      SetBoolError(engine, kBoolErrorSeamEnds);
      return;
    }
    const BoolFace& face = BoolFaceAt(op, f);
    const int c = FindSegmentEdge(engine, face, segment);
    v[side][0] = face.v[c];
    v[side][1] = face.v[BoolNext(c)];
  }
  BoolOperand& A = *engine.A;
  BoolOperand& B = *engine.B;
  auto point = [](const BoolOperand& op, DWORD vertex) { return BoolVertexAt(op, vertex).p; };
  DWORD pairB[2];
  if (BoolPointsEqual(engine, point(A, v[0][0]), point(B, v[1][0])) &&
      BoolPointsEqual(engine, point(A, v[0][1]), point(B, v[1][1]))) {
    pairB[0] = v[1][0];
    pairB[1] = v[1][1];
  } else if (BoolPointsEqual(engine, point(A, v[0][0]), point(B, v[1][1])) &&
             BoolPointsEqual(engine, point(A, v[0][1]), point(B, v[1][0]))) {
    pairB[0] = v[1][1];
    pairB[1] = v[1][0];
  } else {
    // The two seam edges do not meet end for end: one number for both would
    // move a vertex of one operand onto a point of the other.
    SetBoolError(engine, kBoolErrorSeamEnds);
    return;
  }
  for (int e = 0; e < 2; ++e) {
    BoolVertex& va = BoolVertexAt(A, v[0][e]);
    BoolVertex& vb = BoolVertexAt(B, pairB[e]);
    if (va.result != kBoolNone && vb.result == kBoolNone) vb.result = va.result;
    else if (vb.result != kBoolNone && va.result == kBoolNone) va.result = vb.result;
  }
}

DWORD NumberResultElements(BoolEngine& engine, int side) {
  BoolOperand& op = SideOperand(engine, side);
  DWORD groups = 0;
  const std::size_t n = BoolFaceCount(op);
  for (std::size_t i = 0; i < n && !engine.aborted; ++i) {
    const BoolFace& face = BoolFaceAt(op, static_cast<DWORD>(i));
    if ((face.flags & kBoolFaceKeep) == 0) continue;
    ++engine.resultFaces;
    groups |= face.smGroup;
    for (DWORD vertex : face.v) {
      BoolVertex& rec = BoolVertexAt(op, vertex);
      if (rec.result == kBoolNone) rec.result = engine.resultVerts++;
    }
    if (face.split == kBoolNone || face.split >= BoolArrayCount(engine.splits)) continue;
    const BoolFaceSplit split = BoolSplitAt(engine, face.split);
    for (DWORD s : split.segment)
      if (s != kBoolNone && !engine.aborted) ShareSeamVertexIds(engine, s);
  }
  return groups;
}

void CollectResultCounts(BoolEngine& engine) {
  engine.resultVerts = 0;
  engine.resultFaces = 0;
  engine.usedGroupsA = NumberResultElements(engine, 0);
  engine.usedGroupsB = NumberResultElements(engine, 1);
}

}  // namespace VornMeshDetail
