// Splitting the faces of both operands along an intersection segment, so
// that the segment becomes an edge of each, and recording it.
//
// Invariants every split keeps, for every face that is not split:
//  - its neighbour across edge k is unsplit and links back to it across the
//    edge they share (relinked from the parent to the child);
//  - the segment slot of each edge names the segment that runs along it, and
//    the segment's pair names the faces on either side of it (slots move to
//    the child that now holds the edge).
// A split face keeps its record, marked split, with its children appended
// consecutively to the face table. Everything that can refuse a split is
// checked before the tables change; after a refusal the engine is aborted
// and the boolean's result is discarded.
#include <utility>

#include "bool_engine.h"

namespace VornMeshDetail {

namespace {

// The edge of `rec` whose neighbour is `face`; -1 when none.
int EdgeToFace(const BoolFace& rec, DWORD face) {
  for (int k = 0; k < 3; ++k)
    if (rec.nbr[k] == face) return k;
  return -1;
}

DWORD SlotSegment(BoolEngine& engine, const BoolFace& face, int edge) {
  if (face.split == kBoolNone) return kBoolNone;
  return BoolSplitAt(engine, face.split).segment[edge];
}

// The split record of face f, made when it has none; kBoolNone when the split
// table is full.
DWORD EnsureSplitRecord(BoolEngine& engine, BoolOperand& op, DWORD f) {
  DWORD s = BoolFaceAt(op, f).split;
  if (s != kBoolNone) return s;
  s = NewFaceSplitRecord(engine);
  if (s != kBoolNone) BoolFaceAt(op, f).split = s;
  return s;
}

// Moves the segment in slot `from` of the parent (when it holds one) to slot
// `to` of a new split record of the child, which is still a local record with
// index childIndex. False when the record cannot be made.
bool MoveSegmentSlot(BoolEngine& engine, const BoolOperand& op, const BoolFace& parent, DWORD parentIndex,
                     int from, BoolFace& child, DWORD childIndex, int to) {
  const DWORD seg = SlotSegment(engine, parent, from);
  if (seg == kBoolNone) return true;
  if (child.split == kBoolNone) {
    child.split = NewFaceSplitRecord(engine);
    if (child.split == kBoolNone) return false;
  }
  BoolSplitAt(engine, child.split).segment[to] = seg;
  BoolSplitAt(engine, parent.split).segment[from] = kBoolNone;
  ReplaceSegmentFace(engine, op, seg, parentIndex, childIndex);
  return true;
}

// Gives face f its children [first, first + count) and marks it split.
bool MarkSplit(BoolEngine& engine, BoolOperand& op, DWORD f, DWORD first, DWORD count) {
  const DWORD s = EnsureSplitRecord(engine, op, f);
  if (s == kBoolNone) return false;
  BoolFaceSplit& rec = BoolSplitAt(engine, s);
  rec.childCount = count;
  rec.firstChild = first;
  BoolFaceAt(op, f).flags |= kBoolFaceSplit;
  return true;
}

// Checks that the neighbour of `face` (record `rec`) across `edge` can be
// relinked to a child: it exists, is neither of the faces being split (two
// faces sharing two edges could not be rewired), is unsplit and links back.
// Records the error and answers false otherwise.
bool CanRelink(BoolEngine& engine, const BoolOperand& op, DWORD face, const BoolFace& rec, int edge, DWORD f,
               DWORD g) {
  const DWORD h = rec.nbr[edge];
  if (h == kBoolNone) return true;
  if (h == f || h == g) {
    SetBoolError(engine, kBoolErrorSharedEdges);
    return false;
  }
  if (h >= BoolFaceCount(op) || (BoolFaceAt(op, h).flags & kBoolFaceSplit) != 0 ||
      EdgeToFace(BoolFaceAt(op, h), face) < 0) {
    SetBoolError(engine, kBoolErrorNotNeighbours);
    return false;
  }
  return true;
}

// Appends the children and computes their boxes.
void AppendChildren(BoolOperand& op, const BoolFace* children, DWORD count) {
  const auto first = static_cast<DWORD>(BoolArrayAppend(count, children, &op.faces));
  for (DWORD t = first; t < first + count; ++t) ComputeBoolFaceBounds(op, t);
}

// Codes 6 and 9: f is split at the inside end, then the child that holds f's
// edge of the edge end is split at that end. The two new vertices go to
// vInside and vEdge; on failure the engine is aborted.
void SplitInsideThenEdge(BoolEngine& engine, BoolOperand& op, DWORD f, const BoolVec& inside, BoolSegmentEnd edgeEnd,
                         DWORD& vInside, DWORD& vEdge) {
  const auto n = static_cast<DWORD>(BoolFaceCount(op));
  vInside = InsertVertexInFace(engine, op, f, inside);
  if (engine.aborted) return;
  DWORD child = kBoolNone;
  edgeEnd.index = FindSubFaceWithEdge(op, f, edgeEnd.index, n, 3, child);
  if (edgeEnd.index < 0) {
    SetBoolError(engine, kBoolErrorMissingChild);
    return;
  }
  vEdge = InsertVertexOnEdge(engine, op, child, edgeEnd);
}

bool ValidEnd(const BoolSegmentEnd& end) {
  if (end.type == kBoolEndInside) return true;
  return (end.type == kBoolEndCorner || end.type == kBoolEndEdge) && end.index >= 0 && end.index <= 2;
}

}  // namespace

// ---- small operations -------------------------------------------------------------------

DWORD NewFaceSplitRecord(BoolEngine& engine) {
  if (BoolArrayCount(engine.splits) >= kBoolNone) return kBoolNone;
  const BoolFaceSplit rec{0, kBoolNone, {kBoolNone, kBoolNone, kBoolNone}};
  return static_cast<DWORD>(BoolArrayAppend(1, &rec, &engine.splits));
}

int FindSegmentEdge(BoolEngine& engine, const BoolFace& face, DWORD segment) {
  if (face.split == kBoolNone) return 0;
  const BoolFaceSplit& rec = BoolSplitAt(engine, face.split);
  for (int k = 0; k < 3; ++k)
    if (rec.segment[k] == segment) return k;
  return 0;
}

int IsSegmentRecorded(BoolEngine& engine, const BoolSegment& record, int mask) {
  for (int side = 0; side < 2; ++side) {
    if ((mask & (1 << side)) == 0) continue;
    const BoolOperand& op = side == 0 ? *engine.A : *engine.B;
    const DWORD* pair = side == 0 ? record.faceA : record.faceB;
    for (int t = 0; t < 2; ++t) {
      const DWORD face = pair[t];
      if (face == kBoolNone || face >= BoolFaceCount(op)) continue;
      const BoolFace& rec = BoolFaceAt(op, face);
      if (rec.split == kBoolNone) continue;
      const int edge = FindBoolEdgeToFace(engine, pair[1 - t], rec);
      if (engine.aborted) return 0;
      if (BoolSplitAt(engine, rec.split).segment[edge] != kBoolNone) return 1;
    }
  }
  return 0;
}

void RelinkBoolNeighbour(BoolEngine& engine, BoolOperand& operand, DWORD face, DWORD newFace, int edge) {
  const DWORD h = BoolFaceAt(operand, face).nbr[edge];
  if (h == kBoolNone) return;
  if (h >= BoolFaceCount(operand)) {
    SetBoolError(engine, kBoolErrorNotNeighbours);
    return;
  }
  BoolFace& rec = BoolFaceAt(operand, h);
  const int k = EdgeToFace(rec, face);
  if (k < 0) {
    SetBoolError(engine, kBoolErrorNotNeighbours);
    return;
  }
  rec.nbr[k] = newFace;
}

void ReplaceSegmentFace(BoolEngine& engine, const BoolOperand& operand, DWORD segment, DWORD oldFace,
                        DWORD newFace) {
  if (segment >= BoolArrayCount(engine.segments)) return;
  BoolSegment& s = BoolSegmentAt(engine, segment);
  DWORD* pair = BoolOperandSide(engine, operand) == 0 ? s.faceA : s.faceB;
  if (pair[0] == oldFace) {
    pair[0] = newFace;
  } else if (pair[1] == oldFace) {
    pair[1] = newFace;
  }
  if (pair[0] > pair[1]) std::swap(pair[0], pair[1]);
}

void CopyBoolEdgeVisBit(const BoolFace& face, int i, BYTE& flags, int j) {
  if ((face.flags & BoolEdgeVisBit(i)) != 0) {
    flags = static_cast<BYTE>(flags | BoolEdgeVisBit(j));
  } else {
    flags = static_cast<BYTE>(flags & ~BoolEdgeVisBit(j));
  }
}

double BoolDistanceOutsideFace(const BoolEngine& engine, const BoolOperand& operand, DWORD f, const BoolVec& p) {
  const BoolVec& normal = BoolCurrentPlane(engine, operand).n;
  BoolVec c[3];
  GetBoolFacePoints(operand, f, c);
  double outside = 0.0;
  for (int k = 0; k < 3; ++k) {
    const BoolVec inward = BoolVecNormalize(BoolVecCross(normal, BoolVecSub(c[BoolNext(k)], c[k])));
    const double beyond = -BoolVecDot(BoolVecSub(p, c[k]), inward);
    if (beyond > outside) outside = beyond;
  }
  return outside;
}

DWORD FindSubFaceContaining(const BoolEngine& engine, const BoolOperand& operand, DWORD first, DWORD count,
                            const BoolVec& p) {
  if (count == 0) return kBoolNone;
  DWORD best = first;
  double bestDistance = BoolDistanceOutsideFace(engine, operand, first, p);
  for (DWORD t = first + 1; t < first + count; ++t) {
    const double d = BoolDistanceOutsideFace(engine, operand, t, p);
    if (d < bestDistance) {
      best = t;
      bestDistance = d;
    }
  }
  return best;
}

int FindSubFaceWithEdge(const BoolOperand& operand, DWORD face, int edge, DWORD first, DWORD count, DWORD& out) {
  const BoolFace& f = BoolFaceAt(operand, face);
  const DWORD a = f.v[edge];
  const DWORD b = f.v[BoolNext(edge)];
  const std::size_t n = BoolFaceCount(operand);
  for (DWORD t = first; t < first + count && t < n; ++t) {
    const BoolFace& c = BoolFaceAt(operand, t);
    for (int k = 0; k < 3; ++k) {
      if (c.v[k] == a && c.v[BoolNext(k)] == b) {
        out = t;
        return k;
      }
    }
  }
  return -1;
}

int FindBoolEdgeThroughPoint(const BoolEngine& engine, const BoolOperand& operand, DWORD f, const BoolVec& p) {
  BoolVec c[3];
  GetBoolFacePoints(operand, f, c);
  for (int k = 0; k < 3; ++k)
    if (BoolPointOnLine(engine, p, c[k], c[BoolNext(k)])) return k;
  return -1;
}

int CollectSegmentFace(const BoolOperand& operand, DWORD f, DWORD s, DWORD e, DWORD pair[2]) {
  const BoolFace& face = BoolFaceAt(operand, f);
  if ((face.flags & kBoolFaceSplit) != 0) return 1;
  bool hasS = false;
  bool hasE = false;
  for (DWORD v : face.v) {
    hasS = hasS || v == s;
    hasE = hasE || v == e;
  }
  if (!hasS || !hasE) return 1;
  if (pair[0] == kBoolNone) {
    pair[0] = f;
  } else if (pair[1] == kBoolNone) {
    pair[1] = f;
  } else {
    return 0;
  }
  return 1;
}

// ---- vertex insertion -------------------------------------------------------------------

DWORD InsertVertexOnEdge(BoolEngine& engine, BoolOperand& operand, DWORD f, const BoolSegmentEnd& end) {
  const std::size_t count = BoolFaceCount(operand);
  const int e = end.index;
  if (end.type != kBoolEndEdge || e < 0 || e > 2) {
    SetBoolError(engine, kBoolErrorBadSegmentEnd);
    return 0;
  }
  if (f >= count || (BoolFaceAt(operand, f).flags & kBoolFaceSplit) != 0) {
    SetBoolError(engine, kBoolErrorBadFace);
    return 0;
  }
  const BoolFace F = BoolFaceAt(operand, f);
  const DWORD g = F.nbr[e];
  BoolFace G{};
  int e2 = 0;
  bool visible = (F.flags & BoolEdgeVisBit(e)) != 0;
  if (g != kBoolNone) {
    if (g == f || g >= count || (BoolFaceAt(operand, g).flags & kBoolFaceSplit) != 0 ||
        (e2 = EdgeToFace(BoolFaceAt(operand, g), f)) < 0) {
      SetBoolError(engine, kBoolErrorNotNeighbours);
      return 0;
    }
    G = BoolFaceAt(operand, g);
    visible = visible || (G.flags & BoolEdgeVisBit(e2)) != 0;
  }
  // The segment would have to be split with the edge and its faces replaced
  // by their halves. Also on an open edge: its slot would stay on a split
  // face that the classification would then keep beside its own children.
  if (SlotSegment(engine, F, e) != kBoolNone) {
    SetBoolError(engine, kBoolErrorSegmentOnSplitEdge);
    return 0;
  }
  const DWORD made = g != kBoolNone ? 4 : 2;
  if (count + made >= kBoolNone) {
    SetBoolError(engine, kBoolErrorTableFull);
    return 0;
  }
  const int pe = BoolPrev(e);
  const int ne = BoolNext(e);
  const int pe2 = BoolPrev(e2);
  const int ne2 = BoolNext(e2);
  // One outside neighbour across both other edges shares all three corners;
  // its two links could not both be moved to the right child.
  if ((F.nbr[pe] != kBoolNone && F.nbr[pe] == F.nbr[ne]) ||
      (g != kBoolNone && G.nbr[pe2] != kBoolNone && G.nbr[pe2] == G.nbr[ne2])) {
    SetBoolError(engine, kBoolErrorSharedEdges);
    return 0;
  }
  if (!CanRelink(engine, operand, f, F, pe, f, g) || !CanRelink(engine, operand, f, F, ne, f, g)) return 0;
  if (g != kBoolNone &&
      (!CanRelink(engine, operand, g, G, pe2, f, g) || !CanRelink(engine, operand, g, G, ne2, f, g)))
    return 0;

  const WORD vflags = static_cast<WORD>(kBoolVertMade | (visible ? kBoolVertOnVisibleEdge : 0));
  const DWORD v = AppendBoolVertex(operand, end.p, vflags);
  if (v == kBoolNone) {
    SetBoolError(engine, kBoolErrorTableFull);
    return 0;
  }
  const auto n = static_cast<DWORD>(count);
  const bool hasG = g != kBoolNone;
  BoolFace c[4];
  // The two halves of f meet along the new edge from v to f's opposite
  // corner; across the old edge they face g's two halves.
  c[0] = MakeBoolFace(F.v[e], v, F.v[pe], 0, F.material, F.smGroup);
  c[0].nbr[0] = hasG ? n + 3 : kBoolNone;
  c[0].nbr[1] = n + 1;
  c[0].nbr[2] = F.nbr[pe];
  CopyBoolEdgeVisBit(F, e, c[0].flags, 0);
  CopyBoolEdgeVisBit(F, pe, c[0].flags, 2);
  c[1] = MakeBoolFace(v, F.v[ne], F.v[pe], 0, F.material, F.smGroup);
  c[1].nbr[0] = hasG ? n + 2 : kBoolNone;
  c[1].nbr[1] = F.nbr[ne];
  c[1].nbr[2] = n;
  CopyBoolEdgeVisBit(F, e, c[1].flags, 0);
  CopyBoolEdgeVisBit(F, ne, c[1].flags, 1);
  if (hasG) {
    c[2] = MakeBoolFace(G.v[e2], v, G.v[pe2], 0, G.material, G.smGroup);
    c[2].nbr[0] = n + 1;
    c[2].nbr[1] = n + 3;
    c[2].nbr[2] = G.nbr[pe2];
    CopyBoolEdgeVisBit(G, e2, c[2].flags, 0);
    CopyBoolEdgeVisBit(G, pe2, c[2].flags, 2);
    c[3] = MakeBoolFace(v, G.v[ne2], G.v[pe2], 0, G.material, G.smGroup);
    c[3].nbr[0] = n;
    c[3].nbr[1] = G.nbr[ne2];
    c[3].nbr[2] = n + 2;
    CopyBoolEdgeVisBit(G, e2, c[3].flags, 0);
    CopyBoolEdgeVisBit(G, ne2, c[3].flags, 1);
  }

  bool ok = MoveSegmentSlot(engine, operand, F, f, pe, c[0], n, 2) &&
            MoveSegmentSlot(engine, operand, F, f, ne, c[1], n + 1, 1) && MarkSplit(engine, operand, f, n, 2);
  if (ok && hasG) {
    ok = MoveSegmentSlot(engine, operand, G, g, pe2, c[2], n + 2, 2) &&
         MoveSegmentSlot(engine, operand, G, g, ne2, c[3], n + 3, 1) && MarkSplit(engine, operand, g, n + 2, 2);
  }
  if (!ok) {
    SetBoolError(engine, kBoolErrorTableFull);
    return 0;
  }
  AppendChildren(operand, c, made);
  RelinkBoolNeighbour(engine, operand, f, n, pe);
  RelinkBoolNeighbour(engine, operand, f, n + 1, ne);
  if (hasG) {
    RelinkBoolNeighbour(engine, operand, g, n + 2, pe2);
    RelinkBoolNeighbour(engine, operand, g, n + 3, ne2);
  }
  return v;
}

DWORD InsertVertexInFace(BoolEngine& engine, BoolOperand& operand, DWORD f, const BoolVec& p) {
  const std::size_t count = BoolFaceCount(operand);
  if (f >= count || (BoolFaceAt(operand, f).flags & kBoolFaceSplit) != 0) {
    SetBoolError(engine, kBoolErrorBadFace);
    return 0;
  }
  if (count + 3 >= kBoolNone) {
    SetBoolError(engine, kBoolErrorTableFull);
    return 0;
  }
  const BoolFace F = BoolFaceAt(operand, f);
  for (int k = 0; k < 3; ++k) {
    const DWORD h = F.nbr[k];
    // One neighbour across two edges shares all three corners with f; its
    // two links could not both be moved to the right child.
    if (h != kBoolNone && (h == F.nbr[BoolNext(k)] || h == F.nbr[BoolPrev(k)])) {
      SetBoolError(engine, kBoolErrorSharedEdges);
      return 0;
    }
    if (!CanRelink(engine, operand, f, F, k, f, kBoolNone)) return 0;
  }
  const DWORD v = AppendBoolVertex(operand, p, kBoolVertMade);
  if (v == kBoolNone) {
    SetBoolError(engine, kBoolErrorTableFull);
    return 0;
  }
  const auto n = static_cast<DWORD>(count);
  BoolFace c[3];
  for (int k = 0; k < 3; ++k) {
    // Child k keeps f's edge k as its edge 0 and meets its two siblings along
    // the edges to the new vertex.
    c[k] = MakeBoolFace(F.v[k], F.v[BoolNext(k)], v, 0, F.material, F.smGroup);
    c[k].nbr[0] = F.nbr[k];
    c[k].nbr[1] = n + static_cast<DWORD>(BoolNext(k));
    c[k].nbr[2] = n + static_cast<DWORD>(BoolPrev(k));
    CopyBoolEdgeVisBit(F, k, c[k].flags, 0);
  }
  bool ok = true;
  for (int k = 0; k < 3 && ok; ++k) ok = MoveSegmentSlot(engine, operand, F, f, k, c[k], n + k, 0);
  if (!ok || !MarkSplit(engine, operand, f, n, 3)) {
    SetBoolError(engine, kBoolErrorTableFull);
    return 0;
  }
  AppendChildren(operand, c, 3);
  for (int k = 0; k < 3; ++k) RelinkBoolNeighbour(engine, operand, f, n + k, k);
  return v;
}

// ---- splitting ------------------------------------------------------------------------------

std::size_t SplitFaceAlongSegment(BoolEngine& engine, BoolOperand& operand, DWORD f, const BoolSegmentEnd ends[2],
                                  DWORD pair[2]) {
  if (f >= BoolFaceCount(operand)) {
    SetBoolError(engine, kBoolErrorBadFace);
    return 0;
  }
  if (!ValidEnd(ends[0]) || !ValidEnd(ends[1])) {
    SetBoolError(engine, kBoolErrorBadSegmentEnd);
    return 0;
  }
  const DWORD corners[3] = {BoolFaceAt(operand, f).v[0], BoolFaceAt(operand, f).v[1], BoolFaceAt(operand, f).v[2]};
  const auto n = static_cast<DWORD>(BoolFaceCount(operand));
  const int code = ends[0].type + 4 * ends[1].type - 5;
  BoolSegmentEnd end0 = ends[0];
  BoolSegmentEnd end1 = ends[1];
  DWORD s = 0;
  DWORD e = 0;
  DWORD child = kBoolNone;
  switch (code) {
    case 0:  // corner, corner: the segment runs along an edge of f already
      return 0;
    case 1:  // edge, corner
      s = InsertVertexOnEdge(engine, operand, f, end0);
      e = corners[end1.index];
      break;
    case 2:  // inside, corner
      s = InsertVertexInFace(engine, operand, f, end0.p);
      e = corners[end1.index];
      break;
    case 4:  // corner, edge
      s = corners[end0.index];
      e = InsertVertexOnEdge(engine, operand, f, end1);
      break;
    case 5:  // edge, edge
      s = InsertVertexOnEdge(engine, operand, f, end0);
      if (engine.aborted) return 0;
      if (end1.index != end0.index) {
        end1.index = FindSubFaceWithEdge(operand, f, end1.index, n, 2, child);
      } else {
        // Both ends on one edge: end 1 lies on one child's half of it.
        child = FindSubFaceContaining(engine, operand, n, 2, end1.p);
        end1.index = 0;
      }
      if (end1.index < 0 || child == kBoolNone) {
        SetBoolError(engine, kBoolErrorMissingChild);
        return 0;
      }
      e = InsertVertexOnEdge(engine, operand, child, end1);
      break;
    case 6:  // inside, edge
      SplitInsideThenEdge(engine, operand, f, end0.p, end1, s, e);
      break;
    case 8:  // corner, inside
      s = corners[end0.index];
      e = InsertVertexInFace(engine, operand, f, end1.p);
      break;
    case 9:  // edge, inside: the inside end first
      SplitInsideThenEdge(engine, operand, f, end1.p, end0, e, s);
      break;
    case 10: {  // inside, inside
      s = InsertVertexInFace(engine, operand, f, end0.p);
      if (engine.aborted) return 0;
      child = FindSubFaceContaining(engine, operand, n, 3, end1.p);
      // End 1 may lie on an edge from the first new vertex to a corner.
      const int through = FindBoolEdgeThroughPoint(engine, operand, child, end1.p);
      if (through == 1 || through == 2) {
        e = InsertVertexOnEdge(engine, operand, child, BoolSegmentEnd{kBoolEndEdge, through, end1.p});
      } else {
        e = InsertVertexInFace(engine, operand, child, end1.p);
      }
      break;
    }
    default:
      SetBoolError(engine, kBoolErrorBadSegmentEnd);
      return 0;
  }
  if (engine.aborted) return 0;

  pair[0] = pair[1] = kBoolNone;
  const std::size_t end = BoolFaceCount(operand);
  for (auto t = static_cast<DWORD>(n); t < end; ++t) {
    if (!CollectSegmentFace(operand, t, s, e, pair)) {
      SetBoolError(engine, kBoolErrorSegmentFaces);
      return 0;
    }
  }
  if (pair[1] == kBoolNone) {
    SetBoolError(engine, kBoolErrorSegmentFaces);
    return 0;
  }
  return end;
}

void SplitFacesAtSegment(BoolEngine& engine, int k, BoolSegment& record, const BoolSegmentEnd ends[4]) {
  if (BoolArrayCount(engine.splits) >= kBoolTableLimit || BoolFaceCount(*engine.A) >= kBoolTableLimit ||
      BoolFaceCount(*engine.B) >= kBoolTableLimit) {
    SetBoolError(engine, kBoolErrorTableFull);
    return;
  }
  if (k != 0 && IsSegmentRecorded(engine, record, k)) return;
  if (engine.aborted) return;
  SplitFaceAlongSegment(engine, *engine.A, record.faceA[0], &ends[0], record.faceA);
  if (engine.aborted) return;
  SplitFaceAlongSegment(engine, *engine.B, record.faceB[0], &ends[2], record.faceB);
  if (engine.aborted) return;
  if (record.faceA[0] > record.faceA[1]) std::swap(record.faceA[0], record.faceA[1]);
  if (record.faceB[0] > record.faceB[1]) std::swap(record.faceB[0], record.faceB[1]);
  if (AddIntersectionSegment(engine, record) == kBoolNone && !engine.aborted)
    SetBoolError(engine, kBoolErrorSegmentNotRecorded);
}

// ---- recording the segment ----------------------------------------------------------------

DWORD AddIntersectionSegment(BoolEngine& engine, const BoolSegment& record) {
  if (BoolArrayCount(engine.segments) >= kBoolNone) return kBoolNone;
  const auto index = static_cast<DWORD>(BoolArrayAppend(1, &record, &engine.segments));
  for (int side = 0; side < 2; ++side) {
    BoolOperand& op = side == 0 ? *engine.A : *engine.B;
    const DWORD* pair = side == 0 ? record.faceA : record.faceB;
    for (int t = 0; t < 2; ++t) {
      const DWORD face = pair[t];
      if (face == kBoolNone) continue;
      if (face >= BoolFaceCount(op)) {
        SetBoolError(engine, kBoolErrorBadFace);
        return kBoolNone;
      }
      const int edge = FindBoolEdgeToFace(engine, pair[1 - t], BoolFaceAt(op, face));
      if (engine.aborted) return kBoolNone;
      const DWORD s = EnsureSplitRecord(engine, op, face);
      if (s == kBoolNone) return kBoolNone;
      BoolSplitAt(engine, s).segment[edge] = index;
    }
  }
  ShowSegmentEdges(engine, index);
  return index;
}

void ShowSegmentEdges(BoolEngine& engine, DWORD segment) {
  const BoolSegment s = BoolSegmentAt(engine, segment);
  for (int side = 0; side < 2; ++side) {
    BoolOperand& op = side == 0 ? *engine.A : *engine.B;
    const DWORD* pair = side == 0 ? s.faceA : s.faceB;
    for (int t = 0; t < 2; ++t) {
      if (pair[t] == kBoolNone || pair[t] >= BoolFaceCount(op)) continue;
      BoolFace& face = BoolFaceAt(op, pair[t]);
      face.flags = static_cast<BYTE>(face.flags | BoolEdgeVisBit(FindSegmentEdge(engine, face, segment)));
    }
  }
}

}  // namespace VornMeshDetail
