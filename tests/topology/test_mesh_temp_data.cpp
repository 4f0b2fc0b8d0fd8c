// The cached editing data: one case per row of the invalidation table, the
// falloff sequence 5 -> 3 -> 8, weights with nothing selected, the cluster
// items rebuilt for another selection level, the stated extrusion and
// outline directions, the chamfer data's sizing, map tables and debug text,
// a data object bound to no mesh, and every broken mesh of the shared table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "cluster_geometry.h"
#include "debug_print.h"
#include "face_clusters.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"
#include "mesh_temp_data.h"
#include "soft_selection.h"
#include "topology_fixtures.h"
#include "util_exceptions.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::PointNear;
using vorn_test::TriFace;

// A flat 4 x 4 grid (9 cells, 18 faces, vertex j * 4 + i at (i, j, 0)) with
// the two faces of the centre cell selected (faces 8 and 9, corners 5, 6,
// 10, 9) and the edge 5-6 selected.
void BuildGridWithCentreCell(Mesh& mesh) {
  // In a grid of width 4, cell c starting at corner a gives faces 2c and 2c+1. The centre cell is
  // c = 4 with a = 5, so its faces are 8 (5, 6, 10) and 9 (5, 10, 9).
  vorn_test::BuildQuadGrid(mesh, 4, 4);
  mesh.FaceSel().SetSize(mesh.numFaces);
  mesh.FaceSel().ClearAll();
  mesh.FaceSel().Set(8);
  mesh.FaceSel().Set(9);
  mesh.EdgeSel().SetSize(3 * mesh.numFaces);
  mesh.EdgeSel().ClearAll();
  mesh.EdgeSel().Set(3 * 8);  // face 8 (5, 6, 10), edge 5-6
  // The distance and weight getters take no level argument, so the level they measure from is set
  // on the mesh itself.
  mesh.selLevel = MESH_FACE;
}

// ---- invalidation -----------------------------------------------------------------------

// Builds every item, so that each test can see which ones go.
void BuildEverything(MeshTempData& data) {
  // ClusterCenters is not called here, yet the tests expect the centre cache to be filled
  // afterwards: centres come along with the other cluster items. The mesh needs at least one
  // selected face, because ClusterDist is asked for cluster 0 and answers null for an index
  // without a cluster.
  data.AdjEList();
  data.AdjFList();
  data.FaceClusters();
  data.EdgeClusters();
  data.VertexClusters(MESH_FACE);
  data.ClusterNormals(MESH_FACE);
  data.VertexNormals();
  data.ClusterDist(MESH_FACE, 0, 0, 0);
  // The falloff 2 used here is the value the invalidation test later expects in cachedFalloff when
  // the distances survive. The weights below use the same falloff, so they ask for no larger
  // table.
  data.SelectionDist(0, 0, 2.0f);
  data.VSWeight(0, 0, 0, 2.0f, 0.0f, 0.0f);
  data.ChamferData();
  data.FaceExtDir(0);
  data.OutlineDir(0);
}

// Names the caches that are not null, in the fixed order of the table and separated by single
// spaces: with just the edge list and the chamfer data built, the answer is "edges chamfer". The
// tests compare whole strings, so an expected string must list its names in this same order, and a
// new cache needs an entry here to be watched.
std::string Built(const MeshTempData& d) {
  const std::pair<const char*, const void*> items[] = {
      {"edges", d.edgeListCache},         {"faceAdj", d.faceAdjCache},         {"edgeClusters", d.edgeClusterCache},
      {"faceClusters", d.faceClusterCache}, {"vertClusters", d.vertexClusterCache},
      {"clusterNormals", d.clusterNormalCache}, {"clusterCenters", d.clusterCenterCache},
      {"vertNormals", d.vertexNormalCache}, {"clusterDist", d.clusterDistCache}, {"selDist", d.selectionDistCache},
      {"weights", d.weightCache},         {"chamfer", d.chamferDataCache},     {"extrusion", d.extrusionDirCache},
      {"outline", d.outlineDirCache}};
  std::string s;
  for (const auto& [name, p] : items)
    if (p != nullptr) s += std::string(s.empty() ? "" : " ") + name;
  return s;
}

// The three items in "kept" survive every mask tried here, even a topology change. An owner whose
// mesh changed therefore has to drop them separately with freeBevelInfo and freeChamferData.
TEST(MeshTempDataInvalidate, EachRowOfTheMaskTableFreesItsItems) {
  const std::string kept = "chamfer extrusion outline";
  const std::string distances = "clusterDist selDist weights";
  // "left" is the exact answer expected from Built after the mask was applied, so an item freed
  // too many fails the row just as one freed too few does.
  struct Case {
    DWORD mask;
    std::string left;
  } cases[] = {
      // topology: every row
      {MeshChannelTopo, kept},
      // geometry: cluster normals, centres, distances, weights, vertex normals
      {MeshChannelGeom, "edges faceAdj edgeClusters faceClusters vertClusters " + kept},
      // selection: clusters, vertex clusters, normals, centres, distances
      {MeshChannelSelection, "edges faceAdj vertNormals " + kept},
      // selection level: vertex clusters, normals, centres, distances
      {MeshChannelSelLevel, "edges faceAdj edgeClusters faceClusters vertNormals " + kept},
      // texture maps, vertex colours and bits past the low byte: nothing
      {MeshChannelTextureMap, "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters "
                              "vertNormals " + distances + " " + kept},
      {MeshChannelVertexColor, "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters "
                               "vertNormals " + distances + " " + kept},
      {MeshChannelEdgeVisibility | 0x100, "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals "
                                          "clusterCenters vertNormals " + distances + " " + kept},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh mesh and data object, so what one mask freed cannot affect the next
    // row.
    Mesh mesh;
    BuildGridWithCentreCell(mesh);
    MeshTempData data(&mesh);
    BuildEverything(data);
    // Proves that every item was there first. Without this, an item that was never built would
    // pass for one that Invalidate freed.
    ASSERT_EQ(Built(data), "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters "
                           "vertNormals " + distances + " " + kept);
    data.Invalidate(c.mask);
    EXPECT_EQ(Built(data), c.left) << "mask 0x" << std::hex << c.mask;
    // The remembered falloff must go together with the selection distances, so its expected value
    // is derived from the row's string. The geometry row has no "selDist" and expects -1, meaning
    // no table; the texture map row keeps it and expects 2.
    const bool distancesGone = c.left.find("selDist") == std::string::npos;
    EXPECT_EQ(data.cachedFalloff, distancesGone ? -1.0f : 2.0f) << "mask 0x" << std::hex << c.mask;
    // What was freed is built again on request.
    BuildEverything(data);
    EXPECT_MESH_VALID(mesh);
  }
}

// One data object serves all steps: BuildEverything at the top of each round refills what the step
// before freed. The steps show how the calls nest: InvalidateAffectRegion drops the weights alone,
// while InvalidateDistances drops the weights and both distance tables.
TEST(MeshTempDataInvalidate, TheFreeMembersFreeTheirItemsOnly) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  MeshTempData data(&mesh);
  const std::string all = "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters "
                          "vertNormals clusterDist selDist weights chamfer extrusion outline";
  // The lambdas hold the data object by reference and run later, in the loop, once everything has
  // been built again.
  const std::pair<std::function<void()>, std::string> steps[] = {
      {[&] { data.InvalidateAffectRegion(); },
       "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters vertNormals clusterDist "
       "selDist chamfer extrusion outline"},
      {[&] { data.InvalidateDistances(); },
       "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters vertNormals chamfer "
       "extrusion outline"},
      {[&] { data.freeClusterDist(); },
       "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters vertNormals selDist "
       "weights chamfer extrusion outline"},
      {[&] { data.freeBevelInfo(); },
       "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters vertNormals clusterDist "
       "selDist weights chamfer"},
      {[&] { data.freeChamferData(); },
       "edges faceAdj edgeClusters faceClusters vertClusters clusterNormals clusterCenters vertNormals clusterDist "
       "selDist weights extrusion outline"},
      {[&] { data.freeAll(); }, ""},
  };
  for (const auto& [step, left] : steps) {
    BuildEverything(data);
    ASSERT_EQ(Built(data), all);
    step();
    EXPECT_EQ(Built(data), left);
  }
  // freeAll is the last step and nothing is rebuilt after it, so this reads the falloff as freeAll
  // left it.
  EXPECT_EQ(data.cachedFalloff, -1.0f);
}

// The owner of the data invalidates with what an applied delta changed.
TEST(MeshTempDataInvalidate, AnAppliedDeltaNamesWhatToRebuild) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  MeshTempData data(&mesh);
  BuildEverything(data);
  // The pointer is kept to tell later whether the edge list was reused or built again.
  const AdjEdgeList* edges = data.AdjEList();
  EXPECT_TRUE(PointNear((*data.VertexNormals())[5], Point3(0, 0, 1)));
  MeshDelta delta(mesh);
  // Vertex 5 goes from z = 0 to z = 1. It is a corner of both selected faces, so the six face
  // corners sum to z = 2 and the cluster centre rises to 2/6 = 1/3, while x and y stay at 9/6 =
  // 1.5.
  delta.Move(5, Point3(0, 0, 1));
  delta.Apply(mesh);
  const DWORD parts = delta.PartsChanged();
  // Everything below rests on the geometry bit: without it Invalidate would keep the old normals
  // and centres.
  ASSERT_TRUE(parts & MeshChannelGeom);
  data.Invalidate(parts);
  EXPECT_EQ(data.vertexNormalCache, nullptr);
  EXPECT_EQ(data.clusterCenterCache, nullptr);
  // A topology bit would free the edge list, and a rebuilt list may sit at another address, so the
  // pointers are compared just when that bit is clear.
  if (!(parts & MeshChannelTopo)) {
    EXPECT_EQ(data.AdjEList(), edges) << "the faces did not change";
  }
  // Vertex 4 is at (0, 1, 0), and the surface beside it now climbs towards x = 1, which tips its
  // normal to negative x.
  EXPECT_LT((*data.VertexNormals())[4].x, 0.0f) << "vertex 4 leans away from the raised vertex 5";
  // Vertex 5 is two of the cell's six corners.
  EXPECT_TRUE(PointNear((*data.ClusterCenters(MESH_FACE))[0], Point3(1.5f, 1.5f, 1.0f / 3.0f)));
  EXPECT_MESH_VALID(mesh);
}

// ---- distances and weights -----------------------------------------------------------------

// A strip of 12 x 2 vertices, vertex i at (i mod 12, i / 12, 0), with
// vertex 0 selected at the vertex level.
void BuildStrip(Mesh& mesh) {
  // The vertices of the first row are one unit apart, so for vertices 0 to 11 the distance from
  // vertex 0 equals the vertex number. The tests read their expected values off that.
  vorn_test::BuildQuadGrid(mesh, 12, 2);
  mesh.VertSel().SetSize(mesh.numVerts);
  mesh.VertSel().ClearAll();
  mesh.VertSel().Set(0);
  mesh.selLevel = MESH_VERTEX;
}

// The cached table answers any falloff up to the one it was built for, and a larger one forces a
// new computation. A caller asking for a smaller falloff must therefore expect entries above it:
// after a request for 5, asking for 3 still reads 4 at vertex 4.
TEST(MeshTempDataDistances, ALargerFalloffRecomputesASmallerOneDoesNot) {
  Mesh mesh;
  BuildStrip(mesh);
  MeshTempData data(&mesh);
  Tab<float>* five = data.SelectionDist(0, 0, 5.0f);
  ASSERT_NE(five, nullptr);
  ASSERT_EQ(five->Count(), 24);
  EXPECT_EQ((*five)[4], 4.0f);
  EXPECT_EQ((*five)[7], 5.0f) << "beyond the falloff reads as the falloff";
  EXPECT_EQ(data.cachedFalloff, 5.0f);

  Tab<float>* three = data.SelectionDist(0, 0, 3.0f);
  EXPECT_EQ(three, five);
  EXPECT_EQ((*three)[4], 4.0f) << "the first table, unchanged";
  EXPECT_EQ(data.cachedFalloff, 5.0f);

  // Falloff 8 exceeds the cached 5, so the distances are computed anew: vertex 7, cut off at 5
  // before, now reads its true 7, and vertex 10 is cut off at 8.
  Tab<float>* eight = data.SelectionDist(0, 0, 8.0f);
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ((*eight)[7], 7.0f);
  EXPECT_EQ((*eight)[10], 8.0f) << "still unreached: reads 8";
  // Vertex 13 starts the second row's second column, at (1, 1, 0), so the straight line from
  // vertex 0 is the square root of 2.
  EXPECT_FLOAT_EQ((*eight)[13], std::sqrt(2.0f));
  EXPECT_EQ(data.cachedFalloff, 8.0f);

  // Along edges the falloff does not bound the walk.
  data.InvalidateDistances();
  // The second argument allows up to 100 steps along edges. Vertex 10 is ten unit edges away and
  // reads 10 in spite of the falloff of 3, which is still recorded in cachedFalloff.
  Tab<float>* walked = data.SelectionDist(1, 100, 3.0f);
  EXPECT_EQ((*walked)[10], 10.0f);
  EXPECT_EQ(data.cachedFalloff, 3.0f);
  EXPECT_MESH_VALID(mesh);
}

// The weight runs from 1 at the selected vertex to 0 at the falloff distance and stays 0 beyond.
// With falloff 4, vertex 2 is halfway and weighs 0.5.
TEST(MeshTempDataDistances, WeightsFollowTheFalloffAndStayUntilInvalidated) {
  Mesh mesh;
  BuildStrip(mesh);
  MeshTempData data(&mesh);
  Tab<float>* w = data.VSWeight(0, 0, 0, 4.0f, 0.0f, 0.0f);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Count(), 24);
  EXPECT_EQ((*w)[0], 1.0f);
  EXPECT_FLOAT_EQ((*w)[2], AffectRegionFunction(2.0f, 4.0f, 0, 0));
  EXPECT_FLOAT_EQ((*w)[2], 0.5f);
  EXPECT_EQ((*w)[4], 0.0f);
  EXPECT_EQ((*w)[9], 0.0f);
  // Another falloff returns the first weights until they are dropped.
  EXPECT_EQ(data.VSWeight(0, 0, 0, 8.0f, 0.0f, 0.0f), w);
  EXPECT_FLOAT_EQ((*w)[2], 0.5f);
  // Changing the falloff alone does not refresh the weights; they have to be dropped first. The
  // distances need no such call, since a larger falloff replaces them by itself.
  data.InvalidateAffectRegion();
  w = data.VSWeight(0, 0, 0, 8.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ((*w)[4], AffectRegionFunction(4.0f, 8.0f, 0, 0));
  EXPECT_MESH_VALID(mesh);
}

// An empty selection gives a full table of zeros, not null, so callers can index it by vertex.
// Zero and negative falloffs are tried as well, where dividing by the falloff or comparing with it
// could go astray.
TEST(MeshTempDataDistances, NothingSelectedWeighsNothing) {
  for (float falloff : {4.0f, 0.0f, -1.0f}) {
    for (int useEdges : {0, 1}) {
      Mesh mesh;
      BuildStrip(mesh);
      mesh.VertSel().ClearAll();
      MeshTempData data(&mesh);
      Tab<float>* w = data.VSWeight(useEdges, 5, 1, falloff, 0.0f, 0.0f);
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(w->Count(), 24);
      for (int v = 0; v < 24; ++v) EXPECT_EQ((*w)[v], 0.0f) << "vertex " << v << " falloff " << falloff;
    }
  }
}

TEST(MeshTempDataDistances, IgnoringBackfacingDropsVerticesFacingAway) {
  // A strip folded back under itself at x = 1: the lower sheet faces down,
  // away from the selected vertex 0 on the upper one.
  Mesh mesh;
  BuildMesh(mesh,
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(0, 0, -0.5f),
             Point3(0, 1, -0.5f)},
            {TriFace{{0, 1, 3}}, TriFace{{0, 3, 2}}, TriFace{{3, 1, 4}}, TriFace{{3, 4, 5}}});
  mesh.VertSel().SetSize(6);
  mesh.VertSel().Set(0);
  mesh.selLevel = MESH_VERTEX;
  // Two data objects on one mesh, because each holds a single weight table and the test needs the
  // results with and without the backfacing rule side by side.
  MeshTempData facing(&mesh), all(&mesh);
  Tab<float>* w = facing.VSWeight(0, 0, 1, 3.0f, 0.0f, 0.0f);
  Tab<float>* plain = all.VSWeight(0, 0, 0, 3.0f, 0.0f, 0.0f);
  // Vertex 4 lies just 0.5 below vertex 0, well inside the falloff of 3, so without the rule it
  // has weight. Both faces using it point down, which is why the rule brings it to 0.
  EXPECT_GT((*plain)[4], 0.0f);
  EXPECT_EQ((*w)[4], 0.0f);
  // Vertex 2 lies on the upper sheet and faces the same way as vertex 0, so the rule must leave
  // its weight alone.
  EXPECT_EQ((*w)[2], (*plain)[2]);
  EXPECT_MESH_VALID(mesh);
}

// The expected table comes from calling ClustDistances directly with the vertex clusters of the
// same face clusters, so the test pins the cached getter to that function and not to fixed
// numbers.
TEST(MeshTempDataDistances, ClusterDistancesAreThoseOfTheDistanceTools) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  MeshTempData data(&mesh);
  EXPECT_EQ(data.ClusterDist(MESH_VERTEX, 0, 0, 0), nullptr);
  Tab<float>* d = data.ClusterDist(MESH_FACE, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  Tab<DWORD> vc;
  data.FaceClusters()->MakeVertCluster(mesh, vc);
  Tab<float> want;
  Tab<float>* tables[1] = {&want};
  ClustDistances(mesh, 1, vc.Addr(0), tables);
  ASSERT_EQ(d->Count(), want.Count());
  for (int v = 0; v < want.Count(); ++v) EXPECT_EQ((*d)[v], want[v]) << "vertex " << v;
  EXPECT_EQ(data.ClusterDist(MESH_FACE, 1, 0, 0), nullptr) << "one cluster";
  EXPECT_EQ(data.ClusterDist(MESH_FACE, -1, 0, 0), nullptr);
  // Along edges, once rebuilt.
  data.freeClusterDist();
  // The free call before this is needed to get a table of the other kind. Vertex 0 reaches the
  // cluster at vertex 5 over the diagonal of the first cell, which is shorter than the two unit
  // sides by way of vertex 1 or 4.
  d = data.ClusterDist(MESH_FACE, 0, 1, 10);
  EXPECT_FLOAT_EQ((*d)[0], std::sqrt(2.0f)) << "along the diagonal 0-5";
  EXPECT_EQ((*d)[5], 0.0f) << "a cluster vertex";
  EXPECT_MESH_VALID(mesh);
}

// ---- clusters and selection levels ------------------------------------------------------------

TEST(MeshTempDataClusters, LevelsWithoutClustersAnswerNull) {
  // The getters must judge the level before looking at their cache: at the end a face table
  // exists, and the vertex level still has to answer null.
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  MeshTempData data(&mesh);
  EXPECT_EQ(data.VertexClusters(MESH_VERTEX), nullptr);
  EXPECT_EQ(data.ClusterNormals(MESH_OBJECT), nullptr);
  EXPECT_EQ(data.ClusterCenters(MESH_VERTEX), nullptr);
  ASSERT_NE(data.VertexClusters(MESH_FACE), nullptr);
  EXPECT_EQ(data.VertexClusters(MESH_VERTEX), nullptr) << "also with a cached table";
}

// Cluster items built for face clusters are rebuilt from edge clusters when
// asked for with the edge level, and back.
TEST(MeshTempDataClusters, ItemsAreRebuiltForAnotherKindOfCluster) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  // Edge 0-1 shares no vertex with the selected edge 5-6, so the edges form two clusters while the
  // faces form one. The counts 1 and 2 below thus show which kind a table was built from.
  mesh.EdgeSel().Set(3 * 0);  // face 0 (0, 1, 5), edge 0-1: a second edge cluster
  MeshTempData data(&mesh);
  Tab<DWORD> faceVc, edgeVc;
  data.FaceClusters()->MakeVertCluster(mesh, faceVc);
  data.EdgeClusters()->MakeVertCluster(mesh, edgeVc);
  ASSERT_EQ(data.EdgeClusters()->count, 2u);

  // Compares counts before entries, so tables of different length are unequal and no index runs
  // past the shorter one.
  auto same = [](const Tab<DWORD>& a, const Tab<DWORD>& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  // These three requests alternate between face and edge clusters, so each must notice that the
  // cached table is of the other kind.
  EXPECT_TRUE(same(*data.VertexClusters(MESH_FACE), faceVc));
  EXPECT_TRUE(same(*data.VertexClusters(MESH_EDGE), edgeVc));
  EXPECT_TRUE(same(*data.VertexClusters(6), faceVc)) << "any other level means faces";
  EXPECT_EQ(data.ClusterNormals(MESH_FACE)->Count(), 1);
  EXPECT_EQ(data.ClusterNormals(MESH_EDGE)->Count(), 2);
  EXPECT_EQ(data.ClusterCenters(MESH_EDGE)->Count(), 2);
  // Cluster 1 is the edge 5-6, from (1, 1, 0) to (2, 1, 0), and its centre is the midpoint.
  EXPECT_TRUE(PointNear((*data.ClusterCenters(MESH_EDGE))[1], Point3(1.5f, 1, 0)));
  EXPECT_EQ(data.ClusterDist(MESH_EDGE, 1, 0, 0)->Count(), 16);
  EXPECT_EQ(data.ClusterDist(MESH_FACE, 1, 0, 0), nullptr) << "face clusters again: one";

  // Edge extrusion by cluster sums edge-cluster directions per edge cluster,
  // whatever level the vertex clusters were last built for.
  data.VertexClusters(MESH_FACE);
  // One direction for each side of each face, 3 * 18 = 54 here, indexed like the edge selection as
  // 3 * face + side.
  Tab<Point3> dirs;
  dirs.SetCount(3 * mesh.numFaces);
  for (int i = 0; i < dirs.Count(); ++i) dirs[i] = Point3(0, 0, 1);
  Tab<Point3>* ext = data.EdgeExtDir(&dirs, 1);
  ASSERT_NE(ext, nullptr);
  // Vertices 0 and 6 lie on selected edges and get a direction. Vertex 10 tells the two kinds
  // apart: it belongs to the face cluster but to no selected edge, so its zero shows that edge
  // clusters were used.
  EXPECT_TRUE(PointNear((*ext)[0], Point3(0, 0, 1)));
  EXPECT_TRUE(PointNear((*ext)[6], Point3(0, 0, 1)));
  EXPECT_TRUE(PointNear((*ext)[10], Point3(0, 0, 0)));
  EXPECT_MESH_VALID(mesh);
}

TEST(MeshTempDataClusters, ClusterFrameStandsOnTheCachedNormalAndCentre) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  // Standing the grid up turns its normal to (0, -1, 0). Left flat, the normal would equal the
  // third row of the identity, and that row could not be told from the answer for a missing
  // cluster.
  for (int v = 0; v < mesh.numVerts; ++v) mesh.verts[v] = Point3(mesh.verts[v].x, 0, mesh.verts[v].y);  // into y = 0
  MeshTempData data(&mesh);
  EXPECT_TRUE(data.ClusterTM(0).IsIdentity()) << "nothing built: nothing built by it either";
  EXPECT_EQ(data.clusterNormalCache, nullptr);
  // ClusterTM reads the cached normals and centres without building them, so this call has to come
  // first. Without it, or with an index outside the clusters, the answer is the identity.
  data.ClusterNormals(MESH_FACE);
  const Matrix3 tm = data.ClusterTM(0);
  EXPECT_TRUE(PointNear(tm.GetRow(2), Point3(0, -1, 0)));
  EXPECT_TRUE(PointNear(tm.GetTrans(), Point3(1.5f, 0, 1.5f)));
  EXPECT_TRUE(data.ClusterTM(1).IsIdentity());
  EXPECT_TRUE(data.ClusterTM(-1).IsIdentity());
}

// ---- extrusion and outline directions -------------------------------------------------------------

TEST(MeshTempDataDirections, FaceExtrusionByClusterOrByVertexNormal) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  MeshTempData data(&mesh);
  Tab<Point3>* byCluster = data.FaceExtDir(1);
  ASSERT_NE(byCluster, nullptr);
  ASSERT_EQ(byCluster->Count(), 16);
  for (int v = 0; v < 16; ++v) {
    const bool inCluster = v == 5 || v == 6 || v == 9 || v == 10;
    EXPECT_TRUE(PointNear((*byCluster)[v], inCluster ? Point3(0, 0, 1) : Point3(0, 0, 0))) << "vertex " << v;
  }
  // Face and edge extrusion share one cache until freeBevelInfo.
  Tab<Point3> edgeDirs;
  edgeDirs.SetCount(3 * mesh.numFaces);
  // With the cache filled, neither the kind of request nor its arguments matter: the edge request
  // returns the face directions built above. Switching between face and edge extrusion, or between
  // cluster and local, needs freeBevelInfo in between.
  EXPECT_EQ(data.EdgeExtDir(&edgeDirs, 0), byCluster);
  EXPECT_EQ(data.FaceExtDir(0), byCluster);
  data.freeBevelInfo();
  Tab<Point3>* local = data.FaceExtDir(0);
  ASSERT_NE(local, nullptr);
  // By vertex normal, the selection plays no part: all 16 vertices get their normal, including
  // those outside the selected cell.
  for (int v = 0; v < 16; ++v) EXPECT_TRUE(PointNear((*local)[v], (*data.VertexNormals())[v]));
  // No face selection: every direction by cluster is zero.
  mesh.FaceSel().ClearAll();
  data.Invalidate(MeshChannelSelection);
  // Both calls are needed: Invalidate drops the clusters of the old selection but keeps the
  // extrusion directions, and freeBevelInfo drops those.
  data.freeBevelInfo();
  byCluster = data.FaceExtDir(1);
  for (int v = 0; v < 16; ++v) EXPECT_TRUE(PointNear((*byCluster)[v], Point3(0, 0, 0)));
}

// Two faces across the edge 0-1 on the x axis: face 0 (0, 1, 2) runs it from
// 0 to 1, face 1 (1, 0, 3) back.
void BuildHinge(Mesh& mesh) {
  // The shared edge is side 0 of face 0 and side 0 of face 1, which are entries 0 and 3 in a table
  // of face sides. Entry 0 alone is selected, so the tests can see what carries over to the
  // unselected side.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5f, 1, 0), Point3(0.5f, -1, 0)},
            {TriFace{{0, 1, 2}}, TriFace{{1, 0, 3}}});
  mesh.EdgeSel().SetSize(6);
  mesh.EdgeSel().ClearAll();
  mesh.EdgeSel().Set(0);
}

// In the first case the sum (0, 1, 1) has the unit form (0, 0.707, 0.707), and half of that is
// 0.354 on each axis. In the second the sum is zero; the x axis crossed with (0, 0, 1) gives (0,
// -1, 0), and half of it is the expected value.
TEST(MeshTempDataDirections, EdgeDirectionsAreSmoothedAcrossEachEdge) {
  struct Case {
    Point3 d0, d1, both;
  } cases[] = {
      // Half the unit sum.
      {Point3(0, 0, 1), Point3(0, 1, 0), Point3(0, 0.35355339f, 0.35355339f)},
      // Opposite directions cancel: the cross products with the edge
      // direction (from vertex 0 to 1, as face 0 runs it) take over.
      {Point3(0, 0, 1), Point3(0, 0, -1), Point3(0, -0.5f, 0)},
      // A zero direction on either side leaves both as they are.
      {Point3(0, 0, 1), Point3(0, 0, 0), Point3(0, 0, 0)},
  };
  for (const Case& c : cases) {
    Mesh mesh;
    BuildHinge(mesh);
    MeshTempData data(&mesh);
    Tab<Point3> dirs;
    dirs.SetCount(6);
    dirs[0] = c.d0;
    dirs[3] = c.d1;
    // EdgeExtDir writes the smoothed directions back into the caller's table, so dirs is both
    // input and output here.
    Tab<Point3>* ext = data.EdgeExtDir(&dirs, 0);
    ASSERT_NE(ext, nullptr);
    // A zero "both" is no expected direction but marks the case in which the two inputs must come
    // back unchanged.
    if (c.both.LengthSquared() == 0.0f) {
      EXPECT_TRUE(PointNear(dirs[0], c.d0));
      EXPECT_TRUE(PointNear(dirs[3], c.d1));
    } else {
      EXPECT_TRUE(PointNear(dirs[0], c.both));
      EXPECT_TRUE(PointNear(dirs[3], c.both));
    }
    // Local: the unit direction of the selected face edge at both its ends.
    EXPECT_TRUE(PointNear((*ext)[0], dirs[0].Normalize()));
    EXPECT_TRUE(PointNear((*ext)[1], dirs[0].Normalize()));
    EXPECT_TRUE(PointNear((*ext)[2], Point3(0, 0, 0)));
    // By cluster: both sides of the edge carry its cluster.
    data.freeBevelInfo();
    // This smooths the same table a second time. Two equal directions give the same half unit sum
    // again, so the values hold. The expected result is read from dirs after the call, not from
    // the case.
    ext = data.EdgeExtDir(&dirs, 1);
    EXPECT_TRUE(PointNear((*ext)[0], (dirs[0] + dirs[3]).Normalize()));
    // Vertex 3 belongs to face 1 but is not an end of the selected edge, so it gets no direction.
    EXPECT_TRUE(PointNear((*ext)[3], Point3(0, 0, 0)));
    EXPECT_MESH_VALID(mesh);
  }
}

TEST(MeshTempDataDirections, EdgeExtrusionNeedsDirectionsAndEdges) {
  Mesh mesh;
  BuildHinge(mesh);
  MeshTempData data(&mesh);
  Tab<Point3> none;
  EXPECT_EQ(data.EdgeExtDir(nullptr, 0), nullptr);
  EXPECT_EQ(data.EdgeExtDir(&none, 0), nullptr);
  Tab<Point3> tooFew;
  // The two faces have six sides, so a table of two entries is too short. That is an error and
  // throws, unlike a null or empty table, which answers null; the failed call must also leave no
  // cache behind.
  tooFew.SetCount(2);
  tooFew[0] = tooFew[1] = Point3(0, 0, 1);
  EXPECT_THROW(data.EdgeExtDir(&tooFew, 0), VornSDK::Util::TabOutOfRangeException);
  EXPECT_EQ(data.extrusionDirCache, nullptr);
}

// Each corner gets the sum of the outward unit perpendiculars of its two border edges: at vertex
// 5, (0, -1, 0) and (-1, 0, 0) give (-1, -1, 0). The result is deliberately longer than 1, so
// moving by it shifts each border edge by a full unit.
TEST(MeshTempDataDirections, OutlineMitersTheBorderOfTheSelection) {
  Mesh mesh;
  BuildGridWithCentreCell(mesh);
  // Separate objects, because the outline cache would otherwise hand the first table to the second
  // request.
  MeshTempData local(&mesh), byCluster(&mesh);
  Tab<Point3>* a = local.OutlineDir(0);
  Tab<Point3>* b = byCluster.OutlineDir(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->Count(), 16);
  ASSERT_EQ(b->Count(), 16);
  for (int v = 0; v < 16; ++v) {
    Point3 want(0, 0, 0);
    if (v == 5) want = Point3(-1, -1, 0);
    if (v == 6) want = Point3(1, -1, 0);
    if (v == 10) want = Point3(1, 1, 0);
    if (v == 9) want = Point3(-1, 1, 0);
    EXPECT_TRUE(PointNear((*a)[v], want)) << "vertex " << v;
    EXPECT_TRUE(PointNear((*b)[v], want)) << "vertex " << v;
  }
  // A vertex on four border edges (two selected cells meeting at a corner)
  // folds its later perpendiculars in by count.
  mesh.FaceSel().Set(0);
  // Faces 0 and 1 form the cell with corners 0, 1, 5 and 4, which touches the centre cell at
  // vertex 5 alone. The border edges meeting there are 1-5, 5-4, 5-6 and 9-5.
  mesh.FaceSel().Set(1);
  local.freeBevelInfo();
  local.Invalidate(MeshChannelSelection);
  a = local.OutlineDir(0);
  EXPECT_NEAR((*a)[5].Length(), 1.0f, 1e-5f) << "normalised after the second edge";
  EXPECT_MESH_VALID(mesh);
}

TEST(MeshTempDataDirections, OutlineOfAMeshWithoutEdgesIsZero) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0)}, {TriFace{{0, 0, 1}}, TriFace{{1, 1, 1}}});
  mesh.FaceSel().SetSize(2);
  mesh.FaceSel().SetAll();
  MeshTempData data(&mesh);
  // Both faces repeat a vertex, so the edge list is empty. The outline still has an entry for each
  // of the two vertices, whereas the mesh without vertices further down answers null.
  ASSERT_EQ(data.AdjEList()->edges.Count(), 0);
  Tab<Point3>* dirs = data.OutlineDir(0);
  ASSERT_NE(dirs, nullptr);
  ASSERT_EQ(dirs->Count(), 2);
  EXPECT_TRUE(PointNear((*dirs)[0], Point3(0, 0, 0)));
  EXPECT_TRUE(PointNear((*dirs)[1], Point3(0, 0, 0)));
  Mesh empty;
  MeshTempData none(&empty);
  EXPECT_EQ(none.OutlineDir(0), nullptr);
}

// ---- chamfer data -------------------------------------------------------------------------------

TEST(MeshChamferData, SetNumVertsKeepsOrClearsTheLimits) {
  MeshChamferData data;
  data.setNumVerts(4, true, 0);
  for (int i = 0; i < 4; ++i) {
    data.vmax[i] = 1.0f + i;
    data.vdir[i] = Point3(1, 0, 0);
  }
  data.setNumVerts(10, true, 0);
  ASSERT_EQ(data.vmax.Count(), 10);
  ASSERT_EQ(data.vdir.Count(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(data.vmax[i], i < 4 ? 1.0f + i : 0.0f) << i;
    EXPECT_TRUE(PointNear(data.vdir[i], i < 4 ? Point3(1, 0, 0) : Point3(0, 0, 0))) << i;
  }
  data.setNumVerts(10, false, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data.vmax[i], 0.0f) << i;
  // The last argument asks for spare room beyond the count, so that later growth can do without a
  // new allocation. A negative count, as tried next, empties the table.
  data.setNumVerts(12, true, 50);
  EXPECT_GE(data.vmax.Capacity(), 60);
  EXPECT_GE(data.vdir.Capacity(), 60);
  data.setNumVerts(-3, true, 0);
  EXPECT_EQ(data.vmax.Count(), 0);
}

TEST(MeshChamferData, InitToMeshSizesTheMapTablesAndMDirRefusesOtherChannels) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 2);
  mesh.setMapSupport(1);
  mesh.setNumMapVerts(1, 3);
  // Negative channels live in hmdir at index -1 - channel: channel -1 in hmdir[0] and channel -2
  // in hmdir[1].
  mesh.setMapSupport(-2);
  mesh.setNumMapVerts(-2, 2);
  MeshChamferData data;
  EXPECT_THROW(data.MDir(0), VornSDK::Util::TabOutOfRangeException) << "no map tables yet";
  data.hmdir[0].SetCount(5);  // channel -1 has no map vertices: left as it is
  data.InitToMesh(mesh);
  EXPECT_EQ(data.vdir.Count(), 6);
  EXPECT_EQ(data.NumMapDirs(), mesh.getNumMaps());
  EXPECT_EQ(data.MDir(1).Count(), 3);
  EXPECT_EQ(data.MDir(-2).Count(), 2);
  EXPECT_EQ(&data.MDir(-2), &data.hmdir[1]);
  EXPECT_EQ(data.MDir(-1).Count(), 5);
  EXPECT_EQ(data.MDir(0).Count(), 0);
  // Valid channels run from -2 to getNumMaps() - 1; the first two values are the nearest ones
  // outside at either end.
  for (int mp : {-3, mesh.getNumMaps(), 100})
    EXPECT_THROW(data.MDir(mp), VornSDK::Util::TabOutOfRangeException) << "channel " << mp;
}

TEST(MeshChamferData, DebugPrintListsWhatIsSet) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 2, 2);
  mesh.setMapSupport(1);
  mesh.setNumMapVerts(1, 3);
  MeshChamferData data;
  data.InitToMesh(mesh);
  // A vertex is listed when it has both a direction and a maximum, so vertices 2 and 3 below stay
  // out. Map vertices have no maximum, and a direction is enough. Channel 0 has nothing set and
  // gets no heading.
  data.vdir[1] = Point3(1, 0, 0);
  data.vmax[1] = 0.5f;
  data.vdir[2] = Point3(0, 1, 0);  // no limit: not listed
  data.vmax[3] = 2.0f;             // no direction: not listed
  data.MDir(1)[2] = Point3(0, 0, -1);
  VornSDK::Testing::DebugPrintCapture capture;
  MeshChamferDataDebugPrint(data, mesh.getNumMaps() + 5);  // channels it holds no table for are left out
  EXPECT_EQ(capture.Text(),
            "MeshChamferData: 4 vertices\n"
            "    Vertex   1: direction (1.000000, 0.000000, 0.000000), maximum 0.500000\n"
            "\n  Map Data, channel 1:\n"
            "    Map Vertex   2: direction (0.000000, 0.000000, -1.000000)\n");
}

// ---- without a mesh, and on broken meshes -----------------------------------------------------------

TEST(MeshTempDataUnbound, EveryGetterButTheChamferDataAnswersNull) {
  MeshTempData data;
  // The table is filled so that the null from EdgeExtDir comes from the missing mesh and not from
  // an empty table.
  Tab<Point3> dirs;
  dirs.SetCount(3);
  EXPECT_EQ(data.AdjEList(), nullptr);
  EXPECT_EQ(data.AdjFList(), nullptr);
  EXPECT_EQ(data.FaceClusters(), nullptr);
  EXPECT_EQ(data.EdgeClusters(), nullptr);
  EXPECT_EQ(data.VertexClusters(MESH_FACE), nullptr);
  EXPECT_EQ(data.ClusterNormals(MESH_EDGE), nullptr);
  EXPECT_EQ(data.ClusterCenters(MESH_FACE), nullptr);
  EXPECT_TRUE(data.ClusterTM(0).IsIdentity());
  EXPECT_EQ(data.VertexNormals(), nullptr);
  EXPECT_EQ(data.ClusterDist(MESH_FACE, 0, 1, 3), nullptr);
  EXPECT_EQ(data.SelectionDist(0, 0, 1.0f), nullptr);
  EXPECT_EQ(data.VSWeight(0, 0, 0, 1.0f, 0, 0), nullptr);
  EXPECT_EQ(data.FaceExtDir(0), nullptr);
  EXPECT_EQ(data.EdgeExtDir(&dirs, 0), nullptr);
  EXPECT_EQ(data.OutlineDir(1), nullptr);
  // Chamfer data is created without a mesh and stays empty until InitToMesh sizes it.
  EXPECT_NE(data.ChamferData(), nullptr);
  EXPECT_EQ(data.ChamferData()->vdir.Count(), 0);
  EXPECT_EQ(data.ChamferData()->mdir, nullptr);
}

class TempDataOnBrokenMeshes : public testing::TestWithParam<vorn_test::AdversarialCase> {};

// No values are checked, since broken meshes have no stated answer. A case fails when a getter
// throws or, under a memory checker, when it leaves its arrays.
TEST_P(TempDataOnBrokenMeshes, EveryItemBuildsInsideItsArrays) {
  VornSDK::Testing::DebugPrintCapture quiet;
  // "type" serves two switches at once: 0 means straight-line distances and local directions, 1
  // means distances along edges and directions by cluster.
  for (int type : {0, 1}) {
    for (DWORD level : {MESH_FACE, MESH_EDGE}) {
      Mesh mesh;
      GetParam().build(mesh);
      mesh.FaceSel().SetSize(mesh.numFaces, 1);
      for (int f = 0; f < mesh.numFaces; f += 2) mesh.FaceSel().Set(f);
      mesh.EdgeSel().SetSize(3 * mesh.numFaces, 1);
      // Steps of four over three sides per face select side 0 of face 0, side 1 of face 1, side 2
      // of face 2 and then side 0 of face 4, so each side position occurs.
      for (int e = 0; e < 3 * mesh.numFaces; e += 4) mesh.EdgeSel().Set(e);
      mesh.selLevel = static_cast<int>(level);
      MeshTempData data(&mesh);
      data.VertexClusters(level);
      data.ClusterNormals(level);
      data.ClusterTM(0);
      data.ClusterDist(level, 0, type, 4);
      data.VSWeight(type, 4, 1, 2.0f, 0.2f, 0.3f);
      data.FaceExtDir(type);
      data.OutlineDir(type);
      // Without this, EdgeExtDir below would return the table FaceExtDir left and its own code
      // would not run.
      data.freeBevelInfo();
      Tab<Point3> dirs;
      dirs.SetCount(3 * mesh.numFaces);
      for (int i = 0; i < dirs.Count(); ++i) dirs[i] = Point3(0, i % 3 == 0 ? 1.0f : 0.0f, 1);
      data.EdgeExtDir(&dirs, type);
      data.ChamferData()->InitToMesh(mesh);
      MeshChamferDataDebugPrint(*data.ChamferData(), mesh.getNumMaps());
      // Frees whatever the masks can reach, and the call after it builds the clusters and normals
      // again from nothing.
      data.Invalidate(0xFF);
      data.ClusterNormals(level);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, TempDataOnBrokenMeshes, testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<vorn_test::AdversarialCase>& info) {
                           // GoogleTest puts this name into the test's own, so the case names must
                           // be unique and made of letters, digits and underscores.
                           return info.param.name;
                         });

}  // namespace
