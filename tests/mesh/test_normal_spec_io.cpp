// Specified normals: the chunk format (byte for byte), loading of corrupt and
// truncated streams, drawing and hit testing on the software window, the
// bounding box, the consistency check and the debug printouts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "chunk_bytes.h"
#include "chunk_file.h"
#include "debug_print.h"
#include "graphics_window.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "software_window.h"
#include "sub_obj_hit_list.h"

namespace {

using vorn_test::Bytes;
using vorn_test::Cat;
using vorn_test::Chunk;
using vorn_test::F32;
using vorn_test::I32;
using vorn_test::Stream;
using vorn_test::U32;
using Capture = VornSDK::Testing::DebugPrintCapture;
using Ids = std::array<int, 3>;

// Gives `spec` these normals and, per face, these ids and specified bits.
void Fill(MeshNormalSpec& spec, const std::vector<Point3>& normals, const std::vector<Ids>& ids,
          const std::vector<BYTE>& specified) {
  // An ASSERT in a void helper returns from the helper only, so the calling test runs on after a
  // failed resize. Sizing comes first because the loops below write by index into arrays that
  // SetNumNormals and SetNumFaces make; `specified` is read at the same index as `ids` and so
  // needs an entry for each face.
  ASSERT_TRUE(spec.SetNumNormals(static_cast<int>(normals.size())));
  ASSERT_TRUE(spec.SetNumFaces(static_cast<int>(ids.size())));
  for (std::size_t i = 0; i < normals.size(); ++i) spec.normals[i] = normals[i];
  for (std::size_t f = 0; f < ids.size(); ++f) {
    for (int k = 0; k < 3; ++k) spec.faces[f].normalId[k] = ids[f][static_cast<std::size_t>(k)];
    spec.faces[f].specified = specified[f];
  }
}

// The invariants a loaded spec keeps whatever the stream held.
void ExpectConsistent(const MeshNormalSpec& s) {
  // These four are ASSERTs because the loop below trusts numFaces as its bound: a count beyond its
  // allocation would make the check itself read outside the array.
  ASSERT_GE(s.numNormals, 0);
  ASSERT_GE(s.numFaces, 0);
  ASSERT_LE(s.numNormals, s.normalAlloc);
  ASSERT_LE(s.numFaces, s.faceAlloc);
  // The two bit sets may be longer than the normal array but not shorter, so that an index of a
  // normal is also an index into both sets.
  EXPECT_GE(s.normalExplicit.GetSize(), s.numNormals);
  EXPECT_GE(s.normalSel.GetSize(), s.numNormals);
  for (int f = 0; f < s.numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int id = s.faces[f].normalId[k];
      // An id of -1 is the one negative value allowed and stands for a corner that names no
      // normal.
      EXPECT_GE(id, -1) << "face " << f;
      // Without normals (a stream saved with the topology channel only) the
      // ids wait for the normals of a geometry stream.
      if (s.numNormals > 0) {
        EXPECT_LT(id, s.numNormals) << "face " << f;
      }
      // Bit k of `specified` belongs to corner k, so 0x4 marks corner 2. A specified corner has to
      // name a normal, which is why -1 passes the check above but fails here when the bit is set.
      if ((s.faces[f].specified >> k) & 1) {
        EXPECT_GE(id, 0) << "face " << f;
      }
    }
  }
}

// Leaves out parent and displayLength on purpose: a refused load empties the data but keeps those
// two, and the corrupt stream test checks them separately.
void ExpectEmpty(const MeshNormalSpec& s) {
  EXPECT_EQ(s.numNormals, 0);
  EXPECT_EQ(s.numFaces, 0);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_FALSE(s.normalExplicit.AnyBitSet());
  EXPECT_FALSE(s.normalSel.AnyBitSet());
}

// A spec of three normals (0 explicit, 1 selected) on two face records.
void FillSmall(MeshNormalSpec& spec) {
  // Face 0 has a specified corner (normal 0), an unspecified one (normal 1) and one without a
  // normal. Face 1 names normal 2 three times with no bit set. Between them they cover a record
  // that writes its specified bits and one that leaves them out.
  Fill(spec, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, {{0, 1, -1}, {2, 2, 2}}, {0x1, 0x0});
  spec.normalExplicit.Set(0);
  spec.normalSel.Set(1);
  // Together these make 0x7, the flag word the byte comparisons below expect; kDisplayHandles is
  // the 0x4 in it.
  spec.flags = MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed | MeshNormalSpec::kDisplayHandles;
}

// Finish has to come before Bytes, since it completes the stream. The checks are EXPECTs because
// gtest's ASSERT macros cannot be used in a function that returns a value.
Bytes Saved(const MeshNormalSpec& spec, DWORD channels) {
  MemorySave save;
  EXPECT_EQ(spec.Save(&save, channels), IO_OK);
  EXPECT_EQ(save.Finish(), IO_OK);
  return save.Bytes();
}

// Builds what goes inside a 0x128 chunk: the three ids as twelve bytes, then the corner bits in
// the first byte of a four byte chunk. That second chunk is absent when no bit is set, and the
// loader must take its absence as zero.
Bytes RecordChunks(Ids ids, BYTE specified) {
  Bytes out = Chunk(0x200, Cat({I32(ids[0]), I32(ids[1]), I32(ids[2])}));
  if (specified != 0) out = Cat({out, Chunk(0x210, Bytes{specified, 0, 0, 0})});
  return out;
}

// Loads the first `len` bytes of `stream` from its top level into `spec`,
// resealed: the stream itself would refuse a cut, and the loader's own
// handling of chunks that end early is what the truncation test tries.
IOResult LoadBytes(MeshNormalSpec& spec, const Bytes& stream, std::size_t len) {
  const Bytes cut = vorn_test::Resealed(stream, len);
  MemoryLoad load;
  EXPECT_EQ(load.Open(cut.data(), cut.size()), IO_OK);
  return spec.Load(&load);
}

// The whole stream goes through the same resealing as a cut one, so full and truncated loads
// differ in length only.
IOResult LoadBytes(MeshNormalSpec& spec, const Bytes& stream) { return LoadBytes(spec, stream, stream.size()); }

// ---- saving -------------------------------------------------------------------------

TEST(NormalSpecSave, EmptySpecWritesOnlyTheVersionAndTheFlags) {
  MeshNormalSpec spec;
  // A flag word of zero is not written, so the version chunk stands alone here; setting one flag
  // below brings the 0x100 chunk, placed after the version.
  EXPECT_EQ(Saved(spec, MeshChannelAll), Stream(Chunk(0x130, I32(1))));
  spec.flags = MeshNormalSpec::kDisplayHandles;
  EXPECT_EQ(Saved(spec, MeshChannelAll), Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x100, U32(0x4))})));
}

TEST(NormalSpecSave, WritesEveryChunkByteForByte) {
  MeshNormalSpec spec;
  FillSmall(spec);
  // The comparison covers the chunk order too. A bit set is stored as its size in bits followed by
  // words in which bit i stands for normal i: normal 0 explicit gives 0x1, normal 1 selected gives
  // 0x2. A 0x124 index goes before the 0x128 record it names.
  const Bytes expected = Stream(Cat({
      Chunk(0x130, I32(1)),
      Chunk(0x100, U32(0x7)),
      Chunk(0x110, Cat({I32(3), F32(1), F32(0), F32(0), F32(0), F32(1), F32(0), F32(0), F32(0), F32(1)})),
      Chunk(0x114, Cat({I32(3), U32(0x1)})),
      Chunk(0x118, Cat({I32(3), U32(0x2)})),
      Chunk(0x120, I32(2)),
      Chunk(0x124, I32(0)),
      Chunk(0x128, RecordChunks({0, 1, -1}, 0x1)),
      Chunk(0x124, I32(1)),
      Chunk(0x128, RecordChunks({2, 2, 2}, 0)),  // no specified corner: no 0x210
  }));
  EXPECT_EQ(Saved(spec, MeshChannelAll), expected);
  MemorySave plain;
  EXPECT_EQ(spec.Save(&plain), IO_OK) << "Save(isave) saves every channel";
  ASSERT_EQ(plain.Finish(), IO_OK);
  EXPECT_EQ(plain.Bytes(), expected);
}

TEST(NormalSpecSave, EachChannelCarriesItsOwnChunksAndFlags) {
  MeshNormalSpec spec;
  FillSmall(spec);
  // Each channel drops the flags that describe data it does not carry. From 0x1F, geometry removes
  // 0x1 and leaves 0x1E, and topology removes 0x2 and 0x8 and leaves 0x15. Bits 0x4 and 0x10 pass
  // through in either case.
  spec.flags = 0x1F;  // every named bit and one the normal spec does not name
  const Bytes version = Chunk(0x130, I32(1));
  const Bytes normals = Cat({Chunk(0x110, Cat({I32(3), F32(1), F32(0), F32(0), F32(0), F32(1), F32(0), F32(0),
                                               F32(0), F32(1)})),
                             Chunk(0x114, Cat({I32(3), U32(0x1)})), Chunk(0x118, Cat({I32(3), U32(0x2)}))});
  const Bytes records = Cat({Chunk(0x120, I32(2)), Chunk(0x124, I32(0)), Chunk(0x128, RecordChunks({0, 1, -1}, 0x1)),
                             Chunk(0x124, I32(1)), Chunk(0x128, RecordChunks({2, 2, 2}, 0))});
  EXPECT_EQ(Saved(spec, MeshChannelGeom), Stream(Cat({version, Chunk(0x100, U32(0x1E)), normals})))
      << "geometry: no records, and no flag 0x1";
  EXPECT_EQ(Saved(spec, MeshChannelTopo), Stream(Cat({version, Chunk(0x100, U32(0x15)), records})))
      << "topology: no normals, and no flags 0x2, 0x8";
  // The material channel brings neither normals nor records, so 0x1, 0x2 and 0x8 all go: 0x1F
  // becomes 0x14. The version chunk is still written.
  EXPECT_EQ(Saved(spec, MeshChannelMaterial), Stream(Cat({version, Chunk(0x100, U32(0x14))})));
}

TEST(NormalSpecSave, EmptyBitSetsAreLeftOut) {
  MeshNormalSpec spec;
  FillSmall(spec);
  // A set without any bit on has no chunk of its own, although its size is still three. The loader
  // can restore it from the normal count, as BitSetsCoverTheNormalsAfterALoad shows.
  spec.normalExplicit.ClearAll();
  spec.normalSel.ClearAll();
  spec.flags = 0;
  const Bytes saved = Saved(spec, MeshChannelGeom);
  EXPECT_EQ(saved, Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x110, Cat({I32(3), F32(1), F32(0), F32(0), F32(0), F32(1),
                                                                         F32(0), F32(0), F32(0), F32(1)}))})));
}

TEST(NormalSpecSave, AFailingWriteStopsTheSaveAndIsAnswered) {
  MeshNormalSpec spec;
  FillSmall(spec);
  // Count the writes of a full save, then fail each one in turn.
  vorn_test::FailingSave counting(1 << 30);
  ASSERT_EQ(spec.Save(&counting, MeshChannelAll), IO_OK);
  // Writes are numbered from 1, and the last one is included, so an error in the closing write
  // must be answered as well as one in the middle.
  for (int k = 1; k <= counting.writes; ++k) {
    SCOPED_TRACE(k);
    vorn_test::FailingSave failing(k);
    EXPECT_EQ(spec.Save(&failing, MeshChannelAll), IO_ERROR);
    EXPECT_EQ(failing.writes, k) << "nothing is written after the failure";
    // Begun chunks must be ended even on the error path; returning straight from a failed write
    // inside a nested record would leave the depth above zero.
    EXPECT_EQ(failing.depth, 0) << "every chunk begun is ended";
  }
  EXPECT_EQ(spec.Save(nullptr, MeshChannelAll), IO_ERROR);
}

TEST(NormalSpecSave, ManyNormalsGoThroughInPieces) {
  MeshNormalSpec spec;
  const int n = 1000;  // more than one write buffer of normals
  ASSERT_TRUE(spec.SetNumNormals(n));
  // The values differ from normal to normal, so a piece that is lost, repeated or shifted shows
  // up. All of them, halves included, are exact in a float, which makes the comparison with ==
  // sound.
  for (int i = 0; i < n; ++i) spec.normals[i] = Point3(i, -i, 0.5f * i);
  const Bytes saved = Saved(spec, MeshChannelGeom);
  MeshNormalSpec loaded;
  ASSERT_EQ(LoadBytes(loaded, saved), IO_OK);
  ASSERT_EQ(loaded.numNormals, n);
  // ASSERT ends the test at the first wrong normal instead of printing up to a thousand failures.
  for (int i = 0; i < n; ++i) ASSERT_EQ(loaded.normals[i], spec.normals[i]) << i;
}

// ---- loading ------------------------------------------------------------------------

TEST(NormalSpecLoad, RoundTripsEveryChannel) {
  MeshNormalSpec spec;
  FillSmall(spec);
  MeshNormalSpec loaded;
  // Set to a value before the load so that the check at the end can tell a kept length from one
  // the loader reset.
  loaded.displayLength = 3.0f;
  ASSERT_EQ(LoadBytes(loaded, Saved(spec, MeshChannelAll)), IO_OK);
  EXPECT_EQ(loaded.numNormals, 3);
  EXPECT_EQ(loaded.numFaces, 2);
  EXPECT_EQ(loaded.flags, spec.flags);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded.normals[i], spec.normals[i]);
  EXPECT_EQ(loaded.normalExplicit, spec.normalExplicit);
  EXPECT_EQ(loaded.normalSel, spec.normalSel);
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(loaded.faces[f].normalId[k], spec.faces[f].normalId[k]);
    EXPECT_EQ(loaded.faces[f].specified, spec.faces[f].specified);
  }
  EXPECT_EQ(loaded.displayLength, 3.0f) << "the display length is not part of the chunks";
  ExpectConsistent(loaded);
}

TEST(NormalSpecLoad, WithoutAVersionChunkNormalsAreRecomputed) {
  MeshNormalSpec spec;
  const DWORD all = MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed | MeshNormalSpec::kAngleWeighted;
  // Without a version chunk the loader drops kNormalsComputed and keeps the other two flags, so
  // the normals get computed again.
  EXPECT_EQ(LoadBytes(spec, Stream(Chunk(0x100, U32(all)))), IO_OK);
  EXPECT_EQ(spec.flags, all & ~MeshNormalSpec::kNormalsComputed);
  // Here the version follows the flags. The bit must survive all the same, so the loader cannot
  // settle the matter when it meets 0x100; it has to know whether a version came anywhere in the
  // stream.
  EXPECT_EQ(LoadBytes(spec, Stream(Cat({Chunk(0x100, U32(all)), Chunk(0x130, I32(1))}))), IO_OK);
  EXPECT_EQ(spec.flags, all);
}

TEST(NormalSpecLoad, ARecordWithoutSpecifiedChunkLoadsUnspecified) {
  MeshNormalFace record;
  // Starts with all three bits on, because the stream below has no 0x210 chunk: Load has to clear
  // the bits itself rather than leave what the record held.
  record.specified = 0x7;
  MemorySave save;
  // A record writes only its inner chunks; the 0x128 around them is the caller's to begin and end.
  save.BeginChunk(0x128);
  MeshNormalFace unspecified;
  unspecified.normalId[0] = 4;
  ASSERT_EQ(unspecified.Save(&save), IO_OK);
  save.EndChunk();
  ASSERT_EQ(save.Finish(), IO_OK);
  EXPECT_EQ(save.Bytes(), Stream(Chunk(0x128, RecordChunks({4, -1, -1}, 0))));
  MemoryLoad load;
  ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
  // Enters the 0x128 chunk, as the record's Load reads chunks from the level the stream stands at
  // and would otherwise meet 0x128 itself.
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(record.Load(&load), IO_OK);
  EXPECT_EQ(record.specified, 0);
  EXPECT_EQ(record.normalId[0], 4);
}

TEST(NormalSpecLoad, RecordLoadSkipsOtherChunksAndKeepsOnlyThreeCornerBits) {
  MeshNormalFace record;
  // The bits come before the ids, so the order of the two chunks must not matter. Of the four
  // bytes only the first counts, and only its low three bits: 0xFF becomes 0x7, while 1, 2 and 3
  // are ignored.
  const Bytes stream = Stream(Cat({Chunk(0x999, I32(5)), Chunk(0x210, Bytes{0xFF, 1, 2, 3}), Chunk(0x200, Cat({I32(7), I32(8), I32(9)}))}));
  MemoryLoad load;
  ASSERT_EQ(load.Open(stream.data(), stream.size()), IO_OK);
  EXPECT_EQ(record.Load(&load), IO_OK);
  EXPECT_EQ(record.specified, 0x7);
  EXPECT_EQ(record.normalId[2], 9);
  EXPECT_EQ(record.Load(nullptr), IO_ERROR);
}

TEST(NormalSpecLoad, AFailedRecordLoadChangesNothing) {
  // The first stream has eight bytes of ids where twelve are needed. The second has good ids and
  // then two bytes of specified bits where four are needed, so a loader that stored the ids as
  // soon as it read them would fail the checks below.
  for (const Bytes& chunks : {Chunk(0x200, Bytes(8, 1)), Cat({Chunk(0x200, Cat({I32(1), I32(2), I32(3)})),
                                                             Chunk(0x210, Bytes{1, 0})})}) {
    MeshNormalFace record;
    record.normalId[0] = 5;
    record.specified = 0x2;
    const Bytes stream = Stream(chunks);
    MemoryLoad load;
    ASSERT_EQ(load.Open(stream.data(), stream.size()), IO_OK);
    EXPECT_EQ(record.Load(&load), IO_ERROR);
    EXPECT_EQ(record.normalId[0], 5);
    // A new record starts with -1 in its corners, so this is the value from before the load.
    EXPECT_EQ(record.normalId[1], -1);
    EXPECT_EQ(record.specified, 0x2);
  }
}

TEST(NormalSpecLoad, OtherChunksAreSkipped) {
  MeshNormalSpec spec;
  // The unknown 0x777 chunk is nine bytes long and is followed by real data, so it must be passed
  // over by its exact length. The unknown 0x131 holds a well formed flags chunk, which must be
  // passed over with it rather than searched.
  const Bytes stream = Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x777, Bytes(9, 0xEE)), Chunk(0x110, Cat({I32(1), F32(0), F32(0), F32(1)})),
                                   Chunk(0x131, Chunk(0x100, U32(0xFF)))}));
  EXPECT_EQ(LoadBytes(spec, stream), IO_OK);
  EXPECT_EQ(spec.numNormals, 1);
  EXPECT_EQ(spec.flags, 0u) << "a 0x100 nested in an unknown chunk is not read";
}

// Each stream is refused, and the normal spec (loaded with data first) is left empty.
TEST(NormalSpecLoad, CorruptStreamsAreRefusedAndLeaveTheSpecEmpty) {
  const Bytes version = Chunk(0x130, I32(1));
  // Sound pieces around the broken one: with one normal loaded, the ids of 0 in the records are
  // valid, so a refusal comes from the chunk the case is about.
  const Bytes oneNormal = Chunk(0x110, Cat({I32(1), F32(1), F32(0), F32(0)}));
  const Bytes twoRecords = Cat({Chunk(0x120, I32(2)), Chunk(0x124, I32(0)), Chunk(0x128, RecordChunks({0, 0, 0}, 0)),
                                Chunk(0x124, I32(1)), Chunk(0x128, RecordChunks({0, 0, 0}, 0))});
  struct Case {
    const char* name;
    Bytes chunks;
  };
  // The counts are wrong by known amounts. Two normals need 24 bytes and get 16; a set of 500 bits
  // needs 16 words and gets one; the last case claims 0x40 (64) bytes inside a payload of 14.
  // Counts of 0x7FFFFFFF must be refused by comparing them with the bytes present, since
  // multiplying them by a record size would overflow an int.
  const std::vector<Case> cases = {
      {"negative normal count", Cat({version, Chunk(0x110, I32(-1))})},
      {"normal count beyond the chunk", Cat({version, Chunk(0x110, Cat({I32(1000), F32(1), F32(0), F32(0)}))})},
      {"huge normal count", Cat({version, Chunk(0x110, I32(0x7FFFFFFF))})},
      {"normals cut short", Cat({version, Chunk(0x110, Cat({I32(2), F32(1), F32(0), F32(0), F32(1)}))})},
      {"normal count cut short", Cat({version, Chunk(0x110, Bytes{1, 0})})},
      {"negative face count", Cat({version, Chunk(0x120, I32(-3))})},
      {"face count without room for its records", Cat({version, Chunk(0x120, I32(1000)), Chunk(0x124, I32(0))})},
      {"huge face count", Cat({version, Chunk(0x120, I32(0x7FFFFFFF))})},
      {"record index beyond the records", Cat({version, oneNormal, twoRecords, Chunk(0x124, I32(2)),
                                                Chunk(0x128, RecordChunks({0, 0, 0}, 0))})},
      {"negative record index", Cat({version, oneNormal, twoRecords, Chunk(0x124, I32(-1)),
                                     Chunk(0x128, RecordChunks({0, 0, 0}, 0))})},
      {"record ids cut short", Cat({version, Chunk(0x120, I32(1)), Chunk(0x124, I32(0)),
                                    Chunk(0x128, Chunk(0x200, Bytes(8, 0)))})},
      {"specified bits cut short", Cat({version, Chunk(0x120, I32(1)), Chunk(0x124, I32(0)),
                                        Chunk(0x128, Chunk(0x210, Bytes{1}))})},
      {"record index cut short", Cat({version, Chunk(0x124, Bytes{1, 2, 3})})},
      {"flags cut short", Cat({version, Chunk(0x100, Bytes{4, 0})})},
      {"version cut short", Chunk(0x130, Bytes{})},
      {"explicit set longer than its chunk", Cat({version, oneNormal, Chunk(0x114, Cat({I32(500), U32(1)}))})},
      {"selection with a negative size", Cat({version, oneNormal, Chunk(0x118, I32(-5))})},
      {"nested header claiming too much",
       Cat({version, Chunk(0x120, I32(1)), Chunk(0x124, I32(0)),
            Chunk(0x128, Cat({Bytes{0x00, 0x02}, U32(0x40), U32(0), I32(0)}))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    MeshNormalSpec spec;
    spec.parent = &mesh;
    // The spec holds data before the load, so being empty afterwards shows that the failed load
    // cleared it.
    FillSmall(spec);
    spec.displayLength = 4.0f;
    // Takes the debug text a refusal may print; the wording is checked in
    // RefusedCountsAreNamedOnTheDebugOutput.
    Capture capture;
    EXPECT_EQ(LoadBytes(spec, Stream(c.chunks)), IO_ERROR);
    ExpectEmpty(spec);
    ExpectConsistent(spec);
    EXPECT_EQ(spec.displayLength, 4.0f);
    EXPECT_EQ(spec.parent, &mesh);
  }
}

TEST(NormalSpecLoad, ARecordNeedsARecordToLoadInto) {
  MeshNormalSpec spec;
  // Has neither a count (0x120) nor an index (0x124), so whether the record has a place depends on
  // what the spec already holds.
  const Bytes stream = Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x128, RecordChunks({0, 0, 0}, 0))}));
  Capture capture;
  EXPECT_EQ(LoadBytes(spec, stream), IO_ERROR);
  ExpectEmpty(spec);
  // A spec that holds records takes the record into the one last named
  // (record 0 when none was).
  FillSmall(spec);
  // FillSmall gave corner 1 of face 0 the id 1, so the 0 found below can only come from the
  // stream. No 0x120 chunk arrives, which is why both records are still there.
  EXPECT_EQ(LoadBytes(spec, stream), IO_OK);
  EXPECT_EQ(spec.faces[0].normalId[1], 0) << "loaded as (0, 0, 0) and kept: the stream brought no normals to judge by";
  EXPECT_EQ(spec.numFaces, 2);
}

TEST(NormalSpecLoad, RefusedCountsAreNamedOnTheDebugOutput) {
  MeshNormalSpec spec;
  Capture capture;
  EXPECT_EQ(LoadBytes(spec, Stream(Chunk(0x120, I32(1000)))), IO_ERROR);
  EXPECT_EQ(capture.Text(), "MeshNormalSpec::Load: 1000 face records do not fit in the stream\n");
  // Cleared so that the second message is compared on its own.
  capture.Clear();
  EXPECT_EQ(LoadBytes(spec, Stream(Cat({Chunk(0x120, I32(1)), Chunk(0x124, I32(3)), Chunk(0x128, Bytes{})}))),
            IO_ERROR);
  EXPECT_EQ(capture.Text(), "MeshNormalSpec::Load: face record 3 is outside the 1 face records\n");
}

TEST(NormalSpecLoad, EveryTruncationIsRefusedOrLoadsAConsistentSpec) {
  MeshNormalSpec source;
  FillSmall(source);
  const Bytes full = Saved(source, MeshChannelAll);
  int refused = 0;
  // Begins at the header size, because a shorter piece is no stream that could be opened. The full
  // length is left out here and loaded after the loop, where it must succeed.
  for (std::size_t len = kChunkFileHeaderSize; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    MeshNormalSpec spec;
    Capture capture;
    const IOResult r = LoadBytes(spec, full, len);
    if (r != IO_OK) {
      EXPECT_EQ(r, IO_ERROR);
      ExpectEmpty(spec);
      ++refused;
    }
    // A cut between two top-level chunks is a shorter valid stream.
    ExpectConsistent(spec);
  }
  // Keeps the test from passing on a loader that accepts nearly everything: the cuts it may accept
  // lie between top-level chunks, and most lengths fall inside one.
  EXPECT_GT(refused, static_cast<int>(full.size()) / 2);
  MeshNormalSpec spec;
  EXPECT_EQ(LoadBytes(spec, full), IO_OK);
}

TEST(NormalSpecLoad, IdsTheNormalsCannotBackAreCleared) {
  MeshNormalSpec spec;
  // With one normal, only id 0 is valid. Face 0 turns from (0, 5, -7) with bits 0x7 into (0, -1,
  // -1) with 0x1. Face 1 turns from (-1, 3, 0) with 0x1 into (-1, -1, 0) with 0x0.
  const Bytes stream = Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x100, U32(MeshNormalSpec::kNormalsBuilt)),
                                   Chunk(0x110, Cat({I32(1), F32(1), F32(0), F32(0)})), Chunk(0x120, I32(2)),
                                   Chunk(0x124, I32(0)), Chunk(0x128, RecordChunks({0, 5, -7}, 0x7)),
                                   Chunk(0x124, I32(1)), Chunk(0x128, RecordChunks({-1, 3, 0}, 0x1))}));
  Capture capture;
  ASSERT_EQ(LoadBytes(spec, stream), IO_OK);
  EXPECT_EQ(spec.faces[0].normalId[0], 0);
  EXPECT_EQ(spec.faces[0].normalId[1], -1);
  EXPECT_EQ(spec.faces[0].normalId[2], -1);
  EXPECT_EQ(spec.faces[0].specified, 0x1);
  EXPECT_EQ(spec.faces[1].normalId[1], -1);
  EXPECT_EQ(spec.faces[1].specified, 0x0) << "a specified corner without an id is unspecified";
  EXPECT_EQ(spec.flags & MeshNormalSpec::kNormalsBuilt, 0u) << "the cleared corners need ids from smoothing groups";
  // The number counts the specified bits that were dropped: corners 1 and 2 of face 0 and corner 0
  // of face 1. Corner 1 of face 1 loses its id 3 as well but was not specified, so it is not
  // counted.
  EXPECT_EQ(capture.Text(), "MeshNormalSpec::Load: 3 corners named no normal and were made unspecified\n");
  ExpectConsistent(spec);
}

TEST(NormalSpecLoad, ATopologyOnlyStreamKeepsItsIdsForTheGeometryStreamThatFollows) {
  MeshNormalSpec source;
  FillSmall(source);
  // Without a specified corner in the source, the check that the bits survive the load would prove
  // nothing.
  ASSERT_NE(source.faces[0].specified, 0);
  MeshNormalSpec spec;
  Capture capture;
  ASSERT_EQ(LoadBytes(spec, Saved(source, MeshChannelTopo)), IO_OK);
  EXPECT_EQ(spec.numNormals, 0);
  ASSERT_EQ(spec.numFaces, 2);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(spec.faces[f].specified, source.faces[f].specified) << "face " << f;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(spec.faces[f].normalId[k], source.faces[f].normalId[k]);
  }
  EXPECT_EQ(capture.Text(), "") << "nothing is repaired before the normals are known";

  // The second stream of a save in two parts brings the normals.
  ASSERT_EQ(LoadBytes(spec, Saved(source, MeshChannelGeom)), IO_OK);
  ASSERT_EQ(spec.numNormals, source.numNormals);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(spec.faces[f].specified, source.faces[f].specified) << "face " << f;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(spec.faces[f].normalId[k], source.faces[f].normalId[k]);
      // Also asked for corner 2 of face 0, whose id is -1; both specs have to give the same answer
      // there too.
      EXPECT_EQ(spec.GetNormal(f, k), source.GetNormal(f, k));
    }
  }
  ExpectConsistent(spec);
}

TEST(NormalSpecLoad, IdsBelowMinusOneAreRepairedWithoutNormalsToo) {
  MeshNormalSpec spec;
  // The bits 0x6 mark corners 1 and 2. Corner 1 loses the id -9 and its bit, and corner 2 has no
  // id and loses its bit, which makes the two corners of the message. Corner 0 is not specified
  // and keeps 4.
  const Bytes stream = Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x120, I32(1)), Chunk(0x124, I32(0)),
                                   Chunk(0x128, RecordChunks({4, -9, -1}, 0x6))}));
  Capture capture;
  ASSERT_EQ(LoadBytes(spec, stream), IO_OK);
  EXPECT_EQ(spec.faces[0].normalId[0], 4) << "beyond the normals, but no normals came to judge by";
  EXPECT_EQ(spec.faces[0].normalId[1], -1);
  EXPECT_EQ(spec.faces[0].normalId[2], -1);
  EXPECT_EQ(spec.faces[0].specified, 0x0) << "corners without an id are not specified";
  EXPECT_EQ(capture.Text(), "MeshNormalSpec::Load: 2 corners named no normal and were made unspecified\n");
}

TEST(NormalSpecLoad, BitSetsCoverTheNormalsAfterALoad) {
  MeshNormalSpec spec;
  // The stored explicit set covers 2 of the 70 normals and there is no selection chunk at all.
  // Both sets must still end up 70 long, with bit 1 kept and the added bits off, or testing a
  // later normal would reach past the set.
  const Bytes stream = Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x110, Cat({I32(70), Bytes(70 * 12, 0)})),
                                   Chunk(0x114, Cat({I32(2), U32(0x2)}))}));
  ASSERT_EQ(LoadBytes(spec, stream), IO_OK);
  EXPECT_EQ(spec.normalExplicit.GetSize(), 70);
  EXPECT_EQ(spec.normalSel.GetSize(), 70);
  EXPECT_EQ(spec.normalExplicit[1], 1);
  EXPECT_EQ(spec.normalExplicit.NumberSet(), 1);
}

TEST(NormalSpecLoad, RecordsTheStreamDoesNotBringStay) {
  MeshNormalSpec spec;
  FillSmall(spec);
  // Normals only: the records stay, but ids beyond the new normals go.
  ASSERT_EQ(LoadBytes(spec, Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x110, Cat({I32(2), Bytes(24, 0)}))}))), IO_OK);
  EXPECT_EQ(spec.numFaces, 2);
  EXPECT_EQ(spec.faces[0].normalId[0], 0);
  EXPECT_EQ(spec.faces[0].specified, 0x1);
  EXPECT_EQ(spec.faces[0].normalId[1], 1);
  EXPECT_EQ(spec.faces[1].normalId[0], -1) << "id 2 names no normal of the two loaded";
  ExpectConsistent(spec);
}

TEST(NormalSpecLoad, RecordsACountAddsButTheStreamLeavesOutAreNotBuilt) {
  // Announces two records and says that the normals are built; the two streams below differ in
  // whether both records follow.
  const Bytes head = Cat({Chunk(0x130, I32(1)), Chunk(0x100, U32(MeshNormalSpec::kNormalsBuilt)),
                          Chunk(0x110, Cat({I32(1), F32(1), F32(0), F32(0)})), Chunk(0x120, I32(2))});
  const Bytes record0 = Cat({Chunk(0x124, I32(0)), Chunk(0x128, RecordChunks({0, 0, 0}, 0))});
  const Bytes record1 = Cat({Chunk(0x124, I32(1)), Chunk(0x128, RecordChunks({0, 0, 0}, 0))});
  MeshNormalSpec spec;
  ASSERT_EQ(LoadBytes(spec, Stream(Cat({head, record0, record1}))), IO_OK);
  EXPECT_EQ(spec.flags, MeshNormalSpec::kNormalsBuilt);
  // Only record 1 comes (an unknown chunk keeps the count within the bytes).
  MeshNormalSpec other;
  // Record 0 is created by the count and never filled, so its corners stay at -1. Keeping
  // kNormalsBuilt would claim ids that do not exist, so the loader has to drop the flag.
  ASSERT_EQ(LoadBytes(other, Stream(Cat({head, record1, Chunk(0x999, Bytes(40, 0))}))), IO_OK);
  EXPECT_EQ(other.flags, 0u) << "record 0 came as a new record without ids";
  EXPECT_EQ(other.faces[0].normalId[0], -1);
  EXPECT_EQ(other.faces[1].normalId[0], 0);
}

TEST(NormalSpecLoad, LoadingIntoAShallowCopyLeavesTheSourceAlone) {
  MeshNormalSpec source;
  FillSmall(source);
  MeshNormalSpec copy;
  copy.ShallowCopy(&source, MeshChannelTopo | MeshChannelGeom);
  // The copy must really share the array, or the checks on the source below would pass without
  // testing anything.
  ASSERT_EQ(copy.faces, source.faces);
  // Three normals are as many as the copy already has, and no face count comes, so no change of
  // size would give the copy arrays of its own. The loader has to separate them before it writes,
  // or record 1 and the normals of the source would change with it.
  const Bytes stream = Stream(Cat({Chunk(0x130, I32(1)), Chunk(0x110, Cat({I32(3), Bytes(36, 0)})), Chunk(0x124, I32(1)),
                                   Chunk(0x128, RecordChunks({0, 0, 0}, 0x7))}));
  ASSERT_EQ(LoadBytes(copy, stream), IO_OK);
  EXPECT_EQ(copy.faces[1].specified, 0x7);
  EXPECT_EQ(source.faces[1].specified, 0x0);
  EXPECT_EQ(source.faces[1].normalId[0], 2);
  EXPECT_EQ(source.normals[0], Point3(1, 0, 0));
}

TEST(NormalSpecLoad, NullStreamChangesNothing) {
  MeshNormalSpec spec;
  FillSmall(spec);
  // Unlike a corrupt stream, a null one is refused before anything is cleared, so the old data
  // stays.
  EXPECT_EQ(spec.Load(nullptr), IO_ERROR);
  EXPECT_EQ(spec.numNormals, 3);
  EXPECT_EQ(spec.numFaces, 2);
}

// ---- display and hit testing ------------------------------------------------------------

// Two faces on four vertices in the plane z = -10, seen by an orthographic
// 200 x 200 window of one pixel per unit: world (x, y) lies at pixel
// (100 + x, 100 - y) and at screen (100 + x, 99 + y). Five corners carry
// normals of every kind:
//   f0c0 n0 (1,0,0)  unspecified          -> plain
//   f0c1 n1 (0,1,0)  explicit             -> explicit
//   f0c2 n3 (0,-1,0) specified            -> specified
//   f1c0 n2 (-1,0,0) specified, selected  -> selected (specified without showSel)
//   f1c1 no normal
//   f1c2 n0          unspecified          -> plain
class NormalSpecDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The UI colours are shared by the whole program; resetting them keeps changes made by other
    // tests out of these comparisons.
    ResetUIColors();
    vorn_test::BuildMesh(mesh, {Point3(0, 0, -10), Point3(40, 0, -10), Point3(0, 40, -10), Point3(40, 40, -10)},
                         {{{0, 1, 2}}, {{1, 3, 2}}});
    // The spec takes positions from its parent mesh, so the mesh is built first and linked here;
    // without the link nothing is drawn or hit.
    spec.parent = &mesh;
    // The bits 0x4 specify corner 2 of face 0 and 0x1 specifies corner 0 of face 1. Normal 0 is
    // named by two corners, which lets the tests see that work is done per corner and not per
    // normal.
    Fill(spec, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, -1, 0)}, {{0, 1, 3}, {2, -1, 0}},
         {0x4, 0x1});
    spec.normalExplicit.Set(1);
    spec.normalSel.Set(2);
    gw.SetOrthographic(1.0f, 0.0f, 100.0f);
  }

  // The colour is an index for GetUIColor, not the colour value itself.
  struct Segment {
    Point3 base;
    Point3 tip;
    int color;
  };
  static std::vector<Segment> AllSegments(bool showSel) {
    // Listed in the order of the batches: f1c0, f0c1, f0c2, f0c0, f1c2. The tests pick entries by
    // these positions when they expect another order. A tip is the vertex plus ten times the
    // normal: f1c0 goes from (40, 0) by (-1, 0) to (30, 0).
    return {{Point3(40, 0, -10), Point3(30, 0, -10), showSel ? UIColorSelection : UIColorSpecifiedNormals},
            {Point3(40, 0, -10), Point3(40, 10, -10), UIColorExplicitNormals},
            {Point3(0, 40, -10), Point3(0, 30, -10), UIColorSpecifiedNormals},
            {Point3(0, 0, -10), Point3(10, 0, -10), UIColorNormals},
            {Point3(0, 40, -10), Point3(10, 40, -10), UIColorNormals}};
  }

  // The drawing calls in order, one word each.
  std::string Ops() const {
    // Calls of other kinds, such as setting render limits, add no word, so the strings compare
    // drawing only.
    std::string out;
    for (const WindowCall& c : gw.Calls()) {
      switch (c.op) {
        case WindowOp::SetColor: out += "color "; break;
        case WindowOp::BeginSegments: out += "begin "; break;
        case WindowOp::AddSegment: out += "seg "; break;
        case WindowOp::EndSegments: out += "end "; break;
        case WindowOp::DrawPolyline: out += "line "; break;
        case WindowOp::DrawWorldMarker: out += "marker "; break;
        default: break;
      }
    }
    return out;
  }

  // The segments drawn by `op`, with the line colour they were drawn in.
  void ExpectSegments(WindowOp op, const std::vector<Segment>& expected) const {
    const auto calls = gw.CallsOf(op);
    // ASSERT, since the loop below indexes the recorded calls by the expected count.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(calls[i]->world.size(), 2u);
      EXPECT_EQ(calls[i]->world[0], expected[i].base);
      EXPECT_EQ(calls[i]->world[1], expected[i].tip);
      EXPECT_EQ(calls[i]->lineColor, GetUIColor(expected[i].color));
      // Really projected: the window places the base where the camera sees it.
      EXPECT_FLOAT_EQ(calls[i]->screen[0].x, 100.0f + expected[i].base.x);
      EXPECT_FLOAT_EQ(calls[i]->screen[0].y, 99.0f + expected[i].base.y);
    }
  }

  std::vector<MeshSubHitRec> Hits() {
    std::vector<MeshSubHitRec> out;
    for (auto it = hits.begin(); it != hits.end(); ++it) out.push_back(*it);
    return out;
  }
  static std::vector<int> HitIds(const std::vector<MeshSubHitRec>& recs) {
    std::vector<int> ids;
    for (const MeshSubHitRec& r : recs) ids.push_back(r.index);
    return ids;
  }
  // Gives the window the region for its own hit checks; a test passes the same region to HitTest,
  // so the two agree.
  void UseRegion(HitRegion& r) { gw.SetHitRegion(&r); }
  static HitRegion PointRegion(int x, int y, int eps) {
    HitRegion r;
    r.type = RegionPoint;
    r.pt = {x, y};
    r.epsilon = eps;
    return r;
  }
  static HitRegion Everything() {
    HitRegion r;
    r.type = RegionRect;
    r.crossing = 1;
    r.rect = {0, 0, 199, 199};
    return r;
  }

  Mesh mesh;
  MeshNormalSpec spec;
  SoftwareGraphicsWindow gw{200, 200};
  SubObjHitList hits;
};

TEST_F(NormalSpecDrawing, BatchesTheSegmentsByColour) {
  spec.Display(&gw, true);
  // Four batches: selected, explicit, specified, plain. The last holds two segments, f0c0 and
  // f1c2. The colour is set once per batch and before it begins.
  EXPECT_EQ(Ops(), "color begin seg end color begin seg end color begin seg end color begin seg seg end ");
  ExpectSegments(WindowOp::AddSegment, AllSegments(true));
  for (const WindowCall* c : gw.CallsOf(WindowOp::AddSegment)) EXPECT_EQ(c->a, EdgeVisible);
}

TEST_F(NormalSpecDrawing, WithoutShowSelSelectedNormalsKeepTheirOtherColour) {
  spec.Display(&gw, false);
  // The selected normal f1c0 is also specified, so it moves to the specified batch, which now has
  // two segments, and the selected batch disappears.
  EXPECT_EQ(Ops(), "color begin seg end color begin seg seg end color begin seg seg end ");
  const std::vector<Segment> all = AllSegments(false);
  // The specified batch in corner order: f0c2, then f1c0.
  ExpectSegments(WindowOp::AddSegment, {all[1], all[2], all[0], all[3], all[4]});
}

TEST_F(NormalSpecDrawing, BatchesWithoutExplicitOrSelectedNormalsAreLeftOut) {
  // Without its explicit bit f0c1 counts as plain, giving three plain segments. The empty batches
  // must leave no colour change and no begin and end pair behind.
  spec.normalExplicit.ClearAll();
  spec.normalSel.ClearAll();
  spec.Display(&gw, true);
  EXPECT_EQ(Ops(), "color begin seg seg end color begin seg seg seg end ");
}

TEST_F(NormalSpecDrawing, WithoutWindowTransformsEachSegmentIsAPolyline) {
  gw.SetFeatureSupported(FeatureTransform, false);
  spec.Display(&gw, true);
  // No batching on this path: the corners are drawn as they are met, so the colour is set again
  // for each of the five.
  EXPECT_EQ(Ops(), "color line color line color line color line color line ");
  const std::vector<Segment> all = AllSegments(true);
  // Corner order: f0c0, f0c1, f0c2, f1c0, f1c2.
  ExpectSegments(WindowOp::DrawPolyline, {all[3], all[1], all[2], all[0], all[4]});
  for (const WindowCall* c : gw.CallsOf(WindowOp::DrawPolyline)) {
    EXPECT_EQ(c->closed, 0);
    EXPECT_TRUE(c->colors.empty());
    EXPECT_TRUE(c->edgeFlags.empty()) << "all edges visible";
  }
}

TEST_F(NormalSpecDrawing, HandlesPutAMarkerAtEachTip) {
  // The window still supports transforms here, yet the handles force the corner by corner path,
  // because a marker has to follow each line.
  spec.flags |= MeshNormalSpec::kDisplayHandles;
  spec.Display(&gw, true);
  EXPECT_EQ(Ops(), "color line marker color line marker color line marker color line marker color line marker ");
  const auto markers = gw.CallsOf(WindowOp::DrawWorldMarker);
  const std::vector<Segment> all = AllSegments(true);
  const Segment order[] = {all[3], all[1], all[2], all[0], all[4]};
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_EQ(markers[i]->a, MarkerHandle);
    EXPECT_EQ(markers[i]->world[0], order[i].tip);
  }
}

TEST_F(NormalSpecDrawing, RenderLimitsAreRaisedAndRestored) {
  gw.SetRenderLimits(RenderBackCull);
  // Drops the record of the call just made, so that the two calls counted below are the ones
  // Display makes: one to raise the limits and one to restore them.
  gw.ClearCalls();
  spec.Display(&gw, true);
  // The limits in force are extended by 0x2 and not replaced, so back culling stays on while the
  // normals are drawn.
  for (const WindowCall* c : gw.CallsOf(WindowOp::AddSegment)) EXPECT_EQ(c->renderLimits, RenderBackCull | 0x2u);
  const auto sets = gw.CallsOf(WindowOp::SetRenderLimits);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets.back()->word, RenderBackCull);
  EXPECT_EQ(gw.GetRenderLimits(), RenderBackCull);
}

TEST_F(NormalSpecDrawing, SkipCountThinsTheFacesOnlyInWireframe) {
  // Six faces, each with one normal at corner 0.
  std::vector<Point3> pts;
  std::vector<vorn_test::TriFace> tris;
  for (int i = 0; i < 6; ++i) {
    pts.push_back(Point3(10 * i, 0, -10));
    // All three corners of a face share one vertex, and the vertices are ten units apart, so the x
    // of a segment's base tells which face it came from.
    tris.push_back({{i, i, i}});
  }
  vorn_test::BuildMesh(mesh, pts, tris);
  // The corners 1 and 2 have no normal, which gives exactly one segment per face.
  Fill(spec, {Point3(0, 1, 0)}, std::vector<Ids>(6, Ids{0, -1, -1}), std::vector<BYTE>(6, 0));
  struct Case {
    DWORD limits;
    int skip;
    std::vector<float> xs;
  };
  // In wireframe a skip count of n draws every n-th face from face 0 on: 2 gives faces 0, 2 and 4,
  // at x 0, 20 and 40, and 4 gives faces 0 and 4.
  const Case cases[] = {
      {RenderWire, 2, {0, 20, 40}},
      {RenderWire, 4, {0, 40}},
      {RenderWire, 0, {0, 10, 20, 30, 40, 50}},   // a skip count below 1 draws every face
      {RenderWire, -3, {0, 10, 20, 30, 40, 50}},
      {0, 2, {0, 10, 20, 30, 40, 50}},            // not wireframe: every face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip);
    gw.SetRenderLimits(c.limits);
    gw.SetSkipCount(c.skip);
    gw.ClearCalls();
    spec.Display(&gw, false);
    std::vector<float> xs;
    for (const WindowCall* s : gw.CallsOf(WindowOp::AddSegment)) xs.push_back(s->world[0].x);
    EXPECT_EQ(xs, c.xs);
  }
}

TEST_F(NormalSpecDrawing, CornersNamingNothingAreNotDrawn) {
  // Each line breaks one lookup: f0c0 names normal 9 of four, and f1c2 names vertex 77 of four.
  // Those are the two plain normals, so the three others remain, in batch order.
  spec.faces[0].normalId[0] = 9;  // no such normal
  mesh.faces[1].v[2] = 77;        // no such vertex
  spec.Display(&gw, true);
  const std::vector<Segment> all = AllSegments(true);
  ExpectSegments(WindowOp::AddSegment, {all[0], all[1], all[2]});
  // A spec with more records than the mesh has faces draws the faces there are.
  ASSERT_TRUE(spec.SetNumFaces(5));
  gw.ClearCalls();
  spec.Display(&gw, true);
  EXPECT_EQ(gw.CountOf(WindowOp::AddSegment), 3);
}

TEST_F(NormalSpecDrawing, NothingWithoutAParent) {
  spec.parent = nullptr;
  spec.Display(&gw, true);
  // No call at all, not even a change of the render limits, so Display leaves before it touches
  // the window.
  EXPECT_TRUE(gw.Calls().empty());
  HitRegion r = Everything();
  EXPECT_FALSE(spec.HitTest(&gw, &r, 0, hits));
  EXPECT_TRUE(hits.IsEmpty());
  EXPECT_TRUE(spec.GetBoundingBox().IsEmpty());
  // With the parent back, the null window is the only thing missing, so the next two calls try
  // that check by itself.
  spec.parent = &mesh;
  spec.Display(nullptr, true);
  EXPECT_FALSE(spec.HitTest(nullptr, &r, 0, hits));
}

TEST_F(NormalSpecDrawing, HitTestRecordsTheNormalUnderThePoint) {
  // On f0c0's segment, pixels (100..110, 100).
  HitRegion r = PointRegion(106, 101, 3);
  UseRegion(r);
  EXPECT_TRUE(spec.HitTest(&gw, &r, 0, hits));
  const auto recs = Hits();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].index, 0);
  EXPECT_EQ(recs[0].dist, 1u) << "the window's hit distance";
  EXPECT_EQ(recs[0].type, -1);
}

TEST_F(NormalSpecDrawing, HitTestTestsEveryCornerInTheWindowsScreenSpace) {
  HitRegion r = Everything();
  UseRegion(r);
  EXPECT_TRUE(spec.HitTest(&gw, &r, 0, hits));
  // The ids follow corner order, f0c0, f0c1, f0c2, f1c0, f1c2. Normal 0 is recorded twice, once
  // for each corner naming it, so users of the list must expect duplicates.
  EXPECT_EQ(HitIds(Hits()), (std::vector<int>{0, 1, 3, 2, 0}));
  const auto lines = gw.CallsOf(WindowOp::DrawScreenPolyline);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(gw.CountOf(WindowOp::ClearHit), 5) << "each normal is tested on its own";
  // f0c0 from (0,0) to (10,0): screen (100, 99) to (110, 99).
  EXPECT_EQ(lines[0]->screen[0], Point3(100, 99, lines[0]->screen[0].z));
  EXPECT_EQ(lines[0]->screen[1], Point3(110, 99, lines[0]->screen[1].z));
  EXPECT_EQ(lines[0]->closed, 0);
  EXPECT_TRUE(lines[0]->edgeFlags.empty());
  EXPECT_EQ(gw.CountOf(WindowOp::DrawMarker), 0);
}

TEST_F(NormalSpecDrawing, HitFlagsChooseTheNormalsAndCanStopAtTheFirst) {
  struct Case {
    DWORD hitFlags;
    std::vector<int> ids;
  };
  // Normal 2 is the only selected one. Asking for selected and unselected together (0x5) rejects
  // each normal in turn, so the list stays empty and the answer is false.
  const Case cases[] = {
      {0x1, {2}},           // selected only
      {0x4, {0, 1, 3, 0}},  // unselected only
      {0x8, {0}},           // the first hit only
      {0x5, {}},            // both restrictions leave nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hitFlags);
    SubObjHitList list;
    HitRegion r = Everything();
    UseRegion(r);
    EXPECT_EQ(spec.HitTest(&gw, &r, c.hitFlags, list), !c.ids.empty());
    std::vector<int> ids;
    for (auto it = list.begin(); it != list.end(); ++it) ids.push_back(it->index);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(NormalSpecDrawing, HitTestAnswersTrueWhenAnEarlierNormalWasHit) {
  // Only f0c0 is under the point; the last normal tested, f1c2, is not.
  HitRegion r = PointRegion(104, 100, 1);
  UseRegion(r);
  // The hit flag is cleared before each normal, so HitTest has to remember an earlier hit itself;
  // handing back the flag after the loop would answer false here.
  EXPECT_TRUE(spec.HitTest(&gw, &r, 0, hits));
  EXPECT_EQ(HitIds(Hits()), std::vector<int>{0});
  EXPECT_EQ(gw.GetHit(), 0) << "the window's own flag tells of the last normal only";
}

TEST_F(NormalSpecDrawing, HitTestSetsPickLimitsAndRestoresThem) {
  struct Case {
    DWORD old;
    DWORD during;
  };
  // The bits of 0x5001 are set in each row. In the second row 0x26 is taken out and 0x8 is kept.
  // In the third row 0x6 goes, but 0x20 stays when RenderBackCull is on.
  const Case cases[] = {
      {0x0, 0x5001},
      {0x26 | 0x8, 0x5009},
      {RenderBackCull | 0x20 | 0x6, 0x5121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    gw.SetRenderLimits(c.old);
    gw.ClearCalls();
    HitRegion r = Everything();
    UseRegion(r);
    SubObjHitList list;
    spec.HitTest(&gw, &r, 0, list);
    for (const WindowCall* l : gw.CallsOf(WindowOp::DrawScreenPolyline)) EXPECT_EQ(l->renderLimits, c.during);
    EXPECT_EQ(gw.GetRenderLimits(), c.old);
  }
}

TEST_F(NormalSpecDrawing, BackCullingSkipsNormalsPointingAway) {
  // The viewer looks along negative z, so a normal with a negative z points away. Normals 2 and 3
  // have z = 0 and are still tested: a normal seen exactly from the side is not culled. The new
  // vectors keep length one (0.36 + 0.64).
  spec.normals[0] = Point3(0.6f, 0, -0.8f);  // f0c0 and f1c2 point away from the viewer
  spec.normals[1] = Point3(0, 0.6f, 0.8f);
  HitRegion r = Everything();
  UseRegion(r);
  gw.SetRenderLimits(RenderBackCull);
  EXPECT_TRUE(spec.HitTest(&gw, &r, 0, hits));
  // Both corners that use normal 0 are gone, which leaves f0c1, f0c2 and f1c0.
  EXPECT_EQ(HitIds(Hits()), (std::vector<int>{1, 3, 2}));
  SubObjHitList all;
  gw.SetRenderLimits(0);
  spec.HitTest(&gw, &r, 0, all);
  int n = 0;
  for (auto it = all.begin(); it != all.end(); ++it) ++n;
  EXPECT_EQ(n, 5) << "without culling every normal is tested";
}

TEST_F(NormalSpecDrawing, HandlesAreHitTestedAtTheTip) {
  spec.flags |= MeshNormalSpec::kDisplayHandles;
  HitRegion r = Everything();
  UseRegion(r);
  spec.HitTest(&gw, &r, 0, hits);
  const auto markers = gw.CallsOf(WindowOp::DrawMarker);
  ASSERT_EQ(markers.size(), 5u);
  EXPECT_EQ(markers[0]->a, MarkerHandle);
  // The marker sits at the tip (10, 0) of f0c0, which is at screen (110, 99), ten pixels right of
  // the base.
  EXPECT_EQ(markers[0]->screen[0], Point3(110, 99, markers[0]->screen[0].z));
  EXPECT_TRUE(markers[0]->tested);
}

TEST_F(NormalSpecDrawing, BoundingBoxHoldsBasesAndTips) {
  Box3 box = spec.GetBoundingBox();
  // No single segment reaches (40, 40), since the corner at that vertex has no normal: the x of 40
  // comes from vertex 1 and the y of 40 from vertex 2.
  EXPECT_EQ(box.pmin, Point3(0, 0, -10));
  EXPECT_EQ(box.pmax, Point3(40, 40, -10));
  // With selected normals only, f1c0 alone counts, from its base (40, 0) to its tip (30, 0).
  box = spec.GetBoundingBox(nullptr, true);
  EXPECT_EQ(box.pmin, Point3(30, 0, -10));
  EXPECT_EQ(box.pmax, Point3(40, 0, -10));
  Matrix3 tm;
  tm.SetTrans(Point3(1, 2, 3));
  // The box is of the transformed points: (30, 0, -10) moved by (1, 2, 3) gives (31, 2, -7).
  box = spec.GetBoundingBox(&tm, true);
  EXPECT_EQ(box.pmin, Point3(31, 2, -7));
  EXPECT_EQ(box.pmax, Point3(41, 2, -7));
  spec.normalSel.ClearAll();
  EXPECT_TRUE(spec.GetBoundingBox(nullptr, true).IsEmpty());
}

// ---- checks and debug output ------------------------------------------------------------

TEST(NormalSpecChecks, CheckAllDataReportsWhatIsWrong) {
  MeshNormalSpec spec;
  FillSmall(spec);
  {
    Capture capture;
    EXPECT_TRUE(spec.CheckAllData(2)) << "an unspecified corner with id -1 is fine";
    EXPECT_EQ(capture.Text(), "");
  }
  // Three separate faults: id 3 where 0 to 2 are valid, a specified corner with id -1, and below a
  // face count of 5 asked of a spec with 2. The check must go on after the first fault, as the
  // text lists all three.
  spec.faces[0].normalId[2] = 3;
  spec.faces[1].specified = 0x2;
  spec.faces[1].normalId[1] = -1;
  Capture capture;
  EXPECT_FALSE(spec.CheckAllData(5));
  EXPECT_EQ(capture.Text(),
            "MeshNormalSpec: Wrong number of faces.  Should be 5, is 2.\n"
            "MeshNormalSpec: Face 0 has an out-of-range normal index 3\n"
            "MeshNormalSpec: Face 1 has a specified normal of -1\n");
}

TEST(NormalSpecChecks, DebugPrintOfEverything) {
  MeshNormalSpec spec;
  FillSmall(spec);
  Capture capture;
  spec.MyDebugPrint(true);
  // The full print shows every normal and face. Only corner 0 of face 0 is specified, so it is the
  // one index without an underscore, and a missing normal appears as _-1.
  EXPECT_EQ(capture.Text(),
            "MeshNormalSpec Debug Output: 3 normals, 2 faces\n"
            "Normal (Expl)   0: 1.000000, 0.000000, 0.000000\n"
            "Normal (Non )   1: 0.000000, 1.000000, 0.000000\n"
            "Normal (Non )   2: 0.000000, 0.000000, 1.000000\n"
            "Normal Selection:\n"
            " 1 \n"
            "Normal faces: _ before normal index means non-specified.\n"
            "Face   0: 0 _1 _-1 \n"
            "Face   1: _2 _2 _2 \n"
            "\n");
}

TEST(NormalSpecChecks, DebugPrintOfWhatIsFixed) {
  MeshNormalSpec spec;
  FillSmall(spec);
  Capture capture;
  spec.MyDebugPrint(false);
  // The short print keeps only explicit normals and faces with a specified corner, so normals 1
  // and 2 and face 1 are gone. An unspecified corner is an underscore without its index, and the
  // line explaining the underscore is left out. The selection is printed in both forms.
  EXPECT_EQ(capture.Text(),
            "MeshNormalSpec Debug Output: 3 normals, 2 faces\n"
            "Normal (Expl)   0: 1.000000, 0.000000, 0.000000\n"
            "Normal Selection:\n"
            " 1 \n"
            "Face   0: 0 _ _ \n"
            "\n");
}

TEST(NormalSpecChecks, DebugPrintWithNothingFixed) {
  MeshNormalSpec spec;
  Fill(spec, std::vector<Point3>(10, Point3(0, 0, 1)), {{0, 1, 2}}, {0});
  // Nine selected normals are one more than a row of eight holds, so the last one has to start a
  // second row.
  for (int i = 0; i < 9; ++i) spec.normalSel.Set(i);
  Capture capture;
  spec.MyDebugPrint(false);
  EXPECT_EQ(capture.Text(),
            "MeshNormalSpec Debug Output: 10 normals, 1 faces\n"
            "Normal Selection:\n"
            " 0  1  2  3  4  5  6  7 \n"
            " 8 \n"
            "\n");
  capture.Clear();
  MeshNormalSpec empty;
  // An empty spec still prints its headings, but no row below them; in particular no blank
  // selection row appears.
  empty.MyDebugPrint(true);
  EXPECT_EQ(capture.Text(),
            "MeshNormalSpec Debug Output: 0 normals, 0 faces\n"
            "Normal Selection:\n"
            "Normal faces: _ before normal index means non-specified.\n"
            "\n");
}

}  // namespace
