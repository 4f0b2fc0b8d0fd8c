// Vertex-data channels: PerData element operations (on both element types),
// the channel defaults, and the Mesh members that size and switch the
// channels.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "channel_fixtures.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh/record_arrays.h"

namespace {

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FreeArray;
using VornSDK::Testing::DebugPrintCapture;

// A float record holding `values` in storage for exactly that many.
PerData Floats(const std::vector<float>& values) {
  PerData d;
  // The type is set before AllocData, which is given only an element count and needs the type to
  // know how many bytes each element takes.
  d.type = PerDataTypeFloat;
  const int n = static_cast<int>(values.size());
  d.data = d.AllocData(n);
  d.count = d.alloc = n;
  // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (n) std::memcpy(d.data, values.data(), sizeof(float) * values.size());
  return d;
}

// Three single bytes without padding, so an array of these has the layout of a three-byte record's
// storage and can be passed directly as a source to Insert or Append.
struct RGB {
  unsigned char r, g, b;
};

// A three-byte record holding `values`.
PerData Colours(const std::vector<RGB>& values) {
  PerData d;
  d.type = PerDataTypeRGB;
  const int n = static_cast<int>(values.size());
  d.data = d.AllocData(n);
  d.count = d.alloc = n;
  // Element i starts at byte 3 * i, so the third colour is written to bytes 6 to 8.
  for (int i = 0; i < n; ++i) std::memcpy(static_cast<unsigned char*>(d.data) + 3 * i, &values[i], 3);
  return d;
}

// Every comparison made through this helper also checks the record's type and that its count fits
// its storage, so the tests don't repeat those checks.
std::vector<float> FloatsOf(const PerData& d) {
  EXPECT_EQ(d.type, PerDataTypeFloat);
  EXPECT_LE(d.count, d.alloc);
  std::vector<float> out(static_cast<std::size_t>(d.count));
  if (d.count) std::memcpy(out.data(), d.data, sizeof(float) * out.size());
  return out;
}

// Bytes are widened to int so that a failed comparison prints numbers rather than characters.
std::vector<std::vector<int>> ColoursOf(const PerData& d) {
  EXPECT_EQ(d.type, PerDataTypeRGB);
  EXPECT_LE(d.count, d.alloc);
  std::vector<std::vector<int>> out;
  const auto* b = static_cast<const unsigned char*>(d.data);
  for (int i = 0; i < d.count; ++i) out.push_back({b[3 * i], b[3 * i + 1], b[3 * i + 2]});
  return out;
}

using FV = std::vector<float>;
using CV = std::vector<std::vector<int>>;

// Gives `mesh` nv vertices by filling its geometry block directly.
void GiveVerts(Mesh& mesh, int nv) {
  VornSDK::MeshGeomChannelData* geom = mesh.channelContainer.GetOrCreateMeshGeomChannelData();
  // The old arrays are released before their pointers are overwritten, so the helper can also be
  // used on a mesh that already has vertices. Vertex-data channels are not touched and keep their
  // old counts.
  FreeArray(geom->verts);
  FreeArray(geom->vertFlags);
  geom->verts = AllocZeroedArray<Point3>(nv);
  geom->vertFlags = AllocZeroedArray<int32_t>(nv);
  geom->numVerts = nv;
  // Comes last, once both arrays and the count agree; an earlier call would work from pointers
  // that have just been freed.
  geom->SyncParentInterface(&mesh);
}

// ---- defaults -------------------------------------------------------------------------

TEST(VertexDataDefaults, ChannelsZeroAndThreeToFiveDefaultToZero) {
  // The list goes beyond the valid channels 0 to 99 on both sides. Such numbers must still give a
  // usable pointer, to 1.0, and not null.
  for (int ch : {-5, 0, 1, 2, 3, 4, 5, 6, 50, 99, 100, INT_MAX, INT_MIN}) {
    const float expected = (ch == 0 || ch == 3 || ch == 4 || ch == 5) ? 0.0f : 1.0f;
    ASSERT_NE(VertexDataDefault(ch), nullptr) << ch;
    EXPECT_EQ(*static_cast<const float*>(VertexDataDefault(ch)), expected) << ch;
    EXPECT_EQ(VertexDataType(ch), PerDataTypeFloat) << ch;
  }
  // This compares addresses, not values: the two channels share one default element.
  EXPECT_EQ(VertexDataDefault(1), VertexDataDefault(2));
}

// ---- PerData storage ----------------------------------------------------------------------

TEST(PerDataStorage, SetAllocKeepsThePrefixAndNeverLeavesCountBeyondIt) {
  PerData d = Floats({1, 2, 3, 4});
  // With keep, growing from 4 to 6 changes only the storage and the count stays 4. Shrinking to 2
  // has to cut the count as well, or later reads would run past the end.
  d.setAlloc(6, 1);
  EXPECT_EQ(d.alloc, 6);
  EXPECT_EQ(FloatsOf(d), (FV{1, 2, 3, 4}));
  d.setAlloc(2, 1);
  EXPECT_EQ(d.alloc, 2);
  EXPECT_EQ(FloatsOf(d), (FV{1, 2})) << "count follows the storage down";
  d.setAlloc(5, 0);
  EXPECT_EQ(d.alloc, 5);
  EXPECT_EQ(d.count, 2);
  EXPECT_EQ(FloatsOf(d), (FV{0, 0})) << "without keep the storage is new and zero";
  d.setAlloc(0, 1);
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(d.count, 0);

  PerData c = Colours({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  c.setAlloc(2, 1);
  EXPECT_EQ(ColoursOf(c), (CV{{1, 2, 3}, {4, 5, 6}}));
  // A negative size is taken as zero and releases the storage.
  c.setAlloc(-4, 1);
  EXPECT_EQ(c.alloc, 0);

  PerData none;
  // Type 7 is neither of the two element types, so there is no element size to allocate by and the
  // request for ten elements is ignored.
  none.type = 7;
  none.setAlloc(10, 1);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.alloc, 0);
}

TEST(PerDataStorage, ClearReleasesAndKeepsTheType) {
  PerData c = Colours({{1, 2, 3}});
  // The type survives, so the emptied record still knows its element size when it is filled again.
  c.Clear();
  EXPECT_EQ(c.data, nullptr);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.alloc, 0);
  EXPECT_EQ(c.type, PerDataTypeRGB);
}

TEST(PerDataStorage, SwapContentsKeepsEachRecordsType) {
  PerData a = Floats({1, 2});
  PerData b = Floats({3, 4, 5});
  a.SwapContents(b);
  EXPECT_EQ(FloatsOf(a), (FV{3, 4, 5}));
  EXPECT_EQ(FloatsOf(b), (FV{1, 2}));

  // Storage of another element size never moves to a record of this type.
  PerData f = Floats({1, 2, 3});
  PerData c = Colours({{9, 8, 7}});
  {
    // The refusal is reported through the debug output. Had the storage moved, f would read one
    // four-byte float from a three-byte allocation.
    DebugPrintCapture capture;
    f.SwapContents(c);
    EXPECT_NE(capture.Text().find("SwapContents"), std::string::npos);
  }
  EXPECT_EQ(f.type, PerDataTypeFloat);
  EXPECT_EQ(c.type, PerDataTypeRGB);
  EXPECT_EQ(FloatsOf(f), (FV{1, 2, 3}));
  EXPECT_EQ(ColoursOf(c), (CV{{9, 8, 7}}));
}

TEST(PerDataStorage, AssignmentAcrossTypesSizesForTheSourceType) {
  PerData c = Colours({{1, 2, 3}, {4, 5, 6}});
  // Two colours fill 6 bytes and four floats need 16, so the storage must be sized by the incoming
  // type and not by the one the record had before.
  c = Floats({0.5f, 1.5f, 2.5f, 3.5f});
  EXPECT_EQ(c.type, PerDataTypeFloat);
  EXPECT_EQ(FloatsOf(c), (FV{0.5f, 1.5f, 2.5f, 3.5f}));
  // Elements are written all through the storage: AddressSanitizer checks
  // that it holds four floats.
  c.WeightedSum(3, 0, 1.0f, 3, 1.0f);
  // Elements 0 and 3 are summed into element 3 itself: 0.5 + 3.5 = 4.
  EXPECT_EQ(FloatsOf(c)[3], 4.0f);
}

TEST(PerDataStorage, CountBeyondTheStorageIsNeverRead) {
  PerData d = Floats({1, 2});
  d.count = 50;  // a record broken from outside
  // The copy keeps the count of 50 and gets storage to match, but only the two elements that
  // really exist are copied; the other 48 are zero.
  PerData copy = d;
  ASSERT_EQ(copy.count, 50);
  EXPECT_EQ(static_cast<float*>(copy.data)[1], 2.0f);
  EXPECT_EQ(static_cast<float*>(copy.data)[49], 0.0f);
  {
    DebugPrintCapture capture;
    // The printout stops at the two stored elements although the count says 50.
    d.MyDebugPrint();
    EXPECT_EQ(capture.Text(), "   1.000   2.000\n");
  }
  const float three = 3.0f;
  // The count is first brought down to the storage, so the new element lands at index 2 and not at
  // index 50.
  d.Append(1, &three);
  EXPECT_EQ(FloatsOf(d), (FV{1, 2, 3}));

  PerData lost = Floats({1});
  lost.FreeData(lost.data);
  lost.data = nullptr;  // storage gone, counts left
  // Without storage the record is taken as empty, so the result has two elements and not three
  // with an unset one in front.
  lost.AppendCopies(2, &three);
  EXPECT_EQ(FloatsOf(lost), (FV{3, 3}));
}

// ---- PerData growth ----------------------------------------------------------------------

TEST(PerDataGrowth, InsertAndAppendPlaceElementsInOrder) {
  PerData d = Floats({1, 2, 3});
  const float src[] = {7, 8};
  // Elements 2 and 3 move up from indices 1 and 2 to 3 and 4, and the source fills the gap.
  d.Insert(1, 2, src);
  EXPECT_EQ(FloatsOf(d), (FV{1, 7, 8, 2, 3}));
  EXPECT_EQ(d.alloc, 5) << "grown to exactly count + n";
  // An index equal to the count is valid and appends.
  d.Insert(5, 1, src);
  EXPECT_EQ(FloatsOf(d), (FV{1, 7, 8, 2, 3, 7}));
  d.Insert(0, 1, src + 1);
  EXPECT_EQ(FloatsOf(d), (FV{8, 1, 7, 8, 2, 3, 7}));
  const float nine = 9;
  // InsertCopies reads a single source element and writes it three times, at indices 2 to 4.
  d.InsertCopies(2, 3, &nine);
  EXPECT_EQ(FloatsOf(d), (FV{8, 1, 9, 9, 9, 7, 8, 2, 3, 7}));
  d.Append(2, src);
  d.AppendCopies(1, &nine);
  EXPECT_EQ(FloatsOf(d), (FV{8, 1, 9, 9, 9, 7, 8, 2, 3, 7, 7, 8, 9}));
}

TEST(PerDataGrowth, InsertWithinTheStorageMovesTheTailUp) {
  PerData d = Floats({1, 2, 3});
  // Room for ten means the insertion needs no new storage, so the tail is shifted inside the same
  // array, where source and target of the move overlap.
  d.setAlloc(10, 1);
  const float src[] = {5, 6};
  d.Insert(1, 2, src);
  EXPECT_EQ(d.alloc, 10);
  EXPECT_EQ(FloatsOf(d), (FV{1, 5, 6, 2, 3}));
}

TEST(PerDataGrowth, RejectedRequestsChangeNothing) {
  PerData d = Floats({1, 2, 3});
  const float src[] = {5, 6};
  // Index 4 is one past the last valid position, since 3 would append. The calls after it cover a
  // negative index, counts of zero and below, and null sources. The final check on alloc shows
  // that no call grew the storage before giving up.
  d.Insert(4, 1, src);
  d.Insert(-1, 1, src);
  d.Insert(1, 0, src);
  d.Insert(1, -3, src);
  d.Insert(1, 1, nullptr);
  d.InsertCopies(4, 1, src);
  d.Append(0, src);
  d.AppendCopies(-1, src);
  d.Append(1, nullptr);
  d.AppendCopies(1, nullptr);
  EXPECT_EQ(FloatsOf(d), (FV{1, 2, 3}));
  EXPECT_EQ(d.alloc, 3);
}

TEST(PerDataGrowth, SourcesInsideTheOwnStorageAreReadBeforeTheMove) {
  PerData d = Floats({1, 2, 3, 4});
  // Spare room keeps both insertions in the same array, so the source pointers really do point
  // into elements that are being moved.
  d.setAlloc(12, 1);
  float* base = static_cast<float*>(d.data);
  d.InsertCopies(0, 2, base + 0);  // the element moves while it is copied
  EXPECT_EQ(FloatsOf(d), (FV{1, 1, 1, 2, 3, 4}));
  base = static_cast<float*>(d.data);
  // The source is elements 2 to 4, which hold 1, 2, 3. Once the tail has moved up by three, the
  // same addresses would hold 1, 2, 1, so the values must be saved before the move.
  d.Insert(1, 3, base + 2);  // a range that overlaps the moved tail
  EXPECT_EQ(FloatsOf(d), (FV{1, 1, 2, 3, 1, 1, 2, 3, 4}));
  // And when the storage has to grow, from storage that is then released.
  PerData e = Floats({5, 6});
  e.Append(2, e.data);
  EXPECT_EQ(FloatsOf(e), (FV{5, 6, 5, 6}));
}

TEST(PerDataGrowth, ThreeByteElementsGrowByThreeBytes) {
  PerData c = Colours({{1, 2, 3}});
  const RGB two[] = {{4, 5, 6}, {7, 8, 9}};
  // Storage grows to exactly what each call needs, from 1 to 3, then 5, then 6 elements.
  c.Insert(0, 2, two);
  const RGB white = {255, 255, 255};
  c.InsertCopies(1, 2, &white);
  c.AppendCopies(1, &white);
  EXPECT_EQ(ColoursOf(c), (CV{{4, 5, 6}, {255, 255, 255}, {255, 255, 255}, {7, 8, 9}, {1, 2, 3}, {255, 255, 255}}));
  EXPECT_EQ(c.alloc, 6);
}

TEST(PerDataGrowth, TypesWithoutStorageIgnoreElements) {
  PerData d;
  // As with any type other than float and RGB, there is no element size. Even CopyData and
  // WeightedSum, which extend a float record to reach an index, must leave the count at 0.
  d.type = 5;
  const float one = 1;
  d.AppendCopies(3, &one);
  d.Insert(0, 1, &one);
  d.CopyData(0, 1, 2);
  d.WeightedSum(0, 1, 1.0f, 2, 1.0f);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.data, nullptr);
  DebugPrintCapture capture;
  d.MyDebugPrint();
  EXPECT_EQ(capture.Text(), "");
}

// ---- PerData deletion -----------------------------------------------------------------------

TEST(PerDataDelete, DeleteRangesAsTheCountAllows) {
  // A range that starts inside the record is cut at its end, so {2, 10} removes elements 2 to 4. A
  // start outside the record or a count of zero or less removes nothing. With {2, INT_MAX} the sum
  // of the two would overflow an int, so the cut cannot rely on it.
  const struct {
    int first, n;
    FV expected;
  } cases[] = {
      {2, 10, {0, 1}},     {1, 2, {0, 3, 4}}, {0, 5, {}},           {4, 1, {0, 1, 2, 3}},
      {5, 1, {0, 1, 2, 3, 4}}, {-1, 2, {0, 1, 2, 3, 4}}, {1, 0, {0, 1, 2, 3, 4}}, {2, INT_MAX, {0, 1}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh record, so one deletion cannot affect the next.
    PerData d = Floats({0, 1, 2, 3, 4});
    d.Delete(c.first, c.n);
    EXPECT_EQ(FloatsOf(d), c.expected) << c.first << ", " << c.n;
  }
}

TEST(PerDataDelete, DeleteSetKeepsTheClearElements) {
  PerData d = Floats({10, 11, 12, 13});
  BitArray set(4);
  set.Set(0);
  set.Set(2);
  // Set bits mark what goes, so 10 and 12 are removed and the rest close up in order.
  d.DeleteSet(set);
  EXPECT_EQ(FloatsOf(d), (FV{11, 13}));

  // A set of another size is taken at the record's count.
  PerData c = Colours({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  BitArray longer(10);
  longer.Set(1);
  // Bit 8 lies beyond the three elements and has no effect; only bit 1 removes something.
  longer.Set(8);
  c.DeleteSet(longer);
  EXPECT_EQ(ColoursOf(c), (CV{{1, 1, 1}, {3, 3, 3}}));
  // One bit for two elements: the element without a bit counts as clear and stays. By the same
  // rule the empty set further down removes nothing.
  BitArray shorter(1);
  shorter.Set(0);
  c.DeleteSet(shorter);
  EXPECT_EQ(ColoursOf(c), (CV{{3, 3, 3}}));
  c.DeleteSet(BitArray());
  EXPECT_EQ(c.count, 1);
}

// ---- PerData copies and sums -----------------------------------------------------------------

TEST(PerDataCopy, CopyDataHandlesOverlapAndGrowsWithZeros) {
  PerData d = Floats({0, 1, 2, 3, 4});
  // The arguments are target, source and count. Elements 0 to 2 move onto 1 to 3; a plain forward
  // loop would read values it had just written and give 0, 0, 0, 0, 4.
  d.CopyData(1, 0, 3);
  EXPECT_EQ(FloatsOf(d), (FV{0, 0, 1, 2, 4}));
  d.CopyData(0, 2, 3);
  EXPECT_EQ(FloatsOf(d), (FV{1, 2, 4, 2, 4}));
  // The copy ends at index 7, so the count grows from 5 to 8, and index 5, which nothing writes,
  // is zero.
  d.CopyData(6, 1, 2);
  EXPECT_EQ(FloatsOf(d), (FV{1, 2, 4, 2, 4, 0, 2, 4}));
  // A source beyond the count reads the zeros of the grown part.
  d.CopyData(0, 9, 1);
  EXPECT_EQ(d.count, 10);
  EXPECT_EQ(FloatsOf(d)[0], 0.0f);
  const FV before = FloatsOf(d);
  // A negative index or a count of zero changes nothing. The comparison at the end also covers the
  // call that throws, which must leave the record as it was.
  d.CopyData(-1, 0, 1);
  d.CopyData(0, -1, 1);
  d.CopyData(0, 1, 0);
  // An end beyond any element count cannot be stored.
  EXPECT_THROW(d.CopyData(INT_MAX, 0, 1), UtilOutOfMemoryException);
  EXPECT_EQ(FloatsOf(d), before);
}

TEST(PerDataCopy, CopyDataOnAddressesUsesTheElementSize) {
  PerData c = Colours({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  auto* b = static_cast<unsigned char*>(c.data);
  // This overload takes addresses but still counts in elements: 2 means six bytes, and the two
  // ranges overlap by three. A null address on either side makes the call do nothing.
  c.CopyData(b + 3, b, 2);
  EXPECT_EQ(ColoursOf(c), (CV{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}));
  c.CopyData(nullptr, b, 1);
  c.CopyData(b, nullptr, 1);
  EXPECT_EQ(ColoursOf(c), (CV{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}));
}

TEST(PerDataCopy, WeightedSumOfColoursTruncatesEachByte) {
  PerData c = Colours({{200, 10, 0}, {100, 30, 255}});
  // Index 2 is one past the end, so the record grows by one. The bytes are 100 + 50 = 150, 5 + 15
  // = 20 and 127.5, which is cut to 127.
  c.WeightedSum(2, 0, 0.5f, 1, 0.5f);
  EXPECT_EQ(ColoursOf(c)[2], (std::vector<int>{150, 20, 127}));
  // Sums beyond a byte keep their low 8 bits; negative sums wrap the same way.
  c.WeightedSum(3, 0, 1.5f, 1, 0.0f);
  EXPECT_EQ(ColoursOf(c)[3], (std::vector<int>{300 % 256, 15, 0}));
  // The first byte is -0.05 * 200 = -10, stored as 246. The second is -0.5, which truncates
  // towards zero to 0 and so does not wrap.
  c.WeightedSum(3, 0, -0.05f, 1, 0.0f);
  EXPECT_EQ(ColoursOf(c)[3], (std::vector<int>{256 - 10, 0, 0}));
  // Sums that are no number, or far beyond any integer, store 0 (and are
  // never converted with undefined behaviour).
  c.WeightedSum(0, 0, std::numeric_limits<float>::quiet_NaN(), 1, 0.0f);
  EXPECT_EQ(ColoursOf(c)[0], (std::vector<int>{0, 0, 0}));
  c.WeightedSum(1, 1, 1e30f, 1, 0.0f);
  EXPECT_EQ(c.count, 4);
  // Writing onto a source element reads it first.
  PerData s = Colours({{10, 20, 30}});
  // Each byte becomes 2 + 1 = 3 times its old value, so 10, 20, 30 turn into 30, 60, 90.
  s.WeightedSum(0, 0, 2.0f, 0, 1.0f);
  EXPECT_EQ(ColoursOf(s)[0], (std::vector<int>{30, 60, 90}));
}

TEST(PerDataCopy, WeightedSumOfFloatsGrowsToEveryIndex) {
  PerData d = Floats({2, 4});
  d.WeightedSum(0, 0, 0.25f, 1, 0.5f);
  EXPECT_EQ(FloatsOf(d), (FV{2.5f, 4}));
  // A source index beyond the end also grows the record, here from 2 to 6 elements. Element 5 then
  // reads as zero, so element 1 becomes 0 + 2 * 2.5 = 5.
  d.WeightedSum(1, 5, 1.0f, 0, 2.0f);
  EXPECT_EQ(FloatsOf(d), (FV{2.5f, 5, 0, 0, 0, 0}));
  // A negative index, whether target or source, is ignored and does not grow the record.
  d.WeightedSum(-1, 0, 1.0f, 0, 1.0f);
  d.WeightedSum(0, -1, 1.0f, 0, 1.0f);
  EXPECT_EQ(d.count, 6);
  float out = 0;
  const float a = 1, b = 3;
  // With addresses the record supplies only the element type, and its own elements take no part:
  // 0.5 * 1 + 0.5 * 3 = 2.
  d.WeightedSum(&out, &a, 0.5f, &b, 0.5f);
  EXPECT_EQ(out, 2.0f);
  d.WeightedSum(nullptr, &a, 0.5f, &b, 0.5f);
}

// ---- debug printout ----------------------------------------------------------------------------

TEST(PerDataPrint, FloatsSixteenToALine) {
  FV values;
  // Seventeen values give one full line and one value on a second, so both the break after the
  // sixteenth and the closing newline are seen.
  for (int i = 0; i < 17; ++i) values.push_back(i * 0.5f);
  const PerData d = Floats(values);
  DebugPrintCapture capture;
  d.MyDebugPrint();
  std::string expected;
  char buf[32];
  for (int i = 0; i < 17; ++i) {
    std::snprintf(buf, sizeof buf, "  %6.3f", i * 0.5);
    expected += buf;
    if (i == 15) expected += "\n";
  }
  expected += "\n";
  EXPECT_EQ(capture.Text(), expected);

  capture.Clear();
  Floats(FV(16, -1.25f)).MyDebugPrint();
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "  -1.250";
  EXPECT_EQ(capture.Text(), sixteen + "\n") << "a full line takes no extra newline";

  capture.Clear();
  PerData().MyDebugPrint();
  EXPECT_EQ(capture.Text(), "");
}

TEST(PerDataPrint, ColoursEightToALine) {
  std::vector<RGB> values;
  // Eight colours fill exactly one line, which must end in a single newline; the two colours below
  // check that a partly filled line is closed as well.
  for (int i = 0; i < 8; ++i) values.push_back({static_cast<unsigned char>(i), 10, 255});
  DebugPrintCapture capture;
  Colours(values).MyDebugPrint();
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += " r:" + std::to_string(i) + " g:10 b:255";
  EXPECT_EQ(capture.Text(), expected + "\n");
  capture.Clear();
  Colours({{1, 2, 3}, {4, 5, 6}}).MyDebugPrint();
  EXPECT_EQ(capture.Text(), " r:1 g:2 b:3 r:4 g:5 b:6\n");
}

// ---- Mesh: channels ----------------------------------------------------------------------------

TEST(MeshVData, ChannelCountIsClamped) {
  Mesh m;
  EXPECT_EQ(m.getNumVData(), 0);
  EXPECT_EQ(m.getNumVDataSupported(), 0);
  m.setNumVData(150, 0);
  EXPECT_EQ(m.getNumVData(), 100);
  m.setNumVData(-3, 0);
  EXPECT_EQ(m.getNumVData(), 0);
  // At zero channels the record array itself is gone, while the geometry block stays.
  EXPECT_EQ(m.channelContainer.GetMeshGeomChannelData()->vData, nullptr);
  m.setNumVData(INT_MAX, 1);
  EXPECT_EQ(m.getNumVData(), 100);
}

TEST(MeshVData, SupportCreatesLowerChannelsAndFillsWithTheDefault) {
  Mesh m;
  GiveVerts(m, 10);
  // Channel 4 needs five records. The four below it are created empty and unsupported, and only
  // channel 4 gets an element for each vertex, filled with its default of 0.
  m.setVDataSupport(4, 1);
  EXPECT_EQ(m.getNumVData(), 5);
  EXPECT_EQ(m.getNumVDataSupported(), 1);
  for (int vd = 0; vd < 4; ++vd) {
    EXPECT_EQ(m.vDataSupport(vd), 0) << vd;
    EXPECT_EQ(m.GetVD(vd)->count, 0) << vd;
  }
  EXPECT_EQ(m.vDataSupport(4), 1);
  EXPECT_EQ(FloatsOf(*m.GetVD(4)), FV(10, 0.0f));

  m.setVDataSupport(1, 1);
  EXPECT_EQ(FloatsOf(*m.GetVD(1)), FV(10, 1.0f));
  // Switching off drops the channel's storage and its support but not its record, so the other
  // channels keep their numbers.
  m.setVDataSupport(1, 0);
  EXPECT_EQ(m.getNumVData(), 5);
  EXPECT_EQ(m.vDataSupport(1), 0);
  EXPECT_EQ(m.GetVD(1)->count, 0);
  EXPECT_EQ(m.GetVD(1)->data, nullptr);

  // Out of range, or switching off a channel that does not exist: nothing.
  m.setVDataSupport(-1, 1);
  m.setVDataSupport(100, 1);
  m.setVDataSupport(40, 0);
  EXPECT_EQ(m.getNumVData(), 5);
  for (int vd : {-1, 5, 100, INT_MIN}) {
    EXPECT_EQ(m.vDataSupport(vd), 0) << vd;
    EXPECT_EQ(m.GetVD(vd), nullptr) << vd;
  }
  EXPECT_EQ(m.GetVD(m.getNumVData()), nullptr);
  // 99 is the highest channel there is, and raising the count to 100 must carry the existing
  // channels over.
  m.setVDataSupport(99, 1);
  EXPECT_EQ(m.getNumVData(), 100);
  EXPECT_EQ(FloatsOf(*m.GetVD(4)), FV(10, 0.0f)) << "raising the count keeps the channels";
}

TEST(MeshVData, SupportBringsTheChannelToTheVertexCount) {
  Mesh m;
  GiveVerts(m, 4);
  m.setNumVData(3, 0);
  *m.GetVD(2) = Floats({7, 7, 7, 7, 7, 7});
  // Supporting a channel also fits its element count to the vertices: six sevens are cut to four.
  // Further down a single 5 is padded to four elements with channel 2's default of 1.
  m.setVDataSupport(2, 1);
  EXPECT_EQ(FloatsOf(*m.GetVD(2)), FV(4, 7.0f));
  *m.GetVD(2) = Floats({5});
  m.setVDataSupport(2, 1);
  EXPECT_EQ(FloatsOf(*m.GetVD(2)), (FV{5, 1, 1, 1}));

  // A three-byte channel is padded with zero bytes, not with float bytes.
  *m.GetVD(0) = Colours({{9, 9, 9}});
  m.setVDataSupport(0, 1);
  EXPECT_EQ(ColoursOf(*m.GetVD(0)), (CV{{9, 9, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
}

TEST(MeshVData, NoVertexBlockMeansNoChannels) {
  Mesh m;
  // A new mesh has no geometry block. Freeing or switching off must not create one just to find
  // nothing in it; only switching a channel on does.
  m.freeVData(0);
  m.freeAllVData();
  EXPECT_EQ(m.channelContainer.GetMeshGeomChannelData(), nullptr);
  EXPECT_EQ(m.GetVD(0), nullptr);
  m.setVDataSupport(0, 0);
  EXPECT_EQ(m.channelContainer.GetMeshGeomChannelData(), nullptr);
  m.setVDataSupport(0, 1);
  ASSERT_NE(m.GetVD(0), nullptr);
  // With no vertices the channel holds no elements yet is supported, so support cannot be judged
  // from the count or the data pointer.
  EXPECT_EQ(m.GetVD(0)->count, 0);
  EXPECT_EQ(m.vDataSupport(0), 1);
}

TEST(MeshVData, FreeEmptiesOneChannelOrRemovesAll) {
  Mesh m;
  GiveVerts(m, 3);
  m.setVDataSupport(0, 1);
  m.setVDataSupport(2, 1);
  m.freeVData(0);
  EXPECT_EQ(m.vDataSupport(0), 0);
  EXPECT_EQ(m.GetVD(0)->data, nullptr);
  EXPECT_EQ(m.getNumVData(), 3);
  EXPECT_EQ(m.getNumVDataSupported(), 1);
  // Index 3 is one past the last channel. It and -1 are ignored, so channel 2 stays supported.
  m.freeVData(3);
  m.freeVData(-1);
  EXPECT_EQ(m.getNumVDataSupported(), 1);
  m.freeAllVData();
  EXPECT_EQ(m.getNumVData(), 0);
  EXPECT_EQ(m.channelContainer.GetMeshGeomChannelData()->vData, nullptr);
}

TEST(MeshVData, ResizingWithKeepCarriesStorageWithItsType) {
  Mesh m;
  GiveVerts(m, 6);
  m.setNumVData(4, 0);
  *m.GetVD(0) = Floats({1, 2, 3, 4, 5, 6});
  *m.GetVD(1) = Colours({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  *m.GetVD(3) = Floats({9});
  // The support bit is set directly, without setVDataSupport, to check that a resize carries the
  // bit along with the record.
  m.channelContainer.GetMeshGeomChannelData()->vdSupport.Set(1);

  m.setNumVData(3, 1);
  ASSERT_EQ(m.getNumVData(), 3);
  EXPECT_EQ(m.vDataSupport(1), 1);
  EXPECT_EQ(FloatsOf(*m.GetVD(0)), (FV{1, 2, 3, 4, 5, 6}));
  // The three-byte record keeps its type: its storage is read three bytes
  // at a time, not as floats beyond its end (AddressSanitizer).
  ASSERT_EQ(m.GetVD(1)->type, PerDataTypeRGB);
  EXPECT_EQ(ColoursOf(*m.GetVD(1))[5], (std::vector<int>{3, 3, 3}));
  // Colours 0 and 1 are added into element 5: {1, 2, 3} + {4, 5, 6} = {5, 7, 9}. A record mistaken
  // for floats would write four bytes at another offset.
  m.GetVD(1)->WeightedSum(5, 0, 1.0f, 1, 1.0f);
  EXPECT_EQ(ColoursOf(*m.GetVD(1))[5], (std::vector<int>{5, 7, 9}));

  m.setNumVData(8, 1);
  EXPECT_EQ(m.GetVD(1)->type, PerDataTypeRGB);
  EXPECT_EQ(m.GetVD(7)->count, 0);
  // Without keep every record starts afresh, so the three-byte type of channel 1 is lost along
  // with the data and the support bits.
  m.setNumVData(5, 0);
  for (int vd = 0; vd < 5; ++vd) {
    EXPECT_EQ(m.GetVD(vd)->count, 0) << vd;
    EXPECT_EQ(m.GetVD(vd)->type, PerDataTypeFloat) << vd;
    EXPECT_EQ(m.vDataSupport(vd), 0) << vd;
  }
}

TEST(MeshVData, FailedResizeChangesNothing) {
  Mesh m;
  GiveVerts(m, 4);
  m.setVDataSupport(2, 1);
  *m.GetVD(1) = Colours({{1, 2, 3}});
  // The address of the record array is kept, so a failed call is also shown not to have swapped in
  // another array with equal contents.
  const PerData* records = m.GetVD(0);
  bool succeeded = false;
  for (int n = 1; !succeeded && n < 10; ++n) {
    // Each round fails a later allocation, until the call needs fewer than n and succeeds. Every
    // allocation inside setNumVData therefore gets its turn to fail, and the limit of 10 ends the
    // loop if it never succeeds.
    VornSDK::Testing::FailNthAllocation(n);
    try {
      m.setNumVData(80, 1);  // a record array and a support set of 80 bits
      succeeded = true;
    } catch (const UtilOutOfMemoryException&) {
      ASSERT_EQ(m.getNumVData(), 3) << n;
      ASSERT_EQ(m.GetVD(0), records) << n;
      EXPECT_EQ(m.vDataSupport(2), 1) << n;
      EXPECT_EQ(FloatsOf(*m.GetVD(2)), FV(4, 1.0f)) << n;
      EXPECT_EQ(ColoursOf(*m.GetVD(1)), (CV{{1, 2, 3}})) << n;
    }
    VornSDK::Testing::ClearAllocationFailure();
  }
  ASSERT_TRUE(succeeded);
  EXPECT_EQ(m.getNumVData(), 80);
  EXPECT_EQ(FloatsOf(*m.GetVD(2)), FV(4, 1.0f));
  EXPECT_EQ(ColoursOf(*m.GetVD(1)), (CV{{1, 2, 3}}));
}

TEST(MeshVData, ChannelsCopyAndResizeInCopiesWithoutSharingStorage) {
  Mesh m;
  vorn_test::FillAllChannels(m, {6, 9, 2, 5, 1});
  // The fixture has a float channel 0 and a three-byte channel 1.
  m.setNumVData(100, 1);
  // Channels 2, 5, 8 up to 98 are switched on, so the copy has to deal with filled records lying
  // between empty ones.
  for (int vd = 2; vd < 100; vd += 3) m.setVDataSupport(vd, 1);

  Mesh copy(m);
  ASSERT_EQ(copy.getNumVData(), 100);
  EXPECT_EQ(copy.getNumVDataSupported(), m.getNumVDataSupported());
  for (int vd = 0; vd < 100; ++vd) {
    ASSERT_EQ(copy.GetVD(vd)->count, m.GetVD(vd)->count) << vd;
    ASSERT_EQ(copy.GetVD(vd)->type, m.GetVD(vd)->type) << vd;
    const std::size_t bytes = static_cast<std::size_t>(m.GetVD(vd)->count * m.GetVD(vd)->DataSize());
    // Empty channels are skipped: they may have null data in both meshes, and equal null pointers
    // would look like shared storage.
    if (bytes) {
      ASSERT_NE(copy.GetVD(vd)->data, m.GetVD(vd)->data) << vd;
      ASSERT_EQ(std::memcmp(copy.GetVD(vd)->data, m.GetVD(vd)->data, bytes), 0) << vd;
    }
  }

  Mesh shallow;
  shallow.ShallowCopy(&m, MeshChannelGeom);
  // After the shallow copy both meshes name the very same record. NewAndCopyChannels then has to
  // separate them before the edits below, which must not reach m.
  EXPECT_EQ(shallow.GetVD(1), m.GetVD(1));
  shallow.NewAndCopyChannels(MeshChannelGeom);
  ASSERT_NE(shallow.GetVD(1), m.GetVD(1));
  shallow.setNumVData(2, 1);
  shallow.GetVD(1)->setAlloc(50, 1);
  shallow.freeVData(0);
  EXPECT_EQ(m.getNumVData(), 100);
  // The fixture's second number is 9, its vertex count, so each filled channel of m must still
  // hold nine elements. Channel 5, checked last, is one of those switched on by the loop above.
  EXPECT_EQ(m.GetVD(0)->count, 9);
  EXPECT_EQ(m.GetVD(1)->type, PerDataTypeRGB);
  copy.freeAllVData();
  EXPECT_EQ(m.GetVD(5)->count, 9);
}

}  // namespace
