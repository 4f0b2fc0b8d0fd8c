// Exploding a mesh into pieces: faces are clustered across edges whose
// normals meet at less than an angle, and every vertex and map vertex that
// two or more clusters share is duplicated, so that each cluster becomes an
// element of its own. The lowest cluster that uses a vertex keeps it; each
// later one gets a clone (clones are made in order of cluster, then of
// vertex). Nothing moves and no face is created or deleted. Resets the
// delta first.
//
// Each cluster is visited through its own faces (listed once per call), so
// the whole costs time linear in the faces, vertices and map vertices, not
// clusters x mesh size.
#include <algorithm>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "editops/topology_edit_internal.h"
#include "face_clusters.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::FacesBySet;
using VornMeshDetail::ForEachHeldMap;
using VornMeshDetail::MeshFaceCount;
using VornMeshDetail::MeshMapReader;
using VornMeshDetail::MeshVertCount;
using VornMeshDetail::ResetDeltaToMesh;

namespace {

// Separates the points (vertices or map vertices, `count` of them) that
// the clusters' faces share. corner(f, j) names the point at corner j of
// face f (at or beyond `count`: none, left alone). For every face of every
// cluster, in cluster order and face order, `remap` receives the face, the
// corner flags of the corners that change and the new points; `clone`
// (point) answers the new point that one later cluster's copy of `point`
// gets. Every face of a cluster gets its remap, also one with no flags.
template <class Corner, class Clone, class Remap>
void SeparatePoints(const FacesBySet& members, DWORD clusters, DWORD count, Corner&& corner, Clone&& clone,
                    Remap&& remap) {
  std::vector<DWORD> owner(count, UNDEFINED), renumbered(count), stamp(count, UNDEFINED), points;
  for (DWORD c = 0; c < clusters; ++c) {
    const DWORD* faces = members.faces.data() + members.start[c];
    const DWORD n = members.start[c + 1] - members.start[c];
    points.clear();
    for (DWORD i = 0; i < n; ++i)
      for (int j = 0; j < 3; ++j) {
        const DWORD p = corner(faces[i], j);
        if (p < count && stamp[p] != c) {
          stamp[p] = c;
          points.push_back(p);
        }
      }
    std::sort(points.begin(), points.end());
    for (DWORD p : points) {
      if (owner[p] == UNDEFINED) {
        owner[p] = c;
        renumbered[p] = p;
      } else {
        renumbered[p] = clone(p);
      }
    }
    for (DWORD i = 0; i < n; ++i) {
      DWORD v[3] = {0, 0, 0}, flags = 0;
      for (int j = 0; j < 3; ++j) {
        const DWORD p = corner(faces[i], j);
        if (p < count && renumbered[p] != p) {
          v[j] = renumbered[p];
          flags |= 1u << j;
        }
      }
      remap(faces[i], flags, v);
    }
  }
}

}  // namespace

void MeshDelta::ExplodeFaces(Mesh& mesh, float threshold, bool useSel, AdjFaceList* adj) {
  ResetDeltaToMesh(*this, mesh);
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  if (useSel) {
    const BitArray& sel = mesh.FaceSel();
    int selected = 0;
    const int n = std::min(static_cast<int>(nf), sel.GetSize());
    for (int f = 0; f < n; ++f) selected += sel[f] ? 1 : 0;
    if (selected == 0) return;
    if (selected == static_cast<int>(nf)) useSel = false;
  }
  std::unique_ptr<AdjEdgeList> ownEdges;
  std::unique_ptr<AdjFaceList> ownFaces;
  if (adj == nullptr) {
    ownEdges = std::make_unique<AdjEdgeList>(mesh, 0);
    ownFaces = std::make_unique<AdjFaceList>(mesh, *ownEdges);
    ownEdges.reset();
    adj = ownFaces.get();
  }
  FaceClusterList clusters(&mesh, *adj, threshold, useSel ? 1 : 0, nullptr);
  if (useSel) {
    // The unselected rest is one more piece, numbered last.
    for (DWORD f = 0; f < nf; ++f)
      if (clusters.clust[static_cast<int>(f)] == UNDEFINED) clusters.clust[static_cast<int>(f)] = clusters.count;
    ++clusters.count;
  }
  const FacesBySet members(clusters.clust, clusters.count, static_cast<int>(nf));

  // Vertices: the clones of one call are made at once, after their numbers
  // are known (clone k is vertex vnum + k); the remaps, one per clustered
  // face, are recorded in face order so each lands at the end of the table.
  std::vector<DWORD> sources;
  std::vector<FaceRemap> remaps;
  remaps.reserve(nf);
  SeparatePoints(
      members, clusters.count, nv, [&](DWORD f, int j) { return mesh.faces[f].v[j]; },
      [&](DWORD v) {
        sources.push_back(v);
        return vnum + static_cast<DWORD>(vClone.Count()) + static_cast<DWORD>(sources.size() - 1);
      },
      [&](DWORD f, DWORD flags, const DWORD* v) { remaps.push_back(FaceRemap(f, flags, v)); });
  if (!sources.empty()) VClone(sources.data(), static_cast<int>(sources.size()));
  std::sort(remaps.begin(), remaps.end(), [](const FaceRemap& a, const FaceRemap& b) { return a.fid < b.fid; });
  FRemap(remaps.data(), static_cast<int>(remaps.size()));

  // Map vertices, separated by the clusters of their faces on their own.
  std::vector<Point3> copies;
  ForEachHeldMap(*this, [&](int mp) {
    MapDelta& md = Map(mp);
    const MeshMapReader r(mesh, mp);
    const DWORD count = std::min(r.numVerts, md.vnum);
    const DWORD first = md.vnum + static_cast<DWORD>(md.vCreate.Count());
    copies.clear();
    remaps.clear();
    SeparatePoints(
        members, clusters.count, count,
        [&](DWORD f, int j) {
          const TVFace* tf = r.Face(f);
          return tf != nullptr ? tf->t[j] : UNDEFINED;
        },
        [&](DWORD t) {
          copies.push_back(r.verts[t]);
          return first + static_cast<DWORD>(copies.size() - 1);
        },
        [&](DWORD f, DWORD flags, const DWORD* t) {
          if (r.Face(f) != nullptr) remaps.push_back(FaceRemap(f, flags, t));
        });
    if (!copies.empty()) md.VCreate(copies.data(), static_cast<int>(copies.size()));
    std::sort(remaps.begin(), remaps.end(), [](const FaceRemap& a, const FaceRemap& b) { return a.fid < b.fid; });
    for (const FaceRemap& rec : remaps) md.FRemap(rec.fid, rec.flags, rec.v);
  });
}
