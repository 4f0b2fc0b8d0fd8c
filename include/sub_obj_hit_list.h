// The hit records a sub-object hit test hands back to its caller: one
// MeshSubHitRec per vertex, face or edge hit, in the order found.
//
// Hit lists are often long (a region selection of a dense mesh gives one
// record per element) and are only appended to, iterated and cleared as a
// whole, so SubObjHitList keeps its records in blocks of
// kMeshSubHitBlockSize and never moves a record once written: a record keeps
// its address until the list is cleared or destroyed.
//
// Walk a list as
//   for (auto it = list.begin(); it != list.end(); ++it) use(*it);
// A list is not synchronised: fill it from one thread, and do not iterate it
// while another thread appends.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>

#include "heap.h"
#include "vorn_types.h"

struct MeshSubHitBlock;

// One hit: three 32-bit words, in this order.
struct MeshSubHitRec {
  // Hit distance as the hit test reports it (the window's hit distance, or
  // 0xFFFFFFFF / 0xFFFFFF for elements accepted without a test).
  DWORD dist;
  // The element hit: a vertex, a face, or an edge 3 * face + side.
  int index;
  // A tag word; the library's hit tests write -1.
  int type;

  // Uninitialised, as the slots of a new block are.
  MeshSubHitRec() = default;
  MeshSubHitRec(DWORD d, int i, int t) : dist(d), index(i), type(t) {}

  // A position in a SubObjHitList: the block and the slot in it. The end
  // position is {null, -1}. Two iterators are equal when both parts are.
  class Iterator {
   public:
    // The end position.
    Iterator() = default;
    Iterator(MeshSubHitBlock* block, int index) : block_(block), index_(index) {}

    // The record at this position; not allowed at the end position.
    MeshSubHitRec& operator*() const;
    MeshSubHitRec* operator->() const { return &**this; }
    // Steps to the next record (the end position after the last one) and
    // answers the advanced iterator. Stepping the end position leaves it.
    Iterator& operator++();
    // Steps and answers the position before the step.
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }

    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.block_ == b.block_ && a.index_ == b.index_;
    }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return !(a == b); }

    MeshSubHitBlock* Block() const { return block_; }
    int Index() const { return index_; }

   private:
    MeshSubHitBlock* block_ = nullptr;
    int index_ = -1;
  };
};
static_assert(sizeof(MeshSubHitRec) == 12 && std::is_standard_layout_v<MeshSubHitRec> &&
              std::is_trivially_copyable_v<MeshSubHitRec>);

// Records per block.
constexpr int kMeshSubHitBlockSize = 1022;

// One block of a SubObjHitList. Its record array comes first, so a pointer to
// the block is also a pointer to its records. Every block but the last is full
// and links to the next; the last has 1 to kMeshSubHitBlockSize records and a
// null link.
struct MeshSubHitBlock {
  MeshSubHitRec recs[kMeshSubHitBlockSize];
  // The next block, or null in the last block.
  MeshSubHitBlock* next;
  // Slots in use.
  int count;
};
static_assert(offsetof(MeshSubHitBlock, recs) == 0 &&
              offsetof(MeshSubHitBlock, next) == kMeshSubHitBlockSize * sizeof(MeshSubHitRec) &&
              offsetof(MeshSubHitBlock, count) == kMeshSubHitBlockSize * sizeof(MeshSubHitRec) + sizeof(void*));

inline MeshSubHitRec& MeshSubHitRec::Iterator::operator*() const {
  assert(block_ != nullptr && index_ >= 0 && index_ < block_->count && "dereferenced the end of a hit list");
  return block_->recs[index_];
}

inline MeshSubHitRec::Iterator& MeshSubHitRec::Iterator::operator++() {
  if (block_ == nullptr) return *this;
  if (index_ < block_->count - 1) {
    ++index_;
  } else {
    block_ = block_->next;
    index_ = block_ == nullptr ? -1 : 0;
  }
  return *this;
}

// The hit records of one or more hit tests, in insertion order.
class SubObjHitList : public VornHeapOperators {
 public:
  // An empty list (no block). Throws UtilOutOfMemoryException (a
  // std::bad_alloc) when its block list cannot be had.
  SubObjHitList();
  // Frees every block.
  ~SubObjHitList();
  // A list owns its blocks; it is neither copied nor moved.
  SubObjHitList(const SubObjHitList&) = delete;
  SubObjHitList& operator=(const SubObjHitList&) = delete;

  // Appends {dist, index, type}, opening a new block when the last one is
  // full. When that block cannot be had, throws UtilOutOfMemoryException (a
  // std::bad_alloc) and leaves the records already in the list as they were.
  void AddHit(DWORD dist, int index, int type);
  // Does nothing: the list reserves no space ahead.
  void Reserve(ULONG64 count);
  // Frees every block; the list is empty and can be filled again.
  void Clear();
  // True when the list holds no record.
  bool IsEmpty() const;

  // The first record, or end() when the list is empty.
  MeshSubHitRec::Iterator begin();
  // {null, -1}.
  MeshSubHitRec::Iterator end() { return MeshSubHitRec::Iterator(); }

 private:
  struct BlockList;
  BlockList* blocks_;
};
