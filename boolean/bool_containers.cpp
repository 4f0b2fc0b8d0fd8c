// The boolean engine's two small containers, BoolArray and IntStack, and its
// heap calls.
//
// Both containers hold plain records and grow in place with BoolRealloc. Every
// size is a size_t and every product or sum that sizes an allocation is
// checked first: a request that cannot be represented fails as an allocation
// failure, never as a wrapped, too-small block.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "bool_engine.h"
#include "heap.h"

namespace VornMeshDetail {

namespace {

constexpr std::size_t kHeader = sizeof(BoolArray);
constexpr std::size_t kElementAlign = 8;

// Bytes of an array of `capacity` elements of `elementSize` bytes, header
// included; 0 when that does not fit a size_t.
std::size_t ArrayBytes(std::size_t capacity, std::size_t elementSize) {
  if (elementSize != 0 && capacity > (SIZE_MAX - kHeader) / elementSize) return 0;
  return kHeader + capacity * elementSize;
}

unsigned char* Elements(BoolArray* a) { return reinterpret_cast<unsigned char*>(a) + kHeader; }
const unsigned char* Elements(const BoolArray* a) { return reinterpret_cast<const unsigned char*>(a) + kHeader; }

}  // namespace

// ---- heap calls -----------------------------------------------------------------

void* BoolMalloc(std::size_t size) { return UtilAllocateMemoryNoThrow(size); }

int BoolFree(void* p) {
  UtilDeallocateMemory(p);
  return 1;
}

void* BoolRealloc(void* p, std::size_t size) {
  try {
    return UtilReallocateMemory(p, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- BoolArray --------------------------------------------------------------------

BoolArray* BoolArrayCreate(std::size_t elementSize) {
  if (elementSize > SIZE_MAX - (kElementAlign - 1)) throw std::bad_alloc();
  const std::size_t rounded = (elementSize + kElementAlign - 1) / kElementAlign * kElementAlign;
  const std::size_t bytes = ArrayBytes(1, rounded);
  if (bytes == 0) throw std::bad_alloc();
  auto* a = static_cast<BoolArray*>(BoolMalloc(bytes));
  if (a == nullptr) throw std::bad_alloc();
  a->count = 0;
  a->elementSize = rounded;
  a->capacity = 1;
  a->growStep = 3;
  a->recordSize = elementSize;
  return a;
}

void BoolArraySetGrowStep(BoolArray* array, std::size_t step) {
  if (array != nullptr) array->growStep = step;
}

std::size_t BoolArrayAppend(std::size_t n, const void* source, BoolArray** array) {
  BoolArray* a = *array;
  const std::size_t first = a->count;
  if (n > SIZE_MAX - first) throw std::bad_alloc();
  const std::size_t needed = first + n;
  if (needed > a->capacity) {
    // The step alone would make appending one record at a time quadratic on
    // big operands; half the count on top keeps the growth geometric. For
    // small arrays the step is the larger and rules.
    const std::size_t grow = a->growStep > first / 2 ? a->growStep : first / 2;
    std::size_t capacity = needed > SIZE_MAX - grow ? needed : needed + grow;
    std::size_t bytes = ArrayBytes(capacity, a->elementSize);
    if (bytes == 0) {
      capacity = needed;
      bytes = ArrayBytes(capacity, a->elementSize);
    }
    if (bytes == 0) throw std::bad_alloc();
    auto* moved = static_cast<BoolArray*>(BoolRealloc(a, bytes));
    if (moved == nullptr) throw std::bad_alloc();
    a = moved;
    a->capacity = capacity;
    *array = a;
  }
  unsigned char* dst = Elements(a) + first * a->elementSize;
  const std::size_t bytes = n * a->elementSize;
  if (bytes != 0) {
    if (source == nullptr) {
      std::memset(dst, 0, bytes);
    } else if (a->recordSize == a->elementSize) {
      std::memcpy(dst, source, bytes);
    } else {
      const auto* src = static_cast<const unsigned char*>(source);
      for (std::size_t k = 0; k < n; ++k) {
        std::memcpy(dst + k * a->elementSize, src + k * a->recordSize, a->recordSize);
        std::memset(dst + k * a->elementSize + a->recordSize, 0, a->elementSize - a->recordSize);
      }
    }
  }
  a->count = needed;
  return first;
}

void* BoolArrayAt(BoolArray* array, std::size_t i) {
  assert(array != nullptr && i < array->count);
  return Elements(array) + i * array->elementSize;
}

const void* BoolArrayAt(const BoolArray* array, std::size_t i) {
  assert(array != nullptr && i < array->count);
  return Elements(array) + i * array->elementSize;
}

void BoolArrayFree(BoolArray** array) {
  if (*array != nullptr) BoolFree(*array);
  *array = nullptr;
}

// ---- IntStack -----------------------------------------------------------------------

namespace {

// Makes room for `extra` more entries, doubling the capacity (at least); 0
// when the storage cannot be had, and then the stack is unchanged.
int Reserve(IntStack& s, std::size_t extra) {
  if (s.count + extra <= s.capacity) return 1;
  std::size_t capacity = s.capacity < kIntStackInitial ? kIntStackInitial : s.capacity;
  while (capacity < s.count + extra) {
    if (capacity > SIZE_MAX / 2 / sizeof(DWORD)) return 0;
    capacity *= 2;
  }
  auto* data = static_cast<DWORD*>(BoolRealloc(s.data, capacity * sizeof(DWORD)));
  if (data == nullptr) return 0;
  s.data = data;
  s.capacity = capacity;
  return 1;
}

}  // namespace

int IntStackInit(IntStack& stack) {
  stack.data = static_cast<DWORD*>(BoolMalloc(kIntStackInitial * sizeof(DWORD)));
  stack.count = 0;
  stack.capacity = stack.data != nullptr ? kIntStackInitial : 0;
  return stack.data != nullptr ? 1 : 0;
}

int IntStackPush(IntStack& stack, DWORD value) {
  if (!Reserve(stack, 1)) return 0;
  stack.data[stack.count++] = value;
  return 1;
}

int IntStackPushPair(IntStack& stack, DWORD a, DWORD b) {
  if (!Reserve(stack, 2)) return 0;
  stack.data[stack.count++] = a;
  stack.data[stack.count++] = b;
  return 1;
}

int IntStackPop(IntStack& stack, DWORD& value) {
  if (stack.count == 0) return 0;
  value = stack.data[--stack.count];
  return 1;
}

int IntStackPopPair(IntStack& stack, DWORD& a, DWORD& b) {
  if (stack.count < 2) return 0;
  b = stack.data[--stack.count];
  a = stack.data[--stack.count];
  return 1;
}

void IntStackFree(IntStack& stack) {
  BoolFree(stack.data);
  stack.data = nullptr;
  stack.count = 0;
  stack.capacity = 0;
}

}  // namespace VornMeshDetail
