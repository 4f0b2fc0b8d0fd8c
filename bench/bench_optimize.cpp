// Optimisation by edge collapse (Mesh::Optimize), with time per collapsed
// face, beside the peer libraries' simplifiers asked for the face count the
// optimiser reached on the same mesh, when the build found them: the
// quadric simplifier of one (Debian's libmeshoptimizer-dev) and the quadric
// decimater of the other (libopenmesh-dev).
//
// What each timing holds: the optimiser's whole call (its edge table, the
// passes and the rebuild of the mesh); the first peer's whole call from an
// index buffer (its adjacency, the collapses and the output indices); the
// second peer's decimater set-up, its collapses and the compaction of its
// halfedge mesh, but not the build of the halfedge mesh, which is its data
// structure. The copies of the input are made outside the timing.
//
// Meshes: geodesic spheres of 10,580, 100,820 and 1,003,520 faces whose
// vertices are pushed in and out by up to 0.05% of the radius, and real
// scanned meshes of Debian's libcgal-demo (bunny00.off, fandisk.off,
// refined_elephant.off), which the build unpacks; without them only the
// spheres run.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_meshes.h"
#include "mesh.h"

#ifdef VORN_BENCH_WITH_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif
#ifdef VORN_BENCH_WITH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include "bench/peer_mesh.h"
#endif

namespace {

// The settings every optimiser run uses: faces may turn by 0.2 rad (about
// 11 degrees) from their first normal, open borders stay, no quality or
// length rule.
constexpr float kNormalThresh = 0.2f;

// A mesh and the face count the optimiser reaches on it.
struct Case {
  std::unique_ptr<Mesh> mesh;
  int reached = 0;
};

// "sphere-<frequency>" is a noisy geodesic sphere of 20 frequency^2 faces;
// anything else a sample mesh. Built once, null when it cannot be had.
const Case* SharedCase(const std::string& name, std::string& problem) {
  static std::map<std::string, std::unique_ptr<Case>> cases;
  if (auto it = cases.find(name); it != cases.end()) return it->second.get();
  auto c = std::make_unique<Case>();
  c->mesh = std::make_unique<Mesh>();
  if (name.rfind("sphere-", 0) == 0) {
    vorn_test::BuildGeodesicSphere(*c->mesh, std::stoi(name.substr(7)), vorn_test::SphereStyle::Patches);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.0005f, 0.0005f);
    for (int v = 0; v < c->mesh->numVerts; ++v) c->mesh->verts[v] = c->mesh->verts[v] * (1.0f + noise(rng));
  } else {
    const std::string path = vorn_test::SampleMeshPath(name);
    problem = path.empty() ? "built without the sample meshes" : vorn_test::LoadOffMesh(path, *c->mesh);
    if (!problem.empty()) return (cases[name] = nullptr).get();
  }
  Mesh probe;
  probe = *c->mesh;
  probe.Optimize(kNormalThresh, 0.0f, 0.0f, 0.0f, 0, nullptr);
  c->reached = probe.numFaces;
  return (cases[name] = std::move(c)).get();
}

const Case* SetUp(benchmark::State& state, const std::string& name) {
  std::string problem;
  const Case* c = SharedCase(name, problem);
  if (!c) state.SkipWithError(problem.c_str());
  return c;
}

// Faces in and out, and the time per collapsed face (seconds, inverted
// rate over every iteration).
void Report(benchmark::State& state, const Case& c, std::size_t facesOut) {
  const double collapsed = static_cast<double>(c.mesh->numFaces) - static_cast<double>(facesOut);
  state.counters["faces_in"] = static_cast<double>(c.mesh->numFaces);
  state.counters["faces_out"] = static_cast<double>(facesOut);
  state.counters["per_collapsed_face"] = benchmark::Counter(
      collapsed * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Optimize(benchmark::State& state, const std::string& name) {
  const Case* c = SetUp(state, name);
  if (!c) return;
  int facesOut = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto work = std::make_unique<Mesh>();
    *work = *c->mesh;
    state.ResumeTiming();
    work->Optimize(kNormalThresh, 0.0f, 0.0f, 0.0f, 0, nullptr);
    facesOut = work->numFaces;
    benchmark::DoNotOptimize(work->faces);
    state.PauseTiming();
    work.reset();
    state.ResumeTiming();
  }
  Report(state, *c, static_cast<std::size_t>(facesOut));
}

#ifdef VORN_BENCH_WITH_MESHOPTIMIZER
void BM_PeerSimplify(benchmark::State& state, const std::string& name) {
  const Case* c = SetUp(state, name);
  if (!c) return;
  const Mesh& mesh = *c->mesh;
  std::vector<unsigned int> indices;
  indices.reserve(3 * static_cast<std::size_t>(mesh.numFaces));
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD v : mesh.faces[f].v) indices.push_back(v);
  std::vector<unsigned int> out(indices.size());
  std::size_t count = 0;
  for (auto _ : state) {
    // No error bound: only the face count stops it.
    count = meshopt_simplify(out.data(), indices.data(), indices.size(), &mesh.verts[0].x,
                             static_cast<std::size_t>(mesh.numVerts), sizeof(Point3),
                             3 * static_cast<std::size_t>(c->reached), FLT_MAX, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, *c, count / 3);
}
#endif

#ifdef VORN_BENCH_WITH_OPENMESH
using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_PeerDecimate(benchmark::State& state, const std::string& name) {
  const Case* c = SetUp(state, name);
  if (!c) return;
  const Mesh& mesh = *c->mesh;
  std::size_t facesOut = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto peer = std::make_unique<PeerMesh>();
    // The decimater marks collapsed elements deleted: it needs their status.
    peer->request_vertex_status();
    peer->request_edge_status();
    peer->request_face_status();
    vorn_bench::CopyIntoPeer(mesh, *peer);
    state.ResumeTiming();
    {
      OpenMesh::Decimater::DecimaterT<PeerMesh> decimater(*peer);
      OpenMesh::Decimater::ModQuadricT<PeerMesh>::Handle quadric;
      decimater.add(quadric);
      decimater.initialize();
      decimater.decimate_to_faces(0, static_cast<std::size_t>(c->reached));
    }
    peer->garbage_collection();
    facesOut = peer->n_faces();
    benchmark::DoNotOptimize(facesOut);
    state.PauseTiming();
    peer.reset();
    state.ResumeTiming();
  }
  Report(state, *c, facesOut);
}
#endif

void Register() {
  for (const std::string name :
       {"sphere-23", "sphere-71", "sphere-224", "bunny00.off", "fandisk.off", "refined_elephant.off"}) {
    benchmark::RegisterBenchmark(("Optimize/" + name).c_str(), BM_Optimize, name)->Unit(benchmark::kMillisecond);
#ifdef VORN_BENCH_WITH_MESHOPTIMIZER
    benchmark::RegisterBenchmark(("PeerSimplify/" + name).c_str(), BM_PeerSimplify, name)
        ->Unit(benchmark::kMillisecond);
#endif
#ifdef VORN_BENCH_WITH_OPENMESH
    benchmark::RegisterBenchmark(("PeerDecimate/" + name).c_str(), BM_PeerDecimate, name)
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

const int kRegistered = (Register(), 0);

}  // namespace
