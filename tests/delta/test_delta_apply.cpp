// Applying a delta to a mesh: the parts it reports, the result against an
// independent model of the recorded edit, deltas applied to meshes with
// other counts than they were recorded for, the map channels it switches on,
// fills in and removes, vertex data, stored specified normals, face data,
// selections and invalidation. Every result goes through the validator.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "debug_print.h"
#include "delta_fixtures.h"
#include "face_data.h"
#include "face_normal_index_map.h"
#include "graphics_utility.h"
#include "mesh_channel_model.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"
#include "mesh_validator.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildStrip;
using vorn_test::Corners;
using vorn_test::Tri;

int CountLines(const std::vector<std::string>& log, const std::string& line) {
  int n = 0;
  for (const std::string& l : log) n += l == line ? 1 : 0;
  return n;
}

// ---- an independent model of what Apply should give ------------------------------

struct ModelFace {
  std::vector<DWORD> v;
  DWORD smGroup;
  DWORD flags;
};

// The result of applying `d` to the mesh `in` it was recorded on, worked out
// from the delta's own index spaces: output vertex o is internal vertex
// VLut(o); output face o is internal face FLut(o), with its remap, change and
// smoothing, its corners taken to output vertices; a face on a deleted
// vertex goes.
struct Model {
  std::vector<Point3> verts;
  std::vector<ModelFace> faces;
  // Every output face of the delta with internal corners, also those Apply
  // drops for a deleted corner.
  std::vector<ModelFace> outFaces;
};

Model Expected(const MeshDelta& d, const Mesh& in) {
  Model m;
  for (DWORD o = 0; o < d.OutVNum(); ++o) {
    const DWORD i = d.VLut(o);
    if (i < d.vnum) {
      Point3 p = in.verts[i];
      const int k = d.MoveID(i);
      if (k < d.vMove.Count() && d.vMove[k].vid == i) p += d.vMove[k].dv;
      m.verts.push_back(p);
    } else {
      const VertMove& c = d.vClone[static_cast<int>(i - d.vnum)];
      m.verts.push_back(c.vid == UNDEFINED ? c.dv : in.verts[c.vid] + c.dv);
    }
  }
  for (DWORD o = 0; o < d.OutFNum(); ++o) {
    const DWORD f = d.FLut(o);
    Face face;
    if (f < d.fnum) {
      face = in.faces[f];
      for (int k = 0; k < d.fRemap.Count(); ++k)
        if (d.fRemap[k].fid == f) d.fRemap[k].Apply(face);
      for (int k = 0; k < d.fChange.Count(); ++k)
        if (d.fChange[k].fid == f) d.fChange[k].Apply(face);
      for (int k = 0; k < d.fSmooth.Count(); ++k)
        if (d.fSmooth[k].fid == f) d.fSmooth[k].Apply(face);
    } else {
      face = d.fCreate[static_cast<int>(f - d.fnum)].face;
    }
    m.outFaces.push_back(ModelFace{Corners(face), face.smGroup, face.flags});
    ModelFace mf{{}, face.smGroup, face.flags};
    bool gone = false;
    for (DWORD v : face.v) {
      const DWORD out = d.PostVIndex(v);
      gone = gone || out == UNDEFINED;
      mf.v.push_back(out);
    }
    if (!gone) m.faces.push_back(mf);
  }
  return m;
}

// Empty when `mesh` holds the model, else the first difference.
std::string Difference(const Mesh& mesh, const Model& m) {
  if (mesh.numVerts != static_cast<int>(m.verts.size()))
    return "vertex count " + std::to_string(mesh.numVerts) + ", expected " + std::to_string(m.verts.size());
  for (int v = 0; v < mesh.numVerts; ++v)
    if (!(mesh.verts[v] == m.verts[static_cast<std::size_t>(v)])) return "vertex " + std::to_string(v) + " differs";
  if (mesh.numFaces != static_cast<int>(m.faces.size()))
    return "face count " + std::to_string(mesh.numFaces) + ", expected " + std::to_string(m.faces.size());
  for (int f = 0; f < mesh.numFaces; ++f) {
    const ModelFace& w = m.faces[static_cast<std::size_t>(f)];
    if (Corners(mesh.faces[f]) != w.v) return "face " + std::to_string(f) + " corners differ";
    if (mesh.faces[f].smGroup != w.smGroup) return "face " + std::to_string(f) + " smoothing differs";
    if (mesh.faces[f].flags != w.flags) return "face " + std::to_string(f) + " flags differ";
  }
  return {};
}

// A copy of `mesh`'s vertices and faces (the model's input).
void CopyGeometry(Mesh& to, const Mesh& from) {
  to.setNumVerts(from.numVerts);
  to.setNumFaces(from.numFaces);
  for (int v = 0; v < from.numVerts; ++v) to.verts[v] = from.verts[v];
  for (int f = 0; f < from.numFaces; ++f) to.faces[f] = from.faces[f];
}

// ---- PartsChanged ------------------------------------------------------------------

TEST(DeltaPartsChanged, ReportsWhatEachKindOfEditChanges) {
  struct Case {
    const char* name;
    void (*record)(MeshDelta& d);
    DWORD want;
  };
  const Case cases[] = {
      {"nothing", [](MeshDelta&) {}, MeshChannelSelection},
      {"move", [](MeshDelta& d) { d.Move(1, Point3(0, 0, 1)); }, MeshChannelSelection | MeshChannelGeom},
      {"texture value", [](MeshDelta& d) {
         d.AddMap(1);
         d.Map(1).Set(0, Point3(1, 1, 0));
       }, MeshChannelSelection | MeshChannelTextureMap},
      {"colour held, unchanged", [](MeshDelta& d) { d.AddMap(0); }, MeshChannelSelection},
      {"remap with colour and texture held", [](MeshDelta& d) {
         d.AddMap(0);
         d.AddMap(2);
         const DWORD v[3] = {3, 0, 0};
         d.FRemap(0, 0x1, v);
       }, 0x13 | MeshChannelVertexColor | MeshChannelTextureMap},
      {"smoothing", [](MeshDelta& d) { d.FSmooth(2, 0xF, 0x3); }, 0x13},
      {"deleted face", [](MeshDelta& d) { d.FDelete(vorn_test::Bits(8, {1})); }, 0x13},
      {"clone", [](MeshDelta& d) {
         const DWORD v = 2;
         d.VClone(&v, 1);
       }, 0x13},
  };
  for (const Case& c : cases) {
    Mesh mesh;
    BuildStrip(mesh, 10);
    MeshDelta d(mesh);
    d.SetVDataNum(0, false);
    c.record(d);
    EXPECT_EQ(d.PartsChanged(), c.want) << c.name;
  }
}

TEST(DeltaPartsChanged, AFreshDeltaOfAMeshWithVertexDataSlotsReportsGeometry) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.setNumVData(2, 0);
  MeshDelta d(mesh);
  EXPECT_EQ(d.PartsChanged(), MeshChannelSelection | MeshChannelGeom);
  MeshDelta none;
  EXPECT_EQ(none.PartsChanged(), MeshChannelSelection);
}

// ---- the result against the model ----------------------------------------------------

TEST(DeltaApply, EveryKindOfEditOnTheMeshItWasRecordedFor) {
  Mesh mesh;
  BuildStrip(mesh, 10);
  Mesh input;
  CopyGeometry(input, mesh);
  MeshDelta d(mesh);
  d.Move(3, Point3(0, 0, 2));
  const DWORD src[3] = {4, UNDEFINED, 0};
  const Point3 off[3] = {Point3(0, 1, 0), Point3(5, 5, 5), Point3(0, -1, 0)};
  const DWORD firstClone = d.VClone(src, off, 3);  // 10, 11, 12
  EXPECT_EQ(firstClone, 10u);
  const Face made[2] = {Tri(10, 11, 12), Tri(1, 10, 4, 0x3)};
  d.FCreate(made, 2);
  const DWORD remap[3] = {12, 0, 0};
  d.FRemap(2, 0x1, remap);
  d.FChange(3, FaceChangeHidden | FaceChangeMaterial, FaceChangeHidden | (7u << FaceChangeMatIdShift));
  d.FSmooth(4, 0xFF, 0x80);
  d.FDelete(vorn_test::Bits(d.OutFNum(), {0, 5}));
  d.VDelete(vorn_test::Bits(d.OutVNum(), {9}));
  EXPECT_DELTA_SOUND(d);
  const Model want = Expected(d, input);

  d.Apply(mesh);
  EXPECT_EQ(Difference(mesh, want), "");
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.getFaceMtlIndex(2), 7) << "face 3 after face 0 went";
}

// Seeded random edits of a mesh with every channel (RecordRandomEdit); each
// result must equal the model and pass the validator. Seeds that once failed
// are kept in the list.
TEST(DeltaApply, RandomEditsOfAMeshWithEveryChannelMatchTheModel) {
  std::vector<unsigned> seeds;
  for (unsigned s = 1; s <= 3000; ++s) seeds.push_back(s);
  int failures = 0;
  for (unsigned seed : seeds) {
    std::vector<std::string> log;
    Mesh mesh;
    vorn_test::BuildEveryChannelMesh(mesh, &log);
    Mesh input;
    CopyGeometry(input, mesh);
    MeshDelta d(mesh);
    std::mt19937 rng(seed);
    vorn_test::RecordRandomEdit(d, rng);
    if (rng() % 2 == 0) d.AddVertexData(0, &mesh);
    ASSERT_EQ(vorn_test::DeltaInvariantViolation(d), "") << "seed " << seed;
    const Model want = Expected(d, input);
    // What the delta says of its result before it is applied.
    std::string query;
    for (DWORD o = 0; o < d.OutVNum() && query.empty(); ++o)
      if (!(d.OutVert(input, d.VLut(o)) == want.verts[o])) query = "OutVert of output vertex " + std::to_string(o);
    for (DWORD o = 0; o < d.OutFNum() && query.empty(); ++o) {
      const Face f = d.OutFace(input, d.FLut(o));
      const ModelFace& w = want.outFaces[o];
      if (Corners(f) != w.v || f.smGroup != w.smGroup || f.flags != w.flags) query = "OutFace of output face " + std::to_string(o);
    }
    EXPECT_EQ(query, "") << "seed " << seed;
    d.Apply(mesh);
    EXPECT_EQ(vorn_test::DeltaInvariantViolation(d), "") << "seed " << seed << ", after filling in map faces";
    const std::string diff = Difference(mesh, want);
    const std::string errors = vorn_test::MeshErrorReport(mesh);
    EXPECT_EQ(diff, "") << "seed " << seed;
    EXPECT_EQ(errors, "") << "seed " << seed;
    for (int mp = -2; mp <= 3; ++mp) EXPECT_TRUE(mesh.mapSupport(mp)) << "seed " << seed << " channel " << mp;
    // The same delta on meshes with fewer and more vertices and faces.
    std::string otherErrors;
    for (int nv : {6, 20}) {
      Mesh other;
      BuildStrip(other, nv);
      d.Apply(other);
      otherErrors += vorn_test::MeshErrorReport(other);
    }
    EXPECT_EQ(otherErrors, "") << "seed " << seed;
    if (!diff.empty() || !errors.empty() || !otherErrors.empty()) {
      if (++failures > 5) break;
    }
  }
}

// Composition against two applications: a is recorded on a mesh with every
// channel and applied; b is recorded on the result and applied; Compose(a, b)
// applied to a second copy of the mesh must give the same mesh, channel by
// channel (vertices, faces, selections, map channels, vertex data, specified
// normals, face data). Created map faces are filled in against the mesh each
// delta is applied to before composing, since filling in depends on that
// mesh. Both delete a vertex's faces with it, as the editing operations
// record it (so that b's face numbering is a's output numbering). Seeds 10
// and 41 once failed on the vertex data of a clone whose source b deletes
// (DeltaCompose.AClonesDataSurvivesTheLaterDeletionOfItsSource); seed 84
// showed that a bare deletion of a clone keeps the faces on it where Apply
// drops them, hence the face deletions; seed 233 that a mesh whose vertex
// count changes starts its vertex flags afresh.
TEST(DeltaCompose, ApplyingTheCompositionEqualsApplyingBothInTurn) {
  int failures = 0;
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    std::vector<std::string> logTwice, logOnce;
    Mesh twice, once;
    vorn_test::BuildEveryChannelMesh(twice, &logTwice);
    vorn_test::BuildEveryChannelMesh(once, &logOnce);
    std::mt19937 rng(seed);
    MeshDelta a(twice);
    vorn_test::RecordRandomEdit(a, rng, &twice);
    if (rng() % 3 == 0) a.AddVertexData(0, &twice);
    a.FillInFaces(twice);
    ASSERT_EQ(vorn_test::DeltaInvariantViolation(a), "") << "seed " << seed;
    a.Apply(twice);
    ASSERT_EQ(twice.numFaces, static_cast<int>(a.OutFNum())) << "seed " << seed;
    MeshDelta b(twice);
    vorn_test::RecordRandomEdit(b, rng, &twice);
    if (rng() % 3 == 0) b.AddVertexData(0, &twice);
    b.FillInFaces(twice);
    ASSERT_EQ(vorn_test::DeltaInvariantViolation(b), "") << "seed " << seed;
    b.Apply(twice);

    a.Compose(b);
    const std::string sound = vorn_test::DeltaInvariantViolation(a) + vorn_test::DeltaInvariantViolation(b);
    a.Apply(once);
    // Vertex flags are left out: they are per-vertex cache marks, and a mesh
    // whose vertex count changes starts them afresh, which the composed
    // delta need not do where b deletes a vertex a created.
    vorn_test::ChannelModel got = vorn_test::CaptureChannels(once);
    vorn_test::ChannelModel want = vorn_test::CaptureChannels(twice);
    got.vertFlags.clear();
    want.vertFlags.clear();
    const std::string diff = vorn_test::ChannelDifference(got, want);
    const std::string errors = vorn_test::MeshErrorReport(once) + vorn_test::MeshErrorReport(twice);
    EXPECT_EQ(sound, "") << "seed " << seed;
    EXPECT_EQ(diff, "") << "seed " << seed;
    EXPECT_EQ(errors, "") << "seed " << seed;
    if ((!sound.empty() || !diff.empty() || !errors.empty()) && ++failures > 5) break;
  }
}

// ---- a delta on a mesh with other counts ------------------------------------------------

// A delta of a 10-vertex strip (8 faces) applied to an 8-vertex strip (6
// faces): clones of vertices 8 and 9 are not made, the later clones move
// down, remap corners follow them, and faces on the dropped clones are not
// made, nor their map faces.
TEST(DeltaApply, TenVertexDeltaOnAnEightVertexMesh) {
  Mesh big;
  BuildStrip(big, 10);
  MeshDelta d(big);
  d.AddMap(1);
  const DWORD src[4] = {8, 2, 9, 5};
  d.VClone(src, 4);  // internal 10, 11, 12, 13
  const Face made[3] = {Tri(10, 1, 2), Tri(11, 13, 0), Tri(12, 13, 11)};
  d.FCreate(made, 3);
  d.CreateDefaultMapFaces(3);
  const DWORD toClone[3] = {13, 0, 0};
  d.FRemap(0, 0x1, toClone);  // onto the clone of 5
  const DWORD toDropped[3] = {0, 10, 0};
  d.FRemap(1, 0x2, toDropped);  // onto the clone of 8
  const DWORD beyond[3] = {0, 0, 1};
  d.FRemap(7, 0x4, beyond);  // a face the small mesh lacks

  Mesh mesh;
  BuildStrip(mesh, 8);
  d.Apply(mesh);

  ASSERT_EQ(mesh.numVerts, 10);
  EXPECT_EQ(mesh.verts[8], mesh.verts[2]);
  EXPECT_EQ(mesh.verts[9], mesh.verts[5]);
  EXPECT_EQ(Corners(mesh.faces[0]), (std::vector<DWORD>{9, 1, 2}));
  EXPECT_EQ(Corners(mesh.faces[1]), (std::vector<DWORD>{1, 2, 3})) << "a corner on a dropped clone keeps its vertex";
  ASSERT_EQ(mesh.numFaces, 7);
  EXPECT_EQ(Corners(mesh.faces[6]), (std::vector<DWORD>{8, 9, 0}));
  EXPECT_EQ(mesh.getNumMapFaces(1), 7);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, DeltaOfASmallMeshOnABiggerOne) {
  Mesh small;
  BuildStrip(small, 6);
  MeshDelta d(small);
  d.AddMap(1);
  const DWORD src[2] = {1, UNDEFINED};
  const Point3 off[2] = {Point3(0, 0, 1), Point3(4, 4, 4)};
  d.VClone(src, off, 2);  // internal 6, 7
  const Face made = Tri(6, 7, 5);
  d.FCreate(&made, 1);
  d.CreateDefaultMapFaces(1);
  const DWORD v[3] = {7, 0, 0};
  d.FRemap(3, 0x1, v);
  d.FDelete(vorn_test::Bits(d.OutFNum(), {0}));

  Mesh mesh;
  BuildStrip(mesh, 9);  // 7 faces
  d.Apply(mesh);
  ASSERT_EQ(mesh.numVerts, 11);
  EXPECT_EQ(mesh.verts[9], Point3(1, 1, 1));
  EXPECT_EQ(mesh.verts[10], Point3(4, 4, 4));
  ASSERT_EQ(mesh.numFaces, 7);
  EXPECT_EQ(Corners(mesh.faces[2]), (std::vector<DWORD>{10, 4, 5})) << "face 3 after face 0 went";
  EXPECT_EQ(Corners(mesh.faces[6]), (std::vector<DWORD>{9, 10, 5}));
  EXPECT_MESH_VALID(mesh);
}

// Corners that name nothing in the result (a delta filled by hand or loaded)
// neither reach the faces nor stop the rest of the delta.
TEST(DeltaApply, CornersNamingNoVertexAreNeverWritten) {
  Mesh mesh;
  BuildStrip(mesh, 8);
  MeshDelta d(mesh);
  d.AddMap(1);
  FaceCreate bad;
  bad.face = Tri(0, 1, 40);
  d.fCreate.Append(1, &bad);
  FaceCreate good;
  good.face = Tri(0, 1, 7);
  d.fCreate.Append(1, &good);
  d.CreateDefaultMapFaces(2);
  FaceRemap r(2, 0x7, nullptr);
  r.v[0] = 5;
  r.v[1] = 99;
  r.v[2] = UNDEFINED;
  d.fRemap.Append(1, &r);
  d.fsel.SetSize(static_cast<int>(d.OutFNum()));
  d.esel.SetSize(3 * static_cast<int>(d.OutFNum()));

  d.Apply(mesh);
  ASSERT_EQ(mesh.numFaces, 7);
  EXPECT_EQ(Corners(mesh.faces[6]), (std::vector<DWORD>{0, 1, 7}));
  EXPECT_EQ(Corners(mesh.faces[2]), (std::vector<DWORD>{5, 3, 4}));
  EXPECT_MESH_VALID(mesh);
}

// ---- map channels ---------------------------------------------------------------------

TEST(DeltaApply, ChannelsSwitchedOnStartAsPositionsOrWhite) {
  Mesh mesh;
  BuildStrip(mesh, 5);
  MeshDelta d(mesh);
  d.AddMap(2);
  d.AddMap(0);
  d.AddMap(-1);
  d.Apply(mesh);
  for (int mp : {-1, 0, 2}) {
    ASSERT_TRUE(mesh.mapSupport(mp)) << mp;
    ASSERT_EQ(mesh.getNumMapVerts(mp), 5) << mp;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(mesh.mapVerts(mp)[i], mp >= 1 ? mesh.verts[i] : Point3(1, 1, 1)) << mp << " " << i;
    for (int f = 0; f < mesh.numFaces; ++f) EXPECT_EQ(Corners(mesh.mapFaces(mp)[f]), Corners(mesh.faces[f]));
  }
  EXPECT_FALSE(mesh.mapSupport(1)) << "channel 1 slot exists but is not held";
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, ChannelsTheDeltaDoesNotHoldAreRemoved) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.setNumMaps(5, 1);
  for (int mp : {-2, 1, 2, 4}) {
    mesh.setMapSupport(mp, 1);
    mesh.MakeMapPlanar(mp);
  }
  MeshDelta d;
  d.InitToMesh(mesh);
  d.SetMapNum(3, true);  // keeps -2, 1 and 2
  d.hmapSupport.Clear(1);
  d.mapSupport.Clear(1);
  d.Apply(mesh);
  EXPECT_EQ(mesh.getNumMaps(), 3);
  EXPECT_FALSE(mesh.mapSupport(-2));
  EXPECT_FALSE(mesh.mapSupport(1));
  EXPECT_TRUE(mesh.mapSupport(2));
  EXPECT_MESH_VALID(mesh);
}

// Created map faces with UNDEFINED corners: a vertex the mesh's map faces
// use lends its map vertex; the others get one new map vertex each, shared
// by every created face at that vertex.
TEST(DeltaFillInFaces, LendsOrCreatesOneMapVertexPerVertex) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  for (int mp : {0, 1}) {
    mesh.setMapSupport(mp, 1);
    mesh.setNumMapVerts(mp, 20);
    for (int f = 0; f < mesh.numFaces; ++f)
      for (int j = 0; j < 3; ++j) mesh.mapFaces(mp)[f].t[j] = mesh.faces[f].v[j] + 10;
  }
  MeshDelta d(mesh);
  const DWORD src[2] = {UNDEFINED, UNDEFINED};
  d.VClone(src, 2);  // 6, 7
  const Face made[2] = {Tri(2, 6, 7), Tri(7, 6, 3)};
  d.FCreate(made, 2);
  d.CreateDefaultMapFaces(2);
  d.FillInFaces(mesh);
  for (int mp : {0, 1}) {
    const MapDelta& md = d.Map(mp);
    ASSERT_EQ(md.vCreate.Count(), 2) << mp;
    const Point3 fill = mp > 0 ? Point3(0.5f, 0.5f, 0) : Point3(1, 1, 1);
    EXPECT_EQ(md.vCreate[0], fill);
    EXPECT_EQ(vorn_test::CreatedCorners(md), (std::vector<std::vector<DWORD>>{{12, 20, 21}, {21, 20, 13}})) << mp;
  }
  d.Apply(mesh);
  EXPECT_EQ(Corners(mesh.mapFaces(1)[4]), (std::vector<DWORD>{12, 20, 21}));
  EXPECT_EQ(mesh.mapVerts(1)[21], Point3(0.5f, 0.5f, 0));
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaFillInFaces, ChannelOutOfStepIsReportedDroppedAndSwitchedOff) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  MeshDelta d(mesh);
  d.AddMap(1);
  d.AddMap(-2);
  const Face made = Tri(0, 2, 4);
  d.FCreate(&made, 1);
  d.Map(-2).FCreateDefault(1);  // channel 1 has none
  VornSDK::Testing::DebugPrintCapture capture;
  d.Apply(mesh);
  EXPECT_EQ(capture.Text(),
            "MeshDelta Error: MapDelta #1 has a different number (0) of face creations than the main MeshDelta (1).\n");
  EXPECT_FALSE(d.GetMapSupport(1));
  EXPECT_TRUE(d.GetMapSupport(-2));
  EXPECT_FALSE(mesh.mapSupport(1));
  EXPECT_TRUE(mesh.mapSupport(-2));
  EXPECT_MESH_VALID(mesh);
}

// A delta without created faces whose channel has some cannot write them
// anywhere: the same check holds it back.
TEST(DeltaFillInFaces, CreatedMapFacesWithoutCreatedFacesAreDropped) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  MeshDelta d(mesh);
  d.SetMapNum(0, false);
  d.AddMap(-1);
  d.Map(-1).FCreateDefault(3);
  VornSDK::Testing::DebugPrintCapture capture;
  d.Apply(mesh);
  EXPECT_NE(capture.Text().find("MapDelta #-1 has a different number (3)"), std::string::npos);
  EXPECT_FALSE(mesh.mapSupport(-1));
  EXPECT_MESH_VALID(mesh);
}

// ---- vertex data -----------------------------------------------------------------------

TEST(DeltaApply, ReplacementVertexDataHasTheMeshVertexCount) {
  Mesh big;
  BuildStrip(big, 10);
  big.setVDataSupport(0, 1);
  for (int v = 0; v < 10; ++v) static_cast<float*>(big.GetVD(0)->data)[v] = static_cast<float>(v);
  MeshDelta d(big);
  d.AddVertexData(0, &big);
  const DWORD src = 9;
  d.VClone(&src, 1);
  for (int small : {6, 12}) {
    Mesh mesh;
    BuildStrip(mesh, small);
    d.Apply(mesh);
    ASSERT_TRUE(mesh.vDataSupport(0));
    const std::vector<float> got = vorn_test::Floats(*mesh.GetVD(0));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(mesh.numVerts)) << small;
    EXPECT_EQ(got[5], 5.0f);
    if (small == 12) {
      EXPECT_EQ(got.back(), 0.0f) << "padded with the default";
    }
    EXPECT_MESH_VALID(mesh);
  }
}

// A channel held without replacement data keeps the mesh's values; clones
// take their source's value, also when the delta deletes the source (as
// they take its position), and a created vertex takes the default.
TEST(DeltaApply, ClonesTakeTheirSourcesKeptVertexData) {
  Mesh mesh;
  BuildStrip(mesh, 8);
  mesh.setVDataSupport(0, 1);
  for (int v = 0; v < 8; ++v) static_cast<float*>(mesh.GetVD(0)->data)[v] = 10.0f + v;
  MeshDelta d(mesh);
  const DWORD src[3] = {6, 1, UNDEFINED};
  d.VClone(src, 3);
  d.VDelete(vorn_test::Bits(d.OutVNum(), {0, 1}));
  d.Apply(mesh);
  EXPECT_EQ(vorn_test::Floats(*mesh.GetVD(0)), (std::vector<float>{12, 13, 14, 15, 16, 17, 16, 11, 0}));
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, VertexDataChannelsTheDeltaDoesNotHoldGoOff) {
  Mesh mesh;
  BuildStrip(mesh, 5);
  mesh.setVDataSupport(0, 1);
  mesh.setVDataSupport(3, 1);
  MeshDelta d(mesh);
  d.vdSupport.Clear(0);
  d.SetVDataNum(2, true);
  d.Apply(mesh);
  EXPECT_FALSE(mesh.vDataSupport(0));
  EXPECT_FALSE(mesh.vDataSupport(3));
  EXPECT_MESH_VALID(mesh);
}

// ---- specified normals ---------------------------------------------------------------

// Stored normals of created faces land on the faces made, also after face
// deletions moved them down, and the normals keep the mesh's face count.
TEST(DeltaApply, StoredSpecifiedNormalsLandOnTheCreatedFacesAfterDeletions) {
  Mesh mesh;
  BuildStrip(mesh, 10);  // 8 faces
  MeshDelta d(mesh);
  d.FDelete(vorn_test::Bits(8, {0, 3}));
  const Face made[2] = {Tri(0, 1, 2), Tri(2, 3, 4)};
  d.FCreate(made, 2);
  auto* maps = new FaceNormalIndexMapInterface;
  ASSERT_TRUE(d.AddInterface(maps));
  MeshNormalSpec stored;
  stored.SetNumFaces(2);
  stored.SetNormal(0, 1, Point3(1, 0, 0));
  stored.SetNormal(1, 2, Point3(0, 1, 0));
  maps->AddNormalSpec(&stored);
  maps->SetFaceIndex(0, 1, 0);  // stored face 0 onto created face 1
  maps->SetFaceIndex(1, 0, 0);

  d.Apply(mesh);
  ASSERT_EQ(mesh.numFaces, 8);
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->numFaces, mesh.numFaces);
  EXPECT_EQ(spec->GetNormal(7, 1), Point3(1, 0, 0));
  EXPECT_EQ(spec->GetNormal(6, 2), Point3(0, 1, 0));
  EXPECT_EQ(spec->flags & (MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed), 0u);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, RemappedCornersLoseTheirSpecifiedNormals) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  spec->SetNumFaces(mesh.numFaces);
  for (int j = 0; j < 3; ++j) spec->SetNormal(1, j, Point3(0, 0, 1));
  spec->flags |= MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed;
  MeshDelta d(mesh);
  const DWORD v[3] = {0, 0, 5};
  d.FRemap(1, 0x4, v);
  d.Apply(mesh);
  EXPECT_EQ(spec->faces[1].specified, 0x3);
  EXPECT_EQ(spec->parent, &mesh);
  EXPECT_EQ(spec->flags & (MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed), 0u);
  EXPECT_MESH_VALID(mesh);
}

// ---- face data, selections, invalidation ---------------------------------------------------

TEST(DeltaApply, CreatedFacesCopyTheirSourceFacesData) {
  std::vector<std::string> log;
  Mesh mesh;
  vorn_test::BuildEveryChannelMesh(mesh, &log);
  MeshDelta d(mesh);
  FaceCreate fc[3];
  fc[0].sourceFace = 4;
  fc[0].face = Tri(0, 1, 5);
  fc[1].sourceFace = UNDEFINED;
  fc[1].face = Tri(1, 2, 6);
  fc[2].sourceFace = 2;
  fc[2].face = Tri(2, 3, 7);
  d.FCreate(fc, 3);
  d.CreateDefaultMapFaces(3);
  log.clear();
  d.Apply(mesh);
  EXPECT_EQ(CountLines(log, "data CopyFace 4 12"), 1);
  EXPECT_EQ(CountLines(log, "data CopyFace 2 14"), 1);
  auto* mgr = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
  auto* channel = dynamic_cast<vorn_test::RecordingFaceDataChannel*>(mgr->GetFaceDataChan(Class_ID(0x17, 0x42)));
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(channel->values.size(), 15u);
  EXPECT_EQ(channel->values[12], 104);
  EXPECT_EQ(channel->values[14], 102);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, SelectionsTakeTheMeshCounts) {
  Mesh big;
  BuildStrip(big, 10);
  MeshDelta d(big);
  d.vsel.Set(9);
  d.fsel.Set(1);
  d.esel.Set(5);
  const DWORD src = 9;
  d.VClone(&src, 1);
  Mesh mesh;
  BuildStrip(mesh, 7);
  d.Apply(mesh);
  EXPECT_EQ(mesh.VertSel().GetSize(), mesh.numVerts);
  EXPECT_EQ(mesh.VertHide().GetSize(), mesh.numVerts);
  EXPECT_EQ(mesh.FaceSel().GetSize(), mesh.numFaces);
  EXPECT_EQ(mesh.EdgeSel().GetSize(), 3 * mesh.numFaces);
  EXPECT_TRUE(mesh.FaceSel()[1]);
  EXPECT_TRUE(mesh.EdgeSel()[5]);
  EXPECT_MESH_VALID(mesh);
}

// A delta that only remaps or changes faces leaves the counts alone, so no
// setter drops the topology caches: Apply must.
TEST(DeltaApply, RemapOnlyDeltaMarksTheTopologyStale) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  auto* validator = MeshDiagnostics::IMeshValidator::FromInterface(mesh.GetInterface(MESH_VALIDATOR_INTERFACE_ID));
  ASSERT_NE(validator, nullptr);
  validator->Clear();
  ASSERT_TRUE(validator->IsValid());
  MeshDelta d(mesh);
  d.FChange(2, FaceChangeEdgeVis0, 0);
  mesh.meshFlags |= MeshFlagFaceBacksValid;
  d.Apply(mesh);
  EXPECT_FALSE(validator->IsValid());
  EXPECT_EQ(mesh.meshFlags & (MeshFlagGeomTopoChanged | MeshFlagDeltaApplied),
            MeshFlagGeomTopoChanged | MeshFlagDeltaApplied);
  EXPECT_EQ(mesh.meshFlags & MeshFlagFaceBacksValid, 0u);
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, VertexColourChangesInvalidateTheStrips) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  MeshDelta d(mesh);
  d.AddMap(0);
  d.Map(0).Set(1, Point3(1, 0, 0));
  d.Apply(mesh);
  EXPECT_NE(mesh.meshFlags & MeshFlagVertexColorChanged, 0u);
  EXPECT_EQ(mesh.mapVerts(0)[1], Point3(1, 0, 0));
  EXPECT_MESH_VALID(mesh);
}

TEST(DeltaApply, PerVertexInvalidationWhenTheHostAsksForIt) {
  for (bool verify : {false, true}) {
    Mesh mesh;
    BuildStrip(mesh, 6);
    mesh.buildNormals();
    MeshDelta d(mesh);
    d.SetVDataNum(0, false);
    d.Move(2, Point3(0, 0, 1));
    VornGraphics::SetVerifyPartialUpdateResult(verify);
    d.Apply(mesh);
    VornGraphics::SetVerifyPartialUpdateResult(false);
    EXPECT_EQ((mesh.meshFlags & MeshFlagPartialNormalUpdate) != 0, verify);
    EXPECT_EQ(mesh.verts[2], Point3(2, 0, 1));
    EXPECT_MESH_VALID(mesh);
  }
}

// A mesh that shares its blocks with another gets its own: the other mesh
// keeps what it had.
TEST(DeltaApply, LeavesAMeshSharingItsBlocksUntouched) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  Mesh other;
  other.ShallowCopy(&mesh, MeshChannelGeom | MeshChannelTopo);
  MeshDelta d(other);
  d.Move(1, Point3(0, 0, 3));
  d.fsel.Set(0);
  d.Apply(other);
  EXPECT_EQ(other.verts[1], Point3(1, 1, 3));
  EXPECT_EQ(mesh.verts[1], Point3(1, 1, 0));
  EXPECT_FALSE(mesh.FaceSel()[0]);
  EXPECT_MESH_VALID(other);
}

// ---- broken meshes ------------------------------------------------------------------------

// A delta recorded on each broken mesh, with every kind of edit, applies
// without reading or writing outside an array, and leaves the counts of the
// selections and vertex data in step; a mesh that was sound stays sound.
TEST(DeltaApply, SurvivesTheAdversarialMeshes) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh mesh;
    c.build(mesh);
    const bool soundBefore = vorn_test::MeshErrorTexts(mesh).empty();
    MeshDelta d(mesh);
    d.AddMap(1);
    if (d.OutVNum() > 1) {
      d.Move(1, Point3(1, 0, 0));
      const DWORD src[2] = {0, UNDEFINED};
      d.VClone(src, 2);
      const Face f = Tri(0, d.OutVNum() - 1, d.OutVNum() - 2);
      d.FCreate(&f, 1);
      d.CreateDefaultMapFaces(1);
      d.VDelete(vorn_test::Bits(d.OutVNum(), {1}));
    }
    if (d.OutFNum() > 1) {
      const DWORD v[3] = {0, 0, 0};
      d.FRemap(0, 0x1, v);
      d.FDelete(vorn_test::Bits(d.OutFNum(), {1}));
    }
    d.Apply(mesh);
    EXPECT_EQ(mesh.VertSel().GetSize(), mesh.numVerts) << c.name;
    EXPECT_EQ(mesh.FaceSel().GetSize(), mesh.numFaces) << c.name;
    for (int vd = 0; vd < mesh.getNumVData(); ++vd)
      if (mesh.vDataSupport(vd)) {
        EXPECT_EQ(mesh.GetVD(vd)->count, mesh.numVerts) << c.name;
      }
    if (soundBefore) {
      EXPECT_MESH_VALID(mesh) << c.name;
    }
  }
}

}  // namespace
