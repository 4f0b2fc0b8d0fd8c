// Test fixture: a table of small named broken meshes, for every tool that
// must survive what plug-ins and loaded files hand it. Each case is a mesh
// that outside code can really make: through the mesh's sizing and channel
// setters, or by writing the public arrays (faces, verts, map faces and
// vertices, specified-normal records, vertex-data records, selections)
// directly, as a plug-in does. None of them needs a private member.
//
// Loop over AdversarialMeshes() and build each case into a fresh Mesh:
//
//   for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
//     Mesh mesh;
//     c.build(mesh);
//     ... run the tool on `mesh` under AddressSanitizer ...
//   }
//
// The names are stable (tests key on them); cases are only ever added.
// Every build ends with InvalidateTopologyCache, as a well-behaved plug-in
// does after writing the arrays, so the mesh's validator searches again.
#pragma once

#include <cmath>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"

namespace vorn_test {

struct AdversarialCase {
  // Identifier-like name, usable as a gtest parameter name.
  const char* name;
  // What is broken, in words.
  const char* what;
  // Fills a fresh (empty) mesh with the case.
  void (*build)(Mesh& mesh);
};

// Test frameworks print a case by its name.
inline void PrintTo(const AdversarialCase& c, std::ostream* os) { *os << c.name; }

namespace adversarial {

inline float NaN() { return std::numeric_limits<float>::quiet_NaN(); }
inline float Inf() { return std::numeric_limits<float>::infinity(); }

// Four faces over a 3 x 2 grid of six vertices, every one finite:
//
//   3---4---5      face 0 (0, 1, 4)   face 2 (1, 2, 5)
//   | \ | \ |      face 1 (0, 4, 3)   face 3 (1, 5, 4)
//   0---1---2
//
// Vertex 4 is used by faces 0, 1 and 3; vertex 2 only by face 2.
inline void Grid(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(2, 1, 0)},
            {{{0, 1, 4}}, {{0, 4, 3}}, {{1, 2, 5}}, {{1, 5, 4}}});
}

// Switches map channel `mp` on with one map vertex per mesh vertex (its
// position) and map face i the corners of face i.
inline void PlanarMap(Mesh& mesh, int mp) {
  mesh.setMapSupport(mp, 1);
  mesh.MakeMapPlanar(mp);
}

// Gives the mesh specified normals: three normals, every corner of every
// face specified, corner k naming normal k.
inline void SpecifiedNormals(Mesh& mesh) {
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->SetNumFaces(mesh.numFaces);
  spec->SetNumNormals(3);
  for (int i = 0; i < 3; ++i) spec->normals[i] = Point3(0, 0, 1);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k) spec->faces[f].SpecifyNormalID(k, k);
}

// The end of every build: what a plug-in calls after writing the arrays.
inline void Done(Mesh& mesh) { mesh.InvalidateTopologyCache(); }

// ---- geometry --------------------------------------------------------------

inline void CornerAtNumVerts(Mesh& mesh) {
  Grid(mesh);
  mesh.faces[1].v[2] = static_cast<DWORD>(mesh.numVerts);
  Done(mesh);
}

inline void CornersFarBeyondNumVerts(Mesh& mesh) {
  Grid(mesh);
  mesh.faces[0].v[0] = 1000;
  mesh.faces[2].v[1] = 0xFFFFFFFFu;  // negative when read as a signed index
  mesh.faces[3].v[2] = 0x80000000u;
  Done(mesh);
}

inline void NaNCoordinate(Mesh& mesh) {
  Grid(mesh);
  mesh.verts[4].y = NaN();
  Done(mesh);
}

inline void InfiniteCoordinates(Mesh& mesh) {
  Grid(mesh);
  mesh.verts[2].x = Inf();
  mesh.verts[3].z = -Inf();
  Done(mesh);
}

inline void InfiniteApexOfAFan(Mesh& mesh) {
  BuildFan(mesh, {1, 1, 1}, {}, false);
  mesh.verts[0].z = Inf();
  Done(mesh);
}

inline void ZeroAreaFace(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(1, 1, 0)}, {{{0, 1, 2}}, {{0, 1, 3}}});
  Done(mesh);
}

inline void RepeatedCornerFaces(Mesh& mesh) {
  Grid(mesh);
  mesh.faces[0].v[2] = mesh.faces[0].v[1];  // (0, 1, 1)
  mesh.faces[2].v[0] = mesh.faces[2].v[1] = mesh.faces[2].v[2] = 5;
  Done(mesh);
}

// ---- map channels -----------------------------------------------------------

inline void MapChannelWithTooFewFaces(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, 1);
  mesh.setNumMapFaces(1, 2, 1);
  Done(mesh);
}

inline void HiddenMapWithTooFewFaces(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, -2);
  mesh.setNumMapFaces(-2, 1, 1);
  Done(mesh);
}

inline void MapCornerBeyondMapVertices(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, 2);
  mesh.mapFaces(2)[1].t[0] = static_cast<DWORD>(mesh.getNumMapVerts(2));
  mesh.mapFaces(2)[3].t[2] = 0xFFFFFFFFu;
  Done(mesh);
}

inline void MapVertexNaN(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, 1);
  mesh.mapVerts(1)[4].x = NaN();
  Done(mesh);
}

inline void MapChannelWithoutVertices(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, 3);
  mesh.freeMapVerts(3);  // the faces still name map vertices 0 .. 5
  Done(mesh);
}

inline void ShortMapChannelWithoutVertices(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, 1);
  mesh.setNumMapFaces(1, 2, 1);  // corners 0 .. 4
  mesh.freeMapVerts(1);
  Done(mesh);
}

inline void MapChannelWithoutFaces(Mesh& mesh) {
  Grid(mesh);
  PlanarMap(mesh, 2);
  mesh.freeMapFaces(2);  // still switched on
  Done(mesh);
}

inline void VertexColorsWithoutFacesOrVertices(Mesh& mesh) {
  Grid(mesh);
  mesh.setMapSupport(0, 1);
  mesh.freeMapFaces(0);
  mesh.freeMapVerts(0);
  Done(mesh);
}

inline void BrokenMapOnAMeshWithoutFaces(Mesh& mesh) {
  mesh.setNumVerts(3);
  mesh.setMapSupport(1, 1);
  mesh.setNumMapVerts(1, 2);
  mesh.setNumMapFaces(1, 2);
  mesh.mapFaces(1)[1].t[2] = 99;
  mesh.mapVerts(1)[0].y = NaN();
  Done(mesh);
}

// ---- vertex data, specified normals, selections -------------------------------

inline void VertexDataShorterThanNumVerts(Mesh& mesh) {
  Grid(mesh);
  mesh.setVDataSupport(0, 1);
  mesh.GetVD(0)->Delete(0, 2);  // 4 values for 6 vertices
  Done(mesh);
}

inline void SpecifiedNormalIdsOutsideTheNormals(Mesh& mesh) {
  Grid(mesh);
  SpecifiedNormals(mesh);
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->faces[1].SpecifyNormalID(2, spec->numNormals);
  spec->faces[3].SpecifyNormalID(0, -7);
  Done(mesh);
}

inline void UnspecifiedNormalIdBeyondTheNormals(Mesh& mesh) {
  Grid(mesh);
  SpecifiedNormals(mesh);
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->faces[2].normalId[1] = 500;
  spec->faces[2].SetSpecified(1, false);  // left to the smoothing groups
  Done(mesh);
}

inline void SpecifiedNormalsWithTooFewFaces(Mesh& mesh) {
  Grid(mesh);
  SpecifiedNormals(mesh);
  mesh.GetSpecifiedNormals()->SetNumFaces(mesh.numFaces - 1);
  Done(mesh);
}

inline void SelectionsOfTheWrongSize(Mesh& mesh) {
  Grid(mesh);
  mesh.VertSel().SetSize(2);
  mesh.VertSel().Set(1);
  mesh.VertHide().SetSize(mesh.numVerts + 9);
  mesh.VertHide().Set(mesh.numVerts + 8);
  mesh.FaceSel().SetSize(mesh.numFaces + 5);
  mesh.FaceSel().Set(mesh.numFaces + 4);
  mesh.EdgeSel().SetSize(1);
  mesh.EdgeSel().Set(0);
  Done(mesh);
}

// ---- topology ------------------------------------------------------------------

inline void NonManifoldEdgeWithThreeFaces(Mesh& mesh) {
  // Edge (0, 1) borders three faces.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5f, 1, 0), Point3(0.5f, -1, 0), Point3(0.5f, 0, 1)},
            {{{0, 1, 2}}, {{1, 0, 3}}, {{0, 1, 4}}});
  Done(mesh);
}

inline void FanWithOneFlippedFace(Mesh& mesh) {
  BuildFan(mesh, {1, 1, 1, 1, 1, 1}, {}, true);
  std::swap(mesh.faces[2].v[1], mesh.faces[2].v[2]);
  Done(mesh);
}

inline void IsolatedVertices(Mesh& mesh) {
  Grid(mesh);
  mesh.setNumVerts(9, 1);
  mesh.verts[6] = Point3(5, 5, 5);
  mesh.verts[7] = Point3(-5, 0, 0);
  mesh.verts[8] = Point3(0, -5, 0);
  Done(mesh);
}

inline void IsolatedVertexWithNaN(Mesh& mesh) {
  Grid(mesh);
  mesh.setNumVerts(7, 1);
  mesh.verts[6] = Point3(NaN(), 0, NaN());
  Done(mesh);
}

inline void EmptyMesh(Mesh& mesh) { Done(mesh); }

}  // namespace adversarial

// Every case, in a fixed order.
inline std::vector<AdversarialCase> AdversarialMeshes() {
  namespace a = adversarial;
  return {
      {"CornerAtNumVerts", "a face corner equal to the vertex count", a::CornerAtNumVerts},
      {"CornersFarBeyondNumVerts", "face corners 1000, 0xFFFFFFFF and 0x80000000 on 6 vertices",
       a::CornersFarBeyondNumVerts},
      {"NaNCoordinate", "a NaN coordinate on a vertex three faces use", a::NaNCoordinate},
      {"InfiniteCoordinates", "+infinity and -infinity coordinates on two vertices", a::InfiniteCoordinates},
      {"InfiniteApexOfAFan", "an infinite apex shared by the three faces of a fan", a::InfiniteApexOfAFan},
      {"ZeroAreaFace", "a face over three collinear vertices", a::ZeroAreaFace},
      {"RepeatedCornerFaces", "faces (0, 1, 1) and (5, 5, 5)", a::RepeatedCornerFaces},
      {"MapChannelWithTooFewFaces", "map channel 1 with 2 map faces on a 4-face mesh", a::MapChannelWithTooFewFaces},
      {"HiddenMapWithTooFewFaces", "map channel -2 with 1 map face on a 4-face mesh", a::HiddenMapWithTooFewFaces},
      {"MapCornerBeyondMapVertices", "map channel 2 corners at the map-vertex count and at 0xFFFFFFFF",
       a::MapCornerBeyondMapVertices},
      {"MapVertexNaN", "a NaN map vertex of channel 1 used by three map faces", a::MapVertexNaN},
      {"MapChannelWithoutVertices", "map channel 3 switched on, with faces but no map vertices",
       a::MapChannelWithoutVertices},
      {"ShortMapChannelWithoutVertices", "map channel 1 with 2 map faces and no map vertices on a 4-face mesh",
       a::ShortMapChannelWithoutVertices},
      {"MapChannelWithoutFaces", "map channel 2 switched on, with map vertices but no map faces",
       a::MapChannelWithoutFaces},
      {"VertexColorsWithoutFacesOrVertices", "the vertex-colour channel switched on with neither array",
       a::VertexColorsWithoutFacesOrVertices},
      {"BrokenMapOnAMeshWithoutFaces", "3 vertices, no faces, map channel 1 with a NaN and a corner at 99",
       a::BrokenMapOnAMeshWithoutFaces},
      {"VertexDataShorterThanNumVerts", "vertex-data channel 0 holding 4 values for 6 vertices",
       a::VertexDataShorterThanNumVerts},
      {"SpecifiedNormalIdsOutsideTheNormals", "specified corners naming normal 3 of 3 and normal -7",
       a::SpecifiedNormalIdsOutsideTheNormals},
      {"UnspecifiedNormalIdBeyondTheNormals", "an unspecified corner keeping normal id 500 of 3",
       a::UnspecifiedNormalIdBeyondTheNormals},
      {"SpecifiedNormalsWithTooFewFaces", "specified normals with 3 face records on a 4-face mesh",
       a::SpecifiedNormalsWithTooFewFaces},
      {"SelectionsOfTheWrongSize", "vertex, hidden, face and edge sets sized for another mesh",
       a::SelectionsOfTheWrongSize},
      {"NonManifoldEdgeWithThreeFaces", "one edge bordering three faces", a::NonManifoldEdgeWithThreeFaces},
      {"FanWithOneFlippedFace", "a closed fan of six faces, face 2 turned over", a::FanWithOneFlippedFace},
      {"IsolatedVertices", "three vertices no face uses", a::IsolatedVertices},
      {"IsolatedVertexWithNaN", "a NaN vertex no face uses", a::IsolatedVertexWithNaN},
      {"EmptyMesh", "no vertices and no faces", a::EmptyMesh},
  };
}

}  // namespace vorn_test
