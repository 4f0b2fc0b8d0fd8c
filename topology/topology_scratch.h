// Internal: scratch storage of the topology builders. Not installed.
//
// Working arrays live only for one call. They come from the host heap, so an
// allocation failure throws UtilOutOfMemoryException like every other
// storage of the library, and they are sized once per call instead of per
// element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "heap.h"
#include "tab.h"
#include "util_exceptions.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// An uninitialised array of plain elements, released with its owner.
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T>, "scratch arrays hold plain elements");

 public:
  ScratchArray() noexcept = default;
  explicit ScratchArray(std::size_t n) { Reset(n); }
  ~ScratchArray() { UtilDeallocateMemory(data_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;

  // Replaces the contents by `n` uninitialised elements.
  void Reset(std::size_t n) {
    UtilDeallocateMemory(data_);
    data_ = nullptr;
    size_ = 0;
    if (n == 0) return;
    if (n > SIZE_MAX / sizeof(T)) throw UtilOutOfMemoryException();
    data_ = static_cast<T*>(UtilAllocateMemory(n * sizeof(T)));
    size_ = n;
  }
  // Sets every element to `value`.
  void Fill(const T& value) {
    for (std::size_t i = 0; i < size_; ++i) data_[i] = value;
  }
  // Makes room for `n` elements, keeping the first `keep`; never shrinks.
  void Grow(std::size_t n, std::size_t keep) {
    if (n <= size_) return;
    if (n > SIZE_MAX / sizeof(T)) throw UtilOutOfMemoryException();
    T* bigger = static_cast<T*>(UtilAllocateMemory(n * sizeof(T)));
    if (keep > 0) std::memcpy(bigger, data_, keep * sizeof(T));
    UtilDeallocateMemory(data_);
    data_ = bigger;
    size_ = n;
  }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// The depth-first stack of the flood fills: push appends, pop takes the last
// entry. Grows by doubling, so a fill over a million faces reallocates a few
// dozen times, not once per handful of faces.
class IndexStack {
 public:
  explicit IndexStack(std::size_t reserve = 16) { items_.Reset(reserve < 16 ? 16 : reserve); }
  void Push(DWORD i) {
    if (count_ == items_.size()) items_.Grow(items_.size() * 2, count_);
    items_[count_++] = i;
  }
  DWORD Pop() noexcept { return items_[--count_]; }
  bool Empty() const noexcept { return count_ == 0; }

 private:
  ScratchArray<DWORD> items_;
  std::size_t count_ = 0;
};

// Faces grouped by a set id (a cluster or an element), each group listed in
// face order: the faces of set s are faces[start[s] .. start[s + 1]).
struct FacesBySet {
  ScratchArray<DWORD> start;
  ScratchArray<DWORD> faces;

  FacesBySet(const DWORDTab& ids, DWORD count, int nf) : start(static_cast<std::size_t>(count) + 1) {
    start.Fill(0);
    int listed = 0;
    for (int f = 0; f < nf; ++f) {
      const DWORD id = ids[f];
      if (id < count) {
        ++start[id + 1];
        ++listed;
      }
    }
    for (DWORD s = 0; s < count; ++s) start[s + 1] += start[s];
    faces.Reset(static_cast<std::size_t>(listed));
    ScratchArray<DWORD> next(static_cast<std::size_t>(count));
    for (DWORD s = 0; s < count; ++s) next[s] = start[s];
    for (int f = 0; f < nf; ++f) {
      const DWORD id = ids[f];
      if (id < count) faces[next[id]++] = static_cast<DWORD>(f);
    }
  }
};

// Edge ids keyed by their two vertices, in an open-addressing table that
// grows as ids are inserted: for the edge builders' hub vertices, whose
// lists would be too long to search.
class EdgeKeyTable {
 public:
  // The id of edge (lo, hi); UNDEFINED when it was never inserted.
  DWORD Find(DWORD lo, DWORD hi) const {
    if (slots_.size() == 0) return UNDEFINED;
    const std::uint64_t key = Key(lo, hi);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
      if (slots_[s].key == key) return slots_[s].id;
      if (slots_[s].key == kEmpty) return UNDEFINED;
    }
  }
  // Records `id` for edge (lo, hi), which must not be in the table yet.
  void Insert(DWORD lo, DWORD hi, DWORD id) {
    if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.size() < 1024 ? 1024 : slots_.size() * 2);
    Place(Key(lo, hi), id);
    ++count_;
  }

 private:
  struct Slot {
    std::uint64_t key;  // lo << 32 | hi; kEmpty for a free slot
    DWORD id;
  };
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  static std::uint64_t Key(DWORD lo, DWORD hi) { return (static_cast<std::uint64_t>(lo) << 32) | hi; }
  static std::size_t Hash(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20); }

  void Place(std::uint64_t key, DWORD id) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Hash(key) & mask;
    while (slots_[s].key != kEmpty) s = (s + 1) & mask;
    slots_[s] = Slot{key, id};
  }
  void Rehash(std::size_t size) {
    ScratchArray<Slot> old(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) old[i] = slots_[i];
    slots_.Reset(size);
    slots_.Fill(Slot{kEmpty, 0});
    for (std::size_t i = 0; i < old.size(); ++i)
      if (old[i].key != kEmpty) Place(old[i].key, old[i].id);
  }

  ScratchArray<Slot> slots_;
  std::size_t count_ = 0;
};

// The edges made so far, found by their two ends (lo < hi or lo == hi) under
// their smaller one: each vertex keeps one contiguous bucket, sized in a
// first pass over the face edges (a cache line or two per look-up, however
// the vertices are numbered), or, when more than kBucketLimit face edges
// start at it (the hub of a fan, the spine of a non-manifold "book"), keeps
// them in a hash table, so that no look-up costs more than a few probes
// whatever the valence.
class EdgeBuckets {
 public:
  static constexpr DWORD kBucketLimit = 32;

  // Buckets for vertices 0 .. nv-1, no room yet. Throws
  // UtilOutOfMemoryException.
  explicit EdgeBuckets(DWORD nv) : vert_(nv) { vert_.Fill(Vertex{0, 0, 0}); }

  // First pass: one face edge whose smaller end is lo.
  void Reserve(DWORD lo) noexcept { ++vert_[lo].room; }
  // After the first pass: lays the buckets out. Throws
  // UtilOutOfMemoryException.
  void Layout() {
    std::size_t total = 0;
    for (std::size_t v = 0; v < vert_.size(); ++v) {
      vert_[v].start = static_cast<DWORD>(total);
      if (vert_[v].room <= kBucketLimit) total += vert_[v].room;
    }
    bucket_.Reset(total);
  }

  // The id of edge (lo, hi); UNDEFINED when it was never added.
  DWORD Find(DWORD lo, DWORD hi) const {
    const Vertex& v = vert_[lo];
    if (v.room > kBucketLimit) return hashed_.Find(lo, hi);
    const Entry* e = bucket_.data() + v.start;
    for (DWORD k = 0; k < v.used; ++k)
      if (e[k].hi == hi) return e[k].id;
    return UNDEFINED;
  }
  // Records `id` for edge (lo, hi), which is not there yet; at most as many
  // edges per lo as were reserved. Throws UtilOutOfMemoryException.
  void Add(DWORD lo, DWORD hi, DWORD id) {
    Vertex& v = vert_[lo];
    if (v.room > kBucketLimit)
      hashed_.Insert(lo, hi, id);
    else
      bucket_[v.start + v.used++] = Entry{hi, id};
  }

 private:
  struct Vertex {
    DWORD start;  // first entry of its bucket
    DWORD room;   // face edges of which it is the smaller end
    DWORD used;   // edges in its bucket so far
  };
  struct Entry {
    DWORD hi;
    DWORD id;
  };

  ScratchArray<Vertex> vert_;
  ScratchArray<Entry> bucket_;  // the vertices' buckets, one after the other
  EdgeKeyTable hashed_;         // edges of the vertices with too many for a bucket
};

// Writable start of a Tab's elements; null when it has none.
template <class T>
T* TabData(Tab<T>& t) {
  return t.Count() > 0 ? t.Addr(0) : nullptr;
}
template <class T>
const T* TabData(const Tab<T>& t) {
  return t.Count() > 0 ? t.Addr(0) : nullptr;
}

// The Tab exception for an index outside a table, for loops that read a
// Tab's elements through a raw pointer after checking the index themselves.
[[noreturn]] inline void ThrowTabIndex() {
  throw VornSDK::Util::TabOutOfRangeException(VornSDK::Util::kTabIndexMessage);
}

}  // namespace VornMeshDetail
