// Tessellation and extrusion through a delta, per created face: centre and
// edge tessellation of a whole geodesic sphere of 10^4, 10^5 and 10^6 faces
// (recording, and recording plus Apply), and face extrusion of every tenth
// face of the 10^6-face sphere. A peer library's loop and sqrt3 subdivision
// of the same spheres run beside them, when it is installed, as a reference
// for the cost of one refined face.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bitarray.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "tests/support/mesh_shapes.h"

#ifdef VORN_BENCH_WITH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/LoopT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/Sqrt3T.hh>

#include "bench/peer_mesh.h"
#endif

namespace {

// Geodesic spheres by frequency: 23 -> 10,580 faces, 71 -> 100,820, 224 ->
// 1,003,520; built once each.
const Mesh& Sphere(int frequency) {
  static std::map<int, std::unique_ptr<Mesh>> built;
  auto& m = built[frequency];
  if (!m) {
    m = std::make_unique<Mesh>();
    vorn_test::BuildGeodesicSphere(*m, frequency, vorn_test::SphereStyle::Patches);
  }
  return *m;
}

void PerFace(benchmark::State& state, double created) {
  state.counters["faces_made"] = created;
  state.counters["per_face"] =
      benchmark::Counter(created, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Applies `d` to a copy of `source`; only the Apply is timed.
void ApplyToCopy(benchmark::State& state, MeshDelta& d, const Mesh& source) {
  state.PauseTiming();
  Mesh target;
  target = source;
  state.ResumeTiming();
  d.Apply(target);
  benchmark::DoNotOptimize(target.numFaces);
  state.PauseTiming();
  target.FreeAll();
  state.ResumeTiming();
}

enum class Mode { Centre, Edge };

void BM_Tessellate(benchmark::State& state, Mode mode, bool apply) {
  Mesh& source = const_cast<Mesh&>(Sphere(static_cast<int>(state.range(0))));
  BitArray all(source.numFaces);
  all.SetAll();
  MeshDelta d(source);
  double created = 0;
  for (auto _ : state) {
    if (mode == Mode::Centre)
      d.DivideFaces(source, all, nullptr);
    else
      d.EdgeTessellate(source, all, 1.0f / 16.0f, nullptr, nullptr, nullptr);
    created = d.fCreate.Count();
    if (apply) ApplyToCopy(state, d, source);
  }
  PerFace(state, created);
}

void BM_ExtrudeTenth(benchmark::State& state, bool apply) {
  Mesh& source = const_cast<Mesh&>(Sphere(static_cast<int>(state.range(0))));
  BitArray tenth(source.numFaces);
  for (int f = 0; f < source.numFaces; f += 10) tenth.Set(f);
  MeshDelta d(source);
  double created = 0;
  for (auto _ : state) {
    d.ExtrudeFaces(source, tenth, nullptr);
    created = d.fCreate.Count();
    if (apply) ApplyToCopy(state, d, source);
  }
  PerFace(state, created);
}

#ifdef VORN_BENCH_WITH_OPENMESH
using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// One step of the peer's subdivider on a fresh copy of the sphere; the
// copy's build is not timed.
template <class Subdivider>
void BM_PeerSubdivide(benchmark::State& state) {
  const Mesh& source = Sphere(static_cast<int>(state.range(0)));
  double created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto peer = std::make_unique<PeerMesh>();
    vorn_bench::CopyIntoPeer(source, *peer);
    const double before = static_cast<double>(peer->n_faces());
    state.ResumeTiming();
    Subdivider subdivide;
    subdivide.attach(*peer);
    subdivide(1);
    subdivide.detach();
    created = static_cast<double>(peer->n_faces()) - before;
    benchmark::DoNotOptimize(created);
    state.PauseTiming();
    peer.reset();
    state.ResumeTiming();
  }
  PerFace(state, created);
}
#endif

void Frequencies(benchmark::internal::Benchmark* b) {
  for (int f : {23, 71, 224}) b->Arg(f);
  b->Unit(benchmark::kMillisecond);
}

void Register() {
  benchmark::RegisterBenchmark("DivideFaces/record", BM_Tessellate, Mode::Centre, false)->Apply(Frequencies);
  benchmark::RegisterBenchmark("DivideFaces/record+apply", BM_Tessellate, Mode::Centre, true)->Apply(Frequencies);
  benchmark::RegisterBenchmark("EdgeTessellate/record", BM_Tessellate, Mode::Edge, false)->Apply(Frequencies);
  benchmark::RegisterBenchmark("EdgeTessellate/record+apply", BM_Tessellate, Mode::Edge, true)->Apply(Frequencies);
  benchmark::RegisterBenchmark("ExtrudeFaces10pct/record", BM_ExtrudeTenth, false)->Arg(224)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ExtrudeFaces10pct/record+apply", BM_ExtrudeTenth, true)
      ->Arg(224)
      ->Unit(benchmark::kMillisecond);
#ifdef VORN_BENCH_WITH_OPENMESH
  benchmark::RegisterBenchmark("PeerLoop", BM_PeerSubdivide<OpenMesh::Subdivider::Uniform::LoopT<PeerMesh>>)
      ->Apply(Frequencies);
  benchmark::RegisterBenchmark("PeerSqrt3", BM_PeerSubdivide<OpenMesh::Subdivider::Uniform::Sqrt3T<PeerMesh>>)
      ->Apply(Frequencies);
#endif
}

const int kRegistered = (Register(), 0);

}  // namespace
