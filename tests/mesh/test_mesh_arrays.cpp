// Sizing of vertices, faces and the legacy map channels, selections,
// material ids, flags and the debug printout of a Mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel_fixtures.h"
#include "debug_print.h"
#include "face_data.h"
#include "hardware_mesh.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_doubles.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_strips.h"
#include "mesh_validator.h"

namespace {

using vorn_test::ChannelShape;
using vorn_test::RecordingGenerator;

// ---- helpers ----------------------------------------------------------------------

void AppendBytes(std::string& out, const void* p, std::size_t n) {
  // With n of 0 nothing is read, so p may be null for an empty array.
  if (n) out.append(static_cast<const char*>(p), n);
}

// The trailing semicolon keeps neighbouring numbers apart: 1 then 23 gives "1;23;" and 12 then 3
// gives "12;3;", where bare digits would read 123 both times.
void AppendInt(std::string& out, long long v) { out += std::to_string(v) + ";"; }

// A missing set and an empty one must not look alike: null gives "nobits;", a set of size 0 gives
// "0;;". A selection block that a failed call leaves behind therefore shows up in the comparison.
void AppendBits(std::string& out, const BitArray* bits) {
  if (bits == nullptr) {
    out += "nobits;";
    return;
  }
  AppendInt(out, bits->GetSize());
  for (int i = 0; i < bits->GetSize(); ++i) out += (*bits)[i] ? '1' : '0';
  out += ';';
}

// Everything a sizing setter may change, as one comparable value: counts,
// array contents and cached pointers of the faces, vertices, vertex flags,
// selections, vertex data and every map channel.
std::string Image(const Mesh& m) {
  std::string s;
  AppendInt(s, m.numVerts);
  // The addresses go in beside the contents, so an array that was reallocated and refilled with
  // equal bytes still counts as a change. For the same reason, compare only images of one and the
  // same mesh; two meshes with equal contents have arrays at different addresses.
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<Point3*>(m.verts)));
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<int32_t*>(m.vertFlags)));
  if (m.verts) AppendBytes(s, m.verts, sizeof(Point3) * static_cast<std::size_t>(m.numVerts));
  if (m.vertFlags) AppendBytes(s, m.vertFlags, sizeof(int32_t) * static_cast<std::size_t>(m.numVerts));
  AppendInt(s, m.numFaces);
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<Face*>(m.faces)));
  if (m.faces) AppendBytes(s, m.faces, sizeof(Face) * static_cast<std::size_t>(m.numFaces));
  // Since m is const, these calls pick the forms that answer a pointer, null when the block is
  // missing. The non-const forms would create the block, and taking the image would then alter
  // what it measures.
  AppendBits(s, m.VertSel());
  AppendBits(s, m.VertHide());
  AppendBits(s, m.FaceSel());
  AppendBits(s, m.EdgeSel());
  AppendInt(s, m.channelContainer.GetMeshGeomChannelData() != nullptr);
  AppendInt(s, m.channelContainer.GetMeshTopoChannelData() != nullptr);
  for (int k = 0; k < m.getNumVData(); ++k) {
    const PerData* d = m.GetVD(k);
    AppendInt(s, m.vDataSupport(k));
    AppendInt(s, d->count);
    AppendInt(s, d->alloc);
    // The bytes run to alloc, not to count, so a change in the spare elements past the count is
    // noticed too.
    if (d->data) AppendBytes(s, d->data, static_cast<std::size_t>(d->alloc) * static_cast<std::size_t>(d->DataSize()));
  }
  AppendInt(s, m.getNumMaps());
  // Negative indices reach the hidden maps, which getNumMaps() does not count; starting at 0 would
  // miss a resize of map -1 or -2.
  for (int mp = -2; mp < m.getNumMaps(); ++mp) {
    const MeshMap& map = m.Map(mp);
    AppendInt(s, map.flags);
    AppendInt(s, map.numVerts);
    AppendInt(s, map.numFaces);
    if (map.verts) AppendBytes(s, map.verts, sizeof(Point3) * static_cast<std::size_t>(map.numVerts));
    if (map.faces) AppendBytes(s, map.faces, sizeof(TVFace) * static_cast<std::size_t>(map.numFaces));
  }
  // Cached pointers into maps 1 and 0. The loop above records only the contents of the maps, so
  // these addresses are what reveals a moved array for those two.
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<TVFace*>(m.tvFace)));
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<TVFace*>(m.vcFace)));
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<Point3*>(m.tVerts)));
  AppendInt(s, reinterpret_cast<std::intptr_t>(static_cast<Point3*>(m.vertCol)));
  // The cast is there only for the lookup, which is not made through a const object. The qualified
  // call goes straight to the base class and bypasses any form of GetInterface in Mesh itself; a
  // spec that is not found adds nothing to the image.
  Mesh& writable = const_cast<Mesh&>(m);
  if (auto* spec = static_cast<MeshNormalSpec*>(writable.BaseInterfaceServer::GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID)))
    AppendInt(s, spec->numFaces);
  return s;
}

float VDataFloat(const Mesh& m, int channel, int i) {
  float f;
  // Channel data is untyped, so the float is copied out bytewise: element 3 lies at byte 12.
  // Nothing is checked here; the channel must be switched on and i must be below its count.
  std::memcpy(&f, static_cast<const unsigned char*>(m.GetVD(channel)->data) + 4 * i, 4);
  return f;
}

void SetVDataFloat(Mesh& m, int channel, int i, float f) {
  std::memcpy(static_cast<unsigned char*>(m.GetVD(channel)->data) + 4 * i, &f, 4);
}

// Tests bits, not values: a float of -0.0 has its sign bit set and so does not pass. With n of 0
// the answer is true and p is not read.
bool IsZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// A mesh filled with the shared fixture (faces, vertices with flags, two
// vertex-data channels, selections, vertex colours and texture maps), with
// hidden map -2 switched on as well, so that every kind of array a sizing
// setter touches is present.
void FillRich(Mesh& m, int faces, int verts) {
  vorn_test::FillAllChannels(m, ChannelShape{faces, verts, 2, 4, 3});
  // The hidden map is switched on by writing its flag directly, so its arrays have to be sized by
  // hand in the next lines. Its face count must match the mesh, or the map would start out of
  // step.
  m.hiddenMaps[1].flags = MeshMapSupported;
  m.hiddenMaps[1].setNumVerts(2);
  m.hiddenMaps[1].setNumFaces(faces);
  // Index 1 is valid for the two map vertices and is not zero, so faces that get cleared by a
  // failed resize differ from the ones set here.
  for (int f = 0; f < faces; ++f) m.hiddenMaps[1].faces[f].t[0] = 1;
  m.setVDataSupport(1);
  auto* spec = static_cast<MeshNormalSpec*>(m.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID));
  // On failure ASSERT_TRUE returns from this function only, and the calling test runs on. It also
  // requires the function to return void.
  ASSERT_TRUE(spec->SetNumFaces(faces));
}

// A face-data channel that logs what it is told: "+at,num", "-from,num",
// "clear".
class LoggingFaceChannel : public IFaceDataChannel {
 public:
  // The log is borrowed, not owned; it has to live as long as faces are still being created or
  // deleted on this channel.
  LoggingFaceChannel(DWORD faces, std::vector<std::string>* log) : faces_(faces), log_(log) {}
  // Appends "<op><a>,<b>". Built piecewise: GCC 12 warns falsely (-Wrestrict)
  // on a chain of string concatenations here.
  void Log(char op, DWORD a, DWORD b) {
    std::string entry(1, op);
    entry += std::to_string(a);
    entry += ',';
    entry += std::to_string(b);
    log_->push_back(std::move(entry));
  }
  Class_ID GetChannelID() const override { return Class_ID(0x7E57FACE, 1); }
  DWORD NumFaces() const override { return faces_; }
  // Deletes the object itself, so it must come from new. It writes nothing to the log, which
  // matters in a test that declares its log after the mesh: the log is then gone before the mesh
  // is destroyed.
  void Destroy() override { delete this; }
  BOOL FacesCreated(DWORD at, DWORD num) override {
    Log('+', at, num);
    // The channel keeps its own tally, which NumFaces answers. Starting from 2 faces, the entry
    // "+2,3" brings it to 5.
    faces_ += num;
    return TRUE;
  }
  BOOL FacesDeleted(DWORD from, DWORD num) override {
    Log('-', from, num);
    faces_ -= num;
    return TRUE;
  }
  // Deleting by set, copying, cloning and appending are all refused. The log tests change only the
  // face count, and the entries they expect come from creating, deleting and clearing alone.
  BOOL DeleteFaceSet(const BitArray&) override { return FALSE; }
  BOOL RemoveAllFaces() override {
    log_->push_back("clear");
    faces_ = 0;
    return TRUE;
  }
  BOOL CopyFace(DWORD, DWORD) override { return FALSE; }
  IFaceDataChannel* CloneChannel() override { return nullptr; }
  bool AppendChannel(const IFaceDataChannel*) override { return false; }

 private:
  DWORD faces_;
  std::vector<std::string>* log_;
};

// Runs `op` with the n-th allocation failing, for n = 1, 2, ... until `op`
// succeeds. Every failing run must answer 0 and leave `mesh` as it was;
// answers the number of failing runs.
template <class Op>
int ExpectAllOrNothing(Mesh& mesh, Op op) {
  // One image serves for all runs. The same mesh is used again each time, which works only because
  // a failed run must leave it exactly as it was.
  const std::string before = Image(mesh);
  for (int n = 1; n < 200; ++n) {
    VornSDK::Testing::FailNthAllocation(n);
    const int result = op();
    // If op needs fewer than n allocations, the failure has not struck yet. Clearing it here keeps
    // it from hitting some later allocation outside op.
    VornSDK::Testing::ClearAllocationFailure();
    // Success at n means the n - 1 earlier runs failed: if op makes three allocations that can
    // fail, runs 1 to 3 answer 0, run 4 succeeds and the result is 3. The mesh is left resized, so
    // callers can check the new sizes afterwards.
    if (result == 1) return n - 1;
    EXPECT_EQ(result, 0);
    // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both images, raw bytes
    // included, into the message.
    EXPECT_TRUE(Image(mesh) == before) << "allocation " << n << " failed and the mesh changed";
  }
  // The bound stops an op that fails for some other reason from looping forever. Answering 0 also
  // makes the callers' lower bounds on the number of failures fail.
  ADD_FAILURE() << "never succeeded";
  return 0;
}

// ---- setNumVerts ----------------------------------------------------------------------

class SetNumVertsTest : public ::testing::Test {
 protected:
  // Three vertices with flags, one selected and one hidden, vertex-data
  // channels 0 and 1 switched on (values 7, 8, 9), channel 2 present but off.
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely on
    // three vertices being there.
    ASSERT_EQ(mesh.setNumVerts(3, 0, 1), 1);
    for (int i = 0; i < 3; ++i) {
      mesh.verts[i] = Point3(i + 1.0f, i + 2.0f, i + 3.0f);
      // The high bit makes the flags of vertex 0 nonzero as well; with i alone, clearing them
      // could not be told from keeping them.
      mesh.vertFlags[i] = 0x1000 | i;
    }
    mesh.VertSel().Set(0);
    mesh.VertHide().Set(2);
    mesh.setNumVData(3);
    mesh.setVDataSupport(0);
    mesh.setVDataSupport(1);
    // 7, 8 and 9 differ from both channel defaults, 0.0 and 1.0, so a kept element cannot be
    // mistaken for a freshly filled one.
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) SetVDataFloat(mesh, k, i, 7.0f + i);
  }
  Mesh mesh;
};

TEST_F(SetNumVertsTest, SameCountChangesNothingEvenWithSynchSel) {
  const std::string before = Image(mesh);
  // The image does not cover the bounding box, so it gets a check of its own. A resize that
  // invalidates empties the box, which makes a non-empty one a good marker.
  mesh.boundingBox = Box3(Point3(0, 0, 0), Point3(1, 1, 1));
  EXPECT_EQ(mesh.setNumVerts(3, 0, 1), 1);
  EXPECT_TRUE(Image(mesh) == before);
  EXPECT_EQ(mesh.vertFlags[1], 0x1001) << "vertex flags survive";
  EXPECT_FALSE(mesh.boundingBox.IsEmpty()) << "nothing is invalidated";
}

TEST_F(SetNumVertsTest, GrowWithKeepAndSynchSel) {
  // The arguments are the new count, keep and synchSel.
  EXPECT_EQ(mesh.setNumVerts(5, 1, 1), 1);
  ASSERT_EQ(mesh.numVerts, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.verts[i], Point3(i + 1.0f, i + 2.0f, i + 3.0f));
  EXPECT_EQ(mesh.verts[3], Point3(0, 0, 0));
  EXPECT_EQ(mesh.verts[4], Point3(0, 0, 0));
  EXPECT_TRUE(IsZero(mesh.vertFlags, 5 * sizeof(int32_t))) << "flags are never kept";

  ASSERT_EQ(mesh.VertSel().GetSize(), 5);
  ASSERT_EQ(mesh.VertHide().GetSize(), 5);
  EXPECT_TRUE(mesh.VertSel()[0]);
  EXPECT_EQ(mesh.VertSel().NumberSet(), 1);
  EXPECT_TRUE(mesh.VertHide()[2]);
  EXPECT_EQ(mesh.VertHide().NumberSet(), 1);

  // Supported channels get their defaults appended: 0.0 for channel 0, 1.0
  // for channel 1.
  ASSERT_EQ(mesh.GetVD(0)->count, 5);
  ASSERT_EQ(mesh.GetVD(1)->count, 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(VDataFloat(mesh, 0, i), 7.0f + i);
    EXPECT_EQ(VDataFloat(mesh, 1, i), 7.0f + i);
  }
  EXPECT_EQ(VDataFloat(mesh, 0, 3), 0.0f);
  EXPECT_EQ(VDataFloat(mesh, 0, 4), 0.0f);
  EXPECT_EQ(VDataFloat(mesh, 1, 3), 1.0f);
  EXPECT_EQ(VDataFloat(mesh, 1, 4), 1.0f);
  EXPECT_EQ(mesh.GetVD(2)->count, 0) << "a channel that is off is left alone";
}

TEST_F(SetNumVertsTest, WithoutKeepEveryVertexIsZero) {
  // The count has to differ from 3: at the same count the call changes nothing, and the old
  // vertices would stay even without keep.
  EXPECT_EQ(mesh.setNumVerts(4, 0, 1), 1);
  EXPECT_TRUE(IsZero(mesh.verts, 4 * sizeof(Point3)));
  EXPECT_TRUE(IsZero(mesh.vertFlags, 4 * sizeof(int32_t)));
  EXPECT_EQ(mesh.VertSel().GetSize(), 4);
  EXPECT_FALSE(mesh.VertSel().AnyBitSet());
  EXPECT_FALSE(mesh.VertHide().AnyBitSet());
}

TEST_F(SetNumVertsTest, WithoutSynchSelTheSetsKeepTheirSize) {
  // The selection sets are now shorter than the vertex array: vertices 3 to 5 have no bit. Whoever
  // passes 0 for synchSel must size the sets before using those indices.
  EXPECT_EQ(mesh.setNumVerts(6, 1, 0), 1);
  EXPECT_EQ(mesh.VertSel().GetSize(), 3);
  EXPECT_EQ(mesh.VertHide().GetSize(), 3);
  EXPECT_EQ(mesh.GetVD(0)->count, 6) << "vertex data follows the count regardless";
}

TEST_F(SetNumVertsTest, ShrinkingVertexData) {
  // A longer channel keeps its first elements with keep and is zeroed
  // without.
  Mesh other;
  // Copied before the first resize, so that both meshes start from the values 7, 8, 9 and differ
  // only in the keep argument.
  other = mesh;
  EXPECT_EQ(mesh.setNumVerts(2, 1, 1), 1);
  ASSERT_EQ(mesh.GetVD(1)->count, 2);
  EXPECT_EQ(VDataFloat(mesh, 1, 0), 7.0f);
  EXPECT_EQ(VDataFloat(mesh, 1, 1), 8.0f);

  EXPECT_EQ(other.setNumVerts(2, 0, 1), 1);
  ASSERT_EQ(other.GetVD(1)->count, 2);
  EXPECT_EQ(VDataFloat(other, 1, 0), 0.0f);
  EXPECT_EQ(VDataFloat(other, 1, 1), 0.0f);
}

TEST_F(SetNumVertsTest, ZeroLeavesNoArraysAndSucceeds) {
  EXPECT_EQ(mesh.setNumVerts(0, 1, 1), 1);
  EXPECT_EQ(mesh.numVerts, 0);
  EXPECT_EQ(static_cast<Point3*>(mesh.verts), nullptr);
  EXPECT_EQ(static_cast<int32_t*>(mesh.vertFlags), nullptr);
  EXPECT_EQ(mesh.VertSel().GetSize(), 0);
  EXPECT_EQ(mesh.GetVD(0)->count, 0);
}

TEST_F(SetNumVertsTest, NegativeCountIsRefused) {
  const std::string before = Image(mesh);
  EXPECT_EQ(mesh.setNumVerts(-1, 1, 1), 0);
  EXPECT_TRUE(Image(mesh) == before);
}

TEST_F(SetNumVertsTest, InvalidatesGeometryAndTopology) {
  RecordingGenerator::Log log;
  mesh.normalGenerator = new RecordingGenerator(&log);
  mesh.boundingBox = Box3(Point3(0, 0, 0), Point3(1, 1, 1));
  auto* validator = MeshDiagnostics::IMeshValidator::FromInterface(mesh.GetInterface(MESH_VALIDATOR_INTERFACE_ID));
  ASSERT_NE(validator, nullptr);
  validator->Clear();
  // A plain assignment leaves this as the one flag set. The face-normals-invalid flag thus starts
  // clear, and finding it set afterwards shows that the resize did it.
  mesh.meshFlags = MeshFlagPartialNormalUpdate;

  EXPECT_EQ(mesh.setNumVerts(4, 1, 1), 1);
  EXPECT_GE(log.freeRVerts, 1);
  EXPECT_TRUE(mesh.boundingBox.IsEmpty());
  EXPECT_EQ(mesh.meshFlags & MeshFlagPartialNormalUpdate, 0u);
  EXPECT_NE(mesh.meshFlags & MeshFlagFaceNormalsInvalid, 0u);
  EXPECT_FALSE(validator->IsValid());
  // The test deletes the generator itself and clears the pointer, so that the mesh holds no
  // dangling one when it is destroyed at the end of the test.
  delete mesh.normalGenerator;
  mesh.normalGenerator = nullptr;
}

TEST(SetNumVertsFailure, EveryFailedAllocationLeavesTheMeshAsItWas) {
  struct Case {
    int ct, keep, synchSel;
  };
  // Growing and shrinking, with and without keep and selection sync; the
  // sets have more than 64 bits, so that resizing them allocates.
  for (const Case c : {Case{150, 1, 1}, Case{150, 0, 1}, Case{40, 1, 1}, Case{150, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << "ct " << c.ct << " keep " << c.keep << " synchSel " << c.synchSel);
    Mesh mesh;
    FillRich(mesh, 60, 100);
    const int failures = ExpectAllOrNothing(mesh, [&] { return mesh.setNumVerts(c.ct, c.keep, c.synchSel); });
    EXPECT_GE(failures, 2) << "both arrays are obtained before anything is released";
    // The last run inside the helper succeeded, so the mesh must now have the new size, and its
    // vertex data with it.
    EXPECT_EQ(mesh.numVerts, c.ct);
    EXPECT_EQ(mesh.GetVD(0)->count, c.ct);
  }
}

TEST(SetNumVertsFailure, AFreshMeshGetsNoGeometryBlockFromAFailedResize) {
  Mesh mesh;
  // Without its geometry block the mesh has to make one during the resize. After the failure that
  // new block must be gone again, not left behind empty.
  mesh.channelContainer.FreeChannelData(MeshChannelGeom);
  VornSDK::Testing::FailNthAllocation(2);  // the block succeeds, the vertices fail
  EXPECT_EQ(mesh.setNumVerts(10, 0, 1), 0);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(mesh.channelContainer.GetMeshGeomChannelData(), nullptr);
  // The cast to const selects the form that only looks. Calling VertSel() on the mesh as it is
  // would create the block and hide the result.
  EXPECT_EQ(static_cast<const Mesh&>(mesh).VertSel(), nullptr);
}

// ---- setNumFaces ----------------------------------------------------------------------

class SetNumFacesTest : public ::testing::Test {
 protected:
  // Two faces on four vertices, map channels 0 and 1 switched on (one map
  // vertex each, faces (1, 2, 3)), map 2 off; both faces and edge 4
  // selected.
  void SetUp() override {
    ASSERT_EQ(mesh.setNumVerts(4), 1);
    ASSERT_EQ(mesh.setNumFaces(2, 0, 1), 1);
    mesh.setNumMaps(3, 0);
    for (int f = 0; f < 2; ++f) {
      mesh.faces[f].v[0] = 0;
      // Face f has the corners 0, 1 + f, 2 + f, which gives (0, 1, 2) and (0, 2, 3), all within
      // the four vertices.
      mesh.faces[f].v[1] = 1 + f;
      mesh.faces[f].v[2] = 2 + f;
      mesh.faces[f].smGroup = 1u << f;
      mesh.faces[f].flags = FaceEdgeVisAll | (3u << FaceMatIdShift);
    }
    for (int mp = 0; mp < 2; ++mp) {
      mesh.setMapSupport(mp);
      mesh.setNumMapVerts(mp, 4);
      for (int f = 0; f < 2; ++f) mesh.mapFaces(mp)[f] = TVFace{{1, 2, 3}};
    }
    mesh.FaceSel().SetAll();
    // Each face has three edge bits, at 3 * face + edge, so bit 4 is edge 1 of face 1. Its
    // position does not move when faces are added behind it.
    mesh.EdgeSel().Set(4);
  }
  Mesh mesh;
};

TEST_F(SetNumFacesTest, GrowWithoutKeep) {
  EXPECT_EQ(mesh.setNumFaces(4, 0, 1), 1);
  ASSERT_EQ(mesh.numFaces, 4);
  EXPECT_TRUE(IsZero(mesh.faces, 4 * sizeof(Face)));
  EXPECT_EQ(mesh.FaceSel().GetSize(), 4);
  EXPECT_FALSE(mesh.FaceSel().AnyBitSet());
  EXPECT_EQ(mesh.EdgeSel().GetSize(), 12);
  EXPECT_FALSE(mesh.EdgeSel().AnyBitSet());
  for (int mp = 0; mp < 2; ++mp) {
    EXPECT_EQ(mesh.getNumMapFaces(mp), 4) << "map " << mp;
    EXPECT_TRUE(IsZero(mesh.mapFaces(mp), 4 * sizeof(TVFace))) << "map " << mp;
  }
  EXPECT_EQ(static_cast<TVFace*>(mesh.tvFace), mesh.mapFaces(1)) << "the cached map-1 faces follow";
  EXPECT_EQ(static_cast<TVFace*>(mesh.vcFace), mesh.mapFaces(0));
  EXPECT_EQ(mesh.mapSupport(2), 0);
  EXPECT_EQ(mesh.Map(2).numFaces, 0) << "a map that is off is not sized";
  EXPECT_EQ(mesh.getNumMapVerts(1), 4) << "map vertices are not touched";
}

TEST_F(SetNumFacesTest, GrowWithKeep) {
  EXPECT_EQ(mesh.setNumFaces(3, 1, 1), 1);
  EXPECT_EQ(mesh.faces[1].v[2], 3u);
  EXPECT_EQ(mesh.faces[1].smGroup, 2u);
  EXPECT_EQ(mesh.faces[1].flags, FaceEdgeVisAll | (3u << FaceMatIdShift));
  EXPECT_TRUE(IsZero(&mesh.faces[2], sizeof(Face)));
  EXPECT_EQ(mesh.FaceSel().NumberSet(), 2);
  EXPECT_FALSE(mesh.FaceSel()[2]);
  EXPECT_EQ(mesh.EdgeSel().GetSize(), 9);
  EXPECT_TRUE(mesh.EdgeSel()[4]);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[2], 3u);
  EXPECT_EQ(mesh.mapFaces(1)[2].t[0], 0u);
}

TEST_F(SetNumFacesTest, ShrinkWithKeepAndNoSynchSel) {
  EXPECT_EQ(mesh.setNumFaces(1, 1, 0), 1);
  EXPECT_EQ(mesh.faces[0].v[1], 1u);
  EXPECT_EQ(mesh.FaceSel().GetSize(), 2) << "selections are left alone without synchSel";
  EXPECT_EQ(mesh.getNumMapFaces(0), 1);
  EXPECT_EQ(mesh.mapFaces(0)[0].t[1], 2u);
}

TEST_F(SetNumFacesTest, SameCountKeepsTheFacesButBringsMapsInStep) {
  // The address is kept to show that the face array is not even reallocated, which equal contents
  // alone would not prove.
  Face* before = mesh.faces;
  mesh.boundingBox = Box3(Point3(0, 0, 0), Point3(1, 1, 1));
  // Map 0 out of step: three faces on a mesh of two.
  mesh.setNumMapFaces(0, 3, 1);
  EXPECT_EQ(mesh.setNumFaces(2, 1, 1), 1);
  EXPECT_EQ(static_cast<Face*>(mesh.faces), before);
  EXPECT_EQ(mesh.faces[1].v[2], 3u);
  EXPECT_FALSE(mesh.boundingBox.IsEmpty()) << "no invalidation when the faces stay";
  EXPECT_EQ(mesh.getNumMapFaces(0), 2);
  EXPECT_EQ(mesh.mapFaces(0)[1].t[2], 3u);
}

TEST(SetNumFaces, AMapSwitchedOnBeforeTheFacesFollowsThem) {
  Mesh mesh;
  // The mesh has no faces yet, so whether a map is on cannot depend on it having a face array.
  mesh.setMapSupport(1);
  ASSERT_EQ(mesh.mapSupport(1), 1);
  EXPECT_EQ(mesh.setNumFaces(5, 0, 1), 1);
  EXPECT_EQ(mesh.mapSupport(1), 1);
  EXPECT_EQ(mesh.getNumMapFaces(1), 5);
  EXPECT_NE(static_cast<TVFace*>(mesh.tvFace), nullptr);
}

TEST(SetNumFaces, HiddenMapsFollowToo) {
  Mesh mesh;
  mesh.setNumFaces(2);
  mesh.setMapSupport(-2);
  mesh.setMapSupport(-1);
  EXPECT_EQ(mesh.setNumFaces(7, 1, 1), 1);
  EXPECT_EQ(mesh.getNumMapFaces(-2), 7);
  EXPECT_EQ(mesh.getNumMapFaces(-1), 7);
}

TEST(SetNumFaces, SpecifiedNormalsInUseTakeTheNewCount) {
  Mesh mesh;
  mesh.setNumFaces(3);
  auto* spec = static_cast<MeshNormalSpec*>(mesh.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID));
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(mesh.setNumFaces(4), 1);
  // A count of 0 marks the normals as not in use, so going from 3 to 4 mesh faces must not size
  // them. Only after SetNumFaces(4) do they follow the mesh.
  EXPECT_EQ(spec->numFaces, 0) << "normals not in use stay unused";
  ASSERT_TRUE(spec->SetNumFaces(4));
  EXPECT_EQ(mesh.setNumFaces(9, 1), 1);
  EXPECT_EQ(spec->numFaces, 9);
  EXPECT_EQ(mesh.setNumFaces(2, 1), 1);
  EXPECT_EQ(spec->numFaces, 2);
}

TEST(SetNumFaces, MakesTheFaceDataManager) {
  Mesh mesh;
  ASSERT_EQ(mesh.BaseInterfaceServer::GetInterface(FACEDATAMGR_INTERFACE_ID), nullptr);
  // A new mesh has 0 faces already, so this is a call at an unchanged count; the manager must be
  // made even when nothing is resized.
  EXPECT_EQ(mesh.setNumFaces(0), 1);
  EXPECT_NE(mesh.BaseInterfaceServer::GetInterface(FACEDATAMGR_INTERFACE_ID), nullptr);
}

TEST(SetNumFaces, TellsTheFaceDataChannels) {
  Mesh mesh;
  mesh.setNumFaces(2);
  auto* manager = dynamic_cast<MeshFaceDataMgrImpl*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
  ASSERT_NE(manager, nullptr);
  std::vector<std::string> log;
  // The channel starts with two faces, like the mesh, so its tally and the reported positions
  // agree from the first call on.
  ASSERT_TRUE(manager->AddFaceDataChan(new LoggingFaceChannel(2, &log)));

  EXPECT_EQ(mesh.setNumFaces(5, 1), 1);
  EXPECT_EQ(mesh.setNumFaces(3, 1), 1);
  EXPECT_EQ(mesh.setNumFaces(4, 0), 1);
  EXPECT_EQ(mesh.setNumFaces(4, 0), 1);  // same count: not told
  // Growing from 2 to 5 with keep reports 3 new faces at 2. Shrinking to 3 removes 2 from position
  // 3. Going to 4 without keep first clears the channel and then creates all 4 from 0, since no
  // old face survives.
  EXPECT_EQ(log, (std::vector<std::string>{"+2,3", "-3,2", "clear", "+0,4"}));

  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_EQ(mesh.setNumFaces(8, 1), 0);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(log.size(), 4u) << "a resize that fails tells nobody";
}

TEST(SetNumFaces, InvalidatesTopologyWhenTheCountChanges) {
  Mesh mesh;
  mesh.setNumFaces(2);
  // An empty strip table is enough as a marker: invalidating the topology must leave the pointer
  // null.
  mesh.strips = new Tab<Strip*>;
  mesh.meshFlags |= MeshFlagPartialNormalUpdate;
  EXPECT_EQ(mesh.setNumFaces(3), 1);
  EXPECT_EQ(mesh.strips, nullptr);
  EXPECT_EQ(mesh.meshFlags & MeshFlagPartialNormalUpdate, 0u);
}

TEST(SetNumFaces, OutOfRangeCountsAreRefused) {
  Mesh mesh;
  FillRich(mesh, 5, 6);
  const std::string before = Image(mesh);
  // 0x7FFFFFFF / 3 + 1 is 715827883. With three edge bits per face that makes 2147483649 edges,
  // just past the largest int, so this is the smallest count whose edges no longer fit.
  for (int ct : {-1, -1000, 0x7FFFFFFF / 3 + 1, 0x7FFFFFFF}) {
    EXPECT_EQ(mesh.setNumFaces(ct, 1, 1), 0) << ct;
    EXPECT_TRUE(Image(mesh) == before) << ct;
  }
}

TEST(SetNumFacesFailure, EveryFailedAllocationLeavesTheMeshAsItWas) {
  struct Case {
    int ct, keep, synchSel;
  };
  for (const Case c : {Case{90, 1, 1}, Case{90, 0, 1}, Case{20, 1, 1}, Case{60, 1, 1}, Case{90, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << "ct " << c.ct << " keep " << c.keep << " synchSel " << c.synchSel);
    Mesh mesh;
    FillRich(mesh, 60, 100);
    // One map out of step, so that even an unchanged face count resizes it.
    mesh.setNumMapFaces(2, 61, 1);
    const int failures = ExpectAllOrNothing(mesh, [&] { return mesh.setNumFaces(c.ct, c.keep, c.synchSel); });
    // In the case with 60 faces the count does not change, and the map with 61 faces is the reason
    // why an allocation can still fail; hence the low bound of one.
    EXPECT_GE(failures, 1);
    EXPECT_EQ(mesh.numFaces, c.ct);
    for (int mp = -2; mp < mesh.getNumMaps(); ++mp) {
      if (mesh.mapSupport(mp)) {
        EXPECT_EQ(mesh.getNumMapFaces(mp), c.ct) << "map " << mp;
      }
    }
  }
}

// ---- legacy map channels ---------------------------------------------------------------

TEST(SetNumTVerts, SizesMapOneAndInvalidatesTopology) {
  Mesh mesh;
  mesh.setNumFaces(1);
  mesh.strips = new Tab<Strip*>;
  EXPECT_EQ(mesh.setNumTVerts(3), 1);
  EXPECT_EQ(mesh.numTVerts, 3);
  EXPECT_EQ(mesh.strips, nullptr);
  mesh.tVerts[2] = Point3(1, 2, 3);
  EXPECT_EQ(mesh.setNumTVerts(5, 1), 1);
  EXPECT_EQ(mesh.tVerts[2], Point3(1, 2, 3));
  EXPECT_EQ(mesh.tVerts[4], Point3(0, 0, 0));

  mesh.strips = new Tab<Strip*>;
  // This call passes no keep and yet must not invalidate; the strip table set just before would
  // otherwise be gone.
  EXPECT_EQ(mesh.setNumTVerts(5), 1) << "same count: nothing";
  EXPECT_NE(mesh.strips, nullptr);
  EXPECT_EQ(mesh.setNumTVerts(0), 1);
  EXPECT_EQ(static_cast<Point3*>(mesh.tVerts), nullptr);
}

TEST(SetNumVertCol, SizesMapZeroWithoutInvalidating) {
  Mesh mesh;
  mesh.setNumFaces(1);
  mesh.strips = new Tab<Strip*>;
  EXPECT_EQ(mesh.setNumVertCol(2), 1);
  EXPECT_EQ(mesh.numCVerts, 2);
  EXPECT_NE(static_cast<Point3*>(mesh.vertCol), nullptr);
  // In contrast to the texture vertices, resizing the vertex colours must leave the strips alone.
  EXPECT_NE(mesh.strips, nullptr);
}

TEST(LegacyMapVerts, AFailedResizeAnswersZeroAndKeepsTheMap) {
  for (int mp : {0, 1}) {
    Mesh mesh;
    mp == 1 ? mesh.setNumTVerts(4) : mesh.setNumVertCol(4);
    const std::string before = Image(mesh);
    VornSDK::Testing::FailNthAllocation(1);
    const int result = mp == 1 ? mesh.setNumTVerts(9, 1) : mesh.setNumVertCol(9, 1);
    VornSDK::Testing::ClearAllocationFailure();
    // After the failure the four old vertices are still in place, so a non-null array says nothing
    // about the outcome; only the return value does.
    EXPECT_EQ(result, 0) << "map " << mp << ": the old array is no success";
    EXPECT_TRUE(Image(mesh) == before) << "map " << mp;
  }
}

class LegacyMapFacesTest : public ::testing::TestWithParam<int> {
 protected:
  // Parameter 1 selects the texture faces of map 1, parameter 0 the vertex-colour faces of map 0.
  // Both take the new count, keep and the old count, and each test runs once for either.
  int Size(int ct, int keep, int oldCt) {
    return GetParam() == 1 ? mesh.setNumTVFaces(ct, keep, oldCt) : mesh.setNumVCFaces(ct, keep, oldCt);
  }
  // Read again on each call, because a resize may move the array; a pointer kept from before
  // Size() must not be used after it.
  TVFace* Faces() { return GetParam() == 1 ? static_cast<TVFace*>(mesh.tvFace) : static_cast<TVFace*>(mesh.vcFace); }
  Mesh mesh;
};

TEST_P(LegacyMapFacesTest, ZeroSwitchesTheChannelOff) {
  mesh.setNumFaces(3);
  mesh.setMapSupport(GetParam());
  EXPECT_EQ(Size(0, 0, 0), 1);
  EXPECT_EQ(mesh.mapSupport(GetParam()), 0);
  EXPECT_EQ(Faces(), nullptr);
}

TEST_P(LegacyMapFacesTest, KeepZeroesOnlyTheFacesPastOldCount) {
  mesh.setNumFaces(4);
  mesh.setMapSupport(GetParam());
  for (int f = 0; f < 4; ++f) Faces()[f] = TVFace{{7, 8, 9}};
  // The caller states the old count: with 4, faces 0 to 3 are kept and faces 4 and 5 are zeroed.
  // The map becomes larger than the four faces of the mesh, as this call does not look at the
  // mesh's count.
  EXPECT_EQ(Size(6, 1, 4), 1);
  ASSERT_EQ(mesh.Map(GetParam()).numFaces, 6);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(Faces()[f].t[1], 8u) << f;
  for (int f = 4; f < 6; ++f) EXPECT_TRUE(IsZero(&Faces()[f], sizeof(TVFace))) << f;
}

TEST_P(LegacyMapFacesTest, WithoutKeepEveryFaceIsZeroEvenAtTheSameCount) {
  mesh.setNumFaces(3);
  mesh.setMapSupport(GetParam());
  for (int f = 0; f < 3; ++f) Faces()[f] = TVFace{{7, 8, 9}};
  // Unlike setNumVerts, an equal count is no reason to return early here: without keep the three
  // faces must still be cleared.
  EXPECT_EQ(Size(3, 0, 3), 1);
  EXPECT_TRUE(IsZero(Faces(), 3 * sizeof(TVFace)));
}

TEST_P(LegacyMapFacesTest, KeepWithoutMapFacesDoesNothing) {
  mesh.setNumFaces(3);
  // The answer is 1 although the channel stays off, so success does not mean that there are map
  // faces to write to.
  EXPECT_EQ(Size(3, 1, 0), 1);
  EXPECT_EQ(mesh.mapSupport(GetParam()), 0);
}

TEST_P(LegacyMapFacesTest, SwitchingOnSizesTheFaces) {
  mesh.setNumFaces(2);
  EXPECT_EQ(Size(5, 0, 0), 1);
  EXPECT_EQ(mesh.Map(GetParam()).numFaces, 5);
  EXPECT_NE(mesh.Map(GetParam()).flags & MeshMapSupported, 0u);
  EXPECT_TRUE(IsZero(Faces(), 5 * sizeof(TVFace)));
}

TEST_P(LegacyMapFacesTest, AFailedSwitchOnLeavesTheChannelAsItWas) {
  mesh.setNumFaces(60);
  // The channel is still off but already has vertices. They must survive the failed runs as well
  // as the one that switches the channel on.
  mesh.setNumMapVerts(GetParam(), 3);
  const int failures = ExpectAllOrNothing(mesh, [&] { return Size(70, 0, 0); });
  EXPECT_GE(failures, 1);
  EXPECT_EQ(mesh.Map(GetParam()).numFaces, 70);
  EXPECT_EQ(mesh.Map(GetParam()).numVerts, 3);
}

INSTANTIATE_TEST_SUITE_P(Channels, LegacyMapFacesTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("TVFaces") : std::string("VCFaces");
                         });

// ---- selections -----------------------------------------------------------------------

TEST(Selections, ConstFormsAreNullWithoutTheirBlockAndTheOthersMakeIt) {
  struct Case {
    const char* name;
    DWORD channel;
    const BitArray* (*constForm)(const Mesh&);
    BitArray& (*form)(Mesh&);
  };
  // The lambdas capture nothing and so convert to plain function pointers. The second form spells
  // out its return type because a deduced one would drop the reference and give a copy, and the
  // address check below would then fail.
  const Case cases[] = {
      {"VertSel", MeshChannelGeom, [](const Mesh& m) { return m.VertSel(); }, [](Mesh& m) -> BitArray& { return m.VertSel(); }},
      {"VertHide", MeshChannelGeom, [](const Mesh& m) { return m.VertHide(); }, [](Mesh& m) -> BitArray& { return m.VertHide(); }},
      {"FaceSel", MeshChannelTopo, [](const Mesh& m) { return m.FaceSel(); }, [](Mesh& m) -> BitArray& { return m.FaceSel(); }},
      {"EdgeSel", MeshChannelTopo, [](const Mesh& m) { return m.EdgeSel(); }, [](Mesh& m) -> BitArray& { return m.EdgeSel(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    mesh.FreeChannels(c.channel, 0);
    // This has to come before the plain form is called, which makes the block; afterwards the
    // const form would no longer answer null.
    ASSERT_EQ(c.constForm(mesh), nullptr);
    BitArray& bits = c.form(mesh);
    EXPECT_EQ(bits.GetSize(), 0);
    EXPECT_EQ(c.constForm(mesh), &bits) << "both forms reach the block's set";
  }
}

TEST(Selections, LiveInTheBlocksThatCopiesShare) {
  Mesh a;
  a.setNumVerts(3);
  a.setNumFaces(2);
  a.VertSel().Set(1);
  // Two faces have six edge bits, so bit 5 is the last one: edge 2 of face 1.
  a.EdgeSel().Set(5);
  Mesh b;
  b.ShallowCopy(&a, MeshChannelGeom | MeshChannelTopo);
  EXPECT_EQ(b.VertSel().GetSize(), 3);
  EXPECT_TRUE(b.VertSel()[1]);
  EXPECT_TRUE(b.EdgeSel()[5]);
}

// ---- flags -------------------------------------------------------------------------------

TEST(Flags, EnableEdgeList) {
  Mesh mesh;
  mesh.meshFlags = 0x1;
  // Any nonzero argument switches the flag on; the 5 itself is not stored. The bit 0x1 set
  // beforehand must come through both calls.
  mesh.EnableEdgeList(5);
  EXPECT_EQ(mesh.meshFlags, 0x1u | MeshFlagEdgeList);
  mesh.EnableEdgeList(0);
  EXPECT_EQ(mesh.meshFlags, 0x1u);
}

TEST(Flags, SetStaticMeshReachesTheHardwareMesh) {
  Mesh mesh;
  ASSERT_EQ(mesh.BaseInterfaceServer::GetInterface(HARDWARE_MESH_INTERFACE_ID), nullptr);
  mesh.SetStaticMesh(true);
  auto* hardware = dynamic_cast<HWMesh*>(mesh.BaseInterfaceServer::GetInterface(HARDWARE_MESH_INTERFACE_ID));
  ASSERT_NE(hardware, nullptr) << "made when missing";
  EXPECT_TRUE(hardware->staticMesh);
  // The second call must reach the same object, so the pointer fetched after the first one is used
  // for the check.
  mesh.SetStaticMesh(false);
  EXPECT_FALSE(hardware->staticMesh);
}

// ---- material ids ------------------------------------------------------------------------

TEST(Material, MeshWideIndex) {
  Mesh mesh;
  mesh.FreeChannels(MeshChannelMaterial, 0);
  EXPECT_EQ(mesh.GetMtlIndex(), 0);
  // Reading the index must not create the block: a mesh without one simply answers 0. Setting an
  // index, on the other hand, has to work from that state.
  EXPECT_EQ(mesh.channelContainer.GetMeshMaterialChannelData(), nullptr);
  mesh.SetMtlIndex(0xFFFE);
  EXPECT_EQ(mesh.GetMtlIndex(), 0xFFFE);
}

TEST(Material, FaceIndexReplacesTheHighHalfOnly) {
  Mesh mesh;
  mesh.setNumFaces(2);
  mesh.faces[0].flags = FaceEdgeVis0 | FaceEdgeVis1 | FaceHidden | (5u << FaceMatIdShift);
  mesh.faces[0].smGroup = 0x11;
  mesh.strips = new Tab<Strip*>;
  // The material id sits in the upper 16 bits: 0x50000 becomes 0x70000, while the edge and hidden
  // bits in the lower half stay as they are.
  mesh.setFaceMtlIndex(0, 7);
  EXPECT_EQ(mesh.faces[0].flags, FaceEdgeVis0 | FaceEdgeVis1 | FaceHidden | (7u << FaceMatIdShift));
  EXPECT_EQ(mesh.faces[0].smGroup, 0x11u);
  EXPECT_EQ(mesh.strips, nullptr) << "strips are grouped by material";
  mesh.setFaceMtlIndex(1, 0xFFFF);
  EXPECT_EQ(mesh.faces[1].flags, 0xFFFF0000u);
}

TEST(Material, FaceOutsideTheMeshIsIgnored) {
  Mesh mesh;
  mesh.setNumFaces(2);
  const std::string before = Image(mesh);
  // Set after the image is taken and checked separately, since the image does not cover strips.
  // Index 2 is the first one past the two faces.
  mesh.strips = new Tab<Strip*>;
  for (int f : {-1, 2, 1000}) mesh.setFaceMtlIndex(f, 9);
  EXPECT_TRUE(Image(mesh) == before);
  EXPECT_NE(mesh.strips, nullptr);
}

// ---- debug print -------------------------------------------------------------------------

TEST(MyDebugPrint, ExactText) {
  Mesh mesh;
  mesh.setNumVerts(3);
  mesh.verts[0] = Point3(0, 0, 0);
  mesh.verts[1] = Point3(1.5f, -2.25f, 10);
  // -1234.568 has nine characters and its column eight, so the number is printed in full and the
  // line grows. 0.0005f is stored slightly above 0.0005, which is why it rounds up to 0.001.
  mesh.verts[2] = Point3(-1234.5678f, 0.0005f, 3);
  mesh.setNumFaces(2);
  mesh.faces[0] = Face{{0, 1, 2}, 0x5, FaceEdgeVisAll | (2u << FaceMatIdShift)};
  // Index 10 lies outside the three vertices; the printout shows indices as they are and looks
  // nothing up. The smoothing group is padded to at least four hex digits, so 5 gives 0005 while
  // abcde keeps all five.
  mesh.faces[1] = Face{{2, 1, 10}, 0xABCDE, 17u << FaceMatIdShift};
  mesh.setMapSupport(-2);
  mesh.setNumMapVerts(-2, 1);
  mesh.setMapSupport(1);
  mesh.setNumMapVerts(1, 2);
  mesh.mapVerts(1)[1] = Point3(0.5f, 1, 0);
  // Only map face 0 is filled in. Face 1 and both faces of map -2 print as zeros, as switching a
  // map on gives it zeroed faces, one for each mesh face.
  mesh.mapFaces(1)[0] = TVFace{{0, 1, 1}};
  mesh.setNumMapVerts(0, 4);  // channel 0 has vertices but is off: not printed

  // The capture must exist before the print call, or the text would not be collected.
  VornSDK::Testing::DebugPrintCapture capture;
  mesh.MyDebugPrint();
  EXPECT_EQ(capture.Text(),
            "Mesh: 3 verts, 2 faces\n"
            " V   0:    0.000,    0.000,    0.000\n"
            " V   1:    1.500,   -2.250,   10.000\n"
            " V   2: -1234.568,    0.001,    3.000\n"
            " Fa   0:   0  1  2;  mat  2, smGroup 0005\n"
            " Fa   1:   2  1 10;  mat 17, smGroup abcde\n"
            "Map -2:\n"
            " MV   0:    0.000,    0.000,    0.000\n"
            " MFa   0:   0  0  0\n"
            " MFa   1:   0  0  0\n"
            "Map 1:\n"
            " MV   0:    0.000,    0.000,    0.000\n"
            " MV   1:    0.500,    1.000,    0.000\n"
            " MFa   0:   0  1  1\n"
            " MFa   1:   0  0  0\n");
}

TEST(MyDebugPrint, EmptyMesh) {
  Mesh mesh;
  VornSDK::Testing::DebugPrintCapture capture;
  mesh.MyDebugPrint();
  // With no vertices, faces or supported maps only the heading line remains.
  EXPECT_EQ(capture.Text(), "Mesh: 0 verts, 0 faces\n");
}

}  // namespace
