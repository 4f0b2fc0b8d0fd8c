// Turning an edge (corners, visibility, selection, map seams, refused
// pairs), flipping a face, propagating an orientation (on a walk whose
// visited set is too small) and unifying normals (a cube with a reversed
// face, lone faces, the centre test, and the per-element face lists against
// the literal scan of every face per element).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "adjacency.h"
#include "face_clusters.h"
#include "topology/facing.h"
#include "topology_edit_checks.h"

namespace {

using vorn_test::ApplyToCopy;
using vorn_test::Bits;
using vorn_test::BuildMesh;
using vorn_test::Corners;
using vorn_test::Fids;
using vorn_test::RecordsNothing;
using vorn_test::SetBits;
using vorn_test::SetMap;

using Corner3 = std::vector<DWORD>;

// The quadrilateral a (0,0), b (1,1), c (0,1), d (1,0) as (a, b, c) and
// (b, a, d), sharing a-b.
void Pair(Mesh& mesh, bool consistent = true) {
  BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(1, 0, 0)},
            {{{0, 1, 2}}, {{1, 0, 3}}});
  if (!consistent) mesh.faces[1] = Face{{0, 1, 3}, 1, FaceEdgeVisAll};
}

TEST(TurnEdge, TheSharedEdgeBecomesTheOtherDiagonal) {
  Mesh mesh;
  Pair(mesh);
  // f: shared edge visible, b-c hidden; g: shared edge hidden, a-d visible.
  mesh.faces[0].flags = (mesh.faces[0].flags & ~FaceEdgeVisAll) | 0x5;
  mesh.faces[1].flags = (mesh.faces[1].flags & ~FaceEdgeVisAll) | 0x6;
  mesh.EdgeSel().Set(0);
  mesh.EdgeSel().Set(4);
  MeshDelta d(mesh);
  EXPECT_EQ(d.TurnEdge(mesh, 0, nullptr), 3u);
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(Corners(out.faces[0]), (Corner3{0, 3, 2})) << "(a, d, c)";
  EXPECT_EQ(Corners(out.faces[1]), (Corner3{1, 2, 3})) << "(b, c, d)";
  // Each side of the new diagonal d-c takes its face's old shared-edge
  // visibility and selection; a-d and b-c keep theirs.
  EXPECT_EQ(out.faces[0].flags & FaceEdgeVisAll, 0x7u);
  EXPECT_EQ(out.faces[1].flags & FaceEdgeVisAll, 0x4u);
  EXPECT_EQ(SetBits(out.EdgeSel()), (std::vector<int>{0, 1}));
}

TEST(TurnEdge, RefusedEdgesRecordNothing) {
  struct Case {
    const char* name;
    bool consistent;
    DWORD edge;
  };
  const Case cases[] = {{"a border edge", true, 1},
                        {"an edge beyond the faces", true, 6},
                        {"a pair running the edge the same way", false, 0}};
  for (const Case& c : cases) {
    Mesh mesh;
    Pair(mesh, c.consistent);
    MeshDelta d(mesh);
    EXPECT_EQ(d.TurnEdge(mesh, c.edge, nullptr), c.edge) << c.name;
    EXPECT_TRUE(RecordsNothing(d)) << c.name;
  }
}

// Map channels 0 and 1 with a seam at a: the two faces give a and d map
// vertices (10, 0, 0) apart (b shared); channel 2 without a seam.
TEST(TurnEdge, MapSeamsMoveWithTheCorners) {
  Mesh mesh;
  Pair(mesh);
  const std::vector<Point3> seam = {Point3(0, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(10, 0, 0),
                                    Point3(11, 0, 0)};
  SetMap(mesh, 0, seam, {TVFace{{0, 1, 2}}, TVFace{{1, 3, 4}}});
  SetMap(mesh, 1, seam, {TVFace{{0, 1, 2}}, TVFace{{1, 3, 4}}});
  vorn_test::SetMapLikeVerts(mesh, 2);
  MeshDelta d(mesh);
  d.TurnEdge(mesh, 0, nullptr);
  // Channel 1: f's moved corner takes d's map vertex on g shifted back
  // across the seam, a new one at d's own place; g's takes c's as it is (b
  // has no seam).
  ASSERT_EQ(d.Map(1).vCreate.Count(), 1);
  EXPECT_EQ(d.Map(1).vCreate[0], Point3(1, 0, 0));
  EXPECT_EQ(d.Map(1).IsRemapped(0, 1), 5u);
  EXPECT_EQ(d.Map(1).IsRemapped(1, 1), 2u);
  // The colour channel reuses the map vertices; so does a channel without
  // a seam.
  EXPECT_EQ(d.Map(0).vCreate.Count(), 0);
  EXPECT_EQ(d.Map(0).IsRemapped(0, 1), 4u);
  EXPECT_EQ(d.Map(2).vCreate.Count(), 0);
  EXPECT_EQ(d.Map(2).IsRemapped(0, 1), 3u);
  EXPECT_EQ(d.Map(2).IsRemapped(1, 1), 2u);
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(Corners(out.mapFaces(1)[0]), (Corner3{0, 5, 2}));
}

TEST(FlipNormal, SwapsTwoCornersWithTheirEdgesOnce) {
  Mesh mesh;
  Pair(mesh);
  mesh.faces[0].flags = (mesh.faces[0].flags & ~FaceEdgeVisAll) | 0x3;
  vorn_test::SetMapLikeVerts(mesh, 1);
  MeshDelta d(mesh);
  d.FlipNormal(mesh, 0);
  d.FlipNormal(mesh, 0);  // read from the mesh again: still reversed once
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(Corners(out.faces[0]), (Corner3{1, 0, 2}));
  EXPECT_EQ(out.faces[0].flags & FaceEdgeVisAll, 0x5u) << "0x1 | 0x2 becomes 0x1 | 0x4";
  EXPECT_EQ(Corners(out.mapFaces(1)[0]), (Corner3{1, 0, 2}));
}

TEST(FlipNormal, FollowsADeletionInTheSameDelta) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 2);
  MeshDelta d(mesh);
  d.FDelete(Bits(4, {0}));
  d.FlipNormal(mesh, 0);  // deleted: nothing
  d.FlipNormal(mesh, 2);
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{2}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(Corners(out.faces[1]), (Corner3{2, 1, 5}));
}

// A closed fan of six faces around vertex 0, face 2 reversed.
void FanWithFlip(Mesh& mesh) {
  std::vector<Point3> p = {Point3(0, 0, 0)};
  std::vector<vorn_test::TriFace> tris;
  for (int i = 0; i < 6; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 6.0f;
    p.push_back(Point3(std::cos(a), std::sin(a), 0));
    tris.push_back({{0, 1 + i, 1 + (i + 1) % 6}});
  }
  std::swap(tris[2].v[1], tris[2].v[2]);
  BuildMesh(mesh, p, tris);
}

TEST(PropagateFacing, AVisitedSetSmallerThanTheFacesStillEnds) {
  Mesh mesh;
  FanWithFlip(mesh);
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  for (int size : {0, 3}) {
    SCOPED_TRACE(size);
    BitArray may(6);
    may.SetAll();
    BitArray visited(size);
    MeshDelta d(mesh);
    d.PropagateFacing(mesh, may, 0, adj, visited, 1);
    EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{2}));
    EXPECT_GE(visited.GetSize(), 6);
    EXPECT_EQ(visited.NumberSet(), 6);
  }
}

TEST(PropagateFacing, AFaceThatMayNotTurnPassesItsOrientationOn) {
  Mesh mesh;
  FanWithFlip(mesh);
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  BitArray may(6);
  may.SetAll();
  may.Clear(2);
  BitArray visited(6);
  MeshDelta d(mesh);
  d.PropagateFacing(mesh, may, 0, adj, visited, 1);
  // Face 2 stays reversed, and the walk goes on from it as from a wrong
  // face: face 3, which agrees with the rest but not with face 2, stays.
  EXPECT_TRUE(RecordsNothing(d));
}

// Every face normal of the closed mesh points away from its centre.
bool FacesOutward(const Mesh& mesh) {
  Point3 centre(0, 0, 0);
  for (int v = 0; v < mesh.numVerts; ++v) centre += mesh.verts[v];
  centre = centre * (1.0f / static_cast<float>(mesh.numVerts));
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& face = mesh.faces[f];
    const Point3 mid = (mesh.verts[face.v[0]] + mesh.verts[face.v[1]] + mesh.verts[face.v[2]]) * (1.0f / 3.0f);
    if ((mid - centre) % mesh.FaceNormal(static_cast<DWORD>(f), 1) <= 0.0f) return false;
  }
  return true;
}

TEST(UnifyNormals, ACubeWithOneReversedFace) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  ASSERT_TRUE(FacesOutward(cube));
  cube.FlipNormal(3);
  BitArray all(cube.numFaces);
  all.SetAll();
  MeshDelta d(cube);
  d.UnifyNormals(cube, all, nullptr);
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{3})) << "exactly that face";
  Mesh out;
  ApplyToCopy(cube, d, out);
  EXPECT_TRUE(FacesOutward(out));

  // Turned inside out as a whole: every face turns.
  Mesh inside;
  vorn_test::BuildCube(inside, true);
  for (int f = 0; f < inside.numFaces; ++f) inside.FlipNormal(f);
  MeshDelta e(inside);
  e.UnifyNormals(inside, all, nullptr);
  EXPECT_EQ(e.fRemap.Count(), 12);
  ApplyToCopy(inside, e, out);
  EXPECT_TRUE(FacesOutward(out));
}

TEST(UnifyNormals, ALoneFaceAndAnEmptySetRecordNothing) {
  Mesh one;
  BuildMesh(one, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 2, 1}}});
  MeshDelta d(one);
  d.UnifyNormals(one, Bits(1, {0}), nullptr);
  EXPECT_TRUE(RecordsNothing(d));
  d.UnifyNormals(one, BitArray(1), nullptr);
  EXPECT_TRUE(RecordsNothing(d));
}

// A saddle fan of four faces around an apex above the origin, corners rising and
// falling: every face has the others on both sides of its plane, so the
// element's centre decides. The saddle and its mirror end the same way.
TEST(UnifyNormals, TheCentreDecidesWhenNoFaceSeesTheRestOnOneSide) {
  auto saddle = [](Mesh& mesh, bool reversed) {
    const std::vector<Point3> p = {Point3(0, 0, 0.3f), Point3(1, 0, 1), Point3(0, 1, -1), Point3(-1, 0, 1),
                                   Point3(0, -1, -1)};
    std::vector<vorn_test::TriFace> tris;
    for (int i = 0; i < 4; ++i) {
      vorn_test::TriFace t{{1 + i, 1 + (i + 1) % 4, 0}};
      if (reversed) std::swap(t.v[0], t.v[1]);
      tris.push_back(t);
    }
    BuildMesh(mesh, p, tris);
  };
  Mesh a, b;
  saddle(a, false);
  saddle(b, true);
  for (int f = 0; f < 4; ++f) {
    int sides = 0;  // bit 1 << answer
    for (int g = 0; g < 4; ++g)
      if (f != g) sides |= 1 << VornMeshDetail::FaceSideOfFacePlane(a, f, g);
    ASSERT_TRUE((sides & 0x8) || (sides & 0x6) == 0x6) << "face " << f << " sees the rest on one side";
  }
  BitArray all(4);
  all.SetAll();
  MeshDelta da(a), db(b);
  da.UnifyNormals(a, all, nullptr);
  db.UnifyNormals(b, all, nullptr);
  EXPECT_EQ(da.fRemap.Count() + db.fRemap.Count(), 4) << "one of the two turns whole";
  Mesh ra, rb;
  ApplyToCopy(a, da, ra);
  ApplyToCopy(b, db, rb);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(ra.FaceNormal(static_cast<DWORD>(f), 1), rb.FaceNormal(static_cast<DWORD>(f), 1));
}

// The literal form: for each element, every face of the mesh is scanned for
// the element's faces.
void LiteralUnifyNormals(MeshDelta& d, Mesh& mesh, BitArray faces) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
  if (!faces.AnyBitSet()) return;
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  FaceElementList elements(mesh, adj);
  const int nf = mesh.numFaces;
  BitArray visited(nf);
  for (DWORD e = 0; e < elements.count; ++e) {
    std::vector<DWORD> list;
    for (int f = 0; f < nf; ++f)
      if (elements.elem[f] == e) list.push_back(static_cast<DWORD>(f));
    if (list.size() < 2) continue;
    DWORD start = UNDEFINED, last = UNDEFINED;
    for (DWORD f : list) {
      if (!faces[static_cast<int>(f)]) continue;
      last = f;
      int side = 0;
      for (DWORD g : list) {
        if (g == f) continue;
        const int a = VornMeshDetail::FaceSideOfFacePlane(mesh, static_cast<int>(f), static_cast<int>(g));
        if (side == 0) side = a;
        if (a != side || a == 3) {
          side = 3;
          break;
        }
      }
      if (side == 1 || side == 2) {
        if (side == 2) d.FlipNormal(mesh, f);
        start = f;
        break;
      }
    }
    if (start == UNDEFINED) {
      if (last == UNDEFINED) continue;
      if (VornMeshDetail::ElementFacingTest(mesh, static_cast<int>(last), static_cast<int>(e), elements) == 2)
        d.FlipNormal(mesh, last);
      start = last;
    }
    d.PropagateFacing(mesh, faces, static_cast<int>(start), adj, visited, 1);
  }
}

TEST(UnifyNormals, EqualsTheLiteralScanOfEveryFacePerElement) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    // Two spheres and a cube side by side, some faces reversed.
    Mesh mesh, part;
    vorn_test::BuildGeodesicSphere(mesh, 2, vorn_test::SphereStyle::Patches);
    for (int k = 0; k < 2; ++k) {
      if (k == 0)
        vorn_test::BuildCube(part, true);
      else
        vorn_test::BuildGeodesicSphere(part, 1, vorn_test::SphereStyle::Patches);
      const int nv = mesh.numVerts, nf = mesh.numFaces;
      mesh.setNumVerts(nv + part.numVerts, 1);
      mesh.setNumFaces(nf + part.numFaces, 1);
      for (int v = 0; v < part.numVerts; ++v) mesh.verts[nv + v] = part.verts[v] + Point3(5.0f * (k + 1), 0, 0);
      for (int f = 0; f < part.numFaces; ++f) {
        Face face = part.faces[f];
        for (DWORD& c : face.v) c += static_cast<DWORD>(nv);
        mesh.faces[nf + f] = face;
      }
    }
    mesh.InvalidateTopologyCache();
    for (int f = 0; f < mesh.numFaces; ++f)
      if (rng() % 5 == 0) mesh.FlipNormal(f);
    BitArray set(mesh.numFaces);
    for (int f = 0; f < mesh.numFaces; ++f) set.Set(f, rng() % 4 != 0);
    MeshDelta fast(mesh), literal(mesh);
    fast.UnifyNormals(mesh, set, nullptr);
    LiteralUnifyNormals(literal, mesh, set);
    ASSERT_EQ(Fids(fast.fRemap), Fids(literal.fRemap));
    for (int k = 0; k < fast.fRemap.Count(); ++k)
      EXPECT_EQ(std::vector<DWORD>(fast.fRemap[k].v, fast.fRemap[k].v + 3),
                std::vector<DWORD>(literal.fRemap[k].v, literal.fRemap[k].v + 3));
    EXPECT_EQ(Fids(fast.fChange), Fids(literal.fChange));
  }
}

}  // namespace
