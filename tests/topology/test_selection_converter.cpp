// The selection converter: the stated cases of each conversion on one small
// fixture (two quads at 45 degrees plus a lone triangle), require-all with
// and without neutral items, hidden faces, null adjacency, a source that is
// also the output, foreign adjacency tables, and every broken mesh of the
// shared table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh_shapes.h"
#include "selection_converter.h"
#include "topology_fixtures.h"
#include "util_exceptions.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;

// Quad A (faces 0, 1) lies in z = 0; quad B (faces 2, 3) rises at 45
// degrees from their shared edge 1-4; face 4 is a separate element.
// Each quad's diagonal is invisible on both sides, edge 1-4 is visible.
//
//   3---4---5        face 0 (0, 1, 4)  face 2 (1, 2, 5)
//   | \ | \ |        face 1 (0, 4, 3)  face 3 (1, 5, 4)
//   0---1---2        face 4 (6, 7, 8)
void BuildTwoQuads(Mesh& mesh) {
  BuildMesh(mesh,
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 1), Point3(0, 1, 0), Point3(1, 1, 0), Point3(2, 1, 1),
             Point3(0, 0, 5), Point3(1, 0, 5), Point3(0, 1, 5)},
            {TriFace{{0, 1, 4}}, TriFace{{0, 4, 3}}, TriFace{{1, 2, 5}}, TriFace{{1, 5, 4}}, TriFace{{6, 7, 8}}});
  mesh.faces[0].flags &= ~FaceEdgeVis2;  // 4-0
  mesh.faces[1].flags &= ~FaceEdgeVis0;  // 0-4
  mesh.faces[2].flags &= ~FaceEdgeVis2;  // 5-1
  mesh.faces[3].flags &= ~FaceEdgeVis0;  // 1-5
}

BitArray Bits(int size, std::vector<int> set) {
  BitArray b(size);
  for (int i : set) b.Set(i);
  return b;
}

std::string Str(const BitArray& b) {
  std::string s;
  for (int i = 0; i < b.GetSize(); ++i) s += b[i] ? '1' : '0';
  return s;
}

class Converter : public testing::Test {
 protected:
  void TearDown() override { EXPECT_MESH_VALID(mesh); }
  void RequireAll(std::vector<int> neutral, int size) {
    conv.flags = MeshSelectionConverter::kRequireAll;
    conv.neutral = Bits(size, neutral);
  }
  // Hiding faces later changes no adjacency.
  static Mesh& Built(Mesh& m) {
    BuildTwoQuads(m);
    return m;
  }
  Mesh mesh;
  vorn_test::MeshAdjacency adj{Built(mesh)};
  MeshSelectionConverter conv;
  BitArray out;
};

TEST_F(Converter, VertexToFaceSelectsTheVisibleFacesAroundAVertex) {
  BitArray sel = Bits(9, {4});
  conv.VertexToFace(mesh, sel, out);
  EXPECT_EQ(Str(out), "11010");
  mesh.faces[3].flags |= FaceHidden;
  conv.VertexToFace(mesh, sel, out);
  EXPECT_EQ(Str(out), "11000");
  mesh.faces[3].flags &= ~FaceHidden;
  // Under require-all with no neutral items only fully selected faces.
  RequireAll({}, 0);
  sel = Bits(9, {0, 1, 4, 5});
  conv.VertexToFace(mesh, sel, out);
  EXPECT_EQ(Str(out), "10010");
}

TEST_F(Converter, NeutralCornersCountAsSelectedUnderRequireAll) {
  RequireAll({1, 3, 4}, 9);
  BitArray sel = Bits(9, {0});
  conv.VertexToFace(mesh, sel, out);
  EXPECT_EQ(Str(out), "11000");
  // Neutral items alone select nothing.
  sel = Bits(9, {});
  conv.VertexToFace(mesh, sel, out);
  EXPECT_EQ(Str(out), "00000");
}

TEST_F(Converter, VertexToEdgeSkipsHiddenFacesAndIgnoresEndsPastTheSelection) {
  BitArray sel = Bits(9, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  mesh.faces[3].flags |= FaceHidden;
  conv.VertexToEdge(mesh, sel, out);
  EXPECT_EQ(Str(out), "111111111000111");
  mesh.faces[3].flags &= ~FaceHidden;
  // Vertices 0-2 selected. With a selection of 3 bits, vertices 3-5 lie
  // past it: under require-all they neither select nor block an edge; with
  // 6 bits they are unselected and block.
  RequireAll({}, 0);
  sel = Bits(3, {0, 1, 2});
  conv.VertexToEdge(mesh, sel, out);
  EXPECT_EQ(Str(out), "111101111101000");
  sel = Bits(6, {0, 1, 2});
  conv.VertexToEdge(mesh, sel, out);
  EXPECT_EQ(Str(out), "100000100000000");
  conv.flags = 0;
  conv.VertexToEdge(mesh, sel, out);
  EXPECT_EQ(Str(out), "111101111101000");
}

TEST_F(Converter, FaceToPolygonCrossesInvisibleEdgesWithinTheAngle) {
  struct Case {
    int start;
    float angle;
    bool ignoreVisible;
    const char* want;
  } cases[] = {
      {0, 0.1f, false, "11000"},  // the quad's other triangle
      {0, 0.0f, false, "10000"},  // angle 0: the start face alone
      {0, -1.0f, false, "10000"}, // a negative angle is not made positive
      {3, 0.1f, false, "00110"},  // the tilted quad
      {0, 1.0f, false, "11000"},  // the visible edge 1-4 stops it
      {0, 1.0f, true, "11110"},   // ignoring visibility, 45 degrees < 1 rad
      {0, 0.5f, true, "11000"},   // ignoring visibility, the angle stops it
  };
  for (const Case& c : cases) {
    BitArray sel = Bits(5, {c.start});
    conv.FaceToPolygon(mesh, &adj.faces, sel, out, c.angle, c.ignoreVisible);
    EXPECT_EQ(Str(out), c.want) << "start " << c.start << " angle " << c.angle;
  }
}

TEST_F(Converter, FaceToElementUnderRequireAllDropsPartlySelectedElements) {
  BitArray sel = Bits(5, {2});
  conv.FaceToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "11110");
  RequireAll({}, 0);
  sel = Bits(5, {1, 2, 4});
  conv.FaceToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "00001");
  // Neutral faces complete the element.
  conv.neutral = Bits(5, {0, 3});
  conv.FaceToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "11111");
  // Hidden faces are not treated specially.
  mesh.faces[0].flags |= FaceHidden;
  conv.FaceToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "11111");
}

TEST_F(Converter, NullAdjacencyCopiesOrFallsBackToFaces) {
  BitArray faceSel = Bits(7, {1, 6});
  conv.FaceToElement(mesh, nullptr, faceSel, out);
  EXPECT_EQ(Str(out), "0100001");
  conv.FaceToPolygon(mesh, nullptr, faceSel, out, 1.0f, true);
  EXPECT_EQ(Str(out), "0100001");
  BitArray vertSel = Bits(9, {4});
  BitArray faces;
  conv.VertexToFace(mesh, vertSel, faces);
  conv.VertexToElement(mesh, nullptr, vertSel, out);
  EXPECT_EQ(Str(out), Str(faces));
  conv.VertexToPolygon(mesh, nullptr, vertSel, out, 1.0f, false);
  EXPECT_EQ(Str(out), Str(faces));
}

TEST_F(Converter, VertexToElementAndPolygonGrowFromVisibleStartFaces) {
  BitArray sel = Bits(9, {0});
  mesh.faces[3].flags |= FaceHidden;
  // A hidden face reached by the flood is taken in.
  conv.VertexToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "11110");
  // From vertex 4: face 0 starts quad A; face 3 is hidden and no start.
  sel = Bits(9, {4});
  conv.VertexToPolygon(mesh, &adj.faces, sel, out, 0.1f, false);
  EXPECT_EQ(Str(out), "11000");
  mesh.faces[3].flags &= ~FaceHidden;
  conv.VertexToPolygon(mesh, &adj.faces, sel, out, 0.1f, false);
  EXPECT_EQ(Str(out), "11110");
  // Under require-all a set with an uncovered corner selects nothing.
  RequireAll({}, 0);
  sel = Bits(9, {0, 1, 3, 4});
  conv.VertexToPolygon(mesh, &adj.faces, sel, out, 0.1f, false);
  EXPECT_EQ(Str(out), "11000");
  conv.VertexToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "00000");
  sel = Bits(9, {0, 1, 2, 3, 4, 5, 6});
  conv.VertexToElement(mesh, &adj.faces, sel, out);
  EXPECT_EQ(Str(out), "11110");
}

// Converting a selection into itself reads the source before the output is
// cleared.
TEST_F(Converter, ASourceThatIsAlsoTheOutputIsReadFirst) {
  BitArray faces = Bits(5, {0});
  conv.FaceToElement(mesh, &adj.faces, faces, faces);
  EXPECT_EQ(Str(faces), "11110");
  faces = Bits(5, {3});
  conv.FaceToPolygon(mesh, &adj.faces, faces, faces, 0.1f, false);
  EXPECT_EQ(Str(faces), "00110");
  BitArray sel = Bits(9, {4});
  conv.VertexToFace(mesh, sel, sel);
  EXPECT_EQ(Str(sel), "11010");
  sel = Bits(9, {0});
  conv.VertexToElement(mesh, &adj.faces, sel, sel);
  EXPECT_EQ(Str(sel), "11110");
  sel = Bits(9, {0});
  conv.VertexToPolygon(mesh, &adj.faces, sel, sel, 0.1f, false);
  EXPECT_EQ(Str(sel), "11000");
  sel = Bits(9, {8});
  conv.VertexToEdge(mesh, sel, sel);
  EXPECT_EQ(Str(sel), "000000000000011");
}

TEST_F(Converter, AdjacencyFromElsewhereIsNeverFollowedOutOfTheMesh) {
  AdjFaceList foreign(mesh, adj.edges);
  foreign.list[0].f[0] = 4000;  // names no face of the mesh
  BitArray sel = Bits(5, {0});
  conv.FaceToElement(mesh, &foreign, sel, out);
  EXPECT_EQ(Str(out), "11110");
  foreign.list.SetCount(2);  // fewer records than faces
  EXPECT_THROW(conv.FaceToElement(mesh, &foreign, sel, out), VornSDK::Util::TabOutOfRangeException);
}

TEST(SelectionConverterInterface, AnswersItsOwnIdAndDefersOthersToTheBase) {
  MeshSelectionConverter conv;
  EXPECT_EQ(conv.GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID), &conv);
  EXPECT_EQ(conv.GetInterface(kBaseInterfaceID), &conv);
  EXPECT_EQ(conv.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID), nullptr);
  conv.flags = 1;
  conv.neutral = Bits(4, {2});
  BaseInterface* clone = conv.CloneInterface();
  auto* copy = dynamic_cast<MeshSelectionConverter*>(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &conv);
  EXPECT_EQ(copy->flags, 1u);
  EXPECT_EQ(Str(copy->neutral), "0010");
  clone->DeleteInterface();
}

class ConverterOnBrokenMeshes : public testing::TestWithParam<vorn_test::AdversarialCase> {};

TEST_P(ConverterOnBrokenMeshes, EveryConversionStaysInsideItsArrays) {
  VornSDK::Testing::DebugPrintCapture quiet;  // GetEdgeIndex reports edges a face lacks
  Mesh mesh;
  GetParam().build(mesh);
  vorn_test::MeshAdjacency adj(mesh);
  for (DWORD flags : {0u, 1u}) {
    MeshSelectionConverter conv;
    conv.flags = flags;
    conv.neutral = Bits(mesh.numVerts + 2, {1});
    for (int first : {0, 1}) {
      BitArray verts(mesh.numVerts + 3), faces(mesh.numFaces + 3), out;
      for (int i = first; i < verts.GetSize(); i += 2) verts.Set(i);
      for (int i = first; i < faces.GetSize(); i += 2) faces.Set(i);
      conv.VertexToFace(mesh, verts, out);
      EXPECT_EQ(out.GetSize(), mesh.numFaces);
      conv.VertexToEdge(mesh, verts, out);
      EXPECT_EQ(out.GetSize(), 3 * mesh.numFaces);
      conv.VertexToElement(mesh, &adj.faces, verts, out);
      conv.VertexToPolygon(mesh, &adj.faces, verts, out, 0.5f, false);
      conv.VertexToPolygon(mesh, &adj.faces, verts, out, 4.0f, true);
      conv.FaceToElement(mesh, &adj.faces, faces, out);
      conv.FaceToPolygon(mesh, &adj.faces, faces, out, 0.5f, false);
      conv.FaceToPolygon(mesh, &adj.faces, faces, out, 4.0f, true);
      EXPECT_EQ(out.GetSize(), mesh.numFaces);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Adversarial, ConverterOnBrokenMeshes, testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<vorn_test::AdversarialCase>& info) {
                           return info.param.name;
                         });

}  // namespace
