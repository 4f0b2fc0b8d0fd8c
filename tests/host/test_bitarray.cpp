// BitArray: every operation on both sides of the inline/heap boundary (64
// bits), out-of-range access, DeleteSet, and the Save/Load payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/bitarray.h"
#include "host/heap.h"

namespace {

// Sizes around the inline limit and around word boundaries.
const int kSizes[] = {0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200};

// Reference model: a plain vector of bools.
using Model = std::vector<bool>;

Model ToModel(const BitArray& b) {
  Model m(static_cast<std::size_t>(b.GetSize()));
  for (int i = 0; i < b.GetSize(); ++i) m[static_cast<std::size_t>(i)] = b[i] != 0;
  return m;
}

// A set of n bits with bit i set when pattern(i).
template <class P>
BitArray Make(int n, P pattern) {
  BitArray b(n);
  for (int i = 0; i < n; ++i)
    if (pattern(i)) b.Set(i);
  return b;
}

bool Every3rd(int i) { return i % 3 == 0; }
bool Odd(int i) { return i % 2 == 1; }
bool Scattered(int i) { return (i * 7 + 3) % 5 < 2; }

// Every bit at or beyond the size must be unreachable and must not leak into
// counts: the class relies on the unused high bits of the last word being 0.
void ExpectConsistent(const BitArray& b) {
  Model m = ToModel(b);
  EXPECT_EQ(b.NumberSet(), static_cast<int>(std::count(m.begin(), m.end(), true)));
  EXPECT_EQ(b.AnyBitSet(), b.NumberSet() > 0);
  EXPECT_EQ(b.IsEmpty(), b.NumberSet() == 0);
  for (int i : {-1000, -1, b.GetSize(), b.GetSize() + 1, b.GetSize() + 64, 1 << 30}) EXPECT_EQ(b[i], 0) << i;
  // The words a word-at-a-time reader gets hold the same bits, and none
  // beyond the size.
  const ULONG64* words = b.WordData();
  int wrong = 0;
  for (int i = 0; i < (b.GetSize() + 63) / 64 * 64; ++i) {
    const bool bit = ((words[i / 64] >> (i % 64)) & 1) != 0;
    if (bit != (i < b.GetSize() && m[static_cast<std::size_t>(i)])) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "bits of WordData() that differ from the set";
}

class BitArrayTest : public ::testing::Test {
 protected:
  void TearDown() override { VornSDK::Testing::ClearAllocationFailure(); }
};

// ---------------------------------------------------------------------------
// Basic operations per size

TEST_F(BitArrayTest, SetClearAndCountAtEverySize) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    BitArray b(n);
    EXPECT_EQ(b.GetSize(), n);
    EXPECT_EQ(b.NumberSet(), 0);
    EXPECT_TRUE(b.IsEmpty());
    b.SetAll();
    EXPECT_EQ(b.NumberSet(), n);
    ExpectConsistent(b);
    b.ClearAll();
    EXPECT_EQ(b.NumberSet(), 0);
    EXPECT_FALSE(b.AnyBitSet());
    if (n == 0) continue;
    b.Set(n - 1);
    b.Set(0, 1);
    EXPECT_EQ(b[n - 1], 1);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b.NumberSet(), n == 1 ? 1 : 2);
    b.Set(n - 1, 0);
    b.Clear(0);
    EXPECT_TRUE(b.IsEmpty());
  }
  EXPECT_EQ(BitArray(-5).GetSize(), 0);
}

TEST_F(BitArrayTest, OutOfRangeWritesDoNothingAndReadsAreClear) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    BitArray b(n);
    for (int i : {-1, n, n + 1, n + 63, n + 64, 1 << 30}) {
      b.Set(i);
      b.Set(i, 1);
    }
    EXPECT_EQ(b.NumberSet(), 0);
    ExpectConsistent(b);
    b.SetAll();
    for (int i : {-1, n, n + 1, n + 64}) b.Clear(i);
    EXPECT_EQ(b.NumberSet(), n);
    ExpectConsistent(b);
  }
}

TEST_F(BitArrayTest, NumberSetMatchesModelForPatterns) {
  for (int n : {63, 64, 65, 1000, 4099}) {
    for (auto pattern : {Every3rd, Odd, Scattered}) {
      BitArray b = Make(n, pattern);
      ExpectConsistent(b);
      int expected = 0;
      for (int i = 0; i < n; ++i) expected += pattern(i);
      EXPECT_EQ(b.NumberSet(), expected) << n;
    }
  }
}

// ---------------------------------------------------------------------------
// Resizing across the inline/heap boundary

TEST_F(BitArrayTest, SetSizeKeepsLowBitsAndClearsNewOnes) {
  const int sizes[] = {0, 1, 63, 64, 65, 128, 200};
  for (int from : sizes) {
    for (int to : sizes) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      BitArray b = Make(from, Every3rd);
      b.SetSize(to, 1);
      ASSERT_EQ(b.GetSize(), to);
      for (int i = 0; i < to; ++i) ASSERT_EQ(b[i], i < from && Every3rd(i) ? 1 : 0) << i;
      ExpectConsistent(b);

      BitArray c = Make(from, Every3rd);
      c.SetSize(to);  // keep 0
      EXPECT_EQ(c.GetSize(), to);
      EXPECT_TRUE(c.IsEmpty());
    }
  }
}

TEST_F(BitArrayTest, RegrowingAfterShrinkDoesNotRevealOldBits) {
  // Shrinking within the same storage leaves old bits in memory; they must
  // not come back when the set grows again.
  for (auto [full, small] : {std::pair{10, 5}, {64, 1}, {130, 100}, {200, 65}, {200, 64}, {65, 64}}) {
    SCOPED_TRACE(testing::Message() << full << "/" << small);
    BitArray b(full);
    b.SetAll();
    b.SetSize(small, 1);
    EXPECT_EQ(b.NumberSet(), small);
    b.SetSize(full, 1);
    EXPECT_EQ(b.NumberSet(), small);
    for (int i = small; i < full; ++i) ASSERT_EQ(b[i], 0) << i;
  }
}

TEST_F(BitArrayTest, FailedGrowthThrowsAndKeepsTheSet) {
  for (int from : {10, 64, 100}) {
    SCOPED_TRACE(from);
    BitArray b = Make(from, Odd);
    VornSDK::Testing::FailNthAllocation(1);
    EXPECT_THROW(b.SetSize(1000, 1), UtilOutOfMemoryException);
    VornSDK::Testing::ClearAllocationFailure();
    EXPECT_EQ(b, Make(from, Odd));
  }
  BitArray big = Make(300, Odd);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(BitArray copy(big), UtilOutOfMemoryException);
  BitArray target = Make(70, Every3rd);
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_THROW(target = big, UtilOutOfMemoryException);
  EXPECT_EQ(target, Make(70, Every3rd));
}

TEST_F(BitArrayTest, InlineSizesNeverAllocate) {
  ULONG64 before = VornSDK::Testing::AllocationCount();
  BitArray a(64);
  a.SetAll();
  BitArray b(a);
  b.SetSize(1, 1);
  b.SetSize(64, 1);
  BitArray c = ~a & b;
  EXPECT_EQ(VornSDK::Testing::AllocationCount(), before);
  EXPECT_TRUE(c.IsEmpty());
}

// ---------------------------------------------------------------------------
// Copy, move, comparison

TEST_F(BitArrayTest, CopiesAreIndependentAndMovesEmptyTheSource) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    BitArray a = Make(n, Scattered);
    BitArray b(a);
    EXPECT_EQ(a, b);
    if (n > 0) {
      b.Set(0, !b[0]);
      EXPECT_NE(a, b);
      EXPECT_EQ(ToModel(a), ToModel(Make(n, Scattered)));
    }
    BitArray c(7);
    c = a;
    EXPECT_EQ(c, a);
    BitArray& alias = c;
    c = alias;
    EXPECT_EQ(c, a);

    BitArray d(std::move(c));
    EXPECT_EQ(d, a);
    EXPECT_EQ(c.GetSize(), 0);
    BitArray e(300);
    e = std::move(d);
    EXPECT_EQ(e, a);
    EXPECT_EQ(d.GetSize(), 0);
  }
}

TEST_F(BitArrayTest, EqualityNeedsEqualSizes) {
  EXPECT_NE(BitArray(63), BitArray(64));
  EXPECT_NE(BitArray(64), BitArray(65));
  EXPECT_EQ(BitArray(65), BitArray(65));
  EXPECT_EQ(BitArray(), BitArray(0));
}

// ---------------------------------------------------------------------------
// Bitwise operators

TEST_F(BitArrayTest, BitwiseOperatorsMatchModelAndKeepLeftSize) {
  const int sizes[] = {1, 63, 64, 65, 200};
  for (int na : sizes) {
    for (int nb : sizes) {
      SCOPED_TRACE(testing::Message() << na << " op " << nb);
      BitArray a = Make(na, Scattered);
      BitArray b = Make(nb, Every3rd);
      BitArray andR = a & b, orR = a | b, xorR = a ^ b;
      for (const BitArray* r : {&andR, &orR, &xorR}) {
        EXPECT_EQ(r->GetSize(), na);
        ExpectConsistent(*r);
      }
      for (int i = 0; i < na; ++i) {
        bool x = Scattered(i), y = i < nb && Every3rd(i);
        ASSERT_EQ(andR[i], x && y) << i;
        ASSERT_EQ(orR[i], x || y) << i;
        ASSERT_EQ(xorR[i], x != y) << i;
      }
      BitArray inPlace = a;
      inPlace |= b;
      EXPECT_EQ(inPlace, orR);
    }
  }
}

TEST_F(BitArrayTest, ComplementStaysWithinSize) {
  for (int n : kSizes) {
    SCOPED_TRACE(n);
    BitArray a = Make(n, Odd);
    BitArray c = ~a;
    ExpectConsistent(c);
    EXPECT_EQ(c.NumberSet(), n - a.NumberSet());
    EXPECT_EQ(~c, a);
    EXPECT_TRUE((a & c).IsEmpty());
  }
}

// ---------------------------------------------------------------------------
// DeleteSet

TEST_F(BitArrayTest, DeleteSetRemovesItemsAndShrinks) {
  auto bits = [](const char* s) {
    BitArray b(static_cast<int>(std::strlen(s)));
    for (int i = 0; s[i]; ++i) b.Set(i, s[i] == '1');
    return b;
  };
  struct Case {
    const char* data;
    const char* del;
    int mult;
    const char* expected;
  } cases[] = {
      {"1011001", "0100100", 1, "11101"},
      {"1111", "1111", 1, ""},
      {"1010", "", 1, "1010"},       // empty set: nothing removed
      {"101011", "01", 1, "11011"},  // set shorter than the data: the rest stays
      // three bits per item: items 0 and 2 of 3 removed
      {"100110011", "101", 3, "110"},
      {"111000111", "010", 3, "111111"},
      {"1101", "1", 3, "1"},  // items beyond the set stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << " - " << c.del << " x" << c.mult);
    BitArray b = bits(c.data);
    b.DeleteSet(bits(c.del), c.mult);
    EXPECT_EQ(b, bits(c.expected));
  }
}

TEST_F(BitArrayTest, DeleteSetAcrossTheInlineBoundaryMatchesModel) {
  for (int n : {65, 66, 129, 200, 300}) {
    for (int mult : {1, 3}) {
      SCOPED_TRACE(testing::Message() << n << " x" << mult);
      BitArray data = Make(n, Scattered);
      BitArray del = Make((n + mult - 1) / mult, Every3rd);
      Model expected;
      for (int i = 0; i < n; ++i)
        if (!del[i / mult]) expected.push_back(Scattered(i));
      data.DeleteSet(del, mult);
      EXPECT_EQ(ToModel(data), expected);
      ExpectConsistent(data);
      BitArray viaResize = Make(n, Scattered);
      viaResize.DeleteSetAndResize(del, mult);
      EXPECT_EQ(viaResize, data);
    }
  }
}

TEST_F(BitArrayTest, DeleteSetEdgeCases) {
  BitArray b = Make(100, Odd);
  b.DeleteSet(Make(100, Every3rd), 0);  // invalid multiplier: unchanged
  EXPECT_EQ(b, Make(100, Odd));
  b.DeleteSet(b);  // removes every odd bit; the set aliases the data
  EXPECT_EQ(b.GetSize(), 50);
  EXPECT_TRUE(b.IsEmpty());
  // With three bits per item the items read lie behind the bits already
  // moved down, so the set must be read as it was before the call.
  BitArray self = Make(99, Scattered);
  Model expected;
  for (int i = 0; i < 99; ++i)
    if (!Scattered(i / 3)) expected.push_back(Scattered(i));
  self.DeleteSet(self, 3);
  EXPECT_EQ(ToModel(self), expected);
  BitArray e;
  e.DeleteSet(Make(10, Odd));
  EXPECT_EQ(e.GetSize(), 0);
}

TEST_F(BitArrayTest, DeleteRangeMatchesModel) {
  for (int n : {1, 63, 64, 65, 130, 200, 1000}) {
    for (auto [start, count] : {std::pair{0, 1}, {0, 64}, {1, 63}, {5, 130}, {63, 2}, {64, 64}, {n - 1, 1}, {n / 2, n}}) {
      SCOPED_TRACE(testing::Message() << n << " [" << start << ", +" << count << ")");
      BitArray b = Make(n, Scattered);
      Model expected = ToModel(b);
      if (start >= 0 && start < n) {
        const int end = std::min(n, start + count);
        expected.erase(expected.begin() + start, expected.begin() + end);
      }
      b.DeleteRange(start, count);
      EXPECT_EQ(ToModel(b), expected);
      ExpectConsistent(b);
    }
  }
  // Every start and length on sets around the word boundaries.
  for (int n : {1, 64, 65, 130, 257}) {
    for (int start = 0; start < n; ++start) {
      for (int count : {1, 2, 63, 64, 65, 129}) {
        BitArray b = Make(n, Scattered);
        Model expected = ToModel(b);
        expected.erase(expected.begin() + start, expected.begin() + std::min(n, start + count));
        b.DeleteRange(start, count);
        ASSERT_EQ(ToModel(b), expected) << n << " [" << start << ", +" << count << ")";
        ASSERT_EQ(b.NumberSet(), static_cast<int>(std::count(expected.begin(), expected.end(), true)));
      }
    }
  }
  BitArray b = Make(100, Odd);
  for (auto [start, count] : {std::pair{-1, 5}, {100, 1}, {10, 0}, {10, -3}}) b.DeleteRange(start, count);
  EXPECT_EQ(b, Make(100, Odd));
}

TEST_F(BitArrayTest, GrowingOneBitAtATimeAllocatesRarely) {
  // The heap block grows by half again, so a million single-bit growths
  // reallocate a few dozen times, and the bits survive every move.
  BitArray b(100);
  b.Set(3);
  const ULONG64 before = VornSDK::Testing::AllocationCount();
  for (int n = 101; n <= 1000000; ++n) {
    b.SetSize(n, 1);
    if (n % 7 == 0) b.Set(n - 1);
  }
  EXPECT_LT(VornSDK::Testing::AllocationCount() - before, 40u);
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(b.NumberSet(), 1 + (1000000 / 7 - 100 / 7));
  // A copy holds only what its size needs.
  BitArray copy(b);
  EXPECT_EQ(copy, b);
}

// ---------------------------------------------------------------------------
// Save and Load

// An ISave that keeps the written bytes (chunk markers are not needed here:
// BitArray writes into a chunk the caller opened) and can refuse writes.
class ByteSave : public ISave {
 public:
  std::vector<BYTE> bytes;
  int failAtWrite = -1;  // index of the write call to refuse, -1 none
  int writes = 0;
  void BeginChunk(USHORT) override {}
  void EndChunk() override {}
  IOResult Write(const void* buf, ULONG n, ULONG* written) override {
    if (writes++ == failAtWrite) {
      if (written) *written = 0;
      return IO_ERROR;
    }
    const BYTE* p = static_cast<const BYTE*>(buf);
    bytes.insert(bytes.end(), p, p + n);
    if (written) *written = n;
    return IO_OK;
  }
};

// An ILoad over a byte vector that stands for one open chunk.
class ByteLoad : public ILoad {
 public:
  explicit ByteLoad(std::vector<BYTE> b) : bytes(std::move(b)) {}
  std::vector<BYTE> bytes;
  std::size_t pos = 0;
  IOResult OpenChunk() override { return IO_END; }
  USHORT CurChunkID() override { return 0x1234; }
  IOResult CloseChunk() override { return IO_OK; }
  IOResult Read(void* buf, ULONG n, ULONG* nread) override {
    std::size_t left = bytes.size() - pos;
    std::size_t take = std::min<std::size_t>(n, left);
    if (take) std::memcpy(buf, bytes.data() + pos, take);
    pos += take;
    if (nread) *nread = static_cast<ULONG>(take);
    return take == n ? IO_OK : IO_ERROR;
  }
  ULONG64 CurChunkLength() override { return bytes.size(); }
  ULONG64 RemainingInChunk() override { return bytes.size() - pos; }
};

std::vector<BYTE> Le32(std::initializer_list<std::uint32_t> words) {
  std::vector<BYTE> out;
  for (std::uint32_t w : words)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<BYTE>(w >> (8 * k)));
  return out;
}

std::vector<BYTE> Saved(const BitArray& b) {
  ByteSave s;
  EXPECT_EQ(b.Save(&s), IO_OK);
  return s.bytes;
}

TEST_F(BitArrayTest, SavedPayloadLayout) {
  BitArray b(33);
  b.Set(0);
  b.Set(31);
  b.Set(32);
  EXPECT_EQ(Saved(b), Le32({33, 0x80000001u, 0x1}));
  EXPECT_EQ(Saved(BitArray()), Le32({0}));
  BitArray w(64);
  w.Set(63);
  w.Set(1);
  EXPECT_EQ(Saved(w), Le32({64, 0x2, 0x80000000u}));
  EXPECT_EQ(Saved(Make(65, [](int i) { return i == 64; })), Le32({65, 0, 0, 1}));
}

TEST_F(BitArrayTest, SaveLoadRoundTrip) {
  // 70000 bits need more than one transfer block on each side.
  for (int n : {0, 1, 31, 32, 33, 63, 64, 65, 200, 70000}) {
    SCOPED_TRACE(n);
    BitArray original = Make(n, Scattered);
    std::vector<BYTE> bytes = Saved(original);
    EXPECT_EQ(bytes.size(), 4 + 4 * ((static_cast<std::size_t>(n) + 31) / 32));
    bytes.push_back(0xEE);  // data after the payload stays unread
    ByteLoad in(bytes);
    BitArray loaded(5);
    ASSERT_EQ(loaded.Load(&in), IO_OK);
    EXPECT_EQ(loaded, original);
    EXPECT_EQ(in.RemainingInChunk(), 1u);
  }
}

TEST_F(BitArrayTest, LoadMasksUnusedHighBits) {
  ByteLoad in(Le32({33, 0xFFFFFFFFu, 0xFFFFFFFFu}));
  BitArray b;
  ASSERT_EQ(b.Load(&in), IO_OK);
  EXPECT_EQ(b.GetSize(), 33);
  EXPECT_EQ(b.NumberSet(), 33);
  ExpectConsistent(b);
}

TEST_F(BitArrayTest, LoadRejectsBadCountsAndLeavesTheSetUnchanged) {
  const BitArray before = Make(70, Odd);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"negative count", Le32({0xFFFFFFFFu, 0})},
      {"most negative count", Le32({0x80000000u})},
      {"words beyond the chunk", Le32({33, 1})},
      {"huge count, tiny chunk", Le32({0x7FFFFFFFu, 1, 2})},
      {"no count", {}},
      {"partial count", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteLoad in(c.bytes);
    BitArray b = before;
    ULONG64 allocations = VornSDK::Testing::AllocationCount();
    EXPECT_EQ(b.Load(&in), IO_ERROR);
    EXPECT_EQ(VornSDK::Testing::AllocationCount(), allocations);  // refused before allocating
    EXPECT_EQ(b, before);
  }
  BitArray b = before;
  EXPECT_EQ(b.Load(nullptr), IO_ERROR);
  EXPECT_EQ(b.Save(nullptr), IO_ERROR);
}

TEST_F(BitArrayTest, LoadOfEveryTruncationFailsCleanly) {
  std::vector<BYTE> full = Saved(Make(200, Scattered));
  const BitArray before = Make(10, Odd);
  for (std::size_t len = 0; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    ByteLoad in(std::vector<BYTE>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len)));
    BitArray b = before;
    EXPECT_NE(b.Load(&in), IO_OK);
    EXPECT_EQ(b, before);
  }
}

// Answers a short read in the middle of the words although the chunk claims
// enough bytes, as a damaged file on disk would.
class ShortReadLoad : public ByteLoad {
 public:
  using ByteLoad::ByteLoad;
  int reads = 0;
  IOResult Read(void* buf, ULONG n, ULONG* nread) override {
    if (++reads == 2) {
      if (nread) *nread = 0;
      return IO_ERROR;
    }
    return ByteLoad::Read(buf, n, nread);
  }
};

TEST_F(BitArrayTest, LoadPassesOnReadFailureAndAllocationFailure) {
  const BitArray before = Make(10, Odd);
  ShortReadLoad shortRead(Saved(Make(100, Every3rd)));
  BitArray b = before;
  EXPECT_EQ(b.Load(&shortRead), IO_ERROR);
  EXPECT_EQ(b, before);

  ByteLoad in(Saved(Make(100, Every3rd)));
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_EQ(b.Load(&in), IO_ERROR);
  EXPECT_EQ(b, before);
}

TEST_F(BitArrayTest, SaveAnswersTheFailingWrite) {
  for (int failAt : {0, 1}) {
    SCOPED_TRACE(failAt);
    ByteSave s;
    s.failAtWrite = failAt;
    // 70000 bits take more than one write, so a failure of the second shows too.
    EXPECT_EQ(Make(70000, Odd).Save(&s), IO_ERROR);
  }
}

}  // namespace
