// Cost per call of the delta recorders on a delta of a large mesh after a
// large deletion: 10^6 calls each of Move, VClone, FCreate and FDelete, on
// grids of 10^4, 10^5 and 10^6 vertices with a third of the vertices and
// faces deleted first (the delta also holds replacement data of one
// vertex-data channel). Flat times across the sizes show that no recorder
// walks the mesh per call. The baseline appends the same number of records
// to a plain vector: the least any recorder can cost.
//
// FDelete is timed twice: deleting the last output face each time (the
// output-indexed selection sets shift nothing) and deleting faces spread
// over the mesh, where every call moves the selection bits above the face
// down by one (a word-wise memmove of fsel and esel, fewer calls).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "mesh.h"
#include "mesh_delta.h"
#include "tests/support/mesh_shapes.h"

namespace {

constexpr int kCalls = 1000000;

const Mesh& GridOf(int vertices) {
  static std::map<int, std::unique_ptr<Mesh>> meshes;
  std::unique_ptr<Mesh>& m = meshes[vertices];
  if (!m) {
    m = std::make_unique<Mesh>();
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(vertices))));
    vorn_test::BuildQuadGrid(*m, side, side);
  }
  return *m;
}

// A delta of the grid with every third vertex and every third face deleted.
std::unique_ptr<MeshDelta> DeltaAfterLargeDeletion(int vertices) {
  const Mesh& mesh = GridOf(vertices);
  auto d = std::make_unique<MeshDelta>(mesh);
  d->AddVertexData(1);
  BitArray verts(mesh.numVerts);
  for (int i = 0; i < mesh.numVerts; i += 3) verts.Set(i);
  d->VDelete(verts);
  BitArray faces(mesh.numFaces);
  for (int i = 0; i < mesh.numFaces; i += 3) faces.Set(i);
  d->FDelete(faces);
  return d;
}

// A cheap deterministic sequence of indices.
struct Sequence {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  DWORD Next(DWORD bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<DWORD>((state >> 33) % bound);
  }
};

void SetCounters(benchmark::State& state, const MeshDelta& d) {
  state.counters["outVerts"] = d.OutVNum();
  state.counters["outFaces"] = d.OutFNum();
}

void BM_Baseline_AppendRecord(benchmark::State& state) {
  std::vector<VertMove> table;
  DWORD k = 0;
  for (auto _ : state) {
    VertMove m;
    m.vid = k++;
    m.dv = Point3(0.0, 0.0, 1.0);
    table.push_back(m);
    benchmark::DoNotOptimize(table.data());
  }
}

void BM_Move(benchmark::State& state) {
  auto d = DeltaAfterLargeDeletion(static_cast<int>(state.range(0)));
  const DWORD out = d->OutVNum();
  DWORD o = 0;
  // Ascending output vertices: the first pass appends to the move table,
  // later passes find and extend existing entries.
  for (auto _ : state) {
    d->Move(static_cast<int>(o), Point3(0.0, 0.0, 0.5));
    if (++o == out) o = 0;
  }
  SetCounters(state, *d);
}

void BM_VClone(benchmark::State& state) {
  auto d = DeltaAfterLargeDeletion(static_cast<int>(state.range(0)));
  d->Move(5, Point3(1.0, 0.0, 0.0));
  const DWORD survivors = d->OutVNum();
  Sequence seq;
  for (auto _ : state) {
    const DWORD src = seq.Next(survivors);
    benchmark::DoNotOptimize(d->VClone(&src, 1));
  }
  SetCounters(state, *d);
}

void BM_FCreate(benchmark::State& state) {
  auto d = DeltaAfterLargeDeletion(static_cast<int>(state.range(0)));
  const DWORD out = d->OutVNum();
  Sequence seq;
  for (auto _ : state) {
    const Face f{{seq.Next(out), seq.Next(out), seq.Next(out)}, 1, FaceEdgeVisAll};
    benchmark::DoNotOptimize(d->FCreate(&f, 1));
  }
  SetCounters(state, *d);
}

void BM_FDelete_Last(benchmark::State& state) {
  auto d = DeltaAfterLargeDeletion(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const DWORD last = d->OutFNum() - 1;
    d->FDelete(&last, 1);
  }
  SetCounters(state, *d);
}

void BM_FDelete_Spread(benchmark::State& state) {
  auto d = DeltaAfterLargeDeletion(static_cast<int>(state.range(0)));
  Sequence seq;
  for (auto _ : state) {
    const DWORD face = seq.Next(d->OutFNum());
    d->FDelete(&face, 1);
  }
  SetCounters(state, *d);
}

// Output faces left after the deletion, which bound the tail deletions per
// size (computed from the grid's shape, so nothing is built at start-up).
int FacesLeft(int vertices) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(vertices))));
  const int faces = 2 * (side - 1) * (side - 1);
  return faces - (faces + 2) / 3;
}

void Sizes(benchmark::internal::Benchmark* b, int calls) {
  for (int v : {10000, 100000, 1000000}) b->Arg(v);
  b->Iterations(calls)->Unit(benchmark::kNanosecond);
}

}  // namespace

BENCHMARK(BM_Baseline_AppendRecord)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Move)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kCalls); });
BENCHMARK(BM_VClone)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kCalls); });
BENCHMARK(BM_FCreate)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kCalls); });
// Tail deletions: as many calls as faces are left (10^6 on the largest grid).
BENCHMARK(BM_FDelete_Last)->Arg(10000)->Iterations(FacesLeft(10000) - 1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FDelete_Last)->Arg(100000)->Iterations(FacesLeft(100000) - 1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FDelete_Last)->Arg(1000000)->Iterations(kCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FDelete_Spread)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 5000); });
