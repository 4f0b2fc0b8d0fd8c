// Specified normals in a legacy window: their drawing, their hit testing and
// the bounding box of what is drawn.
//
// All three visit only corners whose mesh vertex and normal exist, so a spec
// out of step with its mesh is drawn in part rather than read out of bounds.
#include <algorithm>

#include "graphics_window.h"
#include "mesh.h"
#include "mesh/mesh_normal_spec_internal.h"
#include "mesh_normal_spec.h"
#include "sub_obj_hit_list.h"

using VornMeshDetail::CornerSpecified;
using VornMeshDetail::HeldFaces;
using VornMeshDetail::HeldNormals;

namespace {

// The render-limit words the drawing and the hit test use (host values).
constexpr DWORD kDisplayLimitsAdd = 0x2;
constexpr DWORD kHitLimitsClear = 0x26;
constexpr DWORD kHitLimitsSet = 0x5001;
constexpr DWORD kHitLimitsClearCulled = 0x6;
constexpr DWORD kHitLimitsSetCulled = 0x5021;
// Hit flags.
constexpr DWORD kHitSelectedOnly = 0x1;
constexpr DWORD kHitUnselectedOnly = 0x4;
constexpr DWORD kHitStopAtFirst = 0x8;

// Restores a window's render limits when it goes out of scope.
class RenderLimitsGuard {
 public:
  explicit RenderLimitsGuard(GraphicsWindow* gw) : gw_(gw), old_(gw->GetRenderLimits()) {}
  ~RenderLimitsGuard() { gw_->SetRenderLimits(old_); }
  RenderLimitsGuard(const RenderLimitsGuard&) = delete;
  RenderLimitsGuard& operator=(const RenderLimitsGuard&) = delete;
  DWORD Old() const { return old_; }

 private:
  GraphicsWindow* gw_;
  DWORD old_;
};

// One drawn normal: the corner it belongs to, its id, and the segment from
// the corner's vertex to the tip.
struct DrawnCorner {
  int face;
  int corner;
  int id;
  bool specified;
  Point3 base;
  Point3 tip;
};

// Calls visit(DrawnCorner) for every corner of faces 0, step, 2 * step, ...
// below min(mesh faces, records) whose vertex exists in the mesh and whose id
// names a normal; stops when visit answers false.
template <class Visit>
void ForEachDrawnCorner(const MeshNormalSpec& spec, const Mesh& mesh, int step, Visit visit) {
  const Face* meshFaces = mesh.faces;
  const Point3* verts = mesh.verts;
  if (meshFaces == nullptr || verts == nullptr) return;
  const int nf = std::min(static_cast<int>(mesh.numFaces), HeldFaces(spec));
  const DWORD nv = static_cast<DWORD>(std::max(0, static_cast<int>(mesh.numVerts)));
  const int nn = HeldNormals(spec);
  for (int f = 0; f < nf; f += step) {
    const MeshNormalFace& r = spec.faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      const DWORD v = meshFaces[f].v[k];
      if (id < 0 || id >= nn || v >= nv) continue;
      const Point3 base = verts[v];
      const DrawnCorner c{f, k, id, CornerSpecified(r, k), base, base + spec.normals[id] * spec.displayLength};
      if (!visit(c)) return;
    }
    // Without this a step near INT_MAX would wrap f below nf.
    if (f > nf - step) break;
  }
}

}  // namespace

void MeshNormalSpec::Display(GraphicsWindow* gw, bool showSel) {
  if (parent == nullptr || gw == nullptr) return;
  RenderLimitsGuard limits(gw);
  gw->SetRenderLimits(limits.Old() | kDisplayLimitsAdd);
  const int step = (gw->GetRenderMode() & RenderWire) ? std::max(1, gw->GetSkipCount()) : 1;
  const bool anySelected = showSel && normalSel.AnyBitSet();
  const bool anyExplicit = normalExplicit.AnyBitSet();

  enum Kind { kSelected, kExplicit, kSpecified, kPlain };
  auto kindOf = [&](const DrawnCorner& c) {
    if (showSel && normalSel[c.id]) return kSelected;
    if (normalExplicit[c.id]) return kExplicit;
    return c.specified ? kSpecified : kPlain;
  };
  static constexpr int kColors[] = {UIColorSelection, UIColorExplicitNormals, UIColorSpecifiedNormals, UIColorNormals};

  if (!gw->IsFeatureSupported(FeatureTransform) || (flags & kDisplayHandles)) {
    const bool handles = (flags & kDisplayHandles) != 0;
    ForEachDrawnCorner(*this, *parent, step, [&](const DrawnCorner& c) {
      const Point3 pts[2] = {c.base, c.tip};
      gw->SetColor(ColorLine, GetUIColor(kColors[kindOf(c)]));
      gw->DrawPolyline(2, pts, nullptr, 0, nullptr);
      if (handles) gw->DrawWorldMarker(&c.tip, MarkerHandle);
      return true;
    });
    return;
  }

  // One batch per colour; the first two only when some normal can have it.
  for (Kind pass : {kSelected, kExplicit, kSpecified, kPlain}) {
    if (pass == kSelected && !anySelected) continue;
    if (pass == kExplicit && !anyExplicit) continue;
    gw->SetColor(ColorLine, GetUIColor(kColors[pass]));
    gw->BeginSegments();
    ForEachDrawnCorner(*this, *parent, step, [&](const DrawnCorner& c) {
      if (kindOf(c) == pass) {
        const Point3 pts[2] = {c.base, c.tip};
        gw->AddSegment(pts, EdgeVisible);
      }
      return true;
    });
    gw->EndSegments();
  }
}

bool MeshNormalSpec::HitTest(GraphicsWindow* gw, HitRegion*, DWORD hitFlags, SubObjHitList& hits) {
  if (parent == nullptr || gw == nullptr) return false;
  RenderLimitsGuard limits(gw);
  const DWORD old = limits.Old();
  const bool culled = (old & RenderBackCull) != 0;
  gw->SetRenderLimits(culled ? ((old & ~kHitLimitsClearCulled) | kHitLimitsSetCulled)
                             : ((old & ~kHitLimitsClear) | kHitLimitsSet));
  const bool handles = (flags & kDisplayHandles) != 0;
  bool added = false;
  ForEachDrawnCorner(*this, *parent, 1, [&](const DrawnCorner& c) {
    const bool selected = normalSel[c.id] != 0;
    if ((hitFlags & kHitSelectedOnly) && !selected) return true;
    if ((hitFlags & kHitUnselectedOnly) && selected) return true;
    IPoint3 s[2];
    gw->ProjectToScreen(&c.base, &s[0]);
    gw->ProjectToScreen(&c.tip, &s[1]);
    // Under back-face culling a normal pointing away from the viewer is not
    // pickable.
    if (culled && s[1].z > s[0].z) return true;
    gw->ClearHit();
    gw->DrawScreenPolyline(2, s, nullptr, 0, nullptr);
    if (handles) gw->DrawMarker(&s[1], MarkerHandle);
    if (!gw->GetHit()) return true;
    hits.AddHit(gw->GetHitDistance(), c.id, -1);
    added = true;
    return (hitFlags & kHitStopAtFirst) == 0;
  });
  // The window's own hit flag tells only of the last normal tested (each
  // test starts with ClearHit), so the answer is whether any hit was added.
  return added;
}

Box3 MeshNormalSpec::GetBoundingBox(const Matrix3* tm, bool selectedOnly) const {
  Box3 box;
  if (parent == nullptr) return box;
  ForEachDrawnCorner(*this, *parent, 1, [&](const DrawnCorner& c) {
    if (selectedOnly && !normalSel[c.id]) return true;
    box += tm != nullptr ? c.base * *tm : c.base;
    box += tm != nullptr ? c.tip * *tm : c.tip;
    return true;
  });
  return box;
}
