// Internal: arrays of plain records (Face, TVFace, Point3, int32_t, bytes) on
// the host heap, as the channel blocks and the map and vertex-data records
// keep them. Not installed.
//
// Rules shared by every owner of such an array:
//  - an array of zero elements is no array (null), never a 0-byte block;
//  - storage comes from UtilAllocateMemory and goes back through FreeArray or
//    FreeArrayAndNull (UtilDeallocateMemory), never through new[]/delete[] or
//    free();
//  - elements a resize adds are zeroed, so nothing undefined reaches a caller
//    or a file;
//  - allocation failure throws UtilOutOfMemoryException and changes nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "heap.h"

namespace VornMeshDetail {

// A zeroed array of `n` elements; null for n < 1.
template <class T>
T* AllocZeroedArray(int n) {
  static_assert(std::is_trivially_copyable_v<T>, "record arrays hold plain records");
  if (n < 1) return nullptr;
  return static_cast<T*>(UtilAllocateZeroedMemory(static_cast<std::size_t>(n) * sizeof(T)));
}

// A new array holding a copy of src[0..n); null for n < 1. A null `src` gives
// zeroed elements.
template <class T>
T* CopyArray(const T* src, int n) {
  static_assert(std::is_trivially_copyable_v<T>, "record arrays hold plain records");
  if (n < 1) return nullptr;
  if (!src) return AllocZeroedArray<T>(n);
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
  T* out = static_cast<T*>(UtilAllocateMemory(bytes));
  std::memcpy(out, src, bytes);
  return out;
}

// A new array of `n` elements whose first min(n, kept) elements are copied
// from `old` (which may be null when kept < 1) and the rest zeroed; null for
// n < 1. `old` itself is not released.
template <class T>
T* ResizedCopy(const T* old, int kept, int n) {
  static_assert(std::is_trivially_copyable_v<T>, "record arrays hold plain records");
  if (n < 1) return nullptr;
  const int copy = (old && kept > 0) ? (kept < n ? kept : n) : 0;
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
  T* out = static_cast<T*>(UtilAllocateMemory(bytes));
  const std::size_t copied = static_cast<std::size_t>(copy) * sizeof(T);
  if (copied) std::memcpy(out, old, copied);
  std::memset(reinterpret_cast<unsigned char*>(out) + copied, 0, bytes - copied);
  return out;
}

// Releases a host-heap array (from the functions above or any other
// UtilAllocateMemory call); null is ignored.
template <class T>
void FreeArray(T* p) noexcept {
  UtilDeallocateMemory(const_cast<std::remove_const_t<T>*>(p));
}

// FreeArray as the deleter of a std::unique_ptr.
struct ArrayDeleter {
  template <class T>
  void operator()(T* p) const noexcept {
    FreeArray(p);
  }
};
// A host-heap array released with its owner unless handed over (release()).
template <class T>
using OwnedArray = std::unique_ptr<T[], ArrayDeleter>;

// FreeArray(p), then p is null: for an owner's member that outlives its array.
template <class T>
void FreeArrayAndNull(T*& p) noexcept {
  FreeArray(p);
  p = nullptr;
}

}  // namespace VornMeshDetail
