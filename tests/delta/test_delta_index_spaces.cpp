// Mesh deltas as a whole: the three index spaces and the translation between
// them (look-up tables, survivor index, PostVIndex), creation from a mesh,
// clearing, the channel look-ups, and re-basing on other input counts.
#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "delta_fixtures.h"
#include "mesh_delta.h"
#include "util_exceptions.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildStrip;
using vorn_test::CreatedCorners;
using vorn_test::SetBits;
using vorn_test::StripDelta;
using vorn_test::Tri;

static_assert(!std::is_copy_constructible_v<MeshDelta> && !std::is_copy_assignable_v<MeshDelta>,
              "a delta owns arrays and interfaces: copying it would free them twice");

// Copies a raw look-up table into a vector so that length and contents compare in one check. The
// count must come from the table's own size field, vlutSize or flutSize, since the pointer carries
// no length.
std::vector<DWORD> Table(const DWORD* t, int n) { return std::vector<DWORD>(t, t + n); }

TEST(DeltaLifecycle, NewDeltaIsEmptyWithTwoHiddenSupportBits) {
  MeshDelta d;
  EXPECT_EQ(d.vnum, 0u);
  EXPECT_EQ(d.fnum, 0u);
  EXPECT_EQ(d.hmapSupport.GetSize(), 2);
  EXPECT_TRUE(d.hmapSupport.IsEmpty());
  EXPECT_EQ(d.mapSupport.GetSize(), 0);
  EXPECT_EQ(d.map, nullptr);
  EXPECT_EQ(d.vd, nullptr);
  EXPECT_EQ(d.vlut, nullptr);
  EXPECT_EQ(d.flut, nullptr);
  EXPECT_FALSE(d.HasMapChannels());
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaLifecycle, InitToMeshTakesCountsChannelsAndSelections) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.setNumMaps(4, 1);
  // The vertex counts become 2, 3 and 5, one distinct value per channel, so channels swapped
  // during the copy would show up below.
  for (int mp : {-1, 0, 2}) {
    mesh.setMapSupport(mp, 1);
    mesh.setNumMapVerts(mp, 3 + mp);
  }
  mesh.setNumVData(3, 0);
  mesh.VertSel().Set(4);
  mesh.FaceSel().Set(1);
  mesh.EdgeSel().Set(5);
  mesh.VertHide().Set(2);

  MeshDelta d(mesh);
  EXPECT_EQ(d.vnum, 6u);
  EXPECT_EQ(d.fnum, 4u);
  EXPECT_EQ(d.mapSupport.GetSize(), 4);
  // The range starts at the hidden channel -2 and ends at 3, so unsupported channels are tested on
  // both sides: -2, 1 and 3 must report false.
  for (int mp = -2; mp < 4; ++mp) {
    SCOPED_TRACE(mp);
    const bool held = mp == -1 || mp == 0 || mp == 2;
    EXPECT_EQ(d.GetMapSupport(mp), held);
    if (held) {
      EXPECT_EQ(d.Map(mp).vnum, static_cast<DWORD>(3 + mp));
      EXPECT_EQ(d.Map(mp).fnum, 4u);
    }
  }
  EXPECT_TRUE(d.HasMapChannels());
  // Every vertex-data slot is held, whether the mesh uses it or not.
  EXPECT_EQ(d.vdSupport.GetSize(), 3);
  EXPECT_EQ(d.vdSupport.NumberSet(), 3);
  EXPECT_EQ(SetBits(d.vsel), std::vector<int>{4});
  EXPECT_EQ(SetBits(d.fsel), std::vector<int>{1});
  EXPECT_EQ(SetBits(d.esel), std::vector<int>{5});
  EXPECT_EQ(SetBits(d.vhide), std::vector<int>{2});
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaLifecycle, ClearAllOpsKeepsCountsChannelsAndTables) {
  StripDelta s(6);
  MeshDelta& d = s.d;
  d.AddMap(1);
  d.AddVertexData(0);
  const DWORD v[2] = {1, 4};
  d.VClone(v, 2);
  d.Move(0, Point3(1, 0, 0));
  const Face f = Tri(0, 6, 7);
  d.FCreate(&f, 1);
  d.CreateDefaultMapFaces(1);
  // The deletion sets are sized to the output counts at this point: 6 input vertices plus 2 clones
  // give 8 bits, 4 input faces plus 1 created face give 5.
  d.VDelete(Bits(8, {2}));
  d.FDelete(Bits(5, {0}));
  d.FChange(1, 0x8, 0x8);
  d.vsel.Set(0);
  d.UpdateLUTs(0, 0);
  ASSERT_NE(d.vlut, nullptr);
  EXPECT_DELTA_SOUND(d);

  d.ClearAllOps();
  EXPECT_EQ(d.vnum, 6u);
  EXPECT_EQ(d.fnum, 4u);
  EXPECT_TRUE(d.GetMapSupport(1));
  EXPECT_EQ(d.mapSupport.GetSize(), 2);
  EXPECT_TRUE(d.vdSupport[0]);
  EXPECT_EQ(d.vd[0].out, nullptr);
  // The vertex table is still present after clearing although the deletion it was built with is
  // gone, so the soundness check at the end also covers its agreement with the new numbering.
  EXPECT_NE(d.vlut, nullptr);
  EXPECT_EQ(d.vMove.Count() + d.vClone.Count() + d.fCreate.Count() + d.fChange.Count(), 0);
  EXPECT_EQ(d.Map(1).fCreate.Count(), 0);
  EXPECT_EQ(d.vDelete.NumberSet() + d.fDelete.NumberSet(), 0);
  // The selection shrinks back to the input count: the bits for the two clones go, and so does the
  // bit set on vertex 0.
  EXPECT_EQ(d.vsel.GetSize(), 6);
  EXPECT_TRUE(d.vsel.IsEmpty());
  EXPECT_EQ(d.esel.GetSize(), 12);
  EXPECT_DELTA_SOUND(d);
}

// ---------------------------------------------------------------------------
// Translation between the spaces

TEST(DeltaIndexSpaces, WithoutDeletionsIndicesTranslateToThemselves) {
  StripDelta s(5);
  const DWORD v[1] = {3};
  s.d.VClone(v, 1);
  // Identity must hold past the 6 output vertices as well, and UNDEFINED must pass through
  // unchanged instead of being offset or wrapped.
  for (DWORD o : {0u, 4u, 5u, 6u, 1000u, 0x7FFFFFFFu, UNDEFINED}) {
    EXPECT_EQ(s.d.VLut(o), o);
    EXPECT_EQ(s.d.FLut(o), o);
    EXPECT_EQ(s.d.PostVIndex(o), o);
    EXPECT_EQ(s.d.PostFIndex(o), o);
  }
}

TEST(DeltaIndexSpaces, OneDeletedVertexAndTwoClones) {
  // vnum 5, vertex 1 deleted, two clones: output 0..5 are internal
  // 0, 2, 3, 4, 5, 6.
  StripDelta s(5);
  MeshDelta& d = s.d;
  const DWORD v[2] = {0, 3};
  d.VClone(v, 2);
  const DWORD gone = 1;
  d.VDelete(&gone, 1);
  EXPECT_DELTA_SOUND(d);
  // The first pass runs before UpdateLUTs and the second after it. Both expect the same answers,
  // because a table may change how a look-up is done but not its result.
  for (bool withTable : {false, true}) {
    SCOPED_TRACE(withTable);
    if (withTable) {
      d.UpdateLUTs(0, 0);
      ASSERT_EQ(d.vlutSize, 6);
      EXPECT_EQ(Table(d.vlut, d.vlutSize), (std::vector<DWORD>{0, 2, 3, 4, 5, 6}));
    }
    const DWORD expected[] = {0, 2, 3, 4, 5, 6};
    for (DWORD o = 0; o < 6; ++o) EXPECT_EQ(d.VLut(o), expected[o]) << o;
    // Beyond the table the numbering continues after the last entry.
    EXPECT_EQ(d.VLut(6), 7u);
    EXPECT_EQ(d.PostVIndex(1), UNDEFINED);
    // PostVIndex goes from internal to output numbers. Internal 5 is the first clone, and one
    // deleted vertex lies below it, so its output number is 4.
    EXPECT_EQ(d.PostVIndex(5), 4u);
    EXPECT_EQ(d.PostVIndex(0), 0u);
    EXPECT_EQ(d.PostVIndex(2), 1u);
    EXPECT_DELTA_SOUND(d);
  }
}

TEST(DeltaIndexSpaces, PostIndexEndsWhenTheFirstVerticesAreDeleted) {
  // Every look-up ends, also for the first vertices deleted.
  StripDelta s(4);
  const DWORD gone[2] = {0, 1};
  s.d.VDelete(gone, 2);
  for (bool withTable : {false, true}) {
    if (withTable) s.d.UpdateLUTs(0, 0);
    EXPECT_EQ(s.d.PostVIndex(0), UNDEFINED);
    EXPECT_EQ(s.d.PostVIndex(1), UNDEFINED);
    EXPECT_EQ(s.d.PostVIndex(2), 0u);
    EXPECT_EQ(s.d.PostVIndex(3), 1u);
  }
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaIndexSpaces, LookUpBeyondAnEmptyTableReachesTheFirstClone) {
  // Every input vertex deleted, nothing created: the table is empty, and
  // the next clone is output 0 = internal vnum.
  StripDelta s(4);
  // This overload takes a set with one bit per vertex, where the other tests pass an array of
  // indices with a count.
  s.d.VDelete(Bits(4, {0, 1, 2, 3}));
  s.d.UpdateLUTs(0, 0);
  EXPECT_EQ(s.d.vlutSize, 0);
  EXPECT_EQ(s.d.vlut, nullptr);
  EXPECT_EQ(s.d.VLut(0), 4u);
  const Point3 p(1, 2, 3);
  EXPECT_EQ(s.d.VCreate(&p, 1), 0u);
  EXPECT_EQ(s.d.VLut(0), 4u);
  s.d.Move(0, Point3(1, 0, 0));
  // Output 0 is internal 4, a clone, so the move is added to the clone's own vector: (1, 2, 3)
  // plus (1, 0, 0) gives (2, 2, 3).
  EXPECT_EQ(s.d.vClone[0].dv, Point3(2, 2, 3));
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaIndexSpaces, CloneAfterATableEndingOnDeletedVerticesIsReached) {
  // The table (0, 1) ends on input vertex 1 while vertex 2 is deleted: a
  // clone appended afterwards is internal 3, not 2.
  StripDelta s(3);
  const DWORD gone = 2;
  s.d.VDelete(&gone, 1);
  s.d.UpdateLUTs(0, 0);
  ASSERT_EQ(Table(s.d.vlut, s.d.vlutSize), (std::vector<DWORD>{0, 1}));
  // With a null point array the new vertex starts at zero, which is why its vector equals the bare
  // move of (0, 1, 0) further down.
  const DWORD first = s.d.VCreate(nullptr, 1);
  EXPECT_EQ(first, 2u);
  // Adding one to the last table entry would give 2, the deleted vertex. The look-up has to pass
  // over deleted input vertices before it reaches the clones.
  EXPECT_EQ(s.d.VLut(2), 3u);
  s.d.Move(2, Point3(0, 1, 0));
  // An empty move table shows that the move was not recorded against an input vertex. It went into
  // the clone's vector instead.
  EXPECT_EQ(s.d.vMove.Count(), 0);
  EXPECT_EQ(s.d.vClone[0].dv, Point3(0, 1, 0));
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaIndexSpaces, UpdateLUTsLeavesRoomForElementsToCome) {
  StripDelta s(6);
  s.d.VDelete(Bits(6, {0, 3}));
  s.d.FDelete(Bits(4, {2}));
  // The arguments are the extra vertices and faces to make room for. Four surviving vertices plus
  // 2 give six entries, the last two being 6 and 7; three surviving faces plus 1 give four, ending
  // on 4.
  s.d.UpdateLUTs(2, 1);
  EXPECT_EQ(Table(s.d.vlut, s.d.vlutSize), (std::vector<DWORD>{1, 2, 4, 5, 6, 7}));
  EXPECT_EQ(Table(s.d.flut, s.d.flutSize), (std::vector<DWORD>{0, 1, 3, 4}));
  s.d.ClearLUTs();
  EXPECT_EQ(s.d.vlut, nullptr);
  EXPECT_EQ(s.d.flutSize, 0);
  // The answer is the same without a table: survivors 1, 2, 4 and 5 take outputs 0 to 3, so output
  // 4 is the first number past the input vertices, 6.
  EXPECT_EQ(s.d.VLut(4), 6u);
}

TEST(DeltaIndexSpaces, DeletionsDiscardTheTablesTheyMakeStale) {
  StripDelta s(8);
  s.d.UpdateLUTs(0, 0);
  const DWORD v = 2;
  s.d.VDelete(&v, 1);
  EXPECT_EQ(s.d.vlut, nullptr);
  EXPECT_NE(s.d.flut, nullptr);  // the face numbering did not change
  EXPECT_EQ(s.d.VLut(2), 3u);
  // Both tables have to exist again before the face deletion, so that the checks can tell which
  // one it discards.
  s.d.UpdateLUTs(0, 0);
  const DWORD f = 0;
  s.d.FDelete(&f, 1);
  EXPECT_EQ(s.d.flut, nullptr);
  EXPECT_NE(s.d.vlut, nullptr);
  EXPECT_EQ(s.d.FLut(0), 1u);
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaIndexSpaces, RandomDeletionsMatchAPlainRenumbering) {
  // The checker compares VLut, FLut, PostVIndex, PostFIndex and the tables
  // with a numbering made by walking the sets.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int nv = 3 + static_cast<int>(rng() % 300);
    StripDelta s(nv);
    MeshDelta& d = s.d;
    for (int step = 0; step < 6; ++step) {
      const int what = static_cast<int>(rng() % 4);
      if (what == 0) {
        std::vector<DWORD> list;
        // The list may be empty, may repeat an index and may hold up to two indices past the last
        // output vertex. VDelete has to leave a sound delta in each case.
        for (int k = 0, n = static_cast<int>(rng() % 5); k < n; ++k) list.push_back(rng() % (d.OutVNum() + 2));
        d.VDelete(list.data(), static_cast<int>(list.size()));
      } else if (what == 1) {
        // The set is sized from the current output face count, which changes as earlier steps
        // delete and create faces.
        BitArray set(static_cast<int>(d.OutFNum()));
        for (int i = 0; i < set.GetSize(); ++i)
          if (rng() % 4 == 0) set.Set(i);
        d.FDelete(set);
      } else if (what == 2 && d.OutVNum() > 0) {
        const DWORD src = rng() % d.OutVNum();
        d.VClone(&src, 1);
        // OutVNum is read again after the clone was added, so a corner may refer to the new
        // vertex. Corners may also coincide.
        const Face f = Tri(rng() % d.OutVNum(), rng() % d.OutVNum(), rng() % d.OutVNum());
        d.FCreate(&f, 1);
      } else {
        d.UpdateLUTs(static_cast<int>(rng() % 3), static_cast<int>(rng() % 3));
      }
      // The check runs after each step, not once per round, so the message names the operation
      // that broke the delta.
      ASSERT_EQ(vorn_test::DeltaInvariantViolation(d), "") << "step " << step;
    }
  }
}

// ---------------------------------------------------------------------------
// Channel look-ups

TEST(DeltaChannels, MapLooksUpHiddenAndNumberedChannels) {
  MeshDelta d;
  d.SetMapNum(3, false);
  EXPECT_EQ(&d.Map(-1), &d.hmap[0]);
  EXPECT_EQ(&d.Map(-2), &d.hmap[1]);
  EXPECT_EQ(&d.Map(2), &d.map[2]);
  for (int mp : {-3, 3, 100})
    EXPECT_THROW(d.Map(mp), VornSDK::Util::OutOfRangeException) << mp;
  // For numbers outside the channel range the support query answers false, whereas Map throws.
  // Callers can therefore test a channel number before looking it up.
  EXPECT_FALSE(d.GetMapSupport(-3));
  EXPECT_FALSE(d.GetMapSupport(3));
  d.hmapSupport.Set(1);
  EXPECT_TRUE(d.GetMapSupport(-2));
  EXPECT_TRUE(d.HasMapChannels());
}

// ---------------------------------------------------------------------------
// Re-basing

TEST(DeltaRebase, SmallerVertexCountDropsClonesCornersAndFlags) {
  StripDelta s(10);
  MeshDelta& d = s.d;
  d.AddVertexData(0);
  const DWORD src[3] = {2, 8, 5};  // clones 10, 11, 12; clone 11 depends on vertex 8
  d.VClone(src, 3);
  d.vsel.ClearAll();
  d.vsel.Set(12);  // clone 12 (output 12) is selected
  float values[13];
  // Each value equals its vertex's output number before the re-base, so the list read back later
  // shows directly which entries survived and in what order.
  for (int i = 0; i < 13; ++i) values[i] = static_cast<float>(i);
  d.vd[0].Set(0, values, 13);
  const Face faces[2] = {Tri(0, 9, 10), Tri(1, 2, 12)};
  d.FCreate(faces, 2);
  // The three targets cover three outcomes: 11 is a clone that gets dropped, 12 is a clone that
  // survives as 9, and 9 is an input vertex that gets dropped. Only the middle corner's flag, 0x2,
  // is left.
  const DWORD to[3] = {11, 12, 9};
  d.FRemap(0, 0x7, to);
  d.Move(9, Point3(1, 0, 0));
  ASSERT_EQ(vorn_test::DeltaInvariantViolation(d), "");

  // Input vertices 8 and 9 go, and clone 11 goes with its source 8. Of 13 output vertices 10
  // remain: 0 to 7 and two clones.
  d.SetInVNum(8);
  EXPECT_EQ(d.vnum, 8u);
  ASSERT_EQ(d.vClone.Count(), 2);
  EXPECT_EQ(d.vClone[0].vid, 2u);
  EXPECT_EQ(d.vClone[1].vid, 5u);
  // Created corners on dropped vertices become 0, clones follow their new
  // numbers (10 -> 8, 12 -> 9).
  EXPECT_EQ(CreatedCorners(d), (std::vector<std::vector<DWORD>>{{0, 0, 8}, {1, 2, 9}}));
  ASSERT_EQ(d.fRemap.Count(), 1);
  EXPECT_EQ(d.fRemap[0].flags, 0x2u);
  EXPECT_EQ(d.fRemap[0].v[1], 9u);
  // The move of vertex 9 stays in the table.
  EXPECT_EQ(d.vMove.Count(), 1);
  // The selected clone is still selected at its new output position, and
  // the data of the dropped vertices and clone went with them.
  EXPECT_EQ(SetBits(d.vsel), std::vector<int>{9});
  EXPECT_EQ(vorn_test::Floats(*d.vd[0].out), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 10, 12}));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaRebase, LargerVertexCountInsertsUnselectedDefaultVertices) {
  StripDelta s(5);
  MeshDelta& d = s.d;
  d.AddVertexData(1);  // channel 1 defaults to 1.0
  // UNDEFINED in the source list makes a clone with no source vertex. The two clones are outputs 5
  // and 6 until the input count grows.
  const DWORD src[2] = {UNDEFINED, 4};
  d.VClone(src, 2);  // the absolute clone is selected
  float values[7] = {0, 0, 0, 0, 0, 5, 6};
  d.vd[1].Set(0, values, 7);
  const Face f = Tri(0, 5, 6);
  d.FCreate(&f, 1);
  d.SetInVNum(7);
  EXPECT_EQ(d.OutVNum(), 9u);
  EXPECT_EQ(SetBits(d.vsel), std::vector<int>{7});
  // The new input vertices 5 and 6 take the channel default of 1, while the clones keep their
  // values 5 and 6 and shift to outputs 7 and 8.
  EXPECT_EQ(vorn_test::Floats(*d.vd[1].out), (std::vector<float>{0, 0, 0, 0, 0, 1, 1, 5, 6}));
  EXPECT_EQ(CreatedCorners(d), (std::vector<std::vector<DWORD>>{{0, 7, 8}}));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaRebase, VertexCountWithDeletionsKeepsTheDeletedBitsBelowIt) {
  StripDelta s(10);
  s.d.VDelete(Bits(10, {1, 9}));
  const DWORD src = 0;
  s.d.VClone(&src, 1);
  s.d.vsel.Set(8);  // the clone
  s.d.SetInVNum(9);
  EXPECT_EQ(s.d.DeletedVertCount(), 1u);
  EXPECT_EQ(s.d.OutVNum(), 9u);
  EXPECT_EQ(SetBits(s.d.vsel), std::vector<int>{8});
  // The clone stays at output 8 but its internal number falls from 10 to 9. Dropping vertex 9
  // removes one input vertex and one deletion together, so the eight survivors before the clone
  // are unchanged.
  EXPECT_EQ(s.d.VLut(8), 9u);
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaRebase, FaceCountMovesCreatedFaceSelectionAndDropsEntries) {
  StripDelta s(10);  // 8 faces
  MeshDelta& d = s.d;
  const Face f = Tri(0, 1, 2);
  d.FCreate(&f, 1);  // face 8
  d.fsel.Set(8);
  // Edges are numbered three per face, so bit 25 is edge 1 of face 8. It has to move along with
  // the created face.
  d.esel.Set(25);
  for (DWORD face : {2u, 6u, 7u}) d.FChange(face, 0x8, 0x8);
  d.FSmooth(7, 1, 0);
  const DWORD to[3] = {3, 4, 5};
  d.FRemap(6, 0x1, to);
  // Both passes work on the same delta: the count first shrinks from 8 to 6, then grows to 9. The
  // created face and its edge bit go to 6 and 19, then to 9 and 28. Entries for faces 6 and 7 are
  // dropped in the first pass and must not return in the second.
  for (auto [nf, selected] : {std::pair{6, 6}, {9, 9}}) {
    SCOPED_TRACE(nf);
    d.SetInFNum(nf);
    EXPECT_EQ(d.fnum, static_cast<DWORD>(nf));
    EXPECT_EQ(SetBits(d.fsel), std::vector<int>{selected});
    EXPECT_EQ(SetBits(d.esel), std::vector<int>{3 * selected + 1});
    EXPECT_EQ(vorn_test::Fids(d.fChange), std::vector<DWORD>{2});
    EXPECT_EQ(d.fSmooth.Count(), 0);
    EXPECT_EQ(d.fRemap.Count(), 0);
    EXPECT_DELTA_SOUND(d);
  }
}

TEST(DeltaRebase, FaceCountCutsTheDeletionSet) {
  StripDelta s(10);
  s.d.FDelete(Bits(8, {1, 7}));
  // The deleted bit of face 7 is cut off with the face, while that of face 1 stays, so output face
  // 1 is still internal face 2.
  s.d.SetInFNum(6);
  EXPECT_EQ(s.d.fDelete.GetSize(), 6);
  EXPECT_EQ(s.d.DeletedFaceCount(), 1u);
  EXPECT_EQ(s.d.FLut(1), 2u);
  EXPECT_DELTA_SOUND(s.d);
}

}  // namespace
