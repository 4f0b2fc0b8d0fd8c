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
#include "editops/topology_edit_internal.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// The map channels `d` holds, in visiting order.
inline std::vector<int> HeldChannels(const MeshDelta& d) {
  std::vector<int> out;
  ForEachHeldMap(d, [&out](int mp) { out.push_back(mp); });
  return out;
}

// Whether face f exists and its three corners name vertices of the mesh.
inline bool FaceUsable(const Mesh& mesh, DWORD f) {
  return f < MeshFaceCount(mesh) && CornersInMesh(mesh, mesh.faces[f]);
}

// One map channel of the mesh, read within its arrays (MeshMapReader), with
// the map faces as the dividing operations copy them.
struct MapReader : MeshMapReader {
  using MeshMapReader::MeshMapReader;

  // Map face f into `out`, a corner that names no map vertex as UNDEFINED
  // (the delta fills it in when applied); false when the channel has no map
  // face for f.
  bool Face(DWORD f, TVFace& out) const {
    const TVFace* tf = MeshMapReader::Face(f);
    if (tf == nullptr) return false;
    for (int k = 0; k < 3; ++k) out.t[k] = Names(tf->t[k]) ? tf->t[k] : UNDEFINED;
    return true;
  }
  // The value of map vertex t; (0, 0, 0) when it does not exist.
  Point3 Value(DWORD t) const { return Names(t) ? verts[t] : Point3(0.0f, 0.0f, 0.0f); }
};

}  // namespace VornMeshDetail
