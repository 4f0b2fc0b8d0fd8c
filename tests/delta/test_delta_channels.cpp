// The channel members of a delta: adding map channels and vertex-data
// channels, sizing them, default map faces, and the delta part mask.
#include <gtest/gtest.h>

#include "delta_fixtures.h"
#include "mesh_delta.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildStrip;
using vorn_test::CreatedCorners;
using vorn_test::Floats;
using vorn_test::StripDelta;
using vorn_test::Tri;

// Six strip vertices make the clones 6 and 7, and a new channel must number its map vertices the
// same way. Its created map faces and its map remap then repeat the corners of the created faces
// and of the vertex remap.
TEST(DeltaAddMap, NewChannelNumbersItsMapVerticesLikeTheVertices) {
  StripDelta s(6);  // 4 faces
  MeshDelta& d = s.d;
  const DWORD src[2] = {1, 4};
  d.VClone(src, 2);  // vertices 6, 7
  const Face faces[2] = {Tri(0, 6, 7), Tri(7, 6, 2)};
  d.FCreate(faces, 2);
  const DWORD to[3] = {6, 0, 0};
  d.FRemap(3, 0x1, to);
  // Channel 0 starts its created map vertices at (1, 1, 1), channels 3 and -2 at (0, 0, 0). The
  // channels pile up in one delta, so the soundness check also sees them side by side.
  for (auto [mp, value] : {std::pair{0, Point3(1, 1, 1)}, {3, Point3(0, 0, 0)}, {-2, Point3(0, 0, 0)}}) {
    SCOPED_TRACE(mp);
    d.AddMap(mp);
    ASSERT_TRUE(d.GetMapSupport(mp));
    const MapDelta& md = d.Map(mp);
    EXPECT_EQ(md.vnum, 6u);
    EXPECT_EQ(md.fnum, 4u);
    ASSERT_EQ(md.vCreate.Count(), 2);
    EXPECT_EQ(md.vCreate[0], value);
    EXPECT_EQ(md.vCreate[1], value);
    EXPECT_EQ(CreatedCorners(md), (std::vector<std::vector<DWORD>>{{0, 6, 7}, {7, 6, 2}}));
    ASSERT_EQ(md.fRemap.Count(), 1);
    EXPECT_EQ(md.fRemap[0].fid, 3u);
    EXPECT_EQ(md.fRemap[0].v[0], 6u);
    EXPECT_DELTA_SOUND(d);
  }
  // The size 4 comes from channel 3, the highest non-negative one; channel -2 does not count
  // towards it.
  EXPECT_EQ(d.mapSupport.GetSize(), 4);
  // A channel the delta holds is left as it is.
  d.Map(0).vCreate.ZeroCount();
  // Zeros differ from the (1, 1, 1) that a newly added channel 0 gets, so if AddVertexColors
  // rebuilt the channel the check below would see it.
  d.Map(0).VCreate(nullptr, 2);
  d.AddVertexColors();
  EXPECT_EQ(d.Map(0).vCreate[0], Point3(0, 0, 0));
}

TEST(DeltaAddMap, RaisesTheMapCountAndIgnoresChannelsOutsideTheRange) {
  MeshDelta d;
  d.SetMapNum(2, false);
  d.AddMap(5);
  EXPECT_EQ(d.mapSupport.GetSize(), 6);
  EXPECT_TRUE(d.GetMapSupport(5));
  // Accepted channels run from -2 to 99, so -3 and 100 are the nearest misses on either side.
  // Neither the count nor the support bits of the negative channels may change.
  for (int mp : {-3, 100, 1000}) d.AddMap(mp);
  EXPECT_EQ(d.mapSupport.GetSize(), 6);
  EXPECT_EQ(d.hmapSupport.NumberSet(), 0);
  d.AddMap(99);
  EXPECT_EQ(d.mapSupport.GetSize(), 100);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaSetMapNum, KeepsEditsOnlyWithKeep) {
  MeshDelta d;
  d.SetMapNum(3, true);  // no channels yet: keep counts as false
  d.AddMap(1);
  d.Map(1).VCreate(nullptr, 4);
  d.SetMapNum(5, true);
  EXPECT_TRUE(d.GetMapSupport(1));
  EXPECT_EQ(d.Map(1).vCreate.Count(), 4);
  // Channel 1 is the last one that fits a count of 2, so its four map vertices survive the cut.
  d.SetMapNum(2, true);
  EXPECT_EQ(d.mapSupport.GetSize(), 2);
  EXPECT_EQ(d.Map(1).vCreate.Count(), 4);
  // The count is 2 already: clearing depends on the keep argument, not on a change of size.
  d.SetMapNum(2, false);
  EXPECT_FALSE(d.GetMapSupport(1));
  EXPECT_EQ(d.Map(1).vCreate.Count(), 0);
  // Zero releases the channel array even with keep, and the pointer must end up null.
  d.SetMapNum(0, true);
  EXPECT_EQ(d.mapSupport.GetSize(), 0);
  EXPECT_EQ(d.map, nullptr);
  d.SetMapNum(500, false);
  EXPECT_EQ(d.mapSupport.GetSize(), 100);
}

TEST(DeltaVertexData, ChannelTakesTheMeshValuesOfItsOutputVertices) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.setVDataSupport(2, 1);
  // Vertex i holds 10 + i, so an output value tells which input vertex it came from.
  for (int i = 0; i < 6; ++i) static_cast<float*>(mesh.GetVD(2)->data)[i] = static_cast<float>(10 + i);
  MeshDelta d(mesh);
  d.VDelete(Bits(6, {1, 4}));
  const DWORD src = 0;
  d.VClone(&src, 1);
  // Comes after the deletion and the clone because the array has one value per output vertex: 6 -
  // 2 + 1 = 5.
  d.AddVertexData(2, &mesh);
  // Outputs 0..3 are inputs 0, 2, 3, 5; the clone takes the default (1.0).
  EXPECT_EQ(Floats(*d.vd[2].out), (std::vector<float>{10, 12, 13, 15, 1}));
  EXPECT_DELTA_SOUND(d);
  // Again, with no mesh: every value is the default, and there are still
  // exactly as many as output vertices.
  d.AddVertexData(2);
  EXPECT_EQ(Floats(*d.vd[2].out), (std::vector<float>{1, 1, 1, 1, 1}));
  d.AddVertexData(0);
  EXPECT_EQ(Floats(*d.vd[0].out), (std::vector<float>{0, 0, 0, 0, 0}));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaVertexData, ChannelsOutsideTheRangeAndMissingMeshDataGiveDefaults) {
  Mesh mesh;
  BuildStrip(mesh, 4);
  MeshDelta d(mesh);
  d.AddVertexData(-1);
  d.AddVertexData(100);
  EXPECT_EQ(d.vdSupport.GetSize(), 0);
  d.AddVertexData(6, &mesh);  // the mesh has no such channel
  EXPECT_EQ(d.vdSupport.GetSize(), 7);
  EXPECT_TRUE(d.vdSupport[6]);
  EXPECT_EQ(Floats(*d.vd[6].out), (std::vector<float>{1, 1, 1, 1}));
  // Cutting 7 channels to 3 removes channel 6. Channel 1, added next, then has to survive growing
  // to 5 with keep and vanish when the same size is set without it.
  d.SetVDataNum(3, true);
  EXPECT_EQ(d.vdSupport.GetSize(), 3);
  d.AddVertexData(1);
  d.SetVDataNum(5, true);
  ASSERT_NE(d.vd[1].out, nullptr);
  EXPECT_TRUE(d.vdSupport[1]);
  d.SetVDataNum(5, false);
  EXPECT_EQ(d.vd[1].out, nullptr);
  EXPECT_EQ(d.vdSupport.NumberSet(), 0);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaDefaultMapFaces, EveryHeldChannelGetsFacesToFillIn) {
  StripDelta s(5);
  MeshDelta& d = s.d;
  // Both channels are added before the faces are created, so they start without created map faces
  // and CreateDefaultMapFaces has to supply them.
  d.AddMap(-1);
  d.AddMap(2);
  const Face f[2] = {Tri(0, 1, 2), Tri(1, 2, 3)};
  d.FCreate(f, 2);
  d.CreateDefaultMapFaces(2);
  d.CreateDefaultMapFaces(0);
  for (int mp : {-1, 2})
    EXPECT_EQ(CreatedCorners(d.Map(mp)),
              (std::vector<std::vector<DWORD>>{{UNDEFINED, UNDEFINED, UNDEFINED}, {UNDEFINED, UNDEFINED, UNDEFINED}}));
  EXPECT_EQ(d.Map(1).fCreate.Count(), 0);  // not held
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaChangeFlags, EachKindOfRecordNamesItsParts) {
  using Record = void (*)(MeshDelta&);
  // Masks of several records combine by OR: the last case joins a move, 0x5, with a face change,
  // 0xC0, and expects 0xC5.
  const std::pair<Record, DWORD> cases[] = {
      {[](MeshDelta&) {}, 0x0},
      {[](MeshDelta& d) { d.Move(1, Point3(1, 0, 0)); }, 0x5},
      {[](MeshDelta& d) { d.VCreate(nullptr, 1); }, 0xB4},
      {[](MeshDelta& d) { d.VDelete(Bits(6, {2})); }, 0xBD},
      {[](MeshDelta& d) {
         const DWORD v[3] = {1, 2, 3};
         d.FRemap(1, 0x1, v);
       }, 0xA0},
      {[](MeshDelta& d) {
         const Face f = Tri(0, 1, 2);
         d.FCreate(&f, 1);
       }, 0x280},
      {[](MeshDelta& d) { d.FSmooth(1, 1, 0); }, 0x880},
      {[](MeshDelta& d) { d.FChange(1, 0x8, 0x8); }, 0xC0},
      {[](MeshDelta& d) { d.FDelete(Bits(4, {0})); }, 0x380},
      {[](MeshDelta& d) { d.AddVertexData(1); }, 0x10},
      {[](MeshDelta& d) {
         d.Move(1, Point3(1, 0, 0));
         d.FChange(1, 0x8, 0x8);
       }, 0xC5},
  };
  for (const auto& [record, parts] : cases) {
    SCOPED_TRACE(parts);
    // A new delta per case keeps the parts of one record out of the next mask.
    StripDelta s(6);
    record(s.d);
    EXPECT_EQ(s.d.ChangeFlags(), parts);
  }
}

TEST(DeltaChangeFlags, PerMapEntriesDescribeChannelsFromMinusTwo) {
  StripDelta s(6);
  MeshDelta& d = s.d;
  d.SetMapNum(3, false);
  d.AddMap(-2);
  d.AddMap(1);
  Tab<DWORD> perMap;
  // Channel mp is at entry mp + 2. Three channels fill entries 0 to 4, so two of the seven lie
  // beyond and should keep the 0xDEAD marker.
  perMap.SetCount(7);
  for (int k = 0; k < 7; ++k) perMap[k] = 0xDEAD;
  d.ChangeFlags(&perMap);
  EXPECT_EQ(perMap[0], 0xFFFFu);  // -2
  EXPECT_EQ(perMap[1], 0u);       // -1
  EXPECT_EQ(perMap[2], 0u);       // 0
  EXPECT_EQ(perMap[3], 0xFFFFu);  // 1
  EXPECT_EQ(perMap[4], 0u);       // 2
  EXPECT_EQ(perMap[5], 0xDEADu);  // beyond the channels: untouched
  d.VDelete(Bits(6, {0}));
  d.FDelete(Bits(4, {0}));
  d.ChangeFlags(&perMap);
  EXPECT_EQ(perMap[3], 0xFFFFu);
  EXPECT_EQ(d.Map(1).ChangeFlags(), 0xFFFFu);
}

}  // namespace
