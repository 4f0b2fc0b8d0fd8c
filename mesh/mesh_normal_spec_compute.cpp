// Specified normals: building ids from smoothing groups, computing vectors,
// dropping unused normals, and the normal-editing members.
//
// Every member reads the parent mesh's faces and positions only where its
// face records and the mesh's faces overlap (min of the two counts), and
// skips corners whose vertex is not below the mesh's vertex count and ids
// that are not below numNormals: a spec that is out of step with its mesh
// gives wrong normals, never a read or write outside an array.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "debug_print.h"
#include "mesh.h"
#include "mesh/mesh_normal_spec_internal.h"
#include "mesh/normal_math.h"
#include "mesh_normal_spec.h"
#include "normal_generator.h"

using VornMeshDetail::CornerAngle;
using VornMeshDetail::EdgeDirection;
using VornMeshDetail::Scratch;
using VornMeshDetail::CornerSpecified;
using VornMeshDetail::TriangleNormal;
using VornMeshDetail::ZeroedScratch;

namespace {

// Grain of the parallel loops over face records.
constexpr std::size_t kFaceGrain = 1000;

// The normals an editing member works on: every normal, or those set in
// `set`.
struct Qualifying {
  const BitArray* set = nullptr;
  bool operator()(int id) const { return set == nullptr || (*set)[id] != 0; }
};

// Resolves a (useSel, sel) pair; false when it names a set with no bit set.
bool ResolveSelection(int useSel, const BitArray* sel, const BitArray& normalSel, Qualifying& out) {
  out.set = nullptr;
  if (!useSel) return true;
  out.set = sel != nullptr ? sel : &normalSel;
  return out.set->AnyBitSet();
}

// The normals an editing member of `spec` works on, from its (useSel, sel)
// pair; false when there is nothing to edit: no normals, no face records, or
// a selection with no bit set.
bool ResolveEdit(const MeshNormalSpec& spec, int useSel, const BitArray* sel, Qualifying& out) {
  if (spec.numNormals <= 0 || spec.numFaces <= 0) return false;
  return ResolveSelection(useSel, sel, spec.normalSel, out);
}

// Vertex of corner k of mesh face f, or -1 when it names no vertex.
int CornerVertex(const Mesh& mesh, int f, int k) {
  const DWORD v = mesh.faces[f].v[k];
  return v < static_cast<DWORD>(static_cast<int>(mesh.numVerts)) ? static_cast<int>(v) : -1;
}

// The unit normal of mesh face f, unit((P2 - P1) x (P0 - P1)); zero when the
// face is degenerate or a corner names no vertex.
Point3 FaceNormal(const Mesh& mesh, int f) {
  const int a = CornerVertex(mesh, f, 0), b = CornerVertex(mesh, f, 1), c = CornerVertex(mesh, f, 2);
  if (a < 0 || b < 0 || c < 0) return Point3();
  return TriangleNormal(mesh.verts[a], mesh.verts[b], mesh.verts[c]);
}

// Number of face records a member that reads the mesh works on.
int SharedFaceCount(const Mesh& mesh, int specFaces) {
  if (mesh.faces == nullptr) return 0;
  return std::min(specFaces, static_cast<int>(mesh.numFaces));
}

}  // namespace

// ---- grouping by representative ------------------------------------------------------

namespace VornMeshDetail {

namespace {

struct GridEntry {
  int x, y, z;
  int point;
};

bool CellLess(const GridEntry& a, const GridEntry& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  if (a.z != b.z) return a.z < b.z;
  return a.point < b.point;
}

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

void GroupByRepresentative(const Point3* points, const BYTE* takesPart, int count, float threshold, int* rep,
                           bool bruteForce) {
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) rep[i] = -1;
  auto takes = [takesPart](int i) { return takesPart == nullptr || takesPart[i] != 0; };
  const float limit = threshold * threshold;
  if (!(limit > 0.0f)) {
    // No squared distance is below 0 (or NaN): everyone represents itself.
    for (int i = 0; i < count; ++i)
      if (takes(i)) rep[i] = i;
    return;
  }
  Scratch<float> dist = ZeroedScratch<float>(static_cast<std::size_t>(count));
  auto visit = [&](int i, int j) {
    if (j == i) return;
    const float d2 = (points[i] - points[j]).LengthSquared();
    if (d2 < limit && (rep[j] < 0 || dist[j] > d2)) {
      rep[j] = i;
      dist[j] = d2;
    }
  };

  // Cells a little wider than the threshold: a pair whose single-precision
  // squared distance is below the limit always lies in neighbouring cells,
  // so the grid finds exactly the pairs the full comparison would.
  const double cell = std::fabs(static_cast<double>(threshold)) * 1.001;
  constexpr double kCellRange = 1073741824.0;  // 2^30: cell indices +-1 stay ints
  auto cellOf = [cell](float v) { return std::floor(static_cast<double>(v) / cell); };
  int gridded = 0;
  if (!bruteForce) {
    for (int i = 0; i < count && !bruteForce; ++i) {
      if (!takes(i) || !Finite(points[i])) continue;
      const Point3& p = points[i];
      if (std::fabs(cellOf(p.x)) >= kCellRange || std::fabs(cellOf(p.y)) >= kCellRange ||
          std::fabs(cellOf(p.z)) >= kCellRange) {
        bruteForce = true;
      }
      ++gridded;
    }
  }

  if (bruteForce) {
    for (int i = 0; i < count; ++i) {
      if (!takes(i) || rep[i] >= 0) continue;
      rep[i] = i;
      dist[i] = 0.0f;
      for (int j = 0; j < count; ++j)
        if (takes(j)) visit(i, j);
    }
    return;
  }

  // Points with a non-finite coordinate are left out of the grid: their
  // squared distance to anything is infinite or NaN, never below the limit.
  Scratch<GridEntry> grid = ZeroedScratch<GridEntry>(static_cast<std::size_t>(gridded));
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (!takes(i) || !Finite(points[i])) continue;
    const Point3& p = points[i];
    grid[n++] = GridEntry{static_cast<int>(cellOf(p.x)), static_cast<int>(cellOf(p.y)), static_cast<int>(cellOf(p.z)), i};
  }
  GridEntry* begin = grid.get();
  GridEntry* end = begin + n;
  std::sort(begin, end, CellLess);

  for (int i = 0; i < count; ++i) {
    if (!takes(i) || rep[i] >= 0) continue;
    rep[i] = i;
    dist[i] = 0.0f;
    if (!Finite(points[i])) continue;
    const Point3& p = points[i];
    const int cx = static_cast<int>(cellOf(p.x)), cy = static_cast<int>(cellOf(p.y)), cz = static_cast<int>(cellOf(p.z));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const GridEntry key{cx + dx, cy + dy, cz + dz, INT_MIN};
          for (GridEntry* e = std::lower_bound(begin, end, key, CellLess);
               e != end && e->x == key.x && e->y == key.y && e->z == key.z; ++e) {
            visit(i, e->point);
          }
        }
      }
    }
  }
}

}  // namespace VornMeshDetail

// ---- ClearNormals ------------------------------------------------------------------------

void MeshNormalSpec::ClearNormals() {
  if (numNormals < 1) return;
  const int nn = numNormals;
  const int nf = FaceCount();
  if (!MakeFacesPrivate() || !MakeNormalsPrivate()) {
    DebugPrint("MeshNormalSpec::ClearNormals: no storage for private copies of shared normals\n");
    return;
  }
  Scratch<BYTE> used = ZeroedScratch<BYTE>(static_cast<std::size_t>(nn));
  Scratch<int> remap = ZeroedScratch<int>(static_cast<std::size_t>(nn));
  BYTE* usedBytes = used.get();
  MeshNormalFace* records = faces;
  std::atomic<bool> unspecifiedDropped{false};

  // Several faces may mark one normal at once: the marks are relaxed atomic
  // stores of the same value, so the outcome never depends on the threads.
  tbb::parallel_for(
      tbb::blocked_range<int>(0, nf, kFaceGrain),
      [&](const tbb::blocked_range<int>& range) {
        bool dropped = false;
        for (int f = range.begin(); f != range.end(); ++f) {
          MeshNormalFace& r = records[f];
          for (int k = 0; k < 3; ++k) {
            const int id = r.normalId[k];
            if (CornerSpecified(r, k)) {
              if (id >= nn) {
                // A specified corner must name a normal; this one cannot.
                r.normalId[k] = -1;
                r.SetSpecified(k, false);
              } else if (id >= 0) {
                std::atomic_ref<BYTE>(usedBytes[id]).store(1, std::memory_order_relaxed);
              }
            } else if (id != -1) {
              dropped = dropped || id >= 0;
              r.normalId[k] = -1;
            }
          }
        }
        if (dropped) unspecifiedDropped.store(true, std::memory_order_relaxed);
      },
      tbb::auto_partitioner());

  if (unspecifiedDropped.load(std::memory_order_relaxed)) flags &= ~kNormalsBuilt;
  int kept = 0;
  for (int i = 0; i < nn; ++i) kept += usedBytes[i];
  if (kept == nn) return;

  flags &= ~(kNormalsBuilt | kNormalsComputed);
  int* map = remap.get();
  for (int i = 0, below = 0; i < nn; ++i) {
    map[i] = below;
    below += usedBytes[i];
  }
  tbb::parallel_for(
      tbb::blocked_range<int>(0, nf, kFaceGrain),
      [&](const tbb::blocked_range<int>& range) {
        for (int f = range.begin(); f != range.end(); ++f) {
          for (int& id : records[f].normalId)
            if (id >= 0) id = map[id];
        }
      },
      tbb::auto_partitioner());

  const int stored = NormalCount();
  for (int i = 0; i < nn; ++i) {
    if (!usedBytes[i] || map[i] == i) continue;
    if (i < stored) normals[map[i]] = normals[i];
    normalExplicit.Set(map[i], normalExplicit[i]);
    normalSel.Set(map[i], normalSel[i]);
  }
  for (int i = kept; i < nn; ++i) {
    normalExplicit.Clear(i);
    normalSel.Clear(i);
  }
  numNormals = kept;
}

// ---- BuildNormals ---------------------------------------------------------------------------

namespace {

// One entry of a vertex's list: a normal id, the smoothing groups of the
// faces that use it, and the next entry of the same vertex (-1 at the end).
struct MyBuildNormal {
  int id;
  DWORD mask;
  int next;
};

// The surviving id of a folded chain, with path halving.
int FoldedRoot(int* link, int x) {
  while (link[x] != x) {
    link[x] = link[link[x]];
    x = link[x];
  }
  return x;
}

}  // namespace

void MeshNormalSpec::BuildNormals() {
  if (parent == nullptr) return;
  const Mesh& mesh = *parent;
  const int mf = mesh.numFaces;
  if (mf == 0 || mesh.faces == nullptr) return;
  if (numFaces != mf && !SetNumFaces(mf)) {
    DebugPrint("MeshNormalSpec::BuildNormals: no storage for %d face records\n", mf);
    return;
  }
  if (!MakeFacesPrivate()) {
    DebugPrint("MeshNormalSpec::BuildNormals: no storage for a private copy of the face records\n");
    return;
  }
  ClearNormals();
  const int start = std::max(numNormals, 0);
  const int nf = FaceCount();

  // Unspecified corners have no id after ClearNormals; a build that does not
  // finish leaves them so.
  auto dropUnspecifiedIds = [this, nf] {
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k)
        if (!CornerSpecified(faces[f], k)) faces[f].normalId[k] = -1;
  };

  int created = 0;
  try {
    // The per-vertex lists: the first entry of each vertex in `head`, the
    // entries in one pool. An index outside `head` throws, as the tables of
    // the mesh tools do.
    Tab<int> head;
    head.SetCount(mesh.numVerts);
    for (int v = 0; v < head.Count(); ++v) *head.Addr(v) = -1;
    Scratch<MyBuildNormal> pool = ZeroedScratch<MyBuildNormal>(3 * static_cast<std::size_t>(nf));
    // link[e]: the entry that entry e was folded into (itself while it lives).
    Scratch<int> link = ZeroedScratch<int>(3 * static_cast<std::size_t>(nf));
    auto newEntry = [&](DWORD mask) {
      const int e = created++;
      pool[e] = MyBuildNormal{start + e, mask, -1};
      link[e] = e;
      return e;
    };

    for (int f = 0; f < nf; ++f) {
      const Face& face = mesh.faces[f];
      const DWORD g = face.smGroup;
      for (int k = 0; k < 3; ++k) {
        MeshNormalFace& r = faces[f];
        if (CornerSpecified(r, k)) continue;
        int& first = head[static_cast<INT_PTR>(face.v[k])];
        if (first < 0) {
          first = newEntry(g);
          r.normalId[k] = pool[first].id;
          continue;
        }
        int found = -1, last = -1;
        for (int e = first; e >= 0; e = pool[e].next) {
          last = e;
          if (pool[e].mask & g) {
            found = e;
            break;
          }
        }
        if (found < 0) {
          const int e = newEntry(g);
          pool[last].next = e;
          r.normalId[k] = pool[e].id;
          continue;
        }
        MyBuildNormal& keep = pool[found];
        keep.mask |= g;
        r.normalId[k] = keep.id;
        // Later entries this face's groups link to join the found one.
        for (int prev = found, e = keep.next; e >= 0;) {
          const int following = pool[e].next;
          if (pool[e].mask & g) {
            keep.mask |= pool[e].mask;
            link[e] = found;
            pool[prev].next = following;
          } else {
            prev = e;
          }
          e = following;
        }
      }
    }

    // Corners that took an entry before it was folded into an earlier one
    // move to the surviving entry: one normal per smoothing cluster of a
    // vertex. The survivors keep their order and are numbered densely.
    Scratch<int> rank = ZeroedScratch<int>(static_cast<std::size_t>(created));
    int survivors = 0;
    for (int e = 0; e < created; ++e) rank[e] = link[e] == e ? survivors++ : -1;
    for (int f = 0; f < nf; ++f) {
      MeshNormalFace& r = faces[f];
      for (int k = 0; k < 3; ++k) {
        if (CornerSpecified(r, k) || r.normalId[k] < start) continue;
        r.normalId[k] = start + rank[FoldedRoot(link.get(), r.normalId[k] - start)];
      }
    }
    created = survivors;
  } catch (...) {
    dropUnspecifiedIds();
    throw;
  }

  if (!SetNumNormals(start + created)) {
    dropUnspecifiedIds();
    DebugPrint("MeshNormalSpec::BuildNormals: no storage for %d normals\n", start + created);
    return;
  }
  flags |= kNormalsBuilt;
}

// ---- ComputeNormals --------------------------------------------------------------------------

void MeshNormalSpec::ComputeNormals() {
  if (parent == nullptr) return;
  const Mesh& mesh = *parent;
  const int mf = mesh.numFaces;
  if (mf == 0 || mesh.faces == nullptr) return;
  const bool weighted = GetVertexNormalsControl()->GetUseFaceAngles();
  auto setFlags = [this, weighted] {
    flags |= kNormalsComputed;
    if (weighted) {
      flags |= kAngleWeighted;
    } else {
      flags &= ~kAngleWeighted;
    }
  };

  const int nn = std::max(numNormals, 0);
  int explicitCount = 0;
  for (int i = 0; i < nn; ++i) explicitCount += normalExplicit[i];
  if (explicitCount >= nn) {
    setFlags();
    return;
  }
  if (!MakeNormalsPrivate()) {
    DebugPrint("MeshNormalSpec::ComputeNormals: no storage for a private copy of the normals\n");
    return;
  }
  const int stored = NormalCount();
  const int nf = SharedFaceCount(mesh, FaceCount());

  // Both scratch arrays first: a failure leaves the vectors as they were.
  Scratch<int> lastFace = ZeroedScratch<int>(static_cast<std::size_t>(stored));
  Scratch<Point3> faceNormals = ZeroedScratch<Point3>(static_cast<std::size_t>(nf));
  for (int i = 0; i < stored; ++i) {
    lastFace[i] = -1;
    if (!normalExplicit[i]) normals[i] = Point3();
  }
  for (int f = 0; f < nf; ++f) faceNormals[f] = FaceNormal(mesh, f);

  auto computed = [&](int id) { return id >= 0 && id < stored && !normalExplicit[id]; };
  const Point3* p = mesh.verts;
  for (int f = 0; f < nf; ++f) {
    const MeshNormalFace& r = faces[f];
    const Point3 n = faceNormals[f];
    const bool contributes = n != Point3();
    if (!weighted) {
      for (int k = 0; k < 3; ++k) {
        const int id = r.normalId[k];
        if (!computed(id)) continue;
        normals[id] += n;
        if (contributes) lastFace[id] = f;
      }
      continue;
    }
    // A face with a corner outside the vertices has a zero normal and no
    // angles: its corners add nothing.
    int v[3];
    for (int k = 0; k < 3; ++k) v[k] = CornerVertex(mesh, f, k);
    if (v[0] < 0 || v[1] < 0 || v[2] < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      if (!computed(id)) continue;
      const Point3 in = EdgeDirection(p[v[(k + 2) % 3]], p[v[k]]);
      const Point3 out = EdgeDirection(p[v[k]], p[v[(k + 1) % 3]]);
      const float angle = CornerAngle(in, out);
      normals[id] += angle * n;
      if (contributes) lastFace[id] = f;
    }
  }

  for (int i = 0; i < stored; ++i) {
    if (normalExplicit[i]) continue;
    Point3& n = normals[i];
    const float len2 = n.LengthSquared();
    if (len2 == 1.0f) continue;
    if (len2 == 0.0f) {
      // Contributions that cancel (or none): the last face that had a
      // direction, else an arbitrary unit vector.
      if (lastFace[i] < 0) {
        n = Point3(1, 0, 0);
      } else {
        n = faceNormals[lastFace[i]];
        if (n.LengthSquared() != 1.0f) n = n / n.Length();
      }
    } else {
      n = n / n.Length();
    }
  }
  setFlags();
}

void MeshNormalSpec::CheckNormals() {
  if (!(flags & kNormalsBuilt)) BuildNormals();
  if (!(flags & kNormalsComputed)) ComputeNormals();
}

// ---- editing ------------------------------------------------------------------------------------

bool MeshNormalSpec::SpecifyNormals(int useSel, const BitArray* sel) {
  Qualifying q;
  if (!ResolveEdit(*this, useSel, sel, q)) return false;
  if (!MakeFacesPrivate()) return false;
  const int nn = NormalCount();
  const int nf = FaceCount();
  bool changed = false;
  for (int f = 0; f < nf; ++f) {
    MeshNormalFace& r = faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      if (CornerSpecified(r, k) || id < 0 || id >= nn || !q(id)) continue;
      r.SetSpecified(k, true);
      changed = true;
    }
  }
  return changed;
}

bool MeshNormalSpec::MakeNormalsExplicit(int useSel, const BitArray* sel, bool value) {
  Qualifying q;
  if (!ResolveEdit(*this, useSel, sel, q)) return false;
  const int nn = numNormals;
  bool changed = false;
  if (!value) {
    for (int i = 0; i < nn; ++i) {
      if (!q(i) || !normalExplicit[i]) continue;
      normalExplicit.Clear(i);
      changed = true;
    }
    if (changed) flags &= ~kNormalsComputed;
    return changed;
  }
  changed = SpecifyNormals(useSel, sel);
  if (!GrowBitSets(nn)) return changed;
  for (int i = 0; i < nn; ++i) {
    if (!q(i) || normalExplicit[i]) continue;
    normalExplicit.Set(i);
    changed = true;
  }
  return changed;
}

bool MeshNormalSpec::ResetNormals(int useSel, const BitArray* sel) {
  Qualifying q;
  if (!ResolveEdit(*this, useSel, sel, q)) return false;
  if (!MakeFacesPrivate()) return false;
  const int nn = NormalCount();
  bool changed = false;
  for (int i = 0; i < numNormals; ++i) {
    if (!q(i) || !normalExplicit[i]) continue;
    normalExplicit.Clear(i);
    changed = true;
  }
  const int nf = FaceCount();
  for (int f = 0; f < nf; ++f) {
    MeshNormalFace& r = faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      if (!CornerSpecified(r, k) || id < 0 || id >= nn || !q(id)) continue;
      r.SetSpecified(k, false);
      r.normalId[k] = -1;
      changed = true;
    }
  }
  if (changed) flags &= ~(kNormalsBuilt | kNormalsComputed);
  return changed;
}

bool MeshNormalSpec::BreakNormals(int useSel, const BitArray* sel, int keep) {
  Qualifying q;
  if (!ResolveEdit(*this, useSel, sel, q)) return false;
  const int old = NormalCount();
  const int nf = FaceCount();
  if (!MakeFacesPrivate() || !GrowBitSets(numNormals)) return false;

  try {
    // First count the new normals and make room for them, so that nothing
    // is half done when storage runs out.
    Scratch<int> uses = ZeroedScratch<int>(static_cast<std::size_t>(old));
    long long extra = 0;
    for (int f = 0; f < nf; ++f)
      for (int id : faces[f].normalId)
        if (id >= 0 && id < old && q(id) && uses[id]++ > 0) ++extra;
    if (static_cast<long long>(old) + extra > INT_MAX) return false;
    if (extra > 0 && !NAlloc(old + static_cast<int>(extra), true)) return false;
    if (!MakeNormalsPrivate()) return false;
    std::fill(uses.get(), uses.get() + old, 0);
    Scratch<int> source = ZeroedScratch<int>(static_cast<std::size_t>(extra));

    bool changed = false;
    int next = old;
    for (int f = 0; f < nf; ++f) {
      MeshNormalFace& r = faces[f];
      for (int k = 0; k < 3; ++k) {
        const int id = r.normalId[k];
        if (id < 0 || id >= old || !q(id)) continue;
        if (!CornerSpecified(r, k)) {
          r.SetSpecified(k, true);
          changed = true;
        }
        if (uses[id] == 0) {
          if (keep && !normalExplicit[id]) {
            normalExplicit.Set(id);
            changed = true;
          } else if (!keep && normalExplicit[id]) {
            normalExplicit.Clear(id);
            changed = true;
          }
        } else {
          source[next - old] = id;
          r.normalId[k] = next++;
          changed = true;
        }
        ++uses[id];
      }
    }
    if (next > old) {
      // The room was made above, so this cannot fail.
      SetNumNormals(next);
      for (int j = old; j < next; ++j) {
        normalSel.Set(j);
        if (keep) {
          normalExplicit.Set(j);
          normals[j] = normals[source[j - old]];
        }
      }
    }
    if (changed) flags &= ~kNormalsComputed;
    return changed;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool MeshNormalSpec::UnifyNormals(int useSel, const BitArray* sel, int average) {
  Qualifying q;
  if (!ResolveEdit(*this, useSel, sel, q)) return false;
  if (parent == nullptr || parent->faces == nullptr) return false;
  const Mesh& mesh = *parent;
  if (!MakeFacesPrivate() || !MakeNormalsPrivate() || !GrowBitSets(numNormals)) return false;
  const int nn = NormalCount();
  const int nf = SharedFaceCount(mesh, FaceCount());
  const int nv = mesh.numVerts;

  try {
    Scratch<int> kept = ZeroedScratch<int>(static_cast<std::size_t>(nv));
    std::fill(kept.get(), kept.get() + nv, -1);
    // 1: met; 2: met and kept somewhere (normalised once at the end).
    Scratch<BYTE> seen = ZeroedScratch<BYTE>(static_cast<std::size_t>(nn));
    bool changed = false;
    for (int f = 0; f < nf; ++f) {
      MeshNormalFace& r = faces[f];
      for (int k = 0; k < 3; ++k) {
        const int id = r.normalId[k];
        if (id < 0 || id >= nn || !q(id)) continue;
        const int v = CornerVertex(mesh, f, k);
        if (v < 0) continue;
        if (!CornerSpecified(r, k)) {
          r.SetSpecified(k, true);
          changed = true;
        }
        if (kept[v] < 0) {
          kept[v] = id;
          seen[id] = 2;
          if (!average && normalExplicit[id]) {
            normalExplicit.Clear(id);
            changed = true;
          } else if (average && !normalExplicit[id]) {
            normalExplicit.Set(id);
            changed = true;
          }
          continue;
        }
        const int u = kept[v];
        if (!seen[id]) {
          if (normalExplicit[id]) {
            normalExplicit.Clear(id);
            changed = true;
          }
          if (average) normals[u] += normals[id];
          seen[id] = 1;
        }
        if (id != u) {
          r.normalId[k] = u;
          changed = true;
        }
      }
    }
    if (average) {
      for (int i = 0; i < nn; ++i) {
        if (seen[i] != 2) continue;
        const Point3 unit = normals[i].Normalize();
        if (unit != normals[i]) {
          normals[i] = unit;
          changed = true;
        }
      }
    }
    if (changed && !average) flags &= ~kNormalsComputed;
    return changed;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool MeshNormalSpec::AverageNormals(int useThreshold, float threshold, int useSel, const BitArray* sel) {
  Qualifying q;
  if (!ResolveEdit(*this, useSel, sel, q)) return false;
  if (parent == nullptr || parent->faces == nullptr) return false;
  const Mesh& mesh = *parent;
  if (!MakeFacesPrivate() || !MakeNormalsPrivate() || !GrowBitSets(numNormals)) return false;
  const int nn = NormalCount();
  const int nf = SharedFaceCount(mesh, FaceCount());
  const int nv = mesh.numVerts;
  bool changed = false;

  // The corner becomes specified and its normal explicit.
  auto fix = [&](MeshNormalFace& r, int k, int id) {
    if (!CornerSpecified(r, k)) {
      r.SetSpecified(k, true);
      changed = true;
    }
    if (!normalExplicit[id]) {
      normalExplicit.Set(id);
      changed = true;
    }
  };

  try {
    if (!useThreshold) {
      Scratch<BYTE> summed = ZeroedScratch<BYTE>(static_cast<std::size_t>(nn));
      Point3 sum;
      int count = 0;
      for (int f = 0; f < nf; ++f) {
        MeshNormalFace& r = faces[f];
        for (int k = 0; k < 3; ++k) {
          const int id = r.normalId[k];
          if (id < 0 || id >= nn || !q(id)) continue;
          fix(r, k, id);
          if (!summed[id]) {
            sum += normals[id];
            summed[id] = 1;
            ++count;
          }
        }
      }
      if (count < 2) return changed;
      const Point3 unit = sum.Normalize();
      for (int i = 0; i < nn; ++i)
        if (summed[i]) normals[i] = unit;
      return true;
    }

    Scratch<BYTE> takesPart = ZeroedScratch<BYTE>(static_cast<std::size_t>(nv));
    if (useSel) {
      for (int f = 0; f < nf; ++f) {
        const MeshNormalFace& r = faces[f];
        for (int k = 0; k < 3; ++k) {
          const int id = r.normalId[k];
          const int v = CornerVertex(mesh, f, k);
          if (id >= 0 && id < nn && q(id) && v >= 0) takesPart[v] = 1;
        }
      }
    } else if (nv > 0) {
      std::memset(takesPart.get(), 1, static_cast<std::size_t>(nv));
    }
    Scratch<int> rep = ZeroedScratch<int>(static_cast<std::size_t>(nv));
    VornMeshDetail::GroupByRepresentative(mesh.verts, takesPart.get(), nv, threshold, rep.get());

    Scratch<int> group = ZeroedScratch<int>(static_cast<std::size_t>(nn));
    std::fill(group.get(), group.get() + nn, -1);
    Scratch<int> first = ZeroedScratch<int>(static_cast<std::size_t>(nv));
    std::fill(first.get(), first.get() + nv, -1);
    int merges = 0;
    for (int f = 0; f < nf; ++f) {
      MeshNormalFace& r = faces[f];
      for (int k = 0; k < 3; ++k) {
        const int id = r.normalId[k];
        if (id < 0 || id >= nn || !q(id)) continue;
        const int v = CornerVertex(mesh, f, k);
        if (v < 0) continue;
        fix(r, k, id);
        if (group[id] >= 0) continue;
        const int rv = rep[v] >= 0 ? rep[v] : v;
        const int u = first[rv];
        if (u < 0) {
          first[rv] = id;
          group[id] = id;
        } else {
          group[id] = u;
          normals[u] += normals[id];
          ++merges;
        }
      }
    }
    if (merges == 0) return changed;
    for (int i = 0; i < nn; ++i)
      if (group[i] == i) normals[i] = normals[i].Normalize();
    for (int i = 0; i < nn; ++i)
      if (group[i] >= 0 && group[i] != i) normals[i] = normals[group[i]];
    return true;
  } catch (const std::bad_alloc&) {
    return changed;
  }
}

bool MeshNormalSpec::Transform(const Matrix3& tm, bool useSel, const BitArray* sel, bool asNormals) {
  if (numNormals <= 0) return false;
  Matrix3 m = tm;
  m.NoTrans();
  // A singular matrix has no normal matrix; the host's inverse answers the
  // identity for it, which transforms nothing.
  if (asNormals) m = Transpose(Inverse(m));
  m.ValidateFlags();
  if (m.IsIdentity()) return false;
  Qualifying q;
  if (!ResolveSelection(useSel, sel, normalSel, q)) return false;
  if (!MakeNormalsPrivate()) return false;
  Point3* out = normals;
  // The smallest normal float keeps a zero vector zero instead of NaN.
  constexpr float kTiny = std::numeric_limits<float>::min();
  tbb::parallel_for(
      tbb::blocked_range<int>(0, NormalCount(), 1),
      [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
          if (!q(i)) continue;
          const Point3 v = m.VectorTransform(out[i]);
          out[i] = v / (v.Length() + kTiny);
        }
      },
      tbb::auto_partitioner());
  return true;
}

bool MeshNormalSpec::Translate(const Point3& delta, int useSel, const BitArray* sel) {
  Qualifying q;
  if (!ResolveSelection(useSel, sel, normalSel, q)) return false;
  if (numNormals <= 0) return false;
  if (!MakeNormalsPrivate()) return false;
  const int nn = NormalCount();
  bool any = false;
  for (int i = 0; i < nn; ++i) {
    if (!q(i)) continue;
    normals[i] = (normals[i] * displayLength + delta).Normalize();
    any = true;
  }
  return any;
}
