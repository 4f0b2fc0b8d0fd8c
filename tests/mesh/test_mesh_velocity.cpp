// The vertex-velocity interface: the velocity look-up in the owner's map
// channel, the channel operations and the velocity chunk.
#include <gtest/gtest.h>

#include "chunk_bytes.h"
#include "chunk_file.h"
#include "mesh.h"
#include "mesh_velocity.h"

namespace {

using vorn_test::Bytes;
using vorn_test::Cat;
using vorn_test::Chunk;
using vorn_test::I32;
using vorn_test::Stream;

// A mesh of 4 vertices whose map channel 3 holds `mapVerts` vertices.
void MeshWithVelocityMap(Mesh& mesh, int mapVerts) {
  mesh.setNumVerts(4);
  mesh.setMapSupport(3, 1);
  mesh.setNumMapVerts(3, mapVerts);
  for (int i = 0; i < mapVerts; ++i) mesh.mapVerts(3)[i] = Point3(i, 2 * i, 3 * i);
}

TEST(MeshVelocityLookUp, NewInterfaceHasNone) {
  MeshVelocity v;
  int count = 99;
  EXPECT_EQ(v.Velocity(count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(v.MapChannel(), MeshVelocity::InvalidChannel());
  EXPECT_EQ(MeshVelocity::InvalidChannel(), 0xFFFF);
}

TEST(MeshVelocityLookUp, AnswersTheMapVerticesOfTheChannel) {
  Mesh mesh;
  MeshWithVelocityMap(mesh, 4);
  MeshVelocity v;
  v.SetOwnerMesh(&mesh);
  v.SetMapChannel(3);
  int count = 0;
  const Point3* vel = v.Velocity(count);
  EXPECT_EQ(vel, mesh.mapVerts(3));
  EXPECT_EQ(count, 4);
  ASSERT_NE(vel, nullptr);
  EXPECT_EQ(vel[2], Point3(2, 4, 6));
}

TEST(MeshVelocityLookUp, UnusableStatesAnswerNull) {
  Mesh mesh;
  MeshWithVelocityMap(mesh, 4);
  Mesh mismatched;
  MeshWithVelocityMap(mismatched, 6);
  struct Case {
    const char* name;
    Mesh* owner;
    int channel;
    int count;
  };
  const Case cases[] = {
      {"no owner", nullptr, 3, 0},
      {"no channel", &mesh, MeshVelocity::InvalidChannel(), 0},
      {"unsupported channel", &mesh, 2, 0},
      {"channel beyond the maps", &mesh, 500, 0},
      {"negative channel below the hidden maps", &mesh, -7, 0},
      // The map-vertex count is still reported: callers test the pointer.
      {"map-vertex count differs from the vertex count", &mismatched, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshVelocity v;
    v.SetOwnerMesh(c.owner);
    v.SetMapChannel(c.channel);
    int count = -1;
    EXPECT_EQ(v.Velocity(count), nullptr);
    EXPECT_EQ(count, c.count);
  }
}

TEST(MeshVelocityLookUp, TheMeshsOwnInterfaceReadsItsMap) {
  Mesh mesh;
  MeshWithVelocityMap(mesh, 4);
  auto* v = dynamic_cast<IVertexVelocity*>(mesh.GetInterface(MESH_VELOCITY_INTERFACE_ID));
  ASSERT_NE(v, nullptr);
  static_cast<MeshVelocity*>(v)->SetMapChannel(3);
  int count = 0;
  EXPECT_EQ(v->Velocity(count), mesh.mapVerts(3));
  EXPECT_EQ(count, 4);
}

TEST(MeshVelocityCopies, TakeTheChannelOfTheOtherInterface) {
  MeshVelocity from;
  from.SetMapChannel(5);
  for (DWORD channels : {0u, MeshChannelTopo, MeshChannelAll}) {
    MeshVelocity a, b, c;
    a.ShallowCopy(&from, channels);
    b.DeepCopy(&from, channels);
    c.AppendAllChannels(&from);
    EXPECT_EQ(a.MapChannel(), 5);
    EXPECT_EQ(b.MapChannel(), 5);
    EXPECT_EQ(c.MapChannel(), 5);
  }
  MeshVelocity v;
  v.SetMapChannel(7);
  v.ShallowCopy(nullptr, MeshChannelAll);
  v.FreeChannels(MeshChannelAll, 1);
  v.ZeroChannels(MeshChannelAll);
  v.NewAndCopyChannels(MeshChannelAll);
  EXPECT_EQ(v.MapChannel(), 7);
  v = from;
  EXPECT_EQ(v.MapChannel(), 5);
}

TEST(MeshVelocityCopies, CloneKeepsTheChannelButNoOwner) {
  Mesh mesh;
  MeshVelocity v;
  v.SetOwnerMesh(&mesh);
  v.SetMapChannel(9);
  BaseInterface* clone = v.CloneInterface();
  auto* cv = dynamic_cast<MeshVelocity*>(clone);
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cv->MapChannel(), 9);
  EXPECT_EQ(cv->OwnerMesh(), nullptr);
  clone->DeleteInterface();
}

// ---- chunk --------------------------------------------------------------------------------

Bytes Saved(const MeshVelocity& v) {
  MemorySave save;
  save.BeginChunk(0x23A2);  // the mesh's velocity chunk
  EXPECT_EQ(v.Save(&save), IO_OK);
  save.EndChunk();
  EXPECT_EQ(save.Finish(), IO_OK);
  return save.Bytes();
}

TEST(MeshVelocityChunk, SavesTheChannelAsOneLittleEndianInt) {
  for (int channel : {3, MeshVelocity::InvalidChannel(), -2}) {
    MeshVelocity v;
    v.SetMapChannel(channel);
    EXPECT_EQ(Saved(v), Stream(Chunk(0x23A2, Chunk(0x200, I32(channel)))));
  }
}

TEST(MeshVelocityChunk, RoundTrips) {
  for (int channel : {0, 3, 99, MeshVelocity::InvalidChannel(), -1}) {
    MeshVelocity saved;
    saved.SetMapChannel(channel);
    const Bytes bytes = Saved(saved);
    MemoryLoad load;
    ASSERT_EQ(load.Open(bytes.data(), bytes.size()), IO_OK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    MeshVelocity loaded;
    loaded.SetMapChannel(42);
    EXPECT_EQ(loaded.Load(&load), IO_OK);
    EXPECT_EQ(loaded.MapChannel(), channel);
  }
}

// Loads `chunks` from the top level of a stream into an interface whose
// channel is 42 beforehand.
IOResult LoadTopLevel(const Bytes& chunks, int* channel) {
  const Bytes bytes = Stream(chunks);
  MemoryLoad load;
  EXPECT_EQ(load.Open(bytes.data(), bytes.size()), IO_OK);
  MeshVelocity v;
  v.SetMapChannel(42);
  const IOResult r = v.Load(&load);
  *channel = v.MapChannel();
  return r;
}

TEST(MeshVelocityChunk, LoadSkipsOtherChunksAndKeepsTheLastChannel) {
  int channel = 0;
  EXPECT_EQ(LoadTopLevel(Cat({Chunk(0x100, I32(8)), Chunk(0x200, I32(5)), Chunk(0x300, {})}), &channel), IO_OK);
  EXPECT_EQ(channel, 5);
  EXPECT_EQ(LoadTopLevel(Cat({Chunk(0x200, I32(5)), Chunk(0x200, I32(6))}), &channel), IO_OK);
  EXPECT_EQ(channel, 6);
  EXPECT_EQ(LoadTopLevel({}, &channel), IO_OK) << "no chunk: nothing to load";
  EXPECT_EQ(channel, 42);
  EXPECT_EQ(LoadTopLevel(Chunk(0x200, Cat({I32(7), I32(1)})), &channel), IO_OK) << "trailing bytes are skipped";
  EXPECT_EQ(channel, 7);
}

TEST(MeshVelocityChunk, AShortChannelValueIsRefusedAndChangesNothing) {
  for (std::size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    int channel = 0;
    EXPECT_EQ(LoadTopLevel(Chunk(0x200, Bytes(n, 0x01)), &channel), IO_ERROR);
    EXPECT_EQ(channel, 42);
  }
}

TEST(MeshVelocityChunk, EveryTruncationIsRefusedOrReadsNothing) {
  const Bytes chunks = Cat({Chunk(0x123, I32(1)), Chunk(0x200, I32(7))});
  const Bytes full = Stream(chunks);
  for (std::size_t len = kChunkFileHeaderSize; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    // Resealed: the stream itself would refuse the cut; the loader's own
    // handling of chunks that end early is what is tried here.
    const Bytes cut = vorn_test::Resealed(full, len);
    MemoryLoad load;
    ASSERT_EQ(load.Open(cut.data(), cut.size()), IO_OK);
    MeshVelocity v;
    v.SetMapChannel(42);
    const IOResult r = v.Load(&load);
    // A cut between two top-level chunks leaves a shorter valid stream.
    const bool between = len == kChunkFileHeaderSize || len == kChunkFileHeaderSize + 14;
    EXPECT_EQ(r, between ? IO_OK : IO_ERROR);
    EXPECT_EQ(v.MapChannel(), 42);
  }
}

TEST(MeshVelocityChunk, AFailedWriteIsReported) {
  MeshVelocity v;
  vorn_test::FailingSave failing(1);
  EXPECT_EQ(v.Save(&failing), IO_ERROR);
  EXPECT_EQ(failing.depth, 0) << "the chunk is ended all the same";
  EXPECT_EQ(v.Save(nullptr), IO_ERROR);
  EXPECT_EQ(v.Load(nullptr), IO_ERROR);
}

}  // namespace
