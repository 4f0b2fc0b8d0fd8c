// The edge table of a mesh (AdjEdgeList), its MEdge records and the
// merge-root look-up.
//
// Construction gives the same records and per-vertex tables as adding the
// faces' edges one by one (each new edge appended to its smaller vertex's
// table, then to its larger vertex's), but finds existing edges through a
// per-call index instead of scanning vertex tables, and sizes every table
// once: since edges are created in index order, each vertex's table is just
// its edges in creation order.
#include "adjacency.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "debug_print.h"
#include "mesh.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::ScratchArray;
using VornMeshDetail::TabData;

namespace {

// True when face `face` has `vertex` at some corner c and `other` at corner
// (c + 1) mod 3: the face runs from the vertex along the edge.
bool RunsFrom(const Face& face, DWORD vertex, DWORD other) {
  for (int c = 0; c < 3; ++c)
    if (face.v[c] == vertex && face.v[(c + 1) % 3] == other) return true;
  return false;
}

DWORD OtherEnd(const MEdge& e, DWORD vertex) { return e.v[0] == vertex ? e.v[1] : e.v[0]; }

// Makes sure one more element fits in `t` without a reallocation, growing by
// `extra` beyond it when it does not, so that a series of appends that must
// all happen cannot stop half-way.
template <class T>
void RoomForOne(Tab<T>& t, int extra) {
  if (t.Count() == t.Capacity()) t.Resize(t.Count() + 1 + extra);
}

// Finds the edges of a face stream and numbers them in creation order.
//
// Each vertex keeps a chain (newest first) of the edges of which it is the
// smaller end; a look-up walks the chain of the smaller end. Ordinary meshes
// have a handful of edges per vertex and the chains stay in cache. A vertex
// whose chain grows past kChainLimit (the hub of a fan, the spine of a
// non-manifold "book") moves its edges to a hash table, so that no look-up
// costs more than a few probes whatever the valence.
class EdgeIndexBuilder {
 public:
  static constexpr DWORD kChainLimit = 16;

  EdgeIndexBuilder(std::size_t numVerts, std::size_t maxEdges)
      : head_(numVerts), loCount_(numVerts), degree_(numVerts), chain_(maxEdges), records_(maxEdges) {
    head_.Fill(UNDEFINED);
    loCount_.Fill(0);
    degree_.Fill(0);
  }

  // The face `face` uses the edge between a and b (a != b, both vertices).
  void Add(DWORD face, DWORD a, DWORD b) {
    const DWORD lo = a < b ? a : b;
    const DWORD hi = a < b ? b : a;
    const DWORD found = Find(lo, hi);
    if (found != UNDEFINED) {
      // A third face on the edge replaces the second.
      records_[found].f[1] = face;
      return;
    }
    const DWORD id = count_++;
    MEdge& e = records_[id];
    e.f[0] = face;
    e.f[1] = UNDEFINED;
    e.v[0] = lo;
    e.v[1] = hi;
    chain_[id] = Link{hi, head_[lo]};
    head_[lo] = id;
    if (++loCount_[lo] > kChainLimit) {
      if (loCount_[lo] == kChainLimit + 1) {
        for (DWORD k = head_[lo]; k != UNDEFINED; k = chain_[k].next) HashInsert(lo, chain_[k].hi, k);
      } else {
        HashInsert(lo, hi, id);
      }
    }
    ++degree_[lo];
    ++degree_[hi];
  }

  DWORD Count() const { return count_; }
  const MEdge* Records() const { return records_.data(); }
  // Number of edges that end at vertex v.
  DWORD* Degrees() { return degree_.data(); }

 private:
  struct Link {
    DWORD hi;
    DWORD next;
  };
  struct Slot {
    std::uint64_t key;  // lo << 32 | hi; kEmpty for a free slot
    DWORD id;
  };
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  DWORD Find(DWORD lo, DWORD hi) const {
    if (loCount_[lo] > kChainLimit) return HashFind(Key(lo, hi));
    for (DWORD k = head_[lo]; k != UNDEFINED; k = chain_[k].next)
      if (chain_[k].hi == hi) return k;
    return UNDEFINED;
  }

  static std::uint64_t Key(DWORD lo, DWORD hi) { return (static_cast<std::uint64_t>(lo) << 32) | hi; }
  static std::size_t Hash(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20); }

  DWORD HashFind(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
      if (slots_[s].key == key) return slots_[s].id;
      if (slots_[s].key == kEmpty) return UNDEFINED;
    }
  }

  void HashInsert(DWORD lo, DWORD hi, DWORD id) {
    if ((hashed_ + 1) * 2 > slots_.size()) Rehash(slots_.size() < 1024 ? 1024 : slots_.size() * 2);
    Place(Key(lo, hi), id);
    ++hashed_;
  }

  void Place(std::uint64_t key, DWORD id) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Hash(key) & mask;
    while (slots_[s].key != kEmpty) s = (s + 1) & mask;
    slots_[s] = Slot{key, id};
  }

  void Rehash(std::size_t size) {
    ScratchArray<Slot> old(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) old[i] = slots_[i];
    slots_.Reset(size);
    slots_.Fill(Slot{kEmpty, 0});
    for (std::size_t i = 0; i < old.size(); ++i)
      if (old[i].key != kEmpty) Place(old[i].key, old[i].id);
  }

  ScratchArray<DWORD> head_;     // per vertex: newest edge of which it is the smaller end
  ScratchArray<DWORD> loCount_;  // per vertex: edges of which it is the smaller end
  ScratchArray<DWORD> degree_;   // per vertex: edges that end there
  ScratchArray<Link> chain_;     // per edge: its larger end and the next edge of its chain
  ScratchArray<MEdge> records_;  // per edge: the record, in creation order
  ScratchArray<Slot> slots_;     // edges of the vertices with long chains
  std::size_t hashed_ = 0;
  DWORD count_ = 0;
};

// The room the one-at-a-time growth (5 spare entries per reallocation)
// leaves a table of `count` entries.
int StepGrownCapacity(DWORD count) { return static_cast<int>((count + 5) / 6 * 6); }

}  // namespace

// ---- MEdge --------------------------------------------------------------------

int MEdge::EdgeIndex(const Face* faces, int side) const {
  if (side < 0 || side > 1 || f[side] == UNDEFINED) return 0;
  return static_cast<int>(faces[f[side]].GetEdgeIndex(v[0], v[1]));
}

int MEdge::Selected(const Face* faces, const BitArray& edgeSel) const {
  for (int side = 0; side < 2; ++side) {
    if (f[side] == UNDEFINED) continue;
    const long long bit = 3LL * f[side] + faces[f[side]].GetEdgeIndex(v[0], v[1]);
    if (bit < edgeSel.GetSize() && edgeSel[static_cast<int>(bit)]) return 1;
  }
  return 0;
}

int MEdge::Visible(const Face* faces) const {
  for (int side = 0; side < 2; ++side) {
    if (f[side] == UNDEFINED) continue;
    const Face& face = faces[f[side]];
    if (face.flags & (1u << face.GetEdgeIndex(v[0], v[1]))) return 1;
  }
  return 0;
}

int MEdge::Hidden(const Face* faces) const {
  if (f[0] != UNDEFINED && !(faces[f[0]].flags & FaceHidden)) return 0;
  if (f[1] == UNDEFINED) return 1;
  return (faces[f[1]].flags & FaceHidden) ? 1 : 0;
}

int MEdge::AFaceSelected(const BitArray& faceSel) const {
  for (DWORD face : f)
    if (face != UNDEFINED && face < static_cast<DWORD>(faceSel.GetSize()) && faceSel[static_cast<int>(face)]) return 1;
  return 0;
}

Point3 MEdge::Center(const Point3* verts) const {
  const Point3& a = verts[v[0]];
  const Point3& b = verts[v[1]];
  return Point3(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z));
}

// ---- AdjEdgeList ----------------------------------------------------------------

AdjEdgeList::AdjEdgeList(const Mesh& mesh, int keepAllocs) {
  const int nv = mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0;
  const int nf = mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0;
  const Face* faces = mesh.faces;
  const DWORD vertCount = static_cast<DWORD>(nv);

  std::unique_ptr<DWORDTab[]> tables;
  try {
    tables.reset(new DWORDTab[static_cast<std::size_t>(nv)]);
  } catch (const std::bad_alloc&) {
    throw UtilOutOfMemoryException();
  }

  EdgeIndexBuilder builder(static_cast<std::size_t>(nv), faces ? 3 * static_cast<std::size_t>(nf) : 0);
  for (int f = 0; faces && f < nf; ++f) {
    const DWORD a = faces[f].v[0], b = faces[f].v[1], c = faces[f].v[2];
    // A corner that names no vertex makes the face as unusable as two equal
    // corners do: it adds no edge rather than indexing past the tables.
    if (a >= vertCount || b >= vertCount || c >= vertCount || a == b || b == c || a == c) continue;
    const DWORD face = static_cast<DWORD>(f);
    builder.Add(face, a, b);
    builder.Add(face, b, c);
    builder.Add(face, c, a);
  }

  const DWORD ne = builder.Count();
  const int reserve = keepAllocs ? std::max(2 * nf, static_cast<int>(ne)) : static_cast<int>(ne);
  edges.Resize(reserve);
  edges.Append(static_cast<int>(ne), builder.Records());

  DWORD* fill = builder.Degrees();
  for (int v = 0; v < nv; ++v) {
    if (fill[v] == 0) continue;
    tables[v].Resize(keepAllocs ? StepGrownCapacity(fill[v]) : static_cast<int>(fill[v]));
    tables[v].SetCount(static_cast<int>(fill[v]));
    fill[v] = 0;  // from here on: entries written so far
  }
  const MEdge* rec = builder.Records();
  for (DWORD e = 0; e < ne; ++e) {
    const DWORD lo = rec[e].v[0], hi = rec[e].v[1];
    tables[lo].Addr(0)[fill[lo]++] = e;
    tables[hi].Addr(0)[fill[hi]++] = e;
  }
  nverts = nv;
  list = tables.release();
}

AdjEdgeList::~AdjEdgeList() { delete[] list; }

void AdjEdgeList::AddEdge(DWORD face, DWORD a, DWORD b) {
  const DWORD lo = std::min(a, b);
  const DWORD hi = std::max(a, b);
  if (hi >= static_cast<DWORD>(nverts)) return;
  DWORDTab& loTab = list[lo];
  DWORDTab& hiTab = list[hi];
  if (loTab.Count() > 0 && hiTab.Count() > 0) {
    for (int i = 0; i < loTab.Count(); ++i) {
      MEdge& e = edges[loTab[i]];
      if (e.v[1] == hi) {
        e.f[1] = face;
        return;
      }
    }
  }
  // Room first, so that the edge is listed at both ends and recorded, or
  // nothing changes.
  RoomForOne(loTab, 5);
  if (&hiTab != &loTab) RoomForOne(hiTab, 5);
  RoomForOne(edges, edges.Count() / 2 + 16);
  const DWORD n = static_cast<DWORD>(edges.Count());
  loTab.Append(1, &n);
  hiTab.Append(1, &n, 5);
  const MEdge rec{{face, UNDEFINED}, {lo, hi}};
  edges.Append(1, &rec);
}

int AdjEdgeList::FindEdge(DWORD a, DWORD b) {
  if (a == b) return static_cast<int>(UNDEFINED);
  const DWORD lo = std::min(a, b);
  const DWORD hi = std::max(a, b);
  if (lo >= static_cast<DWORD>(nverts)) return static_cast<int>(UNDEFINED);
  const DWORDTab& t = list[lo];
  for (int i = 0; i < t.Count(); ++i)
    if (edges[t[i]].v[1] == hi) return static_cast<int>(t[i]);
  return static_cast<int>(UNDEFINED);
}

int AdjEdgeList::FindEdge(DWORDTab& roots, DWORD a, DWORD b) {
  if (a >= static_cast<DWORD>(nverts)) return static_cast<int>(UNDEFINED);
  const DWORDTab& t = list[a];
  for (int i = 0; i < t.Count(); ++i) {
    const MEdge& e = edges[t[i]];
    // Both look-ups run, also when the first already fails: each stores the
    // root it finds.
    const DWORD ra = DWORDTabFindRoot(roots, e.v[0]);
    const DWORD rb = DWORDTabFindRoot(roots, e.v[1]);
    if ((ra == a && rb == b) || (ra == b && rb == a)) return static_cast<int>(t[i]);
  }
  return static_cast<int>(UNDEFINED);
}

void AdjEdgeList::RemoveEdge(DWORD vertex, DWORD edge) {
  if (vertex >= static_cast<DWORD>(nverts)) return;
  DWORDTab& t = list[vertex];
  for (int i = t.Count() - 1; i >= 0; --i) {
    if (t[i] == edge) {
      t.Delete(i, 1);
      return;
    }
  }
}

void AdjEdgeList::TransferEdges(DWORD from, DWORD to, DWORD skip1, DWORD skip2, DWORD dropped) {
  if (from == to || from >= static_cast<DWORD>(nverts) || to >= static_cast<DWORD>(nverts)) return;
  DWORDTab& dst = list[to];
  const DWORDTab& src = list[from];
  for (int i = 0; i < dst.Count(); ++i) {
    if (dst[i] == dropped) {
      dst.Delete(i, 1);
      break;
    }
  }
  const auto moves = [&](DWORD e) { return e != skip1 && e != skip2 && e != dropped; };
  int moving = 0;
  for (int i = 0; i < src.Count(); ++i) moving += moves(src[i]) ? 1 : 0;
  // One reallocation to the final size: the table ends with exactly the room
  // it uses.
  dst.Resize(dst.Count() + moving);
  for (int i = 0; i < src.Count(); ++i) {
    const DWORD e = src[i];
    if (moves(e)) dst.Append(1, &e);
  }
}

void AdjEdgeList::GetFaceList(DWORD vertex, Tab<DWORD>& faces) {
  faces.ZeroCount();
  if (vertex >= static_cast<DWORD>(nverts)) return;
  const DWORDTab& t = list[vertex];
  const int n = t.Count();
  if (faces.Capacity() < 2 * n) faces.Resize(2 * n);
  // Candidates in order; each is kept when no earlier candidate names it.
  // Small tables compare against the output, large ones (the hub of a fan)
  // sort the candidates, so that the cost stays near-linear in the valence.
  constexpr int kLinearLimit = 32;
  if (n <= kLinearLimit) {
    for (int i = 0; i < n; ++i) {
      const MEdge& e = edges[t[i]];
      for (DWORD f : e.f) {
        if (f == UNDEFINED) continue;
        const DWORD* out = TabData(faces);
        if (std::find(out, out + faces.Count(), f) == out + faces.Count()) faces.Append(1, &f);
      }
    }
    return;
  }
  struct Candidate {
    DWORD face;
    DWORD order;
  };
  ScratchArray<Candidate> cand(2 * static_cast<std::size_t>(n));
  std::size_t m = 0;
  for (int i = 0; i < n; ++i) {
    const MEdge& e = edges[t[i]];
    for (DWORD f : e.f) {
      if (f == UNDEFINED) continue;
      cand[m] = Candidate{f, static_cast<DWORD>(m)};
      ++m;
    }
  }
  Candidate* c = cand.data();
  std::sort(c, c + m, [](const Candidate& x, const Candidate& y) {
    return x.face != y.face ? x.face < y.face : x.order < y.order;
  });
  std::size_t firsts = 0;
  for (std::size_t i = 0; i < m; ++i)
    if (i == 0 || c[i].face != c[i - 1].face) c[firsts++] = c[i];
  std::sort(c, c + firsts, [](const Candidate& x, const Candidate& y) { return x.order < y.order; });
  for (std::size_t i = 0; i < firsts; ++i) faces.Append(1, &c[i].face);
}

void AdjEdgeList::OrderVertEdges(DWORD vertex, const Face* faces, Tab<DWORD>* fanFaces) {
  if (fanFaces) fanFaces->ZeroCount();
  if (vertex >= static_cast<DWORD>(nverts)) return;
  DWORDTab& t = list[vertex];
  const int n = t.Count();
  if (n == 0) return;
  const auto emit = [&](DWORD face) {
    if (fanFaces && face != UNDEFINED) fanFaces->Append(1, &face, fanFaces->Count() / 2 + 5);
  };
  if (n == 1) {
    const MEdge& e = edges[t[0]];
    emit(e.f[0]);
    emit(e.f[1]);
    return;
  }
  DWORD* d = t.Addr(0);
  const auto runsFrom = [&](DWORD face, const MEdge& e) {
    return face != UNDEFINED && RunsFrom(faces[face], vertex, OtherEnd(e, vertex));
  };

  // Every step places one entry at position i and advances i, so the sectors
  // together take at most n steps whatever the faces say.
  int i = 0;
  while (i < n - 1) {
    // The sector starts at a border edge whose face leaves the vertex along
    // it, else at the last border edge met, else at the entry in place.
    int chosen = -1;
    int lastBorder = -1;
    for (int k = i; k < n; ++k) {
      const MEdge& e = edges[d[k]];
      if (e.f[1] != UNDEFINED) continue;
      lastBorder = k;
      if (runsFrom(e.f[0], e)) {
        chosen = k;
        break;
      }
    }
    if (chosen < 0) chosen = lastBorder;
    DWORD current;
    if (chosen >= 0) {
      std::swap(d[i], d[chosen]);
      current = edges[d[i]].f[0];
    } else {
      const MEdge& e = edges[d[i]];
      current = runsFrom(e.f[0], e) ? e.f[0] : runsFrom(e.f[1], e) ? e.f[1] : e.f[0];
    }
    emit(current);
    DWORD other = OtherEnd(edges[d[i]], vertex);
    ++i;

    // Walk across the faces of the fan.
    while (i < n && current != UNDEFINED) {
      other = faces[current].GetOtherIndex(vertex, other);
      int found = -1;
      for (int k = i; k < n; ++k) {
        const MEdge& e = edges[d[k]];
        if ((other < vertex ? e.v[0] : e.v[1]) == other) {
          found = k;
          break;
        }
      }
      if (found < 0) break;
      std::swap(d[i], d[found]);
      const MEdge& e = edges[d[i]];
      current = e.f[0] != current ? e.f[0] : e.f[1];
      emit(current);
      ++i;
    }
  }
}

void AdjEdgeList::OrderAllEdges(const Face* faces) {
  for (int v = 0; v < nverts; ++v) OrderVertEdges(static_cast<DWORD>(v), faces, nullptr);
}

void AdjEdgeList::MyDebugPrint() {
  DebugPrint("\nAdjacent Edge List Debug Print:\n");
  for (int i = 0; i < edges.Count(); ++i) {
    const MEdge& e = edges[i];
    DebugPrint("Edge %3d: (%3d, %3d), (%3d, %3d)\n", i, static_cast<int>(e.v[0]), static_cast<int>(e.v[1]),
               static_cast<int>(e.f[0]), static_cast<int>(e.f[1]));
  }
  DebugPrint("Vertex edge lists:\n");
  for (int v = 0; v < nverts; ++v) {
    DebugPrint("Vertex %3d: ", v);
    for (int k = 0; k < list[v].Count(); ++k) DebugPrint("%3d ", static_cast<int>(list[v][k]));
    DebugPrint("\n");
  }
}

// ---- merge roots ------------------------------------------------------------------

DWORD DWORDTabFindRoot(DWORDTab& roots, DWORD i) {
  // A parent chain through n entries that has not met a root after n steps
  // has entered a cycle: it would never end.
  const INT_PTR n = roots.Count();
  DWORD r = i;
  for (INT_PTR steps = 0;; ++steps) {
    const DWORD parent = roots[static_cast<INT_PTR>(r)];
    if (parent == r) break;
    if (steps >= n) return UNDEFINED;
    r = parent;
  }
  roots[static_cast<INT_PTR>(i)] = r;
  return r;
}
