// Construction, initialisation, destruction and copying of a Mesh, and the
// channel release operations.
//
// Copies share and writes never copy: ShallowCopy leaves blocks shared
// between the two meshes; operator= and DeepCopy share and at once replace
// the blocks by private copies, so nothing stays shared. The hidden maps -1
// and -2 live in the mesh itself, not in blocks, and are never shared: a
// mesh always owns their arrays, so that no two meshes free the same array.
#include <new>

#include "face_data.h"
#include "hardware_mesh.h"
#include "legacy_display/mesh_helper_thread.h"
#include "legacy_display_object.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/record_arrays.h"
#include "mesh_display.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_strips.h"
#include "mesh_validator.h"
#include "normal_generator.h"
#include "space_accel.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::ForEachPipelineClient;
using VornMeshDetail::FreeArrayAndNull;
using VornMeshDetail::PipelineClientOf;

namespace {

// Whether map `map` counts as switched on in a mesh of `meshFaces` faces: its
// flag is set and, when the mesh has faces, it has a face array.
bool MapSupported(const MeshMap& map, int meshFaces) {
  if ((map.flags & MeshMapSupported) == 0) return false;
  return meshFaces == 0 || map.faces != nullptr;
}

// Makes `dst` a private copy of `src` when `src` is switched on, and
// switches `dst` off (arrays released) otherwise.
void CopyHiddenMap(MeshMap& dst, const MeshMap& src, int srcMeshFaces) {
  if (MapSupported(src, srcMeshFaces)) {
    dst = src;
  } else {
    dst.Clear();
  }
}

template <class Record>
Tab<Record*>* CopyRecordList(const Tab<Record*>& from) {
  auto* list = new Tab<Record*>;
  try {
    const int n = from.Count();
    for (int i = 0; i < n; ++i) {
      if (from[i] == nullptr) continue;
      Record* copy = new Record(*from[i]);
      try {
        list->Append(1, &copy);
      } catch (...) {
        delete copy;
        throw;
      }
    }
  } catch (...) {
    for (int i = 0; i < list->Count(); ++i) delete (*list)[i];
    delete list;
    throw;
  }
  return list;
}

// Copies the display state of `from` into `to`'s display interface. The
// source's interface is only looked up: a display that never existed has no
// state to copy, and making one on a source that other threads may be
// copying from at the same time would race on its interface list. The
// destination's is made when missing, so that it can take the state.
void CopyDisplayState(Mesh& to, const Mesh& from, bool deep) {
  using Display = VornGraphics::IMesh_IMNMeshInternalCommon;
  Display* fromDisplay = FindInterface<Display>(from, MESH_DISPLAY_INTERFACE_ID);
  if (fromDisplay == nullptr) return;
  auto* display = dynamic_cast<Display*>(to.GetInterface(MESH_DISPLAY_INTERFACE_ID));
  if (display == nullptr) return;
  if (deep) {
    display->DeepCopy(*fromDisplay);
  } else {
    display->ShallowCopy(*fromDisplay);
  }
}

// Forgets a pending per-vertex update before the vertices are replaced
// whole. While it is pending, InvalidateGeomCache keeps the normals, display
// caches and bounding box, which would then describe the old vertices; and
// its moved-vertex marks name vertices of another array. The marks are
// cleared only in a block of this mesh's own: in a block it shares, they are
// the other mesh's.
void ForgetPendingVertexUpdate(Mesh& mesh) {
  mesh.meshFlags &= ~MeshFlagPartialNormalUpdate;
  int32_t* flags = mesh.vertFlags;
  if (flags == nullptr || mesh.channelContainer.IsShared(MeshChannelGeom)) return;
  const int nv = mesh.numVerts;
  for (int v = 0; v < nv; ++v) flags[v] &= ~VertFlagRenderNormalInvalid;
}

// Brings every face-data channel of `faceData` to 0 faces. A channel shared
// with another mesh is first replaced by a private clone, so that the other
// mesh keeps its values. A channel that refuses reports to its plug-in.
void EmptyFaceDataChannels(Mesh& mesh, MeshFaceDataMgrImpl& faceData) {
  faceData.NewAndCopyChannels(MeshChannelTopo);
  MeshFaceDataMgrImpl::MeshSetNumFacesCB toNone(0, false);
  faceData.EnumFaceDataChans(toNone, &mesh);
}

}  // namespace

// ---- construction and destruction ---------------------------------------------

// The flat render normals and the generated texture coordinates are heap
// arrays the mesh owns outright; every reset path drops them the same way.
static void FreeFlatAndGeneratedArrays(Mesh& m) {
  FreeArrayAndNull(m.flatNormals);
  m.numFlatNormals = 0;
  for (int i = 0; i < 8; ++i) {
    FreeArrayAndNull(m.genTexCoords[i]);
    m.numGenTexCoords[i] = 0;
  }
}

Mesh::Mesh() : channelContainer(this) {
  try {
    Init();
    GetInterface(MESH_VERSION_INTERFACE_ID);
  } catch (...) {
    // The destructor does not run for a constructor that throws, and Init
    // may already have registered the mesh with the worker.
    Destroy();
    throw;
  }
}

Mesh::Mesh(const Mesh& from) : BaseInterfaceServer(), channelContainer(this) {
  try {
    Init();
    *this = from;
  } catch (...) {
    Destroy();
    throw;
  }
}

Mesh::~Mesh() { Destroy(); }

void Mesh::Destroy() noexcept {
  destroying_ = true;

  channelContainer.FreeChannelData(MeshChannelAll);
  hiddenMaps[1].Clear();
  hiddenMaps[0].Clear();

  if (normalGenerator != nullptr) normalGenerator->FreeRVerts();
  FreeFlatAndGeneratedArrays(*this);

  DeleteAllInterfaces();
  // With destroying_ set this finds the interfaces it tells without making
  // any: the list is empty by now, and a validator or bounding box made here
  // would only be leaked or destroyed at once.
  InvalidateTopologyCache();
  // The geometry invalidation keeps the display object under
  // MeshFlagKeepDisplayObject; a mesh that goes away lets go of it anyway.
  if (displayObject != nullptr) {
    displayObject->Release();
    displayObject = nullptr;
  }

  if (accelData != nullptr) {
    accelData->Clear();
    delete accelData;
    accelData = nullptr;
  }

  if (helperThreadUser_) {
    helperThreadUser_ = false;
    MeshHelperThread::RemoveUser();
  }

  delete normalGenerator;
  normalGenerator = nullptr;
}

// ---- Init -------------------------------------------------------------------------

void Mesh::Init() {
  if (accelData != nullptr) {
    accelData->Clear();
    delete accelData;
    accelData = nullptr;
  }
  hardwareDrawStreak = 0;

  // The interfaces stay, but their channel data describes the faces and
  // vertices freed next. Face-data channels are the plug-ins' own: they stay
  // registered and follow the faces down to none.
  ForEachPipelineClient(*this, [this](IPipelineClient* client) {
    if (auto* faceData = dynamic_cast<MeshFaceDataMgrImpl*>(client)) {
      EmptyFaceDataChannels(*this, *faceData);
    } else {
      client->FreeChannels(MeshChannelAll, 0);
    }
  });
  channelContainer.FreeChannelData(MeshChannelAll);
  hiddenMaps[0].Clear();
  hiddenMaps[1].Clear();

  displayCache = nullptr;
  boundingBox.Init();
  FreeArrayAndNull(snapVertFlags);
  FreeArrayAndNull(snapEdgeFlags);
  numSnapVertFlags = 0;
  numSnapEdgeFlags = 0;
  // MeshChannelAll does not name the visible-edge list, which describes the
  // faces just freed.
  InvalidateEdgeList();
  meshFlags = 0;
  normalDisplayLength = 10.0f;
  normalDisplayFlags = 0;
  displayAllEdges = 0;
  displayVertTicks = 0;
  vcDisplayChannel = 0;
  vcCustomVerts = nullptr;
  vcCustomFaces = nullptr;
  vcDisplayVerts = nullptr;
  vcDisplayFaces = nullptr;
  dispFlags = 0;
  selLevel = MESH_OBJECT;
  renderNormalMode = RenderNormalModeNotBuilt;
  if (displayObject != nullptr) {
    displayObject->Release();
    displayObject = nullptr;
  }
  InvalidateStrips();
  FreeFlatAndGeneratedArrays(*this);

  if (auto* box = dynamic_cast<CachedBoundingBoxInterface*>(GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID))) {
    box->valid = false;
  }
  setNumMaps(2, 0);

  delete normalGenerator;
  normalGenerator = nullptr;

  // One user per mesh, however often it is initialised; the destructor
  // removes it.
  if (!helperThreadUser_) {
    MeshHelperThread::AddUser();
    helperThreadUser_ = true;
  }

  if (auto* validator = MeshDiagnostics::IMeshValidator::FromInterface(GetInterface(MESH_VALIDATOR_INTERFACE_ID))) {
    validator->Clear();
    validator->ClearErrors();
  }
}

// ---- copies -------------------------------------------------------------------------

Mesh& Mesh::operator=(const Mesh& from) {
  if (&from == this) return *this;

  if (normalGenerator != nullptr) {
    normalGenerator->FreeRVerts();
    normalGenerator->FreeFaceNormals();
  }
  if (auto* spec = FindInterface<MeshNormalSpec>(*this, MESH_NORMAL_SPEC_INTERFACE_ID)) spec->Clear();

  meshFlags = from.meshFlags & ~MeshFlagDrawn;
  normalDisplayLength = from.normalDisplayLength;
  normalDisplayFlags = from.normalDisplayFlags;
  displayAllEdges = from.displayAllEdges;
  displayVertTicks = from.displayVertTicks;
  selLevel = from.selLevel;
  boundingBox = from.boundingBox;

  DeleteAllInterfaces();
  const int numFrom = from.NumInterfaces();
  for (int i = 0; i < numFrom; ++i) {
    BaseInterface* source = from.GetInterfaceAt(i);
    BaseInterface* clone = source != nullptr ? source->CloneInterface(nullptr) : nullptr;
    if (clone == nullptr) continue;
    try {
      AddInterface(clone);
    } catch (...) {
      clone->DeleteInterface();
      throw;
    }
  }
  if (auto* spec = FindInterface<MeshNormalSpec>(*this, MESH_NORMAL_SPEC_INTERFACE_ID)) spec->parent = this;

  InvalidateTopologyCache();

  channelContainer.ShallowCopyChannelData(&from.channelContainer, MeshChannelAll);
  channelContainer.NewAndCopyChannelData(MeshChannelAll);

  CopyHiddenMap(hiddenMaps[1], from.hiddenMaps[1], from.numFaces);
  CopyHiddenMap(hiddenMaps[0], from.hiddenMaps[0], from.numFaces);

  meshFlags |= MeshFlagEdgeList;

  // This mesh's own strips went with the topology invalidation above.
  if (from.strips != nullptr) strips = CopyRecordList(*from.strips);
  if (from.triStrips != nullptr) triStrips = CopyRecordList(*from.triStrips);

  CopyDisplayState(*this, from, true);
  return *this;
}

void Mesh::ShallowCopy(Mesh* from, DWORD channels) {
  if (from == nullptr || from == this) return;

  // Only pipeline clients take part in channel operations; an interface of
  // `from` that is none is not made here just to be skipped.
  const int numFrom = from->NumInterfaces();
  for (int i = 0; i < numFrom; ++i) {
    BaseInterface* source = from->GetInterfaceAt(i);
    IPipelineClient* fromClient = PipelineClientOf(source);
    if (fromClient == nullptr) continue;
    if (IPipelineClient* client = PipelineClientOf(GetInterface(source->GetID()))) {
      client->ShallowCopy(fromClient, channels);
    }
  }

  if (channels == MeshChannelEdgeVisibility) {
    if (numFaces != from->numFaces || numVerts != from->numVerts) return;
    const VornSDK::MeshEdgeVisibilityChannelData* edges = from->channelContainer.GetMeshEdgeVisibilityChannelData();
    if (edges == nullptr || edges->items == nullptr) from->BuildVisEdgeList();
    channelContainer.ShallowCopyChannelData(&from->channelContainer, MeshChannelEdgeVisibility);
    return;
  }
  if (channels == MeshChannelShallowMark) {
    meshFlags |= MeshFlagShallowMark;
    from->meshFlags |= MeshFlagShallowMark;
    return;
  }

  meshFlags = from->meshFlags;
  normalDisplayLength = from->normalDisplayLength;
  normalDisplayFlags = from->normalDisplayFlags;
  displayAllEdges = from->displayAllEdges;
  displayVertTicks = from->displayVertTicks;
  dispFlags = from->dispFlags;
  selLevel = from->selLevel;

  // Strips, normals, the visible-edge list and the validator's verdict
  // describe this mesh's old faces; kept, they would index the new ones.
  if (channels & MeshChannelTopo) InvalidateTopologyCache();

  channelContainer.ShallowCopyChannelData(&from->channelContainer, channels);

  if (channels & MeshChannelGeom) {
    if (normalGenerator != nullptr) normalGenerator->FreeRVerts();
    // meshFlags came from `from`, pending update included.
    ForgetPendingVertexUpdate(*this);
    InvalidateGeomCache();
    meshFlags |= MeshFlagGeomTopoChanged;
  }
  if (channels & MeshChannelTopo) meshFlags |= MeshFlagGeomTopoChanged;
  if (channels & MeshChannelVertexColor) {
    meshFlags |= MeshFlagVertexColorChanged;
    // Copied rather than shared: two meshes holding the same hidden-map
    // arrays would both free them.
    hiddenMaps[0] = from->hiddenMaps[0];
    hiddenMaps[1] = from->hiddenMaps[1];
  }
  if (channels & MeshChannelGraphics) CopyDisplayState(*this, *from, false);
}

void Mesh::DeepCopy(Mesh* from, DWORD channels) {
  if (from == nullptr || from == this) return;

  const DWORD blocks = channels & ~MeshChannelEdgeVisibility;
  channelContainer.ShallowCopyChannelData(&from->channelContainer, blocks);
  channelContainer.NewAndCopyChannelData(blocks);

  // The caches of the old faces or vertices would index the new ones.
  if (channels & MeshChannelTopo) {
    InvalidateTopologyCache();
  } else if (channels & MeshChannelGeom) {
    ForgetPendingVertexUpdate(*this);
    InvalidateGeomCache();
  }

  ForEachPipelineClient(*this, [channels](IPipelineClient* client) { client->FreeChannels(channels, 0); });
  const int numFrom = from->NumInterfaces();
  for (int i = 0; i < numFrom; ++i) {
    BaseInterface* source = from->GetInterfaceAt(i);
    IPipelineClient* fromClient = PipelineClientOf(source);
    if (fromClient == nullptr) continue;
    if (IPipelineClient* client = PipelineClientOf(GetInterface(source->GetID()))) {
      client->DeepCopy(fromClient, channels);
    }
  }

  if (channels & MeshChannelDisplay) {
    normalDisplayLength = from->normalDisplayLength;
    normalDisplayFlags = from->normalDisplayFlags;
    displayAllEdges = from->displayAllEdges;
    displayVertTicks = from->displayVertTicks;
    dispFlags = from->dispFlags;
  }
  if (channels & MeshChannelSelLevel) selLevel = from->selLevel;
  if (channels & (MeshChannelTopo | MeshChannelGeom)) meshFlags |= MeshFlagGeomTopoChanged;

  if (channels & MeshChannelGraphics) {
    InvalidateGeomCache();
    InvalidateStrips();
    CopyDisplayState(*this, *from, true);
  }
  if (channels & MeshChannelVertexColor) {
    meshFlags |= MeshFlagVertexColorChanged;
    hiddenMaps[0] = from->hiddenMaps[0];
    hiddenMaps[1] = from->hiddenMaps[1];
  }
}

void Mesh::NewAndCopyChannels(DWORD channels) {
  ForEachPipelineClient(*this, [channels](IPipelineClient* client) { client->NewAndCopyChannels(channels); });
  // The container copies its blocks in parallel. The hidden maps need no
  // copy: they are never shared.
  channelContainer.NewAndCopyChannelData(channels);
}

// ---- releasing channels ---------------------------------------------------------------

void Mesh::FreeChannels(DWORD channels, int zeroOthers) {
  ForEachPipelineClient(*this,
                        [channels, zeroOthers](IPipelineClient* client) { client->FreeChannels(channels, zeroOthers); });

  DWORD mask = 0;
  if (channels & MeshChannelEdgeVisibility) {
    mask |= MeshChannelEdgeVisibility;
    visEdgeVerts.Init();
  }
  if (channels & MeshChannelGraphics) {
    InvalidateGeomCache();
    InvalidateStrips();
  }
  if (channels & MeshChannelTopo) {
    // The visible-edge list is made from the faces and goes with them.
    mask |= MeshChannelTopo | MeshChannelEdgeVisibility;
    visEdgeVerts.Init();
    meshFlags |= MeshFlagGeomTopoChanged;
  }
  if (channels & MeshChannelGeom) {
    mask |= MeshChannelGeom;
    meshFlags |= MeshFlagGeomTopoChanged;
  }
  if (channels & MeshChannelVertexColor) {
    mask |= MeshChannelVertexColor;
    hiddenMaps[1].Clear();
    hiddenMaps[0].Clear();
  }
  // Freeing the texture maps leaves as many (empty) map channels as there
  // were.
  bool restoreMaps = false;
  int mapCount = 0;
  if (channels & MeshChannelTextureMap) {
    mask |= MeshChannelTextureMap;
    restoreMaps = true;
    mapCount = getNumMaps();
  }
  if (channels & MeshChannelMaterial) mask |= MeshChannelMaterial;
  if (zeroOthers) {
    mask |= MeshChannelTopo | MeshChannelGeom | MeshChannelTextureMap | MeshChannelVertexColor;
    // The hidden maps are this mesh's own (never shared), so they are freed
    // rather than forgotten.
    hiddenMaps[1].Clear();
    hiddenMaps[0].Clear();
    vcDisplayVerts = nullptr;
    vcDisplayFaces = nullptr;
    restoreMaps = true;
    mapCount = getNumMaps();
  }

  // Without vertices no pending update has anything left to refresh.
  if (mask & MeshChannelGeom) ForgetPendingVertexUpdate(*this);
  channelContainer.FreeChannelData(mask);
  if (mask & MeshChannelVertexColor) channelContainer.GetOrCreateMeshVertexColorChannelData();
  if (restoreMaps) setNumMaps(mapCount, 1);
  InvalidateGeomCache();
}

void Mesh::FreeAll() {
  channelContainer.FreeChannelData(MeshChannelAll);
  visEdgeVerts.Init();
  hiddenMaps[1].Clear();
  hiddenMaps[0].Clear();
  setNumMaps(2, 0);
  meshFlags &= ~MeshFlagKeepDisplayObject;
  if (normalGenerator != nullptr) normalGenerator->FreeRVerts();
  renderNormalMode = RenderNormalModeNotBuilt;
  FreeFlatAndGeneratedArrays(*this);
  DeleteAllInterfaces();
  InvalidateTopologyCache();
  // Every mesh made here carries its version; without one a saved mesh
  // would load as one from an older writer.
  GetInterface(MESH_VERSION_INTERFACE_ID);
}

// ---- factory and shared holder ----------------------------------------------------------

Mesh* CreateNewMesh() { return new Mesh; }

VornSDK::SharedMesh::~SharedMesh() = default;
