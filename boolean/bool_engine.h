// The boolean engine: a self-contained, double-precision face-splitting engine
// that combines two triangle operands. Library-internal; never installed.
//
// The front end fills two BoolOperand records (vertices, faces with their
// neighbour links and boxes), sets the tolerance and calls RunBoolEngine. The
// driver walks every pair of faces whose boxes overlap, splits the faces of
// both operands along each intersection segment so that the segment becomes
// an edge of each, classifies the faces on either side of the seam, and
// leaves the keep marks, result numbers and counts in the operands and the
// engine state for the front end to store.
//
// Conventions shared by every function here:
//  - Indices are 32-bit unsigned; kBoolNone means none. Corners of a face are
//    0, 1, 2; edge k runs from corner k to corner BoolNext(k); neighbour k of
//    a face lies across edge k (none for an open edge).
//  - The visibility bit of edge k in a face's flag byte is BoolEdgeVisBit(k):
//    4 for edge 0, 2 for edge 1, 1 for edge 2.
//  - All working state of one boolean lives in one BoolEngine, owned by the
//    caller: two booleans on two threads, each with its own engine and
//    operands, never touch each other.
//  - An engine error is recorded with SetBoolError, which sets the abort flag;
//    every loop stops at its next test of the flag and RunBoolEngine answers
//    -1. Storage that cannot be had for a BoolArray raises std::bad_alloc out
//    of the engine (RunBoolEngine frees its own tables on the way out).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh_op_progress.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// ---- Constants --------------------------------------------------------------

inline constexpr DWORD kBoolNone = 0xFFFFFFFFu;

// A face or split table holding this many entries or more takes no further
// split: a split adds a bounded number of entries, so every index stays
// below kBoolNone.
inline constexpr std::size_t kBoolTableLimit = 0xFFFFFFF5u;

// BoolFace::flags.
inline constexpr BYTE kBoolFaceVisMask = 0x07;  // the three edge-visibility bits
inline constexpr BYTE kBoolFaceDrop = 0x08;     // classified: lies inside the other operand
inline constexpr BYTE kBoolFaceKeep = 0x10;     // classified: lies outside, survives
inline constexpr BYTE kBoolFaceBarrier = 0x20;  // a flood fill marks it but does not spread from it
inline constexpr BYTE kBoolFaceSeam = 0x40;     // carries a segment along one of its edges
inline constexpr BYTE kBoolFaceSplit = 0x80;    // replaced by child faces; takes no further part

// BoolVertex::flags.
inline constexpr WORD kBoolVertSeam = 0x0001;         // end of a seam edge
inline constexpr WORD kBoolVertOnVisibleEdge = 0x4000; // made on an edge visible on either side
inline constexpr WORD kBoolVertMade = 0x8000;          // made by the engine

// BoolSegmentEnd::type.
inline constexpr int kBoolEndCorner = 1;
inline constexpr int kBoolEndEdge = 2;
inline constexpr int kBoolEndInside = 3;

// Operation codes of RunBoolEngine.
inline constexpr int kBoolUnion = 1;
inline constexpr int kBoolIntersection = 2;
inline constexpr int kBoolSubtraction = 3;

// Error codes recorded by SetBoolError (BoolEngine::error).
enum BoolError : int {
  kBoolErrorNone = 0,
  kBoolErrorNotNeighbours = 1,     // two faces given as neighbours do not link to each other
  kBoolErrorTableFull = 2,         // a face, vertex, split or segment table reached its limit
  kBoolErrorBadSegmentEnd = 3,     // a segment end of an unknown type or index
  kBoolErrorMissingChild = 4,      // no child face holds the edge or point looked for
  kBoolErrorSegmentFaces = 5,      // not exactly two new faces hold both ends of a new edge
  kBoolErrorSegmentOnSplitEdge = 6, // an edge that carries a segment is split
  kBoolErrorSegmentNotRecorded = 7, // a segment could not be recorded on its faces
  kBoolErrorBadOperation = 8,      // an operation code other than union, intersection, subtraction
  kBoolErrorWorkStack = 9,         // a pair or face could not be pushed on a work stack
  kBoolErrorOrientation = 10,      // the two faces of an operand run a seam edge the same way
  kBoolErrorSeamEnds = 11,         // the seam edges of a segment do not match end for end
  kBoolErrorSharedEdges = 12,      // two faces share more than one edge, which a split cannot rewire
  kBoolErrorBadFace = 13,          // a face to split names no face or is split already
  kBoolErrorOpenSeam = 14,         // a segment has one face of an operand only (an open edge on the seam)
};

// ---- Corner and edge numbering ------------------------------------------------

constexpr int BoolNext(int k) { return k == 2 ? 0 : k + 1; }
constexpr int BoolPrev(int k) { return k == 0 ? 2 : k - 1; }
constexpr BYTE BoolEdgeVisBit(int k) { return static_cast<BYTE>(4 >> k); }

// ---- Records ------------------------------------------------------------------

struct BoolVec {
  double x, y, z;
};

// An axis-aligned box: minimum x, y, z then maximum x, y, z.
struct BoolBox {
  BoolVec lo, hi;
};

// A plane: unit normal n and offset d, with n . p + d = 0 on the plane.
struct BoolPlane {
  BoolVec n;
  double d;
};

// A line: an origin point and a unit direction.
struct BoolLine {
  BoolVec origin;
  BoolVec direction;
};

struct BoolVertex {
  BoolVec p;
  WORD flags;   // kBoolVert*
  DWORD result; // result vertex number, kBoolNone until numbered
};

struct BoolFace {
  BYTE flags;     // kBoolFace* and the visibility bits
  BYTE material;  // low 8 bits of the material id
  DWORD smGroup;  // smoothing-group mask
  DWORD v[3];     // corner vertices
  DWORD nbr[3];   // neighbour across edge k, or kBoolNone
  BoolBox box;    // box of the three corners, computed once per face
  DWORD split;    // index of the BoolFaceSplit record, or kBoolNone
};

// What became of a face: its children (consecutive in the face table) once
// it was split, and per edge the segment that runs along that edge.
struct BoolFaceSplit {
  DWORD childCount;
  DWORD firstChild;
  DWORD segment[3];
};

// One edge of the intersection curve: the two faces of A that meet along it
// and the two faces of B, each pair in ascending order. Before the split it
// is the four-face record of a candidate segment: face of A, its partner in A
// (or none), face of B, its partner in B (or none).
struct BoolSegment {
  DWORD faceA[2];
  DWORD faceB[2];
};

// One end of a triangle's crossing with the other plane: at a corner, on an
// edge or inside the face, with the corner or edge index and the point.
struct BoolSegmentEnd {
  int type;   // kBoolEnd*
  int index;  // corner (type 1) or edge (type 2); unused inside
  BoolVec p;
};

// ---- Containers ---------------------------------------------------------------

// Growable array of fixed-size records: this header, then the elements in the
// same allocation. Sizes are size_t, every size computation is checked, and
// the element size is rounded up to a multiple of 8 so that the double fields
// of every record are aligned; recordSize is the size asked for, the stride
// of the source records that BoolArrayAppend copies in.
struct alignas(16) BoolArray {
  std::size_t count;
  std::size_t elementSize;
  std::size_t capacity;
  std::size_t growStep;
  std::size_t recordSize;
};

// A new array with count 0, capacity 1 and growth step 3. Throws
// std::bad_alloc when it cannot be made.
BoolArray* BoolArrayCreate(std::size_t elementSize);
void BoolArraySetGrowStep(BoolArray* array, std::size_t step);
// Appends n elements, copied from `source` (n records of recordSize bytes,
// the padding of each element zeroed) when it is not null and zeroed
// otherwise; answers the index of the first. When count + n exceeds the
// capacity, the capacity becomes count + n + the larger of the growth step and
// half the count (the array may move, so `source` must not point into it).
// Throws std::bad_alloc when the storage cannot be had; the array is then
// unchanged.
std::size_t BoolArrayAppend(std::size_t n, const void* source, BoolArray** array);
// The address of element i (checked only in debug builds).
void* BoolArrayAt(BoolArray* array, std::size_t i);
const void* BoolArrayAt(const BoolArray* array, std::size_t i);
// Frees the array (null is ignored) and sets the pointer to null.
void BoolArrayFree(BoolArray** array);

inline std::size_t BoolArrayCount(const BoolArray* array) { return array != nullptr ? array->count : 0; }

// Stack of 32-bit entries (face indices) that grows by doubling.
struct IntStack {
  DWORD* data = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
};

inline constexpr std::size_t kIntStackInitial = 200;

// 200 entries, empty. 0 when the allocation fails, else 1.
int IntStackInit(IntStack& stack);
// 1 when pushed; 0 when a full stack cannot grow (nothing pushed, the old
// entries kept).
int IntStackPush(IntStack& stack, DWORD value);
// Pushes a then b as one unit: 1 when both are on the stack, 0 (nothing
// pushed) when room for both cannot be had. Pairs popped with IntStackPopPair
// thus never fall out of step.
int IntStackPushPair(IntStack& stack, DWORD a, DWORD b);
// 0 when empty; else the top entry in `value` and 1.
int IntStackPop(IntStack& stack, DWORD& value);
// 0 when fewer than two entries are held (nothing popped); else the pair last
// pushed with IntStackPushPair (a below b) and 1.
int IntStackPopPair(IntStack& stack, DWORD& a, DWORD& b);
void IntStackFree(IntStack& stack);

// The engine's heap calls, through the host heap (so tests can make them
// fail). BoolRealloc answers null on failure and leaves `p` valid.
void* BoolMalloc(std::size_t size);
int BoolFree(void* p);
void* BoolRealloc(void* p, std::size_t size);

// ---- Operands -----------------------------------------------------------------

struct BoolOperand {
  BoolArray* faces = nullptr;  // BoolFace
  BoolArray* verts = nullptr;  // BoolVertex
  BoolBox box{};
};

// Creates both arrays (growth step 30) and resets the box. Throws
// std::bad_alloc when the arrays cannot be made.
void CreateBoolOperand(BoolOperand& operand);
void FreeBoolOperand(BoolOperand& operand);

inline std::size_t BoolFaceCount(const BoolOperand& op) { return BoolArrayCount(op.faces); }
inline std::size_t BoolVertexCount(const BoolOperand& op) { return BoolArrayCount(op.verts); }
inline BoolFace& BoolFaceAt(BoolOperand& op, DWORD f) { return *static_cast<BoolFace*>(BoolArrayAt(op.faces, f)); }
inline const BoolFace& BoolFaceAt(const BoolOperand& op, DWORD f) {
  return *static_cast<const BoolFace*>(BoolArrayAt(op.faces, f));
}
inline BoolVertex& BoolVertexAt(BoolOperand& op, DWORD v) { return *static_cast<BoolVertex*>(BoolArrayAt(op.verts, v)); }
inline const BoolVertex& BoolVertexAt(const BoolOperand& op, DWORD v) {
  return *static_cast<const BoolVertex*>(BoolArrayAt(op.verts, v));
}

// Appends a vertex with no result number; answers its index, or kBoolNone
// when the table already holds kBoolTableLimit vertices.
DWORD AppendBoolVertex(BoolOperand& operand, const BoolVec& p, WORD flags);
// A face record with no neighbours and no split record, the given corners,
// visibility bits (kBoolFaceVisMask), material and groups; box not computed.
BoolFace MakeBoolFace(DWORD v0, DWORD v1, DWORD v2, BYTE visFlags, BYTE material, DWORD smGroup);
void GetBoolFacePoints(const BoolOperand& operand, DWORD f, BoolVec out[3]);

// ---- Boxes --------------------------------------------------------------------

// Minimum 1e300, maximum -1e300 on each axis.
void BoolResetBounds(BoolBox& box);
// Grows `box` to hold `other`, per axis; NaN sides of `other` are ignored.
void BoolExtendBounds(BoolBox& box, const BoolBox& other);
// The box of the face's three corners, stored in the face. NaN coordinates are
// ignored on their axis.
void ComputeBoolFaceBounds(BoolOperand& operand, DWORD f);
// Every face box, and the operand box as their union.
void ComputeOperandBounds(BoolOperand& operand);
// Closed test: false when on some axis one box's minimum exceeds the other's
// maximum.
bool BoolBoxesOverlap(const BoolBox& a, const BoolBox& b);

// ---- Vectors, planes, lines ---------------------------------------------------

BoolVec BoolVecCross(const BoolVec& a, const BoolVec& b);
double BoolVecDot(const BoolVec& a, const BoolVec& b);
double BoolVecLength(const BoolVec& a);
BoolVec BoolVecSub(const BoolVec& a, const BoolVec& b);
// p0 + (p1 - p0) t.
BoolVec BoolVecLerp(const BoolVec& p0, const BoolVec& p1, double t);
// a divided by its length; a vector of length 0 becomes (1, 0, 0).
BoolVec BoolVecNormalize(const BoolVec& a);
// normal = normalised (p1 - p0) x (p2 - p1), d = -(p0 . normal). A face of
// zero area gets the normal (1, 0, 0).
void BoolTrianglePlane(BoolPlane& plane, const BoolVec& p0, const BoolVec& p1, const BoolVec& p2);
void GetBoolFacePlane(const BoolOperand& operand, DWORD f, BoolPlane& plane);
// n . p + d.
double BoolPlaneDistance(const BoolVec& p, const BoolPlane& plane);
// The point where the edge p0-p1 meets the plane, given p0's signed distance.
BoolVec BoolEdgePlanePoint(const BoolVec& p0, const BoolVec& p1, const BoolPlane& plane, double distance0);
// acos of x clamped to [-1, 1].
double BoolClampedAcos(double x);
// Edge joining two different corners: (0,1) 0, (1,2) 1, (0,2) 2, in either
// order; -1 for anything else.
int BoolEdgeFromCorners(int c0, int c1);

struct BoolEngine;

// origin + t direction of the engine's current line.
BoolVec BoolLinePointAt(const BoolEngine& engine, double t);
// The edge of `record` whose neighbour is face `faceIndex`. When there is
// none: SetBoolError(kBoolErrorNotNeighbours) and edge 0.
int FindBoolEdgeToFace(BoolEngine& engine, DWORD faceIndex, const BoolFace& record);

// ---- Tolerance ----------------------------------------------------------------

// -tol < a - b < tol, strict on both sides.
bool BoolNearlyEqual(const BoolEngine& engine, double a, double b);
// Nearly equal in x, y and z.
bool BoolPointsEqual(const BoolEngine& engine, const BoolVec& p, const BoolVec& q);
// The length of normalised (b - a) x (p - a) is below tol.
bool BoolPointOnLine(const BoolEngine& engine, const BoolVec& p, const BoolVec& a, const BoolVec& b);

// Class of a corner at signed distance d from a plane: 0 on the plane
// (-tol <= d <= tol), 1 below, 2 above.
inline constexpr int kBoolOnPlane = 0;
inline constexpr int kBoolBelowPlane = 1;
inline constexpr int kBoolAbovePlane = 2;
int BoolCornerClass(const BoolEngine& engine, double d);

// ---- Engine state -------------------------------------------------------------

struct BoolEngine {
  BoolOperand* A = nullptr;
  BoolOperand* B = nullptr;
  BoolArray* segments = nullptr;  // BoolSegment, growth step 30
  BoolArray* splits = nullptr;    // BoolFaceSplit, growth step 30
  IntStack work;                  // the face-pair work stack
  BoolPlane planeA{};             // plane of the current face of A
  BoolPlane planeB{};             // plane of the current face of B
  BoolLine line{};                // the current intersection line
  double tol = 0.0;
  bool aborted = false;
  int error = kBoolErrorNone;     // the last error recorded

  // Results and scratch of the seam classification and result numbering.
  DWORD resultVerts = 0;
  DWORD resultFaces = 0;
  DWORD usedGroupsA = 0;
  DWORD usedGroupsB = 0;
  BYTE groupTableA[32]{};
  BYTE groupTableB[32]{};
  WORD classMark = 0;
  BoolOperand* flooded = nullptr;

  BoolEngine() = default;
  BoolEngine(const BoolEngine&) = delete;
  BoolEngine& operator=(const BoolEngine&) = delete;
  // Frees the tables and the work stack when a run left them (an exception).
  ~BoolEngine();
};

inline BoolFaceSplit& BoolSplitAt(BoolEngine& engine, DWORD s) {
  return *static_cast<BoolFaceSplit*>(BoolArrayAt(engine.splits, s));
}
inline BoolSegment& BoolSegmentAt(BoolEngine& engine, DWORD s) {
  return *static_cast<BoolSegment*>(BoolArrayAt(engine.segments, s));
}
// 0 for the engine's operand A, 1 for B (anything else counts as B).
inline int BoolOperandSide(const BoolEngine& engine, const BoolOperand& op) { return &op == engine.A ? 0 : 1; }
// The current plane of that operand's face.
inline const BoolPlane& BoolCurrentPlane(const BoolEngine& engine, const BoolOperand& op) {
  return BoolOperandSide(engine, op) == 0 ? engine.planeA : engine.planeB;
}

// tol = 1e-9 times the largest of the six extents |max - min| of the two
// operand boxes (0 when all are 0). Set before the engine runs.
void SetBoolTolerance(BoolEngine& engine, const BoolOperand& A, const BoolOperand& B);
// Bit 0x4 and bits 0x8 and above kept, 0x2 and 0x1 exchanged.
BYTE FlipBoolEdgeFlags(BYTE flags);
// Every face of the operand reversed: corners 0 and 1, neighbours 1 and 2,
// visibility of edges 1 and 2 and the segment slots of edges 1 and 2 swapped.
void FlipMeshOrientation(BoolEngine& engine, BoolOperand& operand);
// Keep mark on every face that has none of split, keep and drop.
void MarkKeptFaces(BoolOperand& operand);
// Records the error and sets the abort flag.
void SetBoolError(BoolEngine& engine, int code);

// The percentage reported for face i of n (i * 100 / n in 64 bits, so no
// face count overflows it); 0 for n = 0.
int BoolProgressPercent(std::size_t i, std::size_t n);

// The progress function: answers 0 to cancel the boolean.
using BoolProgressFn = int (*)(int percent, MeshOpProgress* progress);

// Runs the engine on the two operands (their boxes and the engine's tolerance
// already set): 1 when some face pair crossed and the result marks are set,
// 0 when no face pair crossed, -1 when aborted by an error or by the progress
// function (called once per face of A; null never cancels). An operation code
// other than 1, 2, 3 answers -1 before the operands are touched. A union
// leaves the operands' orientation as it was, an intersection too, and a
// subtraction leaves B reversed.
int RunBoolEngine(BoolEngine& engine, BoolOperand& A, BoolOperand& B, int op, BoolProgressFn progress,
                  MeshOpProgress* progressArg);

// ---- Face-pair intersection (called by the pair loop) -------------------------

// Intersects face i of A with face j of B, with the current planes and line
// set for them; splits both operands along what it finds. The pair and the
// pairs of child faces that replace split faces go through the work stack
// (pushed A first, popped B first); a pair that cannot be pushed aborts the
// engine. 1 when some pair of unsplit faces reached the segment stage (their
// crossings overlapped on the line), else 0.
int IntersectFacePairs(BoolEngine& engine, DWORD i, DWORD j);
// Where the triangle meets the plane: 1 when an edge of it lies in the plane
// (both ends at its corners, `edge` set to that edge), 0 when it crosses the
// plane (the ends on edges or at one corner), -1 when it does not cross (all
// corners on one side or on the plane, or one on the plane and the other two
// on one side). Ends are in order of their corners and edges.
int IntersectTriangleWithPlane(const BoolEngine& engine, const BoolVec p[3], const BoolPlane& plane,
                               BoolSegmentEnd ends[2], int& edge);
// IntersectTriangleWithPlane answers 0 or 1 for the face.
bool FaceCrossesPlane(const BoolEngine& engine, const BoolOperand& operand, DWORD f, const BoolPlane& plane);
// 1 when A's face a crosses the current plane B, B's face b the current plane
// A, and their crossings overlap on the current line (strictly); else 0. The
// line origin becomes A's first crossing end.
int FacesOverlapOnLine(BoolEngine& engine, DWORD a, DWORD b);
// Clips the crossings of unsplit faces a of A and b of B to their common
// stretch and splits both along it, unless faces meeting along an in-plane
// edge do not pass through each other there. 1 when the crossings
// overlapped (whether or not a segment was made), else 0.
int IntersectTriangles(BoolEngine& engine, DWORD a, DWORD b);
bool BoolSidesDiffer(int a, int b);
// The corner, off the edge, of the neighbour of face f across `edge`.
BoolVec GetBoolOppositeVertex(BoolEngine& engine, const BoolOperand& operand, DWORD f, int edge);

// ---- Seam classification and result numbering (after the pair loop) ----------

// Seam marks on the faces of every segment and on both vertices of each
// one's segment edge, then MarkFloodBarriers of A and of B. Aborts
// (kBoolErrorOrientation) when the two faces of an operand at a segment run
// its edge the same way.
void MarkSeamFaces(BoolEngine& engine);
// A face that is neither split nor a seam face and has exactly two seam
// corners gets the barrier mark when the face across the edge joining them
// holds fewer than two segments (none for an open edge); a face with any
// other count of seam corners loses it.
void MarkFloodBarriers(BoolEngine& engine, BoolOperand& operand);
// Clears the keep and drop marks of every face.
void ClearFaceClasses(BoolOperand& operand);
// Keep or drop for every face on either side of every segment, each spread
// by FloodFillFaceClass over its region; segments are taken in order of how
// steeply the two surfaces cross there, steepest first (table order among
// equals).
void ClassifyFaces(BoolEngine& engine);
// kBoolFaceKeep or kBoolFaceDrop for face k (0 or 1) of side `side` (0 A, 1
// B) of the segment, by the angle of its wing around the seam against the
// other operand's two faces there. A face lying on a face of the other
// operand is dropped when the two face opposite ways, else kept only in A.
// Aborts (kBoolErrorOrientation) when the other operand's faces run the seam
// edge the same way, and (kBoolErrorOpenSeam) when it has only one face there.
WORD ClassifyFaceAtSegment(BoolEngine& engine, DWORD segment, int side, int k);
// Marks the region of the flooded operand reached from `face` with the
// current class mark, across edges that carry no segment, marking barrier
// faces without passing them. 1 done; 0 when a push failed (aborted).
int FloodFillFaceClass(BoolEngine& engine, DWORD face);
// Result counts, numbers and the used groups of both operands.
void CollectResultCounts(BoolEngine& engine);
// Numbers the kept faces of side 0 (A) or 1 (B) and their vertices in table
// order, sharing the numbers across every segment a kept face holds; answers
// the OR of their smoothing groups.
DWORD NumberResultElements(BoolEngine& engine, int side);
// Gives the coinciding end vertices of the segment's edge in A and in B one
// result number (whichever side has one). Aborts (kBoolErrorSeamEnds) when the
// ends do not coincide either way round.
void ShareSeamVertexIds(BoolEngine& engine, DWORD segment);

// ---- Face splitting along a segment -------------------------------------------

// Splits the faces of both operands so that the segment becomes an edge of
// each, and records it. k (0-3): bit 0 when the segment runs along an edge of
// A's face (the record then names A's partner across that edge), bit 1
// likewise for B. `ends` holds A's two ends, then B's two.
void SplitFacesAtSegment(BoolEngine& engine, int k, BoolSegment& record, const BoolSegmentEnd ends[4]);
// Splits face f of the operand between its two ends and puts the two faces on
// either side of the new edge in `pair`. Answers the face count, or 0 when
// nothing was split (both ends at corners; `pair` untouched) or the engine
// aborted.
std::size_t SplitFaceAlongSegment(BoolEngine& engine, BoolOperand& operand, DWORD f, const BoolSegmentEnd ends[2],
                                  DWORD pair[2]);
// Splits f (and its neighbour across the end's edge) at the end's point; the
// new vertex, or 0 on failure (the engine is then aborted).
DWORD InsertVertexOnEdge(BoolEngine& engine, BoolOperand& operand, DWORD f, const BoolSegmentEnd& end);
// Splits f into three at the point; the new vertex, or 0 on failure.
DWORD InsertVertexInFace(BoolEngine& engine, BoolOperand& operand, DWORD f, const BoolVec& p);
// Appends the record to the segment table and writes its index in the slots
// of the edges that its faces share; answers the index, kBoolNone on failure.
DWORD AddIntersectionSegment(BoolEngine& engine, const BoolSegment& record);
// Makes the edge carrying the segment visible on each of its faces.
void ShowSegmentEdges(BoolEngine& engine, DWORD segment);

// The edge of the face whose split-record slot holds the segment; 0 when none.
int FindSegmentEdge(BoolEngine& engine, const BoolFace& face, DWORD segment);
// Mask bit 0 tests A's pair, bit 1 B's pair: 1 when, for a tested pair, one
// face has a split record whose slot for the edge towards the other face of
// the pair holds a segment.
int IsSegmentRecorded(BoolEngine& engine, const BoolSegment& record, int mask);
// Appends {0, none, none, none, none}; its index, or kBoolNone when the split
// table is full.
DWORD NewFaceSplitRecord(BoolEngine& engine);
// The neighbour of `face` across `edge` now links to `newFace`.
void RelinkBoolNeighbour(BoolEngine& engine, BoolOperand& operand, DWORD face, DWORD newFace, int edge);
// In the operand's pair of the segment, oldFace becomes newFace; the pair is
// put back in ascending order.
void ReplaceSegmentFace(BoolEngine& engine, const BoolOperand& operand, DWORD segment, DWORD oldFace,
                        DWORD newFace);
// Bit of edge j in `flags` = bit of edge i in the face.
void CopyBoolEdgeVisBit(const BoolFace& face, int i, BYTE& flags, int j);
// The face among `count` faces from `first` whose BoolDistanceOutsideFace is
// smallest (the first on ties).
DWORD FindSubFaceContaining(const BoolEngine& engine, const BoolOperand& operand, DWORD first, DWORD count,
                            const BoolVec& p);
// How far the point lies outside the face, measured in the current plane of
// that operand: the largest distance beyond one of its edges, 0 inside.
double BoolDistanceOutsideFace(const BoolEngine& engine, const BoolOperand& operand, DWORD f, const BoolVec& p);
// The first of `count` faces from `first` that holds the face's directed edge
// (same start and end vertex): that edge's index in it, and the face in
// `out`; -1 when none does.
int FindSubFaceWithEdge(const BoolOperand& operand, DWORD face, int edge, DWORD first, DWORD count, DWORD& out);
// The first edge of the face whose line passes through the point; -1 when none.
int FindBoolEdgeThroughPoint(const BoolEngine& engine, const BoolOperand& operand, DWORD f, const BoolVec& p);
// When the face is unsplit and has both vertices as corners, it fills the
// first empty place of the pair. 0 when both places were already filled (a
// third face holds the edge), else 1.
int CollectSegmentFace(const BoolOperand& operand, DWORD f, DWORD s, DWORD e, DWORD pair[2]);

}  // namespace VornMeshDetail
