// The Mesh members that give one-call access to an editing operation: each
// makes a delta of its own, runs the operation on this mesh and applies the
// delta at once.
#include "mesh.h"
#include "mesh_delta.h"
#include "mesh_temp_data.h"

void Mesh::IndentSelFaces(float amount) {
  // The delta starts from this mesh because Bevel adds to what it holds.
  MeshDelta delta(*this);
  {
    MeshTempData temp(this);
    Tab<Point3>* outline = temp.OutlineDir(2);
    Tab<Point3>* height = temp.FaceExtDir(2);
    delta.Bevel(*this, VertexTempSel(), amount, outline, 0.0f, height);
    delta.Apply(*this);
  }
}
