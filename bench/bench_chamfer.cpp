// Edge chamfer, vertex chamfer and chamfer move, in faces per second,
// beside the edge list build that both chamfers begin with.
//
// Meshes: geodesic spheres of 12,500, 124,820 and 1,003,520 faces and the
// real scanned bunny00.off of Debian's libcgal-demo (75,408 faces), which
// the build unpacks; without it only the spheres run. Sets: a quarter of
// the edges and a tenth of the vertices, chosen with a fixed seed, and
// every edge. The move runs on the mesh the edge chamfer of a quarter of the
// edges gives, with the mesh's map channels if it has any.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "adjacency.h"
#include "bench/bench_meshes.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_temp_data.h"
#include "tests/support/mesh_shapes.h"

namespace {

const Mesh* NamedMesh(benchmark::State& state, const std::string& name) {
  static std::map<std::string, std::unique_ptr<Mesh>> meshes;
  auto& slot = meshes[name];
  if (!slot) {
    if (name.rfind("sphere", 0) != 0) return vorn_bench::SetUp(state, name);
    slot = std::make_unique<Mesh>();
    vorn_test::BuildGeodesicSphere(*slot, std::stoi(name.substr(6)), vorn_test::SphereStyle::Patches);
  }
  return slot.get();
}

// One bit in `every` of n, seeded; every bit for every == 1.
BitArray SomeBits(int n, int every) {
  BitArray set(n);
  std::mt19937 rng(28);
  for (int i = 0; i < n; ++i)
    if (every == 1 || rng() % static_cast<unsigned>(every) == 0) set.Set(i);
  return set;
}

void Report(benchmark::State& state, const Mesh& mesh) {
  state.SetItemsProcessed(state.iterations() * mesh.numFaces);
  state.counters["faces"] = static_cast<double>(mesh.numFaces);
}

void BM_EdgeList(benchmark::State& state, const std::string& name) {
  const Mesh* mesh = NamedMesh(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    AdjEdgeList edges(*mesh);
    benchmark::DoNotOptimize(edges.edges.Addr(0));
  }
  Report(state, *mesh);
}

// The edge chamfer (edges true) of one edge in `every`, or the vertex
// chamfer of one vertex in `every`.
void BM_Chamfer(benchmark::State& state, const std::string& name, bool edges, int every) {
  const Mesh* shared = NamedMesh(state, name);
  if (!shared) return;
  Mesh& mesh = const_cast<Mesh&>(*shared);  // the chamfers only read it
  const BitArray set = SomeBits(edges ? 3 * mesh.numFaces : mesh.numVerts, every);
  MeshDelta d(mesh);
  MeshChamferData data;
  for (auto _ : state) {
    if (edges)
      d.ChamferEdges(mesh, set, data, nullptr);
    else
      d.ChamferVertices(mesh, set, data, nullptr);
    benchmark::DoNotOptimize(d.fCreate.Count());
  }
  Report(state, mesh);
}

void BM_ChamferMove(benchmark::State& state, const std::string& name) {
  const Mesh* shared = NamedMesh(state, name);
  if (!shared) return;
  Mesh& mesh = const_cast<Mesh&>(*shared);
  MeshDelta d(mesh);
  MeshChamferData data;
  d.ChamferEdges(mesh, SomeBits(3 * mesh.numFaces, 4), data, nullptr);
  Mesh chamfered(mesh);
  d.Apply(chamfered);
  MeshDelta mv(chamfered);
  float amount = 0.0f;
  for (auto _ : state) {
    mv.ChamferMove(chamfered, data, amount, nullptr);
    amount += 1e-4f;
    benchmark::DoNotOptimize(mv.vMove.Count());
  }
  Report(state, chamfered);
}

void Register() {
  for (const char* name : {"sphere25", "sphere79", "sphere224", "bunny00.off"}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("EdgeList/" + n).c_str(), BM_EdgeList, n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ChamferEdgesQuarter/" + n).c_str(), BM_Chamfer, n, true, 4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ChamferEdgesAll/" + n).c_str(), BM_Chamfer, n, true, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ChamferVerticesTenth/" + n).c_str(), BM_Chamfer, n, false, 10)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ChamferMove/" + n).c_str(), BM_ChamferMove, n)->Unit(benchmark::kMillisecond);
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
