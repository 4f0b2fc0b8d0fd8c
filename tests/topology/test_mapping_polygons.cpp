// The mapping polygon finder: grouping across edges invisible on both sides,
// outlines of single loops, pinch vertices and holes, and that the caller's
// mesh comes back as it went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "adversarial_meshes.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_shapes.h"
#include "polygon_fixtures.h"
#include "topology/unique_edge_list.h"
#include "topology/uvw_mapping.h"
#include "util_exceptions.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::HideSharedEdges;
using vorn_test::TriFace;

struct Polygons {
  Tab<int> faces, faceOffsets, corners, cornerOffsets;
  int Count() const { return faceOffsets.Count() - 1; }
  std::vector<int> FacesOf(int p) const {
    std::vector<int> out;
    for (int i = faceOffsets[p]; i < faceOffsets[p + 1]; ++i) out.push_back(faces[i]);
    return out;
  }
  std::vector<int> OutlineOf(int p) const {
    std::vector<int> out;
    for (int i = cornerOffsets[p]; i < cornerOffsets[p + 1]; ++i) out.push_back(corners[i]);
    return out;
  }
};

Polygons Find(Mesh& mesh) {
  Polygons p;
  VornMeshDetail::FindMappingPolygons(p.faces, p.faceOffsets, p.corners, p.cornerOffsets, mesh);
  return p;
}

// Cells (i, j) of a grid of unit squares, as two faces each.
void BuildCells(Mesh& mesh, int cols, const std::vector<std::pair<int, int>>& cells) {
  std::vector<Point3> pts;
  for (int j = 0; j <= cols; ++j)
    for (int i = 0; i <= cols; ++i) pts.push_back(Point3(i, j, 0));
  std::vector<TriFace> tris;
  const int w = cols + 1;
  for (auto [i, j] : cells) {
    const int a = j * w + i, b = a + 1, c = a + w + 1, d = a + w;
    tris.push_back({{a, b, c}});
    tris.push_back({{a, c, d}});
  }
  BuildMesh(mesh, pts, tris);
  HideSharedEdges(mesh);
}

// Each face in exactly one polygon, offsets rising to the totals.
void ExpectWellFormed(const Polygons& p, const std::vector<int>& expectedFaces) {
  ASSERT_GE(p.faceOffsets.Count(), 1);
  ASSERT_EQ(p.faceOffsets.Count(), p.cornerOffsets.Count());
  EXPECT_EQ(p.faceOffsets[0], 0);
  EXPECT_EQ(p.faceOffsets[p.Count()], p.faces.Count());
  EXPECT_EQ(p.cornerOffsets[p.Count()], p.corners.Count());
  for (int i = 0; i < p.Count(); ++i) {
    EXPECT_LT(p.faceOffsets[i], p.faceOffsets[i + 1]);
    EXPECT_LE(p.cornerOffsets[i], p.cornerOffsets[i + 1]);
  }
  std::vector<int> all(p.faces.Addr(0), p.faces.Addr(0) + p.faces.Count());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, expectedFaces);
}

std::vector<int> Iota(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

// The face records, for comparing before and after.
std::vector<Face> FacesOf(const Mesh& mesh) { return mesh.numFaces > 0 ? std::vector<Face>(&mesh.faces[0], &mesh.faces[0] + mesh.numFaces) : std::vector<Face>(); }
bool SameFaces(const Mesh& mesh, const std::vector<Face>& faces) {
  return mesh.numFaces == static_cast<int>(faces.size()) &&
         (faces.empty() || std::memcmp(mesh.faces, faces.data(), faces.size() * sizeof(Face)) == 0);
}

TEST(FindMappingPolygons, AQuadIsOnePolygonAndOneSidedVisibilitySplitsIt) {
  Mesh quad;
  BuildMesh(quad, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}, {{0, 2, 3}}});
  quad.faces[0].setEdgeVis(2, 0);
  quad.faces[1].setEdgeVis(0, 0);
  const std::vector<Face> before = FacesOf(quad);
  Polygons p = Find(quad);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, {0, 1});
  EXPECT_EQ(p.OutlineOf(0), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(SameFaces(quad, before));

  quad.faces[1].setEdgeVis(0, 1);  // the diagonal now visible on one side
  const std::vector<Face> oneSided = FacesOf(quad);
  p = Find(quad);
  ASSERT_EQ(p.Count(), 2);
  ExpectWellFormed(p, {0, 1});
  EXPECT_EQ(p.OutlineOf(0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(p.OutlineOf(1), (std::vector<int>{0, 2, 3}));
  EXPECT_TRUE(SameFaces(quad, oneSided)) << "the visibility of both sides is as it was";
  EXPECT_MESH_VALID(quad);
}

TEST(FindMappingPolygons, ATriangleIsItsOwnOutlineWhateverItsOpenEdgesShow) {
  for (DWORD vis : {FaceEdgeVisAll, 0u, FaceEdgeVis1}) {
    Mesh tri;
    BuildMesh(tri, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{2, 0, 1}}});
    tri.faces[0].flags = (tri.faces[0].flags & ~FaceEdgeVisAll) | vis;
    Polygons p = Find(tri);
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.OutlineOf(0), (std::vector<int>{2, 0, 1})) << "corners in face order from corner 0";
    EXPECT_EQ(tri.faces[0].flags & FaceEdgeVisAll, vis) << "open edges invisible before stay invisible";
  }
}

TEST(FindMappingPolygons, AClosedFanIsOnePolygonWithEveryFaceOnce) {
  // Six faces around an interior vertex: the invisible edges form a cycle,
  // which reaches the polygon's group a second time.
  Mesh fan;
  vorn_test::BuildFan(fan, {1, 1, 1, 1, 1, 1}, {}, true);
  for (int f = 0; f < fan.numFaces; ++f) {
    fan.faces[f].setEdgeVis(0, 0);
    fan.faces[f].setEdgeVis(2, 0);
  }
  const std::vector<Face> before = FacesOf(fan);
  Polygons p = Find(fan);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, Iota(6));
  std::vector<int> outline = p.OutlineOf(0);
  EXPECT_EQ(outline.size(), 6u);
  std::sort(outline.begin(), outline.end());
  EXPECT_EQ(outline, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(SameFaces(fan, before));
}

TEST(FindMappingPolygons, ASquareRingGivesAKeyholeOutlineOfTenEntries) {
  // Outer square 0..3, inner square 4..7; four trapezoids of two faces.
  std::vector<Point3> pts{Point3(-2, -2, 0), Point3(2, -2, 0), Point3(2, 2, 0), Point3(-2, 2, 0),
                          Point3(-1, -1, 0), Point3(1, -1, 0), Point3(1, 1, 0), Point3(-1, 1, 0)};
  std::vector<TriFace> tris;
  for (int i = 0; i < 4; ++i) {
    const int o0 = i, o1 = (i + 1) % 4, i0 = 4 + i, i1 = 4 + (i + 1) % 4;
    tris.push_back({{o0, o1, i1}});
    tris.push_back({{o0, i1, i0}});
  }
  Mesh ring;
  BuildMesh(ring, pts, tris);
  HideSharedEdges(ring);
  const std::vector<Face> before = FacesOf(ring);
  Polygons p = Find(ring);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, Iota(8));
  const std::vector<int> outline = p.OutlineOf(0);
  ASSERT_EQ(outline.size(), 10u);
  EXPECT_EQ(outline[0], outline[4]) << "the outer square closed at its bridge vertex";
  EXPECT_EQ(outline[5], outline[9]) << "the hole closed at its bridge vertex";
  EXPECT_EQ(std::set<int>(outline.begin(), outline.begin() + 4), (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(std::set<int>(outline.begin() + 5, outline.begin() + 9), (std::set<int>{4, 5, 6, 7}));
  // The bridge joins an outer corner to its nearest inner one.
  EXPECT_EQ(outline[5], outline[0] + 4);
  EXPECT_TRUE(SameFaces(ring, before));
}

TEST(FindMappingPolygons, APinchVertexIsWalkedTwiceAndTheFacesKeepTheirCorners) {
  // Cells (1,1) and (2,2) touch only at vertex (2,2) = 12 of a 5 x 5 grid;
  // a path of cells around cell (1,2) joins them.
  Mesh mesh;
  BuildCells(mesh, 4, {{1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 2}});
  const std::vector<Face> before = FacesOf(mesh);
  Polygons p = Find(mesh);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, Iota(14));
  const std::vector<int> outline = p.OutlineOf(0);
  EXPECT_EQ(std::count(outline.begin(), outline.end(), 12), 2) << "the pinch vertex twice";
  // One loop through every border vertex: 15 border vertices, the pinch
  // counted twice.
  EXPECT_EQ(outline.size(), 16u);
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const int a = outline[i], b = outline[(i + 1) % outline.size()];
    const int dx = std::abs(a % 5 - b % 5), dy = std::abs(a / 5 - b / 5);
    EXPECT_EQ(dx + dy, 1) << "consecutive outline corners " << a << " and " << b << " share a cell side";
  }
  EXPECT_TRUE(SameFaces(mesh, before)) << "no temporary vertex number is left in a face";
}

TEST(FindMappingPolygons, DegenerateFacesJoinNoPolygonAndStayInTheMesh) {
  Mesh quad;
  vorn_test::BuildQuadOverADegenerateFace(quad);
  quad.selLevel = MESH_FACE;
  quad.FaceSel().Set(1);
  quad.EdgeSel().Set(4);
  const std::vector<Face> before = FacesOf(quad);
  Polygons p = Find(quad);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, {0, 2});
  EXPECT_EQ(p.OutlineOf(0), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(SameFaces(quad, before));
  EXPECT_EQ(quad.FaceSel().NumberSet(), 1);
  EXPECT_TRUE(quad.FaceSel()[1]);
  EXPECT_TRUE(quad.EdgeSel()[4]);

  Mesh only;
  BuildMesh(only, {Point3(0, 0, 0), Point3(1, 0, 0)}, {{{0, 1, 1}}, {{0, 0, 0}}});
  p = Find(only);
  EXPECT_EQ(p.faces.Count() + p.faceOffsets.Count() + p.corners.Count() + p.cornerOffsets.Count(), 0)
      << "no edge list: the four tables stay empty";
  EXPECT_EQ(only.numFaces, 2);
}

TEST(FindMappingPolygons, EmptiesItsTablesAndLeavesThemEmptyWithoutFaces) {
  Mesh empty;
  Polygons p;
  for (Tab<int>* t : {&p.faces, &p.faceOffsets, &p.corners, &p.cornerOffsets}) {
    const int junk = 7;
    t->Append(1, &junk);
  }
  VornMeshDetail::FindMappingPolygons(p.faces, p.faceOffsets, p.corners, p.cornerOffsets, empty);
  EXPECT_EQ(p.faces.Count() + p.faceOffsets.Count() + p.corners.Count() + p.cornerOffsets.Count(), 0);
}

TEST(FindMappingPolygons, HolesJoinIntoOneOutlineOverBridges) {
  // A 30 x 30 cell grid with three single cells missing: one outline over
  // the outer border (120 vertices) and three holes of four, each bridge
  // walked there and back.
  std::vector<std::pair<int, int>> cells;
  const std::set<std::pair<int, int>> holes{{5, 5}, {20, 8}, {12, 24}};
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 30; ++i)
      if (!holes.count({i, j})) cells.push_back({i, j});
  Mesh mesh;
  BuildCells(mesh, 30, cells);
  const std::vector<Face> before = FacesOf(mesh);
  Polygons p = Find(mesh);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, Iota(mesh.numFaces));
  const std::vector<int> outline = p.OutlineOf(0);
  EXPECT_EQ(outline.size(), 120u + 12u + 2u * 3u);
  const std::set<int> named(outline.begin(), outline.end());
  EXPECT_EQ(named.size(), 132u) << "every border vertex is named";
  // Consecutive corners run along a cell side, except over the bridges.
  int jumps = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const int a = outline[i], b = outline[(i + 1) % outline.size()];
    const int dx = std::abs(a % 31 - b % 31), dy = std::abs(a / 31 - b / 31);
    if (dx + dy != 1) ++jumps;
  }
  EXPECT_EQ(jumps, 6) << "three bridges, each there and back";
  EXPECT_TRUE(SameFaces(mesh, before));
}

TEST(FindMappingPolygons, ABridgeArrivingWhereTheNextLeavesWalksThatHoleFirst) {
  // Two holes in a 30 x 30 cell grid: hole A (cell (1, 10)) has its corner
  // V = vertex 311 pulled towards the outer border, and hole B (cell (1, 7))
  // its corner 249 pulled up towards V. The first bridge runs from the
  // outer border to V, the second from V to hole B: both meet A at V, and
  // turning from the first bridge, A's next corner comes before the second
  // bridge, so A is walked all round before the way on to B.
  std::vector<std::pair<int, int>> cells;
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 30; ++i)
      if (!(i == 1 && (j == 10 || j == 7))) cells.push_back({i, j});
  Mesh mesh;
  BuildCells(mesh, 30, cells);
  const int v = 10 * 31 + 1, b = 8 * 31 + 1;
  mesh.verts[v] = Point3(0.6f, 10, 0);
  mesh.verts[b] = Point3(1, 8.9f, 0);
  Polygons p = Find(mesh);
  ASSERT_EQ(p.Count(), 1);
  const std::vector<int> outline = p.OutlineOf(0);
  ASSERT_EQ(outline.size(), 120u + 4u + 4u + 4u);
  const std::set<int> holeA{v, v + 1, v + 31, v + 32}, holeB{7 * 31 + 1, 7 * 31 + 2, b, b + 1};
  EXPECT_EQ(outline[0], outline[120]) << "the outer border, closed at its bridge vertex";
  EXPECT_EQ(outline[0], 10 * 31);
  EXPECT_EQ(outline[121], v);
  for (int i = 122; i < 125; ++i) EXPECT_EQ(holeA.count(outline[i]), 1u) << "hole A is walked first, entry " << i;
  EXPECT_EQ(outline[125], v);
  EXPECT_EQ(outline[126], b) << "then the bridge to hole B";
  for (int i = 127; i < 130; ++i) EXPECT_EQ(holeB.count(outline[i]), 1u) << "entry " << i;
  EXPECT_EQ(outline[130], b);
  EXPECT_EQ(outline[131], v) << "and back over both bridges";
}

TEST(FindMappingPolygons, ALargePolygonIsGroupedOnceInLinearTime) {
  Mesh grid;
  vorn_test::BuildQuadGrid(grid, 300, 300);  // 178802 faces, one polygon
  HideSharedEdges(grid);
  Polygons p = Find(grid);
  ASSERT_EQ(p.Count(), 1);
  ExpectWellFormed(p, Iota(grid.numFaces));
  EXPECT_EQ(p.OutlineOf(0).size(), 4u * 299u);
}

// The grouping as first written: every merge relabels each face of the
// group merged away and copies its list (quadratic on big polygons). The
// finder's linked lists and union-find labels must give the same polygons,
// faces in the same order.
std::pair<std::vector<int>, std::vector<int>> ReferenceGroups(const Mesh& source) {
  Mesh mesh;
  mesh = source;
  int n = 0;
  std::unique_ptr<Edge[]> edges(BuildUniqueEdgeList(&n, mesh));
  const int nf = mesh.numFaces;
  std::vector<int> group(nf);
  std::vector<std::vector<int>> lists(nf);
  for (int f = 0; f < nf; ++f) {
    group[f] = f;
    lists[f] = {f};
  }
  auto side = [&](DWORD f, const Edge& e) {
    for (int j = 0; j < 3; ++j) {
      const DWORD a = mesh.faces[f].v[j], b = mesh.faces[f].v[(j + 1) % 3];
      if (std::min(a, b) == e.v[0] && std::max(a, b) == e.v[1]) return j;
    }
    return -1;
  };
  for (int i = 0; i < n; ++i) {
    const Edge& e = edges[i];
    if (e.f[1] == UNDEFINED) continue;
    const int j0 = side(e.f[0], e), j1 = side(e.f[1], e);
    Face& a = mesh.faces[e.f[0]];
    Face& b = mesh.faces[e.f[1]];
    const bool v0 = (a.flags >> j0) & 1, v1 = (b.flags >> j1) & 1;
    if (v0 != v1) {
      (v0 ? b : a).setEdgeVis(v0 ? j1 : j0, 1);
    } else if (!v0) {
      const int g0 = group[e.f[0]], g1 = group[e.f[1]];
      if (g0 == g1) continue;
      for (int f : lists[g1]) group[f] = g0;
      lists[g0].insert(lists[g0].end(), lists[g1].begin(), lists[g1].end());
      lists[g1].clear();
    }
  }
  std::vector<int> faces, offsets;
  for (int g = 0; g < nf; ++g) {
    if (lists[g].empty()) continue;
    offsets.push_back(static_cast<int>(faces.size()));
    faces.insert(faces.end(), lists[g].begin(), lists[g].end());
  }
  offsets.push_back(static_cast<int>(faces.size()));
  return {faces, offsets};
}

TEST(FindMappingPolygons, GroupsAsTheRelabellingMergeDoes) {
  std::mt19937 random(21);
  for (int trial = 0; trial < 20; ++trial) {
    Mesh grid;
    vorn_test::BuildQuadGrid(grid, 12 + trial % 5, 9 + trial % 3);
    // Shuffle the faces, so that merges meet groups in every order, and
    // hide edges at random on one side, on both or on neither.
    std::shuffle(&grid.faces[0], &grid.faces[0] + grid.numFaces, random);
    HideSharedEdges(grid);
    for (int f = 0; f < grid.numFaces; ++f)
      for (int j = 0; j < 3; ++j)
        if (random() % 4 == 0) grid.faces[f].setEdgeVis(j, 1);
    const auto [faces, offsets] = ReferenceGroups(grid);
    Polygons p = Find(grid);
    ASSERT_EQ(std::vector<int>(p.faceOffsets.Addr(0), p.faceOffsets.Addr(0) + p.faceOffsets.Count()), offsets)
        << "trial " << trial;
    EXPECT_EQ(std::vector<int>(p.faces.Addr(0), p.faces.Addr(0) + p.faces.Count()), faces) << "trial " << trial;
  }
}

TEST(FindMappingPolygons, ACornerNamingNoVertexThrowsAndChangesNothing) {
  Mesh quad;
  BuildMesh(quad, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)}, {{{0, 1, 2}}, {{0, 2, 9}}});
  const vorn_test::ChannelModel before = vorn_test::CaptureChannels(quad);
  Polygons p;
  EXPECT_THROW(VornMeshDetail::FindMappingPolygons(p.faces, p.faceOffsets, p.corners, p.cornerOffsets, quad),
               VornSDK::Util::TabOutOfRangeException);
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(quad), before), "");
}

class FindMappingPolygonsOnBrokenMeshes : public testing::TestWithParam<vorn_test::AdversarialCase> {};

TEST_P(FindMappingPolygonsOnBrokenMeshes, StaysInsideItsArraysAndChangesNothing) {
  VornSDK::Testing::DebugPrintCapture quiet;
  for (bool hidden : {false, true}) {
    Mesh mesh;
    GetParam().build(mesh);
    if (hidden)
      for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].flags &= ~FaceEdgeVisAll;
    const vorn_test::ChannelModel before = vorn_test::CaptureChannels(mesh);
    try {
      Polygons p = Find(mesh);
      for (int i = 0; i < p.corners.Count(); ++i) EXPECT_LT(p.corners[i], mesh.numVerts);
      for (int i = 0; i < p.faces.Count(); ++i) EXPECT_LT(p.faces[i], mesh.numFaces);
    } catch (const VornSDK::Util::TabOutOfRangeException&) {
    }
    EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(mesh), before), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, FindMappingPolygonsOnBrokenMeshes,
                         testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<vorn_test::AdversarialCase>& info) { return info.param.name; });

}  // namespace
