// Edge chamfer, vertex chamfer and chamfer move: the topology they record on
// small fixtures worked out by hand (copies, caps, corner splits, strips,
// gaps), the slide directions and limits, closed inputs staying closed, the
// move by growing amounts, the map channels, chamfer data that does not fit
// the mesh, and the broken meshes. Every result goes through the validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "adjacency.h"
#include "adversarial_meshes.h"
#include "delta_checks.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_delta.h"
#include "mesh_shapes.h"
#include "mesh_temp_data.h"
#include "validator_checks.h"

namespace {

using vorn_test::AdversarialMeshes;
using vorn_test::BuildCube;
using vorn_test::BuildGeodesicSphere;
using vorn_test::BuildMesh;
using vorn_test::BuildQuadGrid;
using vorn_test::DeltaInvariantViolation;
using vorn_test::SphereStyle;

// ---- fixtures ------------------------------------------------------------------------

void BuildOctahedron(Mesh& m) {
  BuildMesh(m,
            {Point3(1, 0, 0), Point3(-1, 0, 0), Point3(0, 1, 0), Point3(0, -1, 0), Point3(0, 0, 1), Point3(0, 0, -1)},
            {{{0, 2, 4}}, {{2, 1, 4}}, {{1, 3, 4}}, {{3, 0, 4}}, {{2, 0, 5}}, {{1, 2, 5}}, {{3, 1, 5}}, {{0, 3, 5}}});
}

// The map value of a point on the texture channels of the mapped grid: an
// affine function of the position, so a map vertex that follows its corner
// keeps it.
Point3 Planar(const Point3& p) { return Point3(0.25f * p.x + 0.1f, 0.5f * p.y - 0.2f, 0.0f); }

// A 5 x 4 grid of quads with colours on channel 0 (one map vertex per
// vertex), channel 1 planar with one map vertex per vertex, channel 2 planar
// with three map vertices of its own per face (a seam along every edge), and
// an illumination channel -1.
void BuildMappedGrid(Mesh& m) {
  BuildQuadGrid(m, 5, 4);
  const int nv = m.numVerts, nf = m.numFaces;
  m.setNumMaps(3, 1);
  for (int mp : {-1, 0, 1}) {
    m.setMapSupport(mp, 1);
    m.setNumMapVerts(mp, nv);
    m.setNumMapFaces(mp, nf);
    for (int v = 0; v < nv; ++v)
      m.mapVerts(mp)[v] = mp == 1 ? Planar(m.verts[v]) : Point3(0.05f * v, 1.0f - 0.05f * v, 0.5f);
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) m.mapFaces(mp)[f].t[k] = m.faces[f].v[k];
  }
  m.setMapSupport(2, 1);
  m.setNumMapVerts(2, 3 * nf);
  m.setNumMapFaces(2, nf);
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) {
      m.mapFaces(2)[f].t[k] = static_cast<DWORD>(3 * f + k);
      m.mapVerts(2)[3 * f + k] = Planar(m.verts[m.faces[f].v[k]]);
    }
  m.InvalidateTopologyCache();
}

struct Shape {
  const char* name;
  void (*build)(Mesh&);
  bool closed;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"cube", [](Mesh& m) { BuildCube(m, true); }, true},
      {"octahedron", BuildOctahedron, true},
      {"mapped grid", BuildMappedGrid, false},
      {"sphere", [](Mesh& m) { BuildGeodesicSphere(m, 3, SphereStyle::Patches); }, true},
      {"every channel",
       [](Mesh& m) {
         static std::vector<std::string> log;  // outlives every mesh of the run
         vorn_test::BuildEveryChannelMesh(m, &log);
       },
       false},
  };
  return shapes;
}

// ---- checks ----------------------------------------------------------------------------

// The first edge of a closed surface that is not used exactly once in each
// direction, or "" when every edge is.
std::string OpenEdge(const Mesh& m) {
  std::map<std::pair<DWORD, DWORD>, int> directed;
  for (int f = 0; f < m.numFaces; ++f)
    for (int j = 0; j < 3; ++j) ++directed[{m.faces[f].v[j], m.faces[f].v[(j + 1) % 3]}];
  for (const auto& [e, n] : directed) {
    auto back = directed.find({e.second, e.first});
    if (n != 1 || back == directed.end() || back->second != 1)
      return "edge " + std::to_string(e.first) + "-" + std::to_string(e.second) + " used " + std::to_string(n) +
             " times, back " + std::to_string(back == directed.end() ? 0 : back->second);
  }
  return "";
}

Point3 FaceNormal(const Mesh& m, int f) {
  const Face& face = m.faces[f];
  return (m.verts[face.v[1]] - m.verts[face.v[0]]) ^ (m.verts[face.v[2]] - m.verts[face.v[0]]);
}

// `in` with `d` applied.
void ApplyTo(const Mesh& in, MeshDelta& d, Mesh& out) {
  out = in;
  d.Apply(out);
}

// The chamfered mesh moved by `amount`.
void Moved(Mesh& chamfered, MeshChamferData& data, float amount, Mesh& out) {
  MeshDelta mv(chamfered);
  mv.ChamferMove(chamfered, data, amount, nullptr);
  EXPECT_EQ(DeltaInvariantViolation(mv), "");
  ApplyTo(chamfered, mv, out);
}

float LargestLimit(const MeshChamferData& data) {
  float hi = 0.0f;
  for (int i = 0; i < data.vmax.Count(); ++i) hi = std::max(hi, data.vmax[i]);
  return hi;
}

float SmallestLimit(const MeshChamferData& data) {
  float lo = 0.0f;
  for (int i = 0; i < data.vmax.Count(); ++i)
    if (data.vmax[i] > 0.0f && (lo == 0.0f || data.vmax[i] < lo)) lo = data.vmax[i];
  return lo;
}

// The smallest inradius of the faces of `m`: an edge chamfer of all three
// edges of a face moves its three corners in by the amount, and they meet
// at the centre of the face's inscribed circle.
float SmallestInradius(const Mesh& m) {
  float lo = 1e30f;
  for (int f = 0; f < m.numFaces; ++f) {
    const Point3* p = m.verts;
    const Face& face = m.faces[f];
    const float perimeter =
        Length(p[face.v[1]] - p[face.v[0]]) + Length(p[face.v[2]] - p[face.v[1]]) + Length(p[face.v[0]] - p[face.v[2]]);
    lo = std::min(lo, FaceNormal(m, f).Length() / perimeter);
  }
  return lo;
}

// Moves `chamfered` (the applied chamfer) by growing amounts: up to twice
// the largest limit every position stays finite and the result sound, and
// up to `flipFree` no face that has an area at a small amount turns over.
void ExpectGrowsCleanly(Mesh& chamfered, MeshChamferData& data, float flipFree) {
  const float top = LargestLimit(data);
  ASSERT_GT(top, 0.0f);
  ASSERT_GT(flipFree, 0.0f);
  Mesh start;
  Moved(chamfered, data, 0.01f * flipFree, start);
  for (float part : {0.25f, 0.5f, 0.75f, 1.0f, 2.0f}) {
    SCOPED_TRACE("amount " + std::to_string(part) + " of the largest limit");
    Mesh moved;
    Moved(chamfered, data, part * top, moved);
    EXPECT_MESH_VALID(moved);
    for (int v = 0; v < moved.numVerts; ++v)
      ASSERT_TRUE(std::isfinite(moved.verts[v].x) && std::isfinite(moved.verts[v].y) && std::isfinite(moved.verts[v].z))
          << "vertex " << v;
  }
  for (float part : {0.25f, 0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE("amount " + std::to_string(part * flipFree));
    Mesh moved;
    Moved(chamfered, data, part * flipFree, moved);
    int flipped = 0;
    for (int f = 0; f < moved.numFaces; ++f) {
      const Point3 n0 = FaceNormal(start, f);
      if (n0.LengthSquared() < 1e-12f) continue;
      if (n0.DotProd(FaceNormal(moved, f)) < 0.0f) ++flipped;
    }
    EXPECT_EQ(flipped, 0);
  }
}

BitArray AllBits(int n) {
  BitArray b(n);
  b.SetAll();
  return b;
}

// The edge-selection bit of the edge between a and b in the first face that
// has it.
int EdgeBit(const Mesh& m, DWORD a, DWORD b) {
  for (int f = 0; f < m.numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      const DWORD p = m.faces[f].v[k], q = m.faces[f].v[(k + 1) % 3];
      if ((p == a && q == b) || (p == b && q == a)) return 3 * f + k;
    }
  return -1;
}

// The output vertices of `d` that are `v` or a clone of it.
std::vector<DWORD> CopiesOf(const MeshDelta& d, DWORD v) {
  std::vector<DWORD> out{v};
  for (int k = 0; k < d.vClone.Count(); ++k)
    if (d.vClone[k].vid == v) out.push_back(d.vnum + static_cast<DWORD>(k));
  return out;
}

// (direction, limit) of each copy, rounded, sorted: what a vertex's copies
// do, whatever the numbering of the clones.
std::multiset<std::string> Slides(const MeshChamferData& data, const std::vector<DWORD>& copies) {
  std::multiset<std::string> out;
  for (DWORD c : copies) {
    const Point3 d = data.vdir[static_cast<int>(c)];
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3g %.3g %.3g) %.3g", d.x + 0.0f, d.y + 0.0f, d.z + 0.0f,
                  data.vmax[static_cast<int>(c)]);
    out.insert(buf);
  }
  return out;
}

// Chamfers the vertices `verts` of a 5 x 5 grid of quads (vertex 5j + i at
// (i, j)) into `d` and `data`.
void ChamferGridVertices(Mesh& m, MeshDelta& d, MeshChamferData& data, std::initializer_list<int> verts) {
  BuildQuadGrid(m, 5, 5);
  d.InitToMesh(m);
  BitArray set(m.numVerts);
  for (int v : verts) set.Set(v);
  d.ChamferVertices(m, set, data, nullptr);
}

// ---- edge chamfer ----------------------------------------------------------------------

TEST(ChamferEdges, AnEmptySetResetsTheDeltaAndSizesTheData) {
  Mesh m;
  BuildCube(m, true);
  MeshDelta d(m);
  d.Move(3, Point3(1, 0, 0));
  MeshChamferData data;
  data.setNumVerts(2, false);
  d.ChamferEdges(m, BitArray(36), data, nullptr);
  EXPECT_EQ(d.vMove.Count(), 0);
  EXPECT_EQ(d.fCreate.Count(), 0);
  ASSERT_EQ(data.vdir.Count(), 8);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(data.vmax[v], 0.0f);
}

TEST(ChamferEdges, AnOpenEdgeIsNeverChamfered) {
  Mesh m;
  BuildQuadGrid(m, 4, 4);
  const int bit = EdgeBit(m, 1, 2);  // along the bottom border
  BitArray set(3 * m.numFaces);
  set.Set(bit);
  MeshDelta d(m);
  MeshChamferData data;
  d.ChamferEdges(m, set, data, nullptr);
  EXPECT_FALSE(d.esel[bit]);
  EXPECT_EQ(d.vClone.Count(), 0);
  EXPECT_EQ(d.fCreate.Count(), 0);
  EXPECT_EQ(DeltaInvariantViolation(d), "");
}

// One interior edge of a 5 x 5 grid of quads, between vertex 12 at (2, 2)
// and vertex 13 at (3, 2). Round 12 the fan is E (chosen), NE (diagonal),
// N, W, SW (diagonal), S: the region from E across N to W keeps 12 and
// slides north; W and S each start a clone, sliding west and south; the
// region between W and S is split at the SW diagonal, which gets a strip
// triangle. Round 13 the same with E, N and S: 13 slides east and the clones
// north and south, and the NE diagonal is split. Each end gets one cap, the
// faces at 12 between N and W and at 13 between S and E are split at that
// corner, and the edge becomes a strip of two triangles.
TEST(ChamferEdges, OneEdgeOfAGridOfQuads) {
  Mesh m;
  BuildQuadGrid(m, 5, 5);
  BitArray set(3 * m.numFaces);
  set.Set(EdgeBit(m, 12, 13));
  MeshDelta d(m);
  MeshChamferData data;
  d.ChamferEdges(m, set, data, nullptr);
  ASSERT_EQ(DeltaInvariantViolation(d), "");

  const std::vector<DWORD> at12 = CopiesOf(d, 12), at13 = CopiesOf(d, 13);
  EXPECT_EQ(at12.size(), 3u);
  EXPECT_EQ(at13.size(), 3u);
  EXPECT_EQ(d.vClone.Count(), 4);
  EXPECT_EQ(Slides(data, at12), (std::multiset<std::string>{"(-1 0 0) 1", "(0 -1 0) 1", "(0 1 0) 1"}));
  EXPECT_EQ(Slides(data, at13), (std::multiset<std::string>{"(0 -1 0) 1", "(0 1 0) 1", "(1 0 0) 1"}));

  // caps, corner splits, strips
  ASSERT_EQ(d.fCreate.Count(), 8);
  auto corners = [&](int k) {
    std::set<DWORD> s(d.fCreate[k].face.v, d.fCreate[k].face.v + 3);
    return s;
  };
  EXPECT_EQ(corners(0), std::set<DWORD>(at12.begin(), at12.end()));
  EXPECT_EQ(corners(1), std::set<DWORD>(at13.begin(), at13.end()));
  EXPECT_EQ(d.fCreate[2].sourceFace, 15u);  // (8, 14, 13), split at 13 between S and E
  EXPECT_EQ(d.fCreate[3].sourceFace, 18u);  // (11, 12, 17), split at 12 between N and W
  // The chosen edge is made visible in both its faces, (12, 13, 18) and
  // (7, 13, 12); each split face hides its edge opposite the split corner.
  ASSERT_EQ(d.fChange.Count(), 4);
  const DWORD changes[4][3] = {{13, 0x2, 0x2}, {15, 0x2, 0}, {18, 0x1, 0}, {20, 0x1, 0x1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(d.fChange[k].fid, changes[k][0]);
    EXPECT_EQ(d.fChange[k].flags, changes[k][1]);
    EXPECT_EQ(d.fChange[k].val, changes[k][2]);
  }
  // The strips come in edge order; the two of the chosen edge carry its
  // selection on their long side.
  int selectedStrips = 0;
  for (int k = 4; k < 8; ++k) {
    const DWORD of = d.fnum + static_cast<DWORD>(k);
    selectedStrips += d.esel[static_cast<int>(3 * of + 2)] ? 1 : 0;
  }
  EXPECT_EQ(selectedStrips, 2);

  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
  EXPECT_EQ(out.numVerts, 29);
  EXPECT_EQ(out.numFaces, m.numFaces + 8);
  ExpectGrowsCleanly(out, data, SmallestLimit(data));
}

// Vertex 7 at (2, 1) of a 5 x 4 grid with its N and S edges made invisible:
// of its breaks only W lies opposite the chosen edge E. The sine between
// them is 0, bounded below by 0.0001: 7 is not split, but slides west at
// 10000 per unit of amount with a limit of 0.0001, so it stops after the
// length of its W edge. A vertex whose only break is the chosen edge is not
// touched at all.
TEST(ChamferEdges, AFlatCornerSlidesTenThousandTimesFaster) {
  Mesh m;
  BuildQuadGrid(m, 5, 4);
  auto hide = [&](DWORD a, DWORD b) {
    for (int f = 0; f < m.numFaces; ++f)
      for (int k = 0; k < 3; ++k) {
        const DWORD p = m.faces[f].v[k], q = m.faces[f].v[(k + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) m.faces[f].flags &= ~(1u << k);
      }
  };
  hide(7, 12);
  hide(7, 2);
  BitArray set(3 * m.numFaces);
  set.Set(EdgeBit(m, 7, 8));
  MeshDelta d(m);
  MeshChamferData data;
  d.ChamferEdges(m, set, data, nullptr);
  EXPECT_EQ(CopiesOf(d, 7).size(), 1u);
  EXPECT_NEAR(data.vdir[7].x, -10000.0f, 1.0f);
  EXPECT_EQ(data.vdir[7].y, 0.0f);
  EXPECT_NEAR(data.vmax[7], 0.0001f, 1e-8f);
  EXPECT_EQ(CopiesOf(d, 8).size(), 3u);
  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
  Mesh moved;
  Moved(out, data, 0.5f, moved);
  EXPECT_NEAR(moved.verts[7].x, 1.0f, 1e-3f);  // (2, 1) slid the whole way to (1, 1)

  // Now W is invisible too: the chosen edge is 7's only break, and 7 is
  // neither split nor given a slide. The data keeps what the last chamfer
  // wrote for a vertex this one does not place; fresh data has limit 0.
  hide(7, 6);
  d.ChamferEdges(m, set, data, nullptr);
  EXPECT_EQ(CopiesOf(d, 7).size(), 1u);
  EXPECT_NEAR(data.vmax[7], 0.0001f, 1e-8f);
  MeshChamferData fresh;
  d.ChamferEdges(m, set, fresh, nullptr);
  EXPECT_EQ(fresh.vmax[7], 0.0f);
  EXPECT_EQ(fresh.vdir[7].x, 0.0f);
}

// The faces of a chamfered sphere that are split at two or three of their
// corners: with random edge sets the surface stays closed.
TEST(ChamferEdges, RandomEdgeSetsOnASphereStayClosed) {
  Mesh m;
  BuildGeodesicSphere(m, 3, SphereStyle::Patches);
  std::mt19937 rng(28);
  int multiSplit = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    BitArray set(3 * m.numFaces);
    for (int i = 0; i < set.GetSize(); ++i)
      if (rng() % 7 == 0) set.Set(i);
    MeshDelta d(m);
    MeshChamferData data;
    d.ChamferEdges(m, set, data, nullptr);
    ASSERT_EQ(DeltaInvariantViolation(d), "");
    // A corner split hides the split face's edge opposite the corner; the
    // normalised set only ever makes edges visible.
    for (int k = 0; k < d.fChange.Count(); ++k) {
      int hidden = 0;
      for (int b = 0; b < 3; ++b) hidden += (d.fChange[k].flags >> b & 1) && !(d.fChange[k].val >> b & 1) ? 1 : 0;
      multiSplit += hidden >= 2 ? 1 : 0;
    }
    Mesh out;
    ApplyTo(m, d, out);
    EXPECT_MESH_VALID(out);
    EXPECT_EQ(OpenEdge(out), "");
  }
  EXPECT_GT(multiSplit, 0) << "no face was cut at two corners: the test does not reach the case";
}

// ---- every edge and every vertex of each shape --------------------------------------------

class ChamferShapes : public ::testing::TestWithParam<int> {};

// Chamfers every edge (or every vertex) of the shape: a sound result,
// closed where the shape is, with data for every vertex of it, that moves
// cleanly.
void ChamferEverything(const Shape& s, bool edges) {
  Mesh m;
  s.build(m);
  MeshDelta d(m);
  MeshChamferData data;
  if (edges)
    d.ChamferEdges(m, AllBits(3 * m.numFaces), data, nullptr);
  else
    d.ChamferVertices(m, AllBits(m.numVerts), data, nullptr);
  ASSERT_EQ(DeltaInvariantViolation(d), "");
  EXPECT_GT(d.vClone.Count(), 0);
  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
  if (s.closed) {
    EXPECT_EQ(OpenEdge(out), "");
  }
  ASSERT_EQ(data.vdir.Count(), out.numVerts);
  // Edges: each copy's limit keeps it from passing the far end of its
  // edge, but the copies at the three corners of a face whose edges are all
  // chamfered meet at its inradius, beyond which the face turns over.
  // Vertices: at the smallest limit two copies meet in the middle of an
  // edge and the faces between them have no area.
  const float flipFree = edges ? std::min(SmallestLimit(data), SmallestInradius(m)) : SmallestLimit(data);
  ExpectGrowsCleanly(out, data, 0.99f * flipFree);
}

TEST_P(ChamferShapes, EveryEdge) { ChamferEverything(Shapes()[static_cast<std::size_t>(GetParam())], true); }

TEST_P(ChamferShapes, EveryVertex) { ChamferEverything(Shapes()[static_cast<std::size_t>(GetParam())], false); }

INSTANTIATE_TEST_SUITE_P(Shapes, ChamferShapes, ::testing::Range(0, 5), [](const auto& info) {
  std::string n = Shapes()[static_cast<std::size_t>(info.param)].name;
  for (char& c : n)
    if (c == ' ') c = '_';
  return n;
});

// ---- vertex chamfer ----------------------------------------------------------------------

// Vertex 12 at (2, 2) of a 5 x 5 grid has four visible edges and two
// invisible diagonals: four copies, each sliding along its visible edge by
// at most its length (1), a cap of two triangles, and each diagonal shared
// out between the copies on either side of it with a gap triangle.
TEST(ChamferVertices, AnInteriorGridVertex) {
  Mesh m;
  MeshDelta d;
  MeshChamferData data;
  ChamferGridVertices(m, d, data, {12});
  ASSERT_EQ(DeltaInvariantViolation(d), "");
  const std::vector<DWORD> copies = CopiesOf(d, 12);
  EXPECT_EQ(copies.size(), 4u);
  EXPECT_EQ(Slides(data, copies), (std::multiset<std::string>{"(-1 0 0) 1", "(0 -1 0) 1", "(0 1 0) 1", "(1 0 0) 1"}));
  for (DWORD c : copies) EXPECT_TRUE(d.vsel[static_cast<int>(c)]);
  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
  // The cap's two triangles; cuts of the two faces between visible edges,
  // (7, 13, 12) between S and E and (11, 12, 17) between N and W; gaps
  // across the diagonals, in the faces arriving along them, (6, 12, 11) and
  // (12, 13, 18).
  ASSERT_EQ(d.fCreate.Count(), 6);
  const std::set<DWORD> all(copies.begin(), copies.end());
  for (int k = 0; k < 2; ++k) {
    for (DWORD v : d.fCreate[k].face.v) EXPECT_TRUE(all.count(v)) << "cap " << k;
  }
  EXPECT_EQ(d.fCreate[2].sourceFace, 13u);
  EXPECT_EQ(d.fCreate[3].sourceFace, 18u);
  EXPECT_EQ(d.fCreate[4].sourceFace, 11u);
  EXPECT_EQ(d.fCreate[5].sourceFace, 20u);
  Mesh moved;
  Moved(out, data, 0.25f, moved);
  EXPECT_MESH_VALID(moved);
  std::set<std::pair<float, float>> at;
  for (DWORD c : copies) at.insert({moved.verts[c].x, moved.verts[c].y});
  EXPECT_EQ(at, (std::set<std::pair<float, float>>{{1.75f, 2.0f}, {2.25f, 2.0f}, {2.0f, 1.75f}, {2.0f, 2.25f}}));
}

TEST(ChamferVertices, TwoVisibleEdgesGiveTwoCopiesAndNoCap) {
  // The far corner (4, 4) of a 5 x 5 grid: edges W and S visible, no
  // diagonal touches it.
  Mesh m;
  MeshDelta d;
  MeshChamferData data;
  ChamferGridVertices(m, d, data, {24});
  const std::vector<DWORD> copies = CopiesOf(d, 24);
  EXPECT_EQ(copies.size(), 2u);
  EXPECT_EQ(Slides(data, copies), (std::multiset<std::string>{"(-1 0 0) 1", "(0 -1 0) 1"}));
  // The diagonal 18-24 is shared out between them: one gap triangle,
  // nothing else.
  ASSERT_EQ(d.fCreate.Count(), 1);
  EXPECT_EQ(d.fCreate[0].sourceFace, 31u);  // (18, 24, 23) arrives along the diagonal
  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
}

TEST(ChamferVertices, TwoChosenNeighboursMeetHalfWay) {
  Mesh m;
  MeshDelta d;
  MeshChamferData data;
  ChamferGridVertices(m, d, data, {12, 13});
  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
  // The copies on edge 12-13: 12's slides east, 13's west, each at most 0.5.
  Mesh moved;
  Moved(out, data, 10.0f, moved);
  EXPECT_MESH_VALID(moved);
  int onEdge = 0;
  for (DWORD c : CopiesOf(d, 12))
    if (data.vdir[static_cast<int>(c)].x > 0.5f) {
      EXPECT_FLOAT_EQ(data.vmax[static_cast<int>(c)], 0.5f);
      EXPECT_FLOAT_EQ(moved.verts[c].x, 2.5f);
      ++onEdge;
    }
  for (DWORD c : CopiesOf(d, 13))
    if (data.vdir[static_cast<int>(c)].x < -0.5f) {
      EXPECT_FLOAT_EQ(data.vmax[static_cast<int>(c)], 0.5f);
      EXPECT_FLOAT_EQ(moved.verts[c].x, 2.5f);
      ++onEdge;
    }
  EXPECT_EQ(onEdge, 2);
}

TEST(ChamferVertices, AVertexWithFewerThanTwoVisibleEdgesIsDropped) {
  Mesh m;
  BuildQuadGrid(m, 3, 3);
  for (int f = 0; f < m.numFaces; ++f) m.faces[f].flags &= ~FaceEdgeVisAll;
  m.faces[0].flags |= FaceEdgeVis0;  // edge 0-1 only
  BitArray set(m.numVerts);
  set.Set(0);
  set.Set(4);
  MeshDelta d(m);
  MeshChamferData data;
  d.ChamferVertices(m, set, data, nullptr);
  EXPECT_EQ(d.vClone.Count(), 0);
  EXPECT_EQ(d.fCreate.Count(), 0);
  EXPECT_EQ(d.fRemap.Count(), 0);
  EXPECT_FALSE(d.vsel[0]);
  EXPECT_FALSE(d.vsel[4]);
  EXPECT_EQ(data.vmax[0], 0.0f);
}

// Texture channels: every map copy at a face corner slides so that the
// planar map of the grid follows the moved corners; colour and
// illumination never change.
TEST(ChamferVertices, MapCopiesFollowTheirCorners) {
  for (int variant = 0; variant < 4; ++variant) {
    const std::vector<int> chosen = variant % 2 == 0 ? std::vector<int>{6, 7, 13} : std::vector<int>{};
    SCOPED_TRACE(std::string(chosen.empty() ? "every vertex" : "three vertices") +
                 (variant >= 2 ? ", every edge visible" : ""));
    Mesh m;
    BuildMappedGrid(m);
    if (variant >= 2)
      for (int f = 0; f < m.numFaces; ++f) m.faces[f].flags |= FaceEdgeVisAll;
    BitArray set(m.numVerts);
    for (int v : chosen) set.Set(v);
    if (chosen.empty()) set.SetAll();
    MeshDelta d(m);
    MeshChamferData data;
    d.ChamferVertices(m, set, data, nullptr);
    ASSERT_EQ(DeltaInvariantViolation(d), "");
    Mesh out;
    ApplyTo(m, d, out);
    EXPECT_MESH_VALID(out);
    // The caps: created faces whose corners are all copies of one vertex.
    auto sourceOf = [&](DWORD v) { return v < d.vnum ? v : d.vClone[static_cast<int>(v - d.vnum)].vid; };
    std::set<int> capFaces;
    for (int k = 0; k < d.fCreate.Count(); ++k) {
      const Face& f = d.fCreate[k].face;
      if (sourceOf(f.v[0]) == sourceOf(f.v[1]) && sourceOf(f.v[1]) == sourceOf(f.v[2]))
        capFaces.insert(static_cast<int>(d.fnum) + k);
    }
    ASSERT_LT(capFaces.size(), static_cast<std::size_t>(d.fCreate.Count()));
    Mesh moved;
    Moved(out, data, 0.3f, moved);
    EXPECT_MESH_VALID(moved);
    {
      // An edge list handed in gives the same move as one built for the call.
      MeshDelta built(out), given(out);
      AdjEdgeList edges(out);
      built.ChamferMove(out, data, 0.3f, nullptr);
      given.ChamferMove(out, data, 0.3f, &edges);
      for (int mp : {1, 2}) {
        ASSERT_EQ(built.Map(mp).vSet.Count(), given.Map(mp).vSet.Count());
        ASSERT_GT(given.Map(mp).vSet.Count(), 0);
        for (int k = 0; k < given.Map(mp).vSet.Count(); ++k) {
          EXPECT_EQ(built.Map(mp).vSet[k].vid, given.Map(mp).vSet[k].vid);
          EXPECT_EQ(built.Map(mp).vSet[k].v.x, given.Map(mp).vSet[k].v.x);
        }
      }
    }
    for (int f = 0; f < moved.numFaces; ++f) {
      if (capFaces.count(f)) continue;
      for (int c = 0; c < 3; ++c) {
        const Point3 want = Planar(moved.verts[moved.faces[f].v[c]]);
        for (int mp : {1, 2}) {
          const Point3 got = moved.mapVerts(mp)[moved.mapFaces(mp)[f].t[c]];
          EXPECT_NEAR(got.x, want.x, 1e-4f) << "face " << f << " corner " << c << " channel " << mp;
          EXPECT_NEAR(got.y, want.y, 1e-4f) << "face " << f << " corner " << c << " channel " << mp;
        }
      }
    }
    for (int mp : {-1, 0}) {
      ASSERT_EQ(moved.getNumMapVerts(mp), out.getNumMapVerts(mp));
      for (int t = 0; t < out.getNumMapVerts(mp); ++t) {
        EXPECT_EQ(moved.mapVerts(mp)[t].x, out.mapVerts(mp)[t].x);
        EXPECT_EQ(moved.mapVerts(mp)[t].y, out.mapVerts(mp)[t].y);
      }
    }
  }
}

// ---- chamfer move -----------------------------------------------------------------------

TEST(ChamferMove, ClampsToTheLimitAndSkipsVerticesWithout) {
  Mesh m;
  MeshDelta d;
  MeshChamferData data;
  ChamferGridVertices(m, d, data, {12});
  Mesh out;
  ApplyTo(m, d, out);

  MeshDelta mv(out);
  mv.ChamferMove(out, data, 0.0f, nullptr);
  EXPECT_EQ(mv.vMove.Count(), 0);
  mv.ChamferMove(out, data, 100.0f, nullptr);
  EXPECT_EQ(mv.vMove.Count(), 4);  // only the copies have limits
  for (int k = 0; k < mv.vMove.Count(); ++k) {
    const DWORD v = mv.vMove[k].vid;
    EXPECT_FLOAT_EQ(mv.vMove[k].dv.Length(), data.vmax[static_cast<int>(v)]);
  }
  // A negative amount is not bounded.
  mv.ChamferMove(out, data, -3.0f, nullptr);
  ASSERT_EQ(mv.vMove.Count(), 4);
  EXPECT_FLOAT_EQ(mv.vMove[0].dv.Length(), 3.0f);
}

// The chamfer data is indexed by the vertices of the applied chamfer. Run
// against a mesh with fewer vertices (here one where the chamfer's delta
// also deleted some) the move reads no entry beyond the mesh, and against a
// mesh with more, the extra vertices stay.
TEST(ChamferMove, DataThatDoesNotFitTheMesh) {
  Mesh m;
  BuildMappedGrid(m);
  MeshDelta d(m);
  MeshChamferData data;
  BitArray set(m.numVerts);
  set.Set(6);
  set.Set(12);
  d.ChamferVertices(m, set, data, nullptr);
  BitArray gone(d.OutVNum());
  gone.Set(static_cast<int>(d.OutVNum()) - 1);
  gone.Set(0);
  d.VDelete(gone);
  ASSERT_EQ(DeltaInvariantViolation(d), "");
  Mesh out;
  ApplyTo(m, d, out);
  EXPECT_MESH_VALID(out);
  ASSERT_LT(out.numVerts, data.vdir.Count());
  Mesh moved;
  Moved(out, data, 0.2f, moved);
  EXPECT_MESH_VALID(moved);

  MeshChamferData shortData;
  shortData.setNumVerts(3, false);
  shortData.vmax[1] = 1.0f;
  shortData.vdir[1] = Point3(0, 0, 1);
  MeshDelta mv(m);
  mv.ChamferMove(m, shortData, 0.5f, nullptr);
  ASSERT_EQ(mv.vMove.Count(), 1);
  EXPECT_EQ(mv.vMove[0].vid, 1u);
}

// ---- broken meshes ----------------------------------------------------------------------

TEST(Chamfers, SurviveTheBrokenMeshes) {
  for (const auto& c : AdversarialMeshes()) {
    SCOPED_TRACE(c.name);
    Mesh m;
    c.build(m);
    for (int which = 0; which < 2; ++which) {
      MeshDelta d(m);
      MeshChamferData data;
      if (which == 0)
        d.ChamferEdges(m, AllBits(3 * std::max(0, static_cast<int>(m.numFaces)) + 3), data, nullptr);
      else
        d.ChamferVertices(m, AllBits(std::max(0, static_cast<int>(m.numVerts)) + 3), data, nullptr);
      EXPECT_EQ(DeltaInvariantViolation(d), "");
      Mesh out;
      ApplyTo(m, d, out);
      MeshDelta mv(out);
      mv.ChamferMove(out, data, 0.1f, nullptr);
      Mesh moved;
      ApplyTo(out, mv, moved);
    }
  }
}

}  // namespace
