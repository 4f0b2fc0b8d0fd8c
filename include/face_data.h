// Face-data channels: per-face data that plug-ins attach to a mesh, and the
// mesh's face-data channel manager that keeps them in step with the faces.
//
// The channels are host objects (IFaceDataChannel) supplied by plug-ins; each
// holds one value per face and is named by a Class_ID. The manager,
// MeshFaceDataMgrImpl, is one of the mesh's extension interfaces
// (FACEDATAMGR_INTERFACE_ID). The mesh tells the channels about face
// operations by enumerating them with one of the manager's callbacks: a new
// face count (MeshSetNumFacesCB), a deleted face set (DeleteFaceDataSetCB),
// faces a delta created (MeshDeltaFaceCreatesCB), and copies between
// managers (CopyFaceDataCB). As a pipeline client the manager follows the
// mesh's topology channel.
//
// Mesh::GetInterface(FACEDATAMGR_INTERFACE_ID) answers the manager's
// IFaceDataMgr part; reach it with static_cast<IFaceDataMgr*>, or with
// dynamic_cast for the implementation.
#pragma once

#include <cstddef>

#include "bitarray.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;

// ---- host interfaces ------------------------------------------------------------

// One plug-in's per-face data. Virtual operations after the InterfaceServer
// ones (destructor, GetInterface), in the host's order; the host interface
// has further operations that plug-ins use among themselves and the library
// never calls, so they are not declared here. Face indices are the mesh's.
class IFaceDataChannel : public InterfaceServer {
 public:
  // The kind of data the channel holds; a manager holds one channel per id.
  virtual Class_ID GetChannelID() const = 0;
  // The number of faces the channel holds values for.
  virtual DWORD NumFaces() const = 0;
  // Releases the channel (its owner calls this instead of delete).
  virtual void Destroy() = 0;
  // Inserts `num` faces before face `at`. Non-zero on success.
  virtual BOOL FacesCreated(DWORD at, DWORD num) = 0;
  // Removes the faces [from, from + num). Non-zero on success.
  virtual BOOL FacesDeleted(DWORD from, DWORD num) = 0;
  // Removes the faces whose bit is set in `set`; the others move down in
  // order. Non-zero on success.
  virtual BOOL DeleteFaceSet(const BitArray& set) = 0;
  // Removes every face. Non-zero on success.
  virtual BOOL RemoveAllFaces() = 0;
  // Copies the value of face `from` to face `to`. Non-zero on success.
  virtual BOOL CopyFace(DWORD from, DWORD to) = 0;
  // A new channel holding a copy of this one's data, or null when it cannot
  // be made. The caller owns it.
  virtual IFaceDataChannel* CloneChannel() = 0;
  // Appends the faces of `other` (a channel of the same id; may be null) to
  // this one's. True on success.
  virtual bool AppendChannel(const IFaceDataChannel* other) = 0;
};

// A callback for IFaceDataMgr::EnumFaceDataChans.
class IFaceDataChannelsEnumCallBack {
 public:
  virtual ~IFaceDataChannelsEnumCallBack() = default;
  // Called once per channel with the `data` given to the enumeration;
  // answering 0 stops the enumeration.
  virtual BOOL Proc(IFaceDataChannel* channel, void* data) = 0;
};

// The host's face-data manager interface. Results are bool-like ints.
class IFaceDataMgr : public BaseInterface {
 public:
  Interface_ID GetID() override { return FACEDATAMGR_INTERFACE_ID; }

  // The number of channels.
  virtual ULONG NumFaceDataChans() const = 0;
  // The first channel with id `id`, or null.
  virtual IFaceDataChannel* GetFaceDataChan(const Class_ID& id) const = 0;
  // Adds `channel`, which the manager then owns. FALSE (the caller keeps
  // it) for null or when a channel with its id is already there.
  virtual BOOL AddFaceDataChan(IFaceDataChannel* channel) = 0;
  // Removes and releases the channel with id `id`; FALSE when there is none.
  virtual BOOL RemoveFaceDataChan(const Class_ID& id) = 0;
  // Appends the faces of `channel` (not taken over) to the own channel of
  // its id; FALSE for null, without such a channel, or when the append
  // fails.
  virtual BOOL AppendFaceDataChan(const IFaceDataChannel* channel) = 0;
  // Copies every channel of `from` into this manager: appended to an own
  // channel of the same id, else added as a clone. FALSE for null.
  virtual BOOL CopyFaceDataChans(const IFaceDataMgr* from) = 0;
  // Removes and releases every channel.
  virtual void RemoveAllFaceDataChans() = 0;
  // Calls cb.Proc(channel, data) for each channel in order. FALSE as soon
  // as a call answers 0; TRUE otherwise, also without channels.
  virtual BOOL EnumFaceDataChans(IFaceDataChannelsEnumCallBack& cb, void* data) const = 0;
  // Two operations of the host interface that this library does not
  // provide; they do nothing and answer 0.
  virtual int ReservedOperation1() = 0;
  virtual int ReservedOperation2() = 0;
};

namespace VornMeshDetail {

// The pipeline-client part of the face-data manager, which names itself by
// the pipeline-client id; everything else it forwards to the manager.
class FaceDataPipelinePart : public IPipelineClient {
 public:
  Interface_ID GetID() override { return kPipelineClientInterfaceID; }
};

}  // namespace VornMeshDetail

// ---- the manager ------------------------------------------------------------------

// The face-data channel manager of a mesh.
//
// Channel objects can be shared with other managers after ShallowCopy. A
// shared channel is released, not destroyed: the manager that lets go of it
// last destroys it, whichever it is, so no order of copying, zeroing and
// destroying managers frees a channel that another still holds. The mesh's
// contract still holds for writes: a mesh that shares channels asks for
// private copies (NewAndCopyChannels) before it changes its faces.
//
// Not synchronised: used from the thread that works on the mesh.
class MeshFaceDataMgrImpl : public IFaceDataMgr, public VornMeshDetail::FaceDataPipelinePart {
 public:
  using IFaceDataMgr::operator new;
  using IFaceDataMgr::operator delete;
  // The manager's id; the pipeline-client part answers its own.
  using IFaceDataMgr::GetID;

  // A manager without channels.
  MeshFaceDataMgrImpl() = default;
  // Releases every channel.
  ~MeshFaceDataMgrImpl() override;
  MeshFaceDataMgrImpl(const MeshFaceDataMgrImpl&) = delete;
  MeshFaceDataMgrImpl& operator=(const MeshFaceDataMgrImpl&) = delete;

  // ---- BaseInterface (both parts) ----
  // The IFaceDataMgr part for its own id and for kBaseInterfaceID, the
  // pipeline-client part for kPipelineClientInterfaceID; null otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  // 1: the manager's lifetime is controlled by its owner's list.
  int LifetimeControl() override { return 1; }
  // Deletes the manager.
  void DeleteInterface() override { delete this; }
  // A new manager holding copies of this one's channels (CopyFaceDataChans),
  // as its answer to kBaseInterfaceID. Throws UtilOutOfMemoryException
  // when it cannot be made.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // ---- IFaceDataMgr ----
  ULONG NumFaceDataChans() const override;
  IFaceDataChannel* GetFaceDataChan(const Class_ID& id) const override;
  // Throws UtilOutOfMemoryException when the list cannot grow; the channel
  // then stays the caller's.
  BOOL AddFaceDataChan(IFaceDataChannel* channel) override;
  BOOL RemoveFaceDataChan(const Class_ID& id) override;
  BOOL AppendFaceDataChan(const IFaceDataChannel* channel) override;
  // Enumerates `from` with a CopyFaceDataCB aimed at this manager; TRUE
  // whatever the channels answer (the enumeration stops at the first
  // channel that could not be copied). Throws UtilOutOfMemoryException when
  // the list cannot grow.
  BOOL CopyFaceDataChans(const IFaceDataMgr* from) override;
  void RemoveAllFaceDataChans() override;
  BOOL EnumFaceDataChans(IFaceDataChannelsEnumCallBack& cb, void* data) const override;
  int ReservedOperation1() override { return 0; }
  int ReservedOperation2() override { return 0; }

  // ---- IPipelineClient (topology channel only) ----
  // `from` is the other mesh's manager (its pipeline-client part); null,
  // this manager or another kind of client copies nothing. ShallowCopy,
  // DeepCopy, NewAndCopyChannels and AppendAllChannels throw
  // UtilOutOfMemoryException when the list cannot grow (ShallowCopy then
  // changes nothing; the others keep what they did so far, each channel
  // held once).
  // Topology: drops this manager's channels and shares from's.
  void ShallowCopy(IPipelineClient* from, DWORD channels) override;
  // Topology: drops this manager's channels and adds a clone of each of
  // from's, in order (a channel that cannot be cloned is left out).
  void DeepCopy(IPipelineClient* from, DWORD channels) override;
  // Topology: every shared channel is replaced by a private clone (a
  // channel that cannot be cloned is dropped, with a debug message);
  // channels this manager alone holds stay as they are.
  void NewAndCopyChannels(DWORD channels) override;
  // Topology: RemoveAllFaceDataChans. Otherwise, with zeroOthers non-zero,
  // the channels are dropped as by ZeroChannels.
  void FreeChannels(DWORD channels, int zeroOthers) override;
  // Topology: every channel is dropped; a shared one stays alive for the
  // manager it is shared with, one held by no other manager is destroyed.
  void ZeroChannels(DWORD channels) override;
  // For each channel of `from`, in order: appended to the own channel of its
  // id, else added as a clone.
  void AppendAllChannels(IPipelineClient* from) override;

  // ---- callbacks of the mesh's face operations ----
  // Every Proc answers 0 at once when `channel` or `data` is null.

  // The face count of a mesh is about to change. `data` is the Mesh*, whose
  // numFaces is still the old count. A channel that already holds newCount
  // faces is left alone (answer 1). Otherwise, with keep, faces are created
  // at the old end or deleted from newCount on; without keep, the channel is
  // emptied and newCount faces are created. Answers 1 when the last channel
  // call succeeded, else 0.
  class MeshSetNumFacesCB : public IFaceDataChannelsEnumCallBack {
   public:
    MeshSetNumFacesCB(DWORD count, bool keepFaces) : newCount(count), keep(keepFaces) {}
    BOOL Proc(IFaceDataChannel* channel, void* data) override;
    DWORD newCount;
    bool keep;
  };

  // A face set is being deleted. `data` is the BitArray* of the deleted
  // faces; answers the channel's DeleteFaceSet.
  class DeleteFaceDataSetCB : public IFaceDataChannelsEnumCallBack {
   public:
    BOOL Proc(IFaceDataChannel* channel, void* data) override;
  };

  // The created faces of a delta as MeshDeltaFaceCreatesCB reads them:
  // `count` records `stride` bytes apart from `records`, each beginning with
  // its 32-bit source face (UNDEFINED for none), as the delta's created-face
  // table lays them out.
  struct CreatedFaceSources {
    const void* records = nullptr;
    int count = 0;
    std::size_t stride = sizeof(DWORD);
  };

  // A delta wrote its created faces from face firstNew on. `data` is a
  // CreatedFaceSources*: created face k with a source face s copies s's
  // value to face firstNew + k. Answers 1.
  class MeshDeltaFaceCreatesCB : public IFaceDataChannelsEnumCallBack {
   public:
    explicit MeshDeltaFaceCreatesCB(DWORD first) : firstNew(first) {}
    BOOL Proc(IFaceDataChannel* channel, void* data) override;
    DWORD firstNew;
  };

  // Copies channels into another manager. `data` is the receiving
  // IFaceDataMgr* (converted to void* from that type): the channel is
  // appended to the receiver's channel of its id, else a clone of it is
  // added. Answers the receiver's answer.
  class CopyFaceDataCB : public IFaceDataChannelsEnumCallBack {
   public:
    BOOL Proc(IFaceDataChannel* channel, void* data) override;
  };

 private:
  // How many managers hold a channel.
  struct ShareCount;
  struct ChannelEntry {
    IFaceDataChannel* channel;
    ShareCount* share;
  };

  // The manager `from` stands for, or null.
  static MeshFaceDataMgrImpl* ManagerOf(IPipelineClient* from);
  // Index of the first channel with `id`, or -1.
  int Find(const Class_ID& id) const;
  // Appends a channel held by this manager alone. Throws
  // UtilOutOfMemoryException; the channel then stays the caller's.
  void AppendOwned(IFaceDataChannel* channel);
  // Lets go of the channel of `entry`: destroys it when no other manager
  // holds it.
  static void Release(const ChannelEntry& entry) noexcept;
  // Releases every channel and empties the list.
  void ReleaseAll() noexcept;
  // Adds a clone of `channel`; false (nothing added) when none can be made
  // or it cannot be added.
  bool AddClone(IFaceDataChannel* channel);

  // The channels in the order they were added.
  Tab<ChannelEntry> channels_;
};
