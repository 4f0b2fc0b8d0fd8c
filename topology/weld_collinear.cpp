// Collinear welding: Mesh::WeldCollinear removes the vertices of a set that
// lie in the middle of a straight run of edges, each welded onto a neighbour
// along the run, and drops the faces the welds make degenerate.
//
// Everything that can fail is done before the mesh changes: the adjacency,
// the choice of welds, the merge groups, the renumbered corners of the kept
// faces (a corner naming no vertex throws here) and the new vertex arrays
// (positions, flags and vertex data of the kept vertices). Then the blocks
// whose arrays are replaced are made the mesh's own, so another mesh sharing
// one keeps its arrays; the dropped faces go with everything that runs
// parallel to them (DeleteFlaggedFaces, which changes nothing when it
// fails); and the new corners and vertex arrays are installed, which cannot
// fail.
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "adjacency.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/record_arrays.h"
#include "normal_generator.h"

namespace {

using VornMeshDetail::FreeArray;

// How close to 1 the cosine between the two edges of a run must be.
constexpr float kStraightness = 0.0001f;

// The root of x's merge group. Halving the path on the way changes no root,
// only which member a non-root points to, and keeps a long run's chain short.
DWORD Root(Tab<DWORD>& parent, DWORD x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

template <class T>
using Staged = VornMeshDetail::OwnedArray<T>;

}  // namespace

void Mesh::WeldCollinear(BitArray& set) {
  const int nv = verts != nullptr && numVerts > 0 ? static_cast<int>(numVerts) : 0;
  const int nf = faces != nullptr && numFaces > 0 ? static_cast<int>(numFaces) : 0;

  // ---- 1. what to weld, and every new array (the mesh is not changed) ----------
  AdjEdgeList adj(*this, 0);
  const int ne = adj.edges.Count();
  BitArray collapse(ne), towardsV1(ne), dropped(nf);
  const int candidates = set.GetSize() < nv ? set.GetSize() : nv;
  // Per vertex, its edges whose other end is in the set and apart from it,
  // in list order: only pairs of these can qualify.
  struct Spoke {
    DWORD edge;
    Point3 out;  // other end - vertex
    float length;
  };
  std::vector<Spoke> spokes;
  for (int v = 0; v < candidates; ++v) {
    if (!set[v]) continue;
    const DWORDTab& edges = adj.list[v];
    spokes.clear();
    for (int i = 0; i < edges.Count(); ++i) {
      const MEdge& m = adj.edges[edges[i]];
      const DWORD other = m.v[0] == DWORD(v) ? m.v[1] : m.v[0];
      if (!set[static_cast<int>(other)]) continue;
      const Point3 out = verts[other] - verts[v];
      const float length = out.Length();
      if (length != 0.0f) spokes.push_back(Spoke{edges[i], out, length});
    }
    // The first pair (i, j), i < j, along which v lies between the two ends:
    // d1 = p(a) - p(v) and d2 = p(v) - p(b) point one way.
    const std::size_t n = spokes.size();
    bool chosen = false;
    for (std::size_t i = 0; i < n && !chosen; ++i) {
      for (std::size_t j = i + 1; j < n && !chosen; ++j) {
        const Point3& d1 = spokes[i].out;
        const Point3 d2 = -spokes[j].out;
        const float lengths = spokes[i].length * spokes[j].length;
        if (lengths == 0.0f) continue;
        const float c = DotProd(d1, d2) / lengths;
        if (!(c >= 0.0f) || !(std::fabs(c - 1.0f) < kStraightness)) continue;
        const DWORD e = collapse[static_cast<int>(spokes[i].edge)] ? spokes[j].edge : spokes[i].edge;
        collapse.Set(static_cast<int>(e));
        towardsV1.Set(static_cast<int>(e), adj.edges[e].v[0] == DWORD(v));
        chosen = true;
      }
    }
  }

  // Merge groups: the welded vertex's group joins the group at the other end.
  Tab<DWORD> parent;
  parent.SetCount(nv);
  for (int v = 0; v < nv; ++v) parent[v] = DWORD(v);
  int numDropped = 0;
  for (int e = 0; e < ne; ++e) {
    if (!collapse[e]) continue;
    const MEdge& m = adj.edges[e];
    const DWORD r0 = Root(parent, m.v[0]), r1 = Root(parent, m.v[1]);
    if (r0 == r1) continue;
    if (towardsV1[e])
      parent[r0] = r1;
    else
      parent[r1] = r0;
    for (DWORD f : m.f) {
      if (f == UNDEFINED || dropped[static_cast<int>(f)]) continue;
      dropped.Set(static_cast<int>(f));
      ++numDropped;
    }
  }
  // A face two of whose different corners a chain of welds brings into one
  // group is as degenerate as one on a collapsed edge, though it lies on
  // none: it goes too. (Corners that were equal before stay as they were.)
  for (int f = 0; f < nf; ++f) {
    if (dropped[f]) continue;
    const DWORD* c = faces[f].v;
    const DWORD r0 = Root(parent, c[0]), r1 = Root(parent, c[1]), r2 = Root(parent, c[2]);
    if ((r0 == r1 && c[0] != c[1]) || (r1 == r2 && c[1] != c[2]) || (r0 == r2 && c[0] != c[2])) {
      dropped.Set(f);
      ++numDropped;
    }
  }
  // shift[v]: the vertices below v that are welded away.
  Tab<DWORD> shift;
  shift.SetCount(nv);
  DWORD welded = 0;
  for (int v = 0; v < nv; ++v) {
    shift[v] = welded;
    if (parent[v] != DWORD(v)) ++welded;
  }
  const int newNv = nv - static_cast<int>(welded);
  const int newNf = nf - numDropped;

  // The kept faces' corners, renumbered onto the kept vertices.
  std::vector<DWORD> corners;
  corners.reserve(3 * static_cast<std::size_t>(newNf));
  for (int f = 0; f < nf; ++f) {
    if (dropped[f]) continue;
    for (DWORD c : faces[f].v) {
      const DWORD r = Root(parent, c);
      corners.push_back(r - shift[r]);
    }
  }

  // The kept vertices' positions, flags and vertex data, and the cleared
  // selections of the new counts.
  VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  Staged<Point3> newVerts;
  Staged<int32_t> newFlags;
  std::vector<std::pair<int, PerData>> newVData;
  if (welded > 0) {
    newVerts.reset(VornMeshDetail::AllocZeroedArray<Point3>(newNv));
    newFlags.reset(VornMeshDetail::AllocZeroedArray<int32_t>(newNv));
    for (int v = 0, k = 0; v < nv; ++v) {
      if (parent[v] != DWORD(v)) continue;
      newVerts.get()[k] = verts[v];
      if (vertFlags != nullptr) newFlags.get()[k] = vertFlags[v];
      ++k;
    }
    const int numVData = geom != nullptr ? geom->vdSupport.GetSize() : 0;
    for (int ch = 0; ch < numVData; ++ch) {
      if (!geom->vdSupport[ch]) continue;
      const PerData& old = geom->vData[ch];
      PerData out;
      out.type = old.type;
      out.data = out.AllocData(newNv);
      out.count = out.alloc = newNv;
      const int size = old.DataSize();
      if (out.data != nullptr && size > 0) {
        // A channel shorter than the vertices gives its default past its end.
        const int held = old.data == nullptr ? 0 : (old.count < old.alloc ? old.count : old.alloc);
        auto* dst = static_cast<unsigned char*>(out.data);
        for (int v = 0, k = 0; v < nv; ++v) {
          if (parent[v] != DWORD(v)) continue;
          const void* src = v < held ? static_cast<const unsigned char*>(old.data) + static_cast<std::size_t>(v) * size
                                     : VertexDataDefault(ch);
          std::memcpy(dst + static_cast<std::size_t>(k) * size, src, static_cast<std::size_t>(size));
          ++k;
        }
      }
      newVData.emplace_back(ch, std::move(out));
    }
  }
  BitArray vertSel(newNv), vertHide(newNv), faceSel(newNf), edgeSel(3 * newNf);

  // ---- 2. the change ------------------------------------------------------------
  // Another mesh sharing a block whose arrays are replaced keeps its own:
  // the vertex arrays and the selections here (the copies hold the same
  // contents); the faces, map faces and face data in DeleteFlaggedFaces,
  // which gives the mesh private copies of what it changes.
  VornMeshDetail::OwnSharedBlocks(*this, numDropped > 0 ? MeshChannelGeom : MeshChannelGeom | MeshChannelTopo);
  if (numDropped > 0) {
    // The work mark is scratch: here it names exactly the faces to drop.
    for (int f = 0; f < nf; ++f) {
      if (dropped[f])
        faces[f].flags |= FaceWorkMark;
      else
        faces[f].flags &= ~FaceWorkMark;
    }
    try {
      DeleteFlaggedFaces();
    } catch (...) {
      for (int f = 0; f < nf; ++f) faces[f].flags &= ~FaceWorkMark;
      throw;
    }
  }
  geom = channelContainer.GetOrCreateMeshGeomChannelData();
  VornSDK::MeshTopoChannelData* topo = channelContainer.GetOrCreateMeshTopoChannelData();

  // Nothing below can fail. The kept faces are now faces 0 .. newNf-1.
  if (welded > 0) {
    for (int f = 0; f < newNf; ++f)
      for (int k = 0; k < 3; ++k) faces[f].v[k] = corners[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)];
    FreeArray(geom->verts);
    geom->verts = newVerts.release();
    FreeArray(geom->vertFlags);
    geom->vertFlags = newFlags.release();
    geom->numVerts = newNv;
    for (auto& [ch, data] : newVData) geom->vData[ch] = std::move(data);
    if (normalGenerator != nullptr) normalGenerator->FreeRVerts();
  }
  geom->vertSel = std::move(vertSel);
  geom->vertHide = std::move(vertHide);
  topo->faceSel = std::move(faceSel);
  topo->edgeSel = std::move(edgeSel);
  geom->SyncParentInterface(this);
  // DeleteFlaggedFaces invalidated the caches (making what that needs); the
  // vertices changed after.
  if (welded > 0) InvalidateGeomCache();
}
