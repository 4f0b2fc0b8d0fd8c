// The boolean engine's containers: BoolArray's header numbers, growth and
// alignment, its refusal of sizes that do not fit, the work stack's growth
// and its pairs pushed as one unit, and the heap calls under allocation
// failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "boolean/bool_engine.h"
#include "heap.h"

namespace {

using namespace VornMeshDetail;

// Checks the growable array and the integer stack of the boolean engine, and the heap calls beside
// them. The holders create a container at the start of a test and free it when the test leaves,
// also after a fatal assertion. BoolArray reports missing memory by throwing std::bad_alloc while
// IntStack answers 0, so their failure tests read differently. Those tests arm the allocator right
// before the call under test and clear it right after, because the armed state lies outside the
// containers.
struct ArrayHolder {
  BoolArray* a;
  explicit ArrayHolder(std::size_t elementSize) : a(BoolArrayCreate(elementSize)) {}
  ~ArrayHolder() { BoolArrayFree(&a); }
};

TEST(BoolArray, ANewArrayHoldsNothingWithCapacityOneAndStepThree) {
  ArrayHolder h(12);
  EXPECT_EQ(h.a->count, 0u);
  EXPECT_EQ(h.a->capacity, 1u);
  EXPECT_EQ(h.a->growStep, 3u);
  EXPECT_EQ(BoolArrayCount(h.a), 0u);
  EXPECT_EQ(BoolArrayCount(nullptr), 0u);
}

// Sizes go up to the next multiple of 8, so 9 becomes 16 and 20 becomes 24. With that spacing, an
// aligned first element makes the later ones aligned as well.
TEST(BoolArray, ElementSizesAreRoundedUpToEightSoDoubleFieldsStayAligned) {
  const struct {
    std::size_t asked, held;
  } cases[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {20, 24}, {sizeof(BoolFace), 88}, {sizeof(BoolVertex), 32}};
  for (const auto& c : cases) {
    ArrayHolder h(c.asked);
    EXPECT_EQ(h.a->elementSize, c.held) << "asked " << c.asked;
    // Five elements exceed the starting capacity of 1, so alignment is checked on a block that has
    // already grown.
    BoolArrayAppend(5, nullptr, &h.a);
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(BoolArrayAt(h.a, i)) % alignof(double), 0u) << c.asked;
  }
}

TEST(BoolArray, AppendGrowsToCountPlusNPlusStepWhileTheArrayIsSmall) {
  ArrayHolder h(sizeof(double));
  // Capacity 1 holds the first element; the second asks for 1 + 1 + 3.
  EXPECT_EQ(BoolArrayAppend(1, nullptr, &h.a), 0u);
  EXPECT_EQ(h.a->capacity, 1u);
  EXPECT_EQ(BoolArrayAppend(1, nullptr, &h.a), 1u);
  EXPECT_EQ(h.a->capacity, 5u);
  // 2 + 4 = 6 elements do not fit in 5, which forces the growth; the answer 2 is the index of the
  // first new element.
  EXPECT_EQ(BoolArrayAppend(4, nullptr, &h.a), 2u);
  EXPECT_EQ(h.a->capacity, 2u + 4u + 3u);
  EXPECT_EQ(h.a->count, 6u);
  BoolArraySetGrowStep(h.a, 30);
  // 6 + 4 = 10 elements exceed the capacity of 9, so this growth is the first to use the new step
  // and reaches 40.
  BoolArrayAppend(4, nullptr, &h.a);
  EXPECT_EQ(h.a->capacity, 6u + 4u + 30u);
}

TEST(BoolArray, LargeArraysGrowByHalfTheirCountSoAppendingOneByOneStaysLinear) {
  ArrayHolder h(sizeof(double));
  BoolArraySetGrowStep(h.a, 30);
  std::size_t resizes = 0;
  std::size_t capacity = h.a->capacity;
  for (int i = 0; i < 100000; ++i) {
    const double v = i;
    BoolArrayAppend(1, &v, &h.a);
    if (h.a->capacity != capacity) {
      ++resizes;
      // Never less than the step, never less than half the count.
      EXPECT_GE(h.a->capacity - h.a->count, std::min<std::size_t>(30, h.a->count));
      capacity = h.a->capacity;
    }
  }
  // A fixed step of 30 would resize more than 3,000 times here. Growing by half the count takes
  // about 20 resizes, so the bound separates the two with room to spare.
  EXPECT_LT(resizes, 40u);
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(*static_cast<double*>(BoolArrayAt(h.a, i)), double(i));
}

TEST(BoolArray, AppendCopiesTheSourceOrZeroesTheNewElements) {
  ArrayHolder h(sizeof(int));
  // The source ints are packed 4 bytes apart while the array holds its elements 8 bytes apart, so
  // the copy has to step through the two at different strides.
  const int src[3] = {7, 8, 9};
  EXPECT_EQ(BoolArrayAppend(3, src, &h.a), 0u);
  EXPECT_EQ(BoolArrayAppend(2, nullptr, &h.a), 3u);
  const int want[5] = {7, 8, 9, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*static_cast<int*>(BoolArrayAt(h.a, i)), want[i]);
}

TEST(BoolArray, SizesThatDoNotFitThrowBadAllocAndLeaveTheArrayAsItWas) {
  // SIZE_MAX cannot be rounded up to a multiple of 8 without wrapping to 0. SIZE_MAX - 20 still
  // can, to SIZE_MAX - 15, so it gets past the rounding and fails one step later.
  EXPECT_THROW(BoolArrayCreate(SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(BoolArrayCreate(SIZE_MAX - 20), std::bad_alloc);  // the header no longer fits
  ArrayHolder h(sizeof(BoolFace));
  BoolArrayAppend(2, nullptr, &h.a);
  BoolArray* before = h.a;
  // Added to the count of 2 this wraps to 1, which an unchecked sum would take for a request that
  // already fits.
  EXPECT_THROW(BoolArrayAppend(SIZE_MAX, nullptr, &h.a), std::bad_alloc);
  // This many 88-byte elements still fit in a size_t by themselves, but not together with the two
  // already held.
  EXPECT_THROW(BoolArrayAppend(SIZE_MAX / 88, nullptr, &h.a), std::bad_alloc);
  EXPECT_EQ(h.a, before);
  EXPECT_EQ(h.a->count, 2u);
}

TEST(BoolArray, AFailedResizeThrowsBadAllocAndKeepsTheElements) {
  ArrayHolder h(sizeof(int));
  const int v = 41;
  BoolArrayAppend(1, &v, &h.a);
  // Armed only now, since the holder's own allocation must succeed. The first append fitted in
  // capacity 1; the next one needs 11 places and so has to allocate.
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(BoolArrayAppend(10, nullptr, &h.a), std::bad_alloc);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(h.a->count, 1u);
  EXPECT_EQ(*static_cast<int*>(BoolArrayAt(h.a, 0)), 41);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(BoolArrayCreate(8), std::bad_alloc);
  VornSDK::Testing::ClearAllocationFailure();
}

TEST(BoolArray, FreeNullsThePointerAndIgnoresNull) {
  BoolArray* a = BoolArrayCreate(4);
  BoolArrayFree(&a);
  EXPECT_EQ(a, nullptr);
  BoolArrayFree(&a);
  EXPECT_EQ(a, nullptr);
}

// ---- IntStack ------------------------------------------------------------------------

struct StackHolder {
  IntStack s;
  StackHolder() { EXPECT_EQ(IntStackInit(s), 1); }
  ~StackHolder() { IntStackFree(s); }
};

TEST(IntStack, StartsEmptyWithRoomFor200) {
  StackHolder h;
  EXPECT_EQ(h.s.capacity, 200u);
  EXPECT_EQ(h.s.count, 0u);
  DWORD v = 5;
  // Popping an empty stack answers 0 and leaves the output variable as it was, so callers must
  // test the answer and not the value.
  EXPECT_EQ(IntStackPop(h.s, v), 0);
  EXPECT_EQ(v, 5u);
}

TEST(IntStack, PopsInReverseOrderAndGrowsByDoublingKeepingEveryEntry) {
  StackHolder h;
  for (DWORD i = 0; i < 1000; ++i) ASSERT_EQ(IntStackPush(h.s, i), 1);
  // Doubling from 200 goes through 400 and 800 to 1600, the first capacity that holds 1000
  // entries.
  EXPECT_EQ(h.s.capacity, 1600u);
  for (DWORD i = 1000; i-- > 0;) {
    DWORD v = 0;
    ASSERT_EQ(IntStackPop(h.s, v), 1);
    ASSERT_EQ(v, i);
  }
  DWORD v = 0;
  EXPECT_EQ(IntStackPop(h.s, v), 0);
}

TEST(IntStack, APairIsPushedAndPoppedAsOneUnit) {
  StackHolder h;
  // kBoolNone is an ordinary value inside a pair, so it cannot serve as a sign that the stack is
  // empty.
  ASSERT_EQ(IntStackPushPair(h.s, 3, kBoolNone), 1);
  ASSERT_EQ(IntStackPushPair(h.s, 10, 20), 1);
  DWORD a = 0, b = 0;
  ASSERT_EQ(IntStackPopPair(h.s, a, b), 1);
  EXPECT_EQ(a, 10u);
  EXPECT_EQ(b, 20u);
  ASSERT_EQ(IntStackPopPair(h.s, a, b), 1);
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, kBoolNone);
  ASSERT_EQ(IntStackPush(h.s, 1), 1);
  // A single entry is not enough for a pair: the pop is refused and the entry stays on the stack.
  EXPECT_EQ(IntStackPopPair(h.s, a, b), 0);
  EXPECT_EQ(h.s.count, 1u);
}

TEST(IntStack, APairThatCannotGetRoomIsNotHalfPushed) {
  StackHolder h;
  // Fill to one below capacity: the pair needs the stack to grow.
  for (DWORD i = 0; i < 199; ++i) ASSERT_EQ(IntStackPush(h.s, i), 1);
  VornSDK::Testing::FailNthAllocation(1);
  // One slot is free, so pushing the values one at a time would store 500 and then fail on 600,
  // and later pair pops would be out of step.
  EXPECT_EQ(IntStackPushPair(h.s, 500, 600), 0);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(h.s.count, 199u);
  DWORD v = 0;
  ASSERT_EQ(IntStackPop(h.s, v), 1);
  EXPECT_EQ(v, 198u);
  // With the failure gone both go on.
  EXPECT_EQ(IntStackPushPair(h.s, 500, 600), 1);
  // The pop above left 198 entries, so the pair fills the stack to exactly 200 without growing it.
  EXPECT_EQ(h.s.count, 200u);
}

TEST(IntStack, AFullStackThatCannotGrowRefusesThePushAndKeepsItsEntries) {
  StackHolder h;
  for (DWORD i = 0; i < 200; ++i) ASSERT_EQ(IntStackPush(h.s, i), 1);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_EQ(IntStackPush(h.s, 999), 0);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(h.s.count, 200u);
  EXPECT_EQ(h.s.data[199], 199u);
}

TEST(IntStack, InitAnswersZeroWhenItsBufferCannotBeHad) {
  IntStack s;
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_EQ(IntStackInit(s), 0);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(IntStackPush(s, 4), 1);  // a push then finds room of its own
  IntStackFree(s);
  EXPECT_EQ(s.data, nullptr);
}

TEST(BoolHeap, ReallocFailureAnswersNullAndKeepsTheBlock) {
  auto* p = static_cast<int*>(BoolMalloc(sizeof(int)));
  ASSERT_NE(p, nullptr);
  *p = 17;
  VornSDK::Testing::FailNthAllocation(1);
  // The result must not overwrite the only pointer to the block: on failure the old block is still
  // allocated and still the caller's to free.
  EXPECT_EQ(BoolRealloc(p, 1000), nullptr);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(*p, 17);
  EXPECT_EQ(BoolFree(p), 1);
}

}  // namespace
