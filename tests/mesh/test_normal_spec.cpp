// Specified normals: records, storage and its failures, access, whole-object
// copies, the channel operations and their sharing, and the Mesh members.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug_print.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "normal_spec_fixtures.h"

namespace {

using vorn_test::BuildBox;
using vorn_test::BuildMesh;
using vorn_test::SpecOf;
using vorn_test::SpecSnapshot;
using vorn_test::Tri;

// A spec without a parent holding `normals` (explicit where `explicitMask`
// has the bit) and `records`.
struct RecordSpec {
  std::array<int, 3> ids;
  // Bit k marks corner k as specified, so 0x5 means corners 0 and 2. An id may be present without
  // its bit, and many cases below depend on that difference.
  BYTE specified;
};

// Both masks are read as bit i for normal i, so a list must stay shorter than the bit width of
// unsigned. A failing ASSERT returns from this helper only and the calling test runs on. Flags,
// displayLength and parent are left as they are, so tests set those themselves.
void Fill(MeshNormalSpec& s, const std::vector<Point3>& normals, const std::vector<RecordSpec>& records,
          unsigned explicitMask = 0, unsigned selMask = 0) {
  ASSERT_TRUE(s.SetNumNormals(static_cast<int>(normals.size())));
  for (std::size_t i = 0; i < normals.size(); ++i) {
    s.normals[i] = normals[i];
    // The bit is written whether it is 0 or 1, so filling a spec that was used before leaves no
    // old explicit or selection bits below the new count.
    s.normalExplicit.Set(static_cast<int>(i), (explicitMask >> i) & 1);
    s.normalSel.Set(static_cast<int>(i), (selMask >> i) & 1);
  }
  ASSERT_TRUE(s.SetNumFaces(static_cast<int>(records.size())));
  for (std::size_t f = 0; f < records.size(); ++f) {
    // The ids are stored directly, without the range check of SetNormalIndex. Tests rely on this
    // to plant ids that name no normal, such as 5 in a spec with two normals.
    for (int k = 0; k < 3; ++k) s.faces[f].normalId[k] = records[f].ids[k];
    s.faces[f].specified = records[f].specified;
  }
}

// Flattens a record to its three ids followed by the specified bits, so one comparison covers the
// whole record. The bits are widened from BYTE to int, which also makes them print as a number.
std::array<int, 4> Record(const MeshNormalSpec& s, int f) {
  const MeshNormalFace& r = s.faces[f];
  return {r.normalId[0], r.normalId[1], r.normalId[2], r.specified};
}

// ---- MeshNormalFace ----------------------------------------------------------------------

TEST(MeshNormalFace, NewRecordHasNoIdsAndNothingSpecified) {
  MeshNormalFace r;
  EXPECT_EQ(r.normalId[0], -1);
  EXPECT_EQ(r.normalId[1], -1);
  EXPECT_EQ(r.normalId[2], -1);
  EXPECT_EQ(r.specified, 0);
}

TEST(MeshNormalFace, CornerOperationsIgnoreCornersOutsideZeroToTwo) {
  MeshNormalFace r;
  // Storing an id also specifies the corner: corner 1 gives 1 << 1 = 0x2. The calls with 3 and -1
  // must return before touching anything, because the record holds just three ids.
  r.SpecifyNormalID(1, 7);
  r.SpecifyNormalID(3, 9);
  r.SpecifyNormalID(-1, 9);
  EXPECT_EQ(r.normalId[1], 7);
  EXPECT_EQ(r.specified, 0x2);
  // Corner 2 adds 0x4 to 0x2, giving 0x6; corner 5 adds nothing. Passing false then removes bit
  // 0x2 and leaves 0x4.
  r.SetSpecified(2);
  r.SetSpecified(5);
  EXPECT_EQ(r.specified, 0x6);
  r.SetSpecified(1, false);
  EXPECT_EQ(r.specified, 0x4);
  r.Clear();
  EXPECT_EQ(r.specified, 0);
  EXPECT_EQ(r.normalId[1], 7) << "Clear keeps the ids";
}

TEST(MeshNormalFace, FlipSwapsCornersOneAndTwoWithTheirBits) {
  struct Case {
    BYTE before, after;
  };
  // Bit 0 stays while bits 1 and 2 trade places. For 0x3, corners 0 and 1 are specified; corner 1
  // becomes corner 2, so the result is 0x1 | 0x4 = 0x5.
  for (const Case& c : {Case{0x0, 0x0}, Case{0x1, 0x1}, Case{0x2, 0x4}, Case{0x4, 0x2}, Case{0x3, 0x5}, Case{0x7, 0x7}}) {
    MeshNormalFace r;
    r.normalId[0] = 10;
    r.normalId[1] = 11;
    r.normalId[2] = 12;
    r.specified = c.before;
    r.Flip();
    EXPECT_EQ(r.normalId[0], 10);
    EXPECT_EQ(r.normalId[1], 12);
    EXPECT_EQ(r.normalId[2], 11);
    EXPECT_EQ(r.specified, c.after) << "before " << int(c.before);
  }
}

// ---- NewNormal ----------------------------------------------------------------------------

TEST(MeshNormalSpecNewNormal, NormalisesUnlessLengthIsZeroOrOne) {
  struct Case {
    Point3 in, out;
  };
  MeshNormalSpec s;
  // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The zero vector has to be stored as it is,
  // since dividing by its length would give no usable direction. All four cases append to the same
  // spec, hence the final count of 4.
  for (const Case& c : {Case{Point3(0, 0, 0), Point3(0, 0, 0)}, Case{Point3(3, 0, 4), Point3(0.6, 0, 0.8)},
                        Case{Point3(0, 1, 0), Point3(0, 1, 0)}, Case{Point3(0, 0, -2), Point3(0, 0, -1)}}) {
    const int id = s.NewNormal(c.in, true);
    ASSERT_GE(id, 0);
    EXPECT_FLOAT_EQ(s.normals[id].x, c.out.x);
    EXPECT_FLOAT_EQ(s.normals[id].y, c.out.y);
    EXPECT_FLOAT_EQ(s.normals[id].z, c.out.z);
  }
  EXPECT_EQ(s.numNormals, 4);
}

TEST(MeshNormalSpecNewNormal, SetsItsExplicitBitAndLeavesItUnselected) {
  MeshNormalSpec s;
  ASSERT_TRUE(s.SetNumNormals(2));
  s.normalSel.SetAll();
  s.normalExplicit.SetAll();
  s.Clear();  // numNormals 0: the old bits stay in the sets
  // The explicit bit has to be written even when the argument is false. Here slot 0 still carries
  // a set bit from before Clear, so merely skipping the write would make this normal explicit.
  EXPECT_EQ(s.NewNormal(Point3(1, 0, 0), false), 0);
  EXPECT_EQ(s.NewNormal(Point3(0, 1, 0), true), 1);
  EXPECT_EQ(s.normalExplicit[0], 0);
  EXPECT_EQ(s.normalExplicit[1], 1);
  EXPECT_EQ(s.normalSel[0], 0) << "a stale selection bit does not select a new normal";
  EXPECT_EQ(s.normalSel[1], 0);
}

TEST(MeshNormalSpecNewNormal, GrowthStepFollowsTheParentsFaceCount) {
  struct Case {
    int meshFaces;  // -1: no parent
    int step;
  };
  // The step does not simply rise with the face count: 3 faces give 1, while 1 or 0 faces give 3.
  // With 10 faces the first normal reserves 6 places, ids 1 to 5 fill them, and the normal with id
  // 6 raises the capacity to 12.
  for (const Case& c : {Case{10, 6}, Case{3, 1}, Case{1, 3}, Case{0, 3}, Case{-1, 20}}) {
    SCOPED_TRACE(c.meshFaces);
    // Declared before the spec and therefore destroyed after it, so the parent pointer set below
    // stays valid for the spec's whole life.
    Mesh m;
    MeshNormalSpec s;
    if (c.meshFaces >= 0) {
      ASSERT_EQ(m.setNumFaces(c.meshFaces), 1);
      s.parent = &m;
    }
    ASSERT_EQ(s.NewNormal(Point3(1, 0, 0)), 0);
    EXPECT_EQ(s.normalAlloc, c.step);
    for (int i = 1; i < c.step; ++i) ASSERT_EQ(s.NewNormal(Point3(1, 0, 0)), i);
    EXPECT_EQ(s.normalAlloc, c.step) << "no growth until the array is full";
    ASSERT_EQ(s.NewNormal(Point3(1, 0, 0)), c.step);
    EXPECT_EQ(s.normalAlloc, 2 * c.step);
    EXPECT_GE(s.normalExplicit.GetSize(), s.numNormals);
  }
}

TEST(MeshNormalSpecNewNormal, AnswersMinusOneWhenStorageCannotBeHad) {
  MeshNormalSpec s;
  ASSERT_EQ(s.NewNormal(Point3(1, 0, 0)), 0);
  // Fills the 20 places a spec without a parent gets at first. Only with a full array does the
  // next NewNormal have to allocate, which the armed failure needs in order to strike.
  for (int i = 1; i < 20; ++i) ASSERT_GE(s.NewNormal(Point3(0, 1, 0)), 0);
  const SpecSnapshot before = SpecSnapshot::Of(s);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_EQ(s.NewNormal(Point3(0, 0, 1)), -1);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(s.numNormals, 20);
  EXPECT_EQ(s.normalAlloc, 20);
  EXPECT_EQ(SpecSnapshot::Of(s), before);
}

// ---- NAlloc, FAlloc, SetNumNormals, SetNumFaces, shrinking ----------------------------------------

TEST(MeshNormalSpecStorage, NAllocGrowsWithOrWithoutKeepingAndNeverChangesTheCount) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {}, 0x2, 0x1);
  ASSERT_TRUE(s.NAlloc(5, true));
  EXPECT_EQ(s.normalAlloc, 5);
  EXPECT_EQ(s.numNormals, 2);
  EXPECT_EQ(s.normals[1], Point3(0, 1, 0));
  EXPECT_EQ(s.normals[4], Point3()) << "grown storage is zero";
  EXPECT_EQ(s.normalExplicit.GetSize(), 5);
  EXPECT_EQ(s.normalExplicit[1], 1);
  EXPECT_EQ(s.normalSel[0], 1);

  ASSERT_TRUE(s.NAlloc(8, false));
  // After a call without keep, the two counted normals exist but hold zeros and cleared bits. A
  // caller that drops the contents must therefore write them again before using them.
  EXPECT_EQ(s.numNormals, 2) << "the count stays even without keep";
  EXPECT_EQ(s.normals[1], Point3()) << "nothing is copied without keep";
  EXPECT_EQ(s.normalExplicit[1], 0);
  EXPECT_EQ(s.normalSel[0], 0);

  ASSERT_TRUE(s.NAlloc(3, true)) << "a smaller request keeps the capacity";
  EXPECT_EQ(s.normalAlloc, 8);
}

TEST(MeshNormalSpecStorage, NAllocWithinCapacityOnlyGrowsShortBitSets) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {}, 0x5);
  s.normalSel.SetSize(1);  // a selection shorter than the count
  // The array already has room for three normals, so capacity alone gives no reason to act. The
  // selection set still has to grow to 3, or indexes 1 and 2 would lie outside it, and the normals
  // and explicit bits must survive.
  ASSERT_TRUE(s.NAlloc(3, true));
  EXPECT_EQ(s.normalSel.GetSize(), 3);
  EXPECT_EQ(s.normalExplicit[2], 1);
  EXPECT_EQ(s.normals[2], Point3(0, 0, 1));
}

TEST(MeshNormalSpecStorage, NAllocInvalidatesTheParentsTopologyAndFAllocDoesNot) {
  Mesh m;
  MeshNormalSpec& s = SpecOf(m);
  // The flag is cleared first so that a set flag can only come from the calls below. FAlloc has to
  // be tried before NAlloc, because once NAlloc has set the flag it would hide whether FAlloc set
  // it too.
  m.meshFlags &= ~MeshFlagRenderNormalsInvalid;
  ASSERT_TRUE(s.FAlloc(4, true));
  EXPECT_FALSE(m.meshFlags & MeshFlagRenderNormalsInvalid);
  ASSERT_TRUE(s.NAlloc(4, true));
  EXPECT_TRUE(m.meshFlags & MeshFlagRenderNormalsInvalid);
}

TEST(MeshNormalSpecStorage, FAllocKeepsRecordsAndMakesTheRestNew) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0)}, {{{0, 0, 0}, 0x7}, {{0, -1, 0}, 0x1}});
  ASSERT_TRUE(s.FAlloc(5, true));
  EXPECT_EQ(s.faceAlloc, 5);
  EXPECT_EQ(s.numFaces, 2);
  EXPECT_EQ(Record(s, 1), (std::array<int, 4>{0, -1, 0, 1}));
  EXPECT_EQ(Record(s, 4), (std::array<int, 4>{-1, -1, -1, 0}));
  ASSERT_TRUE(s.FAlloc(9, false));
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{-1, -1, -1, 0})) << "nothing is copied without keep";
}

TEST(MeshNormalSpecStorage, SetNumNormalsClearsTheBitsOfNewNormalsAndZeroesThem) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {}, 0x7, 0x7);
  // Going down to 1 leaves the storage of normals 1 and 2 in place with their old values and set
  // bits. Going back up to 3 must reset exactly those two and leave normal 0 alone.
  ASSERT_TRUE(s.SetNumNormals(1));
  ASSERT_TRUE(s.SetNumNormals(3));
  EXPECT_EQ(s.normalExplicit[0], 1) << "bits below the old count stay";
  EXPECT_EQ(s.normalExplicit[1], 0);
  EXPECT_EQ(s.normalSel[2], 0);
  EXPECT_EQ(s.normals[1], Point3()) << "a normal taken back into use starts at zero";
  s.Clear();
  ASSERT_TRUE(s.SetNumNormals(2));
  EXPECT_EQ(s.normalExplicit[0], 0) << "from a count of 0 every bit is cleared";
  EXPECT_EQ(s.normalSel.NumberSet(), 0);
  // A negative count is taken as 0 and still answers true.
  ASSERT_TRUE(s.SetNumNormals(-4));
  EXPECT_EQ(s.numNormals, 0);
}

TEST(MeshNormalSpecStorage, SetNumFacesGivesRecordsTakenBackIntoUseNoIds) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 1}, 0x7}, {{1, 1, 0}, 0x3}, {{0, 0, 0}, 0}});
  s.flags = MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed;
  ASSERT_TRUE(s.SetNumFaces(1));
  EXPECT_EQ(s.faceAlloc, 3);
  // Covers both sources of a new record at once: records 1 and 2 come back from storage kept at
  // capacity 3, with old ids in them, while record 3 comes from storage that has to grow. Both
  // kinds must read as unset.
  ASSERT_TRUE(s.SetNumFaces(4));
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{0, 1, 1, 7}));
  for (int f = 1; f < 4; ++f) EXPECT_EQ(Record(s, f), (std::array<int, 4>{-1, -1, -1, 0})) << f;
  EXPECT_EQ(s.flags, MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed)
      << "the callers that add faces clear the flags";
}

TEST(MeshNormalSpecStorage, ShrinkCutsCapacityToTheCount) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 0}, 0x2}}, 0x2);
  // Raises the capacities well above the counts of 2 normals and 1 face, so that shrinking has
  // something to cut.
  ASSERT_TRUE(s.NAlloc(50));
  ASSERT_TRUE(s.FAlloc(40));
  s.NShrink();
  s.FShrink();
  EXPECT_EQ(s.normalAlloc, 2);
  EXPECT_EQ(s.faceAlloc, 1);
  EXPECT_EQ(s.normalExplicit.GetSize(), 2);
  EXPECT_EQ(s.normals[1], Point3(0, 1, 0));
  EXPECT_EQ(s.normalExplicit[1], 1);
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{0, 1, 0, 2}));
  s.Clear();
  s.NShrink();
  EXPECT_EQ(s.normalAlloc, 0);
  EXPECT_EQ(s.normals, nullptr);
}

// Every allocation an operation makes is made to fail in turn: the answer is
// false (or -1) and the normal spec is exactly as before.
TEST(MeshNormalSpecStorage, EveryFailedAllocationLeavesTheSpecUnchanged) {
  struct Op {
    const char* name;
    // Answers true on success and false when storage could not be had, whatever the operation
    // itself returns; the NewNormal entry turns its id into that form.
    std::function<bool(MeshNormalSpec&)> run;
    // Brings the normal spec to the state the operation starts from.
    std::function<void(MeshNormalSpec&)> prepare = [](MeshNormalSpec&) {};
  };
  // The requested sizes lie above the 70 normals reserved below and the few records filled in, so
  // each of these calls has to allocate. NewNormal adds only one normal, so its prepare step first
  // uses up the free places.
  const std::vector<Op> ops = {
      {"NAlloc keep", [](MeshNormalSpec& s) { return s.NAlloc(200, true); }},
      {"NAlloc no keep", [](MeshNormalSpec& s) { return s.NAlloc(200, false); }},
      {"FAlloc", [](MeshNormalSpec& s) { return s.FAlloc(300, true); }},
      {"SetNumNormals", [](MeshNormalSpec& s) { return s.SetNumNormals(150); }},
      {"SetNumFaces", [](MeshNormalSpec& s) { return s.SetNumFaces(150); }},
      {"NewNormal", [](MeshNormalSpec& s) { return s.NewNormal(Point3(0, 1, 0)) >= 0; },
       [](MeshNormalSpec& s) {
         while (s.numNormals < s.normalAlloc) s.NewNormal(Point3(1, 0, 0));
       }},
  };
  for (const Op& op : ops) {
    // Fails allocation 1, then 2 and so on, each time on a freshly built spec. The loop ends at
    // the first n beyond the allocations the operation makes, because then it succeeds. The limit
    // of 20 ends the loop for an operation that never does.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(op.name) + " failing allocation " + std::to_string(n));
      MeshNormalSpec s;
      Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {{{0, 1, 2}, 0x5}, {{2, -1, 0}, 0x1}}, 0x4, 0x2);
      // Bit sets beyond 64 bits need heap storage of their own.
      ASSERT_TRUE(s.NAlloc(70, true));
      // Runs before the snapshot is taken and before the failure is armed, so its own allocations
      // are neither counted nor seen as a change.
      op.prepare(s);
      const SpecSnapshot before = SpecSnapshot::Of(s);
      const int normalAlloc = s.normalAlloc, faceAlloc = s.faceAlloc;
      VornSDK::Testing::FailNthAllocation(n);
      const bool ok = op.run(s);
      VornSDK::Testing::ClearAllocationFailure();
      if (ok) break;  // the n-th allocation was not reached
      EXPECT_EQ(SpecSnapshot::Of(s), before);
      EXPECT_EQ(s.normalAlloc, normalAlloc);
      EXPECT_EQ(s.faceAlloc, faceAlloc);
      ASSERT_LT(n, 20);
    }
  }
}

// ---- access -------------------------------------------------------------------------------------

TEST(MeshNormalSpecAccess, GetNormalAndIndexAnswerPlaceholdersOutOfRange) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, -1, 1}, 0x1}, {{5, 1, 0}, 0x0}});
  const MeshNormalSpec& cs = s;
  EXPECT_EQ(s.GetNormal(0, 2), Point3(0, 1, 0));
  EXPECT_EQ(cs.GetNormal(0, 0), Point3(1, 0, 0));
  struct Case {
    int face, corner, index;
  };
  // Face 1 corner 0 holds id 5 with only two normals present: the index is answered as stored,
  // while the normal is the zero placeholder. Faces -1 and 2 and corners 3 and -1 have no stored
  // id at all and answer -1.
  for (const Case& c : {Case{0, 1, -1}, Case{1, 0, 5}, Case{-1, 0, -1}, Case{2, 0, -1}, Case{0, 3, -1}, Case{0, -1, -1}}) {
    SCOPED_TRACE(std::to_string(c.face) + "/" + std::to_string(c.corner));
    EXPECT_EQ(s.GetNormalIndex(c.face, c.corner), c.index);
    EXPECT_EQ(s.GetNormal(c.face, c.corner), Point3());
    EXPECT_EQ(cs.GetNormal(c.face, c.corner), Point3());
  }
  // This corner has a valid id but no specified bit. GetNormal goes by the id alone, so the bit
  // makes no difference to what is read.
  EXPECT_EQ(s.GetNormal(1, 1), Point3(0, 1, 0));
}

TEST(MeshNormalSpecAccess, WritesToTheZeroPlaceholderDoNotReachLaterReaders) {
  MeshNormalSpec s;
  // The spec has no faces, so the returned reference leads to the placeholder instead of a stored
  // normal. The placeholder must read as zero again on the next call whatever was written to it.
  s.GetNormal(0, 0) = Point3(5, 5, 5);
  EXPECT_EQ(s.GetNormal(3, 1), Point3());
}

TEST(MeshNormalSpecAccess, SetNormalAppendsAnExplicitNormalAndSpecifiesTheCorner) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0)}, {{{0, 0, 0}, 0x0}, {{0, 0, 0}, 0x0}});
  // The vector is normalised to (0, 1, 0) and appended as id 1, since one normal exists already.
  // Corner 1 then gets that id and bit 0x2, while corners 0 and 2 keep their ids.
  s.SetNormal(0, 1, Point3(0, 2, 0));
  EXPECT_EQ(s.numNormals, 2);
  EXPECT_EQ(s.normals[1], Point3(0, 1, 0));
  EXPECT_EQ(s.normalExplicit[1], 1);
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{0, 1, 0, 0x2}));

  // The face is checked before the append, the corner only when binding. A bad corner on a valid
  // face therefore still uses up a normal that no corner refers to, whereas a bad face, tried
  // further down, leaves the count alone.
  s.SetNormal(1, 3, Point3(0, 0, 1));
  EXPECT_EQ(s.numNormals, 3) << "corner 3 still appends the normal";
  EXPECT_EQ(Record(s, 1), (std::array<int, 4>{0, 0, 0, 0})) << "but binds no corner";

  s.SetNormal(2, 0, Point3(0, 0, 1));
  s.SetNormal(-1, 0, Point3(0, 0, 1));
  EXPECT_EQ(s.numNormals, 3) << "faces out of range change nothing";
}

TEST(MeshNormalSpecAccess, SetNormalBindsNothingWhenTheNormalCannotBeStored) {
  MeshNormalSpec s;
  Fill(s, {}, {{{-1, -1, -1}, 0x0}});
  // The spec starts with no normals, so storing the first one has to allocate. The corner must be
  // bound only after an id was obtained, otherwise it would be marked specified with id -1.
  VornSDK::Testing::FailNthAllocation(1);
  s.SetNormal(0, 0, Point3(1, 0, 0));
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(s.numNormals, 0);
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{-1, -1, -1, 0})) << "no specified corner without a normal";
}

TEST(MeshNormalSpecAccess, SetNormalIndexNeedsAValidFaceCornerAndId) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{-1, -1, -1}, 0x0}});
  // Each entry breaks one condition: id 2 equals the normal count, id -1 is negative, face 1
  // equals the face count, corner 3 is past the last corner and face -1 is negative.
  for (auto [face, corner, id] : std::vector<std::array<int, 3>>{{0, 0, 2}, {0, 0, -1}, {1, 0, 0}, {0, 3, 0}, {-1, 0, 0}})
    s.SetNormalIndex(face, corner, id);
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{-1, -1, -1, 0}));
  s.SetNormalIndex(0, 2, 1);
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{-1, -1, 1, 0x4}));
}

TEST(MeshNormalSpecAccess, SetSelectionTakesTheCountsSize) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {});
  BitArray sel(10);
  // With three normals in the spec, bit 1 names a normal and bit 7 does not. The stored set is cut
  // to size 3, so bit 7 is lost and one bit remains.
  sel.Set(1);
  sel.Set(7);
  s.SetSelection(sel);
  EXPECT_EQ(s.normalSel.GetSize(), 3);
  EXPECT_EQ(s.normalSel.NumberSet(), 1);
  EXPECT_EQ(s.normalSel[1], 1);
}

// ---- whole-object copies ---------------------------------------------------------------------------

TEST(MeshNormalSpecCopy, AssignmentCopiesIntoOwnStorageAndKeepsTheParent) {
  Mesh owner;
  MeshNormalSpec src;
  Fill(src, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, -1}, 0x3}}, 0x2, 0x1);
  src.flags = 0xF;
  src.displayLength = 4.0f;
  MeshNormalSpec dst;
  dst.parent = &owner;
  dst = src;
  EXPECT_EQ(SpecSnapshot::Of(dst), SpecSnapshot::Of(src));
  // Assignment carries all four flag bits over. ShallowCopy and DeepCopy differ here: they pass on
  // only the bits belonging to the requested channels.
  EXPECT_EQ(dst.flags, 0xFu);
  EXPECT_EQ(dst.displayLength, 4.0f);
  EXPECT_EQ(dst.parent, &owner);
  EXPECT_NE(dst.normals, src.normals);
  EXPECT_NE(dst.faces, src.faces);
  dst.normals[0] = Point3(0, 0, 1);
  EXPECT_EQ(src.normals[0], Point3(1, 0, 0));
}

TEST(MeshNormalSpecCopy, AssignmentThatCannotGetStorageThrowsAndChangesNothing) {
  MeshNormalSpec src;
  Fill(src, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, -1}, 0x3}, {{1, 1, 1}, 0x7}});
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    MeshNormalSpec dst;
    // The target is smaller than the source in both normals and faces, so the assignment cannot
    // reuse its storage and has to allocate for both arrays.
    Fill(dst, {Point3(0, 0, 1)}, {{{0, 0, 0}, 0x1}});
    const SpecSnapshot before = SpecSnapshot::Of(dst);
    bool threw = false;
    VornSDK::Testing::FailNthAllocation(n);
    // An assignment has no result to report failure with, so it throws. The target must still hold
    // its own old contents afterwards, which means that new storage has to be complete before the
    // old is given up.
    try {
      dst = src;
    } catch (const UtilOutOfMemoryException&) {
      threw = true;
    }
    VornSDK::Testing::ClearAllocationFailure();
    if (!threw) {
      EXPECT_EQ(SpecSnapshot::Of(dst), SpecSnapshot::Of(src));
      break;
    }
    EXPECT_EQ(SpecSnapshot::Of(dst), before);
    ASSERT_LT(n, 10);
  }
}

TEST(MeshNormalSpecCopy, AppendOffsetsIdsByTheOldCount) {
  MeshNormalSpec a, b;
  Fill(a, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {{{0, 1, 2}, 0x7}}, 0x1);
  Fill(b, {Point3(-1, 0, 0), Point3(0, -1, 0)}, {{{1, -1, 0}, 0x5}, {{-1, -1, -1}, 0}}, 0x2, 0x1);
  a.flags = MeshNormalSpec::kNormalsBuilt;
  a.displayLength = 3.0f;
  // The old count of 3 is added to each valid id of the appended records: {1, -1, 0} becomes {4,
  // -1, 3}. Flags and displayLength stay those of the left side.
  a += b;
  ASSERT_EQ(a.numNormals, 5);
  ASSERT_EQ(a.numFaces, 3);
  EXPECT_EQ(a.normals[3], Point3(-1, 0, 0));
  EXPECT_EQ(a.normals[4], Point3(0, -1, 0));
  EXPECT_EQ(a.normalExplicit[0], 1);
  EXPECT_EQ(a.normalExplicit[3], 0);
  EXPECT_EQ(a.normalExplicit[4], 1);
  EXPECT_EQ(a.normalSel[3], 1);
  EXPECT_EQ(Record(a, 1), (std::array<int, 4>{4, -1, 3, 5})) << "-1 ids stay -1";
  EXPECT_EQ(Record(a, 2), (std::array<int, 4>{-1, -1, -1, 0}));
  EXPECT_EQ(a.flags, MeshNormalSpec::kNormalsBuilt);
  EXPECT_EQ(a.displayLength, 3.0f);
}

TEST(MeshNormalSpecCopy, AppendToItself) {
  MeshNormalSpec a;
  Fill(a, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, -1}, 0x3}}, 0x2);
  // Source and target are the same object, so the counts and arrays being read are also the ones
  // being enlarged. The append has to work from the old counts: record {0, 1, -1} is added once,
  // as {2, 3, -1}, and the first record stays.
  a += a;
  ASSERT_EQ(a.numNormals, 4);
  EXPECT_EQ(a.normals[3], Point3(0, 1, 0));
  EXPECT_EQ(a.normalExplicit[3], 1);
  EXPECT_EQ(Record(a, 0), (std::array<int, 4>{0, 1, -1, 3}));
  EXPECT_EQ(Record(a, 1), (std::array<int, 4>{2, 3, -1, 3}));
}

TEST(MeshNormalSpecCopy, AppendDropsIdsThatNameNoneOfTheAppendedNormals) {
  MeshNormalSpec a, b;
  Fill(a, {Point3(1, 0, 0)}, {});
  Fill(b, {Point3(0, 1, 0)}, {{{0, 7, 0}, 0x7}});
  a += b;
  // Id 0 moves to 1 behind the normal already in a. Id 7 names nothing in b, which has one normal,
  // so corner 1 loses both id and bit and 0x7 becomes 0x5.
  EXPECT_EQ(Record(a, 0), (std::array<int, 4>{1, -1, 1, 5}));
}

TEST(MeshNormalSpecCopySpecified, KeepsOnlyExplicitOrSpecifiedNormalsPacked) {
  MeshNormalSpec src;
  // Normal 1 explicit, normal 3 used by a specified corner; 0, 2 and 4 are
  // used only by unspecified corners or not at all.
  Fill(src, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(-1, 0, 0), Point3(0, -1, 0)},
       {{{0, 3, 2}, 0x2}, {{1, 1, 0}, 0x0}}, 0x2, 0x8);
  src.flags = 0x3;
  MeshNormalSpec dst;
  dst.displayLength = 2.0f;
  dst.flags = 0x1;
  // Surviving normals are packed in their old order, so 1 becomes 0 and 3 becomes 1, with their
  // explicit and selection bits moved along. Corner 1 of face 0 goes from id 3 to id 1, and
  // unspecified corners get -1. The target's own flag is cleared as well.
  dst.CopySpecified(src);
  ASSERT_EQ(dst.numNormals, 2);
  EXPECT_EQ(dst.normals[0], Point3(0, 1, 0));
  EXPECT_EQ(dst.normals[1], Point3(-1, 0, 0));
  EXPECT_EQ(dst.normalExplicit[0], 1);
  EXPECT_EQ(dst.normalExplicit[1], 0);
  EXPECT_EQ(dst.normalSel[1], 1);
  EXPECT_EQ(dst.normalExplicit[2], 0) << "bits above the new count are clear";
  EXPECT_EQ(Record(dst, 0), (std::array<int, 4>{-1, 1, -1, 2}));
  EXPECT_EQ(Record(dst, 1), (std::array<int, 4>{-1, -1, -1, 0}));
  EXPECT_EQ(dst.flags, 0u);
  EXPECT_EQ(dst.displayLength, 2.0f);
}

TEST(MeshNormalSpecCopySpecified, CopiesEverythingWhenEveryNormalSurvives) {
  MeshNormalSpec src;
  Fill(src, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 1}, 0x3}}, 0x2, 0x3);
  MeshNormalSpec dst;
  dst.CopySpecified(src);
  EXPECT_EQ(dst.numNormals, 2);
  EXPECT_EQ(dst.normalSel.NumberSet(), 2);
  // Corner 2 is unspecified and comes out as -1 although the normal it named survives. Even when
  // no normal is dropped, the records are still cleaned.
  EXPECT_EQ(Record(dst, 0), (std::array<int, 4>{0, 1, -1, 3}));
  // And onto itself.
  src.CopySpecified(src);
  EXPECT_EQ(SpecSnapshot::Of(src), SpecSnapshot::Of(dst));
}

TEST(MeshNormalSpecCopySpecified, FaceMappedCopyWithinOneSpecRefusesOverlaps) {
  MeshNormalSpec s;
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, -1}, 0x3}, {{1, 1, 1}, 0x7}, {{-1, -1, -1}, 0}});
  const SpecSnapshot before = SpecSnapshot::Of(s);
  // Entry i of the map is the destination for source face i. Here faces 0 and 1 would trade places
  // within one spec, so writing the first would destroy the source of the second; the call must
  // refuse before it changes anything.
  Tab<int> swap;
  swap.SetCount(2);
  swap[0] = 1;
  swap[1] = 0;
  EXPECT_FALSE(s.CopySpecified(s, swap, 0));
  EXPECT_EQ(SpecSnapshot::Of(s), before);

  Tab<int> toTwo;
  toTwo.SetCount(3);
  // Source face 0 goes to face 2, and -1 leaves a source face out. Face 2 is not itself a source,
  // so nothing overlaps. Its two specified corners get new normals with ids 2 and 3 rather than
  // references to 0 and 1.
  toTwo[0] = 2;
  toTwo[1] = -1;
  toTwo[2] = -1;
  EXPECT_TRUE(s.CopySpecified(s, toTwo, 0));
  ASSERT_EQ(s.numNormals, 4);
  EXPECT_EQ(Record(s, 2), (std::array<int, 4>{2, 3, -1, 3}));
  EXPECT_EQ(s.normals[2], Point3(1, 0, 0));
  EXPECT_EQ(s.normals[3], Point3(0, 1, 0));
  EXPECT_EQ(s.normalExplicit[2], 0) << "the new normal takes its source's explicit bit";
  EXPECT_EQ(Record(s, 0), (std::array<int, 4>{0, 1, -1, 3}));
}

TEST(MeshNormalSpecCopySpecified, FaceMappedCopyGrowsTheFacesAndSharesNewNormals) {
  MeshNormalSpec src;
  Fill(src, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 0, 1}, 0x3}, {{1, 0, 0}, 0x1}}, 0x2);
  MeshNormalSpec dst;
  Fill(dst, {Point3(0, 0, 1)}, {{{0, 0, 0}, 0x0}});
  Tab<int> map;
  map.SetCount(2);
  map[0] = 0;
  map[1] = 1;
  // The offset is added to each map entry, so source faces 0 and 1 land on 2 and 3 and the target
  // grows from 1 face to 4. Source normal 0 becomes id 1 for both corners that use it, and source
  // normal 1 becomes id 2.
  EXPECT_TRUE(dst.CopySpecified(src, map, 2));
  ASSERT_EQ(dst.numFaces, 4);
  EXPECT_EQ(dst.numNormals, 3) << "source normals 0 and 1 become two new normals, 0 used twice";
  EXPECT_EQ(Record(dst, 2), (std::array<int, 4>{1, 1, -1, 3})) << "the unspecified corner stays as it was";
  EXPECT_EQ(Record(dst, 3), (std::array<int, 4>{2, -1, -1, 1}));
  EXPECT_EQ(dst.normalExplicit[1], 0);
  EXPECT_EQ(dst.normalExplicit[2], 1);
  EXPECT_EQ(dst.normals[2], Point3(0, 1, 0));

  EXPECT_FALSE(dst.CopySpecified(src, map, -1)) << "negative offset";
  Tab<int> far;
  far.SetCount(1);
  // INT_MAX - 1 plus the offset 5 does not fit in an int. The sum has to be ruled out before it is
  // formed, since signed overflow is undefined, and no face may be added.
  far[0] = INT_MAX - 1;
  EXPECT_FALSE(dst.CopySpecified(src, far, 5)) << "a destination beyond the int range";
  EXPECT_EQ(dst.numFaces, 4);
  Tab<int> none;
  EXPECT_TRUE(dst.CopySpecified(src, none, 0));
}

TEST(MeshNormalSpecReset, InitializeClearAndClearAndFree) {
  MeshNormalSpec s;
  Mesh m;
  s.parent = &m;
  Fill(s, {Point3(1, 0, 0)}, {{{0, 0, 0}, 0x7}}, 0x1, 0x1);
  s.flags = 0x5;
  s.displayLength = 3.0f;

  // Only the normal count and the flags go to zero; the storage stays for reuse. The face record
  // remains and still holds id 0, which names no normal until one is added.
  s.Clear();
  EXPECT_EQ(s.numNormals, 0);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.numFaces, 1) << "Clear keeps the face records";
  EXPECT_NE(s.normals, nullptr);

  s.flags = 0x4;
  s.Initialize();
  EXPECT_EQ(s.normals, nullptr);
  EXPECT_EQ(s.faces, nullptr);
  EXPECT_EQ(s.normalAlloc + s.faceAlloc + s.numNormals + s.numFaces, 0);
  EXPECT_EQ(s.normalExplicit.GetSize() + s.normalSel.GetSize(), 0);
  EXPECT_EQ(s.displayLength, 10.0f);
  EXPECT_EQ(s.parent, nullptr);
  EXPECT_EQ(s.flags, 0x4u) << "Initialize keeps the flags";

  Fill(s, {Point3(1, 0, 0)}, {{{0, 0, 0}, 0x7}}, 0x1);
  // Unlike Initialize, this also resets the flags; unlike Clear, it releases the storage and drops
  // the face records.
  s.ClearAndFree();
  EXPECT_EQ(s.normals, nullptr);
  EXPECT_EQ(s.faces, nullptr);
  EXPECT_EQ(s.normalAlloc + s.faceAlloc + s.numNormals + s.numFaces, 0);
  EXPECT_EQ(s.flags, 0u);
}

// ---- interface plumbing -----------------------------------------------------------------------------

TEST(MeshNormalSpecInterface, AnswersItsIdsAndClonesWithoutParent) {
  Mesh m;
  MeshNormalSpec& s = SpecOf(m);
  EXPECT_EQ(s.GetID(), MESH_NORMAL_SPEC_INTERFACE_ID);
  EXPECT_EQ(s.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID), &s);
  EXPECT_EQ(s.GetInterface(kPipelineClientInterfaceID), &s);
  EXPECT_EQ(s.GetInterface(kBaseInterfaceID), &s);
  EXPECT_EQ(s.GetInterface(MESH_VELOCITY_INTERFACE_ID), nullptr);
  Fill(s, {Point3(1, 0, 0)}, {{{0, -1, 0}, 0x1}});
  s.flags = 0x6;
  // The clone is disposed of through DeleteInterface instead of delete. Holding it in a unique_ptr
  // means it is released even if an ASSERT below leaves the test early.
  std::unique_ptr<BaseInterface, void (*)(BaseInterface*)> clone(s.CloneInterface(nullptr),
                                                                  [](BaseInterface* b) { b->DeleteInterface(); });
  auto* copy = dynamic_cast<MeshNormalSpec*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(copy->flags, 0x6u);
  EXPECT_EQ(SpecSnapshot::Of(*copy), SpecSnapshot::Of(s));
  EXPECT_NE(copy->normals, s.normals);
}

// ---- channel operations -----------------------------------------------------------------------------

class SpecChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    Fill(src, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {{{0, 1, 2}, 0x5}, {{2, 2, -1}, 0x1}}, 0x4, 0x1);
    // All four bits are set so the tests can see which ones travel with which channel: geometry
    // brings 0xA, topology brings 0x1, and 0x4 stays behind.
    src.flags = 0xF;
    src.displayLength = 6.0f;
  }
  // Members are destroyed in reverse order, so dst goes first, in several tests while it still
  // shares arrays with src. Its destruction must leave those arrays usable for src.
  MeshNormalSpec src, dst;
};

TEST_F(SpecChannels, ShallowCopySharesTheArraysOfTheRequestedChannels) {
  dst.ShallowCopy(&src, MeshChannelGeom);
  EXPECT_EQ(dst.normals, src.normals);
  EXPECT_EQ(dst.numNormals, 3);
  EXPECT_EQ(dst.normalAlloc, src.normalAlloc);
  EXPECT_EQ(dst.normalExplicit, src.normalExplicit);
  EXPECT_EQ(dst.faces, nullptr);
  EXPECT_EQ(dst.flags, 0xAu);
  EXPECT_EQ(dst.displayLength, 6.0f);
  // The second call adds topology to the geometry taken before, so the flags combine to 0xA | 0x1
  // = 0xB instead of being replaced.
  dst.ShallowCopy(&src, MeshChannelTopo);
  EXPECT_EQ(dst.faces, src.faces);
  EXPECT_EQ(dst.numFaces, 2);
  EXPECT_EQ(dst.flags, 0xBu) << "flag 0x4 never travels";
  // A null source and a copy from itself must both do nothing. Without the self check, dst could
  // give up the arrays it is about to take.
  dst.ShallowCopy(nullptr, MeshChannelAll);
  dst.ShallowCopy(&dst, MeshChannelAll);
  EXPECT_EQ(dst.faces, src.faces);
}

TEST_F(SpecChannels, DeepCopyCopiesIntoOwnArrays) {
  dst.DeepCopy(&src, MeshChannelGeom | MeshChannelTopo);
  EXPECT_EQ(SpecSnapshot::Of(dst), SpecSnapshot::Of(src));
  EXPECT_NE(dst.normals, src.normals);
  EXPECT_NE(dst.faces, src.faces);
  EXPECT_EQ(dst.flags, 0xBu);
  MeshNormalSpec topoOnly;
  topoOnly.DeepCopy(&src, MeshChannelTopo);
  EXPECT_EQ(topoOnly.numNormals, 0);
  EXPECT_EQ(topoOnly.numFaces, 2);
  EXPECT_EQ(topoOnly.flags, 0x1u);
}

TEST_F(SpecChannels, NewAndCopyChannelsReplacesSharedArraysByCopies) {
  dst.ShallowCopy(&src, MeshChannelGeom | MeshChannelTopo);
  // Only the named channel becomes private. The faces stay shared until the second call names
  // topology too, and the capacities are carried over along with the contents.
  dst.NewAndCopyChannels(MeshChannelGeom);
  EXPECT_NE(dst.normals, src.normals);
  EXPECT_EQ(dst.faces, src.faces);
  EXPECT_EQ(dst.normalAlloc, src.normalAlloc);
  dst.NewAndCopyChannels(MeshChannelTopo | MeshChannelGeom);
  EXPECT_NE(dst.faces, src.faces);
  EXPECT_EQ(SpecSnapshot::Of(dst), SpecSnapshot::Of(src));
  // Records beyond the count in the copy are new records.
  EXPECT_EQ(dst.faceAlloc, src.faceAlloc);
}

TEST_F(SpecChannels, NewAndCopyChannelsWithoutStorageKeepsSharingAndWritesStillCopy) {
  dst.ShallowCopy(&src, MeshChannelGeom | MeshChannelTopo);
  VornSDK::Testing::DebugPrintCapture capture;
  VornSDK::Testing::FailNthAllocation(1);
  dst.NewAndCopyChannels(MeshChannelGeom);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(dst.normals, src.normals);
  EXPECT_NE(capture.Text().find("stay shared"), std::string::npos) << capture.Text();
  const SpecSnapshot before = SpecSnapshot::Of(src);
  // The arrays are still shared because the private copy failed, so each writing operation has to
  // obtain its own copy first. SetNormal writes to both the normals and the face records;
  // Transform changes normals in place. With three normals present, the new one gets id 3.
  dst.SetNormal(0, 0, Point3(0, -1, 0));
  dst.Transform(Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3()));
  EXPECT_EQ(SpecSnapshot::Of(src), before) << "a write through the copy never reaches the source";
  EXPECT_EQ(dst.GetNormalIndex(0, 0), 3);
}

TEST_F(SpecChannels, FreeAndZeroChannels) {
  dst.DeepCopy(&src, MeshChannelGeom | MeshChannelTopo);
  // Freeing topology alone keeps the three normals, yet all flags are cleared, including those
  // that came with the geometry. ZeroChannels further down behaves the same way with the roles
  // exchanged.
  dst.FreeChannels(MeshChannelTopo, 0);
  EXPECT_EQ(dst.faces, nullptr);
  EXPECT_EQ(dst.numFaces + dst.faceAlloc, 0);
  EXPECT_EQ(dst.numNormals, 3);
  EXPECT_EQ(dst.flags, 0u);
  dst.FreeChannels(MeshChannelTopo, 1);
  EXPECT_EQ(dst.normals, nullptr) << "zeroOthers zeroes the geometry too";
  EXPECT_EQ(dst.normalExplicit.GetSize(), 0);

  dst.DeepCopy(&src, MeshChannelGeom | MeshChannelTopo);
  dst.ZeroChannels(MeshChannelGeom);
  EXPECT_EQ(dst.normals, nullptr);
  EXPECT_EQ(dst.numNormals + dst.normalAlloc, 0);
  EXPECT_EQ(dst.numFaces, 2);
  EXPECT_EQ(dst.flags, 0u);
}

TEST_F(SpecChannels, AppendAllChannelsAppends) {
  dst.DeepCopy(&src, MeshChannelGeom | MeshChannelTopo);
  dst.AppendAllChannels(&src);
  EXPECT_EQ(dst.numNormals, 6);
  // The target had two faces, so source face 1 lands at index 3. Its ids {2, 2, -1} move up by
  // three normals to {5, 5, -1}.
  EXPECT_EQ(Record(dst, 3), (std::array<int, 4>{5, 5, -1, 1}));
  dst.AppendAllChannels(nullptr);
  EXPECT_EQ(dst.numNormals, 6);
}

// Two meshes whose specs share through a shallow copy, then every sequence of
// three channel operations and writes on either of them: each spec always
// holds what a value model says (so the source keeps its normals), and
// AddressSanitizer sees no double free or use after free.
namespace sharing {

// Holds plain values with no sharing, so a change to one model cannot reach the other. Selection,
// flags and capacities are not part of it and are therefore not compared in the sequences.
struct Model {
  std::vector<Point3> normals;
  std::vector<int> explicitBits;
  std::vector<std::array<int, 4>> faces;
};

Model ModelOf(const MeshNormalSpec& s) {
  SpecSnapshot snap = SpecSnapshot::Of(s);
  return {snap.normals, snap.explicitBits, snap.faces};
}

bool Same(const MeshNormalSpec& s, const Model& m) {
  const Model actual = ModelOf(s);
  // The sizes have to match before the loop, which indexes both lists by the model's length.
  if (actual.normals.size() != m.normals.size()) return false;
  for (std::size_t i = 0; i < m.normals.size(); ++i)
    if (!(actual.normals[i] == m.normals[i])) return false;
  return actual.explicitBits == m.explicitBits && actual.faces == m.faces;
}

struct World {
  std::unique_ptr<Mesh> mesh[2];
  Model model[2];
  // Dereferences the result directly, so each mesh must own a spec at all times. That is why both
  // building the world and remaking a mesh call SpecifyNormals.
  MeshNormalSpec& Spec(int i) { return *mesh[i]->GetSpecifiedNormals(); }
};

void MakeSource(World& w) {
  for (auto& m : w.mesh) {
    m = std::make_unique<Mesh>();
    m->SpecifyNormals();
  }
  MeshNormalSpec& s = w.Spec(0);
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {{{0, 1, 2}, 0x5}, {{2, 2, -1}, 0x1}}, 0x4);
  w.model[0] = ModelOf(s);
  // Shares through the Mesh call rather than the spec's own, so both levels are exercised. From
  // here both specs hold the same arrays, while the models are separate copies.
  w.mesh[1]->ShallowCopy(w.mesh[0].get(), MeshChannelTopo | MeshChannelGeom);
  w.model[1] = w.model[0];
}

struct Step {
  const char* name;
  // Runs the step on mesh `t` (the other is 1 - t) and updates the model.
  std::function<void(World&, int)> run;
};

std::vector<Step> Steps() {
  // The steps capture this by value, because they outlive the function that declares it.
  const Model empty;
  return {
      {"free all", [empty](World& w, int t) {
         w.mesh[t]->FreeChannels(MeshChannelAll, 0);
         w.model[t] = empty;
       }},
      {"free topo zero others", [empty](World& w, int t) {
         // The second argument also zeroes the channels not named, so the geometry goes with the
         // topology and the whole model is emptied.
         w.mesh[t]->FreeChannels(MeshChannelTopo, 1);
         w.model[t] = empty;
       }},
      {"zero geometry", [](World& w, int t) {
         // Leaves the face records with ids that no longer name any normal. Later steps can append
         // such records, which is how the dropping of ids is reached.
         w.Spec(t).ZeroChannels(MeshChannelGeom);
         w.model[t].normals.clear();
         w.model[t].explicitBits.clear();
       }},
      {"private copies", [](World& w, int t) { w.mesh[t]->NewAndCopyChannels(MeshChannelTopo | MeshChannelGeom); }},
      {"shallow copy from other", [](World& w, int t) {
         w.mesh[t]->ShallowCopy(w.mesh[1 - t].get(), MeshChannelTopo | MeshChannelGeom);
         w.model[t] = w.model[1 - t];
       }},
      {"deep copy from other", [](World& w, int t) {
         w.mesh[t]->DeepCopy(w.mesh[1 - t].get(), MeshChannelTopo | MeshChannelGeom);
         w.model[t] = w.model[1 - t];
       }},
      {"append other", [](World& w, int t) {
         w.Spec(t).AppendAllChannels(&w.Spec(1 - t));
         Model& m = w.model[t];
         const Model o = w.model[1 - t];
         // Taken before the insertion below; afterwards the size would include the appended
         // normals and every id would be shifted too far.
         const int base = static_cast<int>(m.normals.size());
         m.normals.insert(m.normals.end(), o.normals.begin(), o.normals.end());
         m.explicitBits.insert(m.explicitBits.end(), o.explicitBits.begin(), o.explicitBits.end());
         const int added = static_cast<int>(o.normals.size());
         for (auto f : o.faces) {
           for (int k = 0; k < 3; ++k) {
             if (f[k] < 0) continue;
             // If the other spec lost its geometry, added is 0 and no id qualifies: {0, 1, 2} with
             // 0x5 is appended as {-1, -1, -1} with 0. Otherwise an id moves up by base, so 2
             // behind three normals becomes 5.
             if (f[k] < added) {
               f[k] += base;
             } else {
               // An id that names none of the appended normals is dropped.
               f[k] = -1;
               f[3] &= ~(1 << k);
             }
           }
           m.faces.push_back(f);
         }
       }},
      {"set a normal", [](World& w, int t) {
         MeshNormalSpec& s = w.Spec(t);
         Model& m = w.model[t];
         s.SetNormal(0, 1, Point3(0, 0, -1));
         // Without a face 0 the call above changes nothing, not even the normal count, so the
         // model has to stay as it is too.
         if (m.faces.empty()) return;
         m.normals.push_back(Point3(0, 0, -1));
         m.explicitBits.push_back(1);
         m.faces[0][1] = static_cast<int>(m.normals.size()) - 1;
         m.faces[0][3] |= 0x2;
       }},
      {"transform", [](World& w, int t) {
         // The rows are the images of the axes: x goes to y and y to -x, a quarter turn about z.
         // So (x, y, z) becomes (-y, x, z), as the model computes. With components of 0 and 1 or
         // -1 the result is exact and can be compared without a tolerance.
         w.Spec(t).Transform(Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3()));
         for (Point3& n : w.model[t].normals) n = Point3(-n.y, n.x, n.z);
       }},
      {"destroy and remake", [empty](World& w, int t) {
         // The new mesh is built first and the assignment then destroys the old one, possibly
         // while the other mesh still shares its arrays. Those must outlive it.
         w.mesh[t] = std::make_unique<Mesh>();
         w.mesh[t]->SpecifyNormals();
         w.model[t] = empty;
       }},
  };
}

}  // namespace sharing

TEST(MeshNormalSpecSharing, EverySequenceOfOperationsOnTwoSharingMeshesStaysConsistent) {
  using namespace sharing;
  const std::vector<Step> steps = Steps();
  // Keeps the render-normal worker running between the sequences' meshes.
  Mesh keeper;
  // Each step can be aimed at either mesh, so ten steps give 20 choices and three nested loops
  // give 8000 sequences.
  const int choices = static_cast<int>(steps.size()) * 2;
  int sequences = 0;
  for (int a = 0; a < choices; ++a) {
    for (int b = 0; b < choices; ++b) {
      for (int c = 0; c < choices; ++c) {
        World w;
        MakeSource(w);
        std::string trace;
        for (int pick : {a, b, c}) {
          // One number encodes both step and target: 7 means step 3, private copies, on mesh 1,
          // which the trace calls B.
          const Step& step = steps[pick / 2];
          const int target = pick % 2;
          trace += std::string(target ? " B:" : " A:") + step.name;
          step.run(w, target);
          // Both meshes are checked after every step, not just the target. A write or release that
          // wrongly went through shared arrays shows up in the mesh the step did not touch, and
          // the trace tells which steps led there.
          for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(Same(w.Spec(i), w.model[i])) << "mesh " << i << " after" << trace << "\n  holds "
                                                     << SpecSnapshot::Of(w.Spec(i));
          }
        }
        ++sequences;
      }
    }
  }
  EXPECT_EQ(sequences, choices * choices * choices);
}

TEST(MeshNormalSpecSharing, TheSourceKeepsItsNormalsWhenTheCopyFreesFirstAndTheCopyWhenTheSourceDies) {
  auto src = std::make_unique<Mesh>();
  MeshNormalSpec& s = SpecOf(*src);
  Fill(s, {Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 1}, 0x7}});
  const SpecSnapshot kept = SpecSnapshot::Of(s);
  {
    Mesh copy;
    copy.ShallowCopy(src.get(), MeshChannelTopo | MeshChannelGeom);
    ASSERT_EQ(copy.GetSpecifiedNormals()->normals, s.normals);
    // The copy gives up its share explicitly and is then destroyed at the end of the block.
    // Neither may release or empty the arrays the source still uses.
    copy.FreeChannels(MeshChannelAll, 1);
  }
  EXPECT_EQ(SpecSnapshot::Of(s), kept);

  Mesh copy;
  copy.ShallowCopy(src.get(), MeshChannelTopo | MeshChannelGeom);
  // Now the source goes first. The reference s dangles from here on, so the check compares the
  // copy with the snapshot taken earlier.
  src.reset();
  EXPECT_EQ(SpecSnapshot::Of(*copy.GetSpecifiedNormals()), kept) << "the copy's arrays outlive the source";
}

// ---- Mesh members ---------------------------------------------------------------------------------

TEST(MeshSpecifiedNormals, GetNeverCreatesSpecifyCreatesAndBinds) {
  Mesh m;
  // Comparing the interface count shows that neither the const nor the non-const getter creates a
  // spec as a side effect.
  const int before = m.NumInterfaces();
  EXPECT_EQ(m.GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(static_cast<const Mesh&>(m).GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(m.NumInterfaces(), before);
  m.SpecifyNormals();
  MeshNormalSpec* spec = m.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->parent, &m);
  EXPECT_EQ(spec->numFaces, 0);
  // Simulates a spec that lost its binding. The next SpecifyNormals must find this spec and set
  // its parent, not create a second one.
  spec->parent = nullptr;
  m.SpecifyNormals();
  EXPECT_EQ(m.GetSpecifiedNormals(), spec) << "one spec per mesh";
  EXPECT_EQ(spec->parent, &m) << "a spec without a parent is bound again";
}

TEST(MeshSpecifiedNormals, ClearLeavesAnEmptySpec) {
  Mesh m;
  // Called on a mesh that has no spec, this creates an empty one. The later call finds a filled
  // spec and must empty that same object, so pointers to it stay valid.
  m.ClearSpecifiedNormals();
  MeshNormalSpec* spec = m.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->numNormals + spec->numFaces, 0);
  Fill(*spec, {Point3(1, 0, 0)}, {{{0, 0, 0}, 7}});
  spec->flags = 3;
  m.ClearSpecifiedNormals();
  EXPECT_EQ(m.GetSpecifiedNormals(), spec);
  EXPECT_EQ(spec->normals, nullptr);
  EXPECT_EQ(spec->faces, nullptr);
  EXPECT_EQ(spec->flags, 0u);
}

TEST(MeshSpecifiedNormals, CopyBasicsCopiesVerticesFacesAndLevelsOnly) {
  Mesh src;
  BuildBox(src, true);
  src.selLevel = MESH_FACE;
  src.dispFlags = 0x42;
  src.setMapSupport(1);
  MeshNormalSpec& spec = SpecOf(src);
  spec.SetNumFaces(12);
  Mesh dst;
  // Both meshes have a spec before the copy. This tells apart two effects: the source's spec is
  // not carried over, and the target's own does not survive either.
  dst.SpecifyNormals();
  dst.CopyBasics(src);
  ASSERT_EQ(dst.numVerts, 8);
  ASSERT_EQ(dst.numFaces, 12);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst.verts[i], src.verts[i]);
  // Compares the complete face records byte by byte, so every field of a face has to be copied,
  // not only its vertex indexes.
  EXPECT_EQ(std::memcmp(static_cast<Face*>(dst.faces), static_cast<Face*>(src.faces), 12 * sizeof(Face)), 0);
  EXPECT_EQ(dst.selLevel, MESH_FACE);
  EXPECT_EQ(dst.dispFlags, 0x42u);
  EXPECT_EQ(dst.mapSupport(1), 0) << "maps are not copied";
  EXPECT_EQ(dst.GetSpecifiedNormals(), nullptr) << "FreeAll drops the interfaces; specified normals are not copied";
  EXPECT_NE(dst.verts, src.verts);

  // CopyBasics frees the target first, so with source and target the same it would wipe the data
  // it is about to read. It has to notice this case before freeing.
  src.CopyBasics(src);
  EXPECT_EQ(src.numFaces, 12) << "copying a mesh onto itself changes nothing";
}

}  // namespace
