// Deleting face sets, vertex sets and flagged faces from a mesh that carries
// every per-face and per-vertex channel: each channel must equal the
// one-element-at-a-time model afterwards, on a mesh of its own and on a
// mesh whose blocks, specified normals and face-data channels a shallow copy
// shares (the mesh that did not delete keeps its data, and both meshes go
// away cleanly, in either order, under AddressSanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_checks.h"
#include "validator_checks.h"

namespace {

using vorn_test::CaptureChannels;
using vorn_test::ChannelDifference;
using vorn_test::ChannelModel;

enum class Tool { DeleteFaceSet, DeleteVertSet, DeleteFlaggedFaces };

struct DeletionCase {
  const char* name;
  Tool tool;
  std::vector<int> bits;
  int setSize;  // -1: one bit per face (vertex) of the mesh
};

void PrintTo(const DeletionCase& c, std::ostream* os) { *os << c.name; }

enum class Sharing { Alone, CopySharesBlocks, CopyDeletes };

// The set a case names, for `mesh`.
BitArray SetOf(const DeletionCase& c, const Mesh& mesh) {
  const int n = c.setSize >= 0 ? c.setSize : c.tool == Tool::DeleteVertSet ? mesh.numVerts : mesh.numFaces;
  BitArray set(n);
  for (int b : c.bits) set.Set(b);
  return set;
}

// The vertices that deleted faces use and kept faces do not, from a picture
// taken before the deletion.
BitArray ExpectedIsolated(const ChannelModel& before, const BitArray& set) {
  BitArray iso(static_cast<int>(before.verts.size()));
  for (std::size_t f = 0; f < before.faces.size(); ++f)
    if (set[static_cast<int>(f)])
      for (DWORD v : before.faces[f].v) iso.Set(static_cast<int>(v));
  for (std::size_t f = 0; f < before.faces.size(); ++f)
    if (!set[static_cast<int>(f)])
      for (DWORD v : before.faces[f].v) iso.Clear(static_cast<int>(v));
  return iso;
}

// Runs the case's tool on `mesh` and answers what the model says the mesh
// must hold afterwards (taken from `before`).
ChannelModel RunAndModel(const DeletionCase& c, Mesh& mesh, const ChannelModel& before) {
  ChannelModel want = before;
  const BitArray set = SetOf(c, mesh);
  switch (c.tool) {
    case Tool::DeleteFaceSet: {
      BitArray iso;
      mesh.DeleteFaceSet(set, &iso);
      EXPECT_EQ(iso, ExpectedIsolated(before, set));
      vorn_test::DeleteFacesOneByOne(want, set);
      break;
    }
    case Tool::DeleteVertSet:
      mesh.DeleteVertSet(set);
      vorn_test::DeleteVertsOneByOne(want, set);
      break;
    case Tool::DeleteFlaggedFaces: {
      EXPECT_EQ(mesh.DeleteFlaggedFaces(), set.NumberSet());
      vorn_test::DeleteFacesOneByOne(want, set);
      if (set.AnyBitSet()) {
        // This deletion clears both face selections.
        want.faceSel.assign(want.faces.size(), false);
        want.edgeSel.assign(3 * want.faces.size(), false);
      }
      break;
    }
  }
  return want;
}

class DeletionKeepsChannelsInStep : public testing::TestWithParam<std::tuple<DeletionCase, Sharing>> {
 protected:
  std::vector<std::string> log;  // outlives both meshes
};

TEST_P(DeletionKeepsChannelsInStep, EveryChannelMatchesTheModel) {
  const auto& [c, sharing] = GetParam();
  auto mesh = std::make_unique<Mesh>();
  vorn_test::BuildEveryChannelMesh(*mesh, &log);
  if (c.tool == Tool::DeleteFlaggedFaces) {
    const BitArray set = SetOf(c, *mesh);
    for (int f = 0; f < mesh->numFaces; ++f)
      if (set[f]) mesh->faces[f].flags |= FaceWorkMark;
  }
  const ChannelModel before = CaptureChannels(*mesh);

  auto copy = std::make_unique<Mesh>();
  if (sharing != Sharing::Alone) {
    copy->ShallowCopy(mesh.get(), MeshChannelAll);
    ASSERT_EQ(ChannelDifference(CaptureChannels(*copy), before), "");
  }
  Mesh& deleter = sharing == Sharing::CopyDeletes ? *copy : *mesh;
  Mesh& bystander = sharing == Sharing::CopyDeletes ? *mesh : *copy;

  const ChannelModel want = RunAndModel(c, deleter, before);
  EXPECT_EQ(ChannelDifference(CaptureChannels(deleter), want), "");
  EXPECT_MESH_VALID(deleter);
  if (sharing != Sharing::Alone) {
    EXPECT_EQ(ChannelDifference(CaptureChannels(bystander), before), "") << "the mesh that shared its data";
    EXPECT_MESH_VALID(bystander);
  }
  // Both orders of going away.
  if (sharing == Sharing::CopyDeletes) {
    copy.reset();
    mesh.reset();
  } else {
    mesh.reset();
    copy.reset();
  }
}

const DeletionCase kCases[] = {
    {"NoFace", Tool::DeleteFaceSet, {}, -1},
    {"FirstFace", Tool::DeleteFaceSet, {0}, -1},
    {"LastFace", Tool::DeleteFaceSet, {11}, -1},
    {"FacesOneAndThree", Tool::DeleteFaceSet, {1, 3}, -1},
    {"EveryOtherFace", Tool::DeleteFaceSet, {0, 2, 4, 6, 8, 10}, -1},
    {"EveryFace", Tool::DeleteFaceSet, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, -1},
    {"FaceSetLongerThanTheFaces", Tool::DeleteFaceSet, {2, 12, 40}, 64},
    {"FaceSetShorterThanTheFaces", Tool::DeleteFaceSet, {1, 4}, 5},
    {"NoVertex", Tool::DeleteVertSet, {}, -1},
    {"CornerVertex", Tool::DeleteVertSet, {0}, -1},
    {"InteriorVertex", Tool::DeleteVertSet, {5}, -1},
    {"IsolatedVertexOnly", Tool::DeleteVertSet, {12}, -1},
    {"EveryThirdVertex", Tool::DeleteVertSet, {0, 3, 6, 9, 12}, -1},
    {"EveryVertex", Tool::DeleteVertSet, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, -1},
    {"VertexSetLongerThanTheVertices", Tool::DeleteVertSet, {3, 13, 50}, 64},
    {"VertexSetShorterThanTheVertices", Tool::DeleteVertSet, {2}, 4},
    {"NoFlaggedFace", Tool::DeleteFlaggedFaces, {}, -1},
    {"FlaggedFacesTwoAndSeven", Tool::DeleteFlaggedFaces, {2, 7}, -1},
    {"EveryFaceFlagged", Tool::DeleteFlaggedFaces, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, -1},
};

std::string CaseName(const testing::TestParamInfo<std::tuple<DeletionCase, Sharing>>& info) {
  static const char* const kSharing[] = {"Alone", "CopySharesBlocks", "CopyDeletes"};
  return std::string(std::get<0>(info.param).name) + "_" + kSharing[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Table, DeletionKeepsChannelsInStep,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Sharing::Alone, Sharing::CopySharesBlocks,
                                                          Sharing::CopyDeletes)),
                         CaseName);

// Many sets at random, one after the other on the same mesh (so later
// deletions start from meshes the earlier ones made), against the model.
TEST(DeletionKeepsChannelsInStep, RandomSetsInSequenceMatchTheModel) {
  std::vector<std::string> log;
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    Mesh mesh;
    vorn_test::BuildEveryChannelMesh(mesh, &log);
    while (mesh.numFaces > 0) {
      const bool vertices = random() % 2 == 0;
      const int n = vertices ? mesh.numVerts : mesh.numFaces;
      BitArray set(n);
      for (int i = 0; i < n; ++i)
        if (random() % 5 == 0) set.Set(i);
      ChannelModel want = CaptureChannels(mesh);
      if (vertices) {
        mesh.DeleteVertSet(set);
        vorn_test::DeleteVertsOneByOne(want, set);
      } else {
        mesh.DeleteFaceSet(set);
        vorn_test::DeleteFacesOneByOne(want, set);
      }
      ASSERT_EQ(ChannelDifference(CaptureChannels(mesh), want), "") << "round " << round;
      ASSERT_EQ(vorn_test::MeshInvariantViolation(mesh), "") << "round " << round;
      if (!set.AnyBitSet()) set.Set(0);  // makes progress
      mesh.DeleteFaceSet(set);
    }
  }
}

}  // namespace
