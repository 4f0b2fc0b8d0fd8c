// The extension interfaces of a mesh: the factory behind Mesh::GetInterface,
// and the mesh's own version and cached-bounding-box interfaces.
#include <atomic>
#include <new>

#include "backface_wireframe.h"
#include "face_data.h"
#include "hardware_mesh.h"
#include "heap.h"
#include "mesh.h"
#include "mesh_display.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_validator.h"
#include "mesh_velocity.h"
#include "selection_converter.h"

// ---- MeshVersion --------------------------------------------------------------

MeshVersion::~MeshVersion() = default;

BaseInterface* MeshVersion::GetInterface(Interface_ID id) {
  if (id == MESH_VERSION_INTERFACE_ID) return this;
  return BaseInterface::GetInterface(id);
}

BaseInterface* MeshVersion::CloneInterface(void*) { return new MeshVersion(version); }

// ---- CachedBoundingBoxInterface ---------------------------------------------------

CachedBoundingBoxInterface::CachedBoundingBoxInterface(const CachedBoundingBoxInterface& other)
    : BaseInterface(), valid(other.valid), tm(other.tm), box(other.box) {}

CachedBoundingBoxInterface& CachedBoundingBoxInterface::operator=(const CachedBoundingBoxInterface& other) {
  valid = other.valid;
  tm = other.tm;
  box = other.box;
  return *this;
}

CachedBoundingBoxInterface::~CachedBoundingBoxInterface() = default;

BaseInterface* CachedBoundingBoxInterface::GetInterface(Interface_ID id) {
  if (id == CACHED_BOUNDING_BOX_INTERFACE_ID) return this;
  return BaseInterface::GetInterface(id);
}

BaseInterface* CachedBoundingBoxInterface::CloneInterface(void*) { return new CachedBoundingBoxInterface(*this); }

// ---- Mesh::GetInterface -------------------------------------------------------------

namespace {

// Whether the out-of-memory warning of the validator and of the velocity
// entry has been delivered; each is shown until it once answers true.
std::atomic<bool> gValidatorWarningShown{false};
std::atomic<bool> gVelocityWarningShown{false};

BaseInterface* WarnOutOfMemoryOnce(std::atomic<bool>& shown) {
  if (!shown.load(std::memory_order_relaxed)) {
    if (UtilityInterface::DisplayOutOfMemoryWarning()) shown.store(true, std::memory_order_relaxed);
  }
  return nullptr;
}

// Puts `answer` (a part of the new `object`) into the mesh's list. When the
// list cannot grow the object is destroyed before the failure goes on, so
// nothing leaks.
template <class T>
void AdoptOrDestroy(Mesh& mesh, T* object, BaseInterface* answer) {
  try {
    mesh.AddInterface(answer);
  } catch (...) {
    delete object;
    throw;
  }
}

// Entries whose list entry is the new object's answer to `askId`: the
// answer is appended and the list searched again for `id`. An object that
// does not answer is destroyed, and the request gets null.
template <class T>
BaseInterface* AdoptAnswer(Mesh& mesh, T* object, Interface_ID askId, Interface_ID id) {
  BaseInterface* answer = object->GetInterface(askId);
  if (answer == nullptr) {
    delete object;
    return nullptr;
  }
  AdoptOrDestroy(mesh, object, answer);
  return mesh.BaseInterfaceServer::GetInterface(id);
}

// Entries whose list entry is `entry` itself, a part of `object`.
template <class T>
BaseInterface* Adopt(Mesh& mesh, T* object, BaseInterface* entry) {
  AdoptOrDestroy(mesh, object, entry);
  return entry;
}

}  // namespace

BaseInterface* Mesh::GetInterface(Interface_ID id) {
  if (id == MESH_DISPLAY_INTERFACE_ALIAS_ID) id = MESH_DISPLAY_INTERFACE_ID;

  if (BaseInterface* found = BaseInterfaceServer::GetInterface(id)) {
    // A velocity interface may have arrived as a clone without an owner.
    if (id == MESH_VELOCITY_INTERFACE_ID) {
      if (auto* velocity = dynamic_cast<MeshVelocity*>(found)) velocity->SetOwnerMesh(this);
    }
    return found;
  }
  // A mesh being destroyed has emptied its list; an interface made now
  // would outlive the list that owns it.
  if (destroying_) return nullptr;

  if (id == HARDWARE_MESH_INTERFACE_ID) return AdoptAnswer(*this, new HardwareMesh(this), id, id);
  if (id == MESH_SELECTION_CONVERTER_INTERFACE_ID) return AdoptAnswer(*this, new MeshSelectionConverter, id, id);
  if (id == MESH_NORMAL_SPEC_INTERFACE_ID) {
    auto* spec = new MeshNormalSpec;
    spec->parent = this;
    return AdoptAnswer(*this, spec, id, id);
  }
  if (id == FACEDATAMGR_INTERFACE_ID) return AdoptAnswer(*this, new MeshFaceDataMgrImpl, kBaseInterfaceID, id);
  if (id == MESH_DISPLAY_INTERFACE_ID) {
    auto* display = new VornGraphics::IMeshInternal(this);
    return Adopt(*this, display, display);
  }
  if (id == MESH_BACKFACE_WIREFRAME_INTERFACE_ID) {
    auto* utility = new VornGraphics::BackfaceWireframe::IMeshBackfaceWireframeUtility(this);
    return Adopt(*this, utility, utility);
  }
  if (id == MESH_VALIDATOR_INTERFACE_ID) {
    try {
      auto* validator = new MeshDiagnostics::IMeshValidator(this);
      return Adopt(*this, validator, static_cast<BaseInterface*>(validator));
    } catch (const std::bad_alloc&) {
      return WarnOutOfMemoryOnce(gValidatorWarningShown);
    }
  }
  if (id == MESH_VELOCITY_INTERFACE_ID) {
    try {
      auto* velocity = new MeshVelocity;
      velocity->SetOwnerMesh(this);
      return Adopt(*this, velocity, velocity);
    } catch (const std::bad_alloc&) {
      return WarnOutOfMemoryOnce(gVelocityWarningShown);
    }
  }
  if (id == MESH_VERSION_INTERFACE_ID) {
    auto* version = new MeshVersion;
    return Adopt(*this, version, version);
  }
  if (id == CACHED_BOUNDING_BOX_INTERFACE_ID) {
    auto* box = new CachedBoundingBoxInterface;
    return Adopt(*this, box, box);
  }
  return nullptr;
}
