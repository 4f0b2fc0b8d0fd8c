// Smoothing groups by angle, bevel moves, flattening onto a plane, material
// ids folded into a range and single-edge visibility, recorded into a delta
// on small meshes whose results are known.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "adjacency.h"
#include "delta_fixtures.h"
#include "face_clusters.h"
#include "face_normal_index_map.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"
#include "topology_fixtures.h"
#include "validator_checks.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildCube;
using vorn_test::BuildStrip;
using vorn_test::PointNear;

BitArray All(int n) {
  BitArray b(n);
  b.SetAll();
  return b;
}

// The smoothing group of every face after applying `d`.
std::vector<DWORD> Groups(MeshDelta& d, Mesh& mesh) {
  d.Apply(mesh);
  std::vector<DWORD> g;
  for (int f = 0; f < mesh.numFaces; ++f) g.push_back(mesh.faces[f].smGroup);
  return g;
}

// Six clusters, one per side; a cluster avoids the groups of the earlier
// clusters it touches at a vertex, so opposite sides share one.
TEST(DeltaAutoSmooth, CubeSidesAtThirtyDegrees) {
  Mesh mesh;
  BuildCube(mesh, false);
  mesh.FaceSel().SetAll();
  MeshDelta d(mesh);
  d.AutoSmooth(mesh, All(12), 30.0f * 3.14159265f / 180.0f, nullptr, nullptr);
  EXPECT_DELTA_SOUND(d);
  // Sides: bottom, top, front, back, left, right.
  const DWORD side[6] = {1u << 0, 1u << 0, 1u << 1, 1u << 1, 1u << 2, 1u << 2};
  std::vector<DWORD> want;
  for (DWORD s : side) want.insert(want.end(), {s, s});
  EXPECT_EQ(Groups(d, mesh), want);
  EXPECT_MESH_VALID(mesh);
}

// A fan of 34 faces around one vertex at angle 0: every face is a cluster
// and touches all the others; clusters 0 .. 31 take groups 0 .. 31, the
// last two find every group taken and get group 0.
TEST(DeltaAutoSmooth, MoreThanThirtyTwoTouchingClustersFallBackToGroupZero) {
  Mesh mesh;
  vorn_test::BuildFan(mesh, std::vector<DWORD>(34, 1u), {}, true);
  mesh.FaceSel().SetAll();
  MeshDelta d(mesh);
  d.AutoSmooth(mesh, All(34), 0.0f, nullptr, nullptr);
  const std::vector<DWORD> g = Groups(d, mesh);
  for (int f = 0; f < 32; ++f) EXPECT_EQ(g[f], 1u << f) << f;
  EXPECT_EQ(g[32], 1u);
  EXPECT_EQ(g[33], 1u);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaAutoSmooth, OnlySelectedFacesOfTheSetChange) {
  Mesh mesh;
  BuildCube(mesh, true);  // side s in group 1 << s
  mesh.FaceSel().SetAll();
  mesh.FaceSel().Clear(3);
  MeshDelta d(mesh);
  BitArray set = All(12);
  set.Clear(5);
  AdjEdgeList edges(mesh);
  d.AutoSmooth(mesh, set, 0.5f, nullptr, &edges);
  EXPECT_EQ(vorn_test::Fids(d.fSmooth), (std::vector<DWORD>{0, 1, 2, 4, 6, 7, 8, 9, 10, 11}));
}

// The tables a caller hands in: an edge table alone gets a face table built
// from it; without an edge table both are built and a face table given is
// not used (here one of another mesh, which would not fit).
TEST(DeltaAutoSmooth, UsesTheCallersTablesOrBuildsItsOwn) {
  Mesh mesh;
  BuildCube(mesh, false);
  mesh.FaceSel().SetAll();
  Mesh other;
  BuildStrip(other, 5);
  vorn_test::MeshAdjacency otherAdj(other);
  vorn_test::MeshAdjacency adj(mesh);
  const float angle = 0.5f;
  std::vector<std::vector<DWORD>> results;
  for (int way = 0; way < 3; ++way) {
    Mesh copy;
    BuildCube(copy, false);
    MeshDelta d(copy);
    if (way == 0) d.AutoSmooth(mesh, All(12), angle, nullptr, nullptr);
    if (way == 1) d.AutoSmooth(mesh, All(12), angle, nullptr, &adj.edges);
    if (way == 2) d.AutoSmooth(mesh, All(12), angle, &otherAdj.faces, nullptr);
    results.push_back(Groups(d, copy));
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

// The groups as the loop over clusters states them, visiting every face
// once per cluster: the reference for the bucketed form.
std::vector<DWORD> ReferenceGroups(Mesh& mesh, const BitArray& set, float angle) {
  AdjEdgeList edges(mesh);
  AdjFaceList faces(mesh, edges);
  FaceClusterList clusters(&mesh, faces, angle, 1);
  std::vector<int> group(clusters.count, 0);
  for (DWORD c = 0; c < clusters.count; ++c) {
    DWORD used = 0;
    for (int f = 0; f < mesh.numFaces; ++f) {
      if (!set[f] || clusters.clust[f] != c) continue;
      for (DWORD v : mesh.faces[f].v)
        for (int k = 0; k < edges.list[v].Count(); ++k)
          for (DWORD g : edges.edges[edges.list[v][k]].f)
            if (g != UNDEFINED && g != static_cast<DWORD>(f) && clusters.clust[g] < c) used |= 1u << group[clusters.clust[g]];
    }
    group[c] = std::countr_one(used) < 32 ? std::countr_one(used) : 0;
  }
  std::vector<DWORD> out;
  for (int f = 0; f < mesh.numFaces; ++f)
    out.push_back(set[f] && clusters.clust[f] != UNDEFINED ? 1u << group[clusters.clust[f]] : mesh.faces[f].smGroup);
  return out;
}

TEST(DeltaAutoSmooth, MatchesTheClusterByClusterLoop) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 6; ++trial) {
    Mesh mesh;
    vorn_test::BuildGeodesicSphere(mesh, 4, vorn_test::SphereStyle::Faceted);
    BitArray set(mesh.numFaces);
    for (int f = 0; f < mesh.numFaces; ++f) {
      mesh.FaceSel().Set(f, rng() % 4 != 0);
      set.Set(f, rng() % 5 != 0);
    }
    const float angle = 0.05f * static_cast<float>(trial);
    const std::vector<DWORD> want = ReferenceGroups(mesh, set, angle);
    MeshDelta d(mesh);
    d.AutoSmooth(mesh, set, angle, nullptr, nullptr);
    EXPECT_EQ(Groups(d, mesh), want) << "angle " << angle;
  }
}

// ---- bevel --------------------------------------------------------------------------

// A delta with a stored specified-normal map, to see whether an edit clears
// it.
struct StripWithNormalMap {
  StripWithNormalMap() {
    BuildStrip(mesh, 6);
    d.InitToMesh(mesh);
    maps = new FaceNormalIndexMapInterface;
    d.AddInterface(maps);
    stored.SetNumFaces(1);
    maps->AddNormalSpec(&stored);
  }
  Mesh mesh;
  MeshDelta d;
  FaceNormalIndexMapInterface* maps = nullptr;
  MeshNormalSpec stored;
};

Tab<Point3> Filled(int n, const Point3& p) {
  Tab<Point3> t;
  t.SetCount(n);
  for (int i = 0; i < n; ++i) t[i] = p;
  return t;
}

TEST(DeltaBevel, MovesByTheTermsThatApply) {
  struct Case {
    const char* name;
    float outline;
    bool withOutline;
    float height;
    bool withHeight;
    Point3 move;
  };
  const Case cases[] = {
      {"both terms", 2.0f, true, 3.0f, true, Point3(2, 0, 3)},
      {"outline only", 2.0f, true, 3.0f, false, Point3(2, 0, 0)},
      {"height only: outline amount 0", 0.0f, true, 3.0f, true, Point3(0, 0, 3)},
      {"no term", 0.0f, true, 0.0f, true, Point3(0, 0, 0)},
  };
  for (const Case& c : cases) {
    StripWithNormalMap s;
    Tab<Point3> od = Filled(6, Point3(1, 0, 0));
    Tab<Point3> hd = Filled(6, Point3(0, 0, 1));
    s.d.Bevel(s.mesh, Bits(6, {1, 4}), c.outline, c.withOutline ? &od : nullptr, c.height,
              c.withHeight ? &hd : nullptr);
    EXPECT_DELTA_SOUND(s.d);
    // Both paths clear the stored normal maps, since both move vertices.
    EXPECT_EQ(s.maps->NumEntries(), 0) << c.name;
    s.d.Apply(s.mesh);
    EXPECT_EQ(s.mesh.verts[1], Point3(1, 1, 0) + c.move) << c.name;
    EXPECT_EQ(s.mesh.verts[4], Point3(4, 0, 0) + c.move) << c.name;
    EXPECT_EQ(s.mesh.verts[2], Point3(2, 0, 0)) << c.name;
    EXPECT_MESH_VALID(s.mesh);
  }
}

TEST(DeltaBevel, AnEmptyTableRecordsNothingAtAll) {
  StripWithNormalMap s;
  Tab<Point3> empty;
  Tab<Point3> hd = Filled(6, Point3(0, 0, 1));
  s.d.Bevel(s.mesh, Bits(6, {1}), 1.0f, &empty, 1.0f, &hd);
  s.d.Bevel(s.mesh, Bits(6, {1}), 1.0f, &hd, 1.0f, &empty);
  EXPECT_EQ(s.d.vMove.Count(), 0);
  EXPECT_EQ(s.maps->NumEntries(), 1);
}

TEST(DeltaBevel, AShortTableThrowsAndTheMovesBeforeStay) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  MeshDelta d(mesh);
  Tab<Point3> od = Filled(3, Point3(1, 0, 0));
  EXPECT_THROW(d.Bevel(mesh, Bits(6, {1, 4}), 1.0f, &od, 0.0f, nullptr), VornSDK::Util::TabOutOfRangeException);
  EXPECT_EQ(vorn_test::Vids(d.vMove), (std::vector<DWORD>{1}));
  EXPECT_DELTA_SOUND(d);
}

// ---- planes ---------------------------------------------------------------------------

// Two faces folded along their shared edge: (0, 1, 2) flat, (1, 3, 2) with
// vertex 3 raised.
void Fold(Mesh& mesh) {
  vorn_test::BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 1), Point3(5, 5, 5)},
                       {{{0, 1, 2}}, {{1, 3, 2}}});
}

float PlaneSpread(const Mesh& mesh, const std::vector<int>& verts) {
  // Distance of the fourth point from the plane of the first three.
  const Point3 a = mesh.verts[verts[0]], b = mesh.verts[verts[1]], c = mesh.verts[verts[2]];
  const Point3 n = ((b - a) ^ (c - a)).Normalize();
  return std::fabs(n % (mesh.verts[verts[3]] - a));
}

TEST(DeltaPlanar, SelectedFacesLandOnOnePlane) {
  Mesh mesh;
  Fold(mesh);
  MeshDelta d(mesh);
  d.MakeSelFacesPlanar(mesh, Bits(2, {0, 1}));
  EXPECT_EQ(vorn_test::Vids(d.vMove), (std::vector<DWORD>{0, 1, 2, 3}));
  d.Apply(mesh);
  EXPECT_LT(PlaneSpread(mesh, {0, 1, 2, 3}), 1e-5f);
  EXPECT_EQ(mesh.verts[4], Point3(5, 5, 5));
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaPlanar, NothingToFlatten) {
  Mesh mesh;
  Fold(mesh);
  MeshDelta d(mesh);
  d.MakeSelFacesPlanar(mesh, BitArray(2));
  d.MakeSelVertsPlanar(mesh, Bits(8, {7}));
  EXPECT_EQ(d.vMove.Count(), 0);
  d.MakeSelFacesPlanar(mesh, Bits(2, {0}));  // one face: already on its plane
  for (int k = 0; k < d.vMove.Count(); ++k) EXPECT_LT(d.vMove[k].dv.Length(), 1e-6f);
}

TEST(DeltaPlanar, SelectedVerticesLandOnOnePlane) {
  Mesh mesh;
  Fold(mesh);
  MeshDelta d(mesh);
  d.MakeSelVertsPlanar(mesh, Bits(5, {0, 1, 2, 3}));
  d.Apply(mesh);
  EXPECT_LT(PlaneSpread(mesh, {0, 1, 2, 3}), 1e-5f);
  EXPECT_MESH_VALID(mesh);

  Mesh flat;
  BuildStrip(flat, 6);
  MeshDelta f(flat);
  f.MakeSelVertsPlanar(flat, All(6));
  for (int k = 0; k < f.vMove.Count(); ++k) EXPECT_LT(f.vMove[k].dv.Length(), 1e-5f);
}

// A vertex at NaN (here one no face uses, which the validator accepts) takes
// no part in the plane, so it cannot carry into the others.
TEST(DeltaPlanar, APositionThatIsNotFiniteDoesNotSpread) {
  Mesh mesh;
  Fold(mesh);
  mesh.verts[4] = Point3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  MeshDelta d(mesh);
  d.MakeSelVertsPlanar(mesh, All(5));
  d.Apply(mesh);
  for (int v = 0; v < 4; ++v) EXPECT_TRUE(std::isfinite(mesh.verts[v].x + mesh.verts[v].y + mesh.verts[v].z)) << v;
  EXPECT_LT(PlaneSpread(mesh, {0, 1, 2, 3}), 1e-5f);
}

TEST(DeltaPlanar, MoveVertsToPlaneAndClearTheStoredNormals) {
  StripWithNormalMap s;
  s.d.MoveVertsToPlane(s.mesh, Bits(6, {0, 1, 5}), Point3(0, 0, 1), 0.5f);
  EXPECT_EQ(s.maps->NumEntries(), 0);
  s.d.Apply(s.mesh);
  EXPECT_EQ(s.mesh.verts[0], Point3(0, 0, 0.5f));
  EXPECT_EQ(s.mesh.verts[5], Point3(5, 1, 0.5f));
  EXPECT_EQ(s.mesh.verts[2], Point3(2, 0, 0));
  EXPECT_MESH_VALID(s.mesh);
}

// ---- materials and edge visibility ------------------------------------------------------

TEST(DeltaRestrictMatIDs, FoldsIdsIntoTheRange) {
  Mesh mesh;
  BuildStrip(mesh, 7);  // 5 faces
  const USHORT ids[5] = {0, 2, 3, 7, 65535};
  for (int f = 0; f < 5; ++f) mesh.setFaceMtlIndex(f, ids[f]);
  MeshDelta none(mesh);
  none.RestrictMatIDs(mesh, 0);
  EXPECT_EQ(none.fChange.Count(), 0);
  MeshDelta d(mesh);
  d.DeleteFaceSet(mesh, Bits(5, {0}));
  d.RestrictMatIDs(mesh, 3);
  EXPECT_EQ(vorn_test::Fids(d.fChange), (std::vector<DWORD>{2, 3, 4})) << "ids 3, 7 and 65535";
  d.Apply(mesh);
  std::vector<int> got;
  for (int f = 0; f < mesh.numFaces; ++f) got.push_back(mesh.getFaceMtlIndex(f));
  EXPECT_EQ(got, (std::vector<int>{2, 0, 1, 65535 % 3}));
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaSetSingleEdgeVis, ChangesTheEdgeInBothFacesWithAFaceTable) {
  Mesh mesh;
  BuildStrip(mesh, 5);  // faces (0,1,2), (1,2,3), (2,3,4)
  vorn_test::MeshAdjacency adj(mesh);
  struct Case {
    const char* name;
    DWORD edge;
    bool withTable;
    std::vector<DWORD> faces;
  };
  const Case cases[] = {
      {"interior edge 1-2 with the table", 3 * 0 + 1, true, {0, 1}},
      {"interior edge without a table", 3 * 0 + 1, false, {0}},
      {"border edge with the table", 3 * 0 + 0, true, {0}},
  };
  for (const Case& c : cases) {
    MeshDelta d(mesh);
    d.SetSingleEdgeVis(mesh, c.edge, 0, c.withTable ? &adj.faces : nullptr);
    EXPECT_EQ(vorn_test::Fids(d.fChange), c.faces) << c.name;
    Mesh copy;
    vorn_test::BuildStrip(copy, 5);
    d.Apply(copy);
    EXPECT_EQ(copy.faces[0].flags & FaceEdgeVisAll, FaceEdgeVisAll & ~(1u << (c.edge % 3))) << c.name;
    if (c.faces.size() == 2) {
      EXPECT_EQ(copy.faces[1].flags & FaceEdgeVis0, 0u) << "edge 1-2 is edge 0 of face 1";
    }
    EXPECT_MESH_VALID(copy);
  }
  MeshDelta d(mesh);
  EXPECT_THROW(d.SetSingleEdgeVis(mesh, 3 * 7, 1, &adj.faces), VornSDK::Util::TabOutOfRangeException);
}

// The face table of a longer strip names faces this mesh lacks: nothing is
// read beyond the mesh's faces, and nothing is recorded for them.
TEST(DeltaSetSingleEdgeVis, AFaceTableOfAnotherMeshReadsNoFaceBeyondTheMesh) {
  Mesh longer;
  BuildStrip(longer, 12);
  vorn_test::MeshAdjacency adj(longer);
  Mesh mesh;
  BuildStrip(mesh, 5);  // 3 faces
  MeshDelta d(mesh);
  d.SetSingleEdgeVis(mesh, 3 * 2 + 1, 0, &adj.faces);  // face 2's neighbour is face 3
  EXPECT_EQ(vorn_test::Fids(d.fChange), (std::vector<DWORD>{2}));
  d.SetSingleEdgeVis(mesh, 3 * 6 + 1, 0, &adj.faces);
  EXPECT_EQ(vorn_test::Fids(d.fChange), (std::vector<DWORD>{2}));
  EXPECT_DELTA_SOUND(d);
}

}  // namespace
