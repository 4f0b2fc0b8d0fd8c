// Welding an unwelded triangle soup (three points per face, each vertex
// repeated once per face around it), in points per second: the library's
// tolerance merge, the delta weld of a soup mesh by distance
// (MeshDelta::WeldByThreshold, recording the moves, remaps and deletions of
// the weld, with a threshold of 1e-5), and, when the build found it, a peer
// library's remap of bitwise-equal vertices on the same soup.
//
// Soups: of geodesic spheres of 332,820 faces (998,460 points) and
// 1,003,520 faces (3,010,560 points), and of two real scanned meshes from
// Debian's libcgal-demo (bunny00.off, refined_elephant.off), which the build
// unpacks; without them only the spheres run.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_meshes.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "tests/support/mesh_shapes.h"
#include "triangle_data.h"

#ifdef VORN_BENCH_WITH_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace {

// The soup of the mesh named `name`, built once; null when it cannot be had
// (the reason in `problem`).
const std::vector<Point3>* SharedSoup(const std::string& name, std::string& problem) {
  static std::map<std::string, std::unique_ptr<std::vector<Point3>>> soups;
  if (auto it = soups.find(name); it != soups.end()) return it->second.get();
  Mesh own;
  const Mesh* mesh = &own;
  if (name == "sphere129")
    vorn_test::BuildGeodesicSphere(own, 129, vorn_test::SphereStyle::Patches);
  else
    mesh = vorn_bench::SharedMesh(name, problem);
  if (!mesh) return nullptr;
  auto soup = std::make_unique<std::vector<Point3>>();
  soup->reserve(3 * static_cast<std::size_t>(mesh->numFaces));
  for (int f = 0; f < mesh->numFaces; ++f)
    for (DWORD v : mesh->faces[f].v) soup->push_back(mesh->verts[v]);
  return (soups[name] = std::move(soup)).get();
}

const std::vector<Point3>* SetUp(benchmark::State& state, const std::string& name) {
  std::string problem;
  const std::vector<Point3>* soup = SharedSoup(name, problem);
  if (!soup) state.SkipWithError(problem.c_str());
  return soup;
}

void Report(benchmark::State& state, const std::vector<Point3>& soup, int unique) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(soup.size()));
  state.counters["points"] = static_cast<double>(soup.size());
  state.counters["unique"] = static_cast<double>(unique);
}

void BM_EliminateDuplicatedVertices(benchmark::State& state, const std::string& name) {
  const std::vector<Point3>* soup = SetUp(state, name);
  if (!soup) return;
  std::vector<Point3> unique(soup->size());
  std::vector<int> remap(soup->size());
  int count = 0;
  for (auto _ : state) {
    EliminateDuplicatedVertices(soup->data(), static_cast<int>(soup->size()), unique.data(), remap.data(), count);
    benchmark::DoNotOptimize(remap.data());
  }
  Report(state, *soup, count);
}

// The soup as a mesh: face f on points 3f, 3f + 1, 3f + 2, built once.
Mesh* SoupMesh(benchmark::State& state, const std::string& name) {
  static std::map<std::string, std::unique_ptr<Mesh>> meshes;
  auto& slot = meshes[name];
  if (!slot) {
    const std::vector<Point3>* soup = SetUp(state, name);
    if (!soup) return nullptr;
    auto mesh = std::make_unique<Mesh>();
    const int n = static_cast<int>(soup->size());
    mesh->setNumVerts(n);
    mesh->setNumFaces(n / 3);
    for (int i = 0; i < n; ++i) mesh->verts[i] = (*soup)[static_cast<std::size_t>(i)];
    for (int f = 0; f < n / 3; ++f) {
      const DWORD v = static_cast<DWORD>(3 * f);
      mesh->faces[f] = Face{{v, v + 1, v + 2}, 1, FaceEdgeVisAll};
    }
    slot = std::move(mesh);
  }
  return slot.get();
}

void BM_WeldByThreshold(benchmark::State& state, const std::string& name) {
  Mesh* mesh = SoupMesh(state, name);
  if (!mesh) return;
  BitArray all(mesh->numVerts);
  all.SetAll();
  int unique = 0;
  for (auto _ : state) {
    MeshDelta d(*mesh);
    d.WeldByThreshold(*mesh, all, 1e-5f);
    unique = static_cast<int>(d.OutVNum());
    benchmark::DoNotOptimize(d.vMove.Count());
  }
  state.SetItemsProcessed(state.iterations() * mesh->numVerts);
  state.counters["points"] = static_cast<double>(mesh->numVerts);
  state.counters["unique"] = static_cast<double>(unique);
}

#ifdef VORN_BENCH_WITH_MESHOPTIMIZER
void BM_PeerVertexRemap(benchmark::State& state, const std::string& name) {
  const std::vector<Point3>* soup = SetUp(state, name);
  if (!soup) return;
  std::vector<unsigned int> remap(soup->size());
  std::size_t count = 0;
  for (auto _ : state) {
    count = meshopt_generateVertexRemap(remap.data(), nullptr, soup->size(), soup->data(), soup->size(), sizeof(Point3));
    benchmark::DoNotOptimize(remap.data());
  }
  Report(state, *soup, static_cast<int>(count));
}
#endif

void Register() {
  for (const std::string name : {"sphere129", "sphere", "bunny00.off", "refined_elephant.off"}) {
    benchmark::RegisterBenchmark(("EliminateDuplicatedVertices/" + name).c_str(), BM_EliminateDuplicatedVertices, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("WeldByThreshold/" + name).c_str(), BM_WeldByThreshold, name)
        ->Unit(benchmark::kMillisecond);
#ifdef VORN_BENCH_WITH_MESHOPTIMIZER
    benchmark::RegisterBenchmark(("PeerVertexRemap/" + name).c_str(), BM_PeerVertexRemap, name)
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
