// UVWMapper's projections and the per-face path of Mesh::ApplyMapper: the
// stated values of every type, the seam and pole splits, box sides shared by
// version, selected-face mapping, the refused channels, and every type over
// a sphere, a scanned mesh and the broken meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh_channel_model.h"
#include "mesh_interfaces.h"
#include "mesh_shapes.h"
#include "off_mesh.h"
#include "topology_fixtures.h"
#include "util_exceptions.h"
#include "uvw_mapper.h"
#include "validator_checks.h"

namespace {

using vorn_test::PointNear;

// The version sits on an interface of the mesh, not in a plain field, so the tests build or copy
// the mesh first and set the version just before mapping. The version decides how corners share
// map vertices.
void SetVersion(Mesh& mesh, int version) {
  static_cast<MeshVersion*>(mesh.GetInterface(MESH_VERSION_INTERFACE_ID))->SetVersion(version);
}

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Every map vertex of channel mp is finite and every map corner names one.
::testing::AssertionResult ChannelSound(const Mesh& mesh, int mp) {
  // The order of the checks matters: support comes first, and the map face count must equal
  // numFaces before the last loop may index map faces by mesh face number.
  if (!mesh.mapSupport(mp)) return ::testing::AssertionFailure() << "channel " << mp << " is off";
  if (mesh.getNumMapFaces(mp) != mesh.numFaces) return ::testing::AssertionFailure() << "map face count";
  const int nmv = mesh.getNumMapVerts(mp);
  for (int i = 0; i < nmv; ++i)
    if (!Finite(mesh.mapVerts(mp)[i])) return ::testing::AssertionFailure() << "map vertex " << i << " not finite";
  // The indices are unsigned, so the count is cast to match. With no map vertices at all, the
  // first corner already fails, since every index is >= 0.
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD t : mesh.mapFaces(mp)[f].t)
      if (t >= static_cast<DWORD>(nmv)) return ::testing::AssertionFailure() << "map face " << f << " names " << t;
  return ::testing::AssertionSuccess();
}

// A ring of `n` quads (2n faces) around the z axis, radius 1, z from 0 to 1.
void BuildRing(Mesh& mesh, int n) {
  std::vector<Point3> pts;
  std::vector<vorn_test::TriFace> tris;
  for (int i = 0; i < n; ++i) {
    // The half step keeps vertices off the cylindrical seam at angle pi. With n = 8 the angles are
    // 22.5, 67.5 and so on in degrees, so the seam falls between 157.5 and 202.5, inside one quad,
    // and no vertex has an ambiguous u of 0 or 1.
    const float a = 6.2831855f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    pts.push_back(Point3(std::cos(a), std::sin(a), 0.0f));
    pts.push_back(Point3(std::cos(a), std::sin(a), 1.0f));
  }
  for (int i = 0; i < n; ++i) {
    // Vertex 2i is the bottom and 2i + 1 the top of column i. The modulo joins the last column to
    // the first, which closes the ring without duplicate vertices.
    const int a = 2 * i, b = 2 * ((i + 1) % n);
    // Bottom, next bottom, next top runs counter-clockwise seen from outside, so the normals point
    // away from the axis.
    tris.push_back({{a, b, b + 1}});
    tris.push_back({{a, b + 1, a + 1}});
  }
  vorn_test::BuildMesh(mesh, pts, tris);
}

// ---- UVWMapper -----------------------------------------------------------------

TEST(UVWMapper, DefaultsAndConstructors) {
  const UVWMapper d;
  EXPECT_EQ(d.type, UVWMapBox);
  EXPECT_EQ(d.cap, 0);
  EXPECT_EQ(d.utile, 1.0f);
  EXPECT_EQ(d.vtile, 1.0f);
  EXPECT_EQ(d.wtile, 1.0f);
  EXPECT_EQ(d.uflip + d.vflip + d.wflip, 0);
  EXPECT_TRUE(d.tm.IsIdentity());
  Matrix3 tm;
  tm.SetTrans(Point3(1, 2, 3));
  // The tile counts all differ and the flips alternate, so a copy that swapped two tiles or two
  // neighbouring flips would show up below.
  UVWMapper m(UVWMapSpherical, tm, 1, 2.0f, 3.0f, 4.0f, 1, 0, 1);
  UVWMapper copy(m);
  EXPECT_EQ(copy.type, UVWMapSpherical);
  EXPECT_EQ(copy.cap, 1);
  EXPECT_EQ(copy.utile, 2.0f);
  EXPECT_EQ(copy.vtile, 3.0f);
  EXPECT_EQ(copy.wtile, 4.0f);
  EXPECT_EQ(copy.uflip, 1);
  EXPECT_EQ(copy.vflip, 0);
  EXPECT_EQ(copy.wflip, 1);
  EXPECT_EQ(copy.tm.GetTrans(), Point3(1, 2, 3));
}

// One row of the projection table. The normal chooses the box side or the cylinder cap; flag is
// the value MapPoint must write through its third argument.
struct PointCase {
  const char* what;
  int type;
  int cap;
  Point3 p;
  Point3 normal;
  Point3 uvw;
  int flag;
};

TEST(UVWMapper, MapPointGivesTheStatedValuesPerType) {
  const Point3 up(0, 0, 1), side(1, 0, 0);
  // Most rows can be redone by hand. Planar u is (x + 1) / 2. Cylindrical u is 0.5 + angle / 2 pi,
  // so (0, 1, 0) gives 0.75, v is z + 0.5 and w is the radius. Box sides use (c + 1) / 2 or,
  // mirrored, (1 - c) / 2: on +y, x = 0.5 gives u = 0.25. The unscaled box mirrors with 1 - c, so
  // y = 3 on -x gives -2. Unscaled cylindrical u starts at +x instead: angle 90 degrees gives 0.25
  // and -90 gives 0.75.
  const PointCase cases[] = {
      {"planar (1,1,0)", UVWMapPlanar, 0, Point3(1, 1, 0), up, Point3(1, 1, 0.5f), 0},
      {"planar (-1,-1,0)", UVWMapPlanar, 0, Point3(-1, -1, 0), up, Point3(0, 0, 0.5f), 0},
      {"cylindrical (1,0,0)", UVWMapCylindrical, 0, Point3(1, 0, 0), side, Point3(0.5f, 0.5f, 1), 0},
      {"cylindrical on the axis", UVWMapCylindrical, 0, Point3(0, 0, 3), side, Point3(0.5f, 3.5f, 0), 0},
      {"cylindrical (0,1,0)", UVWMapCylindrical, 0, Point3(0, 1, 0), side, Point3(0.75f, 0.5f, 1), 0},
      {"cylindrical cap", UVWMapCylindrical, 1, Point3(0.5f, 0, 1), up, Point3(0.75f, 0.5f, 0.5f), 1},
      {"cylindrical cap off the axis normal", UVWMapCylindrical, 1, Point3(1, 0, 0), side, Point3(0.5f, 0.5f, 1), 0},
      {"spherical pole", UVWMapSpherical, 0, Point3(0, 0, 1), up, Point3(0.5f, 1, 1), 1},
      {"spherical equator", UVWMapSpherical, 0, Point3(2, 0, 0), up, Point3(0.5f, 0.5f, 2), 0},
      {"spherical south pole", UVWMapSpherical, 0, Point3(0, 0, -1), up, Point3(0.5f, 0, 1), 1},
      {"shrink-wrap pole", UVWMapShrinkWrap, 0, Point3(0, 0, 1), up, Point3(0.5f, 0.5f, 1), 0},
      {"shrink-wrap equator", UVWMapShrinkWrap, 0, Point3(1, 0, 0), up, Point3(0.75f, 0.5f, 1), 0},
      {"box +z", UVWMapBox, 0, Point3(0.5f, -0.5f, 1), up, Point3(0.75f, 0.25f, 1), 1},
      {"box +x", UVWMapBox, 0, Point3(1, 0.5f, -0.5f), side, Point3(0.75f, 0.25f, 1), 1},
      {"box +y", UVWMapBox, 0, Point3(0.5f, 1, -0.5f), Point3(0, 1, 0), Point3(0.25f, 0.25f, 1), 1},
      {"box -x", UVWMapBox, 0, Point3(-1, 0.5f, -0.5f), Point3(-1, 0, 0), Point3(0.25f, 0.25f, 0), 1},
      {"box -y", UVWMapBox, 0, Point3(0.5f, -1, -0.5f), Point3(0, -1, 0), Point3(0.75f, 0.25f, 0), 1},
      {"box -z", UVWMapBox, 0, Point3(0.5f, -0.5f, -1), Point3(0, 0, -1), Point3(0.25f, 0.25f, 0), 1},
      {"face maps like box", UVWMapFace, 0, Point3(0.5f, -0.5f, 1), up, Point3(0.75f, 0.25f, 1), 1},
      {"unknown type maps like box", 42, 0, Point3(0.5f, -0.5f, 1), up, Point3(0.75f, 0.25f, 1), 1},
      {"unscaled xyz", UVWMapUnscaledXYZ, 0, Point3(3, -4, 5), up, Point3(3, -4, 5), 0},
      {"unscaled box +x", UVWMapUnscaledBox, 0, Point3(2, 3, 4), side, Point3(3, 4, 2), 0},
      {"unscaled box +y", UVWMapUnscaledBox, 0, Point3(2, 3, 4), Point3(0, 1, 0), Point3(-1, 4, 3), 0},
      {"unscaled box +z", UVWMapUnscaledBox, 0, Point3(2, 3, 4), up, Point3(2, 3, 4), 0},
      {"unscaled box -x", UVWMapUnscaledBox, 0, Point3(2, 3, 4), Point3(-1, 0, 0), Point3(-2, 4, 2), 0},
      {"unscaled box -y", UVWMapUnscaledBox, 0, Point3(2, 3, 4), Point3(0, -1, 0), Point3(2, 4, 3), 0},
      {"unscaled box -z", UVWMapUnscaledBox, 0, Point3(2, 3, 4), Point3(0, 0, -1), Point3(-1, 3, 4), 0},
      {"unscaled cylindrical (0,2,5)", UVWMapUnscaledCylindrical, 0, Point3(0, 2, 5), side, Point3(0.25f, 5, 2), 0},
      {"unscaled cylindrical (0,-2,5)", UVWMapUnscaledCylindrical, 0, Point3(0, -2, 5), side, Point3(0.75f, 5, 2), 0},
      {"unscaled cylindrical axis", UVWMapUnscaledCylindrical, 0, Point3(0, 0, 5), side, Point3(0, 5, 0), 0},
      {"unscaled cylindrical top cap", UVWMapUnscaledCylindrical, 1, Point3(0.25f, 0.5f, 2), up, Point3(0.75f, 1, 2), 1},
      {"unscaled cylindrical bottom cap", UVWMapUnscaledCylindrical, 1, Point3(0.25f, 0.5f, 2), Point3(0, 0, -1),
       Point3(0.25f, 1, 2), 1},
      {"unscaled spherical pole", UVWMapUnscaledSpherical, 0, Point3(0, 0, 2), up, Point3(0, 1, 2), 1},
      {"unscaled spherical (0,-1,0)", UVWMapUnscaledSpherical, 0, Point3(0, -1, 0), up, Point3(0.75f, 0.5f, 1), 0},
  };
  for (const PointCase& c : cases) {
    UVWMapper m(c.type, Matrix3(), c.cap);
    // Starting at -1 makes a MapPoint that never writes the flag fail, even in the rows that
    // expect 0.
    int flag = -1;
    EXPECT_TRUE(PointNear(m.MapPoint(c.p, c.normal, &flag), c.uvw)) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
    // The flag pointer is optional, and leaving it out must not change the projected value.
    EXPECT_TRUE(PointNear(m.MapPoint(c.p, c.normal, nullptr), c.uvw)) << c.what << " without a flag";
  }
}

TEST(UVWMapper, MapPointTransformsByTheGizmoFirst) {
  Matrix3 tm;
  // Points are row vectors, so row 0 scales x and the translation is added last: 4 * 0.5 - 1 = 1.
  // Without the gizmo, planar u would be (4 + 1) / 2 = 2.5 and not 1.
  tm.SetRow(0, Point3(0.5f, 0, 0));
  tm.SetTrans(Point3(-1, 0, 0));
  UVWMapper planar(UVWMapPlanar, tm);
  // (4, 1, 0) * tm = (1, 1, 0).
  EXPECT_TRUE(PointNear(planar.MapPoint(Point3(4, 1, 0), Point3(0, 0, 1)), Point3(1, 1, 0.5f)));
  // Unscaled box picks its side with the inverse gizmo: a gizmo turned a
  // quarter about z carries +x to +y.
  Matrix3 turn(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3());
  UVWMapper box(UVWMapUnscaledBox, turn);
  // Normal +y turns back to +x under the inverse: axis 0, (y, z, x) of p * tm.
  const Point3 q = Point3(1, 2, 3) * turn;
  // Here q is (-2, 1, 3), so the expected uvw is (1, 3, -2). If the normal were used without the
  // inverse turn, +y would pick the mirrored y side and give (1 - q.x, q.z, q.y) = (3, 3, 1).
  EXPECT_TRUE(PointNear(box.MapPoint(Point3(1, 2, 3), Point3(0, 1, 0)), Point3(q.y, q.z, q.x)));
}

TEST(UVWMapper, MainAxisAndTileFlip) {
  const UVWMapper m;
  // Results 0, 1, 2 stand for +x, +y, +z and 3, 4, 5 for the negative directions. The largest
  // absolute component wins, and on a tie the earlier axis does: (0.2, -0.5, 0.5) ties y with z
  // and gives -y, 4. A zero normal falls to 0, so a degenerate face still gets a side.
  EXPECT_EQ(m.MainAxis(Point3(0, 0, -2)), 5);
  EXPECT_EQ(m.MainAxis(Point3(1, 1, 0)), 0);
  EXPECT_EQ(m.MainAxis(Point3(0, 0, 0)), 0);
  EXPECT_EQ(m.MainAxis(Point3(0.2f, -0.5f, 0.5f)), 4);
  EXPECT_EQ(m.MainAxis(Point3(-1, 0, 0)), 3);
  EXPECT_EQ(m.MainAxis(Point3(0, 1, 1)), 1);
  EXPECT_EQ(m.MainAxis(Point3(0.1f, 0.1f, 0.2f)), 2);
  Matrix3 turn(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3());
  // This is the forward gizmo, where the unscaled box's choice of side in MapPoint uses the
  // inverse: +x is carried to +y, axis 1.
  EXPECT_EQ(UVWMapper(UVWMapBox, turn).MainAxis(Point3(1, 0, 0)), 1) << "the gizmo turns the normal first";

  UVWMapper t(UVWMapBox, Matrix3(), 0, 2.0f, 3.0f, 0.5f, 1, 0, 1);
  // A flip works on the unit range before tiling: u = 2 * (1 - 0.25) = 1.5 and w = 0.5 * (1 - 0) =
  // 0.5, while the unflipped v is 3 * 0.5 = 1.5. Flipping after tiling would give u = 1 - 0.5 =
  // 0.5 instead.
  EXPECT_TRUE(PointNear(t.TileFlip(Point3(0.25f, 0.5f, 0.0f)), Point3(1.5f, 1.5f, 0.5f)));
}

TEST(UVWMapper, PolesAndNearPolesNeverGiveNaN) {
  for (int type : {UVWMapSpherical, UVWMapShrinkWrap, UVWMapUnscaledSpherical, UVWMapCylindrical,
                   UVWMapUnscaledCylindrical}) {
    Matrix3 tm;
    // A gizmo a few float steps off identity brings in rounding. A ratio that rounds just past 1
    // makes an arc sine or arc cosine return NaN, which exact unit input would not show.
    tm.SetRow(0, Point3(1.0000001f, 0, 0));
    tm.SetRow(2, Point3(0, 0, 0.9999999f));
    for (const Matrix3& gizmo : {Matrix3(), tm}) {
      UVWMapper m(type, gizmo, 1);
      // The extremes aim at lengths computed from squares: 3e38 squared overflows a float to
      // infinity, and 1e-30 squared underflows to zero, so a point that is not the origin can look
      // as if it had no length.
      for (float z : {1.0f, -1.0f, 1e-30f, 3e38f, -3e38f})
        for (float xy : {0.0f, 1e-20f, 1e-6f, 5e-5f, 1e-4f, 2e-4f})
          for (const Point3& n : {Point3(0, 0, 1), Point3(0, 0, -1), Point3(1, 0, 0), Point3()}) {
            // The point leaves the axis along (1, -1), so both x and y take part. Only u and v are
            // required to be finite here; w is not tested.
            const Point3 uvw = m.MapPoint(Point3(xy, -xy, z), n);
            EXPECT_TRUE(std::isfinite(uvw.x) && std::isfinite(uvw.y)) << type << " z " << z << " xy " << xy;
          }
    }
  }
}

// ---- ApplyMapper, per face -------------------------------------------------------------

TEST(ApplyMapper, BoxMappedCubeSharesMapVerticesPerSideByVersion) {
  for (int version : {2, 1, 0}) {
    Mesh cube;
    vorn_test::BuildCube(cube, false);
    SetVersion(cube, version);
    // The arguments after the type are the u, v, w tiles, the u, v, w flips, the cap switch, the
    // gizmo and the channel. These values match a default UVWMapper, which is why one can serve as
    // the reference further down.
    cube.ApplyUVWMap(UVWMapBox, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
    EXPECT_MESH_VALID(cube);
    ASSERT_TRUE(ChannelSound(cube, 1));
    // Version 0 gives every corner of a shared vertex its own map vertex.
    EXPECT_EQ(cube.getNumMapVerts(1), version > 0 ? 24 : 36) << "version " << version;
    // The two faces of one side share the diagonal's map vertices when the
    // sides are kept.
    for (int s = 0; s < 6; ++s) {
      // Faces 2s and 2s + 1 form side s, wound as corners (0, 1, 2) and (0, 2, 3), so the diagonal
      // is corners 0 and 2 of the first face and 0 and 1 of the second. Six sides with four shared
      // corners make 24 map vertices; twelve faces with three corners of their own make 36.
      const TVFace& a = cube.mapFaces(1)[2 * s];
      const TVFace& b = cube.mapFaces(1)[2 * s + 1];
      if (version > 0) {
        EXPECT_EQ(a.t[0], b.t[0]);
        EXPECT_EQ(a.t[2], b.t[1]);
      } else {
        EXPECT_NE(a.t[0], b.t[0]);
      }
    }
    // Each corner holds the box projection of its point on its face's side.
    const UVWMapper box;
    // The mesh point is projected again with its face's normal, because a cube vertex lies on
    // three sides and has a different uvw on each. The check goes through the map face, so it
    // holds however map vertices are numbered.
    for (int f = 0; f < cube.numFaces; ++f) {
      const Point3 n = cube.FaceNormal(f, 1);
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(PointNear(cube.mapVerts(1)[cube.mapFaces(1)[f].t[k]], box.MapPoint(cube.verts[cube.faces[f].v[k]], n)))
            << "face " << f << " corner " << k;
    }
  }
}

TEST(ApplyMapper, CylindricalSeamSplitsTheFacesThatStraddleIt) {
  Mesh ring;
  BuildRing(ring, 8);
  ring.ApplyUVWMap(UVWMapCylindrical, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  EXPECT_MESH_VALID(ring);
  ASSERT_TRUE(ChannelSound(ring, 1));
  int below = 0;
  for (int f = 0; f < ring.numFaces; ++f) {
    // The start values lie outside the u range of this ring, so the first corner replaces both.
    float lo = 10, hi = -10;
    for (DWORD t : ring.mapFaces(1)[f].t) {
      lo = std::min(lo, ring.mapVerts(1)[t].x);
      hi = std::max(hi, ring.mapVerts(1)[t].x);
      if (ring.mapVerts(1)[t].x < 0.0f) ++below;
    }
    // A quad covers 1/8 of the turn. The quad over the seam has u = 0.9375 on one side and 0.0625
    // on the other, a span of 0.875 if left alone; with the high side at -0.0625 the span is 0.125
    // again.
    EXPECT_LT(hi - lo, 0.5f) << "face " << f << " spans the texture";
  }
  EXPECT_GT(below, 0) << "the seam faces moved their high side down by 1";
  // 16 vertices, and a map vertex of its own for each seam corner whose map
  // vertex another corner still uses: one corner of the first face over the
  // seam, two of the second.
  EXPECT_EQ(ring.getNumMapVerts(1), 19);
}

TEST(ApplyMapper, CappedCylinderKeepsWallAndCapsApartByVersion) {
  // A closed box seen as a capped cylinder: top and bottom are caps.
  for (int version : {2, 0}) {
    Mesh cube;
    vorn_test::BuildCube(cube, false);
    SetVersion(cube, version);
    // The shift puts the cube's centre at the origin, so the cylinder's axis runs through the
    // middle of the top and bottom and no vertex lies on it.
    Matrix3 centre;
    centre.SetTrans(Point3(-0.5f, -0.5f, -0.5f));
    cube.ApplyUVWMap(UVWMapCylindrical, 1, 1, 1, 0, 0, 0, 1, centre, 1);
    EXPECT_MESH_VALID(cube);
    ASSERT_TRUE(ChannelSound(cube, 1));
    // Only the caps are compared with MapPoint directly. The wall at -x straddles the seam, with u
    // 0.875 and 0.125 at its edges, so its corners may be moved by 1 and need not equal the plain
    // projection.
    for (int s : {0, 1}) {  // sides 0 and 1 of the cube are its bottom and top
      const UVWMapper m(UVWMapCylindrical, centre, 1);
      for (int f = 2 * s; f < 2 * s + 2; ++f)
        for (int k = 0; k < 3; ++k)
          EXPECT_TRUE(PointNear(cube.mapVerts(1)[cube.mapFaces(1)[f].t[k]],
                                m.MapPoint(cube.verts[cube.faces[f].v[k]], cube.FaceNormal(f, 1))));
    }
    // Faces 0 to 3 are the two caps and the rest is wall. A cap and the wall meet at the same mesh
    // vertices but project them differently, so a shared map vertex would pull one of them out of
    // place.
    std::set<DWORD> capVerts, wallVerts;
    for (int f = 0; f < cube.numFaces; ++f)
      for (DWORD t : cube.mapFaces(1)[f].t) (f < 4 ? capVerts : wallVerts).insert(t);
    for (DWORD t : capVerts) EXPECT_EQ(wallVerts.count(t), 0u) << "caps and wall share map vertex " << t;
    if (version > 0) {
      // Two caps with four corners each. The count is tested only for the version that shares map
      // vertices between the two faces of a side.
      EXPECT_EQ(capVerts.size(), 8u) << "one map vertex per cap corner";
    }
  }
}

TEST(ApplyMapper, SphericalPolesGetAMapVertexPerFace) {
  // A fan around the pole (0, 0, 1) of the unit sphere.
  Mesh fan;
  std::vector<Point3> pts{Point3(0, 0, 1)};
  std::vector<vorn_test::TriFace> tris;
  for (int i = 0; i < 6; ++i) {
    // The rim lies on the unit sphere, as 0.6 squared plus 0.8 squared is 1. The quarter step puts
    // it at 15, 75, 135, 195 degrees and so on, so one face straddles the seam at 180 and no rim
    // vertex sits on it.
    const float a = 6.2831855f * (static_cast<float>(i) + 0.25f) / 6.0f;
    pts.push_back(Point3(0.6f * std::cos(a), 0.6f * std::sin(a), 0.8f));
  }
  for (int i = 0; i < 6; ++i) tris.push_back({{0, 1 + i, 1 + (i + 1) % 6}});
  vorn_test::BuildMesh(fan, pts, tris);
  fan.ApplyUVWMap(UVWMapSpherical, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  EXPECT_MESH_VALID(fan);
  ASSERT_TRUE(ChannelSound(fan, 1));
  std::set<DWORD> poles;
  for (int f = 0; f < 6; ++f) {
    const TVFace& mf = fan.mapFaces(1)[f];
    // The pole is corner 0 of every fan face by construction, so t[0] is its map vertex.
    poles.insert(mf.t[0]);
    const Point3* mv = fan.mapVerts(1);
    // The pole takes the mean u of the face's other corners.
    EXPECT_NEAR(mv[mf.t[0]].x, (mv[mf.t[1]].x + mv[mf.t[2]].x) / 2.0f, 1e-5f) << "face " << f;
    EXPECT_NEAR(mv[mf.t[0]].y, 1.0f, 1e-6f);
  }
  // All six faces share mesh vertex 0, but each needs its own u there, the middle of its own
  // wedge. One shared map vertex could be right for one face at most.
  EXPECT_EQ(poles.size(), 6u);
}

TEST(ApplyMapper, FaceMappingOfVersionZeroMapsEachFaceOntoHalfASquare) {
  Mesh quad;
  vorn_test::BuildMesh(quad, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)},
                       {{{0, 1, 2}}, {{0, 2, 3}}});
  quad.faces[0].setEdgeVis(1, 0);  // the diagonal, invisible in face 0 only
  SetVersion(quad, 0);
  quad.ApplyUVWMap(UVWMapFace, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  EXPECT_MESH_VALID(quad);
  ASSERT_TRUE(ChannelSound(quad, 1));
  // Two faces with three corners each: version 0 does not share the map vertices of the two
  // vertices the faces have in common.
  EXPECT_EQ(quad.getNumMapVerts(1), 6) << "every corner its own";
  const Point3* mv = quad.mapVerts(1);
  // Face 0: the diagonal is edge 1 (d = 1); corner 0 (vertex 0) lies below
  // corner 1 (vertex 1), so table B, from entry e = 1: B[1], B[2], B[0].
  EXPECT_TRUE(PointNear(mv[quad.mapFaces(1)[0].t[0]], Point3(1, 0, 0)));
  // Corner k reads entry (e + k) % 3 of the table. Corners 1 and 2, the ends of the invisible
  // edge, thus get (1, 1) and (0, 0), the ends of the square's diagonal.
  EXPECT_TRUE(PointNear(mv[quad.mapFaces(1)[0].t[1]], Point3(1, 1, 0)));
  EXPECT_TRUE(PointNear(mv[quad.mapFaces(1)[0].t[2]], Point3(0, 0, 0)));
  // Face 1: every edge visible, d = 2; corner 1 (vertex 2) lies below corner
  // 2 (vertex 3): table B, from entry e = 0.
  EXPECT_TRUE(PointNear(mv[quad.mapFaces(1)[1].t[0]], Point3(0, 0, 0)));
  // With e = 0 the corners read table B in its own order, the lower right half of the square: (0,
  // 0), (1, 0), (1, 1).
  EXPECT_TRUE(PointNear(mv[quad.mapFaces(1)[1].t[1]], Point3(1, 0, 0)));
  EXPECT_TRUE(PointNear(mv[quad.mapFaces(1)[1].t[2]], Point3(1, 1, 0)));
  // Reversed, the second face reads table A.
  Mesh other;
  // Corner 1 is vertex 2 and corner 2 is vertex 1, so the index now falls between the two compared
  // corners. That selects table A, the upper left half: (1, 1), (0, 1), (0, 0).
  vorn_test::BuildMesh(other, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)}, {{{0, 2, 1}}});
  SetVersion(other, 0);
  other.ApplyUVWMap(UVWMapFace, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  EXPECT_TRUE(PointNear(other.mapVerts(1)[other.mapFaces(1)[0].t[0]], Point3(1, 1, 0)));
  EXPECT_TRUE(PointNear(other.mapVerts(1)[other.mapFaces(1)[0].t[1]], Point3(0, 1, 0)));
  EXPECT_TRUE(PointNear(other.mapVerts(1)[other.mapFaces(1)[0].t[2]], Point3(0, 0, 0)));
}

TEST(ApplyMapper, TilesAndFlipsApplyOnThePerFacePath) {
  Mesh quad;
  vorn_test::BuildMesh(quad, {Point3(-1, -1, 0), Point3(1, -1, 0), Point3(1, 1, 0)}, {{{0, 1, 2}}});
  // Tiles 2 and 3 with u flipped, written to channel 2 to cover a channel other than 1.
  quad.ApplyUVWMap(UVWMapPlanar, 2, 3, 1, 1, 0, 0, 0, Matrix3(), 2);
  EXPECT_MESH_VALID(quad);
  ASSERT_TRUE(ChannelSound(quad, 2));
  // Vertex 0 projects to u = 0, which flips to 1 and tiles to 2; vertex 2 projects to (1, 1) and
  // becomes (0, 3). No corner is split here, so map vertex i belongs to mesh vertex i.
  EXPECT_TRUE(PointNear(quad.mapVerts(2)[0], Point3(2, 0, 0.5f)));
  EXPECT_TRUE(PointNear(quad.mapVerts(2)[1], Point3(0, 0, 0.5f)));
  EXPECT_TRUE(PointNear(quad.mapVerts(2)[2], Point3(0, 3, 0.5f)));
  // Channel 2 can exist only if the mesh has maps 0, 1 and 2.
  EXPECT_GE(quad.getNumMaps(), 3);
}

TEST(ApplyMapper, SelectedFacesLeaveTheOtherMapFacesAlone) {
  Mesh grid;
  vorn_test::BuildQuadGrid(grid, 4, 4);  // 18 faces, 16 vertices
  grid.ApplyUVWMap(UVWMapPlanar, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  // Both arrays are copied out, since the second mapping rewrites the channel and may renumber its
  // map vertices.
  std::vector<TVFace> before(grid.mapFaces(1), grid.mapFaces(1) + grid.numFaces);
  std::vector<Point3> valuesBefore(grid.mapVerts(1), grid.mapVerts(1) + grid.getNumMapVerts(1));
  // The face selection takes effect only at this level; the first mapping above ran before it was
  // set and so covered the whole grid.
  grid.selLevel = MESH_FACE;
  grid.FaceSel().SetSize(grid.numFaces);
  for (int f : {0, 1, 7}) grid.FaceSel().Set(f);
  const BitArray selection = grid.FaceSel();
  grid.ApplyUVWMap(UVWMapSpherical, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
  EXPECT_MESH_VALID(grid);
  ASSERT_TRUE(ChannelSound(grid, 1));
  EXPECT_EQ(grid.FaceSel().NumberSet(), 3) << "the selection stays";
  EXPECT_TRUE(grid.FaceSel() == selection);
  std::set<DWORD> selectedVerts;
  for (int f : {0, 1, 7})
    for (DWORD t : grid.mapFaces(1)[f].t) selectedVerts.insert(t);
  for (int f = 0; f < grid.numFaces; ++f) {
    if (selection[f]) continue;
    for (int k = 0; k < 3; ++k) {
      // The old map vertices are renumbered only by the removal of unused
      // ones; each keeps its value.
      const DWORD t = grid.mapFaces(1)[f].t[k];
      // The comparison is by value, through the old index on one side and the new index on the
      // other, because removing unused map vertices shifts the numbers.
      EXPECT_TRUE(PointNear(grid.mapVerts(1)[t], valuesBefore[before[f].t[k]])) << "face " << f;
      EXPECT_EQ(selectedVerts.count(t), 0u) << "selected faces got map vertices of their own";
    }
  }
  // Only v is compared with the plain projection, since u may be moved by 1 at the seam or
  // averaged at a pole. The zero normal is enough, as the spherical projection picks no side.
  const UVWMapper sphere(UVWMapSpherical, Matrix3());
  for (int f : {0, 1, 7})
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(grid.mapVerts(1)[grid.mapFaces(1)[f].t[k]].y, sphere.MapPoint(grid.verts[grid.faces[f].v[k]], Point3()).y,
                  1e-5f);
  // Vertices only the selected faces used (vertex 0 and 1 of the grid) lost
  // their old map vertex: 16 old minus those, plus the new ones.
  std::set<DWORD> used;
  for (int f = 0; f < grid.numFaces; ++f)
    for (DWORD t : grid.mapFaces(1)[f].t) used.insert(t);
  // ChannelSound has shown that every index is below the count, so as many distinct indices as map
  // vertices means that each one is named by some corner.
  EXPECT_EQ(static_cast<int>(used.size()), grid.getNumMapVerts(1)) << "no unused map vertex is left";
}

TEST(ApplyMapper, SelectedFacesOfAChannelOutOfStepMapTheWholeChannelFresh) {
  Mesh grid;
  vorn_test::BuildQuadGrid(grid, 3, 3);
  grid.setMapSupport(3, 1);
  // Two map vertices for a grid of nine vertices, and a corner that names number 7, leave the
  // channel unusable as it stands. Face 0 is not selected, so mapping face 2 alone would keep its
  // bad index.
  grid.setNumMapVerts(3, 2);
  grid.mapFaces(3)[0].t[0] = 7;  // names no map vertex
  grid.selLevel = MESH_FACE;
  grid.FaceSel().Set(2);
  grid.ApplyUVWMap(UVWMapPlanar, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 3);
  EXPECT_MESH_VALID(grid);
  ASSERT_TRUE(ChannelSound(grid, 3));
  // A planar map has no seam to split, so a fresh channel numbers its map vertices like the mesh
  // vertices. That holds for the unselected faces too, which shows that the selection was passed
  // over.
  for (int f = 0; f < grid.numFaces; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(grid.mapFaces(3)[f].t[k], grid.faces[f].v[k]) << "one map vertex per vertex";
}

TEST(ApplyMapper, RefusesChannelsOutsideTheRangeAndNamesTheReason) {
  for (int channel : {-3, 100, 1000, -100}) {
    Mesh grid;
    vorn_test::BuildQuadGrid(grid, 3, 3);
    // The channels are recorded before the call, since a refusal must leave no trace: neither a
    // new map nor a changed value in an existing one.
    const vorn_test::ChannelModel before = vorn_test::CaptureChannels(grid);
    const int maps = grid.getNumMaps();
    // The capture has to exist before the call whose message it collects, and a new one per
    // channel keeps an earlier message from satisfying the check.
    VornSDK::Testing::DebugPrintCapture capture;
    grid.ApplyUVWMap(UVWMapBox, 1, 1, 1, 0, 0, 0, 0, Matrix3(), channel);
    EXPECT_NE(capture.Text().find("outside -2 .. 99"), std::string::npos) << channel;
    EXPECT_EQ(grid.getNumMaps(), maps);
    EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(grid), before), "") << channel;
  }
  // Both ends of the accepted range, -2 and 99, and the two channels next to the lower end.
  for (int channel : {-2, -1, 0, 99}) {
    Mesh grid;
    vorn_test::BuildQuadGrid(grid, 3, 3);
    grid.ApplyUVWMap(UVWMapBox, 1, 1, 1, 0, 0, 0, 0, Matrix3(), channel);
    EXPECT_MESH_VALID(grid);
    EXPECT_TRUE(ChannelSound(grid, channel)) << channel;
  }
}

// Every type, both versions, with and without caps, on a sphere and on a
// scanned mesh: finite uvw, every corner naming a map vertex, and the
// faces, selections and edge visibility as they were.
void MapEveryWay(Mesh& mesh, const std::string& name) {
  for (int version : {2, 0})
    for (int type = 0; type <= 10; ++type)
      for (int cap : {0, 1}) {
        // Each combination starts from a fresh copy, so no run sees the channel or version of an
        // earlier one.
        Mesh m;
        m = mesh;
        SetVersion(m, version);
        // The copy is taken through the address of face 0, so the mesh passed in needs at least
        // one face.
        const std::vector<Face> faces(&m.faces[0], &m.faces[0] + m.numFaces);
        Matrix3 tm;
        tm.SetRow(0, Point3(0.7f, 0.1f, 0));
        tm.SetTrans(Point3(0.1f, -0.2f, 0.3f));
        // The gizmo shears and shifts, v is tiled twice and flipped, so the mapping runs on
        // general input and not only on identity values.
        m.ApplyUVWMap(type, 1, 2, 1, 0, 1, 0, cap, tm, 1);
        ASSERT_TRUE(ChannelSound(m, 1)) << name << " type " << type << " cap " << cap << " version " << version;
        EXPECT_MESH_VALID(m);
        ASSERT_EQ(m.numFaces, static_cast<int>(faces.size()));
        for (int f = 0; f < m.numFaces; ++f) {
          // Comparing the bytes covers the whole Face, its flags as well as its vertex indices, so
          // a mapping that altered edge visibility would be caught.
          EXPECT_EQ(std::memcmp(&m.faces[f], &faces[f], sizeof(Face)), 0) << name << " face " << f << " changed";
          // Leaving at the first failure keeps a large mesh from printing one message per face and
          // combination.
          if (::testing::Test::HasFailure()) return;
        }
      }
}

TEST(ApplyMapper, EveryTypeMapsASphereSoundly) {
  Mesh sphere;
  vorn_test::BuildGeodesicSphere(sphere, 6, vorn_test::SphereStyle::Patches);
  MapEveryWay(sphere, "sphere");
}

TEST(ApplyMapper, EveryTypeMapsAScannedMeshSoundly) {
  const std::string path = vorn_test::SampleMeshPath("ChineseDragon-10kv.off");
  if (path.empty()) GTEST_SKIP() << "no sample meshes in this build";
  Mesh bunny;
  ASSERT_EQ(vorn_test::LoadOffMesh(path, bunny), "");
  // Some edges invisible, so that face mapping finds polygons.
  for (int f = 0; f < bunny.numFaces; f += 3) bunny.faces[f].setEdgeVis(f % 3, 0);
  MapEveryWay(bunny, "ChineseDragon-10kv");
}

TEST(ApplyMapper, AFaceNamingNoVertexThrowsBeforeAnythingChanges) {
  for (int type : {UVWMapBox, UVWMapFace, UVWMapCylindrical}) {
    Mesh grid;
    vorn_test::BuildQuadGrid(grid, 3, 3);
    // The 3 by 3 grid has nine vertices and eight faces, so face 5 exists and 99 names no vertex.
    grid.faces[5].v[1] = 99;
    // Recorded after the face is damaged, so the comparison below measures only what ApplyMapper
    // did.
    const vorn_test::ChannelModel before = vorn_test::CaptureChannels(grid);
    UVWMapper m(type, Matrix3());
    EXPECT_THROW(grid.ApplyMapper(m, 1), VornSDK::Util::TabOutOfRangeException);
    // The indices must be checked before the first write to the channel. A mapper that threw
    // halfway would leave a partly built channel, and this comparison would fail for it.
    EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(grid), before), "");
  }
}

// Runs once per broken mesh. ApplyMapper has two acceptable outcomes there: it throws and leaves
// the channels as they were, or it finishes and every map corner is in range.
class ApplyMapperOnBrokenMeshes : public testing::TestWithParam<vorn_test::AdversarialCase> {};

TEST_P(ApplyMapperOnBrokenMeshes, StaysInsideItsArrays) {
  // Holds back the debug output of the many mappings for as long as the test runs.
  VornSDK::Testing::DebugPrintCapture quiet;
  for (int version : {2, 0})
    for (int type : {UVWMapPlanar, UVWMapCylindrical, UVWMapSpherical, UVWMapBox, UVWMapFace, UVWMapUnscaledBox,
                     UVWMapUnscaledCylindrical, UVWMapUnscaledSpherical})
      for (int level : {MESH_OBJECT, MESH_FACE})
        for (int channel : {1, 2, -2}) {
          Mesh mesh;
          GetParam().build(mesh);
          SetVersion(mesh, version);
          mesh.selLevel = level;
          if (level == MESH_FACE) mesh.FaceSel().Set(0);
          // Taken after the version, level and selection are set, right before the mapping, so it
          // is the state that a throw must preserve.
          const vorn_test::ChannelModel before = vorn_test::CaptureChannels(mesh);
          UVWMapper m(type, Matrix3(), 1);
          try {
            mesh.ApplyMapper(m, channel);
          } catch (const VornSDK::Util::TabOutOfRangeException&) {
            EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(mesh), before), "");
            // A throw ends this combination, and the checks below apply only to a mapping that
            // finished.
            continue;
          }
          // A mesh without faces may be left without the channel, so support is demanded only when
          // there is something to map.
          if (mesh.numFaces > 0) {
            EXPECT_TRUE(mesh.mapSupport(channel));
          }
          EXPECT_EQ(mesh.getNumMapFaces(channel), mesh.numFaces);
          // Unlike ChannelSound, this part does not ask for finite values; on a broken mesh the
          // requirement is that indices stay inside the array.
          const int nmv = mesh.getNumMapVerts(channel);
          for (int f = 0; f < mesh.numFaces; ++f)
            for (DWORD t : mesh.mapFaces(channel)[f].t) EXPECT_LT(t, static_cast<DWORD>(nmv));
        }
}

// The generator names each test after its mesh, so a failure shows which mesh caused it instead of
// a bare number. Googletest needs these names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Adversarial, ApplyMapperOnBrokenMeshes, testing::ValuesIn(vorn_test::AdversarialMeshes()),
                         [](const testing::TestParamInfo<vorn_test::AdversarialCase>& info) { return info.param.name; });

}  // namespace
