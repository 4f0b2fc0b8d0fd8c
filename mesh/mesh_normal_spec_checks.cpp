// Specified normals: the consistency check of the records against the normals
// and the mesh, and the debug printouts of a spec and of one face record.
#include "debug_print.h"
#include "mesh/mesh_normal_spec_internal.h"
#include "mesh_normal_spec.h"

using VornMeshDetail::CornerSpecified;
using VornMeshDetail::HeldFaces;
using VornMeshDetail::HeldNormals;

// Corners 0 to 2 print in order. With ids 4, 5, 6 and only corner 1 unspecified, the line reads "4
// _5 6" when all is set and "4 _ 6" when it is not.
void MeshNormalFace::MyDebugPrint(bool all) const {
  for (int k = 0; k < 3; ++k) {
    if (CornerSpecified(*this, k)) {
      DebugPrint("%d ", normalId[k]);
    } else if (all) {
      DebugPrint("_%d ", normalId[k]);
    } else {
      DebugPrint("_ ");
    }
  }
  DebugPrint("\n");
}

// Reports every mismatch it finds instead of stopping at the first, and changes nothing in the
// spec.
bool MeshNormalSpec::CheckAllData(int expectedFaces) const {
  bool ok = true;
  if (numFaces != expectedFaces) {
    DebugPrint("MeshNormalSpec: Wrong number of faces.  Should be %d, is %d.\n", expectedFaces, numFaces);
    ok = false;
  }
  const int nf = HeldFaces(*this);
  for (int f = 0; f < nf; ++f) {
    const MeshNormalFace& r = faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      // Applies to unspecified corners too: with 8 normals, id 7 passes and id 8 fails, while -1
      // gets through to the next test.
      if (id >= numNormals) {
        DebugPrint("MeshNormalSpec: Face %d has an out-of-range normal index %d\n", f, id);
        ok = false;
      }
      // A negative id is an error only on a specified corner; new records hold -1 in all three.
      if (CornerSpecified(r, k) && id < 0) {
        DebugPrint("MeshNormalSpec: Face %d has a specified normal of %d\n", f, id);
        ok = false;
      }
    }
  }
  return ok;
}

void MeshNormalSpec::MyDebugPrint(bool all) const {
  DebugPrint("MeshNormalSpec Debug Output: %d normals, %d faces\n", numNormals, numFaces);
  const int nn = HeldNormals(*this);
  for (int i = 0; i < nn; ++i) {
    const Point3& n = normals[i];
    if (normalExplicit[i]) {
      DebugPrint("Normal (Expl) %3d: %f, %f, %f\n", i, n.x, n.y, n.z);
    } else if (all) {
      DebugPrint("Normal (Non ) %3d: %f, %f, %f\n", i, n.x, n.y, n.z);
    }
  }
  DebugPrint("Normal Selection:\n");
  int printed = 0;
  // Runs to numNormals rather than nn, since it reads selection bits and no vectors.
  for (int i = 0; i < numNormals; ++i) {
    if (!normalSel[i]) continue;
    DebugPrint("%2d ", i);
    if (++printed % 8 == 0) DebugPrint("\n");
  }
  // Ends a partly filled row: 10 selected normals leave 2 on the second row, whereas 8 were
  // already closed inside the loop.
  if (printed % 8 != 0) DebugPrint("\n");
  if (all) DebugPrint("Normal faces: _ before normal index means non-specified.\n");
  const int nf = HeldFaces(*this);
  if (numFaces == 0) {
    DebugPrint("\n");
    return;
  }
  for (int f = 0; f < nf; ++f) {
    if (!all && faces[f].specified == 0) continue;
    DebugPrint("Face %3d: ", f);
    faces[f].MyDebugPrint(all);
  }
  DebugPrint("\n");
}
