// Every in-place topology tool and CombineMeshes run over every broken mesh
// of the shared adversarial table. Under AddressSanitizer this shows that
// none of them reads or writes outside an array; the tools that delete also
// leave no face naming a missing vertex behind when they are the ones that
// remove such faces.
//
// A kept face naming no vertex makes DeleteVertSet (and the tools that call
// it) throw VornSDK::Util::TabOutOfRangeException, changing nothing, as
// documented; any other exception fails the case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "combine_meshes.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_checks.h"
#include "util_exceptions.h"

namespace {

using vorn_test::AdversarialCase;

// Runs `step` on a fresh build of the case; a Tab range exception must leave
// the mesh as it was.
void OnFreshMesh(const AdversarialCase& c, const std::function<void(Mesh&)>& step) {
  Mesh mesh;
  c.build(mesh);
  const vorn_test::ChannelModel before = vorn_test::CaptureChannels(mesh);
  try {
    step(mesh);
  } catch (const VornSDK::Util::TabOutOfRangeException&) {
    EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(mesh), before), "");
  }
}

BitArray EveryOther(int n, int first) {
  BitArray set(n > 0 ? n : 0);
  for (int i = first; i < n; i += 2) set.Set(i);
  return set;
}

class TopologyToolsOnBrokenMeshes : public testing::TestWithParam<AdversarialCase> {};

TEST_P(TopologyToolsOnBrokenMeshes, DeletionsStayInsideTheirArrays) {
  const AdversarialCase& c = GetParam();
  VornSDK::Testing::DebugPrintCapture quiet;
  for (int first : {0, 1}) {
    OnFreshMesh(c, [&](Mesh& m) {
      BitArray iso;
      m.DeleteFaceSet(EveryOther(m.numFaces + 7, first), &iso);
      EXPECT_EQ(iso.GetSize(), m.numVerts);
    });
    OnFreshMesh(c, [&](Mesh& m) { m.DeleteVertSet(EveryOther(m.numVerts + 7, first)); });
  }
  OnFreshMesh(c, [](Mesh& m) {
    for (int f = 0; f < m.numFaces; f += 2) m.faces[f].flags |= FaceWorkMark;
    m.DeleteFlaggedFaces();
  });
  OnFreshMesh(c, [](Mesh& m) { m.DeleteIsoVerts(); });
  for (int level : {MESH_OBJECT, MESH_VERTEX, MESH_FACE, MESH_EDGE}) {
    OnFreshMesh(c, [level](Mesh& m) {
      m.selLevel = level;
      m.DeleteSelected();
    });
  }
  // Removing the illegal faces, then the degenerate ones, leaves a mesh
  // whose faces all name vertices.
  OnFreshMesh(c, [](Mesh& m) {
    m.RemoveIllegalFaces();
    m.RemoveDegenerateFaces();
    for (int f = 0; f < m.numFaces; ++f) {
      const Face& face = m.faces[f];
      for (DWORD v : face.v) EXPECT_LT(v, static_cast<DWORD>(m.numVerts)) << "face " << f;
      EXPECT_TRUE(face.v[0] != face.v[1] && face.v[1] != face.v[2] && face.v[2] != face.v[0]) << "face " << f;
    }
    // What is left now deletes without a range error.
    m.DeleteIsoVerts();
    m.DeleteVertSet(EveryOther(m.numVerts, 0));
  });
}

TEST_P(TopologyToolsOnBrokenMeshes, QueriesStayInsideTheirArrays) {
  const AdversarialCase& c = GetParam();
  VornSDK::Testing::DebugPrintCapture quiet;  // GetEdgeIndex reports edges a face lacks
  Mesh mesh;
  c.build(mesh);
  const int nv = mesh.numVerts, nf = mesh.numFaces;
  const vorn_test::ChannelModel before = vorn_test::CaptureChannels(mesh);

  EXPECT_EQ(mesh.GetIsoVerts().GetSize(), nv);
  BitArray edges;
  mesh.FindOpenEdges(edges);
  EXPECT_EQ(edges.GetSize(), 3 * nf);
  std::vector<float> angles(static_cast<std::size_t>(nv) + 1, -1.0f);
  mesh.FindVertexAngles(angles.data());
  BitArray some = EveryOther(nv + 3, 1);
  mesh.FindVertexAngles(angles.data(), &some);
  EXPECT_EQ(angles[static_cast<std::size_t>(nv)], -1.0f) << "one entry per vertex";
  BitArray faces = EveryOther(nf + 3, 0), verts;
  mesh.FindVertsUsedOnlyByFaces(faces, verts);
  EXPECT_EQ(verts.GetSize(), nv);
  for (DWORD f : {0u, 1u, static_cast<DWORD>(nf / 2), static_cast<DWORD>(nf), UNDEFINED}) {
    for (int size : {nf, nf / 2}) {
      BitArray element(size);
      mesh.ElementFromFace(f, element);
      BitArray poly(size);
      mesh.PolyFromFace(f, poly, 0.5f, 0);
      BitArray wide(size);
      mesh.PolyFromFace(f, wide, 4.0f, 1);
    }
  }
  for (int level : {MESH_OBJECT, MESH_VERTEX, MESH_FACE, MESH_EDGE, MESH_VERTEX | MESH_FACE | MESH_EDGE}) {
    mesh.selLevel = level;
    EXPECT_EQ(mesh.VertexTempSel().GetSize(), nv);
  }
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(mesh), before), "") << "queries change nothing";
}

TEST_P(TopologyToolsOnBrokenMeshes, CombiningStaysInsideTheArrays) {
  const AdversarialCase& c = GetParam();
  Mesh broken, grid, out;
  c.build(broken);
  vorn_test::adversarial::Grid(grid);
  grid.setMapSupport(1, 1);
  grid.MakeMapPlanar(1);
  Matrix3 mirror;
  mirror.SetRow(0, Point3(-1, 0, 0));
  CombineMeshes(out, broken, grid, nullptr, &mirror, 0);
  EXPECT_EQ(out.numVerts, broken.numVerts + grid.numVerts);
  EXPECT_EQ(out.numFaces, broken.numFaces + grid.numFaces);
  CombineMeshes(out, grid, broken, &mirror, nullptr, 1);
  CombineMeshes(broken, broken, broken, nullptr, nullptr, 0);
  EXPECT_EQ(broken.numFaces, 2 * out.numFaces - 2 * grid.numFaces);
}

INSTANTIATE_TEST_SUITE_P(Adversarial, TopologyToolsOnBrokenMeshes, testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<AdversarialCase>& info) { return info.param.name; });

}  // namespace
