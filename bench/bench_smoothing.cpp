// Smoothing groups from angles (Mesh::AutoSmooth, with and without the
// second pass) and consistent facing (Mesh::UnifyNormals), in faces per
// second, beside the edge and face adjacency build that both begin with.
//
// Meshes: geodesic spheres of 12,500, 125,000 and 1,003,520 faces (every
// face turned the same way after the first run; the search for a start face
// and the walk cost the same whichever way the faces point), and the real
// scanned meshes of Debian's libcgal-demo, bunny00.off (75,408 faces) and
// blobby-shuffled.off (4,050 faces, inconsistently oriented), which the
// build unpacks; without them only the spheres run.
#include <benchmark/benchmark.h>

#include <string>

#include "adjacency.h"
#include "bench/bench_meshes.h"
#include "mesh.h"
#include "tests/support/mesh_shapes.h"

namespace {

using vorn_bench::OwnMesh;

void Report(benchmark::State& state, const Mesh& mesh) {
  state.SetItemsProcessed(state.iterations() * mesh.numFaces);
  state.counters["faces"] = static_cast<double>(mesh.numFaces);
}

void BM_Adjacency(benchmark::State& state, const std::string& name) {
  Mesh* mesh = OwnMesh(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    AdjEdgeList edges(*mesh);
    AdjFaceList faces(*mesh, edges);
    benchmark::DoNotOptimize(faces.list.Addr(0));
  }
  Report(state, *mesh);
}

void BM_AutoSmooth(benchmark::State& state, const std::string& name, int preventIndirect) {
  Mesh* mesh = OwnMesh(state, name);
  if (!mesh) return;
  for (auto _ : state) mesh->AutoSmooth(0.5f, 0, preventIndirect);
  Report(state, *mesh);
}

void BM_UnifyNormals(benchmark::State& state, const std::string& name) {
  Mesh* mesh = OwnMesh(state, name);
  if (!mesh) return;
  for (auto _ : state) mesh->UnifyNormals(0);
  Report(state, *mesh);
}

void Register() {
  for (const char* name : {"sphere25", "sphere79", "sphere224", "bunny00.off", "blobby-shuffled.off"}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("Adjacency/" + n).c_str(), BM_Adjacency, n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("AutoSmooth/" + n).c_str(), BM_AutoSmooth, n, 0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("AutoSmoothPreventIndirect/" + n).c_str(), BM_AutoSmooth, n, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("UnifyNormals/" + n).c_str(), BM_UnifyNormals, n)->Unit(benchmark::kMillisecond);
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
