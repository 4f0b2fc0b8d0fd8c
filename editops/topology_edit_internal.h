// Internal: what the operations that copy, separate, merge and reorient
// faces share: the reset to the mesh, a bounded reader of one of the mesh's
// map channels, the walk over the map channels a delta holds, and the face
// normal map of a delta.
// Not installed.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "face_normal_index_map.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// The delta then holds no operation and is made for `mesh`: its input,
// internal and output indices are the mesh's.
inline void ResetDeltaToMesh(MeshDelta& d, const Mesh& mesh) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
}

inline DWORD MeshFaceCount(const Mesh& mesh) {
  return mesh.faces != nullptr && mesh.numFaces > 0 ? static_cast<DWORD>(mesh.numFaces) : 0;
}
inline DWORD MeshVertCount(const Mesh& mesh) {
  return mesh.verts != nullptr && mesh.numVerts > 0 ? static_cast<DWORD>(mesh.numVerts) : 0;
}

// Map channel mp of a mesh as the editing operations read it: a face
// beyond the channel's map faces has no map face, and a corner at or beyond
// its map vertices names none. A channel the mesh lacks has neither.
struct MeshMapReader {
  const TVFace* faces = nullptr;
  const Point3* verts = nullptr;
  DWORD numFaces = 0;
  DWORD numVerts = 0;

  MeshMapReader(const Mesh& mesh, int mp) {
    if (!mesh.mapSupport(mp)) return;
    faces = mesh.mapFaces(mp);
    verts = mesh.mapVerts(mp);
    const int nf = mesh.getNumMapFaces(mp), nv = mesh.getNumMapVerts(mp);
    numFaces = faces != nullptr && nf > 0 ? static_cast<DWORD>(nf) : 0;
    numVerts = verts != nullptr && nv > 0 ? static_cast<DWORD>(nv) : 0;
  }
  // The map face of face f, or null.
  const TVFace* Face(DWORD f) const { return f < numFaces ? faces + f : nullptr; }
  bool Names(DWORD t) const { return t < numVerts; }
};

// The indices below n whose bits `set` holds, ascending.
inline std::vector<DWORD> SetIndices(const BitArray& set, DWORD n) {
  std::vector<DWORD> out;
  const DWORD end = std::min(n, static_cast<DWORD>(set.GetSize() > 0 ? set.GetSize() : 0));
  for (DWORD i = 0; i < end; ++i)
    if (set[static_cast<int>(i)]) out.push_back(i);
  return out;
}

// Calls fn(mp) for every map channel `d` holds, in the order -2, -1, 0, 1...
template <class Fn>
void ForEachHeldMap(const MeshDelta& d, Fn&& fn) {
  const int n = d.mapSupport.GetSize();
  for (int mp = -2; mp < n; ++mp)
    if (d.GetMapSupport(mp)) fn(mp);
}

// The delta's face normal map, appended to its interface list when it has
// none.
inline FaceNormalIndexMapInterface& FaceNormalMapOf(MeshDelta& d) {
  if (auto* maps = dynamic_cast<FaceNormalIndexMapInterface*>(d.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID)))
    return *maps;
  auto made = std::make_unique<FaceNormalIndexMapInterface>();
  d.AddInterface(made.get());
  return *made.release();
}

}  // namespace VornMeshDetail
