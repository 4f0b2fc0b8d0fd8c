// The mesh validator: identity, the state the mesh sets, the search, the two
// validation levels and the process-wide settings.
#include "mesh_validator.h"

#include <atomic>
#include <mutex>

#include "config_manager.h"
#include "diagnostics/validator_internal.h"
#include "mesh.h"
#include "mesh_normal_spec.h"

namespace MeshDiagnostics {

using VornMeshDetail::IsBadPoint;

namespace {

// The settings. Atomic so that meshes validated on different threads never
// race on them; no lock is taken.
std::atomic<bool> gValidateMesh{true};
// Of these flags the two validation levels read gValidateMesh and gAutoRepairPass; the others are
// held for callers.
std::atomic<bool> gShowDialog{false};
std::atomic<bool> gRepairMesh{true};
std::atomic<bool> gAutoRepairPass{true};
std::atomic<bool> gSendTovu{true};
std::atomic<bool> gSuppressTovu{false};
std::atomic<bool> gNeedSave{false};
std::atomic<bool> gRepairAllForSession{false};
std::atomic<bool> gInObjectMerge{false};

constexpr wchar_t kSection[] = L"MeshInspector";

// The codes the automatic pass repairs. Made on first use, by the first
// validator or the first question, so that a description never depends on
// whether a validator has been made yet.
const BitArray& AutoRepairCodes() {
  // A static local is built once even when several threads arrive together, and is const
  // afterwards, so it can be read without a lock. Each bit number is an error code.
  static const BitArray codes = [] {
    BitArray set(kNumErrorCodes);
    for (ErrorData::ErrorCodeEnum c : {ErrorData::kVertexMapChannelNotAllocated, ErrorData::kFaceMapChannelNotAllocated,
                                       ErrorData::kNotEnoughMapFacesAllocated, ErrorData::kFaceIndexOutOfBounds,
                                       ErrorData::kFaceDegreeMismatch})
      set.Set(c);
    return set;
  }();
  return codes;
}

// Meshes are made on many threads (every mesh makes its validator), so the
// first construction's work is done exactly once.
std::once_flag gFirstValidator;

// The channel comes as an int so that a map channel number, -2 and -1 included, can be stored as
// it is.
void Append(Tab<ErrorData>& list, ErrorData::ErrorCodeEnum code, int channel, int a, int b, int c) {
  const ErrorData record(code, static_cast<ErrorData::ErrorChannel>(channel), a, b, c);
  list.Append(1, &record, list.Count() / 2);
}

// Reads one key of the current section into `flag`; a missing key or a value
// that is not an integer leaves it.
void ReadFlag(ConfigManager& cfg, const wchar_t* key, std::atomic<bool>& flag) {
  int value = 0;
  // Any value but 0 turns the flag on, negative ones included.
  if (cfg.getInt(key, &value)) flag.store(value != 0, std::memory_order_relaxed);
}

}  // namespace

// ---- base: lifecycle -------------------------------------------------------------

IMeshValidatorBase::IMeshValidatorBase() {
  // Settings made before the first validator exists are overwritten here by the keys the
  // configuration holds. If the work throws, the next construction tries again, as call_once
  // counts only a call that returns.
  std::call_once(gFirstValidator, [] {
    AutoRepairCodes();
    LoadSettingsFromIni();
  });
}

IMeshValidatorBase::~IMeshValidatorBase() = default;

// Leaves validated as it is, so clearing the lists does not by itself cause a new search.
void IMeshValidatorBase::ClearErrors() {
  foundList.Init();
  workingList.Init();
  fixData.Init(0, 0);
  errorAbstract = L"---";
}

// ---- base: validation levels ------------------------------------------------------

bool IMeshValidatorBase::ValidateMeshDataLevel1() {
  // Runs before the validated test, so a repeated call returns true with empty lists and no
  // search.
  ClearErrors();
  if (validated) return true;
  validated = true;
  const bool found = Find();
  workingList = foundList;
  // Built before the automatic repair runs, from the errors as they were found.
  BuildErrorAbstract();
  if (GetEnableAutoRepairPass() && workingList.Count() > 0) RepairMesh(true);
  // Tells what the search found, not what is left: errors that were all repaired still give false.
  return !found;
}

// Does no search of its own; it goes by the entries in workingList not marked repaired. With 3
// entries, 2 of them repaired, the count is 1, so RepairMesh(false) runs and the result is false
// even if that repair succeeds. With validation switched off it returns true and leaves everything
// alone.
bool IMeshValidatorBase::ValidateMeshDataLevel2() {
  if (!GetValidateMesh()) return true;
  validated = true;
  if (ErrorCount() == 0) return true;
  RepairMesh(false);
  return false;
}

std::size_t IMeshValidatorBase::ErrorCount() const noexcept {
  std::size_t n = 0;
  for (int i = 0; i < workingList.Count(); ++i)
    if (!workingList[i].repaired) ++n;
  return n;
}

// A code outside the set's range answers false instead of indexing past the bits.
bool IMeshValidatorBase::GetAutoRepairThisErrorCode(ErrorData::ErrorCodeEnum code) {
  const int c = static_cast<int>(code);
  const BitArray& codes = AutoRepairCodes();
  return c >= 0 && c < codes.GetSize() && codes[c] != 0;
}

void IMeshValidatorBase::GetFixDescriptions(VornSDK::Array<WStr>& out) { fixData.GetDescriptions(out); }

// ---- base: settings ------------------------------------------------------------------

bool IMeshValidatorBase::GetValidateMesh() noexcept { return gValidateMesh.load(std::memory_order_relaxed); }
// Relaxed order makes each flag atomic by itself but sets no order between flags: a thread that
// sees one new value may still read the old value of another.
void IMeshValidatorBase::SetValidateMesh(bool value) noexcept { gValidateMesh.store(value, std::memory_order_relaxed); }
bool IMeshValidatorBase::GetShowDialog() noexcept { return gShowDialog.load(std::memory_order_relaxed); }
void IMeshValidatorBase::SetShowDialog(bool value) noexcept { gShowDialog.store(value, std::memory_order_relaxed); }
bool IMeshValidatorBase::GetRepairMesh() noexcept { return gRepairMesh.load(std::memory_order_relaxed); }
void IMeshValidatorBase::SetRepairMesh(bool value) noexcept { gRepairMesh.store(value, std::memory_order_relaxed); }
bool IMeshValidatorBase::GetEnableAutoRepairPass() noexcept { return gAutoRepairPass.load(std::memory_order_relaxed); }
void IMeshValidatorBase::SetEnableAutoRepairPass(bool value) noexcept {
  gAutoRepairPass.store(value, std::memory_order_relaxed);
}
bool IMeshValidatorBase::GetSendTovu() noexcept { return gSendTovu.load(std::memory_order_relaxed); }
void IMeshValidatorBase::SetSendTovu(bool value) noexcept { gSendTovu.store(value, std::memory_order_relaxed); }
bool IMeshValidatorBase::GetUISuppressTovuFlag() noexcept { return gSuppressTovu.load(std::memory_order_relaxed); }
void IMeshValidatorBase::SetUISuppressTovuFlag(bool value) noexcept {
  gSuppressTovu.store(value, std::memory_order_relaxed);
}
bool IMeshValidatorBase::GetNeedSaveFlag() noexcept { return gNeedSave.load(std::memory_order_relaxed); }
void IMeshValidatorBase::SetNeedSaveFlag(bool value) noexcept { gNeedSave.store(value, std::memory_order_relaxed); }
bool IMeshValidatorBase::GetRepairAllForSession() noexcept {
  return gRepairAllForSession.load(std::memory_order_relaxed);
}
void IMeshValidatorBase::SetRepairAllForSession(bool value) noexcept {
  gRepairAllForSession.store(value, std::memory_order_relaxed);
}
bool IMeshValidatorBase::IsInObjectXRefMerge() noexcept { return gInObjectMerge.load(std::memory_order_relaxed); }

void IMeshValidatorBase::LoadSettingsFromIni() {
  ConfigManager& cfg = *getCfgMgr();
  if (!cfg.sectionExists(kSection)) return;
  // ReadFlag reads from the current section, so this must come first. A missing key leaves its
  // flag at the present value.
  cfg.setSection(kSection);
  ReadFlag(cfg, L"Enable", gValidateMesh);
  ReadFlag(cfg, L"ShowDialog", gShowDialog);
  ReadFlag(cfg, L"Repair", gRepairMesh);
  ReadFlag(cfg, L"AutoRepairLevel1", gAutoRepairPass);
}

// Reads only Enable again. Unlike in LoadSettingsFromIni, a missing section or key switches
// validation on here, even if SetValidateMesh had turned it off.
void IMeshValidatorBase::ResetSession(void*, NotifyInfo*) {
  ConfigManager& cfg = *getCfgMgr();
  int value = 1;
  if (cfg.sectionExists(kSection)) {
    cfg.setSection(kSection);
    // Put back to 1 in case the failed read changed it.
    if (!cfg.getInt(L"Enable", &value)) value = 1;
  }
  SetValidateMesh(value != 0);
  SetRepairAllForSession(false);
}

// A plain flag and not a counter: one PostObjectXRefMerge clears it, however many calls came
// before.
void IMeshValidatorBase::PreObjectXRefMerge(void*, NotifyInfo*) { gInObjectMerge.store(true, std::memory_order_relaxed); }

void IMeshValidatorBase::PostObjectXRefMerge(void*, NotifyInfo*) {
  gInObjectMerge.store(false, std::memory_order_relaxed);
}

// ---- the validator of a mesh ----------------------------------------------------------

IMeshValidator::IMeshValidator(Mesh* mesh) : mesh_(mesh) {}

IMeshValidator::~IMeshValidator() = default;

BaseInterface* IMeshValidator::GetInterface(Interface_ID id) {
  if (id == MESH_VALIDATOR_INTERFACE_ID) return static_cast<BaseInterface*>(this);
  return BaseInterface::GetInterface(id);
}

IMeshValidator* IMeshValidator::FromInterface(BaseInterface* bi) { return dynamic_cast<IMeshValidator*>(bi); }

// Adds to foundList without clearing it, and returns true only if this run added something. A null
// mesh counts as having no errors.
bool IMeshValidator::Find() {
  if (mesh_ == nullptr) return false;
  Mesh& mesh = *mesh_;
  const int before = foundList.Count();
  fixData.Init(mesh.numFaces, mesh.numVerts);

  // Every index is compared with its array's count before the element it
  // names is read; counts without an array count as 0.
  const Face* faces = mesh.faces;
  const int nf = faces != nullptr ? static_cast<int>(mesh.numFaces) : 0;
  const Point3* verts = mesh.verts;
  const int nv = verts != nullptr ? static_cast<int>(mesh.numVerts) : 0;
  for (int f = 0; f < nf; ++f) {
    for (int k = 0; k < 3; ++k) {
      // An unsigned index too large for int turns negative here, 0xFFFFFFFF into -1, so the test
      // below catches it.
      const int v = static_cast<int>(faces[f].v[k]);
      if (v < 0 || v >= nv) {
        Append(foundList, ErrorData::kFaceIndexOutOfBounds, ErrorData::kGeomChannel, f, k, -1);
      } else if (IsBadPoint(verts[v])) {
        // Vertices are reached through face corners, so a bad one used by 3 corners gives 3
        // records, and one that no face uses gives none.
        Append(foundList, ErrorData::kBadVertValue, ErrorData::kGeomChannel, 0, v, -1);
      }
    }
  }

  if (nf > 0) {
    const int numMaps = mesh.getNumMaps();
    for (int mp = -2; mp < numMaps; ++mp) {
      const MeshMap* map = VornMeshDetail::MapOf(mesh, mp);
      // A channel that is absent or not marked as supported is not an error.
      if (map == nullptr || (map->flags & MeshMapSupported) == 0) continue;
      if (map->faces == nullptr) {
        Append(foundList, ErrorData::kFaceMapChannelNotAllocated, mp, 0, 0, -1);
      } else if (map->verts == nullptr) {
        Append(foundList, ErrorData::kVertexMapChannelNotAllocated, mp, 0, 0, -1);
      }
      // Stores the count present and the count needed: a map with 8 faces on a mesh with 12 gives
      // 8 and 12. Those 8 faces are still checked below when both arrays exist.
      if (map->numFaces < nf) Append(foundList, ErrorData::kNotEnoughMapFacesAllocated, mp, map->numFaces, nf, -1);
      if (map->faces == nullptr || map->verts == nullptr) continue;
      const int mapFaces = map->numFaces < nf ? map->numFaces : nf;
      for (int f = 0; f < mapFaces; ++f) {
        for (int k = 0; k < 3; ++k) {
          const int t = static_cast<int>(map->faces[f].t[k]);
          if (t < 0 || t >= map->numVerts) {
            Append(foundList, ErrorData::kFaceIndexOutOfBounds, mp, f, k, -1);
          } else if (IsBadPoint(map->verts[t])) {
            Append(foundList, ErrorData::kBadVertValue, mp, 0, t, -1);
          }
        }
      }
    }
  }

  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (spec != nullptr && spec->numFaces >= 1) {
    if (spec->numFaces < nf) Append(foundList, ErrorData::kNotEnoughMapFacesAllocated, ErrorData::kNormalChannel,
                                    spec->numFaces, nf, -1);
    // A count without an array adds a record of its own: 4 normal faces on a mesh of 10 give 4 and
    // 10 above, then 0 and 10 here.
    if (spec->faces == nullptr) {
      Append(foundList, ErrorData::kNotEnoughMapFacesAllocated, ErrorData::kNormalChannel, 0, nf, -1);
      return true;
    }
    // The records the array really holds: a count beyond the capacity is
    // not followed.
    int records = spec->numFaces < nf ? spec->numFaces : nf;
    // With 12 normal faces, 10 mesh faces and room for 8, the loop stops at 8.
    if (records > spec->faceAlloc) records = spec->faceAlloc;
    for (int f = 0; f < records; ++f) {
      const MeshNormalFace& nface = spec->faces[f];
      for (int k = 0; k < 3; ++k) {
        // The normal id is checked only where the corner's specified bit is set; other corners are
        // passed over whatever id they hold.
        if ((nface.specified & (1u << k)) == 0) continue;
        const int id = nface.normalId[k];
        if (id < 0 || id >= spec->numNormals)
          Append(foundList, ErrorData::kFaceIndexOutOfBounds, ErrorData::kNormalChannel, f, k, -1);
      }
    }
  }
  return foundList.Count() > before;
}

}  // namespace MeshDiagnostics
