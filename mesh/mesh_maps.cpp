// Map channels of a Mesh: the number of map channel slots, switching channels
// on and off, sizing them, and deleting and rebuilding map vertices.
//
// Channel 0 is the vertex-colour block's map, channels 1 and up the texture-
// map block's maps; the hidden channels -1 and -2 live in the mesh itself
// (hiddenMaps[0] and hiddenMaps[1]) and are never counted by getNumMaps or
// touched by setNumMaps.
//
// Every member here that writes a channel replaces its arrays, so it first
// makes the channel's block private when another mesh shares it
// (OwnSharedBlocks). After a change to channel 0 or 1 the block is synced,
// because the mesh caches those two channels' arrays (vertCol/vcFace,
// tVerts/tvFace).
#include <algorithm>

#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "util_exceptions.h"

using VornMeshDetail::MapForWriting;
using VornMeshDetail::MapOf;
using VornMeshDetail::OwnSharedBlocks;
using VornMeshDetail::SyncCachedMap;

namespace {

constexpr int kMinMaps = 2;
constexpr int kMaxMaps = 100;
// Highest channel number setMapSupport accepts.
constexpr int kMaxMapChannel = kMaxMaps - 1;

// Channel 0 of a mesh without a vertex-colour block reads as this map.
const MeshMap kEmptyMap;

}  // namespace

// ---- number of channels -----------------------------------------------------------

int Mesh::getNumMaps() const {
  int n = channelContainer.GetMeshVertexColorChannelData() != nullptr ? 1 : 0;
  if (const VornSDK::MeshTextureMapChannelData* texture = channelContainer.GetMeshTextureMapChannelData()) {
    n += static_cast<int>(texture->maps.length());
  }
  return n;
}

void Mesh::setNumMaps(int ct, int keep) {
  ct = std::clamp(ct, kMinMaps, kMaxMaps);
  if (ct == getNumMaps()) return;

  OwnSharedBlocks(*this, MeshChannelVertexColor | MeshChannelTextureMap);
  VornSDK::MeshVertexColorChannelData* colour = channelContainer.GetOrCreateMeshVertexColorChannelData();
  VornSDK::MeshTextureMapChannelData* texture = channelContainer.GetOrCreateMeshTextureMapChannelData();
  VornSDK::Array<MeshMap>& maps = texture->maps;
  const std::size_t wanted = static_cast<std::size_t>(ct - 1);

  if (keep) {
    // The maps below the new count keep their place (and so their channel
    // numbers) and their data; the rest are destroyed or added empty.
    maps.setLengthUsed(wanted);
  } else {
    maps.removeAll();
    maps.setLengthUsed(wanted);
    colour->map->Clear();
  }
  texture->SyncParentInterface(this);
  colour->SyncParentInterface(this);
}

// ---- support -------------------------------------------------------------------------

int Mesh::mapSupport(int mp) const {
  const MeshMap* map = MapOf(*this, mp);
  if (map == nullptr || (map->flags & MeshMapSupported) == 0) return 0;
  if (numFaces > 0) return map->faces != nullptr ? 1 : 0;
  return 1;
}

void Mesh::setMapSupport(int mp, int support) {
  if (mp < -2 || mp > kMaxMapChannel) return;
  // Compared with the value as given: any value other than 0 and 1 switches
  // the channel on again.
  if (mapSupport(mp) == support) return;
  if (mp >= getNumMaps()) setNumMaps(mp + 1, 1);
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr) return;
  if (support) {
    // Sized before the flag is set, so that a failed allocation leaves the
    // channel off.
    map->setNumFaces(numFaces, 0);
    map->flags |= MeshMapSupported;
  } else {
    map->Clear();
  }
  SyncCachedMap(*this, mp);
}

// ---- access --------------------------------------------------------------------------

const MeshMap& Mesh::Map(int mp) const {
  // Below -2 there is no storage at all: the same error as a channel beyond
  // the list, rather than a read outside hiddenMaps.
  if (mp < -2) throw VornSDK::Util::OutOfRangeException(VornSDK::Util::kArrayIndexMessage);
  if (mp < 0) return hiddenMaps[-1 - mp];
  if (mp == 0) {
    const VornSDK::MeshVertexColorChannelData* colour = channelContainer.GetMeshVertexColorChannelData();
    return colour != nullptr ? *colour->map : kEmptyMap;
  }
  const VornSDK::MeshTextureMapChannelData* texture = channelContainer.GetMeshTextureMapChannelData();
  if (texture == nullptr) throw VornSDK::Util::OutOfRangeException(VornSDK::Util::kArrayIndexMessage);
  return texture->maps[static_cast<std::size_t>(mp - 1)];
}

Point3* Mesh::mapVerts(int mp) const { return mapSupport(mp) ? MapOf(*this, mp)->verts : nullptr; }

TVFace* Mesh::mapFaces(int mp) const { return mapSupport(mp) ? MapOf(*this, mp)->faces : nullptr; }

int Mesh::getNumMapVerts(int mp) const { return mapSupport(mp) ? MapOf(*this, mp)->numVerts : 0; }

int Mesh::getNumMapFaces(int mp) const { return mapSupport(mp) ? MapOf(*this, mp)->numFaces : 0; }

// ---- sizing --------------------------------------------------------------------------

void Mesh::setNumMapVerts(int mp, int ct, int keep) {
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr) return;
  map->setNumVerts(ct, keep);
  SyncCachedMap(*this, mp);
}

void Mesh::setNumMapFaces(int mp, int ct, int keep, int oldCt) {
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr) return;
  map->setNumFaces(ct, keep, oldCt);
  SyncCachedMap(*this, mp);
}

void Mesh::freeMapVerts(int mp) {
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr) return;
  map->setNumVerts(0);
  SyncCachedMap(*this, mp);
}

void Mesh::freeMapFaces(int mp) {
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr) return;
  map->setNumFaces(0);
  SyncCachedMap(*this, mp);
}

// ---- deleting map vertices -------------------------------------------------------------

void Mesh::DeleteMapVertSet(int mp, BitArray set, BitArray* facesOut) {
  if (!set.AnyBitSet() || !mapSupport(mp)) return;
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr || set.GetSize() < map->numVerts) return;
  if (map->verts == nullptr || map->faces == nullptr || map->numVerts < 1) return;

  // Corners beyond the vertices name the last vertex, so that every corner
  // is in range for the renumbering. All map faces are clamped (a supported
  // channel has numFaces of them), so none is left out of range.
  const DWORD last = static_cast<DWORD>(map->numVerts - 1);
  for (int f = 0; f < map->numFaces; ++f)
    for (DWORD& t : map->faces[f].t)
      if (t > last) t = last;

  map->DeleteVertSet(std::move(set), facesOut);
  SyncCachedMap(*this, mp);
}

BitArray Mesh::GetIsoMapVerts(int mp) const {
  if (!mapSupport(mp)) return BitArray();
  return MapOf(*this, mp)->GetIsoVerts();
}

void Mesh::DeleteIsoMapVerts(int mp) {
  if (!mapSupport(mp)) return;
  BitArray iso = GetIsoMapVerts(mp);
  if (iso.AnyBitSet()) DeleteMapVertSet(mp, std::move(iso), nullptr);
}

void Mesh::DeleteIsoMapVerts() {
  for (int mp = -2; mp < getNumMaps(); ++mp) DeleteIsoMapVerts(mp);
}

// ---- planar map ------------------------------------------------------------------------

void Mesh::MakeMapPlanar(int mp) {
  if (!mapSupport(mp)) return;
  MeshMap* map = MapForWriting(*this, mp);
  if (map == nullptr) return;
  // Built aside and swapped in, so that a failed allocation leaves the
  // channel as it was.
  MeshMap planar;
  planar.setNumVerts(numVerts);
  planar.setNumFaces(numFaces);
  for (int v = 0; v < planar.numVerts; ++v) planar.verts[v] = verts[v];
  for (int f = 0; f < planar.numFaces; ++f)
    for (int k = 0; k < 3; ++k) planar.faces[f].t[k] = faces[f].v[k];
  planar.flags = map->flags;
  map->SwapContents(planar);
  SyncCachedMap(*this, mp);
}
