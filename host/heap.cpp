#include "heap.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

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

// malloc(0) may answer null, which would read as a failure; one byte keeps
// zero-size requests successful and distinct.
std::size_t NonZero(std::size_t size) noexcept { return size == 0 ? 1 : size; }

void* AllocateAlignedNoThrow(std::size_t size, std::size_t align) noexcept {
  if (CountAndCheckInjectedFailure()) return nullptr;
  if (align <= alignof(std::max_align_t)) return std::malloc(NonZero(size));
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = NonZero(size);
  if (rounded > SIZE_MAX - (align - 1)) return nullptr;
  rounded = (rounded + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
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
  return std::malloc(NonZero(size));
}

void* UtilAllocateMemory(std::size_t size) {
  void* p = UtilAllocateMemoryNoThrow(size);
  if (!p) throw UtilOutOfMemoryException();
  return p;
}

void* UtilAllocateZeroedMemory(std::size_t size) {
  if (CountAndCheckInjectedFailure()) throw UtilOutOfMemoryException();
  void* p = std::calloc(1, NonZero(size));
  if (!p) throw UtilOutOfMemoryException();
  return p;
}

void* UtilReallocateMemory(void* p, std::size_t size) {
  if (CountAndCheckInjectedFailure()) throw UtilOutOfMemoryException();
  // realloc(p, 0) frees p on glibc; NonZero keeps the block alive.
  void* q = std::realloc(p, NonZero(size));
  if (!q) throw UtilOutOfMemoryException();
  return q;
}

void UtilDeallocateMemory(void* p) noexcept { std::free(p); }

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

// aligned_alloc blocks are released with free as well, so every form ends in
// the same call.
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
