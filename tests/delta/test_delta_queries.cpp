// What a delta says about its result before it is applied (OutVert,
// OutFace, also on meshes with other counts), the counts below a bound, and
// the printouts through the debug-output capture. OutVert and OutFace are
// also checked against the applied result in the random-edit test of
// test_delta_apply.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "debug_print.h"
#include "delta_checks.h"
#include "delta_fixtures.h"
#include "mesh_delta.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildStrip;
using vorn_test::Corners;
using vorn_test::Printout;
using vorn_test::StripDelta;
using vorn_test::Tri;

// ---- OutVert ---------------------------------------------------------------------------

TEST(DeltaOutVert, InputVerticesClonesAndCreatedVertices) {
  StripDelta s(10);  // vertex i at (i, i % 2, 0)
  MeshDelta& d = s.d;
  d.Move(6, Point3(0, 0, 2));
  const DWORD src[2] = {4, UNDEFINED};
  const Point3 off[2] = {Point3(0, 1, 0), Point3(5, 6, 7)};
  d.VClone(src, off, 2);
  EXPECT_EQ(d.OutVert(s.mesh, 3), Point3(3, 1, 0)) << "no move, though a higher vertex has one";
  EXPECT_EQ(d.OutVert(s.mesh, 6), Point3(6, 0, 2));
  EXPECT_EQ(d.OutVert(s.mesh, 10), Point3(4, 1, 0)) << "clone of 4 with its offset";
  EXPECT_EQ(d.OutVert(s.mesh, 11), Point3(5, 6, 7)) << "a created vertex at its own position";
  EXPECT_EQ(d.OutVert(s.mesh, 12), Point3(0, 0, 0)) << "no such clone";
}

// On a mesh with fewer vertices, vertex nv + c is the c-th clone Apply
// keeps; the clones of vertices the mesh lacks are skipped.
TEST(DeltaOutVert, OnAMeshWithOtherCountsAnswersWhatApplyMakes) {
  StripDelta s(10);
  MeshDelta& d = s.d;
  const DWORD src[4] = {9, 2, UNDEFINED, 8};
  const Point3 off[4] = {Point3(0, 0, 1), Point3(0, 0, 2), Point3(3, 3, 3), Point3(0, 0, 4)};
  d.VClone(src, off, 4);
  Mesh small;
  BuildStrip(small, 8);
  EXPECT_EQ(d.OutVert(small, 8), Point3(2, 0, 2));
  EXPECT_EQ(d.OutVert(small, 9), Point3(3, 3, 3));
  EXPECT_EQ(d.OutVert(small, 10), Point3(0, 0, 0));
  d.Apply(small);
  ASSERT_EQ(small.numVerts, 10);
  EXPECT_EQ(small.verts[8], Point3(2, 0, 2));
  EXPECT_EQ(small.verts[9], Point3(3, 3, 3));
  EXPECT_MESH_VALID(small);
}

// ---- OutFace ---------------------------------------------------------------------------

TEST(DeltaOutFace, InputFacesWithTheirEditsAndCreatedFaces) {
  StripDelta s(10);  // face i is (i, i + 1, i + 2)
  MeshDelta& d = s.d;
  const DWORD src = 0;
  for (int k = 0; k < 3; ++k) d.VClone(&src, 1);  // 10, 11, 12
  const DWORD v[3] = {0, 12, 0};
  d.FRemap(2, 0x2, v);
  d.FChange(2, FaceChangeHidden, FaceChangeHidden);
  d.FSmooth(2, 0xF0, 0x30);
  const Face made = Tri(10, 11, 1);
  d.FCreate(&made, 1);
  const Face f = d.OutFace(s.mesh, 2);
  EXPECT_EQ(Corners(f), (std::vector<DWORD>{2, 12, 4}));
  EXPECT_TRUE(f.flags & FaceHidden);
  EXPECT_EQ(f.smGroup, (s.mesh.faces[2].smGroup & ~0xF0u) | 0x30u);
  EXPECT_EQ(Corners(d.OutFace(s.mesh, 3)), (std::vector<DWORD>{3, 4, 5}));
  EXPECT_EQ(Corners(d.OutFace(s.mesh, 8)), (std::vector<DWORD>{10, 11, 1})) << "created face 0";
  EXPECT_EQ(Corners(d.OutFace(s.mesh, 9)), (std::vector<DWORD>{0, 0, 0})) << "no such face";
}

// Created face k is internal face fnum + k also on a mesh with fewer faces;
// input faces the mesh lacks are faces of zeros.
TEST(DeltaOutFace, CreatedFacesOnAMeshWithFewerFaces) {
  StripDelta s(10);  // 8 faces
  const Face made[2] = {Tri(0, 1, 3), Tri(1, 2, 4)};
  s.d.FCreate(made, 2);
  Mesh small;
  BuildStrip(small, 8);  // 6 faces
  EXPECT_EQ(Corners(s.d.OutFace(small, 5)), (std::vector<DWORD>{5, 6, 7}));
  EXPECT_EQ(Corners(s.d.OutFace(small, 6)), (std::vector<DWORD>{0, 0, 0}));
  EXPECT_EQ(Corners(s.d.OutFace(small, 7)), (std::vector<DWORD>{0, 0, 0}));
  EXPECT_EQ(Corners(s.d.OutFace(small, 8)), (std::vector<DWORD>{0, 1, 3}));
  EXPECT_EQ(Corners(s.d.OutFace(small, 9)), (std::vector<DWORD>{1, 2, 4}));
}

// The queries read only what the mesh has: a delta of a 10-vertex strip,
// and one of the mesh itself, asked about every vertex and face (and a few
// beyond) of each broken mesh; the second also orders, checks and prints
// itself.
TEST(DeltaQueries, SurviveTheAdversarialMeshes) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh mesh;
    c.build(mesh);
    StripDelta s(10);
    const DWORD src[3] = {9, UNDEFINED, 2};
    s.d.VClone(src, 3);
    s.d.Move(4, Point3(1, 0, 0));
    const Face made = Tri(10, 11, 12);
    s.d.FCreate(&made, 1);
    const DWORD v[3] = {12, 11, 10};
    s.d.FRemap(1, 0x7, v);
    s.d.FChange(2, FaceChangeHidden, FaceChangeHidden);
    MeshDelta own(mesh);
    if (own.OutVNum() > 0) {
      const DWORD first = 0;
      own.VClone(&first, 1);
      own.Move(0, Point3(0, 1, 0));
    }
    for (const MeshDelta* d : {&s.d, &own}) {
      for (DWORD i = 0; i < d->vnum + static_cast<DWORD>(d->vClone.Count()) + 3; ++i) d->OutVert(mesh, i);
      for (DWORD f = 0; f < d->fnum + static_cast<DWORD>(d->fCreate.Count()) + 3; ++f) d->OutFace(mesh, f);
    }
    // What the strip's delta leaves alone comes from the mesh as it is,
    // broken values included (compared bit for bit).
    if (mesh.numVerts > 3) {
      const Point3 p = s.d.OutVert(mesh, 3);
      EXPECT_EQ(std::memcmp(&p, &mesh.verts[3], sizeof p), 0) << c.name;
    }
    if (mesh.numFaces > 0) {
      const Face f = s.d.OutFace(mesh, 0);
      EXPECT_EQ(std::memcmp(&f, &mesh.faces[0], sizeof f), 0) << c.name;
    }
    EXPECT_EQ(Corners(s.d.OutFace(mesh, 8)), (std::vector<DWORD>{10, 11, 12})) << c.name;
    own.CheckOrder();
    own.CheckMapFaces();
    EXPECT_FALSE(Printout(own, true).empty()) << c.name;
    EXPECT_DELTA_SOUND(own) << c.name;
  }
}

// ---- counts ------------------------------------------------------------------------------

TEST(DeltaCounts, EntriesBelowABound) {
  StripDelta s(12);
  MeshDelta& d = s.d;
  d.Move(1, Point3(1, 0, 0));
  d.Move(5, Point3(1, 0, 0));
  d.Move(9, Point3(1, 0, 0));
  const DWORD src[4] = {7, UNDEFINED, 2, UNDEFINED};
  d.VClone(src, 4);
  d.VDelete(vorn_test::Bits(static_cast<int>(d.OutVNum()), {3, 9, 10}));
  d.FDelete(vorn_test::Bits(static_cast<int>(d.OutFNum()), {0, 4}));
  EXPECT_EQ(d.NumVMove(0), 0u);
  EXPECT_EQ(d.NumVMove(5), 1u);
  EXPECT_EQ(d.NumVMove(6), 2u);
  EXPECT_EQ(d.NumVMove(100), 2u) << "vertex 9 lost its move with the vertex";
  EXPECT_EQ(d.NumVClone(0), 2u) << "the created vertices only";
  EXPECT_EQ(d.NumVClone(3), 3u);
  EXPECT_EQ(d.NumVClone(8), 4u);
  EXPECT_EQ(d.NumVDelete(3), 0u);
  EXPECT_EQ(d.NumVDelete(4), 1u);
  EXPECT_EQ(d.NumVDelete(10), 2u);
  EXPECT_EQ(d.NumVDelete(1000), 3u);
  EXPECT_EQ(d.NumFDelete(1), 1u);
  EXPECT_EQ(d.NumFDelete(4), 1u);
  EXPECT_EQ(d.NumFDelete(5), 2u);
  StripDelta none(5);
  EXPECT_EQ(none.d.NumVDelete(3), 0u);
  EXPECT_EQ(none.d.NumFDelete(3), 0u);
}

// ---- printouts -----------------------------------------------------------------------------

TEST(DeltaDebugPrint, AnEmptyDelta) {
  StripDelta s(4);
  EXPECT_EQ(Printout(s.d),
            "\nMeshDelta Debug Printout\n"
            "Input mesh should have 4 verts, 2 faces\n"
            "0 Selected Verts:\n\n"
            "0 Selected Edges:\n\n"
            "0 Selected Faces:\n\n");
}

TEST(DeltaDebugPrint, TwelveDeletedVerticesPrintALineOfTenAndALineOfTwo) {
  StripDelta s(20);
  s.d.VDelete(vorn_test::Bits(20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 19}));
  const std::string text = Printout(s.d);
  EXPECT_NE(text.find("  12 deleted verts:\n"
                      "   0   1   2   3   4   5   6   7   8   9\n"
                      "  15  19\n"),
            std::string::npos)
      << text;
}

TEST(DeltaDebugPrint, EveryTableAndSet) {
  StripDelta s(8);  // 6 faces
  MeshDelta& d = s.d;
  d.SetVDataNum(2, false);
  d.vdSupport.Set(0);
  d.AddMap(1);
  d.Move(2, Point3(0.5f, 0, -1));
  const DWORD src[2] = {4, UNDEFINED};
  const Point3 off[2] = {Point3(0, 1, 0), Point3(1, 2, 3)};
  d.VClone(src, off, 2);  // 8, 9
  d.VDelete(vorn_test::Bits(10, {0}));
  const DWORD v[3] = {7, 0, 6};  // output vertices 7 (internal 8) and 6 (internal 7)
  d.FRemap(1, 0x5, v);
  const FaceCreate made[2] = {{UNDEFINED, Tri(7, 8, 1)}, {3, Tri(1, 2, 3)}};
  d.FCreate(made, 2);
  d.CreateDefaultMapFaces(2);
  d.FChange(2, FaceChangeHidden, FaceChangeHidden);
  d.FSmooth(3, 1, 1);
  d.FDelete(vorn_test::Bits(static_cast<int>(d.OutFNum()), {4}));
  d.vsel.ClearAll();
  d.vsel.Set(1);
  d.vsel.Set(8);
  d.esel.ClearAll();
  d.esel.Set(4);
  d.esel.Set(20);
  d.fsel.ClearAll();
  d.fsel.Set(6);
  d.AddVertexData(1);
  std::string data;
  {
    VornSDK::Testing::DebugPrintCapture capture;
    d.vd[1].out->MyDebugPrint();
    data = capture.Text();
  }
  std::string map;
  {
    VornSDK::Testing::DebugPrintCapture capture;
    d.Map(1).MyDebugPrint();
    map = capture.Text();
  }
  const std::string head =
      "\nMeshDelta Debug Printout\n"
      "Input mesh should have 8 verts, 6 faces\n"
      "  1 verts move:\n"
      "    Vert   2:    0.500,    0.000,   -1.000\n"
      "  2 new verts:\n"
      "    Clone of   4: offset    0.000,    1.000,    0.000\n"
      "    New Vertex at    1.000,    2.000,    3.000\n"
      "  1 deleted verts:\n"
      "   0\n"
      "  1 remapped faces:\n"
      "    1: (8, --, 7)\n"
      "  2 new faces:\n"
      "    6: (8, 9, 2)\n"
      "    7: (2, 3, 4) copied from face 3\n"
      "  1 face changes:\n"
      "  1 face smoothing group changes:\n"
      "  1 deleted faces:\n"
      "   4\n";
  const std::string tail =
      "2 Selected Verts:\n"
      "  1    8  \n"
      "2 Selected Edges:\n"
      "(  1,1)  (  6,2)  \n"
      "1 Selected Faces:\n"
      "  6  \n"
      "Vertex Data Channel 0 supported.\n"
      "Vertex Data Channel 1 Replaced:\n" +
      data;
  EXPECT_EQ(Printout(d), head + tail);
  EXPECT_EQ(Printout(d, true), head + "Map Channel 1\n" + map + tail);
}

}  // namespace
