// The peer library's copy of a mesh, for the benchmarks that run the peer
// beside this library: only included where the peer is installed.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh.h"

namespace vorn_bench {

// Adds the vertices and faces of `mesh` to `peer` (the peer's triangle
// mesh), in index order.
template <class PeerMesh>
void CopyIntoPeer(const Mesh& mesh, PeerMesh& peer) {
  std::vector<typename PeerMesh::VertexHandle> handles(static_cast<std::size_t>(mesh.numVerts));
  for (int v = 0; v < mesh.numVerts; ++v) {
    const Point3& p = mesh.verts[v];
    handles[static_cast<std::size_t>(v)] = peer.add_vertex(typename PeerMesh::Point(p.x, p.y, p.z));
  }
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& face = mesh.faces[f];
    peer.add_face(handles[face.v[0]], handles[face.v[1]], handles[face.v[2]]);
  }
}

}  // namespace vorn_bench
