/*
 * Keeps a record of the drawing calls made on a window and works out which of them hit a pick
 * region, without drawing a pixel. Size, camera and transform setters refresh cached matrices; a
 * primitive then appends a call through Record, which snapshots colours, material and limits, and
 * copies its points into it. For picking, the primitive is projected to pixel rows counted
 * downward and left in scratch_, which TestShape compares with a Region built from region_. Draw
 * primitives do this when PickMode() holds and add the answer to the window's running hit state;
 * the Hit primitives test unconditionally and answer through WindowHitInfo. For a fresh result,
 * set the region and call ClearHit before drawing.
 */
#include "software_window.h"

#include <algorithm>
#include <cmath>

namespace {

// Screen coordinates are kept within this range, so that rounding them to int
// never overflows, however far off-screen (or behind the eye) a point lies.
constexpr double kCoordLimit = 1e9;
// Smallest camera distance a perspective division uses: points at or behind
// the eye get huge but finite positions (they carry ClipHither anyway).
constexpr double kMinPerspectiveW = 1e-6;
constexpr float kPi = 3.14159265358979f;

// NaN has to be caught before the clamp: both comparisons inside std::clamp are false for it, so
// it would come back unchanged and the later cast to int would be undefined. Infinities simply
// become the limit.
double Limit(double v) {
  if (!(v == v)) return 0.0;  // NaN from a NaN input point
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// Halves go towards plus infinity on both sides of zero: 2.5 gives 3 and -2.5 gives -2. The limit
// of 1e9 fits a 32-bit int with room for the added half.
int RoundToInt(double v) { return static_cast<int>(std::floor(Limit(v) + 0.5)); }

// The negated test sends NaN to 0 along with negative values. The cap of 4.0e9 stays below
// 0xFFFFFFFF, so the cast fits and a real distance is always less than the value ClearHit starts
// from.
DWORD RoundDistance(double d) {
  if (!(d >= 0.0)) return 0;
  return static_cast<DWORD>(std::floor(std::min(d, 4.0e9) + 0.5));
}

// True when an explicit hit test has no points to test (`pts` null or
// `count` not positive); `info` (when given) is then told there is no hit.
bool NoPointsToTest(const void* pts, int count, WindowHitInfo* info) {
  if (pts != nullptr && count > 0) return false;
  // The distance field keeps the caller's value, as it does when Answer reports a miss.
  if (info != nullptr) info->hit = 0;
  return true;
}

// A position in pixels, x to the right and y downward. Regions and shapes must both be in this
// form before they are compared.
struct V2 {
  double x;
  double y;
};

// Twice the signed area of the triangle o, a, b; zero when the three are in line. For o (0,0), a
// (4,0), b (0,3) it is 4 * 3 - 0 * 0 = 12, and swapping a and b gives -12. SegmentsMeet uses the
// sign to tell on which side of a line a point lies.
double Cross(V2 o, V2 a, V2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Projects p onto the line and clamps the parameter t to the segment, so beyond an end the
// distance is to that end. For p (5,3), a (0,0), b (4,0): t = 20 / 16 is clamped to 1, the nearest
// point is (4,0) and the distance is sqrt(10). A segment of zero length keeps t = 0 and is
// measured as the point a.
double DistToSegment(V2 p, V2 a, V2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = 0.0;
  if (len2 > 0.0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
  const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
  return std::sqrt(qx * qx + qy * qy);
}

// A bounding-box test, which is enough only for a p already known to be in line with a and b.
// SegmentsMeet calls it after a cross product of zero has shown that.
bool OnSegment(V2 p, V2 a, V2 b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether the closed segments a-b and c-d have a point in common.
bool SegmentsMeet(V2 a, V2 b, V2 c, V2 d) {
  // d1 and d2 tell the sides of line c-d on which a and b lie, d3 and d4 the sides of line a-b for
  // c and d. Strictly opposite signs in both pairs mean a proper crossing.
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // A zero means an end lies on the other segment's line. These four tests catch touching ends,
  // T-junctions and overlapping collinear segments, which the strict sign test above rejects.
  if (d1 == 0 && OnSegment(a, c, d)) return true;
  if (d2 == 0 && OnSegment(b, c, d)) return true;
  if (d3 == 0 && OnSegment(c, a, b)) return true;
  if (d4 == 0 && OnSegment(d, a, b)) return true;
  return false;
}

// Even-odd rule, so that self-crossing fences behave as drawn.
template <class GetPoint>
bool InsidePolygon(V2 p, int n, GetPoint at) {
  // Counts the edges crossed by a ray going right from p; an odd count means inside.
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const V2 a = at(i), b = at(j);
    // The half-open comparison counts a vertex shared by two edges consistently, and it skips
    // horizontal edges, so the division below never has a zero divisor. Points on the outline fall
    // either way: for the square 0..10, (0,5) counts as inside but (10,5) does not.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

// The region in doubles, with its rectangle in order.
struct Region {
  // 0 marks a region that can hold nothing; TestShape then answers "no hit" before using any other
  // field.
  int type = 0;
  bool crossing = false;
  // Pick tolerance in pixels, used by point regions alone.
  double eps = 0.0;
  V2 pt{0, 0};
  double l = 0, t = 0, r = 0, b = 0;
  V2 centre{0, 0};
  double radius = 0;
  // Borrowed from the HitRegion, not copied, so the caller's array must outlive this object.
  // TestShape builds a Region for a single test and drops it.
  const IPoint2* fence = nullptr;
  int fenceCount = 0;

  // Fills just the fields that belong to the region's type; the others keep their defaults.
  // Coordinates are taken as they stand, with no flip by ScreenYDown(), so a region is read as
  // pixel rows counted downward. Working in double keeps the products of later tests from
  // overflowing int.
  explicit Region(const HitRegion& hr) : type(hr.type), crossing(hr.crossing != 0) {
    switch (hr.type) {
      case RegionPoint:
        pt = {static_cast<double>(hr.pt.x), static_cast<double>(hr.pt.y)};
        // A negative tolerance becomes 0, so a shape that lies exactly under the point can still
        // be hit.
        eps = std::max(hr.epsilon, 0);
        break;
      case RegionRect:
        // Corners may come in any order, as when a rectangle is dragged from right to left: left
        // 30 and right 10 give l = 10 and r = 30.
        l = std::min(hr.rect.left, hr.rect.right);
        r = std::max(hr.rect.left, hr.rect.right);
        t = std::min(hr.rect.top, hr.rect.bottom);
        b = std::max(hr.rect.top, hr.rect.bottom);
        break;
      case RegionCircle:
        centre = {static_cast<double>(hr.circle.x), static_cast<double>(hr.circle.y)};
        radius = std::max(hr.circle.r, 0);
        break;
      case RegionFence:
        if (hr.fence.pts != nullptr && hr.fence.count >= 3) {
          fence = hr.fence.pts;
          fenceCount = hr.fence.count;
        } else {
          type = 0;  // encloses nothing
        }
        break;
      default:
        // Unknown types are treated like an empty region instead of matching something by
        // accident.
        type = 0;
        break;
    }
  }

  V2 FencePoint(int i) const { return {static_cast<double>(fence[i].x), static_cast<double>(fence[i].y)}; }

  // The edge of a rectangle or circle belongs to it, while a fence follows the half-open rule of
  // InsidePolygon. A point region falls to the default because TestShape handles it by distance.
  bool Inside(V2 p) const {
    switch (type) {
      case RegionRect:
        return l <= p.x && p.x <= r && t <= p.y && p.y <= b;
      case RegionCircle: {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        return dx * dx + dy * dy <= radius * radius;
      }
      case RegionFence:
        return InsidePolygon(p, fenceCount, [this](int i) { return FencePoint(i); });
      default:
        return false;
    }
  }

  // Touching the outline counts as meeting it. A circle gets false here, so its callers must not
  // rely on this method: SegmentTouches measures a distance for it, and SegmentInside needs no
  // outline test for a convex region.
  bool CrossesBoundary(V2 a, V2 c) const {
    if (type == RegionRect) {
      const V2 k0{l, t}, k1{r, t}, k2{r, b}, k3{l, b};
      return SegmentsMeet(a, c, k0, k1) || SegmentsMeet(a, c, k1, k2) || SegmentsMeet(a, c, k2, k3) ||
             SegmentsMeet(a, c, k3, k0);
    }
    if (type == RegionFence) {
      // j trails i by one and starts at the last point, so the first edge tested is the one that
      // closes the fence.
      for (int i = 0, j = fenceCount - 1; i < fenceCount; j = i++)
        if (SegmentsMeet(a, c, FencePoint(j), FencePoint(i))) return true;
    }
    return false;
  }

  bool SegmentTouches(V2 a, V2 c) const {
    // The distance test also finds a chord whose ends are both outside: with centre (0,0) and
    // radius 5, the segment from (-10,3) to (10,3) comes within 3 and touches.
    if (type == RegionCircle) return DistToSegment(centre, a, c) <= radius;
    // The end tests are needed for a segment wholly inside, which meets no part of the outline;
    // the outline test finds one that passes through with both ends outside.
    return Inside(a) || Inside(c) || CrossesBoundary(a, c);
  }

  // A convex region holds a segment whose ends it holds; a fence must also
  // not be crossed in between.
  bool SegmentInside(V2 a, V2 c) const {
    if (!Inside(a) || !Inside(c)) return false;
    // Because contact counts as crossing, a segment that merely touches the fence from within is
    // not held by it.
    return type != RegionFence || !CrossesBoundary(a, c);
  }

  // A point of the region, inside a polygon that wholly covers the region.
  V2 Anchor() const {
    if (type == RegionRect) return {l, t};
    if (type == RegionCircle) return centre;
    return FencePoint(0);
  }
};

// Reads red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, the layout GetColourIndex
// packs; higher bits are ignored. 0xFF8000 gives (1, 128/255, 0).
Point3 DecodeColor(DWORD c) {
  return Point3(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

SoftwareGraphicsWindow::SoftwareGraphicsWindow(int width, int height) {
  // One bit for each feature number. SetFeatureSupported can turn others on, or this one off.
  features_ = 1u << FeatureTransform;
  markerBuffer_.resize(256);
  // Last on purpose: it also runs UpdateTransforms, so the cached matrices and the focal length
  // are valid before the first projection.
  SetWindowSize(width, height);
}

SoftwareGraphicsWindow::~SoftwareGraphicsWindow() = default;

// A size below 1 is raised to 1, which keeps the focal length derived from the width above zero.
void SoftwareGraphicsWindow::SetWindowSize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  UpdateTransforms();
}

void SoftwareGraphicsWindow::SetTransform(const Matrix3& objectToWorld) {
  objectToWorld_ = objectToWorld;
  // Each setter that changes an input of the cached matrices has to end with this call; otherwise
  // projections, lighting and picking would go on with the old view.
  UpdateTransforms();
}

void SoftwareGraphicsWindow::SetViewTransform(const Matrix3& worldToCamera) {
  worldToCamera_ = worldToCamera;
  UpdateTransforms();
}

void SoftwareGraphicsWindow::SetPerspective(float fov, float hither, float yon) {
  perspective_ = true;
  // The clamp keeps tan(fov / 2) positive and finite. NaN is tested for separately, since a clamp
  // would let it through, and gives a right angle.
  fov_ = (fov == fov) ? std::clamp(fov, 1e-4f, kPi - 1e-4f) : kPi / 2;
  // Written so that NaN fails the comparison and takes the minimum too. The near distance must
  // stay above zero because the projection divides by the distance.
  hither_ = (hither >= 1e-4f) ? hither : 1e-4f;
  // Compared with hither_ after its own correction, so the order of these two lines matters. A yon
  // that is NaN or not beyond hither_ moves one unit past it, since the depth formula divides by
  // their difference.
  yon_ = (yon > hither_) ? yon : hither_ + 1.0f;
  UpdateTransforms();
}

void SoftwareGraphicsWindow::SetOrthographic(float pixelsPerUnit, float hither, float yon) {
  perspective_ = false;
  // Zero, negative and NaN scales all fail the test and become 1.
  pixelsPerUnit_ = (pixelsPerUnit > 0.0f) ? pixelsPerUnit : 1.0f;
  // Unlike in perspective, zero and negative near distances are allowed: nothing is divided by the
  // distance here, so NaN is all that must be replaced.
  hither_ = (hither == hither) ? hither : 0.0f;
  yon_ = (yon > hither_) ? yon : hither_ + 1.0f;
  UpdateTransforms();
}

void SoftwareGraphicsWindow::SetFeatureSupported(int feature, bool on) {
  // Shifting a 32-bit value by a negative amount or by 32 or more is undefined, so numbers out of
  // range are ignored. IsFeatureSupported answers 0 for them.
  if (feature < 0 || feature >= 32) return;
  if (on)
    features_ |= 1u << feature;
  else
    features_ &= ~(1u << feature);
}

// A negative size gives an empty buffer, for which GetMarkerBuffer answers null. Resizing can move
// the records, so a pointer fetched earlier must be fetched again.
void SoftwareGraphicsWindow::SetMarkerBufferSize(int n) { markerBuffer_.resize(static_cast<size_t>(std::max(n, 0))); }

// Keeps at most one entry for an id: a second call replaces the interface, and null removes the
// entry.
void SoftwareGraphicsWindow::SetInterface(Interface_ID id, BaseInterface* iface) {
  for (auto it = interfaces_.begin(); it != interfaces_.end(); ++it) {
    if (it->id == id) {
      if (iface != nullptr)
        it->iface = iface;
      else
        interfaces_.erase(it);
      // Must leave at once, because erase has invalidated the iterator the loop would advance.
      return;
    }
  }
  if (iface != nullptr) interfaces_.push_back({id, iface});
}

int SoftwareGraphicsWindow::CountOf(WindowOp op) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [op](const WindowCall& c) { return c.op == op; }));
}

// The pointers lead into calls_, oldest call first, and are not copies, so they must not be used
// after the recorded calls are gone.
std::vector<const WindowCall*> SoftwareGraphicsWindow::CallsOf(WindowOp op) const {
  std::vector<const WindowCall*> out;
  for (const WindowCall& c : calls_)
    if (c.op == op) out.push_back(&c);
  return out;
}

BaseInterface* SoftwareGraphicsWindow::GetInterface(Interface_ID id) {
  for (const InterfaceEntry& e : interfaces_)
    if (e.id == id) return e.iface;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Camera and projection
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::UpdateTransforms() {
  // Points are row vectors multiplied from the left, so the object transform comes first and the
  // view transform second.
  objectToCamera_ = objectToWorld_ * worldToCamera_;
  const Matrix3 cameraToObject = Inverse(objectToCamera_);
  // The camera sits at its own origin, so taking the origin back through the inverse gives the eye
  // in object space, where LightVertex needs it.
  eyeInObject_ = Point3() * cameraToObject;
  // The camera looks along its negative z axis, so +z points back at the viewer. In an
  // orthographic view this one direction serves every vertex.
  viewerDirInObject_ = cameraToObject.VectorTransform(Point3(0, 0, 1)).Normalize();
  // The field of view spans the window's width: 640 pixels at 90 degrees give 320 / tan(45
  // degrees) = 320. The same value scales y, so pixels are square.
  focal_ = static_cast<float>((width_ / 2.0) / std::tan(fov_ / 2.0));
}

Point3 SoftwareGraphicsWindow::ToCamera(const Point3& p) const { return p * objectToCamera_; }

// The single place where camera space becomes pixels; both projections and the pick shapes go
// through it. It answers clip bits, and writes a position and depth even for a clipped point, so
// callers that need a meaningful position must look at the bits or cut at the near plane first.
DWORD SoftwareGraphicsWindow::CameraToPixels(const Point3& c, double* x, double* y, double* depth) const {
  // Distance in front of the camera, positive for visible points because the view runs along
  // negative z.
  const double d = -static_cast<double>(c.z);
  double X, Y, W;
  if (perspective_) {
    X = static_cast<double>(focal_) * c.x;
    Y = static_cast<double>(focal_) * c.y;
    W = d;
  } else {
    X = static_cast<double>(pixelsPerUnit_) * c.x;
    Y = static_cast<double>(pixelsPerUnit_) * c.y;
    W = 1.0;
  }
  const double cx = width_ / 2.0, cy = height_ / 2.0;
  // Half-space tests in homogeneous form: correct in front of the eye and
  // consistent behind it (every side plane passes through the eye).
  DWORD bits = 0;
  if (X + cx * W < 0) bits |= ClipLeft;
  // The last column is width - 1, not width. With width 640 and focal length 320, camera point (1,
  // 0, -1) has X = 320 and W = 1; 320 - 319 is above 0, so it is clipped, in line with its pixel x
  // of 640.
  if (X - (width_ - 1 - cx) * W > 0) bits |= ClipRight;
  if (Y - cy * W > 0) bits |= ClipTop;
  if (Y + (height_ - 1 - cy) * W < 0) bits |= ClipBottom;
  // A point exactly on the near or far plane is still inside.
  if (d < hither_) bits |= ClipHither;
  if (d > yon_) bits |= ClipYon;

  const double w = perspective_ ? std::max(W, kMinPerspectiveW) : 1.0;
  *x = Limit(cx + X / w);
  *y = Limit(cy - Y / w);
  const double range = static_cast<double>(yon_) - hither_;
  // Runs from 0 at hither to 1 at yon before scaling. In perspective it is not linear in distance:
  // with hither 1 and yon 101, a point at distance 2 already gets 101 * 1 / (2 * 100) = 0.505,
  // where the orthographic form gives 0.01.
  const double z = perspective_ ? static_cast<double>(yon_) * (w - hither_) / (w * range) : (d - hither_) / range;
  *depth = Limit(kDepthScale * z);
  return bits;
}

// When screen y runs upward, row 0 of a 480-row window becomes 479 and row 479 becomes 0.
double SoftwareGraphicsWindow::PixelYToScreen(double y) const { return ScreenYDown() ? y : (height_ - 1) - y; }

double SoftwareGraphicsWindow::ScreenYToPixel(double y) const {
  // The flip is its own inverse.
  return PixelYToScreen(y);
}

DWORD SoftwareGraphicsWindow::ProjectToScreen(const Point3* in, IPoint3* out) {
  double x, y, z;
  const DWORD bits = CameraToPixels(ToCamera(*in), &x, &y, &z);
  // Round in pixel rows first and flip the int, so that a caller's flip
  // height - 1 - y gives back exactly the rounded pixel row.
  const int row = RoundToInt(y);
  out->x = RoundToInt(x);
  // The order shows on halves: in a 480-row window, row 10.5 rounds to 11 and flips to 468,
  // whereas flipping first would give 468.5 and round to 469.
  out->y = ScreenYDown() ? row : (height_ - 1) - row;
  out->z = RoundToInt(z);
  return bits;
}

DWORD SoftwareGraphicsWindow::ProjectToScreenInt(const Point3* in, IPoint3* out) { return ProjectToScreen(in, out); }

// Leaves the fraction in place. RecordWorld and DrawMarkerBuffer use it for the recorded screen
// points, which therefore follow the window's y direction and not the pixel rows used for picking.
DWORD SoftwareGraphicsWindow::ProjectToScreenFloat(const Point3* in, Point3* out) {
  double x, y, z;
  const DWORD bits = CameraToPixels(ToCamera(*in), &x, &y, &z);
  *out = Point3(x, PixelYToScreen(y), z);
  return bits;
}

void SoftwareGraphicsWindow::GetTransform(Matrix3* objectToWorld) {
  if (objectToWorld != nullptr) *objectToWorld = objectToWorld_;
}

// Each output may be null and is then skipped, so a caller can ask for a single value.
void SoftwareGraphicsWindow::GetCameraMatrix(float mat[4][4], Matrix3* cameraToWorld, int* perspective,
                                             float* hither, float* yon) {
  if (mat != nullptr) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) mat[i][j] = 0.0f;
    // Row vectors: [x y z 1] * mat = (X, Y, Z, W) with pixel x = W/2 + X/W,
    // pixel y (down) = H/2 - Y/W and depth = kDepthScale * Z / W.
    const float range = yon_ - hither_;
    // With d = -z these entries give Z = yon * (d - hither) / range and W = d, hence the same
    // depth as CameraToPixels. A change to either formula must be made in both.
    if (perspective_) {
      mat[0][0] = focal_;
      mat[1][1] = focal_;
      mat[2][2] = -yon_ / range;
      mat[3][2] = -yon_ * hither_ / range;
      mat[2][3] = -1.0f;
    } else {
      // W is 1 here, so no division takes place and Z = (d - hither) / range is already the depth.
      mat[0][0] = pixelsPerUnit_;
      mat[1][1] = pixelsPerUnit_;
      mat[2][2] = -1.0f / range;
      mat[3][2] = -hither_ / range;
      mat[3][3] = 1.0f;
    }
  }
  if (cameraToWorld != nullptr) *cameraToWorld = Inverse(worldToCamera_);
  if (perspective != nullptr) *perspective = perspective_ ? 1 : 0;
  if (hither != nullptr) *hither = hither_;
  if (yon != nullptr) *yon = yon_;
}

// A mirroring transform turns the winding round, and two mirrors cancel out; that is why the
// parity is taken from the combined matrix and not from the object or view matrix alone.
int SoftwareGraphicsWindow::IsWindingReversed() { return objectToCamera_.Parity() ? 1 : 0; }

int SoftwareGraphicsWindow::GetWindowHeight() { return height_; }

int SoftwareGraphicsWindow::IsFeatureSupported(int feature) {
  if (feature < 0 || feature >= 32) return 0;
  return (features_ >> feature) & 1u ? 1 : 0;
}

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::SetMaterial(Material* mtl, int index) {
  // Record runs before the state changes, so the call's material fields show the material in force
  // until now, while ptr and a hold the new one. SetRenderLimits follows the same order.
  WindowCall& call = Record(WindowOp::SetMaterial);
  call.ptr = mtl;
  call.a = index;
  material_ = mtl;
  materialIndex_ = index;
}

Material* SoftwareGraphicsWindow::GetMaterial() { return material_; }

void SoftwareGraphicsWindow::LightVertex(const Point3* pos, const Point3* normal, Point3* colorOut) {
  // With any pointer missing, the output colour is left as it was.
  if (pos == nullptr || normal == nullptr || colorOut == nullptr) return;
  const Point3 n = normal->Normalize();
  // The light sits at the viewer. Perspective needs a direction for each vertex, from the vertex
  // to the eye; an orthographic view uses the cached one. A normal 60 degrees away from it gives
  // half of lightColor_, and one facing away is held at 0 by the max below.
  const Point3 v = perspective_ ? (eyeInObject_ - *pos).Normalize() : viewerDirInObject_;
  *colorOut = lightColor_ * std::max(0.0f, n % v);
}

void SoftwareGraphicsWindow::SetDepthOffset(int which, int on, float factor) {
  WindowCall& call = Record(WindowOp::SetDepthOffset);
  call.a = which;
  call.b = on;
  call.factor = factor;
  // Follows the latest call, whatever its `which` was.
  depthOffsetOn_ = on != 0;
}

int SoftwareGraphicsWindow::GetSkipCount() { return skip_; }

void SoftwareGraphicsWindow::SetRenderLimits(DWORD limits) {
  WindowCall& call = Record(WindowOp::SetRenderLimits);
  call.word = limits;
  limits_ = limits;
}

DWORD SoftwareGraphicsWindow::GetRenderLimits() { return limits_; }

// Answers the same word as GetRenderLimits; no separate mode is kept.
DWORD SoftwareGraphicsWindow::GetRenderMode() { return limits_; }

int SoftwareGraphicsWindow::GetZorStripLength() { return stripLength_; }

void SoftwareGraphicsWindow::StartTriangles() { Record(WindowOp::StartTriangles); }

void SoftwareGraphicsWindow::EndTriangles() { Record(WindowOp::EndTriangles); }

void SoftwareGraphicsWindow::SetColor(ColorType kind, const Point3& rgb) {
  // The record shows the colours as they were before this call.
  WindowCall& call = Record(WindowOp::SetColor);
  call.a = kind;
  call.color = rgb;
  // Any kind other than ColorFill sets the line colour.
  if (kind == ColorFill)
    fillColor_ = rgb;
  else
    lineColor_ = rgb;
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

WindowCall& SoftwareGraphicsWindow::Record(WindowOp op) {
  // The reference is to the newest element of calls_. Callers fill it in before anything else is
  // recorded, which is how points and hit results end up in the right call.
  WindowCall& call = calls_.emplace_back();
  call.op = op;
  call.lineColor = lineColor_;
  call.fillColor = fillColor_;
  call.renderLimits = limits_;
  call.material = material_;
  call.materialIndex = materialIndex_;
  return call;
}

void SoftwareGraphicsWindow::CopyPoints(std::vector<Point3>& out, int count, const Point3* pts) {
  // Leaves `out` untouched, so in a new call an empty vector tells that the caller gave no such
  // data.
  if (pts == nullptr || count <= 0) return;
  out.assign(pts, pts + count);
}

// Stores the points both as given and as projected with the transforms of this moment, so later
// camera changes do not alter the record. The clip bits are dropped: a point behind the eye is
// recorded at its substitute position.
void SoftwareGraphicsWindow::RecordWorld(WindowCall& call, int count, const Point3* pts) {
  if (pts == nullptr || count <= 0) return;
  call.world.assign(pts, pts + count);
  call.screen.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ProjectToScreenFloat(&pts[i], &call.screen[static_cast<size_t>(i)]);
}

void SoftwareGraphicsWindow::RecordScreen(WindowCall& call, int count, const IPoint3* pts) {
  if (pts == nullptr || count <= 0) return;
  call.screen.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) call.screen.emplace_back(pts[i].x, pts[i].y, pts[i].z);
}

// ---------------------------------------------------------------------------
// Shapes for the region test
// ---------------------------------------------------------------------------

SoftwareGraphicsWindow::Vec2 SoftwareGraphicsWindow::CameraPointToPixel(const Point3& c) const {
  // Drops the clip bits, so callers first cut away whatever lies before the near plane. In
  // perspective that keeps the distance at 1e-4 or more, above the smallest divisor CameraToPixels
  // uses.
  double x, y, z;
  CameraToPixels(c, &x, &y, &z);
  return {x, y};
}

// Takes one flag for each segment, where flag i belongs to the segment starting at point i. No
// array means that all are shown, and RenderAllEdges brings invisible ones back.
bool SoftwareGraphicsWindow::SegmentShown(const int* edgeFlags, int i) const {
  if (edgeFlags == nullptr || edgeFlags[i] != EdgeInvisible) return true;
  return (limits_ & RenderAllEdges) != 0;
}

// Like the other Shape methods, replaces the contents of scratch_: it sets the kind, clears the
// list that goes with that kind and sets `whole`. The list of another kind may keep old data,
// which TestShape does not read. `whole` turns false once the near plane cuts something away.
void SoftwareGraphicsWindow::ShapeWorldPoint(const Point3& p) {
  scratch_.kind = Shape::kPoints;
  scratch_.pts.clear();
  scratch_.whole = true;
  const Point3 c = ToCamera(p);
  if (-c.z < hither_) {
    scratch_.whole = false;
    return;
  }
  scratch_.pts.push_back(CameraPointToPixel(c));
}

void SoftwareGraphicsWindow::ShapeScreenPoint(const IPoint3& p) {
  scratch_.kind = Shape::kPoints;
  // Brings the caller's y to pixel rows, the form in which TestShape compares. Screen points have
  // no near plane to pass, so nothing is cut.
  scratch_.pts.assign(1, Vec2{static_cast<double>(p.x), ScreenYToPixel(p.y)});
  scratch_.whole = true;
}

void SoftwareGraphicsWindow::ShapeWorldPolyline(int count, const Point3* pts, int closed, const int* edgeFlags) {
  // One point makes no open segment, so it is tested as a marker.
  if (count == 1) {
    ShapeWorldPoint(pts[0]);
    return;
  }
  scratch_.kind = Shape::kSegments;
  scratch_.segs.clear();
  scratch_.whole = true;
  // Four points give four segments when closed, the last from point 3 back to point 0 through the
  // modulo below, and three when open.
  const int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    // A hidden segment leaves `whole` alone, so it cannot keep the visible rest from lying inside
    // a window region.
    if (!SegmentShown(edgeFlags, i)) continue;
    Point3 a = ToCamera(pts[i]);
    Point3 b = ToCamera(pts[(i + 1) % count]);
    const float da = -a.z, db = -b.z;
    // Keep the part in front of the near plane.
    if (da < hither_ && db < hither_) {
      scratch_.whole = false;
      continue;
    }
    if (da < hither_ || db < hither_) {
      // One distance is below hither_ and the other is not, so the divisor cannot be zero. With
      // distances 0.5 and 2.5 and a near plane at 1, t = 0.5 / 2 = 0.25. The cut is made in camera
      // space because a projected position before the near plane is of no use.
      const float t = (hither_ - da) / (db - da);
      const Point3 cut = a + (b - a) * t;
      (da < hither_ ? a : b) = cut;
      scratch_.whole = false;
    }
    // Ends are stored flat in pairs, so readers step through the list by two; neighbouring
    // segments do not share an entry.
    scratch_.segs.push_back(CameraPointToPixel(a));
    scratch_.segs.push_back(CameraPointToPixel(b));
  }
}

void SoftwareGraphicsWindow::ShapeScreenPolyline(int count, const IPoint3* pts, int closed, const int* edgeFlags) {
  if (count == 1) {
    ShapeScreenPoint(pts[0]);
    return;
  }
  scratch_.kind = Shape::kSegments;
  scratch_.segs.clear();
  scratch_.whole = true;
  const int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    if (!SegmentShown(edgeFlags, i)) continue;
    const IPoint3& a = pts[i];
    const IPoint3& b = pts[(i + 1) % count];
    scratch_.segs.push_back({static_cast<double>(a.x), ScreenYToPixel(a.y)});
    scratch_.segs.push_back({static_cast<double>(b.x), ScreenYToPixel(b.y)});
  }
}

void SoftwareGraphicsWindow::ShapeWorldPolygon(int count, const Point3* pts) {
  // Two points are tested as one open segment and a single point as a marker, since neither
  // encloses an area.
  if (count < 3) {
    ShapeWorldPolyline(count, pts, 0, nullptr);
    return;
  }
  scratch_.kind = Shape::kPolygon;
  scratch_.pts.clear();
  scratch_.whole = true;
  // One Sutherland-Hodgman pass against the near plane.
  for (int i = 0; i < count; ++i) {
    const Point3 a = ToCamera(pts[i]);
    const Point3 b = ToCamera(pts[(i + 1) % count]);
    const float da = -a.z, db = -b.z;
    const bool inA = da >= hither_, inB = db >= hither_;
    if (inA) scratch_.pts.push_back(CameraPointToPixel(a));
    if (!inA) scratch_.whole = false;
    // An edge that changes sides adds its cut point, after its start if that was in front. A
    // triangle with one corner too near therefore becomes four points, with two corners too near
    // three, and with all three too near none.
    if (inA != inB) {
      const float t = (hither_ - da) / (db - da);
      scratch_.pts.push_back(CameraPointToPixel(a + (b - a) * t));
    }
  }
}

void SoftwareGraphicsWindow::ShapeScreenPolygon(int count, const IPoint3* pts) {
  if (count < 3) {
    ShapeScreenPolyline(count, pts, 0, nullptr);
    return;
  }
  scratch_.kind = Shape::kPolygon;
  scratch_.pts.clear();
  scratch_.whole = true;
  for (int i = 0; i < count; ++i) scratch_.pts.push_back({static_cast<double>(pts[i].x), ScreenYToPixel(pts[i].y)});
}

// ---------------------------------------------------------------------------
// The region test
// ---------------------------------------------------------------------------

SoftwareGraphicsWindow::HitAnswer SoftwareGraphicsWindow::TestShape() const {
  HitAnswer answer;
  // With no region set, every shape is a miss.
  if (region_ == nullptr) return answer;
  const Region rg(*region_);
  if (rg.type == 0) return answer;
  const Shape& s = scratch_;
  const auto v = [](const Vec2& p) { return V2{p.x, p.y}; };

  // A point region asks for the nearest part of the shape and reports how far off it is; the
  // regions further down just answer yes or no.
  if (rg.type == RegionPoint) {
    // Negative means nothing has been measured yet, so a shape with no points or segments left
    // stays a miss.
    double best = -1.0;
    const auto consider = [&best](double d) {
      if (best < 0.0 || d < best) best = d;
    };
    switch (s.kind) {
      case Shape::kPoints:
        for (const Vec2& p : s.pts) consider(std::hypot(p.x - rg.pt.x, p.y - rg.pt.y));
        break;
      case Shape::kSegments:
        for (size_t i = 0; i + 1 < s.segs.size(); i += 2) consider(DistToSegment(rg.pt, v(s.segs[i]), v(s.segs[i + 1])));
        break;
      case Shape::kPolygon: {
        const int n = static_cast<int>(s.pts.size());
        if (n == 0) break;
        // A point within the filled area is at distance 0; elsewhere the nearest edge counts,
        // which lets a near miss beside a face succeed within the tolerance.
        if (n >= 3 && InsidePolygon(rg.pt, n, [&](int i) { return v(s.pts[static_cast<size_t>(i)]); })) {
          consider(0.0);
          break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
          consider(DistToSegment(rg.pt, v(s.pts[static_cast<size_t>(j)]), v(s.pts[static_cast<size_t>(i)])));
        break;
      }
    }
    // Compares the unrounded distance: with a tolerance of 3, a distance of 3.4 is a miss even
    // though it would round to 3.
    if (best >= 0.0 && best <= rg.eps) {
      answer.hit = true;
      answer.distance = RoundDistance(best);
    }
    return answer;
  }

  bool hit = false;
  switch (s.kind) {
    // One point inside is enough whether or not the region is a crossing one.
    case Shape::kPoints:
      // Each point is a marker of its own.
      for (const Vec2& p : s.pts) hit = hit || rg.Inside(v(p));
      break;
    case Shape::kSegments: {
      // Nothing is left when all edges are hidden or cut away. Without this test a window region
      // would start from `whole`, which is still true if the edges were just hidden, and report a
      // hit on nothing.
      if (s.segs.empty()) break;
      if (rg.crossing) {
        for (size_t i = 0; i + 1 < s.segs.size() && !hit; i += 2) hit = rg.SegmentTouches(v(s.segs[i]), v(s.segs[i + 1]));
      } else {
        // A window region must hold the entire shape, so one that lost a part to the near plane
        // has failed already. The loop then stops at the first segment outside.
        hit = s.whole;
        for (size_t i = 0; i + 1 < s.segs.size() && hit; i += 2) hit = rg.SegmentInside(v(s.segs[i]), v(s.segs[i + 1]));
      }
      break;
    }
    case Shape::kPolygon: {
      const int n = static_cast<int>(s.pts.size());
      if (n < 3) break;
      const auto at = [&](int i) { return v(s.pts[static_cast<size_t>(i)]); };
      if (rg.crossing) {
        for (int i = 0, j = n - 1; i < n && !hit; j = i++) hit = rg.SegmentTouches(at(j), at(i));
        // If no edge touches the region, the region lies either wholly within the polygon or
        // wholly outside it, so one of its points decides. This is what finds a small rectangle in
        // the middle of a large face.
        hit = hit || InsidePolygon(rg.Anchor(), n, at);
      } else {
        hit = s.whole;
        for (int i = 0, j = n - 1; i < n && hit; j = i++) hit = rg.SegmentInside(at(j), at(i));
      }
      break;
    }
  }
  if (hit) {
    answer.hit = true;
    // An area has no single point to measure from, so its hits rank as distance 0.
    answer.distance = 0;
  }
  return answer;
}

// The call gets its own answer, while the window's state just gathers: a miss never clears an
// earlier hit, and the smallest distance wins. Hits at 5, 2 and 7 leave 2.
void SoftwareGraphicsWindow::Accumulate(WindowCall& call, const HitAnswer& a) {
  call.tested = true;
  call.hit = a.hit;
  call.hitDistance = a.distance;
  if (a.hit) {
    hit_ = 1;
    hitDistance_ = std::min(hitDistance_, a.distance);
  }
}

void SoftwareGraphicsWindow::PickTest(WindowCall& call) { Accumulate(call, TestShape()); }

// Reports to the caller and to the recorded call but leaves hit_ and hitDistance_ alone, so an
// explicit test does not disturb the picking in progress.
void SoftwareGraphicsWindow::Answer(WindowCall& call, WindowHitInfo* info) {
  const HitAnswer a = TestShape();
  call.tested = true;
  call.hit = a.hit;
  call.hitDistance = a.distance;
  if (info == nullptr) return;
  info->hit = a.hit ? 1 : 0;
  if (a.hit) info->distance = a.distance;
}

// ---------------------------------------------------------------------------
// Shared bodies of the drawing primitives
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::RecordEdgeFlags(WindowCall& call, int count, int closed, const int* edgeFlags) {
  call.closed = closed;
  const int segments = closed ? count : count - 1;
  // Copies one flag for each segment, so an open line of four points needs just three flags from
  // the caller, and a single open point none.
  if (edgeFlags != nullptr && segments > 0) call.edgeFlags.assign(edgeFlags, edgeFlags + segments);
}

void SoftwareGraphicsWindow::DrawWorldLines(WindowOp op, int count, const Point3* pts, const Point3* rgb,
                                            const Point3* normals, int closed, const int* edgeFlags) {
  WindowCall& call = Record(op);
  // The call stays in the record without points, and no hit test is made.
  if (pts == nullptr || count <= 0) return;
  RecordWorld(call, count, pts);
  CopyPoints(call.colors, count, rgb);
  CopyPoints(call.normals, count, normals);
  RecordEdgeFlags(call, count, closed, edgeFlags);
  if (PickMode()) {
    ShapeWorldPolyline(count, pts, closed, edgeFlags);
    PickTest(call);
  }
}

void SoftwareGraphicsWindow::DrawWorldFilled(WindowOp op, int count, const Point3* pts, const Point3* rgb,
                                             const Point3* normals, const Point3* uvw, int uvwCount) {
  WindowCall& call = Record(op);
  call.a = uvwCount;
  if (pts == nullptr || count <= 0) return;
  RecordWorld(call, count, pts);
  CopyPoints(call.colors, count, rgb);
  CopyPoints(call.normals, count, normals);
  // uvw holds uvwCount sets of `count` points one after another, so 3 points with 2 sets read 6
  // entries; the caller's array must be that long. A negative count of sets copies nothing, though
  // call.a shows it as given.
  CopyPoints(call.uvw, count * std::max(uvwCount, 0), uvw);
  if (PickMode()) {
    ShapeWorldPolygon(count, pts);
    PickTest(call);
  }
}

// Reads region_ without a null check, so it is meant for pick mode alone; both callers ask
// PickMode() first. Exactly one of `world` and `screen` is given, and it selects the projection
// path.
void SoftwareGraphicsWindow::PickStrip(WindowCall& call, int count, const Point3* world, const IPoint3* screen) {
  // Each triangle of the strip is a polygon of its own; a window region
  // needs all of them inside, any other region one of them.
  const bool needAll = region_->type != RegionPoint && region_->crossing == 0;
  HitAnswer total;
  // With fewer than three points there is no triangle to fail the test, so "all inside" must not
  // start out true.
  total.hit = needAll && count >= 3;
  // Neighbouring triangles share two points: five points make the triangles 0-1-2, 1-2-3 and
  // 2-3-4.
  for (int t = 0; t + 2 < count; ++t) {
    if (world != nullptr)
      ShapeWorldPolygon(3, world + t);
    else
      ShapeScreenPolygon(3, screen + t);
    const HitAnswer a = TestShape();
    if (needAll) {
      total.hit = total.hit && a.hit;
    } else if (a.hit) {
      total.hit = true;
      total.distance = std::min(total.distance, a.distance);
    }
  }
  if (needAll && total.hit) total.distance = 0;
  // Added once for the whole strip, so the recorded call holds the combined answer and not that of
  // the last triangle.
  Accumulate(call, total);
}

// ---------------------------------------------------------------------------
// Screen-space primitives
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::DrawMarker(const IPoint3* pos, MarkerType type) {
  WindowCall& call = Record(WindowOp::DrawMarker);
  call.a = type;
  if (pos == nullptr) return;
  RecordScreen(call, 1, pos);
  if (PickMode()) {
    // The marker type is recorded but has no part in the test: a marker is picked by its position
    // alone, whatever its drawn size.
    ShapeScreenPoint(*pos);
    PickTest(call);
  }
}

void SoftwareGraphicsWindow::DrawScreenPolyline(int count, const IPoint3* pts, const Point3* rgb, int closed,
                                                const int* edgeFlags) {
  WindowCall& call = Record(WindowOp::DrawScreenPolyline);
  if (pts == nullptr || count <= 0) return;
  RecordScreen(call, count, pts);
  CopyPoints(call.colors, count, rgb);
  RecordEdgeFlags(call, count, closed, edgeFlags);
  if (PickMode()) {
    ShapeScreenPolyline(count, pts, closed, edgeFlags);
    PickTest(call);
  }
}

void SoftwareGraphicsWindow::DrawScreenPolygon(int count, const IPoint3* pts, const Point3* rgb, const Point3* uvw,
                                               int uvwCount) {
  WindowCall& call = Record(WindowOp::DrawScreenPolygon);
  call.a = uvwCount;
  if (pts == nullptr || count <= 0) return;
  RecordScreen(call, count, pts);
  CopyPoints(call.colors, count, rgb);
  CopyPoints(call.uvw, count * std::max(uvwCount, 0), uvw);
  if (PickMode()) {
    ShapeScreenPolygon(count, pts);
    PickTest(call);
  }
}

void SoftwareGraphicsWindow::DrawScreenStrip(int count, const IPoint3* pts, const Point3* rgb, const Point3* uvw,
                                             int stages) {
  WindowCall& call = Record(WindowOp::DrawScreenStrip);
  call.a = stages;
  if (pts == nullptr || count <= 0) return;
  RecordScreen(call, count, pts);
  CopyPoints(call.colors, count, rgb);
  CopyPoints(call.uvw, count * std::max(stages, 0), uvw);
  // Goes triangle by triangle, because the points of a strip in their given order do not trace the
  // outline of the surface.
  if (PickMode()) PickStrip(call, count, nullptr, pts);
}

// ---------------------------------------------------------------------------
// World-space primitives
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::DrawTriangleColoured(const Point3* pts, const Point3* rgb) {
  DrawWorldFilled(WindowOp::DrawTriangleColoured, 3, pts, rgb, nullptr, nullptr, 0);
}

void SoftwareGraphicsWindow::DrawTriangleLit(const Point3* pts, const Point3* normals, const Point3* uvw,
                                             int uvwCount) {
  DrawWorldFilled(WindowOp::DrawTriangleLit, 3, pts, nullptr, normals, uvw, uvwCount);
}

void SoftwareGraphicsWindow::DrawTriangleLitColoured(const Point3* pts, const Point3* normals, const Point3* rgb) {
  DrawWorldFilled(WindowOp::DrawTriangleLitColoured, 3, pts, rgb, normals, nullptr, 0);
}

void SoftwareGraphicsWindow::DrawTriangleLitColouredMapped(const Point3* pts, const Point3* normals,
                                                           const Point3* rgb, const Point3* uvw, int uvwCount) {
  DrawWorldFilled(WindowOp::DrawTriangleLitColouredMapped, 3, pts, rgb, normals, uvw, uvwCount);
}

void SoftwareGraphicsWindow::DrawWireTriangle(const Point3* pts, const int* edgeFlags) {
  // Closed, so three points give three edges and edgeFlags must hold three entries.
  DrawWorldLines(WindowOp::DrawWireTriangle, 3, pts, nullptr, nullptr, 1, edgeFlags);
}

void SoftwareGraphicsWindow::DrawWireTriangleLit(const Point3* pts, const Point3* normals, const int* edgeFlags) {
  DrawWorldLines(WindowOp::DrawWireTriangleLit, 3, pts, nullptr, normals, 1, edgeFlags);
}

void SoftwareGraphicsWindow::DrawLitTriangle(int count, const Point3* pts, const Point3* rgb, const Point3* uvw,
                                             int uvwCount) {
  DrawWorldFilled(WindowOp::DrawLitTriangle, count, pts, rgb, nullptr, uvw, uvwCount);
}

void SoftwareGraphicsWindow::DrawTriStrip(int count, const Point3* pts, const Point3* normals, const Point3* uvw,
                                          int stages) {
  WindowCall& call = Record(WindowOp::DrawTriStrip);
  call.a = stages;
  if (pts == nullptr || count <= 0) return;
  RecordWorld(call, count, pts);
  CopyPoints(call.normals, count, normals);
  CopyPoints(call.uvw, count * std::max(stages, 0), uvw);
  if (PickMode()) PickStrip(call, count, pts, nullptr);
}

void SoftwareGraphicsWindow::DrawPolyline(int count, const Point3* pts, const Point3* rgb, int closed,
                                          const int* edgeFlags) {
  DrawWorldLines(WindowOp::DrawPolyline, count, pts, rgb, nullptr, closed, edgeFlags);
}

// ---------------------------------------------------------------------------
// Markers and segments
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::StartMarkers() { Record(WindowOp::StartMarkers); }

void SoftwareGraphicsWindow::DrawWorldMarker(const Point3* pos, MarkerType type) {
  WindowCall& call = Record(WindowOp::DrawWorldMarker);
  call.a = type;
  if (pos == nullptr) return;
  RecordWorld(call, 1, pos);
  if (PickMode()) {
    ShapeWorldPoint(*pos);
    PickTest(call);
  }
}

void SoftwareGraphicsWindow::EndMarkers() { Record(WindowOp::EndMarkers); }

void SoftwareGraphicsWindow::StartMarkerBatch(MarkerType type) {
  WindowCall& call = Record(WindowOp::StartMarkerBatch);
  call.a = type;
  // Kept for DrawMarkerBuffer, which takes no type of its own; it stays in force until the next
  // batch is started.
  batchType_ = type;
}

int SoftwareGraphicsWindow::GetMarkerBufferSize() { return static_cast<int>(markerBuffer_.size()); }

MarkerBufferRecord* SoftwareGraphicsWindow::GetMarkerBuffer() {
  // Tests for empty explicitly, since data() of an empty vector need not be null.
  return markerBuffer_.empty() ? nullptr : markerBuffer_.data();
}

// Packs the channels as 0xRRGGBB after clamping each to 0..1, with NaN as 0. (1, 0.5, 0) gives
// 255, floor(127.5 + 0.5) = 128 and 0, that is 0xFF8000. A null colour gives 0, the same as black.
DWORD SoftwareGraphicsWindow::GetColourIndex(const Point3* rgb) {
  if (rgb == nullptr) return 0;
  const auto channel = [](float v) -> DWORD {
    const double c = (v == v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0;
    return static_cast<DWORD>(std::floor(c * 255.0 + 0.5));
  };
  return (channel(rgb->x) << 16) | (channel(rgb->y) << 8) | channel(rgb->z);
}

// Just notes the call; the buffer and its contents stay as they are.
void SoftwareGraphicsWindow::ReleaseMarkerBuffer() { Record(WindowOp::ReleaseMarkerBuffer); }

void SoftwareGraphicsWindow::DrawMarkerBuffer(int count) {
  WindowCall& call = Record(WindowOp::DrawMarkerBuffer);
  call.a = batchType_;
  // A count beyond the buffer is cut to its size, so no record outside it is read; a negative one
  // draws nothing.
  const int n = std::clamp(count, 0, static_cast<int>(markerBuffer_.size()));
  call.world.reserve(static_cast<size_t>(n));
  call.screen.resize(static_cast<size_t>(n));
  call.colors.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const MarkerBufferRecord& r = markerBuffer_[static_cast<size_t>(i)];
    call.world.push_back(r.pos);
    ProjectToScreenFloat(&r.pos, &call.screen[static_cast<size_t>(i)]);
    call.colors.push_back(DecodeColor(r.color));
  }
  if (!PickMode()) return;
  // Each marker is tested on its own, like DrawWorldMarker.
  scratch_.kind = Shape::kPoints;
  scratch_.pts.clear();
  scratch_.whole = true;
  for (int i = 0; i < n; ++i) {
    const Point3 c = ToCamera(markerBuffer_[static_cast<size_t>(i)].pos);
    // Markers before the near plane drop out one by one, and the rest can still be hit.
    if (-c.z >= hither_) scratch_.pts.push_back(CameraPointToPixel(c));
  }
  PickTest(call);
}

void SoftwareGraphicsWindow::BeginSegments() { Record(WindowOp::BeginSegments); }

void SoftwareGraphicsWindow::AddSegment(const Point3* pts, int edgeFlag) {
  WindowCall& call = Record(WindowOp::AddSegment);
  call.a = edgeFlag;
  call.edgeFlags.assign(1, edgeFlag);
  if (pts == nullptr) return;
  RecordWorld(call, 2, pts);
  if (PickMode()) {
    // An open line of two points has one segment, so the address of the single flag serves as the
    // whole flag array.
    ShapeWorldPolyline(2, pts, 0, &edgeFlag);
    PickTest(call);
  }
}

void SoftwareGraphicsWindow::EndSegments() { Record(WindowOp::EndSegments); }

// ---------------------------------------------------------------------------
// Whole meshes and device meshes
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::DrawMeshArrays(int numVerts, const Point3* /*verts*/, int numFaces, const DWORD* faces,
                                            DWORD dispFlags, BitArray* /*faceSel*/, BitArray* /*edgeSel*/,
                                            int /*numMat*/, Material* /*mtls*/, DrawDoneCallback done) {
  WindowCall& call = Record(WindowOp::DrawMeshArrays);
  call.a = numVerts;
  call.b = numFaces;
  call.word = dispFlags;
  // Kept as an identity to compare against; the faces are not copied, and the mesh takes no part
  // in picking.
  call.ptr = faces;
  // Runs before this method returns, so the caller may count on its arrays being finished with by
  // then.
  if (done != nullptr) done();
}

void SoftwareGraphicsWindow::SetHardwareStripData(Mesh* mesh, int numVerts, const Point3* /*verts*/,
                                                  int /*numNormals*/, const Point3* /*normals*/, int /*texCount*/,
                                                  int /*numMap1Verts*/, const Point3* /*map1Verts*/, int numMat,
                                                  Material* /*mtls*/) {
  WindowCall& call = Record(WindowOp::SetHardwareStripData);
  call.a = numVerts;
  call.b = numMat;
  call.ptr = mesh;
}

void SoftwareGraphicsWindow::DrawHardwareStrips(Mesh* mesh, int count, Tab<Strip*>* /*strips*/,
                                                DrawDoneCallback done) {
  WindowCall& call = Record(WindowOp::DrawHardwareStrips);
  call.a = count;
  call.ptr = mesh;
  if (done != nullptr) done();
}

IHWSubMesh* SoftwareGraphicsWindow::CreateTupleDeviceMesh(HWTupleMesh* mesh) {
  Record(WindowOp::CreateTupleDeviceMesh).ptr = mesh;
  // No device mesh is ever made, so callers must be ready for null.
  return nullptr;
}

void SoftwareGraphicsWindow::DrawTupleMesh(HWTupleMesh* mesh) { Record(WindowOp::DrawTupleMesh).ptr = mesh; }

// ---------------------------------------------------------------------------
// Hit state and explicit pick primitives
// ---------------------------------------------------------------------------

void SoftwareGraphicsWindow::SetHitRegion(HitRegion* region) {
  Record(WindowOp::SetHitRegion).ptr = region;
  // Keeps the pointer, not a copy: the region must stay alive while it is set, and changes made to
  // it show in the next test.
  region_ = region;
}

void SoftwareGraphicsWindow::ClearHit() {
  Record(WindowOp::ClearHit);
  hit_ = 0;
  // The largest value, so that the first hit to be gathered replaces it in Accumulate.
  hitDistance_ = 0xFFFFFFFFu;
}

int SoftwareGraphicsWindow::GetHit() { return hit_; }

void SoftwareGraphicsWindow::SetHit(int hit) {
  Record(WindowOp::SetHit).a = hit;
  // Stored as given, and the distance is left alone; ClearHit resets both.
  hit_ = hit;
}

DWORD SoftwareGraphicsWindow::GetHitDistance() { return hitDistance_; }

void SoftwareGraphicsWindow::SetHitDistance(DWORD dist) {
  Record(WindowOp::SetHitDistance).word = dist;
  hitDistance_ = dist;
}

void SoftwareGraphicsWindow::HitMarker(const IPoint3* pos, MarkerType type, WindowHitInfo* info) {
  WindowCall& call = Record(WindowOp::HitMarker);
  call.a = type;
  // The early return leaves the call recorded but not marked as tested, and has already told the
  // caller that there is no hit.
  if (NoPointsToTest(pos, 1, info)) return;
  RecordScreen(call, 1, pos);
  ShapeScreenPoint(*pos);
  Answer(call, info);
}

void SoftwareGraphicsWindow::HitPolyline(int count, const Point3* pts, int closed, const int* edgeFlags,
                                         WindowHitInfo* info) {
  WindowCall& call = Record(WindowOp::HitPolyline);
  if (NoPointsToTest(pts, count, info)) return;
  RecordWorld(call, count, pts);
  RecordEdgeFlags(call, count, closed, edgeFlags);
  // The flags decide here too: an invisible edge cannot be hit unless the render limits ask for
  // all edges.
  ShapeWorldPolyline(count, pts, closed, edgeFlags);
  Answer(call, info);
}

void SoftwareGraphicsWindow::HitScreenPolyline(int count, const IPoint3* pts, int closed, const int* edgeFlags,
                                               WindowHitInfo* info) {
  WindowCall& call = Record(WindowOp::HitScreenPolyline);
  if (NoPointsToTest(pts, count, info)) return;
  RecordScreen(call, count, pts);
  RecordEdgeFlags(call, count, closed, edgeFlags);
  ShapeScreenPolyline(count, pts, closed, edgeFlags);
  Answer(call, info);
}

void SoftwareGraphicsWindow::HitPolygon(int count, const Point3* pts, WindowHitInfo* info) {
  WindowCall& call = Record(WindowOp::HitPolygon);
  if (NoPointsToTest(pts, count, info)) return;
  RecordWorld(call, count, pts);
  // Tests the filled polygon, so a point region well inside it is a hit at distance 0.
  ShapeWorldPolygon(count, pts);
  Answer(call, info);
}

void SoftwareGraphicsWindow::HitScreenPolygon(int count, const IPoint3* pts, WindowHitInfo* info) {
  WindowCall& call = Record(WindowOp::HitScreenPolygon);
  if (NoPointsToTest(pts, count, info)) return;
  RecordScreen(call, count, pts);
  ShapeScreenPolygon(count, pts);
  Answer(call, info);
}
