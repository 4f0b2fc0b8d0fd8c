// Internal: for every vertex of a mesh, the face corners that name it, in
// the order a pass over the faces meets them, and the scan for vertices
// marked for a render-normal rebuild. Not installed.
//
// Corner c is corner c % 3 of face c / 3; a vertex's corners are listed in
// ascending order, so visiting them gives a vertex its faces' contributions
// in exactly the order a loop over the faces would, and the per-vertex
// passes of the normal builds give the same floats as the face loop. Corners
// that name no vertex are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh_flags.h"
#include "mesh_records.h"

namespace VornMeshDetail {

class VertexCorners {
 public:
  VertexCorners() = default;
  ~VertexCorners();
  VertexCorners(const VertexCorners&) = delete;
  VertexCorners& operator=(const VertexCorners&) = delete;

  // Whether this lists the corners of exactly these faces (the same array
  // and counts as at the last Build).
  bool Describes(const Face* faces, int numFaces, int numVerts) const noexcept {
    return start_ != nullptr && faces == faces_ && numFaces == numFaces_ && numVerts == numVerts_;
  }
  // Lists the corners of faces[0 .. numFaces) over numVerts vertices. Throws
  // UtilOutOfMemoryException; nothing is listed then.
  void Build(const Face* faces, int numFaces, int numVerts);
  // Forgets the list (the faces changed).
  void Clear() noexcept;

  // The corners of vertex v (0 <= v < the vertex count built for).
  const int* Begin(int v) const noexcept { return corners_ + start_[v]; }
  const int* End(int v) const noexcept { return corners_ + start_[v + 1]; }

 private:
  int* start_ = nullptr;    // numVerts_ + 1 offsets into corners_
  int* corners_ = nullptr;  // the corners, grouped by vertex
  const Face* faces_ = nullptr;
  int numFaces_ = 0;
  int numVerts_ = 0;
};

// The vertices whose VertFlagRenderNormalInvalid is set, ascending. Blocks
// without one are skipped with one test, so a pass over a mesh with a few
// marked vertices costs little more than reading the flags.
inline void AppendMarkedVertices(const int32_t* flags, int numVerts, std::vector<int>& out) {
  if (flags == nullptr) return;
  constexpr int kBlock = 16;
  int v = 0;
  for (; v + kBlock <= numVerts; v += kBlock) {
    int32_t any = 0;
    for (int i = 0; i < kBlock; ++i) any |= flags[v + i];
    if (!(any & VertFlagRenderNormalInvalid)) continue;
    for (int i = 0; i < kBlock; ++i)
      if (flags[v + i] & VertFlagRenderNormalInvalid) out.push_back(v + i);
  }
  for (; v < numVerts; ++v)
    if (flags[v] & VertFlagRenderNormalInvalid) out.push_back(v);
}

}  // namespace VornMeshDetail
