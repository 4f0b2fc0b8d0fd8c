// The plain records of a mesh: Face and TVFace (queries over one triangle),
// and the owning records MeshMap and PerData (copy, move, resize, release).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "debug_print.h"
#include "heap.h"
#include "mesh_flags.h"
#include "mesh_map.h"
#include "mesh_records.h"
#include "per_data.h"
#include "vorn_array.h"

namespace {

using VornSDK::Testing::ClearAllocationFailure;
using VornSDK::Testing::DebugPrintCapture;
using VornSDK::Testing::FailNthAllocation;

// Starts from a zeroed record, so the defaults give a face with no smoothing bits and no flags;
// tests that pass them check that these fields survive.
Face MakeFace(DWORD a, DWORD b, DWORD c, DWORD smGroup = 0, DWORD flags = 0) {
  Face f{};
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  f.smGroup = smGroup;
  f.flags = flags;
  return f;
}

TVFace MakeTVFace(DWORD a, DWORD b, DWORD c) {
  TVFace t{};
  t.t[0] = a;
  t.t[1] = b;
  t.t[2] = c;
  return t;
}

// ---- Layout -------------------------------------------------------------------

TEST(FaceRecord, MemoryImageIsTheFileLayout) {
  // Written to files as it lies in memory: five little-endian 32-bit words.
  Face f = MakeFace(0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du, 0x14131211u);
  // Each word's bytes ascend from its low end: 0x04030201 lies in memory as 01 02 03 04 and the
  // next word continues at 05. Byte i is therefore i + 1 only if the fields keep this order, have
  // no padding between them and are little-endian.
  unsigned char bytes[sizeof(Face)];
  std::memcpy(bytes, &f, sizeof f);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], i + 1) << "byte " << i;

  TVFace t = MakeTVFace(0x04030201u, 0x08070605u, 0x0C0B0A09u);
  unsigned char tb[sizeof(TVFace)];
  std::memcpy(tb, &t, sizeof t);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(tb[i], i + 1) << "byte " << i;

  Face zero{};
  // The OR is zero only if each of the five fields is zero.
  EXPECT_EQ(zero.v[0] | zero.v[1] | zero.v[2] | zero.smGroup | zero.flags, 0u);
}

// ---- Queries: one table for both records ------------------------------------------

enum class Query { VertIndex, EdgeIndex, OtherIndex, Direction, TVVertIndex, TVOtherIndex, TVDirection };

// One row: the three corners, the question and its arguments, and the answer. expected is long
// long so that it can hold any DWORD vertex index as well as the -1 of a direction.
struct QueryCase {
  const char* name;
  DWORD corners[3];
  Query query;
  DWORD a;
  DWORD b;
  long long expected;
  const char* debugText;  // what the query prints ("" for nothing)
};

// Builds both records from the same corners and asks only the one the query names. The
// vertex-index queries take one argument and ignore b.
long long RunQuery(const QueryCase& c) {
  const Face f = MakeFace(c.corners[0], c.corners[1], c.corners[2]);
  const TVFace t = MakeTVFace(c.corners[0], c.corners[1], c.corners[2]);
  switch (c.query) {
    case Query::VertIndex: return f.GetVertIndex(c.a);
    case Query::EdgeIndex: return f.GetEdgeIndex(c.a, c.b);
    case Query::OtherIndex: return f.GetOtherIndex(c.a, c.b);
    case Query::Direction: return f.Direction(c.a, c.b);
    case Query::TVVertIndex: return t.GetVertIndex(c.a);
    case Query::TVOtherIndex: return t.GetOtherIndex(c.a, c.b);
    case Query::TVDirection: return t.Direction(c.a, c.b);
  }
  // No row expects this value, so a Query without a case in the switch fails its row instead of
  // matching by accident.
  return -999;
}

// Edge i joins corner i to the next one, wrapping at the end: in (4, 7, 9), edge 0 is 4-7, edge 1
// is 7-9 and edge 2 is 9-4. An absent vertex gives index 3. GetEdgeIndex uses the last corner that
// matches: in (5, 5, 8), vertex 5 counts as corner 1, so 5-8 is edge 1 and not edge 2. With only b
// absent it still answers from a's corner and prints nothing; with a absent it prints the face and
// returns 0.
const QueryCase kQueryCases[] = {
    // Face (4, 7, 9)
    {"vert 4", {4, 7, 9}, Query::VertIndex, 4, 0, 0, ""},
    {"vert 7", {4, 7, 9}, Query::VertIndex, 7, 0, 1, ""},
    {"vert 9", {4, 7, 9}, Query::VertIndex, 9, 0, 2, ""},
    {"vert 8 absent", {4, 7, 9}, Query::VertIndex, 8, 0, 3, ""},
    {"vert repeated: first corner", {5, 5, 8}, Query::VertIndex, 5, 0, 0, ""},
    {"edge 4-7", {4, 7, 9}, Query::EdgeIndex, 4, 7, 0, ""},
    {"edge 7-4", {4, 7, 9}, Query::EdgeIndex, 7, 4, 0, ""},
    {"edge 7-9", {4, 7, 9}, Query::EdgeIndex, 7, 9, 1, ""},
    {"edge 9-7", {4, 7, 9}, Query::EdgeIndex, 9, 7, 1, ""},
    {"edge 9-4", {4, 7, 9}, Query::EdgeIndex, 9, 4, 2, ""},
    {"edge 4-9", {4, 7, 9}, Query::EdgeIndex, 4, 9, 2, ""},
    {"edge b absent, a at 0", {4, 7, 9}, Query::EdgeIndex, 4, 8, 2, ""},
    {"edge b absent, a at 1", {4, 7, 9}, Query::EdgeIndex, 7, 8, 0, ""},
    {"edge b absent, a at 2", {4, 7, 9}, Query::EdgeIndex, 9, 8, 2, ""},
    {"edge a absent prints", {4, 7, 9}, Query::EdgeIndex, 8, 4, 0, "Face:4 7 9   v0:8  v1:4\n"},
    {"edge a absent, big values print signed", {0xFFFFFFFFu, 1, 2}, Query::EdgeIndex, 3, 0xFFFFFFFEu, 0,
     "Face:-1 1 2   v0:3  v1:-2\n"},
    {"edge: last corner of a repeated vertex counts", {5, 5, 8}, Query::EdgeIndex, 5, 8, 1, ""},
    {"edge: last corner of a repeated b counts", {5, 5, 8}, Query::EdgeIndex, 8, 5, 1, ""},
    {"other of 4, 9", {4, 7, 9}, Query::OtherIndex, 4, 9, 7, ""},
    {"other of 9, 7", {4, 7, 9}, Query::OtherIndex, 9, 7, 4, ""},
    {"other of 4, 7", {4, 7, 9}, Query::OtherIndex, 4, 7, 9, ""},
    {"other when a, b not in face", {4, 7, 9}, Query::OtherIndex, 1, 2, 4, ""},
    {"other when every corner is a or b", {5, 5, 8}, Query::OtherIndex, 5, 8, 0, ""},
    {"direction 7 to 9", {4, 7, 9}, Query::Direction, 7, 9, 1, ""},
    {"direction 9 to 7", {4, 7, 9}, Query::Direction, 9, 7, -1, ""},
    {"direction 9 to 4 wraps", {4, 7, 9}, Query::Direction, 9, 4, 1, ""},
    {"direction 4 to 9 wraps", {4, 7, 9}, Query::Direction, 4, 9, -1, ""},
    {"direction 4 to 5: no edge", {4, 7, 9}, Query::Direction, 4, 5, 0, ""},
    {"direction a absent", {4, 7, 9}, Query::Direction, 5, 4, 0, ""},
    {"face direction of equal indices", {5, 5, 8}, Query::Direction, 5, 5, 1, ""},
    // TVFace
    {"tv vert 8", {5, 5, 8}, Query::TVVertIndex, 8, 0, 2, ""},
    {"tv vert absent", {5, 5, 8}, Query::TVVertIndex, 6, 0, 3, ""},
    {"tv other of 5, 8: the second 5", {5, 5, 8}, Query::TVOtherIndex, 5, 8, 1, ""},
    {"tv other of 8, 5", {5, 5, 8}, Query::TVOtherIndex, 8, 5, 1, ""},
    {"tv other of 5, 5", {5, 5, 8}, Query::TVOtherIndex, 5, 5, 2, ""},
    {"tv other is a corner position", {4, 7, 9}, Query::TVOtherIndex, 4, 9, 1, ""},
    {"tv other, nothing matches", {4, 7, 9}, Query::TVOtherIndex, 1, 2, 0, ""},
    {"tv direction of equal indices", {5, 5, 8}, Query::TVDirection, 5, 5, 0, ""},
    {"tv direction 5 to 8 against order", {5, 5, 8}, Query::TVDirection, 5, 8, -1, ""},
    {"tv direction 7 to 9", {4, 7, 9}, Query::TVDirection, 7, 9, 1, ""},
    {"tv direction 9 to 7", {4, 7, 9}, Query::TVDirection, 9, 7, -1, ""},
    {"tv direction no edge", {4, 7, 9}, Query::TVDirection, 4, 5, 0, ""},
};

// The two records differ in places. Face::GetOtherIndex returns a vertex index and
// TVFace::GetOtherIndex a corner position: for 4 and 9 in (4, 7, 9) they give 7 and 1. For equal
// indices 5, 5 in (5, 5, 8), Face::Direction gives 1 and TVFace::Direction gives 0. Code moved
// from one record to the other must allow for both.
TEST(FaceRecord, QueriesAnswerAndPrintAsSpecified) {
  for (const QueryCase& c : kQueryCases) {
    // Made before the query and anew for each row, so the text compared below belongs to this
    // query alone. Rows that expect no output also fail if something is printed.
    DebugPrintCapture capture;
    EXPECT_EQ(RunQuery(c), c.expected) << c.name;
    EXPECT_EQ(capture.Text(), c.debugText) << c.name;
  }
}

// ---- OrderVerts ------------------------------------------------------------------

struct OrderCase {
  const char* name;
  DWORD corners[3];
  DWORD a, b;
  DWORD outA, outB;  // for Face::OrderVerts
  // Equal to outA and outB in each row, but held separately because the two records have their own
  // OrderVerts.
  DWORD tvA, tvB;    // for TVFace::OrderVerts
};

// In (4, 7, 9) the corners run 4 to 7 to 9 and back to 4. The pair 9, 7 runs against that and
// becomes 7, 9; the pair 4, 9 is the closing edge reversed and becomes 9, 4. In (5, 5, 8) the pair
// 5, 8 could match either way; the first 5 follows 8 around the corner, so it counts as reversed
// and becomes 8, 5.
const OrderCase kOrderCases[] = {
    {"against order swaps", {4, 7, 9}, 9, 7, 7, 9, 7, 9},
    {"wrapping edge against order swaps", {4, 7, 9}, 4, 9, 9, 4, 9, 4},
    {"in order stays", {4, 7, 9}, 7, 9, 7, 9, 7, 9},
    {"not an edge stays", {4, 7, 9}, 4, 5, 4, 5, 4, 5},
    {"neither in face stays", {4, 7, 9}, 1, 2, 1, 2, 1, 2},
    {"repeated corner: 5 then 8 runs against", {5, 5, 8}, 5, 8, 8, 5, 8, 5},
};

TEST(FaceRecord, OrderVertsSwapsOnlyEdgesAgainstCornerOrder) {
  for (const OrderCase& c : kOrderCases) {
    const Face f = MakeFace(c.corners[0], c.corners[1], c.corners[2]);
    // OrderVerts writes its result through its arguments, so each record gets its own copies and
    // the row stays unchanged.
    DWORD a = c.a, b = c.b;
    f.OrderVerts(a, b);
    EXPECT_EQ(a, c.outA) << c.name;
    EXPECT_EQ(b, c.outB) << c.name;

    const TVFace t = MakeTVFace(c.corners[0], c.corners[1], c.corners[2]);
    DWORD ta = c.a, tb = c.b;
    t.OrderVerts(ta, tb);
    EXPECT_EQ(ta, c.tvA) << c.name;
    EXPECT_EQ(tb, c.tvB) << c.name;
  }
}

// ---- Setters ----------------------------------------------------------------------

TEST(FaceRecord, SetVertsCopiesThreeIndices) {
  const DWORD idx[3] = {11, 22, 33};
  // Non-zero smGroup and flags show whether setVerts writes past the three corners.
  Face f = MakeFace(0, 0, 0, 0xABCDu, 0x1234u);
  f.setVerts(idx);
  EXPECT_EQ(f.v[0], 11u);
  EXPECT_EQ(f.v[1], 22u);
  EXPECT_EQ(f.v[2], 33u);
  EXPECT_EQ(f.smGroup, 0xABCDu);
  EXPECT_EQ(f.flags, 0x1234u);

  TVFace t{};
  t.setTVerts(idx);
  EXPECT_EQ(t.t[0], 11u);
  EXPECT_EQ(t.t[1], 22u);
  EXPECT_EQ(t.t[2], 33u);
}

struct EdgeVisCase {
  const char* name;
  DWORD before;
  int edge;
  int vis;
  DWORD after;
};

// A face that is hidden and has material id 3. The id takes the bits from FaceMatIdShift upwards,
// so the edge tests can see whether a change spills into it.
constexpr DWORD kHiddenMat3 = FaceHidden | (3u << FaceMatIdShift);

// Edge i owns bit i of the flags, so clearing edge 1 in 0x7 leaves 0x5. Any non-zero vis sets the
// bit, negative ones included. Edges outside 0 to 2 must be turned away before the shift: edge 3
// would set 0x8, which is no edge bit, and shifting a 32-bit value by -1 or 40 is undefined.
const EdgeVisCase kEdgeVisCases[] = {
    {"set edge 0", 0, 0, 1, 0x1},
    {"set edge 1", 0, 1, 1, 0x2},
    {"set edge 2", 0, 2, 1, 0x4},
    {"any non-zero sets", 0, 1, -7, 0x2},
    {"clear edge 1 keeps others", 0x7 | kHiddenMat3, 1, 0, 0x5 | kHiddenMat3},
    {"set keeps hidden, work mark and material", FaceWorkMark | kHiddenMat3, 2, 1, 0x4 | FaceWorkMark | kHiddenMat3},
    {"edge 3 changes nothing", 0x1000u | 0x2, 3, 1, 0x1000u | 0x2},
    {"edge -1 changes nothing", 0x2, -1, 0, 0x2},
    {"edge 40 changes nothing", 0x2, 40, 0, 0x2},
};

TEST(FaceRecord, SetEdgeVisChangesOnlyItsBit) {
  for (const EdgeVisCase& c : kEdgeVisCases) {
    Face f = MakeFace(1, 2, 3, 0, c.before);
    f.setEdgeVis(c.edge, c.vis);
    EXPECT_EQ(f.flags, c.after) << c.name;
  }
}

TEST(FaceRecord, SetEdgeVisFlagsSetsAllThreeAndKeepsTheRest) {
  // A hidden face with material id 3 and edge 1 visible.
  Face f = MakeFace(1, 2, 3, 0, kHiddenMat3 | 0x2);
  // The flags start with only edge 1 visible, so this call has to clear one bit and set two: 0x2
  // becomes 0x5.
  f.setEdgeVisFlags(1, 0, 1);
  EXPECT_EQ(f.flags, kHiddenMat3 | 0x1 | 0x4);
  // Shifting out the lower bits leaves the material id alone, which also shows that FaceHidden
  // lies below it.
  EXPECT_EQ(f.flags >> FaceMatIdShift, 3u);

  // 9 counts as plain true. Shifting the argument itself into place would give 9 << 1 = 0x12 and
  // set a bit outside the three edges.
  f.setEdgeVisFlags(0, 9, 0);
  EXPECT_EQ(f.flags, kHiddenMat3 | 0x2);
  f.setEdgeVisFlags(0, 0, 0);
  EXPECT_EQ(f.flags, kHiddenMat3);
}

// ---- MeshMap ----------------------------------------------------------------------

class RecordHeapTest : public ::testing::Test {
 protected:
  // Runs however the test ended, so a failure armed by a test that stopped early cannot hit an
  // allocation of the next one.
  void TearDown() override { ClearAllocationFailure(); }
};

// A map with nv vertices (i, 2i, 3i) and nf faces (i, i+1, i+2).
MeshMap MakeMap(int nv, int nf, DWORD flags = MeshMapSupported) {
  MeshMap m;
  // The arrays must be sized before the loops fill them. Zero counts leave both pointers null and
  // the loops do nothing.
  m.setNumVerts(nv);
  m.setNumFaces(nf);
  m.flags = flags;
  for (int i = 0; i < nv; ++i) m.verts[i] = Point3(i, 2 * i, 3 * i);
  // The corner numbers are only a recognisable pattern and may exceed nv: nine faces over one
  // vertex reach index 10. The tests compare them and never look a vertex up through them.
  for (int i = 0; i < nf; ++i) m.faces[i] = MakeTVFace(i, i + 1, i + 2);
  return m;
}

// Compares contents, not addresses, so tests about ownership compare the pointers themselves. The
// ASSERT lines end this helper before the loops could read past the shorter array, but the calling
// test goes on.
void ExpectSameMap(const MeshMap& a, const MeshMap& b, const std::string& what) {
  ASSERT_EQ(a.numVerts, b.numVerts) << what;
  ASSERT_EQ(a.numFaces, b.numFaces) << what;
  EXPECT_EQ(a.flags, b.flags) << what;
  for (int i = 0; i < a.numVerts; ++i) EXPECT_TRUE(a.verts[i] == b.verts[i]) << what << " vertex " << i;
  for (int i = 0; i < a.numFaces; ++i)
    EXPECT_EQ(std::memcmp(&a.faces[i], &b.faces[i], sizeof(TVFace)), 0) << what << " face " << i;
}

TEST_F(RecordHeapTest, MeshMapDefaultsAreZero) {
  MeshMap m;
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(m.verts, nullptr);
  EXPECT_EQ(m.faces, nullptr);
  EXPECT_EQ(m.numVerts, 0);
  EXPECT_EQ(m.numFaces, 0);
}

// The same counts and keep value are applied to the vertices and to the faces.
struct ResizeCase {
  const char* name;
  int from;
  int to;
  int keep;
};

// Growing 4 to 9 with keep leaves elements 0 to 3 and zeroes 4 to 8; without keep all nine are
// zero, the old four included. A target of -3 ends like 0, with null arrays and zero counts.
const ResizeCase kResizeCases[] = {
    {"grow keeping", 4, 9, 1},   {"shrink keeping", 9, 4, 1}, {"grow without keeping", 4, 9, 0},
    {"to zero", 5, 0, 1},        {"from zero keeping", 0, 6, 1}, {"negative counts as zero", 5, -3, 1},
};

TEST_F(RecordHeapTest, MeshMapResizeKeepsPrefixAndZeroesTheRest) {
  for (const ResizeCase& c : kResizeCases) {
    MeshMap m = MakeMap(c.from, c.from);
    m.setNumVerts(c.to, c.keep);
    // The third argument leaves no trace: added faces are expected to be all zero and the flags to
    // stay as they were.
    m.setNumFaces(c.to, c.keep, 12345);
    const int n = c.to > 0 ? c.to : 0;
    ASSERT_EQ(m.numVerts, n) << c.name;
    ASSERT_EQ(m.numFaces, n) << c.name;
    EXPECT_EQ(m.verts == nullptr, n == 0) << c.name;
    EXPECT_EQ(m.faces == nullptr, n == 0) << c.name;
    // The length of the surviving prefix. Shrinking 9 to 4 gives min(9, 4) = 4, and from zero it
    // is 0 even with keep.
    const int kept = c.keep ? std::min(c.from, n) : 0;
    for (int i = 0; i < n; ++i) {
      const Point3 want = i < kept ? Point3(i, 2 * i, 3 * i) : Point3();
      EXPECT_TRUE(m.verts[i] == want) << c.name << " vertex " << i;
      const TVFace wantF = i < kept ? MakeTVFace(i, i + 1, i + 2) : MakeTVFace(0, 0, 0);
      EXPECT_EQ(std::memcmp(&m.faces[i], &wantF, sizeof wantF), 0) << c.name << " face " << i;
    }
    EXPECT_EQ(m.flags, MeshMapSupported) << c.name;
  }
}

TEST_F(RecordHeapTest, MeshMapResizeToSameCountKeepsTheArrays) {
  MeshMap m = MakeMap(5, 5);
  Point3* v = m.verts;
  TVFace* f = m.faces;
  // An unchanged count returns the arrays as they are, even with keep 0. Nothing is zeroed, so a
  // caller who wants cleared elements cannot get them by resizing to the current count.
  m.setNumVerts(5, 0);
  m.setNumFaces(5, 0, 0);
  EXPECT_EQ(m.verts, v);
  EXPECT_EQ(m.faces, f);
  EXPECT_TRUE(m.verts[4] == Point3(4, 8, 12));
}

TEST_F(RecordHeapTest, MeshMapAssignmentIsADeepCopy) {
  // The source flags differ from the targets' 0, so an assignment that forgets the flags is
  // noticed.
  const MeshMap src = MakeMap(7, 3, 0x5);
  struct Target {
    const char* name;
    int nv, nf;
  } targets[] = {{"empty target", 0, 0}, {"same counts reuse storage", 7, 3}, {"other counts", 2, 11}};
  for (const Target& t : targets) {
    MeshMap dst = MakeMap(t.nv, t.nf, 0);
    Point3* oldVerts = dst.verts;
    dst = src;
    ExpectSameMap(dst, src, t.name);
    EXPECT_NE(dst.verts, src.verts) << t.name;
    EXPECT_NE(dst.faces, src.faces) << t.name;
    // Only the row with equal counts promises that the old storage is reused; for the others the
    // test says nothing about the new address.
    if (t.nv == 7) { EXPECT_EQ(dst.verts, oldVerts) << t.name; }
  }
  // An empty source empties the target.
  MeshMap dst = MakeMap(4, 4);
  dst = MeshMap();
  EXPECT_EQ(dst.verts, nullptr);
  EXPECT_EQ(dst.faces, nullptr);
  EXPECT_EQ(dst.numVerts + dst.numFaces + static_cast<int>(dst.flags), 0);
}

TEST_F(RecordHeapTest, MeshMapSelfAssignmentChangesNothing) {
  MeshMap m = MakeMap(6, 4);
  const MeshMap before = m;
  Point3* v = m.verts;
  // The reference makes source and target one object. An assignment that released its target first
  // would destroy the data it is about to copy.
  MeshMap& alias = m;
  m = alias;
  EXPECT_EQ(m.verts, v);
  ExpectSameMap(m, before, "self-assigned");
  // A move that takes the arrays and then empties its source would leave m empty here, so
  // self-move has to be recognised too.
  m = std::move(alias);
  ExpectSameMap(m, before, "self-moved");
}

TEST_F(RecordHeapTest, MeshMapCopyMoveAndSwapOwnTheirArrays) {
  MeshMap a = MakeMap(5, 2);
  MeshMap copy(a);
  ExpectSameMap(copy, a, "copy-constructed");
  EXPECT_NE(copy.verts, a.verts);

  // Remembered to show that moving hands over the same array instead of copying it.
  Point3* v = a.verts;
  MeshMap moved(std::move(a));
  EXPECT_EQ(moved.verts, v);
  EXPECT_EQ(a.verts, nullptr);
  EXPECT_EQ(a.faces, nullptr);
  // A moved-from map is fully empty: the counts drop to zero along with the pointers, so a loop
  // over it never touches a null array.
  EXPECT_EQ(a.numVerts + a.numFaces + static_cast<int>(a.flags), 0);

  MeshMap other = MakeMap(1, 9, 0);
  other = std::move(moved);  // releases other's own arrays
  EXPECT_EQ(other.verts, v);
  EXPECT_EQ(moved.verts, nullptr);

  MeshMap x = MakeMap(3, 1, 0x1);
  MeshMap y = MakeMap(8, 6, 0x0);
  Point3* xv = x.verts;
  Point3* yv = y.verts;
  // The swap exchanges pointers, counts and flags; no element is copied, and each array still has
  // exactly one owner.
  x.SwapContents(y);
  EXPECT_EQ(x.verts, yv);
  EXPECT_EQ(y.verts, xv);
  EXPECT_EQ(x.numVerts, 8);
  EXPECT_EQ(x.numFaces, 6);
  EXPECT_EQ(x.flags, 0u);
  EXPECT_EQ(y.numVerts, 3);
  EXPECT_EQ(y.flags, 1u);

  // x now holds the eight vertices and six faces that came from y, and clearing it also resets the
  // flags.
  x.Clear();
  EXPECT_EQ(x.verts, nullptr);
  EXPECT_EQ(x.faces, nullptr);
  EXPECT_EQ(x.numVerts + x.numFaces + static_cast<int>(x.flags), 0);
}

TEST_F(RecordHeapTest, MeshMapsSurviveGrowthOfTheirArray) {
  // The texture-map block keeps maps in a VornSDK::Array: growing it must
  // move each map (a bitwise copy followed by destruction would free the
  // arrays the moved map still holds).
  VornSDK::Array<MeshMap> maps(8);
  // Each map has its own counts, so a lost, repeated or misplaced map shows up in the comparison
  // below.
  for (int i = 0; i < 40; ++i) maps.append(MakeMap(i + 1, i + 2));
  // The argument refers into the array's own storage. If append has to grow, it must take the copy
  // before that storage is given up.
  maps.append(maps[3]);  // appending an element of the array itself
  ASSERT_EQ(maps.length(), 41u);
  for (int i = 0; i < 40; ++i) ExpectSameMap(maps[i], MakeMap(i + 1, i + 2), "map " + std::to_string(i));
  ExpectSameMap(maps[40], MakeMap(4, 5), "appended copy of map 3");
  VornSDK::Array<MeshMap> copy(maps);
  // Destroys the originals first, so the next line passes only if the copied array owns its own
  // vertices and faces.
  maps.removeAll();
  ExpectSameMap(copy[39], MakeMap(40, 41), "copied array");
}

TEST_F(RecordHeapTest, MeshMapFailedAllocationChangesNothing) {
  const MeshMap src = MakeMap(10, 10, 0x1);
  // Assigning to a map with other counts needs two new arrays. Failing the second is the harder
  // case: the first is already allocated and must be released again, and the target must not have
  // been touched yet. Both arrays therefore have to be obtained before either old one is replaced.
  for (int n = 1; n <= 2; ++n) {
    MeshMap dst = MakeMap(3, 4, 0);
    Point3* v = dst.verts;
    FailNthAllocation(n);
    EXPECT_THROW(dst = src, std::bad_alloc) << "failing allocation " << n;
    // Must come before the comparison, which builds a map of its own and allocates for it.
    ClearAllocationFailure();
    EXPECT_EQ(dst.verts, v);
    ExpectSameMap(dst, MakeMap(3, 4, 0), "after failed assignment");

    FailNthAllocation(1);
    // A failed resize leaves the count and the pointer as they were, so the two never disagree.
    EXPECT_THROW(dst.setNumVerts(50, 1), std::bad_alloc);
    ClearAllocationFailure();
    EXPECT_EQ(dst.numVerts, 3);
    EXPECT_EQ(dst.verts, v);
  }
}

// ---- PerData ----------------------------------------------------------------------

TEST(PerDataRecord, DefaultsAndElementSizes) {
  PerData d;
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.alloc, 0);
  EXPECT_EQ(d.data, nullptr);
  // Types other than float and RGB have element size 0, negative ones included. That zero is what
  // keeps the allocation and copy code from touching storage for them.
  const struct {
    int type;
    int size;
  } sizes[] = {{PerDataTypeFloat, 4}, {PerDataTypeRGB, 3}, {2, 0}, {-1, 0}, {100, 0}};
  for (const auto& s : sizes) {
    d.type = s.type;
    EXPECT_EQ(d.DataSize(), s.size) << "type " << s.type;
  }
}

TEST_F(RecordHeapTest, PerDataAllocDataIsZeroedOrNull) {
  PerData rgb;
  rgb.type = PerDataTypeRGB;
  // AllocData only returns the storage and does not store it in data, so the caller must assign it
  // or pass it to FreeData, as here.
  auto* p = static_cast<unsigned char*>(rgb.AllocData(5));
  ASSERT_NE(p, nullptr);
  // Five elements of 3 bytes each make 15 bytes.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(p[i], 0) << i;
  rgb.FreeData(p);

  PerData flt;
  // The type is left at its default 0, which has to be the float type for these four reads to stay
  // inside the storage.
  auto* f = static_cast<float*>(flt.AllocData(4));
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], 0.0f);
  flt.FreeData(f);

  EXPECT_EQ(flt.AllocData(0), nullptr);
  EXPECT_EQ(flt.AllocData(-2), nullptr);
  PerData none;
  none.type = 7;
  // An element size of 0 gives null whatever the count, and FreeData accepts that null.
  EXPECT_EQ(none.AllocData(10), nullptr);
  none.FreeData(nullptr);
}

// A record of `n` elements of `type` in storage for `alloc` elements; byte i
// of the used part is i + seed.
PerData MakePerData(int type, int n, int alloc, int seed) {
  PerData d;
  d.type = type;
  d.alloc = alloc;
  d.count = n;
  // AllocData takes the element size from type, so type has to be set first. alloc must be at
  // least n, or the loop below writes past the end.
  d.data = d.AllocData(alloc);
  auto* bytes = static_cast<unsigned char*>(d.data);
  // For a type without storage the bound is n * 0, so the null pointer is never written. The cast
  // wraps at 256, which long records such as 100 floats (400 bytes) reach.
  for (int i = 0; i < n * d.DataSize(); ++i) bytes[i] = static_cast<unsigned char>(i + seed);
  return d;
}

// Leaves alloc out, because a copy may hold less spare room than its source. The byte count is
// checked before memcmp so that records with null data are not compared.
void ExpectSameElements(const PerData& a, const PerData& b, const char* what) {
  ASSERT_EQ(a.type, b.type) << what;
  ASSERT_EQ(a.count, b.count) << what;
  const int bytes = a.count * a.DataSize();
  if (bytes > 0) { EXPECT_EQ(std::memcmp(a.data, b.data, static_cast<std::size_t>(bytes)), 0) << what; }
}

TEST_F(RecordHeapTest, PerDataAssignmentCopiesCountElementsOfSourceType) {
  // The sizes are picked so that using the target's old type goes wrong: five floats need 20
  // bytes, but five RGB elements only 15, and the copy would overrun them.
  struct Case {
    const char* name;
    int srcType, srcCount, srcAlloc;
    int dstType, dstCount;
  } cases[] = {
      {"rgb into float: storage sized with 3 bytes", PerDataTypeRGB, 7, 10, PerDataTypeFloat, 2},
      {"float into rgb: storage sized with 4 bytes", PerDataTypeFloat, 5, 5, PerDataTypeRGB, 9},
      {"empty source", PerDataTypeFloat, 0, 4, PerDataTypeRGB, 3},
      {"source type without storage", 5, 6, 0, PerDataTypeFloat, 3},
  };
  for (const Case& c : cases) {
    const PerData src = MakePerData(c.srcType, c.srcCount, c.srcAlloc, 1);
    PerData dst = MakePerData(c.dstType, c.dstCount, c.dstCount, 50);
    dst = src;
    EXPECT_EQ(dst.type, c.srcType) << c.name;
    EXPECT_EQ(dst.count, c.srcCount) << c.name;
    // The copy drops spare room: a source with 7 elements in storage for 10 gives alloc 7. For the
    // type without storage alloc is still 6 although data is null, so alloc alone does not prove
    // that there is storage.
    EXPECT_EQ(dst.alloc, c.srcCount) << c.name;
    const bool hasStorage = c.srcCount > 0 && src.DataSize() > 0;
    EXPECT_EQ(dst.data != nullptr, hasStorage) << c.name;
    if (hasStorage) { EXPECT_NE(dst.data, src.data) << c.name; }
    ExpectSameElements(dst, src, c.name);
  }
}

TEST_F(RecordHeapTest, PerDataCopyMoveAndSelfAssignment) {
  // Room for 8 with only 4 used: a self-assignment that went through the normal copy would cut
  // alloc to 4, which the check below would catch. A move, unlike a copy, keeps the 8.
  PerData a = MakePerData(PerDataTypeRGB, 4, 8, 3);
  void* storage = a.data;
  PerData& alias = a;
  a = alias;
  EXPECT_EQ(a.data, storage);
  EXPECT_EQ(a.alloc, 8);

  PerData copy(a);
  ExpectSameElements(copy, a, "copy-constructed");
  EXPECT_NE(copy.data, a.data);

  PerData moved(std::move(a));
  EXPECT_EQ(moved.data, storage);
  EXPECT_EQ(moved.type, PerDataTypeRGB);
  EXPECT_EQ(moved.alloc, 8);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.count + a.alloc, 0);

  // The storage travels with its type: a float record that takes 3-byte
  // storage becomes an RGB record.
  PerData f = MakePerData(PerDataTypeFloat, 3, 3, 9);
  // f has to release its own float storage and take over type, counts and pointer together; 3-byte
  // elements read as floats would run past the end.
  f = std::move(moved);
  EXPECT_EQ(f.type, PerDataTypeRGB);
  EXPECT_EQ(f.data, storage);
  EXPECT_EQ(f.DataSize(), 3);
  EXPECT_EQ(moved.data, nullptr);
}

TEST_F(RecordHeapTest, PerDataFailedAssignmentChangesNothing) {
  const PerData src = MakePerData(PerDataTypeFloat, 100, 100, 0);
  PerData dst = MakePerData(PerDataTypeRGB, 2, 2, 7);
  void* storage = dst.data;
  // The one allocation of the assignment fails. The type must not change before it succeeds, or
  // the old 6 bytes of RGB data would be labelled as floats.
  FailNthAllocation(1);
  EXPECT_THROW(dst = src, std::bad_alloc);
  ClearAllocationFailure();
  EXPECT_EQ(dst.data, storage);
  EXPECT_EQ(dst.type, PerDataTypeRGB);
  EXPECT_EQ(dst.count, 2);
}

TEST_F(RecordHeapTest, PerDataArraysCopyElementwise) {
  // The geometry block keeps its records in a new[] array and copies them
  // one by one; the records must survive that with distinct storage.
  std::vector<PerData> records;
  records.push_back(MakePerData(PerDataTypeFloat, 6, 6, 1));
  records.push_back(MakePerData(PerDataTypeRGB, 6, 6, 2));
  // A default record puts the null-data case into the array copy.
  records.push_back(PerData());
  std::vector<PerData> copy = records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ExpectSameElements(copy[i], records[i], "element");
    if (records[i].data) { EXPECT_NE(copy[i].data, records[i].data); }
  }
  // The originals are destroyed first, so the next read needs storage that belongs to the copy.
  // Byte 17 is the last of 6 * 3 = 18, and with seed 2 it holds 17 + 2 = 19.
  records.clear();
  EXPECT_EQ(static_cast<unsigned char*>(copy[1].data)[17], 19);
}

}  // namespace
