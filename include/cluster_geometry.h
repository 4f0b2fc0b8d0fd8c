// Geometry of vertex sets and the frames built on cluster normals: a
// transform whose Z axis is a given normal, angle-weighted vertex normals,
// the centre and the normal of the vertex selection, and keeping hidden faces
// out of the selections and the vertex hide set. (The per-cluster normals,
// centres and outline vectors are members of the cluster lists,
// face_clusters.h.)
//
// Face normals here are Mesh::FaceNormal (face, 0): (p1 - p0) x (p2 - p1),
// whose length is twice the face's area, so sums of them weigh faces by
// area. A face with a corner that names no vertex is left out of every sum.
// None of these functions invalidates a cache; callers that change
// selections or hiding invalidate what depends on them.
#pragma once

#include "bitarray.h"
#include "matrix3.h"
#include "point.h"
#include "tab.h"

class Mesh;

// A frame whose row 2 is `normal`: row 0 is the unit vector t built from the
// normal's largest component k (x wins over y only when |x| > |y|, z wins
// only when |z| is strictly larger than that winner): t[k] = -n[k + 1],
// t[k + 1] = n[k], t[k + 2] = 0 (indices mod 3); row 1 is normal x t; no
// translation. The normal is not normalised: pass a unit normal for an
// orthonormal frame. (0, 0, 1) gives the identity.
void MatrixFromNormal(const Point3& normal, Matrix3& tm);

// `normals` gets numVerts entries: per vertex, the unit sum of the unit
// normals of its faces, each weighted by the face's interior angle at the
// vertex (the arc cosine of the dot product of the corner's two unit edge
// directions, clamped to [-1, 1] so that rounding never gives NaN). A face
// with an edge of length exactly 0 adds nothing. A vertex of no face gets
// (0, 0, 0).
void AverageVertexNormals(const Mesh& mesh, Tab<Point3>& normals);

// The mean position of the selected vertices (bits beyond the selection or
// beyond numVerts do not count); (0, 0, 0) when none is selected.
Point3 AverageSelVertCenter(const Mesh& mesh);

// The unit sum of the face normals of every face with at least one corner in
// the vertex selection; (0, 0, 0) when there is none.
Point3 AverageSelVertNormal(const Mesh& mesh);

// Clears the face-selection bit of every hidden face (flag FaceHidden).
void DeselectHiddenFaces(Mesh& mesh);

// Clears edge-selection bits 3f, 3f + 1 and 3f + 2 of every hidden face f
// (those inside the selection's size).
void DeselectHiddenEdges(Mesh& mesh);

// Rebuilds the vertex hide set (numVerts bits): a vertex is hidden exactly
// when at least one face uses it and every face that uses it is hidden; a
// vertex of no face is visible. Then, when `alsoHidden` has exactly numVerts
// bits, its set bits are hidden too; otherwise it is ignored.
void HiddenFacesToVerts(Mesh& mesh, BitArray alsoHidden);
