// Map channels: deleting vertices and faces of a bare map, the MapBitArray
// flag set and its chunks, the channel-number helpers, and the Mesh members
// that switch, size, delete and rebuild map channels (-2 .. 99).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "channel_fixtures.h"
#include "chunk_bytes.h"
#include "chunk_file.h"
#include "mesh.h"
#include "mesh/record_arrays.h"
#include "test_files.h"
#include "util_exceptions.h"

namespace {

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FreeArray;

// Corners are stored as given, with no range check, so tests can also build faces whose corners
// lie outside the map.
TVFace TV(DWORD a, DWORD b, DWORD c) {
  TVFace f;
  f.t[0] = a;
  f.t[1] = b;
  f.t[2] = c;
  return f;
}

// Corner order counts: (0,1,2) and (1,2,0) name the same triangle but compare as different here.
bool SameFace(const TVFace& f, DWORD a, DWORD b, DWORD c) { return f.t[0] == a && f.t[1] == b && f.t[2] == c; }

std::string FaceText(const TVFace& f) {
  return "(" + std::to_string(f.t[0]) + "," + std::to_string(f.t[1]) + "," + std::to_string(f.t[2]) + ")";
}

// A bare map whose vertex i is (i, 10 + i, 0), with the given faces.
MeshMap MakeMap(int nv, const std::vector<TVFace>& faces) {
  MeshMap m;
  m.flags = MeshMapSupported;
  // Both arrays must have their size before the loops below write into them. Mesh::setMapSupport
  // is not involved here, which is why the support flag is set by hand.
  m.setNumVerts(nv);
  m.setNumFaces(static_cast<int>(faces.size()));
  for (int i = 0; i < nv; ++i) m.verts[i] = Point3(i, 10 + i, 0);
  for (std::size_t i = 0; i < faces.size(); ++i) m.faces[i] = faces[i];
  return m;
}

// `size` is the width of the set, not the number of set bits, and each index must lie below it.
// Some tests pass a width smaller than the map on purpose.
BitArray Bits(int size, std::initializer_list<int> set) {
  BitArray b(size);
  for (int i : set) b.Set(i);
  return b;
}

// Indices come out in ascending order, so the lists the tests compare against must be ascending
// too.
std::vector<int> SetBits(const BitArray& b) {
  std::vector<int> out;
  for (int i = 0; i < b.GetSize(); ++i)
    if (b[i]) out.push_back(i);
  return out;
}

// Gives `mesh` nv vertices (i, 2i, 3i) and nf faces (i, i+1, i+2) mod nv by
// filling its topology and geometry blocks directly.
void GiveTopology(Mesh& mesh, int nv, int nf) {
  VornSDK::MeshTopoChannelData* topo = mesh.channelContainer.GetOrCreateMeshTopoChannelData();
  // The mesh may already own arrays from an earlier call, so the old one is released before its
  // pointer is overwritten.
  FreeArray(topo->faces);
  topo->faces = AllocZeroedArray<Face>(nf);
  topo->numFaces = nf;
  // With nv = 4 and nf = 3 the faces are (0,1,2), (1,2,3), (2,3,0). The fallback divisor 1 keeps
  // the modulo defined when there are no vertices.
  for (int i = 0; i < nf; ++i)
    for (int k = 0; k < 3; ++k) topo->faces[i].v[k] = static_cast<DWORD>((i + k) % (nv > 0 ? nv : 1));
  // Runs after the block has its final pointer and count, because the tests read the faces and
  // their number through the mesh's own members.
  topo->SyncParentInterface(&mesh);
  VornSDK::MeshGeomChannelData* geom = mesh.channelContainer.GetOrCreateMeshGeomChannelData();
  FreeArray(geom->verts);
  FreeArray(geom->vertFlags);
  geom->verts = AllocZeroedArray<Point3>(nv);
  geom->vertFlags = AllocZeroedArray<int32_t>(nv);
  geom->numVerts = nv;
  for (int i = 0; i < nv; ++i) geom->verts[i] = Point3(i, 2 * i, 3 * i);
  geom->SyncParentInterface(&mesh);
}

// Switches channel mp on and gives it nv map vertices (mp, i, 0) and map
// faces (i, i+1, i+2) mod nv.
void FillChannel(Mesh& mesh, int mp, int nv) {
  // Support comes first: it creates storage for a channel beyond the current count, where
  // setNumMapVerts would do nothing, and it sizes the map faces to the mesh's faces. GiveTopology
  // therefore has to run before this helper.
  mesh.setMapSupport(mp, 1);
  mesh.setNumMapVerts(mp, nv);
  // The pointers are fetched after the sizing calls, since sizing may replace the arrays.
  Point3* v = mesh.mapVerts(mp);
  TVFace* f = mesh.mapFaces(mp);
  for (int i = 0; i < nv; ++i) v[i] = Point3(mp, i, 0);
  // nv must be above zero when the mesh has faces, as it is the divisor here. With nv = 2 the
  // corners wrap around: face 0 is (0,1,0) and face 1 is (1,0,1).
  for (int i = 0; i < mesh.getNumMapFaces(mp); ++i)
    f[i] = TV(static_cast<DWORD>(i % nv), static_cast<DWORD>((i + 1) % nv), static_cast<DWORD>((i + 2) % nv));
}

// Checks a channel against the pattern FillChannel writes. The channel number in x shows up maps
// that were swapped between channels. A failed ASSERT leaves just this helper, so the calling test
// carries on.
void ExpectChannel(const Mesh& mesh, int mp, int nv, const std::string& what) {
  ASSERT_TRUE(mesh.mapSupport(mp)) << what << " channel " << mp;
  ASSERT_EQ(mesh.getNumMapVerts(mp), nv) << what << " channel " << mp;
  ASSERT_EQ(mesh.getNumMapFaces(mp), mesh.numFaces) << what << " channel " << mp;
  const Point3* v = mesh.mapVerts(mp);
  const TVFace* f = mesh.mapFaces(mp);
  for (int i = 0; i < nv; ++i) ASSERT_TRUE(v[i] == Point3(mp, i, 0)) << what << " channel " << mp << " vertex " << i;
  for (int i = 0; i < mesh.numFaces; ++i)
    ASSERT_TRUE(SameFace(f[i], i % nv, (i + 1) % nv, (i + 2) % nv)) << what << " channel " << mp << " face " << i;
}

// ---- MeshMap: vertex and face deletion ---------------------------------------------------

TEST(MeshMapDelete, IsoVertsAreTheVerticesNoFaceUses) {
  // The corner 9 lies outside the map and is ignored.
  MeshMap m = MakeMap(6, {TV(0, 1, 2), TV(2, 9, 4)});
  // The faces use 0, 1, 2 and 4, which leaves 3 and 5. The corner 9 must not write a bit beyond
  // the six of the result.
  EXPECT_EQ(SetBits(m.GetIsoVerts()), (std::vector<int>{3, 5}));
  EXPECT_EQ(m.GetIsoVerts().GetSize(), 6);
  EXPECT_EQ(MeshMap().GetIsoVerts().GetSize(), 0);
}

TEST(MeshMapDelete, DeleteVertSetKeepsClearVerticesAndRenumbersCorners) {
  MeshMap m = MakeMap(6, {TV(0, 1, 2), TV(2, 3, 4), TV(4, 5, 0)});
  BitArray facesOut(3);
  m.DeleteVertSet(Bits(6, {1, 3}), &facesOut);
  ASSERT_EQ(m.numVerts, 4);
  const int kept[] = {0, 2, 4, 5};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(m.verts[i] == Point3(kept[i], 10 + kept[i], 0)) << i;
  ASSERT_EQ(m.numFaces, 3);
  // Corners on deleted vertices name the next kept vertex.
  EXPECT_TRUE(SameFace(m.faces[0], 0, 1, 1)) << FaceText(m.faces[0]);
  // Kept vertices 0, 2, 4, 5 become 0, 1, 2, 3. The deleted vertex 3 takes the number of the next
  // kept one, old 4, so (2,3,4) turns into (1,2,2).
  EXPECT_TRUE(SameFace(m.faces[1], 1, 2, 2)) << FaceText(m.faces[1]);
  EXPECT_TRUE(SameFace(m.faces[2], 2, 3, 0)) << FaceText(m.faces[2]);
  // The output marks faces that had a corner on a deleted vertex: face 0 used 1 and face 1 used 3.
  // They are reported but not removed, even though they are now degenerate.
  EXPECT_EQ(SetBits(facesOut), (std::vector<int>{0, 1}));
}

TEST(MeshMapDelete, DeletingTheLastVerticesLeavesNoCornerOutOfRange) {
  MeshMap m = MakeMap(5, {TV(0, 3, 4), TV(1, 2, 4)});
  m.DeleteVertSet(Bits(5, {3, 4}), nullptr);
  ASSERT_EQ(m.numVerts, 3);
  for (int f = 0; f < m.numFaces; ++f)
    for (DWORD t : m.faces[f].t) EXPECT_LT(t, 3u) << "face " << f;
  // No kept vertex follows 3 and 4, so "the next kept vertex" would be number 3, one past the end.
  // Such corners fall back to the last kept vertex, 2.
  EXPECT_TRUE(SameFace(m.faces[0], 0, 2, 2));
}

TEST(MeshMapDelete, VerticesBeyondTheSetStay) {
  MeshMap m = MakeMap(5, {TV(0, 1, 4)});
  // The set has two bits for five vertices. Vertices 2 to 4 have no bit and count as kept, so just
  // vertex 0 goes and the rest move down by one.
  m.DeleteVertSet(Bits(2, {0}), nullptr);
  ASSERT_EQ(m.numVerts, 4);
  EXPECT_TRUE(m.verts[3] == Point3(4, 14, 0));
  EXPECT_TRUE(SameFace(m.faces[0], 0, 0, 3));
}

TEST(MeshMapDelete, DeletingEveryVertexEmptiesTheVertexArray) {
  MeshMap m = MakeMap(3, {TV(0, 1, 2)});
  m.DeleteVertSet(Bits(3, {0, 1, 2}), nullptr);
  EXPECT_EQ(m.numVerts, 0);
  // An emptied map holds a null pointer, not an allocation of length zero.
  EXPECT_EQ(m.verts, nullptr);
}

TEST(MeshMapDelete, OutOfRangeCornerThrowsBeforeAnythingChanges) {
  MeshMap m = MakeMap(5, {TV(0, 1, 2), TV(2, 7, 4)});
  const MeshMap before = m;
  BitArray facesOut(2);
  try {
    // Face 0 is valid and uses the deleted vertex, while the bad corner 7 sits in face 1. A method
    // that renumbered while it checked would already have changed face 0, so all corners have to
    // be checked before the first write.
    m.DeleteVertSet(Bits(5, {0}), &facesOut);
    FAIL() << "no exception";
  } catch (const VornSDK::Util::TabOutOfRangeException& e) {
    EXPECT_STREQ(e.what(), "Invalid index passed into a Vorn SDK Tab::operator[]");
  }
  ASSERT_EQ(m.numVerts, before.numVerts);
  EXPECT_EQ(std::memcmp(m.verts, before.verts, sizeof(Point3) * 5), 0);
  EXPECT_EQ(std::memcmp(m.faces, before.faces, sizeof(TVFace) * 2), 0);
  // Face 0 would have been marked had the deletion gone ahead, so the caller's set must not be
  // filled before the check passes.
  EXPECT_TRUE(facesOut.IsEmpty());
}

TEST(MeshMapDelete, EmptySetChangesNothingEvenWithBadCorners) {
  MeshMap m = MakeMap(3, {TV(0, 8, 2)});
  BitArray facesOut(1);
  // The same kind of corner that throws in the previous test is accepted here: with no vertex to
  // delete there is nothing to renumber, and the corners are not checked.
  EXPECT_NO_THROW(m.DeleteVertSet(BitArray(3), &facesOut));
  EXPECT_EQ(m.numVerts, 3);
  EXPECT_TRUE(SameFace(m.faces[0], 0, 8, 2));
  EXPECT_TRUE(facesOut.IsEmpty());
}

TEST(MeshMapDelete, DeleteVertSetWhoseStorageCannotBeHadChangesNothing) {
  MeshMap m = MakeMap(6, {TV(0, 1, 2), TV(3, 4, 5)});
  const MeshMap before = m;
  // The loop lets the first and then the second allocation fail. Both must throw, so the deletion
  // has to obtain its storage before it touches the map or the caller's set.
  for (int n = 1; n <= 2; ++n) {
    BitArray facesOut(2);
    VornSDK::Testing::FailNthAllocation(n);
    EXPECT_THROW(m.DeleteVertSet(Bits(6, {1}), &facesOut), UtilOutOfMemoryException) << n;
    // Disarmed before the checks, so that a pending failure cannot hit later code.
    VornSDK::Testing::ClearAllocationFailure();
    EXPECT_EQ(m.numVerts, 6);
    EXPECT_EQ(std::memcmp(m.faces, before.faces, sizeof(TVFace) * 2), 0);
    EXPECT_TRUE(facesOut.IsEmpty());
  }
}

TEST(MeshMapDelete, DeleteFaceSetLeavesKeptFacesAndReportsOrphans) {
  MeshMap m = MakeMap(6, {TV(0, 1, 2), TV(2, 3, 4), TV(4, 5, 0)});
  BitArray iso;
  m.DeleteFaceSet(Bits(3, {1}), &iso);
  ASSERT_EQ(m.numFaces, 2);
  EXPECT_TRUE(SameFace(m.faces[0], 0, 1, 2));
  EXPECT_TRUE(SameFace(m.faces[1], 4, 5, 0));
  EXPECT_EQ(iso.GetSize(), 6);
  // Deleting face (2,3,4) orphans vertex 3 alone: 2 is still used by face 0, and 4 by the last
  // face.
  EXPECT_EQ(SetBits(iso), (std::vector<int>{3}));
  // The vertices themselves stay. A caller that wants the orphans gone can hand the reported set
  // to DeleteVertSet.
  EXPECT_EQ(m.numVerts, 6);
}

TEST(MeshMapDelete, DeleteFaceSetOfEveryFaceLeavesNoArray) {
  MeshMap m = MakeMap(4, {TV(0, 1, 2), TV(1, 2, 3)});
  BitArray iso;
  m.DeleteFaceSet(Bits(2, {0, 1}), &iso);
  EXPECT_EQ(m.numFaces, 0);
  EXPECT_EQ(m.faces, nullptr);
  EXPECT_EQ(SetBits(iso), (std::vector<int>{0, 1, 2, 3}));
}

TEST(MeshMapDelete, DeleteFaceSetWithEmptySetOnlyClearsIsoOut) {
  MeshMap m = MakeMap(4, {TV(0, 1, 2)});
  // Starts with the wrong width and with set bits, so stale content would show in the result.
  BitArray iso = Bits(9, {1, 8});
  m.DeleteFaceSet(BitArray(1), &iso);
  EXPECT_EQ(m.numFaces, 1);
  EXPECT_EQ(iso.GetSize(), 4);
  // Vertex 3 belongs to no face, yet its bit is clear. When no face is deleted, no vertex is
  // reported, not even one that was already isolated.
  EXPECT_TRUE(iso.IsEmpty());
}

// ---- MapBitArray -----------------------------------------------------------------------

TEST(MapBitArrayFlags, OnlyChannelsThatDifferFromTheirDefaultTakeABit) {
  // The first argument is the default for channels 1 and up, the second the default for channel 0
  // and below.
  MapBitArray a(true, false);
  a.Set(7, false);
  EXPECT_EQ(a.positiveFlags.GetSize(), 8);
  // A stored bit means "differs from the default", not "on". Bit 7 is set while Get(7) is false,
  // because the default is true. The array grew to 7 + 1 = 8 bits to hold it.
  EXPECT_EQ(a.positiveFlags[7], 1);
  EXPECT_FALSE(a.Get(7));
  // Channel 50 lies beyond the eight stored bits and so reads as the default.
  EXPECT_TRUE(a.Get(50));
  EXPECT_TRUE(a.Get(1));

  // Setting the default beyond the array does not grow it.
  a.Set(20, true);
  EXPECT_EQ(a.positiveFlags.GetSize(), 8);
  // Channel 0 and below use their own default and array (bit -c).
  EXPECT_FALSE(a.Get(-2));
  a.Set(-2, true);
  EXPECT_EQ(a.nonPositiveFlags.GetSize(), 3);
  EXPECT_TRUE(a.Get(-2));
  EXPECT_FALSE(a.Get(0));
  a.Set(-2, false);
  EXPECT_FALSE(a.Get(-2));
  // Returning a channel to its default clears its bit but does not shrink the array, so array
  // sizes say nothing about equality.
  EXPECT_EQ(a.nonPositiveFlags.GetSize(), 3);
  a.Set(7, true);
  EXPECT_TRUE(a.Get(7));
}

TEST(MapBitArrayFlags, ExtremeChannelNumbersAnswerTheDefault) {
  MapBitArray a(false, true);
  // The bit for a channel at or below zero is -c, and -INT_MIN does not fit an int. INT_MAX would
  // need an array of INT_MAX + 1 bits. Both calls ask for a value other than the default and must
  // be ignored.
  a.Set(INT_MIN, false);
  a.Set(INT_MAX, true);
  EXPECT_TRUE(a.Get(INT_MIN));
  EXPECT_FALSE(a.Get(INT_MAX));
  EXPECT_EQ(a.positiveFlags.GetSize(), 0);
  EXPECT_EQ(a.nonPositiveFlags.GetSize(), 0);
}

TEST(MapBitArrayFlags, EqualityComparesWhatEveryChannelReads) {
  MapBitArray a, b;
  EXPECT_EQ(a == b, 1);
  // Bits beyond a shorter array read clear: a set bit there makes the sets
  // differ, a clear one does not.
  a.Set(7, true);
  EXPECT_EQ(a == b, 0);
  // Compared both ways round, because the longer array is on a different side each time.
  EXPECT_EQ(b == a, 0);
  a.Set(7, false);
  EXPECT_EQ(a.positiveFlags.GetSize(), 8);
  EXPECT_EQ(a == b, 1);
  // No bits differ at this point. Unequal defaults alone make the sets differ, since channels
  // without a stored bit read the default.
  b.nonPositiveDefault = true;
  EXPECT_EQ(a == b, 0);
  MapBitArray c;
  c = b;
  EXPECT_EQ(c == b, 1);
}

struct ChunkRecord {
  USHORT id;
  std::vector<std::uint8_t> payload;
};

// The top-level chunks of a stream with their raw payloads.
std::vector<ChunkRecord> TopLevelChunks(const std::vector<std::uint8_t>& bytes) {
  MemoryLoad load;
  // EXPECT is used because gtest's ASSERT macros need a function returning void.
  EXPECT_EQ(load.Open(bytes.data(), bytes.size()), IO_OK);
  std::vector<ChunkRecord> out;
  // Stops at the first result other than IO_OK, so the end of the stream and a damaged chunk look
  // alike here. Callers check the number of chunks.
  while (load.OpenChunk() == IO_OK) {
    ChunkRecord r{load.CurChunkID(), std::vector<std::uint8_t>(load.CurChunkLength())};
    if (!r.payload.empty()) {
      EXPECT_EQ(load.Read(r.payload.data(), static_cast<ULONG>(r.payload.size()), nullptr), IO_OK);
    }
    out.push_back(std::move(r));
    EXPECT_EQ(load.CloseChunk(), IO_OK);
  }
  return out;
}

TEST(MapBitArrayChunks, DefaultSetsWriteExactlyTheTwoDefaultChunks) {
  MapBitArray a(true, false);
  a.Set(9, true);   // the default: no bit
  a.Set(3, false);  // a bit, then cleared again: the array holds no set bit
  a.Set(3, true);
  MemorySave save;
  ASSERT_EQ(a.Save(&save), IO_OK);
  ASSERT_EQ(save.Finish(), IO_OK);
  // Header, then chunk 0x500 (id, 8-byte length 1, byte 1) and 0x510 (byte 0).
  const std::vector<std::uint8_t> expected = {0x00, 0x05, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                                              0x10, 0x05, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t>& bytes = save.Bytes();
  // The exact size also proves that no array chunk was written, although the positive array is
  // four bits long by now. The check has to stop the test on failure, or the comparison below
  // could read past the end.
  ASSERT_EQ(bytes.size(), kChunkFileHeaderSize + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + kChunkFileHeaderSize));
}

TEST(MapBitArrayChunks, SetBitsAddTheirArraysInTheBitArrayForm) {
  MapBitArray a(false, true);
  a.Set(5, true);
  a.Set(-1, false);
  MemorySave save;
  ASSERT_EQ(a.Save(&save), IO_OK);
  ASSERT_EQ(save.Finish(), IO_OK);
  const std::vector<ChunkRecord> chunks = TopLevelChunks(save.Bytes());
  // Two default chunks come first, then one array chunk for each side that has a set bit.
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].id, 0x500);
  EXPECT_EQ(chunks[0].payload, std::vector<std::uint8_t>{0});
  EXPECT_EQ(chunks[1].id, 0x510);
  EXPECT_EQ(chunks[1].payload, std::vector<std::uint8_t>{1});
  // Bit count 6, one word with bit 5; bit count 2, one word with bit 1.
  EXPECT_EQ(chunks[2].id, 0x520);
  EXPECT_EQ(chunks[2].payload, (std::vector<std::uint8_t>{6, 0, 0, 0, 0x20, 0, 0, 0}));
  EXPECT_EQ(chunks[3].id, 0x530);
  EXPECT_EQ(chunks[3].payload, (std::vector<std::uint8_t>{2, 0, 0, 0, 0x02, 0, 0, 0}));
}

// Sets bits on both sides, so a save writes all four chunks. Channel 70 needs 71 bits, which is
// three 32-bit words, so loading has to handle more than one word.
MapBitArray Sample() {
  MapBitArray a(true, false);
  a.Set(1, false);
  a.Set(70, false);
  a.Set(0, true);
  a.Set(-2, true);
  return a;
}

TEST(MapBitArrayChunks, RoundTripsThroughMemoryAndFileStreams) {
  const MapBitArray a = Sample();
  MemorySave mem;
  ASSERT_EQ(a.Save(&mem), IO_OK);
  ASSERT_EQ(mem.Finish(), IO_OK);
  MemoryLoad memLoad;
  ASSERT_EQ(memLoad.Open(mem.Bytes().data(), mem.Bytes().size()), IO_OK);
  MapBitArray fromMemory;
  ASSERT_EQ(fromMemory.Load(&memLoad), IO_OK);
  EXPECT_EQ(fromMemory == a, 1);
  // The range runs past both arrays, to -3 below and 79 above, so the defaults are compared as
  // well as the stored bits.
  for (int c = -3; c < 80; ++c) EXPECT_EQ(fromMemory.Get(c), a.Get(c)) << c;

  vorn_test::TempFile file("mapbits");
  ChunkFileSave fileSave;
  ASSERT_EQ(fileSave.Open(file.path()), IO_OK);
  ASSERT_EQ(a.Save(&fileSave), IO_OK);
  // The save is closed before the same path is opened for reading, and the result is checked
  // because closing can fail too.
  ASSERT_EQ(fileSave.Close(), IO_OK);
  ChunkFileLoad fileLoad;
  ASSERT_EQ(fileLoad.Open(file.path()), IO_OK);
  MapBitArray fromFile;
  ASSERT_EQ(fromFile.Load(&fileLoad), IO_OK);
  EXPECT_EQ(fromFile == a, 1);
}

TEST(MapBitArrayChunks, LoadTakesAnyOrderSkipsOtherChunksAndForgetsOldBits) {
  MemorySave save;
  const BYTE one = 1;
  save.BeginChunk(0x999);
  save.Write(&one, 1, nullptr);
  save.EndChunk();
  BitArray bits(4);
  bits.Set(3);
  // The bits arrive before the default they relate to. Loading has to store them as they are and
  // not turn them into on or off values while the default is still unknown.
  save.BeginChunk(0x520);
  bits.Save(&save);
  save.EndChunk();
  save.BeginChunk(0x510);
  save.Write(&one, 1, nullptr);
  save.EndChunk();
  save.BeginChunk(0x500);
  save.Write(&one, 1, nullptr);
  save.EndChunk();
  ASSERT_EQ(save.Finish(), IO_OK);

  MapBitArray loaded;
  loaded.Set(-5, true);  // the stream has no 0x530: this bit must not survive
  MemoryLoad load;
  ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
  ASSERT_EQ(loaded.Load(&load), IO_OK);
  EXPECT_TRUE(loaded.positiveDefault);
  EXPECT_TRUE(loaded.nonPositiveDefault);
  EXPECT_FALSE(loaded.Get(3));
  EXPECT_TRUE(loaded.Get(2));
  // True now comes from the loaded default. Had the old bit for -5 survived, it would flip that
  // default and this would read false.
  EXPECT_TRUE(loaded.Get(-5));
  EXPECT_EQ(loaded.nonPositiveFlags.GetSize(), 0);
}

TEST(MapBitArrayChunks, DefaultChunkWithoutItsByteIsAnError) {
  // Both default chunks are present but empty. Loading must report this and not go on with a
  // default it did not read.
  for (USHORT id : {USHORT(0x500), USHORT(0x510)}) {
    MemorySave save;
    save.BeginChunk(id);
    save.EndChunk();
    ASSERT_EQ(save.Finish(), IO_OK);
    MemoryLoad load;
    ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
    MapBitArray a;
    EXPECT_EQ(a.Load(&load), IO_ERROR) << std::hex << id;
  }
  MapBitArray a;
  EXPECT_EQ(a.Load(nullptr), IO_ERROR);
  EXPECT_EQ(a.Save(nullptr), IO_ERROR);
}

TEST(MapBitArrayChunks, CorruptBitCountIsAnError) {
  MemorySave save;
  save.BeginChunk(0x530);
  // 2^30 bits would take 2^25 words, or 128 MiB, while the chunk holds nothing beyond the
  // four-byte count.
  const std::int32_t count = 1 << 30;  // far more words than the chunk holds
  save.Write(&count, 4, nullptr);
  save.EndChunk();
  ASSERT_EQ(save.Finish(), IO_OK);
  MemoryLoad load;
  ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
  MapBitArray a;
  EXPECT_NE(a.Load(&load), IO_OK);
  EXPECT_EQ(a.nonPositiveFlags.GetSize(), 0);
}

TEST(MapBitArrayChunks, EveryTruncatedStreamIsRefusedOrReadsAPrefix) {
  MemorySave save;
  ASSERT_EQ(Sample().Save(&save), IO_OK);
  ASSERT_EQ(save.Finish(), IO_OK);
  const std::vector<std::uint8_t>& bytes = save.Bytes();
  // The first cut keeps the header alone, which is a stream without chunks.
  for (std::size_t n = kChunkFileHeaderSize; n < bytes.size(); ++n) {
    // Resealed: the stream itself would refuse the cut; the loader's own
    // handling of chunks that end early is what is tried here.
    const std::vector<std::uint8_t> cut = vorn_test::Resealed(bytes, n);
    MemoryLoad load;
    ASSERT_EQ(load.Open(cut.data(), cut.size()), IO_OK) << n;
    MapBitArray a;
    const IOResult res = a.Load(&load);
    // A cut between two top-level chunks is a shorter valid stream; any
    // other cut is an error.
    if (res == IO_OK) {
      // Sample writes four chunks, so a cut that still loads can hold at most three whole ones.
      // TopLevelChunks also checks that each payload can be read in full.
      EXPECT_LT(TopLevelChunks(cut).size(), 4u) << n;
    }
  }
}

TEST(MapChannelNumbers, HiddenAndColourChannelsBelongToTheVertexColourBit) {
  const struct {
    int channel;
    DWORD id;
    int num;
  } cases[] = {{INT_MIN, 0x4, 2}, {-3, 0x4, 2}, {-2, 0x80, 7}, {-1, 0x80, 7}, {0, 0x80, 7},
               {1, 0x4, 2},       {99, 0x4, 2}, {100, 0x4, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(MapChannelID(c.channel), c.id) << c.channel;
    EXPECT_EQ(MapChannelNum(c.channel), c.num) << c.channel;
    // Ties the two helpers together: the number is the bit position of the id, as in 1 << 7 = 0x80
    // and 1 << 2 = 0x4. Out-of-range channels get an answer as well, the same as channel 1.
    EXPECT_EQ(1u << MapChannelNum(c.channel), MapChannelID(c.channel)) << c.channel;
  }
}

// ---- Mesh: support ---------------------------------------------------------------------

TEST(MeshMapSupport, NewMeshHasTwoChannelsAllOff) {
  Mesh m;
  EXPECT_EQ(m.getNumMaps(), 2);
  // Mixes hidden, existing, not yet created and impossible channels. These queries answer zero or
  // null for all of them, whereas Map() throws for a channel without storage.
  for (int mp : {-3, -2, -1, 0, 1, 2, 99, INT_MIN, INT_MAX}) {
    EXPECT_EQ(m.mapSupport(mp), 0) << mp;
    EXPECT_EQ(m.mapVerts(mp), nullptr) << mp;
    EXPECT_EQ(m.mapFaces(mp), nullptr) << mp;
    EXPECT_EQ(m.getNumMapVerts(mp), 0) << mp;
    EXPECT_EQ(m.getNumMapFaces(mp), 0) << mp;
    EXPECT_EQ(m.GetIsoMapVerts(mp).GetSize(), 0) << mp;
  }
}

TEST(MeshMapSupport, SwitchingOnABeyondChannelRaisesTheCount) {
  Mesh m;
  GiveTopology(m, 6, 10);
  m.setMapSupport(3, 1);
  // The count is the highest channel plus one, here 3 + 1. Channels 1 and 2 exist but stay off.
  EXPECT_EQ(m.getNumMaps(), 4);
  EXPECT_EQ(m.mapSupport(3), 1);
  EXPECT_EQ(m.getNumMapFaces(3), 10);
  EXPECT_EQ(m.getNumMapVerts(3), 0);
  EXPECT_EQ(m.mapVerts(3), nullptr);
  EXPECT_EQ(m.mapSupport(1), 0);
  EXPECT_EQ(m.mapSupport(2), 0);
  // New map faces are zero.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(SameFace(m.mapFaces(3)[i], 0, 0, 0));

  m.setMapSupport(99, 1);
  EXPECT_EQ(m.getNumMaps(), 100);
  EXPECT_EQ(m.mapSupport(3), 1) << "raising the count keeps the maps";
}

TEST(MeshMapSupport, OutOfRangeChannelsAreIgnored) {
  Mesh m;
  GiveTopology(m, 3, 2);
  for (int mp : {-3, 100, INT_MIN, INT_MAX}) {
    m.setMapSupport(mp, 1);
    m.setNumMapVerts(mp, 5);
    m.setNumMapFaces(mp, 5);
    m.freeMapVerts(mp);
    m.freeMapFaces(mp);
    m.DeleteMapVertSet(mp, Bits(5, {0}));
    m.DeleteIsoMapVerts(mp);
    m.MakeMapPlanar(mp);
    EXPECT_EQ(m.getNumMaps(), 2) << mp;
  }
  // Within -2 .. 99 but beyond the count: the sizing members do nothing.
  m.setNumMapVerts(5, 3);
  m.setNumMapFaces(5, 3);
  EXPECT_EQ(m.getNumMaps(), 2);
}

TEST(MeshMapSupport, SwitchingOnAndOffEveryKindOfChannel) {
  Mesh m;
  GiveTopology(m, 4, 3);
  // Covers the hidden channels, the two a new mesh has, and channel 2, which must first be
  // created.
  for (int mp : {-2, -1, 0, 1, 2}) {
    SCOPED_TRACE(mp);
    m.setMapSupport(mp, 1);
    ASSERT_EQ(m.mapSupport(mp), 1);
    m.setNumMapVerts(mp, 4);
    EXPECT_EQ(m.Map(mp).numFaces, 3);
    EXPECT_EQ(m.Map(mp).flags & MeshMapSupported, MeshMapSupported);
    m.setMapSupport(mp, 0);
    EXPECT_EQ(m.mapSupport(mp), 0);
    EXPECT_EQ(m.Map(mp).flags, 0u);
    EXPECT_EQ(m.Map(mp).verts, nullptr);
    EXPECT_EQ(m.Map(mp).faces, nullptr);
    EXPECT_EQ(m.Map(mp).numVerts, 0);
  }
  // Hidden maps are indexed by -1 - mp: channel -1 is entry 0 and channel -2 is entry 1.
  EXPECT_EQ(&m.Map(-1), &m.hiddenMaps[0]);
  EXPECT_EQ(&m.Map(-2), &m.hiddenMaps[1]);
}

TEST(MeshMapSupport, ChannelsZeroAndOneKeepTheCachedMembersCurrent) {
  Mesh m;
  GiveTopology(m, 4, 3);
  FillChannel(m, 0, 5);
  FillChannel(m, 1, 7);
  // The mesh keeps direct members for channels 0 and 1 beside the maps. Each call that replaces,
  // resizes or frees one of these arrays must refresh them, or they would point at released
  // memory.
  EXPECT_EQ(static_cast<TVFace*>(m.vcFace), m.mapFaces(0));
  EXPECT_EQ(static_cast<Point3*>(m.vertCol), m.mapVerts(0));
  EXPECT_EQ(m.numCVerts, 5);
  EXPECT_EQ(static_cast<TVFace*>(m.tvFace), m.mapFaces(1));
  EXPECT_EQ(static_cast<Point3*>(m.tVerts), m.mapVerts(1));
  EXPECT_EQ(m.numTVerts, 7);

  m.setNumMapVerts(1, 9, 1);
  EXPECT_EQ(m.numTVerts, 9);
  EXPECT_EQ(static_cast<Point3*>(m.tVerts), m.mapVerts(1));
  // The last argument asks to keep the contents, so vertex 6, the last of the old seven, must
  // survive the growth to nine.
  EXPECT_TRUE(m.tVerts[6] == Point3(1, 6, 0));
  m.freeMapVerts(0);
  EXPECT_EQ(m.numCVerts, 0);
  EXPECT_EQ(static_cast<Point3*>(m.vertCol), nullptr);
  m.setMapSupport(1, 0);
  EXPECT_EQ(static_cast<TVFace*>(m.tvFace), nullptr);
  EXPECT_EQ(m.numTVerts, 0);
}

TEST(MeshMapSupport, FailedSwitchOnLeavesTheChannelOff) {
  Mesh m;
  GiveTopology(m, 4, 3);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(m.setMapSupport(1, 1), UtilOutOfMemoryException);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(m.mapSupport(1), 0);
  // A set flag without faces would leave the channel half switched on, so a failed allocation must
  // leave the flag clear.
  EXPECT_EQ(m.Map(1).flags, 0u);
  m.setMapSupport(1, 1);
  EXPECT_EQ(m.mapSupport(1), 1);
}

TEST(MeshMapSupport, ChannelsOfAMeshWithoutFacesNeedOnlyTheirFlag) {
  Mesh m;
  m.setMapSupport(2, 1);
  EXPECT_EQ(m.mapSupport(2), 1);
  EXPECT_EQ(m.Map(2).faces, nullptr);
  // On a mesh with faces, a supported channel without faces is off.
  GiveTopology(m, 3, 2);
  // Support is worked out from the present state: the flag is still set, but the map has 0 faces
  // and the mesh now has 2.
  EXPECT_EQ(m.mapSupport(2), 0);
}

TEST(MeshMapSupport, SwitchingOnKeepsFacesOfTheRightCount) {
  Mesh m;
  GiveTopology(m, 4, 3);
  // Gives channel 2 storage without switching it on, so the faces can be sized and written
  // beforehand.
  m.setNumMaps(3, 1);
  m.setNumMapFaces(2, 3);
  m.Map(2).faces[1] = TV(7, 8, 9);
  // The map already has three faces, as many as the mesh, so they are kept. Newly made ones would
  // be zero and lose (7,8,9).
  m.setMapSupport(2, 1);
  EXPECT_TRUE(SameFace(m.mapFaces(2)[1], 7, 8, 9));
  // A value other than 0 and 1 never equals the support value: it switches
  // the channel on again, which changes nothing here.
  m.setMapSupport(2, 5);
  EXPECT_TRUE(SameFace(m.mapFaces(2)[1], 7, 8, 9));
}

TEST(MeshMapSupport, FreeingFacesKeepsTheFlagButEndsSupport) {
  Mesh m;
  GiveTopology(m, 4, 3);
  FillChannel(m, 2, 4);
  m.freeMapFaces(2);
  EXPECT_EQ(m.Map(2).flags & MeshMapSupported, MeshMapSupported);
  EXPECT_EQ(m.Map(2).faces, nullptr);
  EXPECT_EQ(m.Map(2).numFaces, 0);
  // Faces and vertices are freed separately; the vertices stay until freeMapVerts is called.
  EXPECT_EQ(m.Map(2).numVerts, 4);
  EXPECT_EQ(m.mapSupport(2), 0);
  m.freeMapVerts(2);
  EXPECT_EQ(m.Map(2).verts, nullptr);
  // Switching on again sizes the faces.
  m.setMapSupport(2, 1);
  EXPECT_EQ(m.getNumMapFaces(2), 3);
}

TEST(MeshMapAccess, MapThrowsOutsideTheStorage) {
  Mesh m;
  // A new mesh has storage for channels -2 to 1, so 2 is the first index past the end and -3 the
  // first below the start.
  for (int mp : {2, 3, 1000, INT_MAX, -3, INT_MIN}) {
    try {
      (void)m.Map(mp);
      ADD_FAILURE() << "no exception for " << mp;
    } catch (const VornSDK::Util::OutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "Argument index out of bounds, passed into a VornSDK::Array::operator[]") << mp;
    }
  }
  EXPECT_NO_THROW((void)m.Map(1));
  EXPECT_NO_THROW((void)m.Map(0));
  // Channel 0 without its block reads as an empty map.
  m.channelContainer.FreeChannelData(MeshChannelVertexColor);
  EXPECT_EQ(m.Map(0).numVerts, 0);
  EXPECT_EQ(m.Map(0).faces, nullptr);
  EXPECT_EQ(m.Map(0).flags, 0u);
}

// ---- Mesh: channel count ----------------------------------------------------------------

TEST(MeshMapCount, CountIsClampedToTwoToOneHundred) {
  Mesh m;
  const struct {
    int asked, got;
  } cases[] = {{1, 2}, {-7, 2}, {INT_MIN, 2}, {2, 2}, {5, 5}, {100, 100}, {250, 100}, {INT_MAX, 100}};
  for (const auto& c : cases) {
    // The cases run one after another on the same mesh, so the count moves up as well as down, as
    // from 2 to 5 and on to 100.
    m.setNumMaps(c.asked, 1);
    EXPECT_EQ(m.getNumMaps(), c.got) << c.asked;
  }
}

TEST(MeshMapCount, KeepHoldsTheLowerChannelsAndNoKeepEmptiesThem) {
  Mesh m;
  GiveTopology(m, 4, 3);
  FillChannel(m, -1, 3);
  FillChannel(m, 0, 4);
  FillChannel(m, 1, 5);
  m.setNumMaps(5, 1);
  EXPECT_EQ(m.getNumMaps(), 5);
  ExpectChannel(m, 0, 4, "kept");
  ExpectChannel(m, 1, 5, "kept");
  EXPECT_EQ(m.mapSupport(4), 0);
  // Raising the count may move the map storage, so the cached pointer is compared with the map
  // again.
  EXPECT_EQ(static_cast<Point3*>(m.tVerts), m.mapVerts(1));

  // Without keep, the channels that remain within the count are emptied too, not just those
  // dropped.
  m.setNumMaps(3, 0);
  EXPECT_EQ(m.getNumMaps(), 3);
  for (int mp : {0, 1, 2}) {
    EXPECT_EQ(m.mapSupport(mp), 0) << mp;
    EXPECT_EQ(m.Map(mp).numVerts, 0) << mp;
    EXPECT_EQ(m.Map(mp).flags, 0u) << mp;
  }
  EXPECT_EQ(m.numCVerts, 0);
  EXPECT_EQ(static_cast<TVFace*>(m.vcFace), nullptr);
  EXPECT_EQ(static_cast<TVFace*>(m.tvFace), nullptr);
  ExpectChannel(m, -1, 3, "hidden maps are never affected");
}

TEST(MeshMapCount, ShrinkingWithKeepDropsTheUpperChannels) {
  Mesh m;
  GiveTopology(m, 4, 3);
  // Each channel gets its own vertex count, from 3 for channel 1 to 9 for channel 7, so a map that
  // ends up under the wrong number is noticed.
  for (int mp = 1; mp < 8; ++mp) FillChannel(m, mp, mp + 2);
  m.setNumMaps(4, 1);
  ASSERT_EQ(m.getNumMaps(), 4);
  for (int mp = 1; mp < 4; ++mp) ExpectChannel(m, mp, mp + 2, "after shrink");
  // Channels dropped by the shrink must come back empty, not with their former contents.
  m.setNumMaps(8, 1);
  for (int mp = 4; mp < 8; ++mp) EXPECT_EQ(m.mapSupport(mp), 0) << mp;
}

// ---- Mesh: deleting map vertices ------------------------------------------------------------

TEST(MeshMapDeleteVerts, ShortSetOrUnsupportedChannelChangesNothing) {
  Mesh m;
  GiveTopology(m, 5, 3);
  FillChannel(m, 1, 5);
  // Four bits for five vertices make this call do nothing. MeshMap::DeleteVertSet differs: it
  // accepts a short set and keeps the vertices beyond it.
  m.DeleteMapVertSet(1, Bits(4, {0}));
  ExpectChannel(m, 1, 5, "short set");
  m.DeleteMapVertSet(1, BitArray(5));
  ExpectChannel(m, 1, 5, "empty set");
  // Channel 0 holds vertices but is not switched on.
  m.setNumMapVerts(0, 5);
  m.DeleteMapVertSet(0, Bits(5, {0}));
  EXPECT_EQ(m.Map(0).numVerts, 5);
}

TEST(MeshMapDeleteVerts, CornersBeyondTheVerticesAreClampedFirst) {
  Mesh m;
  GiveTopology(m, 5, 2);
  FillChannel(m, 1, 5);
  // Corner 9 would make DeleteVertSet throw on a bare map. The mesh member first clamps it to the
  // last vertex, 4.
  m.mapFaces(1)[0] = TV(2, 9, 4);
  m.mapFaces(1)[1] = TV(0, 1, 2);
  BitArray facesOut(2);
  // Deleting vertex 0 only: the clamped face (2, 4, 4) becomes (1, 3, 3).
  m.DeleteMapVertSet(1, Bits(5, {0}), &facesOut);
  ASSERT_EQ(m.getNumMapVerts(1), 4);
  EXPECT_TRUE(SameFace(m.mapFaces(1)[0], 1, 3, 3)) << FaceText(m.mapFaces(1)[0]);
  EXPECT_TRUE(SameFace(m.mapFaces(1)[1], 0, 0, 1)) << FaceText(m.mapFaces(1)[1]);
  // Just face 1 had a corner on vertex 0. Clamping a corner does not mark face 0.
  EXPECT_EQ(SetBits(facesOut), (std::vector<int>{1}));
  EXPECT_EQ(static_cast<Point3*>(m.tVerts), m.mapVerts(1));
  EXPECT_EQ(m.numTVerts, 4);
  EXPECT_TRUE(m.tVerts[0] == Point3(1, 1, 0));
}

TEST(MeshMapDeleteVerts, IsolatedVerticesOfEveryChannelAreRemoved) {
  Mesh m;
  GiveTopology(m, 4, 2);
  for (int mp : {-2, -1, 0, 1, 2}) {
    m.setMapSupport(mp, 1);
    m.setNumMapVerts(mp, 6);
    for (int i = 0; i < 6; ++i) m.mapVerts(mp)[i] = Point3(mp, i, 0);
    // Both faces use the odd vertices in opposite order, so 0, 2 and 4 are isolated and the
    // winding can be checked after renumbering.
    m.mapFaces(mp)[0] = TV(1, 3, 5);
    m.mapFaces(mp)[1] = TV(5, 3, 1);
  }
  EXPECT_EQ(SetBits(m.GetIsoMapVerts(2)), (std::vector<int>{0, 2, 4}));
  m.DeleteIsoMapVerts(2);
  EXPECT_EQ(m.getNumMapVerts(2), 3);
  EXPECT_EQ(m.getNumMapVerts(1), 6);
  // Without an argument the call covers the hidden channels too. Channel 2 has no isolated
  // vertices left and must keep its three.
  m.DeleteIsoMapVerts();
  for (int mp : {-2, -1, 0, 1, 2}) {
    SCOPED_TRACE(mp);
    ASSERT_EQ(m.getNumMapVerts(mp), 3);
    // New vertex i is old vertex 2i + 1, so old 1, 3, 5 become 0, 1, 2.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.mapVerts(mp)[i] == Point3(mp, 2 * i + 1, 0));
    EXPECT_TRUE(SameFace(m.mapFaces(mp)[0], 0, 1, 2));
    EXPECT_TRUE(SameFace(m.mapFaces(mp)[1], 2, 1, 0));
  }
  EXPECT_EQ(m.numCVerts, 3);
  EXPECT_EQ(m.numTVerts, 3);
}

TEST(MeshMapPlanar, MapBecomesACopyOfTheMesh) {
  Mesh m;
  GiveTopology(m, 5, 4);
  m.MakeMapPlanar(1);
  EXPECT_EQ(m.Map(1).numVerts, 0) << "an unsupported channel is left alone";
  FillChannel(m, 1, 2);
  m.MakeMapPlanar(1);
  // The map had two vertices and must grow to the mesh's five before the copy.
  ASSERT_EQ(m.getNumMapVerts(1), 5);
  ASSERT_EQ(m.getNumMapFaces(1), 4);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(m.mapVerts(1)[i] == m.verts[i]) << i;
  for (int f = 0; f < 4; ++f)
    EXPECT_TRUE(SameFace(m.mapFaces(1)[f], m.faces[f].v[0], m.faces[f].v[1], m.faces[f].v[2])) << f;
  EXPECT_EQ(m.numTVerts, 5);
  EXPECT_EQ(static_cast<Point3*>(m.tVerts), m.mapVerts(1));
  m.setMapSupport(-2, 1);
  m.MakeMapPlanar(-2);
  EXPECT_EQ(m.getNumMapVerts(-2), 5);
}

// ---- Many channels ----------------------------------------------------------------------------

TEST(MeshManyMaps, HundredChannelsCopyAndResize) {
  Mesh m;
  GiveTopology(m, 8, 12);
  m.setNumMaps(100, 1);
  ASSERT_EQ(m.getNumMaps(), 100);
  // Vertex counts run from 3 to 13 and then start over: channel -2 has 3, channel 8 has 13 and
  // channel 9 has 3 again. Neighbouring channels therefore always differ.
  for (int mp = -2; mp < 100; ++mp) FillChannel(m, mp, 3 + (mp + 2) % 11);
  // Must stay the same formula as in the loop above, as it gives the expected counts below.
  auto nv = [](int mp) { return 3 + (mp + 2) % 11; };

  Mesh copy;
  copy = m;
  ASSERT_EQ(copy.getNumMaps(), 100);
  for (int mp = -2; mp < 100; ++mp) {
    ExpectChannel(copy, mp, nv(mp), "operator=");
    ASSERT_NE(copy.mapVerts(mp), m.mapVerts(mp)) << "a deep copy owns its arrays";
  }

  Mesh shallow;
  shallow.ShallowCopy(&m, MeshChannelAll);
  ASSERT_EQ(shallow.getNumMaps(), 100);
  // After a shallow copy both meshes point at the same arrays, so writing through one would change
  // the other.
  EXPECT_EQ(shallow.mapVerts(50), m.mapVerts(50));
  // Replaces the shared arrays with copies of its own. This has to happen before the edits below,
  // which would otherwise reach the source.
  shallow.NewAndCopyChannels(MeshChannelAll);
  for (int mp = 0; mp < 100; ++mp) {
    ExpectChannel(shallow, mp, nv(mp), "NewAndCopyChannels");
    ASSERT_NE(shallow.mapVerts(mp), m.mapVerts(mp));
  }
  // Writing the private copy leaves the source alone.
  shallow.setNumMapVerts(50, 1, 1);
  shallow.setNumMaps(40, 1);
  ExpectChannel(m, 50, nv(50), "source after the copy changed");

  m.setNumMaps(60, 1);
  ASSERT_EQ(m.getNumMaps(), 60);
  m.setNumMaps(100, 1);
  for (int mp = -2; mp < 60; ++mp) ExpectChannel(m, mp, nv(mp), "after shrink and grow");
  for (int mp = 60; mp < 100; ++mp) ASSERT_EQ(m.mapSupport(mp), 0) << mp;

  // A channel resized in every copy, then every mesh goes away: nothing is
  // freed twice or leaked (AddressSanitizer).
  for (Mesh* x : {&m, &copy, &shallow})
    for (int mp = -2; mp < x->getNumMaps(); mp += 7) x->setNumMapFaces(mp, 30, 1);
  m.FreeChannels(MeshChannelTextureMap, 0);
  // Freeing the texture map channels empties them but leaves the count at 100.
  EXPECT_EQ(m.getNumMaps(), 100);
  EXPECT_EQ(m.mapSupport(5), 0);
}

TEST(MeshManyMaps, FullChannelFixtureSurvivesChannelEdits) {
  Mesh m;
  vorn_test::FillAllChannels(m, {20, 12, 30, 9, 3});
  ASSERT_EQ(m.getNumMaps(), 31);
  // The copy constructor is tried here; the test above uses assignment and a shallow copy.
  Mesh other(m);
  for (int mp = 0; mp < 31; ++mp) ASSERT_EQ(other.getNumMapVerts(mp), m.getNumMapVerts(mp)) << mp;
  other.DeleteIsoMapVerts();
  // Grows to the upper limit and then shrinks to the lower one, so the filled channels 2 to 30 are
  // first carried over and then dropped.
  other.setNumMaps(100, 1);
  other.setNumMaps(2, 1);
  EXPECT_EQ(other.getNumMaps(), 2);
  // Channel 30 of the source still has its 38 vertices after the copy lost isolated vertices and
  // upper channels, so the two share no map storage.
  EXPECT_EQ(m.getNumMapVerts(30), 9 + 29);
}

}  // namespace
