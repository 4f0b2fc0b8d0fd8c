// Specified normals of a mesh: user-controlled normals and, per face, the
// normal each corner uses.
//
// A corner is specified (its normal id was set by a caller and stays) or
// unspecified (BuildNormals derives its id from smoothing groups). A normal is
// explicit (its vector is fixed) or computed (ComputeNormals derives it from
// the faces that use it).
//
// The object is one of the mesh's extension interfaces
// (MESH_NORMAL_SPEC_INTERFACE_ID); as a pipeline client it follows the mesh's
// channel operations: its face records follow the topology channel, its
// normals with their explicit and selection bits the geometry channel.
//
// Storage. `normals` and `faces` live in host-heap arrays with a shared
// reference count: after ShallowCopy two specs hold the same arrays, and an
// array is released when the last spec that holds it lets go of it, whatever
// the order in which the specs free, zero, copy or are destroyed. The members
// that write an array first make it the normal spec's own when it is shared (copy on
// first write), so a shallow copy never changes its source; code that writes
// the public arrays directly calls NAlloc / FAlloc (or NewAndCopyChannels)
// first, which leaves the arrays private.
//
// Every stored normal and record has a defined value: new normals are
// (0, 0, 0), new records have ids -1, -1, -1 and no specified corner.
//
// A spec is used from the thread that works on its mesh and is not locked.
#pragma once

#include "bitarray.h"
#include "box3.h"
#include "chunk_io.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "matrix3.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;
// Used by the display and hit testing (mesh/mesh_normal_spec_display.cpp).
class GraphicsWindow;
struct HitRegion;
class SubObjHitList;

// The normals of one face's corners: a normal id per corner (-1 for none) and
// a bit per specified corner. A plain record: arrays of it are copied
// bytewise.
class MeshNormalFace {
 public:
  // Per corner, the index of its normal in the normal spec, or -1 for none.
  int normalId[3] = {-1, -1, -1};
  // Bit k set: corner k is specified.
  BYTE specified = 0;

  // Clears every specified bit; the ids stay.
  void Clear() { specified = 0; }
  // Sets (value true) or clears the specified bit of corner 0-2; other
  // corners are ignored.
  void SetSpecified(int corner, bool value = true);
  // Stores `id` for corner 0-2 and marks it specified; other corners are
  // ignored.
  void SpecifyNormalID(int corner, int id);
  // Exchanges corners 1 and 2 (ids and specified bits): the record of a face
  // whose corners 1 and 2 were swapped.
  void Flip();

  // ---- persistence (mesh/mesh_normal_spec_io.cpp) ----
  // Writes the record's chunks into the stream's open chunk: 0x200 with the
  // three ids, then 0x210 with the specified bits when any is set. IO_OK, or
  // the first failing write's answer (IO_ERROR for a null stream).
  IOResult Save(ISave* isave) const;
  // Reads the record's chunks from the stream's open chunk (other ids are
  // skipped; specified bits beyond corner 2 are dropped). IO_OK when the
  // chunks are exhausted; otherwise the first failing answer (a short value,
  // a malformed chunk header; IO_ERROR for a null stream), and the record is
  // then unchanged.
  IOResult Load(ILoad* iload);

  // ---- debug output (mesh/mesh_normal_spec_checks.cpp) ----
  // Prints the corners' ids on the debug output: "%d " for a specified
  // corner; for another, "_%d " with `all`, "_ " without. Then "\n".
  void MyDebugPrint(bool all) const;
};

class MeshNormalSpec : public IPipelineClient {
 public:
  // Bits of `flags`.
  // Every unspecified corner has its id from smoothing groups (topology).
  static constexpr DWORD kNormalsBuilt = 0x1;
  // Every computed normal has its vector (geometry).
  static constexpr DWORD kNormalsComputed = 0x2;
  // A marker is drawn and hit-tested at the tip of each normal.
  static constexpr DWORD kDisplayHandles = 0x4;
  // The last ComputeNormals weighted by corner angles (geometry).
  static constexpr DWORD kAngleWeighted = 0x8;

  // Display length of the drawn normals of a new spec.
  static constexpr float kDefaultDisplayLength = 10.0f;

  // Empty, display length 10, no parent.
  MeshNormalSpec() = default;
  // Releases the arrays (ClearAndFree).
  ~MeshNormalSpec() override;
  MeshNormalSpec(const MeshNormalSpec&) = delete;
  // Copies the normals with both bit sets, the face records, the display
  // length and the flags into arrays of this spec's own (capacities grow to
  // the other's counts when smaller); the parent stays. Throws
  // UtilOutOfMemoryException when storage cannot be had; this spec is then
  // unchanged.
  MeshNormalSpec& operator=(const MeshNormalSpec& other);
  // Appends the other's normals (with their explicit and selection bits) and
  // face records, whose ids of at least 0 are raised by this spec's old
  // normal count; `other` may be this spec. Flags and display length stay.
  // Throws UtilOutOfMemoryException when storage cannot be had; the counts
  // are then unchanged.
  MeshNormalSpec& operator+=(const MeshNormalSpec& other);

  // ---- interface plumbing (mesh/mesh_normal_spec.cpp) -------------------------

  // Itself for MESH_NORMAL_SPEC_INTERFACE_ID and kPipelineClientInterfaceID;
  // the base answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_NORMAL_SPEC_INTERFACE_ID; }
  // A new spec (no parent, own arrays) assigned from this one. Throws
  // UtilOutOfMemoryException when storage cannot be had.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // ---- channel operations (mesh/mesh_normal_spec.cpp) -------------------------
  // `from` is the other mesh's spec; null, this spec or another kind of
  // client copies nothing. The geometry bit carries the normals, both bit
  // sets, flags 0x2 and 0x8 and the display length; the topology bit the
  // face records and flag 0x1.

  // Shares from's arrays (the counts and capacities come along); the bit
  // sets are copied. Throws UtilOutOfMemoryException when a bit set cannot
  // be copied; this spec is then unchanged.
  void ShallowCopy(IPipelineClient* from, DWORD channels) override;
  // Copies from's channels into arrays of this spec's own. Throws
  // UtilOutOfMemoryException when storage cannot be had; each channel is
  // then either copied or unchanged.
  void DeepCopy(IPipelineClient* from, DWORD channels) override;
  // Replaces the arrays of the channels by private copies of the same
  // capacity (the normal array on a spawned task, the face array on the
  // calling thread). When a copy cannot be had the array stays as it was
  // (and is copied on the next write); the failure is reported on the debug
  // output.
  void NewAndCopyChannels(DWORD channels) override;
  // Lets go of the channels' arrays (released when no other spec holds
  // them): counts and capacities 0, bit sets emptied with the geometry bit.
  // With zeroOthers, ZeroChannels(~channels) follows. Then flags are 0.
  void FreeChannels(DWORD channels, int zeroOthers) override;
  // Forgets the channels' arrays as FreeChannels does (an array another
  // spec still holds stays alive for it); flags are 0.
  void ZeroChannels(DWORD channels) override;
  // operator+= with from's spec.
  void AppendAllChannels(IPipelineClient* from) override;

  // ---- storage (mesh/mesh_normal_spec.cpp) ------------------------------------
  // NAlloc, FAlloc, SetNumNormals and SetNumFaces answer false when storage
  // cannot be had and then leave the normal spec unchanged. When they answer true
  // the arrays they size are this spec's own (not shared), so the caller may
  // write into them.

  // Capacity for at least n normals (nothing when n <= normalAlloc except
  // that a bit set with fewer than n bits grows to n). A new array keeps the
  // first min(numNormals, n) vectors with `keep` (and numNormals >= 1); the
  // other vectors are zero, and without keep the bit sets are cleared.
  // numNormals is never changed. Invalidates the parent's topology cache.
  bool NAlloc(int n, bool keep = true);
  // Capacity for at least n face records; a new array keeps the first
  // min(numFaces, n) records with `keep`; the others are new records. Does
  // not invalidate the parent.
  bool FAlloc(int n, bool keep = true);
  // Cut the capacity to the count (and the normal bit sets to numNormals).
  // When a smaller array cannot be had the old one stays.
  void NShrink();
  void FShrink();
  // numNormals = max(n, 0). Normals added are (0, 0, 0), neither explicit
  // nor selected.
  bool SetNumNormals(int n);
  // numFaces = max(n, 0). Records added are new records (ids -1, nothing
  // specified), also those taken back into use after the count dropped.
  // The flags stay: callers that add faces clear kNormalsBuilt themselves.
  bool SetNumFaces(int n);
  // Appends normal p (normalised unless its squared length is 0 or 1) with
  // its explicit bit set to `isExplicit` and its selection bit clear. A full
  // array grows by 20 normals without a parent, else by 60% of the parent's
  // face count (at least 3). Answers the new id, -1 when storage cannot be
  // had.
  int NewNormal(Point3 p, bool isExplicit = false);

  // ---- access (mesh/mesh_normal_spec.cpp) -------------------------------------

  // The normal of corner `corner` (0-2) of face `face`. For a face outside
  // [0, numFaces), another corner or a corner without a valid id, a zero
  // placeholder: the const form's is shared and read-only; the other form's
  // is per thread and set to (0, 0, 0) on every call, so what a caller
  // writes there never reaches a later reader.
  Point3& GetNormal(int face, int corner);
  const Point3& GetNormal(int face, int corner) const;
  // The stored id of that corner; -1 for a face or corner out of range.
  int GetNormalIndex(int face, int corner) const;
  // For 0 <= face < numFaces: appends the explicit normal p (NewNormal); for
  // corner 0-2 the corner then takes it and becomes specified. Nothing when
  // the normal cannot be stored.
  void SetNormal(int face, int corner, const Point3& p);
  // Gives the corner normal `id` and marks it specified when face, corner
  // (0-2) and id (0 <= id < numNormals) are valid; otherwise nothing.
  void SetNormalIndex(int face, int corner, int id);
  // normalSel = sel, resized to numNormals (bits kept). Throws
  // UtilOutOfMemoryException when the set cannot be copied (normalSel is
  // then unchanged).
  void SetSelection(const BitArray& sel);

  // ---- copies of what another spec fixes (mesh/mesh_normal_spec.cpp) ----------

  // Keeps only what `other` fixes: its face records with every unspecified
  // corner's id -1, and the normals that are explicit in it or used by one
  // of its specified corners (packed in their order, ids rewritten; all of
  // them unchanged when every normal survives). Flags become 0; the display
  // length stays. `other` may be this spec. Throws UtilOutOfMemoryException
  // when storage cannot be had; this spec is then unchanged.
  void CopySpecified(const MeshNormalSpec& other);
  // Copies the specified corners of other's face i onto this spec's face
  // faceMap[i] + offset, for every i below min(faceMap.Count(),
  // other.numFaces) with faceMap[i] >= 0; the face count grows to the
  // largest destination + 1 when needed. Each source normal met becomes one
  // new normal here (its vector and explicit bit), shared by the corners
  // that used it. Unspecified source corners leave the destination corner
  // as it was. Answers false for offset < 0, for a copy of this spec onto
  // itself in which a destination is also a mapped source, for a
  // destination beyond the int range, and when storage cannot be had (the
  // faces copied before then keep their copies).
  bool CopySpecified(const MeshNormalSpec& other, const Tab<int>& faceMap, int offset);

  // ---- resetting (mesh/mesh_normal_spec.cpp) ----------------------------------

  // Every count, capacity and pointer 0 (the arrays are let go of as by
  // ZeroChannels), both bit sets empty, display length 10, no parent; flags
  // stay.
  void Initialize();
  // No normals in use and flags 0; the arrays and the face records stay.
  void Clear();
  // No normals, no face records, no capacity, flags 0, bit sets empty.
  void ClearAndFree();

  // ---- computation and editing (mesh/mesh_normal_spec_compute.cpp) ------------
  // These read positions, faces and smoothing groups from `parent` and work
  // on the first min(numFaces, parent's face count) records. Corners whose
  // mesh vertex is not below the parent's vertex count, and ids that are not
  // below numNormals, take part in nothing.
  //
  // Most editing members take a selection pair (useSel, sel): with useSel 0
  // every normal qualifies; otherwise the normals set in `sel` do, and a null
  // `sel` means normalSel; when that set has no bit set the member answers
  // false at once. A corner qualifies when its id names a qualifying normal.
  // The editing members other than Transform and Translate also answer false
  // at once when the normal spec has no normals or no face records. They answer
  // whether they changed something, and false when storage they need cannot
  // be had. BuildNormals, ComputeNormals and ClearNormals throw
  // UtilOutOfMemoryException when their scratch storage cannot be had; the
  // spec is then as described for each.

  // Gives every unspecified corner an id from the smoothing groups of the
  // faces around its vertex: corners of one vertex whose faces are linked
  // through shared smoothing bits share one normal (faces of group 0 share
  // with nothing). Unused normals are dropped first (ClearNormals); new
  // normals are (0, 0, 0) until computed. Sets kNormalsBuilt. Nothing
  // without a parent or parent faces. A face corner that names a vertex
  // outside the mesh throws VornSDK::Util::TabOutOfRangeException (and a
  // failed scratch allocation UtilOutOfMemoryException); the unspecified
  // corners then have no id (-1). When the normals cannot be stored the
  // unspecified corners get no id, kNormalsBuilt stays clear and the failure
  // is reported on the debug output.
  void BuildNormals();
  // Gives every computed normal the unit mean of the face normals of the
  // corners that use it (weighted by corner angle when the process-wide
  // VertexNormalsControl says so). A normal whose sum is zero takes the
  // normal of the last non-degenerate face that used it, or (1, 0, 0) when
  // none did. Sets kNormalsComputed and kAngleWeighted per the switch.
  // Nothing without a parent or parent faces. A throw of
  // UtilOutOfMemoryException leaves the vectors as they were and the flags
  // unchanged.
  void ComputeNormals();
  // BuildNormals when kNormalsBuilt is clear, then ComputeNormals when
  // kNormalsComputed is clear.
  void CheckNormals();
  // Drops every normal that no specified corner uses (explicit ones too) and
  // the ids of unspecified corners; the kept normals move down in order with
  // their bits. A specified corner whose id is not below numNormals loses its
  // id and its specified bit. Clears kNormalsBuilt and kNormalsComputed when
  // normals were dropped, and kNormalsBuilt when an unspecified corner lost
  // its id. Runs two parallel loops over the face records.
  void ClearNormals();

  // Every unspecified qualifying corner becomes specified.
  bool SpecifyNormals(int useSel = 0, const BitArray* sel = nullptr);
  // value false: the qualifying normals lose their explicit bit (clearing
  // kNormalsComputed when one did). value true: SpecifyNormals, then the
  // qualifying normals become explicit.
  bool MakeNormalsExplicit(int useSel = 0, const BitArray* sel = nullptr, bool value = true);
  // The qualifying normals lose their explicit bit; specified corners that
  // use one lose their id and specified bit. Clears kNormalsBuilt and
  // kNormalsComputed when something changed.
  bool ResetNormals(int useSel = 0, const BitArray* sel = nullptr);
  // Gives every qualifying corner a normal of its own: the first corner met
  // keeps its normal, the others get new selected normals; all these corners
  // become specified. With `keep` the normals become explicit and the new
  // ones take their source's vector; without, they become computed (and
  // kNormalsComputed is cleared when something changed).
  bool BreakNormals(int useSel = 0, const BitArray* sel = nullptr, int keep = 0);
  // Makes the qualifying corners around each mesh vertex share the first
  // such normal met there; the corners become specified. With `average` the
  // kept normal becomes explicit and takes the unit sum of the normals it
  // replaces; without, it becomes computed (kNormalsComputed is cleared when
  // something changed). A corner whose id already is the kept one counts as
  // no change.
  bool UnifyNormals(int useSel = 0, const BitArray* sel = nullptr, int average = 0);
  // Makes the qualifying corners specified and their normals explicit, then
  // gives the normals equal vectors (the ids stay). Without a threshold all
  // qualifying normals take the unit sum of all of them (when there are at
  // least two). With one, vertices are grouped with the first earlier-free
  // representative vertex closer than `threshold` (moved to a later one only
  // when that one is strictly closer; representatives never move) and the
  // qualifying normals of each group take the group's unit sum. Only the
  // vertices of qualifying corners take part when useSel is set, every
  // vertex otherwise. A vertex is always in its own group, so the normals
  // one vertex holds merge at any threshold, 0 included.
  bool AverageNormals(int useThreshold = 0, float threshold = 0.0f, int useSel = 0, const BitArray* sel = nullptr);
  // Transforms the normals (those set in `sel`, or in normalSel when it is
  // null, with useSel) by tm without its translation, or by its normal matrix
  // (transpose of the inverse) with asNormals, and renormalises them. False
  // when the normal spec has no normals, when the matrix used is the identity (a
  // singular tm with asNormals counts as the identity) or when useSel is
  // given an empty set. Runs a parallel loop over the normals.
  bool Transform(const Matrix3& tm, bool useSel = false, const BitArray* sel = nullptr, bool asNormals = false);
  // Every qualifying normal (useSel/sel as for Transform) becomes
  // unit(normal * displayLength + delta): it points at the tip of its drawn
  // segment moved by delta. False with useSel and an empty set, and when the
  // spec has no normals.
  bool Translate(const Point3& delta, int useSel = 0, const BitArray* sel = nullptr);

  // ---- persistence (mesh/mesh_normal_spec_io.cpp) -----------------------------
  // Chunks written into the stream's open chunk, in this order (ints 32-bit,
  // all little-endian):
  //   0x130  int version, 1                                  always
  //   0x100  DWORD flags: bit 0x4 and the unnamed bits always,
  //          0x2 and 0x8 with the geometry channel, 0x1 with
  //          the topology channel                            when not 0
  //   0x110  int n, then n normals (3 floats each)           geometry, n >= 1
  //   0x114  normalExplicit (BitArray payload)               geometry, n >= 1, a bit set
  //   0x118  normalSel (BitArray payload)                    geometry, n >= 1, a bit set
  //   0x120  int number of face records                      topology, records held
  //   then per record i, with the topology channel:
  //   0x124  int i
  //   0x128  the record's own chunks (MeshNormalFace::Save)

  // Writes the chunks above for `channels` (MeshChannelGeom and
  // MeshChannelTopo matter). IO_OK, or the first failing write's answer
  // (IO_ERROR for a null stream); nothing more is written after a failure.
  IOResult Save(ISave* isave, DWORD channels) const;
  // Save with every channel.
  IOResult Save(ISave* isave) const;
  // Reads the chunks above from the stream's open chunk, replacing the
  // normals, their bit sets and the flags (face records the stream does not
  // bring stay). Other chunk ids are skipped. Without a version chunk the
  // normals count as not computed (kNormalsComputed cleared).
  // Nothing read is trusted: a count must fit in the bytes the stream holds
  // (a face count must leave room for its records), a record index must name
  // a face record, and every value must be read whole. A stream that fails
  // any of these, a chunk header that is cut short or claims too much, and
  // storage that cannot be had answer IO_ERROR (or the stream's own answer);
  // the normal spec is then left empty: no normals, no face records, flags 0 (the
  // display length and the parent stay). After a successful load, corner
  // ids below -1 or not below numNormals become -1 and their corners
  // unspecified (kNormalsBuilt is then cleared), as a stream saved without
  // its normals leaves them; a specified corner or an id below -1 repaired
  // so is reported on the debug output. Both bit sets are at least
  // numNormals bits long afterwards. Null stream: IO_ERROR, nothing changes.
  IOResult Load(ILoad* iload);

  // ---- display and hit testing (mesh/mesh_normal_spec_display.cpp) ------------

  // Draws the normals of the parent's faces (the first min(parent's face
  // count, numFaces) records; every GetSkipCount()-th face while the window
  // draws with RenderWire) into `gw` as segments from the corner's vertex to
  // vertex + displayLength * normal, in UI colour UIColorSelection for
  // selected normals (only with `showSel`), UIColorExplicitNormals for
  // explicit ones, UIColorSpecifiedNormals for the normals of specified
  // corners and UIColorNormals for the others. Without FeatureTransform, or
  // with kDisplayHandles, each segment is its own polyline (with a
  // MarkerHandle at its tip with kDisplayHandles); otherwise the segments go
  // in four batches, one per colour. The window's render limits are
  // restored. Corners naming no mesh vertex or no normal are not drawn.
  // Nothing without a parent or with a null window.
  void Display(GraphicsWindow* gw, bool showSel);
  // Hit-tests the drawn normals against the hit region already set on `gw`
  // (`region` is not read) in pick mode: each normal's window segment (and
  // tip marker with kDisplayHandles) hit adds {GetHitDistance(), normal id,
  // -1} to `hits`. hitFlags 0x1: selected normals only; 0x4: unselected
  // only; 0x8: stop at the first hit. With RenderBackCull in the window's
  // limits, normals pointing away from the viewer are skipped. Answers
  // whether a hit was added. The render limits are restored, also when
  // `hits` throws UtilOutOfMemoryException. False without a parent or with
  // a null window.
  bool HitTest(GraphicsWindow* gw, HitRegion* region, DWORD hitFlags, SubObjHitList& hits);
  // The box of the bases and tips of the drawn normals (of selected ones
  // only with `selectedOnly`), each transformed by *tm when tm is not null.
  // Empty without a parent.
  Box3 GetBoundingBox(const Matrix3* tm = nullptr, bool selectedOnly = false) const;

  // ---- checks and debug output (mesh/mesh_normal_spec_checks.cpp) -------------

  // Checks the records against `expectedFaces` and numNormals and prints
  // what is wrong on the debug output:
  //   "MeshNormalSpec: Wrong number of faces.  Should be %d, is %d.\n"
  //   "MeshNormalSpec: Face %d has an out-of-range normal index %d\n"
  //   "MeshNormalSpec: Face %d has a specified normal of %d\n"
  // True when nothing was printed. Repairs nothing.
  bool CheckAllData(int expectedFaces) const;
  // Prints the normal spec on the debug output: the counts, the normals (only the
  // explicit ones without `all`), the selection, and the face records (only
  // those with a specified corner without `all`).
  void MyDebugPrint(bool all) const;

  // ---- data, in declaration order ---------------------------------------------------

  // Capacity of `normals`.
  int normalAlloc = 0;
  // Capacity of `faces`.
  int faceAlloc = 0;
  // Normals in use.
  int numNormals = 0;
  // Face records in use; equals the mesh's face count when in step.
  int numFaces = 0;
  // faceAlloc records; null when there is no capacity. Shared after
  // ShallowCopy (see the file comment).
  MeshNormalFace* faces = nullptr;
  // normalAlloc vectors; null when there is no capacity. Shared after
  // ShallowCopy.
  Point3* normals = nullptr;
  // Bit i: normal i is explicit. A bit at or beyond the size reads clear.
  BitArray normalExplicit;
  // Bit i: normal i is selected.
  BitArray normalSel;
  // Length of the drawn normal segments.
  float displayLength = kDefaultDisplayLength;
  // kNormalsBuilt, kNormalsComputed, kDisplayHandles, kAngleWeighted.
  DWORD flags = 0;
  // The owning mesh (not owned); null for a clone until a mesh binds it.
  Mesh* parent = nullptr;

 private:
  // A reference-counted host-heap array (mesh_normal_spec.cpp).
  struct ArrayStore;

  // `from` as a spec, or null.
  static MeshNormalSpec* SpecOf(IPipelineClient* from);

  // Number of records (normals) that the arrays really hold: numFaces
  // (numNormals) cut to the capacity, 0 without an array.
  int FaceCount() const noexcept;
  int NormalCount() const noexcept;
  // Make the array this spec's own when it is shared; false when the copy
  // cannot be had (the array then stays shared).
  bool MakeFacesPrivate();
  bool MakeNormalsPrivate();
  // Grows both bit sets to at least n bits (bits kept); false when storage
  // cannot be had (both sets then unchanged).
  bool GrowBitSets(int n);
  // Let go of one array (counts and capacity 0, pointer null).
  void ReleaseFaces() noexcept;
  void ReleaseNormals() noexcept;
  // Installs a new array of `capacity` as this spec's (capacity and pointer
  // set; the old one let go of).
  void AdoptFaces(ArrayStore* store, int capacity) noexcept;
  void AdoptNormals(ArrayStore* store, int capacity) noexcept;

  // Holders of `faces` and `normals`; null exactly when the pointer is.
  ArrayStore* faceStore_ = nullptr;
  ArrayStore* normalStore_ = nullptr;
};
