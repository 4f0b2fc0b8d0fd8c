#include "chunk_file.h"

#include "bitarray.h"
#include "chunk_bytes.h"
#include "stream_cuts.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vorn_test::AsVersion1;
using vorn_test::Bytes;

// ---------------------------------------------------------------------------
// Files

using vorn_test::TempFile;

fs::path TestDir() { return vorn_test::TestTempDir(); }

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::uint8_t* data, std::size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// ---------------------------------------------------------------------------
// A chunk tree described as data: each node's raw bytes come first, then its
// children, which is how the library's savers mix data and sub-chunks.

struct Node {
  USHORT id;
  Bytes data;
  std::vector<Node> children;
};

Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

std::uint64_t EncodedSize(const Node& n) {
  std::uint64_t s = kChunkHeaderSize + n.data.size();
  for (const Node& c : n.children) s += EncodedSize(c);
  return s;
}

void WriteTree(ISave& save, const std::vector<Node>& level) {
  for (const Node& n : level) {
    save.BeginChunk(n.id);
    ULONG written = 12345;
    ASSERT_EQ(save.Write(n.data.data(), static_cast<ULONG>(n.data.size()), &written), IO_OK);
    ASSERT_EQ(written, n.data.size());
    WriteTree(save, n.children);
    save.EndChunk();
  }
}

::testing::AssertionResult ReadLevel(ILoad& load, const std::vector<Node>& level);

// Opens the next chunk and checks it, its data and its children against `n`.
::testing::AssertionResult ReadNode(ILoad& load, const Node& n) {
  if (IOResult r = load.OpenChunk(); r != IO_OK)
    return ::testing::AssertionFailure() << "OpenChunk for 0x" << std::hex << n.id << " answered " << r;
  if (load.CurChunkID() != n.id)
    return ::testing::AssertionFailure() << "id 0x" << std::hex << load.CurChunkID() << ", expected 0x" << n.id;
  const std::uint64_t length = EncodedSize(n) - kChunkHeaderSize;
  if (load.CurChunkLength() != length || load.RemainingInChunk() != length)
    return ::testing::AssertionFailure() << "chunk 0x" << std::hex << n.id << std::dec << " length "
                                         << load.CurChunkLength() << " remaining " << load.RemainingInChunk()
                                         << ", expected " << length;
  Bytes got(n.data.size());
  ULONG nread = 0;
  if (IOResult r = load.Read(got.data(), static_cast<ULONG>(got.size()), &nread); r != IO_OK)
    return ::testing::AssertionFailure() << "Read answered " << r;
  if (nread != got.size() || got != n.data) return ::testing::AssertionFailure() << "data of 0x" << std::hex << n.id;
  if (load.RemainingInChunk() != length - n.data.size())
    return ::testing::AssertionFailure() << "remaining after data " << load.RemainingInChunk();
  if (auto sub = ReadLevel(load, n.children); !sub) return sub;
  if (load.RemainingInChunk() != 0) return ::testing::AssertionFailure() << "bytes left in 0x" << std::hex << n.id;
  if (IOResult r = load.CloseChunk(); r != IO_OK) return ::testing::AssertionFailure() << "CloseChunk answered " << r;
  return ::testing::AssertionSuccess();
}

// Reads every chunk of the current level and then expects IO_END.
::testing::AssertionResult ReadLevel(ILoad& load, const std::vector<Node>& level) {
  for (const Node& n : level)
    if (auto r = ReadNode(load, n); !r) return r;
  if (IOResult r = load.OpenChunk(); r != IO_END)
    return ::testing::AssertionFailure() << "level end: OpenChunk answered " << r;
  return ::testing::AssertionSuccess();
}

// Three levels with data before sub-chunks, empty chunks, the extreme ids, and
// one payload larger than the file buffers, so the file writer must patch a
// header that has already left its buffer and both file sides take their
// direct path for large blocks.
std::vector<Node> SampleTree() {
  return {
      {0x0001, Pattern(3, 1),
       {
           {0x0100, Pattern(1000, 2), {{0x1000, {}, {}}, {0x1001, Pattern(5, 3), {}}}},
           {0x0101, {}, {}},
           {0x0102, {}, {{0x1020, Pattern(200000, 4), {}}, {0x1021, Pattern(1, 5), {}}}},
       }},
      {0x0000, {}, {}},
      {0xFFFF, Pattern(4, 6), {{0x0003, Pattern(2, 7), {}}}},
  };
}

// A small tree for the truncation and corruption loops.
std::vector<Node> SmallTree() {
  return {
      {0x0010, Pattern(6, 8), {{0x0011, Pattern(3, 9), {}}, {0x0012, {}, {}}}},
      {0x0020, {}, {}},
      {0x0030, Pattern(9, 10), {{0x0031, {}, {{0x0032, Pattern(2, 11), {}}}}}},
  };
}

Bytes SaveToMemory(const std::vector<Node>& tree) {
  MemorySave save;
  WriteTree(save, tree);
  EXPECT_EQ(save.Finish(), IO_OK) << save.LastError();
  return save.Bytes();
}

// Loader for the truncation helper: the stream holds exactly `tree`.
vorn_test::StreamLoader ReadsTree(const std::vector<Node>& tree) {
  return [tree](ILoad& load) { return ReadLevel(load, tree) ? IO_OK : IO_ERROR; };
}

// Walks whatever the stream holds, taking raw bytes for chunk headers where it
// lands on them: used on damaged streams, where only "no crash, no read
// outside the chunk, terminates" can be asked.
void WalkBlindly(ILoad& load, int depth) {
  for (int guard = 0; guard < 100000 && load.OpenChunk() == IO_OK; ++guard) {
    std::uint8_t scratch[3 + 1];
    scratch[3] = 0xA5;
    const ULONG64 before = load.RemainingInChunk();
    ULONG nread = 99;
    const IOResult r = load.Read(scratch, 3, &nread);
    ASSERT_LE(nread, 3u);
    ASSERT_EQ(scratch[3], 0xA5);
    ASSERT_EQ(nread, before < 3 ? before : 3);
    ASSERT_EQ(r == IO_OK, nread == 3u);
    if (depth < 64) WalkBlindly(load, depth + 1);
    ASSERT_EQ(load.CloseChunk(), IO_OK);
  }
}

// ---------------------------------------------------------------------------
// Loaders over a byte image, one test body for both backings

enum class Backing { kMemory, kFile };

class LoadTest : public ::testing::TestWithParam<Backing> {
 protected:
  // Opens a loader over the first `n` bytes of `bytes`. The memory backing
  // reads from an exactly sized heap copy so AddressSanitizer sees any read
  // past the end.
  IOResult OpenOver(const Bytes& bytes, std::size_t n) {
    if (GetParam() == Backing::kMemory) {
      copy_.reset(new std::uint8_t[n ? n : 1]);
      if (n) std::memcpy(copy_.get(), bytes.data(), n);
      auto mem = std::make_unique<MemoryLoad>();
      const IOResult r = mem->Open(n ? copy_.get() : nullptr, n);
      load_ = std::move(mem);
      return r;
    }
    WriteFileBytes(file_.path(), bytes.data(), n);
    auto file = std::make_unique<ChunkFileLoad>();
    const IOResult r = file->Open(file_.path());
    EXPECT_EQ(file->IsOpen(), r == IO_OK);
    load_ = std::move(file);
    return r;
  }
  IOResult OpenOver(const Bytes& bytes) { return OpenOver(bytes, bytes.size()); }

  ChunkLoadStream& load() { return *load_; }

 private:
  TempFile file_{"chunk"};
  std::unique_ptr<std::uint8_t[]> copy_;
  std::unique_ptr<ChunkLoadStream> load_;
};

INSTANTIATE_TEST_SUITE_P(Backings, LoadTest, ::testing::Values(Backing::kMemory, Backing::kFile),
                         [](const auto& info) { return info.param == Backing::kMemory ? "Memory" : "File"; });

// ---------------------------------------------------------------------------
// Format

// The chunks of the tiny stream below, the same in both formats.
const Bytes kTinyChunks = {
    0x34, 0x12, 0x0C, 0, 0, 0, 0, 0, 0, 0,  // chunk 0x1234, 12 payload bytes
    0xAA, 0xBB,                             //   its data
    0x05, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0,  //   empty sub-chunk 0x0005
    0xEF, 0xBE, 0x00, 0, 0, 0, 0, 0, 0, 0,  // empty chunk 0xBEEF
};
const std::vector<Node> kTinyTree = {{0x1234, {0xAA, 0xBB}, {{0x0005, {}, {}}}}, {0xBEEF, {}, {}}};

TEST(ChunkFormat, TinyStreamHasExactBytesAndStatesItsLengthOnlyWhenFinished) {
  MemorySave save;
  WriteTree(save, kTinyTree);
  const Bytes header = {
      'V', 'O', 'R', 'N', 'C', 'H', 'N', 'K',  // magic
      0x02, 0x00, 0x00, 0x00,                  // version 2
      0x00, 0x00, 0x00, 0x00,                  // reserved
  };
  const Bytes unstated(8, 0xFF);
  EXPECT_EQ(save.Bytes(), vorn_test::Cat({header, unstated, kTinyChunks})) << "not finished yet";
  EXPECT_EQ(save.Status(), IO_ERROR);

  ASSERT_EQ(save.Finish(), IO_OK);
  const Bytes stated = {56, 0, 0, 0, 0, 0, 0, 0};  // 24 header bytes + 32 chunk bytes
  EXPECT_EQ(save.Bytes(), vorn_test::Cat({header, stated, kTinyChunks}));
  EXPECT_EQ(save.Status(), IO_OK);
}

TEST(ChunkFormat, VersionOneStreamsStillRead) {
  const Bytes v1 = vorn_test::Cat({{'V', 'O', 'R', 'N', 'C', 'H', 'N', 'K', 1, 0, 0, 0, 0, 0, 0, 0}, kTinyChunks});
  MemoryLoad load;
  ASSERT_EQ(load.Open(v1.data(), v1.size()), IO_OK) << load.LastError();
  EXPECT_EQ(load.FormatVersion(), 1u);
  EXPECT_EQ(load.CurChunkLength(), kTinyChunks.size());
  EXPECT_EQ(load.RemainingInChunk(), kTinyChunks.size());
  EXPECT_TRUE(ReadLevel(load, kTinyTree));

  // Format 1 states no length: chunks after the end read as part of it.
  const Bytes longer = vorn_test::Cat({v1, vorn_test::Chunk(0x0042, {7})});
  ASSERT_EQ(load.Open(longer.data(), longer.size()), IO_OK);
  std::vector<Node> tree = kTinyTree;
  tree.push_back({0x0042, {7}, {}});
  EXPECT_TRUE(ReadLevel(load, tree));
}

// ---------------------------------------------------------------------------
// Round trips

TEST(ChunkRoundTrip, FileAndMemoryHoldTheSameBytesAndReadBack) {
  const std::vector<Node> tree = SampleTree();
  const Bytes mem = SaveToMemory(tree);

  TempFile file;
  {
    ChunkFileSave save;
    ASSERT_EQ(save.Open(file.path()), IO_OK);
    WriteTree(save, tree);
    EXPECT_EQ(save.Depth(), 0u);
    ASSERT_EQ(save.Close(), IO_OK) << save.LastError();
  }
  EXPECT_EQ(ReadFileBytes(file.path()), mem);

  ChunkFileLoad fload;
  ASSERT_EQ(fload.Open(file.path()), IO_OK) << fload.LastError();
  EXPECT_EQ(fload.FormatVersion(), kChunkFileVersion);
  EXPECT_EQ(fload.CurChunkLength(), mem.size() - kChunkFileHeaderSize);
  EXPECT_TRUE(ReadLevel(fload, tree));
  EXPECT_EQ(fload.RemainingInChunk(), 0u);

  MemoryLoad mload;
  ASSERT_EQ(mload.Open(mem.data(), mem.size()), IO_OK);
  EXPECT_TRUE(ReadLevel(mload, tree));
}

TEST(ChunkRoundTrip, EmptyStreamIsHeaderOnly) {
  MemorySave save;
  ASSERT_EQ(save.Finish(), IO_OK);
  EXPECT_EQ(save.Bytes().size(), kChunkFileHeaderSize);
  MemoryLoad load;
  ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
  EXPECT_EQ(load.CurChunkLength(), 0u);
  EXPECT_EQ(load.OpenChunk(), IO_END);
}

TEST(ChunkRoundTrip, ZeroLengthWritesAndReadsAcceptNull) {
  MemorySave save;
  save.BeginChunk(1);
  ULONG n = 7;
  EXPECT_EQ(save.Write(nullptr, 0, &n), IO_OK);
  EXPECT_EQ(n, 0u);
  save.EndChunk();
  ASSERT_EQ(save.Finish(), IO_OK);
  EXPECT_EQ(save.Bytes().size(), kChunkFileHeaderSize + kChunkHeaderSize);

  MemoryLoad load;
  ASSERT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_OK);
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  n = 7;
  EXPECT_EQ(load.Read(nullptr, 0, &n), IO_OK);
  EXPECT_EQ(n, 0u);
}

// ---------------------------------------------------------------------------
// Reading within chunks

TEST_P(LoadTest, ReadPastChunkEndCopiesOnlyWhatRemains) {
  const Bytes payload = Pattern(5, 40);
  ASSERT_EQ(OpenOver(SaveToMemory({{0x0001, payload, {}}, {0x0002, Pattern(4, 50), {}}})), IO_OK);
  ASSERT_EQ(load().OpenChunk(), IO_OK);

  std::uint8_t buf[16];
  std::memset(buf, 0xCD, sizeof buf);
  ULONG nread = 0;
  ASSERT_EQ(load().Read(buf + 4, 3, &nread), IO_OK);
  EXPECT_EQ(nread, 3u);
  // Two bytes remain; ask for eight into the middle of the guarded buffer.
  EXPECT_EQ(load().Read(buf + 8, 8, &nread), IO_ERROR);
  EXPECT_EQ(nread, 2u);
  EXPECT_EQ(load().RemainingInChunk(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0xCD) << i;
  EXPECT_EQ(0, std::memcmp(buf + 4, payload.data(), 3));
  for (int i = 7; i < 8; ++i) EXPECT_EQ(buf[i], 0xCD) << i;
  EXPECT_EQ(0, std::memcmp(buf + 8, payload.data() + 3, 2));
  for (int i = 10; i < 16; ++i) EXPECT_EQ(buf[i], 0xCD) << i;

  // Exhausted: further reads copy nothing, but the chunk closes normally and
  // the next one is intact.
  EXPECT_EQ(load().Read(buf, 1, &nread), IO_ERROR);
  EXPECT_EQ(nread, 0u);
  EXPECT_EQ(load().OpenChunk(), IO_END);
  EXPECT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_TRUE(ReadLevel(load(), {{0x0002, Pattern(4, 50), {}}}));
}

TEST_P(LoadTest, ReadDoesNotSpillIntoSubChunkOfParent) {
  // Data of a parent and a sub-chunk: a read in the sub-chunk stops at the
  // sub-chunk's end even though the parent and the stream go on.
  ASSERT_EQ(OpenOver(SaveToMemory({{0x0001, {}, {{0x0002, Pattern(2, 1), {}}, {0x0003, Pattern(9, 2), {}}}}})),
            IO_OK);
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  std::uint8_t buf[8] = {};
  ULONG nread = 0;
  EXPECT_EQ(load().Read(buf, sizeof buf, &nread), IO_ERROR);
  EXPECT_EQ(nread, 2u);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_TRUE(ReadLevel(load(), {{0x0003, Pattern(9, 2), {}}}));
}

TEST_P(LoadTest, TopLevelMisuseIsRefused) {
  const Bytes b = SaveToMemory(SmallTree());
  ASSERT_EQ(OpenOver(b), IO_OK);
  EXPECT_EQ(load().CurChunkID(), 0);
  EXPECT_EQ(load().CurChunkLength(), b.size() - kChunkFileHeaderSize);
  EXPECT_EQ(load().RemainingInChunk(), b.size() - kChunkFileHeaderSize);

  std::uint8_t buf[4] = {1, 2, 3, 4};
  ULONG nread = 9;
  EXPECT_EQ(load().Read(buf, 4, &nread), IO_ERROR);
  EXPECT_EQ(nread, 0u);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(load().CloseChunk(), IO_ERROR);

  // Neither refusal moved the reader: the stream still reads in full, and the
  // top-level remainder shrinks chunk by chunk.
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  ASSERT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_EQ(load().RemainingInChunk(), b.size() - kChunkFileHeaderSize - EncodedSize(SmallTree()[0]));
  const std::vector<Node> tree = SmallTree();
  EXPECT_TRUE(ReadLevel(load(), {tree[1], tree[2]}));
  EXPECT_EQ(load().CloseChunk(), IO_ERROR);
}

TEST_P(LoadTest, CloseChunkSkipsUnreadData) {
  const std::vector<Node> tree = SampleTree();
  ASSERT_EQ(OpenOver(SaveToMemory(tree)), IO_OK);

  // Skip the whole first chunk (it holds the payload larger than the buffer).
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  ASSERT_EQ(load().CloseChunk(), IO_OK);

  // Next: read a byte of the data, descend, leave the sub-chunk unread, and
  // the parent with nothing more read.
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  EXPECT_EQ(load().CurChunkID(), 0x0000);
  ASSERT_EQ(load().CloseChunk(), IO_OK);
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  EXPECT_EQ(load().CurChunkID(), 0xFFFF);
  std::uint8_t one = 0;
  ASSERT_EQ(load().Read(&one, 1, nullptr), IO_OK);
  EXPECT_EQ(one, tree[2].data[0]);
  ASSERT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_EQ(load().Depth(), 0u);
  EXPECT_EQ(load().OpenChunk(), IO_END);

  // Partly read chunks at every level: each CloseChunk resumes at the right
  // sibling, including after the payload larger than the file buffer.
  ASSERT_EQ(OpenOver(SaveToMemory(tree)), IO_OK);
  const Node& first = tree[0];
  Bytes got(100);
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  ASSERT_EQ(load().Read(got.data(), 3, nullptr), IO_OK);
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  EXPECT_EQ(load().CurChunkID(), 0x0100);
  ASSERT_EQ(load().Read(got.data(), 10, nullptr), IO_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, first.children[0].data.begin()));
  ASSERT_EQ(load().CloseChunk(), IO_OK);  // skips 990 data bytes and two sub-chunks
  ASSERT_TRUE(ReadNode(load(), first.children[1]));
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  EXPECT_EQ(load().CurChunkID(), 0x0102);
  ASSERT_EQ(load().OpenChunk(), IO_OK);
  EXPECT_EQ(load().CurChunkID(), 0x1020);
  ASSERT_EQ(load().Read(got.data(), 100, nullptr), IO_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), first.children[2].children[0].data.begin()));
  ASSERT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_TRUE(ReadLevel(load(), {first.children[2].children[1]}));
  ASSERT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_EQ(load().OpenChunk(), IO_END);
  ASSERT_EQ(load().CloseChunk(), IO_OK);
  EXPECT_TRUE(ReadLevel(load(), {tree[1], tree[2]}));
}

// ---------------------------------------------------------------------------
// Damaged streams

TEST_P(LoadTest, EveryTruncationIsRefusedAsTheStreamIsOpened) {
  const Bytes full = SaveToMemory(SmallTree());
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_EQ(OpenOver(full, cut), IO_ERROR);
    EXPECT_STREQ(load().LastError(), cut < kChunkFileHeaderSize ? "stream shorter than its header"
                                                                 : "stream shorter than its stated length");
    EXPECT_EQ(load().OpenChunk(), IO_ERROR) << "a refused stream stays closed";
    EXPECT_EQ(load().FormatVersion(), 0u);
  }
}

TEST_P(LoadTest, BytesAfterTheStatedEndAreRefused) {
  const Bytes full = SaveToMemory(SmallTree());
  for (const Bytes& tail : {Bytes{0}, vorn_test::Chunk(0x0020, {}), full}) {
    SCOPED_TRACE(tail.size());
    EXPECT_EQ(OpenOver(vorn_test::Cat({full, tail})), IO_ERROR);
    EXPECT_STREQ(load().LastError(), "stream longer than its stated length");
  }
}

TEST(ChunkTruncation, TheSharedCheckPassesASavedStreamAndCatchesAFormatOneStream) {
  const std::vector<Node> tree = SmallTree();
  const Bytes full = SaveToMemory(tree);
  EXPECT_TRUE(vorn_test::EveryCutIsRefused(full, ReadsTree(tree)));
  // Format 1 cannot see a cut between chunks (nor one inside a chunk until
  // that chunk is opened), so the check must report it.
  const ::testing::AssertionResult v1 = vorn_test::EveryCutIsRefused(AsVersion1(full), ReadsTree(tree));
  EXPECT_FALSE(v1);
  EXPECT_NE(std::string(v1.message()).find("the reader opened it"), std::string::npos) << v1.message();
  // A stream that does not load is reported as such, not as a cut.
  EXPECT_FALSE(vorn_test::EveryCutIsRefused(full, [](ILoad&) { return IO_ERROR; }));
}

TEST_P(LoadTest, VersionOneTruncationIsRefusedAtTheCutOrReadsAShorterStream) {
  const std::vector<Node> tree = SmallTree();
  const Bytes full = AsVersion1(SaveToMemory(tree));
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    if (cut < kChunkFileHeaderSizeV1) {
      EXPECT_EQ(OpenOver(full, cut), IO_ERROR);
      continue;
    }
    ASSERT_EQ(OpenOver(full, cut), IO_OK);
    ASSERT_EQ(load().FormatVersion(), 1u);
    // Chunks wholly before the cut read back; the one the cut falls in is
    // refused as it is opened. A cut exactly between top-level chunks leaves a
    // valid, shorter stream: nothing in format 1 marks the last chunk.
    std::uint64_t start = kChunkFileHeaderSizeV1;
    std::size_t i = 0;
    for (; i < tree.size() && start + EncodedSize(tree[i]) <= cut; ++i) {
      ASSERT_TRUE(ReadNode(load(), tree[i]));
      start += EncodedSize(tree[i]);
    }
    if (start == cut) {
      EXPECT_EQ(load().OpenChunk(), IO_END);
      continue;
    }
    EXPECT_EQ(load().OpenChunk(), IO_ERROR);
    EXPECT_STREQ(load().LastError(), cut - start < kChunkHeaderSize ? "chunk header cut short"
                                                                     : "chunk length exceeds its parent");
    EXPECT_EQ(load().OpenChunk(), IO_ERROR) << "a refused header must not move the reader";
    EXPECT_EQ(load().Depth(), 0u);
  }
}

struct Corruption {
  const char* name;
  std::size_t offset;  // where the bytes go
  Bytes bytes;
  bool refused_at_open;
  const char* reason;
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

std::string PrintCorruption(const ::testing::TestParamInfo<Corruption>& info) { return info.param.name; }

class CorruptHeaderTest : public ::testing::TestWithParam<Corruption> {};

// Offsets into SmallTree's image of 114 bytes: 16 is the stated length, 24 the
// first chunk's header (payload at 34: six data bytes, then sub-chunk
// 0x0011's header at 40).
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptHeaderTest,
    ::testing::Values(
        Corruption{"MagicWrong", 0, {'X'}, true, "not a chunk stream: wrong magic"},
        Corruption{"MagicLastByteWrong", 7, {'k'}, true, "not a chunk stream: wrong magic"},
        Corruption{"VersionNewer", 8, {3, 0, 0, 0}, true, "stream of a newer format version"},
        Corruption{"VersionHighByte", 8, {2, 0, 0, 1}, true, "stream of a newer format version"},
        Corruption{"VersionZero", 8, {0, 0, 0, 0}, true, "stream of an invalid format version"},
        Corruption{"ReservedSet", 15, {0x80}, true, "reserved header field is not zero"},
        Corruption{"StatedLengthUnstated", 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true,
                   "stream was never finished"},
        Corruption{"StatedLengthOneShort", 16, {113}, true, "stream longer than its stated length"},
        Corruption{"StatedLengthZero", 16, {0}, true, "stream longer than its stated length"},
        Corruption{"StatedLengthOneLong", 16, {115}, true, "stream shorter than its stated length"},
        Corruption{"StatedLengthHighByte", 23, {0x01}, true, "stream shorter than its stated length"},
        // 0x0010's true payload is 6 + 13 + 10 = 29 bytes and the stream is
        // followed by more chunks; claim to run to far past the end.
        Corruption{"LengthPastStream", 26, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, false,
                   "chunk length exceeds its parent"},
        Corruption{"LengthPlaceholder", 26, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false,
                   "chunk length exceeds its parent"},
        Corruption{"LengthTopBitOnly", 33, {0x80}, false, "chunk length exceeds its parent"},
        // 0x0011 holds 3 bytes; 20 stays inside the stream but passes the end
        // of its 29-byte parent.
        Corruption{"ChildLongerThanParent", 42, {20}, false, "chunk length exceeds its parent"}),
    PrintCorruption);

TEST_P(CorruptHeaderTest, IsRefusedWithReason) {
  const Corruption& c = GetParam();
  Bytes b = SaveToMemory(SmallTree());
  ASSERT_EQ(b.size(), 114u);
  std::memcpy(b.data() + c.offset, c.bytes.data(), c.bytes.size());

  for (Backing backing : {Backing::kMemory, Backing::kFile}) {
    SCOPED_TRACE(backing == Backing::kMemory ? "memory" : "file");
    TempFile file;
    std::unique_ptr<ChunkLoadStream> load;
    IOResult opened;
    if (backing == Backing::kMemory) {
      auto m = std::make_unique<MemoryLoad>();
      opened = m->Open(b.data(), b.size());
      load = std::move(m);
    } else {
      WriteFileBytes(file.path(), b.data(), b.size());
      auto f = std::make_unique<ChunkFileLoad>();
      opened = f->Open(file.path());
      load = std::move(f);
    }
    if (c.refused_at_open) {
      EXPECT_EQ(opened, IO_ERROR);
      EXPECT_STREQ(load->LastError(), c.reason);
      EXPECT_EQ(load->OpenChunk(), IO_ERROR) << "a refused stream stays closed";
      EXPECT_EQ(load->CurChunkLength(), 0u);
      continue;
    }
    ASSERT_EQ(opened, IO_OK);
    IOResult r = load->OpenChunk();
    if (r == IO_OK) {  // the damage is in the first sub-chunk, after six data bytes
      std::uint8_t data[6];
      ASSERT_EQ(load->Read(data, 6, nullptr), IO_OK);
      r = load->OpenChunk();
    }
    EXPECT_EQ(r, IO_ERROR);
    EXPECT_STREQ(load->LastError(), c.reason);
  }
}

TEST_P(LoadTest, FlippedBytesNeverCrashOrOverread) {
  const Bytes full = SaveToMemory(SmallTree());
  for (std::size_t at = 0; at < full.size(); ++at) {
    for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x80}, std::uint8_t{0x01}}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " xor " + std::to_string(mask));
      Bytes b = full;
      b[at] ^= mask;
      if (OpenOver(b) != IO_OK) continue;
      WalkBlindly(load(), 0);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ChunkLimits, NestingBeyondTheLimitIsRefused) {
  MemorySave save;
  for (std::size_t i = 0; i < kChunkMaxDepth; ++i) save.BeginChunk(static_cast<USHORT>(i));
  EXPECT_FALSE(save.Failed());
  for (std::size_t i = 0; i < kChunkMaxDepth; ++i) save.EndChunk();
  ASSERT_EQ(save.Finish(), IO_OK);

  MemorySave deeper;
  for (std::size_t i = 0; i <= kChunkMaxDepth; ++i) deeper.BeginChunk(1);
  EXPECT_TRUE(deeper.Failed());
  EXPECT_EQ(deeper.Finish(), IO_ERROR);
  EXPECT_EQ(deeper.Status(), IO_ERROR);

  // A hand-made stream one level deeper than the writer allows: each header
  // claims the rest of the stream.
  const std::size_t levels = kChunkMaxDepth + 1;
  Bytes b = vorn_test::Stream(Bytes(levels * kChunkHeaderSize));
  for (std::size_t i = 0; i < levels; ++i) {
    std::uint8_t* h = b.data() + kChunkFileHeaderSize + i * kChunkHeaderSize;
    const std::uint64_t len = (levels - 1 - i) * kChunkHeaderSize;
    h[0] = 1;
    h[1] = 0;
    for (int k = 0; k < 8; ++k) h[2 + k] = static_cast<std::uint8_t>(len >> (8 * k));
  }
  MemoryLoad load;
  ASSERT_EQ(load.Open(b.data(), b.size()), IO_OK);
  for (std::size_t i = 0; i < kChunkMaxDepth; ++i) ASSERT_EQ(load.OpenChunk(), IO_OK) << i;
  EXPECT_EQ(load.OpenChunk(), IO_ERROR);
  EXPECT_STREQ(load.LastError(), "chunks nested deeper than kChunkMaxDepth");
}

// ---------------------------------------------------------------------------
// File opening

TEST(ChunkFileLoadOpen, MissingOrNonRegularFileIsRefused) {
  ChunkFileLoad load;
  TempFile missing;
  EXPECT_EQ(load.Open(missing.path()), IO_ERROR);
  EXPECT_FALSE(load.IsOpen());
  EXPECT_EQ(load.Open(TestDir().string()), IO_ERROR);
  EXPECT_FALSE(load.IsOpen());
  EXPECT_EQ(load.OpenChunk(), IO_ERROR);
}

TEST(ChunkFileLoadOpen, ReopeningReplacesTheFile) {
  TempFile a, b;
  const Bytes ba = SaveToMemory({{0x00AA, {}, {}}});
  const Bytes bb = SaveToMemory({{0x00BB, {}, {}}});
  WriteFileBytes(a.path(), ba.data(), ba.size());
  WriteFileBytes(b.path(), bb.data(), bb.size());
  ChunkFileLoad load;
  ASSERT_EQ(load.Open(a.path()), IO_OK);
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  ASSERT_EQ(load.Open(b.path()), IO_OK);
  EXPECT_EQ(load.Depth(), 0u);
  EXPECT_TRUE(ReadLevel(load, {{0x00BB, {}, {}}}));
  load.Close();
  EXPECT_EQ(load.OpenChunk(), IO_ERROR);
}

// ---------------------------------------------------------------------------
// Writer errors

TEST(ChunkFileSaveErrors, CloseWithOpenChunkIsAnErrorAndTheFileIsUnreadable) {
  TempFile file;
  ChunkFileSave save;
  ASSERT_EQ(save.Open(file.path()), IO_OK);
  save.BeginChunk(1);
  const std::uint8_t d[4] = {1, 2, 3, 4};
  ASSERT_EQ(save.Write(d, 4, nullptr), IO_OK);
  EXPECT_EQ(save.Close(), IO_ERROR);
  EXPECT_STREQ(save.LastError(), "Close with chunks still open");
  EXPECT_FALSE(save.IsOpen());
  EXPECT_FALSE(save.Finished());

  ChunkFileLoad load;
  EXPECT_EQ(load.Open(file.path()), IO_ERROR);
  EXPECT_STREQ(load.LastError(), "stream was never finished");
}

// A save abandoned half way (an exception or an early return skips Close)
// must not leave a file that reads as complete, even when it stopped between
// two top-level chunks. Once the payload passes the buffer, the header with
// its unstated length is already in the file.
TEST(ChunkFileSaveErrors, AWriterDroppedWithoutCloseLeavesAFileEveryReaderRefuses) {
  const struct {
    std::size_t payload;
    const char* reason;
  } cases[] = {{100, "stream shorter than its header"}, {200000, "stream was never finished"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    TempFile file;
    {
      ChunkFileSave save;
      ASSERT_EQ(save.Open(file.path()), IO_OK);
      WriteTree(save, {{0x0001, Pattern(c.payload, 1), {}}, {0x0002, {}, {}}});
      ASSERT_EQ(save.Depth(), 0u);
    }
    ChunkFileLoad load;
    EXPECT_EQ(load.Open(file.path()), IO_ERROR);
    EXPECT_STREQ(load.LastError(), c.reason);
  }
}

TEST(ChunkFileSaveFinish, AFinishedWriterKeepsItsFileWhetherClosedOrDropped) {
  const std::vector<Node> tree = SampleTree();
  const Bytes mem = SaveToMemory(tree);
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "dropped");
    TempFile file;
    {
      ChunkFileSave save;
      ASSERT_EQ(save.Open(file.path()), IO_OK);
      WriteTree(save, tree);
      ASSERT_EQ(save.Finish(), IO_OK);
      EXPECT_TRUE(save.Finished());
      if (close) {
        EXPECT_EQ(save.Close(), IO_OK);
      }
    }
    EXPECT_EQ(ReadFileBytes(file.path()), mem);
  }
}

// The ways a stream can fail to be complete; none of them gets a length.
TEST(MemorySaveFinish, AFailedOrOpenStreamIsNeverFinished) {
  const struct {
    const char* name;
    std::function<void(MemorySave&)> write;
    const char* reason;
  } cases[] = {
      {"chunk left open", [](MemorySave& s) { s.BeginChunk(1); }, "Finish with chunks still open"},
      {"chunk inside a chunk left open",
       [](MemorySave& s) {
         s.BeginChunk(1);
         s.BeginChunk(2);
         s.EndChunk();
       },
       "Finish with chunks still open"},
      {"write refused",
       [](MemorySave& s) {
         s.BeginChunk(1);
         s.Write(nullptr, 3, nullptr);
         s.EndChunk();
       },
       "Write from a null buffer"},
      {"write outside a chunk", [](MemorySave& s) { s.Write("x", 1, nullptr); }, "Write with no chunk open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySave save;
    save.BeginChunk(9);  // a complete chunk first: the stream would be valid if cut here
    save.EndChunk();
    c.write(save);
    EXPECT_EQ(save.Finish(), IO_ERROR);
    EXPECT_STREQ(save.LastError(), c.reason);
    EXPECT_TRUE(save.Failed());
    EXPECT_FALSE(save.Finished());
    EXPECT_EQ(save.Status(), IO_ERROR);
    EXPECT_EQ(save.Finish(), IO_ERROR) << "a failed stream stays unfinished";
    MemoryLoad load;
    EXPECT_EQ(load.Open(save.Bytes().data(), save.Bytes().size()), IO_ERROR);
    EXPECT_STREQ(load.LastError(), "stream was never finished");
  }
}

TEST(MemorySaveFinish, AFinishedStreamTakesNothingMore) {
  MemorySave save;
  WriteTree(save, kTinyTree);
  ASSERT_EQ(save.Finish(), IO_OK);
  const Bytes finished = save.Bytes();
  save.BeginChunk(7);
  ULONG n = 5;
  EXPECT_EQ(save.Write("abc", 3, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  save.EndChunk();
  EXPECT_EQ(save.Bytes(), finished);
  EXPECT_EQ(save.Finish(), IO_OK) << "finishing twice is harmless";
  EXPECT_EQ(save.Status(), IO_OK);
  MemoryLoad load;
  ASSERT_EQ(load.Open(finished.data(), finished.size()), IO_OK);
  EXPECT_TRUE(ReadLevel(load, kTinyTree));
}

TEST(ChunkFileSaveErrors, WriteOutsideChunkPoisonsTheStream) {
  TempFile file;
  ChunkFileSave save;
  ASSERT_EQ(save.Open(file.path()), IO_OK);
  const std::uint8_t d[2] = {1, 2};
  ULONG n = 9;
  EXPECT_EQ(save.Write(d, 2, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  save.BeginChunk(1);
  EXPECT_EQ(save.Write(d, 2, &n), IO_ERROR) << "errors are sticky";
  save.EndChunk();
  EXPECT_EQ(save.Close(), IO_ERROR);
  EXPECT_STREQ(save.LastError(), "Write with no chunk open");
}

TEST(ChunkFileSaveErrors, NullBufferWithCountPoisonsTheStream) {
  MemorySave save;
  save.BeginChunk(1);
  EXPECT_EQ(save.Write(nullptr, 3, nullptr), IO_ERROR);
  save.EndChunk();
  EXPECT_TRUE(save.Failed());
  EXPECT_EQ(save.Finish(), IO_ERROR);
}

TEST(ChunkFileSaveErrors, OpenFailuresAndMisuse) {
  ChunkFileSave save;
  EXPECT_EQ(save.Close(), IO_ERROR) << "nothing open";
  EXPECT_EQ(save.Open((TestDir() / "no_such_dir" / "x.bin").string()), IO_ERROR);
  EXPECT_FALSE(save.IsOpen());
  save.BeginChunk(1);
  EXPECT_EQ(save.Write("x", 1, nullptr), IO_ERROR);
  EXPECT_EQ(save.Close(), IO_ERROR);

  // A second Open while one file is open is refused and leaves that file whole.
  TempFile a, b;
  ASSERT_EQ(save.Open(a.path()), IO_OK);
  save.BeginChunk(7);
  EXPECT_EQ(save.Open(b.path()), IO_ERROR);
  save.EndChunk();
  ASSERT_EQ(save.Close(), IO_OK);
  EXPECT_EQ(ReadFileBytes(a.path()), SaveToMemory({{7, {}, {}}}));
  EXPECT_FALSE(fs::exists(b.path()));

  // The writer is reusable after Close.
  ASSERT_EQ(save.Open(b.path()), IO_OK);
  EXPECT_FALSE(save.Failed());
  ASSERT_EQ(save.Close(), IO_OK);
  EXPECT_EQ(ReadFileBytes(b.path()), SaveToMemory({}));
}

TEST(ChunkFileSaveErrors, DeviceWriteFailureIsStickyAndReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Small writes sit in the buffer, so the failure shows at Close.
  {
    ChunkFileSave save;
    ASSERT_EQ(save.Open("/dev/full"), IO_OK);
    save.BeginChunk(1);
    EXPECT_EQ(save.Write("abc", 3, nullptr), IO_OK);
    save.EndChunk();
    EXPECT_EQ(save.Close(), IO_ERROR);
    EXPECT_STREQ(save.LastError(), "cannot write the file");
  }
  // A block larger than the buffer is written at once and fails at once.
  {
    ChunkFileSave save;
    ASSERT_EQ(save.Open("/dev/full"), IO_OK);
    save.BeginChunk(1);
    const Bytes big = Pattern(200000, 1);
    ULONG n = 5;
    EXPECT_EQ(save.Write(big.data(), static_cast<ULONG>(big.size()), &n), IO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(save.Write("abc", 3, nullptr), IO_ERROR);
    save.EndChunk();
    EXPECT_EQ(save.Close(), IO_ERROR);
  }
}

TEST(MemorySaveStatus, OpenChunkAndStrayEndChunk) {
  MemorySave save;
  save.EndChunk();  // nothing open: no effect
  EXPECT_FALSE(save.Failed());
  EXPECT_EQ(save.Bytes().size(), kChunkFileHeaderSize);
  save.BeginChunk(3);
  EXPECT_EQ(save.Depth(), 1u);
  save.EndChunk();
  EXPECT_EQ(save.Status(), IO_ERROR) << "not finished yet";
  ASSERT_EQ(save.Finish(), IO_OK);
  EXPECT_EQ(save.Status(), IO_OK);
}

// ---------------------------------------------------------------------------
// The fuzzers' seeds: every one opens; those named *_v1 keep the format-1
// reading path covered, the rest are in the format written today (a seed the
// reader refuses would only waste the fuzzer's time).

TEST(ChunkSeedCorpus, EverySeedOpensInTheFormatItsNameSays) {
  int old = 0, current = 0;
  for (const auto& target : fs::directory_iterator(fs::path(VORN_SOURCE_DIR) / "tests/fuzz/corpus")) {
    for (const auto& seed : fs::directory_iterator(target.path())) {
      SCOPED_TRACE(seed.path().string());
      const Bytes b = ReadFileBytes(seed.path().string());
      MemoryLoad load;
      ASSERT_EQ(load.Open(b.data(), b.size()), IO_OK) << load.LastError();
      const bool v1 = seed.path().stem().string().ends_with("_v1");
      EXPECT_EQ(load.FormatVersion(), v1 ? 1u : kChunkFileVersion);
      ++(v1 ? old : current);
    }
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(current, 0);
}

// ---------------------------------------------------------------------------
// BitArray payloads inside nested chunks of a real file

TEST(ChunkBitArray, RoundTripsThroughNestedChunksOfAFile) {
  const int sizes[] = {0, 1, 64, 65, 1000};
  std::vector<BitArray> sets;
  for (int n : sizes) {
    BitArray b(n);
    for (int i = 0; i < n; ++i)
      if ((i * 7 + 3) % 5 < 2 || i == n - 1) b.Set(i);  // the last bit too, to cover the top word
    sets.push_back(b);
  }

  TempFile file;
  {
    ChunkFileSave save;
    ASSERT_EQ(save.Open(file.path()), IO_OK);
    save.BeginChunk(0x4000);
    const std::uint8_t count = static_cast<std::uint8_t>(sets.size());
    ASSERT_EQ(save.Write(&count, 1, nullptr), IO_OK);
    for (const BitArray& b : sets) {
      save.BeginChunk(0x4100);
      save.BeginChunk(0x4101);
      ASSERT_EQ(b.Save(&save), IO_OK);
      save.EndChunk();
      save.BeginChunk(0x4102);  // a sibling after the set, to show Load stays in its chunk
      ASSERT_EQ(save.Write("end", 3, nullptr), IO_OK);
      save.EndChunk();
      save.EndChunk();
    }
    save.EndChunk();
    ASSERT_EQ(save.Close(), IO_OK) << save.LastError();
  }

  ChunkFileLoad load;
  ASSERT_EQ(load.Open(file.path()), IO_OK);
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  std::uint8_t count = 0;
  ASSERT_EQ(load.Read(&count, 1, nullptr), IO_OK);
  ASSERT_EQ(count, sets.size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    SCOPED_TRACE("size " + std::to_string(sizes[k]));
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(load.CurChunkID(), 0x4101);
    // The documented payload: a 32-bit count and whole 32-bit words.
    EXPECT_EQ(load.CurChunkLength(), 4u + 4u * ((sizes[k] + 31) / 32));
    BitArray got(3);
    got.Set(2);
    ASSERT_EQ(got.Load(&load), IO_OK);
    EXPECT_EQ(load.RemainingInChunk(), 0u);
    EXPECT_EQ(got.GetSize(), sizes[k]);
    EXPECT_TRUE(got == sets[k]);
    EXPECT_EQ(got.NumberSet(), sets[k].NumberSet());
    ASSERT_EQ(load.CloseChunk(), IO_OK);
    char tail[3];
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(load.Read(tail, 3, nullptr), IO_OK);
    EXPECT_EQ(std::string(tail, 3), "end");
    ASSERT_EQ(load.CloseChunk(), IO_OK);
    EXPECT_EQ(load.OpenChunk(), IO_END);
    ASSERT_EQ(load.CloseChunk(), IO_OK);
  }
  EXPECT_EQ(load.OpenChunk(), IO_END);
  ASSERT_EQ(load.CloseChunk(), IO_OK);
  EXPECT_EQ(load.OpenChunk(), IO_END);
}

}  // namespace
