// Editing operations on geodesic spheres of about 10^4, 10^5 and 10^6 faces.
//
// Smoothing groups by angle (every face selected; at 30 degrees, and at 0,
// where every face is a cluster of its own), side by side with what it
// cannot do without: the edge and face tables and the clusters by angle,
// built alone; and at 10^4 faces and angle 0 with the cluster-by-cluster
// loop that visits every face once per cluster (the form the bucketed one
// replaces, whose time grows with faces x clusters).
//
// Deleting a tenth of the vertices (every tenth) into a delta that already
// deleted a tenth of the faces, with the mesh's own in-place deletion of the
// same vertices as the baseline.
#include <benchmark/benchmark.h>

#include <bit>
#include <map>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "face_clusters.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "tests/support/mesh_shapes.h"

namespace {

// 20 f^2 faces: f = 23, 71, 224 give 10,580, 100,820 and 1,003,520.
const Mesh& Sphere(int frequency) {
  static std::map<int, std::unique_ptr<Mesh>> meshes;
  auto& slot = meshes[frequency];
  if (!slot) {
    slot = std::make_unique<Mesh>();
    vorn_test::BuildGeodesicSphere(*slot, frequency, vorn_test::SphereStyle::Faceted);
    slot->FaceSel().SetAll();
  }
  return *slot;
}

void SphereSizes(benchmark::internal::Benchmark* b) { b->Arg(23)->Arg(71)->Arg(224)->Unit(benchmark::kMillisecond); }
// Sphere sizes with angles 30 (degrees) and 0.
void SphereSizesAndAngles(benchmark::internal::Benchmark* b) {
  for (int f : {23, 71, 224})
    for (int a : {30, 0}) b->Args({f, a});
  b->Unit(benchmark::kMillisecond);
}
float AngleOf(const benchmark::State& state) { return static_cast<float>(state.range(1)) * 3.14159265f / 180.0f; }

// The tables and clusters smoothing by angle builds first.
struct Clustered {
  Clustered(Mesh& mesh, float angle) : edges(mesh), faces(mesh, edges), clusters(&mesh, faces, angle, 1) {}
  AdjEdgeList edges;
  AdjFaceList faces;
  FaceClusterList clusters;
};

void BM_AutoSmooth(benchmark::State& state) {
  Mesh mesh;
  mesh = Sphere(static_cast<int>(state.range(0)));
  BitArray all(mesh.numFaces);
  all.SetAll();
  for (auto _ : state) {
    MeshDelta d(mesh);
    d.AutoSmooth(mesh, all, AngleOf(state), nullptr, nullptr);
    benchmark::DoNotOptimize(d.fSmooth.Count());
  }
  state.counters["faces"] = static_cast<double>(static_cast<int>(mesh.numFaces));
}
BENCHMARK(BM_AutoSmooth)->Apply(SphereSizesAndAngles);

void BM_AdjacencyAndClustersAlone(benchmark::State& state) {
  Mesh mesh;
  mesh = Sphere(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Clustered c(mesh, AngleOf(state));
    benchmark::DoNotOptimize(c.clusters.count);
  }
}
BENCHMARK(BM_AdjacencyAndClustersAlone)->Apply(SphereSizesAndAngles);

// The groups found by visiting every face for every cluster.
void BM_AutoSmoothGroupsClusterByCluster(benchmark::State& state) {
  Mesh mesh;
  mesh = Sphere(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Clustered cl(mesh, AngleOf(state));
    const AdjEdgeList& edges = cl.edges;
    const FaceClusterList& clusters = cl.clusters;
    std::vector<int> group(clusters.count, 0);
    for (DWORD c = 0; c < clusters.count; ++c) {
      DWORD used = 0;
      for (int f = 0; f < mesh.numFaces; ++f) {
        if (clusters.clust[f] != c) continue;
        for (DWORD v : mesh.faces[f].v)
          for (int k = 0; k < edges.list[v].Count(); ++k)
            for (DWORD g : edges.edges[edges.list[v][k]].f)
              if (g != UNDEFINED && g != static_cast<DWORD>(f) && clusters.clust[g] < c)
                used |= 1u << group[clusters.clust[g]];
      }
      group[c] = std::countr_one(used) < 32 ? std::countr_one(used) : 0;
    }
    benchmark::DoNotOptimize(group.data());
  }
}
BENCHMARK(BM_AutoSmoothGroupsClusterByCluster)->Args({23, 30})->Args({23, 0})->Unit(benchmark::kMillisecond);

void BM_DeleteVertSetAfterFaceDeletion(benchmark::State& state) {
  const Mesh& mesh = Sphere(static_cast<int>(state.range(0)));
  Mesh& readable = const_cast<Mesh&>(mesh);  // the operations only read it
  BitArray faces(mesh.numFaces);
  for (int f = 0; f < mesh.numFaces; f += 10) faces.Set(f);
  BitArray verts(mesh.numVerts);
  for (int v = 0; v < mesh.numVerts; v += 10) verts.Set(v);
  for (auto _ : state) {
    MeshDelta d(mesh);
    d.DeleteFaceSet(readable, faces);
    d.DeleteVertSet(readable, verts);
    benchmark::DoNotOptimize(d.DeletedFaceCount());
  }
}
BENCHMARK(BM_DeleteVertSetAfterFaceDeletion)->Apply(SphereSizes);

void BM_MeshDeleteVertSetInPlace(benchmark::State& state) {
  const Mesh& sphere = Sphere(static_cast<int>(state.range(0)));
  BitArray verts(sphere.numVerts);
  for (int v = 0; v < sphere.numVerts; v += 10) verts.Set(v);
  Mesh mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = sphere;
    state.ResumeTiming();
    mesh.DeleteVertSet(verts);
    benchmark::DoNotOptimize(mesh.numFaces);
  }
}
BENCHMARK(BM_MeshDeleteVertSetInPlace)->Apply(SphereSizes);

}  // namespace
