// The validator of a mesh: finds broken mesh data, describes it and repairs
// it.
//
// The mesh only creates it (through its interface list, under
// MESH_VALIDATOR_INTERFACE_ID), marks it clean when the mesh is initialised
// and stale when the mesh's topology changes; the host drives validation and
// repair:
//
//   - ValidateMeshDataLevel1, the automatic pass after a change: searches a
//     stale mesh (Find), keeps what it found in the working list, builds the
//     error abstract and repairs in place what can be repaired without
//     changing the topology;
//   - ValidateMeshDataLevel2, after the host has shown the errors: repairs
//     everything left, deleting faces where nothing else helps.
//
// What the search reports (ErrorData records, channel -4 geometry, -3
// specified normals, -2 .. 99 map channels):
//   - a face corner outside the vertices: kFaceIndexOutOfBounds {face, corner};
//   - a vertex that a face uses with a NaN or infinite coordinate:
//     kBadVertValue {0, vertex}, once per corner that uses it;
//   - on a mesh with faces, a switched-on map channel without map faces
//     (kFaceMapChannelNotAllocated) or else without map vertices
//     (kVertexMapChannelNotAllocated), with fewer map faces than faces
//     (kNotEnoughMapFacesAllocated {count, needed}), and its corners outside
//     its map vertices or on a bad map vertex, as for the geometry;
//   - specified normals with fewer face records than faces, or a specified
//     corner whose normal id is outside the normals.
// Vertices no face uses, vertex-data channels and selections are not
// examined.
//
// The settings (validation, dialog, repair, automatic pass) are process-wide
// and read once from the configuration section "MeshInspector" when the first
// validator is made. They are atomic values without locks; a validator itself
// is used on the thread that owns its mesh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitarray.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "tab.h"
#include "vorn_array.h"
#include "vorn_types.h"
#include "wstr.h"

class Mesh;
// The host's notification record; the validator's callbacks ignore it.
struct NotifyInfo;

namespace MeshDiagnostics {

// Number of error codes, and of channels (-4 .. 99) the records can name.
inline constexpr int kNumErrorCodes = 26;
inline constexpr int kNumErrorChannels = 104;
// Lowest and highest channel number.
inline constexpr int kFirstErrorChannel = -4;
inline constexpr int kLastErrorChannel = 99;

// One error found in a mesh. A plain record: the lists copy it bytewise.
class ErrorData {
 public:
  enum ErrorCodeEnum : int32_t {
    kBadVertValue = 0,
    kVertexMapChannelNotAllocated = 1,
    kFaceMapChannelNotAllocated = 2,
    kNotEnoughMapFacesAllocated = 3,
    kFaceIndexOutOfBounds = 4,
    // Codes 5 and up are never produced by Find; other code makes such
    // records through the constructor.
    kSpurEdge = 5,
    kDegenerateFace = 6,
    kNoDegreeFace = 7,
    kFaceDegreeMismatch = 8,
    kFaceReferencesOutOfBoundsEdge = 9,
    kDeadVertexReferencedByFace = 10,
    kDeadEdgeReferencedByFace = 11,
    kDeadFaceReferencedByVFac = 12,
    kVFacFaceOutOfBounds = 13,
    kDeadEdgeReferencedByVEdge = 14,
    kVEdgeEdgeOutOfBounds = 15,
    kEdge_DegenerateFace = 16,
    kEdge_DegenerateVertex = 17,
    kEdge_V1_OutOfBounds = 18,
    kEdge_V2_OutOfBounds = 19,
    kEdge_F1_OutOfBounds = 20,
    kEdge_F2_OutOfBounds = 21,
    kEdge_V1_Dead = 22,
    kEdge_V2_Dead = 23,
    kEdge_F1_Dead = 24,
    kEdge_F2_Dead = 25,
  };
  // The channel a record is about; k > 0 is map channel k.
  enum ErrorChannel : int32_t {
    kGeomChannel = -4,
    kNormalChannel = -3,
    kAlphaChannel = -2,
    kIlluminationChannel = -1,
    kVertexColorChannel = 0,
  };

  // Code, channel and the three indices; repaired clear. Any values are
  // accepted: a code or channel outside the tables is described as unknown
  // and never repaired.
  ErrorData(ErrorCodeEnum errorCode, ErrorChannel errorChannel, int ia, int ib, int ic) noexcept
      : code(errorCode), channel(errorChannel), a(ia), b(ib), c(ic) {}

  // The record's description, e.g. "kFaceIndexOutOfBounds (repairing may
  // cause a topology change) channel Geom face index 3 ith vert 1 \n".
  // "--UNKNOWN--\n" for a code outside 0 .. 24 or a channel outside -4 .. 99.
  void GetErrorDescr(WStr& out) const;

  ErrorCodeEnum code;
  ErrorChannel channel;
  // Their meaning depends on the code (see the file comment).
  int a;
  int b;
  int c;
  // Set by repair.
  BYTE repaired = 0;
};

// What repair changed, for the host's report.
class FixData {
 public:
  // A map-face corner that repair set to 0.
  struct FaceIndexResetRecord {
    int channel;
    int face;
    int corner;
  };

  // 1000 deleted-face bits, 104 cleared-channel bits, 104 empty vertex sets,
  // no resets, counts 0.
  FixData();
  ~FixData();

  // Starts a new record for a mesh of `numFaces` faces and `numVerts`
  // vertices: the deleted faces become numFaces clear bits, the cleared
  // channels and the resets are emptied. The vertex sets keep their bits
  // for the validator's lifetime.
  void Init(int numFaces, int numVerts);
  // Notes face `f` deleted (growing the set to 2f + 2 bits when needed);
  // ignored for f < 0.
  void DeleteFace(int f);
  // Notes vertex `v` of `channel` set to the origin (growing its set to the
  // vertex count + 1 + v bits when needed); ignored for v < 0. Throws
  // VornSDK::Util::OutOfRangeException for a channel outside -4 .. 99.
  void BadVertexData(ErrorData::ErrorChannel channel, int v);
  // Notes corner `corner` of map face `face` set to 0; ignored for face < 0.
  void FaceIndexReset(ErrorData::ErrorChannel channel, int face, int corner);
  // Notes `channel` cleared; ignored outside -4 .. 99.
  void MapChannelCleared(ErrorData::ErrorChannel channel);
  // Replaces `out` by one line per kind of fix, in this order: "Fixed :
  // Faces Deleted  <runs>"; "Fixed : Channel Cleared :   <name>" per cleared
  // channel; "Fixed : <name> Face Indices Set to 0 : {face,corner} ..." per
  // channel with resets (at most 21 listed); "Fixed : <name> Vertices Set To
  // Origin :  <runs>" per channel with vertices set (at most 22 lines).
  void GetDescriptions(VornSDK::Array<WStr>& out);

  // ---- data, in declaration order ----
  BitArray deletedFaces;
  // Bit channel + 4.
  BitArray clearedChannels;
  // Entry channel + 4: one bit per vertex (or map vertex) of that channel.
  VornSDK::Array<BitArray> vertexSets{8};
  Tab<FaceIndexResetRecord> faceIndexResets;
  // The counts given to the last Init.
  int numFaces = 0;
  int numVerts = 0;
};

// The set bits of `bits` as index runs, e.g. "0..2, 5, 7..8"; empty when
// none is set.
void FormatIndexRuns(const BitArray& bits, WStr& out);

// The validation state and everything that needs no mesh.
class IMeshValidatorBase {
 public:
  // Validated, not loading, empty lists, abstract empty. The first
  // construction in the process also reads the settings
  // (LoadSettingsFromIni); later ones do not.
  IMeshValidatorBase();
  virtual ~IMeshValidatorBase();
  IMeshValidatorBase(const IMeshValidatorBase&) = delete;
  IMeshValidatorBase& operator=(const IMeshValidatorBase&) = delete;

  // Repairs the working list's unrepaired records: `autoPass` true is the
  // automatic pass (only the auto-repair codes, nothing that deletes a
  // face), false a full repair, which also empties the working list.
  virtual void RepairMesh(bool autoPass) = 0;
  // Appends every error of the mesh to the found list; true when it
  // appended at least one.
  virtual bool Find() = 0;
  // Describes the working list in the abstract (GetErrorAbstract): the
  // channels that have errors and the fixes a full repair would apply;
  // "Error Abstract" alone for an empty list.
  virtual void BuildErrorAbstract();

  // Marks the data validated, so that the next level-1 validation reports
  // success at once without looking at the mesh.
  void Clear() noexcept { validated = true; }
  // Empties both lists, restarts the fix record for an empty mesh and sets
  // the abstract to "---".
  void ClearErrors();
  // Marks the data stale, so that the next level-1 validation searches.
  void Invalidate() noexcept { validated = false; }

  // The automatic pass: ClearErrors; when the data is stale, searches, keeps
  // the records in the working list, builds the abstract and (when the
  // automatic pass is on and errors were found) repairs automatically.
  // Answers true when nothing was found or nothing was searched.
  bool ValidateMeshDataLevel1();
  // The requested repair: true at once when validation is off; else marks
  // the data validated and, when the working list has unrepaired records,
  // runs a full repair and answers false.
  bool ValidateMeshDataLevel2();

  // The validated flag.
  bool IsValid() const noexcept { return validated; }
  // Unrepaired records in the working list.
  std::size_t ErrorCount() const noexcept;
  // Whether the automatic pass repairs `code` (codes 1, 2, 3, 4 and 8);
  // false for a code outside 0 .. 25.
  static bool GetAutoRepairThisErrorCode(ErrorData::ErrorCodeEnum code);
  // Copies the error abstract into `out`.
  void GetErrorAbstract(WStr& out) const { out = errorAbstract; }
  // FixData::GetDescriptions of this validator's fix record.
  void GetFixDescriptions(VornSDK::Array<WStr>& out);
  // Takes the last record of the found list and describes it in `out`. The
  // kBadVertValue records of its channel all go at once, described as one
  // followed by the runs of their vertices ("... vert(s)\n 3..5, 9"). False
  // when the list is empty.
  bool PopErrorDescription(WStr& out);

  // Stored for the host; the library does not read them.
  bool GetLoadingFlag() const noexcept { return loading; }
  void SetLoadingFlag(bool value) noexcept { loading = value; }
  bool GetAlwaysSkipThisMesh() const noexcept { return alwaysSkip; }
  void SetAlwaysSkipThisMesh(bool value) noexcept { alwaysSkip = value; }
  void GetNodeName(WStr& out) const { out = nodeName; }
  void SetNodeName(const WStr& name) { nodeName = name; }

  // ---- process-wide settings -------------------------------------------------
  // Validation on ("Enable", initially on): ValidateMeshDataLevel2 does
  // nothing when off.
  static bool GetValidateMesh() noexcept;
  static void SetValidateMesh(bool value) noexcept;
  // Show the host's dialog ("ShowDialog", initially off); for the host.
  static bool GetShowDialog() noexcept;
  static void SetShowDialog(bool value) noexcept;
  // Repair on ("Repair", initially on): RepairMesh changes no data when off.
  static bool GetRepairMesh() noexcept;
  static void SetRepairMesh(bool value) noexcept;
  // Automatic pass on ("AutoRepairLevel1", initially on).
  static bool GetEnableAutoRepairPass() noexcept;
  static void SetEnableAutoRepairPass(bool value) noexcept;
  // For the host: send a report (initially on), suppress the report prompt,
  // the scene needs saving, repair everything this session.
  static bool GetSendTovu() noexcept;
  static void SetSendTovu(bool value) noexcept;
  static bool GetUISuppressTovuFlag() noexcept;
  static void SetUISuppressTovuFlag(bool value) noexcept;
  static bool GetNeedSaveFlag() noexcept;
  static void SetNeedSaveFlag(bool value) noexcept;
  static bool GetRepairAllForSession() noexcept;
  static void SetRepairAllForSession(bool value) noexcept;
  // Between PreObjectXRefMerge and PostObjectXRefMerge.
  static bool IsInObjectXRefMerge() noexcept;

  // Reads "Enable", "ShowDialog", "Repair" and "AutoRepairLevel1" from the
  // configuration section "MeshInspector" (value != 0 sets the flag); keys
  // that are missing or not integers, or a missing section, leave their
  // flags as they are.
  static void LoadSettingsFromIni();
  // Notification callbacks (both arguments ignored). ResetSession: validation
  // on unless the section's "Enable" says 0; repair-all-for-this-session
  // off. The merge pair sets and clears the merge flag.
  static void ResetSession(void* param, NotifyInfo* info);
  static void PreObjectXRefMerge(void* param, NotifyInfo* info);
  static void PostObjectXRefMerge(void* param, NotifyInfo* info);

  // ---- data, in declaration order ---------------------------------------------
  bool loading = false;
  WStr nodeName;
  WStr errorAbstract;
  bool validated = true;
  bool alwaysSkip = false;
  // Filled by Find, consumed by PopErrorDescription.
  Tab<ErrorData> foundList;
  // The copy that repair marks and ErrorCount counts. Other code may append
  // records of its own; repair checks every index against the mesh first.
  Tab<ErrorData> workingList;
  FixData fixData;
};

// The validator of one mesh. It has two parts: the validation state and the
// interface; the mesh's interface list holds the interface part, and
// DeleteInterface on it destroys the whole validator.
class IMeshValidator : public IMeshValidatorBase, public BaseInterface {
 public:
  // Binds the validator to `mesh` (not owned; may be null).
  explicit IMeshValidator(Mesh* mesh);
  ~IMeshValidator() override;
  IMeshValidator(const IMeshValidator&) = delete;
  IMeshValidator& operator=(const IMeshValidator&) = delete;

  // The repair of the working list (see IMeshValidatorBase::RepairMesh).
  // Every recorded index is checked against the mesh as it is now; a record
  // that no longer fits is left alone. Without a mesh only the full
  // repair's emptying of the list happens.
  void RepairMesh(bool autoPass) override;
  // The search (see the file comment). Restarts the fix record for the
  // mesh's counts. Without a mesh (after DisposeInterface) it finds nothing.
  bool Find() override;

  // The interface part for MESH_VALIDATOR_INTERFACE_ID; the base answer
  // otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_VALIDATOR_INTERFACE_ID; }
  // Destroys the whole validator.
  void DeleteInterface() override { delete this; }
  // Forgets the mesh without destroying anything.
  void DisposeInterface() noexcept { mesh_ = nullptr; }

  // The mesh validated; null after DisposeInterface.
  Mesh* GetMesh() const noexcept { return mesh_; }

  // The validator whose interface part `bi` is; null when `bi` is null or
  // not a validator's interface part.
  static IMeshValidator* FromInterface(BaseInterface* bi);

 private:
  Mesh* mesh_ = nullptr;
};

}  // namespace MeshDiagnostics
