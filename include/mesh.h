// The triangle mesh: vertices, faces, map channels, vertex data, selections
// and the caches derived from them.
//
// The big arrays live in reference-counted channel blocks (mesh_channels.h)
// that shallow copies of a mesh share (ShallowCopy; the other copies take
// private blocks); the public counts and pointers below (`numVerts`, `verts`,
// `faces`, ...) are cached copies the blocks keep current. Element writes
// never copy: writing through a cached pointer changes every mesh that
// shares the block (a mesh that received channels by ShallowCopy calls
// NewAndCopyChannels before it writes them). Members that replace arrays
// inside a block (sizing, map and vertex-data setters, Load, the topology
// tools) first give this mesh a private copy of each such block that another
// mesh shares, so no other mesh is left with a freed pointer; a raw pointer
// a caller kept from before such a call may name a freed array. The
// project's docs/architecture.md states the sharing rules in full.
//
// Each section below names the source file that implements it.
#pragma once

#include "bitarray.h"
#include "box3.h"
#include "interfaces.h"
#include "matrix3.h"
#include "mesh_channels.h"
#include "mesh_flags.h"
#include "mesh_map.h"
#include "mesh_op_progress.h"
#include "mesh_records.h"
#include "per_data.h"
#include "point.h"
#include "ref_object.h"
#include "tab.h"

class INormalDataGenerator;
class RVertex;
class Mesh_SpaceAccelData;
class MeshDisplayCache;
class LegacyDisplayObject;
class MeshNormalSpec;
struct Edge;
struct Strip;
struct TriStrip;
class AdjFaceList;
class UVWMapper;
class MeshOpProgress;

class Mesh : public BaseInterfaceServer {
 public:
  // ---- lifecycle and copying (mesh/mesh_lifecycle.cpp) ----------------------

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

  // ---- extension interfaces (mesh/mesh_interfaces.cpp) ----------------------

  // The interface with `id` from the mesh's list; the ones the mesh knows
  // (interface_ids.h) are created on the first request and kept until the
  // mesh is destroyed. MESH_DISPLAY_INTERFACE_ALIAS_ID answers the display
  // interface. Null for other ids, for the validator or velocity when they
  // cannot be allocated (after a one-time out-of-memory warning), and for a
  // missing interface while the mesh is being destroyed. Other allocation
  // failures throw UtilOutOfMemoryException and add nothing.
  // BaseInterfaceServer::GetInterface searches the list without creating.
  BaseInterface* GetInterface(Interface_ID id) override;

  // ---- persistence (mesh/mesh_io.cpp) ---------------------------------------
  // The mesh as a sequence of chunks at the level the caller's stream is
  // positioned at (mesh_io.cpp describes the chunks). Values are written as
  // they lie in memory (little-endian).

  // Save(isave, MeshChannelAll).
  IOResult Save(ISave* isave);
  // Writes the chunks of the channels named in `channels`: vertices and
  // vertex data with MeshChannelGeom, faces with MeshChannelTopo, the
  // material index with MeshChannelMaterial, map channel 0 with
  // MeshChannelVertexColor and 1 and up with MeshChannelTextureMap; the flags,
  // display values, selection level, supported hidden maps and the velocity
  // and version interfaces always, the specified normals with the topology or
  // geometry bit. Answers IO_OK, or the answer of the first write the stream
  // refused (IO_ERROR for a null stream); the chunks begun are ended either
  // way, but the chunks after the failure are not written.
  IOResult Save(ISave* isave, DWORD channels);
  // Load(iload, MeshChannelAll).
  IOResult Load(ILoad* iload);
  // Reads the chunks of the stream's current level into this mesh, which is
  // not emptied first, accepting the chunks of older writers too; `channels`
  // is not used. Blocks shared with another mesh are first made private;
  // the others are written in place. Counts, channel numbers and
  // indices from the stream are checked before anything is allocated or
  // indexed. Afterwards, whether the load succeeded or not: face corners
  // naming no vertex become 0 (the faces are dropped when there are no
  // vertices), map channels (hidden ones too) whose faces name missing map
  // vertices or whose face count is not the mesh's are switched off,
  // selections are sized to the mesh, and the caches are invalidated; so a
  // failed load leaves a consistent mesh holding what was read up to the
  // failure. On success the version interface (created when missing) takes
  // the stored version, 0 when there is none or it is above 2. Answers
  // IO_OK, or the first failing read's answer; IO_ERROR for a null stream, a
  // malformed chunk, a count that the chunk cannot hold, or storage that
  // cannot be had (the reason goes to the debug output).
  IOResult Load(ILoad* iload, DWORD channels);

  // ---- map channels (mesh/mesh_maps.cpp) ------------------------------------

  // Number of map channel slots: 1 for the vertex-colour channel when its
  // block exists, plus the texture maps. The hidden maps are not counted.
  int getNumMaps() const;
  // Sets the number of map channel slots to `ct`, clamped to 2..100. With
  // `keep` the texture maps below the new count keep their data; without it
  // every texture map and the vertex-colour map are emptied. Nothing when the
  // count is already `ct`; the hidden maps are never affected.
  void setNumMaps(int ct, int keep);

  // Channel numbers: -2 and -1 are the hidden maps (hiddenMaps[1] and
  // hiddenMaps[0]), 0 the vertex colours, 1 .. getNumMaps()-1 the texture
  // maps. Numbers outside -2 .. getNumMaps()-1 answer 0 or null below, and
  // the setters ignore them unless they say otherwise.

  // 1 when channel `mp` is switched on: its MeshMapSupported flag is set and,
  // when the mesh has faces, it has a face array; else 0.
  int mapSupport(int mp) const;
  // Switches channel `mp` (-2 .. 99) on (`support` non-zero) or off. A
  // channel at or beyond getNumMaps() first raises the map count to mp + 1,
  // keeping the maps. Switching on sizes the map faces to numFaces (a map
  // that already has numFaces faces keeps them; others start zeroed) and
  // leaves the map vertices; switching off clears the map. Nothing when the
  // channel is already in that state or mp is outside -2 .. 99.
  void setMapSupport(int mp, int support = 1);
  // The map of channel `mp`, supported or not. Throws
  // VornSDK::Util::OutOfRangeException ("Argument index out of bounds, passed
  // into a VornSDK::Array::operator[]") for mp < -2 and for mp at or beyond
  // the number of texture maps plus 1 (none without a texture-map block).
  // Channel 0 without its block answers a shared empty map.
  const MeshMap& Map(int mp) const;
  // The map vertices, map faces and their counts of channel `mp`; null or 0
  // when the channel is not supported.
  Point3* mapVerts(int mp) const;
  TVFace* mapFaces(int mp) const;
  int getNumMapVerts(int mp) const;
  int getNumMapFaces(int mp) const;
  // Resize the map vertices (faces) of channel `mp` (MeshMap::setNumVerts,
  // MeshMap::setNumFaces: with keep the first elements stay, the others are
  // zeroed); the support flag is not changed. Nothing unless
  // -2 <= mp < getNumMaps(). `oldCt` is not used.
  void setNumMapVerts(int mp, int ct, int keep = 0);
  void setNumMapFaces(int mp, int ct, int keep = 0, int oldCt = 0);
  // Release the map vertices (faces) of channel `mp`; the support flag stays
  // (a channel without faces on a mesh with faces no longer counts as
  // supported). Nothing unless -2 <= mp < getNumMaps().
  void freeMapVerts(int mp);
  void freeMapFaces(int mp);
  // Deletes the map vertices of channel `mp` whose bit is set in `set` and
  // renumbers the map faces onto the kept ones. Corners at or beyond the
  // vertex count are first clamped to the last vertex; a corner that used a
  // deleted vertex then names the next kept one, or the last kept vertex
  // when none follows. `facesOut` (may be null) receives a set bit for each
  // map face with a corner in `set`, for the caller to delete. Nothing when
  // the set has no bit set or fewer bits than the channel has vertices, or
  // the channel is not supported or has no vertices or faces.
  void DeleteMapVertSet(int mp, BitArray set, BitArray* facesOut = nullptr);
  // The map vertices of channel `mp` no map face uses (MeshMap::GetIsoVerts);
  // an empty set when the channel is not supported.
  BitArray GetIsoMapVerts(int mp) const;
  // Deletes the unused map vertices of channel `mp` (when supported), or of
  // every channel from -2 to getNumMaps()-1.
  void DeleteIsoMapVerts(int mp);
  void DeleteIsoMapVerts();
  // For a supported channel `mp`: one map vertex per mesh vertex, a copy of
  // its position, and map face i the corners of face i. Nothing otherwise.
  void MakeMapPlanar(int mp);

  // ---- vertex-data channels (mesh/vertex_data.cpp) --------------------------

  // Up to 100 channels (0 .. 99) of one value per vertex, held in the
  // geometry block: vdSupport tells which are switched on, vData holds one
  // PerData per channel. A supported channel holds numVerts elements.

  // Number of channels; 0 without a geometry block.
  int getNumVData() const;
  // Number of switched-on channels.
  int getNumVDataSupported() const;
  // Sets the number of channels to `ct`, clamped to 0..100 (creating the
  // geometry block when missing). With `keep` the channels below the new
  // count keep their data and support; without it every channel is empty
  // and off. Nothing when the count is already `ct`.
  void setNumVData(int ct, int keep = 0);
  // 1 when 0 <= vd < getNumVData() and channel vd is switched on, else 0.
  int vDataSupport(int vd) const;
  // Switches channel `vd` (0 .. 99) on or off. Off empties the channel;
  // on creates channels up to vd when needed and brings the channel to
  // numVerts elements (new ones take VertexDataDefault(vd)). Nothing for vd
  // outside 0 .. 99, or for switching off a channel that does not exist.
  void setVDataSupport(int vd, int support = 1);
  // The record of channel `vd`, switched on or not; null for vd outside
  // 0 .. getNumVData()-1.
  PerData* GetVD(int vd) const;
  // Empties channel `vd` and switches it off; nothing outside the channels.
  void freeVData(int vd);
  // Removes every channel.
  void freeAllVData();

  // ---- sizing and selections (mesh/mesh_arrays.cpp) -------------------------
  // The sizing setters answer 1 for success and 0 for failure. A block
  // they resize that another mesh shares is first made private (answer 0
  // when that copy cannot be had); others are resized in place. Elements
  // they add are zeroed.

  // Sets the vertex count to `ct` (creating the geometry block when
  // missing). Nothing when `ct` already is the count. With `keep` the first
  // vertices stay; vertex flags are all cleared. With `synchSel` the vertex
  // selection and hidden set are resized to ct (bits kept with `keep`).
  // Every switched-on vertex-data channel is brought to ct elements (a
  // shorter one gets copies of VertexDataDefault(channel) appended; a longer
  // one keeps its first ct with `keep`, zeros without). Invalidates the
  // geometry and topology caches. Answers 0 for ct < 0 and when storage
  // cannot be had; the mesh is then unchanged.
  int setNumVerts(int ct, int keep = 0, int synchSel = 1);
  // Sets the face count to `ct` (creating the topology block and the
  // face-data manager when missing). With `keep` the first faces stay. With
  // `synchSel` the face selection is resized to ct and the edge selection to
  // 3 * ct (bits kept with `keep`). When the count changes, invalidates the
  // topology cache and tells every face-data channel the new count and
  // `keep`. Every map channel that was switched on is brought to ct map
  // faces (kept with `keep`), also when the face count did not change, and
  // specified normals in use take the new face count. Answers 0 for ct
  // outside 0 .. INT_MAX / 3 and when storage cannot be had (for the mesh or
  // its specified normals); the mesh is then unchanged.
  int setNumFaces(int ct, int keep = 0, int synchSel = 1);
  // Map vertex count of channel 1 (setNumTVerts, which also invalidates the
  // topology cache) or 0 (setNumVertCol): nothing when `ct` already is the
  // count, else setNumMapVerts. Answers 1 for ct < 1 or when the channel now
  // has ct vertices; 0 when it could not be sized (it is then unchanged).
  int setNumTVerts(int ct, int keep = 0);
  int setNumVertCol(int ct, int keep = 0);
  // Map face count of channel 1 (setNumTVFaces) or 0 (setNumVCFaces): with
  // `keep` and no map faces, nothing (answers 1). Otherwise the channel is
  // switched on (ct != 0) or off (ct == 0) and brought to ct faces; without
  // `keep` all of them become (0, 0, 0), with it those from min(oldCt, ct)
  // on. Answers 1, or 0 when the faces could not be had (the channel is then
  // unchanged).
  int setNumTVFaces(int ct, int keep = 0, int oldCt = 0);
  int setNumVCFaces(int ct, int keep = 0, int oldCt = 0);

  // Selected and hidden vertices (geometry block), selected faces and edges
  // (topology block; edge k of face f is bit 3f+k). The non-const forms
  // create the block when missing (throwing UtilOutOfMemoryException when
  // it cannot be made); the const forms answer null without one.
  BitArray& VertSel();
  BitArray& VertHide();
  BitArray& FaceSel();
  BitArray& EdgeSel();
  const BitArray* VertSel() const;
  const BitArray* VertHide() const;
  const BitArray* FaceSel() const;
  const BitArray* EdgeSel() const;

  // ---- flag switches (mesh/mesh_flags.cpp) ----------------------------------

  // Sets (non-zero) or clears MeshFlagEdgeList.
  void EnableEdgeList(int enable);
  // Sets the hardware mesh's static-mesh flag, creating the hardware mesh
  // when missing (UtilOutOfMemoryException when it cannot be made).
  void SetStaticMesh(bool isStatic);
  // The smoothing display mode, bits 3-6 of meshFlags (0-15).
  int getSmoothFlags() const;
  // Sets the smoothing display mode to the low 4 bits of `flags`; a change
  // invalidates the topology cache, the same value changes nothing.
  void setSmoothFlags(int flags);

  // ---- material ids (mesh/mesh_materials.cpp) -------------------------------

  // The mesh-wide material index; 0 without a material block.
  USHORT GetMtlIndex() const;
  // Sets the mesh-wide material index, creating the material block when
  // missing.
  void SetMtlIndex(USHORT index);
  // Puts `id` into bits 16-31 of face `face`'s flags (the low half stays)
  // and invalidates the strips. A face outside [0, numFaces) is ignored.
  void setFaceMtlIndex(int face, USHORT id);
  // The material id of `face` (bits 16-31 of its flag word); 0 for a face
  // outside [0, numFaces).
  USHORT getFaceMtlIndex(int face) const;

  // ---- debug output (mesh/mesh_debug_print.cpp) -----------------------------

  // Writes the vertices, the faces and every switched-on map channel (-2 ..
  // getNumMaps()-1) to the debug output.
  void MyDebugPrint();

  // ---- bounding boxes (mesh/mesh_bbox.cpp) ----------------------------------

  // Rebuilds boundingBox: the box of all vertices, hidden ones included,
  // grown by normalDisplayLength on every side while normals are displayed,
  // with an extent of at least 0.0001 on each axis. A mesh without vertices,
  // or whose vertices are all hidden and used by no visible face, gets the
  // cube from -0.0001 to 0.0001. Creates the geometry block when missing.
  void buildBoundingBox();
  // Without `tm` (null): boundingBox, built first when it is empty. With
  // `tm`: the box of the vertices transformed by *tm, from the cached
  // bounding-box interface (BuildTransformedBoundingBox).
  Box3 getBoundingBox(Matrix3* tm = nullptr);
  // Fills the cached bounding-box interface (created when missing) with the
  // box of the vertices transformed by `tm`; nothing while the cache is
  // valid for an equal tm. No hidden-vertex rule, growth or minimum extent;
  // a mesh without vertices gives an empty box.
  void BuildTransformedBoundingBox(const Matrix3& tm);

  // ---- cache invalidation (mesh/mesh_invalidate.cpp) ------------------------

  // Drops what depends on vertex positions: face normals, render normals
  // (marked invalid; the render-vertex array is kept while it has the
  // mesh's vertex count, and freed otherwise unless some normals were set
  // explicitly), the bounding box, the display caches, the hardware buffers,
  // the snap marks, and dirties the acceleration data. While a per-vertex
  // update is pending (MeshFlagPartialNormalUpdate) the normals, display
  // caches, hardware buffers and bounding box are kept, and every face
  // normal is marked for recomputation. Display-side interfaces are looked
  // up, never created.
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

  // ---- face geometry queries (topology/face_geometry.cpp) -------------------
  // Questions about single faces, and the smallest edit of one. None of them
  // invalidates a cache. A face index outside [0, numFaces) and a face with a
  // corner that names no vertex read as a face without area.

  // (p1 - p0) x (p2 - p1) of the face's corners, whose length is twice its
  // area, or that vector's unit vector when `normalise` is non-zero;
  // (0, 0, 0) for a face without area.
  Point3 FaceNormal(DWORD face, int normalise) const;
  // The mean of the face's corners; (0, 0, 0) for a face outside the mesh.
  Point3 FaceCenter(DWORD face) const;
  // The angle in radians (0 .. pi) between the normals of two faces: from
  // `faceNormals` (unit normals, one per face) when given, else FaceNormal
  // (f, 1). Pi when either face is UNDEFINED or outside the mesh; faces
  // without area have no direction and answer pi / 2.
  float AngleBetweenFaces(DWORD f1, DWORD f2, const Point3* faceNormals = nullptr) const;
  // The barycentric coordinates of p in the face (see BaryCoords in
  // barycentric.h); (-1, 1, 1) for a face without area.
  Point3 BaryCoords(DWORD face, Point3 p) const;
  // 1 when some face has the corners a, b, c in this cyclic order (the
  // reversed order does not count), else 0.
  int DoesFaceExist(DWORD a, DWORD b, DWORD c) const;
  // Reverses the face's winding: swaps corners 0 and 1, the visibility of
  // edges 1 and 2, their edge-selection bits, and corners 0 and 1 of its map
  // face in every supported map channel that has it. Specified normals are
  // not touched. A face outside the mesh is ignored.
  void FlipNormal(int face);

  // ---- smoothing groups and facing (topology/auto_smooth.cpp) ---------------
  // Both change face records in place (smoothing groups, corner order through
  // FlipNormal) and invalidate no cache: callers invalidate what depends on
  // the faces.

  // Gives the faces smoothing groups so that faces meeting at less than
  // `angle` (radians) smooth together: faces joined across edges at an angle
  // strictly below it form clusters (FaceClusterList; angle 0 makes every
  // face a cluster of its own), and each cluster, in id order, gets the
  // single lowest group that no lower cluster touching it (across an edge
  // or only at a vertex) has. A cluster that finds all 32 groups taken gets
  // no group (mask 0). With `selectedOnly` only selected faces take part;
  // the others keep their masks and are not avoided. With
  // `preventIndirect`, a second pass gives a face that shares a group with
  // a face it meets at a vertex at the angle or more (or at any angle when
  // `angle` is 0) a free group of its own, added to the faces that smooth
  // with it legitimately; nothing changes around a face when no group is
  // free.
  void AutoSmooth(float angle, int selectedOnly, int preventIndirect);
  // Makes the faces of every element face the same way, outward where that
  // can be decided: the first face (in face order; only selected faces
  // under `selectedOnly`) with the whole element behind its plane is kept,
  // one with the whole element in front of it is flipped; failing both, the
  // last such face is flipped when it points towards the element's mean
  // corner. From that face the orientation spreads across shared edges.
  // Under `selectedOnly` unselected faces are never flipped (and an element
  // without a selected face is left alone); the faces beyond one that
  // should have turned are made to agree with what it should have been.
  void UnifyNormals(int selectedOnly);

  // ---- in-place topology tools: deletions (topology/mesh_deletion.cpp) ------
  // Deletions keep every array in step with what stays: with the faces go
  // their face and edge selection bits, their map faces in every channel
  // from -2 up that has a face array (a map with too few map faces gives
  // (0, 0, 0) to the kept faces it has none for), their specified-normal
  // records (kept faces the records did not reach get new records) and
  // their values in every face-data channel; with the vertices go their
  // selection and hidden bits, vertex flags and vertex-data values. Map
  // vertices are never deleted or renumbered. The kept faces and vertices
  // keep their order. Blocks, specified-normal records and face-data
  // channels shared with another mesh are first made this mesh's own, so
  // the other mesh keeps its data. Everything a deletion needs is obtained
  // before anything changes: UtilOutOfMemoryException, and the range error
  // of DeleteVertSet, leave the mesh as it was. A set's bits past the mesh's
  // faces or vertices delete nothing; bits past a set's size read clear.

  // Deletes the faces whose bit is set (vertices stay). `isoVert` (may be
  // null) is sized to numVerts and then holds exactly the vertices used by
  // deleted faces and by no kept face. Invalidates the geometry and topology
  // caches, also when nothing is deleted.
  void DeleteFaceSet(BitArray set, BitArray* isoVert = nullptr);
  // Deletes the vertices whose bit is set, with every face that uses one of
  // them; the corners of the kept faces are renumbered onto the kept
  // vertices. Nothing for a set without a set bit; otherwise the caches are
  // invalidated. Throws VornSDK::Util::TabOutOfRangeException ("Invalid
  // index passed into a Vorn SDK Tab::operator[]"), changing nothing, when a
  // kept face has a corner at or beyond numVerts.
  void DeleteVertSet(BitArray set);
  // Deletes the faces whose flag word has FaceWorkMark, as DeleteFaceSet
  // does, except that the face and edge selections are sized to the kept
  // faces and cleared, and the visible-edge list is dropped. Answers the
  // number of faces deleted; 0, changing nothing, when no face is marked.
  int DeleteFlaggedFaces();
  // Deletes the vertices no face uses (DeleteVertSet of GetIsoVerts), then
  // invalidates the caches.
  void DeleteIsoVerts();
  // Deletes what the selection level (compared exactly) names: MESH_OBJECT
  // every vertex and face; MESH_VERTEX the selected vertices with their
  // faces; MESH_FACE the selected faces, MESH_EDGE the faces with a selected
  // edge, and then the vertices only those faces used. Nothing for another
  // level.
  void DeleteSelected();
  // numVerts bits, set for every vertex that is a corner of no face.
  BitArray GetIsoVerts();
  // Delete the faces with two equal corners (RemoveDegenerateFaces) or with
  // a corner at or beyond numVerts (RemoveIllegalFaces) through
  // DeleteFlaggedFaces, after flagging them in one parallel pass. Every kept
  // face ends with FaceWorkMark clear. Answer 1 when faces were deleted,
  // else 0.
  int RemoveDegenerateFaces();
  int RemoveIllegalFaces();
  // ---- topology queries (topology/mesh_topology_queries.cpp) ----------------

  // Sizes `edges` to 3 * numFaces bits and sets bit 3f + k for every edge k
  // of face f that no other face shares (by the edge table, AdjEdgeList).
  void FindOpenEdges(BitArray& edges);
  // Writes numVerts entries of `angles` (nothing when it is null): per
  // vertex, the sum over all faces of the angle (radians) of the corners it
  // holds; with `set`, only the vertices set in it are summed (the others
  // answer 0). A corner with a side of zero length adds nothing; faces with
  // a corner that names no vertex are skipped.
  void FindVertexAngles(float* angles, BitArray* set = nullptr);
  // Sizes `verts` to numVerts bits and sets exactly the vertices that faces
  // in `faces` use and no other face (faces past its size count as not in
  // it) uses.
  void FindVertsUsedOnlyByFaces(BitArray& faces, BitArray& verts);
  // Adds to `set` every face connected to `face` across shared edges, the
  // face included; faces already set stop the walk, and nothing happens when
  // `face` is already set or outside the mesh. `af` (may be null) is the
  // mesh's face adjacency; without it one is built for the call. `set`
  // should hold at least numFaces bits: bits past its size are neither read
  // nor written.
  void ElementFromFace(DWORD face, BitArray& set, AdjFaceList* af = nullptr) const;
  // As ElementFromFace, crossing an edge only when the angle between the two
  // faces (AngleBetweenFaces) is below |thresh| (radians) and, unless
  // ignoreVisEdges is non-zero, the edge is invisible in both faces. A
  // threshold of 0 adds only `face`.
  void PolyFromFace(DWORD face, BitArray& set, float thresh, int ignoreVisEdges, AdjFaceList* af = nullptr);
  // The vertices the selection level implies, read as bits of selLevel
  // (numVerts bits): MESH_OBJECT all of them; otherwise the union of the
  // selected vertices (MESH_VERTEX), the corners of selected faces
  // (MESH_FACE) and the two ends of selected edges (MESH_EDGE).
  BitArray VertexTempSel();

  // ---- editing convenience members (editops/mesh_edit_members.cpp) ---------
  // Each runs one editing operation of MeshDelta on this mesh, on a delta of
  // its own, and applies that delta to the mesh at once.

  // Insets the selection: the vertices the selection level implies
  // (VertexTempSel) move by `amount` along the outline directions of the
  // face selection's border (MeshTempData::OutlineDir(2)), through
  // MeshDelta::Bevel on a delta made from this mesh. An amount of 0 moves
  // nothing.
  void IndentSelFaces(float amount);
  // Face extrusion of the face selection (doFaces non-zero) or edge
  // extrusion of the edge selection (0), nothing moved (MeshDelta::
  // ExtrudeFaces / ExtrudeEdges), applied.
  void ExtrudeFaces(int doFaces);
  // Centre tessellation (MeshDelta::DivideFaces) and edge tessellation at
  // the butterfly points for `tension` (MeshDelta::EdgeTessellate) of every
  // face (ignoreSel non-zero) or of the face selection, applied also when
  // `progress` cancelled (what was recorded is applied).
  void FaceCenterTessellate(int ignoreSel, MeshOpProgress* progress);
  void EdgeTessellate(float tension, int ignoreSel, MeshOpProgress* progress);
  // MeshDelta::DivideEdge of face edge `edge` (3f + j) at `prop`, with the
  // face across it too when divideNeighbour, never split; an edge list of
  // the mesh is built for the call.
  void DivideEdge(DWORD edge, float prop, bool visDiag1, bool divideNeighbour, bool visDiag2);
  // Cuts the corner between edges e1 and e2 (0 .. 2, different) off face f:
  // DivideEdge on the edge that comes first around the face at its fraction
  // (hidden diagonals), then on the other (its first diagonal visible), so
  // the two new vertices are joined by a visible edge; the corner triangle
  // is face n + 1 (n the face count before) when neighbours are not divided.
  // With split and not divideNeighbours the corner triangle then gets two
  // vertices of its own along the cut (and two map vertices in map channels
  // 1 and 0; other channels keep sharing theirs). A face that does not
  // exist changes nothing.
  void DivideFace(DWORD f, DWORD e1, DWORD e2, float prop1, float prop2, bool divideNeighbours, bool split);
  // Gives every corner at a vertex of `verts` its own vertex
  // (MeshDelta::BreakVerts): the first corner keeps it, later ones get
  // clones, map vertices split alike.
  void BreakVerts(BitArray verts);
  // Copies the faces of `faces` onto clones of their vertices
  // (MeshDelta::CloneFaces); the face selection becomes the copies.
  void CloneFaces(BitArray faces);
  // Turns edge `edge` (3f + j) between its two faces (MeshDelta::TurnEdge,
  // with the edge list built for the call). The turned edge's index, or
  // `edge` itself when nothing turned, is written to *newEdge when that is
  // not null.
  void TurnEdge(DWORD edge, DWORD* newEdge = nullptr);

  // ---- legacy display (legacy_display/strips.cpp) ---------------------------

  // Frees the strip and tri-strip lists with every record in them; both
  // become null.
  void InvalidateStrips();
  // Builds the visible-edge list into the edge-visibility block, creating
  // the block when missing.
  void BuildVisEdgeList();

  // ---- specified normals (mesh/mesh_normal_spec.cpp) ------------------------
  // The normal spec (mesh_normal_spec.h) is the mesh's MESH_NORMAL_SPEC_INTERFACE_ID
  // interface.

  // The mesh's spec, or null when it has none; never creates one.
  MeshNormalSpec* GetSpecifiedNormals();
  const MeshNormalSpec* GetSpecifiedNormals() const;
  // Makes sure the mesh has a spec (an empty one is created on the first
  // call) and binds it to this mesh (a spec that arrived as a clone has no
  // parent).
  void SpecifyNormals();
  // Empties the mesh's spec (ClearAndFree), creating an empty one when the
  // mesh has none.
  void ClearSpecifiedNormals();
  // FreeAll, then the vertex and face counts, vertex positions, face
  // records, selection level and dispFlags of `other`; nothing else (maps,
  // vertex data, specified normals, selection contents) is copied. Nothing
  // for `other` being this mesh. When the arrays cannot be had the mesh is
  // left with what could be sized (reported on the debug output).
  void CopyBasics(const Mesh& other);

  // ---- normals (mesh/render_normals.cpp) ------------------------------------
  // Face normals and render normals come from the mesh's normal-data
  // generator (normal_generator.h). The builds run on the thread that works
  // on the mesh and take no locks; allocation failure throws
  // UtilOutOfMemoryException out of them.

  // The mesh's generator: the one it keeps, else the one the host's registry
  // offers for it, else a new DefaultMeshNormalDataGenerator; the mesh keeps
  // and owns what it answers. Thread-safe only once the generator exists.
  INormalDataGenerator* GetNormalDataGenerator();
  // Makes `generator` (may be null) the mesh's own, destroying the previous
  // one unless it is the same object.
  void SetNormalDataGenerator(INormalDataGenerator* generator);

  // Builds the face normals and render normals that need it, then the flat
  // render normals (or, while the mesh's display interface has legacyNormals
  // clear, its normal index offsets); records the corner-angle setting the
  // normals were built with and clears MeshFlagRenderNormalsInvalid and
  // MeshFlagPartialNormalUpdate. A pending per-vertex update is taken in
  // first as checkNormals takes it (the moved vertices and their neighbours,
  // listed in rebuiltVerts; everything when that cannot be done), so the
  // normals equal those of a fresh build. Creates the display interface when
  // missing.
  void buildNormals();
  // Re-accumulates every render normal by smoothing groups only (build mode
  // 1, which the generator keeps); builds face normals when needed. Neither
  // the flat normals nor the build state change.
  void buildRenderNormals();
  // What display and export code calls before reading normals. With `illum`
  // non-zero: rebuilds what is stale (only the moved vertices and their
  // neighbours after InvalidateVertexCache, when the flat normals or the
  // display's offsets exist to be refreshed; everything after other
  // invalidations or a change of the corner-angle switch); rebuiltVerts then
  // lists the vertices a partial rebuild recomputed, ascending. With `illum`
  // 0: only provides render-vertex storage; nothing is built and a pending
  // per-vertex update stays pending.
  void checkNormals(int illum);

  // The normal of `vertex`'s first render normal, or a reference to (0,0,0)
  // when the generator has no such render vertex (a per-thread placeholder,
  // reset on every hand-out: what a caller writes there is not kept).
  Point3& getNormal(int vertex);
  // Render vertex `vertex`, or an all-zero per-thread placeholder (reset on
  // every hand-out) when the generator has none.
  RVertex& getRVert(int vertex);
  // Render vertex `vertex`, or null.
  RVertex* getRVertPtr(int vertex);
  // Face normal `face`, or a reference to a per-thread (0,0,0) placeholder
  // (reset on every hand-out).
  Point3& getFaceNormal(int face);
  // Face normal `face`, or null when face normals are not built.
  Point3* getFaceNormalPtr(int face);
  // Gives `vertex` the one explicit render normal `normal`, which later
  // builds keep (only its material id follows the faces). Provides the
  // render vertices when missing; nothing when there is still no such
  // vertex.
  void setNormal(int vertex, const Point3& normal);
  // Overwrites face normal `face` when the generator has it; else nothing.
  void setFaceNormal(int face, const Point3& normal);
  // True when every render normal is invalid (MeshFlagRenderNormalsInvalid)
  // or a corner of `face` names a vertex whose render normal is invalid
  // (VertFlagRenderNormalInvalid). False for a face outside [0, numFaces);
  // corners that name no vertex are not looked at.
  bool isFaceCacheInvalid(int face) const;

  // ---- edge list (topology/edge_list.cpp) -----------------------------------

  // The unique undirected edges of the faces (edge_list.h), visited in face
  // order, edges 0, 1, 2 of each: a new edge is {0, min, max, face,
  // UNDEFINED}; a later face on it becomes its f[1] (a third face replaces
  // the second) unless that face is a duplicate: its corner off the edge
  // equals that of f[0] or f[1] (two faces on the same three vertices, or a
  // face with two equal corners meeting its own edge again). Duplicates
  // change no edge; with `flagDupFaces` non-zero (its low 16 bits) every
  // face's FaceWorkMark is cleared first, a duplicate gets it and its
  // remaining edges are skipped. A face with a corner at or beyond numVerts
  // adds no edge. Answers an array from malloc (released with free) of
  // 3 x numFaces entries, the first *numEdges of them valid; null with
  // *numEdges = 0 for a mesh without faces and when storage cannot be had.
  // Null `numEdges`: nothing is done and null is answered. Works in per-call
  // state only: several threads may run it at once on different meshes.
  Edge* MakeEdgeList(int* numEdges, int flagDupFaces = 0);

  // ---- collinear welding (topology/weld_collinear.cpp) ----------------------

  // Removes the vertices of `set` (bits beyond the vertices ignored) that lie
  // in the middle of a straight run of edges: for each such vertex in index
  // order, the first pair of its edges (in edge-adjacency order) whose other
  // ends are in the set too and run on in one direction (cosine c >= 0 with
  // |c - 1| < 0.0001; a zero-length edge never qualifies) marks one of the
  // two edges to collapse, the vertex welding onto its other end. Welded
  // vertices go, the faces on collapsed edges are dropped (and those two of
  // whose different corners a chain of welds joins), and the other
  // faces are renumbered onto the kept vertices, which keep their order. Map
  // faces, specified-normal records and face-data values go with their
  // faces; vertex flags and vertex data with their vertices. The vertex,
  // hidden-vertex, face and edge sets are reset to the new counts, all clear
  // (also when nothing is welded), and the caches are invalidated. Blocks
  // shared with another mesh are left to it: this mesh takes copies. A face
  // corner naming no vertex throws VornSDK::Util::TabOutOfRangeException and
  // storage that cannot be had UtilOutOfMemoryException, the mesh keeping its
  // contents either way.
  void WeldCollinear(BitArray& set);

  // ---- optimisation (topology/mesh_optimize.cpp) ---------------------------

  // Reduces the mesh by edge collapses. Degenerate faces, then faces with a
  // corner at or beyond numVerts, are deleted first (RemoveDegenerateFaces,
  // RemoveIllegalFaces). Then, in passes over the vertices in index order
  // until a pass deletes no face, each candidate vertex (VertexTempSel) is
  // merged onto the other end of the first of its edges along which the
  // collapse keeps every rule, deleting the faces on that edge:
  // - flags 0x2: every face around it shares a smoothing bit with the first
  //   face found there (which must have one); flags 0x1: all of them have
  //   its material id;
  // - on every open edge of the vertex other than the collapsed one, the
  //   vertex lies within borderThresh (radians) of the straight line from
  //   the edge's other end through it to where it goes (0 lets no border
  //   vertex go: the angle must be below it);
  // - every other face around it keeps its normal within normalThresh of
  //   the face's normal before the run and, with quality > 0, has a shape
  //   quality (smallest height over longest side) of at least `quality`;
  // - with zorEdge > 0, no edge of the vertex that is not on a face of the
  //   collapsed edge is longer than zorEdge;
  // - the two ends have no common neighbour besides the third corners of the
  //   faces on the edge, so no collapse pinches the surface into an edge of
  //   more than two faces or lays one face on another.
  // A collapse whose faces are already gone or lack an edge to their third
  // corner is not made, and the vertex stays. The first face "found there"
  // is the first face of the first edge of the vertex that still has one.
  // The passes end early when fewer than 4 vertices or 2 faces are left, or
  // when `progress` (may be null) answers 0: it hears Init(numVerts) at the
  // start of each pass and Progress(v) at every tenth vertex. Either way the
  // mesh ends holding every collapse made so far. With flags 0x4 the
  // visibility of the result's edges is then recomputed: an edge between
  // two faces within normalThresh of each other becomes invisible, an open
  // edge visible, the others keep theirs.
  // The result keeps the order of the kept vertices and faces; with the
  // deleted faces go their map faces (and the map vertices only they used),
  // specified-normal records, face-data values and face and edge selection
  // bits; with the removed vertices their selection and hidden bits, flags
  // and vertex-data values. Blocks shared with another mesh are left to it,
  // and the caches are invalidated. Throws UtilOutOfMemoryException when
  // storage cannot be had; the mesh is then sound, every array in step, but
  // may hold only part of the result (for instance the merged vertices left
  // in place, used by no face).
  void Optimize(float normalThresh, float borderThresh, float quality, float zorEdge, DWORD flags,
                MeshOpProgress* progress);

  // ---- UVW mapping (topology/uvw_mapping.cpp, topology/polygon_mapping.cpp) --

  // Writes map channel `channel` (-2 .. 99) from `mapper` (uvw_mapper.h): the
  // selected faces when selLevel has MESH_FACE, else every face. A channel
  // that is off or out of step with the faces (another map-face count, a map
  // corner naming no map vertex) is first switched on with one map vertex
  // per vertex and map faces copied from the faces; when only the selected
  // faces of a channel in step are mapped, the other map faces and their map
  // vertices stay, and the selected faces get map vertices of their own.
  // Corners share a map vertex where the projection agrees; across the wrap
  // seam, at poles, between box sides and on caps they are split (meshes of
  // version 1 and up, MeshVersion, share one map vertex per box side and
  // vertex; version 0 splits every such corner). Face mapping (type 5) of a
  // mesh of version 1 and up maps whole polygons (faces joined by edges
  // invisible on both sides) onto the unit square, every polygon whatever
  // the selection, without the mapper's tiles, flips or gizmo; faces with
  // two equal corners belong to no polygon and keep their prepared map
  // faces. Map vertices no map face uses any more are deleted. A channel
  // outside -2 .. 99 maps nothing (reported on the debug output). A face
  // corner naming no vertex throws VornSDK::Util::TabOutOfRangeException
  // before anything changes. Topology, selections and edge visibility are
  // never changed.
  void ApplyMapper(UVWMapper& mapper, int channel);
  // ApplyMapper with UVWMapper(type, tm, cap, utile, vtile, wtile, uflip,
  // vflip, wflip).
  void ApplyUVWMap(int type, float utile, float vtile, float wtile, int uflip, int vflip, int wflip, int cap,
                   const Matrix3& tm, int channel);

  // ---- booleans (boolean/bool_front_end.cpp) --------------------------------

  // The union (+), intersection (*) and subtraction (-) of this mesh and
  // `other`, both in one space: CalcBoolOp (mesh_boolean.h) into a new mesh,
  // with collinear welding. A boolean that fails gives an empty mesh.
  Mesh operator+(Mesh& other);
  Mesh operator*(Mesh& other);
  Mesh operator-(Mesh& other);

 private:
  // Face normals for every face, allocating them when missing.
  void buildFaceNormals();
  // Render-vertex storage for numVerts vertices, and the face normals when
  // they are missing or stale.
  void prepareRenderNormals();
  // The flat render normals: flatNormals, flatNormalStart, numFlatNormals.
  // Refreshes only the vertices of rebuiltVerts while a per-vertex update is
  // pending and the layout still fits them.
  void BuildFlatRenderNormals();
  // The last step of a build: the display's normal index offsets or the flat
  // render normals.
  void FinishNormalBuild();
  // The steps of buildNormals after a pending per-vertex update has been
  // marked (or given up for a full rebuild).
  void RunNormalBuild();

 public:
  // ---- members, in declaration order --------------------------------------
  // (the interface list is held by BaseInterfaceServer; the private members
  // below belong to mesh/mesh_lifecycle.cpp and mesh/render_normals.cpp)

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
  // RenderNormalMode* (mesh_flags.h): RenderNormalModeNotBuilt when the
  // render normals must be rebuilt, else the corner-angle state they were
  // built with.
  int renderNormalMode = RenderNormalModeNotBuilt;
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
  // The corner-angle state (a RenderNormalMode*) the last completed normal
  // build used, RenderNormalModeNotBuilt before the first. Unlike
  // renderNormalMode a moved vertex does not clear it, so a switch flipped
  // since is still noticed.
  int builtNormalMode_ = RenderNormalModeNotBuilt;

  // The destructor's work; also undoes a constructor that throws.
  void Destroy() noexcept;
};

// A new empty mesh on the host heap (the caller deletes it).
// (mesh/mesh_lifecycle.cpp, with SharedMesh)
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
