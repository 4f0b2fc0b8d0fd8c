// What the tests of attach, clone, break, detach, welding, collapsing,
// facing and exploding share: the result of applying a delta to a copy of
// its mesh (with the delta and validator checks every applied edit gets),
// whether a delta holds no edit, and a mesh map channel laid out by hand.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "delta_fixtures.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "validator_checks.h"

namespace vorn_test {

// `out` becomes a copy of `mesh` with `d` applied; the delta keeps its
// invariants before and after, and the result passes the validator.
inline void ApplyToCopy(const Mesh& mesh, MeshDelta& d, Mesh& out) {
  EXPECT_DELTA_SOUND(d);
  out = mesh;
  d.Apply(out);
  EXPECT_DELTA_SOUND(d);
  EXPECT_MESH_VALID(out);
}

// True when the delta records nothing: no vertex or face table entry, no
// deletion, no map-channel edit.
inline bool RecordsNothing(const MeshDelta& d) {
  bool maps = true;
  for (int mp = -2; mp < d.mapSupport.GetSize(); ++mp) {
    if (!d.GetMapSupport(mp)) continue;
    const MapDelta& md = d.Map(mp);
    maps = maps && md.vSet.Count() == 0 && md.vCreate.Count() == 0 && md.fCreate.Count() == 0 &&
           md.fRemap.Count() == 0;
  }
  return maps && d.vMove.Count() == 0 && d.vClone.Count() == 0 && d.DeletedVertCount() == 0 &&
         d.fCreate.Count() == 0 && d.fRemap.Count() == 0 && d.fChange.Count() == 0 && d.fSmooth.Count() == 0 &&
         d.DeletedFaceCount() == 0;
}

// Switches map channel mp of `mesh` on with the given map vertices and one
// map face per face.
inline void SetMap(Mesh& mesh, int mp, const std::vector<Point3>& verts, const std::vector<TVFace>& faces) {
  mesh.setMapSupport(mp, 1);
  mesh.setNumMapVerts(mp, static_cast<int>(verts.size()));
  mesh.setNumMapFaces(mp, static_cast<int>(faces.size()));
  for (std::size_t i = 0; i < verts.size(); ++i) mesh.mapVerts(mp)[i] = verts[i];
  for (std::size_t i = 0; i < faces.size(); ++i) mesh.mapFaces(mp)[i] = faces[i];
}

// The map channel that numbers its map vertices like the vertices (map
// vertex v at vertex v's position).
inline void SetMapLikeVerts(Mesh& mesh, int mp) {
  const Point3* p = mesh.verts;
  std::vector<Point3> v(p, p + mesh.numVerts);
  std::vector<TVFace> f;
  for (int i = 0; i < mesh.numFaces; ++i) f.push_back(TVFace{{mesh.faces[i].v[0], mesh.faces[i].v[1], mesh.faces[i].v[2]}});
  SetMap(mesh, mp, v, f);
}

}  // namespace vorn_test
