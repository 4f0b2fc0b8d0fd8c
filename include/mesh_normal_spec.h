// Specified normals of a mesh: user-controlled normals and, per face, the
// normal each corner uses. The object is one of the mesh's extension
// interfaces (MESH_NORMAL_SPEC_INTERFACE_ID); as a pipeline client it follows
// the mesh's channel operations: its face records follow the topology
// channel, its normals the geometry channel.
#pragma once

#include "interface_ids.h"
#include "interfaces.h"
#include "vorn_types.h"

class Mesh;

class MeshNormalSpec : public IPipelineClient {
 public:
  // Display length of the drawn normals of a new spec.
  static constexpr float kDefaultDisplayLength = 10.0f;

  // Empty, display length 10, no parent.
  MeshNormalSpec() = default;
  ~MeshNormalSpec() override;
  MeshNormalSpec(const MeshNormalSpec&) = delete;
  // Copies the counts, the display length and the flags; the parent stays.
  MeshNormalSpec& operator=(const MeshNormalSpec& other);

  // Itself for its own id and for kPipelineClientInterfaceID; the base
  // answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_NORMAL_SPEC_INTERFACE_ID; }
  // A new spec (no parent) assigned from this one.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // Channel operations. `from` is the other mesh's spec; null (or another
  // kind of client) copies nothing. The geometry bit carries the normals,
  // flags 0x2 and 0x8 and the display length; the topology bit the face
  // records and flag 0x1.
  void ShallowCopy(IPipelineClient* from, DWORD channels) override;
  void DeepCopy(IPipelineClient* from, DWORD channels) override;
  void NewAndCopyChannels(DWORD channels) override;
  void FreeChannels(DWORD channels, int zeroOthers) override;
  void ZeroChannels(DWORD channels) override;
  void AppendAllChannels(IPipelineClient* from) override;

  // No normals in use and flags 0; the face records stay.
  void Clear();
  // No normals, no face records, flags 0.
  void ClearAndFree();

  // Normals in use.
  int numNormals = 0;
  // Face records in use; equals the mesh's face count when in step (0 means
  // no specified normals are in use).
  int numFaces = 0;
  // Length of the drawn normal segments.
  float displayLength = kDefaultDisplayLength;
  // 0x1 normals built, 0x2 normals computed, 0x4 display handles, 0x8 the
  // last computation weighted by corner angles.
  DWORD flags = 0;
  // The owning mesh (not owned); null for a clone until a mesh binds it.
  Mesh* parent = nullptr;

 private:
  // `from` as a spec, or null.
  static MeshNormalSpec* SpecOf(IPipelineClient* from);
  void CopyChannels(const MeshNormalSpec& from, DWORD channels);
};
