// Bounding boxes of a Mesh: its own-space box (Mesh::boundingBox) and the box
// under a transform, cached in the mesh's CachedBoundingBoxInterface.
//
// Both are one parallel reduction over the vertices. Each piece gathers per
// axis the smallest and largest coordinate of its vertices and joined pieces
// take the union, so the result is exactly that of a serial pass whatever
// the split (minima and maxima do not round).
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include "mesh.h"
#include "mesh_interfaces.h"

namespace {

// Half the side of the box a mesh without visible vertices answers, and the
// smallest extent of a built box on each axis.
constexpr float kMinExtent = 0.0001f;

// Body of the reduction: the vertices, the transform (null: none) and the
// box gathered so far.
class SumBoxHelper {
 public:
  SumBoxHelper(const Point3* verts, const Matrix3* tm) : verts_(verts), tm_(tm) {}
  SumBoxHelper(SumBoxHelper& other, tbb::split) : verts_(other.verts_), tm_(other.tm_) {}

  void operator()(const tbb::blocked_range<int>& range) {
    if (tm_ != nullptr) {
      Gather<true>(range.begin(), range.end());
    } else {
      Gather<false>(range.begin(), range.end());
    }
  }
  // Per axis rather than Box3's union: a piece whose vertices are all NaN on
  // one axis has an "empty" box, yet its other axes still count, as they do
  // in a serial pass. An untouched axis (+FLT_MAX, -FLT_MAX) joins as
  // nothing.
  void join(const SumBoxHelper& other) {
    for (int k = 0; k < 3; ++k) {
      if (other.box_.pmin[k] < box_.pmin[k]) box_.pmin[k] = other.box_.pmin[k];
      if (other.box_.pmax[k] > box_.pmax[k]) box_.pmax[k] = other.box_.pmax[k];
    }
  }

  const Box3& box() const { return box_; }

 private:
  // Kept in locals so that the loop does not write the box per vertex. The
  // comparisons fail for NaN, which leaves that axis as it was, the rule of
  // Box3::operator+=.
  template <bool kTransform>
  void Gather(int begin, int end) {
    float lo[3] = {box_.pmin.x, box_.pmin.y, box_.pmin.z};
    float hi[3] = {box_.pmax.x, box_.pmax.y, box_.pmax.z};
    for (int i = begin; i < end; ++i) {
      const Point3 p = kTransform ? tm_->PointTransform(verts_[i]) : verts_[i];
      const float c[3] = {p.x, p.y, p.z};
      // Written as selects so that they compile to min/max instructions,
      // which keep the old value for NaN just as the comparisons do.
      for (int k = 0; k < 3; ++k) {
        lo[k] = c[k] < lo[k] ? c[k] : lo[k];
        hi[k] = c[k] > hi[k] ? c[k] : hi[k];
      }
    }
    box_.pmin = Point3(lo[0], lo[1], lo[2]);
    box_.pmax = Point3(hi[0], hi[1], hi[2]);
  }

  const Point3* verts_;
  const Matrix3* tm_;
  Box3 box_;
};

// The box of verts[0 .. n), transformed by `tm` when it is not null; empty
// for no vertices.
Box3 ReduceBox(const Point3* verts, int n, const Matrix3* tm) {
  if (n < 1 || verts == nullptr) return Box3();
  SumBoxHelper body(verts, tm);
  tbb::parallel_reduce(tbb::blocked_range<int>(0, n, 1), body, tbb::auto_partitioner());
  return body.box();
}

// Whether every vertex is hidden and used by no visible face.
bool NoVisibleVertex(Mesh& mesh) {
  const BitArray& hide = mesh.VertHide();
  const int nv = mesh.numVerts;
  if (nv == 0) return true;
  if (!hide.AnyBitSet()) return false;

  BitArray unused(hide);
  const int nf = mesh.numFaces;
  const Face* faces = mesh.faces;
  if (nf > 0 && faces != nullptr) {
    for (int f = 0; f < nf; ++f) {
      if (faces[f].flags & FaceHidden) continue;
      // Corners outside the set (above INT_MAX they turn negative) are
      // ignored by Clear.
      for (DWORD v : faces[f].v) unused.Clear(static_cast<int>(v));
    }
  }
  // Bits beyond the vertices (a hidden set left longer by a resize without
  // selection sync) mark no vertex.
  if (unused.GetSize() > nv) unused.SetSize(nv, 1);
  return unused.NumberSet() >= nv;
}

}  // namespace

void Mesh::buildBoundingBox() {
  boundingBox.Init();
  if (NoVisibleVertex(*this)) {
    boundingBox = Box3(Point3(-kMinExtent, -kMinExtent, -kMinExtent), Point3(kMinExtent, kMinExtent, kMinExtent));
    return;
  }
  // Hidden vertices count like all others once one vertex is visible.
  boundingBox = ReduceBox(verts, numVerts, nullptr);
  if (normalDisplayFlags != 0) boundingBox.EnlargeBy(normalDisplayLength);
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(boundingBox.pmax[k] - boundingBox.pmin[k]) < kMinExtent) {
      boundingBox.pmax[k] = boundingBox.pmin[k] + kMinExtent;
    }
  }
}

Box3 Mesh::getBoundingBox(Matrix3* tm) {
  if (tm == nullptr) {
    if (boundingBox.IsEmpty()) buildBoundingBox();
    return boundingBox;
  }
  BuildTransformedBoundingBox(*tm);
  if (auto* cache = dynamic_cast<CachedBoundingBoxInterface*>(GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID))) {
    return cache->box;
  }
  // No cache (the mesh is being destroyed): the box is computed each time.
  Matrix3 m = *tm;
  m.ValidateFlags();
  return ReduceBox(verts, numVerts, m.IsIdentity() ? nullptr : &m);
}

void Mesh::BuildTransformedBoundingBox(const Matrix3& tm) {
  auto* cache = dynamic_cast<CachedBoundingBoxInterface*>(GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID));
  if (cache == nullptr) return;
  if (cache->valid && cache->tm == tm) return;
  Matrix3 m = tm;
  m.ValidateFlags();
  cache->box = ReduceBox(verts, numVerts, m.IsIdentity() ? nullptr : &m);
  cache->tm = m;
  cache->valid = true;
}
