// The bounding-volume hierarchy and its TK_* handle calls: every primitive in
// exactly one leaf, tight boxes, the four node-test answers, the stop answer
// of the leaf visitor, nearest-first entry, builds that do not depend on the
// thread count, and the parallel walk visiting what the serial one does.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "host/bounding_tree.h"
#include "host/heap.h"
#include "host/util_exceptions.h"

namespace {

using VornSDK::BoundingTree;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The engine is seeded on entry, so within one build equal arguments give equal points. The tests
// count on that for repeatable runs and pick different seeds where they need unrelated sets.
std::vector<Point3> RandomPoints(int n, unsigned seed, float extent = 10.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-extent, extent);
  std::vector<Point3> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts.emplace_back(u(rng), u(rng), u(rng));
  return pts;
}

// The offset runs from -0.5 to 0.5 on an axis, so the second corner may be the smaller one. The
// tests expect all of these boxes to count as non-empty, which relies on Box3 putting the two
// corners in order.
std::vector<Box3> RandomBoxes(int n, unsigned seed) {
  std::vector<Box3> boxes;
  const std::vector<Point3> a = RandomPoints(n, seed), b = RandomPoints(n, seed + 1, 0.5f);
  for (int i = 0; i < n; ++i) boxes.emplace_back(a[i], a[i] + b[i]);
  return boxes;
}

// The comparisons are closed: a primitive touching a face counts as inside. Tight boxes need this,
// since their faces pass through the outermost primitives.
bool Inside(const float* bmin, const float* bmax, const Point3& lo, const Point3& hi) {
  for (int a = 0; a < 3; ++a)
    if (lo[a] < bmin[a] || hi[a] > bmax[a]) return false;
  return true;
}

// Records a full walk: how often each primitive was visited, whether every
// primitive lay in the box its leaf was tested with, and the visit order.
struct Census {
  // Borrowed arrays of lower and upper corners, indexed by primitive number. For points both name
  // the same array. The owner must outlive the walk.
  const Point3* lo = nullptr;
  const Point3* hi = nullptr;
  std::vector<int> visits;
  std::vector<DWORD> order;
  // The box given to the latest node test. Visit takes it for its own leaf's box, which holds
  // because Test opens everything and a serial walk tests a leaf right before visiting it. A
  // parallel walk would break that pairing.
  float lastMin[3] = {}, lastMax[3] = {};
  bool outside = false;
  int nodeTests = 0;
  int leaves = 0;
  int allInside = 0;

  static int Test(const float* bmin, const float* bmax, void* user) {
    Census& c = *static_cast<Census*>(user);
    ++c.nodeTests;
    std::copy(bmin, bmin + 3, c.lastMin);
    std::copy(bmax, bmax + 3, c.lastMax);
    // Opening without exception makes the walk reach the whole tree, so nodeTests can be compared
    // with the node count.
    return TK_TCODE_OPEN;
  }
  static int Visit(const DWORD* idx, DWORD count, void* user, bool allInside) {
    Census& c = *static_cast<Census*>(user);
    ++c.leaves;
    c.allInside += allInside ? 1 : 0;
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, static_cast<DWORD>(BoundingTree::kLeafSize));
    for (DWORD k = 0; k < count; ++k) {
      // The at() call throws on an index beyond the input, so a bad leaf entry cannot write
      // outside the counters. It also means visits must be sized before the walk.
      ++c.visits.at(idx[k]);
      c.order.push_back(idx[k]);
      if (!Inside(c.lastMin, c.lastMax, c.lo[idx[k]], c.hi[idx[k]])) c.outside = true;
    }
    return 0;
  }
};

// The returned census still points into pts, so pts has to stay alive for as long as lo and hi are
// used.
Census WalkPoints(const BoundingTree& tree, const std::vector<Point3>& pts) {
  Census c;
  c.lo = c.hi = pts.data();
  c.visits.assign(pts.size(), 0);
  tree.Traverse(Census::Test, Census::Visit, nullptr, &c);
  return c;
}

TEST(BoundingTree, EveryFinitePointLiesInExactlyOneLeafInsideTheBoxItWasTestedWith) {
  for (int n : {0, 1, 7, 8, 9, 17, 1000, 100000}) {
    SCOPED_TRACE(n);
    const std::vector<Point3> pts = RandomPoints(n, 7u + static_cast<unsigned>(n));
    BoundingTree tree;
    ASSERT_TRUE(tree.BuildFromPoints(pts.data(), n));
    EXPECT_EQ(tree.PrimitiveCount(), n);
    const Census c = WalkPoints(tree, pts);
    // There are n counters, so n of them equal to 1 means none was missed and none repeated. A
    // point left out shows as 0, one held by two leaves as 2, and both lower the count.
    EXPECT_EQ(std::count(c.visits.begin(), c.visits.end(), 1), n);
    EXPECT_FALSE(c.outside);
    EXPECT_EQ(c.nodeTests, tree.NodeCount());
    if (n > 0) {
      // A full binary tree with L leaves has 2L - 1 nodes, so 7 nodes give (7 + 1) / 2 = 4 leaves.
      EXPECT_EQ(c.leaves, (tree.NodeCount() + 1) / 2) << "a full binary tree";
    }
  }
}

TEST(BoundingTree, BoxesKeepTheirWholeExtentInsideTheirLeafBox) {
  const std::vector<Box3> boxes = RandomBoxes(5000, 3);
  // Census wants corners as two separate arrays, so the boxes are split. Checking both corners
  // catches a leaf box fitted around box centres alone.
  std::vector<Point3> lo, hi;
  for (const Box3& b : boxes) {
    lo.push_back(b.pmin);
    hi.push_back(b.pmax);
  }
  BoundingTree tree;
  ASSERT_TRUE(tree.BuildFromBoxes(boxes.data(), 5000));
  Census c;
  c.lo = lo.data();
  c.hi = hi.data();
  c.visits.assign(boxes.size(), 0);
  tree.Traverse(Census::Test, Census::Visit, nullptr, &c);
  EXPECT_EQ(std::count(c.visits.begin(), c.visits.end(), 1), 5000);
  EXPECT_FALSE(c.outside);
  // A default box is empty, so the first addition yields that box itself. Exact comparison works
  // below because minimum and maximum pick existing floats and round nothing.
  Box3 all;
  for (const Box3& b : boxes) all += b;
  EXPECT_EQ(tree.Bounds().pmin, all.pmin);
  EXPECT_EQ(tree.Bounds().pmax, all.pmax);
}

TEST(BoundingTree, PrimitivesThatAreNotFiniteOrEmptyAreLeftOut) {
  std::vector<Point3> pts = RandomPoints(40, 11);
  pts[3].x = kNaN;
  pts[17].z = kInf;
  pts[39].y = -kInf;
  BoundingTree tree;
  ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 40));
  EXPECT_EQ(tree.PrimitiveCount(), 37);
  const Census c = WalkPoints(tree, pts);
  // Leaves must report the caller's indices, not positions after the bad points were dropped:
  // point 4 is still index 4 although point 3 is gone.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(c.visits[i], (i == 3 || i == 17 || i == 39) ? 0 : 1) << i;

  std::vector<Box3> boxes = RandomBoxes(10, 5);
  boxes[2] = Box3();  // the empty box: minimum above maximum
  boxes[6].pmax.y = kNaN;
  ASSERT_TRUE(tree.BuildFromBoxes(boxes.data(), 10));
  EXPECT_EQ(tree.PrimitiveCount(), 8);

  // Input with nothing usable is still a successful build, with zero nodes, unlike the refused
  // arguments in the next test.
  const std::vector<Point3> allBad(5, Point3(kNaN, 0, 0));
  ASSERT_TRUE(tree.BuildFromPoints(allBad.data(), 5));
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_EQ(WalkPoints(tree, allBad).leaves, 0);
}

TEST(BoundingTree, BadArgumentsLeaveAnEmptyTree) {
  const std::vector<Point3> pts = RandomPoints(20, 1);
  BoundingTree tree;
  // A good tree is built first so that the zero node count below shows the refused call cleared
  // it, not that it was empty all along.
  ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 20));
  EXPECT_FALSE(tree.BuildFromPoints(pts.data(), 20, 8)) << "stride below one point";
  EXPECT_EQ(tree.NodeCount(), 0);
  ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 20));
  EXPECT_FALSE(tree.BuildFromPoints(nullptr, 3));
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_FALSE(tree.BuildFromPoints(pts.data(), -1));
  EXPECT_TRUE(tree.BuildFromPoints(nullptr, 0));
  // Unlike the null array with count 0 above, this is refused: a stride of 12 is below the 24
  // bytes of a box, and that matters even with nothing to read.
  EXPECT_FALSE(tree.BuildFromBoxes(nullptr, 0, 12));
}

TEST(BoundingTree, PointsAreReadAtTheirStride) {
  // A vertex takes 16 bytes. Read at 12-byte steps, the second point would be (weight 0, x1, y1)
  // and be dropped as not finite. Three of every four reads would hit a weight that way, leaving
  // 75 primitives instead of 300.
  struct Vertex {
    Point3 p;
    float weight;
  };
  std::vector<Vertex> verts;
  for (const Point3& p : RandomPoints(300, 9)) verts.push_back({p, kNaN});  // the weight would poison a packed read
  std::vector<Point3> packed;
  for (const Vertex& v : verts) packed.push_back(v.p);
  BoundingTree tree;
  ASSERT_TRUE(tree.BuildFromPoints(&verts[0].p, 300, sizeof(Vertex)));
  EXPECT_EQ(tree.PrimitiveCount(), 300);
  const Census c = WalkPoints(tree, packed);
  EXPECT_FALSE(c.outside);
  EXPECT_EQ(std::count(c.visits.begin(), c.visits.end(), 1), 300);
}

// ---- the node-test and leaf answers -----------------------------------------------

struct Scripted {
  // The tests fill this struct by position with braces, so the order of the first three fields
  // matters.
  int answerAtTest = TK_TCODE_OPEN;  // answer of the node test numbered `atTest`
  int atTest = 0;
  // Leaves are counted from 1 and node tests from 0, because Visit increments before comparing and
  // Test after. The default of -1 matches no leaf.
  int stopAfterLeaves = -1;          // leaf visitor answers stop at this leaf
  int tests = 0, leaves = 0, allInside = 0;

  static int Test(const float*, const float*, void* user) {
    Scripted& s = *static_cast<Scripted*>(user);
    return s.tests++ == s.atTest ? s.answerAtTest : TK_TCODE_OPEN;
  }
  static int Visit(const DWORD*, DWORD, void* user, bool allInside) {
    Scripted& s = *static_cast<Scripted*>(user);
    s.allInside += allInside ? 1 : 0;
    return ++s.leaves == s.stopAfterLeaves ? TK_TCODE_STOP : 0;
  }
};

TEST(BoundingTree, NodeTestAnswersSkipStopAndTakeAll) {
  const std::vector<Point3> pts = RandomPoints(1000, 4);
  BoundingTree tree;
  ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 1000));
  const int leaves = (tree.NodeCount() + 1) / 2;

  // A skip at the root ends the walk with 0, not with the stop code: pruning everything is still a
  // completed walk.
  Scripted skipRoot{TK_TCODE_SKIP, 0};
  EXPECT_EQ(tree.Traverse(Scripted::Test, Scripted::Visit, nullptr, &skipRoot), 0);
  EXPECT_EQ(skipRoot.tests, 1);
  EXPECT_EQ(skipRoot.leaves, 0);

  Scripted stopRoot{TK_TCODE_STOP, 0};
  EXPECT_EQ(tree.Traverse(Scripted::Test, Scripted::Visit, nullptr, &stopRoot), TK_TCODE_STOP);
  EXPECT_EQ(stopRoot.leaves, 0);

  Scripted takeRoot{TK_TCODE_TAKE_ALL, 0};
  EXPECT_EQ(tree.Traverse(Scripted::Test, Scripted::Visit, nullptr, &takeRoot), 0);
  EXPECT_EQ(takeRoot.tests, 1) << "no node test below a node taken whole";
  EXPECT_EQ(takeRoot.leaves, leaves);
  EXPECT_EQ(takeRoot.allInside, leaves);

  // Test 0 is the root, which opens; test 1 is the first child entered, which is skipped. Its
  // sibling is still walked, so the leaf count falls strictly between none and all.
  Scripted skipFirstChild{TK_TCODE_SKIP, 1};
  tree.Traverse(Scripted::Test, Scripted::Visit, nullptr, &skipFirstChild);
  EXPECT_GT(skipFirstChild.leaves, 0);
  EXPECT_LT(skipFirstChild.leaves, leaves);

  Scripted stopAtThird;
  stopAtThird.stopAfterLeaves = 3;
  EXPECT_EQ(tree.Traverse(Scripted::Test, Scripted::Visit, nullptr, &stopAtThird), TK_TCODE_STOP);
  EXPECT_EQ(stopAtThird.leaves, 3);

  // The stop must also be obeyed below a node taken whole, where no node tests run that could end
  // the walk.
  Scripted stopInsideTaken{TK_TCODE_TAKE_ALL, 0, 5};
  EXPECT_EQ(tree.Traverse(Scripted::Test, Scripted::Visit, nullptr, &stopInsideTaken), TK_TCODE_STOP);
  EXPECT_EQ(stopInsideTaken.leaves, 5);

  Scripted noCallbacks;
  EXPECT_EQ(tree.Traverse(nullptr, nullptr, nullptr, &noCallbacks), 0);
  EXPECT_EQ(tree.Traverse(Scripted::Test, nullptr, nullptr, &noCallbacks), 0);
  // The first call had no test callback and added nothing, so the count comes from the second call
  // alone.
  EXPECT_EQ(noCallbacks.tests, tree.NodeCount()) << "leaves are tested even without a visitor";
}

// ---- nearest-point search -------------------------------------------------------

struct Nearest {
  Point3 query;
  const Point3* pts;
  // A squared distance shared by both callbacks: Visit lowers it, Test prunes with it. Starting at
  // the largest float keeps boxes from being skipped before a leaf has been seen.
  float best = std::numeric_limits<float>::max();
  int tests = 0;

  static int Test(const float* bmin, const float* bmax, void* user) {
    Nearest& n = *static_cast<Nearest*>(user);
    ++n.tests;
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
      // The gap between the query and the box on one axis, zero when the query lies within it. For
      // a box from 2 to 5 and a query at 7 this is max(-5, 2, 0) = 2, adding 4 to the squared
      // distance.
      const float g = std::max({bmin[a] - n.query[a], n.query[a] - bmax[a], 0.0f});
      d += g * g;
    }
    // Strictly greater, so a box exactly as far as the best point is still opened.
    return d > n.best ? TK_TCODE_SKIP : TK_TCODE_OPEN;
  }
  static int Visit(const DWORD* idx, DWORD count, void* user, bool) {
    Nearest& n = *static_cast<Nearest*>(user);
    for (DWORD k = 0; k < count; ++k) n.best = std::min(n.best, (n.query - n.pts[idx[k]]).LengthSquared());
    return 0;
  }
};

TEST(BoundingTree, NearestFirstEntryFindsTheNearestPointWithFewTests) {
  const std::vector<Point3> pts = RandomPoints(20000, 21);
  BoundingTree tree;
  ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 20000));
  long withView = 0, withoutView = 0;
  // Queries reach 12 while points reach 10, so some may start outside the tree's bounds.
  for (const Point3& q : RandomPoints(200, 22, 12.0f)) {
    float want = std::numeric_limits<float>::max();
    for (const Point3& p : pts) want = std::min(want, (q - p).LengthSquared());
    Nearest a{q, pts.data()}, b{q, pts.data()};
    tree.Traverse(Nearest::Test, Nearest::Visit, &a.query, &a);
    tree.Traverse(Nearest::Test, Nearest::Visit, nullptr, &b);
    // Exact equality is fair because the brute-force loop and Visit evaluate the same expression
    // on the same points. The entry order may change the work done but not the answer.
    ASSERT_EQ(a.best, want);
    ASSERT_EQ(b.best, want);
    withView += a.tests;
    withoutView += b.tests;
  }
  EXPECT_LT(withView, withoutView) << "entering the nearer child first prunes more";
  // For 200 queries this allows an average of 5% of the nodes per query: with 4000 nodes, 200
  // tests each.
  EXPECT_LT(withView, 200L * tree.NodeCount() / 20) << "a search opens a small part of the tree";
}

// ---- threads ----------------------------------------------------------------------

std::vector<DWORD> LeafOrderBuiltWith(int threads, const std::vector<Point3>& pts) {
  // The arena caps how many threads the build can use. The walk runs serially outside it, so the
  // order returned reflects the tree alone.
  tbb::task_arena arena(threads);
  BoundingTree tree;
  arena.execute([&] { tree.BuildFromPoints(pts.data(), static_cast<int>(pts.size())); });
  return WalkPoints(tree, pts).order;
}

TEST(BoundingTree, TheTreeDoesNotDependOnTheThreadCount) {
  std::vector<Point3> pts = RandomPoints(200000, 31);
  // Every fourth point, 50000 of 200000, gets the same position. Such ties are where a split could
  // depend on how work was divided among threads.
  for (int i = 0; i < 50000; ++i) pts[static_cast<std::size_t>(i) * 4] = Point3(1, 2, 3);  // many equal centres
  const std::vector<DWORD> one = LeafOrderBuiltWith(1, pts);
  EXPECT_EQ(LeafOrderBuiltWith(8, pts), one);
  EXPECT_EQ(LeafOrderBuiltWith(3, pts), one);
}

struct Concurrent {
  const Point3* pts;
  Point3 centre;
  float radius2;
  // Counters are atomic because the parallel walk may run Visit on several threads at once.
  // Relaxed order is enough: they are plain tallies, read after the walk returns.
  std::vector<std::atomic<int>>* visits;
  std::atomic<int> leaves{0};

  static int Test(const float* bmin, const float* bmax, void* user) {
    const Concurrent& c = *static_cast<Concurrent*>(user);
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
      const float g = std::max({bmin[a] - c.centre[a], c.centre[a] - bmax[a], 0.0f});
      d += g * g;
    }
    return d > c.radius2 ? TK_TCODE_SKIP : TK_TCODE_OPEN;
  }
  static int Visit(const DWORD* idx, DWORD count, void* user, bool) {
    Concurrent& c = *static_cast<Concurrent*>(user);
    c.leaves.fetch_add(1, std::memory_order_relaxed);
    for (DWORD k = 0; k < count; ++k) (*c.visits)[idx[k]].fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static int StopAtOnce(const DWORD*, DWORD, void* user, bool) {
    static_cast<Concurrent*>(user)->leaves.fetch_add(1, std::memory_order_relaxed);
    return TK_TCODE_STOP;
  }
};

TEST(BoundingTree, TheParallelWalkVisitsWhatTheSerialWalkVisits) {
  const std::vector<Point3> pts = RandomPoints(100000, 41);
  BoundingTree tree;
  ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 100000));
  // Radius 0 opens just the boxes containing the centre, 3 a part of the tree, and 100 all of it:
  // the farthest possible point is at squared distance 11² + 12² + 10.5² = 375.25, far below
  // 10000.
  for (float radius : {0.0f, 3.0f, 100.0f}) {
    std::vector<std::atomic<int>> serial(pts.size()), parallel(pts.size());
    Concurrent s{pts.data(), Point3(1, -2, 0.5f), radius * radius, &serial};
    Concurrent p{pts.data(), Point3(1, -2, 0.5f), radius * radius, &parallel};
    EXPECT_EQ(tree.Traverse(Concurrent::Test, Concurrent::Visit, nullptr, &s), 0);
    EXPECT_EQ(tree.TraverseParallel(Concurrent::Test, Concurrent::Visit, nullptr, &p), 0);
    EXPECT_EQ(s.leaves.load(), p.leaves.load());
    // Counts are compared per primitive and not in visit order, which may differ between parallel
    // runs.
    for (std::size_t i = 0; i < pts.size(); ++i) ASSERT_EQ(serial[i].load(), parallel[i].load()) << i;
  }
  std::vector<std::atomic<int>> visits(pts.size());
  // The radius excludes no box, so a lower leaf count can come only from the stop. The check is a
  // bound, not exactly one leaf, as other threads may already be in a leaf when the stop is
  // answered.
  Concurrent stop{pts.data(), Point3(), 1e30f, &visits};
  EXPECT_EQ(tree.TraverseParallel(Concurrent::Test, Concurrent::StopAtOnce, nullptr, &stop), TK_TCODE_STOP);
  EXPECT_LT(stop.leaves.load(), (tree.NodeCount() + 1) / 2) << "a stop ends the walk early";
}

// ---- the handle calls ---------------------------------------------------------------

TEST(SpaceAccelHandle, BuildsWalksAndDestroysThroughTheHandle) {
  const std::vector<Point3> pts = RandomPoints(500, 51);
  Box3 bounds;
  for (const Point3& p : pts) bounds += p;
  void* h = TK_CreateSpaceAccel(500);
  ASSERT_NE(h, nullptr);
  Census before;
  before.visits.assign(500, 0);
  before.lo = before.hi = pts.data();
  EXPECT_EQ(TK_TraverseSpaceAccel(h, Census::Test, Census::Visit, nullptr, &before), 0);
  EXPECT_EQ(before.leaves, 0) << "nothing before the build";

  // This call names the array and its stride; the tree is built by TK_InitSpaceAccel. Both answer
  // 1 on success.
  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(h, 0, nullptr, 0, pts.data(), 12, &bounds), 1);
  EXPECT_EQ(TK_InitSpaceAccel(h), 1);
  // One loop serves both walks because they share a signature. Concurrent is used since its
  // counters also hold up under the threaded one.
  for (auto walk : {TK_TraverseSpaceAccel, TK_TraverseSpaceAccelMultiThread}) {
    std::vector<std::atomic<int>> visits(pts.size());
    Concurrent all{pts.data(), Point3(), 1e30f, &visits};
    EXPECT_EQ(walk(h, Concurrent::Test, Concurrent::Visit, &pts[0], &all), 0);
    for (std::size_t i = 0; i < pts.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << i;
  }

  const std::vector<Box3> boxes = RandomBoxes(500, 52);
  // The same handle is rebuilt from boxes, 24 bytes each, replacing the points.
  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(h, 0, boxes.data(), 24, nullptr, 0, nullptr), 1);
  EXPECT_EQ(TK_InitSpaceAccel(h), 1);
  Scripted count;
  TK_TraverseSpaceAccel(h, nullptr, Scripted::Visit, nullptr, &count);
  // 500 boxes at no more than kLeafSize per leaf need at least 500 / kLeafSize leaves. With a leaf
  // size of 8 that is 62, so the count must exceed 61.
  EXPECT_GT(count.leaves, 500 / BoundingTree::kLeafSize - 1);

  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(h, 0, boxes.data(), 24, pts.data(), 12, nullptr), 0) << "both arrays";
  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(h, 0, nullptr, 0, nullptr, 0, nullptr), 0) << "neither array";
  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(h, 0, boxes.data(), 12, nullptr, 0, nullptr), 0) << "box stride";
  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(h, 0, nullptr, 0, pts.data(), 4, nullptr), 0) << "point stride";
  EXPECT_EQ(TK_InitSpaceAccel(h), 0) << "a refused buffer names nothing";
  Scripted none;
  TK_TraverseSpaceAccel(h, nullptr, Scripted::Visit, nullptr, &none);
  // The box tree built earlier must not survive the refused buffer and failed init.
  EXPECT_EQ(none.leaves, 0);
  TK_DestroySpaceAccel(h);

  EXPECT_EQ(TK_SetSpaceAccelBufferToUse(nullptr, 0, nullptr, 0, pts.data(), 12, nullptr), 0);
  EXPECT_EQ(TK_InitSpaceAccel(nullptr), 0);
  EXPECT_EQ(TK_TraverseSpaceAccel(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(TK_TraverseSpaceAccelMultiThread(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  TK_DestroySpaceAccel(nullptr);
  // Whatever a negative count yields, the result must be fit to destroy; a null handle is
  // accepted, as the line above shows.
  TK_DestroySpaceAccel(TK_CreateSpaceAccel(-4));
}

TEST(SpaceAccelHandle, AFailedAllocationThrowsAndLeavesTheTreeEmpty) {
  const std::vector<Point3> pts = RandomPoints(100, 61);
  // Each round fails a later allocation, so the build is interrupted at three different stages,
  // each time over a tree that was good before.
  for (int n = 1; n <= 3; ++n) {
    BoundingTree tree;
    ASSERT_TRUE(tree.BuildFromPoints(pts.data(), 100));
    VornSDK::Testing::FailNthAllocation(n);
    EXPECT_THROW(tree.BuildFromPoints(pts.data(), 100), UtilOutOfMemoryException) << "allocation " << n;
    // Disarmed before the next round, whose first build has to succeed.
    VornSDK::Testing::ClearAllocationFailure();
    EXPECT_EQ(tree.NodeCount(), 0);
    EXPECT_EQ(WalkPoints(tree, pts).leaves, 0);
  }
}

}  // namespace
