// Face neighbours (AdjFaceList) and the sets built on them: elements, face
// clusters by selection and by angle, their border loops and vertex
// clusters, and edge clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "adjacency.h"
#include "adjacency_reference.h"
#include "face_clusters.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildTopology;
using vorn_test::TriFace;

// Stands both for an open neighbour slot and for a face, edge or vertex that belongs to no
// cluster.
constexpr DWORD U = UNDEFINED;

// Copies the table into a vector so that EXPECT_EQ can compare whole tables at once and print both
// sides on failure.
std::vector<DWORD> Entries(const Tab<DWORD>& t) {
  std::vector<DWORD> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(t[i]);
  return out;
}

// Slot j belongs to the edge from corner j to corner (j + 1) % 3, so slot 2 is the edge from the
// last corner back to the first.
std::vector<DWORD> Slots(const AdjFaceList& adj, int f) {
  const AdjFace& r = adj.list[f];
  return {r.f[0], r.f[1], r.f[2]};
}

// Returns the first mismatch as text, or an empty string when the lists agree, so callers compare
// with "". The counts are checked first because the loop indexes `want` by the face numbers of
// `adj`.
std::string Differences(const AdjFaceList& adj, const std::vector<AdjFace>& want) {
  if (adj.list.Count() != static_cast<int>(want.size())) return "record count differs";
  for (int f = 0; f < adj.list.Count(); ++f)
    for (int j = 0; j < 3; ++j)
      if (adj.list[f].f[j] != want[static_cast<std::size_t>(f)].f[j])
        return "face " + std::to_string(f) + " slot " + std::to_string(j);
  return {};
}

// Two disjoint cubes whose faces alternate (face 2k from the cube offset by
// `second`, when `secondFirst`).
void BuildTwoCubes(Mesh& mesh, bool secondFirst) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  std::vector<Point3> pts;
  // Vertices 0 to 7 are the first cube and 8 to 15 the same corners moved 5 along x. No vertex is
  // shared, so the cubes can only come out as separate elements.
  for (int i = 0; i < 16; ++i) pts.push_back(cube.verts[i % 8] + Point3(i < 8 ? 0.0f : 5.0f, 0, 0));
  std::vector<TriFace> tris;
  for (int f = 0; f < 12; ++f) {
    // Both copies of cube face f are pushed before f + 1, so faces 2f and 2f + 1 of the result lie
    // on different cubes. `secondFirst` only decides which cube owns the even numbers.
    for (int copy : {secondFirst ? 1 : 0, secondFirst ? 0 : 1}) {
      TriFace t;
      for (int k = 0; k < 3; ++k) t.v[k] = static_cast<int>(cube.faces[f].v[k]) + 8 * copy;
      tris.push_back(t);
    }
  }
  vorn_test::BuildMesh(mesh, pts, tris);
}

// ---- AdjFaceList ------------------------------------------------------------------

TEST(AdjFaceList, SlotsNameTheFaceAcrossEachEdge) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  ASSERT_EQ(adj.list.Count(), 2);
  // The shared edge (1, 2) is edge 1 of face 0 but edge 0 of face 1, which winds it as 2 to 1.
  // Hence face 0 has its neighbour in slot 1 and face 1 has it in slot 0.
  EXPECT_EQ(Slots(adj, 0), (std::vector<DWORD>{U, 1, U}));
  EXPECT_EQ(Slots(adj, 1), (std::vector<DWORD>{0, U, U}));

  Mesh cube;
  vorn_test::BuildCube(cube, false);
  AdjEdgeList cubeEdges(cube);
  AdjFaceList cubeAdj(cube, cubeEdges);
  for (int f = 0; f < 12; ++f) {
    for (int j = 0; j < 3; ++j) {
      const DWORD n = cubeAdj.list[f].f[j];
      ASSERT_NE(n, U) << "a closed box has no border";
      const std::vector<DWORD> back = Slots(cubeAdj, static_cast<int>(n));
      // Neighbourhood must be mutual on a closed box: the face found across an edge names f back,
      // and in exactly one slot, since two triangles of the box share at most one edge.
      EXPECT_EQ(std::count(back.begin(), back.end(), static_cast<DWORD>(f)), 1) << "face " << f << " slot " << j;
    }
  }
}

TEST(AdjFaceList, FacesThatAddNoEdgeTakeTheFirstFaceOfTheEdgesTheyShare) {
  struct Case {
    const char* name;
    int nv;
    std::vector<TriFace> tris;
    std::vector<std::vector<DWORD>> slots;
  };
  // Neighbours need not be mutual here. With three faces on edge (1, 2), faces 0 and 2 name each
  // other while face 1 names face 0 and is named by nobody. The degenerate face {1, 1, 2} meets
  // edge (1, 2) in slots 1 and 2, so both hold 0, yet face 0 keeps an open slot.
  const Case cases[] = {
      {"degenerate face on a border edge", 3, {TriFace{{0, 1, 2}}, TriFace{{1, 1, 2}}},
       {{U, U, U}, {U, 0, 0}}},
      {"degenerate face on its own", 5, {TriFace{{0, 1, 2}}, TriFace{{3, 3, 4}}}, {{U, U, U}, {U, U, U}}},
      {"third face on an edge", 5, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{1, 2, 4}}},
       {{U, 2, U}, {0, U, U}, {0, U, U}}},
      {"a corner beyond the vertices", 4, {TriFace{{0, 1, 2}}, TriFace{{1, 0, 9}}}, {{U, U, U}, {0, U, U}}},
      {"an UNDEFINED corner", 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, static_cast<int>(U)}}},
       {{U, U, U}, {0, U, U}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    BuildTopology(mesh, c.nv, c.tris);
    AdjEdgeList edges(mesh);
    AdjFaceList adj(mesh, edges);
    ASSERT_EQ(adj.list.Count(), static_cast<int>(c.slots.size()));
    for (int f = 0; f < adj.list.Count(); ++f) EXPECT_EQ(Slots(adj, f), c.slots[static_cast<std::size_t>(f)]) << f;
  }
}

TEST(AdjFaceList, EditedAndLongVertexTablesGiveTheFirstMatchOfAPlainScan) {
  std::vector<TriFace> fan;
  // The modulo closes the fan: the last triangle is (0, 200, 1). Vertex 0 therefore lies on 200
  // spokes and has a long edge table, while a rim vertex has a short one.
  for (int i = 0; i < 200; ++i) fan.push_back(TriFace{{0, 1 + i, 1 + (i + 1) % 200}});
  for (int i = 0; i < 30; ++i) fan.push_back(TriFace{{0, 1 + i, 1 + (i + 1) % 200}});  // repeats: third faces
  Mesh mesh;
  BuildTopology(mesh, 201, fan);
  AdjEdgeList edges(mesh);
  EXPECT_EQ(Differences(AdjFaceList(mesh, edges), vorn_test::BuildReferenceFaces(mesh, edges)), "");

  // Edits a merge would make: entries removed at one end only, an entry
  // listed twice, the table of a merged vertex moved over.
  edges.RemoveEdge(0, edges.list[0][5]);
  edges.RemoveEdge(7, edges.list[7][0]);
  // The index is copied out first, so the pointer given to Append does not point into the table
  // that is growing.
  const DWORD again = edges.list[0][10];
  edges.list[0].Append(1, &again);
  edges.TransferEdges(50, 0, U, U, U);
  edges.TransferEdges(3, 4, U, U, U);
  // The edge tables no longer agree with the corners in mesh.faces. What must hold is that the
  // list still picks the same match as the reference, including where entries are missing,
  // repeated or moved.
  EXPECT_EQ(Differences(AdjFaceList(mesh, edges), vorn_test::BuildReferenceFaces(mesh, edges)), "");

  Mesh sphere;
  vorn_test::BuildGeodesicSphere(sphere, 9, vorn_test::SphereStyle::Patches);
  AdjEdgeList sphereEdges(sphere);
  EXPECT_EQ(Differences(AdjFaceList(sphere, sphereEdges), vorn_test::BuildReferenceFaces(sphere, sphereEdges)), "");
}

TEST(AdjFaceList, AnEdgeIndexBeyondTheRecordsThrows) {
  // The hub's table holds 5 or 100 entries, so the index check is exercised on a short table and
  // on a long one.
  for (int fanSize : {5, 100}) {
    SCOPED_TRACE(fanSize);
    std::vector<TriFace> fan;
    for (int i = 0; i < fanSize; ++i) fan.push_back(TriFace{{0, 1 + i, 1 + (i + 1) % fanSize}});
    Mesh mesh;
    BuildTopology(mesh, fanSize + 1, fan);
    AdjEdgeList edges(mesh);
    const DWORD bad = 100000;
    // The bad index goes to the front of the hub's table, ahead of the valid entries, so a search
    // from the start meets it first. Even the larger fan has only 200 edges, 100 spokes and 100
    // rim edges, far below 100000.
    edges.list[0].Insert(0, 1, &bad);
    EXPECT_THROW(AdjFaceList(mesh, edges), VornSDK::Util::TabOutOfRangeException);
  }
}

TEST(AdjFaceList, ATableOfFewerVerticesLeavesTheirSlotsOpen) {
  Mesh small;
  BuildTopology(small, 3, {TriFace{{0, 1, 2}}});
  AdjEdgeList edges(small);
  Mesh big;
  BuildTopology(big, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  // The edge list knows only vertices 0 to 2 and face 0. Face 1 finds edge (2, 1) there and gets
  // face 0, but its two edges at vertex 3 have no table to look in and stay open. Face 0 stays
  // open throughout because the record of edge (1, 2) never heard of face 1.
  AdjFaceList adj(big, edges);
  EXPECT_EQ(Slots(adj, 0), (std::vector<DWORD>{U, U, U}));
  EXPECT_EQ(Slots(adj, 1), (std::vector<DWORD>{0, U, U}));
}

// ---- FaceElementList ----------------------------------------------------------------

TEST(FaceElementList, CountsConnectedPiecesNumberedByTheirLowestFace) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  // A hidden face must still count as part of its element and connect its neighbours, so the cube
  // stays one piece.
  cube.faces[3].flags |= FaceHidden;
  AdjEdgeList cubeEdges(cube);
  AdjFaceList cubeAdj(cube, cubeEdges);
  FaceElementList one(cube, cubeAdj);
  EXPECT_EQ(one.count, 1u);
  EXPECT_EQ(one.elem.Count(), 12);
  for (int f = 0; f < 12; ++f) EXPECT_EQ(one.elem[f], 0u);

  for (bool secondFirst : {false, true}) {
    Mesh two;
    BuildTwoCubes(two, secondFirst);
    AdjEdgeList edges(two);
    AdjFaceList adj(two, edges);
    FaceElementList elements(two, adj);
    EXPECT_EQ(elements.count, 2u);
    // Element 0 is the one holding face 0, whichever cube that is, so the expected numbers are the
    // same for both orders.
    for (int f = 0; f < 24; ++f) EXPECT_EQ(elements.elem[f], static_cast<DWORD>(f % 2)) << "face " << f;
  }
}

TEST(FaceElementList, ANeighbourBeyondTheFacesThrows) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  // The mesh has only faces 0 and 1, so following this slot would read past the face tables. The
  // list has to throw instead.
  adj.list[1].f[2] = 7;
  EXPECT_THROW(FaceElementList(mesh, adj), VornSDK::Util::TabOutOfRangeException);
}

// ---- FaceClusterList --------------------------------------------------------------

TEST(FaceClusterList, SelectionClustersJoinAcrossEdgesOnly) {
  Mesh mesh;
  BuildTopology(mesh, 6, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{2, 4, 5}}});
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  BitArray sel(3);
  sel.Set(0);
  sel.Set(2);  // shares only vertex 2 with face 0
  FaceClusterList apart(sel, adj);
  EXPECT_EQ(apart.count, 2u);
  // Unselected faces keep UNDEFINED, and clusters are numbered by their lowest face: face 0 gives
  // cluster 0 and face 2 gives cluster 1, with no number used up by face 1.
  EXPECT_EQ(Entries(apart.clust), (std::vector<DWORD>{0, U, 1}));
  // Face 1 joins face 0 across edge (1, 2). It touches face 2 only at vertex 2, so the count stays
  // at two.
  sel.Set(1);
  FaceClusterList joined(sel, adj);
  EXPECT_EQ(joined.count, 2u);
  EXPECT_EQ(Entries(joined.clust), (std::vector<DWORD>{0, 0, 1}));

  // A selection shorter than the face list is accepted. Faces beyond its end count as unselected,
  // and the cluster table still has an entry for all three faces.
  BitArray shortSel(1);
  shortSel.Set(0);
  FaceClusterList extended(shortSel, adj);
  EXPECT_EQ(extended.count, 1u);
  EXPECT_EQ(Entries(extended.clust), (std::vector<DWORD>{0, U, U}));
}

TEST(FaceClusterList, AngleZeroGivesEveryTakingPartFaceItsOwnCluster) {
  Mesh cube;
  vorn_test::BuildCube(cube, false);
  AdjEdgeList edges(cube);
  AdjFaceList adj(cube, edges);
  // The two halves of a side lie at an angle of exactly 0, yet they must not join. Angle 0
  // therefore means no joining at all, not "join faces within 0".
  FaceClusterList all(&cube, adj, 0.0f);
  EXPECT_EQ(all.count, 12u);
  for (int f = 0; f < 12; ++f) EXPECT_EQ(all.clust[f], static_cast<DWORD>(f));
  cube.FaceSel().ClearAll();
  cube.FaceSel().Set(4);
  cube.FaceSel().Set(9);
  // The last argument limits clustering to selected faces. Numbers run over those faces alone, so
  // face 4 gets 0 and face 9 gets 1.
  FaceClusterList selected(&cube, adj, 0.0f, 1);
  EXPECT_EQ(selected.count, 2u);
  EXPECT_EQ(selected.clust[4], 0u);
  EXPECT_EQ(selected.clust[9], 1u);
  EXPECT_EQ(selected.clust[5], U);
}

TEST(FaceClusterList, AngleClustersOfABoxAreItsSides) {
  const float deg45 = 45.0f * 3.14159265f / 180.0f;
  Mesh cube;
  vorn_test::BuildCube(cube, false);
  AdjEdgeList edges(cube);
  AdjFaceList adj(cube, edges);
  FaceClusterList sides(&cube, adj, deg45);
  EXPECT_EQ(sides.count, 6u);
  // Faces 2k and 2k + 1 are the coplanar halves of side k and join at angle 0. Neighbouring sides
  // meet at 90 degrees, above the limit of 45, so faces 6 and 7, for example, form cluster 3.
  for (int f = 0; f < 12; ++f) EXPECT_EQ(sides.clust[f], static_cast<DWORD>(f / 2)) << "face " << f;

  // Unit normals handed in replace the mesh's: all alike, one cluster.
  std::vector<Point3> up(12, Point3(0, 0, 1));
  FaceClusterList flat(&cube, adj, deg45, 0, up.data());
  EXPECT_EQ(flat.count, 1u);

  // Only selected faces take part: the two faces of side 0 and one of side 1.
  cube.FaceSel().ClearAll();
  for (int f : {0, 1, 2}) cube.FaceSel().Set(f);
  FaceClusterList some(&cube, adj, deg45, 1);
  EXPECT_EQ(some.count, 2u);
  EXPECT_EQ(Entries(some.clust), (std::vector<DWORD>{0, 0, 1, U, U, U, U, U, U, U, U, U}));
}

TEST(FaceClusterList, AFaceJoinsThroughAnyNeighbourWithinTheAngle) {
  // A strip of triangles folding 10 degrees at each shared edge: every step
  // is within 15 degrees though the ends differ by far more.
  std::vector<Point3> pts;
  std::vector<TriFace> tris;
  const int n = 12;
  for (int i = 0; i <= n; ++i) {
    const double a = i * 10.0 * 3.14159265358979 / 180.0;
    pts.push_back(Point3(std::cos(a), std::sin(a), 0));
    pts.push_back(Point3(std::cos(a), std::sin(a), 1));
  }
  for (int i = 0; i < n; ++i) {
    // Both triangles of a segment are coplanar and share the diagonal from 2i to 2i + 3, so the
    // strip folds only between segments.
    tris.push_back(TriFace{{2 * i, 2 * i + 2, 2 * i + 3}});
    tris.push_back(TriFace{{2 * i, 2 * i + 3, 2 * i + 1}});
  }
  Mesh strip;
  vorn_test::BuildMesh(strip, pts, tris);
  AdjEdgeList edges(strip);
  AdjFaceList adj(strip, edges);
  // Joining compares neighbours, not a face with the first face of its cluster. The first and last
  // segments differ by 11 folds of 10 degrees, 110 in all, and still end up together.
  FaceClusterList one(&strip, adj, 15.0f * 3.14159265f / 180.0f);
  EXPECT_EQ(one.count, 1u);
  FaceClusterList apart(&strip, adj, 5.0f * 3.14159265f / 180.0f);
  // At 5 degrees the 10 degree folds separate the segments, while the two coplanar triangles of a
  // segment stay joined: 24 faces give 12 clusters.
  EXPECT_EQ(apart.count, static_cast<DWORD>(n));
}

// The loops of `border` (each ended by UNDEFINED).
std::vector<std::vector<DWORD>> Loops(const Tab<DWORD>& border) {
  // One empty loop is open from the start, and an UNDEFINED closes the current loop by opening the
  // next. {0, 1, 2, U} gives {0, 1, 2} and an empty tail, which is dropped below. An empty border
  // gives no loops.
  std::vector<std::vector<DWORD>> loops(1);
  for (DWORD id : Entries(border)) {
    if (id == U)
      loops.emplace_back();
    else
      loops.back().push_back(id);
  }
  EXPECT_TRUE(loops.back().empty()) << "the last loop is not closed";
  loops.pop_back();
  return loops;
}

// Each border edge of a loop ends where the next one starts (face winding).
void ExpectChained(const Mesh& mesh, const std::vector<DWORD>& loop) {
  for (std::size_t k = 0; k < loop.size(); ++k) {
    // A border id is 3 * face + edge, so id 4 is edge 1 of face 1. The modulo pairs the last edge
    // with the first, which checks that the loop closes.
    const DWORD a = loop[k], b = loop[(k + 1) % loop.size()];
    const DWORD end = mesh.faces[a / 3].v[(a % 3 + 1) % 3];
    const DWORD start = mesh.faces[b / 3].v[b % 3];
    EXPECT_EQ(end, start) << "border edges " << a << " and " << b;
  }
}

TEST(FaceClusterList, GetBorderListsEachLoopInWindingOrder) {
  Mesh pair;
  BuildTopology(pair, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList pairEdges(pair);
  AdjFaceList pairAdj(pair, pairEdges);
  BitArray first(2);
  first.Set(0);
  FaceClusterList lone(first, pairAdj);
  Tab<DWORD> border;
  // A leftover entry, to show that GetBorder replaces the contents of the table instead of
  // appending to them.
  border.Append(1, &U);
  lone.GetBorder(0, pairAdj, border);
  EXPECT_EQ(Entries(border), (std::vector<DWORD>{0, 1, 2, U}));

  // A 3 x 3 grid of squares without its middle one (faces 8 and 9): an
  // outer loop of 12 edges and a hole of 4.
  Mesh grid;
  // 4 x 4 vertices make 9 squares of two faces, 18 in all. The middle square is number 4, hence
  // faces 8 and 9.
  vorn_test::BuildQuadGrid(grid, 4, 4);
  AdjEdgeList edges(grid);
  AdjFaceList adj(grid, edges);
  BitArray ring(18);
  ring.SetAll();
  ring.Clear(8);
  ring.Clear(9);
  FaceClusterList holed(ring, adj);
  ASSERT_EQ(holed.count, 1u);
  holed.GetBorder(0, adj, border);
  const auto loops = Loops(border);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].size(), 12u);
  EXPECT_EQ(loops[1].size(), 4u);
  for (const auto& loop : loops) ExpectChained(grid, loop);

  Mesh cube;
  vorn_test::BuildCube(cube, false);
  AdjEdgeList cubeEdges(cube);
  AdjFaceList cubeAdj(cube, cubeEdges);
  BitArray all(12);
  all.SetAll();
  FaceClusterList whole(all, cubeAdj);
  // On a closed surface taken whole, each edge has a cluster face on both sides, so the border is
  // an empty table without even a terminator.
  whole.GetBorder(0, cubeAdj, border);
  EXPECT_EQ(border.Count(), 0);
  whole.GetBorder(5, cubeAdj, border);  // no such cluster
  EXPECT_EQ(border.Count(), 0);
}

TEST(FaceClusterList, GetBorderEndsOnInconsistentAndNonManifoldClusters) {
  struct Case {
    const char* name;
    int nv;
    std::vector<TriFace> tris;
  };
  // These clusters break the assumption that neighbours run along a shared edge in opposite
  // directions. In the first, faces {0, 1, 2} and {0, 3, 2} both go from 2 to 0, so a walk around
  // a vertex can turn back. No particular loops are expected, only that the walk ends, repeats no
  // edge and returns valid ids.
  const Case cases[] = {
      {"fan with a flipped face", 7,
       {TriFace{{0, 1, 2}}, TriFace{{0, 3, 2}}, TriFace{{0, 3, 4}}, TriFace{{0, 4, 5}}, TriFace{{0, 5, 6}}}},
      {"three faces on one edge", 5, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{1, 2, 4}}}},
      {"a box with every other face flipped", 8,
       {TriFace{{0, 2, 3}}, TriFace{{0, 3, 2}}, TriFace{{4, 5, 7}}, TriFace{{4, 6, 7}}, TriFace{{0, 1, 5}},
        TriFace{{0, 4, 5}}, TriFace{{2, 6, 7}}, TriFace{{2, 3, 7}}, TriFace{{0, 4, 6}}, TriFace{{0, 2, 6}},
        TriFace{{1, 3, 7}}, TriFace{{1, 5, 7}}}},
      {"a degenerate face inside", 4, {TriFace{{0, 1, 2}}, TriFace{{1, 1, 2}}, TriFace{{2, 1, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    BuildTopology(mesh, c.nv, c.tris);
    AdjEdgeList edges(mesh);
    AdjFaceList adj(mesh, edges);
    BitArray all(mesh.numFaces);
    all.SetAll();
    FaceClusterList clusters(all, adj);
    Tab<DWORD> border;
    for (DWORD cl = 0; cl < clusters.count; ++cl) {
      clusters.GetBorder(cl, adj, border);
      std::vector<DWORD> ids;
      for (DWORD id : Entries(border))
        if (id != U) ids.push_back(id);
      EXPECT_EQ(std::set<DWORD>(ids.begin(), ids.end()).size(), ids.size()) << "an edge listed twice";
      for (DWORD id : ids) EXPECT_LT(id, static_cast<DWORD>(3 * mesh.numFaces));
    }
  }
}

TEST(FaceClusterList, GetBorderEndsWhenThePivotsCircleForEver) {
  // Neighbour records (as a broken table might hold them) that turn the
  // pivot walk from face 0's border edge into a circle between face 2 edge
  // 0 and face 1 edge 1 that never reaches a border. A step stops after one
  // pivot per entry of the cluster table (100): on face 2, edge 0 (id 6);
  // the next step ends there again, an edge already listed, and the loop
  // closes.
  std::vector<TriFace> tris;
  // The triangles share no vertices, so the mesh supplies no neighbours and the three records set
  // below are the only links. The 97 unused faces just make the cluster table 100 entries long,
  // which sets the pivot limit.
  for (int f = 0; f < 100; ++f) tris.push_back(TriFace{{3 * f, 3 * f + 1, 3 * f + 2}});
  Mesh mesh;
  BuildTopology(mesh, 300, tris);
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  adj.list[0] = AdjFace{{U, 1, U}};
  adj.list[1] = AdjFace{{0, 2, 2}};
  adj.list[2] = AdjFace{{1, 1, 1}};
  BitArray three(100);
  three.Set(0);
  three.Set(1);
  three.Set(2);
  FaceClusterList clusters(three, adj);
  // Faces 0 and 1 name each other, and so do 1 and 2, so the selection forms a single cluster
  // despite the odd records.
  ASSERT_EQ(clusters.count, 1u);
  Tab<DWORD> border;
  clusters.GetBorder(0, adj, border);
  EXPECT_EQ(Entries(border), (std::vector<DWORD>{0, 6, U}));
}

TEST(FaceClusterList, MakeVertClusterGivesEachCornerItsFacesCluster) {
  Mesh mesh;
  BuildTopology(mesh, 9,
                {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{2, 4, 5}}, TriFace{{5, 4, 6}}, TriFace{{6, 7, 20}}});
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  BitArray sel(5);
  for (int f : {0, 2, 3, 4}) sel.Set(f);
  FaceClusterList clusters(sel, adj);
  // Face 0 is cluster 0, faces 2 and 3 share edge (4, 5) and form cluster 1, and face 4 is cluster
  // 2 because it meets face 3 only at vertex 6. Leaving out face 1 does not matter for this count,
  // as it touches face 2 only at vertex 2.
  ASSERT_EQ(clusters.count, 3u);
  Tab<DWORD> vertClust;
  clusters.MakeVertCluster(mesh, vertClust);
  // Vertices shared by two clusters (2, 6) take the later face's; vertex 3
  // is only on an unselected face and vertex 8 on none; corner 20 names no
  // vertex.
  EXPECT_EQ(Entries(vertClust), (std::vector<DWORD>{0, 0, 1, U, 1, 1, 2, 2, U}));
}

// ---- EdgeClusterList --------------------------------------------------------------

TEST(EdgeClusterList, SelectedEdgesJoinAtSharedVertices) {
  // Two triangles that share only vertex 2, then a separate one.
  Mesh mesh;
  BuildTopology(mesh, 9, {TriFace{{0, 1, 2}}, TriFace{{2, 3, 4}}, TriFace{{6, 7, 8}}});
  AdjEdgeList edges(mesh);
  BitArray edgeSel(9);
  // Ids 0 to 5 are all the edges of the first two triangles. Vertex 2 alone links them, which is
  // enough for edges though it would not be for faces.
  for (int id = 0; id < 6; ++id) edgeSel.Set(id);
  EdgeClusterList touching(mesh, edgeSel, edges);
  EXPECT_EQ(touching.count, 1u);
  for (int id = 0; id < 6; ++id) EXPECT_EQ(touching.clust[id], 0u);
  for (int id = 6; id < 9; ++id) EXPECT_EQ(touching.clust[id], U);

  edgeSel.ClearAll();
  edgeSel.Set(0);  // face 0, edge (0, 1)
  // Id 7 is set before id 4, yet edge 4 gets cluster 1 and edge 7 gets cluster 2: numbers follow
  // the edge ids, not the order of selection.
  edgeSel.Set(7);  // face 2, edge (7, 8)
  edgeSel.Set(4);  // face 1, edge (3, 4)
  EdgeClusterList apart(mesh, edgeSel, edges);
  EXPECT_EQ(apart.count, 3u);
  EXPECT_EQ(apart.clust[0], 0u);
  EXPECT_EQ(apart.clust[4], 1u);
  EXPECT_EQ(apart.clust[7], 2u);

  Tab<DWORD> vertClust;
  // The vertices of a clustered edge take its number: 0 and 1 from id 0, 3 and 4 from id 4, 7 and
  // 8 from id 7. Vertices 2, 5 and 6 are on no selected edge.
  apart.MakeVertCluster(mesh, vertClust);
  EXPECT_EQ(Entries(vertClust), (std::vector<DWORD>{0, 0, U, 1, 1, U, U, 2, 2}));
}

TEST(EdgeClusterList, BothSidesOfASelectedEdgeTakeItsCluster) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList edges(mesh);
  BitArray edgeSel(6);
  edgeSel.Set(1);  // face 0's side of edge (1, 2) only
  EdgeClusterList clusters(mesh, edgeSel, edges);
  EXPECT_EQ(clusters.count, 1u);
  // Id 3 is the same edge seen from face 1 (edge 0, from 2 to 1). It gets the cluster although its
  // own bit is not set, so `clust` can mark ids that the selection does not.
  EXPECT_EQ(Entries(clusters.clust), (std::vector<DWORD>{U, 0, U, 0, U, U}));
}

TEST(EdgeClusterList, AFullySelectedHubIsOneCluster) {
  std::vector<TriFace> fan;
  // All 3000 spokes meet at vertex 0, so that one vertex joins a very large set of edges. The rim
  // edges join through the spokes' outer ends.
  const int n = 3000;
  for (int i = 0; i < n; ++i) fan.push_back(TriFace{{0, 1 + i, 1 + (i + 1) % n}});
  Mesh mesh;
  BuildTopology(mesh, n + 1, fan);
  AdjEdgeList edges(mesh);
  BitArray edgeSel(3 * n);
  edgeSel.SetAll();
  EdgeClusterList clusters(mesh, edgeSel, edges);
  EXPECT_EQ(clusters.count, 1u);
  // ASSERT stops at the first wrong id, which avoids up to 9000 failure messages.
  for (int id = 0; id < 3 * n; ++id) ASSERT_EQ(clusters.clust[id], 0u) << id;
}

TEST(EdgeClusterList, ASelectionShorterThanAClusteredEdgeThrows) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList edges(mesh);
  // Unlike a short face selection, which is extended, a short edge selection is an error as soon
  // as a clustered edge has an id outside it.
  BitArray edgeSel(2);
  edgeSel.Set(1);  // edge (1, 2) is also face 1's id 3, beyond the set
  EXPECT_THROW(EdgeClusterList(mesh, edgeSel, edges), VornSDK::Util::TabOutOfRangeException);
}

}  // namespace
