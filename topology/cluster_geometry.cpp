// Cluster normals, centres and outline vectors; the frame of a normal;
// angle-weighted vertex normals and the averages of the vertex selection;
// hidden faces kept out of the selections and the vertex hide set.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cluster_geometry.h"
#include "face_clusters.h"
#include "mesh.h"
#include "topology/border_loops.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::ScratchArray;
using VornMeshDetail::TabData;
using VornMeshDetail::ThrowTabIndex;

namespace {

int Count(int n) { return n > 0 ? n : 0; }

// The three corner positions of face f, or false when a corner names no
// vertex.
bool CornerPositions(const Mesh& mesh, int f, Point3 (&p)[3]) {
  const DWORD nv = static_cast<DWORD>(Count(mesh.numVerts));
  const Face& face = mesh.faces[f];
  for (int k = 0; k < 3; ++k) {
    if (face.v[k] >= nv) return false;
    p[k] = mesh.verts[face.v[k]];
  }
  return true;
}

Point3 FaceNormalOf(const Point3 (&p)[3]) { return (p[1] - p[0]) ^ (p[2] - p[1]); }

// Sums of one cluster, in double so that a cluster of millions of faces
// keeps the precision of its mean.
struct ClusterSum {
  double n[3];
  double p[3];
  std::int64_t corners;

  void Add(const Point3& normal) {
    n[0] += normal.x;
    n[1] += normal.y;
    n[2] += normal.z;
  }
  void AddCorner(const Point3& q) {
    p[0] += q.x;
    p[1] += q.y;
    p[2] += q.z;
    ++corners;
  }
  void Merge(const ClusterSum& o) {
    for (int a = 0; a < 3; ++a) {
      n[a] += o.n[a];
      p[a] += o.p[a];
    }
    corners += o.corners;
  }
};

// The finished normal and centre of one cluster's sums.
void Finish(const ClusterSum& s, Point3& normal, Point3& centre) {
  normal = Point3(s.n[0], s.n[1], s.n[2]).Normalize();
  centre = s.corners > 0 ? Point3(s.p[0] / s.corners, s.p[1] / s.corners, s.p[2] / s.corners) : Point3();
}

// Sets `t` to n entries of (0, 0, 0); answers its elements (null for n 0).
Point3* Zeroed(Tab<Point3>& t, int n) {
  t.SetCount(n);
  Point3* d = TabData(t);
  for (int i = 0; i < n; ++i) d[i] = Point3();
  return d;
}

// The face range is split into this many parts at most, each summing into
// private accumulators of every cluster. The split depends only on the face
// and cluster counts (not on the threads), and parts x clusters stays within
// the face count plus the cluster count, so the storage is linear in both.
constexpr int kMaxParts = 64;
constexpr int kFacesPerPart = 8192;

int PartCount(int numFaces, DWORD clusters) {
  const long long byFaces = (static_cast<long long>(numFaces) + kFacesPerPart - 1) / kFacesPerPart;
  const long long byClusters = clusters > 0 ? std::max<long long>(1, numFaces / static_cast<long long>(clusters)) : 1;
  return static_cast<int>(std::max<long long>(1, std::min<long long>({kMaxParts, byFaces, byClusters})));
}

}  // namespace

// ---- cluster normals and centres ----------------------------------------------------

void FaceClusterList::GetNormalsCenters(const Mesh& mesh, Tab<Point3>& normals, Tab<Point3>& centers) {
  const int nf = Count(mesh.numFaces);
  if (clust.Count() < nf) ThrowTabIndex();
  const int nc = static_cast<int>(count);
  Point3* outN = Zeroed(normals, nc);
  Point3* outC = Zeroed(centers, nc);
  if (nc == 0) return;

  const int parts = PartCount(nf, count);
  ScratchArray<ClusterSum> sums(static_cast<std::size_t>(parts) * static_cast<std::size_t>(nc));
  std::memset(sums.data(), 0, sums.size() * sizeof(ClusterSum));
  const DWORD* cl = TabData(clust);
  tbb::parallel_for(
      tbb::blocked_range<int>(0, parts, 1),
      [&](const tbb::blocked_range<int>& r) {
        for (int part = r.begin(); part != r.end(); ++part) {
          ClusterSum* mine = sums.data() + static_cast<std::size_t>(part) * static_cast<std::size_t>(nc);
          const int end = static_cast<int>(static_cast<long long>(nf) * (part + 1) / parts);
          for (int f = static_cast<int>(static_cast<long long>(nf) * part / parts); f < end; ++f) {
            const DWORD c = cl[f];
            if (c == UNDEFINED) continue;
            if (c >= count) ThrowTabIndex();
            Point3 p[3];
            if (!CornerPositions(mesh, f, p)) continue;
            ClusterSum& s = mine[c];
            s.Add(FaceNormalOf(p));
            for (const Point3& q : p) s.AddCorner(q);
          }
        }
      },
      tbb::auto_partitioner());
  // Parts merge in their order, cluster by cluster, so that the sums are the
  // same on every run.
  tbb::parallel_for(tbb::blocked_range<int>(0, nc, 1024), [&](const tbb::blocked_range<int>& r) {
    for (int c = r.begin(); c != r.end(); ++c) {
      ClusterSum total = sums[static_cast<std::size_t>(c)];
      for (int part = 1; part < parts; ++part)
        total.Merge(sums[static_cast<std::size_t>(part) * static_cast<std::size_t>(nc) + static_cast<std::size_t>(c)]);
      Finish(total, outN[c], outC[c]);
    }
  });
}

void EdgeClusterList::GetNormalsCenters(const Mesh& mesh, Tab<Point3>& normals, Tab<Point3>& centers) {
  const int nf = Count(mesh.numFaces);
  if (clust.Count() / 3 < nf) ThrowTabIndex();
  const int nc = static_cast<int>(count);
  Point3* outN = Zeroed(normals, nc);
  Point3* outC = Zeroed(centers, nc);
  if (nc == 0) return;
  ScratchArray<ClusterSum> sums(static_cast<std::size_t>(nc));
  std::memset(sums.data(), 0, sums.size() * sizeof(ClusterSum));
  const DWORD* cl = TabData(clust);
  for (int f = 0; f < nf; ++f) {
    Point3 p[3];
    bool known = false;  // positions read once per face, when an edge needs them
    for (int j = 0; j < 3; ++j) {
      const DWORD c = cl[3 * f + j];
      if (c == UNDEFINED) continue;
      if (c >= count) ThrowTabIndex();
      if (!known) {
        if (!CornerPositions(mesh, f, p)) break;
        known = true;
      }
      ClusterSum& s = sums[c];
      s.Add(FaceNormalOf(p));
      s.AddCorner(p[j]);
      s.AddCorner(p[j == 2 ? 0 : j + 1]);
    }
  }
  for (int c = 0; c < nc; ++c) Finish(sums[static_cast<std::size_t>(c)], outN[c], outC[c]);
}

// ---- outline vectors ----------------------------------------------------------------

namespace {

// The in-plane perpendicular of edge vector e that points away from the
// cluster: e projected into the plane of n, normalised, crossed with n.
Point3 OutwardPerpendicular(const Point3& e, const Point3& n) { return (e - n * (e % n)).Normalize() ^ n; }

}  // namespace

void FaceClusterList::GetOutlineVectors(const Mesh& mesh, AdjFaceList& adj, const Tab<Point3>& clusterNormals,
                                        Tab<Point3>& outline) {
  const int nv = Count(mesh.numVerts);
  Point3* out = Zeroed(outline, nv);
  const int nf = std::min(Count(mesh.numFaces), clust.Count());
  const int ids = clust.Count();
  if (count == 0 || ids == 0) return;
  if (ids > INT32_MAX / 3) throw UtilOutOfMemoryException();

  // The faces of every cluster in increasing order (a counting sort), so
  // that each cluster's loops come from its own faces: GetBorder per
  // cluster would read every face once per cluster.
  const DWORD* cl = TabData(clust);
  ScratchArray<DWORD> start(static_cast<std::size_t>(count) + 1);
  start.Fill(0);
  for (int f = 0; f < ids; ++f)
    if (cl[f] < count) ++start[cl[f] + 1];
  for (DWORD c = 0; c < count; ++c) start[c + 1] += start[c];
  ScratchArray<DWORD> members(start[count]);
  {
    ScratchArray<DWORD> next(count);
    for (DWORD c = 0; c < count; ++c) next[c] = start[c];
    for (int f = 0; f < ids; ++f)
      if (cl[f] < count) members[next[cl[f]]++] = static_cast<DWORD>(f);
  }

  BitArray done(3 * ids);
  Tab<DWORD> border;
  const Face* faces = mesh.faces;
  const DWORD limitV = static_cast<DWORD>(nv);
  // The corner where border edge `id` starts (its face's corner j), and the
  // one where it ends; false when the edge's face or a corner is outside the
  // mesh.
  const auto ends = [&](DWORD id, DWORD& a, DWORD& b) {
    const DWORD f = id / 3;
    if (f >= static_cast<DWORD>(nf)) return false;
    const int j = static_cast<int>(id % 3);
    a = faces[f].v[j];
    b = faces[f].v[j == 2 ? 0 : j + 1];
    return a < limitV && b < limitV;
  };

  for (DWORD c = 0; c < count; ++c) {
    border.ZeroCount();
    VornMeshDetail::AppendBorderLoops(cl, static_cast<DWORD>(ids), c, members.data() + start[c],
                                      start[c + 1] - start[c], adj, done, border);
    if (border.Count() < 3) continue;
    const Point3 n = clusterNormals[static_cast<int>(c)];
    const DWORD* b = TabData(border);
    const int len = border.Count();
    for (int first = 0; first < len;) {
      int last = first;  // one past the loop's last edge
      while (last < len && b[last] != UNDEFINED) ++last;
      for (int i = first; i < last; ++i) {
        // The previous edge of the first one is the loop's last.
        const int prev = i == first ? last - 1 : i - 1;
        DWORD a, bEnd, p, pEnd;
        if (!ends(b[i], a, bEnd) || !ends(b[prev], p, pEnd)) continue;
        const Point3 w1 = OutwardPerpendicular(mesh.verts[bEnd] - mesh.verts[a], n);
        const Point3 w0 = OutwardPerpendicular(mesh.verts[a] - mesh.verts[p], n);
        float d = w0 % w1 + 1.0f;
        if (d < 0.01f) d = 1.0f;
        out[a] += (w0 + w1) / d;
      }
      first = last + 1;
    }
  }
}

// ---- frames and vertex averages --------------------------------------------------------

void MatrixFromNormal(const Point3& n, Matrix3& tm) {
  int k = std::fabs(n.x) > std::fabs(n.y) ? 0 : 1;
  if (std::fabs(n.z) > std::fabs(n[k])) k = 2;
  Point3 t;
  t[k] = -n[(k + 1) % 3];
  t[(k + 1) % 3] = n[k];
  t[(k + 2) % 3] = 0.0f;
  t = t.Normalize();
  tm = Matrix3(t, n ^ t, n, Point3());
}

void AverageVertexNormals(const Mesh& mesh, Tab<Point3>& normals) {
  const int nv = Count(mesh.numVerts);
  Point3* out = Zeroed(normals, nv);
  const int nf = Count(mesh.numFaces);
  for (int f = 0; f < nf; ++f) {
    Point3 p[3];
    if (!CornerPositions(mesh, f, p)) continue;
    Point3 e[3];
    float len[3];
    for (int j = 0; j < 3; ++j) {
      e[j] = p[j == 2 ? 0 : j + 1] - p[j];
      len[j] = e[j].Length();
    }
    if (len[0] == 0.0f || len[1] == 0.0f || len[2] == 0.0f) continue;
    for (int j = 0; j < 3; ++j) e[j] /= len[j];
    const Point3 n = (e[0] ^ e[1]).Normalize();
    // The angle at corner j lies between the edge leaving it (e[j]) and the
    // reversed edge arriving at it (-e[j - 1]). Rounding can push the dot
    // product of two unit vectors just past +-1, where the arc cosine has
    // no value.
    for (int j = 0; j < 3; ++j) {
      const double c = std::clamp(static_cast<double>(e[j] % -e[j == 0 ? 2 : j - 1]), -1.0, 1.0);
      out[mesh.faces[f].v[j]] += n * static_cast<float>(std::acos(c));
    }
  }
  for (int v = 0; v < nv; ++v) out[v] = out[v].Normalize();
}

Point3 AverageSelVertCenter(const Mesh& mesh) {
  const BitArray* sel = mesh.VertSel();
  if (sel == nullptr) return Point3();
  const int n = std::min(Count(mesh.numVerts), sel->GetSize());
  double sum[3] = {0, 0, 0};
  long long selected = 0;
  for (int v = 0; v < n; ++v) {
    if (!(*sel)[v]) continue;
    const Point3& p = mesh.verts[v];
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
    ++selected;
  }
  if (selected == 0) return Point3();
  return Point3(sum[0] / selected, sum[1] / selected, sum[2] / selected);
}

Point3 AverageSelVertNormal(const Mesh& mesh) {
  const BitArray* sel = mesh.VertSel();
  if (sel == nullptr) return Point3();
  const int nf = Count(mesh.numFaces);
  const DWORD nv = static_cast<DWORD>(Count(mesh.numVerts));
  Point3 sum;
  for (int f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    bool touches = false;
    for (DWORD v : face.v) touches = touches || (v < nv && (*sel)[static_cast<int>(v)]);
    Point3 p[3];
    if (touches && CornerPositions(mesh, f, p)) sum += FaceNormalOf(p);
  }
  return sum.Normalize();
}

// ---- hidden faces ------------------------------------------------------------------------

void DeselectHiddenFaces(Mesh& mesh) {
  if (static_cast<const Mesh&>(mesh).FaceSel() == nullptr) return;
  BitArray& sel = mesh.FaceSel();
  const int nf = Count(mesh.numFaces);
  for (int f = 0; f < nf; ++f)
    if (mesh.faces[f].flags & FaceHidden) sel.Clear(f);
}

void DeselectHiddenEdges(Mesh& mesh) {
  if (static_cast<const Mesh&>(mesh).EdgeSel() == nullptr) return;
  BitArray& sel = mesh.EdgeSel();
  const int nf = std::min(Count(mesh.numFaces), sel.GetSize() / 3 + 1);
  for (int f = 0; f < nf; ++f) {
    if (!(mesh.faces[f].flags & FaceHidden)) continue;
    for (int j = 0; j < 3; ++j) sel.Clear(3 * f + j);  // a bit beyond the set is left alone
  }
}

void HiddenFacesToVerts(Mesh& mesh, BitArray alsoHidden) {
  const int nv = Count(mesh.numVerts);
  const int nf = Count(mesh.numFaces);
  BitArray& hide = mesh.VertHide();
  hide.SetSize(nv);
  hide.ClearAll();
  // Hidden corners first, visible ones after: a vertex any visible face
  // uses ends visible. Corners beyond the set are ignored by Set and Clear.
  for (int pass = 0; pass < 2; ++pass) {
    for (int f = 0; f < nf; ++f) {
      const Face& face = mesh.faces[f];
      const bool hidden = (face.flags & FaceHidden) != 0;
      if (hidden != (pass == 0)) continue;
      for (DWORD v : face.v) {
        if (v >= static_cast<DWORD>(nv)) continue;
        if (hidden) {
          hide.Set(static_cast<int>(v));
        } else {
          hide.Clear(static_cast<int>(v));
        }
      }
    }
  }
  if (alsoHidden.GetSize() == nv) hide |= alsoHidden;
}
