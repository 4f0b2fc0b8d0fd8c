// The face neighbour table of a mesh (AdjFaceList), read from its edge table.
//
// Slot j of face f comes from the first edge in the table of corner j whose
// ends are corners j and j + 1. The table may have been edited since it was
// built (entries removed or moved by a merge), so the look-up scans the
// table as it stands. Tables longer than a few dozen entries (the hub of a
// fan) are indexed once, sorted by the edge's ends, so that a vertex of
// valence k costs k log k rather than k^2; the index answers the same first
// entry as the scan.
#include "adjacency.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mesh.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::ScratchArray;
using VornMeshDetail::TabData;
using VornMeshDetail::ThrowTabIndex;

namespace {

class EdgeLookup {
 public:
  static constexpr int kScanLimit = 32;

  explicit EdgeLookup(AdjEdgeList& table)
      : table_(table), records_(TabData(table.edges)), recordCount_(static_cast<DWORD>(table.edges.Count())) {}

  // The first edge in vertex a's table with v[0] = lo and v[1] = hi, or
  // null. An entry outside `edges` met before it throws, as the checked
  // element access of a scan would.
  const MEdge* Find(DWORD a, DWORD lo, DWORD hi) {
    const DWORDTab& t = table_.list[a];
    const int n = t.Count();
    if (n == 0) return nullptr;
    const DWORD* d = t.Addr(0);
    if (n <= kScanLimit) {
      for (int i = 0; i < n; ++i) {
        if (d[i] >= recordCount_) ThrowTabIndex();
        const MEdge& e = records_[d[i]];
        if (e.v[0] == lo && e.v[1] == hi) return &e;
      }
      return nullptr;
    }
    const Index& index = IndexOf(a, d, n);
    const Entry* first = entries_.data() + index.begin;
    const Entry* last = first + index.count;
    const std::uint64_t key = Key(lo, hi);
    const Entry* it = std::lower_bound(first, last, key, [](const Entry& x, std::uint64_t k) { return x.key < k; });
    const DWORD pos = (it != last && it->key == key) ? it->pos : UNDEFINED;
    if (index.firstBad != UNDEFINED && index.firstBad < pos) ThrowTabIndex();
    return pos == UNDEFINED ? nullptr : &records_[d[pos]];
  }

 private:
  struct Entry {
    std::uint64_t key;  // v[0] << 32 | v[1] of the entry's edge
    DWORD pos;          // the entry's position in the vertex table
  };
  struct Index {
    std::size_t begin;
    std::size_t count;
    DWORD firstBad;  // position of the first entry naming no edge, or UNDEFINED
  };

  static std::uint64_t Key(DWORD lo, DWORD hi) { return (static_cast<std::uint64_t>(lo) << 32) | hi; }

  const Index& IndexOf(DWORD a, const DWORD* d, int n) {
    if (slotOf_.size() == 0) {
      slotOf_.Reset(static_cast<std::size_t>(table_.nverts));
      slotOf_.Fill(UNDEFINED);
    }
    if (slotOf_[a] != UNDEFINED) return indexes_[slotOf_[a]];
    Index index{entries_.size(), 0, UNDEFINED};
    for (int i = 0; i < n; ++i) {
      if (d[i] >= recordCount_) {
        if (index.firstBad == UNDEFINED) index.firstBad = static_cast<DWORD>(i);
        continue;
      }
      const MEdge& e = records_[d[i]];
      entries_.push_back(Entry{Key(e.v[0], e.v[1]), static_cast<DWORD>(i)});
    }
    Entry* first = entries_.data() + index.begin;
    Entry* last = entries_.data() + entries_.size();
    std::sort(first, last, [](const Entry& x, const Entry& y) { return x.key != y.key ? x.key < y.key : x.pos < y.pos; });
    // Keep the first position of each pair of ends.
    Entry* kept = std::unique(first, last, [](const Entry& x, const Entry& y) { return x.key == y.key; });
    entries_.resize(static_cast<std::size_t>(kept - entries_.data()));
    index.count = entries_.size() - index.begin;
    slotOf_[a] = static_cast<DWORD>(indexes_.size());
    indexes_.push_back(index);
    return indexes_.back();
  }

  AdjEdgeList& table_;
  const MEdge* records_;
  DWORD recordCount_;
  ScratchArray<DWORD> slotOf_;  // per vertex: its index in indexes_, once built
  std::vector<Index> indexes_;
  std::vector<Entry> entries_;
};

}  // namespace

AdjFaceList::AdjFaceList(const Mesh& mesh, AdjEdgeList& edges) {
  const int nf = mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0;
  const Face* faces = mesh.faces;
  if (nf == 0 || faces == nullptr) return;
  // Corners at or beyond either count name no vertex table: the slots of
  // their edges stay UNDEFINED, as a degenerate face's collapsed edge does.
  const int nv = std::min(mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0, edges.nverts);
  const DWORD limit = static_cast<DWORD>(nv);

  list.Resize(nf);
  list.SetCount(nf);
  AdjFace* out = list.Addr(0);
  EdgeLookup lookup(edges);
  for (int f = 0; f < nf; ++f) {
    const Face& face = faces[f];
    AdjFace rec{{UNDEFINED, UNDEFINED, UNDEFINED}};
    for (int j = 0; j < 3; ++j) {
      const DWORD a = face.v[j];
      const DWORD b = face.v[j == 2 ? 0 : j + 1];
      if (a >= limit || b >= limit) continue;
      const MEdge* e = lookup.Find(a, std::min(a, b), std::max(a, b));
      if (e) rec.f[j] = e->f[0] == static_cast<DWORD>(f) ? e->f[1] : e->f[0];
    }
    out[f] = rec;
  }
}
