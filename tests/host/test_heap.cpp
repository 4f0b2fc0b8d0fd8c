// The host heap: allocation functions, injected failures, the class
// operators of VornHeapOperators and the out-of-memory warning.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "host/heap.h"
#include "host/util_exceptions.h"

namespace {

using VornSDK::Testing::AllocationCount;
using VornSDK::Testing::ClearAllocationFailure;
using VornSDK::Testing::FailNthAllocation;

// The host allocation functions are tested by arming a failure for a chosen request and checking
// what the caller gets: null from the non-throwing forms, UtilOutOfMemoryException from the
// others. The armed failure, the allocation count and the warning record are reached through free
// functions, not held by the fixture, so TearDown disarms the failure, empties the record and sets
// the answer back to true for the next test. Tests compare the count with a value read beforehand,
// never with an absolute number.
class HeapTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ClearAllocationFailure();
    VornSDK::Testing::ResetOutOfMemoryWarnings();
    VornSDK::Testing::SetOutOfMemoryWarningAnswer(true);
  }
};

bool Aligned(const void* p, std::size_t a) { return reinterpret_cast<std::uintptr_t>(p) % a == 0; }

TEST_F(HeapTest, ZeroSizeRequestsSucceedWithDistinctBlocks) {
  void* a = UtilAllocateMemory(0);
  void* b = UtilAllocateMemoryNoThrow(0);
  void* c = UtilAllocateZeroedMemory(0);
  void* d = UtilReallocateMemory(nullptr, 0);
  void* e = UtilReallocateMemory(UtilAllocateMemory(64), 0);  // must not free and answer null
  std::vector<void*> all{a, b, c, d, e};
  for (void* p : all) {
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(Aligned(p, alignof(std::max_align_t)));
  }
  // Compares each pair once, ten pairs for five blocks. All five must still be allocated here,
  // since a freed address could be handed out again and look like a clash.
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
  for (void* p : all) UtilDeallocateMemory(p);
  // Null must be accepted: later tests pass the null of a failed request straight to this
  // function.
  UtilDeallocateMemory(nullptr);
}

TEST_F(HeapTest, ZeroedAndReallocatedContents) {
  auto* z = static_cast<unsigned char*>(UtilAllocateZeroedMemory(1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(z[i], 0) << i;
  // A nonzero fill makes the next checks meaningful: growing must carry over all 1000 old bytes,
  // and shrinking must keep the first 10.
  std::memset(z, 0xAB, 1000);
  z = static_cast<unsigned char*>(UtilReallocateMemory(z, 100000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(z[i], 0xAB) << i;
  z = static_cast<unsigned char*>(UtilReallocateMemory(z, 10));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(z[i], 0xAB) << i;
  UtilDeallocateMemory(z);
}

TEST_F(HeapTest, InjectedFailureHitsExactlyTheNthRequestOnce) {
  for (int n : {1, 2, 5}) {
    SCOPED_TRACE(n);
    FailNthAllocation(n);
    std::vector<void*> got;
    // Going on past request n shows that the failure disarms itself: for n = 2, request 2 gives
    // null and requests 3 to 8 succeed.
    for (int i = 1; i <= 8; ++i) {
      void* p = UtilAllocateMemoryNoThrow(16);
      EXPECT_EQ(p == nullptr, i == n) << "request " << i;
      got.push_back(p);
    }
    for (void* p : got) UtilDeallocateMemory(p);
  }
  // Two requests follow because the failure was armed for the second; a single one would succeed
  // even if clearing did nothing.
  FailNthAllocation(2);
  ClearAllocationFailure();
  void* a = UtilAllocateMemoryNoThrow(1);
  void* b = UtilAllocateMemoryNoThrow(1);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  UtilDeallocateMemory(a);
  UtilDeallocateMemory(b);
  FailNthAllocation(0);  // n <= 0 arms nothing
  void* c = UtilAllocateMemoryNoThrow(1);
  EXPECT_NE(c, nullptr);
  UtilDeallocateMemory(c);
}

TEST_F(HeapTest, EveryAllocationFunctionCountsAndCanFail) {
  struct Case {
    const char* name;
    void (*run)();
  } cases[] = {
      {"UtilAllocateMemory", [] { UtilDeallocateMemory(UtilAllocateMemory(8)); }},
      {"UtilAllocateZeroedMemory", [] { UtilDeallocateMemory(UtilAllocateZeroedMemory(8)); }},
      {"UtilReallocateMemory", [] { UtilDeallocateMemory(UtilReallocateMemory(nullptr, 8)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first run must raise the count by exactly one, so freeing may not count. As a run makes
    // just one request, arming 1 is sure to hit it in the second run.
    ULONG64 before = AllocationCount();
    c.run();
    EXPECT_EQ(AllocationCount(), before + 1);
    FailNthAllocation(1);
    EXPECT_THROW(c.run(), UtilOutOfMemoryException);
  }
}

TEST_F(HeapTest, FailedReallocationKeepsTheOldBlock) {
  auto* p = static_cast<char*>(UtilAllocateMemory(4));
  // Four bytes take in the terminator, which EXPECT_STREQ relies on.
  std::memcpy(p, "abc", 4);
  FailNthAllocation(1);
  // When the call throws, the assignment never happens, so p still holds the old address to read
  // and free.
  EXPECT_THROW(p = static_cast<char*>(UtilReallocateMemory(p, 1 << 20)), UtilOutOfMemoryException);
  EXPECT_STREQ(p, "abc");  // still ours; ASan reports a use after free otherwise
  UtilDeallocateMemory(p);
}

TEST_F(HeapTest, OutOfMemoryExceptionIsAStandardAllocationFailure) {
  FailNthAllocation(1);
  try {
    UtilAllocateMemory(1);
    FAIL() << "no exception";
  } catch (const std::bad_alloc& e) {
    // The handler caught the base type; the cast confirms that the object thrown is the derived
    // one.
    EXPECT_NE(dynamic_cast<const UtilOutOfMemoryException*>(&e), nullptr);
    EXPECT_GT(std::strlen(e.what()), 0u);
  }
}

TEST_F(HeapTest, InjectedFailureFiresOnceAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  // 8 * 2000 / 2 = 8000, the middle of 16000 requests, so the countdown is likely to run out while
  // several threads are drawing on it.
  FailNthAllocation(kThreads * kPerThread / 2);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        void* p = UtilAllocateMemoryNoThrow(32);
        if (!p) failures.fetch_add(1);
        UtilDeallocateMemory(p);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 1);
}

// ---------------------------------------------------------------------------
// VornHeapOperators

struct HeapObject : VornHeapOperators {
  // The initial values show that constructors ran: the last element of an array must have 4 in
  // payload[3].
  int payload[4] = {1, 2, 3, 4};
  virtual ~HeapObject() = default;
};

// An alignment above the default for new makes the compiler prefer the operators that take
// std::align_val_t.
struct alignas(64) OverAligned : VornHeapOperators {
  char bytes[64];
};

TEST_F(HeapTest, ClassOperatorsGoThroughTheHostHeap) {
  ULONG64 before = AllocationCount();
  HeapObject* one = new HeapObject;
  HeapObject* many = new HeapObject[3];
  // An array is one request however many elements it has, so the two expressions add two.
  EXPECT_EQ(AllocationCount(), before + 2);
  EXPECT_EQ(many[2].payload[3], 4);
  delete one;
  delete[] many;

  FailNthAllocation(1);
  EXPECT_THROW(new HeapObject, UtilOutOfMemoryException);
  FailNthAllocation(1);
  EXPECT_THROW(new HeapObject[2], std::bad_alloc);
  FailNthAllocation(1);
  // When a non-throwing operator new gives null, the expression skips the constructor and yields
  // null, so nothing is written through it.
  EXPECT_EQ(new (std::nothrow) HeapObject, nullptr);
  FailNthAllocation(1);
  EXPECT_EQ(new (std::nothrow) HeapObject[2], nullptr);
}

TEST_F(HeapTest, OverAlignedAndPlacementForms) {
  OverAligned* a = new OverAligned;
  OverAligned* b = new OverAligned[3];
  OverAligned* c = new (std::nothrow) OverAligned;
  EXPECT_TRUE(Aligned(a, 64));
  EXPECT_TRUE(Aligned(b, 64));
  EXPECT_TRUE(Aligned(&b[1], 64));
  EXPECT_TRUE(Aligned(c, 64));
  delete a;
  delete[] b;
  delete c;
  FailNthAllocation(1);
  EXPECT_EQ(new (std::nothrow) OverAligned, nullptr);

  alignas(HeapObject) unsigned char buffer[sizeof(HeapObject)];
  // A class-level operator new hides the global placement form, so the base must offer one for
  // this to compile. No heap block is involved, hence the explicit destructor call in place of
  // delete.
  HeapObject* placed = new (buffer) HeapObject;
  EXPECT_EQ(static_cast<void*>(placed), buffer);
  placed->~HeapObject();
}

// ---------------------------------------------------------------------------
// Out-of-memory warning

TEST_F(HeapTest, WarningIsRecordedAndAnswersTheSetValue) {
  VornSDK::Testing::ResetOutOfMemoryWarnings();
  EXPECT_TRUE(UtilityInterface::DisplayOutOfMemoryWarning());
  EXPECT_EQ(VornSDK::Testing::OutOfMemoryWarningCount(), 1);
  EXPECT_EQ(VornSDK::Testing::LastOutOfMemoryWarningText(), "");
  VornSDK::Testing::SetOutOfMemoryWarningAnswer(false);
  EXPECT_FALSE(UtilityInterface::DisplayOutOfMemoryWarning("while building the cache"));
  EXPECT_EQ(VornSDK::Testing::OutOfMemoryWarningCount(), 2);
  EXPECT_EQ(VornSDK::Testing::LastOutOfMemoryWarningText(), "while building the cache");
  // A null message is accepted, and the answer is still the false set above: it holds for later
  // calls until it is changed.
  EXPECT_FALSE(UtilityInterface::DisplayOutOfMemoryWarning(nullptr));
  EXPECT_EQ(VornSDK::Testing::LastOutOfMemoryWarningText(), "");
  VornSDK::Testing::ResetOutOfMemoryWarnings();
  EXPECT_EQ(VornSDK::Testing::OutOfMemoryWarningCount(), 0);
}

}  // namespace
