/*
 * Computes the bounds of hit regions and the distance from a point to a segment, and keeps the
 * table of interface colours. The two geometry functions use no shared state. The colour functions
 * share one table, built with its defaults on first use; reads and writes by id check the range
 * before they index it, and they touch its entries only through atomics.
 */
#include "graphics_window.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Right and bottom lie below left and top, so with inclusive sides no pixel is inside.
constexpr RECT kEmptyRect = {0, 0, -1, -1};

// Adding or subtracting an int epsilon must not overflow the rectangle.
std::int32_t ClampToInt(long long v) {
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

struct DefaultColor {
  // Indexes ColorTable::colors without a check, so it must lie in [0, UIColorCount).
  int id;
  Point3 rgb;
};

// Distinct defaults, so that a test can tell from a colour which id was used.
constexpr DefaultColor kDefaultColors[] = {
    {UIColorWire, Point3(1.0, 1.0, 1.0)},
    {UIColorSelection, Point3(1.0, 0.0, 0.0)},
    {UIColorBackTint, Point3(0.25, 0.25, 0.375)},
    {UIColorGhostBefore, Point3(0.5, 0.75, 1.0)},
    {UIColorGhostAfter, Point3(1.0, 0.75, 0.5)},
    {UIColorVertexTicks, Point3(0.0, 0.0, 1.0)},
    {UIColorSoftSelectFull, Point3(1.0, 0.25, 0.0)},
    {UIColorSoftSelectHalf, Point3(1.0, 1.0, 0.0)},
    {UIColorSoftSelectNone, Point3(0.0, 0.25, 1.0)},
    {UIColorBackEdges, Point3(0.375, 0.375, 0.5)},
    {UIColorBackTicks, Point3(0.125, 0.125, 0.625)},
    {UIColorNormals, Point3(0.0, 0.5, 1.0)},
    {UIColorSpecifiedNormals, Point3(0.25, 1.0, 0.25)},
    {UIColorExplicitNormals, Point3(1.0, 0.5, 0.0)},
};

// One colour as three atomics: GetUIColor is read from parallel loops (soft
// selection colours of the display builders), so reads and the rare writes
// must not race. Relaxed order suffices: a colour carries no other data.
struct AtomicColor {
  std::atomic<float> r{0.0f};
  std::atomic<float> g{0.0f};
  std::atomic<float> b{0.0f};

  void Store(const Point3& c) {
    r.store(c.x, std::memory_order_relaxed);
    g.store(c.y, std::memory_order_relaxed);
    b.store(c.z, std::memory_order_relaxed);
  }
  Point3 Load() const {
    return Point3(r.load(std::memory_order_relaxed), g.load(std::memory_order_relaxed),
                  b.load(std::memory_order_relaxed));
  }
};

struct ColorTable {
  AtomicColor colors[UIColorCount];
  ColorTable() { Reset(); }
  void Reset() {
    // Blackening everything first gives ids without a listed default their value; during a reset a
    // concurrent reader may briefly see black for a listed id.
    for (AtomicColor& c : colors) c.Store(Point3());
    for (const DefaultColor& d : kDefaultColors) colors[d.id].Store(d.rgb);
  }
};

ColorTable& Table() {
  static ColorTable table;
  return table;
}

}  // namespace

void getRegionRect(const HitRegion* hr, RECT* rect) {
  if (rect == nullptr) return;
  if (hr == nullptr) {
    *rect = kEmptyRect;
    return;
  }
  switch (hr->type) {
    case RegionPoint: {
      // A negative epsilon counts as 0. The sums are done in long long before clamping: point (10,
      // 20) with epsilon 3 gives {7, 17, 13, 23}.
      const long long e = std::max(hr->epsilon, 0);
      *rect = {ClampToInt(hr->pt.x - e), ClampToInt(hr->pt.y - e), ClampToInt(hr->pt.x + e),
               ClampToInt(hr->pt.y + e)};
      return;
    }
    case RegionRect:
      *rect = {std::min(hr->rect.left, hr->rect.right), std::min(hr->rect.top, hr->rect.bottom),
               std::max(hr->rect.left, hr->rect.right), std::max(hr->rect.top, hr->rect.bottom)};
      return;
    case RegionCircle: {
      const long long r = std::max(hr->circle.r, 0);
      *rect = {ClampToInt(hr->circle.x - r), ClampToInt(hr->circle.y - r), ClampToInt(hr->circle.x + r),
               ClampToInt(hr->circle.y + r)};
      return;
    }
    case RegionFence: {
      // Leaves the switch for the empty rectangle at the end, as an unknown type does.
      if (hr->fence.pts == nullptr || hr->fence.count < 3) break;
      // Starts inverted so that the first point sets all four sides.
      RECT r = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      for (int i = 0; i < hr->fence.count; ++i) {
        const IPoint2& p = hr->fence.pts[i];
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
      }
      *rect = r;
      return;
    }
    default:
      break;
  }
  *rect = kEmptyRect;
}

float distToSegment(int x, int y, const int* a, const int* b) {
  if (a == nullptr || b == nullptr) return std::numeric_limits<float>::infinity();
  const double px = x, py = y;
  const double ax = a[0], ay = a[1], bx = b[0], by = b[1];
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = 0.0;
  // t is the position of the nearest point along the segment, held to its ends. With a = (0, 0)
  // and b = (10, 0), point (3, 4) gives t = 0.3 and distance 4, while (13, 4) gives 1.3, cut to 1,
  // and distance 5. A zero-length segment skips the division and keeps t = 0, which is a itself.
  if (len2 > 0.0) t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
  const double qx = ax + t * dx - px, qy = ay + t * dy - py;
  return static_cast<float>(std::sqrt(qx * qx + qy * qy));
}

Point3 GetUIColor(int id) {
  if (id < 0 || id >= UIColorCount) return Point3();
  return Table().colors[id].Load();
}

void SetUIColor(int id, const Point3& rgb) {
  if (id < 0 || id >= UIColorCount) return;
  Table().colors[id].Store(rgb);
}

void ResetUIColors() { Table().Reset(); }
