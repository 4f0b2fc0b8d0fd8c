// Point3Octree against a brute-force search.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "host/point.h"
#include "host/point3_octree.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The octree's documented rule, point by point, in increasing index order.
std::vector<int> BruteForce(const std::vector<Point3>& pts, const Point3& p, float radius) {
  std::vector<int> out;
  if (!(radius >= 0.0f) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    return out;
  const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point3& s = pts[i];
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) continue;
    const double dx = static_cast<double>(p.x) - s.x;
    const double dy = static_cast<double>(p.y) - s.y;
    const double dz = static_cast<double>(p.z) - s.z;
    if (dx * dx + dy * dy + dz * dz <= r2) out.push_back(static_cast<int>(i));
  }
  return out;
}

std::vector<Point3> RandomPoints(int n, float extent, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-extent, extent);
  std::vector<Point3> pts;
  pts.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) pts.emplace_back(u(rng), u(rng), u(rng));
  return pts;
}

// Checks every stored point and a set of random probes at every radius, for
// trees of each bucket size.
void ExpectMatchesBruteForce(const std::vector<Point3>& pts, const std::vector<int>& bucketSizes,
                             const std::vector<float>& radii, int probes, unsigned seed) {
  std::vector<Point3Octree> trees;
  for (int b : bucketSizes) trees.emplace_back(pts.data(), static_cast<int>(pts.size()), b);
  std::vector<Point3> queries = pts;
  const std::vector<Point3> extra = RandomPoints(probes, 12.0f, seed);
  queries.insert(queries.end(), extra.begin(), extra.end());
  std::vector<int> reused;
  for (float r : radii) {
    for (size_t q = 0; q < queries.size(); ++q) {
      const std::vector<int> want = BruteForce(pts, queries[q], r);
      for (size_t t = 0; t < trees.size(); ++t) {
        ASSERT_EQ(trees[t].LookUp(queries[q], r), want)
            << "bucket " << bucketSizes[t] << " radius " << r << " query " << q;
        ASSERT_EQ(trees[t].LookUp(queries[q], r, reused), static_cast<int>(want.size()));
        ASSERT_EQ(reused, want);
      }
    }
  }
}

}  // namespace

TEST(Point3Octree, RandomPointsMatchBruteForce) {
  const std::vector<Point3> pts = RandomPoints(1500, 10.0f, 1);
  ExpectMatchesBruteForce(pts, {1, 16, 5000}, {0.0f, 0.05f, 0.5f, 2.0f, 8.0f}, 200, 2);
}

TEST(Point3Octree, DuplicatesAndRadiusZero) {
  // Clusters of exact copies, near copies one float step away, and -0.
  std::vector<Point3> pts = RandomPoints(400, 5.0f, 3);
  const size_t base = pts.size();
  for (size_t i = 0; i < base; i += 7) {
    pts.push_back(pts[i]);
    pts.push_back(pts[i]);
    pts.emplace_back(std::nextafter(pts[i].x, 100.0f), pts[i].y, pts[i].z);
  }
  pts.emplace_back(0.0f, 0.0f, 0.0f);
  pts.emplace_back(-0.0f, 0.0f, -0.0f);
  ExpectMatchesBruteForce(pts, {16}, {0.0f, 1e-6f, 0.3f}, 50, 4);

  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()));
  // Radius 0: the point itself and its exact copies, not the one a float
  // step away.
  const std::vector<int> same = tree.LookUp(pts[7], 0.0f);
  EXPECT_EQ(same.size(), 3u);
  EXPECT_EQ(same.front(), 7);
  // -0 and 0 are the same point.
  EXPECT_EQ(tree.LookUp(Point3(0, 0, 0), 0.0f).size(), 2u);
}

TEST(Point3Octree, QueryPointItselfIsReported) {
  const std::vector<Point3> pts = {Point3(0, 0, 0), Point3(10, 0, 0), Point3(0.6f, 0, 0),
                                   Point3(1.2f, 0, 0)};
  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()), 1);
  EXPECT_EQ(tree.LookUp(pts[1], 1.0f), std::vector<int>({1}));
  EXPECT_EQ(tree.LookUp(pts[0], 1.0f), std::vector<int>({0, 2}));
  EXPECT_EQ(tree.LookUp(pts[2], 0.6f), std::vector<int>({0, 2, 3}));
  // The bound is inclusive: exactly at the radius counts.
  EXPECT_EQ(tree.LookUp(Point3(0, 3, 4), 5.0f), std::vector<int>({0}));
  EXPECT_EQ(tree.LookUp(Point3(0, 3, 4), std::nextafter(5.0f, 0.0f)), std::vector<int>());
}

TEST(Point3Octree, AllPointsEqual) {
  const std::vector<Point3> pts(5000, Point3(1.5f, -2.0f, 3.0f));
  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()), 1);
  EXPECT_EQ(tree.LookUp(pts[0], 0.0f).size(), pts.size());
  EXPECT_EQ(tree.LookUp(Point3(1.5f, -2.0f, 3.5f), 0.5f).size(), pts.size());
  EXPECT_TRUE(tree.LookUp(Point3(1.5f, -2.0f, 3.5f), 0.49f).empty());
  const std::vector<int> all = tree.LookUp(Point3(0, 0, 0), 10.0f);
  ASSERT_EQ(all.size(), pts.size());
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int>(i));
}

TEST(Point3Octree, EmptyAndInvalidInput) {
  const Point3 p(1, 2, 3);
  EXPECT_TRUE(Point3Octree(nullptr, 0).LookUp(p, 1e30f).empty());
  EXPECT_TRUE(Point3Octree(nullptr, 100).LookUp(p, 1e30f).empty());
  EXPECT_TRUE(Point3Octree(&p, 0).LookUp(p, 1.0f).empty());
  EXPECT_TRUE(Point3Octree(&p, -3).LookUp(p, 1.0f).empty());
  // A bucket size below 1 works as 1.
  EXPECT_EQ(Point3Octree(&p, 1, 0).LookUp(p, 0.0f), std::vector<int>({0}));
  EXPECT_EQ(Point3Octree(&p, 1, -5).LookUp(p, 0.0f), std::vector<int>({0}));

  // The output buffer is cleared even when nothing can be found.
  std::vector<int> out = {7, 8, 9};
  EXPECT_EQ(Point3Octree(nullptr, 0).LookUp(p, 1.0f, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(Point3Octree, RadiusAndQueryEdgeValues) {
  const std::vector<Point3> pts = RandomPoints(500, 3.0f, 5);
  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()));
  const Point3 q = pts[10];
  EXPECT_TRUE(tree.LookUp(q, -1.0f).empty());
  EXPECT_TRUE(tree.LookUp(q, -0.0f) == std::vector<int>({10}));
  EXPECT_TRUE(tree.LookUp(q, kNaN).empty());
  EXPECT_EQ(tree.LookUp(q, kInf).size(), pts.size());
  EXPECT_EQ(tree.LookUp(q, 3e38f).size(), pts.size());
  EXPECT_TRUE(tree.LookUp(Point3(kNaN, 0, 0), 1e30f).empty());
  EXPECT_TRUE(tree.LookUp(Point3(0, kInf, 0), kInf).empty());
}

TEST(Point3Octree, NonFinitePointsAreNeverReported) {
  std::vector<Point3> pts = RandomPoints(200, 1.0f, 6);
  pts[3] = Point3(kNaN, 0, 0);
  pts[50] = Point3(0, kInf, 0);
  pts[120] = Point3(0, 0, -kInf);
  ExpectMatchesBruteForce(pts, {4}, {0.0f, 0.5f, kInf}, 20, 7);
  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()));
  EXPECT_EQ(tree.LookUp(Point3(), kInf).size(), pts.size() - 3);
}

TEST(Point3Octree, FarApartClustersAndExtremeCoordinates) {
  // Clusters at very different scales, points near the float limits, and a
  // geometric sequence that splits off one point per level and so reaches
  // the depth limit with bucket size 1.
  std::vector<Point3> pts;
  const std::vector<Point3> small = RandomPoints(300, 1e-6f, 8);
  for (const Point3& p : small) pts.push_back(p + Point3(1e6f, 0, 0));
  for (const Point3& p : small) pts.push_back(p);
  pts.emplace_back(3e38f, -3e38f, 3e38f);
  pts.emplace_back(-3e38f, 3e38f, -3e38f);
  for (int e = -140; e <= 127; ++e) pts.emplace_back(std::ldexp(1.0f, e), 0.0f, 0.0f);
  const std::vector<float> radii = {0.0f, 1e-7f, 1e-6f, 1.0f, 1e6f, 3e38f};

  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()), 1);
  for (float r : radii) {
    for (size_t q = 0; q < pts.size(); ++q)
      ASSERT_EQ(tree.LookUp(pts[q], r), BruteForce(pts, pts[q], r)) << r << " " << q;
  }
}

TEST(Point3Octree, MillionPoints) {
  // A 100^3 grid with spacing 1, plus every hundredth point duplicated at
  // the end: deep enough to show quadratic build or query costs, and the
  // duplicates put more than a bucket's worth in some cells.
  std::vector<Point3> pts;
  pts.reserve(1010000);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 100; ++y)
      for (int z = 0; z < 100; ++z) pts.emplace_back(x, y, z);
  for (size_t i = 0; i < 1000000; i += 100) pts.push_back(pts[i]);
  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()));

  std::mt19937 rng(9);
  std::uniform_int_distribution<size_t> pick(0, pts.size() - 1);
  std::vector<int> out;
  for (int k = 0; k < 10; ++k) {
    const Point3 q = pts[pick(rng)];
    for (float r : {0.0f, 1.0f, 1.5f, 3.0f}) {
      tree.LookUp(q, r, out);
      ASSERT_EQ(out, BruteForce(pts, q, r)) << q.x << " " << q.y << " " << q.z << " r " << r;
    }
  }
  // An interior grid point has 6 neighbours at distance 1 (inclusive).
  EXPECT_EQ(tree.LookUp(Point3(50, 51, 52), 1.0f).size(), 7u);
  EXPECT_EQ(tree.LookUp(Point3(50, 50, 0), 0.0f).size(), 2u);  // index 505000 is duplicated
  EXPECT_EQ(tree.LookUp(Point3(50, 50, 1), 0.0f).size(), 1u);
  EXPECT_EQ(tree.LookUp(Point3(49.5f, 49.5f, 49.5f), 1e6f).size(), pts.size());
}
