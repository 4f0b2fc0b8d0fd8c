// Slicing the geodesic sphere of 1,003,520 faces through its centre: the
// slice recorded alone, with split and with remove, and recorded and applied
// (SliceMesh); the edge table the slice builds, alone, as the baseline
// (every slice starts by building one). Times are also given per face.
#include <benchmark/benchmark.h>

#include "adjacency.h"
#include "bench/bench_meshes.h"
#include "mesh.h"
#include "mesh_delta.h"

namespace {

void PerFace(benchmark::State& state, const Mesh& mesh) {
  state.counters["per_face"] = benchmark::Counter(static_cast<double>(static_cast<int>(mesh.numFaces)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_SliceRecord(benchmark::State& state) {
  std::string problem;
  Mesh* mesh = vorn_bench::SharedMesh("sphere", problem);
  if (mesh == nullptr) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const bool split = state.range(0) == 1, remove = state.range(0) == 2;
  MeshDelta d(*mesh);
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.Slice(*mesh, Point3(0.3f, 0.5f, 1.0f), 0.0f, split, remove, nullptr, nullptr));
  }
  PerFace(state, *mesh);
}
BENCHMARK(BM_SliceRecord)->Arg(0)->Arg(1)->Arg(2)->ArgName("plain0_split1_remove2")->Unit(benchmark::kMillisecond);

void BM_SliceMeshApplied(benchmark::State& state) {
  std::string problem;
  Mesh* source = vorn_bench::SharedMesh("sphere", problem);
  if (source == nullptr) {
    state.SkipWithError(problem.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Mesh mesh;
    mesh = *source;
    state.ResumeTiming();
    benchmark::DoNotOptimize(SliceMesh(mesh, Point3(0.3f, 0.5f, 1.0f), 0.0f, state.range(0) != 0, false, nullptr));
  }
  PerFace(state, *source);
}
BENCHMARK(BM_SliceMeshApplied)->Arg(0)->Arg(1)->ArgName("split")->Unit(benchmark::kMillisecond);

void BM_EdgeTableAlone(benchmark::State& state) {
  std::string problem;
  Mesh* mesh = vorn_bench::SharedMesh("sphere", problem);
  if (mesh == nullptr) {
    state.SkipWithError(problem.c_str());
    return;
  }
  for (auto _ : state) {
    AdjEdgeList el(*mesh, 1);
    benchmark::DoNotOptimize(el.edges.Count());
  }
  PerFace(state, *mesh);
}
BENCHMARK(BM_EdgeTableAlone)->Unit(benchmark::kMillisecond);

}  // namespace
