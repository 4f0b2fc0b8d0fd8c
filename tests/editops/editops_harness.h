// The harness every editing operation runs in: one table of operations
// (test_editops_harness.cpp), each run on every fixture below with seeded
// random selections and amounts, on a delta made from the mesh. After each
// run the harness checks that
//
//   - the operation left the mesh as it was (the operations only record);
//   - the delta keeps its invariants (delta_checks.h), before and after
//     Apply;
//   - the mesh Apply gives passes the validator (EXPECT_MESH_VALID) and has
//     the delta's output counts when the fixture was sound; a broken fixture
//     only has to be survived, which AddressSanitizer shows.
//
// A Mesh member that runs an operation and applies it at once (Kind::
// AppliesToMesh) is checked on the mesh it changed: the result of a sound
// fixture passes the validator.
//
// A second pass chains several of the operations that add to a delta on one
// delta (deletions among them), which is how they are combined in practice.
// The fixtures: a cube, a grid with map channels 0 to 2 and vertex data, a
// sphere, the grid with every channel (tests/support/mesh_channel_model.h)
// and every broken mesh of tests/support/adversarial_meshes.h.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"
#include "validator_checks.h"

namespace vorn_test::editops {

// A 5 x 4 grid (20 vertices, 24 faces) carrying map channel 0 with one
// colour per vertex (map vertices shared by neighbouring faces), channel 1
// with three map vertices of its own per face (a seam along every edge),
// channel 2 planar, and vertex-data channels 1 (weights 0.05 v) and 3
// (corner values 0.1 v). Faces have materials f % 5 and groups 1 << (f % 3).
inline void BuildMappedGrid(Mesh& mesh) {
  BuildQuadGrid(mesh, 5, 4);
  const int nv = mesh.numVerts, nf = mesh.numFaces;
  for (int f = 0; f < nf; ++f) {
    mesh.faces[f].smGroup = 1u << (f % 3);
    mesh.faces[f].flags = (mesh.faces[f].flags & ~FaceMatIdMask) | (static_cast<DWORD>(f % 5) << FaceMatIdShift);
  }
  mesh.setNumMaps(3, 1);
  mesh.setMapSupport(0, 1);
  mesh.setNumMapVerts(0, nv);
  mesh.setNumMapFaces(0, nf);
  for (int v = 0; v < nv; ++v) mesh.mapVerts(0)[v] = Point3(0.05f * v, 1.0f - 0.05f * v, 0.5f);
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) mesh.mapFaces(0)[f].t[k] = mesh.faces[f].v[k];
  mesh.setMapSupport(1, 1);
  mesh.setNumMapVerts(1, 3 * nf);
  mesh.setNumMapFaces(1, nf);
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) {
      mesh.mapFaces(1)[f].t[k] = static_cast<DWORD>(3 * f + k);
      mesh.mapVerts(1)[3 * f + k] = mesh.verts[mesh.faces[f].v[k]] * 0.25f;
    }
  mesh.setMapSupport(2, 1);
  mesh.MakeMapPlanar(2);
  mesh.setVDataSupport(1, 1);
  mesh.setVDataSupport(3, 1);
  for (int v = 0; v < nv; ++v) {
    static_cast<float*>(mesh.GetVD(1)->data)[v] = 0.05f * v;
    static_cast<float*>(mesh.GetVD(3)->data)[v] = 0.1f * v;
  }
  mesh.InvalidateTopologyCache();
}

struct Fixture {
  std::string name;
  // Fills a fresh mesh; `log` (outlives the mesh) takes what a face-data
  // channel reports.
  void (*build)(Mesh& mesh, std::vector<std::string>* log);
  // The adversarial ones: broken on purpose, only to be survived.
  bool broken = false;
  // Index into AdversarialMeshes() for the broken ones.
  int adversarial = -1;
};

inline std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out = {
      {"cube", [](Mesh& m, std::vector<std::string>*) { BuildCube(m, true); }},
      {"mapped grid", [](Mesh& m, std::vector<std::string>*) { BuildMappedGrid(m); }},
      {"sphere", [](Mesh& m, std::vector<std::string>*) { BuildGeodesicSphere(m, 3, SphereStyle::Patches); }},
      {"every channel", [](Mesh& m, std::vector<std::string>* log) { BuildEveryChannelMesh(m, log); }},
  };
  const std::vector<AdversarialCase> broken = AdversarialMeshes();
  for (std::size_t i = 0; i < broken.size(); ++i)
    out.push_back({std::string("adversarial ") + broken[i].name, nullptr, true, static_cast<int>(i)});
  return out;
}

inline void BuildFixture(const Fixture& fx, Mesh& mesh, std::vector<std::string>* log) {
  if (fx.broken)
    AdversarialMeshes()[static_cast<std::size_t>(fx.adversarial)].build(mesh);
  else
    fx.build(mesh, log);
}

// What an operation of the table is handed: the mesh to read, a delta made
// from it (MeshDelta(mesh)), and seeded random choices sized to the mesh.
struct EditContext {
  Mesh& mesh;
  MeshDelta& d;
  std::mt19937& rng;

  int Below(int n) { return n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0; }
  bool Coin() { return (rng() & 1) != 0; }
  float Amount(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 1001) / 1000.0f; }
  Point3 Direction() {
    Point3 p(Amount(-1, 1), Amount(-1, 1), Amount(-1, 1));
    return p.Normalize();
  }
  // A random set for n elements: empty, full or of a random density, and
  // sometimes shorter or longer than n (bits beyond a set read clear).
  BitArray Set(int n) {
    n = n > 0 ? n : 0;
    int size = n;
    switch (rng() % 6) {
      case 0: size = n / 2; break;
      case 1: size = n + 5; break;
      default: break;
    }
    BitArray b(size);
    const int density = static_cast<int>(rng() % 5);  // 0: empty, 4: full
    for (int i = 0; i < size; ++i)
      if (density == 4 || static_cast<int>(rng() % 4) < density) b.Set(i);
    return b;
  }
  BitArray Verts() { return Set(mesh.numVerts); }
  BitArray Faces() { return Set(mesh.numFaces); }
  BitArray Edges() { return Set(3 * mesh.numFaces); }
  // One entry per vertex.
  Tab<Point3> Directions(float scale) {
    Tab<Point3> t;
    t.SetCount(mesh.numVerts > 0 ? mesh.numVerts : 0);
    for (int i = 0; i < t.Count(); ++i) t[i] = Direction() * scale;
    return t;
  }
};

// How an operation treats what the delta held before it.
enum class Kind {
  AddsToDelta,    // records on top of the delta's contents; may be chained
  ResetsDelta,    // starts with ClearAllOps and InitToMesh
  AppliesToMesh,  // a Mesh member that edits c.mesh itself (c.d is not used)
};

struct EditOperation {
  const char* name;
  Kind kind;
  void (*run)(EditContext& c);
};

// Random selections and selection level of a sound fixture, so that the
// operations that read the mesh's selection see varied ones.
inline void RandomiseSelections(Mesh& mesh, std::mt19937& rng) {
  const int levels[4] = {MESH_OBJECT, MESH_VERTEX, MESH_FACE, MESH_EDGE};
  mesh.selLevel = levels[rng() % 4];
  auto fill = [&rng](BitArray& b) {
    for (int i = 0; i < b.GetSize(); ++i) b.Set(i, rng() % 3 == 0);
  };
  fill(mesh.VertSel());
  fill(mesh.FaceSel());
  fill(mesh.EdgeSel());
}

// Whether the result of an edit of `mesh` must pass the validator: the
// validator finds nothing in it, and every vertex is finite (a vertex at NaN
// that no face uses passes the validator, until an edit gives it a face).
inline bool Sound(const Mesh& mesh) {
  if (!MeshErrorTexts(mesh).empty()) return false;
  for (int v = 0; v < mesh.numVerts; ++v)
    if (!std::isfinite(mesh.verts[v].x) || !std::isfinite(mesh.verts[v].y) || !std::isfinite(mesh.verts[v].z))
      return false;
  return true;
}

// A fresh build of a fixture with random selections from its seed, and a
// delta made from it: what one run of the harness works on.
struct Trial {
  Trial(const Fixture& fx, unsigned seed) : rng(seed) {
    BuildFixture(fx, mesh, &log);
    if (!fx.broken) RandomiseSelections(mesh, rng);
    soundBefore = Sound(mesh);
    d.InitToMesh(mesh);
  }
  // Runs `op`; false (a failure added) when it threw.
  bool Run(const EditOperation& op) {
    EditContext c{mesh, d, rng};
    try {
      op.run(c);
    } catch (const std::exception& e) {
      ADD_FAILURE() << op.name << " threw: " << e.what();
      return false;
    }
    return true;
  }
  // Applies the delta to the mesh; the delta keeps its invariants and a
  // sound fixture gives a sound result.
  // On a sound fixture the result also has the delta's output counts, so
  // that the delta's numbering is the result's (later recorders and
  // Compose rely on it).
  void ApplyAndCheck() {
    const DWORD outV = d.OutVNum();
    const DWORD outF = d.OutFNum();
    d.Apply(mesh);
    EXPECT_EQ(DeltaInvariantViolation(d), "") << "after Apply";
    if (!soundBefore) return;
    EXPECT_MESH_VALID(mesh);
    EXPECT_EQ(static_cast<DWORD>(mesh.numVerts), outV);
    EXPECT_EQ(static_cast<DWORD>(mesh.numFaces), outF);
  }

  std::vector<std::string> log;  // declared first: it outlives the mesh's face-data channel
  Mesh mesh;
  MeshDelta d;
  std::mt19937 rng;
  bool soundBefore = false;
};

// Runs `op` once on a fresh build of `fx` with `seed`; failures name all
// three.
inline void RunOnce(const EditOperation& op, const Fixture& fx, unsigned seed) {
  SCOPED_TRACE(std::string(op.name) + " on " + fx.name + ", seed " + std::to_string(seed));
  Trial t(fx, seed);
  if (op.kind == Kind::AppliesToMesh) {
    if (t.Run(op) && t.soundBefore) EXPECT_MESH_VALID(t.mesh);
    return;
  }
  const ChannelModel before = CaptureChannels(t.mesh);
  if (!t.Run(op)) return;
  EXPECT_EQ(ChannelDifference(CaptureChannels(t.mesh), before), "") << "the operation changed the mesh";
  ASSERT_EQ(DeltaInvariantViolation(t.d), "");
  t.ApplyAndCheck();
}

// Runs 2 to 5 operations of `table` that add to a delta, chosen by `seed`,
// on one delta of a fresh build of `fx`, then applies it.
inline void RunChain(const std::vector<EditOperation>& table, const Fixture& fx, unsigned seed) {
  std::vector<const EditOperation*> adds;
  for (const EditOperation& op : table)
    if (op.kind == Kind::AddsToDelta) adds.push_back(&op);
  if (adds.empty()) return;
  Trial t(fx, seed);
  std::string names;
  const int steps = 2 + static_cast<int>(t.rng() % 4);
  for (int s = 0; s < steps; ++s) {
    const EditOperation& op = *adds[t.rng() % adds.size()];
    names += std::string(names.empty() ? "" : ", ") + op.name;
    SCOPED_TRACE(names + " on " + fx.name + ", seed " + std::to_string(seed));
    if (!t.Run(op)) return;
    ASSERT_EQ(DeltaInvariantViolation(t.d), "");
  }
  SCOPED_TRACE(names + " on " + fx.name + ", seed " + std::to_string(seed));
  t.ApplyAndCheck();
}

}  // namespace vorn_test::editops
