// BitArray: the host's bit set, used for selections, hidden sets, support
// masks and work marks.
//
// A set has a size (a number of bits). Sets of up to 64 bits live inside the
// object; larger ones hold a block on the host heap. Bits at or beyond the
// size (and at negative indices) read as clear, and setting or clearing them
// does nothing: callers rely on both instead of testing the size themselves.
//
// Operations that need storage throw UtilOutOfMemoryException when it cannot
// be had and leave the set as it was.
//
// Chunk payload written by Save and read by Load (all little-endian):
//
//   offset  size       field
//   0       4          int32 number of bits n (>= 0)
//   4       4 * W      W = (n + 31) / 32 uint32 words; bit i is bit (i % 32)
//                      of word i / 32; bits at n and beyond are 0
//
// Save writes this into the chunk the caller has open and nothing else; Load
// reads it from the open chunk and leaves whatever follows unread.
#pragma once

#include "chunk_io.h"
#include "vorn_types.h"

class BitArray {
 public:
  // An empty set (size 0).
  BitArray() noexcept : size_(0), heapWords_(0), inline_(0) {}
  // A set of max(n, 0) bits, all clear.
  explicit BitArray(int n);
  BitArray(const BitArray& other);
  BitArray(BitArray&& other) noexcept;
  BitArray& operator=(const BitArray& other);
  BitArray& operator=(BitArray&& other) noexcept;
  ~BitArray();

  // Number of bits.
  int GetSize() const noexcept { return size_; }
  // Changes the size to max(n, 0). With keep nonzero the bits below
  // min(old size, n) are kept and the new ones are clear; with keep 0 every
  // bit is clear afterwards.
  void SetSize(int n, int keep = 0);

  void ClearAll() noexcept;
  void SetAll() noexcept;
  // Sets bit i; does nothing when i is outside [0, GetSize()).
  void Set(int i) noexcept;
  // Sets bit i when v is nonzero, else clears it; nothing outside the size.
  void Set(int i, int v) noexcept;
  // Clears bit i; does nothing when i is outside [0, GetSize()).
  void Clear(int i) noexcept;
  // 1 when bit i is set, 0 when it is clear or i is outside [0, GetSize()).
  int operator[](int i) const noexcept;

  // Number of set bits.
  int NumberSet() const noexcept;
  // True when at least one bit is set.
  bool AnyBitSet() const noexcept;
  // True when no bit is set (whatever the size).
  bool IsEmpty() const noexcept { return !AnyBitSet(); }

  // Bitwise operations keep this set's size; the other set's bits beyond its
  // own size count as clear, and its bits beyond this set's size are ignored.
  BitArray& operator&=(const BitArray& other) noexcept;
  BitArray& operator|=(const BitArray& other) noexcept;
  BitArray& operator^=(const BitArray& other) noexcept;
  // Every bit within the size flipped.
  BitArray operator~() const;
  // Results have the size of the left operand (rules as for &=, |=, ^=).
  friend BitArray operator&(const BitArray& a, const BitArray& b) { return BitArray(a) &= b; }
  friend BitArray operator|(const BitArray& a, const BitArray& b) { return BitArray(a) |= b; }
  friend BitArray operator^(const BitArray& a, const BitArray& b) { return BitArray(a) ^= b; }
  // Equal when both sizes and all bits are equal.
  bool operator==(const BitArray& other) const noexcept;

  // Removes the bits of deleted items: bit i belongs to item i / mult and is
  // removed when bit (i / mult) of `set` is set (bits beyond `set`'s size read
  // clear). The remaining bits move down in order and the size shrinks by the
  // number of bits removed. mult 3 suits the edge set (three bits per face).
  // Does nothing when mult < 1.
  void DeleteSet(const BitArray& set, int mult = 1);
  // The same operation as DeleteSet (its size always follows the removal).
  void DeleteSetAndResize(const BitArray& set, int mult = 1) { DeleteSet(set, mult); }
  // Removes the n bits from `start` on (fewer when the end comes first); the
  // bits above them move down and the size shrinks by the number removed.
  // Works a word at a time, so it costs time in proportion to the bits above
  // the range, not to the whole set. Nothing when n < 1 or `start` is
  // outside [0, GetSize()).
  void DeleteRange(int start, int n) noexcept;

  // The bits as words, for readers that go a word at a time: bit i is bit
  // i % 64 of word i / 64, there are (GetSize() + 63) / 64 words, and the
  // bits at and beyond the size are 0. Valid until the set next changes.
  const ULONG64* WordData() const noexcept { return Words(); }

  // Writes the payload described above into the caller's open chunk.
  // Answers IO_OK, or the failing write's result (IO_ERROR for a null stream
  // or a short write).
  IOResult Save(ISave* isave) const;
  // Reads the payload from the open chunk. The bit count is checked (>= 0,
  // and its words must fit in the chunk's remaining bytes) before anything is
  // allocated; unused high bits are cleared. On any failure the set is
  // unchanged and the answer is the failing read's result, or IO_ERROR for a
  // null stream, a bad count or storage that cannot be had.
  IOResult Load(ILoad* iload);

 private:
  static int WordCount(int bits) noexcept { return (bits + 63) / 64; }
  bool OnHeap() const noexcept { return size_ > 64; }
  ULONG64* Words() noexcept { return OnHeap() ? heap_ : &inline_; }
  const ULONG64* Words() const noexcept { return OnHeap() ? heap_ : &inline_; }
  // Clears the bits of the last word at and beyond the size.
  void MaskTail() noexcept;
  void Release() noexcept;
  void Swap(BitArray& other) noexcept;

  int size_;
  int heapWords_;     // words of the heap block; 0 while the bits are inline
  union {
    ULONG64 inline_;  // size_ <= 64
    ULONG64* heap_;   // size_ > 64: heapWords_ >= WordCount(size_) words
  };
};
