// Map channels of a Mesh: the number of map channel slots.
//
// Channel 0 is the vertex-colour block's map, channels 1 and up the texture-
// map block's maps; the hidden channels -1 and -2 live in the mesh itself and
// are never counted or touched here.
#include <algorithm>

#include "mesh.h"

namespace {

constexpr int kMinMaps = 2;
constexpr int kMaxMaps = 100;

}  // namespace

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
