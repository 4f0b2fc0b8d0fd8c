// Internal: scratch storage of the topology builders. Not installed.
//
// Working arrays live only for one call. They come from the host heap, so an
// allocation failure throws UtilOutOfMemoryException like every other
// storage of the library, and they are sized once per call instead of per
// element.
#pragma once

#include <cstddef>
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
