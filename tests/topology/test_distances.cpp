// Distances for soft selection: straight-line cluster and selection distances
// against a search of every candidate on random meshes, for thread budgets 1
// and N; the edge walk against shortest paths and on its stated step cases;
// the falloff curve, the colour of a weight with a settable colour table, and
// every broken mesh of the shared table.
#include <gtest/gtest.h>

#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "debug_print.h"
#include "face_clusters.h"
#include "graphics_window.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "soft_selection.h"
#include "thread_tools.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;
using VornSDK::PerformanceTools::ThreadTools;

constexpr DWORD U = UNDEFINED;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets the host's thread budget for one scope.
class Budget {
 public:
  explicit Budget(int n) : old_(ThreadTools::SetNumberOfThreads(n)) {}
  ~Budget() { ThreadTools::SetNumberOfThreads(old_); }

 private:
  int old_;
};

constexpr int kBudgets[] = {1, 6};

std::vector<float> Entries(const Tab<float>& t) {
  std::vector<float> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(t[i]);
  return out;
}

// A jittered grid of cols x rows vertices, two faces per cell; with `snap`
// the coordinates are multiples of 1/4, so that many vertices share x + y + z.
void BuildJitteredGrid(Mesh& mesh, int cols, int rows, unsigned seed, bool snap) {
  vorn_test::BuildQuadGrid(mesh, cols, rows);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.4f, 0.4f);
  for (int v = 0; v < mesh.numVerts; ++v) {
    Point3& p = mesh.verts[v];
    p += Point3(u(rng), u(rng), 3.0f * u(rng));
    if (snap) p = Point3(std::round(p.x * 4) / 4, std::round(p.y * 4) / 4, std::round(p.z * 4) / 4);
  }
  mesh.InvalidateGeomCache();
}

// Random triangles over random points in a cube.
void BuildTriangleSoup(Mesh& mesh, int numVerts, int numFaces, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-50.0f, 50.0f);
  std::uniform_int_distribution<int> pick(0, numVerts - 1);
  std::vector<Point3> pts;
  for (int i = 0; i < numVerts; ++i) pts.emplace_back(u(rng), u(rng), u(rng));
  std::vector<TriFace> tris;
  for (int f = 0; f < numFaces; ++f) tris.push_back(TriFace{{pick(rng), pick(rng), pick(rng)}});
  BuildMesh(mesh, pts, tris);
}

// A random mesh and how many of its vertices fall in how many clusters.
struct RandomMeshCase {
  const char* name;
  std::function<void(Mesh&)> build;
  DWORD clusters;
  double inFraction;
};

// Random cluster ids: about `inFraction` of the vertices in one of
// `clusters` clusters, the rest UNDEFINED.
std::vector<DWORD> RandomClusters(int numVerts, DWORD clusters, double inFraction, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<DWORD> c(0, clusters - 1);
  std::vector<DWORD> ids(static_cast<std::size_t>(numVerts), U);
  for (DWORD& id : ids)
    if (u(rng) < inFraction) id = c(rng);
  return ids;
}

// The straight-line distances by searching every candidate.
std::vector<std::vector<float>> BruteClusterDistances(const Mesh& mesh, DWORD numClusters,
                                                      const std::vector<DWORD>& vc) {
  std::vector<std::vector<float>> out(numClusters, std::vector<float>(static_cast<std::size_t>(mesh.numVerts), -1.0f));
  std::vector<std::vector<int>> members(numClusters);
  for (int v = 0; v < mesh.numVerts; ++v)
    if (vc[v] < numClusters) members[vc[v]].push_back(v);
  for (DWORD c = 0; c < numClusters; ++c) {
    if (members[c].empty()) continue;
    for (int o = 0; o < mesh.numVerts; ++o) {
      if (vc[o] != U) continue;
      float best = FLT_MAX;
      for (int i : members[c]) best = std::min(best, (mesh.verts[o] - mesh.verts[i]).LengthSquared());
      out[c][o] = std::sqrt(best);
    }
  }
  return out;
}

// Runs a cluster-distance call into numClusters fresh tables.
std::vector<std::vector<float>> IntoTables(DWORD numClusters, const std::function<void(Tab<float>**)>& call) {
  std::vector<Tab<float>> tables(numClusters);
  std::vector<Tab<float>*> ptrs;
  for (Tab<float>& t : tables) ptrs.push_back(&t);
  call(ptrs.data());
  std::vector<std::vector<float>> out;
  for (const Tab<float>& t : tables) out.push_back(Entries(t));
  return out;
}

// ---- SortableID --------------------------------------------------------------------

TEST(SortableID, TheComparatorOrdersValuesAndCallsNaNEqualToEverything) {
  const auto cmp = [](float a, float b) {
    const SortableID x{0, a}, y{1, b};
    return SortableIDCompare(&x, &y);
  };
  EXPECT_EQ(cmp(1, 2), -1);
  EXPECT_EQ(cmp(2, 1), 1);
  EXPECT_EQ(cmp(-0.0f, 0.0f), 0);
  EXPECT_EQ(cmp(kNaN, 1), 0);
  EXPECT_EQ(cmp(1, kNaN), 0);
  EXPECT_EQ(cmp(-kInf, 0), -1);
  std::vector<SortableID> v{{0, 3}, {1, -1}, {2, 2.5f}, {3, -7}, {4, 2.5f}};
  std::qsort(v.data(), v.size(), sizeof(SortableID), SortableIDCompare);
  for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i - 1].value, v[i].value);
}

// ---- straight-line cluster distances ----------------------------------------------------

TEST(ClustDistances, StraightLineDistancesEqualASearchOfEveryClusterVertexForEveryBudget) {
  const RandomMeshCase cases[] = {
      {"jittered grid, three clusters", [](Mesh& m) { BuildJitteredGrid(m, 120, 100, 1, false); }, 3, 0.05},
      {"grid with many equal sums", [](Mesh& m) { BuildJitteredGrid(m, 110, 100, 2, true); }, 2, 0.1},
      {"triangle soup, one small cluster", [](Mesh& m) { BuildTriangleSoup(m, 12000, 3000, 3); }, 1, 0.01},
      {"triangle soup, ten clusters", [](Mesh& m) { BuildTriangleSoup(m, 9000, 100, 4); }, 10, 0.2},
  };
  for (const RandomMeshCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    c.build(mesh);
    const std::vector<DWORD> vc = RandomClusters(mesh.numVerts, c.clusters, c.inFraction, 11);
    const auto want = BruteClusterDistances(mesh, c.clusters, vc);
    for (int budget : kBudgets) {
      Budget b(budget);
      const auto got = IntoTables(c.clusters, [&](Tab<float>** d) { ClustDistances(mesh, c.clusters, vc.data(), d); });
      for (DWORD k = 0; k < c.clusters; ++k) ASSERT_EQ(got[k], want[k]) << "cluster " << k << " budget " << budget;
    }
  }
}

TEST(ClustDistances, TheThreadBudgetGoesToTheLoopAloneAndLeavesTheCallersSetting) {
  Mesh mesh;
  BuildJitteredGrid(mesh, 200, 100, 5, false);  // 20,000 vertices: several chunks per thread
  const std::vector<DWORD> vc = RandomClusters(mesh.numVerts, 1, 0.02, 6);
  const int before = omp_get_max_threads();
  omp_set_num_threads(2);
  {
    Budget b(5);
    IntoTables(1, [&](Tab<float>** d) { ClustDistances(mesh, 1, vc.data(), d); });
  }
  EXPECT_EQ(omp_get_max_threads(), 2);
  omp_set_num_threads(before);
}

TEST(ClustDistances, StatedStraightLineCases) {
  // Inside vertices 0 (1, 0, 0) and 1 (0, 1, 0) share x + y + z; the outside
  // vertex 2 is nearer to 1, vertex 3 nearer to 0.
  Mesh mesh;
  BuildMesh(mesh, {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 1.2f, 0), Point3(1.5f, 0, 0.1f)}, {});
  const std::vector<DWORD> vc{0, 0, U, U};
  const auto d = IntoTables(1, [&](Tab<float>** t) { ClustDistances(mesh, 1, vc.data(), t); });
  EXPECT_FLOAT_EQ(d[0][2], 0.2f);
  EXPECT_FLOAT_EQ(d[0][3], Point3(0.5f, 0, 0.1f).Length());
  EXPECT_EQ(d[0][0], -1.0f);
  EXPECT_EQ(d[0][1], -1.0f);

  // Every vertex in a cluster: nothing is outside. An empty cluster and ids
  // beyond the count: -1.0. Non-finite vertices: no distance and no nearest.
  const std::vector<DWORD> all{0, 1, 0, 1};
  for (const auto& table : IntoTables(3, [&](Tab<float>** t) { ClustDistances(mesh, 3, all.data(), t); }))
    EXPECT_EQ(table, std::vector<float>(4, -1.0f));
  const std::vector<DWORD> beyond{7, U, U, 0};
  const auto far = IntoTables(2, [&](Tab<float>** t) { ClustDistances(mesh, 2, beyond.data(), t); });
  EXPECT_EQ(far[0][0], -1.0f) << "a vertex of a cluster beyond the count is not outside";
  EXPECT_FLOAT_EQ(far[0][1], Point3(1.5f, -1, 0.1f).Length());
  EXPECT_EQ(far[1], std::vector<float>(4, -1.0f));
  mesh.verts[1] = Point3(kNaN, 0, 0);
  mesh.verts[2].z = kInf;
  const auto bad = IntoTables(1, [&](Tab<float>** t) { ClustDistances(mesh, 1, vc.data(), t); });
  EXPECT_EQ(bad[0][2], -1.0f);
  EXPECT_FLOAT_EQ(bad[0][3], Point3(0.5f, 0, 0.1f).Length());

  // Null tables are skipped; a null id table puts every vertex outside.
  Tab<float> only;
  Tab<float>* some[2] = {nullptr, &only};
  ClustDistances(mesh, 2, nullptr, some);
  EXPECT_EQ(Entries(only), std::vector<float>(4, -1.0f));
  ClustDistances(mesh, 2, vc.data(), nullptr);
}

// ---- edge-walk distances -------------------------------------------------------------------

// Shortest paths from the vertices of cluster c (Dijkstra), edges from the
// mesh's table, lengths and sums in float as the walk takes them.
std::vector<float> ShortestPaths(const Mesh& mesh, AdjEdgeList& edges, const std::vector<DWORD>& vc, DWORD c) {
  std::vector<float> d(static_cast<std::size_t>(mesh.numVerts), -1.0f);
  using Item = std::pair<float, DWORD>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
  for (int v = 0; v < mesh.numVerts; ++v)
    if (vc[v] == c) {
      d[v] = 0;
      q.push({0.0f, static_cast<DWORD>(v)});
    }
  while (!q.empty()) {
    const auto [dv, v] = q.top();
    q.pop();
    if (dv > d[v]) continue;
    for (int k = 0; k < edges.list[v].Count(); ++k) {
      const MEdge& e = edges.edges[static_cast<int>(edges.list[v][k])];
      const DWORD o = e.v[0] == v ? e.v[1] : e.v[0];
      if (vc[o] == c) continue;
      const float nd = (mesh.verts[v] - mesh.verts[o]).Length() + dv;
      if (d[o] < 0 || nd < d[o]) {
        d[o] = nd;
        q.push({nd, o});
      }
    }
  }
  return d;
}

TEST(ClustDistancesAlongEdges, WithoutAStepLimitTheWalkFindsTheShortestPaths) {
  const RandomMeshCase cases[] = {
      {"jittered grid", [](Mesh& m) { BuildJitteredGrid(m, 90, 70, 7, false); }, 3, 0.01},
      {"triangle soup", [](Mesh& m) { BuildTriangleSoup(m, 3000, 5000, 8); }, 4, 0.02},
  };
  for (const RandomMeshCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    c.build(mesh);
    const std::vector<DWORD> vc = RandomClusters(mesh.numVerts, c.clusters, c.inFraction, 9);
    AdjEdgeList edges(mesh);
    for (int budget : kBudgets) {
      Budget b(budget);
      const auto given = IntoTables(c.clusters, [&](Tab<float>** d) {
        ClustDistances(mesh, c.clusters, vc.data(), d, std::numeric_limits<int>::max(), &edges);
      });
      const auto built = IntoTables(c.clusters, [&](Tab<float>** d) {
        ClustDistances(mesh, c.clusters, vc.data(), d, std::numeric_limits<int>::max(), nullptr);
      });
      for (DWORD k = 0; k < c.clusters; ++k) {
        ASSERT_EQ(given[k], ShortestPaths(mesh, edges, vc, k)) << "cluster " << k;
        ASSERT_EQ(built[k], given[k]);
      }
    }
  }
}

TEST(ClustDistancesAlongEdges, StepLimitsCountTheStepsOfThePathThatLastImprovedAVertex) {
  // From S, T lies two long steps away through A and four short ones through
  // B, C, D; U lies one step beyond T. Every edge is a triangle of its own
  // with an apex far above it, which no short path uses. The walk reaches T
  // first through A (2 steps) and expands it, then improves it through D:
  // T then carries the 4 steps of that path, so with a limit of 4 it is not
  // expanded again and U keeps the distance through the longer path.
  enum { S, A, T, B, C, D, Uv };
  std::vector<Point3> pts{Point3(0, 0, 0), Point3(2, 3, 0),     Point3(4, 0, 0),  Point3(1, 0.1f, 0),
                          Point3(2, 0.15f, 0), Point3(3, 0.1f, 0), Point3(5, 0, 0)};
  const int chain[][2] = {{S, A}, {A, T}, {S, B}, {B, C}, {C, D}, {D, T}, {T, Uv}};
  std::vector<TriFace> tris;
  for (const auto& e : chain) {
    tris.push_back(TriFace{{e[0], e[1], static_cast<int>(pts.size())}});
    pts.push_back((pts[e[0]] + pts[e[1]]) * 0.5f + Point3(0, 0, 100));
  }
  Mesh mesh;
  BuildMesh(mesh, pts, tris);
  const auto len = [&](int a, int b) { return (pts[a] - pts[b]).Length(); };
  const float a = len(S, A), tLong = len(A, T) + a, b = len(S, B), c = len(B, C) + b, d = len(C, D) + c;
  const float tShort = len(D, T) + d;
  ASSERT_LT(tShort, tLong);
  std::vector<DWORD> vc(pts.size(), U);
  vc[S] = 0;
  struct Case {
    int maxSteps;
    std::vector<float> want;  // S, A, T, B, C, D, U
  };
  const Case cases[] = {
      {0, {0, -1, -1, -1, -1, -1, -1}},
      {1, {0, a, -1, b, -1, -1, -1}},
      {3, {0, a, tLong, b, c, d, len(T, Uv) + tLong}},
      {4, {0, a, tShort, b, c, d, len(T, Uv) + tLong}},
      {5, {0, a, tShort, b, c, d, len(T, Uv) + tShort}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.maxSteps);
    const auto got = IntoTables(1, [&](Tab<float>** t) { ClustDistances(mesh, 1, vc.data(), t, k.maxSteps, nullptr); });
    for (int v = S; v <= Uv; ++v) EXPECT_EQ(got[0][v], k.want[v]) << "vertex " << v;
  }
}

TEST(ClustDistancesAlongEdges, OneStepOnAStripReachesOnlyTheDirectNeighbours) {
  Mesh strip;
  vorn_test::BuildQuadGrid(strip, 8, 2);  // vertices 0..7 along y = 0, 8..15 along y = 1
  std::vector<DWORD> vc(16, U);
  vc[0] = 0;
  vc[15] = 1;  // the other cluster's vertex is reached like any other
  const auto d = IntoTables(2, [&](Tab<float>** t) { ClustDistances(strip, 2, vc.data(), t, 1, nullptr); });
  // Vertex 0's edges: to 1 and 9 (the cell diagonal) and 8.
  for (int v = 0; v < 16; ++v) {
    const bool neighbour = v == 1 || v == 8 || v == 9;
    if (v == 0) {
      EXPECT_EQ(d[0][v], 0.0f);
    } else if (neighbour) {
      EXPECT_FLOAT_EQ(d[0][v], (strip.verts[v] - strip.verts[0]).Length()) << v;
    } else {
      EXPECT_EQ(d[0][v], -1.0f) << v;
    }
  }
  EXPECT_EQ(d[1][15], 0.0f);
  EXPECT_EQ(d[1][7], 1.0f);
  EXPECT_EQ(d[1][0], -1.0f);

  // An empty cluster: every entry -1.0.
  const auto empty = IntoTables(3, [&](Tab<float>** t) { ClustDistances(strip, 3, vc.data(), t, 5, nullptr); });
  EXPECT_EQ(empty[2], std::vector<float>(16, -1.0f));
}

// ---- edge-walk selection distance ---------------------------------------------------------------

TEST(SelectionDistanceAlongEdges, TheWalkStartsAtTheVerticesTheSelectionLevelImplies) {
  Mesh mesh;
  BuildJitteredGrid(mesh, 60, 50, 13, false);
  const int nv = mesh.numVerts;
  AdjEdgeList edges(mesh);
  std::mt19937 rng(14);
  std::uniform_int_distribution<int> pick(0, nv - 1);
  mesh.selLevel = MESH_VERTEX;
  mesh.VertSel().SetSize(nv);
  for (int i = 0; i < nv / 100; ++i) mesh.VertSel().Set(pick(rng));
  std::vector<DWORD> vc(static_cast<std::size_t>(nv), U);
  for (int v = 0; v < nv; ++v)
    if (mesh.VertSel()[v]) vc[static_cast<std::size_t>(v)] = 0;
  for (int steps : {1, 4, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(steps);
    const auto asCluster = IntoTables(1, [&](Tab<float>** t) { ClustDistances(mesh, 1, vc.data(), t, steps, &edges); });
    for (AdjEdgeList* table : {&edges, static_cast<AdjEdgeList*>(nullptr)}) {
      std::vector<float> d(static_cast<std::size_t>(nv), 7.0f);
      SelectionDistance(mesh, d.data(), steps, table);
      ASSERT_EQ(d, asCluster[0]);
    }
  }
  std::vector<float> d(static_cast<std::size_t>(nv), 7.0f);
  SelectionDistance(mesh, d.data(), std::numeric_limits<int>::max(), nullptr);
  EXPECT_EQ(d, ShortestPaths(mesh, edges, vc, 0));
}

TEST(SelectionDistanceAlongEdges, NothingSelectedEverythingSelectedAndEdgeLevel) {
  Mesh strip;
  vorn_test::BuildQuadGrid(strip, 6, 2);
  std::vector<float> d(12, 7.0f);
  strip.selLevel = MESH_VERTEX;
  strip.VertSel().SetSize(12);
  SelectionDistance(strip, d.data(), 10, nullptr);
  EXPECT_EQ(d, std::vector<float>(12, -1.0f));
  strip.VertSel().SetAll();
  SelectionDistance(strip, d.data(), 10, nullptr);
  EXPECT_EQ(d, std::vector<float>(12, 0.0f));
  strip.selLevel = MESH_OBJECT;  // the object level implies every vertex
  strip.VertSel().ClearAll();
  SelectionDistance(strip, d.data(), 10, nullptr);
  EXPECT_EQ(d, std::vector<float>(12, 0.0f));

  // Edge level: the last edge of face 0 (corners 2 and 0: vertices 7 and 0)
  // implies both its ends; one step reaches their direct neighbours only.
  strip.selLevel = MESH_EDGE;
  strip.EdgeSel().SetSize(3 * strip.numFaces);
  strip.EdgeSel().Set(2);
  SelectionDistance(strip, d.data(), 1, nullptr);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[7], 0.0f);
  EXPECT_EQ(d[1], 1.0f);
  EXPECT_EQ(d[6], 1.0f);
  EXPECT_EQ(d[8], 1.0f);
  EXPECT_EQ(d[2], -1.0f);
  EXPECT_EQ(d[9], -1.0f);
  SelectionDistance(strip, nullptr, 1, nullptr);
}

// ---- straight-line selection distance ------------------------------------------------------------

// The squared distance from every point to the nearest finite selected
// point, by searching them all; FLT_MAX (and `found` false) when none is.
struct Nearest {
  std::vector<float> best;
  std::vector<bool> found;
};

Nearest BruteNearest(const std::vector<Point3>& pts, const BitArray& sel) {
  const int n = static_cast<int>(pts.size());
  Nearest out{std::vector<float>(pts.size(), FLT_MAX), std::vector<bool>(pts.size(), false)};
  for (int j = 0; j < n; ++j) {
    if (!sel[j] || !std::isfinite(pts[j].x) || !std::isfinite(pts[j].y) || !std::isfinite(pts[j].z)) continue;
    for (int i = 0; i < n; ++i) {
      out.best[i] = std::min(out.best[i], (pts[i] - pts[j]).LengthSquared());
      out.found[i] = true;
    }
  }
  return out;
}

// The stated result from the nearest points: 0 selected, the distance
// within the falloff, else -1.
std::vector<float> WithinFalloff(const Nearest& nearest, const BitArray& sel, float falloff) {
  std::vector<float> out(nearest.best.size(), -1.0f);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (sel[static_cast<int>(i)]) {
      out[i] = 0;
    } else if (nearest.found[i] && nearest.best[i] <= falloff * falloff) {
      out[i] = std::sqrt(nearest.best[i]);
    }
  }
  return out;
}

std::vector<float> Selection(const std::vector<Point3>& pts, const BitArray& sel, float falloff, int stride = 12,
                             const void* base = nullptr) {
  std::vector<float> d(pts.size(), 7.0f);
  SelectionDistance(base ? static_cast<const Point3*>(base) : pts.data(), static_cast<int>(pts.size()), stride, sel,
                    d.data(), falloff);
  return d;
}

TEST(SelectionDistance, StraightLineDistancesEqualASearchOfEverySelectedPointForEveryBudget) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> u(-20, 20);
  std::uniform_real_distribution<double> pick(0, 1);
  for (int n : {50, 2000, 9000}) {
    std::vector<Point3> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(u(rng), u(rng), 0.2f * u(rng));
    for (double fraction : {0.01, 0.3}) {
      BitArray sel(n);
      for (int i = 0; i < n; ++i)
        if (pick(rng) < fraction) sel.Set(i);
      if (sel.NumberSet() == 0) sel.Set(n / 2);
      const Nearest nearest = BruteNearest(pts, sel);
      for (float falloff : {0.5f, 4.0f, 1e30f, kInf}) {
        SCOPED_TRACE(std::to_string(n) + " points, fraction " + std::to_string(fraction) + ", falloff " +
                     std::to_string(falloff));
        const std::vector<float> want = WithinFalloff(nearest, sel, falloff);
        for (int budget : kBudgets) {
          Budget b(budget);
          ASSERT_EQ(Selection(pts, sel, falloff), want) << "budget " << budget;
        }
      }
    }
  }
}

TEST(SelectionDistance, StatedCasesAndTheStrideOfThePoints) {
  std::vector<Point3> pts{Point3(0, 0, 0), Point3(1, 0, 0), Point3(3, 0, 0), Point3(0, 2, 0)};
  BitArray none(4), all(4), one(4);
  all.SetAll();
  one.Set(0);
  EXPECT_EQ(Selection(pts, none, 10), std::vector<float>(4, -1.0f));
  EXPECT_EQ(Selection(pts, all, 10), std::vector<float>(4, 0.0f));
  EXPECT_EQ(Selection(pts, one, 0.5f), (std::vector<float>{0, -1, -1, -1}));
  EXPECT_EQ(Selection(pts, one, 2.0f), (std::vector<float>{0, 1, -1, 2})) << "the falloff itself is within";
  EXPECT_EQ(Selection(pts, one, kNaN), (std::vector<float>{0, -1, -1, -1}));

  struct Vertex {
    Point3 p;
    float weight;
  };
  std::vector<Vertex> strided;
  for (const Point3& p : pts) strided.push_back({p, kNaN});
  EXPECT_EQ(Selection(pts, one, 5.0f, sizeof(Vertex), strided.data()), (std::vector<float>{0, 1, 3, 2}));

  std::vector<float> untouched(4, 7.0f);
  SelectionDistance(nullptr, 4, 12, one, untouched.data(), 1);
  SelectionDistance(pts.data(), 4, -12, one, untouched.data(), 1);
  SelectionDistance(pts.data(), 0, 12, one, untouched.data(), 1);
  SelectionDistance(pts.data(), 4, 12, one, nullptr, 1);
  EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
}

TEST(SelectionDistance, OnlySelectedPointsThatExistCount) {
  const std::vector<Point3> pts{Point3(0, 0, 0), Point3(1, 0, 0), Point3(3, 0, 0), Point3(0, 2, 0)};
  // Bits set beyond the points are neither counted nor read.
  BitArray longer(9);
  for (int b : {0, 1, 2, 6, 8}) longer.Set(b);
  EXPECT_EQ(Selection(pts, longer, 100), (std::vector<float>{0, 0, 0, 2})) << "three of four selected, not all";
  BitArray shorter(2);
  shorter.Set(1);
  EXPECT_EQ(Selection(pts, shorter, 100), (std::vector<float>{1, 0, 2, Point3(1, -2, 0).Length()}));

  // Selected points that are nowhere (not finite) are nobody's nearest: with
  // no reachable point even an unbounded falloff gives no distance.
  std::vector<Point3> lost = pts;
  lost[0] = Point3(kNaN, 0, 0);
  lost[1] = Point3(kInf, 0, 0);
  BitArray two(4);
  two.Set(0);
  two.Set(1);
  EXPECT_EQ(Selection(lost, two, kInf), (std::vector<float>{0, 0, -1, -1}));
}

// ---- falloff and colour ----------------------------------------------------------------------------

TEST(AffectRegionFunction, StatedValuesOfTheFalloffCurve) {
  struct Case {
    float dist, falloff, s1, s2, want;
  };
  const Case cases[] = {
      {0.5f, 1, 0, 0, 0.5f}, {0, 1, 0, 0, 1},        {1, 1, 0, 0, 0},        {2.5f, 10, 0, 0, 0.84375f},
      {0.5f, 1, 1, 0, 0.125f}, {0.5f, 1, 0, 1, 0.875f}, {0, 0, 0, 0, 0},      {0.3f, 0, 0.5f, 0.5f, 0},
      {0.3f, -2, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(AffectRegionFunction(c.dist, c.falloff, c.s1, c.s2), c.want)
        << c.dist << " " << c.falloff << " " << c.s1 << " " << c.s2;
}

class SoftSelectionColors : public testing::Test {
 protected:
  void TearDown() override { ResetUIColors(); }
  static void Set(const Point3& at0, const Point3& none, const Point3& half, const Point3& full) {
    SetUIColor(UIColorVertexTicks, at0);
    SetUIColor(UIColorSoftSelectNone, none);
    SetUIColor(UIColorSoftSelectHalf, half);
    SetUIColor(UIColorSoftSelectFull, full);
  }
};

TEST_F(SoftSelectionColors, TheEndsAreTheirUserInterfaceColoursExactly) {
  const Point3 ticks(0.1f, 0.2f, 0.7f), full(0.9f, 0.3f, 0.05f);
  Set(ticks, Point3(0, 0, 1), Point3(1, 1, 0), full);
  for (float w : {0.0f, -0.5f, -kInf}) EXPECT_EQ(SoftSelectionColor(w), ticks) << w;
  for (float w : {1.0f, 1.5f, kInf}) EXPECT_EQ(SoftSelectionColor(w), full) << w;
  const Point3 half = SoftSelectionColor(0.5f);
  EXPECT_NEAR(half.x, 1, 1e-6f);
  EXPECT_NEAR(half.y, 1, 1e-6f);
  EXPECT_NEAR(half.z, 0, 1e-6f);
  const Point3 nan = SoftSelectionColor(kNaN);  // takes the last blend, with no crash
  (void)nan;

  // The defaults follow the table too.
  ResetUIColors();
  EXPECT_EQ(SoftSelectionColor(0), GetUIColor(UIColorVertexTicks));
  EXPECT_EQ(SoftSelectionColor(1), GetUIColor(UIColorSoftSelectFull));
}

TEST_F(SoftSelectionColors, BlendsRunThroughHueLightnessAndSaturation) {
  // Blue (hue 2/3) to red (hue 0): the hue runs as a plain number through
  // green, not the short way round through magenta. Red to yellow (hue 1/6):
  // orange halfway.
  Set(Point3(), Point3(0, 0, 1), Point3(1, 0, 0), Point3(1, 1, 0));
  struct Case {
    float w;
    Point3 want;
  };
  const Case cases[] = {
      {0.25f, Point3(0, 1, 0)},
      {0.5f, Point3(1, 0, 0)},
      {0.75f, Point3(1, 0.5f, 0)},
      {0.125f, Point3(0, 1, 1)},
  };
  for (const Case& c : cases) {
    const Point3 got = SoftSelectionColor(c.w);
    EXPECT_LT((got - c.want).Length(), 1e-5f) << c.w << ": " << got.x << " " << got.y << " " << got.z;
  }
  // Greys blend in lightness alone.
  Set(Point3(), Point3(0.2f, 0.2f, 0.2f), Point3(0.6f, 0.6f, 0.6f), Point3(1, 1, 1));
  const Point3 grey = SoftSelectionColor(0.25f);
  EXPECT_NEAR(grey.x, 0.4f, 1e-6f);
  EXPECT_EQ(grey.x, grey.y);
  EXPECT_EQ(grey.y, grey.z);
}

// ---- broken meshes ---------------------------------------------------------------------------------

TEST(Distances, EveryBrokenMeshGetsTablesOfItsVertexCount) {
  VornSDK::Testing::DebugPrintCapture quiet;
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    c.build(mesh);
    const int nv = mesh.numVerts;
    std::vector<DWORD> vc(static_cast<std::size_t>(nv), U);
    for (int v = 0; v < nv; v += 3) vc[static_cast<std::size_t>(v)] = static_cast<DWORD>(v % 2);
    for (int form = 0; form < 3; ++form) {
      const auto d = IntoTables(2, [&](Tab<float>** t) {
        if (form == 0) ClustDistances(mesh, 2, vc.data(), t);
        if (form == 1) ClustDistances(mesh, 2, vc.data(), t, 4, nullptr);
        if (form == 2) {
          AdjEdgeList edges(mesh, 1);
          ClustDistances(mesh, 2, vc.data(), t, 100, &edges);
        }
      });
      for (const auto& table : d) {
        ASSERT_EQ(table.size(), static_cast<std::size_t>(nv));
        for (float x : table) EXPECT_TRUE(x == -1.0f || x >= 0.0f) << x;
      }
    }
    BitArray sel(nv);
    for (int v = 1; v < nv; v += 2) sel.Set(v);
    if (const BitArray* vs = static_cast<const Mesh&>(mesh).VertSel()) sel = *vs;
    std::vector<float> d(static_cast<std::size_t>(nv), 7.0f);
    for (int level : {MESH_OBJECT, MESH_VERTEX, MESH_FACE, MESH_EDGE}) {
      mesh.selLevel = level;
      SelectionDistance(mesh, d.data(), 3, nullptr);
      for (float x : d) EXPECT_TRUE(x == -1.0f || x >= 0.0f) << x;
    }
    for (float falloff : {1.0f, kInf})
      SelectionDistance(mesh.verts, nv, sizeof(Point3), sel, d.data(), falloff);
    for (float x : d) EXPECT_TRUE(x == -1.0f || x >= 0.0f) << x;
  }
}

}  // namespace
