// Cache invalidation: each member reaches exactly the objects it names, finds
// the display-side ones without creating them, and keeps what a pending
// per-vertex update still needs.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "backface_wireframe.h"
#include "channel_fixtures.h"
#include "clock.h"
#include "hardware_mesh.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_display.h"
#include "mesh_doubles.h"
#include "mesh_interfaces.h"
#include "mesh_shapes.h"
#include "mesh_strips.h"
#include "mesh_validator.h"
#include "ref_object.h"
#include "space_accel.h"
#include "system_variable.h"

namespace {

using vorn_test::ChannelShape;
using vorn_test::RecordingDisplay;
using vorn_test::RecordingGenerator;
using BackfaceUtility = VornGraphics::BackfaceWireframe::IMeshBackfaceWireframeUtility;

// The tests read the vertex and face counts and the seed from here. Some of them invalidate vertex
// 3, so the shape must keep at least four vertices.
const ChannelShape kShape{4, 5, 1, 3, 1};

// A driver object whose release the back-face utility's cache must make.
class CountedGeometry : public VornSDK::Graphics::ARefObject {
 public:
  // The flag lives in the fixture and is declared ahead of the mesh, so it is still there if the
  // object is released only when the mesh dies.
  explicit CountedGeometry(bool* destroyed) : destroyed_(destroyed) {}
  ~CountedGeometry() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// A mesh with every object the invalidations reach, each in a state that an
// invalidation visibly resets.
class InvalidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn_test::FillAllChannels(mesh, kShape);
    // The generator writes its calls to the fixture's log, so the tests can count them without
    // looking into the mesh.
    mesh.normalGenerator = new RecordingGenerator(&generatorLog);
    mesh.accelData = new Mesh_SpaceAccelData;
    hardware = static_cast<HardwareMesh*>(mesh.GetInterface(HARDWARE_MESH_INTERFACE_ID));
    // The values differ from what a release leaves behind: 7 and 3 must drop to 0, and the map
    // channel must go from 5 to 1.
    hardware->drawCount = 7;
    hardware->builtMaterialCount = 3;
    hardware->firstMapChannel = 5;
    hardware->staticMesh = true;
    // Added by hand because asking the mesh for the display id would create the real interface;
    // later lookups then find this double.
    display = new RecordingDisplay(&mesh);
    mesh.AddInterface(display);
    // The cache starts out valid, otherwise a test could not tell an invalidation from a cache
    // that was not valid in the first place.
    display->ValidateDisplayCache();
    utility = static_cast<BackfaceUtility*>(mesh.GetInterface(MESH_BACKFACE_WIREFRAME_INTERFACE_ID));
    utility->cachedTransform.SetTrans(Point3(1, 2, 3));
    utility->cacheStamp = 9;
    utility->cachedGeometry.reset(new CountedGeometry(&geometryDestroyed));
    box = static_cast<CachedBoundingBoxInterface*>(mesh.GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID));
    box->valid = true;
    validator = MeshDiagnostics::IMeshValidator::FromInterface(mesh.GetInterface(MESH_VALIDATOR_INTERFACE_ID));
    mesh.boundingBox = Box3(Point3(0, 0, 0), Point3(1, 1, 1));
    mesh.displayObject = &displayObject;
    // Cleared at the very end, after all steps that might set flags, because some tests compare
    // the whole word and not single bits.
    mesh.meshFlags = 0;
  }

  // Shared by the geometry and the topology test. The count of topology invalidations is left to
  // the callers, since it is 0 for one and 1 for the other.
  void ExpectDisplaySideDropped() {
    EXPECT_EQ(hardware->drawCount, 0u);
    EXPECT_EQ(hardware->builtMaterialCount, 0);
    EXPECT_EQ(hardware->firstMapChannel, 1);
    EXPECT_TRUE(hardware->staticMesh) << "the static flag survives a release";
    EXPECT_FALSE(display->IsDisplayCacheValid());
    EXPECT_TRUE(utility->cachedTransform.IsIdentity());
    EXPECT_EQ(utility->cacheStamp, 0u);
    EXPECT_TRUE(geometryDestroyed);
  }

  // Declared before the mesh: its destruction still reports to them.
  RecordingGenerator::Log generatorLog;
  bool geometryDestroyed = false;
  int displayObjectReleases = 0;
  vorn_test::CountingDisplayObject displayObject{&displayObjectReleases};
  Mesh mesh;
  // These pointers are borrowed: the objects belong to the mesh's interface list and are valid
  // only while the mesh keeps them there.
  HardwareMesh* hardware = nullptr;
  RecordingDisplay* display = nullptr;
  BackfaceUtility* utility = nullptr;
  CachedBoundingBoxInterface* box = nullptr;
  MeshDiagnostics::IMeshValidator* validator = nullptr;
};

TEST_F(InvalidationTest, GeometryDropsNormalsBoxAndDisplayCaches) {
  mesh.numSnapVertFlags = 5;
  // The buffer is handed over to the mesh and dropped by the invalidation below, so the test does
  // not free it.
  mesh.snapVertFlags = static_cast<BYTE*>(UtilAllocateMemory(5));
  const auto version = mesh.accelData->dataVersion;

  mesh.InvalidateGeomCache();

  ExpectDisplaySideDropped();
  EXPECT_EQ(display->topoInvalidations, 0);
  EXPECT_EQ(generatorLog.freeFaceNormals, 1);
  EXPECT_EQ(generatorLog.freeRVerts, 1);
  EXPECT_TRUE(mesh.boundingBox.IsEmpty());
  EXPECT_FALSE(box->valid);
  // Masked and compared for equality, so both bits must be set; a plain truth test would pass with
  // only one of them.
  EXPECT_EQ(mesh.meshFlags & (MeshFlagRenderNormalsInvalid | MeshFlagFaceNormalsInvalid),
            MeshFlagRenderNormalsInvalid | MeshFlagFaceNormalsInvalid);
  EXPECT_EQ(mesh.accelData->dataVersion, version + 1);
  EXPECT_EQ(mesh.snapVertFlags, nullptr);
  EXPECT_EQ(mesh.numSnapVertFlags, 0);
  EXPECT_EQ(displayObjectReleases, 1);
  EXPECT_EQ(mesh.displayObject, nullptr);
  EXPECT_TRUE(validator->IsValid()) << "the validator follows topology only";
  // Edge visibility depends on the topology, so moving vertices must leave this channel in place.
  EXPECT_NE(mesh.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr);
}

TEST_F(InvalidationTest, GeometryKeepsExplicitRenderNormalsAndAKeptDisplayObject) {
  // The fixture's generator has no explicit normals, so it is replaced by one that reports having
  // them. Its calls go to the local log, not to the fixture's.
  delete mesh.normalGenerator;
  RecordingGenerator::Log log;
  mesh.normalGenerator = new RecordingGenerator(&log, /*hasSpecified=*/true);
  mesh.meshFlags = MeshFlagKeepDisplayObject;

  mesh.InvalidateGeomCache();

  EXPECT_EQ(log.freeFaceNormals, 1);
  EXPECT_EQ(log.freeRVerts, 0) << "render vertices with explicit normals survive";
  EXPECT_EQ(displayObjectReleases, 0);
  EXPECT_EQ(mesh.displayObject, &displayObject);
  delete mesh.normalGenerator;  // it reports to `log`, which goes first
  // The mesh still holds the pointer; clearing it keeps the mesh's destructor from meeting a
  // deleted object.
  mesh.normalGenerator = nullptr;
}

TEST_F(InvalidationTest, GeometryDuringAPendingVertexUpdateKeepsWhatItNeeds) {
  mesh.InvalidateVertexCache(2);
  // The vertex invalidation has just cleared this flag. It is set again by hand, so that a
  // geometry invalidation which touches the box would be seen.
  box->valid = true;
  const auto version = mesh.accelData->dataVersion;

  mesh.InvalidateGeomCache();

  // 7 is still the value from the setup: while the update is pending, the display side is not
  // released.
  EXPECT_EQ(hardware->drawCount, 7u);
  EXPECT_TRUE(display->IsDisplayCacheValid());
  EXPECT_EQ(utility->cacheStamp, 9u);
  EXPECT_EQ(generatorLog.freeFaceNormals, 0) << "face normals are kept";
  EXPECT_EQ(generatorLog.freeRVerts, 0);
  EXPECT_TRUE(box->valid) << "the cached box is left to the pending update";
  EXPECT_TRUE(mesh.boundingBox.IsEmpty()) << "emptied by the vertex invalidation, not rebuilt";
  // Only the marked vertex needs a new render normal. Setting this flag would declare all of them
  // invalid and defeat the partial update.
  EXPECT_FALSE(mesh.meshFlags & MeshFlagRenderNormalsInvalid);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagFaceNormalsInvalid);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagPartialNormalUpdate);
  EXPECT_EQ(mesh.accelData->dataVersion, version + 1) << "the trees are dirtied anyway";
}

TEST_F(InvalidationTest, TopologyDropsEverythingAndMarksTheValidatorStale) {
  // Starts with an update pending, the state in which a geometry invalidation alone would hold
  // back. The topology invalidation has to end that state first.
  mesh.InvalidateVertexCache(1);
  // The strips and flat normals are created here and left to the invalidation to release; the test
  // keeps no ownership of them.
  mesh.strips = new Tab<Strip*>;
  mesh.triStrips = new Tab<TriStrip*>;
  auto* tri = new TriStrip;
  mesh.triStrips->Append(1, &tri);
  mesh.numFlatNormals = 4;
  mesh.flatNormals = static_cast<Point3*>(UtilAllocateMemory(4 * sizeof(Point3)));
  mesh.renderNormalMode = 1;
  DWORD v = 3;
  mesh.visEdgeVerts.Append(1, &v);

  mesh.InvalidateTopologyCache();

  ExpectDisplaySideDropped();
  EXPECT_EQ(display->topoInvalidations, 1);
  EXPECT_FALSE(mesh.meshFlags & MeshFlagPartialNormalUpdate);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagRenderNormalsInvalid);
  EXPECT_FALSE(box->valid) << "the geometry invalidation now ran in full";
  // If the pending state were still in force during the geometry part, that part would keep the
  // face normals and the count would be 1.
  EXPECT_EQ(generatorLog.freeFaceNormals, 2) << "once by the geometry invalidation, once itself";
  EXPECT_EQ(mesh.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr);
  EXPECT_EQ(mesh.visEdgeVerts.Count(), 0);
  EXPECT_EQ(mesh.strips, nullptr);
  EXPECT_EQ(mesh.triStrips, nullptr);
  EXPECT_EQ(mesh.flatNormals, nullptr);
  EXPECT_EQ(mesh.numFlatNormals, 0);
  EXPECT_EQ(mesh.renderNormalMode, 0);
  // This is the difference from a geometry invalidation, which leaves the validator valid.
  EXPECT_FALSE(validator->IsValid());
  EXPECT_EQ(int(mesh.numFaces), kShape.numFaces) << "the faces themselves stay";
}

TEST_F(InvalidationTest, VertexInvalidationIsTheCheapPath) {
  mesh.renderNormalMode = 1;
  const auto version = mesh.accelData->dataVersion;

  mesh.InvalidateVertexCache(3);

  ASSERT_EQ(generatorLog.invalidatedRVerts, std::vector<int>{3});
  // The fixture gives vertex i the flags i ^ seed.
  EXPECT_EQ(mesh.vertFlags[3], static_cast<int32_t>(3u ^ kShape.seed) | VertFlagRenderNormalInvalid);
  EXPECT_EQ(mesh.vertFlags[2], static_cast<int32_t>(2u ^ kShape.seed));
  // Compares the whole word, so it also proves that the flag for all render normals stays clear.
  // This relies on the setup having zeroed the flags.
  EXPECT_EQ(mesh.meshFlags, MeshFlagPartialNormalUpdate | MeshFlagFaceNormalsInvalid);
  EXPECT_EQ(mesh.renderNormalMode, 0);
  EXPECT_TRUE(mesh.boundingBox.IsEmpty());
  EXPECT_FALSE(box->valid);
  EXPECT_EQ(hardware->drawCount, 7u);
  EXPECT_TRUE(display->IsDisplayCacheValid());
  EXPECT_EQ(generatorLog.freeFaceNormals, 0);
  // Unlike a geometry invalidation, this one leaves the version of the acceleration data alone.
  EXPECT_EQ(mesh.accelData->dataVersion, version);
}

TEST_F(InvalidationTest, VertexOutsideTheMeshIsIgnored) {
  // Covers an index below the range, the first one past the end and one far beyond it. The range
  // check has to come before the vertex flags are written.
  for (int v : {-1, kShape.numVerts, 1 << 30}) mesh.InvalidateVertexCache(v);
  EXPECT_TRUE(generatorLog.invalidatedRVerts.empty());
  EXPECT_EQ(mesh.meshFlags, 0u);
  // An ignored index must change nothing at all, not even the caches that a valid index would drop
  // first.
  EXPECT_TRUE(box->valid);
}

TEST_F(InvalidationTest, EdgeListDropsOnlyTheVisibleEdges) {
  DWORD v = 3;
  mesh.visEdgeVerts.Append(1, &v);
  mesh.InvalidateEdgeList();
  EXPECT_EQ(mesh.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr);
  EXPECT_EQ(mesh.visEdgeVerts.Count(), 0);
  EXPECT_EQ(int(mesh.numFaces), kShape.numFaces);
  EXPECT_EQ(hardware->drawCount, 7u);
  // No normals are marked invalid either, since a change of edge visibility does not move the
  // surface.
  EXPECT_EQ(mesh.meshFlags, 0u);
}

TEST(Invalidation, DisplaySideInterfacesAreNeverCreated) {
  Mesh m;
  vorn_test::FillAllChannels(m, kShape);
  // The count can stay the same only because the validator and the cached box are already in the
  // list by now; the next test shows that they are made when they are missing.
  const int before = m.NumInterfaces();
  m.InvalidateGeomCache();
  m.InvalidateTopologyCache();
  m.InvalidateVertexCache(0);
  m.InvalidateEdgeList();
  EXPECT_EQ(m.NumInterfaces(), before);
  for (Interface_ID id :
       {HARDWARE_MESH_INTERFACE_ID, MESH_DISPLAY_INTERFACE_ID, MESH_BACKFACE_WIREFRAME_INTERFACE_ID}) {
    // Looked up through the base class, because asking the mesh itself would create the very
    // interface whose absence is checked.
    EXPECT_EQ(m.BaseInterfaceServer::GetInterface(id), nullptr);
  }
}

TEST(Invalidation, ValidatorAndCachedBoxAreMadeWhenMissing) {
  Mesh m;
  // Empties the list, so that both interfaces have to be created by the invalidation itself.
  m.DeleteAllInterfaces();
  m.InvalidateTopologyCache();
  ASSERT_NE(m.BaseInterfaceServer::GetInterface(MESH_VALIDATOR_INTERFACE_ID), nullptr);
  EXPECT_FALSE(MeshDiagnostics::IMeshValidator::FromInterface(
                   m.BaseInterfaceServer::GetInterface(MESH_VALIDATOR_INTERFACE_ID))
                   ->IsValid());
  auto* box = dynamic_cast<CachedBoundingBoxInterface*>(
      m.BaseInterfaceServer::GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->valid);
  // Exactly the validator and the cached box: the display-side interfaces stay absent here as
  // well.
  EXPECT_EQ(m.NumInterfaces(), 2);
}

// ---- the acceleration data ----------------------------------------------------------------

TEST(SpaceAccelData, DirtyStampsTheTimeOnlyWhileTheLogVariableExists) {
  Mesh_SpaceAccelData data;
  data.dirtyTime = 12345;
  // Removed first, so the result does not depend on whether the variable was set before the test.
  VornSDK::Util::SystemVariable::Remove("TRISK_LOG");
  data.Dirty();
  EXPECT_EQ(data.dirtyTime, 12345u);
  EXPECT_EQ(data.dataVersion, 1u);

  VornSDK::Util::SystemVariable::Set("TRISK_LOG");
  const DWORD before = timeGetTime();
  data.Dirty();
  const DWORD after = timeGetTime();
  // Removed before the checks, so the variable does not stay set for later tests.
  VornSDK::Util::SystemVariable::Remove("TRISK_LOG");
  // Both differences are unsigned, so the check survives a wrap of the tick counter. With before
  // 0xFFFFFFF0, a stamp of 5 and after 10 it compares 21 with 26. A stamp older than before would
  // wrap to a huge value and fail.
  EXPECT_LE(data.dirtyTime - before, after - before);
  EXPECT_EQ(data.dataVersion, 2u);
}

TEST(SpaceAccelData, ClearResetsVersionsAndLists) {
  Mesh_SpaceAccelData data;
  data.Dirty();
  data.vertexTreeVersion = 1;
  data.faceTreeVersion = 1;
  data.vertexFaces.SetCount(5);
  data.vertexFirstFace.SetCount(2);
  data.Clear();
  EXPECT_EQ(data.dataVersion, 0u);
  EXPECT_EQ(data.vertexTreeVersion, Mesh_SpaceAccelData::kNeverBuilt);
  EXPECT_EQ(data.faceTreeVersion, Mesh_SpaceAccelData::kNeverBuilt);
  // Checks the capacity and not the count: the lists must give their memory back, not merely
  // become empty.
  EXPECT_EQ(data.vertexFaces.Capacity(), 0);
  EXPECT_EQ(data.vertexFirstFace.Capacity(), 0);
}

// ---- replacing every vertex while a per-vertex update is pending ------------------

// The paths that replace the vertices whole. `target` has built its normals,
// bounding box and transformed box for its old vertices; the vertex update
// pending in `pending` (the target or the source) belongs to another array
// than the one the target holds afterwards.
struct WholeVertexReplacement {
  // Becomes part of the test's name, where googletest accepts only letters, digits and
  // underscores.
  const char* name;
  bool pendingOnSource;
  std::function<void(Mesh& target, Mesh& source)> run;
};

// googletest finds this through the namespace of the struct; without it, a failure message would
// show the parameter as raw bytes.
void PrintTo(const WholeVertexReplacement& c, std::ostream* os) { *os << c.name; }

class ReplacingEveryVertex : public ::testing::TestWithParam<WholeVertexReplacement> {};

TEST_P(ReplacingEveryVertex, DropsTheCachesOfTheOldVertices) {
  // Sends (x, y, z) to (5 - y, x, 2z), for example (1, 2, 3) to (3, 1, 6), so a stale transformed
  // box cannot pass for the own-space one.
  Matrix3 tm(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 2), Point3(5, 0, 0));
  Mesh target, source;
  vorn_test::BuildCube(target, true);
  vorn_test::BuildCube(source, true);
  // Moves the source's cube well away from the target's; a vertex at (1, 1, 1) lands on (13, -1,
  // 4). Boxes left over from the old vertices then cannot match by chance.
  for (int v = 0; v < source.numVerts; ++v) source.verts[v] = source.verts[v] * 3.0f + Point3(10, -4, 1);
  // Uniform scaling and shifting leave the normals' directions as they were. Pulling one corner
  // out tilts faces, so stale normals become visible too.
  source.verts[6] = Point3(20, 20, 20);
  target.checkNormals(1);
  source.checkNormals(1);
  (GetParam().pendingOnSource ? source : target).InvalidateVertexCache(3);
  // Rebuilt while the update is pending, as any reader of the boxes does.
  target.getBoundingBox();
  // Fills the transformed cache as well, so both boxes describe the old vertices when the
  // replacement runs.
  target.getBoundingBox(&tm);

  GetParam().run(target, source);

  // Must hold even when the source had the update pending: the target has to rebuild in full, not
  // just at the marked vertex.
  EXPECT_FALSE(target.meshFlags & MeshFlagPartialNormalUpdate);
  EXPECT_TRUE(target.meshFlags & MeshFlagRenderNormalsInvalid);
  // A mesh assigned from the target afterwards has every cache built from
  // scratch: the target must give what it gives.
  Mesh fresh;
  fresh = target;
  EXPECT_EQ(target.getBoundingBox().pmin, fresh.getBoundingBox().pmin);
  EXPECT_EQ(target.getBoundingBox().pmax, fresh.getBoundingBox().pmax);
  EXPECT_EQ(target.getBoundingBox(&tm).pmin, fresh.getBoundingBox(&tm).pmin);
  EXPECT_EQ(target.getBoundingBox(&tm).pmax, fresh.getBoundingBox(&tm).pmax);
  target.checkNormals(1);
  fresh.checkNormals(1);
  ASSERT_EQ(target.numVerts, fresh.numVerts);
  // When freeing the geometry has left no vertices, the faces have no corners to take a normal
  // from, so the loop is skipped. The vertex loop below then runs zero times.
  for (int f = 0; f < target.numFaces && target.numVerts > 0; ++f) {
    EXPECT_EQ(target.getFaceNormal(f), fresh.getFaceNormal(f)) << "face " << f;
  }
  for (int v = 0; v < target.numVerts; ++v) EXPECT_EQ(target.getNormal(v), fresh.getNormal(v)) << "vertex " << v;
}

// The first path has the update pending on the source, the other two on the target, so a leftover
// mark can come from either side.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReplacingEveryVertex,
    ::testing::Values(
        WholeVertexReplacement{"ShallowCopyOfGeometryFromAMeshWithAPendingUpdate", true,
                               [](Mesh& t, Mesh& s) { t.ShallowCopy(&s, MeshChannelGeom); }},
        WholeVertexReplacement{"DeepCopyOfGeometryIntoAMeshWithAPendingUpdate", false,
                               [](Mesh& t, Mesh& s) { t.DeepCopy(&s, MeshChannelGeom); }},
        WholeVertexReplacement{"FreeingTheGeometryOfAMeshWithAPendingUpdate", false,
                               [](Mesh& t, Mesh&) { t.FreeChannels(MeshChannelGeom, 0); }}),
    [](const ::testing::TestParamInfo<WholeVertexReplacement>& info) { return std::string(info.param.name); });

TEST(ReplacingEveryVertexShared, TheSourcesMarksStayForItsOwnUpdate) {
  Mesh target, source;
  vorn_test::BuildCube(target, true);
  vorn_test::BuildCube(source, true);
  source.checkNormals(1);
  source.InvalidateVertexCache(3);
  target.ShallowCopy(&source, MeshChannelGeom);
  // The vertex flags are shared after the shallow copy, so clearing the mark through the target
  // would erase it for the source too. The source would still have an update pending but no longer
  // know that vertex 3 needs it.
  EXPECT_TRUE(source.vertFlags[3] & VertFlagRenderNormalInvalid) << "the shared flags hold the source's mark";
  EXPECT_TRUE(source.meshFlags & MeshFlagPartialNormalUpdate);
}

}  // namespace
