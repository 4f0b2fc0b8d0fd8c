// The debug printout of a Mesh: its vertices, faces and switched-on map
// channels, as text on the debug output.
#include "debug_print.h"
#include "mesh.h"

void Mesh::MyDebugPrint() {
  const int nv = numVerts;
  const int nf = numFaces;
  DebugPrint("Mesh: %d verts, %d faces\n", nv, nf);
  for (int i = 0; i < nv; ++i) {
    const Point3& p = verts[i];
    DebugPrint(" V %3d: %8.3f, %8.3f, %8.3f\n", i, static_cast<double>(p.x), static_cast<double>(p.y),
               static_cast<double>(p.z));
  }
  for (int i = 0; i < nf; ++i) {
    const Face& f = faces[i];
    DebugPrint(" Fa %3d:  %2d %2d %2d;  mat %2d, smGroup %04x\n", i, static_cast<int>(f.v[0]),
               static_cast<int>(f.v[1]), static_cast<int>(f.v[2]), static_cast<int>(f.flags >> FaceMatIdShift),
               f.smGroup);
  }
  const int numMaps = getNumMaps();
  for (int mp = -2; mp < numMaps; ++mp) {
    if (!mapSupport(mp)) continue;
    DebugPrint("Map %d:\n", mp);
    const int nmv = getNumMapVerts(mp);
    const Point3* mv = mapVerts(mp);
    for (int i = 0; i < nmv; ++i) {
      DebugPrint(" MV %3d: %8.3f, %8.3f, %8.3f\n", i, static_cast<double>(mv[i].x), static_cast<double>(mv[i].y),
                 static_cast<double>(mv[i].z));
    }
    // A map out of step with the faces prints only the faces it has.
    const int nmf = getNumMapFaces(mp) < nf ? getNumMapFaces(mp) : nf;
    const TVFace* mf = mapFaces(mp);
    for (int i = 0; i < nmf; ++i) {
      DebugPrint(" MFa %3d:  %2d %2d %2d\n", i, static_cast<int>(mf[i].t[0]), static_cast<int>(mf[i].t[1]),
                 static_cast<int>(mf[i].t[2]));
    }
  }
}
