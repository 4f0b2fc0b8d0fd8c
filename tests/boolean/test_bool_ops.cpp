// CalcBoolOp and the Mesh operators: on closed solids results are closed,
// consistently oriented, share their seam vertices, have the volumes that
// inclusion-exclusion gives, and pass the validator; the results of meshes
// that do not cross, the operand load, materials and smoothing groups,
// mirroring matrices, progress and cancelling, and every refusal leaving the
// result untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "adversarial_meshes.h"
#include "bool_operands.h"
#include "boolean/bool_front_end.h"
#include "mesh_boolean.h"
#include "solid_checks.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildBoxMesh;
using vorn_test::ClosedSolidViolation;
using vorn_test::SignedVolume;

// The volumes follow from the overlap of two unit boxes: union is 2 - inter and subtraction 1 -
// inter. For the general row the overlap is 0.5 * 0.75 * 0.75 = 0.28125, which gives 1.71875 and
// 0.71875.
struct PlacementCase {
  const char* name;
  Point3 lo, hi;                // the second unit box; the first is [0, 1]^3
  double unionV, interV, subV;  // expected volumes
};

// Shifted along x only (the side faces lie in common planes), and shifted on
// all three axes (every crossing is a proper one).
const PlacementCase kCubePlacements[] = {
    {"shared planes", {0.5f, 0, 0}, {1.5f, 1, 1}, 1.5, 0.5, 0.5},
    {"general", {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f}, 1.71875, 0.28125, 0.71875},
};

TEST(CalcBoolOp, OverlappingUnitCubesGiveClosedSolidsOfTheRightVolume) {
  for (const PlacementCase& c : kCubePlacements) {
    const struct {
      int op;
      double volume;
    } ops[] = {{kMeshBoolUnion, c.unionV}, {kMeshBoolIntersection, c.interV}, {kMeshBoolSubtraction, c.subV}};
    for (const auto& o : ops) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(o.op));
      Mesh a, b, result;
      BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
      BuildBoxMesh(b, c.lo, c.hi);
      // After the operation come the progress object, the matrices of a and b, the space the
      // result is expressed in (0 for a, 1 for b, 2 for the common one) and the weld switch. A
      // null matrix leaves its operand where it is.
      ASSERT_EQ(CalcBoolOp(result, a, b, o.op, nullptr, nullptr, nullptr, 0, 1), 1);
      EXPECT_EQ(ClosedSolidViolation(result), "");
      // Both operands contribute faces along the seam, and those faces must refer to one vertex
      // per position instead of a copy for each side.
      EXPECT_EQ(vorn_test::CoincidentVertexPairs(result), 0);
      EXPECT_NEAR(SignedVolume(result), o.volume, 1e-6);
      EXPECT_MESH_VALID(result);
    }
  }
}

}  // namespace


// ---- fixtures --------------------------------------------------------------

namespace {

// A box whose faces all carry `mtl` (plus the side, 0-5) and smoothing group
// `group` when given.
void BuildTaggedBox(Mesh& mesh, Point3 lo, Point3 hi, int mtl, DWORD group = 0) {
  // The box builder already stores the side number as the material id. It is read back, raised by
  // `mtl` and written into the id bits alone, so side 5 with `mtl` 300 becomes 305 and the edge
  // visibility bits stay. A group of 0 keeps whatever the builder set.
  BuildBoxMesh(mesh, lo, hi);
  for (int f = 0; f < mesh.numFaces; ++f) {
    Face& face = mesh.faces[f];
    const DWORD side = (face.flags >> FaceMatIdShift) & 0xFFFF;
    face.flags = (face.flags & ~FaceMatIdMask) | (static_cast<DWORD>(mtl + static_cast<int>(side)) << FaceMatIdShift);
    if (group != 0) face.smGroup = group;
  }
}

// Applies no mask after the shift, so an id above 255 comes back whole. The tests below rely on
// this to tell full ids from those cut to 8 bits.
int MaterialOf(const Face& f) { return static_cast<int>(f.flags >> FaceMatIdShift); }

// A mirror in x.
Matrix3 MirrorX() { return Matrix3(Point3(-1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)); }

// The result mesh every refusal must leave as it was: a box far away.
void FillSentinel(Mesh& result) { BuildBoxMesh(result, {7, 7, 7}, {8, 8, 8}); }
// Unit box operands also have 8 vertices, 12 faces and volume 1, so the counts alone would not
// notice a result overwritten by one. The first vertex at x = 7 does.
void ExpectSentinel(const Mesh& result) {
  EXPECT_EQ(result.numVerts, 8);
  EXPECT_EQ(result.numFaces, 12);
  EXPECT_NEAR(SignedVolume(result), 1.0, 1e-9);
  EXPECT_EQ(result.verts[0].x, 7.0f);
}

}  // namespace

// ---- meshes whose faces do not cross ------------------------------------------

TEST(CalcBoolOp, DisjointOrNestedMeshesCountAsApart) {
  struct Case {
    const char* name;
    Point3 lo, hi;  // b; a is [0, 1]^3
  } cases[] = {{"apart", {3, 3, 3}, {4, 5, 6}}, {"nested", {0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}}};
  // Without crossing faces a nested b is treated just like a distant one. Union adds its volume, 1
  // + 0.125, although b lies inside a; intersection is empty, and subtraction returns a without a
  // cavity.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh a, b;
    BuildTaggedBox(a, {0, 0, 0}, {1, 1, 1}, 300, 0x10);
    BuildTaggedBox(b, c.lo, c.hi, 20, 0x20);
    const double volB = SignedVolume(b);

    Mesh u;
    ASSERT_EQ(CalcBoolOp(u, a, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 1), 1);
    ASSERT_EQ(u.numVerts, 16);
    ASSERT_EQ(u.numFaces, 24);
    EXPECT_NEAR(SignedVolume(u), 1.0 + volB, 1e-6);
    // A union of meshes that are apart appends b behind a: faces 12 to 23 are those of b, with
    // vertex numbers raised by the 8 vertices of a. Materials and smoothing groups pass through
    // unchanged here, unlike on the crossing path, which renumbers groups.
    for (int f = 0; f < 12; ++f) {
      EXPECT_EQ(u.faces[f].flags, a.faces[f].flags);  // whole ids, 300 and up, and every flag bit
      EXPECT_EQ(u.faces[f].smGroup, 0x10u);
      EXPECT_EQ(u.faces[12 + f].v[0], b.faces[f].v[0] + 8);
      EXPECT_EQ(u.faces[12 + f].smGroup, 0x20u);
      EXPECT_EQ(MaterialOf(u.faces[12 + f]), MaterialOf(b.faces[f]));
    }
    EXPECT_MESH_VALID(u);

    Mesh i;
    // An empty intersection is an answer, not a refusal: the call returns 1 and must clear what
    // the result held before. Starting from a filled mesh makes that visible.
    FillSentinel(i);
    ASSERT_EQ(CalcBoolOp(i, a, b, kMeshBoolIntersection, nullptr, nullptr, nullptr, 0, 1), 1);
    EXPECT_EQ(i.numVerts, 0);
    EXPECT_EQ(i.numFaces, 0);
    EXPECT_MESH_VALID(i);

    Mesh d;
    ASSERT_EQ(CalcBoolOp(d, a, b, kMeshBoolSubtraction, nullptr, nullptr, nullptr, 0, 1), 1);
    ASSERT_EQ(d.numFaces, 12);
    for (int f = 0; f < 12; ++f) EXPECT_EQ(d.faces[f].flags, a.faces[f].flags);
    EXPECT_NEAR(SignedVolume(d), 1.0, 1e-9);
    EXPECT_MESH_VALID(d);
  }
}

TEST(CalcBoolOp, TheResultMayBeAnOperand) {
  Mesh a, b;
  BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
  BuildBoxMesh(b, {3, 0, 0}, {5, 1, 1});
  // Result and first operand are the same object, so the operands have to be read completely
  // before the result is written. The volume is 1 + 2 = 3.
  ASSERT_EQ(CalcBoolOp(a, a, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 1), 1);
  EXPECT_EQ(a.numFaces, 24);
  EXPECT_NEAR(SignedVolume(a), 3.0, 1e-6);
  EXPECT_EQ(ClosedSolidViolation(a), "");
  EXPECT_MESH_VALID(a);
  Mesh c;
  BuildBoxMesh(c, {0, 0, 0}, {1, 1, 1});
  // The same with the second operand as the result. c is only read here, so it is still the unit
  // box when the crossing case below uses it.
  ASSERT_EQ(CalcBoolOp(b, c, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 1), 1);
  EXPECT_NEAR(SignedVolume(b), 3.0, 1e-6);
  EXPECT_MESH_VALID(b);
  // Crossing, into the first operand.
  Mesh d;
  BuildBoxMesh(d, {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f});
  ASSERT_EQ(CalcBoolOp(c, c, d, kMeshBoolSubtraction, nullptr, nullptr, nullptr, 0, 1), 1);
  EXPECT_NEAR(SignedVolume(c), 0.71875, 1e-6);
  EXPECT_EQ(ClosedSolidViolation(c), "");
  EXPECT_MESH_VALID(c);
}

// ---- refusals ----------------------------------------------------------------

TEST(CalcBoolOp, RefusalsLeaveTheResultUntouched) {
  struct Case {
    const char* name;
    // Damages the freshly built operands just before the call. The rows about the operation number
    // leave both meshes intact, so the number alone causes the refusal. A box has vertices 0 to 7,
    // which makes 8 the first corner out of range.
    void (*breakIt)(Mesh& a, Mesh& b);
    int op;
  } cases[] = {
      {"operand without faces", [](Mesh& a, Mesh&) { a.setNumFaces(0); }, kMeshBoolUnion},
      {"second operand without faces", [](Mesh&, Mesh& b) { b.setNumFaces(0); }, kMeshBoolSubtraction},
      {"corner at numVerts", [](Mesh& a, Mesh&) { a.faces[3].v[1] = 8; }, kMeshBoolUnion},
      {"corner far beyond", [](Mesh&, Mesh& b) { b.faces[0].v[2] = 0xFFFFFFFFu; }, kMeshBoolIntersection},
      {"op 0", [](Mesh&, Mesh&) {}, 0},
      {"op 4", [](Mesh&, Mesh&) {}, 4},
      {"op -1", [](Mesh&, Mesh&) {}, -1},
  };
  for (const Case& c : cases) {
    // Crossing and separate meshes take different paths to a result, so each bad input has to be
    // refused in both placements.
    for (Point3 lo : {Point3(0.5f, 0.25f, 0.25f), Point3(5, 5, 5)}) {  // crossing and apart
      SCOPED_TRACE(std::string(c.name) + (lo.x > 1 ? " apart" : " crossing"));
      Mesh a, b, result;
      BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
      BuildBoxMesh(b, lo, lo + Point3(1, 1, 1));
      c.breakIt(a, b);
      FillSentinel(result);
      EXPECT_EQ(CalcBoolOp(result, a, b, c.op, nullptr, nullptr, nullptr, 0, 1), 0);
      ExpectSentinel(result);
    }
  }
}

// A prism along x over [0.25, 0.75] whose cross-section is a square standing
// on a corner, centred on (y, z) = (0.5, 1) with half-diagonal 0.25: its two
// side edges (y = 0.25 and 0.75, z = 1) lie in the top plane of the unit box,
// one face above and one below each, so the seam runs along them. Vertex
// 4 end + k, k = 0 bottom, 1 right, 2 top, 3 left.
void BuildStandingPrism(Mesh& mesh) {
  // The four corners at x = 0.25 come first, then the same four at x = 0.75, so adding 4 to a
  // vertex number moves along the prism.
  std::vector<Point3> pts;
  for (float x : {0.25f, 0.75f}) {
    pts.push_back(Point3(x, 0.5f, 0.75f));
    pts.push_back(Point3(x, 0.75f, 1.0f));
    pts.push_back(Point3(x, 0.5f, 1.25f));
    pts.push_back(Point3(x, 0.25f, 1.0f));
  }
  std::vector<vorn_test::TriFace> tris;
  for (int k = 0; k < 4; ++k) {
    // Side k is the quad a, b, c, d, split along a-c into faces 2k and 2k + 1. For k = 1 it is 1,
    // 2, 6, 5, so face 3 is (1, 6, 5), the one the test below reverses. The remainder closes the
    // ring: k = 3 has b = 0 and c = 4.
    const int a = k, b = (k + 1) % 4, c = 4 + (k + 1) % 4, d = 4 + k;
    tris.push_back({{a, b, c}});
    tris.push_back({{a, c, d}});  // holds the edge from a to d along x
  }
  // The end caps are wound in opposite directions so that both face outwards: 3, 2, 1 looks
  // towards -x and 4, 5, 6 towards +x.
  tris.push_back({{3, 2, 1}});
  tris.push_back({{3, 1, 0}});
  tris.push_back({{4, 5, 6}});
  tris.push_back({{4, 6, 7}});
  vorn_test::BuildMesh(mesh, pts, tris);
}

TEST(CalcBoolOp, AFaceReversedAgainstItsNeighbourAlongTheSeamFailsTheBoolean) {
  Mesh prism;
  BuildStandingPrism(prism);
  ASSERT_EQ(ClosedSolidViolation(prism), "");
  // The cross-section has area 2 * 0.25 * 0.25 = 0.125, and over the length 0.5 that makes 0.0625.
  ASSERT_NEAR(SignedVolume(prism), 0.0625, 1e-9);
  {
    Mesh a, result;
    BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(CalcBoolOp(result, a, prism, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 0), 1);
    // The intact prism goes first, which ties the later refusals to the reversed face. Half of the
    // prism stands above the top plane, so the union is 1 + 0.03125.
    EXPECT_NEAR(SignedVolume(result), 1.03125, 1e-6);
    EXPECT_EQ(ClosedSolidViolation(result), "");
    EXPECT_MESH_VALID(result);
  }
  // Face 3 holds the right edge (vertices 1 and 5) with face 0 across it.
  std::swap(prism.faces[3].v[1], prism.faces[3].v[2]);
  for (int op = kMeshBoolUnion; op <= kMeshBoolSubtraction; ++op) {
    // The bad face has to be found in either role. The prism is only read and so serves all six
    // calls, while the box and the result are built anew for each.
    for (bool reversedIsA : {false, true}) {
      Mesh box, result;
      BuildBoxMesh(box, {0, 0, 0}, {1, 1, 1});
      FillSentinel(result);
      Mesh& a = reversedIsA ? prism : box;
      Mesh& b = reversedIsA ? box : prism;
      EXPECT_EQ(CalcBoolOp(result, a, b, op, nullptr, nullptr, nullptr, 0, 1), 0) << op << reversedIsA;
      ExpectSentinel(result);
    }
  }
}

TEST(CalcBoolOp, AProgressAnswerOfZeroCancels) {
  Mesh a, b, result;
  BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
  BuildBoxMesh(b, {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f});
  FillSentinel(result);
  vorn_test::RecordingProgress progress;
  // The recorder answers 0 at its first call, so exactly one report is expected, and the cancelled
  // operation must count as a refusal with the result left alone.
  progress.stopAt = 1;
  EXPECT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, &progress, nullptr, nullptr, 0, 1), 0);
  EXPECT_EQ(progress.percents, std::vector<int>{0});  // after the first face of a
  ExpectSentinel(result);
  // Going on, it reports every face of a.
  vorn_test::RecordingProgress all;
  EXPECT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, &all, nullptr, nullptr, 0, 1), 1);
  // One report for each of the 12 faces of a; the faces of b add none.
  EXPECT_EQ(all.percents.size(), 12u);
  // With no progress object behind it the callback answers 1, which means go on.
  EXPECT_EQ(VornMeshDetail::BoolProgressCallback(40, nullptr), 1);
}

TEST(CalcBoolOp, EveryAdversarialMeshEitherGivesASoundResultOrIsRefused) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    for (int op = kMeshBoolUnion; op <= kMeshBoolSubtraction; ++op) {
      // A mesh against an identical copy puts every face on a coincident one, the opposite extreme
      // to the surrounding box.
      for (bool againstItself : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(op) + (againstItself ? " itself" : " box"));
        Mesh mesh, other, result;
        c.build(mesh);
        if (againstItself) c.build(other);
        else BuildBoxMesh(other, {-0.5f, -0.5f, -0.5f}, {1.5f, 1.5f, 1.5f});
        FillSentinel(result);
        // Both answers are accepted, since these inputs need not be solids and no volume can be
        // expected. An answer of 1 must still give corners within the vertex table, and any other
        // answer must leave the sentinel as it was.
        if (CalcBoolOp(result, mesh, other, op, nullptr, nullptr, nullptr, 0, 1) == 1) {
          for (int f = 0; f < result.numFaces; ++f)
            for (DWORD v : result.faces[f].v) ASSERT_LT(v, static_cast<DWORD>(result.numVerts));
        } else {
          ExpectSentinel(result);
        }
      }
    }
  }
}

// ---- what comes out of the engine ----------------------------------------------

TEST(CalcBoolOp, MaterialIdsKeepTheirLow8BitsAndGroupsAreRenumberedApart) {
  // Only the low 8 bits of an id pass through the engine: 300 - 256 = 44. The ids of b, 10 to 15,
  // stay clear of 44 to 49, so the material tells which mesh a result face came from.
  Mesh a, b, result;
  BuildTaggedBox(a, {0, 0, 0}, {1, 1, 1}, 300);  // ids 300-305 come out as 44-49
  BuildTaggedBox(b, {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f}, 10, 0x1);
  // a uses groups 1 and 3 (bits 0 and 2), b group 1 (bit 0).
  for (int f = 0; f < 12; ++f) a.faces[f].smGroup = (f % 2) ? 0x1u : 0x4u;
  ASSERT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 0), 1);
  DWORD groupsA = 0;
  for (int f = 0; f < result.numFaces; ++f) {
    const Face& face = result.faces[f];
    const int m = MaterialOf(face);
    if (m >= 44 && m <= 49) {
      groupsA |= face.smGroup;
      // The groups of a are packed from the bottom, so bit 0 stays 0x1 and bit 2 becomes 0x2. The
      // single group of b takes the next free bit, 0x4, and so never smooths with a.
      EXPECT_TRUE(face.smGroup == 0x1u || face.smGroup == 0x2u) << f;
    } else {
      EXPECT_GE(m, 10);
      EXPECT_LE(m, 15);
      EXPECT_EQ(face.smGroup, 0x4u) << f;
    }
    // Apart from the material id and the edge visibility, no flag bit may be set on a face that
    // went through the engine.
    EXPECT_EQ(face.flags & ~(FaceMatIdMask | FaceEdgeVisAll), 0u) << f;
  }
  // Both groups of a must reach the result; otherwise the check inside the loop could pass with
  // just one of them.
  EXPECT_EQ(groupsA, 0x3u);
  EXPECT_MESH_VALID(result);
}

TEST(BuildSmoothingGroupRemap, ListsABitsThenAsManyOfBsAsFit) {
  using namespace VornMeshDetail;
  BoolEngine e;
  e.usedGroupsA = 0x5;  // bits 0, 2
  e.usedGroupsB = 0x1;
  BuildSmoothingGroupRemap(e);
  // Used bits are moved together: bits 0 and 2 of a become 0 and 1, so 0x5 turns into 0x3, and bit
  // 0 of b follows as bit 2.
  EXPECT_EQ(RemapSmoothingGroups(e, 0x5, 0), 0x3u);
  EXPECT_EQ(RemapSmoothingGroups(e, 0x4, 0), 0x2u);
  EXPECT_EQ(RemapSmoothingGroups(e, 0x1, 1), 0x4u);
  // The table is a list of used bits, not indexed by bit: entries 0 and 1 stand for bits 0 and 2,
  // and 255 marks the first unused entry.
  EXPECT_EQ(e.groupTableA[2], 255);
  // A uses 31 groups: B gets the one left, its later bits are dropped.
  e.usedGroupsA = 0x7FFFFFFF;
  e.usedGroupsB = 0x6;
  BuildSmoothingGroupRemap(e);
  // Bits 0 to 30 belong to a, so bit 1 of b takes bit 31. Bit 2 finds no room and maps to 0, which
  // leaves such a face without that group.
  EXPECT_EQ(RemapSmoothingGroups(e, 0x2, 1), 0x80000000u);
  EXPECT_EQ(RemapSmoothingGroups(e, 0x4, 1), 0u);
  e.usedGroupsA = 0xFFFFFFFF;
  BuildSmoothingGroupRemap(e);
  // The same engine is built again with all 32 bits taken by a. The entry that b had in the
  // previous build must be gone, or its faces would share a group with a.
  EXPECT_EQ(e.groupTableB[0], 255);
  EXPECT_EQ(RemapSmoothingGroups(e, 0x6, 1), 0u);
  EXPECT_EQ(RemapSmoothingGroups(e, 0x80000001u, 0), 0x80000001u);
}

TEST(CalcBoolOp, CoplanarTopsSurviveOnceFromTheFirstMesh) {
  Mesh a, b, result;
  BuildTaggedBox(a, {0, 0, 0}, {1, 1, 1}, 0);
  BuildTaggedBox(b, {0.5f, 0.25f, 0}, {1.5f, 0.75f, 1}, 10);  // tops and bottoms in a's planes
  // b overlaps a from x = 0.5 to 1 and sticks out beyond it, with its top in the same plane, so
  // over the overlap two top faces compete for one place.
  ASSERT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 0), 1);
  int onTopOverA = 0;
  for (int f = 0; f < result.numFaces; ++f) {
    const Face& face = result.faces[f];
    const Point3 p[3] = {result.verts[face.v[0]], result.verts[face.v[1]], result.verts[face.v[2]]};
    if (p[0].z != 1.0f || p[1].z != 1.0f || p[2].z != 1.0f) continue;
    // The centroid decides whose area a top face covers: below x = 1 it lies over a, beyond that
    // it is the part of b sticking out, where ids from 10 up are right.
    if ((p[0].x + p[1].x + p[2].x) / 3.0f < 1.0f) {
      ++onTopOverA;
      EXPECT_LT(MaterialOf(face), 10) << f;  // over a, only a's top
    }
  }
  // Guards against an empty check: if no top face were found over a, the material test above would
  // never have run.
  EXPECT_GT(onTopOverA, 0);
  EXPECT_EQ(ClosedSolidViolation(result), "");
  // b adds only the part beyond x = 1, which measures 0.5 * 0.5 * 1.
  EXPECT_NEAR(SignedVolume(result), 1.0 + 0.25, 1e-6);
  EXPECT_MESH_VALID(result);
}

TEST(CalcBoolOp, ASeparateShellIsSettledByTheOperation) {
  // a: a unit box and, apart from everything, a box of volume 8.
  Mesh box, shell, a, b;
  BuildBoxMesh(box, {0, 0, 0}, {1, 1, 1});
  BuildBoxMesh(shell, {10, 10, 10}, {12, 12, 12});
  // The boxes are apart, so this union just joins them into one mesh of two unconnected shells,
  // which then serves as the first operand.
  ASSERT_EQ(CalcBoolOp(a, box, shell, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 1), 1);
  BuildBoxMesh(b, {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f});
  const struct {
    int op;
    double volume;
  } cases[] = {{kMeshBoolUnion, 1.71875 + 8}, {kMeshBoolIntersection, 0.28125}, {kMeshBoolSubtraction, 0.71875 + 8}};
  for (const auto& c : cases) {
    Mesh result;
    // The seam with b touches only the unit box. The far shell of volume 8 is outside b, so union
    // and subtraction keep it whole and intersection drops it.
    ASSERT_EQ(CalcBoolOp(result, a, b, c.op, nullptr, nullptr, nullptr, 0, 1), 1) << c.op;
    EXPECT_NEAR(SignedVolume(result), c.volume, 1e-5) << c.op;
    EXPECT_EQ(ClosedSolidViolation(result), "") << c.op;
    EXPECT_MESH_VALID(result);
  }
}

TEST(CalcBoolOp, WeldingRemovesSeamVerticesOnStraightRunsAndKeepsTheSolid) {
  Mesh a, b, welded, unwelded;
  BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
  BuildBoxMesh(b, {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f});
  ASSERT_EQ(CalcBoolOp(unwelded, a, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 0), 1);
  ASSERT_EQ(CalcBoolOp(welded, a, b, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 1), 1);
  // Welding must take away both vertices and faces, and since the removed vertices lie on straight
  // runs, the volume and the closed surface below have to be the same for both meshes.
  EXPECT_LT(welded.numVerts, unwelded.numVerts);
  EXPECT_LT(welded.numFaces, unwelded.numFaces);
  for (const Mesh* m : {&welded, &unwelded}) {
    EXPECT_EQ(ClosedSolidViolation(*m), "");
    EXPECT_NEAR(SignedVolume(*m), 1.71875, 1e-6);
    EXPECT_MESH_VALID(*m);
  }
}

// ---- mirroring matrices ----------------------------------------------------------

TEST(LoadBoolOperand, AMirroringMatrixSwapsCorners0And1AndRemapsVisibility) {
  using namespace VornMeshDetail;
  Mesh mesh;
  BuildBoxMesh(mesh, {0, 0, 0}, {1, 1, 1});
  mesh.faces[0].setEdgeVisFlags(1, 0, 0);  // only mesh edge 0-1
  mesh.faces[1].setEdgeVisFlags(0, 1, 0);  // only 1-2
  mesh.faces[2].setEdgeVisFlags(0, 0, 1);  // only 2-0
  // Swapping corners 0 and 1 keeps edge 0-1 in place but turns the old 1-2 into 2-0 and the other
  // way round. So bit 0x4 stays, while 0x2 and 0x1 change places.
  const struct {
    const char* name;
    bool mirror;
    BYTE vis[3];
  } cases[] = {{"plain", false, {0x4, 0x2, 0x1}}, {"mirrored", true, {0x4, 0x1, 0x2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorn_test::OperandHolder h;
    Matrix3 m = c.mirror ? MirrorX() : Matrix3();
    ASSERT_EQ(LoadBoolOperand(mesh, h.op, &m), 1);
    ASSERT_EQ(BoolFaceCount(h.op), 12u);
    for (DWORD f = 0; f < 12; ++f) {
      const BoolFace& face = BoolFaceAt(h.op, f);
      EXPECT_EQ(face.v[0], mesh.faces[f].v[c.mirror ? 1 : 0]);
      EXPECT_EQ(face.v[1], mesh.faces[f].v[c.mirror ? 0 : 1]);
      EXPECT_EQ(face.v[2], mesh.faces[f].v[2]);
      // Only the first three faces were given a known visibility.
      if (f < 3) {
        EXPECT_EQ(face.flags, c.vis[f]) << f;
      }
    }
    // Every face is turned alike, so neighbours still run along their shared edges in opposite
    // directions and the operand stays closed.
    EXPECT_EQ(vorn_test::NeighbourViolation(h.op), "");
    EXPECT_TRUE(BoolOperandClosed(h.op));
    EXPECT_EQ(BoolVertexAt(h.op, 1).p.x, c.mirror ? -1.0 : 1.0);
  }
  EXPECT_TRUE(IsMirrorMatrix(MirrorX()));
  EXPECT_FALSE(IsMirrorMatrix(Matrix3()));
  // A rotation by 2 radians has a negative cosine on two diagonal entries and is still no mirror,
  // so the sign of a single entry cannot decide it.
  EXPECT_FALSE(IsMirrorMatrix(vorn_test::RigidMatrix(0, 0, 1, 2.0, Point3(1, 2, 3))));
}

TEST(CalcBoolOp, AMirroredOperandComesOutFacingOutwards) {
  Matrix3 mirror = MirrorX();
  // b in the common space: crossing a's mirror image [-1, 0]^3, or apart.
  const struct {
    const char* name;
    Point3 lo;
    double unionV, subV;
  } cases[] = {{"crossing", {-1.5f, 0.25f, 0.25f}, 1.71875, 0.71875}, {"apart", {5, 5, 5}, 2.0, 1.0}};
  for (const auto& c : cases) {
    for (int op : {kMeshBoolUnion, kMeshBoolSubtraction}) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(op));
      Mesh a, b, result;
      BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
      BuildBoxMesh(b, c.lo, c.lo + Point3(1, 1, 1));
      // The mirror is the matrix of a, and space 2 is the common one, so a appears at x from -1 to
      // 0 in the result. The crossing b overlaps it by 0.5 * 0.75 * 0.75.
      ASSERT_EQ(CalcBoolOp(result, a, b, op, nullptr, &mirror, nullptr, 2, 0), 1);
      // The signed volume also checks the orientation: faces left pointing inwards by the mirror
      // would count as negative.
      EXPECT_NEAR(SignedVolume(result), op == kMeshBoolUnion ? c.unionV : c.subV, 1e-6);
      EXPECT_EQ(ClosedSolidViolation(result), "");
      EXPECT_MESH_VALID(result);
    }
  }
  // A trivial union turns the mirrored faces back with corners 1 and 2
  // swapped and the visibility of edges 0-1 and 2-0 exchanged.
  Mesh a, b, result;
  BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
  a.faces[0].setEdgeVisFlags(1, 0, 0);
  BuildBoxMesh(b, {5, 5, 5}, {6, 6, 6});
  ASSERT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, nullptr, &mirror, nullptr, 2, 0), 1);
  for (int f = 0; f < 12; ++f) {
    EXPECT_EQ(result.faces[f].v[0], a.faces[f].v[0]);
    EXPECT_EQ(result.faces[f].v[1], a.faces[f].v[2]);
    EXPECT_EQ(result.faces[f].v[2], a.faces[f].v[1]);
  }
  // Face 0 had only edge 0-1 visible. With corners 1 and 2 exchanged that edge runs between
  // corners 2 and 0, so its bit moves to FaceEdgeVis2. Loading an operand swaps corners 0 and 1
  // instead, so the two remappings differ.
  EXPECT_EQ(result.faces[0].flags & FaceEdgeVisAll, FaceEdgeVis2);
  // Crossing, expressed in a's own space: the back transform mirrors the
  // engine's result, whose faces are turned back with it.
  {
    Mesh c, d, crossing;
    BuildBoxMesh(c, {0, 0, 0}, {1, 1, 1});
    BuildBoxMesh(d, {-1.5f, 0.25f, 0.25f}, {-0.5f, 1.25f, 1.25f});  // crosses c's mirror image
    for (int op = kMeshBoolUnion; op <= kMeshBoolSubtraction; ++op) {
      ASSERT_EQ(CalcBoolOp(crossing, c, d, op, nullptr, &mirror, nullptr, 0, 0), 1) << op;
      EXPECT_NEAR(SignedVolume(crossing), op == 1 ? 1.71875 : op == 2 ? 0.28125 : 0.71875, 1e-6) << op;
      EXPECT_EQ(ClosedSolidViolation(crossing), "") << op;
      float maxX = -1e9f;
      for (int v = 0; v < crossing.numVerts; ++v) maxX = std::max(maxX, crossing.verts[v].x);
      // Only the union reaches the far side of d at 1.5. The other two results end at the face of
      // c at x = 1, which shows that the result really was mirrored back.
      EXPECT_NEAR(maxX, op == 1 ? 1.5f : 1.0f, 1e-6) << op;  // in a's space, d lies at x 0.5 .. 1.5
      EXPECT_MESH_VALID(crossing);
    }
  }
  // In a's own space (whichInv 0) nothing mirrors, so nothing is turned.
  ASSERT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, nullptr, &mirror, nullptr, 0, 0), 1);
  EXPECT_EQ(result.faces[1].v[1], a.faces[1].v[1]);
  EXPECT_NEAR(SignedVolume(result), 2.0, 1e-6);
}

TEST(CalcBoolOp, TheResultIsExpressedInTheSpaceAsked) {
  Mesh a, b;
  BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
  BuildBoxMesh(b, {0, 0, 0}, {1, 1, 1});
  // Both rotations are by angle 0, so the matrices only shift. Relative to a, b lies at (0.5,
  // 0.25, 0.25), the general placement with the known volume.
  Matrix3 tmA = vorn_test::RigidMatrix(0, 0, 1, 0.0, Point3(10, 0, 0));
  Matrix3 tmB = vorn_test::RigidMatrix(0, 0, 1, 0.0, Point3(10.5f, 0.25f, 0.25f));
  // In the common space the union starts at x = 10, where a is. Taking off the shift of a gives 0,
  // and taking off that of b gives 10 - 10.5 = -0.5.
  const struct {
    int whichInv;
    float minX;
  } cases[] = {{0, 0.0f}, {1, -0.5f}, {2, 10.0f}};
  for (const auto& c : cases) {
    Mesh result;
    ASSERT_EQ(CalcBoolOp(result, a, b, kMeshBoolUnion, nullptr, &tmA, &tmB, c.whichInv, 1), 1);
    float minX = 1e9f;
    for (int v = 0; v < result.numVerts; ++v) minX = std::min(minX, result.verts[v].x);
    EXPECT_NEAR(minX, c.minX, 1e-5) << c.whichInv;
    EXPECT_NEAR(SignedVolume(result), 1.71875, 1e-5) << c.whichInv;
    EXPECT_MESH_VALID(result);
  }
}

// ---- the operators ------------------------------------------------------------------

TEST(MeshOperators, UnionIntersectionAndSubtractionOfCrossingBoxes) {
  Mesh a, b;
  BuildBoxMesh(a, {0, 0, 0}, {1, 1, 1});
  BuildBoxMesh(b, {0.5f, 0.25f, 0.25f}, {1.5f, 1.25f, 1.25f});
  const Mesh u = a + b;
  const Mesh i = a * b;
  const Mesh d = a - b;
  EXPECT_NEAR(SignedVolume(u), 1.71875, 1e-6);
  EXPECT_NEAR(SignedVolume(i), 0.28125, 1e-6);
  EXPECT_NEAR(SignedVolume(d), 0.71875, 1e-6);
  for (const Mesh* m : {&u, &i, &d}) {
    EXPECT_EQ(ClosedSolidViolation(*m), "");
    EXPECT_MESH_VALID(*m);
  }
  Mesh empty;
  // An operator has no return code to report a refusal with, so a caller recognises one by the
  // empty mesh. An empty intersection looks the same.
  const Mesh failed = a + empty;
  EXPECT_EQ(failed.numFaces, 0);
  EXPECT_EQ(failed.numVerts, 0);
}

// ---- property test over random rigid placements ------------------------------

namespace {

enum class Shape { Cube, Sphere, Torus };

void BuildShape(Mesh& mesh, Shape s) {
  switch (s) {
    case Shape::Cube:
      BuildBoxMesh(mesh, {-0.8f, -0.8f, -0.8f}, {0.8f, 0.8f, 0.8f});
      break;
    case Shape::Sphere:
      vorn_test::BuildGeodesicSphere(mesh, 4, vorn_test::SphereStyle::Patches);  // 320 faces
      break;
    case Shape::Torus:
      vorn_test::BuildTorusMesh(mesh, 1.0, 0.45, 20, 12);  // 480 faces
      break;
  }
}

// A small deterministic generator, so that every run places the same pairs.
struct Lcg {
  std::uint64_t state;
  // The state wraps modulo 2^64 by unsigned arithmetic. The upper 53 bits divided by 2^53 fit a
  // double exactly and give a value from 0 up to but not including 1.
  double Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double In(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

}  // namespace

// Every boolean that answers 1, welded or not, gives a closed, consistently
// oriented, valid solid whose volume holds inclusion-exclusion to 1e-6
// relative; a boolean that answers 0 leaves the result untouched.
TEST(CalcBoolOp, RandomRigidPlacementsKeepInclusionExclusion) {
  const Shape shapes[] = {Shape::Cube, Shape::Sphere, Shape::Torus};
  for (int weld : {0, 1}) {
    // The generator restarts for each weld setting, so both passes see the same placements. Draws
    // are taken in sequence, and one more or one less would change every later trial.
    Lcg rng{20261229};
    int runs = 0, refused = 0;
    for (int trial = 0; trial < 100; ++trial) {
      Mesh a, b;
      // The two indices run through all nine pairs of shapes in nine trials: trial 5 gives a torus
      // for a and a sphere for b.
      BuildShape(a, shapes[trial % 3]);
      BuildShape(b, shapes[(trial / 3) % 3]);
      // Volumes are measured on the faceted meshes, not taken from the formulas for a sphere or
      // torus, so the faceting does not enter the comparison.
      const double volA = SignedVolume(a);
      const double volB = SignedVolume(b);
      const double ax = rng.In(-1, 1), ay = rng.In(-1, 1), az = rng.In(-1, 1);
      // The small addend keeps the divisions below defined even if all three components came out
      // as 0.
      const double len = std::sqrt(ax * ax + ay * ay + az * az) + 1e-12;
      const double angle = rng.In(0, 6.28);
      const Point3 shift(static_cast<float>(rng.In(-0.9, 0.9)), static_cast<float>(rng.In(-0.9, 0.9)),
                         static_cast<float>(rng.In(-0.9, 0.9)));
      Matrix3 tmB = vorn_test::RigidMatrix(ax / len, ay / len, az / len, angle, shift);
      // Indexed by the operation number, 1 to 3, so slot 0 stays unused.
      double vol[4] = {0, 0, 0, 0};
      bool answered[4] = {false, false, false, false};
      for (int op = kMeshBoolUnion; op <= kMeshBoolSubtraction; ++op) {
        SCOPED_TRACE("weld " + std::to_string(weld) + " trial " + std::to_string(trial) + " op " +
                     std::to_string(op));
        Mesh result;
        BuildBoxMesh(result, {7, 7, 7}, {8, 8, 8});
        ++runs;
        if (CalcBoolOp(result, a, b, op, nullptr, nullptr, &tmB, 2, weld) != 1) {
          ++refused;
          EXPECT_EQ(result.numFaces, 12);
          EXPECT_EQ(result.numVerts, 8);
          EXPECT_NEAR(SignedVolume(result), 1.0, 1e-9);
          continue;
        }
        answered[op] = true;
        vol[op] = SignedVolume(result);
        EXPECT_EQ(ClosedSolidViolation(result), "");
        EXPECT_MESH_VALID(result);
      }
      const double tol = 1e-6 * std::max(volA, volB);
      // Both identities need the intersection volume: union is volA + volB - inter and subtraction
      // is volA - inter. If the intersection was refused, neither can be tested for this trial.
      if (answered[kMeshBoolIntersection]) {
        const double inter = vol[kMeshBoolIntersection];
        if (answered[kMeshBoolUnion]) {
          EXPECT_NEAR(vol[kMeshBoolUnion], volA + volB - inter, tol) << trial;
        }
        if (answered[kMeshBoolSubtraction]) {
          EXPECT_NEAR(vol[kMeshBoolSubtraction], volA - inter, tol) << trial;
        }
      }
    }
    // The number of refusals is only printed. A refusal does not fail the test as long as the
    // result stayed untouched.
    std::printf("random placements, weld %d: %d of %d booleans answered 0\n", weld, refused, runs);
  }
}
