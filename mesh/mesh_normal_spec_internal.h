// Internal: what the specified-normal sources share: the counts a spec's
// arrays really hold, the specified bit of a corner, scratch arrays and the
// grouping of nearby normals. Not installed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "heap.h"
#include "mesh_normal_spec.h"

namespace VornMeshDetail {

// Face records (normals) the specified-normal arrays really hold, whatever
// the counts say: numFaces (numNormals) cut to the capacity, 0 without an
// array.
inline int HeldFaces(const MeshNormalSpec& s) noexcept {
  if (s.faces == nullptr) return 0;
  return std::max(0, std::min(s.numFaces, s.faceAlloc));
}

inline int HeldNormals(const MeshNormalSpec& s) noexcept {
  if (s.normals == nullptr) return 0;
  return std::max(0, std::min(s.numNormals, s.normalAlloc));
}

// Whether corner k (0-2) of the record is specified.
inline bool CornerSpecified(const MeshNormalFace& r, int k) noexcept { return (r.specified & (1u << k)) != 0; }

struct HostHeapFree {
  void operator()(void* p) const noexcept { UtilDeallocateMemory(p); }
};

// A zeroed scratch array of `n` plain elements on the host heap, released
// with its owner; empty for n < 1. Throws UtilOutOfMemoryException when the
// storage cannot be had.
template <class T>
std::unique_ptr<T[], HostHeapFree> ZeroedScratch(std::size_t n) {
  static_assert(std::is_trivially_copyable_v<T>, "scratch arrays hold plain elements");
  if (n == 0) return nullptr;
  if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw UtilOutOfMemoryException();
  return std::unique_ptr<T[], HostHeapFree>(static_cast<T*>(UtilAllocateZeroedMemory(n * sizeof(T))));
}

template <class T>
using Scratch = std::unique_ptr<T[], HostHeapFree>;

}  // namespace VornMeshDetail

#include "point.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// Groups points around representatives, as the threshold form of
// MeshNormalSpec::AverageNormals does: for each point i that takes part
// (takesPart[i] != 0, or every point when takesPart is null), in index order,
// that has no representative yet, i becomes its own representative; then
// every other taking-part point j with |P_i - P_j|^2 < threshold^2 (in
// single precision) moves to i when it has no representative yet or i is
// strictly closer than its current one. Representatives never move.
// rep[i] receives the representative of point i, -1 for points that take no
// part. A spatial grid finds the candidates; the answer is the same as that
// of comparing every pair, which `bruteForce` forces (and which is used when
// the coordinates are too large for the grid). Throws
// UtilOutOfMemoryException when scratch storage cannot be had.
void GroupByRepresentative(const Point3* points, const BYTE* takesPart, int count, float threshold, int* rep,
                           bool bruteForce = false);

}  // namespace VornMeshDetail
