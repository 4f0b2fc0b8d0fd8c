// Bounding boxes of a Mesh: its own-space box (Mesh::boundingBox) and the box
// under a transform, cached in the mesh's CachedBoundingBoxInterface.
//
// Both are one parallel reduction over the vertices. Each piece gathers per
// axis the smallest and largest coordinate of its vertices, four vertices at
// a time in vector registers, and joined pieces take the union, so the
// result is exactly that of a serial pass whatever the split (minima and
// maxima do not round).
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    int i = begin;
#ifdef __SSE2__
    i = GatherFours<kTransform>(begin, end, lo, hi);
#endif
    for (; i < end; ++i) {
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

#ifdef __SSE2__
  // Four vertices at a time: their twelve floats are three vectors, x0 y0 z0
  // x1 | y1 z1 x2 y2 | z2 x3 y3 z3, so lane j of vector m always holds axis
  // (4m + j) % 3 and three running minima (maxima) keep the axes apart until
  // they are folded at the end. _mm_min_ps(c, lo) is c < lo ? c : lo, the
  // select above, so a NaN coordinate leaves its lane as it was. With a
  // transform the four vertices are first turned into one vector per axis
  // and transformed with the products and sums in PointTransform's order,
  // so every transformed coordinate is the scalar one. Answers the first
  // vertex left for the scalar loop.
  template <bool kTransform>
  int GatherFours(int begin, int end, float lo[3], float hi[3]) const {
    if (end - begin < 8) return begin;
    const float* p = &verts_[begin].x;
    int i = begin;
    if (kTransform) {
      __m128 loX = _mm_set1_ps(lo[0]), loY = _mm_set1_ps(lo[1]), loZ = _mm_set1_ps(lo[2]);
      __m128 hiX = _mm_set1_ps(hi[0]), hiY = _mm_set1_ps(hi[1]), hiZ = _mm_set1_ps(hi[2]);
      const Point3 r0 = tm_->GetRow(0), r1 = tm_->GetRow(1), r2 = tm_->GetRow(2), t = tm_->GetTrans();
      for (; i + 4 <= end; i += 4, p += 12) {
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
        // x = (x0 x1 x2 x3), y and z likewise, from the interleaved vectors:
        // each is two lanes of one vector and two of another.
        const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                        _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                        _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        auto axis = [&](float m0, float m1, float m2, float tk) {
          __m128 v = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(m0)), _mm_mul_ps(y, _mm_set1_ps(m1)));
          v = _mm_add_ps(v, _mm_mul_ps(z, _mm_set1_ps(m2)));
          return _mm_add_ps(v, _mm_set1_ps(tk));
        };
        const __m128 tx = axis(r0.x, r1.x, r2.x, t.x);
        const __m128 ty = axis(r0.y, r1.y, r2.y, t.y);
        const __m128 tz = axis(r0.z, r1.z, r2.z, t.z);
        loX = _mm_min_ps(tx, loX), hiX = _mm_max_ps(tx, hiX);
        loY = _mm_min_ps(ty, loY), hiY = _mm_max_ps(ty, hiY);
        loZ = _mm_min_ps(tz, loZ), hiZ = _mm_max_ps(tz, hiZ);
      }
      const __m128 lows[3] = {loX, loY, loZ}, highs[3] = {hiX, hiY, hiZ};
      for (int k = 0; k < 3; ++k) {
        float l[4], h[4];
        _mm_storeu_ps(l, lows[k]);
        _mm_storeu_ps(h, highs[k]);
        for (int j = 0; j < 4; ++j) {
          lo[k] = l[j] < lo[k] ? l[j] : lo[k];
          hi[k] = h[j] > hi[k] ? h[j] : hi[k];
        }
      }
      return i;
    }
    __m128 lo0 = _mm_setr_ps(lo[0], lo[1], lo[2], lo[0]);
    __m128 lo1 = _mm_setr_ps(lo[1], lo[2], lo[0], lo[1]);
    __m128 lo2 = _mm_setr_ps(lo[2], lo[0], lo[1], lo[2]);
    __m128 hi0 = _mm_setr_ps(hi[0], hi[1], hi[2], hi[0]);
    __m128 hi1 = _mm_setr_ps(hi[1], hi[2], hi[0], hi[1]);
    __m128 hi2 = _mm_setr_ps(hi[2], hi[0], hi[1], hi[2]);
    for (; i + 4 <= end; i += 4, p += 12) {
      const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
      lo0 = _mm_min_ps(a, lo0), hi0 = _mm_max_ps(a, hi0);
      lo1 = _mm_min_ps(b, lo1), hi1 = _mm_max_ps(b, hi1);
      lo2 = _mm_min_ps(c, lo2), hi2 = _mm_max_ps(c, hi2);
    }
    float l[12], h[12];
    _mm_storeu_ps(l, lo0), _mm_storeu_ps(l + 4, lo1), _mm_storeu_ps(l + 8, lo2);
    _mm_storeu_ps(h, hi0), _mm_storeu_ps(h + 4, hi1), _mm_storeu_ps(h + 8, hi2);
    for (int j = 0; j < 12; ++j) {
      const int k = j % 3;
      lo[k] = l[j] < lo[k] ? l[j] : lo[k];
      hi[k] = h[j] > hi[k] ? h[j] : hi[k];
    }
    return i;
  }
#endif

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
