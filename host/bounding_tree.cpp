// Bounding-volume hierarchy over points or boxes, and the TK_* handle calls.
//
// Build: a node's primitives are split at their median along the axis on
// which their centres spread most (std::nth_element), so a node of n
// primitives has children of n / 2 and n - n / 2 and the depth is about
// log2(n / kLeafSize). The shape then depends only on n, which lets every
// subtree know its node range before it is built: large subtrees are built in
// parallel into their own ranges and the result is the same as a serial
// build.
#include "bounding_tree.h"

#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace VornSDK {

// A node: its tight box; for a leaf, the position of its first primitive in
// order_ and its primitive count (1 .. kLeafSize); for an inner node, the
// index of its second child and its primitive count with kInner set.
struct BoundingTree::Node {
  float bmin[3];
  float bmax[3];
  std::uint32_t first;
  std::uint32_t count;
};

// A primitive while the tree is built: its box (a point is a box of no
// size) and its number in the caller's array.
struct BoundingTree::Item {
  float lo[3];
  float hi[3];
  DWORD index;
};

namespace {

constexpr std::uint32_t kInner = 0x80000000u;
// Subtrees of more primitives than this are built, and walked by the
// parallel traversal, as parallel tasks.
constexpr std::size_t kParallelBuildItems = 32768;
constexpr std::uint32_t kParallelWalkItems = 4096;
// Deeper than any tree of 2^31 primitives split at the median.
constexpr int kStackDepth = 64;

// (L(n), L(n + 1)), L(n) being the number of leaves of a subtree of n
// primitives: n <= leaf size gives one leaf, else L(n / 2) + L(n - n / 2).
std::pair<std::uint64_t, std::uint64_t> LeafPair(std::uint64_t n) {
  const std::uint64_t leaf = BoundingTree::kLeafSize;
  if (n + 1 <= leaf) return {1, 1};
  if (n <= leaf) return {1, 2};  // leaf + 1 primitives split into two leaves
  const auto [a, b] = LeafPair(n / 2);  // L(m), L(m + 1) for m = n / 2
  if (n % 2 == 0) return {2 * a, a + b};
  return {a + b, 2 * b};
}

// Nodes of a subtree of n >= 1 primitives (a full binary tree).
std::uint64_t SubtreeNodes(std::uint64_t n) { return 2 * LeafPair(n).first - 1; }

bool Finite(float v) { return std::isfinite(v); }

// Storage from the host heap for the length of one build.
template <class T>
class HeapBuffer {
 public:
  explicit HeapBuffer(std::size_t n) : data_(static_cast<T*>(UtilAllocateMemory(n ? n * sizeof(T) : 1))) {}
  ~HeapBuffer() { UtilDeallocateMemory(data_); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  T* get() const noexcept { return data_; }
  T* release() noexcept { return std::exchange(data_, nullptr); }

 private:
  T* data_;
};

float BoxDistanceSquared(const float* bmin, const float* bmax, const Point3& p) {
  float d = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float q = p[a];
    const float gap = q < bmin[a] ? bmin[a] - q : (q > bmax[a] ? q - bmax[a] : 0.0f);
    d += gap * gap;
  }
  return d;
}

}  // namespace

class BoundingTree::Builder {
 public:
  Builder(Node* nodes, Item* items) : nodes_(nodes), items_(items) {}

  // Builds the subtree of items [begin, begin + n) into the nodes from
  // `node` on.
  void Build(std::uint32_t node, std::size_t begin, std::size_t n) const {
    Node& nd = nodes_[node];
    Item* it = items_ + begin;
    float cmin[3], cmax[3];
    for (int a = 0; a < 3; ++a) {
      nd.bmin[a] = it[0].lo[a];
      nd.bmax[a] = it[0].hi[a];
      cmin[a] = cmax[a] = it[0].lo[a] + it[0].hi[a];
    }
    for (std::size_t i = 1; i < n; ++i) {
      for (int a = 0; a < 3; ++a) {
        nd.bmin[a] = std::min(nd.bmin[a], it[i].lo[a]);
        nd.bmax[a] = std::max(nd.bmax[a], it[i].hi[a]);
        const float c = it[i].lo[a] + it[i].hi[a];
        cmin[a] = std::min(cmin[a], c);
        cmax[a] = std::max(cmax[a], c);
      }
    }
    if (n <= static_cast<std::size_t>(kLeafSize)) {
      nd.first = static_cast<std::uint32_t>(begin);
      nd.count = static_cast<std::uint32_t>(n);
      return;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (cmax[a] - cmin[a] > cmax[axis] - cmin[axis]) axis = a;
    const std::size_t mid = n / 2;
    // Centres are compared as lo + hi: twice the centre, same order. Ties
    // fall either way, which keeps the split at the median even when many
    // centres coincide.
    std::nth_element(it, it + mid, it + n, [axis](const Item& x, const Item& y) {
      return x.lo[axis] + x.hi[axis] < y.lo[axis] + y.hi[axis];
    });
    const std::uint32_t left = node + 1;
    const std::uint32_t right = left + static_cast<std::uint32_t>(SubtreeNodes(mid));
    nd.first = right;
    nd.count = kInner | static_cast<std::uint32_t>(n);
    if (n >= kParallelBuildItems) {
      tbb::parallel_invoke([&] { Build(left, begin, mid); }, [&] { Build(right, begin + mid, n - mid); });
    } else {
      Build(left, begin, mid);
      Build(right, begin + mid, n - mid);
    }
  }

 private:
  Node* nodes_;
  Item* items_;
};

BoundingTree::~BoundingTree() { Clear(); }

void BoundingTree::Clear() noexcept {
  UtilDeallocateMemory(nodes_);
  UtilDeallocateMemory(order_);
  nodes_ = nullptr;
  order_ = nullptr;
  nodeCount_ = 0;
  primitiveCount_ = 0;
}

bool BoundingTree::BuildFromPoints(const Point3* points, int count, int strideBytes) {
  if (strideBytes < static_cast<int>(sizeof(Point3))) {
    Clear();
    return false;
  }
  return Build(points, count, strideBytes, false);
}

bool BoundingTree::BuildFromBoxes(const Box3* boxes, int count, int strideBytes) {
  if (strideBytes < static_cast<int>(sizeof(Box3))) {
    Clear();
    return false;
  }
  return Build(boxes, count, strideBytes, true);
}

bool BoundingTree::Build(const void* data, int count, int strideBytes, bool boxes) {
  Clear();
  if (count < 0 || (data == nullptr && count > 0)) return false;
  if (count == 0) return true;

  HeapBuffer<Item> items(static_cast<std::size_t>(count));
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::size_t n = 0;
  for (int i = 0; i < count; ++i) {
    // memcpy: a caller's stride need not keep the floats aligned.
    float v[6];
    std::memcpy(v, bytes + static_cast<std::size_t>(i) * static_cast<std::size_t>(strideBytes),
                (boxes ? 6 : 3) * sizeof(float));
    if (!boxes) std::memcpy(v + 3, v, 3 * sizeof(float));
    bool keep = true;
    for (int a = 0; a < 3; ++a) keep = keep && Finite(v[a]) && Finite(v[a + 3]) && v[a] <= v[a + 3];
    if (!keep) continue;
    Item& it = items.get()[n++];
    std::memcpy(it.lo, v, sizeof it.lo);
    std::memcpy(it.hi, v + 3, sizeof it.hi);
    it.index = static_cast<DWORD>(i);
  }
  if (n == 0) return true;

  const std::uint64_t nodeCount = SubtreeNodes(n);
  HeapBuffer<Node> nodes(static_cast<std::size_t>(nodeCount));
  HeapBuffer<DWORD> order(n);
  Builder(nodes.get(), items.get()).Build(0, 0, n);
  for (std::size_t i = 0; i < n; ++i) order.get()[i] = items.get()[i].index;

  nodes_ = nodes.release();
  order_ = order.release();
  nodeCount_ = static_cast<int>(nodeCount);
  primitiveCount_ = static_cast<int>(n);
  return true;
}

Box3 BoundingTree::Bounds() const {
  Box3 box;
  if (nodeCount_ == 0) return box;
  box.pmin = Point3(nodes_[0].bmin[0], nodes_[0].bmin[1], nodes_[0].bmin[2]);
  box.pmax = Point3(nodes_[0].bmax[0], nodes_[0].bmax[1], nodes_[0].bmax[2]);
  return box;
}

int BoundingTree::TakeAll(std::uint32_t node, TK_LeafVisitFn leafVisit, void* user) const {
  if (leafVisit == nullptr) return 0;
  std::uint32_t stack[kStackDepth];
  int top = 0;
  stack[top++] = node;
  while (top > 0) {
    const Node& nd = nodes_[stack[--top]];
    if (nd.count & kInner) {
      stack[top++] = nd.first;
      stack[top++] = static_cast<std::uint32_t>(&nd - nodes_) + 1;
      continue;
    }
    if (leafVisit(order_ + nd.first, nd.count, user, true) == TK_TCODE_STOP) return TK_TCODE_STOP;
  }
  return 0;
}

namespace {

// The walk of one subtree, shared by the serial and the parallel traversal;
// `stop` (may be null) ends it early when another task has stopped.
template <class NodeT, class TakeAllFn>
int Walk(const NodeT* nodes, const DWORD* order, std::uint32_t root, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit,
         const Point3* viewPoint, void* user, const std::atomic<bool>* stop, TakeAllFn&& takeAll) {
  std::uint32_t stack[kStackDepth];
  int top = 0;
  stack[top++] = root;
  while (top > 0) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return TK_TCODE_STOP;
    const std::uint32_t node = stack[--top];
    const NodeT& nd = nodes[node];
    const int code = nodeTest ? nodeTest(nd.bmin, nd.bmax, user) : TK_TCODE_OPEN;
    if (code == TK_TCODE_SKIP) continue;
    if (code == TK_TCODE_STOP) return TK_TCODE_STOP;
    if (code == TK_TCODE_TAKE_ALL) {
      if (takeAll(node) == TK_TCODE_STOP) return TK_TCODE_STOP;
      continue;
    }
    if (!(nd.count & kInner)) {
      if (leafVisit != nullptr && leafVisit(order + nd.first, nd.count, user, false) == TK_TCODE_STOP)
        return TK_TCODE_STOP;
      continue;
    }
    std::uint32_t near = node + 1;
    std::uint32_t far = nd.first;
    if (viewPoint != nullptr &&
        BoxDistanceSquared(nodes[far].bmin, nodes[far].bmax, *viewPoint) <
            BoxDistanceSquared(nodes[near].bmin, nodes[near].bmax, *viewPoint))
      std::swap(near, far);
    stack[top++] = far;
    stack[top++] = near;
  }
  return 0;
}

}  // namespace

int BoundingTree::TraverseFrom(std::uint32_t root, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit,
                               const Point3* viewPoint, void* user) const {
  return Walk(nodes_, order_, root, nodeTest, leafVisit, viewPoint, user, nullptr,
              [&](std::uint32_t node) { return TakeAll(node, leafVisit, user); });
}

int BoundingTree::Traverse(TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const Point3* viewPoint,
                           void* user) const {
  if (nodeCount_ == 0) return 0;
  return TraverseFrom(0, nodeTest, leafVisit, viewPoint, user);
}

int BoundingTree::TraverseParallel(TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const Point3* viewPoint,
                                   void* user) const {
  if (nodeCount_ == 0) return 0;
  std::atomic<bool> stop{false};
  const auto takeAllBelow = [&](std::uint32_t node) { return TakeAll(node, leafVisit, user); };
  // Large inner nodes are tested here and their children entered as two
  // tasks; below kParallelWalkItems a task walks its subtree serially.
  struct Parallel {
    const BoundingTree& tree;
    TK_NodeTestFn nodeTest;
    TK_LeafVisitFn leafVisit;
    const Point3* viewPoint;
    void* user;
    std::atomic<bool>& stop;
    const decltype(takeAllBelow)& takeAll;

    void Enter(std::uint32_t node) const {
      if (stop.load(std::memory_order_relaxed)) return;
      const Node& nd = tree.nodes_[node];
      const bool large = (nd.count & kInner) && (nd.count & ~kInner) > kParallelWalkItems;
      if (!large) {
        if (Walk(tree.nodes_, tree.order_, node, nodeTest, leafVisit, viewPoint, user, &stop, takeAll) ==
            TK_TCODE_STOP)
          stop.store(true, std::memory_order_relaxed);
        return;
      }
      const int code = nodeTest ? nodeTest(nd.bmin, nd.bmax, user) : TK_TCODE_OPEN;
      if (code == TK_TCODE_SKIP) return;
      if (code == TK_TCODE_STOP) {
        stop.store(true, std::memory_order_relaxed);
        return;
      }
      if (code == TK_TCODE_TAKE_ALL) {
        if (takeAll(node) == TK_TCODE_STOP) stop.store(true, std::memory_order_relaxed);
        return;
      }
      tbb::parallel_invoke([&] { Enter(node + 1); }, [&] { Enter(nd.first); });
    }
  };
  Parallel{*this, nodeTest, leafVisit, viewPoint, user, stop, takeAllBelow}.Enter(0);
  return stop.load(std::memory_order_relaxed) ? TK_TCODE_STOP : 0;
}

}  // namespace VornSDK

// ---- TK_* handle calls ----------------------------------------------------------

namespace {

// What a handle points at: the tree and the primitives named for its next
// build.
struct SpaceAccelHandle : VornHeapOperators {
  VornSDK::BoundingTree tree;
  int count = 0;
  const Box3* boxes = nullptr;
  int boxStride = 0;
  const Point3* points = nullptr;
  int pointStride = 0;
};

SpaceAccelHandle* FromHandle(void* handle) { return static_cast<SpaceAccelHandle*>(handle); }

}  // namespace

void* TK_CreateSpaceAccel(int count) {
  SpaceAccelHandle* h = new SpaceAccelHandle;
  h->count = count > 0 ? count : 0;
  return h;
}

int TK_SetSpaceAccelBufferToUse(void* handle, int /*reserved*/, const Box3* boxes, int boxStride,
                                const Point3* points, int pointStride, const Box3* /*bounds*/) {
  SpaceAccelHandle* h = FromHandle(handle);
  if (h == nullptr) return 0;
  h->boxes = nullptr;
  h->points = nullptr;
  if ((boxes == nullptr) == (points == nullptr)) return 0;
  if (boxes != nullptr && boxStride < static_cast<int>(sizeof(Box3))) return 0;
  if (points != nullptr && pointStride < static_cast<int>(sizeof(Point3))) return 0;
  h->boxes = boxes;
  h->boxStride = boxStride;
  h->points = points;
  h->pointStride = pointStride;
  return 1;
}

int TK_InitSpaceAccel(void* handle) {
  SpaceAccelHandle* h = FromHandle(handle);
  if (h == nullptr) return 0;
  if (h->boxes != nullptr) return h->tree.BuildFromBoxes(h->boxes, h->count, h->boxStride) ? 1 : 0;
  if (h->points != nullptr) return h->tree.BuildFromPoints(h->points, h->count, h->pointStride) ? 1 : 0;
  h->tree.Clear();
  return 0;
}

int TK_TraverseSpaceAccel(void* handle, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit, const void* viewPoint,
                          void* user) {
  SpaceAccelHandle* h = FromHandle(handle);
  if (h == nullptr) return 0;
  return h->tree.Traverse(nodeTest, leafVisit, static_cast<const Point3*>(viewPoint), user);
}

int TK_TraverseSpaceAccelMultiThread(void* handle, TK_NodeTestFn nodeTest, TK_LeafVisitFn leafVisit,
                                     const void* viewPoint, void* user) {
  SpaceAccelHandle* h = FromHandle(handle);
  if (h == nullptr) return 0;
  return h->tree.TraverseParallel(nodeTest, leafVisit, static_cast<const Point3*>(viewPoint), user);
}

void TK_DestroySpaceAccel(void* handle) { delete FromHandle(handle); }
