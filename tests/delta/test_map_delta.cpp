// MapDelta, the edit of one map channel, and VDataDelta: created map
// vertices and faces, values of input map vertices, remaps, re-basing,
// ordering and checking, playing into map arrays, composition, queries and
// the debug printout.
#include <gtest/gtest.h>

#include <random>

#include "debug_print.h"
#include "delta_fixtures.h"
#include "map_delta.h"

namespace {

using vorn_test::Bits;
using vorn_test::Corners;
using vorn_test::CreatedCorners;
using vorn_test::Fids;
using vorn_test::Vids;

using CornerList = std::vector<std::vector<DWORD>>;

// The counts are set directly, not through SetInVNum and SetInFNum, so nothing is re-based.
// Created map vertices are numbered from vnum and created faces from fnum; lower ids mean input
// ones.
MapDelta Channel(DWORD vnum, DWORD fnum) {
  MapDelta md;
  md.vnum = vnum;
  md.fnum = fnum;
  return md;
}

TVFace TV(DWORD a, DWORD b, DWORD c) { return TVFace{{a, b, c}}; }

TEST(MapDeltaVertices, CreatedVerticesAndValuesOfInputVertices) {
  MapDelta md = Channel(8, 4);
  EXPECT_EQ(md.VCreate(nullptr, 0), UNDEFINED);
  const Point3 one(1, 0, 0);
  EXPECT_EQ(md.VCreate(&one, 1), 8u);
  const Point3 two[2] = {Point3(2, 0, 0), Point3(3, 0, 0)};
  EXPECT_EQ(md.VCreate(two, 2), 9u);
  md.Set(9, Point3(5, 5, 5));   // created vertex 1
  md.Set(11, Point3(6, 6, 6));  // beyond the created vertices: nothing
  EXPECT_EQ(md.vCreate.Count(), 3);
  EXPECT_EQ(md.vCreate[1], Point3(5, 5, 5));
  for (DWORD id : {6u, 2u, 6u, 4u}) md.Set(id, Point3(id, 0, 0));
  EXPECT_EQ(Vids(md.vSet), (std::vector<DWORD>{2, 4, 6}));
  // One set can reach both tables. Bits 0, 4 and 7 are input ids and go to vSet, where 4
  // overwrites its entry, while 8 and 10 become created vertices 0 and 2. Bit 11 lies past the 8 +
  // 3 existing ids and is dropped.
  md.Set(Bits(12, {0, 4, 7, 8, 10, 11}), Point3(9, 9, 9));
  EXPECT_EQ(Vids(md.vSet), (std::vector<DWORD>{0, 2, 4, 6, 7}));
  EXPECT_EQ(md.vSet[2].v, Point3(9, 9, 9));
  EXPECT_EQ(md.vSet[3].v, Point3(6, 0, 0));
  EXPECT_EQ(md.vCreate[0], Point3(9, 9, 9));
  EXPECT_EQ(md.vCreate[2], Point3(9, 9, 9));
  EXPECT_EQ(md.vCreate[1], Point3(5, 5, 5));
  EXPECT_EQ(md.NumVSet(5), 3u);
}

TEST(MapDeltaVertices, SetIDIsTheFirstPositionNotBelowTheId) {
  MapDelta md = Channel(100, 0);
  // Entry k holds id 2k, up to 48 in entry 24. An absent id gives the place where it would go in:
  // 25 gives 13, the entry of 26. Id 49 gives 25, which equals Count(), so a caller must check the
  // position before reading the entry there.
  for (DWORD v = 0; v < 50; v += 2) md.Set(v, Point3());
  ASSERT_EQ(md.vSet.Count(), 25);
  EXPECT_EQ(md.SetID(25), 13);
  EXPECT_EQ(md.SetID(0), 0);
  EXPECT_EQ(md.SetID(48), 24);
  EXPECT_EQ(md.SetID(49), 25);
  EXPECT_EQ(MapDelta().SetID(3), 0);
}

TEST(MapDeltaFaces, CreatedFacesAndRemaps) {
  MapDelta md = Channel(10, 4);
  const TVFace f[2] = {TV(1, 2, 3), TV(4, 5, 6)};
  md.FCreate(f, 2);
  md.FCreateDefault(1);
  const DWORD ids[3] = {7, 8, 9};
  // The flags choose the corners taken from ids: 0x5 is corners 0 and 2, so (0, 1, 2) becomes (7,
  // 1, 9). Without an ids array the face is copied unchanged, even with all three flags set.
  md.FClone(TV(0, 1, 2), 0x5, ids);
  md.FClone(TV(0, 1, 2), 0x7, nullptr);
  const DWORD quad[4] = {1, 2, 3, 4};
  md.FCreateQuad(quad);
  EXPECT_EQ(CreatedCorners(md), (CornerList{{1, 2, 3}, {4, 5, 6}, {UNDEFINED, UNDEFINED, UNDEFINED}, {7, 1, 9}, {0, 1, 2},
                                            {1, 2, 3}, {3, 4, 1}}));
  // An UNDEFINED corner drops its flag.
  const DWORD t[3] = {5, UNDEFINED, 6};
  md.FRemap(2, 0x7, t);
  ASSERT_EQ(md.fRemap.Count(), 1);
  EXPECT_EQ(md.fRemap[0].flags, 0x5u);
  const DWORD u[3] = {0, 1, 2};
  md.FRemap(0, 0x2, u);
  md.FRemap(2, 0x2, u);
  EXPECT_EQ(Fids(md.fRemap), (std::vector<DWORD>{0, 2}));
  EXPECT_EQ(md.fRemap[1].flags, 0x7u);
  EXPECT_EQ(md.IsRemapped(2, 1), 1u);
  EXPECT_EQ(md.IsRemapped(0, 0), UNDEFINED);
  EXPECT_EQ(md.IsRemapped(3, 0), UNDEFINED);
  EXPECT_EQ(md.RemapID(2), 1u);
  EXPECT_EQ(md.RemapID(1), UNDEFINED);
  // A created face (id fnum + k) changes in place.
  md.FRemap(5, 0x4, u);
  // Id 5 is created face 5 - 4 = 1, and flag 0x4 replaces only its corner 2, turning (4, 5, 6)
  // into (4, 5, 2). No entry is added to fRemap.
  EXPECT_EQ(Corners(md.fCreate[1]), (std::vector<DWORD>{4, 5, 2}));
  md.FRemap(40, 0x1, u);  // no such face
  EXPECT_EQ(md.fRemap.Count(), 2);

  // The first argument is the bit that stands for created face 0, so bits 3 and 5 delete faces 0
  // and 2. The later faces close up: seven become five, and the former face 1 is now face 0.
  md.FDelete(3, Bits(9, {3, 5}));  // created faces 0 and 2
  EXPECT_EQ(md.fCreate.Count(), 5);
  EXPECT_EQ(Corners(md.fCreate[0]), (std::vector<DWORD>{4, 5, 2}));
  md.FDelete(0, BitArray(20));
  EXPECT_EQ(md.fCreate.Count(), 5);
}

TEST(MapDeltaRebase, CreatedIdsMoveWithTheInputCount) {
  MapDelta md = Channel(10, 6);
  md.VCreate(nullptr, 2);
  md.FCreate(std::vector<TVFace>{TV(10, 9, 11), TV(UNDEFINED, 3, 10)}.data(), 2);
  const DWORD t[3] = {11, 2, 10};
  md.FRemap(1, 0x5, t);
  md.FRemap(5, 0x1, t);
  md.Set(9, Point3(1, 0, 0));
  md.Set(3, Point3(1, 0, 0));
  // Raising the count from 10 to 12 adds 2 to the created ids: 10 becomes 12 and 11 becomes 13,
  // while the input id 9 stays. UNDEFINED has to be left out of the shift although it compares
  // above the old count, or it would turn into some other number.
  md.SetInVNum(12);
  EXPECT_EQ(CreatedCorners(md), (CornerList{{12, 9, 13}, {UNDEFINED, 3, 12}}));
  EXPECT_EQ(md.fRemap[0].v[0], 13u);
  EXPECT_EQ(md.fRemap[0].v[1], 2u);
  EXPECT_EQ(md.fRemap[0].v[2], 12u);
  EXPECT_EQ(Vids(md.vSet), (std::vector<DWORD>{3, 9}));
  // Lowering the count to 5 moves 12 and 13 down to 5 and 6 and drops the value set for vertex 9,
  // no longer an input vertex. Corner 9 was an input id under the old count and is not changed.
  md.SetInVNum(5);
  EXPECT_EQ(Vids(md.vSet), std::vector<DWORD>{3});
  EXPECT_EQ(CreatedCorners(md), (CornerList{{5, 9, 6}, {UNDEFINED, 3, 5}}));
  md.SetInFNum(3);
  EXPECT_EQ(Fids(md.fRemap), std::vector<DWORD>{1});
  EXPECT_EQ(md.fnum, 3u);
  // A channel without input takes the count as it is.
  MapDelta fresh;
  const TVFace one = TV(0, 1, 2);
  fresh.FCreate(&one, 1);
  // With vnum 0 the corners 0, 1 and 2 would all pass for created ids and shift to 7, 8 and 9. The
  // count is taken over without that shift, so faces recorded before it was known keep their ids.
  fresh.SetInVNum(7);
  EXPECT_EQ(fresh.vnum, 7u);
  EXPECT_EQ(CreatedCorners(fresh), (CornerList{{0, 1, 2}}));
}

TEST(MapDeltaCheck, CheckOrderSortsAndMergesWithTheLaterWinning) {
  MapDelta md = Channel(20, 10);
  EXPECT_EQ(md.CheckOrder(), 1);
  for (DWORD v : {7u, 3u, 7u}) {
    UVVertSet s;
    s.vid = v;
    s.v = Point3(md.vSet.Count(), 0, 0);
    // Appending to the table bypasses the sorting done by Set. The value is the count before the
    // append, so the entries are 7 with x 0, 3 with x 1 and 7 with x 2, and x shows later which of
    // the two 7s survived.
    md.vSet.Append(1, &s);
  }
  const DWORD a[3] = {1, 2, 3};
  const DWORD b[3] = {4, 5, 6};
  FaceRemap r[3] = {FaceRemap(5, 0x1, a), FaceRemap(2, 0x2, a), FaceRemap(5, 0x3, b)};
  md.fRemap.Append(3, r);
  EXPECT_EQ(md.CheckOrder(), 0);
  EXPECT_EQ(Vids(md.vSet), (std::vector<DWORD>{3, 7}));
  EXPECT_EQ(md.vSet[1].v, Point3(2, 0, 0));
  EXPECT_EQ(Fids(md.fRemap), (std::vector<DWORD>{2, 5}));
  EXPECT_EQ(md.fRemap[1].flags, 0x3u);
  EXPECT_EQ(md.fRemap[1].v[0], 4u);
  EXPECT_EQ(md.CheckOrder(), 1);
}

TEST(MapDeltaCheck, CheckFacesFindsIdsWithoutMapVertices) {
  MapDelta md = Channel(4, 2);
  md.VCreate(nullptr, 1);
  const TVFace good = TV(0, 4, 3);
  md.FCreate(&good, 1);
  EXPECT_EQ(md.CheckFaces(), 1);
  md.FCreateDefault(1);
  EXPECT_EQ(md.CheckFaces(), 0);
  const TVFace bad = TV(5, 1, 9);
  md.FCreate(&bad, 1);
  const DWORD t[3] = {2, 7, 4};
  md.FRemap(1, 0x7, t);
  // The check also repairs what it finds. Corners 5 and 9 of the created face become UNDEFINED,
  // and the remap loses flag 0x2 because its corner 1 asks for vertex 7, leaving 0x5.
  EXPECT_EQ(md.CheckFaces(), 0);
  EXPECT_EQ(CreatedCorners(md), (CornerList{{0, 4, 3}, {UNDEFINED, UNDEFINED, UNDEFINED}, {UNDEFINED, 1, UNDEFINED}}));
  EXPECT_EQ(md.fRemap[0].flags, 0x5u);
}

TEST(MapDeltaApply, IdsAreTranslatedOntoTheChannelsCount) {
  // Recorded for 10 map vertices, played onto 12 and onto 10.
  struct Case {
    DWORD vnum, nv;
    DWORD createdCorner, remapCorner;
    DWORD expectCreated, expectRemap;
  };
  // In the second case 11 is below 12, so it was recorded as an input id and cannot move along
  // like a created one. The created face still needs a valid corner and takes 10 - 1 = 9, whereas
  // the remap can leave the mesh's own corner, 0, in place.
  const Case cases[] = {
      {10, 12, 10, 10, 12, 12},  // created ids move up
      {12, 10, 11, 11, 9, 0},    // an id the channel lacks: last kept vertex / corner unchanged
      {10, 10, 3, 4, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vnum << "->" << c.nv);
    MapDelta md = Channel(c.vnum, 2);
    md.VCreate(std::vector<Point3>{Point3(7, 7, 7)}.data(), 1);
    md.Set(1, Point3(1, 1, 1));
    md.Set(c.vnum - 1, Point3(2, 2, 2));
    const TVFace f = TV(c.createdCorner, 0, c.vnum);
    md.FCreate(&f, 1);
    const DWORD t[3] = {c.remapCorner, 0, 0};
    md.FRemap(1, 0x1, t);
    // Apply writes the created vertex at index nv and the created face at index 2, so the caller
    // must have made room for them beyond the input counts.
    std::vector<Point3> mv(c.nv + 1);
    std::vector<TVFace> mf(3, TV(0, 0, 0));
    md.Apply(mv.data(), mf.data(), c.nv, 2);
    EXPECT_EQ(mv[c.nv], Point3(7, 7, 7));
    EXPECT_EQ(mv[1], Point3(1, 1, 1));
    EXPECT_EQ(mv[c.vnum - 1 < c.nv ? c.vnum - 1 : 0], c.vnum - 1 < c.nv ? Point3(2, 2, 2) : Point3());
    EXPECT_EQ(mf[2].t[0], c.expectCreated);
    EXPECT_EQ(mf[2].t[2], c.nv);  // the created vertex
    EXPECT_EQ(mf[1].t[0], c.expectRemap);
  }
}

TEST(MapDeltaCompose, LaterEditsOfTheResultGoIn) {
  MapDelta first = Channel(4, 3);
  first.VCreate(nullptr, 1);  // id 4
  first.Set(2, Point3(1, 0, 0));
  const TVFace f = TV(0, 1, 4);
  first.FCreate(&f, 1);  // face 3
  // The later delta takes the first one's result as its input: 4 + 1 vertices and 3 + 1 faces. Its
  // vertex 4 and face 3 are therefore things the first delta created, and edits of them must end
  // up in vCreate and fCreate, not in vSet and fRemap.
  MapDelta later = Channel(5, 4);
  later.Set(4, Point3(9, 9, 9));  // the first delta's created vertex
  later.Set(1, Point3(2, 0, 0));
  later.VCreate(nullptr, 1);
  const TVFace g = TV(5, 1, 2);
  later.FCreate(&g, 1);
  const DWORD t[3] = {5, 5, 5};
  later.FRemap(3, 0x2, t);  // the first delta's created face
  later.FRemap(0, 0x1, t);
  first *= later;
  EXPECT_EQ(Vids(first.vSet), (std::vector<DWORD>{1, 2}));
  ASSERT_EQ(first.vCreate.Count(), 2);
  EXPECT_EQ(first.vCreate[0], Point3(9, 9, 9));
  EXPECT_EQ(CreatedCorners(first), (CornerList{{0, 5, 4}, {5, 1, 2}}));
  EXPECT_EQ(Fids(first.fRemap), std::vector<DWORD>{0});
  // Both operands are the same object here, so the tables being read are the ones that grow. What
  // was there before must be appended exactly once, 2 + 2 = 4.
  first *= first;
  EXPECT_EQ(first.vCreate.Count(), 4);
  EXPECT_EQ(first.fCreate.Count(), 4);
}

// td's tables in order are merged in one pass each; written out of order
// they go in record by record. Both must give what recording td's entries
// one by one gives, UNDEFINED corners included.
TEST(MapDeltaCompose, MergedAndRecordByRecordGiveTheSameTables) {
  // The text stands for all tables at once. The coordinates used are whole numbers, so the three
  // printed decimals hide no difference. Corners without a flag print as --, so whatever id is
  // left in them is not compared.
  auto print = [](const MapDelta& md) {
    VornSDK::Testing::DebugPrintCapture capture;
    md.MyDebugPrint();
    return capture.Text();
  };
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    MapDelta merged = Channel(8, 6);
    merged.VCreate(nullptr, 2);  // ids 8, 9
    const TVFace f[2] = {TV(0, 8, 9), TV(1, 2, 3)};
    merged.FCreate(f, 2);  // faces 6, 7
    merged.Set(3, Point3(1, 1, 1));
    const DWORD t0[3] = {9, 9, 9};
    merged.FRemap(2, 0x3, t0);
    MapDelta single = merged;
    MapDelta later = Channel(10, 8);
    // Ids run up to 10 although the base result has only vertices 0 to 9, and the face loop
    // likewise reaches 8, one past the last face. Both routes must treat such ids alike.
    for (DWORD v = 0; v < 11; ++v)
      if (rng() % 2 == 0) later.vSet.Append(1, std::vector<UVVertSet>{{v, Point3(static_cast<float>(v), 2, 0)}}.data());
    for (DWORD face = 0; face < 9; ++face) {
      if (rng() % 2 != 0) continue;
      const DWORD t[3] = {static_cast<DWORD>(rng() % 10), rng() % 5 == 0 ? UNDEFINED : static_cast<DWORD>(rng() % 10), 4};
      const FaceRemap r(face, static_cast<DWORD>(rng() % 8), t);
      later.fRemap.Append(1, &r);
    }
    if (rng() % 3 == 0 && later.vSet.Count() > 1) std::swap(later.vSet[0], later.vSet[later.vSet.Count() - 1]);
    if (rng() % 3 == 0 && later.fRemap.Count() > 1) std::swap(later.fRemap[0], later.fRemap[later.fRemap.Count() - 1]);
    merged *= later;
    for (int k = 0; k < later.vSet.Count(); ++k) single.Set(later.vSet[k].vid, later.vSet[k].v);
    for (int k = 0; k < later.fRemap.Count(); ++k) single.FRemap(later.fRemap[k].fid, later.fRemap[k].flags, later.fRemap[k].v);
    EXPECT_EQ(print(merged), print(single)) << "seed " << seed;
  }
}

TEST(MapDeltaQueries, OutFaceAndCopies) {
  MapDelta md = Channel(6, 2);
  const TVFace created = TV(1, 2, 6);
  md.FCreate(&created, 1);
  const DWORD t[3] = {0, 5, 0};
  md.FRemap(1, 0x2, t);
  const TVFace mesh[2] = {TV(0, 1, 2), TV(3, 4, 3)};
  EXPECT_EQ(Corners(md.OutFace(mesh, 0)), (std::vector<DWORD>{0, 1, 2}));
  EXPECT_EQ(Corners(md.OutFace(mesh, 1)), (std::vector<DWORD>{3, 5, 3}));
  EXPECT_EQ(Corners(md.OutFace(mesh, 2)), (std::vector<DWORD>{1, 2, 6}));
  EXPECT_EQ(Corners(md.OutFace(mesh, 3)), (std::vector<DWORD>{0, 0, 0}));
  // Without a mesh there is no face to start from, so the zero face comes back even though corner
  // 1 has a remap to 5.
  EXPECT_EQ(Corners(md.OutFace(nullptr, 1)), (std::vector<DWORD>{0, 0, 0}));

  MapDelta copy;
  copy.CopyMDChannels(md, 0x400 | 0x80);
  EXPECT_EQ(copy.vnum, 6u);
  EXPECT_EQ(copy.fCreate.Count(), 1);
  EXPECT_EQ(copy.fRemap.Count(), 0);
  copy.CopyMDChannels(md, 0x20 | 0x1 | 0x4);
  EXPECT_EQ(copy.fRemap.Count(), 1);
  copy.ClearAllOps();
  EXPECT_EQ(copy.fCreate.Count() + copy.fRemap.Count(), 0);
  EXPECT_EQ(copy.vnum, 6u);
}

TEST(MapDeltaPrint, PrintsEveryTableThatIsNotEmpty) {
  MapDelta md = Channel(3, 2);
  {
    VornSDK::Testing::DebugPrintCapture capture;
    md.MyDebugPrint();
    EXPECT_EQ(capture.Text(), "Outputting MapDelta, input size 3 verts, 2 faces\n");
  }
  md.Set(1, Point3(0.5, 0.25, 1));
  md.VCreate(std::vector<Point3>{Point3(1, 2, 3)}.data(), 1);
  const DWORD t[3] = {3, 0, 1};
  md.FRemap(0, 0x5, t);
  const TVFace f = TV(0, 3, UNDEFINED);
  md.FCreate(&f, 1);
  VornSDK::Testing::DebugPrintCapture capture;
  md.MyDebugPrint();
  // Corner 1 of the remap has no flag in 0x5 and prints as --, while the UNDEFINED corner of the
  // created face prints as -1. The created face is labelled with its id, 2 + 0, but the created
  // vertex has no label.
  EXPECT_EQ(capture.Text(),
            "Outputting MapDelta, input size 3 verts, 2 faces\n"
            "  1 re-set verts:\n"
            "    1:    0.500,    0.250,    1.000\n"
            "  1 new verts:\n"
            "       1.000,    2.000,    3.000\n"
            "  1 remapped faces:\n"
            "    0: (3, --, 1)\n"
            "  1 new faces:\n"
            "    2: (0, 3, -1)\n");
}

TEST(VDataDeltaTest, ActivateOnceAndSetWithinTheElements) {
  VDataDelta v;
  v.Set(0, nullptr, 3);
  v.Activate(4, 1);
  ASSERT_NE(v.out, nullptr);
  EXPECT_EQ(v.out->count, 0);
  EXPECT_GE(v.out->alloc, 4);
  PerData* first = v.out;
  // The channel is already active, so the larger size is ignored and the array stays where it is,
  // together with anything stored in it.
  v.Activate(10, 1);
  EXPECT_EQ(v.out, first);
  const float four[4] = {1, 2, 3, 4};
  v.out->Append(3, four);
  const float nine[3] = {9, 9, 9};
  v.Set(1, nine, 3);  // only elements 1 and 2 exist
  EXPECT_EQ(vorn_test::Floats(*v.out), (std::vector<float>{1, 9, 9}));
  v.Set(-1, nine, 1);
  v.Set(3, nine, 1);
  EXPECT_EQ(vorn_test::Floats(*v.out), (std::vector<float>{1, 9, 9}));
  VDataDelta moved(std::move(v));
  EXPECT_EQ(v.out, nullptr);
  EXPECT_EQ(moved.out, first);
}

}  // namespace
