// MeshDelta::Cut: the walk across flat grids (every crossed face divided,
// vertices passed through, quad diagonals turned, splitting, chaining), the
// map channels it divides, the refusals, and seeded random cuts across
// closed surfaces and the broken meshes. Every result is applied and
// validated.
#include <gtest/gtest.h>

#include <random>

#include "adversarial_meshes.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"
#include "surface_fixtures.h"
#include "validator_checks.h"

using namespace vorn_test;
using namespace vorn_test::surface;

namespace {

const Point3 kUp(0, 0, 1);

// Runs the cut, checks the delta, applies it to `mesh` and validates.
DWORD CutAndApply(Mesh& mesh, DWORD e1, float p1, DWORD e2, float p2, bool divideOther, bool split,
                  const Point3& normal = kUp) {
  MeshDelta d(mesh);
  const DWORD r = d.Cut(mesh, e1, p1, e2, p2, normal, divideOther, split);
  EXPECT_EQ(DeltaInvariantViolation(d), "");
  d.Apply(mesh);
  EXPECT_MESH_VALID(mesh);
  return r;
}

Point3 CornerPos(const Mesh& mesh, DWORD r) { return mesh.verts[mesh.faces[r / 3].v[r % 3]]; }

// Edges of the result that lie on the segment from a to b (both ends on
// it): how many, and how many of them are visible and selected in every
// face that has them.
struct CutEdges {
  int onLine = 0;
  int visibleSelected = 0;
};
CutEdges EdgesOnSegment(Mesh& mesh, const Point3& a, const Point3& b) {
  CutEdges out;
  const Point3 dir = (b - a).Normalize();
  const float len = (b - a).Length();
  auto on = [&](const Point3& p) {
    const Point3 q = p - a;
    const float s = q % dir;
    return s > -1e-4f && s < len + 1e-4f && (q - dir * s).Length() < 1e-4f;
  };
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int j = 0; j < 3; ++j) {
      const Point3 p = mesh.verts[mesh.faces[f].v[j]], q = mesh.verts[mesh.faces[f].v[(j + 1) % 3]];
      if (!on(p) || !on(q)) continue;
      ++out.onLine;
      if ((mesh.faces[f].flags & (1u << j)) && mesh.EdgeSel()[3 * f + j]) ++out.visibleSelected;
    }
  return out;
}

// Faces of the 4 x 4 grids (3 x 3 cells): cell (i, j) holds faces 2 (3 j + i)
// = (a, a+1, a+5) and 2 (3 j + i) + 1 = (a, a+5, a+4), a = 4 j + i.
constexpr DWORD kBottomEdge = 0;      // face 0, edge 0: (0,0) to (1,0)
constexpr DWORD kTopEdge = 3 * 13 + 1; // face 13, edge 1: (1,3) to (0,3)

}  // namespace

TEST(Cut, AcrossAFlatGridDividesEveryCrossedFaceAndSelectsTheCut) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  const DWORD r = CutAndApply(mesh, kBottomEdge, 0.5f, kTopEdge, 0.5f, false, false);
  ASSERT_NE(r, UNDEFINED);
  EXPECT_EQ(CornerPos(mesh, r), Point3(0.5f, 3, 0)) << "the result names the end vertex";
  // One vertex on each crossed edge: the two ends, three diagonals, two rows.
  EXPECT_EQ(mesh.numVerts, 16 + 7);
  // Both faces beside each inner crossing are divided (a face crossed twice
  // becomes three); at the border ends only the one face.
  EXPECT_EQ(mesh.numFaces, 18 + 2 * 5 + 2);
  const CutEdges ce = EdgesOnSegment(mesh, Point3(0.5f, 0, 0), Point3(0.5f, 3, 0));
  EXPECT_EQ(ce.onLine, 12) << "six cut segments, each in the two faces beside it";
  EXPECT_EQ(ce.visibleSelected, ce.onLine);
  EXPECT_EQ(BorderEdges(mesh), 12 + 2) << "the border edges at both ends are divided, nothing else opens";
}

TEST(Cut, ThroughAVertexUsesItAndMakesTheEdgeToItVisible) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  AddPositionMaps(mesh);
  // From (0.5, 0) to (1.5, 2): the line passes exactly through vertex 5 at (1, 1).
  const DWORD end = 3 * 9 + 1;  // face 9 = (5, 10, 9), edge 1: (2, 2) to (1, 2)
  const DWORD r = CutAndApply(mesh, kBottomEdge, 0.5f, end, 0.5f, true, false);
  ASSERT_NE(r, UNDEFINED);
  EXPECT_EQ(CornerPos(mesh, r), Point3(1.5f, 2, 0));
  EXPECT_EQ(VertsAt(mesh, Point3(1, 1, 0)), 1) << "no vertex made beside vertex 5";
  EXPECT_EQ(mesh.numVerts, 16 + 2);
  const CutEdges first = EdgesOnSegment(mesh, Point3(0.5f, 0, 0), Point3(1, 1, 0));
  EXPECT_EQ(first.onLine, 2);
  EXPECT_EQ(first.visibleSelected, 2);
  const CutEdges second = EdgesOnSegment(mesh, Point3(1, 1, 0), Point3(1.5f, 2, 0));
  EXPECT_EQ(second.onLine, 2);
  EXPECT_EQ(second.visibleSelected, 2);
  EXPECT_EQ(BorderEdges(mesh), 12 + 1) << "divideOther leaves no T-junction at the end";
  EXPECT_EQ(PositionMapViolation(mesh), "") << "past the vertex each face keeps its own map vertex there";
}

TEST(Cut, TurnsTheInvisibleDiagonalOfAQuadInsteadOfDividingIt) {
  Mesh mesh;
  BuildQuadGrid(mesh, 4, 4);  // diagonals invisible
  AddPositionMaps(mesh);
  // Vertex colours with a seam along every edge too.
  mesh.setMapSupport(0, 1);
  mesh.setNumMapVerts(0, 3 * mesh.numFaces);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      mesh.mapFaces(0)[f].t[k] = static_cast<DWORD>(3 * f + k);
      mesh.mapVerts(0)[3 * f + k] = Point3(0.1f * (f % 7), 0.5f, 1);
    }
  MeshDelta d(mesh);
  const DWORD r = d.Cut(mesh, kBottomEdge, 0.5f, kTopEdge, 0.5f, kUp, false, false);
  ASSERT_NE(r, UNDEFINED);
  ASSERT_EQ(DeltaInvariantViolation(d), "");
  EXPECT_EQ(d.Map(1).vCreate.Count(), 4) << "turning diagonals on a seam-free channel makes no map vertex";
  // Seams everywhere: the two border ends once, the two inner rows once per
  // side.
  EXPECT_EQ(d.Map(0).vCreate.Count(), 6) << "vertex colours are taken across turned diagonals unchanged";
  EXPECT_GT(d.Map(2).vCreate.Count(), 6) << "across seams the turned corners get shifted map vertices";
  d.Apply(mesh);
  EXPECT_MESH_VALID(mesh);
  // Only the four row edges get a vertex: none on a diagonal.
  EXPECT_EQ(mesh.numVerts, 16 + 4);
  for (float y : {0.5f, 1.5f, 2.5f}) EXPECT_EQ(VertsAt(mesh, Point3(0.5f, y, 0)), 0) << y;
  const CutEdges ce = EdgesOnSegment(mesh, Point3(0.5f, 0, 0), Point3(0.5f, 3, 0));
  EXPECT_EQ(ce.onLine, 6) << "three cut segments";
  EXPECT_EQ(ce.visibleSelected, 6);
  EXPECT_EQ(BorderEdges(mesh), 12 + 2);
  EXPECT_EQ(PositionMapViolation(mesh), "") << "map corners follow the turned diagonals, seams keep their offsets";
}

TEST(Cut, SplitGivesEveryCutPointTwoVerticesAndOpensTheMesh) {
  for (bool quads : {false, true}) {
    SCOPED_TRACE(quads ? "quads" : "triangles");
    Mesh mesh;
    if (quads)
      BuildQuadGrid(mesh, 4, 4);
    else
      BuildVisibleGrid(mesh, 4, 4);
    AddPositionMaps(mesh);
    // From (0, 1.5) on the left border to (3, 1.5) on the right one.
    const DWORD r = CutAndApply(mesh, 3 * 7 + 2, 0.5f, 3 * 10 + 1, 0.5f, false, true);
    ASSERT_NE(r, UNDEFINED);
    EXPECT_EQ(PositionMapViolation(mesh), "");
    const int points = quads ? 4 : 7;
    EXPECT_EQ(mesh.numVerts, 16 + 2 * points);
    // Faces above and below the cut share no vertex.
    std::vector<int> side(static_cast<std::size_t>(mesh.numVerts), 0);
    for (int f = 0; f < mesh.numFaces; ++f) {
      const Face& fc = mesh.faces[f];
      const float cy = (mesh.verts[fc.v[0]].y + mesh.verts[fc.v[1]].y + mesh.verts[fc.v[2]].y) / 3;
      for (DWORD v : fc.v) side[v] |= cy > 1.5f ? 1 : 2;
    }
    for (int v = 0; v < mesh.numVerts; ++v) EXPECT_NE(side[static_cast<std::size_t>(v)], 3) << "vertex " << v;
    // The two border edges at the ends are divided and every cut segment
    // opens into two border edges.
    EXPECT_EQ(BorderEdges(mesh), 12 + 2 + 2 * (points - 1));
  }
}

TEST(Cut, TheEndsAreDividedOnBothSidesOnlyWithDivideOtherAndThenNotSplit) {
  // From (1, 1.5) on face 6 = (4, 5, 9), edge 1 (5 to 9), to (2, 1.5) on
  // face 8 = (5, 6, 10), edge 1 (6 to 10): both ends inside the grid, the
  // diagonal of cell (1, 1) crossed at (1.5, 1.5) between them.
  struct Case {
    bool divideOther, split;
    int endCopies, innerCopies, borderEdges;
  };
  const Case cases[] = {
      // The faces across the ends keep their edges whole: each end vertex
      // is a T-junction on that edge (three border edges at each end).
      {false, false, 1, 1, 12 + 6},
      {true, false, 1, 1, 12},
      // Split opens the two cut segments; with divideOther the ends stay one
      // vertex.
      {true, true, 1, 2, 12 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.divideOther ? "divideOther" : "") + (c.split ? " split" : ""));
    Mesh mesh;
    BuildVisibleGrid(mesh, 4, 4);
    ASSERT_NE(CutAndApply(mesh, 3 * 6 + 1, 0.5f, 3 * 8 + 1, 0.5f, c.divideOther, c.split), UNDEFINED);
    EXPECT_EQ(VertsAt(mesh, Point3(1, 1.5f, 0)), c.endCopies);
    EXPECT_EQ(VertsAt(mesh, Point3(2, 1.5f, 0)), c.endCopies);
    EXPECT_EQ(VertsAt(mesh, Point3(1.5f, 1.5f, 0)), c.innerCopies);
    EXPECT_EQ(BorderEdges(mesh), c.borderEdges);
  }
}

TEST(Cut, MapChannelsGetOneMapVertexPerCutPointAndTwoAcrossASeam) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  AddPositionMaps(mesh);
  const int tv1 = mesh.getNumMapVerts(1), tv2 = mesh.getNumMapVerts(2);
  MeshDelta d(mesh);
  ASSERT_NE(d.Cut(mesh, kBottomEdge, 0.5f, kTopEdge, 0.5f, kUp, false, false), UNDEFINED);
  EXPECT_EQ(d.Map(1).vCreate.Count(), 7) << "continuous channel: one per cut point";
  EXPECT_EQ(d.Map(2).vCreate.Count(), 2 + 2 * 5) << "seams everywhere: inner points once per side";
  d.Apply(mesh);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.getNumMapVerts(1), tv1 + 7);
  EXPECT_EQ(mesh.getNumMapVerts(2), tv2 + 12);
  EXPECT_EQ(PositionMapViolation(mesh), "");

  Mesh bare;
  BuildVisibleGrid(bare, 4, 4);
  MeshDelta db(bare);
  ASSERT_NE(db.Cut(bare, kBottomEdge, 0.5f, kTopEdge, 0.5f, kUp, false, false), UNDEFINED);
  EXPECT_FALSE(db.HasMapChannels()) << "a mesh without map channels gets no map records";
}

TEST(Cut, ChainedCutsContinueFromTheVertexWhereTheLastOneEnded) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  // To (0.5, 1) on face 1 = (0, 5, 4), edge 1: (1, 1) to (0, 1).
  const DWORD r1 = CutAndApply(mesh, kBottomEdge, 0.5f, 3 * 1 + 1, 0.5f, true, false);
  ASSERT_NE(r1, UNDEFINED);
  EXPECT_EQ(CornerPos(mesh, r1), Point3(0.5f, 1, 0));
  const DWORD r2 = CutAndApply(mesh, r1, 0, kTopEdge, 0.5f, true, false);
  ASSERT_NE(r2, UNDEFINED);
  EXPECT_EQ(CornerPos(mesh, r2), Point3(0.5f, 3, 0));
  EXPECT_EQ(VertsAt(mesh, Point3(0.5f, 1, 0)), 1) << "the second cut starts on the first one's end vertex";
  const CutEdges ce = EdgesOnSegment(mesh, Point3(0.5f, 0, 0), Point3(0.5f, 3, 0));
  EXPECT_EQ(ce.visibleSelected, ce.onLine);
  EXPECT_EQ(ce.onLine, 12);
}

TEST(Cut, EndingOnAVertexEndsThereWithoutMakingOneBesideIt) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  // To vertex 14 at (2, 3): face 14 = (9, 10, 14), edge 1 from (2, 2) to
  // (2, 3), p2 = 1. The line passes through vertex 5 at (1, 1) on the way.
  const DWORD r = CutAndApply(mesh, kBottomEdge, 0.5f, 3 * 14 + 1, 1, true, false);
  ASSERT_NE(r, UNDEFINED);
  EXPECT_EQ(CornerPos(mesh, r), Point3(2, 3, 0));
  EXPECT_EQ(VertsAt(mesh, Point3(2, 3, 0)), 1);
}

TEST(Cut, RefusesWhatCannotBeCut) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  struct Case {
    const char* what;
    DWORD e1;
    float p1;
    DWORD e2;
    float p2;
  };
  const Case cases[] = {
      {"points coincide", kBottomEdge, 0.5f, kBottomEdge, 0.5f},
      {"start edge beyond the faces", 3 * 18, 0.5f, kTopEdge, 0.5f},
      {"end edge beyond the faces", kBottomEdge, 0.5f, 3 * 40 + 1, 0.5f},
      {"UNDEFINED edge", UNDEFINED, 0.5f, kTopEdge, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshDelta d(mesh);
    EXPECT_EQ(d.Cut(mesh, c.e1, c.p1, c.e2, c.p2, kUp, true, true), UNDEFINED);
    EXPECT_EQ(d.vClone.Count(), 0);
    EXPECT_EQ(d.fCreate.Count(), 0);
    EXPECT_EQ(d.fRemap.Count(), 0);
  }
  Mesh empty;
  MeshDelta de(empty);
  EXPECT_EQ(de.Cut(empty, 0, 0.5f, 1, 0.5f, kUp, false, false), UNDEFINED);
}

TEST(Cut, FindOtherCommonFaceSkipsTheExcludedFace) {
  Tab<DWORD> a, b, none;
  const DWORD la[] = {4, 7, 9}, lb[] = {9, 4, 2};
  a.Append(3, la);
  b.Append(3, lb);
  EXPECT_EQ(MeshDelta::FindOtherCommonFace(4, a, b), 9u);
  EXPECT_EQ(MeshDelta::FindOtherCommonFace(7, a, b), 4u);
  EXPECT_EQ(MeshDelta::FindOtherCommonFace(7, a, none), UNDEFINED);
  EXPECT_EQ(MeshDelta::FindOtherCommonFace(7, none, b), UNDEFINED);
}

// Seeded random cuts between random points of closed surfaces, the normal
// taken from the surface at the start: the result is sound and, with
// divideOther and no split, still closed (no T-junction anywhere). Many end
// points lie on the far side, where the plane meets the surface at the end's
// distance before the end point (sphere seed 6, torus seeds 24 and 34): the
// cut must stop there rather than divide a face past the band.
TEST(Cut, RandomCutsAcrossClosedSurfacesLeaveThemClosed) {
  struct Surface {
    const char* name;
    void (*build)(Mesh&);
  };
  const Surface surfaces[] = {
      {"sphere", [](Mesh& m) { BuildGeodesicSphere(m, 6, SphereStyle::Patches); }},
      {"torus", [](Mesh& m) { BuildTorus(m, 24, 12, 2.0f, 0.6f); }},
  };
  for (const Surface& s : surfaces) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed));
      Mesh mesh;
      s.build(mesh);
      std::mt19937 rng(seed);
      const DWORD f1 = rng() % static_cast<unsigned>(mesh.numFaces);
      // The end a few faces away: a face near the start in index order.
      const DWORD f2 = (f1 + 1 + rng() % 12) % static_cast<unsigned>(mesh.numFaces);
      const DWORD e1 = 3 * f1 + rng() % 3, e2 = 3 * f2 + rng() % 3;
      const float p1 = 0.2f + 0.6f * static_cast<float>(rng() % 1000) / 1000;
      const float p2 = 0.2f + 0.6f * static_cast<float>(rng() % 1000) / 1000;
      const Face& fc = mesh.faces[f1];
      const Point3 n =
          ((mesh.verts[fc.v[1]] - mesh.verts[fc.v[0]]) ^ (mesh.verts[fc.v[2]] - mesh.verts[fc.v[0]])).Normalize();
      const bool split = (seed & 1) != 0;
      MeshDelta d(mesh);
      d.Cut(mesh, e1, p1, e2, p2, n, true, split);
      ASSERT_EQ(DeltaInvariantViolation(d), "");
      d.Apply(mesh);
      EXPECT_MESH_VALID(mesh);
      if (!split) {
        EXPECT_EQ(BorderEdges(mesh), 0);
      }
    }
  }
}

TEST(Cut, SurvivesTheBrokenMeshes) {
  for (const AdversarialCase& c : AdversarialMeshes()) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    c.build(mesh);
    const DWORD nf = mesh.numFaces > 0 ? static_cast<DWORD>(mesh.numFaces) : 0;
    std::mt19937 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
      const DWORD e1 = nf ? rng() % (3 * nf) : 0, e2 = nf ? rng() % (3 * nf + 3) : 1;
      MeshDelta d(mesh);
      d.Cut(mesh, e1, 0.5f, e2, 0.25f * static_cast<float>(trial % 5), kUp, (trial & 1) != 0, (trial & 2) != 0);
      EXPECT_EQ(DeltaInvariantViolation(d), "");
      Mesh copy;
      copy = mesh;
      d.Apply(copy);
    }
  }
}
