// Dividing edges and faces: one vertex on one edge (DivideEdge), a vertex at
// the midpoint of every edge of a set with every touched face
// re-triangulated (DivideEdges), one vertex inside a face at barycentric
// weights (DivideFace). Each resets the delta to the mesh first and divides
// the map channels alongside the faces, so map values stay continuous.
#include <cmath>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "editops/face_split.h"
#include "editops/map_reads.h"

using VornMeshDetail::FaceSplit;
using VornMeshDetail::FaceUsable;
using VornMeshDetail::FirstEdge;
using VornMeshDetail::HeldChannels;
using VornMeshDetail::MapReader;

namespace {

// The other face of the edge between a and b: the edge's first face, or its
// second when the first is f; UNDEFINED when the list lacks the edge.
DWORD FaceAcross(AdjEdgeList& edges, DWORD f, DWORD a, DWORD b) {
  const int e = edges.FindEdge(a, b);
  if (e < 0 || e >= edges.edges.Count()) return UNDEFINED;
  const MEdge& me = edges.edges[e];
  return me.f[0] == f ? me.f[1] : me.f[0];
}

Point3 Lerp(const Point3& a, const Point3& b, float prop) { return a * (1.0f - prop) + b * prop; }

// The map points of one divided map edge: n1 for the faces around its
// start, n2 (n1 unless split) for those around its end.
struct DivideMapEdge {
  DWORD n1 = UNDEFINED;
  DWORD n2 = UNDEFINED;
};

// Splits map face f (corners tf) along its edge from corner `from` to corner
// `to`: with `points` null, new map points are made at `prop` along that
// edge (two with split). A copy of tf with `to` on n2 is created and f's
// corner `from` moves to n1. Answers the points used.
DivideMapEdge SplitMapFace(MapDelta& md, const MapReader& read, DWORD f, const TVFace& tf, int from, int to,
                           float prop, bool split, const DivideMapEdge* points) {
  DivideMapEdge p;
  if (points != nullptr) {
    p = *points;
  } else {
    const Point3 q = Lerp(read.Value(tf.t[from]), read.Value(tf.t[to]), prop);
    p.n1 = md.VCreate(&q, 1);
    p.n2 = split ? md.VCreate(&q, 1) : p.n1;
  }
  DWORD tc[3] = {0, 0, 0};
  tc[to] = p.n2;
  md.FClone(tf, 1u << to, tc);
  tc[from] = p.n1;
  md.FRemap(f, 1u << from, tc);
  return p;
}

}  // namespace

void MeshDelta::DivideEdge(Mesh& mesh, DWORD edge, float prop, AdjEdgeList* adjEdges, bool visDiag1,
                           bool divideOther, bool visDiag2, bool split) {
  ClearAllOps();
  InitToMesh(mesh);
  const DWORD f = edge / 3;
  const int j = static_cast<int>(edge % 3);
  if (!FaceUsable(mesh, f)) return;
  const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
  const Face& face = mesh.faces[f];
  const DWORD a = face.v[j], b = face.v[j1];

  // The face across the edge, holding both of its ends.
  DWORD g = UNDEFINED;
  int ka = 3, kb = 3;
  if (divideOther) {
    std::unique_ptr<AdjEdgeList> own;
    if (adjEdges == nullptr) {
      own = std::make_unique<AdjEdgeList>(mesh, 0);
      adjEdges = own.get();
    }
    g = FaceAcross(*adjEdges, f, a, b);
    if (g != UNDEFINED && FaceUsable(mesh, g) && g != f) {
      ka = static_cast<int>(mesh.faces[g].GetVertIndex(a));
      kb = static_cast<int>(mesh.faces[g].GetVertIndex(b));
    }
    if (ka > 2 || kb > 2) g = UNDEFINED;
  }

  const VertMove first{a, (mesh.verts[b] - mesh.verts[a]) * prop};
  const DWORD m1 = VClone(&first, 1);
  DWORD m2 = m1;
  if (split) {
    const VertMove second{b, (mesh.verts[a] - mesh.verts[b]) * (1.0f - prop)};
    m2 = VClone(&second, 1);
  }

  // Face f: the new face (a, m2, c), then f becomes (m1, b, c).
  DWORD corners[3] = {0, 0, 0};
  corners[j1] = m2;
  const DWORD nf1 = FClone(face, f, 1u << j1, corners, 1);
  FChange(nf1, 1u << j1, visDiag1 ? 1u << j1 : 0);
  corners[j] = m1;
  FRemap(f, 1u << j, corners);
  FChange(f, 1u << j2, visDiag1 ? 1u << j2 : 0);

  // Face g: a copy with b replaced by m2, then g with a replaced by m1.
  if (g != UNDEFINED) {
    const Face& other = mesh.faces[g];
    DWORD gc[3] = {0, 0, 0};
    gc[kb] = m2;
    const DWORD ng = FClone(other, g, 1u << kb, gc, 1);
    const DWORD diag = 1u << ((ka + 1) % 3);
    FChange(ng, diag, visDiag2 ? diag : 0);
    gc[ka] = m1;
    FRemap(g, 1u << ka, gc);
    FChange(g, 1u << ka, visDiag2 ? 1u << ka : 0);
  }

  for (int mp : HeldChannels(*this)) {
    const MapReader read(mesh, mp);
    MapDelta& md = Map(mp);
    TVFace t, s;
    const bool hasT = read.Face(f, t);
    DivideMapEdge div;
    if (hasT)
      div = SplitMapFace(md, read, f, t, j, j1, prop, split, nullptr);
    else
      md.FCreateDefault(1);
    if (g == UNDEFINED) continue;
    if (!read.Face(g, s)) {
      md.FCreateDefault(1);
      continue;
    }
    // The face across shares the new map points when it shares the map edge.
    const bool shared = hasT && s.t[ka] == t.t[j] && s.t[kb] == t.t[j1];
    SplitMapFace(md, read, g, s, ka, kb, prop, split, shared ? &div : nullptr);
  }
}

void MeshDelta::DivideEdges(Mesh& mesh, BitArray edges, AdjEdgeList* adjEdges) {
  ClearAllOps();
  InitToMesh(mesh);
  if (!edges.AnyBitSet()) return;
  std::unique_ptr<AdjEdgeList> own;
  if (adjEdges == nullptr) {
    own = std::make_unique<AdjEdgeList>(mesh, 0);
    adjEdges = own.get();
  }
  const DWORD nf = std::min(fnum, static_cast<DWORD>(mesh.numFaces > 0 ? mesh.numFaces : 0));
  const std::size_t ne = 3 * static_cast<std::size_t>(nf);
  const std::vector<int> channels = HeldChannels(*this);
  std::vector<MapReader> readers;
  for (int mp : channels) readers.emplace_back(mesh, mp);
  std::vector<DWORD> mid(ne, UNDEFINED);
  std::vector<std::vector<DWORD>> mapMid(channels.size(), std::vector<DWORD>(ne, UNDEFINED));

  // New vertices: one per edge, shared by both of its face edges. An edge
  // the edge list lacks (of a degenerate face) is divided on its own face.
  const int setBits = std::min(edges.GetSize(), static_cast<int>(ne));
  for (int e = 0; e < setBits; ++e) {
    if (!edges[e] || mid[static_cast<std::size_t>(e)] != UNDEFINED) continue;
    const DWORD f = static_cast<DWORD>(e / 3);
    const int j = e % 3, j1 = (j + 1) % 3;
    if (!FaceUsable(mesh, f)) continue;
    const Face& face = mesh.faces[f];
    const DWORD a = face.v[j], b = face.v[j1];
    const Point3 offset = (mesh.verts[b] - mesh.verts[a]) * 0.5f;
    mid[static_cast<std::size_t>(e)] = VClone(&a, &offset, 1);
    DWORD g = FaceAcross(*adjEdges, f, a, b);
    int k = 3;
    if (g != UNDEFINED && g != f && g < nf && FaceUsable(mesh, g) && mesh.faces[g].GetVertIndex(a) < 3 &&
        mesh.faces[g].GetVertIndex(b) < 3) {
      k = static_cast<int>(mesh.faces[g].GetEdgeIndex(a, b));
      mid[3 * static_cast<std::size_t>(g) + static_cast<std::size_t>(k)] = mid[static_cast<std::size_t>(e)];
    } else {
      g = UNDEFINED;
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
      TVFace tfFace;
      const TVFace* tf = readers[c].Face(f, tfFace) ? &tfFace : nullptr;
      if (tf == nullptr) continue;
      MapDelta& md = Map(channels[c]);
      const DWORD ta = tf->t[j], tb = tf->t[j1];
      const Point3 q = (readers[c].Value(tb) + readers[c].Value(ta)) * 0.5f;
      const DWORD n = md.VCreate(&q, 1);
      mapMid[c][static_cast<std::size_t>(e)] = n;
      if (g == UNDEFINED) continue;
      TVFace tgFace;
      const TVFace* tg = readers[c].Face(g, tgFace) ? &tgFace : nullptr;
      if (tg == nullptr) continue;
      const DWORD tk = tg->t[k], tk1 = tg->t[(k + 1) % 3];
      DWORD ng = n;
      if (tk != tb || tk1 != ta) {
        const Point3 qg = (readers[c].Value(tk) + readers[c].Value(tk1)) * 0.5f;
        ng = md.VCreate(&qg, 1);
      }
      mapMid[c][3 * static_cast<std::size_t>(g) + static_cast<std::size_t>(k)] = ng;
    }
  }

  // Faces: re-triangulated by the number of their divided edges, in
  // positions p, p + 1, p + 2 from the divided (or undivided) edge.
  auto pattern = [](const DWORD* v, const DWORD* m, const bool* divided, int count) {
    FaceSplit s;
    if (count == 1) {
      const int d = FirstEdge(divided, true);
      const int d1 = (d + 1) % 3, d2 = (d + 2) % 3;
      s.remapFlags = 1u << d1;
      s.remap[d1] = m[d];
      s.created = 1;
      s.corner[0][d] = m[d];
      s.corner[0][d1] = v[d1];
      s.corner[0][d2] = v[d2];
    } else if (count == 2) {
      const int u = FirstEdge(divided, false);
      const int u1 = (u + 1) % 3, u2 = (u + 2) % 3;
      s.remapFlags = 1u << u2;
      s.remap[u2] = m[u1];
      s.created = 2;
      s.corner[0][u] = v[u];
      s.corner[0][u1] = m[u1];
      s.corner[0][u2] = m[u2];
      s.corner[1][u] = m[u2];
      s.corner[1][u1] = m[u1];
      s.corner[1][u2] = v[u2];
    } else {
      s.remapFlags = 0x6;
      s.remap[1] = m[0];
      s.remap[2] = m[2];
      s.created = 3;
      const DWORD c[3][3] = {{m[0], v[1], m[1]}, {m[2], m[1], v[2]}, {m[1], m[2], m[0]}};
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) s.corner[i][k] = c[i][k];
    }
    return s;
  };

  for (DWORD f = 0; f < nf; ++f) {
    bool divided[3];
    DWORD m[3];
    for (int k = 0; k < 3; ++k) {
      m[k] = mid[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)];
      divided[k] = m[k] != UNDEFINED;
    }
    const int count = divided[0] + divided[1] + divided[2];
    if (count == 0 || !FaceUsable(mesh, f)) continue;
    const Face& face = mesh.faces[f];
    const FaceSplit s = pattern(face.v, m, divided, count);
    FRemap(f, s.remapFlags, s.remap);
    FaceCreate rec[3];
    VornMeshDetail::SplitRecords(s, face, f, rec);
    if (count == 1) {
      const int d = FirstEdge(divided, true);
      FChange(f, 1u << ((d + 1) % 3), 1u << ((d + 1) % 3));
      rec[0].face.setEdgeVis((d + 2) % 3, 1);
    } else if (count == 2) {
      const int u = FirstEdge(divided, false);
      FChange(f, 1u << ((u + 2) % 3), 1u << ((u + 2) % 3));
      rec[0].face.setEdgeVis(u, 1);
      rec[0].face.setEdgeVis((u + 1) % 3, 1);
      rec[1].face.setEdgeVis(u, 1);
    }
    FCreate(rec, s.created);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      MapDelta& md = Map(channels[c]);
      TVFace tfFace;
      const TVFace* tf = readers[c].Face(f, tfFace) ? &tfFace : nullptr;
      if (tf == nullptr) {
        md.FCreateDefault(s.created);
        continue;
      }
      DWORD tm[3];
      for (int k = 0; k < 3; ++k) tm[k] = mapMid[c][3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)];
      VornMeshDetail::RecordMapSplit(md, f, pattern(tf->t, tm, divided, count));
    }
  }
}

void MeshDelta::DivideFace(Mesh& mesh, DWORD face, float* bary) {
  // The weights, normalised; a caller's array takes them back. A zero sum
  // counts as equal weights. The default is a local, never written by
  // anyone else.
  float w[3] = {1.0f, 1.0f, 1.0f};
  if (bary != nullptr)
    for (int k = 0; k < 3; ++k) w[k] = bary[k];
  const float sum = w[0] + w[1] + w[2];
  if (sum == 0.0f) {
    w[0] = w[1] = w[2] = 1.0f / 3.0f;
  } else {
    for (float& x : w) x /= sum;
  }
  if (bary != nullptr)
    for (int k = 0; k < 3; ++k) bary[k] = w[k];

  ClearAllOps();
  InitToMesh(mesh);
  if (!FaceUsable(mesh, face)) return;
  const Face& fc = mesh.faces[face];
  const Point3 p = mesh.verts[fc.v[0]] * w[0] + mesh.verts[fc.v[1]] * w[1] + mesh.verts[fc.v[2]] * w[2];
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (w[i] > w[k]) k = i;
  const Point3 offset = p - mesh.verts[fc.v[k]];
  const DWORD c = VClone(&fc.v[k], &offset, 1);

  const DWORD corner2[3] = {0, 0, c};
  FRemap(face, 0x4, corner2);
  FChange(face, 0x6, 0x6);
  FaceCreate rec[2];
  rec[0].sourceFace = rec[1].sourceFace = face;
  rec[0].face = rec[1].face = fc;
  rec[0].face.v[0] = c;
  rec[0].face.setEdgeVis(0, 1);
  rec[0].face.setEdgeVis(2, 1);
  rec[1].face.v[1] = c;
  rec[1].face.setEdgeVis(0, 1);
  rec[1].face.setEdgeVis(1, 1);
  FCreate(rec, 2);

  for (int mp : HeldChannels(*this)) {
    const MapReader read(mesh, mp);
    MapDelta& md = Map(mp);
    TVFace tFace;
    const TVFace* t = read.Face(face, tFace) ? &tFace : nullptr;
    if (t == nullptr) {
      md.FCreateDefault(2);
      continue;
    }
    const Point3 q = read.Value(t->t[0]) * w[0] + read.Value(t->t[1]) * w[1] + read.Value(t->t[2]) * w[2];
    const DWORD n = md.VCreate(&q, 1);
    const DWORD t2[3] = {0, 0, n};
    md.FRemap(face, 0x4, t2);
    const TVFace mf[2] = {{{n, t->t[1], t->t[2]}}, {{t->t[0], n, t->t[2]}}};
    md.FCreate(mf, 2);
  }
}
