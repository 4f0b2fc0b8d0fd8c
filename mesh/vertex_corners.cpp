// The corners of every vertex, grouped by vertex with a counting sort.
#include "mesh/vertex_corners.h"

#include <cstddef>
#include <vector>

#include "mesh/record_arrays.h"

namespace VornMeshDetail {

VertexCorners::~VertexCorners() { Clear(); }

void VertexCorners::Clear() noexcept {
  FreeArrayAndNull(start_);
  FreeArrayAndNull(corners_);
  faces_ = nullptr;
  numFaces_ = numVerts_ = 0;
}

void VertexCorners::Build(const Face* faces, int numFaces, int numVerts) {
  Clear();
  if (numVerts < 0) numVerts = 0;
  if (faces == nullptr || numFaces < 0) numFaces = 0;
  const DWORD nv = static_cast<DWORD>(numVerts);
  // start[v + 1] counts the corners of v, then the prefix sums turn the
  // counts into offsets.
  int* start = AllocZeroedArray<int>(numVerts + 1);
  int total = 0;
  for (int f = 0; f < numFaces; ++f) {
    for (DWORD v : faces[f].v) {
      if (v < nv) {
        ++start[v + 1];
        ++total;
      }
    }
  }
  for (int v = 0; v < numVerts; ++v) start[v + 1] += start[v];
  int* corners = nullptr;
  try {
    corners = AllocZeroedArray<int>(total > 0 ? total : 1);  // never null, so Begin() is always a real address
    std::vector<int> next(start, start + numVerts);
    // Faces in ascending order: each vertex's corners come out ascending.
    for (int f = 0; f < numFaces; ++f) {
      for (int k = 0; k < 3; ++k) {
        const DWORD v = faces[f].v[k];
        if (v < nv) corners[next[v]++] = 3 * f + k;
      }
    }
  } catch (...) {
    FreeArray(start);
    FreeArray(corners);
    throw;
  }
  start_ = start;
  corners_ = corners;
  faces_ = faces;
  numFaces_ = numFaces;
  numVerts_ = numVerts;
}

}  // namespace VornMeshDetail
