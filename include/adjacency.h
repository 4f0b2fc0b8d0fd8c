// Edge and face adjacency of a mesh: the undirected edge table AdjEdgeList
// (one MEdge per distinct edge, and per vertex the edges that end there) and
// the face neighbour table AdjFaceList derived from it.
//
// Both are snapshots built from a mesh on demand; neither hears of later
// changes to the mesh. Edge j of a face runs from corner j to corner
// (j + 1) mod 3. UNDEFINED (mesh_flags.h) means no face, edge or index.
//
// Any mesh may feed them, including loaded and plug-in-made ones: a face with
// two equal corners, or with a corner at or beyond the mesh's vertex count,
// adds no edge and gets no neighbour across an edge that touches such a
// corner. A vertex index at or beyond the table's `nverts` handed to a member
// is ignored (nothing changes, UNDEFINED or an empty list is answered).
// Element access to `edges` and to a per-vertex table is checked as the Tab
// checks it: an edge index outside `edges` found in a table throws
// VornSDK::Util::TabOutOfRangeException. The members that take a `Face*`
// read the faces an edge names: pass the faces of the mesh the table was
// built from.
#pragma once

#include "bitarray.h"
#include "mesh_flags.h"
#include "mesh_records.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;

// One undirected edge and the (at most two) faces that use it.
class MEdge {
 public:
  DWORD f[2];  // the face that added the edge first; the last other face to add it, or UNDEFINED (a border edge)
  DWORD v[2];  // the smaller and the larger vertex index

  // The edge index (0-2) of this edge in face f[side] (Face::GetEdgeIndex of
  // v[0], v[1]). `side` other than 0 or 1, or an UNDEFINED face there,
  // answers 0 (as GetEdgeIndex does for an edge the face lacks).
  int EdgeIndex(const Face* faces, int side) const;
  // 1 when the edge-selection bit 3 * face + edge index is set for f[0] or
  // for f[1] (UNDEFINED faces skipped; bits beyond the set read as clear).
  int Selected(const Face* faces, const BitArray& edgeSel) const;
  // 1 when the edge is visible in f[0] or, if defined, in f[1].
  int Visible(const Face* faces) const;
  // 1 when every defined face of the edge is hidden (FaceHidden).
  int Hidden(const Face* faces) const;
  // 1 when f[0] or f[1] is defined, inside the set and selected in it.
  int AFaceSelected(const BitArray& faceSel) const;
  // The midpoint of the edge: 0.5 * (verts[v[0]] + verts[v[1]]).
  Point3 Center(const Point3* verts) const;
};

class AdjEdgeList {
 public:
  // The edge table of `mesh`: faces are read in index order and each adds
  // its edges 0, 1, 2 (faces with equal corners or a corner at or beyond
  // numVerts add none). With `keepAllocs` 0 every array ends with exactly
  // the room it uses; otherwise `edges` keeps room for 2 x numFaces records
  // and each vertex table room to grow, for callers that add edges later.
  // Throws UtilOutOfMemoryException when storage cannot be had.
  AdjEdgeList(const Mesh& mesh, int keepAllocs = 0);
  // Destroys every per-vertex table and the edge records.
  ~AdjEdgeList();
  AdjEdgeList(const AdjEdgeList&) = delete;
  AdjEdgeList& operator=(const AdjEdgeList&) = delete;

  // Records that `face` uses the edge between a and b: the existing edge's
  // f[1] becomes `face` (a third face replaces the second), or a new edge
  // {face, UNDEFINED, min, max} is appended and listed at both ends.
  void AddEdge(DWORD face, DWORD a, DWORD b);
  // The index of the edge between a and b (either order), the first one in
  // the smaller vertex's table; UNDEFINED (read as -1) when a == b or there
  // is none.
  int FindEdge(DWORD a, DWORD b);
  // While vertices are merged: the first edge in a's table whose ends have
  // the roots (DWORDTabFindRoot) a and b, in either order; UNDEFINED when
  // none. A root chain that leaves `roots` throws the Tab exception.
  int FindEdge(DWORDTab& roots, DWORD a, DWORD b);
  // Deletes the last occurrence of `edge` from `vertex`'s table only; the
  // record stays in `edges` and the other end's table is not touched.
  void RemoveEdge(DWORD vertex, DWORD edge);
  // Vertex `from` is merged into `to`: the first entry `dropped` is deleted
  // from to's table, then every entry of from's table other than skip1,
  // skip2 and dropped is appended to it, and its room is cut to its count.
  // from's table and the records are left as they are. Nothing when from
  // equals to.
  void TransferEdges(DWORD from, DWORD to, DWORD skip1, DWORD skip2, DWORD dropped);
  // The distinct faces around `vertex` in order of first appearance in its
  // edges (f[0] before f[1]); `faces` is emptied first.
  void GetFaceList(DWORD vertex, Tab<DWORD>& faces);
  // Reorders `vertex`'s table into fan order, one sector per fan where
  // separate fans touch, an open fan starting at the border edge whose face
  // leaves the vertex along it; `fanFaces` (may be null) receives the faces
  // in the same order. Ends on any input, non-manifold and inconsistently
  // wound fans included (each edge is placed once).
  void OrderVertEdges(DWORD vertex, const Face* faces, Tab<DWORD>* fanFaces = nullptr);
  // OrderVertEdges for every vertex.
  void OrderAllEdges(const Face* faces);
  // Writes every edge and every vertex table to the debug output.
  void MyDebugPrint();

  // Per vertex (nverts tables, made with array-new): the indices into
  // `edges` of the edges that end there, in creation order after
  // construction.
  DWORDTab* list = nullptr;
  // The edge records in creation order; nothing removes one.
  Tab<MEdge> edges;
  // The number of vertex tables: the mesh's numVerts at construction.
  int nverts = 0;
};

// The root of i in a table of merge parents (entry k names the vertex k was
// merged into; a root names itself): the chain is followed from i, and the
// root found is stored at roots[i] only. An index outside the table throws
// VornSDK::Util::TabOutOfRangeException; a chain that cycles without
// reaching a root answers UNDEFINED and stores nothing.
DWORD DWORDTabFindRoot(DWORDTab& roots, DWORD i);

// The faces across the three edges of one face: f[j] lies across edge j, or
// is UNDEFINED.
struct AdjFace {
  DWORD f[3];
};

class AdjFaceList {
 public:
  // One record per face of `mesh`, read from `edges` (the table of that
  // mesh): slot j names the other face of the edge across edge j (f[1] when
  // the face is the edge's f[0], else f[0]), UNDEFINED for a border edge and
  // for an edge the table lacks (a degenerate face's collapsed edge, an edge
  // touching a corner that names no vertex). On a non-manifold edge a face
  // not listed by its MEdge gets the edge's f[0], so the relation need not
  // be symmetric there. Throws UtilOutOfMemoryException when storage cannot
  // be had.
  AdjFaceList(const Mesh& mesh, AdjEdgeList& edges);
  AdjFaceList(const AdjFaceList&) = delete;
  AdjFaceList& operator=(const AdjFaceList&) = delete;

  // Record f is face f's.
  Tab<AdjFace> list;
};
