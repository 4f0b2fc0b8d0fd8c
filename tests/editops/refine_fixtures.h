// Test fixtures of the extrusion, tessellation and dividing tests: a set
// from a list, a square of two faces with a continuous and a seamed map
// channel, a progress that records its calls, and Apply with the checks
// every result gets.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "bitarray.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_op_progress.h"
#include "mesh_shapes.h"
#include "validator_checks.h"

namespace vorn_test::refine {

// n bits, the listed ones set.
inline BitArray Bits(int n, std::initializer_list<int> set) {
  BitArray b(n);
  for (int i : set) b.Set(i);
  return b;
}

// Two faces of side `side` sharing edge (0, 2): face 0 = (0, 1, 2), face 1
// = (0, 2, 3). Map channel 1 is continuous (map vertex v = vertex v at a
// quarter of its position); channel 2 has a seam along (0, 2), each face
// with three map vertices of its own, face f's shifted by (f, 0, 0).
inline void BuildSeamSquare(Mesh& m, float side) {
  BuildMesh(m, {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}, {{{0, 1, 2}}, {{0, 2, 3}}});
  m.setNumMaps(3, 1);
  for (int mp = 1; mp <= 2; ++mp) {
    m.setMapSupport(mp, 1);
    m.setNumMapFaces(mp, 2);
  }
  m.setNumMapVerts(1, 4);
  for (int v = 0; v < 4; ++v) m.mapVerts(1)[v] = m.verts[v] * 0.25f;
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) m.mapFaces(1)[f].t[k] = m.faces[f].v[k];
  m.setNumMapVerts(2, 6);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      m.mapFaces(2)[f].t[k] = static_cast<DWORD>(3 * f + k);
      m.mapVerts(2)[3 * f + k] = m.verts[m.faces[f].v[k]] * 0.25f + Point3(static_cast<float>(f), 0, 0);
    }
}

// Records every call; answers 0 at report number `cancelAt` (from 0).
class RecordingProgress : public MeshOpProgress {
 public:
  explicit RecordingProgress(int cancelAt = -1) : cancelAt_(cancelAt) {}
  void Init(int total) override { totals.push_back(total); }
  int Progress(int p) override {
    reports.push_back(p);
    return static_cast<int>(reports.size()) - 1 == cancelAt_ ? 0 : 1;
  }
  std::vector<int> totals;
  std::vector<int> reports;

 private:
  int cancelAt_;
};

// Applies `d` to `m`: the delta keeps its invariants and the result passes
// the validator.
inline void ApplyChecked(MeshDelta& d, Mesh& m) {
  ASSERT_EQ(DeltaInvariantViolation(d), "");
  d.Apply(m);
  EXPECT_MESH_VALID(m);
}

}  // namespace vorn_test::refine
