// Smoothing groups from face angles (Mesh::AutoSmooth) and consistent face
// orientation per element (Mesh::UnifyNormals), with the orientation tests
// they and the delta's facing operations share.
//
// Both change face records in place and invalidate nothing.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <bit>

#include "adjacency.h"
#include "face_clusters.h"
#include "mesh.h"
#include "topology/corner_sets.h"
#include "topology/facing.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::FacesBySet;
using VornMeshDetail::IndexStack;
using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ScratchArray;

namespace {

// A cluster that found all 32 groups taken around it.
constexpr DWORD kNoGroup = 32;

// Calls fn(g) for both faces of every edge at each corner of face f, in the
// order corner, edge of the vertex's table, f[0] then f[1]; faces that are
// UNDEFINED or outside the mesh are skipped, f itself is not. A face is met
// once per edge it shares with a corner of f.
template <class Fn>
void ForFacesAroundCorners(const Mesh& mesh, const AdjEdgeList& edges, DWORD f, DWORD nf, Fn&& fn) {
  const Face& face = mesh.faces[f];
  for (DWORD v : face.v) {
    if (v >= static_cast<DWORD>(edges.nverts)) continue;
    const DWORDTab& at = edges.list[v];
    for (int i = 0; i < at.Count(); ++i) {
      const MEdge& e = edges.edges[static_cast<int>(at[i])];
      for (DWORD g : e.f)
        if (g < nf) fn(g);
    }
  }
}

}  // namespace

void Mesh::AutoSmooth(float angle, int selectedOnly, int preventIndirect) {
  const int nf = ReadableFaces(*this);
  const DWORD limit = static_cast<DWORD>(nf);
  AdjEdgeList edges(*this, 0);
  AdjFaceList adj(*this, edges);

  // Unit face normals, computed once for the clusters and the second pass.
  ScratchArray<Point3> normals(static_cast<std::size_t>(nf));
  if (nf > 0) {
    tbb::parallel_for(
        tbb::blocked_range<int>(0, nf, 100000),
        [&](const tbb::blocked_range<int>& r) {
          for (int f = r.begin(); f < r.end(); ++f) normals[static_cast<std::size_t>(f)] = FaceNormal(f, 1);
        },
        tbb::simple_partitioner());
  }

  FaceClusterList clusters(this, adj, angle, selectedOnly, normals.data());
  const DWORD count = clusters.count;
  const FacesBySet members(clusters.clust, count, nf);

  // Each cluster, in id order, takes the lowest group that no lower cluster
  // touching it (across an edge or at a vertex) took.
  ScratchArray<DWORD> group(static_cast<std::size_t>(count));
  for (DWORD c = 0; c < count; ++c) {
    DWORD used = 0;
    for (DWORD i = members.start[c]; i < members.start[c + 1]; ++i) {
      const DWORD f = members.faces[i];
      ForFacesAroundCorners(*this, edges, f, limit, [&](DWORD g) {
        if (g == f) return;
        const DWORD cg = clusters.clust[static_cast<int>(g)];
        if (cg < c && group[cg] != kNoGroup) used |= 1u << group[cg];
      });
    }
    group[c] = used == 0xFFFFFFFFu ? kNoGroup : static_cast<DWORD>(std::countr_one(used));
  }
  // A cluster left without a group smooths with nothing: a shift by 32
  // would be undefined, and any one of the 32 groups would smooth it with
  // a neighbour it does not meet within the angle.
  for (int f = 0; f < nf; ++f) {
    const DWORD c = clusters.clust[f];
    if (c != UNDEFINED) faces[f].smGroup = group[c] == kNoGroup ? 0u : 1u << group[c];
  }
  if (!preventIndirect) return;

  // Second pass: faces of one cluster that meet only at a vertex, at the
  // angle or more, stop sharing a group where a free group exists.
  const BitArray* sel = selectedOnly ? static_cast<const Mesh*>(this)->FaceSel() : nullptr;
  auto takesPart = [&](DWORD f) { return !selectedOnly || (sel != nullptr && (*sel)[static_cast<int>(f)]); };
  const bool threshold = angle != 0.0f;
  auto within = [&](DWORD a, DWORD b) { return threshold && AngleBetweenFaces(a, b, normals.data()) < angle; };
  Face* fs = faces;
  for (DWORD f = 0; f < limit; ++f) {
    if (!takesPart(f)) continue;
    ForFacesAroundCorners(*this, edges, f, limit, [&](DWORD g) {
      if (g == f || !takesPart(g)) return;
      if (!(fs[f].smGroup & fs[g].smGroup) || within(f, g)) return;
      DWORD used = fs[g].smGroup;
      ForFacesAroundCorners(*this, edges, f, limit, [&](DWORD h) {
        if (h == f || h == g) return;
        if (!(fs[h].smGroup & fs[f].smGroup) || !within(f, h)) {
          used |= fs[h].smGroup;
          return;
        }
        // h smooths with f as it should: keep f clear of what h must not
        // smooth with.
        ForFacesAroundCorners(*this, edges, h, limit, [&](DWORD q) {
          if (q != f && q != h && q != g && !(fs[q].smGroup & fs[h].smGroup)) used |= fs[q].smGroup;
        });
      });
      if (used == 0xFFFFFFFFu) return;
      const DWORD bit = 1u << std::countr_one(used);
      ForFacesAroundCorners(*this, edges, f, limit, [&](DWORD h) {
        // Under selectedOnly the faces outside the selection keep their
        // groups.
        if (h != f && h != g && takesPart(h) && (fs[h].smGroup & fs[f].smGroup) && within(f, h)) fs[h].smGroup |= bit;
      });
      fs[f].smGroup = bit;
    });
  }
}

void Mesh::UnifyNormals(int selectedOnly) {
  using namespace VornMeshDetail;
  const int nf = ReadableFaces(*this);
  AdjEdgeList edges(*this, 0);
  AdjFaceList adj(*this, edges);
  FaceElementList elements(*this, adj);
  BitArray reached(nf);
  const FacesBySet members(elements.elem, elements.count, nf);
  const BitArray* sel = selectedOnly ? static_cast<const Mesh*>(this)->FaceSel() : nullptr;
  auto candidate = [&](DWORD f) { return !selectedOnly || (sel != nullptr && (*sel)[static_cast<int>(f)]); };

  for (DWORD e = 0; e < elements.count; ++e) {
    const DWORD* list = members.faces.data() + members.start[e];
    const int n = static_cast<int>(members.start[e + 1] - members.start[e]);
    DWORD start = UNDEFINED, last = UNDEFINED;
    for (int i = 0; i < n && start == UNDEFINED; ++i) {
      const DWORD f = list[i];
      if (!candidate(f)) continue;
      last = f;
      // The whole element behind f (f faces outward) or in front of it (f
      // faces inward). A first answer of 3 can no longer qualify.
      int side = 0;
      for (int k = 0; k < n; ++k) {
        if (list[k] == f) continue;
        const int a = FaceSideOfFacePlane(*this, static_cast<int>(f), static_cast<int>(list[k]));
        if (side == 0) side = a;
        if (a != side || a == 3) {
          side = 3;
          break;
        }
      }
      if (side == 1 || side == 2) {
        if (side == 2) FlipNormal(static_cast<int>(f));
        start = f;
      }
    }
    if (start == UNDEFINED) {
      if (last == UNDEFINED) continue;  // no selected face in the element
      if (ElementFacingTest(*this, static_cast<int>(last), list, n) == 2) FlipNormal(static_cast<int>(last));
      start = last;
    }
    PropagateFacing(*this, start, adj, reached, selectedOnly, 1);
  }
}

namespace VornMeshDetail {

namespace {

Point3 Corner(const Mesh& mesh, DWORD v) {
  return v < static_cast<DWORD>(mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0) ? mesh.verts[v] : Point3();
}

}  // namespace

int FaceSideOfFacePlane(const Mesh& mesh, int f1, int f2) {
  const Face& a = mesh.faces[f1];
  const Face& b = mesh.faces[f2];
  const Point3 n = mesh.FaceNormal(static_cast<DWORD>(f1), 1);
  const Point3 a0 = Corner(mesh, a.v[0]);
  const int answer = (Corner(mesh, b.v[0]) - a0) % n < 0.01f ? 1 : 2;
  for (int j = 1; j < 3; ++j) {
    const float s = (Corner(mesh, b.v[j]) - a0) % n;
    if ((s < 0.0f && answer == 2) || (s > 0.0f && answer == 1)) return 3;
  }
  return answer;
}

int ElementFacingTest(const Mesh& mesh, int face, const DWORD* elementFaces, int count) {
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    for (DWORD v : mesh.faces[elementFaces[i]].v) {
      const Point3 p = Corner(mesh, v);
      sum[0] += p.x;
      sum[1] += p.y;
      sum[2] += p.z;
    }
  }
  const double corners = 3.0 * (count > 0 ? count : 1);
  const Point3 c(static_cast<float>(sum[0] / corners), static_cast<float>(sum[1] / corners),
                 static_cast<float>(sum[2] / corners));
  const Point3 n = mesh.FaceNormal(static_cast<DWORD>(face), 1);
  return (c - Corner(mesh, mesh.faces[face].v[0])) % n < 0.0f ? 1 : 2;
}

int ElementFacingTest(const Mesh& mesh, int face, int element, const FaceElementList& elements) {
  const int nf = ReadableFaces(mesh);
  Tab<DWORD> list;
  for (int f = 0; f < nf; ++f) {
    const DWORD id = elements.elem[f];
    if (id == static_cast<DWORD>(element)) {
      const DWORD fd = static_cast<DWORD>(f);
      list.Append(1, &fd, 64);
    }
  }
  return ElementFacingTest(mesh, face, list.Count() > 0 ? list.Addr(0) : nullptr, list.Count());
}

int SharedEdgeDirection(const Mesh& mesh, DWORD f1, DWORD f2) {
  return SharedEdgeDirection(mesh.faces[f1], mesh.faces[f2]);
}

int SharedEdgeDirection(const Face& a, const Face& b) {
  int matches = 0;
  int ia[2] = {0, 0}, ib[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a.v[i] != b.v[j]) continue;
      if (matches < 2) {
        ia[matches] = i;
        ib[matches] = j;
      }
      ++matches;
    }
  }
  if (matches != 2) return 0;
  // +1 when the second shared corner follows the first in the face's order.
  const int da = (ia[0] + 1) % 3 == ia[1] ? 1 : -1;
  const int db = (ib[0] + 1) % 3 == ib[1] ? 1 : -1;
  return da == db ? 1 : 0;
}

void PropagateFacing(Mesh& mesh, DWORD start, AdjFaceList& adj, BitArray& reached, int selectedOnly,
                     int startState) {
  const DWORD nf = static_cast<DWORD>(ReadableFaces(mesh));
  if (start >= nf) return;
  const BitArray* sel = selectedOnly ? static_cast<const Mesh&>(mesh).FaceSel() : nullptr;
  // Entries are face * 2 + state; faces stay below 2^31.
  IndexStack stack;
  stack.Push(start * 2 + (startState ? 1u : 0u));
  while (!stack.Empty()) {
    const DWORD entry = stack.Pop();
    const DWORD f = entry >> 1;
    const int s = static_cast<int>(entry & 1u);
    for (int j = 0; j < 3; ++j) {
      const DWORD n = adj.list[static_cast<int>(f)].f[j];
      if (n >= nf || reached[static_cast<int>(n)]) continue;
      reached.Set(static_cast<int>(n));
      int state = 1;
      if (SharedEdgeDirection(mesh, f, n) == s) {
        if (!selectedOnly || (sel != nullptr && (*sel)[static_cast<int>(n)]))
          mesh.FlipNormal(static_cast<int>(n));
        else
          state = 0;
      }
      stack.Push(n * 2 + static_cast<DWORD>(state));
    }
  }
}

}  // namespace VornMeshDetail
