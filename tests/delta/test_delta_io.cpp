// Saving and loading mesh deltas: the chunk sequences Save writes, round
// trips through memory and files that keep every record, the chunks of older
// writers, and stored deltas that are refused or repaired because they name
// counts, channels or elements the delta cannot have.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chunk_bytes.h"
#include "chunk_file.h"
#include "debug_print.h"
#include "delta_fixtures.h"
#include "mesh_channel_model.h"
#include "mesh_delta.h"
#include "recording_save.h"
#include "stream_cuts.h"
#include "test_files.h"
#include "validator_checks.h"

namespace {

using vorn_test::Bits;
using vorn_test::Bytes;
using vorn_test::Cat;
using vorn_test::Chunk;
using vorn_test::F32;
using vorn_test::I32;
using vorn_test::StripDelta;
using vorn_test::Tri;
using vorn_test::U32;

#define EXPECT_SAME_DELTA(a, b) EXPECT_EQ(vorn_test::DeltaDifference(a, b), std::string())

// ---- building deltas and streams ---------------------------------------------------------

// Records every kind of edit into the delta of an 8-vertex, 6-face strip:
// moves, clones and a created vertex, created faces, a remap, a change and a
// smoothing change, deleted vertices and faces, a hidden and a regular map
// channel with their own edits, replacement vertex data, and selections.
void RecordEveryKind(MeshDelta& d) {
  d.Move(1, Point3(0.5f, 0, 0));
  d.Move(4, Point3(0, 0.25f, 1));
  const DWORD sources[2] = {2, UNDEFINED};
  const Point3 offsets[2] = {Point3(0, 0, 1), Point3(4, 5, 6)};
  d.VClone(sources, offsets, 2);  // vertices 8, 9
  const Point3 at(3, 3, 3);
  d.VCreate(&at, 1);  // vertex 10
  const Face faces[2] = {Tri(0, 8, 9), Tri(9, 10, 3, FaceEdgeVis0)};
  d.FCreate(faces, 2);
  const DWORD to[3] = {8, 9, 0};
  d.FRemap(2, 0x3, to);
  d.FChange(1, FaceChangeHidden | FaceChangeMaterial, FaceChangeHidden | (3u << FaceChangeMatIdShift));
  d.FSmooth(3, 0xF, 0x5);
  d.AddMap(-1);
  d.AddMap(1);
  d.Map(1).Set(2, Point3(0.1f, 0.2f, 0.3f));
  const Point3 uv(0.5f, 0.5f, 0);
  d.Map(1).VCreate(&uv, 1);
  const DWORD t[3] = {3, 0, 0};
  d.Map(-1).FRemap(0, 0x1, t);
  d.AddVertexData(1);
  static_cast<float*>(d.vd[1].out->data)[0] = 7.5f;
  const DWORD deadVert = 6;
  d.VDelete(&deadVert, 1);
  const DWORD deadFace = 5;
  d.FDelete(&deadFace, 1);
  d.vsel.Set(0);
  d.vhide.Set(2);
  d.fsel.Set(1);
  d.esel.Set(4);
}

// A strip delta with every kind of edit recorded.
struct RichDelta : StripDelta {
  RichDelta() : StripDelta(8) { RecordEveryKind(d); }
};

Bytes SaveBytes(const MeshDelta& d) {
  MemorySave save;
  EXPECT_EQ(d.Save(&save), IO_OK);
  EXPECT_EQ(save.Finish(), IO_OK);
  return save.Bytes();
}

IOResult LoadBytes(MeshDelta& d, const Bytes& stream) {
  MemoryLoad load;
  if (load.Open(stream.data(), stream.size()) != IO_OK) return IO_ERROR;
  return d.Load(&load);
}

// The chunk payloads of a VertMove, a Face and a BitArray.
Bytes VertMoveRec(DWORD vid, float x, float y, float z) { return Cat({U32(vid), F32(x), F32(y), F32(z)}); }
Bytes FaceRec(DWORD a, DWORD b, DWORD c, DWORD sm = 1, DWORD flags = FaceEdgeVisAll) {
  return Cat({U32(a), U32(b), U32(c), U32(sm), U32(flags)});
}
Bytes FaceRemapRec(DWORD f, DWORD flags, DWORD a, DWORD b, DWORD c) { return Cat({U32(f), U32(flags), U32(a), U32(b), U32(c)}); }
Bytes BitsPayload(int n, std::initializer_list<int> set) {
  std::vector<std::uint32_t> words(static_cast<std::size_t>((n + 31) / 32), 0);
  for (int i : set) words[static_cast<std::size_t>(i / 32)] |= 1u << (i % 32);
  Bytes b = I32(n);
  for (std::uint32_t w : words) b = Cat({b, U32(w)});
  return b;
}

// A stream of the given top-level chunks.
Bytes StreamOf(std::initializer_list<Bytes> chunks) { return vorn_test::Stream(Cat(chunks)); }

// The top-level chunk ids, in order, that `d` saves.
std::vector<USHORT> SavedIds(const MeshDelta& d) {
  vorn_test::RecordingSave save;
  EXPECT_EQ(d.Save(&save), IO_OK);
  EXPECT_EQ(save.Depth(), 0u);
  return save.Ids();
}

// ---- saving ----------------------------------------------------------------------------------

TEST(DeltaSave, ChunkSequencesOfEmptyAndHeldChannelDeltas) {
  Mesh withChannels;
  vorn_test::BuildStrip(withChannels, 5);
  withChannels.setMapSupport(-2, 1);
  withChannels.setMapSupport(1, 1);
  withChannels.setNumMapVerts(1, 7);
  withChannels.setNumVData(2);
  MeshDelta fromMesh(withChannels);
  MeshDelta hiddenOnly;
  hiddenOnly.AddMap(-2);
  ASSERT_EQ(hiddenOnly.mapSupport.GetSize(), 0);
  MeshDelta fresh;

  struct Case {
    const char* name;
    const MeshDelta& d;
    std::vector<USHORT> ids;
  };
  const Case cases[] = {
      {"a new delta", fresh, {0x100, 0x110}},
      {"a delta made from a mesh with channels",
       fromMesh,
       {0x100, 0x110, 0x300, 0x320, 0x324, 0x328, 0x320, 0x324, 0x328, 0x340}},
      // The hidden channel is written also when the map count is 0, so that
      // its edits are not lost.
      {"a delta holding only a hidden channel", hiddenOnly, {0x100, 0x110, 0x320, 0x324, 0x328}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SavedIds(c.d), c.ids);
  }

  vorn_test::RecordingSave save;
  ASSERT_EQ(fromMesh.Save(&save), IO_OK);
  EXPECT_EQ(save.top[0].data, U32(5));
  EXPECT_EQ(save.top[1].data, U32(3));
  EXPECT_EQ(save.top[2].data, I32(withChannels.getNumMaps()));
  EXPECT_EQ(save.top[3].data, I32(-2));
  EXPECT_EQ(save.top[6].data, I32(1));
  EXPECT_EQ(save.top[7].data, U32(7));  // the channel's map-vertex count
}

TEST(DeltaSave, EveryTableAndChannelInItsChunk) {
  RichDelta s;
  EXPECT_DELTA_SOUND(s.d);
  const std::vector<USHORT> expected = {0x100, 0x110, 0x140, 0x130, 0x170, 0x208, 0x210, 0x220, 0x230, 0x270, 0x300,
                                        // channel -1: its created map vertices, faces and remaps
                                        0x320, 0x324, 0x328, 0x334, 0x338, 0x33B,
                                        // channel 1: its map-vertex value too
                                        0x320, 0x324, 0x328, 0x330, 0x334, 0x338, 0x33B,
                                        0x340, 0x360, 0x400, 0x430, 0x410, 0x420};
  EXPECT_EQ(SavedIds(s.d), expected);

  vorn_test::RecordingSave save;
  ASSERT_EQ(s.d.Save(&save), IO_OK);
  // Tables: the count, then the records as they lie in memory.
  EXPECT_EQ(save.Find(0x140)->data, Cat({I32(2), VertMoveRec(1, 0.5f, 0, 0), VertMoveRec(4, 0, 0.25f, 1)}));
  EXPECT_EQ(save.Find(0x130)->data,
            Cat({I32(3), VertMoveRec(2, 0, 0, 1), VertMoveRec(UNDEFINED, 4, 5, 6), VertMoveRec(UNDEFINED, 3, 3, 3)}));
  // Created faces: no source, then the face with internal corners.
  EXPECT_EQ(save.Find(0x208)->data, Cat({I32(2), U32(UNDEFINED), FaceRec(0, 8, 9), U32(UNDEFINED), FaceRec(9, 10, 3, 1, FaceEdgeVis0)}));
  EXPECT_EQ(save.Find(0x210)->data, Cat({I32(1), FaceRemapRec(2, 0x3, 8, 9, 0)}));
  EXPECT_EQ(save.Find(0x320, 0)->data, I32(-1));
  // Channel -1 took the main remap when it was added, then one of its own.
  EXPECT_EQ(save.Find(0x33B, 0)->data, Cat({I32(2), FaceRemapRec(0, 0x1, 3, 0, 0), FaceRemapRec(2, 0x3, 8, 9, 0)}));
  // Replacement data: the channel, then one float per output vertex.
  const vorn_test::RecordedChunk* vdata = save.Find(0x360);
  ASSERT_NE(vdata, nullptr);
  ASSERT_EQ(vdata->data.size(), 4 + 4 * s.d.OutVNum());
  EXPECT_EQ(Bytes(vdata->data.begin(), vdata->data.begin() + 8), Cat({I32(1), F32(7.5f)}));
  // Output vertex 8 is the clone without a source, which starts selected.
  EXPECT_EQ(save.Find(0x400)->data, BitsPayload(static_cast<int>(s.d.OutVNum()), {0, 8}));
}

TEST(DeltaSave, ReportsTheFirstRefusedWrite) {
  RichDelta s;
  vorn_test::FailingSave probe(INT_MAX);
  ASSERT_EQ(s.d.Save(&probe), IO_OK);
  ASSERT_GT(probe.writes, 20);
  for (int failAt : {1, 2, 5, probe.writes / 2, probe.writes}) {
    SCOPED_TRACE(failAt);
    vorn_test::FailingSave failing(failAt);
    EXPECT_EQ(s.d.Save(&failing), IO_ERROR);
    EXPECT_EQ(failing.writes, failAt) << "nothing is written after the refusal";
    EXPECT_EQ(failing.depth, 0) << "every chunk begun is ended";
  }
  EXPECT_EQ(s.d.Save(nullptr), IO_ERROR);
}

// Replacement data that holds fewer elements than the output vertices (a
// caller that wrote the data directly) is written as it is, never read past
// its end; such a chunk then does not fit the delta it is loaded into.
TEST(DeltaSave, WritesOnlyTheReplacementDataItHolds) {
  RichDelta s;
  PerData& data = *s.d.vd[1].out;
  data.setAlloc(3, 1);
  data.count = 3;
  vorn_test::RecordingSave save;
  ASSERT_EQ(s.d.Save(&save), IO_OK);
  EXPECT_EQ(save.Find(0x360)->data.size(), 4u + 3 * 4);
  MeshDelta back;
  VornSDK::Testing::DebugPrintCapture capture;
  EXPECT_EQ(LoadBytes(back, SaveBytes(s.d)), IO_ERROR);
  EXPECT_NE(capture.Text().find("chunk 0x360"), std::string::npos);
  EXPECT_DELTA_SOUND(back);
}

// ---- round trips -------------------------------------------------------------------------------

TEST(DeltaRoundTrip, MemoryKeepsEveryRecordAndSavesTheSameBytes) {
  RichDelta s;
  Mesh withChannels;
  vorn_test::BuildStrip(withChannels, 5);
  withChannels.setMapSupport(0, 1);
  withChannels.setMapSupport(-2, 1);
  withChannels.setNumVData(3);
  MeshDelta fromMesh(withChannels);
  MeshDelta hiddenOnly;
  hiddenOnly.AddMap(-2);
  hiddenOnly.Map(-2).VCreate(nullptr, 2);
  MeshDelta fresh;
  for (const MeshDelta* d : {&s.d, &fromMesh, &hiddenOnly, &fresh}) {
    const Bytes bytes = SaveBytes(*d);
    MeshDelta back;
    VornSDK::Testing::DebugPrintCapture capture;
    ASSERT_EQ(LoadBytes(back, bytes), IO_OK);
    EXPECT_EQ(capture.Text(), "") << "a saved delta needs no repair";
    EXPECT_SAME_DELTA(*d, back);
    EXPECT_DELTA_SOUND(back);
    EXPECT_EQ(SaveBytes(back), bytes);
  }
}

TEST(DeltaRoundTrip, FileKeepsEveryRecord) {
  RichDelta s;
  vorn_test::TempFile file("delta");
  {
    ChunkFileSave save;
    ASSERT_EQ(save.Open(file.path()), IO_OK);
    ASSERT_EQ(s.d.Save(&save), IO_OK);
    ASSERT_EQ(save.Close(), IO_OK);
  }
  ChunkFileLoad load;
  ASSERT_EQ(load.Open(file.path()), IO_OK);
  MeshDelta back;
  ASSERT_EQ(back.Load(&load), IO_OK);
  EXPECT_SAME_DELTA(s.d, back);
  EXPECT_DELTA_SOUND(back);
}

TEST(DeltaRoundTrip, EveryCutStreamIsRefused) {
  RichDelta s;
  EXPECT_TRUE(vorn_test::EveryCutIsRefused(SaveBytes(s.d), [](ILoad& load) {
    MeshDelta d;
    return d.Load(&load);
  }));
}

// ---- loading ----------------------------------------------------------------------------------

TEST(DeltaLoad, IntoAUsedDeltaStartsFromNothing) {
  const Bytes small = StreamOf({Chunk(0x100, U32(3)), Chunk(0x110, U32(1))});
  MeshDelta fresh;
  ASSERT_EQ(LoadBytes(fresh, small), IO_OK);
  RichDelta s;
  ASSERT_EQ(LoadBytes(s.d, small), IO_OK);
  EXPECT_SAME_DELTA(s.d, fresh);
  EXPECT_EQ(s.d.mapSupport.GetSize(), 0);
  EXPECT_EQ(s.d.vdSupport.GetSize(), 0);
  EXPECT_FALSE(s.d.HasMapChannels());
  EXPECT_EQ(s.d.vnum, 3u);
  EXPECT_EQ(s.d.vsel.GetSize(), 3);
  EXPECT_EQ(s.d.esel.GetSize(), 3);
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaLoad, OlderCreatedVerticesAndFaces) {
  const Bytes stream = StreamOf({
      Chunk(0x100, U32(4)),
      Chunk(0x110, U32(2)),
      Chunk(0x130, Cat({I32(3), VertMoveRec(0, 1, 0, 0), VertMoveRec(1, 0, 1, 0), VertMoveRec(2, 0, 0, 1)})),
      Chunk(0x120, Cat({I32(2), F32(5), F32(6), F32(7), F32(8), F32(9), F32(10)})),
      Chunk(0x200, Cat({I32(1), FaceRec(0, 4, 5, 2, FaceEdgeVis1)})),
  });
  MeshDelta d;
  ASSERT_EQ(LoadBytes(d, stream), IO_OK);
  ASSERT_EQ(d.vClone.Count(), 5);
  EXPECT_EQ(vorn_test::Vids(d.vClone), (std::vector<DWORD>{UNDEFINED, UNDEFINED, 0, 1, 2}));
  EXPECT_EQ(d.vClone[0].dv, Point3(5, 6, 7));
  EXPECT_EQ(d.vClone[1].dv, Point3(8, 9, 10));
  EXPECT_EQ(d.vClone[4].dv, Point3(0, 0, 1));
  ASSERT_EQ(d.fCreate.Count(), 1);
  EXPECT_EQ(d.fCreate[0].sourceFace, UNDEFINED);
  EXPECT_EQ(vorn_test::Corners(d.fCreate[0].face), (std::vector<DWORD>{0, 4, 5}));
  EXPECT_EQ(d.fCreate[0].face.smGroup, 2u);
  // The selections come back at the output counts.
  EXPECT_EQ(d.vsel.GetSize(), 9);
  EXPECT_EQ(d.vhide.GetSize(), 9);
  EXPECT_EQ(d.fsel.GetSize(), 3);
  EXPECT_EQ(d.esel.GetSize(), 9);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaLoad, MapRemapsAreReadFrom0x33BOnly) {
  const Bytes remap = Cat({I32(1), FaceRemapRec(1, 0x2, 0, 2, 0)});
  auto streamWith = [&](USHORT id) {
    return StreamOf({Chunk(0x100, U32(3)), Chunk(0x110, U32(2)), Chunk(0x320, I32(-1)), Chunk(0x324, U32(3)),
                     Chunk(0x328, U32(2)), Chunk(id, remap)});
  };
  MeshDelta d;
  ASSERT_EQ(LoadBytes(d, streamWith(0x33B)), IO_OK);
  ASSERT_TRUE(d.GetMapSupport(-1));
  ASSERT_EQ(d.Map(-1).fRemap.Count(), 1);
  EXPECT_EQ(d.Map(-1).fRemap[0].v[1], 2u);
  ASSERT_EQ(LoadBytes(d, streamWith(0x33C)), IO_OK);
  EXPECT_TRUE(d.GetMapSupport(-1));
  EXPECT_EQ(d.Map(-1).fRemap.Count(), 0);
  EXPECT_DELTA_SOUND(d);
}

// Map chunks read for a channel the delta ends up not holding (those before
// any channel chunk go to channel -1) are not kept, so adding the channel
// later starts it afresh.
TEST(DeltaLoad, ChannelsNotHeldKeepNothing) {
  const Bytes stream = StreamOf({Chunk(0x100, U32(3)), Chunk(0x110, U32(1)), Chunk(0x324, U32(9)),
                                 Chunk(0x334, Cat({I32(1), F32(1), F32(1), F32(1)})),
                                 Chunk(0x33B, Cat({I32(1), FaceRemapRec(0, 0x1, 9, 0, 0)}))});
  MeshDelta d;
  ASSERT_EQ(LoadBytes(d, stream), IO_OK);
  EXPECT_FALSE(d.GetMapSupport(-1));
  d.AddMap(-1);
  EXPECT_EQ(d.Map(-1).vnum, 3u);
  EXPECT_EQ(d.Map(-1).vCreate.Count(), 0);
  EXPECT_EQ(d.Map(-1).fRemap.Count(), 0);
  EXPECT_DELTA_SOUND(d);
}

// A second replacement-data chunk of one channel replaces the first (whose
// storage is freed, which the sanitizer build checks).
TEST(DeltaLoad, LaterReplacementDataOfAChannelReplacesTheEarlier) {
  const Bytes stream = StreamOf({Chunk(0x100, U32(2)), Chunk(0x340, BitsPayload(1, {0})),
                                 Chunk(0x360, Cat({I32(0), F32(1), F32(2)})), Chunk(0x360, Cat({I32(0), F32(3), F32(4)}))});
  MeshDelta d;
  ASSERT_EQ(LoadBytes(d, stream), IO_OK);
  ASSERT_NE(d.vd[0].out, nullptr);
  EXPECT_EQ(vorn_test::Floats(*d.vd[0].out), (std::vector<float>{3, 4}));
  EXPECT_DELTA_SOUND(d);
}

// Counts a chunk cannot hold or the delta cannot number, channel numbers it
// has no slot for and sets that do not load refuse the load; what was read
// stays a sound delta.
TEST(DeltaLoad, BadCountsAndChannelsAreRefused) {
  // The most vertices (faces) a stored delta may number, input and created
  // together: every set sized by them stays small.
  constexpr std::uint32_t kLimit = 1u << 28;
  const Bytes counts = Cat({Chunk(0x100, U32(3)), Chunk(0x110, U32(2))});
  struct Case {
    const char* name;
    Bytes body;
    const char* reason;
  };
  const Case cases[] = {
      {"negative table count", Cat({counts, Chunk(0x140, I32(-1))}), "chunk 0x140: negative count"},
      {"count beyond the chunk", Cat({counts, Chunk(0x140, Cat({I32(2), VertMoveRec(0, 1, 1, 1)}))}),
       "chunk 0x140: count exceeds the chunk"},
      {"record cut short", Cat({counts, Chunk(0x208, Cat({I32(1), Bytes(10, 0)}))}), "chunk 0x208: count exceeds"},
      {"input vertex count beyond the limit", Chunk(0x100, U32(kLimit + 1)), "chunk 0x100: input count too large"},
      {"input vertex count near the range's end", Chunk(0x100, U32(0xFFFFFFFFu)), "chunk 0x100: input count too large"},
      {"input face count beyond the limit", Chunk(0x110, U32(kLimit + 1)), "chunk 0x110: input count too large"},
      {"clones beyond the limit", Cat({Chunk(0x100, U32(kLimit)), Chunk(0x130, Cat({I32(1), VertMoveRec(0, 0, 0, 0)}))}),
       "chunk 0x130: more records than the delta can number"},
      {"input count after clones beyond the limit",
       Cat({Chunk(0x130, Cat({I32(1), VertMoveRec(0, 0, 0, 0)})), Chunk(0x100, U32(kLimit))}), "chunk 0x100: input count"},
      {"older created vertices beyond the limit",
       Cat({Chunk(0x100, U32(kLimit)), Chunk(0x120, Cat({I32(1), F32(0), F32(0), F32(0)}))}), "chunk 0x120: more records"},
      {"created faces beyond the limit",
       Cat({Chunk(0x110, U32(kLimit)), Chunk(0x208, Cat({I32(1), U32(UNDEFINED), FaceRec(0, 0, 0)}))}),
       "chunk 0x208: more records"},
      {"older created faces beyond the limit",
       Cat({Chunk(0x110, U32(kLimit)), Chunk(0x200, Cat({I32(1), FaceRec(0, 0, 0)}))}), "chunk 0x200: more records"},
      {"negative map count", Cat({counts, Chunk(0x300, I32(-1))}), "chunk 0x300: map count out of range"},
      {"map count above the channels a mesh has", Cat({counts, Chunk(0x300, I32(101))}), "chunk 0x300: map count"},
      {"channel below -2", Cat({counts, Chunk(0x320, I32(-3))}), "chunk 0x320: map channel outside the map count"},
      {"channel at the map count", Cat({counts, Chunk(0x300, I32(2)), Chunk(0x320, I32(2))}), "chunk 0x320"},
      {"regular channel without a map count", Cat({counts, Chunk(0x320, I32(0))}), "chunk 0x320"},
      {"channel chunk after its channel went",
       Cat({counts, Chunk(0x300, I32(3)), Chunk(0x320, I32(2)), Chunk(0x300, I32(1)), Chunk(0x324, U32(5))}),
       "chunk 0x324: no current map channel"},
      {"map table after its channel went",
       Cat({counts, Chunk(0x300, I32(3)), Chunk(0x320, I32(2)), Chunk(0x300, I32(1)),
            Chunk(0x334, Cat({I32(1), F32(0), F32(0), F32(0)}))}),
       "chunk 0x334: no current map channel"},
      {"vertex data without channels", Cat({counts, Chunk(0x360, Cat({I32(0), F32(1), F32(1), F32(1)}))}),
       "chunk 0x360: names no vertex-data channel"},
      {"vertex data of a channel beyond the count",
       Cat({counts, Chunk(0x340, BitsPayload(2, {0, 1})), Chunk(0x360, Cat({I32(2), F32(1), F32(1), F32(1)}))}),
       "chunk 0x360: names no vertex-data channel"},
      {"negative vertex-data channel",
       Cat({counts, Chunk(0x340, BitsPayload(2, {0, 1})), Chunk(0x360, Cat({I32(-1), F32(1), F32(1), F32(1)}))}),
       "chunk 0x360: names no"},
      {"vertex data short of the vertices",
       Cat({counts, Chunk(0x340, BitsPayload(1, {0})), Chunk(0x360, Cat({I32(0), F32(1), F32(1)}))}),
       "chunk 0x360: chunk holds fewer values than the delta has vertices"},
      {"deletion set that does not load", Cat({counts, Chunk(0x170, I32(1000))}), "chunk 0x170: set does not load"},
      {"selection that does not load", Cat({counts, Chunk(0x400, I32(-4))}), "chunk 0x400: set does not load"},
      {"support set that does not load", Cat({counts, Chunk(0x340, I32(64))}), "chunk 0x340: set does not load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshDelta d;
    VornSDK::Testing::DebugPrintCapture capture;
    EXPECT_EQ(LoadBytes(d, vorn_test::Stream(c.body)), IO_ERROR);
    EXPECT_NE(capture.Text().find(std::string("MeshDelta::Load: ") + c.reason), std::string::npos) << capture.Text();
    EXPECT_DELTA_SOUND(d);
  }
}

// A refused chunk ends the load; what came before it is kept, settled.
TEST(DeltaLoad, RefusalKeepsWhatWasReadBefore) {
  const Bytes stream = StreamOf({Chunk(0x100, U32(4)), Chunk(0x110, U32(2)),
                                 Chunk(0x140, Cat({I32(1), VertMoveRec(3, 1, 2, 3)})), Chunk(0x320, I32(7)),
                                 Chunk(0x230, Cat({I32(1), U32(0), U32(1), U32(1)}))});
  MeshDelta d;
  VornSDK::Testing::DebugPrintCapture capture;
  ASSERT_EQ(LoadBytes(d, stream), IO_ERROR);
  ASSERT_EQ(d.vMove.Count(), 1);
  EXPECT_EQ(d.vMove[0].dv, Point3(1, 2, 3));
  EXPECT_EQ(d.fSmooth.Count(), 0);
  EXPECT_EQ(d.vsel.GetSize(), 4);
  EXPECT_DELTA_SOUND(d);
}

// Indices that name elements the delta does not have are brought into range
// after the chunks, the way the recorders would have left them.
TEST(DeltaLoad, IndicesNamingMissingElementsAreRepaired) {
  const Bytes counts = Cat({Chunk(0x100, U32(4)), Chunk(0x110, U32(2))});
  struct Case {
    const char* name;
    Bytes body;
    std::function<void(const MeshDelta&)> check;
  };
  const Case cases[] = {
      {"moves out of order, twice for one vertex, and of a missing vertex",
       Cat({counts, Chunk(0x140, Cat({I32(4), VertMoveRec(3, 1, 0, 0), VertMoveRec(1, 0, 1, 0), VertMoveRec(3, 0, 0, 1),
                                      VertMoveRec(4, 9, 9, 9)}))}),
       [](const MeshDelta& d) {
         EXPECT_EQ(vorn_test::Vids(d.vMove), (std::vector<DWORD>{1, 3}));
         EXPECT_EQ(d.vMove[1].dv, Point3(1, 0, 1));
       }},
      {"clone of a missing vertex",
       Cat({counts, Chunk(0x130, Cat({I32(2), VertMoveRec(3, 1, 0, 0), VertMoveRec(4, 2, 0, 0)}))}),
       [](const MeshDelta& d) { EXPECT_EQ(vorn_test::Vids(d.vClone), (std::vector<DWORD>{3, UNDEFINED})); }},
      {"created face on missing vertices, copied from a missing face",
       Cat({counts, Chunk(0x130, Cat({I32(1), VertMoveRec(0, 0, 0, 0)})),
            Chunk(0x208, Cat({I32(1), U32(2), FaceRec(4, 5, 1)}))}),
       [](const MeshDelta& d) {
         ASSERT_EQ(d.fCreate.Count(), 1);
         EXPECT_EQ(vorn_test::Corners(d.fCreate[0].face), (std::vector<DWORD>{4, 0, 1}));
         EXPECT_EQ(d.fCreate[0].sourceFace, UNDEFINED);
       }},
      {"created faces without any vertex",
       Cat({Chunk(0x110, U32(2)), Chunk(0x208, Cat({I32(1), U32(0), FaceRec(0, 0, 0)}))}),
       [](const MeshDelta& d) {
         EXPECT_EQ(d.fCreate.Count(), 0);
         EXPECT_EQ(d.fsel.GetSize(), 2);
       }},
      {"remaps of a missing face and onto a missing vertex",
       Cat({counts, Chunk(0x210, Cat({I32(3), FaceRemapRec(1, 0x7, 0, 9, 3), FaceRemapRec(0, 0x1, 2, 0, 0),
                                      FaceRemapRec(2, 0x1, 1, 1, 1)}))}),
       [](const MeshDelta& d) {
         EXPECT_EQ(vorn_test::Fids(d.fRemap), (std::vector<DWORD>{0, 1}));
         EXPECT_EQ(d.fRemap[1].flags, 0x5u);
       }},
      {"face changes and smoothing of missing faces, out of order",
       Cat({counts, Chunk(0x220, Cat({I32(3), U32(1), U32(FaceChangeEdgeVis0), U32(FaceChangeEdgeVis0), U32(1),
                                      U32(FaceChangeHidden), U32(FaceChangeHidden), U32(7), U32(1), U32(0)})),
            Chunk(0x230, Cat({I32(2), U32(5), U32(1), U32(1), U32(0), U32(2), U32(2)}))}),
       [](const MeshDelta& d) {
         ASSERT_EQ(vorn_test::Fids(d.fChange), (std::vector<DWORD>{1}));
         EXPECT_EQ(d.fChange[0].flags, FaceChangeEdgeVis0 | FaceChangeHidden);
         EXPECT_EQ(vorn_test::Fids(d.fSmooth), (std::vector<DWORD>{0}));
       }},
      {"deletion sets of other sizes than the input",
       Cat({counts, Chunk(0x170, BitsPayload(40, {1, 30})), Chunk(0x270, BitsPayload(1, {0}))}),
       [](const MeshDelta& d) {
         EXPECT_EQ(d.vDelete.GetSize(), 4);
         EXPECT_EQ(vorn_test::SetBits(d.vDelete), (std::vector<int>{1}));
         EXPECT_EQ(d.fDelete.GetSize(), 2);
         EXPECT_EQ(d.OutVNum(), 3u);
         EXPECT_EQ(d.OutFNum(), 1u);
         EXPECT_EQ(d.vsel.GetSize(), 3);
       }},
      {"selections of other sizes than the output",
       Cat({counts, Chunk(0x400, BitsPayload(2, {1})), Chunk(0x410, BitsPayload(40, {2, 39}))}),
       [](const MeshDelta& d) {
         EXPECT_EQ(vorn_test::SetBits(d.vsel), (std::vector<int>{1}));
         EXPECT_EQ(vorn_test::SetBits(d.esel), (std::vector<int>{2}));
       }},
      {"map channel entries and corners naming missing map elements",
       Cat({counts, Chunk(0x320, I32(-2)), Chunk(0x324, U32(3)), Chunk(0x328, U32(2)),
            Chunk(0x330, Cat({I32(2), VertMoveRec(3, 1, 1, 1), VertMoveRec(0, 2, 2, 2)})),
            Chunk(0x33B, Cat({I32(2), FaceRemapRec(1, 0x3, 2, 3, 0), FaceRemapRec(2, 0x1, 0, 0, 0)}))}),
       [](const MeshDelta& d) {
         ASSERT_TRUE(d.GetMapSupport(-2));
         EXPECT_EQ(vorn_test::Vids(d.Map(-2).vSet), (std::vector<DWORD>{0}));
         ASSERT_EQ(vorn_test::Fids(d.Map(-2).fRemap), (std::vector<DWORD>{1}));
         EXPECT_EQ(d.Map(-2).fRemap[0].flags, 0x1u);
       }},
      {"map channel whose created map faces do not match the created faces",
       Cat({counts, Chunk(0x208, Cat({I32(1), U32(UNDEFINED), FaceRec(0, 1, 2)})), Chunk(0x300, I32(2)),
            Chunk(0x320, I32(1)), Chunk(0x324, U32(4)), Chunk(0x320, I32(0)), Chunk(0x324, U32(4)),
            Chunk(0x338, Cat({I32(1), U32(0), U32(1), U32(7)}))}),
       [](const MeshDelta& d) {
         EXPECT_FALSE(d.GetMapSupport(1));
         ASSERT_TRUE(d.GetMapSupport(0));
         EXPECT_EQ(vorn_test::Corners(d.Map(0).fCreate[0]), (std::vector<DWORD>{0, 1, UNDEFINED}));
       }},
      {"replacement data that no longer fits the vertices",
       Cat({Chunk(0x100, U32(2)), Chunk(0x340, BitsPayload(2, {0, 1})), Chunk(0x360, Cat({I32(1), F32(4), F32(5)})),
            Chunk(0x100, U32(3))}),
       [](const MeshDelta& d) {
         EXPECT_TRUE(d.vdSupport[1]);
         EXPECT_EQ(d.vd[1].out, nullptr);
       }},
      {"support set beyond the channels a mesh has", Cat({counts, Chunk(0x340, BitsPayload(150, {3, 99, 120}))}),
       [](const MeshDelta& d) {
         EXPECT_EQ(d.vdSupport.GetSize(), 100);
         EXPECT_EQ(vorn_test::SetBits(d.vdSupport), (std::vector<int>{3, 99}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshDelta d;
    VornSDK::Testing::DebugPrintCapture capture;
    ASSERT_EQ(LoadBytes(d, vorn_test::Stream(c.body)), IO_OK);
    EXPECT_DELTA_SOUND(d);
    c.check(d);
    // Selections sized to the output are no finding; every other repair is.
    if (std::string(c.name).find("selections") == std::string::npos) {
      EXPECT_NE(capture.Text().find("MeshDelta::Load: "), std::string::npos) << "the repair is reported";
    }
  }
}

// ---- random edits -----------------------------------------------------------------------------

// The mesh with every channel, and a delta of it holding the property
// test's random edit of `seed` (with replacement data of channel 0 for odd
// seeds).
struct EditedMesh {
  std::vector<std::string> log;  // written by the mesh's face-data channel
  Mesh mesh;
  MeshDelta d;
};

std::unique_ptr<EditedMesh> RandomEditOf(unsigned seed) {
  auto e = std::make_unique<EditedMesh>();
  vorn_test::BuildEveryChannelMesh(e->mesh, &e->log);
  e->d.InitToMesh(e->mesh);
  std::mt19937 rng(seed);
  vorn_test::RecordRandomEdit(e->d, rng);
  if (seed % 2 == 1) e->d.AddVertexData(0, &e->mesh);
  return e;
}

std::unique_ptr<MeshDelta> RandomEdit(unsigned seed) {
  auto e = RandomEditOf(seed);
  auto d = std::make_unique<MeshDelta>();
  EXPECT_EQ(LoadBytes(*d, SaveBytes(e->d)), IO_OK);
  return d;
}

Bytes MeshBytes(Mesh& mesh) {
  MemorySave save;
  EXPECT_EQ(mesh.Save(&save), IO_OK);
  EXPECT_EQ(save.Finish(), IO_OK);
  return save.Bytes();
}

// A loaded delta records the same edit as the one saved, saves the same
// bytes, and applied to the mesh gives the same mesh, over many random edits.
TEST(DeltaRoundTrip, RandomEditsOfAMeshWithEveryChannelApplyAlike) {
  int failures = 0;
  for (unsigned seed = 1; seed <= 400 && failures < 5; ++seed) {
    SCOPED_TRACE(seed);
    std::unique_ptr<EditedMesh> original = RandomEditOf(seed);
    std::unique_ptr<EditedMesh> other = RandomEditOf(seed);  // the same mesh, to apply the loaded delta to
    const Bytes bytes = SaveBytes(original->d);
    MeshDelta back;
    VornSDK::Testing::DebugPrintCapture capture;
    ASSERT_EQ(LoadBytes(back, bytes), IO_OK);
    EXPECT_EQ(capture.Text(), "") << "a saved delta needs no repair";
    const std::string diff = vorn_test::DeltaDifference(original->d, back);
    EXPECT_EQ(diff, "");
    EXPECT_EQ(SaveBytes(back), bytes);
    original->d.Apply(original->mesh);
    back.Apply(other->mesh);
    EXPECT_MESH_VALID(other->mesh);
    const bool same = MeshBytes(original->mesh) == MeshBytes(other->mesh);
    EXPECT_TRUE(same) << "the loaded delta applied differently";
    if (!diff.empty() || !same) ++failures;
  }
}

// ---- fuzzing seeds -------------------------------------------------------------------------------

// The committed seeds of fuzz_delta_load, each with the bytes it holds:
// saved deltas of every kind of edit, and the chunks of older writers.
struct Seed {
  const char* file;
  std::function<Bytes()> bytes;
};

std::vector<Seed> Seeds() {
  return {
      {"empty.bin", [] { return SaveBytes(MeshDelta()); }},
      {"every_kind.bin", [] { return SaveBytes(RichDelta().d); }},
      {"hidden_map.bin",
       [] {
         MeshDelta d;
         d.AddMap(-2);
         d.Map(-2).vnum = 3;
         d.Map(-2).Set(1, Point3(1, 2, 3));
         d.Map(-2).VCreate(nullptr, 2);
         return SaveBytes(d);
       }},
      // Saved deltas of the property test's random edits of a mesh with
      // every channel.
      {"edit_1.bin", [] { return SaveBytes(*RandomEdit(1)); }},
      {"edit_2.bin", [] { return SaveBytes(*RandomEdit(2)); }},
      {"edit_3.bin", [] { return SaveBytes(*RandomEdit(3)); }},
      {"edit_4.bin", [] { return SaveBytes(*RandomEdit(4)); }},
      {"old_chunks.bin",
       [] {
         return StreamOf({Chunk(0x100, U32(4)), Chunk(0x110, U32(2)), Chunk(0x130, Cat({I32(1), VertMoveRec(0, 1, 0, 0)})),
                          Chunk(0x120, Cat({I32(1), F32(5), F32(6), F32(7)})), Chunk(0x200, Cat({I32(1), FaceRec(0, 4, 5)}))});
       }},
  };
}

TEST(DeltaLoad, SeedCorpusLoadsCleanly) {
  const std::filesystem::path dir = std::filesystem::path(VORN_SOURCE_DIR) / "tests/fuzz/corpus/delta_load";
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.file);
    std::ifstream in(dir / seed.file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, seed.bytes()) << "the seed is what the saver writes today";
    EXPECT_LT(bytes.size(), 4096u) << "seeds stay within the fuzzer's input length";
    MeshDelta d;
    EXPECT_EQ(LoadBytes(d, bytes), IO_OK);
    EXPECT_DELTA_SOUND(d);
  }
}

// Writes the seed corpus. Run once by hand after a format change, from the
// source folder: VORN_SEED_DIR=tests/fuzz/corpus/delta_load delta_test_delta_io
// --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus'
TEST(DeltaLoad, DISABLED_WriteSeedCorpus) {
  const char* dir = std::getenv("VORN_SEED_DIR");
  ASSERT_NE(dir, nullptr);
  for (const Seed& seed : Seeds()) {
    const Bytes bytes = seed.bytes();
    std::ofstream out(std::filesystem::path(dir) / seed.file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
