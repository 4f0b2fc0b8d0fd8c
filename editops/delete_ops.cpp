// Deletions of faces and vertices chosen by a face, vertex or edge set, the
// isolated vertices or the mesh's selection, and face selection by flags.
// They add to what the delta holds, so several combine in one delta: each
// works out its faces or vertices from the mesh's own arrays and hands them
// to FDelete / VDelete in the delta's output numbering (editops_internal.h).
#include <algorithm>

#include "editops/editops_internal.h"

namespace VornMeshDetail {

namespace {

// Shared core of the two set translations: inCount input elements, outCount
// output elements, `deleted` of them deleted, post(i) the output index of
// input i.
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

namespace {

// Deletes the output faces `outFaces`, then the mesh vertices `verts`. Faces
// the delta itself puts on one of those vertices (its created faces, and
// input faces whose remapped corners name one) would be dropped by Apply;
// they are deleted with the others, so that the delta's output numbering
// stays the result's, which later recorders and Compose rely on.
void DeleteFacesThenVerts(MeshDelta& d, const BitArray& verts, BitArray outFaces) {
  const BitArray& gone = d.vDelete;
  auto doomed = [&](DWORD c) {
    return c < d.vnum && verts[static_cast<int>(c)] && !gone[static_cast<int>(c)];
  };
  for (int k = 0; k < d.fRemap.Count(); ++k) {
    const FaceRemap& r = d.fRemap[k];
    bool hit = false;
    for (int j = 0; j < 3; ++j) hit = hit || ((r.flags & (1u << j)) && doomed(r.v[j]));
    const DWORD o = hit ? d.PostFIndex(r.fid) : UNDEFINED;
    if (o != UNDEFINED) outFaces.Set(static_cast<int>(o));
  }
  const int firstCreated = static_cast<int>(d.fnum - d.DeletedFaceCount());
  for (int k = 0; k < d.fCreate.Count(); ++k) {
    const Face& f = d.fCreate[k].face;
    if (doomed(f.v[0]) || doomed(f.v[1]) || doomed(f.v[2])) outFaces.Set(firstCreated + k);
  }
  d.FDelete(outFaces);
  d.VDelete(VornMeshDetail::OutputVertSet(d, verts));
}

}  // namespace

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
  DeleteFacesThenVerts(*this, verts, OutputFaceSet(*this, doomed));
}

void MeshDelta::DeleteEdgeSet(Mesh& mesh, BitArray edges) {
  const int nf = mesh.numFaces > 0 ? mesh.numFaces : 0;
  BitArray doomed(nf);
  for (int f = 0; f < nf; ++f)
    if (edges[3 * f] || edges[3 * f + 1] || edges[3 * f + 2]) doomed.Set(f);
  FDelete(OutputFaceSet(*this, doomed));
}

void MeshDelta::DeleteIsoVerts(Mesh& mesh) {
  DeleteFacesThenVerts(*this, mesh.GetIsoVerts(), BitArray(static_cast<int>(OutFNum())));
}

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
