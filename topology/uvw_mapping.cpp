// UVW mapping: the projections of UVWMapper, the channel preparation both
// mapping paths share, and the per-face path of Mesh::ApplyMapper.
//
// The per-face path projects every corner of a mapped face and then decides
// whether the corner may keep the map vertex it shares with other faces:
// corners pushed across the wrap seam (u - 1), poles, box sides and cylinder
// caps each get a map vertex of their own unless nothing else uses theirs.
// Meshes of version 1 and up keep one map vertex per box side (or cylinder
// wall and caps) and mesh vertex in side tables, so that faces of one side
// still share.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "debug_print.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh_interfaces.h"
#include "topology/topology_scratch.h"
#include "topology/uvw_mapping.h"
#include "util_exceptions.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::MappedChannel;

namespace {

// Single-precision constants of the projections.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// asin and acos of a value that rounding may have pushed just past +-1.
float ClampedAsin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }
float ClampedAcos(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }

// The main axis of a direction already in gizmo space.
int MainAxisOf(const Point3& n) {
  int a = std::fabs(n.y) > std::fabs(n.x) ? 1 : 0;
  if (std::fabs(n.z) > std::fabs(n[a])) a = 2;
  return n[a] < 0.0f ? a + 3 : a;
}

// True for the double-precision pole test of the spherical projections.
bool NearZAxis(float x, float y) { return std::fabs(static_cast<double>(x)) < 0.0001 && std::fabs(static_cast<double>(y)) < 0.0001; }

// Types that project by the face's main axis, as box does: box, face,
// unscaled box, and every value outside the known types.
bool IsBoxLike(int type) {
  return type == UVWMapBox || type == UVWMapFace || type == UVWMapUnscaledBox || type < UVWMapPlanar ||
         type > UVWMapUnscaledSpherical;
}

bool IsCylinder(int type) { return type == UVWMapCylindrical || type == UVWMapUnscaledCylindrical; }

// The box projection's uvw on side `axis` (MainAxis) of the point (x, y, z):
// the two coordinates across the side, mirrored on three sides so that the
// texture reads the same way round from outside, and the one along it.
Point3 BoxSide(int axis, float x, float y, float z) {
  switch (axis) {
    case 0: return Point3(y, z, x);
    case 1: return Point3(1.0f - x, z, y);
    case 2: return Point3(x, y, z);
    case 3: return Point3(1.0f - y, z, x);
    case 4: return Point3(x, z, y);
    default: return Point3(1.0f - x, y, z);
  }
}

}  // namespace

// ---- UVWMapper ---------------------------------------------------------------------

int UVWMapper::MainAxis(const Point3& normal) const { return MainAxisOf(tm.VectorTransform(normal)); }

Point3 UVWMapper::TileFlip(Point3 uvw) const {
  if (uflip) uvw.x = 1.0f - uvw.x;
  if (vflip) uvw.y = 1.0f - uvw.y;
  if (wflip) uvw.z = 1.0f - uvw.z;
  return Point3(uvw.x * utile, uvw.y * vtile, uvw.z * wtile);
}

Point3 UVWMapper::MapPoint(Point3 p, const Point3& normal, int* flag) const {
  p = p * tm;
  int localFlag = 0;
  int& f = flag != nullptr ? *flag : localFlag;
  f = 0;
  const float x = p.x, y = p.y, z = p.z;
  switch (type) {
    case UVWMapPlanar:
      return Point3((x + 1.0f) / 2.0f, (y + 1.0f) / 2.0f, z + 0.5f);
    case UVWMapCylindrical: {
      if (cap && MainAxis(normal) % 3 == 2) {
        f = 1;
        return Point3((x + 1.0f) / 2.0f, (y + 1.0f) / 2.0f, z / 2.0f);
      }
      const float r = Point3(x, y, 0.0f).Length();
      const float u = std::fabs(r) < 0.0001f ? 0.5f : (std::atan2(y / r, x / r) + kPi) / kTwoPi;
      return Point3(u, z + 0.5f, r);
    }
    case UVWMapSpherical:
    case UVWMapShrinkWrap: {
      const float r = p.Length();
      if (r != 0.0f) p = Point3(p.x / r, p.y / r, p.z / r);
      float a = 0.0f;
      if (NearZAxis(p.x, p.y))
        f = 1;
      else
        a = std::atan2(p.y, p.x);
      const float b = ClampedAsin(p.z) + kHalfPi;
      if (type == UVWMapSpherical) return Point3((a + kPi) / kTwoPi, b / kPi, r);
      const float k = 0.5f - b / kTwoPi;
      f = 0;
      return Point3(std::cos(a) * k + 0.5f, std::sin(a) * k + 0.5f, r);
    }
    case UVWMapUnscaledXYZ:
      return p;
    case UVWMapUnscaledBox:
      return BoxSide(MainAxisOf(Inverse(tm).VectorTransform(normal)), x, y, z);
    case UVWMapUnscaledCylindrical: {
      const Point3 n = Inverse(tm).VectorTransform(normal);
      if (cap && std::fabs(1.0f - std::fabs(n.z)) < 0.0001f) {
        f = 1;
        return Point3(n.z > 0.0f ? x + 0.5f : 0.5f - x, y + 0.5f, z);
      }
      const float w = Point3(x, y, 0.0f).Length();
      if (std::fabs(x) < 0.0001f && std::fabs(y) < 0.0001f) return Point3(0.0f, z, w);
      float a = std::atan2(y, x);
      if (a < 0.0f) a += kTwoPi;
      return Point3(a >= kTwoPi ? 0.0f : a / kTwoPi, z, w);
    }
    case UVWMapUnscaledSpherical: {
      const float r = p.Length();
      if (r != 0.0f) p = Point3(p.x / r, p.y / r, p.z / r);
      float u = 0.0f;
      if (NearZAxis(p.x, p.y)) {
        f = 1;
      } else {
        float a = std::atan2(p.y, p.x);
        if (a < 0.0f) a += kTwoPi;
        if (a >= kTwoPi) a = 0.0f;
        u = a / kTwoPi;
      }
      return Point3(u, ClampedAcos(-p.z) / kPi, r);
    }
    default:
      // Box, face and every unknown type: the cube -1 .. 1 onto 0 .. 1.
      f = 1;
      return BoxSide(MainAxis(normal), (x + 1.0f) / 2.0f, (y + 1.0f) / 2.0f, (z + 1.0f) / 2.0f);
  }
}

// ---- the channel being written -----------------------------------------------------

namespace VornMeshDetail {

namespace {

// Whether channel `mp` holds one map face per face, each naming map vertices
// the channel has.
bool ChannelInStep(const Mesh& mesh, int mp) {
  if (!mesh.mapSupport(mp) || mesh.getNumMapFaces(mp) != mesh.numFaces) return false;
  const DWORD nmv = static_cast<DWORD>(mesh.getNumMapVerts(mp));
  const TVFace* mf = mesh.mapFaces(mp);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD t : mf[f].t)
      if (t >= nmv) return false;
  return true;
}

}  // namespace

MappedChannel::MappedChannel(Mesh& mesh, int channel, bool selectedOnly)
    : mesh_(mesh), channel_(channel), selectedOnly_(selectedOnly) {
  const int nf = mesh.numFaces, nv = mesh.numVerts;
  if (selectedOnly_) selection_ = mesh.FaceSel();
  if (!selectedOnly_ || !ChannelInStep(mesh, channel)) {
    if (channel >= mesh.getNumMaps()) mesh.setNumMaps(channel + 1, 1);
    mesh.setMapSupport(channel, 1);
    if (mesh.getNumMapFaces(channel) != nf) mesh.setNumMapFaces(channel, nf, 1);
    mesh.setNumMapVerts(channel, nv, 0);
    TVFace* mf = mesh.mapFaces(channel);
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) mf[f].t[k] = mesh.faces[f].v[k];
    base_ = nv;
  } else {
    base_ = mesh.getNumMapVerts(channel);
    ScratchArray<DWORD> fresh(static_cast<std::size_t>(nv));
    fresh.Fill(UNDEFINED);
    TVFace* mf = mesh.mapFaces(channel);
    for (int f = 0; f < nf; ++f) {
      if (!selection_[f]) continue;
      for (int k = 0; k < 3; ++k) {
        DWORD& t = fresh[mesh.faces[f].v[k]];
        if (t == UNDEFINED) t = Add(Point3());
        mf[f].t[k] = t;
      }
    }
  }
  faces_ = mesh.mapFaces(channel);
  verts_ = mesh.mapVerts(channel);
}

void MappedChannel::Finish() {
  if (!pending_.empty()) {
    mesh_.setNumMapVerts(channel_, Count(), 1);
    std::copy(pending_.begin(), pending_.end(), mesh_.mapVerts(channel_) + base_);
  }
  mesh_.DeleteIsoMapVerts(channel_);
}

}  // namespace VornMeshDetail

// ---- the per-face path ---------------------------------------------------------------

namespace {

// What the per-face path keeps for one call.
class FaceMapper {
 public:
  FaceMapper(Mesh& mesh, const UVWMapper& mapper, MappedChannel& channel, int version)
      : mesh_(mesh), mapper_(mapper), channel_(channel) {
    const int type = mapper.type;
    if (version > 0) {
      if (type == UVWMapBox || type == UVWMapUnscaledBox)
        sideCount_ = 6;
      else if (IsCylinder(type) && mapper.cap)
        sideCount_ = 4;
    }
    use_.assign(static_cast<std::size_t>(channel.Count()), 0);
    const TVFace* mf = channel.Faces();
    for (int f = 0; f < mesh.numFaces; ++f)
      if (channel.IsMapped(f))
        for (DWORD t : mf[f].t) ++use_[t];
    if (sideCount_ > 0) {
      slots_.assign(static_cast<std::size_t>(mesh.numVerts) * sideCount_, -1);
      side_.assign(static_cast<std::size_t>(channel.Count()), -1);
    }
  }

  void MapFace(int f);

 private:
  DWORD NewVertex(const Point3& value, int side) {
    const DWORD t = channel_.Add(value);
    use_.push_back(1);
    if (sideCount_ > 0) side_.push_back(side);
    return t;
  }

  Mesh& mesh_;
  const UVWMapper& mapper_;
  MappedChannel& channel_;
  int sideCount_ = 0;        // 6 for box types, 4 for capped cylinders, 0 without side tables
  std::vector<int> use_;     // per map vertex: corners of mapped faces that use it
  std::vector<int> slots_;   // per mesh vertex and side: its map vertex there, -1 for none yet
  std::vector<int> side_;    // per map vertex: its side, -1 for none yet
};

void FaceMapper::MapFace(int f) {
  const Face& face = mesh_.faces[f];
  TVFace& mface = channel_.Faces()[f];
  const int type = mapper_.type;
  Point3 uvw[3];
  int flag[3] = {0, 0, 0};
  bool seam[3] = {false, false, false};
  Point3 n;

  if (type == UVWMapFace) {
    // The face's corners take two halves of the unit square, the diagonal
    // on its first invisible edge.
    static constexpr Point3 kB[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)};
    static constexpr Point3 kA[3] = {Point3(1, 1, 0), Point3(0, 1, 0), Point3(0, 0, 0)};
    const int d = !(face.flags & FaceEdgeVis0) ? 0 : !(face.flags & FaceEdgeVis1) ? 1 : 2;
    const Point3* table = face.v[(d + 2) % 3] < face.v[d] ? kB : kA;
    const int e = 2 - d;
    for (int k = 0; k < 3; ++k) {
      uvw[k] = table[(e + k) % 3];
      flag[k] = 1;
    }
  } else {
    const Point3 p[3] = {mesh_.verts[face.v[0]], mesh_.verts[face.v[1]], mesh_.verts[face.v[2]]};
    const bool capped = IsCylinder(type) && mapper_.cap;
    if (IsBoxLike(type) || capped) n = ((p[1] - p[0]) ^ (p[2] - p[1])).Normalize();
    for (int k = 0; k < 3; ++k) uvw[k] = mapper_.MapPoint(p[k], n, &flag[k]);
    const bool noWrap = type == UVWMapPlanar || type == UVWMapUnscaledXYZ || IsBoxLike(type) || (capped && flag[0]);
    if (!noWrap) {
      static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
      for (const auto& pr : kPairs)
        if (std::fabs(uvw[pr[0]].x - uvw[pr[1]].x) > 0.5f) seam[uvw[pr[0]].x > uvw[pr[1]].x ? pr[0] : pr[1]] = true;
      for (int k = 0; k < 3; ++k)
        if (seam[k]) uvw[k].x -= 1.0f;
      // A pole takes the mean u of the face's other two corners.
      if (flag[0]) uvw[0].x = (uvw[2].x + uvw[1].x) / 2.0f;
      if (flag[1]) uvw[1].x = (uvw[2].x + uvw[0].x) / 2.0f;
      if (flag[2]) uvw[2].x = (uvw[1].x + uvw[0].x) / 2.0f;
    }
  }

  int s = 0;
  if (sideCount_ > 0) {
    s = MainAxisOf(mapper_.tm.VectorTransform(n));
    if (sideCount_ == 4) {
      static constexpr int kCylinderSide[6] = {0, 0, 2, 0, 0, 3};
      s = kCylinderSide[s];
    }
    for (int k = 0; k < 3; ++k) {
      flag[k] = 0;
      const DWORD t = mface.t[k];
      int& slot = slots_[static_cast<std::size_t>(face.v[k]) * sideCount_ + s];
      if (slot == -1) {
        if (side_[t] == -1 || side_[t] == s) {
          side_[t] = s;
          slot = static_cast<int>(t);
        } else {
          --use_[t];
          mface.t[k] = NewVertex(uvw[k], s);
          slot = static_cast<int>(mface.t[k]);
          seam[k] = false;
        }
      } else if (static_cast<DWORD>(slot) != t) {
        --use_[t];
        ++use_[slot];
        mface.t[k] = static_cast<DWORD>(slot);
      }
    }
  }

  for (int k = 0; k < 3; ++k) {
    const Point3 value = mapper_.TileFlip(uvw[k]);
    const DWORD t = mface.t[k];
    if ((!flag[k] && !seam[k]) || use_[t] < 2) {
      channel_.Value(t) = value;
    } else {
      --use_[t];
      mface.t[k] = NewVertex(value, seam[k] ? s : -1);
    }
  }
}

// Throws the Tab range error when a face names no vertex, before anything is
// changed.
void CheckCorners(const Mesh& mesh) {
  const DWORD nv = static_cast<DWORD>(mesh.numVerts);
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v >= nv) VornMeshDetail::ThrowTabIndex();
}

}  // namespace

// ---- Mesh members ----------------------------------------------------------------------

void Mesh::ApplyMapper(UVWMapper& mapper, int channel) {
  if (channel < -2 || channel > 99) {
    DebugPrint("Mesh::ApplyMapper: map channel %d is outside -2 .. 99; nothing mapped\n", channel);
    return;
  }
  CheckCorners(*this);
  const bool selectedOnly = (selLevel & MESH_FACE) != 0;
  const MeshVersion* versionInterface = FindInterface<MeshVersion>(*this, MESH_VERSION_INTERFACE_ID);
  const int version = versionInterface != nullptr ? versionInterface->GetVersion() : 0;
  if (mapper.type == UVWMapFace && version > 0) {
    VornMeshDetail::MapFacesByPolygons(*this, mapper, channel, selectedOnly);
    return;
  }
  MappedChannel target(*this, channel, selectedOnly);
  FaceMapper faceMapper(*this, mapper, target, version);
  for (int f = 0; f < numFaces; ++f)
    if (target.IsMapped(f)) faceMapper.MapFace(f);
  target.Finish();
}

void Mesh::ApplyUVWMap(int type, float utile, float vtile, float wtile, int uflip, int vflip, int wflip, int cap,
                       const Matrix3& tm, int channel) {
  UVWMapper mapper(type, tm, cap, utile, vtile, wtile, uflip, vflip, wflip);
  ApplyMapper(mapper, channel);
}
