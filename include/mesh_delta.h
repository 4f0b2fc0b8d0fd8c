// MeshDelta: a recorded edit of a triangle mesh, stated against the mesh it
// was made for (the input mesh) and replayed later onto a mesh. A delta never
// holds a copy of the mesh: it holds the input vertex and face counts and
// tables of operations, filled by the recorders below.
//
// Three index spaces are in use, and every field and argument names its own:
//
//  - input:    the input mesh's vertices 0 .. vnum-1 and faces 0 .. fnum-1;
//  - internal: input elements keep their input index, clone k (the k-th entry
//              of vClone) is vertex vnum + k and created face k is face
//              fnum + k. A deleted input element keeps its index and is only
//              flagged in vDelete / fDelete; clones and created faces are
//              never flagged: deleting one removes it from its table, which
//              renumbers the later ones;
//  - output:   the numbering of the result: surviving input elements in
//              ascending order, then the clones (created faces) in table
//              order. OutVNum() = vnum + clones - deleted vertices, and
//              likewise OutFNum(). While nothing is deleted, output and
//              internal indices are equal.
//
// vMove, fRemap, fChange and fSmooth name input elements by internal (=
// input) index; corners of created faces and remaps are internal vertex
// indices; clone sources are input vertices or UNDEFINED; vsel, vhide, fsel,
// esel and the replacement vertex data are indexed by output index.
// Recorders take output indices and translate them (VLut, FLut).
//
// Invariants every member keeps (tests/support/delta_checks.h checks them):
// vMove, fRemap, fChange and fSmooth are sorted with one entry per element;
// vDelete (fDelete) is empty or has vnum (fnum) bits; vsel and vhide have
// OutVNum() bits, fsel OutFNum() and esel 3 * OutFNum() (bit 3f + j is edge
// j of output face f); replacement data holds OutVNum() elements; corners
// lie in the internal vertex space; every map channel the delta holds has
// one created map face per created face (FCreate and its kin record none:
// the operation that creates faces adds their map faces, or calls
// CreateDefaultMapFaces, before it is done).
//
// The look-up tables vlut / flut map output to internal indices. They depend
// only on the input count and the deletion set, so every member that changes
// either discards them; look-ups without a table answer from a survivor
// index kept current by the deletion recorders, so no recorder ever rebuilds
// a table. Members that write vDelete or fDelete directly (not through
// VDelete / FDelete) call RefreshDeletionIndex afterwards.
//
// Recording one element costs constant or logarithmic time (plus the memmove
// of the sorted tables and output-indexed sets above the place it inserts
// into or deletes from); the forms that take a set cost time in proportion
// to the set. No recorder walks the whole mesh to record one element.
#pragma once

#include <memory>

#include "bitarray.h"
#include "chunk_io.h"
#include "delta_records.h"
#include "interfaces.h"
#include "map_delta.h"
#include "mesh_flags.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;
class AdjEdgeList;
class AdjFaceList;
class MeshChamferData;
class Matrix3;
class MeshOpProgress;

namespace VornMeshDetail {
class SurvivorIndex;
}

// The delta part mask (MeshDelta::ChangeFlags): one bit per table or set.
constexpr DWORD DeltaPartMoves = 0x1;
constexpr DWORD DeltaPartClones = 0x4;
constexpr DWORD DeltaPartVertDeletes = 0x8;
constexpr DWORD DeltaPartVertData = 0x10;      // with the vertex selection and hide sets
constexpr DWORD DeltaPartRemaps = 0x20;
constexpr DWORD DeltaPartFaceChanges = 0x40;
constexpr DWORD DeltaPartFaceCreates = 0x80;
constexpr DWORD DeltaPartFaceDeletes = 0x100;
constexpr DWORD DeltaPartFaceSelection = 0x200; // face and edge selection
constexpr DWORD DeltaPartInputCounts = 0x400;
constexpr DWORD DeltaPartSmoothing = 0x800;

class MeshDelta : public BaseInterfaceServer {
 public:
  // ---- lifecycle -------------------------------------------------------------

  // Every table and set empty except hmapSupport (2 clear bits); vnum = fnum
  // = 0; no map or vertex-data channels; no look-up tables.
  MeshDelta();
  // The default state, then InitToMesh(mesh).
  explicit MeshDelta(const Mesh& mesh);
  // Frees the look-up tables, the map and vertex-data arrays (with their
  // replacement data) and the tables; the base class releases the
  // interface list.
  ~MeshDelta() override;
  // A delta owns arrays and an interface list: it cannot be copied.
  MeshDelta(const MeshDelta&) = delete;
  MeshDelta& operator=(const MeshDelta&) = delete;

  // Makes `mesh` the input mesh: its vertex and face counts, its map count
  // (channels kept), the map channels it supports (each re-based on the
  // channel's map-vertex count and the face count), its vertex-data channel
  // count with every vdSupport bit set, and its selections and hide set
  // sized to the input counts. Recorded operations are not cleared: a new
  // edit calls ClearAllOps first.
  void InitToMesh(const Mesh& mesh);
  // Removes every recorded operation: tables emptied (storage kept),
  // deletion sets cleared (sizes kept), selections and hide set cleared at
  // the input counts, every held map channel cleared, every replacement data
  // freed, the stored specified-normal maps cleared. Input counts, channel
  // counts, support bits and look-up tables stay.
  void ClearAllOps();

  // ---- index spaces ----------------------------------------------------------

  // OutVNum(): vnum + clones - deleted vertices. OutFNum(): the same for faces.
  DWORD OutVNum() const noexcept;
  DWORD OutFNum() const noexcept;
  // Number of deleted input vertices (faces): the set bits of vDelete
  // (fDelete), kept by the deletion recorders.
  DWORD DeletedVertCount() const noexcept { return vDeleted_; }
  DWORD DeletedFaceCount() const noexcept { return fDeleted_; }

  // Output vertex (face) index to internal index. With nothing deleted, or
  // for UNDEFINED, the argument itself. Otherwise the o-th surviving input
  // element for o below the survivor count, and o + deleted count beyond it
  // (clones and created faces, also those appended after a table was built).
  DWORD VLut(DWORD o) const;
  DWORD FLut(DWORD o) const;
  // Internal index to output index: i with nothing deleted; UNDEFINED for a
  // deleted input element; i - deleted count for clones (created faces).
  DWORD PostVIndex(DWORD i) const;
  DWORD PostFIndex(DWORD i) const;
  // Builds both look-up tables with room for extraV clones and extraF
  // created faces still to come: vlut holds OutVNum() + extraV entries
  // (surviving input vertices ascending, then vnum, vnum + 1, ...), flut
  // likewise. A table whose size does not change is rewritten in place.
  // Negative extras count as 0.
  void UpdateLUTs(int extraV = 0, int extraF = 0);
  // Discards both look-up tables (null, size 0).
  void ClearLUTs() noexcept;
  // Recounts vDelete and fDelete and rebuilds the survivor indexes; discards
  // the look-up tables. For code that writes the deletion sets directly.
  void RefreshDeletionIndex();

  // ---- channels ----------------------------------------------------------------

  // The MapDelta of channel mp: hmap[-1 - mp] for -2 and -1, map[mp] below
  // the map count. Throws VornSDK::Util::OutOfRangeException for any other
  // channel.
  MapDelta& Map(int mp);
  const MapDelta& Map(int mp) const;
  // Whether the delta holds channel mp (false for a channel it has no slot
  // for).
  bool GetMapSupport(int mp) const;
  // True when the delta holds any map channel, hidden ones included.
  bool HasMapChannels() const;

  // Re-bases the delta on an input mesh with nv vertices: clones of
  // vertices at or beyond nv are removed with their selection bits and
  // replacement elements, the output-indexed sets and data move with the
  // input count (new input vertices unselected, with default data), and
  // corners are renumbered (a created-face corner on a dropped vertex
  // becomes 0, a remap corner on one loses its flag). The move table keeps
  // its entries. Nothing when nv is vnum; negative counts count as 0.
  void SetInVNum(int nv);
  // Re-bases on nf input faces: remaps, changes and smoothing changes of
  // faces at or beyond nf go, fDelete is cut to nf bits, and fsel / esel
  // move with the input count (new input faces unselected). Created faces
  // and the map channels are not touched. Negative counts count as 0.
  void SetInFNum(int nf);

  // ---- vertex recorders ----------------------------------------------------------

  // Displaces output vertex i by p; an offset of exactly (0, 0, 0) records
  // nothing. A clone's offset is added to its clone record. An index beyond
  // the vertices prints "MeshDelta::Move(int i, Point3 p) called with
  // out-of-range vertex %d (VLut %d).\n" and records nothing.
  void Move(int i, const Point3& p);
  // Move(vid, dv) for each record in order (output indices); nothing for
  // n < 1 or null records.
  void Move(const VertMove* records, int n);
  // Displaces every output vertex of `set` by p, in one merge pass over
  // vMove; no zero test (a zero offset creates zero entries).
  void Move(const BitArray& set, const Point3& p);
  // Position of internal vertex `id` in vMove: the first entry whose vid is
  // not below it (the count when all are below, 0 for an empty table).
  int MoveID(DWORD id) const;

  // Clones n output vertices (UNDEFINED: a new vertex at the origin), with
  // offsets (null: none) or from records {output vertex or UNDEFINED,
  // offset}. A clone of a clone copies that clone's record; a clone of a
  // moved input vertex carries the move. Each new vertex takes its source's
  // selection, hide bit and replacement data (an UNDEFINED source: selected,
  // not hidden, default data). Answers the internal index of the first new
  // vertex (vnum + clones before the call); UNDEFINED for n < 1 or a null
  // array. A source beyond the existing vertices throws
  // VornSDK::Util::TabOutOfRangeException before anything changes.
  DWORD VClone(const DWORD* v, int n);
  DWORD VClone(const DWORD* v, const Point3* offsets, int n);
  DWORD VClone(const VertMove* records, int n);
  // Creates n vertices at the given positions (null: the origin), selected
  // and hidden as bits 0 .. n-1 of sel and hide (null or missing bits:
  // clear), with default replacement data. Answers the OUTPUT index of the
  // first (OutVNum() before the call); UNDEFINED for n < 1.
  DWORD VCreate(const Point3* positions, int n, const BitArray* sel = nullptr, const BitArray* hide = nullptr);
  // Deletes the output vertices of `set` (bits at or beyond OutVNum() are
  // ignored): input vertices are flagged in vDelete and lose their moves;
  // clones are removed, which renumbers the later clones in created faces
  // and remaps, removes the created faces that use a deleted clone (with
  // their map faces, selection bits and the stored specified-normal maps)
  // and unflags remap corners on one. Selection, hide bits and replacement
  // elements of the deleted vertices go.
  void VDelete(const BitArray& set);
  // VDelete of the listed output vertices; indices outside 0 ..
  // OutVNum()-1 are ignored. Nothing for n < 1 or a null list.
  void VDelete(const DWORD* list, int n);

  // ---- face recorders ------------------------------------------------------------

  // Appends n created faces (corners are output vertices, translated to
  // internal ones; UNDEFINED corners stay), with no source face. Their
  // selection and edge-selection bits are clear, and their flag words lose
  // FaceTransientFlags (as in FClone). Answers fnum + created
  // faces before the call (the internal index of the first); nothing is
  // recorded for n < 1 or null faces.
  DWORD FCreate(const Face* faces, int n);
  // As FCreate(Face*, int) from whole records, whose source face is an
  // output face or UNDEFINED: an input face stays its input index, a
  // created face gives its own source face, anything else UNDEFINED.
  DWORD FCreate(const FaceCreate* records, int n);
  // Appends a copy of `face` without its FaceTransientFlags, with source
  // `ff` (stored as given); with `v`,
  // the corners flagged in `flags` become VLut(v[j]). With copySel non-zero
  // the new face takes the face and edge selection bits of output face ff.
  // Answers the OUTPUT index of the new face.
  DWORD FClone(const Face& face, DWORD ff, DWORD flags, const DWORD* v, int copySel);
  // Appends the faces (a, b, c) and (c, d, a) of the output vertices in `v`,
  // both with `smoothing`, material `matID`, edges 0 and 1 visible and the
  // diagonal invisible, and source `src` (-1: none). Answers fnum + created
  // faces before the call; nothing for a null `v` (answers UNDEFINED).
  DWORD FCreateQuad(const DWORD* v, DWORD smoothing, unsigned short matID, int src);
  // Remaps the corners of output face f flagged in `flags` to the output
  // vertices in v. A created face changes in place; an input face's remap
  // is merged into fRemap. Clears the stored specified-normal maps first.
  // A face beyond the result, or a null `v`, records nothing.
  void FRemap(DWORD f, DWORD flags, const DWORD* v);
  // FRemap of each record in order (faces and vertices are output indices).
  void FRemap(const FaceRemap* records, int n);
  // Attribute change of output face f (FaceChange bits): written into a
  // created face, merged into fChange for an input face. A face beyond the
  // result records nothing.
  void FChange(DWORD f, DWORD flags, DWORD val);
  // The same for n records; a strictly increasing list is merged in one pass,
  // any other is recorded one by one, with equal results.
  void FChange(const FaceChange* records, int n);
  // Smoothing change of output face f: groups = (groups & ~mask) |
  // (val & mask); as FChange otherwise.
  void FSmooth(DWORD f, DWORD mask, DWORD val);
  void FSmooth(const FaceSmooth* records, int n);
  // Deletes the output faces of `set` (bits at or beyond OutFNum() are
  // ignored): input faces are flagged in fDelete (their remaps and changes
  // stay), created faces are removed with the created map face at the same
  // place in every held channel. Their selection bits go, and the stored
  // specified-normal maps are cleared.
  void FDelete(const BitArray& set);
  // FDelete of the listed output faces; indices outside 0 .. OutFNum()-1 are
  // ignored. Nothing for n < 1 or a null list.
  void FDelete(const DWORD* list, int n);

  // ---- channel recorders -----------------------------------------------------------

  // Starts holding map channel mp (-2 .. 99; others do nothing), raising the
  // map count to mp + 1 when needed. A channel the delta already holds is
  // left as it is. A new channel numbers its map vertices like the vertices
  // and its map faces like the faces: one created map vertex per clone
  // ((1, 1, 1) for channel 0, (0, 0, 0) for the others), the remaps copied,
  // one created map face per created face with its corners.
  void AddMap(int mp);
  // AddMap(0).
  void AddVertexColors();
  // Holds vertex-data channel vd (0 .. 99; others do nothing) with OutVNum()
  // elements of replacement data: copied from `mesh`'s channel when it is
  // given and has data (output vertex j takes the value of its input vertex;
  // clones and vertices the mesh lacks take the channel's default), else
  // the default value everywhere. Replaces data the channel already had.
  void AddVertexData(int vd, const Mesh* mesh = nullptr);
  // Sets the map count to n (0 .. 100; n < 1 gives 0). With keep (and a
  // current count of at least 1) the channels below min(n, old count) keep
  // their edits and support bits; without it every channel starts empty and
  // unsupported.
  void SetMapNum(int n, bool keep);
  // The same for the vertex-data channels (0 .. 100): with keep the first
  // channels keep their replacement data and support bits; without it every
  // replacement data is freed and no bit is set.
  void SetVDataNum(int n, bool keep);
  // For n >= 1: every held channel (hidden ones included) appends n created
  // map faces whose corners are UNDEFINED, filled in when the delta is
  // applied.
  void CreateDefaultMapFaces(int n);
  // The parts of the result this delta changes, in the DeltaPart* mask:
  // moves 0x5, clones 0xB4, a deleted vertex 0xBD, remaps 0xA0, created
  // faces 0x280, smoothing changes 0x880, face changes 0xC0, a deleted face
  // 0x380, a held vertex-data channel with replacement data 0x10. With
  // `perMap`, entry k (k below min(its count, map count + 2)) receives the
  // mask of channel k - 2: 0xFFFF for a held channel (with the per-map bits
  // 0xA1 for a deleted vertex and 0x80 for a deleted face), 0 otherwise.
  DWORD ChangeFlags(Tab<DWORD>* perMap = nullptr) const;

  // ---- applying (delta/delta_apply.cpp) --------------------------------------------

  // Plays the delta onto `mesh` through its setters: held map channels made
  // present, created map faces filled in (FillInFaces), clones, moves,
  // remaps, face changes and smoothing, created faces with their face data
  // and map faces, the stored specified normals of created faces, face and
  // vertex deletions, vertex data, selections, then the invalidations. The
  // mesh should be the one the delta was made for, but any mesh is
  // accepted: clones of vertices it lacks are not made, corners are
  // renumbered onto what exists, a remap corner that names no vertex of the
  // result keeps its old vertex, a created face with such a corner is not
  // made (nor its map faces), and operations on faces it lacks are skipped.
  // The result never names a vertex or map vertex that does not exist, and
  // its selections and vertex data have its counts. The delta changes only
  // where FillInFaces drops a map channel.
  void Apply(Mesh& mesh);
  // Checks every held map channel against the created faces: one with
  // another number of created map faces prints "MeshDelta Error: MapDelta
  // #%d has a different number (%d) of face creations than the main
  // MeshDelta (%d).\n", is cleared and stops being held. Then fills the
  // UNDEFINED corners of the created map faces (of the faces Apply will
  // make): a vertex that a face of `mesh` uses lends that face's map vertex
  // (the first use decides); the others get one new map vertex each, (0.5,
  // 0.5, 0) on texture channels and (1, 1, 1) on channels -2 .. 0, shared by
  // every created face at that vertex.
  void FillInFaces(Mesh& mesh);
  // The parts of a mesh Apply changes, as channel bits: 0x13 (topology,
  // geometry, selection) and the bit of every held map channel when the
  // delta clones, deletes, creates, remaps or changes anything; otherwise
  // 0x10, the bit of each held channel with map-vertex values, created map
  // vertices or map remaps, and 0x2 for moves or any held vertex-data
  // channel.
  DWORD PartsChanged() const;

  // ---- ordering, checking, composing (delta/delta_compose.cpp) ----------------------

  // Puts vMove, fRemap, fChange and fSmooth back into ascending order of
  // their vertex or face and merges the entries of one element (moves add
  // their offsets; for the face tables the entry that stood later is
  // applied onto the earlier one), then runs MapDelta::CheckOrder on every
  // held channel. The clone table, created faces and deletion sets are not
  // touched. Answers 1 when every table was already strictly in order,
  // else 0.
  int CheckOrder();
  // MapDelta::CheckFaces on every held channel (all of them, even after one
  // has reported). Answers 1 when each found nothing, else 0.
  int CheckMapFaces();
  // This delta becomes this delta followed by `td`, which was recorded on
  // this delta's result (its input vertices and faces are this delta's
  // output ones; td is re-based on those counts first, so td changes too).
  // td's clones and moves, remaps, face changes, smoothing, created faces,
  // map channels, deletions, selections and vertex data are recorded on
  // top of this delta's; td's map-face ids are translated through this
  // delta's face numbering. The stored specified-normal maps survive only
  // when td deletes, remaps and changes no face; td's own are appended,
  // shifted past this delta's created faces. The input counts stay.
  // Composing a delta with itself does nothing.
  void Compose(MeshDelta& td);
  // Copies the parts of `src` named in `mask` (the DeltaPart* bits), each
  // replacing the whole part: 0x400 the input counts, 0x1 moves, 0x4 clones,
  // 0x8 vertex deletions, 0x10 the vertex-data channels (support bits and
  // copies of src's replacement data) with vsel and vhide, 0x20 remaps, 0x40
  // face changes, 0x800 smoothing, 0x80 created faces, 0x100 face deletions,
  // 0x200 fsel and esel. Whatever the mask, the map count and support bits
  // become src's and every held channel k - 2 copies src's with
  // MapDelta::CopyMDChannels and the mask (*perMap)[k], or 0xFFFF without
  // perMap (channels at or beyond perMap's count copy nothing). The
  // look-up tables are discarded whenever input counts, clones or deletions
  // are copied. Copying from itself does nothing.
  void CopyMDChannels(MeshDelta& src, DWORD mask, Tab<DWORD>* perMap = nullptr);
  // Renumbers the clones: clone k becomes clone perm[k]. The vertex
  // selection, hide bits and replacement data of the clones move with
  // them, and every remap corner and created-face corner naming a clone is
  // renumbered; a corner beyond the clones prints "PermuteClonedVertices:
  // Face Remap %d has out of range vertex %d\n" (or "... Face Create ...")
  // and stays. Moves, map channels and look-up tables are not changed.
  // Nothing changes for an empty perm, or for one that is not a permutation
  // of 0 .. clones - 1.
  void PermuteClonedVertices(Tab<int>& perm);
  // The order the clones are saved in: created vertices (source UNDEFINED)
  // first, then the clones of input vertices, each group in table order.
  // numCr and numCl count the two groups; perm[k] is clone k's new position
  // and permInv its inverse (both the identity when no created vertex
  // comes after a clone; both empty without clones).
  void GetSavingPermutations(int& numCr, int& numCl, Tab<int>& perm, Tab<int>& permInv);
  // Position of input face f in fRemap, or UNDEFINED.
  DWORD RemapID(DWORD f) const;
  // The new internal vertex of corner j of input face f, or UNDEFINED when
  // that corner is not remapped.
  DWORD IsRemapped(DWORD f, DWORD j) const;

  // ---- queries and printout (delta/delta_queries.cpp) -------------------------------

  // The position internal vertex v will have when the delta is applied to
  // `mesh` (nv vertices): below nv, the mesh's position plus v's move; at
  // or above, the clone Apply places at vertex v (clone v - nv among those
  // Apply keeps), from its source's mesh position plus its offset, or its
  // absolute position for a created vertex; (0, 0, 0) when there is none.
  Point3 OutVert(Mesh& mesh, DWORD v) const;
  // The face internal face f will be after Apply on `mesh` (corners are
  // internal vertices): a created face for f >= fnum; the mesh's face with
  // its remap, change and smoothing change for f below both the mesh's face
  // count and fnum; a face of zeros otherwise (a created face that does not
  // exist, or an input face the mesh lacks).
  Face OutFace(Mesh& mesh, DWORD f) const;
  // Entries of vMove whose vertex is below n.
  DWORD NumVMove(DWORD n) const;
  // Clones whose source is below n, plus the created vertices (source
  // UNDEFINED).
  DWORD NumVClone(DWORD n) const;
  // Deleted input vertices (faces) below n.
  DWORD NumVDelete(DWORD n) const;
  DWORD NumFDelete(DWORD n) const;
  // Writes the whole delta to the debug output: input counts, moves, clones,
  // deleted vertices, remaps, created faces, the change and smoothing
  // counts, deleted faces, the map channels when `printMaps`, the three
  // selections and the vertex-data channels. `unused` has no effect.
  void MyDebugPrint(bool unused = false, bool printMaps = false) const;
  // ---- extrusion, tessellation, dividing (editops/extrude_ops.cpp,
  //      tessellate_ops.cpp, divide_ops.cpp) ----------------------------------------
  // Each first resets the delta to `mesh` (ClearAllOps, InitToMesh), so its
  // output numbering is the mesh's, then records; none moves or deletes an
  // existing vertex or changes the mesh. Map channels the delta holds are
  // visited in the order -2, -1, 0, 1, ... and divided or copied alongside
  // the faces. A face whose corner names no vertex of the mesh is left
  // alone; a face a channel has no map face for gets default map faces
  // (filled in by Apply); a map corner that names no map vertex reads as
  // (0, 0, 0). Bits of a set beyond its size read clear; bits beyond the
  // mesh's faces (face edges) are ignored.

  // Face extrusion: every vertex on the border of `faces` (an edge at it has
  // a face slot in the set and one outside, an empty slot of an open edge
  // included) gets a clone, in ascending vertex order; in every held
  // channel the map vertices at both ends of every member face's edge at a
  // border vertex get a copy. Each border edge gets a side quad of two
  // triangles (a, b, b', a'), wound as its member face, smoothing group 0,
  // the member face's material and source; the member faces move onto the
  // clones at their border corners. `edges` (may be null: one is built for
  // the call) is the mesh's edge table and is only read. Nothing for a mesh
  // without faces or an empty set.
  void ExtrudeFaces(Mesh& mesh, BitArray faces, AdjEdgeList* edges);
  // Edge extrusion: every face edge 3f + j of `edges` gets a flap, the faces
  // (a', b', b) and (b, a, a') copied from face f (edges 0 and 1 visible,
  // edge 2 not), a and b cloned once each (clones shared between edges);
  // the edge a'-b' (edge 0 of the first flap face) replaces edge e in the
  // edge selection. With `directions`, the table is resized to 3 entries
  // per face of the result, all (0, 0, 0) but the unit normal of f at e and
  // at 3g (g the first flap face).
  void ExtrudeEdges(Mesh& mesh, BitArray edges, Tab<Point3>* directions);
  // Centre tessellation: every face of `faces` becomes three around a clone
  // of its corner 0 at the centroid ((p0 k + p1 k) + p2 k, k = 0.33333334):
  // (v0, v1, c) in place, (c, v1, v2) and (v0, c, v2) created, every edge at
  // c visible, the outer edges keeping their bits, the created faces
  // selected with their face. Progress starts with the mesh's face count
  // and is told each face of the set before it is divided; an answer of 0
  // stops, keeping the faces divided so far.
  void DivideFaces(Mesh& mesh, BitArray faces, MeshOpProgress* progress);
  // Edge tessellation: every edge of a face of `faces` gets a new vertex at
  // its butterfly point for `tension` (MEdge::ButterFlySubdivide; one or,
  // across a map seam, two map vertices per channel), the set's faces split
  // into four (the centre face's edges visible) and each face outside the
  // set split into two, three or four along the edges it shares with the
  // set (the centre face of a face outside the set with invisible edges).
  // New faces copy their face, selected when it is. `edgeList` and
  // `faceList` are the mesh's tables; any missing is built for the call (a
  // face list given without an edge list is not used). Progress starts
  // with the input face count plus the edge count, is told each edge e and
  // then edges + f for each face; an answer of 0 in the edge phase leaves
  // only the new vertices, in the face phase the faces split so far.
  void EdgeTessellate(Mesh& mesh, BitArray faces, float tension, AdjEdgeList* edgeList,
                      AdjFaceList* faceList, MeshOpProgress* progress);
  // Puts a vertex on face edge `edge` (3f + j, from corner j to j + 1) at
  // `prop` of the way from its start, a clone of the start vertex, and
  // splits face f in two along the diagonal to its third corner (visible
  // when visDiag1). With divideOther the face across the edge (from
  // `adjEdges`, built for the call when null) is split too (its diagonal
  // visible when visDiag2); a border edge, an edge the table lacks or a
  // face across that lacks an end leaves that side whole. With `split` the
  // point gets two vertices (the second a clone of the end vertex), the
  // faces around the start on the second: the mesh opens along the new
  // diagonals. Map vertices are interpolated the same way, on each face's
  // own map edge where the two faces do not share it. A face that does not
  // exist records nothing.
  void DivideEdge(Mesh& mesh, DWORD edge, float prop, AdjEdgeList* adjEdges, bool visDiag1,
                  bool divideOther, bool visDiag2, bool split);
  // Puts a vertex at the midpoint of every edge of the face-edge set `edges`
  // (once per edge, also when both of its face edges are set; an edge the
  // edge table lacks is divided on its own face only) and re-triangulates
  // every face with one, two or three divided edges into two, three or four
  // faces. `adjEdges` is built for the call when null.
  void DivideEdges(Mesh& mesh, BitArray edges, AdjEdgeList* adjEdges);
  // Splits `face` in three around a vertex at the barycentric weights
  // `bary` (null: equal weights), a clone of the corner with the largest
  // weight (the lower corner on a tie): (v0, v1, c) in place, (c, v1, v2)
  // and (v0, c, v2) created, every edge at c visible. The weights are
  // normalised and, when `bary` is given, written back; a zero sum counts
  // as equal weights. A face that does not exist (or names a vertex the
  // mesh lacks) records nothing beyond the reset.
  void DivideFace(Mesh& mesh, DWORD face, float* bary);

  // ---- editing operations (editops/) -----------------------------------------------
  // Operations that read a mesh and record an edit of it; none of them
  // changes the mesh. `mesh` is the delta's input mesh (InitToMesh was run on
  // it, or the operation runs it itself, as it says). Vertex, face and edge
  // indices and sets handed in name the MESH's elements. Operations that add
  // to what the delta holds translate them into the delta's output space
  // (PostVIndex, PostFIndex), so they can follow a deletion in the same
  // delta; an element the delta has deleted, and an index at or beyond the
  // delta's input counts or the mesh's arrays, is left out. A bit beyond a
  // set's size reads clear. Sets are taken by value.

  // -- deletions and face selection by flags (editops/delete_ops.cpp); each
  //    adds to the delta.

  // Deletes the faces of `faces`.
  void DeleteFaceSet(Mesh& mesh, BitArray faces);
  // Deletes the vertices of `verts` and every mesh face with a corner on one
  // of them (the faces first), and also every face the delta itself puts on
  // one (created faces, remapped corners), which Apply would drop: the
  // delta's output counts stay those of the result. Nothing when no bit is
  // set.
  void DeleteVertSet(Mesh& mesh, BitArray verts);
  // Deletes every face with at least one of its edges 3f, 3f + 1, 3f + 2 in
  // `edges`; the vertices stay, also those left without a face.
  void DeleteEdgeSet(Mesh& mesh, BitArray edges);
  // Deletes the vertices no face of the mesh uses (Mesh::GetIsoVerts), and,
  // as DeleteVertSet does, the faces the delta itself puts on them.
  void DeleteIsoVerts(Mesh& mesh);
  // Deletes the mesh's selection by its selection level: the selected
  // vertices with their faces (MESH_VERTEX), the selected faces (MESH_FACE),
  // the faces with a selected edge (MESH_EDGE); nothing at any other level.
  void DeleteSelected(Mesh& mesh);
  // Sets (onOff non-zero) or clears the delta's face-selection bit of every
  // mesh face whose flag word, masked with `mask`, equals `values` masked
  // the same way. The mesh's face records are tested, not the delta's
  // result. A mask of 0 matches every face.
  void SelectFacesByFlags(Mesh& mesh, int onOff, DWORD mask, DWORD values);

  // -- polygons (editops/polygon_ops.cpp); adds to the delta.

  // Adds the polygon of `deg` mesh vertices `v` as triangles
  // (FindTriangulation), skipping every triangle the mesh already has in
  // the same cyclic order (Mesh::DoesFaceExist). The triangles get
  // `smGroup`, material `matID`, visible edges along the polygon's outline
  // and hidden diagonals (a triangle: all three edges visible), a default
  // map face on every held channel, and their face-selection bits set.
  // Answers the output index of the first face created, or UNDEFINED when
  // none was: also, recording nothing, for deg < 3, a null `v`, or a vertex
  // outside the mesh or deleted by the delta.
  DWORD CreatePolygon(Mesh& mesh, int deg, const int* v, DWORD smGroup, unsigned short matID);

  // -- planar, smoothing, material, bevel and edge-visibility edits
  //    (editops/attribute_ops.cpp); each adds to the delta and reads
  //    positions and faces from the mesh.

  // Gives every face of `faces` that the mesh's face selection holds exactly
  // one smoothing group: selected faces are clustered across edges whose
  // angle is below `angle` (radians; FaceClusterList), and cluster c takes
  // the lowest group (0 .. 31) that no earlier cluster touching it at a
  // vertex has; group 0 when all 32 are taken. `edges` (may be null) is the
  // mesh's edge table and `adjFaces` (may be null) its face table, used with
  // it; without `edges` both are built for the call, and a given `adjFaces`
  // is not used. A face table with fewer records than the mesh has faces
  // throws VornSDK::Util::TabOutOfRangeException (FaceClusterList).
  void AutoSmooth(Mesh& mesh, BitArray faces, float angle, AdjFaceList* adjFaces, AdjEdgeList* edges);
  // Moves every vertex v of `verts` by outline x outlineDir[v] + height x
  // heightDir[v]; a term applies when its amount is non-zero and its table
  // is given. A table given with no entries records nothing at all. The
  // tables are indexed by vertex and hold an entry for every vertex of the
  // set that lies in the mesh (a shorter one throws
  // VornSDK::Util::TabOutOfRangeException). The stored specified-normal
  // maps of the delta are cleared.
  void Bevel(Mesh& mesh, BitArray verts, float outline, Tab<Point3>* outlineDir, float height,
             Tab<Point3>* heightDir);
  // Moves the vertices of the faces of `faces` onto their best plane: the
  // normal is the sum of the faces' unnormalised normals, the plane runs
  // through the mean of their corners. Nothing for a set without a face of
  // the mesh; faces with a corner that names no vertex, or at a position
  // that is not finite, take no part in the plane.
  void MakeSelFacesPlanar(Mesh& mesh, BitArray faces);
  // Moves the vertices of `verts` onto their best plane: through their mean
  // position, with the normal of the sum of each vertex's mean unit face
  // normal. Nothing for a set without a vertex of the mesh. Positions that
  // are not finite take no part in the plane (their vertices are still
  // moved onto it, as far as they can be).
  void MakeSelVertsPlanar(Mesh& mesh, BitArray verts);
  // Moves every vertex v of `verts` by normal x (offset - normal . P_v), onto
  // the plane normal . p = offset when `normal` has unit length; then clears
  // the stored specified-normal maps of the delta.
  void MoveVertsToPlane(Mesh& mesh, BitArray verts, const Point3& normal, float offset);
  // Every face whose material id is n or above gets id mod n; nothing for
  // n < 1.
  void RestrictMatIDs(Mesh& mesh, int n);
  // Sets (visible non-zero) or clears the visibility of edge `edge` (3f + j)
  // and, with the face table `adjFaces`, of the same edge in the face across
  // it. An `edge` whose face lies beyond the table's records throws
  // VornSDK::Util::TabOutOfRangeException; a neighbour the mesh lacks (a
  // table of another mesh) is left alone.
  void SetSingleEdgeVis(Mesh& mesh, DWORD edge, int visible, AdjFaceList* adjFaces);

  // -- colour, weight and corner edits (editops/channel_value_ops.cpp); each
  //    first resets the delta to the mesh (ClearAllOps, InitToMesh).

  // Map channel `mp` (-2 .. 99; another records nothing after the reset) is
  // held, added when the mesh lacks it. The corners of the faces of `faces`
  // take `value`: a map vertex only those faces use changes in place; one
  // they share with other faces stays for those, and the set's corners on
  // it move to one new map vertex with the value.
  void SetFaceColors(Mesh& mesh, BitArray faces, Point3 value, int mp);
  // As SetFaceColors for the map vertices at the corners of the vertices of
  // `verts`, changed in place (also for other corners that share them).
  void SetVertColors(Mesh& mesh, BitArray verts, Point3 value, int mp);
  // Vertex-data channel 1 (weights) or 3 (corner values) held with the
  // mesh's values (or the defaults), the vertices of `verts` taking `value`.
  void SetVertWeights(Mesh& mesh, BitArray verts, float value);
  void SetVertCorners(Mesh& mesh, BitArray verts, float value);
  // Vertex-data channel 1 or 3 held with the default value on every vertex.
  void ResetVertWeights(Mesh& mesh);
  void ResetVertCorners(Mesh& mesh);

  // -- chamfers and the chamfer move (editops/chamfer_ops.cpp); each first
  //    resets the delta to `mesh` (ClearAllOps, InitToMesh); the mesh is
  //    only read. `edgeList` is an edge list of the mesh or null (one is
  //    built for the call); its vertex tables are reordered into fan order.
  //    No vertex is moved: the chamfers write, into `data`, a slide
  //    direction (vdir) and a limit (vmax) for every vertex copy they
  //    place, indexed by the delta's output vertices, and ChamferMove turns
  //    them into motion on the mesh that applying the chamfer's delta
  //    gives. Entries of vertices a chamfer does not place keep what
  //    MeshChamferData::InitToMesh gave them (limit 0: they never move).

  // Chamfers the edges of `edges` (bit 3f + j: edge j of face f). A chosen
  // edge between two faces is made visible and selected in both; an open
  // edge is never chamfered. Around every vertex touching a chosen edge the
  // vertex is split, one copy per region between the breaks (chosen,
  // visible or open edges) that cut it, the first region keeping the
  // vertex; a vertex of three or more copies gets a cap, a face corner
  // between two copies is split, and every edge whose copies differ at an
  // end becomes a strip. Recorded faces: caps in vertex order, corner
  // splits in face order, strips in edge order, each with default map
  // faces. The delta's edge selection is the normalised set, with the
  // strips along chosen edges selected. A face split at two corners gets
  // copies at all of them, so a closed mesh stays closed.
  void ChamferEdges(Mesh& mesh, BitArray edges, MeshChamferData& data, AdjEdgeList* edgeList);
  // Chamfers the vertices of `verts`: a vertex with at least two visible
  // edges is replaced by one copy per visible edge, sliding along it (to
  // half its length when the far end is chamfered too), a cap closes three
  // or more copies, faces are cut at their corners and invisible edges
  // whose sides went to different copies get a gap triangle. Vertices with
  // fewer than two visible edges are left alone. The chamfered vertices and
  // their copies are selected in the result. In every held map channel
  // each chamfered face corner gets map vertices of its own, with slide
  // directions in data's map tables (zero on channels -2 to 0).
  void ChamferVertices(Mesh& mesh, BitArray verts, MeshChamferData& data, AdjEdgeList* edgeList);
  // Moves every vertex v of `mesh` whose limit is not 0 by vdir[v] x
  // min(amount, vmax[v]) and, in the held map channels, sets the map
  // vertices at v's corners that have a non-zero direction to their value
  // plus direction x the same distance. `data` must be that of a chamfer
  // whose delta was applied to give `mesh`; vertices beyond its tables do
  // not move. The edge list is needed (and built when null) only when the
  // delta holds map channels.
  void ChamferMove(Mesh& mesh, MeshChamferData& data, float amount, AdjEdgeList* edgeList);

  // ---- copying, separating, merging and reorienting (editops/) --------------------------
  // Each of these reads `mesh` and records an edit of it; only Detach also
  // writes a mesh, its output mesh. Sets are taken by value, and a bit
  // beyond a set's size reads clear. Operations that reset the delta first
  // (ClearAllOps, InitToMesh) hold that one edit afterwards, and the mesh's
  // indices are then the delta's input and output indices: the k-th new
  // vertex is vnum + k and the k-th created face fnum + k. Faces with a
  // corner that names no vertex of the mesh are not copied, moved or
  // turned. Every created face gets one created map face in each held
  // channel; a corner there that has no map vertex to name is UNDEFINED and
  // filled in by Apply.

  // -- attach, clone, break and detach (editops/attach_clone_ops.cpp); each
  //    resets the delta.

  // Appends `other` to `mesh` under `tm`: its vertices created at their
  // transformed positions with its vertex selection and hidden flags, its
  // vertex-data values, its faces (material id + matOffset, modulo 65536;
  // face and edge selection as in `other`; a mirroring tm reverses every
  // face by swapping corners 1 and 2, with the visibility and selection of
  // edges 0 and 2), its map channels (a channel only `mesh` has gets one map
  // vertex per attached vertex, (1, 1, 1) on channels -2 .. 0 or with
  // MeshFlagAttachMapsWhite in mesh.meshFlags, else the vertex's
  // untransformed position; a channel only `other` has is added), and its
  // specified normals, transformed, through the face normal map.
  void AttachMesh(Mesh& mesh, Mesh& other, Matrix3& tm, int matOffset);
  // Gives every corner at a vertex of `verts` its own vertex: the first
  // corner in face order keeps it, every later one gets a clone (VClone:
  // selection, hidden flag and vertex data follow). Map vertices at those
  // corners are split the same way by their own first use.
  void BreakVerts(Mesh& mesh, BitArray verts);
  // Copies the faces of `faces` onto clones of their vertices (one clone
  // per vertex, selected as its source, not hidden) and copies of their map
  // vertices, with their edge selection and specified normals. The face
  // selection becomes exactly the copies.
  void CloneFaces(Mesh& mesh, BitArray faces);
  // One clone of each vertex of `verts`, not hidden; the vertex selection
  // becomes exactly the clones.
  void CloneVerts(Mesh& mesh, BitArray verts);
  // Detaches a face set F: `set` holds faces (faces non-zero) or vertices
  // (then F is every face with a corner among them); V is F's corners and
  // the set's vertices. With cloneInside and del: F becomes an element of
  // its own (the vertices and map vertices it shares with the other faces
  // are cloned and F moved onto the clones; vertex selection V minus the
  // shared ones plus the clones, face selection F). With cloneInside alone:
  // a copy of F on clones of V, the copies and clones selected. Without
  // cloneInside `out` (not null, not `mesh`; otherwise nothing is done) is
  // rewritten to hold V and F renumbered in index order, with the map
  // channels the delta holds and the specified normals; with del F and the
  // vertices only F used are deleted in the delta.
  void Detach(Mesh& mesh, Mesh* out, BitArray set, int faces, int del, int cloneInside);

  // -- welding and collapsing (editops/weld_ops.cpp); each resets the delta.
  //    A group of vertices merged onto a survivor s: faces with one corner
  //    in the group have it remapped to s, faces with two or three are
  //    deleted, and an edge from s to a neighbour w is visible afterwards
  //    when any edge between a group member and w was. Map channels are not
  //    changed.

  // Welds the vertices of `verts` within `threshold` of a seed into the
  // seed (seeds taken in index order; each vertex joins the first seed that
  // reaches it), moved to the group's mean position. Answers 1 when a vertex
  // was deleted, else 0.
  int WeldByThreshold(Mesh& mesh, BitArray verts, float threshold);
  // Welds every vertex of `verts` into its lowest, moved to *target (null:
  // the mean of the set's positions). Nothing for fewer than two vertices.
  void WeldVertSet(Mesh& mesh, BitArray verts, Point3* target);
  // Collapses every connected cluster of the edges of `edges` (3f + j) into
  // one vertex at the cluster's centroid; `edgeList` (null: built for the
  // call) is the mesh's edge table.
  void CollapseEdges(Mesh& mesh, BitArray edges, AdjEdgeList* edgeList);

  // -- edge turning, flipping and facing (editops/facing_ops.cpp).

  // Resets the delta, then turns edge `edge` (3f + j): with (a, b, c) = f
  // from corner j and g the face across, running b to a with third corner
  // d, f becomes (a, d, c) and g (b, c, d); each side of the new diagonal
  // takes the old shared edge's visibility and selection, map faces turn
  // alike (a moved map corner across a seam takes a new map vertex offset
  // by the seam difference, except on channel 0). Answers the turned edge's
  // index in g; `edge` itself, recording nothing, for a border edge, an
  // edge the table lacks, or a pair that is not two consistently oriented
  // triangles with four distinct corners. `edges` (null: built for the
  // call) is the mesh's edge table.
  DWORD TurnEdge(Mesh& mesh, DWORD edge, AdjEdgeList* edges);
  // Adds the reversal of mesh face `face` (corners 0 and 1 swapped, the
  // visibility of edges 1 and 2 swapped, map faces alike), read from the
  // mesh: recorded twice it still reverses the face once. Nothing for a
  // face the mesh or the delta lacks.
  void FlipNormal(Mesh& mesh, DWORD face);
  // Walks the face adjacency `adj` from mesh face `start` (startState 1:
  // it faces the right way) and adds the reversal of every face of mayFlip
  // that disagrees, through the delta's result, with the face it is reached
  // from; a face that must turn but may not passes its wrong orientation
  // on. `visited` is read and written, and first grows to the mesh's face
  // count, so every walk ends.
  void PropagateFacing(Mesh& mesh, BitArray& mayFlip, int start, AdjFaceList& adj, BitArray& visited,
                       int startState);
  // Resets the delta, then turns every element of the mesh that has faces
  // in `faces` to face outward: a face of the set with the rest of its
  // element all behind (or all in front of) its plane sets the orientation,
  // else the last face of the set in the element is tested against the
  // element's centre; then PropagateFacing with `faces` as the faces that
  // may turn. `adj` (null: built for the call) is the mesh's face table.
  void UnifyNormals(Mesh& mesh, BitArray faces, AdjFaceList* adj);

  // -- exploding (editops/explode_ops.cpp); resets the delta.

  // Clusters the faces across edges whose normals meet below `threshold`
  // (radians; with useSel only the selected faces, the others forming one
  // more cluster, numbered last; nothing at all without a selected face)
  // and gives each later cluster that shares a vertex or map vertex with a
  // lower one its own clone (VClone) or copy of it. Every clustered face
  // gets a remap record, also one without flags. `adj` (null: built for the
  // call) is the mesh's face table.
  void ExplodeFaces(Mesh& mesh, float threshold, bool useSel, AdjFaceList* adj);

  // -- cut and slice (editops/cut_ops.cpp, editops/slice_ops.cpp); each first
  //    resets the delta to the mesh (ClearAllOps, InitToMesh), and every held
  //    map channel (-2, -1, 0, 1, ...) is divided along with the faces.

  // Cuts the surface from the point at fraction p1 along face-edge e1 (3f +
  // j, from corner j to corner j + 1) to the point at p2 along e2, walking
  // from face to face along the plane through both points that contains
  // `normal` (a unit vector; used as given). Each edge the cut crosses gets
  // a new vertex, each crossed face is split so that the cut runs along
  // edges, and the cut edges are made visible and selected. A pair of faces
  // whose shared edge is invisible (a quad) has its diagonal turned rather
  // than divided; the diagonals turned that way are turned once more after
  // the walk, the map channels following (across a texture seam the new map
  // vertex keeps the seam's offset; channel 0 never gets one). divideOther
  // also divides the faces across the start and end edges (no T-junction
  // there) and keeps the ends from being split; split gives every cut point
  // two vertices, the faces below the cut plane using the second, so that
  // the mesh opens along the cut.
  // Answers 3f + k for a face f of the result and its corner k holding the
  // vertex where the cut ended, to be passed back as e1 with p1 = 0 for the
  // next cut (on the mesh with this delta applied). UNDEFINED when no cut
  // is possible (an edge whose face is not in the mesh or has a corner that
  // names no vertex, points that coincide seen along the normal, a vertex
  // start with no face ahead: the delta stays reset) or when the walk ends
  // before the end point (what it recorded stays).
  DWORD Cut(Mesh& mesh, DWORD e1, float p1, DWORD e2, float p2, const Point3& normal, bool divideOther, bool split);
  // Used by the cut. Of the faces in `faces` (numbers of input faces or
  // created faces, read as the delta records them), the one through which a
  // cut in the plane y = 0 of `local` (the cut-frame coordinates of the
  // input vertices) leaves vertex v: its other two corners are input
  // vertices on both sides of the plane (or one on it), and their edge
  // meets the plane at x not below minX. Of several, the one whose crossing
  // has the largest z / x, the first on equal values; UNDEFINED when none.
  DWORD FindCutFaceAtVert(Mesh& mesh, const Tab<DWORD>& faces, const Tab<Point3>& local, DWORD v, float minX);
  // The first face of `a`, other than `exclude`, that `b` holds too;
  // UNDEFINED when there is none (also for an empty list).
  static DWORD FindOtherCommonFace(DWORD exclude, const Tab<DWORD>& a, const Tab<DWORD>& b);

  // Slices the faces of `faces` (null: the whole mesh; bits beyond its size
  // read clear) by the plane d(p) = (N.y p.y + N.x p.x) + N.z p.z - offset =
  // 0 (N need not be unit length; no tolerance): each edge with one end
  // below (d < 0) and the other above gets a vertex where it crosses, and
  // the faces on it are split so that the plane runs along edges (faces
  // outside the set that share a cut edge too). An edge from the plane to
  // the upper side, or lying in it, is never cut. With split (and not
  // remove) the two sides share no vertex or map vertex afterwards: the
  // lower side takes second copies of the crossing points and clones of the
  // on-plane vertices it touches. remove deletes every face with a corner
  // below the plane and every vertex below it. The new cut edges of the set
  // are visible and selected; without the vertex-selection flag
  // (MeshFlagKeepVertSelection in meshFlags) the vertices on the plane and the
  // new ones are selected, with it a new vertex is selected when both ends
  // of its edge are. `adjEdges` is the mesh's edge table (null: one is
  // built for the call). Answers 1 when the vertices of the set lie on both
  // sides (the plane cuts), or when remove deleted the set because nothing
  // of it lay above (then its faces and the vertices only they use go);
  // otherwise 0 with the delta reset.
  int Slice(Mesh& mesh, Point3 N, float offset, bool split, bool remove, BitArray* faces, AdjEdgeList* adjEdges);

  // ---- chunks (delta/delta_io.cpp) ------------------------------------------------

  // Writes the delta as top-level chunks into the caller's stream: the input
  // counts, every non-empty table, every deletion set and selection that has
  // a bit set, the map count (when above 0) and every held map channel,
  // hidden ones included, the vertex-data support set and each held
  // channel's replacement data as it holds it. Answers IO_OK, or the first
  // write the stream refused (nothing is written after it).
  IOResult Save(ISave* isave) const;
  // Replaces the delta with the one stored in the stream's chunks: the delta
  // is reset whole first (channels and support bits too), and the created
  // vertices and faces of older writers are read as clones and created
  // faces without a source. The stream is outside input: a count its chunk
  // cannot hold, a count the delta cannot number (more than 2^28 vertices or
  // 2^28 faces, input and created together), a channel it has no slot for
  // or a set that does not load refuses the load (IO_ERROR, the reason on
  // the debug output); nothing after the refused chunk is read. After the chunks, also after a refusal, every
  // index is brought into range, so that what was read stays a sound delta:
  // the deletion sets take the input counts, tables are put in order with
  // entries of missing elements dropped, corners and clone or face sources
  // naming nothing are repaired, the selections take the output counts, a
  // held map channel whose created map faces do not match the created faces
  // is no longer held, and replacement data of the wrong length is dropped.
  IOResult Load(ILoad* iload);

  // ---- fields, in declared order ---------------------------------------------------

  DWORD* vlut = nullptr;   // output-to-internal vertex table, owned; null when none
  DWORD* flut = nullptr;   // output-to-internal face table, owned; null when none
  int vlutSize = 0;        // entries of vlut (0 when none)
  int flutSize = 0;        // entries of flut (0 when none)
  MapDelta hmap[2];        // hidden map channels: channel mp (-1, -2) is hmap[-1 - mp]
  BitArray hmapSupport;    // 2 bits: bit -1 - mp set when the delta holds hidden channel mp
  DWORD vnum = 0;          // input vertex count
  DWORD fnum = 0;          // input face count
  Tab<VertMove> vMove;     // moves of input vertices, sorted by vid, one entry per vertex
  Tab<VertMove> vClone;    // clones and created vertices in creation order
  BitArray vDelete;        // deleted input vertices (empty, or vnum bits)
  Tab<FaceCreate> fCreate; // created faces in creation order
  Tab<FaceRemap> fRemap;   // corner remaps of input faces, sorted by fid
  Tab<FaceChange> fChange; // attribute changes of input faces, sorted by fid
  Tab<FaceSmooth> fSmooth; // smoothing changes of input faces, sorted by fid
  BitArray fDelete;        // deleted input faces (empty, or fnum bits)
  BitArray vsel;           // vertex selection of the result, by output vertex
  BitArray esel;           // edge selection of the result: bit 3f + j
  BitArray fsel;           // face selection of the result, by output face
  BitArray vhide;          // hidden vertices of the result, by output vertex
  MapDelta* map = nullptr; // deltas of map channels 0 .. map count - 1, owned; null for none
  BitArray mapSupport;     // its size is the map count; bit mp: the delta holds channel mp
  VDataDelta* vd = nullptr; // replacement data of the vertex-data channels, owned; null for none
  BitArray vdSupport;      // its size is the vertex-data channel count; bit i: the delta holds channel i

 private:
  // The survivors of vDelete (fDelete) below vnum (fnum); null while nothing
  // is deleted.
  std::unique_ptr<VornMeshDetail::SurvivorIndex> vSurvivors_;
  std::unique_ptr<VornMeshDetail::SurvivorIndex> fSurvivors_;
  DWORD vDeleted_ = 0;
  DWORD fDeleted_ = 0;

  // Shared cores of the recorder families; positions are sorted, distinct
  // output indices below OutVNum() (OutFNum()). `asSet`, when given, holds
  // exactly those bits and lets the selection sets be compacted in one pass.
  void DeleteVertsAt(const int* pos, int n, const BitArray* asSet);
  void DeleteFacesAt(const int* pos, int n, const BitArray* asSet);
  // Removes created faces at the sorted, distinct positions `k` with their
  // created map faces in every held channel; with `selectionToo` also their
  // face and edge selection bits.
  void RemoveCreatedFaces(const int* k, int n, bool selectionToo);
  // Common step of the clone family: record k clones source(k) (an output
  // index or UNDEFINED) with offset(k).
  template <class Source, class Offset>
  DWORD CloneVerts(int n, Source source, Offset offset);
  // The cores of FChange and FSmooth, for one record and for a list.
  template <class Rec>
  void RecordFaceChange(Tab<Rec>& table, Rec rec);
  template <class Rec>
  void RecordFaceChanges(Tab<Rec>& table, const Rec* recs, int n);
  // Clears the entries of the stored specified-normal maps, if any.
  void ClearNormalMaps();
  // Drop one look-up table (after its deletion set or input count changed).
  void FreeVertexTable() noexcept;
  void FreeFaceTable() noexcept;
  // RefreshDeletionIndex for one of the two deletion sets.
  void RefreshVertexIndex();
  void RefreshFaceIndex();
};

// Triangulates the polygon of `deg` mesh vertices `v` (in order) into
// deg - 2 triangles written to `tri` (room for 3 x (deg - 2) ints, at least
// 3) as triples of corner numbers 0 .. deg - 1, each in the polygon's own
// turning order: a fan from corner 0 when every corner turns the same way
// by a margin, else ear clipping. A degree below 4 writes (0, 1, 2). A
// vertex outside the mesh is never read: the fan is written and the reason
// goes to the debug output. Nothing for a null `tri`.
void FindTriangulation(Mesh& mesh, int deg, const int* v, int* tri);

// Slices `mesh` in place: MeshDelta::Slice on a delta of its own, with the
// mesh's face selection as the face set when the mesh is at face selection
// level (else the whole mesh), applied when its answer is non-zero. Answers
// what the slice answered.
int SliceMesh(Mesh& mesh, Point3 N, float offset, bool split, bool remove, AdjEdgeList* adjEdges);
