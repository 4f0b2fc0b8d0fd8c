// Internal: the face and vertex counts a topology tool may read, and marking
// the corners of a face in a vertex set. Not installed.
#pragma once

#include "bitarray.h"
#include "mesh.h"

namespace VornMeshDetail {

// The faces (vertices) a tool may read: the count, or 0 without an array.
inline int ReadableFaces(const Mesh& mesh) {
  return mesh.faces != nullptr && mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0;
}
inline int ReadableVerts(const Mesh& mesh) {
  return mesh.verts != nullptr && mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0;
}

// Sets (value true) or clears the bits of the three corners of `f` in `set`;
// corners outside the set are skipped.
inline void MarkCorners(BitArray& set, const Face& f, bool value) {
  for (DWORD v : f.v) {
    if (v >= static_cast<DWORD>(set.GetSize())) continue;
    if (value) {
      set.Set(static_cast<int>(v));
    } else {
      set.Clear(static_cast<int>(v));
    }
  }
}

}  // namespace VornMeshDetail
