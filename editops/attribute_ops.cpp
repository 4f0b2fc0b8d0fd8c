// Edits that change positions or face attributes without changing topology:
// smoothing groups by angle, bevel moves along direction tables, flattening
// onto a best plane, material ids folded into a range and the visibility of
// one edge. Each adds to what the delta holds; positions and face records
// are read from the mesh, indices handed to the recorders are translated to
// the delta's output numbering (editops_internal.h).
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "editops/editops_internal.h"
#include "face_clusters.h"
#include "face_normal_index_map.h"

using VornMeshDetail::CornersInMesh;
using VornMeshDetail::IsFinite;
using VornMeshDetail::OutputFaceOf;
using VornMeshDetail::OutputVertOf;

namespace {

// Turns selections of faces or vertices into recorded edits: smoothing groups and materials go out
// as batched face records, and position edits as offsets added through Move. The two planar
// methods just work out a plane and hand it to MoveVertsToPlane, which does the moving for both.
// Counts taken from the mesh are clamped to zero or more here, so loops over a mesh with no faces
// or vertices do nothing.
int FaceCount(const Mesh& mesh) { return mesh.numFaces > 0 ? mesh.numFaces : 0; }
int VertCount(const Mesh& mesh) { return mesh.numVerts > 0 ? mesh.numVerts : 0; }

}  // namespace

// Treats smoothing as graph colouring: faces are clustered by angle, then clusters that meet at a
// vertex get different group bits, so shading breaks between them.
void MeshDelta::AutoSmooth(Mesh& mesh, BitArray faces, float angle, AdjFaceList* adjFaces, AdjEdgeList* edges) {
  std::unique_ptr<AdjEdgeList> ownEdges;
  std::unique_ptr<AdjFaceList> ownFaces;
  if (edges == nullptr) {
    ownEdges = std::make_unique<AdjEdgeList>(mesh);
    edges = ownEdges.get();
    // A face list handed in without its edge list is dropped and rebuilt, so that both lists come
    // from the same edges.
    adjFaces = nullptr;
  }
  if (adjFaces == nullptr) {
    ownFaces = std::make_unique<AdjFaceList>(mesh, *edges);
    adjFaces = ownFaces.get();
  }
  FaceClusterList clusters(&mesh, *adjFaces, angle, 1);
  const DWORDTab& clust = clusters.clust;
  const int nc = static_cast<int>(clusters.count);
  const int nf = std::min(FaceCount(mesh), clust.Count());
  // Neighbours found through the edge list may lie past the end of the cluster table; they read as
  // unclustered.
  auto clusterOf = [&clust](DWORD f) { return f < static_cast<DWORD>(clust.Count()) ? clust[f] : UNDEFINED; };

  // The set's clustered faces bucketed by cluster (a counting sort), so that
  // each cluster visits only its own faces.
  std::vector<int> bucketStart(static_cast<std::size_t>(nc) + 1, 0);
  // Counts go one slot to the right so that the running sum yields start positions. Cluster sizes
  // 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5; the empty cluster 1 gets the empty
  // range 2 to 2.
  for (int f = 0; f < nf; ++f)
    if (faces[f] && clust[f] != UNDEFINED) ++bucketStart[clust[f] + 1];
  for (int c = 0; c < nc; ++c) bucketStart[c + 1] += bucketStart[c];
  std::vector<int> bucket(static_cast<std::size_t>(bucketStart[nc]));
  {
    // The write positions advance in a copy, because bucketStart is still needed below to delimit
    // the clusters.
    std::vector<int> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (int f = 0; f < nf; ++f)
      if (faces[f] && clust[f] != UNDEFINED) bucket[static_cast<std::size_t>(fill[clust[f]]++)] = f;
  }

  // Cluster c takes the lowest group that no earlier cluster sharing a
  // vertex with one of c's faces uses.
  std::vector<int> group(static_cast<std::size_t>(nc), 0);
  // Ascending order matters: a cluster looks at the groups of lower-numbered clusters, which are
  // final by then.
  for (int c = 0; c < nc; ++c) {
    DWORD used = 0;
    for (int b = bucketStart[c]; b < bucketStart[c + 1]; ++b) {
      const DWORD f = static_cast<DWORD>(bucket[static_cast<std::size_t>(b)]);
      for (DWORD v : mesh.faces[f].v) {
        if (v >= static_cast<DWORD>(edges->nverts)) continue;
        const DWORDTab& around = edges->list[v];
        for (int k = 0; k < around.Count(); ++k) {
          const MEdge& e = edges->edges[around[k]];
          for (DWORD g : e.f) {
            if (g == UNDEFINED || g == f) continue;
            const DWORD cg = clusterOf(g);
            if (cg < static_cast<DWORD>(c)) used |= 1u << group[cg];
          }
        }
      }
    }
    // Counts the one bits from the bottom up, which gives the lowest free group: used = 1011 in
    // binary gives 2. With all 32 taken the result is 32, too large to shift by, so group 0 is
    // shared instead.
    const int lowest = std::countr_one(used);
    group[static_cast<std::size_t>(c)] = lowest < 32 ? lowest : 0;
  }

  std::vector<FaceSmooth> recs;
  recs.reserve(bucket.size());
  for (int f = 0; f < nf; ++f) {
    if (!faces[f] || clust[f] == UNDEFINED) continue;
    const DWORD o = OutputFaceOf(*this, static_cast<DWORD>(f));
    // The mask spans all 32 bits, so the cluster's single bit replaces the face's former groups
    // instead of joining them.
    if (o != UNDEFINED) recs.push_back(FaceSmooth{o, 0xFFFFFFFFu, 1u << group[clust[f]]});
  }
  FSmooth(recs.data(), static_cast<int>(recs.size()));
}

void MeshDelta::Bevel(Mesh& mesh, BitArray verts, float outline, Tab<Point3>* outlineDir, float height,
                      Tab<Point3>* heightDir) {
  // A null table just switches its term off, while an empty one cancels the whole call before
  // anything is recorded.
  if ((outlineDir != nullptr && outlineDir->Count() == 0) || (heightDir != nullptr && heightDir->Count() == 0)) return;
  vMove.Resize(vMove.Count() + std::min(verts.NumberSet(), VertCount(mesh)));
  const bool outlineTerm = outline != 0.0f && outlineDir != nullptr;
  const bool heightTerm = height != 0.0f && heightDir != nullptr;
  const int n = std::min(verts.GetSize(), VertCount(mesh));
  // One pass per term, or one for both; vertices outside the mesh or
  // deleted by the delta are not moved (nor their directions read).
  auto pass = [&](auto offset) {
    // Direction tables are indexed by mesh vertex v, the recorded move by output vertex o.
    for (int v = 0; v < n; ++v) {
      if (!verts[v]) continue;
      const DWORD o = OutputVertOf(*this, static_cast<DWORD>(v));
      if (o != UNDEFINED) Move(static_cast<int>(o), offset(v));
    }
  };
  if (outlineTerm && heightTerm) {
    pass([&](int v) { return (*outlineDir)[v] * outline + (*heightDir)[v] * height; });
  } else {
    if (outlineTerm) pass([&](int v) { return (*outlineDir)[v] * outline; });
    if (heightTerm) pass([&](int v) { return (*heightDir)[v] * height; });
  }
  // Moved vertices make copied specified normals stale, whichever terms ran.
  ClearFaceNormalIndexMaps(*this);
}

void MeshDelta::MoveVertsToPlane(Mesh& mesh, BitArray verts, const Point3& normal, float offset) {
  const int n = std::min(verts.GetSize(), VertCount(mesh));
  for (int v = 0; v < n; ++v) {
    if (!verts[v]) continue;
    const DWORD o = OutputVertOf(*this, static_cast<DWORD>(v));
    // The factor is the signed distance to the plane, which holds for a unit normal. With normal
    // (0, 0, 1) and offset 5, a vertex at z = 3 moves by +2.
    if (o != UNDEFINED) Move(static_cast<int>(o), normal * (offset - normal % mesh.verts[v]));
  }
  ClearFaceNormalIndexMaps(*this);
}

void MeshDelta::MakeSelFacesPlanar(Mesh& mesh, BitArray faces) {
  const int nf = std::min(faces.GetSize(), FaceCount(mesh));
  Point3 normalSum(0, 0, 0);
  Point3 centreSum(0, 0, 0);
  int k = 0;
  BitArray marked(VertCount(mesh));
  for (int f = 0; f < nf; ++f) {
    if (!faces[f]) continue;
    const Face& face = mesh.faces[f];
    if (!CornersInMesh(mesh, face)) continue;
    const Point3& p0 = mesh.verts[face.v[0]];
    const Point3& p1 = mesh.verts[face.v[1]];
    const Point3& p2 = mesh.verts[face.v[2]];
    // A corner at NaN or infinity would carry into every vertex moved.
    if (!IsFinite(p0) || !IsFinite(p1) || !IsFinite(p2)) continue;
    // The cross product is left unnormalised: its length is twice the triangle's area, so large
    // faces weigh more in the plane's normal.
    normalSum += (p1 - p0) ^ (p2 - p1);
    centreSum += p0 + p1 + p2;
    ++k;
    // A bit set keeps a vertex shared by several faces from being moved more than once.
    for (DWORD v : face.v) marked.Set(static_cast<int>(v));
  }
  if (k == 0) return;
  // Three corners were added per face, so a vertex shared by two counted faces pulls the centre
  // twice.
  const Point3 centre = centreSum / (3.0f * static_cast<float>(k));
  const Point3 n = normalSum.Normalize();
  MoveVertsToPlane(mesh, marked, n, n % centre);
}

void MeshDelta::MakeSelVertsPlanar(Mesh& mesh, BitArray verts) {
  const int nv = VertCount(mesh);
  std::vector<Point3> normalSum(static_cast<std::size_t>(nv), Point3(0, 0, 0));
  std::vector<int> faceCount(static_cast<std::size_t>(nv), 0);
  const int nf = FaceCount(mesh);
  for (int f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    if (!CornersInMesh(mesh, face)) continue;
    // One chosen corner is enough for a face to contribute its normal.
    if (!verts[static_cast<int>(face.v[0])] && !verts[static_cast<int>(face.v[1])] &&
        !verts[static_cast<int>(face.v[2])])
      continue;
    const Point3& p0 = mesh.verts[face.v[0]];
    const Point3& p1 = mesh.verts[face.v[1]];
    const Point3& p2 = mesh.verts[face.v[2]];
    if (!IsFinite(p0) || !IsFinite(p1) || !IsFinite(p2)) continue;
    // Unlike in MakeSelFacesPlanar, faces count equally here whatever their area.
    const Point3 unit = ((p1 - p0) ^ (p2 - p1)).Normalize();
    for (DWORD v : face.v) {
      if (!verts[static_cast<int>(v)]) continue;
      normalSum[v] += unit;
      ++faceCount[v];
    }
  }
  Point3 centreSum(0, 0, 0);
  Point3 n(0, 0, 0);
  int k = 0;
  const int limit = std::min(verts.GetSize(), nv);
  for (int v = 0; v < limit; ++v) {
    if (!verts[v] || !IsFinite(mesh.verts[v])) continue;
    centreSum += mesh.verts[v];
    // Averaging per vertex first keeps a vertex with many faces from dominating. Unit normals (0,
    // 0, 1) and (1, 0, 0) contribute (0.5, 0, 0.5). A vertex without counted faces still shifts
    // the centre.
    if (faceCount[static_cast<std::size_t>(v)] > 0)
      n += normalSum[static_cast<std::size_t>(v)] / static_cast<float>(faceCount[static_cast<std::size_t>(v)]);
    ++k;
  }
  if (k == 0) return;
  const Point3 centre = centreSum / static_cast<float>(k);
  n = n.Normalize();
  MoveVertsToPlane(mesh, verts, n, n % centre);
}

void MeshDelta::RestrictMatIDs(Mesh& mesh, int n) {
  // Also keeps the modulo below from dividing by zero.
  if (n < 1) return;
  const int nf = FaceCount(mesh);
  std::vector<FaceChange> recs;
  for (int f = 0; f < nf; ++f) {
    const DWORD id = mesh.faces[f].flags >> FaceMatIdShift;
    // Ids already in range need no record; with n = 4, id 3 stays and id 6 becomes 2.
    if (id < static_cast<DWORD>(n)) continue;
    const DWORD o = OutputFaceOf(*this, static_cast<DWORD>(f));
    if (o != UNDEFINED)
      recs.push_back(FaceChange{o, FaceChangeMaterial, (id % static_cast<DWORD>(n)) << FaceChangeMatIdShift});
  }
  FChange(recs.data(), static_cast<int>(recs.size()));
}

// An edge index is three times the face plus the edge's number in it: 7 means edge 1 of face 2,
// flag bit 2. Without adjFaces the neighbour's flag is left alone.
void MeshDelta::SetSingleEdgeVis(Mesh& mesh, DWORD edge, int visible, AdjFaceList* adjFaces) {
  const DWORD f = edge / 3;
  const int j = static_cast<int>(edge % 3);
  const DWORD bit = 1u << j;
  const DWORD of = OutputFaceOf(*this, f);
  if (of != UNDEFINED) FChange(of, bit, visible ? bit : 0);
  if (adjFaces == nullptr) return;
  const DWORD other = adjFaces->list[static_cast<INT_PTR>(f)].f[j];
  // A face table of another mesh may name faces this mesh lacks.
  if (other == UNDEFINED || f >= static_cast<DWORD>(FaceCount(mesh)) || other >= static_cast<DWORD>(FaceCount(mesh)))
    return;
  const Face& face = mesh.faces[f];
  // The neighbour numbers the shared edge in its own way, so its bit is looked up by the two end
  // vertices.
  const DWORD k = mesh.faces[other].GetEdgeIndex(face.v[j], face.v[(j + 1) % 3]);
  const DWORD otherBit = 1u << k;
  const DWORD oo = OutputFaceOf(*this, other);
  if (oo != UNDEFINED) FChange(oo, otherBit, visible ? otherBit : 0);
}
