// The shared delta checker itself: a sound delta passes, and each way of
// breaking an invariant by writing a field directly is named.
#include <gtest/gtest.h>

#include <functional>

#include "delta_fixtures.h"
#include "mesh_delta.h"

namespace {

using vorn_test::BuildStrip;
using vorn_test::Tri;

// A delta that uses every table: a move, clones, a created face with its map
// face, a remap, a change, deletions and replacement data.
void Fill(MeshDelta& d, const Mesh& mesh) {
  // The strip of 8 vertices has faces 0 to 5, and the clones become 8 and 9. Deletions come last
  // because created faces and remaps name output vertices: with vertex 5 gone first, 8 would mean
  // the second clone and 9 nothing.
  d.InitToMesh(mesh);
  d.AddMap(1);
  d.AddVertexData(0);
  d.Move(2, Point3(1, 0, 0));
  const DWORD src[2] = {1, 3};
  d.VClone(src, 2);
  d.Map(1).VCreate(nullptr, 2);
  const Face f = Tri(0, 8, 9);
  d.FCreate(&f, 1);
  d.Map(1).FCreateDefault(1);
  const DWORD to[3] = {9, 0, 0};
  d.FRemap(1, 0x1, to);
  d.FChange(2, 0x8, 0x8);
  const DWORD gone = 5;
  d.VDelete(&gone, 1);
  const DWORD face = 3;
  d.FDelete(&face, 1);
}

TEST(DeltaChecker, NamesEachBrokenInvariant) {
  const std::pair<const char*, std::function<void(MeshDelta&)>> breaks[] = {
      {"vDelete has", [](MeshDelta& d) { d.vDelete.SetSize(3, 1); }},
      {"cached deleted-vertex count", [](MeshDelta& d) { d.vDelete.Set(0); }},
      {"cached deleted-face count", [](MeshDelta& d) { d.fDelete.Clear(3); }},
      {"VLut(", [](MeshDelta& d) {
         // One bit is cleared and another set, so the count stays 1 and agrees with the cached
         // one; the mismatch shows in the look-up table.
         d.vDelete.Clear(5);
         d.vDelete.Set(6);
       }},
      {"VLut(1) is 7", [](MeshDelta& d) {
         d.UpdateLUTs(0, 0);
         d.vlut[1] = 7;
       }},
      {"V table entry 10", [](MeshDelta& d) {
         // Internal vertices run from 0 to 9, so entry 10 belongs to the extra room asked for by
         // the 2.
         d.UpdateLUTs(2, 0);
         d.vlut[10] = 3;
       }},
      {"vMove is not strictly sorted", [](MeshDelta& d) {
         // The table already holds the move of vertex 2, so vertex 0 behind it breaks the order.
         VertMove m;
         m.vid = 0;
         d.vMove.Append(1, &m);
       }},
      {"clone 0 has source", [](MeshDelta& d) { d.vClone[0].vid = 8; }},
      {"created face 0 corner 1", [](MeshDelta& d) { d.fCreate[0].face.v[1] = 10; }},
      {"created face 0 has source", [](MeshDelta& d) { d.fCreate[0].sourceFace = 6; }},
      {"remap 0 corner 0", [](MeshDelta& d) { d.fRemap[0].v[0] = UNDEFINED; }},
      {"fChange entry 0 names face", [](MeshDelta& d) { d.fChange[0].fid = 6; }},
      {"vsel has", [](MeshDelta& d) { d.vsel.SetSize(4); }},
      {"esel has", [](MeshDelta& d) { d.esel.SetSize(3); }},
      {"replacement data of channel 0", [](MeshDelta& d) { d.vd[0].out->count = 1; }},
      {"map channel 1 has 0 created map faces", [](MeshDelta& d) { d.Map(1).fCreate.ZeroCount(); }},
      {"map channel 1 created map face 0", [](MeshDelta& d) { d.Map(1).fCreate[0].t[2] = 12; }},
  };
  for (const auto& [message, breakIt] : breaks) {
    SCOPED_TRACE(message);
    Mesh mesh;
    BuildStrip(mesh, 8);
    MeshDelta d;
    Fill(d, mesh);
    // Without a sound start, a message could come from Fill rather than from the break under test.
    ASSERT_EQ(vorn_test::DeltaInvariantViolation(d), "");
    breakIt(d);
    // The names in the table are fragments, so a match anywhere in the report is enough.
    EXPECT_NE(vorn_test::DeltaInvariantViolation(d).find(message), std::string::npos) << vorn_test::DeltaInvariantViolation(d);
  }
}

}  // namespace
