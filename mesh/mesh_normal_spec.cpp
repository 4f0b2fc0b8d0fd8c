// Specified normals: identity, clearing and the channel operations.
//
// The normal and face-record arrays come with the editing and computation of
// specified normals; the channel operations here keep the counts, flags and
// display length those arrays belong to.
#include "mesh_normal_spec.h"

#include "mesh_flags.h"

namespace {

constexpr DWORD kTopoFlags = 0x1;       // normals built
constexpr DWORD kGeomFlags = 0x2 | 0x8;  // normals computed, angle-weighted

}  // namespace

MeshNormalSpec::~MeshNormalSpec() { ClearAndFree(); }

MeshNormalSpec& MeshNormalSpec::operator=(const MeshNormalSpec& other) {
  if (this == &other) return *this;
  numNormals = other.numNormals;
  numFaces = other.numFaces;
  displayLength = other.displayLength;
  flags = other.flags;
  return *this;
}

BaseInterface* MeshNormalSpec::GetInterface(Interface_ID id) {
  if (id == MESH_NORMAL_SPEC_INTERFACE_ID || id == kPipelineClientInterfaceID) return this;
  return IPipelineClient::GetInterface(id);
}

BaseInterface* MeshNormalSpec::CloneInterface(void*) {
  MeshNormalSpec* clone = new MeshNormalSpec;
  *clone = *this;
  return clone;
}

MeshNormalSpec* MeshNormalSpec::SpecOf(IPipelineClient* from) { return dynamic_cast<MeshNormalSpec*>(from); }

void MeshNormalSpec::CopyChannels(const MeshNormalSpec& from, DWORD channels) {
  if (channels & MeshChannelGeom) {
    numNormals = from.numNormals;
    flags = (flags & ~kGeomFlags) | (from.flags & kGeomFlags);
    displayLength = from.displayLength;
  }
  if (channels & MeshChannelTopo) {
    numFaces = from.numFaces;
    flags = (flags & ~kTopoFlags) | (from.flags & kTopoFlags);
  }
}

void MeshNormalSpec::ShallowCopy(IPipelineClient* from, DWORD channels) {
  if (MeshNormalSpec* spec = SpecOf(from); spec != nullptr && spec != this) CopyChannels(*spec, channels);
}

void MeshNormalSpec::DeepCopy(IPipelineClient* from, DWORD channels) {
  if (MeshNormalSpec* spec = SpecOf(from); spec != nullptr && spec != this) CopyChannels(*spec, channels);
}

void MeshNormalSpec::NewAndCopyChannels(DWORD) {
  // Nothing is shared without arrays.
}

void MeshNormalSpec::FreeChannels(DWORD channels, int zeroOthers) {
  if (channels & MeshChannelGeom) numNormals = 0;
  if (channels & MeshChannelTopo) numFaces = 0;
  if (zeroOthers) ZeroChannels(~channels);
  flags = 0;
}

void MeshNormalSpec::ZeroChannels(DWORD channels) {
  if (channels & MeshChannelGeom) numNormals = 0;
  if (channels & MeshChannelTopo) numFaces = 0;
  flags = 0;
}

void MeshNormalSpec::AppendAllChannels(IPipelineClient* from) {
  MeshNormalSpec* spec = SpecOf(from);
  if (spec == nullptr) return;
  // Read both counts first: `from` may be this spec.
  const int addNormals = spec->numNormals;
  const int addFaces = spec->numFaces;
  numNormals += addNormals;
  numFaces += addFaces;
}

void MeshNormalSpec::Clear() {
  numNormals = 0;
  flags = 0;
}

void MeshNormalSpec::ClearAndFree() {
  numNormals = 0;
  numFaces = 0;
  flags = 0;
}
