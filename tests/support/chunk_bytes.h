// Hand-made chunk streams for loader tests: the bytes of chunks and of whole
// streams, laid out as chunk_file.h describes, and a writer that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "chunk_file.h"

namespace vorn_test {

using Bytes = std::vector<std::uint8_t>;

inline void AppendLE(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes I32(std::int32_t v) {
  Bytes b;
  AppendLE(b, static_cast<std::uint32_t>(v), 4);
  return b;
}

inline Bytes U32(std::uint32_t v) {
  Bytes b;
  AppendLE(b, v, 4);
  return b;
}

inline Bytes F32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return U32(u);
}

// The parts joined in order.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One chunk: id, payload length, payload.
inline Bytes Chunk(USHORT id, const Bytes& payload) {
  Bytes b;
  AppendLE(b, id, 2);
  AppendLE(b, payload.size(), 8);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// A whole, finished stream as the writers make it: the header with the
// stated length, then `chunks` at the top level.
inline Bytes Stream(const Bytes& chunks) {
  Bytes b(kChunkFileMagic, kChunkFileMagic + 8);
  AppendLE(b, kChunkFileVersion, 4);
  AppendLE(b, 0, 4);
  AppendLE(b, kChunkFileHeaderSize + chunks.size(), 8);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A whole stream of the older format 1: the 16-byte header without a length,
// then `chunks`.
inline Bytes StreamV1(const Bytes& chunks) {
  Bytes b(kChunkFileMagic, kChunkFileMagic + 8);
  AppendLE(b, 1, 4);
  AppendLE(b, 0, 4);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

inline std::uint32_t VersionOfStream(const Bytes& stream) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | stream.at(8 + i);
  return v;
}

inline std::size_t HeaderSizeOf(const Bytes& stream) {
  return VersionOfStream(stream) == 1 ? kChunkFileHeaderSizeV1 : kChunkFileHeaderSize;
}

// The top-level chunk bytes of a stream of either format (its header cut off).
inline Bytes Body(const Bytes& stream) {
  return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(HeaderSizeOf(stream)), stream.end());
}

// The same chunks in the older format 1, as a file of that format would hold
// them.
inline Bytes AsVersion1(const Bytes& stream) { return StreamV1(Body(stream)); }

// The first `n` bytes of `stream` (n at least its header), made a stream whose
// header agrees: for format 2 the stated length becomes n. The chunk layer no
// longer sees the cut, so a loader meets chunks that end early, as it does in
// a format-1 file cut short.
inline Bytes Resealed(const Bytes& stream, std::size_t n) {
  Bytes b(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
  if (VersionOfStream(stream) != 1)
    for (int i = 0; i < 8; ++i) b.at(16 + i) = static_cast<std::uint8_t>(std::uint64_t{n} >> (8 * i));
  return b;
}

// A writer whose writes fail from the `failAt`-th on (1 = the first), as a
// full disk would; chunks are only counted.
class FailingSave : public ISave {
 public:
  explicit FailingSave(int failAt) : failAt_(failAt) {}
  void BeginChunk(USHORT) override { ++depth; }
  void EndChunk() override { --depth; }
  IOResult Write(const void*, ULONG nbytes, ULONG* nwritten) override {
    ++writes;
    const bool ok = writes < failAt_;
    if (nwritten != nullptr) *nwritten = ok ? nbytes : 0;
    return ok ? IO_OK : IO_ERROR;
  }
  int writes = 0;
  int depth = 0;

 private:
  int failAt_;
};

}  // namespace vorn_test
