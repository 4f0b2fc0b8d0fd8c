// Applying a delta to a grid of about 10^6 faces (708 x 708 vertices): one
// delta moves every vertex, one deletes every tenth face. The baselines do
// the least the same edit can cost on plain arrays: adding the offsets to a
// copy of the positions, and copying the kept faces into a new array; and
// the mesh's own face deletion, which Apply calls, alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mesh.h"
#include "mesh_delta.h"
#include "tests/support/mesh_shapes.h"

namespace {

constexpr int kSide = 708;

const Mesh& Grid() {
  static std::unique_ptr<Mesh> mesh;
  if (!mesh) {
    mesh = std::make_unique<Mesh>();
    vorn_test::BuildQuadGrid(*mesh, kSide, kSide);
  }
  return *mesh;
}

void BM_ApplyMoveEveryVertex(benchmark::State& state) {
  Mesh mesh;
  mesh = Grid();
  MeshDelta d(mesh);
  BitArray all(mesh.numVerts);
  all.SetAll();
  d.Move(all, Point3(0.0f, 0.0f, 0.001f));
  for (auto _ : state) {
    d.Apply(mesh);
    benchmark::DoNotOptimize(mesh.verts[0]);
  }
  state.counters["faces"] = static_cast<double>(static_cast<int>(mesh.numFaces));
}
BENCHMARK(BM_ApplyMoveEveryVertex)->Unit(benchmark::kMillisecond);

void BM_PlainMoveEveryVertex(benchmark::State& state) {
  const Mesh& grid = Grid();
  const Point3* first = grid.verts;
  std::vector<Point3> verts(first, first + static_cast<int>(grid.numVerts));
  const Point3 dv(0.0f, 0.0f, 0.001f);
  for (auto _ : state) {
    for (Point3& p : verts) p += dv;
    benchmark::DoNotOptimize(verts.data());
  }
}
BENCHMARK(BM_PlainMoveEveryVertex)->Unit(benchmark::kMillisecond);

void BM_ApplyDeleteTenthOfFaces(benchmark::State& state) {
  const Mesh& grid = Grid();
  MeshDelta d(grid);
  BitArray del(grid.numFaces);
  for (int f = 0; f < grid.numFaces; f += 10) del.Set(f);
  d.FDelete(del);
  Mesh mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = grid;
    state.ResumeTiming();
    d.Apply(mesh);
    benchmark::DoNotOptimize(mesh.faces[0]);
  }
  state.counters["faces"] = static_cast<double>(static_cast<int>(mesh.numFaces));
}
BENCHMARK(BM_ApplyDeleteTenthOfFaces)->Unit(benchmark::kMillisecond);

// The mesh's own deletion of the same faces, which Apply calls: most of
// Apply's time above.
void BM_DeleteFaceSetOfTenthOfFaces(benchmark::State& state) {
  const Mesh& grid = Grid();
  BitArray del(grid.numFaces);
  for (int f = 0; f < grid.numFaces; f += 10) del.Set(f);
  Mesh mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = grid;
    state.ResumeTiming();
    mesh.DeleteFaceSet(del);
    benchmark::DoNotOptimize(mesh.faces[0]);
  }
}
BENCHMARK(BM_DeleteFaceSetOfTenthOfFaces)->Unit(benchmark::kMillisecond);

void BM_PlainDeleteTenthOfFaces(benchmark::State& state) {
  const Mesh& grid = Grid();
  std::vector<Face> kept;
  for (auto _ : state) {
    kept.clear();
    kept.reserve(static_cast<std::size_t>(grid.numFaces));
    for (int f = 0; f < grid.numFaces; ++f)
      if (f % 10 != 0) kept.push_back(grid.faces[f]);
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_PlainDeleteTenthOfFaces)->Unit(benchmark::kMillisecond);

}  // namespace
