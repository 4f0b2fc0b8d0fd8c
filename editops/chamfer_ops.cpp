// Edge chamfer, vertex chamfer and chamfer move. The two chamfers record the
// topology of the cut (vertex copies, caps, corner splits, strips or gaps)
// and leave every copy where its vertex was; they write a slide direction and
// a limit per copy into a MeshChamferData. The move then slides the copies by
// an amount, on the mesh that applying the chamfer's delta gives, as often as
// the caller likes.
//
// Both chamfers work on a side table: four entries per edge of the edge
// list, the pair at 4e + 2k for the edge's end k (0 when the vertex is the
// edge's first end), side 0 holding the copy used by the region before the
// edge and side 1 the copy after it, in the fan order of
// AdjEdgeList::OrderVertEdges (counter-clockwise round a vertex of a
// consistently wound mesh: face i of the fan leaves the vertex along fan edge
// i and comes back along fan edge i + 1).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "barycentric.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_temp_data.h"

namespace {

// The corner c + k of a face, mod 3.
inline int Corner(int c, int k) { return (c + k) % 3; }

// The edge list handed in, or one built for the call and destroyed with this
// holder.
class EdgeListFor {
 public:
  EdgeListFor(const Mesh& mesh, AdjEdgeList* given) : list_(given) {
    if (list_ == nullptr) {
      own_ = std::make_unique<AdjEdgeList>(mesh, 0);
      list_ = own_.get();
    }
  }
  AdjEdgeList& operator*() const { return *list_; }

 private:
  AdjEdgeList* list_;
  std::unique_ptr<AdjEdgeList> own_;
};

class SideTable {
 public:
  explicit SideTable(int edges) : s_(4 * static_cast<std::size_t>(edges > 0 ? edges : 0), UNDEFINED) {}
  DWORD& At(int edge, int end, int side) { return s_[4 * static_cast<std::size_t>(edge) + 2 * end + side]; }
  // Side `side` of edge `edge` at vertex `w`; UNDEFINED for a missing edge.
  DWORD Of(const AdjEdgeList& el, int edge, DWORD w, int side) {
    if (edge < 0 || edge >= el.edges.Count()) return UNDEFINED;
    return At(edge, EndAt(el.edges[edge], w), side);
  }
  static int EndAt(const MEdge& e, DWORD w) { return e.v[0] == w ? 0 : 1; }
  // Side `side` of edge `edge` at its end w.
  DWORD& AtVertex(const AdjEdgeList& el, DWORD edge, DWORD w, int side) {
    return At(static_cast<int>(edge), EndAt(el.edges[static_cast<int>(edge)], w), side);
  }

 private:
  std::vector<DWORD> s_;
};

inline DWORD FarEnd(const MEdge& e, DWORD v) { return e.v[0] == v ? e.v[1] : e.v[0]; }

inline void SetEdgeVisible(Face& f, int edge, bool on) {
  if (on)
    f.flags |= 1u << edge;
  else
    f.flags &= ~(1u << edge);
}

// Clones output vertex v (the chamfers record no deletion, so internal and
// output indices agree) and answers the clone's output index.
DWORD CloneVertex(MeshDelta& d, DWORD v) { return d.PostVIndex(d.VClone(&v, 1)); }

// Grows the chamfer data's vertex tables to the delta's output vertices.
void GrowChamferData(MeshChamferData& data, const MeshDelta& d, int reserve) {
  if (static_cast<DWORD>(data.vdir.Count()) < d.OutVNum())
    data.setNumVerts(static_cast<int>(d.OutVNum()), true, reserve);
}

// Writes dir at map vertex id of a direction table, growing it with zero
// directions to cover the id.
void SetMapDir(Tab<Point3>& dirs, DWORD id, const Point3& dir) {
  if (id == UNDEFINED) return;
  const int need = static_cast<int>(id) + 1;
  if (dirs.Count() < need) {
    const int old = dirs.Count();
    dirs.SetCount(need);
    for (int i = old; i < need; ++i) dirs[i] = Point3(0, 0, 0);
  }
  dirs[static_cast<int>(id)] = dir;
}

// The held map channels of a delta, in the order -2, -1, 0, 1, ...
std::vector<int> HeldChannels(const MeshDelta& d) {
  std::vector<int> out;
  for (int mp = -2; mp < d.mapSupport.GetSize(); ++mp)
    if (d.GetMapSupport(mp)) out.push_back(mp);
  return out;
}

// The mesh's map face of face f in channel mp, when the channel has one whose
// three corners name map vertices; null otherwise.
const TVFace* UsableMapFace(const Mesh& mesh, int mp, DWORD f) {
  if (!mesh.mapSupport(mp) || static_cast<int>(f) >= mesh.getNumMapFaces(mp)) return nullptr;
  const TVFace* tf = &mesh.mapFaces(mp)[f];
  const DWORD nt = static_cast<DWORD>(std::max(0, mesh.getNumMapVerts(mp)));
  for (DWORD t : tf->t)
    if (t >= nt) return nullptr;
  return tf;
}

// The start both chamfers share: the delta reset to the mesh and the
// chamfer data sized to it; false when the set holds nothing to chamfer.
bool StartChamfer(MeshDelta& d, Mesh& mesh, MeshChamferData& data, const BitArray& set) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
  data.InitToMesh(mesh);
  return set.AnyBitSet();
}

// Whether an edge of the edge list names faces and vertices of the delta's
// input; an edge list made for another mesh may hold others, which take no
// part.
inline bool KnownEdge(const MEdge& e, DWORD nv, DWORD nf) {
  return e.f[0] < nf && (e.f[1] == UNDEFINED || e.f[1] < nf) && e.v[1] < nv;
}

// The smoothing groups every face on a vertex's edges has.
DWORD FanGroups(const AdjEdgeList& el, const DWORDTab& vt, const Face* faces, DWORD nf) {
  DWORD group = ~0u;
  for (int i = 0; i < vt.Count(); ++i)
    for (DWORD f : el.edges[vt[i]].f)
      if (f != UNDEFINED && f < nf) group &= faces[f].smGroup;
  return group;
}

// What a chamfer reads: the edge list (given or built), the delta's input
// counts, the mesh's faces and the number of edges.
struct ChamferInput {
  ChamferInput(const MeshDelta& d, const Mesh& mesh, AdjEdgeList* given)
      : held(mesh, given), el(*held), nv(d.vnum), nf(d.fnum), faces(mesh.faces), ne(el.edges.Count()) {}
  EdgeListFor held;
  AdjEdgeList& el;
  const DWORD nv, nf;
  const Face* faces;
  const int ne;
};

}  // namespace

// ---- edge chamfer ------------------------------------------------------------------

void MeshDelta::ChamferEdges(Mesh& mesh, BitArray edgeSet, MeshChamferData& data, AdjEdgeList* edgeList) {
  if (!StartChamfer(*this, mesh, data, edgeSet)) return;
  const ChamferInput in(*this, mesh, edgeList);
  // Plain names for the input's parts (lambdas below capture them, which
  // structured bindings do not allow on every compiler we build with).
  AdjEdgeList& el = in.el;
  const DWORD nv = in.nv, nf = in.nf;
  const Face* const faces = in.faces;
  [[maybe_unused]] const int ne = in.ne;
  // Bits beyond the faces name no edge.
  edgeSet.SetSize(static_cast<int>(3 * nf), 1);
  auto known = [nv, nf](const MEdge& e) { return KnownEdge(e, nv, nf); };

  // Normalise the set: a chosen edge between two faces is selected and
  // visible in both; an open edge is never chamfered. The edges made
  // visible here (shown) and hidden by the corner splits below (hidden) are
  // recorded at the end in one pass over the faces, as recording them in
  // edge order would insert into the middle of the face-change table once
  // per edge.
  std::vector<unsigned char> shown(nf, 0), hidden(nf, 0);
  for (int e = 0; e < ne; ++e) {
    const MEdge& me = el.edges[e];
    if (!known(me) || !me.Selected(faces, edgeSet)) continue;
    if (me.f[1] == UNDEFINED) {
      edgeSet.Clear(static_cast<int>(3 * me.f[0] + faces[me.f[0]].GetEdgeIndex(me.v[0], me.v[1])));
      continue;
    }
    for (DWORD f : me.f) {
      const DWORD k = faces[f].GetEdgeIndex(me.v[0], me.v[1]);
      shown[f] |= static_cast<unsigned char>(1u << k);
      edgeSet.Set(static_cast<int>(3 * f + k));
    }
  }
  esel = edgeSet;
  std::vector<char> chosenEdge(static_cast<std::size_t>(ne), 0);
  for (int e = 0; e < ne; ++e) chosenEdge[e] = known(el.edges[e]) && el.edges[e].Selected(faces, edgeSet) ? 1 : 0;

  SideTable sides(ne);
  std::vector<char> chosen, brk;
  std::vector<Point3> dv;
  std::vector<DWORD> clones;
  const int reserve = static_cast<int>(std::min<DWORD>(nv, 1024)) + 16;
  const int nvLists = std::min(static_cast<int>(nv), el.nverts);

  for (int vi = 0; vi < nvLists; ++vi) {
    const DWORD v = static_cast<DWORD>(vi);
    DWORDTab& vt = el.list[vi];
    bool any = false;
    for (int i = 0; i < vt.Count() && !any; ++i) any = chosenEdge[vt[i]] != 0;
    if (!any) continue;
    el.OrderVertEdges(v, faces);
    const int n = vt.Count();
    chosen.assign(n, 0);
    brk.assign(n, 0);
    dv.assign(n, Point3());
    int nChosen = 0, nBreaks = 0;
    for (int i = 0; i < n; ++i) {
      const MEdge& me = el.edges[vt[i]];
      chosen[i] = chosenEdge[vt[i]];
      brk[i] = chosen[i] || (known(me) && me.Visible(faces)) || me.f[1] == UNDEFINED;
      nChosen += chosen[i];
      nBreaks += brk[i];
      if (known(me)) dv[i] = mesh.verts[FarEnd(me, v)] - mesh.verts[v];
    }
    if (nChosen == 0 || nBreaks < 2) continue;
    auto side = [&](int i, int s) -> DWORD& { return sides.AtVertex(el, vt[i], v, s); };

    // Regions: the first keeps v, every further one gets a clone of its own.
    int lastBreak = n - 1;
    while (!brk[lastBreak]) --lastBreak;
    DWORD cur = UNDEFINED;
    bool lastChosen = chosen[lastBreak] != 0;
    clones.clear();
    auto nextCopy = [&]() {
      if (cur == UNDEFINED) return v;
      const DWORD c = CloneVertex(*this, v);
      clones.push_back(c);
      return c;
    };
    for (int i = 0; i < n; ++i) {
      if (!brk[i]) {
        side(i, 0) = side(i, 1) = cur;
      } else if (chosen[i]) {
        side(i, 0) = cur;
        cur = nextCopy();
        side(i, 1) = cur;
        lastChosen = true;
      } else {
        if (!lastChosen) cur = nextCopy();
        side(i, 0) = side(i, 1) = cur;
        lastChosen = false;
      }
    }
    for (int i = 0; i < n && side(i, 0) == UNDEFINED; ++i) {
      side(i, 0) = cur;
      if (side(i, 1) == UNDEFINED) side(i, 1) = cur;
    }
    GrowChamferData(data, *this, reserve);

    // Slides along the breaks that are not chosen.
    for (int i = 0; i < n; ++i) {
      if (!brk[i] || chosen[i]) continue;
      const DWORD V = side(i, 0);
      const float len = dv[i].Length();
      data.vmax[static_cast<int>(V)] = len;
      if (len != 0.0f) data.vdir[static_cast<int>(V)] = dv[i] / len;
    }

    // Directions and limits next to the chosen edges.
    int prev = lastBreak;
    for (int i = 0; i < n; ++i) {
      if (!brk[i]) continue;
      const Point3 a = dv[prev].Normalize(), b = dv[i].Normalize();
      const int V = static_cast<int>(side(i, 0));
      const int nx = (prev + 1) % n;
      auto flipTest = [&]() {
        if (nx == i) return;
        const Point3 m = a ^ dv[nx], q = a ^ b;
        if (q.LengthSquared() > 0.0001f && m.DotProd(q) < 0.0f) data.vdir[V] = -data.vdir[V];
      };
      if (chosen[i] && !chosen[prev]) {
        const float s = std::max((a ^ b).Length(), 0.0001f);
        data.vmax[V] *= s;
        data.vdir[V] /= s;
        flipTest();
      } else if (chosen[i] && chosen[prev]) {
        const float c = a.DotProd(b);
        const float c2 = 1.0f - c * c;
        const float s = c2 > 0.0f ? std::max(std::sqrt(c2), 0.0001f) : 0.0001f;
        data.vdir[V] = (a + b) / s;
        flipTest();
        const Point3 pn = dv[nx], pl = dv[(i - 1 + n) % n];
        const float l1 = (pn - a * pn.DotProd(a)).Length();
        const float l2 = (pl - b * pl.DotProd(b)).Length();
        data.vmax[V] = std::min(l1, l2);
      } else if (!chosen[i] && chosen[prev]) {
        const float s = std::max((a ^ b).Length(), 0.0001f);
        data.vmax[V] *= s;
        data.vdir[V] /= s;
        flipTest();
        const bool openLast = i == n - 1 && el.edges[vt[i]].f[1] == UNDEFINED;
        if (!openLast) {
          int j = -1;
          for (int k = i + 1; k < n && j < 0; ++k)
            if (brk[k]) j = k;
          for (int k = 0; k < n && j < 0; ++k)
            if (brk[k]) j = k;
          if (chosen[j]) {
            const float s2 = std::max((dv[j].Normalize() ^ b).Length(), 0.0001f);
            const float t = std::min(s, s2);
            data.vmax[V] /= t;
            data.vdir[V] *= t;
          }
        }
      }
      prev = i;
    }

    // A region between two breaks that are not chosen, whose copies slide
    // apart, is split at the fan edge between them nearest to the turn.
    prev = lastBreak;
    for (int i = 0; i < n; ++i) {
      if (!brk[i]) continue;
      const int nx = (prev + 1) % n;
      if (!chosen[i] && !chosen[prev] && nx != i) {
        const DWORD V1 = side(prev, 0), V2 = side(i, 0);
        const Point3 dir1 = data.vdir[static_cast<int>(V1)], dir2 = data.vdir[static_cast<int>(V2)];
        if ((dir1 - dir2).Length() >= 0.001f) {
          int c = -1;
          for (int k = nx; k < i && c < 0; ++k) {
            const float d1 = (dv[k] - dir1).LengthSquared(), d2 = (dv[k] - dir2).LengthSquared();
            if (!(d2 < d1)) continue;
            const int kp = (k - 1 + n) % n;
            if (kp == prev) {
              c = k;
            } else {
              const float e1 = (dv[kp] - dir1).LengthSquared(), e2 = (dv[kp] - dir2).LengthSquared();
              c = e2 > 0.0f && e1 / e2 <= d2 / d1 ? k : kp;
            }
          }
          if (c < 0) c = (i - 1 + n) % n;
          side(c, 1) = V2;
          for (int k = (c + 1) % n; k != i; k = (k + 1) % n) side(k, 0) = side(k, 1) = V2;
        }
      }
      prev = i;
    }

    // Cap: a fan of triangles from v over its clones in creation order.
    const int k = static_cast<int>(clones.size());
    const DWORD src = el.edges[vt[0]].f[0];
    if (k > 1 && src < nf) {
      const DWORD group = FanGroups(el, vt, faces, nf);
      for (int j = 0; j + 1 < k; ++j) {
        FaceCreate rec;
        rec.sourceFace = src;
        rec.face = faces[src];
        rec.face.v[0] = v;
        rec.face.v[1] = clones[j];
        rec.face.v[2] = clones[j + 1];
        rec.face.smGroup = group;
        SetEdgeVisible(rec.face, 0, j == 0);
        SetEdgeVisible(rec.face, 1, true);
        SetEdgeVisible(rec.face, 2, j + 2 == k);
        FCreate(&rec, 1);
        CreateDefaultMapFaces(1);
      }
    }
  }

  // Corners: a corner whose two edges see different copies splits its face.
  for (DWORD f = 0; f < nf; ++f) {
    const Face& mf = faces[f];
    if (mf.v[0] == mf.v[1] || mf.v[1] == mf.v[2] || mf.v[0] == mf.v[2]) continue;
    if (mf.v[0] >= nv || mf.v[1] >= nv || mf.v[2] >= nv) continue;
    int edge[3];
    for (int j = 0; j < 3; ++j) edge[j] = el.FindEdge(mf.v[j], mf.v[Corner(j, 1)]);
    DWORD X[3], Y[3];
    for (int c = 0; c < 3; ++c) {
      const DWORD w = mf.v[c];
      X[c] = sides.Of(el, edge[c], w, 1);
      Y[c] = sides.Of(el, edge[Corner(c, 2)], w, 0);
      if (X[c] == UNDEFINED) X[c] = w;
      if (Y[c] == UNDEFINED) Y[c] = w;
    }
    // The face as the delta outputs it so far.
    Face now = mf;
    now.flags = (now.flags & ~FaceEdgeVisAll) | ((now.flags | shown[f]) & FaceEdgeVisAll);
    for (int c = 0; c < 3; ++c)
      if (X[c] == Y[c] && X[c] != mf.v[c]) {
        DWORD to[3] = {0, 0, 0};
        to[c] = X[c];
        FRemap(f, 1u << c, to);
        now.v[c] = X[c];
      }
    for (int c = 0; c < 3; ++c) {
      if (X[c] == Y[c]) continue;
      Face nfce = now;
      SetEdgeVisible(nfce, c, true);
      SetEdgeVisible(nfce, Corner(c, 1), false);
      nfce.v[c] = Y[c];
      nfce.v[Corner(c, 1)] = X[c];
      // The third corner takes the copy it ends up with in f, also when that
      // corner is split later in this loop; its old vertex would leave a
      // crack where both of its edges moved away.
      nfce.v[Corner(c, 2)] = X[Corner(c, 2)];
      const DWORD of = FClone(nfce, f, 0, nullptr, 1);
      esel.Clear(static_cast<int>(3 * of + c));
      esel.Clear(static_cast<int>(3 * of + Corner(c, 1)));
      CreateDefaultMapFaces(1);
      DWORD to[3] = {0, 0, 0};
      to[c] = X[c];
      FRemap(f, 1u << c, to);
      now.v[c] = X[c];
      const int opp = Corner(c, 2);
      hidden[f] |= static_cast<unsigned char>(1u << opp);
      SetEdgeVisible(now, opp, false);
      esel.Clear(static_cast<int>(3 * PostFIndex(f) + opp));
    }
  }
  std::vector<FaceChange> changes;
  for (DWORD f = 0; f < nf; ++f)
    if (shown[f] | hidden[f]) {
      FaceChange ch;
      ch.fid = f;
      ch.flags = static_cast<DWORD>(shown[f] | hidden[f]);
      ch.val = static_cast<DWORD>(shown[f] & ~hidden[f]);
      changes.push_back(ch);
    }
  FChange(changes.data(), static_cast<int>(changes.size()));

  // Strips along the edges whose copies differ at one end at least.
  for (int e = 0; e < ne; ++e) {
    const MEdge& me = el.edges[e];
    if (!known(me)) continue;
    // An end that was not split (UNDEFINED) reads as the end vertex itself.
    auto at = [&](int end, int s) {
      const DWORD x = sides.At(e, end, s);
      return x == UNDEFINED ? me.v[end] : x;
    };
    const DWORD S0 = at(0, 0), S1 = at(0, 1), S2 = at(1, 0), S3 = at(1, 1);
    if (S0 == S1 && S2 == S3) continue;
    const DWORD f0 = me.f[0];
    Face tmpl = faces[f0];
    if (me.f[1] != UNDEFINED) tmpl.smGroup &= faces[me.f[1]].smGroup;
    const bool sel = chosenEdge[e] != 0;
    const bool vis = me.Visible(faces) != 0;
    const DWORD of0 = PostFIndex(f0);
    auto record = [&](DWORD a, DWORD b, DWORD c, bool vis0, bool vis1, bool vis2) {
      Face face = tmpl;
      face.v[0] = a;
      face.v[1] = b;
      face.v[2] = c;
      SetEdgeVisible(face, 0, vis0);
      SetEdgeVisible(face, 1, vis1);
      SetEdgeVisible(face, 2, vis2);
      const DWORD of = FClone(face, of0, 0, nullptr, 1);
      return of;
    };
    if (S0 == S1) {
      const DWORD of = record(S0, S3, S2, sel || vis, true, sel || vis);
      esel.Set(static_cast<int>(3 * of + 0), sel);
      esel.Clear(static_cast<int>(3 * of + 1));
      esel.Set(static_cast<int>(3 * of + 2), sel);
      CreateDefaultMapFaces(1);
    } else if (S2 == S3) {
      const DWORD of = record(S2, S1, S0, sel || vis, true, sel || vis);
      esel.Set(static_cast<int>(3 * of + 0), sel);
      esel.Clear(static_cast<int>(3 * of + 1));
      esel.Set(static_cast<int>(3 * of + 2), sel);
      CreateDefaultMapFaces(1);
    } else {
      const DWORD a = record(S1, S0, S2, true, false, sel || vis);
      const DWORD b = record(S3, S2, S0, true, false, sel || vis);
      for (DWORD of : {a, b}) {
        esel.Clear(static_cast<int>(3 * of + 0));
        esel.Clear(static_cast<int>(3 * of + 1));
        esel.Set(static_cast<int>(3 * of + 2), sel);
      }
      CreateDefaultMapFaces(2);
    }
  }
}

// ---- vertex chamfer ------------------------------------------------------------------

namespace {

// min / max of two non-negative values, 1 when both are 0.
inline float Ratio(float a, float b) {
  const float hi = std::max(a, b);
  return hi > 0.0f ? std::min(a, b) / hi : 1.0f;
}

// The direction of a map copy at a face corner: none on the colour and
// hidden channels; on texture channels the change of the face's map values
// that moving the corner along the copy's slide direction gives.
Point3 MapCopyDir(int mp, const Point3 p[3], const Point3 t[3], int corner, const Point3& slide) {
  if (mp <= 0) return Point3(0, 0, 0);
  const Point3 b = BaryCoords(p[0], p[1], p[2], p[corner] + slide);
  return t[0] * b.x + t[1] * b.y + t[2] * b.z - t[corner];
}

}  // namespace

void MeshDelta::ChamferVertices(Mesh& mesh, BitArray vertSet, MeshChamferData& data, AdjEdgeList* edgeList) {
  if (!StartChamfer(*this, mesh, data, vertSet)) return;
  const ChamferInput in(*this, mesh, edgeList);
  // Plain names for the input's parts (lambdas below capture them, which
  // structured bindings do not allow on every compiler we build with).
  AdjEdgeList& el = in.el;
  const DWORD nv = in.nv, nf = in.nf;
  const Face* const faces = in.faces;
  [[maybe_unused]] const int ne = in.ne;
  const int nsel = vertSet.NumberSet();
  const int nvLists = std::min(static_cast<int>(nv), el.nverts);
  // Vertices beyond the edge list's tables are never chamfered.
  vertSet.SetSize(nvLists, 1);
  auto chamfered = [&](DWORD u) { return u < static_cast<DWORD>(nvLists) && vertSet[static_cast<int>(u)]; };
  auto known = [nv, nf](const MEdge& e) { return KnownEdge(e, nv, nf); };
  const std::vector<int> channels = HeldChannels(*this);

  SideTable sides(ne);
  std::vector<int> visible;     // fan positions of the visible edges
  std::vector<DWORD> copies;    // their copies, in fan order
  std::vector<float> gapAngle;  // angle between fan edges i and i + 1
  std::vector<Point3> dv;

  for (int vi = 0; vi < nvLists; ++vi) {
    if (!vertSet[vi]) continue;
    const DWORD v = static_cast<DWORD>(vi);
    DWORDTab& vt = el.list[vi];
    int nVis = 0;
    for (int i = 0; i < vt.Count(); ++i) nVis += known(el.edges[vt[i]]) && el.edges[vt[i]].Visible(faces) ? 1 : 0;
    if (vt.Count() == 0 || nVis < 2) {
      vertSet.Clear(vi);
      continue;
    }
    el.OrderVertEdges(v, faces);
    vsel.Set(vi);
    const int n = vt.Count();
    auto side = [&](int i, int s) -> DWORD& { return sides.AtVertex(el, vt[i], v, s); };
    dv.assign(n, Point3());
    visible.clear();
    copies.clear();
    for (int i = 0; i < n; ++i) {
      const MEdge& me = el.edges[vt[i]];
      if (known(me)) dv[i] = mesh.verts[FarEnd(me, v)] - mesh.verts[v];
      if (known(me) && me.Visible(faces)) visible.push_back(i);
    }

    // One copy per visible edge, sliding towards the far end or towards the
    // copy the far end already placed on the edge.
    for (int i : visible) {
      const DWORD c = copies.empty() ? v : CloneVertex(*this, v);
      GrowChamferData(data, *this, nsel);
      const MEdge& me = el.edges[vt[i]];
      const DWORD w = FarEnd(me, v);
      DWORD target = w;
      if (w < v && chamfered(w)) {
        const DWORD placed = sides.At(static_cast<int>(vt[i]), SideTable::EndAt(me, w), 0);
        if (placed != UNDEFINED) target = placed;
      }
      const Point3 to = OutVert(mesh, target) - mesh.verts[v];
      const float len = to.Length();
      data.vmax[static_cast<int>(c)] = len;
      if (len != 0.0f) data.vdir[static_cast<int>(c)] = to / len;
      side(i, 0) = side(i, 1) = c;
      copies.push_back(c);
    }

    // The invisible edges between two visible ones go to the copy before
    // them (cur) up to the edge where the one after them (next) takes over.
    const int m = static_cast<int>(visible.size());
    for (int a = 0; a < m; ++a) {
      const int va = visible[a], vb = visible[(a + 1) % m];
      const DWORD cur = copies[a], next = copies[(a + 1) % m];
      const Point3 dc = data.vdir[static_cast<int>(cur)], dn = data.vdir[static_cast<int>(next)];
      bool flag = false;
      for (int j = (va + 1) % n; j != vb; j = (j + 1) % n) {
        if (flag) {
          side(j, 0) = side(j, 1) = next;
          continue;
        }
        const int jn = (j + 1) % n;
        if (jn == vb) {
          flag = true;
        } else {
          const Point3 p = dv[j], q = dv[jn];
          const float dcp = (p - dc).LengthSquared(), dnp = (p - dn).LengthSquared();
          const float dcq = (q - dc).LengthSquared(), dnq = (q - dn).LengthSquared();
          flag = dnq <= dcq && Ratio(dcp, dnp) >= Ratio(dcq, dnq);
        }
        side(j, 0) = cur;
        side(j, 1) = flag ? next : cur;
      }
    }

    // Cap over the copies, with map copies of the source face's map vertex.
    if (m < 3) continue;
    const DWORD src = el.edges[vt[0]].f[0];
    if (src >= nf) continue;
    const DWORD group = FanGroups(el, vt, faces, nf);
    for (int j = 1; j + 1 < m; ++j) {
      FaceCreate rec;
      rec.sourceFace = src;
      rec.face = faces[src];
      rec.face.v[0] = copies[0];
      rec.face.v[1] = copies[j];
      rec.face.v[2] = copies[j + 1];
      rec.face.smGroup = group;
      rec.face.flags |= FaceEdgeVisAll;
      if (j == 1) {
        if (m > 3) SetEdgeVisible(rec.face, 2, false);
      } else {
        SetEdgeVisible(rec.face, 0, false);
        SetEdgeVisible(rec.face, 2, j + 2 == m);
      }
      FCreate(&rec, 1);
    }
    if (channels.empty()) continue;
    gapAngle.assign(n, 0.0f);
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
      const float c = std::clamp(dv[i].Normalize().DotProd(dv[(i + 1) % n].Normalize()), -1.0f, 1.0f);
      gapAngle[i] = std::acos(c);
      total += gapAngle[i];
    }
    const float scale = total > 0.0 ? static_cast<float>(6.2831855 / total) : 0.0f;
    std::vector<float> angleAt(n, 0.0f);
    float run = 0.0f;
    for (int i = 0; i < n; ++i) angleAt[i] = run += gapAngle[i] * scale;
    const DWORD corner = faces[src].v[0] == v ? 0 : faces[src].v[1] == v ? 1 : 2;
    for (int mp : channels) {
      const TVFace* tf = UsableMapFace(mesh, mp, src);
      if (tf == nullptr || faces[src].v[corner] != v) {
        Map(mp).FCreateDefault(m - 2);
        continue;
      }
      Tab<Point3>* dirs = (mp < 0 || mp < data.NumMapDirs()) ? &data.MDir(mp) : nullptr;
      const DWORD t0 = tf->t[corner];
      const Point3 P = mesh.mapVerts(mp)[t0];
      std::vector<DWORD> ids(static_cast<std::size_t>(m));
      for (int j = 0; j < m; ++j) {
        ids[j] = j == 0 ? t0 : Map(mp).VCreate(&P, 1);
        if (dirs == nullptr) continue;
        Point3 dir(0, 0, 0);
        const float limit = data.vmax[static_cast<int>(copies[j])];
        if (mp >= 1 && limit != 0.0f) {
          const float A = angleAt[visible[j]];
          dir = Point3(std::cos(A), std::sin(A), 0.0f) / limit;
        }
        SetMapDir(*dirs, ids[j], dir);
      }
      for (int j = 1; j + 1 < m; ++j) {
        TVFace cap;
        cap.t[0] = ids[0];
        cap.t[1] = ids[j];
        cap.t[2] = ids[j + 1];
        Map(mp).FCreate(&cap, 1);
      }
    }
  }

  // Halving: two copies sliding towards each other along one edge meet at
  // most in its middle.
  for (int e = 0; e < ne; ++e) {
    const MEdge& me = el.edges[e];
    if (!known(me) || !me.Visible(faces)) continue;
    const DWORD c0 = sides.At(e, 0, 0), c1 = sides.At(e, 1, 0);
    if (c0 == UNDEFINED || c1 == UNDEFINED) continue;
    data.vmax[static_cast<int>(c0)] *= 0.5f;
    data.vmax[static_cast<int>(c1)] *= 0.5f;
  }

  // What one chamfered face corner sees: its face's edges and positions, and
  // the mesh's map values at its corners.
  struct CornerView {
    int leaving = -1, arriving = -1;
    Point3 p[3];
  };
  auto view = [&](const Face& mf, int c) {
    CornerView cv;
    cv.leaving = el.FindEdge(mf.v[c], mf.v[Corner(c, 1)]);
    cv.arriving = el.FindEdge(mf.v[Corner(c, 2)], mf.v[c]);
    for (int k = 0; k < 3; ++k) cv.p[k] = mesh.verts[mf.v[Corner(c, k)]];
    return cv;
  };
  auto mapValues = [&](int mp, const TVFace& tf, int c, Point3 t[3]) {
    for (int k = 0; k < 3; ++k) t[k] = mesh.mapVerts(mp)[tf.t[Corner(c, k)]];
  };
  auto newMapCopy = [&](int mp, const Point3& value, const Point3& dir) {
    const DWORD id = Map(mp).VCreate(&value, 1);
    if (mp < 0 || mp < data.NumMapDirs()) SetMapDir(data.MDir(mp), id, dir);
    return id;
  };
  // Runs fn (f, face, c, u, view) for each corner c of each input face whose
  // vertex u is chamfered, in face and corner order.
  auto EachChamferedCorner = [&](auto&& fn) {
    for (DWORD f = 0; f < nf; ++f) {
      const Face& mf = faces[f];
      if (mf.v[0] >= nv || mf.v[1] >= nv || mf.v[2] >= nv) continue;
      for (int c = 0; c < 3; ++c)
        if (chamfered(mf.v[c])) fn(f, mf, c, mf.v[c], view(mf, c));
    }
  };

  // Corners: each chamfered corner moves onto its copy, and a corner between
  // two copies cuts its face.
  EachChamferedCorner([&](DWORD f, const Face& mf, int c, DWORD u, const CornerView& cv) {
    const DWORD A = sides.Of(el, cv.leaving, u, 1), B = sides.Of(el, cv.arriving, u, 0);
    if (A == UNDEFINED || B == UNDEFINED) return;
    const int c1 = Corner(c, 1), c2 = Corner(c, 2);
    // The copy the far end of the arriving edge uses on it. The cut face
    // takes it as its third corner when it is a clone, and in the map
    // channels a map copy of its own even when it is w itself: the third
    // corner's map vertex may be the one w's cap keeps, which slides with
    // the cap.
    DWORD Wmap = UNDEFINED;
    const DWORD w = mf.v[c2];
    if (A != B && chamfered(w)) Wmap = sides.Of(el, cv.arriving, w, 1);
    const DWORD W = Wmap == w ? UNDEFINED : Wmap;
    if (A != B) {
      Face cut = OutFace(mesh, f);
      cut.v[c] = B;
      cut.v[c1] = A;
      if (W != UNDEFINED) cut.v[c2] = W;
      SetEdgeVisible(cut, c1, false);
      SetEdgeVisible(cut, c, true);
      FClone(cut, f, 0, nullptr, 1);
    }
    if (A != u) {
      DWORD to[3] = {0, 0, 0};
      to[c] = A;
      FRemap(f, 1u << c, to);
    }
    if (A != B) FChange(f, 1u << c2, 0);
    for (int mp : channels) {
      const TVFace* tf = UsableMapFace(mesh, mp, f);
      if (tf == nullptr) {
        if (A != B) Map(mp).FCreateDefault(1);
        continue;
      }
      Point3 t[3];
      mapValues(mp, *tf, c, t);
      const DWORD mA = newMapCopy(mp, t[0], MapCopyDir(mp, cv.p, t, 0, data.vdir[static_cast<int>(A)]));
      if (A != B) {
        const DWORD mB = newMapCopy(mp, t[0], MapCopyDir(mp, cv.p, t, 0, data.vdir[static_cast<int>(B)]));
        DWORD to[3] = {0, 0, 0};
        DWORD flags = (1u << c) | (1u << c1);
        to[c] = mB;
        to[c1] = mA;
        if (Wmap != UNDEFINED) {
          to[c2] = newMapCopy(mp, t[2], MapCopyDir(mp, cv.p, t, 2, data.vdir[static_cast<int>(Wmap)]));
          flags |= 1u << c2;
        }
        Map(mp).FClone(Map(mp).OutFace(mesh.mapFaces(mp), f), flags, to);
      }
      DWORD to[3] = {0, 0, 0};
      to[c] = mA;
      Map(mp).FRemap(f, 1u << c, to);
    }
  });

  // Gaps: an invisible edge whose two sides took different copies is closed
  // by a triangle between them.
  EachChamferedCorner([&](DWORD f, const Face&, int c, DWORD u, const CornerView& cv) {
    const DWORD S0 = sides.Of(el, cv.arriving, u, 0), S1 = sides.Of(el, cv.arriving, u, 1);
    if (S0 == UNDEFINED || S1 == UNDEFINED || S0 == S1) return;
    FaceCreate rec;
    rec.sourceFace = f;
    rec.face = OutFace(mesh, f);
    rec.face.v[c] = S1;
    rec.face.v[Corner(c, 1)] = S0;
    SetEdgeVisible(rec.face, c, true);
    SetEdgeVisible(rec.face, Corner(c, 1), false);
    SetEdgeVisible(rec.face, Corner(c, 2), false);
    FCreate(&rec, 1);
    for (int mp : channels) {
      const TVFace* tf = UsableMapFace(mesh, mp, f);
      if (tf == nullptr) {
        Map(mp).FCreateDefault(1);
        continue;
      }
      Point3 t[3];
      mapValues(mp, *tf, c, t);
      TVFace gap = Map(mp).OutFace(mesh.mapFaces(mp), f);
      gap.t[Corner(c, 1)] = gap.t[c];
      gap.t[c] = newMapCopy(mp, t[0], MapCopyDir(mp, cv.p, t, 0, data.vdir[static_cast<int>(S1)]));
      Map(mp).FCreate(&gap, 1);
    }
  });
}

// ---- chamfer move --------------------------------------------------------------------

void MeshDelta::ChamferMove(Mesh& mesh, MeshChamferData& data, float amount, AdjEdgeList* edgeList) {
  ClearAllOps();
  InitToMesh(mesh);
  if (data.vdir.Count() == 0) return;
  const bool maps = HasMapChannels();
  std::unique_ptr<AdjEdgeList> own;
  AdjEdgeList* el = edgeList;
  if (maps && el == nullptr) {
    own = std::make_unique<AdjEdgeList>(mesh, 0);
    el = own.get();
  }
  const std::vector<int> channels = HeldChannels(*this);
  // Only the vertices both the mesh and the data cover move.
  const int count = std::min({static_cast<int>(vnum), data.vdir.Count(), data.vmax.Count()});
  Tab<DWORD> around;
  for (int v = 0; v < count; ++v) {
    const float limit = data.vmax[v];
    if (limit == 0.0f) continue;
    const float d = amount > limit ? limit : amount;
    Move(v, data.vdir[v] * d);
    if (!maps || v >= el->nverts) continue;
    el->GetFaceList(static_cast<DWORD>(v), around);
    for (int i = 0; i < around.Count(); ++i) {
      const DWORD f = around[i];
      if (f >= static_cast<DWORD>(mesh.numFaces)) continue;
      const Face& face = mesh.faces[f];
      const int k = face.v[0] == static_cast<DWORD>(v) ? 0 : face.v[1] == static_cast<DWORD>(v) ? 1 : 2;
      if (face.v[k] != static_cast<DWORD>(v)) continue;
      for (int mp : channels) {
        if (mp >= data.NumMapDirs() || !mesh.mapSupport(mp) || static_cast<int>(f) >= mesh.getNumMapFaces(mp)) continue;
        const Tab<Point3>& dirs = data.MDir(mp);
        const DWORD t = mesh.mapFaces(mp)[f].t[k];
        if (t >= static_cast<DWORD>(dirs.Count()) || t >= static_cast<DWORD>(mesh.getNumMapVerts(mp))) continue;
        const Point3 dir = dirs[static_cast<int>(t)];
        if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) continue;
        Map(mp).Set(t, mesh.mapVerts(mp)[t] + dir * d);
      }
    }
  }
}
