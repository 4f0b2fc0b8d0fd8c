// The host heap: raw allocation, the class operators that put library objects
// on it, the out-of-memory warning, and test hooks that make allocations fail.
//
// All storage handed out here comes from one allocator (oneTBB's scalable
// allocator, which keeps freed blocks for reuse; the C library's in sanitizer
// builds) and is returned with UtilDeallocateMemory, whichever function
// obtained it. Every block is aligned
// for any fundamental type (alignof(std::max_align_t)).
//
// A request for 0 bytes succeeds and answers a distinct non-null block, so a
// caller never mistakes an empty array for an allocation failure.
#pragma once

#include <cstddef>
#include <new>
#include <string>

#include "util_exceptions.h"
#include "vorn_types.h"

// Answers a block of at least `size` bytes (contents undefined).
// Throws UtilOutOfMemoryException when the storage cannot be had.
void* UtilAllocateMemory(std::size_t size);

// As UtilAllocateMemory, but answers nullptr on failure instead of throwing.
void* UtilAllocateMemoryNoThrow(std::size_t size) noexcept;

// As UtilAllocateMemory, with every byte of the block set to 0.
void* UtilAllocateZeroedMemory(std::size_t size);

// Resizes the block `p` (may be null: then it allocates) to `size` bytes,
// keeping the common prefix of its contents; answers the new block. Throws
// UtilOutOfMemoryException on failure, and then `p` is still valid and
// unchanged.
void* UtilReallocateMemory(void* p, std::size_t size);

// Returns a block obtained from any function of this header. Null is ignored.
void UtilDeallocateMemory(void* p) noexcept;

// Base class of library objects that live on the host heap: class-scope
// operator new/delete (plain, array, nothrow, placement and over-aligned)
// through the functions above. The throwing forms throw
// UtilOutOfMemoryException; the nothrow forms answer nullptr.
// A class that inherits this through two bases makes `new` ambiguous; it
// names one set with `using Base::operator new; using Base::operator delete;`.
class VornHeapOperators {
 public:
  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
  static void* operator new(std::size_t size, std::align_val_t align);
  static void* operator new[](std::size_t size, std::align_val_t align);
  static void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept;
  static void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept;
  // Placement forms: a class-scope operator new hides the global ones, so
  // these keep `new (buffer) Derived` working.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void* operator new[](std::size_t, void* where) noexcept { return where; }

  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
  static void operator delete[](void* p, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, std::align_val_t) noexcept;
  static void operator delete[](void* p, std::align_val_t) noexcept;
  static void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept;
  static void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept;
  static void operator delete(void*, void*) noexcept {}
  static void operator delete[](void*, void*) noexcept {}
};

namespace UtilityInterface {

// Tells the user that an operation ran out of memory. `text` (may be null)
// adds detail, such as an exception's what(). The warning goes to standard
// error and is recorded for VornSDK::Testing.
// Answers true when the warning was delivered; a caller that keeps one
// answer per call site does not show the warning again once it answered true.
// The answer is set with VornSDK::Testing::SetOutOfMemoryWarningAnswer
// (true by default).
bool DisplayOutOfMemoryWarning(const char* text = nullptr);

}  // namespace UtilityInterface

namespace VornSDK::Testing {

// Makes the n-th allocation from now fail (n = 1: the very next one), once.
// Every function of this header that obtains storage counts, including
// UtilReallocateMemory and the VornHeapOperators forms. n <= 0 clears it.
// Thread-safe; with several threads allocating, which call fails is whichever
// reaches the n-th place first.
void FailNthAllocation(int n) noexcept;

// Cancels a failure set by FailNthAllocation that has not happened yet.
void ClearAllocationFailure() noexcept;

// Number of allocation requests made since the process started (including
// failed and injected-failure ones). Read a difference around the code under
// test.
ULONG64 AllocationCount() noexcept;

// Number of out-of-memory warnings shown since the last reset.
int OutOfMemoryWarningCount();

// Text of the last warning ("" when it had none or none was shown).
std::string LastOutOfMemoryWarningText();

// Forgets the warnings shown so far (count 0, last text "").
void ResetOutOfMemoryWarnings();

// Sets what DisplayOutOfMemoryWarning answers from now on.
void SetOutOfMemoryWarningAnswer(bool answer);

}  // namespace VornSDK::Testing
