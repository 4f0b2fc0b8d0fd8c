// Attaching a mesh (mirroring, material offsets, selections, vertex data,
// map channels on either side only), breaking vertices, cloning faces and
// vertices, and the three ways of detaching a face set.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "debug_print.h"
#include "matrix3.h"
#include "mesh_normal_spec.h"
#include "per_data.h"
#include "topology_edit_checks.h"

namespace {

using vorn_test::ApplyToCopy;
using vorn_test::Bits;
using vorn_test::BuildMesh;
using vorn_test::Corners;
using vorn_test::CreatedCorners;
using vorn_test::Fids;
using vorn_test::RecordsNothing;
using vorn_test::SetBits;
using vorn_test::SetMap;
using vorn_test::Vids;

using Corner3 = std::vector<DWORD>;

// One triangle at the origin (corners (0,0,0), (1,0,0), (0,1,0)).
void Triangle(Mesh& mesh, Point3 at = Point3(0, 0, 0)) {
  // Counter-clockwise seen from +z, so the face normal is +z; the mirroring test relies on that
  // when it checks which way the attached face looks.
  BuildMesh(mesh, {at, at + Point3(1, 0, 0), at + Point3(0, 1, 0)}, {{{0, 1, 2}}});
}

// The rows are the images of the x, y and z axes, then the translation. The determinant is -1, so
// the transform turns faces inside out unless their corners are reordered. With shift (5, 0, 0)
// the point (1, 0, 0) goes to (5 - 1, 0, 0) = (4, 0, 0).
Matrix3 MirrorX(Point3 shift) { return Matrix3(Point3(-1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), shift); }

TEST(AttachMesh, MirroringReversesFacesWithTheirEdgesAndMapFaces) {
  Mesh m, a;
  Triangle(m);
  SetMap(m, 1, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {TVFace{{0, 1, 2}}});
  Triangle(a);
  // Edges 0 and 1 are visible, edge 2 is hidden and the material id is 1. The pattern is
  // deliberately lopsided: with all three edges alike, a missing swap of the edge flags would go
  // unnoticed.
  a.faces[0].flags = (a.faces[0].flags & ~FaceEdgeVisAll) | 0x3 | (1u << FaceMatIdShift);
  SetMap(a, 1, {Point3(0, 0, 0), Point3(0.5f, 0, 0), Point3(0, 0.5f, 0)}, {TVFace{{0, 1, 2}}});
  a.FaceSel().Set(0);
  a.EdgeSel().Set(2);  // the edge from corner 2 to corner 0
  m.FaceSel().Set(0);
  m.EdgeSel().Set(1);
  Matrix3 tm = MirrorX(Point3(5, 0, 0));
  MeshDelta d(m);
  d.AttachMesh(m, a, tm, 65535);

  ASSERT_EQ(d.fCreate.Count(), 1);
  const Face& f = d.fCreate[0].face;
  // Attached vertices are numbered after the receiving mesh's three, so corners 0, 1, 2 become 3,
  // 4, 5. The mirror then swaps the last two. Edge k runs from corner k to the next, so the swap
  // exchanges edges 0 and 2 and leaves edge 1 in place.
  EXPECT_EQ(Corners(f), (Corner3{3, 5, 4}));
  EXPECT_EQ(f.flags & FaceEdgeVisAll, 0x6u) << "0x1 becomes 0x4, 0x2 stays";
  EXPECT_EQ(f.flags >> FaceMatIdShift, 0u) << "material 1 + 65535 wraps to 0";
  EXPECT_EQ(CreatedCorners(d.Map(1)), (std::vector<Corner3>{{3, 5, 4}}));
  ASSERT_EQ(d.vClone.Count(), 3);
  // The recorded offsets equal the mirrored positions: (1, 0, 0) gives x = 5 - 1 = 4, and (0, 1,
  // 0) gives (5, 1, 0). Clones stay in the attached mesh's vertex order; the reversal shows in the
  // face corners alone.
  EXPECT_EQ(d.vClone[1].dv, Point3(4, 0, 0));
  EXPECT_EQ(d.vClone[2].dv, Point3(5, 1, 0));
  // The receiving mesh's selection stays; the attached face is selected as
  // in its mesh, its selected edge 2 (corner 2 to 0) now edge 0.
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{0, 1}));
  // Edge bits are numbered 3 * face + edge. The receiving mesh keeps bit 1, and edge 0 of output
  // face 1 is bit 3 * 1 + 0 = 3.
  EXPECT_EQ(SetBits(d.esel), (std::vector<int>{1, 3}));

  Mesh out;
  ApplyToCopy(m, d, out);
  EXPECT_EQ(out.numFaces, 2);
  // Both faces face +z: the mirrored face keeps facing the way it did.
  EXPECT_GT(out.FaceNormal(1, 1).z, 0.0f);
}

TEST(AttachMesh, ChannelsOnlyTheReceivingMeshHas) {
  struct Case {
    const char* name;
    DWORD meshFlags;
    Point3 texture;  // the attached map vertex of channel 2 at attached vertex 1
  };
  const Case cases[] = {{"texture channel: the vertex's untransformed position", 0, Point3(1, 0, 0)},
                        {"with the white-maps flag", MeshFlagAttachMapsWhite, Point3(1, 1, 1)}};
  for (const Case& c : cases) {
    Mesh m, a;
    Triangle(m);
    m.meshFlags |= c.meshFlags;
    vorn_test::SetMapLikeVerts(m, 0);
    vorn_test::SetMapLikeVerts(m, 2);
    Triangle(a);
    // The shift by 9 tells the two possible positions apart: attached vertex 1 is at (1, 0, 0)
    // before the transform and at (10, 0, 0) after it, and the texture case expects the former.
    Matrix3 tm(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(9, 0, 0));
    MeshDelta d(m);
    d.AttachMesh(m, a, tm, 0);
    ASSERT_EQ(d.Map(2).vCreate.Count(), 3) << c.name;
    EXPECT_EQ(d.Map(2).vCreate[1], c.texture) << c.name;
    EXPECT_EQ(d.Map(0).vCreate[1], Point3(1, 1, 1)) << c.name << ": the colour channel is white";
    // This transform does not mirror, so the made-up map face keeps its corner order and simply
    // starts after the three existing map vertices.
    EXPECT_EQ(CreatedCorners(d.Map(2)), (std::vector<Corner3>{{3, 4, 5}})) << c.name;
    Mesh out;
    ApplyToCopy(m, d, out);
  }
}

TEST(AttachMesh, ChannelsAndVertexDataOnlyTheAttachedMeshHas) {
  Mesh m, a;
  Triangle(m);
  Triangle(a, Point3(2, 0, 0));
  // Four map vertices for three mesh vertices, with map vertex 0 used by no face and the face's
  // order reversed. The channel therefore can't be rebuilt from the vertex numbering; its own
  // indices have to be carried over.
  SetMap(a, 3, {Point3(0.1f, 0, 0), Point3(0.2f, 0, 0), Point3(0.3f, 0, 0), Point3(0.4f, 0, 0)},
         {TVFace{{3, 2, 1}}});
  a.setVDataSupport(1, 1);
  for (int v = 0; v < 3; ++v) static_cast<float*>(a.GetVD(1)->data)[v] = 0.25f * v;
  Matrix3 tm;
  MeshDelta d(m);
  d.AttachMesh(m, a, tm, 0);
  Mesh out;
  ApplyToCopy(m, d, out);
  // Channel 3: the receiving mesh's part numbered like its vertices, the
  // attached map vertices after it.
  ASSERT_TRUE(out.mapSupport(3));
  // The unused map vertex travels too, giving 3 + 4 = 7. Each attached index is raised by 3, so
  // map face (3, 2, 1) becomes (6, 5, 4).
  ASSERT_EQ(out.getNumMapVerts(3), 3 + 4);
  EXPECT_EQ(Corners(out.mapFaces(3)[1]), (Corner3{6, 5, 4}));
  EXPECT_EQ(out.mapVerts(3)[6], Point3(0.4f, 0, 0));
  // Vertex data: the receiving vertices take the default, the attached ones
  // their own values.
  ASSERT_TRUE(out.vDataSupport(1));
  const float* w = static_cast<const float*>(out.GetVD(1)->data);
  const float dflt = *static_cast<const float*>(VertexDataDefault(1));
  // Exact comparison works because 0, 0.25 and 0.5 have exact float representations, and the
  // default is read from the library instead of being written here as a number.
  EXPECT_EQ((std::vector<float>(w, w + 6)), (std::vector<float>{dflt, dflt, dflt, 0.0f, 0.25f, 0.5f}));
}

TEST(AttachMesh, SpecifiedNormalsTravelTransformed) {
  Mesh m, a;
  Triangle(m);
  Triangle(a);
  a.SpecifyNormals();
  MeshNormalSpec* spec = a.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  spec->SetNumFaces(1);
  // The normal lies in the triangle's own plane, so it cannot be mistaken for one computed from
  // the geometry. All three corners share it, which keeps the result independent of the corner
  // swap that mirroring causes.
  for (int k = 0; k < 3; ++k) spec->SetNormal(0, k, Point3(1, 0, 0));
  Matrix3 tm = MirrorX(Point3(0, 0, 0));
  MeshDelta d(m);
  d.AttachMesh(m, a, tm, 0);
  Mesh out;
  ApplyToCopy(m, d, out);
  const MeshNormalSpec* got = static_cast<const Mesh&>(out).GetSpecifiedNormals();
  ASSERT_NE(got, nullptr);
  ASSERT_GE(got->numFaces, 2);
  EXPECT_EQ(got->GetNormal(1, 0), Point3(-1, 0, 0));
}

// Four faces around vertex 0 (an open fan over 1 .. 5); map channel 1 shares
// its map vertices like the vertices.
void Fan(Mesh& mesh) {
  BuildMesh(mesh,
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(-1, 1, 0), Point3(-1, 0, 0)},
            {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 4}}, {{0, 4, 5}}});
  vorn_test::SetMapLikeVerts(mesh, 1);
}

TEST(BreakVerts, AVertexOfFourFacesGetsThreeClones) {
  Mesh mesh;
  Fan(mesh);
  mesh.VertSel().Set(0);
  MeshDelta d(mesh);
  d.BreakVerts(mesh, Bits(6, {0}));
  // A vertex used by n faces needs n - 1 clones, here 4 - 1 = 3. With six vertices in the mesh,
  // the clones become output vertices 6, 7 and 8.
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 0, 0}));
  EXPECT_EQ(SetBits(d.vsel), (std::vector<int>{0, 6, 7, 8})) << "clones take their source's selection";
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{1, 2, 3})) << "the lowest face keeps the vertex";
  EXPECT_EQ(d.fRemap[0].v[0], 6u);
  EXPECT_EQ(d.fRemap[2].v[0], 8u);
  // Map vertex 0 is shared by the same four faces, so it is split in the same way; otherwise the
  // separated corners would still be joined in the texture channel.
  EXPECT_EQ(d.Map(1).vCreate.Count(), 3);
  EXPECT_EQ(Fids(d.Map(1).fRemap), (std::vector<DWORD>{1, 2, 3}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(out.numVerts, 9);
  // Vertex 2, outside the set, is still shared by faces 0 and 1, and so is
  // its map vertex.
  EXPECT_EQ(out.faces[0].v[2], 2u);
  EXPECT_EQ(out.faces[1].v[1], 2u);
  EXPECT_EQ(out.mapFaces(1)[1].t[1], 2u);
}

TEST(BreakVerts, AnEmptySetRecordsNothing) {
  Mesh mesh;
  Fan(mesh);
  MeshDelta d(mesh);
  d.BreakVerts(mesh, BitArray(6));
  EXPECT_TRUE(RecordsNothing(d));
}

// A 3 x 2 grid: faces (0,1,4), (0,4,3), (1,2,5), (1,5,4).
void SmallGrid(Mesh& mesh) { vorn_test::BuildQuadGrid(mesh, 3, 2); }

TEST(CloneFaces, SharedVerticesAreClonedOnceAndTheCopiesSelected) {
  Mesh mesh;
  SmallGrid(mesh);
  mesh.VertSel().Set(0);
  mesh.FaceSel().Set(3);
  mesh.EdgeSel().Set(1);
  MeshDelta d(mesh);
  d.CloneFaces(mesh, Bits(4, {0, 1}));
  // Clones are listed in the order the chosen faces first use their vertices: 0, 1, 4 from face 0,
  // then just 3 from face 1. They become 6, 7, 8, 9, so face (0, 4, 3) is copied as (6, 8, 9).
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 1, 4, 3}));
  EXPECT_EQ(CreatedCorners(d), (std::vector<Corner3>{{6, 7, 8}, {6, 8, 9}}));
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{4, 5})) << "exactly the copies";
  EXPECT_EQ(SetBits(d.vsel), (std::vector<int>{0, 6})) << "the clone of a selected vertex is selected";
  // Source bit 1 is edge 1 of face 0, whose copy is face 4, hence 3 * 4 + 1 = 13. Unlike the face
  // selection, the old edge bit remains.
  EXPECT_EQ(SetBits(d.esel), (std::vector<int>{1, 13})) << "the copy's edges are selected as the source's";
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(out.numFaces, 6);
}

TEST(CloneFaces, SpecifiedNormalsFollowTheCopies) {
  Mesh mesh;
  SmallGrid(mesh);
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  spec->SetNumFaces(mesh.numFaces);
  // Face 2 alone gets this normal, and it is the second face of the cloned set. A lookup by
  // position among the copies instead of by source face would therefore miss it.
  for (int k = 0; k < 3; ++k) spec->SetNormal(2, k, Point3(0, 1, 0));
  MeshDelta d(mesh);
  d.CloneFaces(mesh, Bits(4, {1, 2}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  const MeshNormalSpec* got = static_cast<const Mesh&>(out).GetSpecifiedNormals();
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->numFaces, 6);
  // Face 2's copy is the second created face, output face 5.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(got->GetNormal(5, k), Point3(0, 1, 0));
}

TEST(CloneVerts, ClonesExactlyTheGivenSet) {
  Mesh mesh;
  SmallGrid(mesh);
  mesh.VertSel().Set(0);
  mesh.VertHide().Set(2);
  MeshDelta d(mesh);
  d.CloneVerts(mesh, Bits(6, {2, 3}));
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{2, 3}));
  // The clones replace the vertex selection, so vertex 0 drops out, whereas cloning faces keeps it
  // selected.
  EXPECT_EQ(SetBits(d.vsel), (std::vector<int>{6, 7}));
  EXPECT_EQ(SetBits(d.vhide), (std::vector<int>{2})) << "the clones are not hidden";
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(out.numVerts, 8);
}

// A 3 x 3 grid of 8 faces around the middle vertex 4.
void Grid3(Mesh& mesh) {
  vorn_test::BuildQuadGrid(mesh, 3, 3);
  vorn_test::SetMapLikeVerts(mesh, 1);
}

std::vector<DWORD> FacesAt(const Mesh& mesh, DWORD v) {
  std::vector<DWORD> out;
  // A corner index below 3 means the face uses the vertex. Faces come out in ascending order,
  // which lets callers compare the list directly.
  for (int f = 0; f < mesh.numFaces; ++f)
    if (mesh.faces[f].GetVertIndex(v) < 3) out.push_back(static_cast<DWORD>(f));
  return out;
}

TEST(Detach, IntoAnotherMeshByOneVertex) {
  Mesh mesh;
  Grid3(mesh);
  const std::vector<DWORD> around = FacesAt(mesh, 4);
  std::vector<char> corner(9, 0);
  // The expected counts are worked out from the mesh itself. Six of the eight faces touch vertex
  // 4, all but (1, 2, 5) and (3, 7, 6), and together they have seven distinct corners. Marking
  // corners in a table counts a shared one once.
  for (DWORD f : around)
    for (DWORD v : mesh.faces[f].v) corner[v] = 1;
  const int corners = static_cast<int>(std::count(corner.begin(), corner.end(), 1));
  for (int del = 0; del < 2; ++del) {
    SCOPED_TRACE(del ? "with delete" : "without delete");
    Mesh piece;
    MeshDelta d(mesh);
    // The set has one bit per vertex here and the argument after it is 0; the calls that pass 1
    // there give one bit per face. The two must agree.
    d.Detach(mesh, &piece, Bits(9, {4}), 0, del, 0);
    EXPECT_MESH_VALID(piece);
    EXPECT_EQ(piece.numFaces, static_cast<int>(around.size())) << "every face around the vertex";
    EXPECT_EQ(piece.numVerts, corners) << "all their corners";
    EXPECT_TRUE(piece.mapSupport(1));
    EXPECT_EQ(piece.getNumMapVerts(1), corners);
    // Without delete the piece is a plain copy, so the delta has to stay empty and the checks on
    // deletion below do not apply.
    if (!del) {
      EXPECT_TRUE(RecordsNothing(d));
      continue;
    }
    EXPECT_EQ(static_cast<int>(d.DeletedFaceCount()), piece.numFaces);
    // The middle vertex and the two grid corners whose faces all touch it:
    // the vertices no other face uses.
    EXPECT_EQ(SetBits(d.vDelete), (std::vector<int>{0, 4, 8}));
    Mesh out;
    ApplyToCopy(mesh, d, out);
    EXPECT_EQ(out.numFaces, mesh.numFaces - piece.numFaces);
  }
}

TEST(Detach, AsASeparateElement) {
  Mesh mesh;
  Grid3(mesh);
  MeshDelta d(mesh);
  // The face is not deleted and created again: it keeps its number and is remapped to the clones
  // 9, 10 and 11, with one new map vertex per corner to separate it in channel 1 as well.
  d.Detach(mesh, nullptr, Bits(8, {0}), 1, 1, 1);
  // Face 0 (0, 1, 4) shares all three vertices with other faces.
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 1, 4}));
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{0}));
  EXPECT_EQ(d.Map(1).vCreate.Count(), 3);
  EXPECT_EQ(SetBits(d.vsel), (std::vector<int>{9, 10, 11}));
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{0}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  for (DWORD v : out.faces[0].v) EXPECT_EQ(FacesAt(out, v), (std::vector<DWORD>{0}));

  // A face set sharing no vertex with the rest: nothing cloned or remapped,
  // the selections still set.
  Mesh two;
  BuildMesh(two, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(3, 0, 0), Point3(4, 0, 0), Point3(3, 1, 0)},
            {{{0, 1, 2}}, {{3, 4, 5}}});
  // Vertex 3 lies outside the detached face, so its selection must be gone afterwards, even though
  // this detach has no topology to change.
  two.VertSel().Set(3);
  MeshDelta e(two);
  e.Detach(two, nullptr, Bits(2, {0}), 1, 1, 1);
  EXPECT_EQ(e.vClone.Count(), 0);
  EXPECT_EQ(e.fRemap.Count(), 0);
  EXPECT_EQ(SetBits(e.vsel), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(SetBits(e.fsel), (std::vector<int>{0}));
}

TEST(Detach, AsACopyInside) {
  Mesh mesh;
  Grid3(mesh);
  MeshDelta d(mesh);
  d.Detach(mesh, nullptr, Bits(8, {0, 1}), 1, 0, 1);
  // Here the clones follow vertex order, not first use as in CloneFaces: 0, 1, 3, 4 become 9, 10,
  // 11, 12. Face (0, 1, 4) is thus copied as (9, 10, 12) and face (0, 4, 3) as (9, 12, 11).
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 1, 3, 4}));
  EXPECT_EQ(CreatedCorners(d), (std::vector<Corner3>{{9, 10, 12}, {9, 12, 11}}));
  EXPECT_EQ(d.Map(1).fCreate.Count(), 2);
  EXPECT_EQ(SetBits(d.vsel), (std::vector<int>{9, 10, 11, 12}));
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{8, 9}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(out.numFaces, 10);
}

TEST(Detach, IntoNoMeshOrItselfDoesNothing) {
  VornSDK::Testing::DebugPrintCapture quiet;
  Mesh mesh;
  Grid3(mesh);
  MeshDelta d(mesh);
  // With no output mesh and the last argument 0, the piece has nowhere to go, so even the
  // requested delete must not be recorded; otherwise the face would simply be lost.
  d.Detach(mesh, nullptr, Bits(8, {0}), 1, 1, 0);
  EXPECT_TRUE(RecordsNothing(d));
  // Passing the source as its own output must leave both the delta and the mesh as they were,
  // which the face count of 8 confirms.
  d.Detach(mesh, &mesh, Bits(8, {0}), 1, 1, 0);
  EXPECT_TRUE(RecordsNothing(d));
  EXPECT_EQ(mesh.numFaces, 8);
}

}  // namespace
