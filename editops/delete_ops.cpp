// Deletions of faces and vertices chosen by a face, vertex or edge set, the
// isolated vertices or the mesh's selection, and face selection by flags.
// They add to what the delta holds, so several combine in one delta: each
// works out its faces or vertices from the mesh's own arrays and hands them
// to FDelete / VDelete in the delta's output numbering (editops_internal.h).
#include <algorithm>

#include "editops/editops_internal.h"

namespace VornMeshDetail {

namespace {

// Shared core of the two set translations: in_count input elements, out_count
// output elements, post(i) the output index of input i.
template <class Post>
BitArray OutputSet(const BitArray& meshSet, DWORD inCount, DWORD outCount, DWORD deleted, Post post) {
  BitArray out(static_cast<int>(outCount));
  const int n = std::min(meshSet.GetSize(), static_cast<int>(inCount));
  for (int i = 0; i < n; ++i) {
    if (!meshSet[i]) continue;
    // Without deletions input index i is output index i.
    const DWORD o = deleted == 0 ? static_cast<DWORD>(i) : post(static_cast<DWORD>(i));
    if (o != UNDEFINED) out.Set(static_cast<int>(o));
  }
  return out;
}

}  // namespace

BitArray OutputVertSet(const MeshDelta& d, const BitArray& meshSet) {
  return OutputSet(meshSet, d.vnum, d.OutVNum(), d.DeletedVertCount(), [&d](DWORD i) { return d.PostVIndex(i); });
}

BitArray OutputFaceSet(const MeshDelta& d, const BitArray& meshSet) {
  return OutputSet(meshSet, d.fnum, d.OutFNum(), d.DeletedFaceCount(), [&d](DWORD i) { return d.PostFIndex(i); });
}

}  // namespace VornMeshDetail

using VornMeshDetail::OutputFaceOf;
using VornMeshDetail::OutputFaceSet;
using VornMeshDetail::OutputVertSet;

void MeshDelta::DeleteFaceSet(Mesh&, BitArray faces) { FDelete(OutputFaceSet(*this, faces)); }

void MeshDelta::DeleteVertSet(Mesh& mesh, BitArray verts) {
  if (!verts.AnyBitSet()) return;
  const int nf = mesh.numFaces > 0 ? mesh.numFaces : 0;
  BitArray doomed(nf);
  for (int f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    // Bits beyond the set read clear, so a corner that names no vertex
    // marks nothing.
    if (verts[static_cast<int>(face.v[0])] || verts[static_cast<int>(face.v[1])] || verts[static_cast<int>(face.v[2])])
      doomed.Set(f);
  }
  FDelete(OutputFaceSet(*this, doomed));
  VDelete(OutputVertSet(*this, verts));
}

void MeshDelta::DeleteEdgeSet(Mesh& mesh, BitArray edges) {
  const int nf = mesh.numFaces > 0 ? mesh.numFaces : 0;
  BitArray doomed(nf);
  for (int f = 0; f < nf; ++f)
    if (edges[3 * f] || edges[3 * f + 1] || edges[3 * f + 2]) doomed.Set(f);
  FDelete(OutputFaceSet(*this, doomed));
}

void MeshDelta::DeleteIsoVerts(Mesh& mesh) { VDelete(OutputVertSet(*this, mesh.GetIsoVerts())); }

void MeshDelta::DeleteSelected(Mesh& mesh) {
  switch (mesh.selLevel) {
    case MESH_VERTEX:
      DeleteVertSet(mesh, mesh.VertSel());
      break;
    case MESH_FACE:
      FDelete(OutputFaceSet(*this, mesh.FaceSel()));
      break;
    case MESH_EDGE:
      DeleteEdgeSet(mesh, mesh.EdgeSel());
      break;
    default:
      break;
  }
}

void MeshDelta::SelectFacesByFlags(Mesh& mesh, int onOff, DWORD mask, DWORD values) {
  const int nf = mesh.numFaces > 0 ? mesh.numFaces : 0;
  const DWORD want = values & mask;
  for (int f = 0; f < nf; ++f) {
    if ((mesh.faces[f].flags & mask) != want) continue;
    const DWORD o = OutputFaceOf(*this, static_cast<DWORD>(f));
    if (o == UNDEFINED || o >= static_cast<DWORD>(fsel.GetSize())) continue;
    fsel.Set(static_cast<int>(o), onOff != 0);
  }
}
