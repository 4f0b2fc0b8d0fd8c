// Edge: one unique undirected edge of a mesh, as the flat edge lists hand it
// out (Mesh::MakeEdgeList, and the library's shared edge-list builder): its
// two vertices, smaller first, and up to two of the faces that use it.
//
// The record is read by callers straight out of the arrays, so its layout is
// fixed: a 16-bit leading word, two bytes of padding, then v[0], v[1], f[0],
// f[1] as 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "heap.h"
#include "vorn_types.h"

// The class operators put arrays made with `new Edge[n]` on the host heap; a
// caller releases such an array with `delete[]`.
struct Edge : VornHeapOperators {
  std::uint16_t flags;  // 0 in every edge the builders make; nothing reads it
  DWORD v[2];           // the smaller and the larger vertex index
  DWORD f[2];           // the first face found on the edge; a further face, or UNDEFINED on an open edge
};

static_assert(sizeof(Edge) == 20 && offsetof(Edge, flags) == 0 && offsetof(Edge, v) == 4 && offsetof(Edge, f) == 12,
              "Edge is a 20-byte record: 16-bit word, padding, v[0], v[1], f[0], f[1]");
static_assert(std::is_trivial_v<Edge> && std::is_standard_layout_v<Edge>, "Edge is a plain record");
