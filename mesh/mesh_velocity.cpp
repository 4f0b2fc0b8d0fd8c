// The vertex-velocity interface: identity, copies, the channel operations,
// the velocity look-up and the chunk.
#include "mesh_velocity.h"

#include "mesh.h"
#include "mesh/chunk_rw.h"

using VornMeshDetail::ChunkReader;
using VornMeshDetail::ReadI32;
using VornMeshDetail::WriteU32Chunk;

MeshVelocity::~MeshVelocity() = default;

MeshVelocity& MeshVelocity::operator=(const MeshVelocity& other) {
  CopySpecified(other);
  return *this;
}

// Only the channel number is taken; ownerMesh_ stays as it was, so the target keeps looking up
// velocities in its own mesh.
void MeshVelocity::CopySpecified(const MeshVelocity& other) noexcept {
  if (&other != this) mapChannel_ = other.mapChannel_;
}

BaseInterface* MeshVelocity::GetInterface(Interface_ID id) {
  if (id == MESH_VELOCITY_INTERFACE_ID || id == kPipelineClientInterfaceID) return this;
  return IVertexVelocity::GetInterface(id);
}

BaseInterface* MeshVelocity::CloneInterface(void*) {
  MeshVelocity* clone = new MeshVelocity;
  clone->mapChannel_ = mapChannel_;
  return clone;
}

void MeshVelocity::TakeChannelOf(IPipelineClient* from) {
  // The cast yields null for a null pointer or another kind of client, and the channel then stays
  // unchanged.
  if (const MeshVelocity* other = dynamic_cast<const MeshVelocity*>(from)) CopySpecified(*other);
}

void MeshVelocity::ShallowCopy(IPipelineClient* from, DWORD) { TakeChannelOf(from); }

void MeshVelocity::DeepCopy(IPipelineClient* from, DWORD) { TakeChannelOf(from); }

// Appending has nothing to join here: the other object's channel number replaces this one.
void MeshVelocity::AppendAllChannels(IPipelineClient* from) { TakeChannelOf(from); }

void MeshVelocity::NewAndCopyChannels(DWORD) {}

void MeshVelocity::FreeChannels(DWORD, int) {}

void MeshVelocity::ZeroChannels(DWORD) {}

// The pointer returned is the mesh's own map vertex array, usable per vertex only when both counts
// agree. With 10 map vertices on 8 mesh vertices the result is null while count is 10, so callers
// must test the pointer.
const Point3* MeshVelocity::Velocity(int& count) {
  count = 0;
  if (mapChannel_ == InvalidChannel() || ownerMesh_ == nullptr || !ownerMesh_->mapSupport(mapChannel_)) return nullptr;
  count = ownerMesh_->getNumMapVerts(mapChannel_);
  if (count != ownerMesh_->numVerts) return nullptr;
  return ownerMesh_->mapVerts(mapChannel_);
}

IOResult MeshVelocity::Save(ISave* isave) const {
  if (isave == nullptr) return IO_ERROR;
  return WriteU32Chunk(isave, kMapChannelChunk, static_cast<std::uint32_t>(mapChannel_));
}

IOResult MeshVelocity::Load(ILoad* iload) {
  if (iload == nullptr) return IO_ERROR;
  ChunkReader reader(iload, "MeshVelocity::Load");
  return reader.ForEachChunk([&](USHORT id) {
    // Other chunk ids are passed over as success; a stream without this chunk leaves the channel
    // as it was.
    if (id != kMapChannelChunk) return IO_OK;
    std::int32_t channel = 0;
    const IOResult r = ReadI32(iload, channel);
    // Stored only after a complete read, and not range-checked here; Velocity asks mapSupport
    // before using it.
    if (r == IO_OK) mapChannel_ = channel;
    return r;
  });
}
