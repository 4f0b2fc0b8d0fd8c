// Face geometry queries of a mesh: face normal, centre, the angle between two
// faces, barycentric coordinates, finding a face by its corners, and
// flipping one face.
#include <cmath>
#include <utility>

#include "barycentric.h"
#include "mesh.h"

namespace {

constexpr float kPi = 3.1415927f;

// The three corner positions of `face`, or false when the face is outside
// the mesh or a corner names no vertex.
bool Corners(const Mesh& mesh, DWORD face, const Point3*& p0, const Point3*& p1, const Point3*& p2) {
  if (face >= static_cast<DWORD>(mesh.numFaces > 0 ? static_cast<int>(mesh.numFaces) : 0)) return false;
  const DWORD nv = static_cast<DWORD>(mesh.numVerts > 0 ? static_cast<int>(mesh.numVerts) : 0);
  const Face& f = mesh.faces[face];
  if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) return false;
  p0 = &mesh.verts[f.v[0]];
  p1 = &mesh.verts[f.v[1]];
  p2 = &mesh.verts[f.v[2]];
  return true;
}

}  // namespace

Point3 Mesh::FaceNormal(DWORD face, int normalise) const {
  const Point3 *p0, *p1, *p2;
  if (!Corners(*this, face, p0, p1, p2)) return Point3();
  const Point3 n = (*p1 - *p0) ^ (*p2 - *p1);
  return normalise ? n.Normalize() : n;
}

Point3 Mesh::FaceCenter(DWORD face) const {
  const Point3 *p0, *p1, *p2;
  if (!Corners(*this, face, p0, p1, p2)) return Point3();
  return (*p1 + *p0 + *p2) * 0.33333334f;
}

float Mesh::AngleBetweenFaces(DWORD f1, DWORD f2, const Point3* faceNormals) const {
  const DWORD nf = static_cast<DWORD>(numFaces > 0 ? static_cast<int>(numFaces) : 0);
  if (f1 == UNDEFINED || f2 == UNDEFINED || f1 >= nf || f2 >= nf) return kPi;
  const Point3 na = faceNormals ? faceNormals[f1] : FaceNormal(f1, 1);
  const Point3 nb = faceNormals ? faceNormals[f2] : FaceNormal(f2, 1);
  const float c = na % nb;
  if (c > 1.0f) return 0.0f;
  if (c < -1.0f) return kPi;
  return std::acos(c);
}

Point3 Mesh::BaryCoords(DWORD face, Point3 p) const {
  const Point3 *p0, *p1, *p2;
  if (!Corners(*this, face, p0, p1, p2)) return Point3(-1.0f, 1.0f, 1.0f);
  return ::BaryCoords(*p0, *p1, *p2, p);
}

int Mesh::DoesFaceExist(DWORD a, DWORD b, DWORD c) const {
  const int nf = numFaces > 0 ? static_cast<int>(numFaces) : 0;
  for (int i = 0; i < nf; ++i) {
    const Face& f = faces[i];
    for (int k = 0; k < 3; ++k) {
      if (f.v[k] != a) continue;
      if (f.v[(k + 1) % 3] == b && f.v[(k + 2) % 3] == c) return 1;
      break;  // only the first corner holding a is tried
    }
  }
  return 0;
}

void Mesh::FlipNormal(int face) {
  if (face < 0 || face >= numFaces) return;
  Face& f = faces[face];
  std::swap(f.v[0], f.v[1]);
  // Edge 0 joins the same two corners after the swap; edges 1 and 2 trade
  // places.
  const DWORD vis1 = f.flags & FaceEdgeVis1;
  const DWORD vis2 = f.flags & FaceEdgeVis2;
  f.flags = (f.flags & ~(FaceEdgeVis1 | FaceEdgeVis2)) | (vis1 << 1) | (vis2 >> 1);

  BitArray& edgeSel = EdgeSel();
  const long long e1 = 3LL * face + 1;
  if (edgeSel.GetSize() > e1 + 1) {
    const int s1 = edgeSel[static_cast<int>(e1)];
    edgeSel.Set(static_cast<int>(e1), edgeSel[static_cast<int>(e1 + 1)]);
    edgeSel.Set(static_cast<int>(e1 + 1), s1);
  }
  for (int mp = -2; mp < getNumMaps(); ++mp) {
    if (!mapSupport(mp) || face >= getNumMapFaces(mp)) continue;
    TVFace& tf = mapFaces(mp)[face];
    std::swap(tf.t[0], tf.t[1]);
  }
}
