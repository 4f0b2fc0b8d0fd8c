// Internal: what the delta sources share. The survivor index that translates
// between output and input numbering under a deletion set, and the table and
// set helpers the recorders use to stay linear: sorted look-up, one-pass
// merging of sorted records, removal at many positions in one pass, and
// amortised growth of tables, sets and replacement data. Not installed.
#pragma once

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "bitarray.h"
#include "delta_records.h"
#include "mesh_map.h"
#include "per_data.h"
#include "tab.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// Rank and select over a deletion set of n elements, each in O(log n): a
// mirror of the set's bits with a Fenwick tree of the deleted counts of its
// 64-bit words. Kept in step with the set by the deletion recorders (or
// rebuilt with Assign), so translating an index never walks the set.
class SurvivorIndex {
 public:
  // n elements (n < 0 counts as 0), none deleted.
  void Reset(int n);
  // n elements, deleted where `deleted` has a bit (bits at or beyond n are
  // not looked at).
  void Assign(const BitArray& deleted, int n);

  int Size() const noexcept { return n_; }
  int Deleted() const noexcept { return deleted_; }
  int Survivors() const noexcept { return n_ - deleted_; }
  bool IsDeleted(int i) const noexcept {
    return i >= 0 && i < n_ && ((words_[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1) != 0;
  }
  // Flags element i; false when it was flagged already or lies outside.
  bool MarkDeleted(int i) noexcept;
  // Deleted elements below i, for 0 <= i <= Size().
  int DeletedBelow(int i) const noexcept;
  // The index of the o-th surviving element, for 0 <= o < Survivors().
  int Survivor(int o) const noexcept;

 private:
  // Deleted elements in words [0, w).
  int DeletedInWords(int w) const noexcept;

  std::vector<ULONG64> words_;  // bit i: element i deleted
  std::vector<int> tree_;       // 1-based Fenwick tree over the words' counts
  int n_ = 0;
  int deleted_ = 0;
  int top_ = 0;                 // highest power of two not above the word count
};

// Keys of the sorted tables: vMove, vClone and vSet by vertex, the face
// tables by face.
struct ByVid {
  template <class T>
  DWORD operator()(const T& r) const noexcept { return r.vid; }
};
struct ByFid {
  template <class T>
  DWORD operator()(const T& r) const noexcept { return r.fid; }
};
// Merge of two records of one face: the later one applied onto the kept one.
struct ApplyLater {
  template <class T>
  void operator()(T& kept, const T& later) const noexcept { later.Apply(kept); }
};

// Calls f(mp, map delta) for every map channel the delta holds, hidden ones
// first (-2, -1, 0, 1, ...).
template <class Delta, class F>
void ForEachHeldMap(Delta& d, F f) {
  const int count = d.mapSupport.GetSize();
  for (int mp = -2; mp < count; ++mp)
    if (d.GetMapSupport(mp)) f(mp, d.Map(mp));
}

// Calls f(channel, replacement data) for every vertex-data channel the delta
// holds that has replacement data.
template <class Delta, class F>
void ForEachReplacedVData(Delta& d, F f) {
  const int count = d.vdSupport.GetSize();
  for (int i = 0; i < count; ++i)
    if (d.vdSupport[i] && d.vd[i].out != nullptr) f(i, *d.vd[i].out);
}

// Channels a delta holds at most, of each kind: as many as a mesh can have.
constexpr int kMaxDeltaChannels = 100;

// Sets the number of channels of a per-channel array (the map deltas or the
// vertex-data deltas) whose count is the size of `support`, capped at
// kMaxDeltaChannels.
// With keep (and a count of at least 1) the first channels move into the new
// array with their support bits; without it every channel starts empty and
// unsupported. n < 1 leaves no array.
template <class T>
void ResizeChannels(T*& array, BitArray& support, int n, bool keep) {
  n = std::min(n, kMaxDeltaChannels);
  const int old = support.GetSize();
  if (n < 1 || old < 1) keep = false;
  if (!keep) {
    delete[] array;
    array = nullptr;
    support.SetSize(0);
  }
  if (n < 1) return;
  if (array == nullptr) {
    array = new T[static_cast<std::size_t>(n)];
    support.SetSize(n);
    return;
  }
  if (n == old) return;
  T* fresh = new T[static_cast<std::size_t>(n)];
  for (int i = 0; i < std::min(n, old); ++i) fresh[i] = std::move(array[i]);
  support.SetSize(n, 1);
  delete[] array;
  array = fresh;
}

// Extra room to ask for when a table of `count` records grows: at least
// `atLeast`, and half the count, so that appending one record at a time
// costs amortised constant time.
inline int GrowthReserve(int count, int atLeast) { return std::max(atLeast, count / 2); }

// Room ahead asked for when a record goes into a face table: a tenth of the
// input faces, at most kMaxFaceTableReserve records. Past that the table
// still grows by half its count (GrowthReserve), and a delta numbering many
// faces but holding few records, one loaded from a file for instance, does
// not ask for hundreds of megabytes with its first record.
constexpr int kMaxFaceTableReserve = 1 << 16;
inline int FaceTableReserve(DWORD fnum) {
  return static_cast<int>(std::min<DWORD>(fnum / 10, static_cast<DWORD>(kMaxFaceTableReserve)));
}

// Appends one record with an amortised reserve.
template <class T>
void AppendOne(Tab<T>& t, const T& rec, int atLeast = 0) {
  t.Append(1, &rec, GrowthReserve(t.Count(), atLeast));
}

// Position of the first record whose key is not below `id` in a table
// sorted by key (the count when every key is below).
template <class T, class Key>
int LowerBound(const Tab<T>& t, DWORD id, Key key) {
  int lo = 0;
  int hi = t.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (key(t[mid]) < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Merges recs[0 .. n), strictly increasing in key, into `table` (sorted by
// key, one record per key) in one pass: a record whose key is in the table
// is merged with merge(entry, rec), the others are inserted in order.
template <class T, class Key, class Merge>
void MergeSorted(Tab<T>& table, const T* recs, int n, Key key, Merge merge) {
  if (n < 1) return;
  const int m = table.Count();
  if (m == 0 || key(recs[0]) > key(table[m - 1])) {
    // Everything lies past the end: one append.
    table.Append(n, recs, GrowthReserve(m, 0));
    return;
  }
  Tab<T> out;
  out.SetCount(m + n);
  T* o = out.Addr(0);
  const T* t = table.Addr(0);
  int i = 0;
  int j = 0;
  int w = 0;
  while (i < m || j < n) {
    if (j == n || (i < m && key(t[i]) < key(recs[j]))) {
      o[w++] = t[i++];
    } else if (i == m || key(recs[j]) < key(t[i])) {
      o[w++] = recs[j++];
    } else {
      T e = t[i++];
      merge(e, recs[j++]);
      o[w++] = e;
    }
  }
  out.SetCount(w);
  table = std::move(out);
}

// Inserts `rec` into a table sorted by key with one record per key, or merges
// it onto the record of its key with merge(entry, rec). Records past the end
// are appended with a reserve of at least `reserve`.
template <class T, class Key, class Merge>
void InsertSorted(Tab<T>& table, const T& rec, Key key, Merge merge, int reserve) {
  const int m = table.Count();
  if (m == 0 || key(table[m - 1]) < key(rec)) {
    AppendOne(table, rec, reserve);
    return;
  }
  const int pos = LowerBound(table, key(rec), key);
  if (key(table[pos]) == key(rec))
    merge(table[pos], rec);
  else
    table.Insert(pos, 1, &rec);
}

// Removes the records whose key is `limit` or above.
template <class T, class Key>
void DropFrom(Tab<T>& table, DWORD limit, Key key) {
  int w = 0;
  for (int r = 0; r < table.Count(); ++r)
    if (key(table[r]) < limit) table[w++] = table[r];
  table.SetCount(w);
}

// Removes the records at the sorted, distinct positions pos[0 .. n) (those at
// or beyond the count are ignored); the others move down in one pass.
template <class T>
void RemoveAt(Tab<T>& t, const int* pos, int n) {
  const int count = t.Count();
  if (n < 1 || pos[0] >= count) return;
  T* a = t.Addr(0);
  int k = 0;
  int w = pos[0];
  for (int r = pos[0]; r < count; ++r) {
    if (k < n && pos[k] == r) {
      ++k;
      continue;
    }
    a[w++] = a[r];
  }
  t.SetCount(w);
}

// Sorts a table by key (stably) and folds the records of one key into the
// first of them, in table order, with merge(kept, later).
template <class T, class Key, class Merge>
void SortAndMerge(Tab<T>& table, Key key, Merge merge) {
  const int m = table.Count();
  if (m < 2) return;
  T* a = table.Addr(0);
  std::stable_sort(a, a + m, [&](const T& x, const T& y) { return key(x) < key(y); });
  int w = 0;
  for (int r = 0; r < m; ++r) {
    if (w > 0 && key(a[w - 1]) == key(a[r]))
      merge(a[w - 1], a[r]);
    else
      a[w++] = a[r];
  }
  table.SetCount(w);
}

// True when the keys of the table strictly increase.
template <class T, class Key>
bool StrictlyIncreasing(const Tab<T>& table, Key key) {
  for (int i = 1; i < table.Count(); ++i)
    if (!(key(table[i - 1]) < key(table[i]))) return false;
  return true;
}

// Removes the bits of the items at the sorted, distinct positions pos[0 ..
// n), `mult` bits per item. A few runs of positions are cut out a word at a
// time from the top down; many, or `asSet` (which then holds exactly those
// items), in one compaction pass.
void RemoveBitsAt(BitArray& b, const int* pos, int n, int mult, const BitArray* asSet);
// The same for the elements of replacement data.
void RemoveElementsAt(PerData& d, const int* pos, int n, const BitArray* asSet);

// Inserts n clear bits before bit `at` (0 .. size); the bits above move up.
void InsertClearBits(BitArray& b, int at, int n);

// Room for `more` elements beyond the count of `d`, growing by half again.
void ReserveElements(PerData& d, int more);
// Appends n copies of the element at `element` (which may lie in d's own
// storage) with amortised growth.
void AppendElementCopies(PerData& d, int n, const void* element);
// Appends a copy of element `i` of d, or of `fallback` when d has no element i.
void AppendElementOf(PerData& d, int i, const void* fallback);

// The sorted output positions of the set bits of `set` below `limit`.
std::vector<int> SetPositions(const BitArray& set, int limit);
// The sorted, distinct entries of list[0 .. n) below `limit`.
std::vector<int> ListPositions(const DWORD* list, int n, DWORD limit);

// Writes "    %d: (c0, c1, c2)\n" for a remap record, with "--" for the
// corners it does not flag.
void PrintRemap(const FaceRemap& r);

}  // namespace VornMeshDetail
