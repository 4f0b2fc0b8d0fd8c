#include "tab.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "heap.h"

namespace {

// Byte size of n elements; throws when it cannot be represented, which is an
// allocation that can never succeed.
std::size_t Bytes(long long n, std::size_t elemSize) {
  if (n < 0 || n > INT_MAX) throw UtilOutOfMemoryException();
  if (elemSize != 0 && static_cast<std::size_t>(n) > SIZE_MAX / elemSize) throw UtilOutOfMemoryException();
  return static_cast<std::size_t>(n) * elemSize;
}

BYTE* At(const TabStorage& s, long long i, std::size_t elemSize) {
  return static_cast<BYTE*>(s.data) + static_cast<std::size_t>(i) * elemSize;
}

// Sets the capacity to `capacity` (> 0) without touching the count.
void Reallocate(TabStorage& s, long long capacity, std::size_t elemSize) {
  std::size_t bytes = Bytes(capacity, elemSize);
  s.data = UtilReallocateMemory(s.data, bytes);  // s unchanged when this throws
  s.capacity = static_cast<int>(capacity);
}

// Frees a scratch block on every path out of TBInsertAt.
struct ScratchBlock {
  void* p = nullptr;
  ~ScratchBlock() { UtilDeallocateMemory(p); }
};

}  // namespace

void TBMakeSize(TabStorage& s, int capacity, std::size_t elemSize) {
  if (capacity <= 0) {
    zfree(&s.data);
    s.count = 0;
    s.capacity = 0;
    return;
  }
  if (capacity != s.capacity) Reallocate(s, capacity, elemSize);
  if (s.count > capacity) s.count = capacity;
}

int TBInsertAt(TabStorage& s, int at, int n, const void* el, int extra, std::size_t elemSize) {
  if (n < 0 || at < 0 || at > s.count) return -1;
  if (n == 0) return at;
  long long newCount = static_cast<long long>(s.count) + n;
  std::size_t bytes = Bytes(n, elemSize);
  Bytes(newCount, elemSize);  // refuses totals beyond INT_MAX before anything changes

  // A source inside our own block would be freed by a reallocation or shifted
  // by the move below; copy it aside first.
  ScratchBlock scratch;
  if (el && s.data) {
    auto src = reinterpret_cast<std::uintptr_t>(el);
    auto lo = reinterpret_cast<std::uintptr_t>(s.data);
    auto hi = lo + static_cast<std::size_t>(s.capacity) * elemSize;
    if (src < hi && src + bytes > lo) {
      scratch.p = UtilAllocateMemory(bytes);
      std::memcpy(scratch.p, el, bytes);
      el = scratch.p;
    }
  }

  if (newCount > s.capacity) {
    long long capacity = newCount + (extra > 0 ? extra : 0);
    if (capacity > INT_MAX) capacity = INT_MAX;
    Reallocate(s, capacity, elemSize);
  }
  BYTE* dst = At(s, at, elemSize);
  if (at < s.count) std::memmove(dst + bytes, dst, static_cast<std::size_t>(s.count - at) * elemSize);
  if (el)
    std::memcpy(dst, el, bytes);
  else
    std::memset(dst, 0, bytes);
  s.count = static_cast<int>(newCount);
  return at;
}

void TBSetCount(TabStorage& s, int n, bool exact, std::size_t elemSize) {
  if (n < 0) n = 0;
  if (n > s.capacity) {
    long long capacity = n;
    if (!exact) {
      long long stepped = static_cast<long long>(s.capacity) + s.capacity / 2;
      if (stepped > capacity) capacity = stepped > INT_MAX ? INT_MAX : stepped;
    }
    Reallocate(s, capacity, elemSize);
  }
  if (n > s.count) std::memset(At(s, s.count, elemSize), 0, static_cast<std::size_t>(n - s.count) * elemSize);
  s.count = n;
}

int TBDelete(TabStorage& s, int start, int n, std::size_t elemSize) {
  if (n <= 0 || start < 0 || start >= s.count) return s.count;
  int removed = n < s.count - start ? n : s.count - start;
  int tail = s.count - start - removed;
  if (tail > 0)
    std::memmove(At(s, start, elemSize), At(s, start + removed, elemSize), static_cast<std::size_t>(tail) * elemSize);
  s.count -= removed;
  return s.count;
}

void TBCopy(TabStorage& dst, const TabStorage& src, std::size_t elemSize) {
  if (&dst == &src) return;
  std::size_t bytes = Bytes(src.count, elemSize);
  if (src.count > dst.capacity) {
    // A fresh block rather than a reallocation: the old contents are not
    // needed, and dst must stay intact if the allocation fails.
    void* block = UtilAllocateMemory(bytes);
    zfree(&dst.data);
    dst.data = block;
    dst.capacity = src.count;
  }
  if (bytes) std::memcpy(dst.data, src.data, bytes);
  dst.count = src.count;
}

void zfree(void** p) noexcept {
  if (!p) return;
  UtilDeallocateMemory(*p);
  *p = nullptr;
}

DWORDTab::~DWORDTab() = default;
