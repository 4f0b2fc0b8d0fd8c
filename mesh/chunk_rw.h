// Internal: little-endian reads and writes of the 32-bit values the mesh's
// chunks are made of, with the checks every loader and saver needs (a write
// that accepted fewer bytes than given, a read that came short). Not
// installed.
#pragma once

#include <cstdint>
#include <cstring>

#include "chunk_io.h"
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

}  // namespace VornMeshDetail
