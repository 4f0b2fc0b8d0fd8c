// MeshDelta::Slice and SliceMesh: a mesh (or the faces of a set) cut along
// a plane, optionally split into two sides that share no vertex, or trimmed
// to what lies on and above the plane.
//
// The slice runs in passes over an edge table of the mesh. The edge pass
// gives every edge that crosses the plane its new vertex (two with split,
// one per side) and, per map channel and per face side of the edge, its new
// map vertices, so that a map edge the two faces share is divided once and
// a seam keeps its two sides apart. With split, an edge running from the
// plane down to the lower side hands the lower side a clone of its
// on-plane end instead. The face pass then re-triangulates every face with
// a cut edge (one cut edge: two faces; two: three), choosing per piece the
// upper or lower copies. Remove deletes what has a corner below.
#include <memory>
#include <vector>

#include "adjacency.h"
#include "mesh.h"
#include "mesh_delta.h"

namespace {

inline int Next(int k) { return (k + 1) % 3; }
inline int Prev(int k) { return (k + 2) % 3; }

// The map data of one channel the delta holds: its arrays and the tables
// of the new map vertices.
struct SliceChannel {
  int mp = 0;
  bool usable = false;  // its faces cover the mesh's and name its map vertices
  const Point3* mv = nullptr;
  const TVFace* mf = nullptr;
  std::vector<DWORD> edge1, edge2;  // entry 2e + s: the map vertex on edge e in the edge's face s
  std::vector<DWORD> clone;         // per map vertex: its clone for the lower side
};

class Slicer {
 public:
  Slicer(Mesh& mesh, MeshDelta& d, bool split, bool remove, const BitArray* faces)
      : mesh_(mesh), d_(d), split_(split && !remove), remove_(remove), faces_(faces) {
    nv_ = static_cast<DWORD>(mesh.numVerts > 0 ? mesh.numVerts : 0);
    nf_ = static_cast<DWORD>(mesh.numFaces > 0 ? mesh.numFaces : 0);
  }
  int Run(const Point3& N, float offset, AdjEdgeList* adjEdges);

 private:
  bool FaceValid(DWORD f) const {
    const Face& fc = mesh_.faces[f];
    return fc.v[0] < nv_ && fc.v[1] < nv_ && fc.v[2] < nv_;
  }
  bool InSet(DWORD f) const { return faces_ == nullptr || (*faces_)[static_cast<int>(f)] != 0; }
  bool Below(DWORD v) const { return dist_[v] < 0; }
  void EdgePass();
  // Re-triangulates the faces with a cut edge; with split, the pieces below
  // take the second copies.
  void FacePass();
  void Remove();
  int NoCut(bool above);
  // The edge of edge j of face f in the table, and f's side of it.
  void EdgeOf(DWORD f, int j, DWORD& e, int& side) const;
  void SetCutEdge(DWORD f, int edge, bool inSet);
  void SetHidden(DWORD f, int edge);
  // New map vertex at q in channel ch.
  DWORD NewMapVert(const SliceChannel& ch, const Point3& q) { return d_.Map(ch.mp).VCreate(&q, 1); }

  Mesh& mesh_;
  MeshDelta& d_;
  bool split_, remove_;
  const BitArray* faces_;
  DWORD nv_ = 0, nf_ = 0;
  std::vector<float> dist_;
  AdjEdgeList* el_ = nullptr;
  std::vector<DWORD> ev1_, ev2_, vclone_;
  std::vector<SliceChannel> channels_;
};

void Slicer::EdgeOf(DWORD f, int j, DWORD& e, int& side) const {
  const Face& fc = mesh_.faces[f];
  const int found = el_->FindEdge(fc.v[j], fc.v[Next(j)]);
  e = static_cast<DWORD>(found);
  side = 0;
  if (e == UNDEFINED || e >= ev1_.size()) {
    e = UNDEFINED;
    return;
  }
  side = el_->edges[found].f[0] == f ? 0 : 1;
}

void Slicer::SetCutEdge(DWORD f, int edge, bool inSet) {
  d_.FChange(f, 1u << edge, inSet ? 1u << edge : 0u);
  d_.esel.Set(static_cast<int>(3 * f) + edge, inSet ? 1 : 0);
}

void Slicer::SetHidden(DWORD f, int edge) { d_.FChange(f, 1u << edge, 0); }

int Slicer::Run(const Point3& N, float offset, AdjEdgeList* adjEdges) {
  // The vertices of the face set (every vertex without one).
  BitArray verts(static_cast<int>(nv_));
  if (faces_ == nullptr) {
    verts.SetAll();
  } else {
    for (DWORD f = 0; f < nf_; ++f) {
      if (!InSet(f)) continue;
      for (DWORD v : mesh_.faces[f].v)
        if (v < nv_) verts.Set(static_cast<int>(v));
    }
  }
  const bool keepSel = (mesh_.meshFlags & MeshFlagKeepVertSelection) != 0;
  dist_.resize(nv_);
  bool above = false, below = false;
  for (DWORD v = 0; v < nv_; ++v) {
    const Point3& p = mesh_.verts[v];
    dist_[v] = (N.y * p.y + N.x * p.x) + N.z * p.z - offset;
    if (!keepSel && dist_[v] == 0) d_.vsel.Set(static_cast<int>(v));
    if (verts[static_cast<int>(v)]) {
      above |= dist_[v] > 0;
      below |= dist_[v] < 0;
    }
  }
  if (!(above && below)) return NoCut(above);

  std::unique_ptr<AdjEdgeList> own;
  if (adjEdges == nullptr) {
    own = std::make_unique<AdjEdgeList>(mesh_, 1);
    adjEdges = own.get();
  }
  el_ = adjEdges;
  const std::size_t ne = static_cast<std::size_t>(el_->edges.Count());
  ev1_.assign(ne, UNDEFINED);
  if (split_) {
    ev2_.assign(ne, UNDEFINED);
    vclone_.assign(nv_, UNDEFINED);
  }
  for (int mp = -2; mp < d_.mapSupport.GetSize(); ++mp) {
    if (!d_.GetMapSupport(mp)) continue;
    SliceChannel ch;
    ch.mp = mp;
    ch.mv = mesh_.mapVerts(mp);
    ch.mf = mesh_.mapFaces(mp);
    const DWORD nmv = static_cast<DWORD>(mesh_.getNumMapVerts(mp) > 0 ? mesh_.getNumMapVerts(mp) : 0);
    ch.usable = ch.mv != nullptr && ch.mf != nullptr && mesh_.getNumMapFaces(mp) >= static_cast<int>(nf_);
    for (DWORD f = 0; ch.usable && f < nf_; ++f)
      for (DWORD t : ch.mf[f].t)
        if (t >= nmv) ch.usable = false;
    if (ch.usable) {
      ch.edge1.assign(2 * ne, UNDEFINED);
      if (split_) {
        ch.edge2.assign(2 * ne, UNDEFINED);
        ch.clone.assign(nmv, UNDEFINED);
      }
    }
    channels_.push_back(std::move(ch));
  }

  EdgePass();
  FacePass();
  if (remove_) Remove();
  return 1;
}

void Slicer::EdgePass() {
  const bool keepSel = (mesh_.meshFlags & MeshFlagKeepVertSelection) != 0;
  for (std::size_t e = 0; e < ev1_.size(); ++e) {
    const MEdge& me = el_->edges[static_cast<int>(e)];
    const DWORD v0 = me.v[0], v1 = me.v[1];
    // An edge table of another mesh is read only where it fits this one.
    if (v0 >= nv_ || v1 >= nv_) continue;
    if ((me.f[0] != UNDEFINED && me.f[0] >= nf_) || (me.f[1] != UNDEFINED && me.f[1] >= nf_)) continue;
    const float d0 = dist_[v0], d1 = dist_[v1];
    if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0)) continue;
    if (faces_ != nullptr && !me.AFaceSelected(*faces_)) continue;
    if (!split_ && (d0 == 0 || d1 == 0)) continue;
    if (!(d0 < 0 || d1 < 0)) continue;
    const float t = -d0 / (d1 - d0);
    const Point3 dv = (mesh_.verts[v1] - mesh_.verts[v0]) * t;
    const bool crossing = d0 != 0 && d1 != 0;
    const DWORD z = d0 == 0 ? v0 : v1;  // the end on the plane, when there is one
    if (crossing) {
      const VertMove m{v0, dv};
      const int selBit = keepSel ? (d_.vsel[static_cast<int>(v0)] && d_.vsel[static_cast<int>(v1)]) : 1;
      ev1_[e] = d_.VClone(&m, 1);
      d_.vsel.Set(static_cast<int>(ev1_[e]), selBit);
      if (split_) {
        ev2_[e] = d_.VClone(&m, 1);
        d_.vsel.Set(static_cast<int>(ev2_[e]), selBit);
      }
    } else {
      if (vclone_[z] == UNDEFINED) vclone_[z] = d_.VClone(&z, 1);
      ev2_[e] = vclone_[z];
    }
    for (SliceChannel& ch : channels_) {
      if (!ch.usable) continue;
      for (int s = 0; s < 2; ++s) {
        const DWORD f = me.f[s];
        if (f == UNDEFINED) continue;
        const Face& fc = mesh_.faces[f];
        const DWORD ka = fc.GetVertIndex(v0), kb = fc.GetVertIndex(v1);
        if (ka == 3 || kb == 3) continue;
        const DWORD ta = ch.mf[f].t[ka], tb = ch.mf[f].t[kb];
        if (s == 1 && me.f[0] != UNDEFINED) {
          const Face& f0 = mesh_.faces[me.f[0]];
          const DWORD ka0 = f0.GetVertIndex(v0), kb0 = f0.GetVertIndex(v1);
          if (ka0 < 3 && kb0 < 3 && ch.mf[me.f[0]].t[ka0] == ta && ch.mf[me.f[0]].t[kb0] == tb) {
            ch.edge1[2 * e + 1] = ch.edge1[2 * e];
            if (split_) ch.edge2[2 * e + 1] = ch.edge2[2 * e];
            continue;
          }
        }
        const Point3 q = ch.mv[ta] * (1 - t) + ch.mv[tb] * t;
        if (crossing) {
          ch.edge1[2 * e + static_cast<std::size_t>(s)] = NewMapVert(ch, q);
          if (split_) ch.edge2[2 * e + static_cast<std::size_t>(s)] = NewMapVert(ch, q);
        } else {
          const DWORD tz = z == v0 ? ta : tb;
          if (ch.clone[tz] == UNDEFINED) ch.clone[tz] = NewMapVert(ch, ch.mv[tz]);
          ch.edge2[2 * e + static_cast<std::size_t>(s)] = ch.clone[tz];
        }
      }
    }
  }
}

void Slicer::FacePass() {
  for (DWORD f = 0; f < nf_; ++f) {
    if (!FaceValid(f)) continue;
    const Face fc = mesh_.faces[f];
    // A face wholly on one side has no cut edge and touches no on-plane
    // vertex: nothing to look up.
    const float d0 = dist_[fc.v[0]], d1 = dist_[fc.v[1]], d2 = dist_[fc.v[2]];
    if ((d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0)) continue;
    const bool inSet = InSet(f);
    DWORD e[3];
    int side[3], cut = 0;
    bool hasZero = false, hasNeg = false;
    for (int j = 0; j < 3; ++j) {
      EdgeOf(f, j, e[j], side[j]);
      if (e[j] != UNDEFINED && ev1_[e[j]] != UNDEFINED) ++cut;
      hasZero |= dist_[fc.v[j]] == 0;
      hasNeg |= dist_[fc.v[j]] < 0;
    }
    auto isCut = [&](int j) { return e[j] != UNDEFINED && ev1_[e[j]] != UNDEFINED; };
    // With split: the clone the lower side uses of the vertex (map vertex)
    // at corner k when it lies on the plane.
    auto lowerClone = [&](int k) { return split_ && dist_[fc.v[k]] == 0 ? vclone_[fc.v[k]] : UNDEFINED; };
    auto lowerMapClone = [&](const SliceChannel& ch, int k) {
      return split_ && dist_[fc.v[k]] == 0 ? ch.clone[ch.mf[f].t[k]] : UNDEFINED;
    };
    // Whether a piece of the face that keeps corner k lies below (it then
    // takes the second copies; only with split).
    auto low = [&](int k) { return split_ && Below(fc.v[k]); };
    // The crossing vertex (map vertex) of cut edge j for a piece on that side.
    auto pick = [&](int j, bool lower) { return lower ? ev2_[e[j]] : ev1_[e[j]]; };
    auto pickMap = [&](const SliceChannel& ch, int j, bool lower) {
      const std::size_t at = 2 * e[j] + static_cast<std::size_t>(side[j]);
      return lower ? ch.edge2[at] : ch.edge1[at];
    };
    if (cut == 0) {
      // A face below that touches the plane takes the clones of its corners
      // there (only with split).
      if (!(split_ && hasZero && hasNeg)) continue;
      DWORD v[3] = {0, 0, 0}, mask = 0;
      for (int k = 0; k < 3; ++k)
        if (lowerClone(k) != UNDEFINED) {
          v[k] = lowerClone(k);
          mask |= 1u << k;
        }
      if (mask == 0) continue;
      d_.FRemap(f, mask, v);
      for (SliceChannel& ch : channels_) {
        if (!ch.usable) continue;
        DWORD t[3] = {0, 0, 0}, tm = 0;
        for (int k = 0; k < 3; ++k)
          if ((mask & (1u << k)) && lowerMapClone(ch, k) != UNDEFINED) {
            t[k] = lowerMapClone(ch, k);
            tm |= 1u << k;
          }
        if (tm != 0) d_.Map(ch.mp).FRemap(f, tm, t);
      }
      continue;
    }
    if (cut == 3) continue;
    if (cut == 1) {
      // Edge c is cut at M; corner c+2 lies on the plane (or, for a face
      // outside the set, anywhere). New face (M, v_c+1, v_c+2); f becomes
      // (v_c, M, v_c+2).
      int c = 0;
      while (!isCut(c)) ++c;
      const bool newLow = low(Next(c)), fLow = low(c);
      const DWORD zc = lowerClone(Prev(c));
      DWORD v[3] = {0, 0, 0};
      DWORD mask = 1u << c;
      v[c] = pick(c, newLow);
      if (newLow && zc != UNDEFINED) {
        v[Prev(c)] = zc;
        mask |= 1u << Prev(c);
      }
      const DWORD nf = d_.FClone(fc, f, mask, v, 0);
      SetCutEdge(nf, Prev(c), inSet);
      DWORD r[3] = {0, 0, 0};
      DWORD rmask = 1u << Next(c);
      r[Next(c)] = pick(c, fLow);
      if (fLow && zc != UNDEFINED) {
        r[Prev(c)] = zc;
        rmask |= 1u << Prev(c);
      }
      d_.FRemap(f, rmask, r);
      SetCutEdge(f, Next(c), inSet);
      for (SliceChannel& ch : channels_) {
        MapDelta& md = d_.Map(ch.mp);
        if (!ch.usable) {
          md.FCreateDefault(1);
          continue;
        }
        const DWORD tz = lowerMapClone(ch, Prev(c));
        DWORD t[3] = {0, 0, 0};
        t[c] = pickMap(ch, c, newLow);
        DWORD tmask = 1u << c;
        if ((mask & (1u << Prev(c))) && tz != UNDEFINED) {
          t[Prev(c)] = tz;
          tmask |= 1u << Prev(c);
        }
        md.FClone(ch.mf[f], tmask, t);
        DWORD q[3] = {0, 0, 0};
        q[Next(c)] = pickMap(ch, c, fLow);
        DWORD qmask = 1u << Next(c);
        if ((rmask & (1u << Prev(c))) && tz != UNDEFINED) {
          q[Prev(c)] = tz;
          qmask |= 1u << Prev(c);
        }
        md.FRemap(f, qmask, q);
      }
      continue;
    }
    // Two cut edges, u uncut: A on edge u+1, B on edge u+2. New faces
    // (B, v_u+1, A) and (v_u, v_u+1, B); f becomes (B, A, v_u+2).
    int u = 0;
    while (isCut(u)) ++u;
    const bool newLow = low(Next(u)), fLow = low(Prev(u));
    // Without split the new faces take f's face selection; with split the
    // bits stay clear.
    const int fsel = split_ ? 0 : d_.fsel[static_cast<int>(f)];
    DWORD v[3] = {0, 0, 0};
    v[u] = pick(Prev(u), newLow);
    v[Prev(u)] = pick(Next(u), newLow);
    const DWORD n1 = d_.FClone(fc, f, (1u << u) | (1u << Prev(u)), v, 0);
    SetCutEdge(n1, Prev(u), inSet);
    SetHidden(n1, u);
    d_.fsel.Set(static_cast<int>(n1), fsel);
    DWORD w[3] = {0, 0, 0};
    w[Prev(u)] = pick(Prev(u), newLow);
    const DWORD n2 = d_.FClone(fc, f, 1u << Prev(u), w, 0);
    SetHidden(n2, Next(u));
    d_.fsel.Set(static_cast<int>(n2), fsel);
    DWORD r[3] = {0, 0, 0};
    r[u] = pick(Prev(u), fLow);
    r[Next(u)] = pick(Next(u), fLow);
    d_.FRemap(f, (1u << u) | (1u << Next(u)), r);
    SetCutEdge(f, u, inSet);
    for (SliceChannel& ch : channels_) {
      MapDelta& md = d_.Map(ch.mp);
      if (!ch.usable) {
        md.FCreateDefault(2);
        continue;
      }
      DWORD t[3] = {0, 0, 0};
      t[u] = pickMap(ch, Prev(u), newLow);
      t[Prev(u)] = pickMap(ch, Next(u), newLow);
      md.FClone(ch.mf[f], (1u << u) | (1u << Prev(u)), t);
      DWORD t2[3] = {0, 0, 0};
      t2[Prev(u)] = pickMap(ch, Prev(u), newLow);
      md.FClone(ch.mf[f], 1u << Prev(u), t2);
      DWORD t3[3] = {0, 0, 0};
      t3[u] = pickMap(ch, Prev(u), fLow);
      t3[Next(u)] = pickMap(ch, Next(u), fLow);
      md.FRemap(f, (1u << u) | (1u << Next(u)), t3);
    }
  }
}

void Slicer::Remove() {
  // Every face, input or created, with a corner on an input vertex below
  // the plane (the corners the cut re-pointed lie on it).
  BitArray dead(static_cast<int>(d_.OutFNum()));
  for (DWORD f = 0; f < d_.OutFNum(); ++f) {
    const Face fr = d_.OutFace(mesh_, f);
    if (f < nf_ && !FaceValid(f)) {
      bool low = false;
      for (DWORD v : mesh_.faces[f].v)
        if (v < nv_ && Below(v)) low = true;
      if (low) dead.Set(static_cast<int>(f));
      continue;
    }
    for (DWORD v : fr.v)
      if (v < nv_ && Below(v)) {
        dead.Set(static_cast<int>(f));
        break;
      }
  }
  d_.FDelete(dead);
  BitArray low(static_cast<int>(nv_));
  for (DWORD v = 0; v < nv_; ++v)
    if (Below(v)) low.Set(static_cast<int>(v));
  d_.VDelete(low);
}

int Slicer::NoCut(bool above) {
  if (above || !remove_) {
    d_.ClearAllOps();
    d_.InitToMesh(mesh_);
    return 0;
  }
  if (faces_ == nullptr) {
    BitArray all(static_cast<int>(nf_));
    all.SetAll();
    d_.FDelete(all);
    BitArray allV(static_cast<int>(nv_));
    allV.SetAll();
    d_.VDelete(allV);
    return 1;
  }
  // The faces of the set go, and the vertices only they use. Both
  // deletions take mesh indices and translate them past what the delta has
  // deleted already, so the vertex deletion finds the set's faces gone and
  // deletes no other (every face on those vertices is in the set).
  BitArray dead(static_cast<int>(nf_));
  BitArray verts(static_cast<int>(nv_));
  for (DWORD f = 0; f < nf_; ++f)
    if (InSet(f)) {
      dead.Set(static_cast<int>(f));
      for (DWORD v : mesh_.faces[f].v)
        if (v < nv_) verts.Set(static_cast<int>(v));
    }
  for (DWORD f = 0; f < nf_; ++f)
    if (!InSet(f))
      for (DWORD v : mesh_.faces[f].v)
        if (v < nv_) verts.Clear(static_cast<int>(v));
  d_.DeleteFaceSet(mesh_, dead);
  d_.DeleteVertSet(mesh_, verts);
  return 1;
}

}  // namespace

int MeshDelta::Slice(Mesh& mesh, Point3 N, float offset, bool split, bool remove, BitArray* faces,
                     AdjEdgeList* adjEdges) {
  ClearAllOps();
  InitToMesh(mesh);
  Slicer slicer(mesh, *this, split, remove, faces);
  return slicer.Run(N, offset, adjEdges);
}

int SliceMesh(Mesh& mesh, Point3 N, float offset, bool split, bool remove, AdjEdgeList* adjEdges) {
  MeshDelta d;
  BitArray* faces = mesh.selLevel == MESH_FACE ? &mesh.FaceSel() : nullptr;
  const int result = d.Slice(mesh, N, offset, split, remove, faces, adjEdges);
  if (result != 0) d.Apply(mesh);
  return result;
}
