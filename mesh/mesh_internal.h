// Helpers shared by the Mesh sources and the folders built on them: reaching
// a mesh's interfaces without creating them, visiting its pipeline clients,
// the map-channel look-ups, and the rule for replacing arrays inside shared
// channel blocks. (Arrays on the host heap are freed
// with FreeArray / FreeArrayAndNull from record_arrays.h.)
//
// Replacing inside a shared block (docs/architecture.md states the sharing
// rules in full). Element writes through a cached pointer change every mesh
// that holds the block, as the blocks promise. A member that replaces an
// array or a record inside a block (a resize, a free, a map or vertex-data
// channel switched or sized, a load, a topology tool) would leave the other
// holders pointing at freed memory, so it calls OwnSharedBlocks for exactly
// the blocks it is about to change before it touches them. Members that
// only write elements in place do not call it.
#pragma once

#include <initializer_list>

#include "interfaces.h"
#include "mesh.h"

namespace VornMeshDetail {

// Gives `mesh` a private copy of each block named in `channels` that another
// mesh also holds; blocks the mesh holds alone, and missing ones, are left
// as they are (nothing is copied). Throws UtilOutOfMemoryException when a
// copy cannot be had: each block is then the shared one or an equal private
// copy, so the mesh's contents are unchanged either way.
inline void OwnSharedBlocks(Mesh& mesh, DWORD channels) {
  VornSDK::MeshChannelContainer& container = mesh.channelContainer;
  DWORD shared = 0;
  for (DWORD bit : {MeshChannelTopo, MeshChannelGeom, MeshChannelEdgeVisibility, MeshChannelVertexColor,
                    MeshChannelTextureMap, MeshChannelMaterial}) {
    if ((channels & bit) && container.IsShared(bit)) shared |= bit;
  }
  if (shared != 0) container.NewAndCopyChannelData(shared);
}

// The block that holds map channel `mp`: vertex colour for 0, texture maps
// for 1 and up, none for the hidden channels -1 and -2 (the mesh's own).
inline DWORD MapBlockChannel(int mp) {
  if (mp < 0) return 0;
  return mp == 0 ? MeshChannelVertexColor : MeshChannelTextureMap;
}

// The pipeline-client part of `bi`, or null when `bi` is null or is no
// pipeline client.
inline IPipelineClient* PipelineClientOf(BaseInterface* bi) {
  if (bi == nullptr) return nullptr;
  return dynamic_cast<IPipelineClient*>(bi->GetInterface(kPipelineClientInterfaceID));
}

// The first interface of `mesh` whose GetID() is `id`, as a T; null when
// there is none or it is not a T. Never creates one.
template <class T>
T* FindInterface(const Mesh& mesh, Interface_ID id) {
  const int n = mesh.NumInterfaces();
  for (int i = 0; i < n; ++i) {
    BaseInterface* bi = mesh.GetInterfaceAt(i);
    if (bi != nullptr && bi->GetID() == id) return dynamic_cast<T*>(bi);
  }
  return nullptr;
}

// Calls op(client) for every pipeline client of `mesh`, in list order. The
// count is read on every step: a client may add interfaces to the mesh (an
// invalidation that creates the validator) while it runs.
template <class Op>
void ForEachPipelineClient(Mesh& mesh, Op op) {
  for (int i = 0; i < mesh.NumInterfaces(); ++i) {
    if (IPipelineClient* client = PipelineClientOf(mesh.GetInterfaceAt(i))) op(client);
  }
}

// The map of channel `mp`, never creating a block; null outside
// -2 .. getNumMaps()-1 and for a channel whose block is missing. A caller
// that writes through it only writes elements in place; one that replaces
// the map's arrays uses MapForWriting instead.
inline const MeshMap* MapOf(const Mesh& mesh, int mp) {
  if (mp < -2 || mp >= mesh.getNumMaps()) return nullptr;
  if (mp < 0) return &mesh.hiddenMaps[-1 - mp];
  if (mp == 0) {
    const VornSDK::MeshVertexColorChannelData* colour = mesh.channelContainer.GetMeshVertexColorChannelData();
    return colour != nullptr ? colour->map : nullptr;
  }
  const VornSDK::MeshTextureMapChannelData* texture = mesh.channelContainer.GetMeshTextureMapChannelData();
  if (texture == nullptr || static_cast<std::size_t>(mp - 1) >= texture->maps.length()) return nullptr;
  return &texture->maps[static_cast<std::size_t>(mp - 1)];
}

inline MeshMap* MapOf(Mesh& mesh, int mp) {
  return const_cast<MeshMap*>(MapOf(static_cast<const Mesh&>(mesh), mp));
}

// The map of channel `mp` for replacing its arrays, in a block of the mesh's
// own: the channel's block is first made private when another mesh shares
// it, and channel 0 gets its block when missing. Null outside
// -2 .. getNumMaps()-1. Throws UtilOutOfMemoryException when a block cannot
// be made. The caller calls SyncCachedMap once the arrays are replaced.
inline MeshMap* MapForWriting(Mesh& mesh, int mp) {
  if (mp < -2 || mp >= mesh.getNumMaps()) return nullptr;
  OwnSharedBlocks(mesh, MapBlockChannel(mp));
  if (mp == 0) return mesh.channelContainer.GetOrCreateMeshVertexColorChannelData()->map;
  return MapOf(mesh, mp);
}

// Refreshes the mesh's cached arrays of channel 0 (vertCol, vcFace) or 1
// (tVerts, tvFace) after the channel's arrays were replaced; nothing for
// other channels and for a block that is missing.
inline void SyncCachedMap(Mesh& mesh, int mp) {
  if (mp == 0) {
    if (auto* colour = mesh.channelContainer.GetMeshVertexColorChannelData()) colour->SyncParentInterface(&mesh);
  } else if (mp == 1) {
    if (auto* texture = mesh.channelContainer.GetMeshTextureMapChannelData()) texture->SyncParentInterface(&mesh);
  }
}

// SyncCachedMap of channels 0 and 1: after a change to the arrays of several
// map channels.
inline void SyncCachedMaps(Mesh& mesh) {
  SyncCachedMap(mesh, 0);
  SyncCachedMap(mesh, 1);
}

}  // namespace VornMeshDetail
