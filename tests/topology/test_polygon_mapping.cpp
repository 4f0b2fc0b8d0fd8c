// Face mapping by polygons: the unit square on triangles and quads, the flat
// projection of larger polygons, interpolation of inner vertices, map
// vertices split between polygons, and the mesh's topology left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "mesh.h"
#include "mesh_interfaces.h"
#include "mesh_shapes.h"
#include "polygon_fixtures.h"
#include "topology/uvw_mapping.h"
#include "topology_fixtures.h"
#include "uvw_mapper.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::HideSharedEdges;
using vorn_test::PointNear;
using vorn_test::TriFace;

// Face mapping into channel 1 with a mapper whose tiles, flips and gizmo
// would show if they were applied.
void FaceMap(Mesh& mesh, int channel = 1) {
  // Tests look for values between 0 and 1, so a gizmo offset of 5, a tiling above 1 or a flipped
  // axis that leaked into the result would fail them.
  Matrix3 tm;
  tm.SetTrans(Point3(5, 5, 5));
  mesh.ApplyUVWMap(UVWMapFace, 3, 2, 4, 1, 1, 1, 0, tm, channel);
}

// The uvw of mesh vertex v as face f's corner names it.
Point3 CornerUV(const Mesh& mesh, int f, DWORD v, int channel = 1) {
  // Map face f runs parallel to face f, so the corner number found in one indexes the other. The
  // vertex v has to be a corner of f, as the result is used unchecked as an index into t.
  const int k = static_cast<int>(mesh.faces[f].GetVertIndex(v));
  return mesh.mapVerts(channel)[mesh.mapFaces(channel)[f].t[k]];
}

// Two quads side by side (faces 0, 1 and 2, 3), the edge between them
// visible.
void BuildTwoQuads(Mesh& mesh) {
  // Vertices 1 and 4 belong to both quads, which makes them the ones that need different
  // coordinates on each side.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(2, 1, 0)},
            {{{0, 1, 4}}, {{0, 4, 3}}, {{1, 2, 5}}, {{1, 5, 4}}});
  HideSharedEdges(mesh);
  // This has to follow HideSharedEdges, which would hide the edge again. Edge 1 of face 0 runs
  // from 1 to 4 and edge 2 of face 3 from 4 to 1, so both faces sharing the edge mark it visible.
  mesh.faces[0].setEdgeVis(1, 1);
  mesh.faces[3].setEdgeVis(2, 1);
}

// The quad is 2 by 1 on purpose: reaching the unit square takes a different scale on each axis,
// which a projection that keeps proportions could not give.
void BuildQuad(Mesh& mesh) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 1, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}, {{0, 2, 3}}});
  HideSharedEdges(mesh);
}

TEST(PolygonMapping, AQuadGetsTheUnitSquareAndNoOtherMapVertices) {
  Mesh quad;
  BuildQuad(quad);
  FaceMap(quad);
  EXPECT_MESH_VALID(quad);
  // The faces share the diagonal's two map vertices; separate corners would give 6.
  EXPECT_EQ(quad.getNumMapVerts(1), 4);
  const Point3 square[4] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  for (int f = 0; f < 2; ++f)
    for (DWORD v : quad.faces[f].v) EXPECT_TRUE(PointNear(CornerUV(quad, f, v), square[v])) << "vertex " << v;
}

// In the four cases the first corner gets (0, 0) when v[1] is less than v[2], and (1, 1)
// otherwise. For example {2, 0, 1} has 0 < 1 and starts at (0, 0), while {1, 2, 0} has 2 > 0 and
// starts at (1, 1).
TEST(PolygonMapping, ATriangleStartsTheSquareByItsCornerIndices) {
  struct Case {
    int v[3];
    Point3 first;  // the uvw of vertex v[0]
  };
  // Three cases are rotations of one winding and {0, 2, 1} is the reverse, so neither the winding
  // nor the lowest vertex alone decides the result.
  for (const Case& c : {Case{{0, 1, 2}, Point3(0, 0, 0)}, Case{{0, 2, 1}, Point3(1, 1, 0)},
                        Case{{2, 0, 1}, Point3(0, 0, 0)}, Case{{1, 2, 0}, Point3(1, 1, 0)}}) {
    Mesh tri;
    BuildMesh(tri, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{c.v[0], c.v[1], c.v[2]}}});
    FaceMap(tri);
    EXPECT_MESH_VALID(tri);
    EXPECT_TRUE(PointNear(CornerUV(tri, 0, static_cast<DWORD>(c.v[0])), c.first)) << c.v[0] << c.v[1] << c.v[2];
  }
}

// A fan of n faces around vertex 0 at `centre`, ring vertices 1..n on the
// unit circle, the spokes invisible.
void BuildSpokes(Mesh& mesh, int n, const Point3& centre) {
  // The centre goes in first to become vertex 0, which puts ring point i at index i + 1. The
  // modulo closes the ring: with n = 5, the last face (i = 4) is 0, 5, 1.
  std::vector<Point3> pts{centre};
  std::vector<TriFace> tris;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n) + 0.3f;
    pts.push_back(Point3(std::cos(a), std::sin(a), 0.0f));
    tris.push_back({{0, 1 + i, 1 + (i + 1) % n}});
  }
  BuildMesh(mesh, pts, tris);
  HideSharedEdges(mesh);
}

TEST(PolygonMapping, APentagonSpansTheUnitSquare) {
  Mesh fan;
  BuildSpokes(fan, 5, Point3(0, 0, 0));
  FaceMap(fan);
  EXPECT_MESH_VALID(fan);
  // The bounds start outside the valid range so that the first ring vertex replaces them.
  float lo[2] = {10, 10}, hi[2] = {-10, -10};
  for (int f = 0; f < fan.numFaces; ++f)
    for (DWORD v : fan.faces[f].v) {
      const Point3 uv = CornerUV(fan, f, v);
      EXPECT_GE(uv.x, 0.0f);
      EXPECT_LE(uv.x, 1.0f);
      EXPECT_GE(uv.y, 0.0f);
      EXPECT_LE(uv.y, 1.0f);
      EXPECT_EQ(uv.z, 0.0f);
      // The centre is left out so that the extent is measured on the outline alone.
      if (v == 0) continue;
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], uv[a]);
        hi[a] = std::max(hi[a], uv[a]);
      }
    }
  // Both axes must be filled from 0 to 1; a fit that left one of them short would fail here.
  for (int a = 0; a < 2; ++a) {
    EXPECT_NEAR(lo[a], 0.0f, 1e-6f);
    EXPECT_NEAR(hi[a], 1.0f, 1e-6f);
  }
  EXPECT_EQ(fan.getNumMapVerts(1), 6);
}

TEST(PolygonMapping, InnerVerticesOutsideTheCornersBoxAreClamped) {
  Mesh fan;
  // The ring stays within 1 of the origin, so a centre at x = 5 projects well outside the corners'
  // box.
  BuildSpokes(fan, 6, Point3(5, 0, 0));
  FaceMap(fan);
  EXPECT_MESH_VALID(fan);
  const Point3 centre = CornerUV(fan, 0, 0);
  EXPECT_GE(centre.x, 0.0f);
  EXPECT_LE(centre.x, 1.0f);
  EXPECT_GE(centre.y, 0.0f);
  EXPECT_LE(centre.y, 1.0f);
  // The range checks alone would accept a centre at (0.5, 0.5); this one requires it to sit on a
  // side. Exact comparison works because clamping yields the bound itself.
  EXPECT_TRUE(centre.x == 0.0f || centre.x == 1.0f || centre.y == 0.0f || centre.y == 1.0f) << "on the box's side";
}

TEST(PolygonMapping, AGridPolygonProjectsFlatWithoutDistortion) {
  // A 10 x 10 grid as one polygon: every vertex, on the outline or inside,
  // lands where one rotation and scale of its position puts it, inside the
  // unit square and touching each of its sides.
  Mesh grid;
  vorn_test::BuildQuadGrid(grid, 10, 10);
  HideSharedEdges(grid);
  FaceMap(grid);
  EXPECT_MESH_VALID(grid);
  EXPECT_EQ(grid.getNumMapVerts(1), 100);
  std::vector<Point3> uv(100);
  // Faces sharing a vertex overwrite the same entry, which is harmless while they agree on one map
  // vertex.
  for (int f = 0; f < grid.numFaces; ++f)
    for (DWORD v : grid.faces[f].v) uv[v] = CornerUV(grid, f, v);
  // Vertices 1 and 10 are one unit from vertex 0 along x and y, so du and dv are the uv steps per
  // unit. A vertex at (3, 2) is then expected at origin + 3 du + 2 dv.
  const Point3 origin = uv[0], du = uv[1] - uv[0], dv = uv[10] - uv[0];
  // Equal lengths together with a zero dot product mean a uniform scale without shear.
  EXPECT_NEAR(du.Length(), dv.Length(), 1e-5f);
  EXPECT_NEAR(du % dv, 0.0f, 1e-6f);
  float lo[2] = {10, 10}, hi[2] = {-10, -10};
  for (int v = 0; v < 100; ++v) {
    const Point3 p = grid.verts[v];
    EXPECT_TRUE(PointNear(uv[v], origin + du * p.x + dv * p.y, 1e-5f)) << "vertex " << v;
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], uv[v][a]);
      hi[a] = std::max(hi[a], uv[v][a]);
    }
  }
  for (int a = 0; a < 2; ++a) {
    EXPECT_NEAR(lo[a], 0.0f, 1e-6f);
    EXPECT_NEAR(hi[a], 1.0f, 1e-6f);
  }
}

// The outline already is the unit square, so interpolation must return each inner position
// unchanged. In the half 0, 2, 3, the point (0.25, 0.5) has weights 0.5, 0.25 and 0.25, giving
// 0.25 * (1, 1) + 0.25 * (0, 1) = (0.25, 0.5).
TEST(PolygonMapping, AQuadsInnerVertexFollowsItsHalf) {
  // A square split into four faces around its centre: the centre takes the
  // square's middle, a vertex off-centre its place on its half.
  for (const Point3& inner : {Point3(0.5f, 0.5f, 0), Point3(0.25f, 0.5f, 0), Point3(0.75f, 0.25f, 0.0f)}) {
    Mesh quad;
    BuildMesh(quad, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), inner},
              {{{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}});
    HideSharedEdges(quad);
    FaceMap(quad);
    EXPECT_MESH_VALID(quad);
    EXPECT_TRUE(PointNear(CornerUV(quad, 0, 4), Point3(inner.x, inner.y, 0), 1e-5f)) << inner.x << " " << inner.y;
    EXPECT_TRUE(PointNear(CornerUV(quad, 0, 0), Point3(0, 0, 0)));
    EXPECT_TRUE(PointNear(CornerUV(quad, 1, 2), Point3(1, 1, 0)));
  }
}

TEST(PolygonMapping, AMapVertexSharedByTwoPolygonsIsSplit) {
  Mesh two;
  BuildTwoQuads(two);
  FaceMap(two);
  EXPECT_MESH_VALID(two);
  // Four map vertices for each polygon, although the mesh has only six vertices.
  EXPECT_EQ(two.getNumMapVerts(1), 8);
  EXPECT_NE(two.mapFaces(1)[0].t[1], two.mapFaces(1)[3].t[0]) << "vertex 1 has a map vertex per polygon";
  // Vertex 1 is the lower right corner of the left quad and the lower left corner of the right
  // one.
  EXPECT_TRUE(PointNear(CornerUV(two, 0, 1), Point3(1, 0, 0)));
  EXPECT_TRUE(PointNear(CornerUV(two, 2, 1), Point3(0, 0, 0)));
  EXPECT_TRUE(PointNear(CornerUV(two, 3, 4), Point3(0, 1, 0)));
}

TEST(PolygonMapping, EveryPolygonIsMappedWhileAFaceSelectionIsActive) {
  for (bool mappedBefore : {false, true}) {
    Mesh two;
    BuildTwoQuads(two);
    // With a planar mapping already in the channel, a polygon that was skipped would keep its old
    // coordinates.
    if (mappedBefore) two.ApplyUVWMap(UVWMapPlanar, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
    two.selLevel = MESH_FACE;
    // Only face 0 is selected, yet its polygon partner and the other quad must be mapped too, and
    // the selection must come through unchanged.
    two.FaceSel().Set(0);
    FaceMap(two);
    EXPECT_MESH_VALID(two);
    EXPECT_EQ(two.FaceSel().NumberSet(), 1);
    for (int f : {0, 1})
      for (DWORD v : two.faces[f].v)
        EXPECT_TRUE(PointNear(CornerUV(two, f, v), Point3(two.verts[v].x, two.verts[v].y, 0))) << f << " " << v;
    // The right quad starts at x = 1, so subtracting 1 gives its own unit square: vertex 5 at (2,
    // 1) maps to (1, 1).
    for (int f : {2, 3})
      for (DWORD v : two.faces[f].v)
        EXPECT_TRUE(PointNear(CornerUV(two, f, v), Point3(two.verts[v].x - 1, two.verts[v].y, 0))) << f << " " << v;
  }
}

TEST(PolygonMapping, TopologyAndSelectionsStayWithADegenerateFace) {
  Mesh quad;
  vorn_test::BuildQuadOverADegenerateFace(quad);
  quad.selLevel = MESH_FACE;
  quad.FaceSel().Set(1);
  // The copy is taken before mapping, since FaceMap works on the mesh in place.
  const std::vector<Face> before(&quad.faces[0], &quad.faces[0] + quad.numFaces);
  FaceMap(quad);
  EXPECT_MESH_VALID(quad);
  // This stops the test on a wrong face count, because the comparison below reads exactly three
  // faces. It compares whole Face records, so a changed edge flag fails as well as a changed
  // vertex index.
  ASSERT_EQ(quad.numFaces, 3);
  EXPECT_EQ(std::memcmp(quad.faces, before.data(), 3 * sizeof(Face)), 0);
  EXPECT_TRUE(quad.FaceSel()[1]);
  EXPECT_TRUE(PointNear(CornerUV(quad, 2, 3), Point3(0, 1, 0)));
  // Face 1 still needs map indices that are in range, whatever coordinates they lead to.
  for (DWORD t : quad.mapFaces(1)[1].t) EXPECT_LT(t, static_cast<DWORD>(quad.getNumMapVerts(1)));
}

TEST(PolygonMapping, AClosedPolygonWithoutBorderGetsZeros) {
  Mesh cube;
  vorn_test::BuildCube(cube, false);
  // Every edge of a closed cube is shared, so hiding them joins all the faces into one polygon
  // with no outline to place corners on.
  HideSharedEdges(cube);
  FaceMap(cube);
  EXPECT_MESH_VALID(cube);
  EXPECT_EQ(cube.getNumMapVerts(1), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cube.mapVerts(1)[i], Point3(0, 0, 0));
}

TEST(PolygonMapping, VersionZeroMapsFaceByFaceInstead) {
  Mesh quad;
  BuildQuad(quad);
  // The version is stored with the mesh and has to be set before mapping. Each of the two faces
  // then gets three map vertices of its own, 6 in place of 4.
  static_cast<MeshVersion*>(quad.GetInterface(MESH_VERSION_INTERFACE_ID))->SetVersion(0);
  quad.ApplyUVWMap(UVWMapFace, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  EXPECT_MESH_VALID(quad);
  EXPECT_EQ(quad.getNumMapVerts(1), 6);
}

TEST(TriangleWeights, ReproduceTheCornersAndRunLinearlyAlongTheFirstEdge) {
  const Point3 pos[6] = {Point3(0, 0, 0),    Point3(4, 1, 0),       Point3(1, 3, 0),
                         Point3(2, 0.5f, 0), Point3(1.5f, 1.5f, 2), Point3(3, 0.75f, -1)};
  const int tri[3] = {0, 1, 2};
  std::vector<Point3> w;
  // Results follow the order of the list, not the vertex numbers: w[4] belongs to vertex 5. The x,
  // y and z of a result are the weights of tri[0], tri[1] and tri[2].
  VornMeshDetail::TriangleWeights(w, {0, 1, 2, 3, 5}, tri, pos, nullptr);
  ASSERT_EQ(w.size(), 5u);
  EXPECT_TRUE(PointNear(w[0], Point3(1, 0, 0)));
  EXPECT_TRUE(PointNear(w[1], Point3(0, 1, 0)));
  EXPECT_TRUE(PointNear(w[2], Point3(0, 0, 1)));
  EXPECT_TRUE(PointNear(w[3], Point3(0.5f, 0.5f, 0)));    // the middle of edge 0-1
  EXPECT_TRUE(PointNear(w[4], Point3(0.25f, 0.75f, 0)));  // three quarters along it, lifted off the plane
  const Point3 up(0, 0, 1);
  std::vector<Point3> given;
  // Dropped along z, vertex 4 lands at (1.5, 1.5) inside the triangle, with weights of about 0.32,
  // 0.27 and 0.41. The checks ask only that they sum to 1 and stay within 0 to 1.
  VornMeshDetail::TriangleWeights(given, {4}, tri, pos, &up);
  ASSERT_EQ(given.size(), 1u);
  EXPECT_NEAR(given[0].x + given[0].y + given[0].z, 1.0f, 1e-5f);
  for (float c : {given[0].x, given[0].y, given[0].z}) {
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 1.0f);
  }
}

TEST(MapPolygon, WritesNothingForFewerThanThreeCorners) {
  Mesh tri;
  BuildMesh(tri, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}});
  // The sevens are markers: a write to either array, for the outline or for the inner vertex 2,
  // would replace them.
  std::vector<Point3> corners{Point3(7, 7, 7), Point3(7, 7, 7)}, verts{Point3(7, 7, 7)};
  const int outline[2] = {0, 1};
  VornMeshDetail::MapPolygon(corners, verts, outline, 2, {2}, UVWMapper(), tri);
  EXPECT_EQ(corners[0], Point3(7, 7, 7));
  EXPECT_EQ(verts[0], Point3(7, 7, 7));
}

}  // namespace
