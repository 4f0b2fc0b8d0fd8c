// The table and set helpers of the delta sources (delta_internal.h): removal
// of many positions from selection sets and replacement data, amortised
// growth of replacement data, position lists, and the remap printout.
#include <algorithm>
#include <climits>
#include <cstring>

#include "debug_print.h"
#include "delta/delta_internal.h"

namespace VornMeshDetail {

namespace {

// Above this many runs of consecutive positions, one compaction pass over
// the whole set is cheaper than cutting each run out.
constexpr int kMaxRunsCutOut = 8;

// Calls cut(start, length) for each run of consecutive positions, the last
// run first, so that earlier positions stay valid; answers the run count
// without calling when there are more than `limit` runs.
template <class Cut>
int CutRunsFromTop(const int* pos, int n, int limit, Cut cut) {
  int runs = 1;
  for (int t = 1; t < n; ++t)
    if (pos[t] != pos[t - 1] + 1) ++runs;
  if (runs > limit) return runs;
  int end = n;
  while (end > 0) {
    int start = end - 1;
    while (start > 0 && pos[start - 1] + 1 == pos[start]) --start;
    cut(pos[start], end - start);
    end = start;
  }
  return runs;
}

BitArray PositionSet(const int* pos, int n) {
  BitArray s(pos[n - 1] + 1);
  for (int t = 0; t < n; ++t) s.Set(pos[t]);
  return s;
}

}  // namespace

void RemoveBitsAt(BitArray& b, const int* pos, int n, int mult, const BitArray* asSet) {
  if (n < 1) return;
  if (asSet != nullptr) {
    b.DeleteSet(*asSet, mult);
    return;
  }
  const int runs = CutRunsFromTop(pos, n, kMaxRunsCutOut, [&](int start, int len) { b.DeleteRange(start * mult, len * mult); });
  if (runs > kMaxRunsCutOut) b.DeleteSet(PositionSet(pos, n), mult);
}

void RemoveElementsAt(PerData& d, const int* pos, int n, const BitArray* asSet) {
  if (n < 1) return;
  if (asSet != nullptr) {
    d.DeleteSet(*asSet);
    return;
  }
  const int runs = CutRunsFromTop(pos, n, kMaxRunsCutOut, [&](int start, int len) { d.Delete(start, len); });
  if (runs > kMaxRunsCutOut) d.DeleteSet(PositionSet(pos, n));
}

void ReserveElements(PerData& d, int more) {
  if (more < 1 || d.DataSize() == 0) return;
  const long long need = static_cast<long long>(d.count) + more;
  if (need <= d.alloc) return;
  const long long grown = static_cast<long long>(d.alloc) + d.alloc / 2;
  const long long size = std::max(need, grown);
  if (size > INT_MAX) throw UtilOutOfMemoryException();
  d.setAlloc(static_cast<int>(size), 1);
}

void AppendElementCopies(PerData& d, int n, const void* element) {
  const int size = d.DataSize();
  if (n < 1 || size == 0 || element == nullptr) return;
  // The element may lie in d's own storage, which growing moves.
  unsigned char copy[8] = {};
  std::memcpy(copy, element, static_cast<std::size_t>(size));
  ReserveElements(d, n);
  d.AppendCopies(n, copy);
}

void AppendElementOf(PerData& d, int i, const void* fallback) {
  const int size = d.DataSize();
  if (size == 0) return;
  const bool has = d.data != nullptr && i >= 0 && i < d.count && i < d.alloc;
  const void* element = has ? static_cast<const unsigned char*>(d.data) + static_cast<std::size_t>(i) * size : fallback;
  AppendElementCopies(d, 1, element);
}

std::vector<int> SetPositions(const BitArray& set, int limit) {
  std::vector<int> pos;
  const int end = std::min(set.GetSize(), limit);
  for (int i = 0; i < end; ++i)
    if (set[i]) pos.push_back(i);
  return pos;
}

std::vector<int> ListPositions(const DWORD* list, int n, DWORD limit) {
  std::vector<int> pos;
  if (list == nullptr || n < 1) return pos;
  pos.reserve(static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t)
    if (list[t] < limit) pos.push_back(static_cast<int>(list[t]));
  std::sort(pos.begin(), pos.end());
  pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
  return pos;
}

void InsertClearBits(BitArray& b, int at, int n) {
  const int size = b.GetSize();
  if (n < 1 || at < 0 || at > size) return;
  b.SetSize(size + n, 1);
  for (int p = size + n - 1; p >= at + n; --p) b.Set(p, b[p - n]);
  for (int p = at; p < at + n; ++p) b.Clear(p);
}

void PrintRemap(const FaceRemap& r) {
  DebugPrint("    %d: (", static_cast<int>(r.fid));
  for (int j = 0; j < 3; ++j) {
    if (r.flags & (1u << j))
      DebugPrint("%d", static_cast<int>(r.v[j]));
    else
      DebugPrint("--");
    if (j < 2) DebugPrint(", ");
  }
  DebugPrint(")\n");
}

}  // namespace VornMeshDetail
