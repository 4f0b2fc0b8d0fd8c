// Trisk::TriangleMesh: the triangle-mesh record of the host's spatial-
// acceleration library, as plain point and triangle arrays that the record
// only points to (it owns none of them).
//
// The record is handed between the acceleration library and its callers as
// it lies in memory, so its size and field offsets are fixed (LP64). Every
// count is a signed int and may be anything a caller wrote; a reader checks
// counts, pointers and indices before it trusts them.
#pragma once

#include <cstddef>
#include <type_traits>

#include "point.h"
#include "vorn_types.h"

namespace Trisk {

struct TriangleMesh {
  const Point3* verts;        // vertex positions, numVerts of them
  int numVerts;
  const int* vertIndices;     // three vertex indices per face
  int numFaces;
  void* reserved;             // owned by the acceleration library
  const Point3* normals;      // explicit normals, numNormals of them
  int numNormals;
  const int* normalIndices;   // three normal indices per face
  const float* texCoords;     // texDim floats per texture vertex
  int texDim;
  int numTexVerts;
  const int* texIndices;      // three texture-vertex indices per face
  const DWORD* smGroups;      // one smoothing-group word per face
  const int* edgeVis;         // three flags per face: edges 0, 1, 2 visible when non-zero
};

static_assert(std::is_standard_layout_v<TriangleMesh> && std::is_trivially_copyable_v<TriangleMesh>,
              "TriangleMesh is a plain record");
static_assert(offsetof(TriangleMesh, verts) == 0 && offsetof(TriangleMesh, numVerts) == 8 &&
                  offsetof(TriangleMesh, vertIndices) == 16 && offsetof(TriangleMesh, numFaces) == 24 &&
                  offsetof(TriangleMesh, reserved) == 32 && offsetof(TriangleMesh, normals) == 40 &&
                  offsetof(TriangleMesh, numNormals) == 48 && offsetof(TriangleMesh, normalIndices) == 56 &&
                  offsetof(TriangleMesh, texCoords) == 64 && offsetof(TriangleMesh, texDim) == 72 &&
                  offsetof(TriangleMesh, numTexVerts) == 76 && offsetof(TriangleMesh, texIndices) == 80 &&
                  offsetof(TriangleMesh, smGroups) == 88 && offsetof(TriangleMesh, edgeVis) == 96,
              "TriangleMesh field offsets are fixed");
static_assert(sizeof(TriangleMesh) == 104, "TriangleMesh is a 104-byte record");

}  // namespace Trisk
