// Connected sets of faces and face edges: elements (connected components),
// face clusters (the connected pieces of a face selection, or regions grown
// across edges whose dihedral angle is below a threshold) and edge clusters
// (selected edges joined through shared vertices).
//
// Ids run from 0 to count - 1 with no gaps, in the order of the face or edge
// that started each set; UNDEFINED marks a face or face edge in no set. A
// face-edge id is 3 x face + j, the index the mesh's edge selection uses.
// Every fill uses an explicit stack and visits each face or edge a bounded
// number of times, whatever the adjacency holds.
//
// Tables that disagree in size with the mesh or with each other (an
// adjacency list with fewer records than the mesh has faces, a neighbour
// beyond the faces) throw VornSDK::Util::TabOutOfRangeException from the
// checked element access; nothing is read or written outside an array.
#pragma once

#include "adjacency.h"
#include "bitarray.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;

class FaceElementList {
 public:
  // The element of every face of `mesh`, through the neighbours in `adj`.
  // Hidden faces and selections play no part.
  FaceElementList(Mesh& mesh, AdjFaceList& adj);

  // Per face: its element id.
  DWORDTab elem;
  // Number of elements.
  DWORD count = 0;
};

class FaceClusterList {
 public:
  // The connected pieces of the selection `faceSel` (one entry per bit;
  // extended with UNDEFINED to the adjacency's record count when shorter).
  // Unselected faces get UNDEFINED.
  FaceClusterList(BitArray& faceSel, AdjFaceList& adj);
  // Regions grown across edges whose Mesh::AngleBetweenFaces is strictly
  // below `angle` (radians), using `faceNormals` (unit normals, one per
  // face; may be null) for the angles. With `selectedOnly` only faces of the
  // mesh's face selection take part, the others get UNDEFINED. Angle 0 puts
  // every face in a cluster of its own, in face order.
  FaceClusterList(Mesh* mesh, AdjFaceList& adj, float angle, int selectedOnly = 0,
                  const Point3* faceNormals = nullptr);

  // The border loops of cluster `cluster` as face-edge ids, each loop closed
  // by UNDEFINED: border edges are those whose neighbour is UNDEFINED or in
  // another cluster, and a loop follows them in the direction of the face
  // winding. `border`'s count is set to 0 first (its storage kept). Ends on
  // any input: a walk that reaches an edge already listed closes its loop.
  void GetBorder(DWORD cluster, AdjFaceList& adj, Tab<DWORD>& border);
  // `vertClust` gets numVerts entries: each corner of a clustered face takes
  // the face's cluster (later faces win), every other vertex UNDEFINED.
  void MakeVertCluster(Mesh& mesh, Tab<DWORD>& vertClust);

  // Per cluster: the unit sum of its faces' Mesh::FaceNormal (face, 0), so
  // larger faces weigh more, and the mean of its faces' corner positions (a
  // vertex counts once per face corner). Both tables get `count` entries; a
  // cluster without a usable face gets (0, 0, 0) for both. Faces with a
  // corner that names no vertex are left out. The sum runs in parallel over
  // a split of the faces that depends only on the face and cluster counts,
  // so the result does not depend on the thread count; its working storage
  // is linear in the two counts. `clust` shorter than the mesh's faces, or a
  // cluster id at or beyond `count`, throws
  // VornSDK::Util::TabOutOfRangeException.
  void GetNormalsCenters(const Mesh& mesh, Tab<Point3>& normals, Tab<Point3>& centers);
  // Per vertex (numVerts entries): the sum over the border corners at the
  // vertex of every cluster of the corner's miter vector in the plane of the
  // cluster's normal (clusterNormals[c], used as given), pointing away from
  // the cluster: (w0 + w1) / (1 + w0 . w1) for the outward unit
  // perpendiculars w0, w1 of the border edges before and after the corner;
  // w0 + w1 where the border folds back (1 + w0 . w1 < 0.01). A corner
  // between two collinear border edges gets the unit perpendicular, a square
  // corner a vector of length sqrt(2). Clusters whose border (GetBorder,
  // terminators counted) has fewer than 3 entries add nothing, nor do border
  // edges with a corner that names no vertex. `clusterNormals` with fewer
  // than `count` entries throws VornSDK::Util::TabOutOfRangeException.
  void GetOutlineVectors(const Mesh& mesh, AdjFaceList& adj, const Tab<Point3>& clusterNormals, Tab<Point3>& outline);

  // Per face: its cluster id or UNDEFINED.
  DWORDTab clust;
  // Number of clusters.
  DWORD count = 0;
};

class EdgeClusterList {
 public:
  // Clusters of the edges that `edgeSel` selects in either face (a face-edge
  // selection, 3 x numFaces bits), joined where they share a vertex. Both
  // face-edge ids of a clustered edge get its id; entries of face edges in
  // no cluster are UNDEFINED. `clust` has edgeSel's size.
  EdgeClusterList(Mesh& mesh, BitArray& edgeSel, AdjEdgeList& edges);

  // `vertClust` gets numVerts entries: both ends of every clustered face
  // edge take its cluster (later faces win), every other vertex UNDEFINED.
  void MakeVertCluster(Mesh& mesh, Tab<DWORD>& vertClust);

  // Per cluster: the unit sum of Mesh::FaceNormal (face, 0) over its face
  // edges, and the mean of the two ends of each of them. A selected edge
  // counts once per face whose edge id carries the cluster, so an edge
  // between two faces adds both faces' normals and its ends twice. Both
  // tables get `count` entries; a cluster without a usable edge gets
  // (0, 0, 0). Faces with a corner that names no vertex are left out.
  // `clust` shorter than three entries per face, or a cluster id at or
  // beyond `count`, throws VornSDK::Util::TabOutOfRangeException.
  void GetNormalsCenters(const Mesh& mesh, Tab<Point3>& normals, Tab<Point3>& centers);

  // Per face-edge id: its cluster id or UNDEFINED.
  DWORDTab clust;
  // Number of clusters.
  DWORD count = 0;
};
