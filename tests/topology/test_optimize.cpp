// Optimisation by edge collapse: which vertices go on small stated meshes
// (the flat grid, the flags, the threshold switches), the progress reports
// and cancels, the recomputed visibility, everything that runs parallel to
// the vertices and faces, and real scanned meshes that must stay closed,
// consistently wound and keep their creases.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "face_data.h"
#include "face_data_doubles.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_shapes.h"
#include "off_mesh.h"
#include "topology/optimize_internal.h"
#include "validator_checks.h"
#include "heap.h"
#include "util_exceptions.h"

namespace {

using vorn_test::BuildMesh;
using vorn_test::TriFace;

// Reports to a log; answers 0 from report number `stopAt` (1-based) on,
// never when stopAt is 0.
class ProgressLog : public MeshOpProgress {
 public:
  void Init(int total) override { log.push_back({'I', total}); }
  int Progress(int p) override {
    log.push_back({'P', p});
    ++reports;
    return stopAt != 0 && reports >= stopAt ? 0 : 1;
  }
  std::vector<std::pair<char, int>> log;
  int reports = 0;
  int stopAt = 0;
};

// A flat grid of n x n vertices (vertex j * n + i at (i, j, 0)), each cell
// split into two faces along its diagonal from (i, j).
void BuildGrid(Mesh& mesh, int n) { vorn_test::BuildQuadGrid(mesh, n, n); }

std::vector<Point3> Positions(const Mesh& mesh) {
  return std::vector<Point3>(static_cast<Point3*>(mesh.verts), static_cast<Point3*>(mesh.verts) + mesh.numVerts);
}

bool HasPosition(const Mesh& mesh, const Point3& p) {
  for (int v = 0; v < mesh.numVerts; ++v)
    if (mesh.verts[v] == p) return true;
  return false;
}

// Directed edges of the faces, as position pairs, with how often each
// occurs.
using PointKey = std::tuple<float, float, float>;
using DirectedEdges = std::map<std::pair<PointKey, PointKey>, int>;
PointKey Key(const Point3& p) { return {p.x, p.y, p.z}; }
DirectedEdges DirectedEdgesOf(const Mesh& mesh) {
  DirectedEdges out;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k)
      ++out[{Key(mesh.verts[mesh.faces[f].v[k]]), Key(mesh.verts[mesh.faces[f].v[(k + 1) % 3]])}];
  return out;
}

// The open directed edges (no face runs the other way), or a text naming
// the first edge that two faces run the same way (a fold or a flipped
// face) or that a face closes on itself.
std::string OpenEdgesOrFault(const Mesh& mesh, std::set<std::pair<PointKey, PointKey>>& open) {
  open.clear();
  for (int f = 0; f < mesh.numFaces; ++f) {
    const DWORD* v = mesh.faces[f].v;
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) return "face " + std::to_string(f) + " is degenerate";
  }
  const DirectedEdges edges = DirectedEdgesOf(mesh);
  for (const auto& [e, count] : edges) {
    if (count > 1) return "a directed edge is used by " + std::to_string(count) + " faces";
    if (edges.find({e.second, e.first}) == edges.end()) open.insert(e);
  }
  return {};
}

// A geodesic sphere with its vertices pushed in and out a little.
void BuildNoisySphere(Mesh& mesh, int frequency, float noise, unsigned seed) {
  vorn_test::BuildGeodesicSphere(mesh, frequency, vorn_test::SphereStyle::Patches);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-noise, noise);
  for (int v = 0; v < mesh.numVerts; ++v) mesh.verts[v] = mesh.verts[v] * (1.0f + d(rng));
}

Mesh Grid3() {
  Mesh mesh;
  BuildGrid(mesh, 3);
  return mesh;
}

// ---- stated cases ---------------------------------------------------------------

TEST(Optimize, AFlatGridLosesOnlyItsCentreWithTheTwoFacesOnTheCollapsedEdge) {
  Mesh mesh = Grid3();
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.numVerts, 8);
  EXPECT_EQ(mesh.numFaces, 6);
  EXPECT_FALSE(HasPosition(mesh, Point3(1, 1, 0)));
  // The kept vertices keep their order, and the result still covers the
  // square, wound as before.
  std::vector<Point3> border;
  for (int v : {0, 1, 2, 3, 5, 6, 7, 8}) border.push_back(Point3(v % 3, v / 3, 0));
  EXPECT_EQ(Positions(mesh), border);
  std::set<std::pair<PointKey, PointKey>> open;
  ASSERT_EQ(OpenEdgesOrFault(mesh, open), "");
  EXPECT_EQ(open.size(), 8u);
  float area = 0.0f;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const DWORD* v = mesh.faces[f].v;
    const Point3 n = (mesh.verts[v[1]] - mesh.verts[v[0]]) ^ (mesh.verts[v[2]] - mesh.verts[v[1]]);
    EXPECT_GT(n.z, 0.0f) << "face " << f;
    area += 0.5f * n.z;
  }
  EXPECT_FLOAT_EQ(area, 4.0f);
}

// Face f of the 3 x 3 grid touches the centre; each case colours the faces
// and says whether the centre goes.
struct FlagCase {
  const char* name;
  DWORD flags;
  std::vector<USHORT> mtls;     // per face; empty: all 0
  std::vector<DWORD> groups;    // per face; empty: all 1
  bool centreGoes;
};

class OptimizeFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(OptimizeFlags, DecideWhetherTheCentreGoes) {
  const FlagCase& c = GetParam();
  Mesh mesh = Grid3();
  for (int f = 0; f < mesh.numFaces; ++f) {
    if (!c.mtls.empty())
      mesh.faces[f].flags = (mesh.faces[f].flags & ~FaceMatIdMask) |
                            (DWORD(c.mtls[static_cast<std::size_t>(f)]) << FaceMatIdShift);
    if (!c.groups.empty()) mesh.faces[f].smGroup = c.groups[static_cast<std::size_t>(f)];
  }
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, c.flags, nullptr);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.numVerts, c.centreGoes ? 8 : 9);
  EXPECT_EQ(mesh.numFaces, c.centreGoes ? 6 : 8);
}

// The grid's faces 2k and 2k + 1 split cell k (cells in rows from (0, 0)).
const std::vector<USHORT> kTwoMaterials = {1, 1, 2, 2, 1, 1, 2, 2};
const std::vector<DWORD> kTwoGroups = {1, 1, 2, 2, 1, 1, 2, 2};
const std::vector<DWORD> kOverlappingGroups = {3, 3, 6, 6, 3, 3, 6, 6};

INSTANTIATE_TEST_SUITE_P(
    Cases, OptimizeFlags,
    testing::Values(FlagCase{"MaterialsIgnoredWithoutTheFlag", 0, kTwoMaterials, {}, true},
                    FlagCase{"TwoMaterialsKeepTheCentre", 0x1, kTwoMaterials, {}, false},
                    FlagCase{"OneMaterialLetsItGo", 0x1, std::vector<USHORT>(8, 5), {}, true},
                    FlagCase{"GroupsIgnoredWithoutTheFlag", 0, {}, kTwoGroups, true},
                    FlagCase{"DisjointGroupsKeepTheCentre", 0x2, {}, kTwoGroups, false},
                    FlagCase{"NoGroupKeepsTheCentre", 0x2, {}, std::vector<DWORD>(8, 0), false},
                    FlagCase{"ASharedBitLetsItGo", 0x2, {}, kOverlappingGroups, true},
                    FlagCase{"BothFlagsBothKinds", 0x3, kTwoMaterials, kOverlappingGroups, false}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(Optimize, TheThresholdsSwitchTheirRulesOffAtZero) {
  // A quality rule no face can meet and an edge limit every edge breaks:
  // each alone keeps the centre; at 0 they are off. A normal threshold of 0
  // lets nothing go (the angle must be below it).
  struct Case {
    float normal, quality, zorEdge;
    int verts;
  };
  for (const Case& c : {Case{0.1f, 0.0f, 0.0f, 8}, Case{0.1f, 2.0f, 0.0f, 9}, Case{0.1f, 0.0f, 0.5f, 9},
                        Case{0.1f, 0.0f, 10.0f, 8}, Case{0.1f, 0.01f, 0.0f, 8}, Case{0.0f, 0.0f, 0.0f, 9}}) {
    Mesh mesh = Grid3();
    mesh.Optimize(c.normal, 0.0f, c.quality, c.zorEdge, 0, nullptr);
    EXPECT_MESH_VALID(mesh);
    EXPECT_EQ(mesh.numVerts, c.verts) << "normal " << c.normal << " quality " << c.quality << " edge " << c.zorEdge;
    EXPECT_EQ(mesh.numFaces, c.verts == 8 ? 6 : 8);
  }
}

TEST(Optimize, AStraightBorderVertexGoesOnlyWithABorderThreshold) {
  // With a border threshold the grid also loses the midpoints of its sides,
  // each onto a neighbour along its side, and the corners stay (their sides
  // meet at a right angle, which 0.5 does not reach).
  Mesh mesh = Grid3();
  mesh.Optimize(0.1f, 0.5f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(mesh);
  for (int v : {0, 2, 6, 8}) EXPECT_TRUE(HasPosition(mesh, Point3(v % 3, v / 3, 0))) << v;
  EXPECT_EQ(mesh.numVerts, 4);
  EXPECT_EQ(mesh.numFaces, 2);
}

TEST(Optimize, AFaceThatWouldTurnOverKeepsItsVertex) {
  // A fan whose apex sits near one side: moving the apex onto the far ring
  // vertex turns the faces beside it over, moving it onto the near ones
  // leaves them flat. Only the second is taken.
  std::vector<Point3> pts = {Point3(0.0f, -0.8f, 0), Point3(-1, -1, 0), Point3(1, -1, 0), Point3(1, 1, 0),
                             Point3(-1, 1, 0)};
  std::vector<TriFace> tris = {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 4}}, {{0, 4, 1}}};
  Mesh mesh;
  BuildMesh(mesh, pts, tris);
  BitArray sel(5);
  sel.Set(0);
  mesh.VertSel() = sel;
  mesh.selLevel = MESH_VERTEX;
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(mesh);
  ASSERT_EQ(mesh.numVerts, 4);
  ASSERT_EQ(mesh.numFaces, 2);
  for (int f = 0; f < 2; ++f) {
    const DWORD* v = mesh.faces[f].v;
    EXPECT_GT(((mesh.verts[v[1]] - mesh.verts[v[0]]) ^ (mesh.verts[v[2]] - mesh.verts[v[1]])).z, 0.0f);
  }
}

TEST(Optimize, ACollapseThatWouldPinchTheSurfaceIsRefused) {
  // A bipyramid over the triangle a, b, c (apexes n and s): the ends of an
  // equator edge share the third equator vertex besides the two apexes on
  // the edge's faces, so merging them would lay faces on each other. Even
  // with a normal threshold that lets any face turn, only collapses that
  // keep every edge between two faces are made, down to the last pair.
  std::vector<Point3> pts = {Point3(1, 0, 0), Point3(-0.5f, 0.87f, 0), Point3(-0.5f, -0.87f, 0), Point3(0, 0, 1),
                             Point3(0, 0, -1)};
  const int a = 0, b = 1, c = 2, n = 3, s = 4;
  std::vector<TriFace> tris = {{{n, a, b}}, {{n, b, c}}, {{n, c, a}}, {{s, b, a}}, {{s, c, b}}, {{s, a, c}}};
  Mesh mesh;
  BuildMesh(mesh, pts, tris);
  mesh.Optimize(3.2f, 0.0f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(mesh);
  std::set<std::pair<PointKey, PointKey>> open;
  EXPECT_EQ(OpenEdgesOrFault(mesh, open), "");
  EXPECT_TRUE(open.empty());
  EXPECT_EQ(mesh.numFaces, 2);
  // The same on a noisy sphere: the result stays a closed surface.
  Mesh sphere;
  BuildNoisySphere(sphere, 12, 0.01f, 3);
  sphere.Optimize(3.0f, 0.0f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(sphere);
  EXPECT_EQ(OpenEdgesOrFault(sphere, open), "");
  EXPECT_TRUE(open.empty());
}

TEST(Optimize, OnlyCandidatesGo) {
  // A 5 x 5 grid with only vertex 12 (the centre) selected at vertex level:
  // the other inner vertices stay.
  Mesh mesh;
  BuildGrid(mesh, 5);
  mesh.selLevel = MESH_VERTEX;
  mesh.VertSel().Set(12);
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.numVerts, 24);
  EXPECT_FALSE(HasPosition(mesh, Point3(2, 2, 0)));
}

TEST(Optimize, TheRunStopsRightAfterTheCollapseThatLeavesTooFewVertices) {
  // With every rule open (a flat grid, any border angle) vertices keep
  // going until the counts stop the run.
  for (int n : {3, 4, 6}) {
    Mesh mesh;
    BuildGrid(mesh, n);
    mesh.Optimize(0.1f, 4.0f, 0.0f, 0.0f, 0, nullptr);
    EXPECT_MESH_VALID(mesh);
    EXPECT_TRUE(mesh.numVerts == 3 || mesh.numFaces < 2) << n << ": " << mesh.numVerts << " " << mesh.numFaces;
    EXPECT_GE(mesh.numVerts, 3) << n;
  }
}

// ---- progress --------------------------------------------------------------------

TEST(Optimize, ReportsEveryTenthVertexOfEveryPass) {
  Mesh mesh;
  BuildGrid(mesh, 5);  // 25 vertices
  ProgressLog progress;
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0, &progress);
  EXPECT_MESH_VALID(mesh);
  // The first pass removes the inner vertices it can, a later pass finds
  // nothing more; each pass reports 0, 10 and 20 after its Init.
  const std::vector<std::pair<char, int>> pass = {{'I', 25}, {'P', 0}, {'P', 10}, {'P', 20}};
  ASSERT_GE(progress.log.size(), 2 * pass.size());
  ASSERT_EQ(progress.log.size() % pass.size(), 0u);
  for (std::size_t i = 0; i < progress.log.size(); ++i) EXPECT_EQ(progress.log[i], pass[i % pass.size()]) << i;
  EXPECT_LT(mesh.numVerts, 25);
}

TEST(Optimize, ACancelAtTheFirstReportCollapsesNothingButStillFinishes) {
  Mesh mesh = Grid3();
  for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].flags &= ~FaceEdgeVisAll;
  ProgressLog progress;
  progress.stopAt = 1;
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0x4, &progress);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(progress.log, (std::vector<std::pair<char, int>>{{'I', 9}, {'P', 0}}));
  EXPECT_EQ(mesh.numVerts, 9);
  EXPECT_EQ(mesh.numFaces, 8);
  // The final phase ran: the open edges were made visible.
  int visible = 0;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (int k = 0; k < 3; ++k) visible += (mesh.faces[f].flags & (1u << k)) ? 1 : 0;
  EXPECT_EQ(visible, 8);
}

TEST(Optimize, ACancelAtAnyReportLeavesASoundClosedMesh) {
  Mesh base;
  BuildNoisySphere(base, 12, 0.002f, 7);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> step(1, 300);
  for (int trial = 0; trial < 8; ++trial) {
    Mesh mesh;
    mesh = base;
    ProgressLog progress;
    progress.stopAt = trial == 0 ? 2 : step(rng);
    mesh.Optimize(0.2f, 0.0f, 0.0f, 0.0f, 0, &progress);
    EXPECT_MESH_VALID(mesh) << "cancelled at report " << progress.stopAt;
    std::set<std::pair<PointKey, PointKey>> open;
    EXPECT_EQ(OpenEdgesOrFault(mesh, open), "") << progress.stopAt;
    EXPECT_TRUE(open.empty()) << progress.stopAt;
    EXPECT_LE(mesh.numFaces, base.numFaces);
    EXPECT_EQ(mesh.numFaces, 2 * mesh.numVerts - 4);
    if (trial == 0) {
      EXPECT_LT(mesh.numFaces, base.numFaces);  // report 2 comes after ten vertices
    }
  }
}

// ---- visibility ------------------------------------------------------------------

TEST(Optimize, VisibilityFollowsTheAnglesBetweenTheResultsFaces) {
  // A 4 x 4 grid folded along x = 1 by a right angle: the faces on either
  // side are coplanar, the fold is a crease. Every edge starts visible, or
  // every edge hidden.
  for (bool visible : {true, false}) {
    Mesh mesh;
    BuildGrid(mesh, 4);
    for (int v = 0; v < mesh.numVerts; ++v) {
      Point3& p = mesh.verts[v];
      if (p.x > 1.0f) p = Point3(1.0f, p.y, 1.0f - p.x);
    }
    for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].setEdgeVisFlags(visible, visible, visible);
    mesh.Optimize(0.01f, 0.0f, 0.0f, 0.0f, 0x4, nullptr);
    EXPECT_MESH_VALID(mesh);
    EXPECT_LT(mesh.numVerts, 16);
    AdjEdgeList adj(mesh);
    int open = 0, crease = 0;
    const auto vis = [&](const MEdge& e, int side) {
      return (mesh.faces[e.f[side]].flags & (1u << e.EdgeIndex(mesh.faces, side))) != 0;
    };
    for (int i = 0; i < adj.edges.Count(); ++i) {
      const MEdge& e = adj.edges[i];
      ASSERT_NE(e.f[0], UNDEFINED);
      if (e.f[1] == UNDEFINED) {
        EXPECT_TRUE(vis(e, 0)) << "open edge " << e.v[0] << "-" << e.v[1];
        ++open;
        continue;
      }
      // Coplanar neighbours hide their edge; the crease keeps what it had.
      const auto onFold = [&](DWORD v) { return mesh.verts[v].x == 1.0f && mesh.verts[v].z == 0.0f; };
      const bool onCrease = onFold(e.v[0]) && onFold(e.v[1]);
      crease += onCrease ? 1 : 0;
      const bool want = onCrease && visible;
      EXPECT_EQ(vis(e, 0), want) << i;
      EXPECT_EQ(vis(e, 1), want) << i;
    }
    EXPECT_EQ(open, 12);
    EXPECT_GE(crease, 1);
  }
}

// ---- what runs parallel to the vertices and faces -------------------------------

// The 3 x 3 grid with vertex data channel 0 holding 10 v, vertex flags v,
// planar map channels 1 and -1, a map channel 2 with three map vertices of
// its own per face, specified normals (corner 0 of face f names normal f), a
// face-data channel holding 100 f, and selections.
class OptimizeOnAGrid : public ::testing::Test {
 protected:
  static inline const Class_ID kChannelId{0x1357, 0x2468};

  void SetUp() override {
    BuildGrid(mesh, 3);
    for (int mp : {-1, 1}) {
      mesh.setMapSupport(mp, 1);
      mesh.MakeMapPlanar(mp);
    }
    mesh.setNumMaps(3, 1);
    mesh.setMapSupport(2, 1);
    mesh.setNumMapVerts(2, 24);
    mesh.setNumMapFaces(2, 8);
    for (int f = 0; f < 8; ++f)
      for (int k = 0; k < 3; ++k) {
        mesh.mapFaces(2)[f].t[k] = DWORD(3 * f + k);
        mesh.mapVerts(2)[3 * f + k] = Point3(f, k, 0);
      }
    mesh.setVDataSupport(0, 1);
    for (int v = 0; v < 9; ++v) {
      static_cast<float*>(mesh.GetVD(0)->data)[v] = 10.0f * v;
      mesh.vertFlags[v] = v;
    }
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    spec->SetNumFaces(8);
    spec->SetNumNormals(8);
    for (int f = 0; f < 8; ++f) spec->faces[f].SpecifyNormalID(0, f);
    auto* mgr = static_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE_ID));
    std::vector<int> values;
    for (int f = 0; f < 8; ++f) values.push_back(100 * f);
    channel = new vorn_test::RecordingFaceDataChannel(kChannelId, "c", &log, values);
    ASSERT_TRUE(mgr->AddFaceDataChan(channel));
    for (int v : {3, 4, 8}) mesh.VertSel().Set(v);
    mesh.VertHide().Set(5);
    for (int f = 0; f < 8; ++f) mesh.FaceSel().Set(f, f % 2);
    for (int e = 0; e < 24; e += 4) mesh.EdgeSel().Set(e);
    before.DeepCopy(&mesh, MeshChannelAll);
  }

  static vorn_test::RecordingFaceDataChannel* ChannelOf(Mesh& m) {
    auto* mgr = static_cast<IFaceDataMgr*>(m.GetInterface(FACEDATAMGR_INTERFACE_ID));
    return dynamic_cast<vorn_test::RecordingFaceDataChannel*>(mgr->GetFaceDataChan(kChannelId));
  }

  void Optimize() { mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0, nullptr); }

  // The old faces that were kept, in order: for the vertex t the centre
  // (vertex 4) went onto, the old faces with 4 read as t that are not
  // degenerate are the result's faces. Empty when no t explains the result.
  std::vector<int> KeptFaces() const {
    for (DWORD t = 0; t < 9; ++t) {
      if (t == 4) continue;
      std::vector<int> kept;
      bool same = true;
      for (int old = 0; old < before.numFaces && same; ++old) {
        DWORD v[3];
        for (int k = 0; k < 3; ++k) v[k] = before.faces[old].v[k] == 4 ? t : before.faces[old].v[k];
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) continue;
        const int f = static_cast<int>(kept.size());
        if (f >= mesh.numFaces) {
          same = false;
          break;
        }
        for (int k = 0; k < 3; ++k) same = same && before.verts[v[k]] == mesh.verts[mesh.faces[f].v[k]];
        kept.push_back(old);
      }
      if (same && static_cast<int>(kept.size()) == mesh.numFaces) return kept;
    }
    return {};
  }

  std::vector<std::string> log;  // outlives the mesh, whose channel writes to it
  Mesh mesh;
  Mesh before;
  vorn_test::RecordingFaceDataChannel* channel = nullptr;
};

TEST_F(OptimizeOnAGrid, VertexDataFlagsAndSetsFollowTheKeptVertices) {
  Optimize();
  EXPECT_MESH_VALID(mesh);
  ASSERT_EQ(mesh.numVerts, 8);
  const int keptVerts[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  ASSERT_EQ(mesh.GetVD(0)->count, 8);
  const float* data = static_cast<const float*>(mesh.GetVD(0)->data);
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(data[v], 10.0f * keptVerts[v]);
    EXPECT_EQ(mesh.vertFlags[v], keptVerts[v]);
    EXPECT_EQ(mesh.VertSel()[v], keptVerts[v] == 3 || keptVerts[v] == 8) << v;
    EXPECT_EQ(mesh.VertHide()[v], keptVerts[v] == 5) << v;
  }
  EXPECT_EQ(mesh.VertSel().GetSize(), 8);
}

TEST_F(OptimizeOnAGrid, MapFacesNormalsFaceDataAndSetsFollowTheKeptFaces) {
  Optimize();
  EXPECT_MESH_VALID(mesh);
  ASSERT_EQ(mesh.numFaces, 6);
  const std::vector<int> kept = KeptFaces();
  ASSERT_EQ(kept.size(), 6u);
  // Map faces are those of the kept faces; map vertices that only the two
  // deleted faces used go from channel 2 (renumbered), and the planar maps,
  // whose vertices kept faces still use, keep all nine.
  for (int mp : {-1, 1}) {
    ASSERT_EQ(mesh.getNumMapFaces(mp), 6) << mp;
    EXPECT_EQ(mesh.getNumMapVerts(mp), 9) << mp;
    for (int f = 0; f < 6; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.mapFaces(mp)[f].t[k], before.mapFaces(mp)[kept[f]].t[k]) << mp;
  }
  ASSERT_EQ(mesh.getNumMapVerts(2), 18);
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.mapVerts(2)[mesh.mapFaces(2)[f].t[k]], Point3(kept[f], k, 0)) << f;
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_EQ(spec->numFaces, 6);
  std::vector<int> values;
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(spec->faces[f].normalId[0], kept[f]);
    EXPECT_EQ(mesh.FaceSel()[f], kept[f] % 2) << f;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.EdgeSel()[3 * f + k], (3 * kept[f] + k) % 4 == 0) << f;
    values.push_back(100 * kept[f]);
  }
  EXPECT_EQ(channel->values, values);
}

TEST_F(OptimizeOnAGrid, TheCachesAreInvalidated) {
  mesh.buildNormals();
  mesh.buildBoundingBox();
  Optimize();
  EXPECT_TRUE(mesh.meshFlags & MeshFlagFaceNormalsInvalid);
  mesh.buildNormals();
  ASSERT_NE(mesh.getFaceNormalPtr(5), nullptr);
  EXPECT_EQ(mesh.getFaceNormalPtr(5)->z, 1.0f);
  EXPECT_MESH_VALID(mesh);
}

TEST_F(OptimizeOnAGrid, LeavesAMeshThatSharesItsBlocksAsItWas) {
  Mesh other;
  other.ShallowCopy(&mesh, MeshChannelAll);
  Optimize();
  EXPECT_EQ(mesh.numFaces, 6);
  EXPECT_EQ(other.numFaces, 8);
  EXPECT_EQ(other.numVerts, 9);
  for (int f = 0; f < 8; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(other.faces[f].v[k], before.faces[f].v[k]);
  EXPECT_EQ(Positions(other), Positions(before));
  EXPECT_EQ(other.getNumMapFaces(2), 8);
  EXPECT_EQ(other.getNumMapVerts(2), 24);
  EXPECT_EQ(other.GetVD(0)->count, 9);
  EXPECT_EQ(other.VertSel()[4], 1);
  EXPECT_EQ(other.GetSpecifiedNormals()->numFaces, 8);
  EXPECT_EQ(ChannelOf(other)->values.size(), 8u);
  EXPECT_MESH_VALID(other);
  EXPECT_MESH_VALID(mesh);
}

TEST_F(OptimizeOnAGrid, RunningOutOfMemoryAtAnyStepLeavesASoundMesh) {
  int failures = 0;
  for (int n = 1;; ++n) {
    Mesh work;
    work = mesh;
    VornSDK::Testing::FailNthAllocation(n);
    try {
      work.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0x4, nullptr);
      VornSDK::Testing::ClearAllocationFailure();
      EXPECT_EQ(work.numVerts, 8);
      EXPECT_MESH_VALID(work);
      break;
    } catch (const UtilOutOfMemoryException&) {
      ++failures;
      EXPECT_MESH_VALID(work) << "allocation " << n;
    }
  }
  EXPECT_GT(failures, 10);
}

TEST(Optimize, DegenerateAndIllegalFacesGoFirst) {
  Mesh mesh = Grid3();
  mesh.setNumFaces(10, 1);
  mesh.faces[8] = Face{{1, 1, 2}, 1, FaceEdgeVisAll};
  mesh.faces[9] = Face{{1, 2, 40}, 1, FaceEdgeVisAll};
  mesh.Optimize(0.1f, 0.0f, 0.0f, 0.0f, 0, nullptr);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.numVerts, 8);
  EXPECT_EQ(mesh.numFaces, 6);
}

TEST(Optimize, AMeshWithoutFacesOrVerticesIsLeftAlone) {
  Mesh empty;
  empty.Optimize(0.1f, 0.1f, 0.0f, 0.0f, 0x7, nullptr);
  EXPECT_EQ(empty.numVerts, 0);
  Mesh points;
  points.setNumVerts(5);
  ProgressLog progress;
  points.Optimize(0.1f, 0.1f, 0.0f, 0.0f, 0x7, &progress);
  EXPECT_EQ(points.numVerts, 5);
  EXPECT_TRUE(progress.log.empty());
  EXPECT_MESH_VALID(points);
}

TEST(Optimize, SurvivesEveryAdversarialMesh) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    for (DWORD flags : {0u, 0x7u}) {
      Mesh mesh;
      c.build(mesh);
      mesh.Optimize(0.5f, 0.5f, 0.0f, 0.0f, flags, nullptr);
      // Whatever was broken, the faces left name vertices and have three.
      for (int f = 0; f < mesh.numFaces; ++f)
        for (DWORD v : mesh.faces[f].v) EXPECT_LT(v, static_cast<DWORD>(mesh.numVerts)) << c.name;
      if (vorn_test::MeshErrorTexts(mesh).empty()) continue;
      // Only a flaw the input had may remain.
      Mesh input;
      c.build(input);
      EXPECT_FALSE(vorn_test::MeshErrorTexts(input).empty()) << c.name << "\n" << vorn_test::MeshErrorReport(mesh);
    }
  }
}

// ---- the shortcuts ----------------------------------------------------------------

// The optimiser judges a face once per test and most normal angles by their
// cosines; the plain reading judges each face at both of its edges and
// computes every arc cosine. Both give the same mesh, also for thresholds
// near where many faces sit and above the range of the shortcut.
TEST(Optimize, TheShortcutsGiveThePlainResult) {
  std::vector<std::pair<std::string, Mesh*>> meshes;
  Mesh sphere, bunny, fandisk;
  BuildNoisySphere(sphere, 20, 0.003f, 9);
  meshes.push_back({"sphere", &sphere});
  for (auto [file, mesh] : {std::pair{"bunny00.off", &bunny}, std::pair{"fandisk.off", &fandisk}}) {
    const std::string path = vorn_test::SampleMeshPath(file);
    if (!path.empty() && vorn_test::LoadOffMesh(path, *mesh).empty()) meshes.push_back({file, mesh});
  }
  for (const auto& [name, source] : meshes) {
    for (float thresh : {0.02f, 0.2f, 1.2f, 2.0f}) {
      for (DWORD flags : {0u, 0x4u}) {
        Mesh fast, plain;
        fast = *source;
        plain = *source;
        VornMeshDetail::RunOptimize(fast, thresh, 0.1f, 0.0f, 0.0f, flags, nullptr, true);
        VornMeshDetail::RunOptimize(plain, thresh, 0.1f, 0.0f, 0.0f, flags, nullptr, false);
        const std::string what = name + " at " + std::to_string(thresh);
        ASSERT_EQ(fast.numFaces, plain.numFaces) << what;
        ASSERT_EQ(Positions(fast), Positions(plain)) << what;
        for (int f = 0; f < fast.numFaces; ++f) {
          const Face &a = fast.faces[f], &b = plain.faces[f];
          ASSERT_TRUE(a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.flags == b.flags) << what;
        }
      }
    }
  }
}

// ---- real scanned meshes ---------------------------------------------------------

struct ScanCase {
  const char* file;
  DWORD flags;
  float normalThresh;
};

class OptimizeScans : public testing::TestWithParam<ScanCase> {};

TEST_P(OptimizeScans, StayClosedWoundAlikeAndKeepTheirCreases) {
  const ScanCase& c = GetParam();
  const std::string path = vorn_test::SampleMeshPath(c.file);
  if (path.empty()) GTEST_SKIP() << "built without the sample meshes";
  Mesh mesh;
  ASSERT_EQ(vorn_test::LoadOffMesh(path, mesh), "");
  const float crease = 0.5f;
  if (c.flags & 0x2) mesh.AutoSmooth(crease, 0, 0);
  std::set<std::pair<PointKey, PointKey>> openBefore, openAfter;
  ASSERT_EQ(OpenEdgesOrFault(mesh, openBefore), "");
  // The vertices on a crease: between faces of groups without a shared bit.
  std::set<PointKey> creaseVerts;
  if (c.flags & 0x2) {
    AdjEdgeList adj(mesh);
    for (int i = 0; i < adj.edges.Count(); ++i) {
      const MEdge& e = adj.edges[i];
      if (e.f[1] != UNDEFINED && (mesh.faces[e.f[0]].smGroup & mesh.faces[e.f[1]].smGroup) == 0)
        for (DWORD v : e.v) creaseVerts.insert(Key(mesh.verts[v]));
    }
    ASSERT_FALSE(creaseVerts.empty());
  }
  const int facesBefore = mesh.numFaces;
  mesh.Optimize(c.normalThresh, 0.0f, 0.0f, 0.0f, c.flags, nullptr);
  EXPECT_MESH_VALID(mesh);
  EXPECT_LT(mesh.numFaces, facesBefore);
  EXPECT_EQ(OpenEdgesOrFault(mesh, openAfter), "");
  EXPECT_EQ(openAfter, openBefore);
  std::set<PointKey> keptVerts;
  for (int v = 0; v < mesh.numVerts; ++v) keptVerts.insert(Key(mesh.verts[v]));
  int creaseVertsGone = 0;
  for (const PointKey& p : creaseVerts) creaseVertsGone += keptVerts.count(p) == 0 ? 1 : 0;
  EXPECT_EQ(creaseVertsGone, 0) << "of " << creaseVerts.size();
}

INSTANTIATE_TEST_SUITE_P(Meshes, OptimizeScans,
                         testing::Values(ScanCase{"bunny00.off", 0, 0.05f}, ScanCase{"bunny00.off", 0, 0.3f},
                                         ScanCase{"fandisk.off", 0, 0.05f}, ScanCase{"fandisk.off", 0x2, 0.05f},
                                         ScanCase{"fandisk.off", 0x2, 0.3f}),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           return name + (info.param.flags & 0x2 ? "_smoothing" : "") +
                                  (info.param.normalThresh > 0.1f ? "_coarse" : "_fine");
                         });

}  // namespace
