// The render normals of a Mesh: the lazy check and its partial rebuild of
// moved vertices, the flat render-normal array and the display's normal
// index offsets, the build state and the corner-angle switch, explicit
// normals, the accessors and their placeholders, and the generator the mesh
// keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "heap.h"
#include "interface_ids.h"
#include "mesh.h"
#include "mesh/record_arrays.h"
#include "mesh_display.h"
#include "mesh_doubles.h"
#include "mesh_shapes.h"
#include "normal_generator.h"
#include "thread_tools.h"
#include "normal_settings.h"

namespace {

using vorn_test::BuildCube;
using vorn_test::BuildFan;
using vorn_test::BuildGeodesicSphere;
using vorn_test::BuildMesh;
using vorn_test::SphereStyle;
using vorn_test::TriFace;
using ThreadTools = VornSDK::PerformanceTools::ThreadTools;

// Tolerance for the unit-length checks alone. Comparisons between two builds use exact equality,
// since a partial rebuild or another thread count must give the very same floats.
constexpr float kTol = 1e-5f;

class RenderNormalsTest : public vorn_test::NormalSettingsTest {};

// The dynamic_cast gives null when the interface is missing or of another type;
// IndexStepFollowsTheDisplaysLegacyFlag asserts that it is not. The other tests use the result to
// switch legacyNormals on the mesh's own display object.
VornGraphics::IMeshInternal* Display(Mesh& mesh) {
  return dynamic_cast<VornGraphics::IMeshInternal*>(mesh.GetInterface(MESH_DISPLAY_INTERFACE_ID));
}

// Every render normal of every vertex, and the flat array, equal bit for bit.
void ExpectSameNormals(Mesh& a, Mesh& b, bool compareFlat) {
  // An ASSERT here leaves only this helper, not the test that called it. A caller that loops has
  // to look at HasFatalFailure itself, as the out-of-memory test does.
  ASSERT_EQ(a.numVerts, b.numVerts);
  for (int v = 0; v < a.numVerts; ++v) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    const RVertex* ra = a.getRVertPtr(v);
    const RVertex* rb = b.getRVertPtr(v);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    // The counts must agree before the loop below, which indexes both lists with the count of the
    // first mesh.
    ASSERT_EQ(ra->NormalCount(), rb->NormalCount());
    for (int i = 0; i < ra->NormalCount(); ++i) {
      EXPECT_EQ(ra->Normal(i)->normal, rb->Normal(i)->normal);
      EXPECT_EQ(ra->Normal(i)->smoothGroups, rb->Normal(i)->smoothGroups);
      EXPECT_EQ(ra->Normal(i)->materialId, rb->Normal(i)->materialId);
    }
  }
  // Both pointers are dereferenced, so both meshes must already hold face normals, that is, have
  // been through checkNormals(1) or buildNormals.
  for (int f = 0; f < a.numFaces; ++f) ASSERT_EQ(*a.getFaceNormalPtr(f), *b.getFaceNormalPtr(f));
  // Callers pass false when one mesh was built through the display's offsets: that path leaves
  // flatNormals null, and the ASSERT_NE below would fail.
  if (!compareFlat) return;
  ASSERT_EQ(a.numFlatNormals, b.numFlatNormals);
  ASSERT_NE(a.flatNormals, nullptr);
  ASSERT_NE(b.flatNormals, nullptr);
  for (int v = 0; v < a.numVerts; ++v) ASSERT_EQ(a.flatNormalStart[v], b.flatNormalStart[v]);
  for (int i = 0; i < a.numFlatNormals; ++i) ASSERT_EQ(a.flatNormals[i], b.flatNormals[i]) << "entry " << i;
}

// The flat array lays out every vertex's render normals at the prefix sum
// of the counts before it, and holds one entry more.
void ExpectFlatLayout(Mesh& mesh) {
  // Running sum of the counts so far. On a hard-edged cube with three normals at each corner,
  // vertex 0 starts at 0, vertex 1 at 3 and vertex 7 at 21, and the sum ends at 24.
  int total = 0;
  ASSERT_EQ(mesh.flatNormalStart.Count(), mesh.numVerts);
  for (int v = 0; v < mesh.numVerts; ++v) {
    ASSERT_EQ(mesh.flatNormalStart[v], total);
    const RVertex& r = mesh.getRVert(v);
    for (int i = 0; i < r.NormalCount(); ++i) ASSERT_EQ(mesh.flatNormals[total + i], r.Normal(i)->normal);
    total += r.NormalCount();
  }
  EXPECT_EQ(mesh.numFlatNormals, total);
}

// The moved vertices and every vertex of a face around one of them.
std::vector<int> OneRing(const Mesh& mesh, const std::vector<int>& moved) {
  // A set drops duplicates and yields ascending order. Tests compare the result with rebuiltVerts
  // element by element, so they also require that list to be sorted and to name each vertex once.
  std::set<int> ring(moved.begin(), moved.end());
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& face = mesh.faces[f];
    bool touches = false;
    for (int k = 0; k < 3; ++k) touches |= std::count(moved.begin(), moved.end(), static_cast<int>(face.v[k])) > 0;
    // A face without a moved corner keeps its normal, so it adds nothing to the ring, even if it
    // shares a vertex with a face that does.
    if (!touches) continue;
    for (int k = 0; k < 3; ++k) ring.insert(static_cast<int>(face.v[k]));
  }
  return {ring.begin(), ring.end()};
}

// Moves each listed vertex a little and invalidates it, as an editing tool
// moving single vertices does.
void MoveSomeVertices(Mesh& mesh, const std::vector<int>& moved) {
  for (int v : moved) {
    // The shift depends on the index, so moved neighbours do not travel as one rigid piece: vertex
    // 5 moves by (0.15, -0.04, 0.06), vertex 3 by (0.05, -0.04, 0.06). It is also repeatable, so a
    // second mesh reaches exactly the same positions.
    mesh.verts[v] += Point3(0.05 * (v % 3 + 1), -0.04, 0.03 * (v % 2 + 1));
    // Marks this one vertex and leaves the mesh with a pending partial update. It also resets
    // renderNormalMode to 0, so afterwards the mode no longer tells how the existing normals were
    // weighted.
    mesh.InvalidateVertexCache(v);
  }
}

// Copies the table into a vector so that gtest can compare it whole and print its elements on
// failure.
std::vector<int> Tabbed(const Tab<int>& tab) {
  std::vector<int> out;
  for (int i = 0; i < tab.Count(); ++i) out.push_back(tab[i]);
  return out;
}

// ---- the lazy check ---------------------------------------------------------------

TEST_F(RenderNormalsTest, FreshCheckBuildsFaceAndRenderNormalsAndTheFlatArray) {
  for (const bool angles : {false, true}) {
    SCOPED_TRACE(angles ? "angles" : "no angles");
    GetVertexNormalsControl()->SetUseFaceAngles(angles);
    Mesh mesh;
    BuildCube(mesh, true);
    // Set by hand so that the flag check below proves that the build clears it; otherwise it could
    // pass just because the flag was never on.
    mesh.meshFlags |= MeshFlagFaceBacksValid;
    mesh.checkNormals(1);
    EXPECT_NE(mesh.getFaceNormalPtr(0), nullptr);
    // The mode records how the normals were built: 0 for not built, 1 without corner angles, 2
    // with them. The lazy check compares it with the current switch.
    EXPECT_EQ(mesh.renderNormalMode, angles ? 2 : 1);
    EXPECT_EQ(mesh.meshFlags & (MeshFlagRenderNormalsInvalid | MeshFlagPartialNormalUpdate |
                                MeshFlagFaceNormalsInvalid | MeshFlagFaceBacksValid),
              0u);
    ASSERT_NE(mesh.flatNormals, nullptr);
    // Eight corners with three normals each, one for each cube side that meets there: 8 * 3 = 24.
    EXPECT_EQ(mesh.numFlatNormals, 24);
    ExpectFlatLayout(mesh);
    for (int f = 0; f < mesh.numFaces; ++f) EXPECT_FALSE(mesh.faces[f].flags & FaceRebuildNormals);
    // The list of rebuilt vertices belongs to partial rebuilds. A full build leaves it empty, and
    // other tests rely on that to tell which path was taken.
    EXPECT_EQ(mesh.rebuiltVerts.Count(), 0);
  }
}

TEST_F(RenderNormalsTest, FlippingTheAngleSwitchRebuildsOnce) {
  GetVertexNormalsControl()->SetUseFaceAngles(true);
  Mesh mesh;
  BuildFan(mesh, {1, 1, 1, 1, 1}, {}, true);
  mesh.checkNormals(1);
  ASSERT_EQ(mesh.renderNormalMode, 2);
  // The fan's faces share one group, so the apex has a single normal and it lives in firstNormal.
  // With several normals the values would be in moreNormals instead.
  Point3& apex = mesh.getRVertPtr(0)->firstNormal.normal;
  const Point3 weighted = apex;

  apex = Point3(7, 7, 7);  // a marker that only a rebuild removes
  mesh.checkNormals(1);
  EXPECT_EQ(apex, Point3(7, 7, 7));

  GetVertexNormalsControl()->SetUseFaceAngles(false);
  // Nothing was invalidated here. The stored mode 2 no longer matches the switch, and that alone
  // must trigger the rebuild.
  mesh.checkNormals(1);
  EXPECT_EQ(mesh.renderNormalMode, 1);
  const Point3 unweighted = mesh.getRVertPtr(0)->firstNormal.normal;
  EXPECT_NE(unweighted, weighted);
  EXPECT_NEAR(unweighted.Length(), 1.0f, kTol);

  // A second marker, set after the switch has been taken in. If it survives the next check, the
  // mode was updated and the mesh is not rebuilt on each call.
  mesh.getRVertPtr(0)->firstNormal.normal = Point3(7, 7, 7);
  mesh.checkNormals(1);
  EXPECT_EQ(mesh.getRVertPtr(0)->firstNormal.normal, Point3(7, 7, 7));
}

TEST_F(RenderNormalsTest, CheckWithoutIllumOnlyProvidesStorage) {
  Mesh mesh;
  BuildCube(mesh, true);
  // With 0 the check provides render vertices but computes nothing: the counts stay 0, there are
  // no face normals and no flat array, and the mode still says not built.
  mesh.checkNormals(0);
  EXPECT_NE(mesh.getRVertPtr(7), nullptr);
  EXPECT_EQ(mesh.getRVertPtr(7)->NormalCount(), 0);
  EXPECT_EQ(mesh.getFaceNormalPtr(0), nullptr);
  EXPECT_EQ(mesh.flatNormals, nullptr);
  EXPECT_EQ(mesh.renderNormalMode, 0);
}

TEST_F(RenderNormalsTest, GeometryChangeRebuildsAlthoughAnExplicitNormalKeepsTheRenderVertices) {
  Mesh mesh, reference;
  BuildCube(mesh, true);
  mesh.checkNormals(1);
  mesh.setNormal(0, Point3(0, 0, 1));
  mesh.verts[7] = Point3(1.5, 1.2, 1.1);
  // The render vertices stay in place after this, so their mere presence must not be taken as a
  // sign that the normals are current.
  mesh.InvalidateGeomCache();
  ASSERT_NE(mesh.getRVertPtr(0), nullptr);  // kept for the explicit normal
  mesh.checkNormals(1);

  BuildCube(reference, true);
  reference.verts[7] = Point3(1.5, 1.2, 1.1);
  reference.checkNormals(1);
  // Starts at 1 because vertex 0 holds an explicit normal in one mesh and computed ones in the
  // other; it is checked on its own below.
  for (int v = 1; v < 8; ++v) {
    const RVertex& a = mesh.getRVert(v);
    const RVertex& b = reference.getRVert(v);
    ASSERT_EQ(a.NormalCount(), b.NormalCount());
    for (int i = 0; i < a.NormalCount(); ++i) EXPECT_EQ(a.Normal(i)->normal, b.Normal(i)->normal) << v;
  }
  EXPECT_EQ(mesh.getNormal(0), Point3(0, 0, 1));
  ExpectFlatLayout(mesh);
}

// ---- the partial rebuild -------------------------------------------------------------

enum class Shape { ClosedFan, HardCube, PatchSphere };

// Deterministic: two calls with the same shape give equal meshes, which lets a test compare a
// partially rebuilt mesh with a separately built one.
void BuildShape(Mesh& mesh, Shape shape) {
  switch (shape) {
    case Shape::ClosedFan: BuildFan(mesh, {1, 1, 2, 2, 2, 4}, {0, 1, 1, 0, 0, 2}, true); break;
    case Shape::HardCube: BuildCube(mesh, true); break;
    case Shape::PatchSphere: BuildGeodesicSphere(mesh, 6, SphereStyle::Patches); break;
  }
}

struct PartialCase {
  const char* name;
  Shape shape;
  std::vector<int> moved;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }

class PartialRebuildTest : public RenderNormalsTest, public ::testing::WithParamInterface<PartialCase> {
 protected:
  // Builds the shape, moves the vertices and invalidates them one by one.
  void MoveVertices(Mesh& mesh, bool buildFirst) {
    BuildShape(mesh, GetParam().shape);
    if (buildFirst) mesh.checkNormals(1);
    MoveSomeVertices(mesh, GetParam().moved);
  }
};

TEST_P(PartialRebuildTest, TouchesExactlyTheMovedVerticesAndTheirNeighbours) {
  for (const bool angles : {false, true}) {
    SCOPED_TRACE(angles ? "angles" : "no angles");
    GetVertexNormalsControl()->SetUseFaceAngles(angles);
    Mesh mesh;
    MoveVertices(mesh, true);
    // Moving a vertex changes the normals of its faces, and these feed the render normals of each
    // of their corners. The ring is therefore the smallest set that has to be rebuilt.
    const std::vector<int> ring = OneRing(mesh, GetParam().moved);
    const Point3 poison(5, 5, 5);
    std::vector<bool> inRing(static_cast<std::size_t>(mesh.numVerts), false);
    for (int v : ring) inRing[v] = true;
    for (int v = 0; v < mesh.numVerts; ++v) {
      RVertex* r = mesh.getRVertPtr(v);
      if (inRing[v]) continue;
      // The poison is a trace that a rebuild would wipe, since rebuilding a vertex zeroes
      // displayData. The max of 1 also marks the first slot of a vertex that has no normals.
      for (int i = 0; i < std::max(1, r->NormalCount()); ++i) r->Normal(i)->displayData = poison;
      // The flat entries outside the ring are poisoned as well, so a refresh that copied the whole
      // array instead of just the ring's slots would show up below.
      for (int i = 0; i < r->NormalCount(); ++i) mesh.flatNormals[mesh.flatNormalStart[v] + i] = poison;
    }

    mesh.checkNormals(1);
    // Exact equality works in both directions: a missing neighbour would keep a stale normal, and
    // an extra vertex would mean needless work.
    EXPECT_EQ(Tabbed(mesh.rebuiltVerts), ring);
    EXPECT_EQ(mesh.meshFlags & (MeshFlagPartialNormalUpdate | MeshFlagRenderNormalsInvalid), 0u);
    for (int v = 0; v < mesh.numVerts; ++v) {
      SCOPED_TRACE(v);
      EXPECT_FALSE(mesh.vertFlags[v] & VertFlagRenderNormalInvalid);
      const RVertex& r = mesh.getRVert(v);
      for (int i = 0; i < r.NormalCount(); ++i) {
        // Inside the ring the zeroed value proves the rebuild; outside it the surviving poison
        // proves that the vertex was left alone.
        EXPECT_EQ(r.Normal(i)->displayData, inRing[v] ? Point3() : poison);
        const Point3& flat = mesh.flatNormals[mesh.flatNormalStart[v] + i];
        EXPECT_EQ(flat, inRing[v] ? r.Normal(i)->normal : poison);
      }
    }
    // The faces that use a moved vertex are listed and marked.
    for (int i = 0; i < mesh.rebuiltFaces.Count(); ++i) EXPECT_TRUE(mesh.rebuiltFaceMarks[mesh.rebuiltFaces[i]]);
  }
}

// Runs the partial and the full build on different thread counts, 1 against 5 and then 5 against
// 1, so a result that depends on how the work is split would differ.
TEST_P(PartialRebuildTest, EqualsAFullRebuildForEveryThreadBudget) {
  for (const bool angles : {false, true}) {
    for (const int threads : {1, 5}) {
      SCOPED_TRACE(std::string(angles ? "angles" : "no angles") + ", threads " + std::to_string(threads));
      GetVertexNormalsControl()->SetUseFaceAngles(angles);
      ThreadTools::SetNumberOfThreads(threads);
      Mesh partial, full;
      MoveVertices(partial, true);
      partial.checkNormals(1);
      // Guards the comparison: a full rebuild leaves this list empty, so without the check the
      // test would pass even if the partial path were never taken.
      ASSERT_GT(partial.rebuiltVerts.Count(), 0);
      MoveVertices(full, false);
      ThreadTools::SetNumberOfThreads(6 - threads);
      full.checkNormals(1);
      ExpectSameNormals(partial, full, true);
    }
  }
}

// A check without illumination may not consume the pending update. If it cleared the marks, the
// later check would find nothing to do and the old normals would stay.
TEST_P(PartialRebuildTest, CheckWithoutIllumKeepsThePendingUpdate) {
  Mesh mesh, full;
  MoveVertices(mesh, true);
  mesh.checkNormals(0);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagPartialNormalUpdate);
  for (int v : GetParam().moved) EXPECT_TRUE(mesh.vertFlags[v] & VertFlagRenderNormalInvalid);
  mesh.checkNormals(1);
  EXPECT_EQ(Tabbed(mesh.rebuiltVerts), OneRing(mesh, GetParam().moved));
  MoveVertices(full, false);
  full.checkNormals(1);
  ExpectSameNormals(mesh, full, true);
}

TEST_P(PartialRebuildTest, DisplayOffsetsPathAlsoRebuildsPartially) {
  Mesh mesh, full;
  MoveVertices(mesh, false);
  // With the flag off, the index step fills only flatNormalStart and numFlatNormals and keeps no
  // flat copy. A partial rebuild must still work, with no array to refresh.
  Display(mesh)->legacyNormals = false;
  mesh.InvalidateTopologyCache();
  mesh.checkNormals(1);
  EXPECT_EQ(mesh.flatNormals, nullptr);
  for (int v : GetParam().moved) {
    // A second move, on top of the one made before the first build, so that this check has just
    // these vertices pending.
    mesh.verts[v] += Point3(0.01, 0.02, 0.03);
    mesh.InvalidateVertexCache(v);
  }
  mesh.checkNormals(1);
  EXPECT_EQ(Tabbed(mesh.rebuiltVerts), OneRing(mesh, GetParam().moved));
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_FALSE(mesh.vertFlags[v] & VertFlagRenderNormalInvalid);

  MoveVertices(full, false);
  // Applied after the first shift, in the same order as on the other mesh. Float addition rounds
  // at each step, so one combined shift could end in slightly different positions and break the
  // exact comparison.
  for (int v : GetParam().moved) full.verts[v] += Point3(0.01, 0.02, 0.03);
  full.checkNormals(1);
  ExpectSameNormals(mesh, full, false);
  int total = 0;
  for (int v = 0; v < mesh.numVerts; ++v) {
    // The offsets must be right for the whole mesh, although only the ring was rebuilt.
    ASSERT_EQ(mesh.flatNormalStart[v], total);
    total += mesh.getRVert(v).NormalCount();
  }
  EXPECT_EQ(mesh.numFlatNormals, total);
}

TEST_P(PartialRebuildTest, WithoutAnArrayToRefreshEverythingIsRebuilt) {
  // Built through the display's offsets, which keep no flat array; then the
  // display goes back to the flat array. The partial path has nothing to
  // refresh, so the neighbours of the moved vertices must come from a full
  // rebuild rather than keep their old normals.
  Mesh mesh, full;
  BuildShape(mesh, GetParam().shape);
  Display(mesh)->legacyNormals = false;
  mesh.checkNormals(1);
  ASSERT_EQ(mesh.flatNormals, nullptr);
  // The switch back comes after the build, so the mesh now expects a flat array that does not
  // exist.
  Display(mesh)->legacyNormals = true;
  for (int v : GetParam().moved) {
    // The same shift as in MoveSomeVertices, so the reference mesh made by MoveVertices below ends
    // up at identical positions.
    mesh.verts[v] += Point3(0.05 * (v % 3 + 1), -0.04, 0.03 * (v % 2 + 1));
    mesh.InvalidateVertexCache(v);
  }
  mesh.checkNormals(1);
  // Empty after a full rebuild; a partial one would have listed the ring here.
  EXPECT_EQ(mesh.rebuiltVerts.Count(), 0);
  MoveVertices(full, false);
  full.checkNormals(1);
  ExpectSameNormals(mesh, full, true);
  ExpectFlatLayout(mesh);
}

// The cases cover a vertex shared by the whole fan, one at its rim, one and two hard corners, and
// vertices spread over a smooth sphere, so that both single and separate rings are tested.
INSTANTIATE_TEST_SUITE_P(Shapes, PartialRebuildTest,
                         ::testing::Values(PartialCase{"FanApex", Shape::ClosedFan, {0}},
                                           PartialCase{"FanRim", Shape::ClosedFan, {3}},
                                           PartialCase{"CubeCorner", Shape::HardCube, {7}},
                                           PartialCase{"CubeTwoCorners", Shape::HardCube, {0, 6}},
                                           PartialCase{"SphereSeam", Shape::PatchSphere, {0, 5}},
                                           PartialCase{"SphereSpread", Shape::PatchSphere, {40, 41, 300, 361}}),
                         [](const ::testing::TestParamInfo<PartialCase>& info) {
                           // The name becomes part of the test's name, so gtest requires it to be
                           // unique and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(RenderNormalsTest, PartialFlatRefreshFallsBackWhenACountGrew) {
  // Smoothing groups changed under a per-vertex update: the last vertex now
  // has more normals than its slots in the flat array.
  Mesh mesh;
  BuildCube(mesh, true);
  mesh.checkNormals(1);
  // Each of the 12 faces gets a group bit of its own, so no two faces share a normal any more and
  // a corner needs one for each face that uses it. Corner 7 had three slots, 21 to 23, at the very
  // end of the array.
  for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].smGroup = 1u << f;
  mesh.verts[7] = Point3(1.1, 1.1, 1.1);
  mesh.InvalidateVertexCache(7);
  mesh.checkNormals(1);
  // More than the three slots the corner had, so refreshing in place would write past the end of
  // the 24 entries. The layout check below then requires offsets and entries that fit the new
  // counts.
  EXPECT_GT(mesh.getRVert(7).NormalCount(), 3);
  ExpectFlatLayout(mesh);
}

TEST_F(RenderNormalsTest, FacesNamingNoVertexDoNotStopAPartialRebuild) {
  Mesh mesh;
  // There are four vertices, so corner 9 and corner 0x7FFFFFFF name none. The other two corners of
  // those faces are valid and still take part in the ring.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)},
            {TriFace{{0, 1, 2}}, TriFace{{1, 3, 2}}, TriFace{{3, 9, 2}}, TriFace{{0x7FFFFFFF, 3, 1}}});
  mesh.checkNormals(1);
  ExpectFlatLayout(mesh);
  mesh.verts[3] = Point3(1, 1, 0.25);
  mesh.InvalidateVertexCache(3);
  mesh.checkNormals(1);
  // Vertex 3 is in the last three faces, whose valid corners are 1, 2 and 3. Vertex 0 is only in
  // the first face and stays out, as do the two indices that name no vertex.
  EXPECT_EQ(Tabbed(mesh.rebuiltVerts), (std::vector<int>{1, 2, 3}));
  ExpectFlatLayout(mesh);
  EXPECT_NEAR(mesh.getNormal(3).Length(), 1.0f, kTol);
}

TEST_F(RenderNormalsTest, RunningOutOfMemoryAnywhereLeavesAMeshTheNextCheckRepairs) {
  // Every allocation of a full build and of a partial one is made to fail
  // in turn; the failure escapes as the allocator's exception, and the next
  // check gives the normals of an undisturbed build.
  Mesh reference;
  BuildGeodesicSphere(reference, 2, SphereStyle::Faceted);
  reference.verts[3] += Point3(0.1, 0, 0);
  reference.checkNormals(1);
  for (const bool partial : {false, true}) {
    bool failed = true;
    // Fails allocation 1, then 2, and so on, until a check needs fewer than n allocations and
    // completes. The limit only stops a check that would fail forever.
    for (int n = 1; failed && n < 500; ++n) {
      SCOPED_TRACE(std::string(partial ? "partial" : "full") + ", allocation " + std::to_string(n));
      Mesh mesh;
      BuildGeodesicSphere(mesh, 2, SphereStyle::Faceted);
      // Building first turns the next check into a partial rebuild; without this the same check
      // builds everything. Both variants end at the reference's positions.
      if (partial) mesh.checkNormals(1);
      mesh.verts[3] += Point3(0.1, 0, 0);
      mesh.InvalidateVertexCache(3);
      failed = false;
      // Armed right before the check, so that n counts the allocations of the check and not those
      // of building the sphere.
      VornSDK::Testing::FailNthAllocation(n);
      try {
        mesh.checkNormals(1);
      } catch (const UtilOutOfMemoryException&) {
        failed = true;
      }
      // On the last round the failure has not been triggered yet. It has to be disarmed, or it
      // could hit the repairing check or the comparison below.
      VornSDK::Testing::ClearAllocationFailure();
      mesh.checkNormals(1);
      ExpectSameNormals(mesh, reference, true);
      // The helper's assertions do not end this test, so the loop stops here instead of repeating
      // the same failure for hundreds of rounds.
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    // Still true only if all 499 rounds threw, in which case the later allocations were never
    // reached.
    EXPECT_FALSE(failed) << "a check that never completed";
  }
}

// A sphere of moved vertices whose normals a fresh mesh with the same
// positions and faces must reproduce bit for bit.
void ExpectSameAsAFreshBuild(Mesh& mesh) {
  Mesh fresh;
  fresh = mesh;
  // Uses the angle switch as it stands now, so a caller must not flip it between building its mesh
  // and calling this.
  fresh.checkNormals(1);
  ExpectSameNormals(mesh, fresh, true);
}

TEST_F(RenderNormalsTest, AMovedVertexAfterTheSwitchFlippedStillRebuildsEveryVertex) {
  for (const bool from : {true, false}) {
    SCOPED_TRACE(from ? "weighted, then not" : "unweighted, then weighted");
    GetVertexNormalsControl()->SetUseFaceAngles(from);
    Mesh mesh;
    BuildGeodesicSphere(mesh, 6, SphereStyle::Patches);
    mesh.checkNormals(1);
    GetVertexNormalsControl()->SetUseFaceAngles(!from);
    // The hard case: the move resets the mode to 0, so the old weighting can no longer be read
    // from it. Rebuilding only the ring of vertex 3 would leave the other vertices with normals of
    // the former weighting.
    MoveSomeVertices(mesh, {3});
    ASSERT_EQ(mesh.renderNormalMode, 0) << "the moved vertex cleared the build state";

    mesh.checkNormals(1);

    EXPECT_EQ(mesh.renderNormalMode, from ? 1 : 2);
    ExpectSameAsAFreshBuild(mesh);
  }
}

TEST_F(RenderNormalsTest, BuildNormalsAfterTheSwitchFlippedRebuildsEveryVertex) {
  for (const bool from : {true, false}) {
    for (const bool moved : {false, true}) {
      SCOPED_TRACE(std::string(from ? "weighted, then not" : "unweighted, then weighted") +
                   (moved ? ", one vertex moved" : ""));
      GetVertexNormalsControl()->SetUseFaceAngles(from);
      Mesh mesh;
      BuildGeodesicSphere(mesh, 6, SphereStyle::Patches);
      mesh.checkNormals(1);
      GetVertexNormalsControl()->SetUseFaceAngles(!from);
      if (moved) MoveSomeVertices(mesh, {3});

      // Builds directly, without the lazy check deciding whether anything is stale, yet it must
      // still notice that the switch differs from the weighting of the existing normals.
      mesh.buildNormals();

      EXPECT_EQ(mesh.renderNormalMode, from ? 1 : 2);
      ExpectSameAsAFreshBuild(mesh);
      // A later lazy check finds nothing stale and keeps what was built.
      mesh.checkNormals(1);
      ExpectSameAsAFreshBuild(mesh);
    }
  }
}

TEST_F(RenderNormalsTest, BuildNormalsWithAPendingUpdateEqualsAFreshBuild) {
  for (const bool angles : {false, true}) {
    SCOPED_TRACE(angles ? "angles" : "no angles");
    GetVertexNormalsControl()->SetUseFaceAngles(angles);
    Mesh mesh;
    BuildGeodesicSphere(mesh, 6, SphereStyle::Patches);
    mesh.checkNormals(1);
    MoveSomeVertices(mesh, {5, 40});

    mesh.buildNormals();

    EXPECT_EQ(mesh.meshFlags & (MeshFlagPartialNormalUpdate | MeshFlagRenderNormalsInvalid), 0u);
    EXPECT_EQ(Tabbed(mesh.rebuiltVerts), OneRing(mesh, {5, 40})) << "taken in as the lazy check takes it";
    ExpectSameAsAFreshBuild(mesh);
  }
}

TEST_F(RenderNormalsTest, BuildNormalsRebuildsEverythingWhenAPendingUpdateCannotBeTakenIn) {
  Mesh mesh;
  BuildGeodesicSphere(mesh, 6, SphereStyle::Patches);
  mesh.checkNormals(1);
  // No flat array to refresh part of.
  VornMeshDetail::FreeArrayAndNull(mesh.flatNormals);
  // Set to zero together with the freed array, so that the count does not promise entries that are
  // gone.
  mesh.numFlatNormals = 0;
  MoveSomeVertices(mesh, {7});
  mesh.buildNormals();
  ExpectSameAsAFreshBuild(mesh);
}

TEST_F(RenderNormalsTest, AGeometryChangeKeepsTheRenderVertexArrayOfAnUnchangedVertexCount) {
  Mesh mesh;
  BuildGeodesicSphere(mesh, 6, SphereStyle::Patches);
  mesh.checkNormals(1);
  const RVertex* array = mesh.getRVertPtr(0);
  // Doubling alone would leave the normals' directions unchanged. The shift of 0 to 4 along z, by
  // index, distorts the surface, so normals that were kept by mistake would differ from a fresh
  // build.
  for (int v = 0; v < mesh.numVerts; ++v) mesh.verts[v] = mesh.verts[v] * 2.0f + Point3(0, 0, v % 5);
  mesh.InvalidateGeomCache();
  EXPECT_EQ(mesh.getRVertPtr(0), array) << "kept, not freed and made again";
  EXPECT_TRUE(mesh.meshFlags & MeshFlagRenderNormalsInvalid);
  mesh.checkNormals(1);
  // The same address after the rebuild shows that the existing array was filled again in place.
  EXPECT_EQ(mesh.getRVertPtr(0), array);
  ExpectSameAsAFreshBuild(mesh);

  mesh.setNumVerts(mesh.numVerts + 1, 1);
  EXPECT_EQ(mesh.getRVertPtr(0), nullptr) << "another vertex count frees them";
}

TEST_F(RenderNormalsTest, AGeometryChangeWhilePendingRecomputesEveryFaceNormal) {
  Mesh mesh;
  BuildGeodesicSphere(mesh, 6, SphereStyle::Patches);
  mesh.checkNormals(1);
  // Leaves a partial update pending for vertex 2. If the check handled only that, the faces around
  // vertex 30, moved below, would keep their old normals.
  MoveSomeVertices(mesh, {2});
  // Moved without a vertex invalidation of its own: the geometry
  // invalidation that follows speaks for it.
  mesh.verts[30] += Point3(0.1, 0.1, 0.1);
  mesh.InvalidateGeomCache();
  mesh.checkNormals(1);
  Mesh fresh;
  fresh = mesh;
  fresh.checkNormals(1);
  for (int f = 0; f < mesh.numFaces; ++f) ASSERT_EQ(*mesh.getFaceNormalPtr(f), *fresh.getFaceNormalPtr(f)) << f;
}

TEST_F(RenderNormalsTest, LargeMeshesGiveTheSameNormalsOnAnyNumberOfThreads) {
  // Big enough that every pass is cut into blocks for several threads.
  for (const bool angles : {false, true}) {
    GetVertexNormalsControl()->SetUseFaceAngles(angles);
    Mesh reference;
    BuildGeodesicSphere(reference, 40, SphereStyle::Patches);
    // The single-threaded build is the reference for the others, as no work is divided there.
    ThreadTools::SetNumberOfThreads(1);
    reference.checkNormals(1);
    for (const int threads : {3, 0}) {
      SCOPED_TRACE(std::string(angles ? "angles" : "no angles") + ", threads " + std::to_string(threads));
      ThreadTools::SetNumberOfThreads(threads);
      Mesh mesh;
      BuildGeodesicSphere(mesh, 40, SphereStyle::Patches);
      mesh.checkNormals(1);
      ExpectSameNormals(mesh, reference, true);
      // And a partial rebuild of many scattered vertices there.
      std::vector<int> moved;
      // Takes each 97th vertex from 11 on: 11, 108, 205 and so on. The rings are scattered over
      // the mesh, so the rebuilt vertices fall into many blocks.
      for (int v = 11; v < mesh.numVerts; v += 97) moved.push_back(v);
      MoveSomeVertices(mesh, moved);
      mesh.checkNormals(1);
      EXPECT_EQ(Tabbed(mesh.rebuiltVerts), OneRing(mesh, moved));
      ExpectSameAsAFreshBuild(mesh);
    }
  }
}

// ---- builders, build state and the index step ------------------------------------------

TEST_F(RenderNormalsTest, BuildNormalsRecordsTheStateButBuildRenderNormalsDoesNot) {
  Mesh mesh;
  BuildCube(mesh, false);
  // Computes the render normals but leaves mode 0 and the invalid flag, so for the lazy check the
  // mesh still counts as not built.
  mesh.buildRenderNormals();
  EXPECT_EQ(mesh.renderNormalMode, 0);
  EXPECT_TRUE(mesh.meshFlags & MeshFlagRenderNormalsInvalid);
  EXPECT_EQ(mesh.flatNormals, nullptr);
  EXPECT_EQ(mesh.getRVert(0).NormalCount(), 1);  // groups only: one normal
  mesh.buildNormals();
  EXPECT_NE(mesh.renderNormalMode, 0);
  EXPECT_EQ(mesh.meshFlags & (MeshFlagRenderNormalsInvalid | MeshFlagPartialNormalUpdate), 0u);
  ExpectFlatLayout(mesh);
}

TEST_F(RenderNormalsTest, IndexStepFollowsTheDisplaysLegacyFlag) {
  Mesh mesh;
  BuildCube(mesh, true);
  VornGraphics::IMeshInternal* display = Display(mesh);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->legacyNormals);
  mesh.checkNormals(1);
  ASSERT_NE(mesh.flatNormals, nullptr);

  display->legacyNormals = false;
  // Makes the next check rebuild, and with it run the index step that follows the new flag.
  mesh.InvalidateGeomCache();
  mesh.checkNormals(1);
  EXPECT_EQ(mesh.flatNormals, nullptr);  // not kept in step on this path
  EXPECT_EQ(mesh.numFlatNormals, 24);
  // Three normals at each corner, so the offsets are 0, 3, 6 and so on up to 21, the same as with
  // a flat array.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(mesh.flatNormalStart[v], 3 * v);

  display->legacyNormals = true;
  mesh.InvalidateGeomCache();
  mesh.checkNormals(1);
  ASSERT_NE(mesh.flatNormals, nullptr);
  ExpectFlatLayout(mesh);
}

TEST_F(RenderNormalsTest, FlatArrayFollowsCountsThatTheOffsetsPathChanged) {
  // The offsets path sets numFlatNormals for more normals than the flat
  // array was made for; the next flat build must not write them into it.
  Mesh mesh;
  BuildCube(mesh, true);
  mesh.checkNormals(1);
  ASSERT_EQ(mesh.numFlatNormals, 24);
  // Separate groups raise the count from 24 to 12 faces * 3 corners = 36, while the vertex count,
  // and so the size of the offset table, stays the same.
  for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].smGroup = 1u << f;
  VornGraphics::IMeshInternal* display = Display(mesh);
  display->legacyNormals = false;
  mesh.InvalidateGeomCache();
  mesh.checkNormals(1);
  EXPECT_EQ(mesh.numFlatNormals, 36);
  display->legacyNormals = true;
  mesh.InvalidateGeomCache();
  mesh.checkNormals(1);
  ExpectFlatLayout(mesh);
}

TEST_F(RenderNormalsTest, NormalIndexOffsetsArePrefixSumsOfTheCounts) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {});
  INormalDataGenerator* gen = mesh.GetNormalDataGenerator();
  // Only allocates the render vertices. The counts are written by hand below, so the offsets are
  // tested apart from any normal computation.
  gen->AllocRVerts(3);
  const int counts[3] = {1, 3, 2};
  for (int v = 0; v < 3; ++v) {
    RVertex* r = gen->GetRVertex(v);
    // The low bits of flags hold the number of normals. A single one lives in firstNormal, so only
    // larger counts get a list.
    r->flags = static_cast<DWORD>(counts[v]);
    if (counts[v] > 1) r->moreNormals = new RNormal[counts[v]]();
    mesh.vertFlags[v] |= VertFlagRenderNormalInvalid;
  }
  VornGraphics::IMeshInternal* display = Display(mesh);
  display->BuildNormalIndexOffsets();
  // Each offset is the sum of the counts before it: 0, then 0 + 1 = 1, then 1 + 3 = 4; adding the
  // last count of 2 gives the total of 6.
  EXPECT_EQ(Tabbed(mesh.flatNormalStart), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(mesh.numFlatNormals, 6);
  for (int v = 0; v < 3; ++v) EXPECT_FALSE(mesh.vertFlags[v] & VertFlagRenderNormalInvalid);

  // Pending per-vertex update with a table of the right size: only the
  // listed vertices lose their mark; the table stays.
  mesh.meshFlags |= MeshFlagPartialNormalUpdate;
  mesh.vertFlags[0] |= VertFlagRenderNormalInvalid;
  mesh.vertFlags[2] |= VertFlagRenderNormalInvalid;
  const int listed = 2;
  mesh.rebuiltVerts.Append(1, &listed);
  // Vertex 0 now has two normals but is not listed. Summing again would give 0, 2, 5, so the
  // unchanged 0, 1, 4 below proves that the table was not recomputed.
  gen->GetRVertex(0)->flags = 2;
  gen->GetRVertex(0)->moreNormals = new RNormal[2]();
  display->BuildNormalIndexOffsets();
  EXPECT_EQ(Tabbed(mesh.flatNormalStart), (std::vector<int>{0, 1, 4}));
  EXPECT_TRUE(mesh.vertFlags[0] & VertFlagRenderNormalInvalid);
  EXPECT_FALSE(mesh.vertFlags[2] & VertFlagRenderNormalInvalid);

  display->DisposeInterface();
  display->BuildNormalIndexOffsets();  // no mesh: nothing
}

// ---- accessors ---------------------------------------------------------------------------

TEST_F(RenderNormalsTest, PlaceholdersAreZeroOnEveryHandOut) {
  Mesh mesh;
  BuildCube(mesh, true);
  EXPECT_EQ(mesh.getRVertPtr(0), nullptr);
  EXPECT_EQ(mesh.getFaceNormalPtr(0), nullptr);
  Point3& n = mesh.getNormal(0);
  EXPECT_EQ(n, Point3());
  // Writes into the placeholder on purpose. It must be cleared each time it is handed out, or the
  // next caller without a normal would read (1, 2, 3).
  n = Point3(1, 2, 3);
  EXPECT_EQ(mesh.getNormal(5), Point3());
  Point3& fn = mesh.getFaceNormal(3);
  fn = Point3(4, 5, 6);
  EXPECT_EQ(mesh.getFaceNormal(3), Point3());
  RVertex& r = mesh.getRVert(2);
  r.flags = 0x1234;
  r.windowPos[0] = 17;
  r.moreNormals = new RNormal[2]();
  const RVertex& again = mesh.getRVert(2);
  EXPECT_EQ(again.flags, 0u);
  EXPECT_EQ(again.windowPos[0], 0);
  EXPECT_EQ(again.moreNormals, nullptr);

  mesh.checkNormals(1);
  // With 8 vertices and 12 faces, 8 and 12 are the first indices out of range. The pointer getters
  // answer null there, while the reference getters fall back to a zeroed placeholder.
  EXPECT_EQ(mesh.getRVertPtr(8), nullptr);
  EXPECT_EQ(mesh.getRVert(-1).flags, 0u);
  EXPECT_EQ(mesh.getFaceNormalPtr(12), nullptr);
}

TEST_F(RenderNormalsTest, GetNormalReadsTheListWhenThereAreSeveral) {
  Mesh mesh;
  BuildCube(mesh, true);
  mesh.checkNormals(1);
  RVertex* r = mesh.getRVertPtr(3);
  ASSERT_EQ(r->NormalCount(), 3);
  r->firstNormal.normal = Point3(8, 8, 8);  // stale while the list is in use
  EXPECT_EQ(mesh.getNormal(3), r->moreNormals[0].normal);
}

TEST_F(RenderNormalsTest, SetNormalLeavesOneExplicitNormalThatBuildsKeep) {
  Mesh mesh;
  BuildCube(mesh, true);
  mesh.checkNormals(1);
  RVertex* r = mesh.getRVertPtr(0);
  ASSERT_EQ(r->NormalCount(), 3);
  r->flags |= 0x00F00300u;  // lit-colour marks and clip bits of the display
  mesh.setNormal(0, Point3(0, 0, -1));
  // The low count goes from 3 to 1, bit 0x4000 marks the normal as explicit, the 0x300 bits
  // survive and the 0x00F00000 bits are cleared. The pointer r stays valid, because setNormal
  // changes the vertex in place.
  EXPECT_EQ(r->flags, 0x00000300u | 0x4001u);
  EXPECT_EQ(r->moreNormals, nullptr);
  EXPECT_EQ(mesh.getNormal(0), Point3(0, 0, -1));

  mesh.InvalidateTopologyCache();  // render vertices are freed only without explicit normals
  mesh.checkNormals(1);
  EXPECT_EQ(mesh.getNormal(0), Point3(0, 0, -1));
  EXPECT_EQ(mesh.getRVert(0).NormalCount(), 1);

  mesh.setNormal(8, Point3(1, 0, 0));  // no such vertex: nothing
  Mesh fresh;
  BuildCube(fresh, true);
  // There are no render vertices yet, so this call has to allocate them before it can store the
  // normal.
  fresh.setNormal(2, Point3(0, 1, 0));  // provides the render vertices first
  ASSERT_NE(fresh.getRVertPtr(2), nullptr);
  EXPECT_EQ(fresh.getRVertPtr(2)->flags, 0x4001u);
}

TEST_F(RenderNormalsTest, SetFaceNormalWritesOnlyExistingNormals) {
  Mesh mesh;
  BuildCube(mesh, true);
  mesh.setFaceNormal(0, Point3(1, 1, 1));  // none yet: nothing
  EXPECT_EQ(mesh.getFaceNormalPtr(0), nullptr);
  mesh.checkNormals(1);
  mesh.setFaceNormal(4, Point3(1, 1, 1));
  // The cube has faces 0 to 11, so this index is out of range and the call must write nothing.
  mesh.setFaceNormal(12, Point3(1, 1, 1));
  EXPECT_EQ(*mesh.getFaceNormalPtr(4), Point3(1, 1, 1));
}

TEST_F(RenderNormalsTest, FaceQueriesAnswerForFacesInRangeOnly) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)},
            {TriFace{{0, 1, 2}, 1, 7}, TriFace{{0, 5, 2}, 1, 65535}});
  // Cleared first because this flag makes a face count as invalid whatever its corners say, which
  // would hide the per-vertex marks tested below.
  mesh.meshFlags &= ~MeshFlagRenderNormalsInvalid;
  EXPECT_EQ(mesh.getFaceMtlIndex(0), 7);
  // The largest 16-bit value must come back as 65535 and not as a negative number.
  EXPECT_EQ(mesh.getFaceMtlIndex(1), 65535);
  EXPECT_EQ(mesh.getFaceMtlIndex(2), 0);
  EXPECT_EQ(mesh.getFaceMtlIndex(-1), 0);
  EXPECT_FALSE(mesh.isFaceCacheInvalid(0));
  mesh.vertFlags[1] |= VertFlagRenderNormalInvalid;
  EXPECT_TRUE(mesh.isFaceCacheInvalid(0));
  EXPECT_FALSE(mesh.isFaceCacheInvalid(1));  // corner 5 is no vertex
  EXPECT_FALSE(mesh.isFaceCacheInvalid(2));
  mesh.meshFlags |= MeshFlagRenderNormalsInvalid;
  EXPECT_TRUE(mesh.isFaceCacheInvalid(1));
}

TEST_F(RenderNormalsTest, SmoothFlagsInvalidateOnlyOnAChange) {
  Mesh mesh;
  BuildCube(mesh, true);
  mesh.checkNormals(1);
  // Any invalidation resets the mode to 0, so an unchanged mode shows that setting the same flags
  // did nothing.
  const int mode = mesh.renderNormalMode;
  mesh.setSmoothFlags(mesh.getSmoothFlags());
  EXPECT_EQ(mesh.renderNormalMode, mode);
  ASSERT_NE(mesh.flatNormals, nullptr);
  mesh.setSmoothFlags(5);
  EXPECT_EQ(mesh.getSmoothFlags(), 5);
  EXPECT_EQ(mesh.renderNormalMode, 0);
  EXPECT_EQ(mesh.flatNormals, nullptr);
  mesh.checkNormals(1);
  // 16 + 5 is 21, and its low four bits are 5, the value already set. It therefore counts as no
  // change and the built normals stay.
  mesh.setSmoothFlags(16 + 5);  // only the low four bits count
  EXPECT_EQ(mesh.getSmoothFlags(), 5);
  EXPECT_NE(mesh.renderNormalMode, 0);
}

// ---- the mesh's generator ------------------------------------------------------------------

TEST_F(RenderNormalsTest, TheMeshOwnsTheGeneratorItKeeps) {
  // Declared outside the mesh's scope, because the generators write to their logs when the mesh
  // destroys them.
  vorn_test::RecordingGenerator::Log first, second;
  {
    Mesh mesh;
    INormalDataGenerator* made = mesh.GetNormalDataGenerator();
    EXPECT_NE(dynamic_cast<DefaultMeshNormalDataGenerator*>(made), nullptr);
    EXPECT_EQ(mesh.GetNormalDataGenerator(), made);
    auto* a = new vorn_test::RecordingGenerator(&first);
    mesh.SetNormalDataGenerator(a);
    EXPECT_EQ(mesh.GetNormalDataGenerator(), a);
    // The mesh deletes the generator it replaces, so passing the same pointer must be recognised;
    // otherwise it would keep a deleted object.
    mesh.SetNormalDataGenerator(a);  // the same: kept
    EXPECT_FALSE(first.destroyed);
    mesh.SetNormalDataGenerator(new vorn_test::RecordingGenerator(&second));
    EXPECT_TRUE(first.destroyed);
    EXPECT_FALSE(second.destroyed);
  }
  EXPECT_TRUE(second.destroyed);
}

// The log and the pointer below are globals because the factory is a plain function that gets
// nothing but the mesh.
vorn_test::RecordingGenerator::Log g_registryLog;
Mesh* g_askedFor = nullptr;
INormalDataGenerator* OfferRecordingGenerator(Mesh* mesh) {
  g_askedFor = mesh;
  return new vorn_test::RecordingGenerator(&g_registryLog);
}
// Returning null means that the factory has nothing to offer, and the mesh then makes its default
// generator.
INormalDataGenerator* Decline(Mesh*) { return nullptr; }

TEST_F(RenderNormalsTest, TheRegistryIsAskedFirst) {
  using namespace VornSDK::NormalGeneratorRegistry;
  // The registry outlives this test, so the previous factory is saved here and put back at the
  // end; otherwise later tests would get recording generators.
  const Factory saved = SetFactory(&OfferRecordingGenerator);
  {
    Mesh mesh;
    INormalDataGenerator* gen = mesh.GetNormalDataGenerator();
    EXPECT_EQ(g_askedFor, &mesh);
    EXPECT_NE(dynamic_cast<vorn_test::RecordingGenerator*>(gen), nullptr);
    // A generator with nothing to offer: the builds and getters cope.
    BuildCube(mesh, true);
    mesh.checkNormals(1);
    // This generator supplies no render vertices, so the pointer is null even after a check, and
    // getNormal falls back to the zero placeholder.
    EXPECT_EQ(mesh.getRVertPtr(0), nullptr);
    EXPECT_EQ(mesh.getNormal(0), Point3());
  }
  EXPECT_TRUE(g_registryLog.destroyed);
  // SetFactory returns the factory it replaces, which confirms that the recording one was still
  // installed.
  EXPECT_EQ(SetFactory(&Decline), &OfferRecordingGenerator);
  {
    Mesh mesh;
    EXPECT_NE(dynamic_cast<DefaultMeshNormalDataGenerator*>(mesh.GetNormalDataGenerator()), nullptr);
  }
  SetFactory(saved);
}

}  // namespace
