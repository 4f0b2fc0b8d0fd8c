/*
 * Supplies default interface behaviour and a server that owns a list of interface pointers.
 * AddInterface puts entries in, and lookups compare their ids. They leave undisposed through
 * RemoveInterface, or through DeleteAllInterfaces, which the destructor also runs.
 */
#include "interfaces.h"

#include <utility>

BaseInterface* InterfaceServer::GetInterface(Interface_ID) { return nullptr; }

BaseInterface* BaseInterface::GetInterface(Interface_ID id) { return id == kBaseInterfaceID ? this : nullptr; }

Interface_ID BaseInterface::GetID() { return kBaseInterfaceID; }

int BaseInterface::LifetimeControl() { return 0; }

bool BaseInterface::RegisterNotifyCallback(InterfaceNotifyCallback*) { return false; }

void BaseInterface::UnRegisterNotifyCallback(InterfaceNotifyCallback*) {}

BaseInterface* BaseInterface::AcquireInterface() { return this; }

void BaseInterface::ReleaseInterface() {}

// The virtual destructor makes this destroy the whole derived object, which must come from new; no
// caller may touch it afterwards.
void BaseInterface::DeleteInterface() { delete this; }

BaseInterface* BaseInterface::CloneInterface(void*) { return nullptr; }

// The derived part is already gone here, so entries calling back reach this class's virtual
// functions.
BaseInterfaceServer::~BaseInterfaceServer() { DeleteAllInterfaces(); }

BaseInterface* BaseInterfaceServer::GetInterface(Interface_ID id) {
  const int n = interfaces_.Count();
  for (int i = 0; i < n; ++i) {
    BaseInterface* bi = interfaces_[i];
    // Two different entries may share an id, since AddInterface compares pointers only; the one
    // added earlier wins.
    if (bi->GetID() == id) return bi;
  }
  return nullptr;
}

int BaseInterfaceServer::NumInterfaces() const { return interfaces_.Count(); }

BaseInterface* BaseInterfaceServer::GetInterfaceAt(int i) const {
  if (i < 0 || i >= interfaces_.Count()) return nullptr;
  return interfaces_[i];
}

bool BaseInterfaceServer::AddInterface(BaseInterface* bi) {
  if (bi == nullptr) return false;
  // A duplicate would be disposed of twice.
  const int n = interfaces_.Count();
  for (int i = 0; i < n; ++i) {
    if (interfaces_[i] == bi) return false;
  }
  interfaces_.Append(1, &bi);
  return true;
}

bool BaseInterfaceServer::RemoveInterface(BaseInterface* bi) {
  if (bi == nullptr) return false;
  const int n = interfaces_.Count();
  for (int i = 0; i < n; ++i) {
    if (interfaces_[i] == bi) {
      // One removal is enough, because AddInterface keeps each pointer unique.
      interfaces_.Delete(i, 1);
      return true;
    }
  }
  return false;
}

void BaseInterfaceServer::DeleteAllInterfaces() {
  // Detached first: an entry's DeleteInterface may reach back into this
  // server (search it, add or remove entries) while the loop runs.
  Tab<BaseInterface*> entries(std::move(interfaces_));
  interfaces_.Init();
  const int n = entries.Count();
  // Entries added meanwhile go into interfaces_, so this loop does not dispose of them.
  for (int i = 0; i < n; ++i) entries[i]->DeleteInterface();
}
