// Deletions recorded into a delta (faces, vertices, edges, isolated
// vertices, the selection) and face selection by flags, on small meshes
// whose results are known, and combined in one delta.
#include <gtest/gtest.h>

#include <vector>

#include "delta_fixtures.h"
#include "mesh_delta.h"
#include "validator_checks.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildStrip;
using vorn_test::Corners;
using vorn_test::SetBits;

// The deletions a delta records: input faces and vertices flagged.
std::vector<int> DeletedFaces(const MeshDelta& d) { return SetBits(d.fDelete); }
std::vector<int> DeletedVerts(const MeshDelta& d) { return SetBits(d.vDelete); }

TEST(DeleteVertSet, AnEmptySetRecordsNothing) {
  Mesh mesh;
  BuildStrip(mesh, 8);
  MeshDelta d(mesh);
  d.DeleteVertSet(mesh, BitArray(8));
  d.DeleteVertSet(mesh, BitArray());
  EXPECT_EQ(d.DeletedFaceCount(), 0u);
  EXPECT_EQ(d.DeletedVertCount(), 0u);
  EXPECT_DELTA_SOUND(d);
}

// Strip faces are (i, i + 1, i + 2): deleting vertex 3 takes faces 1, 2, 3.
// A set shorter than the vertex count leaves the faces beyond it alone.
TEST(DeleteVertSet, DeletesTheFacesOnTheVerticesAndNothingBeyondAShortSet) {
  Mesh mesh;
  BuildStrip(mesh, 10);
  MeshDelta d(mesh);
  d.DeleteVertSet(mesh, Bits(4, {3}));
  EXPECT_EQ(DeletedFaces(d), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(DeletedVerts(d), (std::vector<int>{3}));
  EXPECT_DELTA_SOUND(d);
  d.Apply(mesh);
  EXPECT_EQ(mesh.numVerts, 9);
  ASSERT_EQ(mesh.numFaces, 5);
  EXPECT_EQ(Corners(mesh.faces[4]), (std::vector<DWORD>{6, 7, 8})) << "face 7 of vertices 7, 8, 9";
  EXPECT_MESH_VALID(mesh);
}

// An edge selection names face edges: face f goes for its own bit; the
// neighbour sharing that edge stays unless its own bit is set.
TEST(DeleteEdgeSet, OnlyTheFaceWhoseEdgeBitIsSetGoes) {
  Mesh mesh;
  BuildStrip(mesh, 6);  // face 0 (0, 1, 2) and face 1 (1, 2, 3) share edge 1-2
  MeshDelta d(mesh);
  d.DeleteEdgeSet(mesh, Bits(3 * mesh.numFaces, {3 * 1 + 0}));  // face 1, edge 1 -> 2
  EXPECT_EQ(DeletedFaces(d), (std::vector<int>{1}));
  d.DeleteEdgeSet(mesh, Bits(3 * mesh.numFaces, {3 * 3 + 2}));
  EXPECT_EQ(DeletedFaces(d), (std::vector<int>{1, 3}));
  EXPECT_EQ(d.DeletedVertCount(), 0u) << "vertices stay";
  EXPECT_DELTA_SOUND(d);
  d.Apply(mesh);
  EXPECT_EQ(mesh.numVerts, 6);
  EXPECT_EQ(mesh.numFaces, 2);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeleteIsoVerts, DeletesTheVerticesNoFaceUses) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.setNumVerts(9, 1);
  MeshDelta d(mesh);
  d.DeleteIsoVerts(mesh);
  EXPECT_EQ(DeletedVerts(d), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(d.DeletedFaceCount(), 0u);
  d.Apply(mesh);
  EXPECT_EQ(mesh.numVerts, 6);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeleteSelected, FollowsTheSelectionLevel) {
  struct Case {
    int level;
    std::vector<int> faces, verts;
  };
  // Strip of 8 vertices (6 faces); vertex 0, face 2 and edge 3 * 4 + 1
  // selected.
  const Case cases[] = {
      {MESH_OBJECT, {}, {}},
      {MESH_VERTEX, {0}, {0}},
      {MESH_FACE, {2}, {}},
      {MESH_EDGE, {4}, {}},
      {MESH_VERTEX | MESH_FACE, {}, {}},
  };
  for (const Case& c : cases) {
    Mesh mesh;
    BuildStrip(mesh, 8);
    mesh.VertSel().Set(0);
    mesh.FaceSel().Set(2);
    mesh.EdgeSel().Set(3 * 4 + 1);
    mesh.selLevel = c.level;
    MeshDelta d(mesh);
    d.DeleteSelected(mesh);
    EXPECT_EQ(DeletedFaces(d), c.faces) << "level " << c.level;
    EXPECT_EQ(DeletedVerts(d), c.verts) << "level " << c.level;
    EXPECT_DELTA_SOUND(d);
    d.Apply(mesh);
    EXPECT_MESH_VALID(mesh);
  }
}

TEST(SelectFacesByFlags, MatchesTheMaskedFlagWord) {
  Mesh mesh;
  BuildStrip(mesh, 8);  // 6 faces
  mesh.faces[1].flags |= FaceHidden;
  mesh.faces[4].flags |= FaceHidden;
  mesh.setFaceMtlIndex(2, 5);
  mesh.setFaceMtlIndex(4, 5);
  struct Case {
    const char* name;
    int onOff;
    DWORD mask, values;
    std::vector<int> before, after;
  };
  const Case cases[] = {
      {"mask 0 selects all", 1, 0, 0x1234, {}, {0, 1, 2, 3, 4, 5}},
      {"mask 0 clears all", 0, 0, 0, {0, 3, 5}, {}},
      {"hidden faces", 1, FaceHidden, FaceHidden, {0}, {0, 1, 4}},
      {"material 5", 1, FaceMatIdMask, 5u << FaceMatIdShift, {}, {2, 4}},
      {"clear the visible, unhidden ones", 0, FaceHidden, 0, {0, 1, 2}, {1}},
  };
  for (const Case& c : cases) {
    MeshDelta d(mesh);
    for (int f : c.before) d.fsel.Set(f);
    d.SelectFacesByFlags(mesh, c.onOff, c.mask, c.values);
    EXPECT_EQ(SetBits(d.fsel), c.after) << c.name;
    EXPECT_DELTA_SOUND(d);
  }
}

// The deletions add to the delta, so they combine: the mesh indices of a
// later deletion are taken to the delta's output numbering. Here faces 0
// and 1 go first; deleting vertex 0 (used only by face 0) then deletes no
// further face, where reading the mesh index 0 as an output face would take
// input face 2.
TEST(CombinedDeletions, MeshIndicesAreTakenToTheDeltasNumbering) {
  Mesh mesh;
  BuildStrip(mesh, 12);  // 10 faces
  Mesh inPlace;
  BuildStrip(inPlace, 12);
  MeshDelta d(mesh);
  d.DeleteFaceSet(mesh, Bits(10, {0, 1}));
  d.DeleteVertSet(mesh, Bits(12, {0}));
  d.DeleteEdgeSet(mesh, Bits(30, {3 * 1, 3 * 6}));  // face 1 again, and face 6
  d.DeleteIsoVerts(mesh);                           // none: every mesh vertex has a mesh face
  EXPECT_EQ(DeletedFaces(d), (std::vector<int>{0, 1, 6}));
  EXPECT_EQ(DeletedVerts(d), (std::vector<int>{0}));
  EXPECT_DELTA_SOUND(d);
  d.Apply(mesh);

  inPlace.DeleteFaceSet(Bits(10, {0, 1, 6}));
  inPlace.DeleteVertSet(Bits(12, {0}));
  ASSERT_EQ(mesh.numFaces, inPlace.numFaces);
  for (int f = 0; f < mesh.numFaces; ++f) EXPECT_EQ(Corners(mesh.faces[f]), Corners(inPlace.faces[f])) << f;
  EXPECT_MESH_VALID(mesh);
}

// Faces the delta itself puts on a deleted vertex (a created face, a face
// remapped onto it) go with it, as Apply would drop them: the delta's
// output counts stay the result's.
TEST(CombinedDeletions, FacesTheDeltaPutsOnADeletedVertexGoToo) {
  Mesh mesh;
  BuildStrip(mesh, 10);  // 8 faces
  mesh.setNumVerts(12, 1);  // vertices 10 and 11 unused
  MeshDelta d(mesh);
  const int tri[3] = {0, 10, 11};
  ASSERT_EQ(d.CreatePolygon(mesh, 3, tri, 1, 0), 8u);
  const DWORD onto[3] = {0, 0, 9};
  d.FRemap(0, 0x4, onto);  // face 0 (0, 1, 2) becomes (0, 1, 9)
  d.DeleteVertSet(mesh, Bits(12, {9}));
  EXPECT_EQ(DeletedFaces(d), (std::vector<int>{0, 7})) << "face 7 uses vertex 9 in the mesh, face 0 through the remap";
  EXPECT_EQ(d.fCreate.Count(), 1);
  d.DeleteIsoVerts(mesh);
  EXPECT_EQ(DeletedVerts(d), (std::vector<int>{9, 10, 11}));
  EXPECT_EQ(d.fCreate.Count(), 0) << "the created face was on vertices 10 and 11";
  EXPECT_DELTA_SOUND(d);
  const DWORD outV = d.OutVNum(), outF = d.OutFNum();
  d.Apply(mesh);
  EXPECT_EQ(static_cast<DWORD>(mesh.numVerts), outV);
  EXPECT_EQ(static_cast<DWORD>(mesh.numFaces), outF);
  EXPECT_MESH_VALID(mesh);
}

TEST(CombinedDeletions, SelectionByFlagsNamesTheFacesThatStay) {
  Mesh mesh;
  BuildStrip(mesh, 8);
  mesh.faces[3].flags |= FaceHidden;
  MeshDelta d(mesh);
  d.DeleteFaceSet(mesh, Bits(6, {0, 1}));
  d.SelectFacesByFlags(mesh, 1, FaceHidden, FaceHidden);
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{1})) << "input face 3 is output face 1";
  d.Apply(mesh);
  EXPECT_TRUE(mesh.FaceSel()[1]);
  EXPECT_NE(mesh.faces[1].flags & FaceHidden, 0u);
  EXPECT_MESH_VALID(mesh);
}

}  // namespace
