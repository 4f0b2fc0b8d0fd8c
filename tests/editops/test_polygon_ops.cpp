// Triangulation of polygons and their creation in a delta: the triangle
// tables of convex, L-shaped, collinear and flat polygons, outline
// visibility, triangles the mesh already has, default map faces and the
// selection, and the polygons refused.
#include <gtest/gtest.h>

#include <vector>

#include "debug_print.h"
#include "delta_fixtures.h"
#include "mesh_delta.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::Corners;
using vorn_test::SetBits;

// A mesh holding the points and no faces, plus `faces`.
void Points(Mesh& mesh, const std::vector<Point3>& pts, const std::vector<vorn_test::TriFace>& faces = {}) {
  BuildMesh(mesh, pts, faces);
}

std::vector<int> Triangulate(Mesh& mesh, std::vector<int> v) {
  const int deg = static_cast<int>(v.size());
  std::vector<int> tri(static_cast<std::size_t>(3 * std::max(1, deg - 2)), -1);
  FindTriangulation(mesh, deg, v.data(), tri.data());
  return tri;
}

TEST(FindTriangulation, TablesOfTheStatedPolygons) {
  struct Case {
    const char* name;
    std::vector<Point3> pts;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"triangle", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {0, 1, 2}},
      {"convex quad: a fan", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}, {0, 1, 2, 0, 2, 3}},
      {"convex pentagon: a fan",
       {Point3(0, 0, 0), Point3(2, 0, 0), Point3(3, 1, 0), Point3(1, 2, 0), Point3(-1, 1, 0)},
       {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      // Corner 3 is reflex; the first ear found is at the last corner.
      {"L-hexagon",
       {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 1, 0), Point3(1, 1, 0), Point3(1, 2, 0), Point3(0, 2, 0)},
       {4, 5, 0, 0, 1, 2, 3, 4, 0, 0, 2, 3}},
      // Corner 1 lies on the line from 0 to 2: not convex by the margin.
      {"collinear corners",
       {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(2, 1, 0), Point3(0, 1, 0)},
       {3, 4, 0, 1, 2, 3, 0, 1, 3}},
      // No normal and no ear: the last corner is cut off by force.
      {"flat line", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0)}, {2, 3, 0, 0, 1, 2}},
      // The same L in the yz plane: the table does not depend on the plane.
      {"L-hexagon in the yz plane",
       {Point3(0, 0, 0), Point3(0, 2, 0), Point3(0, 2, 1), Point3(0, 1, 1), Point3(0, 1, 2), Point3(0, 0, 2)},
       {4, 5, 0, 0, 1, 2, 3, 4, 0, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    Mesh mesh;
    Points(mesh, c.pts);
    std::vector<int> v;
    for (int i = 0; i < static_cast<int>(c.pts.size()); ++i) v.push_back(i);
    EXPECT_EQ(Triangulate(mesh, v), c.want) << c.name;
  }
}

// The triangles keep the polygon's turning and cover it: their areas sum to
// the polygon's, for the polygon read from any starting corner.
TEST(FindTriangulation, TrianglesCoverTheComb) {
  // A comb: a base of 5 x 1 with teeth of widths 0.5, 0.5 and 1, 12 corners,
  // area 7.
  const std::vector<Point3> pts = {Point3(0, 0, 0), Point3(5, 0, 0), Point3(5, 2, 0), Point3(4.5f, 2, 0),
                                   Point3(4.5f, 1, 0), Point3(3, 1, 0), Point3(3, 2, 0), Point3(2.5f, 2, 0),
                                   Point3(2.5f, 1, 0), Point3(1, 1, 0), Point3(1, 2, 0), Point3(0, 2, 0)};
  const int n = static_cast<int>(pts.size());
  Mesh mesh;
  Points(mesh, pts);
  for (int first = 0; first < n; ++first) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back((first + k) % n);
    const std::vector<int> tri = Triangulate(mesh, v);
    float area = 0;
    for (int t = 0; t < n - 2; ++t) {
      const Point3 a = pts[v[tri[3 * t]]], b = pts[v[tri[3 * t + 1]]], c = pts[v[tri[3 * t + 2]]];
      const float z = ((b - a) ^ (c - a)).z * 0.5f;
      EXPECT_GE(z, 0.0f) << "start " << first << " triangle " << t;
      area += z;
    }
    EXPECT_NEAR(area, 7.0f, 1e-4f) << "start " << first;
  }
}

TEST(FindTriangulation, AVertexOutsideTheMeshIsNeverRead) {
  Mesh mesh;
  Points(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)});
  VornSDK::Testing::DebugPrintCapture capture;
  EXPECT_EQ(Triangulate(mesh, {0, 1, 4000, 3, 2}), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_EQ(Triangulate(mesh, {0, -1, 2, 3}), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  EXPECT_NE(capture.Text().find("names vertex 4000"), std::string::npos);
}

// A unit square 0-1-2-3 and a spare vertex 4, no faces; channels 0 and 1.
void Square(Mesh& mesh) {
  Points(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(2, 2, 0)},
         {{{2, 3, 4}}});
  mesh.setMapSupport(0, 1);
  mesh.MakeMapPlanar(0);
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);
}

TEST(CreatePolygon, AQuadGetsAHiddenDiagonalMapFacesAndTheSelection) {
  Mesh mesh;
  Square(mesh);
  MeshDelta d(mesh);
  d.fsel.Set(0);
  const int v[4] = {0, 1, 2, 3};
  EXPECT_EQ(d.CreatePolygon(mesh, 4, v, 0x4, 7), 1u);
  ASSERT_EQ(d.fCreate.Count(), 2);
  EXPECT_EQ(Corners(d.fCreate[0].face), (std::vector<DWORD>{0, 1, 2}));
  EXPECT_EQ(Corners(d.fCreate[1].face), (std::vector<DWORD>{0, 2, 3}));
  EXPECT_EQ(d.fCreate[0].face.flags, (7u << FaceMatIdShift) | FaceEdgeVis0 | FaceEdgeVis1);
  EXPECT_EQ(d.fCreate[1].face.flags, (7u << FaceMatIdShift) | FaceEdgeVis1 | FaceEdgeVis2);
  EXPECT_EQ(d.fCreate[0].face.smGroup, 0x4u);
  EXPECT_EQ(d.Map(0).fCreate.Count(), 2);
  EXPECT_EQ(d.Map(1).fCreate.Count(), 2);
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{0, 1, 2})) << "earlier bits stay";
  EXPECT_DELTA_SOUND(d);
  d.Apply(mesh);
  ASSERT_EQ(mesh.numFaces, 3);
  EXPECT_EQ(mesh.getFaceMtlIndex(2), 7);
  EXPECT_EQ(mesh.getNumMapFaces(1), 3);
  EXPECT_MESH_VALID(mesh);
}

TEST(CreatePolygon, TrianglesTheMeshHasAreSkipped) {
  Mesh mesh;
  Square(mesh);
  MeshDelta d(mesh);
  const int tri[3] = {3, 4, 2};  // face 0 read from another corner
  EXPECT_EQ(d.CreatePolygon(mesh, 3, tri, 1, 0), UNDEFINED);
  EXPECT_EQ(d.fCreate.Count(), 0);
  EXPECT_EQ(d.Map(0).fCreate.Count(), 0);
  EXPECT_EQ(d.fsel.NumberSet(), 0);

  // The quad 2-3-4-x shares its first triangle (2, 3, 4) with face 0.
  Mesh quadMesh;
  Points(quadMesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}});
  quadMesh.setMapSupport(1, 1);
  quadMesh.MakeMapPlanar(1);
  MeshDelta q(quadMesh);
  const int quad[4] = {0, 1, 2, 3};
  EXPECT_EQ(q.CreatePolygon(quadMesh, 4, quad, 1, 0), 1u);
  ASSERT_EQ(q.fCreate.Count(), 1);
  EXPECT_EQ(Corners(q.fCreate[0].face), (std::vector<DWORD>{0, 2, 3}));
  EXPECT_EQ(q.Map(1).fCreate.Count(), 1) << "a default map face only for the triangle made";
  EXPECT_DELTA_SOUND(q);
  q.Apply(quadMesh);
  EXPECT_MESH_VALID(quadMesh);
}

TEST(CreatePolygon, ATriangleHasAllEdgesVisibleAndFollowsEarlierFaces) {
  Mesh mesh;
  Square(mesh);
  MeshDelta d(mesh);
  const int a[3] = {0, 1, 2};
  const int b[3] = {0, 2, 3};
  EXPECT_EQ(d.CreatePolygon(mesh, 3, a, 1, 2), 1u);
  EXPECT_EQ(d.CreatePolygon(mesh, 3, b, 1, 2), 2u);
  EXPECT_EQ(d.fCreate[0].face.flags, (2u << FaceMatIdShift) | FaceEdgeVisAll);
  d.DeleteFaceSet(mesh, vorn_test::Bits(1, {0}));
  EXPECT_EQ(d.CreatePolygon(mesh, 3, a, 1, 2), 2u) << "the first output index after the deletion";
  EXPECT_DELTA_SOUND(d);
}

// Polygons the delta cannot make are refused whole: nothing is recorded.
TEST(CreatePolygon, RefusesPolygonsNamingMissingVertices) {
  Mesh mesh;
  Square(mesh);
  MeshDelta d(mesh);
  d.VDelete(vorn_test::Bits(5, {1}));
  VornSDK::Testing::DebugPrintCapture quiet;
  struct Case {
    const char* name;
    std::vector<int> v;
  };
  const Case cases[] = {
      {"vertex at the count", {0, 2, 5}},
      {"negative vertex", {0, -1, 2, 3}},
      {"far vertex in a quad", {0, 2, 3, 1 << 30}},
      {"vertex the delta deleted", {0, 1, 2, 3}},
      {"two corners", {0, 2}},
      {"no corner", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.CreatePolygon(mesh, static_cast<int>(c.v.size()), c.v.data(), 1, 0), UNDEFINED) << c.name;
    EXPECT_EQ(d.fCreate.Count(), 0) << c.name;
  }
  EXPECT_EQ(d.CreatePolygon(mesh, 4, nullptr, 1, 0), UNDEFINED);
  EXPECT_DELTA_SOUND(d);
}

}  // namespace
