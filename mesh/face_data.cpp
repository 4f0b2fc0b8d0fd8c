// The face-data channel manager: identity and the channel operations.
//
// The channels themselves are host objects (IFaceDataChannel) that plug-ins
// add; until channels can be added the manager holds none, and every channel
// operation has nothing to visit.
#include "face_data.h"

MeshFaceDataMgrImpl::~MeshFaceDataMgrImpl() = default;

BaseInterface* MeshFaceDataMgrImpl::GetInterface(Interface_ID id) {
  if (id == FACEDATAMGR_INTERFACE_ID || id == kPipelineClientInterfaceID) return this;
  return IPipelineClient::GetInterface(id);
}

BaseInterface* MeshFaceDataMgrImpl::CloneInterface(void*) {
  MeshFaceDataMgrImpl* clone = new MeshFaceDataMgrImpl;
  return clone->GetInterface(kBaseInterfaceID);
}

void MeshFaceDataMgrImpl::ShallowCopy(IPipelineClient*, DWORD) {}

void MeshFaceDataMgrImpl::DeepCopy(IPipelineClient*, DWORD) {}

void MeshFaceDataMgrImpl::NewAndCopyChannels(DWORD) {}

void MeshFaceDataMgrImpl::FreeChannels(DWORD, int) {}

void MeshFaceDataMgrImpl::ZeroChannels(DWORD) {}

void MeshFaceDataMgrImpl::AppendAllChannels(IPipelineClient*) {}
