// MeshDelta::Cut: a cut drawn across the surface from a point on one edge
// to a point on another, walking face to face along the plane through both
// points that contains the given normal.
//
// The walk works in the cut frame: x runs along the cut from the start
// point, y is the signed distance from the cut plane, z the height along the
// normal. Every input vertex gets its frame coordinates once; the vertices
// the cut makes get none, which is how the walk tells the faces behind it
// (a corner made by the cut) from the face ahead (both far corners input
// vertices). Each vertex that takes part keeps a list of the faces around
// it that lie in the band of the cut, kept up to date as faces change
// corners, so the walk never needs an edge table.
//
// Two copies of the current cut vertex are carried, c1 above the plane and
// c2 below; they are one vertex unless the cut splits the mesh. Each step
// of the walk crosses one face: to an existing vertex that lies in the
// plane (vertex step), across the inside of the opposite edge (divide
// step), or, when that edge is an invisible diagonal, by turning the
// diagonal so that it runs from the current vertex (turn step). The
// diagonals turned that way are turned once more after the walk, when they
// still are invisible, so that the faces beside the cut are not left as
// slivers.
#include <cmath>
#include <vector>

#include "debug_print.h"
#include "mesh.h"
#include "matrix3.h"
#include "mesh_delta.h"

namespace VornMeshDetail {

// Removes the first occurrence of `value` from `tab`; nothing when absent.
void RemoveTabEntry(Tab<DWORD>& tab, DWORD value) {
  for (int i = 0; i < tab.Count(); ++i)
    if (tab[i] == value) {
      tab.Delete(i, 1);
      return;
    }
}

}  // namespace VornMeshDetail

namespace {

using VornMeshDetail::RemoveTabEntry;

constexpr float kMinCutLength = 0.001f;  // shorter cuts (seen along the normal) are refused
constexpr float kBand = 0.01f;           // faces this far outside the cut's box take part
constexpr float kInPlane = 1e-4f;        // |y| below this: the vertex lies in the cut plane
constexpr float kEndSnap = 0.001f;       // a crossing this close (as a fraction) to an end vertex uses it

inline int Next(int k) { return (k + 1) % 3; }
inline int Prev(int k) { return (k + 2) % 3; }

// The edge index joining corner positions p and q (adjacent positions).
inline int EdgeOf(int p, int q) { return Next(p) == q ? p : q; }

inline int CornerOf(const Face& f, DWORD v) {
  for (int k = 0; k < 3; ++k)
    if (f.v[k] == v) return k;
  return 3;
}

inline void AddTo(Tab<DWORD>& tab, DWORD f) { tab.Append(1, &f, 4); }

// One walk: the frame coordinates, the face lists, the current vertices and
// their map vertices, and the diagonals left for the turning pass.
class CutWalk {
 public:
  CutWalk(Mesh& mesh, MeshDelta& d, bool divideOther, bool split)
      : mesh_(mesh), d_(d), divideOther_(divideOther), split_(split) {
    nv_ = static_cast<DWORD>(mesh.numVerts > 0 ? mesh.numVerts : 0);
    nf_ = static_cast<DWORD>(mesh.numFaces > 0 ? mesh.numFaces : 0);
    for (int mp = -2; mp < d.mapSupport.GetSize(); ++mp) {
      if (!d.GetMapSupport(mp)) continue;
      Channel ch;
      ch.mp = mp;
      ch.mv = mesh.mapVerts(mp);
      // A channel whose face array does not cover the faces (or that has no
      // vertex array) is not divided: its new faces take default map faces,
      // filled in when the delta is applied.
      ch.usable = ch.mv != nullptr && mesh.mapFaces(mp) != nullptr &&
                  mesh.getNumMapFaces(mp) >= static_cast<int>(nf_);
      channels_.push_back(ch);
    }
  }

  DWORD Run(DWORD e1, float p1, DWORD e2, float p2, const Point3& normal);

 private:
  struct Channel {
    int mp = 0;
    const Point3* mv = nullptr;
    bool usable = false;
    DWORD up = UNDEFINED, lo = UNDEFINED;          // current map vertices (with c1, with c2)
    DWORD prevUp = UNDEFINED, prevLo = UNDEFINED;  // the same at the start of the step
  };

  Face Rec(DWORD f) const { return d_.OutFace(mesh_, f); }
  TVFace MapRec(const Channel& ch, DWORD f) const { return d_.Map(ch.mp).OutFace(mesh_.mapFaces(ch.mp), f); }
  Point3 MV(const Channel& ch, DWORD id) const { return d_.Map(ch.mp).OutVert(ch.mv, id); }
  DWORD NewMapVert(const Channel& ch, const Point3& p) { return d_.Map(ch.mp).VCreate(&p, 1); }
  const Point3& Loc(DWORD v) const { return local_[static_cast<int>(v)]; }
  bool IsInput(DWORD v) const { return v < nv_; }

  // A new vertex: a clone of `src` displaced by `dv`, with an empty list.
  DWORD CloneAt(DWORD src, const Point3& dv) {
    VertMove m{src, dv};
    const DWORD v = d_.VClone(&m, 1);
    lists_.emplace_back();
    return v;
  }
  void SetVis(DWORD f, int edge, bool vis) {
    d_.FChange(f, 1u << edge, vis ? 1u << edge : 0u);
  }
  void SetSel(DWORD f, int edge, bool on) { d_.esel.Set(static_cast<int>(3 * f) + edge, on ? 1 : 0); }
  bool Sel(DWORD f, int edge) const { return d_.esel[static_cast<int>(3 * f) + edge] != 0; }
  // A clone of `face` (source f, selection copied) with the corners of
  // `mask` taken from `v`; its edge-selection bits are the ones f had
  // before this step (`sel`), not the ones the step set since.
  DWORD CloneFace(const Face& face, DWORD f, DWORD mask, const DWORD* v, const bool* sel) {
    // A created face's copy takes the input face that one came from, whose
    // per-face data both carry.
    const DWORD src = f < nf_ ? f : d_.fCreate[static_cast<int>(f - nf_)].sourceFace;
    const DWORD nfc = d_.FClone(face, src, mask, v, 1);
    d_.fsel.Set(static_cast<int>(nfc), d_.fsel[static_cast<int>(f)]);
    for (int e = 0; e < 3; ++e) SetSel(nfc, e, sel[e]);
    return nfc;
  }
  void SelBits(DWORD f, bool* sel) const {
    for (int e = 0; e < 3; ++e) sel[e] = Sel(f, e);
  }
  void AddToCorners(DWORD f) {
    const Face fr = Rec(f);
    for (DWORD v : fr.v)
      if (v < lists_.size()) AddTo(lists_[v], f);
  }
  void Move(DWORD f, DWORD from, DWORD to) {
    RemoveTabEntry(lists_[from], f);
    AddTo(lists_[to], f);
  }
  // The created faces of a step in a channel that is not divided get
  // default map faces: one, and one more when the face across was divided.
  void DefaultMapFaces(const Channel& ch, DWORD across) {
    d_.Map(ch.mp).FCreateDefault(across != UNDEFINED ? 2 : 1);
  }
  // Map vertex `taken` moved into a face from the face beside it, where
  // the two faces have `mine` and `theirs` at a vertex they share: across a
  // seam (they differ, by a non-zero offset) a new map vertex at taken plus
  // that offset; else `taken` itself. Vertex colours (channel 0) are taken
  // across unchanged.
  DWORD AcrossSeam(const Channel& ch, DWORD taken, DWORD mine, DWORD theirs) {
    if (ch.mp == 0 || mine == theirs) return taken;
    const Point3 o = MV(ch, mine) - MV(ch, theirs);
    return o == Point3() ? taken : NewMapVert(ch, MV(ch, taken) + o);
  }
  // The map vertices of a new cut point at (1 - w) a + w b: the current
  // upper one, and a second (the lower) with split.
  void NewCutMapVerts(Channel& ch, DWORD a, DWORD b, float w) {
    const Point3 q = MV(ch, a) * (1 - w) + MV(ch, b) * w;
    ch.up = NewMapVert(ch, q);
    ch.lo = split_ ? NewMapVert(ch, q) : ch.up;
  }

  // The point where the plane leaves a face through its far side, seen from
  // the edge (a, b) it enters by: the third corner o itself when it lies in
  // the plane, else the crossing of the edge from o to the end on the other
  // side.
  Point3 ExitPoint(DWORD a, DWORD b, DWORD o) const;
  Point3 Crossing(DWORD a, DWORD b) const {
    const Point3 &pa = Loc(a), &pb = Loc(b);
    return pa + (pb - pa) * (-pa.y / (pb.y - pa.y));
  }

  bool StartInsideEdge(DWORD F, int j, float q);
  void VertexStep(DWORD F, int k, DWORD c, DWORD W);
  void DivideStep(DWORD F, const Face& fF, int k, DWORD H, DWORD Lo, float t, float X, DWORD G);
  void TurnStep(DWORD F, const Face& fF, int k, DWORD c, DWORD H, DWORD Lo, DWORD G);
  void TurningPass();

  Mesh& mesh_;
  MeshDelta& d_;
  bool divideOther_, split_;
  DWORD nv_ = 0, nf_ = 0;
  float len_ = 0;  // the cut length L
  Tab<Point3> local_;
  std::vector<Tab<DWORD>> lists_;
  std::vector<Channel> channels_;
  std::vector<DWORD> diagonals_;
  DWORD c1_ = UNDEFINED, c2_ = UNDEFINED;
  float curX_ = 0;
};

Point3 CutWalk::ExitPoint(DWORD a, DWORD b, DWORD o) const {
  if (Loc(o).y == 0) return Loc(o);
  return Loc(o).y * Loc(a).y > 0 ? Crossing(b, o) : Crossing(a, o);
}

DWORD CutWalk::Run(DWORD e1, float p1, DWORD e2, float p2, const Point3& normal) {
  // Ends on faces the mesh has, whose corners name vertices.
  const DWORD f1 = e1 / 3, f2 = e2 / 3;
  if (e1 == UNDEFINED || e2 == UNDEFINED || f1 >= nf_ || f2 >= nf_) return UNDEFINED;
  const Face& F1 = mesh_.faces[f1];
  const Face& F2 = mesh_.faces[f2];
  for (int k = 0; k < 3; ++k)
    if (!IsInput(F1.v[k]) || !IsInput(F2.v[k])) return UNDEFINED;
  const int j1 = static_cast<int>(e1 % 3), j2 = static_cast<int>(e2 % 3);
  const DWORD a1 = F1.v[j1], b1 = F1.v[Next(j1)];
  const Point3 P1 = mesh_.verts[a1] * (1 - p1) + mesh_.verts[b1] * p1;
  const Point3 P2 = mesh_.verts[F2.v[j2]] * (1 - p2) + mesh_.verts[F2.v[Next(j2)]] * p2;

  // The frame: columns X, Y and the normal.
  const Point3 D = P2 - P1;
  const Point3 Dp = D - normal * (D % normal);
  len_ = Dp.FLength();
  if (!(len_ >= kMinCutLength)) return UNDEFINED;
  const Point3 X = Dp / len_;
  const Point3 Y = normal ^ X;
  const Matrix3 frame(Point3(X.x, Y.x, normal.x), Point3(X.y, Y.y, normal.y), Point3(X.z, Y.z, normal.z),
                      Point3(-(P1 % X), -(P1 % Y), -(P1 % normal)));
  const float L = len_;

  local_.SetCount(static_cast<int>(nv_));
  for (DWORD v = 0; v < nv_; ++v) local_[static_cast<int>(v)] = frame.PointTransform(mesh_.verts[v]);

  // The faces in the band around the cut, in increasing order.
  lists_.assign(nv_, Tab<DWORD>());
  for (DWORD f = 0; f < nf_; ++f) {
    const Face& fc = mesh_.faces[f];
    if (!IsInput(fc.v[0]) || !IsInput(fc.v[1]) || !IsInput(fc.v[2])) continue;
    bool xLo = false, xHi = false, yLo = false, yHi = false;
    for (DWORD v : fc.v) {
      const Point3& p = Loc(v);
      xLo |= p.x > -kBand;
      xHi |= p.x < L + kBand;
      yLo |= p.y > -kBand;
      yHi |= p.y < kBand;
    }
    if (xLo && xHi && yLo && yHi)
      for (DWORD v : fc.v) AddTo(lists_[v], f);
  }

  // The start face.
  DWORD F = f1;
  int j = j1;
  float q = p1;
  if (p1 > 0 && p1 < 1 && Loc(a1).y * Loc(b1).y < 0) {
    const Point3 ef = ExitPoint(a1, b1, F1.v[Prev(j1)]);
    const bool fq = ef.x > 0;
    const DWORD g = MeshDelta::FindOtherCommonFace(f1, lists_[a1], lists_[b1]);
    if (g != UNDEFINED) {
      const Face fg = Rec(g);
      const int ka = CornerOf(fg, a1), kb = CornerOf(fg, b1);
      if (ka < 3 && kb < 3 && ka != kb) {
        const int k = EdgeOf(ka, kb);
        const Point3 eg = ExitPoint(a1, b1, fg.v[Prev(k)]);
        if (eg.x > 0 && (!fq || eg.z / eg.x > ef.z / ef.x)) {
          F = g;
          j = k;
          // The fraction from the edge's start corner in g.
          q = fg.v[k] == a1 ? p1 : 1 - p1;
        }
      }
    }
  } else {
    const DWORD sv = p1 <= 0 ? a1 : b1;
    F = d_.FindCutFaceAtVert(mesh_, lists_[sv], local_, sv, Loc(sv).x);
    if (F == UNDEFINED) return UNDEFINED;
    j = CornerOf(Rec(F), sv);
    q = 0;
  }

  // The start step.
  if (q <= 0 || q >= 1) {
    const Face fF = Rec(F);
    const int kc = q <= 0 ? j : Next(j);
    c1_ = c2_ = fF.v[kc];
    for (Channel& ch : channels_)
      ch.up = ch.lo = ch.usable ? MapRec(ch, F).t[kc] : UNDEFINED;
  } else if (!StartInsideEdge(F, j, q)) {
    return UNDEFINED;
  }
  curX_ = 0;
  bool prevTurn = false;
  bool reachedEnd = false;
  const bool endsAtVertex = p2 == 0 || p2 == 1;
  const DWORD cap = 4 * nf_;
  DWORD iterations = 0;

  while (curX_ < L - kMinCutLength) {
    if (++iterations > cap) break;
    for (Channel& ch : channels_) {
      ch.prevUp = ch.up;
      ch.prevLo = ch.lo;
    }
    DWORD c = c1_;
    DWORD Fw = d_.FindCutFaceAtVert(mesh_, lists_[c1_], local_, c1_, curX_);
    if (Fw == UNDEFINED && c2_ != c1_) {
      c = c2_;
      Fw = d_.FindCutFaceAtVert(mesh_, lists_[c2_], local_, c2_, curX_);
    }
    if (Fw == UNDEFINED) break;
    const Face fF = Rec(Fw);
    const int k = CornerOf(fF, c);
    if (k == 3) break;
    const DWORD a = fF.v[Next(k)], b = fF.v[Prev(k)];
    if (!IsInput(a) || !IsInput(b)) {
      DebugPrint("MeshDelta::Cut: internal error\n");
      break;
    }
    if (Loc(a).y * Loc(b).y > 0) break;
    const DWORD H = Loc(a).y >= Loc(b).y ? a : b;
    const DWORD Lo = H == a ? b : a;
    const Point3 &pH = Loc(H), &pLo = Loc(Lo);

    DWORD W = UNDEFINED;
    float Xc = 0, t = 0;
    bool stop = false;
    if (std::fabs(pH.y) < kInPlane && std::fabs(pLo.y) < kInPlane) {
      W = pH.x > pLo.x ? H : Lo;
      if (curX_ >= Loc(W).x) break;
    } else {
      t = pH.y / (pH.y - pLo.y);
      Xc = pH.x + t * (pLo.x - pH.x);
      bool upperInPlane = std::fabs(pH.y) < kInPlane;
      if (Xc > L - kMinCutLength && endsAtVertex) {
        if (t < kEndSnap) {
          upperInPlane = true;
        } else if (t > 1 - kEndSnap) {
          W = Lo;
          stop = curX_ > pLo.x;
        }
      }
      if (W == UNDEFINED) {
        if (std::fabs(pLo.y) < kInPlane) {
          W = Lo;
          stop = curX_ > pLo.x;
        } else if (upperInPlane) {
          W = H;
          stop = curX_ > pH.x;
        }
      }
      if (stop) break;
    }
    if (W != UNDEFINED) Xc = Loc(W).x;
    // The walk ends at c when the next point would lie farther beyond the
    // end than c lies before it, and whenever it would lie beyond the end
    // point: a crossing past the end is not the end point (the plane meets
    // the surface at x = L elsewhere first), and the faces past the band
    // that it would divide are not in the lists, so their edge would keep a
    // T-junction.
    if (Xc - L > L - curX_ || Xc > L + kMinCutLength) {
      reachedEnd = true;
      break;
    }
    if (W != UNDEFINED) {
      VertexStep(Fw, k, c, W);
      prevTurn = false;
      continue;
    }
    DWORD G = UNDEFINED;
    if (divideOther_ || Xc < L - kMinCutLength) G = MeshDelta::FindOtherCommonFace(Fw, lists_[b], lists_[a]);
    const bool diagonalHidden = (fF.flags & (1u << Next(k))) == 0;
    if (!prevTurn && diagonalHidden && G != UNDEFINED && Xc < L - kMinCutLength) {
      TurnStep(Fw, fF, k, c, H, Lo, G);
      prevTurn = true;
    } else {
      DivideStep(Fw, fF, k, H, Lo, t, Xc, G);
      prevTurn = false;
    }
  }

  TurningPass();

  if (curX_ < L - kMinCutLength && !reachedEnd) return UNDEFINED;
  if (lists_[c1_].Count() == 0) return UNDEFINED;
  const DWORD fe = lists_[c1_][0];
  const int ke = CornerOf(Rec(fe), c1_);
  return ke < 3 ? 3 * fe + static_cast<DWORD>(ke) : UNDEFINED;
}

bool CutWalk::StartInsideEdge(DWORD F, int j, float q) {
  const Face fF = Rec(F);
  const DWORD vj = fF.v[j], vj1 = fF.v[Next(j)];
  const bool nextBelow = Loc(vj1).y < 0;
  const DWORD u = nextBelow ? vj : vj1, l = nextBelow ? vj1 : vj;
  const float s = nextBelow ? q : 1 - q;
  const int ku = CornerOf(fF, u), kl = CornerOf(fF, l), ko = Prev(j);
  const Point3 Vu = mesh_.verts[u], Vl = mesh_.verts[l];

  const DWORD M1 = CloneAt(u, (Vl - Vu) * s);
  const DWORD M2 = split_ && !divideOther_ ? CloneAt(l, (Vu - Vl) * (1 - s)) : M1;

  bool selF[3];
  SelBits(F, selF);
  DWORD v[3] = {0, 0, 0};
  v[kl] = M1;
  d_.FRemap(F, 1u << kl, v);
  const int diagF = EdgeOf(kl, ko);
  SetVis(F, diagF, false);
  SetSel(F, diagF, false);
  v[ku] = M2;
  const DWORD Fn = CloneFace(fF, F, 1u << ku, v, selF);
  const int diagFn = EdgeOf(ku, ko);
  SetVis(Fn, diagFn, false);
  SetSel(Fn, diagFn, false);
  Move(F, l, M1);
  AddToCorners(Fn);

  DWORD G = UNDEFINED, Gn = UNDEFINED;
  Face fG{};
  int gu = 3, gl = 3;
  if (divideOther_) {
    G = MeshDelta::FindOtherCommonFace(F, lists_[vj], lists_[vj1]);
    if (G != UNDEFINED) {
      fG = Rec(G);
      gu = CornerOf(fG, u);
      gl = CornerOf(fG, l);
      if (gu == 3 || gl == 3 || gu == gl) G = UNDEFINED;
    }
    if (G != UNDEFINED) {
      const int go = 3 - gu - gl;
      bool selG[3];
      SelBits(G, selG);
      DWORD w[3] = {0, 0, 0};
      w[gl] = M1;
      d_.FRemap(G, 1u << gl, w);
      SetVis(G, EdgeOf(gl, go), false);
      SetSel(G, EdgeOf(gl, go), false);
      w[gu] = M2;
      Gn = CloneFace(fG, G, 1u << gu, w, selG);
      SetVis(Gn, EdgeOf(gu, go), false);
      SetSel(Gn, EdgeOf(gu, go), false);
      Move(G, l, M1);
      AddToCorners(Gn);
    }
  }

  for (Channel& ch : channels_) {
    if (!ch.usable) {
      DefaultMapFaces(ch, Gn);
      ch.up = ch.lo = UNDEFINED;
      continue;
    }
    MapDelta& md = d_.Map(ch.mp);
    const TVFace mF = MapRec(ch, F);
    NewCutMapVerts(ch, mF.t[ku], mF.t[kl], s);
    DWORD t[3] = {0, 0, 0};
    t[kl] = ch.up;
    md.FRemap(F, 1u << kl, t);
    t[ku] = ch.lo;
    md.FClone(mF, 1u << ku, t);
    if (Gn != UNDEFINED) {
      const TVFace mG = MapRec(ch, G);
      DWORD gv = ch.up;
      if (!(mG.t[gu] == mF.t[ku] && mG.t[gl] == mF.t[kl]))
        gv = NewMapVert(ch, MV(ch, mG.t[gl]) * s + MV(ch, mG.t[gu]) * (1 - s));
      DWORD w[3] = {0, 0, 0};
      w[gl] = gv;
      md.FRemap(G, 1u << gl, w);
      w[gu] = gv;
      md.FClone(mG, 1u << gu, w);
    }
  }
  c1_ = M1;
  c2_ = M2;
  return true;
}

void CutWalk::VertexStep(DWORD F, int k, DWORD c, DWORD W) {
  const Face fF = Rec(F);
  const int kw = CornerOf(fF, W);
  if (kw < 3) {
    const int e = EdgeOf(k, kw);
    SetVis(F, e, true);
    SetSel(F, e, true);
    const DWORD G = MeshDelta::FindOtherCommonFace(F, lists_[c], lists_[W]);
    if (G != UNDEFINED) {
      const Face fG = Rec(G);
      const int gc = CornerOf(fG, c), gw = CornerOf(fG, W);
      if (gc < 3 && gw < 3 && gc != gw) {
        SetVis(G, EdgeOf(gc, gw), true);
        SetSel(G, EdgeOf(gc, gw), true);
      }
    }
  }
  for (Channel& ch : channels_) ch.up = ch.lo = ch.usable && kw < 3 ? MapRec(ch, F).t[kw] : UNDEFINED;
  c1_ = W;
  curX_ = Loc(W).x;
  if (split_ && (curX_ < len_ - kMinCutLength || !divideOther_)) {
    const DWORD Wc = d_.VClone(&W, 1);
    lists_.emplace_back();
    // The faces below the plane at W move to the copy: every input corner
    // other than W lies on or below it.
    const Tab<DWORD> around = lists_[W];
    for (int i = 0; i < around.Count(); ++i) {
      const DWORD g = around[i];
      const Face fg = Rec(g);
      const int kg = CornerOf(fg, W);
      if (kg == 3) continue;
      bool below = true;
      for (int m = 0; m < 3; ++m)
        if (m != kg && IsInput(fg.v[m]) && Loc(fg.v[m]).y > 0) below = false;
      if (!below) continue;
      DWORD v[3] = {0, 0, 0};
      v[kg] = Wc;
      d_.FRemap(g, 1u << kg, v);
      Move(g, W, Wc);
    }
    c2_ = Wc;
  } else {
    c2_ = W;
  }
}

void CutWalk::DivideStep(DWORD F, const Face& fF, int k, DWORD H, DWORD Lo, float t, float X, DWORD G) {
  const Point3 VH = mesh_.verts[H], VLo = mesh_.verts[Lo];
  const DWORD N1 = CloneAt(H, (VLo - VH) * t);
  curX_ = X;
  const bool splitHere = split_ && (X < len_ - kMinCutLength || !divideOther_);
  const DWORD N2 = splitHere ? CloneAt(Lo, (VH - VLo) * (1 - t)) : N1;
  const int kH = CornerOf(fF, H), kLo = CornerOf(fF, Lo);
  const DWORD ck = fF.v[k];
  const DWORD c1 = c1_, c2 = c2_;

  // F keeps the part above the cut.
  bool selF[3];
  SelBits(F, selF);
  DWORD v[3] = {0, 0, 0};
  DWORD mask = 1u << kLo;
  v[kLo] = N1;
  if (ck == c2 && c2 != c1) {
    mask |= 1u << k;
    v[k] = c1;
  }
  d_.FRemap(F, mask, v);
  SetVis(F, EdgeOf(kLo, k), true);
  SetSel(F, EdgeOf(kLo, k), true);
  Move(F, Lo, N1);
  if (mask & (1u << k)) Move(F, c2, c1);

  // The part below the cut.
  DWORD w[3] = {0, 0, 0};
  DWORD maskN = 1u << kH;
  w[kH] = N2;
  if (ck == c1 && c2 != c1) {
    maskN |= 1u << k;
    w[k] = c2;
  }
  const DWORD Fn = CloneFace(fF, F, maskN, w, selF);
  SetVis(Fn, EdgeOf(kH, k), true);
  SetSel(Fn, EdgeOf(kH, k), true);
  AddToCorners(Fn);

  Face fG{};
  int gH = 3, gLo = 3, gOpp = 3;
  DWORD Gn = UNDEFINED;
  if (G != UNDEFINED) {
    fG = Rec(G);
    gH = CornerOf(fG, H);
    gLo = CornerOf(fG, Lo);
    if (gH == 3 || gLo == 3 || gH == gLo) G = UNDEFINED;
  }
  if (G != UNDEFINED) {
    gOpp = 3 - gH - gLo;
    bool selG[3];
    SelBits(G, selG);
    DWORD g[3] = {0, 0, 0};
    g[gLo] = N1;
    d_.FRemap(G, 1u << gLo, g);
    SetVis(G, EdgeOf(gLo, gOpp), false);
    SetSel(G, EdgeOf(gLo, gOpp), false);
    Move(G, Lo, N1);
    g[gH] = N2;
    Gn = CloneFace(fG, G, 1u << gH, g, selG);
    SetVis(Gn, EdgeOf(gH, gOpp), false);
    SetSel(Gn, EdgeOf(gH, gOpp), false);
    AddToCorners(Gn);
  }

  for (Channel& ch : channels_) {
    if (!ch.usable) {
      DefaultMapFaces(ch, Gn);
      continue;
    }
    MapDelta& md = d_.Map(ch.mp);
    const TVFace mF = MapRec(ch, F);
    NewCutMapVerts(ch, mF.t[kH], mF.t[kLo], t);
    // Corner k takes the previous cut point's map vertex of its side where
    // the face's corner moved to the other copy; elsewhere the face keeps its
    // own map vertex there (which differs from the previous face's across a
    // seam at a vertex the cut passed through).
    DWORD m[3] = {0, 0, 0};
    DWORD mm = 1u << kLo;
    m[kLo] = ch.up;
    if ((mask & (1u << k)) && ch.prevUp != UNDEFINED) {
      mm |= 1u << k;
      m[k] = ch.prevUp;
    }
    md.FRemap(F, mm, m);
    TVFace below = mF;
    below.t[kH] = ch.lo;
    if ((maskN & (1u << k)) && ch.prevLo != UNDEFINED) below.t[k] = ch.prevLo;
    md.FCreate(&below, 1);
    if (Gn != UNDEFINED) {
      const TVFace mG = MapRec(ch, G);
      if (!(mG.t[gH] == mF.t[kH] && mG.t[gLo] == mF.t[kLo])) NewCutMapVerts(ch, mG.t[gH], mG.t[gLo], t);
      DWORD g[3] = {0, 0, 0};
      g[gLo] = ch.up;
      md.FRemap(G, 1u << gLo, g);
      g[gH] = ch.lo;
      md.FClone(mG, 1u << gH, g);
    }
  }
  c1_ = N1;
  c2_ = N2;
}

void CutWalk::TurnStep(DWORD F, const Face& fF, int k, DWORD c, DWORD H, DWORD Lo, DWORD G) {
  const Face fG = Rec(G);
  const int gH = CornerOf(fG, H), gLo = CornerOf(fG, Lo);
  if (gH == 3 || gLo == 3 || gH == gLo) return;
  const int gOpp = 3 - gH - gLo;
  const DWORD dv = fG.v[gOpp];
  const int kH = CornerOf(fF, H), kLo = CornerOf(fF, Lo);
  const DWORD ck = fF.v[k];
  const DWORD c1 = c1_, c2 = c2_;

  // The edges of the quad (c, H, d, Lo) as they were.
  const int fCH = EdgeOf(k, kH), fLoC = EdgeOf(kLo, k);
  const int gHd = EdgeOf(gOpp, gH);
  const bool visGHd = (fG.flags & (1u << gHd)) != 0, selGHd = Sel(G, gHd);
  const bool visFLoC = (fF.flags & (1u << fLoC)) != 0, selFLoC = Sel(F, fLoC);
  (void)fCH;

  DWORD v[3] = {0, 0, 0};
  DWORD mask = 1u << kLo;
  v[kLo] = dv;
  const bool cornerChanged = ck == c2 && c2 != c1;
  if (cornerChanged) {
    mask |= 1u << k;
    v[k] = c1;
  }
  d_.FRemap(F, mask, v);
  Move(F, Lo, dv);
  if (cornerChanged) Move(F, c2, c1);
  DWORD w[3] = {0, 0, 0};
  w[gH] = c2;
  d_.FRemap(G, 1u << gH, w);
  Move(G, H, c2);

  // F is now (c, H, d): its edge H-d lies where the diagonal was, its edge
  // d-c is the new diagonal. G is (c2, Lo, d): its edge c2-Lo lies where
  // the diagonal was, d-c2 is the new diagonal.
  const int fHd = EdgeOf(kH, kLo), fDiag = EdgeOf(kLo, k);
  const int gCLo = EdgeOf(gH, gLo), gDiag = EdgeOf(gOpp, gH);
  SetVis(F, fHd, visGHd);
  SetSel(F, fHd, selGHd);
  SetVis(G, gCLo, visFLoC);
  SetSel(G, gCLo, selFLoC);
  SetVis(F, fDiag, false);
  SetSel(F, fDiag, false);
  SetVis(G, gDiag, false);
  SetSel(G, gDiag, false);
  if (std::fabs(Loc(dv).y) >= kInPlane) diagonals_.push_back(3 * G + static_cast<DWORD>(gDiag));

  for (Channel& ch : channels_) {
    if (!ch.usable) continue;
    MapDelta& md = d_.Map(ch.mp);
    const TVFace mF = MapRec(ch, F);
    const TVFace mG = MapRec(ch, G);
    // Each face takes a corner from the other; across a texture seam along
    // the diagonal the map vertex is shifted by the seam's offset (taken at
    // the vertex the two faces keep sharing), as the turning pass does.
    DWORD m[3] = {0, 0, 0};
    DWORD mm = 1u << kLo;
    m[kLo] = AcrossSeam(ch, mG.t[gOpp], mF.t[kH], mG.t[gH]);
    if (cornerChanged && ch.prevUp != UNDEFINED) {
      mm |= 1u << k;
      m[k] = ch.prevUp;
    }
    md.FRemap(F, mm, m);
    if (ch.prevLo != UNDEFINED) {
      DWORD g[3] = {0, 0, 0};
      g[gH] = AcrossSeam(ch, ch.prevLo, mG.t[gLo], mF.t[kLo]);
      md.FRemap(G, 1u << gH, g);
    }
  }
  (void)c;
}

void CutWalk::TurningPass() {
  for (DWORD entry : diagonals_) {
    const DWORD f = entry / 3;
    const int k = static_cast<int>(entry % 3);
    const Face ff = Rec(f);
    if (ff.flags & (1u << k)) continue;
    const DWORD A = ff.v[k], B = ff.v[Next(k)], Z = ff.v[Prev(k)];
    if (A >= lists_.size() || B >= lists_.size()) continue;
    const DWORD G = MeshDelta::FindOtherCommonFace(f, lists_[A], lists_[B]);
    if (G == UNDEFINED) continue;
    const Face fg = Rec(G);
    // G must hold the edge the other way round: B, A, D at e, e+1, e+2.
    const int kb = CornerOf(fg, B);
    if (kb == 3) continue;
    const int e = kb;
    if (fg.v[Next(e)] != A) continue;
    const DWORD Dv = fg.v[Prev(e)];
    if (Dv == Z || Dv == A || Dv == B) continue;

    const bool visF[3] = {(ff.flags & 1u) != 0, (ff.flags & 2u) != 0, (ff.flags & 4u) != 0};
    const bool visG[3] = {(fg.flags & 1u) != 0, (fg.flags & 2u) != 0, (fg.flags & 4u) != 0};
    bool selF[3], selG[3];
    SelBits(f, selF);
    SelBits(G, selG);

    DWORD v[3] = {0, 0, 0};
    v[Next(k)] = Dv;
    d_.FRemap(f, 1u << Next(k), v);
    DWORD w[3] = {0, 0, 0};
    w[Next(e)] = Z;
    d_.FRemap(G, 1u << Next(e), w);
    Move(f, B, Dv);
    Move(G, A, Z);

    const DWORD fm = (1u << k) | (1u << Next(k));
    d_.FChange(f, fm, (visG[Next(e)] ? 1u << k : 0u) | (visF[k] ? 1u << Next(k) : 0u));
    const DWORD gm = (1u << e) | (1u << Next(e));
    d_.FChange(G, gm, (visF[Next(k)] ? 1u << e : 0u) | (visG[e] ? 1u << Next(e) : 0u));
    SetSel(f, k, selG[Next(e)]);
    SetSel(f, Next(k), selF[k]);
    SetSel(G, e, selF[Next(k)]);
    SetSel(G, Next(e), selG[e]);

    for (Channel& ch : channels_) {
      if (!ch.usable) continue;
      MapDelta& md = d_.Map(ch.mp);
      const TVFace mf = MapRec(ch, f), mg = MapRec(ch, G);
      // f takes D's map vertex from G (seam offset taken at A), G takes Z's
      // from f (offset taken at B).
      DWORD m[3] = {0, 0, 0};
      m[Next(k)] = AcrossSeam(ch, mg.t[Prev(e)], mf.t[k], mg.t[Next(e)]);
      md.FRemap(f, 1u << Next(k), m);
      DWORD g[3] = {0, 0, 0};
      g[Next(e)] = AcrossSeam(ch, mf.t[Prev(k)], mg.t[e], mf.t[Next(k)]);
      md.FRemap(G, 1u << Next(e), g);
    }
  }
}

}  // namespace

DWORD MeshDelta::FindOtherCommonFace(DWORD exclude, const Tab<DWORD>& a, const Tab<DWORD>& b) {
  for (int i = 0; i < a.Count(); ++i) {
    const DWORD f = a[i];
    if (f == exclude) continue;
    for (int j = 0; j < b.Count(); ++j)
      if (b[j] == f) return f;
  }
  return UNDEFINED;
}

DWORD MeshDelta::FindCutFaceAtVert(Mesh& mesh, const Tab<DWORD>& faces, const Tab<Point3>& local, DWORD v,
                                   float minX) {
  const DWORD nl = static_cast<DWORD>(local.Count());
  DWORD best = UNDEFINED;
  float bestRatio = 0;
  for (int i = 0; i < faces.Count(); ++i) {
    const Face fr = OutFace(mesh, faces[i]);
    const int kv = CornerOf(fr, v);
    if (kv == 3) continue;
    const DWORD a = fr.v[Next(kv)], b = fr.v[Prev(kv)];
    if (a >= nl || b >= nl) continue;
    const Point3 &pa = local[static_cast<int>(a)], &pb = local[static_cast<int>(b)];
    if (pa.y * pb.y > 0 || pb.y == pa.y) continue;
    const Point3 Q = pa + (pb - pa) * (-pa.y / (pb.y - pa.y));
    if (Q.x < minX) continue;
    const float ratio = Q.z / Q.x;
    if (best == UNDEFINED || ratio > bestRatio) {
      best = faces[i];
      bestRatio = ratio;
    }
  }
  return best;
}

DWORD MeshDelta::Cut(Mesh& mesh, DWORD e1, float p1, DWORD e2, float p2, const Point3& normal, bool divideOther,
                     bool split) {
  ClearAllOps();
  InitToMesh(mesh);
  CutWalk walk(mesh, *this, divideOther, split);
  return walk.Run(e1, p1, e2, p2, normal);
}
