// Test fixture for mesh deltas: small meshes to record against, literal
// builders for faces and sets, readers that turn tables and sets into
// vectors for comparison, and the expectation that a delta keeps its
// invariants (delta_checks.h), run after every recorder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "debug_print.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"

// Fails the test (without ending it) when `d` breaks an invariant.
#define EXPECT_DELTA_SOUND(d) EXPECT_EQ(vorn_test::DeltaInvariantViolation(d), std::string())

namespace vorn_test {

// A strip of nv vertices (vertex i at (i, i % 2, 0)) and nv - 2 faces
// (i, i + 1, i + 2), face i in smoothing group 1 << (i % 32).
inline void BuildStrip(Mesh& mesh, int nv) {
  std::vector<Point3> pts;
  for (int i = 0; i < nv; ++i) pts.push_back(Point3(i, i % 2, 0));
  std::vector<TriFace> tris;
  for (int i = 0; i + 2 < nv; ++i) tris.push_back(TriFace{{i, i + 1, i + 2}, 1u << (i % 32), 0});
  BuildMesh(mesh, pts, tris);
}

// A delta of a strip mesh of nv vertices and nv - 2 faces, made by
// InitToMesh.
struct StripDelta {
  explicit StripDelta(int nv) {
    BuildStrip(mesh, nv);
    d.InitToMesh(mesh);
  }
  Mesh mesh;
  MeshDelta d;
};

inline Face Tri(DWORD a, DWORD b, DWORD c, DWORD flags = FaceEdgeVisAll) { return Face{{a, b, c}, 1, flags}; }

inline BitArray Bits(int size, std::initializer_list<int> set) {
  BitArray b(size);
  for (int i : set) b.Set(i);
  return b;
}

inline std::vector<int> SetBits(const BitArray& b) {
  std::vector<int> out;
  for (int i = 0; i < b.GetSize(); ++i)
    if (b[i]) out.push_back(i);
  return out;
}

inline std::vector<DWORD> Corners(const Face& f) { return {f.v[0], f.v[1], f.v[2]}; }
inline std::vector<DWORD> Corners(const TVFace& f) { return {f.t[0], f.t[1], f.t[2]}; }

// The vids (fids) of a table, in order.
template <class T>
std::vector<DWORD> Vids(const Tab<T>& t) {
  std::vector<DWORD> out;
  for (int k = 0; k < t.Count(); ++k) out.push_back(t[k].vid);
  return out;
}
template <class T>
std::vector<DWORD> Fids(const Tab<T>& t) {
  std::vector<DWORD> out;
  for (int k = 0; k < t.Count(); ++k) out.push_back(t[k].fid);
  return out;
}

// The created faces' corners, one vector per face.
inline std::vector<std::vector<DWORD>> CreatedCorners(const MeshDelta& d) {
  std::vector<std::vector<DWORD>> out;
  for (int k = 0; k < d.fCreate.Count(); ++k) out.push_back(Corners(d.fCreate[k].face));
  return out;
}
inline std::vector<std::vector<DWORD>> CreatedCorners(const MapDelta& md) {
  std::vector<std::vector<DWORD>> out;
  for (int k = 0; k < md.fCreate.Count(); ++k) out.push_back(Corners(md.fCreate[k]));
  return out;
}

// The delta's printout (MyDebugPrint, with the map channels when `maps`).
inline std::string Printout(const MeshDelta& d, bool maps = false) {
  VornSDK::Testing::DebugPrintCapture capture;
  d.MyDebugPrint(false, maps);
  return capture.Text();
}

// The elements of float replacement data.
inline std::vector<float> Floats(const PerData& d) {
  std::vector<float> out;
  for (int i = 0; i < d.count; ++i) out.push_back(static_cast<const float*>(d.data)[i]);
  return out;
}

}  // namespace vorn_test
