// The triangle mesh: vertices, faces, map channels, vertex data, selections
// and the caches derived from them.
//
// The big arrays live in reference-counted channel blocks (mesh_channels.h)
// that copies of a mesh share; the public counts and pointers below
// (`numVerts`, `verts`, `faces`, ...) are cached copies the blocks keep
// current. Copies share and writes never copy: a mesh that received channels
// by ShallowCopy calls NewAndCopyChannels before it writes them.
#pragma once

#include "bitarray.h"
#include "box3.h"
#include "interfaces.h"
#include "matrix3.h"
#include "mesh_channels.h"
#include "mesh_flags.h"
#include "mesh_map.h"
#include "mesh_records.h"
#include "point.h"
#include "ref_object.h"
#include "tab.h"

class INormalDataGenerator;
class Mesh_SpaceAccelData;
class MeshDisplayCache;
class LegacyDisplayObject;
struct Strip;
struct TriStrip;

class Mesh : public BaseInterfaceServer {
 public:
  // ---- lifecycle and copying -------------------------------------------------

  // An empty mesh (see Init) that also carries a version interface.
  Mesh();
  // An empty mesh assigned from `from` (operator=): it holds clones of
  // from's interfaces, not interfaces of its own.
  Mesh(const Mesh& from);
  // Frees every channel and cached array, deletes the interfaces, and
  // unregisters the mesh from the render-normal worker (the last mesh stops
  // it).
  ~Mesh() override;

  // Resets the mesh to the empty state: no channels, 2 empty map channels,
  // selection level MESH_OBJECT, normal display length 10, empty bounding
  // box, every cache freed. The interfaces stay (their channel data is
  // freed); the cached bounding box is marked invalid and the validator
  // marked clean, each created when missing. The first Init registers the
  // mesh with the render-normal worker, which the first mesh of the process
  // starts; later calls do not register it again.
  void Init();

  // Full copy of `from`: flags (without MeshFlagDrawn, with
  // MeshFlagEdgeList), display values, selection level, every channel in
  // private blocks, the hidden maps, the strips, clones of from's interfaces
  // (replacing this mesh's) and the display state when `from` has a display
  // interface. dispFlags keeps its own value; the caches (bounding box
  // included) are invalidated and rebuilt on demand.
  // Assigning a mesh to itself changes nothing. Throws
  // UtilOutOfMemoryException when storage cannot be had; the mesh is then
  // partly assigned but consistent.
  Mesh& operator=(const Mesh& from);

  // Takes the channels of `from` named in `channels` by sharing their
  // blocks (copies share and writes never copy: call NewAndCopyChannels
  // before writing them), and tells this mesh's pipeline-client interfaces
  // to share from's. Two masks are special: exactly MeshChannelEdgeVisibility
  // shares from's visible-edge list (building it first when from has none)
  // when both meshes have equal vertex and face counts, and nothing
  // otherwise; exactly MeshChannelShallowMark sets MeshFlagShallowMark on
  // both meshes and copies nothing. Null `from` or this mesh: nothing.
  void ShallowCopy(Mesh* from, DWORD channels);
  // Copies the channels of `from` named in `channels` into private blocks
  // (the visible-edge list is never copied), with the matching state of the
  // pipeline-client interfaces, the display values (MeshChannelDisplay),
  // the selection level (MeshChannelSelLevel), the display state
  // (MeshChannelGraphics) and the hidden maps (MeshChannelVertexColor).
  // Null `from` or this mesh: nothing.
  void DeepCopy(Mesh* from, DWORD channels);
  // Replaces the blocks of the channels named in `channels` by private
  // copies, and tells the pipeline-client interfaces to do the same.
  void NewAndCopyChannels(DWORD channels);
  // Releases the channels named in `channels` (topology takes the visible-
  // edge list with it; MeshChannelTextureMap leaves as many empty map
  // channels as there were) and tells the pipeline-client interfaces.
  // `zeroOthers` non-zero also releases topology, geometry, vertex colour
  // and texture maps and forgets the vertex-colour display arrays.
  void FreeChannels(DWORD channels, int zeroOthers);
  // Releases everything: channels, hidden maps, caches and interfaces;
  // leaves 2 empty map channels.
  void FreeAll();

  // ---- extension interfaces --------------------------------------------------

  // The interface with `id` from the mesh's list; the ones the mesh knows
  // (interface_ids.h) are created on the first request and kept until the
  // mesh is destroyed. MESH_DISPLAY_INTERFACE_ALIAS_ID answers the display
  // interface. Null for other ids, for the validator or velocity when they
  // cannot be allocated (after a one-time out-of-memory warning), and for a
  // missing interface while the mesh is being destroyed. Other allocation
  // failures throw UtilOutOfMemoryException and add nothing.
  // BaseInterfaceServer::GetInterface searches the list without creating.
  BaseInterface* GetInterface(Interface_ID id) override;

  // ---- map channels ----------------------------------------------------------

  // Number of map channel slots: 1 for the vertex-colour channel when its
  // block exists, plus the texture maps. The hidden maps are not counted.
  int getNumMaps() const;
  // Sets the number of map channel slots to `ct`, clamped to 2..100. With
  // `keep` the texture maps below the new count keep their data; without it
  // every texture map and the vertex-colour map are emptied. Nothing when the
  // count is already `ct`; the hidden maps are never affected.
  void setNumMaps(int ct, int keep);

  // ---- cache invalidation ----------------------------------------------------

  // Drops what depends on vertex positions: face normals, render normals
  // (unless some were set explicitly), the bounding box, the display caches,
  // the hardware buffers, the snap marks, and dirties the acceleration data.
  // While a per-vertex update is pending (MeshFlagPartialNormalUpdate) the
  // normals, display caches, hardware buffers and bounding box are kept.
  // Display-side interfaces are looked up, never created.
  void InvalidateGeomCache();
  // Drops what depends on the faces, then everything InvalidateGeomCache
  // drops: hardware buffers, display topology, visible-edge list, strips,
  // normals, flat render normals; marks the validator stale (created when
  // missing, except while the mesh is being destroyed).
  void InvalidateTopologyCache();
  // The cheap path for one moved vertex: marks its render normal for
  // rebuilding and the bounding box invalid. A vertex outside
  // [0, numVerts) is ignored.
  void InvalidateVertexCache(int vert);
  // Drops the visible-edge list (its channel block and the vertex list).
  void InvalidateEdgeList();

  // ---- legacy display --------------------------------------------------------

  // Frees the strip and tri-strip lists with every record in them; both
  // become null.
  void InvalidateStrips();
  // Builds the visible-edge list into the edge-visibility block, creating
  // the block when missing.
  void BuildVisEdgeList();

  // ---- members, in declaration order --------------------------------------
  // (the interface list is held by BaseInterfaceServer)

  // The six channel slots, owned jointly with meshes that share them.
  VornSDK::MeshChannelContainer channelContainer;
  // Legacy display cache (legacy display).
  MeshDisplayCache* displayCache = nullptr;
  // Bounding box of the vertices; empty until built.
  Box3 boundingBox;
  // Snap marks of the legacy display: one byte per vertex and per edge.
  int numSnapVertFlags = 0;
  int numSnapEdgeFlags = 0;
  BYTE* snapVertFlags = nullptr;
  BYTE* snapEdgeFlags = nullptr;
  // Vertex list of the legacy visible-edge display.
  Tab<DWORD> visEdgeVerts;
  // Consecutive hardware draws of the legacy display.
  int hardwareDrawStreak = 0;
  // Legacy draws since the mesh was made or loaded.
  DWORD legacyDrawCount = 5000;
  // Map channel -1 (element 0) and -2 (element 1).
  MeshMap hiddenMaps[2];
  // State and cache flags (MeshFlag* in mesh_flags.h).
  DWORD meshFlags = 0;
  // Length of displayed normals.
  float normalDisplayLength = 10.0f;
  // Display switches: normals (0x1 face, 0x2 vertex), all edges, vertex ticks.
  BYTE normalDisplayFlags = 0;
  BYTE displayAllEdges = 0;
  BYTE displayVertTicks = 0;
  // Kept empty for the layout the display code expects; freed with the mesh.
  BitArray reservedBits;
  // Faces marked by the last partial render-normal rebuild.
  BitArray rebuiltFaceMarks;
  // Vertices and faces of the last partial render-normal rebuild.
  Tab<int> rebuiltVerts;
  Tab<int> rebuiltFaces;
  // The mesh's own normal-data generator, owned; null until first needed.
  INormalDataGenerator* normalGenerator = nullptr;

  // Cached members, written only by the channel blocks.
  VornSDK::BlockWrite_Value<int, VornSDK::MeshTopoChannelData> numFaces;
  VornSDK::BlockWrite_Ptr<Face, VornSDK::MeshTopoChannelData> faces;
  VornSDK::BlockWrite_Value<int, VornSDK::MeshGeomChannelData> numVerts;
  VornSDK::BlockWrite_Ptr<Point3, VornSDK::MeshGeomChannelData> verts;
  VornSDK::BlockWrite_Ptr<int32_t, VornSDK::MeshGeomChannelData> vertFlags;
  VornSDK::BlockWrite_Value<int, VornSDK::MeshVertexColorChannelData> numCVerts;
  VornSDK::BlockWrite_Ptr<Point3, VornSDK::MeshVertexColorChannelData> vertCol;
  VornSDK::BlockWrite_Ptr<TVFace, VornSDK::MeshVertexColorChannelData> vcFace;
  VornSDK::BlockWrite_Value<int, VornSDK::MeshTextureMapChannelData> numTVerts;
  VornSDK::BlockWrite_Ptr<Point3, VornSDK::MeshTextureMapChannelData> tVerts;
  VornSDK::BlockWrite_Ptr<TVFace, VornSDK::MeshTextureMapChannelData> tvFace;

  // Vertex-colour display source: the channel shown (-32767 = custom arrays),
  // the caller-supplied arrays, and the arrays in use.
  int vcDisplayChannel = 0;
  Point3* vcCustomVerts = nullptr;
  TVFace* vcCustomFaces = nullptr;
  Point3* vcDisplayVerts = nullptr;
  TVFace* vcDisplayFaces = nullptr;
  // Display flag word of the legacy display.
  DWORD dispFlags = 0;
  // Selection level: MESH_OBJECT, MESH_VERTEX, MESH_FACE or MESH_EDGE.
  int selLevel = MESH_OBJECT;
  // 0 when the render normals must be rebuilt.
  int renderNormalMode = 0;
  // Legacy display object; released through its Release operation.
  LegacyDisplayObject* displayObject = nullptr;
  // Legacy triangle strips; null when there are none.
  Tab<Strip*>* strips = nullptr;
  // Per vertex, the index of its first render normal in flatNormals.
  Tab<int> flatNormalStart;
  int numFlatNormals = 0;
  Point3* flatNormals = nullptr;
  // Generated texture-coordinate arrays of the legacy display, with counts.
  int numGenTexCoords[8] = {};
  Point3* genTexCoords[8] = {};
  // Legacy tri-strips; null when there are none.
  Tab<TriStrip*>* triStrips = nullptr;
  // Spatial acceleration for hit testing, owned; null until first needed.
  Mesh_SpaceAccelData* accelData = nullptr;

 private:
  // Registered with the render-normal worker (by the first Init).
  bool helperThreadUser_ = false;
  // Set by the destructor: GetInterface then only searches the list, so
  // that nothing is created in a mesh that is going away.
  bool destroying_ = false;

  // The destructor's work; also undoes a constructor that throws.
  void Destroy() noexcept;
};

// A new empty mesh on the host heap (the caller deletes it).
Mesh* CreateNewMesh();

namespace VornSDK {

// A mesh that several owners keep alive through a reference count (the
// count is atomic; the mesh itself is not locked). Created with no
// reference: the first RefPtr or AddRef makes the count 1.
class SharedMesh : public Graphics::ARefObject {
 public:
  // Holds a new empty mesh.
  SharedMesh() = default;
  ~SharedMesh() override;

  Mesh& GetMesh() noexcept { return mesh_; }
  const Mesh& GetMesh() const noexcept { return mesh_; }
  Mesh* GetMeshPtr() noexcept { return &mesh_; }
  const Mesh* GetMeshPtr() const noexcept { return &mesh_; }

 private:
  Mesh mesh_;
};

}  // namespace VornSDK
