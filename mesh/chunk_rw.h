// Internal: the one way the library's loaders read chunks and its savers
// write them, and the little-endian reads and writes of the 32-bit values
// their chunks are made of, with the checks every loader and saver needs
// (a write that accepted fewer bytes than given, a read that came short).
// Not installed.
//
// A saver writes its level through a ChunkWriter, which keeps the first
// refused write and answers it. A loader is a ChunkReader loop over the
// chunks of its level with a switch on the chunk id. The reader opens, hands
// over and closes each chunk, so that no loader writes that loop again; the
// loader checks every count it reads against what the chunk holds (Holds,
// ReadCount) before it sizes anything, and refuses bad data with Reject,
// which says why on the debug output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "bitarray.h"
#include "chunk_io.h"
#include "debug_print.h"
#include "little_endian.h"
#include "vorn_types.h"

namespace VornMeshDetail {

inline std::uint32_t FloatBits(float f) noexcept {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float BitsFloat(std::uint32_t u) noexcept {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Writes `n` bytes; IO_ERROR when the stream accepted fewer.
inline IOResult WriteAll(ISave* isave, const void* buf, ULONG n) {
  ULONG written = 0;
  const IOResult r = isave->Write(buf, n, &written);
  if (r != IO_OK) return r;
  return written == n ? IO_OK : IO_ERROR;
}

// Reads exactly `n` bytes; IO_ERROR when fewer came.
inline IOResult ReadAll(ILoad* iload, void* buf, ULONG n) {
  ULONG got = 0;
  const IOResult r = iload->Read(buf, n, &got);
  if (r != IO_OK) return r;
  return got == n ? IO_OK : IO_ERROR;
}

inline IOResult WriteU32(ISave* isave, std::uint32_t v) {
  BYTE b[4];
  VornSDK::PutLE32(b, v);
  return WriteAll(isave, b, 4);
}

inline IOResult WriteI32(ISave* isave, std::int32_t v) { return WriteU32(isave, static_cast<std::uint32_t>(v)); }

// Reads a 32-bit value; `out` is written only on success.
inline IOResult ReadU32(ILoad* iload, std::uint32_t& out) {
  BYTE b[4];
  const IOResult r = ReadAll(iload, b, 4);
  if (r == IO_OK) out = VornSDK::GetLE32(b);
  return r;
}

inline IOResult ReadI32(ILoad* iload, std::int32_t& out) {
  std::uint32_t u = 0;
  const IOResult r = ReadU32(iload, u);
  if (r == IO_OK) out = static_cast<std::int32_t>(u);
  return r;
}

// A chunk `id` holding one 32-bit value. The chunk is ended whatever the
// write answered, so the stream's nesting stays right.
inline IOResult WriteU32Chunk(ISave* isave, USHORT id, std::uint32_t v) {
  isave->BeginChunk(id);
  const IOResult r = WriteU32(isave, v);
  isave->EndChunk();
  return r;
}

// Largest piece handed to one ISave::Write or ILoad::Read: their byte counts
// are 32-bit, arrays of a big mesh are not.
constexpr std::size_t kIoPiece = std::size_t{1} << 30;

// Calls op(at, bytes) for the `n` bytes from `p` in pieces of at most
// kIoPiece bytes, in order; stops at the first answer other than IO_OK.
template <class Byte, class Op>
IOResult InPieces(Byte* p, std::size_t n, Op op) {
  while (n > 0) {
    const ULONG piece = static_cast<ULONG>(n < kIoPiece ? n : kIoPiece);
    const IOResult r = op(p, piece);
    if (r != IO_OK) return r;
    p += piece;
    n -= piece;
  }
  return IO_OK;
}

// Writes (reads) `n` bytes of any length, in pieces the stream accepts.
inline IOResult WriteBytes(ISave* isave, const void* data, std::size_t n) {
  return InPieces(static_cast<const BYTE*>(data), n, [isave](const BYTE* p, ULONG piece) { return WriteAll(isave, p, piece); });
}

inline IOResult ReadBytes(ILoad* iload, void* data, std::size_t n) {
  return InPieces(static_cast<BYTE*>(data), n, [iload](BYTE* p, ULONG piece) { return ReadAll(iload, p, piece); });
}

// Writes the chunks of one level until the stream refuses a write; after
// that it writes nothing more and remembers the refusal. Every chunk it
// begins it ends, so the caller's nesting stays right.
class ChunkWriter {
 public:
  explicit ChunkWriter(ISave* isave) : isave_(isave) {}

  template <class Body>
  void Chunk(USHORT id, Body body) {
    if (result_ != IO_OK) return;
    isave_->BeginChunk(id);
    result_ = body();
    isave_->EndChunk();
  }
  void U32(USHORT id, std::uint32_t v) {
    Chunk(id, [&] { return WriteU32(isave_, v); });
  }
  void I32(USHORT id, std::int32_t v) {
    Chunk(id, [&] { return WriteI32(isave_, v); });
  }
  // An int32 count, then `count` records of `size` bytes from `data`.
  void Array(USHORT id, int count, const void* data, std::size_t size) {
    if (data == nullptr || count < 0) count = 0;
    Chunk(id, [&] {
      IOResult r = WriteI32(isave_, count);
      if (r == IO_OK) r = WriteBytes(isave_, data, static_cast<std::size_t>(count) * size);
      return r;
    });
  }
  void Bits(USHORT id, const BitArray& bits) {
    Chunk(id, [&] { return bits.Save(isave_); });
  }

  IOResult Result() const { return result_; }

 private:
  ISave* isave_;
  IOResult result_ = IO_OK;
};

// Reads the chunks at one level of a stream for the loader `who` names
// ("Mesh::Load"), which is also the prefix of every reason it prints.
class ChunkReader {
 public:
  ChunkReader(ILoad* iload, const char* who) noexcept : iload_(iload), who_(who) {}

  // Opens each chunk left at the stream's current level in turn, calls
  // read(id) (answering an IOResult) while it is open, and closes it; then
  // closed(id) runs with the stream back at this level, for checks that
  // judge a chunk by what follows it. Answers IO_OK at the level's end, else
  // the first failure, after which nothing more is read: a header cut short
  // or claiming more than its parent holds (what follows cannot be trusted,
  // so it is no end of the level), the answer of read, of the close or of
  // closed. Every chunk opened is closed, so the caller's nesting stays
  // right. Storage that cannot be had in read or closed rejects the chunk.
  template <class Read, class Closed>
  IOResult ForEachChunk(Read read, Closed closed) {
    for (;;) {
      const IOResult opened = iload_->OpenChunk();
      if (opened == IO_END) return IO_OK;
      if (opened != IO_OK) {
        Say("malformed chunk header");
        return opened;
      }
      const USHORT id = iload_->CurChunkID();
      IOResult r = IO_OK;
      try {
        r = read(id);
      } catch (const std::bad_alloc&) {
        r = Reject(id, "storage could not be had");
      }
      const IOResult close = iload_->CloseChunk();
      if (r != IO_OK) return r;
      if (close != IO_OK) return close;
      try {
        r = closed(id);
      } catch (const std::bad_alloc&) {
        r = Reject(id, "storage could not be had");
      }
      if (r != IO_OK) return r;
    }
  }

  template <class Read>
  IOResult ForEachChunk(Read read) {
    return ForEachChunk(read, [](USHORT) { return IO_OK; });
  }

  // IO_ERROR, printing "<who>: chunk 0x<id>: <why>".
  IOResult Reject(USHORT id, const char* why) const {
    DebugPrint("%s: chunk 0x%X: %s\n", who_, static_cast<unsigned>(id), why);
    return IO_ERROR;
  }

  // IO_ERROR, printing "<who>: " and the printf-formatted reason.
  IOResult RejectWith(const char* fmt, ...) const __attribute__((format(printf, 2, 3))) {
    char why[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(why, sizeof why, fmt, args);
    va_end(args);
    Say(why);
    return IO_ERROR;
  }

  // Whether `count` records of `size` bytes fit in what the open chunk (the
  // level, outside every chunk) still holds.
  bool Holds(std::int64_t count, std::size_t size) const {
    return count >= 0 && static_cast<ULONG64>(count) <= iload_->RemainingInChunk() / size;
  }

  // Reads an int32 count of `size`-byte records that the chunk still holds;
  // IO_ERROR for a negative count or one the chunk cannot hold. `count` is 0
  // when the read failed.
  IOResult ReadCount(USHORT id, std::size_t size, std::int32_t& count) const {
    count = 0;
    const IOResult r = ReadI32(iload_, count);
    if (r != IO_OK) return r;
    if (count < 0) return Reject(id, "negative count");
    if (!Holds(count, size)) return Reject(id, "count exceeds the chunk");
    return IO_OK;
  }

 private:
  void Say(const char* why) const { DebugPrint("%s: %s\n", who_, why); }

  ILoad* iload_;
  const char* who_;
};

}  // namespace VornMeshDetail
