// Butterfly subdivision points of an edge: the closed forms (midpoint on a
// border, at zero tension and inside a flat equilateral lattice; the glued
// pair of triangles; the classic weights), the map form following the
// positions where the map is continuous, splitting on a seam and dropping
// wings across which the map breaks, and broken meshes and edge records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "topology_fixtures.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;
using Adjacency = vorn_test::MeshAdjacency;

constexpr DWORD U = UNDEFINED;

// Edge 0-1 with third corners 2 (face 0) and 3 (face 1), and the four wing
// faces: across 2-1 (far corner 4), 2-0 (5), 3-1 (6) and 3-0 (7).
const std::vector<Point3> kStar{Point3(0, 0, 0),    Point3(1, 0, 0.2f),  Point3(0.5f, 1, 0),   Point3(0.4f, -1, 0.1f),
                                Point3(1.6f, 1, 1), Point3(-0.7f, 1, 0), Point3(1.4f, -1, -2), Point3(-0.5f, -1.2f, 0.3f)};
const std::vector<TriFace> kStarFaces{TriFace{{0, 1, 2}}, TriFace{{1, 0, 3}}, TriFace{{2, 1, 4}},
                                      TriFace{{0, 2, 5}}, TriFace{{1, 3, 6}}, TriFace{{3, 0, 7}}};

// The edge between a and b of a table.
const MEdge& EdgeOf(AdjEdgeList& edges, DWORD a, DWORD b) {
  const int e = edges.FindEdge(a, b);
  EXPECT_NE(e, -1) << a << "-" << b;
  return edges.edges[e];
}

// A lattice of equilateral triangles, cols x rows vertices, vertex (i, j) at
// (i + j / 2, j sqrt(3) / 2, 0); `lift` raises vertex k by lift(k) in z.
void BuildLattice(Mesh& mesh, int cols, int rows, const std::function<float(int)>& lift = nullptr) {
  std::vector<Point3> pts;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const int k = j * cols + i;
      pts.push_back(Point3(i + 0.5 * j, j * std::sqrt(3.0) / 2.0, lift ? lift(k) : 0.0f));
    }
  std::vector<TriFace> tris;
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < cols; ++i) {
      const int a = j * cols + i, b = a + 1, c = a + cols, d = c + 1;
      tris.push_back(TriFace{{a, b, c}});
      tris.push_back(TriFace{{b, d, c}});
    }
  BuildMesh(mesh, pts, tris);
}

// True when both faces of the edge and all four wing faces exist.
bool HasAllWings(const Mesh& mesh, const AdjFaceList& adj, const MEdge& e) {
  if (e.f[0] == U || e.f[1] == U) return false;
  for (DWORD f : e.f) {
    const Face& face = mesh.faces[f];
    for (int j = 0; j < 3; ++j) {
      const bool shared = (face.v[j] == e.v[0] || face.v[j] == e.v[1]) &&
                          (face.v[(j + 1) % 3] == e.v[0] || face.v[(j + 1) % 3] == e.v[1]);
      if (!shared && adj.list[static_cast<int>(f)].f[j] == U) return false;
    }
  }
  return true;
}

// ---- positions ----------------------------------------------------------------------

TEST(ButterFlySubdivide, BorderEdgesAndZeroTensionGiveTheMidpoint) {
  Mesh mesh;
  BuildLattice(mesh, 6, 5, [](int k) { return 0.3f * std::sin(1.7f * k); });
  Adjacency adj(mesh);
  int borders = 0;
  for (int i = 0; i < adj.edges.edges.Count(); ++i) {
    const MEdge& e = adj.edges.edges[i];
    const Point3 mid = e.Center(mesh.verts);
    EXPECT_TRUE(vorn_test::PointNear(e.ButterFlySubdivide(&mesh, &adj.faces, 0.0f), mid)) << "edge " << i;
    if (e.f[1] == U) {
      ++borders;
      EXPECT_TRUE(vorn_test::PointNear(e.ButterFlySubdivide(&mesh, &adj.faces, 1.0f / 16), mid)) << "border edge " << i;
    }
  }
  EXPECT_GT(borders, 0);
}

TEST(ButterFlySubdivide, InsideAFlatEquilateralLatticeThePointIsTheMidpoint) {
  Mesh mesh;
  BuildLattice(mesh, 7, 7);
  Adjacency adj(mesh);
  int inner = 0;
  for (int i = 0; i < adj.edges.edges.Count(); ++i) {
    const MEdge& e = adj.edges.edges[i];
    if (!HasAllWings(mesh, adj.faces, e)) continue;
    ++inner;
    for (float w : {1.0f / 16, 0.1f, -0.4f, 2.0f})
      EXPECT_TRUE(vorn_test::PointNear(e.ButterFlySubdivide(&mesh, &adj.faces, w), e.Center(mesh.verts), 1e-4f)) << i << " w " << w;
  }
  EXPECT_GT(inner, 20);
}

TEST(ButterFlySubdivide, TwoGluedTrianglesReplaceEveryWingByTheEdgeEnds) {
  const Point3 a(0, 0, 0), b(2, 0, 0.5f), q0(0.7f, 1.3f, 0.2f), q1(1.1f, -0.9f, -0.6f);
  Mesh mesh;
  BuildMesh(mesh, {a, b, q0, q1}, {TriFace{{0, 1, 2}}, TriFace{{1, 0, 3}}});
  Adjacency adj(mesh);
  const MEdge& e = EdgeOf(adj.edges, 0, 1);
  for (float w : {0.0f, 1.0f / 16, 0.25f, -1.0f}) {
    const Point3 want = (a + b) * (0.5f - 2 * w) + (q0 + q1) * (2 * w);
    EXPECT_TRUE(vorn_test::PointNear(e.ButterFlySubdivide(&mesh, &adj.faces, w), want)) << "w " << w;
  }
}

TEST(ButterFlySubdivide, TheClassicRuleWeighsEndsThirdCornersAndWings) {
  const std::vector<Point3>& p = kStar;
  Mesh mesh;
  BuildMesh(mesh, p, kStarFaces);
  Adjacency adj(mesh);
  const MEdge& e = EdgeOf(adj.edges, 0, 1);
  const Point3 want = (p[0] + p[1]) * (8.0f / 16) + (p[2] + p[3]) * (2.0f / 16) - (p[4] + p[5] + p[6] + p[7]) * (1.0f / 16);
  EXPECT_TRUE(vorn_test::PointNear(e.ButterFlySubdivide(&mesh, &adj.faces, 1.0f / 16), want));

  // Without the wing across 3-1 (face 4 gone), W3 is the end B.
  std::vector<TriFace> fewerFaces = kStarFaces;
  fewerFaces.erase(fewerFaces.begin() + 4);
  Mesh fewer;
  BuildMesh(fewer, p, fewerFaces);
  Adjacency adjFewer(fewer);
  const Point3 wantFewer = want + (p[6] - p[1]) * (1.0f / 16);
  EXPECT_TRUE(vorn_test::PointNear(EdgeOf(adjFewer.edges, 0, 1).ButterFlySubdivide(&fewer, &adjFewer.faces, 1.0f / 16), wantFewer));
  // Without an adjacency every wing is missing.
  const Point3 noWings = (p[0] + p[1]) * (0.5f - 2.0f / 16) + (p[2] + p[3]) * (2.0f / 16);
  EXPECT_TRUE(vorn_test::PointNear(e.ButterFlySubdivide(&mesh, nullptr, 1.0f / 16), noWings));
}

// ---- map channels ---------------------------------------------------------------------

TEST(ButterFlyMapSubdivide, AContinuousMapFollowsThePositions) {
  Mesh mesh;
  BuildLattice(mesh, 6, 6, [](int k) { return 0.2f * std::cos(2.3f * k); });
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);  // map vertex v is the position of vertex v
  Adjacency adj(mesh);
  for (int i = 0; i < adj.edges.edges.Count(); ++i) {
    const MEdge& e = adj.edges.edges[i];
    for (float w : {0.0f, 1.0f / 16, 0.3f}) {
      bool split = true;
      Point3 second(9, 9, 9);
      const Point3 got = e.ButterFlyMapSubdivide(&mesh, &adj.faces, w, 1, split, second);
      EXPECT_FALSE(split);
      EXPECT_EQ(second, Point3());
      EXPECT_TRUE(vorn_test::PointNear(got, e.ButterFlySubdivide(&mesh, &adj.faces, w))) << "edge " << i << " w " << w;
    }
  }
}

TEST(ButterFlyMapSubdivide, ASeamSplitsTheEdgeIntoOneMidpointPerSide) {
  // Face 1 has map vertices of its own (4, 5, 6), displaced from face 0's.
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5f, 1, 0), Point3(0.5f, -1, 0)},
            {TriFace{{0, 1, 2}}, TriFace{{1, 0, 3}}});
  mesh.setMapSupport(2, 1);
  mesh.setNumMapVerts(2, 7);
  const Point3 uv[7] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5f, 1, 0), Point3(),
                        Point3(3, 0, 0), Point3(2, 0, 0), Point3(2.5f, -1, 0)};
  for (int i = 0; i < 7; ++i) mesh.mapVerts(2)[i] = uv[i];
  mesh.mapFaces(2)[0] = TVFace{{0, 1, 2}};
  mesh.mapFaces(2)[1] = TVFace{{4, 5, 6}};  // corners of vertices 1, 0, 3
  Adjacency adj(mesh);
  const MEdge& e = EdgeOf(adj.edges, 0, 1);
  bool split = false;
  Point3 second;
  const Point3 first = e.ButterFlyMapSubdivide(&mesh, &adj.faces, 1.0f / 16, 2, split, second);
  EXPECT_TRUE(split);
  EXPECT_EQ(first, Point3(0.5f, 0, 0));
  EXPECT_EQ(second, Point3(2.5f, 0, 0));

  // Sharing only one end is a seam too.
  mesh.mapFaces(2)[1] = TVFace{{1, 5, 6}};
  e.ButterFlyMapSubdivide(&mesh, &adj.faces, 1.0f / 16, 2, split, second);
  EXPECT_TRUE(split);

  // A border edge gives the midpoint on its one face.
  const MEdge& border = EdgeOf(adj.edges, 1, 2);
  EXPECT_EQ(border.ButterFlyMapSubdivide(&mesh, &adj.faces, 1.0f / 16, 2, split, second), Point3(0.75f, 0.5f, 0));
  EXPECT_FALSE(split);
}

TEST(ButterFlyMapSubdivide, AWingAcrossWhichTheMapBreaksCountsAsTheEdgeEnd) {
  // The star of the classic rule, mapped planar, then wing face 2 (across
  // 2-1, far corner 4) given its own copy of the map vertex of vertex 1.
  const std::vector<Point3>& p = kStar;
  Mesh mesh;
  BuildMesh(mesh, p, kStarFaces);
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);
  Adjacency adj(mesh);
  const MEdge& e = EdgeOf(adj.edges, 0, 1);
  const float w = 1.0f / 16;
  bool split = false;
  Point3 second;
  const Point3 continuous = e.ButterFlyMapSubdivide(&mesh, &adj.faces, w, 1, split, second);
  EXPECT_TRUE(vorn_test::PointNear(continuous, e.ButterFlySubdivide(&mesh, &adj.faces, w)));

  mesh.setNumMapVerts(1, 9, 1);
  mesh.mapVerts(1)[8] = p[1];  // same place, another map vertex
  mesh.mapFaces(1)[2] = TVFace{{2, 8, 4}};
  const Point3 broken = e.ButterFlyMapSubdivide(&mesh, &adj.faces, w, 1, split, second);
  EXPECT_FALSE(split);
  EXPECT_TRUE(vorn_test::PointNear(broken, continuous + (p[4] - p[1]) * w)) << "W1 became the map vertex of B";
}

TEST(ButterFlyMapSubdivide, ChannelsWithoutMapFacesOrVerticesGiveZero) {
  Mesh mesh;
  BuildLattice(mesh, 4, 4);
  Adjacency adj(mesh);
  const MEdge& e = adj.edges.edges[adj.edges.FindEdge(5, 6)];
  for (int channel : {1, 5, 99, 100, -3, -1}) {
    bool split = true;
    Point3 second(1, 1, 1);
    EXPECT_EQ(e.ButterFlyMapSubdivide(&mesh, &adj.faces, 0.1f, channel, split, second), Point3()) << channel;
    EXPECT_FALSE(split);
    EXPECT_EQ(second, Point3());
  }
}

// ---- broken input ---------------------------------------------------------------------

TEST(ButterFlySubdivide, EdgeRecordsNamingNothingAnswerWithoutReadingOutside) {
  Mesh mesh;
  BuildLattice(mesh, 4, 4);
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);
  Adjacency adj(mesh);
  const MEdge records[] = {
      {{0, 1}, {0, 999}},          // an end beyond the vertices
      {{999, 1}, {4, 5}},          // a face beyond the faces
      {{0, U}, {U, 5}},            // an UNDEFINED end
      {{0, 1}, {0, 15}},           // faces that do not hold the edge
      {{U, U}, {1, 2}},            // no face at all
  };
  bool split;
  Point3 second;
  VornSDK::Testing::DebugPrintCapture quiet;
  for (const MEdge& e : records) {
    for (float w : {0.0f, 0.0625f}) {
      const Point3 p = e.ButterFlySubdivide(&mesh, &adj.faces, w);
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      e.ButterFlyMapSubdivide(&mesh, &adj.faces, w, 1, split, second);
    }
  }
  EXPECT_EQ(records[0].ButterFlySubdivide(&mesh, &adj.faces, 0.1f), Point3());
  EXPECT_TRUE(vorn_test::PointNear(records[4].ButterFlySubdivide(&mesh, &adj.faces, 0.1f), records[4].Center(mesh.verts)));
  EXPECT_EQ(records[0].ButterFlySubdivide(nullptr, &adj.faces, 0.1f), Point3());
  EXPECT_EQ(records[0].ButterFlyMapSubdivide(nullptr, &adj.faces, 0.1f, 1, split, second), Point3());

  // An adjacency with fewer records than the edge's faces need throws the
  // table's exception.
  Mesh small;
  BuildLattice(small, 2, 2);
  Adjacency smallAdj(small);
  const MEdge& inner = adj.edges.edges[adj.edges.FindEdge(5, 6)];
  EXPECT_THROW(inner.ButterFlySubdivide(&mesh, &smallAdj.faces, 0.1f), VornSDK::Util::TabOutOfRangeException);
}

TEST(ButterFlySubdivide, EveryEdgeOfEveryBrokenMeshAnswers) {
  VornSDK::Testing::DebugPrintCapture quiet;
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    c.build(mesh);
    Adjacency adj(mesh);
    for (int i = 0; i < adj.edges.edges.Count(); ++i) {
      const MEdge& e = adj.edges.edges[i];
      e.ButterFlySubdivide(&mesh, &adj.faces, 1.0f / 16);
      for (int mp = -3; mp <= mesh.getNumMaps(); ++mp) {
        bool split;
        Point3 second;
        e.ButterFlyMapSubdivide(&mesh, &adj.faces, 1.0f / 16, mp, split, second);
      }
    }
  }
}

}  // namespace
