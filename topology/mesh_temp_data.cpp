// The cached editing data of a mesh and the chamfer data.
#include "mesh_temp_data.h"

#include <algorithm>

#include "cluster_geometry.h"
#include "debug_print.h"
#include "mesh.h"
#include "soft_selection.h"
#include "topology/corner_sets.h"
#include "topology/topology_scratch.h"
#include "util_exceptions.h"

using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ReadableVerts;

namespace {

// The kind of clusters a selection level names: MESH_EDGE, MESH_FACE, or 0
// for the levels without clusters.
int ClusterKind(DWORD sl) {
  // Any level other than edge, object and vertex gets MESH_FACE, so tables cached for one
  // face-like level also serve the others.
  if (sl == static_cast<DWORD>(MESH_EDGE)) return MESH_EDGE;
  if (sl == static_cast<DWORD>(MESH_OBJECT) || sl == static_cast<DWORD>(MESH_VERTEX)) return 0;
  return MESH_FACE;
}

// Takes the pointer by reference and nulls it, because the getters below read a non-null cache
// pointer as "already built". A null pointer may be passed.
template <class T>
void Free(T*& p) {
  delete p;
  p = nullptr;
}

// A table of n entries, each `value`.
template <class T>
Tab<T>* NewTable(int n, const T& value) {
  auto* t = new Tab<T>;
  // A negative n gives an empty table rather than a negative count.
  t->SetCount(n > 0 ? n : 0);
  for (int i = 0; i < t->Count(); ++i) (*t)[i] = value;
  return t;
}

// A copy of a selection read through the mesh's const form, so that a mesh
// without one gets none made; empty when there is none.
BitArray SelectionOf(const BitArray* sel) { return sel != nullptr ? *sel : BitArray(); }

// An exact comparison: zero marks "no direction" here, so even a tiny non-zero vector counts as a
// direction.
bool IsZero(const Point3& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

}  // namespace

// ---- MeshChamferData ------------------------------------------------------------

MeshChamferData::~MeshChamferData() {
  // mdir comes from new[] in InitToMesh, so it needs delete[]; the element destructors release the
  // per-channel tables.
  delete[] mdir;
  mdir = nullptr;
}

// With keep, the limits of surviving vertices stay and new ones start at 0: going from 4 to 6
// vertices clears entries 4 and 5. Without keep all limits are cleared, but the directions of
// surviving vertices are left as they were.
void MeshChamferData::setNumVerts(int count, bool keep, int reserveExtra) {
  if (count < 0) count = 0;
  const int old = vmax.Count();
  // The reserve counts from the old size and matters only when it exceeds the growth itself: from
  // 100 to 110 with reserveExtra 50, both tables get room for 150.
  if (count > old && reserveExtra > count - old) {
    const int room = old + reserveExtra;
    // vdir is not assumed to be as long as vmax; the max keeps the requested capacity from falling
    // below the entries it already holds.
    if (vdir.Capacity() < room) vdir.Resize(std::max(room, vdir.Count()));
    if (vmax.Capacity() < room) vmax.Resize(room);
  }
  // New entries of a Tab are zeroed, so new directions read (0, 0, 0): the
  // debug print reads every direction.
  vdir.SetCount(count);
  vmax.SetCount(count);
  for (int i = keep ? old : 0; i < count; ++i) vmax[i] = 0.0f;
}

// Sizes the data to the mesh. Vertex limits from earlier use survive, since keep is true, while
// the numbered map channels start again from new tables.
void MeshChamferData::InitToMesh(const Mesh& mesh) {
  setNumVerts(ReadableVerts(mesh), true, 0);
  delete[] mdir;
  // Pointer and count are cleared before the allocation: if new throws, the destructor does not
  // delete the old array a second time and MDir rejects the numbered channels.
  mdir = nullptr;
  numMapDirs_ = 0;
  const int maps = mesh.getNumMaps();
  if (maps > 0) {
    mdir = new Tab<Point3>[maps];
    numMapDirs_ = maps;
  }
  // Starts at -2 to take in the two hidden channels. numMapDirs_ must be set by now, as MDir
  // checks channels from 0 up against it.
  for (int mp = -2; mp < maps; ++mp) {
    if (!mesh.mapSupport(mp)) continue;
    const int n = mesh.getNumMapVerts(mp);
    if (n <= 0) continue;
    Tab<Point3>& dirs = MDir(mp);
    dirs.SetCount(n);
    for (int i = 0; i < n; ++i) dirs[i] = Point3(0, 0, 0);
  }
}

Tab<Point3>& MeshChamferData::MDir(int mapChannel) {
  // The hidden channels have their own small array: channel -1 maps to index 0 and channel -2 to
  // index 1.
  if (mapChannel == -1 || mapChannel == -2) return hmdir[-1 - mapChannel];
  if (mapChannel < 0 || mapChannel >= numMapDirs_)
    throw VornSDK::Util::TabOutOfRangeException(VornSDK::Util::kTabIndexMessage);
  return mdir[mapChannel];
}

void MeshChamferDataDebugPrint(MeshChamferData& data, int numMaps) {
  DebugPrint("MeshChamferData: %d vertices\n", data.vdir.Count());
  for (int i = 0; i < data.vdir.Count(); ++i) {
    const Point3& d = data.vdir[i];
    // The two tables may differ in length; a vertex without a limit reads as 0 and is skipped
    // below.
    const float limit = i < data.vmax.Count() ? data.vmax[i] : 0.0f;
    if (IsZero(d) || limit == 0.0f) continue;
    DebugPrint("    Vertex %3d: direction (%f, %f, %f), maximum %f\n", i, d.x, d.y, d.z, limit);
  }
  // Clamped to the allocated channels, because MDir throws for a channel beyond them.
  const int last = std::min(numMaps, data.NumMapDirs());
  for (int mp = -2; mp < last; ++mp) {
    const Tab<Point3>& dirs = data.MDir(mp);
    if (dirs.Count() == 0) continue;
    DebugPrint("\n  Map Data, channel %d:\n", mp);
    for (int i = 0; i < dirs.Count(); ++i) {
      const Point3& d = dirs[i];
      if (!IsZero(d)) DebugPrint("    Map Vertex %3d: direction (%f, %f, %f)\n", i, d.x, d.y, d.z);
    }
  }
}

// ---- MeshTempData: adjacency, clusters, normals ------------------------------------

MeshTempData::~MeshTempData() { freeAll(); }

// Built on first use and kept until the topology is invalidated. The list belongs to this object,
// so callers must not delete it. The result is null if there is no mesh and nothing cached.
AdjEdgeList* MeshTempData::AdjEList() {
  if (edgeListCache == nullptr && mesh != nullptr) edgeListCache = new AdjEdgeList(*mesh, 0);
  return edgeListCache;
}

AdjFaceList* MeshTempData::AdjFList() {
  if (faceAdjCache != nullptr || mesh == nullptr) return faceAdjCache;
  // Cannot be null here: the mesh was checked above, and AdjEList then returns a list or throws.
  AdjEdgeList* edges = AdjEList();
  faceAdjCache = new AdjFaceList(*mesh, *edges);
  return faceAdjCache;
}

// The clusters reflect the face selection at the time of the build, which is why Invalidate drops
// them on a selection change as well as on a topology change.
FaceClusterList* MeshTempData::FaceClusters() {
  if (faceClusterCache != nullptr || mesh == nullptr) return faceClusterCache;
  AdjFaceList* adj = AdjFList();
  BitArray sel = SelectionOf(static_cast<const Mesh*>(mesh)->FaceSel());
  faceClusterCache = new FaceClusterList(sel, *adj);
  return faceClusterCache;
}

EdgeClusterList* MeshTempData::EdgeClusters() {
  if (edgeClusterCache != nullptr || mesh == nullptr) return edgeClusterCache;
  AdjEdgeList* edges = AdjEList();
  BitArray sel = SelectionOf(static_cast<const Mesh*>(mesh)->EdgeSel());
  edgeClusterCache = new EdgeClusterList(*mesh, sel, *edges);
  return edgeClusterCache;
}

// One table serves both kinds, and vertexClusterKind_ tells which it holds. Asking for the other
// kind deletes the table, so a pointer from an earlier call with that other kind must not be used
// any more.
Tab<DWORD>* MeshTempData::VertexClusters(DWORD sl) {
  const int kind = ClusterKind(sl);
  if (kind == 0 || mesh == nullptr) return nullptr;
  if (vertexClusterCache != nullptr && vertexClusterKind_ == kind) return vertexClusterCache;
  Free(vertexClusterCache);
  // Reset before the build, so that a throw leaves a null table with kind 0 and the next call
  // starts afresh.
  vertexClusterKind_ = 0;
  auto* table = new Tab<DWORD>;
  try {
    if (kind == MESH_EDGE)
      EdgeClusters()->MakeVertCluster(*mesh, *table);
    else
      FaceClusters()->MakeVertCluster(*mesh, *table);
  } catch (...) {
    delete table;
    throw;
  }
  vertexClusterCache = table;
  vertexClusterKind_ = kind;
  return table;
}

// Normals and centers are filled together in one call and share one kind tag. Switching kind
// refills the same tables in place: a pointer kept from before stays valid, but its contents now
// belong to the other kind.
Tab<Point3>* MeshTempData::ClusterNormals(DWORD sl) {
  const int kind = ClusterKind(sl);
  if (kind == 0 || mesh == nullptr) return nullptr;
  if (clusterNormalCache != nullptr && clusterCenterCache != nullptr && clusterNormalKind_ == kind)
    return clusterNormalCache;
  // Kind 0 during the refill means that a throw leaves tables which match no kind, so the next
  // call computes them again.
  clusterNormalKind_ = 0;
  if (clusterNormalCache == nullptr) clusterNormalCache = new Tab<Point3>;
  if (clusterCenterCache == nullptr) clusterCenterCache = new Tab<Point3>;
  if (kind == MESH_EDGE)
    EdgeClusters()->GetNormalsCenters(*mesh, *clusterNormalCache, *clusterCenterCache);
  else
    FaceClusters()->GetNormalsCenters(*mesh, *clusterNormalCache, *clusterCenterCache);
  clusterNormalKind_ = kind;
  return clusterNormalCache;
}

Tab<Point3>* MeshTempData::ClusterCenters(DWORD sl) {
  // Called for its side effect: ClusterNormals also fills the center table.
  return ClusterNormals(sl) != nullptr ? clusterCenterCache : nullptr;
}

// Builds nothing itself. It reads the normals and centers of whichever kind was cached last, so
// ClusterNormals or ClusterCenters must run first for the wanted level. Without those tables, or
// for an id out of range, the default-constructed matrix comes back.
Matrix3 MeshTempData::ClusterTM(int cluster) {
  Matrix3 tm;
  if (clusterNormalCache == nullptr || clusterCenterCache == nullptr) return tm;
  if (cluster < 0 || cluster >= clusterNormalCache->Count()) return tm;
  MatrixFromNormal((*clusterNormalCache)[cluster].Normalize(), tm);
  tm.SetTrans((*clusterCenterCache)[cluster]);
  return tm;
}

Tab<Point3>* MeshTempData::VertexNormals() {
  if (vertexNormalCache != nullptr || mesh == nullptr) return vertexNormalCache;
  // Filled through a local pointer and cached only on success, so a throw cannot leave a
  // half-filled table that later calls would take as finished.
  auto* table = new Tab<Point3>;
  try {
    AverageVertexNormals(*mesh, *table);
  } catch (...) {
    delete table;
    throw;
  }
  vertexNormalCache = table;
  return table;
}

// ---- distances and weights ---------------------------------------------------------

Tab<float>* MeshTempData::ClusterDist(DWORD sl, int cluster, int useEdgeDist, int edgeSteps) {
  const int kind = ClusterKind(sl);
  if (kind == 0 || mesh == nullptr) return nullptr;
  // Only the kind is compared. Other values of useEdgeDist or edgeSteps still get the stored
  // distances until InvalidateDistances or Invalidate drops them.
  if (clusterDistCache != nullptr && kind == clusterDistKind_) {
    if (cluster < 0 || cluster >= clusterDistCache->Count()) return nullptr;
    return (*clusterDistCache)[cluster];
  }
  Tab<DWORD>* vertClust = VertexClusters(sl);
  if (vertClust == nullptr) return nullptr;
  freeClusterDist();
  const int n = static_cast<int>(kind == MESH_EDGE ? EdgeClusters()->count : FaceClusters()->count);
  clusterDistCache = new Tab<Tab<float>*>;
  clusterDistCache->SetCount(n);  // null entries, filled below
  // The table is already reachable through the member, so if an allocation throws midway,
  // freeClusterDist can still release the entries made so far and pass over the null ones.
  for (int c = 0; c < n; ++c) (*clusterDistCache)[c] = new Tab<float>;
  clusterDistKind_ = kind;
  if (n > 0) {
    const DWORD* vc = vertClust->Count() > 0 ? vertClust->Addr(0) : nullptr;
    Tab<float>** dist = clusterDistCache->Addr(0);
    if (useEdgeDist)
      ClustDistances(*mesh, static_cast<DWORD>(n), vc, dist, edgeSteps, AdjEList());
    else
      ClustDistances(*mesh, static_cast<DWORD>(n), vc, dist);
  }
  // Checked after the build, so an id out of range returns null but still leaves the distances of
  // all clusters cached.
  if (cluster < 0 || cluster >= n) return nullptr;
  return (*clusterDistCache)[cluster];
}

Tab<float>* MeshTempData::SelectionDist(int useEdgeDist, int edgeSteps, float falloff) {
  // A table computed for a larger falloff also answers a smaller one: one made for 50 is returned
  // for 20. It may then hold distances above 20, which the caller has to filter, as VSWeight does.
  if (selectionDistCache != nullptr && cachedFalloff >= falloff) return selectionDistCache;
  if (mesh == nullptr) return nullptr;
  const int nv = ReadableVerts(*mesh);
  // A changed vertex count makes the old table unusable; otherwise its storage is reused for the
  // larger falloff.
  if (selectionDistCache != nullptr && selectionDistCache->Count() != nv) Free(selectionDistCache);
  if (selectionDistCache == nullptr) selectionDistCache = NewTable(nv, -1.0f);
  Tab<float>& dist = *selectionDistCache;
  if (nv > 0) {
    if (useEdgeDist) {
      SelectionDistance(*mesh, dist.Addr(0), edgeSteps, AdjEList());
    } else {
      const BitArray sel = mesh->VertexTempSel();
      SelectionDistance(mesh->verts, nv, static_cast<int>(sizeof(Point3)), sel, dist.Addr(0), falloff);
    }
  }
  if (falloff > cachedFalloff) cachedFalloff = falloff;
  // Vertices nothing reached read as lying at the falloff.
  for (int v = 0; v < dist.Count(); ++v)
    if (dist[v] == -1.0f) dist[v] = cachedFalloff;
  return selectionDistCache;
}

Tab<float>* MeshTempData::VSWeight(int useEdgeDist, int edgeSteps, int ignoreBackfacing, float falloff, float s1,
                                   float s2) {
  // A cached result is returned whatever the parameters are; InvalidateAffectRegion must come
  // first when the falloff, the curve values or the backfacing option change.
  if (weightCache != nullptr || mesh == nullptr) return weightCache;
  Tab<float>* dist = SelectionDist(useEdgeDist, edgeSteps, falloff);
  const BitArray sel = mesh->VertexTempSel();
  const int nv = ReadableVerts(*mesh);
  weightCache = NewTable(nv, 0.0f);
  if (nv == 0) return weightCache;
  Point3 facing(0, 0, 0);
  Tab<Point3>* normals = nullptr;
  if (ignoreBackfacing) {
    normals = VertexNormals();
    for (int v = 0; v < nv; ++v)
      if (sel[v]) facing += (*normals)[v];
    // The unit direction of the summed normals of the selected vertices, standing for the side the
    // selection faces.
    facing = facing.Normalize();
  }
  Tab<float>& w = *weightCache;
  for (int v = 0; v < nv; ++v) {
    if (sel[v]) {
      w[v] = 1.0f;
      continue;
    }
    const float d = (*dist)[v];
    // The distance table may have been made for a larger falloff: with a falloff of 20, an entry
    // of 40 keeps weight 0.
    if (d < 0.0f || d > falloff) continue;
    // A negative dot product means the vertex faces away: facing (0, 0, 1) against normal (0, 0,
    // -1) gives -1, and the weight stays 0.
    if (ignoreBackfacing && facing % (*normals)[v] < 0.0f) continue;
    w[v] = AffectRegionFunction(d, falloff, s1, s2);
  }
  return weightCache;
}

// ---- extrusion and outline directions ----------------------------------------------

Tab<Point3>* MeshTempData::FaceExtDir(int extrusionType) {
  // This cache is shared with EdgeExtDir. Whichever runs first decides the contents, for any
  // extrusionType, until freeBevelInfo or freeAll.
  if (extrusionDirCache != nullptr || mesh == nullptr) return extrusionDirCache;
  const int nv = ReadableVerts(*mesh);
  if (extrusionType != 1) {
    // A copy, not the cached table itself: both caches are freed separately, so sharing one table
    // would delete it twice.
    extrusionDirCache = new Tab<Point3>(*VertexNormals());
    return extrusionDirCache;
  }
  Tab<Point3>* normals = ClusterNormals(MESH_FACE);
  Tab<DWORD>* vertClust = normals != nullptr && normals->Count() > 0 ? VertexClusters(MESH_FACE) : nullptr;
  auto* dirs = NewTable(nv, Point3(0, 0, 0));
  if (vertClust != nullptr) {
    for (int v = 0; v < nv; ++v) {
      const DWORD c = (*vertClust)[v];
      // Vertices outside the clusters keep (0, 0, 0) and so do not move.
      if (c != UNDEFINED) (*dirs)[v] = (*normals)[static_cast<int>(c)];
    }
  }
  extrusionDirCache = dirs;
  return dirs;
}

// edgeDirs holds one direction per face side, at 3 * face + side, and is changed in place: the
// sides of shared edges are merged before the vertex directions are summed.
Tab<Point3>* MeshTempData::EdgeExtDir(Tab<Point3>* edgeDirs, int extrusionType) {
  if (extrusionDirCache != nullptr) return extrusionDirCache;
  if (edgeDirs == nullptr || edgeDirs->Count() == 0 || mesh == nullptr) return nullptr;
  AdjEdgeList* edges = AdjEList();
  if (edges->edges.Count() == 0) return nullptr;
  const Face* faces = mesh->faces;
  const Point3* verts = mesh->verts;
  Tab<Point3>& ed = *edgeDirs;

  // The two sides of an edge between two faces take one direction, half
  // the unit sum of theirs. Where they nearly cancel (the faces fold back
  // on each other), their cross products with the edge give the direction.
  for (int i = 0; i < edges->edges.Count(); ++i) {
    const MEdge& e = edges->edges[i];
    if (e.f[0] == UNDEFINED || e.f[1] == UNDEFINED) continue;
    const int j0 = e.EdgeIndex(faces, 0);
    // For example, side 2 of face 5 is entry 17.
    const int i0 = static_cast<int>(3 * e.f[0]) + j0;
    const int i1 = static_cast<int>(3 * e.f[1]) + e.EdgeIndex(faces, 1);
    const Point3 d0 = ed[i0], d1 = ed[i1];
    if (IsZero(d0) || IsZero(d1)) continue;
    Point3 s = d0 + d1;
    const Point3 along = verts[e.v[1]] - verts[e.v[0]];
    // The sum counts as cancelled below a length of 0.1. The edge must have a usable length too,
    // since it is normalized next.
    if (s.LengthSquared() < 0.01f && along.Length() > 0.001f) {
      Point3 t = along.Normalize();
      const Face& f0 = faces[e.f[0]];
      // The cross products depend on the sense of the edge, so it is turned to run the way face 0
      // winds.
      if (!(f0.v[j0] == e.v[0] && f0.v[(j0 + 1) % 3] == e.v[1])) t = -t;
      // With t (0, 1, 0), d0 (1, 0, 0) and d1 (-1, 0, 0), both products are (0, 0, -1); after
      // normalizing and halving, each side gets (0, 0, -0.5).
      s = (t ^ d0) + (d1 ^ t);
    }
    // Half a unit for each side, so an edge with both sides selected adds one unit in total to the
    // sums below.
    ed[i0] = ed[i1] = s.Normalize() * 0.5f;
  }

  const int nv = ReadableVerts(*mesh);
  auto* dirs = NewTable(nv, Point3(0, 0, 0));
  try {
    if (extrusionType == 1) {
      EdgeClusterList* clusters = EdgeClusters();
      Tab<Point3> sums;
      sums.SetCount(static_cast<int>(clusters->count));
      for (int i = 0; i < clusters->clust.Count(); ++i) {
        const DWORD c = clusters->clust[i];
        // clust is indexed by face side just like ed; sides outside the clusters are left out.
        if (c != UNDEFINED) sums[static_cast<int>(c)] += ed[i];
      }
      for (int c = 0; c < sums.Count(); ++c) sums[c] = sums[c].Normalize();
      // Edge clusters, whatever level the vertex clusters were last built
      // for: their ids index the sums.
      Tab<DWORD>& vertClust = *VertexClusters(MESH_EDGE);
      for (int v = 0; v < nv; ++v) {
        const DWORD c = vertClust[v];
        if (c != UNDEFINED) (*dirs)[v] = sums[static_cast<int>(c)];
      }
    } else {
      const BitArray* sel = static_cast<const Mesh*>(mesh)->EdgeSel();
      const int nf = ReadableFaces(*mesh);
      const DWORD limit = static_cast<DWORD>(nv);
      for (int i = 0; sel != nullptr && i < 3 * nf; ++i) {
        if (!(*sel)[i]) continue;
        const Face& f = faces[i / 3];
        // The two ends of the side, wrapping at the last corner: side 2 runs from corner 2 to
        // corner 0.
        for (DWORD v : {f.v[i % 3], f.v[(i % 3 + 1) % 3]})
          if (v < limit) (*dirs)[static_cast<int>(v)] += ed[i];
      }
      for (int v = 0; v < nv; ++v)
        if (!IsZero((*dirs)[v])) (*dirs)[v] = (*dirs)[v].Normalize();
    }
  } catch (...) {
    delete dirs;
    throw;
  }
  extrusionDirCache = dirs;
  return dirs;
}

Tab<Point3>* MeshTempData::OutlineDir(int extrusionType) {
  if (outlineDirCache != nullptr) return outlineDirCache;
  if (mesh == nullptr || ReadableFaces(*mesh) == 0) return nullptr;
  const int nv = ReadableVerts(*mesh);
  if (extrusionType == 1) {
    FaceClusterList* clusters = FaceClusters();
    Tab<Point3>* normals = ClusterNormals(MESH_FACE);
    auto* dirs = new Tab<Point3>;
    try {
      clusters->GetOutlineVectors(*mesh, *AdjFList(), *normals, *dirs);
    } catch (...) {
      delete dirs;
      throw;
    }
    outlineDirCache = dirs;
    return dirs;
  }

  // A mesh without edges (every face degenerate) has no border to move:
  // every direction stays (0, 0, 0).
  auto* dirs = NewTable(nv, Point3(0, 0, 0));
  AdjEdgeList* edges = AdjEList();
  const BitArray* sel = static_cast<const Mesh*>(mesh)->FaceSel();
  // A missing face counts as unselected, so an open edge of a selected face is part of the border.
  auto selected = [&](DWORD f) { return f != UNDEFINED && sel != nullptr && (*sel)[static_cast<int>(f)] != 0; };
  const Face* faces = mesh->faces;
  const Point3* verts = mesh->verts;
  VornMeshDetail::ScratchArray<int> count(static_cast<std::size_t>(nv));
  count.Fill(0);
  for (int i = 0; i < edges->edges.Count(); ++i) {
    const MEdge& e = edges->edges[i];
    const bool s0 = selected(e.f[0]), s1 = selected(e.f[1]);
    // Both sides selected is interior and neither is outside; the border has exactly one.
    if (s0 == s1) continue;
    const int side = s0 ? 0 : 1;
    const DWORD f = e.f[side];
    const int j = e.EdgeIndex(faces, side);
    const Point3 d = verts[faces[f].v[(j + 1) % 3]] - verts[faces[f].v[j]];
    // Edge direction times face normal points away from the face: for the counterclockwise
    // triangle (0,0,0), (1,0,0), (0,1,0), the first edge gives (1,0,0) ^ (0,0,1) = (0,-1,0). A
    // zero product, from a degenerate face or edge, is skipped.
    const Point3 cross = d ^ mesh->FaceNormal(f, 0);
    if (cross.Length() == 0.0f) continue;
    // The in-plane perpendicular of the edge, pointing out of the selection.
    const Point3 w = cross.Normalize();
    for (DWORD a : e.v) {
      Point3& dir = (*dirs)[static_cast<int>(a)];
      // Counts the border edges met so far at this vertex. For two at a right angle, (1,0,0) and
      // (0,1,0), the miter is (1,1,0) / 1, which moves both edges out by a full unit. The 0.001
      // floor avoids dividing by zero when the two are opposite. From the third edge on, the
      // result is a unit-length running average.
      int& k = count[a];
      if (k == 0)
        dir = w;
      else if (k == 1)
        dir = (dir + w) / std::max(0.001f, dir % w + 1.0f);  // the miter of the two
      else
        dir = (dir * static_cast<float>(k) + w).Normalize();
      ++k;
    }
  }
  outlineDirCache = dirs;
  return dirs;
}

// Made empty and without looking at the mesh; InitToMesh has to size it. Invalidate leaves it
// alone, so it lasts until freeChamferData or freeAll.
MeshChamferData* MeshTempData::ChamferData() {
  if (chamferDataCache == nullptr) chamferDataCache = new MeshChamferData;
  return chamferDataCache;
}

// ---- invalidation --------------------------------------------------------------------

void MeshTempData::Invalidate(DWORD partsChanged) {
  // Each group below frees what was derived from the changed channels. Pointers obtained earlier
  // from the getters for those tables are dead afterwards.
  const DWORD p = partsChanged & 0xFF;
  if (p & (MeshChannelTopo | MeshChannelSelection)) {
    Free(faceClusterCache);
    Free(edgeClusterCache);
  }
  if (p & (MeshChannelTopo | MeshChannelSelection | MeshChannelSelLevel)) {
    Free(vertexClusterCache);
    vertexClusterKind_ = 0;
  }
  if (p & (MeshChannelTopo | MeshChannelGeom | MeshChannelSelection | MeshChannelSelLevel)) {
    Free(clusterCenterCache);
    Free(clusterNormalCache);
    clusterNormalKind_ = 0;
    freeClusterDist();
    Free(selectionDistCache);
    Free(weightCache);
    // Must go back together with the distances: a leftover 50 would make SelectionDist mark
    // unreached vertices with 50 in a new table made for 20.
    cachedFalloff = -1.0f;
  }
  if (p & (MeshChannelTopo | MeshChannelGeom)) Free(vertexNormalCache);
  if (p & MeshChannelTopo) {
    Free(edgeListCache);
    Free(faceAdjCache);
  }
}

void MeshTempData::InvalidateDistances() {
  freeClusterDist();
  Free(selectionDistCache);
  Free(weightCache);
  cachedFalloff = -1.0f;
}

// Drops the weights but keeps the distances, so a change of curve shape does not cost a new
// distance pass.
void MeshTempData::InvalidateAffectRegion() { Free(weightCache); }

void MeshTempData::freeClusterDist() {
  if (clusterDistCache != nullptr) {
    // The table holds plain pointers and does not delete what they point to, so the entries go
    // first.
    for (int c = 0; c < clusterDistCache->Count(); ++c) delete (*clusterDistCache)[c];
    Free(clusterDistCache);
  }
  clusterDistKind_ = 0;
}

void MeshTempData::freeBevelInfo() {
  Free(extrusionDirCache);
  Free(outlineDirCache);
}

void MeshTempData::freeChamferData() { Free(chamferDataCache); }

// Leaves the mesh pointer alone and all caches null, so the getters can build them again
// afterwards.
void MeshTempData::freeAll() {
  Free(edgeListCache);
  Free(faceAdjCache);
  Free(edgeClusterCache);
  Free(faceClusterCache);
  Free(vertexClusterCache);
  Free(clusterNormalCache);
  Free(clusterCenterCache);
  Free(vertexNormalCache);
  freeClusterDist();
  Free(selectionDistCache);
  Free(weightCache);
  Free(extrusionDirCache);
  Free(outlineDirCache);
  freeChamferData();
  vertexClusterKind_ = clusterNormalKind_ = 0;
  cachedFalloff = -1.0f;
}
