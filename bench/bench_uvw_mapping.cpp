// UVW mapping per face with every mapping type, on geodesic spheres of 10^4
// to 10^6 faces and on real scanned meshes, and face mapping by polygons on
// meshes of large n-gons; times are also reported per face. The baseline is
// the least any mapping of a whole channel does: copying every face's
// corners into its map face and writing one value per map vertex.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_meshes.h"
#include "mesh.h"
#include "mesh_interfaces.h"
#include "tests/support/mesh_shapes.h"
#include "uvw_mapper.h"

namespace {

void SetVersion(Mesh& mesh, int version) {
  static_cast<MeshVersion*>(mesh.GetInterface(MESH_VERSION_INTERFACE_ID))->SetVersion(version);
}

void PerFace(benchmark::State& state, const Mesh& mesh) {
  state.counters["faces"] = static_cast<double>(mesh.numFaces);
  state.counters["per_face"] = benchmark::Counter(static_cast<double>(mesh.numFaces),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// A geodesic sphere of 20 * frequency^2 faces, built once per frequency.
Mesh& Sphere(int frequency) {
  static std::map<int, std::unique_ptr<Mesh>> spheres;
  std::unique_ptr<Mesh>& m = spheres[frequency];
  if (!m) {
    m = std::make_unique<Mesh>();
    vorn_test::BuildGeodesicSphere(*m, frequency, vorn_test::SphereStyle::Patches);
  }
  return *m;
}

// A flat grid of cells in which every block of block x block cells is one
// polygon (the edges inside a block invisible on both sides).
Mesh& BlockGrid(int cols, int block) {
  static std::map<std::pair<int, int>, std::unique_ptr<Mesh>> grids;
  std::unique_ptr<Mesh>& m = grids[{cols, block}];
  if (!m) {
    m = std::make_unique<Mesh>();
    vorn_test::BuildQuadGrid(*m, cols, cols);
    for (int f = 0; f < m->numFaces; ++f) {
      Face& face = m->faces[f];
      face.flags &= ~FaceEdgeVisAll;
      // Visible only where a cell side lies on a block border.
      for (int j = 0; j < 3; ++j) {
        const Point3 a = m->verts[face.v[j]], b = m->verts[face.v[(j + 1) % 3]];
        const bool horizontal = a.y == b.y, vertical = a.x == b.x;
        const bool onBorder = (horizontal && static_cast<int>(a.y) % block == 0) ||
                              (vertical && static_cast<int>(a.x) % block == 0) ||
                              (horizontal && static_cast<int>(a.y) == cols - 1) ||
                              (vertical && static_cast<int>(a.x) == cols - 1);
        if (onBorder) face.setEdgeVis(j, 1);
      }
    }
  }
  return *m;
}

void BM_MapSphere(benchmark::State& state) {
  Mesh mesh;
  mesh = Sphere(static_cast<int>(state.range(0)));
  SetVersion(mesh, 2);
  UVWMapper mapper(static_cast<int>(state.range(1)), Matrix3(), 1);
  for (auto _ : state) {
    mesh.ApplyMapper(mapper, 1);
    benchmark::DoNotOptimize(mesh.getNumMapVerts(1));
  }
  PerFace(state, mesh);
  state.counters["map_verts"] = static_cast<double>(mesh.getNumMapVerts(1));
}

// Sizes 9,680, 100,820 and 1,003,520 faces; types 0 .. 9 (type 5 maps the
// sphere's polygons, here single triangles, since every edge is visible).
BENCHMARK(BM_MapSphere)
    ->ArgsProduct({{22, 71, 224}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->ArgNames({"freq", "type"})
    ->Unit(benchmark::kMillisecond);

void BM_MapSphereVersion0(benchmark::State& state) {
  Mesh mesh;
  mesh = Sphere(224);
  SetVersion(mesh, 0);
  UVWMapper mapper(static_cast<int>(state.range(0)), Matrix3(), 1);
  for (auto _ : state) {
    mesh.ApplyMapper(mapper, 1);
    benchmark::DoNotOptimize(mesh.getNumMapVerts(1));
  }
  PerFace(state, mesh);
}
BENCHMARK(BM_MapSphereVersion0)->Arg(4)->Arg(5)->ArgName("type")->Unit(benchmark::kMillisecond);

void BM_Baseline_CopyCorners(benchmark::State& state) {
  const Mesh& mesh = Sphere(static_cast<int>(state.range(0)));
  std::vector<TVFace> faces(static_cast<std::size_t>(mesh.numFaces));
  std::vector<Point3> verts(static_cast<std::size_t>(mesh.numVerts));
  for (auto _ : state) {
    for (int f = 0; f < mesh.numFaces; ++f)
      for (int k = 0; k < 3; ++k) faces[f].t[k] = mesh.faces[f].v[k];
    for (int v = 0; v < mesh.numVerts; ++v) verts[v] = mesh.verts[v];
    benchmark::DoNotOptimize(faces.data());
    benchmark::DoNotOptimize(verts.data());
  }
  PerFace(state, mesh);
}
BENCHMARK(BM_Baseline_CopyCorners)->Arg(22)->Arg(71)->Arg(224)->ArgName("freq")->Unit(benchmark::kMillisecond);

// Face mapping by polygons: a grid of 707 x 707 cells (999,698 faces) cut
// into polygons of block x block cells (2 block^2 faces, 4 block corners).
void BM_MapPolygons(benchmark::State& state) {
  Mesh mesh;
  mesh = BlockGrid(708, static_cast<int>(state.range(0)));
  SetVersion(mesh, 2);
  UVWMapper mapper(UVWMapFace, Matrix3());
  for (auto _ : state) {
    mesh.ApplyMapper(mapper, 1);
    benchmark::DoNotOptimize(mesh.getNumMapVerts(1));
  }
  PerFace(state, mesh);
  state.counters["map_verts"] = static_cast<double>(mesh.getNumMapVerts(1));
}
BENCHMARK(BM_MapPolygons)->Arg(1)->Arg(8)->Arg(64)->Arg(707)->ArgName("block")->Unit(benchmark::kMillisecond);

void BM_MapScanned(benchmark::State& state, const std::string& name, int type) {
  Mesh* shared = vorn_bench::SetUp(state, name);
  if (!shared) return;
  Mesh mesh;
  mesh = *shared;
  // Every third face joined to a neighbour, so that face mapping finds
  // polygons of a few faces.
  for (int f = 0; f < mesh.numFaces; f += 3) mesh.faces[f].setEdgeVis(f % 3, 0);
  UVWMapper mapper(type, Matrix3(), 1);
  for (auto _ : state) {
    mesh.ApplyMapper(mapper, 1);
    benchmark::DoNotOptimize(mesh.getNumMapVerts(1));
  }
  PerFace(state, mesh);
}
BENCHMARK_CAPTURE(BM_MapScanned, elephant_box, std::string("refined_elephant.off"), UVWMapBox)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapScanned, elephant_spherical, std::string("refined_elephant.off"), UVWMapSpherical)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapScanned, elephant_face, std::string("refined_elephant.off"), UVWMapFace)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapScanned, bunny_cylindrical, std::string("bunny00.off"), UVWMapCylindrical)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapScanned, bunny_face, std::string("bunny00.off"), UVWMapFace)->Unit(benchmark::kMillisecond);

}  // namespace
