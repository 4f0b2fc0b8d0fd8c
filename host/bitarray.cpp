#include "bitarray.h"

#include <bit>
#include <cstring>
#include <utility>

#include "heap.h"
#include "little_endian.h"

using VornSDK::GetLE32;
using VornSDK::PutLE32;

namespace {

constexpr ULONG64 kAllOnes = ~ULONG64{0};

ULONG64* AllocateWords(int words) {
  return static_cast<ULONG64*>(UtilAllocateMemory(static_cast<std::size_t>(words) * sizeof(ULONG64)));
}

// 32-bit word j of a 64-bit word array (the file's unit).
std::uint32_t Word32(const ULONG64* w, ULONG64 j) {
  return static_cast<std::uint32_t>(w[j / 2] >> (32 * (j % 2)));
}

// Payload bytes moved per ISave::Write / ILoad::Read call: large sets go
// through a fixed stack buffer instead of one allocation of their full size.
constexpr ULONG kIoBlockBytes = 4096;

}  // namespace

BitArray::BitArray(int n) : BitArray() { SetSize(n); }

BitArray::BitArray(const BitArray& other) : BitArray() {
  if (other.OnHeap()) {
    int words = WordCount(other.size_);
    heap_ = AllocateWords(words);
    heapWords_ = words;
    std::memcpy(heap_, other.heap_, static_cast<std::size_t>(words) * sizeof(ULONG64));
  } else {
    inline_ = other.inline_;
  }
  size_ = other.size_;
}

BitArray::BitArray(BitArray&& other) noexcept : size_(other.size_), heapWords_(other.heapWords_) {
  if (other.OnHeap())
    heap_ = other.heap_;
  else
    inline_ = other.inline_;
  other.size_ = 0;
  other.heapWords_ = 0;
  other.inline_ = 0;
}

BitArray& BitArray::operator=(const BitArray& other) {
  if (this != &other) {
    BitArray copy(other);
    Swap(copy);
  }
  return *this;
}

BitArray& BitArray::operator=(BitArray&& other) noexcept {
  if (this != &other) {
    BitArray taken(std::move(other));
    Swap(taken);
  }
  return *this;
}

BitArray::~BitArray() { Release(); }

void BitArray::Release() noexcept {
  if (OnHeap()) UtilDeallocateMemory(heap_);
  size_ = 0;
  heapWords_ = 0;
  inline_ = 0;
}

void BitArray::Swap(BitArray& other) noexcept {
  // The union holds either a pointer or the bits; swapping it as a whole
  // 64-bit value moves whichever it holds.
  static_assert(sizeof(ULONG64*) <= sizeof(ULONG64));
  ULONG64 mine;
  ULONG64 theirs;
  std::memcpy(&mine, &inline_, sizeof mine);
  std::memcpy(&theirs, &other.inline_, sizeof theirs);
  std::memcpy(&inline_, &theirs, sizeof theirs);
  std::memcpy(&other.inline_, &mine, sizeof mine);
  int s = size_;
  size_ = other.size_;
  other.size_ = s;
  int w = heapWords_;
  heapWords_ = other.heapWords_;
  other.heapWords_ = w;
}

void BitArray::MaskTail() noexcept {
  int rest = size_ % 64;
  if (size_ == 0) {
    inline_ = 0;
  } else if (rest != 0) {
    Words()[WordCount(size_) - 1] &= (ULONG64{1} << rest) - 1;
  }
}

void BitArray::SetSize(int n, int keep) {
  if (n < 0) n = 0;
  int oldWords = WordCount(size_);
  int newWords = WordCount(n);
  if (n > 64 && (!OnHeap() || newWords > heapWords_)) {
    // Needs a (larger) heap block: build it completely before touching *this.
    // A heap block that grows takes half again as much room as it had, so
    // that sets grown a few bits at a time are not copied on every step.
    int blockWords = newWords;
    if (OnHeap() && heapWords_ < (1 << 30) && heapWords_ + heapWords_ / 2 > blockWords)
      blockWords = heapWords_ + heapWords_ / 2;
    ULONG64* block = AllocateWords(blockWords);
    int kept = keep ? (oldWords < newWords ? oldWords : newWords) : 0;
    if (kept) std::memcpy(block, Words(), static_cast<std::size_t>(kept) * sizeof(ULONG64));
    std::memset(block + kept, 0, static_cast<std::size_t>(newWords - kept) * sizeof(ULONG64));
    Release();
    heap_ = block;
    heapWords_ = blockWords;
    size_ = n;
  } else if (n <= 64 && OnHeap()) {
    ULONG64 first = keep ? heap_[0] : 0;
    Release();
    inline_ = first;
    size_ = n;
  } else {
    // Same storage: inline to inline, or a heap block already large enough
    // (a heap block is never shrunk, so it may hold more words than needed).
    ULONG64* w = Words();
    if (!keep) {
      std::memset(w, 0, static_cast<std::size_t>(newWords) * sizeof(ULONG64));
    } else if (newWords > oldWords) {
      std::memset(w + oldWords, 0, static_cast<std::size_t>(newWords - oldWords) * sizeof(ULONG64));
    }
    size_ = n;
  }
  // Growing within a word exposes bits that were masked to 0; shrinking must
  // clear the bits it drops so that counts and comparisons stay exact.
  MaskTail();
}

void BitArray::ClearAll() noexcept {
  std::memset(Words(), 0, static_cast<std::size_t>(WordCount(size_)) * sizeof(ULONG64));
  if (size_ == 0) inline_ = 0;
}

void BitArray::SetAll() noexcept {
  ULONG64* w = Words();
  int words = WordCount(size_);
  for (int k = 0; k < words; ++k) w[k] = kAllOnes;
  MaskTail();
}

void BitArray::Set(int i) noexcept {
  if (i < 0 || i >= size_) return;
  Words()[i / 64] |= ULONG64{1} << (i % 64);
}

void BitArray::Set(int i, int v) noexcept {
  if (v)
    Set(i);
  else
    Clear(i);
}

void BitArray::Clear(int i) noexcept {
  if (i < 0 || i >= size_) return;
  Words()[i / 64] &= ~(ULONG64{1} << (i % 64));
}

int BitArray::operator[](int i) const noexcept {
  if (i < 0 || i >= size_) return 0;
  return static_cast<int>((Words()[i / 64] >> (i % 64)) & 1);
}

int BitArray::NumberSet() const noexcept {
  const ULONG64* w = Words();
  int words = WordCount(size_);
  int n = 0;
  for (int k = 0; k < words; ++k) n += std::popcount(w[k]);
  return n;
}

bool BitArray::AnyBitSet() const noexcept {
  const ULONG64* w = Words();
  int words = WordCount(size_);
  for (int k = 0; k < words; ++k)
    if (w[k]) return true;
  return false;
}

// The other set's unused high bits are 0, which gives the "beyond its size
// reads clear" rule word by word; MaskTail drops what lies beyond our size.
BitArray& BitArray::operator&=(const BitArray& other) noexcept {
  ULONG64* w = Words();
  const ULONG64* o = other.Words();
  int words = WordCount(size_);
  int common = WordCount(other.size_) < words ? WordCount(other.size_) : words;
  for (int k = 0; k < common; ++k) w[k] &= o[k];
  for (int k = common; k < words; ++k) w[k] = 0;
  return *this;
}

BitArray& BitArray::operator|=(const BitArray& other) noexcept {
  ULONG64* w = Words();
  const ULONG64* o = other.Words();
  int common = WordCount(other.size_) < WordCount(size_) ? WordCount(other.size_) : WordCount(size_);
  for (int k = 0; k < common; ++k) w[k] |= o[k];
  MaskTail();
  return *this;
}

BitArray& BitArray::operator^=(const BitArray& other) noexcept {
  ULONG64* w = Words();
  const ULONG64* o = other.Words();
  int common = WordCount(other.size_) < WordCount(size_) ? WordCount(other.size_) : WordCount(size_);
  for (int k = 0; k < common; ++k) w[k] ^= o[k];
  MaskTail();
  return *this;
}

BitArray BitArray::operator~() const {
  BitArray r(*this);
  ULONG64* w = r.Words();
  int words = WordCount(r.size_);
  for (int k = 0; k < words; ++k) w[k] = ~w[k];
  r.MaskTail();
  return r;
}

bool BitArray::operator==(const BitArray& other) const noexcept {
  if (size_ != other.size_) return false;
  return std::memcmp(Words(), other.Words(), static_cast<std::size_t>(WordCount(size_)) * sizeof(ULONG64)) == 0;
}

void BitArray::DeleteSet(const BitArray& set, int mult) {
  if (mult < 1 || size_ == 0) return;
  if (&set == this) {
    // The compaction below overwrites bits that a set aliasing us still has to read.
    BitArray copy(set);
    DeleteSet(copy, mult);
    return;
  }
  // Compacts in place: the write position never passes the read position.
  ULONG64* w = Words();
  int out = 0;
  for (int i = 0; i < size_; ++i) {
    if (set[i / mult]) continue;
    if (out != i) {
      ULONG64 bit = ULONG64{1} << (out % 64);
      if ((w[i / 64] >> (i % 64)) & 1)
        w[out / 64] |= bit;
      else
        w[out / 64] &= ~bit;
    }
    ++out;
  }
  // Shrinking never allocates (a heap block is kept or the bits move inline).
  SetSize(out, 1);
}

void BitArray::DeleteRange(int start, int n) noexcept {
  if (n < 1 || start < 0 || start >= size_) return;
  const int end = n > size_ - start ? size_ : start + n;
  const int newSize = size_ - (end - start);
  ULONG64* w = Words();
  const int words = WordCount(size_);
  // 64 bits from bit position `pos` on; words past the set read as 0. Reads
  // always lie at or above the word being written, so they see old bits.
  auto read64 = [w, words](int pos) {
    const int wi = pos / 64;
    const int sh = pos % 64;
    const ULONG64 lo = wi < words ? w[wi] : 0;
    if (sh == 0) return lo;
    const ULONG64 hi = wi + 1 < words ? w[wi + 1] : 0;
    return (lo >> sh) | (hi << (64 - sh));
  };
  int dst = start;
  int src = end;
  if (dst >= newSize) {
    // Nothing lies above the range: only the size shrinks.
    SetSize(newSize, 1);
    return;
  }
  // The first word keeps its bits below `start`.
  if (dst % 64 != 0) {
    const int off = dst % 64;
    const ULONG64 low = (ULONG64{1} << off) - 1;
    w[dst / 64] = (w[dst / 64] & low) | (read64(src) << off);
    dst += 64 - off;
    src += 64 - off;
  }
  // Whole words while both source words lie inside the set: a tight loop.
  const int q = (src - dst) / 64;
  const int sh = (src - dst) % 64;
  int dw = dst / 64;
  const int lastFull = words - q - 2;  // the last dw whose dw + q + 1 exists
  if (sh == 0) {
    for (; dw <= lastFull + 1 && dw * 64 < newSize; ++dw) w[dw] = w[dw + q];
  } else {
    for (; dw <= lastFull && dw * 64 < newSize; ++dw) w[dw] = (w[dw + q] >> sh) | (w[dw + q + 1] << (64 - sh));
  }
  dst = dw * 64 > dst ? dw * 64 : dst;
  src = dst + q * 64 + sh;
  while (dst < newSize) {
    w[dst / 64] = read64(src);
    dst += 64;
    src += 64;
  }
  // Shrinking never allocates; it clears the bits past the new size.
  SetSize(newSize, 1);
}

IOResult BitArray::Save(ISave* isave) const {
  if (!isave) return IO_ERROR;
  BYTE buf[kIoBlockBytes];
  PutLE32(buf, static_cast<std::uint32_t>(size_));
  ULONG used = 4;
  const ULONG64* w = Words();
  ULONG64 words32 = (static_cast<ULONG64>(size_) + 31) / 32;
  for (ULONG64 j = 0;; ++j) {
    if (used == kIoBlockBytes || (j == words32 && used > 0)) {
      ULONG written = 0;
      IOResult r = isave->Write(buf, used, &written);
      if (r != IO_OK) return r;
      if (written != used) return IO_ERROR;
      used = 0;
    }
    if (j == words32) break;
    PutLE32(buf + used, Word32(w, j));
    used += 4;
  }
  return IO_OK;
}

IOResult BitArray::Load(ILoad* iload) {
  if (!iload) return IO_ERROR;
  BYTE buf[kIoBlockBytes];
  ULONG got = 0;
  IOResult r = iload->Read(buf, 4, &got);
  if (r != IO_OK) return r;
  if (got != 4) return IO_ERROR;
  std::int32_t count = static_cast<std::int32_t>(GetLE32(buf));
  if (count < 0) return IO_ERROR;
  ULONG64 words32 = (static_cast<ULONG64>(count) + 31) / 32;
  if (words32 * 4 > iload->RemainingInChunk()) return IO_ERROR;

  BitArray loaded;
  try {
    loaded.SetSize(count);
  } catch (const UtilOutOfMemoryException&) {
    return IO_ERROR;
  }
  ULONG64* w = loaded.Words();
  ULONG64 j = 0;
  while (j < words32) {
    ULONG64 left = (words32 - j) * 4;
    ULONG chunk = left < kIoBlockBytes ? static_cast<ULONG>(left) : kIoBlockBytes;
    got = 0;
    r = iload->Read(buf, chunk, &got);
    if (r != IO_OK) return r;
    if (got != chunk) return IO_ERROR;
    for (ULONG b = 0; b < chunk; b += 4, ++j) w[j / 2] |= static_cast<ULONG64>(GetLE32(buf + b)) << (32 * (j % 2));
  }
  // A writer of another kind may have left bits set beyond the count.
  loaded.MaskTail();
  Swap(loaded);
  return IO_OK;
}
