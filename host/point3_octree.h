// Point3Octree: finds the stored points near a query point.
//
// Built once over an array of points; answers the indices (positions in that
// array) of every stored point within a radius of a query point.
//
// Rules:
// - The test is inclusive: a point q is reported when |q - p| <= radius,
//   evaluated in double precision as dx*dx + dy*dy + dz*dz <= radius*radius
//   with dx = double(q.x) - double(p.x) and so on. So a stored point equal
//   to the query point is always reported (the query point itself, when it is
//   stored), and radius 0 finds exactly the points equal to p (-0 equals 0).
// - A negative or NaN radius, or a query point with a non-finite coordinate,
//   finds nothing; an infinite radius finds every finite stored point.
// - Stored points with a non-finite coordinate are kept out of the tree and
//   never reported.
// - Indices are answered in increasing order, each once.
// - The points are copied at construction; the caller's array need not
//   outlive the octree.
//
// The tree splits a node into octants at the middle of its points' bounding
// box until a node holds at most bucketSize points, its points all coincide,
// or it is 64 levels deep. Each node keeps the tight box of its points, so
// clusters far apart cost no extra depth; building is O(n log n) for ordinary
// inputs and no input can make it recurse (the build and the queries run on
// explicit stacks).
#pragma once

#include <cstdint>
#include <vector>

#include "point.h"

class Point3Octree {
 public:
  // Builds the tree over pts[0 .. count-1]. pts may be null only when count
  // is 0; a null pts or a count <= 0 gives an empty tree that finds nothing.
  // bucketSize below 1 is taken as 1. Throws std::bad_alloc when storage
  // cannot be had.
  Point3Octree(const Point3* pts, int count, int bucketSize = 16);

  // The indices of the stored points within radius of p (see the rules
  // above), in increasing order.
  std::vector<int> LookUp(const Point3& p, float radius) const;
  // The same, written into out (cleared first; its storage is reused, so a
  // loop of look-ups need not allocate). Answers the number of indices.
  int LookUp(const Point3& p, float radius, std::vector<int>& out) const;

 private:
  struct Node {
    float bmin[3];   // tight box of the node's points
    float bmax[3];
    int begin;       // the node's points are points_[begin .. end-1]
    int end;
    int firstChild;  // index of the first child in nodes_, -1 for a leaf
    int numChildren; // children are consecutive in nodes_
  };

  void Build(int bucketSize);

  // Finite points, reordered so that every node's points are consecutive,
  // and their indices in the caller's array.
  std::vector<Point3> points_;
  std::vector<int> index_;
  std::vector<Node> nodes_;  // nodes_[0] is the root when there are points
};
