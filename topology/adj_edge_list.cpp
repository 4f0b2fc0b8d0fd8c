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
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "debug_print.h"
#include "mesh.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::EdgeBuckets;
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

// True when the face can add edges: three different corners, each naming
// one of the `nv` vertices. A corner that names no vertex makes a face as
// unusable as two equal corners do.
bool AddsEdges(const Face& f, DWORD nv) {
  const DWORD a = f.v[0], b = f.v[1], c = f.v[2];
  return a < nv && b < nv && c < nv && a != b && b != c && a != c;
}

// Finds the edges of the faces and appends their records to `out` in
// creation order; leaves in Degree(v) the number of edges that end at v.
// An edge is looked up under its smaller end (EdgeBuckets).
//
// Records are collected in a small block and appended to `out` a block at
// a time; a later face on an edge already appended updates it in place.
class EdgeBuilder {
 public:
  EdgeBuilder(const Face* faces, int nf, DWORD nv) : faces_(faces), nf_(nf), buckets_(nv), degree_(nv), block_(kBlock) {
    degree_.Fill(0);
    for (int f = 0; f < nf; ++f) {
      const Face& face = faces[f];
      if (!AddsEdges(face, nv)) continue;
      buckets_.Reserve(std::min(face.v[0], face.v[1]));
      buckets_.Reserve(std::min(face.v[1], face.v[2]));
      buckets_.Reserve(std::min(face.v[2], face.v[0]));
    }
    buckets_.Layout();
  }

  void Run(Tab<MEdge>& out) {
    out_ = &out;
    const DWORD nv = static_cast<DWORD>(degree_.size());
    for (int f = 0; f < nf_; ++f) {
      const Face& face = faces_[f];
      if (!AddsEdges(face, nv)) continue;
      const DWORD id = static_cast<DWORD>(f);
      Add(id, face.v[0], face.v[1]);
      Add(id, face.v[1], face.v[2]);
      Add(id, face.v[2], face.v[0]);
    }
    Flush();
  }

  DWORD Count() const { return count_; }
  DWORD Degree(DWORD v) const { return degree_[v]; }

 private:
  static constexpr DWORD kBlock = 8192;

  void Add(DWORD face, DWORD a, DWORD b) {
    const DWORD lo = a < b ? a : b;
    const DWORD hi = a < b ? b : a;
    const DWORD found = buckets_.Find(lo, hi);
    if (found != UNDEFINED) {
      // A third face on the edge replaces the second.
      Record(found).f[1] = face;
      return;
    }
    const DWORD id = count_++;
    buckets_.Add(lo, hi, id);
    ++degree_[lo];
    ++degree_[hi];
    if (pending_ == kBlock) Flush();
    block_[pending_++] = MEdge{{face, UNDEFINED}, {lo, hi}};
  }

  MEdge& Record(DWORD id) { return id >= flushed_ ? block_[id - flushed_] : written_[id]; }

  void Flush() {
    if (pending_ == 0) return;
    out_->Append(static_cast<int>(pending_), block_.data(), out_->Count() / 2 + static_cast<int>(kBlock));
    flushed_ += pending_;
    pending_ = 0;
    written_ = out_->Addr(0);
  }

  const Face* faces_;
  int nf_;
  EdgeBuckets buckets_;
  ScratchArray<DWORD> degree_;
  Tab<MEdge>* out_ = nullptr;
  ScratchArray<MEdge> block_;  // records not yet appended to out_
  MEdge* written_ = nullptr;  // out_'s records
  DWORD flushed_ = 0;
  DWORD pending_ = 0;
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

  std::optional<EdgeBuilder> builder(std::in_place, faces, faces ? nf : 0, vertCount);
  // Room for 2 x numFaces records first (a closed mesh has 1.5 x numFaces
  // edges); without keepAllocs the spare room is given back at the end.
  edges.Resize(2 * nf);
  builder->Run(edges);
  const DWORD ne = builder->Count();
  if (!keepAllocs)
    edges.Shrink();
  else if (edges.Capacity() > std::max(2 * nf, static_cast<int>(ne)))
    edges.Resize(std::max(2 * nf, static_cast<int>(ne)));  // the growth past the reservation

  // Each vertex table gets its room once; edges were made in index order,
  // so a table is its vertex's edges in creation order. `fill` counts the
  // entries written so far.
  ScratchArray<DWORD> fill(static_cast<std::size_t>(nv));
  for (int v = 0; v < nv; ++v) {
    const DWORD degree = builder->Degree(static_cast<DWORD>(v));
    fill[static_cast<std::size_t>(v)] = 0;
    if (degree == 0) continue;
    if (keepAllocs) tables[v].Resize(StepGrownCapacity(degree));
    tables[v].SetCount(static_cast<int>(degree));
  }
  builder.reset();
  const MEdge* rec = TabData(edges);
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
  if (moving == 0) {
    dst.Shrink();
    return;
  }
  // One reallocation to the final size (the table ends with exactly the room
  // it uses), then the moving entries written in one sweep.
  const int base = dst.Count();
  dst.Resize(base + moving);
  dst.SetCount(base + moving);
  DWORD* out = dst.Addr(base);
  for (int i = 0; i < src.Count(); ++i) {
    const DWORD e = src[i];
    if (moves(e)) *out++ = e;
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

namespace {

// The two searches of fan ordering over the entries d[i..n) of one vertex
// table, and the move that places entry k at position i (swapping), for
// tables short enough to search linearly.
class LinearFanSearch {
 public:
  LinearFanSearch(DWORD* d, int n, const Tab<MEdge>& edges, const Face* faces, DWORD vertex)
      : d_(d), n_(n), edges_(edges), faces_(faces), vertex_(vertex) {}

  // Where a sector starting at i begins: the first border edge whose face
  // leaves the vertex along it, else the last border edge, else -1.
  int Start(int i) const {
    int lastBorder = -1;
    for (int k = i; k < n_; ++k) {
      const MEdge& e = edges_[d_[k]];
      if (e.f[1] != UNDEFINED) continue;
      lastBorder = k;
      if (Leaves(e.f[0], e)) return k;
    }
    return lastBorder;
  }
  // The first entry from i on that ends at `other` (compared through v[0]
  // when other is below the vertex, else through v[1]); -1 when none.
  int FindEnd(int i, DWORD other) const {
    for (int k = i; k < n_; ++k) {
      const MEdge& e = edges_[d_[k]];
      if ((other < vertex_ ? e.v[0] : e.v[1]) == other) return k;
    }
    return -1;
  }
  void Place(int i, int k) { std::swap(d_[i], d_[k]); }

  bool Leaves(DWORD face, const MEdge& e) const {
    return face != UNDEFINED && RunsFrom(faces_[face], vertex_, OtherEnd(e, vertex_));
  }

 protected:
  DWORD* d_;
  int n_;
  const Tab<MEdge>& edges_;
  const Face* faces_;
  DWORD vertex_;
};

// The same searches for long tables (the hub of a fan): the entries not yet
// placed are indexed by the end the walk compares and by whether they are
// border edges, so that each search and move costs a logarithm instead of a
// pass over the table. The answers are the linear search's.
class IndexedFanSearch : public LinearFanSearch {
 public:
  IndexedFanSearch(DWORD* d, int n, const Tab<MEdge>& edges, const Face* faces, DWORD vertex)
      : LinearFanSearch(d, n, edges, faces, vertex) {
    for (int k = 0; k < n; ++k) Insert(k);
  }

  int Start(int) const {
    if (!leaving_.empty()) return *leaving_.begin();
    return borders_.empty() ? -1 : *borders_.rbegin();
  }
  int FindEnd(int, DWORD other) const {
    const auto it = byEnd_.find(other);
    return it == byEnd_.end() || it->second.empty() ? -1 : *it->second.begin();
  }
  // Entry k goes to position i, which is placed for good; the entry that
  // stood at i takes position k.
  void Place(int i, int k) {
    Erase(i);
    if (k != i) {
      Erase(k);
      std::swap(d_[i], d_[k]);
      Insert(k);
    }
  }

 private:
  // The entry at `pos` is found by the end query of v[0] when v[0] is below
  // the vertex, and of v[1] when v[1] is not: at most two keys, never equal.
  template <class Op>
  void Each(int pos, Op op) {
    const MEdge& e = edges_[d_[pos]];
    if (e.v[0] < vertex_) op(byEnd_[e.v[0]]);
    if (e.v[1] >= vertex_) op(byEnd_[e.v[1]]);
    if (e.f[1] == UNDEFINED) {
      op(borders_);
      if (Leaves(e.f[0], e)) op(leaving_);
    }
  }
  void Insert(int pos) {
    Each(pos, [pos](std::set<int>& s) { s.insert(pos); });
  }
  void Erase(int pos) {
    Each(pos, [pos](std::set<int>& s) { s.erase(pos); });
  }

  std::unordered_map<DWORD, std::set<int>> byEnd_;
  std::set<int> borders_;  // border entries
  std::set<int> leaving_;  // border entries whose face leaves the vertex along them
};

// Fan order of one vertex table through either search; see OrderVertEdges.
// Every step places one entry at position i and advances i, so the sectors
// together take at most n steps whatever the faces say.
template <class Search>
void OrderFan(Search& search, DWORD* d, int n, const Tab<MEdge>& edges, const Face* faces, DWORD vertex,
              Tab<DWORD>* fanFaces) {
  const auto emit = [&](DWORD face) {
    if (fanFaces && face != UNDEFINED) fanFaces->Append(1, &face, fanFaces->Count() / 2 + 5);
  };
  int i = 0;
  while (i < n - 1) {
    // The sector starts at a border edge whose face leaves the vertex along
    // it, else at the last border edge met, else at the entry in place.
    const int chosen = search.Start(i);
    DWORD current;
    if (chosen >= 0) {
      search.Place(i, chosen);
      current = edges[d[i]].f[0];
    } else {
      search.Place(i, i);
      const MEdge& e = edges[d[i]];
      current = search.Leaves(e.f[0], e) ? e.f[0] : search.Leaves(e.f[1], e) ? e.f[1] : e.f[0];
    }
    emit(current);
    DWORD other = OtherEnd(edges[d[i]], vertex);
    ++i;

    // Walk across the faces of the fan.
    while (i < n && current != UNDEFINED) {
      other = faces[current].GetOtherIndex(vertex, other);
      const int found = search.FindEnd(i, other);
      if (found < 0) break;
      search.Place(i, found);
      const MEdge& e = edges[d[i]];
      current = e.f[0] != current ? e.f[0] : e.f[1];
      emit(current);
      ++i;
    }
  }
}

}  // namespace

void AdjEdgeList::OrderVertEdges(DWORD vertex, const Face* faces, Tab<DWORD>* fanFaces) {
  if (fanFaces) fanFaces->ZeroCount();
  if (vertex >= static_cast<DWORD>(nverts)) return;
  DWORDTab& t = list[vertex];
  const int n = t.Count();
  if (n == 0) return;
  if (n == 1) {
    const MEdge& e = edges[t[0]];
    for (DWORD f : e.f)
      if (fanFaces && f != UNDEFINED) fanFaces->Append(1, &f, 4);
    return;
  }
  DWORD* d = t.Addr(0);
  constexpr int kLinearLimit = 64;
  if (n <= kLinearLimit) {
    LinearFanSearch search(d, n, edges, faces, vertex);
    OrderFan(search, d, n, edges, faces, vertex, fanFaces);
  } else {
    IndexedFanSearch search(d, n, edges, faces, vertex);
    OrderFan(search, d, n, edges, faces, vertex, fanFaces);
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
