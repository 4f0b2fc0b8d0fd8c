// Conversions between meshes and plain point and triangle data: merging
// coincident points, and filling a mesh from the spatial-acceleration
// library's triangle record.
#pragma once

#include "mesh.h"
#include "point.h"
#include "trisk_triangle_mesh.h"

// Merges the points that coincide within a tolerance scaled to the cloud:
// tol = |pmax - pmin| / 1e6 of the points' bounding box (formed in double,
// used as a float). Points are visited in index order; each one not yet
// assigned becomes the next unique point (written to unique[uniqueCount])
// and takes, with every point within tol of it (inclusive, in double
// precision), that entry in remap; a point found again by a later visit
// takes the later entry. So every point ends within tol of its
// representative unique[remap[i]], the point whose visit made that entry.
// Points with a NaN or infinite coordinate are never merged: each is a
// unique point of its own. `unique` and `remap` must hold n entries each.
// n <= 0, or a null array, writes uniqueCount = 0 and touches nothing else.
// Throws std::bad_alloc when working storage cannot be had.
void EliminateDuplicatedVertices(const Point3* points, int n, Point3* unique, int* remap, int& uniqueCount);

// Fills `mesh` (not emptied first) from the triangle record: one face per
// record face with its three vertex indices, smoothing-group word and edge
// visibility (the rest of its flags 0), the positions; specified normals
// (every corner specified, every normal explicit) when the record has
// normals; map channel 1 from the texture coordinates (x, y, z from the
// first three of texDim floats, missing ones 0) when it has texture
// vertices, map channel 1 left as it was otherwise.
// The record is outside data and is checked before it is used: a negative
// count is taken as 0, a null array as absent (no smoothing groups: 0; no
// edge flags: every edge visible; no normal or texture indices: no normals
// or texture), a face with a vertex index outside the vertices, or that uses
// a vertex with a NaN or infinite coordinate, is dropped with its normal and
// texture corners, a normal index outside the normals leaves that corner
// unspecified, a texture index is clamped to the texture vertices, and NaN
// or infinite texture coordinates become 0. Array lengths are the counts the
// record states. A null record changes nothing. When storage cannot be had
// the mesh is left with no faces (reported on the debug output).
void MakeMeshFromTriangleMeshData(const Trisk::TriangleMesh* data, Mesh& mesh);
