// The host's interface model: ids, the base interface, interface servers
// (objects that keep a list of interfaces), and the pipeline-client interface
// through which extension interfaces follow a mesh's channel operations.
//
// Virtual operations are declared in the order the interfaces define them.
// The ids of the library's own interfaces live in a header of their own; this
// one holds only the ids of the base interfaces.
#pragma once

#include "heap.h"
#include "tab.h"
#include "vorn_types.h"

namespace VornSDK::Detail {

// A pair of 32-bit words naming an interface or a class. `Derived` keeps the
// kinds of id apart: an Interface_ID never compares with a Class_ID.
template <class Derived>
class TwoWordId {
 public:
  constexpr TwoWordId() noexcept = default;
  constexpr TwoWordId(DWORD a, DWORD b) noexcept : a_(a), b_(b) {}

  constexpr DWORD PartA() const noexcept { return a_; }
  constexpr DWORD PartB() const noexcept { return b_; }
  constexpr void SetPartA(DWORD a) noexcept { a_ = a; }
  constexpr void SetPartB(DWORD b) noexcept { b_ = b; }

  friend constexpr bool operator==(const Derived& x, const Derived& y) noexcept {
    return x.a_ == y.a_ && x.b_ == y.b_;
  }
  friend constexpr bool operator!=(const Derived& x, const Derived& y) noexcept { return !(x == y); }
  // Orders by the first word, then the second.
  friend constexpr bool operator<(const Derived& x, const Derived& y) noexcept {
    return x.a_ < y.a_ || (x.a_ == y.a_ && x.b_ < y.b_);
  }

 private:
  DWORD a_ = 0;
  DWORD b_ = 0;
};

}  // namespace VornSDK::Detail

// Identifies an interface; (0, 0) by default.
class Interface_ID : public VornSDK::Detail::TwoWordId<Interface_ID> {
 public:
  using TwoWordId::TwoWordId;
};

// Identifies a class of objects, such as a kind of face-data channel; (0, 0)
// by default.
class Class_ID : public VornSDK::Detail::TwoWordId<Class_ID> {
 public:
  using TwoWordId::TwoWordId;
};

static_assert(sizeof(Interface_ID) == 8 && sizeof(Class_ID) == 8);

// Id of BaseInterface itself.
inline constexpr Interface_ID kBaseInterfaceID{0x00000000, 0x00000001};
// Id of IPipelineClient.
inline constexpr Interface_ID kPipelineClientInterfaceID{0x62383D51, 0x2D0F7D6A};

class BaseInterface;
// Receives notifications about an interface. No interface of this layer
// accepts one (see BaseInterface::RegisterNotifyCallback).
class InterfaceNotifyCallback;

// An object that can be asked for interfaces by id.
class InterfaceServer : public VornHeapOperators {
 public:
  virtual ~InterfaceServer() = default;
  // The interface with that id, or null when the object has none. The
  // default has none.
  virtual BaseInterface* GetInterface(Interface_ID id);
};

// Base of every interface.
class BaseInterface : public InterfaceServer {
 public:
  ~BaseInterface() override = default;
  // Itself for kBaseInterfaceID, else null. Implementations answer their own
  // ids and pass every other id on to their base class.
  BaseInterface* GetInterface(Interface_ID id) override;
  // The id of this interface; kBaseInterfaceID by default.
  virtual Interface_ID GetID();
  // How the interface's lifetime is controlled. 0, the default: not through
  // AcquireInterface/ReleaseInterface; the owner deletes it with
  // DeleteInterface. Other values are defined by the interfaces answering
  // them.
  virtual int LifetimeControl();
  // Registers a callback to be told when the interface goes away. Refused:
  // answers false and keeps nothing.
  virtual bool RegisterNotifyCallback(InterfaceNotifyCallback* cb);
  // Does nothing.
  virtual void UnRegisterNotifyCallback(InterfaceNotifyCallback* cb);
  // Answers this object; counts nothing.
  virtual BaseInterface* AcquireInterface();
  // Does nothing.
  virtual void ReleaseInterface();
  // Disposes of the interface on behalf of its owner: deletes the object by
  // default. Interfaces owned elsewhere override it to do nothing.
  virtual void DeleteInterface();
  // A new copy of the interface for a new owner, or null when it cannot be
  // copied (the default). `remapDir` is passed through for implementations
  // that need it; it may be null.
  virtual BaseInterface* CloneInterface(void* remapDir = nullptr);
};

// An interface server that owns a list of interfaces.
//
// The list owns its entries: the destructor and DeleteAllInterfaces dispose
// of each with its DeleteInterface. Not copyable, because a copy would
// dispose of the same entries twice; a derived class that copies builds its
// own list (for instance from CloneInterface).
class BaseInterfaceServer : public InterfaceServer {
 public:
  BaseInterfaceServer() = default;
  BaseInterfaceServer(const BaseInterfaceServer&) = delete;
  BaseInterfaceServer& operator=(const BaseInterfaceServer&) = delete;
  ~BaseInterfaceServer() override;

  // The first entry, in list order, whose GetID() equals `id`; null when
  // none does. Only searches: it creates nothing and never calls an entry's
  // GetInterface (which may pass the request back to this server).
  BaseInterface* GetInterface(Interface_ID id) override;
  // Number of entries.
  virtual int NumInterfaces() const;
  // Entry i in list order; null when i is outside [0, NumInterfaces()).
  virtual BaseInterface* GetInterfaceAt(int i) const;

  // Appends `bi` to the list, which then owns it. Answers false, adding
  // nothing, for null or an entry already in the list. Throws
  // UtilOutOfMemoryException when the list cannot grow; `bi` then stays the
  // caller's.
  bool AddInterface(BaseInterface* bi);
  // Takes `bi` out of the list without disposing of it; the caller owns it
  // again. Answers false when it was not in the list.
  bool RemoveInterface(BaseInterface* bi);
  // Disposes of every entry with DeleteInterface, in list order, and
  // empties the list. The list is emptied first, so an entry disposed of
  // sees an empty list.
  void DeleteAllInterfaces();

 private:
  Tab<BaseInterface*> interfaces_;
};

// An interface that follows a mesh's channel operations (copying, private
// copies, freeing of channel data). `channels` is a mask of channel bits;
// `from` is the other object's interface of the same kind and may be null,
// which implementations treat as nothing to copy.
class IPipelineClient : public BaseInterface {
 public:
  // Shares the channels of `from` in `channels`.
  virtual void ShallowCopy(IPipelineClient* from, DWORD channels) = 0;
  // Copies the channels of `from` in `channels` into storage of its own.
  virtual void DeepCopy(IPipelineClient* from, DWORD channels) = 0;
  // Gives the channels in `channels` storage of their own, copying what
  // they share.
  virtual void NewAndCopyChannels(DWORD channels) = 0;
  // Frees the channels in `channels`. `zeroOthers` non-zero also forgets
  // the channels outside the mask without freeing them (they may be shared).
  virtual void FreeChannels(DWORD channels, int zeroOthers) = 0;
  // Forgets the channels in `channels` without freeing them (they may be
  // shared).
  virtual void ZeroChannels(DWORD channels) = 0;
  // Appends the data of `from` to its own, as when meshes are combined.
  virtual void AppendAllChannels(IPipelineClient* from) = 0;
};
