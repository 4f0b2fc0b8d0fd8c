// The face-data channel manager of a mesh: keeps the per-face data channels
// that plug-ins attach to a mesh in step with the mesh's faces. It is one of
// the mesh's extension interfaces (FACEDATAMGR_INTERFACE_ID) and, as a
// pipeline client, follows the mesh's topology channel.
#pragma once

#include "interface_ids.h"
#include "interfaces.h"
#include "vorn_types.h"

class MeshFaceDataMgrImpl : public IPipelineClient {
 public:
  // A manager without channels.
  MeshFaceDataMgrImpl() = default;
  ~MeshFaceDataMgrImpl() override;
  MeshFaceDataMgrImpl(const MeshFaceDataMgrImpl&) = delete;
  MeshFaceDataMgrImpl& operator=(const MeshFaceDataMgrImpl&) = delete;

  // Itself for its own id, for kPipelineClientInterfaceID and (as any
  // interface) for kBaseInterfaceID; null otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return FACEDATAMGR_INTERFACE_ID; }
  // 1: the manager's lifetime is controlled by its owner's list.
  int LifetimeControl() override { return 1; }
  // A new manager holding copies of this one's channels, as its answer to
  // kBaseInterfaceID.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // Channel operations on the face-data channels (topology bit); `from` is
  // the other mesh's manager and may be null.
  void ShallowCopy(IPipelineClient* from, DWORD channels) override;
  void DeepCopy(IPipelineClient* from, DWORD channels) override;
  void NewAndCopyChannels(DWORD channels) override;
  void FreeChannels(DWORD channels, int zeroOthers) override;
  void ZeroChannels(DWORD channels) override;
  void AppendAllChannels(IPipelineClient* from) override;
};
