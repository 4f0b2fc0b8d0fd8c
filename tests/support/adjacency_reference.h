// Test fixture: the edge and face adjacency built the plain way, one edge at
// a time with linear scans of the vertex tables, to compare the library's
// indexed builds with. Faces with equal corners or a corner at or beyond
// numVerts add no edge, as in the library.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "adjacency.h"
#include "mesh.h"

namespace vorn_test {

struct ReferenceEdges {
  std::vector<MEdge> edges;
  std::vector<std::vector<DWORD>> tables;  // per vertex
};

inline ReferenceEdges BuildReferenceEdges(const Mesh& mesh) {
  ReferenceEdges r;
  const DWORD nv = static_cast<DWORD>(mesh.numVerts);
  r.tables.resize(nv);
  auto add = [&](DWORD face, DWORD a, DWORD b) {
    const DWORD lo = a < b ? a : b, hi = a < b ? b : a;
    for (DWORD e : r.tables[lo]) {
      if (r.edges[e].v[1] == hi) {
        r.edges[e].f[1] = face;
        return;
      }
    }
    const DWORD n = static_cast<DWORD>(r.edges.size());
    r.tables[lo].push_back(n);
    r.tables[hi].push_back(n);
    r.edges.push_back(MEdge{{face, UNDEFINED}, {lo, hi}});
  };
  for (int f = 0; f < mesh.numFaces; ++f) {
    const DWORD* v = mesh.faces[f].v;
    if (v[0] >= nv || v[1] >= nv || v[2] >= nv || v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
    add(static_cast<DWORD>(f), v[0], v[1]);
    add(static_cast<DWORD>(f), v[1], v[2]);
    add(static_cast<DWORD>(f), v[2], v[0]);
  }
  return r;
}

// The first difference between `table` and `ref`, or an empty string.
inline std::string CompareEdges(const AdjEdgeList& table, const ReferenceEdges& ref) {
  if (table.edges.Count() != static_cast<int>(ref.edges.size()))
    return "edge count " + std::to_string(table.edges.Count()) + " vs " + std::to_string(ref.edges.size());
  for (int e = 0; e < table.edges.Count(); ++e) {
    const MEdge& a = table.edges[e];
    const MEdge& b = ref.edges[static_cast<std::size_t>(e)];
    if (a.f[0] != b.f[0] || a.f[1] != b.f[1] || a.v[0] != b.v[0] || a.v[1] != b.v[1])
      return "edge " + std::to_string(e) + " differs";
  }
  if (table.nverts != static_cast<int>(ref.tables.size())) return "vertex table count differs";
  for (int v = 0; v < table.nverts; ++v) {
    const DWORDTab& t = table.list[v];
    const std::vector<DWORD>& want = ref.tables[static_cast<std::size_t>(v)];
    if (t.Count() != static_cast<int>(want.size())) return "table of vertex " + std::to_string(v) + " has another count";
    for (int k = 0; k < t.Count(); ++k)
      if (t[k] != want[static_cast<std::size_t>(k)]) return "table of vertex " + std::to_string(v) + " differs";
  }
  return {};
}

// Face neighbours read from `table` as it stands: for each face edge, the
// first edge in the first corner's table with the same ends.
inline std::vector<AdjFace> BuildReferenceFaces(const Mesh& mesh, const AdjEdgeList& table) {
  std::vector<AdjFace> out;
  const DWORD limit = static_cast<DWORD>(std::min(static_cast<int>(mesh.numVerts), table.nverts));
  for (int f = 0; f < mesh.numFaces; ++f) {
    AdjFace rec{{UNDEFINED, UNDEFINED, UNDEFINED}};
    for (int j = 0; j < 3; ++j) {
      const DWORD a = mesh.faces[f].v[j], b = mesh.faces[f].v[(j + 1) % 3];
      if (a >= limit || b >= limit) continue;
      const DWORD lo = a < b ? a : b, hi = a < b ? b : a;
      const DWORDTab& t = table.list[a];
      for (int k = 0; k < t.Count(); ++k) {
        const MEdge& e = table.edges[t[k]];
        if (e.v[0] == lo && e.v[1] == hi) {
          rec.f[j] = e.f[0] == static_cast<DWORD>(f) ? e.f[1] : e.f[0];
          break;
        }
      }
    }
    out.push_back(rec);
  }
  return out;
}

// Fan order of `vertex`'s table, done the plain way (linear searches from
// the current position); reorders `table` and answers the faces in order.
inline std::vector<DWORD> ReferenceOrderVertEdges(std::vector<DWORD>& table, const AdjEdgeList& edges,
                                                  const Face* faces, DWORD vertex) {
  std::vector<DWORD> fan;
  const int n = static_cast<int>(table.size());
  auto other = [&](const MEdge& e) { return e.v[0] == vertex ? e.v[1] : e.v[0]; };
  auto leaves = [&](DWORD face, const MEdge& e) {
    if (face == UNDEFINED) return false;
    for (int c = 0; c < 3; ++c)
      if (faces[face].v[c] == vertex && faces[face].v[(c + 1) % 3] == other(e)) return true;
    return false;
  };
  auto emit = [&](DWORD f) {
    if (f != UNDEFINED) fan.push_back(f);
  };
  if (n == 0) return fan;
  if (n == 1) {
    emit(edges.edges[table[0]].f[0]);
    emit(edges.edges[table[0]].f[1]);
    return fan;
  }
  int i = 0;
  while (i < n - 1) {
    int chosen = -1, lastBorder = -1;
    for (int k = i; k < n; ++k) {
      const MEdge& e = edges.edges[table[k]];
      if (e.f[1] != UNDEFINED) continue;
      lastBorder = k;
      if (leaves(e.f[0], e)) {
        chosen = k;
        break;
      }
    }
    if (chosen < 0) chosen = lastBorder;
    DWORD current;
    if (chosen >= 0) {
      std::swap(table[i], table[chosen]);
      current = edges.edges[table[i]].f[0];
    } else {
      const MEdge& e = edges.edges[table[i]];
      current = leaves(e.f[0], e) ? e.f[0] : leaves(e.f[1], e) ? e.f[1] : e.f[0];
    }
    emit(current);
    DWORD o = other(edges.edges[table[i]]);
    ++i;
    while (i < n && current != UNDEFINED) {
      o = faces[current].GetOtherIndex(vertex, o);
      int found = -1;
      for (int k = i; k < n && found < 0; ++k) {
        const MEdge& e = edges.edges[table[k]];
        if ((o < vertex ? e.v[0] : e.v[1]) == o) found = k;
      }
      if (found < 0) break;
      std::swap(table[i], table[found]);
      const MEdge& e = edges.edges[table[i]];
      current = e.f[0] != current ? e.f[0] : e.f[1];
      emit(current);
      ++i;
    }
  }
  return fan;
}

}  // namespace vorn_test
