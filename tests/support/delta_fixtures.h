// Test fixture for mesh deltas: small meshes to record against, literal
// builders for faces and sets, readers that turn tables and sets into
// vectors for comparison, and the expectation that a delta keeps its
// invariants (delta_checks.h), run after every recorder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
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

// Deletes output vertex v and, first, every output face that uses it, as
// the editing operations record a vertex deletion: the result then has
// exactly OutFNum() faces, which a delta recorded on it relies on.
inline void DeleteVertAndItsFaces(MeshDelta& d, Mesh& in, DWORD v) {
  const DWORD internal = d.VLut(v);
  std::vector<int> faces;
  for (DWORD o = 0; o < d.OutFNum(); ++o) {
    const Face f = d.OutFace(in, d.FLut(o));
    if (f.v[0] == internal || f.v[1] == internal || f.v[2] == internal) faces.push_back(static_cast<int>(o));
  }
  BitArray set(static_cast<int>(d.OutFNum()));
  for (int o : faces) set.Set(o);
  d.FDelete(set);
  d.VDelete(Bits(static_cast<int>(d.OutVNum()), {static_cast<int>(v)}));
}

// Seeded random edits recorded through the recorders in random order: 1 to
// 12 steps of moves, clones, created vertices and faces (with default map
// faces), remaps, face and smoothing changes, face and vertex deletions,
// map-vertex values of channel 1 and map remaps. With `facesOf` (the
// delta's input mesh) a vertex deletion deletes the vertex's faces too. The
// property tests of Apply and Compose and the delta chunks' fuzzing seeds
// use it on a delta of BuildEveryChannelMesh.
inline void RecordRandomEdit(MeshDelta& d, std::mt19937& rng, Mesh* facesOf = nullptr) {
  // Every draw is its own statement, in the order the seed corpus was
  // written with: the order in which a call's arguments are evaluated
  // differs between compilers, and the seeds must not.
  auto pick = [&](DWORD n) { return static_cast<DWORD>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 12);
  for (int s = 0; s < steps; ++s) {
    const DWORD nv = d.OutVNum();
    const DWORD nf = d.OutFNum();
    switch (rng() % 12) {
      case 0:
        if (nv > 0) {
          const float y = static_cast<float>(pick(5));
          d.Move(static_cast<int>(pick(nv)), Point3(1, y, 0));
        }
        break;
      case 1:
        if (nv > 0) {
          const DWORD v[2] = {pick(nv), rng() % 3 == 0 ? UNDEFINED : pick(nv)};
          d.VClone(v, 2);
        }
        break;
      case 2: {
        const Point3 p(7, 7, static_cast<float>(pick(9)));
        d.VCreate(&p, 1);
        break;
      }
      case 3:
      case 4:
        if (nv > 2) {
          const DWORD mat = pick(8);
          const DWORD c = pick(nv), b = pick(nv), a = pick(nv);
          const Face f = Tri(a, b, c, mat);
          d.FCreate(&f, 1);
          d.CreateDefaultMapFaces(1);
        }
        break;
      case 5:
        if (nf > 0 && nv > 0) {
          const DWORD v[3] = {pick(nv), pick(nv), pick(nv)};
          const DWORD flags = 1 + pick(7);
          d.FRemap(pick(nf), flags, v);
        }
        break;
      case 6:
        if (nf > 0) {
          const DWORD val = pick(1u << 12), flags = pick(32);
          d.FChange(pick(nf), flags, val);
        }
        break;
      case 7:
        if (nf > 0) {
          const DWORD val = pick(256), mask = pick(256);
          d.FSmooth(pick(nf), mask, val);
        }
        break;
      case 8:
        if (nf > 0) d.FDelete(Bits(static_cast<int>(nf), {static_cast<int>(pick(nf))}));
        break;
      case 9:
        if (nv > 0) {
          const DWORD v = pick(nv);
          if (facesOf != nullptr)
            DeleteVertAndItsFaces(d, *facesOf, v);
          else
            d.VDelete(Bits(static_cast<int>(nv), {static_cast<int>(v)}));
        }
        break;
      case 10:
        if (d.GetMapSupport(1) && nv > 0) d.Map(1).Set(pick(static_cast<DWORD>(d.Map(1).vnum)), Point3(3, 3, 3));
        break;
      case 11: {
        // A map remap names the face by its internal index.
        const int mp = static_cast<int>(pick(6)) - 2;
        if (nf == 0 || !d.GetMapSupport(mp)) break;
        MapDelta& md = d.Map(mp);
        const DWORD nmv = md.vnum + static_cast<DWORD>(md.vCreate.Count());
        if (nmv == 0) break;
        const DWORD t[3] = {pick(nmv), pick(nmv), pick(nmv)};
        const DWORD flags = 1 + pick(7);
        md.FRemap(d.FLut(pick(nf)), flags, t);
        break;
      }
    }
  }
}

}  // namespace vorn_test
