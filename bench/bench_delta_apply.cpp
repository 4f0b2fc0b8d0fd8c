// Applying a delta to a grid of about 10^6 faces (708 x 708 vertices): one
// delta moves every vertex, one deletes every tenth face. The baselines do
// the least the same edit can cost on plain arrays: adding the offsets to a
// copy of the positions, and copying the kept faces into a new array; and
// the mesh's own face deletion, which Apply calls, alone. Composing two
// deltas of that grid (the first moves every second vertex and deletes every
// tenth face, the second moves every vertex and hides every third face) is
// measured against applying both in turn.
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

// The first delta: every second vertex moved, every tenth face deleted.
void RecordFirst(MeshDelta& a) {
  BitArray half(static_cast<int>(a.vnum));
  for (int v = 0; v < half.GetSize(); v += 2) half.Set(v);
  a.Move(half, Point3(0.0f, 0.001f, 0.0f));
  BitArray del(static_cast<int>(a.fnum));
  for (int f = 0; f < del.GetSize(); f += 10) del.Set(f);
  a.FDelete(del);
}

// The second, on the first's result: every vertex moved, every third face
// hidden.
void RecordSecond(MeshDelta& b) {
  BitArray all(static_cast<int>(b.vnum));
  all.SetAll();
  b.Move(all, Point3(0.0f, 0.0f, 0.001f));
  std::vector<FaceChange> hide;
  for (DWORD f = 0; f < b.fnum; f += 3) hide.push_back(FaceChange{f, FaceChangeHidden, FaceChangeHidden});
  b.FChange(hide.data(), static_cast<int>(hide.size()));
}

void BM_ComposeTwoDeltas(benchmark::State& state) {
  const Mesh& grid = Grid();
  MeshDelta first(grid);
  RecordFirst(first);
  Mesh result;
  result = grid;
  first.Apply(result);
  MeshDelta second(result);
  RecordSecond(second);
  for (auto _ : state) {
    state.PauseTiming();
    MeshDelta a;
    a.CopyMDChannels(first, 0xFFFF);
    state.ResumeTiming();
    a.Compose(second);
    benchmark::DoNotOptimize(a.vMove.Count());
  }
}
BENCHMARK(BM_ComposeTwoDeltas)->Unit(benchmark::kMillisecond);

void BM_ApplyTwoDeltasInTurn(benchmark::State& state) {
  const Mesh& grid = Grid();
  MeshDelta first(grid);
  RecordFirst(first);
  Mesh mesh;
  mesh = grid;
  first.Apply(mesh);
  MeshDelta second(mesh);
  RecordSecond(second);
  for (auto _ : state) {
    state.PauseTiming();
    mesh = grid;
    state.ResumeTiming();
    first.Apply(mesh);
    second.Apply(mesh);
    benchmark::DoNotOptimize(mesh.faces[0]);
  }
}
BENCHMARK(BM_ApplyTwoDeltasInTurn)->Unit(benchmark::kMillisecond);

}  // namespace
