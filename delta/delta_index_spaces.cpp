// Translation between the output and internal index spaces of a delta: the
// survivor index, the look-up tables and the members that answer through
// them. All of the delta's index arithmetic under deletions lives here.
//
// Both directions are functions of the input count and the deletion set
// only: output o below the survivor count s is the o-th surviving input
// element, output o >= s is internal o + deleted (the clones or created
// faces, also those appended later). The look-up tables materialise the
// first part; the survivor index answers it in O(log n) when no table
// exists, so that a recorder called after a deletion never rebuilds a table
// (which would cost O(n) per call).
#include <algorithm>
#include <bit>
#include <climits>
#include <memory>

#include "delta/delta_internal.h"
#include "mesh/record_arrays.h"
#include "mesh_delta.h"

namespace VornMeshDetail {

void SurvivorIndex::Reset(int n) {
  if (n < 0) n = 0;
  const int words = (n + 63) / 64;
  words_.assign(static_cast<std::size_t>(words), 0);
  tree_.assign(static_cast<std::size_t>(words) + 1, 0);
  n_ = n;
  deleted_ = 0;
  top_ = words > 0 ? static_cast<int>(std::bit_floor(static_cast<unsigned>(words))) : 0;
}

void SurvivorIndex::Assign(const BitArray& deleted, int n) {
  Reset(n);
  // The set's words copied, a word at a time, up to bit n.
  const int limit = std::min(n_, deleted.GetSize());
  const ULONG64* from = deleted.WordData();
  const int whole = limit / 64;
  std::copy(from, from + whole, words_.begin());
  if (limit % 64 != 0) words_[static_cast<std::size_t>(whole)] = from[whole] & ((ULONG64{1} << (limit % 64)) - 1);
  // Linear Fenwick build: each node passes its sum on to its parent.
  const int words = static_cast<int>(words_.size());
  for (int k = 1; k <= words; ++k) {
    const int c = std::popcount(words_[static_cast<std::size_t>(k - 1)]);
    deleted_ += c;
    tree_[static_cast<std::size_t>(k)] += c;
    const int parent = k + (k & -k);
    if (parent <= words) tree_[static_cast<std::size_t>(parent)] += tree_[static_cast<std::size_t>(k)];
  }
}

bool SurvivorIndex::MarkDeleted(int i) noexcept {
  if (i < 0 || i >= n_ || IsDeleted(i)) return false;
  words_[static_cast<std::size_t>(i / 64)] |= ULONG64{1} << (i % 64);
  ++deleted_;
  const int words = static_cast<int>(words_.size());
  for (int k = i / 64 + 1; k <= words; k += k & -k) ++tree_[static_cast<std::size_t>(k)];
  return true;
}

int SurvivorIndex::DeletedInWords(int w) const noexcept {
  int sum = 0;
  for (int k = w; k > 0; k -= k & -k) sum += tree_[static_cast<std::size_t>(k)];
  return sum;
}

int SurvivorIndex::DeletedBelow(int i) const noexcept {
  if (i <= 0) return 0;
  if (i >= n_) return deleted_;
  const int w = i / 64;
  const ULONG64 low = (ULONG64{1} << (i % 64)) - 1;
  return DeletedInWords(w) + std::popcount(words_[static_cast<std::size_t>(w)] & low);
}

int SurvivorIndex::Survivor(int o) const noexcept {
  // Descend the tree over whole words while the survivors they hold do not
  // pass o. The padding bits of the last word read as survivors, but a
  // range that reaches them holds every remaining survivor, more than o.
  const int words = static_cast<int>(words_.size());
  int pos = 0;
  int rem = o;
  for (int step = top_; step > 0; step >>= 1) {
    const int next = pos + step;
    if (next > words) continue;
    const int survivors = 64 * step - tree_[static_cast<std::size_t>(next)];
    if (survivors <= rem) {
      pos = next;
      rem -= survivors;
    }
  }
  // The rem-th clear bit of word pos, found by halving.
  ULONG64 x = ~words_[static_cast<std::size_t>(pos)];
  int base = 0;
  for (int width = 32; width >= 1; width /= 2) {
    const int c = std::popcount(x & ((ULONG64{1} << width) - 1));
    if (rem >= c) {
      rem -= c;
      x >>= width;
      base += width;
    }
  }
  return pos * 64 + base;
}

}  // namespace VornMeshDetail

using VornMeshDetail::SurvivorIndex;

namespace {

// Output to internal index under `deleted` deletions among `inNum` input
// elements. An index so large that adding the deleted count would wrap names
// nothing and gives UNDEFINED.
DWORD OutputToInternal(DWORD o, DWORD inNum, DWORD deleted, const DWORD* table, int tableSize,
                       const SurvivorIndex* survivors) {
  if (deleted == 0 || o == UNDEFINED) return o;
  if (table != nullptr && o < static_cast<DWORD>(tableSize)) return table[o];
  if (o < inNum - deleted) return static_cast<DWORD>(survivors->Survivor(static_cast<int>(o)));
  return o >= UNDEFINED - deleted ? UNDEFINED : o + deleted;
}

// Internal to output index; UNDEFINED for a deleted input element.
DWORD InternalToOutput(DWORD i, DWORD inNum, DWORD deleted, const DWORD* table, int tableSize,
                       const SurvivorIndex* survivors) {
  if (deleted == 0) return i;
  if (i == UNDEFINED) return UNDEFINED;
  if (i >= inNum) return i - deleted;
  if (survivors->IsDeleted(static_cast<int>(i))) return UNDEFINED;
  const DWORD s = inNum - deleted;
  if (table != nullptr && static_cast<DWORD>(tableSize) >= s) {
    // The table is strictly increasing: binary search its survivor part.
    const DWORD* end = table + s;
    const DWORD* at = std::lower_bound(table, end, i);
    return (at != end && *at == i) ? static_cast<DWORD>(at - table) : UNDEFINED;
  }
  return i - static_cast<DWORD>(survivors->DeletedBelow(static_cast<int>(i)));
}

// Writes the table of `size` entries: survivors of `del` below inNum
// ascending, then inNum, inNum + 1, ... for the rest.
void FillTable(DWORD* table, int size, const BitArray& del, DWORD deleted, DWORD inNum) {
  int o = 0;
  if (deleted == 0) {
    for (; o < size; ++o) table[o] = static_cast<DWORD>(o);
    return;
  }
  for (DWORD i = 0; i < inNum && o < size; ++i)
    if (!del[static_cast<int>(i)]) table[o++] = i;
  for (DWORD next = inNum; o < size; ++o, ++next) table[o] = next;
}

// Rebuilds one look-up table with `size` entries (reallocated only when the
// size changes; no table for size 0).
void BuildTable(DWORD*& table, int& tableSize, int size, const BitArray& del, DWORD deleted, DWORD inNum) {
  if (size < 0) size = 0;
  if (size != tableSize) {
    DWORD* fresh = VornMeshDetail::AllocZeroedArray<DWORD>(size);
    VornMeshDetail::FreeArray(table);
    table = fresh;
    tableSize = size;
  }
  if (table != nullptr) FillTable(table, tableSize, del, deleted, inNum);
}

// Survivor index and deleted count of one deletion set, from the set: a set
// of another size than the input count is first brought to it.
void RefreshIndex(BitArray& del, DWORD inNum, DWORD& deleted, std::unique_ptr<SurvivorIndex>& survivors) {
  if (del.GetSize() != 0 && del.GetSize() != static_cast<int>(inNum)) del.SetSize(static_cast<int>(inNum), 1);
  deleted = static_cast<DWORD>(del.NumberSet());
  if (deleted == 0) {
    survivors.reset();
    return;
  }
  if (!survivors) survivors = std::make_unique<SurvivorIndex>();
  survivors->Assign(del, static_cast<int>(inNum));
}

}  // namespace

DWORD MeshDelta::OutVNum() const noexcept { return vnum + static_cast<DWORD>(vClone.Count()) - vDeleted_; }

DWORD MeshDelta::OutFNum() const noexcept { return fnum + static_cast<DWORD>(fCreate.Count()) - fDeleted_; }

DWORD MeshDelta::VLut(DWORD o) const {
  return OutputToInternal(o, vnum, vDeleted_, vlut, vlutSize, vSurvivors_.get());
}

DWORD MeshDelta::FLut(DWORD o) const {
  return OutputToInternal(o, fnum, fDeleted_, flut, flutSize, fSurvivors_.get());
}

DWORD MeshDelta::PostVIndex(DWORD i) const {
  return InternalToOutput(i, vnum, vDeleted_, vlut, vlutSize, vSurvivors_.get());
}

DWORD MeshDelta::PostFIndex(DWORD i) const {
  return InternalToOutput(i, fnum, fDeleted_, flut, flutSize, fSurvivors_.get());
}

void MeshDelta::UpdateLUTs(int extraV, int extraF) {
  const long long vSize = static_cast<long long>(OutVNum()) + std::max(extraV, 0);
  const long long fSize = static_cast<long long>(OutFNum()) + std::max(extraF, 0);
  if (vSize > INT_MAX || fSize > INT_MAX) throw UtilOutOfMemoryException();
  BuildTable(vlut, vlutSize, static_cast<int>(vSize), vDelete, vDeleted_, vnum);
  BuildTable(flut, flutSize, static_cast<int>(fSize), fDelete, fDeleted_, fnum);
}

void MeshDelta::FreeVertexTable() noexcept {
  VornMeshDetail::FreeArrayAndNull(vlut);
  vlutSize = 0;
}

void MeshDelta::FreeFaceTable() noexcept {
  VornMeshDetail::FreeArrayAndNull(flut);
  flutSize = 0;
}

void MeshDelta::ClearLUTs() noexcept {
  FreeVertexTable();
  FreeFaceTable();
}

void MeshDelta::RefreshVertexIndex() {
  FreeVertexTable();
  RefreshIndex(vDelete, vnum, vDeleted_, vSurvivors_);
}

void MeshDelta::RefreshFaceIndex() {
  FreeFaceTable();
  RefreshIndex(fDelete, fnum, fDeleted_, fSurvivors_);
}

void MeshDelta::RefreshDeletionIndex() {
  RefreshVertexIndex();
  RefreshFaceIndex();
}
