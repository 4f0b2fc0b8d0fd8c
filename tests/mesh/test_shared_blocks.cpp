// Members that replace arrays inside a channel block that another mesh also
// holds: each first gives the writing mesh a private copy of that block, so
// the other mesh keeps its arrays and its cached pointers stay valid, while
// element writes through a cached pointer stay shared.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "channel_fixtures.h"
#include "chunk_file.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_checks.h"

namespace {

using vorn_test::ChannelShape;
using vorn_test::FillAllChannels;
using vorn_test::MeshInvariantViolation;

// faces, vertices, texture maps, map-0 vertices, seed
const ChannelShape kShape{6, 8, 3, 5, 2};

// A null pointer or a count of zero or less gives an empty vector, so an array that is absent and
// one of length zero compare equal.
template <class T>
std::vector<T> Copied(const T* p, int n) {
  return p != nullptr && n > 0 ? std::vector<T>(p, p + n) : std::vector<T>();
}

// Everything a mesh holds in its blocks, copied out.
struct Contents {
  std::vector<Point3> verts;
  std::vector<int32_t> vertFlags;
  std::vector<Face> faces;
  std::vector<std::vector<Point3>> mapVerts;
  std::vector<std::vector<TVFace>> mapFaces;
  std::vector<DWORD> mapFlags;
  std::vector<std::vector<unsigned char>> vdata;
  std::vector<bool> vdSupport;
  BitArray vertSel, vertHide, faceSel, edgeSel;
  USHORT mtl = 0;

  // Vertices, flags and faces are read through the mesh's own cached members, not through its
  // channel container, so building a snapshot also reads whatever those pointers name at that
  // moment.
  explicit Contents(const Mesh& m)
      : verts(Copied<Point3>(m.verts, m.numVerts)),
        vertFlags(Copied<int32_t>(m.vertFlags, m.numVerts)),
        faces(Copied<Face>(m.faces, m.numFaces)) {
    for (int mp = 0; mp < m.getNumMaps(); ++mp) {
      const MeshMap& map = m.Map(mp);
      mapVerts.push_back(Copied<Point3>(map.verts, map.numVerts));
      mapFaces.push_back(Copied<TVFace>(map.faces, map.numFaces));
      mapFlags.push_back(map.flags);
    }
    for (int vd = 0; vd < m.getNumVData(); ++vd) {
      const PerData* d = m.GetVD(vd);
      const auto* bytes = static_cast<const unsigned char*>(d->data);
      // A channel without storage gives an empty byte vector whatever its count says. Otherwise
      // the length is in bytes, so channels of different element types can share one container.
      vdata.emplace_back(bytes, bytes + (bytes ? d->count * d->DataSize() : 0));
      vdSupport.push_back(m.vDataSupport(vd) != 0);
    }
    vertSel = *m.VertSel();
    vertHide = *m.VertHide();
    faceSel = *m.FaceSel();
    edgeSel = *m.EdgeSel();
    mtl = m.GetMtlIndex();
  }

  // Faces are compared byte by byte, so a change in any field of a face counts. The empty case is
  // answered first because data() of an empty vector may be null, which memcmp must not be given.
  static bool SameFaces(const std::vector<Face>& a, const std::vector<Face>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Face)) == 0);
  }
  static bool SameTV(const std::vector<TVFace>& a, const std::vector<TVFace>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TVFace)) == 0);
  }

  bool operator==(const Contents& o) const {
    if (verts != o.verts || vertFlags != o.vertFlags || !SameFaces(faces, o.faces)) return false;
    // The number of face maps has to match before the loop below, which indexes both vectors with
    // one counter.
    if (mapVerts != o.mapVerts || mapFlags != o.mapFlags || mapFaces.size() != o.mapFaces.size()) return false;
    for (std::size_t i = 0; i < mapFaces.size(); ++i)
      if (!SameTV(mapFaces[i], o.mapFaces[i])) return false;
    return vdata == o.vdata && vdSupport == o.vdSupport && vertSel == o.vertSel && vertHide == o.vertHide &&
           faceSel == o.faceSel && edgeSel == o.edgeSel && mtl == o.mtl;
  }
};

// A mesh of another size, saved as a chunk stream.
std::vector<std::uint8_t> OtherMeshStream() {
  Mesh other;
  // Each number differs from kShape (3 faces against 6, 4 vertices against 8, and so on), so
  // loading this stream into a mesh of that shape cannot leave the sizes as they were.
  FillAllChannels(other, ChannelShape{3, 4, 1, 2, 9});
  MemorySave save;
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns a vector.
  EXPECT_EQ(other.Save(&save), IO_OK);
  EXPECT_EQ(save.Finish(), IO_OK);
  return save.Bytes();
}

// `a` filled, and `b` sharing every block of it.
void FillAndShare(Mesh& a, Mesh& b) {
  FillAllChannels(a, kShape);
  b.ShallowCopy(&a, MeshChannelAll);
}

struct Replacer {
  // Becomes the last part of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::function<void(Mesh&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// parameter would be shown as raw bytes.
void PrintTo(const Replacer& r, std::ostream* os) { *os << r.name; }

class ReplacingASharedBlock : public ::testing::TestWithParam<Replacer> {};

TEST_P(ReplacingASharedBlock, LeavesTheOtherMeshItsOwnArrays) {
  Mesh a, b;
  FillAndShare(a, b);
  // The snapshot owns copies of the elements. Comparing a with b afterwards would prove nothing,
  // since b is the mesh that is meant to change.
  const Contents before(a);
  // If nothing were shared here, the checks on a below would pass without testing anything, so the
  // test stops.
  ASSERT_TRUE(b.channelContainer.IsShared(MeshChannelTopo | MeshChannelGeom));

  GetParam().run(b);

  // Read through a's cached pointers: under AddressSanitizer a freed array
  // is reported here, and a's cached members must still name its blocks.
  EXPECT_EQ(MeshInvariantViolation(a), "");
  EXPECT_TRUE(Contents(a) == before) << "the other mesh's channels changed";
  EXPECT_EQ(vorn_test::CachedMemberViolation(b), "");
}

// Each entry runs on b, which starts with 6 faces, 8 vertices and 3 texture maps beside map 0. The
// requested sizes go both up and down, such as 11 or 0 vertices, and some entries switch off or
// free a map or channel instead.
const Replacer kReplacers[] = {
    {"setNumVerts", [](Mesh& m) { EXPECT_EQ(m.setNumVerts(11, 1), 1); }},
    {"setNumVertsShrinking", [](Mesh& m) { EXPECT_EQ(m.setNumVerts(0, 0), 1); m.setNumFaces(0); }},
    {"setNumFaces", [](Mesh& m) { EXPECT_EQ(m.setNumFaces(9, 1), 1); }},
    {"setNumFacesSameCountWithAMapToSize",
     [](Mesh& m) {
       m.hiddenMaps[0].flags = MeshMapSupported;  // the mesh's own map: nothing shared to copy
       // The count passed is the current one, 6, so the faces themselves need no new size and only
       // the map flagged above gives the call work to do.
       EXPECT_EQ(m.setNumFaces(m.numFaces, 1), 1);
     }},
    {"setNumMaps", [](Mesh& m) { m.setNumMaps(7, 1); }},
    {"setNumMapsWithoutKeep", [](Mesh& m) { m.setNumMaps(3, 0); }},
    {"setMapSupportOff", [](Mesh& m) { m.setMapSupport(1, 0); }},
    {"setMapSupportOffColour", [](Mesh& m) { m.setMapSupport(0, 0); }},
    {"setMapSupportBeyondTheMaps", [](Mesh& m) { m.setMapSupport(9, 1); }},
    {"setNumMapVerts", [](Mesh& m) { m.setNumMapVerts(2, 40, 1); }},
    {"setNumMapFaces", [](Mesh& m) { m.setNumMapFaces(3, m.numFaces, 0); }},
    {"freeMapVerts", [](Mesh& m) { m.freeMapVerts(1); }},
    {"freeMapFaces", [](Mesh& m) { m.freeMapFaces(0); }},
    {"DeleteMapVertSet",
     [](Mesh& m) {
       // The set is sized to map 1's vertices, and its one set bit asks for vertex 0 to go.
       BitArray set(m.getNumMapVerts(1));
       set.Set(0);
       m.DeleteMapVertSet(1, set);
     }},
    {"MakeMapPlanar", [](Mesh& m) { m.MakeMapPlanar(2); }},
    {"setNumTVerts", [](Mesh& m) { EXPECT_EQ(m.setNumTVerts(13, 1), 1); }},
    {"setNumVertCol", [](Mesh& m) { EXPECT_EQ(m.setNumVertCol(12, 0), 1); }},
    {"setNumTVFacesOff", [](Mesh& m) { EXPECT_EQ(m.setNumTVFaces(0), 1); }},
    {"setNumVCFaces", [](Mesh& m) { EXPECT_EQ(m.setNumVCFaces(m.numFaces, 1, m.numFaces), 1); }},
    {"setNumVData", [](Mesh& m) { m.setNumVData(4, 1); }},
    {"setVDataSupportOn", [](Mesh& m) { m.setVDataSupport(1, 1); }},
    {"setVDataSupportOff", [](Mesh& m) { m.setVDataSupport(0, 0); }},
    {"freeVData", [](Mesh& m) { m.freeVData(0); }},
    {"freeAllVData", [](Mesh& m) { m.freeAllVData(); }},
    {"Load",
     [](Mesh& m) {
       const std::vector<std::uint8_t> bytes = OtherMeshStream();
       MemoryLoad load;
       // A failed ASSERT leaves only this lambda; the test body still goes on to its checks of
       // both meshes.
       ASSERT_EQ(load.Open(bytes.data(), bytes.size()), IO_OK);
       EXPECT_EQ(m.Load(&load), IO_OK);
     }},
};

INSTANTIATE_TEST_SUITE_P(Members, ReplacingASharedBlock, ::testing::ValuesIn(kReplacers),
                         [](const ::testing::TestParamInfo<Replacer>& info) { return std::string(info.param.name); });

TEST(SharedBlocks, OnlyTheBlocksAMemberReplacesStopBeingShared) {
  Mesh a, b;
  FillAndShare(a, b);

  b.setNumVerts(10, 1);
  EXPECT_FALSE(b.channelContainer.IsShared(MeshChannelGeom));
  EXPECT_TRUE(b.channelContainer.IsShared(MeshChannelTopo)) << "setNumVerts leaves the faces shared";
  EXPECT_TRUE(b.channelContainer.IsShared(MeshChannelTextureMap));

  // Map 1 is a texture map, while map 0 lives in the vertex colour block. Resizing map 1 must
  // therefore split one of the two blocks and leave the other shared.
  b.setNumMapVerts(1, 3, 1);
  EXPECT_FALSE(b.channelContainer.IsShared(MeshChannelTextureMap));
  EXPECT_TRUE(b.channelContainer.IsShared(MeshChannelVertexColor)) << "a texture map leaves map 0's block shared";
}

TEST(SharedBlocks, ElementWritesThroughCachedPointersStayShared) {
  Mesh a, b;
  FillAndShare(a, b);

  // None of these four writes changes an array's size, so no private copy is made and a sees every
  // one of them.
  b.verts[0] = Point3(42, 42, 42);
  b.faces[1].smGroup = 0x55;
  b.setFaceMtlIndex(2, 9);
  b.VertSel().Set(3);

  EXPECT_EQ(a.verts[0], Point3(42, 42, 42));
  EXPECT_EQ(a.faces[1].smGroup, 0x55u);
  EXPECT_EQ(a.getFaceMtlIndex(2), 9);
  EXPECT_TRUE(a.VertSel()[3]);
  EXPECT_TRUE(b.channelContainer.IsShared(MeshChannelTopo | MeshChannelGeom));
}

TEST(SharedBlocks, AMeshHoldingItsBlocksAloneIsResizedInPlace) {
  Mesh a;
  FillAllChannels(a, kShape);
  // These are the addresses of the blocks, not of the arrays inside them. The arrays may move when
  // they grow, but a copied block would show up as a different address.
  const void* geom = a.channelContainer.GetMeshGeomChannelData();
  const void* texture = a.channelContainer.GetMeshTextureMapChannelData();
  a.setNumVerts(20, 1);
  a.setNumMapVerts(1, 4, 1);
  EXPECT_EQ(a.channelContainer.GetMeshGeomChannelData(), geom) << "no copy of a block nobody shares";
  EXPECT_EQ(a.channelContainer.GetMeshTextureMapChannelData(), texture);
}

TEST(SharedBlocks, ASizingSetterThatCannotCopyAnswersZeroAndStillShares) {
  Mesh a, b;
  FillAndShare(a, b);
  const Contents before(a);
  // Armed only after the snapshot and cleared straight after the call, so the failure falls on
  // setNumVerts and not on the vectors that Contents builds.
  VornSDK::Testing::FailNthAllocation(1);
  EXPECT_EQ(b.setNumVerts(15, 1), 0);
  VornSDK::Testing::ClearAllocationFailure();
  EXPECT_EQ(b.numVerts, kShape.numVerts);
  EXPECT_TRUE(Contents(a) == before);
  // The snapshot of a serves for b too, because both meshes still hold the same blocks after the
  // failed call.
  EXPECT_TRUE(Contents(b) == before);
  EXPECT_EQ(MeshInvariantViolation(b), "");
}

}  // namespace
