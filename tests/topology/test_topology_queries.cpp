// The topology queries of Mesh on stated meshes: open edges, vertex angles,
// vertices used only by a face set, the element and the polygon of a face,
// and the vertices the selection level implies.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "adjacency.h"
#include "delta_fixtures.h"
#include "mesh.h"
#include "mesh_shapes.h"

namespace {

constexpr float kPi = 3.14159265f;

using vorn_test::SetBits;

// Two elements: triangles 0 and 1 share the edge (1, 2); triangle 2 stands
// apart.
void BuildTwoElements(Mesh& mesh) {
  vorn_test::BuildTopology(mesh, 7, {{{0, 1, 2}}, {{2, 1, 3}}, {{4, 5, 6}}});
}

TEST(FindOpenEdges, MarksEveryEdgeOfOneTriangle) {
  Mesh mesh;
  vorn_test::BuildTopology(mesh, 3, {{{0, 1, 2}}});
  BitArray edges = BitArray(1);
  mesh.FindOpenEdges(edges);
  EXPECT_EQ(edges.GetSize(), 3);
  EXPECT_EQ(SetBits(edges), (std::vector<int>{0, 1, 2}));
}

TEST(FindOpenEdges, LeavesSharedEdgesAndClosedMeshesUnmarked) {
  Mesh mesh;
  BuildTwoElements(mesh);
  BitArray edges;
  mesh.FindOpenEdges(edges);
  // Edge 1 of face 0 and edge 0 of face 1 are the shared (1, 2).
  EXPECT_EQ(SetBits(edges), (std::vector<int>{0, 2, 4, 5, 6, 7, 8}));

  vorn_test::BuildCube(mesh, false);
  mesh.FindOpenEdges(edges);
  EXPECT_EQ(edges.GetSize(), 36);
  EXPECT_TRUE(edges.IsEmpty());
}

// A flat closed fan of six faces around vertex 0 at the origin.
void BuildFlatFan(Mesh& mesh) {
  std::vector<Point3> pts{Point3(0, 0, 0)};
  std::vector<vorn_test::TriFace> tris;
  for (int i = 0; i < 6; ++i) {
    const double a = i * (2 * 3.14159265358979 / 6) + 0.1 * (i % 2);
    pts.push_back(Point3(std::cos(a), std::sin(a), 0));
    tris.push_back({{0, 1 + i, 1 + (i + 1) % 6}});
  }
  vorn_test::BuildMesh(mesh, pts, tris);
}

TEST(FindVertexAngles, AFlatFanGivesTwoPiAtItsCentre) {
  Mesh mesh;
  BuildFlatFan(mesh);
  std::vector<float> angles(7, -1.0f);
  mesh.FindVertexAngles(angles.data());
  EXPECT_NEAR(angles[0], 2 * kPi, 1e-5);
  // Every ring vertex holds two corners; a face's three angles sum to pi.
  float sum = 0;
  for (float a : angles) sum += a;
  EXPECT_NEAR(sum, 6 * kPi, 1e-4);

  BitArray only(7);
  only.Set(3);
  mesh.FindVertexAngles(angles.data(), &only);
  for (int v = 0; v < 7; ++v) {
    if (v != 3) {
      EXPECT_EQ(angles[v], 0.0f) << v;
    }
  }
  EXPECT_GT(angles[3], 0.0f);
}

TEST(FindVertexAngles, ACornerWithASideOfZeroLengthAddsNothing) {
  Mesh mesh;
  // Vertices 0 and 1 coincide: corner 0 and corner 1 have a zero side, and
  // corner 2 sees both sides in one direction (cosine 1).
  vorn_test::BuildMesh(mesh, {Point3(0, 0, 0), Point3(0, 0, 0), Point3(1, 0, 0)}, {{{0, 1, 2}}});
  std::vector<float> angles(3, -1.0f);
  mesh.FindVertexAngles(angles.data());
  EXPECT_EQ(angles, (std::vector<float>{0, 0, 0}));

  // Opposite sides (cosine -1) give pi.
  vorn_test::BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(-1, 0, 0)}, {{{0, 1, 2}}});
  mesh.FindVertexAngles(angles.data());
  EXPECT_FLOAT_EQ(angles[0], 3.1415927f);
}

TEST(FindVertsUsedOnlyByFaces, SetsTheVerticesNoOtherFaceUses) {
  Mesh mesh;
  BuildTwoElements(mesh);
  BitArray faces(1);  // face 0 only; faces past the set count as not in it
  faces.Set(0);
  BitArray verts(2);
  verts.Set(1);
  mesh.FindVertsUsedOnlyByFaces(faces, verts);
  EXPECT_EQ(verts.GetSize(), 7);
  EXPECT_EQ(SetBits(verts), std::vector<int>{0});
}

TEST(ElementFromFace, AddsTheFacesConnectedToTheFace) {
  Mesh mesh;
  BuildTwoElements(mesh);
  BitArray set(3);
  mesh.ElementFromFace(1, set);
  EXPECT_EQ(SetBits(set), (std::vector<int>{0, 1}));
  mesh.ElementFromFace(2, set);
  EXPECT_EQ(SetBits(set), (std::vector<int>{0, 1, 2}));

  // With the caller's adjacency, and a face already set as a wall.
  vorn_test::BuildQuadGrid(mesh, 4, 2);  // six faces in a row
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  BitArray walled(6);
  walled.Set(3);
  mesh.ElementFromFace(1, walled, &adj);  // the faces run 1 - 0 - 3 - 2 - 5 - 4
  EXPECT_EQ(SetBits(walled), (std::vector<int>{0, 1, 3}));
  mesh.ElementFromFace(3, walled, &adj);
  EXPECT_EQ(SetBits(walled), (std::vector<int>{0, 1, 3})) << "a set start face adds nothing";
}

TEST(ElementFromFace, EndsWithASetShorterThanTheFaces) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 5, 5);
  BitArray set(4);
  mesh.ElementFromFace(2, set);
  EXPECT_EQ(SetBits(set), (std::vector<int>{0, 1, 2, 3})) << "bits past the set are not written";
}

TEST(PolyFromFace, GrowsAcrossEdgesHiddenOnBothSidesWithinTheAngle) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 3);  // each cell's diagonal is hidden
  BitArray set(8);
  mesh.PolyFromFace(6, set, 0.1f, 0);
  EXPECT_EQ(SetBits(set), (std::vector<int>{6, 7}));

  BitArray none(8);
  mesh.PolyFromFace(6, none, 0.0f, 1);
  EXPECT_EQ(SetBits(none), std::vector<int>{6}) << "a threshold of 0 adds only the face";

  BitArray all(8);
  mesh.PolyFromFace(6, all, -0.1f, 1);
  EXPECT_EQ(all.NumberSet(), 8) << "visible edges crossed, the threshold taken as |thresh|";

  // Bending the grid's corner 8 out of the plane stops the fill there.
  mesh.verts[8].z = 1;
  BitArray bent(8);
  mesh.PolyFromFace(0, bent, 0.1f, 1);
  EXPECT_EQ(SetBits(bent), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// VertexTempSel on a 3 x 3 grid; face 7 is (4, 8, 7).
struct TempSelCase {
  const char* name;
  int level;
  void (*select)(Mesh&);
  std::vector<int> verts;
};

void PrintTo(const TempSelCase& c, std::ostream* os) { *os << c.name; }

class VertexTempSel : public testing::TestWithParam<TempSelCase> {};

TEST_P(VertexTempSel, GivesTheVerticesTheLevelImplies) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 3);
  GetParam().select(mesh);
  mesh.selLevel = GetParam().level;
  const BitArray got = mesh.VertexTempSel();
  EXPECT_EQ(got.GetSize(), 9);
  EXPECT_EQ(SetBits(got), GetParam().verts);
}

const TempSelCase kTempSelCases[] = {
    {"ObjectIsEveryVertex", MESH_OBJECT, [](Mesh& m) { m.VertSel().Set(1); }, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"VertexIsTheSelection", MESH_VERTEX, [](Mesh& m) { m.VertSel().Set(5); }, {5}},
    {"FaceIsTheCornersOfSelectedFaces", MESH_FACE, [](Mesh& m) { m.FaceSel().Set(7); }, {4, 7, 8}},
    {"EdgeTwoIsCornersTwoAndZero", MESH_EDGE, [](Mesh& m) { m.EdgeSel().Set(3 * 7 + 2); }, {4, 7}},
    {"VertexAndFaceUnite", MESH_VERTEX | MESH_FACE,
     [](Mesh& m) {
       m.VertSel().Set(0);
       m.FaceSel().Set(7);
     },
     {0, 4, 7, 8}},
    {"AVertexSelectionOfAnotherSizeGivesOneBitPerVertex", MESH_VERTEX,
     [](Mesh& m) {
       m.VertSel().SetSize(20);
       m.VertSel().Set(2);
       m.VertSel().Set(15);
     },
     {2}},
    {"AFaceSelectionShorterThanTheFaces", MESH_FACE,
     [](Mesh& m) {
       m.FaceSel().SetSize(1);
       m.FaceSel().Set(0);
     },
     {0, 1, 4}},
};

INSTANTIATE_TEST_SUITE_P(Levels, VertexTempSel, testing::ValuesIn(kTempSelCases),
                         [](const testing::TestParamInfo<TempSelCase>& info) { return info.param.name; });

}  // namespace
