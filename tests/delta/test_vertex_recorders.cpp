// The vertex recorders of a delta: moves, the move-table search, clones,
// created vertices and deletions, with the delta's invariants checked after
// every call.
#include <gtest/gtest.h>

#include <random>

#include "debug_print.h"
#include "delta_fixtures.h"
#include "mesh_delta.h"
#include "util_exceptions.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildStrip;
using vorn_test::CreatedCorners;
using vorn_test::Floats;
using vorn_test::SetBits;
using vorn_test::StripDelta;
using vorn_test::Tri;
using vorn_test::Vids;

// ---------------------------------------------------------------------------
// Moves

TEST(DeltaMove, MovesOfOneVertexAddUpInOneSortedEntry) {
  StripDelta s(10);
  MeshDelta& d = s.d;
  // The moves arrive as 7, 2, 7, 4. The second move of 7 is added to its entry, (1, 0, 0) + (0, 0,
  // 2) = (1, 0, 2), and the table has to be sorted by vid after each call because MoveID answers
  // with a position in that order.
  for (auto [v, p] : {std::pair{7, Point3(1, 0, 0)}, {2, Point3(0, 1, 0)}, {7, Point3(0, 0, 2)}, {4, Point3(1, 1, 1)}}) {
    d.Move(v, p);
    EXPECT_DELTA_SOUND(d);
  }
  EXPECT_EQ(Vids(d.vMove), (std::vector<DWORD>{2, 4, 7}));
  EXPECT_EQ(d.vMove[2].dv, Point3(1, 0, 2));
}

TEST(DeltaMove, ZeroOffsetRecordsNothingExceptThroughASet) {
  StripDelta s(6);
  s.d.Move(3, Point3(0, 0, 0));
  EXPECT_EQ(s.d.vMove.Count(), 0);
  s.d.Move(Bits(6, {1, 3}), Point3(0, 0, 0));
  EXPECT_EQ(Vids(s.d.vMove), (std::vector<DWORD>{1, 3}));
  EXPECT_EQ(s.d.vMove[0].dv, Point3(0, 0, 0));
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaMove, OutputIndicesSkipDeletedVerticesAndReachClones) {
  StripDelta s(6);
  MeshDelta& d = s.d;
  const DWORD src = 5;
  d.VClone(&src, 1);  // internal 6
  d.VDelete(Bits(7, {0, 2}));
  // Outputs: 0->1, 1->3, 2->4, 3->5, 4->clone.
  d.Move(1, Point3(1, 0, 0));
  // Output 4 is the clone, and its offset is kept in its own vClone entry. The move of output 1
  // went to vMove under the input index, 3.
  d.Move(4, Point3(0, 2, 0));
  EXPECT_EQ(Vids(d.vMove), std::vector<DWORD>{3});
  EXPECT_EQ(d.vClone[0].dv, Point3(0, 2, 0));
  VertMove recs[2];
  recs[0].vid = 0;
  recs[0].dv = Point3(0, 0, 1);
  recs[1].vid = 1;
  recs[1].dv = Point3(0, 0, 1);
  // The vids in the records are output indices as well, so 0 and 1 mean inputs 1 and 3. The second
  // adds to the move already there: (1, 0, 0) + (0, 0, 1) = (1, 0, 1).
  d.Move(recs, 2);
  EXPECT_EQ(Vids(d.vMove), (std::vector<DWORD>{1, 3}));
  EXPECT_EQ(d.vMove[1].dv, Point3(1, 0, 1));
  d.Move(Bits(5, {0, 2, 4}), Point3(0, 0, 5));
  EXPECT_EQ(Vids(d.vMove), (std::vector<DWORD>{1, 3, 4}));
  EXPECT_EQ(d.vMove[0].dv, Point3(0, 0, 6));
  EXPECT_EQ(d.vClone[0].dv, Point3(0, 2, 5));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaMove, MoveBeyondTheVerticesIsReportedAndRecordsNothing) {
  StripDelta s(4);
  VornSDK::Testing::DebugPrintCapture capture;
  s.d.Move(4, Point3(1, 0, 0));
  s.d.Move(-1, Point3(1, 0, 0));
  EXPECT_EQ(capture.Text(),
            "MeshDelta::Move(int i, Point3 p) called with out-of-range vertex 4 (VLut 4).\n"
            "MeshDelta::Move(int i, Point3 p) called with out-of-range vertex -1 (VLut -1).\n");
  EXPECT_EQ(s.d.vMove.Count(), 0);
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaMove, MoveIDFindsTheFirstEntryNotBelowTheId) {
  // Tables below and above the 20 entries where the search changes.
  for (int count : {0, 5, 19, 20, 25, 64}) {
    SCOPED_TRACE(count);
    StripDelta s(200);
    // Only even vids from 30 are present, at most 30 + 2 * 63 = 156, so the ids tried below fall
    // before, on, between and after the entries. The plain linear count in the loop serves as the
    // reference.
    for (int k = 0; k < count; ++k) s.d.Move(30 + 2 * k, Point3(1, 0, 0));
    for (DWORD id = 0; id < 200; ++id) {
      int expected = 0;
      while (expected < count && 30 + 2 * expected < static_cast<int>(id)) ++expected;
      ASSERT_EQ(s.d.MoveID(id), expected) << id;
    }
  }
  // 25 entries from vid 30, asked for an id below all of them.
  StripDelta s(200);
  for (int k = 0; k < 25; ++k) s.d.Move(30 + k, Point3(1, 0, 0));
  EXPECT_EQ(s.d.MoveID(21), 0);
  EXPECT_EQ(s.d.MoveID(40), 10);
}

// ---------------------------------------------------------------------------
// Clones and created vertices

TEST(DeltaClone, CloneOfAMovedVertexCarriesTheMoveAndClonesOfClonesKeepTheSource) {
  StripDelta s(6);
  MeshDelta& d = s.d;
  d.Move(2, Point3(1, 0, 0));
  const DWORD src = 2;
  const Point3 off(0, 0, 3);
  EXPECT_EQ(d.VClone(&src, &off, 1), 6u);
  ASSERT_EQ(d.vClone.Count(), 1);
  EXPECT_EQ(d.vClone[0].vid, 2u);
  EXPECT_EQ(d.vClone[0].dv, Point3(1, 0, 3));
  EXPECT_DELTA_SOUND(d);
  const DWORD again = 6;  // the clone itself
  // A clone of a clone is stored with the input vertex as its source, so this entry gets vid 2 and
  // a copy of the offset (1, 0, 3). Storing 6 would tie it to an entry that can be deleted or
  // renumbered.
  EXPECT_EQ(d.VClone(&again, 1), 7u);
  EXPECT_EQ(d.vClone[1].vid, 2u);
  EXPECT_EQ(d.vClone[1].dv, Point3(1, 0, 3));
  VertMove rec;
  rec.vid = 7;
  rec.dv = Point3(0, 1, 0);
  // The record's own offset goes on top of what its source carries: (1, 0, 3) + (0, 1, 0) = (1, 1,
  // 3).
  EXPECT_EQ(d.VClone(&rec, 1), 8u);
  EXPECT_EQ(d.vClone[2].vid, 2u);
  EXPECT_EQ(d.vClone[2].dv, Point3(1, 1, 3));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaClone, NewVerticesTakeTheirSourcesSelectionHideAndData) {
  StripDelta s(5);
  MeshDelta& d = s.d;
  d.AddVertexData(0);  // defaults 0.0
  const float values[5] = {10, 11, 12, 13, 14};
  d.vd[0].Set(0, values, 5);
  d.vsel.Set(3);
  d.vhide.Set(1);
  // The new vertices are 5 to 8. Vertex 5 copies input 3, vertex 6 copies input 1, and vertex 7
  // has no source and takes the data default 0. Vertex 8 copies 5, so 5 must be filled in first;
  // through it 8 gets the selection and the value 13 of input 3.
  const DWORD src[4] = {3, 1, UNDEFINED, 5};  // the last clones the first new vertex
  EXPECT_EQ(d.VClone(src, 4), 5u);
  EXPECT_EQ(d.vClone[2].vid, UNDEFINED);
  EXPECT_EQ(d.vClone[2].dv, Point3(0, 0, 0));
  // An absolute vertex is selected and visible.
  EXPECT_EQ(SetBits(d.vsel), (std::vector<int>{3, 5, 7, 8}));
  EXPECT_EQ(SetBits(d.vhide), (std::vector<int>{1, 6}));
  EXPECT_EQ(Floats(*d.vd[0].out), (std::vector<float>{10, 11, 12, 13, 14, 13, 11, 0, 13}));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaClone, CloneReturnsAnInternalIndexAndCreateAnOutputIndex) {
  // vnum 10, 2 clones, 1 deleted vertex.
  for (bool create : {true, false}) {
    StripDelta s(10);
    const DWORD src[2] = {0, 1};
    s.d.VClone(src, 2);
    const DWORD gone = 4;
    s.d.VDelete(&gone, 1);
    // The next internal index is 10 + 2 = 12, because a deleted input vertex keeps its internal
    // place. Output numbering leaves that vertex out, which makes the same position 12 - 1 = 11.
    // The two results must not be mixed up.
    if (create) {
      EXPECT_EQ(s.d.VCreate(nullptr, 1), 11u);
    } else {
      const DWORD one = 0;
      EXPECT_EQ(s.d.VClone(&one, 1), 12u);
    }
    EXPECT_DELTA_SOUND(s.d);
  }
}

TEST(DeltaClone, ZeroCountsAndMissingSourcesChangeNothing) {
  StripDelta s(5);
  MeshDelta& d = s.d;
  const DWORD src = 1;
  EXPECT_EQ(d.VClone(&src, 0), UNDEFINED);
  EXPECT_EQ(d.VClone(static_cast<const DWORD*>(nullptr), 3), UNDEFINED);
  EXPECT_EQ(d.VCreate(nullptr, 0), UNDEFINED);
  // A source past the vertices (even past ones made earlier in the call)
  // throws before anything is recorded.
  const DWORD bad[3] = {1, 6, 9};
  // At the second entry only vertices 0 to 5 would exist, 5 being the clone made by the first, so
  // 6 is out of range. Nothing may remain of the good first entry either, so the whole list has to
  // be checked before the tables change.
  EXPECT_THROW(d.VClone(bad, 3), VornSDK::Util::TabOutOfRangeException);
  EXPECT_EQ(d.vClone.Count(), 0);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaClone, CreatedVerticesTakeGivenPositionsAndBits) {
  StripDelta s(4);
  MeshDelta& d = s.d;
  d.AddVertexData(2);  // default 1.0
  const Point3 pts[3] = {Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9)};
  // Bit k belongs to the k-th new vertex, not to vertex k of the mesh, so bit 1 selects vertex 4 +
  // 1 = 5. The set has one bit fewer than there are points, and vertex 6 stays unselected.
  const BitArray sel = Bits(2, {1});
  const BitArray hide = Bits(3, {0, 2});
  EXPECT_EQ(d.VCreate(pts, 3, &sel, &hide), 4u);
  // With UNDEFINED as the source, dv holds the position itself and not an offset.
  EXPECT_EQ(d.vClone[1].vid, UNDEFINED);
  EXPECT_EQ(d.vClone[1].dv, Point3(4, 5, 6));
  EXPECT_EQ(SetBits(d.vsel), std::vector<int>{5});
  EXPECT_EQ(SetBits(d.vhide), (std::vector<int>{4, 6}));
  EXPECT_EQ(Floats(*d.vd[2].out), (std::vector<float>{1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(d.VCreate(nullptr, 1), 7u);
  EXPECT_EQ(d.vClone[3].dv, Point3(0, 0, 0));
  EXPECT_DELTA_SOUND(d);
}

// ---------------------------------------------------------------------------
// Deletions

TEST(DeltaVDelete, InputVerticesAreFlaggedByInputIndexAndLoseTheirMoves) {
  StripDelta s(8);
  MeshDelta& d = s.d;
  d.AddVertexData(0);
  const float values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  d.vd[0].Set(0, values, 8);
  for (int v : {1, 3, 6}) d.Move(v, Point3(1, 0, 0));
  d.vsel.Set(4);
  d.vsel.Set(6);
  d.VDelete(Bits(8, {1, 2}));
  EXPECT_DELTA_SOUND(d);
  // Outputs are now 0, 3, 4, 5, 6, 7: outputs 2 and 4 are inputs 4 and 6.
  const DWORD list[3] = {4, 2, 4};
  // The list is read in the numbering from before this call. Repeating 4 must not delete a further
  // vertex, as it would if the numbers shifted after each deletion.
  d.VDelete(list, 3);
  EXPECT_EQ(SetBits(d.vDelete), (std::vector<int>{1, 2, 4, 6}));
  EXPECT_EQ(d.DeletedVertCount(), 4u);
  EXPECT_EQ(Vids(d.vMove), std::vector<DWORD>{3});
  EXPECT_TRUE(d.vsel.IsEmpty());
  // The data closes up over deleted vertices and so follows output order: inputs 0, 3, 5 and 7 are
  // left, each with its old value.
  EXPECT_EQ(Floats(*d.vd[0].out), (std::vector<float>{0, 3, 5, 7}));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaVDelete, DeletedCloneTakesItsCreatedFacesAndRemapCorners) {
  StripDelta s(6);  // 4 faces
  MeshDelta& d = s.d;
  d.AddMap(1);
  const DWORD src[3] = {0, 1, 2};  // clones 6, 7, 8
  d.VClone(src, 3);
  d.Map(1).VCreate(nullptr, 3);  // map vertices 6, 7, 8 for the clones
  const Face faces[3] = {Tri(6, 1, 2), Tri(7, 3, 4), Tri(8, 4, 5)};
  d.FCreate(faces, 3);  // faces 4, 5, 6
  const TVFace tv[3] = {{{6, 1, 2}}, {{7, 3, 4}}, {{8, 4, 5}}};
  d.Map(1).FCreate(tv, 3);
  d.fsel.Set(6);  // the last created face
  // An edge bit is 3 * face + edge, so this is edge 2 of face 6. Once face 5 is gone, face 6
  // becomes 5 and the bit has to move to 3 * 5 + 2 = 17.
  d.esel.Set(3 * 6 + 2);
  const DWORD to[3] = {7, 8, 0};
  // Corner 0 goes to the clone that is deleted below, corner 1 to the one after it. The deletion
  // takes back the first, which leaves flag 0x2, and renumbers the second from 8 to 7.
  d.FRemap(0, 0x3, to);
  ASSERT_EQ(vorn_test::DeltaInvariantViolation(d), "");

  const DWORD gone = 7;  // output 7 = clone 1
  d.VDelete(&gone, 1);
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 2}));
  // The face on the deleted clone went with its map face; clone 2 is now 7.
  EXPECT_EQ(CreatedCorners(d), (std::vector<std::vector<DWORD>>{{6, 1, 2}, {7, 4, 5}}));
  // Deleting a vertex leaves the map vertices alone, so this map corner stays 8 while the mesh
  // corner that goes with it becomes 7.
  EXPECT_EQ(CreatedCorners(d.Map(1)), (std::vector<std::vector<DWORD>>{{6, 1, 2}, {8, 4, 5}}));
  ASSERT_EQ(d.fRemap.Count(), 1);
  EXPECT_EQ(d.fRemap[0].flags, 0x2u);
  EXPECT_EQ(d.fRemap[0].v[0], UNDEFINED);
  EXPECT_EQ(d.fRemap[0].v[1], 7u);
  // The selection of the later created face stays with it.
  EXPECT_EQ(SetBits(d.fsel), std::vector<int>{5});
  EXPECT_EQ(SetBits(d.esel), std::vector<int>{17});
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaVDelete, ListAndSetFormsAgreeOnRandomDeletions) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const int nv = 5 + static_cast<int>(rng() % 150);
    StripDelta a(nv);
    StripDelta b(nv);
    for (MeshDelta* d : {&a.d, &b.d}) d->AddVertexData(0);
    for (int step = 0; step < 5; ++step) {
      std::vector<DWORD> src;
      for (int k = 0; k < 4; ++k) src.push_back(rng() % a.d.OutVNum());
      std::vector<DWORD> list;
      // These ids are drawn before the four clones are added, so OutVNum() + 4 is the vertex count
      // at the time of the deletion. The list can name the new clones and repeat an id, and the
      // set below has exactly that many bits.
      for (int k = 0, n = 1 + static_cast<int>(rng() % 12); k < n; ++k) list.push_back(rng() % (a.d.OutVNum() + 4));
      const Face f = Tri(rng() % a.d.OutVNum(), rng() % a.d.OutVNum(), rng() % a.d.OutVNum());
      BitArray set(static_cast<int>(a.d.OutVNum()) + 4);
      for (DWORD v : list) set.Set(static_cast<int>(v));
      for (MeshDelta* d : {&a.d, &b.d}) {
        d->VClone(src.data(), 4);
        d->FCreate(&f, 1);
        d->Move(static_cast<int>(src[0]), Point3(1, 0, 0));
        d->vsel.Set(static_cast<int>(src[1]));
      }
      a.d.VDelete(list.data(), static_cast<int>(list.size()));
      b.d.VDelete(set);
      ASSERT_EQ(vorn_test::DeltaInvariantViolation(a.d), "");
      ASSERT_EQ(vorn_test::DeltaInvariantViolation(b.d), "");
      ASSERT_EQ(a.d.vDelete, b.d.vDelete);
      ASSERT_EQ(a.d.vsel, b.d.vsel);
      ASSERT_EQ(Vids(a.d.vMove), Vids(b.d.vMove));
      ASSERT_EQ(Vids(a.d.vClone), Vids(b.d.vClone));
      ASSERT_EQ(CreatedCorners(a.d), CreatedCorners(b.d));
      ASSERT_EQ(Floats(*a.d.vd[0].out), Floats(*b.d.vd[0].out));
      // The next step draws vertices with rng() % OutVNum(), which must not divide by zero. Up to
      // twelve deletions can empty a delta of 5 + 4 vertices.
      if (a.d.OutVNum() == 0) break;
    }
  }
}

TEST(DeltaVDelete, EmptyAndOutOfRangeDeletionsChangeNothing) {
  StripDelta s(5);
  s.d.VDelete(Bits(5, {}));
  const DWORD list[2] = {5, UNDEFINED};
  s.d.VDelete(list, 2);
  s.d.VDelete(list, 0);
  s.d.VDelete(nullptr, 3);
  EXPECT_EQ(s.d.DeletedVertCount(), 0u);
  EXPECT_EQ(s.d.OutVNum(), 5u);
  EXPECT_DELTA_SOUND(s.d);
}

}  // namespace

namespace {

// A strip delta with clones, a created face and deletions, the same for a
// given seed.
void RecordBase(MeshDelta& d, unsigned seed) {
  // Starting the generator afresh from the seed makes two calls record the same edits. The
  // comparison of the two separately built deltas rests on that.
  std::mt19937 rng(seed);
  const DWORD src[3] = {static_cast<DWORD>(rng() % 12), UNDEFINED, static_cast<DWORD>(rng() % 12)};
  d.VClone(src, 3);
  d.Move(static_cast<int>(rng() % 12), Point3(1, 0, 0));
  // The strips passed in have 12 vertices, so 12 and 13 are the first two vertices cloned above,
  // the second of them without a source.
  const Face f = Tri(12, 13, 1);
  d.FCreate(&f, 1);
  d.VDelete(Bits(static_cast<int>(d.OutVNum()), {static_cast<int>(rng() % 12), static_cast<int>(rng() % 12)}));
  d.FDelete(Bits(static_cast<int>(d.OutFNum()), {static_cast<int>(rng() % 10)}));
}

}  // namespace

// A strictly increasing list is merged in one pass; it must give what the
// records give one by one: moves of input vertices, of clones, zero offsets
// and vertices beyond the result (reported in the same words).
TEST(DeltaMove, ListAndSingleMovesGiveTheSameTables) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    StripDelta list(12), single(12);
    RecordBase(list.d, seed);
    RecordBase(single.d, seed);
    std::mt19937 rng(seed + 1000);
    std::vector<VertMove> recs;
    const DWORD limit = list.d.OutVNum() + 2;
    const bool sorted = rng() % 4 != 0;
    for (DWORD v = 0; v < limit; ++v)
      if (rng() % 2 == 0) recs.push_back(VertMove{v, Point3(0, static_cast<float>(rng() % 3), 0)});
    // Swapping the ends breaks the increasing order, so about a quarter of the seeds test a list
    // that cannot be merged in one pass.
    if (!sorted && recs.size() > 1) std::swap(recs.front(), recs.back());
    std::string listText, singleText;
    {
      VornSDK::Testing::DebugPrintCapture capture;
      list.d.Move(recs.data(), static_cast<int>(recs.size()));
      listText = capture.Text();
    }
    {
      VornSDK::Testing::DebugPrintCapture capture;
      for (const VertMove& r : recs) single.d.Move(static_cast<int>(r.vid), r.dv);
      singleText = capture.Text();
    }
    EXPECT_EQ(listText, singleText) << "seed " << seed;
    EXPECT_EQ(vorn_test::Printout(list.d), vorn_test::Printout(single.d)) << "seed " << seed;
    EXPECT_DELTA_SOUND(list.d);
  }
}
