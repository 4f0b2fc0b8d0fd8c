// Edge and face adjacency of large meshes, in faces per second: the edge
// table alone, the edge table and then the face neighbour table (what every
// topology tool builds first), beside them the two flat edge lists
// (Mesh::MakeEdgeList, plain and flagging duplicate faces, and the shared
// BuildUniqueEdgeList), and, when the build found it, a peer library
// building its halfedge structure from the same vertices and triangles.
//
// Meshes: a geodesic sphere of 1,003,520 faces, and two real scanned meshes
// from Debian's libcgal-demo (bunny00.off, 75,408 faces; refined_elephant.off,
// 88,928 faces), which the build unpacks; without them only the sphere runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "adjacency.h"
#include "bench/bench_meshes.h"
#include "edge_list.h"
#include "mesh.h"
#include "topology/unique_edge_list.h"

#ifdef VORN_BENCH_WITH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif

namespace {

using vorn_bench::SetUp;

void Report(benchmark::State& state, const Mesh& mesh) {
  state.SetItemsProcessed(state.iterations() * mesh.numFaces);
  state.counters["faces"] = static_cast<double>(mesh.numFaces);
  state.counters["vertices"] = static_cast<double>(mesh.numVerts);
}

void BM_AdjEdgeList(benchmark::State& state, const std::string& name) {
  const Mesh* mesh = SetUp(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    AdjEdgeList edges(*mesh);
    benchmark::DoNotOptimize(edges.list);
  }
  Report(state, *mesh);
}

void BM_AdjEdgeAndFaceList(benchmark::State& state, const std::string& name) {
  const Mesh* mesh = SetUp(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    AdjEdgeList edges(*mesh);
    AdjFaceList faces(*mesh, edges);
    benchmark::DoNotOptimize(faces.list.Addr(0));
  }
  Report(state, *mesh);
}

// The face neighbour table alone, from an edge table built once.
void BM_AdjFaceList(benchmark::State& state, const std::string& name) {
  const Mesh* mesh = SetUp(state, name);
  if (!mesh) return;
  AdjEdgeList edges(*mesh);
  for (auto _ : state) {
    AdjFaceList faces(*mesh, edges);
    benchmark::DoNotOptimize(faces.list.Addr(0));
  }
  Report(state, *mesh);
}

// The boolean's edge list, plain (0) or flagging duplicate faces (1).
void BM_MakeEdgeList(benchmark::State& state, const std::string& name, int mode) {
  Mesh* mesh = SetUp(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    int n = 0;
    Edge* edges = mesh->MakeEdgeList(&n, mode);
    benchmark::DoNotOptimize(edges);
    std::free(edges);
  }
  Report(state, *mesh);
}

void BM_BuildUniqueEdgeList(benchmark::State& state, const std::string& name) {
  Mesh* mesh = SetUp(state, name);
  if (!mesh) return;
  for (auto _ : state) {
    int n = 0;
    Edge* edges = BuildUniqueEdgeList(&n, *mesh);
    benchmark::DoNotOptimize(edges);
    delete[] edges;
  }
  Report(state, *mesh);
}

BENCHMARK_CAPTURE(BM_AdjEdgeList, sphere, std::string("sphere"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjEdgeList, bunny, std::string("bunny00.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjEdgeList, elephant, std::string("refined_elephant.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeEdgeList, sphere, std::string("sphere"), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeEdgeList, bunny, std::string("bunny00.off"), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeEdgeList, elephant, std::string("refined_elephant.off"), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MakeEdgeList, sphere_flagging, std::string("sphere"), 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildUniqueEdgeList, sphere, std::string("sphere"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildUniqueEdgeList, bunny, std::string("bunny00.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildUniqueEdgeList, elephant, std::string("refined_elephant.off"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjFaceList, sphere, std::string("sphere"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjFaceList, bunny, std::string("bunny00.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjFaceList, elephant, std::string("refined_elephant.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjEdgeAndFaceList, sphere, std::string("sphere"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjEdgeAndFaceList, bunny, std::string("bunny00.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjEdgeAndFaceList, elephant, std::string("refined_elephant.off"))
    ->Unit(benchmark::kMillisecond);

#ifdef VORN_BENCH_WITH_OPENMESH
using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// The peer's whole build from the same vertices and triangles: room reserved
// for every element (its fastest form), then the vertices and the faces
// added one by one, which links its halfedges around each vertex.
void BM_Peer_Halfedges(benchmark::State& state, const std::string& name) {
  const Mesh* mesh = SetUp(state, name);
  if (!mesh) return;
  std::vector<PeerMesh::VertexHandle> handles(static_cast<std::size_t>(mesh->numVerts));
  std::size_t peerFaces = 0;
  for (auto _ : state) {
    PeerMesh peer;
    peer.reserve(static_cast<std::size_t>(mesh->numVerts), static_cast<std::size_t>(mesh->numFaces) * 3 / 2 + 16,
                 static_cast<std::size_t>(mesh->numFaces));
    for (int v = 0; v < mesh->numVerts; ++v) {
      const Point3& p = mesh->verts[v];
      handles[static_cast<std::size_t>(v)] = peer.add_vertex(PeerMesh::Point(p.x, p.y, p.z));
    }
    for (int f = 0; f < mesh->numFaces; ++f) {
      const Face& face = mesh->faces[f];
      peer.add_face(handles[face.v[0]], handles[face.v[1]], handles[face.v[2]]);
    }
    peerFaces = peer.n_faces();
    benchmark::DoNotOptimize(peerFaces);
  }
  Report(state, *mesh);
  state.counters["peer_faces"] = static_cast<double>(peerFaces);
}

BENCHMARK_CAPTURE(BM_Peer_Halfedges, sphere, std::string("sphere"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer_Halfedges, bunny, std::string("bunny00.off"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer_Halfedges, elephant, std::string("refined_elephant.off"))->Unit(benchmark::kMillisecond);
#endif

}  // namespace
