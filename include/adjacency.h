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
class AdjFaceList;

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

  // The butterfly point that splits this edge when `mesh` is subdivided
  // smoothly, with tension w (1/16 is the classic rule, 0 the midpoint):
  //   0.5 (A + B) + 2w (Q0 + Q1) - w (W1 + W2 + W3 + W4)
  // A, B the ends v[0], v[1]; Q0, Q1 the third corners of f[0], f[1]; W1..W4
  // the far corners of the faces across Q0-B and Q0-A of f[0] and Q1-B and
  // Q1-A of f[1], read from `faceAdjacency` (the face table of `mesh`). A
  // missing wing (no face there, a face outside the mesh, a corner that
  // names no vertex, or a null adjacency) counts as the end it touches: B
  // for W1 and W3, A for W2 and W4. A border edge (a face UNDEFINED or
  // outside the mesh) or a third corner that names no vertex gives the
  // midpoint; ends that name no vertex (or a null mesh) give (0, 0, 0).
  // Throws VornSDK::Util::TabOutOfRangeException when a face of the edge has
  // no record in `faceAdjacency`.
  Point3 ButterFlySubdivide(Mesh* mesh, AdjFaceList* faceAdjacency, float tension) const;
  // The same point in map channel `mapChannel`, on the map vertices of the
  // faces' map faces. `split` becomes false and `second` (0, 0, 0) first.
  // - Only one face of the edge has a usable map face: the midpoint of its
  //   two map vertices of A and B. Neither: (0, 0, 0) (also for a channel
  //   without map faces or map vertices).
  // - Both, and they share the map vertices of A and B: the stencil on map
  //   vertices, where a wing counts only when its map face continues the map
  //   across the wing edge (same map vertices at both ends of that edge),
  //   else it is replaced as a missing wing is.
  // - Both, on a map seam (A or B has different map vertices on the two
  //   sides): `split` = true, the result is the midpoint on f[0]'s side and
  //   `second` the midpoint on f[1]'s side.
  // A map face is usable when it exists (the channel has a map face for the
  // face) and its map vertices of A and B exist; a wing or third corner whose
  // map vertex does not exist is treated as the missing wing (or gives the
  // midpoint) as above.
  Point3 ButterFlyMapSubdivide(Mesh* mesh, AdjFaceList* faceAdjacency, float tension, int mapChannel, bool& split,
                               Point3& second) const;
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
