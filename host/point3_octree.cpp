#include "point3_octree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int kMaxDepth = 64;
// A depth-first walk keeps at most seven pending siblings per level plus the
// children of the deepest node, which bounds the query stack.
constexpr int kQueryStack = 8 * (kMaxDepth + 1);

bool IsFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

Point3Octree::Point3Octree(const Point3* pts, int count, int bucketSize) {
  if (pts == nullptr || count <= 0) return;
  points_.reserve(static_cast<size_t>(count));
  index_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A non-finite coordinate has no distance to anything; keeping such
    // points out also keeps every node box finite.
    if (!IsFinite(pts[i])) continue;
    points_.push_back(pts[i]);
    index_.push_back(i);
  }
  if (points_.empty()) return;
  Build(bucketSize < 1 ? 1 : bucketSize);
}

void Point3Octree::Build(int bucketSize) {
  const int n = static_cast<int>(points_.size());

  Node root{};
  for (int k = 0; k < 3; ++k) root.bmin[k] = root.bmax[k] = points_[0][k];
  for (int i = 1; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      root.bmin[k] = std::min(root.bmin[k], points_[i][k]);
      root.bmax[k] = std::max(root.bmax[k], points_[i][k]);
    }
  }
  root.begin = 0;
  root.end = n;
  root.firstChild = -1;
  root.numChildren = 0;
  nodes_.push_back(root);

  // Scratch shared by all nodes: the octant of each point and the
  // reordered copy, so that splitting allocates nothing per node.
  std::vector<std::uint8_t> octant(static_cast<size_t>(n));
  std::vector<Point3> tmpPts(static_cast<size_t>(n));
  std::vector<int> tmpIdx(static_cast<size_t>(n));

  std::vector<std::pair<int, int>> work;  // (node, depth)
  work.emplace_back(0, 0);
  while (!work.empty()) {
    const auto [ni, depth] = work.back();
    work.pop_back();
    const Node node = nodes_[ni];  // copy: nodes_ grows below
    if (node.end - node.begin <= bucketSize || depth >= kMaxDepth) continue;

    // Split every axis that has extent at its middle, taken in double: the
    // mean of two different floats, formed in double, lies strictly between
    // them (a float mean could round onto one of them), so the smallest and
    // the largest point land on different sides and every split makes
    // progress. Coincident points stay one leaf.
    bool split[3];
    double mid[3];
    bool any = false;
    for (int k = 0; k < 3; ++k) {
      split[k] = node.bmin[k] < node.bmax[k];
      mid[k] = 0.5 * (static_cast<double>(node.bmin[k]) + static_cast<double>(node.bmax[k]));
      any = any || split[k];
    }
    if (!any) continue;

    int counts[8] = {};
    for (int i = node.begin; i < node.end; ++i) {
      int code = 0;
      for (int k = 0; k < 3; ++k)
        if (split[k] && static_cast<double>(points_[i][k]) > mid[k]) code |= 1 << k;
      octant[i] = static_cast<std::uint8_t>(code);
      ++counts[code];
    }

    // Stable scatter: inside each child the original (increasing) index
    // order is kept.
    int start[8];
    int pos = node.begin;
    for (int c = 0; c < 8; ++c) {
      start[c] = pos;
      pos += counts[c];
    }
    int fill[8];
    std::copy(start, start + 8, fill);
    for (int i = node.begin; i < node.end; ++i) {
      const int dst = fill[octant[i]]++;
      tmpPts[dst] = points_[i];
      tmpIdx[dst] = index_[i];
    }
    std::copy(tmpPts.begin() + node.begin, tmpPts.begin() + node.end, points_.begin() + node.begin);
    std::copy(tmpIdx.begin() + node.begin, tmpIdx.begin() + node.end, index_.begin() + node.begin);

    const int first = static_cast<int>(nodes_.size());
    int made = 0;
    for (int c = 0; c < 8; ++c) {
      if (counts[c] == 0) continue;
      Node child{};
      child.begin = start[c];
      child.end = start[c] + counts[c];
      child.firstChild = -1;
      child.numChildren = 0;
      const Point3& p0 = points_[child.begin];
      for (int k = 0; k < 3; ++k) child.bmin[k] = child.bmax[k] = p0[k];
      for (int i = child.begin + 1; i < child.end; ++i) {
        for (int k = 0; k < 3; ++k) {
          child.bmin[k] = std::min(child.bmin[k], points_[i][k]);
          child.bmax[k] = std::max(child.bmax[k], points_[i][k]);
        }
      }
      nodes_.push_back(child);
      work.emplace_back(first + made, depth + 1);
      ++made;
    }
    nodes_[ni].firstChild = first;
    nodes_[ni].numChildren = made;
  }
}

std::vector<int> Point3Octree::LookUp(const Point3& p, float radius) const {
  std::vector<int> out;
  LookUp(p, radius, out);
  return out;
}

int Point3Octree::LookUp(const Point3& p, float radius, std::vector<int>& out) const {
  out.clear();
  // "!(radius >= 0)" also rejects NaN.
  if (nodes_.empty() || !(radius >= 0.0f) || !IsFinite(p)) return 0;

  const double q[3] = {p.x, p.y, p.z};
  const double r2 = static_cast<double>(radius) * static_cast<double>(radius);

  // The node tests use the same double arithmetic as the point test. Rounding
  // is monotonic, so a point inside a node box is never nearer than the
  // box's nearest distance nor farther than its farthest corner: pruning and
  // taking whole nodes give exactly the points the per-point test would.
  int stack[kQueryStack];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    double nearest = 0.0;
    double farthest = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double lo = node.bmin[k];
      const double hi = node.bmax[k];
      const double dn = q[k] < lo ? lo - q[k] : (q[k] > hi ? q[k] - hi : 0.0);
      const double df = std::max(std::fabs(q[k] - lo), std::fabs(q[k] - hi));
      nearest += dn * dn;
      farthest += df * df;
    }
    if (nearest > r2) continue;
    if (farthest <= r2) {
      out.insert(out.end(), index_.begin() + node.begin, index_.begin() + node.end);
      continue;
    }
    if (node.firstChild < 0) {
      for (int i = node.begin; i < node.end; ++i) {
        const Point3& s = points_[i];
        const double dx = q[0] - static_cast<double>(s.x);
        const double dy = q[1] - static_cast<double>(s.y);
        const double dz = q[2] - static_cast<double>(s.z);
        if (dx * dx + dy * dy + dz * dz <= r2) out.push_back(index_[i]);
      }
      continue;
    }
    for (int c = 0; c < node.numChildren; ++c) stack[top++] = node.firstChild + c;
  }
  std::sort(out.begin(), out.end());
  return static_cast<int>(out.size());
}
