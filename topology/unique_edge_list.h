// The library's shared edge-list builder, for its own callers (the mapping
// polygon finder and the visible-edge list of the legacy display).
#pragma once

#include "edge_list.h"
#include "mesh.h"

// The unique undirected edges of mesh's faces, ordered by smaller vertex and,
// within a vertex, by first appearance in face order (edges 0, 1, 2 of each
// face). Each edge is {0, min, max, first face, last other face or
// UNDEFINED}; every face on an edge is recorded, duplicates too, the last one
// in f[1]. Room per smaller vertex is reserved in one pass over the face
// edges that run from their smaller (or equal) vertex, plus two; a vertex
// with more edges than that keeps the rest at the end of the result, in the
// order they were found. Answers an array made with `new Edge[n]`
// (released with delete[]) and writes n to *numEdges; null and 0 for a mesh
// without faces. A corner outside [0, numVerts) throws
// VornSDK::Util::TabOutOfRangeException (kTabIndexMessage) before anything
// is handed out; storage that cannot be had throws std::bad_alloc. Null
// `numEdges`: nothing is done and null is answered. Uses local state only.
Edge* BuildUniqueEdgeList(int* numEdges, Mesh& mesh);
