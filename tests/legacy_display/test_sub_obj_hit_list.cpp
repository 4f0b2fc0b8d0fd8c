// SubObjHitList: block growth, iteration, clearing and allocation failure.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "heap.h"
#include "sub_obj_hit_list.h"

namespace {

// Distinct, recognisable records: hit i has dist 1000 + i, index i, type -i.
void AddNumbered(SubObjHitList& list, int from, int count) {
  for (int i = from; i < from + count; ++i) list.AddHit(static_cast<DWORD>(1000 + i), i, -i);
}

std::vector<int> Indices(SubObjHitList& list) {
  std::vector<int> out;
  for (auto it = list.begin(); it != list.end(); ++it) out.push_back((*it).index);
  return out;
}

std::vector<int> Iota(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
  return v;
}

}  // namespace

TEST(SubObjHitList, NewListIsEmpty) {
  SubObjHitList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.begin(), list.end());
  const MeshSubHitRec::Iterator end = list.end();
  EXPECT_EQ(end.Block(), nullptr);
  EXPECT_EQ(end.Index(), -1);
  EXPECT_EQ(end, MeshSubHitRec::Iterator());
}

TEST(SubObjHitList, RecordsReadBackUnchanged) {
  SubObjHitList list;
  list.AddHit(0xFFFFFFFFu, 7, -1);
  list.AddHit(0xFFFFFFu, 0x7FFFFFFF, 0);
  list.AddHit(0, -5, 12345);
  auto it = list.begin();
  EXPECT_EQ(it->dist, 0xFFFFFFFFu);
  EXPECT_EQ(it->index, 7);
  EXPECT_EQ(it->type, -1);
  ++it;
  EXPECT_EQ(it->dist, 0xFFFFFFu);
  EXPECT_EQ(it->index, 0x7FFFFFFF);
  ++it;
  EXPECT_EQ(it->dist, 0u);
  EXPECT_EQ(it->index, -5);
  EXPECT_EQ(it->type, 12345);
  ++it;
  EXPECT_EQ(it, list.end());
  EXPECT_FALSE(list.IsEmpty());
}

TEST(SubObjHitList, BlockBoundaries) {
  // Counts around the block size of 1022: every record comes back in order,
  // and the number of blocks is the count divided by 1022, rounded up.
  for (int n : {1, 1021, 1022, 1023, 2044, 2045, 3 * 1022 + 1}) {
    SubObjHitList list;
    AddNumbered(list, 0, n);
    EXPECT_EQ(Indices(list), Iota(n)) << n;
    std::vector<MeshSubHitBlock*> blocks;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (blocks.empty() || blocks.back() != it.Block()) blocks.push_back(it.Block());
      // The slot is the record's position within its block.
      EXPECT_EQ(it.Index(), it->index % kMeshSubHitBlockSize);
      EXPECT_EQ(it->dist, static_cast<DWORD>(1000 + it->index));
      EXPECT_EQ(it->type, -it->index);
    }
    ASSERT_EQ(static_cast<int>(blocks.size()), (n + kMeshSubHitBlockSize - 1) / kMeshSubHitBlockSize) << n;
    // Full blocks link to the next; the last has the rest and no link.
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
      EXPECT_EQ(blocks[b]->count, kMeshSubHitBlockSize);
      EXPECT_EQ(blocks[b]->next, blocks[b + 1]);
    }
    EXPECT_EQ(blocks.back()->count, n - kMeshSubHitBlockSize * (static_cast<int>(blocks.size()) - 1));
    EXPECT_EQ(blocks.back()->next, nullptr);
  }
}

TEST(SubObjHitList, The1023rdHitOpensASecondBlock) {
  SubObjHitList list;
  AddNumbered(list, 0, 1022);
  MeshSubHitBlock* first = list.begin().Block();
  EXPECT_EQ(first->count, 1022);
  EXPECT_EQ(first->next, nullptr);
  const ULONG64 before = VornSDK::Testing::AllocationCount();
  list.AddHit(1, 1022, -1);
  EXPECT_EQ(VornSDK::Testing::AllocationCount() - before, 1u);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->count, 1);
  EXPECT_EQ(first->next->recs[0].index, 1022);
  // A hit within a block allocates nothing.
  const ULONG64 mid = VornSDK::Testing::AllocationCount();
  AddNumbered(list, 1023, 100);
  EXPECT_EQ(VornSDK::Testing::AllocationCount(), mid);
}

TEST(SubObjHitList, PreAndPostIncrement) {
  SubObjHitList list;
  AddNumbered(list, 0, 1023);
  // Within a block.
  auto it = list.begin();
  const auto before = it++;
  EXPECT_EQ(before->index, 0);
  EXPECT_EQ(it->index, 1);
  const auto& self = ++it;
  EXPECT_EQ(&self, &it);
  EXPECT_EQ(it->index, 2);
  // Across the block boundary.
  while (it->index != 1021) ++it;
  const auto last = it++;
  EXPECT_EQ(last->index, 1021);
  EXPECT_EQ(last.Index(), 1021);
  EXPECT_EQ(it->index, 1022);
  EXPECT_EQ(it.Index(), 0);
  EXPECT_NE(it.Block(), last.Block());
  // Off the end, and the end stays the end.
  const auto atLast = it++;
  EXPECT_EQ(atLast->index, 1022);
  EXPECT_EQ(it, list.end());
  ++it;
  EXPECT_EQ(it, list.end());
}

TEST(SubObjHitList, IteratorsCompareBothParts) {
  SubObjHitList list;
  AddNumbered(list, 0, 1100);
  auto a = list.begin();
  auto b = list.begin();
  EXPECT_EQ(a, b);
  ++b;
  EXPECT_NE(a, b);  // same block, other slot
  auto c = list.begin();
  for (int i = 0; i < kMeshSubHitBlockSize; ++i) ++c;
  EXPECT_EQ(c.Index(), a.Index());  // slot 0 of the next block
  EXPECT_NE(c, a);
  EXPECT_EQ(MeshSubHitRec::Iterator(c.Block(), 0), c);
}

TEST(SubObjHitList, ClearEmptiesAndTheListFillsAgain) {
  SubObjHitList list;
  AddNumbered(list, 0, 2500);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.begin(), list.end());
  list.Clear();  // clearing an empty list is fine
  EXPECT_TRUE(list.IsEmpty());

  list.AddHit(5, 42, -1);
  auto it = list.begin();
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it.Index(), 0);
  EXPECT_EQ(it.Block()->count, 1);
  EXPECT_EQ(it.Block()->next, nullptr);
  EXPECT_EQ(it->index, 42);
  ++it;
  EXPECT_EQ(it, list.end());
  AddNumbered(list, 1, 1500);
  EXPECT_EQ(Indices(list).size(), 1501u);
}

TEST(SubObjHitList, RecordsNeverMove) {
  SubObjHitList list;
  list.AddHit(9, 0, -1);
  MeshSubHitRec* first = &*list.begin();
  AddNumbered(list, 1, 5000);
  EXPECT_EQ(&*list.begin(), first);
  EXPECT_EQ(first->dist, 9u);
  // Records can be changed in place through the iterator.
  (*list.begin()).type = 77;
  EXPECT_EQ(first->type, 77);
}

TEST(SubObjHitList, ReserveAndQueriesAllocateNothing) {
  SubObjHitList list;
  const ULONG64 before = VornSDK::Testing::AllocationCount();
  list.Reserve(1000000);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(VornSDK::Testing::AllocationCount(), before);
}

TEST(SubObjHitList, FailedBlockAllocationKeepsTheRecords) {
  SubObjHitList list;
  // The very first block.
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(list.AddHit(1, 0, -1), std::bad_alloc);
  EXPECT_TRUE(list.IsEmpty());

  AddNumbered(list, 0, 1022);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(list.AddHit(1, 1022, -1), std::bad_alloc);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(Indices(list), Iota(1022));
  EXPECT_EQ(list.begin().Block()->next, nullptr);
  // The list goes on working.
  list.AddHit(1, 1022, -1);
  EXPECT_EQ(Indices(list), Iota(1023));
}

TEST(SubObjHitList, FailedConstructionThrows) {
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(SubObjHitList list, std::bad_alloc);
  VornSDK::Testing::ClearAllocationFailure();
}

TEST(SubObjHitList, ListsOnTheHostHeap) {
  SubObjHitList* list = new SubObjHitList;
  AddNumbered(*list, 0, 2000);
  delete list;  // frees every block (the sanitizer build checks for leaks)
}
