// Truncation checks for anything saved through the chunk streams (meshes,
// deltas, their embedded chunks): a saved stream cut at any byte, between
// top-level chunks included, or followed by stray bytes, must be refused as
// it is opened, before its loader reads a chunk, through a file and through
// memory alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chunk_bytes.h"
#include "chunk_file.h"
#include "test_files.h"

namespace vorn_test {

// Runs the loader under test on an opened stream (Mesh::Load into a new mesh,
// say) and answers what it answered.
using StreamLoader = std::function<IOResult(ILoad&)>;

namespace detail {

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opens the first `n` bytes of `bytes` from an exactly sized heap copy, so
// that AddressSanitizer sees a read past the end; `keep` holds the copy.
inline IOResult OpenInMemory(MemoryLoad& load, const Bytes& bytes, std::size_t n,
                             std::unique_ptr<std::uint8_t[]>& keep) {
  keep.reset(new std::uint8_t[n ? n : 1]);
  if (n) std::memcpy(keep.get(), bytes.data(), n);
  return load.Open(n ? keep.get() : nullptr, n);
}

// "<what>: the reader opened it" with the loader's answer, for a stream that
// should have been refused.
inline ::testing::AssertionResult Opened(const std::string& what, ILoad& load, const StreamLoader& loader) {
  return ::testing::AssertionFailure() << what << ": the reader opened it (the loader then answered "
                                       << loader(load) << ")";
}

}  // namespace detail

// Checks that `stream` (a complete saved stream) opens and loads with
// `loader`, and that every proper prefix of it and the stream followed by a
// byte, by an empty chunk or by a second copy of itself are each refused by
// ChunkFileLoad::Open and MemoryLoad::Open with a reason. Use it as
// EXPECT_TRUE(vorn_test::EveryCutIsRefused(bytes, loader)).
inline ::testing::AssertionResult EveryCutIsRefused(const Bytes& stream, const StreamLoader& loader) {
  TempFile file("cut");
  std::unique_ptr<std::uint8_t[]> keep;

  // The whole stream must be good, or the refusals below prove nothing.
  {
    MemoryLoad mem;
    if (IOResult r = detail::OpenInMemory(mem, stream, stream.size(), keep); r != IO_OK)
      return ::testing::AssertionFailure() << "the whole stream is refused in memory: " << mem.LastError();
    if (IOResult r = loader(mem); r != IO_OK)
      return ::testing::AssertionFailure() << "the whole stream does not load from memory: " << r;
    detail::WriteWholeFile(file.path(), stream);
    ChunkFileLoad disk;
    if (disk.Open(file.path()) != IO_OK)
      return ::testing::AssertionFailure() << "the whole stream is refused from a file: " << disk.LastError();
    if (IOResult r = loader(disk); r != IO_OK)
      return ::testing::AssertionFailure() << "the whole stream does not load from a file: " << r;
  }

  for (std::size_t n = 0; n < stream.size(); ++n) {
    MemoryLoad mem;
    if (detail::OpenInMemory(mem, stream, n, keep) == IO_OK)
      return detail::Opened("cut at " + std::to_string(n) + " bytes, in memory", mem, loader);
    if (*mem.LastError() == '\0')
      return ::testing::AssertionFailure() << "cut at " << n << " bytes: refused without a reason";
  }
  // The file shrinks one byte at a time instead of being rewritten per cut.
  for (std::size_t n = stream.size(); n-- > 0;) {
    std::filesystem::resize_file(file.path(), n);
    ChunkFileLoad disk;
    if (disk.Open(file.path()) == IO_OK)
      return detail::Opened("cut at " + std::to_string(n) + " bytes, from a file", disk, loader);
    if (*disk.LastError() == '\0')
      return ::testing::AssertionFailure() << "cut at " << n << " bytes of a file: refused without a reason";
  }

  const struct {
    const char* name;
    Bytes tail;
  } tails[] = {
      {"one stray byte", Bytes{0}},
      {"an empty chunk", Chunk(0x0001, {})},
      {"a second copy of the stream", stream},
  };
  for (const auto& t : tails) {
    const Bytes longer = Cat({stream, t.tail});
    MemoryLoad mem;
    if (detail::OpenInMemory(mem, longer, longer.size(), keep) == IO_OK)
      return detail::Opened(std::string("followed by ") + t.name + ", in memory", mem, loader);
    detail::WriteWholeFile(file.path(), longer);
    ChunkFileLoad disk;
    if (disk.Open(file.path()) == IO_OK)
      return detail::Opened(std::string("followed by ") + t.name + ", from a file", disk, loader);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vorn_test
