// The Mesh members that run one editing operation and apply it at once.
#include <gtest/gtest.h>

#include <vector>

#include "mesh.h"
#include "mesh_op_progress.h"
#include "mesh_shapes.h"
#include "mesh_temp_data.h"
#include "topology_fixtures.h"
#include "validator_checks.h"

namespace {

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

}  // namespace
