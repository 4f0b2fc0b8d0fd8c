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
#include <cmath>
#include <limits>
#include <numeric>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace VornMeshDetail {

namespace {

constexpr std::size_t kLeafSize = 4;
// Deep enough for any tree of up to 2^32 boxes: the median split halves a
// range at every level.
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

}  // namespace

// ---- BoolFaceBoxTree ---------------------------------------------------------------

BoolFaceBoxTree::BoolFaceBoxTree(const BoolBox* boxes, std::size_t n) {
  if (n == 0) return;
  index_.resize(n);
  std::iota(index_.begin(), index_.end(), DWORD{0});
  std::vector<double> keys(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[3 * i + 0] = Key(boxes[i].lo.x, boxes[i].hi.x);
    keys[3 * i + 1] = Key(boxes[i].lo.y, boxes[i].hi.y);
    keys[3 * i + 2] = Key(boxes[i].lo.z, boxes[i].hi.z);
  }
  boxes_.assign(boxes, boxes + n);
  nodes_.reserve(2 * (n / kLeafSize + 1));
  Build(0, n, keys, 0);
  // Leaves read their boxes in leaf order.
  std::vector<BoolBox> ordered(n);
  for (std::size_t k = 0; k < n; ++k) ordered[k] = boxes[index_[k]];
  boxes_.swap(ordered);
}

DWORD BoolFaceBoxTree::Build(std::size_t first, std::size_t last, std::vector<double>& keys, int depth) {
  const auto node = static_cast<DWORD>(nodes_.size());
  nodes_.push_back(Node{EmptyBox(), static_cast<DWORD>(first), 0, 0});
  if (last - first <= kLeafSize || depth + 1 >= kMaxDepth) {
    BoolBox box = EmptyBox();
    for (std::size_t k = first; k < last; ++k) Widen(box, boxes_[index_[k]]);
    nodes_[node].box = box;
    nodes_[node].count = static_cast<DWORD>(last - first);
    return node;
  }
  // Split at the median on the axis where the box middles spread most.
  double lo[3] = {kInf, kInf, kInf};
  double hi[3] = {-kInf, -kInf, -kInf};
  for (std::size_t k = first; k < last; ++k) {
    for (int a = 0; a < 3; ++a) {
      const double c = keys[3 * index_[k] + a];
      lo[a] = std::min(lo[a], c);
      hi[a] = std::max(hi[a], c);
    }
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  const std::size_t mid = first + (last - first) / 2;
  std::nth_element(index_.begin() + static_cast<std::ptrdiff_t>(first),
                   index_.begin() + static_cast<std::ptrdiff_t>(mid),
                   index_.begin() + static_cast<std::ptrdiff_t>(last),
                   [&](DWORD a, DWORD b) { return keys[3 * a + axis] < keys[3 * b + axis]; });
  const DWORD left = Build(first, mid, keys, depth + 1);
  const DWORD right = Build(mid, last, keys, depth + 1);
  BoolBox box = nodes_[left].box;
  Widen(box, nodes_[right].box);
  nodes_[node].box = box;
  nodes_[node].right = right;
  return node;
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
