// Distances to clusters and to the selection, straight-line and along edges;
// the falloff curve and the display colour of a soft-selection weight.
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "adjacency.h"
#include "bounding_tree.h"
#include "graphics_window.h"
#include "mesh.h"
#include "soft_selection.h"
#include "thread_tools.h"
#include "topology/topology_scratch.h"

using VornMeshDetail::ScratchArray;
using VornMeshDetail::TabData;
using VornMeshDetail::ThrowTabIndex;

int SortableIDCompare(const void* a, const void* b) {
  const float x = static_cast<const SortableID*>(a)->value;
  const float y = static_cast<const SortableID*>(b)->value;
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

namespace {

int Count(int n) { return n > 0 ? n : 0; }

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Sets `t` to n entries of -1.0; answers its elements (null for n 0).
float* Unreached(Tab<float>& t, int n) {
  t.SetCount(n);
  float* d = TabData(t);
  std::fill(d, d + n, -1.0f);
  return d;
}

// ---- the sorted sweep -------------------------------------------------------------

// Outside and inside lists of the sweep. Every entry's value x + y + z is
// finite: a point with a coordinate that is not has no distance and cannot
// be the nearest, and keeping such values out keeps the sort a true order.
struct SweepLists {
  ScratchArray<SortableID> outside;
  int outsideCount = 0;
  // Entries of every cluster, cluster after cluster, each cluster sorted.
  ScratchArray<SortableID> inside;
  ScratchArray<int> start;  // cluster c is inside[start[c] .. start[c + 1])
  // The largest |x| + |y| + |z| of any entry: the scale of the rounding in
  // the values.
  float scale = 0.0f;
};

bool ValueOf(const Point3& p, float& value, float& magnitude) {
  if (!Finite(p)) return false;
  value = p.x + p.y + p.z;
  magnitude = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
  return std::isfinite(value);
}

bool ByValue(const SortableID& a, const SortableID& b) { return a.value < b.value; }

void MakeSweepLists(const Mesh& mesh, DWORD numClusters, const DWORD* vertClust, SweepLists& lists) {
  const int nv = Count(mesh.numVerts);
  lists.outside.Reset(static_cast<std::size_t>(nv));
  ScratchArray<SortableID> clustered(static_cast<std::size_t>(nv));
  int numClustered = 0;
  for (int v = 0; v < nv; ++v) {
    float value, magnitude;
    if (!ValueOf(mesh.verts[v], value, magnitude)) continue;
    const DWORD c = vertClust != nullptr ? vertClust[v] : UNDEFINED;
    if (c == UNDEFINED) {
      lists.outside[static_cast<std::size_t>(lists.outsideCount++)] = SortableID{static_cast<DWORD>(v), value};
    } else if (c < numClusters) {
      clustered[static_cast<std::size_t>(numClustered++)] = SortableID{static_cast<DWORD>(v), value};
    } else {
      continue;
    }
    lists.scale = std::max(lists.scale, magnitude);
  }
  // std::sort orders the finite values as SortableIDCompare does.
  std::sort(lists.outside.data(), lists.outside.data() + lists.outsideCount, ByValue);
  std::sort(clustered.data(), clustered.data() + numClustered, ByValue);
  // A stable split by cluster keeps every cluster's entries sorted.
  lists.start.Reset(static_cast<std::size_t>(numClusters) + 1);
  lists.start.Fill(0);
  for (int i = 0; i < numClustered; ++i) ++lists.start[vertClust[clustered[static_cast<std::size_t>(i)].id] + 1];
  for (DWORD c = 0; c < numClusters; ++c) lists.start[c + 1] += lists.start[c];
  lists.inside.Reset(static_cast<std::size_t>(numClustered));
  ScratchArray<int> next(numClusters);
  for (DWORD c = 0; c < numClusters; ++c) next[c] = lists.start[c];
  for (int i = 0; i < numClustered; ++i) {
    const SortableID& e = clustered[static_cast<std::size_t>(i)];
    lists.inside[static_cast<std::size_t>(next[vertClust[e.id]]++)] = e;
  }
}

// Consecutive outside entries a thread of the sweep takes at a time.
constexpr int kSweepChunk = 5000;

// Threads of a parallel loop over `items` items: the host's budget when it
// names a count, else the runtime's own. Passed to a num_threads clause, so
// the caller's OpenMP setting stays as it was.
int LoopThreads(int items) {
  const int budget = VornSDK::PerformanceTools::ThreadTools::GetNumberOfThreads(0, items);
  return budget > 0 ? budget : omp_get_max_threads();
}

// Writes, for every outside entry, the distance to the nearest of the n
// inside entries `in` (n >= 1) into out.
//
// |(x1 + y1 + z1) - (x2 + y2 + z2)| <= sqrt(3) |p1 - p2|, so once the
// nearest candidate so far lies at squared distance `best`, only entries
// whose value differs from the query's by less than sqrt(3 best) can be
// nearer. The values carry rounding of a few units in the last place of
// `scale`, and the bound a few of its own; `reach` widens the window by more
// than both, so that no candidate that a full search would pick is left out.
void Sweep(const Point3* verts, const SweepLists& lists, const SortableID* in, int n, float* out) {
  const SortableID* outside = lists.outside.data();
  const int count = lists.outsideCount;
  const float slack = 8.0f * FLT_EPSILON * lists.scale;
  const auto reach = [slack](float best) { return std::sqrt(3.0f * best) * (1.0f + 8.0f * FLT_EPSILON) + slack; };
  // One chunk is one thread's work: a smaller list runs on the caller's
  // thread without starting a team.
#pragma omp parallel num_threads(LoopThreads(count)) if (count > kSweepChunk)
  {
    // Each thread takes its chunks in increasing order and the outside list
    // is sorted, so its running index only moves forward; the index reached
    // for an entry is the same whichever chunks the thread had before.
    int k = 0;
#pragma omp for schedule(static, kSweepChunk)
    for (int i = 0; i < count; ++i) {
      const float q = outside[i].value;
      const Point3 p = verts[outside[i].id];
      while (k < n - 1 && q > in[k].value) ++k;
      float best = (p - verts[in[k].id]).LengthSquared();
      float r = reach(best);
      for (int j = k - 1; j >= 0 && q - in[j].value < r; --j) {
        const float d = (p - verts[in[j].id]).LengthSquared();
        if (d <= best) {
          best = d;
          r = reach(best);
        }
      }
      for (int j = k + 1; j < n && in[j].value - q < r; ++j) {
        const float d = (p - verts[in[j].id]).LengthSquared();
        if (d <= best) {
          best = d;
          r = reach(best);
        }
      }
      out[outside[i].id] = std::sqrt(best);
    }
  }
}

// ---- the edge walk ------------------------------------------------------------------

// Walks of one call share the edge lengths; the per-walk state is reset by
// each walk.
class EdgeWalker {
 public:
  EdgeWalker(const Mesh& mesh, AdjEdgeList& edges) : verts_(mesh.verts), nv_(Count(mesh.numVerts)) {
    const int numEdges = edges.edges.Count();
    lengths_.Reset(static_cast<std::size_t>(numEdges));
    lengths_.Fill(-1.0f);
    steps_.Reset(static_cast<std::size_t>(nv_));
    start_.SetSize(nv_);
    queued_.SetSize(nv_);
    // The walk reads every vertex's edges several times over: they are laid
    // out once, vertex after vertex in table order, with the other end
    // beside each edge (edges to no vertex of the mesh left out).
    const MEdge* rec = TabData(edges.edges);
    const int tables = std::min(nv_, Count(edges.nverts));
    firstArc_.Reset(static_cast<std::size_t>(nv_) + 1);
    std::size_t arcs = 0;
    for (int v = 0; v < tables; ++v) arcs += static_cast<std::size_t>(edges.list[v].Count());
    arcs_.Reset(arcs);
    std::size_t n = 0;
    for (int v = 0; v < nv_; ++v) {
      firstArc_[static_cast<std::size_t>(v)] = n;
      if (v >= tables) continue;
      const DWORDTab& around = edges.list[v];
      for (int k = 0; k < around.Count(); ++k) {
        const DWORD e = around[k];
        if (e >= static_cast<DWORD>(numEdges)) ThrowTabIndex();
        const MEdge& m = rec[e];
        const DWORD o = m.v[0] == static_cast<DWORD>(v) ? m.v[1] : m.v[0];
        if (o < static_cast<DWORD>(nv_)) arcs_[n++] = Arc{o, e};
      }
    }
    firstArc_[static_cast<std::size_t>(nv_)] = n;
  }

  // Writes dist (numVerts entries) from the walk starting at
  // starts[0 .. count) (vertices of the mesh).
  void Run(const DWORD* starts, std::size_t count, float* dist, int maxSteps) {
    std::fill(dist, dist + nv_, -1.0f);
    steps_.Fill(0);
    start_.ClearAll();
    queued_.ClearAll();
    queue_.Reset(std::max<std::size_t>(count, 64));
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const DWORD s = starts[i];
      dist[s] = 0.0f;
      start_.Set(static_cast<int>(s));
      queued_.Set(static_cast<int>(s));
      queue_[size++] = s;
    }
    for (std::size_t pos = 0; pos < size; ++pos) {
      const DWORD v = queue_[pos];
      queued_.Clear(static_cast<int>(v));
      if (steps_[v] >= maxSteps) continue;
      const int next = steps_[v] + 1;
      const Arc* end = arcs_.data() + firstArc_[v + 1];
      for (const Arc* a = arcs_.data() + firstArc_[v]; a != end; ++a) {
        const DWORD o = a->other;
        if (start_[static_cast<int>(o)]) continue;
        float& len = lengths_[a->edge];
        if (len < 0.0f) len = (verts_[v] - verts_[o]).Length();
        // An edge to or from a point that is nowhere has no length to add.
        if (!std::isfinite(len)) continue;
        const float nd = len + dist[v];
        if (dist[o] < 0.0f) {
          dist[o] = nd;
          steps_[o] = next;
        } else if (dist[o] > nd) {
          dist[o] = nd;
          steps_[o] = next;
          if (queued_[static_cast<int>(o)]) continue;
        } else {
          continue;
        }
        // A vertex at the step limit is not expanded when its turn comes, so
        // it is not queued at all.
        if (next >= maxSteps) continue;
        if (size == queue_.size()) queue_.Grow(queue_.size() * 2, size);
        queue_[size++] = o;
        queued_.Set(static_cast<int>(o));
      }
    }
  }

 private:
  struct Arc {
    DWORD other;  // the edge's other end
    DWORD edge;   // its record in the table
  };

  const Point3* verts_;
  int nv_;
  ScratchArray<std::size_t> firstArc_;  // vertex v's arcs: firstArc_[v] .. firstArc_[v + 1]
  ScratchArray<Arc> arcs_;
  ScratchArray<float> lengths_;
  ScratchArray<int> steps_;
  BitArray start_;
  BitArray queued_;
  ScratchArray<DWORD> queue_;
};

// The mesh's edge table: `given`, or one built for the call into `owned`.
AdjEdgeList& EdgesFor(const Mesh& mesh, AdjEdgeList* given, std::unique_ptr<AdjEdgeList>& owned) {
  if (given != nullptr) return *given;
  owned = std::make_unique<AdjEdgeList>(mesh, 0);
  return *owned;
}

// ---- nearest selected point ------------------------------------------------------------

// The query of one point: its position first, so that the record doubles as
// the traversal's view point.
struct NearestQuery {
  Point3 query;
  const Point3* points;  // the packed selected points
  float falloff;
  float falloff2;
  float best;
  bool found;
};

// Skips a box farther than the falloff or than the best point so far.
int SelectionDistanceNodeTest(const float* boxMin, const float* boxMax, void* user) {
  const NearestQuery& q = *static_cast<const NearestQuery*>(user);
  float d2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float c = q.query[a];
    const float gap = c < boxMin[a] ? boxMin[a] - c : (c > boxMax[a] ? c - boxMax[a] : 0.0f);
    d2 += gap * gap;
  }
  return (d2 > q.falloff2 || d2 > q.best) ? TK_TCODE_SKIP : TK_TCODE_OPEN;
}

int SelectionDistanceLeafTest(const DWORD* indices, DWORD count, void* user, bool /*allInside*/) {
  NearestQuery& q = *static_cast<NearestQuery*>(user);
  for (DWORD k = 0; k < count; ++k) {
    const float d2 = (q.query - q.points[indices[k]]).LengthSquared();
    if (d2 < q.best) {
      q.best = d2;
      q.found = true;
    }
  }
  return 0;
}

// ---- hue, lightness and saturation ---------------------------------------------------------

struct Hls {
  float h, l, s;
};

Hls ToHls(const Point3& c) {
  const float mx = std::max({c.x, c.y, c.z});
  const float mn = std::min({c.x, c.y, c.z});
  Hls out{0.0f, (mx + mn) / 2.0f, 0.0f};
  if (mx == mn) return out;
  const float d = mx - mn;
  out.s = out.l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
  float h;
  if (c.x == mx) {
    h = (c.y - c.z) / d;
  } else if (c.y == mx) {
    h = 2.0f + (c.z - c.x) / d;
  } else {
    h = 4.0f + (c.x - c.y) / d;
  }
  h /= 6.0f;
  if (h < 0.0f) h += 1.0f;
  out.h = h;
  return out;
}

float HlsChannel(float m1, float m2, float x) {
  if (x > 1.0f) {
    x -= 1.0f;
  } else if (x < 0.0f) {
    x += 1.0f;
  }
  if (x < 1.0f / 6.0f) return m1 + (m2 - m1) * 6.0f * x;
  if (x < 0.5f) return m2;
  if (x < 2.0f / 3.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - x) * 6.0f;
  return m1;
}

Point3 FromHls(const Hls& c) {
  if (c.s == 0.0f) return Point3(c.l, c.l, c.l);
  const float m2 = c.l <= 0.5f ? c.l * (1.0f + c.s) : c.l + c.s - c.l * c.s;
  const float m1 = 2.0f * c.l - m2;
  return Point3(HlsChannel(m1, m2, c.h + 1.0f / 3.0f), HlsChannel(m1, m2, c.h), HlsChannel(m1, m2, c.h - 1.0f / 3.0f));
}

Point3 BlendHls(const Point3& from, const Point3& to, float t) {
  const Hls a = ToHls(from), b = ToHls(to);
  return FromHls(Hls{(1.0f - t) * a.h + t * b.h, (1.0f - t) * a.l + t * b.l, (1.0f - t) * a.s + t * b.s});
}

}  // namespace

// ---- cluster distances ----------------------------------------------------------------------

void ClustDistances(Mesh& mesh, DWORD numClusters, const DWORD* vertClust, Tab<float>** dist) {
  if (dist == nullptr) return;
  const int nv = Count(mesh.numVerts);
  for (DWORD c = 0; c < numClusters; ++c)
    if (dist[c] != nullptr) Unreached(*dist[c], nv);
  if (nv == 0 || numClusters == 0) return;
  SweepLists lists;
  MakeSweepLists(mesh, numClusters, vertClust, lists);
  if (lists.outsideCount == 0) return;
  for (DWORD c = 0; c < numClusters; ++c) {
    const int n = lists.start[c + 1] - lists.start[c];
    if (dist[c] == nullptr || n == 0) continue;
    Sweep(mesh.verts, lists, lists.inside.data() + lists.start[c], n, TabData(*dist[c]));
  }
}

void ClustDistances(Mesh& mesh, DWORD numClusters, const DWORD* vertClust, Tab<float>** dist, int maxSteps,
                    AdjEdgeList* edges) {
  if (dist == nullptr) return;
  const int nv = Count(mesh.numVerts);
  for (DWORD c = 0; c < numClusters; ++c)
    if (dist[c] != nullptr) Unreached(*dist[c], nv);
  if (nv == 0 || numClusters == 0 || vertClust == nullptr) return;

  // The vertices of every cluster, in vertex order (a counting sort).
  ScratchArray<int> start(static_cast<std::size_t>(numClusters) + 1);
  start.Fill(0);
  for (int v = 0; v < nv; ++v)
    if (vertClust[v] < numClusters) ++start[vertClust[v] + 1];
  for (DWORD c = 0; c < numClusters; ++c) start[c + 1] += start[c];
  ScratchArray<DWORD> members(static_cast<std::size_t>(start[numClusters]));
  {
    ScratchArray<int> next(numClusters);
    for (DWORD c = 0; c < numClusters; ++c) next[c] = start[c];
    for (int v = 0; v < nv; ++v)
      if (vertClust[v] < numClusters) members[static_cast<std::size_t>(next[vertClust[v]]++)] = static_cast<DWORD>(v);
  }
  if (start[numClusters] == 0) return;

  std::unique_ptr<AdjEdgeList> owned;
  EdgeWalker walker(mesh, EdgesFor(mesh, edges, owned));
  for (DWORD c = 0; c < numClusters; ++c) {
    const int n = start[c + 1] - start[c];
    if (dist[c] == nullptr || n == 0) continue;
    walker.Run(members.data() + start[c], static_cast<std::size_t>(n), TabData(*dist[c]), maxSteps);
  }
}

// ---- selection distance -----------------------------------------------------------------------

void SelectionDistance(Mesh& mesh, float* dist, int maxSteps, AdjEdgeList* edges) {
  if (dist == nullptr) return;
  const int nv = Count(mesh.numVerts);
  const BitArray sel = mesh.VertexTempSel();
  const int limit = std::min(nv, sel.GetSize());
  ScratchArray<DWORD> starts(static_cast<std::size_t>(limit));
  std::size_t n = 0;
  for (int v = 0; v < limit; ++v)
    if (sel[v]) starts[n++] = static_cast<DWORD>(v);
  if (n == 0) {
    std::fill(dist, dist + nv, -1.0f);
    return;
  }
  if (n == static_cast<std::size_t>(nv)) {
    std::fill(dist, dist + nv, 0.0f);
    return;
  }
  std::unique_ptr<AdjEdgeList> owned;
  EdgeWalker walker(mesh, EdgesFor(mesh, edges, owned));
  walker.Run(starts.data(), n, dist, maxSteps);
}

void SelectionDistance(const Point3* points, int numPoints, int strideBytes, const BitArray& sel, float* dist,
                       float falloff) {
  if (points == nullptr || dist == nullptr || numPoints <= 0 || strideBytes < 0) return;
  // memcpy: a caller's stride need not keep the floats aligned.
  const auto at = [&](int i) {
    Point3 p;
    std::memcpy(&p, reinterpret_cast<const unsigned char*>(points) +
                        static_cast<std::size_t>(i) * static_cast<std::size_t>(strideBytes),
                sizeof p);
    return p;
  };
  // Only bits of points that exist count.
  const int limit = std::min(numPoints, sel.GetSize());
  int n = 0;
  for (int i = 0; i < limit; ++i) n += sel[i];
  if (n == 0) {
    std::fill(dist, dist + numPoints, -1.0f);
    return;
  }
  if (n == numPoints) {
    std::fill(dist, dist + numPoints, 0.0f);
    return;
  }

  ScratchArray<Point3> packed(static_cast<std::size_t>(n));
  Box3 box;
  for (int i = 0, k = 0; i < limit; ++i) {
    if (!sel[i]) continue;
    const Point3 p = at(i);
    packed[static_cast<std::size_t>(k++)] = p;
    box += p;
  }
  void* tree = TK_CreateSpaceAccel(n);
  // The tree goes with the call, also when the build throws.
  const std::unique_ptr<void, void (*)(void*)> owner(tree, TK_DestroySpaceAccel);
  TK_SetSpaceAccelBufferToUse(tree, 0, nullptr, 0, packed.data(), static_cast<int>(sizeof(Point3)), &box);
  TK_InitSpaceAccel(tree);

  for (int i = 0; i < numPoints; ++i) dist[i] = i < limit && sel[i] ? 0.0f : -1.0f;
  const float falloff2 = falloff * falloff;
  // A NaN falloff reaches nothing; skip the walks that could not find it.
  if (!(falloff2 >= 0.0f)) return;
  NearestQuery q{Point3(), packed.data(), falloff, falloff2, FLT_MAX, false};
  for (int i = 0; i < numPoints; ++i) {
    if (i < limit && sel[i]) continue;
    q.query = at(i);
    if (!Finite(q.query)) continue;  // nowhere: no distance
    q.best = FLT_MAX;
    q.found = false;
    TK_TraverseSpaceAccel(tree, SelectionDistanceNodeTest, SelectionDistanceLeafTest, &q.query, &q);
    // `found`: with an unbounded falloff, best would otherwise pass for a
    // distance though no point was reached.
    if (q.found && falloff2 >= q.best) dist[i] = std::sqrt(q.best);
  }
}

// ---- weights and colours ------------------------------------------------------------------------

float AffectRegionFunction(float dist, float falloff, float s1, float s2) {
  if (falloff <= 0.0f) return 0.0f;
  const float u = (falloff - dist) / falloff;
  return (3.0f * u * u * (1.0f - s1) + 3.0f * u * s2 * (1.0f - u)) * (1.0f - u) + u * u * u;
}

Point3 SoftSelectionColor(float weight) {
  if (weight <= 0.0f) return GetUIColor(UIColorVertexTicks);
  if (weight >= 1.0f) return GetUIColor(UIColorSoftSelectFull);
  if (weight < 0.5f) return BlendHls(GetUIColor(UIColorSoftSelectNone), GetUIColor(UIColorSoftSelectHalf), 2.0f * weight);
  return BlendHls(GetUIColor(UIColorSoftSelectHalf), GetUIColor(UIColorSoftSelectFull), 2.0f * (weight - 0.5f));
}
