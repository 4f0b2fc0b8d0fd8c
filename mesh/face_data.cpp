// The face-data channel manager: the channel list, the pipeline-client
// operations and the callbacks through which the mesh's face operations
// reach the channels.
//
// Channels are plug-in objects with no reference count of their own, yet
// ShallowCopy puts one channel into two managers. Each list entry therefore
// carries a count of the managers holding its channel, shared by all of
// them; a manager releases a channel instead of destroying it, and the last
// release destroys it. Without that, whichever manager went first would
// destroy a channel the other still uses.
#include "face_data.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "debug_print.h"
#include "heap.h"
#include "mesh.h"

struct MeshFaceDataMgrImpl::ShareCount : VornHeapOperators {
  std::atomic<int> refs{1};
};

MeshFaceDataMgrImpl::~MeshFaceDataMgrImpl() { ReleaseAll(); }

// ---- list bookkeeping ------------------------------------------------------------

MeshFaceDataMgrImpl* MeshFaceDataMgrImpl::ManagerOf(IPipelineClient* from) {
  return dynamic_cast<MeshFaceDataMgrImpl*>(from);
}

int MeshFaceDataMgrImpl::Find(const Class_ID& id) const {
  const int n = channels_.Count();
  for (int i = 0; i < n; ++i) {
    if (channels_[i].channel->GetChannelID() == id) return i;
  }
  return -1;
}

void MeshFaceDataMgrImpl::AppendOwned(IFaceDataChannel* channel) {
  ShareCount* share = new ShareCount;
  ChannelEntry entry{channel, share};
  try {
    // A little room ahead: channels are few, but often added one by one.
    channels_.Append(1, &entry, 4);
  } catch (...) {
    delete share;
    throw;
  }
}

void MeshFaceDataMgrImpl::Release(const ChannelEntry& entry) noexcept {
  if (entry.share->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete entry.share;
    entry.channel->Destroy();
  }
}

void MeshFaceDataMgrImpl::ReleaseAll() noexcept {
  // The list is emptied before the channels hear of it, so that a channel's
  // Destroy that reaches this manager sees an empty list.
  Tab<ChannelEntry> old = std::move(channels_);
  const int n = old.Count();
  for (int i = 0; i < n; ++i) Release(old[i]);
}

bool MeshFaceDataMgrImpl::AddClone(IFaceDataChannel* channel) {
  IFaceDataChannel* clone = channel->CloneChannel();
  if (clone == nullptr) return false;
  BOOL added = FALSE;
  try {
    added = AddFaceDataChan(clone);
  } catch (...) {
    clone->Destroy();
    throw;
  }
  if (!added) clone->Destroy();
  return added != FALSE;
}

// ---- BaseInterface ----------------------------------------------------------------------

BaseInterface* MeshFaceDataMgrImpl::GetInterface(Interface_ID id) {
  if (id == FACEDATAMGR_INTERFACE_ID) return static_cast<IFaceDataMgr*>(this);
  if (id == kPipelineClientInterfaceID) return static_cast<IPipelineClient*>(this);
  // kBaseInterfaceID: the IFaceDataMgr part, which the mesh's list holds.
  return IFaceDataMgr::GetInterface(id);
}

BaseInterface* MeshFaceDataMgrImpl::CloneInterface(void*) {
  MeshFaceDataMgrImpl* clone = new MeshFaceDataMgrImpl;
  try {
    clone->CopyFaceDataChans(this);
  } catch (...) {
    delete clone;
    throw;
  }
  return clone->GetInterface(kBaseInterfaceID);
}

// ---- IFaceDataMgr --------------------------------------------------------------------------

ULONG MeshFaceDataMgrImpl::NumFaceDataChans() const { return static_cast<ULONG>(channels_.Count()); }

IFaceDataChannel* MeshFaceDataMgrImpl::GetFaceDataChan(const Class_ID& id) const {
  const int i = Find(id);
  return i < 0 ? nullptr : channels_[i].channel;
}

BOOL MeshFaceDataMgrImpl::AddFaceDataChan(IFaceDataChannel* channel) {
  if (channel == nullptr || Find(channel->GetChannelID()) >= 0) return FALSE;
  AppendOwned(channel);
  return TRUE;
}

BOOL MeshFaceDataMgrImpl::RemoveFaceDataChan(const Class_ID& id) {
  const int i = Find(id);
  if (i < 0) return FALSE;
  const ChannelEntry entry = channels_[i];
  channels_.Delete(i, 1);
  Release(entry);
  return TRUE;
}

BOOL MeshFaceDataMgrImpl::AppendFaceDataChan(const IFaceDataChannel* channel) {
  if (channel == nullptr) return FALSE;
  const int i = Find(channel->GetChannelID());
  if (i < 0) return FALSE;
  return channels_[i].channel->AppendChannel(channel) ? TRUE : FALSE;
}

BOOL MeshFaceDataMgrImpl::CopyFaceDataChans(const IFaceDataMgr* from) {
  if (from == nullptr) return FALSE;
  CopyFaceDataCB copy;
  from->EnumFaceDataChans(copy, static_cast<void*>(static_cast<IFaceDataMgr*>(this)));
  return TRUE;
}

void MeshFaceDataMgrImpl::RemoveAllFaceDataChans() { ReleaseAll(); }

BOOL MeshFaceDataMgrImpl::EnumFaceDataChans(IFaceDataChannelsEnumCallBack& cb, void* data) const {
  // The count is read on every step: a callback may add to or take from
  // this manager's list.
  for (int i = 0; i < channels_.Count(); ++i) {
    if (!cb.Proc(channels_[i].channel, data)) return FALSE;
  }
  return TRUE;
}

// ---- IPipelineClient ------------------------------------------------------------------------

void MeshFaceDataMgrImpl::ShallowCopy(IPipelineClient* from, DWORD channels) {
  if (!(channels & MeshChannelTopo)) return;
  MeshFaceDataMgrImpl* source = ManagerOf(from);
  if (source == nullptr || source == this) return;
  // The shared list is built first, so that running out of memory changes
  // nothing; taking the references cannot fail.
  Tab<ChannelEntry> shared(source->channels_);
  const int n = shared.Count();
  for (int i = 0; i < n; ++i) shared[i].share->refs.fetch_add(1, std::memory_order_relaxed);
  ReleaseAll();
  channels_ = std::move(shared);
}

void MeshFaceDataMgrImpl::DeepCopy(IPipelineClient* from, DWORD channels) {
  if (!(channels & MeshChannelTopo)) return;
  MeshFaceDataMgrImpl* source = ManagerOf(from);
  if (source == nullptr || source == this) return;
  RemoveAllFaceDataChans();
  for (int i = 0; i < source->channels_.Count(); ++i) {
    IFaceDataChannel* clone = source->channels_[i].channel->CloneChannel();
    if (clone == nullptr) continue;
    try {
      AppendOwned(clone);
    } catch (...) {
      clone->Destroy();
      throw;
    }
  }
}

void MeshFaceDataMgrImpl::NewAndCopyChannels(DWORD channels) {
  if (!(channels & MeshChannelTopo)) return;
  for (int i = 0; i < channels_.Count();) {
    const ChannelEntry old = channels_[i];
    if (old.share->refs.load(std::memory_order_acquire) == 1) {
      ++i;  // already private
      continue;
    }
    // The count is released if the clone throws (running out of storage).
    std::unique_ptr<ShareCount> share(new ShareCount);
    IFaceDataChannel* clone = old.channel->CloneChannel();
    if (clone == nullptr) {
      // A channel still shared would be written through this mesh; it is
      // better dropped here than left to change the other mesh's data.
      DebugPrint("MeshFaceDataMgrImpl::NewAndCopyChannels: a shared face-data channel could not be cloned and was "
                 "dropped\n");
      channels_.Delete(i, 1);
      Release(old);
      continue;
    }
    channels_[i] = ChannelEntry{clone, share.release()};
    Release(old);
    ++i;
  }
}

void MeshFaceDataMgrImpl::FreeChannels(DWORD channels, int zeroOthers) {
  if (channels & MeshChannelTopo) {
    RemoveAllFaceDataChans();
  } else if (zeroOthers) {
    ReleaseAll();
  }
}

void MeshFaceDataMgrImpl::ZeroChannels(DWORD channels) {
  if (channels & MeshChannelTopo) ReleaseAll();
}

void MeshFaceDataMgrImpl::AppendAllChannels(IPipelineClient* from) {
  MeshFaceDataMgrImpl* source = ManagerOf(from);
  if (source == nullptr) return;
  // When `from` is this manager every id is already there, so the list does
  // not grow under the loop.
  const int n = source->channels_.Count();
  for (int i = 0; i < n; ++i) {
    IFaceDataChannel* c = source->channels_[i].channel;
    const int own = Find(c->GetChannelID());
    if (own >= 0) {
      channels_[own].channel->AppendChannel(c);
    } else {
      AddClone(c);
    }
  }
}

// ---- callbacks --------------------------------------------------------------------------------

BOOL MeshFaceDataMgrImpl::MeshSetNumFacesCB::Proc(IFaceDataChannel* channel, void* data) {
  if (channel == nullptr || data == nullptr) return 0;
  const Mesh* mesh = static_cast<const Mesh*>(data);
  if (channel->NumFaces() == newCount) return 1;
  const int old = mesh->numFaces;
  BOOL result;
  if (keep) {
    if (static_cast<int>(newCount) >= old) {
      result = channel->FacesCreated(static_cast<DWORD>(old), newCount - static_cast<DWORD>(old));
    } else {
      result = channel->FacesDeleted(newCount, static_cast<DWORD>(old) - newCount);
    }
  } else {
    channel->RemoveAllFaces();
    result = channel->FacesCreated(0, newCount);
  }
  return result ? 1 : 0;
}

BOOL MeshFaceDataMgrImpl::DeleteFaceDataSetCB::Proc(IFaceDataChannel* channel, void* data) {
  if (channel == nullptr || data == nullptr) return 0;
  return channel->DeleteFaceSet(*static_cast<const BitArray*>(data));
}

BOOL MeshFaceDataMgrImpl::MeshDeltaFaceCreatesCB::Proc(IFaceDataChannel* channel, void* data) {
  if (channel == nullptr || data == nullptr) return 0;
  const auto* created = static_cast<const CreatedFaceSources*>(data);
  const auto* bytes = static_cast<const unsigned char*>(created->records);
  if (bytes == nullptr) return 1;
  for (int k = 0; k < created->count; ++k) {
    DWORD source;
    std::memcpy(&source, bytes + static_cast<std::size_t>(k) * created->stride, sizeof source);
    if (source != UNDEFINED) channel->CopyFace(source, firstNew + static_cast<DWORD>(k));
  }
  return 1;
}

BOOL MeshFaceDataMgrImpl::CopyFaceDataCB::Proc(IFaceDataChannel* channel, void* data) {
  if (channel == nullptr || data == nullptr) return 0;
  IFaceDataMgr* receiver = static_cast<IFaceDataMgr*>(data);
  if (receiver->GetFaceDataChan(channel->GetChannelID()) != nullptr) return receiver->AppendFaceDataChan(channel);
  IFaceDataChannel* clone = channel->CloneChannel();
  if (clone == nullptr) return 0;
  BOOL added = FALSE;
  try {
    added = receiver->AddFaceDataChan(clone);
  } catch (...) {
    clone->Destroy();
    throw;
  }
  // A refused clone is still ours to release.
  if (!added) clone->Destroy();
  return added;
}
