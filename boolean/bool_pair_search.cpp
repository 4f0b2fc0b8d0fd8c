// The box tree over B's faces and the pair schedule of the engine's pair loop.
//
// Why the tree answers exactly the literal test: a node's box is the union of
// its boxes, with a NaN side widened to infinity. If the query box q overlaps
// some box b below a node (no axis where q.lo > b.hi or b.lo > q.hi), then on
// every axis q.lo > node.hi would imply q.lo > b.hi, and node.lo > q.hi would
// imply b.lo > q.hi; so no ancestor of b is pruned. A NaN side of q makes every
// comparison with it false, so such a query prunes nothing on that axis and
// the leaves decide, with the same test as the literal loop.
#include "bool_pair_search.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace VornMeshDetail {

namespace {

constexpr std::size_t kLeafSize = 4;
// Deeper than any tree of up to 2^32 boxes: every level halves a range.
constexpr int kMaxDepth = 64;

// Per-block work: the first block is small so that tiny operands start at
// once; later blocks are sized so that one block holds about this many
// candidate pairs, which bounds the memory of meshes whose faces all overlap.
constexpr std::size_t kFirstBlock = 256;
constexpr std::size_t kPairsPerBlock = std::size_t{1} << 21;
constexpr std::size_t kMinBlock = 16;
constexpr std::size_t kMaxBlock = 16384;
constexpr std::size_t kQueryGrain = 8;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Grows `box` to hold `b`; a NaN side of `b` widens that side to infinity, so
// that the union never prunes a box the literal test would keep.
void Widen(BoolBox& box, const BoolBox& b) {
  auto lo = [](double& acc, double v) { acc = std::isnan(v) ? -kInf : (v < acc ? v : acc); };
  auto hi = [](double& acc, double v) { acc = std::isnan(v) ? kInf : (v > acc ? v : acc); };
  lo(box.lo.x, b.lo.x);
  lo(box.lo.y, b.lo.y);
  lo(box.lo.z, b.lo.z);
  hi(box.hi.x, b.hi.x);
  hi(box.hi.y, b.hi.y);
  hi(box.hi.z, b.hi.z);
}

BoolBox EmptyBox() {
  return {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
}

// A sort key per axis that is never NaN (the middle of the box, 0 when that
// is not a number), so that the median split has a strict weak order.
double Key(double lo, double hi) {
  const double c = 0.5 * lo + 0.5 * hi;
  return std::isnan(c) ? 0.0 : c;
}

// Leaves of the tree over m boxes: ranges are halved, the lower half the
// smaller, until they hold kLeafSize or fewer. The ranges of one level have
// at most two sizes, k and k + 1, so this takes one step per level.
std::size_t LeafCount(std::size_t m) {
  std::size_t k = m;
  std::size_t small = 1;  // ranges of size k
  std::size_t large = 0;  // ranges of size k + 1
  std::size_t leaves = 0;
  for (;;) {
    if (k + 1 <= kLeafSize) return leaves + small + large;
    if (k <= kLeafSize) {
      leaves += small;
      small = 0;
    }
    const std::size_t h = k / 2;
    std::size_t nextSmall = 0;
    std::size_t nextLarge = 0;
    auto put = [&](std::size_t size, std::size_t count) { (size == h ? nextSmall : nextLarge) += count; };
    put(k / 2, small);
    put(k - k / 2, small);
    put((k + 1) / 2, large);
    put(k + 1 - (k + 1) / 2, large);
    k = h;
    small = nextSmall;
    large = nextLarge;
  }
}

std::size_t NodeCount(std::size_t m) { return 2 * LeafCount(m) - 1; }

// Subtrees over at least this many boxes are built in parallel.
constexpr std::size_t kParallelBuild = 16384;

}  // namespace

// ---- BoolFaceBoxTree ---------------------------------------------------------------

// Every inner node splits its boxes at the median of their middles on the
// axis where those spread most. The layout is fixed by the box count alone
// (the left child follows its parent, the right one follows the left
// subtree), so subtrees are built in parallel into their own places and the
// tree is the same on every run.
BoolFaceBoxTree::BoolFaceBoxTree(const BoolBox* boxes, std::size_t n) {
  if (n == 0) return;
  index_.resize(n);
  keys_.resize(3 * n);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      index_[i] = static_cast<DWORD>(i);
      keys_[3 * i + 0] = Key(boxes[i].lo.x, boxes[i].hi.x);
      keys_[3 * i + 1] = Key(boxes[i].lo.y, boxes[i].hi.y);
      keys_[3 * i + 2] = Key(boxes[i].lo.z, boxes[i].hi.z);
    }
  });
  boxes_.resize(n);
  nodes_.resize(NodeCount(n));
  source_ = boxes;
  Build(0, 0, n);
  source_ = nullptr;
  std::vector<double>().swap(keys_);
}

void BoolFaceBoxTree::Build(DWORD node, std::size_t first, std::size_t last) {
  assert(node < nodes_.size());
  if (last - first <= kLeafSize) {
    // Leaves read their boxes in leaf order.
    BoolBox box = EmptyBox();
    for (std::size_t k = first; k < last; ++k) {
      boxes_[k] = source_[index_[k]];
      Widen(box, boxes_[k]);
    }
    nodes_[node] = Node{box, static_cast<DWORD>(first), static_cast<DWORD>(last - first), 0};
    return;
  }
  double lo[3] = {kInf, kInf, kInf};
  double hi[3] = {-kInf, -kInf, -kInf};
  for (std::size_t k = first; k < last; ++k) {
    const double* c = &keys_[3 * index_[k]];
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  const std::size_t mid = first + (last - first) / 2;
  const double* keys = keys_.data();
  std::nth_element(index_.begin() + static_cast<std::ptrdiff_t>(first),
                   index_.begin() + static_cast<std::ptrdiff_t>(mid),
                   index_.begin() + static_cast<std::ptrdiff_t>(last),
                   [keys, axis](DWORD a, DWORD b) { return keys[3 * a + axis] < keys[3 * b + axis]; });
  const DWORD left = node + 1;
  const auto right = static_cast<DWORD>(node + 1 + NodeCount(mid - first));
  if (last - first >= kParallelBuild) {
    tbb::parallel_invoke([&] { Build(left, first, mid); }, [&] { Build(right, mid, last); });
  } else {
    Build(left, first, mid);
    Build(right, mid, last);
  }
  BoolBox box = nodes_[left].box;
  Widen(box, nodes_[right].box);
  nodes_[node] = Node{box, static_cast<DWORD>(first), 0, right};
}

void BoolFaceBoxTree::Query(const BoolBox& q, std::vector<DWORD>& out) const {
  if (nodes_.empty()) return;
  const std::size_t start = out.size();
  DWORD stack[kMaxDepth + 1];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const DWORD at = stack[--top];
    const Node& node = nodes_[at];
    if (!BoolBoxesOverlap(q, node.box)) continue;
    if (node.count != 0) {
      for (DWORD k = node.first; k < node.first + node.count; ++k)
        if (BoolBoxesOverlap(q, boxes_[k])) out.push_back(index_[k]);
    } else {
      stack[top++] = node.right;
      stack[top++] = at + 1;
    }
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

// ---- BoolPairSchedule --------------------------------------------------------------

namespace {

std::vector<BoolBox> FaceBoxes(const BoolOperand& op, std::size_t n) {
  std::vector<BoolBox> boxes(n);
  for (std::size_t j = 0; j < n; ++j) boxes[j] = BoolFaceAt(op, static_cast<DWORD>(j)).box;
  return boxes;
}

}  // namespace

BoolPairSchedule::BoolPairSchedule(const BoolOperand& A, const BoolOperand& B, std::size_t nA, std::size_t nB)
    : A_(A), boxB_(B.box), nA_(nA), tree_(FaceBoxes(B, nB).data(), nB), blockSize_(kFirstBlock) {}

std::size_t BoolPairSchedule::Candidates(std::size_t i, const DWORD*& faces) {
  if (i < blockBegin_ || i >= blockEnd_) QueryBlock(i);
  const Slot& slot = slots_[i - blockBegin_];
  faces = slot.list->data() + slot.offset;
  return slot.count;
}

void BoolPairSchedule::QueryBlock(std::size_t begin) {
  const std::size_t end = std::min(nA_, begin + blockSize_);
  for (std::vector<DWORD>& list : lists_) list.clear();
  slots_.assign(end - begin, Slot{nullptr, 0, 0});
  // The boxes of A's faces below nA never change while the pair loop runs,
  // and nothing writes the operands while these queries run.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, kQueryGrain),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::vector<DWORD>& list = lists_.local();
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        const std::size_t offset = list.size();
                        const BoolBox& box = BoolFaceAt(A_, static_cast<DWORD>(i)).box;
                        if (BoolBoxesOverlap(boxB_, box)) tree_.Query(box, list);
                        slots_[i - begin] = Slot{&list, offset, list.size() - offset};
                      }
                    });
  blockBegin_ = begin;
  blockEnd_ = end;
  std::size_t pairs = 0;
  for (const Slot& s : slots_) pairs += s.count;
  const std::size_t perFace = pairs / (end - begin) + 1;
  blockSize_ = std::clamp(kPairsPerBlock / perFace, kMinBlock, kMaxBlock);
}

}  // namespace VornMeshDetail
