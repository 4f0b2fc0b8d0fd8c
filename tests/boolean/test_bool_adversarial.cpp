// The engine with broken meshes as operands: every adversarial mesh whose
// faces all name vertices (the only kind that may reach the engine) is run
// through every operation against a box and against itself, and then split
// face by face with every kind of segment end, under the sanitizers. Nothing
// may crash or read out of range; where the engine refuses, it says why.
#include <gtest/gtest.h>

#include <string>

#include "adversarial_meshes.h"
#include "bool_operands.h"

namespace {

using namespace VornMeshDetail;
using vorn_test::OperandHolder;

// Loads the mesh as an operand the way the boolean's front end does: vertices
// widened to double, faces with their visibility bits (mesh edge 0-1 is
// engine edge 0) and the low byte of their material, neighbours across shared
// edges. False, with nothing made, for a mesh that cannot reach the engine:
// no faces, or a corner that names no vertex.
bool LoadOperand(const Mesh& mesh, BoolOperand& op) {
  if (mesh.numFaces < 1 || mesh.faces == nullptr) return false;
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v >= static_cast<DWORD>(mesh.numVerts)) return false;
  std::vector<BoolVec> points;
  for (int v = 0; v < mesh.numVerts; ++v) points.push_back({mesh.verts[v].x, mesh.verts[v].y, mesh.verts[v].z});
  std::vector<std::array<DWORD, 3>> tris;
  std::vector<BYTE> vis;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const Face& face = mesh.faces[f];
    tris.push_back({face.v[0], face.v[1], face.v[2]});
    vis.push_back(static_cast<BYTE>(((face.flags & FaceEdgeVis0) ? 4 : 0) | ((face.flags & FaceEdgeVis1) ? 2 : 0) |
                                    ((face.flags & FaceEdgeVis2) ? 1 : 0)));
  }
  vorn_test::BuildOperand(op, points, tris, vis);
  for (int f = 0; f < mesh.numFaces; ++f)
    BoolFaceAt(op, static_cast<DWORD>(f)).material = static_cast<BYTE>(mesh.faces[f].flags >> FaceMatIdShift);
  return true;
}

class BoolEngineAdversarial : public ::testing::TestWithParam<vorn_test::AdversarialCase> {};

TEST_P(BoolEngineAdversarial, EveryOperationRunsWithoutFault) {
  Mesh mesh;
  GetParam().build(mesh);
  for (int op = kBoolUnion; op <= kBoolSubtraction; ++op) {
    for (bool againstItself : {false, true}) {
      OperandHolder a, b;
      if (!LoadOperand(mesh, a.op)) return;  // refused before the engine, as it must be
      if (againstItself) {
        ASSERT_TRUE(LoadOperand(mesh, b.op));
      } else {
        vorn_test::BuildBox(b.op, {-0.5, -0.5, -0.5}, {1.5, 1.5, 1.5});
      }
      BoolEngine engine;
      SetBoolTolerance(engine, a.op, b.op);
      vorn_test::RecordingProgress progress;
      const int r = RunBoolEngine(engine, a.op, b.op, op, vorn_test::ReportTo, &progress);
      EXPECT_GE(r, -1);
      EXPECT_LE(r, 1);
      // Progress runs over every face of A unless an engine error stops the
      // run first, and such a stop names its reason.
      if (r == -1) {
        EXPECT_NE(engine.error, kBoolErrorNone);
        EXPECT_LE(progress.percents.size(), static_cast<std::size_t>(mesh.numFaces));
      } else {
        EXPECT_EQ(progress.percents.size(), static_cast<std::size_t>(mesh.numFaces));
      }
    }
  }
}

TEST_P(BoolEngineAdversarial, SplittingEveryFaceEitherWorksOrIsRefusedWithAReason) {
  Mesh mesh;
  GetParam().build(mesh);
  OperandHolder a, b;
  if (!LoadOperand(mesh, a.op)) return;
  ASSERT_TRUE(LoadOperand(mesh, b.op));
  BoolEngine engine;
  engine.A = &a.op;
  engine.B = &b.op;
  SetBoolTolerance(engine, a.op, b.op);
  engine.segments = BoolArrayCreate(sizeof(BoolSegment));
  engine.splits = BoolArrayCreate(sizeof(BoolFaceSplit));
  const auto faces = static_cast<DWORD>(mesh.numFaces);
  int refused = 0;
  for (int round = 0; round < 4; ++round) {
    for (DWORD f = 0; f < faces; ++f) {
      // A face split by an earlier step: split one of its children instead.
      DWORD fa = f;
      while (BoolFaceAt(a.op, fa).flags & kBoolFaceSplit) fa = BoolSplitAt(engine, BoolFaceAt(a.op, fa).split).firstChild;
      BoolVec c[3];
      GetBoolFacePoints(a.op, fa, c);
      const BoolVec mid = BoolVecLerp(BoolVecLerp(c[0], c[1], 0.5), c[2], 1.0 / 3.0);
      const BoolVec near0 = BoolVecLerp(mid, c[0], 0.5);
      BoolSegmentEnd ends[4];
      switch ((f + round) % 4) {
        case 0:  // inside, inside
          ends[0] = {kBoolEndInside, 0, mid};
          ends[1] = {kBoolEndInside, 0, near0};
          break;
        case 1:  // edge, edge
          ends[0] = {kBoolEndEdge, 0, BoolVecLerp(c[0], c[1], 0.5)};
          ends[1] = {kBoolEndEdge, 1, BoolVecLerp(c[1], c[2], 0.5)};
          break;
        case 2:  // corner, inside
          ends[0] = {kBoolEndCorner, 2, c[2]};
          ends[1] = {kBoolEndInside, 0, mid};
          break;
        default:  // edge, corner
          ends[0] = {kBoolEndEdge, 2, BoolVecLerp(c[2], c[0], 0.25)};
          ends[1] = {kBoolEndCorner, 1, c[1]};
          break;
      }
      ends[2] = ends[0];
      ends[3] = ends[1];
      GetBoolFacePlane(a.op, fa, engine.planeA);
      engine.planeB = engine.planeA;
      BoolSegment record{{fa, kBoolNone}, {fa, kBoolNone}};
      engine.aborted = false;
      engine.error = kBoolErrorNone;
      SplitFacesAtSegment(engine, 0, record, ends);
      if (engine.aborted) {
        if (round == 0) ++refused;
        EXPECT_NE(engine.error, kBoolErrorNone);
      }
    }
  }
  // A mesh whose geometry is sound takes the first split of every face.
  const std::string name = GetParam().name;
  if (name == "MapChannelWithTooFewFaces" || name == "SelectionsOfTheWrongSize") {
    EXPECT_EQ(refused, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, BoolEngineAdversarial, ::testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const ::testing::TestParamInfo<vorn_test::AdversarialCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
