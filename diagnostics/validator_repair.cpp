// The validator's repair of its working list.
//
// The records were found when the list was made; the host's dialog may run
// between the search and a full repair, and other code may add records of
// its own. So every index is checked against the mesh as it is now before
// anything is written, and a record that no longer fits is left alone.
#include <cstdint>

#include "diagnostics/validator_internal.h"
#include "mesh.h"
#include "mesh_normal_spec.h"
#include "mesh_validator.h"

namespace MeshDiagnostics {

using VornMeshDetail::IsErrorChannel;
using VornMeshDetail::IsErrorCode;
using VornMeshDetail::MapOf;

namespace {

// One run of RepairMesh over one mesh.
class Repair {
 public:
  Repair(Mesh& mesh, FixData& fix, bool autoPass) : mesh_(mesh), fix_(fix), autoPass_(autoPass) {}

  // Repairs `e` when its code is allowed and its indices fit; sets its
  // repaired flag when it did.
  void Apply(ErrorData& e);
  // What has to follow the records: the one deletion of the marked faces,
  // and the caches of changed vertex data.
  void Finish();

 private:
  using Channel = ErrorData::ErrorChannel;

  int NumFaces() const { return mesh_.faces != nullptr ? static_cast<int>(mesh_.numFaces) : 0; }
  // The map of `ch` ready for its arrays to be replaced: a block another
  // mesh shares is copied first, so that mesh keeps its arrays.
  MeshMap* MapToResize(int ch);
  // Makes sure that map vertex 0, which corners set to 0 name, exists and is
  // finite: a map without vertices gets one at the origin, and a bad vertex 0
  // is set to the origin.
  void EnsureMapVertexZero(MeshMap& map, int ch);
  void ClearChannel(MeshMap& map, int ch);

  bool SetVertexToOrigin(int ch, int v);
  bool MakeMapVertices(int ch);
  bool MakeMapFaces(int ch);
  bool FillMapFaces(int ch);
  bool ResetMapCorner(int ch, int face, int corner, bool& arraysMissing);
  bool MarkFaceForDeletion(int f);

  Mesh& mesh_;
  FixData& fix_;
  bool autoPass_;
  bool facesMarked_ = false;
  bool geometryChanged_ = false;
  bool mapsChanged_ = false;
};

MeshMap* Repair::MapToResize(int ch) {
  if (ch >= 0) {
    const DWORD block = MapChannelID(ch);
    if (mesh_.channelContainer.IsShared(block)) mesh_.NewAndCopyChannels(block);
  }
  return MapOf(mesh_, ch);
}

void Repair::EnsureMapVertexZero(MeshMap& map, int ch) {
  if (map.verts != nullptr && map.numVerts >= 1) {
    if (!VornMeshDetail::IsBadPoint(map.verts[0])) return;
    map.verts[0] = Point3(0, 0, 0);
  } else {
    map.setNumVerts(0);
    map.setNumVerts(1);
  }
  fix_.BadVertexData(static_cast<Channel>(ch), 0);
}

void Repair::ClearChannel(MeshMap& map, int ch) {
  map.Clear();  // also switches the channel off
  fix_.MapChannelCleared(static_cast<Channel>(ch));
}

bool Repair::SetVertexToOrigin(int ch, int v) {
  if (ch == ErrorData::kGeomChannel) {
    if (mesh_.verts == nullptr || v < 0 || v >= mesh_.numVerts) return false;
    mesh_.verts[v] = Point3(0, 0, 0);
    geometryChanged_ = true;
  } else {
    MeshMap* map = MapOf(mesh_, ch);
    if (map == nullptr || map->verts == nullptr || v < 0 || v >= map->numVerts) return false;
    map->verts[v] = Point3(0, 0, 0);
    mapsChanged_ = true;
  }
  fix_.BadVertexData(static_cast<Channel>(ch), v);
  return true;
}

bool Repair::MakeMapVertices(int ch) {
  MeshMap* map = MapOf(mesh_, ch);
  if (map == nullptr) return false;
  // The largest corner, compared unsigned, over the map's own faces.
  DWORD largest = 0;
  if (map->faces != nullptr)
    for (int f = 0; f < map->numFaces; ++f)
      for (DWORD t : map->faces[f].t)
        if (t > largest) largest = t;
  const auto m = static_cast<int32_t>(largest);
  if (m >= 0 && m < INT32_MAX && std::int64_t{m} < 9 * std::int64_t{NumFaces()}) {
    map = MapToResize(ch);
    map->setNumVerts(0);
    map->setNumVerts(m + 1);  // every vertex at the origin
    mapsChanged_ = true;
    // From the last down, so that the fix record's set grows only once.
    for (int v = m; v >= 0; --v) fix_.BadVertexData(static_cast<Channel>(ch), v);
    return true;
  }
  if (autoPass_) return false;
  ClearChannel(*MapToResize(ch), ch);
  mapsChanged_ = true;
  return true;
}

bool Repair::MakeMapFaces(int ch) {
  MeshMap* map = MapToResize(ch);
  if (map == nullptr) return false;
  const int nf = NumFaces();
  map->setNumFaces(0);
  map->setNumFaces(nf);  // every corner 0
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) fix_.FaceIndexReset(static_cast<Channel>(ch), f, k);
  if (nf > 0) EnsureMapVertexZero(*map, ch);
  mapsChanged_ = true;
  return true;
}

bool Repair::FillMapFaces(int ch) {
  if (ch == ErrorData::kGeomChannel) return false;
  if (ch == ErrorData::kNormalChannel) {
    MeshNormalSpec* spec = mesh_.GetSpecifiedNormals();
    if (autoPass_ || spec == nullptr) return false;
    spec->ClearAndFree();
    fix_.MapChannelCleared(ErrorData::kNormalChannel);
    return true;
  }
  MeshMap* map = MapToResize(ch);
  if (map == nullptr) return false;
  mapsChanged_ = true;
  if (map->faces == nullptr) {
    ClearChannel(*map, ch);
    return true;
  }
  const int nf = NumFaces();
  const int kept = map->numFaces > 0 ? map->numFaces : 0;
  map->setNumFaces(nf, 1);  // the added faces are (0, 0, 0)
  for (int f = kept; f < nf; ++f)
    for (int k = 0; k < 3; ++k) fix_.FaceIndexReset(static_cast<Channel>(ch), f, k);
  if (kept < nf) EnsureMapVertexZero(*map, ch);
  return true;
}

bool Repair::ResetMapCorner(int ch, int face, int corner, bool& arraysMissing) {
  MeshMap* map = MapOf(mesh_, ch);
  // A channel that is off by now (cleared by an earlier record) has nothing
  // left to repair, and no face to delete for it.
  arraysMissing = false;
  if (map == nullptr || (map->flags & MeshMapSupported) == 0) return false;
  arraysMissing = map->faces == nullptr || map->verts == nullptr;
  if (arraysMissing) return false;
  if (face >= 0 && face < map->numFaces && corner >= 0 && corner < 3) {
    if (map->numVerts < 1) map = MapToResize(ch);
    EnsureMapVertexZero(*map, ch);
    map->faces[face].t[corner] = 0;
    fix_.FaceIndexReset(static_cast<Channel>(ch), face, corner);
    mapsChanged_ = true;
  }
  return true;
}

bool Repair::MarkFaceForDeletion(int f) {
  if (f < 0 || f >= NumFaces()) return false;
  mesh_.faces[f].flags |= FaceWorkMark;
  fix_.DeleteFace(f);
  facesMarked_ = true;
  return true;
}

void Repair::Apply(ErrorData& e) {
  const int code = static_cast<int>(e.code);
  const int ch = static_cast<int>(e.channel);
  // Other code's records may name anything: a channel outside -4 .. 99 is
  // never repaired.
  if (!IsErrorChannel(ch)) return;
  const bool allowed = autoPass_ ? IMeshValidatorBase::GetAutoRepairThisErrorCode(e.code) : IsErrorCode(code);
  const bool isMap = ch >= ErrorData::kAlphaChannel;
  bool done = false;
  bool deleteFace = false;
  switch (code) {
    case ErrorData::kBadVertValue:
      done = allowed && SetVertexToOrigin(ch, e.b);
      break;
    case ErrorData::kVertexMapChannelNotAllocated:
      done = allowed && isMap && MakeMapVertices(ch);
      break;
    case ErrorData::kFaceMapChannelNotAllocated:
      done = allowed && isMap && MakeMapFaces(ch);
      break;
    case ErrorData::kNotEnoughMapFacesAllocated:
      done = allowed && FillMapFaces(ch);
      break;
    case ErrorData::kFaceIndexOutOfBounds: {
      bool arraysMissing = true;
      if (isMap && allowed) done = ResetMapCorner(ch, e.a, e.b, arraysMissing);
      deleteFace = arraysMissing;
      break;
    }
    case ErrorData::kSpurEdge:
    case ErrorData::kDegenerateFace:
    case ErrorData::kNoDegreeFace:
    case ErrorData::kFaceDegreeMismatch:
    case ErrorData::kFaceReferencesOutOfBoundsEdge:
    case ErrorData::kDeadVertexReferencedByFace:
    case ErrorData::kDeadEdgeReferencedByFace:
      deleteFace = true;
      break;
    default:
      break;  // no repair
  }
  // Deleting a face waits for a full repair.
  if (deleteFace && !autoPass_) done = MarkFaceForDeletion(e.a);
  if (done) e.repaired = 1;
}

void Repair::Finish() {
  if (facesMarked_) mesh_.DeleteFlaggedFaces();
  if (mapsChanged_) {
    VornMeshDetail::SyncCachedMaps(mesh_);
  }
  // Boxes, normals and display data were made from the old values.
  if (geometryChanged_ || mapsChanged_) mesh_.InvalidateGeomCache();
}

}  // namespace

void IMeshValidator::RepairMesh(bool autoPass) {
  if (autoPass && !GetEnableAutoRepairPass()) return;
  if (mesh_ != nullptr && GetRepairMesh()) {
    Mesh& mesh = *mesh_;
    // The work mark is cleared everywhere first: only the faces repair marks
    // below are deleted.
    if (mesh.faces != nullptr)
      for (int f = 0; f < mesh.numFaces; ++f) mesh.faces[f].flags &= ~FaceWorkMark;
    Repair repair(mesh, fixData, autoPass);
    for (int i = 0; i < workingList.Count(); ++i) {
      ErrorData& e = workingList[i];
      if (!e.repaired) repair.Apply(e);
    }
    repair.Finish();
  }
  if (!autoPass) workingList.Init();
}

}  // namespace MeshDiagnostics
