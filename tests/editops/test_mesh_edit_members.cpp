// The Mesh members that run one editing operation and apply it at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editops_harness.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_op_progress.h"
#include "mesh_shapes.h"
#include "mesh_temp_data.h"
#include "topology_fixtures.h"
#include "validator_checks.h"

namespace {

using vorn_test::CaptureChannels;
using vorn_test::ChannelDifference;
using vorn_test::editops::BuildMappedGrid;

// A 5 x 5 grid at face level with the four cells around the centre vertex
// 12 selected: its border runs through the eight vertices around it.
void SelectedPatch(Mesh& mesh) {
  vorn_test::BuildQuadGrid(mesh, 5, 5);
  mesh.selLevel = MESH_FACE;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Point3 c = mesh.FaceCenter(static_cast<DWORD>(f));
    if (c.x > 1 && c.x < 3 && c.y > 1 && c.y < 3) mesh.FaceSel().Set(f);
  }
}

TEST(MeshIndentSelFaces, MovesTheBorderAlongTheOutlineDirections) {
  Mesh mesh;
  SelectedPatch(mesh);
  Mesh reference;
  SelectedPatch(reference);
  MeshTempData temp(&reference);
  const Tab<Point3>& outline = *temp.OutlineDir(2);
  const BitArray moved = reference.VertexTempSel();
  ASSERT_EQ(moved.NumberSet(), 9);

  mesh.IndentSelFaces(0.25f);
  for (int v = 0; v < mesh.numVerts; ++v) {
    const Point3 want = reference.verts[v] + (moved[v] ? outline[v] * 0.25f : Point3(0, 0, 0));
    EXPECT_TRUE(vorn_test::PointNear(mesh.verts[v], want)) << v;
  }
  EXPECT_EQ(mesh.verts[12], reference.verts[12]) << "the centre is on no border";
  EXPECT_NE(mesh.verts[6], reference.verts[6]) << "a border corner moves";
  EXPECT_MESH_VALID(mesh);
}

TEST(MeshIndentSelFaces, AnAmountOfZeroMovesNothing) {
  Mesh mesh;
  SelectedPatch(mesh);
  Mesh reference;
  SelectedPatch(reference);
  mesh.IndentSelFaces(0.0f);
  for (int v = 0; v < mesh.numVerts; ++v) EXPECT_EQ(mesh.verts[v], reference.verts[v]) << v;
  EXPECT_MESH_VALID(mesh);

  Mesh empty;
  empty.IndentSelFaces(1.0f);
  EXPECT_MESH_VALID(empty);
}

TEST(MeshExtrudeFaces, FacesOfTheSelectionOrItsEdges) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  cube.FaceSel().Set(2);  // the top side (z = 1): faces 2 and 3
  cube.FaceSel().Set(3);
  cube.EdgeSel().Set(0);
  Mesh edges;
  edges = cube;
  cube.ExtrudeFaces(1);
  EXPECT_EQ(cube.numVerts, 12);
  EXPECT_EQ(cube.numFaces, 20);
  EXPECT_MESH_VALID(cube);
  edges.ExtrudeFaces(0);  // the one selected edge, not the faces
  EXPECT_EQ(edges.numVerts, 10);
  EXPECT_EQ(edges.numFaces, 14);
}

TEST(MeshTessellate, IgnoringTheSelectionOrFollowingIt) {
  struct Case {
    const char* what;
    bool edge;
    int ignoreSel;
    int faces;  // of the 12 of a cube, nothing selected
  };
  for (const Case& c : {Case{"centre, every face", false, 1, 36}, Case{"centre, the empty selection", false, 0, 12},
                        Case{"edge, every face", true, 1, 48}, Case{"edge, the empty selection", true, 0, 12}}) {
    SCOPED_TRACE(c.what);
    Mesh cube;
    vorn_test::BuildCube(cube, false);
    if (c.edge)
      cube.EdgeTessellate(0.0625f, c.ignoreSel, nullptr);
    else
      cube.FaceCenterTessellate(c.ignoreSel, nullptr);
    EXPECT_EQ(cube.numFaces, c.faces);
    EXPECT_MESH_VALID(cube);
  }
}

TEST(MeshTessellate, ACancelledReportStillApplies) {
  class CancelSecond : public MeshOpProgress {
   public:
    void Init(int) override {}
    int Progress(int) override { return ++calls_ == 2 ? 0 : 1; }

   private:
    int calls_ = 0;
  } progress;
  Mesh cube;
  vorn_test::BuildCube(cube, false);
  cube.FaceCenterTessellate(1, &progress);
  EXPECT_EQ(cube.numFaces, 14) << "the first face was divided before the cancel";
  EXPECT_MESH_VALID(cube);
}

// One triangle (0, 0), (4, 0), (0, 4) with map channels 0, 1 and 2, one map
// vertex per vertex.
void MappedTriangle(Mesh& m) {
  vorn_test::BuildMesh(m, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{{0, 1, 2}}});
  m.setNumMaps(3, 1);
  for (int mp = 0; mp <= 2; ++mp) {
    m.setMapSupport(mp, 1);
    m.setNumMapVerts(mp, 3);
    m.setNumMapFaces(mp, 1);
    for (int k = 0; k < 3; ++k) {
      m.mapVerts(mp)[k] = m.verts[k] * 0.25f;
      m.mapFaces(mp)[0].t[k] = static_cast<DWORD>(k);
    }
  }
}

TEST(MeshDivideFace, TheEdgeThatComesFirstIsDividedFirst) {
  struct Case {
    DWORD e1, e2;
    Point3 firstNew;  // the vertex the first division makes
  };
  // Fractions 0.25 on e1 and 0.5 on e2; edge 0 runs (0,0)-(4,0), 1 (4,0)-(0,4),
  // 2 (0,4)-(0,0).
  for (const Case& c : {Case{0, 2, Point3(0, 2, 0)}, Case{0, 1, Point3(1, 0, 0)}}) {
    SCOPED_TRACE(c.e2);
    Mesh m;
    MappedTriangle(m);
    m.DivideFace(0, c.e1, c.e2, 0.25f, 0.5f, false, false);
    ASSERT_EQ(m.numVerts, 5);
    EXPECT_EQ(m.verts[3], c.firstNew);
    EXPECT_EQ(m.numFaces, 3);
    EXPECT_MESH_VALID(m);
  }
}

TEST(MeshDivideFace, SplitSeparatesTheCornerTriangleInChannelsOneAndZero) {
  Mesh m;
  MappedTriangle(m);
  m.DivideFace(0, 0, 1, 0.5f, 0.5f, false, true);
  EXPECT_MESH_VALID(m);
  ASSERT_EQ(m.numFaces, 3);
  ASSERT_EQ(m.numVerts, 7);
  EXPECT_EQ(m.verts[0], Point3(0, 0, 0));
  EXPECT_EQ(m.verts[1], Point3(4, 0, 0));
  EXPECT_EQ(m.verts[2], Point3(0, 4, 0));
  EXPECT_EQ(m.verts[5], m.verts[4]);
  EXPECT_EQ(m.verts[6], m.verts[3]);
  // The corner triangle (face 2) shares no vertex with faces 0 and 1 along
  // the cut; in channels 1 and 0 its map vertices are its own, in channel 2
  // it still shares them.
  auto shares = [&](const DWORD* a, const DWORD* b) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (a[i] == b[j]) return true;
    return false;
  };
  for (int f = 0; f < 2; ++f) {
    EXPECT_FALSE(shares(m.faces[2].v, m.faces[f].v)) << f;
    EXPECT_FALSE(shares(m.mapFaces(1)[2].t, m.mapFaces(1)[f].t)) << f;
    EXPECT_FALSE(shares(m.mapFaces(0)[2].t, m.mapFaces(0)[f].t)) << f;
  }
  EXPECT_TRUE(shares(m.mapFaces(2)[2].t, m.mapFaces(2)[0].t) || shares(m.mapFaces(2)[2].t, m.mapFaces(2)[1].t));
  EXPECT_EQ(m.getNumMapVerts(2), 5);
}

TEST(MeshDivideFace, SplitWithNeighboursDividedOnlyDivides) {
  Mesh m;
  vorn_test::BuildMesh(m, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{{0, 1, 2}}, {{0, 2, 3}}});
  m.DivideFace(0, 1, 2, 0.5f, 0.5f, true, true);
  EXPECT_EQ(m.numVerts, 6);
  EXPECT_EQ(m.numFaces, 5);
  EXPECT_MESH_VALID(m);
  Mesh bad;
  vorn_test::BuildMesh(bad, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{{0, 1, 2}}});
  bad.DivideFace(1, 0, 1, 0.5f, 0.5f, false, true);
  EXPECT_EQ(bad.numVerts, 3) << "a face the mesh lacks changes nothing";
}

// Whether edge e of f is visible; the edge of f joining a and b (either
// way), 3 when f has none.
bool Visible(const Face& f, int e) { return ((f.flags >> e) & 1u) != 0; }
int EdgeOf(const Face& f, DWORD a, DWORD b) {
  for (int j = 0; j < 3; ++j) {
    const DWORD p = f.v[j], q = f.v[(j + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return j;
  }
  return 3;
}

// The corner triangle of every edge pair: the edge that follows the other
// around the face is divided second, each at its own fraction (0.25 for e1,
// 0.5 for e2), and the corner triangle (face 2) holds the first new vertex
// at corner `first`, the corner the edges share, and the second new vertex
// at corner second + 1; the cut between them is visible and the remaining
// quadrilateral's diagonal hidden.
TEST(MeshDivideFace, EveryEdgePairGivesItsCornerTriangle) {
  struct Case {
    DWORD e1, e2;
    int first, second;  // the edges in the order they are divided
    Point3 firstNew, secondNew;
  };
  // Edge 0 runs (0,0)-(4,0), 1 (4,0)-(0,4), 2 (0,4)-(0,0).
  const Case cases[] = {
      {0, 1, 0, 1, Point3(1, 0, 0), Point3(2, 2, 0)},
      {0, 2, 2, 0, Point3(0, 2, 0), Point3(1, 0, 0)},
      {1, 0, 0, 1, Point3(2, 0, 0), Point3(3, 1, 0)},
      {2, 1, 1, 2, Point3(2, 2, 0), Point3(0, 3, 0)},
      {1, 2, 1, 2, Point3(3, 1, 0), Point3(0, 2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.e1) + ", " + std::to_string(c.e2));
    Mesh m;
    vorn_test::BuildMesh(m, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{{0, 1, 2}}});
    m.faces[0].flags |= FaceEdgeVisAll;
    m.DivideFace(0, c.e1, c.e2, 0.25f, 0.5f, false, false);
    ASSERT_EQ(m.numVerts, 5);
    ASSERT_EQ(m.numFaces, 3);
    EXPECT_TRUE(vorn_test::PointNear(m.verts[3], c.firstNew));
    EXPECT_TRUE(vorn_test::PointNear(m.verts[4], c.secondNew));
    const Face& corner = m.faces[2];
    EXPECT_EQ(corner.v[c.first], 3u);
    EXPECT_EQ(corner.v[c.second], static_cast<DWORD>(c.second)) << "the shared corner";
    EXPECT_EQ(corner.v[(c.second + 1) % 3], 4u);
    const int cut = (c.second + 1) % 3;  // runs from the second new vertex to the first
    EXPECT_TRUE(Visible(corner, cut));
    const int back = EdgeOf(m.faces[0], 3, 4);
    ASSERT_LT(back, 3) << "face 0 lies across the cut";
    EXPECT_TRUE(Visible(m.faces[0], back));
    // Faces 0 and 1 share one edge, the hidden diagonal of the quadrilateral.
    int shared = 0;
    for (int j = 0; j < 3; ++j) {
      const DWORD a = m.faces[1].v[j], b = m.faces[1].v[(j + 1) % 3];
      const int k = EdgeOf(m.faces[0], a, b);
      if (k >= 3) continue;
      ++shared;
      EXPECT_FALSE(Visible(m.faces[1], j));
      EXPECT_FALSE(Visible(m.faces[0], k));
    }
    EXPECT_EQ(shared, 1);
    EXPECT_MESH_VALID(m);
  }
}

// A split changes where corners point, never what they hold: against the
// same division without split, every corner has the same position and the
// same value in every map channel; the corner triangle's two cut corners
// name vertices of their own (V the old count at corner second + 1, V + 1 at
// corner first), and so do its map corners in channels 1 and 0, while the
// hidden channel -1 and channel 2 keep sharing theirs.
TEST(MeshDivideFace, SplitKeepsEveryCornerValueAndSeparatesOnlyChannelsOneAndZero) {
  auto build = [](Mesh& m) {
    vorn_test::BuildMesh(m, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{{0, 1, 2}}});
    m.setNumMaps(3, 1);
    for (int mp = -1; mp <= 2; ++mp) {
      m.setMapSupport(mp, 1);
      m.setNumMapVerts(mp, 3);
      m.setNumMapFaces(mp, 1);
      for (int k = 0; k < 3; ++k) {
        m.mapVerts(mp)[k] = m.verts[k] * (0.1f * (mp + 2)) + Point3(0, 0, static_cast<float>(mp));
        m.mapFaces(mp)[0].t[k] = static_cast<DWORD>(k);
      }
    }
    m.VertSel().Set(1);
  };
  const int first = 0, second = 1;  // e1 = 0, e2 = 1
  Mesh joined, split;
  build(joined);
  build(split);
  joined.DivideFace(0, 0, 1, 0.25f, 0.75f, false, false);
  split.DivideFace(0, 0, 1, 0.25f, 0.75f, false, true);
  EXPECT_MESH_VALID(split);
  ASSERT_EQ(split.numFaces, joined.numFaces);
  ASSERT_EQ(split.numVerts, joined.numVerts + 2);
  EXPECT_TRUE(split.VertSel()[1]) << "selection of the old vertices kept";
  const DWORD nv = static_cast<DWORD>(joined.numVerts);
  for (int f = 0; f < split.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(split.verts[split.faces[f].v[k]], joined.verts[joined.faces[f].v[k]]) << f << ", " << k;
      for (int mp = -1; mp <= 2; ++mp)
        EXPECT_EQ(split.mapVerts(mp)[split.mapFaces(mp)[f].t[k]], joined.mapVerts(mp)[joined.mapFaces(mp)[f].t[k]])
            << "channel " << mp << ", face " << f << ", corner " << k;
    }
  EXPECT_EQ(split.faces[2].v[(second + 1) % 3], nv);
  EXPECT_EQ(split.faces[2].v[first], nv + 1);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(split.faces[f].v[k], joined.faces[f].v[k]);
  for (int mp = -1; mp <= 2; ++mp) {
    SCOPED_TRACE(mp);
    const bool separated = mp == 0 || mp == 1;
    const int nmv = joined.getNumMapVerts(mp);
    EXPECT_EQ(split.getNumMapVerts(mp), nmv + (separated ? 2 : 0));
    const TVFace& t = split.mapFaces(mp)[2];
    if (separated) {
      EXPECT_EQ(t.t[(second + 1) % 3], static_cast<DWORD>(nmv));
      EXPECT_EQ(t.t[first], static_cast<DWORD>(nmv + 1));
    } else {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(t.t[k], joined.mapFaces(mp)[2].t[k]);
    }
  }
}

// Each member gives what its operation gives when recorded on a delta and
// applied, on the mapped grid (three map channels, vertex data) with the
// grid's selections: the member adds nothing and drops nothing.
struct MemberCase {
  const char* name;
  std::function<void(Mesh&)> member;
  std::function<void(MeshDelta&, Mesh&)> operation;
};

void SelectSome(Mesh& mesh) {
  for (int v = 0; v < mesh.numVerts; v += 3) mesh.VertSel().Set(v);
  for (int f = 0; f < mesh.numFaces; f += 4) mesh.FaceSel().Set(f);
  for (int e = 0; e < 3 * mesh.numFaces; e += 5) mesh.EdgeSel().Set(e);
}

TEST(MeshEditMembers, EachGivesWhatItsOperationGivesOnADelta) {
  BitArray verts(20), faces(24);
  for (int v : {0, 6, 7, 12, 19}) verts.Set(v);
  for (int f : {3, 4, 5, 10, 17}) faces.Set(f);
  const std::vector<MemberCase> cases = {
      {"BreakVerts", [&](Mesh& m) { m.BreakVerts(verts); }, [&](MeshDelta& d, Mesh& m) { d.BreakVerts(m, verts); }},
      {"CloneFaces", [&](Mesh& m) { m.CloneFaces(faces); }, [&](MeshDelta& d, Mesh& m) { d.CloneFaces(m, faces); }},
      {"TurnEdge", [](Mesh& m) { m.TurnEdge(3 * 8 + 2); }, [](MeshDelta& d, Mesh& m) { d.TurnEdge(m, 3 * 8 + 2, nullptr); }},
      {"ExtrudeFaces(1)", [](Mesh& m) { m.ExtrudeFaces(1); },
       [](MeshDelta& d, Mesh& m) { d.ExtrudeFaces(m, m.FaceSel(), nullptr); }},
      {"ExtrudeFaces(0)", [](Mesh& m) { m.ExtrudeFaces(0); },
       [](MeshDelta& d, Mesh& m) { d.ExtrudeEdges(m, m.EdgeSel(), nullptr); }},
      {"FaceCenterTessellate", [](Mesh& m) { m.FaceCenterTessellate(0, nullptr); },
       [](MeshDelta& d, Mesh& m) { d.DivideFaces(m, m.FaceSel(), nullptr); }},
      {"EdgeTessellate", [](Mesh& m) { m.EdgeTessellate(0.1f, 1, nullptr); },
       [](MeshDelta& d, Mesh& m) {
         BitArray all(m.numFaces);
         all.SetAll();
         d.EdgeTessellate(m, all, 0.1f, nullptr, nullptr, nullptr);
       }},
      {"DivideEdge", [](Mesh& m) { m.DivideEdge(3 * 8 + 2, 0.3f, true, true, false); },
       [](MeshDelta& d, Mesh& m) { d.DivideEdge(m, 3 * 8 + 2, 0.3f, nullptr, true, true, false, false); }},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh viaMember, viaDelta;
    BuildMappedGrid(viaMember);
    SelectSome(viaMember);
    BuildMappedGrid(viaDelta);
    SelectSome(viaDelta);
    c.member(viaMember);
    MeshDelta d;
    c.operation(d, viaDelta);
    d.Apply(viaDelta);
    EXPECT_EQ(ChannelDifference(CaptureChannels(viaMember), CaptureChannels(viaDelta)), "");
    Mesh untouched;
    BuildMappedGrid(untouched);
    SelectSome(untouched);
    EXPECT_NE(ChannelDifference(CaptureChannels(viaMember), CaptureChannels(untouched)), "") << "nothing changed";
    EXPECT_MESH_VALID(viaMember);
  }
}

TEST(MeshBreakVerts, EveryCornerAtABrokenVertexGetsItsOwnVertex) {
  // The centre of a 5 x 5 grid has six faces around it: five clones.
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 5, 5);
  BitArray centre(25);
  centre.Set(12);
  mesh.BreakVerts(centre);
  ASSERT_EQ(mesh.numVerts, 30);
  ASSERT_EQ(mesh.numFaces, 32);
  std::vector<int> uses(30, 0);
  int corners = 0;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v == 12 || v >= 25) {
        ++uses[v];
        ++corners;
        EXPECT_EQ(mesh.verts[v], Point3(2, 2, 0));
      }
  EXPECT_EQ(corners, 6);
  for (int v = 25; v < 30; ++v) EXPECT_EQ(uses[v], 1) << v;
  EXPECT_EQ(uses[12], 1);
  EXPECT_MESH_VALID(mesh);
}

TEST(MeshCloneFaces, CopiesTheSetAndSelectsTheCopies) {
  Mesh mesh;
  vorn_test::BuildQuadGrid(mesh, 3, 3);  // 9 vertices, 8 faces
  BitArray set(8);
  set.Set(0);
  set.Set(1);  // the cell (0, 1, 4, 3)
  mesh.CloneFaces(set);
  ASSERT_EQ(mesh.numFaces, 10);
  ASSERT_EQ(mesh.numVerts, 13);
  for (int f = 0; f < 10; ++f) EXPECT_EQ(mesh.FaceSel()[f], f >= 8 ? 1 : 0) << f;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j) {
      const DWORD copy = mesh.faces[8 + k].v[j];
      EXPECT_GE(copy, 9u) << "a copy uses clones only";
      EXPECT_EQ(mesh.verts[copy], mesh.verts[mesh.faces[k].v[j]]);
    }
  EXPECT_MESH_VALID(mesh);
}

TEST(MeshTurnEdge, TurnsTheDiagonalWithOrWithoutAnOutPointer) {
  // One cell: faces (0, 1, 3) and (0, 3, 2) share the diagonal 3-0, edge 2
  // of face 0; turned, the cell is cut along 1-2.
  for (const bool withOut : {true, false}) {
    SCOPED_TRACE(withOut ? "with an out-pointer" : "null out-pointer");
    Mesh mesh;
    vorn_test::BuildQuadGrid(mesh, 2, 2);
    DWORD turned = 77;
    mesh.TurnEdge(2, withOut ? &turned : nullptr);
    EXPECT_EQ(turned, withOut ? 3u : 77u);
    ASSERT_EQ(mesh.numFaces, 2);
    EXPECT_EQ(mesh.faces[0].v[0], 2u);
    EXPECT_EQ(mesh.faces[0].v[1], 1u);
    EXPECT_EQ(mesh.faces[0].v[2], 3u);
    EXPECT_EQ(mesh.faces[1].v[0], 0u);
    EXPECT_EQ(mesh.faces[1].v[1], 1u);
    EXPECT_EQ(mesh.faces[1].v[2], 2u);
    EXPECT_MESH_VALID(mesh);
  }
  // A border edge, or one beyond the faces, turns nothing and answers itself.
  for (const DWORD edge : {0u, 6u, 1000u}) {
    Mesh mesh;
    vorn_test::BuildQuadGrid(mesh, 2, 2);
    DWORD turned = 77;
    mesh.TurnEdge(edge, &turned);
    EXPECT_EQ(turned, edge);
    EXPECT_EQ(mesh.faces[0].v[1], 1u) << edge;
    EXPECT_EQ(mesh.faces[1].v[2], 2u) << edge;
    EXPECT_MESH_VALID(mesh);
  }
}

}  // namespace
