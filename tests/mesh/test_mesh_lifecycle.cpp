// Construction, Init, destruction, assignment and the channel copy and
// release operations of a Mesh: what each leaves, shares, copies, invalidates
// and resets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel_fixtures.h"
#include "hardware_mesh.h"
#include "heap.h"
#include "legacy_display/mesh_helper_thread.h"
#include "mesh.h"
#include "mesh_doubles.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_strips.h"
#include "mesh_validator.h"
#include "mesh_velocity.h"
#include "ref_object.h"
#include "selection_converter.h"
#include "space_accel.h"

namespace {

using vorn_test::ChannelShape;
using vorn_test::FillAllChannels;
using vorn_test::RecordingClient;
using vorn_test::RecordingDisplay;
using vorn_test::RecordingGenerator;

// faces, vertices, texture maps, map-0 vertices, seed
const ChannelShape kSource{4, 5, 2, 3, 1};
// Differs from kSource in every field, so a count or block that stayed with the target cannot pass
// for one that came from the source. For example, 6 faces after a copy means the target's own
// topology is still there, and 4 means the source's.
const ChannelShape kTarget{6, 8, 1, 2, 7};

// Switches both hidden maps on with two vertices and one map face per face.
void FillHiddenMaps(Mesh& m, float base) {
  // The mesh must already have its faces, because each map gets numFaces map faces; on an empty
  // mesh the maps would get vertices but no faces. The base tells meshes apart: with base 5, map 0
  // gets (5,1,2) and (5,3,4), and map 1 gets (6,1,2) and (4,3,4).
  for (int k = 0; k < 2; ++k) {
    MeshMap& h = m.hiddenMaps[k];
    h.flags = MeshMapSupported;
    h.setNumVerts(2);
    h.setNumFaces(m.numFaces);
    h.verts[0] = Point3(base + k, 1, 2);
    h.verts[1] = Point3(base - k, 3, 4);
    // All three corners of a face use the same index, kept below the vertex count of 2. Four faces
    // give 0,1,0,1 in map 0 and 1,0,1,0 in map 1, so the two maps also differ in their faces.
    for (int f = 0; f < h.numFaces; ++f) h.faces[f].t[0] = h.faces[f].t[1] = h.faces[f].t[2] = (f + k) % 2;
  }
}

// Keeps the list order, so comparing the result with an expected vector checks the order and the
// number of interfaces as well as which ones are there.
std::vector<Interface_ID> InterfaceIds(const Mesh& m) {
  std::vector<Interface_ID> ids;
  for (int i = 0; i < m.NumInterfaces(); ++i) ids.push_back(m.GetInterfaceAt(i)->GetID());
  return ids;
}

// Walks the interfaces already on the mesh instead of calling Mesh::GetInterface, which can create
// the one asked for and so change what a test is observing. The result is null when the id is
// absent or when the interface found is not a T. Callers that dereference it directly rely on the
// interface being present.
template <class T>
T* Find(const Mesh& m, Interface_ID id) {
  for (int i = 0; i < m.NumInterfaces(); ++i) {
    if (m.GetInterfaceAt(i)->GetID() == id) return dynamic_cast<T*>(m.GetInterfaceAt(i));
  }
  return nullptr;
}

// Asks each interface whether it is a validator and returns the first that is. Like Find, it
// creates nothing and gives null when the mesh has none.
MeshDiagnostics::IMeshValidator* ValidatorOf(const Mesh& m) {
  for (int i = 0; i < m.NumInterfaces(); ++i) {
    if (auto* v = MeshDiagnostics::IMeshValidator::FromInterface(m.GetInterfaceAt(i))) return v;
  }
  return nullptr;
}

// The counts are compared first, and && stops there when they differ, so memcmp does not read past
// the shorter array. The comparison is bytewise, so everything stored in a Face has to match, not
// just its vertex indices. The casts pick the raw pointer out of the mesh's accessor member.
bool SameFaces(const Mesh& a, const Mesh& b) {
  return a.numFaces == b.numFaces && std::memcmp(static_cast<const Face*>(a.faces), static_cast<const Face*>(b.faces),
                                                 sizeof(Face) * static_cast<std::size_t>(int(a.numFaces))) == 0;
}

// Bitwise like SameFaces, which suits copies: a coordinate that was recomputed and differs in its
// last bit counts as different.
bool SameVerts(const Mesh& a, const Mesh& b) {
  return a.numVerts == b.numVerts &&
         std::memcmp(static_cast<const Point3*>(a.verts), static_cast<const Point3*>(b.verts),
                     sizeof(Point3) * static_cast<std::size_t>(int(a.numVerts))) == 0;
}

// The flags take part too, so a supported map and a switched-off one differ even when both are
// empty. The checks for a zero count keep memcmp away from the null arrays of an empty map.
bool SameMap(const MeshMap& a, const MeshMap& b) {
  if (a.flags != b.flags || a.numVerts != b.numVerts || a.numFaces != b.numFaces) return false;
  if (a.numVerts > 0 && std::memcmp(a.verts, b.verts, sizeof(Point3) * a.numVerts) != 0) return false;
  return a.numFaces == 0 || std::memcmp(a.faces, b.faces, sizeof(TVFace) * a.numFaces) == 0;
}

// The six slots of a mesh in container order.
struct Blocks {
  // Plain addresses that hold no reference: a block may be released after the snapshot is taken.
  // Use them for comparing before, after and source, not for reading through.
  const void* slot[6];
  explicit Blocks(const Mesh& m) {
    const VornSDK::MeshChannelContainer& c = m.channelContainer;
    slot[0] = c.GetMeshTopoChannelData();
    slot[1] = c.GetMeshGeomChannelData();
    slot[2] = c.GetMeshEdgeVisibilityChannelData();
    slot[3] = c.GetMeshVertexColorChannelData();
    slot[4] = c.GetMeshTextureMapChannelData();
    slot[5] = c.GetMeshMaterialChannelData();
  }
};
// Runs parallel to Blocks::slot: entry k is the channel bit of slot k. Tests index both arrays
// with the same k, so a change of order in one needs the same change in the other.
const DWORD kSlotBits[6] = {MeshChannelTopo,        MeshChannelGeom,       MeshChannelEdgeVisibility,
                            MeshChannelVertexColor, MeshChannelTextureMap, MeshChannelMaterial};

// ---- construction and Init ------------------------------------------------------

TEST(MeshConstruction, NewMeshIsEmptyWithThreeInterfaces) {
  Mesh m;
  EXPECT_EQ(int(m.numVerts), 0);
  EXPECT_EQ(int(m.numFaces), 0);
  EXPECT_EQ(static_cast<Point3*>(m.verts), nullptr);
  // The map count includes map 0, the vertex colour map, so 2 means map 0 plus one texture map.
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_EQ(m.selLevel, MESH_OBJECT);
  EXPECT_EQ(m.normalDisplayLength, 10.0f);
  EXPECT_TRUE(m.boundingBox.IsEmpty());
  EXPECT_EQ(m.meshFlags, 0u);
  EXPECT_EQ(m.legacyDrawCount, 5000u);
  EXPECT_EQ(m.hiddenMaps[0].flags, 0u);
  EXPECT_EQ(m.hiddenMaps[1].flags, 0u);

  // The order is part of the expectation. Later tests build on it, since interfaces asked for
  // afterwards are listed behind these three.
  const std::vector<Interface_ID> expected = {CACHED_BOUNDING_BOX_INTERFACE_ID, MESH_VALIDATOR_INTERFACE_ID,
                                              MESH_VERSION_INTERFACE_ID};
  EXPECT_EQ(InterfaceIds(m), expected);
  EXPECT_FALSE(Find<CachedBoundingBoxInterface>(m, CACHED_BOUNDING_BOX_INTERFACE_ID)->valid);
  EXPECT_EQ(Find<MeshVersion>(m, MESH_VERSION_INTERFACE_ID)->GetVersion(), 2);
  MeshDiagnostics::IMeshValidator* validator = ValidatorOf(m);
  ASSERT_NE(validator, nullptr);
  EXPECT_TRUE(validator->IsValid());
  WStr abstract;
  validator->GetErrorAbstract(abstract);
  EXPECT_EQ(abstract, WStr(L"---"));
}

// The mesh comes from the heap and belongs to the caller, who deletes it.
TEST(MeshConstruction, CreateNewMeshGivesADefaultMesh) {
  Mesh* m = CreateNewMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->NumInterfaces(), 3);
  EXPECT_EQ(m->getNumMaps(), 2);
  delete m;
}

// Each member is first given a value other than its default, so that every check after Init fails
// if Init skips that member. Both halves belong together: a new member needs a setting before the
// call and a check after it.
TEST(MeshConstruction, InitEmptiesAFilledMeshAndKeepsItsInterfaces) {
  Mesh m;
  FillAllChannels(m, kSource);
  FillHiddenMaps(m, 1);
  RecordingGenerator::Log generatorLog;
  m.normalGenerator = new RecordingGenerator(&generatorLog);
  m.accelData = new Mesh_SpaceAccelData;
  // The strip table, the strip in it and the triangle strip table are handed over to the mesh; the
  // test does not delete them.
  m.strips = new Tab<Strip*>;
  Strip* strip = new Strip;
  m.strips->Append(1, &strip);
  m.triStrips = new Tab<TriStrip*>;
  m.numFlatNormals = 3;
  // These arrays come from UtilAllocateMemory instead of new[] because their release is left to
  // the mesh. The counts are set along with the pointers so that the two agree.
  m.flatNormals = static_cast<Point3*>(UtilAllocateMemory(3 * sizeof(Point3)));
  m.numGenTexCoords[2] = 1;
  m.genTexCoords[2] = static_cast<Point3*>(UtilAllocateMemory(sizeof(Point3)));
  m.numSnapVertFlags = 4;
  m.snapVertFlags = static_cast<BYTE*>(UtilAllocateMemory(4));
  DWORD visVert = 1;
  m.visEdgeVerts.Append(1, &visVert);
  int releases = 0;
  // A local object that counts its releases. It is declared after the mesh and so is destroyed
  // before it; Init has to clear the pointer, or the mesh's destructor would be left with a
  // dangling one.
  vorn_test::CountingDisplayObject displayObject(&releases);
  m.displayObject = &displayObject;
  m.meshFlags = 0x12345;
  m.selLevel = MESH_FACE;
  m.normalDisplayLength = 3;
  m.normalDisplayFlags = 1;
  m.dispFlags = 0x400;
  m.hardwareDrawStreak = 4;
  m.legacyDrawCount = 7;
  // Asking the mesh for this interface creates it. The pointer is kept to show that Init leaves
  // the very same object in place instead of making another.
  BaseInterface* hardware = m.GetInterface(HARDWARE_MESH_INTERFACE_ID);
  // Puts the validator and the cached box into the opposite of the state expected after Init:
  // invalid must become valid, and valid must become not valid.
  ValidatorOf(m)->Invalidate();
  Find<CachedBoundingBoxInterface>(m, CACHED_BOUNDING_BOX_INTERFACE_ID)->valid = true;
  std::vector<std::string> log;
  m.AddInterface(new RecordingClient("own", &log));
  // Taken after the hardware interface and the recording client were added, so the count covers
  // them as well as the three built-in ones.
  const int interfaces = m.NumInterfaces();
  const int users = MeshHelperThread::UserCount();

  m.Init();

  EXPECT_EQ(int(m.numVerts), 0);
  EXPECT_EQ(int(m.numFaces), 0);
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_EQ(m.channelContainer.GetMeshTextureMapChannelData()->maps[0].numVerts, 0);
  EXPECT_EQ(m.channelContainer.GetMeshVertexColorChannelData()->map->numVerts, 0);
  EXPECT_EQ(m.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr);
  EXPECT_EQ(m.channelContainer.GetMeshMaterialChannelData(), nullptr);
  EXPECT_EQ(m.hiddenMaps[0].verts, nullptr);
  EXPECT_EQ(m.hiddenMaps[1].flags, 0u);
  EXPECT_EQ(m.meshFlags, 0u);
  EXPECT_EQ(m.selLevel, MESH_OBJECT);
  EXPECT_EQ(m.normalDisplayLength, 10.0f);
  EXPECT_EQ(m.normalDisplayFlags, 0);
  EXPECT_EQ(m.dispFlags, 0u);
  EXPECT_EQ(m.hardwareDrawStreak, 0);
  EXPECT_EQ(m.legacyDrawCount, 7u) << "only construction and loading set the draw counter";
  EXPECT_EQ(m.visEdgeVerts.Count(), 0);
  EXPECT_EQ(m.accelData, nullptr);
  EXPECT_EQ(m.strips, nullptr);
  EXPECT_EQ(m.triStrips, nullptr);
  EXPECT_EQ(m.flatNormals, nullptr);
  EXPECT_EQ(m.numFlatNormals, 0);
  EXPECT_EQ(m.genTexCoords[2], nullptr);
  EXPECT_EQ(m.snapVertFlags, nullptr);
  EXPECT_TRUE(generatorLog.destroyed);
  EXPECT_EQ(m.normalGenerator, nullptr);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(m.displayObject, nullptr);

  EXPECT_EQ(m.NumInterfaces(), interfaces);
  // The qualified call is a plain lookup in the interface list. Calling m.GetInterface here could
  // create a missing interface and hide that Init had dropped it.
  EXPECT_EQ(m.BaseInterfaceServer::GetInterface(HARDWARE_MESH_INTERFACE_ID), hardware);
  EXPECT_TRUE(ValidatorOf(m)->IsValid());
  EXPECT_FALSE(Find<CachedBoundingBoxInterface>(m, CACHED_BOUNDING_BOX_INTERFACE_ID)->valid);
  // A log entry holds the client's name, the call, the channel mask in hex and the last argument.
  // The single entry shows that Init reaches pipeline clients through one FreeChannels call with a
  // second argument of 0.
  EXPECT_EQ(log, std::vector<std::string>{"own FreeChannels 800027ff 0"});
  EXPECT_EQ(MeshHelperThread::UserCount(), users) << "a mesh initialised again is still one user";
}

TEST(MeshConstruction, FailedConstructionLeavesNothingBehind) {
  // The validator's allocation failure is answered with a warning; keep it
  // from being remembered as shown, which other tests rely on.
  VornSDK::Testing::SetOutOfMemoryWarningAnswer(false);
  int failures = 0;
  // Makes each of the first 60 allocations fail in turn. Once n is larger than the number of
  // allocations the two constructors make, the body simply succeeds, so the number of failures is
  // not fixed and the test asks for more than zero.
  for (int n = 1; n <= 60; ++n) {
    VornSDK::Testing::FailNthAllocation(n);
    try {
      // Both constructors run inside the try. A failure in the copy constructor therefore also
      // tests that the finished first mesh is destroyed properly while the exception unwinds.
      Mesh m;
      Mesh copy(m);
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    // Needed even when nothing failed: a countdown still pending would otherwise hit an allocation
    // made by the checks below.
    VornSDK::Testing::ClearAllocationFailure();
    // An absolute zero, not a difference from an earlier count as in other tests, so no other mesh
    // may be alive while this test runs.
    EXPECT_EQ(MeshHelperThread::UserCount(), 0) << "failure at allocation " << n;
  }
  // Puts back the warning state changed above, so that tests running later start from the usual
  // answer and with no warning recorded.
  VornSDK::Testing::SetOutOfMemoryWarningAnswer(true);
  VornSDK::Testing::ResetOutOfMemoryWarnings();
  EXPECT_GT(failures, 0);
}

// ---- copy construction and assignment ---------------------------------------------

TEST(MeshAssignment, CopyConstructedMeshHoldsPrivateCopiesAndClones) {
  Mesh src;
  FillAllChannels(src, kSource);
  FillHiddenMaps(src, 5);
  // A newly made version interface reports 2, so finding 1 in the copy proves that it was cloned
  // with its value and not created afresh.
  Find<MeshVersion>(src, MESH_VERSION_INTERFACE_ID)->SetVersion(1);

  Mesh copy(src);

  EXPECT_TRUE(SameVerts(copy, src));
  EXPECT_TRUE(SameFaces(copy, src));
  EXPECT_NE(static_cast<Point3*>(copy.verts), static_cast<Point3*>(src.verts));
  EXPECT_NE(static_cast<Face*>(copy.faces), static_cast<Face*>(src.faces));
  // Checked on both meshes: if the copy had kept a reference to any block, the source would be
  // reported as shared too.
  EXPECT_FALSE(copy.channelContainer.IsShared(MeshChannelAll));
  EXPECT_FALSE(src.channelContainer.IsShared(MeshChannelAll));
  EXPECT_EQ(copy.getNumMaps(), src.getNumMaps());
  EXPECT_TRUE(SameMap(copy.channelContainer.GetMeshTextureMapChannelData()->maps[1],
                      src.channelContainer.GetMeshTextureMapChannelData()->maps[1]));
  EXPECT_TRUE(SameMap(copy.hiddenMaps[0], src.hiddenMaps[0]));
  EXPECT_NE(copy.hiddenMaps[0].verts, src.hiddenMaps[0].verts);

  // Clones of the source's interfaces in its order (the validator does not
  // clone; the copy's topology invalidation gives it a fresh one).
  const std::vector<Interface_ID> expected = {CACHED_BOUNDING_BOX_INTERFACE_ID, MESH_VERSION_INTERFACE_ID,
                                              MESH_VALIDATOR_INTERFACE_ID};
  EXPECT_EQ(InterfaceIds(copy), expected);
  auto* version = Find<MeshVersion>(copy, MESH_VERSION_INTERFACE_ID);
  EXPECT_NE(version, Find<MeshVersion>(src, MESH_VERSION_INTERFACE_ID));
  EXPECT_EQ(version->GetVersion(), 1);
  EXPECT_NE(ValidatorOf(copy), ValidatorOf(src));
}

TEST(MeshAssignment, FlagsAndDisplayValues) {
  Mesh src;
  FillAllChannels(src, kSource);
  // One flag word covers three outcomes: the drawn bit is dropped, the keep bit and 0x40 are
  // carried over, and the edge list bit is gained although it is not set here.
  src.meshFlags = MeshFlagDrawn | MeshFlagKeepDisplayObject | 0x40;
  src.dispFlags = 0x1000;
  src.selLevel = MESH_EDGE;
  src.normalDisplayLength = 2.5f;
  src.normalDisplayFlags = 2;
  src.displayAllEdges = 1;
  src.displayVertTicks = 1;
  Mesh dst;
  // Source and target start with different bits, 0x1000 and 0x2000, so a copied, a merged and a
  // kept value can be told apart. Assignment differs here from DeepCopy with all channels, which
  // does take the source's dispFlags.
  dst.dispFlags = 0x2000;

  dst = src;

  EXPECT_TRUE(dst.meshFlags & MeshFlagEdgeList) << "assignment enables the edge list whatever the source had";
  EXPECT_FALSE(dst.meshFlags & MeshFlagDrawn);
  EXPECT_TRUE(dst.meshFlags & MeshFlagKeepDisplayObject);
  EXPECT_TRUE(dst.meshFlags & 0x40);
  EXPECT_EQ(dst.dispFlags, 0x2000u) << "dispFlags keeps its own value";
  EXPECT_EQ(dst.selLevel, MESH_EDGE);
  EXPECT_EQ(dst.normalDisplayLength, 2.5f);
  EXPECT_EQ(dst.normalDisplayFlags, 2);
  EXPECT_EQ(dst.displayAllEdges, 1);
  EXPECT_EQ(dst.displayVertTicks, 1);
  EXPECT_TRUE(dst.boundingBox.IsEmpty()) << "the assignment's topology invalidation leaves it to be rebuilt";
  EXPECT_TRUE(src.meshFlags & MeshFlagDrawn) << "the source is not changed";
}

TEST(MeshAssignment, ReplacesInterfacesByClonesInSourceOrder) {
  Mesh src;
  // Each GetInterface call creates the interface and appends it to the source's list, so the order
  // of these calls sets the order expected in the target. The values set on three of them show
  // that the clones carry state.
  static_cast<MeshSelectionConverter*>(src.GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID))->flags = 1;
  static_cast<MeshNormalSpec*>(src.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID))->numFaces = 4;
  static_cast<MeshVelocity*>(src.GetInterface(MESH_VELOCITY_INTERFACE_ID))->SetMapChannel(3);
  src.GetInterface(HARDWARE_MESH_INTERFACE_ID);
  src.GetInterface(FACEDATAMGR_INTERFACE_ID);
  Mesh dst;
  // Two interfaces that the source lacks. They must be gone afterwards, which shows that
  // assignment replaces the target's list instead of adding to it.
  dst.GetInterface(MESH_DISPLAY_INTERFACE_ID);
  dst.GetInterface(MESH_BACKFACE_WIREFRAME_INTERFACE_ID);

  dst = src;

  // The hardware mesh and the validator do not clone.
  const std::vector<Interface_ID> expected = {CACHED_BOUNDING_BOX_INTERFACE_ID,
                                              MESH_VERSION_INTERFACE_ID,
                                              MESH_SELECTION_CONVERTER_INTERFACE_ID,
                                              MESH_NORMAL_SPEC_INTERFACE_ID,
                                              MESH_VELOCITY_INTERFACE_ID,
                                              FACEDATAMGR_INTERFACE_ID,
                                              MESH_VALIDATOR_INTERFACE_ID};
  EXPECT_EQ(InterfaceIds(dst), expected);
  // Compares every pair, so no interface object may belong to both meshes, at whatever position it
  // stands.
  for (int i = 0; i < dst.NumInterfaces(); ++i) {
    for (int j = 0; j < src.NumInterfaces(); ++j) EXPECT_NE(dst.GetInterfaceAt(i), src.GetInterfaceAt(j));
  }
  EXPECT_EQ(Find<MeshSelectionConverter>(dst, MESH_SELECTION_CONVERTER_INTERFACE_ID)->flags, 1u);
  auto* spec = Find<MeshNormalSpec>(dst, MESH_NORMAL_SPEC_INTERFACE_ID);
  EXPECT_EQ(spec->parent, &dst);
  EXPECT_EQ(spec->numFaces, 4);
  // This has to be Find and not dst.GetInterface: fetching the velocity through the mesh sets its
  // owner, and the check for a null owner below would then fail.
  auto* velocity = Find<MeshVelocity>(dst, MESH_VELOCITY_INTERFACE_ID);
  EXPECT_EQ(velocity->MapChannel(), 3);
  EXPECT_EQ(velocity->OwnerMesh(), nullptr) << "a clone has no owner";
  EXPECT_EQ(dst.GetInterface(MESH_VELOCITY_INTERFACE_ID), velocity);
  EXPECT_EQ(velocity->OwnerMesh(), &dst) << "the mesh binds its velocity when it hands it out";
}

TEST(MeshAssignment, SelfAssignmentChangesNothing) {
  Mesh m;
  FillAllChannels(m, kSource);
  FillHiddenMaps(m, 2);
  // An ordinary assignment clears the drawn bit and sets the edge list bit. Finding the flags
  // unchanged shows that self-assignment skips that work altogether, instead of doing it and
  // happening to end up with the same data.
  m.meshFlags = MeshFlagDrawn;
  m.strips = new Tab<Strip*>;
  const Point3* verts = m.verts;
  const Point3* hidden = m.hiddenMaps[0].verts;
  const std::vector<Interface_ID> ids = InterfaceIds(m);
  BaseInterface* first = m.GetInterfaceAt(0);
  Tab<Strip*>* strips = m.strips;

  // Going through a reference keeps compilers from warning about a plain m = m.
  Mesh& same = m;
  m = same;

  EXPECT_EQ(static_cast<const Point3*>(m.verts), verts);
  EXPECT_EQ(m.hiddenMaps[0].verts, hidden);
  EXPECT_EQ(m.meshFlags, MeshFlagDrawn);
  EXPECT_EQ(InterfaceIds(m), ids);
  EXPECT_EQ(m.GetInterfaceAt(0), first);
  EXPECT_EQ(m.strips, strips);
}

TEST(MeshAssignment, CopiesStripRecordsAndHiddenMaps) {
  Mesh src;
  FillAllChannels(src, kSource);
  FillHiddenMaps(src, 9);
  src.hiddenMaps[1].flags = 0;  // map -2 off: the copy's map -2 is switched off too
  // Both tables store pointers. Copying only the table would leave two meshes with the same
  // strips, which is why the checks below compare the addresses of the records as well as their
  // contents.
  src.strips = new Tab<Strip*>;
  auto* strip = new Strip;
  strip->material = 3;
  strip->smoothingGroup = 5;
  const DWORD corners[4] = {0, 1, 2, 3};
  strip->verts.Append(4, corners);
  src.strips->Append(1, &strip);
  src.triStrips = new Tab<TriStrip*>;
  auto* tri = new TriStrip;
  tri->key = 0x413;
  tri->stageFaces[7].Append(2, corners);
  src.triStrips->Append(1, &tri);
  Mesh dst;
  // The target is filled too, so the copy has to replace existing hidden maps, and map -2 has
  // arrays that must be released.
  FillAllChannels(dst, kTarget);
  FillHiddenMaps(dst, 1);

  dst = src;

  ASSERT_NE(dst.strips, nullptr);
  ASSERT_EQ(dst.strips->Count(), 1);
  const Strip* copied = (*dst.strips)[0];
  EXPECT_NE(copied, strip);
  EXPECT_EQ(copied->material, 3);
  EXPECT_EQ(copied->smoothingGroup, 5u);
  ASSERT_EQ(copied->verts.Count(), 4);
  EXPECT_EQ(copied->verts[3], 3u);
  ASSERT_NE(dst.triStrips, nullptr);
  const TriStrip* copiedTri = (*dst.triStrips)[0];
  EXPECT_NE(copiedTri, tri);
  EXPECT_EQ(copiedTri->key, 0x413u);
  EXPECT_EQ(copiedTri->stageFaces[7].Count(), 2);

  EXPECT_TRUE(SameMap(dst.hiddenMaps[0], src.hiddenMaps[0]));
  EXPECT_NE(dst.hiddenMaps[0].verts, src.hiddenMaps[0].verts);
  // The source's map still holds its two vertices, since the test cleared only its flags. It is
  // the flag, not the presence of arrays, that decides whether the target's map is copied or
  // switched off.
  EXPECT_EQ(dst.hiddenMaps[1].flags, 0u);
  EXPECT_EQ(dst.hiddenMaps[1].verts, nullptr);
}

TEST(MeshAssignment, DisplayStateComesFromAnExistingSourceDisplayOnly) {
  Mesh src;
  Mesh dst;
  const int before = src.NumInterfaces();
  dst = src;
  EXPECT_EQ(src.NumInterfaces(), before) << "the source gets no display interface made";
  EXPECT_EQ(dst.BaseInterfaceServer::GetInterface(MESH_DISPLAY_INTERFACE_ID), nullptr);

  // Creates the display interface on the source. The same assignment as before now gives the
  // target a display as well.
  src.GetInterface(MESH_DISPLAY_INTERFACE_ID);
  dst = src;
  EXPECT_NE(dst.BaseInterfaceServer::GetInterface(MESH_DISPLAY_INTERFACE_ID), nullptr);
}

// ---- ShallowCopy ------------------------------------------------------------------------

struct ShallowCase {
  DWORD channels;
  // The bits expected out of the two change flags, geometry/topology and vertex colour. Other bits
  // of meshFlags are left out of the comparison.
  DWORD flagsGained;
};

class MeshShallowCopy : public ::testing::TestWithParam<ShallowCase> {};

// The target is filled with its own shape first, so each slot has a block whose address shows
// whether it was shared, dropped or left alone.
TEST_P(MeshShallowCopy, SharesExactlyTheRequestedBlocks) {
  const ShallowCase c = GetParam();
  Mesh src;
  FillAllChannels(src, kSource);
  src.selLevel = MESH_VERTEX;
  src.dispFlags = 0x800;
  Mesh dst;
  FillAllChannels(dst, kTarget);
  const Blocks before(dst);

  dst.ShallowCopy(&src, c.channels);

  const Blocks after(dst);
  const Blocks source(src);
  // For MeshChannelTopo alone, slot 0 becomes the source's block, slot 2 becomes null, and slots
  // 1, 3, 4 and 5 keep the target's blocks. When the edge visibility bit is requested as well, the
  // first branch applies and slot 2 is shared instead.
  for (int k = 0; k < 6; ++k) {
    if (c.channels & kSlotBits[k]) {
      EXPECT_EQ(after.slot[k], source.slot[k]) << "slot " << k << " is shared";
    } else if (kSlotBits[k] == MeshChannelEdgeVisibility && (c.channels & MeshChannelTopo)) {
      EXPECT_EQ(after.slot[k], nullptr) << "new faces drop the old visible-edge list";
    } else {
      EXPECT_EQ(after.slot[k], before.slot[k]) << "slot " << k << " is untouched";
    }
  }
  if (c.channels & MeshChannelTopo) {
    // The container and the mesh's accessor members both have to move to the new block. Checking
    // the slots alone would miss an accessor still pointing at the old faces.
    EXPECT_EQ(static_cast<Face*>(dst.faces), static_cast<Face*>(src.faces));
  }
  if (c.channels & MeshChannelGeom) {
    EXPECT_EQ(static_cast<Point3*>(dst.verts), static_cast<Point3*>(src.verts));
    EXPECT_TRUE(dst.meshFlags & MeshFlagFaceNormalsInvalid) << "the geometry cache was invalidated";
  }
  // The mask removes bits that are not under test, such as the face normal bit a geometry copy
  // also sets. Texture map and material copies must gain neither change flag.
  EXPECT_EQ(dst.meshFlags & (MeshFlagGeomTopoChanged | MeshFlagVertexColorChanged), c.flagsGained);
  // Selection level and display flags come along in every case listed, even for a texture map or a
  // material alone. DeepCopy differs: with geometry alone it leaves both as they were.
  EXPECT_EQ(dst.selLevel, MESH_VERTEX);
  EXPECT_EQ(dst.dispFlags, 0x800u);
}

// Edge visibility is not listed by itself, because whether it is shared depends on the counts of
// the two meshes: with kSource and kTarget nothing would be. The tests below cover it.
INSTANTIATE_TEST_SUITE_P(
    EachChannel, MeshShallowCopy,
    ::testing::Values(ShallowCase{MeshChannelTopo, MeshFlagGeomTopoChanged},
                      ShallowCase{MeshChannelGeom, MeshFlagGeomTopoChanged},
                      ShallowCase{MeshChannelTextureMap, 0}, ShallowCase{MeshChannelMaterial, 0},
                      ShallowCase{MeshChannelVertexColor, MeshFlagVertexColorChanged},
                      ShallowCase{MeshChannelTopo | MeshChannelEdgeVisibility, MeshFlagGeomTopoChanged},
                      ShallowCase{MeshChannelAll, MeshFlagGeomTopoChanged | MeshFlagVertexColorChanged}));

TEST(MeshShallowCopyMasks, ShallowMarkFlagsBothMeshesAndCopiesNothing) {
  Mesh src;
  FillAllChannels(src, kSource);
  // Different bits on the two meshes, compared as whole words below, show that the mark is added
  // to each without carrying flags from one mesh to the other.
  src.meshFlags = 0x10;
  Mesh dst;
  FillAllChannels(dst, kTarget);
  dst.meshFlags = 0x20;
  dst.selLevel = MESH_FACE;
  const Blocks before(dst);

  dst.ShallowCopy(&src, MeshChannelShallowMark);

  EXPECT_EQ(dst.meshFlags, 0x20u | MeshFlagShallowMark);
  EXPECT_EQ(src.meshFlags, 0x10u | MeshFlagShallowMark);
  EXPECT_EQ(dst.selLevel, MESH_FACE);
  const Blocks after(dst);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(after.slot[k], before.slot[k]);
}

TEST(MeshShallowCopyMasks, EdgeVisibilityBetweenMeshesOfDifferentCountsSharesNothing) {
  Mesh src;
  FillAllChannels(src, kSource);
  // With the source's list freed, a list built needlessly would show up as a non-null block. The
  // shapes have 4 and 6 faces, so the source's list could not describe the target's faces.
  src.channelContainer.FreeChannelData(MeshChannelEdgeVisibility);
  Mesh dst;
  FillAllChannels(dst, kTarget);
  const void* own = dst.channelContainer.GetMeshEdgeVisibilityChannelData();

  dst.ShallowCopy(&src, MeshChannelEdgeVisibility);

  EXPECT_EQ(dst.channelContainer.GetMeshEdgeVisibilityChannelData(), own);
  EXPECT_EQ(src.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr) << "no list was built";
}

TEST(MeshShallowCopyMasks, EdgeVisibilityIsBuiltOnTheSourceWhenMissingThenShared) {
  Mesh src;
  FillAllChannels(src, kSource);
  src.channelContainer.FreeChannelData(MeshChannelEdgeVisibility);
  Mesh dst;
  // The same shape as the source this time, so the counts match and the list may be shared.
  FillAllChannels(dst, kSource);

  // This call changes its source: the missing list is built there first, and the target then takes
  // a reference to that block.
  dst.ShallowCopy(&src, MeshChannelEdgeVisibility);

  const void* built = src.channelContainer.GetMeshEdgeVisibilityChannelData();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(dst.channelContainer.GetMeshEdgeVisibilityChannelData(), built);
  EXPECT_NE(dst.channelContainer.GetMeshTopoChannelData(), src.channelContainer.GetMeshTopoChannelData())
      << "only the visible-edge list is shared";
}

TEST(MeshShallowCopyMasks, EdgeVisibilityWithItemsIsSharedAsItIs) {
  Mesh src;
  FillAllChannels(src, kSource);
  const VornSDK::MeshEdgeVisibilityChannelData* block = src.channelContainer.GetMeshEdgeVisibilityChannelData();
  // The point of the test is a list that is already built. Without items the source might have one
  // built for it, and the comparison of addresses below would mean something else.
  ASSERT_NE(block->items, nullptr);
  Mesh dst;
  FillAllChannels(dst, kSource);

  dst.ShallowCopy(&src, MeshChannelEdgeVisibility);

  EXPECT_EQ(src.channelContainer.GetMeshEdgeVisibilityChannelData(), block);
  EXPECT_EQ(dst.channelContainer.GetMeshEdgeVisibilityChannelData(), block);
}

TEST(MeshShallowCopyMasks, NullOrOwnSourceChangesNothing) {
  Mesh m;
  FillAllChannels(m, kSource);
  m.meshFlags = 0x20;
  const Blocks before(m);
  const int interfaces = m.NumInterfaces();
  // Covers an ordinary mask and the two with special handling, for both copy calls. Self-copy
  // matters most for DeepCopy, which frees channels in the target before copying: if the target
  // were also the source, its data would be gone.
  for (DWORD channels : {MeshChannelAll, MeshChannelEdgeVisibility, MeshChannelShallowMark}) {
    m.ShallowCopy(nullptr, channels);
    m.ShallowCopy(&m, channels);
    m.DeepCopy(nullptr, channels);
    m.DeepCopy(&m, channels);
  }
  EXPECT_EQ(m.meshFlags, 0x20u);
  EXPECT_EQ(m.NumInterfaces(), interfaces);
  const Blocks after(m);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(after.slot[k], before.slot[k]);
}

TEST(MeshShallowCopyMasks, SharesThenStopsSharingAfterNewAndCopyChannels) {
  Mesh src;
  FillAllChannels(src, kSource);
  Mesh dst;
  dst.ShallowCopy(&src, MeshChannelTopo | MeshChannelGeom);
  // A precondition: if nothing were shared to begin with, the check for a private block after the
  // call would prove nothing.
  ASSERT_TRUE(dst.channelContainer.IsShared(MeshChannelGeom));

  // Separates only the named channel from the source and keeps its contents; the topology block
  // stays shared.
  dst.NewAndCopyChannels(MeshChannelGeom);

  EXPECT_FALSE(dst.channelContainer.IsShared(MeshChannelGeom));
  EXPECT_TRUE(dst.channelContainer.IsShared(MeshChannelTopo));
  EXPECT_TRUE(SameVerts(dst, src));
  EXPECT_NE(static_cast<Point3*>(dst.verts), static_cast<Point3*>(src.verts));
  // Must be a copy by value. A reference would follow the write below if the two meshes still
  // shared their vertices, and the check would pass all the same.
  const Point3 kept = src.verts[0];
  dst.verts[0] = Point3(99, 99, 99);
  EXPECT_EQ(src.verts[0], kept) << "a write to the private copy leaves the source alone";
}

TEST(MeshShallowCopyMasks, HiddenMapsAreCopiedNotShared) {
  Mesh src;
  FillAllChannels(src, kSource);
  // Base 4 gives map 0 a first vertex of (4,1,2), the value read again at the end. The target uses
  // base 1, so its own maps cannot be mistaken for copies.
  FillHiddenMaps(src, 4);
  {
    Mesh dst;
    FillAllChannels(dst, kSource);
    FillHiddenMaps(dst, 1);
    // The hidden maps travel with the vertex colour channel; there is no mask bit of their own
    // here. They get private arrays although the channel's block itself is shared.
    dst.ShallowCopy(&src, MeshChannelVertexColor);
    EXPECT_TRUE(SameMap(dst.hiddenMaps[0], src.hiddenMaps[0]));
    EXPECT_TRUE(SameMap(dst.hiddenMaps[1], src.hiddenMaps[1]));
    EXPECT_NE(dst.hiddenMaps[0].verts, src.hiddenMaps[0].verts);
  }
  // dst is gone; src's hidden maps are still its own.
  EXPECT_EQ(src.hiddenMaps[0].verts[0], Point3(4, 1, 2));
}

TEST(MeshShallowCopyMasks, GraphicsReachesTheDisplayInterfaces) {
  Mesh src;
  Mesh dst;
  // The pointer is kept so that the test can read the records after the display has been added to
  // the mesh.
  auto* dstDisplay = new RecordingDisplay(&dst);
  dst.AddInterface(dstDisplay);

  dst.ShallowCopy(&src, MeshChannelGraphics);
  EXPECT_TRUE(dstDisplay->shallowFrom.empty()) << "a source without a display has nothing to share";
  EXPECT_EQ(src.BaseInterfaceServer::GetInterface(MESH_DISPLAY_INTERFACE_ID), nullptr);

  BaseInterface* srcDisplay = src.GetInterface(MESH_DISPLAY_INTERFACE_ID);
  dst.ShallowCopy(&src, MeshChannelGraphics);
  // Shallow and deep copies are recorded in separate lists. One entry in each shows that every
  // call reached its own method once, and that the first copy, made without a source display, left
  // nothing behind.
  dst.DeepCopy(&src, MeshChannelGraphics);
  ASSERT_EQ(dstDisplay->shallowFrom.size(), 1u);
  EXPECT_EQ(dstDisplay->shallowFrom[0], srcDisplay);
  ASSERT_EQ(dstDisplay->deepFrom.size(), 1u);
  EXPECT_EQ(dstDisplay->deepFrom[0], srcDisplay);
}

// ---- pipeline clients ------------------------------------------------------------------

class MeshPipelineForwarding : public ::testing::Test {
 protected:
  // Both clients write to the same log under different names, so a single vector shows which one
  // was called and in what order.
  void SetUp() override {
    src.AddInterface(new RecordingClient("src", &log));
    dst.AddInterface(new RecordingClient("dst", &log));
  }
  Mesh src;
  Mesh dst;
  std::vector<std::string> log;
};

TEST_F(MeshPipelineForwarding, ShallowCopyTellsTheMatchingClient) {
  dst.ShallowCopy(&src, MeshChannelTopo | MeshChannelGeom);
  dst.ShallowCopy(&src, MeshChannelShallowMark);
  // The masks are in hex: 3 is topology plus geometry, 1 and 2, and 1000 is the shallow mark. The
  // mark reaches the client although no channel is copied, and the source's client appears only as
  // the argument.
  EXPECT_EQ(log, (std::vector<std::string>{"dst ShallowCopy 3 src", "dst ShallowCopy 1000 src"}));
}

TEST_F(MeshPipelineForwarding, DeepCopyFreesOwnClientsFirst) {
  dst.DeepCopy(&src, MeshChannelTopo);
  // The order matters: the client releases its old data before it receives the new. ShallowCopy
  // makes no such FreeChannels call.
  EXPECT_EQ(log, (std::vector<std::string>{"dst FreeChannels 1 0", "dst DeepCopy 1 src"}));
}

TEST_F(MeshPipelineForwarding, NewAndCopyAndFreeReachOwnClients) {
  dst.NewAndCopyChannels(MeshChannelGeom);
  dst.FreeChannels(MeshChannelTextureMap, 1);
  // The last field depends on the call: NewAndCopyChannels has no further argument and logs a
  // dash, while FreeChannels logs its second argument, here 1.
  EXPECT_EQ(log, (std::vector<std::string>{"dst NewAndCopyChannels 2 -", "dst FreeChannels 4 1"}));
}

TEST_F(MeshPipelineForwarding, ClientMissingInTheTargetIsSkipped) {
  // A mesh with just its built-in interfaces, used instead of the fixture's dst, which has a
  // matching client.
  Mesh bare;
  bare.ShallowCopy(&src, MeshChannelAll);
  bare.DeepCopy(&src, MeshChannelAll);
  EXPECT_TRUE(log.empty()) << "the target cannot make a client of an id it does not know";
}

TEST_F(MeshPipelineForwarding, OnlyPipelineClientsOfTheSourceAreMadeInTheTarget) {
  // The target starts without a normal spec, so the copy must first make one there and then
  // forward the call to it. The two values show that the source's data arrived, and parent must
  // point at the new owner.
  auto* spec = static_cast<MeshNormalSpec*>(src.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID));
  spec->numFaces = 4;
  spec->flags = 0x1;
  src.GetInterface(HARDWARE_MESH_INTERFACE_ID);
  src.GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID);

  dst.ShallowCopy(&src, MeshChannelTopo);

  auto* copied = Find<MeshNormalSpec>(dst, MESH_NORMAL_SPEC_INTERFACE_ID);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->numFaces, 4);
  EXPECT_EQ(copied->flags, 0x1u);
  EXPECT_EQ(copied->parent, &dst);
  // Plain lookups again, because dst.GetInterface would create the very interfaces that must be
  // absent.
  EXPECT_EQ(dst.BaseInterfaceServer::GetInterface(HARDWARE_MESH_INTERFACE_ID), nullptr);
  EXPECT_EQ(dst.BaseInterfaceServer::GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID), nullptr);
}

// ---- DeepCopy ------------------------------------------------------------------------------

TEST(MeshDeepCopy, CopiesIntoPrivateBlocksWithoutTheVisibleEdgeList) {
  Mesh src;
  FillAllChannels(src, kSource);
  FillHiddenMaps(src, 3);
  src.normalDisplayLength = 4;
  src.dispFlags = 0x1000;
  src.selLevel = MESH_FACE;
  Mesh dst;
  FillAllChannels(dst, kTarget);

  dst.DeepCopy(&src, MeshChannelAll);

  EXPECT_TRUE(SameVerts(dst, src));
  EXPECT_TRUE(SameFaces(dst, src));
  // Same contents in separate blocks is what sets DeepCopy apart from ShallowCopy, so both the
  // data and the sharing state are checked.
  EXPECT_FALSE(dst.channelContainer.IsShared(MeshChannelAll));
  EXPECT_NE(static_cast<Point3*>(dst.verts), static_cast<Point3*>(src.verts));
  EXPECT_EQ(dst.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr)
      << "the visible-edge list is never copied; the old one went with the old faces";
  EXPECT_EQ(dst.channelContainer.GetMeshMaterialChannelData()->mtlIndex,
            src.channelContainer.GetMeshMaterialChannelData()->mtlIndex);
  EXPECT_TRUE(dst.meshFlags & MeshFlagGeomTopoChanged);
  EXPECT_TRUE(dst.meshFlags & MeshFlagVertexColorChanged);
  EXPECT_EQ(dst.normalDisplayLength, 4.0f);
  // The display flags and selection level come over with the full mask; the next test shows them
  // staying put when geometry alone is named.
  EXPECT_EQ(dst.dispFlags, 0x1000u);
  EXPECT_EQ(dst.selLevel, MESH_FACE);
  EXPECT_TRUE(SameMap(dst.hiddenMaps[1], src.hiddenMaps[1]));
  EXPECT_NE(dst.hiddenMaps[1].verts, src.hiddenMaps[1].verts);
}

TEST(MeshDeepCopy, CopiesOnlyWhatTheMaskNames) {
  Mesh src;
  FillAllChannels(src, kSource);
  src.selLevel = MESH_FACE;
  src.dispFlags = 0x1000;
  Mesh dst;
  FillAllChannels(dst, kTarget);
  const void* ownTopo = dst.channelContainer.GetMeshTopoChannelData();

  dst.DeepCopy(&src, MeshChannelGeom);

  EXPECT_TRUE(SameVerts(dst, src));
  EXPECT_EQ(dst.channelContainer.GetMeshTopoChannelData(), ownTopo);
  // The target ends up with the source's 5 vertices next to its own 6 faces. The mask alone
  // decides what is copied; the counts are not made to agree.
  EXPECT_EQ(int(dst.numFaces), kTarget.numFaces);
  EXPECT_EQ(dst.selLevel, MESH_OBJECT);
  EXPECT_EQ(dst.dispFlags, 0u);
  EXPECT_TRUE(dst.meshFlags & MeshFlagGeomTopoChanged);
  EXPECT_FALSE(dst.meshFlags & MeshFlagVertexColorChanged);
}

// ---- FreeChannels and FreeAll ------------------------------------------------------------

TEST(MeshFreeChannels, TopologyTakesTheVisibleEdgeListWithIt) {
  Mesh m;
  FillAllChannels(m, kSource);
  DWORD v = 2;
  // One entry is enough to show that the list held by the mesh itself is emptied along with the
  // block in the container.
  m.visEdgeVerts.Append(1, &v);

  m.FreeChannels(MeshChannelTopo, 0);

  EXPECT_EQ(m.channelContainer.GetMeshTopoChannelData(), nullptr);
  EXPECT_EQ(m.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr);
  EXPECT_EQ(int(m.numFaces), 0);
  EXPECT_EQ(m.visEdgeVerts.Count(), 0);
  EXPECT_TRUE(m.meshFlags & MeshFlagGeomTopoChanged);
  EXPECT_EQ(int(m.numVerts), kSource.numVerts) << "the geometry stays";
}

TEST(MeshFreeChannels, TextureMapsLeaveAsManyEmptyChannels) {
  Mesh m;
  // Four texture maps and map 0 make the 5 maps counted below. A count above the default of 2
  // shows that the old number is kept and not reset.
  FillAllChannels(m, ChannelShape{4, 5, 4, 3, 1});
  ASSERT_EQ(m.getNumMaps(), 5);

  m.FreeChannels(MeshChannelTextureMap, 0);

  ASSERT_EQ(m.getNumMaps(), 5);
  const auto& maps = m.channelContainer.GetMeshTextureMapChannelData()->maps;
  // Emptied maps stay in the array, so the map numbers remain usable. Each one must have lost its
  // vertices, faces and flags.
  for (std::size_t k = 0; k < maps.length(); ++k) {
    EXPECT_EQ(maps[k].numVerts, 0);
    EXPECT_EQ(maps[k].faces, nullptr);
    EXPECT_EQ(maps[k].flags, 0u);
  }
  EXPECT_EQ(static_cast<TVFace*>(m.tvFace), nullptr);
  EXPECT_NE(m.channelContainer.GetMeshVertexColorChannelData()->map->numVerts, 0) << "map 0 stays";
}

TEST(MeshFreeChannels, VertexColourFreesTheHiddenMapsAndLeavesAnEmptyBlock) {
  Mesh m;
  FillAllChannels(m, kSource);
  FillHiddenMaps(m, 1);

  m.FreeChannels(MeshChannelVertexColor, 0);

  const VornSDK::MeshVertexColorChannelData* vc = m.channelContainer.GetMeshVertexColorChannelData();
  // The block stays in place with an empty map, unlike topology, whose slot becomes null. Code
  // that reaches for the map through the container relies on this.
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->map->numVerts, 0);
  EXPECT_EQ(int(m.numCVerts), 0);
  for (const MeshMap& h : m.hiddenMaps) {
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(h.verts, nullptr);
    EXPECT_EQ(h.faces, nullptr);
  }
}

TEST(MeshFreeChannels, ZeroOthersReleasesTheMainChannelsAndKeepsTheMapCount) {
  Mesh m;
  FillAllChannels(m, ChannelShape{4, 5, 3, 3, 1});
  // The display colours point at a local array, so the mesh may only drop the pointer and must not
  // free the memory.
  Point3 colour[1];
  m.vcDisplayVerts = colour;

  // Names only the material, and the second argument of 1 extends the release to the other main
  // channels. Three texture maps plus map 0 are why 4 maps remain, all to be read as empty ones.
  m.FreeChannels(MeshChannelMaterial, 1);

  EXPECT_EQ(m.channelContainer.GetMeshTopoChannelData(), nullptr);
  EXPECT_EQ(m.channelContainer.GetMeshGeomChannelData(), nullptr);
  EXPECT_EQ(m.channelContainer.GetMeshMaterialChannelData(), nullptr);
  // Compare with naming topology directly, which takes the edge list along. Here the topology goes
  // through the second argument, and the list stays.
  EXPECT_NE(m.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr) << "not named and not topology";
  EXPECT_EQ(m.getNumMaps(), 4);
  EXPECT_EQ(m.channelContainer.GetMeshVertexColorChannelData()->map->numVerts, 0);
  EXPECT_EQ(m.vcDisplayVerts, nullptr);
}

// The dependency runs one way: freeing the faces drops the edge list, but freeing the edge list
// leaves the faces alone.
TEST(MeshFreeChannels, EdgeVisibilityAloneKeepsTheFaces) {
  Mesh m;
  FillAllChannels(m, kSource);
  m.FreeChannels(MeshChannelEdgeVisibility, 0);
  EXPECT_EQ(m.channelContainer.GetMeshEdgeVisibilityChannelData(), nullptr);
  EXPECT_EQ(int(m.numFaces), kSource.numFaces);
}

TEST(MeshFreeAll, ReleasesEverythingAndKeepsAVersion) {
  Mesh m;
  FillAllChannels(m, kSource);
  FillHiddenMaps(m, 1);
  m.meshFlags = MeshFlagKeepDisplayObject;
  // Unlike Init, which keeps the interfaces it finds, FreeAll must remove this one.
  m.GetInterface(HARDWARE_MESH_INTERFACE_ID);
  // Set to 1 so that the 2 found afterwards can only come from a new interface and not from one
  // that survived.
  Find<MeshVersion>(m, MESH_VERSION_INTERFACE_ID)->SetVersion(1);
  m.numFlatNormals = 2;
  m.flatNormals = static_cast<Point3*>(UtilAllocateMemory(2 * sizeof(Point3)));

  m.FreeAll();

  EXPECT_EQ(int(m.numVerts), 0);
  EXPECT_EQ(int(m.numFaces), 0);
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_EQ(m.hiddenMaps[0].verts, nullptr);
  EXPECT_FALSE(m.meshFlags & MeshFlagKeepDisplayObject);
  EXPECT_EQ(m.flatNormals, nullptr);
  EXPECT_EQ(m.BaseInterfaceServer::GetInterface(HARDWARE_MESH_INTERFACE_ID), nullptr);
  auto* version = Find<MeshVersion>(m, MESH_VERSION_INTERFACE_ID);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->GetVersion(), 2) << "a fresh version interface";
}

// ---- SharedMesh ------------------------------------------------------------------------------

TEST(SharedMesh, HoldsOneMeshForAllItsOwners) {
  using VornSDK::SharedMesh;
  using VornSDK::Graphics::RefPtr;
  const int users = MeshHelperThread::UserCount();
  RefPtr<SharedMesh> first(new SharedMesh);
  // The shared mesh contains a real Mesh, which counts as one helper thread user from construction
  // on. The count therefore shows when that mesh is destroyed.
  EXPECT_EQ(MeshHelperThread::UserCount(), users + 1);
  const SharedMesh& constView = *first;
  EXPECT_EQ(first->GetMeshPtr(), &first->GetMesh());
  EXPECT_EQ(constView.GetMeshPtr(), &constView.GetMesh());
  EXPECT_EQ(constView.GetMeshPtr(), first->GetMeshPtr());
  FillAllChannels(first->GetMesh(), kSource);
  {
    RefPtr<SharedMesh> second = first;
    // Drops the first owner while the second still holds the object, so the read below goes
    // through the remaining reference.
    first.reset();
    EXPECT_EQ(int(second->GetMesh().numVerts), kSource.numVerts) << "the second owner keeps it alive";
  }
  // The second owner left scope at the brace above, and with it the last reference. The count
  // returning to its starting value shows that the mesh was destroyed then.
  EXPECT_EQ(MeshHelperThread::UserCount(), users);
}

}  // namespace
