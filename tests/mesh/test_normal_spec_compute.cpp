// Specified normals: ids from smoothing groups, computed vectors, dropping
// unused normals, and the normal-editing members.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mesh.h"
#include "mesh/mesh_normal_spec_internal.h"
#include "mesh_normal_spec.h"
#include "normal_generator.h"
#include "normal_spec_fixtures.h"

namespace {

using vorn_test::BoxSideNormal;
using vorn_test::BuildBox;
using vorn_test::BuildMesh;
using vorn_test::SpecOf;
using vorn_test::SpecSnapshot;
using vorn_test::Tri;

constexpr DWORD kBuilt = MeshNormalSpec::kNormalsBuilt;
constexpr DWORD kComputed = MeshNormalSpec::kNormalsComputed;
constexpr DWORD kWeighted = MeshNormalSpec::kAngleWeighted;

// Compares component by component, so each axis may differ by up to 1e-5. Tests use it where a
// result was normalised, and exact EXPECT_EQ where a value must be left untouched or copied.
void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Sets the process-wide corner-angle switch for one test.
class AngleSwitch {
 public:
  // The initialiser reads the old setting before the body overwrites it. The destructor puts it
  // back on every exit from the scope, including the early return of a failed ASSERT, so one test
  // cannot change the weighting that a later one sees.
  explicit AngleSwitch(bool on) : was_(GetVertexNormalsControl()->GetUseFaceAngles()) {
    GetVertexNormalsControl()->SetUseFaceAngles(on);
  }
  ~AngleSwitch() { GetVertexNormalsControl()->SetUseFaceAngles(was_); }

 private:
  bool was_;
};

// Ids of the corners of `vertex`, in face order.
std::vector<int> IdsAt(const Mesh& m, const MeshNormalSpec& s, DWORD vertex) {
  // A corner without a normal contributes -1, which Distinct then counts like any other id. A
  // vertex listed in n face corners gives n entries, repeats included.
  std::vector<int> ids;
  for (int f = 0; f < m.numFaces; ++f)
    for (int k = 0; k < 3; ++k)
      if (m.faces[f].v[k] == vertex) ids.push_back(s.GetNormalIndex(f, k));
  return ids;
}

// The list is taken by value because it gets sorted. std::unique removes only neighbouring
// duplicates, so the sort has to come first: {3, 1, 3} becomes {1, 3, 3} and counts as 2.
int Distinct(std::vector<int> ids) {
  std::sort(ids.begin(), ids.end());
  return static_cast<int>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// Four triangles around a raised centre (vertex 0) over a square rim 1-4,
// all in smoothing group 1.
void BuildPyramid(Mesh& m) {
  // The centre is corner 0 of each face, so GetNormal(f, 0) always reads the tip. With a single
  // group the build gives 5 normals, one per vertex: the tip's is shared by four corners and each
  // rim normal by two.
  BuildMesh(m, {Point3(0, 0, 1), Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, -1, 0)},
            {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}, {1, 1, 1, 1});
}

// ---- BuildNormals ------------------------------------------------------------------------

TEST(MeshNormalSpecBuild, BoxWithSixGroupsHasThreeNormalsPerVertexAndOneGroupOne) {
  struct Case {
    bool sixGroups;
    int normals, perVertex;
  };
  // With one group per side, each of the 8 vertices needs a normal for each of its 3 sides, which
  // makes 24. With a single group everything at a vertex is joined, which makes 8.
  for (const Case& c : {Case{true, 24, 3}, Case{false, 8, 1}}) {
    SCOPED_TRACE(c.normals);
    Mesh m;
    BuildBox(m, c.sixGroups);
    MeshNormalSpec& s = SpecOf(m);
    s.BuildNormals();
    EXPECT_EQ(s.numFaces, 12) << "the records follow the mesh's faces";
    EXPECT_EQ(s.numNormals, c.normals);
    EXPECT_TRUE(s.flags & kBuilt);
    std::vector<int> all;
    for (DWORD v = 0; v < 8; ++v) {
      const std::vector<int> ids = IdsAt(m, s, v);
      EXPECT_EQ(Distinct(ids), c.perVertex) << "vertex " << v;
      all.insert(all.end(), ids.begin(), ids.end());
    }
    // Each vertex was found to hold perVertex distinct ids. The total over all vertices reaches 8
    // * 3 = 24 only if no id turns up at two vertices.
    EXPECT_EQ(Distinct(all), c.normals) << "no id is shared between vertices";
    for (int f = 0; f < 12; ++f) EXPECT_EQ(s.faces[f].specified, 0);
    for (int i = 0; i < s.numNormals; ++i) EXPECT_EQ(s.normals[i], Point3()) << "built, not yet computed";
  }
}

TEST(MeshNormalSpecBuild, FacesOfGroupZeroNeverShare) {
  Mesh m;
  // The two triangles share vertices 0 and 2 and lie in one plane, yet group 0 has no bit in
  // common with anything. Each of the 2 * 3 corners therefore gets its own normal.
  BuildMesh(m, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}, {{0, 1, 2}, {0, 2, 3}}, {0, 0});
  MeshNormalSpec& s = SpecOf(m);
  s.BuildNormals();
  EXPECT_EQ(s.numNormals, 6);
}

TEST(MeshNormalSpecBuild, CornersJoinedByALaterFaceShareOneNormal) {
  // Around vertex 0: group 1, group 2, then a face in both. The third face
  // links the first two, so all three corners at vertex 0 share one normal.
  Mesh m;
  // Faces share when their group masks have a common bit: 1 & 2 is 0, but 1 & 3 and 2 & 3 are not.
  // At vertex 0 the first two corners are separate until the third face is looked at, so the build
  // has to join sets that already exist.
  BuildMesh(m, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(-1, 1, 0)},
            {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, {1, 2, 3});
  MeshNormalSpec& s = SpecOf(m);
  s.BuildNormals();
  const std::vector<int> centre = IdsAt(m, s, 0);
  EXPECT_EQ(Distinct(centre), 1);
  // Vertex 1: one; 2: groups 1 and 2 apart, two; 3: 2 and 3 share, one; 4: one.
  EXPECT_EQ(s.numNormals, 6) << "ids stay dense";
  // Joining two sets at vertex 0 makes one id superfluous. If it left a gap, some corner would
  // hold an id at or above numNormals.
  for (int f = 0; f < 3; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_LT(s.GetNormalIndex(f, k), s.numNormals);
}

TEST(MeshNormalSpecBuild, SpecifiedCornersKeepTheirNormals) {
  Mesh m;
  BuildBox(m, true);
  MeshNormalSpec& s = SpecOf(m);
  // The records must exist before a corner can be given a normal. SetNormal then creates id 0 and
  // NewNormal id 1, and no corner refers to the latter.
  ASSERT_TRUE(s.SetNumFaces(12));
  s.SetNormal(0, 0, Point3(1, 1, 1));
  s.NewNormal(Point3(0, 1, 0), true);  // explicit but unused: dropped
  s.BuildNormals();
  // The 24 built normals all remain, because the other -z triangle at vertex 0 still needs the one
  // that corner (0, 0) would have shared. The specified normal is the 25th, and it keeps id 0.
  EXPECT_EQ(s.numNormals, 25);
  EXPECT_EQ(s.GetNormalIndex(0, 0), 0);
  EXPECT_EQ(s.faces[0].specified, 0x1);
  ExpectNear(s.GetNormal(0, 0), Point3(1, 1, 1).Normalize());
  EXPECT_EQ(s.normalExplicit[0], 1);
}

TEST(MeshNormalSpecBuild, NothingWithoutAParentOrFaces) {
  MeshNormalSpec orphan;
  // Giving the orphan two face records shows that records alone are not enough: smoothing groups
  // and vertices come from the parent mesh.
  ASSERT_TRUE(orphan.SetNumFaces(2));
  orphan.BuildNormals();
  EXPECT_EQ(orphan.numNormals, 0);
  EXPECT_FALSE(orphan.flags & kBuilt);
  Mesh empty;
  MeshNormalSpec& s = SpecOf(empty);
  s.BuildNormals();
  EXPECT_FALSE(s.flags & kBuilt);
}

TEST(MeshNormalSpecBuild, AVertexOutsideTheMeshThrowsAndLeavesNoIds) {
  Mesh m;
  BuildBox(m, false);
  // The box has 8 vertices, so 99 is out of range. The bad corner sits in face 7, after seven good
  // faces, so the check below also proves that no ids from those earlier faces remain after the
  // exception.
  m.faces[7].v[1] = 99;
  MeshNormalSpec& s = SpecOf(m);
  EXPECT_THROW(s.BuildNormals(), VornSDK::Util::TabOutOfRangeException);
  EXPECT_FALSE(s.flags & kBuilt);
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.GetNormalIndex(f, k), -1);
}

// ---- ComputeNormals ----------------------------------------------------------------------

TEST(MeshNormalSpecCompute, BoxNormalsFollowSidesOrCornerAngles) {
  {
    Mesh m;
    BuildBox(m, true);
    MeshNormalSpec& s = SpecOf(m);
    s.CheckNormals();
    EXPECT_EQ(s.flags & (kBuilt | kComputed), kBuilt | kComputed);
    // Faces 2n and 2n + 1 form one side, hence f / 2. The triangles behind each normal are
    // coplanar here, so the result does not depend on the corner-angle switch and none is set for
    // this block.
    for (int f = 0; f < 12; ++f)
      for (int k = 0; k < 3; ++k) ExpectNear(s.GetNormal(f, k), BoxSideNormal(f / 2));
  }
  // One group: vertex 1 has one triangle on -z and -y and two on +x. With
  // corner angles the sides weigh 90 degrees each; without, per triangle.
  struct Case {
    bool angles;
    Point3 atVertex1;
  };
  // On +x the two corner angles add up to the same 90 degrees as the single corners on -y and -z,
  // giving (1, -1, -1). Counted per triangle, +x enters twice and gives (2, -1, -1).
  for (const Case& c : {Case{true, Point3(1, -1, -1).Normalize()}, Case{false, Point3(2, -1, -1).Normalize()}}) {
    SCOPED_TRACE(c.angles);
    AngleSwitch angles(c.angles);
    Mesh m;
    BuildBox(m, false);
    MeshNormalSpec& s = SpecOf(m);
    s.BuildNormals();
    s.ComputeNormals();
    // The flag records which weighting the stored vectors were computed with.
    EXPECT_EQ((s.flags & kWeighted) != 0, c.angles);
    for (int f = 0; f < 12; ++f)
      for (int k = 0; k < 3; ++k)
        if (m.faces[f].v[k] == 1) ExpectNear(s.GetNormal(f, k), c.atVertex1);
    // Vertex 0 has two triangles on each of its three sides, so both weightings are symmetric
    // there and give the same direction.
    ExpectNear(s.GetNormal(0, 0), Point3(-1, -1, -1).Normalize());
  }
}

TEST(MeshNormalSpecCompute, CancellingFacesTakeTheLastFacesNormalAndUnusedNormalsAnAxis) {
  for (bool angles : {true, false}) {
    SCOPED_TRACE(angles);
    AngleSwitch angleSwitch(angles);
    Mesh m;
    // The second triangle is the first with reversed winding. Their normals (0, 0, 1) and (0, 0,
    // -1) have equal weight at every vertex and sum to zero, which cannot be normalised.
    BuildMesh(m, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}, {0, 2, 1}}, {1, 1});
    MeshNormalSpec& s = SpecOf(m);
    s.BuildNormals();
    ASSERT_EQ(s.numNormals, 3);
    // No corner refers to this normal and it is not explicit, so computing finds no face for it.
    // It must still end up with a unit vector in place of its old (0, 0, 5).
    const int unused = s.NewNormal(Point3(0, 0, 5), false);
    s.ComputeNormals();
    for (int k = 0; k < 3; ++k) ExpectNear(s.GetNormal(0, k), Point3(0, 0, -1));
    EXPECT_EQ(s.normals[unused], Point3(1, 0, 0));
  }
}

TEST(MeshNormalSpecCompute, ExplicitNormalsStayAndAllExplicitOnlySetsFlags) {
  Mesh m;
  BuildBox(m, false);
  MeshNormalSpec& s = SpecOf(m);
  s.BuildNormals();
  // Length 7 marks a vector as untouched, since a computed one would have unit length.
  for (int i = 0; i < s.numNormals; ++i) s.normals[i] = Point3(0, 0, 7);
  s.normalExplicit.Set(0);
  s.ComputeNormals();
  EXPECT_EQ(s.normals[0], Point3(0, 0, 7));
  EXPECT_NE(s.normals[1], Point3(0, 0, 7));
  s.normalExplicit.SetAll();
  s.normals[1] = Point3(0, 0, 7);
  // Assigning the flags outright also removes what the first ComputeNormals set, including a
  // possible kWeighted. With the switch off below, the exact comparison at the end can then expect
  // just the two flags.
  s.flags = kBuilt;
  {
    AngleSwitch angles(false);
    s.ComputeNormals();
  }
  EXPECT_EQ(s.normals[1], Point3(0, 0, 7));
  EXPECT_EQ(s.flags, kBuilt | kComputed);
}

TEST(MeshNormalSpecCompute, CheckNormalsRunsOnlyWhatIsStale) {
  Mesh m;
  BuildBox(m, true);
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  // A vector of length 5 could not come from computing, so it reveals whether CheckNormals ran
  // ComputeNormals. It survives while both flags are set and is replaced by a unit vector once
  // kComputed is cleared.
  s.normals[3] = Point3(0, 5, 0);
  s.CheckNormals();
  EXPECT_EQ(s.normals[3], Point3(0, 5, 0)) << "nothing is stale";
  s.flags &= ~kComputed;
  s.CheckNormals();
  EXPECT_EQ(s.normals[3].LengthSquared(), 1.0f);
  EXPECT_EQ(s.numNormals, 24);
}

TEST(MeshNormalSpecCompute, RecordsOutOfStepWithTheMeshAreSkipped) {
  Mesh m;
  BuildBox(m, false);
  MeshNormalSpec& s = SpecOf(m);
  s.BuildNormals();
  // More records than faces, ids past the normals, a corner past the
  // vertices: no member reads or writes outside an array.
  ASSERT_TRUE(s.SetNumFaces(40));
  // These 28 surplus records hold valid, specified ids but have no mesh face, so no vertex can be
  // looked up for them. The two lines that follow add the opposite cases: id 500 among 8 normals
  // and vertex 1000 among 8 vertices.
  for (int f = 12; f < 40; ++f) s.faces[f].SpecifyNormalID(0, f % 3);
  s.faces[2].normalId[1] = 500;
  m.faces[5].v[2] = 1000;
  s.ComputeNormals();
  s.UnifyNormals(0, nullptr, 1);
  s.AverageNormals(1, 0.5f);
  s.AverageNormals(0, 0.0f);
  s.BreakNormals(0, nullptr, 1);
  s.ResetNormals();
  s.ClearNormals();
  EXPECT_EQ(s.GetNormalIndex(2, 1), -1) << "ClearNormals drops an id past the normals";
}

// ---- ClearNormals ------------------------------------------------------------------------

TEST(MeshNormalSpecClear, DropsNormalsNoSpecifiedCornerUses) {
  MeshNormalSpec s;
  ASSERT_TRUE(s.SetNumNormals(4));
  for (int i = 0; i < 4; ++i) s.normals[i] = Point3(i, 0, 0);
  s.normalExplicit.Set(0);  // explicit but unused: dropped too
  s.normalExplicit.Set(3);
  s.normalSel.Set(3);
  ASSERT_TRUE(s.SetNumFaces(2));
  // Normals 1 and 3 are the only ones named by a specified corner with a valid id. They move down
  // to 0 and 1 in their old order, so the corner that held 3 ends with 1 and the one that held 1
  // ends with 0.
  s.faces[0].SpecifyNormalID(0, 3);
  s.faces[0].normalId[1] = 2;  // unspecified
  s.faces[1].SpecifyNormalID(2, 1);
  s.faces[1].SpecifyNormalID(1, 9);  // specified but out of range
  s.flags = kBuilt | kComputed | MeshNormalSpec::kDisplayHandles;
  s.ClearNormals();
  ASSERT_EQ(s.numNormals, 2);
  EXPECT_EQ(s.normals[0], Point3(1, 0, 0));
  EXPECT_EQ(s.normals[1], Point3(3, 0, 0));
  EXPECT_EQ(s.normalExplicit[0], 0);
  EXPECT_EQ(s.normalExplicit[1], 1);
  EXPECT_EQ(s.normalSel[1], 1);
  // The explicit and selection bits move along with their normal. A sum of zero means that neither
  // bit stayed behind in the old slot 3.
  EXPECT_EQ(s.normalExplicit[3] + s.normalSel[3], 0);
  EXPECT_EQ(s.GetNormalIndex(0, 0), 1);
  EXPECT_EQ(s.GetNormalIndex(0, 1), -1);
  EXPECT_EQ(s.GetNormalIndex(1, 2), 0);
  EXPECT_EQ(s.GetNormalIndex(1, 1), -1);
  // Only corner 2 (bit 0x4) stays specified. Corner 1 pointed to id 9 of 4, so it loses its
  // specified bit as well as its id.
  EXPECT_EQ(s.faces[1].specified, 0x4);
  // Both the built and the computed state are gone, while an unrelated display flag has to
  // survive.
  EXPECT_EQ(s.flags, MeshNormalSpec::kDisplayHandles);
}

TEST(MeshNormalSpecClear, KeepsEverythingWhenEveryNormalIsUsed) {
  MeshNormalSpec s;
  ASSERT_TRUE(s.SetNumNormals(2));
  ASSERT_TRUE(s.SetNumFaces(1));
  s.faces[0].SpecifyNormalID(0, 1);
  s.faces[0].SpecifyNormalID(1, 0);
  s.flags = kBuilt | kComputed;
  s.ClearNormals();
  EXPECT_EQ(s.numNormals, 2);
  EXPECT_EQ(s.flags, kBuilt | kComputed) << "no unspecified corner lost an id";
  // An unspecified corner may not keep an id through ClearNormals, even when the normal itself
  // stays in use. The vectors are unchanged, so kComputed remains, but the corner needs a new id
  // and kBuilt is dropped.
  s.faces[0].normalId[2] = 1;
  s.ClearNormals();
  EXPECT_EQ(s.GetNormalIndex(0, 2), -1);
  EXPECT_EQ(s.flags, kComputed) << "an unspecified corner lost its id: not built any more";
}

// Results of the parallel loops do not depend on the number of threads.
TEST(MeshNormalSpecClear, SameResultWithOneOrManyThreads) {
  auto make = [](MeshNormalSpec& s) {
    // The fixed seed gives both runs identical input, so any difference in the results comes from
    // the thread count.
    std::mt19937 rng(7);
    ASSERT_TRUE(s.SetNumNormals(20000));
    for (int i = 0; i < 20000; ++i) {
      s.normals[i] = Point3(i, rng() % 100, 1);
      s.normalExplicit.Set(i, rng() % 2);
      s.normalSel.Set(i, rng() % 3 == 0);
    }
    ASSERT_TRUE(s.SetNumFaces(60000));
    for (int f = 0; f < 60000; ++f)
      for (int k = 0; k < 3; ++k) {
        s.faces[f].normalId[k] = static_cast<int>(rng() % 20000);
        // About 36000 of the 180000 corners become specified, spread at random over 20000 normals.
        // Roughly one normal in six is then named by none of them, so the loops have both normals
        // to drop and ids to renumber.
        s.faces[f].SetSpecified(k, rng() % 5 == 0);
      }
  };
  SpecSnapshot results[2];
  const int threads[2] = {1, 8};
  for (int t = 0; t < 2; ++t) {
    MeshNormalSpec s;
    make(s);
    // The arena caps how many threads take part in TBB loops started inside execute: one in the
    // first run, up to eight in the second.
    tbb::task_arena arena(threads[t]);
    arena.execute([&] {
      s.ClearNormals();
      s.Transform(Matrix3(Point3(0, 1, 0), Point3(-2, 0, 0), Point3(0, 0, 3), Point3()));
    });
    results[t] = SpecSnapshot::Of(s);
  }
  // Two snapshots would also match if nothing or everything had been dropped. These bounds make
  // sure that the comparison covers a real compaction.
  EXPECT_LT(results[0].normals.size(), 20000u);
  EXPECT_GT(results[0].normals.size(), 0u);
  EXPECT_TRUE(results[0] == results[1]);
}

// ---- selection pairs and empty specs ----------------------------------------------------------

TEST(MeshNormalSpecEditing, EmptySelectionsAndEmptySpecsChangeNothing) {
  // Each entry adapts a member to the same (use selection, set) arguments, so that one loop can
  // check the shared rule: an empty selection returns false and leaves the spec as it was.
  const std::vector<std::pair<const char*, std::function<bool(MeshNormalSpec&, int, const BitArray*)>>> members = {
      {"SpecifyNormals", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.SpecifyNormals(u, b); }},
      {"MakeNormalsExplicit true", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.MakeNormalsExplicit(u, b, true); }},
      {"MakeNormalsExplicit false", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.MakeNormalsExplicit(u, b, false); }},
      {"ResetNormals", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.ResetNormals(u, b); }},
      {"BreakNormals", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.BreakNormals(u, b, 1); }},
      {"UnifyNormals", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.UnifyNormals(u, b, 1); }},
      {"AverageNormals", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.AverageNormals(0, 0, u, b); }},
      {"AverageNormals threshold", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.AverageNormals(1, 2, u, b); }},
      {"Transform", [](MeshNormalSpec& s, int u, const BitArray* b) {
         // The matrix is a quarter turn because an identity returns false for any selection, which
         // would hide whether the selection was respected.
         return s.Transform(Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3()), u != 0, b);
       }},
      {"Translate", [](MeshNormalSpec& s, int u, const BitArray* b) { return s.Translate(Point3(1, 0, 0), u, b); }},
  };
  for (const auto& [name, run] : members) {
    SCOPED_TRACE(name);
    Mesh m;
    BuildPyramid(m);
    MeshNormalSpec& s = SpecOf(m);
    s.CheckNormals();
    // One specified corner and one explicit normal give every member something to change. A member
    // that ignored the empty selection, such as ResetNormals or MakeNormalsExplicit false, would
    // show up in the snapshot.
    s.faces[0].SetSpecified(1);
    s.normalExplicit.Set(2);
    const SpecSnapshot before = SpecSnapshot::Of(s);
    const DWORD flags = s.flags;
    BitArray none(s.numNormals);
    EXPECT_FALSE(run(s, 1, &none));
    EXPECT_FALSE(run(s, 1, nullptr)) << "a null set means the (empty) normal selection";
    EXPECT_EQ(SpecSnapshot::Of(s), before);
    EXPECT_EQ(s.flags, flags);

    // Here the selection is switched off, so false can only come from there being no normals to
    // work on.
    Mesh bare;
    MeshNormalSpec& empty = SpecOf(bare);
    EXPECT_FALSE(run(empty, 0, nullptr)) << "no normals";
  }
}

// ---- SpecifyNormals, MakeNormalsExplicit, ResetNormals ------------------------------------------------

TEST(MeshNormalSpecEditing, MakeExplicitSpecifiesEverythingOnceAndBack) {
  Mesh m;
  BuildBox(m, true);
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  EXPECT_TRUE(s.MakeNormalsExplicit(0, nullptr, true));
  for (int f = 0; f < 12; ++f) EXPECT_EQ(s.faces[f].specified, 0x7);
  EXPECT_EQ(s.normalExplicit.NumberSet(), 24);
  EXPECT_TRUE(s.flags & kComputed) << "the vectors stay as they are";
  EXPECT_FALSE(s.MakeNormalsExplicit(0, nullptr, true)) << "nothing left to change";

  BitArray one(24);
  one.Set(5);
  EXPECT_TRUE(s.MakeNormalsExplicit(1, &one, false));
  EXPECT_EQ(s.normalExplicit.NumberSet(), 23);
  EXPECT_EQ(s.normalExplicit[5], 0);
  // A normal that is no longer explicit must take its vector from the faces again, so the computed
  // state is dropped. Going the other way kept it.
  EXPECT_FALSE(s.flags & kComputed);
  EXPECT_FALSE(s.MakeNormalsExplicit(1, &one, false));
}

TEST(MeshNormalSpecEditing, SpecifyAndResetFollowTheSelection) {
  Mesh m;
  BuildBox(m, false);
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  BitArray sel(8);
  sel.Set(s.GetNormalIndex(0, 0));
  s.SetSelection(sel);
  EXPECT_TRUE(s.SpecifyNormals(1, nullptr));
  const int chosen = s.GetNormalIndex(0, 0);
  int specified = 0;
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) {
      const bool on = (s.faces[f].specified >> k) & 1;
      // Specifying works on normals, not on single corners: every corner that uses the selected id
      // becomes specified, and no other does.
      EXPECT_EQ(on, s.GetNormalIndex(f, k) == chosen);
      specified += on;
    }
  EXPECT_EQ(specified, 6) << "vertex 0 has six corners";
  EXPECT_FALSE(s.SpecifyNormals(1, nullptr));

  s.normalExplicit.Set(chosen);
  // The set is passed directly this time instead of through the spec's own selection. Both name
  // the same id, because SpecifyNormals did not renumber anything.
  EXPECT_TRUE(s.ResetNormals(1, &sel));
  EXPECT_EQ(s.normalExplicit[chosen], 0);
  EXPECT_EQ(s.GetNormalIndex(0, 0), -1);
  EXPECT_EQ(s.faces[0].specified, 0);
  EXPECT_EQ(s.flags & (kBuilt | kComputed), 0u);
  EXPECT_FALSE(s.ResetNormals(1, &sel));
  s.CheckNormals();
  EXPECT_GE(s.GetNormalIndex(0, 0), 0) << "the next check rebuilds the reset corners";
}

// ---- BreakNormals, UnifyNormals ----------------------------------------------------------------------

TEST(MeshNormalSpecEditing, BreakGivesEveryCornerItsOwnNormal) {
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    Mesh m;
    BuildPyramid(m);
    MeshNormalSpec& s = SpecOf(m);
    s.CheckNormals();
    const int tip = s.GetNormalIndex(0, 0);
    const Point3 tipVector = s.normals[tip];
    const int before = s.numNormals;
    BitArray sel(before);
    sel.Set(tip);
    // The tip's explicit bit starts as the opposite of `keep`, so the check after the call proves
    // that BreakNormals writes it for the original normal too and not just for the new ones.
    if (!keep) s.normalExplicit.Set(tip);
    EXPECT_TRUE(s.BreakNormals(1, &sel, keep));
    // Four corners share the tip. The first keeps the id and the other three get new ones,
    // appended at the end so that existing ids stay valid.
    ASSERT_EQ(s.numNormals, before + 3);
    std::vector<int> ids = IdsAt(m, s, 0);
    EXPECT_EQ(Distinct(ids), 4);
    EXPECT_EQ(ids[0], tip) << "the first corner keeps its normal";
    for (int f = 0; f < 4; ++f) EXPECT_EQ(s.faces[f].specified & 0x1, 0x1);
    for (int i = before; i < before + 3; ++i) {
      EXPECT_EQ(s.normalSel[i], 1) << "new normals are selected";
      EXPECT_EQ(s.normalExplicit[i], keep);
      if (keep) {
        EXPECT_EQ(s.normals[i], tipVector);
      }
    }
    EXPECT_EQ(s.normalExplicit[tip], keep);
    EXPECT_FALSE(s.flags & kComputed);
    // The tip was chosen through a separate set and never through normalSel, so only the three new
    // normals are selected.
    EXPECT_EQ(s.normalSel.NumberSet(), 3);
  }
}

TEST(MeshNormalSpecEditing, UnifyJoinsTheCornersOfAVertexAgain) {
  Mesh m;
  BuildPyramid(m);
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  const int tip = s.GetNormalIndex(0, 0);
  ASSERT_TRUE(s.BreakNormals(0, nullptr, 1));
  // Every one of the 4 * 3 corners now has its own normal. The original 5 grow by 3 at the tip and
  // by 1 at each of the four rim vertices.
  EXPECT_EQ(s.numNormals, 12);
  // Make the broken normals differ so that averaging shows.
  for (int f = 0; f < 4; ++f) s.GetNormal(f, 0) = Point3(f == 0 ? 1 : 0, f == 1 ? 1 : 0, 1).Normalize();

  EXPECT_TRUE(s.UnifyNormals(0, nullptr, 0));
  EXPECT_EQ(Distinct(IdsAt(m, s, 0)), 1);
  // The kept normal is the one at the vertex's first corner. That is `tip`, because BreakNormals
  // left it with face 0.
  EXPECT_EQ(s.GetNormalIndex(3, 0), tip);
  EXPECT_EQ(s.normalExplicit.NumberSet(), 0) << "without average the normals become computed";
  EXPECT_FALSE(s.flags & kComputed);
  EXPECT_FALSE(s.UnifyNormals(0, nullptr, 0)) << "already unified";

  ASSERT_TRUE(s.BreakNormals(0, nullptr, 1));
  for (int f = 0; f < 4; ++f) s.GetNormal(f, 0) = Point3(f == 0 ? 1 : 0, f == 1 ? 1 : 0, 1).Normalize();
  Point3 sum;
  // The sum has to be taken before UnifyNormals overwrites the vectors. It comes to about (0.71,
  // 0.71, 3.41), which normalises to about (0.20, 0.20, 0.96).
  for (int f = 0; f < 4; ++f) sum += s.GetNormal(f, 0);
  // BreakNormals cleared this flag. It is set again by hand to show that unifying with average
  // leaves it alone, whereas unifying without it cleared it above.
  s.flags |= kComputed;
  EXPECT_TRUE(s.UnifyNormals(0, nullptr, 1));
  ExpectNear(s.GetNormal(2, 0), sum.Normalize());
  EXPECT_EQ(s.normalExplicit[s.GetNormalIndex(0, 0)], 1) << "with average the kept normal is explicit";
  EXPECT_TRUE(s.flags & kComputed) << "averaged normals need no computing";
}

// ---- AverageNormals ------------------------------------------------------------------------------------

TEST(MeshNormalSpecAverage, WithoutThresholdAllQualifyingNormalsTakeTheirUnitSum) {
  Mesh m;
  BuildBox(m, true);
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  const int a = s.GetNormalIndex(0, 0);  // -z at vertex 0
  const int b = s.GetNormalIndex(2, 0);  // +z at vertex 4
  BitArray sel(s.numNormals);
  sel.Set(a);
  // A single normal: only specified and made explicit.
  EXPECT_TRUE(s.AverageNormals(0, 0, 1, &sel));
  EXPECT_EQ(s.normals[a], Point3(0, 0, -1));
  EXPECT_EQ(s.normalExplicit[a], 1);
  EXPECT_FALSE(s.AverageNormals(0, 0, 1, &sel)) << "nothing left to change";

  // The normal at b pointed to +z, exactly opposite to a, and the two would have cancelled out.
  // With (1, 0, 0) the sum is (1, 0, -1), which has a definite direction.
  s.normals[b] = Point3(1, 0, 0);
  sel.Set(b);
  EXPECT_TRUE(s.AverageNormals(0, 0, 1, &sel));
  ExpectNear(s.normals[a], Point3(1, 0, -1).Normalize());
  EXPECT_EQ(s.normals[b], s.normals[a]);
  EXPECT_EQ(s.GetNormalIndex(2, 0), b) << "ids stay";
}

TEST(MeshNormalSpecAverage, ThresholdMergesNormalsOfCoincidentVertices) {
  // Two triangles meeting along a crease with their own copies of the
  // crease vertices (0 = 3, 1 = 4).
  Mesh m;
  BuildMesh(m, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5, 1, 0), Point3(0, 0, 0), Point3(1, 0, 0),
                Point3(0.5, 0, 1)},
            {{0, 1, 2}, {4, 3, 5}}, {1, 1});
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  // Normals are built per vertex index and not per position, so the two copies of a crease vertex
  // do not share one even though both faces are in group 1.
  ASSERT_EQ(s.numNormals, 6);
  // These are copies, taken before averaging changes the crease: up is (0, 0, 1) and side is (0,
  // 1, 0). The expected mean is therefore about (0, 0.71, 0.71).
  const Point3 up = s.GetNormal(0, 2), side = s.GetNormal(1, 2);

  EXPECT_TRUE(s.AverageNormals(1, 0.0f)) << "nothing merges, but every corner became specified";
  EXPECT_EQ(s.GetNormal(0, 0), up);
  EXPECT_FALSE(s.AverageNormals(1, 0.0f));

  // The copies are at distance 0, which counts as closer than 0.01 but not as closer than the 0
  // used before.
  EXPECT_TRUE(s.AverageNormals(1, 0.01f));
  const Point3 mean = (up + side).Normalize();
  ExpectNear(s.GetNormal(0, 0), mean);
  ExpectNear(s.GetNormal(1, 1), mean);
  ExpectNear(s.GetNormal(0, 1), mean);
  EXPECT_EQ(s.GetNormal(0, 2), up) << "the apexes have no partner";
  EXPECT_EQ(s.GetNormal(1, 2), side);
  EXPECT_NE(s.GetNormalIndex(0, 0), s.GetNormalIndex(1, 1)) << "ids stay";
}

TEST(MeshNormalSpecAverage, ThresholdZeroStillMergesTheNormalsOfOneVertex) {
  // Each corner of a box with six smoothing groups holds three normals, one
  // per side; no two vertices coincide.
  Mesh m;
  BuildBox(m, true);
  MeshNormalSpec& s = SpecOf(m);
  s.CheckNormals();
  ASSERT_EQ(s.numNormals, 24);
  // The distinct normal ids at each vertex.
  std::vector<std::vector<int>> idsAt(m.numVerts);
  for (int f = 0; f < m.numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      std::vector<int>& ids = idsAt[m.faces[f].v[k]];
      const int id = s.GetNormalIndex(f, k);
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  ASSERT_EQ(idsAt[0].size(), 3u);
  // Computed before AverageNormals overwrites the vectors. The three sides at vertex 0 face -x, -y
  // and -z, so this is (-1, -1, -1) normalised.
  const Point3 expected = (s.normals[idsAt[0][0]] + s.normals[idsAt[0][1]] + s.normals[idsAt[0][2]]).Normalize();

  EXPECT_TRUE(s.AverageNormals(1, 0.0f));

  for (int v = 0; v < m.numVerts; ++v) {
    SCOPED_TRACE("vertex " + std::to_string(v));
    ASSERT_EQ(idsAt[v].size(), 3u);
    for (int id : idsAt[v]) EXPECT_EQ(s.normals[id], s.normals[idsAt[v][0]]) << "the vertex's normals merged";
  }
  ExpectNear(s.normals[idsAt[0][0]], expected);
}

TEST(GroupByRepresentative, LaterStrictlyCloserRepresentativeWins) {
  // Point 2 is only 0.6 from point 1, but point 1 already belongs to 0 and is no representative.
  // Point 2 is 1.5 from 0, which is beyond the threshold, so it starts its own group and can then
  // draw point 1 over.
  const Point3 p[] = {Point3(0, 0, 0), Point3(0.9, 0, 0), Point3(1.5, 0, 0), Point3(2.5, 0, 0)};
  int rep[4];
  for (bool brute : {false, true}) {
    VornMeshDetail::GroupByRepresentative(p, nullptr, 4, 1.0f, rep, brute);
    EXPECT_EQ(rep[0], 0);
    EXPECT_EQ(rep[1], 2) << "moved from 0 (0.81) to the strictly closer 2 (0.36)";
    EXPECT_EQ(rep[2], 2);
    EXPECT_EQ(rep[3], 3) << "2.5 is exactly 1 from 1.5: not closer than the threshold";
  }
  // A point marked 0 takes no part and gets -1 in place of a representative.
  const BYTE part[] = {1, 0, 1, 1};
  VornMeshDetail::GroupByRepresentative(p, part, 4, 1.0f, rep);
  EXPECT_EQ(rep[1], -1);
}

TEST(GroupByRepresentative, GridMatchesComparingEveryPair) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-3, 3);
  // The range goes from thresholds that join only near copies to 20, which exceeds the roughly
  // 10.4 diagonal of the cube the points are drawn from. A negative threshold must also give the
  // same answer both ways.
  for (float threshold : {0.05f, 0.3f, 1.0f, -0.4f, 20.0f}) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(std::to_string(threshold) + " trial " + std::to_string(trial));
      std::vector<Point3> p;
      for (int i = 0; i < 600; ++i) {
        if (i > 0 && rng() % 4 == 0) {
          // About a quarter of the points lie within 0.03 per axis of an earlier one. Without them
          // the smallest threshold would find hardly any pairs.
          p.push_back(p[rng() % p.size()] + Point3(coord(rng), coord(rng), coord(rng)) * 0.01f);
        } else {
          p.emplace_back(coord(rng), coord(rng), coord(rng));
        }
      }
      // The non-finite points are put in after the loop so that no near copies are derived from
      // them. A distance to them is infinite or NaN, never less than a threshold, and the grid has
      // to cope with their coordinates.
      p[17] = Point3(INFINITY, 0, 0);
      p[18] = Point3(NAN, 1, 1);
      std::vector<BYTE> part(p.size());
      for (BYTE& b : part) b = rng() % 5 != 0;
      std::vector<int> grid(p.size()), brute(p.size());
      // Odd trials leave out about one point in five, while even trials pass null so that every
      // point takes part.
      const BYTE* parts = trial % 2 ? part.data() : nullptr;
      VornMeshDetail::GroupByRepresentative(p.data(), parts, static_cast<int>(p.size()), threshold, grid.data());
      VornMeshDetail::GroupByRepresentative(p.data(), parts, static_cast<int>(p.size()), threshold, brute.data(), true);
      EXPECT_EQ(grid, brute);
    }
  }
}

// ---- Transform, Translate ------------------------------------------------------------------------------

class SpecVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.SetNumNormals(3));
    // The three vectors cover an axis, a diagonal that changes direction under a stretch, and a
    // zero vector that cannot be normalised. The spec has no parent mesh, so Transform and
    // Translate have to work from the vectors alone.
    s.normals[0] = Point3(1, 0, 0);
    s.normals[1] = Point3(1, 1, 0).Normalize();
    s.normals[2] = Point3(0, 0, 0);
  }
  MeshNormalSpec s;
};

TEST_F(SpecVectors, TransformDropsTheTranslationAndRenormalises) {
  const SpecSnapshot before = SpecSnapshot::Of(s);
  EXPECT_FALSE(s.Transform(Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(5, 6, 7))));
  EXPECT_EQ(SpecSnapshot::Of(s), before) << "a pure translation is the identity on normals";

  // The first three Point3 values are the images of the axes and the last is the translation. The
  // diagonal (1, 1, 0) becomes (2, 1, 0) before normalising, and the translation of 3 must not
  // show.
  const Matrix3 stretch(Point3(2, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(3, 0, 0));
  EXPECT_TRUE(s.Transform(stretch));
  ExpectNear(s.normals[0], Point3(1, 0, 0));
  ExpectNear(s.normals[1], Point3(2, 1, 0).Normalize());
  EXPECT_EQ(s.normals[2], Point3()) << "a zero vector stays zero, not NaN";
}

TEST_F(SpecVectors, TransformAsNormalsUsesTheNormalMatrix) {
  const Matrix3 stretch(Point3(2, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3());
  EXPECT_TRUE(s.Transform(stretch, false, nullptr, true));
  // Normals go through the inverse transpose, so stretching x by 2 halves the x component: (1, 1,
  // 0) becomes (0.5, 1, 0). As a plain vector it would have become (2, 1, 0).
  ExpectNear(s.normals[1], Point3(0.5, 1, 0).Normalize());
  // The z axis is mapped to zero, so the matrix has no inverse to derive a normal matrix from, and
  // the call reports no change.
  const Matrix3 flat(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 0), Point3());
  EXPECT_FALSE(s.Transform(flat, false, nullptr, true)) << "a singular matrix has no normal matrix";
}

TEST_F(SpecVectors, TransformAndTranslateTouchOnlyTheSelection) {
  const Matrix3 turn(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3());
  BitArray sel(3);
  sel.Set(1);
  EXPECT_TRUE(s.Transform(turn, true, &sel));
  EXPECT_EQ(s.normals[0], Point3(1, 0, 0));
  ExpectNear(s.normals[1], Point3(-1, 1, 0).Normalize());
  s.normalSel.SetSize(3);
  EXPECT_FALSE(s.Transform(turn, true, nullptr)) << "empty normal selection";
  s.normalSel.Set(0);
  // The offset applies to the tip of a handle of this length. Normal 0 reaches (10, 0, 0), moves
  // to (10, 10, 0) and normalises to the diagonal. With another length the same offset would turn
  // it by a different angle.
  s.displayLength = 10.0f;
  EXPECT_TRUE(s.Translate(Point3(0, 10, 0), 1, nullptr));
  ExpectNear(s.normals[0], Point3(1, 1, 0).Normalize());
  ExpectNear(s.normals[1], Point3(-1, 1, 0).Normalize());
}

TEST_F(SpecVectors, TranslateByZeroRenormalises) {
  s.normals[0] = Point3(0, 0, 3);
  // Unlike an identity Transform, a zero offset still counts as a change and brings the (0, 0, 3)
  // vector to unit length. The zero vector stays zero, and an empty selection or an empty spec
  // still returns false.
  EXPECT_TRUE(s.Translate(Point3()));
  EXPECT_EQ(s.normals[0], Point3(0, 0, 1));
  EXPECT_EQ(s.normals[2], Point3());
  BitArray none(3);
  EXPECT_FALSE(s.Translate(Point3(), 1, &none));
  MeshNormalSpec empty;
  EXPECT_FALSE(empty.Translate(Point3()));
  EXPECT_FALSE(empty.Transform(Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3())));
}

}  // namespace
