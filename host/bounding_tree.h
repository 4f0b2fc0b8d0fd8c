// The host's spatial acceleration: a bounding-volume hierarchy over points or
// boxes, walked through two callbacks, and the TK_* calls that make, build,
// walk and destroy one through an opaque handle.
//
// The tree answers "which primitives lie near this?" questions without
// knowing what is asked: a node test looks at the box of a node and says
// whether to open it, skip it, stop, or take all of it; a leaf visitor gets
// the indices of the primitives in a leaf. Nearest-point searches, ray casts
// and window picks are all written as such callback pairs by their callers.
//
// Rules:
// - Primitives are numbered by their position in the caller's array; leaves
//   hand out those numbers. Each primitive lies in exactly one leaf.
// - A primitive with a NaN or infinite coordinate (a point, or either corner
//   of a box) is kept out of the tree and never visited; so is a box whose
//   minimum exceeds its maximum on some axis.
// - Every node's box is the tight box of the primitives below it, so a node
//   test may prune by it.
// - The tree copies what it needs while it builds: the caller's arrays need
//   to live only until the build returns.
// - The tree's shape depends only on the primitives, never on the thread
//   count, so every traversal order below is reproducible.
// - Storage comes from the host heap: allocation failure throws
//   UtilOutOfMemoryException and leaves the tree empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "box3.h"
#include "heap.h"
#include "point.h"
#include "vorn_types.h"

// Answers of a node test.
enum TK_TCode : int {
  TK_TCODE_OPEN = 0,      // look inside the node
  TK_TCODE_SKIP = 1,      // leave the node and everything below it out
  TK_TCODE_STOP = 2,      // end the whole traversal now
  TK_TCODE_TAKE_ALL = 3,  // hand every leaf below to the leaf visitor, allInside set, with no further node tests
};

// The node test: the box of one node (three floats each) and the caller's
// data; answers a TK_TCode (any other value opens the node).
using TK_NodeTestFn = int (*)(const float* boxMin, const float* boxMax, void* user);
// The leaf visitor: the primitive numbers of one leaf, their count (at least
// 1), the caller's data, and whether the leaf lies under a node taken whole.
// Answers TK_TCODE_STOP (2) to end the traversal, anything else to go on.
using TK_LeafVisitFn = int (*)(const DWORD* indices, DWORD count, void* user, bool allInside);

namespace VornSDK {

class BoundingTree : public VornHeapOperators {
 public:
  // Primitives per leaf at most.
  static constexpr int kLeafSize = 16;

  // An empty tree: traversals visit nothing.
  BoundingTree() = default;
  ~BoundingTree();
  BoundingTree(const BoundingTree&) = delete;
  BoundingTree& operator=(const BoundingTree&) = delete;

  // Builds the tree over `count` points, point i read at byte offset
  // i * strideBytes of `points`. Answers false, leaving the tree empty, when
  // points is null with count > 0, count < 0 or strideBytes < 12.
  bool BuildFromPoints(const Point3* points, int count, int strideBytes = sizeof(Point3));
  // The same over `count` boxes, box i read at byte offset i * strideBytes
  // (at least 24).
  bool BuildFromBoxes(const Box3* boxes, int count, int strideBytes = sizeof(Box3));
  // Drops every node.
  void Clear() noexcept;

  // Walks the tree depth first from the root. Each node reached is first
  // shown to `nodeTest` (null: every node is opened); an opened leaf is handed
  // to `leafVisit` (null: leaves are only tested). With `viewPoint` (may be
  // null) the two children of a node are entered nearer box first (by the
  // distance from the point to the box; the first child on a tie), so that
  // searches for the nearest primitive shrink their bound early; without it
  // the first child is entered first. All callbacks run on the calling
  // thread. Answers TK_TCODE_STOP when a callback stopped the walk, else 0.
  int Traverse(TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const Point3* viewPoint, void* user) const;
  // The same walk with the subtrees of large nodes entered in parallel
  // (oneTBB tasks), for callbacks that may run on several threads at once.
  // Every node and leaf that the serial walk would visit is visited once;
  // the order among subtrees entered in parallel is not fixed, and a stop
  // ends the walk as soon as every running callback has returned.
  int TraverseParallel(TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const Point3* viewPoint, void* user) const;

  // Number of primitives in the tree (those with finite coordinates).
  int PrimitiveCount() const noexcept { return primitiveCount_; }
  // Number of nodes; 0 for an empty tree.
  int NodeCount() const noexcept { return nodeCount_; }
  // Box of every primitive in the tree; the empty box for an empty tree.
  Box3 Bounds() const;

 private:
  struct Node;
  struct Item;
  class Builder;

  int TraverseFrom(std::uint32_t root, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const Point3* viewPoint,
                   void* user) const;
  int TakeAll(std::uint32_t node, TK_LeafVisitFn leafVisit, void* user) const;
  bool Build(const void* data, int count, int strideBytes, bool boxes);

  // Nodes in depth-first order: a node's first child follows it, and its
  // second child's index is stored in it.
  Node* nodes_ = nullptr;
  // Primitive numbers, leaf after leaf in node order.
  DWORD* order_ = nullptr;
  int nodeCount_ = 0;
  int primitiveCount_ = 0;
};

}  // namespace VornSDK

// ---------------------------------------------------------------------------
// The spatial-acceleration calls: a BoundingTree behind an opaque handle.
// ---------------------------------------------------------------------------

// A new empty tree for `count` primitives (a negative count counts as 0).
// Throws UtilOutOfMemoryException when it cannot be made.
void* TK_CreateSpaceAccel(int count);
// Names the primitives of the next build: either `boxes` (byte stride
// boxStride) or `points` (byte stride pointStride), each holding the count
// given at creation, and `bounds`, the box holding them all (may be null;
// the tree keeps tight boxes of its own). `reserved` is not used. The arrays
// are read by TK_InitSpaceAccel and must live until it returns. Answers 1,
// or 0 (nothing named) for a null handle, both or neither array, or a stride
// smaller than one primitive.
int TK_SetSpaceAccelBufferToUse(void* handle, int reserved, const Box3* boxes, int boxStride, const Point3* points,
                                int pointStride, const Box3* bounds);
// Builds the tree from the primitives named last (an empty tree when none
// are). Answers 1, or 0 for a null handle or nothing named. Throws
// UtilOutOfMemoryException when storage cannot be had.
int TK_InitSpaceAccel(void* handle);
// BoundingTree::Traverse on the handle's tree; `viewPoint` (may be null) is
// read as a Point3. Answers TK_TCODE_STOP when a callback stopped the walk,
// else 0 (also for a null handle).
int TK_TraverseSpaceAccel(void* handle, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const void* viewPoint,
                          void* user);
// BoundingTree::TraverseParallel on the handle's tree.
int TK_TraverseSpaceAccelMultiThread(void* handle, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit,
                                     const void* viewPoint, void* user);
// Destroys the tree; a null handle is ignored.
void TK_DestroySpaceAccel(void* handle);
