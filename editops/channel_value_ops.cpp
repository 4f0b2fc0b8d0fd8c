// Values of map channels and vertex-data channels without a change of
// geometry or topology: a colour (or any map value) for the corners of faces
// or vertices, vertex weights (vertex-data channel 1) and vertex corner
// values (channel 3), and their reset to the defaults. Each resets the delta
// to the mesh first, so the delta holds this edit alone and its output
// numbering is the mesh's.
#include <algorithm>
#include <vector>

#include "editops/editops_internal.h"

namespace {

constexpr int kWeightChannel = 1;
constexpr int kCornerChannel = 3;

// The map faces an edit of channel mp reads: the mesh's own, or the faces
// themselves when the mesh has no map faces for the channel (a channel the
// delta adds numbers its map vertices like the vertices).
struct CornerSource {
  const TVFace* mapFaces = nullptr;
  const Face* faces = nullptr;
  int count = 0;  // faces that have map corners

  CornerSource(const Mesh& mesh, int mp) {
    const int nf = mesh.numFaces > 0 ? mesh.numFaces : 0;
    if (mesh.mapSupport(mp) && mesh.mapFaces(mp) != nullptr && mesh.getNumMapFaces(mp) > 0) {
      mapFaces = mesh.mapFaces(mp);
      count = std::min(nf, mesh.getNumMapFaces(mp));
    } else {
      faces = mesh.faces;
      count = nf;
    }
  }
  DWORD Corner(int f, int j) const { return mapFaces != nullptr ? mapFaces[f].t[j] : faces[f].v[j]; }
};

// Reset, then hold channel mp; false for a channel number outside -2 .. 99.
bool ResetWithMap(MeshDelta& d, Mesh& mesh, int mp) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
  if (mp < -2 || mp > 99) return false;
  if (!d.GetMapSupport(mp)) d.AddMap(mp);
  return d.GetMapSupport(mp);
}

void SetVertexDataValue(MeshDelta& d, Mesh& mesh, const BitArray& verts, float value, int channel) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
  d.AddVertexData(channel, &mesh);
  PerData* out = d.vd[channel].out;
  if (out == nullptr || out->DataSize() != static_cast<int>(sizeof(float)) || !verts.AnyBitSet()) return;
  const int n = std::min({verts.GetSize(), static_cast<int>(d.vnum), out->count});
  for (int v = 0; v < n; ++v)
    if (verts[v]) d.vd[channel].Set(v, &value, 1);
}

void ResetVertexData(MeshDelta& d, Mesh& mesh, int channel) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
  d.AddVertexData(channel, nullptr);
}

}  // namespace

void MeshDelta::SetFaceColors(Mesh& mesh, BitArray faces, Point3 value, int mp) {
  if (!ResetWithMap(*this, mesh, mp) || !faces.AnyBitSet()) return;
  MapDelta& md = Map(mp);
  const CornerSource src(mesh, mp);
  const int nmv = static_cast<int>(md.vnum);
  // Map vertices used by the set's faces (in) and by the others (out).
  BitArray in(nmv);
  BitArray out(nmv);
  for (int f = 0; f < src.count; ++f)
    for (int j = 0; j < 3; ++j) {
      const DWORD m = src.Corner(f, j);
      if (m < static_cast<DWORD>(nmv)) (faces[f] ? in : out).Set(static_cast<int>(m));
    }
  const BitArray shared = in & out;
  // Map vertices only the set uses change in place.
  md.Set(in & ~out, value);
  if (!shared.AnyBitSet()) return;
  // A shared map vertex stays for the other faces; the set's corners on it
  // move to one new map vertex, made on first need.
  std::vector<DWORD> replacement(static_cast<std::size_t>(nmv), UNDEFINED);
  for (int f = 0; f < src.count; ++f) {
    if (!faces[f]) continue;
    DWORD flags = 0;
    DWORD t[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) {
      const DWORD m = src.Corner(f, j);
      if (m >= static_cast<DWORD>(nmv) || !shared[static_cast<int>(m)]) continue;
      DWORD& r = replacement[m];
      if (r == UNDEFINED) r = md.VCreate(&value, 1);
      t[j] = r;
      flags |= 1u << j;
    }
    if (flags != 0) md.FRemap(static_cast<DWORD>(f), flags, t);
  }
}

void MeshDelta::SetVertColors(Mesh& mesh, BitArray verts, Point3 value, int mp) {
  if (!ResetWithMap(*this, mesh, mp) || !verts.AnyBitSet()) return;
  MapDelta& md = Map(mp);
  const CornerSource src(mesh, mp);
  const int nmv = static_cast<int>(md.vnum);
  BitArray touched(nmv);
  for (int f = 0; f < src.count; ++f)
    for (int j = 0; j < 3; ++j) {
      if (!verts[static_cast<int>(mesh.faces[f].v[j])]) continue;
      const DWORD m = src.Corner(f, j);
      if (m < static_cast<DWORD>(nmv)) touched.Set(static_cast<int>(m));
    }
  md.Set(touched, value);
}

void MeshDelta::SetVertWeights(Mesh& mesh, BitArray verts, float value) {
  SetVertexDataValue(*this, mesh, verts, value, kWeightChannel);
}

void MeshDelta::SetVertCorners(Mesh& mesh, BitArray verts, float value) {
  SetVertexDataValue(*this, mesh, verts, value, kCornerChannel);
}

void MeshDelta::ResetVertWeights(Mesh& mesh) { ResetVertexData(*this, mesh, kWeightChannel); }

void MeshDelta::ResetVertCorners(Mesh& mesh) { ResetVertexData(*this, mesh, kCornerChannel); }
