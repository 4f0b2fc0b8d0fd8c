// The vertex-velocity interface of a mesh: names the map channel whose map
// vertices hold the mesh's per-vertex velocities. One of the mesh's extension
// interfaces (MESH_VELOCITY_INTERFACE_ID); Mesh::GetInterface binds it to the
// mesh on every request.
#pragma once

#include "interface_ids.h"
#include "interfaces.h"
#include "vorn_types.h"

class Mesh;

class MeshVelocity : public IPipelineClient {
 public:
  // The channel value meaning "no velocity channel".
  static constexpr int InvalidChannel() noexcept { return 0xFFFF; }

  // No channel, no owner.
  MeshVelocity() = default;
  ~MeshVelocity() override;
  MeshVelocity(const MeshVelocity&) = delete;
  // Takes the other's channel (the owner stays); the same as CopySpecified.
  MeshVelocity& operator=(const MeshVelocity& other);

  // Itself for its own id and for kPipelineClientInterfaceID; the base
  // answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_VELOCITY_INTERFACE_ID; }
  // A new velocity interface with the same channel and no owner.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // ShallowCopy, DeepCopy and AppendAllChannels take the channel of `from`
  // (the other mesh's velocity interface; null or another kind of client
  // changes nothing) whatever the channel mask. The velocities themselves
  // live in the map channel and follow its own copies, so the other three
  // operations have nothing to do.
  void ShallowCopy(IPipelineClient* from, DWORD channels) override;
  void DeepCopy(IPipelineClient* from, DWORD channels) override;
  void NewAndCopyChannels(DWORD channels) override;
  void FreeChannels(DWORD channels, int zeroOthers) override;
  void ZeroChannels(DWORD channels) override;
  void AppendAllChannels(IPipelineClient* from) override;

  // The map channel holding the velocities; InvalidChannel() for none.
  int MapChannel() const noexcept { return mapChannel_; }
  void SetMapChannel(int channel) noexcept { mapChannel_ = channel; }
  // Binds the interface to the mesh whose map channel it reads (not owned;
  // may be null).
  void SetOwnerMesh(Mesh* mesh) noexcept { ownerMesh_ = mesh; }
  Mesh* OwnerMesh() const noexcept { return ownerMesh_; }
  // Takes the other's channel; nothing when `other` is this object.
  void CopySpecified(const MeshVelocity& other) noexcept;

 private:
  void TakeChannelOf(IPipelineClient* from);

  int mapChannel_ = InvalidChannel();
  Mesh* ownerMesh_ = nullptr;
};
