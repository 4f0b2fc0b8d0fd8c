// Operands and the geometric operations every stage of the boolean engine
// uses: boxes, vectors, planes, edge numbering and the tolerance tests.
//
// Boxes are built with comparisons that fail for NaN, so a NaN coordinate
// never enters a box: a face whose corners are all NaN on an axis keeps that
// axis at its reset values (1e300, -1e300) and overlaps nothing there.
#include <cmath>

#include "bool_engine.h"

namespace VornMeshDetail {

// ---- operands -----------------------------------------------------------------------

void CreateBoolOperand(BoolOperand& operand) {
  BoolArray* faces = BoolArrayCreate(sizeof(BoolFace));
  BoolArray* verts = nullptr;
  try {
    // The face array already exists here, so a throw must release it. The operand's pointers are
    // set only once both arrays exist, so that failure leaves its old values in place.
    verts = BoolArrayCreate(sizeof(BoolVertex));
  } catch (...) {
    BoolArrayFree(&faces);
    throw;
  }
  BoolArraySetGrowStep(faces, 30);
  BoolArraySetGrowStep(verts, 30);
  operand.faces = faces;
  operand.verts = verts;
  BoolResetBounds(operand.box);
}

void FreeBoolOperand(BoolOperand& operand) {
  BoolArrayFree(&operand.faces);
  BoolArrayFree(&operand.verts);
}

DWORD AppendBoolVertex(BoolOperand& operand, const BoolVec& p, WORD flags) {
  // A full table is reported as kBoolNone, with nothing appended, so callers must test the result
  // before using it as an index.
  if (BoolVertexCount(operand) >= kBoolTableLimit) return kBoolNone;
  const BoolVertex v{p, flags, kBoolNone};
  return static_cast<DWORD>(BoolArrayAppend(1, &v, &operand.verts));
}

BoolFace MakeBoolFace(DWORD v0, DWORD v1, DWORD v2, BYTE visFlags, BYTE material, DWORD smGroup) {
  BoolFace f{};
  f.flags = static_cast<BYTE>(visFlags & kBoolFaceVisMask);
  f.material = material;
  f.smGroup = smGroup;
  f.v[0] = v0;
  f.v[1] = v1;
  f.v[2] = v2;
  f.nbr[0] = f.nbr[1] = f.nbr[2] = kBoolNone;
  // The box starts inverted and overlaps no ordinary box until ComputeBoolFaceBounds fills it,
  // which needs the face to be in the operand's table already.
  BoolResetBounds(f.box);
  f.split = kBoolNone;
  return f;
}

void GetBoolFacePoints(const BoolOperand& operand, DWORD f, BoolVec out[3]) {
  const BoolFace& face = BoolFaceAt(operand, f);
  for (int k = 0; k < 3; ++k) out[k] = BoolVertexAt(operand, face.v[k]).p;
}

// ---- boxes ----------------------------------------------------------------------------

void BoolResetBounds(BoolBox& box) {
  box.lo = {1e300, 1e300, 1e300};
  box.hi = {-1e300, -1e300, -1e300};
}

namespace {

// Both tests must run for each value: the first coordinate put into a reset box, say -5, lowers lo
// from 1e300 and also raises hi from -1e300.
void Take(double& lo, double& hi, double vlo, double vhi) {
  if (vlo < lo) lo = vlo;
  if (vhi > hi) hi = vhi;
}

}  // namespace

void BoolExtendBounds(BoolBox& box, const BoolBox& other) {
  Take(box.lo.x, box.hi.x, other.lo.x, other.hi.x);
  Take(box.lo.y, box.hi.y, other.lo.y, other.hi.y);
  Take(box.lo.z, box.hi.z, other.lo.z, other.hi.z);
}

void ComputeBoolFaceBounds(BoolOperand& operand, DWORD f) {
  BoolVec p[3];
  GetBoolFacePoints(operand, f, p);
  BoolBox box;
  BoolResetBounds(box);
  for (const BoolVec& c : p) {
    Take(box.lo.x, box.hi.x, c.x, c.x);
    Take(box.lo.y, box.hi.y, c.y, c.y);
    Take(box.lo.z, box.hi.z, c.z, c.z);
  }
  BoolFaceAt(operand, f).box = box;
}

// Refreshes each face's stored box as well as the operand's. BoolPairSchedule reads both, so they
// have to match the vertices before pairs are scheduled.
void ComputeOperandBounds(BoolOperand& operand) {
  BoolResetBounds(operand.box);
  const std::size_t n = BoolFaceCount(operand);
  for (std::size_t f = 0; f < n; ++f) {
    ComputeBoolFaceBounds(operand, static_cast<DWORD>(f));
    BoolExtendBounds(operand.box, BoolFaceAt(operand, static_cast<DWORD>(f)).box);
  }
}

// Touching boxes overlap: with a.hi.x = 2 and b.lo.x = 2 the test 2 > 2 fails, so faces that share
// only a boundary still reach the exact tests.
bool BoolBoxesOverlap(const BoolBox& a, const BoolBox& b) {
  if (a.lo.x > b.hi.x || b.lo.x > a.hi.x) return false;
  if (a.lo.y > b.hi.y || b.lo.y > a.hi.y) return false;
  if (a.lo.z > b.hi.z || b.lo.z > a.hi.z) return false;
  return true;
}

// ---- vectors, planes, lines -------------------------------------------------------------

BoolVec BoolVecCross(const BoolVec& a, const BoolVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double BoolVecDot(const BoolVec& a, const BoolVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double BoolVecLength(const BoolVec& a) { return std::sqrt(BoolVecDot(a, a)); }

BoolVec BoolVecSub(const BoolVec& a, const BoolVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

BoolVec BoolVecLerp(const BoolVec& p0, const BoolVec& p1, double t) {
  return {p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, p0.z + (p1.z - p0.z) * t};
}

BoolVec BoolVecNormalize(const BoolVec& a) {
  const double len = BoolVecLength(a);
  // Only an exact zero length takes this fallback, which avoids dividing 0 by 0. A triangle
  // without area thus gets the normal (1, 0, 0), and so does the line direction of two parallel
  // planes.
  if (len == 0.0) return {1.0, 0.0, 0.0};
  return {a.x / len, a.y / len, a.z / len};
}

// The corner order decides which side is above. For (0,0,2), (1,0,2), (0,1,2) the edges (1,0,0)
// and (-1,1,0) give n = (0,0,1) and d = -2, so the point (0,0,5) lies at distance +3.
void BoolTrianglePlane(BoolPlane& plane, const BoolVec& p0, const BoolVec& p1, const BoolVec& p2) {
  plane.n = BoolVecNormalize(BoolVecCross(BoolVecSub(p1, p0), BoolVecSub(p2, p1)));
  plane.d = -BoolVecDot(p0, plane.n);
}

void GetBoolFacePlane(const BoolOperand& operand, DWORD f, BoolPlane& plane) {
  BoolVec p[3];
  GetBoolFacePoints(operand, f, p);
  BoolTrianglePlane(plane, p[0], p[1], p[2]);
}

double BoolPlaneDistance(const BoolVec& p, const BoolPlane& plane) { return BoolVecDot(plane.n, p) + plane.d; }

// The signed distance changes linearly along the edge. With distance0 = 2 and -1 at p1, the
// divisor is -3 and t = 2/3. The ends must differ in distance or the divisor is zero;
// IntersectTriangleWithPlane ensures this by passing only edges whose corners lie on opposite
// sides.
BoolVec BoolEdgePlanePoint(const BoolVec& p0, const BoolVec& p1, const BoolPlane& plane, double distance0) {
  const double t = -distance0 / BoolVecDot(BoolVecSub(p1, p0), plane.n);
  return BoolVecLerp(p0, p1, t);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN.
double BoolClampedAcos(double x) {
  if (x < -1.0) x = -1.0;
  if (x > 1.0) x = 1.0;
  return std::acos(x);
}

int BoolEdgeFromCorners(int c0, int c1) {
  // Equal corners must be refused before the switch, since (1,1) also sums to 2 and would pass for
  // edge 2.
  if (c0 < 0 || c0 > 2 || c1 < 0 || c1 > 2 || c0 == c1) return -1;
  // The sums 1, 3 and 2 name the corner pairs (0,1), (1,2) and (0,2).
  switch (c0 + c1) {
    case 1: return 0;
    case 3: return 1;
    default: return 2;
  }
}

BoolVec BoolLinePointAt(const BoolEngine& engine, double t) {
  const BoolLine& l = engine.line;
  return {l.origin.x + t * l.direction.x, l.origin.y + t * l.direction.y, l.origin.z + t * l.direction.z};
}

int FindBoolEdgeToFace(BoolEngine& engine, DWORD faceIndex, const BoolFace& record) {
  for (int k = 0; k < 3; ++k)
    if (record.nbr[k] == faceIndex) return k;
  // The 0 returned after this error is also a valid edge number, so callers such as
  // IntersectTriangles check the engine's aborted flag before they rely on the result.
  SetBoolError(engine, kBoolErrorNotNeighbours);
  return 0;
}

// ---- tolerance --------------------------------------------------------------------------

bool BoolNearlyEqual(const BoolEngine& engine, double a, double b) {
  // Both bounds are strict, and a NaN difference compares as not equal. Nearness does not chain: 0
  // and 0.6 tol match, as do 0.6 tol and 1.2 tol, but 0 and 1.2 tol do not.
  const double d = a - b;
  return -engine.tol < d && d < engine.tol;
}

bool BoolPointsEqual(const BoolEngine& engine, const BoolVec& p, const BoolVec& q) {
  // The test is per axis, so matching points can be almost 1.73 tol apart along a diagonal.
  return BoolNearlyEqual(engine, p.x, q.x) && BoolNearlyEqual(engine, p.y, q.y) && BoolNearlyEqual(engine, p.z, q.z);
}

bool BoolPointOnLine(const BoolEngine& engine, const BoolVec& p, const BoolVec& a, const BoolVec& b) {
  const BoolVec u = BoolVecNormalize(BoolVecSub(b, a));
  // With u of unit length, the cross product's length is the distance from p to the endless line,
  // so points beyond a or b count too.
  return BoolVecLength(BoolVecCross(u, BoolVecSub(p, a))) < engine.tol;
}

// Unlike BoolNearlyEqual, a distance of exactly tol still counts as on the plane. A NaN distance
// fails both tests and is classed there as well.
int BoolCornerClass(const BoolEngine& engine, double d) {
  if (d < -engine.tol) return kBoolBelowPlane;
  if (d > engine.tol) return kBoolAbovePlane;
  return kBoolOnPlane;
}

}  // namespace VornMeshDetail
