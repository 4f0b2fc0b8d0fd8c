// Small topology questions of a Mesh that other tools build on: open edges,
// corner angles summed per vertex, the vertices only a face set uses, the
// element and the polygon of a face, and the vertices the selection level
// implies. None of them changes the mesh.
//
// Faces with a corner that names no vertex take part as the adjacency
// tables let them (they have no neighbour across an edge touching such a
// corner), and their corners are skipped wherever a vertex would be read.
#include <cmath>
#include <memory>

#include "adjacency.h"
#include "mesh.h"
#include "topology/corner_sets.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::IndexStack;
using VornMeshDetail::MarkCorners;
using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ReadableVerts;

namespace {

constexpr float kPi = 3.1415927f;

// The face adjacency a flood fill walks: the caller's, or one built for the
// call from a fresh edge table.
class FaceNeighbours {
 public:
  FaceNeighbours(const Mesh& mesh, AdjFaceList* given) : adj_(given) {
    if (adj_ != nullptr) return;
    edges_ = std::make_unique<AdjEdgeList>(mesh, 0);
    own_ = std::make_unique<AdjFaceList>(mesh, *edges_);
    adj_ = own_.get();
  }
  // The face across edge k of face f, or UNDEFINED; a table with fewer
  // records than the mesh has faces answers UNDEFINED for the others.
  DWORD Across(DWORD f, int k, DWORD numFaces) const {
    if (f >= static_cast<DWORD>(adj_->list.Count())) return UNDEFINED;
    const DWORD n = adj_->list[static_cast<int>(f)].f[k];
    return n < numFaces ? n : UNDEFINED;
  }

 private:
  AdjFaceList* adj_;
  std::unique_ptr<AdjEdgeList> edges_;
  std::unique_ptr<AdjFaceList> own_;
};

// The stack flood fill from `start` over the faces that `crosses(f, k, n)`
// lets it reach (n across edge k of f), setting each reached face's bit in
// `set`. Faces already set in `set` are walls. The walk keeps its own marks,
// so a set shorter than the mesh (whose bits past its size cannot be
// written) still ends; a face found set when popped again adds nothing,
// which leaves the result of the plain fill unchanged.
template <class Crosses>
void FloodFaces(const Mesh& mesh, DWORD start, BitArray& set, const FaceNeighbours& adj, Crosses crosses) {
  const int nf = ReadableFaces(mesh);
  const DWORD numFaces = static_cast<DWORD>(nf);
  if (start >= numFaces || set[static_cast<int>(start)]) return;
  BitArray reached(set);
  reached.SetSize(nf, 1);
  IndexStack stack(static_cast<std::size_t>(nf));
  stack.Push(start);
  while (!stack.Empty()) {
    const DWORD f = stack.Pop();
    if (reached[static_cast<int>(f)]) continue;
    reached.Set(static_cast<int>(f));
    set.Set(static_cast<int>(f));
    for (int k = 0; k < 3; ++k) {
      const DWORD n = adj.Across(f, k, numFaces);
      if (n == UNDEFINED || reached[static_cast<int>(n)]) continue;
      if (crosses(f, k, n)) stack.Push(n);
    }
  }
}

}  // namespace

void Mesh::FindOpenEdges(BitArray& edges) {
  const int nf = ReadableFaces(*this);
  AdjEdgeList table(*this, 0);
  edges.SetSize(3 * nf);
  edges.ClearAll();
  const int ne = table.edges.Count();
  for (int i = 0; i < ne; ++i) {
    const MEdge& e = table.edges[i];
    // An edge with one face is open on that face's side.
    for (int side = 0; side < 2; ++side) {
      const DWORD other = e.f[1 - side];
      const DWORD f = e.f[side];
      if (other != UNDEFINED || f == UNDEFINED || f >= static_cast<DWORD>(nf)) continue;
      edges.Set(static_cast<int>(3 * f + faces[f].GetEdgeIndex(e.v[0], e.v[1])));
    }
  }
}

void Mesh::FindVertexAngles(float* angles, BitArray* set) {
  if (angles == nullptr) return;
  const int nv = ReadableVerts(*this);
  const int nf = ReadableFaces(*this);
  for (int v = 0; v < nv; ++v) angles[v] = 0.0f;
  const DWORD limit = static_cast<DWORD>(nv);
  for (int f = 0; f < nf; ++f) {
    const Face& face = faces[f];
    if (face.v[0] >= limit || face.v[1] >= limit || face.v[2] >= limit) continue;
    for (int k = 0; k < 3; ++k) {
      const DWORD v = face.v[k];
      if (set != nullptr && !(*set)[static_cast<int>(v)]) continue;
      Point3 d1 = verts[face.v[(k + 1) % 3]] - verts[v];
      Point3 d2 = verts[face.v[(k + 2) % 3]] - verts[v];
      // A side of zero length has no direction: the corner adds nothing.
      if (d1.LengthSquared() == 0.0f || d2.LengthSquared() == 0.0f) continue;
      d1 = d1.Normalize();
      d2 = d2.Normalize();
      const float c = d1 % d2;
      if (c >= 1.0f) continue;
      angles[v] += c <= -1.0f ? kPi : std::acos(c);
    }
  }
}

void Mesh::FindVertsUsedOnlyByFaces(BitArray& faceSet, BitArray& vertSet) {
  const int nv = numVerts > 0 ? static_cast<int>(numVerts) : 0;
  const int nf = ReadableFaces(*this);
  if (vertSet.GetSize() != nv) vertSet.SetSize(nv);
  vertSet.ClearAll();
  for (int f = 0; f < nf; ++f)
    if (faceSet[f]) MarkCorners(vertSet, faces[f], true);
  for (int f = 0; f < nf; ++f)
    if (!faceSet[f]) MarkCorners(vertSet, faces[f], false);
}

void Mesh::ElementFromFace(DWORD face, BitArray& set, AdjFaceList* af) const {
  if (face >= static_cast<DWORD>(ReadableFaces(*this)) || set[static_cast<int>(face)]) return;
  const FaceNeighbours adj(*this, af);
  FloodFaces(*this, face, set, adj, [](DWORD, int, DWORD) { return true; });
}

void Mesh::PolyFromFace(DWORD face, BitArray& set, float thresh, int ignoreVisEdges, AdjFaceList* af) {
  if (face >= static_cast<DWORD>(ReadableFaces(*this)) || set[static_cast<int>(face)]) return;
  const FaceNeighbours adj(*this, af);
  const float t = std::fabs(thresh);
  const Face* fs = faces;
  FloodFaces(*this, face, set, adj, [&](DWORD f, int k, DWORD n) {
    if (!ignoreVisEdges) {
      // Only an edge hidden on both sides lies inside a polygon.
      if (fs[f].flags & (FaceEdgeVis0 << k)) return false;
      const DWORD e = fs[n].GetEdgeIndex(fs[f].v[k], fs[f].v[(k + 1) % 3]);
      if (fs[n].flags & (FaceEdgeVis0 << e)) return false;
    }
    return AngleBetweenFaces(f, n) < t;
  });
}

BitArray Mesh::VertexTempSel() {
  const int nv = numVerts > 0 ? static_cast<int>(numVerts) : 0;
  const int nf = ReadableFaces(*this);
  BitArray result(nv);
  if (selLevel & MESH_OBJECT) {
    result.SetAll();
    return result;
  }
  const Mesh& self = *this;
  if (selLevel & MESH_VERTEX) {
    if (const BitArray* sel = self.VertSel()) {
      result = *sel;
      result.SetSize(nv, 1);  // one bit per vertex, whatever the selection's size
    }
  }
  if (selLevel & MESH_FACE) {
    if (const BitArray* sel = self.FaceSel()) {
      const int n = sel->GetSize() < nf ? sel->GetSize() : nf;
      for (int f = 0; f < n; ++f)
        if ((*sel)[f]) MarkCorners(result, faces[f], true);
    }
  }
  if (selLevel & MESH_EDGE) {
    if (const BitArray* sel = self.EdgeSel()) {
      for (int f = 0; f < nf; ++f) {
        for (int k = 0; k < 3; ++k) {
          if (!(*sel)[3 * f + k]) continue;
          for (DWORD v : {faces[f].v[k], faces[f].v[(k + 1) % 3]})
            if (v < static_cast<DWORD>(nv)) result.Set(static_cast<int>(v));
        }
      }
    }
  }
  return result;
}
