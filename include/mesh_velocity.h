// The vertex-velocity interface of a mesh: names the map channel whose map
// vertices hold the mesh's per-vertex velocities. One of the mesh's extension
// interfaces (MESH_VELOCITY_INTERFACE_ID); Mesh::GetInterface binds it to the
// mesh on every request. The mesh saves and loads it inside its own chunks.
//
// Chunk written by Save into the stream's open chunk (little-endian):
//
//   id      payload
//   0x200   int32 map channel (4 bytes)
#pragma once

#include "chunk_io.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "point.h"
#include "vorn_types.h"

class Mesh;

// The host's interface through which consumers read per-vertex velocities.
class IVertexVelocity : public IPipelineClient {
 public:
  // The velocities, one per vertex, and their number in `count`; null when
  // there are none (see the implementation for what `count` then holds).
  virtual const Point3* Velocity(int& count) = 0;
};

class MeshVelocity : public IVertexVelocity {
 public:
  // Id of the velocity chunk inside the mesh's velocity chunk.
  static constexpr USHORT kMapChannelChunk = 0x200;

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

  // The owner's map vertices of the velocity channel, one per vertex. Null,
  // with count 0, when there is no channel, no owner, or the owner does not
  // support the channel. Null when the channel's map-vertex count differs
  // from the owner's vertex count; `count` then still holds the map-vertex
  // count, so a caller must test the pointer, not the count.
  const Point3* Velocity(int& count) override;

  // The map channel holding the velocities; InvalidChannel() for none.
  int MapChannel() const noexcept { return mapChannel_; }
  void SetMapChannel(int channel) noexcept { mapChannel_ = channel; }
  // Binds the interface to the mesh whose map channel it reads (not owned;
  // may be null).
  void SetOwnerMesh(Mesh* mesh) noexcept { ownerMesh_ = mesh; }
  Mesh* OwnerMesh() const noexcept { return ownerMesh_; }
  // Takes the other's channel; nothing when `other` is this object.
  void CopySpecified(const MeshVelocity& other) noexcept;

  // Writes chunk kMapChannelChunk into the stream's open chunk. IO_OK, or
  // the stream's answer when the write fails (IO_ERROR for a null stream).
  IOResult Save(ISave* isave) const;
  // Reads the chunks of the stream's open chunk: kMapChannelChunk gives the
  // channel, other chunks are skipped. IO_OK when the chunks are exhausted;
  // otherwise the first failing answer (a short or missing channel value, a
  // malformed chunk header), IO_ERROR for a null stream. On failure the
  // channel keeps the last value read whole (its value before the load when
  // none was).
  IOResult Load(ILoad* iload);

 private:
  void TakeChannelOf(IPipelineClient* from);

  int mapChannel_ = InvalidChannel();
  Mesh* ownerMesh_ = nullptr;
};
