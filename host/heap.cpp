#include "heap.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The storage comes from oneTBB's scalable allocator: it keeps freed blocks,
// large ones included, for the next request instead of handing their pages
// back to the kernel, so a mesh that copies or rebuilds arrays of the same
// sizes over and over does not pay fresh page faults every time, and threads
// allocate from pools of their own. Sanitizer builds keep the C library's
// allocator, which the sanitizers watch (a pooled block freed and reused
// would hide a use after free).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_HEAP_SYSTEM 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VORN_HEAP_SYSTEM 1
#endif
#endif

#ifndef VORN_HEAP_SYSTEM
#include <tbb/scalable_allocator.h>
#endif

namespace {

// Every block is aligned at least this much; the scalable allocator aligns
// small blocks only to 8 unless asked.
constexpr std::size_t kMinAlign = alignof(std::max_align_t);

#ifdef VORN_HEAP_SYSTEM
void* RawAllocate(std::size_t size, std::size_t align) noexcept {
  if (align <= kMinAlign) return std::malloc(size);
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (size > SIZE_MAX - (align - 1)) return nullptr;
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}
void* RawReallocate(void* p, std::size_t size) noexcept { return std::realloc(p, size); }
void RawFree(void* p) noexcept { std::free(p); }
#else
void* RawAllocate(std::size_t size, std::size_t align) noexcept {
  return scalable_aligned_malloc(size, align < kMinAlign ? kMinAlign : align);
}
void* RawReallocate(void* p, std::size_t size) noexcept { return scalable_aligned_realloc(p, size, kMinAlign); }
// Aligned and plain blocks of the scalable allocator are returned alike.
void RawFree(void* p) noexcept { scalable_aligned_free(p); }
#endif

std::atomic<ULONG64> g_allocationCount{0};
// Allocations still to go before the injected failure; <= 0 means none armed.
std::atomic<long long> g_failCountdown{0};

// Counts one request and answers true when it is the one chosen to fail.
// fetch_sub makes exactly one thread see the value 1, however many race.
bool CountAndCheckInjectedFailure() noexcept {
  g_allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (g_failCountdown.load(std::memory_order_relaxed) <= 0) return false;
  return g_failCountdown.fetch_sub(1, std::memory_order_relaxed) == 1;
}

// A 0-byte request may answer null, which would read as a failure; one byte
// keeps zero-size requests successful and distinct.
std::size_t NonZero(std::size_t size) noexcept { return size == 0 ? 1 : size; }

void* AllocateAlignedNoThrow(std::size_t size, std::size_t align) noexcept {
  if (CountAndCheckInjectedFailure()) return nullptr;
  return RawAllocate(NonZero(size), align);
}

void* AllocateAligned(std::size_t size, std::size_t align) {
  void* p = AllocateAlignedNoThrow(size, align);
  if (!p) throw UtilOutOfMemoryException();
  return p;
}

struct WarningLog {
  std::mutex mutex;
  int count = 0;
  std::string lastText;
  bool answer = true;
};

WarningLog& Warnings() {
  static WarningLog log;
  return log;
}

}  // namespace

void* UtilAllocateMemoryNoThrow(std::size_t size) noexcept {
  if (CountAndCheckInjectedFailure()) return nullptr;
  return RawAllocate(NonZero(size), kMinAlign);
}

void* UtilAllocateMemory(std::size_t size) {
  void* p = UtilAllocateMemoryNoThrow(size);
  if (!p) throw UtilOutOfMemoryException();
  return p;
}

void* UtilAllocateZeroedMemory(std::size_t size) {
  if (CountAndCheckInjectedFailure()) throw UtilOutOfMemoryException();
  void* p = RawAllocate(NonZero(size), kMinAlign);
  if (!p) throw UtilOutOfMemoryException();
  std::memset(p, 0, NonZero(size));
  return p;
}

void* UtilReallocateMemory(void* p, std::size_t size) {
  if (CountAndCheckInjectedFailure()) throw UtilOutOfMemoryException();
  // realloc(p, 0) may free p; NonZero keeps the block alive.
  void* q = RawReallocate(p, NonZero(size));
  if (!q) throw UtilOutOfMemoryException();
  return q;
}

void UtilDeallocateMemory(void* p) noexcept { RawFree(p); }

// ---------------------------------------------------------------------------
// VornHeapOperators

void* VornHeapOperators::operator new(std::size_t size) { return UtilAllocateMemory(size); }
void* VornHeapOperators::operator new[](std::size_t size) { return UtilAllocateMemory(size); }
void* VornHeapOperators::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return UtilAllocateMemoryNoThrow(size);
}
void* VornHeapOperators::operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return UtilAllocateMemoryNoThrow(size);
}
void* VornHeapOperators::operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, static_cast<std::size_t>(align));
}
void* VornHeapOperators::operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, static_cast<std::size_t>(align));
}
void* VornHeapOperators::operator new(std::size_t size, std::align_val_t align,
                                      const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, static_cast<std::size_t>(align));
}
void* VornHeapOperators::operator new[](std::size_t size, std::align_val_t align,
                                        const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, static_cast<std::size_t>(align));
}

// Aligned blocks are released like the others, so every form ends in the
// same call.
void VornHeapOperators::operator delete(void* p) noexcept { UtilDeallocateMemory(p); }
void VornHeapOperators::operator delete[](void* p) noexcept { UtilDeallocateMemory(p); }
void VornHeapOperators::operator delete(void* p, const std::nothrow_t&) noexcept { UtilDeallocateMemory(p); }
void VornHeapOperators::operator delete[](void* p, const std::nothrow_t&) noexcept { UtilDeallocateMemory(p); }
void VornHeapOperators::operator delete(void* p, std::align_val_t) noexcept { UtilDeallocateMemory(p); }
void VornHeapOperators::operator delete[](void* p, std::align_val_t) noexcept { UtilDeallocateMemory(p); }
void VornHeapOperators::operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  UtilDeallocateMemory(p);
}
void VornHeapOperators::operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  UtilDeallocateMemory(p);
}

// ---------------------------------------------------------------------------
// Out-of-memory warning

bool UtilityInterface::DisplayOutOfMemoryWarning(const char* text) {
  WarningLog& log = Warnings();
  std::lock_guard<std::mutex> lock(log.mutex);
  ++log.count;
  log.lastText = text ? text : "";
  if (text && *text)
    std::fprintf(stderr, "Warning: out of memory: %s\n", text);
  else
    std::fprintf(stderr, "Warning: out of memory\n");
  return log.answer;
}

// ---------------------------------------------------------------------------
// Test hooks

void VornSDK::Testing::FailNthAllocation(int n) noexcept {
  g_failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void VornSDK::Testing::ClearAllocationFailure() noexcept { g_failCountdown.store(0, std::memory_order_relaxed); }

ULONG64 VornSDK::Testing::AllocationCount() noexcept { return g_allocationCount.load(std::memory_order_relaxed); }

int VornSDK::Testing::OutOfMemoryWarningCount() {
  WarningLog& log = Warnings();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.count;
}

std::string VornSDK::Testing::LastOutOfMemoryWarningText() {
  WarningLog& log = Warnings();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.lastText;
}

void VornSDK::Testing::ResetOutOfMemoryWarnings() {
  WarningLog& log = Warnings();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.count = 0;
  log.lastText.clear();
}

void VornSDK::Testing::SetOutOfMemoryWarningAnswer(bool answer) {
  WarningLog& log = Warnings();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.answer = answer;
}
