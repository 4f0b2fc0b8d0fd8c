// Soft-selection distances on flat-ish grids of 10^5 and 10^6 vertices with
// 1% of the vertices selected (spread at random), side by side with a search
// of every selected vertex for every vertex (the quadratic reference, on
// 10^5 vertices only) and, when the build found it, a peer library's k-d
// tree answering the same nearest-selected-point question.
//
// After the runs the program prints the speed-up of each method over the
// reference: at 10^5 vertices directly, and at 10^6 against the reference's
// time scaled by 100 (its work grows with vertices x selected vertices, both
// ten times larger).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adjacency.h"
#include "mesh.h"
#include "soft_selection.h"
#include "tests/support/mesh_shapes.h"

#ifdef VORN_BENCH_WITH_CGAL
#include <CGAL/Orthogonal_k_neighbor_search.h>
#include <CGAL/Search_traits_3.h>
#include <CGAL/Simple_cartesian.h>
#endif

namespace {

// Falloff of the bounded searches, in grid cells: the nearest selected
// vertex of a random 1% lies about 5.6 cells away.
constexpr float kFalloff = 10.0f;

struct Scene {
  Mesh mesh;
  BitArray sel;
  std::vector<DWORD> vertClust;  // the selected vertices as cluster 0
  std::vector<Point3> points;
  std::unique_ptr<AdjEdgeList> edges;
};

// A cols x rows grid with a gentle wave in z and 1% of its vertices
// selected, built once per size.
Scene& SceneOf(int vertices) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  auto& slot = scenes[vertices];
  if (slot) return *slot;
  slot = std::make_unique<Scene>();
  Scene& s = *slot;
  const int cols = vertices == 1000000 ? 1000 : 400;
  const int rows = vertices / cols;
  vorn_test::BuildQuadGrid(s.mesh, cols, rows);
  for (int v = 0; v < s.mesh.numVerts; ++v) {
    Point3& p = s.mesh.verts[v];
    p.z = 3.0f * std::sin(0.05f * p.x) * std::cos(0.07f * p.y);
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, s.mesh.numVerts - 1);
  s.sel.SetSize(s.mesh.numVerts);
  for (int selected = 0; selected < s.mesh.numVerts / 100;) {
    const int v = pick(rng);
    if (s.sel[v]) continue;
    s.sel.Set(v);
    ++selected;
  }
  s.vertClust.assign(static_cast<std::size_t>(s.mesh.numVerts), UNDEFINED);
  for (int v = 0; v < s.mesh.numVerts; ++v)
    if (s.sel[v]) s.vertClust[static_cast<std::size_t>(v)] = 0;
  const Point3* verts = s.mesh.verts;
  s.points.assign(verts, verts + s.mesh.numVerts);
  s.edges = std::make_unique<AdjEdgeList>(s.mesh);
  return s;
}

void Report(benchmark::State& state, int vertices) {
  state.SetItemsProcessed(state.iterations() * vertices);
  state.counters["vertices"] = vertices;
}

void BM_SelectionDistance_Tree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& s = SceneOf(n);
  std::vector<float> dist(static_cast<std::size_t>(n));
  for (auto _ : state) {
    SelectionDistance(s.points.data(), n, sizeof(Point3), s.sel, dist.data(), kFalloff);
    benchmark::DoNotOptimize(dist.data());
  }
  Report(state, n);
}

void BM_ClustDistances_Sweep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& s = SceneOf(n);
  Tab<float> table;
  Tab<float>* tables[1] = {&table};
  for (auto _ : state) {
    ClustDistances(s.mesh, 1, s.vertClust.data(), tables);
    benchmark::DoNotOptimize(table.Addr(0));
  }
  Report(state, n);
}

void BM_ClustDistances_EdgeWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& s = SceneOf(n);
  Tab<float> table;
  Tab<float>* tables[1] = {&table};
  for (auto _ : state) {
    ClustDistances(s.mesh, 1, s.vertClust.data(), tables, 1 << 30, s.edges.get());
    benchmark::DoNotOptimize(table.Addr(0));
  }
  Report(state, n);
}

void BM_SelectionDistance_EdgeWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& s = SceneOf(n);
  s.mesh.selLevel = MESH_VERTEX;
  s.mesh.VertSel() = s.sel;
  std::vector<float> dist(static_cast<std::size_t>(n));
  for (auto _ : state) {
    SelectionDistance(s.mesh, dist.data(), 1 << 30, s.edges.get());
    benchmark::DoNotOptimize(dist.data());
  }
  Report(state, n);
}

// The quadratic reference: every vertex against every selected vertex.
void BM_BruteForce(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene& s = SceneOf(n);
  std::vector<Point3> selected;
  for (int v = 0; v < n; ++v)
    if (s.sel[v]) selected.push_back(s.points[static_cast<std::size_t>(v)]);
  std::vector<float> dist(static_cast<std::size_t>(n));
  for (auto _ : state) {
    for (int v = 0; v < n; ++v) {
      const Point3 p = s.points[static_cast<std::size_t>(v)];
      float best = FLT_MAX;
      for (const Point3& q : selected) best = std::min(best, (p - q).LengthSquared());
      dist[static_cast<std::size_t>(v)] = best <= kFalloff * kFalloff ? std::sqrt(best) : -1.0f;
    }
    benchmark::DoNotOptimize(dist.data());
  }
  Report(state, n);
}

#ifdef VORN_BENCH_WITH_CGAL
// The peer's k-d tree over the selected vertices, one nearest-neighbour
// query per vertex (built in every iteration, as SelectionDistance builds
// its tree).
void BM_PeerKdTree(benchmark::State& state) {
  using K = CGAL::Simple_cartesian<float>;
  using Traits = CGAL::Search_traits_3<K>;
  using Search = CGAL::Orthogonal_k_neighbor_search<Traits>;
  const int n = static_cast<int>(state.range(0));
  Scene& s = SceneOf(n);
  std::vector<K::Point_3> selected;
  for (int v = 0; v < n; ++v)
    if (s.sel[v]) selected.emplace_back(s.points[v].x, s.points[v].y, s.points[v].z);
  std::vector<float> dist(static_cast<std::size_t>(n));
  for (auto _ : state) {
    Search::Tree tree(selected.begin(), selected.end());
    tree.build();
    for (int v = 0; v < n; ++v) {
      const Point3& p = s.points[static_cast<std::size_t>(v)];
      Search search(tree, K::Point_3(p.x, p.y, p.z), 1);
      const float d2 = search.begin()->second;
      dist[static_cast<std::size_t>(v)] = d2 <= kFalloff * kFalloff ? std::sqrt(d2) : -1.0f;
    }
    benchmark::DoNotOptimize(dist.data());
  }
  Report(state, n);
}
BENCHMARK(BM_PeerKdTree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_SelectionDistance_Tree)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClustDistances_Sweep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClustDistances_EdgeWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionDistance_EdgeWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForce)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps the real time of every run by name, for the speed-ups.
class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e-3;  // ms
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

// Its own main (the library's main is not linked in when this one is
// present) so that the speed-ups can be printed after the runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto found = [&](const std::string& name, double& s) {
    const auto it = reporter.seconds.find(name);
    if (it == reporter.seconds.end()) return false;
    s = it->second;
    return true;
  };
  double brute;
  if (!found("BM_BruteForce/100000", brute)) return 0;
  std::printf("\nSpeed-up over the search of every selected vertex (%.3f s on 10^5 vertices):\n", brute);
  for (const char* method :
       {"BM_SelectionDistance_Tree", "BM_ClustDistances_Sweep", "BM_ClustDistances_EdgeWalk",
        "BM_SelectionDistance_EdgeWalk", "BM_PeerKdTree"}) {
    double small, large;
    if (!found(std::string(method) + "/100000", small)) continue;
    std::printf("  %-28s 10^5: %8.1fx", method, brute / small);
    if (found(std::string(method) + "/1000000", large)) std::printf("   10^6: %8.1fx", 100.0 * brute / large);
    std::printf("\n");
  }
  return 0;
}
