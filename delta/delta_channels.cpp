// The channel members of a delta: adding and sizing map channels and
// vertex-data channels, default map faces for the created faces, and the
// delta part mask.
//
// Map channels 0 .. 99 live in `map` (count = size of mapSupport), the
// hidden channels -1 and -2 in `hmap`; vertex-data channels 0 .. 99 in `vd`
// (count = size of vdSupport). Counts are capped at 100, the number of
// channels a mesh can have.
#include <algorithm>
#include <cstring>

#include "delta/delta_internal.h"
#include "mesh.h"
#include "mesh_delta.h"

using VornMeshDetail::ForEachHeldMap;
using VornMeshDetail::ForEachReplacedVData;

void MeshDelta::AddMap(int mp) {
  if (mp < -2 || mp >= VornMeshDetail::kMaxDeltaChannels) return;
  if (mp >= 0 && mapSupport.GetSize() <= mp) SetMapNum(mp + 1, true);
  if (GetMapSupport(mp)) return;
  if (mp < 0)
    hmapSupport.Set(-1 - mp);
  else
    mapSupport.Set(mp);
  MapDelta& md = Map(mp);
  md.SetInVNum(vnum);
  md.SetInFNum(fnum);
  // The channel numbers its map vertices like the vertices and its map
  // faces like the faces, as Apply does for a mesh that lacks the channel.
  const int clones = vClone.Count();
  if (clones > 0) {
    md.vCreate.SetCount(clones);
    const Point3 value = mp == 0 ? Point3(1, 1, 1) : Point3(0, 0, 0);
    for (int k = 0; k < clones; ++k) md.vCreate[k] = value;
  }
  if (fRemap.Count() > 0) md.fRemap = fRemap;
  const int created = fCreate.Count();
  if (created > 0) {
    md.fCreate.SetCount(created);
    for (int k = 0; k < created; ++k)
      for (int j = 0; j < 3; ++j) md.fCreate[k].t[j] = fCreate[k].face.v[j];
  }
}

void MeshDelta::AddVertexColors() { AddMap(0); }

void MeshDelta::AddVertexData(int channel, const Mesh* mesh) {
  if (channel < 0 || channel >= VornMeshDetail::kMaxDeltaChannels) return;
  if (vdSupport.GetSize() <= channel) SetVDataNum(channel + 1, true);
  vdSupport.Set(channel);
  const int outN = static_cast<int>(OutVNum());
  VDataDelta& slot = vd[channel];
  slot.Activate(outN, channel);
  PerData& out = *slot.out;
  const int size = out.DataSize();
  // Replaces what the channel held: exactly one element per output vertex.
  out.count = 0;
  VornMeshDetail::ReserveElements(out, outN);
  if (size == 0 || outN == 0) return;
  const PerData* src = nullptr;
  if (mesh != nullptr && mesh->vDataSupport(channel)) src = mesh->GetVD(channel);
  if (src != nullptr && (src->data == nullptr || src->DataSize() != size)) src = nullptr;
  const unsigned char* def = static_cast<const unsigned char*>(VertexDataDefault(channel));
  unsigned char* dst = static_cast<unsigned char*>(out.data);
  int j = 0;
  if (src != nullptr) {
    // Output vertex j takes the value of the input vertex it is; inputs the
    // mesh's channel lacks, and the clones, take the default.
    const int available = std::min({static_cast<int>(mesh->numVerts), static_cast<int>(vnum), src->count, src->alloc});
    const unsigned char* from = static_cast<const unsigned char*>(src->data);
    for (DWORD i = 0; i < vnum && j < outN; ++i) {
      if (vDeleted_ > 0 && vDelete[static_cast<int>(i)]) continue;
      const unsigned char* value = static_cast<int>(i) < available ? from + static_cast<std::size_t>(i) * size : def;
      std::memcpy(dst + static_cast<std::size_t>(j) * size, value, static_cast<std::size_t>(size));
      ++j;
    }
  }
  for (; j < outN; ++j) std::memcpy(dst + static_cast<std::size_t>(j) * size, def, static_cast<std::size_t>(size));
  out.count = outN;
}

void MeshDelta::SetMapNum(int n, bool keep) { VornMeshDetail::ResizeChannels(map, mapSupport, n, keep); }

void MeshDelta::SetVDataNum(int n, bool keep) { VornMeshDetail::ResizeChannels(vd, vdSupport, n, keep); }

void MeshDelta::CreateDefaultMapFaces(int n) {
  if (n < 1) return;
  ForEachHeldMap(*this, [n](int, MapDelta& md) { md.FCreateDefault(n); });
}

DWORD MeshDelta::ChangeFlags(Tab<DWORD>* perMap) const {
  DWORD parts = 0;
  if (vMove.Count() > 0) parts |= 0x5;
  if (vClone.Count() > 0) parts |= 0xB4;
  if (vDeleted_ > 0) parts |= 0xBD;
  if (fRemap.Count() > 0) parts |= 0xA0;
  if (fCreate.Count() > 0) parts |= 0x280;
  if (fSmooth.Count() > 0) parts |= 0x880;
  if (fChange.Count() > 0) parts |= 0xC0;
  if (fDeleted_ > 0) parts |= 0x380;
  ForEachReplacedVData(*this, [&parts](int, const PerData&) { parts |= DeltaPartVertData; });
  if (perMap != nullptr) {
    const int limit = std::min(perMap->Count(), mapSupport.GetSize() + 2);
    for (int k = 0; k < limit; ++k) {
      const int mp = k - 2;
      DWORD bits = 0;
      if (GetMapSupport(mp)) {
        bits = Map(mp).ChangeFlags();
        if (vDeleted_ > 0) bits |= 0xA1;
        if (fDeleted_ > 0) bits |= 0x80;
      }
      (*perMap)[k] = bits;
    }
  }
  return parts;
}
