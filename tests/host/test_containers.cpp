// Tab, DWORDTab and VornSDK::Array: growth, editing, copying, element
// lifetimes, range-checked access and behaviour when storage runs out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "host/heap.h"
#include "host/tab.h"
#include "host/util_exceptions.h"
#include "host/vorn_array.h"

namespace {

using VornSDK::Util::OutOfRangeException;
using VornSDK::Util::TabOutOfRangeException;

// Clears any injected allocation failure a test left armed.
class AllocationGuard : public ::testing::Test {
 protected:
  void TearDown() override { VornSDK::Testing::ClearAllocationFailure(); }
};

template <class T>
std::vector<T> Contents(const Tab<T>& t) {
  std::vector<T> v;
  for (int i = 0; i < t.Count(); ++i) v.push_back(t[i]);
  return v;
}

Tab<int> MakeTab(std::initializer_list<int> values, int extra = 0) {
  Tab<int> t;
  std::vector<int> v(values);
  t.Append(static_cast<int>(v.size()), v.data(), extra);
  return t;
}

template <class F>
std::string ThrownMessage(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no exception>";
}

// ---------------------------------------------------------------------------
// Exceptions

TEST(TabAccess, OutOfRangeIndexThrowsWithExactMessage) {
  Tab<int> t = MakeTab({1, 2, 3});
  const Tab<int>& ct = t;
  const std::string index = "Invalid index passed into a Vorn SDK Tab::operator[]";
  const std::string addr = "Invalid index passed into a Vorn SDK Tab::Addr(const INT_PTR i)";
  for (INT_PTR i : {INT_PTR{-1}, INT_PTR{3}, INT_PTR{4}, INT_PTR{1} << 40}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ThrownMessage([&] { t[i]; }), index);
    EXPECT_EQ(ThrownMessage([&] { ct[i]; }), index);
    EXPECT_EQ(ThrownMessage([&] { t.Addr(i); }), addr);
    EXPECT_EQ(ThrownMessage([&] { ct.Addr(i); }), addr);
  }
  EXPECT_THROW(t[3], TabOutOfRangeException);
  EXPECT_THROW(t.Addr(-1), std::out_of_range);
  EXPECT_EQ(t[2], 3);
  EXPECT_EQ(t.Addr(2), &t[2]);
}

TEST(TabAccess, AddrOfEmptyTableThrowsEvenWithStorage) {
  Tab<int> none;
  EXPECT_EQ(ThrownMessage([&] { none.Addr(0); }),
            "Invalid index passed into a Vorn SDK Tab::Addr(const INT_PTR i)");
  Tab<int> kept = MakeTab({1, 2});
  kept.ZeroCount();
  EXPECT_GT(kept.Capacity(), 0);
  EXPECT_THROW(kept.Addr(0), TabOutOfRangeException);
  EXPECT_THROW(kept[0], TabOutOfRangeException);
}

TEST(ArrayAccess, OutOfRangeIndexThrowsWithExactMessage) {
  VornSDK::Array<int> a;
  EXPECT_EQ(ThrownMessage([&] { a[0]; }),
            "Argument index out of bounds, passed into a VornSDK::Array::operator[]");
  a.append(7);
  const VornSDK::Array<int>& ca = a;
  EXPECT_EQ(ca[0], 7);
  EXPECT_THROW(ca[1], OutOfRangeException);
  int negative = -1;  // callers index with int; a negative index must not slip through
  EXPECT_THROW(a[negative], OutOfRangeException);
  EXPECT_THROW(a[1], std::out_of_range);
}

// ---------------------------------------------------------------------------
// Tab editing

TEST(TabEdit, AppendAnswersFirstIndexAndReservesExtraOnlyWhenGrowing) {
  Tab<int> t;
  int a[] = {1, 2, 3};
  EXPECT_EQ(t.Append(3, a, 0), 0);
  EXPECT_EQ(t.Capacity(), 3);  // reserve 0 still appends, with no headroom
  EXPECT_EQ(t.Append(1, a, 10), 3);
  EXPECT_EQ(t.Capacity(), 14);
  EXPECT_EQ(t.Append(2, a + 1, 100), 4);  // fits: no growth, no extra
  EXPECT_EQ(t.Capacity(), 14);
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(t.Append(0, a), 6);
  EXPECT_EQ(t.Append(-1, a), -1);
  EXPECT_EQ(t.Count(), 6);
}

TEST(TabEdit, AppendWithoutSourceZeroFills) {
  Tab<int> t = MakeTab({5});
  t.Append(3, nullptr, 4);
  EXPECT_EQ(Contents(t), (std::vector<int>{5, 0, 0, 0}));
}

TEST(TabEdit, AppendAndInsertFromOwnStorage) {
  // The source lies in the block that the growth reallocates (or that the
  // insertion shifts); the copy must see the values before the change.
  Tab<int> t = MakeTab({1, 2, 3});
  t.Append(3, t.Addr(0));
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  t.Resize(20);
  t.Insert(1, 2, t.Addr(0));  // source straddles the insertion point
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 1, 2, 2, 3, 1, 2, 3}));
}

TEST(TabEdit, InsertPlacesBeforeIndexAndRefusesOutsidePositions) {
  int v[] = {8, 9};
  struct Case {
    int at;
    int answer;
    std::vector<int> expected;
  } cases[] = {
      {0, 0, {8, 9, 1, 2, 3}},
      {1, 1, {1, 8, 9, 2, 3}},
      {3, 3, {1, 2, 3, 8, 9}},
      {4, -1, {1, 2, 3}},
      {-1, -1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Tab<int> t = MakeTab({1, 2, 3});
    EXPECT_EQ(t.Insert(c.at, 2, v), c.answer);
    EXPECT_EQ(Contents(t), c.expected);
  }
  Tab<int> t = MakeTab({1, 2});
  EXPECT_EQ(t.Insert(1, 2, nullptr), 1);
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 0, 0, 2}));
}

TEST(TabEdit, DeleteMovesLaterEntriesDownAndClips) {
  struct Case {
    int start, n, answer;
    std::vector<int> expected;
  } cases[] = {
      {1, 2, 3, {0, 3, 4}},
      {0, 5, 0, {}},
      {3, 10, 3, {0, 1, 2}},  // clipped at the end
      {5, 1, 5, {0, 1, 2, 3, 4}},
      {-1, 2, 5, {0, 1, 2, 3, 4}},
      {2, 0, 5, {0, 1, 2, 3, 4}},
      {2, -3, 5, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "," << c.n);
    Tab<int> t = MakeTab({0, 1, 2, 3, 4});
    EXPECT_EQ(t.Delete(c.start, c.n), c.answer);
    EXPECT_EQ(Contents(t), c.expected);
    EXPECT_EQ(t.Capacity(), 5);  // storage kept
  }
}

TEST(TabEdit, SetCountGrowthIsZeroFilledEvenOverOldEntries) {
  Tab<int> t = MakeTab({7, 7, 7, 7, 7});
  t.SetCount(2);
  EXPECT_EQ(t.Capacity(), 5);
  t.SetCount(8);
  EXPECT_EQ(Contents(t), (std::vector<int>{7, 7, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.Capacity(), 8);
  t.SetCount(0);
  EXPECT_EQ(t.Capacity(), 8);  // count 0 keeps the storage
  t.SetCount(-4);
  EXPECT_EQ(t.Count(), 0);
}

TEST(TabEdit, SetCountWithoutResizeGrowsWithHeadroom) {
  Tab<int> t;
  t.SetCount(10);
  t.SetCount(11, false);
  EXPECT_EQ(t.Capacity(), 15);
  int capacity = t.Capacity();
  t.SetCount(15, false);
  EXPECT_EQ(t.Capacity(), capacity);
}

TEST(TabEdit, ResizeShrinkAndInitManageStorage) {
  Tab<int> t = MakeTab({1, 2, 3, 4});
  t.Resize(10);
  EXPECT_EQ(t.Capacity(), 10);
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 2, 3, 4}));
  t.Resize(2);  // cuts the count
  EXPECT_EQ(t.Capacity(), 2);
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 2}));
  t.Resize(9);
  t.Shrink();
  EXPECT_EQ(t.Capacity(), 2);
  t.ZeroCount();
  t.Shrink();  // count 0: the storage goes, "no storage" is visible
  EXPECT_EQ(t.Capacity(), 0);
  t = MakeTab({1});
  t.Init();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Capacity(), 0);
  t.Resize(-1);
  EXPECT_EQ(t.Capacity(), 0);
}

TEST(TabCopy, CopiesAreDeepAndMovesEmptyTheSource) {
  Tab<int> a = MakeTab({1, 2, 3}, 5);
  Tab<int> b(a);
  b[0] = 10;
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(b.Capacity(), 3);

  Tab<int> c = MakeTab({9, 9, 9, 9, 9, 9});
  c = a;  // dst storage large enough: reused
  EXPECT_EQ(Contents(c), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c.Capacity(), 6);
  Tab<int>& alias = c;
  c = alias;
  EXPECT_EQ(Contents(c), (std::vector<int>{1, 2, 3}));
  c = Tab<int>();
  EXPECT_EQ(c.Count(), 0);

  Tab<int> d(std::move(a));
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  a = std::move(d);
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(d.Capacity(), 0);
}

TEST(TabCopy, DWORDTabHasVirtualDestructorAndWorksInArrays) {
  static_assert(std::has_virtual_destructor_v<DWORDTab>);
  DWORDTab* lists = new DWORDTab[4];
  DWORD v = 42;
  for (int i = 0; i < 4; ++i) lists[i].Append(1, &v, 5);  // each element owns storage
  DWORDTab copy(lists[2]);
  delete[] lists;  // under ASan a missed element destructor shows as a leak
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0], 42u);
  DWORDTab moved(std::move(copy));
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(moved[0], 42u);
}

// ---------------------------------------------------------------------------
// Tab allocation failure

using TabOutOfMemory = AllocationGuard;

TEST_F(TabOutOfMemory, FailedGrowthThrowsAndKeepsContent) {
  const std::vector<int> before{1, 2, 3};
  auto check = [&](Tab<int>& t) {
    EXPECT_EQ(Contents(t), before);
    EXPECT_EQ(t.Capacity(), 3);
  };
  int more[] = {4, 5};
  struct Op {
    const char* name;
    void (*run)(Tab<int>&, int*);
  } ops[] = {
      {"Append", [](Tab<int>& t, int* m) { t.Append(2, m, 10); }},
      {"Insert", [](Tab<int>& t, int* m) { t.Insert(1, 2, m); }},
      {"SetCount", [](Tab<int>& t, int*) { t.SetCount(50); }},
      {"Resize", [](Tab<int>& t, int*) { t.Resize(50); }},
      {"Append from own storage", [](Tab<int>& t, int*) { t.Append(3, t.Addr(0)); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    Tab<int> t = MakeTab({1, 2, 3});
    VornSDK::Testing::FailNthAllocation(1);
    EXPECT_THROW(op.run(t, more), UtilOutOfMemoryException);
    VornSDK::Testing::ClearAllocationFailure();
    check(t);
  }
}

TEST_F(TabOutOfMemory, FailedCopyAssignmentKeepsDestination) {
  Tab<int> src = MakeTab({1, 2, 3, 4, 5});
  Tab<int> dst = MakeTab({9});
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(dst = src, std::bad_alloc);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(Contents(dst), std::vector<int>{9});
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(Tab<int>{src}, UtilOutOfMemoryException);
}

TEST_F(TabOutOfMemory, EditsWithinCapacityDoNotAllocate) {
  Tab<int> t;
  t.Resize(100);
  VornSDK::Testing::FailNthAllocation(1);
  int v = 1;
  for (int i = 0; i < 100; ++i) t.Append(1, &v);
  t.Insert(0, 0, &v);
  t.Delete(0, 10);
  t.SetCount(100);
  EXPECT_EQ(t.Count(), 100);
}

TEST_F(TabOutOfMemory, CountsBeyondIntRangeAreRefused) {
  Tab<int> t = MakeTab({1});
  EXPECT_THROW(t.Append(INT_MAX, nullptr), UtilOutOfMemoryException);
  EXPECT_EQ(Contents(t), std::vector<int>{1});
}

// ---------------------------------------------------------------------------
// VornSDK::Array

// An element that owns heap storage and counts its lifetimes: a bitwise copy
// followed by destruction frees the storage twice (ASan), and a missed
// destruction leaks it.
struct Tracked {
  static int live;
  static int constructed;
  static std::vector<int> destroyedValues;
  int* value;
  explicit Tracked(int v = 0) : value(new int(v)) { ++live, ++constructed; }
  Tracked(const Tracked& o) : value(new int(*o.value)) { ++live, ++constructed; }
  Tracked(Tracked&& o) noexcept : value(o.value) {
    o.value = nullptr;
    ++live, ++constructed;
  }
  Tracked& operator=(const Tracked& o) {
    *value = *o.value;
    return *this;
  }
  ~Tracked() {
    if (value) destroyedValues.push_back(*value);
    delete value;
    --live;
  }
  int get() const { return value ? *value : -1; }
};
int Tracked::live = 0;
int Tracked::constructed = 0;
std::vector<int> Tracked::destroyedValues;

class ArrayTest : public AllocationGuard {
 protected:
  void SetUp() override {
    Tracked::live = 0;
    Tracked::constructed = 0;
    Tracked::destroyedValues.clear();
  }
  void TearDown() override {
    AllocationGuard::TearDown();
    EXPECT_EQ(Tracked::live, 0) << "element leaked or destroyed twice";
  }
  static std::vector<int> Values(const VornSDK::Array<Tracked>& a) {
    std::vector<int> v;
    for (std::size_t i = 0; i < a.length(); ++i) v.push_back(a[i].get());
    return v;
  }
};

TEST_F(ArrayTest, AppendGrowsByLargerOfStepAndHalfTheCount) {
  struct Case {
    std::size_t step;
    std::vector<std::size_t> capacities;  // after each growth
  } cases[] = {
      {8, {8, 16, 24, 36, 54, 81}},
      {20, {20, 40, 60, 90}},
      {0, {1, 2, 3, 4, 6, 9}},  // step 0 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    VornSDK::Array<int> a(c.step);
    std::vector<std::size_t> seen;
    for (int i = 0; seen.size() < c.capacities.size(); ++i) {
      std::size_t before = a.capacity();
      EXPECT_EQ(a.append(i), static_cast<std::size_t>(i));
      if (a.capacity() != before) seen.push_back(a.capacity());
    }
    EXPECT_EQ(seen, c.capacities);
  }
  EXPECT_EQ(VornSDK::Array<int>().growthStep(), 8u);
}

TEST_F(ArrayTest, GrowthMovesElementsWithoutLeakOrDoubleDestroy) {
  {
    VornSDK::Array<Tracked> a;
    for (int i = 0; i < 40; ++i) a.append(Tracked(i));
    EXPECT_EQ(Tracked::live, 40);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ(Values(a), expected);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(ArrayTest, AppendOfOwnElementWhenFull) {
  VornSDK::Array<Tracked> a(2);
  a.append(Tracked(1));
  a.append(Tracked(2));
  ASSERT_EQ(a.length(), a.capacity());
  a.append(a[0]);  // the source lives in the block the growth replaces
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 1}));
}

TEST_F(ArrayTest, RemoveAllAndDestructionGoInIndexOrder) {
  VornSDK::Array<Tracked> a;
  for (int i = 0; i < 5; ++i) a.append(Tracked(i));
  Tracked::destroyedValues.clear();
  std::size_t capacity = a.capacity();
  a.removeAll();
  EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(a.length(), 0u);
  EXPECT_EQ(a.capacity(), capacity);  // storage kept
  {
    VornSDK::Array<Tracked> b;
    for (int i = 10; i < 13; ++i) b.append(Tracked(i));
    Tracked::destroyedValues.clear();
  }
  EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{10, 11, 12}));
}

TEST_F(ArrayTest, SetLengthUsedConstructsAndDestroys) {
  VornSDK::Array<int> ints;
  ints.setLengthUsed(5);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(ints[i], 0);
  EXPECT_EQ(ints.capacity(), 5u);

  VornSDK::Array<Tracked> a;
  a.setLengthUsed(3);
  EXPECT_EQ(Tracked::live, 3);
  a[2] = Tracked(7);
  Tracked::destroyedValues.clear();
  a.setLengthUsed(1);
  EXPECT_EQ(Tracked::destroyedValues, (std::vector<int>{0, 7}));
  EXPECT_EQ(Tracked::live, 1);
  a.reserve(50);
  EXPECT_EQ(a.capacity(), 50u);
  a.reserve(10);
  EXPECT_EQ(a.capacity(), 50u);
  EXPECT_EQ(Values(a), std::vector<int>{0});
}

TEST_F(ArrayTest, CopyAndMove) {
  VornSDK::Array<Tracked> a(3);
  for (int i = 0; i < 4; ++i) a.append(Tracked(i));
  VornSDK::Array<Tracked> b(a);
  *b[0].value = 100;
  EXPECT_EQ(a[0].get(), 0);
  EXPECT_EQ(b.growthStep(), 3u);
  EXPECT_EQ(Tracked::live, 8);

  VornSDK::Array<Tracked> c;
  c.append(Tracked(50));
  c = a;
  EXPECT_EQ(Values(c), (std::vector<int>{0, 1, 2, 3}));
  VornSDK::Array<Tracked>& alias = c;
  c = alias;
  EXPECT_EQ(Values(c), (std::vector<int>{0, 1, 2, 3}));

  VornSDK::Array<Tracked> d(std::move(c));
  EXPECT_EQ(c.length(), 0u);
  EXPECT_EQ(c.asArrayPtr(), nullptr);
  EXPECT_EQ(Values(d), (std::vector<int>{0, 1, 2, 3}));
  d = std::move(b);
  EXPECT_EQ(d[0].get(), 100);
  EXPECT_EQ(Tracked::live, 8);
}

TEST_F(ArrayTest, FailedGrowthThrowsAndKeepsElements) {
  VornSDK::Array<Tracked> a(2);
  a.append(Tracked(1));
  a.append(Tracked(2));
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(a.append(Tracked(3)), UtilOutOfMemoryException);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(a.reserve(10), UtilOutOfMemoryException);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(a.setLengthUsed(10), UtilOutOfMemoryException);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(a.capacity(), 2u);
}

// Copy-only element whose copy constructor throws on demand: growth must then
// fall back to copying and undo what it built.
struct ThrowingCopy {
  static int live;
  static int copiesBeforeThrow;  // < 0: never throw
  int v;
  explicit ThrowingCopy(int x) : v(x) { ++live; }
  ThrowingCopy(const ThrowingCopy& o) : v(o.v) {
    if (copiesBeforeThrow == 0) throw std::runtime_error("copy failed");
    if (copiesBeforeThrow > 0) --copiesBeforeThrow;
    ++live;
  }
  ~ThrowingCopy() { --live; }
};
int ThrowingCopy::live = 0;
int ThrowingCopy::copiesBeforeThrow = -1;

TEST_F(ArrayTest, ThrowingElementCopyDuringGrowthLeavesArrayIntact) {
  ThrowingCopy::live = 0;
  {
    VornSDK::Array<ThrowingCopy> a(2);
    ThrowingCopy x(1), y(2), z(3);
    a.append(x);
    a.append(y);
    ThrowingCopy::copiesBeforeThrow = 2;  // new element and first relocation succeed
    EXPECT_THROW(a.append(z), std::runtime_error);
    ThrowingCopy::copiesBeforeThrow = -1;
    ASSERT_EQ(a.length(), 2u);
    EXPECT_EQ(a[0].v, 1);
    EXPECT_EQ(a[1].v, 2);
    EXPECT_EQ(ThrowingCopy::live, 5);
  }
  EXPECT_EQ(ThrowingCopy::live, 0);
}

}  // namespace
