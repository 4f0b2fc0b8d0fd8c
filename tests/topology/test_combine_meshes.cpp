// Combining two meshes: vertices and faces with transforms and mirrored
// parity, map channels with offsets and missing parts, vertex data with
// defaults and mismatched element types, specified normals and face-data
// channels lined up with their faces, which interfaces the output gets, and
// an output that is one of the inputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combine_meshes.h"
#include "face_data.h"
#include "face_data_doubles.h"
#include "interface_ids.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "validator_checks.h"

namespace {

using vorn_test::CaptureChannels;
using vorn_test::ChannelDifference;

// The two overloads turn geometry faces and map faces into the same vector type, so a test can
// compare either with a literal list of three indices.
std::vector<DWORD> Corners(const Face& f) { return {f.v[0], f.v[1], f.v[2]}; }
std::vector<DWORD> Corners(const TVFace& f) { return {f.t[0], f.t[1], f.t[2]}; }

// One triangle at `origin` with edges 0 and 1 visible and edge 2 hidden.
void BuildTriangle(Mesh& mesh, Point3 origin) {
  vorn_test::BuildMesh(mesh, {origin, origin + Point3(1, 0, 0), origin + Point3(0, 1, 0)}, {{{0, 1, 2}}});
  // All three edge bits are cleared before two are set, so the pattern does not depend on what
  // BuildMesh left. The pattern is deliberately lopsided: the mirror test needs edges 0 and 2 to
  // differ to see them change places.
  mesh.faces[0].flags = (mesh.faces[0].flags & ~FaceEdgeVisAll) | FaceEdgeVis0 | FaceEdgeVis1;
}

// Map channel `mp` switched on with `n` map vertices (i, mp, 0) and map
// face 0 (0, 1, 2).
void AddMap(Mesh& mesh, int mp, int n) {
  // A hidden map such as -1 never meets this condition, so only ordinary channels grow the map
  // count.
  if (mp >= mesh.getNumMaps()) mesh.setNumMaps(mp + 1, 1);
  mesh.setMapSupport(mp, 1);
  mesh.setNumMapVerts(mp, n);
  for (int i = 0; i < n; ++i) mesh.mapVerts(mp)[i] = Point3(i, mp, 0);
  // Needs a mesh that already has a face, so BuildTriangle comes first, and n of at least 3, or
  // the map face would point past the map vertices.
  mesh.mapFaces(mp)[0] = TVFace{{0, 1, 2}};
}

// Relies on a default Matrix3 being the identity, since only the translation is set here. The
// mirror matrices below rely on it too: they replace a single row.
Matrix3 Translation(Point3 t) {
  Matrix3 m;
  m.SetTrans(t);
  return m;
}

TEST(CombineMeshes, TwoTrianglesWithoutTransformsGiveSixVerticesAndTwoFaces) {
  Mesh a, b, out;
  BuildTriangle(a, Point3(0, 0, 0));
  BuildTriangle(b, Point3(5, 0, 0));
  CombineMeshes(out, a, b, nullptr, nullptr, 0);
  ASSERT_EQ(out.numVerts, 6);
  ASSERT_EQ(out.numFaces, 2);
  // b's corners 0, 1, 2 are moved up by a's 3 vertices.
  EXPECT_EQ(Corners(out.faces[1]), (std::vector<DWORD>{3, 4, 5}));
  EXPECT_EQ(out.faces[1].flags & FaceEdgeVisAll, FaceEdgeVis0 | FaceEdgeVis1);
  EXPECT_EQ(out.verts[4], Point3(6, 0, 0));
  EXPECT_EQ(out.FaceSel().GetSize(), 2);
  EXPECT_EQ(out.VertSel().GetSize(), 6);
  EXPECT_MESH_VALID(out);
}

TEST(CombineMeshes, AMirroringTransformTurnsTheSecondMeshsFacesOver) {
  Mesh a, b, out;
  BuildTriangle(a, Point3(0, 0, 0));
  BuildTriangle(b, Point3(0, 0, 0));
  // a gets 4 map vertices but has only 3 vertices, so the two offsets differ. Adding the vertex
  // offset to map faces by mistake would give 3, 5, 4 below instead of 4, 6, 5.
  AddMap(a, 1, 4);
  AddMap(b, 1, 3);
  Matrix3 mirror;
  mirror.SetRow(0, Point3(-1, 0, 0));
  const Matrix3 shift = Translation(Point3(0, 0, 2));
  // With -1 neither transform is inverted, so the output stays in the space that the two matrices
  // lead to.
  CombineMeshes(out, a, b, &shift, &mirror, -1);
  EXPECT_EQ(Corners(out.faces[0]), (std::vector<DWORD>{0, 1, 2}));
  // 0, 1, 2 becomes 3, 4, 5 with the offset; then the last two corners are exchanged and the first
  // stays put.
  EXPECT_EQ(Corners(out.faces[1]), (std::vector<DWORD>{3, 5, 4}));
  // Edge 0 was visible and edge 2 hidden: they trade places, edge 1 stays.
  EXPECT_EQ(out.faces[1].flags & FaceEdgeVisAll, FaceEdgeVis1 | FaceEdgeVis2);
  EXPECT_EQ(out.verts[0], Point3(0, 0, 2));
  EXPECT_EQ(out.verts[4], Point3(-1, 0, 0));
  ASSERT_EQ(out.getNumMapVerts(1), 7);
  EXPECT_EQ(out.mapVerts(1)[4], Point3(0, 1, 0)) << "map vertices are not transformed";
  EXPECT_EQ(Corners(out.mapFaces(1)[1]), (std::vector<DWORD>{4, 6, 5}));
  EXPECT_MESH_VALID(out);

  // Both mirrored: the same handedness, nothing turned over.
  CombineMeshes(out, a, b, &mirror, &mirror, -1);
  // What counts is whether the two transforms differ in handedness, not whether b's own transform
  // mirrors.
  EXPECT_EQ(Corners(out.faces[1]), (std::vector<DWORD>{3, 4, 5}));
}

TEST(CombineMeshes, TheInverseOfTheChosenTransformBringsTheResultIntoThatSpace) {
  Mesh a, b, out;
  BuildTriangle(a, Point3(0, 0, 0));
  BuildTriangle(b, Point3(0, 0, 0));
  const Matrix3 tmA = Translation(Point3(10, 0, 0));
  const Matrix3 tmB = Translation(Point3(0, 20, 0));
  CombineMeshes(out, a, b, &tmA, &tmB, 0);
  EXPECT_EQ(out.verts[1], Point3(1, 0, 0)) << "a stays where it was in its own space";
  // b's vertex (1, 0, 0) goes to (1, 20, 0) by tmB, and the inverse of tmA then takes 10 off x.
  EXPECT_EQ(out.verts[4], Point3(-9, 20, 0));
  CombineMeshes(out, a, b, &tmA, &tmB, 1);
  // Now tmB is undone: a's vertex goes to (11, 0, 0) by tmA and then loses 20 in y, while b's
  // vertices return to where they began.
  EXPECT_EQ(out.verts[1], Point3(11, -20, 0));
  EXPECT_EQ(out.verts[4], Point3(1, 0, 0));
  // whichInv 0 without tmA changes nothing.
  CombineMeshes(out, a, b, nullptr, &tmB, 0);
  EXPECT_EQ(out.verts[4], Point3(1, 20, 0));
}

TEST(CombineMeshes, AMapOnlyOneInputHasGivesTheOtherZeroMapFaces) {
  Mesh a, b, out;
  BuildTriangle(a, Point3(0, 0, 0));
  BuildTriangle(b, Point3(0, 0, 0));
  AddMap(b, 2, 3);
  AddMap(a, -1, 5);
  CombineMeshes(out, a, b, nullptr, nullptr, 0);
  ASSERT_TRUE(out.mapSupport(2));
  // a has no map 2, so its face gets corners that all name map vertex 0, which exists because b
  // supplies three.
  EXPECT_EQ(Corners(out.mapFaces(2)[0]), (std::vector<DWORD>{0, 0, 0}));
  EXPECT_EQ(Corners(out.mapFaces(2)[1]), (std::vector<DWORD>{0, 1, 2})) << "offset by a's 0 map vertices";
  ASSERT_TRUE(out.mapSupport(-1));
  EXPECT_EQ(out.getNumMapVerts(-1), 5);
  EXPECT_EQ(Corners(out.mapFaces(-1)[1]), (std::vector<DWORD>{0, 0, 0}));
  // Making room for map 2 in b also makes a slot for map 1, but neither input switched that on, so
  // it must stay off.
  EXPECT_FALSE(out.mapSupport(1));
  EXPECT_MESH_VALID(out);
}

TEST(CombineMeshes, VertexDataMissingOrOfAnotherTypeTakesTheDefault) {
  Mesh a, b, out;
  BuildTriangle(a, Point3(0, 0, 0));
  BuildTriangle(b, Point3(0, 0, 0));
  // Channel 1 (default 1.0) only in a; channel 2 in both, three bytes in a
  // and floats in b; channel 3 three bytes, only in b.
  a.setVDataSupport(1, 1);
  for (int v = 0; v < 3; ++v) static_cast<float*>(a.GetVD(1)->data)[v] = 7.0f + v;
  // Replaces the channel's data by three-byte elements: 3 vertices times 3 bytes make the 9 values
  // base to base + 8. The type is set before AllocData, which is given a count of elements, not
  // bytes.
  auto rgb = [](Mesh& m, int vd, unsigned char base) {
    m.setVDataSupport(vd, 1);
    PerData d;
    d.type = PerDataTypeRGB;
    d.data = d.AllocData(3);
    d.count = d.alloc = 3;
    for (int i = 0; i < 9; ++i) static_cast<unsigned char*>(d.data)[i] = static_cast<unsigned char>(base + i);
    *m.GetVD(vd) = std::move(d);
  };
  rgb(a, 2, 10);
  // Only switched on, so b's channel 2 keeps its float elements and clashes with a's bytes.
  b.setVDataSupport(2, 1);
  rgb(b, 3, 40);
  CombineMeshes(out, a, b, nullptr, nullptr, 0);

  ASSERT_TRUE(out.vDataSupport(1));
  const float* one = static_cast<const float*>(out.GetVD(1)->data);
  EXPECT_EQ(std::vector<float>(one, one + 6), (std::vector<float>{7, 8, 9, 1, 1, 1}));
  const PerData* two = out.GetVD(2);
  ASSERT_EQ(two->type, PerDataTypeRGB);
  ASSERT_EQ(two->count, 6);
  const auto* bytes = static_cast<const unsigned char*>(two->data);
  // The last byte of a's third vertex: 10 + 8.
  EXPECT_EQ(bytes[8], 18);
  for (int i = 9; i < 18; ++i) EXPECT_EQ(bytes[i], 0) << "b's floats are not read as bytes";
  const PerData* three = out.GetVD(3);
  ASSERT_EQ(three->type, PerDataTypeRGB);
  const auto* b3 = static_cast<const unsigned char*>(three->data);
  // a's three vertices take 3 * 3 zero bytes, so b's values start at byte 9.
  EXPECT_EQ(std::vector<int>(b3, b3 + 18),
            (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 41, 42, 43, 44, 45, 46, 47, 48}));
  EXPECT_MESH_VALID(out);
}

TEST(CombineMeshes, SpecifiedNormalsAndFaceDataLineUpWithTheirFaces) {
  // Declared before the meshes so that it is destroyed after them: the face-data channel is given
  // a pointer to it.
  std::vector<std::string> log;
  Mesh a, b, out;
  vorn_test::BuildQuadGrid(a, 2, 2);  // 2 faces
  BuildTriangle(b, Point3(0, 0, 0));
  // Only b has specified normals; only a has the face-data channel.
  b.SpecifyNormals();
  MeshNormalSpec* spec = b.GetSpecifiedNormals();
  spec->SetNumNormals(1);
  spec->SetNumFaces(1);
  spec->normals[0] = Point3(0, 0, 1);
  // Names normal 0 for corner 2 only, which sets bit 2 of the record's mask, the 0x4 checked
  // below.
  spec->faces[0].SpecifyNormalID(2, 0);
  auto* mgr = static_cast<IFaceDataMgr*>(a.GetInterface(FACEDATAMGR_INTERFACE_ID));
  mgr->AddFaceDataChan(new vorn_test::RecordingFaceDataChannel(Class_ID(5, 6), "c", &log, {11, 12}));

  CombineMeshes(out, a, b, nullptr, nullptr, 0);
  const MeshNormalSpec* got = out.GetSpecifiedNormals();
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->numFaces, 3);
  EXPECT_EQ(got->faces[0].specified, 0);
  EXPECT_EQ(got->faces[1].normalId[2], -1);
  EXPECT_EQ(got->faces[2].normalId[2], 0) << "b's record stays on b's face";
  EXPECT_EQ(got->faces[2].specified, 0x4);
  const auto channels = vorn_test::ChannelsOf(*static_cast<IFaceDataMgr*>(out.GetInterface(FACEDATAMGR_INTERFACE_ID)));
  ASSERT_EQ(channels.size(), 1u);
  // a's two values come first; b's face has no value to copy, so it gets the one that marks a
  // newly made entry.
  EXPECT_EQ(channels[0]->values, (std::vector<int>{11, 12, vorn_test::RecordingFaceDataChannel::kNewValue}));

  // And the other way round: b's channel values land on b's faces.
  Mesh flipped;
  CombineMeshes(flipped, b, a, nullptr, nullptr, 0);
  const auto flippedChannels =
      vorn_test::ChannelsOf(*static_cast<IFaceDataMgr*>(flipped.GetInterface(FACEDATAMGR_INTERFACE_ID)));
  ASSERT_EQ(flippedChannels.size(), 1u);
  EXPECT_EQ(flippedChannels[0]->values, (std::vector<int>{vorn_test::RecordingFaceDataChannel::kNewValue, 11, 12}));
  EXPECT_EQ(flipped.GetSpecifiedNormals()->faces[0].normalId[2], 0);
  EXPECT_EQ(flipped.GetSpecifiedNormals()->numFaces, 3);
  EXPECT_MESH_VALID(out);
  EXPECT_MESH_VALID(flipped);
}

TEST(CombineMeshes, OnlyThePipelineClientInterfacesOfTheInputsAreMade) {
  Mesh a, b, out;
  BuildTriangle(a, Point3(0, 0, 0));
  BuildTriangle(b, Point3(0, 0, 0));
  // The results are dropped because the calls are made for their side effect: they bring the
  // interfaces into being on the inputs.
  a.GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID);
  b.GetInterface(HARDWARE_MESH_INTERFACE_ID);
  a.SpecifyNormals();
  CombineMeshes(out, a, b, nullptr, nullptr, 0);
  // The qualified call goes past Mesh's own GetInterface, so that looking for an interface does
  // not create it.
  EXPECT_EQ(out.BaseInterfaceServer::GetInterface(MESH_SELECTION_CONVERTER_INTERFACE_ID), nullptr);
  EXPECT_EQ(out.BaseInterfaceServer::GetInterface(HARDWARE_MESH_INTERFACE_ID), nullptr);
  EXPECT_NE(out.BaseInterfaceServer::GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID), nullptr);
}

// The output as one of the inputs equals the output as a third mesh.
struct AliasCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  int out;  // 0: a, 1: b, 2: both (a is b)
};

void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }

class CombineIntoAnInput : public testing::TestWithParam<AliasCase> {};

TEST_P(CombineIntoAnInput, GivesWhatAThirdMeshGets) {
  std::vector<std::string> log;
  auto a = std::make_unique<Mesh>();
  auto b = std::make_unique<Mesh>();
  vorn_test::BuildEveryChannelMesh(*a, &log);
  vorn_test::BuildEveryChannelMesh(*b, &log);
  BitArray firstThree(3);
  firstThree.SetAll();
  // Drops three faces so that the inputs differ in size, and offsets taken from the wrong mesh
  // show up.
  b->DeleteFaceSet(firstThree);  // b: 9 faces
  b->verts[0] = Point3(-4, -4, -4);
  Mesh* first = a.get();
  Mesh* second = GetParam().out == 2 ? a.get() : b.get();
  const Matrix3 tm = Translation(Point3(1, 2, 3));
  Matrix3 mirror;
  mirror.SetRow(1, Point3(0, -1, 0));

  Mesh third;
  // The reference result must be made first, because the later call overwrites one of its own
  // inputs.
  CombineMeshes(third, *first, *second, &tm, &mirror, 1);
  Mesh& out = GetParam().out == 1 ? *second : *first;
  out.selLevel = MESH_EDGE;
  // Another mesh shares the output's blocks before: it keeps them.
  Mesh bystander;
  bystander.ShallowCopy(&out, MeshChannelAll);
  // Captured before the combine, so that a write into a shared block shows as a difference
  // afterwards.
  const vorn_test::ChannelModel shared = CaptureChannels(bystander);

  CombineMeshes(out, *first, *second, &tm, &mirror, 1);
  EXPECT_EQ(ChannelDifference(CaptureChannels(out), CaptureChannels(third)), "");
  EXPECT_EQ(out.selLevel, MESH_EDGE) << "the output keeps its selection level";
  EXPECT_EQ(ChannelDifference(CaptureChannels(bystander), shared), "");
  EXPECT_MESH_VALID(out);
}

INSTANTIATE_TEST_SUITE_P(Outputs, CombineIntoAnInput,
                         testing::Values(AliasCase{"OutputIsA", 0}, AliasCase{"OutputIsB", 1},
                                         AliasCase{"OutputIsBothInputs", 2}),
                         [](const testing::TestParamInfo<AliasCase>& info) { return info.param.name; });

}  // namespace
