// Mesh::Save and Mesh::Load: the exact chunk sequence, round trips through
// memory and a real file, the chunks of older writers, and streams that are
// corrupt, truncated or met with failing storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "chunk_bytes.h"
#include "chunk_file.h"
#include "debug_print.h"
#include "heap.h"
#include "mesh.h"
#include "mesh/corner_scan.h"
#include "mesh_checks.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "mesh_velocity.h"
#include "recording_save.h"
#include "stream_cuts.h"
#include "test_files.h"

namespace {

using vorn_test::Body;
using vorn_test::Bytes;
using vorn_test::Cat;
using vorn_test::Chunk;
using vorn_test::F32;
using vorn_test::I32;
using vorn_test::RecordingSave;
using vorn_test::Stream;
using vorn_test::StreamV1;
using vorn_test::U32;

// ---- chunk ids (the stored format) --------------------------------------------------

constexpr USHORT kFlags = 0x906, kNormalLen = 0x908, kVerts = 0x914, kVertSel = 0x92C, kVertHide = 0x94C,
                 kFaces = 0x912, kFaceSel = 0x92D, kEdgeSel = 0x92E, kMaterial = 0x924, kDispFlags = 0x928,
                 kSelLevel = 0x92A, kNumMaps = 0x956, kMapChannel = 0x959, kMapFlags = 0x2398, kMapVerts = 0x2394,
                 kMapFaces = 0x2396, kNumVData = 0x952, kVData = 0x953, kSpec = 0x23A0, kVelocity = 0x23A2,
                 kVersion = 0x23A4, kOldTVerts = 0x916, kOldTVFaces = 0x918, kOldCVerts = 0x938,
                 kOldVCFaces = 0x942, kOldMapChannel = 0x958;

// ---- payload builders ----------------------------------------------------------------

Bytes P3(float x, float y, float z) { return Cat({F32(x), F32(y), F32(z)}); }

// `n` points (i, 2i, 3i).
Bytes Points(int n) {
  // Each point takes 12 bytes, and three coordinates that differ show a swapped axis: vertex 3 is
  // (3, 6, 9). With n = 0 the result is empty, which the case of map faces without map vertices
  // uses.
  Bytes b;
  for (int i = 0; i < n; ++i) {
    const Bytes p = P3(static_cast<float>(i), 2.0f * i, 3.0f * i);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

// Five 32-bit words in stored order, 20 bytes in all. The corners are unsigned and go in
// unchecked, so a test can name a vertex that does not exist, such as 0xFFFFFFFF.
Bytes FaceRec(DWORD a, DWORD b, DWORD c, DWORD sm = 1, DWORD flags = FaceEdgeVisAll) {
  return Cat({U32(a), U32(b), U32(c), U32(sm), U32(flags)});
}

// A map face is three corners and nothing else, 12 bytes, with no smoothing group and no flags.
Bytes TVRec(DWORD a, DWORD b, DWORD c) { return Cat({U32(a), U32(b), U32(c)}); }

// Chunks of a triangle: 3 vertices, 1 face.
Bytes Triangle() {
  // One face on three vertices fixes the sizes the chunks after it must match: one map face per
  // channel, three values per vertex-data channel and three edge-selection bits.
  return Cat({Chunk(kVerts, Cat({I32(3), Points(3)})), Chunk(kFaces, Cat({I32(1), FaceRec(0, 1, 2)}))});
}

// The four chunks of one map channel.
Bytes MapChunks(int mp, int nverts, const Bytes& faces, int nfaces) {
  // The channel number goes first because the three chunks after it apply to the channel last
  // selected. Both counts are written as passed in and are not derived from the payload, so a
  // caller can state a count that disagrees with the faces it supplies.
  return Cat({Chunk(kMapChannel, I32(mp)), Chunk(kMapFlags, U32(MeshMapSupported)),
              Chunk(kMapVerts, Cat({I32(nverts), Points(nverts)})), Chunk(kMapFaces, Cat({I32(nfaces), faces}))});
}

// ---- saving and loading ---------------------------------------------------------------------

Bytes SaveBytes(Mesh& mesh, DWORD channels = MeshChannelAll) {
  // EXPECT is used because the ASSERT macros only compile in functions that return void. Finish
  // comes before the bytes are taken, and its result is checked like that of Save.
  MemorySave save;
  EXPECT_EQ(mesh.Save(&save, channels), IO_OK);
  EXPECT_EQ(save.Finish(), IO_OK);
  return save.Bytes();
}

// A file that cannot be opened yields an empty array and no error, so callers check the size, the
// version or the content. Binary mode keeps newline translation from altering the bytes.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// BuildRichMesh(mesh, 3) saved through a file by the writer of format 1,
// before streams stated their length.
std::filesystem::path Version1Fixture() {
  return std::filesystem::path(VORN_SOURCE_DIR) / "tests/mesh/data/rich_cube_v1.vchk";
}

// A length below the stream's size loads only that prefix; the default SIZE_MAX is clamped to the
// whole stream. A refusal by Open and a refusal by Load both come back as IO_ERROR, so a test sees
// one result wherever the stream was turned away.
IOResult LoadBytes(Mesh& mesh, const Bytes& stream, std::size_t length = SIZE_MAX) {
  MemoryLoad load;
  if (load.Open(stream.data(), length < stream.size() ? length : stream.size()) != IO_OK) return IO_ERROR;
  return mesh.Load(&load);
}

// The value -100 stands for a missing interface. It lies outside the versions 0, 1 and 2 the tests
// expect, so a lost interface fails the comparison and does not pass as version 0.
int VersionOf(Mesh& mesh) {
  auto* v = dynamic_cast<MeshVersion*>(mesh.GetInterface(MESH_VERSION_INTERFACE_ID));
  return v != nullptr ? v->GetVersion() : -100;
}

// Callers dereference the result directly, so the mesh must carry the velocity interface.
MeshVelocity* VelocityOf(Mesh& mesh) { return dynamic_cast<MeshVelocity*>(mesh.GetInterface(MESH_VELOCITY_INTERFACE_ID)); }

// A macro, so that a failure is reported at the line of the test that used it and not inside a
// helper.
#define EXPECT_CONSISTENT(mesh) EXPECT_EQ(vorn_test::MeshInvariantViolation(mesh), "")

// ---- fixture meshes -----------------------------------------------------------------------

// Map channel `mp` switched on with one map vertex per mesh vertex, moved by
// mp so that every channel differs.
void SupportPlanarMap(Mesh& mesh, int mp) {
  // Support is switched on before the planar mapping is made, and the vertex pointer is fetched
  // only after both calls, when the array has its final place. Channel -1 is shifted by -1 in x,
  // channel 3 by +3, and channel 0 stays where the mapping put it.
  mesh.setMapSupport(mp, 1);
  mesh.MakeMapPlanar(mp);
  Point3* mv = mesh.mapVerts(mp);
  for (int i = 0; i < mesh.getNumMapVerts(mp); ++i) mv[i].x += static_cast<float>(mp);
}

// A hard-edged cube with selections, a material, display values, map
// channels -2 .. numMaps-1, a float channel 0, an RGB channel 3 and a float
// channel 5 of vertex data, specified normals (one explicit), a velocity
// channel and the version interface.
void BuildRichMesh(Mesh& mesh, int numMaps) {
  // The stored version 1 fixture holds the result of this function for numMaps = 3. Any change to
  // the values or calls here makes AVersionOneFileStillLoads fail, because that test rebuilds the
  // mesh and compares it with the file.
  vorn_test::BuildCube(mesh, true);
  mesh.normalDisplayLength = 2.5f;
  mesh.dispFlags = 0x15;
  mesh.selLevel = MESH_FACE;
  mesh.VertSel().Set(1);
  mesh.VertSel().Set(6);
  mesh.VertHide().Set(7);
  mesh.FaceSel().Set(3);
  // A cube has 12 faces and so 36 edge bits; 35 is the last one and lies in the second 32-bit word
  // of the stored selection.
  mesh.EdgeSel().Set(35);
  mesh.SetMtlIndex(7);
  // The channel count is set before the loop so that every channel it visits exists. With numMaps
  // = 3 the loop covers -2, -1, 0, 1 and 2, which is two hidden channels and three visible ones.
  mesh.setNumMaps(numMaps, 1);
  for (int mp = -2; mp < numMaps; ++mp) SupportPlanarMap(mesh, mp);

  // Switching on channel 5 also brings the channels below it into existence. Channels 1, 2 and 4
  // stay off, so a round trip must keep the gaps as well as the data.
  mesh.setVDataSupport(0, 1);
  mesh.setVDataSupport(5, 1);
  for (int i = 0; i < mesh.numVerts; ++i) {
    static_cast<float*>(mesh.GetVD(0)->data)[i] = 0.25f * i;
    static_cast<float*>(mesh.GetVD(5)->data)[i] = -1.0f * i;
  }
  mesh.setVDataSupport(3, 1);
  // The type is set before setAlloc, which is given only a number of elements and has to take the
  // element size from the type: 8 vertices need 24 bytes as RGB. The finished record then replaces
  // the one that setVDataSupport made.
  PerData rgb;
  rgb.type = PerDataTypeRGB;
  rgb.setAlloc(mesh.numVerts, 0);
  rgb.count = mesh.numVerts;
  // For 8 vertices the bytes run from 0 to 161 in steps of 7, so no two are equal and none wraps
  // past 255.
  for (int i = 0; i < 3 * mesh.numVerts; ++i) static_cast<unsigned char*>(rgb.data)[i] = static_cast<unsigned char>(7 * i);
  *mesh.GetVD(3) = std::move(rgb);

  // The normals object exists only after SpecifyNormals. It is sized to the mesh's faces before
  // corner 1 of face 2 gets a normal of its own, a unit vector since 0.36 + 0.64 = 1.
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->SetNumFaces(mesh.numFaces);
  spec->CheckNormals();
  spec->SetNormal(2, 1, Point3(0.0f, 0.6f, 0.8f));
  // Picks channel 2 where there is one and channel 1 otherwise, so for a numMaps of 2 or more the
  // velocity names a channel the loop above has filled.
  VelocityOf(mesh)->SetMapChannel(numMaps > 2 ? 2 : 1);
}

// The cube with only map channel 1, a small mesh that still has everything
// a map needs.
void BuildMappedCube(Mesh& mesh) {
  // Kept small because OverwrittenWordsNeverBreakTheMesh loads the saved stream four times for
  // every byte offset in it.
  vorn_test::BuildCube(mesh, false);
  SupportPlanarMap(mesh, 1);
}

// ---- comparing meshes ---------------------------------------------------------------------

template <class T>
bool SameArray(const T* a, const T* b, int n) {
  // An empty array matches whatever its pointers are, since either side may hold null. With
  // elements present a null pointer is a mismatch and is never handed to memcmp. The comparison is
  // by bytes, so 0.0 and -0.0 count as different.
  if (n <= 0) return true;
  return a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(T) * static_cast<std::size_t>(n)) == 0;
}

// A null pointer stands for a default-constructed array, so two meshes without a selection match.
bool SameBits(const BitArray* a, const BitArray* b) {
  const BitArray empty;
  return (a != nullptr ? *a : empty) == (b != nullptr ? *b : empty);
}

// Everything a round trip keeps.
void ExpectSameMesh(Mesh& a, Mesh& b) {
  // The counts are fatal checks because the code below uses the counts of one mesh to walk the
  // arrays of both. A fatal failure leaves only this function; the calling test goes on with its
  // next statement.
  ASSERT_EQ(a.numVerts, b.numVerts);
  ASSERT_EQ(a.numFaces, b.numFaces);
  EXPECT_TRUE(SameArray<Point3>(a.verts, b.verts, a.numVerts));
  EXPECT_TRUE(SameArray<Face>(a.faces, b.faces, a.numFaces));
  // The const accessors return a pointer that may be null, while the non-const ones return a
  // reference. The const references select the pointer form, which is what SameBits takes.
  const Mesh& ca = a;
  const Mesh& cb = b;
  EXPECT_TRUE(SameBits(ca.VertSel(), cb.VertSel()));
  EXPECT_TRUE(SameBits(ca.VertHide(), cb.VertHide()));
  EXPECT_TRUE(SameBits(ca.FaceSel(), cb.FaceSel()));
  EXPECT_TRUE(SameBits(ca.EdgeSel(), cb.EdgeSel()));
  EXPECT_EQ(a.GetMtlIndex(), b.GetMtlIndex());
  EXPECT_EQ(a.normalDisplayLength, b.normalDisplayLength);
  EXPECT_EQ(a.dispFlags, b.dispFlags);
  EXPECT_EQ(a.selLevel, b.selLevel);

  ASSERT_EQ(a.getNumMaps(), b.getNumMaps());
  // Starts at -2 to include the two hidden channels. A channel that is off in both meshes is
  // skipped, so whatever its arrays still hold is not compared.
  for (int mp = -2; mp < a.getNumMaps(); ++mp) {
    SCOPED_TRACE("map channel " + std::to_string(mp));
    ASSERT_EQ(a.mapSupport(mp), b.mapSupport(mp));
    if (!a.mapSupport(mp)) continue;
    const MeshMap& ma = a.Map(mp);
    const MeshMap& mb = b.Map(mp);
    EXPECT_EQ(ma.flags, mb.flags);
    ASSERT_EQ(ma.numVerts, mb.numVerts);
    ASSERT_EQ(ma.numFaces, mb.numFaces);
    EXPECT_TRUE(SameArray(ma.verts, mb.verts, ma.numVerts));
    EXPECT_TRUE(SameArray(ma.faces, mb.faces, ma.numFaces));
  }

  ASSERT_EQ(a.getNumVData(), b.getNumVData());
  for (int vd = 0; vd < a.getNumVData(); ++vd) {
    SCOPED_TRACE("vertex-data channel " + std::to_string(vd));
    ASSERT_EQ(a.vDataSupport(vd), b.vDataSupport(vd));
    if (!a.vDataSupport(vd)) continue;
    const PerData* da = a.GetVD(vd);
    const PerData* db = b.GetVD(vd);
    ASSERT_EQ(da->type, db->type);
    ASSERT_EQ(da->count, db->count);
    // The byte count follows the record's type: for 8 vertices, 32 bytes of floats or 24 bytes of
    // RGB.
    EXPECT_EQ(std::memcmp(da->data, db->data, static_cast<std::size_t>(da->count) * da->DataSize()), 0);
  }

  const MeshNormalSpec* sa = a.GetSpecifiedNormals();
  const MeshNormalSpec* sb = b.GetSpecifiedNormals();
  // Requires the normals to be present in both meshes or absent in both, so the test of one
  // pointer below is enough before using the other.
  ASSERT_EQ(sa != nullptr, sb != nullptr);
  if (sa != nullptr) {
    ASSERT_EQ(sa->numNormals, sb->numNormals);
    ASSERT_EQ(sa->numFaces, sb->numFaces);
    EXPECT_EQ(sa->flags, sb->flags);
    EXPECT_TRUE(SameArray(sa->normals, sb->normals, sa->numNormals));
    for (int f = 0; f < sa->numFaces; ++f) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(sa->faces[f].normalId[k], sb->faces[f].normalId[k]) << f;
      EXPECT_EQ(sa->faces[f].specified, sb->faces[f].specified) << f;
    }
    for (int n = 0; n < sa->numNormals; ++n) {
      EXPECT_EQ(sa->normalExplicit[n], sb->normalExplicit[n]) << n;
      EXPECT_EQ(sa->normalSel[n], sb->normalSel[n]) << n;
    }
  }
  EXPECT_EQ(VelocityOf(a)->MapChannel(), VelocityOf(b)->MapChannel());
  EXPECT_EQ(VersionOf(a), VersionOf(b));
}

// Top-level chunk boundaries of a stream: the offset after the header and
// after each chunk.
std::vector<std::size_t> ChunkBoundaries(const Bytes& stream) {
  // The header size is asked of the stream because it depends on the format version. The first
  // entry is this offset, the boundary of a stream without a single chunk.
  std::vector<std::size_t> ends{vorn_test::HeaderSizeOf(stream)};
  std::size_t at = ends[0];
  // Steps from chunk to chunk by the stored length, which counts the payload without the chunk
  // header; nested chunks are part of their parent's payload and add no entry. The length is not
  // checked against the stream, so the input must be sound. The last entry then equals the
  // stream's size.
  while (at + kChunkHeaderSize <= stream.size()) {
    std::uint64_t len = 0;
    // The 64-bit length follows the 2-byte id, lowest byte first: 04 01 and six zeros give 0x104,
    // or 260. Each byte is widened before the shift, as shifting an int by up to 56 bits would be
    // undefined.
    for (int i = 0; i < 8; ++i) len |= static_cast<std::uint64_t>(stream[at + 2 + i]) << (8 * i);
    at += kChunkHeaderSize + len;
    ends.push_back(at);
  }
  return ends;
}

// Keeps the render-normal worker running across the many short-lived meshes
// of a test, and silences the loader's reports.
class MeshIoTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture object for every test, so both members live exactly as
  // long as one test.
  Mesh anchor_;
  VornSDK::Testing::DebugPrintCapture capture_;
};

// ---- the chunk sequence ------------------------------------------------------------------------

TEST_F(MeshIoTest, NewMeshWritesTheBaseChunksAndTheVersion) {
  // A mesh without geometry still writes its vertex and face chunks, each with a count of zero. No
  // map count is written for the two maps a new mesh has, and none of the interfaces except the
  // version adds a chunk.
  Mesh mesh;
  RecordingSave rec;
  ASSERT_EQ(mesh.Save(&rec), IO_OK);
  EXPECT_EQ(rec.Ids(), (std::vector<USHORT>{kFlags, kNormalLen, kVerts, kFaces, kMaterial, kDispFlags, kSelLevel,
                                            kVersion}));
  EXPECT_EQ(rec.Find(kFlags)->data, U32(mesh.meshFlags));
  EXPECT_EQ(rec.Find(kNormalLen)->data, F32(10.0f));
  EXPECT_EQ(rec.Find(kVerts)->data, I32(0));
  EXPECT_EQ(rec.Find(kFaces)->data, I32(0));
  EXPECT_EQ(rec.Find(kMaterial)->data, I32(0));
  EXPECT_EQ(rec.Find(kDispFlags)->data, U32(0));
  EXPECT_EQ(rec.Find(kSelLevel)->data, I32(MESH_OBJECT));
  EXPECT_EQ(rec.Find(kVersion)->data, I32(2));
  // All of these chunks are flat; of the chunks checked in these tests only velocity and the
  // specified normals hold nested ones.
  for (const auto& c : rec.top) EXPECT_TRUE(c.children.empty()) << c.id;
  EXPECT_EQ(rec.Depth(), 0u);
  EXPECT_EQ(rec.strayWrites, 0);
}

TEST_F(MeshIoTest, FiveChannelsWriteTheCountAndTheSupportedChannelsInOrder) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  mesh.setNumMaps(5, 1);
  // The channels are switched on in the order 3, 1, -1 while the stream must list -1, 1, 3, so the
  // order comes from the channel number and not from the calls.
  SupportPlanarMap(mesh, 3);
  SupportPlanarMap(mesh, 1);
  SupportPlanarMap(mesh, -1);
  // Gives channel 3 a face of its own, so writing another channel's faces in its place would be
  // noticed.
  mesh.mapFaces(3)[4] = TVFace{{7, 6, 5}};

  RecordingSave rec;
  ASSERT_EQ(mesh.Save(&rec), IO_OK);
  std::vector<USHORT> expected{kFlags, kNormalLen, kVerts, kFaces, kMaterial, kDispFlags, kSelLevel, kNumMaps};
  // Four chunks for each of three channels, between the 8 leading ids and the version: 21 in all.
  // Channels -2, 0, 2 and 4 are off and leave no chunk; only the stored count of 5 tells a loader
  // that channel 4 exists.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {kMapChannel, kMapFlags, kMapVerts, kMapFaces});
  expected.push_back(kVersion);
  ASSERT_EQ(rec.Ids(), expected);
  EXPECT_EQ(rec.Find(kNumMaps)->data, I32(5));

  const int channels[] = {-1, 1, 3};
  for (int i = 0; i < 3; ++i) {
    const int mp = channels[i];
    SCOPED_TRACE(mp);
    const MeshMap& map = mesh.Map(mp);
    EXPECT_EQ(rec.Find(kMapChannel, i)->data, I32(mp));
    EXPECT_EQ(rec.Find(kMapFlags, i)->data, U32(map.flags));
    // The expected payload is the count followed by the raw array, 4 + 8 * 12 = 100 bytes here and
    // 4 + 12 * 12 = 148 for the map faces below.
    Bytes verts = I32(8);
    const auto* vb = reinterpret_cast<const std::uint8_t*>(map.verts);
    verts.insert(verts.end(), vb, vb + 8 * 12);
    EXPECT_EQ(rec.Find(kMapVerts, i)->data, verts);
    Bytes faces = I32(12);
    const auto* fb = reinterpret_cast<const std::uint8_t*>(map.faces);
    faces.insert(faces.end(), fb, fb + 12 * 12);
    EXPECT_EQ(rec.Find(kMapFaces, i)->data, faces);
  }
  // The face records are the 20-byte memory image, corners first.
  const Bytes& faces = rec.Find(kFaces)->data;
  // The size is a fatal check because the next lines slice bytes 4 to 23, the first record after
  // the count, out of the payload.
  ASSERT_EQ(faces.size(), 4u + 12 * 20);
  EXPECT_EQ(Bytes(faces.begin() + 4, faces.begin() + 24),
            FaceRec(mesh.faces[0].v[0], mesh.faces[0].v[1], mesh.faces[0].v[2], mesh.faces[0].smGroup,
                    mesh.faces[0].flags));
}

TEST_F(MeshIoTest, TopologyMaskLeavesOutVerticesMaterialAndVisibleMapsButNotHiddenOnes) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  SupportPlanarMap(mesh, 0);
  SupportPlanarMap(mesh, 1);
  SupportPlanarMap(mesh, -2);
  mesh.setVDataSupport(0, 1);
  // Both selections have a bit set, so the missing vertex selection is the work of the mask and
  // not of an empty array. The face selection stays, as it goes with the faces.
  mesh.VertSel().Set(2);
  mesh.FaceSel().Set(2);

  RecordingSave rec;
  ASSERT_EQ(mesh.Save(&rec, MeshChannelTopo), IO_OK);
  EXPECT_EQ(rec.Ids(), (std::vector<USHORT>{kFlags, kNormalLen, kFaces, kFaceSel, kDispFlags, kSelLevel,
                                            kMapChannel, kMapFlags, kMapVerts, kMapFaces, kVersion}));
  EXPECT_EQ(rec.Find(kMapChannel)->data, I32(-2));
}

TEST_F(MeshIoTest, ChannelBitsChooseTheirChunks) {
  // Flags, normal length, display flags, selection level and version appear for each of the masks
  // below; the mask decides only about the chunks between and after them.
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  SupportPlanarMap(mesh, 0);
  SupportPlanarMap(mesh, 1);
  struct Case {
    DWORD channels;
    std::vector<USHORT> ids;
  } cases[] = {
      {MeshChannelGeom, {kFlags, kNormalLen, kVerts, kDispFlags, kSelLevel, kVersion}},
      {MeshChannelMaterial, {kFlags, kNormalLen, kMaterial, kDispFlags, kSelLevel, kVersion}},
      {MeshChannelVertexColor,
       {kFlags, kNormalLen, kDispFlags, kSelLevel, kMapChannel, kMapFlags, kMapVerts, kMapFaces, kVersion}},
      {MeshChannelTextureMap,
       {kFlags, kNormalLen, kDispFlags, kSelLevel, kMapChannel, kMapFlags, kMapVerts, kMapFaces, kVersion}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    RecordingSave rec;
    ASSERT_EQ(mesh.Save(&rec, c.channels), IO_OK);
    EXPECT_EQ(rec.Ids(), c.ids);
  }
  // The vertex colour and texture masks give the same list of ids, so the ids alone cannot show
  // which channel was written. The stored channel numbers can: 0 for colour and 1 for texture.
  RecordingSave colour;
  mesh.Save(&colour, MeshChannelVertexColor);
  EXPECT_EQ(colour.Find(kMapChannel)->data, I32(0));
  RecordingSave texture;
  mesh.Save(&texture, MeshChannelTextureMap);
  EXPECT_EQ(texture.Find(kMapChannel)->data, I32(1));
}

TEST_F(MeshIoTest, SelectionChunksAppearOnlyWithASetBit) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  RecordingSave none;
  mesh.Save(&none);
  for (USHORT id : {kVertSel, kVertHide, kFaceSel, kEdgeSel}) EXPECT_EQ(none.Find(id), nullptr) << id;

  mesh.VertSel().Set(1);
  mesh.VertHide().Set(2);
  mesh.FaceSel().Set(3);
  mesh.EdgeSel().Set(33);
  RecordingSave rec;
  mesh.Save(&rec);
  EXPECT_EQ(rec.Ids(), (std::vector<USHORT>{kFlags, kNormalLen, kVerts, kVertSel, kVertHide, kFaces, kFaceSel, kEdgeSel,
                                            kMaterial, kDispFlags, kSelLevel, kVersion}));
  // The host's bit-array form: the bit count, then 32-bit words.
  EXPECT_EQ(rec.Find(kVertSel)->data, Cat({I32(8), U32(0x2)}));
  // 36 edge bits need two words, and bit 33 is bit 1 of the second word, hence 0 and then 0x2. The
  // 8 vertex bits above fit in one word.
  EXPECT_EQ(rec.Find(kEdgeSel)->data, Cat({I32(36), U32(0), U32(0x2)}));
}

TEST_F(MeshIoTest, VertexDataChunksFollowTheMapsWithTheGeometryBit) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  mesh.setVDataSupport(2, 1);  // channels 0 and 1 exist but are off
  // Distinct values per vertex show both the order and the float form of the stored record.
  for (int i = 0; i < 8; ++i) static_cast<float*>(mesh.GetVD(2)->data)[i] = static_cast<float>(i);

  RecordingSave rec;
  mesh.Save(&rec);
  EXPECT_EQ(rec.Ids(), (std::vector<USHORT>{kFlags, kNormalLen, kVerts, kFaces, kMaterial, kDispFlags, kSelLevel,
                                            kNumVData, kVData, kVersion}));
  // The count covers channels 0 and 1 although they are off; only channel 2 has a data chunk,
  // which opens with its channel number and goes on with 8 floats.
  EXPECT_EQ(rec.Find(kNumVData)->data, I32(3));
  Bytes data = I32(2);
  for (int i = 0; i < 8; ++i) data = Cat({data, F32(static_cast<float>(i))});
  EXPECT_EQ(rec.Find(kVData)->data, data);

  RecordingSave topo;
  mesh.Save(&topo, MeshChannelTopo);
  EXPECT_EQ(topo.Find(kNumVData), nullptr);
  EXPECT_EQ(topo.Find(kVData), nullptr);
}

TEST_F(MeshIoTest, AVertexDataRecordShorterThanTheVerticesIsPaddedWithZeros) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  mesh.setVDataSupport(0, 1);
  PerData* d = mesh.GetVD(0);
  // The chunk must still hold one value for every vertex, because a loader tells the element type
  // by the length. For 8 vertices it expects 32 bytes of floats or 24 of RGB, and three floats
  // alone would be 12.
  d->setAlloc(3, 1);  // a caller shrank the record behind the mesh's back
  for (int i = 0; i < 3; ++i) static_cast<float*>(d->data)[i] = 1.5f;

  RecordingSave rec;
  mesh.Save(&rec);
  Bytes data = Cat({I32(0), F32(1.5f), F32(1.5f), F32(1.5f)});
  // Channel number and three floats make 16 bytes; the resize adds 20 zero bytes, the five
  // vertices without a value, for a total of 36.
  data.resize(4 + 8 * 4, 0);
  EXPECT_EQ(rec.Find(kVData)->data, data);
}

TEST_F(MeshIoTest, InterfaceChunksFollowTheInterfaceList) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  // Set before the normals are specified, yet the order checked below is version, velocity,
  // normals, whatever chunk ids those have.
  VelocityOf(mesh)->SetMapChannel(4);  // after the version in the list
  mesh.SpecifyNormals();               // empty: no chunk yet
  RecordingSave empty;
  mesh.Save(&empty);
  EXPECT_EQ(empty.Find(kSpec), nullptr);

  // Giving the normals a face count is enough to make them non-empty, and the chunk appears
  // although no normal has been set.
  mesh.GetSpecifiedNormals()->SetNumFaces(mesh.numFaces);
  RecordingSave rec;
  mesh.Save(&rec);
  const std::vector<USHORT> ids = rec.Ids();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(std::vector<USHORT>(ids.end() - 3, ids.end()), (std::vector<USHORT>{kVersion, kVelocity, kSpec}));

  // The velocity chunk holds the interface's own chunk; the normal spec's chunks
  // are those of its own Save.
  const vorn_test::RecordedChunk* velocity = rec.Find(kVelocity);
  ASSERT_EQ(velocity->children.size(), 1u);
  EXPECT_EQ(velocity->children[0].id, MeshVelocity::kMapChannelChunk);
  EXPECT_EQ(velocity->children[0].data, I32(4));
  RecordingSave own;
  // Saves the normals alone to learn which chunks they write, so this test needs no list of their
  // ids. The number of children is checked first because the loop indexes both lists by it.
  mesh.GetSpecifiedNormals()->Save(&own, MeshChannelAll);
  ASSERT_EQ(rec.Find(kSpec)->children.size(), own.top.size());
  for (std::size_t i = 0; i < own.top.size(); ++i) EXPECT_EQ(rec.Find(kSpec)->children[i].id, own.top[i].id);

  // Neither geometry nor topology: no specified normals.
  RecordingSave material;
  mesh.Save(&material, MeshChannelMaterial);
  EXPECT_EQ(material.Find(kSpec), nullptr);
  // The velocity chunk does not depend on the channel mask; even a save of the material alone
  // keeps it.
  EXPECT_NE(material.Find(kVelocity), nullptr);
}

TEST_F(MeshIoTest, AFailingWriteIsReportedAndTheNestingStaysBalanced) {
  Mesh mesh;
  BuildRichMesh(mesh, 3);
  // With a limit of INT_MAX no write fails, and this pass only counts the writes. The loop then
  // fails each of them once, from the first to the last.
  vorn_test::FailingSave count(INT_MAX);
  ASSERT_EQ(mesh.Save(&count), IO_OK);
  const int writes = count.writes;
  // Guards the loop below against passing with next to nothing to try.
  ASSERT_GT(writes, 20);
  for (int k = 1; k <= writes; ++k) {
    vorn_test::FailingSave failing(k);
    EXPECT_EQ(mesh.Save(&failing), IO_ERROR) << k;
    // A depth of 0 means that the chunks open at the moment of the failure were still closed. The
    // write count equals k because the failing write is counted and none is attempted after it.
    EXPECT_EQ(failing.depth, 0) << k;
    EXPECT_EQ(failing.writes, k) << "nothing is written after the failure";
  }
  EXPECT_EQ(mesh.Save(nullptr), IO_ERROR);
}

// ---- round trips ----------------------------------------------------------------------------

TEST_F(MeshIoTest, RoundTripThroughAFileKeepsEverything) {
  Mesh mesh;
  // 100 is the largest number of maps a loaded stream can set, so together with the hidden ones
  // this covers 102 channels and both ends of the range.
  BuildRichMesh(mesh, 100);
  ASSERT_EQ(mesh.getNumMaps(), 100);
  ASSERT_EQ(mesh.mapSupport(99), 1);
  ASSERT_EQ(mesh.mapSupport(-2), 1);

  vorn_test::TempFile file("mesh", ".vchk");
  {
    // The writer lives in its own block and is closed before the file is opened for reading. The
    // result of Close is checked too, since buffered data may reach the disk only then.
    ChunkFileSave save;
    ASSERT_EQ(save.Open(file.path()), IO_OK);
    ASSERT_EQ(mesh.Save(&save), IO_OK);
    ASSERT_EQ(save.Close(), IO_OK);
  }
  Mesh back;
  {
    ChunkFileLoad load;
    ASSERT_EQ(load.Open(file.path()), IO_OK);
    ASSERT_EQ(back.Load(&load), IO_OK);
  }
  ExpectSameMesh(mesh, back);
  EXPECT_CONSISTENT(back);
  EXPECT_EQ(back.GetVD(3)->type, PerDataTypeRGB);
  EXPECT_EQ(back.legacyDrawCount, 0u);

  // Saving what was loaded writes the same stream again.
  EXPECT_EQ(SaveBytes(back), SaveBytes(mesh));
}

TEST_F(MeshIoTest, RoundTripKeepsAnOlderVersionAndAnInvalidVelocityChannel) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  // A new mesh starts at version 2, so reading 1 back shows that the value came from the stream.
  dynamic_cast<MeshVersion*>(mesh.GetInterface(MESH_VERSION_INTERFACE_ID))->SetVersion(1);
  VelocityOf(mesh)->SetMapChannel(MeshVelocity::InvalidChannel());
  Mesh back;
  ASSERT_EQ(LoadBytes(back, SaveBytes(mesh)), IO_OK);
  EXPECT_EQ(VersionOf(back), 1);
  EXPECT_EQ(VelocityOf(back)->MapChannel(), MeshVelocity::InvalidChannel());
}

TEST_F(MeshIoTest, TheRepairsLeaveASoundMeshAsItIs) {
  // Cached arrays of channels 0 and 1 follow a load, and nothing of a sound
  // mesh is switched off.
  Mesh mesh;
  BuildRichMesh(mesh, 4);
  Mesh back;
  ASSERT_EQ(LoadBytes(back, SaveBytes(mesh)), IO_OK);
  for (int mp = -2; mp < 4; ++mp) EXPECT_EQ(back.mapSupport(mp), 1) << mp;
  // The pointers themselves are compared: the cached arrays must be the channel's own arrays and
  // not copies, or an edit through one would not show in the other. The casts turn the members
  // into plain pointers for the comparison.
  EXPECT_EQ(static_cast<Point3*>(back.tVerts), back.Map(1).verts);
  EXPECT_EQ(static_cast<TVFace*>(back.tvFace), back.Map(1).faces);
  EXPECT_EQ(static_cast<Point3*>(back.vertCol), back.Map(0).verts);
  EXPECT_EQ(static_cast<TVFace*>(back.vcFace), back.Map(0).faces);
  EXPECT_EQ(back.numTVerts, 8);
}

// ---- loading: the rules of the format -----------------------------------------------------------

TEST_F(MeshIoTest, VersionIsClampedAndMissingMeansZero) {
  // A version outside the known range becomes 0 and not the nearest limit, so 7 does not load as
  // 2. A stream without the chunk also gives 0, although a new mesh starts at 2; its display flags
  // chunk only keeps that stream from being empty.
  struct Case {
    const char* name;
    Bytes chunks;
    int version;
  } cases[] = {
      {"none", Chunk(kDispFlags, U32(1)), 0},
      {"7", Chunk(kVersion, I32(7)), 0},
      {"-1", Chunk(kVersion, I32(-1)), 0},
      {"1", Chunk(kVersion, I32(1)), 1},
      {"2", Chunk(kVersion, I32(2)), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    ASSERT_EQ(LoadBytes(mesh, Stream(c.chunks)), IO_OK);
    EXPECT_EQ(VersionOf(mesh), c.version);
  }
}

TEST_F(MeshIoTest, AChannelNumberBeyondTheMapsKeepsTheCurrentChannel) {
  Mesh mesh;
  ASSERT_EQ(mesh.getNumMaps(), 2);
  // Channel 40 does not exist in a mesh with two maps, so the selection stays at 1 and the
  // following chunks land there. The corners run backwards, so finding 2 in the first one shows
  // that this very face was read.
  const Bytes stream = Stream(Cat({Triangle(), Chunk(kMapChannel, I32(1)), Chunk(kMapChannel, I32(40)),
                                   Chunk(kMapFlags, U32(MeshMapSupported)), Chunk(kMapVerts, Cat({I32(3), Points(3)})),
                                   Chunk(kMapFaces, Cat({I32(1), TVRec(2, 1, 0)}))}));
  ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
  EXPECT_EQ(mesh.getNumMaps(), 2);
  ASSERT_EQ(mesh.mapSupport(1), 1);
  EXPECT_EQ(mesh.getNumMapVerts(1), 3);
  EXPECT_EQ(mesh.mapFaces(1)[0].t[0], 2u);
  EXPECT_EQ(mesh.mapSupport(0), 0);
}

TEST_F(MeshIoTest, MapChunksWithoutAChannelNumberGoToChannelZero) {
  Mesh mesh;
  // The current channel starts at 0. Two map vertices serve three mesh vertices here: the number
  // of map vertices is free, while the number of map faces must match the mesh's faces.
  const Bytes stream = Stream(Cat({Triangle(), Chunk(kMapFlags, U32(MeshMapSupported)),
                                   Chunk(kMapVerts, Cat({I32(2), Points(2)})),
                                   Chunk(kMapFaces, Cat({I32(1), TVRec(0, 1, 1)}))}));
  ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
  ASSERT_EQ(mesh.mapSupport(0), 1);
  EXPECT_EQ(mesh.numCVerts, 2);
  ASSERT_NE(static_cast<TVFace*>(mesh.vcFace), nullptr);
  EXPECT_EQ(mesh.vcFace[0].t[1], 1u);
  EXPECT_CONSISTENT(mesh);
}

TEST_F(MeshIoTest, AFaceCornerBeyondTheVerticesLoadsAsZero) {
  Mesh mesh;
  // Ten vertices allow corners 0 to 9. 1000, 10 and 0xFFFFFFFF become 0, while 9 stays. The last
  // of the three would be -1 if read as signed and would pass a plain test against the count.
  const Bytes stream = Stream(Cat({Chunk(kVerts, Cat({I32(10), Points(10)})),
                                   Chunk(kFaces, Cat({I32(2), FaceRec(1, 1000, 2), FaceRec(0xFFFFFFFF, 9, 10)}))}));
  ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
  EXPECT_EQ(mesh.faces[0].v[1], 0u);
  EXPECT_EQ(mesh.faces[0].v[0], 1u);
  EXPECT_EQ(mesh.faces[1].v[0], 0u);
  EXPECT_EQ(mesh.faces[1].v[1], 9u);
  EXPECT_EQ(mesh.faces[1].v[2], 0u);
}

// Face arrays are read and scanned piece by piece: a corner out of range in
// any piece, or in the last faces after the whole pieces, is found.
TEST_F(MeshIoTest, ACornerOutOfRangeInAnyPieceOfALargeArrayIsRepaired) {
  constexpr int kCount = 50021;  // about 1 MB of faces and 600 KB of map faces: several pieces of each
  // Covers the first and last record and places around large power-of-two offsets: face 13107 and
  // map face 21845 both start at byte 262140, just below 262144.
  for (const int bad : {0, 6553, 13106, 13107, 21845, 26214, 43690, kCount - 3, kCount - 1}) {
    SCOPED_TRACE(bad);
    Bytes faces, mapFaces;
    for (int f = 0; f < kCount; ++f) {
      // Vertex 50 of 40 is repaired to 0 in place. The bad map face holds 39, the last valid map
      // vertex, and 40, one past it, and costs the mesh the whole channel.
      const Bytes face = f == bad ? FaceRec(2, 50, 1) : FaceRec(f % 40, (f + 1) % 40, (f + 2) % 40);
      const Bytes mapFace = f == bad ? TVRec(0, 39, 40) : TVRec(f % 40, 1, 2);
      faces.insert(faces.end(), face.begin(), face.end());
      mapFaces.insert(mapFaces.end(), mapFace.begin(), mapFace.end());
    }
    const Bytes stream = Stream(Cat({Chunk(kVerts, Cat({I32(40), Points(40)})), Chunk(kFaces, Cat({I32(kCount), faces})),
                                     MapChunks(1, 40, mapFaces, kCount)}));
    Mesh mesh;
    ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
    ASSERT_EQ(mesh.numFaces, kCount);
    ASSERT_EQ(mesh.numVerts, 40);
    EXPECT_EQ(mesh.faces[bad].v[1], 0u) << "the corner naming vertex 50 of 40";
    EXPECT_EQ(mesh.faces[bad].v[0], 2u);
    EXPECT_FALSE(mesh.mapSupport(1)) << "map corner 40 names no map vertex of 40";
    EXPECT_CONSISTENT(mesh);
  }
}

// Runs without the fixture, as it scans plain arrays and builds no mesh.
TEST(CornerScan, LargestCornerMatchesAPlainLoop) {
  std::vector<Face> faces(37);
  std::vector<TVFace> tv(37);
  // The reference result for n = 0 is 0, so the scanner must return 0 for an empty array as well,
  // the same answer as for faces that name only vertex 0.
  auto plainFaces = [](const Face* f, int n) {
    DWORD m = 0;
    for (int i = 0; i < n; ++i)
      for (DWORD v : f[i].v) m = std::max(m, v);
    return m;
  };
  auto plainTV = [](const TVFace* f, int n) {
    DWORD m = 0;
    for (int i = 0; i < n; ++i)
      for (DWORD t : f[i].t) m = std::max(m, t);
    return m;
  };
  // Large values straddle the sign bit, which the vector compare works
  // around; smoothing groups and flags are never corners.
  for (const DWORD big : {7u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
    for (int where = 0; where < 37 * 3; ++where) {
      // The counts lie on and beside multiples of four, plus none and all. When the planted corner
      // is behind the counted records, as with where = 30 (record 10) and n = 9, the scan must not
      // see it.
      for (int n : {0, 1, 3, 4, 8, 9, 37}) {
        for (int i = 0; i < 37; ++i) {
          // The smoothing group and the flags are all ones, larger than any planted corner. If the
          // scan picked up either field, the result would be 0xFFFFFFFF and could not match the
          // plain loop.
          faces[i] = Face{{DWORD(i), DWORD(i) + 1, 2}, 0xFFFFFFFFu, 0xFFFFFFFFu};
          tv[i] = TVFace{{DWORD(i), 1, DWORD(i) * 2}};
        }
        faces[where / 3].v[where % 3] = big;
        tv[where / 3].t[where % 3] = big;
        ASSERT_EQ(VornMeshDetail::LargestCorner(faces.data(), n), plainFaces(faces.data(), n)) << where << " " << n;
        ASSERT_EQ(VornMeshDetail::LargestCorner(tv.data(), n), plainTV(tv.data(), n)) << where << " " << n;
      }
    }
  }
}

TEST_F(MeshIoTest, TheOlderChunksFillChannelsOneAndZero) {
  Mesh mesh;
  // The older map face chunk has no count of its own: it holds one record per mesh face, so the
  // triangle has to come first. No flags chunk is needed either; these chunks switch their
  // channels on by themselves.
  const Bytes stream = Stream(Cat({Triangle(), Chunk(kOldTVerts, Cat({I32(4), Points(4)})),
                                   Chunk(kOldTVFaces, TVRec(3, 2, 1)), Chunk(kOldCVerts, Cat({I32(2), Points(2)})),
                                   Chunk(kOldVCFaces, TVRec(1, 0, 1))}));
  ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
  ASSERT_EQ(mesh.mapSupport(1), 1);
  EXPECT_EQ(mesh.numTVerts, 4);
  // Point 3 is (3, 6, 9), so its y of 6 proves that the last of the four vertices was read.
  EXPECT_EQ(mesh.tVerts[3].y, 6.0f);
  EXPECT_EQ(mesh.tvFace[0].t[0], 3u);
  ASSERT_EQ(mesh.mapSupport(0), 1);
  EXPECT_EQ(mesh.numCVerts, 2);
  EXPECT_EQ(mesh.vcFace[0].t[0], 1u);
  EXPECT_CONSISTENT(mesh);
}

TEST_F(MeshIoTest, TheOlderChannelChunkSelectsChannelXPlusTwo) {
  // The channel is x + 2, so -1 gives 1 and -4 gives -2. -5 gives -3, below the hidden channels,
  // and 0 gives 2, beyond the two maps of a new mesh; both are refused and channel 0 stays
  // current. INT_MAX + 2 does not fit an int, so the range must be checked without that sum
  // overflowing.
  struct Case {
    int x;
    int channel;  // the channel the map chunks reach; 0 when x is refused
  } cases[] = {{-1, 1}, {-2, 0}, {-3, -1}, {-4, -2}, {-5, 0}, {0, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Mesh mesh;
    const Bytes stream =
        Stream(Cat({Triangle(), Chunk(kOldMapChannel, I32(c.x)), Chunk(kMapFlags, U32(MeshMapSupported)),
                    Chunk(kMapVerts, Cat({I32(3), Points(3)})), Chunk(kMapFaces, Cat({I32(1), TVRec(0, 1, 2)}))}));
    ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
    for (int mp = -2; mp < 2; ++mp) EXPECT_EQ(mesh.mapSupport(mp), mp == c.channel ? 1 : 0) << mp;
    EXPECT_CONSISTENT(mesh);
  }
}

TEST_F(MeshIoTest, LoadingKeepsWhatTheStreamDoesNotName) {
  Mesh mesh;
  BuildMappedCube(mesh);
  mesh.legacyDrawCount = 77;
  // Loading does not clear the mesh first: geometry and maps that the stream leaves out stay. The
  // unknown id 0x7777 is skipped without an error, and the draw count is reset by the load itself.
  ASSERT_EQ(LoadBytes(mesh, Stream(Cat({Chunk(kDispFlags, U32(0x42)), Chunk(0x7777, I32(1))}))), IO_OK);
  EXPECT_EQ(mesh.numVerts, 8);
  EXPECT_EQ(mesh.numFaces, 12);
  EXPECT_EQ(mesh.mapSupport(1), 1);
  EXPECT_EQ(mesh.dispFlags, 0x42u);
  EXPECT_EQ(mesh.legacyDrawCount, 0u);
}

TEST_F(MeshIoTest, CacheBitsFromTheFileDoNotSurvive) {
  Mesh mesh;
  // The edge-list bit is kept, while the bits for partial normal updates and face backs describe
  // data the stream does not carry. They are cleared, and the normals are marked invalid so that
  // they get computed again.
  const DWORD stored = MeshFlagEdgeList | MeshFlagPartialNormalUpdate | MeshFlagFaceBacksValid;
  ASSERT_EQ(LoadBytes(mesh, Stream(Cat({Triangle(), Chunk(kFlags, U32(stored))}))), IO_OK);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagEdgeList);
  EXPECT_FALSE(mesh.meshFlags & MeshFlagPartialNormalUpdate);
  EXPECT_FALSE(mesh.meshFlags & MeshFlagFaceBacksValid);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagFaceNormalsInvalid);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagRenderNormalsInvalid);
}

TEST_F(MeshIoTest, AThreeByteVertexDataChannelIsToldByItsLength) {
  Mesh mesh;
  // For three vertices the payload after the channel number is 9 bytes as RGB and 12 as floats,
  // and that difference alone selects the type. Channel 1 is stored before channel 0, as each
  // chunk names its own channel.
  Bytes rgb = I32(1);
  for (int i = 0; i < 9; ++i) rgb.push_back(static_cast<std::uint8_t>(10 + i));
  const Bytes stream = Stream(Cat({Triangle(), Chunk(kNumVData, I32(2)), Chunk(kVData, rgb),
                                   Chunk(kVData, Cat({I32(0), F32(1), F32(2), F32(3)}))}));
  ASSERT_EQ(LoadBytes(mesh, stream), IO_OK);
  ASSERT_EQ(mesh.vDataSupport(1), 1);
  EXPECT_EQ(mesh.GetVD(1)->type, PerDataTypeRGB);
  EXPECT_EQ(static_cast<unsigned char*>(mesh.GetVD(1)->data)[8], 18);
  ASSERT_EQ(mesh.vDataSupport(0), 1);
  EXPECT_EQ(mesh.GetVD(0)->type, PerDataTypeFloat);
  EXPECT_EQ(static_cast<float*>(mesh.GetVD(0)->data)[2], 3.0f);
  EXPECT_CONSISTENT(mesh);
}

// ---- loading corrupt streams --------------------------------------------------------------------

struct CorruptCase {
  // The chunks carry no stream header; RunCorruptCases adds it, so the damage is in the chunks
  // while the stream around them is well formed.
  const char* name;
  Bytes chunks;
  // IO_ERROR is for a chunk that cannot hold what it claims. IO_OK is for data that can be read
  // but does not fit the mesh, which the loader drops or repairs.
  IOResult result;
  std::function<void(Mesh&)> check;  // may be empty
};

void RunCorruptCases(const std::vector<CorruptCase>& cases) {
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new mesh, and soundness is checked for refused streams as well as for
    // accepted ones. The checks are not fatal, so one failing case does not hide the rest.
    Mesh mesh;
    EXPECT_EQ(LoadBytes(mesh, Stream(c.chunks)), c.result);
    EXPECT_CONSISTENT(mesh);
    // A case that passes nullptr leaves the function empty, and calling an empty std::function
    // would throw.
    if (c.check) c.check(mesh);
  }
}

TEST_F(MeshIoTest, BadVertexAndFaceCountsAreRefusedBeforeAnythingIsSized) {
  auto noVerts = [](Mesh& m) { EXPECT_EQ(m.numVerts, 0); };
  auto noFaces = [](Mesh& m) { EXPECT_EQ(m.numFaces, 0); };
  // A count is held against the bytes in its chunk: 1000 vertices need 12000 bytes where 36 are
  // present, and INT_MAX vertices need more bytes than 32 bits can express. Faces without any
  // vertex are no error, but they are dropped, because even corner 0 names nothing.
  RunCorruptCases({
      {"negative vertex count", Chunk(kVerts, Cat({I32(-1), Points(3)})), IO_ERROR, noVerts},
      {"vertex count beyond the chunk", Chunk(kVerts, Cat({I32(1000), Points(3)})), IO_ERROR, noVerts},
      {"largest vertex count", Chunk(kVerts, I32(INT_MAX)), IO_ERROR, noVerts},
      {"vertex count cut short", Chunk(kVerts, Bytes{3, 0}), IO_ERROR, noVerts},
      {"vertex array cut short", Chunk(kVerts, Cat({I32(2), Points(1), Bytes{1, 2, 3}})), IO_ERROR, noVerts},
      {"negative face count", Cat({Chunk(kVerts, Cat({I32(3), Points(3)})), Chunk(kFaces, I32(-7))}), IO_ERROR,
       noFaces},
      {"face count beyond the chunk",
       Cat({Chunk(kVerts, Cat({I32(3), Points(3)})), Chunk(kFaces, Cat({I32(2), FaceRec(0, 1, 2)}))}), IO_ERROR,
       noFaces},
      {"largest face count", Chunk(kFaces, I32(INT_MAX)), IO_ERROR, noFaces},
      {"face count cut short", Chunk(kFaces, Bytes{1}), IO_ERROR, noFaces},
      {"faces without vertices", Chunk(kFaces, Cat({I32(1), FaceRec(0, 0, 0)})), IO_OK, noFaces},
  });
}

TEST_F(MeshIoTest, BadMapChunksAreRefusedOrTheChannelSwitchedOff) {
  // Builds the check for one channel: whatever the chunks held, that channel must end up switched
  // off.
  auto off = [](int mp) { return [mp](Mesh& m) { EXPECT_EQ(m.mapSupport(mp), 0) << mp; }; };
  // An error in a later chunk does not undo the earlier ones; the triangle's single face is still
  // there.
  auto three = [](Mesh& m) { EXPECT_EQ(m.numFaces, 1); };
  // A channel stays on only if it has a map face for each mesh face and every corner names one of
  // its map vertices: corner 3 with three map vertices switches it off. A refused channel number
  // leaves the current channel as it was, and a map count above the largest becomes 100.
  RunCorruptCases({
      {"negative map vertex count", Cat({Triangle(), Chunk(kMapChannel, I32(1)), Chunk(kMapVerts, I32(-5))}), IO_ERROR,
       off(1)},
      {"map vertex count beyond the chunk",
       Cat({Triangle(), Chunk(kMapChannel, I32(1)), Chunk(kMapVerts, Cat({I32(90), Points(2)}))}), IO_ERROR, off(1)},
      {"map face count beyond the chunk",
       Cat({Triangle(), MapChunks(1, 3, TVRec(0, 1, 2), 1), Chunk(kMapFaces, Cat({I32(INT_MAX), TVRec(0, 1, 2)}))}),
       IO_ERROR, nullptr},
      {"map faces naming missing map vertices", Cat({Triangle(), MapChunks(1, 3, TVRec(0, 1, 3), 1)}), IO_OK, off(1)},
      {"map faces but no map vertices", Cat({Triangle(), MapChunks(1, 0, TVRec(0, 0, 0), 1)}), IO_OK, off(1)},
      {"fewer map faces than faces",
       Cat({Chunk(kVerts, Cat({I32(3), Points(3)})),
            Chunk(kFaces, Cat({I32(3), FaceRec(0, 1, 2), FaceRec(0, 1, 2), FaceRec(0, 1, 2)})),
            MapChunks(1, 3, TVRec(0, 1, 2), 1)}),
       IO_OK, off(1)},
      {"hidden channel naming missing map vertices", Cat({Triangle(), MapChunks(-1, 2, TVRec(0, 1, 2), 1)}), IO_OK,
       off(-1)},
      {"hidden channel with too few faces",
       Cat({Chunk(kVerts, Cat({I32(3), Points(3)})), Chunk(kFaces, Cat({I32(2), FaceRec(0, 1, 2), FaceRec(2, 1, 0)})),
            MapChunks(-2, 3, TVRec(0, 1, 2), 1)}),
       IO_OK, off(-2)},
      {"switched-off channel holding bad faces",
       Cat({Triangle(), Chunk(kMapChannel, I32(1)), Chunk(kMapVerts, Cat({I32(1), Points(1)})),
            Chunk(kMapFaces, Cat({I32(1), TVRec(5, 5, 5)}))}),
       IO_OK, [](Mesh& m) { EXPECT_EQ(m.Map(1).numFaces, 0); }},
      {"channel number far below the hidden ones",
       Cat({Triangle(), Chunk(kMapChannel, I32(INT_MIN)), MapChunks(INT_MIN, 3, TVRec(0, 1, 2), 1)}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.mapSupport(0), 1); }},
      {"channel removed by a smaller map count",
       Cat({Triangle(), Chunk(kNumMaps, I32(5)), Chunk(kMapChannel, I32(4)), Chunk(kNumMaps, I32(2)),
            Chunk(kMapFlags, U32(1)), Chunk(kMapVerts, Cat({I32(3), Points(3)}))}),
       IO_OK, [](Mesh& m) { EXPECT_EQ(m.getNumMaps(), 2); }},
      {"map count beyond the largest", Cat({Triangle(), Chunk(kNumMaps, I32(100000))}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.getNumMaps(), 100); }},
      {"map count cut short", Chunk(kNumMaps, Bytes{5}), IO_ERROR, nullptr},
      {"map flags cut short", Cat({Triangle(), Chunk(kMapFlags, Bytes{1, 0})}), IO_ERROR, three},
      {"older map faces without room",
       Cat({Triangle(), Chunk(kOldTVFaces, Bytes{0, 0, 0, 0})}), IO_ERROR, off(1)},
      {"older map vertex count beyond the chunk", Cat({Triangle(), Chunk(kOldCVerts, Cat({I32(50), Points(1)}))}),
       IO_ERROR, off(0)},
  });
}

TEST_F(MeshIoTest, BadVertexDataAndSelectionsAreRefusedOrResized) {
  // Two floats are 8 bytes, while three vertices need 12 as floats or 9 as RGB, so that record is
  // refused. Channel numbers out of range are ignored and counts are limited to 0 to 100. Damaged
  // selections are no error; they end up fitted to the mesh.
  RunCorruptCases({
      {"vertex data cut short", Cat({Triangle(), Chunk(kVData, Cat({I32(0), F32(1), F32(2)}))}), IO_ERROR,
       [](Mesh& m) { EXPECT_EQ(m.vDataSupport(0), 0); }},
      {"vertex-data channel number cut short", Cat({Triangle(), Chunk(kVData, Bytes{1, 0})}), IO_ERROR, nullptr},
      {"vertex-data channel beyond the largest", Cat({Triangle(), Chunk(kVData, Cat({I32(150), Points(1)}))}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.getNumVData(), 0); }},
      {"negative vertex-data channel", Cat({Triangle(), Chunk(kVData, Cat({I32(-1), Points(1)}))}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.getNumVData(), 0); }},
      {"negative vertex-data count", Cat({Triangle(), Chunk(kNumVData, I32(-3))}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.getNumVData(), 0); }},
      {"vertex-data count beyond the largest", Cat({Triangle(), Chunk(kNumVData, I32(INT_MAX))}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.getNumVData(), 100); }},
      {"selection bit count beyond the chunk", Cat({Triangle(), Chunk(kVertSel, I32(1000))}), IO_OK, nullptr},
      {"negative selection bit count", Cat({Triangle(), Chunk(kFaceSel, I32(-1))}), IO_OK, nullptr},
      {"selection longer than the mesh", Cat({Triangle(), Chunk(kEdgeSel, Cat({I32(64), U32(0x4), U32(0x1)}))}), IO_OK,
       [](Mesh& m) {
         // One face has 3 edges, so 64 stored bits are cut to 3. Bit 2, from the word 0x4,
         // survives, and bit 32, from the second word, is gone.
         EXPECT_EQ(m.EdgeSel().GetSize(), 3);
         EXPECT_EQ(m.EdgeSel()[2], 1);
       }},
      {"selection before the vertices", Cat({Chunk(kVertSel, Cat({I32(5), U32(0x10)})), Triangle()}), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.VertSel().NumberSet(), 0); }},
  });
}

TEST_F(MeshIoTest, BadEmbeddedAndSingleValueChunksAreRefused) {
  // A single value shorter than its type is refused. The overrunning chunk is written out byte by
  // byte: id 0x928, a length of 255 and a single byte of payload. For the material, 0x12345 keeps
  // only its low 16 bits, 0x2345.
  RunCorruptCases({
      {"flags cut short", Chunk(kFlags, Bytes{1, 2, 3}), IO_ERROR, nullptr},
      {"normal length cut short", Chunk(kNormalLen, Bytes{}), IO_ERROR, nullptr},
      {"material cut short", Chunk(kMaterial, Bytes{1}), IO_ERROR, nullptr},
      {"version cut short", Chunk(kVersion, Bytes{1, 0}), IO_ERROR,
       [](Mesh& m) { EXPECT_EQ(VersionOf(m), 2); }},
      {"velocity channel cut short", Chunk(kVelocity, Chunk(MeshVelocity::kMapChannelChunk, Bytes{1, 0})), IO_ERROR,
       nullptr},
      {"negative specified-normal count", Cat({Triangle(), Chunk(kSpec, Chunk(0x110, I32(-1)))}), IO_ERROR, nullptr},
      {"specified normals beyond the chunk", Cat({Triangle(), Chunk(kSpec, Chunk(0x110, Cat({I32(9), Points(1)})))}),
       IO_ERROR, nullptr},
      {"chunk overrunning the stream", Cat({Triangle(), Bytes{0x28, 0x09, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1}}), IO_ERROR,
       [](Mesh& m) { EXPECT_EQ(m.numFaces, 1); }},
      {"chunk header cut short", Cat({Triangle(), Bytes{0x28, 0x09, 4}}), IO_ERROR, nullptr},
      {"material keeps the low 16 bits", Chunk(kMaterial, I32(0x12345)), IO_OK,
       [](Mesh& m) { EXPECT_EQ(m.GetMtlIndex(), 0x2345); }},
  });
}

TEST_F(MeshIoTest, AFailedLoadStillRepairsWhatItRead) {
  Mesh mesh;
  // The last chunk, with a count of -1, makes the load fail after all the others were read. Corner
  // 77 must still become 0, the map naming vertex 9 of 3 must go off, and the selection of 40 bits
  // must shrink to 3.
  const Bytes stream =
      Stream(Cat({Chunk(kVerts, Cat({I32(3), Points(3)})), Chunk(kFaces, Cat({I32(1), FaceRec(0, 77, 2)})),
                  MapChunks(1, 3, TVRec(0, 1, 9), 1), Chunk(kVertSel, Cat({I32(40), U32(0xFF), U32(0x1)})),
                  Chunk(kVerts, I32(-1))}));
  EXPECT_EQ(LoadBytes(mesh, stream), IO_ERROR);
  EXPECT_CONSISTENT(mesh);
  EXPECT_EQ(mesh.faces[0].v[1], 0u);
  EXPECT_EQ(mesh.mapSupport(1), 0);
  EXPECT_EQ(mesh.VertSel().GetSize(), 3);
  // The version is not taken from a failed load.
  EXPECT_EQ(VersionOf(mesh), 2);
}

TEST_F(MeshIoTest, NullStreamIsRefused) {
  Mesh mesh;
  EXPECT_EQ(mesh.Load(nullptr), IO_ERROR);
}

// ---- truncation, mutation and failing storage -----------------------------------------------------

// A stream cut short (a full disk, an interrupted copy) never loads as a
// smaller mesh, wherever the cut falls: cut between two top-level chunks, the
// mesh would silently lose its maps, vertex data, normals or velocity.
TEST_F(MeshIoTest, EveryCutOfASavedMeshIsRefusedThroughAFileAndMemory) {
  Mesh mesh;
  BuildRichMesh(mesh, 3);
  const Bytes stream = SaveBytes(mesh);
  vorn_test::TempFile file("mesh", ".vchk");
  {
    ChunkFileSave save;
    ASSERT_EQ(save.Open(file.path()), IO_OK);
    ASSERT_EQ(mesh.Save(&save), IO_OK);
    ASSERT_EQ(save.Close(), IO_OK);
  }
  // Because both writers give the same bytes, one stream can stand for the two ways of loading it.
  ASSERT_EQ(ReadFile(file.path()), stream) << "the file and the memory writer agree";
  // Makes sure that there are many cuts between whole chunks to try, the kind that is hardest to
  // notice.
  ASSERT_GT(ChunkBoundaries(stream).size(), 20u);
  EXPECT_TRUE(vorn_test::EveryCutIsRefused(stream, [](ILoad& load) {
    Mesh back;
    const IOResult r = back.Load(&load);
    // Soundness is checked on the partly loaded mesh too, whatever the result of the load.
    EXPECT_CONSISTENT(back);
    return r;
  }));
}

TEST_F(MeshIoTest, AVersionOneFileStillLoads) {
  ChunkFileLoad load;
  ASSERT_EQ(load.Open(Version1Fixture().string()), IO_OK) << load.LastError();
  EXPECT_EQ(load.FormatVersion(), 1u);
  Mesh back;
  ASSERT_EQ(back.Load(&load), IO_OK);
  EXPECT_CONSISTENT(back);
  Mesh mesh;
  // Has to be called with the same map count as when the fixture was written, as the file is
  // compared with this freshly built mesh.
  BuildRichMesh(mesh, 3);
  ExpectSameMesh(mesh, back);
  EXPECT_EQ(back.GetVD(3)->type, PerDataTypeRGB);

  // Saved again it is a format-2 stream holding the very same chunks.
  const Bytes again = SaveBytes(back);
  EXPECT_EQ(vorn_test::VersionOfStream(again), 2u);
  // The headers differ between the formats, so only the bodies are compared. This ties the order
  // and content of the chunks Save writes to the stored file.
  EXPECT_EQ(vorn_test::Body(again), vorn_test::Body(ReadFile(Version1Fixture())));
}

// Format 1 states no length, so its cuts reach the loader: one between two
// top-level chunks reads as a shorter mesh, as it always did, and any other
// is refused; either way the mesh stays sound.
TEST_F(MeshIoTest, ACutVersionOneFileIsRefusedOrReadAsAShorterMesh) {
  const Bytes stream = ReadFile(Version1Fixture());
  ASSERT_EQ(vorn_test::VersionOfStream(stream), 1u);
  const std::vector<std::size_t> boundaries = ChunkBoundaries(stream);
  // Confirms that the chunks fill the stream exactly, without which the list could not tell a
  // clean cut from a broken one.
  ASSERT_EQ(boundaries.back(), stream.size());
  // Begins with the bare header, which is a boundary and loads as a mesh without chunks, and ends
  // with the full stream, which is the last boundary.
  for (std::size_t len = kChunkFileHeaderSizeV1; len <= stream.size(); ++len) {
    SCOPED_TRACE(len);
    Mesh back;
    const IOResult r = LoadBytes(back, stream, len);
    const bool boundary = std::find(boundaries.begin(), boundaries.end(), len) != boundaries.end();
    if (boundary) EXPECT_EQ(r, IO_OK);
    else EXPECT_EQ(r, IO_ERROR);
    const std::string broken = vorn_test::MeshInvariantViolation(back);
    // Fatal, so the loop stops at the first length that leaves an unsound mesh.
    ASSERT_EQ(broken, "");
  }
}

TEST_F(MeshIoTest, OverwrittenWordsNeverBreakTheMesh) {
  Mesh mesh;
  BuildMappedCube(mesh);
  mesh.setVDataSupport(0, 1);
  mesh.VertSel().Set(3);
  mesh.SpecifyNormals();
  mesh.GetSpecifiedNormals()->SetNumFaces(mesh.numFaces);
  mesh.GetSpecifiedNormals()->CheckNormals();
  const Bytes stream = SaveBytes(mesh);
  // Read as signed integers these are -1, the smallest and the largest value, and a plausible
  // count that is too big for the cube.
  const std::uint32_t words[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 1000u};
  // Steps by single bytes because 2-byte ids and 8-byte lengths leave the fields at no fixed
  // alignment. It starts behind the stream header, so the damage always falls on ids, lengths,
  // counts or data; the bound keeps all four bytes inside.
  for (std::size_t at = kChunkFileHeaderSize; at + 4 <= stream.size(); ++at) {
    for (std::uint32_t w : words) {
      Bytes bad = stream;
      for (int i = 0; i < 4; ++i) bad[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
      Mesh back;
      // The result is not checked: an overwritten coordinate still loads, an overwritten length
      // may not. Only the state of the mesh counts.
      LoadBytes(back, bad);
      const std::string broken = vorn_test::MeshInvariantViolation(back);
      ASSERT_EQ(broken, "") << "offset " << at << " word " << w;
    }
  }
}

TEST_F(MeshIoTest, AllocationFailureAnywhereInALoadLeavesAConsistentMesh) {
  Mesh mesh;
  BuildRichMesh(mesh, 3);
  const Bytes stream = SaveBytes(mesh);
  std::uint64_t total = 0;
  {
    Mesh back;
    // Taken after the mesh is constructed, so the difference counts just the allocations of one
    // load.
    const std::uint64_t before = VornSDK::Testing::AllocationCount();
    ASSERT_EQ(LoadBytes(back, stream), IO_OK);
    total = VornSDK::Testing::AllocationCount() - before;
  }
  ASSERT_GT(total, 10u);
  VornSDK::Testing::SetOutOfMemoryWarningAnswer(true);
  for (std::uint64_t n = 1; n <= total; ++n) {
    SCOPED_TRACE(n);
    Mesh back;
    // Armed after the mesh exists, so n counts from the first allocation of the load, in step with
    // the total measured above.
    VornSDK::Testing::FailNthAllocation(static_cast<int>(n));
    const IOResult r = LoadBytes(back, stream);
    // Disarmed right after the load, before the checks and their messages allocate anything
    // themselves.
    VornSDK::Testing::ClearAllocationFailure();
    // Either result is accepted, since a load may be able to do without a particular allocation.
    EXPECT_TRUE(r == IO_OK || r == IO_ERROR);
    const std::string broken = vorn_test::MeshInvariantViolation(back);
    ASSERT_EQ(broken, "");
  }
  VornSDK::Testing::ResetOutOfMemoryWarnings();
}

// ---- the fuzzing seeds -----------------------------------------------------------------------------

// The meshes whose saved streams seed the fuzz target, and the name of a
// format-1 copy of the same chunks (null for none), which keeps the reading
// path of format 1 covered.
struct Seed {
  const char* file;
  std::function<void(Mesh&)> build;
  // Null by default, so a seed without a format-1 copy can leave it out of its initializer.
  const char* v1File = nullptr;
};

std::vector<Seed> Seeds() {
  // Both the reading test and the writing test walk this list, so a seed added here also needs its
  // file written to the corpus.
  return {
      {"empty.bin", [](Mesh&) {}},
      {"cube_maps.bin",
       [](Mesh& m) {
         vorn_test::BuildCube(m, true);
         SupportPlanarMap(m, 0);
         SupportPlanarMap(m, 1);
         SupportPlanarMap(m, -1);
         m.VertSel().Set(2);
         m.EdgeSel().Set(5);
       },
       "cube_maps_v1.bin"},
      {"vertex_data.bin",
       [](Mesh& m) {
         vorn_test::BuildCube(m, false);
         m.setVDataSupport(0, 1);
         m.setVDataSupport(2, 1);
       }},
      {"normals.bin",
       [](Mesh& m) {
         vorn_test::BuildCube(m, true);
         m.SpecifyNormals();
         m.GetSpecifiedNormals()->SetNumFaces(m.numFaces);
         m.GetSpecifiedNormals()->CheckNormals();
         m.GetSpecifiedNormals()->SetNormal(0, 0, Point3(0, 0, 1));
         VelocityOf(m)->SetMapChannel(1);
       }},
  };
}

// The chunks of older writers, in a hand-made seed of their own.
Bytes OldChunks() {
  // The older channel chunk with -3 selects channel -1, the channel that the map chunks after it
  // name again. The older map faces and the vertex data both follow the triangle, whose single
  // face and three vertices set their sizes.
  return Cat({Triangle(), Chunk(kOldTVerts, Cat({I32(3), Points(3)})), Chunk(kOldTVFaces, TVRec(2, 1, 0)),
              Chunk(kOldMapChannel, I32(-3)), MapChunks(-1, 3, TVRec(0, 1, 2), 1), Chunk(kNumVData, I32(1)),
              Chunk(kVData, Cat({I32(0), F32(1), F32(2), F32(3)}))});
}

TEST_F(MeshIoTest, SeedCorpusLoadsCleanly) {
  const std::filesystem::path dir = std::filesystem::path(VORN_SOURCE_DIR) / "tests/fuzz/corpus/mesh_load";
  auto check = [&](const char* file, std::uint32_t version) {
    SCOPED_TRACE(file);
    const Bytes bytes = ReadFile(dir / file);
    // A missing file reads as zero bytes and fails here. The fatal check leaves only this lambda,
    // so the remaining seeds are still examined.
    ASSERT_GE(bytes.size(), kChunkFileHeaderSizeV1);
    EXPECT_LT(bytes.size(), 4096u) << "seeds stay within the fuzzer's input length";
    EXPECT_EQ(vorn_test::VersionOfStream(bytes), version);
    Mesh back;
    EXPECT_EQ(LoadBytes(back, bytes), IO_OK);
    EXPECT_CONSISTENT(back);
  };
  for (const Seed& seed : Seeds()) {
    // Tied to the current format version: when that constant changes, the stored seeds no longer
    // match and have to be written again.
    check(seed.file, kChunkFileVersion);
    if (seed.v1File != nullptr) check(seed.v1File, 1);
  }
  check("old_chunks.bin", kChunkFileVersion);
  check("old_chunks_v1.bin", 1);
  Mesh old;
  EXPECT_EQ(LoadBytes(old, ReadFile(dir / "old_chunks.bin")), IO_OK);
  // Channel 1 is on thanks to the older texture chunks alone, which carry no flags.
  EXPECT_EQ(old.mapSupport(1), 1);
}

// Writes the seed corpus. Run once by hand after a format change, from the
// source folder: VORN_SEED_DIR=tests/fuzz/corpus/mesh_load mesh_test_mesh_io
// --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus'
TEST_F(MeshIoTest, DISABLED_WriteSeedCorpus) {
  // The target folder comes from the environment, and the test stops if it is not set. The folder
  // must already exist, as opening an output stream creates files but no directories.
  const char* dir = std::getenv("VORN_SEED_DIR");
  ASSERT_NE(dir, nullptr);
  auto write = [&](const char* file, const Bytes& bytes) {
    std::ofstream out(std::filesystem::path(dir) / file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (const Seed& seed : Seeds()) {
    Mesh mesh;
    seed.build(mesh);
    const Bytes bytes = SaveBytes(mesh);
    write(seed.file, bytes);
    // The copy is made from the bytes just written, so both files of a seed hold the same chunks.
    if (seed.v1File != nullptr) write(seed.v1File, vorn_test::AsVersion1(bytes));
  }
  // The two file names must match those that SeedCorpusLoadsCleanly reads, as they are not part of
  // the list of seeds.
  write("old_chunks.bin", Stream(OldChunks()));
  write("old_chunks_v1.bin", StreamV1(OldChunks()));
}

}  // namespace
