// Every member of the adjacency, cluster and face-geometry families run over
// every broken mesh of the shared adversarial table (bad corners, repeated
// corners, non-manifold edges, flipped faces, selections of the wrong size,
// NaN and infinite positions, no faces at all). Under AddressSanitizer this
// shows that none of them reads or writes outside an array or walks without
// end; the tables must also equal the plain one-edge-at-a-time build.
//
// Where a selection disagrees in size with the mesh, the checked table
// access may throw VornSDK::Util::TabOutOfRangeException, as documented;
// any other exception fails the case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adjacency.h"
#include "adjacency_reference.h"
#include "adversarial_meshes.h"
#include "debug_print.h"
#include "face_clusters.h"
#include "mesh.h"
#include "util_exceptions.h"

namespace {

using vorn_test::AdversarialCase;

// Runs `step`; a Tab range exception is a documented answer to tables that
// disagree in size, anything else escapes to the test.
void AllowingTabRange(const std::function<void()>& step) {
  try {
    step();
  } catch (const VornSDK::Util::TabOutOfRangeException&) {
  }
}

class TopologyOnBrokenMeshes : public testing::TestWithParam<AdversarialCase> {};

TEST_P(TopologyOnBrokenMeshes, EdgeTableMembersStayInsideTheirArrays) {
  Mesh mesh;
  GetParam().build(mesh);
  const DWORD nv = static_cast<DWORD>(mesh.numVerts);
  const vorn_test::ReferenceEdges ref = vorn_test::BuildReferenceEdges(mesh);
  VornSDK::Testing::DebugPrintCapture quiet;  // GetEdgeIndex reports edges a face lacks

  for (int keep : {0, 1}) {
    AdjEdgeList table(mesh, keep);
    ASSERT_EQ(vorn_test::CompareEdges(table, ref), "");
    const std::vector<DWORD> probes{0, 1, nv / 2, nv - 1, nv, nv + 1, 1000, UNDEFINED};
    DWORDTab roots;
    for (DWORD v = 0; v < nv; ++v) roots.Append(1, &v);
    Tab<DWORD> faces;
    for (DWORD a : probes) {
      for (DWORD b : probes) {
        const int e = table.FindEdge(a, b);
        if (e != -1) {
          EXPECT_LT(e, table.edges.Count());
        }
        AllowingTabRange([&] { table.FindEdge(roots, a, b); });
      }
      table.GetFaceList(a, faces);
      table.OrderVertEdges(a, mesh.faces, &faces);
      for (int k = 0; k < faces.Count(); ++k) EXPECT_LT(faces[k], static_cast<DWORD>(mesh.numFaces));
    }
    table.OrderAllEdges(mesh.faces);

    const BitArray* edgeSel = static_cast<const Mesh&>(mesh).EdgeSel();
    const BitArray* faceSel = static_cast<const Mesh&>(mesh).FaceSel();
    const BitArray none;
    for (int i = 0; i < table.edges.Count(); ++i) {
      const MEdge& e = table.edges[i];
      EXPECT_GE(e.EdgeIndex(mesh.faces, 0), 0);
      EXPECT_LE(e.EdgeIndex(mesh.faces, 1), 2);
      e.Selected(mesh.faces, edgeSel ? *edgeSel : none);
      e.Visible(mesh.faces);
      e.Hidden(mesh.faces);
      e.AFaceSelected(faceSel ? *faceSel : none);
      e.Center(mesh.verts);
    }
    table.MyDebugPrint();

    // Edits: a merge of vertex 1 into 0, a removal, new edges.
    table.TransferEdges(1, 0, 0, 1, 2);
    table.RemoveEdge(0, 0);
    table.AddEdge(0, 0, nv - 1);
    table.AddEdge(0, nv, 0);
    table.OrderAllEdges(mesh.faces);
  }
}

TEST_P(TopologyOnBrokenMeshes, FaceTablesAndClustersStayInsideTheirArrays) {
  Mesh mesh;
  GetParam().build(mesh);
  const int nf = mesh.numFaces;
  VornSDK::Testing::DebugPrintCapture quiet;
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  const std::vector<AdjFace> want = vorn_test::BuildReferenceFaces(mesh, edges);
  ASSERT_EQ(adj.list.Count(), static_cast<int>(want.size()));
  for (int f = 0; f < nf; ++f)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(adj.list[f].f[j], want[static_cast<std::size_t>(f)].f[j]);

  FaceElementList elements(mesh, adj);
  EXPECT_LE(elements.count, static_cast<DWORD>(nf));

  BitArray all(nf);
  all.SetAll();
  std::vector<BitArray> selections{all};
  if (const BitArray* sel = static_cast<const Mesh&>(mesh).FaceSel()) selections.push_back(*sel);
  Tab<DWORD> border, vertClust;
  for (BitArray& sel : selections) {
    AllowingTabRange([&] {
      FaceClusterList clusters(sel, adj);
      for (DWORD c = 0; c <= clusters.count; ++c) {
        clusters.GetBorder(c, adj, border);
        for (int k = 0; k < border.Count(); ++k)
          if (border[k] != UNDEFINED) {
            EXPECT_LT(border[k], static_cast<DWORD>(3 * nf));
          }
      }
      clusters.MakeVertCluster(mesh, vertClust);
      EXPECT_EQ(vertClust.Count(), mesh.numVerts);
    });
  }
  for (float angle : {0.0f, 0.01f, 0.785f, 3.2f}) {
    for (int selectedOnly : {0, 1}) {
      AllowingTabRange([&] {
        FaceClusterList clusters(&mesh, adj, angle, selectedOnly);
        for (DWORD c = 0; c < clusters.count; ++c) clusters.GetBorder(c, adj, border);
        clusters.MakeVertCluster(mesh, vertClust);
      });
    }
  }

  BitArray allEdges(3 * nf);
  allEdges.SetAll();
  std::vector<BitArray> edgeSelections{allEdges};
  if (const BitArray* sel = static_cast<const Mesh&>(mesh).EdgeSel()) edgeSelections.push_back(*sel);
  for (BitArray& sel : edgeSelections) {
    AllowingTabRange([&] {
      EdgeClusterList clusters(mesh, sel, edges);
      clusters.MakeVertCluster(mesh, vertClust);
      EXPECT_EQ(vertClust.Count(), mesh.numVerts);
    });
  }
}

TEST_P(TopologyOnBrokenMeshes, FaceGeometryQueriesAnswerForEveryFace) {
  Mesh mesh;
  GetParam().build(mesh);
  const DWORD nf = static_cast<DWORD>(mesh.numFaces);
  const Face* faces = mesh.faces;
  std::vector<Face> before(faces, faces + nf);
  const std::vector<DWORD> probes{0, 1, nf / 2, nf - 1, nf, nf + 1, UNDEFINED};
  for (DWORD f : probes) {
    mesh.FaceNormal(f, 0);
    mesh.FaceNormal(f, 1);
    mesh.FaceCenter(f);
    mesh.BaryCoords(f, Point3(0.25f, 0.25f, 0));
    for (DWORD g : probes) {
      const float a = mesh.AngleBetweenFaces(f, g);
      EXPECT_TRUE(!(a < 0.0f) && !(a > 3.1415927f)) << a;
    }
    mesh.DoesFaceExist(f, f + 1, f + 2);
    mesh.FlipNormal(static_cast<int>(f));
    mesh.FlipNormal(static_cast<int>(f));
  }
  for (DWORD f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.faces[f].v[k], before[f].v[k]) << "face " << f;
}

INSTANTIATE_TEST_SUITE_P(Adversarial, TopologyOnBrokenMeshes, testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<AdversarialCase>& info) { return info.param.name; });

}  // namespace
