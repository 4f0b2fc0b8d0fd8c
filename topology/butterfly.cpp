// Butterfly subdivision points of an edge, on vertex positions and on the map
// vertices of one map channel.
//
// Both forms evaluate one stencil over eight points: the two ends, the third
// corners of the edge's two faces and the far corners of the four wing faces
// across the other edges of those faces. They differ in where the points come
// from and in when a wing counts; anything that cannot be read (a face or
// vertex outside its array, a face that does not hold the edge) is treated as
// the missing neighbour the stencil already knows how to replace.
#include <utility>

#include "adjacency.h"
#include "mesh.h"

namespace {

// P = 0.5 (A + B) + 2w (Q0 + Q1) - w (W1 + W2 + W3 + W4).
Point3 Stencil(const Point3& a, const Point3& b, const Point3& q0, const Point3& q1, const Point3 (&wing)[4], float w) {
  return (a + b) * 0.5f + (q0 + q1) * (2.0f * w) - (wing[0] + wing[1] + wing[2] + wing[3]) * w;
}

// The corners of `face` that hold a and b, when it holds both at distinct
// corners and its third corner is neither: the corners of a, b and the
// third one.
bool EdgeCorners(const Face& face, DWORD a, DWORD b, int& ca, int& cb, int& cq) {
  ca = static_cast<int>(face.GetVertIndex(a));
  cb = static_cast<int>(face.GetVertIndex(b));
  if (ca > 2 || cb > 2 || ca == cb) return false;
  cq = 3 - ca - cb;
  const DWORD q = face.v[cq];
  return q != a && q != b;
}

// The face across the edge between corners c1 and c2 of face `f`, or
// UNDEFINED (also without an adjacency).
DWORD Across(const AdjFaceList* adj, DWORD f, int c1, int c2) {
  if (adj == nullptr) return UNDEFINED;
  // Edge j joins corners j and j + 1 (mod 3): the lower of the two, except
  // for the pair {0, 2}, which is edge 2.
  const int j = (c1 + c2 == 2) ? 2 : (c1 < c2 ? c1 : c2);
  return adj->list[static_cast<int>(f)].f[j];
}

struct MeshView {
  const Face* faces;
  DWORD numFaces;
  DWORD numVerts;

  explicit MeshView(const Mesh& mesh)
      : faces(mesh.faces),
        numFaces(static_cast<DWORD>(mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0)),
        numVerts(static_cast<DWORD>(mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0)) {}
};

}  // namespace

Point3 MEdge::ButterFlySubdivide(Mesh* mesh, AdjFaceList* faceAdjacency, float tension) const {
  if (mesh == nullptr) return Point3();
  const MeshView m(*mesh);
  const DWORD a = v[0], b = v[1];
  if (a >= m.numVerts || b >= m.numVerts) return Point3();
  const Point3* p = mesh->verts;
  const Point3 mid = (p[a] + p[b]) * 0.5f;
  if (f[0] >= m.numFaces || f[1] >= m.numFaces) return mid;

  Point3 q[2];
  Point3 wing[4];
  for (int s = 0; s < 2; ++s) {
    int ca, cb, cq;
    if (!EdgeCorners(m.faces[f[s]], a, b, ca, cb, cq)) return mid;
    const DWORD qv = m.faces[f[s]].v[cq];
    if (qv >= m.numVerts) return mid;
    q[s] = p[qv];
    // Wings across Q-B (W1, W3) and Q-A (W2, W4); a missing one is the end
    // it touches.
    const std::pair<int, DWORD> ends[2] = {{cb, b}, {ca, a}};
    for (int k = 0; k < 2; ++k) {
      const DWORD end = ends[k].second;
      Point3& w = wing[2 * s + k];
      w = p[end];
      const DWORD wf = Across(faceAdjacency, f[s], cq, ends[k].first);
      if (wf >= m.numFaces) continue;
      int cw1, cw2, cwq;
      if (!EdgeCorners(m.faces[wf], qv, end, cw1, cw2, cwq)) continue;
      const DWORD far = m.faces[wf].v[cwq];
      if (far < m.numVerts) w = p[far];
    }
  }
  return Stencil(p[a], p[b], q[0], q[1], wing, tension);
}

Point3 MEdge::ButterFlyMapSubdivide(Mesh* mesh, AdjFaceList* faceAdjacency, float tension, int mapChannel,
                                    bool& split, Point3& second) const {
  split = false;
  second = Point3();
  if (mesh == nullptr) return Point3();
  const TVFace* tv = mesh->mapFaces(mapChannel);
  const Point3* mv = mesh->mapVerts(mapChannel);
  const int nmfCount = mesh->getNumMapFaces(mapChannel);
  const int nmvCount = mesh->getNumMapVerts(mapChannel);
  if (tv == nullptr || mv == nullptr || nmfCount <= 0 || nmvCount <= 0) return Point3();
  const DWORD nmf = static_cast<DWORD>(nmfCount), nmv = static_cast<DWORD>(nmvCount);
  const MeshView m(*mesh);
  const DWORD a = v[0], b = v[1];

  // Per side: whether the face's map face can be read, the corners of A, B
  // and the third corner, and the map vertices of A and B.
  struct Side {
    bool usable = false;
    int ca = 0, cb = 0, cq = 0;
    DWORD ta = 0, tb = 0;
  } side[2];
  for (int s = 0; s < 2; ++s) {
    const DWORD fs = f[s];
    if (fs >= m.numFaces || fs >= nmf) continue;
    Side& sd = side[s];
    if (!EdgeCorners(m.faces[fs], a, b, sd.ca, sd.cb, sd.cq)) continue;
    sd.ta = tv[fs].t[sd.ca];
    sd.tb = tv[fs].t[sd.cb];
    sd.usable = sd.ta < nmv && sd.tb < nmv;
  }
  const auto midpoint = [&](const Side& sd) { return (mv[sd.ta] + mv[sd.tb]) * 0.5f; };
  if (!side[0].usable) return side[1].usable ? midpoint(side[1]) : Point3();
  if (!side[1].usable) return midpoint(side[0]);
  if (side[0].ta != side[1].ta || side[0].tb != side[1].tb) {
    split = true;
    second = midpoint(side[1]);
    return midpoint(side[0]);
  }

  Point3 q[2];
  Point3 wing[4];
  for (int s = 0; s < 2; ++s) {
    const Side& sd = side[s];
    const DWORD fs = f[s];
    const DWORD tq = tv[fs].t[sd.cq];
    if (tq >= nmv) return midpoint(side[0]);
    q[s] = mv[tq];
    const DWORD qv = m.faces[fs].v[sd.cq];
    // Wings across Q-B (W1, W3) and Q-A (W2, W4). A wing counts only where
    // its map face continues this side's map across the wing edge.
    const struct {
      int corner;
      DWORD vert, mapVert;
    } ends[2] = {{sd.cb, b, sd.tb}, {sd.ca, a, sd.ta}};
    for (int k = 0; k < 2; ++k) {
      Point3& w = wing[2 * s + k];
      w = mv[ends[k].mapVert];
      const DWORD wf = Across(faceAdjacency, fs, sd.cq, ends[k].corner);
      if (wf >= m.numFaces || wf >= nmf) continue;
      int cwq, cwe, cwFar;
      if (!EdgeCorners(m.faces[wf], qv, ends[k].vert, cwq, cwe, cwFar)) continue;
      if (tv[wf].t[cwq] != tq || tv[wf].t[cwe] != ends[k].mapVert) continue;
      const DWORD far = tv[wf].t[cwFar];
      if (far < nmv) w = mv[far];
    }
  }
  return Stencil(mv[side[0].ta], mv[side[0].tb], q[0], q[1], wing, tension);
}
