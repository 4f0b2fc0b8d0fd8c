// Vertex-data channels: the PerData record, which holds one channel's value
// per vertex, and the channel defaults. The Mesh members that switch and
// size the channels are in mesh.h.
//
// A PerData owns its element storage. Copying one copies the storage (deep
// copy), moving one hands it over and leaves the source without storage, and
// the destructor releases it, so records can sit in containers that copy,
// move and destroy their elements.
//
// Storage comes from the host heap (heap.h); storage a resize adds beyond the
// kept elements is zeroed, so no undefined value ever reaches a caller or a
// file. Allocation failure throws UtilOutOfMemoryException and leaves the
// record as it was.
#pragma once

#include "bitarray.h"
#include "heap.h"
#include "vorn_types.h"

// ---- PerData --------------------------------------------------------------------

// Element types of a vertex-data channel.
constexpr int PerDataTypeFloat = 0;  // one 32-bit float per element
constexpr int PerDataTypeRGB = 1;    // three bytes per element
// Every other type value has no storage (element size 0).

// One vertex-data channel: `count` elements of `type` in storage for `alloc`
// elements. A default PerData has every field 0. Storage is always sized and
// read with the element size of the record's own type: it travels with its
// type through copies and moves.
class PerData : public VornHeapOperators {
 public:
  int count = 0;          // elements in use
  int type = 0;           // PerDataTypeFloat, PerDataTypeRGB, or another value (no storage)
  int alloc = 0;          // elements the storage holds
  void* data = nullptr;   // element storage, owned; null when there is none

  PerData() noexcept = default;
  // Copy of `other`: same type, storage for exactly other.count elements.
  PerData(const PerData& other);
  // Takes `other`'s storage and type; `other` is left with every field 0
  // except its type.
  PerData(PerData&& other) noexcept;
  // Releases the storage.
  ~PerData();

  // Nothing for self-assignment. Otherwise takes src's type and a copy of its
  // `count` elements in storage for exactly that many (alloc = count). On
  // allocation failure throws and this record is unchanged.
  PerData& operator=(const PerData& src);
  // Releases this record's storage and takes src's storage, count, alloc and
  // type; src keeps its type and is left without storage.
  PerData& operator=(PerData&& src) noexcept;

  // Element size in bytes: 4 for PerDataTypeFloat, 3 for PerDataTypeRGB,
  // 0 for any other type.
  int DataSize() const noexcept;

  // New storage for `num` elements of this record's type, zeroed; null when
  // num < 1 or the type has no storage. Throws UtilOutOfMemoryException when
  // the storage cannot be had. The caller owns it (FreeData releases it).
  void* AllocData(int num) const;
  // Releases storage obtained from AllocData; null is ignored.
  void FreeData(void* addr) const noexcept;

  // Resizes the storage to `n` elements (n < 0 counts as 0); nothing when n
  // equals alloc. With `keep` the first min(n, count) elements are kept;
  // every other element of the new storage is zero. count is not changed
  // unless it would exceed the new alloc, in which case it becomes alloc.
  // Throws UtilOutOfMemoryException (record unchanged).
  void setAlloc(int n, int keep);
  // Releases the storage; count and alloc become 0, the type stays.
  void Clear() noexcept;
  // Swaps count, alloc and data with `other`. The types are not swapped, so
  // storage must only move between records of one element size: with
  // records of different sizes nothing is swapped.
  void SwapContents(PerData& other) noexcept;

  // Appends n elements read from `src` (n elements of this record's type).
  // Nothing when n < 1 or `src` is null.
  void Append(int n, const void* src);
  // Appends n copies of the one element at `element`. Nothing when n < 1 or
  // `element` is null.
  void AppendCopies(int n, const void* element);
  // Inserts n elements read from `src` before element `at` (at == count
  // appends). Nothing when n < 1, `src` is null, or `at` is outside
  // 0..count. Storage that has to grow is made for exactly count + n
  // elements. Throws UtilOutOfMemoryException (record unchanged).
  void Insert(int at, int n, const void* src);
  // As Insert, with n copies of the one element at `element`.
  void InsertCopies(int at, int n, const void* element);

  // Deletes n elements from `first` on (fewer when the end comes first).
  // Nothing unless 0 <= first < count and n >= 1.
  void Delete(int first, int n);
  // Deletes the elements whose bit is set; the others move down in order.
  // The set is taken at count bits (bits beyond it are ignored, missing ones
  // count as clear). Nothing when no bit is set.
  void DeleteSet(BitArray set);

  // Copies n elements from index `from` to index `to` (ranges may overlap).
  // When either range ends beyond count, the record first grows (kept,
  // zero-filled) to that end. Nothing when n < 1 or an index is negative.
  // Throws UtilOutOfMemoryException (record unchanged).
  void CopyData(int to, int from, int n = 1);
  // Copies n elements of this record's type from `from` to `to` (ranges may
  // overlap). Nothing when either pointer is null or n < 1.
  void CopyData(void* to, const void* from, int n = 1);

  // Element d = wa * element a + wb * element b. The record first grows (kept,
  // zero-filled) so that d, a and b are in use. Float elements add as floats;
  // each byte of a three-byte element is the sum truncated toward zero, kept
  // as its low 8 bits. Nothing for a negative index or a type without
  // storage. Throws UtilOutOfMemoryException (record unchanged).
  void WeightedSum(int d, int a, float wa, int b, float wb);
  // The same on element addresses (any of them may point into this record's
  // storage); nothing when one is null.
  void WeightedSum(void* to, const void* a, float wa, const void* b, float wb) const;

  // Writes the elements to the debug output: float elements as "  %6.3f",
  // a "\n" after every 16th; three-byte elements as " r:%d g:%d b:%d", a
  // "\n" after every 8th; then one "\n" when the last line is not full.
  // Empty records and other types print nothing.
  void MyDebugPrint() const;
};

// ---- Vertex-data defaults ---------------------------------------------------------

// Address of the default value of vertex-data channel `channel`: a float of
// 0.0 for channels 0, 3, 4 and 5, and 1.0 for every other number. The value
// lives in read-only storage and must never be written through the pointer.
void* VertexDataDefault(int channel) noexcept;
// Element type of vertex-data channel `channel`: PerDataTypeFloat for every
// channel.
int VertexDataType(int channel) noexcept;
