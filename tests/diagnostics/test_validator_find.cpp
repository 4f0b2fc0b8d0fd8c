// The validator's search, its error texts and the two validation levels as
// far as they search: every adversarial fixture gives exactly its records,
// the levels search only stale meshes, and host-made records with codes or
// channels outside the tables are described as unknown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "adversarial_meshes.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "mesh_validator.h"
#include "tests/diagnostics/adversarial_expectations.h"
#include "tests/diagnostics/validator_test_support.h"

namespace {

using MeshDiagnostics::ErrorData;
using MeshDiagnostics::IMeshValidator;
using MeshDiagnostics::IMeshValidatorBase;
using vorn_test::AdversarialCase;
using vorn_test::Describe;
using vorn_test::ListText;
using vorn_test::Record;
using vorn_test::ValidatorOf;

// Drives the search by several routes and compares records and texts exactly. Find searches at
// once and appends to foundList; level 1 searches only while IsValid is false and leaves its
// records in workingList; Describe turns a record into text without a mesh. A mesh's own validator
// goes stale when the mesh is invalidated, while one constructed directly starts out as valid, so
// tests of level 1 depend on which of the two they use and on calling Invalidate first where
// needed.
class FindOnAdversarialMesh : public ::testing::TestWithParam<AdversarialCase> {};

TEST_P(FindOnAdversarialMesh, ReportsExactlyItsRecordsWithTheirTexts) {
  Mesh mesh;
  GetParam().build(mesh);
  const vorn_test::ValidatorExpectation& want = vorn_test::AdversarialExpectations().at(GetParam().name);
  IMeshValidator* v = ValidatorOf(mesh);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Find(), !want.records.empty());
  // The count has to match before the loop, which indexes want.records by positions in foundList;
  // order matters as well as content.
  ASSERT_EQ(v->foundList.Count(), static_cast<int>(want.records.size())) << ListText(v->foundList);
  for (int i = 0; i < v->foundList.Count(); ++i) {
    const ErrorData& got = v->foundList[i];
    const vorn_test::ExpectedRecord& w = want.records[static_cast<std::size_t>(i)];
    EXPECT_EQ(vorn_test::RecordText(got), vorn_test::RecordText(Record(w.code, w.channel, w.a, w.b, w.c)))
        << "record " << i;
    EXPECT_EQ(Describe(got), w.text) << "record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCase, FindOnAdversarialMesh, ::testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const ::testing::TestParamInfo<AdversarialCase>& info) { return std::string(info.param.name); });

TEST(AdversarialExpectations, NameEveryFixtureAndNothingElse) {
  std::set<std::string> fixtures;
  for (const AdversarialCase& c : vorn_test::AdversarialMeshes()) fixtures.insert(c.name);
  std::set<std::string> expected;
  for (const auto& [name, want] : vorn_test::AdversarialExpectations()) expected.insert(name);
  EXPECT_EQ(fixtures, expected);
}

// ---- the levels ---------------------------------------------------------------------

// One face whose last corner equals the vertex count.
void OneFaceCornerAtVertexCount(Mesh& mesh) {
  // Three vertices allow the indices 0 to 2, so corner 2 holds 3, the lowest value out of bounds.
  vorn_test::BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 3}}});
}

TEST(ValidatorLevel1, AFreshValidatorAnswersTrueWithoutSearching) {
  Mesh mesh;
  OneFaceCornerAtVertexCount(mesh);
  // Built directly, this validator starts with IsValid true, so level 1 skips the search although
  // the mesh has a bad corner.
  IMeshValidator fresh(&mesh);
  EXPECT_TRUE(fresh.IsValid());
  EXPECT_TRUE(fresh.ValidateMeshDataLevel1());
  EXPECT_EQ(fresh.foundList.Count(), 0);
  EXPECT_EQ(fresh.workingList.Count(), 0);
  WStr abstract;
  fresh.GetErrorAbstract(abstract);
  EXPECT_EQ(abstract.ToUTF8(), "---");
}

TEST(ValidatorLevel1, FindsACornerAtTheVertexCountAndLeavesTheFaceToTheFullRepair) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  OneFaceCornerAtVertexCount(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  v->Invalidate();
  EXPECT_FALSE(v->ValidateMeshDataLevel1());
  // IsValid tells that the data was searched since the last invalidation, not that it is sound: it
  // is true here with one error waiting.
  EXPECT_TRUE(v->IsValid());
  ASSERT_EQ(v->workingList.Count(), 1);
  // The fields are code, channel, a, b and c: code 4 on geometry (-4), face 0, corner 2, and c
  // left at -1.
  EXPECT_EQ(vorn_test::RecordText(v->workingList[0]), "{4, -4, 0, 2, -1}");
  // Code 4 is an automatic code, but on the geometry it deletes a face.
  EXPECT_EQ(Describe(v->workingList[0]),
            "kFaceIndexOutOfBounds (repairing may cause a topology change) channel Geom face index 0 ith vert 2 \n");
  EXPECT_EQ(mesh.numFaces, 1);
  EXPECT_EQ(v->ErrorCount(), 1u);

  // A second level-1 call finds the data validated and searches no more.
  EXPECT_TRUE(v->ValidateMeshDataLevel1());
  // The skipped search still empties the list, so a caller must use the first call's records
  // before asking again.
  EXPECT_EQ(v->workingList.Count(), 0);
}

TEST(ValidatorLevel1, ASecondSearchAfterInvalidateFindsTheSameAgain) {
  Mesh mesh;
  vorn_test::adversarial::NaNCoordinate(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  EXPECT_FALSE(v->ValidateMeshDataLevel1());
  // Kept as text, because the next search refills the list; if it appended instead, the second
  // text would be twice as long.
  const std::string first = ListText(v->workingList);
  // Without this the validator still counts as valid, and the next call would return true with an
  // empty list.
  mesh.InvalidateTopologyCache();
  EXPECT_FALSE(v->ValidateMeshDataLevel1());
  EXPECT_EQ(ListText(v->workingList), first);
}

TEST(ValidatorLevel2, WithValidationOffAnswersTrueAndRepairsNothing) {
  // The switches are static and shared by all validators, so a value set here would otherwise
  // reach later tests.
  vorn_test::ValidatorSettingsGuard keep;
  Mesh mesh;
  vorn_test::adversarial::CornerAtNumVerts(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  // Level 1 runs while the switch is still untouched, so that level 2 has a record it could act
  // on.
  v->ValidateMeshDataLevel1();
  ASSERT_EQ(v->ErrorCount(), 1u);
  IMeshValidatorBase::SetValidateMesh(false);
  // True here means only that level 2 did nothing: the face and the unrepaired record both remain.
  EXPECT_TRUE(v->ValidateMeshDataLevel2());
  EXPECT_EQ(mesh.numFaces, 4);
  EXPECT_EQ(v->ErrorCount(), 1u);
}

TEST(ValidatorLifecycle, InitForgetsTheErrorsAndMarksTheDataValidated) {
  Mesh mesh;
  vorn_test::adversarial::CornerAtNumVerts(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  v->ValidateMeshDataLevel1();
  ASSERT_GT(v->workingList.Count(), 0);
  mesh.Init();
  EXPECT_TRUE(v->IsValid());
  EXPECT_EQ(v->foundList.Count(), 0);
  EXPECT_EQ(v->workingList.Count(), 0);
  WStr abstract;
  v->GetErrorAbstract(abstract);
  EXPECT_EQ(abstract.ToUTF8(), "---");
}

// ---- the search --------------------------------------------------------------------

TEST(ValidatorFind, ExaminesOnlyTheMapFacesBothCountsHave) {
  Mesh mesh;
  vorn_test::BuildFan(mesh, std::vector<DWORD>(12, 1), {}, true);
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);
  mesh.setNumMapFaces(1, 10, 1);
  // Face 9 is the last of the ten map faces left. The first record says 10 present and 12 needed,
  // the second names corner 1 of face 9; mesh faces 10 and 11 have no map face to read.
  mesh.mapFaces(1)[9].t[1] = 77;
  IMeshValidator v(&mesh);
  EXPECT_TRUE(v.Find());
  EXPECT_EQ(ListText(v.foundList), "{3, 1, 10, 12, -1} {4, 1, 9, 1, -1} ");
}

TEST(ValidatorFind, SpecifiedNormalsWithoutFaceRecordsAreNotExamined) {
  Mesh mesh;
  vorn_test::adversarial::Grid(mesh);
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->FAlloc(4);
  spec->faces[0].SpecifyNormalID(0, 12);  // beyond the normals, but no record is in use
  IMeshValidator v(&mesh);
  EXPECT_FALSE(v.Find());
}

TEST(ValidatorFind, SpecifiedNormalsWithoutTheirFaceArrayEndTheSearch) {
  Mesh mesh;
  vorn_test::adversarial::CornerAtNumVerts(mesh);
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_EQ(spec->faces, nullptr);
  spec->numFaces = 2;  // as a plug-in writing the count alone leaves it
  IMeshValidator v(&mesh);
  EXPECT_TRUE(v.Find());
  // The shortfall is listed twice: the claimed count 2 against 4 faces, then 0 against 4 because
  // the array is absent.
  EXPECT_EQ(ListText(v.foundList), "{4, -4, 1, 2, -1} {3, -3, 2, 4, -1} {3, -3, 0, 4, -1} ");
}

TEST(ValidatorFind, ReadsSpecifiedNormalRecordsOnlyAsFarAsTheirArrayGoes) {
  Mesh mesh;
  vorn_test::BuildFan(mesh, std::vector<DWORD>(40, 1), {}, false);
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->SetNumNormals(1);
  spec->SetNumFaces(2);
  // Trimming the allocation to two records makes the later count of 40 point far past the array.
  spec->FShrink();
  spec->faces[1].SpecifyNormalID(2, 9);
  spec->numFaces = 40;  // a count the records do not back
  IMeshValidator v(&mesh);
  EXPECT_TRUE(v.Find());
  // Only the id 9 in record 1 is reported, with one normal to choose from. The count 40 matches
  // the 40 faces, so no shortfall is listed.
  EXPECT_EQ(ListText(v.foundList), "{4, -3, 1, 2, -1} ");
  // Put back to the real record count, so that nothing walking the records by count while the mesh
  // is destroyed leaves the array.
  spec->numFaces = 2;
}

TEST(ValidatorFind, ANegativeMapVertexCountMakesEveryCornerOutOfBounds) {
  Mesh mesh;
  vorn_test::adversarial::Grid(mesh);
  mesh.setMapSupport(1, 1);
  mesh.MakeMapPlanar(1);
  mesh.channelContainer.GetMeshTextureMapChannelData()->maps[0].numVerts = -3;
  IMeshValidator v(&mesh);
  EXPECT_TRUE(v.Find());
  // Four faces of three corners give 12 records. The count must be compared as signed: read as
  // unsigned, -3 would be huge and no corner would be reported.
  EXPECT_EQ(v.foundList.Count(), 12);
  for (int i = 0; i < v.foundList.Count(); ++i) EXPECT_EQ(v.foundList[i].code, ErrorData::kFaceIndexOutOfBounds);
}

TEST(ValidatorFind, WithoutAMeshFindsNothing) {
  Mesh mesh;
  vorn_test::adversarial::CornerAtNumVerts(mesh);
  IMeshValidator v(&mesh);
  v.DisposeInterface();
  EXPECT_EQ(v.GetMesh(), nullptr);
  EXPECT_FALSE(v.Find());
  // Needed so that level 1 gets past its early answer for valid data and meets the null mesh.
  v.Invalidate();
  EXPECT_TRUE(v.ValidateMeshDataLevel1());
}

TEST(ValidatorFind, AppendsToWhatTheFoundListHolds) {
  Mesh mesh;
  vorn_test::adversarial::CornerAtNumVerts(mesh);
  IMeshValidator v(&mesh);
  EXPECT_TRUE(v.Find());
  EXPECT_TRUE(v.Find());
  // One record from each call: Find does not empty the list, so a caller wanting only new records
  // clears it first.
  EXPECT_EQ(v.foundList.Count(), 2);
}

// ---- texts ----------------------------------------------------------------------------

TEST(ErrorDescriptions, EveryCodeHasItsText) {
  const std::string t = " (repairing may cause a topology change)";
  // Map channel 2 drops the suffix for codes 1, 2, 3, 4 and 8 alone. Code 3 prints a and b as
  // count and needed, codes 16 to 24 print c as the edge, and 25 is the first code past the table.
  struct Case {
    int code;
    std::string text;
  };
  // Channel 2, a = 7, b = 1, c = 30.
  const Case cases[] = {
      {0, "kBadVertValue" + t + " channel Map Chan 2 vert(s)\n"},
      {1, "kVertexMapChannelNotAllocated channel Map Chan 2 \n"},
      {2, "kFaceMapChannelNotAllocated channel Map Chan 2 \n"},
      {3, "kNotEnoughMapFacesAllocated channel Map Chan 2 count 7 needed 1 \n"},
      {4, "kFaceIndexOutOfBounds channel Map Chan 2 face index 7 ith vert 1 \n"},
      {5, "kSpurEdge" + t + " channel Map Chan 2 face index 7 ith vert 1 \n"},
      {6, "kDegenerateFace" + t + " channel Map Chan 2 face index 7 ith vert 1 \n"},
      {7, "kNoDegreeFace" + t + " channel Map Chan 2 face index 7 deg 1 \n"},
      {8, "kFaceDegreeMismatch channel Map Chan 2 face index 7 deg 1 \n"},
      {9, "kFaceReferencesOutOfBoundsEdge" + t + " channel Map Chan 2 face index 7 ithVert 1 \n"},
      {10, "kDeadVertexReferencedByFace" + t + " channel Map Chan 2 face index 7 ithVert 1 \n"},
      {11, "kDeadEdgeReferencedByFace" + t + " channel Map Chan 2 face index 7 ithEdge 1 \n"},
      {12, "kDeadFaceReferencedByVFac" + t + " channel Map Chan 2 vert index 7 ithFace 1 \n"},
      {13, "kVFacFaceOutOfBounds" + t + " channel Map Chan 2 vertex index 7 ithFace 1 \n"},
      {14, "kDeadEdgeReferencedByVEdge" + t + " channel Map Chan 2 vert index 7 ithEdge 1 \n"},
      {15, "kVEdgeEdgeOutOfBounds" + t + " channel Map Chan 2 vert index 7 ithEdge 1 \n"},
      {16, "kEdge_DegenerateFace" + t + " channel Map Chan 2 edge index 30 \n"},
      {17, "kEdge_DegenerateVertex" + t + " channel Map Chan 2 edge index 30 vertex index 1 \n"},
      {18, "kEdge_V1_OutOfBounds" + t + " channel Map Chan 2 edge index 30 vert index 1 \n"},
      {19, "kEdge_V2_OutOfBounds" + t + " channel Map Chan 2 edge index 30 vert index 1 \n"},
      {20, "kEdge_F1_OutOfBounds" + t + " channel Map Chan 2 edge index 30 face index 1 \n"},
      {21, "kEdge_F2_OutOfBounds" + t + " channel Map Chan 2 edge index 30 face index 1 \n"},
      {22, "kEdge_V1_Dead" + t + " channel Map Chan 2 edge index 30 vertex index 1 \n"},
      {23, "kEdge_V1_Dead" + t + " channel Map Chan 2 edge index 30 vertex index 1 \n"},
      {24, "kEdge_F1_Dead" + t + " channel Map Chan 2 edge index 30 vertex index 1 \n"},
      {25, "--UNKNOWN--\n"},
      {26, "--UNKNOWN--\n"},
      {-1, "--UNKNOWN--\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(Record(c.code, 2, 7, 1, 30)), c.text) << "code " << c.code;
}

TEST(ErrorDescriptions, NameTheChannelAndDropTheSuffixOnlyOffGeometryAndNormals) {
  struct Case {
    int channel;
    std::string text;
  };
  // Channels run from -4 to 99, so -5 and 100 are the nearest values outside.
  const Case cases[] = {
      {-4, "kFaceMapChannelNotAllocated (repairing may cause a topology change) channel Geom \n"},
      {-3, "kFaceMapChannelNotAllocated (repairing may cause a topology change) channel Normal \n"},
      {-2, "kFaceMapChannelNotAllocated channel Alpha \n"},
      {-1, "kFaceMapChannelNotAllocated channel Ilumination \n"},
      {0, "kFaceMapChannelNotAllocated channel VertexColor \n"},
      {99, "kFaceMapChannelNotAllocated channel Map Chan 99 \n"},
      // Host-made records naming no channel are not described as one.
      {-5, "--UNKNOWN--\n"},
      {100, "--UNKNOWN--\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(Record(2, c.channel)), c.text) << "channel " << c.channel;
}

TEST(AutoRepairCodes, AreTheMapChannelCodesAndTheDegreeMismatch) {
  Mesh mesh;  // makes the first validator of the process, if none was yet
  std::set<int> codes;
  // The range reaches past both ends of the table, where the answer must be false.
  for (int c = -3; c < 40; ++c)
    if (IMeshValidatorBase::GetAutoRepairThisErrorCode(static_cast<ErrorData::ErrorCodeEnum>(c))) codes.insert(c);
  EXPECT_EQ(codes, (std::set<int>{1, 2, 3, 4, 8}));
}

TEST(ErrorRecords, StartUnrepaired) {
  const ErrorData e = Record(6, -4, 1, 2, 3);
  EXPECT_EQ(e.repaired, 0);
  EXPECT_EQ(vorn_test::RecordText(e), "{6, -4, 1, 2, 3}");
}

}  // namespace
