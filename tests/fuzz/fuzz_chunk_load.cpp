// Feeds arbitrary bytes to the chunk reader and to the bit-array loader: any
// input must be refused or read cleanly, never read or written out of bounds.
#include <cstddef>
#include <cstdint>

#include "bitarray.h"
#include "chunk_file.h"

namespace {

// Walks every chunk it can open, trying each payload as a bit array and
// reading what is left in odd-sized pieces.
void Walk(MemoryLoad& load, int depth) {
  if (depth > 64) return;
  while (load.OpenChunk() == IO_OK) {
    if ((load.CurChunkID() & 1) != 0) {
      BitArray bits;
      bits.Load(&load);
    } else {
      Walk(load, depth + 1);
    }
    unsigned char buf[7];
    ULONG got = 0;
    while (load.RemainingInChunk() > 0 && load.Read(buf, sizeof(buf), &got) == IO_OK) {
    }
    load.CloseChunk();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryLoad load;
  if (load.Open(data, size) != IO_OK) return 0;
  Walk(load, 0);
  return 0;
}
