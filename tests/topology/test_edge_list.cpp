// The flat edge lists: Mesh::MakeEdgeList (duplicate-face detection, per-call
// state) and the shared builder BuildUniqueEdgeList (ordered by smaller
// vertex, with the overflow edges at the end).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "adversarial_meshes.h"
#include "edge_list.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_checks.h"
#include "validator_checks.h"
#include "mesh_shapes.h"
#include "topology/unique_edge_list.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;

// Marks an edge whose second face slot is empty, and fills every field of a slot that holds no
// edge at all.
constexpr DWORD U = UNDEFINED;

// An edge as {v0, v1, f0, f1}.
using E = std::tuple<DWORD, DWORD, DWORD, DWORD>;

// Copies the first n entries and leaves ownership with the caller. Edge flags are dropped, so a
// test that cares about them has to read the array itself.
std::vector<E> AsTuples(const Edge* edges, int n) {
  std::vector<E> out;
  for (int i = 0; i < n; ++i) out.emplace_back(edges[i].v[0], edges[i].v[1], edges[i].f[0], edges[i].f[1]);
  return out;
}

// MakeEdgeList's array is released with free, while BuildUniqueEdgeList's goes through delete[],
// so the two wrappers below need different owners.
struct FreeDeleter {
  void operator()(Edge* p) const { std::free(p); }
};

// Turns a null list into an empty vector, with the count still passed out through `count`. In a
// flagging mode the call also rewrites the work marks on the mesh's faces.
std::vector<E> MakeEdges(Mesh& mesh, int mode, int* count = nullptr) {
  int n = -1;
  std::unique_ptr<Edge, FreeDeleter> edges(mesh.MakeEdgeList(&n, mode));
  if (count) *count = n;
  if (!edges) return {};
  // Runs over three entries per face rather than n, so the unused tail must be allocated and have
  // zero flags too.
  for (int i = 0; i < 3 * mesh.numFaces; ++i) EXPECT_EQ(edges.get()[i].flags, 0) << i;
  return AsTuples(edges.get(), n);
}

std::vector<E> UniqueEdges(Mesh& mesh) {
  int n = -1;
  std::unique_ptr<Edge[]> edges(BuildUniqueEdgeList(&n, mesh));
  // Null and a zero count must come together: a list without a count, or a count without a list,
  // fails here.
  EXPECT_EQ(edges == nullptr, n == 0);
  return AsTuples(edges.get(), n);
}

// The x coordinate alone keeps the points distinct. The y term is (i * i) % 7, so point 3 is (3,
// 2, 0).
std::vector<Point3> Points(int n) {
  std::vector<Point3> pts;
  for (int i = 0; i < n; ++i) pts.push_back(Point3(float(i), float(i * i % 7), 0));
  return pts;
}

void Build(Mesh& mesh, int numVerts, const std::vector<TriFace>& tris) { BuildMesh(mesh, Points(numVerts), tris); }

// ---- the literal builders, for comparison ---------------------------------------

DWORD Third(const Face& f, DWORD lo, DWORD hi) {
  // Gives the corner left over once lo and hi are taken out, and relies on both being corners of
  // f. With repeated corners it still answers: for {5, 5, 6}, edge (5, 5) leaves 6 and edge (5, 6)
  // leaves 5.
  if (f.v[0] == lo) return f.v[1] == hi ? f.v[2] : f.v[1];
  if (f.v[1] == lo) return f.v[0] == hi ? f.v[2] : f.v[0];
  return f.v[0] == hi ? f.v[1] : f.v[0];
}

// Per-vertex buckets holding every edge at both its vertices, searched at
// the smaller one.
std::vector<E> ReferenceMakeEdges(Mesh& mesh, int mode, std::vector<DWORD>& flags) {
  std::vector<std::vector<int>> bucket(static_cast<std::size_t>(mesh.numVerts));
  std::vector<E> edges;
  // Marks are set on this copy and handed back through `flags`, so the mesh keeps its own flags
  // and the real builder can run on it afterwards from the same state.
  std::vector<Face> faces(static_cast<Face*>(mesh.faces), static_cast<Face*>(mesh.faces) + mesh.numFaces);
  for (int f = 0; f < mesh.numFaces; ++f) {
    Face& face = faces[static_cast<std::size_t>(f)];
    // Cleared before the corner check, so a face that is then skipped for a bad corner still loses
    // an old mark.
    if (mode) face.flags &= ~FaceWorkMark;
    bool usable = true;
    // The comparison is unsigned, so 0xFFFFFFFF counts as too large instead of passing as -1. One
    // bad corner drops the whole face.
    for (DWORD v : face.v) usable = usable && v < static_cast<DWORD>(mesh.numVerts);
    if (!usable) continue;
    for (int k = 0; k < 3; ++k) {
      const DWORD a = face.v[k], b = face.v[(k + 1) % 3];
      const DWORD lo = std::min(a, b), hi = std::max(a, b);
      bool done = false;
      // A bucket also lists edges in which lo is the larger end, which is why both ends are
      // compared before an entry is accepted.
      for (int idx : bucket[lo]) {
        E& e = edges[static_cast<std::size_t>(idx)];
        if (std::get<0>(e) != lo || std::get<1>(e) != hi) continue;
        const DWORD third = Third(face, lo, hi);
        const DWORD f1 = std::get<3>(e);
        // Two faces on one edge with the same third corner have the same three corners. After {0,
        // 1, 2}, face {0, 2, 1} starts with edge (0, 2), where both leave corner 1, so it is a
        // duplicate. The first face is compared even when it is this same face, which is how {5,
        // 5, 6} gets marked; the second is skipped in that case, as it would match itself.
        if (Third(faces[std::get<2>(e)], lo, hi) == third ||
            (f1 != U && f1 != DWORD(f) && Third(faces[f1], lo, hi) == third)) {
          if (mode) face.flags |= FaceWorkMark;
        } else {
          // The newest face wins the second slot. A face pushed out this way is forgotten by the
          // edge, so a later copy of it is not recognised here.
          std::get<3>(e) = DWORD(f);
        }
        done = true;
        break;
      }
      if (!done) {
        edges.emplace_back(lo, hi, DWORD(f), U);
        bucket[lo].push_back(static_cast<int>(edges.size() - 1));
        // For an edge with two equal ends this lists the same index twice in one bucket, which
        // does no harm because the search stops at its first match.
        bucket[hi].push_back(static_cast<int>(edges.size() - 1));
      }
      // In a flagging mode a marked face adds nothing more from its remaining edges. In mode 0 the
      // walk goes on through all three.
      if (mode && (face.flags & FaceWorkMark)) break;
    }
  }
  flags.clear();
  for (const Face& f : faces) flags.push_back(f.flags);
  return edges;
}

// Reserved slots walked in order, then an overflow table searched from its
// start.
std::vector<E> ReferenceUniqueEdges(const Mesh& mesh) {
  const int nv = mesh.numVerts;
  // Each vertex gets two slots plus one for every face edge that leaves it towards an equal or
  // larger index. A lone {0, 1, 2} gives room 3, 3, 2, because 2 to 0 runs downwards and is not
  // counted. Corners are used as indexes directly, so they must all be in range.
  std::vector<int> room(static_cast<std::size_t>(nv), 2);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = int(mesh.faces[f].v[k]), b = int(mesh.faces[f].v[(k + 1) % 3]);
      if (a <= b) ++room[static_cast<std::size_t>(a)];
    }
  std::vector<std::vector<E>> slots(static_cast<std::size_t>(nv));
  for (int v = 0; v < nv; ++v) slots[static_cast<std::size_t>(v)].assign(static_cast<std::size_t>(room[static_cast<std::size_t>(v)]), E{U, U, U, U});
  std::vector<E> overflow;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = int(mesh.faces[f].v[k]), b = int(mesh.faces[f].v[(k + 1) % 3]);
      const int lo = std::min(a, b), hi = std::max(a, b);
      bool placed = false;
      for (E& s : slots[static_cast<std::size_t>(lo)]) {
        // Slots fill from the front without gaps, so reaching a free one proves that the edge is
        // not stored further on.
        if (std::get<2>(s) == U) {
          s = E{DWORD(lo), DWORD(hi), DWORD(f), U};
          placed = true;
          break;
        }
        if (std::get<1>(s) == DWORD(hi)) {
          std::get<3>(s) = DWORD(f);
          placed = true;
          break;
        }
      }
      // Falling through means the vertex's slots are all taken by other edges. Slots are not
      // released, so such an edge is looked up in the overflow table each time it returns.
      if (placed) continue;
      bool found = false;
      for (E& e : overflow)
        if (std::get<0>(e) == DWORD(lo) && std::get<1>(e) == DWORD(hi)) {
          std::get<3>(e) = DWORD(f);
          found = true;
          break;
        }
      if (!found) overflow.emplace_back(DWORD(lo), DWORD(hi), DWORD(f), U);
    }
  std::vector<E> out;
  // The result is grouped by smaller vertex, in order of arrival within each group and not sorted
  // by larger vertex. Overflow edges follow in order of arrival across all vertices.
  for (const auto& s : slots)
    for (const E& e : s)
      if (std::get<2>(e) != U) out.push_back(e);
  out.insert(out.end(), overflow.begin(), overflow.end());
  return out;
}

// Small random meshes full of shared, non-manifold, duplicate and
// degenerate faces.
void RandomMesh(Mesh& mesh, unsigned seed, int numVerts, int numFaces) {
  // The mt19937 sequence is fixed by the C++ standard, and plain remainders are used on it, so a
  // seed names the same mesh on every platform.
  std::mt19937 rng(seed);
  std::vector<TriFace> tris;
  for (int f = 0; f < numFaces; ++f) {
    TriFace t;
    for (int& c : t.v) c = static_cast<int>(rng() % static_cast<unsigned>(numVerts));
    if (rng() % 5 == 0 && !tris.empty()) {  // the same corners again, maybe turned
      t = tris[rng() % tris.size()];
      // Swapping two corners reverses the winding but keeps the corner set, so it is still a
      // duplicate face and its edges are met in another order.
      if (rng() % 2) std::swap(t.v[1], t.v[2]);
    }
    tris.push_back(t);
  }
  Build(mesh, numVerts, tris);
}

// ---- cases of both builders -----------------------------------------------------

TEST(EdgeLists, OneTriangleGivesThreeOpenEdges) {
  Mesh mesh;
  Build(mesh, 3, {{{0, 1, 2}}});
  // The same three edges in two orders: MakeEdgeList follows the corner walk 0-1, 1-2, 2-0, while
  // the shared builder groups by smaller vertex and so puts (0, 2) before (1, 2).
  EXPECT_EQ(MakeEdges(mesh, 0), (std::vector<E>{{0, 1, 0, U}, {1, 2, 0, U}, {0, 2, 0, U}}));
  EXPECT_EQ(UniqueEdges(mesh), (std::vector<E>{{0, 1, 0, U}, {0, 2, 0, U}, {1, 2, 0, U}}));
}

TEST(EdgeLists, TwoTrianglesShareOneEdge) {
  Mesh mesh;
  Build(mesh, 4, {{{0, 1, 2}}, {{2, 1, 3}}});
  EXPECT_EQ(MakeEdges(mesh, 0), (std::vector<E>{{0, 1, 0, U}, {1, 2, 0, 1}, {0, 2, 0, U}, {1, 3, 1, U}, {2, 3, 1, U}}));
  EXPECT_EQ(UniqueEdges(mesh), (std::vector<E>{{0, 1, 0, U}, {0, 2, 0, U}, {1, 2, 0, 1}, {1, 3, 1, U}, {2, 3, 1, U}}));
}

TEST(EdgeLists, AThirdFaceOnAnEdgeReplacesTheSecond) {
  Mesh mesh;
  // The third corners 2, 3 and 4 differ, so none of these faces is a duplicate. Edge (0, 1) takes
  // face 1 as its second face and then has it overwritten by face 2.
  Build(mesh, 5, {{{0, 1, 2}}, {{1, 0, 3}}, {{0, 1, 4}}});
  const std::vector<E> made = MakeEdges(mesh, 0);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made[0], (E{0, 1, 0, 2}));
  EXPECT_EQ(UniqueEdges(mesh)[0], (E{0, 1, 0, 2}));
}

TEST(EdgeLists, AMeshWithoutFacesHasNoList) {
  Mesh mesh;
  Build(mesh, 3, {});
  // Starting from -1 shows that the call itself wrote the zero. The same preset is repeated before
  // each call.
  int n = -1;
  EXPECT_EQ(mesh.MakeEdgeList(&n, 1), nullptr);
  EXPECT_EQ(n, 0);
  n = -1;
  EXPECT_EQ(BuildUniqueEdgeList(&n, mesh), nullptr);
  EXPECT_EQ(n, 0);
  Mesh empty;
  n = -1;
  EXPECT_EQ(empty.MakeEdgeList(&n, 0), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(EdgeLists, ANullCountPointerGetsNothing) {
  Mesh mesh;
  Build(mesh, 3, {{{0, 1, 2}}});
  EXPECT_EQ(mesh.MakeEdgeList(nullptr, 0), nullptr);
  EXPECT_EQ(BuildUniqueEdgeList(nullptr, mesh), nullptr);
}

// ---- MakeEdgeList ---------------------------------------------------------------

TEST(MakeEdgeList, FlagsASecondFaceOnTheSameCornersAtItsFirstEdge) {
  Mesh mesh;
  Build(mesh, 3, {{{0, 1, 2}}, {{0, 2, 1}}});
  mesh.faces[0].flags |= FaceWorkMark;  // cleared by the flagging mode
  EXPECT_EQ(MakeEdges(mesh, 1), (std::vector<E>{{0, 1, 0, U}, {1, 2, 0, U}, {0, 2, 0, U}}));
  EXPECT_EQ(mesh.faces[0].flags & FaceWorkMark, 0u);
  EXPECT_EQ(mesh.faces[1].flags & FaceWorkMark, FaceWorkMark);

  // Mode 0 flags nothing and leaves the marks, and the duplicate still
  // joins no edge.
  mesh.faces[0].flags |= FaceWorkMark;
  // The marks are set to the opposite of what a flagging call would leave, so either kind of
  // change would show.
  mesh.faces[1].flags &= ~FaceWorkMark;
  EXPECT_EQ(MakeEdges(mesh, 0), (std::vector<E>{{0, 1, 0, U}, {1, 2, 0, U}, {0, 2, 0, U}}));
  EXPECT_EQ(mesh.faces[0].flags & FaceWorkMark, FaceWorkMark);
  EXPECT_EQ(mesh.faces[1].flags & FaceWorkMark, 0u);
}

TEST(MakeEdgeList, OnlyTheLow16BitsOfTheModeCount) {
  Mesh mesh;
  Build(mesh, 3, {{{0, 1, 2}}, {{0, 2, 1}}});
  // The low 16 bits of 0x10000 are zero, so this acts as mode 0. Those of 0x10002 are 2, and any
  // nonzero value turns flagging on.
  MakeEdges(mesh, 0x10000);
  EXPECT_EQ(mesh.faces[1].flags & FaceWorkMark, 0u);
  MakeEdges(mesh, 0x10002);
  EXPECT_EQ(mesh.faces[1].flags & FaceWorkMark, FaceWorkMark);
}

TEST(MakeEdgeList, AFaceWithTwoEqualCornersIsFlaggedAtItsThirdEdge) {
  Mesh mesh;
  // Face 0 walks 5-5, 5-6 and 6-5. The last finds the edge that the second has just created, with
  // the same third corner, and so the face counts as its own duplicate.
  Build(mesh, 9, {{{5, 5, 6}}, {{6, 7, 8}}});
  EXPECT_EQ(MakeEdges(mesh, 1), (std::vector<E>{{5, 5, 0, U}, {5, 6, 0, U}, {6, 7, 1, U}, {7, 8, 1, U}, {6, 8, 1, U}}));
  EXPECT_EQ(mesh.faces[0].flags & FaceWorkMark, FaceWorkMark);
  EXPECT_EQ(mesh.faces[1].flags & FaceWorkMark, 0u);
}

TEST(MakeEdgeList, AFaceNamingAMissingVertexAddsNoEdge) {
  Mesh mesh;
  // Face 1 has edge (1, 2) with both ends valid, yet that edge gets face 2 as its second: the face
  // is left out whole, not edge by edge.
  Build(mesh, 4, {{{0, 1, 2}}, {{2, 1, 9}}, {{2, 1, 3}}});
  EXPECT_EQ(MakeEdges(mesh, 1), (std::vector<E>{{0, 1, 0, U}, {1, 2, 0, 2}, {0, 2, 0, U}, {1, 3, 2, U}, {2, 3, 2, U}}));
  EXPECT_EQ(mesh.faces[1].flags & FaceWorkMark, 0u);
}

TEST(MakeEdgeList, AnswersAnArrayOfThreeEntriesPerFace) {
  Mesh mesh;
  Build(mesh, 4, {{{0, 1, 2}}, {{2, 1, 3}}});
  int n = 0;
  std::unique_ptr<Edge, FreeDeleter> edges(mesh.MakeEdgeList(&n, 0));
  // Two faces give six entries. The count has to be exactly 5 for entry 5 to be the spare one read
  // below.
  ASSERT_EQ(n, 5);
  // The unused entry is preset.
  EXPECT_EQ(AsTuples(edges.get() + 5, 1), (std::vector<E>{{U, U, U, U}}));
}

TEST(MakeEdgeList, GivesTheBucketWalksAnswerOnRandomMeshes) {
  for (unsigned seed = 1; seed <= 40; ++seed)
    for (int mode : {0, 1}) {
      Mesh mesh;
      // Between 3 and 11 vertices carry 5 to 64 faces, so crowded edges and repeated faces are
      // common.
      RandomMesh(mesh, seed, 3 + static_cast<int>(seed % 9), 5 + static_cast<int>(seed * 7 % 60));
      std::vector<DWORD> wantFlags;
      const std::vector<E> want = ReferenceMakeEdges(mesh, mode, wantFlags);
      EXPECT_EQ(MakeEdges(mesh, mode), want) << "seed " << seed << " mode " << mode;
      // Compares the whole flag word, so bits other than the work mark must come through unchanged
      // as well.
      for (int f = 0; f < mesh.numFaces; ++f) EXPECT_EQ(mesh.faces[f].flags, wantFlags[static_cast<std::size_t>(f)]);
    }
}

TEST(MakeEdgeList, TwoThreadsMakingTheListsOfTwoMeshesBothGetTheirOwn) {
  Mesh a, b;
  vorn_test::BuildGeodesicSphere(a, 20, vorn_test::SphereStyle::Patches);
  RandomMesh(b, 77, 300, 4000);
  const std::vector<E> wantA = MakeEdges(a, 1);
  const std::vector<E> wantB = MakeEdges(b, 1);
  std::vector<DWORD> flagsB;
  for (int f = 0; f < b.numFaces; ++f) flagsB.push_back(b.faces[f].flags);

  bool sameA = true, sameB = true;
  // Each thread works on its own mesh and writes its own result variable, which is read after the
  // join. Repeated calls give equal lists because the flagging mode clears old marks before
  // setting new ones.
  std::thread ta([&] {
    for (int i = 0; i < 20; ++i) sameA = sameA && MakeEdges(a, 1) == wantA;
  });
  std::thread tb([&] {
    for (int i = 0; i < 20; ++i) sameB = sameB && MakeEdges(b, 1) == wantB;
  });
  ta.join();
  tb.join();
  EXPECT_TRUE(sameA);
  EXPECT_TRUE(sameB);
  for (int f = 0; f < b.numFaces; ++f) EXPECT_EQ(b.faces[f].flags, flagsB[static_cast<std::size_t>(f)]);
}

// ---- BuildUniqueEdgeList --------------------------------------------------------

TEST(BuildUniqueEdgeList, EdgesBeyondTheRoomOfTheirSmallerVertexComeLast) {
  // Five separate triangles on vertex 0: each reserves one slot at 0 for
  // (0, 2i+1) but also brings (0, 2i+2), whose face edge runs towards 0.
  // Vertex 0 has room for 5 + 2 edges of its 10.
  std::vector<TriFace> tris;
  for (int i = 0; i < 5; ++i) tris.push_back({{0, 2 * i + 1, 2 * i + 2}});
  Mesh mesh;
  Build(mesh, 11, tris);
  std::vector<E> want;
  // Larger ends 1 to 7 fill vertex 0's room in order of arrival. Face (j - 1) / 2 brings ends 2i +
  // 1 and 2i + 2, so j = 7 belongs to face 3, whose other edge (0, 8) is the first to overflow.
  for (DWORD j = 1; j <= 7; ++j) want.emplace_back(0, j, (j - 1) / 2, U);
  for (DWORD i = 0; i < 5; ++i) want.emplace_back(2 * i + 1, 2 * i + 2, i, U);
  for (DWORD j = 8; j <= 10; ++j) want.emplace_back(0, j, (j - 1) / 2, U);
  EXPECT_EQ(UniqueEdges(mesh), want);
}

TEST(BuildUniqueEdgeList, RecordsDuplicateFacesTooTheLastInF1) {
  Mesh mesh;
  // All three faces have the same corners. This builder makes no duplicate check, so face 1 is
  // recorded on every edge and then replaced by face 2.
  Build(mesh, 3, {{{0, 1, 2}}, {{0, 2, 1}}, {{1, 2, 0}}});
  EXPECT_EQ(UniqueEdges(mesh), (std::vector<E>{{0, 1, 0, 2}, {0, 2, 0, 2}, {1, 2, 0, 2}}));
}

TEST(BuildUniqueEdgeList, GivesTheSlotWalksAnswerOnRandomMeshes) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    Mesh mesh;
    // Sizes run from 2 to 12 vertices and 3 to 92 faces. With just 2 vertices every face has a
    // repeated corner.
    RandomMesh(mesh, seed, 2 + static_cast<int>(seed % 11), 3 + static_cast<int>(seed * 13 % 90));
    EXPECT_EQ(UniqueEdges(mesh), ReferenceUniqueEdges(mesh)) << "seed " << seed;
  }
  // A closed surface: every edge in its smaller vertex's room.
  Mesh sphere;
  vorn_test::BuildGeodesicSphere(sphere, 9, vorn_test::SphereStyle::Patches);
  const std::vector<E> edges = UniqueEdges(sphere);
  EXPECT_EQ(edges, ReferenceUniqueEdges(sphere));
  // On a closed surface each edge is shared by two faces, so three edges per face are each counted
  // twice.
  EXPECT_EQ(static_cast<int>(edges.size()), sphere.numFaces * 3 / 2);
}

TEST(BuildUniqueEdgeList, ACornerOutsideTheVerticesThrowsBeforeAnythingIsHandedOut) {
  // As the smaller end (read as a signed index, 0xFFFFFFFF is -1) and as the
  // larger one.
  for (DWORD bad : {DWORD(3), DWORD(1000), 0xFFFFFFFFu, 0x80000000u}) {
    Mesh mesh;
    Build(mesh, 3, {{{0, 1, 2}}, {{0, 2, 1}}});
    // Set after the build, so face 0 is still valid and the bad corner is met behind it. The value
    // 3 is the first index past the end.
    mesh.faces[1].v[2] = bad;
    int n = -1;
    try {
      BuildUniqueEdgeList(&n, mesh);
      ADD_FAILURE() << "no exception for corner " << bad;
    } catch (const VornSDK::Util::TabOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), VornSDK::Util::kTabIndexMessage);
    }
    // The count must have been reset from -1 even though the call ended in an exception.
    EXPECT_EQ(n, 0);
  }
}

// ---- hubs and storage ------------------------------------------------------------

// A fan of `n` faces around vertex 0, each face its own two ring vertices
// every third face (so vertex 0 also collects overflow edges), with a turned
// copy of every fifth face.
void HubMesh(Mesh& mesh, int n) {
  std::vector<TriFace> tris;
  int next = 1;
  for (int i = 0; i < n; ++i) {
    // Neighbouring faces share a ring vertex, but every third face skips one: the first three are
    // (0, 1, 2), (0, 2, 3) and (0, 3, 5), leaving vertex 4 unused. `a` is read before `next` is
    // advanced, and that order matters.
    const int a = next, b = (i % 3 == 2) ? ++next + 1 : next + 1;
    next = b;
    tris.push_back({{0, a, b}});
    if (i % 5 == 0) tris.push_back({{0, b, a}});
  }
  // `next` is the highest index in use, so the mesh needs one point more than that.
  Build(mesh, next + 1, tris);
}

TEST(EdgeLists, AHubVertexGivesTheLiteralAnswer) {
  for (int n : {10, 33, 40, 500}) {
    Mesh mesh;
    HubMesh(mesh, n);
    // Filled by the reference but not compared; this test looks at the edges alone.
    std::vector<DWORD> flags;
    for (int mode : {0, 1}) EXPECT_EQ(MakeEdges(mesh, mode), ReferenceMakeEdges(mesh, mode, flags)) << n;
    EXPECT_EQ(UniqueEdges(mesh), ReferenceUniqueEdges(mesh)) << n;
  }
}

TEST(MakeEdgeList, AnswersNullWithCountZeroWhenStorageCannotBeHad) {
  Mesh mesh;
  HubMesh(mesh, 3000);
  std::vector<DWORD> flags;
  const std::vector<E> want = ReferenceMakeEdges(mesh, 0, flags);
  int failures = 0;
  // Each pass moves the failure to a later allocation. A pass that still returns a list must
  // return the complete one, so a partial list is not an accepted answer.
  for (int nth = 1; nth <= 40; ++nth) {
    VornSDK::Testing::FailNthAllocation(nth);
    int n = -1;
    std::unique_ptr<Edge, FreeDeleter> edges(mesh.MakeEdgeList(&n, 0));
    // Cleared before the checks, which allocate memory of their own.
    VornSDK::Testing::ClearAllocationFailure();
    if (edges == nullptr) {
      ++failures;
      EXPECT_EQ(n, 0) << nth;
    } else {
      EXPECT_EQ(AsTuples(edges.get(), n), want) << nth;
    }
  }
  // Without this the test would pass even if the failure hook had no effect.
  EXPECT_GT(failures, 2);
}

TEST(BuildUniqueEdgeList, ThrowsTheAllocationExceptionWhenStorageCannotBeHad) {
  Mesh mesh;
  HubMesh(mesh, 3000);
  const std::vector<E> want = ReferenceUniqueEdges(mesh);
  int failures = 0;
  for (int nth = 1; nth <= 40; ++nth) {
    VornSDK::Testing::FailNthAllocation(nth);
    int n = -1;
    try {
      std::unique_ptr<Edge[]> edges(BuildUniqueEdgeList(&n, mesh));
      VornSDK::Testing::ClearAllocationFailure();
      EXPECT_EQ(AsTuples(edges.get(), n), want) << nth;
    } catch (const UtilOutOfMemoryException&) {
      // An exception skips the clearing call in the try block, so it is repeated here; otherwise
      // the setting would carry over into the checks.
      VornSDK::Testing::ClearAllocationFailure();
      ++failures;
      EXPECT_EQ(n, 0) << nth;
    }
  }
  EXPECT_GT(failures, 2);
}

// ---- adversarial meshes ---------------------------------------------------------

TEST(EdgeLists, SurviveEveryAdversarialMeshAndNameOnlyRealVerticesAndFaces) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh mesh;
    c.build(mesh);
    const DWORD nv = static_cast<DWORD>(mesh.numVerts), nf = static_cast<DWORD>(mesh.numFaces);
    // Some of these meshes may break the invariants from the start, so the later check compares
    // against this text instead of expecting none.
    const std::string before = vorn_test::MeshInvariantViolation(mesh);
    for (int mode : {0, 1}) {
      for (const E& e : MakeEdges(mesh, mode)) {
        // Equal ends are allowed, since a face with a repeated corner yields such an edge.
        EXPECT_LE(std::get<0>(e), std::get<1>(e)) << c.name;
        EXPECT_LT(std::get<1>(e), nv) << c.name;
        EXPECT_LT(std::get<2>(e), nf) << c.name;
        EXPECT_TRUE(std::get<3>(e) == U || std::get<3>(e) < nf) << c.name;
      }
    }
    bool badCorner = false;
    for (DWORD f = 0; f < nf; ++f)
      for (DWORD v : mesh.faces[f].v) badCorner = badCorner || v >= nv;
    try {
      for (const E& e : UniqueEdges(mesh)) {
        EXPECT_LT(std::get<1>(e), nv) << c.name;
        EXPECT_LT(std::get<2>(e), nf) << c.name;
      }
      // Reached when no exception came, so every corner must have been valid. Together with the
      // handler this requires the exception exactly when a corner is out of range.
      EXPECT_FALSE(badCorner) << c.name;
    } catch (const VornSDK::Util::TabOutOfRangeException&) {
      EXPECT_TRUE(badCorner) << c.name;
    }
    // The lists change nothing but the work marks.
    EXPECT_EQ(vorn_test::MeshInvariantViolation(mesh), before) << c.name;
  }
}

}  // namespace
