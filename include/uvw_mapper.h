// UVWMapper: a projection of positions into texture space (planar,
// cylindrical, spherical, shrink-wrap, box, face and unscaled variants) with
// a gizmo transform, optional caps, tiling and flipping. Callers build one
// and hand it to Mesh::ApplyMapper, which writes one map channel from it.
#pragma once

#include "matrix3.h"
#include "point.h"

// The mapping types of UVWMapper::type. Any other value maps like box.
constexpr int UVWMapPlanar = 0;
constexpr int UVWMapCylindrical = 1;
constexpr int UVWMapSpherical = 2;
constexpr int UVWMapShrinkWrap = 3;
constexpr int UVWMapBox = 4;
constexpr int UVWMapFace = 5;
constexpr int UVWMapUnscaledXYZ = 6;
constexpr int UVWMapUnscaledBox = 7;
constexpr int UVWMapUnscaledCylindrical = 8;
constexpr int UVWMapUnscaledSpherical = 9;

// The mark of a mesh vertex while face mapping maps one polygon.
enum PolygonVertexType {
  PolygonVertexCorner = 0,  // a corner of the polygon's outline
  PolygonVertexOther = 1,   // a vertex of the polygon that is no outline corner
  PolygonVertexOutside = 2, // not in the polygon
};

class UVWMapper {
 public:
  // Box mapping, no cap, tiles 1, no flips, identity gizmo.
  UVWMapper() = default;
  UVWMapper(int type, const Matrix3& tm, int cap = 0, float utile = 1.0f, float vtile = 1.0f, float wtile = 1.0f,
            int uflip = 0, int vflip = 0, int wflip = 0)
      : type(type), cap(cap), utile(utile), vtile(vtile), wtile(wtile), uflip(uflip), vflip(vflip), wflip(wflip),
        tm(tm) {}
  UVWMapper(const UVWMapper&) = default;
  UVWMapper& operator=(const UVWMapper&) = default;

  // The uvw of position `p` (object space; transformed by tm first) on a
  // face whose normal is `normal` (used by box and capped cylinders). When
  // `flag` is not null it receives 1 for a corner that should not share its
  // map vertex (a pole, a box side, a cap), else 0. Never NaN for finite
  // input: the inverse sines and cosines are taken of clamped values.
  Point3 MapPoint(Point3 p, const Point3& normal, int* flag = nullptr) const;
  // The axis `normal` mainly points along after tm's rotation: 0, 1, 2 for
  // +x, +y, +z, 3, 4, 5 for -x, -y, -z. Ties go to the lower axis; a zero
  // component counts as positive.
  int MainAxis(const Point3& normal) const;
  // `uvw` with each flipped coordinate replaced by 1 - coordinate, then
  // multiplied by its tile.
  Point3 TileFlip(Point3 uvw) const;

  int type = UVWMapBox;
  int cap = 0;  // non-zero: cylinders get flat caps
  float utile = 1.0f, vtile = 1.0f, wtile = 1.0f;
  int uflip = 0, vflip = 0, wflip = 0;
  Matrix3 tm;  // gizmo transform applied to positions and normals
};
