// The face normal index map of a delta: stored copies of specified normals
// with their face maps, found through the delta's interface list.
#include <gtest/gtest.h>

#include "delta_fixtures.h"
#include "face_normal_index_map.h"
#include "matrix3.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"
#include "util_exceptions.h"

namespace {

// Normals with `faces` faces and one explicit normal (1, 0, 0) on corner 0
// of face 0.
void MakeSpec(MeshNormalSpec& spec, int faces) {
  // The face count is set first so that face 0 exists when its corner receives a normal.
  spec.SetNumFaces(faces);
  spec.SetNormal(0, 0, Point3(1, 0, 0));
}

// Each added spec becomes the next entry, and its index is returned: 0, then 1. The face map takes
// its length from the spec's face count, here 6, and holds -1 until SetFaceIndex writes to it.
TEST(FaceNormalIndexMap, EntriesStoreCopiesWithFaceMapsOfMinusOne) {
  FaceNormalIndexMapInterface maps;
  EXPECT_EQ(maps.NumEntries(), 0);
  MeshNormalSpec six;
  MakeSpec(six, 6);
  EXPECT_EQ(maps.AddNormalSpec(&six), 0);
  ASSERT_EQ(maps.GetFaceMap(0)->Count(), 6);
  for (int f = 0; f < 6; ++f) EXPECT_EQ((*maps.GetFaceMap(0))[f], -1);
  MeshNormalSpec* copy = maps.GetNormalSpec(0);
  // A different address shows that the entry holds its own object, not a pointer to the caller's
  // local spec.
  ASSERT_NE(copy, &six);
  EXPECT_EQ(copy->numFaces, 6);
  EXPECT_EQ(copy->GetNormal(0, 0), Point3(1, 0, 0));
  MeshNormalSpec two;
  MakeSpec(two, 2);
  EXPECT_EQ(maps.AddNormalSpec(&two), 1);
  // The arguments are position, value, entry: position 2 of entry 0 becomes 5, and its neighbour 1
  // keeps -1.
  maps.SetFaceIndex(2, 5, 0);
  EXPECT_EQ((*maps.GetFaceMap(0))[2], 5);
  EXPECT_EQ((*maps.GetFaceMap(0))[1], -1);
  // A null spec is answered with -1 and adds no entry, so the count stays at 2.
  EXPECT_EQ(maps.AddNormalSpec(nullptr), -1);
  EXPECT_EQ(maps.NumEntries(), 2);
}

TEST(FaceNormalIndexMap, TransformedCopiesAndUntouchedSources) {
  FaceNormalIndexMapInterface maps;
  MeshNormalSpec spec;
  MakeSpec(spec, 1);
  // A quarter turn about z takes (1, 0, 0) to (0, 1, 0).
  const Matrix3 turn(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(5, 5, 5));
  // The matrix also translates by (5, 5, 5). A normal is a direction, so only the rotation may
  // show in the stored copy.
  maps.AddNormalSpec(&spec, &turn);
  const Point3 n = maps.GetNormalSpec(0)->GetNormal(0, 0);
  EXPECT_NEAR(n.x, 0.0f, 1e-6f);
  EXPECT_NEAR(n.y, 1.0f, 1e-6f);
  EXPECT_EQ(spec.GetNormal(0, 0), Point3(1, 0, 0));
}

TEST(FaceNormalIndexMap, AccessOutsideTheTablesThrows) {
  FaceNormalIndexMapInterface maps;
  // With no entries, index 0 is already out of range.
  EXPECT_THROW(maps.GetFaceMap(0), VornSDK::Util::TabOutOfRangeException);
  EXPECT_THROW(maps.GetNormalSpec(-1), VornSDK::Util::TabOutOfRangeException);
  EXPECT_THROW(maps.SetFaceIndex(0, 0, 0), VornSDK::Util::TabOutOfRangeException);
  MeshNormalSpec spec;
  MakeSpec(spec, 2);
  maps.AddNormalSpec(&spec);
  // Two faces allow positions 0 and 1, and one entry allows only entry 0, so these two calls each
  // go one past the end.
  EXPECT_THROW(maps.SetFaceIndex(2, 0, 0), VornSDK::Util::TabOutOfRangeException);
  EXPECT_THROW(maps.SetFaceIndex(0, 0, 1), VornSDK::Util::TabOutOfRangeException);
}

TEST(FaceNormalIndexMap, ClearEmptiesAndAnEmptyClearChangesNothing) {
  FaceNormalIndexMapInterface maps;
  maps.Clear();
  EXPECT_EQ(maps.NumEntries(), 0);
  MeshNormalSpec spec;
  MakeSpec(spec, 3);
  maps.AddNormalSpec(&spec);
  maps.AddNormalSpec(&spec);
  maps.Clear();
  EXPECT_EQ(maps.NumEntries(), 0);
  // Numbering restarts at 0 after a clear, so indices handed out earlier no longer identify their
  // old entries.
  EXPECT_EQ(maps.AddNormalSpec(&spec), 0);
}

TEST(FaceNormalIndexMap, LivesInTheDeltasInterfaceList) {
  MeshDelta d;
  EXPECT_EQ(d.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID), nullptr);
  ClearFaceNormalIndexMaps(d);  // none: nothing happens
  // Allocated with new because the delta takes over ownership once the interface is added; the
  // test must not delete it.
  auto* maps = new FaceNormalIndexMapInterface;
  EXPECT_EQ(maps->GetID(), FACE_NORMAL_INDEX_MAP_INTERFACE_ID);
  EXPECT_EQ(maps->GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID), maps);
  EXPECT_EQ(maps->GetInterface(kBaseInterfaceID), maps);
  EXPECT_EQ(maps->GetInterface(Interface_ID(1, 2)), nullptr);
  ASSERT_TRUE(d.AddInterface(maps));
  EXPECT_EQ(d.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID), maps);
  MeshNormalSpec spec;
  MakeSpec(spec, 1);
  maps->AddNormalSpec(&spec);
  // This empties the entries but leaves the interface itself alive, so the pointer can still be
  // used below.
  ClearFaceNormalIndexMaps(d);
  EXPECT_EQ(maps->NumEntries(), 0);
  maps->AddNormalSpec(&spec);
  // The delta's destructor disposes of the interface with its entries.
}

}  // namespace
