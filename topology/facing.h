// Internal: the face-orientation tests that Mesh::UnifyNormals and the
// delta's facing operations share. Not installed.
//
// Faces are read from the mesh as they stand; a corner that names no vertex
// reads as the origin, and a face without area has the normal (0, 0, 0), so
// every other face lies on its plane.
#pragma once

#include "adjacency.h"
#include "bitarray.h"
#include "face_clusters.h"
#include "vorn_types.h"

class Mesh;

namespace VornMeshDetail {

// Where face f2 lies against the plane of face f1 (through its corner 0,
// normal FaceNormal (f1, 1)): 1 behind it or on it (corner 0 of f2 less than
// 0.01 in front and no corner in front), 2 in front of it (no corner
// behind), 3 on both sides. The first corner decides between 1 and 2, the
// other two can only make it 3.
int FaceSideOfFacePlane(const Mesh& mesh, int f1, int f2);

// 1 when `face` points away from the mean of the corners of every face of
// element `element` (a corner counts once per face), 2 otherwise.
int ElementFacingTest(const Mesh& mesh, int face, int element, const FaceElementList& elements);
// The same over the element's faces given as a list (`count` face indices):
// the sum runs in the list's order, so a list in face order gives the
// answer above.
int ElementFacingTest(const Mesh& mesh, int face, const DWORD* elementFaces, int count);

// 1 when faces f1 and f2 share exactly two corners and run the edge between
// them the same way (so their orientations disagree), else 0.
int SharedEdgeDirection(const Mesh& mesh, DWORD f1, DWORD f2);
// The same for two face records (a delta's result, say): corners compare by
// value, so a corner that names no vertex only matches the same value.
int SharedEdgeDirection(const Face& a, const Face& b);

// Walks from `start` over the face adjacency, depth first, and turns every
// face it reaches for the first time (marked in `reached`) to agree with the
// face it came from. A face that must turn but may not (selectedOnly and not
// selected) stays as it is and passes on the wrong orientation it has, so
// its own neighbours are turned to agree with what it should have been.
// `startState` 1 means the start face is oriented as wanted. The start face
// is not marked first and may be compared again from a neighbour. A
// neighbour that names no face of the mesh is not walked to.
void PropagateFacing(Mesh& mesh, DWORD start, AdjFaceList& adj, BitArray& reached, int selectedOnly,
                     int startState);

}  // namespace VornMeshDetail
