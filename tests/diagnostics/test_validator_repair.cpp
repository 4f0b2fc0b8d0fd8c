// The validator's repair, its fix record, the error abstract and the popping
// of descriptions: every adversarial fixture is left with nothing to find and
// with only the parts the repair names changed; the automatic pass never
// deletes a face; records that no longer fit the mesh, or that name no code
// or channel, are left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "mesh.h"
#include "mesh_checks.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "mesh_validator.h"
#include "tests/diagnostics/adversarial_expectations.h"
#include "tests/diagnostics/validator_test_support.h"
#include "util_exceptions.h"
#include "validator_checks.h"

namespace {

using MeshDiagnostics::ErrorData;
using MeshDiagnostics::FixData;
using MeshDiagnostics::IMeshValidator;
using MeshDiagnostics::IMeshValidatorBase;
using vorn_test::AdversarialCase;
using vorn_test::FixLines;
using vorn_test::ListText;
using vorn_test::Record;
using vorn_test::ValidatorOf;

// Runs the repair on fixtures and on hand-written record lists, then judges it by what changed in
// the mesh. Parts turns a mesh into named byte strings and Changed compares two such snapshots, so
// a test can say exactly which parts may differ. RepairMesh works on workingList: with true it
// does the automatic pass and leaves its records in the list, with false it does the full repair
// and empties it. FixLines reads back what was done, while PopErrorDescription draws on foundList.
void Add(Tab<ErrorData>& list, const ErrorData& e) { list.Append(1, &e); }

// Raw bytes are compared rather than values, because a NaN never equals itself and an untouched
// NaN vertex would look changed.
template <class T>
std::string Bytes(const T* p, int n) {
  if (p == nullptr || n <= 0) return {};
  return std::string(reinterpret_cast<const char*>(p), sizeof(T) * static_cast<std::size_t>(n));
}

// A missing set gives "none" and an empty one "0:", so the two differ; three bits with the first
// set give "3:100".
std::string Bits(const BitArray* b) {
  if (b == nullptr) return "none";
  std::string s = std::to_string(b->GetSize()) + ":";
  for (int i = 0; i < b->GetSize(); ++i) s += b->operator[](i) ? '1' : '0';
  return s;
}

// The parts of a mesh as bytes, by name, to tell which of them an operation
// changed. The faces' work mark is left out: repair clears it everywhere.
std::map<std::string, std::string> Parts(const Mesh& m) {
  std::map<std::string, std::string> parts;
  parts["verts"] = std::to_string(m.numVerts) + Bytes(static_cast<const Point3*>(m.verts), m.numVerts);
  std::string faces = std::to_string(m.numFaces);
  for (int f = 0; f < m.numFaces; ++f) {
    Face face = m.faces[f];
    face.flags &= ~FaceWorkMark;
    faces += Bytes(&face, 1);
  }
  parts["faces"] = faces;
  // Channels -2 and -1 are the hidden alpha and illumination maps, which lie below the range
  // getNumMaps covers.
  for (int mp = -2; mp < m.getNumMaps(); ++mp) {
    const MeshMap& map = m.Map(mp);
    parts["map " + std::to_string(mp)] = std::to_string(map.flags) + "/" + std::to_string(map.numVerts) + "/" +
                                         std::to_string(map.numFaces) + Bytes(map.verts, map.numVerts) +
                                         Bytes(map.faces, map.numFaces);
  }
  std::string normals = "none";
  if (const MeshNormalSpec* spec = m.GetSpecifiedNormals()) {
    normals = std::to_string(spec->numFaces) + "/" + std::to_string(spec->numNormals);
    // The fixtures may claim more records than are allocated, so the walk stops at whichever is
    // smaller, while the claimed count is already in the text above.
    for (int f = 0; f < spec->numFaces && f < spec->faceAlloc; ++f)
      normals += Bytes(spec->faces[f].normalId, 3) + std::to_string(spec->faces[f].specified);
    normals += Bytes(spec->normals, spec->numNormals < spec->normalAlloc ? spec->numNormals : spec->normalAlloc);
  }
  parts["normals"] = normals;
  std::string vdata;
  for (int vd = 0; vd < m.getNumVData(); ++vd) {
    const PerData* d = m.GetVD(vd);
    vdata += std::to_string(m.vDataSupport(vd)) + "/" + std::to_string(d->count) + "/" +
             std::string(static_cast<const char*>(d->data), d->data ? static_cast<std::size_t>(d->count * d->DataSize()) : 0);
  }
  parts["vdata"] = vdata;
  // Deleting a face also changes the selections, so they are a part of their own and appear in the
  // table below.
  parts["selections"] = Bits(m.VertSel()) + " " + Bits(m.VertHide()) + " " + Bits(m.FaceSel()) + " " + Bits(m.EdgeSel());
  return parts;
}

std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::set<std::string> changed;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != bytes) changed.insert(name);
  }
  // The first loop sees only names from before; this one catches a map channel that appeared
  // during the operation.
  for (const auto& [name, bytes] : after)
    if (before.find(name) == before.end()) changed.insert(name);
  return changed;
}

// What each fixture's repair may change; every other part stays as it was.
const std::map<std::string, std::set<std::string>>& RepairedParts() {
  // Bad corners cost faces on geometry and on specified normals, so selections change there too;
  // on a map channel only that map changes. A fixture without a row may change nothing.
  static const std::map<std::string, std::set<std::string>> table = {
      {"CornerAtNumVerts", {"faces", "selections"}},
      {"CornersFarBeyondNumVerts", {"faces", "selections"}},
      {"NaNCoordinate", {"verts"}},
      {"InfiniteCoordinates", {"verts"}},
      {"InfiniteApexOfAFan", {"verts"}},
      {"MapChannelWithTooFewFaces", {"map 1"}},
      {"HiddenMapWithTooFewFaces", {"map -2"}},
      {"MapCornerBeyondMapVertices", {"map 2"}},
      {"MapVertexNaN", {"map 1"}},
      {"MapChannelWithoutVertices", {"map 3"}},
      {"ShortMapChannelWithoutVertices", {"map 1"}},
      {"MapChannelWithoutFaces", {"map 2"}},
      {"VertexColorsWithoutFacesOrVertices", {"map 0"}},
      {"SpecifiedNormalIdsOutsideTheNormals", {"faces", "selections", "normals"}},
      {"SpecifiedNormalsWithTooFewFaces", {"normals"}},
  };
  return table;
}

// The cases with broken data that the validator does not examine: their
// invariant stays broken after the repair, the same way.
const std::set<std::string> kNotExamined = {"VertexDataShorterThanNumVerts", "SelectionsOfTheWrongSize",
                                            "BrokenMapOnAMeshWithoutFaces", "UnspecifiedNormalIdBeyondTheNormals"};

class RepairOfAdversarialMesh : public ::testing::TestWithParam<AdversarialCase> {
 protected:
  vorn_test::RepairSwitchedOn on_;
};

TEST_P(RepairOfAdversarialMesh, LeavesNothingToFindAndChangesOnlyWhatItRepairs) {
  const std::string name = GetParam().name;
  Mesh mesh;
  GetParam().build(mesh);
  // Taken before level 1, because its automatic pass may already alter the mesh.
  const std::map<std::string, std::string> before = Parts(mesh);
  const std::string brokenBefore = vorn_test::MeshInvariantViolation(mesh);

  IMeshValidator* v = ValidatorOf(mesh);
  const bool hasErrors = !vorn_test::AdversarialExpectations().at(name).records.empty();
  // Level 1 answers for what it found, so it returns false even where its automatic pass repaired
  // it all.
  EXPECT_EQ(v->ValidateMeshDataLevel1(), !hasErrors);
  v->ValidateMeshDataLevel2();
  EXPECT_EQ(v->ErrorCount(), 0u) << ListText(v->workingList);

  // Searched afresh, since an empty working list alone would not show that the errors are gone.
  EXPECT_EQ(vorn_test::ValidatorErrorTexts(mesh), std::vector<std::string>{});
  if (kNotExamined.count(name)) {
    EXPECT_EQ(vorn_test::MeshInvariantViolation(mesh), brokenBefore);
  } else {
    EXPECT_MESH_VALID(mesh);
  }
  EXPECT_EQ(FixLines(*v), vorn_test::AdversarialExpectations().at(name).fixes);

  auto it = RepairedParts().find(name);
  const std::set<std::string> allowed = it != RepairedParts().end() ? it->second : std::set<std::string>{};
  // Equality, not inclusion: a listed part that stayed the same fails too.
  EXPECT_EQ(Changed(before, Parts(mesh)), allowed);
}

INSTANTIATE_TEST_SUITE_P(EveryCase, RepairOfAdversarialMesh, ::testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const ::testing::TestParamInfo<AdversarialCase>& info) { return std::string(info.param.name); });

// ---- the two passes on one list -----------------------------------------------------

class RepairPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten faces; channel 2 lost its map vertices (its faces use 0 .. 11),
    // channel 3 is whole.
    vorn_test::BuildFan(mesh, std::vector<DWORD>(10, 1), {}, false);
    for (int mp : {2, 3}) {
      mesh.setMapSupport(mp, 1);
      mesh.MakeMapPlanar(mp);
    }
    // Freed after MakeMapPlanar has filled the channel, so its faces keep indices to vertices that
    // are gone.
    mesh.freeMapVerts(2);
    v = ValidatorOf(mesh);
    // Written by hand instead of found, so both passes start from the same three records: a
    // missing vertex array, a bad geometry corner and a degree mismatch on a map channel that is
    // in fact whole.
    Add(v->workingList, Record(ErrorData::kVertexMapChannelNotAllocated, 2));
    Add(v->workingList, Record(ErrorData::kFaceIndexOutOfBounds, ErrorData::kGeomChannel, 7, 1));
    Add(v->workingList, Record(ErrorData::kFaceDegreeMismatch, 3, 2, 1));
  }
  vorn_test::RepairSwitchedOn on_;
  Mesh mesh;
  IMeshValidator* v = nullptr;
};

TEST_F(RepairPasses, TheAutomaticPassRebuildsTheMapVerticesAndDeletesNoFace) {
  v->RepairMesh(true);
  EXPECT_EQ(mesh.getNumMapVerts(2), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(mesh.mapVerts(2)[i], Point3(0, 0, 0));
  EXPECT_EQ(mesh.numFaces, 10);
  // The repaired record stays in the list with its mark, and ErrorCount skips it. Code 8 counts as
  // automatic, but its repair costs face 2, so this pass leaves it, as it does the geometry
  // corner.
  EXPECT_EQ(ListText(v->workingList), "{1, 2, 0, 0, -1, repaired} {4, -4, 7, 1, -1} {8, 3, 2, 1, -1} ");
  EXPECT_EQ(v->ErrorCount(), 2u);
}

TEST_F(RepairPasses, AFullRepairDeletesBothFacesAndEmptiesTheList) {
  std::vector<Face> kept;
  // Saved before the repair to check that the survivors keep their order: old face 8 is entry 6
  // here and must become face 6.
  for (int f = 0; f < 10; ++f)
    if (f != 2 && f != 7) kept.push_back(mesh.faces[f]);
  v->RepairMesh(false);
  ASSERT_EQ(mesh.numFaces, 8);
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(mesh.faces[f].v[1], kept[static_cast<std::size_t>(f)].v[1]) << f;
    EXPECT_EQ(mesh.faces[f].flags & FaceWorkMark, 0u);
  }
  EXPECT_EQ(v->workingList.Count(), 0);
  EXPECT_EQ(mesh.getNumMapFaces(2), 8);
  EXPECT_EQ(mesh.getNumMapFaces(3), 8);
  // Face numbers are those from before the deletion, so the second is 7 although face 2 goes as
  // well.
  EXPECT_EQ(FixLines(*v), (std::vector<std::string>{"Fixed : Faces Deleted  2, 7",
                                                    "Fixed : Map Chan 2 Vertices Set To Origin :  0..11"}));
  EXPECT_MESH_VALID(mesh);
}

TEST_F(RepairPasses, WithTheAutomaticPassOffNothingHappensAutomatically) {
  IMeshValidatorBase::SetEnableAutoRepairPass(false);
  v->RepairMesh(true);
  EXPECT_EQ(mesh.getNumMapVerts(2), 0);
  EXPECT_EQ(v->ErrorCount(), 3u);
}

TEST_F(RepairPasses, WithRepairOffAFullRepairChangesNothingButEmptiesTheList) {
  IMeshValidatorBase::SetRepairMesh(false);
  const std::map<std::string, std::string> before = Parts(mesh);
  v->RepairMesh(false);
  EXPECT_EQ(Changed(before, Parts(mesh)), std::set<std::string>{});
  // The list is emptied even though nothing was repaired, so only a new search can bring the
  // errors back.
  EXPECT_EQ(v->workingList.Count(), 0);
}

TEST(Repair, AMapChannelNamingFarMoreVerticesThanFacesIsClearedOnlyByAFullRepair) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::BuildFan(mesh, std::vector<DWORD>(100, 1), {}, false);
  mesh.setMapSupport(2, 1);
  mesh.MakeMapPlanar(2);
  mesh.mapFaces(2)[40].t[2] = 5000;  // at least nine times the face count
  mesh.freeMapVerts(2);
  IMeshValidator* v = ValidatorOf(mesh);
  // Index 5000 needs 5001 vertices for 100 faces, so the channel is beyond the rebuild that 12
  // vertices for 10 faces got. Only clearing is left, and the automatic pass does not do that.
  EXPECT_FALSE(v->ValidateMeshDataLevel1());
  EXPECT_EQ(ListText(v->workingList), "{1, 2, 0, 0, -1} ");
  EXPECT_TRUE(mesh.mapSupport(2));
  EXPECT_EQ(v->ErrorCount(), 1u);

  EXPECT_FALSE(v->ValidateMeshDataLevel2());
  EXPECT_FALSE(mesh.mapSupport(2));
  EXPECT_EQ(mesh.Map(2).flags & MeshMapSupported, 0u);
  EXPECT_EQ(mesh.Map(2).numFaces, 0);
  const std::vector<std::string> lines = FixLines(*v);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Fixed : Channel Cleared :   Map Chan 2");
  EXPECT_MESH_VALID(mesh);
}

TEST(Repair, ASecondRepairListsAgainTheVerticesTheFirstSetToTheOrigin) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::adversarial::NaNCoordinate(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  v->ValidateMeshDataLevel1();
  v->ValidateMeshDataLevel2();
  mesh.verts[1].x = vorn_test::adversarial::NaN();
  // Writing to verts does not mark the data stale, so without this level 1 would skip the search.
  mesh.InvalidateTopologyCache();
  v->ValidateMeshDataLevel1();
  v->ValidateMeshDataLevel2();
  // FixData::Init keeps the vertex sets, so vertex 4 is still listed.
  EXPECT_EQ(FixLines(*v), std::vector<std::string>{"Fixed : Geom Vertices Set To Origin :  1, 4"});
}

TEST(Repair, LeavesAMeshSharingTheMapBlockWithItsOwnArrays) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::adversarial::MapChannelWithoutVertices(mesh);
  Mesh other;
  // The shallow copy shares the map block, so the repair has to give its mesh a block of its own
  // before it writes.
  other.ShallowCopy(&mesh, MeshChannelAll);
  const TVFace* sharedFaces = other.Map(3).faces;
  IMeshValidator* v = ValidatorOf(mesh);
  EXPECT_FALSE(v->ValidateMeshDataLevel1());
  // The automatic pass gave mesh six vertices; the copy must still have none and the same faces at
  // the same address.
  EXPECT_EQ(mesh.getNumMapVerts(3), 6);
  EXPECT_EQ(other.Map(3).numVerts, 0);
  EXPECT_EQ(other.Map(3).faces, sharedFaces);
  EXPECT_EQ(other.Map(3).faces[3].t[2], 4u);
}

TEST(Repair, LeavesNoCacheBuiltFromTheOldCoordinates) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::adversarial::InfiniteCoordinates(mesh);
  // Fills the cache with a box around infinite coordinates; if the repair left it, getBoundingBox
  // would still return that one.
  mesh.buildBoundingBox();
  IMeshValidator* v = ValidatorOf(mesh);
  v->ValidateMeshDataLevel1();
  v->ValidateMeshDataLevel2();
  const Box3 box = mesh.getBoundingBox();
  EXPECT_EQ(box.pmin.x, 0.0f);
  EXPECT_EQ(box.pmax.x, 2.0f);
  EXPECT_EQ(box.pmin.z, 0.0f);
}

TEST(Repair, DeletesNoFaceForAMapChannelAnEarlierRecordCleared) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::adversarial::Grid(mesh);
  mesh.setMapSupport(2, 1);
  mesh.MakeMapPlanar(2);
  mesh.mapFaces(2)[0].t[0] = 1000;  // at least nine times the face count
  mesh.freeMapVerts(2);
  IMeshValidator* v = ValidatorOf(mesh);
  // Order matters: index 1000 needs 1001 vertices for 4 faces, at least nine times as many, so
  // this record clears channel 2, and the next then names a channel that is gone and must not cost
  // face 0.
  Add(v->workingList, Record(ErrorData::kVertexMapChannelNotAllocated, 2));
  Add(v->workingList, Record(ErrorData::kFaceIndexOutOfBounds, 2, 0, 1));
  v->RepairMesh(false);
  EXPECT_FALSE(mesh.mapSupport(2));
  EXPECT_EQ(mesh.numFaces, 4);
  EXPECT_EQ(FixLines(*v), std::vector<std::string>{"Fixed : Channel Cleared :   Map Chan 2"});
}

// ---- records that do not fit ---------------------------------------------------------

TEST(Repair, SkipsRecordsThatNoLongerFitTheMesh) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::adversarial::NaNCoordinate(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  v->ValidateMeshDataLevel1();
  Add(v->workingList, Record(ErrorData::kFaceIndexOutOfBounds, ErrorData::kGeomChannel, 3, 0));
  Add(v->workingList, Record(ErrorData::kBadVertValue, 1, 0, 2));
  // Records on a face, a map vertex and a map corner join the NaN record; the rebuilt mesh has one
  // face, three vertices and no channel 1, so none of them applies.
  Add(v->workingList, Record(ErrorData::kFaceIndexOutOfBounds, 1, 3, 2));
  // The host changed the mesh between the search and the repair: vertex 4,
  // face 3 and map channel 1 are gone.
  vorn_test::BuildMesh(mesh, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{{0, 1, 2}}});
  const std::map<std::string, std::string> before = Parts(mesh);
  v->RepairMesh(false);
  EXPECT_EQ(Changed(before, Parts(mesh)), std::set<std::string>{});
  EXPECT_EQ(FixLines(*v), std::vector<std::string>{});
}

TEST(Repair, LeavesRecordsWithoutACodeOrChannelAlone) {
  vorn_test::RepairSwitchedOn on;
  Mesh mesh;
  vorn_test::adversarial::Grid(mesh);
  IMeshValidator* v = ValidatorOf(mesh);
  // Both lists get the six records because the abstract and the repair read workingList while the
  // popping at the end reads foundList.
  for (Tab<ErrorData>* list : {&v->workingList, &v->foundList}) {
    Add(*list, Record(-1, ErrorData::kGeomChannel, 0, 0));
    Add(*list, Record(1000000, 2, 0, 0));
    Add(*list, Record(ErrorData::kBadVertValue, 200, 0, 1));
    Add(*list, Record(ErrorData::kFaceIndexOutOfBounds, -9, 0, 0));
    Add(*list, Record(ErrorData::kBadVertValue, ErrorData::kGeomChannel, 0, -5));
    Add(*list, Record(ErrorData::kDegenerateFace, ErrorData::kGeomChannel, -1, 0));
  }
  v->BuildErrorAbstract();
  WStr abstract;
  v->GetErrorAbstract(abstract);
  // Code and channel are judged apart: the record with code 1000000 still names Map Channel 2, and
  // the one for vertex -5 still announces zeroed data. Channels 200 and -9 are not listed.
  EXPECT_EQ(abstract.ToUTF8(),
            "Errors which may lead to a crash have occurred in these channels:\r\n - Geometry\r\n - Map Channel 2\r\n"
            "\r\n\r\n"
            "These fixes will be applied to the mesh if Repair is applied:\r\n"
            " - Some vertex data will be zeroed out.\r\n - Some individual faces will be deleted.\r\n\r\n\r\n");

  const std::map<std::string, std::string> before = Parts(mesh);
  v->RepairMesh(true);
  EXPECT_EQ(v->ErrorCount(), 6u);
  v->RepairMesh(false);
  EXPECT_EQ(Changed(before, Parts(mesh)), std::set<std::string>{});

  WStr text;
  std::vector<std::string> popped;
  while (v->PopErrorDescription(text)) popped.push_back(text.ToUTF8());
  // Records come off the end of the list, so the last one added is described first. Vertex -5
  // cannot be set in the index set, which leaves nothing after its heading.
  EXPECT_EQ(popped, (std::vector<std::string>{
                        "kDegenerateFace (repairing may cause a topology change) channel Geom face index -1 ith vert 0 \n",
                        "kBadVertValue (repairing may cause a topology change) channel Geom vert(s)\n ",
                        "--UNKNOWN--\n",
                        // Bad-vertex records fold by channel, also when it is no known one.
                        "--UNKNOWN--\n 1", "--UNKNOWN--\n", "--UNKNOWN--\n"}));
}

// ---- the abstract and the dialog -------------------------------------------------------

TEST(ErrorAbstract, OfAnEmptyListIsTheTitleAlone) {
  Mesh mesh;
  IMeshValidator v(&mesh);
  v.BuildErrorAbstract();
  WStr abstract;
  v.GetErrorAbstract(abstract);
  // A built abstract without errors holds its title, unlike the "---" of one never built.
  EXPECT_EQ(abstract.ToUTF8(), "Error Abstract");
}

TEST(ErrorAbstract, ListsTheChannelsInOrderAndTheFixesARepairWouldApply) {
  Mesh mesh;
  IMeshValidator v(&mesh);
  // Added out of channel order; the abstract lists them by channel number from -4 up, each once.
  Add(v.workingList, Record(ErrorData::kFaceDegreeMismatch, 3, 0, 1));
  Add(v.workingList, Record(ErrorData::kFaceIndexOutOfBounds, 2, 0, 1));
  Add(v.workingList, Record(ErrorData::kNotEnoughMapFacesAllocated, ErrorData::kNormalChannel, 1, 4));
  Add(v.workingList, Record(ErrorData::kBadVertValue, ErrorData::kGeomChannel, 0, 3));
  Add(v.workingList, Record(ErrorData::kVertexMapChannelNotAllocated, ErrorData::kIlluminationChannel));
  Add(v.workingList, Record(ErrorData::kNotEnoughMapFacesAllocated, ErrorData::kAlphaChannel, 0, 4));
  Add(v.workingList, Record(ErrorData::kFaceIndexOutOfBounds, ErrorData::kVertexColorChannel, 0, 1));
  v.workingList[0].repaired = 1;  // repaired records count too
  v.BuildErrorAbstract();
  WStr abstract;
  v.GetErrorAbstract(abstract);
  EXPECT_EQ(abstract.ToUTF8(),
            "Errors which may lead to a crash have occurred in these channels:\r\n"
            " - Geometry\r\n - Normal\r\n - Alpha\r\n - Ilumination\r\n - Vertex Color\r\n"
            " - Map Channel 2\r\n - Map Channel 3\r\n"
            "\r\n\r\n"
            "These fixes will be applied to the mesh if Repair is applied:\r\n"
            " - Some vertex data will be zeroed out.\r\n"
            " - Map Channel will be cleared.\r\n"
            " - Specified normals will be cleared.\r\n"
            " - Map channel will be filled out with some dummy data.\r\n"
            " - Some map face indices will be set to 0.\r\n"
            " - Some map face degree will be reset.\r\n"
            " - Some individual faces will be deleted.\r\n"
            "\r\n\r\n");
}

TEST(PopErrorDescription, FoldsTheBadVerticesOfOneChannelIntoOneDescription) {
  Mesh mesh;
  IMeshValidator v(&mesh);
  Add(v.foundList, Record(ErrorData::kFaceIndexOutOfBounds, ErrorData::kGeomChannel, 6, 2));
  for (int vert : {9, 3, 5, 4}) Add(v.foundList, Record(ErrorData::kBadVertValue, ErrorData::kGeomChannel, 0, vert));
  Add(v.foundList, Record(ErrorData::kBadVertValue, 1, 0, 8));
  // The last record picks the kind and channel of the first description, which then gathers 9, 3,
  // 5, 4 and 4. An index set removes the duplicate and sorts them into 3..5, 9.
  Add(v.foundList, Record(ErrorData::kBadVertValue, ErrorData::kGeomChannel, 0, 4));

  WStr text;
  ASSERT_TRUE(v.PopErrorDescription(text));
  EXPECT_EQ(text.ToUTF8(), "kBadVertValue (repairing may cause a topology change) channel Geom vert(s)\n 3..5, 9");
  // Records of another channel or another code stay, in their order.
  EXPECT_EQ(ListText(v.foundList), "{4, -4, 6, 2, -1} {0, 1, 0, 8, -1} ");
  ASSERT_TRUE(v.PopErrorDescription(text));
  EXPECT_EQ(text.ToUTF8(), "kBadVertValue (repairing may cause a topology change) channel Map Chan 1 vert(s)\n 8");
  ASSERT_TRUE(v.PopErrorDescription(text));
  EXPECT_EQ(text.ToUTF8(), "kFaceIndexOutOfBounds (repairing may cause a topology change) channel Geom face index 6 ith vert 2 \n");
  EXPECT_FALSE(v.PopErrorDescription(text));
}

// ---- the fix record ----------------------------------------------------------------------

TEST(FormatIndexRuns, WritesRunsOfTwoOrMoreWithTheirEnds) {
  struct Case {
    std::vector<int> bits;
    int size;
    std::string text;
  };
  // Covered are a run at either end, a run of just two, single indices far apart and a run across
  // index 64. The empty set gives an empty text.
  const Case cases[] = {
      {{0, 1, 2, 5, 7, 8}, 9, "0..2, 5, 7..8"},
      {{}, 10, ""},
      {{3}, 4, "3"},
      {{0, 999}, 1000, "0, 999"},
      {{62, 63, 64, 65}, 200, "62..65"},
  };
  for (const Case& c : cases) {
    BitArray b(c.size);
    for (int i : c.bits) b.Set(i);
    // Starts with text in it, to show that the result replaces it instead of being appended.
    WStr out = L"stale";
    MeshDiagnostics::FormatIndexRuns(b, out);
    EXPECT_EQ(out.ToUTF8(), c.text);
  }
}

TEST(FixRecord, GrowsItsSetsAsTheIndicesNeed) {
  FixData fix;
  EXPECT_EQ(fix.deletedFaces.GetSize(), 1000);
  EXPECT_EQ(fix.clearedChannels.GetSize(), 104);
  // One entry for each channel from -4 to 99, so channel c has entry c + 4 and geometry entry 0.
  EXPECT_EQ(fix.vertexSets.length(), 104u);
  fix.Init(4, 6);
  EXPECT_EQ(fix.deletedFaces.GetSize(), 4);
  fix.DeleteFace(10);
  EXPECT_EQ(fix.deletedFaces.GetSize(), 22);
  fix.DeleteFace(-1);
  // The negative index was ignored, so face 10 is still the only one set.
  EXPECT_EQ(fix.deletedFaces.NumberSet(), 1);
  fix.BadVertexData(ErrorData::kGeomChannel, 10);
  EXPECT_EQ(fix.vertexSets[0].GetSize(), 17);
  fix.BadVertexData(ErrorData::kGeomChannel, -2);
  EXPECT_EQ(fix.vertexSets[0].NumberSet(), 1);
  fix.FaceIndexReset(static_cast<ErrorData::ErrorChannel>(1), -1, 0);
  EXPECT_EQ(fix.faceIndexResets.Count(), 0);
  fix.MapChannelCleared(static_cast<ErrorData::ErrorChannel>(100));
  // Channel 100 is one past the end and is ignored here, whereas BadVertexData throws for it.
  EXPECT_FALSE(fix.clearedChannels.AnyBitSet());

  // Init forgets all but the vertex sets.
  fix.FaceIndexReset(static_cast<ErrorData::ErrorChannel>(1), 2, 0);
  fix.MapChannelCleared(ErrorData::kAlphaChannel);
  fix.Init(3, 3);
  EXPECT_FALSE(fix.deletedFaces.AnyBitSet());
  EXPECT_FALSE(fix.clearedChannels.AnyBitSet());
  EXPECT_EQ(fix.faceIndexResets.Count(), 0);
  // Vertex 10 survives Init, so a later repair lists it again.
  EXPECT_EQ(fix.vertexSets[0].NumberSet(), 1);
}

TEST(FixRecord, AVertexOfAChannelOutsideTheTablesThrows) {
  FixData fix;
  for (int ch : {-5, 100}) {
    try {
      // With the offset of 4 these channels give entries -1 and 104, just outside the 104 sets.
      fix.BadVertexData(static_cast<ErrorData::ErrorChannel>(ch), 0);
      ADD_FAILURE() << "no exception for channel " << ch;
    } catch (const VornSDK::Util::OutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "Argument index out of bounds, passed into a VornSDK::Array::operator[]");
    }
  }
}

TEST(FixRecord, DescribesEachKindOfFixInItsOrderWithinItsLimits) {
  FixData fix;
  fix.Init(10, 10);
  fix.DeleteFace(4);
  fix.DeleteFace(5);
  fix.MapChannelCleared(static_cast<ErrorData::ErrorChannel>(7));
  fix.MapChannelCleared(ErrorData::kNormalChannel);
  for (int f = 0; f < 25; ++f) fix.FaceIndexReset(static_cast<ErrorData::ErrorChannel>(1), f, f % 3);
  fix.FaceIndexReset(ErrorData::kAlphaChannel, 3, 1);
  // These are 24 channels, each with vertex channel + 4: geometry gets 0, vertex color 4 and map
  // channel 17 gets 21.
  for (int ch = -4; ch < 20; ++ch) fix.BadVertexData(static_cast<ErrorData::ErrorChannel>(ch), ch + 4);

  VornSDK::Array<WStr> lines;
  // An entry already in the array; GetDescriptions must drop it, since got[0] is the first real
  // line.
  lines.append(WStr(L"left over"));
  fix.GetDescriptions(lines);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < lines.length(); ++i) got.push_back(lines[i].ToUTF8());
  // One line of deleted faces, two cleared channels, two channels of index resets and 22 of
  // vertices: channels -4 to 17, so the last two of the 24 are cut off.
  ASSERT_EQ(got.size(), 1u + 2u + 2u + 22u);
  EXPECT_EQ(got[0], "Fixed : Faces Deleted  4..5");
  EXPECT_EQ(got[1], "Fixed : Channel Cleared :   Normal");
  EXPECT_EQ(got[2], "Fixed : Channel Cleared :   Map Chan 7");
  EXPECT_EQ(got[3], "Fixed : Alpha Face Indices Set to 0 : {3,1} ");
  std::string resets = "Fixed : Map Chan 1 Face Indices Set to 0 : ";
  // Of the 25 resets on map channel 1, the line holds the first 21.
  for (int f = 0; f < 21; ++f) resets += "{" + std::to_string(f) + "," + std::to_string(f % 3) + "} ";
  EXPECT_EQ(got[4], resets);
  EXPECT_EQ(got[5], "Fixed : Geom Vertices Set To Origin :  0");
  EXPECT_EQ(got[9], "Fixed : VertexColor Vertices Set To Origin :  4");
  EXPECT_EQ(got.back(), "Fixed : Map Chan 17 Vertices Set To Origin :  21");
}

}  // namespace
