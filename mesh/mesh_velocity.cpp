// The vertex-velocity interface: identity, copies and the channel operations.
#include "mesh_velocity.h"

MeshVelocity::~MeshVelocity() = default;

MeshVelocity& MeshVelocity::operator=(const MeshVelocity& other) {
  CopySpecified(other);
  return *this;
}

void MeshVelocity::CopySpecified(const MeshVelocity& other) noexcept {
  if (&other != this) mapChannel_ = other.mapChannel_;
}

BaseInterface* MeshVelocity::GetInterface(Interface_ID id) {
  if (id == MESH_VELOCITY_INTERFACE_ID || id == kPipelineClientInterfaceID) return this;
  return IPipelineClient::GetInterface(id);
}

BaseInterface* MeshVelocity::CloneInterface(void*) {
  MeshVelocity* clone = new MeshVelocity;
  clone->mapChannel_ = mapChannel_;
  return clone;
}

void MeshVelocity::TakeChannelOf(IPipelineClient* from) {
  if (const MeshVelocity* other = dynamic_cast<const MeshVelocity*>(from)) CopySpecified(*other);
}

void MeshVelocity::ShallowCopy(IPipelineClient* from, DWORD) { TakeChannelOf(from); }

void MeshVelocity::DeepCopy(IPipelineClient* from, DWORD) { TakeChannelOf(from); }

void MeshVelocity::AppendAllChannels(IPipelineClient* from) { TakeChannelOf(from); }

void MeshVelocity::NewAndCopyChannels(DWORD) {}

void MeshVelocity::FreeChannels(DWORD, int) {}

void MeshVelocity::ZeroChannels(DWORD) {}
