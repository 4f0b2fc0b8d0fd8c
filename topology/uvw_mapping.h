// Internal: what the two paths of Mesh::ApplyMapper share (the channel being
// written) and the pieces of face mapping by polygons, for the library's own
// sources and tests. Not installed.
#pragma once

#include <vector>

#include "bitarray.h"
#include "mesh.h"
#include "point.h"
#include "tab.h"
#include "uvw_mapper.h"

namespace VornMeshDetail {

// The map channel one ApplyMapper call writes. The constructor prepares the
// channel: when every face is mapped, or the channel is not in step with the
// faces (switched off, a map-face count other than numFaces, or a map corner
// naming no map vertex), the channel is switched on with one map vertex per
// mesh vertex and map face i the corners of face i; when only the selected
// faces of a channel in step are mapped, the channel keeps its map vertices
// and faces, and each mesh vertex a selected face uses gets one new map
// vertex, numbered from the channel's count on in the order the selected
// faces (corners 0, 1, 2) first reach it. New map vertices wait in a pending
// list until Finish appends them and deletes the map vertices no map face
// uses any more.
class MappedChannel {
 public:
  MappedChannel(Mesh& mesh, int channel, bool selectedOnly);

  // Whether face f is mapped (every face, or the selected ones).
  bool IsMapped(int f) const { return !selectedOnly_ || selection_[f] != 0; }
  // The channel's map faces, one per face.
  TVFace* Faces() const { return faces_; }
  // Map vertices below Base() are the channel's own; the pending new ones
  // follow.
  int Base() const { return base_; }
  int Count() const { return base_ + static_cast<int>(pending_.size()); }
  Point3& Value(DWORD t) { return t < static_cast<DWORD>(base_) ? verts_[t] : pending_[t - base_]; }
  // A new pending map vertex holding `value`; answers its number.
  DWORD Add(const Point3& value) {
    pending_.push_back(value);
    return static_cast<DWORD>(Count() - 1);
  }
  // Appends the pending map vertices to the channel and deletes the map
  // vertices no map face uses.
  void Finish();

 private:
  Mesh& mesh_;
  int channel_;
  bool selectedOnly_;
  BitArray selection_;
  TVFace* faces_ = nullptr;
  Point3* verts_ = nullptr;
  int base_ = 0;
  std::vector<Point3> pending_;
};

// The polygons of `mesh` for face mapping: the groups of faces joined across
// edges that are invisible on both sides, and for each one ordered list of
// outline corners (mesh vertices) that runs once around it, holes joined in
// by bridges into one keyhole outline. faces holds the face indices polygon
// after polygon, faceOffsets where each polygon starts in it and then the
// total; corners and cornerOffsets likewise for the outlines. Faces with two
// equal corners belong to no polygon and neighbouring polygons are built
// without them; the mesh itself is not changed (the search works on its own
// copy of the face records). A mesh without a face that has three distinct
// corners leaves the four tables empty. A corner naming no vertex throws
// VornSDK::Util::TabOutOfRangeException.
void FindMappingPolygons(Tab<int>& faces, Tab<int>& faceOffsets, Tab<int>& corners, Tab<int>& cornerOffsets,
                         Mesh& mesh);

// The uvw of one polygon: cornerUV gets one entry per outline corner
// (corners[0 .. cornerCount-1], mesh vertices), vertexUV one per entry of
// `vertices` (the polygon's other vertices). A triangle or quad outline gets
// the unit square spread over its corners; a longer outline is projected
// into its own plane and scaled into the unit square. Nothing is written for
// fewer than three corners. The mapper's tiles, flips and gizmo are not used.
void MapPolygon(std::vector<Point3>& cornerUV, std::vector<Point3>& vertexUV, const int* corners, int cornerCount,
                const std::vector<DWORD>& vertices, const UVWMapper& mapper, const Mesh& mesh);

// Three weights per entry of `vertices` (appended to `weights` as one Point3
// each, for tri[0], tri[1], tri[2]) that interpolate across the triangle of
// mesh vertices tri: exact at the three corners, linear along the edge
// tri[0]-tri[1]. The points are flattened along `normal` (the triangle's
// own normal when null).
void TriangleWeights(std::vector<Point3>& weights, const std::vector<DWORD>& vertices, const int tri[3],
                     const Point3* positions, const Point3* normal);

// The polygon path of ApplyMapper: face mapping of a mesh whose version is
// above 0.
void MapFacesByPolygons(Mesh& mesh, const UVWMapper& mapper, int channel, bool selectedOnly);

}  // namespace VornMeshDetail
