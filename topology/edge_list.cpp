// The two flat edge-list builders: Mesh::MakeEdgeList, which the boolean uses
// to link faces across shared edges and which detects duplicate faces, and
// BuildUniqueEdgeList, the shared builder ordered by smaller vertex.
//
// Both find an edge (lo, hi) among the edges already made from lo. A first
// pass over the face edges sizes, per smaller vertex, one contiguous run of
// entries, so neither builder allocates per edge; a vertex with more than
// EdgeBuckets::kBucketLimit of them (the hub of a fan) keeps its edges in a
// hash table instead, so that no look-up costs more than a few probes
// whatever the valence. Every table is local to the call.
#include <cstdint>
#include <cstdlib>

#include "edge_list.h"
#include "mesh.h"
#include "topology/topology_scratch.h"
#include "topology/unique_edge_list.h"
#include "util_exceptions.h"

namespace {

using VornMeshDetail::EdgeBuckets;
using VornMeshDetail::EdgeKeyTable;
using VornMeshDetail::ScratchArray;
constexpr Edge kBlankEdge = {{}, 0, {UNDEFINED, UNDEFINED}, {UNDEFINED, UNDEFINED}};

// The corner of `face` that is off the edge (lo, hi) (the rule also gives an
// answer for a face that lacks the edge, or has two equal corners).
DWORD ThirdCorner(const Face& face, DWORD lo, DWORD hi) {
  const DWORD c0 = face.v[0], c1 = face.v[1], c2 = face.v[2];
  if (c0 == lo) return c1 == hi ? c2 : c1;
  if (c1 == lo) return c0 == hi ? c2 : c0;
  return c0 == hi ? c1 : c0;
}

// Working state of one MakeEdgeList call.
class EdgeListBuilder {
 public:
  EdgeListBuilder(Face* faces, int numFaces, DWORD numVerts, Edge* edges, bool flagDuplicates)
      : faces_(faces), numFaces_(numFaces), numVerts_(numVerts), edges_(edges), flag_(flagDuplicates) {}

  // Runs the walk; answers the number of edges made. Throws
  // UtilOutOfMemoryException.
  int Build() {
    // Room per smaller vertex: one entry per face edge starting there, at
    // most (each edge is made once, from its first face edge).
    for (int f = 0; f < numFaces_; ++f) {
      const Face& face = faces_[f];
      if (!Usable(face)) continue;
      for (int k = 0; k < 3; ++k) buckets_.Reserve(Lo(face, k));
    }
    buckets_.Layout();

    for (int f = 0; f < numFaces_; ++f) {
      Face& face = faces_[f];
      if (flag_) face.flags &= ~FaceWorkMark;
      if (!Usable(face)) continue;
      for (int k = 0; k < 3; ++k) {
        Insert(static_cast<DWORD>(f), face.v[k], face.v[(k + 1) % 3]);
        if (flag_ && (face.flags & FaceWorkMark)) break;
      }
    }
    return static_cast<int>(count_);
  }

 private:
  bool Usable(const Face& face) const {
    return face.v[0] < numVerts_ && face.v[1] < numVerts_ && face.v[2] < numVerts_;
  }
  static DWORD Lo(const Face& face, int k) {
    const DWORD a = face.v[k], b = face.v[(k + 1) % 3];
    return a < b ? a : b;
  }

  void Insert(DWORD face, DWORD a, DWORD b) {
    const DWORD lo = a < b ? a : b;
    const DWORD hi = a < b ? b : a;
    const DWORD found = buckets_.Find(lo, hi);
    if (found != UNDEFINED) {
      Edge& e = edges_[found];
      const DWORD third = ThirdCorner(faces_[face], lo, hi);
      const bool duplicate = ThirdCorner(faces_[e.f[0]], lo, hi) == third ||
                             (e.f[1] != UNDEFINED && e.f[1] != face && ThirdCorner(faces_[e.f[1]], lo, hi) == third);
      if (!duplicate)
        e.f[1] = face;  // a third face replaces the second
      else if (flag_)
        faces_[face].flags |= FaceWorkMark;
      return;
    }
    const DWORD id = count_++;
    buckets_.Add(lo, hi, id);
    Edge& e = edges_[id];
    e.v[0] = lo;
    e.v[1] = hi;
    e.f[0] = face;
  }

  Face* faces_;
  int numFaces_;
  DWORD numVerts_;
  Edge* edges_;
  bool flag_;
  DWORD count_ = 0;
  EdgeBuckets buckets_{numVerts_};
};

}  // namespace

Edge* Mesh::MakeEdgeList(int* numEdges, int flagDupFaces) {
  if (numEdges == nullptr) return nullptr;
  *numEdges = 0;
  const int nf = faces != nullptr ? static_cast<int>(numFaces) : 0;
  const std::size_t capacity = 3 * static_cast<std::size_t>(nf > 0 ? nf : 0);
  if (capacity == 0) return nullptr;

  auto* edges = static_cast<Edge*>(std::malloc(capacity * sizeof(Edge)));
  if (edges == nullptr) return nullptr;
  for (std::size_t i = 0; i < capacity; ++i) edges[i] = kBlankEdge;
  const DWORD nv = verts != nullptr && numVerts > 0 ? static_cast<DWORD>(numVerts) : 0;
  try {
    EdgeListBuilder builder(faces, nf, nv, edges, (flagDupFaces & 0xFFFF) != 0);
    *numEdges = builder.Build();
  } catch (const std::bad_alloc&) {
    std::free(edges);
    *numEdges = 0;
    return nullptr;
  }
  return edges;
}

// ---- the shared builder ------------------------------------------------------

Edge* BuildUniqueEdgeList(int* numEdges, Mesh& mesh) {
  if (numEdges == nullptr) return nullptr;
  *numEdges = 0;
  const int nf = mesh.faces != nullptr ? static_cast<int>(mesh.numFaces) : 0;
  if (nf <= 0) return nullptr;
  const int nv = mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0;
  const Face* faces = mesh.faces;

  // Room per vertex: 2, plus one per face edge that runs from it to a vertex
  // not below it (vertex indices compared as signed ints). Every corner is
  // checked here, so no edge naming a missing vertex is ever handed out.
  ScratchArray<DWORD> room(static_cast<std::size_t>(nv));
  room.Fill(2);
  for (int f = 0; f < nf; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int a = static_cast<int>(faces[f].v[k]);
      const int b = static_cast<int>(faces[f].v[(k + 1) % 3]);
      if (a < 0 || a >= nv || b < 0 || b >= nv) VornMeshDetail::ThrowTabIndex();
      if (a <= b) ++room[static_cast<std::size_t>(a)];
    }
  }
  ScratchArray<std::size_t> start(static_cast<std::size_t>(nv) + 1);
  start[0] = 0;
  for (std::size_t v = 0; v < static_cast<std::size_t>(nv); ++v) start[v + 1] = start[v] + room[v];
  const std::size_t numSlots = start[static_cast<std::size_t>(nv)];
  // Slot and overflow ids share one 32-bit space below UNDEFINED.
  if (numSlots + 3 * static_cast<std::size_t>(nf) >= UNDEFINED) throw UtilOutOfMemoryException();
  ScratchArray<Edge> slots(numSlots);
  ScratchArray<DWORD> used(static_cast<std::size_t>(nv));
  used.Fill(0);
  std::size_t usedTotal = 0;

  // Edges of vertices whose room is full, in the order found. The table
  // finds them, and every edge of a hub vertex, by their two ends: an id
  // below numSlots is a slot, numSlots + i overflow edge i.
  Tab<Edge> overflow;
  EdgeKeyTable where;

  for (int f = 0; f < nf; ++f) {
    for (int k = 0; k < 3; ++k) {
      const DWORD a = faces[f].v[k];
      const DWORD b = faces[f].v[(k + 1) % 3];
      const DWORD lo = a < b ? a : b;
      const DWORD hi = a < b ? b : a;
      Edge* mine = slots.data() + start[lo];
      DWORD& n = used[lo];
      const bool hub = room[lo] > EdgeBuckets::kBucketLimit;
      Edge* match = nullptr;
      if (!hub) {
        for (DWORD s = 0; s < n; ++s)
          if (mine[s].v[1] == hi) {
            match = &mine[s];
            break;
          }
      }
      if (match == nullptr && (hub || n == room[lo])) {
        const DWORD id = where.Find(lo, hi);
        if (id != UNDEFINED) match = id < numSlots ? slots.data() + id : overflow.Addr(static_cast<INT_PTR>(id - numSlots));
      }
      if (match != nullptr) {
        match->f[1] = static_cast<DWORD>(f);  // a third face replaces the second
        continue;
      }
      const Edge e = {{}, 0, {lo, hi}, {static_cast<DWORD>(f), UNDEFINED}};
      if (n < room[lo]) {
        if (hub) where.Insert(lo, hi, static_cast<DWORD>(start[lo] + n));
        mine[n++] = e;
        ++usedTotal;
      } else {
        where.Insert(lo, hi, static_cast<DWORD>(numSlots + static_cast<std::size_t>(overflow.Count())));
        overflow.Append(1, &e, 1000);
      }
    }
  }

  const std::size_t total = usedTotal + static_cast<std::size_t>(overflow.Count());
  Edge* result = new Edge[total];
  std::size_t out = 0;
  for (std::size_t v = 0; v < static_cast<std::size_t>(nv); ++v)
    for (DWORD s = 0; s < used[v]; ++s) result[out++] = slots[start[v] + s];
  for (int i = 0; i < overflow.Count(); ++i) result[out++] = overflow[i];
  *numEdges = static_cast<int>(total);
  return result;
}
