// Bounding boxes of a Mesh: the own-space box with its hidden-vertex rule,
// normal growth and minimum extent; the transformed box and its cache; and
// the parallel reduction against a serial pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <tbb/task_arena.h>

#include "mesh.h"
#include "mesh_interfaces.h"
#include "thread_tools.h"

namespace {

void ExpectBox(const Box3& b, Point3 lo, Point3 hi) {
  EXPECT_EQ(b.pmin, lo) << "pmin (" << b.pmin.x << ", " << b.pmin.y << ", " << b.pmin.z << ")";
  EXPECT_EQ(b.pmax, hi) << "pmax (" << b.pmax.x << ", " << b.pmax.y << ", " << b.pmax.z << ")";
}

void SetVerts(Mesh& mesh, const std::vector<Point3>& pts) {
  ASSERT_EQ(mesh.setNumVerts(static_cast<int>(pts.size())), 1);
  for (std::size_t i = 0; i < pts.size(); ++i) mesh.verts[i] = pts[i];
}

const float kTiny = 0.0001f;
const Box3 kTinyCube(Point3(-kTiny, -kTiny, -kTiny), Point3(kTiny, kTiny, kTiny));

// ---- own-space box ----------------------------------------------------------------

TEST(BuildBoundingBox, MinimumExtentOnAFlatAxis) {
  Mesh mesh;
  SetVerts(mesh, {Point3(0, 0, 0), Point3(1, 2, 0)});
  ExpectBox(mesh.getBoundingBox(), Point3(0, 0, 0), Point3(1, 2, kTiny));
}

TEST(BuildBoundingBox, DisplayedNormalsGrowTheBoxAndTheMinimumNoLongerApplies) {
  Mesh mesh;
  SetVerts(mesh, {Point3(0, 0, 0), Point3(1, 2, 0)});
  mesh.normalDisplayFlags = 0x2;
  mesh.normalDisplayLength = 10;
  ExpectBox(mesh.getBoundingBox(), Point3(-10, -10, -10), Point3(11, 12, 10));
}

TEST(BuildBoundingBox, NoVerticesGiveTheTinyCube) {
  Mesh mesh;
  mesh.channelContainer.FreeChannelData(MeshChannelGeom);
  ExpectBox(mesh.getBoundingBox(), kTinyCube.pmin, kTinyCube.pmax);
  mesh.normalDisplayFlags = 1;
  mesh.buildBoundingBox();
  SCOPED_TRACE("no growth for the cube");
  ExpectBox(mesh.boundingBox, kTinyCube.pmin, kTinyCube.pmax);
}

TEST(BuildBoundingBox, PointMeshGetsTheMinimumExtentOnEveryAxis) {
  Mesh mesh;
  SetVerts(mesh, {Point3(3, -4, 5), Point3(3, -4, 5)});
  ExpectBox(mesh.getBoundingBox(), Point3(3, -4, 5), Point3(3 + kTiny, -4 + kTiny, 5 + kTiny));
}

// Four vertices far apart; faces 0 (0,1,2) and 1 (1,2,3).
class HiddenVertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVerts(mesh, {Point3(-1, 0, 0), Point3(0, 5, 0), Point3(0, 0, 7), Point3(9, 9, 9)});
    ASSERT_EQ(mesh.setNumFaces(2), 1);
    mesh.faces[0] = Face{{0, 1, 2}, 0, FaceEdgeVisAll};
    mesh.faces[1] = Face{{1, 2, 3}, 0, FaceEdgeVisAll};
    mesh.VertHide().SetAll();
  }
  Mesh mesh;
};

TEST_F(HiddenVertsTest, AllHiddenAndEveryFaceHidden) {
  mesh.faces[0].flags |= FaceHidden;
  mesh.faces[1].flags |= FaceHidden;
  ExpectBox(mesh.getBoundingBox(), kTinyCube.pmin, kTinyCube.pmax);
}

TEST_F(HiddenVertsTest, AllHiddenWithoutFaces) {
  ASSERT_EQ(mesh.setNumFaces(0), 1);
  ExpectBox(mesh.getBoundingBox(), kTinyCube.pmin, kTinyCube.pmax);
}

TEST_F(HiddenVertsTest, OneVisibleFaceCountsEveryVertexHiddenOrNot) {
  mesh.faces[1].flags |= FaceHidden;
  ExpectBox(mesh.getBoundingBox(), Point3(-1, 0, 0), Point3(9, 9, 9));
}

TEST_F(HiddenVertsTest, OneUnhiddenVertexIsEnough) {
  mesh.faces[0].flags |= FaceHidden;
  mesh.faces[1].flags |= FaceHidden;
  mesh.VertHide().Clear(3);
  ExpectBox(mesh.getBoundingBox(), Point3(-1, 0, 0), Point3(9, 9, 9));
}

TEST_F(HiddenVertsTest, StaleBitsBeyondTheVerticesMarkNothing) {
  // The hidden set is longer than the vertices (resized without selection
  // sync); its extra set bits must not make vertex 3 count as hidden.
  mesh.faces[0].flags |= FaceHidden;
  mesh.faces[1].flags |= FaceHidden;
  mesh.VertHide().SetSize(8, 1);
  mesh.VertHide().SetAll();
  mesh.VertHide().Clear(3);
  ExpectBox(mesh.getBoundingBox(), Point3(-1, 0, 0), Point3(9, 9, 9));
}

TEST_F(HiddenVertsTest, CornersOutsideTheSetAreIgnored) {
  mesh.faces[0] = Face{{0, 100, 0xFFFFFFFFu}, 0, 0};
  mesh.faces[1].flags |= FaceHidden;
  ExpectBox(mesh.getBoundingBox(), Point3(-1, 0, 0), Point3(9, 9, 9));
}

TEST(GetBoundingBox, BuildsOnlyWhileEmpty) {
  Mesh mesh;
  SetVerts(mesh, {Point3(0, 0, 0), Point3(1, 1, 1)});
  ExpectBox(mesh.getBoundingBox(), Point3(0, 0, 0), Point3(1, 1, 1));
  // Written behind the mesh's back: the kept box is answered.
  mesh.verts[1] = Point3(5, 5, 5);
  ExpectBox(mesh.getBoundingBox(nullptr), Point3(0, 0, 0), Point3(1, 1, 1));
  mesh.InvalidateGeomCache();
  ExpectBox(mesh.getBoundingBox(nullptr), Point3(0, 0, 0), Point3(5, 5, 5));
  mesh.verts[1] = Point3(6, 6, 6);
  mesh.InvalidateVertexCache(1);
  ExpectBox(mesh.getBoundingBox(nullptr), Point3(0, 0, 0), Point3(6, 6, 6));
}

// ---- transformed box ------------------------------------------------------------

TEST(TransformedBox, RowVectorTransform) {
  Mesh mesh;
  SetVerts(mesh, {Point3(1, 0, 0), Point3(0, 2, 0), Point3(0, 0, 3)});
  // x -> y, y -> -x, z -> 2z, then moved by (10, 20, 30).
  Matrix3 tm(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 2), Point3(10, 20, 30));
  ExpectBox(mesh.getBoundingBox(&tm), Point3(8, 20, 30), Point3(10, 21, 36));
}

TEST(TransformedBox, IdentityHasNoMinimumExtentAndNoHiddenRule) {
  Mesh mesh;
  SetVerts(mesh, {Point3(0, 0, 0), Point3(1, 2, 0)});
  mesh.VertHide().SetAll();
  mesh.normalDisplayFlags = 1;
  Matrix3 identity;
  ExpectBox(mesh.getBoundingBox(&identity), Point3(0, 0, 0), Point3(1, 2, 0));
}

TEST(TransformedBox, NoVerticesGiveAnEmptyBox) {
  Mesh mesh;
  Matrix3 tm;
  tm.SetTrans(Point3(1, 2, 3));
  EXPECT_TRUE(mesh.getBoundingBox(&tm).IsEmpty());
}

TEST(TransformedBox, CachedWhileTransformAndGeometryStay) {
  Mesh mesh;
  SetVerts(mesh, {Point3(0, 0, 0), Point3(1, 1, 1)});
  Matrix3 tm;
  tm.SetTrans(Point3(10, 0, 0));
  ExpectBox(mesh.getBoundingBox(&tm), Point3(10, 0, 0), Point3(11, 1, 1));

  auto* cache = static_cast<CachedBoundingBoxInterface*>(
      mesh.BaseInterfaceServer::GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID));
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->valid);
  EXPECT_EQ(cache->tm, tm);

  // A vertex written behind the mesh's back shows that the second request
  // computes nothing.
  mesh.verts[1] = Point3(4, 4, 4);
  ExpectBox(mesh.getBoundingBox(&tm), Point3(10, 0, 0), Point3(11, 1, 1));

  // Another transform computes again.
  Matrix3 other;
  other.SetTrans(Point3(0, 10, 0));
  ExpectBox(mesh.getBoundingBox(&other), Point3(0, 10, 0), Point3(4, 14, 4));
  mesh.verts[1] = Point3(2, 2, 2);
  ExpectBox(mesh.getBoundingBox(&other), Point3(0, 10, 0), Point3(4, 14, 4));

  // A geometry invalidation does.
  mesh.InvalidateGeomCache();
  EXPECT_FALSE(cache->valid);
  ExpectBox(mesh.getBoundingBox(&other), Point3(0, 10, 0), Point3(2, 12, 2));
}

TEST(TransformedBox, BuildFillsTheCacheWithTheTransform) {
  Mesh mesh;
  SetVerts(mesh, {Point3(-1, -1, -1), Point3(1, 1, 1)});
  Matrix3 scale(Point3(2, 0, 0), Point3(0, 3, 0), Point3(0, 0, 4), Point3(0, 0, 0));
  mesh.BuildTransformedBoundingBox(scale);
  auto* cache = static_cast<CachedBoundingBoxInterface*>(
      mesh.BaseInterfaceServer::GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID));
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->valid);
  EXPECT_EQ(cache->tm, scale);
  ExpectBox(cache->box, Point3(-2, -3, -4), Point3(2, 3, 4));
  EXPECT_TRUE(mesh.boundingBox.IsEmpty()) << "the own-space box is not touched";
}

// ---- parallel reduction against a serial pass -------------------------------------

// The serial reference: per axis the smallest and largest coordinate, NaN
// coordinates ignored on their axis.
Box3 SerialBox(const Mesh& mesh, const Matrix3* tm) {
  Box3 b;
  for (int i = 0; i < mesh.numVerts; ++i) {
    const Point3 p = tm ? tm->PointTransform(mesh.verts[i]) : mesh.verts[i];
    for (int k = 0; k < 3; ++k) {
      if (p[k] < b.pmin[k]) b.pmin[k] = p[k];
      if (p[k] > b.pmax[k]) b.pmax[k] = p[k];
    }
  }
  return b;
}

enum class NaNs { kNone, kFirstHalfX, kScattered };

void FillRandom(Mesh& mesh, int n, unsigned seed, NaNs nans) {
  ASSERT_EQ(mesh.setNumVerts(n), 1);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < n; ++i) {
    mesh.verts[i] = Point3(coord(rng), coord(rng), coord(rng));
    // The first half has no usable x: a piece made only of such vertices
    // must still count on y and z.
    if (nans == NaNs::kFirstHalfX && i < n / 2) mesh.verts[i].x = nan;
    // NaNs on any axis of any vertex, so that every lane of a vectorised
    // gather meets some, the extremes among them.
    if (nans == NaNs::kScattered && rng() % 7 == 0) mesh.verts[i][static_cast<int>(rng() % 3)] = nan;
  }
  if (nans == NaNs::kScattered && n > 10) {
    mesh.verts[n / 3] = Point3(-5000, nan, 5000);
    mesh.verts[n / 2] = Point3(nan, 6000, nan);
  }
}

TEST(ParallelReduction, EqualsASerialPassForAnyThreadCount) {
  const int hardware = std::max(2u, std::thread::hardware_concurrency());
  const Matrix3 tm(Point3(0.6f, 0.8f, 0), Point3(-0.8f, 0.6f, 0), Point3(0, 0, 1.5f), Point3(3, -7, 11));
  struct Case {
    int n;
    unsigned seed;
    NaNs nan;
  };
  for (const Case c : {Case{1, 1, NaNs::kNone}, Case{2, 2, NaNs::kNone}, Case{1000, 3, NaNs::kNone},
                       Case{200003, 4, NaNs::kNone}, Case{50001, 5, NaNs::kFirstHalfX}, Case{9, 6, NaNs::kScattered},
                       Case{100003, 7, NaNs::kScattered}}) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " seed " << c.seed << " nan " << static_cast<int>(c.nan));
    Mesh mesh;
    FillRandom(mesh, c.n, c.seed, c.nan);
    const Box3 serial = SerialBox(mesh, nullptr);
    const Box3 serialTm = SerialBox(mesh, &tm);
    for (int threads : {1, hardware}) {
      SCOPED_TRACE(::testing::Message() << "threads " << threads);
      const int previous = VornSDK::PerformanceTools::ThreadTools::SetNumberOfThreads(threads);
      tbb::task_arena arena(threads);
      arena.execute([&] {
        mesh.InvalidateGeomCache();
        Matrix3 copy = tm;
        const Box3 transformed = mesh.getBoundingBox(&copy);
        ExpectBox(transformed, serialTm.pmin, serialTm.pmax);
        Matrix3 identity;
        mesh.InvalidateGeomCache();
        const Box3 plain = mesh.getBoundingBox(&identity);
        ExpectBox(plain, serial.pmin, serial.pmax);
        // The own-space box is the same reduction; here no axis is flat
        // and no normals are shown, so it equals the serial pass too.
        mesh.buildBoundingBox();
        if (c.n > 1) ExpectBox(mesh.boundingBox, serial.pmin, serial.pmax);
      });
      VornSDK::PerformanceTools::ThreadTools::SetNumberOfThreads(previous);
    }
  }
}

}  // namespace
