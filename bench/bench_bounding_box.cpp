// Bounding box of a mesh (Mesh::buildBoundingBox, the parallel reduction
// without a transform, and Mesh::BuildTransformedBoundingBox with one)
// against one plain serial min/max pass over the same vertex memory.
//
// Sizes 10^6 and 10^7 vertices (12 and 120 MB of positions). The transformed
// cache is marked invalid before every build so that each iteration
// computes. The serial variants pin the task scheduler to one thread.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <random>

#include <tbb/global_control.h>

#include "mesh.h"
#include "mesh_interfaces.h"

namespace {

void FillMesh(Mesh& mesh, int n) {
  mesh.setNumVerts(n);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
  for (int i = 0; i < n; ++i) mesh.verts[i] = Point3(coord(rng), coord(rng), coord(rng));
}

const Matrix3 kTransform(Point3(0.6f, 0.8f, 0), Point3(-0.8f, 0.6f, 0), Point3(0, 0, 1.5f), Point3(3, -7, 11));

void SetBytes(benchmark::State& state, int n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * static_cast<int64_t>(sizeof(Point3)));
}

void RunBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Mesh mesh;
  FillMesh(mesh, n);
  for (auto _ : state) {
    mesh.buildBoundingBox();
    benchmark::DoNotOptimize(mesh.boundingBox);
  }
  SetBytes(state, n);
}

void RunTransformed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Mesh mesh;
  FillMesh(mesh, n);
  auto* cache = static_cast<CachedBoundingBoxInterface*>(mesh.GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID));
  for (auto _ : state) {
    cache->valid = false;
    mesh.BuildTransformedBoundingBox(kTransform);
    benchmark::DoNotOptimize(cache->box);
  }
  SetBytes(state, n);
}

void BM_BuildBoundingBox(benchmark::State& state) { RunBuild(state); }

void BM_BuildBoundingBoxOneThread(benchmark::State& state) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  RunBuild(state);
}

void BM_TransformedBoundingBox(benchmark::State& state) { RunTransformed(state); }

void BM_TransformedBoundingBoxOneThread(benchmark::State& state) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  RunTransformed(state);
}

// The baseline: one serial pass over the same positions, per axis min and
// max, written the way the library's loop is (selects that compile to
// min/max instructions).
void BM_PlainMinMaxPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Mesh mesh;
  FillMesh(mesh, n);
  const Point3* v = mesh.verts;
  for (auto _ : state) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < n; ++i) {
      const float c[3] = {v[i].x, v[i].y, v[i].z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = c[k] < lo[k] ? c[k] : lo[k];
        hi[k] = c[k] > hi[k] ? c[k] : hi[k];
      }
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  SetBytes(state, n);
}

// The same pass with the transform applied to every vertex.
void BM_PlainTransformedPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Mesh mesh;
  FillMesh(mesh, n);
  const Point3* v = mesh.verts;
  for (auto _ : state) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < n; ++i) {
      const Point3 p = kTransform.PointTransform(v[i]);
      const float c[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = c[k] < lo[k] ? c[k] : lo[k];
        hi[k] = c[k] > hi[k] ? c[k] : hi[k];
      }
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  SetBytes(state, n);
}

}  // namespace

BENCHMARK(BM_BuildBoundingBox)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildBoundingBoxOneThread)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformedBoundingBox)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformedBoundingBoxOneThread)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainMinMaxPass)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTransformedPass)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
