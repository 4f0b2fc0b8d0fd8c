// Test fixture: boolean engine operands built from points and triangles, the
// shapes the engine tests use, and checkers for the invariants every split
// must keep.
//
//   VornMeshDetail::BoolOperand a;
//   vorn_test::BuildOperand(a, points, tris);   // neighbours linked, boxes set
//   ...
//   EXPECT_EQ(vorn_test::NeighbourViolation(a), "");
//   VornMeshDetail::FreeBoolOperand(a);
//
// OperandHolder frees its operand when it goes out of scope.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "boolean/bool_engine.h"

namespace vorn_test {

using VornMeshDetail::BoolEngine;
using VornMeshDetail::BoolFace;
using VornMeshDetail::BoolOperand;
using VornMeshDetail::BoolVec;
using VornMeshDetail::kBoolNone;

// A progress object that records every report and answers 0 from report
// number `stopAt` (1-based) on; never when stopAt is 0. ReportTo is the
// engine's progress function that hands each report to it.
class RecordingProgress : public MeshOpProgress {
 public:
  void Init(int) override {}
  int Progress(int p) override {
    percents.push_back(p);
    return stopAt != 0 && static_cast<int>(percents.size()) >= stopAt ? 0 : 1;
  }
  std::vector<int> percents;
  int stopAt = 0;
};

inline int ReportTo(int percent, MeshOpProgress* progress) { return progress->Progress(percent); }

struct OperandHolder {
  BoolOperand op;
  OperandHolder() = default;
  OperandHolder(const OperandHolder&) = delete;
  OperandHolder& operator=(const OperandHolder&) = delete;
  ~OperandHolder() { VornMeshDetail::FreeBoolOperand(op); }
};

// Makes `op` (created here) hold the points and triangles, every edge visible
// unless `visFlags` names the flag byte of each face. Faces that share an
// edge (the same two vertices) are linked as neighbours across it; on an
// edge with more than two faces the first two are linked to each other and
// each later one links to the first, which does not link back. Face and
// operand boxes are computed.
inline void BuildOperand(BoolOperand& op, const std::vector<BoolVec>& points,
                         const std::vector<std::array<DWORD, 3>>& tris, const std::vector<BYTE>& visFlags = {}) {
  VornMeshDetail::CreateBoolOperand(op);
  for (const BoolVec& p : points) VornMeshDetail::AppendBoolVertex(op, p, 0);
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const BYTE vis = visFlags.empty() ? VornMeshDetail::kBoolFaceVisMask : visFlags[i];
    BoolFace f = VornMeshDetail::MakeBoolFace(tris[i][0], tris[i][1], tris[i][2], vis, 0, 1);
    VornMeshDetail::BoolArrayAppend(1, &f, &op.faces);
  }
  std::map<std::pair<DWORD, DWORD>, std::vector<std::pair<DWORD, int>>> edges;
  for (std::size_t i = 0; i < tris.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      DWORD a = tris[i][k];
      DWORD b = tris[i][(k + 1) % 3];
      if (a == b) continue;
      if (a > b) std::swap(a, b);
      edges[{a, b}].push_back({static_cast<DWORD>(i), k});
    }
  }
  for (const auto& [key, uses] : edges) {
    if (uses.size() < 2) continue;
    BoolFaceAt(op, uses[0].first).nbr[uses[0].second] = uses[1].first;
    BoolFaceAt(op, uses[1].first).nbr[uses[1].second] = uses[0].first;
    for (std::size_t u = 2; u < uses.size(); ++u) BoolFaceAt(op, uses[u].first).nbr[uses[u].second] = uses[0].first;
  }
  VornMeshDetail::ComputeOperandBounds(op);
}

// An n x n grid of unit quads in the plane z = `z`, vertex (x, y) at index
// y (n + 1) + x, each quad (x, y) split into faces 2 (y n + x) = (a, b, c) and
// 2 (y n + x) + 1 = (a, c, d) with a = (x, y), b = (x + 1, y), c = (x + 1,
// y + 1), d = (x, y + 1): counter-clockwise seen from +z, every inner edge
// shared by two faces, the border edges open.
inline void BuildGrid(BoolOperand& op, int n, double z = 0.0, const std::vector<BYTE>& visFlags = {}) {
  std::vector<BoolVec> points;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) points.push_back({double(x), double(y), z});
  std::vector<std::array<DWORD, 3>> tris;
  auto at = [n](int x, int y) { return static_cast<DWORD>(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      tris.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      tris.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  BuildOperand(op, points, tris, visFlags);
}

// A closed box [lo, hi], twelve faces turned outwards, every edge visible.
inline void BuildBox(BoolOperand& op, BoolVec lo, BoolVec hi) {
  std::vector<BoolVec> p;
  for (int i = 0; i < 8; ++i) p.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  BuildOperand(op, p,
               {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
}

// Twice the signed area of the face projected on the plane z = const (its
// z component of (p1 - p0) x (p2 - p1)).
inline double ProjectedArea2(const BoolOperand& op, DWORD f) {
  BoolVec p[3];
  VornMeshDetail::GetBoolFacePoints(op, f, p);
  return (p[1].x - p[0].x) * (p[2].y - p[1].y) - (p[1].y - p[0].y) * (p[2].x - p[1].x);
}

// Sum of ProjectedArea2 over the faces that are not split.
inline double UnsplitArea2(const BoolOperand& op) {
  double sum = 0.0;
  for (DWORD f = 0; f < VornMeshDetail::BoolFaceCount(op); ++f)
    if ((BoolFaceAt(op, f).flags & VornMeshDetail::kBoolFaceSplit) == 0) sum += ProjectedArea2(op, f);
  return sum;
}

inline int CountUnsplit(const BoolOperand& op) {
  int n = 0;
  for (DWORD f = 0; f < VornMeshDetail::BoolFaceCount(op); ++f)
    if ((BoolFaceAt(op, f).flags & VornMeshDetail::kBoolFaceSplit) == 0) ++n;
  return n;
}

// The first face of the unsplit faces whose links break the neighbour rule,
// in words, or "" when they all keep it: every neighbour of an unsplit face
// is an unsplit face that holds the same edge the other way round and links
// back across it.
inline std::string NeighbourViolation(const BoolOperand& op) {
  const std::size_t n = VornMeshDetail::BoolFaceCount(op);
  for (DWORD f = 0; f < n; ++f) {
    const BoolFace& face = BoolFaceAt(op, f);
    if (face.flags & VornMeshDetail::kBoolFaceSplit) continue;
    for (int k = 0; k < 3; ++k) {
      const DWORD h = face.nbr[k];
      if (h == kBoolNone) continue;
      const std::string where = "face " + std::to_string(f) + " edge " + std::to_string(k);
      if (h >= n) return where + ": neighbour out of range";
      const BoolFace& other = BoolFaceAt(op, h);
      if (other.flags & VornMeshDetail::kBoolFaceSplit) return where + ": neighbour " + std::to_string(h) + " is split";
      int back = -1;
      for (int j = 0; j < 3; ++j)
        if (other.nbr[j] == f) back = j;
      if (back < 0) return where + ": neighbour " + std::to_string(h) + " does not link back";
      if (other.v[back] != face.v[(k + 1) % 3] || other.v[(back + 1) % 3] != face.v[k])
        return where + ": neighbour " + std::to_string(h) + " holds another edge";
    }
  }
  return "";
}

// The first segment whose record breaks the segment rule, in words, or "":
// every face of its pairs is unsplit and carries it, visible, in the slot of
// the edge towards the other face of its pair.
inline std::string SegmentViolation(BoolEngine& engine) {
  const std::size_t n = VornMeshDetail::BoolArrayCount(engine.segments);
  for (DWORD s = 0; s < n; ++s) {
    const VornMeshDetail::BoolSegment seg = BoolSegmentAt(engine, s);
    for (int side = 0; side < 2; ++side) {
      const BoolOperand& op = side == 0 ? *engine.A : *engine.B;
      const DWORD* pair = side == 0 ? seg.faceA : seg.faceB;
      if (pair[0] > pair[1]) return "segment " + std::to_string(s) + ": pair out of order";
      for (int t = 0; t < 2; ++t) {
        if (pair[t] == kBoolNone) continue;
        const std::string where = "segment " + std::to_string(s) + " face " + std::to_string(pair[t]);
        const BoolFace& face = BoolFaceAt(op, pair[t]);
        if (face.flags & VornMeshDetail::kBoolFaceSplit) return where + ": split";
        int edge = -1;
        for (int k = 0; k < 3; ++k)
          if (face.nbr[k] == pair[1 - t]) edge = k;
        if (edge < 0) return where + ": not next to the other face of its pair";
        if (face.split == kBoolNone || BoolSplitAt(engine, face.split).segment[edge] != s)
          return where + ": slot does not hold it";
        if ((face.flags & VornMeshDetail::BoolEdgeVisBit(edge)) == 0) return where + ": edge not visible";
      }
    }
  }
  return "";
}

}  // namespace vorn_test
