// Union, intersection and subtraction of two triangle meshes.
//
//   Mesh result;
//   if (CalcBoolOp(result, a, b, kMeshBoolSubtraction, nullptr, &tmA, &tmB, 0, 1)) ...
//
// or, for meshes already in one space, `a + b`, `a * b`, `a - b` (Mesh
// members, mesh.h).
#pragma once

#include "matrix3.h"
#include "mesh.h"
#include "mesh_op_progress.h"

// The operation codes of CalcBoolOp.
enum MeshBoolOp : int {
  kMeshBoolUnion = 1,
  kMeshBoolIntersection = 2,
  kMeshBoolSubtraction = 3,  // the first mesh minus the second
};

// Combines mesh a and mesh b by `op` into `result`.
//
// tmA and tmB (either may be null) place a and b in a common space; the
// result is expressed in a's space when `whichInv` is 0 and tmA is given, in
// b's space when it is 1 and tmB is given, else in the common space. With
// `weld` non-zero, vertices the boolean made inside faces or on hidden edges
// that lie between two collinear edges are welded away (Mesh::WeldCollinear).
//
// Where faces cross, the result holds the surviving pieces of both meshes,
// closed along the seam: one vertex per seam point, every seam edge visible,
// material ids reduced to their low 8 bits, and the smoothing groups of a and
// of b renumbered so that the two never share a group; faces of closed
// meshes turn outwards in the result's space, also where a matrix mirrors.
// Nothing else (maps,
// vertex colours, specified normals, selections) comes out. Where no faces
// cross, the meshes count as disjoint, also when one lies inside the other:
// the union holds both whole, the intersection is empty and the subtraction
// is a copy of a.
//
// Answers 1 when the result was written, 0 when it was not: an operand
// without faces or with a corner naming no vertex, an op outside 1-3, the
// progress object's Progress answering 0 (it is called once per face of a,
// after Init(100)), and a boolean that meets faces it cannot settle (faces
// of one mesh at a seam that disagree on orientation, an open edge on the
// seam). The result is then left untouched. `result` may be a or b. Storage
// that cannot be had throws std::bad_alloc. One boolean keeps all its state
// to itself, so booleans on different meshes may run on several threads.
int CalcBoolOp(Mesh& result, Mesh& a, Mesh& b, int op, MeshOpProgress* progress = nullptr, Matrix3* tmA = nullptr,
               Matrix3* tmB = nullptr, int whichInv = 0, int weld = 1);
