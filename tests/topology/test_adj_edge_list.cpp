// The edge table of a mesh: its records and vertex tables for small stated
// meshes and, against the one-edge-at-a-time build, for awkward and real
// scanned meshes; the look-ups and edits (FindEdge, RemoveEdge,
// TransferEdges, AddEdge, merge roots), the face list and fan order of a
// vertex, the MEdge queries and the debug text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "adjacency.h"
#include "adjacency_reference.h"
#include "debug_print.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "off_mesh.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildTopology;
using vorn_test::TriFace;

// Copies the table into a vector so that gtest can compare it with a literal and print both sides
// on failure. Order and repeats are kept, so comparisons made with it are about order too.
std::vector<DWORD> Entries(const Tab<DWORD>& t) {
  std::vector<DWORD> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(t[i]);
  return out;
}

// One expected edge record: the two faces, then the two vertices. In the stated meshes the lower
// vertex comes first, and f1 is UNDEFINED on a border edge.
struct EdgeText {
  DWORD f0, f1, v0, v1;
};

// Compares the records position by position, so the order in which the build numbers its edges is
// part of what is checked.
void ExpectEdges(const AdjEdgeList& table, const std::vector<EdgeText>& want) {
  // Stops this helper before want is indexed past its end. It returns only from the helper, so the
  // calling test goes on.
  ASSERT_EQ(table.edges.Count(), static_cast<int>(want.size()));
  for (int e = 0; e < table.edges.Count(); ++e) {
    const MEdge& m = table.edges[e];
    const EdgeText& w = want[static_cast<std::size_t>(e)];
    EXPECT_EQ(m.f[0], w.f0) << "edge " << e;
    EXPECT_EQ(m.f[1], w.f1) << "edge " << e;
    EXPECT_EQ(m.v[0], w.v0) << "edge " << e;
    EXPECT_EQ(m.v[1], w.v1) << "edge " << e;
  }
}

TEST(AdjEdgeList, OneTriangleGivesThreeBorderEdgesListedAtBothEnds) {
  Mesh mesh;
  BuildTopology(mesh, 3, {TriFace{{0, 1, 2}}});
  AdjEdgeList table(mesh);
  // Edges are numbered in the order the face's sides are met: 0-1, 1-2, then 2-0, which is stored
  // lower vertex first as (0, 2).
  ExpectEdges(table, {{0, UNDEFINED, 0, 1}, {0, UNDEFINED, 1, 2}, {0, UNDEFINED, 0, 2}});
  ASSERT_EQ(table.nverts, 3);
  // Vertex 0 is an end of edge 0 = (0, 1) and edge 2 = (0, 2), so its table names exactly those
  // two.
  EXPECT_EQ(Entries(table.list[0]), (std::vector<DWORD>{0, 2}));
  EXPECT_EQ(Entries(table.list[1]), (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(Entries(table.list[2]), (std::vector<DWORD>{1, 2}));
}

TEST(AdjEdgeList, TwoTrianglesShareOneEdge) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList table(mesh);
  // The first side of face 1 runs 2 -> 1 and meets edge 1 = (1, 2), already made by face 0. It
  // fills the second face slot there instead of adding a record, so six sides give five edges.
  ExpectEdges(table, {{0, UNDEFINED, 0, 1}, {0, 1, 1, 2}, {0, UNDEFINED, 0, 2}, {1, UNDEFINED, 1, 3},
                      {1, UNDEFINED, 2, 3}});
}

TEST(AdjEdgeList, AThirdFaceOnAnEdgeReplacesTheSecond) {
  Mesh mesh;
  BuildTopology(mesh, 5, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{1, 2, 4}}});
  AdjEdgeList table(mesh);
  // Nine sides, three of which lie on (1, 2), leave 9 - 2 = 7 records.
  EXPECT_EQ(table.edges.Count(), 7);
  const int shared = table.FindEdge(1, 2);
  ASSERT_NE(shared, -1);
  EXPECT_EQ(table.edges[shared].f[0], 0u);
  // An edge has room for two faces only. Face 2 takes the slot face 1 held, so this edge no longer
  // leads to face 1 although face 1 still uses it.
  EXPECT_EQ(table.edges[shared].f[1], 2u);
}

TEST(AdjEdgeList, FacesWithEqualCornersOrMissingVerticesAddNoEdge) {
  struct Case {
    const char* name;
    TriFace bad;
  };
  const Case cases[] = {
      {"first two corners equal", TriFace{{3, 3, 4}}},
      {"last two corners equal", TriFace{{4, 3, 3}}},
      {"first and last corners equal", TriFace{{3, 4, 3}}},
      {"a corner at numVerts", TriFace{{3, 4, 5}}},
      {"a corner far beyond numVerts", TriFace{{3, 4, 1000000}}},
      {"an UNDEFINED corner", TriFace{{static_cast<int>(UNDEFINED), 3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    // The bad face stands between two good ones, so the last face must be recorded as 2: a face
    // that adds no edges still keeps its number. Face 2 runs the sides of face 0 backwards and
    // fills the second slot of all three edges.
    BuildTopology(mesh, 5, {TriFace{{0, 1, 2}}, c.bad, TriFace{{2, 1, 0}}});
    AdjEdgeList table(mesh);
    ExpectEdges(table, {{0, 2, 0, 1}, {0, 2, 1, 2}, {0, 2, 0, 2}});
    // Vertices 3 and 4 are used only by the face that adds nothing.
    EXPECT_EQ(table.list[3].Count(), 0);
    EXPECT_EQ(table.list[4].Count(), 0);
  }
}

// Meshes on which a shortcut in the build would show: a hub whose valence
// passes every internal limit, a non-manifold "book" of many faces on one
// edge, repeated faces, flipped faces, bad corners, isolated vertices.
std::vector<std::pair<std::string, std::pair<int, std::vector<TriFace>>>> AwkwardMeshes() {
  // Each entry is a name, the vertex count and the faces.
  std::vector<std::pair<std::string, std::pair<int, std::vector<TriFace>>>> out;
  {
    std::vector<TriFace> fan;
    // The modulus closes the ring: the last face, i = 199, is (0, 200, 1). Vertex 0 is the lower
    // end of every spoke.
    for (int i = 0; i < 200; ++i) fan.push_back(TriFace{{0, 1 + i, 1 + (i + 1) % 200}});
    out.push_back({"closed fan of 200 around vertex 0", {201, fan}});
    std::vector<TriFace> high;
    // Here the hub is vertex 201, the higher end of each of its spokes, so its edges are filed
    // under the rim vertices when stored lower vertex first. Vertex 0 is used by no face.
    for (int i = 0; i < 200; ++i) high.push_back(TriFace{{1 + (i + 1) % 200, 1 + i, 201}});
    out.push_back({"fan of 200 around the highest vertex", {202, high}});
  }
  {
    std::vector<TriFace> book;
    for (int i = 0; i < 60; ++i) book.push_back(TriFace{{0, 1, 2 + i}});
    // The same 60 triangles again with edge (0, 1) run the other way, so each page has two opposed
    // faces and the shared edge is met 120 times.
    for (int i = 0; i < 60; ++i) book.push_back(TriFace{{1, 0, 2 + i}});
    out.push_back({"120 faces on edge (0, 1)", {62, book}});
  }
  {
    std::vector<TriFace> mixed;
    std::uint32_t seed = 12345;
    // A fixed seed and unsigned wrap-around give the same faces on every run. The shift drops the
    // low bits, which repeat after short periods in a generator of this kind.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < 3000; ++i) {
      // The third corner goes up to 309 while the mesh has 305 vertices, so values 305 to 309
      // produce faces with a missing vertex. Braces evaluate the three calls left to right, which
      // keeps the sequence fixed.
      TriFace t{{static_cast<int>(next() % 300), static_cast<int>(next() % 300), static_cast<int>(next() % 310)}};
      mixed.push_back(t);
      // Swapping the first two corners turns the face over. Where i is a multiple of 77, both this
      // and the plain repeat below are added.
      if (i % 7 == 0) mixed.push_back(TriFace{{t.v[1], t.v[0], t.v[2]}});
      if (i % 11 == 0) mixed.push_back(t);
    }
    out.push_back({"random faces with repeats, flips and bad corners", {305, mixed}});
  }
  return out;
}

TEST(AdjEdgeList, BuildMatchesTheOneEdgeAtATimeBuild) {
  for (const auto& [name, shape] : AwkwardMeshes()) {
    SCOPED_TRACE(name);
    Mesh mesh;
    BuildTopology(mesh, shape.first, shape.second);
    const vorn_test::ReferenceEdges ref = vorn_test::BuildReferenceEdges(mesh);
    // Both allocation modes must give the same records and tables, since the argument may change
    // capacities only.
    for (int keep : {0, 1}) {
      AdjEdgeList table(mesh, keep);
      EXPECT_EQ(vorn_test::CompareEdges(table, ref), "") << "keepAllocs " << keep;
    }
  }
  Mesh sphere;
  vorn_test::BuildGeodesicSphere(sphere, 12, vorn_test::SphereStyle::Patches);
  AdjEdgeList table(sphere);
  EXPECT_EQ(vorn_test::CompareEdges(table, vorn_test::BuildReferenceEdges(sphere)), "");
  EXPECT_EQ(table.edges.Count() * 2, sphere.numFaces * 3);  // closed: 1.5 edges per face
}

TEST(AdjEdgeList, RealScannedMeshesMatchTheOneEdgeAtATimeBuild) {
  for (const char* name : {"bunny00.off", "refined_elephant.off"}) {
    SCOPED_TRACE(name);
    const std::string path = vorn_test::SampleMeshPath(name);
    // The path is empty only when the target was built without the sample folder, which holds for
    // both names, so skipping the whole test loses nothing.
    if (path.empty()) GTEST_SKIP() << "built without the sample meshes";
    Mesh mesh;
    ASSERT_EQ(vorn_test::LoadOffMesh(path, mesh), "");
    // Guards against a sample that parses but is tiny, on which the comparison would prove little.
    ASSERT_GT(mesh.numFaces, 70000);
    AdjEdgeList table(mesh);
    EXPECT_EQ(vorn_test::CompareEdges(table, vorn_test::BuildReferenceEdges(mesh)), "");
  }
}

TEST(AdjEdgeList, KeepAllocsKeepsRoomToGrowAndZeroCutsEveryArrayToItsCount) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList trimmed(mesh, 0);
  EXPECT_EQ(trimmed.edges.Capacity(), 5);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(trimmed.list[v].Capacity(), trimmed.list[v].Count());
  AdjEdgeList kept(mesh, 1);
  EXPECT_EQ(kept.edges.Count(), 5);
  EXPECT_EQ(kept.edges.Capacity(), 5);  // 2 x numFaces is 4: the five edges need more
  // With allocations kept, each used vertex table has room for six entries, even that of vertex 0,
  // which holds two.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(kept.list[v].Capacity(), 6) << "vertex " << v;

  Mesh grid;
  // A closed tetrahedron: four faces with three sides each, every side shared by two, make 6
  // edges. That fits in the 2 x 4 = 8 records reserved, so the capacity stays 8.
  BuildTopology(grid, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{0, 2, 3}}, TriFace{{0, 3, 1}}});
  AdjEdgeList closed(grid, 1);
  EXPECT_EQ(closed.edges.Count(), 6);
  EXPECT_EQ(closed.edges.Capacity(), 8);
}

TEST(AdjEdgeList, FindEdgeAnswersTheSameEdgeForEitherOrderAndNoneForOneVertex) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList table(mesh);
  EXPECT_EQ(table.FindEdge(3, 3), -1);
  EXPECT_EQ(table.FindEdge(2, 1), table.FindEdge(1, 2));
  EXPECT_EQ(table.FindEdge(1, 2), 1);
  // Vertices 0 and 3 both exist but no face joins them. The next two calls use 4 and 7, which have
  // no vertex table at all.
  EXPECT_EQ(table.FindEdge(0, 3), -1);
  EXPECT_EQ(table.FindEdge(0, 4), -1);
  EXPECT_EQ(table.FindEdge(7, 0), -1);
}

TEST(AdjEdgeList, RemoveEdgeDeletesOnlyTheLastOccurrenceAtThatVertex) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList table(mesh);
  const DWORD twice[] = {0, 1};
  table.list[1].Append(2, twice);  // table of 1: 0 1 3 0 1
  // The arguments are the vertex and then the edge. Edge 0 stands at positions 0 and 3 of this
  // table, and only the one at position 3 goes.
  table.RemoveEdge(1, 0);
  EXPECT_EQ(Entries(table.list[1]), (std::vector<DWORD>{0, 1, 3, 1}));
  table.RemoveEdge(1, 4);  // not there
  EXPECT_EQ(Entries(table.list[1]), (std::vector<DWORD>{0, 1, 3, 1}));
  // Edge 2 = (0, 2) leaves the table of vertex 0 only. A caller that wants an edge gone must
  // remove it at both ends, and its record stays in any case.
  table.RemoveEdge(0, 2);
  EXPECT_EQ(Entries(table.list[0]), (std::vector<DWORD>{0}));
  EXPECT_EQ(Entries(table.list[2]), (std::vector<DWORD>{1, 2, 4}));  // the other end is not touched
  EXPECT_EQ(table.edges.Count(), 5);
}

TEST(AdjEdgeList, TransferEdgesMovesTheEdgesOfOneVertexToAnother) {
  Mesh mesh;
  BuildTopology(mesh, 5, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{3, 1, 4}}});
  AdjEdgeList table(mesh);
  // Edges: 0 (0,1) 1 (1,2) 2 (0,2) 3 (1,3) 4 (2,3) 5 (1,4) 6 (3,4).
  ASSERT_EQ(Entries(table.list[3]), (std::vector<DWORD>{3, 4, 6}));
  ASSERT_EQ(Entries(table.list[1]), (std::vector<DWORD>{0, 1, 3, 5}));
  // Moves the edges of vertex 3 to vertex 1, leaving edge 6 behind and dropping edge 3, which
  // joined the two. The table 0 1 3 5 loses 3 and gains 4, giving 0 1 5 4. UNDEFINED in an edge
  // argument names no edge.
  table.TransferEdges(3, 1, 6, UNDEFINED, 3);
  EXPECT_EQ(Entries(table.list[1]), (std::vector<DWORD>{0, 1, 5, 4}));
  EXPECT_EQ(table.list[1].Capacity(), 4);
  EXPECT_EQ(Entries(table.list[3]), (std::vector<DWORD>{3, 4, 6}));  // left as it was
  EXPECT_EQ(table.edges[4].v[0], 2u);
  // The moved edge keeps its old end, 3, in its record. Only the vertex tables change, which is
  // why look-ups after a merge need the table of roots.
  EXPECT_EQ(table.edges[4].v[1], 3u);
  // Moving a vertex onto itself must leave its table as it is, not double or empty it.
  table.TransferEdges(2, 2, UNDEFINED, UNDEFINED, UNDEFINED);
  EXPECT_EQ(Entries(table.list[2]), (std::vector<DWORD>{1, 2, 4}));
}

TEST(AdjEdgeList, MergeRootsFollowTheParentChainAndStoreTheRootAtTheStart) {
  DWORDTab roots;
  // Each entry names its parent, and a root names itself: 3 -> 2 -> 1 -> 0.
  const DWORD parents[] = {0, 0, 1, 2, 4};
  roots.Append(5, parents);
  EXPECT_EQ(DWORDTabFindRoot(roots, 3), 0u);
  // Only the entry asked about is shortened: 3 now holds 0, while 2 still holds 1.
  EXPECT_EQ(Entries(roots), (std::vector<DWORD>{0, 0, 1, 0, 4}));
  EXPECT_EQ(DWORDTabFindRoot(roots, 4), 4u);

  DWORDTab leaving;
  // Entry 1 points to 7 in a table of two entries, so following it throws. Starting at 2, just
  // past the end, throws as well.
  const DWORD out[] = {0, 7};
  leaving.Append(2, out);
  EXPECT_THROW(DWORDTabFindRoot(leaving, 1), VornSDK::Util::TabOutOfRangeException);
  EXPECT_THROW(DWORDTabFindRoot(leaving, 2), VornSDK::Util::TabOutOfRangeException);

  DWORDTab cycle;
  // 0 -> 1 -> 2 -> 0 never reaches an entry that names itself. The search must give up with
  // UNDEFINED and write nothing back.
  const DWORD loop[] = {1, 2, 0, 3};
  cycle.Append(4, loop);
  EXPECT_EQ(DWORDTabFindRoot(cycle, 0), UNDEFINED);
  EXPECT_EQ(Entries(cycle), (std::vector<DWORD>{1, 2, 0, 3}));
}

TEST(AdjEdgeList, FindEdgeWithRootsMatchesEdgesOfMergedVertices) {
  Mesh mesh;
  BuildTopology(mesh, 5, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}, TriFace{{3, 1, 4}}});
  AdjEdgeList table(mesh);
  DWORDTab roots;
  const DWORD parents[] = {0, 1, 2, 1, 4};  // vertex 3 merged into 1
  roots.Append(5, parents);
  table.TransferEdges(3, 1, UNDEFINED, UNDEFINED, 3);
  // Edge (2, 3) now joins 2 and the root 1; the first such in 1's table is
  // edge 1 = (1, 2) itself.
  EXPECT_EQ(table.FindEdge(roots, 1, 2), 1);
  // After the transfer the table of 1 reads 0 1 5 4 6. Edge 5 = (1, 4) comes before edge 6 = (3,
  // 4), which also joins 1 and 4 now that 3 has root 1, so 5 is the answer.
  EXPECT_EQ(table.FindEdge(roots, 1, 4), 5);
  EXPECT_EQ(table.FindEdge(roots, 4, 1), 5);
  EXPECT_EQ(table.FindEdge(roots, 1, 0), 0);
  EXPECT_EQ(table.FindEdge(roots, 0, 4), -1);
  EXPECT_EQ(table.FindEdge(roots, 9, 1), -1);
}

TEST(AdjEdgeList, AddEdgeRecordsANewEdgeOrASecondFace) {
  Mesh mesh;
  BuildTopology(mesh, 5, {TriFace{{0, 1, 2}}});
  AdjEdgeList table(mesh);
  // The arguments are a face and two vertices in either order. Edge (1, 2) exists with face 0 on
  // one side, so 7 goes into its free slot. Face numbers are stored as given; the mesh has no face
  // 7.
  table.AddEdge(7, 2, 1);
  EXPECT_EQ(table.edges.Count(), 3);
  EXPECT_EQ(table.edges[1].f[1], 7u);
  // No edge joins 4 and 1 yet, so a record is appended, lower vertex first, and its number 3 is
  // entered in the tables of both ends.
  table.AddEdge(8, 4, 1);
  ASSERT_EQ(table.edges.Count(), 4);
  EXPECT_EQ(table.edges[3].f[0], 8u);
  EXPECT_EQ(table.edges[3].f[1], UNDEFINED);
  EXPECT_EQ(table.edges[3].v[0], 1u);
  EXPECT_EQ(table.edges[3].v[1], 4u);
  EXPECT_EQ(Entries(table.list[1]), (std::vector<DWORD>{0, 1, 3}));
  EXPECT_EQ(Entries(table.list[4]), (std::vector<DWORD>{3}));
  table.AddEdge(9, 4, 5);  // 5 names no vertex table
  EXPECT_EQ(table.edges.Count(), 4);
}

TEST(AdjEdgeList, GetFaceListGivesTheDistinctFacesInOrderOfFirstAppearance) {
  Mesh mesh;
  vorn_test::BuildFan(mesh, std::vector<DWORD>(6, 1), {}, true);
  AdjEdgeList table(mesh);
  Tab<DWORD> faces;
  table.GetFaceList(0, faces);
  // Face 5 comes second because it closes the fan on the first spoke, (0, 1), which it shares with
  // face 0. The later spokes add one new face each.
  EXPECT_EQ(Entries(faces), (std::vector<DWORD>{0, 5, 1, 2, 3, 4}));
  table.GetFaceList(3, faces);
  EXPECT_EQ(Entries(faces), (std::vector<DWORD>{1, 2}));

  Mesh lone;
  BuildTopology(lone, 4, {TriFace{{0, 1, 2}}});
  AdjEdgeList loneTable(lone);
  // Leaves old entries in the list, so the zero count below shows that the call clears its output
  // even for a vertex without edges.
  faces.Append(1, &UNDEFINED);
  loneTable.GetFaceList(3, faces);
  EXPECT_EQ(faces.Count(), 0);
  loneTable.GetFaceList(40, faces);
  EXPECT_EQ(faces.Count(), 0);

  // A hub: the list must still be the plain first-appearance order.
  for (const auto& [name, shape] : AwkwardMeshes()) {
    SCOPED_TRACE(name);
    Mesh m;
    BuildTopology(m, shape.first, shape.second);
    AdjEdgeList t(m);
    // These take in the hubs of the shapes: 0 and 1 are the ends of the book's shared edge, and
    // the last vertex is the hub of the second fan.
    for (DWORD v : {0u, 1u, static_cast<DWORD>(shape.first - 1)}) {
      std::vector<DWORD> want;
      for (int k = 0; k < t.list[v].Count(); ++k)
        for (DWORD f : t.edges[t.list[v][k]].f)
          if (f != UNDEFINED && std::find(want.begin(), want.end(), f) == want.end()) want.push_back(f);
      t.GetFaceList(v, faces);
      EXPECT_EQ(Entries(faces), want) << "vertex " << v;
    }
  }
}

// Checks that `faces` is a fan order for `vertex`: the table lists the
// vertex's edges once each, and each face after the first shares with the
// one before it the edge placed between them.
void ExpectFanOrder(const AdjEdgeList& table, DWORD vertex, const std::vector<DWORD>& faces) {
  const std::vector<DWORD> order = Entries(table.list[vertex]);
  // The edge at position k lies between faces k - 1 and k. This holds within one sector only, so
  // the two touching fans below are not checked with it. An open fan has one more edge than faces,
  // hence both bounds.
  for (std::size_t k = 1; k < faces.size() && k < order.size(); ++k) {
    const MEdge& e = table.edges[order[k]];
    const std::set<DWORD> sides{e.f[0], e.f[1]};
    EXPECT_TRUE(sides.count(faces[k - 1]) && sides.count(faces[k])) << "faces " << faces[k - 1] << ", " << faces[k];
  }
}

TEST(AdjEdgeList, OrderVertEdgesPutsTheEdgesOfAVertexInFanOrder) {
  std::vector<DWORD> fan6(6, 1);
  Mesh closed;
  vorn_test::BuildFan(closed, fan6, {}, true);
  AdjEdgeList table(closed);
  Tab<DWORD> faces;
  table.OrderVertEdges(0, closed.faces, &faces);
  const std::vector<DWORD> got = Entries(faces);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(std::set<DWORD>(got.begin(), got.end()).size(), 6u);
  EXPECT_EQ(table.list[0].Count(), 6);
  ExpectFanOrder(table, 0, got);

  Mesh corner;
  BuildTopology(corner, 3, {TriFace{{0, 1, 2}}});
  AdjEdgeList one(corner);
  one.OrderVertEdges(1, corner.faces, &faces);
  EXPECT_EQ(Entries(faces), (std::vector<DWORD>{0}));

  // An open fan starts at the border edge whose face leaves the vertex
  // along it: face 0 runs 0 -> 1, so edge (0, 1) comes first.
  Mesh open;
  vorn_test::BuildFan(open, std::vector<DWORD>(4, 1), {}, false);
  AdjEdgeList openTable(open);
  // The entries are copied out in mixed order before the table is cleared and refilled, so the
  // result cannot come from the order the build left.
  const DWORD scrambled[] = {openTable.list[0][3], openTable.list[0][1], openTable.list[0][4],
                             openTable.list[0][0], openTable.list[0][2]};
  openTable.list[0].ZeroCount();
  openTable.list[0].Append(5, scrambled);
  openTable.OrderVertEdges(0, open.faces, &faces);
  EXPECT_EQ(Entries(faces), (std::vector<DWORD>{0, 1, 2, 3}));
  EXPECT_EQ(openTable.list[0][0], static_cast<DWORD>(openTable.FindEdge(0, 1)));
  ExpectFanOrder(openTable, 0, Entries(faces));

  // Two fans that touch at vertex 0 give one sector each.
  Mesh bowtie;
  BuildTopology(bowtie, 7, {TriFace{{0, 1, 2}}, TriFace{{0, 2, 3}}, TriFace{{0, 4, 5}}, TriFace{{0, 5, 6}}});
  AdjEdgeList bowtieTable(bowtie);
  bowtieTable.OrderVertEdges(0, bowtie.faces, &faces);
  // Each sector of two faces has three spokes, so six edges go with four faces, and the sectors
  // follow one another in the list.
  EXPECT_EQ(Entries(faces), (std::vector<DWORD>{0, 1, 2, 3}));
  EXPECT_EQ(bowtieTable.list[0].Count(), 6);
}

TEST(AdjEdgeList, OrderVertEdgesEndsOnFlippedAndNonManifoldFans) {
  struct Case {
    const char* name;
    int nv;
    std::vector<TriFace> tris;
  };
  // In the second case, face 2 displaces face 1 on spoke (0, 2), so face 1 is reached only through
  // spoke (0, 3) and the walk meets an edge that does not name the face it came from.
  const Case cases[] = {
      {"closed fan with one flipped face", 7,
       {TriFace{{0, 1, 2}}, TriFace{{0, 3, 2}}, TriFace{{0, 3, 4}}, TriFace{{0, 4, 5}}, TriFace{{0, 5, 6}},
        TriFace{{0, 6, 1}}}},
      {"three faces on one spoke", 5, {TriFace{{0, 1, 2}}, TriFace{{0, 2, 3}}, TriFace{{0, 2, 4}}}},
      {"the same face twice", 3, {TriFace{{0, 1, 2}}, TriFace{{0, 1, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    BuildTopology(mesh, c.nv, c.tris);
    AdjEdgeList table(mesh);
    const std::vector<DWORD> before = Entries(table.list[0]);
    Tab<DWORD> faces;
    table.OrderVertEdges(0, mesh.faces, &faces);
    std::vector<DWORD> after = Entries(table.list[0]);
    std::vector<DWORD> sorted = before;
    std::sort(sorted.begin(), sorted.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, sorted);  // a permutation: every edge placed once
    // An edge names at most two faces, which bounds the list even when the walk has to restart
    // often.
    EXPECT_LE(faces.Count(), 2 * table.list[0].Count());
    // No result is checked here: the call must come to an end at every vertex, rim vertices
    // included.
    table.OrderAllEdges(mesh.faces);
  }
}

TEST(AdjEdgeList, OrderVertEdgesOfLongTablesMatchesThePlainSearch) {
  // Hubs past the linear-search limit: whole and broken fans, several fans
  // touching, flipped faces, third faces on spokes, merged tables.
  std::uint32_t seed = 777;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  // The round number mixes the defects: gaps when round % 3 is 1, flips in odd rounds, third faces
  // when round % 4 is 3, a merge from round 8 on. Round 7, for example, has all but the merge.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // The hub gets 70 to 269 rim vertices, 1 to n; vertex n + 1 is kept for the third faces, hence
    // n + 2 vertices.
    const int n = 70 + static_cast<int>(next() % 200);
    std::vector<TriFace> tris;
    for (int i = 0; i < n; ++i) {
      if (round % 3 == 1 && next() % 9 == 0) continue;  // gaps: several open fans
      TriFace t{{0, 1 + i, 1 + (i + 1) % n}};
      if (round % 2 == 1 && next() % 7 == 0) std::swap(t.v[1], t.v[2]);
      tris.push_back(t);
      if (round % 4 == 3 && next() % 11 == 0) tris.push_back(TriFace{{0, 1 + i, n + 1}});
    }
    Mesh mesh;
    BuildTopology(mesh, n + 2, tris);
    AdjEdgeList table(mesh);
    // Moves the edges of n + 1 to the hub and names the hub's fourth edge as the one to drop.
    // Vertex n + 1 can have edges only in round 11, the one merging round that adds third faces.
    if (round >= 8) table.TransferEdges(n + 1, 0, UNDEFINED, UNDEFINED, table.list[0][3]);
    for (DWORD v : {0u, 1u}) {
      std::vector<DWORD> plain = Entries(table.list[v]);
      // The reference reorders plain in place and reads the table, so it runs before the call
      // under test changes that table. Vertex 0 has the long table; vertex 1, on the rim, has a
      // short one.
      const std::vector<DWORD> wantFaces = vorn_test::ReferenceOrderVertEdges(plain, table, mesh.faces, v);
      Tab<DWORD> faces;
      table.OrderVertEdges(v, mesh.faces, &faces);
      EXPECT_EQ(Entries(table.list[v]), plain) << "vertex " << v;
      EXPECT_EQ(Entries(faces), wantFaces) << "vertex " << v;
    }
  }
}

TEST(AdjEdgeList, DebugPrintWritesEveryEdgeAndEveryVertexTable) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}});
  AdjEdgeList table(mesh);
  // The capture must exist before the print. In the expected text a missing face appears as -1,
  // and vertex 3, which has no edges, still gets its line.
  VornSDK::Testing::DebugPrintCapture capture;
  table.MyDebugPrint();
  EXPECT_EQ(capture.Text(),
            "\nAdjacent Edge List Debug Print:\n"
            "Edge   0: (  0,   1), (  0,  -1)\n"
            "Edge   1: (  1,   2), (  0,  -1)\n"
            "Edge   2: (  0,   2), (  0,  -1)\n"
            "Vertex edge lists:\n"
            "Vertex   0:   0   2 \n"
            "Vertex   1:   0   1 \n"
            "Vertex   2:   1   2 \n"
            "Vertex   3: \n");
}

TEST(MEdge, QueriesReadTheFacesOnEitherSide) {
  Mesh mesh;
  BuildTopology(mesh, 4, {TriFace{{0, 1, 2}}, TriFace{{2, 1, 3}}});
  AdjEdgeList table(mesh);
  const MEdge& shared = table.edges[table.FindEdge(1, 2)];  // edge 1 of face 0, edge 0 of face 1
  const MEdge& border = table.edges[table.FindEdge(0, 2)];  // edge 2 of face 0
  // Points into the mesh, so the flag changes below are what the queries see.
  Face* faces = mesh.faces;
  EXPECT_EQ(shared.EdgeIndex(faces, 0), 1);
  EXPECT_EQ(shared.EdgeIndex(faces, 1), 0);
  EXPECT_EQ(border.EdgeIndex(faces, 1), 0);  // no second face

  // One bit per face side, numbered 3 x face + side: two faces take 6 bits, and bit 3 is side 0 of
  // face 1.
  BitArray edgeSel(6);
  EXPECT_EQ(shared.Selected(faces, edgeSel), 0);
  edgeSel.Set(3);  // face 1, edge 0
  EXPECT_EQ(shared.Selected(faces, edgeSel), 1);
  EXPECT_EQ(shared.Selected(faces, BitArray(2)), 0);  // bits beyond the set read as clear

  faces[0].flags = 0;
  faces[1].flags = 0;
  EXPECT_EQ(shared.Visible(faces), 0);
  faces[1].flags = FaceEdgeVis0;
  // One visible side is enough: face 1 shows its side 0 while face 0 still hides its side 1.
  EXPECT_EQ(shared.Visible(faces), 1);
  EXPECT_EQ(border.Visible(faces), 0);

  EXPECT_EQ(shared.Hidden(faces), 0);
  faces[0].flags |= FaceHidden;
  // An edge is hidden only when every face on it is. The shared edge still has face 1 showing,
  // while the border edge has only face 0 and is hidden already.
  EXPECT_EQ(shared.Hidden(faces), 0);
  EXPECT_EQ(border.Hidden(faces), 1);
  faces[1].flags |= FaceHidden;
  EXPECT_EQ(shared.Hidden(faces), 1);

  BitArray faceSel(2);
  EXPECT_EQ(shared.AFaceSelected(faceSel), 0);
  faceSel.Set(1);
  EXPECT_EQ(shared.AFaceSelected(faceSel), 1);
  EXPECT_EQ(border.AFaceSelected(faceSel), 0);
  // A set of one bit does not reach face 1, which then counts as not selected.
  EXPECT_EQ(shared.AFaceSelected(BitArray(1)), 0);

  const Point3 c = shared.Center(mesh.verts);
  const Point3 a = mesh.verts[1], b = mesh.verts[2];
  EXPECT_FLOAT_EQ(c.x, 0.5f * (a.x + b.x));
  EXPECT_FLOAT_EQ(c.y, 0.5f * (a.y + b.y));
  EXPECT_FLOAT_EQ(c.z, 0.5f * (a.z + b.z));
}

TEST(AdjEdgeList, VerticesBeyondTheTablesAreIgnored) {
  Mesh mesh;
  BuildTopology(mesh, 3, {TriFace{{0, 1, 2}}});
  AdjEdgeList table(mesh);
  Tab<DWORD> out;
  DWORDTab roots;
  // 3 is the first number past the tables, 100 lies well beyond, and UNDEFINED is the value a
  // missing vertex carries. Each call must return without touching anything, as the comparison
  // after the loop confirms.
  for (DWORD v : {3u, 100u, UNDEFINED}) {
    EXPECT_EQ(table.FindEdge(v, 0), -1);
    EXPECT_EQ(table.FindEdge(roots, v, 0), -1);
    table.RemoveEdge(v, 0);
    table.TransferEdges(v, 0, UNDEFINED, UNDEFINED, UNDEFINED);
    table.TransferEdges(0, v, UNDEFINED, UNDEFINED, UNDEFINED);
    table.AddEdge(0, 0, v);
    table.GetFaceList(v, out);
    EXPECT_EQ(out.Count(), 0);
    table.OrderVertEdges(v, mesh.faces, &out);
    EXPECT_EQ(out.Count(), 0);
  }
  EXPECT_EQ(vorn_test::CompareEdges(table, vorn_test::BuildReferenceEdges(mesh)), "");
}

TEST(AdjEdgeList, RunningOutOfMemoryThrowsAndLeavesNothingBehind) {
  Mesh mesh;
  vorn_test::BuildGeodesicSphere(mesh, 4, vorn_test::SphereStyle::Patches);
  const vorn_test::ReferenceEdges ref = vorn_test::BuildReferenceEdges(mesh);
  int failures = 0;
  // Fails the first allocation, then the second, and so on, until a build needs fewer than n and
  // completes. That break is the only way out of the loop.
  for (int n = 1;; ++n) {
    VornSDK::Testing::FailNthAllocation(n);
    try {
      // Odd and even n alternate between the two allocation modes. If the face table throws,
      // unwinding destroys the finished edge table.
      AdjEdgeList table(mesh, n % 2);
      AdjFaceList faces(mesh, table);
      // Must come before the comparison, which allocates memory of its own and could otherwise
      // trip the pending failure.
      VornSDK::Testing::ClearAllocationFailure();
      EXPECT_EQ(vorn_test::CompareEdges(table, ref), "");
      break;
    } catch (const UtilOutOfMemoryException&) {
      ++failures;  // the sanitizer build checks that nothing leaked
    }
  }
  EXPECT_GT(failures, 100);  // one table per vertex, each allocated once
}

TEST(AdjEdgeList, AnEmptyMeshGivesEmptyTables) {
  Mesh mesh;
  AdjEdgeList table(mesh);
  EXPECT_EQ(table.nverts, 0);
  EXPECT_EQ(table.edges.Count(), 0);
  table.OrderAllEdges(mesh.faces);
  Mesh verticesOnly;
  BuildTopology(verticesOnly, 4, {});
  AdjEdgeList t2(verticesOnly, 1);
  EXPECT_EQ(t2.nverts, 4);
  // Room to grow is kept only for vertices that have edges. An unused vertex allocates nothing
  // even in this mode.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(t2.list[v].Capacity(), 0);
}

}  // namespace
