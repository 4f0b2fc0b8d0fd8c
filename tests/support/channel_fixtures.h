// Test and benchmark fixture: a mesh whose six channel blocks are filled
// directly (faces, vertices, vertex flags, two vertex-data channels, hidden
// and selected sets, a visible-edge list, vertex colours, texture maps and a
// material index), with contents that depend on a seed so that two fills
// with different seeds differ everywhere.
#pragma once

#include <cstddef>

#include "mesh.h"
#include "mesh/record_arrays.h"

namespace vorn_test {

// Every channel that has a block. The whole-mesh mask MeshChannelAll leaves
// the edge-visibility block out.
constexpr DWORD kEveryBlock = MeshChannelAll | MeshChannelEdgeVisibility;

struct ChannelShape {
  int numFaces = 0;
  int numVerts = 0;
  int numTexMaps = 0;     // texture maps 1 .. numTexMaps
  int numMapVerts = 0;    // vertices of map 0; map k has numMapVerts + k - 1
  unsigned seed = 0;
};

// Drops whatever blocks `mesh` holds, then creates and fills all six blocks and
// syncs them to the mesh.
inline void FillAllChannels(Mesh& mesh, const ChannelShape& s) {
  using VornMeshDetail::AllocZeroedArray;
  VornSDK::MeshChannelContainer& c = mesh.channelContainer;
  c.FreeChannelData(kEveryBlock);
  const DWORD seed = s.seed;
  const int nf = s.numFaces, nv = s.numVerts;
  const DWORD vmod = nv > 0 ? static_cast<DWORD>(nv) : 1;

  VornSDK::MeshTopoChannelData* topo = c.GetOrCreateMeshTopoChannelData();
  topo->faces = AllocZeroedArray<Face>(nf);
  topo->numFaces = nf;
  for (int i = 0; i < nf; ++i) {
    Face& f = topo->faces[i];
    const DWORD u = static_cast<DWORD>(i);
    f.v[0] = (u + seed) % vmod;
    f.v[1] = (u + seed + 1) % vmod;
    f.v[2] = (u * 7 + seed + 2) % vmod;
    f.smGroup = u ^ seed;
    f.flags = (u % 8) | (((u + seed) % 5) << FaceMatIdShift);
  }
  topo->faceSel.SetSize(nf);
  for (int i = static_cast<int>(seed % 3); i < nf; i += 3) topo->faceSel.Set(i);
  topo->edgeSel.SetSize(3 * nf);
  for (int i = static_cast<int>(seed % 5); i < 3 * nf; i += 5) topo->edgeSel.Set(i);
  topo->SyncParentInterface(&mesh);

  VornSDK::MeshGeomChannelData* geom = c.GetOrCreateMeshGeomChannelData();
  geom->verts = AllocZeroedArray<Point3>(nv);
  geom->vertFlags = AllocZeroedArray<int32_t>(nv);
  geom->numVerts = nv;
  for (int i = 0; i < nv; ++i) {
    geom->verts[i] = Point3(i + static_cast<int>(seed), 0.5 * i, -i);
    geom->vertFlags[i] = static_cast<int32_t>(static_cast<DWORD>(i) ^ seed);
  }
  geom->vdSupport.SetSize(2);
  geom->vdSupport.Set(0);
  geom->vData = new PerData[2];
  for (int k = 0; k < 2; ++k) {
    PerData& d = geom->vData[k];
    d.type = k == 0 ? PerDataTypeFloat : PerDataTypeRGB;
    d.data = d.AllocData(nv);
    d.count = d.alloc = nv;
    auto* bytes = static_cast<unsigned char*>(d.data);
    for (int i = 0; i < nv * d.DataSize(); ++i) bytes[i] = static_cast<unsigned char>(i * 3 + seed + k);
  }
  geom->vertHide.SetSize(nv);
  for (int i = static_cast<int>(seed % 7); i < nv; i += 7) geom->vertHide.Set(i);
  geom->vertSel.SetSize(nv);
  for (int i = static_cast<int>(seed % 2); i < nv; i += 2) geom->vertSel.Set(i);
  geom->SyncParentInterface(&mesh);

  VornSDK::MeshEdgeVisibilityChannelData* ev = c.GetOrCreateMeshEdgeVisibilityChannelData();
  ev->count = nf / 2;
  ev->includeInvisible = static_cast<int>(seed % 2);
  ev->items = AllocZeroedArray<VornSDK::VEdge>(ev->count);
  for (int i = 0; i < ev->count; ++i) {
    ev->items[i].f[0] = static_cast<DWORD>(2 * i) | (seed % 3) << 30;
    ev->items[i].f[1] = static_cast<DWORD>(2 * i + 1);
  }

  auto fillMap = [&](MeshMap& m, int numMapVerts, DWORD salt) {
    m.flags = MeshMapSupported;
    m.setNumVerts(numMapVerts);
    m.setNumFaces(nf);
    const DWORD mod = numMapVerts > 0 ? static_cast<DWORD>(numMapVerts) : 1;
    for (int i = 0; i < numMapVerts; ++i) m.verts[i] = Point3(i * 0.25, salt + seed, i % 17);
    for (int i = 0; i < nf; ++i) {
      const DWORD u = static_cast<DWORD>(i);
      m.faces[i].t[0] = (u + salt) % mod;
      m.faces[i].t[1] = (u + salt + seed + 1) % mod;
      m.faces[i].t[2] = (u * 3 + salt) % mod;
    }
  };

  VornSDK::MeshVertexColorChannelData* vc = c.GetOrCreateMeshVertexColorChannelData();
  fillMap(*vc->map, s.numMapVerts, 0);
  vc->SyncParentInterface(&mesh);

  VornSDK::MeshTextureMapChannelData* tex = c.GetOrCreateMeshTextureMapChannelData();
  tex->maps.setLengthUsed(static_cast<std::size_t>(s.numTexMaps > 0 ? s.numTexMaps : 0));
  for (int k = 0; k < s.numTexMaps; ++k) fillMap(tex->maps[k], s.numMapVerts + k, static_cast<DWORD>(k + 1));
  tex->SyncParentInterface(&mesh);

  c.GetOrCreateMeshMaterialChannelData()->mtlIndex = static_cast<USHORT>(7 + seed);
}

// Bytes of array and bit-set content held by `mesh`'s blocks of `channels`:
// what a deep copy of those channels has to move.
inline std::size_t ChannelBytes(const Mesh& mesh, DWORD channels) {
  const VornSDK::MeshChannelContainer& c = mesh.channelContainer;
  std::size_t bytes = 0;
  auto bits = [](const BitArray& b) { return static_cast<std::size_t>(b.GetSize() + 7) / 8; };
  auto map = [](const MeshMap& m) {
    return sizeof(Point3) * static_cast<std::size_t>(m.numVerts) + sizeof(TVFace) * static_cast<std::size_t>(m.numFaces);
  };
  if (auto* t = (channels & MeshChannelTopo) ? c.GetMeshTopoChannelData() : nullptr)
    bytes += sizeof(Face) * static_cast<std::size_t>(t->numFaces) + bits(t->faceSel) + bits(t->edgeSel);
  if (auto* g = (channels & MeshChannelGeom) ? c.GetMeshGeomChannelData() : nullptr) {
    bytes += (sizeof(Point3) + sizeof(int32_t)) * static_cast<std::size_t>(g->numVerts);
    for (int k = 0; k < g->vdSupport.GetSize(); ++k)
      bytes += static_cast<std::size_t>(g->vData[k].count) * static_cast<std::size_t>(g->vData[k].DataSize());
    bytes += bits(g->vdSupport) + bits(g->vertHide) + bits(g->vertSel);
  }
  if (auto* e = (channels & MeshChannelEdgeVisibility) ? c.GetMeshEdgeVisibilityChannelData() : nullptr) bytes += sizeof(VornSDK::VEdge) * static_cast<std::size_t>(e->count);
  if (auto* v = (channels & MeshChannelVertexColor) ? c.GetMeshVertexColorChannelData() : nullptr) bytes += map(*v->map);
  if (auto* x = (channels & MeshChannelTextureMap) ? c.GetMeshTextureMapChannelData() : nullptr)
    for (std::size_t k = 0; k < x->maps.length(); ++k) bytes += map(x->maps[k]);
  return bytes;
}

}  // namespace vorn_test
