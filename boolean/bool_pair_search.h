// Finding the face pairs of two boolean operands whose boxes overlap, without
// testing every face of A against every face of B. Library-internal.
//
// BoolFaceBoxTree is a bounding-volume hierarchy over a snapshot of boxes; a
// query answers exactly the boxes for which BoolBoxesOverlap holds, in
// ascending index order, also for boxes with NaN or infinite sides.
// BoolPairSchedule uses it to hand the engine's pair loop, face by face of A,
// the same faces of B, in the same order, as the loop over every face of B
// would visit; the queries of a block of faces of A run in parallel ahead of
// the serial loop that consumes them.
#pragma once

#include <cstddef>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "bool_engine.h"

namespace VornMeshDetail {

class BoolFaceBoxTree {
 public:
  BoolFaceBoxTree() = default;
  // Builds the tree over a copy of boxes[0 .. n).
  BoolFaceBoxTree(const BoolBox* boxes, std::size_t n);

  std::size_t Size() const { return boxes_.size(); }

  // Appends to `out` the index of every box b with BoolBoxesOverlap(q, b), in
  // ascending order. Safe to call from several threads at once.
  void Query(const BoolBox& q, std::vector<DWORD>& out) const;

 private:
  // An inner node has count 0 and its children at index + 1 and at `right`;
  // a leaf holds boxes_[first .. first + count).
  struct Node {
    BoolBox box;
    DWORD first;
    DWORD count;
    DWORD right;
  };

  // Fills node `node` and its subtree over boxes_[first .. last).
  void Build(DWORD node, std::size_t first, std::size_t last);

  std::vector<Node> nodes_;
  std::vector<BoolBox> boxes_;  // in leaf order
  std::vector<DWORD> index_;    // original index of boxes_[k]
  // Only while building: the boxes given, and three split keys per box.
  const BoolBox* source_ = nullptr;
  std::vector<double> keys_;
};

class BoolPairSchedule {
 public:
  // Schedules faces i < nA of A against faces j < nB of B. The boxes are
  // taken now: the faces the pair loop splits keep their boxes, and the faces
  // it appends are never scheduled.
  BoolPairSchedule(const BoolOperand& A, const BoolOperand& B, std::size_t nA, std::size_t nB);

  // The faces j of B, ascending, whose box overlaps that of A's face i, or
  // none when B's operand box misses A's face i. Faces are asked for in
  // ascending order i = 0, 1, 2, ...; the answer stays valid until the next
  // call.
  std::size_t Candidates(std::size_t i, const DWORD*& faces);

 private:
  void QueryBlock(std::size_t begin);

  // Where the answer for one face of the block lies: in the list of the
  // worker that queried it.
  struct Slot {
    const std::vector<DWORD>* list;
    std::size_t offset;
    std::size_t count;
  };

  const BoolOperand& A_;
  BoolBox boxB_;
  std::size_t nA_;
  BoolFaceBoxTree tree_;
  std::size_t blockBegin_ = 0;
  std::size_t blockEnd_ = 0;
  std::size_t blockSize_;
  std::vector<Slot> slots_;
  tbb::enumerable_thread_specific<std::vector<DWORD>> lists_;  // one per worker, reused
};

// The pair loop of RunBoolEngine. For i = 0 .. nA - 1 (the face counts on
// entry) while the engine is not aborted: for each face j of B, ascending,
// whose box overlaps that of A's face i (none when B's operand box misses
// it), while not aborted: the current planes are those of faces i and j, the
// line direction is the normalised cross product of their normals, and
// visit(i, j) runs; then the progress function (when not null) gets
// BoolProgressPercent(i, nA), and an answer of 0 sets the abort flag.
// Answers 1 when some visit answered 1, else 0. These are the pairs, in the
// order, that testing every face of A against every face of B visits.
template <class Visit>
int VisitBoolFacePairs(BoolEngine& engine, BoolOperand& A, BoolOperand& B, BoolProgressFn progress,
                       MeshOpProgress* progressArg, Visit&& visit) {
  const std::size_t nA = BoolFaceCount(A);
  const std::size_t nB = BoolFaceCount(B);
  int found = 0;
  BoolPairSchedule schedule(A, B, nA, nB);
  for (std::size_t i = 0; i < nA && !engine.aborted; ++i) {
    const DWORD* faces = nullptr;
    const std::size_t count = schedule.Candidates(i, faces);
    if (count != 0) {
      GetBoolFacePlane(A, static_cast<DWORD>(i), engine.planeA);
      for (std::size_t k = 0; k < count && !engine.aborted; ++k) {
        const DWORD j = faces[k];
        GetBoolFacePlane(B, j, engine.planeB);
        engine.line.direction = BoolVecNormalize(BoolVecCross(engine.planeA.n, engine.planeB.n));
        if (visit(static_cast<DWORD>(i), j) == 1) found = 1;
      }
    }
    if (progress != nullptr && progress(BoolProgressPercent(i, nA), progressArg) == 0) engine.aborted = true;
  }
  return found;
}

}  // namespace VornMeshDetail
