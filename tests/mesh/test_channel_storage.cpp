// Shared channel storage: the six blocks, sharing and private copies between
// meshes, the cached members they keep current, freeing and locking.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <tbb/global_control.h>

#include "channel_fixtures.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_channels.h"

namespace {

using namespace VornSDK;
using VornSDK::Testing::AllocationCount;
using VornSDK::Testing::ClearAllocationFailure;
using VornSDK::Testing::FailNthAllocation;
using vorn_test::ChannelShape;
using vorn_test::FillAllChannels;
using vorn_test::kEveryBlock;

// ---- Cached members: readable as plain values, writable only by blocks ----------

using NumFacesT = decltype(Mesh::numFaces);
using FacesT = decltype(Mesh::faces);
// The source type is const, so the conversion must also work when all the caller has is a const
// Mesh&, as most helpers below do.
static_assert(std::is_convertible_v<const NumFacesT&, int>);
static_assert(std::is_convertible_v<const FacesT&, Face*>);
// A plain assignment has to fail at compile time: a count or pointer set by hand would no longer
// agree with the block it was read from, and nothing would put it right until the next sync.
static_assert(!std::is_assignable_v<NumFacesT&, int>, "only the blocks set cached members");
static_assert(!std::is_assignable_v<FacesT&, Face*>, "only the blocks set cached members");
// With copying ruled out, `auto n = m.numFaces` does not compile. Readers name the plain type
// instead, as in `int n = m.numFaces`, or cast, as the checks in these tests do.
static_assert(!std::is_copy_constructible_v<NumFacesT> && !std::is_copy_assignable_v<NumFacesT>);
static_assert(!std::is_copy_constructible_v<FacesT> && !std::is_copy_assignable_v<FacesT>);
// Being polymorphic, a cached member carries more than its bare int or pointer, so it must be read
// through its conversion and not by reinterpreting its bytes.
static_assert(std::is_polymorphic_v<NumFacesT> && std::is_polymorphic_v<FacesT>);
// The cast is what does the checking here: the line compiles only if vertFlags converts to
// int32_t*. std::declval supplies the Mesh without constructing one.
static_assert(std::is_same_v<decltype(static_cast<int32_t*>(std::declval<Mesh&>().vertFlags)), int32_t*>);

class ChannelStorageTest : public ::testing::Test {
 protected:
  // An armed allocation failure lives outside the meshes, so a test that leaves early through an
  // ASSERT could hand it to the next test. Clearing it here keeps the tests independent.
  void TearDown() override { ClearAllocationFailure(); }
};

// Builds the description that both FillAllChannels and the later checks use. Map vertices number
// one more than mesh vertices, so Shape(6, 5, 2, 1) has 5 vertices but 6 map vertices, and code
// that mixes up the two counts is noticed.
ChannelShape Shape(int nf, int nv, int maps, unsigned seed) {
  ChannelShape s;
  s.numFaces = nf;
  s.numVerts = nv;
  s.numTexMaps = maps;
  s.numMapVerts = nv + 1;
  s.seed = seed;
  return s;
}

// ---- Comparing blocks ----------------------------------------------------------------

template <class T>
void ExpectSameArray(const T* a, const T* b, int n, const std::string& what) {
  // Empty arrays count as equal before any pointer is looked at, so a null array matches a
  // non-null one when the length is 0.
  if (n <= 0) return;
  ASSERT_NE(a, nullptr) << what;
  ASSERT_NE(b, nullptr) << what;
  // The comparison is by bytes and therefore stricter than operator==: 0.0f and -0.0f would
  // differ. That suits copies, which should be exact.
  EXPECT_EQ(std::memcmp(a, b, sizeof(T) * static_cast<std::size_t>(n)), 0) << what;
}

// Flags are only expected to match, but the counts are asserted, because the array comparisons
// below read a's count of elements from both maps and would run past the end of a shorter b.
void ExpectSameMap(const MeshMap& a, const MeshMap& b, const std::string& what) {
  EXPECT_EQ(a.flags, b.flags) << what;
  ASSERT_EQ(a.numVerts, b.numVerts) << what;
  ASSERT_EQ(a.numFaces, b.numFaces) << what;
  ExpectSameArray(a.verts, b.verts, a.numVerts, what + " verts");
  ExpectSameArray(a.faces, b.faces, a.numFaces, what + " faces");
}

// The six blocks of `a` and `b` hold equal content (a missing block equals
// only a missing block).
void ExpectSameChannelContent(const Mesh& a, const Mesh& b) {
  // An ASSERT that fails in here returns from this helper only: the blocks after it go uncompared,
  // while the calling test carries on.
  const MeshChannelContainer& x = a.channelContainer;
  const MeshChannelContainer& y = b.channelContainer;
  {
    auto *p = x.GetMeshTopoChannelData(), *q = y.GetMeshTopoChannelData();
    // Comparing the two null tests, not the pointers, accepts both missing or both present. It
    // must be an ASSERT since q is dereferenced as soon as p is non-null.
    ASSERT_EQ(p == nullptr, q == nullptr) << "topology";
    if (p) {
      ASSERT_EQ(p->numFaces, q->numFaces);
      ExpectSameArray(p->faces, q->faces, p->numFaces, "faces");
      EXPECT_TRUE(p->faceSel == q->faceSel);
      EXPECT_TRUE(p->edgeSel == q->edgeSel);
    }
  }
  {
    auto *p = x.GetMeshGeomChannelData(), *q = y.GetMeshGeomChannelData();
    ASSERT_EQ(p == nullptr, q == nullptr) << "geometry";
    if (p) {
      ASSERT_EQ(p->numVerts, q->numVerts);
      ExpectSameArray(p->verts, q->verts, p->numVerts, "verts");
      ExpectSameArray(p->vertFlags, q->vertFlags, p->numVerts, "vertFlags");
      EXPECT_TRUE(p->vdSupport == q->vdSupport);
      // vData holds one record for each bit position of vdSupport, set or not, so the size of the
      // bit set is the length of the record array.
      for (int k = 0; k < p->vdSupport.GetSize(); ++k) {
        const PerData &d = p->vData[k], &e = q->vData[k];
        EXPECT_EQ(d.type, e.type) << "vData " << k;
        ASSERT_EQ(d.count, e.count) << "vData " << k;
        // The record's data has no static type, so its length is worked out in bytes. An RGB
        // record has a DataSize of 3, so a count of 7 would compare 21 bytes.
        ExpectSameArray(static_cast<const unsigned char*>(d.data), static_cast<const unsigned char*>(e.data),
                        d.count * d.DataSize(), "vData " + std::to_string(k));
      }
      EXPECT_TRUE(p->vertHide == q->vertHide);
      EXPECT_TRUE(p->vertSel == q->vertSel);
    }
  }
  {
    auto *p = x.GetMeshEdgeVisibilityChannelData(), *q = y.GetMeshEdgeVisibilityChannelData();
    ASSERT_EQ(p == nullptr, q == nullptr) << "edge visibility";
    if (p) {
      ASSERT_EQ(p->count, q->count);
      EXPECT_EQ(p->includeInvisible, q->includeInvisible);
      ExpectSameArray(p->items, q->items, p->count, "items");
    }
  }
  {
    auto *p = x.GetMeshVertexColorChannelData(), *q = y.GetMeshVertexColorChannelData();
    ASSERT_EQ(p == nullptr, q == nullptr) << "vertex colour";
    // The map is dereferenced without a null test, which relies on a vertex colour block having
    // its map from construction on.
    if (p) ExpectSameMap(*p->map, *q->map, "map 0");
  }
  {
    auto *p = x.GetMeshTextureMapChannelData(), *q = y.GetMeshTextureMapChannelData();
    ASSERT_EQ(p == nullptr, q == nullptr) << "texture maps";
    if (p) {
      ASSERT_EQ(p->maps.length(), q->maps.length());
      // Messages use the mesh's own map numbers: the colour map is map 0, so the texture block's
      // maps[0] is map 1.
      for (std::size_t k = 0; k < p->maps.length(); ++k)
        ExpectSameMap(p->maps[k], q->maps[k], "map " + std::to_string(k + 1));
    }
  }
  {
    auto *p = x.GetMeshMaterialChannelData(), *q = y.GetMeshMaterialChannelData();
    ASSERT_EQ(p == nullptr, q == nullptr) << "material";
    if (p) { EXPECT_EQ(p->mtlIndex, q->mtlIndex); }
  }
}

// No array of `a`'s blocks is an array of `b`'s blocks.
void ExpectNoSharedStorage(const Mesh& a, const Mesh& b) {
  // Both meshes must hold all six blocks, with at least one vData record and one texture map,
  // because everything is dereferenced unchecked. The arrays must be non-empty too: two null
  // pointers compare equal and would be reported as shared.
  const MeshChannelContainer& x = a.channelContainer;
  const MeshChannelContainer& y = b.channelContainer;
  EXPECT_NE(x.GetMeshTopoChannelData(), y.GetMeshTopoChannelData());
  EXPECT_NE(x.GetMeshTopoChannelData()->faces, y.GetMeshTopoChannelData()->faces);
  EXPECT_NE(x.GetMeshGeomChannelData(), y.GetMeshGeomChannelData());
  EXPECT_NE(x.GetMeshGeomChannelData()->verts, y.GetMeshGeomChannelData()->verts);
  // Nested storage is looked at separately, since a copy that duplicated the record array but kept
  // each record's data pointer would pass the checks on the block and its vertices.
  EXPECT_NE(x.GetMeshGeomChannelData()->vData[0].data, y.GetMeshGeomChannelData()->vData[0].data);
  EXPECT_NE(x.GetMeshEdgeVisibilityChannelData()->items, y.GetMeshEdgeVisibilityChannelData()->items);
  EXPECT_NE(x.GetMeshVertexColorChannelData()->map->verts, y.GetMeshVertexColorChannelData()->map->verts);
  EXPECT_NE(x.GetMeshTextureMapChannelData()->maps[0].faces, y.GetMeshTextureMapChannelData()->maps[0].faces);
  EXPECT_NE(x.GetMeshMaterialChannelData(), y.GetMeshMaterialChannelData());
}

// The mesh's cached members hold what its blocks say (0 and null for an
// empty slot).
void ExpectCachedMembersSynced(const Mesh& m) {
  // Works out from the blocks what each cached member should be and compares the two. Nothing is
  // dereferenced beyond the blocks and their maps, so it works for any mix of empty and filled
  // slots.
  const MeshChannelContainer& c = m.channelContainer;
  const auto* t = c.GetMeshTopoChannelData();
  EXPECT_EQ(static_cast<int>(m.numFaces), t ? t->numFaces : 0);
  EXPECT_EQ(static_cast<Face*>(m.faces), t ? t->faces : nullptr);
  const auto* g = c.GetMeshGeomChannelData();
  EXPECT_EQ(static_cast<int>(m.numVerts), g ? g->numVerts : 0);
  EXPECT_EQ(static_cast<Point3*>(m.verts), g ? g->verts : nullptr);
  EXPECT_EQ(static_cast<int32_t*>(m.vertFlags), g ? g->vertFlags : nullptr);
  const auto* v = c.GetMeshVertexColorChannelData();
  const MeshMap* m0 = v ? v->map : nullptr;
  // Faces and vertices follow different rules. The face pointer is taken from the map as it is,
  // while the vertex pointer and count are set only if the map has vertices. A map with 4 faces
  // and no vertices gives a vcFace, a numCVerts of 0 and a null vertCol.
  EXPECT_EQ(static_cast<TVFace*>(m.vcFace), m0 ? m0->faces : nullptr);
  EXPECT_EQ(static_cast<int>(m.numCVerts), m0 && m0->numVerts > 0 ? m0->numVerts : 0);
  EXPECT_EQ(static_cast<Point3*>(m.vertCol), m0 && m0->numVerts > 0 ? m0->verts : nullptr);
  const auto* x = c.GetMeshTextureMapChannelData();
  // Only the first texture map is mirrored in the mesh. The isEmpty test comes first because a
  // texture block may exist with no maps, and then there is no maps[0] to point at.
  const MeshMap* m1 = x && !x->maps.isEmpty() ? &x->maps[0] : nullptr;
  EXPECT_EQ(static_cast<TVFace*>(m.tvFace), m1 ? m1->faces : nullptr);
  EXPECT_EQ(static_cast<int>(m.numTVerts), m1 && m1->numVerts > 0 ? m1->numVerts : 0);
  EXPECT_EQ(static_cast<Point3*>(m.tVerts), m1 && m1->numVerts > 0 ? m1->verts : nullptr);
}

// Reads every element the cached members point at (what AddressSanitizer
// needs to see to catch a pointer into freed storage) and checks a few.
void TouchCachedArrays(const Mesh& m, const ChannelShape& s) {
  // The counts are asserted before the loops because the loops trust them. After a mismatch the
  // arrays are not read at all.
  ASSERT_EQ(static_cast<int>(m.numFaces), s.numFaces);
  ASSERT_EQ(static_cast<int>(m.numVerts), s.numVerts);
  DWORD sum = 0;
  // The map face arrays are indexed by the mesh's face count, so the shape must give map 0 and map
  // 1 as many faces as the mesh. Adding everything into a sum that is checked afterwards keeps the
  // reads from being optimised away.
  for (int i = 0; i < m.numFaces; ++i) sum += m.faces[i].v[0] + m.vcFace[i].t[1] + m.tvFace[i].t[2];
  for (int i = 0; i < m.numVerts; ++i) sum += static_cast<DWORD>(m.verts[i].x) + static_cast<DWORD>(m.vertFlags[i]);
  for (int i = 0; i < m.numCVerts; ++i) sum += static_cast<DWORD>(m.vertCol[i].y);
  for (int i = 0; i < m.numTVerts; ++i) sum += static_cast<DWORD>(m.tVerts[i].z);
  EXPECT_NE(sum, 0u);
  // Face i starts at vertex (i + seed) % numVerts, and vertex i has x = i + seed. For Shape(12, 9,
  // 3, 4), face 1 starts at (1 + 4) % 9 = 5 and vertex 2 has x = 6. The guards skip shapes too
  // small to have these elements.
  if (s.numFaces > 1) { EXPECT_EQ(m.faces[1].v[0], (1 + s.seed) % static_cast<DWORD>(s.numVerts)); }
  if (s.numVerts > 2) { EXPECT_EQ(m.verts[2].x, 2.0f + static_cast<float>(s.seed)); }
}

// ---- Construction state and GetOrCreate ------------------------------------------

TEST_F(ChannelStorageTest, NewBlocksAreInTheirConstructionState) {
  Mesh m;
  MeshChannelContainer& c = m.channelContainer;
  // Emptying the slots first means each block below is made by its GetOrCreate call, whatever the
  // Mesh constructor did.
  c.FreeChannelData(kEveryBlock);
  // Freeing the blocks does not detach the container from its mesh. The owner is still needed for
  // syncing when new blocks are made.
  EXPECT_EQ(c.GetOwner(), &m);
  EXPECT_EQ(c.GetMeshTopoChannelData(), nullptr);

  MeshTopoChannelData* t = c.GetOrCreateMeshTopoChannelData();
  EXPECT_EQ(t->numFaces, 0);
  EXPECT_EQ(t->faces, nullptr);
  EXPECT_EQ(t->faceSel.GetSize(), 0);
  EXPECT_EQ(t->edgeSel.GetSize(), 0);

  MeshGeomChannelData* g = c.GetOrCreateMeshGeomChannelData();
  EXPECT_EQ(g->numVerts, 0);
  EXPECT_EQ(g->verts, nullptr);
  EXPECT_EQ(g->vertFlags, nullptr);
  EXPECT_EQ(g->vdSupport.GetSize(), 0);
  EXPECT_EQ(g->vData, nullptr);
  EXPECT_EQ(g->vertHide.GetSize(), 0);
  EXPECT_EQ(g->vertSel.GetSize(), 0);

  MeshEdgeVisibilityChannelData* e = c.GetOrCreateMeshEdgeVisibilityChannelData();
  EXPECT_EQ(e->count, 0);
  EXPECT_EQ(e->includeInvisible, 1);
  EXPECT_EQ(e->items, nullptr);

  MeshVertexColorChannelData* v = c.GetOrCreateMeshVertexColorChannelData();
  // Unlike the texture block, which starts with no maps, the colour block comes with one empty
  // map, so callers can use v->map straight away.
  ASSERT_NE(v->map, nullptr);
  EXPECT_EQ(v->map->flags, 0u);
  EXPECT_EQ(v->map->verts, nullptr);
  EXPECT_EQ(v->map->numFaces, 0);

  MeshTextureMapChannelData* x = c.GetOrCreateMeshTextureMapChannelData();
  EXPECT_TRUE(x->maps.isEmpty());
  EXPECT_EQ(x->maps.growthStep(), 8u);

  MeshMaterialChannelData* mt = c.GetOrCreateMeshMaterialChannelData();
  EXPECT_EQ(mt->mtlIndex, 0);

  // A second request answers the same blocks.
  EXPECT_EQ(c.GetOrCreateMeshTopoChannelData(), t);
  EXPECT_EQ(c.GetOrCreateMeshGeomChannelData(), g);
  EXPECT_EQ(c.GetOrCreateMeshEdgeVisibilityChannelData(), e);
  EXPECT_EQ(c.GetOrCreateMeshVertexColorChannelData(), v);
  EXPECT_EQ(c.GetOrCreateMeshTextureMapChannelData(), x);
  EXPECT_EQ(c.GetOrCreateMeshMaterialChannelData(), mt);
  EXPECT_FALSE(c.IsShared(kEveryBlock));
  ExpectCachedMembersSynced(m);
}

TEST_F(ChannelStorageTest, CreatingABlockSyncsTheOwner) {
  // The owner's cached members come from a block that is not in its slot;
  // creating the slot's block replaces them with the empty block's values.
  Mesh m;
  MeshTopoChannelData loose;
  loose.numFaces = 3;
  loose.faces = VornMeshDetail::AllocZeroedArray<Face>(3);
  // Syncing writes the loose block's values into the mesh but does not install the block. The slot
  // stays empty, so the GetOrCreate call below really has to create, and must turn the count from
  // 3 back to 0.
  loose.SyncParentInterface(&m);
  ASSERT_EQ(static_cast<int>(m.numFaces), 3);
  // This also has to happen before the test ends: `loose` is destroyed before `m`, and m.faces
  // would otherwise still point into its storage.
  m.channelContainer.GetOrCreateMeshTopoChannelData();
  EXPECT_EQ(static_cast<int>(m.numFaces), 0);
  EXPECT_EQ(static_cast<Face*>(m.faces), nullptr);
}

TEST_F(ChannelStorageTest, GetOrCreateAnswersASharedBlockWithoutCopying) {
  const ChannelShape s = Shape(6, 5, 2, 1);
  Mesh a, b;
  FillAllChannels(a, s);
  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, kEveryBlock);
  MeshGeomChannelData* g = b.channelContainer.GetOrCreateMeshGeomChannelData();
  // GetOrCreate makes a block only for an empty slot and does not separate a shared one. Code that
  // wants to change b alone must call NewAndCopyChannelData first.
  EXPECT_EQ(g, a.channelContainer.GetMeshGeomChannelData());
  // Writes never copy: a write through b's block is a write to a's.
  g->verts[0].x = 123.0f;
  EXPECT_EQ(a.verts[0].x, 123.0f);
  EXPECT_TRUE(b.channelContainer.IsShared(MeshChannelGeom));
}

TEST_F(ChannelStorageTest, CachedMembersReadAsPlainValues) {
  const ChannelShape s = Shape(4, 6, 1, 0);
  Mesh m;
  FillAllChannels(m, s);
  // Reads go through a const reference to show that no access below needs a mutable mesh. With
  // seed 0, vertex 0 has x = 0.
  const Mesh& cm = m;
  EXPECT_TRUE(cm.numVerts > 0);
  EXPECT_TRUE(cm.verts);
  EXPECT_EQ(cm.faces[2].v[1], 3u);
  EXPECT_EQ(cm.verts->x, 0.0f);
  int n = cm.numFaces;
  // Constness of the mesh covers the cached pointer, not the array behind it, so the pointer taken
  // from `cm` can still be written through and the change lands in the block.
  Face* f = cm.faces;
  EXPECT_EQ(n, 4);
  f[0].smGroup = 77;  // cached pointers may be written through
  EXPECT_EQ(m.channelContainer.GetMeshTopoChannelData()->faces[0].smGroup, 77u);
  EXPECT_EQ(cm.vertFlags[5], 5);
}

// ---- SyncParentInterface -----------------------------------------------------------

TEST_F(ChannelStorageTest, MapBlocksSyncAsTheirFirstMapSays) {
  // The table covers both kinds of map block with the combinations where the face and vertex rules
  // part. numMaps is ignored for the colour block, which has its single map already.
  struct Case {
    const char* name;
    bool textureBlock;
    int numMaps;  // texture block only
    int mapVerts;
    int mapFaces;
  } cases[] = {
      {"colour map with faces but no vertices", false, 0, 0, 4},
      {"colour map with vertices and faces", false, 0, 3, 4},
      {"colour map empty", false, 0, 0, 0},
      {"no texture maps", true, 0, 0, 0},
      {"map 1 with faces but no vertices", true, 2, 0, 5},
      {"map 1 with vertices and faces", true, 3, 2, 5},
  };
  for (const Case& c : cases) {
    Mesh m;
    // Start from non-zero cached values, so that each field is seen to change.
    FillAllChannels(m, Shape(3, 3, 1, 0));
    // Stays null only for a texture block with no maps. The expected values below then come out as
    // null and 0.
    MeshMap* map = nullptr;
    std::unique_ptr<MeshChannelData> block;
    if (c.textureBlock) {
      auto* x = new MeshTextureMapChannelData;
      // The unique_ptr takes ownership at once, while x keeps the derived type needed to reach
      // `maps`.
      block.reset(x);
      x->maps.setLengthUsed(static_cast<std::size_t>(c.numMaps));
      // The address is taken after the length is set, because the element does not exist before
      // that and resizing an array may move its elements.
      if (c.numMaps) map = &x->maps[0];
    } else {
      auto* v = new MeshVertexColorChannelData;
      block.reset(v);
      map = v->map;
    }
    if (map) {
      map->setNumVerts(c.mapVerts);
      map->setNumFaces(c.mapFaces);
    }
    // Called through the base class, so the block's own override decides whether the colour or the
    // texture members of the mesh are written.
    block->SyncParentInterface(&m);
    block->SyncParentInterface(nullptr);  // nothing to write into
    Point3* wantVerts = map && map->numVerts > 0 ? map->verts : nullptr;
    int wantCount = map && map->numVerts > 0 ? map->numVerts : 0;
    TVFace* wantFaces = map ? map->faces : nullptr;
    if (c.textureBlock) {
      EXPECT_EQ(static_cast<TVFace*>(m.tvFace), wantFaces) << c.name;
      EXPECT_EQ(static_cast<Point3*>(m.tVerts), wantVerts) << c.name;
      EXPECT_EQ(static_cast<int>(m.numTVerts), wantCount) << c.name;
    } else {
      EXPECT_EQ(static_cast<TVFace*>(m.vcFace), wantFaces) << c.name;
      EXPECT_EQ(static_cast<Point3*>(m.vertCol), wantVerts) << c.name;
      EXPECT_EQ(static_cast<int>(m.numCVerts), wantCount) << c.name;
    }
    // The cached members now point into `block`, which is destroyed before `m` because it was
    // declared later. Freeing m's own blocks resets those members to null and 0 first.
    m.channelContainer.FreeChannelData(kEveryBlock);
  }
}

// ---- ShallowCopyChannelData ---------------------------------------------------------

TEST_F(ChannelStorageTest, ShallowCopySharesTheRequestedBlocksOnly) {
  // The two meshes differ in every count (8 vertices against 4, 10 faces against 4), so a cached
  // value left over from b's old blocks cannot pass for one of a's.
  const ChannelShape s = Shape(10, 8, 2, 3);
  Mesh a, b;
  FillAllChannels(a, s);
  FillAllChannels(b, Shape(4, 4, 1, 9));
  MeshTopoChannelData* bTopo = b.channelContainer.GetMeshTopoChannelData();

  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, MeshChannelGeom);
  EXPECT_EQ(b.channelContainer.GetMeshGeomChannelData(), a.channelContainer.GetMeshGeomChannelData());
  EXPECT_EQ(static_cast<Point3*>(b.verts), static_cast<Point3*>(a.verts));
  EXPECT_EQ(static_cast<int>(b.numVerts), 8);
  // Channels outside the mask keep their block, not just equal content, so the pointer itself is
  // compared.
  EXPECT_EQ(b.channelContainer.GetMeshTopoChannelData(), bTopo);
  EXPECT_TRUE(a.channelContainer.IsShared(MeshChannelGeom));
  // Sharing is tracked block by block: giving b the geometry must not make a's other five blocks
  // count as shared.
  EXPECT_FALSE(a.channelContainer.IsShared(kEveryBlock & ~MeshChannelGeom));
  ExpectCachedMembersSynced(b);

  // Geometry is shared already at this point, so the call also covers sharing a block with a mesh
  // that holds it.
  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, kEveryBlock);
  const MeshChannelContainer &x = a.channelContainer, &y = b.channelContainer;
  EXPECT_EQ(x.GetMeshTopoChannelData(), y.GetMeshTopoChannelData());
  EXPECT_EQ(x.GetMeshEdgeVisibilityChannelData(), y.GetMeshEdgeVisibilityChannelData());
  EXPECT_EQ(x.GetMeshVertexColorChannelData(), y.GetMeshVertexColorChannelData());
  EXPECT_EQ(x.GetMeshTextureMapChannelData(), y.GetMeshTextureMapChannelData());
  EXPECT_EQ(x.GetMeshMaterialChannelData(), y.GetMeshMaterialChannelData());
  ExpectCachedMembersSynced(b);
  TouchCachedArrays(b, s);
  ExpectCachedMembersSynced(a);

  // Sharing from nothing or from itself changes nothing.
  b.channelContainer.ShallowCopyChannelData(nullptr, kEveryBlock);
  // For a self-copy the source and destination slots are the same, so releasing the old block
  // before taking the new one would lose it.
  b.channelContainer.ShallowCopyChannelData(&b.channelContainer, kEveryBlock);
  EXPECT_EQ(y.GetMeshGeomChannelData(), x.GetMeshGeomChannelData());
  ExpectCachedMembersSynced(b);
}

// Sharing from an empty slot has two outcomes. If the destination holds a block, it is replaced by
// a new empty one and the owner's members drop to 0 and null. If the destination is empty too, it
// stays empty. The slot is null only in the second case, which callers that test for null must
// allow for.
TEST_F(ChannelStorageTest, ShallowCopyFromAnEmptySlotInstallsAnEmptyBlock) {
  Mesh a, b;
  FillAllChannels(b, Shape(5, 5, 1, 2));
  MeshGeomChannelData* old = b.channelContainer.GetMeshGeomChannelData();
  ASSERT_NE(static_cast<Point3*>(b.verts), nullptr);
  // Neither slot has a topology block, a's geometry slot is empty, b's is not.
  b.channelContainer.FreeChannelData(MeshChannelTopo);
  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, MeshChannelGeom | MeshChannelTopo);
  MeshGeomChannelData* now = b.channelContainer.GetMeshGeomChannelData();
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  EXPECT_EQ(now->numVerts, 0);
  EXPECT_EQ(now->verts, nullptr);
  EXPECT_EQ(static_cast<int>(b.numVerts), 0);
  EXPECT_EQ(static_cast<Point3*>(b.verts), nullptr);
  EXPECT_EQ(static_cast<int32_t*>(b.vertFlags), nullptr);
  EXPECT_EQ(b.channelContainer.GetMeshTopoChannelData(), nullptr) << "both empty: nothing happens";
  EXPECT_EQ(a.channelContainer.GetMeshGeomChannelData(), nullptr) << "the source is not changed";
}

// ---- NewAndCopyChannelData ------------------------------------------------------------

TEST_F(ChannelStorageTest, NewAndCopyGivesPrivateEqualCopies) {
  const ChannelShape s = Shape(12, 9, 3, 4);
  Mesh a, b;
  FillAllChannels(a, s);
  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, MeshChannelGeom);
  // Undoes the sharing set up just before: b gets its own geometry block and drops its hold on
  // a's, which is why a reports nothing shared afterwards.
  b.channelContainer.NewAndCopyChannelData(MeshChannelGeom);
  EXPECT_NE(static_cast<Point3*>(b.verts), static_cast<Point3*>(a.verts));
  for (int i = 0; i < s.numVerts; ++i) EXPECT_TRUE(b.verts[i] == a.verts[i]) << i;
  EXPECT_FALSE(a.channelContainer.IsShared(kEveryBlock));

  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, kEveryBlock);
  ASSERT_TRUE(b.channelContainer.IsShared(kEveryBlock));
  b.channelContainer.NewAndCopyChannelData(kEveryBlock);
  EXPECT_FALSE(b.channelContainer.IsShared(MeshChannelTopo | MeshChannelGeom | MeshChannelEdgeVisibility |
                                           MeshChannelVertexColor | MeshChannelTextureMap | MeshChannelMaterial));
  ExpectSameChannelContent(a, b);
  ExpectNoSharedStorage(a, b);
  ExpectCachedMembersSynced(a);
  ExpectCachedMembersSynced(b);
  TouchCachedArrays(a, s);
  TouchCachedArrays(b, s);
}

// The call does not skip blocks that have a single owner. Even then every requested block is
// replaced, so block or array pointers fetched before the call must not be used after it.
TEST_F(ChannelStorageTest, NewAndCopyCopiesUnsharedBlocksToo) {
  const ChannelShape s = Shape(5, 4, 1, 0);
  Mesh a, snapshot;
  FillAllChannels(a, s);
  FillAllChannels(snapshot, s);
  // These old addresses are only compared later, never dereferenced, because the blocks are gone
  // by then. The comparison is sound because a copy is built while its source is still alive, so
  // the two cannot have the same address.
  const MeshChannelData* before[] = {a.channelContainer.GetMeshTopoChannelData(),
                                     a.channelContainer.GetMeshVertexColorChannelData(),
                                     a.channelContainer.GetMeshMaterialChannelData()};
  a.channelContainer.NewAndCopyChannelData(MeshChannelTopo | MeshChannelVertexColor | MeshChannelMaterial);
  EXPECT_NE(a.channelContainer.GetMeshTopoChannelData(), before[0]);
  EXPECT_NE(a.channelContainer.GetMeshVertexColorChannelData(), before[1]);
  EXPECT_NE(a.channelContainer.GetMeshMaterialChannelData(), before[2]);
  ExpectSameChannelContent(a, snapshot);
  ExpectCachedMembersSynced(a);
  TouchCachedArrays(a, s);
}

TEST_F(ChannelStorageTest, NewAndCopyOfEmptySlotsDoesNothing) {
  Mesh m;
  m.channelContainer.FreeChannelData(kEveryBlock);
  // Fills one slot that the mask below leaves out, so the container is not entirely empty when the
  // unchanged allocation count is checked.
  m.channelContainer.GetOrCreateMeshGeomChannelData();
  const ULONG64 before = AllocationCount();
  m.channelContainer.NewAndCopyChannelData(MeshChannelTopo | MeshChannelTextureMap | MeshChannelMaterial);
  EXPECT_EQ(AllocationCount(), before);
  EXPECT_EQ(m.channelContainer.GetMeshTopoChannelData(), nullptr);
  EXPECT_EQ(m.channelContainer.GetMeshTextureMapChannelData(), nullptr);
  EXPECT_EQ(m.channelContainer.GetMeshMaterialChannelData(), nullptr);
}

TEST_F(ChannelStorageTest, NewAndCopyFailingAtAnyAllocationLeavesEverySlotWhole) {
  // Make each allocation of a full private copy fail in turn: every slot
  // then holds either the shared block or its complete copy, the owner is
  // synced to whichever it holds, the content is intact and nothing leaks.
  const ChannelShape s = Shape(20, 12, 3, 5);
  Mesh a;
  FillAllChannels(a, s);
  bool completed = false;
  int failed = 0;
  // Round n fails the nth allocation, until a round needs fewer than n and completes. A copy
  // making 30 allocations fails in rounds 1 to 30 and completes in round 31, leaving `failed` at
  // 30. The limit of 200 stops an endless loop, and a fixture that needs that many allocations
  // would fail the `completed` check.
  for (int n = 1; n < 200 && !completed; ++n) {
    Mesh b;
    // Sharing is done before the failure is armed, so counting starts with the first allocation of
    // the copy itself.
    b.channelContainer.ShallowCopyChannelData(&a.channelContainer, kEveryBlock);
    FailNthAllocation(n);
    try {
      b.channelContainer.NewAndCopyChannelData(kEveryBlock);
      completed = true;
    } catch (const std::bad_alloc&) {
      ++failed;
    }
    // In the completed round the failure was never reached and is still armed. It has to be
    // cleared before the checks and before the next mesh is set up.
    ClearAllocationFailure();
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    ExpectCachedMembersSynced(b);
    ExpectSameChannelContent(a, b);
    TouchCachedArrays(b, s);
  }
  EXPECT_TRUE(completed);
  // Blocks, arrays, bit sets, records and control blocks: dozens of them.
  EXPECT_GT(failed, 20);
}

TEST_F(ChannelStorageTest, FailedBlockCreationLeavesTheSlotEmpty) {
  Mesh a, b;
  FillAllChannels(b, Shape(3, 3, 1, 0));
  // a has no geometry, so sharing it needs a new empty block, and that is the allocation made to
  // fail. b must then keep its old block with its 3 vertices.
  FailNthAllocation(1);
  EXPECT_THROW(b.channelContainer.ShallowCopyChannelData(&a.channelContainer, MeshChannelGeom), std::bad_alloc);
  ClearAllocationFailure();
  ExpectCachedMembersSynced(b);
  EXPECT_EQ(static_cast<int>(b.numVerts), 3);

  Mesh c;
  c.channelContainer.FreeChannelData(kEveryBlock);
  FailNthAllocation(1);
  EXPECT_THROW(c.channelContainer.GetOrCreateMeshVertexColorChannelData(), std::bad_alloc);
  ClearAllocationFailure();
  EXPECT_EQ(c.channelContainer.GetMeshVertexColorChannelData(), nullptr);
}

// ---- Clone ------------------------------------------------------------------------------

TEST_F(ChannelStorageTest, CloneOfEachBlockIsADeepCopy) {
  // Eleven texture maps are more than the map array's growth step of 8, so the clone has to handle
  // an array longer than one step.
  const ChannelShape s = Shape(9, 7, 11, 6);
  Mesh a, b;
  FillAllChannels(a, s);
  const MeshChannelContainer& c = a.channelContainer;
  // Each block clones into a new block of its own class ...
  const MeshChannelData* blocks[] = {c.GetMeshTopoChannelData(),         c.GetMeshGeomChannelData(),
                                     c.GetMeshEdgeVisibilityChannelData(), c.GetMeshVertexColorChannelData(),
                                     c.GetMeshTextureMapChannelData(),   c.GetMeshMaterialChannelData()};
  for (const MeshChannelData* block : blocks) {
    // Clone returns a raw pointer that the caller owns, hence the unique_ptr around it.
    std::unique_ptr<MeshChannelData> copy(block->Clone(nullptr));
    ASSERT_NE(copy.get(), block);
    const MeshChannelData& made = *copy;
    // typeid on a reference to a polymorphic object gives its dynamic class, so a Clone that made
    // only a base-class block would be caught here.
    EXPECT_EQ(typeid(made), typeid(*block));
  }
  // ... holding equal values in storage of its own.
  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, kEveryBlock);
  b.channelContainer.NewAndCopyChannelData(kEveryBlock);
  ExpectSameChannelContent(a, b);
  ExpectNoSharedStorage(a, b);
  // The vertex-data records keep their element types.
  EXPECT_EQ(b.channelContainer.GetMeshGeomChannelData()->vData[1].type, PerDataTypeRGB);
  EXPECT_EQ(b.channelContainer.GetMeshGeomChannelData()->vData[1].DataSize(), 3);
}

TEST_F(ChannelStorageTest, ParallelCloneOfManyTextureMapsEqualsSerialClone) {
  MeshTextureMapChannelData src;
  src.maps.setLengthUsed(99);
  for (int k = 0; k < 99; ++k) {
    // The sizes are deliberately uneven. Map 0 is the only one with no vertices and no faces, and
    // map 14, for example, has 14 * 37 % 500 = 18 vertices and 14 * 53 % 700 = 42 faces.
    MeshMap& m = src.maps[k];
    m.flags = static_cast<DWORD>(k % 2);
    m.setNumVerts((k * 37) % 500);
    m.setNumFaces((k * 53) % 700);
    for (int i = 0; i < m.numVerts; ++i) m.verts[i] = Point3(k, i, k * i);
    for (int i = 0; i < m.numFaces; ++i) m.faces[i].t[0] = m.faces[i].t[1] = m.faces[i].t[2] = static_cast<DWORD>(i + k);
  }
  std::unique_ptr<MeshTextureMapChannelData> parallel(src.Clone(nullptr));
  std::unique_ptr<MeshTextureMapChannelData> serial;
  {
    // The limit holds only while this object lives, so the second clone must run inside the
    // braces. The first ran before them with the default parallelism.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    serial.reset(src.Clone(nullptr));
  }
  ASSERT_EQ(parallel->maps.length(), 99u);
  ASSERT_EQ(serial->maps.length(), 99u);
  for (int k = 0; k < 99; ++k) {
    ExpectSameMap(parallel->maps[k], serial->maps[k], "map " + std::to_string(k));
    ExpectSameMap(parallel->maps[k], src.maps[k], "map " + std::to_string(k));
    // Map 0 has no vertex array to compare, and two null pointers would be equal, so it is
    // skipped.
    if (src.maps[k].numVerts) { EXPECT_NE(parallel->maps[k].verts, src.maps[k].verts); }
  }
}

// ---- FreeChannelData --------------------------------------------------------------

TEST_F(ChannelStorageTest, FreeingAnEmptyTopologySlotStillClearsTheOwner) {
  Mesh m;
  MeshTopoChannelData loose;
  loose.numFaces = 2;
  loose.faces = VornMeshDetail::AllocZeroedArray<Face>(2);
  loose.SyncParentInterface(&m);
  ASSERT_EQ(static_cast<int>(m.numFaces), 2);
  // Confirms that the slot is empty, so the free below has no block to release and can clear the
  // members only by syncing the owner regardless.
  ASSERT_EQ(m.channelContainer.GetMeshTopoChannelData(), nullptr);
  m.channelContainer.FreeChannelData(MeshChannelTopo);
  EXPECT_EQ(static_cast<int>(m.numFaces), 0);
  EXPECT_EQ(static_cast<Face*>(m.faces), nullptr);
}

TEST_F(ChannelStorageTest, FreeEmptiesOnlyTheRequestedSlots) {
  struct Case {
    DWORD channel;
  } cases[] = {{MeshChannelTopo}, {MeshChannelGeom}, {MeshChannelEdgeVisibility},
               {MeshChannelVertexColor}, {MeshChannelTextureMap}, {MeshChannelMaterial}};
  for (const Case& c : cases) {
    Mesh m;
    FillAllChannels(m, Shape(4, 4, 1, 1));
    m.channelContainer.FreeChannelData(c.channel);
    const MeshChannelContainer& x = m.channelContainer;
    // Each check compares two truth values: a slot must be null exactly when its channel is the
    // one freed, so a single line catches both a slot left full and one emptied by mistake.
    EXPECT_EQ(x.GetMeshTopoChannelData() == nullptr, c.channel == MeshChannelTopo);
    EXPECT_EQ(x.GetMeshGeomChannelData() == nullptr, c.channel == MeshChannelGeom);
    EXPECT_EQ(x.GetMeshEdgeVisibilityChannelData() == nullptr, c.channel == MeshChannelEdgeVisibility);
    EXPECT_EQ(x.GetMeshVertexColorChannelData() == nullptr, c.channel == MeshChannelVertexColor);
    EXPECT_EQ(x.GetMeshTextureMapChannelData() == nullptr, c.channel == MeshChannelTextureMap);
    EXPECT_EQ(x.GetMeshMaterialChannelData() == nullptr, c.channel == MeshChannelMaterial);
    ExpectCachedMembersSynced(m);
  }
}

// After b shares a's blocks, whatever a does to them leaves b with valid
// storage (run under AddressSanitizer to see any pointer into freed memory).
TEST_F(ChannelStorageTest, SharedBlocksOutliveWhatTheOtherOwnerDoes) {
  const ChannelShape s = Shape(16, 10, 2, 7);
  struct Action {
    const char* name;
    // A plain function pointer works because none of the lambdas captures anything. The first mesh
    // is passed as a reference to its unique_ptr so that an action can destroy it.
    void (*run)(std::unique_ptr<Mesh>& a, Mesh& other);
  } actions[] = {
      {"free every channel", [](std::unique_ptr<Mesh>& a, Mesh&) { a->channelContainer.FreeChannelData(kEveryBlock); }},
      {"free one channel at a time",
       [](std::unique_ptr<Mesh>& a, Mesh&) {
         // Shifts a single bit through the whole DWORD, ending when it drops off the top and
         // leaves 0. That makes 32 calls, so bits that select no block must be accepted.
         for (DWORD bit = 1; bit; bit <<= 1) a->channelContainer.FreeChannelData(bit);
       }},
      {"take private copies", [](std::unique_ptr<Mesh>& a, Mesh&) { a->channelContainer.NewAndCopyChannelData(kEveryBlock); }},
      {"copies, then destroyed",
       [](std::unique_ptr<Mesh>& a, Mesh&) {
         a->channelContainer.NewAndCopyChannelData(kEveryBlock);
         a.reset();
       }},
      {"destroyed", [](std::unique_ptr<Mesh>& a, Mesh&) { a.reset(); }},
      {"shares another mesh's blocks instead",
       [](std::unique_ptr<Mesh>& a, Mesh& other) {
         a->channelContainer.ShallowCopyChannelData(&other.channelContainer, kEveryBlock);
       }},
      {"shares empty slots instead",
       [](std::unique_ptr<Mesh>& a, Mesh&) {
         // The source here is a local mesh that is destroyed on return, so what `a` received from
         // it must not depend on it afterwards.
         Mesh empty;
         a->channelContainer.ShallowCopyChannelData(&empty.channelContainer, kEveryBlock);
       }},
  };
  for (const Action& act : actions) {
    SCOPED_TRACE(act.name);
    auto a = std::make_unique<Mesh>();
    Mesh b, other;
    FillAllChannels(*a, s);
    FillAllChannels(other, Shape(3, 3, 1, 1));
    b.channelContainer.ShallowCopyChannelData(&a->channelContainer, kEveryBlock);
    act.run(a, other);
    ExpectCachedMembersSynced(b);
    TouchCachedArrays(b, s);
    // Two of the actions destroy the mesh, leaving the pointer null.
    if (a) ExpectCachedMembersSynced(*a);
  }
}

TEST_F(ChannelStorageTest, ReplacingTheLastOwnersBlockResyncsTheOwner) {
  // b's own blocks die when it shares a's; its cached members must follow.
  const ChannelShape s = Shape(8, 6, 2, 3);
  Mesh a, b;
  FillAllChannels(a, s);
  // b starts larger than a, 30 vertices against 6, so a stale count or pointer would show as a
  // mismatch or as a read of freed storage.
  FillAllChannels(b, Shape(30, 30, 4, 2));
  b.channelContainer.ShallowCopyChannelData(&a.channelContainer, kEveryBlock);
  ExpectCachedMembersSynced(b);
  TouchCachedArrays(b, s);
}

// ---- Locks --------------------------------------------------------------------------

TEST_F(ChannelStorageTest, ChannelLocksHoldExactlyTheRequestedBlocks) {
  Mesh m;
  FillAllChannels(m, Shape(2, 2, 1, 0));
  m.channelContainer.FreeChannelData(MeshChannelMaterial);
  const MeshChannelContainer& c = m.channelContainer;
  // Naming a channel whose slot is empty must be harmless in both the acquire and the release
  // call, so the caller need not work out which blocks exist.
  const DWORD held = MeshChannelTopo | MeshChannelTextureMap | MeshChannelMaterial;  // material is absent
  c.AcquireChannelLocks(held);

  struct Probe {
    const MeshChannelData* block;
    bool locked;
  } probes[] = {{c.GetMeshTopoChannelData(), true},
                {c.GetMeshGeomChannelData(), false},
                {c.GetMeshEdgeVisibilityChannelData(), false},
                {c.GetMeshVertexColorChannelData(), false},
                {c.GetMeshTextureMapChannelData(), true}};
  auto probeAll = [&](bool afterRelease) {
    // The probe needs a thread of its own: on the thread that already holds the lock, try_lock is
    // undefined for std::mutex and would succeed for a recursive one.
    std::thread([&] {
      for (const Probe& p : probes) {
        const bool got = p.block->mutex.try_lock();
        // Before the release only the blocks marked `locked` must refuse, so topology gives false
        // and geometry true. After it, every block must be free.
        EXPECT_EQ(got, afterRelease || !p.locked);
        // A lock gained by the probe is given back at once, or the second probe would find that
        // block taken.
        if (got) p.block->mutex.unlock();
      }
    }).join();
  };
  probeAll(false);
  // The mask must be the same one that was acquired, since a channel left out here would stay
  // locked.
  c.ReleaseChannelLocks(held);
  probeAll(true);

  // The block calls lock and unlock the same mutex.
  c.GetMeshGeomChannelData()->AcquireLock();
  std::thread([&] { EXPECT_FALSE(c.GetMeshGeomChannelData()->mutex.try_lock()); }).join();
  c.GetMeshGeomChannelData()->ReleaseLock();
}

// ---- Threads --------------------------------------------------------------------------

TEST_F(ChannelStorageTest, SharingAndCopyingFromManyThreads) {
  // Six threads each share one block set through a mesh of their own, take
  // private copies of it and drop them, round after round, while the source
  // and two more owners of the same blocks are destroyed on other threads;
  // whichever thread lets go last destroys the blocks. Run under
  // ThreadSanitizer.
  const ChannelShape s = Shape(400, 300, 3, 8);
  auto source = std::make_unique<Mesh>();
  FillAllChannels(*source, s);
  std::vector<std::unique_ptr<Mesh>> sharers;
  // Meshes 0 to 5 belong to one worker thread each, and 6 and 7 are dropped on threads of their
  // own. The vector is not resized once threads run, so indexing it from several threads only
  // reads it.
  for (int i = 0; i < 8; ++i) {
    sharers.push_back(std::make_unique<Mesh>());
    sharers.back()->channelContainer.ShallowCopyChannelData(&source->channelContainer, kEveryBlock);
  }
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // No mesh object is touched by two threads at once. Only the blocks and their reference
      // counts are common to them, and that is the sharing under test.
      Mesh& mine = *sharers[static_cast<std::size_t>(t)];
      for (int round = 0; round < 10; ++round) {
        Mesh m;
        m.channelContainer.ShallowCopyChannelData(&mine.channelContainer, kEveryBlock);
        // Odd rounds copy all six blocks. Even rounds copy geometry and texture maps only, so m
        // then mixes private blocks with ones still shared with other threads.
        m.channelContainer.NewAndCopyChannelData(round % 2 ? kEveryBlock : MeshChannelGeom | MeshChannelTextureMap);
        // With seed 8 and 300 vertices, face 5 must start at (5 + 8) % 300 = 13, map vertex 7 must
        // have x = 1.75 and vertex 9 must have x = 17. Mismatches go into an atomic counter that
        // the main thread checks after the joins.
        if (m.numFaces != s.numFaces || m.faces[5].v[0] != (5 + s.seed) % static_cast<DWORD>(s.numVerts) ||
            m.tVerts[7].x != 7 * 0.25f || m.numTVerts != s.numMapVerts || m.verts[9].x != 9.0f + s.seed)
          failures.fetch_add(1);
        // Every other round this thread's own mesh trades its shared blocks
        // for the copies and back, so blocks change owners while others read.
        if (round % 2) mine.channelContainer.ShallowCopyChannelData(&m.channelContainer, kEveryBlock);
      }
    });
  }
  std::vector<std::thread> droppers;
  droppers.emplace_back([&] {
    while (!go.load()) std::this_thread::yield();
    source.reset();
  });
  for (int i = 6; i < 8; ++i)
    droppers.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      sharers[static_cast<std::size_t>(i)].reset();
    });
  // Everyone waits for this flag, so the drops overlap with the copying instead of finishing
  // before the last thread has started.
  go.store(true);
  for (auto& th : droppers) th.join();
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < 6; ++i) {
    // By now the source and two sharers are gone, and each remaining mesh may have traded its
    // blocks several times. Its content must still be that of the original shape.
    ExpectCachedMembersSynced(*sharers[static_cast<std::size_t>(i)]);
    TouchCachedArrays(*sharers[static_cast<std::size_t>(i)], s);
  }
}

// ---- Poly-mesh counterpart -----------------------------------------------------------

TEST_F(ChannelStorageTest, PolyMeshContainerKeepsItsOwner) {
  // No object exists at this address. The container may only store and return it, so the test also
  // requires that constructing and destroying an empty container leaves the owner untouched.
  auto* owner = reinterpret_cast<MNMesh*>(0x1000);
  MNChannelContainer c(owner);
  EXPECT_EQ(c.GetOwner(), owner);
  // A container without an owner is allowed and reports null.
  MNChannelContainer none(nullptr);
  EXPECT_EQ(none.GetOwner(), nullptr);
}

}  // namespace
