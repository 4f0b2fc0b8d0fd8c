// Face-pair intersection: where a face of A crosses a face of B on the line
// where their planes meet, clipped to the stretch both crossings share, and
// handed to the splitter. Faces split already are replaced by their children
// through the engine's work stack.
#include <utility>

#include "bool_engine.h"

namespace VornMeshDetail {

namespace {

// The full turn the wing angles are measured in.
constexpr double kBoolFullTurn = 6.283185307;

// The unit vector from the point's foot on the current line to the point.
BoolVec WingFromLine(const BoolEngine& engine, const BoolVec& p) {
  const BoolVec rel = BoolVecSub(p, engine.line.origin);
  const double t = BoolVecDot(rel, engine.line.direction);
  return BoolVecNormalize(BoolVecSub(rel, {engine.line.direction.x * t, engine.line.direction.y * t,
                                           engine.line.direction.z * t}));
}

// The angle from w0 to w around the current line, in [0, full turn).
double AngleAroundLine(const BoolEngine& engine, const BoolVec& w0, const BoolVec& w) {
  const double a = BoolClampedAcos(BoolVecDot(w0, w));
  return BoolVecDot(BoolVecCross(w0, w), engine.line.direction) < 0.0 ? kBoolFullTurn - a : a;
}

double LineParameter(const BoolEngine& engine, const BoolVec& p) {
  return BoolVecDot(BoolVecSub(p, engine.line.origin), engine.line.direction);
}

int CornerClassAgainst(const BoolEngine& engine, const BoolVec& p, const BoolPlane& plane) {
  return BoolCornerClass(engine, BoolPlaneDistance(p, plane));
}

// True when the triangle does not cross the plane at all: every corner on
// one side (or on the plane), or one corner on the plane and the others on
// one side.
bool MissesPlane(const int cls[3]) {
  int on = 0, below = 0, above = 0;
  for (int k = 0; k < 3; ++k) {
    if (cls[k] == kBoolOnPlane) ++on;
    else if (cls[k] == kBoolBelowPlane) ++below;
    else ++above;
  }
  return on == 3 || below == 3 || above == 3 || (on == 1 && (below == 2 || above == 2));
}

// How near, in engine tolerances, an end must lie to a corner or an edge of
// its face to be taken as lying on it.
constexpr double kBoolSnapTolerances = 5.0;

// An edge or inside end that lies within kBoolSnapTolerances of a corner of
// its face becomes that corner (true), and an inside end that near an edge
// becomes an end on that edge. Seam points are computed again from each
// face pair that meets them, each time with its own rounding: without this a
// seam point met a second time would be inserted again as a new vertex a
// rounding error away from the first, or inside a face right beside its
// edge, leaving faces of no area along the seam that classify at random.
bool SnapEnd(const BoolEngine& engine, const BoolVec p[3], BoolSegmentEnd& end) {
  const double tol = kBoolSnapTolerances * engine.tol;
  if (end.type == kBoolEndCorner) return false;
  for (int c = 0; c < 3; ++c) {
    if (BoolVecLength(BoolVecSub(end.p, p[c])) < tol) {
      end = {kBoolEndCorner, c, p[c]};
      return true;
    }
  }
  if (end.type != kBoolEndInside) return false;
  for (int k = 0; k < 3; ++k) {
    const BoolVec u = BoolVecNormalize(BoolVecSub(p[BoolNext(k)], p[k]));
    if (BoolVecLength(BoolVecCross(u, BoolVecSub(end.p, p[k]))) < tol) {
      end = {kBoolEndEdge, k, end.p};
      return false;
    }
  }
  return false;
}

}  // namespace

bool BoolSidesDiffer(int a, int b) { return a != b; }

BoolVec GetBoolOppositeVertex(BoolEngine& engine, const BoolOperand& operand, DWORD f, int edge) {
  const DWORD g = BoolFaceAt(operand, f).nbr[edge];
  const BoolFace& other = BoolFaceAt(operand, g);
  const int back = FindBoolEdgeToFace(engine, f, other);
  return BoolVertexAt(operand, other.v[BoolPrev(back)]).p;
}

int IntersectTriangleWithPlane(const BoolEngine& engine, const BoolVec p[3], const BoolPlane& plane,
                               BoolSegmentEnd ends[2], int& edge) {
  double d[3];
  int cls[3];
  int onCorners[3];
  int on = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = BoolPlaneDistance(p[k], plane);
    cls[k] = BoolCornerClass(engine, d[k]);
    if (cls[k] == kBoolOnPlane) onCorners[on++] = k;
  }
  if (MissesPlane(cls)) return -1;
  if (on == 2) {
    ends[0] = {kBoolEndCorner, onCorners[0], p[onCorners[0]]};
    ends[1] = {kBoolEndCorner, onCorners[1], p[onCorners[1]]};
    edge = BoolEdgeFromCorners(onCorners[0], onCorners[1]);
    return 1;
  }
  if (on == 0) {
    int n = 0;
    for (int k = 0; k < 3 && n < 2; ++k) {
      const int next = BoolNext(k);
      if (cls[k] != cls[next]) ends[n++] = {kBoolEndEdge, k, BoolEdgePlanePoint(p[k], p[next], plane, d[k])};
    }
    return 0;
  }
  // One corner on the plane, the other two on either side of it: the
  // crossing runs from that corner through the opposite edge.
  const int c = onCorners[0];
  const int next = BoolNext(c);
  ends[0] = {kBoolEndCorner, c, p[c]};
  ends[1] = {kBoolEndEdge, next, BoolEdgePlanePoint(p[next], p[BoolPrev(c)], plane, d[next])};
  return 0;
}

bool FaceCrossesPlane(const BoolEngine& engine, const BoolOperand& operand, DWORD f, const BoolPlane& plane) {
  BoolVec p[3];
  GetBoolFacePoints(operand, f, p);
  int cls[3];
  for (int k = 0; k < 3; ++k) cls[k] = CornerClassAgainst(engine, p[k], plane);
  return !MissesPlane(cls);
}

int FacesOverlapOnLine(BoolEngine& engine, DWORD a, DWORD b) {
  BoolVec pa[3], pb[3];
  GetBoolFacePoints(*engine.A, a, pa);
  GetBoolFacePoints(*engine.B, b, pb);
  BoolSegmentEnd endsA[2], endsB[2];
  int eA = -1, eB = -1;
  if (IntersectTriangleWithPlane(engine, pa, engine.planeB, endsA, eA) < 0) return 0;
  if (IntersectTriangleWithPlane(engine, pb, engine.planeA, endsB, eB) < 0) return 0;
  engine.line.origin = endsA[0].p;
  double tA[2] = {LineParameter(engine, endsA[0].p), LineParameter(engine, endsA[1].p)};
  double tB[2] = {LineParameter(engine, endsB[0].p), LineParameter(engine, endsB[1].p)};
  if (tA[0] > tA[1]) std::swap(tA[0], tA[1]);
  if (tB[0] > tB[1]) std::swap(tB[0], tB[1]);
  return (tB[0] >= tA[1] || tA[0] >= tB[1]) ? 0 : 1;
}

int IntersectTriangles(BoolEngine& engine, DWORD a, DWORD b) {
  BoolOperand& A = *engine.A;
  BoolOperand& B = *engine.B;
  BoolVec pa[3], pb[3];
  GetBoolFacePoints(A, a, pa);
  GetBoolFacePoints(B, b, pb);
  // ends[0..1]: A's crossing with plane B; ends[2..3]: B's with plane A.
  BoolSegmentEnd ends[4];
  int eA = -1, eB = -1;
  const int rA0 = IntersectTriangleWithPlane(engine, pa, engine.planeB, &ends[0], eA);
  if (rA0 < 0) return 0;
  const int rB0 = IntersectTriangleWithPlane(engine, pb, engine.planeA, &ends[2], eB);
  if (rB0 < 0) return 0;

  engine.line.origin = ends[0].p;
  double t[4];
  for (int k = 0; k < 4; ++k) t[k] = LineParameter(engine, ends[k].p);
  if (t[0] > t[1]) {
    std::swap(ends[0], ends[1]);
    std::swap(t[0], t[1]);
  }
  if (t[2] > t[3]) {
    std::swap(ends[2], ends[3]);
    std::swap(t[2], t[3]);
  }
  if (t[2] >= t[1] || t[0] >= t[3]) return 0;

  // Clip both crossings to their common stretch. An end that moves onto the
  // other face's end point lies on the face's in-plane edge when the face
  // meets the plane along an edge, else inside the face.
  const int typeA = rA0 == 1 ? kBoolEndEdge : kBoolEndInside;
  const int typeB = rB0 == 1 ? kBoolEndEdge : kBoolEndInside;
  bool startFromA = true;
  double tStart = t[0];
  if (!BoolNearlyEqual(engine, t[0], t[2])) {
    if (t[0] > t[2]) {
      ends[2] = {typeB, eB, ends[0].p};
    } else {
      ends[0] = {typeA, eA, ends[2].p};
      startFromA = false;
      tStart = t[2];
    }
  }
  bool endFromA = true;
  double tEnd = t[1];
  if (!BoolNearlyEqual(engine, t[1], t[3])) {
    if (t[1] < t[3]) {
      ends[3] = {typeB, eB, ends[1].p};
    } else {
      ends[1] = {typeA, eA, ends[3].p};
      endFromA = false;
      tEnd = t[3];
    }
  }
  if (startFromA != endFromA && BoolNearlyEqual(engine, tStart, tEnd)) return 0;
  // Snap the start ends (0 of A, 2 of B) and the finish ends (1, 3): where
  // one side's end moves onto a corner, the other side's end of that pair
  // moves there too, so that the two seam edges still meet end for end.
  for (int e = 0; e < 2; ++e) {
    BoolSegmentEnd& ea = ends[e];
    BoolSegmentEnd& eb = ends[2 + e];
    if (SnapEnd(engine, pa, ea)) {
      eb.p = ea.p;
      SnapEnd(engine, pb, eb);
    } else if (SnapEnd(engine, pb, eb)) {
      ea.p = eb.p;
      SnapEnd(engine, pa, ea);
    }
  }
  // Both ends at one point: nothing to split along.
  if (BoolPointsEqual(engine, ends[0].p, ends[1].p) || BoolPointsEqual(engine, ends[2].p, ends[3].p)) return 1;
  // Both ends at corners: the face meets the other plane along that edge.
  int rA = rA0, rB = rB0;
  if (ends[0].type == kBoolEndCorner && ends[1].type == kBoolEndCorner && rA == 0) {
    rA = 1;
    eA = BoolEdgeFromCorners(ends[0].index, ends[1].index);
  }
  if (ends[2].type == kBoolEndCorner && ends[3].type == kBoolEndCorner && rB == 0) {
    rB = 1;
    eB = BoolEdgeFromCorners(ends[2].index, ends[3].index);
  }

  BoolSegment record{{a, kBoolNone}, {b, kBoolNone}};
  int k = (rA == 1 ? 1 : 0) + (rB == 1 ? 2 : 0);
  const DWORD nbrA = rA == 1 ? BoolFaceAt(A, a).nbr[eA] : kBoolNone;
  const DWORD nbrB = rB == 1 ? BoolFaceAt(B, b).nbr[eB] : kBoolNone;
  if (k == 3) {
    if (nbrB == kBoolNone) k = 1;
    else if (nbrA == kBoolNone) k = 2;
  }

  if (k == 0) {
    SplitFacesAtSegment(engine, 0, record, ends);
  } else if (k == 1) {
    // a meets plane B along its edge eA: the surfaces cross there only when
    // a and its neighbour across that edge lie on different sides of B.
    if (nbrA != kBoolNone) {
      const int own = CornerClassAgainst(engine, pa[BoolPrev(eA)], engine.planeB);
      const BoolVec opposite = GetBoolOppositeVertex(engine, A, a, eA);
      if (engine.aborted) return 1;
      if (BoolSidesDiffer(own, CornerClassAgainst(engine, opposite, engine.planeB))) {
        record.faceA[1] = nbrA;
        SplitFacesAtSegment(engine, 1, record, ends);
      }
    }
  } else if (k == 2) {
    if (nbrB != kBoolNone) {
      const int own = CornerClassAgainst(engine, pb[BoolPrev(eB)], engine.planeA);
      const BoolVec opposite = GetBoolOppositeVertex(engine, B, b, eB);
      if (engine.aborted) return 1;
      if (BoolSidesDiffer(own, CornerClassAgainst(engine, opposite, engine.planeA))) {
        record.faceB[1] = nbrB;
        SplitFacesAtSegment(engine, 2, record, ends);
      }
    }
  } else {
    // Both faces meet along a common line, each with its neighbour across
    // it: order the four wings around the line and see whether the two
    // surfaces pass through each other there.
    const BoolVec oppA = GetBoolOppositeVertex(engine, A, a, eA);
    const BoolVec oppB = GetBoolOppositeVertex(engine, B, b, eB);
    if (engine.aborted) return 1;
    const BoolVec w[4] = {WingFromLine(engine, pa[BoolPrev(eA)]), WingFromLine(engine, oppA),
                          WingFromLine(engine, pb[BoolPrev(eB)]), WingFromLine(engine, oppB)};
    int order[3] = {1, 2, 3};
    double angle[3];
    for (int i = 0; i < 3; ++i) angle[i] = AngleAroundLine(engine, w[0], w[order[i]]);
    auto exchange = [&](int x, int y) {
      if (angle[x] > angle[y]) {
        std::swap(angle[x], angle[y]);
        std::swap(order[x], order[y]);
      }
    };
    exchange(0, 2);
    exchange(0, 1);
    exchange(1, 2);
    bool segment;
    if (order[0] == 1) segment = BoolNearlyEqual(engine, angle[0], angle[1]);
    else if (order[1] == 1) segment = true;
    else segment = BoolNearlyEqual(engine, angle[1], angle[2]);
    if (segment) {
      record.faceA[1] = nbrA;
      record.faceB[1] = nbrB;
      SplitFacesAtSegment(engine, 3, record, ends);
    }
  }
  return 1;
}

int IntersectFacePairs(BoolEngine& engine, DWORD i, DWORD j) {
  int found = 0;
  if (!IntStackPushPair(engine.work, i, j)) {
    SetBoolError(engine, kBoolErrorWorkStack);
    return 0;
  }
  DWORD a = 0, b = 0;
  while (!engine.aborted && IntStackPopPair(engine.work, a, b)) {
    // Copies: splitting appends faces and may move the tables.
    const BoolFace fa = BoolFaceAt(*engine.A, a);
    const BoolFace fb = BoolFaceAt(*engine.B, b);
    if (!BoolBoxesOverlap(fa.box, fb.box)) continue;
    const bool splitA = (fa.flags & kBoolFaceSplit) != 0;
    const bool splitB = (fb.flags & kBoolFaceSplit) != 0;
    if (!splitA && !splitB) {
      if (IntersectTriangles(engine, a, b) == 1) found = 1;
      continue;
    }
    if (FacesOverlapOnLine(engine, a, b) == 0) continue;
    BoolFaceSplit sa{}, sb{};
    if (splitA) sa = BoolSplitAt(engine, fa.split);
    if (splitB) sb = BoolSplitAt(engine, fb.split);
    // A pair that cannot be pushed would be lost, and the result with it.
    auto push = [&engine](DWORD x, DWORD y) {
      if (!IntStackPushPair(engine.work, x, y)) SetBoolError(engine, kBoolErrorWorkStack);
    };
    if (splitA && !splitB) {
      for (DWORD c = 0; c < sa.childCount && !engine.aborted; ++c) push(sa.firstChild + c, b);
    } else if (splitB && !splitA) {
      for (DWORD c = 0; c < sb.childCount && !engine.aborted; ++c) push(a, sb.firstChild + c);
    } else {
      for (DWORD c = 0; c < sa.childCount && !engine.aborted; ++c) {
        const DWORD child = sa.firstChild + c;
        if (!FaceCrossesPlane(engine, *engine.A, child, engine.planeB)) continue;
        for (DWORD d = 0; d < sb.childCount && !engine.aborted; ++d) push(child, sb.firstChild + d);
      }
    }
  }
  // An aborted run leaves pairs behind; the next face pair starts afresh.
  engine.work.count = 0;
  return found;
}

}  // namespace VornMeshDetail
