// Exploding faces (MeshDelta::ExplodeFaces) at threshold 0, where every
// face is a cluster of its own and gets three vertices of its own, and at
// 0.5 radians, in faces per second, beside the face clustering it begins
// with (adjacency and FaceClusterList at the same threshold).
//
// Meshes: geodesic spheres of 100,820 and 1,003,520 faces, with map channel
// 1 numbered like the vertices, and Debian's libcgal-demo bunny00.off
// (75,408 faces), which the build unpacks; without it only the spheres run.
#include <benchmark/benchmark.h>

#include <string>

#include "adjacency.h"
#include "bench/bench_meshes.h"
#include "face_clusters.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "tests/support/mesh_shapes.h"

namespace {

// The named mesh; a sphere gets map channel 1 numbered like its vertices.
Mesh* BenchMesh(benchmark::State& state, const std::string& name) {
  Mesh* mesh = vorn_bench::OwnMesh(state, name, vorn_test::SphereStyle::Patches);
  if (mesh == nullptr || name.rfind("sphere", 0) != 0 || mesh->mapSupport(1)) return mesh;
  mesh->setMapSupport(1, 1);
  mesh->setNumMapVerts(1, mesh->numVerts);
  for (int v = 0; v < mesh->numVerts; ++v) mesh->mapVerts(1)[v] = mesh->verts[v];
  for (int f = 0; f < mesh->numFaces; ++f)
    for (int k = 0; k < 3; ++k) mesh->mapFaces(1)[f].t[k] = mesh->faces[f].v[k];
  return mesh;
}

void Report(benchmark::State& state, const Mesh& mesh) {
  state.SetItemsProcessed(state.iterations() * mesh.numFaces);
  state.counters["faces"] = static_cast<double>(mesh.numFaces);
}

void BM_ExplodeFaces(benchmark::State& state, const std::string& name, float threshold) {
  Mesh* mesh = BenchMesh(state, name);
  if (!mesh) return;
  int clones = 0;
  for (auto _ : state) {
    MeshDelta d(*mesh);
    d.ExplodeFaces(*mesh, threshold, false, nullptr);
    clones = d.vClone.Count();
    benchmark::DoNotOptimize(d.fRemap.Count());
  }
  Report(state, *mesh);
  state.counters["clones"] = static_cast<double>(clones);
}

void BM_FaceClusters(benchmark::State& state, const std::string& name, float threshold) {
  Mesh* mesh = BenchMesh(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    AdjEdgeList edges(*mesh);
    AdjFaceList faces(*mesh, edges);
    FaceClusterList clusters(mesh, faces, threshold);
    benchmark::DoNotOptimize(clusters.count);
  }
  Report(state, *mesh);
}

void Register() {
  for (const char* name : {"sphere71", "sphere224", "bunny00.off"}) {
    const std::string n = name;
    for (float threshold : {0.0f, 0.5f}) {
      const std::string t = threshold == 0.0f ? "/threshold0" : "/threshold0.5";
      benchmark::RegisterBenchmark(("FaceClusters/" + n + t).c_str(), BM_FaceClusters, n, threshold)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ExplodeFaces/" + n + t).c_str(), BM_ExplodeFaces, n, threshold)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
