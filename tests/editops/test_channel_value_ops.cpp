// Colours (map values) of faces and vertices, vertex weights and corner
// values, and their reset, recorded into a delta that each operation resets
// to the mesh first.
#include <gtest/gtest.h>

#include <vector>

#include "delta_fixtures.h"
#include "editops_harness.h"
#include "mesh_delta.h"
#include "validator_checks.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildStrip;
using vorn_test::Corners;

const Point3 kRed(1, 0, 0.25f);  // no fixture map vertex has it

// A strip of 6 vertices (4 faces) whose channel 0 has one map vertex per
// vertex, shared by the faces around it, each grey.
void SharedColours(Mesh& mesh) {
  BuildStrip(mesh, 6);
  mesh.setMapSupport(0, 1);
  mesh.setNumMapVerts(0, 6);
  mesh.setNumMapFaces(0, 4);
  for (int v = 0; v < 6; ++v) mesh.mapVerts(0)[v] = Point3(0.5f, 0.5f, 0.5f);
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) mesh.mapFaces(0)[f].t[k] = mesh.faces[f].v[k];
}

// The colour of corner k of face f.
Point3 Colour(const Mesh& mesh, int f, int k, int mp = 0) { return mesh.mapVerts(mp)[mesh.mapFaces(mp)[f].t[k]]; }

// One face's map vertices are shared with its neighbours: it gets three new
// ones with the colour, and the neighbours keep theirs.
TEST(DeltaSetFaceColors, AFaceAmongNeighboursGetsThreeMapVerticesOfItsOwn) {
  Mesh mesh;
  SharedColours(mesh);
  MeshDelta d(mesh);
  d.Move(0, Point3(0, 0, 1));  // reset away
  d.SetFaceColors(mesh, Bits(4, {1}), kRed, 0);
  EXPECT_EQ(d.vMove.Count(), 0);
  EXPECT_EQ(d.Map(0).vCreate.Count(), 3);
  EXPECT_EQ(d.Map(0).vSet.Count(), 0);
  EXPECT_DELTA_SOUND(d);
  d.Apply(mesh);
  ASSERT_EQ(mesh.getNumMapVerts(0), 9);
  EXPECT_EQ(Corners(mesh.mapFaces(0)[1]), (std::vector<DWORD>{6, 7, 8}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Colour(mesh, 1, k), kRed);
  for (int f : {0, 2, 3})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Colour(mesh, f, k), Point3(0.5f, 0.5f, 0.5f)) << f << " " << k;
  EXPECT_MESH_VALID(mesh);
}

// Map vertex 0 is used by face 0 alone and changes in place; vertices 1
// and 2 are shared with face 1 and are replaced by one new map vertex each,
// which both faces of the set share.
TEST(DeltaSetFaceColors, MapVerticesOnlyTheSetUsesChangeInPlace) {
  Mesh mesh;
  SharedColours(mesh);
  MeshDelta d(mesh);
  d.SetFaceColors(mesh, Bits(4, {0, 1}), kRed, 0);
  EXPECT_EQ(vorn_test::Vids(d.Map(0).vSet), (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(d.Map(0).vCreate.Count(), 2) << "map vertices 2 and 3";
  d.Apply(mesh);
  EXPECT_EQ(Corners(mesh.mapFaces(0)[1]), (std::vector<DWORD>{1, 6, 7}));
  EXPECT_EQ(Corners(mesh.mapFaces(0)[2]), (std::vector<DWORD>{2, 3, 4}));
  for (int f : {0, 1})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Colour(mesh, f, k), kRed);
  EXPECT_EQ(Colour(mesh, 2, 0), Point3(0.5f, 0.5f, 0.5f));
  EXPECT_MESH_VALID(mesh);

  Mesh whole;
  SharedColours(whole);
  MeshDelta all(whole);
  all.SetFaceColors(whole, Bits(4, {0, 1, 2, 3}), kRed, 0);
  EXPECT_EQ(all.Map(0).vCreate.Count(), 0) << "every map vertex changes in place";
  EXPECT_EQ(all.Map(0).vSet.Count(), 6);
}

TEST(DeltaSetFaceColors, AChannelTheMeshLacksIsAdded) {
  for (int mp : {-1, 0, 2}) {
    Mesh mesh;
    BuildStrip(mesh, 6);
    MeshDelta d(mesh);
    d.SetFaceColors(mesh, Bits(4, {3}), kRed, mp);
    ASSERT_TRUE(d.GetMapSupport(mp)) << mp;
    EXPECT_DELTA_SOUND(d);
    d.Apply(mesh);
    ASSERT_TRUE(mesh.mapSupport(mp)) << mp;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Colour(mesh, 3, k, mp), kRed) << mp;
    EXPECT_NE(Colour(mesh, 0, 0, mp), kRed) << mp;
    EXPECT_MESH_VALID(mesh);
  }
  // An empty set still adds the channel; a channel number outside -2 .. 99
  // records nothing but the reset.
  Mesh mesh;
  BuildStrip(mesh, 6);
  MeshDelta d(mesh);
  d.SetVertColors(mesh, BitArray(6), kRed, 1);
  EXPECT_TRUE(d.GetMapSupport(1));
  MeshDelta other(mesh);
  other.Move(1, Point3(0, 0, 1));
  other.SetFaceColors(mesh, Bits(4, {0}), kRed, 100);
  EXPECT_EQ(other.vMove.Count(), 0);
  EXPECT_FALSE(other.HasMapChannels());
  EXPECT_DELTA_SOUND(other);
}

// Every map vertex at a corner of a set vertex changes, also for corners of
// other vertices that share it.
TEST(DeltaSetVertColors, ChangesTheMapVerticesAtTheCorners) {
  Mesh mesh;
  vorn_test::editops::BuildMappedGrid(mesh);
  MeshDelta d(mesh);
  d.SetVertColors(mesh, Bits(20, {6}), kRed, 1);  // channel 1: map vertices per face corner
  d.Apply(mesh);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(Colour(mesh, f, k, 1) == kRed, mesh.faces[f].v[k] == 6) << f << " " << k;
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaVertexData, WeightsAndCornerValuesOfTheSet) {
  Mesh mesh;
  vorn_test::editops::BuildMappedGrid(mesh);  // weights 0.05 v, corner values 0.1 v
  MeshDelta d(mesh);
  d.SetVertWeights(mesh, Bits(20, {2, 3}), 0.75f);
  std::vector<float> w = vorn_test::Floats(*d.vd[1].out);
  ASSERT_EQ(w.size(), 20u);
  EXPECT_EQ(w[2], 0.75f);
  EXPECT_EQ(w[3], 0.75f);
  EXPECT_EQ(w[4], 0.05f * 4);
  d.Apply(mesh);
  EXPECT_EQ(static_cast<float*>(mesh.GetVD(1)->data)[3], 0.75f);
  EXPECT_MESH_VALID(mesh);

  MeshDelta c(mesh);
  c.SetVertCorners(mesh, Bits(20, {0}), 0.25f);
  EXPECT_FALSE(c.vd[1].out != nullptr) << "the reset dropped the weights";
  EXPECT_EQ(vorn_test::Floats(*c.vd[3].out)[0], 0.25f);
  EXPECT_EQ(vorn_test::Floats(*c.vd[3].out)[1], 0.1f);
}

TEST(DeltaVertexData, AnEmptySetStillHoldsTheChannelWithTheMeshValues) {
  Mesh mesh;
  BuildStrip(mesh, 5);
  MeshDelta d(mesh);
  d.SetVertWeights(mesh, BitArray(), 0.5f);
  ASSERT_TRUE(d.vdSupport[1]);
  EXPECT_EQ(vorn_test::Floats(*d.vd[1].out), std::vector<float>(5, 1.0f)) << "the mesh has none: the default";
  d.Apply(mesh);
  EXPECT_TRUE(mesh.vDataSupport(1));
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaVertexData, ResetsReturnEveryValueToTheDefault) {
  Mesh mesh;
  vorn_test::editops::BuildMappedGrid(mesh);
  MeshDelta d(mesh);
  d.ResetVertCorners(mesh);
  d.Apply(mesh);
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_EQ(static_cast<float*>(mesh.GetVD(3)->data)[v], 0.0f) << v;
  MeshDelta w(mesh);
  w.ResetVertWeights(mesh);
  w.Apply(mesh);
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_EQ(static_cast<float*>(mesh.GetVD(1)->data)[v], 1.0f) << v;
  EXPECT_MESH_VALID(mesh);
}

}  // namespace
