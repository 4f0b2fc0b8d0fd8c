// The boolean engine's pair loop: finding every pair of faces of two
// operands whose boxes overlap, on real scanned meshes.
//
// Operand A is a real scanned mesh (the build's sample meshes), subdivided
// 0, 1 or 2 times (each triangle into four); operand B is the same surface
// moved by 2% of its box diagonal, so that the two surfaces overlap
// everywhere as in a boolean of two close copies. Compared in one run:
//  - PairLoop: the engine's loop (box tree over B, parallel queries per block
//    of A, serial visits with the per-pair planes and line), all threads and
//    one thread;
//  - PairLoopLiteral: the same visits from testing every face of A against
//    every face of B (smallest mesh only: it is quadratic);
//  - PeerBoxIntersection: the peer library's box intersection of the same
//    face boxes (pairs reported unordered, no planes), when it is found.
// The counter "pairs" must agree between the variants of one mesh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "boolean/bool_engine.h"
#include "boolean/bool_pair_search.h"
#include "tests/support/off_mesh.h"

#ifdef VORN_BENCH_WITH_CGAL
#include <CGAL/box_intersection_d.h>
#endif

namespace {

using namespace VornMeshDetail;

struct TriMesh {
  std::vector<BoolVec> points;
  std::vector<std::array<DWORD, 3>> tris;
};

// The sample mesh `name` widened to double; empty when it cannot be read.
TriMesh ReadSample(const std::string& name) {
  const std::string path = vorn_test::SampleMeshPath(name);
  vorn_test::OffMesh off;
  if (path.empty() || !vorn_test::ReadOff(path, off).empty()) return {};
  TriMesh m;
  for (const Point3& p : off.points) m.points.push_back({p.x, p.y, p.z});
  for (const vorn_test::TriFace& t : off.tris)
    m.tris.push_back({static_cast<DWORD>(t.v[0]), static_cast<DWORD>(t.v[1]), static_cast<DWORD>(t.v[2])});
  return m;
}

// Each triangle into four at its edge midpoints (midpoints not shared: the
// pair loop reads boxes and planes only).
TriMesh Subdivide(const TriMesh& m) {
  TriMesh out;
  out.points = m.points;
  for (const auto& t : m.tris) {
    const BoolVec& a = m.points[t[0]];
    const BoolVec& b = m.points[t[1]];
    const BoolVec& c = m.points[t[2]];
    const auto base = static_cast<DWORD>(out.points.size());
    out.points.push_back(BoolVecLerp(a, b, 0.5));
    out.points.push_back(BoolVecLerp(b, c, 0.5));
    out.points.push_back(BoolVecLerp(c, a, 0.5));
    out.tris.push_back({t[0], base, base + 2});
    out.tris.push_back({base, t[1], base + 1});
    out.tris.push_back({base + 2, base + 1, t[2]});
    out.tris.push_back({base, base + 1, base + 2});
  }
  return out;
}

void Load(BoolOperand& op, const TriMesh& m, BoolVec shift) {
  CreateBoolOperand(op);
  for (const BoolVec& p : m.points) AppendBoolVertex(op, {p.x + shift.x, p.y + shift.y, p.z + shift.z}, 0);
  for (const auto& t : m.tris) {
    const BoolFace f = MakeBoolFace(t[0], t[1], t[2], kBoolFaceVisMask, 0, 1);
    BoolArrayAppend(1, &f, &op.faces);
  }
  ComputeOperandBounds(op);
}

struct Operands {
  BoolOperand a, b;
  bool ok = false;
};

// The operands of mesh `name` at subdivision `level`, made once per process.
Operands& OperandsOf(const std::string& name, int level) {
  static std::vector<std::pair<std::string, Operands*>> cache;
  const std::string key = name + "/" + std::to_string(level);
  for (auto& [k, ops] : cache)
    if (k == key) return *ops;
  auto* ops = new Operands;
  cache.push_back({key, ops});
  TriMesh m = ReadSample(name);
  if (m.tris.empty()) return *ops;
  for (int i = 0; i < level; ++i) m = Subdivide(m);
  BoolVec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const BoolVec& p : m.points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const double diag = BoolVecLength(BoolVecSub(hi, lo));
  Load(ops->a, m, {0, 0, 0});
  Load(ops->b, m, {0.02 * diag * 0.8, 0.02 * diag * 0.6, 0});
  ops->ok = true;
  return *ops;
}

const char* const kSmallMesh = "ChineseDragon-10kv.off";
const char* const kLargeMesh = "refined_elephant.off";

const char* MeshOf(int which) { return which == 0 ? kSmallMesh : kLargeMesh; }

void Label(benchmark::State& state, const Operands& ops, std::size_t pairs) {
  state.counters["facesA"] = static_cast<double>(BoolFaceCount(ops.a));
  state.counters["pairs"] = static_cast<double>(pairs);
  state.SetLabel(MeshOf(static_cast<int>(state.range(0))));
}

// The operands named by the benchmark's arguments (mesh, subdivision
// level); null, with the benchmark skipped, when the mesh is not there.
Operands* OperandsFor(benchmark::State& state) {
  Operands& ops = OperandsOf(MeshOf(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)));
  if (ops.ok) return &ops;
  state.SkipWithError("sample mesh not found");
  return nullptr;
}

void RunPairLoop(benchmark::State& state) {
  Operands* found = OperandsFor(state);
  if (found == nullptr) return;
  Operands& ops = *found;
  std::size_t pairs = 0;
  for (auto _ : state) {
    BoolEngine engine;
    pairs = 0;
    VisitBoolFacePairs(engine, ops.a, ops.b, nullptr, nullptr, [&](DWORD, DWORD) {
      ++pairs;
      return 0;
    });
    benchmark::DoNotOptimize(engine.line);
  }
  Label(state, ops, pairs);
}

void BM_PairLoop(benchmark::State& state) { RunPairLoop(state); }

void BM_PairLoopOneThread(benchmark::State& state) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  RunPairLoop(state);
}

void BM_PairLoopLiteral(benchmark::State& state) {
  Operands* found = OperandsFor(state);
  if (found == nullptr) return;
  Operands& ops = *found;
  const auto nA = static_cast<DWORD>(BoolFaceCount(ops.a));
  const auto nB = static_cast<DWORD>(BoolFaceCount(ops.b));
  std::size_t pairs = 0;
  for (auto _ : state) {
    BoolEngine engine;
    pairs = 0;
    for (DWORD i = 0; i < nA; ++i) {
      const BoolBox& bi = BoolFaceAt(ops.a, i).box;
      if (!BoolBoxesOverlap(ops.b.box, bi)) continue;
      GetBoolFacePlane(ops.a, i, engine.planeA);
      for (DWORD j = 0; j < nB; ++j) {
        if (!BoolBoxesOverlap(bi, BoolFaceAt(ops.b, j).box)) continue;
        GetBoolFacePlane(ops.b, j, engine.planeB);
        engine.line.direction = BoolVecNormalize(BoolVecCross(engine.planeA.n, engine.planeB.n));
        ++pairs;
      }
    }
    benchmark::DoNotOptimize(engine.line);
  }
  Label(state, ops, pairs);
}

#ifdef VORN_BENCH_WITH_CGAL
using PeerBox = CGAL::Box_intersection_d::Box_d<double, 3>;

std::vector<PeerBox> PeerBoxes(const BoolOperand& op) {
  std::vector<PeerBox> boxes;
  boxes.reserve(BoolFaceCount(op));
  for (DWORD f = 0; f < BoolFaceCount(op); ++f) {
    const BoolBox& b = BoolFaceAt(op, f).box;
    double lo[3] = {b.lo.x, b.lo.y, b.lo.z};
    double hi[3] = {b.hi.x, b.hi.y, b.hi.z};
    boxes.emplace_back(lo, hi);
  }
  return boxes;
}

void BM_PeerBoxIntersection(benchmark::State& state) {
  Operands* found = OperandsFor(state);
  if (found == nullptr) return;
  Operands& ops = *found;
  std::size_t pairs = 0;
  for (auto _ : state) {
    // Box making is timed too: the peer sorts its input in place, and the
    // engine's loop copies B's boxes into its tree.
    std::vector<PeerBox> a = PeerBoxes(ops.a);
    std::vector<PeerBox> b = PeerBoxes(ops.b);
    pairs = 0;
    CGAL::box_intersection_d(a.begin(), a.end(), b.begin(), b.end(), [&](const PeerBox&, const PeerBox&) { ++pairs; });
  }
  Label(state, ops, pairs);
}
BENCHMARK(BM_PeerBoxIntersection)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_PairLoopLiteral)->Args({0, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairLoop)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairLoopOneThread)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);
