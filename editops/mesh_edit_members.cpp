// The Mesh members that give one-call access to an editing operation: each
// makes a delta of its own, runs the operation on this mesh and applies the
// delta at once.
#include <utility>

#include "adjacency.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_temp_data.h"

void Mesh::IndentSelFaces(float amount) {
  // The delta starts from this mesh because Bevel adds to what it holds.
  MeshDelta delta(*this);
  {
    MeshTempData temp(this);
    Tab<Point3>* outline = temp.OutlineDir(2);
    Tab<Point3>* height = temp.FaceExtDir(2);
    delta.Bevel(*this, VertexTempSel(), amount, outline, 0.0f, height);
    delta.Apply(*this);
  }
}

namespace {

// The face set of the tessellation members: every face, or the selection.
BitArray TessellationSet(Mesh& mesh, int ignoreSel) {
  if (ignoreSel == 0) return mesh.FaceSel();
  BitArray all(mesh.numFaces > 0 ? mesh.numFaces : 0);
  all.SetAll();
  return all;
}

// Gives corners `c1` and `c2` of face f vertices of their own at the same
// places in channel mp's map (mp 1 or 0), when the channel has a map face
// for f whose two map vertices exist.
void SplitMapCorners(Mesh& mesh, int mp, DWORD f, int c1, int c2) {
  if (!mesh.mapSupport(mp) || mesh.mapFaces(mp) == nullptr || static_cast<DWORD>(mesh.getNumMapFaces(mp)) <= f) return;
  const int nmv = mesh.getNumMapVerts(mp);
  const DWORD t1 = mesh.mapFaces(mp)[f].t[c1], t2 = mesh.mapFaces(mp)[f].t[c2];
  if (nmv <= 0 || t1 >= static_cast<DWORD>(nmv) || t2 >= static_cast<DWORD>(nmv)) return;
  mesh.setNumMapVerts(mp, nmv + 2, 1);
  if (mesh.getNumMapVerts(mp) != nmv + 2) return;
  Point3* mv = mesh.mapVerts(mp);
  mv[nmv] = mv[t1];
  mv[nmv + 1] = mv[t2];
  mesh.mapFaces(mp)[f].t[c1] = static_cast<DWORD>(nmv);
  mesh.mapFaces(mp)[f].t[c2] = static_cast<DWORD>(nmv + 1);
}

}  // namespace

void Mesh::ExtrudeFaces(int doFaces) {
  MeshDelta delta;
  if (doFaces != 0)
    delta.ExtrudeFaces(*this, FaceSel(), nullptr);
  else
    delta.ExtrudeEdges(*this, EdgeSel(), nullptr);
  delta.Apply(*this);
}

void Mesh::FaceCenterTessellate(int ignoreSel, MeshOpProgress* progress) {
  MeshDelta delta;
  delta.DivideFaces(*this, TessellationSet(*this, ignoreSel), progress);
  delta.Apply(*this);
}

void Mesh::EdgeTessellate(float tension, int ignoreSel, MeshOpProgress* progress) {
  MeshDelta delta;
  delta.EdgeTessellate(*this, TessellationSet(*this, ignoreSel), tension, nullptr, nullptr, progress);
  delta.Apply(*this);
}

void Mesh::DivideEdge(DWORD edge, float prop, bool visDiag1, bool divideNeighbour, bool visDiag2) {
  MeshDelta delta;
  AdjEdgeList edges(*this);
  delta.DivideEdge(*this, edge, prop, &edges, visDiag1, divideNeighbour, visDiag2, false);
  delta.Apply(*this);
}

void Mesh::DivideFace(DWORD f, DWORD e1, DWORD e2, float prop1, float prop2, bool divideNeighbours, bool split) {
  const int n = numFaces;
  if (n <= 0 || f >= static_cast<DWORD>(n)) return;
  // The second edge follows the first around the face.
  DWORD first = e1, second = e2;
  float firstProp = prop1, secondProp = prop2;
  if (e2 == (e1 + 2) % 3) {
    first = e2;
    second = e1;
    firstProp = prop2;
    secondProp = prop1;
  }
  DivideEdge(3 * f + first, firstProp, false, divideNeighbours, false);
  DivideEdge(3 * f + second, secondProp, true, divideNeighbours, false);
  if (!split || divideNeighbours || numFaces < n + 2 || first > 2 || second > 2) return;

  // The corner triangle (face n + 1) leaves the rest of the face along the
  // cut: its two cut corners get new vertices at the same places.
  const DWORD corner = static_cast<DWORD>(n + 1);
  const int cSecond = static_cast<int>((second + 1) % 3), cFirst = static_cast<int>(first);
  const int nv = numVerts;
  const DWORD a = faces[corner].v[cSecond], b = faces[corner].v[cFirst];
  if (a >= static_cast<DWORD>(nv) || b >= static_cast<DWORD>(nv) || !setNumVerts(nv + 2, 1)) return;
  verts[nv] = verts[a];
  verts[nv + 1] = verts[b];
  faces[corner].v[cSecond] = static_cast<DWORD>(nv);
  faces[corner].v[cFirst] = static_cast<DWORD>(nv + 1);
  SplitMapCorners(*this, 1, corner, cSecond, cFirst);
  SplitMapCorners(*this, 0, corner, cSecond, cFirst);
  InvalidateTopologyCache();
}

void Mesh::BreakVerts(BitArray verts) {
  MeshDelta delta;
  delta.BreakVerts(*this, std::move(verts));
  delta.Apply(*this);
}

void Mesh::CloneFaces(BitArray faces) {
  MeshDelta delta;
  delta.CloneFaces(*this, std::move(faces));
  delta.Apply(*this);
}

void Mesh::TurnEdge(DWORD edge, DWORD* newEdge) {
  MeshDelta delta;
  const DWORD turned = delta.TurnEdge(*this, edge, nullptr);
  if (newEdge != nullptr) *newEdge = turned;
  delta.Apply(*this);
}
