// Internal: how the editing operations that split or add faces read a mesh.
// They visit the map channels a delta holds in one fixed order (-2, -1, 0,
// 1, ...), and read the mesh's corners and map faces only where they exist:
// a face whose corner names no vertex is left alone, a face the channel has
// no map face for gets default map faces (filled in when the delta is
// applied), and a map corner that names no map vertex is UNDEFINED and reads as
// (0, 0, 0).
// Not installed.
#pragma once

#include <vector>

#include "editops/editops_internal.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// The map channels `d` holds, in visiting order.
inline std::vector<int> HeldChannels(const MeshDelta& d) {
  std::vector<int> out;
  for (int mp = -2; mp < d.mapSupport.GetSize(); ++mp)
    if (d.GetMapSupport(mp)) out.push_back(mp);
  return out;
}

// Whether face f exists and its three corners name vertices of the mesh.
inline bool FaceUsable(const Mesh& mesh, DWORD f) {
  return f < static_cast<DWORD>(mesh.numFaces > 0 ? mesh.numFaces : 0) && CornersInMesh(mesh, mesh.faces[f]);
}

// One map channel of the mesh, read within its arrays.
struct MapReader {
  const Point3* mv = nullptr;
  const TVFace* mf = nullptr;
  DWORD nmv = 0;
  DWORD nmf = 0;

  MapReader(const Mesh& mesh, int mp) {
    if (!mesh.mapSupport(mp)) return;
    mv = mesh.mapVerts(mp);
    mf = mesh.mapFaces(mp);
    const int v = mesh.getNumMapVerts(mp), f = mesh.getNumMapFaces(mp);
    nmv = mv != nullptr && v > 0 ? static_cast<DWORD>(v) : 0;
    nmf = mf != nullptr && f > 0 ? static_cast<DWORD>(f) : 0;
  }
  // Map face f into `out`, a corner that names no map vertex as UNDEFINED
  // (the delta fills it in when applied); false when the channel has no map
  // face for f.
  bool Face(DWORD f, TVFace& out) const {
    if (f >= nmf) return false;
    for (int k = 0; k < 3; ++k) out.t[k] = mf[f].t[k] < nmv ? mf[f].t[k] : UNDEFINED;
    return true;
  }
  // The value of map vertex t; (0, 0, 0) when it does not exist.
  Point3 Value(DWORD t) const { return t < nmv ? mv[t] : Point3(0.0f, 0.0f, 0.0f); }
};

}  // namespace VornMeshDetail
