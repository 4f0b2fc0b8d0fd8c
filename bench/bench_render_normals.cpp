// Render normals of large meshes: a full rebuild after the vertices moved
// (face normals, render normals, flat array) in faces per second, the
// partial rebuild after one vertex moved in vertices rebuilt per second
// (the moved vertex and its neighbours: what it really recomputes), and,
// when the build found it, a peer library's face and vertex normals on the
// same mesh in faces per second. Times are wall-clock times, so that runs on
// several threads count every thread's work.
//
// Meshes: a geodesic sphere of smooth patches with hard seams (smoothing
// groups and materials per patch) and a faceted one where every edge is hard,
// each at about 10^5 and 10^6 faces.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh.h"
#include "normal_generator.h"
#include "tests/support/mesh_shapes.h"
#include "thread_tools.h"

#ifdef VORN_BENCH_WITH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif

namespace {

using vorn_test::SphereStyle;
using ThreadTools = VornSDK::PerformanceTools::ThreadTools;

// 20 * 71^2 = 100,820 and 20 * 224^2 = 1,003,520 faces.
constexpr int kSmall = 71;
constexpr int kLarge = 224;

Mesh& SharedMesh(int frequency, SphereStyle style) {
  static std::map<std::pair<int, int>, std::unique_ptr<Mesh>> meshes;
  auto& slot = meshes[{frequency, static_cast<int>(style)}];
  if (!slot) {
    slot = std::make_unique<Mesh>();
    vorn_test::BuildGeodesicSphere(*slot, frequency, style);
  }
  return *slot;
}

const char* StyleName(SphereStyle style) { return style == SphereStyle::Patches ? "patches" : "faceted"; }

// Arguments: frequency, style, corner-angle weighting, thread budget (0:
// none, so the loops use the runtime's count).
void SetUp(benchmark::State& state, Mesh*& mesh) {
  const auto style = static_cast<SphereStyle>(state.range(1));
  mesh = &SharedMesh(static_cast<int>(state.range(0)), style);
  GetVertexNormalsControl()->SetUseFaceAngles(state.range(2) != 0);
  ThreadTools::SetNumberOfThreads(static_cast<int>(state.range(3)));
  state.SetLabel(std::string(StyleName(style)) + (state.range(2) ? ", angle weighted" : ", unweighted") +
                 (state.range(3) == 0 ? std::string(", all threads") : ", " + std::to_string(state.range(3)) + " threads"));
}

void Report(benchmark::State& state, const Mesh& mesh, int64_t itemsPerIteration) {
  state.SetItemsProcessed(state.iterations() * itemsPerIteration);
  state.counters["faces"] = static_cast<double>(mesh.numFaces);
  state.counters["render_normals"] = static_cast<double>(mesh.numFlatNormals);
  ThreadTools::SetNumberOfThreads(0);
}

void BM_FullRebuild(benchmark::State& state) {
  Mesh* mesh = nullptr;
  SetUp(state, mesh);
  mesh->checkNormals(1);
  for (auto _ : state) {
    mesh->InvalidateGeomCache();
    mesh->checkNormals(1);
    benchmark::DoNotOptimize(mesh->flatNormals);
  }
  Report(state, *mesh, mesh->numFaces);
}

void BM_PartialRebuild(benchmark::State& state) {
  Mesh* mesh = nullptr;
  SetUp(state, mesh);
  mesh->InvalidateGeomCache();
  mesh->checkNormals(1);
  int v = 0;
  int64_t rebuilt = 0;
  for (auto _ : state) {
    v = (v + 7919) % mesh->numVerts;
    mesh->verts[v] = mesh->verts[v] * 1.0001f;
    mesh->InvalidateVertexCache(v);
    mesh->checkNormals(1);
    rebuilt += mesh->rebuiltVerts.Count();
    benchmark::DoNotOptimize(mesh->flatNormals);
  }
  Report(state, *mesh, 0);
  state.SetItemsProcessed(rebuilt);
  state.counters["rebuilt_verts"] = state.iterations() > 0 ? static_cast<double>(rebuilt) / state.iterations() : 0.0;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int frequency : {kSmall, kLarge})
    for (int style : {0, 1})
      for (int angles : {0, 1})
        for (int threads : {1, 4, 0}) b->Args({frequency, style, angles, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FullRebuild)->Apply(Sizes);
BENCHMARK(BM_PartialRebuild)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

#ifdef VORN_BENCH_WITH_OPENMESH
// The peer's mesh, built once from ours with the same vertices and faces.
using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<>;

PeerMesh& SharedPeerMesh(int frequency, SphereStyle style) {
  static std::map<std::pair<int, int>, std::unique_ptr<PeerMesh>> meshes;
  auto& slot = meshes[{frequency, static_cast<int>(style)}];
  if (!slot) {
    const Mesh& ours = SharedMesh(frequency, style);
    slot = std::make_unique<PeerMesh>();
    slot->request_face_normals();
    slot->request_vertex_normals();
    slot->request_halfedge_normals();
    std::vector<PeerMesh::VertexHandle> handles;
    handles.reserve(static_cast<std::size_t>(ours.numVerts));
    for (int v = 0; v < ours.numVerts; ++v) {
      const Point3& p = ours.verts[v];
      handles.push_back(slot->add_vertex(PeerMesh::Point(p.x, p.y, p.z)));
    }
    for (int f = 0; f < ours.numFaces; ++f) {
      const Face& face = ours.faces[f];
      slot->add_face(handles[face.v[0]], handles[face.v[1]], handles[face.v[2]]);
    }
  }
  return *slot;
}

// Face normals, then one normal per vertex from the sum of the faces around
// it: the same work as our unweighted single-thread build on the patch
// sphere, without smoothing groups.
void BM_Peer_VertexNormals(benchmark::State& state) {
  const auto style = static_cast<SphereStyle>(state.range(1));
  PeerMesh& peer = SharedPeerMesh(static_cast<int>(state.range(0)), style);
  state.SetLabel(std::string(StyleName(style)) + ", unweighted, 1 thread");
  for (auto _ : state) {
    peer.update_face_normals();
    peer.update_vertex_normals();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(peer.n_faces()));
  state.counters["faces"] = static_cast<double>(peer.n_faces());
}

// Face normals, then one normal per face corner averaged over the faces
// around the vertex up to a feature edge: the peer's form of hard edges.
void BM_Peer_CornerNormals(benchmark::State& state) {
  const auto style = static_cast<SphereStyle>(state.range(1));
  PeerMesh& peer = SharedPeerMesh(static_cast<int>(state.range(0)), style);
  state.SetLabel(std::string(StyleName(style)) + ", feature angle 44 degrees, 1 thread");
  for (auto _ : state) {
    peer.update_face_normals();
    peer.update_halfedge_normals(44.0 * 3.14159265358979 / 180.0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(peer.n_faces()));
  state.counters["faces"] = static_cast<double>(peer.n_faces());
}

void PeerSizes(benchmark::internal::Benchmark* b) {
  for (int frequency : {kSmall, kLarge})
    for (int style : {0, 1}) b->Args({frequency, style});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Peer_VertexNormals)->Apply(PeerSizes);
BENCHMARK(BM_Peer_CornerNormals)->Apply(PeerSizes);
#endif

}  // namespace
