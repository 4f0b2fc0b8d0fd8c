// Soft selection: the distance of every vertex to a cluster or to the
// selection, straight-line or along edges, the falloff curve that turns a
// distance into a weight, and the display colour of a weight.
//
// Distance tables are plain float arrays indexed by vertex, in the mesh's
// units; -1.0 marks a vertex without a distance. A vertex with a NaN or
// infinite coordinate has no straight-line distance and is nobody's nearest
// point.
//
// Straight-line distances are exactly the smallest |p - q| over the
// candidate points q, as a search of every candidate computes it in single
// precision; the faster searches below only leave out candidates that cannot
// be nearer. Results do not depend on the thread count.
#pragma once

#include "adjacency.h"
#include "bitarray.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;

// A vertex and the value it is sorted by.
struct SortableID {
  DWORD id;     // a vertex index
  float value;  // the sort value
};

// Comparator of SortableID records for qsort: -1 when a's value is below
// b's, 1 when above, 0 when neither (so NaN compares equal to everything).
int SortableIDCompare(const void* a, const void* b);

// Straight-line distance of the vertices outside every cluster to each
// cluster. vertClust holds numVerts entries: a cluster id, or UNDEFINED for
// a vertex in no cluster. Each of the numClusters tables dist[c] gets
// numVerts entries; entry v is the distance from vertex v to the nearest
// vertex of cluster c when v is in no cluster, -1.0 otherwise (the vertices
// of every cluster, ids at or beyond numClusters included) and for every
// vertex when cluster c is empty. A null dist[c] is skipped; a null
// vertClust counts as every vertex in no cluster, a null dist as nothing to
// do. The outside vertices are searched in a parallel loop whose thread count
// the host's thread budget names (type 0, the outside count; 0 keeps the
// runtime's count), given to the loop alone.
void ClustDistances(Mesh& mesh, DWORD numClusters, const DWORD* vertClust, Tab<float>** dist);

// Distance along edges of every vertex to each cluster: each dist[c] gets
// numVerts entries from an edge walk (below) that starts at the vertices of
// cluster c (at 0), in vertex order; an empty cluster leaves all -1.0. The
// vertices of other clusters are reached like any other. `edges` is the
// mesh's edge table, or null to build one for the call; each edge's length
// is computed at most once per call.
//
// The edge walk: shortest path lengths along edges, over paths of at most
// maxSteps edges as counted along the path that last improved each vertex
// (a first-in first-out walk that re-queues a vertex whenever its distance
// drops). Vertices not reached stay -1.0; with maxSteps <= 0 only the start
// vertices get a distance (0). An edge whose other end lies beyond the
// mesh's vertices, or whose length is not finite (an end with a NaN or
// infinite coordinate), is not walked; a vertex beyond the edge table's
// vertex count has no edges.
void ClustDistances(Mesh& mesh, DWORD numClusters, const DWORD* vertClust, Tab<float>** dist, int maxSteps,
                    AdjEdgeList* edges);

// Distance along edges of every vertex to the vertices the selection level
// implies (Mesh::VertexTempSel; bits beyond the vertices do not count): the
// edge walk of the cluster form above from those vertices, in index order,
// into dist (numVerts entries). Nothing selected gives all -1.0, every
// vertex all 0. `edges` is the mesh's edge table, or null to build one for
// the call. Nothing is written for a null dist.
void SelectionDistance(Mesh& mesh, float* dist, int maxSteps, AdjEdgeList* edges);

// Straight-line distance of every point to the nearest selected point within
// `falloff`. Point i is read at byte offset i * strideBytes of `points`;
// sel's bits below numPoints select (bits beyond are ignored). dist (numPoints
// entries) gets 0 for a selected point, the distance when it is at most
// falloff, else -1.0; nothing selected gives all -1.0, everything all 0.
// Nothing is written for null points or dist, numPoints <= 0 or a negative
// stride. The selected points are searched through a bounding-volume
// hierarchy (the host's spatial acceleration), which touches only the parts
// within the falloff and within the best distance found so far.
void SelectionDistance(const Point3* points, int numPoints, int strideBytes, const BitArray& sel, float* dist,
                       float falloff);

// The falloff weight at distance `dist` (0 <= dist <= falloff; not clamped):
// with u = (falloff - dist) / falloff, (3u^2 (1 - s1) + 3u s2 (1 - u))(1 - u)
// + u^3, the smooth step 3u^2 - 2u^3 for s1 = s2 = 0 (1 at the selection,
// 0.5 at half the falloff, 0 at the falloff). s1 = 1 removes the quadratic
// term (a sharper peak), s2 adds a bulge 3u(1 - u)^2 s2. 0 when falloff <= 0.
float AffectRegionFunction(float dist, float falloff, float s1, float s2);

// The display colour (red, green, blue in 0 .. 1) of a soft-selection
// weight, from the user-interface colours (GetUIColor): weight <= 0 gives
// colour UIColorVertexTicks and >= 1 UIColorSoftSelectFull exactly; between,
// the colour is blended in hue, lightness and saturation (each linearly,
// the hue as a plain number) from UIColorSoftSelectNone at 0 to
// UIColorSoftSelectHalf at 0.5 and on to UIColorSoftSelectFull at 1.
Point3 SoftSelectionColor(float weight);
