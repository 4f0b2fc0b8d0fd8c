// Cluster normals, centres and outline vectors, the frame of a normal,
// angle-weighted vertex normals, the selection averages and the hidden-face
// helpers: the stated values (the square cluster, the outline lengths, the
// two frames, the cube corner), equality with plain references on larger
// meshes, results that do not depend on the thread count, and every broken
// mesh of the shared table.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "cluster_geometry.h"
#include "debug_print.h"
#include "face_clusters.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "topology_fixtures.h"
#include "util_exceptions.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;
using Adjacency = vorn_test::MeshAdjacency;

// In these tests this value marks a face that belongs to no cluster in clust, and it closes each
// outline in the table that GetBorder fills.
constexpr DWORD U = UNDEFINED;

BitArray AllSet(int n) {
  BitArray b(n);
  b.SetAll();
  return b;
}

// A quad that is no rectangle, split along its diagonal 0-2: faces (0, 1, 2)
// and (0, 2, 3), both facing +z.
const std::vector<Point3> kQuad{Point3(0, 0, 0), Point3(3, 0, 0), Point3(2, 2, 0), Point3(0, 1, 0)};

void BuildQuad(Mesh& mesh) { BuildMesh(mesh, kQuad, {TriFace{{0, 1, 2}}, TriFace{{0, 2, 3}}}); }

// A wavy grid of cols x rows vertices, two faces per cell.
void BuildWavyGrid(Mesh& mesh, int cols, int rows) {
  vorn_test::BuildQuadGrid(mesh, cols, rows);
  for (int v = 0; v < mesh.numVerts; ++v) mesh.verts[v].z = 0.4f * std::sin(0.9f * mesh.verts[v].x) * std::cos(0.7f * mesh.verts[v].y);
  // The heights were written straight into verts, so whatever the mesh cached from the flat
  // positions has to be dropped before normals are read.
  mesh.InvalidateGeomCache();
}

// ---- cluster normals and centres --------------------------------------------------

TEST(ClusterNormalsCenters, TheSquareClusterHasThePlaneNormalAndTheMeanOfItsSixCorners) {
  Mesh mesh;
  BuildQuad(mesh);
  Adjacency adj(mesh);
  BitArray sel = AllSet(2);
  FaceClusterList clusters(sel, adj.faces);
  ASSERT_EQ(clusters.count, 1u);
  Tab<Point3> normals, centers;
  clusters.GetNormalsCenters(mesh, normals, centers);
  ASSERT_EQ(normals.Count(), 1);
  EXPECT_TRUE(vorn_test::PointNear(normals[0], Point3(0, 0, 1)));
  // A corner counts once for each face that uses it, so the sum is (7, 5, 0) and the centre about
  // (1.167, 0.833, 0). The mean of the four distinct vertices would be (1.25, 0.75, 0), so the
  // quad's uneven shape tells the two rules apart.
  const Point3 six = (kQuad[0] * 2 + kQuad[1] + kQuad[2] * 2 + kQuad[3]) / 6;  // the diagonal's ends twice
  EXPECT_TRUE(vorn_test::PointNear(centers[0], six));
}

TEST(ClusterNormalsCenters, AnEdgeBetweenTwoFacesAddsBothNormalsAndItsEndsTwice) {
  // The quad folded along its diagonal.
  std::vector<Point3> pts = kQuad;
  // Lifting vertex 3 turns the cross product of face 1 from (0, 0, 2) into (3, -3, 2), while face
  // 0 keeps facing +z. The two normals now differ, so a sum that leaves one of them out gives
  // another direction.
  pts[3].z = 1.5f;
  Mesh mesh;
  BuildMesh(mesh, pts, {TriFace{{0, 1, 2}}, TriFace{{0, 2, 3}}});
  Adjacency adj(mesh);
  struct Case {
    const char* name;
    std::vector<int> bits;
    Point3 normal, center;
  };
  const Point3 n0 = mesh.FaceNormal(0, 0), n1 = mesh.FaceNormal(1, 0);
  // Bit 3 * f + j stands for edge j of face f, from corner j to corner j + 1. The diagonal is
  // therefore bit 2 in face 0 and bit 3 in face 1, and one bit or both must give the same answer.
  // Bits 4 and 5 are the edges 2-3 and 3-0; vertex 3 ends both, which is why it weighs 2 out of 4
  // in that centre.
  const Case cases[] = {
      {"the diagonal, selected in one face", {2}, (n0 + n1).Normalize(), (pts[0] + pts[2]) / 2},
      {"the diagonal, selected in both", {2, 3}, (n0 + n1).Normalize(), (pts[0] + pts[2]) / 2},
      {"a border edge", {0}, n0.Normalize(), (pts[0] + pts[1]) / 2},
      {"two border edges of face 1 meeting at 3", {4, 5}, n1.Normalize(), (pts[2] + pts[3] * 2 + pts[0]) / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitArray sel(6);
    for (int b : c.bits) sel.Set(b);
    EdgeClusterList clusters(mesh, sel, adj.edges);
    ASSERT_EQ(clusters.count, 1u);
    Tab<Point3> normals, centers;
    clusters.GetNormalsCenters(mesh, normals, centers);
    EXPECT_TRUE(vorn_test::PointNear(normals[0], c.normal));
    EXPECT_TRUE(vorn_test::PointNear(centers[0], c.center));
  }
}

// The sums as the algorithm states them, face by face in float.
void ReferenceFaceSums(const Mesh& mesh, const FaceClusterList& cl, std::vector<Point3>& n, std::vector<Point3>& c) {
  std::vector<Point3> sn(cl.count), sc(cl.count);
  std::vector<int> corners(cl.count, 0);
  for (int f = 0; f < mesh.numFaces; ++f) {
    // The id indexes the sums directly, so this reference needs a list whose ids are either U or
    // below count.
    const DWORD id = cl.clust[f];
    if (id == U) continue;
    sn[id] += mesh.FaceNormal(f, 0);
    for (DWORD v : mesh.faces[f].v) sc[id] += mesh.verts[v];
    corners[id] += 3;
  }
  n.clear();
  c.clear();
  // The normals are normalised after all faces are added, not face by face. A cluster that
  // received no corners gets a zero centre instead of a division by zero.
  for (DWORD i = 0; i < cl.count; ++i) {
    n.push_back(sn[i].Normalize());
    c.push_back(corners[i] ? sc[i] * (1.0f / corners[i]) : Point3());
  }
}

TEST(ClusterNormalsCenters, LargeClusterListsMatchThePlainSumsWhateverTheThreadCount) {
  Mesh mesh;
  BuildWavyGrid(mesh, 160, 130);  // 41,022 faces
  Adjacency adj(mesh);
  struct Case {
    const char* name;
    std::function<FaceClusterList()> make;
  };
  BitArray everything = AllSet(mesh.numFaces);
  BitArray stripes(mesh.numFaces);
  // A row of cells holds 2 * 159 = 318 faces. Indices 0 to 317, 954 to 1271 and so on stay clear,
  // so this case also has many faces that belong to no cluster and must be skipped.
  for (int f = 0; f < mesh.numFaces; ++f)
    if ((f / 318) % 3 != 0) stripes.Set(f);
  const Case cases[] = {
      {"one cluster of every face", [&] { return FaceClusterList(everything, adj.faces); }},
      {"a cluster per face", [&] { return FaceClusterList(&mesh, adj.faces, 0.0f); }},
      {"clusters by angle", [&] { return FaceClusterList(&mesh, adj.faces, 0.05f); }},
      {"stripes of a selection", [&] { return FaceClusterList(stripes, adj.faces); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceClusterList clusters = c.make();
    std::vector<Point3> wantN, wantC;
    ReferenceFaceSums(mesh, clusters, wantN, wantC);
    std::vector<std::vector<Point3>> runs;
    for (int threads : {1, 8, 3}) {
      // The arena limits how many threads the parallel work started inside execute can use, so the
      // same call is repeated with different splits of the faces among threads.
      tbb::task_arena arena(threads);
      Tab<Point3> normals, centers;
      arena.execute([&] { clusters.GetNormalsCenters(mesh, normals, centers); });
      ASSERT_EQ(normals.Count(), static_cast<int>(clusters.count));
      std::vector<Point3> run;
      for (int i = 0; i < normals.Count(); ++i) {
        // The reference adds in plain face order in float, so a sum grouped differently may round
        // differently. It is therefore compared with a tolerance, wider for the centres, whose
        // sums are of coordinates and not of normals.
        ASSERT_TRUE(vorn_test::PointNear(normals[i], wantN[i], 1e-4f)) << "normal " << i;
        ASSERT_TRUE(vorn_test::PointNear(centers[i], wantC[i], 1e-3f)) << "centre " << i;
        run.push_back(normals[i]);
        run.push_back(centers[i]);
      }
      runs.push_back(run);
    }
    // Between thread counts the results must match bit for bit. Float addition is not associative,
    // so this holds only if the grouping of the partial sums does not depend on how many threads
    // run; a split that follows the thread count would show up here.
    EXPECT_EQ(runs[1], runs[0]) << "8 threads";
    EXPECT_EQ(runs[2], runs[0]) << "3 threads";
  }
}

TEST(ClusterNormalsCenters, ACallTakesOneWorkingBlockHoweverTheFacesAreSplit) {
  // A cluster per face: private sums per sub-range of the faces would cost
  // sub-ranges x faces; the split keeps parts x clusters within the face
  // count, in one block.
  Mesh mesh;
  BuildWavyGrid(mesh, 150, 150);  // 44,402 faces
  Adjacency adj(mesh);
  FaceClusterList clusters(&mesh, adj.faces, 0.0f);
  // This is the premise of the test: a threshold of 0 must leave each face alone in its cluster,
  // the case in which private sums per part are most expensive.
  ASSERT_EQ(clusters.count, static_cast<DWORD>(mesh.numFaces));
  Tab<Point3> normals, centers;
  clusters.GetNormalsCenters(mesh, normals, centers);  // the output tables get their storage
  for (int threads : {1, 8}) {
    tbb::task_arena arena(threads);
    // The count is read after the warm-up call has sized normals and centers, so the difference
    // belongs to the second call. Exactly 1 is expected: a second working block, or output tables
    // that are allocated again, would fail with one thread or with eight.
    const ULONG64 before = VornSDK::Testing::AllocationCount();
    arena.execute([&] { clusters.GetNormalsCenters(mesh, normals, centers); });
    EXPECT_EQ(VornSDK::Testing::AllocationCount() - before, 1u) << threads << " threads";
  }
}

TEST(ClusterNormalsCenters, TablesThatDoNotFitTheMeshThrowTheTableException) {
  Mesh mesh;
  BuildQuad(mesh);
  Adjacency adj(mesh);
  // One bit for a mesh of two faces: the list must still get a record for face 1, since
  // GetNormalsCenters looks up each face of the mesh.
  BitArray one(1);
  one.Set(0);
  FaceClusterList shortList(one, adj.faces);  // extended to the two records
  Tab<Point3> n, c;
  shortList.GetNormalsCenters(mesh, n, c);
  EXPECT_EQ(n.Count(), 1);

  FaceClusterList broken(one, adj.faces);
  // The list has one cluster, so 0 is its only valid id; 7 would index past the sums.
  broken.clust[1] = 7;  // an id beyond the count
  EXPECT_THROW(broken.GetNormalsCenters(mesh, n, c), VornSDK::Util::TabOutOfRangeException);
  // This also removes the bad id, so the second throw has another cause: face 1 no longer has a
  // record at all.
  broken.clust.SetCount(1);
  EXPECT_THROW(broken.GetNormalsCenters(mesh, n, c), VornSDK::Util::TabOutOfRangeException);

  BitArray edges(2);  // fewer bits than the faces have edges
  edges.Set(0);
  EdgeClusterList shortEdges(mesh, edges, adj.edges);
  EXPECT_THROW(shortEdges.GetNormalsCenters(mesh, n, c), VornSDK::Util::TabOutOfRangeException);
}

// ---- outline vectors ------------------------------------------------------------------

TEST(OutlineVectors, SquareCornersGetMitersOfLengthRootTwoAndStraightBordersUnitPerpendiculars) {
  // A 3 x 2 grid of unit squares' corners: 0 1 2 along y = 0, 3 4 5 along
  // y = 1; vertex 1 sits between two collinear border edges.
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 2);
  Adjacency adj(mesh);
  BitArray sel = AllSet(mesh.numFaces);
  FaceClusterList clusters(sel, adj.faces);
  Tab<Point3> normals, centers, outline;
  clusters.GetNormalsCenters(mesh, normals, centers);
  clusters.GetOutlineVectors(mesh, adj.faces, normals, outline);
  ASSERT_EQ(outline.Count(), 6);
  const float r = std::sqrt(2.0f);
  // Each entry is the sum of the unit perpendiculars of the two border edges at the vertex,
  // divided by one plus their dot product. At vertex 0 that is ((-1, 0, 0) + (0, -1, 0)) / (0 +
  // 1), of length sqrt(2). At vertex 1 both perpendiculars are (0, -1, 0), so the sum (0, -2, 0)
  // is divided by 2 and has length 1.
  const Point3 want[6] = {Point3(-1, -1, 0), Point3(0, -1, 0), Point3(1, -1, 0),
                          Point3(-1, 1, 0),  Point3(0, 1, 0),  Point3(1, 1, 0)};
  for (int v = 0; v < 6; ++v) {
    EXPECT_TRUE(vorn_test::PointNear(outline[v], want[v])) << "vertex " << v;
    EXPECT_NEAR(outline[v].Length(), (v == 1 || v == 4) ? 1.0f : r, 1e-5f) << "vertex " << v;
  }

  // One square cluster of two faces: four corners of length sqrt(2).
  Mesh square;
  vorn_test::BuildQuadGrid(square, 2, 2);
  Adjacency sqAdj(square);
  BitArray both = AllSet(2);
  FaceClusterList one(both, sqAdj.faces);
  // The tables still hold the results of the larger grid, so these calls also have to replace old
  // contents.
  one.GetNormalsCenters(square, normals, centers);
  one.GetOutlineVectors(square, sqAdj.faces, normals, outline);
  for (int v = 0; v < 4; ++v) {
    EXPECT_NEAR(outline[v].Length(), r, 1e-5f) << v;
    // The operator % is the dot product. The length alone would accept a vector that points into
    // the square, so its sign against the direction from the cluster centre is checked as well.
    EXPECT_GT(outline[v] % (square.verts[v] - centers[0]), 0.0f) << "points outward at " << v;
  }
}

TEST(OutlineVectors, ABorderThatFoldsBackAddsTheTwoPerpendicularsUnscaled) {
  // A sliver whose border turns back by almost 180 degrees at vertex 1.
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(10, 0, 0), Point3(0, 0.5f, 0)}, {TriFace{{0, 1, 2}}});
  Adjacency adj(mesh);
  BitArray sel = AllSet(1);
  FaceClusterList clusters(sel, adj.faces);
  Tab<Point3> normals;
  normals.SetCount(1);
  // The normal is set by hand, so the outline is tested here without depending on
  // GetNormalsCenters.
  normals[0] = Point3(0, 0, 1);
  Tab<Point3> outline;
  clusters.GetOutlineVectors(mesh, adj.faces, normals, outline);
  const Point3 w0 = Point3(1, 0, 0) ^ normals[0];
  const Point3 w1 = (mesh.verts[2] - mesh.verts[1]).Normalize() ^ normals[0];
  // Here w0 is (0, -1, 0) and w1 about (0.050, 0.999, 0), so one plus their dot product is about
  // 0.0012. Dividing the short sum by that would give a vector about 40 long; below the limit of
  // 0.01 the sum is used as it is.
  ASSERT_LT(w0 % w1 + 1.0f, 0.01f);
  EXPECT_TRUE(vorn_test::PointNear(outline[1], w0 + w1));
}

// The outline as stated: GetBorder per cluster.
std::vector<Point3> ReferenceOutline(const Mesh& mesh, FaceClusterList& cl, AdjFaceList& adj, const Tab<Point3>& n) {
  std::vector<Point3> out(static_cast<std::size_t>(mesh.numVerts));
  Tab<DWORD> border;
  for (DWORD c = 0; c < cl.count; ++c) {
    // GetBorder fills one flat table with the outlines of the cluster in turn: edge indices 3 *
    // face + corner, with U after each outline.
    cl.GetBorder(c, adj, border);
    // Fewer than three entries leave at most one edge besides the closing U, so there is no corner
    // between two border edges.
    if (border.Count() < 3) continue;
    int first = 0;
    for (int i = 0; i < border.Count(); ++i) {
      if (border[i] != U) continue;
      for (int k = first; k < i; ++k) {
        // The outline is a closed loop, so the edge before its first one is its last one. For the
        // entries 4, 7, 10, U the edge before 4 is 10.
        const DWORD id = border[k], prev = border[k == first ? i - 1 : k - 1];
        const Face& fa = mesh.faces[id / 3];
        const Face& fp = mesh.faces[prev / 3];
        // The two border edges meet at a: the previous edge runs from p to a and the current one
        // from a to b. The vector is added to a alone, and since each edge starts at its own
        // vertex, one pass round the loop serves each corner of it.
        const DWORD a = fa.v[id % 3], b = fa.v[(id % 3 + 1) % 3], p = fp.v[prev % 3];
        // The edge is first flattened into the plane of the cluster normal, since on a wavy
        // surface it may leave that plane. Crossing the unit edge with the normal then points away
        // from the cluster: an edge along +x under a +z normal gives -y.
        const auto perp = [&](Point3 e) { return (e - n[c] * (e % n[c])).Normalize() ^ n[c]; };
        const Point3 w1 = perp(mesh.verts[b] - mesh.verts[a]), w0 = perp(mesh.verts[a] - mesh.verts[p]);
        // The divisor goes from 2 on a straight border through 1 at a right angle towards 0 where
        // the border folds back. Near 0 it is replaced by 1, which keeps the vector from growing
        // without limit.
        float d = w0 % w1 + 1;
        if (d < 0.01f) d = 1;
        // The value is added, not assigned, because a vertex can lie on the borders of several
        // clusters or be passed more than once by one border.
        out[a] += (w0 + w1) / d;
      }
      first = i + 1;
    }
  }
  return out;
}

TEST(OutlineVectors, EveryClusterAtOnceEqualsTheBorderOfEachClusterInTurn) {
  Mesh mesh;
  BuildWavyGrid(mesh, 40, 30);
  Adjacency adj(mesh);
  BitArray holes = AllSet(mesh.numFaces);
  // Clearing every seventh face opens holes, so clusters get inner borders besides the outer one,
  // and some vertices are reached by more than one loop.
  for (int f = 0; f < mesh.numFaces; f += 7) holes.Clear(f);
  const std::vector<std::function<FaceClusterList()>> makers{
      [&] { return FaceClusterList(&mesh, adj.faces, 0.0f); },
      [&] { return FaceClusterList(&mesh, adj.faces, 0.1f); },
      [&] { return FaceClusterList(holes, adj.faces); },
  };
  for (std::size_t m = 0; m < makers.size(); ++m) {
    FaceClusterList clusters = makers[m]();
    Tab<Point3> normals, centers, outline;
    clusters.GetNormalsCenters(mesh, normals, centers);
    clusters.GetOutlineVectors(mesh, adj.faces, normals, outline);
    const std::vector<Point3> want = ReferenceOutline(mesh, clusters, adj.faces, normals);
    ASSERT_EQ(outline.Count(), mesh.numVerts);
    // The comparison is exact although many vertices collect vectors from several clusters.
    // GetOutlineVectors therefore has to add them so that they round as in the reference, which
    // goes cluster by cluster in ascending order.
    for (int v = 0; v < mesh.numVerts; ++v) ASSERT_EQ(outline[v], want[static_cast<std::size_t>(v)]) << m << " vertex " << v;
  }
}

// ---- frames ------------------------------------------------------------------------------

TEST(MatrixFromNormal, ZGivesTheIdentityAndXRotatesTheAxesRound) {
  Matrix3 tm;
  MatrixFromNormal(Point3(0, 0, 1), tm);
  EXPECT_EQ(tm.GetRow(0), Point3(1, 0, 0));
  EXPECT_EQ(tm.GetRow(1), Point3(0, 1, 0));
  EXPECT_EQ(tm.GetRow(2), Point3(0, 0, 1));
  EXPECT_EQ(tm.GetRow(3), Point3());
  MatrixFromNormal(Point3(1, 0, 0), tm);
  // The rows come out as y, z, x. This is a cyclic shift of the axes, so the frame stays
  // right-handed.
  EXPECT_EQ(tm.GetRow(0), Point3(0, 1, 0));
  EXPECT_EQ(tm.GetRow(1), Point3(0, 0, 1));
  EXPECT_EQ(tm.GetRow(2), Point3(1, 0, 0));
  // |y| = |z|: y is not beaten strictly, so t is built on y.
  MatrixFromNormal(Point3(0, 0.6f, 0.6f), tm);
  // The normal passed in has a length of about 0.85, yet row 0 is expected at unit length.
  EXPECT_TRUE(vorn_test::PointNear(tm.GetRow(0), Point3(0, -1, 1).Normalize()));
}

TEST(MatrixFromNormal, AUnitNormalGivesARightHandedOrthonormalFrame) {
  std::mt19937 rng(5);
  std::normal_distribution<float> g;
  for (int i = 0; i < 200; ++i) {
    // Three independent normally distributed components give directions spread evenly over the
    // sphere, and the fixed seed keeps the set the same from run to run.
    const Point3 n = Point3(g(rng), g(rng), g(rng)).Normalize();
    Matrix3 tm;
    MatrixFromNormal(n, tm);
    const Point3 r0 = tm.GetRow(0), r1 = tm.GetRow(1), r2 = tm.GetRow(2);
    EXPECT_EQ(r2, n);
    EXPECT_NEAR(r0.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(r1.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(r0 % r1, 0.0f, 1e-5f);
    EXPECT_NEAR(r0 % r2, 0.0f, 1e-5f);
    // Unit lengths and right angles would also hold for a mirrored frame; only the cross product
    // shows that the frame is right-handed.
    EXPECT_TRUE(vorn_test::PointNear(r0 ^ r1, r2));
  }
}

// ---- vertex normals ----------------------------------------------------------------------

TEST(AverageVertexNormals, ACubeCornerPointsAlongTheSpaceDiagonal) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  Tab<Point3> normals;
  AverageVertexNormals(cube, normals);
  ASSERT_EQ(normals.Count(), 8);
  // A side of the cube meets a corner with one triangle (90 degrees) or two (45 degrees each),
  // depending on its diagonal. Weighted by angle, each of the three sides counts 90 degrees and
  // the sum lies on the diagonal; a plain sum over triangles would lean towards the sides that are
  // split at the corner.
  for (int v = 0; v < 8; ++v)
    EXPECT_TRUE(vorn_test::PointNear(normals[v], (cube.verts[v] - Point3(0.5f, 0.5f, 0.5f)).Normalize())) << "corner " << v;
}

TEST(AverageVertexNormals, FacesWithCoincidentCornersAddNothingAndIsolatedVerticesStayZero) {
  // Face 1 has two corners at one place; vertex 5 is used by no face.
  Mesh mesh;
  // Vertices 1 and 3 share the position (1, 0, 0), so face 1 has an edge of length zero and no
  // direction for it. Vertex 1 also belongs to face 0 and would show anything the degenerate face
  // added.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0), Point3(3, 3, 3), Point3(9, 9, 9)},
            {TriFace{{0, 1, 2}}, TriFace{{1, 3, 4}}});
  Tab<Point3> normals;
  AverageVertexNormals(mesh, normals);
  ASSERT_EQ(normals.Count(), 6);
  for (int v : {0, 1, 2}) EXPECT_TRUE(vorn_test::PointNear(normals[v], Point3(0, 0, 1))) << v;
  // Vertices 3 and 4 are used by the degenerate face alone, so they must end at exactly zero, like
  // vertex 5.
  for (int v : {3, 4, 5}) EXPECT_EQ(normals[v], Point3()) << v;
}

TEST(AverageVertexNormals, SliversWhoseCornerCosinesRoundPastOneGiveNoNaN) {
  // Nearly collinear corners far from the origin: the dot products of two
  // unit edge directions round to just above 1 for some of them.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<Point3> pts;
  std::vector<TriFace> tris;
  int pastOne = 0;
  for (int i = 0; i < 4000; ++i) {
    const Point3 a(1000 + u(rng), 2000 + u(rng), 3000 + u(rng));
    const Point3 d = Point3(u(rng), u(rng), u(rng)).Normalize();
    // The corners lie on one line, at 0, 3 and 7 units. Near 3000 neighbouring floats are about
    // 0.00024 apart, so rounding shifts the corners slightly and the unit directions carry that
    // error.
    const Point3 b = a + d * 3.0f, c = a + d * 7.0f + Point3(0, 0, 1e-4f * u(rng));
    const Point3 e0 = (b - a) / (b - a).Length(), e2 = (a - c) / (a - c).Length(), e1 = (c - b) / (c - b).Length();
    // These are the cosines of the angles at a, b and c, each between the two edges that leave the
    // corner. The arc cosine of a value beyond 1 is NaN, so at least one such sliver is needed for
    // the test to mean anything.
    if (std::fabs(e0 % -e2) > 1.0f || std::fabs(e1 % -e0) > 1.0f || std::fabs(e2 % -e1) > 1.0f) ++pastOne;
    // The index is taken before the corners are appended, so each sliver has three vertices of its
    // own and a NaN can be traced to one face.
    const int k = static_cast<int>(pts.size());
    pts.insert(pts.end(), {a, b, c});
    tris.push_back(TriFace{{k, k + 1, k + 2}});
  }
  ASSERT_GT(pastOne, 0) << "the fixture must round past one somewhere";
  Mesh mesh;
  BuildMesh(mesh, pts, tris);
  Tab<Point3> normals;
  AverageVertexNormals(mesh, normals);
  for (int v = 0; v < normals.Count(); ++v)
    ASSERT_TRUE(std::isfinite(normals[v].x) && std::isfinite(normals[v].y) && std::isfinite(normals[v].z)) << v;
}

// ---- selection averages --------------------------------------------------------------------

TEST(SelectionAverages, CentreAndNormalOfTheSelectedVertices) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  // With nothing selected there is no count to divide by, and the answer is the zero point.
  EXPECT_EQ(AverageSelVertCenter(mesh), Point3()) << "no selection";
  EXPECT_EQ(AverageSelVertNormal(mesh), Point3());
  mesh.VertSel().SetSize(8);
  for (int v : {1, 3, 5, 7}) mesh.VertSel().Set(v);  // the x = 1 side
  EXPECT_TRUE(vorn_test::PointNear(AverageSelVertCenter(mesh), Point3(1, 0.5f, 0.5f)));
  // Every face touching the side: its own two plus neighbours on four
  // sides, whose normals cancel in pairs except for the +x side's.
  EXPECT_TRUE(vorn_test::PointNear(AverageSelVertNormal(mesh), Point3(1, 0, 0)));

  mesh.VertSel().ClearAll();
  mesh.VertSel().Set(0);
  EXPECT_EQ(AverageSelVertCenter(mesh), Point3(0, 0, 0));
  // The centre of vertex 0 equals the answer for an empty selection, so it is this normal that
  // shows the vertex was taken into account.
  EXPECT_TRUE(vorn_test::PointNear(AverageSelVertNormal(mesh), Point3(-1, -1, -1).Normalize()));

  // Bits beyond the vertices do not count, and a short selection reads the
  // rest as clear.
  mesh.VertSel().SetSize(12);
  mesh.VertSel().Set(2);
  mesh.VertSel().Set(11);
  // The expected point is vertex 2 alone. Bit 0 from before must be gone after SetSize(12), or y
  // would be 0.5, and bit 11 must not enter the sum or the count.
  EXPECT_EQ(AverageSelVertCenter(mesh), Point3(0, 1, 0));
  // This resize keeps the remaining bits, 0 and 1, which are both clear, so the selection is empty
  // again.
  mesh.VertSel().SetSize(2, 1);
  EXPECT_EQ(AverageSelVertCenter(mesh), Point3());
  EXPECT_EQ(AverageSelVertNormal(mesh), Point3());
}

// ---- hidden faces ----------------------------------------------------------------------------

TEST(HiddenFaces, DeselectingClearsOnlyTheBitsOfHiddenFaces) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 4, 3);  // 12 faces
  for (int f : {1, 4, 11}) mesh.faces[f].flags |= FaceHidden;
  mesh.FaceSel().SetSize(12);
  mesh.FaceSel().SetAll();
  mesh.EdgeSel().SetSize(36);
  mesh.EdgeSel().SetAll();
  DeselectHiddenFaces(mesh);
  DeselectHiddenEdges(mesh);
  for (int f = 0; f < 12; ++f) {
    const bool hidden = f == 1 || f == 4 || f == 11;
    EXPECT_EQ(mesh.FaceSel()[f], hidden ? 0 : 1) << f;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(mesh.EdgeSel()[3 * f + j], hidden ? 0 : 1) << f << "." << j;
  }
  EXPECT_MESH_VALID(mesh);

  // Selections shorter than the faces: bits beyond them are left alone.
  mesh.EdgeSel().SetSize(13);
  mesh.EdgeSel().SetAll();
  mesh.FaceSel().SetSize(2);
  mesh.FaceSel().SetAll();
  DeselectHiddenEdges(mesh);
  DeselectHiddenFaces(mesh);
  EXPECT_EQ(mesh.EdgeSel().GetSize(), 13);
  EXPECT_EQ(mesh.EdgeSel().NumberSet(), 9);  // 3, 4, 5 of face 1 and 12 of face 4 cleared
  // Two bits cover faces 0 and 1, of which 1 is hidden; the hidden faces 4 and 11 have no bit to
  // clear.
  EXPECT_EQ(mesh.FaceSel().NumberSet(), 1);

  Mesh none;  // no selection blocks: nothing is created
  vorn_test::BuildQuadGrid(none, 2, 2);
  none.faces[0].flags |= FaceHidden;
  DeselectHiddenFaces(none);
  DeselectHiddenEdges(none);
}

TEST(HiddenFaces, AVertexIsHiddenWhenEveryFaceThatUsesItIs) {
  // 3 x 2 grid, faces 0 (0, 1, 4), 1 (0, 4, 3), 2 (1, 2, 5), 3 (1, 5, 4),
  // and vertex 6, which no face uses.
  Mesh mesh;
  vorn_test::adversarial::Grid(mesh);
  mesh.setNumVerts(7, 1);
  struct Case {
    const char* name;
    std::vector<int> hiddenFaces;
    int alsoSize;
    std::vector<int> alsoBits;
    std::vector<int> want;
  };
  // Vertex 6 has no face at all and still stays visible when every face is hidden; only the extra
  // set can hide it. That set counts when it has one bit for each of the 7 vertices.
  const Case cases[] = {
      {"nothing hidden", {}, 0, {}, {}},
      {"face 2 alone hides the corner only it uses", {2}, 0, {}, {2}},
      {"faces 0 and 1 hide 0 and 3; 4 stays for face 3", {0, 1}, 0, {}, {0, 3}},
      {"every face", {0, 1, 2, 3}, 0, {}, {0, 1, 2, 3, 4, 5}},
      {"an extra set of the right size is added", {2}, 7, {6, 0}, {0, 2, 6}},
      {"an extra set of another size is ignored", {2}, 6, {0, 1}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one mesh, so the flags of the previous case are cleared first.
    for (int f = 0; f < 4; ++f) mesh.faces[f].flags &= ~FaceHidden;
    for (int f : c.hiddenFaces) mesh.faces[f].flags |= FaceHidden;
    mesh.VertHide().SetSize(7);
    mesh.VertHide().SetAll();  // the old set is replaced
    BitArray also(c.alsoSize);
    for (int b : c.alsoBits) also.Set(b);
    HiddenFacesToVerts(mesh, also);
    std::vector<int> got;
    for (int v = 0; v < mesh.VertHide().GetSize(); ++v)
      if (mesh.VertHide()[v]) got.push_back(v);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(mesh.VertHide().GetSize(), 7);
    EXPECT_MESH_VALID(mesh);
  }
}

// ---- broken meshes -----------------------------------------------------------------------------

TEST(ClusterGeometry, EveryBrokenMeshIsReadOnlyInsideItsArrays) {
  VornSDK::Testing::DebugPrintCapture quiet;
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    c.build(mesh);
    // Some of these meshes may already violate an invariant, so the verdict is stored to be
    // compared later instead of being expected empty.
    const std::string before = vorn_test::MeshInvariantViolation(mesh);
    Adjacency adj(mesh);
    Tab<Point3> normals, centers, outline;
    // Only the table exception is accepted, since tables may not fit such a mesh. Any other
    // exception leaves the lambda and fails the test.
    const auto tolerateTables = [](const std::function<void()>& step) {
      try {
        step();
      } catch (const VornSDK::Util::TabOutOfRangeException&) {
      }
    };
    for (float angle : {0.0f, 0.5f}) {
      FaceClusterList clusters(&mesh, adj.faces, angle);
      // Both calls form one step: if the first throws, normals may not match the clusters and the
      // outline is not attempted with them.
      tolerateTables([&] {
        clusters.GetNormalsCenters(mesh, normals, centers);
        clusters.GetOutlineVectors(mesh, adj.faces, normals, outline);
      });
    }
    // Through a const mesh EdgeSel() returns a pointer that is null when there is no selection,
    // which lets the code fall back to a set with all three edges of each face.
    BitArray edgeSel = static_cast<const Mesh&>(mesh).EdgeSel() ? *static_cast<const Mesh&>(mesh).EdgeSel()
                                                                 : AllSet(3 * mesh.numFaces);
    tolerateTables([&] {
      EdgeClusterList edges(mesh, edgeSel, adj.edges);
      edges.GetNormalsCenters(mesh, normals, centers);
    });
    // From here on the calls run outside tolerateTables, so they have to cope with each mesh
    // without throwing.
    AverageVertexNormals(mesh, normals);
    EXPECT_EQ(normals.Count(), mesh.numVerts);
    AverageSelVertCenter(mesh);
    AverageSelVertNormal(mesh);
    Matrix3 tm;
    MatrixFromNormal(mesh.numVerts > 0 ? mesh.verts[0] : Point3(), tm);

    DeselectHiddenFaces(mesh);
    DeselectHiddenEdges(mesh);
    // Deselecting must not change the verdict, whatever it was. The check stands before
    // HiddenFacesToVerts because that call replaces the set of hidden vertices, which could change
    // the verdict by itself.
    EXPECT_EQ(vorn_test::MeshInvariantViolation(mesh), before);
    HiddenFacesToVerts(mesh, BitArray(mesh.numVerts));
    EXPECT_EQ(mesh.VertHide().GetSize(), mesh.numVerts);
  }
}

}  // namespace
