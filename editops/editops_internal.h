// Internal: what the editing operations share. Every operation that adds to
// a delta is handed mesh indices, while the recorders take the delta's output
// indices; the two agree only while the delta holds no deletion. These
// helpers translate one way, mesh (= input) index to output index, leaving
// out what the delta has deleted and what lies beyond its input counts.
// Not installed.
#pragma once

#include <cmath>

#include "bitarray.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// The output index of mesh vertex (face) i in `d`; UNDEFINED when the delta
// deleted it or i is not one of its input elements.
inline DWORD OutputVertOf(const MeshDelta& d, DWORD i) { return i < d.vnum ? d.PostVIndex(i) : UNDEFINED; }
inline DWORD OutputFaceOf(const MeshDelta& d, DWORD i) { return i < d.fnum ? d.PostFIndex(i) : UNDEFINED; }

// A set of mesh vertices (faces) as a set of the delta's output vertices
// (faces), OutVNum() (OutFNum()) bits; clones and created faces are never
// in it.
BitArray OutputVertSet(const MeshDelta& d, const BitArray& meshSet);
BitArray OutputFaceSet(const MeshDelta& d, const BitArray& meshSet);

// Whether the three corners of `f` name vertices of the mesh.
inline bool CornersInMesh(const Mesh& mesh, const Face& f) {
  const DWORD nv = mesh.numVerts > 0 ? static_cast<DWORD>(mesh.numVerts) : 0;
  return f.v[0] < nv && f.v[1] < nv && f.v[2] < nv;
}

// Whether the three coordinates of p are finite.
inline bool IsFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace VornMeshDetail
