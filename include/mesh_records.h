// Face and TVFace: the triangle records of a mesh and of its map channels.
//
// Both are plain records (no constructors, no virtual operations): they live
// in contiguous arrays, are copied bytewise and are written to the mesh chunks
// exactly as they lie in memory, so their size and field offsets are fixed.
// `Face f{}` is a face with every field 0.
//
// Edge k of a face always joins corner k and corner (k + 1) mod 3; an "edge
// index" anywhere in the library is this k. None of the members checks an
// index against a mesh: they only compare values, and each changes only the
// bits it names.
#pragma once

#include <cstddef>
#include <type_traits>

#include "mesh_flags.h"
#include "vorn_types.h"

// One triangle of a mesh. Flag bits are the Face* constants of mesh_flags.h;
// the material id is `flags >> FaceMatIdShift`.
struct Face {
  DWORD v[3];     // vertex indices of corners 0, 1, 2
  DWORD smGroup;  // smoothing-group mask, one bit per group
  DWORD flags;    // edge visibility, hidden, work marks, material id

  // Copies three vertex indices from `vrt` into the corners. `vrt` must not
  // be null and must hold three values.
  void setVerts(const DWORD* vrt);

  // The first corner (0, 1 or 2) holding vertex `vert`; 3 when none does.
  DWORD GetVertIndex(DWORD vert) const;

  // The edge index joining the corners that hold vertices a and b. When b is
  // no corner it answers as if b were corner 0. When a is no corner it writes
  // "Face:<v0> <v1> <v2>   v0:<a>  v1:<b>" to the debug output and answers 0.
  DWORD GetEdgeIndex(DWORD a, DWORD b) const;

  // The vertex index of the first corner that is neither a nor b; 0 when
  // every corner is a or b (0 is also a valid vertex index: callers that
  // must tell the two apart test the face themselves).
  DWORD GetOtherIndex(DWORD a, DWORD b) const;

  // +1 when the edge from a to b runs in corner order, -1 when it runs
  // against it, 0 when a and b are not the ends of an edge of this face.
  int Direction(DWORD a, DWORD b) const;

  // Swaps a and b when they form an edge that runs against corner order;
  // leaves them as they are otherwise.
  void OrderVerts(DWORD& a, DWORD& b) const;

  // Sets (visFlag non-zero) or clears the visibility bit of edge `edge`.
  // An edge index outside 0..2 changes nothing.
  void setEdgeVis(int edge, int visFlag);

  // Sets or clears the visibility bits of edges 0, 1 and 2 from the three
  // arguments (non-zero sets) in one call; the other bits stay.
  void setEdgeVisFlags(int va, int vb, int vc);
};

// One triangle of a map channel: map face i belongs to mesh face i.
struct TVFace {
  DWORD t[3];  // map-vertex indices of corners 0, 1, 2

  // Copies three map-vertex indices from `vrt` (not null, three values).
  void setTVerts(const DWORD* vrt);

  // The first corner (0, 1 or 2) holding map vertex `vert`; 3 when none does.
  DWORD GetVertIndex(DWORD vert) const;

  // The corner position (not the map-vertex index) of the first corner left
  // after passing over one corner equal to a and one corner equal to b; 0
  // when no corner is left (0 is also a valid corner position).
  DWORD GetOtherIndex(DWORD a, DWORD b) const;

  // 0 when a equals b; otherwise as Face::Direction.
  int Direction(DWORD a, DWORD b) const;

  // Swaps a and b when Direction(a, b) is negative.
  void OrderVerts(DWORD& a, DWORD& b) const;
};

// The records are file images: pin their layout.
static_assert(sizeof(Face) == 20, "Face is a 20-byte file record");
static_assert(offsetof(Face, v) == 0 && offsetof(Face, smGroup) == 12 && offsetof(Face, flags) == 16,
              "Face field order is v[3], smGroup, flags");
static_assert(sizeof(TVFace) == 12 && offsetof(TVFace, t) == 0, "TVFace is a 12-byte file record");
static_assert(std::is_trivial_v<Face> && std::is_standard_layout_v<Face>, "Face is a plain record");
static_assert(std::is_trivial_v<TVFace> && std::is_standard_layout_v<TVFace>, "TVFace is a plain record");
