// The boolean's front end: turning meshes into engine operands, writing the
// engine's kept faces back into a mesh, and the result of meshes whose faces
// do not cross. Library-internal; CalcBoolOp (mesh_boolean.h) is the entry.
#pragma once

#include "bitarray.h"
#include "bool_engine.h"
#include "matrix3.h"
#include "mesh.h"

namespace VornMeshDetail {

// True when every face of the operand has three different corners and a
// neighbour across each edge that holds it the other way round and links
// back: a closed, consistently oriented surface.
bool BoolOperandClosed(const BoolOperand& operand);
// True when the kept faces, by their result numbers, use every edge exactly
// once in each direction and none has two corners with one number.
bool BoolResultClosed(const BoolOperand& A, const BoolOperand& B);
// The same for the faces of a mesh.
bool MeshClosed(const Mesh& mesh);
// The volume a closed mesh encloses, positive when its faces turn outwards
// (divergence theorem, in double).
double MeshSignedVolume(const Mesh& mesh);

// True when the matrix mirrors: (row 0 x row 1) . row 2 < 0 on its floats.
bool IsMirrorMatrix(const Matrix3& m);

// The engine's progress function: the progress object's Progress(percent),
// or 1 without one.
int BoolProgressCallback(int percent, MeshOpProgress* progress);

// Makes `operand` (created here) hold the mesh: vertices times `tm` when
// given, widened to double; one face per mesh face with its smoothing groups,
// the low 8 bits of its material id and its edge visibility, corners 1, 0, 2
// when `tm` mirrors; neighbours linked across the edges two faces share.
// 1 loaded; 0 (the operand freed) for a mesh without faces, a corner naming
// no vertex, or an edge list that cannot be had.
int LoadBoolOperand(Mesh& mesh, BoolOperand& operand, const Matrix3* tm);

// Stores face g as neighbour of face f across f's edge joining vertices va
// and vb (nothing when f has no such edge).
void LinkFaceNeighbours(BoolOperand& operand, DWORD f, DWORD g, DWORD va, DWORD vb);

// 1 when every kept face names three vertices with result numbers, else 0.
int BoolResultFacesValid(const BoolOperand& operand);

// Fills the engine's two group tables from its used masks: A's used group
// bits in increasing order, then as many of B's as the 32 result groups
// leave room for; 255 marks an empty entry.
void BuildSmoothingGroupRemap(BoolEngine& engine);
// The result groups of a face of side 0 (A) or 1 (B) with `groups`: the k-th
// bit of A's table becomes bit k, the k-th of B's bit cA + k (cA the length
// of A's table); bits of B beyond the room left are dropped.
DWORD RemapSmoothingGroups(const BoolEngine& engine, DWORD groups, int side);

// Writes the operand's numbered vertices (plus the centroid, times `back`
// when given) and its kept faces into `result`, sized to the engine's counts
// already; with a mirroring `back` each face is turned back outwards
// (corners 1 and 2 exchanged). `faceCounter` is the number of result faces
// written so far;
// `weldSet` gets the vertices the engine made inside faces or on hidden
// edges.
void StoreBoolResult(Mesh& result, const BoolEngine& engine, BoolOperand& operand, int side, DWORD& faceCounter,
                     const double centroid[3], const Matrix3* back, BitArray& weldSet);

// The result of meshes whose faces do not cross: for a union both meshes
// (each in the result's space, a mirrored one with its faces turned back
// outwards), for an intersection an empty mesh, for a subtraction a copy of a
// (turned back outwards when its matrix mirrors). Any other op leaves the
// result as it is.
void BoolTrivialResult(Mesh& result, Mesh& a, Mesh& b, int op, const Matrix3* tmA, const Matrix3* tmB, int whichInv);

}  // namespace VornMeshDetail
