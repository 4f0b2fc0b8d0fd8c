// Union, intersection and subtraction of two closed meshes, whole booleans
// from meshes to result mesh.
//
// Inputs (argument 1):
//  0-2: two geodesic spheres of 9,680, 100,820 and 297,680 faces, the second
//       turned a little and moved by 0.7 radius, so that about half of each
//       lies inside the other;
//  3-4: a real scanned mesh (the build's sample meshes: the elephant and the
//       bunny) and a copy of it turned by 0.05 rad and moved by 2% of its box
//       diagonal.
// Argument 0 is the operation: 1 union, 2 intersection, 3 subtraction.
// Compared in one run:
//  - Boolean: CalcBoolOp with collinear welding, as the Mesh operators run
//    it; the counter "answered" is 1 when it wrote the result;
//  - PeerCorefinement: the peer library's corefinement booleans on the same
//    two meshes (its surface mesh over the kernel with exact predicates and
//    inexact constructions), when its headers are found. The copies of the
//    inputs it works on are made outside the timed part.
// The counter "faces" is the result's face count.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mesh.h"
#include "mesh_boolean.h"
#include "tests/support/mesh_shapes.h"
#include "tests/support/off_mesh.h"

#ifdef VORN_BENCH_WITH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#endif

namespace {

struct Pair {
  Mesh a, b;
  std::string label;
  bool ok = false;
};

// A rotation by `angle` about the unit axis (x, y, z), then a shift.
Matrix3 Rigid(double x, double y, double z, double angle, Point3 shift) {
  const double len = std::sqrt(x * x + y * y + z * z);
  x /= len;
  y /= len;
  z /= len;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  auto f = [](double v) { return static_cast<float>(v); };
  return Matrix3(Point3(f(t * x * x + c), f(t * x * y + s * z), f(t * x * z - s * y)),
                 Point3(f(t * x * y - s * z), f(t * y * y + c), f(t * y * z + s * x)),
                 Point3(f(t * x * z + s * y), f(t * y * z - s * x), f(t * z * z + c)), shift);
}

void Transform(Mesh& mesh, const Matrix3& m) {
  for (int v = 0; v < mesh.numVerts; ++v) mesh.verts[v] = mesh.verts[v] * m;
  mesh.InvalidateGeomCache();
}

const int kSphereFrequencies[] = {22, 71, 122};
const char* const kScannedMeshes[] = {"refined_elephant.off", "bunny00.off"};

// The two operands of input `which`, made once per process.
Pair& PairOf(int which) {
  static std::unique_ptr<Pair> pairs[5];
  if (pairs[which]) return *pairs[which];
  pairs[which] = std::make_unique<Pair>();
  Pair& p = *pairs[which];
  if (which < 3) {
    const int k = kSphereFrequencies[which];
    vorn_test::BuildGeodesicSphere(p.a, k, vorn_test::SphereStyle::Patches);
    vorn_test::BuildGeodesicSphere(p.b, k, vorn_test::SphereStyle::Patches);
    Transform(p.b, Rigid(0.3, 0.5, 0.81, 0.37, Point3(0.7f, 0.013f, 0.007f)));
    p.label = "spheres";
    p.ok = true;
    return p;
  }
  const std::string name = kScannedMeshes[which - 3];
  const std::string path = vorn_test::SampleMeshPath(name);
  if (path.empty() || !vorn_test::LoadOffMesh(path, p.a).empty() || !vorn_test::LoadOffMesh(path, p.b).empty())
    return p;
  Point3 lo = p.a.verts[0], hi = p.a.verts[0];
  for (int v = 0; v < p.a.numVerts; ++v) {
    const Point3& q = p.a.verts[v];
    lo = Point3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
    hi = Point3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
  }
  const float diag = (hi - lo).Length();
  Transform(p.b, Rigid(0.3, 0.5, 0.81, 0.05, Point3(0.016f * diag, 0.012f * diag, 0.01f * diag)));
  p.label = name;
  p.ok = true;
  return p;
}

Pair* PairFor(benchmark::State& state) {
  Pair& p = PairOf(static_cast<int>(state.range(1)));
  if (!p.ok) {
    state.SkipWithError("sample mesh not found");
    return nullptr;
  }
  return &p;
}

void Label(benchmark::State& state, const Pair& p, int faces) {
  static const char* const kOps[] = {"", "union", "intersection", "subtraction"};
  state.SetLabel(p.label + " " + kOps[state.range(0)]);
  state.counters["facesA"] = static_cast<double>(p.a.numFaces);
  state.counters["faces"] = static_cast<double>(faces);
}

void BM_Boolean(benchmark::State& state) {
  Pair* p = PairFor(state);
  if (p == nullptr) return;
  const int op = static_cast<int>(state.range(0));
  int answered = 0, faces = 0;
  for (auto _ : state) {
    Mesh result;
    answered = CalcBoolOp(result, p->a, p->b, op, nullptr, nullptr, nullptr, 0, 1);
    faces = result.numFaces;
    benchmark::DoNotOptimize(result.faces);
  }
  Label(state, *p, faces);
  state.counters["answered"] = answered;
}

void Inputs(benchmark::internal::Benchmark* b) {
  for (int which = 0; which < 5; ++which)
    for (int op = 1; op <= 3; ++op) b->Args({op, which});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Boolean)->Apply(Inputs);

#ifdef VORN_BENCH_WITH_CGAL

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;

SurfaceMesh ToSurfaceMesh(const Mesh& m) {
  SurfaceMesh out;
  std::vector<SurfaceMesh::Vertex_index> vs;
  vs.reserve(static_cast<std::size_t>(m.numVerts));
  for (int v = 0; v < m.numVerts; ++v) vs.push_back(out.add_vertex(Kernel::Point_3(m.verts[v].x, m.verts[v].y, m.verts[v].z)));
  for (int f = 0; f < m.numFaces; ++f) out.add_face(vs[m.faces[f].v[0]], vs[m.faces[f].v[1]], vs[m.faces[f].v[2]]);
  return out;
}

void BM_PeerCorefinement(benchmark::State& state) {
  Pair* p = PairFor(state);
  if (p == nullptr) return;
  const int op = static_cast<int>(state.range(0));
  const SurfaceMesh a = ToSurfaceMesh(p->a);
  const SurfaceMesh b = ToSurfaceMesh(p->b);
  namespace PMP = CGAL::Polygon_mesh_processing;
  int faces = 0;
  bool answered = false;
  for (auto _ : state) {
    state.PauseTiming();
    SurfaceMesh ta = a, tb = b, out;
    state.ResumeTiming();
    if (op == 1) answered = PMP::corefine_and_compute_union(ta, tb, out);
    else if (op == 2) answered = PMP::corefine_and_compute_intersection(ta, tb, out);
    else answered = PMP::corefine_and_compute_difference(ta, tb, out);
    faces = static_cast<int>(out.number_of_faces());
    benchmark::DoNotOptimize(out);
  }
  Label(state, *p, faces);
  state.counters["answered"] = answered ? 1 : 0;
}

BENCHMARK(BM_PeerCorefinement)->Apply(Inputs);

#endif

}  // namespace
