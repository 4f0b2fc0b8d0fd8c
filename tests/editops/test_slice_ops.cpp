// MeshDelta::Slice and SliceMesh: the stated cases on single triangles and
// small grids, face sets with remove (no surviving face deleted), split
// halves that share nothing and whose open borders match, map channels
// divided with their faces, a weight channel through remove, and seeded
// random planes through a sphere, a torus and a scanned mesh. Every result
// is applied and validated.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"
#include "off_mesh.h"
#include "surface_fixtures.h"
#include "validator_checks.h"

using namespace vorn_test;
using namespace vorn_test::surface;

namespace {

// Slices, checks the delta, applies and validates; answers Slice's result.
int SliceAndApply(Mesh& mesh, const Point3& N, float offset, bool split, bool remove, BitArray* faces = nullptr) {
  MeshDelta d(mesh);
  const int r = d.Slice(mesh, N, offset, split, remove, faces, nullptr);
  EXPECT_EQ(DeltaInvariantViolation(d), "");
  d.Apply(mesh);
  EXPECT_MESH_VALID(mesh);
  return r;
}

// One triangle (0,0,0), (2,0,0), (0,2,0).
void BuildTriangle(Mesh& mesh) { BuildMesh(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{{0, 1, 2}}}); }

const Point3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

float Dist(const Point3& N, float offset, const Point3& p) { return (N.y * p.y + N.x * p.x) + N.z * p.z - offset; }

// After a split: no vertex is used both by a face above and a face below
// the plane (faces judged by their centres).
std::string SharedAcrossThePlane(const Mesh& mesh, const Point3& N, float offset) {
  std::vector<int> side(static_cast<std::size_t>(mesh.numVerts), 0);
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& fc = mesh.faces[f];
    const Point3 c = (mesh.verts[fc.v[0]] + mesh.verts[fc.v[1]] + mesh.verts[fc.v[2]]) / 3.0f;
    const float dc = Dist(N, offset, c);
    if (dc == 0) continue;
    for (DWORD v : fc.v) side[v] |= dc > 0 ? 1 : 2;
  }
  for (int v = 0; v < mesh.numVerts; ++v)
    if (side[static_cast<std::size_t>(v)] == 3) return "vertex " + std::to_string(v) + " is used on both sides";
  return {};
}

// After a split: the border edges in the plane of the upper faces and those
// of the lower faces, as position pairs, are the same.
std::string BordersDiffer(const Mesh& mesh, const Point3& N, float offset) {
  AdjEdgeList el(mesh);
  using Key = std::tuple<float, float, float, float, float, float>;
  std::map<Key, int> count;
  for (int e = 0; e < el.edges.Count(); ++e) {
    const MEdge& me = el.edges[e];
    if (me.f[1] != UNDEFINED) continue;
    const Face& fc = mesh.faces[me.f[0]];
    const Point3 c = (mesh.verts[fc.v[0]] + mesh.verts[fc.v[1]] + mesh.verts[fc.v[2]]) / 3.0f;
    Point3 a = mesh.verts[me.v[0]], b = mesh.verts[me.v[1]];
    if (std::abs(Dist(N, offset, a)) > 1e-4f || std::abs(Dist(N, offset, b)) > 1e-4f) continue;
    if (std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z)) std::swap(a, b);
    count[Key(a.x, a.y, a.z, b.x, b.y, b.z)] += Dist(N, offset, c) > 0 ? 1 : -1;
  }
  if (count.empty()) return "no border edge in the plane";
  for (const auto& [k, n] : count)
    if (n != 0) return "a border edge at (" + std::to_string(std::get<0>(k)) + ", ...) has no partner";
  return {};
}

}  // namespace

TEST(Slice, OneCornerAboveGivesThreeFacesAndSelectsTheCut) {
  Mesh mesh;
  BuildTriangle(mesh);
  mesh.VertSel().ClearAll();
  MeshDelta d(mesh);
  // y = 1: corner 2 above, corners 0 and 1 below.
  ASSERT_EQ(d.Slice(mesh, kY, 1, false, false, nullptr, nullptr), 1);
  d.Apply(mesh);
  EXPECT_MESH_VALID(mesh);
  ASSERT_EQ(mesh.numVerts, 5);
  ASSERT_EQ(mesh.numFaces, 3);
  EXPECT_TRUE(mesh.VertSel()[3] && mesh.VertSel()[4]) << "new vertices selected";
  EXPECT_FALSE(mesh.VertSel()[0] || mesh.VertSel()[1] || mesh.VertSel()[2]);
  // The cut runs from (1, 1) to (0, 1); the quad below it, (0,0) (2,0)
  // (1,1) (0,1), has the diagonal from (2, 0) to (0, 1).
  int cut = 0, diag = 0;
  for (int f = 0; f < 3; ++f)
    for (int j = 0; j < 3; ++j) {
      const Point3 a = mesh.verts[mesh.faces[f].v[j]], b = mesh.verts[mesh.faces[f].v[(j + 1) % 3]];
      const bool vis = (mesh.faces[f].flags & (1u << j)) != 0, sel = mesh.EdgeSel()[3 * f + j] != 0;
      if (a.y == 1 && b.y == 1) {
        ++cut;
        EXPECT_TRUE(vis && sel) << "the cut segment";
      }
      if ((a == Point3(2, 0, 0) && b == Point3(0, 1, 0)) || (b == Point3(2, 0, 0) && a == Point3(0, 1, 0))) {
        ++diag;
        EXPECT_FALSE(vis) << "the quad's diagonal";
      }
    }
  EXPECT_EQ(cut, 2) << "one segment, in the upper face and in the quad";
  EXPECT_EQ(diag, 2);
}

TEST(Slice, ThroughACornerGivesTwoFacesAndSelectsTheCornerUnlessKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "selection kept" : "selection by the cut");
    Mesh mesh;
    BuildTriangle(mesh);
    mesh.VertSel().ClearAll();
    if (keep) mesh.meshFlags |= MeshFlagKeepVertSelection;
    // x = y through corner 0 and across edge (1, 2).
    EXPECT_EQ(SliceAndApply(mesh, Point3(1, -1, 0), 0, false, false), 1);
    ASSERT_EQ(mesh.numVerts, 4);
    ASSERT_EQ(mesh.numFaces, 2);
    EXPECT_EQ(mesh.verts[3], Point3(1, 1, 0));
    int edges = 0;
    for (int f = 0; f < 2; ++f)
      for (int j = 0; j < 3; ++j) {
        const DWORD a = mesh.faces[f].v[j], b = mesh.faces[f].v[(j + 1) % 3];
        if (std::min(a, b) == 0 && std::max(a, b) == 3) ++edges;
      }
    EXPECT_EQ(edges, 2) << "the new edge runs from the new vertex to the corner on the plane";
    EXPECT_EQ(mesh.VertSel()[0] != 0, !keep);
    EXPECT_EQ(mesh.VertSel()[3] != 0, !keep) << "with the flag, an edge with unselected ends gives an unselected vertex";
  }
}

TEST(Slice, KeptSelectionSelectsANewVertexOnlyBetweenSelectedEnds) {
  Mesh mesh;
  BuildTriangle(mesh);
  mesh.meshFlags |= MeshFlagKeepVertSelection;
  mesh.VertSel().ClearAll();
  mesh.VertSel().Set(0);
  mesh.VertSel().Set(2);
  // y = 1 cuts edges (1, 2) and (2, 0): only (2, 0) has both ends selected.
  ASSERT_EQ(SliceAndApply(mesh, kY, 1, false, false), 1);
  ASSERT_EQ(mesh.numVerts, 5);
  for (int v = 3; v < 5; ++v) {
    const bool onLeft = mesh.verts[v].x == 0;
    EXPECT_EQ(mesh.VertSel()[v] != 0, onLeft) << v;
  }
  EXPECT_TRUE(mesh.VertSel()[0] && mesh.VertSel()[2] && !mesh.VertSel()[1]) << "the rest unchanged";
}

TEST(Slice, AnEdgeFromThePlaneUpwardsIsNeverCut) {
  for (bool split : {false, true}) {
    Mesh mesh;
    BuildTriangle(mesh);
    // y = 0: corners 0 and 1 on the plane, corner 2 above.
    MeshDelta d(mesh);
    EXPECT_EQ(d.Slice(mesh, kY, 0, split, false, nullptr, nullptr), 0);
    EXPECT_EQ(d.vClone.Count(), 0);
    EXPECT_EQ(d.fCreate.Count(), 0);
    // x = 0 through corners 0 and 2 (an edge in the plane), corner 1 above.
    EXPECT_EQ(d.Slice(mesh, kX, 0, split, false, nullptr, nullptr), 0);
    EXPECT_EQ(d.vClone.Count(), 0);
  }
}

TEST(Slice, SplitSeparatesTheSidesAndTheirMapsAndBothBordersMatch) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 5, 5);
  AddPositionMaps(mesh);
  // y = 1.5 crosses the grid; x = y + 0.5 crosses it through rows of vertices too.
  const Point3 N(0.3f, 1, 0);
  const float off = 1.7f;
  const int nv = mesh.numVerts;
  EXPECT_EQ(SliceAndApply(mesh, N, off, true, false), 1);
  EXPECT_EQ(SharedAcrossThePlane(mesh, N, off), "");
  EXPECT_EQ(BordersDiffer(mesh, N, off), "");
  EXPECT_EQ(PositionMapViolation(mesh), "") << "map vertices interpolated on each face's own map edge";
  EXPECT_GT(mesh.numVerts, nv);
  // The map channel separates the same way: no map vertex of channel 1 is
  // used on both sides.
  std::vector<int> side(static_cast<std::size_t>(mesh.getNumMapVerts(1)), 0);
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& fc = mesh.faces[f];
    const Point3 c = (mesh.verts[fc.v[0]] + mesh.verts[fc.v[1]] + mesh.verts[fc.v[2]]) / 3.0f;
    for (DWORD t : mesh.mapFaces(1)[f].t) side[t] |= Dist(N, off, c) > 0 ? 1 : 2;
  }
  EXPECT_EQ(std::count(side.begin(), side.end(), 3), 0);
}

TEST(Slice, SplitThroughVerticesClonesEveryOnPlaneVertexOnce) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  AddPositionMaps(mesh);
  // y = 1 runs along a row of vertices: they are cloned, nothing is crossed.
  EXPECT_EQ(SliceAndApply(mesh, kY, 1, true, false), 1);
  EXPECT_EQ(mesh.numVerts, 16 + 4);
  EXPECT_EQ(SharedAcrossThePlane(mesh, kY, 1), "");
  EXPECT_EQ(BordersDiffer(mesh, kY, 1), "");
  EXPECT_EQ(PositionMapViolation(mesh), "");
}

TEST(Slice, SplitWithRemoveIsRemoveAlone) {
  Mesh a, b;
  BuildGeodesicSphere(a, 4, SphereStyle::Patches);
  BuildGeodesicSphere(b, 4, SphereStyle::Patches);
  const Point3 N(0.2f, 0.5f, 1);
  EXPECT_EQ(SliceAndApply(a, N, 0.1f, true, true), 1);
  EXPECT_EQ(SliceAndApply(b, N, 0.1f, false, true), 1);
  ASSERT_EQ(a.numVerts, b.numVerts);
  ASSERT_EQ(a.numFaces, b.numFaces);
  for (int v = 0; v < a.numVerts; ++v) EXPECT_EQ(a.verts[v], b.verts[v]);
  for (int v = 0; v < a.numVerts; ++v) EXPECT_GE(Dist(N, 0.1f, a.verts[v]), -1e-5f);
}

TEST(Slice, RemoveWithAFaceSetAlsoDeletesFacesOutsideItBelowThePlane) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  BitArray set(mesh.numFaces);
  set.Set(0);
  set.Set(1);
  // y = 0.5 cuts the first row only where the set is; the whole first row
  // has corners below and goes.
  EXPECT_EQ(SliceAndApply(mesh, kY, 0.5f, false, true, &set), 1);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD v : mesh.faces[f].v) EXPECT_GE(mesh.verts[v].y, 0.5f) << "face " << f;
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_GE(mesh.verts[v].y, 0.5f);
}

TEST(Slice, AFaceSetEntirelyBelowGoesWithItsOwnVerticesOnlyUnderRemove) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].smGroup = 1u << (f % 32);  // names each face
  BitArray set(mesh.numFaces);
  set.Set(0);
  set.Set(1);
  {
    MeshDelta d(mesh);
    EXPECT_EQ(d.Slice(mesh, kY, 5, false, false, &set, nullptr), 0) << "without remove nothing is recorded";
    EXPECT_EQ(d.DeletedFaceCount(), 0u);
  }
  Mesh copy;
  copy = mesh;
  EXPECT_EQ(SliceAndApply(copy, kY, 5, false, true, &set), 1);
  ASSERT_EQ(copy.numFaces, 16) << "only the two faces of the set";
  for (int f = 0; f < copy.numFaces; ++f) EXPECT_EQ(copy.faces[f].smGroup, 1u << ((f + 2) % 32)) << "survivor " << f;
  EXPECT_EQ(copy.numVerts, 16 - 1) << "vertex 0 is used by the set's faces only";
}

TEST(Slice, AFaceSetAboveThePlaneIsLeftAlone) {
  for (bool remove : {false, true}) {
    Mesh mesh;
    BuildVisibleGrid(mesh, 4, 4);
    BitArray set(mesh.numFaces);
    set.Set(17);
    MeshDelta d(mesh);
    EXPECT_EQ(d.Slice(mesh, kY, 0.5f, false, remove, &set, nullptr), 0);
    EXPECT_EQ(d.DeletedFaceCount(), 0u);
    EXPECT_EQ(d.DeletedVertCount(), 0u);
    EXPECT_EQ(d.vClone.Count(), 0);
  }
}

TEST(Slice, AnEmptyFaceSetWithRemoveRecordsEmptyDeletions) {
  Mesh mesh;
  BuildVisibleGrid(mesh, 4, 4);
  BitArray none(mesh.numFaces);
  MeshDelta d(mesh);
  EXPECT_EQ(d.Slice(mesh, kY, 1.5f, false, true, &none, nullptr), 1);
  EXPECT_EQ(d.DeletedFaceCount(), 0u);
  EXPECT_EQ(d.DeletedVertCount(), 0u);
}

TEST(Slice, SliceMeshUsesTheFaceSelectionAtFaceLevelOnly) {
  for (int level : {MESH_VERTEX, MESH_FACE}) {
    SCOPED_TRACE(level);
    Mesh mesh;
    BuildVisibleGrid(mesh, 4, 4);
    mesh.selLevel = level;
    mesh.FaceSel().ClearAll();
    mesh.FaceSel().Set(2);  // cell (1, 0), lower face
    // x = 1.5 crosses three cells of the middle column.
    EXPECT_EQ(SliceMesh(mesh, kX, 1.5f, false, false, nullptr), 1);
    EXPECT_MESH_VALID(mesh);
    // At face level the selected face and the face across its cut edge; at
    // vertex level the whole column.
    EXPECT_EQ(mesh.numVerts - 16, level == MESH_FACE ? 2 : 7);
  }
}

TEST(Slice, ApplyingARemoveOnAMeshWithWeightsEnds) {
  Mesh mesh;
  BuildGeodesicSphere(mesh, 4, SphereStyle::Patches);
  mesh.setVDataSupport(1, 1);
  for (int v = 0; v < mesh.numVerts; ++v) static_cast<float*>(mesh.GetVD(1)->data)[v] = 0.01f * v;
  EXPECT_EQ(SliceAndApply(mesh, kZ, 0.3f, false, true), 1);
  ASSERT_NE(mesh.GetVD(1), nullptr);
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_GE(mesh.verts[v].z, 0.3f - 1e-5f);
}

// Seeded random planes through closed surfaces and a scanned mesh, with and
// without split and remove.
TEST(Slice, RandomPlanesGiveSoundResultsAndSplitBordersMatch) {
  struct Surface {
    const char* name;
    std::string (*build)(Mesh&);
  };
  const Surface surfaces[] = {
      {"sphere", [](Mesh& m) { BuildGeodesicSphere(m, 8, SphereStyle::Patches); return std::string(); }},
      {"torus", [](Mesh& m) { BuildTorus(m, 30, 14, 2.0f, 0.7f); return std::string(); }},
      {"bunny", [](Mesh& m) {
         const std::string path = SampleMeshPath("bunny00.off");
         return path.empty() ? std::string("no sample meshes") : LoadOffMesh(path, m);
       }},
  };
  for (const Surface& s : surfaces) {
    Mesh base;
    if (const std::string why = s.build(base); !why.empty()) {
      ADD_FAILURE() << s.name << ": " << why;
      continue;
    }
    Box3 box;
    for (int v = 0; v < base.numVerts; ++v) box += base.verts[v];
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      auto unit = [&] { return static_cast<float>(rng() % 2001) / 1000.0f - 1; };
      const Point3 N = Point3(unit(), unit(), unit()).Normalize();
      const Point3 c = box.Center() + (box.pmax - box.pmin) * (0.3f * unit());
      const float off = N % c;
      const bool split = (seed % 3) != 0, remove = (seed % 3) == 0;
      Mesh mesh;
      mesh = base;
      const bool closed = BorderEdges(mesh) == 0;
      EXPECT_EQ(SliceAndApply(mesh, N, off, split, remove), 1);
      if (split && closed) {
        EXPECT_EQ(SharedAcrossThePlane(mesh, N, off), "");
        EXPECT_EQ(BordersDiffer(mesh, N, off), "");
      }
    }
  }
}

TEST(Slice, SurvivesTheBrokenMeshes) {
  for (const AdversarialCase& c : AdversarialMeshes()) {
    SCOPED_TRACE(c.name);
    for (int trial = 0; trial < 4; ++trial) {
      Mesh mesh;
      c.build(mesh);
      BitArray set(mesh.numFaces > 0 ? mesh.numFaces / 2 : 0);
      set.SetAll();
      MeshDelta d(mesh);
      d.Slice(mesh, Point3(0.3f, 1, 0.2f), 0.1f, (trial & 1) != 0, (trial & 2) != 0, trial == 1 ? &set : nullptr,
              nullptr);
      EXPECT_EQ(DeltaInvariantViolation(d), "");
      d.Apply(mesh);
    }
  }
}
