// The invariants every mesh must keep, whatever was done to it or loaded into
// it: indices in range, map faces in step with the faces, selections sized to
// the mesh, vertex data holding one value per vertex. Used after operations
// and loads by tests and fuzz targets alike, so it needs no test framework.
#pragma once

#include <string>

#include "mesh.h"
#include "mesh_normal_spec.h"

namespace vorn_test {

// Whether the mesh's cached members (numVerts, verts, vertFlags, numFaces,
// faces and the arrays of map channels 0 and 1) name what its own blocks
// hold: the first stale one in words, or an empty string.
inline std::string CachedMemberViolation(const Mesh& mesh) {
  if (const auto* geom = mesh.channelContainer.GetMeshGeomChannelData()) {
    if (mesh.numVerts != geom->numVerts || static_cast<const Point3*>(mesh.verts) != geom->verts ||
        static_cast<const int32_t*>(mesh.vertFlags) != geom->vertFlags)
      return "cached vertices are stale";
  }
  if (const auto* topo = mesh.channelContainer.GetMeshTopoChannelData()) {
    if (mesh.numFaces != topo->numFaces || static_cast<const Face*>(mesh.faces) != topo->faces)
      return "cached faces are stale";
  }
  const int numMaps = mesh.getNumMaps();
  if (numMaps > 1) {
    const MeshMap& tv = mesh.Map(1);
    if (static_cast<TVFace*>(mesh.tvFace) != tv.faces) return "tvFace is stale";
    if (tv.numVerts > 0 && (static_cast<Point3*>(mesh.tVerts) != tv.verts || mesh.numTVerts != tv.numVerts))
      return "tVerts is stale";
  }
  if (numMaps > 0) {
    const MeshMap& vc = mesh.Map(0);
    if (mesh.channelContainer.GetMeshVertexColorChannelData() != nullptr && static_cast<TVFace*>(mesh.vcFace) != vc.faces)
      return "vcFace is stale";
  }
  return {};
}

// The first broken invariant of `mesh` in words, or an empty string when it
// keeps them all.
inline std::string MeshInvariantViolation(const Mesh& mesh) {
  const int nv = mesh.numVerts;
  const int nf = mesh.numFaces;
  if (nv < 0 || nf < 0) return "negative vertex or face count";
  if (std::string stale = CachedMemberViolation(mesh); !stale.empty()) return stale;
  if (nv > 0 && mesh.verts == nullptr) return "vertices missing";
  if (nf > 0 && mesh.faces == nullptr) return "faces missing";
  for (int f = 0; f < nf; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v >= static_cast<DWORD>(nv)) return "face " + std::to_string(f) + " names missing vertex " + std::to_string(v);

  const int numMaps = mesh.getNumMaps();
  for (int mp = -2; mp < numMaps; ++mp) {
    const MeshMap& map = mesh.Map(mp);
    const std::string name = "map channel " + std::to_string(mp);
    if (map.numVerts < 0 || map.numFaces < 0) return name + " has a negative count";
    if ((map.numVerts > 0) != (map.verts != nullptr)) return name + " vertex array and count disagree";
    if ((map.numFaces > 0) != (map.faces != nullptr)) return name + " face array and count disagree";
    for (int f = 0; f < map.numFaces; ++f)
      for (DWORD t : map.faces[f].t)
        if (t >= static_cast<DWORD>(map.numVerts)) return name + " face " + std::to_string(f) + " names a missing map vertex";
    if (mesh.mapSupport(mp) && nf > 0 && map.numFaces != nf) return name + " is supported with another face count";
  }

  if (const BitArray* s = mesh.VertSel(); s != nullptr && s->GetSize() != nv) return "vertex selection size";
  if (const BitArray* s = mesh.VertHide(); s != nullptr && s->GetSize() != nv) return "hidden-vertex set size";
  if (const BitArray* s = mesh.FaceSel(); s != nullptr && s->GetSize() != nf) return "face selection size";
  if (const BitArray* s = mesh.EdgeSel(); s != nullptr && s->GetSize() != 3 * nf) return "edge selection size";

  for (int vd = 0; vd < mesh.getNumVData(); ++vd) {
    if (!mesh.vDataSupport(vd)) continue;
    const PerData* d = mesh.GetVD(vd);
    if (d == nullptr) return "vertex-data channel " + std::to_string(vd) + " has no record";
    if (d->count != nv) return "vertex-data channel " + std::to_string(vd) + " count differs from the vertices";
    if (nv > 0 && d->DataSize() > 0 && (d->data == nullptr || d->alloc < nv))
      return "vertex-data channel " + std::to_string(vd) + " storage too small";
  }

  if (const MeshNormalSpec* spec = mesh.GetSpecifiedNormals()) {
    if (spec->numFaces > spec->faceAlloc || spec->numNormals > spec->normalAlloc) return "specified normals beyond capacity";
    for (int f = 0; f < spec->numFaces; ++f)
      for (int id : spec->faces[f].normalId)
        // Ids wait for their normals while there are none (loaded from a
        // topology-only stream); readers skip them meanwhile.
        if (id < -1 || (spec->numNormals > 0 && id >= spec->numNormals))
          return "specified-normal face " + std::to_string(f) + " names a missing normal";
  }
  return {};
}

}  // namespace vorn_test
