// A recording ISave for golden tests of savers: it keeps the chunk tree as it
// was written (ids, the bytes written into each chunk, nested chunks), so a
// test can compare the exact chunk sequence and payloads.
#pragma once

#include <cstdint>
#include <vector>

#include "chunk_io.h"

namespace vorn_test {

struct RecordedChunk {
  USHORT id = 0;
  std::vector<std::uint8_t> data;       // bytes written directly into this chunk
  std::vector<RecordedChunk> children;  // chunks begun inside it, in order
};

class RecordingSave : public ISave {
 public:
  void BeginChunk(USHORT id) override {
    std::vector<RecordedChunk>& level = open_.empty() ? top : open_.back()->children;
    level.push_back(RecordedChunk{id, {}, {}});
    // Only closed siblings move when a level grows, never an open chunk.
    open_.push_back(&level.back());
  }
  void EndChunk() override {
    if (open_.empty()) {
      ++unbalancedEnds;
      return;
    }
    open_.pop_back();
  }
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwritten) override {
    if (nwritten != nullptr) *nwritten = 0;
    if (open_.empty() || (buf == nullptr && nbytes > 0)) {
      ++strayWrites;
      return IO_ERROR;
    }
    const auto* p = static_cast<const std::uint8_t*>(buf);
    open_.back()->data.insert(open_.back()->data.end(), p, p + nbytes);
    if (nwritten != nullptr) *nwritten = nbytes;
    return IO_OK;
  }

  // Ids of the top-level chunks, in order.
  std::vector<USHORT> Ids() const {
    std::vector<USHORT> ids;
    for (const RecordedChunk& c : top) ids.push_back(c.id);
    return ids;
  }
  // The `nth` (0-based) top-level chunk with `id`, or null.
  const RecordedChunk* Find(USHORT id, int nth = 0) const {
    for (const RecordedChunk& c : top)
      if (c.id == id && nth-- == 0) return &c;
    return nullptr;
  }
  // Chunks begun and not yet ended.
  std::size_t Depth() const { return open_.size(); }

  std::vector<RecordedChunk> top;
  int unbalancedEnds = 0;
  int strayWrites = 0;

 private:
  std::vector<RecordedChunk*> open_;
};

}  // namespace vorn_test
