// Helpers shared by the Mesh sources: reaching a mesh's interfaces without
// creating them and visiting its pipeline clients. (Arrays on the host heap
// are freed with FreeArray / FreeArrayAndNull from record_arrays.h.)
#pragma once

#include "interfaces.h"
#include "mesh.h"

namespace VornMeshDetail {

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

// The map of channel `mp` for reading or writing, never creating a block;
// null outside -2 .. getNumMaps()-1 and for a channel whose block is
// missing. A writer refreshes the mesh's cached arrays of channels 0 and 1
// (the blocks' SyncParentInterface) afterwards.
inline MeshMap* MapOf(Mesh& mesh, int mp) {
  if (mp < -2 || mp >= mesh.getNumMaps()) return nullptr;
  if (mp < 0) return &mesh.hiddenMaps[-1 - mp];
  if (mp == 0) {
    VornSDK::MeshVertexColorChannelData* colour = mesh.channelContainer.GetMeshVertexColorChannelData();
    return colour != nullptr ? colour->map : nullptr;
  }
  VornSDK::MeshTextureMapChannelData* texture = mesh.channelContainer.GetMeshTextureMapChannelData();
  if (texture == nullptr || static_cast<std::size_t>(mp - 1) >= texture->maps.length()) return nullptr;
  return &texture->maps[static_cast<std::size_t>(mp - 1)];
}

}  // namespace VornMeshDetail
