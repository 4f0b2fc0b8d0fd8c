// Elements, face clusters (by selection and by angle) with their border
// loops and vertex clusters, and edge clusters.
//
// The fills mark a face (or edge) when it is pushed rather than when it is
// popped. Every face reached in one fill gets that fill's id whichever way
// it is reached, so the ids are those of a fill that marks on popping, while
// each face enters the stack once and the stack never outgrows the mesh.
#include "face_clusters.h"

#include <algorithm>
#include <cstdint>

#include "mesh.h"
#include "topology/border_loops.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::IndexStack;
using VornMeshDetail::ScratchArray;
using VornMeshDetail::TabData;
using VornMeshDetail::ThrowTabIndex;

namespace {

// Sets `t` to `n` entries, all UNDEFINED; answers its elements (null when
// n is 0).
DWORD* FillUndefined(DWORDTab& t, int n) {
  t.SetCount(n);
  DWORD* d = TabData(t);
  for (int i = 0; i < n; ++i) d[i] = UNDEFINED;
  return d;
}

// A neighbour taken from an adjacency record, checked against the table it
// indexes as the Tab would check it.
DWORD CheckedNeighbour(DWORD n, DWORD count) {
  if (n != UNDEFINED && n >= count) ThrowTabIndex();
  return n;
}

}  // namespace

// ---- FaceElementList -------------------------------------------------------------

FaceElementList::FaceElementList(Mesh& mesh, AdjFaceList& adj) {
  const int nf = mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0;
  DWORD* el = FillUndefined(elem, nf);
  const DWORD limit = static_cast<DWORD>(nf);
  IndexStack stack;
  for (DWORD i = 0; i < limit; ++i) {
    if (el[i] != UNDEFINED) continue;
    el[i] = count;
    stack.Push(i);
    while (!stack.Empty()) {
      const AdjFace& r = adj.list[stack.Pop()];
      for (DWORD n : r.f) {
        if (CheckedNeighbour(n, limit) == UNDEFINED || el[n] != UNDEFINED) continue;
        el[n] = count;
        stack.Push(n);
      }
    }
    ++count;
  }
}

// ---- FaceClusterList -------------------------------------------------------------

FaceClusterList::FaceClusterList(BitArray& faceSel, AdjFaceList& adj) {
  const int size = faceSel.GetSize();
  DWORD* cl = FillUndefined(clust, size);
  const DWORD limit = static_cast<DWORD>(size);
  IndexStack stack;
  for (DWORD i = 0; i < limit; ++i) {
    if (!faceSel[static_cast<int>(i)] || cl[i] != UNDEFINED) continue;
    cl[i] = count;
    stack.Push(i);
    while (!stack.Empty()) {
      const AdjFace& r = adj.list[stack.Pop()];
      for (DWORD n : r.f) {
        if (n >= limit || !faceSel[static_cast<int>(n)] || cl[n] != UNDEFINED) continue;
        cl[n] = count;
        stack.Push(n);
      }
    }
    ++count;
  }
  if (size < adj.list.Count()) {
    const int more = adj.list.Count() - size;
    const DWORD none = UNDEFINED;
    clust.Resize(adj.list.Count());
    for (int k = 0; k < more; ++k) clust.Append(1, &none);
  }
}

FaceClusterList::FaceClusterList(Mesh* mesh, AdjFaceList& adj, float angle, int selectedOnly,
                                 const Point3* faceNormals) {
  const int nf = mesh->numFaces > 0 ? static_cast<int>(mesh->numFaces) : 0;
  const DWORD limit = static_cast<DWORD>(nf);
  DWORD* cl = FillUndefined(clust, nf);
  const BitArray* sel = selectedOnly ? static_cast<const Mesh*>(mesh)->FaceSel() : nullptr;
  const auto takesPart = [&](DWORD f) {
    return !selectedOnly || (sel != nullptr && f < static_cast<DWORD>(sel->GetSize()) && (*sel)[static_cast<int>(f)]);
  };

  if (angle == 0.0f) {
    for (DWORD f = 0; f < limit; ++f)
      if (takesPart(f)) cl[f] = count++;
    return;
  }
  IndexStack stack(limit / 4);
  for (DWORD i = 0; i < limit; ++i) {
    if (cl[i] != UNDEFINED || !takesPart(i)) continue;
    cl[i] = count;
    stack.Push(i);
    while (!stack.Empty()) {
      const DWORD f = stack.Pop();
      const AdjFace& r = adj.list[f];
      for (DWORD n : r.f) {
        if (CheckedNeighbour(n, limit) == UNDEFINED || cl[n] != UNDEFINED || !takesPart(n)) continue;
        if (!(mesh->AngleBetweenFaces(f, n, faceNormals) < angle)) continue;
        cl[n] = count;
        stack.Push(n);
      }
    }
    ++count;
  }
}

namespace {

// The pivot walk of a border loop. State (cur, j): the walk stands in face
// cur on its edge j. One pivot turns to the next edge of cur; a neighbour
// outside the cluster makes that edge the next border edge, else the walk
// crosses into the neighbour through the slot that names cur.
class BorderWalk {
 public:
  enum Outcome { kBorder, kDeadEnd, kMoved };
  struct State {
    DWORD cur;
    int j;
    bool operator==(const State& o) const { return cur == o.cur && j == o.j; }
  };

  BorderWalk(const DWORD* clust, DWORD count, DWORD cluster, AdjFaceList& adj)
      : clust_(clust), count_(count), cluster_(cluster), adj_(adj) {}

  bool InCluster(DWORD n) const { return CheckedNeighbour(n, count_) != UNDEFINED && clust_[n] == cluster_; }

  Outcome Pivot(State& s) const {
    s.j = s.j == 2 ? 0 : s.j + 1;
    const DWORD n = adj_.list[s.cur].f[s.j];
    if (!InCluster(n)) return kBorder;
    const AdjFace& back = adj_.list[n];
    for (int k = 0; k < 3; ++k) {
      if (back.f[k] == s.cur) {
        s = State{n, k};
        return kMoved;
      }
    }
    return kDeadEnd;
  }

  // Pivots from `s` until an edge of the border is reached (kBorder), the
  // walk cannot go on (kDeadEnd), or `budget` pivots are made (kMoved: `s`
  // is where they end). On broken input (inconsistent winding, non-manifold
  // fans) the pivots can circle for ever; the state after `budget` of them
  // is then computed from the cycle's length instead of walked.
  Outcome Walk(State& s, long long budget) const {
    for (int k = 0; k < 64; ++k) {
      if (budget == 0) return kMoved;
      const Outcome o = Pivot(s);
      if (o != kMoved) return o;
      --budget;
    }
    if (budget == 0) return kMoved;

    // Brent's cycle search from x0; each state has one successor.
    const State x0 = s;
    State tortoise = x0;
    State hare = x0;
    long long power = 1, lambda = 0, walked = 0;
    do {
      if (power == lambda) {
        tortoise = hare;
        power *= 2;
        lambda = 0;
      }
      const Outcome o = Pivot(hare);
      ++walked;
      ++lambda;
      if (o != kMoved) {
        // No cycle: the walk stops after `walked` pivots, or the budget ends
        // it before that.
        if (walked <= budget) {
          s = hare;
          return o;
        }
        s = x0;
        for (long long b = 0; b < budget; ++b) Pivot(s);
        return kMoved;
      }
    } while (!(tortoise == hare));
    long long mu = 0;
    tortoise = x0;
    hare = x0;
    for (long long k = 0; k < lambda; ++k) Pivot(hare);
    while (!(tortoise == hare)) {
      Pivot(tortoise);
      Pivot(hare);
      ++mu;
    }
    const long long steps = budget <= mu ? budget : mu + (budget - mu) % lambda;
    s = x0;
    for (long long k = 0; k < steps; ++k) Pivot(s);
    return kMoved;
  }

 private:
  const DWORD* clust_;
  DWORD count_;
  DWORD cluster_;
  AdjFaceList& adj_;
};

void AppendId(Tab<DWORD>& border, DWORD id) { border.Append(1, &id, border.Count() / 2 + 5); }

}  // namespace

void VornMeshDetail::AppendBorderLoops(const DWORD* cl, DWORD limit, DWORD cluster, const DWORD* faces, DWORD count,
                                       AdjFaceList& adj, BitArray& done, Tab<DWORD>& border) {
  const long long nf = limit;
  const BorderWalk walk(cl, limit, cluster, adj);
  const DWORD visits = faces != nullptr ? count : limit;
  for (DWORD i = 0; i < visits; ++i) {
    const DWORD f = faces != nullptr ? faces[i] : i;
    if (f >= limit) ThrowTabIndex();
    if (cl[f] != cluster) continue;
    const AdjFace& r = adj.list[f];
    int j = -1;
    for (int k = 0; k < 3; ++k) {
      if (!done[static_cast<int>(3 * f) + k] && !walk.InCluster(r.f[k])) {
        j = k;
        break;
      }
    }
    if (j < 0) continue;
    const DWORD start = 3 * f + static_cast<DWORD>(j);
    AppendId(border, start);
    done.Set(static_cast<int>(start));
    BorderWalk::State s{f, j};
    for (;;) {
      if (walk.Walk(s, nf) == BorderWalk::kDeadEnd) break;
      const DWORD id = 3 * s.cur + static_cast<DWORD>(s.j);
      // Back at the start the loop is closed. An edge listed already means
      // the walk has joined a loop it made before (windings that disagree,
      // an edge shared by more than two faces): it would never get back to
      // this start, so the loop ends here too.
      if (id == start || done[static_cast<int>(id)]) break;
      AppendId(border, id);
      done.Set(static_cast<int>(id));
    }
    AppendId(border, UNDEFINED);
  }
}

void FaceClusterList::GetBorder(DWORD cluster, AdjFaceList& adj, Tab<DWORD>& border) {
  border.ZeroCount();
  const int nf = clust.Count();
  if (nf == 0) return;
  if (nf > INT32_MAX / 3) throw UtilOutOfMemoryException();
  BitArray done(3 * nf);
  VornMeshDetail::AppendBorderLoops(clust.Addr(0), static_cast<DWORD>(nf), cluster, nullptr, 0, adj, done, border);
}

void FaceClusterList::MakeVertCluster(Mesh& mesh, Tab<DWORD>& vertClust) {
  const int nv = mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0;
  vertClust.SetCount(nv);
  DWORD* vc = TabData(vertClust);
  for (int v = 0; v < nv; ++v) vc[v] = UNDEFINED;
  const int nf = std::min(mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0, clust.Count());
  const Face* faces = mesh.faces;
  for (int f = 0; f < nf; ++f) {
    const DWORD c = clust[f];
    if (c == UNDEFINED) continue;
    for (DWORD v : faces[f].v)
      if (v < static_cast<DWORD>(nv)) vc[v] = c;
  }
}

// ---- EdgeClusterList --------------------------------------------------------------

namespace {

// MEdge::Selected, reading only faces of the mesh: a face index beyond its
// faces (a table built from another mesh) counts as no face.
bool EdgeSelected(const MEdge& e, const Face* faces, DWORD numFaces, const BitArray& edgeSel) {
  for (DWORD f : e.f) {
    if (f == UNDEFINED || f >= numFaces) continue;
    const long long bit = 3LL * f + faces[f].GetEdgeIndex(e.v[0], e.v[1]);
    if (bit < edgeSel.GetSize() && edgeSel[static_cast<int>(bit)]) return true;
  }
  return false;
}

}  // namespace

EdgeClusterList::EdgeClusterList(Mesh& mesh, BitArray& edgeSel, AdjEdgeList& edges) {
  const int size = edgeSel.GetSize();
  DWORD* cl = FillUndefined(clust, size);
  const DWORD nf = static_cast<DWORD>(mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0);
  const Face* faces = mesh.faces;
  const DWORD ne = static_cast<DWORD>(edges.edges.Count());
  const MEdge* rec = TabData(edges.edges);
  const DWORD nv = static_cast<DWORD>(edges.nverts > 0 ? edges.nverts : 0);

  // An edge is pushed once, and a vertex's table is read once: the first
  // time an edge ending there spreads, every selected edge of the table is
  // pushed, so reading it again would push nothing. This keeps the hub of a
  // fully selected fan linear rather than quadratic.
  ScratchArray<BYTE> pushed(ne);
  pushed.Fill(0);
  ScratchArray<BYTE> spread(nv);
  spread.Fill(0);
  IndexStack stack;

  for (DWORD i = 0; i < ne; ++i) {
    if (pushed[i] || !EdgeSelected(rec[i], faces, nf, edgeSel)) continue;
    pushed[i] = 1;
    stack.Push(i);
    bool grew = false;
    while (!stack.Empty()) {
      const DWORD e = stack.Pop();
      const MEdge& m = rec[e];
      bool dropped = false;
      for (DWORD f : m.f) {
        if (f == UNDEFINED || f >= nf) continue;
        const DWORD id = 3 * f + faces[f].GetEdgeIndex(m.v[0], m.v[1]);
        if (id >= static_cast<DWORD>(size)) ThrowTabIndex();
        if (cl[id] != UNDEFINED) {
          dropped = true;
          break;
        }
        cl[id] = count;
      }
      if (dropped) continue;
      grew = true;
      for (DWORD end : m.v) {
        if (end >= nv || spread[end]) continue;
        spread[end] = 1;
        const DWORDTab& t = edges.list[end];
        for (int k = 0; k < t.Count(); ++k) {
          const DWORD other = t[k];
          if (other >= ne) ThrowTabIndex();
          if (other == e || pushed[other] || !EdgeSelected(rec[other], faces, nf, edgeSel)) continue;
          pushed[other] = 1;
          stack.Push(other);
        }
      }
    }
    if (grew) ++count;
  }
}

void EdgeClusterList::MakeVertCluster(Mesh& mesh, Tab<DWORD>& vertClust) {
  const int nv = mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0;
  vertClust.SetCount(nv);
  DWORD* vc = TabData(vertClust);
  for (int v = 0; v < nv; ++v) vc[v] = UNDEFINED;
  const long long nf = mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0;
  const long long ids = std::min(3 * nf, static_cast<long long>(clust.Count()));
  const Face* faces = mesh.faces;
  for (long long id = 0; id < ids; ++id) {
    const DWORD c = clust[static_cast<INT_PTR>(id)];
    if (c == UNDEFINED) continue;
    const Face& face = faces[id / 3];
    const int j = static_cast<int>(id % 3);
    for (DWORD v : {face.v[j], face.v[j == 2 ? 0 : j + 1]})
      if (v < static_cast<DWORD>(nv)) vc[v] = c;
  }
}
