// The chunk reader every loader reads through: the chunks it visits, what it
// answers and prints when a chunk is bad, and that it leaves no chunk open.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "chunk_bytes.h"
#include "chunk_file.h"
#include "debug_print.h"
#include "mesh/chunk_rw.h"

namespace {

using vorn_test::Bytes;
using vorn_test::Cat;
using vorn_test::Chunk;
using vorn_test::I32;
using vorn_test::Stream;
using VornMeshDetail::ChunkReader;
using Capture = VornSDK::Testing::DebugPrintCapture;

// A stream whose one top-level chunk 0x7 holds `inner`, opened and entered:
// the reader then works on the level inside 0x7.
class InsideOneChunk {
 public:
  explicit InsideOneChunk(const Bytes& inner) : bytes_(Stream(Chunk(0x7, inner))) {
    EXPECT_EQ(load.Open(bytes_.data(), bytes_.size()), IO_OK);
    EXPECT_EQ(load.OpenChunk(), IO_OK);
  }
  MemoryLoad load;

 private:
  Bytes bytes_;
};

TEST(ChunkReader, VisitsTheChunksOfItsLevelInOrderAndClosesEach) {
  InsideOneChunk s(Cat({Chunk(0x10, Chunk(0x99, I32(1))), Chunk(0x11, I32(2)), Chunk(0x12, Bytes{})}));
  ChunkReader reader(&s.load, "Test::Load");
  std::vector<USHORT> seen;
  std::vector<ULONG64> leftAfter;
  const IOResult r = reader.ForEachChunk(
      [&](USHORT id) {
        seen.push_back(id);
        return IO_OK;  // nothing read: the reader skips what is left
      },
      [&](USHORT) {
        leftAfter.push_back(s.load.RemainingInChunk());
        return IO_OK;
      });
  EXPECT_EQ(r, IO_OK);
  EXPECT_EQ(seen, (std::vector<USHORT>{0x10, 0x11, 0x12})) << "nested chunks are the reader's of the next level";
  EXPECT_EQ(leftAfter, (std::vector<ULONG64>{2 * kChunkHeaderSize + 4, kChunkHeaderSize, 0}))
      << "the hook after a chunk sees the level it lies in";
  EXPECT_EQ(s.load.CurChunkID(), 0x7) << "back at the level it started at";
}

TEST(ChunkReader, ABadChunkEndsTheLevelWithAReasonAndLeavesNoChunkOpen) {
  enum Fault { kNone, kReadFails, kReadThrows, kHookFails };
  struct Case {
    const char* name;
    Bytes inner;
    Fault fault;
    IOResult result;
    std::vector<USHORT> seen;
    std::string printed;
  };
  const Bytes two = Cat({Chunk(0x21, I32(1)), Chunk(0x22, I32(2))});
  const Case cases[] = {
      {"a header cut short", Cat({Chunk(0x21, I32(1)), Bytes{0x22, 0x00, 0x04}}), kNone, IO_ERROR, {0x21},
       "Test::Load: malformed chunk header\n"},
      {"a header claiming more than its parent", Cat({Chunk(0x21, I32(1)), Bytes{0x22, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}}),
       kNone, IO_ERROR, {0x21}, "Test::Load: malformed chunk header\n"},
      {"a chunk the loader refuses", two, kReadFails, IO_ERROR, {0x21}, ""},
      {"storage that cannot be had", two, kReadThrows, IO_ERROR, {0x21},
       "Test::Load: chunk 0x21: storage could not be had\n"},
      {"a chunk refused by what follows it", two, kHookFails, IO_ERROR, {0x21}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InsideOneChunk s(c.inner);
    ChunkReader reader(&s.load, "Test::Load");
    std::vector<USHORT> seen;
    Capture capture;
    const IOResult r = reader.ForEachChunk(
        [&](USHORT id) {
          seen.push_back(id);
          if (c.fault == kReadThrows) throw std::bad_alloc();
          return c.fault == kReadFails ? IO_ERROR : IO_OK;
        },
        [&](USHORT) { return c.fault == kHookFails ? IO_ERROR : IO_OK; });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(seen, c.seen) << "nothing is read after the first failure";
    EXPECT_EQ(capture.Text(), c.printed);
    EXPECT_EQ(s.load.CurChunkID(), 0x7) << "every chunk opened was closed";
  }
}

TEST(ChunkReader, ACountIsCheckedAgainstWhatItsChunkHolds) {
  struct Case {
    const char* name;
    Bytes payload;
    IOResult result;
    std::int32_t count;
    std::string printed;
  };
  const Case cases[] = {
      {"a count the chunk holds", Cat({I32(2), Bytes(8, 0)}), IO_OK, 2, ""},
      {"a count of nothing", I32(0), IO_OK, 0, ""},
      {"a negative count", Cat({I32(-1), Bytes(8, 0)}), IO_ERROR, -1, "Test::Load: chunk 0x30: negative count\n"},
      {"a count beyond the chunk", Cat({I32(3), Bytes(8, 0)}), IO_ERROR, 3,
       "Test::Load: chunk 0x30: count exceeds the chunk\n"},
      {"a count cut short", Bytes{1, 0}, IO_ERROR, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InsideOneChunk s(Chunk(0x30, c.payload));
    ChunkReader reader(&s.load, "Test::Load");
    std::int32_t count = 99;
    Capture capture;
    EXPECT_EQ(reader.ForEachChunk([&](USHORT id) { return reader.ReadCount(id, 4, count); }), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(capture.Text(), c.printed);
  }
}

TEST(ChunkReader, AFormattedReasonNamesTheLoader) {
  MemoryLoad load;
  ChunkReader reader(&load, "Test::Load");
  Capture capture;
  EXPECT_EQ(reader.RejectWith("%d records do not fit", 12), IO_ERROR);
  EXPECT_EQ(capture.Text(), "Test::Load: 12 records do not fit\n");
}

}  // namespace
