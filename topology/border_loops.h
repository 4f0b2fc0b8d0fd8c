// Internal: the border-loop walk of face clusters, shared by
// FaceClusterList::GetBorder and the members that visit the borders of every
// cluster at once. Not installed.
#pragma once

#include "adjacency.h"
#include "bitarray.h"
#include "tab.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// Appends to `border` the loops of cluster `cluster` in the cluster table
// `clust` (numFaces entries) that start at the faces faces[0 .. count), in
// that order (null: every face from 0 to numFaces - 1), each loop closed by
// UNDEFINED; face-edge ids already set in `done` (3 x numFaces bits) are
// passed over and every id listed is set there. Listing the faces of one
// cluster in increasing order gives GetBorder's loops; one `done` serves every
// cluster, since an id belongs to the cluster of its face.
void AppendBorderLoops(const DWORD* clust, DWORD numFaces, DWORD cluster, const DWORD* faces, DWORD count,
                       AdjFaceList& adj, BitArray& done, Tab<DWORD>& border);

}  // namespace VornMeshDetail
