// The mapping polygon finder: the polygons of a mesh (faces joined across
// edges invisible on both sides) and one outline per polygon, for face
// mapping by polygons.
//
// The search works on a mesh of its own holding copies of the caller's
// faces with three distinct corners, in order: the edge visibility it
// changes while grouping and the temporary vertex numbers it writes into the
// faces around pinch vertices never reach the caller's faces, whatever
// happens on the way, and a degenerate face is left where it is instead of
// being deleted (deleting it would change the caller's topology, selections
// and face data). The results name the caller's faces and vertices.
//
// Groups merge by linking face lists (kept in the order the merges give)
// with union-find labels, so a polygon of n faces costs O(n) however the
// merges come; the in-plane distances and directions between border
// vertices of a polygon with holes are computed when they are asked for,
// never tabled for all pairs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "edge_list.h"
#include "mesh.h"
#include "topology/topology_scratch.h"
#include "topology/unique_edge_list.h"
#include "topology/uvw_mapping.h"

namespace VornMeshDetail {

namespace {

constexpr float kTiny = 1.1754944e-38f;
constexpr float kEpsilon = 1.1920929e-07f;
constexpr float kTwoPi = 6.2831855f;
constexpr DWORD kNone = UNDEFINED;

struct EdgeArrayDelete {
  void operator()(Edge* e) const { delete[] e; }
};

struct BorderEdge {
  DWORD a, b;  // from a to b in the corner order of its face (a bridge: source to target)
};

class PolygonFinder {
 public:
  PolygonFinder(Mesh& mesh, Tab<int>& faces, Tab<int>& faceOffsets, Tab<int>& corners, Tab<int>& cornerOffsets)
      : mesh_(mesh), outFaces_(faces), outFaceOffsets_(faceOffsets), outCorners_(corners),
        outCornerOffsets_(cornerOffsets) {}

  void Run();

 private:
  bool Visible(int f, int j) const { return (work_.faces[f].flags & (FaceEdgeVis0 << j)) != 0; }
  void SetVisible(int f, int j, bool on) {
    if (on)
      work_.faces[f].flags |= (FaceEdgeVis0 << j);
    else
      work_.faces[f].flags &= ~(FaceEdgeVis0 << j);
  }
  int Find(int g) {
    while (parent_[g] != g) {
      parent_[g] = parent_[parent_[g]];
      g = parent_[g];
    }
    return g;
  }
  // The mesh vertex a (possibly temporary) vertex number stands for.
  DWORD MeshVertex(DWORD v) const { return v < nv_ ? v : tempOrigin_[v - nv_]; }
  Point3 Position(DWORD v) const { return mesh_.verts[MeshVertex(v)]; }
  // The in-plane offset from i to j: its length and its direction.
  void InPlane(DWORD i, DWORD j, float& dist, Point3& dir) const {
    Point3 d = Position(j) - Position(i);
    d = d - normal_ * (normal_ % d);
    dist = d.Length();
    dir = d / (dist + kTiny);
  }

  bool BuildEdges();
  void Group();
  void Outline(int begin, int end);
  void SplitPinches(int begin, int end);
  void WalkLoops();
  void JoinLoops(int begin, int end);
  void EmitKeyhole(const std::vector<int>& order, const std::vector<int>& from, const std::vector<int>& to);
  void EnsureVertexRoom(std::size_t n);
  // The loops as they were walked, mapped back to mesh vertices.
  void EmitSequence() {
    for (DWORD v : sequence_) {
      const int corner = static_cast<int>(MeshVertex(v));
      outCorners_.Append(1, &corner);
    }
  }

  Mesh& mesh_;
  Tab<int>& outFaces_;
  Tab<int>& outFaceOffsets_;
  Tab<int>& outCorners_;
  Tab<int>& outCornerOffsets_;

  Mesh work_;                 // copies of the faces with three distinct corners
  DWORD nv_ = 0;
  std::vector<int> origin_;   // per work face: the caller's face
  std::unique_ptr<Edge[], EdgeArrayDelete> edges_;
  int numEdges_ = 0;
  std::vector<DWORD> faceEdge_;          // per work face-edge: its edge, kNone for none
  std::vector<unsigned char> interior_;  // per work face-edge
  std::vector<unsigned char> changed_;   // per work face-edge
  std::vector<int> parent_, first_, last_, next_;
  std::vector<int> polygonFaces_;        // work faces, polygon after polygon

  // Per (possibly temporary) vertex number, for the polygon at hand.
  std::vector<int> count_;
  std::vector<int> slot_;                // two border edges per vertex
  std::vector<unsigned char> visited_;
  std::vector<int> loopOf_;
  std::vector<int> posInLoop_;
  std::vector<unsigned char> pending_;
  std::vector<int> pinchIndex_;
  std::vector<DWORD> tempOrigin_;        // temporary number nv_ + i stands for tempOrigin_[i]
  std::vector<DWORD> border_;            // border vertices of the polygon at hand
  std::vector<BorderEdge> borderEdges_;
  std::vector<DWORD> sequence_;          // the loops, one after the other
  std::vector<int> loopStart_;           // where each loop starts in sequence_, then the total
  std::vector<int> faceStamp_;           // per work face: the pinch walk that visited it
  int stamp_ = 0;
  DWORD start_ = kNone;
  Point3 normal_;
};

void PolygonFinder::EnsureVertexRoom(std::size_t n) {
  if (count_.size() >= n) return;
  count_.resize(n, 0);
  slot_.resize(2 * n, -1);
  visited_.resize(n, 0);
  loopOf_.resize(n, -1);
  posInLoop_.resize(n, -1);
  pending_.resize(n, 0);
  pinchIndex_.resize(n, -1);
}

bool PolygonFinder::BuildEdges() {
  nv_ = static_cast<DWORD>(mesh_.numVerts);
  const int nf = mesh_.numFaces;
  for (int f = 0; f < nf; ++f) {
    const Face& face = mesh_.faces[f];
    if (face.v[0] != face.v[1] && face.v[1] != face.v[2] && face.v[2] != face.v[0]) origin_.push_back(f);
  }
  if (origin_.empty()) return false;
  const int wf = static_cast<int>(origin_.size());
  work_.setNumVerts(static_cast<int>(nv_));
  work_.setNumFaces(wf);
  for (int f = 0; f < wf; ++f) work_.faces[f] = mesh_.faces[origin_[f]];
  int n = 0;
  edges_.reset(BuildUniqueEdgeList(&n, work_));
  numEdges_ = n;
  if (edges_ == nullptr || numEdges_ == 0) return false;

  faceEdge_.assign(static_cast<std::size_t>(3) * wf, kNone);
  for (int e = 0; e < numEdges_; ++e) {
    for (DWORD f : edges_[e].f) {
      if (f == kNone) continue;
      const Face& face = work_.faces[f];
      for (int j = 0; j < 3; ++j) {
        const DWORD a = face.v[j], b = face.v[(j + 1) % 3];
        if (std::min(a, b) == edges_[e].v[0] && std::max(a, b) == edges_[e].v[1]) {
          faceEdge_[3 * f + j] = static_cast<DWORD>(e);
          break;
        }
      }
    }
  }
  return true;
}

void PolygonFinder::Group() {
  const int wf = work_.numFaces;
  interior_.assign(static_cast<std::size_t>(3) * wf, 0);
  changed_.assign(static_cast<std::size_t>(3) * wf, 0);
  parent_.resize(wf);
  first_.resize(wf);
  last_.resize(wf);
  next_.assign(wf, -1);
  for (int f = 0; f < wf; ++f) parent_[f] = first_[f] = last_[f] = f;

  auto faceEdgeOf = [&](DWORD f, int e) {
    for (int j = 0; j < 3; ++j)
      if (faceEdge_[3 * f + j] == static_cast<DWORD>(e)) return j;
    return -1;
  };
  std::vector<int> sides(static_cast<std::size_t>(2) * numEdges_, -1);  // face-edge index of f[0], f[1]
  for (int e = 0; e < numEdges_; ++e) {
    const Edge& edge = edges_[e];
    if (edge.f[0] != kNone) sides[2 * e] = faceEdgeOf(edge.f[0], e);
    if (edge.f[1] != kNone) sides[2 * e + 1] = faceEdgeOf(edge.f[1], e);
  }

  for (int e = 0; e < numEdges_; ++e) {
    const Edge& edge = edges_[e];
    const int j0 = sides[2 * e], j1 = sides[2 * e + 1];
    if (edge.f[1] == kNone || j0 < 0 || j1 < 0) continue;
    const int f0 = static_cast<int>(edge.f[0]), f1 = static_cast<int>(edge.f[1]);
    interior_[3 * f0 + j0] = interior_[3 * f1 + j1] = 1;
    const bool vis0 = Visible(f0, j0), vis1 = Visible(f1, j1);
    if (vis0 != vis1) {
      const int f = vis0 ? f1 : f0, j = vis0 ? j1 : j0;
      SetVisible(f, j, true);
      changed_[3 * f + j] = 1;
    } else if (!vis0) {
      // A cycle of invisible edges reaches a group twice: merge only groups
      // that differ.
      const int g0 = Find(f0), g1 = Find(f1);
      if (g0 != g1) {
        next_[last_[g0]] = first_[g1];
        last_[g0] = last_[g1];
        first_[g1] = -1;
        parent_[g1] = g0;
      }
    }
  }
  for (int fe = 0; fe < 3 * wf; ++fe) {
    if (interior_[fe] || Visible(fe / 3, fe % 3)) continue;
    SetVisible(fe / 3, fe % 3, true);
    changed_[fe] = 1;
  }
  for (int e = 0; e < numEdges_; ++e) {
    const Edge& edge = edges_[e];
    const int j0 = sides[2 * e], j1 = sides[2 * e + 1];
    if (edge.f[1] == kNone || j0 < 0 || j1 < 0) continue;
    const int f0 = static_cast<int>(edge.f[0]), f1 = static_cast<int>(edge.f[1]);
    if (Find(f0) != Find(f1)) continue;
    for (int s = 0; s < 2; ++s) {
      const int f = s == 0 ? f0 : f1, j = s == 0 ? j0 : j1;
      if (!Visible(f, j)) continue;
      SetVisible(f, j, false);
      changed_[3 * f + j] ^= 1;
    }
  }
}

void PolygonFinder::SplitPinches(int begin, int end) {
  // The pinch vertices and, per pinch vertex, the faces of the polygon that
  // use it in polygon order (a counting sort over the polygon's corners).
  std::vector<DWORD> pinches;
  for (DWORD v : border_)
    if (count_[v] >= 4 && count_[v] % 2 == 0) {
      pinchIndex_[v] = static_cast<int>(pinches.size());
      pinches.push_back(v);
    }
  if (pinches.empty()) return;
  std::vector<int> offsets(pinches.size() + 1, 0);
  for (int i = begin; i < end; ++i)
    for (DWORD v : work_.faces[polygonFaces_[i]].v)
      if (pinchIndex_[v] >= 0) ++offsets[pinchIndex_[v] + 1];
  for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
  std::vector<int> users(static_cast<std::size_t>(offsets.back()));
  std::vector<int> fill(offsets.begin(), offsets.end() - 1);
  for (int i = begin; i < end; ++i)
    for (DWORD v : work_.faces[polygonFaces_[i]].v)
      if (pinchIndex_[v] >= 0) users[fill[pinchIndex_[v]]++] = polygonFaces_[i];

  const int polygonSize = end - begin;
  for (std::size_t p = 0; p < pinches.size(); ++p) {
    const DWORD v = pinches[p];
    pinchIndex_[v] = -1;
    const int fans = count_[v] / 2;
    int made = 0;
    ++stamp_;
    for (int u = offsets[p]; u < offsets[p + 1] && made < fans - 1; ++u) {
      int f = users[u];
      if (faceStamp_[f] == stamp_) continue;
      faceStamp_[f] = stamp_;
      int c = work_.faces[f].GetVertIndex(v);
      if (c > 2) continue;
      const int out = c, in = (c + 2) % 3;
      if (!Visible(f, out) && !Visible(f, in)) continue;
      // A fan: from this face around the vertex, away from its visible edge,
      // across invisible edges, to the next visible edge at the vertex.
      const DWORD temp = nv_ + static_cast<DWORD>(tempOrigin_.size());
      tempOrigin_.push_back(v);
      EnsureVertexRoom(temp + 1);
      count_[temp] = 2;
      border_.push_back(temp);
      int cross = Visible(f, out) ? in : out;
      for (int steps = 0; steps < polygonSize; ++steps) {
        work_.faces[f].v[c] = temp;
        if (Visible(f, cross)) break;
        const DWORD e = faceEdge_[3 * f + cross];
        if (e == kNone) break;
        const DWORD nb = edges_[e].f[0] == static_cast<DWORD>(f) ? edges_[e].f[1] : edges_[e].f[0];
        if (nb == kNone || faceStamp_[nb] == stamp_) break;
        faceStamp_[nb] = stamp_;
        f = static_cast<int>(nb);
        c = work_.faces[f].GetVertIndex(v);
        if (c > 2) break;
        cross = faceEdge_[3 * f + c] == e ? (c + 2) % 3 : c;
      }
      ++made;
    }
  }
}

void PolygonFinder::WalkLoops() {
  sequence_.clear();
  loopStart_.clear();
  const std::size_t total = border_.size();
  if (total == 0 || start_ == kNone) {
    loopStart_.push_back(0);
    return;
  }
  auto farEnd = [&](int be, DWORD from) {
    const BorderEdge& e = borderEdges_[static_cast<std::size_t>(be)];
    return e.a == from ? e.b : e.a;
  };
  std::size_t scan = 0;
  DWORD cur = start_, loopFirst = start_;
  int leave = 0;
  loopStart_.push_back(0);
  for (std::size_t step = 0; step < total; ++step) {
    sequence_.push_back(cur);
    visited_[cur] = 1;
    const int be = slot_[2 * cur + leave];
    slot_[2 * cur] = slot_[2 * cur + 1] = -1;
    if (step + 1 == total) break;
    const DWORD nextV = be < 0 ? kNone : farEnd(be, cur);
    if (nextV == kNone || nextV == loopFirst || visited_[nextV]) {
      // Close the loop; the next one starts at the first border vertex not
      // yet visited, along its edge that starts at it.
      while (scan < total && visited_[border_[scan]]) ++scan;
      if (scan == total) break;
      cur = loopFirst = border_[scan];
      loopStart_.push_back(static_cast<int>(sequence_.size()));
      const int s0 = slot_[2 * cur];
      leave = (s0 >= 0 && borderEdges_[static_cast<std::size_t>(s0)].a == cur) ? 0 : 1;
      if (slot_[2 * cur + leave] < 0) leave = 1 - leave;
      continue;
    }
    int entered = slot_[2 * nextV] == be ? 0 : slot_[2 * nextV + 1] == be ? 1 : -1;
    if (entered < 0) {
      const int s0 = slot_[2 * nextV];
      entered = (s0 >= 0 && farEnd(s0, nextV) == cur) ? 0 : 1;
    }
    leave = 1 - entered;
    cur = nextV;
  }
  loopStart_.push_back(static_cast<int>(sequence_.size()));
}

void PolygonFinder::JoinLoops(int begin, int end) {
  const int numLoops = static_cast<int>(loopStart_.size()) - 1;
  auto loopLen = [&](int l) { return loopStart_[l + 1] - loopStart_[l]; };
  auto loopAt = [&](int l, int i) { return sequence_[static_cast<std::size_t>(loopStart_[l] + i)]; };
  for (int l = 0; l < numLoops; ++l)
    for (int i = 0; i < loopLen(l); ++i) {
      const DWORD v = loopAt(l, i);
      if (loopOf_[v] < 0) {
        loopOf_[v] = l;
        posInLoop_[v] = i;
      }
      pending_[v] = 1;
    }

  // The outer loop: the first of largest area about its own centre.
  int outer = 0;
  float outerArea = -1.0f;
  for (int l = 0; l < numLoops; ++l) {
    const int len = loopLen(l);
    Point3 c;
    for (int i = 0; i < len; ++i) c = c + Position(loopAt(l, i));
    c = c / static_cast<float>(len);
    float area = 0.0f;
    for (int i = 0; i < len; ++i)
      area += 0.5f * ((Position(loopAt(l, i)) - c) ^ (Position(loopAt(l, (i + 1) % len)) - c)).Length();
    if (area > outerArea) {
      outerArea = area;
      outer = l;
    }
  }
  for (int i = 0; i < loopLen(outer); ++i) pending_[loopAt(outer, i)] = 0;

  Point3 sum;
  for (int i = begin; i < end; ++i) {
    const Face& face = mesh_.faces[origin_[polygonFaces_[i]]];
    const Point3 p0 = mesh_.verts[face.v[0]];
    sum = sum + ((mesh_.verts[face.v[1]] - p0) ^ (mesh_.verts[face.v[2]] - p0));
  }
  normal_ = sum.Normalize();

  // The chain of bridges, each from the loop the last one reached.
  std::vector<int> order{outer};
  std::vector<int> from, to;  // per bridge: positions in its source and in its target loop
  int src = outer;
  for (int b = 0; b + 1 < numLoops; ++b) {
    float best = HUGE_VALF, shortest = HUGE_VALF;
    DWORD bestV = kNone, bestW = kNone, shortV = kNone, shortW = kNone;
    for (int i = 0; i < loopLen(src); ++i) {
      const DWORD v = loopAt(src, i);
      for (DWORD w : border_) {
        if (!pending_[w]) continue;
        float dvw;
        Point3 dirVW;
        InPlane(v, w, dvw, dirVW);
        if (!(dvw < best)) continue;
        if (dvw < shortest) {
          shortest = dvw;
          shortV = v;
          shortW = w;
        }
        bool crosses = false;
        for (const BorderEdge& e : borderEdges_) {
          if (e.a == v || e.a == w || e.b == v || e.b == w) continue;
          float dab;
          Point3 dirAB;
          InPlane(e.a, e.b, dab, dirAB);
          const Point3 q = Position(e.a) - Position(v);
          const float s0 = q % dirVW;
          const float g = dirAB % dirVW;
          const float t = (g * s0 - q % dirAB) / ((1.0f - g * g) + kEpsilon);
          const float s = t * g + s0;
          if (0.0f < t && t < dab && 0.0f < s && s < dvw) {
            crosses = true;
            break;
          }
        }
        if (crosses) continue;
        best = dvw;
        bestV = v;
        bestW = w;
      }
    }
    if (bestV == kNone) {
      bestV = shortV;
      bestW = shortW;
    }
    if (bestV == kNone) {
      // Distances that do not compare (non-finite positions): take the
      // first pending vertex.
      bestV = loopAt(src, 0);
      for (DWORD w : border_)
        if (pending_[w]) {
          bestW = w;
          break;
        }
      if (bestW == kNone) break;
    }
    borderEdges_.push_back(BorderEdge{bestV, bestW});
    from.push_back(posInLoop_[bestV]);
    to.push_back(posInLoop_[bestW]);
    src = loopOf_[bestW];
    order.push_back(src);
    for (int i = 0; i < loopLen(src); ++i) pending_[loopAt(src, i)] = 0;
  }

  if (order.size() < 2) {
    EmitSequence();
  } else {
    EmitKeyhole(order, from, to);
  }
  for (DWORD v : sequence_) {
    loopOf_[v] = -1;
    posInLoop_[v] = -1;
    pending_[v] = 0;
  }
}

void PolygonFinder::EmitKeyhole(const std::vector<int>& order, const std::vector<int>& from, const std::vector<int>& to) {
  auto loopLen = [&](int l) { return loopStart_[l + 1] - loopStart_[l]; };
  auto loopAt = [&](int l, int i) { return sequence_[static_cast<std::size_t>(loopStart_[l] + i)]; };
  // The keyhole outline: the outer loop, forward through the intermediate
  // loops, all around the last one, and back.
  const int m = static_cast<int>(order.size()) - 1;
  auto emit = [&](DWORD v) {
    const int corner = static_cast<int>(v);
    outCorners_.Append(1, &corner);
  };
  auto at = [&](int k, int i) {
    const int len = loopLen(order[k]);
    return loopAt(order[k], ((i % len) + len) % len);
  };
  std::vector<int> steps(static_cast<std::size_t>(m + 1), 0);
  for (int i = 0; i <= loopLen(order[0]); ++i) emit(MeshVertex(at(0, from[0] + i)));
  for (int k = 1; k < m; ++k) {
    const int len = loopLen(order[k]);
    const int ek = to[k - 1], xk = from[k];
    int st = ((xk - ek) % len + len) % len;
    if (st == 0) {
      // The bridges arrive and leave at one vertex: walk the loop first when
      // its next vertex turns off before the leaving bridge does.
      const DWORD here = at(k, ek);
      float dist;
      Point3 d0, d1, d2;
      InPlane(here, at(k - 1, from[k - 1]), dist, d0);
      InPlane(here, at(k + 1, to[k]), dist, d1);
      InPlane(here, at(k, ek + 1), dist, d2);
      auto turn = [&](const Point3& d) {
        float a = std::acos(std::clamp(d % d0, -1.0f, 1.0f));
        if (((d ^ d0) % normal_) < 0.0f) a = kTwoPi - a;
        return a;
      };
      if (turn(d2) < turn(d1)) st = len;
    }
    steps[static_cast<std::size_t>(k)] = st;
    for (int i = 0; i <= st; ++i) emit(MeshVertex(at(k, ek + i)));
  }
  if (m >= 1)
    for (int i = 0; i <= loopLen(order[m]); ++i) emit(MeshVertex(at(m, to[m - 1] + i)));
  for (int k = m - 1; k >= 1; --k) {
    const int len = loopLen(order[k]);
    for (int i = 0; i <= len - steps[static_cast<std::size_t>(k)]; ++i) emit(MeshVertex(at(k, from[k] + i)));
  }
}

void PolygonFinder::Outline(int begin, int end) {
  border_.clear();
  borderEdges_.clear();
  tempOrigin_.clear();
  start_ = kNone;
  for (int i = begin; i < end; ++i)
    for (DWORD v : work_.faces[polygonFaces_[i]].v) count_[v] = 0;
  for (int i = begin; i < end; ++i) {
    const int f = polygonFaces_[i];
    const Face& face = work_.faces[f];
    for (int j = 0; j < 3; ++j) {
      if (!Visible(f, j)) continue;
      for (DWORD v : {face.v[j], face.v[(j + 1) % 3]})
        if (count_[v]++ == 0) border_.push_back(v);
    }
  }
  SplitPinches(begin, end);

  for (DWORD v : border_) {
    slot_[2 * v] = slot_[2 * v + 1] = -1;
    visited_[v] = 0;
  }
  for (int i = begin; i < end; ++i) {
    const int f = polygonFaces_[i];
    const Face& face = work_.faces[f];
    for (int j = 0; j < 3; ++j) {
      if (!Visible(f, j)) continue;
      const DWORD a = face.v[j], b = face.v[(j + 1) % 3];
      const int be = static_cast<int>(borderEdges_.size());
      borderEdges_.push_back(BorderEdge{a, b});
      for (DWORD v : {a, b}) {
        if (start_ == kNone) start_ = v;
        if (slot_[2 * v] < 0)
          slot_[2 * v] = be;
        else if (slot_[2 * v + 1] < 0)
          slot_[2 * v + 1] = be;
      }
    }
  }
  WalkLoops();
  const int numLoops = static_cast<int>(loopStart_.size()) - 1;
  if (numLoops <= 1) {
    EmitSequence();
  } else {
    JoinLoops(begin, end);
  }
  // The temporary numbers stay in the work copy only: its faces belong to
  // this polygon alone and are not read again.
}

void PolygonFinder::Run() {
  if (!BuildEdges()) return;
  Group();
  const int wf = work_.numFaces;
  polygonFaces_.reserve(static_cast<std::size_t>(wf));
  std::vector<int> polygonStart;
  for (int g = 0; g < wf; ++g) {
    if (parent_[g] != g || first_[g] < 0) continue;
    polygonStart.push_back(static_cast<int>(polygonFaces_.size()));
    for (int f = first_[g]; f >= 0; f = next_[f]) polygonFaces_.push_back(f);
  }
  polygonStart.push_back(static_cast<int>(polygonFaces_.size()));

  outFaces_.SetCount(static_cast<int>(polygonFaces_.size()));
  for (std::size_t i = 0; i < polygonFaces_.size(); ++i) outFaces_[static_cast<int>(i)] = origin_[polygonFaces_[i]];
  outFaceOffsets_.SetCount(static_cast<int>(polygonStart.size()));
  for (std::size_t i = 0; i < polygonStart.size(); ++i) outFaceOffsets_[static_cast<int>(i)] = polygonStart[i];

  EnsureVertexRoom(nv_);
  faceStamp_.assign(static_cast<std::size_t>(wf), 0);
  for (std::size_t p = 0; p + 1 < polygonStart.size(); ++p) {
    const int offset = outCorners_.Count();
    outCornerOffsets_.Append(1, &offset);
    Outline(polygonStart[p], polygonStart[p + 1]);
  }
  const int total = outCorners_.Count();
  outCornerOffsets_.Append(1, &total);
}

}  // namespace

void FindMappingPolygons(Tab<int>& faces, Tab<int>& faceOffsets, Tab<int>& corners, Tab<int>& cornerOffsets,
                         Mesh& mesh) {
  faces.ZeroCount();
  faceOffsets.ZeroCount();
  corners.ZeroCount();
  cornerOffsets.ZeroCount();
  PolygonFinder finder(mesh, faces, faceOffsets, corners, cornerOffsets);
  finder.Run();
}

}  // namespace VornMeshDetail
