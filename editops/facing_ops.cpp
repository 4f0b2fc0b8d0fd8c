// Operations on the orientation and the diagonal of triangles: turning the
// edge two triangles share into the other diagonal of their quadrilateral,
// reversing one face, propagating an orientation across neighbours, and
// turning every element of a face set outward. They record corner remaps,
// edge-visibility changes and map-face remaps; none touches the mesh.
// TurnEdge and UnifyNormals reset the delta first; FlipNormal and
// PropagateFacing add to what it holds, so they translate mesh faces and
// vertices into its output numbering.
#include <algorithm>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "editops/topology_edit_internal.h"
#include "face_clusters.h"
#include "topology/facing.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::ForEachHeldMap;
using VornMeshDetail::MeshFaceCount;
using VornMeshDetail::MeshMapReader;
using VornMeshDetail::MeshVertCount;
using VornMeshDetail::ResetDeltaToMesh;

void MeshDelta::FlipNormal(Mesh& mesh, DWORD face) {
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  if (face >= nf) return;
  const DWORD o = PostFIndex(face);
  const Face& f = mesh.faces[face];
  if (o == UNDEFINED || f.v[0] >= nv || f.v[1] >= nv) return;
  const DWORD a = PostVIndex(f.v[0]), b = PostVIndex(f.v[1]);
  if (a == UNDEFINED || b == UNDEFINED) return;
  // Swapping corners 0 and 1 swaps edges 1 and 2; edge 0 stays edge 0.
  const DWORD v[3] = {b, a, 0};
  FRemap(o, 0x3, v);
  FChange(o, 0x6, ((f.flags & 0x2) ? 0x4u : 0u) | ((f.flags & 0x4) ? 0x2u : 0u));
  ForEachHeldMap(*this, [&](int mp) {
    const MeshMapReader r(mesh, mp);
    const TVFace* tf = r.Face(face);
    if (tf == nullptr) return;
    // A map corner that names no map vertex is not moved onto the other
    // corner's place.
    const DWORD n = std::min(r.numVerts, Map(mp).vnum);
    const DWORD t[3] = {tf->t[1], tf->t[0], 0};
    const DWORD flags = (t[0] < n ? 0x1u : 0u) | (t[1] < n ? 0x2u : 0u);
    if (flags) Map(mp).FRemap(face, flags, t);
  });
}

void MeshDelta::PropagateFacing(Mesh& mesh, BitArray& mayFlip, int start, AdjFaceList& adj, BitArray& visited,
                                int startState) {
  const DWORD nf = std::min({fnum, MeshFaceCount(mesh), static_cast<DWORD>(adj.list.Count())});
  if (start < 0 || static_cast<DWORD>(start) >= nf) return;
  // Every face the walk can reach gets a visited bit, so each is pushed at
  // most once (the start face at most twice) and the walk ends.
  if (visited.GetSize() < static_cast<int>(nf)) visited.SetSize(static_cast<int>(nf), 1);
  // Entries are face * 2 + state; faces stay below 2^31.
  VornMeshDetail::IndexStack stack;
  stack.Push(static_cast<DWORD>(start) * 2 + (startState == 1 ? 1u : 0u));
  while (!stack.Empty()) {
    const DWORD entry = stack.Pop();
    const DWORD f = entry >> 1;
    const int s = static_cast<int>(entry & 1u);
    const Face F = OutFace(mesh, f);
    for (int j = 0; j < 3; ++j) {
      const DWORD n = adj.list[static_cast<int>(f)].f[j];
      if (n >= nf || visited[static_cast<int>(n)]) continue;
      visited.Set(static_cast<int>(n));
      const int same = VornMeshDetail::SharedEdgeDirection(F, OutFace(mesh, n));
      int t = 1;
      if (s == same) {
        if (mayFlip[static_cast<int>(n)])
          FlipNormal(mesh, n);
        else
          t = 0;
      }
      stack.Push(n * 2 + static_cast<DWORD>(t));
    }
  }
}

void MeshDelta::UnifyNormals(Mesh& mesh, BitArray faces, AdjFaceList* adj) {
  using namespace VornMeshDetail;
  ResetDeltaToMesh(*this, mesh);
  if (!faces.AnyBitSet()) return;
  std::unique_ptr<AdjEdgeList> ownEdges;
  std::unique_ptr<AdjFaceList> ownFaces;
  if (adj == nullptr) {
    ownEdges = std::make_unique<AdjEdgeList>(mesh);
    ownFaces = std::make_unique<AdjFaceList>(mesh, *ownEdges);
    adj = ownFaces.get();
  }
  const int nf = static_cast<int>(std::min(fnum, MeshFaceCount(mesh)));
  const FaceElementList elements(mesh, *adj);
  BitArray visited(nf);
  // Each element's faces in face order, gathered once: the literal loop
  // over every face per element would cost elements x faces.
  const FacesBySet members(elements.elem, elements.count, nf);
  for (DWORD e = 0; e < elements.count; ++e) {
    const DWORD* list = members.faces.data() + members.start[e];
    const int n = static_cast<int>(members.start[e + 1] - members.start[e]);
    if (n < 2) continue;  // a lone face has nothing to face away from
    DWORD start = UNDEFINED, last = UNDEFINED;
    for (int i = 0; i < n && start == UNDEFINED; ++i) {
      const DWORD f = list[i];
      if (!faces[static_cast<int>(f)]) continue;
      last = f;
      // The rest of the element behind f (f faces outward) or in front of
      // it (f faces inward); the first disagreement ends the scan.
      int side = 0;
      for (int k = 0; k < n; ++k) {
        if (list[k] == f) continue;
        const int a = FaceSideOfFacePlane(mesh, static_cast<int>(f), static_cast<int>(list[k]));
        if (side == 0) side = a;
        if (a != side || a == 3) {
          side = 3;
          break;
        }
      }
      if (side == 1 || side == 2) {
        if (side == 2) FlipNormal(mesh, f);
        start = f;
      }
    }
    if (start == UNDEFINED) {
      if (last == UNDEFINED) continue;  // no face of the set in the element
      if (ElementFacingTest(mesh, static_cast<int>(last), list, n) == 2) FlipNormal(mesh, last);
      start = last;
    }
    PropagateFacing(mesh, faces, static_cast<int>(start), *adj, visited, 1);
  }
}

DWORD MeshDelta::TurnEdge(Mesh& mesh, DWORD edge, AdjEdgeList* edges) {
  ResetDeltaToMesh(*this, mesh);
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  const DWORD f = edge / 3;
  const int j = static_cast<int>(edge % 3);
  if (f >= nf) return edge;
  const int k = (j + 1) % 3, l = (j + 2) % 3;
  const Face& ff = mesh.faces[f];
  const DWORD a = ff.v[j], b = ff.v[k], c = ff.v[l];

  std::unique_ptr<AdjEdgeList> own;
  if (edges == nullptr) {
    own = std::make_unique<AdjEdgeList>(mesh);
    edges = own.get();
  }
  const int ei = edges->FindEdge(a, b);
  if (ei < 0 || ei >= edges->edges.Count()) return edge;
  const MEdge& me = edges->edges[ei];
  if (me.f[1] == UNDEFINED) return edge;
  const DWORD g = me.f[1] != f ? me.f[1] : me.f[0];
  if (g >= nf || g == f) return edge;
  const Face& fg = mesh.faces[g];
  const int kg = static_cast<int>(fg.GetEdgeIndex(a, b));
  const int kg1 = (kg + 1) % 3, kg2 = (kg + 2) % 3;
  const DWORD d = fg.v[kg2];
  // Only a consistently oriented pair of two distinct triangles turns: g
  // must run the edge from b to a, and the four corners must differ, or
  // the two new faces would not cover the quadrilateral.
  if (fg.v[kg] != b || fg.v[kg1] != a) return edge;
  if (a == b || a == c || b == c || d == a || d == b || d == c) return edge;

  // f becomes (a, d, c) and g (b, c, d): the new shared edge is d-c.
  DWORD vf[3] = {0, 0, 0}, vg[3] = {0, 0, 0};
  vf[k] = d;
  vg[kg1] = c;
  FRemap(f, 1u << k, vf);
  FRemap(g, 1u << kg1, vg);

  auto vis = [](const Face& face, int e) { return (face.flags >> e) & 1u; };
  FChange(f, (1u << j) | (1u << k), (vis(fg, kg1) << j) | (vis(ff, j) << k));
  FChange(g, (1u << kg) | (1u << kg1), (vis(ff, k) << kg) | (vis(fg, kg) << kg1));

  const int ej = static_cast<int>(3 * f) + j, ek = static_cast<int>(3 * f) + k;
  const int egk = static_cast<int>(3 * g) + kg, egk1 = static_cast<int>(3 * g) + kg1;
  const int sj = esel[egk1], sk = esel[ej], sgk = esel[ek], sgk1 = esel[egk];
  esel.Set(ej, sj);
  esel.Set(ek, sk);
  esel.Set(egk, sgk);
  esel.Set(egk1, sgk1);

  // Map faces turn with the faces. Where the two sides of the old edge
  // carry different map vertices at the corner that stays (a seam), the
  // moved corner takes a new map vertex offset by the seam difference, so
  // the map keeps its layout on each side; the colour channel reuses.
  ForEachHeldMap(*this, [&](int mp) {
    const MeshMapReader r(mesh, mp);
    const TVFace* tf = r.Face(f);
    const TVFace* tg = r.Face(g);
    if (tf == nullptr || tg == nullptr) return;
    MapDelta& md = Map(mp);
    auto moved = [&](DWORD corner, DWORD here, DWORD there) {
      if (mp == 0 || here == there || !r.Names(here) || !r.Names(there) || !r.Names(corner)) return corner;
      const Point3 o = r.verts[here] - r.verts[there];
      if (o == Point3(0, 0, 0)) return corner;
      const Point3 value = r.verts[corner] + o;
      return md.VCreate(&value, 1);
    };
    // A corner that would name no map vertex keeps the one it has.
    auto names = [&](DWORD t) { return t < md.vnum + static_cast<DWORD>(md.vCreate.Count()) && (t >= md.vnum || r.Names(t)); };
    DWORD tv[3] = {0, 0, 0};
    tv[k] = moved(tg->t[kg2], tf->t[j], tg->t[kg1]);
    if (names(tv[k])) md.FRemap(f, 1u << k, tv);
    DWORD tw[3] = {0, 0, 0};
    tw[kg1] = moved(tf->t[l], tg->t[kg], tf->t[k]);
    if (names(tw[kg1])) md.FRemap(g, 1u << kg1, tw);
  });
  return 3 * g + static_cast<DWORD>(kg);
}
