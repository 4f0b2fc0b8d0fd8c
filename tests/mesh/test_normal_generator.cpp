// The library's normal-data generator: face normals, corner angles, the two
// accumulation rules with and without angle weighting, dirty sets, explicit
// normals, marks, storage, corners that name no vertex, thread budgets, and
// the process-wide corner-angle switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mesh.h"
#include "mesh_shapes.h"
#include "normal_generator.h"
#include "thread_tools.h"
#include "normal_settings.h"

namespace {

using vorn_test::BuildFan;
using vorn_test::BuildMesh;
using vorn_test::TriFace;
using ThreadTools = VornSDK::PerformanceTools::ThreadTools;

constexpr float kTol = 1e-5f;

DefaultMeshNormalDataGenerator& Gen(Mesh& mesh) {
  auto* gen = dynamic_cast<DefaultMeshNormalDataGenerator*>(mesh.GetNormalDataGenerator());
  EXPECT_NE(gen, nullptr);
  return *gen;
}

// ---- independent oracles ----------------------------------------------------------

Point3 Pos(const Mesh& m, int f, int k) { return m.verts[m.faces[f].v[k]]; }

Point3 OracleFaceNormal(const Mesh& m, int f) {
  const Point3 p0 = Pos(m, f, 0), p1 = Pos(m, f, 1), p2 = Pos(m, f, 2);
  const double ax = p2.x - p1.x, ay = p2.y - p1.y, az = p2.z - p1.z;
  const double bx = p0.x - p1.x, by = p0.y - p1.y, bz = p0.z - p1.z;
  const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  const double len = std::sqrt(cx * cx + cy * cy + cz * cz);
  return len == 0 ? Point3() : Point3(cx / len, cy / len, cz / len);
}

// Interior angle of face f at corner k.
double OracleAngle(const Mesh& m, int f, int k) {
  const Point3 p = Pos(m, f, k), a = Pos(m, f, (k + 1) % 3), b = Pos(m, f, (k + 2) % 3);
  const Point3 u = a - p, v = b - p;
  const double lu = u.Length(), lv = v.Length();
  if (lu == 0 || lv == 0) return 3.14159265358979 / 2;
  double c = (u % v) / (lu * lv);
  c = c < -1 ? -1 : (c > 1 ? 1 : c);
  return std::acos(c);
}

void ExpectNear(const Point3& a, const Point3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class GeneratorTest : public vorn_test::NormalSettingsTest {};

// ---- face normals and corner angles -----------------------------------------------

TEST_F(GeneratorTest, FaceNormalsFollowWindingAndAreUnitOrZero) {
  struct Case {
    const char* name;
    Point3 p[3];
    Point3 expected;
  };
  const Case cases[] = {
      {"counter-clockwise points to +z", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, Point3(0, 0, 1)},
      {"clockwise points to -z", {Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)}, Point3(0, 0, -1)},
      {"large triangle is unit", {Point3(0, 0, 0), Point3(0, 500, 0), Point3(0, 0, 300)}, Point3(1, 0, 0)},
      {"collinear corners give zero", {Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2)}, Point3()},
      {"coincident corners give zero", {Point3(1, 2, 3), Point3(1, 2, 3), Point3(1, 2, 3)}, Point3()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    BuildMesh(mesh, {c.p[0], c.p[1], c.p[2]}, {TriFace{{0, 1, 2}, 1, 0}});
    DefaultMeshNormalDataGenerator& gen = Gen(mesh);
    gen.BuildFaceNormals();
    ASSERT_EQ(gen.numFaceNormals, 1);
    ExpectNear(*gen.GetFaceNormal(0), c.expected);
    EXPECT_TRUE(mesh.faces[0].flags & FaceRebuildNormals);
    EXPECT_EQ(gen.GetFaceNormal(1), nullptr);
    EXPECT_EQ(gen.GetFaceNormal(-1), nullptr);
  }
}

TEST_F(GeneratorTest, FaceNormalsAreRecomputedOnlyWhereDirty) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)},
            {TriFace{{0, 1, 2}}, TriFace{{1, 3, 2}}});
  DefaultMeshNormalDataGenerator& gen = Gen(mesh);
  mesh.meshFlags &= ~(MeshFlagRenderNormalsInvalid | MeshFlagPartialNormalUpdate);
  gen.BuildFaceNormals();
  // Overwrite both, mark one: only that one is recomputed and flagged.
  *gen.GetFaceNormal(0) = Point3(9, 9, 9);
  *gen.GetFaceNormal(1) = Point3(9, 9, 9);
  mesh.faces[0].flags &= ~FaceRebuildNormals;
  mesh.faces[1].flags &= ~FaceRebuildNormals;
  gen.InvalidateFaceNormal(1);
  gen.InvalidateFaceNormal(7);  // outside: ignored
  gen.BuildFaceNormals();
  ExpectNear(*gen.GetFaceNormal(0), Point3(9, 9, 9));
  ExpectNear(*gen.GetFaceNormal(1), Point3(0, 0, 1));
  EXPECT_FALSE(mesh.faces[0].flags & FaceRebuildNormals);
  EXPECT_TRUE(mesh.faces[1].flags & FaceRebuildNormals);
  EXPECT_EQ(gen.faceDirty.NumberSet(), 0);

  // A vertex whose render normal is invalid makes its faces count as stale.
  mesh.vertFlags[3] |= VertFlagRenderNormalInvalid;
  *gen.GetFaceNormal(1) = Point3(9, 9, 9);
  gen.BuildFaceNormals();
  ExpectNear(*gen.GetFaceNormal(1), Point3(0, 0, 1));
  ExpectNear(*gen.GetFaceNormal(0), Point3(9, 9, 9));
}

TEST_F(GeneratorTest, CornerAnglesOfKnownTriangles) {
  struct Case {
    const char* name;
    Point3 p[3];
    float angle[3];
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      {"right isosceles", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {pi / 2, pi / 4, pi / 4}},
      {"equilateral", {Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, std::sqrt(3.0), 0)}, {pi / 3, pi / 3, pi / 3}},
      {"zero-length edge", {Point3(0, 0, 0), Point3(0, 0, 0), Point3(0, 1, 0)}, {pi / 2, pi / 2, 0}},
  };
  GetVertexNormalsControl()->SetUseFaceAngles(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    BuildMesh(mesh, {c.p[0], c.p[1], c.p[2]}, {TriFace{{0, 1, 2}}});
    mesh.checkNormals(1);
    DefaultMeshNormalDataGenerator& gen = Gen(mesh);
    ASSERT_NE(gen.cornerAngles, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(gen.cornerAngles[k], c.angle[k], 1e-5f);
  }
}

// ---- the two accumulation rules ---------------------------------------------------

struct ExpectedNormal {
  std::vector<int> faces;  // the fan faces whose contributions it sums
  DWORD groups;
  USHORT mtl;
};

struct RuleCase {
  const char* name;
  bool groupsOnly;  // rule of build mode 1
  std::vector<DWORD> groups;
  std::vector<USHORT> mtls;
  std::vector<ExpectedNormal> apex;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RuleTest : public GeneratorTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleTest, ApexNormalsWithAndWithoutAngleWeighting) {
  const RuleCase& c = GetParam();
  for (const bool angles : {false, true}) {
    SCOPED_TRACE(angles ? "angle weighted" : "unweighted");
    GetVertexNormalsControl()->SetUseFaceAngles(angles);
    Mesh mesh;
    BuildFan(mesh, c.groups, c.mtls, false);
    if (c.groupsOnly) {
      mesh.buildRenderNormals();
    } else {
      mesh.checkNormals(1);
    }
    const RVertex* apex = mesh.getRVertPtr(0);
    ASSERT_NE(apex, nullptr);
    ASSERT_EQ(apex->NormalCount(), static_cast<int>(c.apex.size()));
    EXPECT_EQ(apex->moreNormals == nullptr, c.apex.size() < 2);
    for (std::size_t i = 0; i < c.apex.size(); ++i) {
      SCOPED_TRACE(i);
      const ExpectedNormal& e = c.apex[i];
      const RNormal* got = apex->Normal(static_cast<int>(i));
      ASSERT_NE(got, nullptr);
      Point3 sum;
      for (int f : e.faces) sum += OracleFaceNormal(mesh, f) * static_cast<float>(angles ? OracleAngle(mesh, f, 0) : 1.0);
      ExpectNear(got->normal, sum.Normalize());
      EXPECT_EQ(got->smoothGroups, e.groups);
      EXPECT_EQ(got->materialId, e.mtl);
    }
    // The rebuild mark set while the face normal was computed is consumed.
    for (int f = 0; f < mesh.numFaces; ++f) EXPECT_FALSE(mesh.faces[f].flags & FaceRebuildNormals);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fans, RuleTest,
    ::testing::Values(
        // Smoothing groups and materials (build mode 0).
        RuleCase{"OneCluster", false, {1, 1, 1, 1}, {0, 0, 0, 0}, {{{0, 1, 2, 3}, 1, 0}}},
        RuleCase{"MaterialsSplitACluster", false, {1, 1, 1, 1}, {1, 1, 2, 2},
                 {{{0, 1, 2, 3}, 1, 1}, {{0, 1, 2, 3}, 1, 2}}},
        RuleCase{"TwoClusters", false, {1, 1, 2, 2}, {0, 0, 0, 0}, {{{0, 1}, 1, 0}, {{2, 3}, 2, 0}}},
        RuleCase{"BridgeJoinsClusters", false, {1, 2, 3}, {0, 0, 0}, {{{0, 1, 2}, 3, 0}}},
        RuleCase{"GroupZeroIgnoredAtOneNormal", false, {0, 0, 0}, {0, 0, 0}, {{{0}, 0, 0}}},
        RuleCase{"GroupZeroAppendsOnceTwoExist", false, {1, 2, 0, 0}, {0, 0, 0, 0},
                 {{{0}, 1, 0}, {{1}, 2, 0}, {{2}, 0, 0}, {{3}, 0, 0}}},
        RuleCase{"MaterialThenNewCluster", false, {1, 1, 2}, {1, 2, 1},
                 {{{0, 1}, 1, 1}, {{0, 1}, 1, 2}, {{2}, 2, 1}}},
        RuleCase{"BridgeAcrossMaterials", false, {1, 2, 1, 3}, {1, 2, 2, 1},
                 {{{0, 1, 2, 3}, 3, 1}, {{0, 1, 2, 3}, 3, 2}}},
        RuleCase{"BridgeMergesMaterialCopies", false, {1, 2, 2, 3}, {1, 1, 2, 1},
                 {{{0, 1, 2, 3}, 3, 1}, {{0, 1, 2, 3}, 3, 2}}},
        // Smoothing groups only (build mode 1).
        RuleCase{"GroupsOnlyIgnoreMaterials", true, {1, 1, 1, 1}, {1, 1, 2, 2}, {{{0, 1, 2, 3}, 1, 1}}},
        RuleCase{"GroupsOnlySecondClusterHasMaterialZero", true, {1, 1, 2, 2}, {3, 3, 4, 4},
                 {{{0, 1}, 1, 3}, {{2, 3}, 2, 0}}},
        RuleCase{"GroupsOnlyBridgeJoins", true, {1, 2, 3}, {5, 6, 7}, {{{0, 1, 2}, 3, 5}}},
        RuleCase{"GroupsOnlyBridgeJoinsThree", true, {1, 2, 4, 7}, {0, 0, 0, 0}, {{{0, 1, 2, 3}, 7, 0}}},
        RuleCase{"GroupsOnlyGroupZeroFirst", true, {0, 1, 1}, {0, 0, 0}, {{{0}, 0, 0}, {{1, 2}, 1, 0}}},
        RuleCase{"GroupsOnlyGroupZeroIgnoredLater", true, {1, 0, 1}, {0, 0, 0}, {{{0, 2}, 1, 0}}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(GeneratorTest, CubeCornersGetOneNormalPerSideOrOneInAll) {
  GetVertexNormalsControl()->SetUseFaceAngles(false);
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard sides" : "one group");
    Mesh mesh;
    vorn_test::BuildCube(mesh, hard);
    mesh.checkNormals(1);
    for (int v = 0; v < 8; ++v) {
      const RVertex* r = mesh.getRVertPtr(v);
      ASSERT_NE(r, nullptr);
      const Point3 outward = (mesh.verts[v] - Point3(0.5, 0.5, 0.5)) * 2.0f;  // components +-1
      if (hard) {
        // Three sides meet at a corner: three axis normals pointing out.
        ASSERT_EQ(r->NormalCount(), 3);
        Point3 sum;
        for (int i = 0; i < 3; ++i) {
          const Point3 n = r->moreNormals[i].normal;
          EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, kTol);
          sum += n;
        }
        ExpectNear(sum, outward);
      } else {
        // Material differs per side: rule B keeps one entry per material,
        // all with the cluster's vector, which leans to the side with two
        // faces at this corner (unweighted).
        const int count = r->NormalCount();
        ASSERT_EQ(count, 3);
        for (int i = 1; i < count; ++i) ExpectNear(r->moreNormals[i].normal, r->moreNormals[0].normal);
        EXPECT_GT(r->moreNormals[0].normal % outward, 0.5f);
      }
    }
  }
}

// ---- vertices without faces, degenerate faces, explicit normals -------------------

TEST_F(GeneratorTest, UnusedVertexEndsWithOneZeroNormal) {
  Mesh mesh;
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(5, 5, 5)}, {TriFace{{0, 1, 2}}});
  mesh.checkNormals(1);
  const RVertex* r = mesh.getRVertPtr(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->NormalCount(), 1);
  EXPECT_EQ(r->firstNormal.normal, Point3());
}

TEST_F(GeneratorTest, DegenerateFaceJoinsGroupsButAddsNothing) {
  GetVertexNormalsControl()->SetUseFaceAngles(false);
  Mesh mesh;
  // Face 1 is degenerate (its corners 0 and 3 coincide) and of group 2; it
  // bridges nothing, but the vertex's normal gains its group.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 0)},
            {TriFace{{0, 1, 2}, 1, 0}, TriFace{{0, 3, 1}, 3, 0}});
  mesh.checkNormals(1);
  ExpectNear(*mesh.getFaceNormalPtr(1), Point3());
  const RVertex* r = mesh.getRVertPtr(0);
  ASSERT_EQ(r->NormalCount(), 1);
  EXPECT_EQ(r->firstNormal.smoothGroups, 3u);
  ExpectNear(r->firstNormal.normal, Point3(0, 0, 1));
}

TEST_F(GeneratorTest, ExplicitNormalSurvivesInvalidationAndBothRules) {
  for (const bool groupsOnly : {false, true}) {
    SCOPED_TRACE(groupsOnly ? "groups only" : "groups and materials");
    Mesh mesh;
    BuildFan(mesh, {1, 2, 4}, {3, 4, 5}, false);
    mesh.checkNormals(1);
    mesh.setNormal(0, Point3(0, 1, 0));
    DefaultMeshNormalDataGenerator& gen = Gen(mesh);
    gen.InvalidateRVertex(0);
    RVertex* apex = mesh.getRVertPtr(0);
    EXPECT_EQ(apex->flags & 0x40FF, 0x4001u);
    EXPECT_EQ(apex->firstNormal.normal, Point3(0, 1, 0));
    if (groupsOnly) {
      mesh.buildRenderNormals();
    } else {
      gen.InvalidateAll(0);
      gen.BuildVertexNormals();
    }
    EXPECT_EQ(apex->NormalCount(), 1);
    EXPECT_TRUE(apex->flags & RVertexSpecifiedNormal);
    EXPECT_EQ(apex->firstNormal.normal, Point3(0, 1, 0));
    EXPECT_EQ(apex->firstNormal.materialId, 5);  // follows the last face
    EXPECT_TRUE(gen.HasSpecifiedRVertex());
  }
}

TEST_F(GeneratorTest, ExplicitVertexGivenAListOfItsOwnCanStillGrow) {
  // Someone marked a three-normal vertex explicit and gave it a list of
  // exactly three entries whose materials no face has: the rules append to
  // it, which must not write past that list.
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  mesh.checkNormals(1);
  RVertex* r = mesh.getRVertPtr(0);
  ASSERT_EQ(r->NormalCount(), 3);
  RNormal* own = new RNormal[3]();
  for (int i = 0; i < 3; ++i) {
    own[i] = r->moreNormals[i];
    own[i].materialId = 99;
  }
  delete[] r->moreNormals;
  r->moreNormals = own;
  r->flags |= RVertexSpecifiedNormal;
  DefaultMeshNormalDataGenerator& gen = Gen(mesh);
  gen.InvalidateAll(0);
  gen.BuildVertexNormals();
  ASSERT_EQ(r->NormalCount(), 6);
  std::vector<int> appended;
  for (int i = 0; i < 6; ++i) {
    if (i < 3) {
      EXPECT_EQ(r->moreNormals[i].materialId, 99);
    } else {
      appended.push_back(r->moreNormals[i].materialId);
    }
  }
  std::sort(appended.begin(), appended.end());
  EXPECT_EQ(appended, (std::vector<int>{0, 2, 4}));  // the sides that meet at vertex 0
}

TEST_F(GeneratorTest, RebuildStartsFromNothingRatherThanAddingToTheLastBuild) {
  // A second build over kept render vertices, and a change of rule, give
  // the same normals as a build from scratch.
  GetVertexNormalsControl()->SetUseFaceAngles(true);
  Mesh built, fresh;
  BuildFan(built, {1, 1, 2, 2}, {1, 2, 1, 2}, true);
  BuildFan(fresh, {1, 1, 2, 2}, {1, 2, 1, 2}, true);
  built.checkNormals(1);          // rule B
  built.buildRenderNormals();     // rule A over the rule-B result
  built.buildRenderNormals();     // and once more
  fresh.buildRenderNormals();     // rule A from scratch
  for (int v = 0; v < built.numVerts; ++v) {
    SCOPED_TRACE(v);
    const RVertex* a = built.getRVertPtr(v);
    const RVertex* b = fresh.getRVertPtr(v);
    ASSERT_EQ(a->NormalCount(), b->NormalCount());
    for (int i = 0; i < a->NormalCount(); ++i) {
      EXPECT_EQ(a->Normal(i)->normal, b->Normal(i)->normal);
      EXPECT_EQ(a->Normal(i)->smoothGroups, b->Normal(i)->smoothGroups);
    }
  }
}

TEST_F(GeneratorTest, CountByteNeverOverflows) {
  // Two clusters, then 300 faces of group 0 at one apex: rule B gives each
  // of them an entry of its own until the count byte is full.
  std::vector<DWORD> groups{1, 2};
  groups.resize(302, 0);
  Mesh mesh;
  BuildFan(mesh, groups, {}, true);
  mesh.checkNormals(1);
  const RVertex* apex = mesh.getRVertPtr(0);
  EXPECT_EQ(apex->NormalCount(), RVertexMaxNormals);
  EXPECT_EQ(apex->flags & ~RVertexNormalCountMask, 0u);
  for (int i = 0; i < apex->NormalCount(); ++i) EXPECT_NEAR(apex->moreNormals[i].normal.Length(), 1.0f, kTol);
}

// ---- storage, marks and copies ----------------------------------------------------------

TEST_F(GeneratorTest, StorageFollowsTheRequestedSize) {
  Mesh mesh;
  DefaultMeshNormalDataGenerator gen(&mesh);
  gen.AllocRVerts(4);
  EXPECT_EQ(gen.numRenderVerts, 4);
  EXPECT_EQ(gen.renderVertDirty.NumberSet(), 4);
  EXPECT_EQ(gen.marks.GetSize(), 4);
  EXPECT_EQ(gen.marks.NumberSet(), 0);
  RVertex* first = gen.GetRVertex(0);
  gen.AllocRVerts(4);
  EXPECT_EQ(gen.GetRVertex(0), first);  // kept
  gen.AllocRVerts(2);                   // another size: replaced, never indexed past
  EXPECT_EQ(gen.numRenderVerts, 2);
  EXPECT_EQ(gen.GetRVertex(2), nullptr);

  gen.AllocFaceNormals(3);
  EXPECT_EQ(gen.numFaceNormals, 3);
  EXPECT_EQ(gen.faceDirty.NumberSet(), 3);
  gen.FreeFaceNormals();
  EXPECT_EQ(gen.GetFaceNormal(0), nullptr);
  EXPECT_EQ(gen.faceDirty.GetSize(), 0);
  gen.FreeRVerts();
  EXPECT_EQ(gen.GetRVertex(0), nullptr);
  EXPECT_EQ(gen.marks.GetSize(), 0);
  EXPECT_EQ(gen.cornerAngles, nullptr);
}

TEST_F(GeneratorTest, FaceNormalsFollowAFaceCountNobodyReported) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  DefaultMeshNormalDataGenerator& gen = Gen(mesh);
  gen.AllocFaceNormals(40);  // stale size, larger than the mesh
  gen.BuildFaceNormals();
  EXPECT_EQ(gen.numFaceNormals, mesh.numFaces);
}

TEST_F(GeneratorTest, MarksAreSetAssignedAndClearedOnlyWithinTheirSize) {
  Mesh mesh;
  DefaultMeshNormalDataGenerator gen(&mesh);
  gen.AllocRVerts(5);
  gen.SetMark(2);
  gen.SetMark(5);
  gen.SetMark(-1);
  EXPECT_EQ(gen.marks.NumberSet(), 1);
  BitArray other(6);
  other.SetAll();
  gen.SetMarks(other);  // another size: unchanged
  EXPECT_EQ(gen.marks.NumberSet(), 1);
  BitArray same(5);
  same.Set(0);
  same.Set(4);
  gen.SetMarks(same);
  EXPECT_TRUE(gen.marks == same);
  gen.ClearMarks();
  EXPECT_EQ(gen.marks.NumberSet(), 0);
}

TEST_F(GeneratorTest, CopiedRenderVerticesOwnTheirLists) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  mesh.checkNormals(1);
  DefaultMeshNormalDataGenerator& gen = Gen(mesh);
  {
    std::vector<RVertex> copies(static_cast<std::size_t>(gen.numRenderVerts));
    gen.CopyRVerts(copies.data());
    gen.CopyRVerts(copies.data());  // assigning over lists already held
    for (int v = 0; v < gen.numRenderVerts; ++v) {
      ASSERT_EQ(copies[v].NormalCount(), 3);
      EXPECT_NE(copies[v].moreNormals, gen.GetRVertex(v)->moreNormals);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(copies[v].moreNormals[i].normal, gen.GetRVertex(v)->moreNormals[i].normal);
    }
  }  // the copies are destroyed here, the generator's lists stay valid
  EXPECT_NEAR(gen.GetRVertex(0)->moreNormals[2].normal.Length(), 1.0f, kTol);

  std::vector<Point3> normals(static_cast<std::size_t>(mesh.numFaces));
  gen.CopyFaceNormals(normals.data());
  for (int f = 0; f < mesh.numFaces; ++f) EXPECT_EQ(normals[f], *gen.GetFaceNormal(f));
}

TEST_F(GeneratorTest, InvalidatingARenderVertexDropsItsNormalsButKeepsOtherFlags) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  mesh.checkNormals(1);
  DefaultMeshNormalDataGenerator& gen = Gen(mesh);
  RVertex* r = gen.GetRVertex(1);
  r->flags |= 0x300;  // clip bits of the display
  gen.InvalidateRVertex(1);
  gen.InvalidateRVertex(8);   // outside: ignored
  gen.InvalidateRVertex(-1);
  EXPECT_EQ(r->NormalCount(), 0);
  EXPECT_EQ(r->moreNormals, nullptr);
  EXPECT_EQ(r->firstNormal.normal, Point3());
  EXPECT_EQ(r->flags & 0x300, 0x300u);
  EXPECT_EQ(gen.renderVertDirty.NumberSet(), 1);
  EXPECT_TRUE(gen.renderVertDirty[1]);
}

// ---- corners that name no vertex ------------------------------------------------------

TEST_F(GeneratorTest, CornersThatNameNoVertexAreSkippedEverywhere) {
  GetVertexNormalsControl()->SetUseFaceAngles(true);
  Mesh mesh;
  // Face 1 names vertex 4 of a 4-vertex mesh and one far beyond.
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)},
            {TriFace{{0, 1, 2}, 1, 0}, TriFace{{1, 4, 2}, 1, 0}, TriFace{{3, 2, 1000000}, 1, 0},
             TriFace{{1, 3, 2}, 1, 0}});
  mesh.checkNormals(1);
  DefaultMeshNormalDataGenerator& gen = Gen(mesh);
  ExpectNear(*gen.GetFaceNormal(0), Point3(0, 0, 1));
  ExpectNear(*gen.GetFaceNormal(1), Point3());  // kept its (new, zero) value
  ExpectNear(*gen.GetFaceNormal(3), Point3(0, 0, 1));
  for (int v = 0; v < 4; ++v) ExpectNear(mesh.getNormal(v), Point3(0, 0, 1));
  EXPECT_EQ(gen.numRenderVerts, 4);

  // The partial path reads and writes vertex flags through the same corners.
  mesh.verts[3] = Point3(1, 1, 0.5);
  mesh.InvalidateVertexCache(3);
  mesh.checkNormals(1);
  EXPECT_NEAR(mesh.getNormal(3).Length(), 1.0f, kTol);
}

// ---- thread budgets ----------------------------------------------------------------------

TEST_F(GeneratorTest, ResultsDoNotDependOnTheThreadBudget) {
  for (const bool angles : {false, true}) {
    SCOPED_TRACE(angles ? "angle weighted" : "unweighted");
    GetVertexNormalsControl()->SetUseFaceAngles(angles);
    Mesh one, many;
    vorn_test::BuildGeodesicSphere(one, 24, vorn_test::SphereStyle::Patches);
    vorn_test::BuildGeodesicSphere(many, 24, vorn_test::SphereStyle::Patches);
    ThreadTools::SetNumberOfThreads(1);
    one.checkNormals(1);
    ThreadTools::SetNumberOfThreads(7);
    many.checkNormals(1);
    ASSERT_EQ(one.numFlatNormals, many.numFlatNormals);
    EXPECT_EQ(0, std::memcmp(one.flatNormals, many.flatNormals, sizeof(Point3) * (one.numFlatNormals + 1)));
    for (int f = 0; f < one.numFaces; ++f) ASSERT_EQ(*one.getFaceNormalPtr(f), *many.getFaceNormalPtr(f));
    if (angles) {
      auto& a = Gen(one);
      auto& b = Gen(many);
      ASSERT_NE(a.cornerAngles, nullptr);
      ASSERT_NE(b.cornerAngles, nullptr);
      EXPECT_EQ(0, std::memcmp(a.cornerAngles, b.cornerAngles, sizeof(float) * 3 * one.numFaces));
    }
  }
}

// ---- the corner-angle switch ---------------------------------------------------------------

class RecordingCallback : public VertexNormalsCallback {
 public:
  explicit RecordingCallback(std::vector<std::pair<int, bool>>* log, int id) : log_(log), id_(id) {}
  void UseFaceAnglesChanged(bool value) override {
    log_->emplace_back(id_, value);
    if (onCall) onCall();
  }
  std::function<void()> onCall;

 private:
  std::vector<std::pair<int, bool>>* log_;
  int id_;
};

TEST_F(GeneratorTest, SwitchNotifiesEveryCallbackInOrderEvenWithoutAChange) {
  VertexNormalsControl* control = GetVertexNormalsControl();
  std::vector<std::pair<int, bool>> log;
  RecordingCallback a(&log, 1), b(&log, 2);
  control->RegisterCallback(&a);
  control->RegisterCallback(&b);
  control->RegisterCallback(&a);  // duplicates are kept
  control->SetUseFaceAngles(true);
  control->SetUseFaceAngles(true);
  EXPECT_TRUE(control->GetUseFaceAngles());
  const std::vector<std::pair<int, bool>> expected{{1, true}, {2, true}, {1, true}, {1, true}, {2, true}, {1, true}};
  EXPECT_EQ(log, expected);

  log.clear();
  control->UnregisterCallback(&a);  // every entry of it
  control->SetUseFaceAngles(false);
  EXPECT_EQ(log, (std::vector<std::pair<int, bool>>{{2, false}}));
  EXPECT_FALSE(control->GetUseFaceAngles());
  control->UnregisterCallback(&b);
}

TEST_F(GeneratorTest, CallbacksMayChangeTheListWhileTheyAreTold) {
  VertexNormalsControl* control = GetVertexNormalsControl();
  std::vector<std::pair<int, bool>> log;
  RecordingCallback a(&log, 1), b(&log, 2), c(&log, 3);
  // a unregisters itself and b, and registers c.
  a.onCall = [&] {
    control->UnregisterCallback(&a);
    control->UnregisterCallback(&b);
    control->RegisterCallback(&c);
  };
  control->RegisterCallback(&a);
  control->RegisterCallback(&b);
  control->SetUseFaceAngles(false);
  EXPECT_EQ(log, (std::vector<std::pair<int, bool>>{{1, false}}));
  log.clear();
  control->SetUseFaceAngles(true);
  EXPECT_EQ(log, (std::vector<std::pair<int, bool>>{{3, true}}));
  control->UnregisterCallback(&c);
}

}  // namespace
