// Face geometry queries of a mesh: face normal and centre, the angle between
// two faces, barycentric coordinates, finding a face by its corners, and
// flipping one face with its edge flags, edge selection and map faces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh.h"
#include "mesh_shapes.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;

constexpr float kPi = 3.1415927f;

void ExpectPoint(const Point3& got, const Point3& want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Face 0: a right triangle of area 3 in z = 0; face 1: the same corners
// reversed; face 2: all corners on one line; face 3: a corner that names no
// vertex.
void BuildProbe(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 3, 0), Point3(4, 0, 0)},
            {TriFace{{0, 1, 2}}, TriFace{{0, 2, 1}}, TriFace{{0, 1, 3}}, TriFace{{0, 1, 4}}});
}

TEST(FaceGeometry, FaceNormalIsTwiceTheAreaAlongTheWindingNormal) {
  Mesh mesh;
  BuildProbe(mesh);
  ExpectPoint(mesh.FaceNormal(0, 0), Point3(0, 0, 6));
  ExpectPoint(mesh.FaceNormal(0, 1), Point3(0, 0, 1));
  ExpectPoint(mesh.FaceNormal(1, 1), Point3(0, 0, -1));
  for (DWORD face : {2u, 3u, 4u, UNDEFINED}) {
    ExpectPoint(mesh.FaceNormal(face, 0), Point3(0, 0, 0));
    ExpectPoint(mesh.FaceNormal(face, 1), Point3(0, 0, 0));
  }
}

TEST(FaceGeometry, FaceCenterIsTheMeanOfTheCorners) {
  Mesh mesh;
  BuildProbe(mesh);
  const Point3 c = mesh.FaceCenter(0);
  EXPECT_EQ(c.x, (2.0f + 0.0f + 0.0f) * 0.33333334f);
  EXPECT_EQ(c.y, 3.0f * 0.33333334f);
  EXPECT_EQ(c.z, 0.0f);
  ExpectPoint(mesh.FaceCenter(3), Point3(0, 0, 0));
  ExpectPoint(mesh.FaceCenter(9), Point3(0, 0, 0));
}

TEST(FaceGeometry, AngleBetweenFacesRunsFromZeroToPi) {
  Mesh cube;
  vorn_test::BuildCube(cube, false);
  EXPECT_EQ(cube.AngleBetweenFaces(0, 0), 0.0f);
  EXPECT_EQ(cube.AngleBetweenFaces(0, 1), 0.0f);  // the two halves of one side
  EXPECT_NEAR(cube.AngleBetweenFaces(0, 4), kPi / 2, 1e-6f);
  EXPECT_NEAR(cube.AngleBetweenFaces(0, 2), kPi, 1e-6f);  // opposite sides
  EXPECT_EQ(cube.AngleBetweenFaces(0, UNDEFINED), kPi);
  EXPECT_EQ(cube.AngleBetweenFaces(UNDEFINED, 3), kPi);
  EXPECT_EQ(cube.AngleBetweenFaces(0, 12), kPi);

  Mesh probe;
  BuildProbe(probe);
  EXPECT_NEAR(probe.AngleBetweenFaces(0, 1), kPi, 1e-6f);      // folded back onto each other
  EXPECT_NEAR(probe.AngleBetweenFaces(0, 2), kPi / 2, 1e-6f);  // no direction
  // Given normals are used as they are, the cosine clamped into [-1, 1].
  const std::vector<Point3> normals{Point3(0, 0, 1.00001f), Point3(0, 0, 1.00001f), Point3(0, 0, -1.00001f),
                                    Point3(1, 0, 0)};
  EXPECT_EQ(probe.AngleBetweenFaces(0, 1, normals.data()), 0.0f);
  EXPECT_EQ(probe.AngleBetweenFaces(0, 2, normals.data()), kPi);
  EXPECT_NEAR(probe.AngleBetweenFaces(0, 3, normals.data()), kPi / 2, 1e-6f);
}

TEST(FaceGeometry, BaryCoordsOfCornersCentroidAndDegenerateFaces) {
  Mesh mesh;
  BuildProbe(mesh);
  ExpectPoint(mesh.BaryCoords(0, Point3(0, 0, 0)), Point3(1, 0, 0));
  ExpectPoint(mesh.BaryCoords(0, Point3(2, 0, 0)), Point3(0, 1, 0));
  ExpectPoint(mesh.BaryCoords(0, Point3(0, 3, 0)), Point3(0, 0, 1));
  const float third = 1.0f / 3.0f;
  ExpectPoint(mesh.BaryCoords(0, mesh.FaceCenter(0)), Point3(third, third, third));
  ExpectPoint(mesh.BaryCoords(0, Point3(0.5f, 0.5f, 7)), Point3(1 - 0.25f - 1.0f / 6, 0.25f, 1.0f / 6));
  for (DWORD face : {2u, 3u, 17u}) ExpectPoint(mesh.BaryCoords(face, Point3(1, 0, 0)), Point3(-1, 1, 1));
}

TEST(FaceGeometry, DoesFaceExistMatchesCornersInCyclicOrderOnly) {
  Mesh mesh;
  BuildMesh(mesh, std::vector<Point3>(5), {TriFace{{0, 1, 2}}, TriFace{{1, 1, 2}}});
  EXPECT_EQ(mesh.DoesFaceExist(0, 1, 2), 1);
  EXPECT_EQ(mesh.DoesFaceExist(1, 2, 0), 1);
  EXPECT_EQ(mesh.DoesFaceExist(2, 0, 1), 1);
  EXPECT_EQ(mesh.DoesFaceExist(0, 2, 1), 0);
  EXPECT_EQ(mesh.DoesFaceExist(3, 1, 2), 0);
  // Only the first corner holding a is tried: (1, 1, 2) read from corner 0
  // goes on with 1, 2.
  EXPECT_EQ(mesh.DoesFaceExist(1, 1, 2), 1);
  EXPECT_EQ(mesh.DoesFaceExist(1, 2, 1), 0);
}

TEST(FaceGeometry, FlipNormalReversesTheFaceAndTwiceRestoresIt) {
  Mesh mesh;
  BuildMesh(mesh, std::vector<Point3>(5), {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  mesh.setMapSupport(1);
  mesh.setMapSupport(-1);
  mesh.setMapSupport(3);
  mesh.setMapSupport(3, 0);  // channel 3 exists but is off
  mesh.setNumMapVerts(1, 8);
  mesh.setNumMapVerts(-1, 8);
  mesh.mapFaces(1)[1].t[0] = 4;
  mesh.mapFaces(1)[1].t[1] = 5;
  mesh.mapFaces(1)[1].t[2] = 6;
  mesh.mapFaces(-1)[1].t[0] = 7;
  mesh.mapFaces(-1)[1].t[1] = 1;
  mesh.faces[1].flags = FaceEdgeVis0 | FaceEdgeVis1 | FaceHidden;
  mesh.EdgeSel().ClearAll();
  mesh.EdgeSel().Set(4);
  const Face before = mesh.faces[1];

  mesh.FlipNormal(1);
  EXPECT_EQ(mesh.faces[1].v[0], 1u);
  EXPECT_EQ(mesh.faces[1].v[1], 2u);
  EXPECT_EQ(mesh.faces[1].v[2], 3u);
  EXPECT_EQ(mesh.faces[1].flags, FaceEdgeVis0 | FaceEdgeVis2 | FaceHidden);
  EXPECT_EQ(mesh.EdgeSel()[4], 0);
  EXPECT_EQ(mesh.EdgeSel()[5], 1);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[0], 5u);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[1], 4u);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[2], 6u);
  EXPECT_EQ(mesh.mapFaces(-1)[1].t[0], 1u);
  EXPECT_EQ(mesh.mapFaces(-1)[1].t[1], 7u);
  EXPECT_EQ(mesh.faces[0].v[0], 0u);  // other faces untouched

  mesh.FlipNormal(1);
  EXPECT_EQ(mesh.faces[1].v[0], before.v[0]);
  EXPECT_EQ(mesh.faces[1].v[1], before.v[1]);
  EXPECT_EQ(mesh.faces[1].flags, before.flags);
  EXPECT_EQ(mesh.EdgeSel()[4], 1);
  EXPECT_EQ(mesh.EdgeSel()[5], 0);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[0], 4u);
  EXPECT_EQ(mesh.mapFaces(-1)[1].t[0], 7u);

  // Faces outside the mesh change nothing; a short edge selection is left.
  mesh.FlipNormal(2);
  mesh.FlipNormal(-1);
  mesh.EdgeSel().SetSize(5, 1);
  mesh.FlipNormal(1);
  EXPECT_EQ(mesh.EdgeSel()[4], 1);
  EXPECT_EQ(mesh.faces[1].v[0], 1u);
}

}  // namespace
