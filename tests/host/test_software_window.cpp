// Legacy graphics library: region helpers, user-interface colours, and the
// software window's projection, hit testing and recording.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "host/graphics_window.h"
#include "host/software_window.h"

namespace {

// Only the translation row is set, so the rotation part stays as the default constructor leaves
// it. The tests need that to be the identity, and the winding test uses a bare Matrix3() as its
// plain transform for the same reason.
Matrix3 Translation(const Point3& t) {
  Matrix3 m;
  m.SetTrans(t);
  return m;
}

// The first three rows are the scaled axes and the fourth is a zero translation. A negative factor
// mirrors: Scaling(-1, 1, 1) is how the winding test gets a reversed object.
Matrix3 Scaling(float sx, float sy, float sz) {
  return Matrix3(Point3(sx, 0, 0), Point3(0, sy, 0), Point3(0, 0, sz), Point3());
}

// The tolerance is absolute and applies to each component by itself. With the default, a depth
// such as 1677721.5 must match exactly, because floats of that size are 0.125 apart. Colours that
// went through 8 bits need a wider eps, so that caller passes 1/255.
void ExpectNear3(const Point3& a, const Point3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

HitRegion PointRegion(int x, int y, int eps) {
  HitRegion r;
  r.type = RegionPoint;
  r.pt = {x, y};
  r.epsilon = eps;
  return r;
}

// The corners are stored in the order given, without sorting, so a test can build a backwards
// rectangle and check that the code under test puts it in order.
HitRegion RectRegion(int l, int t, int rr, int b, bool crossing) {
  HitRegion r;
  r.type = RegionRect;
  r.rect = {l, t, rr, b};
  r.crossing = crossing ? 1 : 0;
  return r;
}

HitRegion CircleRegion(int x, int y, int rad, bool crossing) {
  HitRegion r;
  r.type = RegionCircle;
  r.circle = {x, y, rad};
  r.crossing = crossing ? 1 : 0;
  return r;
}

// The region borrows the vector's storage instead of copying the points. The vector must outlive
// the region and must not be resized while it is in use; taking a non-const reference also keeps
// callers from passing a temporary.
HitRegion FenceRegion(std::vector<IPoint2>& pts, bool crossing) {
  HitRegion r;
  r.type = RegionFence;
  r.fence = {pts.data(), static_cast<int>(pts.size())};
  r.crossing = crossing ? 1 : 0;
  return r;
}

// 200 x 100 pixels, orthographic at 10 pixels per unit, camera at (0, 0, 10)
// looking down -z: world (x, y, 0) is at pixel (100 + 10x, 50 - 10y) with y
// down, at distance 10.
class OrthoWindow : public ::testing::Test {
 protected:
  OrthoWindow() : gw(200, 100) {
    // The depth range runs from 0 to 100, so a point in the plane z = 0, at distance 10, lies a
    // tenth of the way in. The depth values expected below follow from that.
    gw.SetOrthographic(10.0f, 0.0f, 100.0f);
    // The view transform maps world to camera space, so it is the inverse of the camera's
    // placement: a camera at z = +10 needs a translation by -10.
    gw.SetViewTransform(Translation(Point3(0, 0, -10)));
  }
  SoftwareGraphicsWindow gw;
};

// 200 x 100 pixels, screen y down, orthographic at 1 pixel per unit with the
// camera at the origin: world (x, y, 0) is at pixel (100 + x, 50 - y).
// Screen-space primitives are given in those same pixels.
class PickWindow : public ::testing::Test {
 protected:
  PickWindow() : gw(200, 100) {
    // The near plane is behind the camera because the test points lie at z = 0, which is distance
    // 0 from the eye. With a range of -100 to 100 they sit in the middle of it and are not cut
    // away.
    gw.SetOrthographic(1.0f, -100.0f, 100.0f);
    // Hit regions count rows from the top. With this feature on, screen primitives use the same
    // rows and the tests can write both in one set of pixel numbers.
    gw.SetFeatureSupported(FeatureScreenYDown, true);
  }
  // World point at pixel (x, y).
  static Point3 AtPixel(double x, double y) { return Point3(x - 100, 50 - y, 0); }

  // Each call starts from a fresh WindowHitInfo, so a hit from one case cannot carry over into the
  // next. The 0 leaves the polyline open, which gives a single segment, so one edge flag is
  // enough.
  WindowHitInfo HitScreenSegment(IPoint3 a, IPoint3 b, const int* flags = nullptr) {
    const IPoint3 pts[2] = {a, b};
    WindowHitInfo info;
    gw.HitScreenPolyline(2, pts, 0, flags, &info);
    return info;
  }
  SoftwareGraphicsWindow gw;
};

}  // namespace

// ---------------------------------------------------------------------------
// Region helpers and colours
// ---------------------------------------------------------------------------

TEST(RegionHelpers, RegionRectBoundsEveryKind) {
  std::vector<IPoint2> fence = {{10, 40}, {30, 5}, {-4, 12}};
  std::vector<IPoint2> shortFence = {{1, 1}, {9, 9}};
  struct Case {
    const char* name;
    HitRegion region;
    RECT expected;
  };
  HitRegion unknown;
  // None of the region kinds built by the helpers above has this type. The helper is expected to
  // answer with the empty rectangle, whose right and bottom (-1) lie before its left and top (0).
  unknown.type = 3;
  const Case cases[] = {
      {"point grows by epsilon", PointRegion(50, 60, 4), {46, 56, 54, 64}},
      {"rectangle put in order", RectRegion(30, 80, 10, 20, true), {10, 20, 30, 80}},
      {"circle square", CircleRegion(5, 6, 3, false), {2, 3, 8, 9}},
      {"fence bounds", FenceRegion(fence, true), {-4, 5, 30, 40}},
      {"fence of two points is empty", FenceRegion(shortFence, true), {0, 0, -1, -1}},
      {"unknown type is empty", unknown, {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    // Filled with a value that no case expects, so a helper that returns without writing the
    // rectangle fails the comparison.
    RECT r = {7, 7, 7, 7};
    getRegionRect(&c.region, &r);
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
  }
  // A null region must still write the output, giving the same empty rectangle as an unknown type.
  // Only a null output makes the call do nothing.
  RECT r = {7, 7, 7, 7};
  getRegionRect(nullptr, &r);
  EXPECT_EQ(r.right, -1);
  getRegionRect(&cases[0].region, nullptr);  // does nothing
}

// The centre is one below the largest int, so adding the tolerance of 10 would wrap to a negative
// right edge. The right side must stop at the limit, while the left side is still the plain
// difference: max - 1 - 10 = max - 11.
TEST(RegionHelpers, RegionRectOfPointNearTheIntLimitDoesNotOverflow) {
  const HitRegion r = PointRegion(std::numeric_limits<int>::max() - 1, 0, 10);
  RECT out;
  getRegionRect(&r, &out);
  EXPECT_EQ(out.right, std::numeric_limits<int>::max());
  EXPECT_EQ(out.left, std::numeric_limits<int>::max() - 11);
}

// The segment lies on the x axis from 0 to 10. Where the foot of the perpendicular falls outside
// it, the nearer end counts: (13, 4) is 3 across and 4 down from b, hence 5. Equal ends reduce the
// segment to a point, which also avoids dividing by a zero length.
TEST(RegionHelpers, DistToSegment) {
  const int a[2] = {0, 0}, b[2] = {10, 0}, c[2] = {3, 4};
  EXPECT_FLOAT_EQ(distToSegment(5, 3, a, b), 3.0f);    // foot inside
  EXPECT_FLOAT_EQ(distToSegment(13, 4, a, b), 5.0f);   // beyond b
  EXPECT_FLOAT_EQ(distToSegment(-3, -4, a, b), 5.0f);  // before a
  EXPECT_FLOAT_EQ(distToSegment(0, 0, c, c), 5.0f);    // degenerate
  // A missing end gives infinity, so a comparison with any finite tolerance fails and the segment
  // counts as missed.
  EXPECT_TRUE(std::isinf(distToSegment(0, 0, nullptr, b)));
  // Far coordinates do not overflow.
  const int far0[2] = {-2000000000, 0}, far1[2] = {2000000000, 0};
  // The ends are 4000000000 apart, which does not fit a 32-bit int, and the products are larger
  // still. The distance of 7 comes out only if the differences are taken in a wider type.
  EXPECT_FLOAT_EQ(distToSegment(0, 7, far0, far1), 7.0f);
}

// The colour table is shared by the whole process, so this test resets it before reading the
// defaults and again after its own change. The pairwise loop makes sure that no two of the listed
// ids start out looking the same on screen.
TEST(UIColors, DefaultsAreDistinctAndSettable) {
  ResetUIColors();
  const int ids[] = {UIColorWire,         UIColorSelection,      UIColorBackTint,       UIColorGhostBefore,
                     UIColorGhostAfter,   UIColorVertexTicks,    UIColorSoftSelectFull, UIColorSoftSelectHalf,
                     UIColorSoftSelectNone, UIColorBackEdges,    UIColorBackTicks,      UIColorNormals,
                     UIColorSpecifiedNormals, UIColorExplicitNormals};
  for (int i : ids) {
    EXPECT_NE(GetUIColor(i), Point3()) << "id " << i;
    for (int j : ids)
      if (i != j) {
        EXPECT_NE(GetUIColor(i), GetUIColor(j)) << i << " and " << j;
      }
  }
  EXPECT_EQ(GetUIColor(7), Point3());  // an id nothing uses starts black
  // Ids outside 0 to UIColorCount - 1 read as black instead of reaching past the table, and
  // writing to one changes nothing.
  EXPECT_EQ(GetUIColor(-1), Point3());
  EXPECT_EQ(GetUIColor(UIColorCount), Point3());

  const Point3 selection = GetUIColor(UIColorSelection);
  SetUIColor(UIColorSelection, Point3(0.1, 0.2, 0.3));
  SetUIColor(UIColorCount, Point3(1, 1, 1));  // ignored
  EXPECT_EQ(GetUIColor(UIColorSelection), Point3(0.1, 0.2, 0.3));
  ResetUIColors();
  EXPECT_EQ(GetUIColor(UIColorSelection), selection);
}

// Four threads read through all the ids while this thread keeps writing one of them. The colours
// written have components from 0 to 1999, so reading them cannot push a sum below zero.
TEST(UIColors, ConcurrentReadsAndWritesAreSafe) {
  ResetUIColors();
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([] {
      float sum = 0;
      for (int i = 0; i < 20000; ++i) sum += GetUIColor(i % UIColorCount).x;
      EXPECT_GE(sum, 0.0f);
    });
  for (int i = 0; i < 2000; ++i) SetUIColor(200, Point3(i, i, i));
  // The readers must finish before the reset, which then removes the colours written here so that
  // later tests find the defaults.
  for (std::thread& t : readers) t.join();
  ResetUIColors();
}

// ---------------------------------------------------------------------------
// Projection
// ---------------------------------------------------------------------------

TEST_F(OrthoWindow, ProjectsKnownPoints) {
  struct Case {
    Point3 world;
    IPoint3 yUp;    // default screen convention: y grows upwards
    IPoint3 yDown;  // FeatureScreenYDown
  };
  // Depth is the fraction of the near-far range times 16777215: 0.1 gives 1677721.5, which rounds
  // up to 1677722. Distance 50 gives 8388607.5 and so 8388608.
  const int depth10 = 1677722;  // 10 of 100 units: 0.1 * kDepthScale, rounded
  const Case cases[] = {
      {Point3(0, 0, 0), {100, 49, depth10}, {100, 50, depth10}},
      {Point3(2, 3, 0), {120, 79, depth10}, {120, 20, depth10}},
      {Point3(-4.5, -1.2, 0), {55, 37, depth10}, {55, 62, depth10}},
      {Point3(0, 0, -40), {100, 49, 8388608}, {100, 50, 8388608}},  // distance 50
  };
  // The convention is switched on the same window with the camera untouched, so it must take
  // effect at the next projection. Only y may differ, by y up = 99 - y down: row 62 becomes 37.
  for (bool yDown : {false, true}) {
    gw.SetFeatureSupported(FeatureScreenYDown, yDown);
    for (const Case& c : cases) {
      IPoint3 s, si;
      EXPECT_EQ(gw.ProjectToScreen(&c.world, &s), 0u);
      EXPECT_EQ(s, yDown ? c.yDown : c.yUp) << c.world.x << "," << c.world.y << "," << c.world.z;
      // The two integer projections must agree on the pixel; this one just reports no clip bits.
      gw.ProjectToScreenInt(&c.world, &si);
      EXPECT_EQ(si, s);
    }
  }
}

TEST_F(OrthoWindow, FloatProjectionIsUnroundedAndIntRoundsHalfUp) {
  gw.SetFeatureSupported(FeatureScreenYDown, true);
  const Point3 p(0.25, -0.05, 0);  // pixel (102.5, 50.5)
  Point3 f;
  IPoint3 i;
  gw.ProjectToScreenFloat(&p, &f);
  gw.ProjectToScreen(&p, &i);
  EXPECT_NEAR(f.x, 102.5f, 1e-4f);
  EXPECT_NEAR(f.y, 50.5f, 1e-4f);
  EXPECT_EQ(i.x, 103);
  EXPECT_EQ(i.y, 51);
  // In the y-up convention the int is the flip of the rounded pixel row, so a
  // caller's flip height - 1 - y gives the row back exactly.
  gw.SetFeatureSupported(FeatureScreenYDown, false);
  gw.ProjectToScreen(&p, &i);
  gw.ProjectToScreenFloat(&p, &f);
  // The row is rounded first and flipped afterwards: 50.5 becomes 51, then 99 - 51 = 48, and
  // flipping 48 gives 51 again. Flipping first would give 48.5, rounded to 49, which flips back to
  // 50, one row off.
  EXPECT_EQ(gw.GetWindowHeight() - 1 - i.y, 51);
  EXPECT_NEAR(f.y, 99 - 50.5f, 1e-4f);
}

TEST_F(OrthoWindow, ObjectTransformIsApplied) {
  gw.SetFeatureSupported(FeatureScreenYDown, true);
  // Points are row vectors, so the left factor acts first. For x = 1 that gives 2 * (1 + 1) = 4
  // and pixel 100 + 40 = 140; with the factors swapped it would be 2 * 1 + 1 = 3 and pixel 130.
  gw.SetTransform(Translation(Point3(1, 0, 0)) * Scaling(2, 2, 2));  // x' = 2 (x + 1)
  const Point3 p(1, 1, 0);
  IPoint3 s;
  gw.ProjectToScreen(&p, &s);
  EXPECT_EQ(s.x, 140);
  EXPECT_EQ(s.y, 30);
  Matrix3 back;
  gw.GetTransform(&back);
  // Reading the transform back gives just the object's matrix. The view transform set by the
  // fixture is kept apart and must not be multiplied into it.
  EXPECT_EQ(back, Translation(Point3(1, 0, 0)) * Scaling(2, 2, 2));
}

// The fixture's default y-up convention is in force here, yet top and bottom refer to the picture:
// a point too high in the world gets ClipTop whichever way screen y is numbered. A point outside
// several borders collects all their bits.
TEST_F(OrthoWindow, ClipBits) {
  // Visible x spans pixels 0..199, i.e. world -10..9.9; y spans rows 0..99,
  // world 5..-4.9; distance 0..100, i.e. world z 10..-90. (Values chosen to
  // be exact in binary where they sit on a border.)
  struct Case {
    Point3 world;
    DWORD bits;
  };
  const Case cases[] = {
      {Point3(-10, 0, 0), 0},
      {Point3(-10.01, 0, 0), ClipLeft},
      {Point3(9.875, 0, 0), 0},
      {Point3(9.91, 0, 0), ClipRight},
      {Point3(0, 5, 0), 0},
      {Point3(0, 5.01, 0), ClipTop},
      {Point3(0, -4.875, 0), 0},
      {Point3(0, -4.91, 0), ClipBottom},
      {Point3(0, 0, 10.5), ClipHither},
      {Point3(0, 0, -90.5), ClipYon},
      {Point3(-20, 20, 20), ClipLeft | ClipTop | ClipHither},
      {Point3(20, -20, -200), ClipRight | ClipBottom | ClipYon},
  };
  // The bits come from the position before rounding. World x = 9.91 is pixel 199.1, which rounds
  // to the visible column 199 but still carries ClipRight, and -10.01 is pixel -0.1, which rounds
  // to 0. This is why the integer and float calls must return the same bits.
  for (const Case& c : cases) {
    IPoint3 s;
    Point3 f;
    EXPECT_EQ(gw.ProjectToScreen(&c.world, &s), c.bits) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_EQ(gw.ProjectToScreenFloat(&c.world, &f), c.bits);
  }
}

TEST(SoftwareWindowPerspective, ProjectsKnownPointsAndDepthGrowsWithDistance) {
  SoftwareGraphicsWindow gw(200, 100);
  gw.SetFeatureSupported(FeatureScreenYDown, true);
  // The angle spans the width: half of 200 pixels over tan(45 degrees) is 100. At distance 2 the
  // point is therefore at 100 + 100 * 1 / 2 = 150 across and 50 - 100 * 0.5 / 2 = 25 down.
  gw.SetPerspective(1.5707964f, 1.0f, 9.0f);  // 90 degrees: focal length 100 pixels
  const Point3 p(1, 0.5, -2);                 // distance 2
  Point3 f;
  EXPECT_EQ(gw.ProjectToScreenFloat(&p, &f), 0u);
  EXPECT_NEAR(f.x, 150.0f, 1e-3f);
  EXPECT_NEAR(f.y, 25.0f, 1e-3f);
  // Perspective depth is far * (d - near) / (d * (far - near)) of the scale, here 9 * 1 / (2 * 8)
  // = 0.5625. Floats of this size are a whole unit apart, which is why the tolerance is 2.
  EXPECT_NEAR(f.z, SoftwareGraphicsWindow::kDepthScale * 9.0f * 1.0f / (2.0f * 8.0f), 2.0f);

  // Twice as far: half as far from the centre, and deeper.
  const Point3 q(1, 0.5, -4);
  Point3 g;
  gw.ProjectToScreenFloat(&q, &g);
  EXPECT_NEAR(g.x, 125.0f, 1e-3f);
  EXPECT_NEAR(g.y, 37.5f, 1e-3f);
  // At distance 4 the fraction is 9 * 3 / (4 * 8) = 0.84375. Depth is not linear in distance, but
  // its order is kept, and that is what a depth comparison needs.
  EXPECT_GT(g.z, f.z);

  // The near plane is depth 0, the far plane kDepthScale.
  const Point3 nearP(0, 0, -1), farP(0, 0, -9);
  IPoint3 sn, sf;
  gw.ProjectToScreen(&nearP, &sn);
  gw.ProjectToScreen(&farP, &sf);
  EXPECT_EQ(sn.z, 0);
  EXPECT_EQ(sf.z, 16777215);
}

// All the points have a distance of zero or less, where dividing by the distance would fail at the
// eye itself or turn the picture over behind it. Callers can drop a primitive when the bits of all
// its points have one in common, so each such point must carry ClipHither.
TEST(SoftwareWindowPerspective, PointsBehindTheEyeShareClipBitsAndStayFinite) {
  SoftwareGraphicsWindow gw(200, 100);
  gw.SetPerspective(1.5707964f, 1.0f, 100.0f);
  const Point3 behind[] = {Point3(0, 0, 5), Point3(3, -2, 0.5), Point3(0, 0, 0), Point3(-1e30, 0, 1)};
  // All ones is the neutral start for combining with AND: a bit survives only if every point has
  // it set.
  DWORD shared = 0xFFFFFFFF;
  for (const Point3& p : behind) {
    IPoint3 s;
    const DWORD bits = gw.ProjectToScreen(&p, &s);
    EXPECT_TRUE(bits & ClipHither);
    shared &= bits;
    // The value is widened before abs is taken, since the absolute value of the smallest int does
    // not fit an int. The bound keeps even the point at x = -1e30 inside the int range.
    EXPECT_LE(std::abs(static_cast<long long>(s.x)), 1000000000LL);
    EXPECT_LE(std::abs(static_cast<long long>(s.y)), 1000000000LL);
  }
  EXPECT_TRUE(shared & ClipHither);
  // A point in front of the near plane but in view has only the hither bit.
  const Point3 close(0, 0, -0.5);
  IPoint3 s;
  // An exact comparison: distance 0.5 is in front of the near plane at 1 but still ahead of the
  // eye, so the point projects to the centre and must get no side bits.
  EXPECT_EQ(gw.ProjectToScreen(&close, &s), ClipHither);
}

TEST(SoftwareWindowPerspective, ProjectionIsSafeFromSeveralThreads) {
  SoftwareGraphicsWindow gw(640, 480);
  gw.SetViewTransform(Translation(Point3(0, 0, -50)));
  std::vector<Point3> pts;
  for (int i = 0; i < 4000; ++i) pts.emplace_back((i % 37) - 18, (i % 23) - 11, (i % 11) - 5);
  std::vector<IPoint3> expected(pts.size());
  // The reference results are computed on one thread before the others start. After that the
  // threads only project, with no change to the window's state.
  for (size_t i = 0; i < pts.size(); ++i) gw.ProjectToScreen(&pts[i], &expected[i]);
  // The result vectors have their full size from the start and each thread writes its own, so the
  // window and the input points are all that the threads share.
  std::vector<std::vector<IPoint3>> got(4, std::vector<IPoint3>(pts.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < pts.size(); ++i) gw.ProjectToScreen(&pts[i], &got[t][i]);
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(got[t], expected);
}

TEST(SoftwareWindowCamera, CameraMatrixGivesTheEyeInObjectSpace) {
  for (bool persp : {true, false}) {
    SoftwareGraphicsWindow gw(200, 100);
    if (persp)
      gw.SetPerspective(1.0f, 0.5f, 50.0f);
    else
      gw.SetOrthographic(4.0f, 0.5f, 50.0f);
    gw.SetViewTransform(Translation(Point3(0, 0, -10)));  // eye at world (0, 0, 10)
    gw.SetTransform(Translation(Point3(1, 2, 0)));

    float mat[4][4];
    Matrix3 camToWorld, objTM;
    // Starts at a value that is neither answer, so a call that leaves it unwritten fails in both
    // rounds of the loop.
    int perspective = -1;
    float hither = 0, yon = 0;
    gw.GetCameraMatrix(mat, &camToWorld, &perspective, &hither, &yon);
    gw.GetTransform(&objTM);
    EXPECT_EQ(perspective, persp ? 1 : 0);
    EXPECT_FLOAT_EQ(hither, 0.5f);
    EXPECT_FLOAT_EQ(yon, 50.0f);
    // What the picking code computes: camera space to object space.
    const Matrix3 m = camToWorld * Inverse(objTM);
    ExpectNear3(Point3() * m, Point3(-1, -2, 10));
    // The camera looks along its own -z. Subtracting two transformed points cancels the
    // translation, which leaves the direction alone.
    ExpectNear3(Point3() * m - Point3(0, 0, -1) * m, Point3(0, 0, 1));  // towards the viewer

    // mat maps camera space to the same pixels as the projection.
    const Point3 obj(0.5, -0.25, -3);
    const Point3 cam = obj * objTM * Inverse(camToWorld);
    double h[4];
    // A row vector times the 4x4 matrix, with the fourth row added for w = 1. The result is
    // homogeneous, so nothing can be compared until it has been divided by h[3].
    for (int j = 0; j < 4; ++j) h[j] = cam.x * mat[0][j] + cam.y * mat[1][j] + cam.z * mat[2][j] + mat[3][j];
    gw.SetFeatureSupported(FeatureScreenYDown, true);
    Point3 f;
    gw.ProjectToScreenFloat(&obj, &f);
    // After the division the matrix gives pixels measured from the window's centre with y up, so
    // 100 is added across and the value is subtracted from 50 down. Depth comes out as a fraction
    // of kDepthScale.
    EXPECT_NEAR(100 + h[0] / h[3], f.x, 1e-3);
    EXPECT_NEAR(50 - h[1] / h[3], f.y, 1e-3);
    EXPECT_NEAR(SoftwareGraphicsWindow::kDepthScale * h[2] / h[3], f.z, 4.0);
  }
}

TEST(SoftwareWindowCamera, WindingAgreesWithTheScreenAndSpaceTests) {
  // A counter-clockwise triangle facing the camera, in the default (y up)
  // screen convention.
  SoftwareGraphicsWindow gw(200, 100);
  gw.SetViewTransform(Translation(Point3(0, 0, -10)));
  const Point3 tri[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  for (bool mirrored : {false, true}) {
    // One negative axis turns the triangle's order round on screen without moving its normal away
    // from the camera. IsWindingReversed has to report this, so that face tests can change their
    // sign.
    gw.SetTransform(mirrored ? Scaling(-1, 1, 1) : Matrix3());
    EXPECT_EQ(gw.IsWindingReversed(), mirrored ? 1 : 0);
    IPoint3 a, b, c;
    gw.ProjectToScreen(&tri[0], &a);
    gw.ProjectToScreen(&tri[1], &b);
    gw.ProjectToScreen(&tri[2], &c);
    // Screen test of the per-face drawing: back when cross > 0 (reversed:
    // cross < 0).
    const long long cross =
        static_cast<long long>(a.x - b.x) * (c.y - b.y) - static_cast<long long>(a.y - b.y) * (c.x - b.x);
    // Unmirrored, a - b points left and c - b points left and up, so cross is negative and the
    // face is in front. Mirrored, both point right, cross is positive, and only the changed
    // comparison keeps the face in front. The signs assume y up; with y down they would swap.
    const bool screenBack = gw.IsWindingReversed() ? cross < 0 : cross > 0;
    EXPECT_FALSE(screenBack) << "mirrored " << mirrored;
    // In object space the eye stays on the normal's side whatever the
    // object's transform: mirroring changes only the screen winding.
    float mat[4][4];
    Matrix3 camToWorld, objTM;
    gw.GetCameraMatrix(mat, &camToWorld, nullptr, nullptr, nullptr);
    gw.GetTransform(&objTM);
    const Point3 eye = Point3() * (camToWorld * Inverse(objTM));
    // Here % is the dot product and ^ the cross product. In both rounds the eye is at (0, 0, 10)
    // in object space and the normal is (0, 0, 1), so the product is 10. A test made in object
    // space must therefore not consult IsWindingReversed.
    EXPECT_GT((eye - tri[0]) % ((tri[1] - tri[0]) ^ (tri[2] - tri[0])), 0.0f) << "mirrored " << mirrored;
  }
}

// ---------------------------------------------------------------------------
// Hit testing
// ---------------------------------------------------------------------------

TEST_F(PickWindow, MarkerAgainstPointRegionReportsPixelDistance) {
  HitRegion r = PointRegion(100, 50, 5);
  gw.SetHitRegion(&r);
  const IPoint3 at(103, 54, 0);  // 5 pixels away
  WindowHitInfo info;
  gw.HitMarker(&at, MarkerTick, &info);
  EXPECT_EQ(info.hit, 1);
  EXPECT_EQ(info.distance, 5u);
  // The window holds a pointer to the region, not a copy: the new tolerance counts without another
  // SetHitRegion. The region must therefore stay alive as long as the window may test against it.
  r.epsilon = 4;
  WindowHitInfo miss;
  gw.HitMarker(&at, MarkerTick, &miss);
  EXPECT_EQ(miss.hit, 0);
  // The preset is the largest DWORD, so a caller looking for the nearest hit can take the minimum
  // without a special case for misses.
  EXPECT_EQ(miss.distance, 0xFFFFFFFFu);  // left as preset
}

// A window region needs the whole segment inside, a crossing region just some part of it. Area
// regions report distance 0, while a point region reports the rounded pixel distance: from (0, 0)
// to the near end (3, 3) is 4.24, hence 4.
TEST_F(PickWindow, ScreenSegmentAgainstRegions) {
  // With y down this is a bar across rows 10 to 40 with arms on both sides of a notch, which
  // covers columns 40 to 60 below the bar. A segment from arm to arm has both ends inside and its
  // middle outside, so testing the ends alone would wrongly accept it as a window hit.
  std::vector<IPoint2> uShape = {{10, 10}, {90, 10}, {90, 90}, {60, 90}, {60, 40}, {40, 40}, {40, 90}, {10, 90}};
  struct Case {
    const char* name;
    HitRegion region;
    IPoint3 a, b;
    int hit;
    DWORD distance;
  };
  const Case cases[] = {
      {"point: foot 8 px away", PointRegion(100, 52, 8), {90, 60, 0}, {110, 60, 0}, 1, 8},
      {"point: 8 px, tolerance 7", PointRegion(100, 52, 7), {90, 60, 0}, {110, 60, 0}, 0, 0},
      {"point: rounded distance", PointRegion(0, 0, 10), {3, 3, 0}, {3, 40, 0}, 1, 4},
      {"crossing rect, through it", RectRegion(40, 40, 60, 60, true), {0, 50, 0}, {100, 50, 0}, 1, 0},
      {"window rect, through it", RectRegion(40, 40, 60, 60, false), {0, 50, 0}, {100, 50, 0}, 0, 0},
      {"window rect, inside", RectRegion(40, 40, 60, 60, false), {45, 50, 0}, {55, 58, 0}, 1, 0},
      {"window rect given backwards", RectRegion(60, 60, 40, 40, false), {45, 50, 0}, {55, 58, 0}, 1, 0},
      {"crossing rect, beside it", RectRegion(40, 40, 60, 60, true), {0, 70, 0}, {100, 70, 0}, 0, 0},
      {"crossing circle, passes 3 px off", CircleRegion(50, 50, 5, true), {0, 53, 0}, {100, 53, 0}, 1, 0},
      {"window circle, passes through", CircleRegion(50, 50, 5, false), {0, 53, 0}, {100, 53, 0}, 0, 0},
      {"window circle, inside", CircleRegion(50, 50, 5, false), {48, 50, 0}, {52, 52, 0}, 1, 0},
      {"crossing circle, misses", CircleRegion(50, 50, 5, true), {0, 56, 0}, {100, 56, 0}, 0, 0},
      // The U-shaped fence: both ends in its arms, passing over the notch.
      {"crossing fence over the notch", FenceRegion(uShape, true), {20, 60, 0}, {80, 60, 0}, 1, 0},
      {"window fence over the notch", FenceRegion(uShape, false), {20, 60, 0}, {80, 60, 0}, 0, 0},
      {"window fence along the bar", FenceRegion(uShape, false), {20, 20, 0}, {80, 25, 0}, 1, 0},
      {"crossing fence inside the notch", FenceRegion(uShape, true), {45, 50, 0}, {55, 80, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    HitRegion r = c.region;
    gw.SetHitRegion(&r);
    const WindowHitInfo info = HitScreenSegment(c.a, c.b);
    EXPECT_EQ(info.hit, c.hit) << c.name;
    // The 0 in the rows that miss is just a filler for the table and not an expected distance, so
    // it is compared for hits only.
    if (c.hit) {
      EXPECT_EQ(info.distance, c.distance) << c.name;
    }
  }
}

// A marker is tested as a single position, and the border belongs to the region: (3, 4) is exactly
// 5 from the circle's centre and hits, while (4, 4) at 5.66 misses. The point in the notch lies
// within the fence's bounds, so a test against the bounds alone would accept it.
TEST_F(PickWindow, MarkersAgainstAreaRegions) {
  std::vector<IPoint2> uShape = {{10, 10}, {90, 10}, {90, 90}, {60, 90}, {60, 40}, {40, 40}, {40, 90}, {10, 90}};
  struct Case {
    HitRegion region;
    IPoint3 at;
    int hit;
  };
  const Case cases[] = {
      {RectRegion(10, 10, 20, 20, false), {20, 10, 0}, 1},  // on the border counts
      {RectRegion(10, 10, 20, 20, true), {21, 10, 0}, 0},
      {CircleRegion(0, 0, 5, false), {3, 4, 0}, 1},
      {CircleRegion(0, 0, 5, true), {4, 4, 0}, 0},
      {FenceRegion(uShape, false), {20, 80, 0}, 1},
      {FenceRegion(uShape, true), {50, 80, 0}, 0},  // in the notch
  };
  for (const Case& c : cases) {
    HitRegion r = c.region;
    gw.SetHitRegion(&r);
    WindowHitInfo info;
    gw.HitMarker(&c.at, MarkerTick, &info);
    EXPECT_EQ(info.hit, c.hit) << "region " << c.region.type << " at " << c.at.x << "," << c.at.y;
    if (c.hit) {
      EXPECT_EQ(info.distance, 0u);
    }
  }
}

// The interior counts as well as the outline. The crossing rectangle and circle lie wholly within
// the triangle and touch none of its edges, yet they hit. A point region reports 0 inside and
// otherwise the distance to the nearest edge, such as 20 - 14 = 6 below the base.
TEST_F(PickWindow, PolygonsAreFilled) {
  const IPoint3 tri[3] = {{20, 20, 0}, {80, 20, 0}, {50, 80, 0}};
  struct Case {
    const char* name;
    HitRegion region;
    int hit;
    DWORD distance;
  };
  const Case cases[] = {
      {"point inside", PointRegion(50, 40, 0), 1, 0},
      {"point 6 px below the base", PointRegion(50, 14, 6), 1, 6},
      {"point too far", PointRegion(50, 14, 5), 0, 0},
      {"crossing rect inside the triangle", RectRegion(45, 30, 55, 40, true), 1, 0},
      {"window rect inside the triangle", RectRegion(45, 30, 55, 40, false), 0, 0},
      {"window rect around the triangle", RectRegion(10, 10, 90, 90, false), 1, 0},
      {"crossing circle inside the triangle", CircleRegion(50, 35, 3, true), 1, 0},
  };
  for (const Case& c : cases) {
    HitRegion r = c.region;
    gw.SetHitRegion(&r);
    WindowHitInfo info;
    gw.HitScreenPolygon(3, tri, &info);
    EXPECT_EQ(info.hit, c.hit) << c.name;
    if (c.hit) {
      EXPECT_EQ(info.distance, c.distance) << c.name;
    }
  }
}

TEST_F(PickWindow, InvisibleEdgesCountOnlyWithAllEdges) {
  HitRegion r = PointRegion(50, 50, 2);
  gw.SetHitRegion(&r);
  const int invisible[1] = {EdgeInvisible};
  const int visible[1] = {EdgeVisible};
  EXPECT_EQ(HitScreenSegment({0, 50, 0}, {100, 50, 0}, visible).hit, 1);
  EXPECT_EQ(HitScreenSegment({0, 50, 0}, {100, 50, 0}, invisible).hit, 0);
  // This limit applies to the explicit pick calls too, and it is read at the time of each call:
  // the same segment with the same flag now hits.
  gw.SetRenderLimits(RenderAllEdges);
  EXPECT_EQ(HitScreenSegment({0, 50, 0}, {100, 50, 0}, invisible).hit, 1);
}

TEST_F(PickWindow, WorldPrimitivesAreProjectedFirst) {
  HitRegion r = PointRegion(130, 20, 1);  // world (30, 30)
  gw.SetHitRegion(&r);
  const Point3 pts[2] = {AtPixel(100, 20), AtPixel(160, 20)};
  WindowHitInfo info;
  gw.HitPolyline(2, pts, 0, nullptr, &info);
  EXPECT_EQ(info.hit, 1);
  EXPECT_EQ(info.distance, 0u);
  // The object transform moves the polyline off the point.
  gw.SetTransform(Translation(Point3(0, 5, 0)));
  WindowHitInfo moved;
  gw.HitPolyline(2, pts, 0, nullptr, &moved);
  EXPECT_EQ(moved.hit, 0);
}

TEST(SoftwareWindowPick, WorldPrimitiveCutByTheNearPlane) {
  // Perspective camera at the origin; the segment runs from in front of the
  // camera to behind it.
  SoftwareGraphicsWindow gw(200, 100);
  gw.SetFeatureSupported(FeatureScreenYDown, true);
  gw.SetPerspective(1.5707964f, 1.0f, 100.0f);
  // The segment runs along the view axis from distance 10 to distance -10. Only the part beyond
  // the near plane can be projected, and all of that falls on the centre pixel, inside both
  // rectangles. What separates the two answers is the part that was cut off.
  const Point3 seg[2] = {Point3(0, 0, -10), Point3(0, 0, 10)};
  HitRegion window = RectRegion(0, 0, 199, 99, false);
  HitRegion crossing = RectRegion(0, 0, 199, 99, true);
  WindowHitInfo info;
  gw.SetHitRegion(&window);
  gw.HitPolyline(2, seg, 0, nullptr, &info);
  EXPECT_EQ(info.hit, 0) << "part of it lies behind the eye: not wholly inside";
  gw.SetHitRegion(&crossing);
  gw.HitPolyline(2, seg, 0, nullptr, &info);
  EXPECT_EQ(info.hit, 1);
  // A triangle wholly behind the eye is never hit.
  const Point3 behind[3] = {Point3(-1, -1, 5), Point3(1, -1, 5), Point3(0, 1, 5)};
  WindowHitInfo none;
  gw.HitPolygon(3, behind, &none);
  EXPECT_EQ(none.hit, 0);
}

// Regions keep their rows from the top whatever the screen convention. A screen primitive's y is
// therefore flipped before testing, while a world primitive is projected to those rows directly
// and must not be flipped a second time.
TEST_F(PickWindow, ScreenYUpIsFlippedAgainstTheRegion) {
  gw.SetFeatureSupported(FeatureScreenYDown, false);
  HitRegion r = PointRegion(100, 10, 0);  // row 10 from the top
  gw.SetHitRegion(&r);
  const IPoint3 yUp(100, 89, 0);  // 99 - 10
  WindowHitInfo info;
  gw.HitMarker(&yUp, MarkerTick, &info);
  EXPECT_EQ(info.hit, 1);
  // World primitives do not depend on the screen convention.
  const Point3 p = AtPixel(100, 10);
  gw.SetRenderLimits(RenderPick);
  gw.ClearHit();
  gw.DrawWorldMarker(&p, MarkerTick);
  EXPECT_EQ(gw.GetHit(), 1);
}

// In pick mode the draw calls test against the region and update the window's hit state; the Hit
// calls put their answer into the caller's record. The order here matters: the closer line comes
// after the farther one, so the stored distance has to fall from 8 to 3.
TEST_F(PickWindow, PickModeDrawsAccumulateTheHitState) {
  HitRegion r = PointRegion(100, 50, 10);
  const Point3 farLine[2] = {AtPixel(0, 58), AtPixel(200, 58)};   // 8 px
  const Point3 nearLine[2] = {AtPixel(0, 53), AtPixel(200, 53)};  // 3 px
  const Point3 miss[2] = {AtPixel(0, 90), AtPixel(200, 90)};

  // Without pick mode nothing is tested.
  gw.SetHitRegion(&r);
  gw.ClearHit();
  gw.DrawPolyline(2, nearLine, nullptr, 0, nullptr);
  EXPECT_EQ(gw.GetHit(), 0);
  EXPECT_FALSE(gw.Calls().back().tested);

  gw.SetRenderLimits(RenderPick);
  gw.DrawPolyline(2, miss, nullptr, 0, nullptr);
  EXPECT_EQ(gw.GetHit(), 0);
  EXPECT_TRUE(gw.Calls().back().tested);
  gw.DrawPolyline(2, farLine, nullptr, 0, nullptr);
  EXPECT_EQ(gw.GetHit(), 1);
  EXPECT_EQ(gw.GetHitDistance(), 8u);
  gw.BeginSegments();
  // A segment in a batch is tested like a polyline, and its result joins the same hit state.
  gw.AddSegment(nearLine, EdgeVisible);
  gw.EndSegments();
  EXPECT_EQ(gw.GetHitDistance(), 3u);
  gw.DrawPolyline(2, miss, nullptr, 0, nullptr);  // a later miss keeps the hit
  EXPECT_EQ(gw.GetHit(), 1);
  EXPECT_EQ(gw.GetHitDistance(), 3u);

  // The explicit pick primitives leave the window's state alone.
  gw.ClearHit();
  WindowHitInfo info;
  gw.HitPolyline(2, nearLine, 0, nullptr, &info);
  EXPECT_EQ(info.hit, 1);
  EXPECT_EQ(gw.GetHit(), 0);
  EXPECT_EQ(gw.GetHitDistance(), 0xFFFFFFFFu);

  // Without a region nothing is hit.
  gw.SetHitRegion(nullptr);
  gw.DrawPolyline(2, nearLine, nullptr, 0, nullptr);
  EXPECT_EQ(gw.GetHit(), 0);
  // The record still holds the hit from the call before, so a call without a region must write 0
  // itself and not simply return.
  gw.HitPolyline(2, nearLine, 0, nullptr, &info);
  EXPECT_EQ(info.hit, 0);

  gw.SetHit(1);
  gw.SetHitDistance(42);
  EXPECT_EQ(gw.GetHit(), 1);
  EXPECT_EQ(gw.GetHitDistance(), 42u);
}

// One small point region at (100, 50) serves all the calls. The recorded calls are checked at the
// end, so a primitive that skips the test is reported by its op number.
TEST_F(PickWindow, EveryDrawPrimitiveIsTestedInPickMode) {
  HitRegion r = PointRegion(100, 50, 1);
  gw.SetHitRegion(&r);
  gw.SetRenderLimits(RenderPick);
  // The centre lies inside this triangle, but more than 4 pixels from its edges, so with a
  // tolerance of 1 only a filled test finds it. The wire triangle has an edge running straight
  // through the point instead.
  const Point3 tri[3] = {AtPixel(90, 60), AtPixel(110, 60), AtPixel(100, 40)};
  const IPoint3 stri[3] = {{90, 60, 0}, {110, 60, 0}, {100, 40, 0}};
  const Point3 normals[3] = {Point3(0, 0, 1), Point3(0, 0, 1), Point3(0, 0, 1)};
  const Point3 centre = AtPixel(100, 50);
  const IPoint3 scentre(100, 50, 0);
  const int flags[3] = {1, 1, 1};
  const Point3 seg[2] = {AtPixel(90, 50), AtPixel(110, 50)};
  const IPoint3 sseg[2] = {{90, 50, 0}, {110, 50, 0}};
  const Point3 wire[3] = {AtPixel(90, 50), AtPixel(110, 50), AtPixel(100, 30)};

  gw.DrawTriangleColoured(tri, nullptr);
  gw.DrawTriangleLit(tri, normals, nullptr, 0);
  gw.DrawTriangleLitColoured(tri, normals, normals);
  gw.DrawTriangleLitColouredMapped(tri, normals, normals, nullptr, 0);
  gw.DrawLitTriangle(3, tri, nullptr, nullptr, 0);
  gw.DrawTriStrip(3, tri, nullptr, nullptr, 0);
  gw.DrawScreenPolygon(3, stri, nullptr, nullptr, 0);
  gw.DrawScreenStrip(3, stri, nullptr, nullptr, 0);
  gw.DrawWireTriangle(wire, flags);
  gw.DrawWireTriangleLit(wire, normals, flags);
  gw.DrawPolyline(2, seg, nullptr, 0, nullptr);
  gw.DrawScreenPolyline(2, sseg, nullptr, 0, nullptr);
  gw.DrawMarker(&scentre, MarkerTick);
  gw.DrawWorldMarker(&centre, MarkerTick);
  gw.AddSegment(seg, EdgeVisible);
  MarkerBufferRecord* buf = gw.GetMarkerBuffer();
  ASSERT_NE(buf, nullptr);
  // The first record is far from the region and only the second is on it, so all the records have
  // to be tested and not just the first.
  buf[0] = {AtPixel(10, 10), 0};
  buf[1] = {centre, 0};
  gw.DrawMarkerBuffer(2);
  for (const WindowCall& c : gw.Calls()) {
    // These two setup calls are recorded as well but draw nothing, so they have no test result to
    // check.
    if (c.op == WindowOp::SetHitRegion || c.op == WindowOp::SetRenderLimits) continue;
    EXPECT_TRUE(c.tested) << static_cast<int>(c.op);
    EXPECT_TRUE(c.hit) << static_cast<int>(c.op);
  }
}

TEST_F(PickWindow, StripsTestEachTriangle) {
  // Two triangles side by side; the window rectangle holds only the first.
  const IPoint3 strip[4] = {{10, 10, 0}, {10, 20, 0}, {20, 10, 0}, {40, 20, 0}};
  HitRegion r = RectRegion(0, 0, 25, 25, false);
  gw.SetHitRegion(&r);
  gw.SetRenderLimits(RenderPick);
  gw.ClearHit();
  gw.DrawScreenStrip(4, strip, nullptr, nullptr, 0);
  // One triangle inside is not enough: a window region takes the strip as a whole, so its second
  // triangle turns the result into a miss.
  EXPECT_EQ(gw.GetHit(), 0);
  // Changing the region is enough, because the window reads it through the pointer at the next
  // draw.
  r.crossing = 1;
  gw.DrawScreenStrip(4, strip, nullptr, nullptr, 0);
  EXPECT_EQ(gw.GetHit(), 1);
}

// The regions here are set to crossing, the more generous mode, and the marker is within half a
// pixel of the two-point fence's line. They must still miss: two points enclose no area, a null
// point list must not be read even though its count is 5, and a valid rectangle means nothing
// under an unknown type.
TEST_F(PickWindow, RegionsThatEncloseNothing) {
  std::vector<IPoint2> twoPoints = {{0, 0}, {199, 99}};
  HitRegion fence = FenceRegion(twoPoints, true);
  HitRegion nullFence;
  nullFence.type = RegionFence;
  nullFence.crossing = 1;
  nullFence.fence = {nullptr, 5};
  HitRegion unknown = RectRegion(0, 0, 199, 99, true);
  unknown.type = 16;
  const IPoint3 at(100, 50, 0);
  for (HitRegion* r : {&fence, &nullFence, &unknown}) {
    gw.SetHitRegion(r);
    WindowHitInfo info;
    gw.HitMarker(&at, MarkerTick, &info);
    EXPECT_EQ(info.hit, 0);
  }
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

TEST_F(OrthoWindow, RecordsPositionsAndColoursAtTheTime) {
  gw.SetFeatureSupported(FeatureScreenYDown, true);
  gw.SetColor(ColorLine, Point3(1, 0, 0));
  gw.SetColor(ColorFill, 0.0f, 1.0f, 0.0f);
  const Point3 pts[2] = {Point3(0, 0, 0), Point3(2, 3, 0)};
  const Point3 rgb[2] = {Point3(0.5, 0.5, 0.5), Point3(0, 0, 0.8)};
  gw.DrawPolyline(2, pts, rgb, 0, nullptr);
  gw.SetColor(ColorLine, Point3(0, 0, 1));
  gw.DrawWorldMarker(&pts[1], MarkerDotFirst);

  // Three colour changes and two draws. Switching the feature and the fixture's camera setup are
  // not recorded, which keeps the indices below independent of them.
  ASSERT_EQ(gw.Calls().size(), 5u);
  const WindowCall& setFill = gw.Calls()[1];
  EXPECT_EQ(setFill.op, WindowOp::SetColor);
  EXPECT_EQ(setFill.a, ColorFill);
  EXPECT_EQ(setFill.color, Point3(0, 1, 0));

  const WindowCall& line = gw.Calls()[2];
  EXPECT_EQ(line.op, WindowOp::DrawPolyline);
  // Each record keeps the colours in force when it was made, so the line stays red although the
  // line colour has become blue since.
  EXPECT_EQ(line.lineColor, Point3(1, 0, 0));
  EXPECT_EQ(line.fillColor, Point3(0, 1, 0));
  ASSERT_EQ(line.world.size(), 2u);
  EXPECT_EQ(line.world[1], Point3(2, 3, 0));
  ASSERT_EQ(line.screen.size(), 2u);
  // Recorded positions hold the unrounded projection: depth is 1677721.5 here, where
  // ProjectToScreen would give 1677722.
  ExpectNear3(line.screen[0], Point3(100, 50, 1677721.5));
  ExpectNear3(line.screen[1], Point3(120, 20, 1677721.5));
  ASSERT_EQ(line.colors.size(), 2u);
  EXPECT_EQ(line.colors[1], Point3(0, 0, 0.8));
  EXPECT_TRUE(line.edgeFlags.empty());
  EXPECT_FALSE(line.tested);

  const WindowCall& marker = gw.Calls()[4];
  EXPECT_EQ(marker.op, WindowOp::DrawWorldMarker);
  EXPECT_EQ(marker.a, MarkerDotFirst);
  EXPECT_EQ(marker.lineColor, Point3(0, 0, 1));
  EXPECT_EQ(gw.GetLineColor(), Point3(0, 0, 1));
  EXPECT_EQ(gw.CountOf(WindowOp::SetColor), 3);
  // CallsOf hands out pointers to the records themselves, not to copies.
  EXPECT_EQ(gw.CallsOf(WindowOp::DrawPolyline).front(), &line);
}

TEST_F(OrthoWindow, RecordsScreenPrimitivesAsGiven) {
  const IPoint3 pts[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Three points in a closed line make three segments, so three flags are used. The fourth entry
  // is there to show that nothing beyond them is read into the record.
  const int flags[4] = {1, 2, 1, 0};
  // Two map channels for three points make 3 * 2 = 6 coordinates. The record must keep them all
  // and not just one per point.
  const Point3 uvw[6] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0),
                         Point3(2, 0, 0), Point3(2, 1, 0), Point3(2, 2, 0)};
  gw.DrawScreenPolyline(3, pts, nullptr, 1, flags);
  gw.DrawScreenPolygon(3, pts, nullptr, uvw, 2);
  const WindowCall& line = gw.Calls()[0];
  EXPECT_TRUE(line.world.empty());
  ASSERT_EQ(line.screen.size(), 3u);
  // Screen input is recorded without flipping, although the y-up convention is in force here: y
  // stays 8.
  EXPECT_EQ(line.screen[2], Point3(7, 8, 9));
  EXPECT_EQ(line.closed, 1);
  EXPECT_EQ(line.edgeFlags, (std::vector<int>{1, 2, 1}));  // one per segment of the closed line
  const WindowCall& poly = gw.Calls()[1];
  EXPECT_EQ(poly.a, 2);
  ASSERT_EQ(poly.uvw.size(), 6u);
  EXPECT_EQ(poly.uvw[5], Point3(2, 2, 0));
}

TEST_F(OrthoWindow, RecordsStateCalls) {
  int materialStorage = 0;
  // Only the address matters. No material stands behind the pointer, so the window may store and
  // return it but must not read through it.
  Material* mtl = reinterpret_cast<Material*>(&materialStorage);
  gw.SetRenderLimits(RenderWire | RenderBackCull);
  EXPECT_EQ(gw.GetRenderMode(), RenderWire | RenderBackCull);
  gw.SetMaterial(mtl, 3);
  EXPECT_EQ(gw.GetMaterial(), mtl);
  gw.SetDepthOffset(-1, 1, 1.005f);
  EXPECT_TRUE(gw.IsDepthOffsetOn());
  gw.StartTriangles();
  const Point3 tri[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  gw.DrawTriangleColoured(tri, nullptr);
  gw.EndTriangles();
  // The second argument is the switch: 1 turned the offset on above, and 0 turns it off while the
  // other values stay the same.
  gw.SetDepthOffset(-1, 0, 1.005f);

  const std::vector<WindowOp> expected = {WindowOp::SetRenderLimits, WindowOp::SetMaterial,
                                          WindowOp::SetDepthOffset,  WindowOp::StartTriangles,
                                          WindowOp::DrawTriangleColoured, WindowOp::EndTriangles,
                                          WindowOp::SetDepthOffset};
  // The getters called in between leave no record, so seven entries remain. The size is asserted
  // first, because the loop below indexes by the expected length.
  ASSERT_EQ(gw.Calls().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(gw.Calls()[i].op, expected[i]) << i;
  EXPECT_EQ(gw.Calls()[0].word, RenderWire | RenderBackCull);
  EXPECT_EQ(gw.Calls()[1].ptr, mtl);
  EXPECT_EQ(gw.Calls()[1].a, 3);
  EXPECT_EQ(gw.Calls()[2].b, 1);
  EXPECT_FLOAT_EQ(gw.Calls()[2].factor, 1.005f);
  const WindowCall& draw = gw.Calls()[4];
  EXPECT_EQ(draw.material, mtl);
  EXPECT_EQ(draw.materialIndex, 3);
  EXPECT_EQ(draw.renderLimits, RenderWire | RenderBackCull);
  EXPECT_FALSE(gw.IsDepthOffsetOn());
  gw.ClearCalls();
  EXPECT_TRUE(gw.Calls().empty());
}

// Colours are packed with 8 bits per channel and red in the highest byte. 0.5 * 255 = 127.5 rounds
// to 128, or 0x80, and channels outside 0 to 1 are clamped before packing, so (2, -1, 0.5) becomes
// 0xFF0080.
TEST_F(OrthoWindow, MarkerBufferRoundTripsColours) {
  const Point3 selection(1, 0, 0), tick(0, 0.5, 1);
  const DWORD cs = gw.GetColourIndex(&selection);
  const DWORD ct = gw.GetColourIndex(&tick);
  EXPECT_EQ(cs, 0xFF0000u);
  EXPECT_EQ(ct, 0x0080FFu);
  const Point3 outOfRange(2, -1, 0.5);
  EXPECT_EQ(gw.GetColourIndex(&outOfRange), 0xFF0080u);

  gw.SetMarkerBufferSize(2);
  EXPECT_EQ(gw.GetMarkerBufferSize(), 2);
  gw.StartMarkerBatch(static_cast<MarkerType>(MarkerDotFirst + 5));
  MarkerBufferRecord* buf = gw.GetMarkerBuffer();
  ASSERT_NE(buf, nullptr);
  buf[0] = {Point3(0, 0, 0), cs};
  buf[1] = {Point3(2, 3, 0), ct};
  gw.ReleaseMarkerBuffer();
  gw.DrawMarkerBuffer(5);  // clamped to the two records there are
  const WindowCall& draw = *gw.CallsOf(WindowOp::DrawMarkerBuffer).front();
  EXPECT_EQ(draw.a, MarkerDotLast);
  ASSERT_EQ(draw.world.size(), 2u);
  EXPECT_EQ(draw.world[1], Point3(2, 3, 0));
  EXPECT_NEAR(draw.screen[1].x, 120.0f, 1e-3f);
  EXPECT_EQ(draw.colors[0], selection);
  // Full and zero channels survive the trip exactly, but 0.5 comes back as 128 / 255 = 0.502, so
  // this colour is compared within one 8-bit step.
  ExpectNear3(draw.colors[1], tick, 1.0f / 255);

  gw.SetMarkerBufferSize(0);
  // An empty buffer is reported as null, so callers have to check the pointer before they fill in
  // records.
  EXPECT_EQ(gw.GetMarkerBuffer(), nullptr);
}

namespace {
// The callback takes no argument through which a test could pass its own counter, so the count
// lives here and each test using it must set it to zero first.
int g_doneCalls = 0;
int CountDone() {
  ++g_doneCalls;
  return 1;
}
}  // namespace

TEST_F(OrthoWindow, WholeMeshDrawsCallTheirCallbackOnce) {
  g_doneCalls = 0;
  const DWORD faces[4] = {0, 1, 2, 7};
  const Point3 verts[3];
  gw.DrawMeshArrays(3, verts, 1, faces, 0x100, nullptr, nullptr, 0, nullptr, CountDone);
  EXPECT_EQ(g_doneCalls, 1);
  // The callback runs even though there is nothing to draw. A caller that waits for it to release
  // its data would otherwise wait for ever.
  gw.DrawHardwareStrips(nullptr, 0, nullptr, CountDone);
  EXPECT_EQ(g_doneCalls, 2);
  gw.DrawMeshArrays(3, verts, 1, faces, 0, nullptr, nullptr, 0, nullptr, nullptr);  // no callback
  EXPECT_EQ(g_doneCalls, 2);
  const WindowCall& arrays = gw.Calls()[0];
  EXPECT_EQ(arrays.a, 3);
  EXPECT_EQ(arrays.b, 1);
  EXPECT_EQ(arrays.word, 0x100u);
  // The record keeps the caller's pointer and not a copy of the faces, so it can be followed only
  // while that array exists.
  EXPECT_EQ(arrays.ptr, faces);
  EXPECT_EQ(gw.CreateTupleDeviceMesh(nullptr), nullptr);
}

// The intensity is the cosine between the normal and the direction to the eye, with negative
// values cut to 0. The normal is scaled to unit length first: (0, 1.732, 1) has length 2, so its z
// share is 1 / 2 = 0.5, and (0, 0, 3) must not come out brighter than 1.
TEST(SoftwareWindowLighting, HeadlightFollowsTheEye) {
  SoftwareGraphicsWindow gw(100, 100);
  gw.SetViewTransform(Translation(Point3(0, 0, -10)));  // eye at (0, 0, 10)
  gw.SetLightColor(Point3(1, 0.5, 0.25));
  const Point3 pos(0, 0, 0);
  struct Case {
    Point3 normal;
    float intensity;
  };
  const Case cases[] = {
      {Point3(0, 0, 3), 1.0f},                           // towards the eye (not normalised)
      {Point3(0, std::sqrt(3.0f), 1), 0.5f},             // 60 degrees away
      {Point3(0, 0, -1), 0.0f},                          // away from the eye
  };
  for (const Case& c : cases) {
    Point3 out;
    gw.LightVertex(&pos, &c.normal, &out);
    ExpectNear3(out, Point3(1, 0.5, 0.25) * c.intensity, 1e-5f);
  }
  // An orthographic camera lights along the view direction, wherever the
  // point is.
  gw.SetOrthographic(1, -100, 100);
  // The point is far to the side on purpose. Measured towards the eye position, the cosine would
  // be 10 / sqrt(2600), about 0.2; along the view direction it is 1 and gives the full light
  // colour.
  const Point3 off(50, 0, 0), n(0, 0, 1);
  Point3 out;
  gw.LightVertex(&off, &n, &out);
  ExpectNear3(out, Point3(1, 0.5, 0.25), 1e-5f);
}

TEST(SoftwareWindowSetup, DefaultsFeaturesAndInterfaces) {
  SoftwareGraphicsWindow gw;
  EXPECT_EQ(gw.GetWindowHeight(), 480);
  EXPECT_EQ(gw.GetWindowWidth(), 640);
  EXPECT_EQ(gw.IsFeatureSupported(FeatureTransform), 1);
  // Drawing features are off until a test turns them on, and ids outside the known range answer 0
  // instead of reaching outside the table.
  for (int f : {FeatureStrips, FeatureWireStrips, FeatureScreenYDown, FeatureHardwareStrips, FeatureMeshArrays, -1, 99})
    EXPECT_EQ(gw.IsFeatureSupported(f), 0) << f;
  EXPECT_EQ(gw.GetSkipCount(), 1);
  EXPECT_EQ(gw.GetRenderLimits(), 0u);
  EXPECT_EQ(gw.GetMaterial(), nullptr);
  EXPECT_EQ(gw.GetHit(), 0);
  EXPECT_EQ(gw.GetHitDistance(), 0xFFFFFFFFu);
  gw.SetFeatureSupported(FeatureMeshArrays, true);
  gw.SetFeatureSupported(FeatureTransform, false);
  EXPECT_EQ(gw.IsFeatureSupported(FeatureMeshArrays), 1);
  EXPECT_EQ(gw.IsFeatureSupported(FeatureTransform), 0);
  gw.SetSkipCount(4);
  gw.SetZorStripLength(7);
  EXPECT_EQ(gw.GetSkipCount(), 4);
  EXPECT_EQ(gw.GetZorStripLength(), 7);
  gw.SetWindowSize(0, -5);
  // Sizes below 1 are raised to 1, so the height stays usable in calculations such as height - 1 -
  // y.
  EXPECT_EQ(gw.GetWindowHeight(), 1);

  BaseInterface iface;
  const Interface_ID presence(0xD00EBCBF, 0x07C74E13);
  EXPECT_EQ(gw.GetInterface(presence), nullptr);
  gw.SetInterface(presence, &iface);
  EXPECT_EQ(gw.GetInterface(presence), &iface);
  EXPECT_EQ(gw.GetInterface(Interface_ID(1, 2)), nullptr);
  // Storing null under an id removes the entry: a lookup then answers as it does for an id that
  // was not registered.
  gw.SetInterface(presence, nullptr);
  EXPECT_EQ(gw.GetInterface(presence), nullptr);
}
